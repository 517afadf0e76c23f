#!/usr/bin/env python3
"""Arranging the document windows in the real window: two scores open side by side; Window >
Cascade stacks them, each lower and further right than the one before; a third score opened then
joins the cascade; and the next run of the program opens its windows cascaded again. The places of
the windows are read from the document icons at the left of their title bars.

Run: python3 tests/xsession/window_arrangement_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import SCORE, SILENT_ENV, CheckList, hand_to_running_copy  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

WINDOW_MENU = 4
# The Window menu's rows: Task Window, Scan View Window, View Panes, Split screen, Cascade ...
CASCADE_ROW = 4
# The document icon of a window's title bar, and the band of the main window below the toolbar
# where title bars lie.
ICON_COLOUR = (28, 63, 140)
TITLE_BAND = (120, 500)


def document_icons(x, window):
    """The top-left pixels of the document icons in the title bars, top first: [(y, x)]."""
    rgb = np.asarray(x.image(window).convert("RGB"), dtype=np.int16)
    mask = np.all(rgb == ICON_COLOUR, axis=2)
    mask[:TITLE_BAND[0]] = False
    mask[TITLE_BAND[1]:] = False
    found = []
    for y, column in zip(*(v.tolist() for v in np.nonzero(mask))):
        if not any(abs(y - fy) < 20 and abs(column - fx) < 20 for fy, fx in found):
            found.append((y, column))
    return found


def side_by_side(icons):
    return len({y for y, _ in icons}) == 1 and len({c for _, c in icons}) == len(icons)


def cascaded(icons):
    return all(b[0] > a[0] and b[1] > a[1] for a, b in zip(icons, icons[1:]))


def wait_for_icons(x, window, count, arranged, what):
    """The icons once there are count of them arranged so; the last ones seen otherwise."""
    seen = []

    def arranged_now():
        seen.append(document_icons(x, window))
        return len(seen[-1]) == count and arranged(seen[-1])
    try:
        wait_until(arranged_now, what, timeout=60)
    except XSessionError:
        pass
    return seen[-1]


def start(x, path):
    # Each run's log starts afresh: an earlier run's lines must not answer the wait.
    if os.path.exists(x.log_path):
        os.remove(x.log_path)
    x.start_program([path], extra_env=SILENT_ENV)
    x.wait_for_idle()
    window = x.wait_for_window("Quavermont")
    x.maximize(window)
    x.settle()
    return window


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with XSession(program) as x:
        folder = os.path.join(x.home, "scores")
        os.makedirs(folder)
        paths = []
        for name in ("Oboe", "Bassoon", "Flute"):
            path = os.path.join(folder, "%s.musicxml" % name.lower())
            with open(path, "w") as f:
                f.write(SCORE.format(name=name))
            paths.append(path)

        window = start(x, paths[0])
        hand_to_running_copy(x, paths[1])
        icons = wait_for_icons(x, window, 2, side_by_side, "two windows side by side")
        checks.check(len(icons) == 2 and side_by_side(icons),
                     "two scores open side by side (%s)" % icons)

        commandstate.choose_menu_item(x, window, WINDOW_MENU, CASCADE_ROW)
        icons = wait_for_icons(x, window, 2, cascaded, "the windows cascaded")
        checks.check(len(icons) == 2 and cascaded(icons),
                     "Window > Cascade puts each window lower and further right (%s)" % icons)

        hand_to_running_copy(x, paths[2])
        icons = wait_for_icons(x, window, 3, cascaded, "three windows cascaded")
        checks.check(len(icons) == 3 and cascaded(icons),
                     "a score opened afterwards joins the cascade (%s)" % icons)

        x.activate(window)
        x.key("ctrl+q")
        x.wait_for_program_end(timeout=90)
        window = start(x, paths[0])
        hand_to_running_copy(x, paths[1])
        icons = wait_for_icons(x, window, 2, cascaded, "the next run's windows cascaded")
        checks.check(len(icons) == 2 and cascaded(icons),
                     "the next run opens its windows cascaded again (%s)" % icons)
        checks.keep_screen(x, "qm-window-arrangement", window)
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
