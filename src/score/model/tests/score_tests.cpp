// The score's own state: what a new score holds, the change counter that never reaches 0, the
// one score parameter, part lookups, the default tempo in quarter notes and the cut-time tempo.
#include "editing/tests/editingfixtures.h"
#include "midi/model/midi.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ScoreTest, ANewScoreStartsFromItsDefaults)
{
    const CScore score;
    EXPECT_EQ(score.GetChangeCounter(), 1u);
    // The three values are note value, dots and beats per minute: 100 undotted quarter notes.
    EXPECT_TRUE(score.GetDefaultTempo() == CScore::TDefaultTempo({ 4, 0, 100 }));
    EXPECT_EQ(score.GetDefaultQuarterTempo(), 100);
    EXPECT_EQ(score.GetPartCount(), 0);
    EXPECT_EQ(score.GetParam(0), 0);
    // 0xFFFF marks a channel whose program or bank was never set.
    for (int channel = 0; channel < 32; ++channel) {
        EXPECT_EQ(score.GetMidiProgram(channel), 0xFFFFu) << channel;
        EXPECT_EQ(score.GetMidiBank(channel), 0xFFFFu) << channel;
    }
}

TEST(ScoreTest, ScalingTextStylesTruncatesTheAddedHeightsTowardZeroAndKeepsTheDefaults)
{
    CScore score;
    // A copy of the table, so the added styles reach the score only through SetTextStyles.
    CETextStyleMgr styles = score.GetTextStyles();
    ASSERT_EQ(styles.GetCount(), CETextStyleMgr::FIRST_ADDED_STYLE);
    tagETextStyle style = styles.GetAt(0);
    style.lf.lfHeight = 11;
    const int nPositive = styles.Add(style);
    style.lf.lfHeight = -11;
    const int nNegative = styles.Add(style);
    score.SetTextStyles(styles);
    // At 150 percent, 11 becomes 16.5 and is cut to 16, and -11 becomes -16.5 and is cut to -16.
    // Rounding down would give -17, which is why both signs are tested.
    score.ScaleTextStyles(nullptr, 150);
    const CETextStyleMgr& scaled = score.GetTextStyles();
    EXPECT_EQ(scaled.GetAt(nPositive).lf.lfHeight, 16);
    EXPECT_EQ(scaled.GetAt(nNegative).lf.lfHeight, -16);
    // Styles below FIRST_ADDED_STYLE are compared with the copy taken before scaling and must be
    // unchanged.
    for (int i = 0; i < CETextStyleMgr::FIRST_ADDED_STYLE; ++i)
        EXPECT_EQ(scaled.GetAt(i).lf.lfHeight, styles.GetAt(i).lf.lfHeight) << i;
}

TEST(PartTest, ParametersPagesAtTheEndsAndAppendedBarsFollowTheirRules)
{
    CStandaloneScoreDocument document;
    auto pScore = test::MakeFixtureScore(document);
    CPart* pPart = pScore->GetPart(0);
    ASSERT_NE(pPart, nullptr);
    // Parameters 0 and 1 are switches; there is no fifth.
    pPart->SetParam(0, 7);
    // Any value other than 0 is meant to read back as 1 here, while parameter 2 below keeps the 7
    // as given.
    EXPECT_EQ(pPart->GetParam(0), 1);
    pPart->SetParam(2, 7);
    EXPECT_EQ(pPart->GetParam(2), 7);
    EXPECT_EQ(pPart->GetParam(4), 0);

    // Lays the part out first, so that there is a first and a last page to ask about.
    pPart->Reformat();
    ASSERT_GT(pPart->GetPageCount(), 0);
    EXPECT_EQ(pPart->GetNextPage(pPart->GetLastPage()), nullptr);
    EXPECT_EQ(pPart->GetPrevPage(pPart->GetFirstPage()), nullptr);

    // Split 0 appends as split 1 does; with a split of 3 only the first column of each group is
    // made visible.
    CSystemManager& manager = *pPart->GetSystemManager();
    for (const int nSplit : { 0, 1, 3 }) {
        SCOPED_TRACE(nSplit);
        // Read anew in each round, because the columns appended by earlier rounds stay in the
        // part.
        const int nBefore = manager.GetSystemCount();
        pPart->AppendBars(nullptr, 2, nSplit);
        // Two bars give two groups, so splits 0, 1 and 3 add 2, 2 and 6 columns.
        const int nGroup = std::max(nSplit, 1);
        ASSERT_EQ(manager.GetSystemCount(), nBefore + 2 * nGroup);
        for (int i = nBefore; i < manager.GetSystemCount(); ++i) {
            // Counted from the first new column: with split 3 the offsets 0 and 3 are visible and
            // 1, 2, 4 and 5 are hidden.
            const bool bFirstOfGroup = (i - nBefore) % nGroup == 0;
            EXPECT_EQ(manager.GetSystem(i)->GetMeasure(0)->IsVisible(), bFirstOfGroup) << i;
        }
    }
    EXPECT_TRUE(test::ScoreGridsHold(*pScore));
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
        // Sets the counter right at the edge to be tested, as counting up to it would take
        // billions of steps.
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

    // A write to an unknown parameter must be dropped and must not end up in parameter 0 either.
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
    // This part is valid and shares the document but belongs to another score, so the lookup fails
    // by membership and not because the pointer is null.
    CScore other;
    other.SetOwner(&document);
    EXPECT_EQ(score.IndexOfPart(test::AddFixturePart(other, 1, 1)), -1);
    EXPECT_EQ(score.IndexOfPage(nullptr), -1);
}

// Each step up in note value halves the note, and one dot makes it half as long again. For { 3, 1,
// 40 }, 40 dotted halves are 40 * 2 * 1.5 = 120 quarters; for { 5, 0, 120 }, 120 eighths are 60
// quarters.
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
        // A denominator of 0 stands for a time signature drawn as a symbol, and the numerator then
        // tells cut time (2) from common time (4).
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
        // Bundles a score with a transaction and its undo stack; a new one for each case keeps
        // CanUndo from seeing an earlier case's step.
        test::TRecordingScore<> edit;
        CScore& score = edit.score;
        CPart* pPart = test::AddFixturePart(score, 1, 2);
        pPart->GetSystemManager()->GetFirstSystem()->GetTimeSignature()->SetFraction(
            c.nNumerator, c.nDenominator);

        score.SetCutTimeTempo(&edit.transaction);
        // Cut time gives 60 half notes a minute, which is 120 quarters; other signatures keep the
        // 100 quarters of a new score.
        const CScore::TDefaultTempo expected
            = c.bCutTime ? CScore::TDefaultTempo { 3, 0, 60 } : CScore::TDefaultTempo { 4, 0, 100 };
        EXPECT_TRUE(score.GetDefaultTempo() == expected);
        EXPECT_EQ(score.GetDefaultQuarterTempo(), c.bCutTime ? 120 : 100);
        // When the tempo stays as it was, not even an empty step may be left to undo.
        EXPECT_EQ(edit.stack.CanUndo(), c.bCutTime);
        if (c.bCutTime) {
            ASSERT_TRUE(edit.stack.Undo());
            EXPECT_TRUE(score.GetDefaultTempo() == CScore::TDefaultTempo({ 4, 0, 100 }));
        }
    }
}

// Pasting from another score: the target's table gains what it lacks of the source's, as one
// undoable change, and the map says where each source entry now is.
TEST(ScoreTest, AnotherScoresStylesAndInstrumentsMergeAsUndoableChanges)
{
    CScore source;
    tagETextStyle big = source.GetTextStyles().GetAt(0);
    // A height and name meant to match none of the target's styles, so that the merge has to add
    // this one.
    big.lf.lfHeight = -77;
    big.SetName("Big");
    CETextStyleMgr sourceStyles = source.GetTextStyles();
    const int nBig = sourceStyles.Add(big);
    source.SetTextStyles(sourceStyles);
    ASSERT_EQ(nBig, CETextStyleMgr::FIRST_ADDED_STYLE);
    CInstrumentTemplates sourceVoices;
    const int nOboe = sourceVoices.Add();
    ASSERT_GE(nOboe, 0);
    // The entry is changed outside the table and has to be put back with SetEntry.
    TInstrumentTemplate oboe = sourceVoices.GetEntry(nOboe);
    oboe.SetName("Odd oboe");
    oboe.program = 68;
    oboe.transposition = 5;
    sourceVoices.SetEntry(nOboe, oboe);
    source.SetInstrumentTemplates(sourceVoices);

    test::TRecordingScore<> edit;
    CScore& target = edit.score;
    // Both tables are kept as copies, to compare with the target after the undo.
    const CETextStyleMgr stylesBefore = target.GetTextStyles();
    const CInstrumentTemplates voicesBefore = target.GetInstrumentTemplates();

    // The group joins both merges into one step, so the single Undo below takes back styles and
    // instruments together.
    edit.transaction.BeginGroup(44050);
    // Maps a source index to the target's index; pasted objects would need it wherever the two
    // tables differ.
    std::map<int, int> styleMap;
    target.MergeTextStyles(source, &edit.transaction, styleMap);
    std::array<int, 256> voiceMap {};
    target.MergeInstrumentTemplates(source, &edit.transaction, voiceMap);
    edit.transaction.EndGroup();

    EXPECT_EQ(styleMap.at(0), 0) << "a style the target has keeps its index";
    // A new entry goes to the end of the table, so its index is the size from before the merge.
    // The instruments follow the same rule.
    ASSERT_EQ(styleMap.at(nBig), stylesBefore.GetSize());
    EXPECT_EQ(target.GetTextStyles().GetAt(styleMap.at(nBig)).lf.lfHeight, -77);
    EXPECT_EQ(voiceMap[0], 0);
    ASSERT_EQ(voiceMap[std::size_t(nOboe)], voicesBefore.GetCount());
    EXPECT_EQ(target.GetInstrumentTemplates().GetProgram(voiceMap[std::size_t(nOboe)]), 68);

    ASSERT_TRUE(edit.stack.Undo());
    EXPECT_TRUE(target.GetTextStyles() == stylesBefore);
    EXPECT_TRUE(target.GetInstrumentTemplates() == voicesBefore);

    // Merging what the target already has records nothing.
    const int nUndoable = edit.stack.GetCount() - edit.stack.GetRedoCount();
    CScore same;
    edit.transaction.BeginGroup(44050);
    target.MergeTextStyles(same, &edit.transaction, styleMap);
    target.MergeInstrumentTemplates(same, &edit.transaction, voiceMap);
    edit.transaction.EndGroup();
    EXPECT_TRUE(target.GetTextStyles() == stylesBefore);
    EXPECT_EQ(edit.stack.GetCount() - edit.stack.GetRedoCount(), nUndoable);

    // Without a transaction the merge is made directly.
    target.MergeTextStyles(source, nullptr, styleMap);
    EXPECT_EQ(target.GetTextStyles().GetAt(styleMap.at(nBig)).lf.lfHeight, -77);
    target.MergeInstrumentTemplates(source, nullptr, voiceMap);
    EXPECT_EQ(target.GetInstrumentTemplates().GetProgram(voiceMap[std::size_t(nOboe)]), 68);

    // The clipboard's temporary score takes both tables over as they are.
    CScore clipboard;
    // Copying replaces the tables instead of adding to them, so source indexes stay valid and no
    // map is needed.
    clipboard.CopyStylesAndInstruments(source);
    EXPECT_TRUE(clipboard.GetTextStyles() == source.GetTextStyles());
    EXPECT_TRUE(clipboard.GetInstrumentTemplates() == source.GetInstrumentTemplates());
}

TEST(ScoreTest, TheStoredProgramsReachTheMidiUnsetOnesIncluded)
{
    CScore score;
    // The arguments are channel, program and bank. Channels 0 and 31 are the two ends of the
    // range.
    score.SetMidiProgram(0, 40, 2);
    score.SetMidiProgram(31, 7, 0);
    CMidi midi;
    // Fills every channel with other values first; otherwise it would not show that unset channels
    // are overwritten as well.
    for (int channel = 0; channel < 32; ++channel) {
        midi.SetProgram(channel, 3);
        midi.SetBank(channel, 4);
    }
    score.ApplyMidiPrograms(midi);
    EXPECT_EQ(midi.GetProgram(0), 40);
    EXPECT_EQ(midi.GetBank(0), 2);
    EXPECT_EQ(midi.GetProgram(31), 7);
    EXPECT_EQ(midi.GetBank(31), 0);
    // Channel 5 was never set in the score, so 0xFFFF must replace the 3 and 4 from above.
    EXPECT_EQ(midi.GetProgram(5), 0xFFFF);
    EXPECT_EQ(midi.GetBank(5), 0xFFFF);
}

TEST(ScoreTest, MarkedPartsAreThoseHoldingASelection)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    for (int i = 0; i < 3; ++i)
        test::AddFixturePart(score, 1, 2);
    EXPECT_EQ(score.CountMarkedParts(), 0);
    EXPECT_EQ(score.FirstMarkedPart(), nullptr);

    // Part 2 is selected before part 1 and part 0 not at all, so the first marked part must follow
    // from the order in the score, not from the order of selecting or from being at index 0.
    for (int p : { 2, 1 })
        score.GetPart(p)->GetSystemManager()->GetStaff(0)->GetMeasure(1)->SetWholeSelected();
    EXPECT_EQ(score.FirstMarkedPart(), nullptr) << "marks come from counting";
    // CountMarkedParts is what refreshes the marks, so it has to run after a change of selection
    // and before FirstMarkedPart.
    EXPECT_EQ(score.CountMarkedParts(), 2);
    EXPECT_EQ(score.FirstMarkedPart(), score.GetPart(1));
}

} // namespace
} // namespace qm
