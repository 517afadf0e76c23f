"""Reads whether commands are enabled as the user sees them: the toolbar's command buttons draw
their icons in the theme's blue when enabled and grey when not, menu items write their text black
when enabled and grey when not.
"""

import re

import numpy as np

from xsession import XSessionError, wait_until

COLOURED = 60  # max - min of an RGB pixel from which it counts as coloured (the blue icons)
MENU_TEXT = 200  # grey level below which a pixel of a menu counts as text
ENABLED_TEXT = 100  # the darkest text pixel of an enabled item lies below this, of a disabled one above


def _coloured(image):
    rgb = np.asarray(image, dtype=np.int16)
    return (rgb.max(axis=2) - rgb.min(axis=2)) >= COLOURED


def _clusters(xs, gap):
    """Sorted x values grouped where they lie more than gap apart: [(first, last), ...]."""
    clusters = []
    for x in sorted(xs):
        if clusters and x - clusters[-1][1] <= gap:
            clusters[-1][1] = x
        else:
            clusters.append([x, x])
    return [tuple(c) for c in clusters]


def newly_coloured(before, after, band):
    """The boxes (left, top, right, bottom) of the band (top, bottom) of two window images that
    turned coloured from one to the other, left to right: the command buttons that became enabled."""
    top, bottom = band
    turned = _coloured(after)[top:bottom] & ~_coloured(before)[top:bottom]
    ys, xs = np.nonzero(turned)
    boxes = []
    for first, last in _clusters([int(x) for x in xs], gap=6):
        rows = ys[(xs >= first) & (xs <= last)]
        if len(rows) >= 12:  # an icon, not a stray pixel of a progress bar
            boxes.append((first, top + int(rows.min()), last, top + int(rows.max())))
    return boxes


def is_coloured(image, box):
    """Whether the box of the image holds a coloured icon (an enabled command button)."""
    left, top, right, bottom = box
    return int(_coloured(image)[top:bottom + 1, left:right + 1].sum()) >= 12


def menu_titles(image, bar_height=24):
    """The x centres of the menu bar's titles of a window image, left to right."""
    grey = np.asarray(image.convert("L"), dtype=np.int16)[:bar_height]
    xs = np.nonzero((grey < 100).any(axis=0))[0]
    return [(a + b) / 2.0 for a, b in _clusters([int(x) for x in xs], gap=8)]


def open_popups(session):
    """The program's popup windows (menus, completion lists) shown on the screen:
    [(x, y, width, height)]. A popup that was hidden rather than destroyed (a completer's list)
    stays a child of the root window, unmapped, and is left out."""
    popups = []
    tree = session._run(["xwininfo", "-root", "-children"], check=False)
    for line in tree.splitlines():
        match = re.search(r'^\s*(0x[0-9a-f]+) .*\("quavermont" "Quavermont"\)\s+(\d+)x(\d+)'
                          r'\+(-?\d+)\+(-?\d+)', line)
        if match:
            width, height, x, y = (int(v) for v in match.groups()[1:])
            if width > 40 and height > 40 and _viewable(session, match.group(1)):
                popups.append((x, y, width, height))
    return popups


def _viewable(session, window_id):
    state = session._run(["xwininfo", "-id", window_id], check=False)
    return "IsViewable" in state


def menu_item_rows(menu_image):
    """The text rows of an open menu's items, top first: [(top, bottom, darkest grey level)].
    An item the mouse is over (drawn highlighted) has no grey text and is left out."""
    rgb = np.asarray(menu_image, dtype=np.int16)
    grey = rgb.max(axis=2)
    text = (grey < MENU_TEXT) & ((rgb.max(axis=2) - rgb.min(axis=2)) < 30)
    width = text.shape[1]
    text = text[:, 8:width // 2]  # the item's name, not its shortcut or a frame line
    rows = [int(y) for y in np.nonzero(text.sum(axis=1) >= 2)[0]]
    bands = []
    for first, last in _clusters(rows, gap=3):
        darkest = int(grey[first:last + 1, 8:width // 2][text[first:last + 1]].min())
        if last - first >= 4:  # text, not a separator line
            bands.append((first, last, darkest))
    return bands


def menu_items_enabled(session, window, title_index, count):
    """Opens the menu bar's menu of title_index with a click, reads whether its first count items
    are enabled, and closes it: a list of count booleans."""
    image = session.image(window)
    titles = menu_titles(image)
    if len(titles) <= title_index:
        raise XSessionError("the menu bar shows %d titles" % len(titles))
    session.click(window, titles[title_index], 10)
    try:
        popups = open_popups(session)
        if not popups:
            raise XSessionError("no menu opened")
        x, y, width, height = popups[-1]
        menu = session.image().crop((x, y, x + width, y + height))
        rows = menu_item_rows(menu)
        if len(rows) < count:
            raise XSessionError("the menu shows %d item rows" % len(rows))
        return [darkest < ENABLED_TEXT for _, _, darkest in rows[:count]]
    finally:
        session.key("Escape")


def choose_menu_item(session, window, title_index, item_index):
    """Opens the menu bar's menu of title_index with a click and clicks its item of item_index
    (0 = first; the rows of menu_item_rows)."""
    image = session.image(window)
    titles = menu_titles(image)
    if len(titles) <= title_index:
        raise XSessionError("the menu bar shows %d titles" % len(titles))
    session.click(window, titles[title_index], 10)
    popups = open_popups(session)
    if not popups:
        raise XSessionError("no menu opened")
    x, y, width, height = popups[-1]
    rows = menu_item_rows(session.image().crop((x, y, x + width, y + height)))
    if len(rows) <= item_index:
        session.key("Escape")
        raise XSessionError("the menu shows %d item rows" % len(rows))
    top, bottom, _ = rows[item_index]
    wx, wy, _, _ = session.geometry(window)
    session.click(window, x - wx + width // 4, y - wy + (top + bottom) // 2)


def click_menu_row(session, window, popup, index):
    """Clicks the item of index (0 = first; the rows of menu_item_rows) of the open popup menu."""
    left, top, width, height = popup
    rows = menu_item_rows(session.image().crop((left, top, left + width, top + height)))
    if len(rows) <= index:
        raise XSessionError("the menu shows %d rows" % len(rows))
    row_top, row_bottom, _ = rows[index]
    wx, wy, _, _ = session.geometry(window)
    session.click(window, left - wx + width // 3, top - wy + (row_top + row_bottom) // 2)


def choose_submenu_item(session, window, title_index, row, sub_row):
    """Opens the menu bar's menu of title_index with a click, opens its submenu at row and clicks
    the submenu's item of sub_row."""
    titles = menu_titles(session.image(window))
    if len(titles) <= title_index:
        raise XSessionError("the menu bar shows %d titles" % len(titles))
    session.click(window, titles[title_index], 10)
    menu = wait_until(lambda: (open_popups(session) or [None])[-1], "the menu to open", timeout=30)
    click_menu_row(session, window, menu, row)
    sub = wait_until(lambda: next((p for p in open_popups(session) if p != menu), None),
                     "the submenu to open", timeout=30)
    click_menu_row(session, window, sub, sub_row)
