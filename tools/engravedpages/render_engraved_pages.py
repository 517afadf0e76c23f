#!/usr/bin/env python3
"""Engraved test pages for page analysis.

Renders every LilyPond source (*.ly) in the folder of engraved test pages to one A4 page at
300 dpi (LilyPond -> PNG) and stores it beside its source as a 1-bit CCITT Group 4 TIFF
(ImageMagick), the form in which scanned pages reach recognition, and writes its ground truth
beside it (<name>.truth, see engraved_truth.py): the page engraved again to SVG with every truth
grob marked, one line per staff, stem, head, accidental, rest ... with its box in the TIFF's
pixels. It also writes the page's expected notes (<name>.notes.tsv): LilyPond renders the source
once more with its event listener, and every note event becomes a line of staff, onset and written
duration (with its dots) as exact fractions of a whole note, and MIDI pitch; grace notes are left
out. The TIFF, truth and notes files are committed; the tests read them and need neither LilyPond
nor ImageMagick.

  render_engraved_pages.py            render every source and write the TIFF files
  render_engraved_pages.py --check    render again and report pages whose pixels or truth differ

Needs the Debian packages lilypond and imagemagick.
"""
import argparse
import fractions
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import engraved_truth

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FOLDER = os.path.join(HERE, "..", "..", "src", "recognition", "analysis", "tests", "data", "engraved")
DPI = 300
PAGE_WIDTH = 2480  # A4 at 300 dpi
NOTES_LISTENER = "notes_listener.ly"


def render(source, workdir):
    """The 1-bit G4 TIFF of the source's single page, written into workdir; its path."""
    name = os.path.splitext(os.path.basename(source))[0]
    base = os.path.join(workdir, name)
    subprocess.run(["lilypond", "--png", f"-dresolution={DPI}", "-o", base, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    pages = sorted(glob.glob(base + "*.png"))
    if len(pages) != 1:
        raise RuntimeError(f"{source}: LilyPond made {len(pages)} pages, the test pages have one")
    tiff = base + ".tif"
    subprocess.run(["convert", pages[0], "-strip", "-colorspace", "Gray", "-threshold", "50%",
                    "-type", "bilevel", "-density", str(DPI), "-units", "PixelsPerInch",
                    "-compress", "Group4", tiff], check=True)
    return tiff


def truth(source, tiff, workdir):
    """The truth file's text for the source, registered on its page image."""
    name = os.path.splitext(os.path.basename(source))[0]
    svg = engraved_truth.render_svg(source, os.path.join(workdir, name + "-truth"),
                                    os.path.join(HERE, engraved_truth.ATTRIBUTES))
    items = engraved_truth.read_items(svg, PAGE_WIDTH)
    engraved_truth.register(items, engraved_truth.PageImage(tiff))
    lines = engraved_truth.truth_lines(items)
    header = ("# kind left top right bottom values: boxes in pixels of the page image, right and bottom\n"
              "# exclusive; staff: index of the staff (top first), rows the line middles; pos: LilyPond staff\n"
              "# position (0 the middle line), code = 132 + pos; dir: 1 up or above, -1 down or below; dur:\n"
              "# duration log (0 whole, 2 quarter); left, right: beams at the stem end; flags: unbeamed flags\n")
    return header + "\n".join(lines) + "\n"


def written_length(duration):
    """The written length of a LilyPond duration string ("4.", "8..", "\\breve", "8*2/3" in a
    tuplet) in whole notes, dots counted, tuplet factors not."""
    written = duration.split("*")[0]
    base = written.rstrip(".")
    dots = len(written) - len(base)
    value = fractions.Fraction(2) if base.endswith("breve") else fractions.Fraction(1, int(base))
    return value * (2 - fractions.Fraction(1, 2 ** dots))


def expected_notes(source, workdir):
    """The text of the source's notes file: one line per note, by staff, onset and pitch."""
    name = os.path.splitext(os.path.basename(source))[0]
    base = os.path.join(workdir, name + "-notes")
    subprocess.run(["lilypond", f"-dinclude-settings={os.path.join(HERE, NOTES_LISTENER)}",
                    "-dno-print-pages", "-o", base, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    notes = []
    for path in glob.glob(base + "-staff*.notes"):
        staff = int(re.search(r"-staff(\d+)\.notes$", path).group(1))
        with open(path) as events:
            for line in events:
                fields = line.rstrip("\n").split("\t")
                if len(fields) < 4 or fields[1] != "note" or "-" in fields[0][1:]:
                    continue  # not a note, or a grace note (its moment carries the grace part)
                onset = fractions.Fraction(fields[0]).limit_denominator(1 << 12)
                notes.append((staff, onset, written_length(fields[3]), int(fields[2])))
    notes.sort()
    lines = ["# staff onset duration pitch: staff of the system (top first), onset and written duration",
             "# (with dots) in whole notes from the page's start, MIDI pitch; grace notes left out"]
    lines += [f"{s}\t{o}\t{d}\t{p}" for s, o, d, p in notes]
    return "\n".join(lines) + "\n"


def same_pixels(a, b):
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return result.returncode == 0 and result.stderr.strip().split(" ")[0] == "0"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--folder", default=DEFAULT_FOLDER, help="folder of the .ly sources and .tif pages")
    parser.add_argument("--check", action="store_true", help="compare with the committed pages instead")
    args = parser.parse_args()
    for tool in ("lilypond", "convert", "compare"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (Debian packages lilypond and imagemagick)")
    sources = sorted(glob.glob(os.path.join(args.folder, "*.ly")))
    if not sources:
        sys.exit(f"no LilyPond sources in {args.folder}")
    failed = 0
    with tempfile.TemporaryDirectory() as workdir:
        for source in sources:
            tiff = render(source, workdir)
            text = truth(source, tiff, workdir)
            target = os.path.splitext(source)[0] + ".tif"
            truth_target = os.path.splitext(source)[0] + ".truth"
            notes = expected_notes(source, workdir)
            notes_target = os.path.splitext(source)[0] + ".notes.tsv"
            if args.check:
                if not os.path.exists(target) or not same_pixels(tiff, target):
                    print(f"differs: {os.path.basename(target)}")
                    failed += 1
                if not os.path.exists(truth_target) or open(truth_target).read() != text:
                    print(f"differs: {os.path.basename(truth_target)}")
                    failed += 1
                if not os.path.exists(notes_target) or open(notes_target).read() != notes:
                    print(f"differs: {os.path.basename(notes_target)}")
                    failed += 1
            else:
                shutil.copyfile(tiff, target)
                with open(truth_target, "w") as out:
                    out.write(text)
                with open(notes_target, "w") as out:
                    out.write(notes)
                print(f"wrote {os.path.relpath(target)} ({os.path.getsize(target)} bytes), its truth and notes")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
