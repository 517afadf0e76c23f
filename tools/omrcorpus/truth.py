"""The truth of each page, from the generator's own model, in the corpus page format."""
import json
from fractions import Fraction as F

from music import CLEFS


def frac(x):
    x = F(x)
    return "0" if x == 0 else f"{x.numerator}/{x.denominator}"


def page_truths(piece, look, name_of, omitted):
    """One truth dict per page of the piece; name_of(page_index) gives each page's file stem."""
    ms = piece.measures
    out = []
    clef_now = list(piece.clefs)
    for p, page in enumerate(piece.pages):
        page_ms = [i for i, m in enumerate(ms) if m.page == p]
        first_system = ms[page_ms[0]].system
        local = {g: i for i, g in enumerate(page_ms)}
        t = {
            "format": 1, "name": name_of(p), "look": look, "degradation": "clean",
            "degradation_params": {}, "seed": piece.seed, "dpi": 300,
            "staves_per_system": piece.staves,
            "systems": [{"measures": n} for n in page],
            "measures": [], "notes": [], "rests": [], "clefs": [], "keys": [], "times": [],
            "dynamics": [], "omitted": sorted(omitted),
        }
        for g in page_ms:
            m = ms[g]
            sysno = m.system - first_system
            mi = local[g]
            entry = {"system": sysno, "time": f"{m.time[0]}/{m.time[1]}", "length": frac(m.length)}
            if m.multirest_start:
                entry["multirest"] = m.multirest_start
            if m.in_multirest:
                entry["in_multirest"] = True
            t["measures"].append(entry)
            system_start = g == 0 or ms[g - 1].system != m.system
            for s in range(piece.staves):
                changed = s in m.clef_changes
                if changed:
                    clef_now[s] = m.clef_changes[s]
                if system_start or changed:
                    sign, line, octave, _ = CLEFS[clef_now[s]]
                    t["clefs"].append({"system": sysno, "staff": s, "measure": mi, "onset": "0",
                                       "sign": sign, "line": line, "octave": octave})
            for s in range(piece.staves):
                if system_start and m.key != 0 or m.show_key:
                    t["keys"].append({"system": sysno, "staff": s, "measure": mi, "fifths": m.key})
            for s in range(piece.staves):
                if m.show_time:
                    t["times"].append({"system": sysno, "staff": s, "measure": mi, "beats": m.time[0],
                                       "beat_type": m.time[1], "symbol": m.time[2]})
            for s, staff in enumerate(m.voices):
                for v, events in enumerate(staff):
                    for e in events:
                        base = {"system": sysno, "staff": s, "measure": mi, "voice": v + 1}
                        if e.kind == "note":
                            for gr in e.graces:
                                for pitch in gr.pitches:
                                    t["notes"].append(dict(base, onset=frac(e.onset), duration="0",
                                                           written=frac(gr.written), pitch=pitch.midi,
                                                           tie=False, grace=True))
                            for pitch in e.pitches:
                                t["notes"].append(dict(base, onset=frac(e.onset), duration=frac(e.duration),
                                                       written=frac(e.written), pitch=pitch.midi,
                                                       tie=e.tie, grace=False))
                            if e.dynamic:
                                t["dynamics"].append({"system": sysno, "staff": s, "measure": mi,
                                                      "onset": frac(e.onset), "text": e.dynamic})
                        elif e.kind == "rest":
                            t["rests"].append(dict(base, onset=frac(e.onset), duration=frac(e.duration),
                                                   written=frac(e.written), multi=1))
                        elif e.kind == "mrest":
                            t["rests"].append(dict(base, onset="0", duration=frac(m.length),
                                                   written="1", multi=1))
                        elif e.kind == "multirest":
                            t["rests"].append(dict(base, onset="0", duration=frac(m.length * e.multi),
                                                   written="1", multi=e.multi))
        out.append(t)
    return out


def dumps(truth):
    return json.dumps(truth, indent=1, sort_keys=False) + "\n"
