#!/usr/bin/env python3
"""Writes the built-in drum patterns resources/drum_patterns/<name>.qmd and their resource file
from the groove text grooves.txt beside this script. Running it again gives the same bytes;
--check compares instead of writing and fails when anything differs.

Groove text: a pattern starts with "[name]", then "style S; beats B; measures M", then voice lines

    KEY VELOCITY DURATION [@MEASURES] GRID

KEY is a General MIDI percussion key (35-81), VELOCITY 1-127 and DURATION thousandths of a beat.
@MEASURES limits the line to some pattern measures ("@3", "@0-10", "@1,3"). GRID holds one or
more measures separated by "|", each as its beats separated by blanks; a beat is a run of steps
that divide it evenly: "x" a hit, "X" an accent, "o" a soft hit, "." nothing. The measures of a
grid repeat over the measures the line plays in. Events are written ordered by measure, beat,
offset and then key."""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "resources", "drum_patterns")
SOURCE = os.path.join(HERE, "grooves.txt")


def fail(line_no, text):
    sys.exit("grooves.txt:%d: %s" % (line_no, text))


def parse_measures(spec, count, line_no):
    chosen = []
    for item in spec.split(","):
        m = re.fullmatch(r"(\d+)(?:-(\d+))?", item)
        if not m:
            fail(line_no, "bad measure list %r" % spec)
        first = int(m.group(1))
        last = int(m.group(2) or first)
        if last < first or last >= count:
            fail(line_no, "measures %r outside the pattern" % spec)
        chosen.extend(range(first, last + 1))
    return chosen


def velocity_of(step, velocity):
    if step == "X":
        return min(127, velocity + 25)
    if step == "o":
        return max(1, velocity * 55 // 100)
    return velocity


def parse(text):
    patterns = []
    current = None
    for line_no, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith("[") else raw.strip()
        if not line:
            continue
        if line.startswith("["):
            if not line.endswith("]"):
                fail(line_no, "unterminated name")
            current = {"name": line[1:-1], "events": [], "header": None, "line": line_no}
            patterns.append(current)
            continue
        if current is None:
            fail(line_no, "voice line before any pattern")
        if line.startswith("style"):
            m = re.fullmatch(r"style (\d+); beats (\d+); measures (\d+)", line)
            if not m:
                fail(line_no, "bad header line")
            current["header"] = tuple(int(g) for g in m.groups())
            continue
        if current["header"] is None:
            fail(line_no, "voice line before the header")
        style, beats, measures = current["header"]
        m = re.fullmatch(r"(\d+) (\d+) (\d+)(?: @([\d,\-]+))? (.+)", line)
        if not m:
            fail(line_no, "bad voice line")
        key, velocity, duration = int(m.group(1)), int(m.group(2)), int(m.group(3))
        if not 35 <= key <= 81 or not 1 <= velocity <= 127 or not 1 <= duration <= 0xFFFF:
            fail(line_no, "key, velocity or duration out of range")
        played = parse_measures(m.group(4), measures, line_no) if m.group(4) else list(range(measures))
        grid = [g.split() for g in m.group(5).split("|")]
        for g in grid:
            if len(g) != beats:
                fail(line_no, "a grid measure of %d beats in a %d-beat pattern" % (len(g), beats))
        for n, measure in enumerate(played):
            for beat, steps in enumerate(grid[n % len(grid)]):
                if not re.fullmatch(r"[xXo.]+", steps):
                    fail(line_no, "bad steps %r" % steps)
                for i, step in enumerate(steps):
                    if step != ".":
                        offset = i * 1000 // len(steps)
                        current["events"].append(
                            (measure, beat, offset, key, duration, velocity_of(step, velocity)))
    names = [p["name"] for p in patterns]
    if len(set(names)) != len(names):
        sys.exit("grooves.txt: a pattern name is used twice")
    return patterns


def encode(pattern):
    style, beats, measures = pattern["header"]
    events = sorted(pattern["events"], key=lambda e: (e[0], e[1], e[2], e[3]))
    out = bytearray(b"QMDP")
    out += struct.pack("<HBHHI", 1, style, beats, measures, len(events))
    for measure, beat, offset, key, duration, velocity in events:
        out += struct.pack("<HBHBHB", measure, beat, offset, key, duration, velocity)
    return bytes(out)


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def outputs():
    with open(SOURCE, encoding="utf-8") as f:
        patterns = parse(f.read())
    files = {}
    for p in patterns:
        if not p["events"]:
            sys.exit("grooves.txt:%d: pattern %r has no hits" % (p["line"], p["name"]))
        files[p["name"] + ".qmd"] = encode(p)
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/drum_patterns">']
    qrc += ["  <file>%s</file>" % xml_escape(name) for name in sorted(files)]
    qrc += ["</qresource>", "</RCC>", ""]
    files["drum_patterns.qrc"] = "\n".join(qrc).encode("utf-8")
    return files


def main():
    check = "--check" in sys.argv[1:]
    files = outputs()
    if "--list" in sys.argv[1:]:
        for name, data in sorted(files.items()):
            if name.endswith(".qmd"):
                style, beats, measures, count = struct.unpack("<BHHI", data[6:15])
                print("%-32s style %2d beats %2d measures %2d events %d" % (name, style, beats, measures, count))
        return 0
    stale = []
    existing = set(n for n in os.listdir(OUT) if n.endswith(".qmd")) if os.path.isdir(OUT) else set()
    for name, data in files.items():
        path = os.path.join(OUT, name)
        current = open(path, "rb").read() if os.path.exists(path) else None
        if current != data:
            stale.append(name)
            if not check:
                os.makedirs(OUT, exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
    for name in sorted(existing - set(files)):
        stale.append(name)
        if not check:
            os.remove(os.path.join(OUT, name))
    if check and stale:
        print("Out of date (run tools/drumpatterns/generate_patterns.py): " + ", ".join(sorted(stale)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
