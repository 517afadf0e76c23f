#!/usr/bin/env python3
"""The score window's pointer and voice controls in the real window: over the page the pointer shows
the cursor of the chosen palette tool and over the ruler the arrow; a click on the Note Editor's
Voice Color button opens the Set Voice menu right below the button with the four voices, each
beside a swatch of its colour, and choosing Voice 3 closes the menu and the button shows the third
voice. Typing into the status bar's tool search lists the matching tools in a pop-up above the
field, and Enter picks the first one: the pop-up closes, the pointer over the page shows that tool's
cursor, and the keys go back to the score, where Escape leaves the tool again. In Delete mode, chosen
on the toolbar, a click on a note of the first bar erases it, and Undo gives it back. With the text
tool, chosen in the tool search, a click on the paper opens the typing there: the typed word stays on
the page after Escape, and Undo takes it back. In Select mode a band dragged over two notes of the
first bar selects those two alone, Delete removes both, and Undo gives them back. In Properties mode
a click on a note opens its Properties dialog, and Escape closes it with the score unchanged. The
Symbol Selection window that a palette tool opens turns to the page chosen in its list, a button of
that page gives its tool's cursor over the score, and Close closes the window. With Rubato chosen
in the Playback menu a stroke dragged across the first bar's notes draws its tempo curve through
them, and once the controllers are hidden again the page shows none of the stroke's marks.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import commandstate  # noqa: E402
from score_editing_session import Checks, ScoreOnScreen, coloured, session_main  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

MAIN_WINDOW = "Quavermont"
# The Voice Color button of the Note Editor page (window coordinates), and its size.
VOICE_BUTTON = (544, 107)
BUTTON_SIZE = 44
# The quarter note tool of the palette bar, a point on the first page and one on the vertical ruler
# (window coordinates).
QUARTER_NOTE_TOOL = (50, 251)
ON_THE_PAGE = (500, 500)
ON_THE_RULER = (92, 500)
# The toolbar's Delete mode button (window coordinates), right of Insert mode.
DELETE_MODE_BUTTON = (439, 107)
# In the Symbol Selection window (its own coordinates): the list's first entry, the entries' pitch,
# the first tool button of a page and the Close button.
SELECTION_FIRST_ENTRY = (40, 20)
SELECTION_ENTRY_PITCH = 17
SELECTION_RESTS_ENTRY = 9
SELECTION_FIRST_BUTTON = (165, 25)
SELECTION_BUTTONS_BOX = (148, 8, 444, 160)
SELECTION_CLOSE = (397, 248)
# The tool search field at the left of the status bar, counted from the window's bottom left.
TOOL_SEARCH_FROM_BOTTOM = (60, 12)
# The Playback menu of the score window's menu bar and its Rubato item (rows counted from 0).
PLAYBACK_MENU = 3
RUBATO_ITEM = 16
# The voices' colours as a fresh installation has them: black, red, green, blue.
VOICE_COLOURS = ["black", "red", "green", "blue"]


def colour_name(rgb):
    r, g, b = rgb[:3]
    if max(rgb[:3]) < 60:
        return "black"
    if max(rgb[:3]) - min(rgb[:3]) < 60:
        return "grey"
    return ("red", "green", "blue")[[r, g, b].index(max(r, g, b))]


def swatch_colour(menu, row):
    """The colour of the icon at the left of a menu row: the most saturated or darkest pixel there."""
    top, bottom, _ = row
    box = menu.crop((2, top, 28, bottom + 1))
    return max(box.getdata(), key=lambda rgb: (max(rgb) - min(rgb)) * 4 + (255 - max(rgb)))


def button_image(x, window):
    left, top = VOICE_BUTTON[0] - BUTTON_SIZE // 2, VOICE_BUTTON[1] - BUTTON_SIZE // 2
    return x.image(window).crop((left, top, left + BUTTON_SIZE, top + BUTTON_SIZE)).tobytes()


def run(args):
    checks = Checks()
    work = tempfile.mkdtemp(prefix="qm-score-view-controls-")
    score_path = os.path.join(work, "voices.zav")
    subprocess.run([args.zavnotes, "--write-score", score_path], check=True)
    with XSession(program=args.program) as x:
        try:
            open_score(x, score_path)
            window = x.wait_for_window(MAIN_WINDOW)
            follow_the_pointer(x, checks, window)
            choose_voice(x, checks, window)
            search_tool(x, checks, window)
            erase_note(x, checks, window)
            type_text(x, checks, window)
            select_with_band(x, checks, window)
            note_properties(x, checks, window)
            choose_in_symbol_selection(x, checks, window)
            draw_tempo_stroke(x, checks, window)
            # The erased and restored note leave the document changed: saving lets it close.
            saved_at = os.stat(score_path).st_mtime_ns
            x.key("ctrl+s")
            wait_until(lambda: os.stat(score_path).st_mtime_ns != saved_at, "the score saved")
            x.key("ctrl+q")
            x.wait_for_program_end()
        except Exception:
            x.save_failure_screenshot(args.artifacts)
            raise
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return checks


def open_score(x, score_path):
    x.start_program([score_path])
    x.wait_for_idle()
    window = x.wait_for_window(MAIN_WINDOW)
    x.activate(window)
    wait_until(lambda: button_image(x, window), "the toolbar drawn")


def cursor_at(x, window, point):
    x.move(window, *point)
    return x.pointer_cursor()


def eventually(value, accept, what, timeout=60):
    """The first value that accept takes within the timeout, else the last one read."""
    seen = [None]

    def read():
        seen[0] = value()
        return seen[0] if accept(seen[0]) else None
    try:
        return wait_until(read, what, timeout)
    except XSessionError:
        return seen[0]


def follow_the_pointer(x, checks, window):
    without_tool = cursor_at(x, window, ON_THE_PAGE)
    x.click(window, *QUARTER_NOTE_TOOL)
    with_tool = eventually(lambda: cursor_at(x, window, ON_THE_PAGE), lambda c: c != without_tool,
                           "the tool's cursor over the page")
    checks.check("over the page the pointer shows the chosen tool's cursor",
                 with_tool[0] == "" and with_tool != without_tool,
                 "cursor %s, before the tool %s" % (with_tool[:2], without_tool[:2]))
    over_ruler = cursor_at(x, window, ON_THE_RULER)
    checks.check("over the ruler the pointer shows the arrow", over_ruler[0] == "left_ptr",
                 "cursor %s" % (over_ruler[:2],))
    x.move(window, *ON_THE_PAGE)
    x.key("Escape")


def choose_voice(x, checks, window):
    wx, wy, _, _ = x.geometry(window)
    before = button_image(x, window)
    x.click(window, *VOICE_BUTTON)
    popups = wait_until(lambda: commandstate.open_popups(x), "the Set Voice menu to open")
    mx, my, width, height = popups[-1]
    bx, by = wx + VOICE_BUTTON[0], wy + VOICE_BUTTON[1]
    checks.check("the menu opens right below the Voice Color button",
                 bx - BUTTON_SIZE <= mx <= bx and by < my <= by + BUTTON_SIZE,
                 "menu at %d,%d, button centre at %d,%d" % (mx, my, bx, by))
    menu = x.image().crop((mx, my, mx + width, my + height))
    rows = commandstate.menu_item_rows(menu)
    if not checks.check("the menu lists four voices", len(rows) == 4, "%d rows" % len(rows)):
        x.key("Escape")
        return
    swatches = [colour_name(swatch_colour(menu, row)) for row in rows]
    checks.check("each voice shows its colour beside it", swatches == VOICE_COLOURS,
                 "swatches %s" % swatches)
    top, bottom, _ = rows[2]
    x.click(window, mx - wx + width // 2, my - wy + (top + bottom) // 2)
    checks.check("choosing a voice closes the menu",
                 wait_until(lambda: not commandstate.open_popups(x), "the menu to close"))
    shown = eventually(lambda: button_image(x, window), lambda image: image != before,
                       "the button to show the chosen voice")
    checks.check("the Voice Color button shows the chosen voice", shown != before)


def search_tool(x, checks, window):
    plain = cursor_at(x, window, ON_THE_PAGE)
    _, wy, _, height = x.geometry(window)
    field_top = wy + height - 2 * TOOL_SEARCH_FROM_BOTTOM[1]
    x.click(window, TOOL_SEARCH_FROM_BOTTOM[0], height - TOOL_SEARCH_FROM_BOTTOM[1])
    x.type_text("rest 1/4")
    popups = eventually(lambda: commandstate.open_popups(x), bool, "the tool search pop-up")
    checks.check("typing into the tool search opens its list of tools above the field",
                 bool(popups) and popups[-1][1] + popups[-1][3] <= field_top + 4,
                 "pop-ups %s, field top %d" % (popups, field_top))
    x.key("Return")
    checks.check("Enter closes the tool search's list",
                 eventually(lambda: not commandstate.open_popups(x), bool, "the list to close"))
    chosen = eventually(lambda: cursor_at(x, window, ON_THE_PAGE), lambda c: c != plain,
                        "the chosen tool's cursor over the page")
    checks.check("the tool chosen in the search gives its cursor over the page",
                 chosen[0] == "" and chosen != plain,
                 "cursor %s, before the search %s" % (chosen[:2], plain[:2]))
    x.key("Escape")
    left = eventually(lambda: cursor_at(x, window, ON_THE_PAGE), lambda c: c == plain,
                      "the tool left again")
    checks.check("after the choice the keys go to the score again: Escape leaves the tool",
                 left == plain, "cursor %s, before the search %s" % (left[:2], plain[:2]))


def erase_note(x, checks, window):
    screen = ScoreOnScreen(x, window)
    heads = screen.heads_in_bar(0)
    if not checks.check("the first bar's notes are found on the screen", len(heads) >= 2,
                        "heads %s" % heads):
        return
    x.click(window, *DELETE_MODE_BUTTON)
    # The pointer moving onto the note highlights it; the click erases what is highlighted.
    target = heads[-3]
    x.move(window, target[0] - 6, target[1])
    x.move(window, *target)
    x.click(window, *target)

    def heads_now():
        screen.refresh()
        return len(screen.heads_in_bar(0))
    erased = eventually(heads_now, lambda n: n < len(heads), "the note erased")
    checks.check("in Delete mode a click on a note erases it", erased == len(heads) - 1,
                 "%d heads, %d before" % (erased, len(heads)))
    x.key("ctrl+z")
    restored = eventually(heads_now, lambda n: n == len(heads), "the note given back")
    checks.check("Undo gives the erased note back", restored == len(heads),
                 "%d heads, %d before" % (restored, len(heads)))
    x.key("Escape")


def ink_near(x, window, point, box=(-10, -40, 200, 20)):
    """The dark pixels of the window in a box around the point, as a count."""
    left, top, right, bottom = box
    image = x.image(window).crop((point[0] + left, point[1] + top, point[0] + right, point[1] + bottom))
    return sum(1 for rgb in image.getdata() if max(rgb) < 110)


def choose_in_tool_search(x, window, text):
    _, _, _, height = x.geometry(window)
    x.click(window, TOOL_SEARCH_FROM_BOTTOM[0], height - TOOL_SEARCH_FROM_BOTTOM[1])
    x.key("ctrl+a")
    x.type_text(text)
    eventually(lambda: commandstate.open_popups(x), bool, "the tool search pop-up")
    x.key("Return")


def type_text(x, checks, window):
    screen = ScoreOnScreen(x, window)
    paper = (int(screen.staff.left + 60), int(screen.staff.bottom + 10 * screen.staff.spacing))
    blank = ink_near(x, window, paper)
    choose_in_tool_search(x, window, "palette ex text")
    x.click(window, *paper)
    x.type_text("Allegro")
    # The first Escape ends the typing and keeps the text, the second leaves the text tool.
    x.key("Escape", "Escape")
    typed = eventually(lambda: ink_near(x, window, paper), lambda n: n > blank + 50,
                       "the typed text drawn")
    checks.check("a text typed where the text tool clicked stays on the page", typed > blank + 50,
                 "%d dark pixels there, %d before" % (typed, blank))
    x.key("ctrl+z")
    gone = eventually(lambda: ink_near(x, window, paper), lambda n: n <= blank + 5,
                      "the text taken back")
    checks.check("Undo takes the typed text back", gone <= blank + 5,
                 "%d dark pixels there, %d before" % (gone, blank))


def select_with_band(x, checks, window):
    x.key("Escape", "o")
    screen = ScoreOnScreen(x, window)
    heads = screen.heads_in_bar(0)[-4:]
    s = screen.staff.spacing
    start = (heads[1][0] - 1.5 * s, screen.staff.top - 5 * s)
    end = (heads[2][0] + 1.5 * s, screen.staff.bottom + 3 * s)
    x.drag(window, start, end)
    x.move(window, *ON_THE_RULER)
    screen.refresh()
    marked = [coloured(screen.note_colour(head)) for head in heads]
    checks.check("a band dragged over two notes selects those two alone",
                 marked == [False, True, True, False], "selected %s" % marked)
    before = len(screen.heads_in_bar(0))
    x.key("Delete")

    def heads_now():
        screen.refresh()
        return len(screen.heads_in_bar(0))
    left = eventually(heads_now, lambda n: n == before - 2, "the selected notes deleted")
    checks.check("Delete removes the notes the band selected", left == before - 2,
                 "%d heads, %d before" % (left, before))
    x.key("ctrl+z")
    back = eventually(heads_now, lambda n: n == before, "the notes given back")
    checks.check("Undo gives the deleted notes back", back == before,
                 "%d heads, %d before" % (back, before))


def note_properties(x, checks, window):
    x.key("Escape")
    x.move(window, *ON_THE_RULER)
    screen = ScoreOnScreen(x, window)
    heads = screen.heads_in_bar(0)[-4:]
    sp = screen.staff.spacing
    notes_box = (int(heads[0][0] - sp), int(screen.staff.top - 5 * sp), int(heads[-1][0] + 2 * sp),
                 int(screen.staff.bottom + 3 * sp))

    def notes_picture():
        return x.image(window).crop(notes_box).tobytes()
    before = notes_picture()
    head = heads[0]
    x.move(window, head[0] - 6, head[1])
    x.move(window, *head)
    x.click(window, *head)
    try:
        dialog = x.wait_for_window("Properties", timeout=20)
    except XSessionError:
        dialog = None
    if not checks.check("in Properties mode a click on a note opens its Properties dialog",
                        dialog is not None):
        return
    x.key("Escape")
    try:
        x.wait_for_no_window("Properties", timeout=20)
        closed = True
    except XSessionError:
        closed = False
    checks.check("Escape closes the Properties dialog", closed)
    x.move(window, *ON_THE_RULER)
    after = eventually(notes_picture, lambda picture: picture == before, "the notes drawn as before")
    checks.check("a cancelled Properties dialog leaves the notes as they were", after == before)


def choose_in_symbol_selection(x, checks, window):
    x.click(window, *QUARTER_NOTE_TOOL)
    try:
        selection = x.wait_for_window("Symbol Selection", timeout=20)
    except XSessionError:
        checks.check("a palette tool opens the Symbol Selection window", False)
        return
    x.move(window, *ON_THE_PAGE)
    quarter = x.pointer_cursor()

    def buttons():
        return x.image(selection).crop(SELECTION_BUTTONS_BOX).tobytes()
    notes_page = buttons()
    x.click(selection, SELECTION_FIRST_ENTRY[0],
            SELECTION_FIRST_ENTRY[1] + SELECTION_RESTS_ENTRY * SELECTION_ENTRY_PITCH)
    rests_page = eventually(buttons, lambda page: page != notes_page, "the Rests page shown")
    checks.check("choosing Rests in the Symbol Selection list turns to its buttons",
                 rests_page != notes_page)
    x.click(selection, *SELECTION_FIRST_BUTTON)
    rest = eventually(lambda: cursor_at(x, window, ON_THE_PAGE), lambda c: c != quarter,
                      "the rest tool's cursor over the page")
    checks.check("a button of the Symbol Selection window gives its tool's cursor over the score",
                 rest[0] == "" and rest != quarter,
                 "cursor %s, with the quarter note %s" % (rest[:2], quarter[:2]))
    x.click(selection, *SELECTION_CLOSE)
    try:
        x.wait_for_no_window("Symbol Selection", timeout=20)
        closed = True
    except XSessionError:
        closed = False
    checks.check("Close closes the Symbol Selection window", closed)
    x.activate(window)
    x.move(window, *ON_THE_PAGE)
    x.key("Escape")


def show_rubato(x, window):
    commandstate.choose_menu_item(x, window, PLAYBACK_MENU, RUBATO_ITEM)
    x.move(window, *ON_THE_RULER)
    x.settle()


def draw_tempo_stroke(x, checks, window):
    x.key("Escape")
    x.move(window, *ON_THE_RULER)
    screen = ScoreOnScreen(x, window)
    staff = screen.staff
    heads = screen.heads_in_bar(0)
    sp = staff.spacing
    box = (int(staff.left), int(staff.top - 6 * sp), int(heads[-1][0] + 3 * sp), int(staff.bottom + 6 * sp))

    def picture():
        return x.image(window).crop(box).tobytes()
    page = picture()
    show_rubato(x, window)
    # The rubato band reaches three and a half spaces above the top line and below the bottom line.
    start = (int(heads[0][0] - 2 * sp), int(staff.top - 3 * sp))
    end = (int(heads[-1][0] + 2 * sp), int(staff.bottom + 3 * sp))
    x.click(window, *start)
    x.move(window, *ON_THE_RULER)
    pressed = eventually(picture, lambda p: p != page, "the rubato of the press drawn")
    x.key("ctrl+z")
    eventually(picture, lambda p: p != pressed, "the press taken back")
    x.drag(window, start, end)
    x.move(window, *ON_THE_RULER)
    stroked = eventually(picture, lambda p: p not in (page, pressed), "the stroke's rubato curve drawn")
    checks.check("a stroke over the rubato controllers draws its curve through the notes it crosses",
                 stroked not in (page, pressed))
    show_rubato(x, window)
    shown = eventually(picture, lambda p: p == page, "the page without the controllers")
    checks.check("the stroke's rubato marks leave the printed page as it was", shown == page)
    x.key("ctrl+z")


def main():
    return session_main(run, __doc__, "folder for a screenshot of a failure")


if __name__ == "__main__":
    sys.exit(main())
