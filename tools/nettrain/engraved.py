"""Held-out crops from the engraved test pages (tools/engravedpages: LilyPond pages with their
ground truth). These pages are never used for training; each net whose classes occur on them is
measured on the rectangles its callers would cut around the engraved symbols, with the same
geometry as the synthetic crops, and on rectangles around symbols of other kinds (its reject
class). Needs Pillow."""
import glob
import os

import numpy as np
from PIL import Image

import scenes

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = os.path.join(HERE, "..", "..", "src", "recognition", "analysis", "tests", "data", "engraved")


class Item:
    def __init__(self, line):
        fields = line.split()
        self.kind = fields[0]
        self.box = tuple(int(v) for v in fields[1:5])
        self.values = dict(f.split("=", 1) for f in fields[5:] if "=" in f)

    def get(self, key, default=None):
        return self.values.get(key, default)


class StaffPage:
    """What the geometry functions of scenes.py read of a page: staff space and middle line."""

    def __init__(self, rows):
        self.s = max(1, int(round((rows[-1] - rows[0]) / 4.0)))
        self.mid = int(round(rows[len(rows) // 2]))
        self.rows = rows

    def y(self, pos):
        return self.mid - pos * self.s / 2.0


def load_pages(folder=FOLDER):
    pages = []
    for truth in sorted(glob.glob(os.path.join(folder, "*.truth"))):
        tif = truth[:-len(".truth")] + ".tif"
        if not os.path.exists(tif):
            continue
        items = [Item(line) for line in open(truth) if line.strip() and not line.startswith("#")]
        image = np.asarray(Image.open(tif).convert("L"), dtype=np.uint8)
        pages.append((image, items))
    return pages


def staves(items):
    found = {}
    for item in items:
        if item.kind == "staff" and item.get("rows"):
            found[item.get("staff")] = StaffPage([float(v) for v in item.get("rows").split(",")])
    return found


MUSICAL_ACCIDENTALS = {"1/2": 120, "-1/2": 121, "0": 122, "-1": 123, "1": 124}
MUSICAL_CLEFS = {"clefs.G": 96, "clefs.F": 98, "clefs.C": 99, "clefs.G_change": 96, "clefs.F_change": 98,
                 "clefs.C_change": 99}
REST_CODES = {"0": 194, "1": 194, "2": 114, "3": 115, "4": 116, "5": 117}
MUSICAL_RESTS = {"0": 112, "1": 112, "2": 114, "3": 115, "4": 116, "5": 117, "6": 118, "7": 119}


def _positives(kind, items, staff_of):
    """(item, label) pairs of a scene kind's classes on one page."""
    out = []
    for it in items:
        k, v = it.kind, it.values
        if k == "head" and v.get("grace") == "0":
            dur = int(v.get("dur", "2"))
            on_line = int(v.get("pos", "1")) % 2 == 0
            if kind in ("noteheads", "solidnoteheads") and dur >= 1:
                out.append((it, 169 if dur == 1 else 170))
            elif kind in STEM_NOTE_LINES and dur >= 1 and on_line == STEM_NOTE_LINES[kind]:
                out.append((it, 169))
            elif dur == 0 and (kind == "whole" or (kind == "wholeonline" and on_line)
                               or (kind == "wholeinspace" and not on_line)):
                out.append((it, 97))
        elif k == "rest" and kind == "rests" and v.get("dur") in REST_CODES:
            out.append((it, REST_CODES[v["dur"]]))
        elif k == "rest" and kind == "musical" and v.get("dur") in MUSICAL_RESTS:
            out.append((it, MUSICAL_RESTS[v["dur"]]))
        elif k == "accidental" and kind == "musical" and v.get("alter") in MUSICAL_ACCIDENTALS:
            out.append((it, MUSICAL_ACCIDENTALS[v["alter"]]))
        elif k == "clef" and kind == "musical" and v.get("glyph") in MUSICAL_CLEFS:
            out.append((it, MUSICAL_CLEFS[v["glyph"]]))
        elif k == "dots" and kind == "dot" and v.get("count") == "1":
            out.append((it, 15))
        elif k == "fingering" and kind == "fingering" and v.get("text") in ("1", "2", "3", "4", "5"):
            out.append((it, 17 + int(v["text"])))
        elif k == "time" and kind == "semicircle":
            symbol = v.get("symbol", "C")  # the test pages draw 4/4 and 2/2 as symbols only
            out.append((it, 171 if symbol == "numbers" else {"4/4": 125, "2/2": 126}.get(v.get("fraction"), 171)))
        elif k == "tie" and kind == "shorttie":
            s = staff_of(it).s
            if it.box[2] - it.box[0] <= 4 * s:
                out.append((it, 208 if v.get("dir") == "1" else 207))
        elif k == "stem" and kind == "stemmiddles" and v.get("grace") == "0":
            if it.box[3] - it.box[1] >= 3 * staff_of(it).s:
                out.append((it, 191))
    return out


# The stem-note nets: whether each answers for heads on lines (or in spaces).
STEM_NOTE_LINES = {"stemnoteslines": True, "stemnotesspaces": False}


def off_centre_heads(kind, items, staff_of):
    """Stemmed heads of the other placement cut half a space above and below their centre: what
    the net sees when a search along a stem tries the neighbouring position (its reject class)."""
    out = []
    for it in items:
        if it.kind != "head" or it.get("grace") != "0" or int(it.get("dur", "2")) < 1:
            continue
        if (int(it.get("pos", "1")) % 2 == 0) == STEM_NOTE_LINES[kind]:
            continue
        p = staff_of(it)
        for shift in (-p.s / 2.0, p.s / 2.0):
            box = (it.box[0], it.box[1] + shift, it.box[2], it.box[3] + shift)
            out.append((scenes.g_stem_note(p, None, box), 171))
    return out


def whole_heads(items, staff_of):
    """Whole heads cut at their centre and half a space past either side (the stem-note nets'
    reject class): an upright stroke beside one, an accidental's or a bar line's, passes for a
    stem, and a search along it cuts the square of a head set against the stroke."""
    out = []
    for it in items:
        if it.kind != "head" or it.get("grace") != "0" or int(it.get("dur", "2")) != 0:
            continue
        d = (it.box[2] - it.box[0] + staff_of(it).s) / 2.0
        for dx in (-d, 0.0, d):
            box = (it.box[0] + dx, it.box[1], it.box[2] + dx, it.box[3])
            out.append((scenes.g_stem_note(staff_of(it), None, box), 171))
    return out


# Kinds whose items stand for the reject class of each scene kind (other symbols).
REJECT_KINDS = {
    "noteheads": ["accidental", "rest", "clef", "time", "dots"],
    "solidnoteheads": ["accidental", "rest", "clef", "time", "dots"],
    "wholeonline": ["accidental", "rest", "clef", "time"],
    "wholeinspace": ["accidental", "rest", "clef", "time"],
    "whole": ["accidental", "rest", "clef", "time"],
    "rests": ["accidental", "clef", "time", "head"],
    "dot": ["accidental", "rest", "clef", "fingering"],
    "fingering": ["accidental", "rest", "dots", "head"],
    "semicircle": ["clef", "key", "accidental"],
    "shorttie": ["head", "accidental", "rest"],
    "stemmiddles": ["accidental", "rest", "clef", "time"],
    "stemnoteslines": ["accidental", "rest", "clef", "time", "dots"],
    "stemnotesspaces": ["accidental", "rest", "clef", "time", "dots"],
    "flag": ["accidental", "rest", "clef", "head"],
    "timenumbers": ["rest", "head", "accidental", "clef", "dots"],
}


def flag_positives(items, staff_of):
    """Unbeamed flags and their stems, labelled with the stem's flag count."""
    out = []
    stems = [it for it in items if it.kind == "stem" and int(it.get("flags", "0")) > 0]
    for flag in (it for it in items if it.kind == "flag"):
        near = [st for st in stems if st.box[0] - 3 <= flag.box[0] <= st.box[2] + 3]
        near = [st for st in near if st.box[1] - 3 <= (flag.box[1] + flag.box[3]) / 2 <= st.box[3] + 3]
        if len(near) == 1 and 1 <= int(near[0].get("flags")) <= 5:
            out.append((flag, near[0], 201 + int(near[0].get("flags"))))
    return out


def staff_halves(page, box):
    """The upper and lower half-staff rectangles over the box's columns, as the time-signature
    reader asks about them."""
    u = (page.s + 1) // 4
    return [(box[0] - u, int(round(top)) - u, box[2] - box[0] + 2 * u, int(round(bottom - top)) + 1 + 2 * u)
            for top, bottom in ((page.rows[0], page.rows[2]), (page.rows[2], page.rows[4]))]


# The time-numeral net's class of each numeral it reads.
NUMERALS = {2: 173, 3: 174, 4: 175, 5: 176, 6: 177, 7: 178, 8: 179, 9: 180, 12: 183}


def time_halves(items, staff_of):
    """The upper and lower halves of numbered time signatures, labelled by their numeral."""
    out = []
    for it in items:
        if it.kind != "time" or "/" not in it.get("fraction", ""):
            continue
        if it.get("fraction") in ("4/4", "2/2") and it.get("symbol", "C") != "numbers":
            continue
        for value, rect in zip(it.get("fraction").split("/"), staff_halves(staff_of(it), it.box)):
            out.append((rect, NUMERALS.get(int(value), 171)))
    return out


GEOMETRY = {
    "noteheads": scenes.g_head, "solidnoteheads": scenes.g_solid_head, "wholeonline": scenes.g_head,
    "wholeinspace": scenes.g_head, "whole": scenes.g_head, "rests": scenes.g_rest, "musical": scenes.g_own_box,
    "dot": scenes.g_staff_square, "fingering": scenes.g_fingering, "semicircle": scenes.g_semicircle,
    "shorttie": scenes.g_staff_square, "stemmiddles": lambda p, r, b: scenes.square(*scenes.centre(b), 3 * p.s),
    "stemnoteslines": scenes.g_stem_note, "stemnotesspaces": scenes.g_stem_note, "flag": None, "timenumbers": None,
}


def samples(kind, classes, seed=1, pages=None):
    """The engraved pages as (page, [(rect, label)...]) for a scene kind; empty when its classes do
    not occur on them."""
    if kind not in GEOMETRY:
        return []
    rng = np.random.RandomState(seed)
    result = []
    for image, items in pages if pages is not None else load_pages():
        found = staves(items)
        if not found:
            continue

        def staff_of(it):
            return found.get(it.get("staff"), next(iter(found.values())))

        rects = []
        if kind == "flag":
            for flag, stem, label in flag_positives(items, staff_of):
                up = stem.get("dir") == "1"
                far = flag.box[3] if up else flag.box[1]
                rects.append((scenes.flag_square(staff_of(stem), None, stem.box, far, up), label))
        elif kind == "timenumbers":
            rects += time_halves(items, staff_of)
        else:
            for it, label in _positives(kind, items, staff_of):
                rects.append((GEOMETRY[kind](staff_of(it), rng, it.box), label))
        if 171 in classes and kind in REJECT_KINDS:
            geometry = GEOMETRY[kind] or scenes.g_staff_square
            others = [it for it in items if it.kind in REJECT_KINDS[kind]]
            for it in others[:max(4, len(rects))]:
                if kind == "timenumbers":
                    rects += [(rect, 171) for rect in staff_halves(staff_of(it), it.box)]
                    if it.kind == "clef":
                        # the reader also asks beside a clef, where a C clef's curls pass for a 3
                        right = ((it.box[0] + it.box[2]) // 2,) + it.box[1:]
                        rects += [(rect, 171) for rect in staff_halves(staff_of(it), right)]
                else:
                    rects.append((geometry(staff_of(it), rng, it.box), 171))
        if kind in STEM_NOTE_LINES:
            rects += off_centre_heads(kind, items, staff_of) + whole_heads(items, staff_of)
        rects = [(r, label) for r, label in rects if label in classes]
        if rects:
            result.append((image, rects))
    return result
