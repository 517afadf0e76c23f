#!/usr/bin/env python3
"""Choosing the scanner in a real X server, over SANE's test back end with two devices: File >
Scan Music > Select Scanner... opens "Select Source", whose empty list fills once the device list
has been refreshed. OK with nothing selected remembers the first device; Cancel after picking the
second remembers nothing new; OK after picking the second remembers it.

Run: python3 tests/xsession/scan_source_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import SILENT_ENV, CheckList, sane_test_folder, stored_setting  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

SELECT_SOURCE = "Select Source"
# The remembered device's id, by its hexadecimal setting id in the settings file.
DEVICE_ID_KEY = "2098"
SANE_TEST = "number_of_devices 2\n"
# The File menu's rows: New, Open..., Task Window..., Scan Music ...; the submenu's second row is
# Select Scanner....
FILE_MENU, SCAN_MUSIC_ROW, SELECT_SCANNER_ROW = 0, 3, 1
# The device list inside the dialog (406 x 258): its upper part, where the first rows stand.
LIST_AREA = (20, 15, 380, 90)


def list_shows_text(x, dialog):
    part = x.image(dialog).crop(LIST_AREA).convert("L")
    return min(part.getdata()) < 100


def open_dialog(x, main_window):
    """File > Scan Music > Select Scanner...; the dialog once its list is filled, or None."""
    x.activate(main_window)
    try:
        commandstate.choose_submenu_item(x, main_window, FILE_MENU, SCAN_MUSIC_ROW,
                                         SELECT_SCANNER_ROW)
        dialog = x.wait_for_window(SELECT_SOURCE, timeout=60)
        x.activate(dialog)
        wait_until(lambda: list_shows_text(x, dialog), "the device list to fill", timeout=60)
        return dialog
    except XSessionError as error:
        print("     %s" % error)
        return None


def answer(x, keys):
    """Presses the keys in the open dialog; whether the dialog then closes."""
    for key in keys:
        x.key(key)
        x.settle()
    try:
        x.wait_for_no_window(SELECT_SOURCE, timeout=60)
        return True
    except XSessionError:
        return False


def remembers(x, device):
    try:
        wait_until(lambda: stored_setting(x, DEVICE_ID_KEY) == device,
                   "%s to be remembered" % device, timeout=60)
        return True
    except XSessionError:
        return False


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        sane = sane_test_folder(x, SANE_TEST)
        x.start_program(extra_env=dict(SILENT_ENV, SANE_CONFIG_DIR=sane))
        x.wait_for_idle()
        main_window = wait_until(x.active_window, "the main window to be active")

        # Each round: the keys pressed in the dialog, what they do, and the device remembered after.
        rounds = (
            (["Return"], "OK with nothing selected remembers the first device", "test:0"),
            (["End", "Escape"], "Cancel after picking the second leaves it alone", "test:0"),
            (["End", "Return"], "OK after picking the second device remembers it", "test:1"),
        )
        for keys, what, device in rounds:
            dialog = open_dialog(x, main_window)
            check(dialog is not None, "Select Scanner... opens Select Source and its list fills")
            if dialog is None:
                break
            check(answer(x, keys), "%s closes the dialog" % keys[-1])
            check(remembers(x, device), what)
        checks.keep_screen(x, "qm-scan-source")
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
