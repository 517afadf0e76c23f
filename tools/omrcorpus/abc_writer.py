"""ABC for abcm2ps, one source line per system so the systems break at the generator's bars."""
from fractions import Fraction as F

from music import STEPS, key_alter

# abcm2ps draws these only as decorations that do not move the notes, so they are left out.
UNSUPPORTED = {"ottava"}

UNIT = F(1, 32)
KEYS = {0: "C", 1: "G", 2: "D", 3: "A", 4: "E", 5: "B", 6: "F#", 7: "C#",
        -1: "F", -2: "Bb", -3: "Eb", -4: "Ab", -5: "Db", -6: "Gb", -7: "Cb"}
CLEFS = {"treble": "treble", "bass": "bass", "alto": "alto", "tenor": "tenor", "treble8": "treble-8"}
ARTICULATION = {"staccato": ".", "accent": "!>!", "tenuto": "!tenuto!", "marcato": "!marcato!"}
PAGE_CM = {"a4": (21.0, 29.7), "letter": (21.59, 27.94)}


def length(x):
    n = x / UNIT
    if n.denominator == 1:
        return "" if n == 1 else str(n.numerator)
    return f"{n.numerator}/{n.denominator}"


def invisible_rest(span):
    """Spacer rests filling span, each a plain note value (abcm2ps draws no longer single note)."""
    parts = []
    for value in (F(1), F(1, 2), F(1, 4), F(1, 8), F(1, 16), F(1, 32)):
        while span >= value:
            parts.append("x" + length(value))
            span -= value
    return " ".join(parts)


def meter(time):
    beats, beat_type, symbol = time
    if symbol == "common":
        return "C"
    if symbol == "cut":
        return "C|"
    return f"{beats}/{beat_type}"


def note_name(p, written_octave_shift=0):
    octave = p.octave + written_octave_shift
    letter = STEPS[p.step]
    if octave >= 5:
        return letter.lower() + "'" * (octave - 5)
    return letter + "," * (4 - octave)


class Writer:
    def __init__(self, piece, scale=1.0):
        self.scale = scale
        self.piece = piece

    def voices(self):
        """(staff, voice) of every ABC voice, in order."""
        out = []
        for s in range(self.piece.staves):
            n = max(len(m.voices[s]) for m in self.piece.measures)
            out.extend((s, v) for v in range(n))
        return out

    def write(self):
        p = self.piece
        width, height = PAGE_CM[p.paper]
        lines = ["%abc-2.1", "%%deco fp 6 pf 18 5 5 fp", f"%%pagewidth {width}cm", f"%%pageheight {height}cm",
                 "%%leftmargin 1.5cm", "%%rightmargin 1.5cm", "%%topmargin 1.2cm", "%%botmargin 1.2cm",
                 f"%%scale {self.scale * p.staff_space_mm / 2.1167:.3f}", "%%stretchlast 1", "%%titlespace 0",
                 f"%%maxshrink {min(1.0, 0.6 + 0.3 * (1.25 - p.spacing)):.2f}",
                 "X:1", f"M:{meter(p.measures[0].time)}", "L:1/32"]
        if p.measures[0].tempo:
            text, unit, bpm = p.measures[0].tempo
            lines.append(f'Q:"{text}" 1/{unit}={bpm}')
        voices = self.voices()
        ids = {sv: str(i + 1) for i, sv in enumerate(voices)}
        staff_groups = []
        for s in range(p.staves):
            vs = [ids[sv] for sv in voices if sv[0] == s]
            staff_groups.append("(" + " ".join(vs) + ")" if len(vs) > 1 else vs[0])
        if p.grand_staff:
            lines.append("%%staves {" + " ".join(staff_groups) + "}")
        elif p.staves > 1:
            lines.append("%%staves [" + " ".join(staff_groups) + "]")
        else:
            lines.append("%%staves " + " ".join(staff_groups))
        for sv in voices:
            lines.append(f"V:{ids[sv]} clef={CLEFS[p.clefs[sv[0]]]}")
        lines.append(f"K:{KEYS[p.measures[0].key]}")
        systems = {}
        for i, m in enumerate(p.measures):
            systems.setdefault(m.system, []).append(i)
        self.tied = {}
        self.clef_now = list(p.clefs)
        for sysno in sorted(systems):
            bars = systems[sysno]
            if bars[0] > 0 and p.measures[bars[0]].page != p.measures[bars[0] - 1].page:
                lines.append("%%newpage")
            clef_at_start = list(self.clef_now)
            for sv in voices:
                self.clef_now = list(clef_at_start)
                text, words = self.voice_line(sv, bars)
                lines.append(f"[V:{ids[sv]}] " + text)
                if words:
                    lines.append("w: " + words)
        return "\n".join(lines) + "\n"

    def voice_line(self, sv, bars):
        p = self.piece
        s, v = sv
        out = []
        words = []
        for i in bars:
            m = p.measures[i]
            head = []
            if s in m.clef_changes:
                self.clef_now[s] = m.clef_changes[s]
                head.append(f"[K:clef={CLEFS[m.clef_changes[s]]}]")
            if m.show_key and i > 0:
                head.append(f"[K:{KEYS[m.key]}]")
            if m.show_time and i > 0:
                head.append(f"[M:{meter(m.time)}]")
            if m.repeat_start:
                head.append("|:")
            if m.volta:
                head.append(f"[{m.volta}")
            if m.in_multirest:
                continue
            body = self.measure_body(m, s, v, words)
            bar = "|"
            if m.repeat_end:
                bar = ":|"
            if i == len(p.measures) - 1:
                bar = "|]"
            out.append(" ".join(head + [body, bar]))
        return " ".join(out), " ".join(words)

    def measure_body(self, m, s, v, words):
        staff = m.voices[s]
        if v >= len(staff):
            return invisible_rest(m.length * (m.multirest_start or 1))
        events = staff[v]
        tokens = []
        state = {}
        octave_shift = 1 if self.clef_now[s] == "treble8" else 0
        mark_first = []
        if v == 0 and s == 0:
            if m.segno:
                mark_first.append("!segno!")
            if m.coda:
                mark_first.append("!coda!")
        for idx, e in enumerate(events):
            if e.kind == "mrest":
                tokens.append(" Z")
                continue
            if e.kind == "multirest":
                tokens.append(f" Z{e.multi}")
                continue
            t = []
            joined = e.beam in ("continue", "end")
            if e.tuplet_start:
                actual, normal = e.tuplet
                count = self.tuplet_size(events, idx)
                t.append(f"({actual}:{normal}:{count}")
            if idx == 0:
                t.extend(mark_first)
            if e.kind == "rest":
                t.append("z" + length(e.written))
                tokens.append(("" if joined else " ") + "".join(t))
                continue
            if e.chord_name:
                t.append(f'"{e.chord_name}"')
            if e.text:
                t.append(f'"^{e.text}"')
            if m.ds_text and idx == len(events) - 1 and s == 0 and v == 0:
                t.append('"^D.S. al Coda"')
            if e.beam_break:
                t.append("!beambr1!")
            if e.dynamic:
                t.append(f"!{e.dynamic}!")
            if e.hairpin == "crescendo":
                t.append("!<(!")
            elif e.hairpin == "diminuendo":
                t.append("!>(!")
            elif e.hairpin == "stop":
                t.append("!<)!" if self.last_hairpin == "crescendo" else "!>)!")
            if e.hairpin in ("crescendo", "diminuendo"):
                self.last_hairpin = e.hairpin
            if e.pedal == "start":
                t.append("!ped!")
            elif e.pedal == "stop":
                t.append("!ped-up!")
            if e.articulation:
                t.append(ARTICULATION[e.articulation])
            if e.fermata:
                t.append("!fermata!")
            if e.slur_start and not e.tuplet_start:
                t.append("(")
            for g in e.graces:
                slash = "/" if g.base == F(1, 8) else ""
                heads = "".join(self.head(pitch, m, state, False, octave_shift) for pitch in g.pitches)
                t.append("{" + slash + heads + length(g.base) + "}")
            heads = [self.head(pitch, m, state, e.cautionary, octave_shift) for pitch in e.pitches]
            core = heads[0] if len(heads) == 1 else "[" + "".join(heads) + "]"
            t.append(core + length(e.written))
            if e.tie:
                t.append("-")
            if e.slur_stop:
                t.append(")")
            tied_in = self.tied.get((s, v), False)
            if s == 0 and v == 0 and self.piece.lyrics:
                words.append("*" if tied_in or not e.lyric else e.lyric)
            self.tied[(s, v)] = e.tie
            tokens.append(("" if joined else " ") + "".join(t))
        return "".join(tokens).strip()

    last_hairpin = "crescendo"

    def tuplet_size(self, events, idx):
        n = 0
        for e in events[idx:]:
            n += 1
            if e.tuplet_stop:
                return n
        return n

    def head(self, p, m, state, cautionary, octave_shift):
        spot = (p.step, p.octave)
        current = state.get(spot, key_alter(m.key, p.step))
        state[spot] = p.alter
        acc = ""
        if current != p.alter or cautionary:
            acc = {-2: "__", -1: "_", 0: "=", 1: "^", 2: "^^"}[p.alter]
        return acc + note_name(p, octave_shift)


def write(piece, scale=1.0):
    """The piece in ABC; scale below 1 draws it smaller than its staff space."""
    return Writer(piece, scale).write()
