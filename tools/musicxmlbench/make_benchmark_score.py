#!/usr/bin/env python3
"""Writes the MusicXML file of the import benchmark: 4 parts x 80 measures of beamed eighths in 4/4
with slurs, ties across barlines, dynamics and wedges, about five printed pages. The output is
committed; the same script always writes the same bytes.

Usage: make_benchmark_score.py [output [measures]]
    (default: src/scorefile/musicxml/tests/benchmarks/fourparts.musicxml, 80 measures; 16 measures
    make the one-page score tools/measure_open.sh opens)
"""
import os
import sys

PARTS = [("P1", "Violin I", "G", 2, 5), ("P2", "Violin II", "G", 2, 4), ("P3", "Viola", "C", 3, 4),
         ("P4", "Cello", "F", 4, 3)]
MEASURES = 80
STEPS = "CDEFGAB"
DYNAMICS = ["p", "mf", "f", "mp"]


def note(step, octave, beam, extra_notations="", tie=""):
    notations = "<notations>%s</notations>" % extra_notations if extra_notations else ""
    return ("<note><pitch><step>%s</step><octave>%d</octave></pitch><duration>1</duration>%s"
            "<voice>1</voice><type>eighth</type><stem>up</stem><beam number=\"1\">%s</beam>%s</note>"
            % (step, octave, tie, beam, notations))


def measure(part_index, number, clef_sign, clef_line, octave, measures):
    out = ['<measure number="%d">' % number]
    if number == 1:
        out.append("<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                   "<beat-type>4</beat-type></time><clef><sign>%s</sign><line>%d</line></clef></attributes>"
                   % (clef_sign, clef_line))
    if number % 8 == 1:
        out.append('<direction placement="below"><direction-type><dynamics><%s/></dynamics></direction-type>'
                   "</direction>" % DYNAMICS[(number // 8 + part_index) % len(DYNAMICS)])
    if number % 8 == 3:
        out.append('<direction placement="below"><direction-type><wedge type="crescendo" number="1"/>'
                   "</direction-type></direction>")
    if number % 8 == 4:
        out.append('<direction placement="below"><direction-type><wedge type="stop" number="1"/>'
                   "</direction-type></direction>")
    for group in range(2):
        for i in range(4):
            k = (number * 3 + group * 4 + i + part_index * 2) % 7
            beam = "begin" if i == 0 else "end" if i == 3 else "continue"
            notations = ""
            if i == 0:
                notations += '<slur type="start" number="1"/>'
            if i == 3:
                notations += '<slur type="stop" number="1"/>'
            tie = ""
            step, oct_ = STEPS[k], octave
            if group == 0 and i == 0 and (number - 1) % 4 == 0 and number > 1:
                # The note tied over the barline: the pitch of the previous measure's last note.
                step = STEPS[((number - 1) * 3 + 7 + part_index * 2) % 7]
                tie = '<tie type="stop"/>'
                notations += '<tied type="stop"/>'
            if group == 1 and i == 3 and number % 4 == 0 and number < measures:
                tie = '<tie type="start"/>'
                notations += '<tied type="start"/>'
            out.append(note(step, oct_, beam, notations, tie))
    out.append("</measure>")
    return "".join(out)


def main():
    root = os.path.dirname(os.path.abspath(__file__))
    measures = int(sys.argv[2]) if len(sys.argv) > 2 else MEASURES
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "..", "..", "src", "scorefile", "musicxml", "tests", "benchmarks", "fourparts.musicxml")
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
             '"http://www.musicxml.org/dtds/partwise.dtd">',
             '<score-partwise version="3.1">', "<part-list>"]
    for index, (pid, name, _, _, _) in enumerate(PARTS):
        lines.append('<score-part id="%s"><part-name>%s</part-name><score-instrument id="%s-I1"><instrument-name>'
                     '%s</instrument-name></score-instrument><midi-instrument id="%s-I1"><midi-channel>%d'
                     "</midi-channel><midi-program>41</midi-program></midi-instrument></score-part>"
                     % (pid, name, pid, name, pid, index + 1))
    lines.append("</part-list>")
    for index, (pid, _, sign, line, octave) in enumerate(PARTS):
        lines.append('<part id="%s">' % pid)
        for number in range(1, measures + 1):
            lines.append(measure(index, number, sign, line, octave, measures))
        lines.append("</part>")
    lines.append("</score-partwise>")
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
