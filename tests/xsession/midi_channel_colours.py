#!/usr/bin/env python3
"""The MIDI window draws its notes in the colours of their channels from the settings: with every
channel colour set to one violet on the Midi settings page, a MIDI file opened from the command line
shows its notes in that violet.

Run: python3 tests/xsession/midi_channel_colours.py [program]; exits 0 when every check holds.
"""

import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import SILENT_ENV, write_midi  # noqa: E402
from xsession import SEEDED_SETTINGS, XSession, XSessionError, wait_until  # noqa: E402

MAIN_WINDOW = "Quavermont"
VIOLET = (200, 0, 200)
# The sixteen channel colours are the settings 1284 to 1299, stored by their hexadecimal ids as
# colour values with red in the low byte.
CHANNEL_COLOURS = "".join("%x=%d\n" % (1284 + channel, VIOLET[2] << 16 | VIOLET[1] << 8 | VIOLET[0])
                          for channel in range(16))
# Enough pixels for the four notes of the file, far more than a stray pixel of an icon.
MIN_NOTE_PIXELS = 40


def violet_pixels(image):
    rgb = np.asarray(image.convert("RGB"), dtype=np.int16)
    return int((np.abs(rgb - np.array(VIOLET)).max(axis=2) <= 8).sum())


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    settings = SEEDED_SETTINGS.replace("[Settings]\n", "[Settings]\n" + CHANNEL_COLOURS, 1)
    failures = []
    with tempfile.TemporaryDirectory(prefix="qm-midi-colours-") as folder, \
            XSession(program, settings=settings) as x:
        midi = os.path.join(folder, "tune.mid")
        write_midi(midi)
        x.start_program([midi], extra_env=SILENT_ENV)
        main_window = x.wait_for_window(MAIN_WINDOW)
        x.maximize(main_window)
        x.wait_for_idle()
        # The hint about converting MIDI files comes up over the window once: it is closed.
        def hint():
            return [w for w in x.find_windows(".") if "Convert MIDI" in x.window_name(w)]
        try:
            for window in wait_until(hint, "the conversion hint", timeout=15):
                x.activate(window)
                x.key("Return")
            wait_until(lambda: not hint(), "the conversion hint to close", timeout=15)
        except XSessionError:
            pass
        x.settle()
        image = x.image(main_window)
        image.save(os.path.join(folder, "midi-window.png"))
        count = violet_pixels(image)
        if count < MIN_NOTE_PIXELS:
            failures.append("the notes are drawn in their channel's colour (%d violet pixels)" % count)
            keep = os.path.join(tempfile.gettempdir(), "qm-midi-colours.png")
            image.save(keep)
            print("FAIL: the MIDI window's notes in their channel colour; %d violet pixels, see %s"
                  % (count, keep))
        else:
            print("ok: the MIDI window's notes in their channel colour (%d violet pixels)" % count)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
