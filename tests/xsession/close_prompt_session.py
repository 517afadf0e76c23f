#!/usr/bin/env python3
"""Closing the main window over a changed score, in the real window: a note raised with Control+Up
makes the score changed, and closing the window asks whether to save the changes. Cancel keeps the
program running with the change still there to undo; closing again and answering No ends the
program and leaves the score's file as it was. A score opened and closed without a change ends the
program at once, without a question.

Run: python3 tests/xsession/close_prompt_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import CheckList, start_maximised_with_note_selected  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

EDIT_MENU = 1


def close_main_window(x, window):
    """Closes the main window as its title bar would; answers the box that asks, or None."""
    before = set(x.find_windows("."))
    x.activate(window)
    x.key("alt+F4")
    return x.new_box(before, timeout=20)


def program_ends(x):
    try:
        x.wait_for_program_end(timeout=60)
        return True
    except XSessionError:
        return False


def answer(x, box, key):
    x.activate(box)
    x.key(key)
    wait_until(lambda: box not in x.find_windows("."), "the box to close", timeout=30)
    x.settle()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with XSession(program) as x:
        folder, window = start_maximised_with_note_selected(x)
        score = os.path.join(folder, "oboe.musicxml")
        with open(score, "rb") as f:
            original = f.read()
        x.key("ctrl+Up")
        x.settle()

        box = close_main_window(x, window)
        checks.check(box is not None, "closing the window over a changed score asks first")
        if box is not None:
            answer(x, box, "Escape")
        checks.check(x.program_running() and bool(x.find_windows("Quavermont")),
                     "Cancel keeps the program and its window")
        undo = commandstate.menu_items_enabled(x, window, EDIT_MENU, 1)
        checks.check(undo == [True], "after Cancel the change is still there to undo")

        box = close_main_window(x, window)
        checks.check(box is not None, "closing again asks again")
        if box is not None:
            answer(x, box, "n")
        checks.check(program_ends(x), "No ends the program")
        with open(score, "rb") as f:
            checks.check(f.read() == original, "No leaves the score's file as it was")

        # Unchanged: no question.
        # The new run's log starts afresh: the first run's lines must not answer the waits.
        os.remove(x.log_path)
        x.start_program([score])
        x.wait_for_idle()
        window = x.wait_for_window("Quavermont")
        x.wait_for_log("Document file opened", timeout=60)
        box = close_main_window(x, window)
        if box is not None:
            answer(x, box, "Escape")
        checks.check(box is None, "closing over an unchanged score asks nothing")
        checks.check(program_ends(x), "and the program ends")
        if x.program_running():
            checks.keep_screen(x, "qm-close-prompt")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
