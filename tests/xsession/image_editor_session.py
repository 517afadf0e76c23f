#!/usr/bin/env python3
"""The image editor in the real window, on a black-and-white PackBits TIFF named on the command
line: Edit > Invert turns the page over, Save writes it back as PackBits without asking for a name,
and Undo followed by Save writes the page as it was. libtiff's tiffinfo and Pillow read the files.

Run: python3 tests/xsession/image_editor_session.py [program]; exits 0 when every check holds.
"""

import os
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import SILENT_ENV, run_checks  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

EDIT_MENU = 1
# The image editor's Edit menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All, Crop, Invert ...
INVERT_ROW = 8
WIDTH, HEIGHT = 240, 160
# A black block on the white page; everything else stays white.
BLOCK = (40, 30, 120, 90)


def write_page(path):
    page = Image.new("1", (WIDTH, HEIGHT), 1)
    page.paste(0, BLOCK)
    page.save(path, compression="packbits", dpi=(300, 300))


def compression(path):
    out = subprocess.run(["tiffinfo", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "Compression Scheme:" in line:
            return line.split(":", 1)[1].strip()
    return ""


def black_at(path, point):
    """Whether the pixel is black in the file, read by Pillow."""
    with Image.open(path) as page:
        return page.convert("L").getpixel(point) < 128


def inverted(path):
    """True when the page reads as the written one turned over, False when as written, None
    otherwise (a damaged or different file)."""
    inside = (BLOCK[0] + 5, BLOCK[1] + 5)
    outside = (WIDTH - 10, HEIGHT - 10)
    try:
        with Image.open(path) as page:
            if page.size != (WIDTH, HEIGHT):
                return None
        a, b = black_at(path, inside), black_at(path, outside)
    except OSError:
        return None
    if a != b:
        return not a
    return None


def save_and_wait(x, window, path):
    """Ctrl+S; waits until the file changes on disc. Answers whether a window opened meanwhile
    (a dialog asking for a name would)."""
    stamp = os.stat(path).st_mtime_ns
    before = set(x.find_windows("."))
    x.activate(window)
    x.key("ctrl+s")
    wait_until(lambda: os.stat(path).st_mtime_ns != stamp, "the file to be written", timeout=60)
    x.settle()
    return x.new_box(before, timeout=3) is not None


def session(program, checks):
    with XSession(program=program) as x:
        folder = os.path.join(x.home, "pages")
        os.makedirs(folder)
        path = os.path.join(folder, "page.tif")
        write_page(path)
        if compression(path) != "PackBits" or inverted(path) is not False:
            raise XSessionError("the fixture is not a PackBits page as written")
        x.start_program([path], extra_env=SILENT_ENV)
        x.wait_for_idle()
        window = x.wait_for_window("Quavermont")
        x.wait_for_log("Document file opened", timeout=60)
        x.settle()

        x.activate(window)
        commandstate.choose_menu_item(x, window, EDIT_MENU, INVERT_ROW)
        x.settle()
        asked = save_and_wait(x, window, path)
        checks.check(not asked, "Save writes a PackBits page back without asking")
        checks.check(compression(path) == "PackBits", "the saved page is PackBits again")
        checks.check(inverted(path) is True, "Edit > Invert turned the saved page over")

        x.activate(window)
        x.key("ctrl+z")
        x.settle()
        save_and_wait(x, window, path)
        checks.check(inverted(path) is False, "after Undo the saved page is as it was")
        checks.keep_screen(x, "image-editor")


if __name__ == "__main__":
    sys.exit(run_checks(session))
