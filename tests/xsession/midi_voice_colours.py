#!/usr/bin/env python3
"""The MIDI views draw a score's notes in the colours of their voices: with the colour of voice 1
set to violet on the Colors settings page (and the notes coloured by voice, the default), the piano
roll that View > Piano Roll opens over a score (for its one track) shows the score's note in that violet.

Run: python3 tests/xsession/midi_voice_colours.py [program]; exits 0 when every check holds.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi_channel_colours import MIN_NOTE_PIXELS, VIOLET, violet_pixels  # noqa: E402
from user_paths import start_on_score  # noqa: E402
from xsession import SEEDED_SETTINGS, XSession, XSessionError, wait_until  # noqa: E402

# The colour of voice 1 is the setting 1554, stored by its hexadecimal id as a colour value with red
# in the low byte.
VIEWS_WINDOW = "MIDI Views"
VOICE_COLOUR = "%x=%d\n" % (1554, VIOLET[2] << 16 | VIOLET[1] << 8 | VIOLET[0])


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    settings = SEEDED_SETTINGS.replace("[Settings]\n", "[Settings]\n" + VOICE_COLOUR, 1)
    with XSession(program, settings=settings) as x:
        folder, main_window = start_on_score(x)
        x.maximize(main_window)
        x.settle()
        # The score view colours its note by voice too: only what the piano roll adds counts.
        before = violet_pixels(x.image(main_window))
        x.activate(main_window)
        x.key("alt+v")
        x.settle()
        # Piano Roll is the last but one entry of the View menu; it asks which track to show, the
        # score's one track chosen.
        x.key("Up", "Up", "Return")
        try:
            chooser = x.wait_for_window(VIEWS_WINDOW, timeout=30)
            x.activate(chooser)
            x.key("Return")
        except XSessionError:
            pass
        try:
            after = wait_until(lambda: (lambda n: n if n >= before + MIN_NOTE_PIXELS else 0)(
                violet_pixels(x.image(main_window))), "the piano roll's note in violet", timeout=60)
            print("ok: the piano roll draws the score's note in its voice's colour (%d violet pixels "
                  "beside the score's %d)" % (after - before, before))
            return 0
        except XSessionError:
            keep = os.path.join(tempfile.gettempdir(), "qm-midi-voice-colours.png")
            x.image(main_window).save(keep)
            print("FAIL: the piano roll draws the score's note in its voice's colour; see %s" % keep)
            return 1


if __name__ == "__main__":
    sys.exit(main())
