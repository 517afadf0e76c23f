#!/usr/bin/env python3
"""A long score in the real window: named on the command line, it opens with its first page shown,
and its MIDI data is built only once the window is up, not while the file opens. End goes to the
foot of the last page (a second End changes nothing: the view is at the end), the wheel turned up
from there shows the last page's staves, and Play with no sound device says so in a box.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scorepicture  # noqa: E402
from score_editing_session import Checks, session_main  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

MAIN_WINDOW = "Quavermont"
# 400 bars of two staves: some twenty pages.
BARS = 400
# The mini console's Play button on the Note Editor page, on the screen of the maximised window.
PLAY_BUTTON_ON_SCREEN = (1115, 116)
# No MIDI port and no sound server: the SoundFont device cannot open an audio output.
SILENT_ENV = {"PULSE_SERVER": "unix:/nonexistent", "ALSA_CONFIG_PATH": "/nonexistent"}
OPENED = "Document file opened after"
MIDI_BUILT = "MIDI data of the score built"


def staves_on_screen(x, window):
    image = x.image(window)
    return image, scorepicture.find_staves(scorepicture.ink(image))


def run(args):
    checks = Checks()
    work = tempfile.mkdtemp(prefix="qm-long-score-")
    score_path = os.path.join(work, "long.zav")
    subprocess.run([args.zavnotes, "--write-long-score", score_path, str(BARS)], check=True)
    with XSession(program=args.program) as x:
        try:
            x.start_program([score_path], extra_env=SILENT_ENV)
            opened_at = x.wait_for_log(OPENED, timeout=120)
            built_at = x.wait_for_log(MIDI_BUILT, timeout=120)
            checks.check("the MIDI data is built after the file has opened", built_at > opened_at)
            window = x.wait_for_window(MAIN_WINDOW)
            x.activate(window)
            first, staves = wait_until(lambda: (lambda shot: shot if shot[1] else None)(
                staves_on_screen(x, window)), "the first page drawn")
            checks.check("the first page shows its staves", len(staves) >= 2, "%d" % len(staves))

            x.key("End")
            moved = wait_until(lambda: (lambda shot: shot if shot != first else None)(x.image(window)),
                               "the view to move")
            x.key("End")
            x.settle()
            checks.check("a second End leaves the view where it is: at the score's end",
                         x.image(window) == moved)
            # The last page's lines stand at its top: the wheel turned up from its foot shows them.
            _, _, width, height = x.geometry(window)
            last = None
            for _ in range(16):
                x.click(window, width // 3, height // 2, button=4, repeat=4)
                x.settle()
                shot = staves_on_screen(x, window)
                if shot[1]:
                    last = shot
                    break
            if last is None:
                raise XSessionError("no staff came into view above the end of the score")
            checks.check("the last page shows its staves", len(last[1]) >= 1 and last[0] != first)
            if args.artifacts:
                os.makedirs(args.artifacts, exist_ok=True)
                last[0].save(os.path.join(args.artifacts, "last-page.png"))

            before = set(x.find_windows("."))
            left, top, _, _ = x.geometry(window)
            x.click(window, PLAY_BUTTON_ON_SCREEN[0] - left, PLAY_BUTTON_ON_SCREEN[1] - top)
            box = x.new_box(before, timeout=30)
            checks.check("Play with no sound device says so in a box", box is not None)
            if box is not None:
                x.activate(box)
                x.key("Return")
                wait_until(lambda: box not in x.find_windows("."), "the box to close", timeout=30)
            checks.check("the MIDI data was built once", x.log_text().count(MIDI_BUILT) == 1)
            x.key("ctrl+q")
            x.wait_for_program_end()
        except Exception:
            x.save_failure_screenshot(args.artifacts)
            raise
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return checks


def main():
    return session_main(run, __doc__, "folder for a screenshot when the session fails")


if __name__ == "__main__":
    sys.exit(main())
