#!/usr/bin/env python3
"""Writes an engraved test page (tools/engravedpages: <page>.tif, .truth, .notes.tsv) as a corpus
page: <page>.tif beside <page>.truth.json, for omreval's own fixture.

Systems and their bars come from the staves and barlines of the .truth file, clefs, keys and time
signatures from its glyph boxes; notes from .notes.tsv, placed in measures of one meter (the pages
used have neither pickups nor meter changes). The engraved truth does not time rests: they are
given on the command line as measure:onset:written[:staff].

  engravedfixture.py PAGE_DIR NAME OUT_DIR --meter 3/4 --staves 1 [--rest 5:1/2:1/4 ...]
"""
import argparse
import json
import shutil
from fractions import Fraction
from pathlib import Path


def fraction_text(value):
    value = Fraction(value)
    return "0" if value == 0 else str(value)


def read_truth(path):
    items = []
    for line in path.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split()
        values = dict(field.split("=", 1) for field in fields[5:] if "=" in field)
        items.append((fields[0], [int(v) for v in fields[1:5]], values))
    return items


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page_dir", type=Path)
    parser.add_argument("name")
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--meter", required=True)
    parser.add_argument("--staves", type=int, required=True, help="staves per system")
    parser.add_argument("--look", default="lilypond")
    parser.add_argument("--rest", action="append", default=[])
    args = parser.parse_args()

    items = read_truth(args.page_dir / (args.name + ".truth"))
    staves = sorted((v for k, box, v in items if k == "staff"), key=lambda v: int(v["staff"]))
    staff_count = len(staves)
    systems_count = staff_count // args.staves
    barlines = {}
    for kind, box, values in items:
        if kind == "barline":
            barlines.setdefault(int(values["staff"]), []).append((box[0] + box[2]) / 2)
    for xs in barlines.values():
        xs.sort()
    bars_per_system = [len(barlines.get(s * args.staves, [])) for s in range(systems_count)]
    first_measure = [sum(bars_per_system[:s]) for s in range(systems_count)]
    beats, beat_type = (int(v) for v in args.meter.split("/"))
    bar = Fraction(beats, beat_type)

    measures = []
    for s, count in enumerate(bars_per_system):
        measures += [{"system": s, "time": args.meter, "length": fraction_text(bar)}] * count

    def place(staff_index, x):
        system, staff = divmod(staff_index, args.staves)
        inside = sum(1 for bx in barlines.get(staff_index, []) if bx < x)
        return {"system": system, "staff": staff, "measure": first_measure[system] + inside}

    clefs, keys, times = [], [], []
    for kind, box, values in items:
        if kind == "clef":
            sign = values["glyph"].split(".")[1][0]
            entry = place(int(values["staff"]), box[0])
            entry.update(onset="0", sign=sign, line={"G": 2, "F": 4, "C": 3}[sign], octave=0)
            clefs.append(entry)
        elif kind == "key":
            entry = place(int(values["staff"]), box[0])
            count = int(values["count"])
            entry["fifths"] = -count if values["alter"].startswith("-") else count
            keys.append(entry)
        elif kind == "time":
            entry = place(int(values["staff"]), box[0])
            b, t = (int(v) for v in values["fraction"].split("/"))
            entry.update(beats=b, beat_type=t, symbol="normal")
            times.append(entry)
    key_order = lambda e: (e["measure"], e["staff"])
    notes = []
    for line in (args.page_dir / (args.name + ".notes.tsv")).read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        staff, onset, written, pitch = line.split()
        onset = Fraction(onset)
        measure = int(onset // bar)
        system = max(s for s in range(systems_count) if first_measure[s] <= measure)
        notes.append({"system": system, "staff": int(staff), "measure": measure, "voice": 1,
                      "onset": fraction_text(onset - measure * bar), "duration": written,
                      "written": written, "pitch": int(pitch), "tie": False, "grace": False})
    rests = []
    for text in args.rest:
        parts = text.split(":")
        measure = int(parts[0])
        system = max(s for s in range(systems_count) if first_measure[s] <= measure)
        rests.append({"system": system, "staff": int(parts[3]) if len(parts) > 3 else 0,
                      "measure": measure, "voice": 1, "onset": parts[1], "duration": parts[2],
                      "written": parts[2], "multi": 1})

    truth = {
        "format": 1, "name": args.name, "look": args.look, "degradation": "clean",
        "degradation_params": {}, "seed": 0, "dpi": 300, "staves_per_system": args.staves,
        "systems": [{"measures": n} for n in bars_per_system], "measures": measures,
        "notes": notes, "rests": rests, "clefs": sorted(clefs, key=key_order),
        "keys": sorted(keys, key=key_order), "times": sorted(times, key=key_order),
        "dynamics": [], "omitted": ["dynamics"],
    }
    args.out_dir.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(args.page_dir / (args.name + ".tif"), args.out_dir / (args.name + ".tif"))
    (args.out_dir / (args.name + ".truth.json")).write_text(json.dumps(truth, indent=1) + "\n")


if __name__ == "__main__":
    main()
