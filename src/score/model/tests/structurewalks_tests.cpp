// Walks along a staff across bar boundaries, the staff-wide queries and the bar column's passes.
#include "editing/tests/editingfixtures.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace qm {
namespace {

using test::CEditContext;

// Two different tags let a walk or query filtered by one prove that it passes over chunks of the
// other. The tests put them on plain chunks, so nothing but the tag tells such chunks apart in a
// search.
const DWORD kWalkTagA = MakeZAVTag("rect");
const DWORD kWalkTagB = MakeZAVTag("oval");

// The helpers put chunks straight into measures without recording them, so the undo stack stays
// empty until a test opens a group. Tests therefore add their chunks first and take the bytes to
// compare with afterwards: an undo goes back to that prepared state and not to the bare score.
struct CStructureWalkFixture : CEditContext
{
    CSystemManager& Piano() { return Manager(0); }
    // Row 0 is looked up anew on each call, so the helper can still be used after an edit that
    // removes staves, as long as one staff is left.
    CStaff& Upper() { return *Piano().GetStaff(0); }
    CMeasureChunk* Add(int nBar, DWORD tag, int nPosition)
    {
        // The measure receives the raw pointer and the tests never delete it. The returned pointer
        // serves for comparing and for setting flags while the chunk is still in the score.
        auto* pChunk = new test::CPlainMeasureChunk(tag, transaction.NewObjectId(), nPosition);
        Upper().GetMeasure(nBar)->AddChunk(pChunk);
        return pChunk;
    }
    // A vertical event at the position with a quarter stem in the voice.
    CStemChunk* AddStem(int nBar, int nPosition, int nVoice, bool bGrace = false)
    {
        auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pEvent->SetGraceKind(bGrace ? 1 : 0);
        Upper().GetMeasure(nBar)->AddChunk(pEvent);
        // The stem gets its voice while it is still loose, so the event receives it with the voice
        // already known.
        auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(nVoice);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns the stem.
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        return pStem;
    }
};

TEST(StructureWalkTest, ChunkWalksContinueIntoTheNextBarThatHasAMatch)
{
    CStructureWalkFixture f;
    CStaff& staff = f.Upper();
    // Bars 2, 3 and 5 get no chunk here, so a walk has to pass over several bars. The position 50
    // in bar 4 is lower than the 100 in bar 1: positions order chunks within a bar, while the bar
    // index decides between bars.
    CMeasureChunk* pA1 = f.Add(1, kWalkTagA, 100);
    CMeasureChunk* pB1 = f.Add(1, kWalkTagB, 200);
    CMeasureChunk* pA4 = f.Add(4, kWalkTagA, 50);
    CMeasureChunk* pB6 = f.Add(6, kWalkTagB, 10);

    // Without a starting chunk the forward walk begins at the start of the staff; the backward
    // walk below begins at its end.
    EXPECT_EQ(staff.FindNextChunk(nullptr, kWalkTagA), pA1);
    EXPECT_EQ(staff.FindNextChunk(pA1, kWalkTagA), pA4);
    // Tag 0 matches whatever comes next, here the other tag at 200 in the same bar, where the
    // search for the first tag went on to bar 4.
    EXPECT_EQ(staff.FindNextChunk(pA1, 0), pB1);
    EXPECT_EQ(staff.FindNextChunk(pB1, kWalkTagB), pB6);
    // Running off the end of the staff gives null; the walk does not wrap round to bar 1.
    EXPECT_EQ(staff.FindNextChunk(pA4, kWalkTagA), nullptr);
    EXPECT_EQ(staff.FindPrevChunk(pB6, kWalkTagA), pA4);
    EXPECT_EQ(staff.FindPrevChunk(pA4, kWalkTagB), pB1);
    EXPECT_EQ(staff.FindPrevChunk(nullptr, kWalkTagB), pB6);
    EXPECT_EQ(staff.FindPrevChunk(pA1, kWalkTagA), nullptr);
    // A chunk of another staff does not start a walk here.
    EXPECT_EQ(f.Piano().GetStaff(1)->FindNextChunk(pA1, 0), nullptr);
}

TEST(StructureWalkTest, EventAndVoiceWalksCrossBarsAndSkipGraceOrOtherVoices)
{
    CStructureWalkFixture f;
    CStaff& staff = f.Upper();
    // Along the staff: voice 0 in bar 0, a grace event of voice 0 at the start of bar 2, voice 1
    // at 8000 in the same bar, and voice 0 again in bar 5. The grace event separates the plain
    // walks from the main ones, the voice 1 stem separates the voice walks.
    CStemChunk* pFirst = f.AddStem(0, 0, 0);
    CStemChunk* pGrace = f.AddStem(2, 0, 0, true);
    CStemChunk* pOtherVoice = f.AddStem(2, 8000, 1);
    CStemChunk* pLast = f.AddStem(5, 0, 0);
    CVerticalEventChunk* pFirstEvent = pFirst->GetVerticalEvent();
    CVerticalEventChunk* pLastEvent = pLast->GetVerticalEvent();

    EXPECT_EQ(staff.FindNextVerticalEvent(pFirstEvent), pGrace->GetVerticalEvent());
    // The main walk skips the grace event at 0 in bar 2 and stops at 8000 in that bar; it does not
    // give up the whole bar because its first event is a grace.
    EXPECT_EQ(staff.FindNextMainVerticalEvent(pFirstEvent), pOtherVoice->GetVerticalEvent());
    EXPECT_EQ(staff.FindPrevVerticalEvent(pLastEvent), pOtherVoice->GetVerticalEvent());
    EXPECT_EQ(staff.FindPrevMainVerticalEvent(pOtherVoice->GetVerticalEvent()), pFirstEvent);
    EXPECT_EQ(staff.FindPrevMainVerticalEvent(pFirstEvent), nullptr);

    // A voice walk filters by voice alone, so it does return the stem of the grace event, unlike
    // the main event walk above.
    EXPECT_EQ(staff.FindNextVoiceChunk(pFirst, 0), pGrace);
    EXPECT_EQ(staff.FindNextVoiceChunk(pGrace, 0), pLast);
    EXPECT_EQ(staff.FindNextVoiceChunk(pFirst, 1), pOtherVoice);
    EXPECT_EQ(staff.FindPrevVoiceChunk(pLast, 1), pOtherVoice);
    EXPECT_EQ(staff.FindPrevVoiceChunk(pOtherVoice, 1), nullptr);
    EXPECT_EQ(staff.FindNextVoiceChunk(nullptr, 0), pFirst);

    EXPECT_TRUE(staff.HasVoiceInUse(1));
    EXPECT_FALSE(staff.HasVoiceInUse(2));
    // Voice use is counted per staff: the stems of the upper staff do not show up in the lower one
    // of the same part.
    EXPECT_FALSE(f.Piano().GetStaff(1)->HasVoiceInUse(0));
}

TEST(StructureWalkTest, StaffQueries)
{
    CStructureWalkFixture f;
    CStaff& upper = f.Upper();
    CStaff& lower = *f.Piano().GetStaff(1);
    EXPECT_EQ(upper.GetNextStaff(), &lower);
    // Neighbours are sought within the part, so the last staff has none although the score has a
    // further part.
    EXPECT_EQ(lower.GetNextStaff(), nullptr);
    EXPECT_EQ(lower.GetPrevStaff(), &upper);
    EXPECT_EQ(upper.GetPrevStaff(), nullptr);

    upper.GetMeasure(0)->SetVisible(false);
    upper.GetMeasure(1)->SetVisible(false);
    EXPECT_EQ(upper.GetFirstVisibleMeasure(), upper.GetMeasure(2));
    upper.HideAllMeasures(nullptr);
    EXPECT_EQ(upper.GetFirstVisibleMeasure(), nullptr);

    // Being on a line is a flag of its own. The measures are still hidden from the step before,
    // yet setting the flag on bar 6 alone makes the staff count as shown in a line.
    for (int nBar = 0; nBar < upper.GetMeasureCount(); ++nBar)
        upper.GetMeasure(nBar)->SetOnLine(false);
    EXPECT_FALSE(upper.IsShownInAnyLine());
    upper.GetMeasure(6)->SetOnLine(true);
    EXPECT_TRUE(upper.IsShownInAnyLine());

    EXPECT_FALSE(upper.HasSelection(0));
    auto* pHigh = new test::CPlainPosChunk(kWalkTagA, f.transaction.NewObjectId(), 6);
    upper.GetMeasure(3)->AddChunk(pHigh);
    upper.GetMeasure(7)->AddChunk(new test::CPlainPosChunk(kWalkTagA, f.transaction.NewObjectId(), -3));
    pHigh->Select();
    EXPECT_TRUE(upper.HasSelection(kWalkTagA));
    EXPECT_FALSE(upper.HasSelection(kWalkTagB));
    // The second argument limits the search to selected chunks: of the positions 6 and -3 only the
    // 6 is selected, so the answer changes from -3 to 6.
    EXPECT_EQ(upper.GetMinChunkPosition(kWalkTagA, false), -3);
    EXPECT_EQ(upper.GetMinChunkPosition(kWalkTagA, true), 6);
    // With no matching chunk the result is INT_MAX, so a caller must test for it before using the
    // value as a position.
    EXPECT_EQ(upper.GetMinChunkPosition(kWalkTagB, false), INT_MAX);
}

TEST(StructureWalkTest, ColumnFlagsAndCounts)
{
    CStructureWalkFixture f;
    CSystemManager& piano = f.Piano();
    CSystem* pFirst = piano.GetSystem(0);
    CSystem* pThreeFour = piano.GetSystem(4);
    EXPECT_TRUE(pFirst->IsFirst());
    EXPECT_FALSE(pThreeFour->IsFirst());

    // Hidden measures and a column without measures both count as all hidden.
    EXPECT_FALSE(pThreeFour->AllHidden());
    pThreeFour->GetMeasure(0)->SetVisible(false);
    // One visible measure is enough to keep the column from counting as hidden; it takes both
    // rows.
    EXPECT_FALSE(pThreeFour->AllHidden());
    pThreeFour->GetMeasure(1)->SetVisible(false);
    EXPECT_TRUE(pThreeFour->AllHidden());
    // This column is a local object that is never put into a part, which is the simple way to get
    // one with no measures.
    CSystem empty(f.transaction.NewObjectId(), 0, 0);
    EXPECT_TRUE(empty.AllHidden());

    // Each visible row sets the bit of its index and bits already there are kept. Row 0 is hidden
    // and row 1 visible, so 0x10 gains 0x02 and becomes 0x12.
    std::vector<DWORD> rows { 0x10 };
    pFirst->GetMeasure(0)->SetVisible(false);
    pFirst->OrVisibleRows(rows);
    EXPECT_EQ(rows, std::vector<DWORD> { 0x12 });

    // Both measures of this column are hidden at this point, so the width does not depend on
    // visibility. Column 5 holds no time signature and adds nothing.
    EXPECT_EQ(pThreeFour->TimeSignatureWidth(30), 60);
    EXPECT_EQ(piano.GetSystem(5)->TimeSignatureWidth(30), 0);
    std::map<DWORD, int> tags;
    // Row 1 is shown again so that its time signature is counted, while row 0, which receives the
    // plain chunk next, stays hidden.
    pThreeFour->GetMeasure(1)->SetVisible(true);
    f.Add(4, kWalkTagA, 0);
    pThreeFour->CountTags(tags);
    EXPECT_EQ(tags[CTimeSignatureChunk::TAG], 1);
    // Indexing the map creates a missing entry with 0, so this holds whether the tag was left out
    // or entered with a count of zero.
    EXPECT_EQ(tags[kWalkTagA], 0) << "the hidden measure's chunks are not counted";

    EXPECT_FALSE(pFirst->AnyTimingError(2));
    pFirst->GetMeasure(1)->SetTimingError(true);
    // The argument is the number of rows to look at from the top. The error sits in row 1, so a
    // count of 1 sees row 0 alone and misses it, while 5 reaches it and may exceed the number of
    // rows.
    EXPECT_FALSE(pFirst->AnyTimingError(1));
    EXPECT_TRUE(pFirst->AnyTimingError(5));
    piano.GetSystem(2)->MarkAllTimingErrors();
    EXPECT_TRUE(piano.GetSystem(2)->GetMeasure(0)->HasTimingError());

    EXPECT_TRUE(f.Manager(1).GetSystem(7)->HasRepeatLast());
    EXPECT_FALSE(f.Manager(1).GetSystem(6)->HasRepeatLast());
    pFirst->GetMeasure(1)->SetWholeSelected();
    EXPECT_TRUE(pFirst->AnyWholeSelected());
    pFirst->ClearWholeSelected();
    EXPECT_FALSE(pFirst->AnyWholeSelected());

    f.AddStem(0, 0, 0)->Select();
    // The measure mark is set on top of the selected stem to show that it does not add to the
    // event count, and that deselecting clears both kinds of selection.
    pFirst->GetMeasure(0)->SetWholeSelected();
    EXPECT_EQ(pFirst->CountSelectedEvents(), 1);
    pFirst->DeselectAll();
    EXPECT_EQ(pFirst->CountSelectedEvents(), 0);
    EXPECT_FALSE(pFirst->AnyWholeSelected());
}

TEST(StructureWalkTest, ShowingMainStaffMeasuresUndoesToTheSavedBytes)
{
    CStructureWalkFixture f;
    CSystem* pColumn = f.Piano().GetSystem(3);
    // Hidden directly and before the bytes are saved, so the undo must bring back the hidden
    // state.
    pColumn->GetMeasure(0)->SetVisible(false);
    pColumn->GetMeasure(1)->SetVisible(false);
    const std::vector<BYTE> before = f.Save();
    f.transaction.BeginGroup(0);
    pColumn->ShowMainStaffMeasures(&f.transaction);
    f.transaction.EndGroup();
    EXPECT_FALSE(pColumn->AllHidden());
    EXPECT_TRUE(pColumn->GetMeasure(0)->IsVisible() && pColumn->GetMeasure(1)->IsVisible());
    f.stack.Undo();
    EXPECT_EQ(f.Save(), before);
}

TEST(StructureWalkTest, ClearVoiceInRangeStaysInsideTheRangeAndDropsEmptiedEvents)
{
    CStructureWalkFixture f;
    CStaff& staff = f.Upper();
    for (int nBar = 1; nBar <= 4; ++nBar)
        f.AddStem(nBar, 0, 1);
    // Bar 2 now has two events: one at 0 with voice 1 alone, and one at 16000 that will hold
    // voices 0 and 1. Clearing voice 1 must remove the first and merely thin out the second.
    CStemChunk* pShared = f.AddStem(2, 16000, 0);
    auto* pOther = new CStemChunk(f.transaction.NewObjectId(), 4, 0);
    pOther->SetVoiceDirect(1);
    ASSERT_TRUE(pOther->AttachToVerticalEvent(pShared->GetVerticalEvent()));

    // Both end bars belong to the range: bar 2 goes from two events to one and bar 3 from one to
    // none, while bars 1 and 4 keep theirs.
    staff.ClearVoiceInRange(nullptr, staff.GetMeasure(2), staff.GetMeasure(3), 1);
    EXPECT_EQ(staff.GetMeasure(1)->CountVerticalEvents(), 1);
    EXPECT_EQ(staff.GetMeasure(2)->CountVerticalEvents(), 1) << "the event keeping voice 0 stays";
    EXPECT_EQ(pShared->GetVerticalEvent()->GetVoice(1), nullptr);
    EXPECT_EQ(staff.GetMeasure(3)->CountVerticalEvents(), 0);
    EXPECT_EQ(staff.GetMeasure(4)->CountVerticalEvents(), 1);
    // Null for both ends clears the voice along the whole staff, including bars 1 and 4, which the
    // first call spared.
    staff.ClearVoiceInRange(nullptr, nullptr, nullptr, 1);
    EXPECT_FALSE(staff.HasVoiceInUse(1));
    EXPECT_TRUE(staff.HasVoiceInUse(0));

    // The table starts with 20 entries, more than the staff has bars, to show that filling it also
    // sets its size to one entry per bar.
    std::vector<std::vector<std::unique_ptr<CVoicesStruct>>> summaries(20);
    staff.FillVoiceSummaries(summaries);
    ASSERT_EQ(int(summaries.size()), staff.GetMeasureCount());
    EXPECT_EQ(summaries[2].size(), 1u);
    EXPECT_TRUE(summaries[1].empty());
}

TEST(StructureWalkTest, BroadcastsReportWhetherAnyMeasureActed)
{
    CStructureWalkFixture f;
    CStaff& staff = f.Upper();
    f.AddStem(3, 0, 0);
    EXPECT_FALSE(staff.RemoveTempoRubato(nullptr));
    // The two ends 0 and 1 and values outside them all have to report that nothing was done.
    for (double dFactor : { 0.0, 1.0, -0.5, 2.0 })
        EXPECT_FALSE(staff.SmoothTempo(nullptr, dFactor)) << dFactor;

    CSystem* pColumn = f.Piano().GetSystem(3);
    // The test adds no spanner, so the result tells whether a measure took part and not whether
    // something was removed: it turns true once one measure of the column is wholly selected.
    EXPECT_FALSE(pColumn->RemoveEmptySpanners(nullptr));
    pColumn->GetMeasure(1)->SetWholeSelected();
    EXPECT_TRUE(pColumn->RemoveEmptySpanners(nullptr));
}

TEST(StructureWalkTest, RecordedBroadcastsUndoToTheSavedBytes)
{
    // Each case pairs an edit with a check that it took effect. Without the check an edit that
    // does nothing would pass, since its bytes would equal the saved ones anyway.
    struct Case
    {
        const char* name;
        std::function<void(CStructureWalkFixture&)> edit;
        std::function<bool(CStructureWalkFixture&)> changed;
    };
    const Case cases[] = {
        { "clear voice",
            [](CStructureWalkFixture& f) {
                f.Upper().ClearVoiceInRange(&f.transaction, nullptr, nullptr, 0);
            },
            [](CStructureWalkFixture& f) { return !f.Upper().HasVoiceInUse(0); } },
        { "duration parameter",
            [](CStructureWalkFixture& f) { f.Upper().SetDurationParam(&f.transaction, 5, 1, true, false); },
            [](CStructureWalkFixture& f) {
                return f.Upper().FindNextVoiceChunk(nullptr, 0)->GetParam(5) == 1;
            } },
        { "delete selection",
            [](CStructureWalkFixture& f) {
                f.Upper().FindNextVoiceChunk(nullptr, 0)->Select();
                f.Piano().GetSystem(2)->DeleteSelection(&f.transaction);
            },
            [](CStructureWalkFixture& f) { return f.Upper().GetMeasure(2)->CountVerticalEvents() == 0; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new score for each case keeps one edit, and its undo history, out of the next.
        CStructureWalkFixture f;
        f.AddStem(2, 0, 0);
        const std::vector<BYTE> before = f.Save();
        f.transaction.BeginGroup(0);
        c.edit(f);
        f.transaction.EndGroup();
        EXPECT_TRUE(c.changed(f));
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
}

// Showing or hiding tuplets of one ratio takes the run of bars from the given tuplet's bar up to the
// first bar without a tuplet; other ratios, earlier bars and bars after the gap keep their state.
TEST(StructureWalkTest, TupletsOfARatioAreHiddenAlongTheRunOfBarsHoldingTuplets)
{
    CStructureWalkFixture f;
    // Creates a tuplet 2000 long within one bar and then gives it its ratio, both without
    // recording. The label is "3" for any ratio, so the 5 to 4 tuplet differs from its neighbours
    // by its numbers and not by its text.
    const auto add = [&f](int nBar, int nPosition, int nActual, int nNormal) {
        CMeasure* pMeasure = f.Upper().GetMeasure(nBar);
        CTupletChunkData* pTuplet
            = CTupletChunkData::Create(nullptr, pMeasure, nPosition, pMeasure, nPosition + 2000);
        pTuplet->ChangeData(nullptr, nActual, nNormal, "3");
        return pTuplet;
    };
    // Bar 4 gets no tuplet and forms the gap. The given tuplet lies at 5000 in bar 2 with another
    // of its ratio before it at 1000, which shows that the run starts with the whole bar and not
    // at the given tuplet.
    CTupletChunkData* pBefore = add(1, 1000, 3, 2);
    CTupletChunkData* pGiven = add(2, 5000, 3, 2);
    CTupletChunkData* pEarlierInBar = add(2, 1000, 3, 2);
    CTupletChunkData* pOtherRatio = add(2, 9000, 5, 4);
    CTupletChunkData* pNextBar = add(3, 1000, 3, 2);
    CTupletChunkData* pAfterGap = add(5, 1000, 3, 2);
    const std::vector<BYTE> before = f.Save();
    f.transaction.BeginGroup(0);
    // Going by the checks below, true as the last argument hides the tuplets and false shows them,
    // whatever the method's name suggests. Bars 2 and 3 are changed, the walk ends at bar 4, and
    // bar 5 is not reached.
    f.Upper().ShowTuplets(&f.transaction, 3, 2, pGiven, true);
    f.transaction.EndGroup();
    EXPECT_FALSE(pBefore->IsHidden());
    EXPECT_TRUE(pGiven->IsHidden());
    EXPECT_TRUE(pEarlierInBar->IsHidden());
    EXPECT_FALSE(pOtherRatio->IsHidden());
    EXPECT_TRUE(pNextBar->IsHidden());
    EXPECT_FALSE(pAfterGap->IsHidden());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
    // Shown again directly; a tuplet of no staff changes nothing.
    f.Upper().ShowTuplets(nullptr, 3, 2, pGiven, true);
    // Showing must undo the hiding exactly, since the comparison at the end is with the bytes from
    // before either call.
    f.Upper().ShowTuplets(nullptr, 3, 2, pGiven, false);
    f.Upper().ShowTuplets(nullptr, 3, 2, nullptr, true);
    EXPECT_EQ(f.Save(), before);
}

TEST(StructureWalkTest, VoiceUsageCoversTheFirstHundredStaves)
{
    // Declared before the score so that it is destroyed after it: locals go in reverse order.
    CStandaloneScoreDocument document;
    // 101 staves of one bar give rows 0 to 100, one row more than the table covers.
    std::unique_ptr<CScore> pScore = test::MakeLargeScore(document, 101, 1);
    CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    auto addStem = [&](int nRow, int nVoice) {
        auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(*pScore));
        manager.GetStaff(nRow)->GetMeasure(0)->AddChunk(pEvent);
        auto* pStem = new CStemChunk(test::FixtureNewId(*pScore), 4, 0);
        pStem->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    };
    addStem(0, 2);
    addStem(99, 3);
    addStem(100, 0);
    CSystemManager::VoiceUsage usage;
    // Filled with a value that is neither 0 nor 1, so an entry the call fails to write would show
    // up in the counts below.
    usage.fill(7);
    manager.GetVoiceUsage(usage);
    EXPECT_EQ(usage[2], 1);
    // The table holds four voices per staff, at 4 times the row plus the voice: row 99 with voice
    // 3 is entry 399.
    EXPECT_EQ(usage[4 * 99 + 3], 1);
    // Three stems were added but two entries are set, so the stem in row 100 left no mark under
    // another staff.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), 1), 2);
    EXPECT_EQ(std::count(usage.begin(), usage.end(), 0), int(usage.size()) - 2);

    // Clearing by the table keeps what it marks used and spares the staff beyond the table.
    usage[2] = 0;
    manager.ClearVoices(nullptr, usage);
    EXPECT_FALSE(manager.GetStaff(0)->HasVoiceInUse(2));
    EXPECT_TRUE(manager.GetStaff(99)->HasVoiceInUse(3));
    EXPECT_TRUE(manager.GetStaff(100)->HasVoiceInUse(0));
}

TEST(StructureWalkTest, ClearPartLeavesOneEmptyStaffAndColumnAndUndoes)
{
    CStructureWalkFixture f;
    f.AddStem(3, 0, 0);
    const std::vector<BYTE> before = f.Save();
    f.transaction.BeginGroup(0);
    f.Piano().ClearPart(&f.transaction);
    f.transaction.EndGroup();
    // These counts are fatal assertions because the next check reaches for row 0, which has to
    // exist.
    ASSERT_EQ(f.Piano().GetStaffCount(), 1);
    ASSERT_EQ(f.Piano().GetSystemCount(), 1);
    EXPECT_FALSE(f.Upper().HasVoiceInUse(0));
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

// Without a transaction there is no history to keep: the surplus staves and columns go at once and
// the part is left as one empty staff in one column, its grid whole.
TEST(StructureWalkTest, ClearPartWithoutATransactionDeletesTheSurplusAtOnce)
{
    CStructureWalkFixture f;
    f.AddStem(3, 0, 0);
    const int nColumnsBefore = f.Piano().GetSystemCount();
    // Guards the test against passing for nothing: a part that already had one column and one
    // staff would meet the later checks without any deletion.
    ASSERT_GT(nColumnsBefore, 1);
    ASSERT_GT(f.Piano().GetStaffCount(), 1);
    // The id is kept instead of a pointer, since it can still be compared after columns have been
    // deleted.
    const DWORD firstColumnId = f.Piano().GetSystem(0)->GetObjectId();
    f.Piano().ClearPart(nullptr);
    ASSERT_EQ(f.Piano().GetStaffCount(), 1);
    ASSERT_EQ(f.Piano().GetSystemCount(), 1);
    EXPECT_EQ(f.Piano().GetSystem(0)->GetObjectId(), firstColumnId);
    EXPECT_FALSE(f.Piano().GetStaff(0)->HasVoiceInUse(0));
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
    // Neither adding the stem nor clearing without a transaction may leave a step to undo.
    EXPECT_FALSE(f.stack.CanUndo());
}

TEST(StructureWalkTest, DeletingAWhollySelectedColumnRemovesIt)
{
    CStructureWalkFixture f;
    CSystemManager& piano = f.Piano();
    const DWORD goneId = piano.GetSystem(2)->GetObjectId();
    // Both rows are marked, since the column goes as a whole when its measures are wholly
    // selected. The bytes are saved after this.
    for (int nRow = 0; nRow < 2; ++nRow)
        piano.GetSystem(2)->GetMeasure(nRow)->SetWholeSelected();
    const std::vector<BYTE> before = f.Save();
    f.transaction.BeginGroup(0);
    piano.DeleteSelection(&f.transaction);
    f.transaction.EndGroup();
    EXPECT_EQ(piano.GetSystemCount(), 7);
    // The count alone would also fit if a wrong column had been removed, so the ids confirm which
    // one is gone.
    for (const CSystem* pSystem : piano.GetSystems())
        EXPECT_NE(pSystem->GetObjectId(), goneId);
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

TEST(StructureWalkTest, ClearingTheMeasureSelectionLeavesTheSelectedSymbolsSelected)
{
    CStructureWalkFixture f;
    CSystemManager& piano = f.Piano();
    CStemChunk* pStem = f.AddStem(1, 0, 0);
    pStem->Select();
    // Two bars far apart, both rows, and three separate marks on each measure: clearing must reach
    // across the part and drop each kind.
    for (int nBar : { 1, 6 })
        for (int nRow = 0; nRow < 2; ++nRow) {
            CMeasure* pMeasure = piano.GetSystem(nBar)->GetMeasure(nRow);
            pMeasure->SetWholeSelected();
            pMeasure->ShowSelection();
            pMeasure->Highlight();
        }
    f.Score().GetPart(0)->ClearMeasureSelection();
    for (const CSystem* pSystem : piano.GetSystems())
        for (int nRow = 0; nRow < pSystem->GetMeasureCount(); ++nRow) {
            const CMeasure* pMeasure = pSystem->GetMeasure(nRow);
            SCOPED_TRACE(testing::Message() << "bar " << pSystem->GetIndex() << " row " << nRow);
            EXPECT_FALSE(pMeasure->IsWholeSelected());
            EXPECT_FALSE(pMeasure->IsSelectionShown());
            EXPECT_FALSE(pMeasure->IsHighlighted());
        }
    // The stem sits in a bar whose measure marks were cleared, so this tells the two kinds of
    // selection apart.
    EXPECT_TRUE(pStem->IsSelected());
}

TEST(StructureWalkTest, MeasureRangesAreClampedToThePartAndKeepToTheirRow)
{
    CStructureWalkFixture f;
    CPart& part = *f.Score().GetPart(0);
    CSystemManager& piano = f.Piano();
    const int nLast = piano.GetSystemCount() - 1;
    // A first or last bar of -1 leaves that end open and a row of -1 takes each row. The expected
    // measures are listed column by column, and by row within a column.
    struct Case
    {
        int nFirst, nLast, nRow;
        std::vector<const CMeasure*> expected;
    };
    const Case cases[] = {
        { 2, 3, -1,
            { piano.GetSystem(2)->GetMeasure(0), piano.GetSystem(2)->GetMeasure(1),
                piano.GetSystem(3)->GetMeasure(0), piano.GetSystem(3)->GetMeasure(1) } },
        { -1, 0, 1, { piano.GetSystem(0)->GetMeasure(1) } },
        { nLast, 99, 0, { piano.GetSystem(nLast)->GetMeasure(0) } },
        { nLast + 1, -1, -1, {} },
    };
    // From -1 to 0 in row 1 gives the single measure of bar 0, and a last bar of 99 is cut back to
    // the final one. A first bar past the end yields nothing; it is not pulled back to the last
    // bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nFirst << ".." << c.nLast << " row " << c.nRow);
        std::vector<CMeasure*> measures;
        part.CollectMeasuresInRange(measures, c.nFirst, c.nLast, c.nRow);
        // Copied into a vector of const pointers because vectors of different element types cannot
        // be compared directly.
        EXPECT_EQ(std::vector<const CMeasure*>(measures.begin(), measures.end()), c.expected);
    }
    std::vector<CMeasure*> all;
    part.CollectMeasuresInRange(all, -1, -1, -1);
    // With both ends and the row open this is the full grid: 8 columns by 2 staves make 16
    // measures.
    EXPECT_EQ(int(all.size()), piano.GetSystemCount() * piano.GetStaffCount());
}

TEST(StructureWalkTest, AligningMovesChunksToTheLowestPosition)
{
    CStructureWalkFixture f;
    CSystemManager& piano = f.Piano();
    // With no chunk of the tag in the part there is nothing to align, and the call reports false.
    EXPECT_FALSE(piano.AlignChunkPositions(nullptr, kWalkTagA, false));
    // The two chunks go on different staves and in different bars, so aligning has to work across
    // the whole part.
    auto* pHigh = new test::CPlainPosChunk(kWalkTagA, f.transaction.NewObjectId(), 9);
    auto* pLow = new test::CPlainPosChunk(kWalkTagA, f.transaction.NewObjectId(), 2);
    f.Upper().GetMeasure(1)->AddChunk(pHigh);
    piano.GetStaff(1)->GetMeasure(4)->AddChunk(pLow);
    pHigh->Select();
    EXPECT_EQ(piano.GetMinChunkPosition(kWalkTagA, true), 9);
    // The target comes from the selection but the move applies to unselected chunks too: the
    // lowest selected position is 9, so the chunk at 2 rises to 9.
    EXPECT_TRUE(piano.AlignChunkPositionsToSelection(nullptr, kWalkTagA));
    EXPECT_EQ(pLow->GetPitch(), 9);
    pLow->SetPitchDirect(2);
    // Now the target is the lowest of both chunks, so the one at 9 comes down to 2.
    EXPECT_TRUE(piano.AlignChunkPositions(nullptr, kWalkTagA, false));
    EXPECT_EQ(pHigh->GetPitch(), 2);

    // Selected only: the lowest of the selected chunks, and only they move.
    auto* pMiddle = new test::CPlainPosChunk(kWalkTagA, f.transaction.NewObjectId(), 5);
    piano.GetStaff(1)->GetMeasure(2)->AddChunk(pMiddle);
    pHigh->SetPitchDirect(9);
    // The first chunk is still selected from above, so the selection holds 9 and 5 and both end at
    // 5. The unselected chunk at 2 is lower but neither sets the target nor moves.
    pMiddle->Select();
    EXPECT_TRUE(piano.AlignChunkPositions(nullptr, kWalkTagA, true));
    EXPECT_EQ(pHigh->GetPitch(), 5);
    EXPECT_EQ(pMiddle->GetPitch(), 5);
    EXPECT_EQ(pLow->GetPitch(), 2);
}

} // namespace
} // namespace qm
