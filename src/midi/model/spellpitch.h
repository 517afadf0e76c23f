// Spelling a MIDI pitch in a key, and the note preview that sounds a note at once.
#pragma once

#include <functional>

namespace qm {

// Accidental flags of a spelled note: 0 none, 32 flat, 48 double flat, 128 sharp, 192 double sharp.
struct TSpelledPitch
{
    int nOctave = 0; // MIDI pitch / 12 of the unaltered note (60 is octave 5, step 0)
    int nStep = 0; // 0 to 6 from C
    int nAccidental = 0;
};

// Spells from a fixed table of pitch class by key (kind 32 flats, 128 sharps, any other kind C;
// count 0 to 7). In C the black keys read Db, Eb, F#, G#, Bb. Never a natural.
TSpelledPitch SpellPitch(int nMidiPitch, int nKeyKind, int nKeyCount);

// Sounds a note at once (pitch, duration in ticks, instrument, hold). Without an output nothing
// sounds; tests and the playback engine install one.
void PlayNotePreview(int nPitch, int nDuration, int nInstrument, bool bHold);
using NotePreviewOutput = std::function<void(int nPitch, int nDuration, int nInstrument, bool bHold)>;
// Installs the output and returns the previous one.
NotePreviewOutput SetNotePreviewOutput(NotePreviewOutput output);

} // namespace qm
