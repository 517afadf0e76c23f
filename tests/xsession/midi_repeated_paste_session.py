"""Paste Special in the MIDI event list, in a real X server: a MIDI file of four quarter notes is
opened, the event list of its track is opened from the Playback page, Ctrl+A and Ctrl+C copy the
bar, and Edit > Paste Special... opens "Paste Special" for the list's own track. Two repetitions
from the start of bar 3 (the bar number typed over, the field left with Tab) are pasted with Enter; saved with
Ctrl+S, the file holds the first bar, an empty second bar and the bar twice from bar 3 on. Before
that, a Paste Special with 99999999 repetitions is refused with a message and pastes nothing.

Run: python3 tests/xsession/midi_repeated_paste_session.py [program]; exits 0 when every check
holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi_event_list_session import FIRST_LINE, open_event_list, saved_notes  # noqa: E402
from user_paths import CheckList  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

PASTE_DIALOG = "^Paste Special$"
# The fields of the dialog, from its top-left corner.
REPETITIONS_FIELD = (150, 255)
START_TIME_FIELD = (150, 331)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        path, main_window, click_on_screen = open_event_list(x, checks)
        folder = os.path.dirname(path)
        click_on_screen(FIRST_LINE)
        x.key("ctrl+a", "ctrl+c")

        def open_paste_dialog():
            x.activate(main_window)
            x.key("alt+e")
            # Paste Special... follows Select..., Select All, Cut, Copy and Paste.
            x.key("Down", "Down", "Down", "Down", "Down", "Return")
            try:
                return x.wait_for_window(PASTE_DIALOG, timeout=60)
            except XSessionError:
                x.screenshot(os.path.join(folder, "paste-special-not-open.png"))
                return None

        def type_into(dialog, place, text):
            x.click(dialog, *place)
            x.key("ctrl+a")
            x.type_text(text)

        # Repetitions past the bar limit first: refused with a message, and no undo step is left
        # (the Edit menu below still opens on Select..., Undo staying disabled).
        dialog = open_paste_dialog()
        check(dialog is not None, "Edit > Paste Special... opens the Paste Special dialog")
        refused = False
        if dialog is not None:
            type_into(dialog, REPETITIONS_FIELD, "99999999")
            before_box = set(x.find_windows("."))
            x.key("Return")
            box = x.new_box(before_box)
            if box is not None:
                refused = x.window_name(box) != "Paste Special"
                x.activate(box)
                x.key("Return")
        check(refused, "99999999 repetitions are refused with a message box")

        dialog = open_paste_dialog()
        check(dialog is not None, "after the refusal Paste Special opens again from the same place")
        if dialog is not None:
            type_into(dialog, REPETITIONS_FIELD, "2")
            # Each change must parse as a time, so the bar number is typed over in place.
            x.click(dialog, *START_TIME_FIELD)
            x.key("Home", "shift+Right")
            x.type_text("3")
            x.key("Tab", "Return")
            x.wait_for_no_window(PASTE_DIALOG, timeout=60)

        x.activate(main_window)
        before = os.path.getmtime(path)
        x.key("ctrl+s")
        try:
            wait_until(lambda: os.path.getmtime(path) != before, "the MIDI file written", timeout=60)
            written = True
        except XSessionError:
            written = False
        check(written, "Ctrl+S writes the MIDI file")
        bar = [(60, 0, 480), (62, 480, 480), (64, 960, 480), (65, 1440, 480)]
        expected = sorted(bar + [(k, t + 3840, d) for k, t, d in bar] + [(k, t + 5760, d) for k, t, d in bar])
        notes = saved_notes(path)
        check(notes == expected, "only two repetitions of the copied bar from bar 3 on: %s" % (notes,))

    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
