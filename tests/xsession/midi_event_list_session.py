"""Editing a note's end in the MIDI event list, in a real X server: a MIDI file of four quarter notes
is opened and comes up in the playback console, which Escape closes; the Playback page's Event List button opens the list of its track, only the note-off
lines are shown, the time of the first one is typed over with the next bar's start and applied;
saved with Ctrl+S, the file then holds the first note a whole bar long and the others as they were.

Run: python3 tests/xsession/midi_event_list_session.py [program]; exits 0 when every check holds.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import SILENT_ENV, CheckList, write_midi  # noqa: E402
from xsession import XSession, XSessionError  # noqa: E402

# Places on the screen with the main window maximised and the list opened beside the piano roll.
EVENT_LIST_BUTTON = (630, 124)
NOTES_ON_BOX = (866, 258)
NOTES_OFF_BOX = (957, 258)
FIRST_LINE = (898, 331)
FIRST_LINE_TIME = (1135, 331)
APPLY_BUTTON = (1136, 228)

# The notes of the saved file as (key, start, length) in ticks, read by Debian's python3-mido.
READ_NOTES = """
import sys, mido
tick, sounding = 0, {}
for message in mido.MidiFile(sys.argv[1]).tracks[0]:
    tick += message.time
    if message.type == 'note_on' and message.velocity > 0:
        sounding[message.note] = tick
    elif message.type in ('note_on', 'note_off') and message.note in sounding:
        start = sounding.pop(message.note)
        print(message.note, start, tick - start)
"""


def saved_notes(path):
    result = subprocess.run(["/usr/bin/python3", "-c", READ_NOTES, path], capture_output=True, text=True)
    return sorted(tuple(int(v) for v in line.split()) for line in result.stdout.splitlines())


def save_with_ctrl_s(x, main_window, path, timeout=30):
    """Ctrl+S in the main window; whether the file on disc changed within the timeout."""
    x.activate(main_window)
    before = os.path.getmtime(path)
    x.key("ctrl+s")
    deadline = time.time() + timeout
    while os.path.getmtime(path) == before and time.time() < deadline:
        time.sleep(0.5)
    return os.path.getmtime(path) != before


def open_event_list(x, checks=None):
    """Starts the program on a MIDI file of four quarter notes, closes the conversion hint and the
    playback console it comes up in, and opens the event list of its track from the Playback
    page's Event List button. Returns the file's path, the main window and a function that clicks
    at a place on the screen; with checks, the two steps are checked."""
    check = checks.check if checks else (lambda condition, what: None)
    folder = os.path.join(x.home, "scores")
    os.makedirs(folder)
    path = os.path.join(folder, "tune.mid")
    write_midi(path)
    x.start_program([path], extra_env=SILENT_ENV)
    x.wait_for_idle()
    main_window = x.wait_for_window("Quavermont")
    x.settle()
    for hint in x.find_windows("Convert MIDI"):
        x.activate(hint)
        x.key("Return")
        x.settle()

    def answer(name, key):
        """Whether a window of the name came up and went with the key."""
        try:
            window = x.wait_for_window(name, timeout=30)
            x.activate(window)
            x.key(key)
            x.wait_for_no_window(name, timeout=30)
            return True
        except XSessionError:
            return False

    # The opened file comes up in the playback console; Escape closes it off the toolbar.
    check(answer("Midi Console", "Escape"),
          "the opened MIDI file comes up in the playback console, which Escape closes")

    def click_on_screen(place):
        left, top, _, _ = x.geometry(main_window)
        x.click(main_window, place[0] - left, place[1] - top)
        x.settle()

    x.activate(main_window)
    click_on_screen(EVENT_LIST_BUTTON)
    check(answer("MIDI Views", "Return"),
          "the Event List button offers the event list of the MIDI file's track")
    x.settle()
    return path, main_window, click_on_screen


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        path, main_window, click_on_screen = open_event_list(x, checks)
        folder = os.path.dirname(path)

        # With the note-on lines hidden, a click on a note-off line edits that line alone.
        click_on_screen(NOTES_ON_BOX)
        click_on_screen(NOTES_OFF_BOX)
        click_on_screen(FIRST_LINE)
        click_on_screen(FIRST_LINE_TIME)
        x.key("ctrl+a")
        x.type_text("2:1:0")
        click_on_screen(APPLY_BUTTON)
        time.sleep(1)
        x.screenshot(os.path.join(folder, "event-list.png"))

        check(save_with_ctrl_s(x, main_window, path), "Ctrl+S writes the MIDI file")
        notes = saved_notes(path)
        check(notes == [(60, 0, 1920), (62, 480, 480), (64, 960, 480), (65, 1440, 480)],
              "the time typed into the first note-off line ends that note a bar later, the others "
              "stay: %s" % (notes,))

    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
