"""The playback-range window and the score it shows, in a real X server: Playback > Set Play Range
(the first entry of that menu) opens the "Set Playback Range" window over the open score; closing
the score through File > Close closes that window too, and the program goes on running.

Run: python3 tests/xsession/playback_range_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import SCORE, SILENT_ENV, CheckList  # noqa: E402
from xsession import XSession, XSessionError  # noqa: E402

RANGE_WINDOW = "Set Playback Range"


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check, failures = checks.check, checks.failures

    with XSession(program=program) as x:
        folder = os.path.join(x.home, "scores")
        os.makedirs(folder)
        path = os.path.join(folder, "oboe.musicxml")
        with open(path, "w") as f:
            f.write(SCORE.format(name="Oboe"))
        x.start_program([path], extra_env=SILENT_ENV)
        x.wait_for_idle()
        main_window = x.wait_for_window("Quavermont")
        x.wait_for_log("Document file opened", timeout=60)
        x.settle()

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

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
