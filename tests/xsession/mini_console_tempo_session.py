"""The mini console's tempo slider in a real X server: dragged with the mouse it follows the pointer
while the button is held, and springs back to the middle when the button is released, so a drag
changes the speed only while it lasts.

Run: python3 tests/xsession/mini_console_tempo_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from user_paths import CheckList, start_on_score  # noqa: E402
from xsession import XSession  # noqa: E402

# Places on the screen in the main window at its start-up size: the tempo slider of the mini
# console on the Note Editor page, its thumb in the middle, and the slider's right end.
TEMPO_SLIDER_BOX = (1170, 95, 1300, 137)
TEMPO_THUMB = (1237, 116)
TEMPO_RIGHT_END = (1290, 116)
# Away from the console, so that no hover look is in the pictures compared.
AWAY = (800, 500)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    check = checks.check

    with XSession(program=program) as x:
        folder, main_window = start_on_score(x)

        def slider():
            return x.image().crop(TEMPO_SLIDER_BOX).tobytes()

        def move_on_screen(place):
            left, top, _, _ = x.geometry(main_window)
            x.move(main_window, place[0] - left, place[1] - top)

        move_on_screen(AWAY)
        at_rest = slider()
        move_on_screen(TEMPO_THUMB)
        x._run(["xdotool", "mousedown", "1"])
        try:
            for step in range(1, 9):
                move_on_screen((TEMPO_THUMB[0] + (TEMPO_RIGHT_END[0] - TEMPO_THUMB[0]) * step // 8,
                                TEMPO_THUMB[1]))
            x.settle()
            held = slider()
        finally:
            x._run(["xdotool", "mouseup", "1"])
        move_on_screen(AWAY)
        x.settle()
        released = slider()
        if held == at_rest or released != at_rest:
            x.screenshot(os.path.join(folder, "tempo-slider.png"))
        check(held != at_rest, "the tempo slider follows the pointer while the button is held")
        check(released == at_rest, "released, the tempo slider springs back to the middle")
        check(x.program_running(), "the program goes on running")

    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
