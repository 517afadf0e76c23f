#!/usr/bin/env python3
"""Copy and paste at a barline in the real window, with the paste options dialog as a user meets
it: a band around the first bar selects its four quarters, Control+C copies them, Control+V and a
click on the barline after the bar open "Paste options dialog". Down moves the choice from
"Merge with existing bars" to "Insert new bars" and Enter pastes: the saved score has one bar more,
a copy of the quarters right after the first bar. A second paste clears "Show this dialog before
each paste" (Shift+Tab reaches it from the mode buttons) and ends with Escape: nothing is pasted.
A third paste then runs without the dialog, inserting once more.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (  # noqa: E402
    MAIN_WINDOW, Checks, coloured, pitches, read_notes, save_and_quit, score_shown, session_main,
    session_score)
from xsession import XSession, XSessionError, wait_until  # noqa: E402

PASTE_DIALOG = "^Paste options dialog$"


def score_on_screen(x, window):
    # The staff's start and the barlines of both bars.
    return score_shown(x, window, least_barlines=3)


def marked_columns(x, window, staff):
    """The columns of the staff holding coloured marks, with how many pixels each."""
    image = x.image(window)
    columns = {}
    for cx in range(int(staff.left) - 4 * int(staff.spacing), int(staff.right) + 2):
        for cy in range(int(staff.top) - 2, int(staff.bottom) + 3):
            if coloured(image.getpixel((cx, cy))[:3]):
                columns[cx] = columns.get(cx, 0) + 1
    return columns


def paste_at_first_barline(x, window, screen, checks=None):
    """Control+V, then a click on the barline that ends the first bar; with checks, the barline
    under the pointer must be marked where it is drawn."""
    inner = [bx for bx in screen.barlines if bx > screen.staff.left + screen.staff.spacing]
    barline = (inner[0], (screen.staff.top + screen.staff.bottom) / 2)
    x.activate(window)
    x.key("ctrl+v")
    # The view marks the object under the pointer; the click pastes there.
    x.move(window, barline[0] - 2, barline[1])
    x.move(window, *barline)
    if checks:
        # A mark as tall as the staff: the highlighted barline, not a note's stem or head. The view
        # repaints after the pointer's move, so the mark is waited for.
        staff = screen.staff
        seen = []

        def tall_marks():
            columns = marked_columns(x, window, staff)
            seen[:] = [cx for cx, n in columns.items() if n >= staff.bottom - staff.top]
            return seen

        try:
            wait_until(tall_marks, "the barline under the pointer to be marked")
        except XSessionError:
            pass
        checks.check("the barline under the pointer is marked on the barline itself",
                     seen and all(abs(cx - barline[0]) <= 2 for cx in seen),
                     "marked columns %s, barline at %.0f" % (seen, barline[0]))
    x.click(window, *barline)


def paste_in_window(x, checks, artifacts, score_path):
    x.start_program([score_path])
    x.wait_for_idle()
    window = x.wait_for_window(MAIN_WINDOW)
    x.activate(window)
    screen = wait_until(lambda: score_on_screen(x, window), "the score drawn on the screen")
    staff = screen.staff
    paper = (staff.left + 40, staff.bottom + 12 * staff.spacing)
    x.click(window, *paper)
    # Escape leaves the tools for the Properties mode, O turns on Select mode.
    x.key("Escape", "o")
    inner = [bx for bx in screen.barlines if bx > staff.left + staff.spacing]
    first_head = screen.heads_in_bar(0)[-4]
    band = ((first_head[0] - 1.5 * staff.spacing, staff.top - 5 * staff.spacing),
            (inner[0] - 0.6 * staff.spacing, staff.bottom + 5 * staff.spacing))
    x.drag(window, *band)
    x.key("ctrl+c")
    x.screenshot(os.path.join(artifacts, "1-copied.png"), window)

    paste_at_first_barline(x, window, screen, checks)
    dialog = x.wait_for_window(PASTE_DIALOG)
    checks.check("a paste at a barline opens the paste options dialog", dialog)
    x.activate(dialog)
    x.screenshot(os.path.join(artifacts, "2-dialog.png"), dialog)
    x.key("Down")
    x.screenshot(os.path.join(artifacts, "3-insert.png"), dialog)
    x.key("Return")
    x.wait_for_no_window(PASTE_DIALOG)
    x.wait_for_idle()
    x.screenshot(os.path.join(artifacts, "4-inserted.png"), window)

    screen = wait_until(lambda: score_on_screen(x, window), "the score drawn after the paste")
    paste_at_first_barline(x, window, screen)
    dialog = x.wait_for_window(PASTE_DIALOG)
    x.activate(dialog)
    # From the mode buttons, Shift+Tab wraps round to the show box, the last of the dialog.
    x.key("shift+Tab", "space")
    x.screenshot(os.path.join(artifacts, "5-show-cleared.png"), dialog)
    x.key("Escape")
    x.wait_for_no_window(PASTE_DIALOG)
    x.wait_for_idle()

    screen = wait_until(lambda: score_on_screen(x, window), "the score drawn after the cancel")
    paste_at_first_barline(x, window, screen)
    x.wait_for_idle()
    checks.check("with the show box cleared, the next barline paste opens no dialog",
                 not x.find_windows(PASTE_DIALOG))
    x.screenshot(os.path.join(artifacts, "6-pasted-again.png"), window)

    x.activate(window)
    save_and_quit(x, score_path)


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "paste-options")
    before = read_notes(args.zavnotes, score_path)
    bars_before = len(before["staves"][0]["bars"])
    try:
        with XSession(program=args.program) as x:
            try:
                paste_in_window(x, checks, artifacts, score_path)
            except Exception:
                x.screenshot(os.path.join(artifacts, "failure.png"))
                raise
    finally:
        if os.path.exists(score_path):
            shutil.copy(score_path, os.path.join(artifacts, "saved.zav"))

    after = read_notes(args.zavnotes, score_path)
    bars = len(after["staves"][0]["bars"])
    # The first paste inserts a bar, the cancelled one nothing, the paste without the dialog one more.
    checks.check("the dialog's insert and the dialog-free paste each add a bar, the cancel none",
                 bars == bars_before + 2, "%d bars, %d before" % (bars, bars_before))
    quarters = [e[0] for e in pitches(before, 0) if e[0] != "rest"]
    copies = [b for b in range(1, bars) if [e[0] for e in pitches(after, b) if e[0] != "rest"] == quarters]
    checks.check("the inserted bars after the first hold copies of its quarters", copies[:2] == [1, 2],
                 "copies in bars %s" % copies)
    checks.check("the first bar keeps its quarters",
                 [e[0] for e in pitches(after, 0) if e[0] != "rest"] == quarters)
    shutil.rmtree(work, ignore_errors=True)
    return checks


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
