// Rhythm codes of note groups and their readable descriptions.
#include "score/symbols/restchunk.h"
#include "score/symbols/rhythmcode.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

// Each pair is a letter counted from A by the value, upper case for a note and lower case for a
// rest, then the digit of dots: value 4 without dots gives D0, and a rest of value 5 with one dot
// gives e1.
TEST(RhythmCodeTest, ChunksAndValuesMakeTheirPairs)
{
    CString code;
    const std::unique_ptr<CStemChunk> pQuarter(new CStemChunk(1, 4, 0));
    const std::unique_ptr<CRestChunk> pDottedEighth(new CRestChunk(2, 5, 1));
    AppendRhythmCode(code, *pQuarter);
    AppendRhythmCode(code, *pDottedEighth);
    AppendRhythmCodeOf(code, false, 1, 2);
    AppendRhythmCodeOf(code, true, 9, 0);
    EXPECT_EQ(code, CString("D0e1A2i0"));
}

// Upper case sorts before lower case, so a0D0e1 names the quarter note first; repeated pairs merge
// into one plural.
TEST(RhythmCodeTest, DescriptionsNameEachPairOnceInByteOrder)
{
    struct Case
    {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        { "", "" },
        { "C0", "half note" },
        { "C0C0", "half notes" },
        { "D0d0", "quarter note and quarter rest" },
        { "D0D0e1", "quarter notes and eighth dotted rest" },
        { "a0D0e1", "quarter note, double rest and eighth dotted rest" },
        { "E2", "eighth dotted note" },
        { "I0H0G0F0", "sixteenth note, 32nd note, 64th note and 128th note" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeRhythmCode(c.code), CString(c.text)) << c.code;
}

} // namespace
} // namespace qm
