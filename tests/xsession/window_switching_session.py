"""Stepping through the open document windows from the keyboard, in a real X server: with two
scores open, Ctrl+Tab makes the other one the active window and Ctrl+Shift+Tab goes back; the main
window's title names the active document.

Run: python3 tests/xsession/window_switching_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import SCORE, SILENT_ENV, CheckList, hand_to_running_copy  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

# In the maximised main window with two score windows side by side: the title bar of the right
# one, past its name. A click there puts the keyboard focus into the document windows' area.
RIGHT_TITLE_BAR_ON_SCREEN = (1000, 182)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        folder = os.path.join(x.home, "scores")
        os.makedirs(folder)
        paths = []
        for name in ("Oboe", "Bassoon"):
            path = os.path.join(folder, "%s.musicxml" % name.lower())
            with open(path, "w") as f:
                f.write(SCORE.format(name=name))
            paths.append(path)
        x.start_program([paths[0]], extra_env=SILENT_ENV)
        x.wait_for_idle()
        main_window = x.wait_for_window("Quavermont")
        hand_to_running_copy(x, paths[1])

        def titled(stem, timeout=30):
            try:
                wait_until(lambda: stem in x.window_name(main_window), "the title to name " + stem,
                           timeout=timeout)
            except XSessionError:
                x.screenshot(os.path.join(folder, "switch-%s.png" % stem))
                return False
            return True

        check(titled("bassoon", timeout=60), "the score opened last is the active window")
        x.activate(main_window)
        left, top, _, _ = x.geometry(main_window)
        x.click(main_window, RIGHT_TITLE_BAR_ON_SCREEN[0] - left, RIGHT_TITLE_BAR_ON_SCREEN[1] - top)
        x.settle()
        x.key("ctrl+Tab")
        check(titled("oboe"), "Ctrl+Tab makes the other score's window active")
        x.key("ctrl+shift+Tab")
        check(titled("bassoon"), "Ctrl+Shift+Tab goes back to the score before")

    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
