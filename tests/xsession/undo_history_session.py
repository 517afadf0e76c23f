#!/usr/bin/env python3
"""The undo history under the toolbar's Undo button, in the real window: a note of a one-bar score
raised three steps with Control+Up gives three steps to undo. The arrow beside Undo drops the list
of them; the mouse moved down to the second entry marks the first two, and a click there takes both
back at once: the staff looks as it did after the first step, Undo stays enabled for that step and
Redo is enabled. Opened again, the list takes the last step back with a click on its first entry,
and the staff looks as it did before the edits, with Undo disabled.

Run: python3 tests/xsession/undo_history_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import CheckList, start_maximised_with_note_selected  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

# In the maximised main window (window coordinates): the arrow beside the toolbar's Undo button,
# and the band of the staff.
UNDO_ARROW = (668, 108)
STAFF_BAND = (300, 320, 940, 400)
EDIT_MENU = 1
# Below its rows the history shows a label this high; the rows share the rest.
LABEL_HEIGHT = 19


def undo_redo_enabled(x, window):
    return commandstate.menu_items_enabled(x, window, EDIT_MENU, 2)


def staff(x, window):
    return x.image(window).crop(STAFF_BAND).convert("RGB")


def open_history(x, window, steps):
    """Drops the undo history; answers its popup (x, y, width, height) and its row height."""
    x.click(window, *UNDO_ARROW)
    popup = wait_until(lambda: (commandstate.open_popups(x) or [None])[-1], "the undo history",
                       timeout=30)
    # The popup is as high as the steps and one row more, and the label.
    row = (popup[3] - LABEL_HEIGHT) // (steps + 1)
    if row < 8:
        raise XSessionError("the undo history is %d pixels high for %d steps" % (popup[3], steps))
    return popup, row


def pick(x, window, popup, row, index):
    """Moves down the history to the entry of index and clicks it."""
    left, top, _, _ = popup
    wx, wy, _, _ = x.geometry(window)
    for i in range(index + 1):
        x.move(window, left - wx + 40, top - wy + 2 + row * i + row // 2)
        x.settle()
    x.click(window, left - wx + 40, top - wy + 2 + row * index + row // 2)
    wait_until(lambda: popup not in commandstate.open_popups(x), "the history to close", timeout=30)
    x.settle()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with XSession(program) as x:
        _, window = start_maximised_with_note_selected(x)
        # The pointer leaves the chord it clicked (a chord under the pointer shows highlighted) for
        # the toolbar, where the history's clicks leave it too.
        x.move(window, UNDO_ARROW[0] + 20, UNDO_ARROW[1] + 30)
        x.settle()
        steps = [staff(x, window).tobytes()]
        for _ in range(3):
            x.key("ctrl+Up")
            x.settle()
            steps.append(staff(x, window).tobytes())
        checks.check(len(set(steps)) == 4, "each Control+Up moves the note")
        checks.check(undo_redo_enabled(x, window) == [True, False],
                     "three edits enable Undo, not Redo")

        popup, row = open_history(x, window, 3)
        pick(x, window, popup, row, 1)
        checks.check(undo_redo_enabled(x, window) == [True, True],
                     "a click on the second entry takes two steps back: one is left to undo, and "
                     "Redo is enabled")
        checks.check(staff(x, window).tobytes() == steps[1],
                     "after two steps back the staff looks as it did after the first step")

        popup, row = open_history(x, window, 1)
        pick(x, window, popup, row, 0)
        checks.check(undo_redo_enabled(x, window) == [False, True],
                     "a click on the only entry left takes the last step back")
        checks.check(staff(x, window).tobytes() == steps[0],
                     "the staff looks as it did before the edits")
        checks.keep_screen(x, "qm-undo-history", window)
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
