"""Pixel boxes of the engraved symbols: heads, stems, flags, rests, accidentals, clefs, key and time
signatures and dots, in page pixels.

The engraver's SVG of a page is drawn again with every symbol of interest in a colour of its own and
everything else invisible, without anti-aliasing; the pixels of each colour give the symbol's box.
Stems are drawn in a second pass, so a head keeps the column its stem covers. Each look tags its
SVG in its own way (Verovio's element classes, LilyPond's grob attributes); the boxes file has one
symbol a line, as the engraved test pages' truth does:

    kind left top right bottom key=value...     (right and bottom exclusive)
"""
import os
import re
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image

SVG = "http://www.w3.org/2000/svg"
XLINK = "http://www.w3.org/1999/xlink"
ET.register_namespace("", SVG)
ET.register_namespace("xlink", XLINK)
HREF = f"{{{XLINK}}}href"

# SMuFL code points (Verovio writes them into the glyph ids)
HEADS = {0xE0A0: 0, 0xE0A2: 0, 0xE0A3: 1, 0xE0A4: 2}  # duration log; breve drawn as whole
RESTS = {0xE4E3: 0, 0xE4E4: 1, 0xE4E5: 2, 0xE4E6: 3, 0xE4E7: 4, 0xE4E8: 5, 0xE4E9: 6, 0xE4EA: 7}
ACCIDENTALS = {0xE260: "-1/2", 0xE261: "0", 0xE262: "1/2", 0xE263: "1", 0xE264: "-1"}
CLEFS = {0xE050: "clefs.G", 0xE052: "clefs.G", 0xE053: "clefs.G", 0xE062: "clefs.F", 0xE05C: "clefs.C"}
FLAGS = {0xE240: (1, 1), 0xE241: (1, -1), 0xE242: (2, 1), 0xE243: (2, -1), 0xE244: (3, 1), 0xE245: (3, -1),
         0xE246: (4, 1), 0xE247: (4, -1), 0xE248: (5, 1), 0xE249: (5, -1)}
TIME_DIGITS = {0xE080 + d: d for d in range(10)}
TIME_SYMBOLS = {0xE08A: "C", 0xE08B: "cut"}


class Symbol:
    """One tagged symbol: its kind, values and the SVG elements drawn in its colour."""

    def __init__(self, kind, values, elements, second_pass=False):
        self.kind, self.values, self.elements, self.second_pass = kind, dict(values), elements, second_pass
        self.box = None


def colour(index):
    """A colour of its own for symbol index (from 1): never black or white."""
    v = index + 1
    return f"#{(v >> 16) & 255:02x}{(v >> 8) & 255:02x}{v & 255:02x}"


def _code(use):
    m = re.match(r"#?([0-9A-Fa-f]{4})-", use.get(HREF, ""))
    return int(m.group(1), 16) if m else None


def tag_verovio(root):
    """Symbols of a Verovio page, and staff lines as (y, x0, x1) in SVG units of the inner view."""
    symbols, lines = [], []

    def uses(g):
        return [u for u in g.iter(f"{{{SVG}}}use")]

    def scale(u):
        m = re.search(r"scale\((-?[\d.]+)", u.get("transform", ""))
        return float(m.group(1)) if m else 1.0

    parent = {c: p for p in root.iter() for c in p}
    full = max((scale(u) for u in root.iter(f"{{{SVG}}}use") if _code(u) in HEADS), default=1.0)

    def grace(u):  # cue-sized: a grace note
        return int(scale(u) < 0.9 * full)

    for g in root.iter(f"{{{SVG}}}g"):
        cls = (g.get("class") or "").split()
        if not cls:
            continue
        kind = cls[0]
        if kind == "staff":
            for p in g.findall(f"{{{SVG}}}path"):
                m = re.match(r"M(-?[\d.]+) (-?[\d.]+) L(-?[\d.]+) (-?[\d.]+)", p.get("d", ""))
                if m and m.group(2) == m.group(4):
                    lines.append((float(m.group(2)), float(m.group(1)), float(m.group(3))))
        elif kind == "notehead":
            for u in uses(g):
                if _code(u) in HEADS:
                    symbols.append(Symbol("head", {"dur": HEADS[_code(u)], "grace": grace(u)}, [u]))
        elif kind == "stem":
            path = g.find(f"{{{SVG}}}path")
            if path is None:
                continue
            m = re.match(r"M(-?[\d.]+) (-?[\d.]+) L(-?[\d.]+) (-?[\d.]+)", path.get("d", ""))
            up = bool(m) and float(m.group(4)) < float(m.group(2))
            flags = 0
            for u in uses(g):
                if _code(u) in FLAGS:
                    flags = FLAGS[_code(u)][0]
                    symbols.append(Symbol("flag", {"dir": 1 if up else -1}, [u]))
            heads = [u for u in uses(parent.get(g, g)) if _code(u) in HEADS]
            symbols.append(Symbol("stem", {"dir": 1 if up else -1, "flags": flags,
                                           "grace": grace(heads[0]) if heads else 0}, [path], second_pass=True))
        elif kind in ("rest", "mRest"):
            for u in uses(g):
                if _code(u) in RESTS:
                    symbols.append(Symbol("rest", {"dur": RESTS[_code(u)]}, [u]))
        elif kind == "accid":
            for u in uses(g):
                if _code(u) in ACCIDENTALS:
                    symbols.append(Symbol("accidental", {"alter": ACCIDENTALS[_code(u)]}, [u]))
        elif kind == "keySig":
            glyphs = [u for u in uses(g) if _code(u) in ACCIDENTALS]
            for u in glyphs:
                symbols.append(Symbol("keyglyph", {"alter": ACCIDENTALS[_code(u)]}, [u]))
            if glyphs:
                symbols.append(Symbol("key", {"alter": ACCIDENTALS[_code(glyphs[0])], "count": len(glyphs)},
                                      glyphs))
        elif kind == "clef":
            for u in uses(g):
                if _code(u) in CLEFS:
                    symbols.append(Symbol("clef", {"glyph": CLEFS[_code(u)]}, [u]))
        elif kind == "meterSig":
            parts = [u for u in uses(g) if _code(u) in TIME_DIGITS or _code(u) in TIME_SYMBOLS]
            if not parts:
                continue
            symbol = [TIME_SYMBOLS[_code(u)] for u in parts if _code(u) in TIME_SYMBOLS]
            if symbol:
                fraction = {"C": "4/4", "cut": "2/2"}[symbol[0]]
                symbols.append(Symbol("time", {"fraction": fraction, "symbol": symbol[0]}, parts))
            else:
                rows = {}
                for u in parts:
                    y = float(re.search(r"translate\([^,]+,\s*(-?[\d.]+)", u.get("transform", "")).group(1))
                    rows.setdefault(y, []).append(TIME_DIGITS[_code(u)])
                if len(rows) == 2:
                    top, bottom = (int("".join(str(d) for d in rows[y])) for y in sorted(rows))
                    symbols.append(Symbol("time", {"fraction": f"{top}/{bottom}", "symbol": "numbers"}, parts))
        elif kind == "dots":
            dots = list(g.iter(f"{{{SVG}}}ellipse"))
            if dots:
                symbols.append(Symbol("dots", {"count": len(dots)}, dots))
    return symbols, lines


def colour_svg(root, symbols, second_pass):
    """The page's SVG text with the symbols of one pass in their colours and all else invisible:
    every colour becomes the current colour, transparent at the root and the symbol's own on it."""
    painted = {}
    for i, s in enumerate(symbols):
        if s.second_pass == second_pass:
            for e in s.elements:
                painted[id(e)] = colour(i)
    saved = []
    for e in root.iter():
        saved.append((e, dict(e.attrib)))
        for key in ("fill", "stroke"):
            if e.get(key) not in (None, "none", "currentColor", "transparent"):
                e.set(key, "currentColor")
        e.attrib.pop("color", None)
        c = painted.get(id(e))
        if c:
            e.set("fill", c)
            e.set("color", c)
    saved.append((root, dict(root.attrib)))
    root.set("fill", "none")
    root.set("color", "transparent")
    root.set("shape-rendering", "crispEdges")
    text = ET.tostring(root, encoding="unicode")
    for e, attrib in saved:
        e.attrib.clear()
        e.attrib.update(attrib)
    return text


def render_boxes(root, symbols, size, work):
    """Fills each symbol's box (left, top, right, bottom in pixels of a size = (w, h) page)."""
    for second in (False, True):
        if not any(s.second_pass == second for s in symbols):
            continue
        svg = os.path.join(work, "boxes.svg")
        png = os.path.join(work, "boxes.png")
        with open(svg, "w") as f:
            f.write(colour_svg(root, symbols, second))
        subprocess.run(["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), "-f", "png", "-o", png, svg],
                       check=True)
        with Image.open(png) as im:
            rgba = np.asarray(im.convert("RGBA"))
        boxes = boxes_of_colours(rgba)
        for i, s in enumerate(symbols):
            if s.second_pass == second and i in boxes:
                s.box = boxes[i]
                if s.kind == "staffsymbol":
                    s.values["rows"] = line_rows(rgba, s.box, colour(i))


def line_rows(rgba, box, hex_colour):
    """Middles of the horizontal lines drawn in one colour within a box."""
    l, t, r, b = box
    want = np.array([int(hex_colour[k:k + 2], 16) for k in (1, 3, 5)])
    mask = (rgba[t:b, l:r, :3] == want).all(axis=2) & (rgba[t:b, l:r, 3] == 255)
    full = mask.sum(axis=1) > 0.5 * (r - l)
    rows, start = [], None
    for y, on in enumerate(list(full) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            rows.append(t + (start + y - 1) / 2.0 + 0.5)
            start = None
    return rows


def boxes_of_colours(rgba):
    """{index: (left, top, right, bottom)} of every opaque colour; index as colour() encodes it."""
    opaque = rgba[..., 3] == 255
    ys, xs = np.nonzero(opaque)
    px = rgba[ys, xs, :3].astype(np.int64)
    index = (px[:, 0] << 16 | px[:, 1] << 8 | px[:, 2]) - 1
    out = {}
    if not len(index):
        return out
    order = np.argsort(index, kind="stable")
    index, ys, xs = index[order], ys[order], xs[order]
    starts = np.flatnonzero(np.r_[True, index[1:] != index[:-1]])
    ends = np.r_[starts[1:], len(index)]
    for a, b in zip(starts, ends):
        out[int(index[a])] = (int(xs[a:b].min()), int(ys[a:b].min()), int(xs[a:b].max()) + 1, int(ys[a:b].max()) + 1)
    return out


def verovio_page(svg_path, size, work):
    """Boxes and staves of one Verovio SVG page rendered at size (w, h) pixels."""
    tree = ET.parse(svg_path)
    root = tree.getroot()
    symbols, lines = tag_verovio(root)
    render_boxes(root, symbols, size, work)
    # staff line rows: the inner view maps onto the whole page
    inner = next(e for e in root.iter(f"{{{SVG}}}svg") if e.get("class") == "definition-scale")
    vb = [float(v) for v in inner.get("viewBox").split()]
    margin = next(g for g in root.iter(f"{{{SVG}}}g") if g.get("class") == "page-margin")
    tx, ty = (float(v) for v in re.findall(r"-?[\d.]+", margin.get("transform")))
    sx, sy = size[0] / vb[2], size[1] / vb[3]
    staff_lines = [((y + ty) * sy, (x0 + tx) * sx, (x1 + tx) * sx) for y, x0, x1 in lines]
    return finish(symbols, staff_lines)


LILYPOND_CLEFS = {"clefs.G": "clefs.G", "clefs.F": "clefs.F", "clefs.C": "clefs.C", "clefs.G_change": "clefs.G",
                  "clefs.F_change": "clefs.F", "clefs.C_change": "clefs.C"}


def tag_lilypond(root):
    """Symbols of a LilyPond SVG page whose grobs carry the classes lilypond_writer tags them with
    ("qm <kind> <values>")."""
    symbols = []
    for g in root.iter(f"{{{SVG}}}g"):
        cls = (g.get("class") or "").split(" ", 2)
        if len(cls) < 2 or cls[0] != "qm":
            continue
        kind, info = cls[1], (cls[2] if len(cls) > 2 else "").split()
        if kind == "head":
            symbols.append(Symbol("head", {"dur": min(2, int(info[0])), "grace": int(float(info[1]) < 0)}, [g]))
        elif kind == "stem":
            direction, beamed, dur, size = int(info[0]), info[1] == "b", int(info[2]), float(info[3])
            flags = 0 if beamed else max(0, dur - 2)
            symbols.append(Symbol("stem", {"dir": direction, "flags": flags, "grace": int(size < 0)}, [g],
                                  second_pass=True))
        elif kind == "flag":
            symbols.append(Symbol("flag", {}, [g]))
        elif kind == "rest" and info[0].lstrip("-").isdigit():
            symbols.append(Symbol("rest", {"dur": int(info[0])}, [g]))
        elif kind == "accidental" and info:
            alter = info[0]
            if alter in ("1/2", "-1/2", "0", "1", "-1"):
                symbols.append(Symbol("accidental", {"alter": alter}, [g]))
        elif kind == "clef" and info and info[0] in LILYPOND_CLEFS:
            symbols.append(Symbol("clef", {"glyph": LILYPOND_CLEFS[info[0]]}, [g]))
        elif kind == "time":
            m = re.match(r"\((\d+) \. (\d+)\) (\S+)", " ".join(info))
            if m:
                fraction = f"{m.group(1)}/{m.group(2)}"
                symbol = {"4/4": "C", "2/2": "cut"}.get(fraction, "numbers") if m.group(3) == "C" else "numbers"
                symbols.append(Symbol("time", {"fraction": fraction, "symbol": symbol}, [g]))
        elif kind == "key":
            alters = re.findall(r"\. (-?[\d/]+)\)", " ".join(info))
            if alters:
                symbols.append(Symbol("key", {"alter": alters[0], "count": len(alters)}, [g]))
        elif kind == "dots" and info and info[0].isdigit():
            symbols.append(Symbol("dots", {"count": int(info[0])}, [g]))
        elif kind == "staff":
            symbols.append(Symbol("staffsymbol", {}, [g]))
    return symbols


def lilypond_page(svg_path, size, work):
    """Boxes and staves of one tagged LilyPond SVG page rendered at size (w, h) pixels."""
    root = ET.parse(svg_path).getroot()
    symbols = tag_lilypond(root)
    render_boxes(root, symbols, size, work)
    lines = []
    for s in symbols:
        if s.kind == "staffsymbol" and s.box and len(s.values.get("rows", [])) == 5:
            lines += [(y, s.box[0], s.box[2]) for y in s.values["rows"]]
    return finish([s for s in symbols if s.kind != "staffsymbol"], lines)


def staves_of(lines):
    """Staves (rows, left, right) from staff line segments (y, x0, x1): five rows a space apart."""
    rows = sorted({round(y, 2) for y, _, _ in lines})
    staves, i = [], 0
    while i + 4 < len(rows):
        group = rows[i:i + 5]
        gaps = np.diff(group)
        if gaps.max() - gaps.min() <= 0.2 * gaps.mean():
            segs = [(x0, x1) for y, x0, x1 in lines if group[0] - 0.5 <= y <= group[-1] + 0.5]
            staves.append((group, min(a for a, _ in segs), max(b for _, b in segs)))
            i += 5
        else:
            i += 1
    return staves


def finish(symbols, staff_lines):
    """The boxes file's items: staves (top first), then the symbols with box, staff, position and
    grace (unless the look said: a head under 80 % of the page's usual height)."""
    staves = staves_of(staff_lines)
    items = []
    for k, (rows, x0, x1) in enumerate(staves):
        rows_px = ",".join(f"{r:.2f}" for r in rows)
        items.append(("staff", (int(x0), int(rows[0]), int(np.ceil(x1)), int(np.ceil(rows[-1]))),
                      {"lines": 5, "rows": rows_px, "staff": k}))
    placed = [s for s in symbols if s.box is not None]
    heads = [s.box[3] - s.box[1] for s in placed if s.kind == "head"]
    usual_head = float(np.median(heads)) if heads else 0
    for s in placed:
        cy = (s.box[1] + s.box[3]) / 2.0
        values = dict(s.values)
        if staves:
            k = min(range(len(staves)), key=lambda j: abs((staves[j][0][0] + staves[j][0][-1]) / 2 - cy))
            rows = staves[k][0]
            values["staff"] = k
            space = (rows[-1] - rows[0]) / 4.0
            if s.kind == "head":
                values["pos"] = int(round((rows[2] - cy) / (space / 2.0)))
        if s.kind == "head" and "grace" not in values:
            values["grace"] = int(s.box[3] - s.box[1] < 0.8 * usual_head)
        items.append((s.kind, s.box, values))
    return items


def dumps(items):
    out = ["# kind left top right bottom values: boxes in page pixels, right and bottom exclusive; staff:",
           "# index of the staff (top first), rows the line middles; pos: staff position (0 the middle",
           "# line); dir: 1 up, -1 down; dur: duration log (0 whole, 2 quarter); flags: unbeamed flags"]
    for kind, box, values in items:
        vals = " ".join(f"{k}={values[k]}" for k in sorted(values))
        out.append(f"{kind} {box[0]} {box[1]} {box[2]} {box[3]} {vals}".rstrip())
    return "\n".join(out) + "\n"


def parse(text):
    items = []
    for line in text.splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        f = line.split()
        items.append((f[0], tuple(int(v) for v in f[1:5]), dict(v.split("=", 1) for v in f[5:])))
    return items


def transform(items, kind, params, shape, dpi):
    """The items of a clean page moved as degrade.degrade moved its ink (shape: the clean page's
    (h, w)); None for kinds that move nothing."""
    h, w = shape
    if kind == "rotate":
        a = np.radians(params["degrees"])
        cx, cy = w / 2.0, h / 2.0

        def move(x, y):  # the image turns counter-clockwise about its centre
            return (cx + (x - cx) * np.cos(a) + (y - cy) * np.sin(a),
                    cy - (x - cx) * np.sin(a) + (y - cy) * np.cos(a))
    elif kind in ("dpi200", "dpi150"):
        f = dpi / 300.0

        def move(x, y):
            return x * f, y * f
    elif kind == "warp":
        amp, waves, phase = params["amplitude_px"], params["waves"], params["phase"]

        def move(x, y):  # the page was read at (x + dx(y), y + dy(x)): ink moves the other way
            dy = np.rint(amp * np.sin(2 * np.pi * waves * x / w + phase))
            dx = np.rint(amp * 0.5 * np.sin(2 * np.pi * waves * y / h + phase))
            return x - dx, y - dy
    elif kind == "thick":
        return [(k, (b[0] - 1, b[1] - 1, b[2] + 1, b[3] + 1), v) if k != "staff" else (k, b, v)
                for k, b, v in items]
    else:
        return items
    out = []
    for k, b, v in items:
        xs, ys = zip(*(move(x, y) for x, y in ((b[0], b[1]), (b[2], b[1]), (b[0], b[3]), (b[2], b[3]))))
        box = (int(np.floor(min(xs))), int(np.floor(min(ys))), int(np.ceil(max(xs))), int(np.ceil(max(ys))))
        v = dict(v)
        if k == "staff":
            mid = (b[0] + b[2]) / 2.0
            v["rows"] = ",".join(f"{move(mid, float(r))[1]:.2f}" for r in v["rows"].split(","))
        out.append((k, box, v))
    return out


# A page whose solid heads' boxes miss the ink was laid out differently by the second engraving
# that made its boxes; a quarter of them off the ink marks such a page (on pages whose boxes are
# right, at most a seventh are).
OFF_INK_LIMIT = 0.25


def heads_off_ink(items, ink):
    """The share of the solid, full-size heads whose box is less than half ink, and their count."""
    cover = [ink[max(0, b[1]):b[3], max(0, b[0]):b[2]].mean() for k, b, v in items
             if k == "head" and int(v.get("dur", 0)) >= 2 and not int(v.get("grace", 0)) and b[2] > b[0] and b[3] > b[1]]
    return (sum(c < 0.5 for c in cover) / len(cover) if cover else 0.0), len(cover)


def aligned(items, ink):
    """Whether the page's boxes lie on its ink (see OFF_INK_LIMIT)."""
    return heads_off_ink(items, ink)[0] <= OFF_INK_LIMIT


def with_ink(items, ink):
    """The items whose box holds ink on the page (ink: boolean mask), and how many did not."""
    kept = [it for it in items if it[0] == "staff" or ink[max(0, it[1][1]):it[1][3], max(0, it[1][0]):it[1][2]].any()]
    return kept, len(items) - len(kept)
