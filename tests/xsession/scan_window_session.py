#!/usr/bin/env python3
"""The Scan View Window in the real window: Window > Scan View Window > Show opens it beside a
score, and its own title bar closes it again, before the pointer has ever crossed the score; Show
opens it once more.

Run: python3 tests/xsession/scan_window_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import CheckList, start_on_score  # noqa: E402
from xsession import XSession, XSessionError  # noqa: E402

SCAN_WINDOW = "Scan View Window"
WINDOW_MENU = 4
# The Window menu's rows: Task Window, Scan View Window ...; the submenu's first row is Show.
SCAN_ROW, SHOW_ROW = 1, 0


def choose_show(x, window):
    """Window > Scan View Window > Show."""
    commandstate.choose_submenu_item(x, window, WINDOW_MENU, SCAN_ROW, SHOW_ROW)
    x.settle()


def shown(x, timeout=30):
    try:
        return x.wait_for_window(SCAN_WINDOW, timeout=timeout)
    except XSessionError:
        return None


def closes_from_its_title_bar(x, scan):
    # On a loaded machine the key can reach the window before the window manager has given it
    # focus for good; a window that ignores its close stays open however often it is asked.
    for _ in range(3):
        if not x.find_windows(SCAN_WINDOW):
            return True
        x.activate(scan)
        x.key("alt+F4")
        try:
            x.wait_for_no_window(SCAN_WINDOW, timeout=20)
            return True
        except XSessionError:
            pass
    return False


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with XSession(program) as x:
        _, window = start_on_score(x)
        x.maximize(window)
        x.settle()

        choose_show(x, window)
        scan = shown(x)
        checks.check(scan is not None, "Show opens the Scan View Window")
        if scan is not None:
            checks.check(closes_from_its_title_bar(x, scan),
                         "its title bar closes it before the pointer has crossed the score")
        choose_show(x, window)
        scan = shown(x)
        checks.check(scan is not None, "Show opens it again")
        checks.keep_screen(x, "qm-scan-window")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
