#!/usr/bin/env python3
"""Corrections a user makes to a recognised bar, in the real window: a wrong note deleted and the
right one put in its place with the palette's quarter note, a missed sharp added to a note with the
palette's sharp, that sharp taken back and given again with Undo and Redo, and a treble clef read in
a bass staff replaced by the bass clef the status bar's tool search finds by its phrase, and a barline
read where there is none erased and put back with the barline tool. The screen
shows each step; the saved file holds four quarters with the new pitch and the sharp, sounding as
the bass clef reads them.
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (  # noqa: E402
    QUARTER_NOTE_TOOL, Checks, open_in_window, run_keeping_score, save_and_quit, score_shown, session_main,
    session_score)
import scorepicture  # noqa: E402
from xsession import XSessionError, wait_until  # noqa: E402

# The sharp tool of the palette bar on the left (window coordinates), below the dotted quarter.
SHARP_TOOL = (50, 466)
SHARP = 128
# The toolbar's Delete mode (eraser) button, window coordinates.
DELETE_MODE_BUTTON = (438, 106)
# The status bar's tool search field: x from the window's left, y from its bottom.
TOOL_SEARCH_FROM_BOTTOM_LEFT = (72, 15)
TOP_LINE = 0x88008


def saved_bar(zavnotes, path, bar=0):
    out = subprocess.run([zavnotes, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, check=True).stdout
    return json.loads(out)["staves"][0]["bars"][bar]


def ink_left_of(screen, head):
    """Ink pixels in the two line spaces left of a head, between the lines (the staff lines and the
    head itself left out): where an accidental is drawn."""
    s = screen.staff.spacing
    x0, x1 = int(head[0] - 2.5 * s), int(head[0] - 0.8 * s)
    y0, y1 = int(head[1] - 1.5 * s), int(head[1] + 1.5 * s)
    lines = {int(round(y)) + d for y in screen.staff.lines for d in (-1, 0, 1)}
    return sum(1 for y in range(y0, y1) if y not in lines
               for x in range(x0, x1) if screen.mask[y, x])


def correct_in_window(x, checks, artifacts, score_path):
    window = open_in_window(x, score_path)
    screen = wait_until(lambda: score_shown(x, window), "the score drawn on the screen")
    staff = screen.staff
    x.click(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    x.key("Escape", "o")
    screen.refresh()
    heads = screen.heads_in_bar(0)[-4:]
    if len(heads) != 4:
        raise XSessionError("the first bar shows heads %s" % (heads,))
    first, third = heads[0], heads[2]
    bare_left = ink_left_of(screen, first)

    # The wrong third note: a click selects it, Delete takes it out.
    x.click(window, *third)
    x.key("Delete")
    screen.refresh()
    x.screenshot(os.path.join(artifacts, "1-deleted.png"), window)
    # The clef's and time signature's blobs lie left of the first note.
    notes = [h for h in screen.heads_in_bar(0) if h[0] > first[0] - staff.spacing]
    checks.check("Delete takes the third note off the screen",
                 len(notes) == 3 and all(abs(h[0] - third[0]) > 2 * staff.spacing for h in notes),
                 "heads %s" % (notes,))

    # The right note: the quarter note tool, a click on the top line where the old note stood.
    x.click(window, *QUARTER_NOTE_TOOL)
    x.click(window, third[0], staff.top)
    x.key("Escape", "o")
    screen.refresh()
    x.screenshot(os.path.join(artifacts, "2-placed.png"), window)
    placed = screen.heads_in_bar(0)[-4:]
    positions = [staff.position_of(y) for _, y in placed]
    checks.check("the palette's quarter puts the new note on the top line in the old note's place",
                 len(placed) == 4 and positions[2] == 8 and abs(placed[2][0] - third[0]) < 3 * staff.spacing,
                 "heads %s, positions %s" % (placed, positions))

    # The missed sharp: the sharp tool, a click on the first note.
    x.click(window, *SHARP_TOOL)
    x.click(window, *first)
    x.key("Escape", "o")
    # Moved off the note: a note under the pointer is drawn highlighted.
    x.move(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    screen.refresh()
    x.screenshot(os.path.join(artifacts, "3-sharp.png"), window)
    with_sharp = ink_left_of(screen, first)
    checks.check("the palette's sharp is drawn left of the first note", with_sharp > bare_left + 10,
                 "ink %d, before %d" % (with_sharp, bare_left))

    def sharp_ink():
        screen.refresh()
        return ink_left_of(screen, first)

    def shows(condition, what):
        try:
            return wait_until(condition, what, timeout=60)
        except XSessionError:
            return False

    x.key("ctrl+z")
    checks.check("Undo takes the sharp back", shows(lambda: sharp_ink() <= bare_left + 2, "the sharp to go"),
                 "ink %d, before %d" % (sharp_ink(), bare_left))
    x.key("ctrl+y")
    checks.check("Redo gives the sharp again", shows(lambda: sharp_ink() > bare_left + 10, "the sharp back"),
                 "ink %d, before %d" % (sharp_ink(), bare_left))

    # A treble clef read where the staff has a bass clef: the tool found by its search phrase,
    # then a click on the clef.
    def ink_under_clef():
        """Ink below the staff where the clef stands: a treble clef's tail reaches there, a bass
        clef's never does."""
        mask = scorepicture.ink(x.image(window))
        return int(mask[int(staff.bottom + 0.6 * staff.spacing):int(staff.bottom + 2 * staff.spacing),
                        int(staff.left):int(staff.left + 3 * staff.spacing)].sum())

    tail = ink_under_clef()
    _, _, _, height = x.geometry(window)
    x.click(window, TOOL_SEARCH_FROM_BOTTOM_LEFT[0], height - TOOL_SEARCH_FROM_BOTTOM_LEFT[1])
    x.type_text("clef bass")
    x.key("Return")
    x.click(window, staff.left + 1.5 * staff.spacing, staff.lines[1])
    x.key("Escape", "o")
    x.move(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    checks.check("the bass clef from the tool search replaces the treble clef on the screen",
                 tail > 0 and shows(lambda: ink_under_clef() == 0, "the clef to change"),
                 "ink under the clef %d, before %d" % (ink_under_clef(), tail))
    x.screenshot(os.path.join(artifacts, "4-bass-clef.png"), window)

    # A barline read where there is none: the eraser joins the bars; the barline tool splits them
    # again where a barline belongs.
    barline = screen.barlines[1]
    x.click(window, *DELETE_MODE_BUTTON)
    x.click(window, barline, staff.lines[2])
    x.key("Escape", "o")
    x.move(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    checks.check("the eraser takes the barline off the screen",
                 shows(lambda: not any(abs(b - barline) < 3 for b in (score_shown(x, window, 1) or screen).barlines),
                       "the barline to go"))
    x.screenshot(os.path.join(artifacts, "5-barline-erased.png"), window)
    x.click(window, TOOL_SEARCH_FROM_BOTTOM_LEFT[0], height - TOOL_SEARCH_FROM_BOTTOM_LEFT[1])
    # The field still holds the last search.
    x.key("ctrl+a")
    x.type_text("barline simple")
    x.key("Return")
    x.click(window, barline, staff.lines[2])
    x.key("Escape", "o")
    x.move(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    def barline_back():
        shown = score_shown(x, window, 1)
        return shown is not None and any(abs(b - barline) < 4 * staff.spacing for b in shown.barlines[1:])

    checks.check("the barline tool puts a barline back between the bars",
                 shows(barline_back, "the barline to come back"),
                 "barlines %s, erased one at %d" % ((score_shown(x, window, 1) or screen).barlines, barline))
    x.screenshot(os.path.join(artifacts, "6-barline-back.png"), window)

    save_and_quit(x, score_path)


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "score-corrections")
    before = saved_bar(args.zavnotes, score_path)
    if len(before) != 4 or any(e.get("rest") for e in before):
        raise XSessionError("the session score's first bar is %s, not four quarters" % (before,))
    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: correct_in_window(x, checks, artifacts, score_path))
    after = saved_bar(args.zavnotes, score_path)
    shape = [(e.get("rest", False), e["code"], e["notes"]) for e in after]
    expected = [(False, 4, before[0]["notes"]), (False, 4, before[1]["notes"]),
                (False, 4, ["%x" % TOP_LINE]), (False, 4, before[3]["notes"])]
    checks.check("the saved bar holds four quarters with the new note third", shape == expected,
                 "bar 1 is %s, expected %s" % (shape, expected))
    # Under the bass clef the same lines sound B2, D3, A3 and C3; the sharp makes the first B sharp.
    sounding = [e["midi"] for e in after]
    checks.check("the saved notes sound as the bass clef reads them, the first one sharp",
                 len(after) == 4 and after[0]["accidentals"] == [SHARP] and sounding == [[48], [50], [57], [48]],
                 "accidentals %s, MIDI %s" % ([e["accidentals"] for e in after], sounding))
    second = saved_bar(args.zavnotes, score_path, 1)
    checks.check("the second bar holds its eight eighths again, read in the bass clef",
                 len(second) == 8 and second[0]["midi"] == [47],
                 "bar 2 is %s" % ([(e["code"], e["midi"]) for e in second],))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
