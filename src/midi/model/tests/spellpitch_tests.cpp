// Spelling MIDI pitches in a key, and the tie chains of MIDI notes.
#include "midi/model/midinote.h"
#include "midi/model/spellpitch.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qm {
namespace {

struct TSpellPitchCase
{
    const char* pszName;
    int nPitch;
    int nKind;
    int nCount;
    int nOctave;
    int nStep;
    int nAccidental;
};

void PrintTo(const TSpellPitchCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class SpellPitchTest : public ::testing::TestWithParam<TSpellPitchCase>
{
};

TEST_P(SpellPitchTest, SpellsInTheKeysDirection)
{
    const TSpellPitchCase& c = GetParam();
    const TSpelledPitch spelled = SpellPitch(c.nPitch, c.nKind, c.nCount);
    EXPECT_EQ(spelled.nOctave, c.nOctave);
    EXPECT_EQ(spelled.nStep, c.nStep);
    EXPECT_EQ(spelled.nAccidental, c.nAccidental);
}

const TSpellPitchCase kSpellPitchCases[] = {
    { "MiddleC", 60, 128, 0, 5, 0, 0 },
    { "CSharpInC", 61, 128, 0, 5, 0, 128 },
    { "EFlatInC", 63, 128, 0, 5, 2, 32 },
    { "BFlatInC", 58, 128, 0, 4, 6, 32 },
    { "DFlatInF", 61, 32, 1, 5, 1, 32 },
    { "GSharpInD", 68, 128, 2, 5, 4, 128 },
    { "ESharpInSixSharps", 65, 128, 6, 5, 2, 128 },
    { "BSharpInSevenSharpsBelongsToTheOctaveBelow", 60, 128, 7, 4, 6, 128 },
    { "CFlatInSevenFlatsBelongsToTheOctaveAbove", 59, 32, 7, 5, 0, 32 },
    { "NaturalFInGHasNoSign", 65, 128, 1, 5, 3, 0 },
    { "OutOfRangeIsClamped", 200, 128, 0, 10, 4, 0 },
};

INSTANTIATE_TEST_SUITE_P(Keys, SpellPitchTest, ::testing::ValuesIn(kSpellPitchCases),
    [](const ::testing::TestParamInfo<TSpellPitchCase>& info) { return std::string(info.param.pszName); });

TEST(MidiNoteTieChainTest, LeavingTheMiddleJoinsTheNeighbours)
{
    CMidiNote first;
    CMidiNote second;
    CMidiNote third;
    second.JoinTieChain(&first);
    third.JoinTieChain(&second);
    EXPECT_EQ(first.GetTieNext(), &second);
    second.LeaveTieChain();
    EXPECT_EQ(first.GetTieNext(), &third);
    EXPECT_EQ(third.GetTiePrevious(), &first);
    EXPECT_FALSE(second.IsInTieChain());
    second.SetKey(300);
    EXPECT_EQ(second.GetKey(), 127);
}

} // namespace
} // namespace qm
