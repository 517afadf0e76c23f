#!/usr/bin/env python3
"""Format Score in the real window, driven from the keyboard as a user does: the Edit menu opens
the dialog; Tab walks the check boxes to "Scale entire score", Space ticks it, Tab reaches its
arrows and Up steps the scale: the field, which showed 100, then reads 101 (an arrow that counted
from its own minimum of 10 would show 11). The field is read with Tesseract. Enter applies the
step, which closes the dialog and leaves the score drawn.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import commandstate  # noqa: E402
from score_editing_session import (EDIT_MENU, ScoreOnScreen, open_in_window,  # noqa: E402
                                   run_on_written_score, session_main)
from xsession import XSessionError, wait_until  # noqa: E402

FORMAT_SCORE_DIALOG = "^Format Score$"
# The Edit menu's rows, counted from 0: Undo, Redo, Cut, Copy, Paste, Paste Replace, Delete,
# Select All, Score Properties, Format Score.
FORMAT_SCORE_ITEM = 9
# From the dialog's first check box, "Setup indents": Setup spacing, the measures per system, and
# "Scale entire score" (the disabled fields between them take no focus).
TABS_TO_SCALE_CHECK = 3
# From the ticked check box: the scale's field, then its arrows.
TABS_TO_SCALE_ARROWS = 2


# The scale's field in the dialog (its own coordinates: left, top, right, bottom), inside the frame.
SCALE_FIELD = (163, 285, 300, 306)


def staff_spacing(x, window):
    try:
        return ScoreOnScreen(x, window).staff.spacing
    except XSessionError:
        return None


def read_number(image, box, path):
    """The digits Tesseract reads in the box of the image (enlarged four times), as text."""
    field = image.convert("L").crop(box)
    field = field.resize((field.width * 4, field.height * 4), Image.LANCZOS)
    field.save(path)
    result = subprocess.run(["tesseract", path, "-", "--psm", "7", "-c", "tessedit_char_whitelist=0123456789"],
                            capture_output=True, text=True)
    return result.stdout.strip()


def format_in_window(x, checks, artifacts, score_path):
    window = open_in_window(x, score_path)
    before = wait_until(lambda: staff_spacing(x, window), "the score drawn on the screen")
    x.screenshot(os.path.join(artifacts, "1-opened.png"), window)

    commandstate.choose_menu_item(x, window, EDIT_MENU, FORMAT_SCORE_ITEM)
    dialog = x.wait_for_window(FORMAT_SCORE_DIALOG)
    x.activate(dialog)
    x.key(*(["Tab"] * TABS_TO_SCALE_CHECK))
    x.key("space")
    x.key(*(["Tab"] * TABS_TO_SCALE_ARROWS))
    x.screenshot(os.path.join(artifacts, "2-ticked.png"), dialog)
    opened = read_number(x.image(dialog), SCALE_FIELD, os.path.join(artifacts, "2-field.png"))
    checks.check("the ticked scale's field shows 100", opened == "100", "read %r" % opened)
    x.key("Up")
    x.screenshot(os.path.join(artifacts, "3-stepped.png"), dialog)
    stepped = read_number(x.image(dialog), SCALE_FIELD, os.path.join(artifacts, "3-field.png"))
    checks.check("Up on the scale's arrows steps the 100 it showed to 101", stepped == "101",
                 "read %r" % stepped)
    x.key("Return")
    x.wait_for_no_window(FORMAT_SCORE_DIALOG)
    x.wait_for_idle()
    x.activate(window)
    after = wait_until(lambda: staff_spacing(x, window), "the score drawn after formatting")
    x.screenshot(os.path.join(artifacts, "4-formatted.png"), window)
    checks.check("after Enter the score is drawn with its staves as before",
                 abs(after - before) <= max(1.0, 0.05 * before),
                 "staff spacing %.2f px before, %.2f px after" % (before, after))


def run(args):
    return run_on_written_score(args, "format-score", format_in_window)


def main():
    return session_main(run, __doc__, "folder for the screenshots")


if __name__ == "__main__":
    sys.exit(main())
