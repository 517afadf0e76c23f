#!/usr/bin/env python3
"""Checks the committed music font resources/fonts/Tavenu12.ttf.

  check_font.py [--font F.ttf]   fontconfig reads the family "Tavenu12"; the character map holds
                                 exactly the glyph codes of the catalogue (U+F000 + code), each
                                 with an outline; the em and the line metrics are the ones the
                                 painter assumes
  check_font.py --regenerate     the generator, run again on the installed Emmentaler font,
                                 writes the same file byte for byte

Exit status: 0 passed, 1 failed, 77 skipped (fc-query, FontForge or lilypond-fonts missing).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import catalogue  # noqa: E402

SKIP = 77
DEFAULT_FONT = os.path.join(ROOT, "resources", "fonts", "Tavenu12.ttf")


def check_fontconfig(path, errors):
    fc_query = shutil.which("fc-query")
    if not fc_query:
        return False
    result = subprocess.run([fc_query, "--format", "%{family}\n", path], capture_output=True, text=True)
    families = result.stdout.split("\n")[0].split(",") if result.returncode == 0 else []
    if catalogue.FAMILY not in families:
        errors.append("fc-query reports families %r (exit %d), not %r" % (families, result.returncode,
                                                                           catalogue.FAMILY))
    return True


def check_tables(path, errors):
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        errors.append("fontTools is missing (Debian package python3-fonttools)")
        return
    font = TTFont(path)
    cmap = font.getBestCmap() or {}
    wanted = {e.char: e for e in catalogue.GLYPHS}
    for char in sorted(set(wanted) - set(cmap)):
        errors.append("U+%04X (%s) is not in the character map" % (char, wanted[char].name))
    for char in sorted(set(cmap) - set(wanted)):
        errors.append("U+%04X is in the character map but no glyph code of the painter" % char)

    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for char in sorted(set(wanted) & set(cmap)):
        name = cmap[char]
        glyph = glyf[name]
        if glyph.numberOfContours == 0:
            errors.append("U+%04X (%s) has no outline" % (char, name))
        if hmtx[name][0] <= 0:
            errors.append("U+%04X (%s) has no advance width" % (char, name))

    names = {r.nameID: r.toUnicode() for r in font["name"].names if r.platformID == 3}
    if names.get(1) != catalogue.FAMILY:
        errors.append("family name is %r" % names.get(1))
    if font["head"].unitsPerEm != catalogue.UNITS_PER_EM:
        errors.append("units per em %d" % font["head"].unitsPerEm)
    # The device context puts the baseline one em below a top point and a quarter em above a
    # bottom point; the line metrics say the same.
    hhea, os2 = font["hhea"], font["OS/2"]
    metrics = (hhea.ascent, -hhea.descent, os2.usWinAscent, os2.usWinDescent)
    if metrics != (catalogue.UNITS_PER_EM, catalogue.UNITS_PER_EM // 4) * 2:
        errors.append("ascent and descent %r" % (metrics,))


def check_current(path):
    try:
        import fontforge  # noqa: F401
    except ImportError:
        print("skipped: FontForge's Python module is missing (python3-fontforge)")
        return SKIP
    import build_font

    source = build_font.find_emmentaler()
    if not source:
        print("skipped: Emmentaler font not installed (lilypond-fonts)")
        return SKIP
    # A font made from another Emmentaler release differs by design; only the same source must
    # give the same bytes.
    from fontTools.ttLib import TTFont

    descriptor = next((r.toUnicode() for r in TTFont(path)["name"].names if r.nameID == 10), "")
    made_from = descriptor.split(build_font.SOURCE_NOTE)[-1].rstrip(".")
    installed = build_font.source_description(source)
    if made_from != installed:
        print("skipped: the font was made from %s, the installed source is %s" % (made_from, installed))
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "Tavenu12.ttf")
        build_font.build(source, fresh)
        with open(fresh, "rb") as a, open(path, "rb") as b:
            same = a.read() == b.read()
    if not same:
        print("%s is not what tools/musicfont/build_font.py makes of %s; run the tool and commit its output"
              % (path, source))
        return 1
    print("regenerated font is identical")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks the music font.")
    parser.add_argument("--font", default=DEFAULT_FONT)
    parser.add_argument("--regenerate", action="store_true")
    args = parser.parse_args(argv)
    if not os.path.isfile(args.font):
        print("font file missing: %s" % args.font)
        return 1
    if args.regenerate:
        return check_current(args.font)

    errors = []
    queried = check_fontconfig(args.font, errors)
    check_tables(args.font, errors)
    for e in errors:
        print(e)
    if errors:
        return 1
    if not queried:
        print("skipped: fc-query is missing (fontconfig); the character map is complete")
        return SKIP
    print("family %s, %d glyph codes" % (catalogue.FAMILY, len(catalogue.GLYPHS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
