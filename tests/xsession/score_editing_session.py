#!/usr/bin/env python3
"""A user's editing session in the real window: open a score, click a note, raise it two steps with
Control+Up, undo and redo, delete another note, add a note with the palette and take it back with
the toolbar's Undo and the Edit menu's Redo and Undo, save, open the saved file again, and compare
its notes and beams with what the edits should give. The screen is checked as well: the selected
note changes colour, Undo and Redo are enabled on the toolbar and in the Edit menu exactly while
the undo history has a step to take, the Symbol Selection window leaves the staff free, and the
barlines are dark.

Every check has a name; the session goes on after a failed check where it can and prints them all.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import commandstate  # noqa: E402
import scorepicture  # noqa: E402
from xsession import XSession, XSessionError, wait_until  # noqa: E402

MAIN_WINDOW = "Quavermont"
SYMBOL_SELECTION = "Symbol Selection"
# The band of the main window (rows) holding the toolbar's command buttons, below the tabs.
TOOLBAR_BAND = (85, 160)
# The quarter note tool of the palette bar on the left (window coordinates).
QUARTER_NOTE_TOOL = (50, 251)
EDIT_MENU = 1
UNDO_ITEM, REDO_ITEM = 0, 1


class Checks:
    def __init__(self):
        self.results = []
        self.start = time.monotonic()

    def check(self, name, passed, detail=""):
        self.results.append((name, bool(passed), detail))
        print("%s %s%s (at %.0f s)" % ("PASS" if passed else "FAIL", name,
                                       (": " + detail) if detail else "",
                                       time.monotonic() - self.start), flush=True)
        return passed

    def failed(self):
        return [name for name, passed, _ in self.results if not passed]


def read_notes(zavnotes, path):
    out = subprocess.run([zavnotes, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, check=True).stdout
    return json.loads(out)


def pitches(notes, bar):
    """The bar's events as (pitch codes, duration code, beam) in order; rests give ("rest", code)."""
    result = []
    for event in notes["staves"][0]["bars"][bar]:
        if event.get("rest"):
            result.append(("rest", event["code"], event["beam"]))
        else:
            result.append((tuple(event["notes"]), event["code"], event["beam"]))
    return result


def beam_groups(notes, bar):
    """The bar's beamed events grouped by beam: a list of lists of pitch tuples."""
    groups = {}
    for event in notes["staves"][0]["bars"][bar]:
        if event["beam"] >= 0:
            groups.setdefault(event["beam"], []).append(tuple(event["notes"]))
    return [groups[k] for k in sorted(groups)]


class ScoreOnScreen:
    """The first staff of the score as the main window shows it."""

    def __init__(self, session, window):
        self.session = session
        self.window = window
        self.refresh()

    def refresh(self):
        self.image = self.session.image(self.window)
        self.mask = scorepicture.ink(self.image)
        staves = scorepicture.find_staves(self.mask)
        if not staves:
            raise XSessionError("no staff on the screen")
        self.staff = staves[0]
        # Barlines are found by any trace on the paper; whether they are dark is checked apart.
        self.barlines = scorepicture.find_barlines(self.image, self.staff)

    def heads_in_bar(self, bar):
        """Head centres of the bar (0 = first), with the barlines bounding it."""
        inner = [x for x in self.barlines if x > self.staff.left + self.staff.spacing]
        edges = [self.staff.left] + inner
        if bar + 1 >= len(edges):
            raise XSessionError("bar %d is not on the screen (barlines %s)" % (bar, self.barlines))
        return scorepicture.find_heads(self.mask, self.staff, edges[bar] + 2, edges[bar + 1] - 2)

    def bare_columns_above(self, x_from, x_to):
        """The columns between x_from and x_to with no ink in the five spaces above the staff, where
        only stems, flags and beams reach."""
        s = self.staff.spacing
        band = self.mask[max(0, int(self.staff.top - 5 * s)):int(self.staff.top) - 1, int(x_from):int(x_to)]
        return [int(x_from) + i for i in range(band.shape[1]) if not band[:, i].any()]

    def note_colour(self, head):
        """The most saturated colour of the note at the head: the head and its stem."""
        s = self.staff.spacing
        box = self.image.crop((int(head[0] - s), int(head[1] - 4 * s), int(head[0] + s) + 1,
                               int(head[1] + s) + 1))
        return max(box.getdata(), key=lambda rgb: max(rgb) - min(rgb))


def check_beams_drawn(checks, screen):
    """Bar 2's two groups of four up-stemmed eighths each show one beam from its first stem to its
    last, apart from the other group's."""
    # The heads lie below the top line; beams reaching it would join them into one blob.
    s = screen.staff.spacing
    on_staff = screen.mask.copy()
    on_staff[:int(screen.staff.top) + 2] = False
    edges = [x for x in screen.barlines if x > screen.staff.left + s]
    heads = scorepicture.find_heads(on_staff, screen.staff, edges[0] + 2, edges[1] - 2) \
        if len(edges) >= 2 else []
    if not checks.check("the second bar's eight heads are found on the screen", len(heads) == 8,
                        "heads %s" % (heads,)):
        return
    groups = [heads[:4], heads[4:]]
    for n, group in enumerate(groups, 1):
        # Up stems stand at the heads' right: the beam joins the first stem to the last.
        bare = screen.bare_columns_above(group[0][0] + s, group[-1][0])
        checks.check("beam %d of the second bar is drawn whole" % n, not bare,
                     "no ink above the staff at x %s" % bare[:8])
    checks.check("the second bar's beams are two",
                 screen.bare_columns_above(groups[0][-1][0] + s, groups[1][0][0]) != [])


def coloured(rgb):
    return max(rgb) - min(rgb) >= 60


def session_score(args, name, write_option="--write-score"):
    """The session's folders and score: the artifacts folder (made when not given), a work folder
    and the score zavnotes writes into it with the option."""
    artifacts = args.artifacts or tempfile.mkdtemp(prefix="qm-%s-" % name)
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qm-%s-files-" % name)
    score_path = os.path.join(work, "session.zav")
    subprocess.run([args.zavnotes, write_option, score_path], check=True)
    return artifacts, work, score_path


def in_window(program, artifacts, body):
    """Runs body(x) in a new X session; a failure leaves a picture of the screen in artifacts."""
    with XSession(program=program) as x:
        try:
            body(x)
        except Exception:
            x.screenshot(os.path.join(artifacts, "failure.png"))
            raise


def run_keeping_score(program, artifacts, score_path, body):
    """in_window, then the score as the session left it copied into artifacts as saved.zav."""
    try:
        in_window(program, artifacts, body)
    finally:
        if os.path.exists(score_path):
            shutil.copy(score_path, os.path.join(artifacts, "saved.zav"))


def open_in_window(x, score_path):
    """Starts the program on the score and answers its main window, active."""
    x.start_program([score_path])
    x.wait_for_idle()
    window = x.wait_for_window(MAIN_WINDOW)
    x.activate(window)
    return window


def run(args):
    checks = Checks()
    artifacts, work, score_path = session_score(args, "score-editing")
    before = read_notes(args.zavnotes, score_path)
    quarters = pitches(before, 0)
    if len(quarters) != 4:
        raise XSessionError("the session score has %d events in bar 1, not 4" % len(quarters))

    run_keeping_score(args.program, artifacts, score_path,
                      lambda x: edit_in_window(x, checks, artifacts, score_path, quarters))
    check_saved_score(checks, args.zavnotes, score_path, before, quarters)
    shutil.rmtree(work, ignore_errors=True)
    return checks


def open_in_select_mode(x, score_path):
    """Opens the score in Select mode: the main window, the staff on the screen and a point of the
    empty paper below it."""
    window = open_in_window(x, score_path)
    screen = wait_until(lambda: score_shown(x, window), "the score drawn on the screen")
    # Below the staff lies empty paper: a click there gives the view the keyboard.
    paper = (screen.staff.left + 40, screen.staff.bottom + 12 * screen.staff.spacing)
    x.click(window, *paper)
    # Escape leaves the tools for the Properties mode, O turns on Select mode.
    x.key("Escape", "o")
    screen.refresh()
    return window, screen, paper


def save_score(x, score_path):
    """Control+S, and the wait for the file to change."""
    saved_at = os.stat(score_path).st_mtime_ns
    x.key("ctrl+s")
    wait_until(lambda: os.stat(score_path).st_mtime_ns != saved_at, "the score to be saved")


def save_and_quit(x, score_path):
    """Saves the score and ends the program with Control+Q."""
    save_score(x, score_path)
    x.key("ctrl+q")
    x.wait_for_program_end()


def edit_in_window(x, checks, artifacts, score_path, quarters):
    window, screen, _ = open_in_select_mode(x, score_path)
    x.screenshot(os.path.join(artifacts, "1-opened.png"), window)
    opened = screen.image
    checks.check("a score just opened has Undo and Redo disabled in the Edit menu",
                 commandstate.menu_items_enabled(x, window, EDIT_MENU, 2) == [False, False])

    heads = screen.heads_in_bar(0)
    head_positions = [screen.staff.position_of(y) for _, y in heads[-4:]]
    expected_positions = [int(q[0][0], 16) - 0x88000 for q in quarters]
    if not checks.check("the first bar's heads are found on the screen",
                        head_positions == expected_positions,
                        "positions %s, expected %s" % (head_positions, expected_positions)):
        raise XSessionError("cannot aim at the notes")
    first, third = heads[-4], heads[-2]
    check_beams_drawn(checks, screen)

    # Click the first note: it is selected and drawn in the selection colour.
    x.click(window, *first)
    x.move(window, first[0], screen.staff.top - 4 * screen.staff.spacing)
    screen.refresh()
    x.screenshot(os.path.join(artifacts, "2-selected.png"), window)
    checks.check("a clicked note is drawn selected", coloured(screen.note_colour(first)),
                 "colour %s" % (screen.note_colour(first),))

    # Control+Up twice raises it two steps.
    x.key("ctrl+Up", "ctrl+Up")
    screen.refresh()
    raised = screen.heads_in_bar(0)[-4:]
    checks.check("Control+Up twice raises the selected note two steps",
                 screen.staff.position_of(raised[0][1]) == expected_positions[0] + 2,
                 "position %d" % screen.staff.position_of(raised[0][1]))
    x.screenshot(os.path.join(artifacts, "3-raised.png"), window)

    # The toolbar's Undo button turned blue with the first edit.
    edited = screen.image
    undo_buttons = commandstate.newly_coloured(opened, edited, TOOLBAR_BAND)
    checks.check("an edit enables Undo on the toolbar", undo_buttons, "buttons turned enabled: %s" % undo_buttons)

    # Undo takes back the second step, Redo gives it again.
    x.key("ctrl+z")
    screen.refresh()
    undone = screen.staff.position_of(screen.heads_in_bar(0)[-4][1])
    checks.check("Undo takes back one step", undone == expected_positions[0] + 1,
                 "position %d" % undone)
    x.screenshot(os.path.join(artifacts, "3b-undone.png"), window)
    redo_buttons = commandstate.newly_coloured(edited, screen.image, TOOLBAR_BAND)
    checks.check("after Control+Z Redo is enabled on the toolbar", redo_buttons,
                 "buttons turned enabled: %s" % redo_buttons)
    checks.check("after Control+Z Undo and Redo are enabled in the Edit menu",
                 commandstate.menu_items_enabled(x, window, EDIT_MENU, 2) == [True, True])
    x.key("ctrl+y")
    screen.refresh()
    redone = screen.staff.position_of(screen.heads_in_bar(0)[-4][1])
    checks.check("Redo gives the step again", redone == expected_positions[0] + 2,
                 "position %d" % redone)
    if redo_buttons:
        checks.check("with nothing left to redo, Redo is disabled on the toolbar",
                     not commandstate.is_coloured(screen.image, redo_buttons[0]))
    checks.check("with nothing left to redo, Redo is disabled in the Edit menu",
                 commandstate.menu_items_enabled(x, window, EDIT_MENU, 2) == [True, False])

    # A click on the third note selects it alone; Delete removes it.
    x.click(window, *third)
    x.key("Delete")
    screen.refresh()
    x.screenshot(os.path.join(artifacts, "4-deleted.png"), window)
    remaining = [screen.staff.position_of(y) for _, y in screen.heads_in_bar(0)[-3:]]
    checks.check("Delete removes the clicked note from the screen",
                 len(screen.heads_in_bar(0)) < len(heads),
                 "heads now at %s" % remaining)

    if undo_buttons:
        add_with_palette_and_take_back(x, checks, artifacts, window, screen, undo_buttons[0])

    # Space plays the score from its window and brings the Playback page's tools forward. The
    # session has no sound device: the notice that says so is closed, and Space stops again.
    def toolbar():
        image = x.image(window)
        return image.crop((0, TOOLBAR_BAND[0], image.width, TOOLBAR_BAND[1])).tobytes()
    editing_tools = toolbar()
    x.key("space")
    checks.check("Space in the score window brings the Playback page's tools forward",
                 toolbar() != editing_tools)
    x.key("Escape")
    x.activate(window)
    x.key("space")

    save_and_quit(x, score_path)

    # Open the saved file again and look at it.
    x.start_program([score_path])
    window = x.wait_for_window(MAIN_WINDOW)
    screen = wait_until(lambda: score_shown(x, window), "the saved score drawn again")
    x.screenshot(os.path.join(artifacts, "7-reopened.png"), window)
    # Symbol colours belong to the drawing code; this check names a fault of it apart from the
    # editing checks.
    top, bottom = int(screen.staff.top), int(screen.staff.bottom)
    dark_barlines = [bx for bx in screen.barlines
                     if all(max(screen.image.getpixel((int(bx), y))) < 110
                            for y in range(top, bottom + 1))]
    checks.check("barlines are drawn dark", len(dark_barlines) >= 2,
                 "%d of %d barlines dark" % (len(dark_barlines), len(screen.barlines)))


def add_with_palette_and_take_back(x, checks, artifacts, window, screen, undo_button):
    """A quarter note added with the palette in the second bar, taken back with the toolbar's Undo,
    given again with the Edit menu's Redo and taken back with its Undo: the file keeps none."""
    x.click(window, *QUARTER_NOTE_TOOL)
    selectors = x.find_windows(SYMBOL_SELECTION)
    if selectors:
        sx, sy, width, height = x.geometry(selectors[-1])
        wx, wy, _, _ = x.geometry(window)
        staff = screen.staff
        covered = (sx - wx < staff.right and sx - wx + width > staff.left
                   and sy - wy < staff.bottom + 4 * staff.spacing
                   and sy - wy + height > staff.top - 4 * staff.spacing)
        checks.check("the Symbol Selection window leaves the staff free", not covered,
                     "window at %d,%d size %dx%d, staff x %d..%d" % (
                         sx - wx, sy - wy, width, height, staff.left, staff.right))
    heads_before = len(screen.heads_in_bar(1))
    # Above the staff at the end of the second bar: the palette adds the note there.
    x.click(window, screen.barlines[2] - 3 * screen.staff.spacing,
            screen.staff.top - screen.staff.spacing)
    x.key("Escape", "o")
    screen.refresh()
    x.screenshot(os.path.join(artifacts, "5-palette-note.png"), window)
    if not checks.check("the palette adds a note to the second bar",
                        len(screen.heads_in_bar(1)) > heads_before,
                        "%d heads, %d before" % (len(screen.heads_in_bar(1)), heads_before)):
        return
    added = screen.image
    left, top, right, bottom = undo_button
    x.click(window, (left + right) / 2, (top + bottom) / 2)
    screen.refresh()
    checks.check("the toolbar's Undo takes the palette's note back",
                 len(screen.heads_in_bar(1)) == heads_before)
    checks.check("after the toolbar's Undo Redo is enabled on the toolbar",
                 commandstate.newly_coloured(added, screen.image, TOOLBAR_BAND))
    checks.check("after the toolbar's Undo Redo is enabled in the Edit menu",
                 commandstate.menu_items_enabled(x, window, EDIT_MENU, 2)[1])
    commandstate.choose_menu_item(x, window, EDIT_MENU, REDO_ITEM)
    screen.refresh()
    checks.check("the Edit menu's Redo gives the note again",
                 len(screen.heads_in_bar(1)) > heads_before)
    commandstate.choose_menu_item(x, window, EDIT_MENU, UNDO_ITEM)
    screen.refresh()
    checks.check("the Edit menu's Undo takes it back again", len(screen.heads_in_bar(1)) == heads_before)
    x.screenshot(os.path.join(artifacts, "6-palette-note-undone.png"), window)


def check_saved_score(checks, zavnotes, score_path, before, quarters):
    after = read_notes(zavnotes, score_path)
    bar1 = pitches(after, 0)
    expected_first = "%x" % (int(quarters[0][0][0], 16) + 2)
    checks.check("the saved first note is two steps higher",
                 bar1 and bar1[0][0] == (expected_first,), "bar 1 is %s" % (bar1,))
    sounding = [e for e in bar1 if e[0] != "rest"]
    checks.check("the saved bar keeps the other notes and loses the deleted one",
                 [e[0] for e in sounding] == [(expected_first,), quarters[1][0], quarters[3][0]],
                 "bar 1 is %s" % (bar1,))
    checks.check("the saved beams are unchanged", beam_groups(after, 1) == beam_groups(before, 1),
                 "beams %s, expected %s" % (beam_groups(after, 1), beam_groups(before, 1)))


def score_shown(session, window, least_barlines=2):
    """The first staff on the screen once it shows at least that many barlines, else None."""
    try:
        screen = ScoreOnScreen(session, window)
    except XSessionError:
        return None
    return screen if len(screen.barlines) >= least_barlines else None


def run_on_written_score(args, name, act):
    """Writes the session score, runs act(session, checks, artifacts, score path) in an X session
    and answers the checks; a failure leaves a screenshot in the artifacts folder."""
    checks = Checks()
    artifacts, work, score_path = session_score(args, name)
    in_window(args.program, artifacts, lambda x: act(x, checks, artifacts, score_path))
    shutil.rmtree(work, ignore_errors=True)
    return checks


def session_main(run, description, artifacts_help):
    """Parses a session's arguments, runs its checks and answers its exit status."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", required=True)
    parser.add_argument("--zavnotes", required=True)
    parser.add_argument("--artifacts", help=artifacts_help)
    args = parser.parse_args()
    try:
        checks = run(args)
    except Exception:
        traceback.print_exc()
        return 1
    failed = checks.failed()
    if failed:
        print("failed checks: %s" % "; ".join(failed))
        return 1
    print("all %d checks passed" % len(checks.results))
    return 0


def main():
    return session_main(run, __doc__, "folder for the screenshots and the saved score")


if __name__ == "__main__":
    sys.exit(main())
