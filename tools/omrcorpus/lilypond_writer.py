"""LilyPond input for a generated piece, with its system and page breaks forced."""
from fractions import Fraction as F

from music import STEPS

UNSUPPORTED = set()

KEY_NAMES = {0: "c", 1: "g", 2: "d", 3: "a", 4: "e", 5: "b", 6: "fs", 7: "cs",
             -1: "f", -2: "bf", -3: "ef", -4: "af", -5: "df", -6: "gf", -7: "cf"}
CLEF_NAMES = {"treble": "treble", "bass": "bass", "alto": "alto", "tenor": "tenor", "treble8": '"treble_8"'}
ARTICULATION = {"staccato": "-.", "accent": "->", "tenuto": "--", "marcato": "-^"}
CHORDMODE = {"C": "c", "Am": "a:m", "F": "f", "G7": "g:7", "Dm": "d:m", "E7": "e:7", "Bb": "bf", "D": "d"}
PAPER = {"a4": "a4", "letter": "letter"}


def pitch_name(p):
    name = STEPS[p.step].lower() + ("s" * p.alter if p.alter > 0 else "f" * -p.alter)
    marks = p.octave - 3
    return name + ("'" * marks if marks > 0 else "," * -marks)


def duration(base, dots=0):
    return str(base.denominator if base.numerator == 1 else "\\breve") + "." * dots


def length_spec(length):
    """A duration of any length: a whole note scaled."""
    return f"1*{length.numerator}/{length.denominator}"


def time_cmd(time):
    beats, beat_type, symbol = time
    style = "\\defaultTimeSignature" if symbol in ("common", "cut") else "\\numericTimeSignature"
    return f"{style} \\time {beats}/{beat_type}"


def event_text(e, prefix_right_count=None):
    out = []
    if e.kind == "rest":
        return "r" + duration(e.base, e.dots)
    if e.kind == "mrest":
        return None  # written by the caller, it knows the bar length
    for g in e.graces:
        cmd = "\\acciaccatura" if g.base == F(1, 8) else "\\grace"
        heads = " ".join(pitch_name(p) for p in g.pitches)
        out.append(f"{cmd} {{ {heads}{duration(g.base)} }}")
    heads = [pitch_name(p) + ("!" if e.cautionary else "") for p in e.pitches]
    note = ("<" + " ".join(heads) + ">" if len(heads) > 1 else heads[0]) + duration(e.base, e.dots)
    if e.tie:
        note += "~"
    if e.beam == "begin":
        note += "["
    elif e.beam == "end":
        note += "]"
    if e.slur_start:
        note += "("
    if e.slur_stop:
        note += ")"
    if e.articulation:
        note += ARTICULATION[e.articulation]
    if e.fermata:
        note += "\\fermata"
    if e.dynamic:
        note += "\\" + e.dynamic
    if e.hairpin == "crescendo":
        note += "\\<"
    elif e.hairpin == "diminuendo":
        note += "\\>"
    elif e.hairpin == "stop":
        note += "\\!"
    if e.pedal == "start":
        note += "\\sustainOn"
    elif e.pedal == "stop":
        note += "\\sustainOff"
    if e.text:
        note += f'^\\markup {{ \\italic "{e.text}" }}'
    out.append(note)
    return " ".join(out)


def voice_measure(events, m):
    parts = []
    for i, e in enumerate(events):
        if e.kind == "mrest":
            parts.append("R" + length_spec(m.length))
            continue
        if e.kind == "multirest":
            parts.append("\\compressMMRests { R" + length_spec(m.length * e.multi) + " }")
            continue
        if e.tuplet_start:
            parts.append(f"\\tuplet {e.tuplet[0]}/{e.tuplet[1]} {{")
        if e.beam_break:
            parts.append("\\set stemLeftBeamCount = #1")
        nxt = events[i + 1] if i + 1 < len(events) else None
        if nxt is not None and nxt.beam_break:
            parts.append("\\set stemRightBeamCount = #1")
        parts.append(event_text(e))
        if e.tuplet_stop:
            parts.append("}")
    return " ".join(parts)


def staff_music(piece, s):
    ms = piece.measures
    nvoices = max(len(m.voices[s]) for m in ms)
    voices = []
    for v in range(nvoices):
        items = ["\\autoBeamOff"]
        if v == 0:
            items.append(f"\\clef {CLEF_NAMES[piece.clefs[s]]}")
        for i, m in enumerate(ms):
            head = []
            if v == 0:
                if i > 0 and m.page != ms[i - 1].page:
                    head.append("\\pageBreak")
                elif i > 0 and m.system != ms[i - 1].system:
                    head.append("\\break")
                if s in m.clef_changes:
                    head.append(f"\\clef {CLEF_NAMES[m.clef_changes[s]]}")
                if i == 0 or m.show_key:
                    head.append(f"\\key {KEY_NAMES[m.key]} \\major")
                if m.show_time:
                    head.append(time_cmd(m.time))
                if i == 0 and m.length != m.full:
                    head.append(f"\\partial {length_spec(m.length)}")
                if s == 0:
                    head.extend(score_marks_before(piece, i))
            if m.in_multirest:
                continue
            if v < len(m.voices[s]):
                if v == 0:
                    head.append("\\voiceOne" if len(m.voices[s]) > 1 else "\\oneVoice")
                else:
                    head.append("\\voiceTwo")
                body = voice_measure(m.voices[s][v], m)
            else:
                span = m.length * (m.multirest_start or 1)
                body = "s" + length_spec(span)
            if v == 0 and s == 0 and m.ottava:
                body = "\\ottava #1 " + body + " \\ottava #0"
            tail = []
            if v == 0 and s == 0:
                tail.extend(score_marks_after(piece, i))
            items.append(" ".join(head + [body] + tail) + f"  % bar {i}")
        if v == 0:
            items.append('\\bar "|."')
        voices.append(items)
    return voices


def score_marks_before(piece, i):
    m = piece.measures[i]
    out = []
    if m.tempo:
        text, unit, bpm = m.tempo
        out.append(f'\\tempo "{text}" {unit} = {bpm}')
    if m.repeat_start:
        out.append('\\bar ".|:"')
    if m.volta == 1:
        out.append("\\set Score.repeatCommands = #'((volta \"1.\"))")
    elif m.volta == 2:
        out.append("\\set Score.repeatCommands = #'((volta #f) (volta \"2.\") end-repeat)")
    if m.segno:
        out.append('\\mark \\markup { \\musicglyph "scripts.segno" }')
    if m.coda:
        out.append('\\mark \\markup { \\musicglyph "scripts.coda" }')
    return out


def score_marks_after(piece, i):
    m = piece.measures[i]
    out = []
    if m.volta == 2:
        out.append("\\set Score.repeatCommands = #'((volta #f))")
    if m.repeat_end and m.volta != 1:
        out.append('\\bar ":|."')
    if m.ds_text:
        out.append('\\textEndMark \\markup { \\italic "D.S. al Coda" }')
    return out


def lyrics(piece):
    words = []
    tied = False
    for m in piece.measures:
        if not m.voices[0] or not m.voices[0][0]:
            continue
        for e in m.voices[0][0]:
            if e.kind != "note":
                continue
            if not tied and e.lyric:
                words.append(e.lyric)
            tied = e.tie
    return " ".join(words)


def chord_names(piece):
    out = []
    for m in piece.measures:
        span = m.length * (m.multirest_start or 1)
        if m.in_multirest:
            continue
        first = None
        if m.voices[0] and m.voices[0][0]:
            first = next((e for e in m.voices[0][0] if e.kind == "note" and e.chord_name), None)
        if first is None:
            out.append("s" + length_spec(span))
            continue
        if first.onset:
            out.append("s" + length_spec(first.onset))
        name = CHORDMODE[first.chord_name]
        root, _, quality = name.partition(":")
        out.append(root + length_spec(span - first.onset) + (":" + quality if quality else ""))
    return " ".join(out)


# Grob tags for the boxes pass (boxes.tag_lilypond reads them back): each grob's SVG group gets the
# class "qm <kind> <values>". Output attributes do not move anything on the page.
BOX_TAGS = r"""
#(define (qm-tag name info)
   (lambda (grob) (list (cons 'class (string-append "qm " name " " (info grob))))))
#(define (qm-num grob sym)
   (let ((v (ly:grob-property grob sym))) (if (number? v) (number->string v) "x")))
""".strip().split("\n")
BOX_OVERRIDES = [
    '\\override NoteHead.output-attributes = #(qm-tag "head" (lambda (g) (string-append (qm-num g \'duration-log)'
    ' " " (number->string (ly:grob-property g \'font-size 0)))))',
    '\\override Stem.output-attributes = #(qm-tag "stem" (lambda (g) (string-append (qm-num g \'direction) " "'
    ' (if (ly:grob? (ly:grob-object g \'beam)) "b" "u") " " (qm-num g \'duration-log) " "'
    ' (number->string (ly:grob-property g \'font-size 0)))))',
    '\\override Flag.output-attributes = #(qm-tag "flag" (lambda (g) ""))',
    '\\override Rest.output-attributes = #(qm-tag "rest" (lambda (g) (qm-num g \'duration-log)))',
    '\\override Accidental.output-attributes = #(qm-tag "accidental" (lambda (g) (qm-num g \'alteration)))',
    '\\override Clef.output-attributes = #(qm-tag "clef" (lambda (g) (ly:grob-property g \'glyph-name)))',
    '\\override TimeSignature.output-attributes = #(qm-tag "time" (lambda (g) (format #f "~a ~a"'
    ' (ly:grob-property g \'fraction) (ly:grob-property g \'style))))',
    '\\override KeySignature.output-attributes = #(qm-tag "key" (lambda (g) (format #f "~a"'
    ' (ly:grob-property g \'alteration-alist))))',
    '\\override Dots.output-attributes = #(qm-tag "dots" (lambda (g) (qm-num g \'dot-count)))',
    '\\override StaffSymbol.output-attributes = #(qm-tag "staff" (lambda (g) ""))',
]


def write(piece, tagged=False):
    """The piece's LilyPond source; tagged adds the grob tags the boxes pass reads from the SVG."""
    size_pt = piece.staff_space_mm * 4 / 0.35278
    lines = ['\\version "2.24.0"', '\\language "english"',
             f"#(set-global-staff-size {size_pt:.2f})",
             "\\paper {", f'  #(set-paper-size "{PAPER[piece.paper]}")', "  indent = 0\\mm",
             "  print-page-number = ##f", "  ragged-bottom = ##t", "  ragged-last = ##f",
             "  top-margin = 12\\mm", "  bottom-margin = 12\\mm", "  left-margin = 15\\mm", "  right-margin = 15\\mm",
             "}", "\\header { tagline = ##f }", *(BOX_TAGS if tagged else []), "\\score {", "  <<"]
    if piece.chord_names:
        lines.append("  \\new ChordNames \\chordmode { " + chord_names(piece) + " }")
    group = "PianoStaff" if piece.grand_staff else ("StaffGroup" if piece.staves > 1 else None)
    if group:
        lines.append(f"  \\new {group} <<")
    for s in range(piece.staves):
        voices = staff_music(piece, s)
        lines.append(f'  \\new Staff = "s{s}" <<')
        for v, items in enumerate(voices):
            lines.append(f'    \\new Voice = "s{s}v{v}" {{')
            lines.extend("      " + x for x in items)
            lines.append("    }")
        lines.append("  >>")
        if s == 0 and piece.lyrics:
            lines.append('  \\new Lyrics \\with { ignoreMelismata = ##t } \\lyricsto "s0v0" { '
                         + lyrics(piece) + " }")
    if group:
        lines.append("  >>")
    lines += ["  >>", "  \\layout {", "    \\context { \\Score",
              "      \\override NonMusicalPaperColumn.line-break-permission = ##f",
              "      \\override NonMusicalPaperColumn.page-break-permission = ##f",
              f"      \\override SpacingSpanner.spacing-increment = #{1.2 * piece.spacing:.2f}",
              *("      " + o for o in (BOX_OVERRIDES if tagged else [])),
              "    }", "  }", "}"]
    return "\n".join(lines) + "\n"
