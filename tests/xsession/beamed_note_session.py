#!/usr/bin/env python3
"""A beamed chord's note moved in the real window: in Select mode the first note of the second bar's
first beamed group (an up-stemmed eighth below the middle line) is clicked and lowered two steps
with Control+Down. The beam's end at that chord moves with the note, so the chord's stem keeps its
length on the screen. The score saved after the edit has the note and the beam's start two steps
lower than the score saved after both steps are undone, with the beam's other end and the other
notes alike in both. (A note moved across the middle line would turn the group's stems instead.)
"""

import os
import shutil
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scorepicture  # noqa: E402
from score_editing_session import (Checks, ScoreOnScreen, in_window, open_in_select_mode,  # noqa: E402
                                   pitches, read_notes, save_and_quit, save_score, session_main,
                                   session_score)
from xsession import XSessionError, wait_until  # noqa: E402

# Two steps of a staff position code times 256: the fall of a beam height for a note lowered twice.
TWO_STEPS = 2 * 256


def second_bar(screen):
    """The left and right barline of the second bar."""
    edges = [x for x in screen.barlines if x > screen.staff.left + screen.staff.spacing]
    if len(edges) < 2:
        raise XSessionError("the second bar is not on the screen (barlines %s)" % screen.barlines)
    return edges[0], edges[1]


def heads_between(screen, edges):
    """The head centres between the barlines, found inside the staff where no beam reaches."""
    on_staff = screen.mask.copy()
    on_staff[:int(screen.staff.top) + 2] = False
    on_staff[int(screen.staff.bottom) + 2:] = False
    return scorepicture.find_heads(on_staff, screen.staff, edges[0] + 2, edges[1] - 2)


def stem_end(screen, head):
    """The inked row farthest from the head over its stem's columns (either side of the head),
    within eight spaces: where the stem meets the beam."""
    s = screen.staff.spacing
    y0 = max(0, int(head[1] - 8 * s))
    band = screen.mask[y0:int(head[1] + 8 * s), int(head[0] - s):int(head[0] + s) + 1]
    rows = y0 + np.nonzero(band.any(axis=1))[0]
    return None if not len(rows) else int(max(rows, key=lambda r: abs(r - head[1])))


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "beamed-note")
    edited_path = os.path.join(work, "edited.zav")
    try:
        in_window(args.program, artifacts,
                  lambda x: move_in_window(x, checks, artifacts, score_path, edited_path))
    finally:
        for path, name in ((edited_path, "edited.zav"), (score_path, "undone.zav")):
            if os.path.exists(path):
                shutil.copy(path, os.path.join(artifacts, name))
    edited = read_notes(args.zavnotes, edited_path)["staves"][0]
    undone = read_notes(args.zavnotes, score_path)["staves"][0]
    old_group, new_group = pitches({"staves": [undone]}, 1), pitches({"staves": [edited]}, 1)
    lowered = "%x" % (int(old_group[0][0][0], 16) - 2)
    checks.check("the edited first note of the group is two steps lower", new_group[0][0] == (lowered,),
                 "notes %s, undone %s" % (new_group[0][0], old_group[0][0]))
    checks.check("the group's other notes are alike", new_group[1:] == old_group[1:],
                 "events %s, undone %s" % (new_group[1:], old_group[1:]))
    old_beam, new_beam = undone["beams"][0], edited["beams"][0]
    checks.check("the edited beam starts two steps lower",
                 new_beam["startHeight"] == old_beam["startHeight"] - TWO_STEPS,
                 "start %x, undone %x" % (new_beam["startHeight"], old_beam["startHeight"]))
    checks.check("the edited beam ends alike", new_beam["endHeight"] == old_beam["endHeight"],
                 "end %x, undone %x" % (new_beam["endHeight"], old_beam["endHeight"]))
    checks.check("the other group's beam is alike", edited["beams"][1] == undone["beams"][1],
                 "beam %s, undone %s" % (edited["beams"][1], undone["beams"][1]))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def move_in_window(x, checks, artifacts, score_path, edited_path):
    window, screen, paper = open_in_select_mode(x, score_path)
    edges = second_bar(screen)
    heads = heads_between(screen, edges)
    if not checks.check("the second bar's eight heads are found on the screen", len(heads) == 8,
                        "heads %s" % (heads,)):
        raise XSessionError("cannot aim at the first beamed note")
    first = heads[0]
    end_before = stem_end(screen, first)
    position_before = screen.staff.position_of(first[1])
    x.screenshot(os.path.join(artifacts, "1-opened.png"), window)

    x.click(window, *first)
    x.move(window, first[0], screen.staff.top - 4 * screen.staff.spacing)
    x.key("ctrl+Down", "ctrl+Down")
    # Clicking the paper again takes the selection colour off before the stem is measured.
    x.click(window, *paper)

    def lowered():
        try:
            now = ScoreOnScreen(x, window)
            found = heads_between(now, edges)
        except XSessionError:
            return None
        return now if found and now.staff.position_of(found[0][1]) == position_before - 2 else None
    screen = wait_until(lowered, "the first beamed note two steps lower on the screen")
    x.screenshot(os.path.join(artifacts, "2-lowered.png"), window)
    end_after = stem_end(screen, heads_between(screen, edges)[0])
    # The beam's end went down a space with the note: the stem is as long as before, to a pixel.
    fall = None if end_before is None or end_after is None else end_after - end_before
    checks.check("the beam's end at the chord goes down with the note", fall is not None
                 and abs(fall - screen.staff.spacing) <= 2,
                 "stem end went down %s px, a space is %.1f px" % (fall, screen.staff.spacing))

    save_score(x, score_path)
    shutil.copy(score_path, edited_path)
    # Both steps undone give the score as it stood in the program before the edit.
    x.key("ctrl+z", "ctrl+z")
    wait_until(lambda: (lambda now: now if now.staff.position_of(heads_between(now, edges)[0][1])
                        == position_before else None)(ScoreOnScreen(x, window)),
               "the note back in its place on Undo")
    save_and_quit(x, score_path)


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved scores")


if __name__ == "__main__":
    sys.exit(main())
