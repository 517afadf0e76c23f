#!/usr/bin/env python3
"""Draws every image and cursor that the resource path tables name (and the task window's title
bar and logo, which the code names by path), and the resource files that compile them in.

Inputs: resources/tables/image_paths.txt and cursor_paths.txt (the paths), command_icons.txt
(which palette set belongs to which palette tool), the music font resources/fonts/Tavenu12.ttf
and Debian's Liberation fonts. Outputs, all committed:
  resources/icons/...                 one SVG or PNG per image path (names exactly as the table)
  resources/icons/icons.qrc           the image bundle (plus the product logo, drawn by hand)
  resources/cursors/palettes/*.cur    one Windows cursor per cursor path: 32 x 32, 32 bits per
                                      pixel with an AND mask, hot spot where the tool acts
  resources/cursors/cursors.qrc       the cursor bundle
  docs/icon-sample.png                a contact sheet of the palette and tool-bar sets, light and
                                      dark theme side by side

  generate_icons.py           rewrite the outputs
  generate_icons.py --check   exit 1 when any output differs from what the generator makes, or
                              when the output folders hold files that it does not make
Needs python3-pil and python3-fonttools (Debian); the same packages give the same bytes.
"""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import interface  # noqa: E402
import palette  # noqa: E402
import vector as v  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TABLES = os.path.join(ROOT, "resources", "tables")
ICONS = os.path.join(ROOT, "resources", "icons")
CURSORS = os.path.join(ROOT, "resources", "cursors")
SAMPLE = os.path.join(ROOT, "docs", "icon-sample.png")
HAND_DRAWN = {"quavermont_logo.svg"}

STATES = ("up_over_LM|down_LM|grey_LM|up_over_DM|down_DM|grey_DM|up_over|"
          "color|white|grey|up|down|over|onDM|offDM|overDM|greyDM|on|off")
NAME_RE = re.compile(r"^(.*?)_(%s)\.(svg|png|PNG)$" % STATES)

# Colours of the light and dark themes (role names as in src/resources/theme.cpp).
LIGHT_TEXT, DARK_TEXT = "#3a393a", "#dddddd"
ACCENT_LIGHT, ACCENT_HOVER = "#0b74c3", "#1f5074"
DISABLED_LIGHT, DISABLED_DARK = "#939393", "#777777"


def read_table(name):
    rows = []
    with open(os.path.join(TABLES, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, path = line.split("\t")
            path = path.strip('"')
            if path.startswith(":icons/"):
                path = ":/" + path[1:]
            rows.append((int(key), path))
    return rows


def palette_tools():
    """Command id -> palette set ("Folder/stem") and palette set -> command ids."""
    by_command, by_set = {}, {}
    with open(os.path.join(TABLES, "command_icons.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip() or line.startswith("slider"):
                continue
            fields = line.rstrip("\n").split("\t")
            label = fields[-1].strip('"')
            folder = label.split("/")[0]
            if folder in PALETTE_FOLDERS and not label.endswith("_ls"):
                by_command.setdefault(int(fields[1]), label)
                by_set.setdefault(label, []).append(int(fields[1]))
    return by_command, by_set


PALETTE_FOLDERS = ("Notes", "Accidentals", "Articulations", "Expressions", "Tuplets", "Rests", "Clefs",
                   "Ottavas", "TimeSignatures", "KeySignatures", "BarlinesRepeats", "Tempo", "Dynamics",
                   "TextTools")


def flat(items):
    out = []
    for item in items:
        if isinstance(item, list):
            out += flat(item)
        else:
            out.append(item)
    return out


# ---- state colours ----------------------------------------------------------------------------

class Look:
    """How one state paints: the two ink colours and an optional background (a rounded plate)."""

    def __init__(self, ink, accent, plate=None):
        self.ink, self.accent, self.plate = ink, accent, plate


def look(state, dark):
    base = state.replace("_LM", "").replace("_DM", "")
    if base.endswith("DM"):
        base, dark = base[:-2], True
    if base == "grey":
        return Look(DISABLED_DARK, "#5e5e5e") if dark else Look(DISABLED_LIGHT, "#b3b3b3")
    if base == "white":
        return Look("#ffffff", "#cfe6f8")
    if base == "down":
        return Look("#ffffff", "#ffffff", ACCENT_LIGHT if not dark else "#212121")
    if base == "over":
        return Look("#ffffff", "#8cc4ef") if dark else Look(ACCENT_HOVER, ACCENT_HOVER)
    if base == "off":
        return Look(DARK_TEXT, "#757575") if dark else Look(LIGHT_TEXT, "#cccccc")
    # color, up, up_over, on
    return Look(DARK_TEXT, "#5aa9e6") if dark else Look(LIGHT_TEXT, ACCENT_LIGHT)


def paint(shapes, lk):
    return v.recolour(shapes, {palette.INK: lk.ink, palette.ACCENT: lk.accent})


# ---- image designs ----------------------------------------------------------------------------

def sub_window(stem, state, size):
    w, h = size
    kind = stem.split("_")[0]
    close = kind == "close"
    backgrounds = {"over": "#e81123" if close else "#c6c6c6", "down": "#a50d18" if close else "#a9a9a9"}
    strokes = {"up": LIGHT_TEXT, "grey": "#a3a3a3", "over": "#ffffff" if close else "#1e1e1e",
               "down": "#ffffff" if close else "#000000"}
    colour = strokes[state]
    width = 1.5 if close else 1.2
    shapes = []
    if state in backgrounds:
        shapes.append(v.Fill(v.rect(0, 0, w, h), backgrounds[state]))
    if close:
        shapes += [v.Stroke(v.poly([(10.5, 8.5), (19.5, 17.5)], False), colour, width, "butt"),
                   v.Stroke(v.poly([(19.5, 8.5), (10.5, 17.5)], False), colour, width, "butt")]
    elif kind == "minimize":
        shapes.append(v.Stroke(v.poly([(10.5, 13.5), (19.5, 13.5)], False), colour, width, "butt"))
    elif kind == "maximize":
        shapes.append(v.Stroke(v.rect(10.5, 8.5, 9, 9), colour, width, "butt"))
    else:
        shapes += [v.Stroke(v.poly([(12.5, 8.5), (19.5, 8.5), (19.5, 15.5)], False), colour, width, "butt"),
                   v.Stroke(v.rect(10.5, 10.5, 7, 7), colour, width, "butt")]
    return shapes


def console_button(stem, lk, size):
    kind = stem.replace("DM", "")
    w, h = size
    drawing = {"play": interface.play_triangle, "stop": interface.stop_square,
               "rewind": interface.rewind_shape}[kind](palette.ACCENT)
    shapes = []
    if lk.plate:
        shapes.append(v.Fill(v.rrect(0.5, 0.5, w - 1, h - 1, 4), lk.plate))
    else:
        shapes.append(v.Stroke(v.rrect(0.5, 0.5, w - 1, h - 1, 4), lk.accent, 1))
    return shapes + paint(v.fit(drawing, (8, 7, w - 8, h - 7)), Look(lk.ink, lk.ink))


def fader_knob(lk, size):
    w, h = size
    return [v.Fill(v.rrect(0.5, 0.5, w - 1, h - 1, 3), lk.plate or lk.accent),
            v.Fill(v.rect(2, h / 2 - 1, w - 4, 2), lk.ink if lk.plate else "#ffffff")]


def round_knob(lk, size):
    w, h = size
    return [v.Fill(v.circle(w / 2, h / 2, w / 2 - 1), lk.plate or lk.accent),
            v.Stroke(v.poly([(w / 2, h / 2), (w / 2, 4)], False), lk.ink if lk.plate else "#ffffff", 2)]


def fader_bar(dark, size):
    w, h = size
    return [v.Fill(v.rrect(0, 0, w, h, h / 2), "#5e5e5e" if dark else "#cccccc"),
            v.Fill(v.rrect(0, 0, w * 0.6, h, h / 2), "#5aa9e6" if dark else ACCENT_LIGHT)]


def fader_measure(dark, size):
    w, h = size
    colour = DARK_TEXT if dark else LIGHT_TEXT
    shapes = []
    for i in range(11):
        x = 1 + i * (w - 2) / 10
        tall = h if i % 5 == 0 else h / 2
        shapes.append(v.Fill(v.rect(x - 0.5, h - tall, 1, tall), colour if i % 5 == 0 else "#939393"))
    return shapes


def option_switch(state, size):
    w, h = size
    dark = state.endswith("DM")
    base = state[:-2] if dark else state
    on = base in ("on", "over")
    track = {"on": ACCENT_LIGHT, "off": "#757575" if dark else "#cccccc", "over": ACCENT_HOVER,
             "grey": "#5e5e5e" if dark else "#e0e0e0"}[base]
    knob = "#ffffff" if base != "grey" else ("#777777" if dark else "#b3b3b3")
    r = h / 2 - 1
    return [v.Fill(v.rrect(1, 1, w - 2, h - 2, r), track),
            v.Fill(v.circle(w - 1 - r if on else 1 + r, h / 2, r - 2), knob),
            v.Stroke(v.rrect(1, 1, w - 2, h - 2, r), "#1f5074" if base != "grey" else knob, 0.8)]


# The combo box's drop-down arrow: one colour per state, as the combo-box style expects.
ARROW_COLOURS = {"up": (LIGHT_TEXT, DARK_TEXT), "over": (ACCENT_LIGHT, "#ffffff"), "down": (ACCENT_HOVER, ACCENT_LIGHT),
                 "grey": ("#b3b3b3", DISABLED_DARK)}


def triangle_arrow(state, dark, size):
    w, h = size
    return [v.Fill(v.poly([(0, 0), (w, 0), (w / 2, h)]), ARROW_COLOURS[state][1 if dark else 0])]


def ui_image(folder, stem, state, size):
    """An interface picture of a state, fitted into its image size."""
    lk = look(state or "color", stem.endswith("DM"))
    w, h = size
    design_stem = stem[:-2] if stem.endswith("DM") and stem[:-2] in interface.DESIGNS else stem
    shapes = flat(interface.DESIGNS[design_stem]())
    # Uniform scale from the 24 grid: strokes keep one weight across a tool bar.
    k = min(w, h) * (0.8 if min(w, h) <= 24 else 0.68) / 24
    if 2 * w < h:  # the narrow end buttons: the width holds the picture
        k = min(1.6 * w, 0.8 * h) / 24
    shapes = v.transform(shapes, k, (w - 24 * k) / 2, (h - 24 * k) / 2)
    out = []
    if lk.plate:
        out.append(v.Fill(v.rrect(0.5, 0.5, w - 1, h - 1, 3), lk.plate))
    return out + paint(shapes, lk)


def image_size(folder, stem, square):
    top = folder.split("/")[0]
    if top == "palettes":
        sub = folder.split("/")[1] if "/" in folder else ""
        if stem.startswith("empty_"):
            return (30, 30) if stem == "empty_small" else (68, 30)
        return palette.image_size(sub, stem, square)
    if stem.startswith("NarrowButton"):
        return (15, 45)
    if top == "toolbars":
        return (44, 44)
    if top == "sub_window":
        return (30, 28)
    if top == "statusbar":
        return (30, 20)
    if top == "task_window":
        return (16, 16) if stem == "Task_CloseWindow" else (48, 48)
    if top in ("miniconsole", "midiconsole"):
        base = stem.replace("DM", "")
        sizes = {"play": (29, 27), "stop": (29, 27), "rewind": (29, 27), "faderKnob": (12, 20),
                 "roundKnob": (24, 24), "faderBar": (100, 6), "faderBarMeasure": (100, 8), "option": (36, 18),
                 "arrow": (8, 6), "MiniConsole": (44, 44)}
        return sizes.get(base, (24, 24))
    if top == "guch":
        return (32, 32) if stem == "MOUSE" else (30, 30)
    sizes = {"kara_ball": (32, 32), "kara_ball2": (32, 32), "TIFF": (32, 32), "ZAV": (32, 32), "macclose": (14, 14),
             "PBScVTh": (12, 40), "PBScVTr": (12, 40), "StepRec": (20, 20)}
    return sizes.get(stem, (16, 16))


def image_shapes(folder, stem, state, size):
    top = folder.split("/")[0]
    lk = look(state or "color", stem.endswith("DM"))
    if top == "palettes":
        sub = folder.split("/")[1] if "/" in folder else ""
        if stem.startswith("empty_"):
            w, h = size
            return [v.Fill(v.rrect(0.5, 0.5, w - 1, h - 1, 3), "#f6f6f6"),
                    v.Stroke(v.rrect(1.5, 1.5, w - 3, h - 3, 3), "#cccccc", 1)]
        square = stem.endswith("_ls")
        base = stem[:-3] if square else stem
        return paint(palette.fitted(flat(palette.design(sub, base, square)), size), lk)
    if top == "sub_window":
        return sub_window(stem, state, size)
    base = stem.replace("DM", "")
    if top in ("miniconsole", "midiconsole"):
        dark = "DM" in stem or (state or "").endswith("DM")
        if base in ("play", "stop", "rewind"):
            return console_button(stem, lk, size)
        if base == "faderKnob":
            return fader_knob(lk, size)
        if base == "roundKnob":
            return round_knob(lk, size)
        if base == "faderBar":
            return fader_bar(dark, size)
        if base == "faderBarMeasure":
            return fader_measure(dark, size)
        if base == "option":
            return option_switch(state, size)
        if base == "arrow":
            return triangle_arrow(state, dark, size)
    return ui_image(folder, stem, state, size)


def split_path(path):
    rel = path[len(":/icons/"):]
    folder, name = os.path.split(rel)
    m = NAME_RE.match(name)
    if m:
        return folder, m.group(1), m.group(2), m.group(3)
    stem, ext = os.path.splitext(name)
    return folder, stem, None, ext[1:]


def make_image(path):
    folder, stem, state, ext = split_path(path)
    size = image_size(folder, stem, stem.endswith("_ls"))
    shapes = image_shapes(folder, stem, state, size)
    if ext == "svg":
        return v.svg(size[0], size[1], shapes), (size, shapes)
    return v.png_bytes(v.rasterise(size[0], size[1], shapes)), (size, shapes)


# ---- cursors ----------------------------------------------------------------------------------

CURSOR_SIZE = 32
_NOTE_VALUES = {"000": ("nuta01", palette.HEAD_BREVE), "001": ("nuta02", palette.HEAD_WHOLE),
                "002": ("nuta03", palette.HEAD_HOLLOW), "004": ("nuta04", palette.HEAD_FILLED),
                "008": ("nuta05", palette.HEAD_FILLED), "016": ("nuta06", palette.HEAD_FILLED),
                "032": ("nuta07", palette.HEAD_FILLED), "064": ("nuta09", palette.HEAD_FILLED),
                "128": ("nuta10", palette.HEAD_FILLED)}
# Beam variants of the note cursors: the family digit -> the beam tool's palette set.
_BEAM_FAMILIES = {"2": "nuta12", "3": "nuta14", "4": "nuta13", "6": "nuta12", "7": "nuta14", "8": "nuta13"}


def arrow_pointer():
    return [v.Fill(v.poly([(0, 0), (0, 17), (4.5, 13), (7.5, 20), (10, 19), (7, 12), (12.5, 12)]), palette.INK)]


def cursor_design(stem, command_set):
    """The drawing (24 grid or font units), its hot spot in the same units or None for the
    drawing's centre, and whether the hot spot is the pointer's tip at the image's corner."""
    m = re.match(r"^([1-8])NN(\d{3})$", stem)
    if m:
        family, value = m.groups()
        set_stem, head = _NOTE_VALUES[value]
        if family in _BEAM_FAMILIES:
            shapes = flat(palette.design("Notes", _BEAM_FAMILIES[family]))
            return shapes, (palette.glyph_width(head) / 2 + 2 * palette.S, 0), False
        shapes = flat(palette.design("Notes", set_stem))
        return shapes, (palette.glyph_width(head) / 2, 0), False
    specials = {
        "1ECPERC": lambda: palette.glyph(palette.CLEF_PERC, 0, 0),
        "ProgramChange": lambda: palette.glyph(0xD0, 0, 0),
        "1EText": lambda: interface.label("T", 12, 12, 18, palette.INK),
        "Paste": interface.clipboard, "Shape": lambda: flat(palette.nudge()),
        "GRCT": lambda: interface.label("C7", 12, 12, 12, palette.INK),
        "MidiShuttle": lambda: interface.DESIGNS["ShuttleToggle"](),
        "hand1": interface.hand, "hand2": lambda: [interface.fill(v.rrect(5, 8, 13, 13, 4), palette.INK)],
        "BUT_D": lambda: [interface.fill(v.circle(12, 12, 5), palette.INK)],
        "BUT_X": lambda: interface.x_mark(12, 12, 5, palette.INK, 3),
        "BUT_T1": lambda: [interface.outline([("M", 3, 15), ("Q", 12, 5, 21, 15)], palette.INK, 3)],
        "BUT_T2": lambda: interface.fret_grid(),
        "SelBmp": lambda: interface.DESIGNS["Select Region"](),
        "Zoom": lambda: interface.magnifier(),
        "ZoomVert": lambda: interface.magnifier() + [interface.line([(10, 6), (10, 14)], palette.INK)],
        "ZoomHorz": lambda: interface.magnifier() + [interface.line([(6, 10), (14, 10)], palette.INK)],
        "SHIF": lambda: interface.DESIGNS["Reposition"](),
        "HidSym": lambda: interface.eye(True),
    }
    pointer_tips = {"PBSelect": [], "cursor1": [], "SArrows": interface.arrow((12, 12), (22, 12), palette.INK),
                    "DelAny": interface.x_mark(17, 17, 4, palette.INK, 2.5)}
    if stem in pointer_tips:
        return arrow_pointer() + flat(pointer_tips[stem]), (0, 0), True
    if stem in specials:
        shapes = flat(specials[stem]())
        if stem in ("Zoom", "ZoomVert", "ZoomHorz"):
            return shapes, (10, 10), False
        return shapes, None, False
    m = re.match(r"^1ecirc_([a-j])$", stem, re.I)
    if m:
        return flat(palette.circled(m.group(1).upper(), False)), None, False
    return flat(palette.design(*command_set.split("/"))), None, False


def cursor_image(stem, state, command_set):
    """A 32 x 32 cursor picture and its hot spot."""
    shapes, hot, tip = cursor_design(stem, command_set)
    shapes = v.recolour(shapes, {palette.INK: "#000000", palette.ACCENT: "#000000"})
    if tip:
        box, k = (1, 1), 1.3
        moved = v.transform(shapes, k, box[0], box[1])
        hot_xy = (1, 1)
    else:
        b = v.bounds(shapes)
        bw, bh = b[2] - b[0], b[3] - b[1]
        k = min(22 / bw, 24 / bh)
        dx = 8 + (22 - bw * k) / 2 - b[0] * k
        dy = 7 + (24 - bh * k) / 2 - b[1] * k
        moved = v.transform(shapes, k, dx, dy)
        if hot is None:
            hot = ((b[0] + b[2]) / 2, (b[1] + b[3]) / 2)
        hot_xy = (int(hot[0] * k + dx), int(hot[1] * k + dy))
    symbol = v.rasterise(CURSOR_SIZE, CURSOR_SIZE, moved)
    # A white halo keeps the black symbol visible on a dark page or window.
    alpha = symbol.getchannel("A").point(lambda a: 255 if a > 40 else 0).filter(ImageFilter.MaxFilter(3))
    image = Image.new("RGBA", (CURSOR_SIZE, CURSOR_SIZE), (255, 255, 255, 0))
    image.putalpha(alpha)
    image = Image.alpha_composite(image, symbol)
    if not tip and state:
        mark = (interface.plus_mark(4, 4, 3, "#0b74c3") if state.startswith("ins")
                else interface.x_mark(4, 4, 2.5, "#d9342b"))
        if state.endswith("UP") or state.endswith("DOWN"):
            mark += interface.arrow((28, 9 if state.endswith("UP") else 1), (28, 1 if state.endswith("UP") else 9),
                                    "#0b74c3")
        image = Image.alpha_composite(image, v.rasterise(CURSOR_SIZE, CURSOR_SIZE, flat(mark)))
    return image, hot_xy


def cur_bytes(image, hot):
    """One-image Windows cursor file: 32-bit BGRA rows bottom-up and the AND mask."""
    w = h = CURSOR_SIZE
    pixels = image.tobytes()
    xor = bytearray()
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row_mask = 0
        for x in range(w):
            r, g, b, a = pixels[(y * w + x) * 4:(y * w + x) * 4 + 4]
            xor += bytes((b, g, r, a))
            if a == 0:
                row_mask |= 1 << (w - 1 - x)
        mask += struct.pack(">I", row_mask)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    body = header + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", w, h, 0, 0, hot[0], hot[1], len(body), 22)
    return directory + body


def split_cursor(path):
    name = os.path.basename(path)[:-len(".cur")]
    m = re.match(r"^(.*)_(ins|del|insUP|delUP|insDOWN|delDOWN)$", name)
    return (m.group(1), m.group(2)) if m else (name, None)


def cursor_command_sets(cursor_rows, by_command):
    """Cursor file name -> the palette set of its tool, through the tool's command id."""
    out = {}
    for key, path in cursor_rows:
        name = os.path.basename(path)
        _, state = split_cursor(path)
        command = key - 512 if state and state.startswith("del") else key
        if command in by_command and name not in out:
            out[name] = by_command[command]
    return out


# ---- outputs ----------------------------------------------------------------------------------

def qrc(prefix, files):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="%s">' % prefix]
    lines += ["  <file>%s</file>" % f.replace("&", "&amp;") for f in sorted(files)]
    lines += ["</qresource>", "</RCC>", ""]
    return "\n".join(lines).encode("utf-8")


def contact_sheet(images):
    """Every palette and tool-bar set: its light-theme picture on the light window colour beside
    its dark-theme picture on the dark window colour."""
    sets = {}
    for path, (size, _) in images.items():
        folder, stem, state, _ = split_path(path)
        top = folder.split("/")[0]
        if top not in ("palettes", "toolbars", "task_window", "statusbar") or state is None:
            continue
        entry = sets.setdefault((folder, stem.replace("DM", "")), {})
        entry[state + ("DM" if stem.endswith("DM") else "")] = path
    cell_w, cell_h, per_row = 72, 50, 8
    keys = sorted(sets)
    rows = (len(keys) + per_row - 1) // per_row
    sheet = Image.new("RGBA", (per_row * 2 * cell_w, rows * cell_h), (255, 255, 255, 255))
    for i, key in enumerate(keys):
        states = sets[key]
        light = next((states[s] for s in ("color", "up_over_LM", "up", "up_over") if s in states), None)
        dark = next((states[s] for s in ("white", "up_over_DM", "upDM", "up_over") if s in states), light)
        x = (i % per_row) * 2 * cell_w
        y = (i // per_row) * cell_h
        for j, (path, bg) in enumerate(((light, (0xec, 0xec, 0xec)), (dark, (0x3a, 0x3a, 0x3a)))):
            cell = Image.new("RGBA", (cell_w, cell_h), bg + (255,))
            if path:
                size, shapes = images[path]
                pic = v.rasterise(size[0], size[1], shapes)
                cell.alpha_composite(pic, ((cell_w - size[0]) // 2, (cell_h - size[1]) // 2))
            sheet.paste(cell, (x + j * cell_w, y))
    return v.png_bytes(sheet.convert("RGB").quantize(64, dither=Image.Dither.NONE))


# Images the code names by path rather than through the tables: the task window's title bar (a
# band the widget stretches) and its logo (the program's name beside a quaver, on the band).
TASK_TITLE_BAR = ":/icons/task_window/TaskWindowTitleBar.svg"
TASK_LOGO = ":/icons/task_window/TaskWindowLogo.svg"


def task_window_image(path):
    if path == TASK_TITLE_BAR:
        w, h = 600, 90
        shapes = [v.Fill(v.rect(0, 0, w, h), ACCENT_HOVER), v.Fill(v.rect(0, 0, w, h * 0.62), ACCENT_LIGHT),
                  v.Fill(v.rect(0, h - 3, w, 3), "#ffffff")]
    else:
        w, h = 260, 60
        quaver = interface.music(flat(palette.note(0, 0, 1)), 26, h / 2, 44)
        shapes = v.recolour(quaver, {palette.INK: "#ffffff"}) + interface.label("Quavermont", 150, h / 2, 26, "#ffffff")
    return v.svg(w, h, shapes), ((w, h), shapes)


# Legends of the structure dialogs' visibility check boxes, named by path in the code: the System
# Manager's runs along its voice check boxes, the re-link dialog's stands under the check column.
SYSTEM_VISIBILITY_LINE = ":/icons/other/systemVisibilityLine.svg"
RELINK_VISIBILITY_LINE = ":/icons/other/relinkVisibilityLine.svg"


def visibility_line_image(path):
    if path == SYSTEM_VISIBILITY_LINE:
        w, h = 240, 12
        shapes = [v.Stroke(v.poly([(2, 3), (2, 9), (w - 2, 9), (w - 2, 3)], closed=False), ACCENT_LIGHT, 1.5)]
        shapes += [v.Stroke(v.poly([(x, 9), (x, 3)], closed=False), ACCENT_LIGHT, 1.5)
                   for x in (w * 0.25, w * 0.5, w * 0.75)]
    else:
        w, h = 16, 24
        shapes = [v.Stroke(v.poly([(8, 2), (8, 20)], closed=False), ACCENT_LIGHT, 1.5),
                  v.Fill(v.poly([(3, 15), (13, 15), (8, 22)]), ACCENT_LIGHT)]
    return v.svg(w, h, shapes), ((w, h), shapes)


def build(hot_spots=None):
    """Every output file: relative path -> bytes; hot_spots, when given, receives each cursor
    file's hot spot."""
    outputs = {}
    images = {}
    for _, path in read_table("image_paths.txt"):
        if path in images:
            continue
        data, drawing = make_image(path)
        images[path] = drawing
        outputs[os.path.join("resources", "icons", path[len(":/icons/"):])] = data
    for path in (TASK_TITLE_BAR, TASK_LOGO):
        data, drawing = task_window_image(path)
        images[path] = drawing
        outputs[os.path.join("resources", "icons", path[len(":/icons/"):])] = data
    for path in (SYSTEM_VISIBILITY_LINE, RELINK_VISIBILITY_LINE):
        data, drawing = visibility_line_image(path)
        images[path] = drawing
        outputs[os.path.join("resources", "icons", path[len(":/icons/"):])] = data
    icon_files = [p[len(":/icons/"):] for p in images] + sorted(HAND_DRAWN)
    outputs[os.path.join("resources", "icons", "icons.qrc")] = qrc("/icons", icon_files)

    by_command, _ = palette_tools()
    cursor_rows = read_table("cursor_paths.txt")
    sets = cursor_command_sets(cursor_rows, by_command)
    cursor_files = []
    for _, path in cursor_rows:
        rel = path[len(":/cursors/"):]
        if rel in cursor_files:
            continue
        cursor_files.append(rel)
        stem, state = split_cursor(path)
        image, hot = cursor_image(stem, state, sets.get(os.path.basename(path)))
        outputs[os.path.join("resources", "cursors", rel)] = cur_bytes(image, hot)
        if hot_spots is not None:
            hot_spots[os.path.join("resources", "cursors", rel)] = hot
    outputs[os.path.join("resources", "cursors", "cursors.qrc")] = qrc("/cursors", cursor_files)
    outputs[os.path.join("docs", "icon-sample.png")] = contact_sheet(images)
    return outputs


def icotool_mismatches(cursors):
    """The cursor files (relative path -> hot spot) that Debian's icotool does not list as one
    32 x 32, 32-bit cursor with that hot spot; None when icotool is not installed."""
    import shutil
    import subprocess
    if not shutil.which("icotool"):
        return None
    names = sorted(cursors)
    listing = subprocess.run(["icotool", "-l"] + [os.path.join(ROOT, n) for n in names], capture_output=True,
                             text=True, check=False).stdout.splitlines()
    if len(listing) != len(names):
        return ["icotool listed %d cursors of %d files" % (len(listing), len(names))]
    expected = "--cursor --index=1 --width=32 --height=32 --bit-depth=32 --palette-size=0 --hotspot-x=%d --hotspot-y=%d"
    return [n for n, line in zip(names, listing) if line.strip() != expected % cursors[n]]


def existing_files():
    found = set()
    for base in (ICONS, CURSORS):
        for dirpath, _, files in os.walk(base):
            for f in files:
                rel = os.path.relpath(os.path.join(dirpath, f), ROOT)
                if os.path.basename(rel) in HAND_DRAWN or os.path.basename(rel) == "README":
                    continue
                found.add(rel)
    return found


def main(argv):
    check = "--check" in argv
    hot_spots = {}
    outputs = build(hot_spots)
    stale = existing_files() - set(outputs)
    if check:
        bad = []
        for rel, data in sorted(outputs.items()):
            full = os.path.join(ROOT, rel)
            if not os.path.exists(full):
                bad.append("missing: " + rel)
            else:
                with open(full, "rb") as f:
                    if f.read() != data:
                        bad.append("differs: " + rel)
        bad += ["not made by the generator: " + rel for rel in sorted(stale)]
        if not bad:
            unread = icotool_mismatches(hot_spots)
            if unread is None:
                print("icotool (icoutils) not installed: the cursors were not read back")
            else:
                bad += ["icotool does not read the cursor as written: " + rel for rel in unread]
        for line in bad[:40]:
            print(line)
        if bad:
            print("%d of %d files are not what tools/icons/generate_icons.py makes" % (len(bad), len(outputs)))
            return 1
        print("%d files current" % len(outputs))
        return 0
    for rel in stale:
        os.remove(os.path.join(ROOT, rel))
    for rel, data in outputs.items():
        full = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    print("wrote %d files" % len(outputs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
