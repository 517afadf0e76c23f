#!/usr/bin/env python3
"""The File menu's recent files in the real window: the settings of an earlier run name a score that
has gone since and one that is still there. The program opened on a third score lists all three
under the File menu, the open one first. Choosing the one still there opens it and moves it to the
front; choosing the gone one says so in a box and takes it off the menu at once. At the end of the
run the settings keep the two scores that opened, the last one first, and not the gone one.

Run: python3 tests/xsession/recent_files_session.py [program]; exits 0 when every check holds.
"""

import configparser
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import SCORE, SILENT_ENV, CheckList  # noqa: E402
from xsession import SEEDED_SETTINGS, XSession, XSessionError, wait_until  # noqa: E402

FILE_MENU = 0
# The Window menu ends with one row for each open document window.
WINDOW_MENU = 4
# The File menu's rows before the recent files: New, Open, Close, Save, Save As, Save as MP3,
# Save as WAV, Task Window, Scan Music, Recognize; after them comes Quit.
ROWS_BEFORE_RECENT = 10
RECENT_SECTION = "Recent File List"
OPENED = "Document file opened"


def write_score(folder, name):
    path = os.path.join(folder, "%s.musicxml" % name.lower())
    with open(path, "w") as f:
        f.write(SCORE.format(name=name))
    return path


def open_menu(x, window, title_index):
    """Opens a menu of the menu bar; answers its popup (x, y, width, height) and its item rows."""
    titles = commandstate.menu_titles(x.image(window))
    if len(titles) <= title_index:
        raise XSessionError("the menu bar shows %d titles" % len(titles))
    x.click(window, titles[title_index], 10)
    popup = wait_until(lambda: (commandstate.open_popups(x) or [None])[-1], "the menu",
                       timeout=30)
    left, top, width, height = popup
    rows = commandstate.menu_item_rows(x.image().crop((left, top, left + width, top + height)))
    return popup, rows


def menu_rows(x, window, title_index):
    """The number of item rows of a menu of the menu bar, which is closed again."""
    _, rows = open_menu(x, window, title_index)
    x.key("Escape")
    x.settle()
    return len(rows)


def recent_count(x, window):
    """The number of recent-file rows of the File menu."""
    return menu_rows(x, window, FILE_MENU) - ROWS_BEFORE_RECENT - 1


def choose_recent(x, window, index):
    """Clicks the File menu's recent file of index (0 = the first listed)."""
    popup, rows = open_menu(x, window, FILE_MENU)
    if len(rows) <= ROWS_BEFORE_RECENT + index + 1:
        x.key("Escape")
        raise XSessionError("the File menu shows %d rows" % len(rows))
    left, top, width, _ = popup
    row_top, row_bottom, _ = rows[ROWS_BEFORE_RECENT + index]
    wx, wy, _, _ = x.geometry(window)
    x.click(window, left - wx + width // 4, top - wy + (row_top + row_bottom) // 2)


def saved_recent_files(x):
    """The recent files the settings file holds after the run, in their order."""
    config = configparser.RawConfigParser()
    config.optionxform = str
    config.read(os.path.join(x.home, "config", "Tirvane", "Quavermont.ini"), encoding="utf-8")
    for section in config.sections():
        if section.replace("%20", " ") == RECENT_SECTION:
            entries = config[section]
            numbered = sorted((int(k[4:]), v) for k, v in entries.items() if k[4:].isdigit())
            return [v for _, v in numbered]
    return []


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    # The scores lie outside the session's home, which the session makes only when it starts.
    with tempfile.TemporaryDirectory(prefix="qm-recent-") as folder:
        gone = os.path.join(folder, "gone", "lost.musicxml")
        kept = write_score(folder, "Flute")
        first = write_score(folder, "Oboe")
        settings = (SEEDED_SETTINGS
                    + "\n[Recent%%20File%%20List]\nFile1=%s\nFile2=%s\n" % (gone, kept))
        with XSession(program, settings=settings) as x:
            x.start_program([first], extra_env=SILENT_ENV)
            x.wait_for_idle()
            window = x.wait_for_window("Quavermont")
            x.wait_for_log(OPENED, timeout=60)
            x.maximize(window)
            x.settle()
            windows_listed = menu_rows(x, window, WINDOW_MENU)

            checks.check(recent_count(x, window) == 3,
                         "the File menu lists the open score and the two of the earlier run")

            choose_recent(x, window, 2)
            try:
                wait_until(lambda: menu_rows(x, window, WINDOW_MENU) == windows_listed + 1,
                           "a second document window in the Window menu", timeout=60)
                reopened = True
            except XSessionError:
                reopened = False
            checks.check(reopened, "choosing the earlier run's score that is still there opens it "
                         "in a window of its own")
            checks.check(recent_count(x, window) == 3,
                         "the score opened from the list stays listed once, not twice")

            # The list now reads Flute, Oboe, the gone one.
            before = set(x.find_windows("."))
            choose_recent(x, window, 2)
            box = x.new_box(before, timeout=60)
            checks.check(box is not None, "choosing the score that has gone shows a box")
            if box is not None:
                x.activate(box)
                x.key("Return")
                wait_until(lambda: box not in x.find_windows("."), "the box to close", timeout=30)
                x.settle()
            checks.check(recent_count(x, window) == 2,
                         "the score that has gone is off the File menu at once")

            x.activate(window)
            x.key("ctrl+q")
            x.wait_for_program_end(timeout=90)
            saved = saved_recent_files(x)
            checks.check(saved == [kept, first],
                         "the settings keep the two scores that opened, the last first (%s)"
                         % saved)
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
