#include "editing/scoreclipboard.h"

#include "score/model/measure.h"
#include "score/model/system.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <set>

namespace qm {

namespace {

// A bench whose first piano staff holds chords to copy, and a clipboard to copy them into.
struct ClipboardBench : test::CSpannerBench
{
    CScoreClipboard clipboard;

    CStemChunk* Chord(int nBar, int nPosition, int nCode) { return AddChord(nBar, nPosition, 0, { nCode }); }
    static void Select(CStemChunk* pStem)
    {
        pStem->Select();
        for (CNoteChunk* pNote : pStem->GetNotes())
            pNote->Select();
        pStem->GetVerticalEvent()->Select();
    }
    CPart& Piano() { return *context.Score().GetPart(0); }
    // The positions of the vertical events of a measure.
    static std::vector<int> EventPositions(const CMeasure& measure)
    {
        std::vector<int> positions;
        for (const CMeasureChunk* pChunk : measure.GetChunks())
            if (pChunk->GetTag() == CVerticalEventChunk::TAG)
                positions.push_back(pChunk->GetPosition());
        return positions;
    }
    static std::set<DWORD> EventIds(const CMeasure& measure)
    {
        std::set<DWORD> ids;
        for (const CMeasureChunk* pChunk : measure.GetChunks())
            if (pChunk->GetTag() == CVerticalEventChunk::TAG)
                ids.insert(pChunk->GetObjectId());
        return ids;
    }
    // True when the paste was one more undo step.
    bool Paste(CMeasure* pMeasure, int nPosition, bool bReplace)
    {
        const int nBefore = context.stack.GetUndoCount();
        return clipboard.PasteAtPosition(pMeasure, nPosition, &context.transaction, bReplace)
            && context.stack.GetUndoCount() == nBefore + 1;
    }
    bool PasteBars(int nBar, bool bReplace)
    {
        const int nBefore = context.stack.GetUndoCount();
        return clipboard.PasteAtBarline(&context.Manager(0), nBar, &context.transaction, bReplace)
            && context.stack.GetUndoCount() == nBefore + 1;
    }
};

} // namespace

TEST(ScoreClipboardTest, TrimmingDropsEmptyEndBarsAndKeepsEmptyMiddleBars)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    ClipboardBench::Select(bench.Chord(3, 8192, 0x8006));
    ASSERT_EQ(CScoreClipboard::CountSelectedParts(bench.context.Score()), 1);
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    CSystemManager& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager();
    // Bars 2 to 4: the empty bar between two bars with chords stays; the empty bass staff goes.
    ASSERT_EQ(copy.GetSystemCount(), 3);
    ASSERT_EQ(copy.GetStaffCount(), 1);
    EXPECT_EQ(ClipboardBench::EventPositions(*copy.GetStaff(0)->GetMeasure(0)), std::vector<int> { 0 });
    EXPECT_TRUE(ClipboardBench::EventPositions(*copy.GetStaff(0)->GetMeasure(1)).empty());
    EXPECT_EQ(ClipboardBench::EventPositions(*copy.GetStaff(0)->GetMeasure(2)), std::vector<int> { 8192 });
}

TEST(ScoreClipboardTest, ClefOfARemovedLeadingBarMovesToTheNextBar)
{
    ClipboardBench bench;
    CStaff* pBass = bench.context.Manager(0).GetStaff(1);
    // Bar 6 of the bass staff changes to the treble clef at its start.
    CMeasure* pClefBar = pBass->GetMeasure(5);
    for (CMeasureChunk* pChunk : pClefBar->GetChunks()) {
        pChunk->SetPositionDirect(0);
        pChunk->Select();
    }
    pBass->RelinkClefs();
    // A chord in the bass staff's bar 7.
    auto* pEvent = new CVerticalEventChunk(bench.context.transaction.NewObjectId());
    pBass->GetMeasure(6)->AddChunk(pEvent);
    auto* pStem = new CStemChunk(bench.context.transaction.NewObjectId(), 4, 0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    pStem->CreateNote(bench.context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x8004);
    ClipboardBench::Select(pStem);
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    CSystemManager& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager();
    ASSERT_EQ(copy.GetSystemCount(), 1);
    ASSERT_EQ(copy.GetStaffCount(), 1);
    const CClefChunk* pClef = copy.GetStaff(0)->GetMeasure(0)->GetStartClef();
    ASSERT_NE(pClef, nullptr);
    EXPECT_EQ(pClef->GetKind(), CClefChunk::KIND_TREBLE);
}

TEST(ScoreClipboardTest, CopyWithoutSelectionOrPasteOfAnEmptyClipboardDoesNothing)
{
    ClipboardBench bench;
    bench.Chord(1, 0, 0x8004);
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    EXPECT_TRUE(bench.clipboard.IsEmpty());
    const int nUndo = bench.context.stack.GetUndoCount();
    EXPECT_FALSE(bench.clipboard.PasteAtPosition(bench.Measure(0), 0, &bench.context.transaction, false));
    EXPECT_FALSE(
        bench.clipboard.PasteAtBarline(&bench.context.Manager(0), 0, &bench.context.transaction, false));
    EXPECT_EQ(bench.context.stack.GetUndoCount(), nUndo);
}

TEST(ScoreClipboardTest, EachPasteIsOneUndoStepWithFreshIds)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    const std::vector<BYTE> before = bench.context.Save();
    ASSERT_TRUE(bench.Paste(bench.Measure(5), 0, false));
    const std::set<DWORD> first = ClipboardBench::EventIds(*bench.Measure(5));
    ASSERT_TRUE(bench.Paste(bench.Measure(6), 0, false));
    const std::set<DWORD> second = ClipboardBench::EventIds(*bench.Measure(6));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(*first.begin(), *second.begin());
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO)[0], CString("Paste"));
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO)[1], CString("Paste"));
    ASSERT_TRUE(bench.context.stack.Undo());
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.context.Save(), before);
}

TEST(ScoreClipboardTest, ReplacingPasteClearsTheRangeAndPlainPasteMerges)
{
    for (const bool bReplace : { false, true }) {
        SCOPED_TRACE(bReplace);
        ClipboardBench bench;
        ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
        ClipboardBench::Select(bench.Chord(1, 16384, 0x8006));
        bench.clipboard.CopySelection(&bench.Piano(), true, true);
        bench.Chord(5, 8192, 0x8002);
        bench.Chord(5, 24576, 0x8002);
        ASSERT_TRUE(bench.Paste(bench.Measure(5), 0, bReplace));
        // The range runs from the first copied chord to the last: the chord at 24576 lies after it.
        const std::vector<int> expected
            = bReplace ? std::vector<int> { 0, 16384, 24576 } : std::vector<int> { 0, 8192, 16384, 24576 };
        EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(5)), expected);
    }
}

TEST(ScoreClipboardTest, ContentStartingInALaterBarLandsAtThePosition)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(2, 4096, 0x8004));
    // Without trimming the copy keeps its empty leading bars.
    bench.clipboard.CopySelection(&bench.Piano(), false, true);
    ASSERT_EQ(bench.clipboard.GetCopiedPart()->GetSystemManager()->GetSystemCount(), 8);
    ASSERT_TRUE(bench.Paste(bench.Measure(5), 8192, false));
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(5)), std::vector<int> { 8192 });
    for (int nBar : { 3, 4, 6 })
        EXPECT_TRUE(ClipboardBench::EventPositions(*bench.Measure(nBar)).empty()) << nBar;
}

TEST(ScoreClipboardTest, PlainBarlinePasteAfterAReplaceMerges)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    bench.Chord(4, 16384, 0x8002);
    const int nBars = bench.context.Manager(0).GetSystemCount();
    ASSERT_TRUE(bench.PasteBars(4, true));
    EXPECT_EQ(bench.context.Manager(0).GetSystemCount(), nBars);
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(4)), std::vector<int> { 0 });
    bench.Chord(4, 16384, 0x8002);
    ASSERT_TRUE(bench.PasteBars(4, false));
    EXPECT_FALSE(bench.clipboard.GetOptions().IsSet(TPasteOptions::REPLACE));
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(4)), (std::vector<int> { 0, 16384 }));
}

TEST(ScoreClipboardTest, BarlinePasteInsertsNewBarsWhenAsked)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    TPasteOptions options = bench.clipboard.GetOptions();
    options.Set(TPasteOptions::INSERT_NEW_BARS, true);
    bench.clipboard.SetOptions(options);
    const std::vector<BYTE> before = bench.context.Save();
    const int nBars = bench.context.Manager(0).GetSystemCount();
    ASSERT_TRUE(bench.PasteBars(2, false));
    EXPECT_EQ(bench.context.Manager(0).GetSystemCount(), nBars + 1);
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(2)), std::vector<int> { 0 });
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.context.Save(), before);
}

TEST(ScoreClipboardTest, SpannersReachingOutsideTheCopiedNotesAreLeftOut)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 8192, 0x8004));
    ClipboardBench::Select(bench.Chord(2, 0, 0x8006));
    const struct
    {
        int nStartBar, nStartPosition, nEndBar, nEndPosition;
        bool bKept;
    } cases[] = {
        { 1, 8192, 2, 0, true }, // from the first note to the last
        { 1, 1000, 2, 0, false }, // starts before the first note
        { 1, 8192, 2, 20000, false }, // ends after the last note
    };
    std::vector<CHairpinChunkData*> hairpins;
    for (const auto& c : cases) {
        hairpins.push_back(test::MakeSpanner<CHairpinChunkData>(
            bench, c.nStartBar, c.nStartPosition, c.nEndBar, c.nEndPosition, 1));
        ASSERT_NE(hairpins.back(), nullptr);
        hairpins.back()->Select();
    }
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    const CStaff& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(copy.GetSpanners().size(), 1u);
    const CLongChunkData& kept = *copy.GetSpanners()[0];
    EXPECT_EQ(kept.GetStart()->GetPosition(), 8192);
    EXPECT_EQ(kept.GetEnd()->GetPosition(), 0);
    // Both notes came along, the source kept all three.
    EXPECT_EQ(ClipboardBench::EventPositions(*copy.GetMeasure(0)), std::vector<int> { 8192 });
    EXPECT_EQ(bench.Staff()->GetSpanners().size(), 3u);
}

} // namespace qm
