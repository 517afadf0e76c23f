#!/usr/bin/env python3
"""Snapping notes from the menu, in a real X server: a MIDI file of four notes that start 100 ticks
after each beat and last 300 ticks opens in the overview, a double click on its track title opens
its piano roll, and a rubber band over the piano roll selects the notes. Options > Snap to >
Quarter then moves every selected note to its nearest beat and lengthens it to a whole quarter, as
one step that Edit > Undo offers; saved with Ctrl+S, the file read back by Debian's python3-mido
holds the four notes on the beats, a quarter long each.

Run: python3 tests/xsession/midi_snap_session.py [program]; exits 0 when every check holds.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
import midi_event_list_session as event_list  # noqa: E402
import midi_split_session as split  # noqa: E402
import midi_views_session as views  # noqa: E402
from user_paths import CheckList  # noqa: E402
from xsession import XSession  # noqa: E402

# Options is the fourth title of a MIDI view's menu bar; "Snap to" its first item, and "Quarter"
# the fourth item of that submenu.
OPTIONS_MENU = 3
SNAP_TO_ROW = 0
QUARTER_ROW = 3


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with tempfile.TemporaryDirectory(prefix="qm-midi-snap-") as folder, XSession(program) as x:
        midi = os.path.join(folder, "off-grid.mid")
        split.write_off_grid_midi(midi, bars=1)
        checks.check(event_list.saved_notes(midi) == [(60, 100, 300), (61, 580, 300), (62, 1060, 300),
                                                      (63, 1540, 300)],
                     "the file written for the session holds its notes off the beats")
        main_window = views.open_midi_file(x, midi)
        views.open_piano_roll(x, main_window)

        x.drag(main_window, split.BAND_FROM, split.BAND_TO)
        x.settle()
        checks.check(not split.undo_enabled(x, main_window), "selecting notes gives nothing to undo")

        commandstate.choose_submenu_item(x, main_window, OPTIONS_MENU, SNAP_TO_ROW, QUARTER_ROW)
        x.wait_for_idle()
        x.settle()
        checks.check(split.undo_enabled(x, main_window), "snapping the selected notes is a step to undo")

        checks.check(event_list.save_with_ctrl_s(x, main_window, midi), "Ctrl+S writes the MIDI file")
        notes = event_list.saved_notes(midi)
        checks.check(notes == [(60, 0, 480), (61, 480, 480), (62, 960, 480), (63, 1440, 480)],
                     "each selected note starts on its nearest beat and lasts a quarter: %s" % (notes,))
        views.keep_failure_picture(x, main_window, checks, "qm-midi-snap.png")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
