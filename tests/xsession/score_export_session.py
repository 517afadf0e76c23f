#!/usr/bin/env python3
"""The score's exports in the real window. File > Save as MP3, with no sound device: the file dialog
proposes the score's own name with ".mp3", Return takes it, and the score is rendered through the
SoundFont and encoded into an MP3 that lame decodes to sound; cancelling the dialog writes nothing
and shows no box. The MusicXML button of the Input/Output page asks for a name too, then says in a
box that nothing could be written, and writes nothing.

Run: python3 tests/xsession/score_export_session.py [program]; exits 0 when every check holds.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import run_checks, start_on_score  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

FILE_MENU = 0
# The File menu's rows: New, Open, Close, Save, Save As, Save as MP3 ...
SAVE_AS_MP3_ROW = 5
# Places on the screen in the maximised main window: the Input/Output tab and its MusicXML button.
INPUT_OUTPUT_TAB_ON_SCREEN = (133, 76)
MUSICXML_BUTTON_ON_SCREEN = (472, 126)


def choose_save_as_mp3(x, window):
    """File > Save as MP3...; answers the file dialog that opens, or None."""
    before = set(x.find_windows("."))
    commandstate.choose_menu_item(x, window, FILE_MENU, SAVE_AS_MP3_ROW)
    return x.new_box(before, timeout=60)


def click_on_screen(x, window, place):
    left, top, _, _ = x.geometry(window)
    x.click(window, place[0] - left, place[1] - top)


def answer(x, window, key):
    """Presses the key in the dialog or box and waits until it has gone."""
    x.activate(window)
    x.key(key)
    wait_until(lambda: window not in x.find_windows("."), "the window to close", timeout=30)


def decoded_seconds(mp3, folder):
    """The length of the decoded MP3 in seconds, or 0 when lame or sox cannot read it."""
    wav = os.path.join(folder, "decoded.wav")
    if subprocess.run(["lame", "--quiet", "--decode", mp3, wav]).returncode != 0:
        return 0.0
    out = subprocess.run(["soxi", "-D", wav], capture_output=True, text=True)
    try:
        return float(out.stdout.strip())
    except ValueError:
        return 0.0


def session(program, checks):
    with XSession(program=program) as x:
        folder, window = start_on_score(x)
        x.maximize(window)
        x.settle()
        mp3 = os.path.join(folder, "oboe.mp3")

        base = set(x.find_windows("."))
        dialog = choose_save_as_mp3(x, window)
        checks.check(dialog is not None, "Save as MP3 asks for a file")
        if dialog is not None:
            answer(x, dialog, "Escape")
            x.settle()
            checks.check(not os.path.exists(mp3), "a cancelled dialog writes nothing")
            checks.check(x.new_box(base, timeout=5) is None, "a cancelled dialog shows no box")

        x.activate(window)
        dialog = choose_save_as_mp3(x, window)
        if dialog is not None:
            # The proposed name is the score's path with ".mp3": Return takes it as it is.
            x.activate(dialog)
            x.key("Return")
            try:
                wait_until(lambda: os.path.exists(mp3) and os.path.getsize(mp3) > 0
                           and not x.find_windows("Progress|Exporting"),
                           "the MP3 file", timeout=120)
            except XSessionError:
                pass
            x.settle()
            checks.keep_screen(x, "audio-export")
        checks.check(os.path.exists(mp3), "the proposed name is the score's with .mp3")
        checks.check(os.path.exists(mp3) and decoded_seconds(mp3, folder) > 0.5,
                     "the MP3 decodes to the score's sound")

        x.activate(window)
        click_on_screen(x, window, INPUT_OUTPUT_TAB_ON_SCREEN)
        x.settle()
        listed = set(os.listdir(folder))
        before = set(x.find_windows("."))
        click_on_screen(x, window, MUSICXML_BUTTON_ON_SCREEN)
        dialog = x.new_box(before, timeout=60)
        checks.check(dialog is not None, "the MusicXML button asks for a file")
        if dialog is not None:
            answer(x, dialog, "Return")
            box = x.new_box(before, timeout=30)
            checks.check(box is not None, "the MusicXML export says that nothing was written")
            if box is not None:
                answer(x, box, "Return")
            checks.check(set(os.listdir(folder)) == listed, "the MusicXML export writes no file")


if __name__ == "__main__":
    sys.exit(run_checks(session))
