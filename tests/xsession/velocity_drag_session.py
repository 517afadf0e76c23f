#!/usr/bin/env python3
"""The velocity overlay in the real window: Shift+V shows a green marker under every chord, as tall
as the chord is loud. A line drawn with the mouse from left to right across the first bar sets its
four quarters soft; one drawn from right to left across the second bar sets its eighths loud, and
the markers follow each line. One Undo takes the second line back. The saved score plays the first
bar soft and the second at the velocity it had.

Under a crescendo hairpin the chords still at the default velocity show the hairpin's rising
loudness; a line drawn across them gives them a velocity of their own, which they then show.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (Checks, in_window, open_in_window, read_notes, run_keeping_score,  # noqa: E402
                                   save_and_quit, score_shown, session_main, session_score)
from xsession import XSessionError, wait_until  # noqa: E402

# The overlay draws its markers in this colour.
MARKER = (0, 170, 0)
# How far a velocity read off the screen may stray: the line's end points are whole pixels, and a
# pixel spans about two velocity steps at this zoom.
SLACK = 5


def velocities(notes, bar):
    """The velocities the chords of the bar (0 = first) play with, one list per chord."""
    return [event["velocities"] for event in notes["staves"][0]["bars"][bar]]


def markers(x, window, staff):
    """The overlay's markers about the staff: {left column: (top y, bottom y)} for each green run
    of columns, or {} when none is shown."""
    image = x.image(window)
    pixels = image.load()
    rows = range(max(0, int(staff.top - 12 * staff.spacing)),
                 min(image.size[1], int(staff.bottom + 8 * staff.spacing)))
    spans = {}
    for cx in range(image.size[0]):
        ys = [cy for cy in rows if pixels[cx, cy][:3] == MARKER]
        if ys:
            spans[cx] = (min(ys), max(ys))
    found = {}
    for cx in sorted(spans):
        if cx - 1 not in spans:
            found[cx] = spans[cx]
    return found


def changed_markers(x, window, staff, old):
    """The markers once one is shown under each of the twelve chords and they differ from old,
    else None."""
    found = markers(x, window, staff)
    return found if len(found) == 12 and found != old else None


def draw_line(x, window, staff, shown, from_x, to_x, velocity, before, what):
    """Draws a level line with the mouse from from_x to to_x at the height of the velocity (read
    off the markers shown at first) and answers the markers once they differ from before."""
    y = level_y(shown, velocity)
    x.drag(window, (int(from_x), y), (int(to_x), y))
    return wait_until(lambda: changed_markers(x, window, staff, before), what)


def level_y(shown, velocity):
    """The screen y of a velocity, from a marker of the default velocity 85: its bottom is 0."""
    top, bottom = next(iter(shown.values()))
    return int(round(bottom - (bottom - top) * velocity / 85.0))


def shown_velocity(span, full):
    """The velocity a marker shows, measured against a marker of velocity 85."""
    return 85.0 * (span[1] - span[0]) / (full[1] - full[0])


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "velocity-drag")
    before = read_notes(args.zavnotes, score_path)
    if [len(velocities(before, b)) for b in (0, 1)] != [4, 8]:
        raise XSessionError("the session score has not four quarters and eight eighths")
    if any(v != [85] for b in (0, 1) for v in velocities(before, b)):
        raise XSessionError("the session score's chords are not at the default velocity")
    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: draw_in_window(x, checks, artifacts, score_path))
    after = read_notes(args.zavnotes, score_path)
    soft = [v[0] for v in velocities(after, 0)]
    checks.check("the saved first bar plays soft", all(abs(v - 40) <= SLACK for v in soft),
                 "velocities %s, drawn at 40" % soft)
    checks.check("the saved second bar plays as before the undone line", velocities(after, 1)
                 == velocities(before, 1), "velocities %s" % velocities(after, 1))
    shutil.rmtree(work, ignore_errors=True)

    artifacts, work, score_path = session_score(args, "velocity-drag", "--write-hairpin-score")
    in_window(args.program, artifacts,
              lambda x: draw_under_hairpin(x, checks, artifacts, score_path))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def show_overlay(x, score_path):
    """Opens the score, turns on the velocity overlay and answers the window, the staff, the
    barlines and the markers once every chord shows one."""
    window = open_in_window(x, score_path)
    screen = wait_until(lambda: score_shown(x, window, least_barlines=3), "the score drawn on the screen")
    staff = screen.staff
    # Below the staff lies empty paper: a click there gives the view the keyboard.
    x.click(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    x.key("Escape", "shift+v")
    # A marker for every chord: the wait fails when fewer show.
    shown = wait_until(lambda: changed_markers(x, window, staff, {}), "a velocity marker under each chord")
    return window, staff, screen.barlines, shown


def draw_under_hairpin(x, checks, artifacts, score_path):
    window, staff, barlines, shown = show_overlay(x, score_path)
    x.screenshot(os.path.join(artifacts, "4-hairpin.png"), window)
    columns = sorted(shown)
    full = shown[columns[0]]
    # The hairpin runs from the second quarter to the fourth.
    heights = [shown[c][1] - shown[c][0] for c in columns[:4]]
    checks.check("chords at the default velocity follow the hairpin",
                 heights[0] == full[1] - full[0] and heights[1] < heights[2] < heights[3],
                 "marker heights %s" % heights)
    drawn = draw_line(x, window, staff, shown, barlines[0] + 4, barlines[1] - 4, 40, shown,
                      "the markers to follow the line")
    x.screenshot(os.path.join(artifacts, "5-hairpin-line.png"), window)
    own = [shown_velocity(drawn[c], full) for c in sorted(drawn)[:4]]
    checks.check("chords with a velocity of their own show it under the hairpin",
                 all(abs(v - 40) <= SLACK for v in own), "shown %s" % own)
    save_and_quit(x, score_path)


def draw_in_window(x, checks, artifacts, score_path):
    window, staff, barlines, shown = show_overlay(x, score_path)
    first_bar, second_bar = (barlines[0], barlines[1]), (barlines[1], barlines[2])
    x.screenshot(os.path.join(artifacts, "1-overlay.png"), window)
    columns = sorted(shown)
    full = shown[columns[0]]
    checks.check("the markers of chords at one velocity are equal",
                 all(shown[c] == full for c in columns), "spans %s" % shown)

    def in_bar(bar, found):
        return [c for c in sorted(found) if bar[0] < c < bar[1]]

    # Left to right across the first bar, at velocity 40.
    lowered = draw_line(x, window, staff, shown, first_bar[0] + 4, first_bar[1] - 4, 40, shown,
                        "the first bar's markers to follow the line")
    x.screenshot(os.path.join(artifacts, "2-first-line.png"), window)
    first = [shown_velocity(lowered[c], full) for c in in_bar(first_bar, lowered)]
    checks.check("the first bar's markers show the line's velocity",
                 len(first) == 4 and all(abs(v - 40) <= SLACK for v in first), "shown %s" % first)
    checks.check("the second bar's markers stay",
                 all(lowered[c] == full for c in in_bar(second_bar, lowered)), "spans %s" % lowered)

    # Right to left across the second bar, at velocity 110.
    raised = draw_line(x, window, staff, shown, second_bar[1] - 4, second_bar[0] + 4, 110, lowered,
                       "the second bar's markers to follow the line")
    x.screenshot(os.path.join(artifacts, "3-second-line.png"), window)
    second = [shown_velocity(raised[c], full) for c in in_bar(second_bar, raised)]
    checks.check("a line drawn from right to left sets the chords under it",
                 len(second) == 8 and all(abs(v - 110) <= SLACK for v in second), "shown %s" % second)

    x.key("ctrl+z")
    undone = wait_until(lambda: changed_markers(x, window, staff, raised), "the undo to show")
    checks.check("one undo takes the whole second line back", undone == lowered, "spans %s" % undone)
    save_and_quit(x, score_path)


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
