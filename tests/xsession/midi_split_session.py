#!/usr/bin/env python3
"""Splitting the piano roll under the mouse: a MIDI file whose notes lie off the eighth-note grid
opens in the overview, a double click on its track title opens a piano roll. A rubber band selects
its notes; a double click on the split box at the top of the piano roll's vertical scroll bar shows
the controller lanes below it, their velocity sticks drawn in green, and leaves the selected notes
where they were: Edit > Undo stays disabled, as it was before the split. A click on the lanes' scale
makes them the pane the user works in; the bar between the panes dragged to the frame's bottom edge
then takes the lanes away again and hands the window back to the piano roll, whose Edit commands
(Select All, Copy of the selected notes) are enabled at once, and the box is back to split anew.

Run: python3 tests/xsession/midi_split_session.py [program]; exits 0 when every check holds.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
import midi_views_session as views  # noqa: E402
from user_paths import CheckList  # noqa: E402
from xsession import XSession  # noqa: E402

# In a maximised main window the piano roll is tiled to the right half: its data area, and the split
# box at the top of its vertical scroll bar.
BAND_FROM = (960, 215)
BAND_TO = (1560, 900)
SPLIT_BOX = (1577, 180)
# The lower half of the piano roll's window, where the lanes come.
LANES_AREA = (840, 600, 1580, 910)
VELOCITY_GREEN = (0, 170, 0)
# Two columns across both panes; the bar between them is where they show one same light grey.
BAR_COLUMNS = (900, 1500)
# Below the piano roll's window: a drag of the bar to here closes the lower pane.
BELOW_FRAME = (1200, 975)
# The value scale at the left of the velocity lane: a click there selects and changes nothing.
LANES_SCALE = (880, 750)
# Edit is the second title of the menu bar; Undo its first item, Select All the fourth and Copy
# the sixth.
EDIT_MENU = 1
EDIT_SELECT_ALL = 3
EDIT_COPY = 5


def write_off_grid_midi(path, bars=8):
    """One track of notes 100 ticks after each beat at 480 ticks a quarter, 300 ticks long: an
    eighth-note grid (240 ticks) would move every one of them."""
    events = b""
    for i in range(bars * 4):
        pitch = 60 + i % 12
        # From the previous note's end to 100 after the next beat: 180 takes two bytes.
        delta = bytes([100]) if i == 0 else bytes([0x81, 0x34])
        events += delta + bytes([0x90, pitch, 80]) + bytes([0x82, 0x2C, 0x80, pitch, 0])
    events += bytes([0x00, 0xFF, 0x2F, 0x00])
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                + (480).to_bytes(2, "big"))
        f.write(b"MTrk" + len(events).to_bytes(4, "big") + events)


def green_pixels(image, box):
    left, top, right, bottom = box
    rgb = image.crop((left, top, right, bottom)).convert("RGB")
    return sum(1 for pixel in rgb.getdata() if pixel == VELOCITY_GREEN)


def bar_row(image, top=300, bottom=900):
    """The middle row of the splitter bar: the rows where both columns show one light grey."""
    rows = []
    for y in range(top, bottom):
        left, right = (image.getpixel((column, y)) for column in BAR_COLUMNS)
        if left == right and left[0] == left[1] == left[2] and 200 <= left[0] < 250:
            rows.append(y)
    runs = views.runs([1 if y in rows else None for y in range(top, bottom)], lambda v: True)
    runs = [r for r in runs if r[1] - r[0] >= 3]
    return top + (runs[0][0] + runs[0][1]) // 2 if runs else None


def undo_enabled(x, window):
    return commandstate.menu_items_enabled(x, window, EDIT_MENU, 1)[0]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with tempfile.TemporaryDirectory(prefix="qm-midi-split-") as folder, XSession(program) as x:
        midi = os.path.join(folder, "off-grid.mid")
        write_off_grid_midi(midi)
        main_window = views.open_midi_file(x, midi)
        views.open_piano_roll(x, main_window)

        x.drag(main_window, BAND_FROM, BAND_TO)
        x.settle()
        undo_before = undo_enabled(x, main_window)
        checks.check(not undo_before, "a file just opened has nothing to undo")
        checks.check(green_pixels(x.image(main_window), LANES_AREA) == 0,
                     "before the split the piano roll shows no controller lanes")

        x.double_click(main_window, *SPLIT_BOX)
        x.wait_for_idle()
        x.settle()
        checks.check(green_pixels(x.image(main_window), LANES_AREA) > 100,
                     "a double click on the split box shows the velocity lane under the piano roll")
        checks.check(undo_enabled(x, main_window) == undo_before,
                     "the split changed nothing in the document: its selected notes kept their places")

        x.click(main_window, *LANES_SCALE)
        x.settle()
        bar = bar_row(x.image(main_window))
        checks.check(bar is not None, "the split shows a bar between the panes")
        if bar is not None:
            x.drag(main_window, (BAR_COLUMNS[1], bar), BELOW_FRAME)
            x.wait_for_idle()
            x.settle()
            checks.check(green_pixels(x.image(main_window), LANES_AREA) == 0,
                         "the bar dragged to the frame's bottom edge takes the lanes away")
            edit = commandstate.menu_items_enabled(x, main_window, EDIT_MENU, EDIT_COPY + 1)
            checks.check(edit[EDIT_SELECT_ALL] and edit[EDIT_COPY],
                         "closing the lanes they were working in leaves the piano roll active: "
                         "Select All and Copy of its selected notes are enabled (%s)" % edit)
            # Gone, not squeezed to nothing: the split box is back and splits again.
            x.double_click(main_window, *SPLIT_BOX)
            x.wait_for_idle()
            x.settle()
            checks.check(green_pixels(x.image(main_window), LANES_AREA) > 100,
                         "after that the split box is back and shows the lanes again")
        views.keep_failure_picture(x, main_window, checks, "qm-midi-split.png")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
