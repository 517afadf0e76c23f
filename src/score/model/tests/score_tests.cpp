// The score's own state: what a new score holds, the change counter that never reaches 0, the
// one score parameter, part lookups, the default tempo in quarter notes and the cut-time tempo.
#include "editing/tests/editingfixtures.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ScoreTest, ANewScoreStartsFromItsDefaults)
{
    const CScore score;
    EXPECT_EQ(score.GetChangeCounter(), 1u);
    EXPECT_TRUE(score.GetDefaultTempo() == CScore::TDefaultTempo({ 4, 0, 100 }));
    EXPECT_EQ(score.GetDefaultQuarterTempo(), 100);
    EXPECT_EQ(score.GetPartCount(), 0);
    EXPECT_EQ(score.GetParam(0), 0);
    for (int channel = 0; channel < 32; ++channel) {
        EXPECT_EQ(score.GetMidiProgram(channel), 0xFFFFu) << channel;
        EXPECT_EQ(score.GetMidiBank(channel), 0xFFFFu) << channel;
    }
}

TEST(ScoreTest, TheChangeCounterWrapsButNeverBecomesZero)
{
    const struct
    {
        DWORD before;
        DWORD after;
    } cases[] = {
        { 1, 2 }, { 0x7FFFFFFF, 0x80000000 }, // the largest signed value wraps to the smallest
        { 0xFFFFFFFF, 1 }, // -1 skips 0
    };
    for (const auto& c : cases) {
        CScore score;
        score.SetChangeCounter(c.before);
        score.BumpChangeCounter();
        EXPECT_EQ(score.GetChangeCounter(), c.after) << std::hex << c.before;
    }
}

TEST(ScoreTest, OnlyParameterZeroIsTheScoreFlagAndLookupsOfStrangersFail)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    CPart* pPart = test::AddFixturePart(score, 1, 2);

    score.SetParam(1, 1);
    EXPECT_EQ(score.GetParam(1), 0);
    EXPECT_EQ(score.GetParam(0), 0);
    score.SetParam(0, 5);
    EXPECT_EQ(score.GetParam(0), 1) << "stored as a flag";
    score.SetParam(0, 0);
    EXPECT_EQ(score.GetParam(0), 0);

    EXPECT_EQ(score.FindPart(pPart->GetObjectId()), pPart);
    EXPECT_EQ(score.FindPart(pPart->GetObjectId() + 1000), nullptr);
    EXPECT_EQ(score.IndexOfPart(pPart), 0);
    CScore other;
    other.SetOwner(&document);
    EXPECT_EQ(score.IndexOfPart(test::AddFixturePart(other, 1, 1)), -1);
    EXPECT_EQ(score.IndexOfPage(nullptr), -1);
}

TEST(ScoreTest, TheDefaultTempoCountsInQuarterNotes)
{
    const struct
    {
        int nNoteValue, nDots, nBpm, nQuarters;
    } cases[] = {
        { 4, 0, 100, 100 },
        { 3, 0, 60, 120 }, // a half note
        { 5, 0, 120, 60 }, // an eighth note
        { 3, 1, 40, 120 }, // a dotted half note
        { 4, 1, 60, 90 },
    };
    for (const auto& c : cases) {
        CScore score;
        score.SetDefaultTempo(c.nNoteValue, c.nDots, c.nBpm);
        EXPECT_EQ(score.GetDefaultQuarterTempo(), c.nQuarters) << c.nNoteValue << "/" << c.nDots;
    }
}

TEST(ScoreTest, CutTimeInTheFirstBarSetsAHalfNoteTempoAsOneUndoStep)
{
    const struct
    {
        const char* what;
        int nNumerator, nDenominator;
        bool bCutTime;
    } cases[] = {
        { "2/2", 2, 2, true },
        { "the cut-time symbol", 2, 0, true },
        { "4/4", 4, 4, false },
        { "2/4", 2, 4, false },
        { "common time", 4, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TRecordingScore<> edit;
        CScore& score = edit.score;
        CPart* pPart = test::AddFixturePart(score, 1, 2);
        pPart->GetSystemManager()->GetFirstSystem()->GetTimeSignature()->SetFraction(
            c.nNumerator, c.nDenominator);

        score.SetCutTimeTempo(&edit.transaction);
        const CScore::TDefaultTempo expected
            = c.bCutTime ? CScore::TDefaultTempo { 3, 0, 60 } : CScore::TDefaultTempo { 4, 0, 100 };
        EXPECT_TRUE(score.GetDefaultTempo() == expected);
        EXPECT_EQ(score.GetDefaultQuarterTempo(), c.bCutTime ? 120 : 100);
        EXPECT_EQ(edit.stack.CanUndo(), c.bCutTime);
        if (c.bCutTime) {
            ASSERT_TRUE(edit.stack.Undo());
            EXPECT_TRUE(score.GetDefaultTempo() == CScore::TDefaultTempo({ 4, 0, 100 }));
        }
    }
}

} // namespace
} // namespace qm
