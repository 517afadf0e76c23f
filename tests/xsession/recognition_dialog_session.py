#!/usr/bin/env python3
"""The recognition dialog as a user meets it in a real X server: an image opened in the image
editor, File > Recognize... lists its page, a click on the row enables Remove Files from List, and
Return begins recognition, which ends with the System Report of the new score.

Run: python3 tests/xsession/recognition_dialog_session.py [program] [page.tif]; exits 0 when every
check holds.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, XSessionError, wait_until  # noqa: E402

DIALOG = "Begin Recognition"
# Places inside the dialog (942 x 611): the first row of the file list, and the box around the
# Remove Files from List button.
FIRST_ROW = (384, 20)
REMOVE_BUTTON = (612, 44, 764, 66)


def differing_pixels(before, after):
    return sum(1 for a, b in zip(before.getdata(), after.getdata()) if a != b)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "recognition", "analysis", "tests",
        "data", "engraved", "melody.tif")
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    with XSession(program=program) as x:
        page = os.path.join(x.home, "melody.tif")
        shutil.copy(source, page)
        x.start_program([page])
        x.wait_for_idle()
        main_window = x.wait_for_window("Quavermont - melody")
        x.activate(main_window)
        x.key("alt+f")
        x.settle()
        x.key("r")
        try:
            dialog = x.wait_for_window(DIALOG, timeout=60)
        except XSessionError:
            check(False, "File > Recognize... opens the recognition dialog")
            return 1
        check(True, "File > Recognize... opens the recognition dialog")
        x.activate(dialog)
        x.settle()
        before = x.image(dialog).crop(REMOVE_BUTTON)
        x.click(dialog, *FIRST_ROW)
        x.settle()
        after = x.image(dialog).crop(REMOVE_BUTTON)
        check(differing_pixels(before, after) > 20,
              "selecting the image's page row enables Remove Files from List")

        x.activate(dialog)
        x.key("Return")
        try:
            wait_until(lambda: dialog not in x.find_windows("."), "the dialog to close", timeout=30)
            x.wait_for_window("System Report", timeout=300)
            reported = True
        except XSessionError:
            x.screenshot(os.path.join(x.home, "recognition.png"))
            reported = False
        check(reported, "Return begins recognition of the listed page, which ends with the System Report")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
