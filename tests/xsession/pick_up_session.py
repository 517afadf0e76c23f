#!/usr/bin/env python3
"""Picking a tool up from the score in the real window: in Select mode a Control click on the first
quarter note of the first bar takes the quarter-note tool from its chord, and the next click above
the staff at the end of the second bar adds a quarter note there. The saved score has one more
event in the second bar, a quarter, and the first bar as it was.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (Checks, ScoreOnScreen, open_in_select_mode, run_keeping_score,  # noqa: E402
                                   pitches, read_notes, save_and_quit, session_main, session_score)
from xsession import XSessionError, wait_until  # noqa: E402

QUARTER = 4


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "pick-up")
    before = read_notes(args.zavnotes, score_path)
    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: pick_in_window(x, checks, artifacts, score_path))
    after = read_notes(args.zavnotes, score_path)
    old_bar, new_bar = pitches(before, 1), pitches(after, 1)
    added = [event for event in new_bar if event not in old_bar]
    checks.check("the saved second bar has one event more, a quarter",
                 len(new_bar) == len(old_bar) + 1 and [event[1] for event in added] == [QUARTER],
                 "events %s, were %s" % (new_bar, old_bar))
    checks.check("the saved first bar is as it was", pitches(after, 0) == pitches(before, 0),
                 "events %s, were %s" % (pitches(after, 0), pitches(before, 0)))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def pick_in_window(x, checks, artifacts, score_path):
    window, screen, _ = open_in_select_mode(x, score_path)
    heads = screen.heads_in_bar(0)
    if not checks.check("the first bar's quarter notes are found on the screen", len(heads) >= 4,
                        "heads %s" % (heads,)):
        raise XSessionError("cannot aim at the first quarter note")
    added_before = len(screen.heads_in_bar(1))
    x.screenshot(os.path.join(artifacts, "1-opened.png"), window)
    x.click(window, *heads[-4], modifiers=("ctrl",))
    x.settle()
    x.screenshot(os.path.join(artifacts, "2-picked.png"), window)
    # Above the staff at the end of the second bar: the picked tool adds its note there.
    x.click(window, screen.barlines[2] - 3 * screen.staff.spacing, screen.staff.top - screen.staff.spacing)

    def added():
        try:
            now = ScoreOnScreen(x, window)
            return now if len(now.heads_in_bar(1)) > added_before else None
        except XSessionError:
            return None
    checks.check("the click after the pick-up adds a note to the second bar",
                 wait_until(added, "a note added to the second bar", timeout=30) is not None)
    x.screenshot(os.path.join(artifacts, "3-added.png"), window)
    x.key("Escape")
    save_and_quit(x, score_path)


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
