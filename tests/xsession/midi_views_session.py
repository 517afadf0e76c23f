#!/usr/bin/env python3
"""The MIDI views under the mouse: a long MIDI file opens in the overview; a double click on its
track title opens a piano roll beside it. Each view shows a horizontal scroll bar, and one click in
the bar's trough right of the thumb moves the view by one page: the thumb moves by its own length
(a page of a range is the thumb's share of the trough), not by twice that. Ctrl and the wheel
turned forward over the piano roll zoom its time axis in, which the pane below it follows: the
scroll bar's thumb gets shorter; turned back it zooms out again and the thumb is as long as before.
Moving the mouse over the piano roll shows the time under it in the status bar.

Run: python3 tests/xsession/midi_views_session.py [program]; exits 0 when every check holds.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import SILENT_ENV, CheckList  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

MAIN_WINDOW = "Quavermont"
# A trough run this long in one screen row is a horizontal scroll bar.
MIN_TROUGH = 200
# The thumb is drawn lighter than its trough.
LIGHTER = 8
# Where the overview of a maximised main window shows its first track's title.
TRACK_TITLE = (96, 235)
# Two places over the piano roll's notes, a quarter note and more apart, in a maximised window.
POINTER_EARLY = (1300, 500)
POINTER_LATE = (1480, 500)
# The main window's status bar, which shows the active view's panes.
STATUS_BAR_HEIGHT = 30
# Rows of a scroll bar that show its trough and thumb.
BAR_ROWS = 6


def write_long_midi(path, bars=24):
    """One track of quarter notes, far longer than a window at the views' first zoom."""
    events = b""
    for i in range(bars * 4):
        pitch = 60 + i % 12
        events += bytes([0x00, 0x90, pitch, 80]) + bytes([0x83, 0x60, 0x80, pitch, 0])
    events += bytes([0x00, 0xFF, 0x2F, 0x00])
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                + (480).to_bytes(2, "big"))
        f.write(b"MTrk" + len(events).to_bytes(4, "big") + events)


def grey(pixel):
    return pixel[0] if pixel[0] == pixel[1] == pixel[2] else None


def runs(values, keep):
    """(start, end) of the runs of values that keep accepts."""
    found, start = [], None
    for x, value in enumerate(values + [None]):
        if value is not None and keep(value):
            start = x if start is None else start
        elif start is not None:
            found.append((start, x))
            start = None
    return found


def equal_runs(values):
    """(start, end) of the runs of equal values."""
    found, start = [], 0
    for x in range(1, len(values) + 1):
        if x == len(values) or values[x] != values[start]:
            found.append((start, x))
            start = x
    return found


def horizontal_bars(image):
    """(row, bar left, bar right, thumb left, thumb right) of each horizontal scroll bar in the
    lower half of the image: a long run of a mid grey (the trough) with a longer lighter run (the
    thumb) beside or inside it, the arrow buttons being shorter."""
    rgb = image.convert("RGB")
    width, height = rgb.size
    bars = {}
    for y in range(height // 2, height):
        row = [grey(rgb.getpixel((x, y))) for x in range(width)]
        for start, end in equal_runs(row):
            level = row[start]
            if end - start < MIN_TROUGH or level is None or not 200 <= level <= 235:
                continue
            # The thumb touches the trough, but for a border of a few pixels.
            lights = [r for r in runs(row, lambda v, level=level: v >= level + LIGHTER)
                      if start - 4 <= r[1] <= start or end <= r[0] <= end + 4]
            if not lights:
                continue
            thumb = max(lights, key=lambda r: r[1] - r[0])
            if thumb[1] - thumb[0] < 10:
                continue
            bars.setdefault((min(start, thumb[0]), thumb), []).append(
                (y, min(start, thumb[0]), max(end, thumb[1]), thumb[0], thumb[1]))
    # A bar is several rows high; a stray border row is not.
    bars = {key: rows for key, rows in bars.items() if len(rows) >= BAR_ROWS}
    return [rows[len(rows) // 2] for rows in bars.values()]


def bar_between(image, x_from, x_to):
    found = [b for b in horizontal_bars(image) if x_from <= b[1] and b[2] <= x_to]
    return found[0] if found else None


def close_conversion_hint(x):
    def hint():
        return [w for w in x.find_windows(".") if "Convert MIDI" in x.window_name(w)]
    try:
        for window in wait_until(hint, "the conversion hint", timeout=15):
            x.activate(window)
            x.key("Return")
        wait_until(lambda: not hint(), "the conversion hint to close", timeout=15)
    except XSessionError:
        pass


def open_midi_file(x, midi):
    """Starts the program on the MIDI file in a maximised main window, past the conversion hint;
    the file shows in the overview. Returns the main window."""
    x.start_program([midi], extra_env=SILENT_ENV)
    main_window = x.wait_for_window(MAIN_WINDOW)
    x.maximize(main_window)
    x.wait_for_idle()
    close_conversion_hint(x)
    x.settle()
    return main_window


def open_piano_roll(x, main_window):
    """A double click on the overview's first track title opens its piano roll beside it."""
    x.double_click(main_window, *TRACK_TITLE)
    x.wait_for_idle()
    x.settle()


def keep_failure_picture(x, window, checks, name):
    """After a failed check, keeps a picture of the window in the temporary folder and says where."""
    if checks.failures:
        keep = os.path.join(tempfile.gettempdir(), name)
        x.screenshot(keep, window)
        print("see %s" % keep)


def page_click(x, main_window, checks, name, x_from, x_to):
    """Clicks once in the bar's trough right of its thumb and checks the thumb's step."""
    before = bar_between(x.image(main_window), x_from, x_to)
    checks.check(before is not None, "%s shows a horizontal scroll bar" % name)
    if before is None:
        return
    y, _, trough_right, thumb_left, thumb_right = before
    x.click(main_window, trough_right - 10, y)
    after = bar_between(x.image(main_window), x_from, x_to)
    checks.check(after is not None, "%s keeps its scroll bar after the click" % name)
    if after is None:
        return
    step = after[3] - thumb_left
    length = thumb_right - thumb_left
    checks.check(0.6 * length <= step <= 1.4 * length,
                 "one click in %s's trough moves one page: the thumb of %d pixels moved %d"
                 % (name, length, step))


def thumb_length(x, main_window, x_from, x_to):
    bar = bar_between(x.image(main_window), x_from, x_to)
    return bar[4] - bar[3] if bar else None


def wheel_zoom(x, main_window, checks, x_from, x_to):
    """Ctrl+wheel over the piano roll doubles its time scale (forward) and halves it (back); the
    time scroll bar's thumb, which shows the page's share of the whole, follows."""
    before = thumb_length(x, main_window, x_from, x_to)
    checks.check(before is not None, "the piano roll's frame shows a time scroll bar before zooming")
    if before is None:
        return
    x.click(main_window, *POINTER_EARLY, button=4, modifiers=("ctrl",))
    zoomed = thumb_length(x, main_window, x_from, x_to)
    checks.check(zoomed is not None and zoomed < 0.75 * before,
                 "Ctrl+wheel forward zooms in: the thumb of %d pixels became %s" % (before, zoomed))
    x.click(main_window, *POINTER_EARLY, button=5, modifiers=("ctrl",))
    back = thumb_length(x, main_window, x_from, x_to)
    checks.check(back is not None and abs(back - before) <= 3,
                 "Ctrl+wheel back zooms out again: the thumb of %d pixels became %s" % (before, back))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with tempfile.TemporaryDirectory(prefix="qm-midi-views-") as folder, XSession(program) as x:
        midi = os.path.join(folder, "long.mid")
        write_long_midi(midi)
        main_window = open_midi_file(x, midi)
        width = x.image(main_window).size[0]
        page_click(x, main_window, checks, "the overview", 0, width)

        # The title of the overview's only row, the file's track, opens the piano roll; the two
        # windows are then tiled side by side.
        open_piano_roll(x, main_window)
        page_click(x, main_window, checks, "the piano roll", width // 2, width)
        wheel_zoom(x, main_window, checks, width // 2, width)

        # The status bar's time panes sit at its right end, below the piano roll.
        def time_panes():
            image = x.image(main_window)
            w, h = image.size
            return image.crop((w // 2, h - STATUS_BAR_HEIGHT, w, h)).convert("RGB").tobytes()
        x.move(main_window, *POINTER_EARLY)
        x.settle()
        early = time_panes()
        x.move(main_window, *POINTER_LATE)
        x.settle()
        checks.check(time_panes() != early, "the status bar shows the time under the mouse, which moved")
        keep_failure_picture(x, main_window, checks, "qm-midi-views.png")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
