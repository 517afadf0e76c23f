"""Synthetic staves drawn with the music font Tavenu12, and the rectangles each net is asked about.

Every sample is a small page: a five-line staff at a staff space s of 12 to 40 pixels, the symbol
drawn where a score puts it, neighbours beside it, and degradations at page level (rotation, salt
and pepper, blur and re-threshold, strokes a pixel thicker or thinner, grey or two-level). Each net
kind names the rectangle its callers cut around a symbol; the rectangles go to the C++ crop
program, which cuts them with the recognition's own crop and scale functions. Needs Pillow.
"""
import glob
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MUSIC_FONT = os.path.join(ROOT, "resources", "fonts", "Tavenu12.ttf")
FIRST_CHAR = 0xF000
REJECT = 171

# Text fonts: the first list trains, the second is kept for measuring (never seen in training).
TRAIN_FONTS = ["truetype/liberation2/LiberationSerif-Regular.ttf", "truetype/liberation2/LiberationSans-Regular.ttf",
               "truetype/liberation2/LiberationSerif-Bold.ttf", "truetype/liberation2/LiberationSans-Bold.ttf",
               "truetype/liberation2/LiberationSerif-Italic.ttf", "truetype/liberation2/LiberationMono-Regular.ttf",
               "truetype/dejavu/DejaVuSans.ttf", "truetype/dejavu/DejaVuSerif.ttf",
               "truetype/dejavu/DejaVuSans-Bold.ttf", "truetype/dejavu/DejaVuSerif-Italic.ttf"]
# Faces of other designs the text nets train on as well; the Nimbus faces stay out, as the held-out
# FreeFont faces were drawn from them.
MORE_TRAIN_FONTS = [
    "truetype/liberation2/LiberationSans-Italic.ttf", "truetype/liberation2/LiberationSerif-BoldItalic.ttf",
    "truetype/dejavu/DejaVuSans-Oblique.ttf", "truetype/dejavu/DejaVuSerif-Bold.ttf",
    "truetype/dejavu/DejaVuSansCondensed.ttf", "truetype/dejavu/DejaVuSerifCondensed.ttf",
    "opentype/urw-base35/C059-Roman.otf", "opentype/urw-base35/C059-Italic.otf",
    "opentype/urw-base35/C059-Bold.otf", "opentype/urw-base35/P052-Roman.otf",
    "opentype/urw-base35/P052-Italic.otf", "opentype/urw-base35/URWBookman-Light.otf",
    "opentype/urw-base35/URWBookman-Demi.otf", "opentype/urw-base35/URWGothic-Book.otf",
    "opentype/urw-base35/URWGothic-Demi.otf", "opentype/urw-base35/NimbusMonoPS-Regular.otf"]
# Bold, italic and bold italic cuts of those designs, for the text nets: a score sets its tempo,
# expression and titles in all of them, and a net that has seen only a face's regular cut misreads
# its bold italic.
STYLE_TRAIN_FONTS = [
    "truetype/liberation2/LiberationSans-BoldItalic.ttf", "truetype/liberation2/LiberationMono-Bold.ttf",
    "truetype/liberation2/LiberationMono-Italic.ttf", "truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "truetype/dejavu/DejaVuSerif-BoldItalic.ttf", "truetype/dejavu/DejaVuSansMono.ttf",
    "truetype/dejavu/DejaVuSansCondensed-Bold.ttf", "truetype/dejavu/DejaVuSerifCondensed-Italic.ttf",
    "opentype/urw-base35/C059-BdIta.otf", "opentype/urw-base35/P052-Bold.otf",
    "opentype/urw-base35/P052-BoldItalic.otf", "opentype/urw-base35/URWBookman-LightItalic.otf",
    "opentype/urw-base35/URWBookman-DemiItalic.otf", "opentype/urw-base35/URWGothic-BookOblique.otf",
    "opentype/urw-base35/URWGothic-DemiOblique.otf",
    # designs of their own (Debian fonts-crosextra-carlito, -caladea, fonts-linuxlibertine, fonts-ebgaramond)
    "truetype/crosextra/Carlito-Regular.ttf", "truetype/crosextra/Carlito-Bold.ttf",
    "truetype/crosextra/Carlito-Italic.ttf", "truetype/crosextra/Carlito-BoldItalic.ttf",
    "truetype/crosextra/Caladea-Regular.ttf", "truetype/crosextra/Caladea-Bold.ttf",
    "truetype/crosextra/Caladea-Italic.ttf", "truetype/crosextra/Caladea-BoldItalic.ttf",
    "opentype/linux-libertine/LinLibertine_R.otf", "opentype/linux-libertine/LinLibertine_RB.otf",
    "opentype/linux-libertine/LinLibertine_RI.otf", "opentype/linux-libertine/LinLibertine_RBI.otf",
    "opentype/linux-libertine/LinBiolinum_R.otf", "opentype/linux-libertine/LinBiolinum_RB.otf",
    "opentype/linux-libertine/LinBiolinum_RI.otf", "opentype/ebgaramond/EBGaramond12-Regular.otf",
    "opentype/ebgaramond/EBGaramond12-Italic.otf", "opentype/ebgaramond/EBGaramond12-Bold.otf"]
TEXT_TRAIN_FONTS = TRAIN_FONTS + MORE_TRAIN_FONTS + STYLE_TRAIN_FONTS
TRAIN_FONTS_OF = {"digits": TEXT_TRAIN_FONTS, "printable": TEXT_TRAIN_FONTS}
HELD_OUT_FONTS = ["truetype/freefont/FreeSerif.ttf", "truetype/freefont/FreeSans.ttf",
                  "truetype/freefont/FreeSerifItalic.ttf", "truetype/freefont/FreeSansBold.ttf"]
DYNAMICS_FONT = "truetype/liberation2/LiberationSerif-BoldItalic.ttf"
# Bold text faces of time signatures set in a text font, and the share of the crops they draw.
TIME_TEXT_FONTS = ["opentype/urw-base35/NimbusRoman-Bold.otf", "opentype/urw-base35/C059-Bold.otf",
                   "opentype/urw-base35/P052-Bold.otf", "truetype/dejavu/DejaVuSerif-Bold.ttf",
                   "opentype/urw-base35/NimbusSans-Bold.otf"]
TIME_TEXT_SHARE = 0.3


def train_fonts(kind):
    return TRAIN_FONTS_OF.get(kind, TRAIN_FONTS)


def font_files(names):
    found = [os.path.join("/usr/share/fonts", n) for n in names]
    return [f for f in found if os.path.exists(f)]


# Glyph codes of Tavenu12.
HEAD_FILLED, HEAD_HOLLOW, WHOLE, BREVE, DOT = 0x4D, 0x4F, 0x44, 0x45, 0x42
FLAGS_UP = [0x46, 0x47, 0x48, 0x49, 0x4A]
FLAGS_DOWN = [0x54, 0x55, 0x56, 0x57, 0x58]
REST_WHOLE, REST_HALF, REST_BREVE = 0x61, 0x63, 0x62
RESTS = {4: 0x64, 8: 0x65, 16: 0x66, 32: 0x67, 64: 0x68, 128: 0x69}
COMMON, CUT = 0x6A, 0x6B
SHARP, DOUBLE_SHARP, FLAT, DOUBLE_FLAT, NATURAL = 0x72, 0x73, 0x74, 0x75, 0x76
PEDAL, PEDAL_STAR, STAFF_MARK, TRILL = 0x4B, 0x59, 0x8B, 0x9B

# The musical-symbol net's classes: code -> what is drawn (a glyph code, ("time", n, d) or
# ("text", letters)). The named codes are the recognition's; the others are this project's choice
# (resources/nets/README).
MUSICAL_SYMBOLS = {
    96: 0x6F, 97: WHOLE, 98: 0x70, 99: 0x71, 100: ("text", "mp"), 101: ("text", "ff"), 102: ("text", "sfz"),
    103: 0xB3, 104: 0x7C,
    105: 0x7A, 106: 0x53, 107: 0x51, 108: 0x52, 109: 0x50, 110: 0x77, 111: 0x78, 112: REST_WHOLE,
    114: RESTS[4], 115: RESTS[8], 116: RESTS[16], 117: RESTS[32], 118: RESTS[64], 119: RESTS[128],
    120: SHARP, 121: FLAT, 122: NATURAL, 123: DOUBLE_FLAT, 124: DOUBLE_SHARP, 125: COMMON, 126: CUT,
    127: ("time", 2, 2), 128: ("time", 2, 4), 129: ("time", 3, 4), 130: ("time", 4, 4), 131: ("time", 3, 8),
    132: ("time", 6, 8), 133: 0x79, 134: TRILL, 135: 0x7D, 136: 0x7E, 137: 0xB1, 138: 0xB2, 139: 0x21,
    140: BREVE, 141: REST_BREVE, 142: STAFF_MARK, 143: 0x8A, 144: 0xC8, 145: 0xC6, 146: 0xC7, 147: 0xC4,
    148: 0xC5, 149: 0x7B, 150: ("text", "f"), 151: ("text", "p"), 152: ("time", 1, 2), 153: ("time", 5, 8),
    154: ("time", 7, 8), 155: ("time", 9, 8), 156: ("time", 12, 8), 157: ("text", "mf"), 158: PEDAL,
    159: PEDAL_STAR, 160: ("time", 5, 4), 161: ("time", 6, 4), 162: ("time", 7, 4), 163: ("time", 2, 1),
    164: ("time", 4, 1), 165: ("time", 3, 2), 166: ("time", 4, 2),
}
# Glyphs that share a class: the half rest has no class of its own, and a small clef on its own box,
# scaled onto 29 x 29, is the clef.
MUSICAL_ALIASES = {112: [REST_WHOLE, REST_HALF], 96: [0x6F, 0x6C], 98: [0x70, 0x6D], 99: [0x71, 0x6E]}

# Glyphs drawn as neighbours and as the other symbols of the reject class.
DISTRACTORS = [HEAD_FILLED, HEAD_HOLLOW, WHOLE, SHARP, FLAT, NATURAL, RESTS[4], RESTS[8], RESTS[16], DOT,
               0x6F, 0x70, COMMON, 0x53, 0x7C, PEDAL, TRILL, 0x77, 0x50, 0x33, 0x34]


# The other symbols the whole-note-in-a-space net must refuse: rests, accidentals, clefs, digits and
# other heads, never a whole note itself (the general list holds one).
WHOLE_REJECTS = [REST_WHOLE, REST_HALF, REST_BREVE, RESTS[4], RESTS[8], SHARP, FLAT, NATURAL, DOUBLE_FLAT,
                 DOUBLE_SHARP, 0x6F, 0x70, 0x71, COMMON, CUT, 0x30, 0x32, 0x33, 0x34, 0x36, 0x38, 0x39, HEAD_FILLED,
                 DOT, TRILL, PEDAL]


class Page:
    """A page patch with one staff; y grows downwards, the staff's middle line at self.mid."""

    _fonts = {}

    def __init__(self, rng, s, width=14.0, height=14.0, staff=True):
        self.rng, self.s = rng, s
        self.image = Image.new("L", (int(width * s), int(height * s)), 255)
        self.draw = ImageDraw.Draw(self.image)
        self.mid = self.image.height // 2 + int(rng.randint(-s // 2, s // 2 + 1))
        self.line = max(1, int(round(s * rng.uniform(0.07, 0.15))))
        if staff:
            for k in range(-2, 3):
                y = self.mid + k * s
                self.draw.rectangle([0, y - self.line // 2, self.image.width, y - self.line // 2 + self.line - 1], fill=0)

    def y(self, pos):
        return self.mid - pos * self.s / 2.0

    def font(self, path=None, size=None):
        key = (path or MUSIC_FONT, size or round(self.s * 440 / 75))
        if key not in Page._fonts:
            Page._fonts[key] = ImageFont.truetype(key[0], key[1])
        return Page._fonts[key]

    def text_centred(self, text, cx, cy, font):
        """Draws the text with its ink centred on (cx, cy); its ink box (right, bottom exclusive)."""
        l, t, r, b = font.getbbox(text, anchor="ls")
        x, y = int(round(cx - (l + r) / 2.0)), int(round(cy - (t + b) / 2.0))
        self.draw.text((x, y), text, font=font, fill=0, anchor="ls")
        return (x + l, y + t, x + r, y + b)

    def glyph(self, code, cx, cy, scale=1.0):
        size = max(4, round(self.s * 440 / 75 * scale))
        return self.text_centred(chr(FIRST_CHAR + code), cx, cy, self.font(size=size))

    def time_signature(self, num, den, cx, face=None):
        """The two numbers centred on the upper and lower halves of the staff, in the music font or
        in a text face whose digits span two staff spaces."""
        if face is None:
            boxes = [self.text_centred("".join(chr(FIRST_CHAR + ord(c)) for c in str(v)), cx, self.y(p), self.font())
                     for v, p in ((num, 2), (den, -2))]
        else:
            font = self.font(face, max(4, round(self.s * 2.0 / 0.68)))
            boxes = [self.text_centred(str(v), cx, self.y(p), font) for v, p in ((num, 2), (den, -2))]
        return union(boxes)

    def stem(self, x, y0, y1):
        w = max(1, int(round(self.s * 0.12)))
        self.draw.rectangle([x, min(y0, y1), x + w - 1, max(y0, y1)], fill=0)
        return (x, min(y0, y1), x + w, max(y0, y1) + 1)


def union(boxes):
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def centre(box):
    return ((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0)


def square(cx, cy, side):
    side = max(1, int(side))
    return (int(round(cx)) - side // 2, int(round(cy)) - side // 2, side, side)


def box_rect(box):
    return (box[0], box[1], box[2] - box[0], box[3] - box[1])


def degrade(rng, image, keep_grey):
    """Page-level degradation: rotation up to 1.5 degrees, a stroke a pixel thicker or thinner,
    blur, salt and pepper; then two-level (0/255) unless the page stays grey."""
    if rng.rand() < 0.6:
        image = image.rotate(rng.uniform(-1.5, 1.5), resample=Image.BILINEAR, fillcolor=255)
    r = rng.rand()
    if r < 0.2:
        image = image.filter(ImageFilter.MinFilter(3))  # ink grows
    elif r < 0.35:
        image = image.filter(ImageFilter.MaxFilter(3))  # ink shrinks
    if rng.rand() < 0.5:
        image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.2)))
    a = np.asarray(image, dtype=np.float32)
    if rng.rand() < 0.5:
        noise = rng.rand(*a.shape)
        density = rng.uniform(0.002, 0.02)
        a = np.where(noise < density / 2, 0, np.where(noise > 1 - density / 2, 255, a))
    if keep_grey:
        a = np.clip(a + rng.normal(0, 6, a.shape), 0, 255)
    else:
        a = np.where(a < rng.uniform(100, 170), 0, 255)
    return a.astype(np.uint8)


def neighbours(page, rng, box, count=None):
    """Other symbols left and right of the box, a space or two away."""
    s = page.s
    for side in (-1, 1):
        if rng.rand() < 0.5 if count is None else side > count:
            continue
        code = DISTRACTORS[rng.randint(len(DISTRACTORS))]
        pos = rng.randint(-6, 7)
        cx = (box[0] if side < 0 else box[2]) + side * s * rng.uniform(1.3, 2.5)
        page.glyph(code, cx, page.y(pos))


def empty_spot(page, rng):
    """A point of the staff away from the drawn symbols (left or right edge area)."""
    x = rng.choice([rng.uniform(0.5, 2.0), rng.uniform(12.0, 13.5)]) * page.s
    return x, page.y(rng.randint(-5, 6))


def speck(page, rng, cx, cy):
    r = max(1, int(page.s * rng.uniform(0.1, 0.35)))
    page.draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=0)
    return (cx - r, cy - r, cx + r + 1, cy + r + 1)


# ---------------------------------------------------------------------------------------------
# Scenes: scene(rng, s, label) draws a page for one class and returns (page, [(rect, label)...]).
# A label of REJECT asks for a rectangle the net must refuse, cut with the same geometry.


def staff_height(page):
    return 4 * page.s


def glyph_scene(geometry, glyph_of, rejects=None, staff_pos=lambda rng, code: 0):
    """Positives: the class's glyph at a staff position; rejects: other glyphs, empty staff, specks."""
    def scene(rng, s, label):
        page = Page(rng, s)
        cx = page.image.width / 2 + rng.uniform(-s / 2, s / 2)
        if label != REJECT:
            code = glyph_of(rng, label)
            box = page.glyph(code, cx, page.y(staff_pos(rng, code)))
            neighbours(page, rng, box)
            return page, [(geometry(page, rng, box), label)]
        r = rng.rand()
        if r < 0.55:
            choices = rejects if rejects else DISTRACTORS
            box = page.glyph(choices[rng.randint(len(choices))], cx, page.y(rng.randint(-5, 6)))
        elif r < 0.8:
            x, y = empty_spot(page, rng)
            box = (int(x) - s // 2, int(y) - s // 2, int(x) + s // 2, int(y) + s // 2)
        else:
            box = speck(page, rng, int(cx), int(page.y(rng.randint(-5, 6))))
        neighbours(page, rng, box)
        return page, [(geometry(page, rng, box), REJECT)]
    return scene


def jitter(rng, s):
    return rng.uniform(-s / 8.0, s / 8.0)


def g_staff_square(page, rng, box):
    cx, cy = centre(box)
    return square(cx + jitter(rng, page.s), cy + jitter(rng, page.s), staff_height(page))


def g_head(page, rng, box):
    cx, cy = centre(box)
    return square(cx + jitter(rng, page.s), cy + jitter(rng, page.s), 2 * (3 * page.s // 2))


def g_stem_note(page, rng, box):
    return square(*centre(box), 3 * page.s)


def g_solid_head(page, rng, box):
    cx, cy = centre(box)
    return square(cx + jitter(rng, page.s), cy + jitter(rng, page.s), 3 * page.s + 1)


def g_trill(page, rng, box):
    cx, cy = centre(box)
    return square(cx, cy, 2 * max(box[2] - box[0], box[3] - box[1]))


def g_rest(page, rng, box):
    cx, cy = centre(box)
    side = max(staff_height(page), max(box[2] - box[0], box[3] - box[1]) + page.s // 2)
    return square(cx + jitter(rng, page.s), cy + jitter(rng, page.s), side)


def g_pedal(page, rng, box):
    cx, cy = centre(box)
    m = max(box[2] - box[0], box[3] - box[1])
    return square(cx, cy, m + 2 * (m // 8))


def g_fingering(page, rng, box):
    cx, cy = centre(box)
    return square(cx, cy, (6 * max(box[2] - box[0], box[3] - box[1]) + 2) // 4)


def g_semicircle(page, rng, box):
    u = (page.s + 1) // 4
    cx = centre(box)[0]
    return square(cx + jitter(rng, page.s), page.mid, staff_height(page) + 2 * u)


def g_own_box(page, rng, box):
    d = [int(rng.randint(-1, 2)) for _ in range(4)]
    return (box[0] + d[0], box[1] + d[1], max(1, box[2] - box[0] + d[2]), max(1, box[3] - box[1] + d[3]))


def semicircle_scene():
    """C and cut time; rejects also take what the time-signature scan meets in a staff: an
    accidental right before a head (a natural and a whole note look like cut time) and the
    accidentals of a key signature."""
    plain = glyph_scene(g_semicircle, glyph_of({125: COMMON, 126: CUT}),
                        rejects=[0x6F, 0x70, 0x71, SHARP, FLAT, RESTS[4], HEAD_HOLLOW, 0x33, 0x34])

    def scene(rng, s, label):
        if label != REJECT or rng.rand() < 0.4:
            return plain(rng, s, label)
        page = Page(rng, s)
        cx = page.image.width / 2 + rng.uniform(-s / 2, s / 2)
        if rng.rand() < 0.55:
            pos = rng.randint(-5, 6)
            accidental = page.glyph([NATURAL, SHARP, FLAT][rng.randint(3)], cx - s * rng.uniform(0.7, 1.1), page.y(pos))
            head = page.glyph([WHOLE, HEAD_HOLLOW, HEAD_FILLED][rng.randint(3)], accidental[2] + s * rng.uniform(0.6, 1.0),
                              page.y(pos))
            box = union([accidental, head])
        else:
            code = [FLAT, SHARP, NATURAL][rng.randint(3)]
            steps = [4, 1, 5, 2, 6, 3, 7] if code == FLAT else [8, 5, 9, 6, 3, 7, 4]
            count = rng.randint(2, 7)
            x = cx - count * s * 0.5
            boxes = []
            for k in range(count):
                boxes.append(page.glyph(code, x, page.y(steps[k] - 4)))
                x += s * rng.uniform(0.9, 1.1)
            box = union(boxes)
        neighbours(page, rng, box)
        return page, [(g_semicircle(page, rng, box), REJECT)]
    return scene


def pos_head(rng, code):
    return rng.randint(-7, 8)


def ledger_lines(page, pos, box):
    """The ledger lines a head at pos outside the staff stands on or between."""
    w = box[2] - box[0]
    for p in range(6, abs(pos) + 1, 2):
        y = int(round(page.y(p if pos > 0 else -p))) - page.line // 2
        page.draw.rectangle([box[0] - w // 3, y, box[2] + w // 3, y + page.line - 1], fill=0)


# Staff positions of stacked heads: ledger lines reach this far below and above the middle line.
CHORD_LOWEST, CHORD_HIGHEST = -14, 20


def chord_scene(rng, s, label, lines):
    """A stem with 1 to 4 stacked heads (seconds beside the stem included) anywhere from
    CHORD_LOWEST to CHORD_HIGHEST, with their ledger lines. A positive is cut around a head of the
    wanted placement (on a line or in a space); a reject at a position of that placement that
    holds no head, as a search along the stem cuts between or beside the heads."""
    # The middle line sits low enough for a chord at CHORD_HIGHEST with its stem, and high enough
    # for one at CHORD_LOWEST.
    page = Page(rng, s, height=(CHORD_HIGHEST - CHORD_LOWEST) / 2.0 + 12, staff=False)
    page.mid = int((CHORD_HIGHEST / 2.0 + 5) * s) + int(rng.randint(-s // 2, s // 2 + 1))
    for k in range(-2, 3):
        y = page.mid + k * s
        page.draw.rectangle([0, y - page.line // 2, page.image.width, y - page.line // 2 + page.line - 1], fill=0)
    want = label != REJECT
    count = int(rng.choice([1, 2, 3, 4], p=[0.1, 0.35, 0.35, 0.2]))
    steps = [int(rng.choice([1, 2, 3, 4], p=[0.3, 0.45, 0.15, 0.1])) for _ in range(count - 1)]
    span = sum(steps)
    # Mostly far from the staff, where the ledger lines are; sometimes across it.
    if rng.rand() < 0.8:
        if rng.rand() < 0.5:
            low = rng.randint(CHORD_LOWEST, max(CHORD_LOWEST + 1, -4 - span))
        else:
            low = rng.randint(5, CHORD_HIGHEST - span + 1)
    else:
        low = rng.randint(-6, 7 - span)
    positions = [low + sum(steps[:k]) for k in range(count)]
    target = rng.randint(count)
    if want and (positions[target] % 2 == 0) != lines:
        positions = [p + (1 if positions[-1] < CHORD_HIGHEST else -1) for p in positions]
    up = (positions[0] + positions[-1]) / 2.0 < 2
    code = HEAD_HOLLOW if rng.rand() < 0.5 else HEAD_FILLED
    cx = page.image.width / 2 + rng.uniform(-s / 2, s / 2)
    w = max(1, int(round(s * 0.12)))
    probe = page.font(size=max(4, round(s * 440 / 75))).getbbox(chr(FIRST_CHAR + code), anchor="ls")
    head_w = probe[2] - probe[0]
    # A head a second from the previous one on the stem's usual side goes to the stem's other side.
    order = positions if up else positions[::-1]
    boxes, beside, last = {}, {}, None
    for p in order:
        moved = last is not None and abs(p - last) == 1 and not beside[last]
        shift = (head_w - w) * (1 if up else -1) if moved else 0
        boxes[p] = page.glyph(code, cx + shift, page.y(p))
        beside[p] = moved
        last = p
    home = [boxes[p] for p in positions if not beside[p]]
    column = union(home)
    every = union(list(boxes.values()))
    for p in (positions[0], positions[-1]):
        if abs(p) >= 6:
            ledger_lines(page, p, every)
    x = column[2] - w if up else column[0]
    tip_from = positions[0] if up else positions[-1]
    far_end = positions[-1] + 7 if up else positions[0] - 7
    page.stem(x, int(page.y(tip_from)), int(page.y(far_end)))
    neighbours(page, rng, every)
    if want:
        return page, [(g_stem_note(page, rng, boxes[positions[target]]), label)]
    parity = 0 if lines else 1
    free = [p for p in range(positions[0] - 2, positions[-1] + 3) if p % 2 == parity and p not in boxes]
    p = free[rng.randint(len(free))]
    cy = page.y(p) + jitter(rng, s) / 2
    return page, [(square(centre(column)[0], cy, 3 * s), REJECT)]


def note_scene(geometry, hollow_label, solid_label, lines=None, whole_only=False, rejects=None, off_centre=0.0,
               ledgers=False, chords=0.0, wholes=0.0):
    """Note heads with stems (whole notes without; filled and hollow when both share a label),
    optionally only on lines (pos even) or in spaces, with ledgers their ledger lines; rejects:
    other symbols, the other placement, empty staff. With off_centre, that share of the rejects
    is a head of the other placement cut one staff position (half a space) above or below its
    centre, as a search along a stem cuts it at the neighbouring position. With chords, that
    share of the samples is stacked heads on one stem (chord_scene). With wholes, that share of the
    rejects is a whole note at the net's own placement beside a stroke (whole_beside_stroke)."""
    def scene(rng, s, label):
        if chords and rng.rand() < chords:
            return chord_scene(rng, s, label, lines)
        page = Page(rng, s)
        cx = page.image.width / 2 + rng.uniform(-s / 2, s / 2)
        want = label != REJECT
        if wholes and not want and rng.rand() < wholes:
            return whole_beside_stroke(page, rng, cx, lines, ledgers)
        r = rng.rand()
        if not want and r < 0.45:
            return glyph_scene(geometry, None, rejects=rejects)(rng, s, REJECT)
        shift = 0.0
        if off_centre and not want and r < 0.45 + off_centre:
            shift = (1 if rng.rand() < 0.5 else -1) * (s / 2.0 + jitter(rng, s))
        pos = rng.randint(-7, 8)
        if lines is not None:
            on_line = pos % 2 == 0
            if on_line != (lines if want else not lines):
                pos += 1
        if whole_only:
            code = WHOLE if want or rng.rand() < 0.6 else HEAD_HOLLOW
        else:
            code = HEAD_HOLLOW if label == hollow_label else HEAD_FILLED
            if hollow_label == solid_label and want:
                code = HEAD_HOLLOW if rng.rand() < 0.5 else HEAD_FILLED  # one class for heads of both kinds
            if not want:
                code = [HEAD_HOLLOW, HEAD_FILLED, WHOLE][rng.randint(3)]
        box = page.glyph(code, cx, page.y(pos))
        if ledgers:
            ledger_lines(page, pos, box)
        if code != WHOLE:
            up = pos < 0
            x = box[2] - max(1, int(s * 0.12)) if up else box[0]
            page.stem(x, int(page.y(pos)), int(page.y(pos + (7 if up else -7))))
        neighbours(page, rng, box)
        if shift:
            box = (box[0], box[1] + shift, box[2], box[3] + shift)
        return page, [(geometry(page, rng, box), label)]
    return scene


def whole_beside_stroke(page, rng, cx, lines, ledgers):
    """A whole note at a stem-note net's own placement with an upright stroke beside it (an
    accidental's, a bar line), which a search along stems takes for a stem: it cuts the square of a
    head set against that stroke, half a space past it, or the whole note's own. A whole note is
    never a stemmed head."""
    s = page.s
    pos = rng.randint(-7, 8)
    if lines is not None and (pos % 2 == 0) != lines:
        pos += 1
    box = page.glyph(WHOLE, cx, page.y(pos))
    if ledgers:
        ledger_lines(page, pos, box)
    side = -1 if rng.rand() < 0.7 else 1
    gap = s * rng.uniform(0.15, 0.5)
    if rng.rand() < 0.75:
        accidental = [NATURAL, SHARP, FLAT][rng.randint(3)]
        probe = page.font(size=max(4, round(s * 440 / 75))).getbbox(chr(FIRST_CHAR + accidental), anchor="ls")
        half = (probe[2] - probe[0]) / 2.0
        stroke = page.glyph(accidental, box[0] - gap - half if side < 0 else box[2] + gap + half, page.y(pos))
    else:
        x = int(box[0] - gap) if side < 0 else int(box[2] + gap)
        stroke = page.stem(x, int(page.y(4)), int(page.y(-4)))
    neighbours(page, rng, box)
    cy = centre(box)[1] + jitter(rng, s)
    if rng.rand() < 0.6:
        x = (stroke[2] + s / 2.0 if side < 0 else stroke[0] - s / 2.0) + jitter(rng, s)
    else:
        x = centre(box)[0] + jitter(rng, s)
    return page, [(square(x, cy, 3 * s), REJECT)]


# LilyPond's music font: its flags and black head, as engraved pages draw them. Its em is four
# staff spaces; a glyph's origin is where it meets the stem (a flag) or the head's left side.
ENGRAVED_FONT = next(iter(sorted(glob.glob("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf"))), None)
ENGRAVED_FLAGS_UP = [0xE0D2, 0xE0D3, 0xE0D4, 0xE0D5, 0xE0D6]
ENGRAVED_FLAGS_DOWN = [0xE0DA, 0xE0DB, 0xE0DC, 0xE0DD, 0xE0DE]
ENGRAVED_HEAD = 0xE0EA
ENGRAVED_GRACE_SLASH = {True: 0xE0E2, False: 0xE0E3}
# Stem lengths in spaces for one to five flags, as engravers lengthen them for the flags to fit.
FLAG_STEM_SPACES = [3.5, 3.5, 4.25, 5.0, 5.75]


def flag_square(page, rng, stem, flag_far, up):
    """The flag net's square: the staff height, at the stem's centre column and halfway from the
    stem's end to the flag's far edge (as the stem recogniser cuts it); jittered unless rng is None."""
    tip = stem[1] if up else stem[3] - 1
    cx = (stem[0] + stem[2]) / 2.0
    dx, dy = (jitter(rng, page.s), jitter(rng, page.s)) if rng is not None else (0.0, 0.0)
    return square(cx + dx, (tip + flag_far) / 2.0 + dy, staff_height(page))


def beamed_pair(page, rng, x, s):
    """Two beamed stems with heads beginning at x, one or two beams: the neighbours of flags in
    engraved music."""
    up = rng.rand() < 0.5
    pos = rng.randint(-4, 5)
    gap = s * rng.uniform(2.0, 3.5)
    w = max(1, int(round(s * 0.12)))
    tip = page.y(pos + (7 if up else -7))
    beams = rng.randint(1, 3)
    for k in range(2):
        hx = x + k * gap
        page.glyph(HEAD_FILLED, hx, page.y(pos + rng.randint(-2, 3)))
        sx = int(hx + 0.55 * s - w) if up else int(hx - 0.6 * s)
        page.stem(sx, int(page.y(pos)), int(tip))
    thick = max(2, int(round(0.48 * s)))
    x0, x1 = int(x + (0.55 * s - w if up else -0.6 * s)), int(x + gap + (0.55 * s if up else -0.6 * s + w))
    for b in range(beams):
        y = int(tip) + (b * int(0.75 * s) if up else -b * int(0.75 * s) - thick)
        page.draw.rectangle([x0, y, x1, y + thick - 1], fill=0)


def engraved_flag_scene(rng, s, label, grace):
    """A flagged note as LilyPond engraves it: the music font's head and flag, the stem lengthened
    for three flags and more, beamed notes and other symbols nearby."""
    page = Page(rng, s, height=22)
    size = 4 * s * (rng.uniform(0.6, 0.75) if grace else 1.0)
    font = page.font(ENGRAVED_FONT, max(4, int(round(size))))
    unit = size / 1000.0
    up = rng.rand() < (0.9 if grace else 0.5)
    pos = rng.randint(-7, 2) if up else rng.randint(-1, 8)
    hx = page.image.width / 2 + rng.uniform(-s / 2, s / 2)
    hy = page.y(pos)
    page.draw.text((hx, hy), chr(ENGRAVED_HEAD), font=font, fill=0, anchor="ls")
    for k in range(6, abs(pos) + 1, 2):  # ledger lines
        y = int(page.y(k if pos > 0 else -k))
        page.draw.rectangle([hx - 0.3 * s, y - page.line // 2, hx + 1.6 * s, y - page.line // 2 + page.line - 1], fill=0)
    w = max(1, int(round(s * rng.uniform(0.1, 0.14) * (0.8 if grace else 1.0))))
    head_w = 326 * unit
    x = int(round(hx + head_w - w)) if up else int(round(hx))
    flags = 0 if label == REJECT else label - 201
    spaces = FLAG_STEM_SPACES[max(flags, 1) - 1] * (0.75 if grace else 1.0)
    # Notes far outside the staff get stems reaching the middle line.
    spaces = (spaces if grace else max(spaces, abs(pos) / 2.0)) + rng.uniform(0, 0.5)
    tip = hy - spaces * s if up else hy + spaces * s
    stem = page.stem(x, int(round(hy)), int(round(tip)))
    far = stem[3] - 1 - 3 * s if up else stem[1] + 3 * s
    if flags:
        code = (ENGRAVED_FLAGS_UP if up else ENGRAVED_FLAGS_DOWN)[flags - 1]
        ox = stem[2] - rng.uniform(0, 1.0)
        oy = stem[1] if up else stem[3] - 1
        page.draw.text((ox, oy), chr(code), font=font, fill=0, anchor="ls")
        l, t, r, b = font.getbbox(chr(code), anchor="ls")
        far = oy + b if up else oy + t
        if grace and flags == 1 and rng.rand() < 0.5:
            page.draw.text((ox, oy), chr(ENGRAVED_GRACE_SLASH[up]), font=font, fill=0, anchor="ls")
    elif rng.rand() < 0.5:
        # A stem under a beam: the beam starts at its end.
        thick = max(2, int(round(0.48 * s)))
        y = stem[1] if up else stem[3] - thick
        page.draw.rectangle([stem[0], y, stem[2] + int(2.5 * s), y + thick - 1], fill=0)
    for side in (-1, 1):
        r = rng.rand()
        edge = (hx - s * rng.uniform(1.5, 2.5) - 3 * s) if side < 0 else (hx + head_w + s * rng.uniform(1.5, 2.5))
        if r < 0.35:
            beamed_pair(page, rng, edge, s)
        elif r < 0.6:
            page.glyph(DISTRACTORS[rng.randint(len(DISTRACTORS))], edge + s, page.y(rng.randint(-6, 7)))
    if rng.rand() < 0.4:
        # A slur under or over the note.
        y = page.y(-6 if up else 6)
        page.draw.arc([hx - 2 * s, y - s, hx + 2 * s, y + s], 200 if up else 20, 340 if up else 160, fill=0,
                      width=max(1, s // 8))
    return page, [(flag_square(page, rng, stem, far, up), label)]


def flag_scene(rng, s, label):
    if label == REJECT and rng.rand() < 0.4:
        return glyph_scene(g_staff_square, None)(rng, s, REJECT)
    if ENGRAVED_FONT and rng.rand() < 0.7:
        return engraved_flag_scene(rng, s, label, grace=rng.rand() < 0.3)
    page = Page(rng, s, height=20)
    cx = page.image.width / 2
    up = rng.rand() < 0.5
    pos = rng.randint(-6, 1) if up else rng.randint(0, 7)
    head = page.glyph(HEAD_FILLED, cx, page.y(pos))
    w = max(1, int(s * 0.12))
    x = head[2] - w if up else head[0]
    flags = 0 if label == REJECT else label - 201
    tip = page.y(pos + (7 + max(0, flags - 3) * 2) * (1 if up else -1))
    stem = page.stem(x, int(page.y(pos)), int(tip))
    far = stem[3] - 1 - 3 * s if up else stem[1] + 3 * s
    if flags:
        code = (FLAGS_UP if up else FLAGS_DOWN)[flags - 1]
        l, t, r, b = page.font().getbbox(chr(FIRST_CHAR + code), anchor="ls")
        # The flag hangs from the stem's tip.
        fx = x
        fy = tip - t if up else tip - b
        page.draw.text((fx, fy), chr(FIRST_CHAR + code), font=page.font(), fill=0, anchor="ls")
        far = fy + b if up else fy + t
    neighbours(page, rng, head)
    return page, [(flag_square(page, rng, stem, far, up), label)]


def stem_scene(geometry_side):
    def scene(rng, s, label):
        if label == REJECT and rng.rand() < 0.6:
            return glyph_scene(lambda p, r, b: square(*centre(b), geometry_side * p.s), None)(rng, s, REJECT)
        page = Page(rng, s, height=20)
        cx = page.image.width / 2
        pos = rng.randint(-4, 5)
        up = pos < 0 if rng.rand() < 0.8 else pos >= 0
        head = page.glyph(HEAD_FILLED if rng.rand() < 0.7 else HEAD_HOLLOW, cx, page.y(pos))
        w = max(1, int(s * 0.12))
        x = head[2] - w if up else head[0]
        tip = page.y(pos + (7 if up else -7))
        page.stem(x, int(page.y(pos)), int(tip))
        neighbours(page, rng, head)
        mid = (page.y(pos) + tip) / 2.0
        if label == REJECT:  # the square beside the stem, or on its head
            cy = page.y(pos) if rng.rand() < 0.5 else mid
            return page, [(square(x + rng.choice([-1, 1]) * s * 1.6, cy, geometry_side * s), REJECT)]
        return page, [(square(x + w / 2.0 + jitter(rng, s), mid + jitter(rng, s), geometry_side * s), label)]
    return scene


def tie_scene(rng, s, label):
    if label == REJECT and rng.rand() < 0.5:
        return glyph_scene(g_staff_square, None)(rng, s, REJECT)
    page = Page(rng, s)
    cx, cy = page.image.width / 2, page.y(rng.randint(-6, 7))
    length = s * rng.uniform(1.5, 3.5)
    height = s * rng.uniform(0.35, 0.7)
    width = max(1, int(round(s * rng.uniform(0.1, 0.2))))
    above = label == 208 or (label == REJECT and rng.rand() < 0.5)
    box = (int(cx - length / 2), int(cy - height), int(cx + length / 2), int(cy + height))
    start, end = (180, 360) if above else (0, 180)
    if label == REJECT:  # a straight stroke, or a slur far longer than a short tie
        if rng.rand() < 0.5:
            page.draw.rectangle([box[0], int(cy), box[2], int(cy) + width], fill=0)
        else:
            box = (int(cx - 3 * length), int(cy - height), int(cx + 3 * length), int(cy + height))
            page.draw.arc(box, start, end, fill=0, width=width)
    else:
        page.draw.arc(box, start, end, fill=0, width=width)
    mid = (box[1] + box[3]) / 2.0
    half_box = (box[0], box[1] if above else int(mid), box[2], int(mid) + 1 if above else box[3])
    return page, [(square(*centre(half_box), staff_height(page)), label)]


def time_numbers_scene(rng, s, label):
    """The upper or lower half of a time signature, top line to middle line widened by (s+1)/4.
    Some are drawn in bold text faces, as engravers that set time signatures in a text font do."""
    page = Page(rng, s)
    cx = page.image.width / 2
    digits = {173: 2, 174: 3, 175: 4, 176: 5, 177: 6, 178: 7, 179: 8, 180: 9, 183: 12}
    upper = rng.rand() < 0.5
    other = [2, 3, 4, 6, 8][rng.randint(5)]
    faces = font_files(TIME_TEXT_FONTS)
    face = faces[rng.randint(len(faces))] if faces and rng.rand() < TIME_TEXT_SHARE else None
    u = (s + 1) // 4
    if label == REJECT:
        r = rng.rand()
        if r < 0.4:
            page.glyph([COMMON, CUT, 0x6F, 0x70, SHARP, FLAT, RESTS[4]][rng.randint(7)], cx, page.mid)
        elif r < 0.7:
            v = [1, 0][rng.randint(2)]
            page.time_signature(v, other, cx, face) if upper else page.time_signature(other, v, cx, face)
        elif r < 0.85:
            # a chord of stacked whole or half heads, whose rings pass for a 3 or an 8
            head = [WHOLE, HEAD_HOLLOW][rng.randint(2)]
            low = rng.randint(-5, 1)
            for pos in range(low, low + 2 * rng.randint(2, 5), 2):
                page.glyph(head, cx, page.y(pos))
        box = (int(cx - s * 0.8), 0, int(cx + s * 0.8), 0)
    else:
        v = digits[label]
        box = page.time_signature(v, other, cx, face) if upper else page.time_signature(other, v, cx, face)
    neighbours(page, rng, box)
    top, bottom = (page.y(4), page.y(0)) if upper else (page.y(0), page.y(-4))
    x0 = box[0] - u + int(rng.randint(-1, 2))
    return page, [((x0, int(top) - u, box[2] - box[0] + 2 * u, int(bottom - top) + 1 + 2 * u), label)]


def musical_scene(rng, s, label):
    page = Page(rng, s)
    cx = page.image.width / 2 + rng.uniform(-s / 2, s / 2)
    what = MUSICAL_SYMBOLS[label]
    if isinstance(what, tuple) and what[0] == "time":
        box = page.time_signature(what[1], what[2], cx)
    elif isinstance(what, tuple):
        size = int(s * rng.uniform(1.6, 2.6))
        font = page.font(font_files([DYNAMICS_FONT])[0], size)
        box = page.text_centred(what[1], cx, page.y(rng.randint(-14, -9)), font)
    else:
        code = MUSICAL_ALIASES.get(label, [what])[rng.randint(len(MUSICAL_ALIASES.get(label, [what])))]
        pos = 0 if code in (COMMON, CUT) else rng.randint(-4, 5)
        box = page.glyph(code, cx, page.y(pos))
    neighbours(page, rng, box)
    return page, [(g_own_box(page, rng, box), label)]


def text_scene(fonts, codes_to_chars):
    """Characters of text fonts on their own boxes, 8 to 40 pixels high, without a staff."""
    def scene(rng, s, label):
        page = Page(rng, s, width=6, height=6, staff=False)
        path = fonts[rng.randint(len(fonts))]
        size = int(s * rng.uniform(1.2, 2.6))
        box = page.text_centred(codes_to_chars[label], page.image.width / 2, page.image.height / 2,
                                page.font(path, size))
        if box[2] <= box[0] or box[3] <= box[1]:
            box = (box[0], box[1], box[0] + 1, box[1] + 1)
        return page, [(g_own_box(page, rng, box), label)]
    return scene


LOWER = "abcdefghijklmnopqrstuvwxyz"
UPPER = LOWER.upper()
DIGITS = "0123456789"


def line_neighbours(rng, codes_to_chars, count):
    """count characters a text line puts beside a character: a small word, a capitalised one,
    capitals, figures or any printable characters."""
    r = rng.rand()
    if r < 0.3:
        pool = [LOWER] * count
    elif r < 0.5:
        pool = [UPPER] + [LOWER] * (count - 1)
    elif r < 0.65:
        pool = [UPPER] * count
    elif r < 0.75:
        pool = [DIGITS] * count
    else:
        pool = ["".join(codes_to_chars.values())] * count
    return [p[rng.randint(len(p))] for p in pool]


def text_line_scene(fonts, codes_to_chars):
    """Characters of text fonts in a line of 0 to 8 neighbours set in the same face, 8 to 40
    pixels high. The rectangle carries the line's text rectangle after its own, for the net's
    line inputs (the character's size and place in the line)."""
    def scene(rng, s, label):
        path = fonts[rng.randint(len(fonts))]
        size = int(s * rng.uniform(1.2, 2.6))
        count = int(rng.randint(0, 9))
        chars = line_neighbours(rng, codes_to_chars, count)
        at = int(rng.randint(0, count + 1))
        chars.insert(at, codes_to_chars[label])
        page = Page(rng, s, width=4 + 2.2 * len(chars) * size / s, height=6, staff=False)
        font = page.font(path, size)
        x = 2 * s
        baseline = int(page.image.height / 2 + size / 3)
        gap = rng.uniform(0.0, 0.15) * size
        boxes = []
        for ch in chars:
            l, t, r, b = font.getbbox(ch, anchor="ls")
            page.draw.text((int(round(x)), baseline), ch, font=font, fill=0, anchor="ls")
            boxes.append((int(round(x)) + l, baseline + t, int(round(x)) + r, baseline + b))
            x += font.getlength(ch) + gap
        box = boxes[at]
        if box[2] <= box[0] or box[3] <= box[1]:
            box = (box[0], box[1], box[0] + 1, box[1] + 1)
        inked = [b for b in boxes if b[2] > b[0] and b[3] > b[1]] or [box]
        margin = max(2, size // 4)
        text = union(inked)
        text = (text[0] - margin, text[1] - margin, text[2] - text[0] + 2 * margin, text[3] - text[1] + 2 * margin)
        return page, [(g_own_box(page, rng, box) + text, label)]
    return scene


FINGERING_REJECTS = [HEAD_FILLED, HEAD_HOLLOW, WHOLE, SHARP, FLAT, NATURAL, DOUBLE_SHARP, RESTS[4], RESTS[8],
                     RESTS[16], REST_WHOLE, REST_HALF, DOT]


def fingering_scene(rng, s, label):
    page = Page(rng, s)
    cx = page.image.width / 2
    cy = page.y(rng.choice([rng.randint(6, 11), -rng.randint(6, 11)]))
    # LilyPond sets fingerings in its music font's own digits
    fonts = font_files(TRAIN_FONTS[:4]) + ([ENGRAVED_FONT] if ENGRAVED_FONT else [])
    font = page.font(fonts[rng.randint(len(fonts))], int(s * rng.uniform(1.0, 1.6)))
    if label == REJECT:
        r = rng.rand()
        if r < 0.3:
            box = page.text_centred("06789"[rng.randint(5)], cx, cy, font)
        elif r < 0.5:
            box = page.glyph(DISTRACTORS[rng.randint(len(DISTRACTORS))], cx, cy)
        elif r < 0.8:
            # the heads, accidentals, rests and dots inside the staff, staff lines and all, which
            # the page run also asks about; voices' rests stacked in one column too
            low = rng.randint(-5, 6)
            box = union([page.glyph(FINGERING_REJECTS[rng.randint(len(FINGERING_REJECTS))], cx, page.y(pos))
                         for pos in range(low, low + 4 * rng.randint(1, 4), 4)])
        else:
            box = speck(page, rng, int(cx), int(cy))
    else:
        text = str(label - 17)
        if rng.rand() < 0.4:
            # set close to the staff, whose outer line then runs through the rectangle
            t, b = font.getbbox(text)[1::2]
            gap = s * rng.uniform(0.1, 0.6) + (b - t) / 2.0
            cy = page.y(4) - gap if cy < page.mid else page.y(-4) + gap
        box = page.text_centred(text, cx, cy, font)
    neighbours(page, rng, box)
    return page, [(g_fingering(page, rng, box), label)]


def glyph_of(table):
    def pick(rng, label):
        options = table[label]
        return options[rng.randint(len(options))] if isinstance(options, list) else options
    return pick


def printable_chars():
    """AllNet's classes: code -> character (codes 2 … 95 are characters 33 … 126, no apostrophe)."""
    return {code: chr(code + 31) for code in range(2, 96) if code != 8}


SCENES = {
    "dot": glyph_scene(g_staff_square, glyph_of({15: DOT}), staff_pos=lambda rng, c: rng.randint(-5, 6)),
    "flag": flag_scene,
    "musical": musical_scene,
    "noteheads": note_scene(g_head, 169, 170),
    "solidnoteheads": note_scene(g_solid_head, 169, 170),
    "stemnoteslines": note_scene(g_stem_note, 169, 169, lines=True, off_centre=0.35, ledgers=True, chords=0.4,
                                 wholes=0.25),
    "stemnotesspaces": note_scene(g_stem_note, 169, 169, lines=False, off_centre=0.35, ledgers=True, wholes=0.25),
    "wholeonline": note_scene(g_head, 97, 97, lines=True, whole_only=True),
    "wholeinspace": note_scene(g_head, 97, 97, lines=False, whole_only=True, rejects=WHOLE_REJECTS),
    "whole": note_scene(g_head, 97, 97, whole_only=True),
    "rests": glyph_scene(g_rest, glyph_of({114: RESTS[4], 115: RESTS[8], 116: RESTS[16], 117: RESTS[32],
                                           194: [REST_WHOLE, REST_HALF]}),
                         rejects=[HEAD_FILLED, SHARP, FLAT, NATURAL, 0x6F, 0x70, COMMON, DOT, PEDAL]),
    "semicircle": semicircle_scene(),
    "shorttie": tie_scene,
    "simile": glyph_scene(g_staff_square, glyph_of({193: STAFF_MARK})),
    "fingering": fingering_scene,
    "stemmiddles": stem_scene(3),
    "pedals": glyph_scene(g_pedal, glyph_of({158: PEDAL, 159: PEDAL_STAR}),
                          rejects=[0x8A, TRILL, 0x6F, 0x70, HEAD_HOLLOW, WHOLE, COMMON],
                          staff_pos=lambda rng, c: -rng.randint(9, 13)),
    "trill": glyph_scene(g_trill, glyph_of({201: TRILL}), rejects=[0x77, 0x78, 0x79, PEDAL, 0x7C, 0x53],
                         staff_pos=lambda rng, c: rng.randint(9, 13)),
    "timenumbers": time_numbers_scene,
}


def text_scenes(fonts):
    return {"printable": text_line_scene(fonts, printable_chars()),
            "digits": text_scene(fonts, {code: chr(code + 31) for code in range(17, 27)})}


def generate(kind, classes, count, seed, fonts=None, reject_share=0.35):
    """count samples of a net kind: pages as grey arrays and their (rect, label) lists. Labels
    cycle through the classes, the reject class taking reject_share of the samples."""
    rng = np.random.RandomState(seed)
    scenes = dict(SCENES)
    scenes.update(text_scenes(fonts or font_files(train_fonts(kind))))
    scene = scenes[kind]
    named = [c for c in classes if c != REJECT]
    samples = []
    for i in range(count):
        if REJECT in classes and rng.rand() < reject_share:
            label = REJECT
        else:
            label = named[i % len(named)]
        s = int(rng.randint(12, 41))
        page, rects = scene(rng, s, label)
        # Only the part of the page around the rectangles (and their text rectangles, where the
        # scene gives them after the rectangle) is degraded and handed on.
        boxes = [r[k:k + 4] for r, _ in rects for k in range(0, len(r), 4)]
        x0 = max(0, min(b[0] for b in boxes) - s)
        y0 = max(0, min(b[1] for b in boxes) - s)
        x1 = min(page.image.width, max(b[0] + b[2] for b in boxes) + s)
        y1 = min(page.image.height, max(b[1] + b[3] for b in boxes) + s)
        if x1 <= x0 or y1 <= y0:
            x0, y0, x1, y1 = 0, 0, page.image.width, page.image.height
        image = page.image.crop((x0, y0, x1, y1))
        rects = [(tuple(v - (x0, y0, 0, 0)[i % 4] for i, v in enumerate(r)), lab) for r, lab in rects]
        keep_grey = rng.rand() < 0.3
        degraded = degrade(rng, image, keep_grey)
        if kind in LEGIBLE_KINDS and any(label != REJECT for _, label in rects):
            for _ in range(4):
                if legible(image, degraded, rects):
                    break
                degraded = degrade(rng, image, keep_grey)
            else:
                degraded = np.where(np.asarray(image) < 128, 0, 255).astype(np.uint8)
        samples.append((degraded, rects))
    return samples


# Characters: a glyph the degradation wiped out is no character any more, and a crop of the
# paper it left behind, labelled as the character, teaches and measures nothing but noise.
LEGIBLE_KINDS = {"printable", "digits", "fingering"}


def legible(image, degraded, rects):
    """Whether the degraded page keeps at least a third of the ink each labelled rectangle had."""
    before = np.asarray(image) < 128
    after = degraded < 128
    for rect, label in rects:
        x, y, w, h = rect[:4]
        if label == REJECT:
            continue
        x0, y0 = max(0, x), max(0, y)
        ink = before[y0:y + h, x0:x + w].sum()
        if ink and after[y0:y + h, x0:x + w].sum() < ink / 3.0:
            return False
    return True
