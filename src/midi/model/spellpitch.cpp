#include "midi/model/spellpitch.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

constexpr int kSpellScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
// Steps that a key alters, in the order its accidentals are written.
constexpr int kSpellSharpSteps[7] = { 3, 0, 4, 1, 5, 2, 6 };
constexpr int kSpellFlatSteps[7] = { 6, 2, 5, 1, 4, 0, 3 };

NotePreviewOutput& SpellPreviewOutput()
{
    static NotePreviewOutput output;
    return output;
}

TSpelledPitch SpellMake(int nPitch, int nStep, int nAlteration)
{
    TSpelledPitch spelled;
    spelled.nStep = nStep;
    // The octave of the unaltered note: B# of 60 belongs to octave 4, Cb of 59 to octave 5.
    const int nNatural = nPitch - nAlteration;
    spelled.nOctave = (nNatural - kSpellScale[nStep]) / 12;
    spelled.nAccidental = nAlteration == 1 ? 128
        : nAlteration == -1                ? 32
        : nAlteration == 2                 ? 192
        : nAlteration == -2                ? 48
                                           : 0;
    return spelled;
}

} // namespace

TSpelledPitch SpellPitch(int nMidiPitch, int nKeyKind, int nKeyCount)
{
    const int nPitch = std::clamp(nMidiPitch, 0, 127);
    const int nClass = nPitch % 12;
    const bool bSharps = nKeyKind == 128;
    const int nCount = std::clamp(nKeyCount, 0, 7);
    int keyAlteration[7] = {};
    for (int i = 0; i < nCount; ++i)
        keyAlteration[bSharps ? kSpellSharpSteps[i] : kSpellFlatSteps[i]] = bSharps ? 1 : -1;
    // The key's own spelling of the pitch class.
    for (int nStep = 0; nStep < 7; ++nStep) {
        if (((kSpellScale[nStep] + keyAlteration[nStep]) % 12 + 12) % 12 == nClass)
            return SpellMake(nPitch, nStep, keyAlteration[nStep]);
    }
    // A natural note the key alters, or a black key outside the key.
    for (int nStep = 0; nStep < 7; ++nStep) {
        if (kSpellScale[nStep] == nClass)
            return SpellMake(nPitch, nStep, 0);
    }
    const bool bUseSharp = nCount > 0 ? bSharps : (nClass == 1 || nClass == 6 || nClass == 8);
    for (int nStep = 0; nStep < 7; ++nStep) {
        if (bUseSharp && kSpellScale[nStep] + 1 == nClass)
            return SpellMake(nPitch, nStep, 1);
        if (!bUseSharp && kSpellScale[nStep] - 1 == nClass)
            return SpellMake(nPitch, nStep, -1);
    }
    return SpellMake(nPitch, 0, 0);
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
