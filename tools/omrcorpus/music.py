"""The seeded music generator and its score model.

A piece is a list of measures over a fixed set of staves; every measure holds, per staff, one or
two voices of events (notes, chords, rests, measure rests, multi-bar rests). The layout (which bars
go on which system of which page) is chosen here too, so every engraver breaks at the same bars and
the truth knows where each bar lies.

Times and durations are Fractions of a whole note.
"""
import random
from dataclasses import dataclass, field
from fractions import Fraction as F
from typing import List, Optional

# Notations a page may carry; each can be switched off for a page or a look.
FEATURES = [
    "two_voices", "grand_staff", "dots", "double_dots", "beams", "mixed_beams", "broken_beams",
    "flags", "rests", "multirests", "tuplets", "ties", "slurs", "grace", "chords", "seconds",
    "accidentals", "courtesy", "key_changes", "time_changes", "clef_changes", "treble8", "pickup",
    "short_final", "repeats", "voltas", "segno_coda", "dynamics", "hairpins", "articulations",
    "fermatas", "pedal", "ottava", "lyrics", "chord_names", "tempo", "text",
]

STEPS = "CDEFGAB"
STEP_SEMITONES = [0, 2, 4, 5, 7, 9, 11]
SHARP_ORDER = "FCGDAEB"
FLAT_ORDER = "BEADGCF"

# sign, line, octave change, diatonic index of the middle line (octave * 7 + step)
CLEFS = {
    "treble": ("G", 2, 0, 4 * 7 + 6),
    "bass": ("F", 4, 0, 3 * 7 + 1),
    "alto": ("C", 3, 0, 4 * 7 + 0),
    "tenor": ("C", 4, 0, 3 * 7 + 5),
    "treble8": ("G", 2, -1, 3 * 7 + 6),
}

TIMES = [  # beats, beat type, symbol
    (2, 4, "normal"), (3, 4, "normal"), (4, 4, "normal"), (4, 4, "common"), (2, 2, "cut"),
    (3, 8, "normal"), (6, 8, "normal"), (9, 8, "normal"), (12, 8, "normal"), (5, 4, "normal"),
    (2, 2, "normal"),
]

DYNAMICS = ["pp", "p", "mp", "mf", "f", "ff", "sfz", "fp"]
ARTICULATIONS = ["staccato", "accent", "tenuto", "marcato"]
CHORD_NAMES = ["C", "Am", "F", "G7", "Dm", "E7", "Bb", "D"]
SYLLABLES = ["la", "di", "so", "mi", "ra", "to", "ve", "ni", "lu", "ka", "sen", "ho"]
WORDS = ["dolce", "espr.", "legato", "cantabile", "rit.", "a tempo", "sempre", "marcato"]
TEMPOS = [("Allegro", 4, 132), ("Andante", 4, 76), ("Moderato", 4, 100), ("Adagio", 4, 60),
          ("Presto", 4, 168), ("Allegretto", 4, 112)]


@dataclass
class Pitch:
    step: int  # 0 = C .. 6 = B
    octave: int
    alter: int = 0

    @property
    def midi(self):
        return 12 * (self.octave + 1) + STEP_SEMITONES[self.step] + self.alter

    @property
    def diatonic(self):
        return self.octave * 7 + self.step


@dataclass
class Event:
    kind: str  # "note", "rest", "mrest" (whole-bar rest), "multirest"
    base: F = F(1, 4)  # written value without dots
    dots: int = 0
    tuplet: Optional[tuple] = None  # (actual, normal)
    tuplet_start: bool = False
    tuplet_stop: bool = False
    pitches: List[Pitch] = field(default_factory=list)
    tie: bool = False  # tied to the next note of its voice
    graces: List["Event"] = field(default_factory=list)
    beam: Optional[str] = None  # "begin", "continue", "end"
    beam_break: bool = False  # the secondary beams stop before this note
    slur_start: bool = False
    slur_stop: bool = False
    articulation: Optional[str] = None
    fermata: bool = False
    dynamic: Optional[str] = None
    hairpin: Optional[str] = None  # "crescendo", "diminuendo", "stop"
    pedal: Optional[str] = None  # "start", "stop"
    lyric: Optional[str] = None
    chord_name: Optional[str] = None
    text: Optional[str] = None
    cautionary: bool = False
    multi: int = 1
    onset: F = F(0)

    @property
    def written(self):
        return self.base * (2 - F(1, 2 ** self.dots))

    @property
    def duration(self):
        if self.tuplet:
            return self.written * self.tuplet[1] / self.tuplet[0]
        return self.written

    @property
    def flags(self):
        """Beams or flags this value carries (8th = 1)."""
        n = 0
        v = self.base
        while v < F(1, 4):
            v *= 2
            n += 1
        return n


@dataclass
class Measure:
    time: tuple
    key: int
    length: F
    show_time: bool = False
    show_key: bool = False
    clef_changes: dict = field(default_factory=dict)  # staff -> clef name at onset 0
    voices: list = field(default_factory=list)  # [staff][voice] -> [Event]
    repeat_start: bool = False
    repeat_end: bool = False
    volta: Optional[int] = None  # ending number opened on this bar (closed at its end)
    segno: bool = False
    coda: bool = False
    ds_text: bool = False
    tempo: Optional[tuple] = None
    ottava: bool = False  # 8va over staff 0 for the whole bar
    multirest_start: int = 0  # number of bars of a multi-bar rest starting here
    in_multirest: bool = False
    system: int = 0
    page: int = 0

    @property
    def full(self):
        return F(self.time[0], self.time[1])


@dataclass
class Piece:
    seed: int
    features: set
    staves: int
    grand_staff: bool
    clefs: list  # initial clef per staff
    measures: List[Measure]
    pages: list  # [page][system] -> number of measures
    staff_space_mm: float
    paper: str  # "a4" or "letter"
    spacing: float  # 0.8 .. 1.3, looser or tighter note spacing
    lyrics: bool = False
    chord_names: bool = False

    def has(self, feature):
        return feature in self.features


def key_alter(fifths, step):
    letter = STEPS[step]
    if fifths > 0 and letter in SHARP_ORDER[:fifths]:
        return 1
    if fifths < 0 and letter in FLAT_ORDER[:-fifths]:
        return -1
    return 0


def _n(den, dots=0):
    return ("n", F(1, den), dots)


def _r(den, dots=0):
    return ("r", F(1, den), dots)


# Rhythm cells: (needed features, tokens); a token is a note/rest or a tuplet group.
QUARTER_CELLS = [
    (set(), [_n(4)]),
    ({"rests"}, [_r(4)]),
    ({"beams"}, [_n(8), _n(8)]),
    ({"beams"}, [_n(16)] * 4),
    ({"beams"}, [_n(32)] * 8),
    ({"flags", "rests"}, [_n(8), _r(8)]),
    ({"flags", "rests"}, [_r(8), _n(8)]),
    ({"flags", "rests", "dots"}, [_r(8, 1), _n(16)]),
    ({"flags", "rests"}, [_n(16), _r(16), _r(8)]),
    ({"flags", "rests"}, [_r(16), _n(32), _r(32), _r(8)]),
    ({"mixed_beams", "dots"}, [_n(8, 1), _n(16)]),
    ({"mixed_beams", "dots"}, [_n(16), _n(8, 1)]),
    ({"mixed_beams"}, [_n(8), _n(16), _n(16)]),
    ({"mixed_beams"}, [_n(16), _n(16), _n(8)]),
    ({"mixed_beams"}, [_n(16), _n(8), _n(16)]),
    ({"mixed_beams"}, [_n(16), _n(32), _n(32), _n(16), _n(16)]),
    ({"mixed_beams"}, [_n(32), _n(32), _n(16), _n(8)]),
    ({"mixed_beams", "dots"}, [_n(16, 1), _n(32), _n(8)]),
    ({"mixed_beams", "double_dots"}, [_n(8, 2), _n(32)]),
    ({"mixed_beams", "rests"}, [_r(16), _n(16), _n(8)]),
    ({"tuplets"}, [("t", 3, 2, [_n(8)] * 3)]),
    ({"tuplets"}, [("t", 3, 2, [_n(4), _n(8)])]),
    ({"tuplets"}, [("t", 5, 4, [_n(16)] * 5)]),
    ({"tuplets"}, [("t", 6, 4, [_n(16)] * 6)]),
    ({"tuplets"}, [("t", 3, 2, [_n(16)] * 3), _n(8)]),
]
QUARTER_BEAM_CELLS_BROKEN = {4, 5}  # indices of cells whose secondary beams may be broken

DOTTED_QUARTER_CELLS = [
    ({"dots"}, [_n(4, 1)]),
    ({"rests", "dots"}, [_r(4, 1)]),
    ({"beams"}, [_n(8)] * 3),
    (set(), [_n(4), _n(8)]),
    ({"rests"}, [_n(4), _r(8)]),
    ({"rests"}, [_r(8), _n(8), _n(8)]),
    ({"mixed_beams", "dots"}, [_n(8, 1), _n(16), _n(8)]),
    ({"beams"}, [_n(16)] * 6),
    ({"mixed_beams"}, [_n(8), _n(16), _n(16), _n(8)]),
    ({"mixed_beams"}, [_n(16), _n(16), _n(8), _n(8)]),
    ({"mixed_beams"}, [_n(32), _n(32), _n(32), _n(32), _n(8), _n(8)]),
]

SIMPLE_VOICE2_CELLS = [
    (set(), [_n(4)]),
    ({"rests"}, [_r(4)]),
    ({"beams"}, [_n(8), _n(8)]),
]


def _cell_ok(needs, features):
    return needs <= features


class Generator:
    def __init__(self, seed, features, look_caps=None):
        self.seed = seed
        self.rng = random.Random(seed)
        self.features = set(features)

    def chance(self, p, feature=None):
        if feature and feature not in self.features:
            return False
        return self.rng.random() < p

    # ---- overall shape ----
    def piece(self):
        rng = self.rng
        feats = self.features
        if self.chance(0.35, "grand_staff"):
            staves, grand = 2, True
            clefs = ["treble", "bass"]
        else:
            staves = rng.choice([1, 1, 1, 2, 3, 4])
            grand = False
            pool = ["treble", "treble", "bass", "alto", "tenor"] + (["treble8"] if "treble8" in feats else [])
            clefs = [rng.choice(pool) for _ in range(staves)]
        staff_space = round(rng.uniform(1.3, 2.2), 2)
        paper = rng.choice(["a4", "letter"])
        spacing = round(rng.uniform(0.85, 1.25), 2)
        time = rng.choice(TIMES)
        key = rng.randint(-7, 7) if "accidentals" in feats or rng.random() < 0.5 else 0
        if "accidentals" not in feats:
            key = 0

        # layout: pages, systems and bars per system
        page_height_mm = 297 if paper == "a4" else 279
        system_mm = staves * 8 * staff_space + (staves - 1) * 6 * staff_space + 12 * staff_space
        fit = max(2, int((page_height_mm - 50) / system_mm))
        npages = 1 if rng.random() < 0.6 else 2
        bar_units = F(time[0], time[1]) / F(1, 4)
        width_spaces = 175 / staff_space
        per_bar_spaces = float(bar_units) * 11 * spacing + 6
        bars_fit = max(1, min(6, int(width_spaces / per_bar_spaces)))
        pages = []
        for _ in range(npages):
            nsys = rng.randint(max(2, fit - 3), fit) if fit > 2 else fit
            nsys = min(nsys, 9)
            pages.append([max(1, bars_fit - rng.randint(0, 1)) for _ in range(nsys)])
        nmeasures = sum(sum(p) for p in pages)

        measures = []
        current_time, current_key = time, key
        clef_now = list(clefs)
        for i in range(nmeasures):
            show_time = i == 0
            show_key = False
            if i > 0 and self.chance(0.04, "time_changes") and not (i == nmeasures - 1):
                new = rng.choice(TIMES)
                if new != current_time:
                    current_time, show_time = new, True
            if i > 0 and self.chance(0.06, "key_changes"):
                new = rng.randint(-7, 7)
                if new != current_key:
                    current_key, show_key = new, True
            m = Measure(time=current_time, key=current_key, length=F(current_time[0], current_time[1]),
                        show_time=show_time, show_key=show_key)
            if i > 0:
                for s in range(staves):
                    if self.chance(0.05, "clef_changes"):
                        choices = [c for c in ("treble", "bass", "alto", "tenor") +
                                   (("treble8",) if "treble8" in feats else ()) if c != clef_now[s]]
                        clef_now[s] = rng.choice(choices)
                        m.clef_changes[s] = clef_now[s]
            measures.append(m)

        # where each bar lies
        index = 0
        sys_no = 0
        for p, page in enumerate(pages):
            for count in page:
                for _ in range(count):
                    measures[index].system = sys_no
                    measures[index].page = p
                    index += 1
                sys_no += 1

        if self.chance(0.5, "pickup") and nmeasures > 2:
            m = measures[0]
            units = self._units(m.time)
            m.length = units[0] * rng.randint(1, max(1, len(units) - 1))
        if self.chance(0.4, "short_final") and nmeasures > 2:
            m = measures[-1]
            if not m.show_time:
                units = self._units(m.time)
                m.length = units[0] * rng.randint(1, max(1, len(units) - 1))

        piece = Piece(seed=self.seed, features=feats, staves=staves, grand_staff=grand, clefs=clefs,
                      measures=measures, pages=pages, staff_space_mm=staff_space, paper=paper,
                      spacing=spacing)
        piece.lyrics = staves <= 2 and self.chance(0.4, "lyrics")
        piece.chord_names = self.chance(0.3, "chord_names")
        self._marks(piece)
        self._multirests(piece)
        self._fill(piece)
        self._ties_and_slurs(piece)
        return piece

    def _units(self, time):
        beats, beat_type, _ = time
        if beat_type == 8 and beats % 3 == 0:
            return [F(3, 8)] * (beats // 3)
        if beat_type == 8:
            return [F(1, 8)] * beats
        if beat_type == 2:
            return [F(1, 4)] * (beats * 2)
        return [F(1, 4)] * beats

    def _marks(self, piece):
        rng = self.rng
        ms = piece.measures
        n = len(ms)
        if self.chance(0.5, "repeats") and n >= 5:
            a = rng.randint(1, n - 4)
            b = rng.randint(a + 1, n - 3)
            ms[a].repeat_start = True
            if self.chance(0.6, "voltas"):
                ms[b].volta = 1
                ms[b].repeat_end = True
                ms[b + 1].volta = 2
            else:
                ms[b].repeat_end = True
        if self.chance(0.35, "segno_coda") and n >= 4:
            ms[rng.randint(1, n // 2)].segno = True
            ms[rng.randint(n // 2 + 1, n - 1)].coda = True
            ms[rng.randint(n // 2, n - 2)].ds_text = True
        if self.chance(0.6, "tempo"):
            ms[0].tempo = rng.choice(TEMPOS)
        if piece.staves == 1 or (piece.grand_staff and True):
            for m in ms[1:]:
                if self.chance(0.06, "ottava") and not m.clef_changes and m.length == m.full:
                    m.ottava = True

    def _multirests(self, piece):
        if piece.staves != 1 or "multirests" not in self.features:
            return
        ms = piece.measures
        i = 1
        while i < len(ms) - 2:
            if self.chance(0.12):
                run = 1
                while (i + run < len(ms) - 1 and run < 6 and ms[i + run].system == ms[i].system
                       and ms[i + run].time == ms[i].time and ms[i + run].key == ms[i].key
                       and not ms[i + run].clef_changes and not ms[i + run].show_key
                       and not ms[i + run].show_time and not _has_marks(ms[i + run])):
                    run += 1
                if run >= 2 and ms[i].length == ms[i].full and not ms[i].ottava and not _has_marks(ms[i]):
                    ms[i].multirest_start = run
                    for k in range(1, run):
                        ms[i + k].in_multirest = True
                    i += run
                    continue
            i += 1

    # ---- notes ----
    def _fill(self, piece):
        feats = self.features
        rng = self.rng
        clef_now = list(piece.clefs)
        prev = {}
        two_voice = [piece.staves <= 2 and self.chance(0.5, "two_voices") for _ in range(piece.staves)]
        for mi, m in enumerate(piece.measures):
            for s, c in m.clef_changes.items():
                clef_now[s] = c
            m.voices = []
            for s in range(piece.staves):
                if m.in_multirest:
                    m.voices.append([[]])
                    continue
                if m.multirest_start:
                    m.voices.append([[Event("multirest", base=F(1), multi=m.multirest_start)]])
                    continue
                nvoices = 2 if two_voice[s] and not (m.ottava and s == 0) else 1
                staff_voices = []
                for v in range(nvoices):
                    middle = CLEFS[clef_now[s]][3]
                    if nvoices == 2:
                        lo, hi = (middle, middle + 7) if v == 0 else (middle - 7, middle - 1)
                    else:
                        lo, hi = middle - 6, middle + 6
                    if m.ottava and s == 0:
                        lo, hi = lo + 7, hi + 7
                    events = self._voice(m, nvoices, v)
                    key = (s, v)
                    pos = prev.get(key, (lo + hi) // 2)
                    pos = min(max(pos, lo), hi)
                    for ev in events:
                        if ev.kind != "note":
                            continue
                        pos = min(max(pos + rng.choice([-3, -2, -1, -1, 1, 1, 2, 3, 0]), lo), hi)
                        ev.pitches = [self._pitch(pos, m.key)]
                        if v == 0 and self.chance(0.2, "chords") and not ev.tuplet and ev.base >= F(1, 16):
                            extra = [2, 4] if not self.chance(0.3, "seconds") else [1]
                            if rng.random() < 0.4:
                                extra = extra + [extra[-1] + 2]
                            for e in extra:
                                if pos - e >= lo - 3:
                                    ev.pitches.append(self._pitch(pos - e, m.key))
                        ev.pitches.sort(key=lambda p: p.diatonic)
                        if ev.pitches and self.chance(0.05, "courtesy"):
                            ev.cautionary = True
                        if self.chance(0.06, "grace") and ev.onset > 0 and not ev.tuplet and ev.beam in (None, "begin"):
                            g = Event("note", base=rng.choice([F(1, 8), F(1, 16)]))
                            g.pitches = [self._pitch(min(hi, pos + 1), m.key)]
                            ev.graces = [g]
                    prev[key] = pos
                    staff_voices.append(events)
                m.voices.append(staff_voices)
            self._expressions(piece, m, mi)

    def _pitch(self, diatonic, key):
        step, octave = diatonic % 7, diatonic // 7
        alter = key_alter(key, step)
        if self.chance(0.08, "accidentals"):
            alter = max(-1, min(1, alter + self.rng.choice([-1, 1])))
        return Pitch(step, octave, alter)

    def _voice(self, m, nvoices, v):
        """The events of one voice filling the bar's actual length."""
        rng = self.rng
        feats = self.features
        units = self._units(m.time)
        length = m.length
        if m.length == m.full and self.chance(0.04 if nvoices == 1 else 0.1, "rests"):
            return [Event("mrest", base=F(1))]
        events = []
        t = F(0)
        unit = units[0]
        while t < length:
            left = length - t
            big = None
            if unit == F(1, 4) and left >= F(1, 2) and rng.random() < 0.18:
                choices = [[_n(2)]]
                if left >= F(3, 4) and "dots" in feats:
                    choices.append([_n(2, 1)])
                if left >= F(1) and t == 0:
                    choices.append([_n(1)])
                if "dots" in feats:
                    choices.append([_n(4, 1), _n(8)])
                if "rests" in feats:
                    choices.append([_r(2)])
                big = rng.choice(choices)
            elif unit == F(3, 8) and left >= F(3, 4) and rng.random() < 0.15 and "dots" in feats:
                big = rng.choice([[_n(2, 1)], [_n(4, 1), _n(4, 1)]])
            if big is None and left < unit:
                big = self._fill_short(left)
            if big is None:
                if unit == F(1, 4):
                    cells = QUARTER_CELLS if nvoices == 1 or v == 0 else SIMPLE_VOICE2_CELLS
                elif unit == F(3, 8):
                    cells = DOTTED_QUARTER_CELLS
                else:
                    cells = [(set(), [_n(8)]), ({"rests"}, [_r(8)])]
                ok = [(i, c) for i, c in enumerate(cells) if _cell_ok(c[0], feats)]
                weights = [3 if len(c[1]) == 1 else 1 for _, c in ok]
                idx, cell = rng.choices(ok, weights=weights)[0]
                big = cell[1]
                broken = (cells is QUARTER_CELLS and idx in QUARTER_BEAM_CELLS_BROKEN
                          and self.chance(0.4, "broken_beams"))
            else:
                broken = False
            group = self._expand(big, t)
            self._beam(group, broken)
            events.extend(group)
            t += sum((e.duration for e in group), F(0))
        assert t == length, (t, length)
        return events

    def _fill_short(self, left):
        tokens = []
        for den in (2, 4, 8, 16, 32):
            while left >= F(1, den):
                tokens.append(_n(den))
                left -= F(1, den)
        return tokens

    def _expand(self, tokens, t):
        out = []
        for tok in tokens:
            if tok[0] == "t":
                _, actual, normal, inner = tok
                group = []
                for k, (kind, base, dots) in enumerate(inner):
                    e = Event("note" if kind == "n" else "rest", base=base, dots=dots, tuplet=(actual, normal))
                    group.append(e)
                group[0].tuplet_start = True
                group[-1].tuplet_stop = True
                out.extend(group)
            else:
                kind, base, dots = tok
                out.append(Event("note" if kind == "n" else "rest", base=base, dots=dots))
        for e in out:
            e.onset = t
            t += e.duration
        return out

    def _beam(self, group, broken):
        if "beams" not in self.features:
            return
        run = []
        for e in group + [None]:
            if e is not None and e.kind == "note" and e.base < F(1, 4):
                run.append(e)
                continue
            if len(run) >= 2:
                run[0].beam = "begin"
                for x in run[1:-1]:
                    x.beam = "continue"
                run[-1].beam = "end"
                if broken and len(run) >= 4:
                    run[len(run) // 2].beam_break = True
            run = []

    def _expressions(self, piece, m, mi):
        rng = self.rng
        for s, staff in enumerate(m.voices):
            for v, events in enumerate(staff):
                notes = [e for e in events if e.kind == "note"]
                if not notes:
                    continue
                if v == 0 and self.chance(0.25, "dynamics"):
                    rng.choice(notes).dynamic = rng.choice(DYNAMICS)
                if v == 0 and len(notes) >= 3 and self.chance(0.15, "hairpins"):
                    a = rng.randint(0, len(notes) - 3)
                    b = rng.randint(a + 2, len(notes) - 1)
                    if not any(n.dynamic for n in notes[a:b + 1]):
                        notes[a].hairpin = rng.choice(["crescendo", "diminuendo"])
                        notes[b].hairpin = "stop"
                for n in notes:
                    if self.chance(0.08, "articulations"):
                        n.articulation = rng.choice(ARTICULATIONS)
                if v == 0 and self.chance(0.05, "fermatas"):
                    notes[-1].fermata = True
                if (s == piece.staves - 1 and piece.grand_staff and v == 0 and len(notes) >= 2
                        and self.chance(0.3, "pedal")):
                    notes[0].pedal = "start"
                    notes[-1].pedal = "stop"
                if s == 0 and v == 0 and piece.lyrics:
                    for n in notes:
                        n.lyric = rng.choice(SYLLABLES)
                if s == 0 and v == 0 and piece.chord_names and rng.random() < 0.6:
                    notes[0].chord_name = rng.choice(CHORD_NAMES)
                if s == 0 and v == 0 and self.chance(0.06, "text"):
                    rng.choice(notes).text = rng.choice(WORDS)

    def _ties_and_slurs(self, piece):
        rng = self.rng
        for s in range(piece.staves):
            nv = max(len(m.voices[s]) for m in piece.measures)
            for v in range(nv):
                seq = []
                for m in piece.measures:
                    # nothing ties into or out of an ottava bar, a rest bar or a pause of the voice
                    fence = (m.ottava and s == 0) or m.in_multirest or m.multirest_start or v >= len(m.voices[s])
                    if fence:
                        seq.append(None)
                    if v < len(m.voices[s]):
                        seq.extend(e for e in m.voices[s][v] if e.kind == "note")
                    if fence:
                        seq.append(None)
                for a, b in zip(seq, seq[1:]):
                    if a is None or b is None:
                        continue
                    if self.chance(0.08, "ties") and not b.graces and len(a.pitches) == len(b.pitches):
                        b.pitches = [Pitch(p.step, p.octave, p.alter) for p in a.pitches]
                        a.tie = True
                # slurs: over runs inside one bar, never crossing a tuplet bracket edge
                for m in piece.measures:
                    if v >= len(m.voices[s]):
                        continue
                    notes = [e for e in m.voices[s][v] if e.kind == "note"]
                    if len(notes) >= 2 and self.chance(0.2, "slurs"):
                        a = rng.randint(0, len(notes) - 2)
                        b = rng.randint(a + 1, min(len(notes) - 1, a + 5))
                        notes[a].slur_start = True
                        notes[b].slur_stop = True


def _has_marks(m):
    return m.repeat_start or m.repeat_end or m.volta or m.segno or m.coda or m.ds_text or m.tempo


def generate(seed, features=None):
    feats = set(FEATURES if features is None else features)
    return Generator(seed, feats).piece()
