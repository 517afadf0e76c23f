#!/usr/bin/env python3
"""Deleting a whole part from the score's context menu in the real window: in Properties mode a right
click on the staff opens the "Score Properties" menu, whose "Staff / Part" sub-menu ends with "Delete
entire part". It asks first: No leaves every note, Yes takes every note of the staff away, and one
Undo brings them all back. The saved score has the notes it had.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (Checks, ScoreOnScreen, open_in_window, read_notes,  # noqa: E402
                                   run_keeping_score, save_and_quit, score_shown, session_main,
                                   session_score)
import scorepicture  # noqa: E402
from xsession import XSessionError, wait_until  # noqa: E402

QUESTION = "^Delete entire part$"


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "delete-entire-part")
    before = read_notes(args.zavnotes, score_path)
    if not note_count(before):
        raise XSessionError("the session score has no notes")
    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: delete_in_window(x, checks, artifacts, score_path))
    after = read_notes(args.zavnotes, score_path)
    checks.check("the saved score, the deletion undone, has every note it had",
                 note_count(after) == note_count(before),
                 "%d notes, were %d" % (note_count(after), note_count(before)))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def note_count(notes):
    return sum(len(event.get("notes", [])) for staff in notes["staves"] for bar in staff["bars"]
               for event in bar)


def ask_to_delete(x, window, screen):
    """A right click on the staff in Properties mode, then the menu walked by its keys: up from
    the end past "Go To..." and "Ossia" to "Staff / Part", into it, and up from its first entry to
    its last. Answers the question box."""
    staff = screen.staff
    x.right_click(window, (staff.left + screen.barlines[1]) // 2, (staff.top + staff.bottom) // 2)
    x.settle()
    x.key("Up", "Up", "Up", "Right", "Up", "Return")
    return x.wait_for_window(QUESTION)


def heads_on_staff(x, window):
    """Where the first staff on the screen shows note heads: their x, left to right; none without a
    staff. The clef, the time signature and the active staff's mark give head-like blobs too."""
    try:
        screen = ScoreOnScreen(x, window)
    except XSessionError:
        return []
    staff = screen.staff
    return [head[0] for head in scorepicture.find_heads(screen.mask, staff, staff.left, staff.right)]


def shown(notes, heads):
    """How many of the notes (x of their heads) the heads show."""
    return sum(1 for note in notes if any(abs(head - note) <= 3 for head in heads))


def delete_in_window(x, checks, artifacts, score_path):
    window = open_in_window(x, score_path)
    screen = wait_until(lambda: score_shown(x, window), "the score drawn on the screen")
    # Below the staff lies empty paper: a click there gives the view the keyboard; Escape leaves
    # the tools for the Properties mode.
    x.click(window, screen.staff.left + 40, screen.staff.bottom + 12 * screen.staff.spacing)
    x.key("Escape")
    x.settle()
    # The first bar's four quarters: its last four heads (a blob of the time signature may come first).
    notes = [head[0] for head in screen.heads_in_bar(0)][-4:]
    if len(notes) < 4:
        raise XSessionError("the first bar's quarters are not found on the screen: %s" % notes)

    box = ask_to_delete(x, window, screen)
    x.screenshot(os.path.join(artifacts, "1-question.png"))
    x.activate(box)
    x.key("n")
    x.wait_for_no_window(QUESTION)
    x.settle()
    checks.check("No leaves the notes", shown(notes, heads_on_staff(x, window)) == len(notes))

    box = ask_to_delete(x, window, screen)
    x.activate(box)
    x.key("y")
    x.wait_for_no_window(QUESTION)
    gone = wait_until(lambda: shown(notes, heads_on_staff(x, window)) == 0, "the notes gone")
    checks.check("Yes takes the staff's notes away", gone)
    x.screenshot(os.path.join(artifacts, "2-deleted.png"), window)

    x.key("ctrl+z")
    back = wait_until(lambda: shown(notes, heads_on_staff(x, window)) == len(notes), "the notes back")
    checks.check("one Undo brings the notes back", back)
    x.screenshot(os.path.join(artifacts, "3-undone.png"), window)
    save_and_quit(x, score_path)


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
