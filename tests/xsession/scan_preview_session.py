#!/usr/bin/env python3
"""The scan dialog's preview in a real X server, over SANE's test scanner showing a white page:
with "Invert" kept on from an earlier scan, the preview that opens with the dialog shows the page
inverted, as the final pages will be; unchecking "Invert" shows it as scanned, checking it again
inverted once more. Growing the dialog fits the preview to the grown frame.

Run: python3 tests/xsession/scan_preview_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import CheckList, sane_test_folder  # noqa: E402
from xsession import SEEDED_SETTINGS, XSession, XSessionError, wait_until  # noqa: E402

SCAN_DIALOG = "Scan"
# Hidden settings (hexadecimal keys): the scan options with automatic preview, deskew, cropping,
# invert and further-page questions; no scanner question before the first scan; the remembered
# device, the first of SANE's test back end.
SCAN_SETTINGS = "d0=438\nd7=0\n2098=test:0\n"
# SANE's test back end: one grey device showing a white page.
SANE_TEST = ("number_of_devices 1\nmode Gray\ndepth 8\nresolution 100.0\ntest-picture \"Solid white\"\n"
             "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n")

# The toolbar's Acquire button in the main window, the middle of the preview picture and the
# "Invert" check box inside the scan dialog (661 x 445).
ACQUIRE_BUTTON = (140, 126)
PREVIEW_MIDDLE = (135, 170, 185, 220)
INVERT_BOX = (336, 345)


def mean_grey(image, box):
    part = image.crop(box).convert("L")
    values = list(part.getdata())
    return sum(values) / len(values)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program, settings=SEEDED_SETTINGS + SCAN_SETTINGS) as x:
        sane = sane_test_folder(x, SANE_TEST)
        x.start_program(extra_env={"SANE_CONFIG_DIR": sane})
        x.wait_for_idle()
        x.settle()
        x.click(x.active_window(), *ACQUIRE_BUTTON)
        try:
            dialog = x.wait_for_window(SCAN_DIALOG, timeout=60)
        except XSessionError:
            check(False, "the toolbar's Acquire button opens the scan dialog")
            checks.keep_screen(x, "qm-scan-preview")
            return checks.exit_code()
        check(True, "the toolbar's Acquire button opens the scan dialog")

        def shows(dark, what):
            try:
                wait_until(lambda: (mean_grey(x.image(dialog), PREVIEW_MIDDLE) < 64) == dark, what,
                           timeout=60)
                return True
            except XSessionError:
                return False

        # The dialog starts its preview on opening; a white page inverted is black.
        check(shows(True, "the preview inverted"),
              "the first preview shows the page inverted while Invert is checked")
        x.activate(dialog)
        x.click(dialog, *INVERT_BOX)
        check(shows(False, "the preview as scanned"), "unchecking Invert shows the page as scanned")
        x.click(dialog, *INVERT_BOX)
        check(shows(True, "the preview inverted again"), "checking Invert again shows it inverted")

        # The picture is shown again in the middle of the grown frame (which takes about the left
        # 78 % of the dialog), far from where it was: dark there once it is fitted again.
        _, _, width, height = x.geometry(dialog)
        x.maximize(dialog)
        try:
            wait_until(lambda: x.geometry(dialog)[3] >= height + 200, "the dialog to grow", timeout=60)
            grown = True
        except XSessionError:
            grown = False
        check(grown, "the scan dialog grows when maximized")
        if grown:
            try:
                _, _, grown_width, grown_height = x.geometry(dialog)
                middle = (int(grown_width * 0.39), int(grown_height * 0.5))
                box = (middle[0] - 25, middle[1] - 25, middle[0] + 25, middle[1] + 25)
                wait_until(lambda: mean_grey(x.image(dialog), box) < 64, "the refitted preview", timeout=60)
                refitted = True
            except XSessionError:
                refitted = False
            check(refitted, "the preview fills the grown frame")
        checks.keep_screen(x, "qm-scan-preview")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
