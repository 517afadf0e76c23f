"""MusicXML 3.1 (partwise) for a generated piece, with its system and page breaks encoded."""
import math
from fractions import Fraction as F
from xml.sax.saxutils import escape

from music import CLEFS, STEPS, key_alter

UNSUPPORTED = set()

TYPE_NAMES = {1: "whole", 2: "half", 4: "quarter", 8: "eighth", 16: "16th", 32: "32nd"}
ALTER_NAMES = {-2: "flat-flat", -1: "flat", 0: "natural", 1: "sharp", 2: "double-sharp"}
ARTICULATION = {"staccato": "staccato", "accent": "accent", "tenuto": "tenuto", "marcato": "strong-accent"}
HARMONY = {"C": ("C", 0, "major"), "Am": ("A", 0, "minor"), "F": ("F", 0, "major"),
           "G7": ("G", 0, "dominant"), "Dm": ("D", 0, "minor"), "E7": ("E", 0, "dominant"),
           "Bb": ("B", -1, "major"), "D": ("D", 0, "major")}
PAGE_TENTHS_MM = {"a4": (210.0, 297.0), "letter": (215.9, 279.4)}


def parts_of(piece):
    """Staff indices per part: the grand staff is one part of two staves."""
    if piece.grand_staff:
        return [[0, 1]]
    return [[s] for s in range(piece.staves)]


def divisions_of(piece):
    den = 1
    for m in piece.measures:
        for staff in m.voices:
            for events in staff:
                for e in events:
                    den = math.lcm(den, (e.duration * 4).denominator)
        den = math.lcm(den, (m.length * 4).denominator)
    return den


def beam_levels(group):
    """MusicXML beam values per level for each note of one beam group."""
    counts = [e.flags for e in group]
    out = []
    for i, e in enumerate(group):
        levels = []
        for level in range(1, counts[i] + 1):
            def joined(a, b):
                if a < 0 or b >= len(group):
                    return False
                if level > 1 and group[b].beam_break:
                    return False
                return counts[a] >= level and counts[b] >= level
            left, right = joined(i - 1, i), joined(i, i + 1)
            if left and right:
                value = "continue"
            elif left:
                value = "end"
            elif right:
                value = "begin"
            else:
                value = "backward hook" if i > 0 else "forward hook"
            levels.append((level, value))
        out.append(levels)
    return out


class Writer:
    def __init__(self, piece):
        self.piece = piece
        self.div = divisions_of(piece)
        self.lines = []

    def dur(self, x):
        v = x * 4 * self.div
        assert v.denominator == 1, x
        return int(v)

    def w(self, text):
        self.lines.append(text)

    def write(self):
        p = self.piece
        ss = p.staff_space_mm
        width_mm, height_mm = PAGE_TENTHS_MM[p.paper]
        tenths = lambda mm: f"{mm / (ss * 4) * 40:.1f}"  # noqa: E731
        self.w('<?xml version="1.0" encoding="UTF-8" standalone="no"?>')
        self.w('<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
               '"http://www.musicxml.org/dtds/partwise.dtd">')
        self.w('<score-partwise version="3.1">')
        self.w(f"<identification><encoding><software>omrcorpus</software></encoding></identification>")
        self.w("<defaults><scaling>"
               f"<millimeters>{ss * 4:.3f}</millimeters><tenths>40</tenths></scaling>"
               f"<page-layout><page-height>{tenths(height_mm)}</page-height><page-width>{tenths(width_mm)}</page-width>"
               "</page-layout></defaults>")
        parts = parts_of(p)
        self.w("<part-list>")
        if len(parts) > 1:
            self.w('<part-group type="start" number="1"><group-symbol>bracket</group-symbol>'
                   "<group-barline>yes</group-barline></part-group>")
        for i, staves in enumerate(parts):
            self.w(f'<score-part id="P{i + 1}"><part-name print-object="no">Staff {i + 1}</part-name></score-part>')
        if len(parts) > 1:
            self.w('<part-group type="stop" number="1"/>')
        self.w("</part-list>")
        for i, staves in enumerate(parts):
            self.part(i, staves)
        self.w("</score-partwise>")
        return "\n".join(self.lines) + "\n"

    def part(self, index, staves):
        p = self.piece
        self.w(f'<part id="P{index + 1}">')
        tie_open = {}
        pickup = p.measures[0].length != p.measures[0].full
        for i, m in enumerate(p.measures):
            number = i if pickup else i + 1
            implicit = ' implicit="yes"' if i == 0 and pickup else ""
            self.w(f'<measure number="{number}"{implicit}>')
            if i > 0 and m.page != p.measures[i - 1].page:
                self.w('<print new-page="yes"/>')
            elif i > 0 and m.system != p.measures[i - 1].system:
                self.w('<print new-system="yes"/>')
            if m.repeat_start or m.volta:
                self.w('<barline location="left">'
                       + ("<bar-style>heavy-light</bar-style>" if m.repeat_start else "")
                       + (f'<ending number="{m.volta}" type="start">{m.volta}.</ending>' if m.volta else "")
                       + ('<repeat direction="forward"/>' if m.repeat_start else "") + "</barline>")
            self.attributes(i, m, staves)
            if index == 0:
                self.score_directions(m)
            for k, s in enumerate(staves):
                if k:
                    self.w(f"<backup><duration>{self.dur(m.length)}</duration></backup>")
                self.staff_measure(m, s, k + 1, len(staves), tie_open)
            if index == 0 and m.ds_text:
                self.w('<direction placement="above"><direction-type><words font-style="italic">D.S. al Coda'
                       "</words></direction-type></direction>")
            last = i == len(p.measures) - 1
            if m.repeat_end or m.volta or last:
                style = "light-heavy" if (m.repeat_end or last) else "regular"
                end = ""
                if m.volta == 1:
                    end = '<ending number="1" type="stop"/>'
                elif m.volta == 2:
                    end = '<ending number="2" type="discontinue"/>'
                rep = '<repeat direction="backward"/>' if m.repeat_end else ""
                self.w(f'<barline location="right"><bar-style>{style}</bar-style>{end}{rep}</barline>')
            self.w("</measure>")
        self.w("</part>")

    def attributes(self, i, m, staves):
        p = self.piece
        items = []
        if i == 0:
            items.append(f"<divisions>{self.div}</divisions>")
        if i == 0 or m.show_key:
            items.append(f"<key><fifths>{m.key}</fifths></key>")
        if m.show_time:
            sym = f' symbol="{m.time[2]}"' if m.time[2] != "normal" else ""
            items.append(f"<time{sym}><beats>{m.time[0]}</beats><beat-type>{m.time[1]}</beat-type></time>")
        if i == 0 and len(staves) > 1:
            items.append(f"<staves>{len(staves)}</staves>")
        for k, s in enumerate(staves):
            clef = p.clefs[s] if i == 0 else m.clef_changes.get(s)
            if clef:
                sign, line, octave, _ = CLEFS[clef]
                num = f' number="{k + 1}"' if len(staves) > 1 else ""
                oc = f"<clef-octave-change>{octave}</clef-octave-change>" if octave else ""
                items.append(f"<clef{num}><sign>{sign}</sign><line>{line}</line>{oc}</clef>")
        if m.multirest_start:
            items.append(f"<measure-style><multiple-rest>{m.multirest_start}</multiple-rest></measure-style>")
        if items:
            self.w("<attributes>" + "".join(items) + "</attributes>")

    def score_directions(self, m):
        if m.tempo:
            text, unit, bpm = m.tempo
            self.w('<direction placement="above"><direction-type>'
                   f'<words font-weight="bold">{text}</words></direction-type><direction-type>'
                   f"<metronome><beat-unit>quarter</beat-unit><per-minute>{bpm}</per-minute></metronome>"
                   f'</direction-type><sound tempo="{bpm}"/></direction>')
        if m.segno:
            self.w('<direction placement="above"><direction-type><segno/></direction-type></direction>')
        if m.coda:
            self.w('<direction placement="above"><direction-type><coda/></direction-type></direction>')

    def staff_measure(self, m, s, staff_no, nstaves, tie_open):
        voices = m.voices[s]
        staff_tag = f"<staff>{staff_no}</staff>" if nstaves > 1 else ""
        if m.in_multirest:
            self.w(f'<note><rest measure="yes"/><duration>{self.dur(m.length)}</duration>'
                   f"<voice>{(staff_no - 1) * 4 + 1}</voice>{staff_tag}</note>")
            return
        state = {}
        written_any = False
        for v, events in enumerate(voices):
            if not events:
                continue
            if written_any:
                self.w(f"<backup><duration>{self.dur(m.length)}</duration></backup>")
            written_any = True
            voice_no = (staff_no - 1) * 4 + v + 1
            stem = ("up" if v == 0 else "down") if len(voices) > 1 else None
            if m.ottava and s == 0:
                self.w('<direction placement="above"><direction-type><octave-shift type="down" size="8"/>'
                       f"</direction-type>{staff_tag}</direction>")
            groups = []
            group = []
            for e in events:
                if e.beam == "begin":
                    group = [e]
                elif e.beam in ("continue", "end"):
                    group.append(e)
                    if e.beam == "end":
                        groups.append(group)
            beams = {}
            for g in groups:
                for e, levels in zip(g, beam_levels(g)):
                    beams[id(e)] = levels
            for e in events:
                self.event(e, m, voice_no, stem, staff_tag, state, beams.get(id(e), []), tie_open, (s, v), s)
            if m.ottava and s == 0:
                self.w('<direction><direction-type><octave-shift type="stop" size="8"/>'
                       f"</direction-type>{staff_tag}</direction>")

    def direction(self, content, placement, staff_tag):
        self.w(f'<direction placement="{placement}"><direction-type>{content}</direction-type>'
               f"{staff_tag}</direction>")

    def event(self, e, m, voice_no, stem, staff_tag, state, beams, tie_open, key, s):
        vt = f"<voice>{voice_no}</voice>"
        if e.kind in ("mrest", "multirest"):
            self.w(f'<note><rest measure="yes"/><duration>{self.dur(m.length)}</duration>{vt}{staff_tag}</note>')
            return
        typ = f"<type>{TYPE_NAMES[e.base.denominator]}</type>" + "<dot/>" * e.dots
        tm = ""
        if e.tuplet:
            tm = (f"<time-modification><actual-notes>{e.tuplet[0]}</actual-notes>"
                  f"<normal-notes>{e.tuplet[1]}</normal-notes></time-modification>")
        beam_xml = "".join(f'<beam number="{lv}">{val}</beam>' for lv, val in beams)
        tuplet_xml = ""
        if e.tuplet_start:
            tuplet_xml += '<tuplet type="start" bracket="yes"/>'
        if e.tuplet_stop:
            tuplet_xml += '<tuplet type="stop"/>'
        stem_xml = f"<stem>{stem}</stem>" if stem else ""
        if e.kind == "rest":
            notations = f"<notations>{tuplet_xml}</notations>" if tuplet_xml else ""
            self.w(f"<note><rest/><duration>{self.dur(e.duration)}</duration>{vt}{typ}{tm}{staff_tag}"
                   f"{notations}</note>")
            return
        if e.dynamic:
            self.direction(f"<dynamics><{e.dynamic}/></dynamics>", "below", staff_tag)
        if e.hairpin:
            self.direction(f'<wedge type="{e.hairpin}"/>', "below", staff_tag)
        if e.pedal:
            self.direction(f'<pedal type="{e.pedal}" line="no"/>', "below", staff_tag)
        if e.text:
            self.direction(f'<words font-style="italic">{escape(e.text)}</words>', "above", staff_tag)
        if e.chord_name:
            step, alter, kind = HARMONY[e.chord_name]
            al = f"<root-alter>{alter}</root-alter>" if alter else ""
            self.w(f"<harmony><root><root-step>{step}</root-step>{al}</root><kind>{kind}</kind>{staff_tag}</harmony>")
        for g in e.graces:
            for pitch in g.pitches:
                acc = self.accidental(pitch, m, state, False)
                gt = f"<type>{TYPE_NAMES[g.base.denominator]}</type>"
                slash = ' slash="yes"' if g.base == F(1, 8) else ""
                self.w(f"<note><grace{slash}/>{self.pitch_xml(pitch)}{vt}{gt}{acc}<stem>up</stem>{staff_tag}</note>")
        tied_in = tie_open.get(key, False)
        for h, pitch in enumerate(e.pitches):
            chord = "<chord/>" if h else ""
            ties = ""
            tied = ""
            if tied_in:
                ties += '<tie type="stop"/>'
                tied += '<tied type="stop"/>'
            if e.tie:
                ties += '<tie type="start"/>'
                tied += '<tied type="start"/>'
            acc = self.accidental(pitch, m, state, e.cautionary, tied_in)
            inner = tied
            if h == 0:
                if e.slur_start:
                    inner += '<slur type="start" number="1"/>'
                if e.slur_stop:
                    inner += '<slur type="stop" number="1"/>'
                inner += tuplet_xml
                if e.articulation:
                    inner += f"<articulations><{ARTICULATION[e.articulation]}/></articulations>"
                if e.fermata:
                    inner += '<fermata type="upright"/>'
            notations = f"<notations>{inner}</notations>" if inner else ""
            lyric = ""
            if h == 0 and e.lyric and not tied_in:
                lyric = f'<lyric number="1"><syllabic>single</syllabic><text>{e.lyric}</text></lyric>'
            self.w(f"<note>{chord}{self.pitch_xml(pitch)}<duration>{self.dur(e.duration)}</duration>{ties}{vt}"
                   f"{typ}{acc}{tm}{stem_xml}{staff_tag}{beam_xml if h == 0 else ''}{notations}{lyric}</note>")
        tie_open[key] = e.tie

    def pitch_xml(self, p):
        alter = f"<alter>{p.alter}</alter>" if p.alter else ""
        return f"<pitch><step>{STEPS[p.step]}</step>{alter}<octave>{p.octave}</octave></pitch>"

    def accidental(self, p, m, state, cautionary, tied_in=False):
        spot = (p.step, p.octave)
        current = state.get(spot, key_alter(m.key, p.step))
        state[spot] = p.alter
        if tied_in and current == p.alter:
            return ""
        if current != p.alter:
            return f"<accidental>{ALTER_NAMES[p.alter]}</accidental>"
        if cautionary:
            return f'<accidental cautionary="yes" parentheses="yes">{ALTER_NAMES[p.alter]}</accidental>'
        return ""


def write(piece):
    return Writer(piece).write()
