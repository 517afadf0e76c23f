#!/usr/bin/env python3
"""Dragging spanner handles in the real window: a score with a crescendo hairpin over its first bar
and a pedal line under its second is opened, and Shift held down shows the handles of the staff
(Nudge mode). The lower corner of the hairpin's open end is dragged down and the hook end of the
pedal line's last step up; the saved score has a wider hairpin and longer pedal hooks, each at its
height. Undo then takes the last drag back as one step.
"""

import os
import shutil
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from score_editing_session import (Checks, score_shown, run_keeping_score,  # noqa: E402
                                   open_in_window, read_notes, save_score, session_main, session_score)
from xsession import XSessionError, wait_until  # noqa: E402

# The fill of a drag handle (the painter's handle colour, a bright green).
HANDLE_MIN_GREEN = 150
HANDLE_MAX_RED, HANDLE_MAX_BLUE = 140, 110


def handle_squares(image):
    """Centres (x, y) of the drag handles drawn in the picture: small green squares."""
    rgb = np.asarray(image.convert("RGB"), dtype=np.int16)
    mask = ((rgb[:, :, 1] >= HANDLE_MIN_GREEN) & (rgb[:, :, 0] <= HANDLE_MAX_RED)
            & (rgb[:, :, 2] <= HANDLE_MAX_BLUE))
    seen = np.zeros(mask.shape, dtype=bool)
    centres = []
    for y, x in zip(*np.nonzero(mask)):
        if seen[y, x]:
            continue
        stack, points = [(y, x)], []
        seen[y, x] = True
        while stack:
            cy, cx = stack.pop()
            points.append((cy, cx))
            for ny, nx in ((cy + 1, cx), (cy - 1, cx), (cy, cx + 1), (cy, cx - 1)):
                if 0 <= ny < mask.shape[0] and 0 <= nx < mask.shape[1] and mask[ny, nx] \
                        and not seen[ny, nx]:
                    seen[ny, nx] = True
                    stack.append((ny, nx))
        if 4 <= len(points) <= 64:
            centres.append((sum(p[1] for p in points) / len(points),
                            sum(p[0] for p in points) / len(points)))
    return centres


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "spanner-handles", "--write-hairpin-score")
    staff_before = read_notes(args.zavnotes, score_path)["staves"][0]
    before, pedals_before = staff_before["hairpins"], staff_before["pedals"]
    if len(before) != 1 or len(pedals_before) != 1:
        raise XSessionError("the session score has %d hairpins and %d pedal lines, not 1 each"
                            % (len(before), len(pedals_before)))
    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: drag_in_window(x, checks, artifacts, score_path))
    staff_after = read_notes(args.zavnotes, score_path)["staves"][0]
    after, pedals_after = staff_after["hairpins"], staff_after["pedals"]
    checks.check("the saved score keeps one hairpin", len(after) == 1, "hairpins %s" % after)
    if len(after) == 1:
        checks.check("the saved hairpin opens wider", after[0]["opening"] > before[0]["opening"],
                     "opening %d, was %d" % (after[0]["opening"], before[0]["opening"]))
        checks.check("the saved hairpin stays at its height", after[0]["base"] == before[0]["base"],
                     "base %x, was %x" % (after[0]["base"], before[0]["base"]))
    checks.check("the saved score keeps one pedal line", len(pedals_after) == 1,
                 "pedals %s" % pedals_after)
    if len(pedals_after) == 1:
        checks.check("the saved pedal line has longer hooks",
                     pedals_after[0]["hook"] > pedals_before[0]["hook"],
                     "hook %d, was %d" % (pedals_after[0]["hook"], pedals_before[0]["hook"]))
        checks.check("the saved pedal line stays at its height",
                     pedals_after[0]["line"] == pedals_before[0]["line"],
                     "line %x, was %x" % (pedals_after[0]["line"], pedals_before[0]["line"]))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def stacked_pair(handles, above, staff):
    """The two handles one above the other (same x) on one side of the staff, upper first: the
    open end of the hairpin above the staff, the last pedal step below. Every note shows one
    handle on each side."""
    side = [c for c in handles if (c[1] < staff.top if above else c[1] > staff.bottom)]
    groups = [sorted([c for c in side if abs(c[0] - cx) <= 2], key=lambda c: c[1]) for cx, _ in side]
    pairs = sorted((g for g in groups if len(g) == 2), key=lambda g: g[0][0])
    return pairs[-1] if pairs else None


def press_and_pull(x, window, point, dy):
    x.move(window, *point)
    x._run(["xdotool", "mousedown", "1"])
    try:
        for step in range(1, 9):
            x.move(window, point[0], point[1] + int(dy * step / 8))
    finally:
        x._run(["xdotool", "mouseup", "1"])
    x.settle()


def handles_in_nudge_mode(x, score_path):
    """Opens the score and holds Shift down over its staff (the caller lets it go): the window,
    the staff on the screen and the handles shown."""
    window = open_in_window(x, score_path)
    staff = wait_until(lambda: score_shown(x, window), "the score drawn on the screen").staff
    # Empty paper below the staff gives the view the keyboard; O turns on Select mode.
    x.click(window, staff.left + 40, staff.bottom + 12 * staff.spacing)
    x.key("Escape", "o")
    # The pointer over the staff makes it the staff whose handles are shown.
    x.move(window, staff.left + 40, staff.top + staff.spacing)
    x._run(["xdotool", "keydown", "shift"])
    x.settle()
    # The handles are complete once two pictures in turn show the same ones.
    last = []

    def settled_handles():
        now = handle_squares(x.image(window))
        done = now and now == last
        last[:] = now
        return now if done else None
    return window, staff, wait_until(settled_handles, "the handles of the staff in Nudge mode")


def drag_in_window(x, checks, artifacts, score_path):
    try:
        window, staff, shown = handles_in_nudge_mode(x, score_path)
        x.screenshot(os.path.join(artifacts, "1-handles.png"), window)
        corners = stacked_pair(shown, True, staff)
        steps = stacked_pair(shown, False, staff)
        if not checks.check("the hairpin's open end shows two corner handles", corners,
                            "at %s" % (corners or shown,)):
            raise XSessionError("cannot aim at the hairpin's corner")
        if not checks.check("the pedal line's last step shows its line and hook-end handles", steps,
                            "at %s" % (steps or shown,)):
            raise XSessionError("cannot aim at the pedal step")
        press_and_pull(x, window, (int(round(corners[1][0])), int(round(corners[1][1]))),
                       int(2 * staff.spacing))
        press_and_pull(x, window, (int(round(steps[0][0])), int(round(steps[0][1]))),
                       -int(2 * staff.spacing))
    finally:
        x._run(["xdotool", "keyup", "shift"])
    x.settle()
    x.screenshot(os.path.join(artifacts, "2-dragged.png"), window)

    save_and_undo(x, checks, window, score_path)


def save_and_undo(x, checks, window, score_path):
    """Saves the score, then checks that one Undo takes the last drag back (the file keeps it)."""
    save_score(x, score_path)
    dragged = x.image(window)
    x.key("ctrl+z")
    checks.check("Undo takes the drag back in one step",
                 wait_until(lambda: x.image(window).tobytes() != dragged.tobytes() or None,
                            "the view to change on Undo") is not None)


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
