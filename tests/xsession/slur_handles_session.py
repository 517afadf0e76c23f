#!/usr/bin/env python3
"""A slur's handles in the real window: a score with a slur over the second group of its second bar
is opened and Shift held down shows the handles of the staff (Nudge mode). The slur shows a handle
on each end of its curve, just above the staff; the start handle is pulled straight down. The saved
slur starts lower and at the same chord, its end untouched; one Undo takes the drag back.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (Checks, read_notes, run_keeping_score, session_main,  # noqa: E402
                                   session_score)
from spanner_handles_session import handles_in_nudge_mode, press_and_pull, save_and_undo  # noqa: E402
from xsession import XSessionError  # noqa: E402


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "slur-handles", "--write-slur-score")
    before = read_notes(args.zavnotes, score_path)["staves"][0]["slurs"]
    if len(before) != 1:
        raise XSessionError("the session score has %d slurs, not 1" % len(before))
    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: drag_in_window(x, checks, artifacts, score_path))
    after = read_notes(args.zavnotes, score_path)["staves"][0]["slurs"]
    if checks.check("the saved score keeps one slur", len(after) == 1, "slurs %s" % after):
        slur, old = after[0], before[0]
        checks.check("the saved slur starts lower", slur["startHeight"] < old["startHeight"],
                     "start height %x, was %x" % (slur["startHeight"], old["startHeight"]))
        # But for a pixel's rounding: a pixel is some 150 units at this zoom.
        checks.check("the saved slur starts at the same chord", abs(slur["start"] - old["start"]) <= 300,
                     "start %d, was %d" % (slur["start"], old["start"]))
        checks.check("the saved slur keeps its end", (slur["end"], slur["endHeight"])
                     == (old["end"], old["endHeight"]), "slur %s, was %s" % (slur, old))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def drag_in_window(x, checks, artifacts, score_path):
    try:
        window, staff, shown = handles_in_nudge_mode(x, score_path)
        x.screenshot(os.path.join(artifacts, "1-handles.png"), window)
        # The notes' handles stand further up; the slur's end handles sit on its curve's ends,
        # a step above the top line.
        ends = sorted(c for c in shown if staff.top - 2 * staff.spacing < c[1] < staff.top)
        if not checks.check("the slur shows handles on its curve", len(ends) >= 2, "at %s" % (shown,)):
            raise XSessionError("cannot aim at the slur's start")
        press_and_pull(x, window, (int(round(ends[0][0])), int(round(ends[0][1]))), int(2 * staff.spacing))
    finally:
        x._run(["xdotool", "keyup", "shift"])
    x.settle()
    x.screenshot(os.path.join(artifacts, "2-dragged.png"), window)
    save_and_undo(x, checks, window, score_path)


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
