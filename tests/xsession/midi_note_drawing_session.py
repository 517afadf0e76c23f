#!/usr/bin/env python3
"""Drawing a note with the right button in the piano roll, in a real window: a MIDI file holds one
chord at its start and no program change; a double click on its track title in the overview opens
a piano roll. A right-button drag from right to left across the empty second half of the first bar
draws a note there (from where the button came up to where it went down) in the colour of the
chord's notes, as it plays the track's instrument; Edit > Undo becomes enabled, and Control+Z takes
the note away again.

Run: python3 tests/xsession/midi_note_drawing_session.py [program]; exits 0 when every check holds.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
import midi_views_session as views  # noqa: E402
from user_paths import CheckList  # noqa: E402
from xsession import XSession  # noqa: E402

# In a maximised main window the piano roll is tiled to the right half. At its first zoom (120
# pixels a quarter at 480 ticks a quarter) the third and fourth beats of the first bar lie here,
# the chord's keys filling the height; the drag runs along the middle of the data area.
DRAG_FROM = (1330, 560)
DRAG_TO = (1170, 560)
# Around the drag: where the drawn note's bar must appear and go again.
NOTE_BOX = (1180, 545, 1320, 575)
# Inside the bar of the chord's lower note (key 60) at the bottom of the data area.
CHORD_NOTE = (970, 870)
EDIT_MENU = 1


def write_chord_midi(path):
    """One track: keys 60 and 72 together at tick 0, an eighth long, then silence to the bar's end."""
    events = bytes([0x00, 0x90, 60, 80, 0x00, 0x90, 72, 80])
    events += bytes([0x81, 0x70, 0x80, 60, 0, 0x00, 0x80, 72, 0])  # 240 ticks later both end
    events += bytes([0x8D, 0x20, 0xFF, 0x2F, 0x00])  # the end of track after the bar (1440 more)
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                + (480).to_bytes(2, "big"))
        f.write(b"MTrk" + len(events).to_bytes(4, "big") + events)


def changed_share(before, after, box):
    """The share of the box's pixels that differ between two window images."""
    left, top, right, bottom = box
    a = before.crop(box).getdata()
    b = after.crop(box).getdata()
    total = (right - left) * (bottom - top)
    return sum(1 for p, q in zip(a, b) if p != q) / float(total)


def count_colour(image, box, colour):
    return sum(1 for pixel in image.crop(box).getdata() if pixel == colour)


def undo_enabled(x, window):
    return commandstate.menu_items_enabled(x, window, EDIT_MENU, 1)[0]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with tempfile.TemporaryDirectory(prefix="qm-midi-draw-") as folder, XSession(program) as x:
        midi = os.path.join(folder, "chord.mid")
        write_chord_midi(midi)
        main_window = views.open_midi_file(x, midi)
        views.open_piano_roll(x, main_window)
        checks.check(not undo_enabled(x, main_window), "a file just opened has nothing to undo")

        empty = x.image(main_window)
        x.drag(main_window, DRAG_FROM, DRAG_TO, button=3)
        x.wait_for_idle()
        x.settle()
        drawn = x.image(main_window)
        share = changed_share(empty, drawn, NOTE_BOX)
        checks.check(share > 0.5, "the right-button drag draws a note along its way (%.0f %% of the "
                     "place changed)" % (100 * share))
        checks.check(undo_enabled(x, main_window), "the drawn note is a step Edit > Undo can take back")

        # The note's own colour, in the middle of the place it was drawn.
        middle = ((NOTE_BOX[0] + NOTE_BOX[2]) // 2, (NOTE_BOX[1] + NOTE_BOX[3]) // 2)
        note_colour = drawn.getpixel(middle)
        checks.check(note_colour == drawn.getpixel(CHORD_NOTE),
                     "the drawn note has the colour of the track's notes: %s, theirs %s"
                     % (note_colour, drawn.getpixel(CHORD_NOTE)))
        x.key("ctrl+z")
        x.wait_for_idle()
        x.settle()
        undone = x.image(main_window)
        checks.check(note_colour != empty.getpixel(middle)
                     and count_colour(undone, NOTE_BOX, note_colour) == 0,
                     "Control+Z takes the drawn note away")
        views.keep_failure_picture(x, main_window, checks, "qm-midi-draw.png")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
