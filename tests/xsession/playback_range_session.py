"""The playback windows and the score they show, in a real X server: Playback > Set Play Range
(the first entry of that menu) opens the "Set Playback Range" window over the open score; Playback >
Playback Console opens the console inside the screen although its stored corner lies far off it;
closing the score through File > Close closes the range window too, and the program goes on running.

Run: python3 tests/xsession/playback_range_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import CheckList, start_on_score  # noqa: E402
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, SEEDED_SETTINGS, XSession, XSessionError  # noqa: E402

RANGE_WINDOW = "Set Playback Range"
CONSOLE_WINDOW = "Midi Console"
# The console's stored corner (settings 1280 and 1281, by their hexadecimal ids), left by a larger
# screen than this session's.
OFF_SCREEN_CORNER = "500=5000\n501=4000\n"


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    settings = SEEDED_SETTINGS.replace("[Settings]\n", "[Settings]\n" + OFF_SCREEN_CORNER, 1)
    with XSession(program=program, settings=settings) as x:
        folder, main_window = start_on_score(x)

        x.activate(main_window)
        x.key("alt+p")
        x.settle()
        x.key("Return")
        try:
            x.wait_for_window(RANGE_WINDOW, timeout=30)
            opened = True
        except XSessionError:
            x.screenshot(os.path.join(folder, "range-not-open.png"))
            opened = False
        check(opened, "Playback > Set Play Range opens the playback-range window")

        x.activate(main_window)
        x.key("alt+p")
        x.settle()
        # Playback Console follows Set Play Range, Play-Pause, Stop and Rewind.
        x.key("Down", "Down", "Down", "Down", "Return")
        try:
            console = x.wait_for_window(CONSOLE_WINDOW, timeout=30)
            x.settle()
            left, top, width, height = x.geometry(console)
            inside = (left >= 0 and top >= 0 and left + width <= SCREEN_WIDTH
                      and top + height <= SCREEN_HEIGHT)
            if not inside:
                print("console at %d,%d size %dx%d" % (left, top, width, height))
        except XSessionError:
            x.screenshot(os.path.join(folder, "console-not-open.png"))
            inside = False
        check(inside, "the console opens inside the screen although its stored corner is off it")

        x.activate(main_window)
        x.key("alt+f")
        x.settle()
        # Close is the third entry of the File menu, after New and Open.
        x.key("Down", "Down", "Return")
        try:
            x.wait_for_no_window(RANGE_WINDOW, timeout=30)
            closed = True
        except XSessionError:
            x.screenshot(os.path.join(folder, "range-still-open.png"))
            closed = False
        check(closed, "closing the score closes the playback-range window that shows it")
        x.settle()
        check(x.program_running(), "the program goes on running after the score is closed")

    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
