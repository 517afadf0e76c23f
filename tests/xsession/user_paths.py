"""The paths a user takes from the desktop, in a real X server: MusicXML files opened from the
command line, handed to a copy that is already running and chosen in File > Open, a damaged one
refused with a message, a MIDI file played with Space from its window and converted into a score
from the Edit menu, and Play with no sound device saying so.

Run: python3 tests/xsession/user_paths.py [program]; exits 0 when every check holds.
"""

import os
import re
import subprocess
import sys
import tempfile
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

# Places on the screen in the maximised main window: the mini console's Play button on the Note
# Editor page, and the menu bar's Window menu.
PLAY_BUTTON_ON_SCREEN = (1115, 116)
WINDOW_MENU_ON_SCREEN = (228, 29)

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
    for name, extension in (("Clarinet", "musicxml"), ("Horn", "mxl")):
        chosen = os.path.join(folder, "chosen-%s.%s" % (name.lower(), extension))
        if extension == "musicxml":
            with open(chosen, "w") as f:
                f.write(SCORE.format(name=name))
        else:
            with zipfile.ZipFile(chosen, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("META-INF/container.xml", CONTAINER.format(path="horn.musicxml"))
                z.writestr("horn.musicxml", SCORE.format(name=name))
    damaged = os.path.join(folder, "damaged.musicxml")
    with open(damaged, "w") as f:
        f.write(SCORE.format(name="Damaged")[:200])
    return plain, compressed, damaged


def write_midi(path):
    """A Standard MIDI File of one track: four quarter notes at 480 ticks a quarter."""
    events = b""
    for pitch in (60, 62, 64, 65):
        events += bytes([0x00, 0x90, pitch, 80]) + bytes([0x83, 0x60, 0x80, pitch, 0])
    events += bytes([0x00, 0xFF, 0x2F, 0x00])
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                + (480).to_bytes(2, "big"))
        f.write(b"MTrk" + len(events).to_bytes(4, "big") + events)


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


class CheckList:
    """Prints each check as it is made and keeps the names of those that failed."""

    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            self.failures.append(what)

    def keep_screen(self, x, name, window=None):
        """After a failed check, keeps the screen (or the window) as name.png in the temporary
        folder, for the one who reads the log."""
        if self.failures:
            keep = os.path.join(tempfile.gettempdir(), "%s.png" % name)
            x.screenshot(keep, window)
            print("see %s" % keep)

    def exit_code(self):
        """0 when every check held; otherwise says how many failed and answers 1."""
        if self.failures:
            print("%d check(s) failed" % len(self.failures))
            return 1
        return 0


def stored_setting(x, key):
    """The value of the setting of the hexadecimal id key in the session's settings file, as text,
    or None while it holds none."""
    path = os.path.join(x.home, "config", "Tirvane", "Quavermont.ini")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    found = re.search(r"^%s=(.*?)\s*$" % re.escape(key), text, re.MULTILINE)
    return found.group(1) if found else None


def sane_test_folder(x, test_conf):
    """A SANE configuration folder in the session's home that loads only the test back end, set up
    by test_conf; pass it to the program as SANE_CONFIG_DIR."""
    folder = os.path.join(x.home, "sane")
    os.makedirs(folder)
    with open(os.path.join(folder, "dll.conf"), "w") as f:
        f.write("test\n")
    with open(os.path.join(folder, "test.conf"), "w") as f:
        f.write(test_conf)
    return folder


def run_checks(session):
    """Runs session(program, checks) with the program named on the command line; answers the exit
    status: 0 when every check held, 1 when one failed or the session stopped."""
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    try:
        session(program, checks)
    except XSessionError as error:
        print("the session stopped: %s" % error)
        return 1
    return checks.exit_code()


def start_on_score(x, name="Oboe"):
    """Writes a one-bar score for the instrument into the session's "scores" folder, starts the
    program on it and waits until the file is open; answers the folder and the main window."""
    folder = os.path.join(x.home, "scores")
    os.makedirs(folder)
    path = os.path.join(folder, "%s.musicxml" % name.lower())
    with open(path, "w") as f:
        f.write(SCORE.format(name=name))
    x.start_program([path], extra_env=SILENT_ENV)
    x.wait_for_idle()
    main_window = x.wait_for_window("Quavermont")
    x.wait_for_log("Document file opened", timeout=60)
    x.settle()
    return folder, main_window


# In the maximised main window on the score of start_on_score (window coordinates): the whole note
# of its only bar, and empty paper below the staff.
SCORE_NOTE = (510, 353)
SCORE_PAPER = (600, 600)


def start_maximised_with_note_selected(x):
    """start_on_score, the main window maximised and the score's note selected for the keyboard;
    answers the folder and the main window."""
    folder, main_window = start_on_score(x)
    x.maximize(main_window)
    x.settle()
    # A click on the paper gives the view the keyboard; Escape leaves the tools, O selects.
    x.click(main_window, *SCORE_PAPER)
    x.key("Escape", "o")
    x.click(main_window, *SCORE_NOTE)
    x.settle()
    return folder, main_window


def window_titles(x):
    return [x.window_name(w) for w in x.find_windows(".")]


def run_session(program):
    """One session on a fresh display; the number of checks that failed."""
    checks = CheckList()
    check, failures = checks.check, checks.failures

    with XSession(program=program) as x:
        folder = os.path.join(x.home, "scores")
        os.makedirs(folder)
        plain, compressed, damaged = write_files(folder)
        x.start_program([plain], extra_env=SILENT_ENV)
        x.wait_for_idle()
        x.wait_for_window("Quavermont")

        new_box = x.new_box

        def close_box(box):
            x.activate(box)
            x.key("Return")
            wait_until(lambda: box not in x.find_windows("."), "the box to close", timeout=30)

        def already_open(path):
            """An open file answers another open with "already open": that box proves it opened."""
            before = set(x.find_windows("."))
            hand_to_running_copy(x, path)
            box = new_box(before)
            if box:
                close_box(box)
            return box is not None

        def opens_quietly(path):
            before = set(x.find_windows("."))
            hand_to_running_copy(x, path)
            box = new_box(before, timeout=10)
            if box:
                x.screenshot(os.path.join(folder, "unexpected.png"))
                close_box(box)
            return box is None

        main_window = x.wait_for_window("Quavermont")

        def click_on_screen(place):
            left, top, _, _ = x.geometry(main_window)
            x.click(main_window, place[0] - left, place[1] - top)

        def window_menu_height():
            """The height of the Window menu's popup, opened and closed again."""
            def popups():
                return set(x._run(["xdotool", "search", "--onlyvisible", "--class", "quavermont"],
                                  check=False).split())
            x.activate(main_window)
            before = popups()
            click_on_screen(WINDOW_MENU_ON_SCREEN)
            opened = wait_until(lambda: popups() - before, "the Window menu", timeout=30)
            height = max(x.geometry(int(w))[3] for w in opened)
            x.key("Escape")
            wait_until(lambda: not (popups() - before), "the Window menu to close", timeout=30)
            return height

        height_with_one = window_menu_height()
        check(already_open(plain), "a .musicxml file named on the command line opens")
        check(opens_quietly(compressed) and already_open(compressed),
              "a .mxl file handed to the running copy opens")

        def open_through_file_open(path):
            """Ctrl+O, the path typed into the file dialog's name field, Return."""
            x.activate(main_window)
            before = set(x.find_windows("."))
            x.key("ctrl+o")
            dialog = new_box(before, timeout=30)
            if dialog is None:
                return False
            x.activate(dialog)
            x.type_text(path)
            x.key("Return")
            try:
                wait_until(lambda: dialog not in x.find_windows("."), "the file dialog to close", timeout=30)
            except XSessionError:
                x.screenshot(os.path.join(folder, "file-open.png"))
                return False
            return True

        for path in (os.path.join(folder, "chosen-clarinet.musicxml"),
                     os.path.join(folder, "chosen-horn.mxl")):
            stem = os.path.splitext(os.path.basename(path))[0]
            check(open_through_file_open(path) and already_open(path)
                  and any(stem in title for title in window_titles(x)),
                  "File > Open opens %s" % os.path.basename(path))

        x.activate(main_window)
        check(window_menu_height() > height_with_one,
              "the Window menu lists the open documents: it grows when a second one opens")

        before = set(x.find_windows("."))
        click_on_screen(PLAY_BUTTON_ON_SCREEN)
        box = new_box(before, timeout=30)
        check(box is not None, "Play with no sound device says so in a box")
        if box:
            x.screenshot(os.path.join(folder, "silent-play.png"))
            close_box(box)

        before = set(x.find_windows("."))
        hand_to_running_copy(x, damaged)
        box = new_box(before)
        check(box is not None, "a damaged MusicXML file gives a message")
        if box:
            x.screenshot(os.path.join(folder, "damaged.png"))
            close_box(box)

        # A MIDI file becomes a score through Edit > Convert MIDI to ZAV: a new document.
        midi = os.path.join(folder, "tune.mid")
        write_midi(midi)
        before = set(x.find_windows("."))
        hand_to_running_copy(x, midi)
        hint = new_box(before, timeout=30)
        if hint is not None and "Convert MIDI" in x.window_name(hint):
            close_box(hint)
        # Space plays the MIDI window's document as it plays any other: with no device, it says so.
        x.activate(main_window)
        before = set(x.find_windows("."))
        x.key("space")
        box = new_box(before, timeout=30)
        check(box is not None, "Space in a MIDI window plays it, and says that no device sounds")
        if box:
            close_box(box)
        height_with_midi = window_menu_height()
        x.activate(main_window)
        # The command is the Edit menu's last entry: Up from the first one wraps round to it.
        x.key("alt+e")
        x.key("Up", "Return")
        box = new_box(set(x.find_windows(".")), timeout=5)
        if box is not None:
            x.screenshot(os.path.join(folder, "convert.png"))
            close_box(box)
        check(box is None and window_menu_height() > height_with_midi,
              "Edit > Convert MIDI to ZAV turns the MIDI file into a new score document")

    return checks.exit_code()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    try:
        failed = run_session(program)
    except XSessionError as error:
        print("the session stopped: %s" % error)
        failed = 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
