#include "midi/model/spellpitch.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

constexpr int kSpellScale[7] = { 0, 2, 4, 5, 7, 9, 11 };

// The spelling of each pitch class (rows) in each key from seven flats to seven sharps (columns):
// the letter, then "#", "x", "b" or "bb".
constexpr const char* kSpellTable[12][15] = {
    { "Dbb", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "B#", "C", "B#", "B#" },
    { "Db", "Db", "Db", "Db", "Db", "Db", "C#", "Db", "C#", "C#", "C#", "C#", "C#", "C#", "C#" },
    { "Ebb", "D", "Ebb", "D", "D", "D", "D", "D", "D", "D", "D", "D", "D", "Cx", "D" },
    { "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "D#", "Eb", "D#", "D#", "D#", "D#", "D#" },
    { "Fb", "Fb", "Fb", "E", "Fb", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E" },
    { "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "E#", "F", "E#", "E#", "E#" },
    { "Gb", "Gb", "Gb", "Gb", "Gb", "F#", "Gb", "F#", "F#", "F#", "F#", "F#", "F#", "F#", "F#" },
    { "G", "Abb", "G", "G", "G", "G", "G", "G", "G", "G", "G", "G", "Fx", "G", "Fx" },
    { "Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "G#", "Ab", "G#", "G#", "G#", "G#", "G#", "G#" },
    { "Bbb", "Bbb", "A", "Bbb", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "Gx" },
    { "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "A#", "Bb", "A#", "A#", "A#", "A#" },
    { "Cb", "Cb", "Cb", "Cb", "B", "Cb", "B", "B", "B", "B", "B", "B", "B", "B", "B" },
};

NotePreviewOutput& SpellPreviewOutput()
{
    static NotePreviewOutput output;
    return output;
}

int SpellStepOfLetter(char chLetter)
{
    // C D E F G A B
    return (chLetter - 'A' + 5) % 7;
}

int SpellAccidentalOf(const char* pszSuffix)
{
    if (pszSuffix[0] == '#')
        return 128;
    if (pszSuffix[0] == 'x')
        return 192;
    if (pszSuffix[0] == 'b')
        return pszSuffix[1] == 'b' ? 48 : 32;
    return 0;
}

int SpellAlterationOf(int nAccidental)
{
    switch (nAccidental) {
    case 128:
        return 1;
    case 192:
        return 2;
    case 32:
        return -1;
    case 48:
        return -2;
    default:
        return 0;
    }
}

} // namespace

TSpelledPitch SpellPitch(int nMidiPitch, int nKeyKind, int nKeyCount)
{
    const int nPitch = std::clamp(nMidiPitch, 0, 127);
    const int nCount = std::clamp(nKeyCount, 0, 7);
    const int nColumn = nKeyKind == 32 ? -nCount : nKeyKind == 128 ? nCount : 0;
    const char* pszCell = kSpellTable[nPitch % 12][nColumn + 7];
    TSpelledPitch spelled;
    spelled.nStep = SpellStepOfLetter(pszCell[0]);
    spelled.nAccidental = SpellAccidentalOf(pszCell + 1);
    // The octave of the written note, so that B# of 60 sits in octave 4 and Cb of 59 in octave 5
    // and the head sounds the pitch it was made from.
    const int nNatural = nPitch - SpellAlterationOf(spelled.nAccidental);
    spelled.nOctave = (nNatural - kSpellScale[spelled.nStep]) / 12;
    return spelled;
}

void PlayNotePreview(int nPitch, int nDuration, int nInstrument, bool bHold)
{
    if (SpellPreviewOutput())
        SpellPreviewOutput()(nPitch, nDuration, nInstrument, bHold);
}

NotePreviewOutput SetNotePreviewOutput(NotePreviewOutput output)
{
    std::swap(SpellPreviewOutput(), output);
    return output;
}

} // namespace qm
