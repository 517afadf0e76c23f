// Spelling MIDI pitches in a key, and the tie chains of MIDI notes.
#include "midi/model/midinote.h"
#include "midi/model/spellpitch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qm {
namespace {

// Pitch class by key from seven flats to seven sharps, as a musician reads it.
const char* const kSpellingByKey[12] = {
    "Dbb C   C   C   C   C   C   C   C   C   C   B#  C   B#  B#",
    "Db  Db  Db  Db  Db  Db  C#  Db  C#  C#  C#  C#  C#  C#  C#",
    "Ebb D   Ebb D   D   D   D   D   D   D   D   D   D   Cx  D",
    "Eb  Eb  Eb  Eb  Eb  Eb  Eb  Eb  D#  Eb  D#  D#  D#  D#  D#",
    "Fb  Fb  Fb  E   Fb  E   E   E   E   E   E   E   E   E   E",
    "F   F   F   F   F   F   F   F   F   F   E#  F   E#  E#  E#",
    "Gb  Gb  Gb  Gb  Gb  F#  Gb  F#  F#  F#  F#  F#  F#  F#  F#",
    "G   Abb G   G   G   G   G   G   G   G   G   G   Fx  G   Fx",
    "Ab  Ab  Ab  Ab  Ab  Ab  Ab  G#  Ab  G#  G#  G#  G#  G#  G#",
    "Bbb Bbb A   Bbb A   A   A   A   A   A   A   A   A   A   Gx",
    "Bb  Bb  Bb  Bb  Bb  Bb  Bb  Bb  Bb  A#  Bb  A#  A#  A#  A#",
    "Cb  Cb  Cb  Cb  B   Cb  B   B   B   B   B   B   B   B   B",
};

// Turns a step index and accidental code into a name: step 6 with code 128 gives "B#". An
// accidental code outside the four listed reads as a plain letter.
std::string SpelledName(const TSpelledPitch& spelled)
{
    std::string name(1, "CDEFGAB"[spelled.nStep]);
    switch (spelled.nAccidental) {
    case 128:
        return name + "#";
    case 192:
        return name + "x";
    case 32:
        return name + "b";
    case 48:
        return name + "bb";
    default:
        return name;
    }
}

// Semitones the accidental adds to the natural step, by the same codes as SpelledName; other codes
// count as 0.
int SpelledAlteration(int nAccidental)
{
    return nAccidental == 128 ? 1
        : nAccidental == 192  ? 2
        : nAccidental == 32   ? -1
        : nAccidental == 48   ? -2
                              : 0;
}

// Splits a signed column into a key: -3 becomes kind 32 with count 3, 4 becomes kind 128 with
// count 4, and 0 becomes kind 0 with count 0.
void SpellKeyOfColumn(int nColumn, int& nKind, int& nCount)
{
    nKind = nColumn < 0 ? 32 : nColumn > 0 ? 128 : 0;
    nCount = nColumn < 0 ? -nColumn : nColumn;
}

TEST(SpellPitchTest, EveryPitchClassInEveryKeyReadsAsTheTableSays)
{
    for (int nClass = 0; nClass < 12; ++nClass) {
        // Extraction splits at whitespace, so the padding is free, but a row needs its 15 names in
        // order from column -7 to 7.
        std::istringstream row(kSpellingByKey[nClass]);
        for (int nColumn = -7; nColumn <= 7; ++nColumn) {
            std::string expected;
            row >> expected;
            int nKind = 0;
            int nCount = 0;
            SpellKeyOfColumn(nColumn, nKind, nCount);
            // The name leaves out the octave, which the next test covers.
            EXPECT_EQ(SpelledName(SpellPitch(60 + nClass, nKind, nCount)), expected)
                << "pitch class " << nClass << ", key " << nColumn;
        }
    }
    // A key kind that is neither flats nor sharps reads as C whatever its count.
    EXPECT_EQ(SpelledName(SpellPitch(61, 8, 5)), "Db");
}

TEST(SpellPitchTest, TheSpelledNoteSoundsThePitchItWasMadeFrom)
{
    constexpr int kScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
    for (int nColumn = -7; nColumn <= 7; ++nColumn) {
        int nKind = 0;
        int nCount = 0;
        SpellKeyOfColumn(nColumn, nKind, nCount);
        for (int nPitch = 2; nPitch < 126; ++nPitch) {
            const TSpelledPitch spelled = SpellPitch(nPitch, nKind, nCount);
            // Rebuilds the pitch from its parts. Pitch 60 in seven sharps is B# of octave 4: 4 *
            // 12 + 11 + 1 = 60.
            EXPECT_EQ(
                spelled.nOctave * 12 + kScale[spelled.nStep] + SpelledAlteration(spelled.nAccidental), nPitch)
                << "pitch " << nPitch << ", key " << nColumn;
        }
    }
    // B# of middle C belongs to the octave below, Cb of 59 to the octave above.
    EXPECT_EQ(SpellPitch(60, 128, 7).nOctave, 4);
    // Cb of octave 5 is 5 * 12 + 0 - 1 = 59, so the octave follows the letter and not the sounding
    // pitch.
    EXPECT_EQ(SpellPitch(59, 32, 7).nOctave, 5);
    // Octave 10 is that of pitch 127, while 200 / 12 would give 16, so the pitch is expected to be
    // limited.
    EXPECT_EQ(SpellPitch(200, 128, 0).nOctave, 10);
}

TEST(MidiNoteTieChainTest, LeavingTheMiddleJoinsTheNeighbours)
{
    CMidiNote first;
    CMidiNote second;
    CMidiNote third;
    // Each call appends behind its argument, which builds first, second, third.
    second.JoinTieChain(&first);
    third.JoinTieChain(&second);
    EXPECT_EQ(first.GetTieNext(), &second);
    second.LeaveTieChain();
    EXPECT_EQ(first.GetTieNext(), &third);
    EXPECT_EQ(third.GetTiePrevious(), &first);
    EXPECT_FALSE(second.IsInTieChain());
    // A key above the MIDI range is stored as the highest one, 127.
    second.SetKey(300);
    EXPECT_EQ(second.GetKey(), 127);
}

} // namespace
} // namespace qm
