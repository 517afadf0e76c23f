#!/usr/bin/env python3
"""A number typed outside its field's range in Program Preferences, in a real X server: Edit >
Program Preferences on the empty main window, the Systems page, "Starting number" set to 500 and
OK: a message refuses it and the dialog stays open; the number mended to 7 and OK closes the
dialog and stores 7.

Run: python3 tests/xsession/preferences_range_session.py [program [artifacts folder]]; exits 0 when every check holds.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import SILENT_ENV, CheckList, stored_setting  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

PREFERENCES = "Program Preferences"
# The starting bar number's setting, by its hexadecimal id in the settings file.
START_NUMBER_KEY = "2032"
# The "Starting number" field inside the dialog on the Systems page.
START_NUMBER_FIELD = (537, 215)
# Where a failing run keeps its screen (given by the test command; nothing is kept without it).
ARTIFACTS = sys.argv[2] if len(sys.argv) > 2 else None


def stored_start_number(x):
    """The starting bar number in the session's settings file, or None while it holds none."""
    value = stored_setting(x, START_NUMBER_KEY)
    return int(value) if value is not None and re.fullmatch(r"-?\d+", value) else None


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        x.start_program(extra_env=SILENT_ENV)
        x.wait_for_idle()
        # Started without a file, the main window is the active one; the window of the program's
        # name that xdotool finds first is Qt's hidden group leader.
        main_window = wait_until(x.active_window, "the main window to be active")
        x.activate(main_window)
        x.key("alt+e")
        x.settle()
        x.key("Return")
        try:
            dialog = x.wait_for_window(PREFERENCES, timeout=60)
        except XSessionError:
            x.save_failure_screenshot(ARTIFACTS)
            check(False, "Edit > Program Preferences opens the preferences dialog")
            return checks.exit_code()
        x.activate(dialog)
        x.settle()
        # The page list has the focus; typing a page's first letters selects it.
        x.type_text("Sy")
        x.settle()
        x.click(dialog, *START_NUMBER_FIELD)
        x.settle()
        x.key("ctrl+a")
        x.type_text("500")
        before = set(x.find_windows("."))
        x.key("Return")
        box = x.new_box(before, timeout=30)
        check(box is not None, "OK with 500 as the starting number brings up a message")
        if box is not None:
            x.activate(box)
            x.key("Return")
            wait_until(lambda: box not in x.find_windows("."), "the message to close", timeout=30)
        x.settle()
        check(bool(x.find_windows(PREFERENCES)), "the dialog stays open after the refused number")
        check(stored_start_number(x) in (None, 1), "the refused number is not stored")

        x.activate(dialog)
        x.click(dialog, *START_NUMBER_FIELD)
        x.settle()
        x.key("ctrl+a")
        x.type_text("7")
        x.key("Return")
        try:
            x.wait_for_no_window(PREFERENCES, timeout=30)
            closed = True
        except XSessionError:
            x.save_failure_screenshot(ARTIFACTS)
            closed = False
        check(closed, "OK with 7 closes the dialog")
        try:
            stored = wait_until(lambda: stored_start_number(x) == 7, "the starting number 7 stored",
                                timeout=30)
        except XSessionError:
            stored = False
        check(bool(stored), "the starting number 7 is stored")
        check(x.program_running(), "the program goes on running")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
