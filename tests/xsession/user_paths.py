"""The paths a user takes from the desktop, in a real X server: MusicXML files opened from the
command line and handed to a copy that is already running, a damaged one refused with a message,
and Play with no device that sounds answered with a message.

Run: python3 tests/xsession/user_paths.py [program]; exits 0 when every check holds.
"""

import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, XSessionError, wait_until  # noqa: E402

SCORE = """<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1"><part-list><score-part id="P1"><part-name>{name}</part-name>
</score-part></part-list><part id="P1"><measure number="1"><attributes><divisions>1</divisions>
<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>
</attributes><note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration>
<type>whole</type></note></measure></part></score-partwise>
"""

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container><rootfiles><rootfile full-path="{path}"/></rootfiles></container>
"""

# No MIDI port and no sound server: the SoundFont device cannot open an audio output.
SILENT_ENV = {"PULSE_SERVER": "unix:/nonexistent", "ALSA_CONFIG_PATH": "/nonexistent"}


def write_files(folder):
    plain = os.path.join(folder, "oboe.musicxml")
    with open(plain, "w") as f:
        f.write(SCORE.format(name="Oboe"))
    compressed = os.path.join(folder, "flute.mxl")
    with zipfile.ZipFile(compressed, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/container.xml", CONTAINER.format(path="score/flute.musicxml"))
        z.writestr("score/flute.musicxml", SCORE.format(name="Flute"))
    damaged = os.path.join(folder, "damaged.musicxml")
    with open(damaged, "w") as f:
        f.write(SCORE.format(name="Damaged")[:200])
    return plain, compressed, damaged


def hand_to_running_copy(x, path):
    """A second start of the program gives its file to the running one and ends."""
    second = subprocess.Popen([x.program, path], env=dict(x.env(), **SILENT_ENV),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        code = second.wait(timeout=60)
    except subprocess.TimeoutExpired:
        second.kill()
        raise XSessionError("the second copy kept running instead of handing over %s" % path)
    if code != 0:
        raise XSessionError("the second copy ended with %d" % code)


def window_titles(x):
    return [x.window_name(w) for w in x.find_windows(".")]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    with XSession(program=program) as x:
        folder = os.path.join(x.home, "scores")
        os.makedirs(folder)
        plain, compressed, damaged = write_files(folder)
        x.start_program([plain], extra_env=SILENT_ENV)
        x.wait_for_idle()
        main_window = x.wait_for_window("oboe")
        check(True, "a .musicxml file named on the command line opens")

        hand_to_running_copy(x, compressed)
        try:
            x.wait_for_window("flute", timeout=60)
            check(True, "a .mxl file handed to the running copy opens")
        except XSessionError:
            check(False, "a .mxl file handed to the running copy opens (windows: %s)" % window_titles(x))

        before = set(x.find_windows("."))
        hand_to_running_copy(x, damaged)
        try:
            wait_until(lambda: set(x.find_windows(".")) - before, "a message box", timeout=60)
            box = sorted(set(x.find_windows(".")) - before)[0]
            x.screenshot(os.path.join(folder, "damaged.png"))
            check(True, "a damaged MusicXML file gives a message (%s)" % x.window_name(box))
            x.activate(box)
            x.key("Return")
            x.wait_for_no_window("^%s$" % x.window_name(box), timeout=30)
        except XSessionError as error:
            check(False, "a damaged MusicXML file gives a message: %s" % error)

        # Play (Space) in the score with nothing that sounds: a box says so.
        x.activate(main_window)
        before = set(x.find_windows("."))
        x.key("space")
        try:
            wait_until(lambda: set(x.find_windows(".")) - before, "the silent playback notice", timeout=60)
            check(True, "Play with no sound device shows a message")
        except XSessionError:
            check(False, "Play with no sound device shows a message (windows: %s)" % window_titles(x))
        x.screenshot(os.path.join(folder, "silent.png"))
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
