#!/usr/bin/env python3
"""Zooming a score in the real window, by the three ways a user has: the zoom drop-down at the right
end of the status bar, the View menu's Zoom submenu and Control with the mouse wheel. The width of
the white page across the view tells the zoom: 50% from the drop-down halves it, 100% from the View
menu gives it back, and four wheel steps with Control from 50% double it again. The drop-down offers
only the percentages that the zoom limits allow at the calibrated screen size.

Run: python3 tests/xsession/zoom_session.py [program]; exits 0 when every check holds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commandstate  # noqa: E402
from user_paths import CheckList, start_on_score  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

# In the maximised main window (window coordinates): a row of the page below the staff, the zoom
# drop-down of the status bar, and a point of the view for the wheel.
PAGE_ROW = 600
ZOOM_DROP_DOWN = (1569, 966)
WHEEL_AT = (700, 700)
VIEW_MENU = 2
# The View menu's rows: Show, Associate Image Files, Image Information, View Mode, Next Page,
# Previous Page, Go To, Zoom ...
VIEW_ZOOM_ROW = 7
# The zoom menu's rows: 8%, 10%, 12%, 14%, 16%, 20%, 25%, 33%, 50%, 100%, 200%, 400%, 800%, 1600%,
# Fit page width, Fit page height.
ZOOM_ROWS = 16
ROW_50, ROW_100 = 8, 9
# With the default screen calibration 100% is 90 times the zoom factor: 8% to 16% and 1600% lie
# beyond the zoom limits.
ENABLED_ROWS = [False] * 5 + [True] * 8 + [False] + [True] * 2


def page_width(x, window):
    """The longest run of white pixels across the view at the page row: the page's width."""
    rgb = x.image(window).convert("RGB")
    best = run = 0
    for column in range(rgb.width):
        if rgb.getpixel((column, PAGE_ROW)) == (255, 255, 255):
            run += 1
            best = max(best, run)
        else:
            run = 0
    return best


def rows_of(x, popup):
    left, top, width, height = popup
    return commandstate.menu_item_rows(x.image().crop((left, top, left + width, top + height)))


def click_row(x, window, popup, rows, index):
    left, top, width, _ = popup
    row_top, row_bottom, _ = rows[index]
    wx, wy, _, _ = x.geometry(window)
    x.click(window, left - wx + width // 3, top - wy + (row_top + row_bottom) // 2)


def new_popup(x, before):
    return wait_until(lambda: next((p for p in commandstate.open_popups(x) if p not in before),
                                   None), "a menu to open", timeout=30)


def wait_for_width(x, window, expected, what):
    """The page width once it is within 3 pixels of expected, or the last one seen."""
    seen = []

    def near():
        seen.append(page_width(x, window))
        return abs(seen[-1] - expected) <= 3
    try:
        wait_until(near, what, timeout=30)
    except XSessionError:
        pass
    return seen[-1]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    checks = CheckList()
    with XSession(program) as x:
        _, window = start_on_score(x)
        x.maximize(window)
        x.settle()
        full = page_width(x, window)
        checks.check(full > 600, "at 100%% the page is %d pixels wide" % full)

        x.click(window, *ZOOM_DROP_DOWN)
        popup = new_popup(x, [])
        rows = rows_of(x, popup)
        enabled = [darkest < commandstate.ENABLED_TEXT for _, _, darkest in rows]
        checks.check(enabled == ENABLED_ROWS,
                     "the status bar's zoom drop-down offers 20%% to 800%% and the fits (%s)"
                     % enabled)
        if len(rows) == ZOOM_ROWS:
            click_row(x, window, popup, rows, ROW_50)
        else:
            x.key("Escape")
        half = wait_for_width(x, window, full / 2, "the page at 50%")
        checks.check(abs(half - full / 2) <= 3,
                     "50%% from the drop-down halves the page (%d)" % half)

        titles = commandstate.menu_titles(x.image(window))
        x.click(window, titles[VIEW_MENU], 10)
        view = new_popup(x, [])
        click_row(x, window, view, rows_of(x, view), VIEW_ZOOM_ROW)
        zoom = new_popup(x, [view])
        click_row(x, window, zoom, rows_of(x, zoom), ROW_100)
        back = wait_for_width(x, window, full, "the page at 100%")
        checks.check(abs(back - full) <= 3, "View > Zoom > 100%% gives the page back (%d)" % back)

        # From 50% again, four steps of the wheel with Control double the size.
        x.click(window, *ZOOM_DROP_DOWN)
        popup = new_popup(x, [])
        click_row(x, window, popup, rows_of(x, popup), ROW_50)
        wait_for_width(x, window, full / 2, "the page at 50% again")
        for _ in range(4):
            x.click(window, *WHEEL_AT, button=4, modifiers=("ctrl",))
            x.settle()
        wheeled = wait_for_width(x, window, full, "the page after four wheel steps")
        checks.check(abs(wheeled - full) <= 3,
                     "four wheel steps with Control double the page again (%d)" % wheeled)
        checks.keep_screen(x, "qm-zoom", window)
    return checks.exit_code()


if __name__ == "__main__":
    sys.exit(main())
