#!/usr/bin/env python3
"""Builds the music font "Tavenu12" (resources/fonts/Tavenu12.ttf) and its sample sheet.

Needs FontForge's Python module (Debian python3-fontforge), fontTools (python3-fonttools) and, for the
sample sheet, Pillow (python3-pil). Run it with the system interpreter:

  /usr/bin/python3 tools/musicfont/build_font.py                  font and sample sheet
  /usr/bin/python3 tools/musicfont/build_font.py --output F.ttf --no-sample

Most shapes are adapted from the Emmentaler font of the installed Debian package lilypond-fonts (SIL
Open Font License 1.1, see resources/fonts/README): each glyph is scaled from Emmentaler's staff
space (a quarter of its em) to ours and moved to the baseline the score painter uses for it. The
triangle and diamond heads, stems, the tremolo strokes, the multi-measure rest bar, the
repeat-measure sign and the program-change marks are drawn here. The output depends only on the
Emmentaler file: timestamps are fixed, so two runs give the same bytes.
"""

import argparse
import glob
import math
import os
import sys
import tempfile

# FontForge stamps fonts with the current time unless this is set; fixed for reproducible output.
FIXED_EPOCH = 1704067200  # 2024-01-01 00:00:00 UTC
os.environ["SOURCE_DATE_EPOCH"] = str(FIXED_EPOCH)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import catalogue  # noqa: E402

S = catalogue.STAFF_SPACE
EMMENTALER_SPACE = 250.0  # Emmentaler-20: em 1000, staff space a quarter of it
K = S / EMMENTALER_SPACE
STEM = 0.1 * S  # the painter's thin line width at usual staff sizes: flags join a stem this wide
SMALL = 0.7  # grace notes and small accidentals
# The device context puts the baseline one em below a top-aligned point and a quarter em above a
# bottom-aligned one; the tremolo strokes are drawn that way.
CELL_ASCENT = catalogue.UNITS_PER_EM
CELL_DESCENT = catalogue.UNITS_PER_EM // 4

DEFAULT_OUTPUT = os.path.join(ROOT, "resources", "fonts", "Tavenu12.ttf")
DEFAULT_SAMPLE = os.path.join(ROOT, "docs", "music-font-sample.png")

COPYRIGHT = (
    "Copyright (c) 1996-2017 The LilyPond authors (lilypond.org), for the Emmentaler shapes this font "
    "adapts; Copyright (c) The Quavermont authors, for the adaptation and the drawn glyphs."
)
SOURCE_NOTE = "Most shapes adapted from "
LICENSE = "This Font Software is licensed under the SIL Open Font License, Version 1.1."
LICENSE_URL = "https://openfontlicense.org"


def inset(points, distance):
    """The convex polygon (counter-clockwise points) with every edge moved inwards by distance."""
    lines = []
    n = len(points)
    for i in range(n):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        length = math.hypot(x1 - x0, y1 - y0)
        nx, ny = -(y1 - y0) / length, (x1 - x0) / length  # inward normal of a counter-clockwise edge
        lines.append(((x0 + nx * distance, y0 + ny * distance), (x1 - x0, y1 - y0)))
    result = []
    for i in range(n):
        (px, py), (dx, dy) = lines[i - 1]
        (qx, qy), (ex, ey) = lines[i]
        t = ((qx - px) * ey - (qy - py) * ex) / (dx * ey - dy * ex)
        result.append((px + t * dx, py + t * dy))
    return result


def source_description(source_path):
    """How the descriptor of a font made from this Emmentaler file names it."""
    import fontforge

    src = fontforge.open(source_path)
    try:
        return "%s version %s" % (src.familyname, src.version)
    finally:
        src.close()


def find_emmentaler():
    found = sorted(glob.glob("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf"))
    return found[-1] if found else None


class Builder:
    """Shapes in font units; Emmentaler outlines arrive scaled to our staff space."""

    def __init__(self, fontforge, psMat, source_path):
        self.ff = fontforge
        self.psMat = psMat
        self.src = fontforge.open(source_path)

    # -- outlines ------------------------------------------------------------------------------

    def layer(self, *parts):
        result = self.ff.layer()
        for p in parts:
            result += p
        return result

    @staticmethod
    def oriented(layer):
        """Outer contours clockwise, holes counter-clockwise, as Emmentaler's: overlapping parts
        then unite instead of cancelling."""
        layer.correctDirection()
        return layer

    def moved(self, layer, dx=0.0, dy=0.0, sx=1.0, sy=None):
        out = layer.dup()
        out.transform(self.psMat.compose(self.psMat.scale(sx, sx if sy is None else sy),
                                         self.psMat.translate(dx, dy)))
        return out

    def emm(self, name, scale=1.0, dx=0.0, dy=0.0):
        """An Emmentaler glyph at our staff space times scale, its origin moved to (dx, dy)."""
        return self.oriented(self.moved(self.src[name].foreground, dx, dy, K * scale))

    def emm_width(self, name, scale=1.0):
        return self.src[name].width * K * scale

    def polygon(self, points):
        c = self.ff.contour()
        c.moveTo(*points[0])
        for p in points[1:]:
            c.lineTo(*p)
        c.closed = True
        return self.oriented(self.layer(c))

    def rect(self, x0, y0, x1, y1):
        return self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

    def ellipse(self, cx, cy, rx, ry):
        k = 4.0 / 3.0 * (math.sqrt(2.0) - 1.0)
        c = self.ff.contour()
        c.moveTo(cx + rx, cy)
        c.cubicTo((cx + rx, cy + k * ry), (cx + k * rx, cy + ry), (cx, cy + ry))
        c.cubicTo((cx - k * rx, cy + ry), (cx - rx, cy + k * ry), (cx - rx, cy))
        c.cubicTo((cx - rx, cy - k * ry), (cx - k * rx, cy - ry), (cx, cy - ry))
        c.cubicTo((cx + k * rx, cy - ry), (cx + rx, cy - k * ry), (cx + rx, cy))
        c.closed = True
        return self.oriented(self.layer(c))

    def rounded_rect(self, x0, y0, x1, y1, r):
        k = 4.0 / 3.0 * (math.sqrt(2.0) - 1.0) * r
        c = self.ff.contour()
        c.moveTo(x0 + r, y0)
        c.lineTo(x1 - r, y0)
        c.cubicTo((x1 - r + k, y0), (x1, y0 + r - k), (x1, y0 + r))
        c.lineTo(x1, y1 - r)
        c.cubicTo((x1, y1 - r + k), (x1 - r + k, y1), (x1 - r, y1))
        c.lineTo(x0 + r, y1)
        c.cubicTo((x0 + r - k, y1), (x0, y1 - r + k), (x0, y1 - r))
        c.lineTo(x0, y0 + r)
        c.cubicTo((x0, y0 + r - k), (x0 + r - k, y0), (x0 + r, y0))
        c.closed = True
        return self.layer(c)

    def outline(self, points, thickness):
        """A convex polygon drawn as a band of the given thickness along its inside."""
        inner = inset(points, thickness)
        return self.oriented(self.layer(self.polygon(points), self.polygon(inner)))

    @staticmethod
    def bbox(layer):
        return layer.boundingBox()

    def to_left(self, layer, left=0.0):
        return self.moved(layer, left - self.bbox(layer)[0], 0.0)

    def sit(self, layer, bottom=0.0):
        """Moves the ink so its lowest point lies at bottom."""
        return self.moved(layer, 0.0, bottom - self.bbox(layer)[1])

    def centred(self, layer, margin):
        """Ink centred in an advance of its width plus margin on each side."""
        x0, _, x1, _ = self.bbox(layer)
        return self.moved(layer, margin - x0, 0.0), (x1 - x0) + 2 * margin

    def tight(self, layer):
        """Ink starting at x = 0 with the advance ending where the ink ends."""
        out = self.to_left(layer)
        return out, self.bbox(out)[2]

    # -- glyph families --------------------------------------------------------------------------

    def head(self, name, centre=0.5 * S, scale=1.0):
        return self.tight(self.emm(name, scale, 0.0, centre))

    def shaped_head(self, shape, filled):
        """Triangle (pointing up) or diamond head, centred half a space above the baseline."""
        if shape == "triangle":
            width, height = 1.3 * S, 1.1 * S
            bottom = 0.5 * S - height / 2
            points = [(0, bottom), (width, bottom), (width / 2, bottom + height)]
        else:
            width, height = 1.4 * S, 1.1 * S
            points = [(0, 0.5 * S), (width / 2, 0.5 * S - height / 2), (width, 0.5 * S),
                      (width / 2, 0.5 * S + height / 2)]
        shape = self.polygon(points) if filled else self.outline(points, 0.13 * S)
        return shape, width

    def flag(self, name, up, tip, scale=1.0, slash=None):
        # Emmentaler's flags hang from the right edge of the stem at x = 0, the tip at y = 0; ours
        # start at the stem's left edge, so they move right by the stem width and bring their own
        # stretch of stem to cover stems of any usual width.
        parts = [self.emm(name, scale, STEM, tip)]
        reach = EMMENTALER_SPACE * K * scale
        parts.append(self.rect(0, tip - reach, STEM, tip) if up else self.rect(0, tip, STEM, tip + reach))
        if slash:
            parts.append(self.emm(slash, scale, STEM, tip))
        return self.layer(*parts), None

    def accidental(self, name, scale=1.0, parens=False):
        """Accidental with its pitch on the baseline; the advance is the ink, so right alignment
        puts the ink's right edge on the given x."""
        if not parens:
            return self.tight(self.emm(name, scale))
        left = EMMENTALER_SPACE * 0.6  # the left parenthesis's ink reaches this far left of its origin
        inner = self.src[name].width
        out = self.layer(self.emm("accidentals.leftparen", scale, left * K * scale),
                         self.emm(name, scale, left * K * scale),
                         self.emm("accidentals.rightparen", scale, (left + inner) * K * scale))
        return self.tight(out)

    def mark(self, name, scale=1.0, bottom=0.0, margin=0.1 * S):
        """An articulation or ornament, centred, its ink standing on the baseline."""
        return self.centred(self.sit(self.emm(name, scale), bottom), margin)

    def rest(self, name, middle_line):
        """A rest whose Emmentaler origin (the middle line, for the whole rest the line it hangs
        from) lies middle_line above the baseline."""
        return self.tight(self.emm(name, 1.0, 0.0, middle_line))

    def digit(self, name):
        return self.emm(name), self.emm_width(name)

    def tremolo(self, strokes):
        # The bottom edge of the first stroke sits where a bottom-aligned text puts the point
        # 1.5 spaces below it; each stroke is half a space above the previous one.
        width, rise, thick = 1.3 * S, 0.53 * S, 0.3 * S
        base = 1.5 * S - CELL_DESCENT
        parts = []
        for i in range(strokes):
            y = base + i * 0.5 * S
            parts.append(self.polygon([(0, y), (width, y + rise), (width, y + rise + thick), (0, y + thick)]))
        return self.layer(*parts), width

    def multi_rest_bar(self):
        length, serif = 4.5 * S, 0.16 * S
        middle = 0.75 * S  # the painter puts the baseline three quarters of a space below the middle line
        return self.layer(self.rect(0, middle - 0.25 * S, length, middle + 0.25 * S),
                          self.rect(0, middle - S, serif, middle + S),
                          self.rect(length - serif, middle - S, length, middle + S)), length

    def repeat_measure(self):
        margin = 0.1 * S
        slash = self.polygon([(margin, -S), (margin + 0.55 * S, -S), (margin + 2.0 * S, S),
                              (margin + 1.45 * S, S)])
        dots = [self.ellipse(margin + 0.35 * S, 0.55 * S, 0.22 * S, 0.22 * S),
                self.ellipse(margin + 1.65 * S, -0.55 * S, 0.22 * S, 0.22 * S)]
        return self.layer(slash, *dots), 2.0 * S + 2 * margin

    def program_change(self, above):
        # A boxed P with a pointer towards the staff.
        width, height, pointer = 1.9 * S, 1.8 * S, 0.6 * S
        line, radius = 0.12 * S, 0.3 * S
        y0 = pointer if above else 0.0
        y1 = y0 + height
        box = self.oriented(self.layer(self.rounded_rect(0, y0, width, y1, radius),
                                       self.rounded_rect(line, y0 + line, width - line, y1 - line, radius - line)))
        mid = width / 2
        if above:
            tip = self.polygon([(mid - 0.3 * S, y0 + line), (mid, 0.0), (mid + 0.3 * S, y0 + line)])
        else:
            tip = self.polygon([(mid - 0.3 * S, y1 - line), (mid + 0.3 * S, y1 - line), (mid, y1 + pointer)])
        letter = self.emm("pedal.P", 0.55)
        lx0, ly0, lx1, ly1 = self.bbox(letter)
        letter = self.moved(letter, mid - (lx0 + lx1) / 2, (y0 + y1) / 2 - (ly0 + ly1) / 2)
        margin = 0.1 * S
        return self.moved(self.layer(box, tip, letter), margin), width + 2 * margin

    def arpeggio_wave(self):
        # Three periods of Emmentaler's vertical wave fill the painter's repeat of 2.35 spaces and
        # its width of 0.73 spaces.
        period = EMMENTALER_SPACE
        element = self.src["scripts.arpeggio"].foreground
        waves = self.layer(*[self.moved(element, 0, i * period) for i in range(3)])
        x0, _, x1, _ = self.bbox(waves)
        width = 0.73 * S
        out = self.moved(waves, -x0, 0, width / (x1 - x0), 2.35 * S / (3 * period))
        out.removeOverlap()
        return out, width

    def metronome_note(self, head):
        # Head standing on the baseline, stem up to four spaces; the advance ends at the stem's
        # left edge, where the painter hangs the flags.
        out = self.emm(head, 1.0, 0.0, 0.5 * S)
        right = self.bbox(out)[2]
        stem = self.rect(right - STEM, 0.5 * S, right, 4.0 * S)
        return self.layer(out, stem), right - STEM

    def trill(self, accidental=None):
        tr = self.to_left(self.emm("scripts.trill"))
        parts = [tr]
        width = self.bbox(tr)[2]
        if accidental:
            acc = self.to_left(self.emm(accidental, 0.6), width + 0.15 * S)
            acc = self.moved(acc, 0.0, 1.3 * S)
            parts.append(acc)
            width = self.bbox(acc)[2]
        return self.layer(*parts), width

    def pedal_abbreviated(self):
        p = self.emm("pedal.P")
        dot = self.emm("pedal..", 1.0, self.emm_width("pedal.P"))
        return self.tight(self.layer(p, dot))


def glyph_shapes(b):
    """code -> (layer, advance width or None for the ink's right edge)."""
    g = {}
    g[0x21] = b.tight(b.sit(b.emm("scripts.rcomma")))
    g[0x24] = b.emm("brackettips.up"), None
    g[0x25] = b.emm("brackettips.down"), None
    for i, name in enumerate(["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]):
        g[0x30 + i] = b.digit(name)
    # Grace flags: style 1 slashed (acciaccatura), style 2 plain; the tip on the baseline.
    for codes, slashed in (((0x3A, 0xB4, 0xB6), (0x3B, 0xB5, 0xB7)), True), \
                          (((0xC9, 0xCB, 0xCD), (0xCA, 0xCC, 0xCE)), False):
        ups, downs = codes
        for n in range(3):
            g[ups[n]] = b.flag("flags.u%d" % (n + 3), True, 0.0, SMALL, "flags.ugrace" if slashed else None)
            g[downs[n]] = b.flag("flags.d%d" % (n + 3), False, 0.0, SMALL, "flags.dgrace" if slashed else None)
    g[0x3E] = b.metronome_note("noteheads.s2")
    g[0x40] = b.metronome_note("noteheads.s1")
    dot = b.emm("dots.dot")
    x0, y0, x1, y1 = b.bbox(dot)
    advance = 0.75 * S
    g[0x42] = b.moved(dot, advance / 2 - (x0 + x1) / 2, S / 3 - (y0 + y1) / 2), advance
    g[0x44] = b.head("noteheads.s0")
    g[0x45] = b.head("noteheads.sM1", 0.75 * S)  # the painter lowers the breve by another quarter space
    for n in range(5):
        g[0x46 + n] = b.flag("flags.u%d" % (n + 3), True, 3.0 * S)
        g[0x54 + n] = b.flag("flags.d%d" % (n + 3), False, 0.5 * S)
    g[0x4B] = b.tight(b.emm("pedal.Ped"))
    g[0x4D] = b.head("noteheads.s2")
    g[0x4F] = b.head("noteheads.s1")
    tenuto = b.emm("scripts.tenuto")
    g[0x50] = b.centred(b.moved(tenuto, 0.0, S / 3 - sum(b.bbox(tenuto)[1::2]) / 2), 0.1 * S)
    g[0x51] = b.mark("scripts.umarcato")
    g[0x52] = b.mark("scripts.dmarcato")
    g[0x53] = b.mark("scripts.sforzato")
    g[0x59] = b.tight(b.emm("pedal.*"))
    g[0x5B] = b.head("noteheads.s2", 0.25 * S, SMALL)
    g[0x5E] = b.emm("scripts.trill_element"), b.emm_width("scripts.trill_element")
    g[0x60] = b.arpeggio_wave()
    # The whole rest's baseline is the line above the middle line, the line it hangs from.
    g[0x61] = b.rest("rests.0", 0.0)
    g[0x62] = b.rest("rests.M1", 0.0)
    g[0x63] = b.rest("rests.1", 0.0)
    g[0x64] = b.rest("rests.2", 1.5 * S)
    g[0x65] = b.rest("rests.3", 1.0 * S)
    g[0x66] = b.rest("rests.4", 1.5 * S)
    g[0x67] = b.rest("rests.5", 1.5 * S)
    g[0x68] = b.rest("rests.6", 1.5 * S)
    g[0x69] = b.rest("rests.7", 2.0 * S)
    g[0x6A] = b.centred(b.emm("timesig.C44", 1.0, 0.0, S), 0.05 * S)
    g[0x6B] = b.centred(b.emm("timesig.C22", 1.0, 0.0, S), 0.05 * S)
    g[0x6C] = b.tight(b.emm("clefs.G_change"))
    g[0x6D] = b.tight(b.emm("clefs.F_change"))
    g[0x6E] = b.tight(b.emm("clefs.C_change"))
    g[0x6F] = b.tight(b.emm("clefs.G"))
    g[0x70] = b.tight(b.emm("clefs.F"))
    g[0x71] = b.tight(b.emm("clefs.C"))
    names = ["accidentals.sharp", "accidentals.doublesharp", "accidentals.flat", "accidentals.flatflat",
             "accidentals.natural"]
    for i, name in enumerate(names):
        g[0x72 + i] = b.accidental(name)
        g[0xA0 + i] = b.accidental(name, parens=True)
        g[0xA5 + i] = b.accidental(name, SMALL)
        g[0xAA + i] = b.accidental(name, SMALL, parens=True)
    g[0x77] = b.mark("scripts.prall")
    g[0x78] = b.mark("scripts.mordent")
    g[0x79] = b.mark("scripts.turn", bottom=-0.05 * S)
    g[0x7A] = b.mark("scripts.dfermata")
    g[0x7B] = b.multi_rest_bar()
    g[0x7C] = b.mark("scripts.ufermata")
    # The coda and segno are drawn in a font 576/440 times the size of the others.
    g[0x7D] = b.mark("scripts.coda", 440.0 / 576.0)
    g[0x7E] = b.mark("scripts.segno", 440.0 / 576.0)
    g[0x8A] = b.pedal_abbreviated()
    g[0x8B] = b.repeat_measure()
    for n in range(4):
        g[0x8F + n] = b.tremolo(n + 1)
    g[0x9B] = b.trill()
    g[0x9C] = b.trill("accidentals.sharp")
    g[0x9D] = b.trill("accidentals.flat")
    g[0x9E] = b.trill("accidentals.natural")
    g[0xB1] = b.mark("scripts.downbow", 0.8)
    g[0xB2] = b.mark("scripts.upbow", 0.8)
    g[0xB3] = b.tight(b.emm("clefs.percussion"))
    g[0xC4] = b.shaped_head("triangle", True)
    g[0xC5] = b.shaped_head("triangle", False)
    g[0xC6] = b.shaped_head("diamond", True)
    g[0xC7] = b.shaped_head("diamond", False)
    g[0xC8] = b.head("noteheads.s2cross")
    g[0xCF] = b.program_change(False)
    g[0xD0] = b.program_change(True)
    return g


def build(source_path, output):
    import fontforge
    import psMat

    b = Builder(fontforge, psMat, source_path)
    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.em = catalogue.UNITS_PER_EM
    font.familyname = catalogue.FAMILY
    font.fontname = catalogue.FAMILY
    font.fullname = catalogue.FAMILY
    font.weight = "Regular"
    font.version = "1.000"
    font.copyright = COPYRIGHT
    font.os2_vendor = "UKWN"
    font.os2_fstype = 0
    font.os2_weight = 400
    for attr, value in (("os2_winascent", CELL_ASCENT), ("os2_windescent", CELL_DESCENT),
                        ("os2_typoascent", CELL_ASCENT), ("os2_typodescent", -CELL_DESCENT),
                        ("hhea_ascent", CELL_ASCENT), ("hhea_descent", -CELL_DESCENT)):
        setattr(font, attr + "_add", False)
        setattr(font, attr, value)
    font.os2_typolinegap = 0
    font.hhea_linegap = 0
    font.os2_use_typo_metrics = True
    source_name = "%s version %s" % (b.src.familyname, b.src.version)
    for key, value in (("Copyright", COPYRIGHT), ("Family", catalogue.FAMILY), ("SubFamily", "Regular"),
                       ("UniqueID", catalogue.FAMILY + " 1.000"), ("Fullname", catalogue.FAMILY),
                       ("Version", "Version 1.000"), ("PostScriptName", catalogue.FAMILY),
                       ("Descriptor", "Music symbols of Quavermont's score display, at code points "
                                      "U+F000 + glyph code. " + SOURCE_NOTE + source_name + "."),
                       ("License", LICENSE), ("License URL", LICENSE_URL)):
        font.appendSFNTName("English (US)", key, value)

    notdef = font.createChar(-1, ".notdef")
    notdef.foreground = b.oriented(b.layer(b.rect(50, 0, 450, 700), b.rect(100, 50, 400, 650)))
    notdef.width = 500

    shapes = glyph_shapes(b)
    for entry in catalogue.GLYPHS:
        layer, width = shapes[entry.code]
        glyph = font.createChar(entry.char, entry.name)
        glyph.foreground = layer
        glyph.removeOverlap()
        glyph.correctDirection()
        glyph.addExtrema()
        glyph.round()
        if width is None:
            width = glyph.boundingBox()[2]
        glyph.width = int(round(width))
    missing = set(catalogue.CODES) - set(shapes)
    extra = set(shapes) - set(catalogue.CODES)
    if missing or extra:
        raise SystemExit("shape table and catalogue differ: %s %s" % (sorted(missing), sorted(extra)))

    font.is_quadratic = True
    for glyph in font.glyphs():
        glyph.round()
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.ttf")
        font.generate(raw, flags=("opentype", "no-FFTM-table", "omit-instructions"))
        finish(raw, output)
    font.close()


def finish(raw, output):
    """Fixes what FontForge leaves to the clock and writes the font atomically."""
    from fontTools.ttLib import TTFont
    from fontTools.misc.timeTools import timestampSinceEpoch

    tt = TTFont(raw)
    stamp = timestampSinceEpoch(FIXED_EPOCH)
    tt["head"].created = stamp
    tt["head"].modified = stamp
    for tag in ("FFTM", "DSIG"):
        if tag in tt:
            del tt[tag]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(output)), suffix=".ttf")
    os.close(fd)
    try:
        tt.save(tmp, reorderTables=True)
        os.chmod(tmp, 0o644)
        os.replace(tmp, output)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--emmentaler", help="Emmentaler-20 OTF file (default: the installed lilypond-fonts)")
    parser.add_argument("--output", default=DEFAULT_OUTPUT, help="font file to write")
    parser.add_argument("--sample", default=DEFAULT_SAMPLE, help="sample sheet PNG to write")
    parser.add_argument("--no-sample", action="store_true", help="write no sample sheet")
    args = parser.parse_args(argv)

    source = args.emmentaler or find_emmentaler()
    if not source or not os.path.isfile(source):
        print("Emmentaler font not found; install Debian's lilypond-fonts or pass --emmentaler",
              file=sys.stderr)
        return 2
    build(source, args.output)
    if not args.no_sample:
        import sample_sheet

        sample_sheet.render(args.output, args.sample)
    return 0


if __name__ == "__main__":
    sys.exit(main())
