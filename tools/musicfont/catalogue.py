"""The glyph codes of the music font "Tavenu12" and where the score painter puts each glyph.

The painter draws byte b of a music text as the character U+F000 + b. Every code below must be in the
font. Positions are given the way the painter computes them, so the sample sheet can draw each glyph
where a score puts it:

  pos    staff position of the painter's y, in half spaces above the middle line (4 is the top line)
  dy     how far the baseline lies below that y, as a function of the staff space s in pixels
         (integer arithmetic as the painter does it)
  align  "left", "centre" or "right" on the baseline; "top" and "bottom" for the tremolo strokes
         (the device context puts the baseline one em below a top point, a quarter em above a
         bottom point)
  font   1 for the coda and segno, which the painter draws in a font 576/440 times larger

This module needs nothing but Python, so the checks can import it without FontForge.
"""

FAMILY = "Tavenu12"
FIRST_CHAR = 0xF000
UNITS_PER_EM = 1000
# One staff space in font units: the painter's font is 440/75 staff spaces high.
STAFF_SPACE = UNITS_PER_EM * 75.0 / 440.0


def half(s):
    return (s + 1) // 2 + 1


def zero(s):
    return 0


# (code, glyph name, meaning, pos, dy, align[, extra])
_ENTRIES = [
    (0x21, "breath", "breath mark", 6, zero, "left"),
    (0x24, "bracketTipUp", "bracket hook, upper", 4, zero, "left", {"bracket": True}),
    (0x25, "bracketTipDown", "bracket hook, lower", -4, zero, "left", {"bracket": True}),
    (0x30, "digit0", "time signature digit 0", 0, zero, "centre"),
    (0x31, "digit1", "time signature digit 1", 0, zero, "centre"),
    (0x32, "digit2", "time signature digit 2", 0, zero, "centre"),
    (0x33, "digit3", "time signature digit 3", 0, zero, "centre"),
    (0x34, "digit4", "time signature digit 4", 0, zero, "centre"),
    (0x35, "digit5", "time signature digit 5", 0, zero, "centre"),
    (0x36, "digit6", "time signature digit 6", 0, zero, "centre"),
    (0x37, "digit7", "time signature digit 7", 0, zero, "centre"),
    (0x38, "digit8", "time signature digit 8", 0, zero, "centre"),
    (0x39, "digit9", "time signature digit 9 (also stemless head code 0, never used)", 0, zero, "centre"),
    (0x3A, "graceFlag1UpSlashed", "grace flag 1, stem up, slashed", 5, zero, "left", {"stem": -5}),
    (0x3B, "graceFlag1DownSlashed", "grace flag 1, stem down, slashed", -5, zero, "left", {"stem": 5}),
    (0x3E, "metronomeQuarter", "metronome-mark note (quarter and shorter)", 5, zero, "left"),
    (0x40, "metronomeHalf", "metronome-mark half note", 5, zero, "left"),
    (0x42, "dot", "augmentation dot, staccato", 1, lambda s: s // 3, "centre"),
    (0x44, "headWhole", "whole-note head", -2, half, "left"),
    (0x45, "headBreve", "breve head", -2, lambda s: (s + 2) // 4 + half(s), "left"),
    (0x46, "flag1Up", "flag 1, stem up", 5, lambda s: 3 * s, "left", {"stem": -7}),
    (0x47, "flag2Up", "flags 2, stem up", 5, lambda s: 3 * s, "left", {"stem": -7}),
    (0x48, "flag3Up", "flags 3, stem up", 5, lambda s: 3 * s, "left", {"stem": -7}),
    (0x49, "flag4Up", "flags 4, stem up", 6, lambda s: 3 * s, "left", {"stem": -9}),
    (0x4A, "flag5Up", "flags 5, stem up", 7, lambda s: 3 * s, "left", {"stem": -11}),
    (0x4B, "pedalPress", "pedal mark 'Ped.'", -9, lambda s: s, "left"),
    (0x4D, "headFilled", "filled note head", 0, half, "left"),
    (0x4F, "headHollow", "hollow note head", 0, half, "left"),
    (0x50, "tenuto", "tenuto", 6, zero, "centre"),
    (0x51, "strongAccentAbove", "strong accent, above", 6, zero, "centre"),
    (0x52, "strongAccentBelow", "strong accent, below", -7, zero, "centre"),
    (0x53, "accent", "accent", 6, zero, "centre"),
    (0x54, "flag1Down", "flag 1, stem down", -5, lambda s: s // 2, "left", {"stem": 7}),
    (0x55, "flag2Down", "flags 2, stem down", -5, lambda s: s // 2, "left", {"stem": 7}),
    (0x56, "flag3Down", "flags 3, stem down", -5, lambda s: s // 2, "left", {"stem": 7}),
    (0x57, "flag4Down", "flags 4, stem down", -6, lambda s: s // 2, "left", {"stem": 9}),
    (0x58, "flag5Down", "flags 5, stem down", -7, lambda s: s // 2, "left", {"stem": 11}),
    (0x59, "pedalRelease", "pedal release mark", -9, lambda s: s, "left"),
    (0x5B, "headSmall", "small (grace) note head", 0, lambda s: s // 4, "left"),
    (0x5E, "trillWave", "trill wave segment", 7, zero, "left", {"repeat": 3}),
    (0x60, "arpeggioWave", "arpeggio wave segment", 0, zero, "right", {"arpeggio": True}),
    (0x61, "restWhole", "whole rest (kind 2)", 0, lambda s: -s, "left"),
    (0x62, "restBreve", "breve rest (kind 1)", 0, zero, "left"),
    (0x63, "restHalf", "half rest (kind 3)", 0, zero, "left"),
    (0x64, "restQuarter", "quarter rest (kind 4)", 0, lambda s: s + s // 2, "left"),
    (0x65, "restEighth", "eighth rest (kind 5)", 0, lambda s: s, "left"),
    (0x66, "rest16th", "16th rest (kind 6)", 0, lambda s: s + s // 2, "left"),
    (0x67, "rest32nd", "32nd rest (kind 7)", 0, lambda s: s + s // 2, "left"),
    (0x68, "rest64th", "64th rest (kind 8)", 0, lambda s: s + s // 2, "left"),
    (0x69, "rest128th", "128th rest (kind 9)", 0, lambda s: 2 * s, "left"),
    (0x6A, "commonTime", "common time", 0, lambda s: s, "centre"),
    (0x6B, "cutTime", "cut time (also rest kind 0, never used)", 0, lambda s: s, "centre"),
    (0x6C, "clefGSmall", "G clef, small", -2, zero, "left"),
    (0x6D, "clefFSmall", "F clef, small", 2, zero, "left"),
    (0x6E, "clefCSmall", "C clef, small", 0, zero, "left"),
    (0x6F, "clefG", "G clef", -2, zero, "left"),
    (0x70, "clefF", "F clef", 2, zero, "left"),
    (0x71, "clefC", "C clef", 0, zero, "left"),
    (0x72, "sharp", "sharp", 0, zero, "right"),
    (0x73, "doubleSharp", "double sharp", 0, zero, "right"),
    (0x74, "flat", "flat", 0, zero, "right"),
    (0x75, "doubleFlat", "double flat", 0, zero, "right"),
    (0x76, "natural", "natural", 0, zero, "right"),
    (0x77, "mordent", "mordent (upper auxiliary)", 7, zero, "centre"),
    (0x78, "invertedMordent", "inverted mordent (lower auxiliary)", 7, zero, "centre"),
    (0x79, "turn", "turn", 7, zero, "centre"),
    (0x7A, "fermataBelow", "fermata below", -9, zero, "centre"),
    (0x7B, "multiRestBar", "multi-measure rest bar", 0, lambda s: s // 4 + s // 2, "centre"),
    (0x7C, "fermataAbove", "fermata above", 7, zero, "centre"),
    (0x7D, "coda", "coda", 7, zero, "centre", {"font": 1}),
    (0x7E, "segno", "segno", 7, zero, "centre", {"font": 1}),
    (0x8A, "pedalAbbreviated", "pedal mark 'P.' (pedal kind 2)", -9, lambda s: s, "left"),
    (0x8B, "staffMark", "staff mark: repeat-measure sign", 0, zero, "centre"),
    (0x8F, "tremolo1", "tremolo, 1 stroke", 3, None, "top", {"tremolo": 1}),
    (0x90, "tremolo2", "tremolo, 2 strokes", 3, None, "top", {"tremolo": 2}),
    (0x91, "tremolo3", "tremolo, 3 strokes", -3, None, "bottom", {"tremolo": 3}),
    (0x92, "tremolo4", "tremolo, 4 strokes", -3, None, "bottom", {"tremolo": 4}),
    (0x9B, "trill", "trill", 7, lambda s: s // 2, "left"),
    (0x9C, "trillSharp", "trill with sharp", 7, lambda s: s // 2, "left"),
    (0x9D, "trillFlat", "trill with flat", 7, lambda s: s // 2, "left"),
    (0x9E, "trillNatural", "trill with natural", 7, lambda s: s // 2, "left"),
    (0xA0, "sharpParens", "sharp in parentheses", 0, zero, "right"),
    (0xA1, "doubleSharpParens", "double sharp in parentheses", 0, zero, "right"),
    (0xA2, "flatParens", "flat in parentheses", 0, zero, "right"),
    (0xA3, "doubleFlatParens", "double flat in parentheses", 0, zero, "right"),
    (0xA4, "naturalParens", "natural in parentheses", 0, zero, "right"),
    (0xA5, "sharpSmall", "small sharp", 0, zero, "right"),
    (0xA6, "doubleSharpSmall", "small double sharp", 0, zero, "right"),
    (0xA7, "flatSmall", "small flat", 0, zero, "right"),
    (0xA8, "doubleFlatSmall", "small double flat", 0, zero, "right"),
    (0xA9, "naturalSmall", "small natural", 0, zero, "right"),
    (0xAA, "sharpSmallParens", "small sharp in parentheses", 0, zero, "right"),
    (0xAB, "doubleSharpSmallParens", "small double sharp in parentheses", 0, zero, "right"),
    (0xAC, "flatSmallParens", "small flat in parentheses", 0, zero, "right"),
    (0xAD, "doubleFlatSmallParens", "small double flat in parentheses", 0, zero, "right"),
    (0xAE, "naturalSmallParens", "small natural in parentheses", 0, zero, "right"),
    (0xB1, "downBow", "down bow", 6, zero, "centre"),
    (0xB2, "upBow", "up bow (the small percussion clef shares this code)", 6, zero, "centre"),
    (0xB3, "clefPercussion", "percussion clef", 0, zero, "left", {"xs": 1}),
    (0xB4, "graceFlag2UpSlashed", "grace flags 2, stem up, slashed", 5, zero, "left", {"stem": -5}),
    (0xB5, "graceFlag2DownSlashed", "grace flags 2, stem down, slashed", -5, zero, "left", {"stem": 5}),
    (0xB6, "graceFlag3UpSlashed", "grace flags 3, stem up, slashed", 5, zero, "left", {"stem": -5}),
    (0xB7, "graceFlag3DownSlashed", "grace flags 3, stem down, slashed", -5, zero, "left", {"stem": 5}),
    (0xC4, "headTriangleFilled", "note head, full triangle", 0, half, "left"),
    (0xC5, "headTriangleHollow", "note head, empty triangle", 0, half, "left"),
    (0xC6, "headDiamondFilled", "note head, full diamond", 0, half, "left"),
    (0xC7, "headDiamondHollow", "note head, empty diamond", 0, half, "left"),
    (0xC8, "headCross", "note head, X", 0, half, "left"),
    (0xC9, "graceFlag1Up", "grace flag 1, stem up", 5, zero, "left", {"stem": -5}),
    (0xCA, "graceFlag1Down", "grace flag 1, stem down", -5, zero, "left", {"stem": 5}),
    (0xCB, "graceFlag2Up", "grace flags 2, stem up", 5, zero, "left", {"stem": -5}),
    (0xCC, "graceFlag2Down", "grace flags 2, stem down", -5, zero, "left", {"stem": 5}),
    (0xCD, "graceFlag3Up", "grace flags 3, stem up", 5, zero, "left", {"stem": -5}),
    (0xCE, "graceFlag3Down", "grace flags 3, stem down", -5, zero, "left", {"stem": 5}),
    (0xCF, "programChangeBelow", "program change mark, below the staff", -8, lambda s: int(s * 3.5), "centre"),
    (0xD0, "programChangeAbove", "program change mark, above the staff", 8, zero, "centre"),
]


class Entry:
    def __init__(self, code, name, meaning, pos, dy, align, extra=None):
        self.code = code
        self.name = name
        self.meaning = meaning
        self.pos = pos
        self.dy = dy
        self.align = align
        self.extra = extra or {}

    @property
    def char(self):
        return FIRST_CHAR + self.code


GLYPHS = [Entry(*e) for e in _ENTRIES]
BY_CODE = {e.code: e for e in GLYPHS}
CODES = sorted(BY_CODE)

assert len(BY_CODE) == len(GLYPHS), "duplicate code"
assert len({e.name for e in GLYPHS}) == len(GLYPHS), "duplicate glyph name"
