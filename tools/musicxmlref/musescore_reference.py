#!/usr/bin/env python3
"""Reference notes of the MusicXML import fixtures, as MuseScore 3 plays them.

For every *.musicxml file in the fixture folder, MuseScore 3 (Debian's musescore3) converts it to a
MIDI file and python3-mido reads that back. Track 0 holds the tempo; then comes one track per staff
in score order. Each note becomes a line "staff onset pitch duration" with onset and duration in
quarter notes (MIDI ticks over the file's division, six decimals). MuseScore ends every note one tick
early; the lines keep its durations as they are and the test allows that tick.

Usage: musescore_reference.py [fixture folder]   (default: src/scorefile/musicxml/tests/data)
Writes <name>.musescore.txt beside each fixture. Run it again after changing a fixture.
       musescore_reference.py --notes MIDI-file
Prints the lines of any MIDI file laid out the same way (the tests read this program's own MIDI).
"""
import os
import subprocess
import sys
import tempfile

import mido


def notes_of(midi_path):
    midi = mido.MidiFile(midi_path)
    division = midi.ticks_per_beat
    lines = []
    for staff, track in enumerate(midi.tracks[1:]):
        now = 0
        sounding = {}
        notes = []
        for message in track:
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                sounding.setdefault((message.channel, message.note), []).append(now)
            elif message.type in ("note_off", "note_on"):
                starts = sounding.get((message.channel, message.note))
                if starts:
                    start = starts.pop(0)
                    notes.append((start, message.note, now - start))
        for start, pitch, length in sorted(notes):
            lines.append("%d %.6f %d %.6f" % (staff, start / division, pitch, length / division))
    return lines


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--notes":
        print("\n".join(notes_of(sys.argv[2])))
        return
    root = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "..", "..", "src", "scorefile", "musicxml", "tests", "data")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".musicxml"):
            continue
        with tempfile.TemporaryDirectory() as work:
            midi_path = os.path.join(work, "out.mid")
            subprocess.run(["mscore3", "-o", midi_path, os.path.join(folder, name)], env=environment,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            lines = notes_of(midi_path)
        target = os.path.join(folder, name[: -len(".musicxml")] + ".musescore.txt")
        with open(target, "w") as out:
            out.write("\n".join(lines) + "\n")
        print("%s: %d notes" % (name, len(lines)))


if __name__ == "__main__":
    main()
