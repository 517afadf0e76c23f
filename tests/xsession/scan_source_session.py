#!/usr/bin/env python3
"""Choosing the scanner in a real X server, over SANE's test back end with two devices: File >
Scan Music > Select Scanner... opens "Select Source", whose empty list fills once the device list
has been refreshed. OK with nothing selected remembers the first device; Cancel after picking the
second remembers nothing new; OK after picking the second remembers it.

Run: python3 tests/xsession/scan_source_session.py [program]; exits 0 when every check holds.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from scan_window_session import click_row  # noqa: E402
from user_paths import SILENT_ENV, CheckList  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

SELECT_SOURCE = "Select Source"
# The remembered device's id, by its hexadecimal setting id in the settings file.
DEVICE_ID_KEY = "2098"
SANE_DLL = "test\n"
SANE_TEST = "number_of_devices 2\n"
# The File menu's rows: New, Open..., Task Window..., Scan Music ...; the submenu's second row is
# Select Scanner....
FILE_MENU, SCAN_MUSIC_ROW, SELECT_SCANNER_ROW = 0, 3, 1
# The device list inside the dialog (406 x 258): its upper part, where the first rows stand.
LIST_AREA = (20, 15, 380, 90)


def stored_device(x):
    """The remembered device's id in the session's settings file, or None while it holds none."""
    path = os.path.join(x.home, "config", "Tirvane", "Quavermont.ini")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    found = re.search(r"^%s=(.*?)\s*$" % DEVICE_ID_KEY, text, re.MULTILINE)
    return found.group(1) if found else None


def list_shows_text(x, dialog):
    part = x.image(dialog).crop(LIST_AREA).convert("L")
    return min(part.getdata()) < 100


def open_dialog(x, main_window):
    """File > Scan Music > Select Scanner...; the dialog once its list is filled, or None."""
    x.activate(main_window)
    try:
        titles = commandstate.menu_titles(x.image(main_window))
        x.click(main_window, titles[FILE_MENU], 10)
        menu = wait_until(lambda: (commandstate.open_popups(x) or [None])[-1], "the File menu",
                          timeout=30)
        click_row(x, main_window, menu, SCAN_MUSIC_ROW)
        sub = wait_until(lambda: next((p for p in commandstate.open_popups(x) if p != menu), None),
                         "the Scan Music submenu", timeout=30)
        click_row(x, main_window, sub, SELECT_SCANNER_ROW)
        dialog = x.wait_for_window(SELECT_SOURCE, timeout=60)
        x.activate(dialog)
        wait_until(lambda: list_shows_text(x, dialog), "the device list to fill", timeout=60)
        return dialog
    except XSessionError as error:
        print("     %s" % error)
        return None


def closes(x):
    try:
        x.wait_for_no_window(SELECT_SOURCE, timeout=60)
        return True
    except XSessionError:
        return False


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        sane = os.path.join(x.home, "sane")
        os.makedirs(sane)
        with open(os.path.join(sane, "dll.conf"), "w") as f:
            f.write(SANE_DLL)
        with open(os.path.join(sane, "test.conf"), "w") as f:
            f.write(SANE_TEST)
        x.start_program(extra_env=dict(SILENT_ENV, SANE_CONFIG_DIR=sane))
        x.wait_for_idle()
        main_window = wait_until(x.active_window, "the main window to be active")

        dialog = open_dialog(x, main_window)
        check(dialog is not None, "Select Scanner... opens Select Source and its list fills")
        if dialog is None:
            checks.keep_screen(x, "qm-scan-source")
            return checks.exit_code()
        x.key("Return")
        check(closes(x), "OK closes the dialog")

        def remembers(device):
            try:
                wait_until(lambda: stored_device(x) == device, "%s to be remembered" % device,
                           timeout=60)
                return True
            except XSessionError:
                return False

        check(remembers("test:0"), "OK with nothing selected remembers the first device")

        # The second device picked, then Cancel: nothing new is remembered.
        dialog = open_dialog(x, main_window)
        check(dialog is not None, "Select Source opens a second time")
        if dialog is not None:
            x.key("End")
            x.settle()
            x.key("Escape")
            check(closes(x), "Cancel closes the dialog")
            check(stored_device(x) == "test:0", "Cancel leaves the remembered device alone")

        dialog = open_dialog(x, main_window)
        check(dialog is not None, "Select Source opens a third time")
        if dialog is not None:
            x.key("End")
            x.settle()
            x.key("Return")
            check(closes(x), "OK closes the dialog again")
            check(remembers("test:1"), "OK after picking the second device remembers it")
        checks.keep_screen(x, "qm-scan-source")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
