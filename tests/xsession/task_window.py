#!/usr/bin/env python3
"""The Task Window as a user meets it in a real X server: shown at start-up when the setting asks
for it, its help line naming the task under the pointer and going back to the shortcut hint when
the pointer leaves, a launcher button that closes the window and runs its command, the close button
that closes it and runs nothing, and Ctrl+Shift+T that opens it again.

Run: python3 tests/xsession/task_window.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import SEEDED_SETTINGS, XSession, XSessionError, wait_until  # noqa: E402

TASK_WINDOW = "Quavermont Task Window"
NEW_DOCUMENT_DIALOG = "New Quavermont Document"
# The start-up setting that shows the Task Window (the settings file keys are hexadecimal).
SHOW_AT_START = ("43=0", "43=1")

# Places inside the Task Window: launcher buttons, the close button, a spot on no button, and the
# band of the help line at the bottom.
OPEN_RECENT = (149, 166)
NEW_SCORE = (276, 304)
CLOSE_BUTTON = (683, 16)
NO_BUTTON = (620, 304)
HELP_LINE = (0, 400, 500, 436)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what, flush=True)
        if not condition:
            failures.append(what)

    settings = SEEDED_SETTINGS.replace(*SHOW_AT_START)
    if settings == SEEDED_SETTINGS:
        raise XSessionError("the seeded settings no longer hold the start-up Task Window setting")
    with XSession(program=program, settings=settings) as x:
        x.start_program()
        try:
            task = x.wait_for_window(TASK_WINDOW)
        except XSessionError:
            check(False, "the Task Window shows at start-up when the setting asks for it")
            return 1
        check(True, "the Task Window shows at start-up when the setting asks for it")

        def help_line(window):
            x.settle()
            return x.image(window).crop(HELP_LINE).tobytes()

        def opens(name, timeout=30):
            try:
                return x.wait_for_window(name, timeout=timeout)
            except XSessionError:
                return None

        def closes(window, timeout=30):
            try:
                wait_until(lambda: window not in x.find_windows("."), "the window to close",
                           timeout=timeout)
                return True
            except XSessionError:
                return False

        x.move(task, *NO_BUTTON)
        hint = help_line(task)
        x.move(task, *NEW_SCORE)
        new_score_help = help_line(task)
        x.move(task, *OPEN_RECENT)
        open_recent_help = help_line(task)
        x.move(task, *NO_BUTTON)
        check(len({hint, new_score_help, open_recent_help}) == 3,
              "the help line names the launcher under the pointer, one text for each")
        check(help_line(task) == hint, "leaving the launchers brings the shortcut hint back")

        x.click(task, *NEW_SCORE)
        dialog = opens(NEW_DOCUMENT_DIALOG)
        check(closes(task, timeout=5) and dialog is not None,
              "New Score closes the Task Window and asks for the new document's settings")
        if dialog is not None:
            x.activate(dialog)
            x.key("Escape")
            closes(dialog)

        main_window = x.wait_for_window("^Quavermont$")
        x.activate(main_window)
        x.key("ctrl+shift+t")
        task = opens(TASK_WINDOW)
        check(task is not None, "Ctrl+Shift+T opens the Task Window")
        if task is not None:
            before = set(x.find_windows("."))
            x.click(task, *CLOSE_BUTTON)
            closed = closes(task)
            x.settle()
            check(closed and set(x.find_windows(".")) - before == set(),
                  "the close button closes the Task Window and starts no task")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
