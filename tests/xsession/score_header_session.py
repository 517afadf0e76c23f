#!/usr/bin/env python3
"""The score header in the real window: the Edit menu opens the Header dialog, a new title is typed
over the old one and Enter confirms it. The page then shows the title at once: the band above the
first staff makes room for it; the page changes also outside the place where the dialog stood (which
the window redraws anyway when the dialog goes). A second confirmation with the same title leaves
the page as it is.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import commandstate  # noqa: E402
import scorepicture  # noqa: E402
from score_editing_session import (EDIT_MENU, ScoreOnScreen, open_in_window,  # noqa: E402
                                   run_on_written_score, session_main)
from xsession import XSessionError, wait_until  # noqa: E402

HEADER_DIALOG = "^Header$"
# The Edit menu's rows, counted from 0 (separators are no rows): Undo, Redo, Cut, Copy, Paste,
# Paste Replace, Delete, Select All, Score Properties, Format Score, Page Setup, Staff Spacing,
# Part Linking, Bracketing, Add empty pages, Unify Signatures, Restore Default Voices, Score Header.
SCORE_HEADER_ITEM = 17
TITLE = "SONATINA"
# The title's field in the dialog (its own coordinates).
TITLE_FIELD = (180, 22)


def first_staff(x, window):
    try:
        return ScoreOnScreen(x, window).staff
    except XSessionError:
        return None


def changed_ink_outside(before, after, region, box):
    """The number of pixels of the region (left, top, right, bottom) whose ink differs between two
    window images, leaving out the box (window coordinates)."""
    changed = np.array(scorepicture.ink(before), dtype=bool) != np.array(scorepicture.ink(after), dtype=bool)
    left, box_top, right, box_bottom = box
    changed[max(box_top, 0):max(box_bottom, 0), max(left, 0):max(right, 0)] = False
    r_left, r_top, r_right, r_bottom = region
    return int(changed[r_top:r_bottom, r_left:r_right].sum())


def confirm_title(x, checks, window, artifacts, name):
    """Opens the dialog, types the title over the focused field's text and confirms it; the
    dialog's box in window coordinates."""
    commandstate.choose_menu_item(x, window, EDIT_MENU, SCORE_HEADER_ITEM)
    dialog = x.wait_for_window(HEADER_DIALOG)
    x.activate(dialog)
    wx, wy, _, _ = x.geometry(window)
    dx, dy, dw, dh = x.geometry(dialog)
    # Into the title's field, over what it holds.
    x.click(dialog, *TITLE_FIELD)
    x.key("ctrl+a")
    x.type_text(TITLE)
    x.screenshot(os.path.join(artifacts, name + "-dialog.png"), dialog)
    x.key("Return")
    x.wait_for_no_window(HEADER_DIALOG)
    x.wait_for_idle()
    # A margin around the dialog: its frame and shadow are redrawn with it.
    return (dx - wx - 20, dy - wy - 40, dx - wx + dw + 20, dy - wy + dh + 20)


def header_in_window(x, checks, artifacts, score_path):
    window = open_in_window(x, score_path)
    staff = wait_until(lambda: first_staff(x, window), "the score drawn on the screen")
    x.screenshot(os.path.join(artifacts, "1-opened.png"), window)
    before = x.image(window)
    # The page around the first staff: where a header makes room above it.
    region = (int(staff.left), max(int(staff.top - 16 * staff.spacing), 0), int(staff.right),
              int(staff.bottom + 12 * staff.spacing))

    box = confirm_title(x, checks, window, artifacts, "2")
    after = x.image(window)
    x.screenshot(os.path.join(artifacts, "3-titled.png"), window)
    changed = changed_ink_outside(before, after, region, box)
    checks.check("the page shows the new title at once, also where the dialog did not stand",
                 changed > 200, "%d pixels of the page beside the dialog's place changed" % changed)

    box = confirm_title(x, checks, window, artifacts, "4")
    again = x.image(window)
    x.screenshot(os.path.join(artifacts, "5-again.png"), window)
    unchanged = changed_ink_outside(after, again, region, box)
    checks.check("the same title again leaves the page as drawn", unchanged <= 20,
                 "%d pixels changed" % unchanged)


def run(args):
    return run_on_written_score(args, "score-header", header_in_window)


def main():
    return session_main(run, __doc__, "folder for the screenshots")


if __name__ == "__main__":
    sys.exit(main())
