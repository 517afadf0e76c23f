"""The palette pictures: each symbol drawn with the glyphs of the music font Tavenu12 (the codes
the score painter draws, see tools/musicfont/catalogue.py) and, for words and dynamics, the
Liberation fonts. Drawings are made in font units (1000 to the em, y downwards, the middle staff
line at y = 0) in two colours, INK for the symbol and ACCENT for staff lines and brackets, and are
later fitted into the image and coloured for each state."""

import os

import vector as v

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MUSIC = v.OutlineFont(os.path.join(ROOT, "resources", "fonts", "Tavenu12.ttf"))
LIBERATION = "/usr/share/fonts/truetype/liberation2"
SERIF_BOLD_ITALIC = v.OutlineFont(os.path.join(LIBERATION, "LiberationSerif-BoldItalic.ttf"))
SERIF_BOLD = v.OutlineFont(os.path.join(LIBERATION, "LiberationSerif-Bold.ttf"))
SERIF_ITALIC = v.OutlineFont(os.path.join(LIBERATION, "LiberationSerif-Italic.ttf"))
SANS_BOLD = v.OutlineFont(os.path.join(LIBERATION, "LiberationSans-Bold.ttf"))

INK = "#000001"
ACCENT = "#000002"
S = 1000 * 75.0 / 440.0  # one staff space in font units
LINE = 16.0  # staff-line and stem thickness
MUSIC_FIRST = 0xF000

# Glyph codes the painter draws.
HEAD_BREVE, HEAD_WHOLE, HEAD_HOLLOW, HEAD_FILLED, HEAD_SMALL = 0x45, 0x44, 0x4F, 0x4D, 0x5B
FLAG_UP = [None, 0x46, 0x47, 0x48, 0x49, 0x4A]
GRACE_FLAG_SLASHED, GRACE_FLAG = 0x3A, 0xC9
DOT = 0x42
REST = {"breve": 0x62, "whole": 0x61, "half": 0x63, "quarter": 0x64, 8: 0x65, 16: 0x66, 32: 0x67,
        64: 0x68, 128: 0x69}
CLEF_G, CLEF_F, CLEF_C, CLEF_PERC = 0x6F, 0x70, 0x71, 0xB3
SHARP, DOUBLE_SHARP, FLAT, DOUBLE_FLAT, NATURAL = 0x72, 0x73, 0x74, 0x75, 0x76
COMMON_TIME, CUT_TIME = 0x6A, 0x6B
TENUTO, STRONG_ACCENT, ACCENT_MARK = 0x50, 0x51, 0x53
MORDENT, INVERTED_MORDENT, TURN, FERMATA, TRILL = 0x77, 0x78, 0x79, 0x7C, 0x9B
MULTI_REST, REPEAT_MEASURE, CODA, SEGNO = 0x7B, 0x8B, 0x7D, 0x7E
TREMOLO = [None, 0x8F, 0x90, 0x91, 0x92]
ARPEGGIO_WAVE = 0x60
PEDAL, PEDAL_RELEASE, PEDAL_SHORT = 0x4B, 0x59, 0x8A
DOWN_BOW, UP_BOW, BREATH = 0xB1, 0xB2, 0x21
METRONOME_QUARTER = 0x3E


def glyph(code, x, y, colour=INK):
    path, _ = MUSIC.glyph(MUSIC_FIRST + code, x, y, 1000)
    return [v.Fill(path, colour)]


def glyph_width(code):
    return MUSIC.glyph(MUSIC_FIRST + code, 0, 0, 1000)[1]


def text(font, string, x, y, size, colour=INK):
    path, end = font.text(string, x, y, size)
    return [v.Fill(path, colour)], end


def staff(x0, x1, lines=5, colour=ACCENT):
    shapes = []
    for i in range(lines):
        y = (i - (lines - 1) / 2) * S
        shapes.append(v.Fill(v.rect(x0, y - LINE / 2, x1 - x0, LINE), colour))
    return shapes


def bar(x, width=LINE * 1.5, top=-2 * S, bottom=2 * S, colour=INK):
    return [v.Fill(v.rect(x, top, width, bottom - top), colour)]


def note(x, y, flags=0, head=HEAD_FILLED, stem=True, length=3.3 * S):
    """A note with its head's left edge at x and its centre on y, stem up."""
    shapes = glyph(head, x, y + 85)
    if not stem:
        return shapes
    w = glyph_width(head)
    sx = x + w - LINE * 1.2
    top = y - length
    shapes.append(v.Fill(v.rect(sx, top, LINE * 1.2, y - top - 20), INK))
    if flags:
        shapes += glyph(FLAG_UP[flags], sx, top + 511)
    return shapes


def grace(x, y, slashed):
    shapes = glyph(HEAD_SMALL, x, y + 60)
    w = glyph_width(HEAD_SMALL)
    sx = x + w - LINE
    top = y - 2.4 * S
    shapes.append(v.Fill(v.rect(sx, top, LINE, y - top), INK))
    shapes += glyph(GRACE_FLAG_SLASHED if slashed else GRACE_FLAG, sx, top + 300)
    return shapes


def beamed(xs, y, beams=1, colour_beams=None):
    shapes = []
    w = glyph_width(HEAD_FILLED)
    top = y - 3.2 * S
    for x in xs:
        shapes += note(x, y, stem=False)
        shapes.append(v.Fill(v.rect(x + w - LINE * 1.2, top, LINE * 1.2, y - top - 20), INK))
    x0, x1 = xs[0] + w - LINE * 1.2, xs[-1] + w
    for i in range(beams):
        shapes.append(v.Fill(v.rect(x0, top + i * 0.75 * S, x1 - x0, 0.5 * S), colour_beams or INK))
    return shapes


def digits(string, x, y):
    shapes = []
    for ch in string:
        code = 0x30 + int(ch)
        shapes += glyph(code, x, y)
        x += glyph_width(code)
    return shapes, x


def time_signature(top, bottom):
    w_top = sum(glyph_width(0x30 + int(c)) for c in top)
    w_bottom = sum(glyph_width(0x30 + int(c)) for c in bottom)
    width = max(w_top, w_bottom)
    a, _ = digits(top, (width - w_top) / 2, 0)
    b, _ = digits(bottom, (width - w_bottom) / 2, 2 * S)
    return staff(-0.3 * S, width + 0.3 * S) + a + b


# Treble-clef staff positions (half spaces above the middle line) of the key signature's accidentals.
SHARP_POSITIONS = [4, 1, 5, 2, -1, 3, 0]
FLAT_POSITIONS = [0, 3, -1, 2, -2, 1, -3]


def key_signature(count, sharps):
    code = SHARP if sharps else FLAT
    positions = SHARP_POSITIONS if sharps else FLAT_POSITIONS
    shapes = []
    step = glyph_width(code) * 0.95
    x = 0.4 * S
    for i in range(count):
        shapes += glyph(code, x + i * step, -positions[i] * S / 2)
    return staff(0, max(x + count * step + 0.4 * S, 2.2 * S)) + shapes


def circled(letter, boxed):
    shapes, end = text(SANS_BOLD, letter, 0, 0, 700)
    b = v.bounds(shapes)
    cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
    r = max(b[2] - b[0], b[3] - b[1]) * 0.8
    frame = v.rect(cx - r, cy - r, 2 * r, 2 * r) if boxed else v.circle(cx, cy, r)
    return shapes + [v.Stroke(frame, ACCENT, 60)]


def stacked_words(lines, font=None):
    """Lines of words centred under each other, for square images."""
    shapes = []
    for i, line_text in enumerate(lines):
        line_shapes = words(line_text, font)
        b = v.bounds(line_shapes)
        shapes += v.transform(line_shapes, 1, -(b[0] + b[2]) / 2, i * 1000)
    for shape in shapes:
        shape.word = True
    return shapes


def words(string, font=None):
    shapes, _ = text(font or SERIF_BOLD_ITALIC, string, 0, 0, 1000)
    for shape in shapes:
        shape.word = True
    return shapes


def hairpin(opening):
    w, h = 4 * S, 0.8 * S
    pts = [(0, -h), (w, 0), (0, h)] if not opening else [(w, -h), (0, 0), (w, h)]
    return [v.Stroke(v.poly(pts, closed=False), INK, 40)]


def repeat_barline(left, right):
    shapes = staff(-0.8 * S, 3.2 * S)
    dots = []
    x = 0
    if right:
        dots += glyph(DOT, x, -S / 2 + 55) + glyph(DOT, x, S / 2 + 55)
        x += 0.7 * S
    shapes += bar(x) + bar(x + 0.45 * S, width=0.5 * S)
    x += 0.45 * S + 0.5 * S
    if left:
        shapes += bar(x + 0.3 * S)
        dots += glyph(DOT, x + 0.6 * S, -S / 2 + 55) + glyph(DOT, x + 0.6 * S, S / 2 + 55)
    return shapes + dots


def volta(start):
    shapes = staff(-0.5 * S, 4 * S)
    hook = [(0, -2 * S), (0, -3.2 * S), (3.5 * S, -3.2 * S)] if start else \
        [(0, -3.2 * S), (3.5 * S, -3.2 * S), (3.5 * S, -2 * S)]
    shapes.append(v.Stroke(v.poly(hook, closed=False), INK, 30))
    label, _ = text(SANS_BOLD, "1." if start else "2.", 0.3 * S if start else 0.8 * S, -2.3 * S, 500)
    return shapes + bar(0 if start else 3.5 * S) + label


def clef_on_staff(code, line_position):
    """A C clef centred on a staff line (half spaces above the middle line)."""
    return staff(-0.3 * S, 3.2 * S) + glyph(code, 0, -line_position * S / 2)


def ottava_clef(code, above, pos):
    shapes = glyph(code, 0, -pos * S / 2)
    b = v.bounds(shapes)
    label, _ = text(SERIF_BOLD_ITALIC, "8", 0, 0, 420)
    lb = v.bounds(label)
    dx = (b[0] + b[2]) / 2 - (lb[0] + lb[2]) / 2
    dy = (b[1] - 30 - lb[3]) if above else (b[3] + 30 - lb[1])
    return shapes + v.transform(label, 1, dx, dy)


def ottava_line(label):
    shapes, end = text(SERIF_BOLD_ITALIC, label, 0, 0, 700)
    x = end + 80
    for i in range(4):
        shapes.append(v.Fill(v.rect(x + i * 220, -230, 130, 40), ACCENT))
    shapes.append(v.Fill(v.rect(x + 4 * 220 - 40, -230, 40, 300 if label.endswith("a") else -300), ACCENT))
    return shapes


def tuplet(number_text, count):
    xs = [i * 1.6 * S for i in range(count)]
    shapes = beamed(xs, 0)
    end = xs[-1] + glyph_width(HEAD_FILLED)
    top = -4.3 * S
    shapes.append(v.Stroke(v.poly([(0, top + 0.5 * S), (0, top), (end, top), (end, top + 0.5 * S)],
                                  closed=False), ACCENT, 30))
    if number_text.isdigit():
        label, _ = digits(number_text, 0, 0)
        lb = v.bounds(label)
        label = v.transform(label, 0.6, end / 2 - (lb[0] + lb[2]) * 0.3, top + 0.3 * S - lb[1] * 0.6)
    else:
        label, _ = text(SERIF_BOLD_ITALIC, number_text, 0, 0, 600)
        lb = v.bounds(label)
        label = v.transform(label, 1, end / 2 - (lb[0] + lb[2]) / 2, top + 0.2 * S - lb[1])
    return shapes + label


def tremolo_two_notes(strokes):
    shapes = note(0, 0, head=HEAD_HOLLOW) + note(2.4 * S, 0, head=HEAD_HOLLOW)
    w = glyph_width(HEAD_HOLLOW)
    x0, x1 = w - LINE, 2.4 * S + w - LINE
    for i in range(strokes):
        y = -2.6 * S + i * 0.55 * S
        shapes.append(v.Fill(v.poly([(x0 + 0.3 * S, y + 0.15 * S), (x1 - 0.3 * S, y - 0.15 * S),
                                     (x1 - 0.3 * S, y + 0.2 * S), (x0 + 0.3 * S, y + 0.5 * S)]), INK))
    return shapes


def tremolo_stem(strokes):
    shapes = note(0, 0)
    w = glyph_width(HEAD_FILLED)
    tb = glyph(TREMOLO[strokes], 0, 0)
    b = v.bounds(tb)
    return shapes + v.transform(tb, 1, w - LINE * 0.6 - (b[0] + b[2]) / 2, -1.9 * S - (b[1] + b[3]) / 2)


def articulation_over_head(code):
    head = note(0, 0, stem=False)
    mark = glyph(code, 0, 0)
    hb, mb = v.bounds(head), v.bounds(mark)
    return head + v.transform(mark, 1, (hb[0] + hb[2]) / 2 - (mb[0] + mb[2]) / 2, hb[1] - 0.4 * S - mb[3])


def tie(multiple):
    shapes = note(0, 0, stem=False) + note(2.6 * S, 0, stem=False)
    if multiple:
        shapes += note(0, -S, stem=False) + note(2.6 * S, -S, stem=False)
    arcs = [(0.9 * S,)] + ([(-1.9 * S,)] if multiple else [])
    for (y,) in arcs:
        shapes.append(v.Stroke([("M", 0.4 * S, y), ("Q", 1.7 * S, y + (0.9 if y > 0 else -0.9) * S,
                                                     3.0 * S, y)], INK, 40))
    return shapes


def cluster():
    shapes = []
    for i in range(3):
        shapes += note(0, -i * S, stem=False)
    w = glyph_width(HEAD_FILLED)
    shapes.append(v.Fill(v.rect(w - LINE * 1.2, -5 * S, LINE * 1.2, 5 * S - 20), INK))
    return shapes


def beam_tool(side):
    """Two beamed eighths with the beam end that the tool sets drawn in the accent colour."""
    xs = [0, 2 * S]
    shapes = beamed(xs, 0, colour_beams=INK)
    w = glyph_width(HEAD_FILLED)
    top = -3.2 * S
    if side in ("left", "middle"):
        shapes.append(v.Fill(v.rect(-1.2 * S, top, 1.2 * S + w, 0.5 * S), ACCENT))
    if side in ("right", "middle"):
        shapes.append(v.Fill(v.rect(2 * S + w - LINE, top, 1.2 * S, 0.5 * S), ACCENT))
    return shapes


def dotted(count):
    shapes = note(0, 0)
    x = glyph_width(HEAD_FILLED) + 0.3 * S
    for i in range(count):
        shapes += glyph(DOT, x + i * 0.5 * S, 55)
    return shapes


def parenthesis():
    left, _ = text(SERIF_BOLD, "(", -0.75 * S, 0.75 * S, 620)
    right, _ = text(SERIF_BOLD, ")", glyph_width(HEAD_FILLED) + 0.1 * S, 0.75 * S, 620)
    return left + note(0, 0, stem=False) + right


def arpeggio():
    shapes = []
    for i in range(3):
        shapes += note(0.9 * S, -i * S, stem=False)
    wave = glyph(ARPEGGIO_WAVE, 0, 0)
    b = v.bounds(wave)
    h = b[3] - b[1]
    for i in range(3):
        shapes += v.transform(wave, 1, 0.6 * S - b[2], 0.5 * S - b[3] - i * h)
    return shapes


def glissando():
    shapes = note(0, S, stem=False) + note(3 * S, -S, stem=False)
    shapes.append(v.Stroke(v.poly([(glyph_width(HEAD_FILLED) + 0.2 * S, 0.8 * S), (2.8 * S, -0.8 * S)],
                                  closed=False), INK, 30))
    return shapes


def pedal_line():
    return [v.Stroke(v.poly([(0, -S), (0, 0), (1.6 * S, 0), (2.2 * S, -0.8 * S), (2.8 * S, 0), (4.4 * S, 0),
                             (4.4 * S, -S)], closed=False), INK, 40)]


def metronome_mark():
    shapes = glyph(METRONOME_QUARTER, 0, 0)
    label, _ = text(SERIF_BOLD, "= 120", glyph_width(METRONOME_QUARTER) + 60, 0, 520)
    return shapes + label


def nudge():
    arrows = []
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tip = (dx * 400, dy * 400)
        side = (dy * 120, dx * 120)
        back = (dx * 260, dy * 260)
        arrows.append(v.Fill(v.poly([tip, (back[0] + side[0], back[1] + side[1]),
                                     (back[0] - side[0], back[1] - side[1])]), INK))
    return arrows + [v.Stroke(v.poly([(-300, 0), (300, 0)], False), INK, 50),
                     v.Stroke(v.poly([(0, -300), (0, 300)], False), INK, 50)]


def multi_rest():
    shapes = glyph(MULTI_REST, 0, 0)
    b = v.bounds(shapes)
    label, _ = digits("4", 0, 0)
    lb = v.bounds(label)
    return shapes + v.transform(label, 0.7, (b[0] + b[2]) / 2 - (lb[0] + lb[2]) * 0.35, b[1] - 0.4 * S)


def rest_on_line(code, hanging):
    shapes = glyph(code, 0, 0)
    b = v.bounds(shapes)
    y = b[1] if hanging else b[3]
    return shapes + [v.Fill(v.rect(b[0] - 0.4 * S, y - LINE / 2, b[2] - b[0] + 0.8 * S, LINE), ACCENT)]


def last_selected():
    return [v.Stroke(v.circle(0, 0, 380), ACCENT, 60),
            v.Stroke(v.poly([(0, -230), (0, 0), (170, 120)], False), INK, 60)]


def open_selector():
    shapes = []
    for i in range(3):
        for j in range(3):
            shapes.append(v.Fill(v.rrect(i * 260, j * 260, 190, 190, 40), INK if (i + j) % 2 else ACCENT))
    return shapes


def empty_frame():
    shapes = []
    for i in range(6):
        shapes.append(v.Fill(v.rect(i * 200, 0, 110, 40), ACCENT))
    return shapes


# Palette stem -> drawing. Single-glyph drawings are listed in SINGLE_GLYPHS too, which the
# acceptance test reads: those icons must show just the glyph.
SINGLE_GLYPHS = {
    "Accidentals/nuta20": SHARP, "Accidentals/nuta21": DOUBLE_SHARP, "Accidentals/nuta22": FLAT,
    "Accidentals/nuta23": DOUBLE_FLAT, "Accidentals/nuta24": NATURAL,
    "Articulations/n02": TURN, "Articulations/n03": FERMATA, "Articulations/n08": TRILL,
    "Articulations/n12": MORDENT, "Articulations/n13": INVERTED_MORDENT,
    "Expressions/tt29": DOWN_BOW, "Expressions/tt30": UP_BOW, "Expressions/tt35": PEDAL,
    "Expressions/tt33": PEDAL_RELEASE, "Expressions/tt37": PEDAL_SHORT,
    "Rests/r02": REST["breve"], "Rests/r05": REST["quarter"], "Rests/r06": REST[8], "Rests/r07": REST[16],
    "Rests/r08": REST[32], "Rests/r09": REST[64], "Rests/r10": REST[128],
    "Clefs/c01": CLEF_G, "Clefs/c02": CLEF_F, "Clefs/c04": CLEF_PERC,
    "TimeSignatures/s01": COMMON_TIME, "TimeSignatures/s02": CUT_TIME,
    "BarlinesRepeats/b08": REPEAT_MEASURE, "BarlinesRepeats/b16": SEGNO, "BarlinesRepeats/b18": CODA,
    "TextTools/tt34": BREATH,
}

_NOTE_FLAGS = {"nuta05": 1, "nuta06": 2, "nuta07": 3, "nuta09": 4, "nuta10": 5}
_KEYS = {"s10": (0, True)}
for _i in range(1, 8):
    _KEYS["s%d" % (10 + 2 * _i)] = (_i, True)
    _KEYS["s%d" % (9 + 2 * _i)] = (_i, False)
_TIMES = {"s03": ("2", "2"), "s04": ("2", "4"), "s05": ("3", "4"), "s06": ("4", "4"), "s07": ("3", "8"),
          "s08": ("6", "8")}
_DYNAMICS = {"d03": "pppp", "d04": "ppp", "d05": "pp", "d06": "p", "d07": "mp", "d08": "fp", "d09": "mf",
             "d10": "f", "d11": "ff", "d12": "fff", "d13": "ffff", "d14": "sfz", "d15": "sf"}
_DYNAMIC_WORDS = {"d01": "cresc.", "d02": "decresc."}
_TEMPO_WORDS = {"t01": "Lento", "t02": "Largo", "t03": "Adagio", "t04": "Andante", "t05": "Allegro",
                "t06": "Allegretto", "t07": "Presto", "t08": "Prestissimo", "t09": "rit.", "t10": "accel.",
                "t11": "decel.", "t13": "a tempo"}
_REPEAT_WORDS = {"b09": "D.C. al Segno", "b10": "D.C. al Fine", "b11": "D.S. al Fine",
                 "b12": "D.C. al Coda", "b13": "D.S. al Coda", "b14": "D.C.", "b15": "D.S.", "b17": "Fine"}
# The rehearsal-mark tools A to J, circled, and the boxed letters between them.
_REHEARSAL_CIRCLED = ["tt04", "tt06", "tt08", "tt10", "tt12", "tt16", "tt19", "tt21", "tt23", "tt26"]
_REHEARSAL_BOXED = ["tt05", "tt07", "tt09", "tt11", "tt15", "tt18", "tt20", "tt22", "tt24", "tt27"]
_TUPLETS = {"rytm01": ("2", 2), "rytm02": ("3", 3), "rytm03": ("4", 4), "rytm04": ("5", 3), "rytm05": ("6", 3),
            "rytm07": ("7", 3), "rytm08": ("n", 3)}


def design(folder, stem, square=False):
    """The drawing of a palette set (folder like "Clefs", stem without "_ls" and state); square
    images put the two halves of a long instruction on two lines."""
    key = folder + "/" + stem
    if key in SINGLE_GLYPHS:
        return glyph(SINGLE_GLYPHS[key], 0, 0)
    if folder == "Notes":
        if stem in _NOTE_FLAGS:
            return note(0, 0, _NOTE_FLAGS[stem])
        table = {
            "nuta01": lambda: note(0, 0, head=HEAD_BREVE, stem=False),
            "nuta02": lambda: note(0, 0, head=HEAD_WHOLE, stem=False),
            "nuta03": lambda: note(0, 0, head=HEAD_HOLLOW),
            "nuta04": lambda: note(0, 0),
            "nuta11": cluster,
            "nuta12": lambda: beam_tool("right"),
            "nuta13": lambda: beam_tool("left"),
            "nuta14": lambda: beam_tool("middle"),
            "nuta15": lambda: grace(0, 0, True) + note(1.6 * S, 0),
            "nuta16": lambda: dotted(1),
            "nuta17": lambda: dotted(2),
            "nuta18": lambda: tie(False),
            "nuta19": lambda: tie(True),
            "nuta25": parenthesis,
            "acciaccatura": lambda: grace(0, 0, True),
            "appoggiatura": lambda: grace(0, 0, False),
        }
        return table[stem]()
    if folder == "Articulations":
        table = {
            "n01": lambda: note(0, 0) + note(2.6 * S, 0) + [v.Stroke(
                [("M", 0.2 * S, 1.0 * S), ("Q", 1.7 * S, 2.0 * S, 3.2 * S, 1.0 * S)], INK, 40)],
            "n04": lambda: articulation_over_head(DOT),
            "n05": lambda: articulation_over_head(TENUTO),
            "n06": lambda: articulation_over_head(ACCENT_MARK),
            "n07": lambda: articulation_over_head(STRONG_ACCENT),
            "n14": lambda: tremolo_stem(1), "n16": lambda: tremolo_stem(2),
            "n17": lambda: tremolo_stem(3), "n18": lambda: tremolo_stem(4),
            "n19": arpeggio, "n20": glissando,
            "n22": lambda: tremolo_two_notes(1), "n23": lambda: tremolo_two_notes(2),
            "n24": lambda: tremolo_two_notes(3), "n25": lambda: tremolo_two_notes(4),
        }
        return table[stem]()
    if folder == "Expressions":
        return pedal_line() if stem == "tt28" else words("espr.", SERIF_ITALIC)
    if folder == "Rests":
        if stem == "r01":
            return multi_rest()
        return rest_on_line(REST["whole"], True) if stem == "r03" else rest_on_line(REST["half"], False)
    if folder == "Clefs":
        table = {
            "c03": lambda: clef_on_staff(CLEF_C, 0), "c11": lambda: clef_on_staff(CLEF_C, 2),
            "c12": lambda: clef_on_staff(CLEF_C, -2),
            "c05": lambda: ottava_clef(CLEF_G, True, -2), "c06": lambda: ottava_clef(CLEF_G, False, -2),
            "c07": lambda: ottava_clef(CLEF_F, True, 2), "c08": lambda: ottava_clef(CLEF_F, False, 2),
        }
        return table[stem]()
    if folder == "Ottavas":
        return ottava_line("8va" if stem == "c09" else "8vb")
    if folder == "TimeSignatures":
        if stem == "s09":
            return staff(-0.3 * S, 2.3 * S) + words("?", SERIF_BOLD)
        return time_signature(*_TIMES[stem])
    if folder == "KeySignatures":
        count, sharps = _KEYS[stem]
        if count == 0:
            return staff(0, 2.2 * S) + glyph(NATURAL, 0.6 * S, 0, ACCENT)
        return key_signature(count, sharps)
    if folder == "BarlinesRepeats":
        table = {
            "b20": lambda: staff(-S, 1.6 * S) + bar(0),
            "b01": lambda: staff(-S, 2 * S) + bar(0) + bar(0.45 * S),
            "b05": lambda: staff(-S, 2.2 * S) + bar(0) + bar(0.45 * S, width=0.5 * S),
            "b02": lambda: repeat_barline(True, False),
            "b03": lambda: repeat_barline(False, True),
            "b04": lambda: repeat_barline(True, True),
            "b06": lambda: volta(True),
            "b07": lambda: volta(False),
            "b19": lambda: words("To Coda ", SERIF_BOLD_ITALIC) + v.transform(glyph(CODA, 0, 0), 1, 3300, 0),
        }
        if stem in table:
            return table[stem]()
        phrase = _REPEAT_WORDS[stem]
        if square and " al " in phrase:
            return stacked_words(phrase.replace(" al ", "\nal ").split("\n"), SERIF_BOLD_ITALIC)
        return words(phrase, SERIF_BOLD_ITALIC)
    if folder == "Dynamics":
        if stem == "d16":
            return hairpin(True)
        if stem == "d17":
            return hairpin(False)
        if stem in _DYNAMIC_WORDS:
            return words(_DYNAMIC_WORDS[stem], SERIF_ITALIC)
        return words(_DYNAMICS[stem])
    if folder == "Tempo":
        if stem == "t12":
            return metronome_mark()
        return words(_TEMPO_WORDS[stem], SERIF_BOLD)
    if folder == "TextTools":
        if stem in _REHEARSAL_CIRCLED:
            return circled("ABCDEFGHIJ"[_REHEARSAL_CIRCLED.index(stem)], False)
        if stem in _REHEARSAL_BOXED:
            return circled("ABCDEFGHIJ"[_REHEARSAL_BOXED.index(stem)], True)
        table = {
            "tt01": lambda: words("Abc", SERIF_BOLD),
            "tt02": lambda: words("La-la", SERIF_ITALIC),
            "tt31": lambda: words("C7", SANS_BOLD),
            "tt32": nudge,
            "Rehearsal_Mark": lambda: circled("A", True),
        }
        return table[stem]()
    if folder == "Tuplets":
        label, count = _TUPLETS[stem]
        return tuplet(label, count)
    if folder == "":
        return {"LastSelected": last_selected, "openSelector": open_selector}[stem]()
    raise KeyError(key)


# Image size of an ordinary palette set (the "_ls" square sets are all 30 x 30).
TALL = (30, 45)
WIDE = (68, 30)
SQUARE = (30, 30)
_TALL_BARLINES = {"b20", "b01", "b05", "b02", "b03", "b04", "b06", "b07"}


def image_size(folder, stem, square):
    if square:
        return SQUARE
    if folder in ("Clefs", "KeySignatures", "Ottavas", "TimeSignatures"):
        return TALL
    if folder in ("Dynamics", "Tempo"):
        return WIDE
    if folder == "BarlinesRepeats":
        return TALL if stem in _TALL_BARLINES else WIDE
    return SQUARE


MARGIN = 3


def fitted(shapes, size):
    """The drawing scaled and centred into an image of the size, with the palette margin. Words
    keep one type size across a palette page: at most 4/5 of the image height to the em."""
    w, h = size
    limit = 0.8 * h / 1000 if any(getattr(s, "word", False) for s in shapes) else None
    return v.fit(shapes, (MARGIN, MARGIN, w - MARGIN, h - MARGIN), limit)
