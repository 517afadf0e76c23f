// Measure editing: layout values, splitting and merging, deleting by kind, evening out tempo
// marks, deleting a measure, and every recorded edit undone to the same file and redone.
#include "editing/pasteassociationsmap.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/reopenedscore.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/symbols/tempomark.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qm::test {
namespace {

// A metronome mark ("temk") whose tempo changes directly.
class CEditTempoMarkDouble : public CPlainMeasureChunk, public ITempoMark
{
public:
    CEditTempoMarkDouble(DWORD id, int nPosition, int nTempo)
        : CPlainMeasureChunk(MakeZAVTag("temk"), id, nPosition)
        , m_nTempo(nTempo)
    {
    }
    int GetTempo() const override { return m_nTempo; }
    // The transaction is ignored, so the new tempo is not recorded and no undo could bring the old
    // one back. The double is therefore used with the direct transaction.
    bool ChangeTempo(CEditTransaction*, int nTempo) override
    {
        m_nTempo = nTempo;
        return true;
    }

private:
    int m_nTempo;
};

// A chunk whose deletion is refused.
class CEditRefusingChunkDouble : public CPlainMeasureChunk
{
public:
    // The position matters to the clearing test: at 0 this chunk comes before the event at 5000,
    // so the refusal is met first.
    CEditRefusingChunkDouble(DWORD id, int nPosition)
        : CPlainMeasureChunk(MakeZAVTag("meta"), id, nPosition)
    {
    }
    // Reports failure and leaves the chunk in its measure. A caller that loops until the measure
    // is empty has to look at this result to come to an end.
    bool Delete(CEditTransaction*) override { return false; }
};

// The halving is an integer division, so with an odd content width the result lies half a unit
// left of the true middle. Tests that expect exact positions after a split check first that the
// width is even.
int MiddleOfContent(const CMeasure& measure)
{
    return measure.GetContentStart() + measure.GetContentWidth() / 2;
}

// Checks spacing values after a resize and after copying a format from an ordinary staff to an
// ossia staff and back. Bars 1 and 2 are not touched by the resize of bar 0, so the copies start
// from unscaled values.
TEST(MeasureEditingTest, LayoutValues)
{
    CMeasureEditFixture f(1, 3);
    CMeasure* pMeasure = f.Measure(0);
    pMeasure->Resize(&f.direct, 150);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_SPACE_ABOVE), 3429);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_SPACE_BELOW), 3429);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE), 913);

    // The null transaction makes this an unrecorded insertion. Index 1 puts the new staff directly
    // under staff 0, which is what the two ossia counts below rely on.
    CStaff* pOssia = f.Manager().InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_BELOW, 1);
    ASSERT_NE(pOssia, nullptr);
    CMeasure* pOssiaMeasure = pOssia->GetMeasure(1);
    f.Measure(1)->CopyFormatTo(pOssiaMeasure, nullptr, false, false);
    // An ossia measure gets three quarters of the line distance and a quarter of the spaces: 456
    // against 608 and 571 against 2284, the pairs checked in the two directions.
    EXPECT_EQ(pOssiaMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE), 456);
    EXPECT_EQ(pOssiaMeasure->GetParam(CMeasure::PARAM_SPACE_ABOVE), 571);
    EXPECT_EQ(pOssiaMeasure->GetParam(CMeasure::PARAM_SPACE_BELOW), 571);
    // The count has two meanings: on the ordinary staff it is the number of ossia staves below it,
    // while -1 marks a measure that belongs to an ossia itself.
    EXPECT_EQ(f.Measure(1)->CountOssiaBelow(), 1);
    EXPECT_EQ(pOssiaMeasure->CountOssiaBelow(), -1);
    // And back: the ordinary staff's values again.
    pOssiaMeasure->CopyFormatTo(f.Measure(2), nullptr, false, true);
    // The way back multiplies the rounded ossia values: 456 * 4 / 3 = 608 and 571 * 4 = 2284. A
    // fraction lost on the way to the ossia is not regained, so these figures belong to the round
    // trip.
    EXPECT_EQ(f.Measure(2)->GetParam(CMeasure::PARAM_LINE_DISTANCE), 608);
    EXPECT_EQ(f.Measure(2)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 2284);
}

// Runs the same split and merge once with the recording and once with the direct transaction,
// because both paths must move the events to the same places.
TEST(MeasureEditingTest, SplitAndMerge)
{
    // The unary plus turns each lambda into a plain function pointer, which gives the braced list
    // a single element type. The transaction is picked by function since it lives in a fixture
    // that is built anew for each round.
    for (CEditTransaction* (*pick)(CMeasureEditFixture&) :
        { +[](CMeasureEditFixture& f) { return &f.recording; },
            +[](CMeasureEditFixture& f) { return &f.direct; } }) {
        CMeasureEditFixture f(1, 4);
        CEditTransaction& t = *pick(f);
        SCOPED_TRACE(t.IsRecording() ? "recording" : "direct");
        CMeasure* pLeft = f.Measure(1);
        CMeasure* pRight = f.Measure(2);
        // With an even width the middle of the content is exactly position 16384, so the doubled
        // positions expected below carry no rounding.
        ASSERT_EQ(pLeft->GetContentWidth() % 2, 0);
        CVerticalEventChunk* pQuarter = f.AddEvent(pLeft, 8192);
        CVerticalEventChunk* pHalf = f.AddEvent(pLeft, 16384);

        // Without an open group the named moves do nothing; at the content edges nothing splits.
        t.BeginGroup(44040);
        // Both refused splits must leave the events alone; otherwise the positions checked after
        // the real split would already be off.
        EXPECT_FALSE(pLeft->Split(pLeft->GetContentStart(), pRight, &t));
        EXPECT_FALSE(pLeft->Split(pLeft->GetContentStart() + pLeft->GetContentWidth(), pRight, &t));
        // Each half is stretched to a full bar. The event at 8192 lies in the left half and goes
        // to 8192 * 2 = 16384; the one exactly on the split point belongs to the right bar and
        // lands at (16384 - 16384) * 2 = 0.
        EXPECT_TRUE(pLeft->Split(MiddleOfContent(*pLeft), pRight, &t));
        t.EndGroup();
        EXPECT_EQ(pQuarter->GetMeasure(), pLeft);
        EXPECT_EQ(pQuarter->GetPosition(), 16384);
        EXPECT_EQ(pHalf->GetMeasure(), pRight);
        EXPECT_EQ(pHalf->GetPosition(), 0);

        // Two bars of equal width share the merged bar half and half.
        t.BeginGroup(44040);
        // With false as the last argument the positions are rescaled: 16384 / 2 = 8192 for the
        // left event and 16384 + 0 / 2 = 16384 for the one from the right bar, which undoes the
        // split exactly.
        pLeft->MergeFrom(pRight, &t, false);
        t.EndGroup();
        EXPECT_EQ(pQuarter->GetMeasure(), pLeft);
        EXPECT_EQ(pQuarter->GetPosition(), 8192);
        EXPECT_EQ(pHalf->GetMeasure(), pLeft);
        EXPECT_EQ(pHalf->GetPosition(), 16384);
        // The emptied right measure remains in place; merging takes its chunks but does not delete
        // it.
        EXPECT_TRUE(pRight->GetChunks().empty());
    }
}

// Velocities move towards the middle of their range like tempo marks, held to 0-127; a factor of
// 0 or 1 changes nothing.
TEST(MeasureEditingTest, EveningVelocitiesMovesThemTowardsTheMiddle)
{
    CMeasureEditFixture f(1, 2);
    CMeasure* pPlayed = f.Measure(1);
    std::vector<CVerticalEventChunk*> played;
    for (const int nVelocity : { 40, 85, 120 }) {
        // The growing size of the list spaces the events out at 2000, 10000 and 18000.
        CVerticalEventChunk* pPlayedEvent = f.AddEvent(pPlayed, 2000 + 8000 * int(played.size()));
        // One note per chord makes the event's average equal to that note's velocity, so the
        // averages read below are the single values themselves.
        CStemChunk* pPlayedStem = f.AddStem(pPlayedEvent, 0, 4, { 0x88004 });
        pPlayedStem->GetNotes().front()->SetParam(CNoteChunk::PARAM_VELOCITY, nVelocity);
        played.push_back(pPlayedEvent);
    }
    ASSERT_EQ(played[0]->GetAveragePlayingVelocity(), 40);
    for (const double x : { 0.0, 1.0 })
        EXPECT_FALSE(pPlayed->SmoothVelocities(&f.direct, x)) << x;
    // The results fit a step of (middle - value) * factor, plus one half, cut towards zero. For
    // 120 that is -20 + 0.5 = -19.5, so -19 and 101; for 85 it is -2.5 + 0.5 = -2, so 83.
    EXPECT_TRUE(pPlayed->SmoothVelocities(&f.direct, 0.5));
    std::vector<int> velocities;
    for (const CVerticalEventChunk* pPlayedEvent : played)
        velocities.push_back(pPlayedEvent->GetAveragePlayingVelocity());
    // Middle (120 + 40) / 2 = 80: 40 + 20, 85 - 2, 120 - 19.
    EXPECT_EQ(velocities, (std::vector<int> { 60, 83, 101 }));
}

// The steps share one score but work in different bars: the spanner runs from bar 1 to bar 2, the
// tempo marks are in bar 3 and the voices in bar 0. Bar 2 is used again at the end, after the
// spanner has gone.
TEST(MeasureEditingTest, DeletingByKindAndEvening)
{
    CMeasureEditFixture f(1, 4);
    CTestSpannerKind spannerKind;
    CTestSpannerData* pSlur = AddTestSpanner(f.Staff(), f.direct, f.Measure(1), 1000, f.Measure(2), 2000);
    ASSERT_NE(pSlur, nullptr);
    CMeasure* pMeasure = f.Measure(1);
    f.direct.BeginGroup(44040);
    // With false as the last argument a spanner start is spared even though its tag is the one
    // asked for; only true lets the deletion take it.
    pMeasure->DeleteChunksOfTag(&f.direct, kTestSpannerStartTag, false);
    EXPECT_TRUE(pMeasure->HasChunkWithTag(kTestSpannerStartTag));
    pMeasure->DeleteChunksOfTag(&f.direct, kTestSpannerStartTag, true);
    EXPECT_FALSE(pMeasure->HasChunkWithTag(kTestSpannerStartTag));
    f.direct.EndGroup();

    CMeasure* pTempos = f.Measure(3);
    auto* pSlow = new CEditTempoMarkDouble(f.NewId(), 0, 60);
    auto* pFast = new CEditTempoMarkDouble(f.NewId(), 9000, 120);
    pTempos->AddChunk(pSlow);
    pTempos->AddChunk(pFast);
    EXPECT_FALSE(pTempos->SmoothTempoMarks(&f.direct, 1.0));
    // The middle is (60 + 120) / 2 = 90. The slow mark moves by 15 to 75, the fast one by -15 +
    // 0.5 = -14.5, cut to -14, to 106. The velocities are rounded the same way.
    EXPECT_TRUE(pTempos->SmoothTempoMarks(&f.direct, 0.5));
    EXPECT_EQ(pSlow->GetTempo(), 75);
    EXPECT_EQ(pFast->GetTempo(), 106);

    // Voices and events by slot.
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(0), 4000);
    f.AddStem(pEvent, 0, 4, { 0x88004 });
    f.AddRest(pEvent, 1, 4);
    CVerticalEventChunk* pOnlyRest = f.AddEvent(f.Measure(0), 12000);
    f.AddRest(pOnlyRest, 1, 4);
    // The first event keeps its stem in slot 0 and so survives the loss of slot 1. The second held
    // nothing but the rest in slot 1, and an event left without a voice leaves the measure too.
    f.Measure(0)->DeleteVoice(&f.direct, 1);
    EXPECT_TRUE(f.Measure(0)->HoldsChunk(pEvent));
    EXPECT_EQ(pEvent->GetVoice(1), nullptr);
    EXPECT_FALSE(f.Measure(0)->HoldsChunk(pOnlyRest));

    // A chunk that refuses its deletion stops the clearing instead of being asked forever.
    CMeasure* pStubborn = f.Measure(2);
    pStubborn->AddChunk(new CEditRefusingChunkDouble(f.NewId(), 0));
    f.AddEvent(pStubborn, 5000);
    pStubborn->ClearContent(&f.direct, false);
    // Both chunks are still there: the clearing ends at the refusal and does not go on to the
    // event behind it. The count of 2 also relies on the spanner's end, once in this bar, having
    // gone together with its start.
    EXPECT_EQ(pStubborn->GetChunks().size(), 2u);
}

// The tags and positions of a measure's chunks, in list order.
std::vector<std::pair<std::string, int>> ChunkTagsAndPositions(const CMeasure& measure)
{
    std::vector<std::pair<std::string, int>> result;
    for (const CMeasureChunk* pChunk : measure.GetChunks()) {
        const DWORD tag = pChunk->GetTag();
        // A tag packs four characters with the first in the highest byte, so shifting by 24, 16, 8
        // and 0 restores the reading order. The final 0 ends the string for the pair's
        // constructor.
        const char text[5] = { char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0 };
        result.emplace_back(text, pChunk->GetPosition());
    }
    return result;
}

// A table of edits, each run on a fresh bar with the same five chunks at 0, 9000, 16384, 20000 and
// 32768. The whole remaining list is compared, so a chunk wrongly kept, removed or moved shows up.
TEST(MeasureEditingTest, DeletingByRangeOrByKeptKindsMovingTextsAndRescaling)
{
    using TChunks = std::vector<std::pair<std::string, int>>;
    struct Case
    {
        const char* what;
        // Receives the measure under test, a second measure as a target and the transaction. Edits
        // that need no target leave the second one unnamed.
        std::function<void(CMeasure&, CMeasure&, CEditTransaction&)> edit;
        TChunks expected;
        // Empty for the edits that stay within one measure, which also checks that they do not
        // spill into the neighbour.
        TChunks expectedTarget;
    };
    const Case cases[] = {
        { "a range of any kind, clamped to the bar",
            [](CMeasure& m, CMeasure&, CEditTransaction& t) {
                // Tag 0 stands for any kind. Both ends of the range count: the text at 0 goes, and
                // so does the mark at exactly 9000.
                m.DeleteChunksInRange(&t, 0, -50, 9000, false, false);
            },
            { { "temp", 16384 }, { "temr", 20000 }, { "rect", 32768 } }, {} },
        { "only chunks at the start",
            [](CMeasure& m, CMeasure&, CEditTransaction& t) {
                // The range covers the whole bar, yet the last flag narrows the deletion to chunks
                // at position 0, so only the text goes.
                m.DeleteChunksInRange(&t, 0, 0, 32768, false, true);
            },
            { { "temk", 9000 }, { "temp", 16384 }, { "temr", 20000 }, { "rect", 32768 } }, {} },
        { "one kind up to the end of the bar",
            [](CMeasure& m, CMeasure&, CEditTransaction& t) {
                // The rectangle sits at 32768, the very end of the bar, and is still reached.
                // Starting at 1 does not matter here, as the tag already excludes the text at 0.
                m.DeleteChunksInRange(&t, MakeZAVTag("rect"), 1, 99999, false, false);
            },
            { { "text", 0 }, { "temk", 9000 }, { "temp", 16384 }, { "temr", 20000 } }, {} },
        { "all but the kept kinds",
            [](CMeasure& m, CMeasure&, CEditTransaction& t) {
                m.DeleteChunksExcept(&t, { MakeZAVTag("text"), MakeZAVTag("temr") });
            },
            { { "text", 0 }, { "temr", 20000 } }, {} },
        { "rubato marks",
            [](CMeasure& m, CMeasure&, CEditTransaction& t) {
                // The result tells whether anything was deleted, so the second call has to return
                // false. Only the "temr" chunk counts as a rubato mark; the two other tempo kinds
                // stay.
                EXPECT_TRUE(m.DeleteRubatoMarks(&t));
                EXPECT_FALSE(m.DeleteRubatoMarks(&t)) << "none left";
            },
            { { "text", 0 }, { "temk", 9000 }, { "temp", 16384 }, { "rect", 32768 } }, {} },
        { "texts and tempos to another measure",
            [](CMeasure& m, CMeasure& target, CEditTransaction& t) { m.MoveTextsAndTempos(&t, &target); },
            { { "temr", 20000 }, { "rect", 32768 } },
            { { "text", 0 }, { "temk", 9000 }, { "temp", 16384 } } },
        { "positions squeezed into the second half",
            [](CMeasure& m, CMeasure&, CEditTransaction& t) {
                // The full range 0 to 32768 is mapped onto the given one, here 16384 + position /
                // 2. So 9000 becomes 16384 + 4500 = 20884, while 32768 stays where it is.
                CMeasure::RescalePositions(&m, 16384, 32768, &t);
            },
            { { "text", 16384 }, { "temk", 20884 }, { "temp", 24576 }, { "temr", 26384 }, { "rect", 32768 } },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture puts a clef into bar 0 alone. Bars 1 and 2 start empty, so the compared
        // lists hold nothing but the chunks added here.
        CMeasureEditFixture f(1, 3);
        CMeasure& measure = *f.Measure(1);
        CMeasure& target = *f.Measure(2);
        for (const auto& [pszTag, nPosition] : TChunks {
                 { "text", 0 }, { "temk", 9000 }, { "temp", 16384 }, { "temr", 20000 }, { "rect", 32768 } })
            measure.AddChunk(new CPlainMeasureChunk(
                MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], pszTag[3]), f.NewId(), nPosition));
        // Test chunks cannot be rebuilt from their records, so these edits are made directly.
        f.direct.BeginGroup(44040);
        c.edit(measure, target, f.direct);
        f.direct.EndGroup();
        EXPECT_EQ(ChunkTagsAndPositions(measure), c.expected);
        EXPECT_EQ(ChunkTagsAndPositions(target), c.expectedTarget);
    }
}

// Spanner ends left before the first or after the last chord move next to it; a spanner whose ends
// would cross goes, and the walk passes over the partner it took along.
TEST(MeasureEditingTest, StrandedSpannerEndsMoveNextToTheirChords)
{
    struct Case
    {
        const char* what;
        // Chooses the method under test: true for the ends before the first chord, false for those
        // after the last one.
        bool bLeading;
        int nStartBar, nStart, nEndBar, nEnd;
        // Puts the spanner's start into the list before the call, which must then leave it at its
        // place.
        bool bListStart;
        // A value of -1 means that the spanner is expected to be deleted, so there are no
        // positions to compare.
        int nExpectedStart, nExpectedEnd;
        // The size of the list after the call. It stays as it was when an end is merely moved and
        // grows from 0 to 3 when the spanner is deleted.
        std::size_t nListed;
    };
    // Bar 2 holds chords at 3000 and 20000.
    const Case cases[] = {
        { "a start before the first chord moves just before it", true, 2, 100, 3, 5000, false, 2999, 5000,
            0 },
        { "a start the list holds stays", true, 2, 100, 3, 5000, true, 100, 5000, 1 },
        { "an end after the last chord moves just after it", false, 1, 500, 2, 30000, false, 500, 20001, 0 },
        { "ends crossing the first chord delete the spanner", true, 2, 100, 2, 200, false, -1, -1, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestSpannerKind kind;
        CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(2);
        f.AddStem(f.AddEvent(pMeasure, 3000), 0, 4, { 0x88004 });
        f.AddStem(f.AddEvent(pMeasure, 20000), 0, 4, { 0x88004 });
        CTestSpannerData* pSpanner = AddTestSpanner(
            f.Staff(), f.direct, f.Measure(c.nStartBar), c.nStart, f.Measure(c.nEndBar), c.nEnd);
        ASSERT_NE(pSpanner, nullptr);
        // The list works in both directions: what it holds on entry is left alone, and what the
        // call deletes is added to it. In the crossing case the start at 100 would move to 2999,
        // past its own end at 200, so the spanner goes instead.
        CScoreObjectList list;
        if (c.bListStart)
            list.push_back(pSpanner->GetStart());
        f.direct.BeginGroup(44040);
        if (c.bLeading)
            pMeasure->MoveLeadingSpannerEnds(&f.direct, &list);
        else
            pMeasure->MoveTrailingSpannerEnds(&f.direct, &list);
        f.direct.EndGroup();
        EXPECT_EQ(list.size(), c.nListed);
        // After a deletion pSpanner is not read again. The staff and the bar are asked instead,
        // and the position checks are skipped.
        if (c.nExpectedStart < 0) {
            EXPECT_TRUE(f.Staff()->GetSpanners().empty());
            EXPECT_FALSE(pMeasure->HasChunkWithTag(kTestSpannerStartTag));
            continue;
        }
        EXPECT_EQ(pSpanner->GetStart()->GetPosition(), c.nExpectedStart);
        EXPECT_EQ(pSpanner->GetEnd()->GetPosition(), c.nExpectedEnd);
    }
}

// Uses two staves so that a value set through the part has to reach each measure of a bar column,
// not just the one on the top staff.
TEST(MeasureEditingTest, PartIndentsAndSpacingsReachEveryBarColumnAndMeasure)
{
    CMeasureEditFixture f(2, 4);
    // Taken before the reset and compared at the end: the reset changes the spaces around the
    // staff but must leave the distance of its lines alone.
    const int nLineDistance = f.Measure(2, 1)->GetLineDistance();
    f.pPart->SetFirstSystemIndent(&f.direct, 4572);
    f.pPart->ResetBarParams(&f.direct, 900, 300, 200);
    for (int nBar = 0; nBar < 4; ++nBar) {
        const CSystem* pBar = f.Manager().GetSystem(nBar);
        // The indent belongs to the first bar column alone and has to survive the reset that
        // follows it; the other columns hold 0.
        EXPECT_EQ(pBar->GetParam(1), nBar == 0 ? 4572 : 0) << nBar;
        EXPECT_EQ(pBar->GetParam(2), 0) << nBar;
        EXPECT_EQ(pBar->GetParam(0), 900) << nBar;
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            EXPECT_EQ(f.Measure(nBar, nStaff)->GetSpaceAbove(), 300);
            EXPECT_EQ(f.Measure(nBar, nStaff)->GetSpaceBelow(), 200);
        }
    }
    EXPECT_EQ(f.Measure(2, 1)->GetLineDistance(), nLineDistance);
}

// The hidden state must be part of what a deletion records, since undo has to bring it back with
// the chunk.
TEST(MeasureEditingTest, AHiddenChunkDeletedAndUndoneComesBackHidden)
{
    CMeasureEditFixture f;
    CClefChunk* pClef = f.AddClef(f.Measure(1), 25000, CClefChunk::KIND_BASS);
    pClef->SetHidden(true);
    // The clef was put in directly, so the links along the staff are rebuilt before the bytes for
    // the later comparison are saved.
    f.Manager().RelinkAllStaves();
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pClef->Delete(&t)); }));
    EXPECT_EQ(f.Measure(1)->GetFirstChunk(CClefChunk::TAG), nullptr);
    ASSERT_TRUE(f.stack.Undo());
    // The clef is looked up again by its tag because undo rebuilds it from its record; pClef must
    // not be used after the deletion.
    const auto* pBack = dynamic_cast<const CClefChunk*>(f.Measure(1)->GetFirstChunk(CClefChunk::TAG));
    ASSERT_NE(pBack, nullptr);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_TRUE(f.Save() == before);
}

// Every recorded edit, undone, gives back the file it started from; redone, the edited one.
TEST(MeasureEditingTest, EveryRecordedEditUndoesToTheSameFile)
{
    using F = CMeasureEditFixture;
    struct Case
    {
        const char* what;
        std::function<void(F&, CEditTransaction&)> edit;
    };
    // Bar 2 holds an event with a chord, a rest and two lyric lines, a second event and a bass clef;
    // every bar uses the key of three flats written in bar 1.
    const auto prepare = [](F& f) {
        // Written in bar 0 only. The relinking at the end of the preparation spreads it, so later
        // bars share this one chunk instead of having copies.
        auto* pKey = new CKeySignatureChunk(f.NewId());
        pKey->Set(3, CKeySignatureChunk::KIND_FLATS, true);
        pKey->AddMeasure(f.Measure(0));
        // The chord sits in slot 1 above the rest of slot 0: voice order puts it first.
        CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 9000);
        f.AddStem(pEvent, 1, 4, { 0x88002, 0x88006 });
        f.AddRest(pEvent, 0, 4)->SetBasePitch(0x88004);
        CLyric lyric;
        lyric.Set(0, '-', "Ky");
        pEvent->SetLyric(lyric, 0);
        lyric.Set(1, ' ', "ri");
        pEvent->SetLyric(lyric, 1);
        f.AddStem(f.AddEvent(f.Measure(1), 20000), 0, 3, { 0x88003 });
        // Lies behind both events, so it does not affect their own bar but sets the clef for the
        // bars that follow. Deleting or handing over bars has to preserve that effect.
        f.AddClef(f.Measure(1), 25000, CClefChunk::KIND_BASS);
        f.Manager().RelinkAllStaves();
    };
    // Looks the event up in the score at hand, since each case builds its own. Cases that move or
    // replace the event call this first and keep the pointer.
    const auto event = [](F& f) {
        return dynamic_cast<CVerticalEventChunk*>(f.Measure(1)->GetFirstChunk(CVerticalEventChunk::TAG));
    };
    const Case cases[] = {
        { "visibility", [](F& f, CEditTransaction& t) { f.Measure(4)->ChangeVisibility(&t, false); } },
        { "clear", [](F& f, CEditTransaction& t) { f.Measure(1)->ClearContent(&t, true); } },
        { "repeat-last symbol", [](F& f, CEditTransaction& t) { f.Measure(1)->InsertRepeatLastSymbol(&t); } },
        { "delete the measure that writes the key",
            [](F& f, CEditTransaction& t) {
                // Fetched before the deletion, while index 1 still means this bar.
                CMeasure* pNext = f.Measure(1);
                EXPECT_TRUE(f.Measure(0)->Delete(&t));
                // Deleting leaves a gap in the grid of staves and bars. It is filled within the
                // same recorded group, so a single undo takes back both steps.
                FillEmptySlots(t, *f.pScore);
                // The key must not vanish with the bar that wrote it: the next bar becomes its
                // first user, and later bars such as bar 5 go on sharing the same chunk.
                EXPECT_TRUE(pNext->IsFirstUserOfKeySignature());
                EXPECT_EQ(pNext->GetKeySignature()->GetCount(), 3);
                EXPECT_EQ(pNext->GetKeySignature()->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS);
                EXPECT_EQ(f.Measure(5)->GetKeySignature(), pNext->GetKeySignature());
            } },
        { "delete a measure with a clef change",
            [](F& f, CEditTransaction& t) {
                CMeasure* pNext = f.Measure(2);
                EXPECT_TRUE(f.Measure(1)->Delete(&t));
                FillEmptySlots(t, *f.pScore);
                ASSERT_NE(pNext->GetLeadingClef(), nullptr);
                // The bass clef at 25000 went with the deleted bar, so the next bar must now show
                // it at its start to keep its notes reading as before.
                EXPECT_EQ(pNext->GetLeadingClef()->GetKind(), CClefChunk::KIND_BASS);
            } },
        { "split then merge",
            [](F& f, CEditTransaction& t) {
                // Bar 2 is empty here, so after the merge both events of bar 1 are back together.
                // Keeping the split positions matters because the loop below demands that the
                // edited file differ from the first one.
                EXPECT_TRUE(f.Measure(1)->Split(MiddleOfContent(*f.Measure(1)), f.Measure(2), &t));
                // Merged back keeping the split positions (a rescaled merge would restore the file).
                f.Measure(1)->MergeFrom(f.Measure(2), &t, true);
                EXPECT_EQ(f.Measure(1)->CountVerticalEvents(), 2);
            } },
        { "hand over key and clef",
            [](F& f, CEditTransaction& t) {
                // Afterwards bar 1 writes both key and clef itself, and bar 0 no longer holds a
                // leading clef.
                f.Measure(0)->HandOverKeyAndClef(&t, f.Measure(1));
                EXPECT_TRUE(f.Measure(1)->IsFirstUserOfKeySignature());
                ASSERT_NE(f.Measure(1)->GetLeadingClef(), nullptr);
                EXPECT_EQ(f.Measure(0)->GetLeadingClef(), nullptr);
            } },
        { "reorder voices of the staff",
            [event](F& f, CEditTransaction& t) {
                CVerticalEventChunk* pEvent = event(f);
                // Starts at bar 0, yet the event checked is in bar 1: the reordering runs along
                // the staff. Slot 0 held the rest before, so finding a stem there proves the swap.
                CMeasure::ReorderVoices(f.Measure(0), &t, false, false);
                EXPECT_EQ(pEvent->GetVoice(0)->GetTag(), MakeZAVTag("stem"));
            } },
        { "reorder voices of the bar column",
            [event](F& f, CEditTransaction& t) {
                CVerticalEventChunk* pEvent = event(f);
                f.Measure(1)->GetSystem()->ReorderVoices(&t, 0);
                EXPECT_EQ(pEvent->GetVoice(0)->GetTag(), MakeZAVTag("stem"));
            } },
        { "paste an event",
            [event](F& f, CEditTransaction& t) {
                CPasteAssociationsMap map;
                EXPECT_TRUE(event(f)->CopyTo(f.Measure(3), &t, map, nullptr, 100));
                EXPECT_EQ(f.Measure(3)->CountVerticalEvents(), 1);
            } },
        { "paste a measure",
            [](F& f, CEditTransaction& t) {
                CPasteAssociationsMap map;
                f.Measure(1)->CopyTo(f.Measure(6), &t, map, nullptr, 0);
                EXPECT_EQ(f.Measure(6)->CountVerticalEvents(), 2);
                // The map links the id of a source object to what was pasted for it. Later steps
                // of a paste can find the new measure through it.
                EXPECT_EQ(map.FindPastedMeasure(f.Measure(1)->GetObjectId(), 0), f.Measure(6));
            } },
        { "paste a measure that writes its key onto one that writes another",
            [](F& f, CEditTransaction& t) {
                // Gives bar 6 a key of its own first, in the same group. The paste has to replace
                // two sharps by three flats, and the undo has to take back both steps at once.
                f.Measure(6)->SetKey(&t, 2, CKeySignatureChunk::KIND_SHARPS, false);
                CPasteAssociationsMap map;
                f.Measure(0)->CopyTo(f.Measure(6), &t, map, nullptr, 0);
                const CKeySignatureChunk* pKey = f.Measure(6)->GetKeySignature();
                ASSERT_TRUE(f.Measure(6)->IsFirstUserOfKeySignature());
                EXPECT_EQ(pKey->GetCount(), 3);
                EXPECT_EQ(pKey->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS);
                // The key has to be entered in the map as well, and the entry must be the chunk
                // bar 6 really uses after the paste.
                EXPECT_EQ(map.FindPastedObject(f.Measure(0)->GetKeySignature()->GetObjectId()), pKey);
            } },
        { "merge the selected voices into the next event",
            [event](F& f, CEditTransaction& t) {
                CVerticalEventChunk* pEvent = event(f);
                auto* pNext = dynamic_cast<CVerticalEventChunk*>(f.Measure(1)->GetNextVerticalEvent(pEvent));
                ASSERT_NE(pNext, nullptr);
                // The chord is in slot 1 and the next event uses slot 0, so the two do not compete
                // for a slot. The unselected rest stays behind in the old event.
                CDurationChunk* pChord = pEvent->GetVoice(1);
                pChord->Select();
                pEvent->MergeSelectedInto(&t, pNext);
                EXPECT_EQ(pChord->GetVerticalEvent(), pNext);
                EXPECT_EQ(pNext->CountVoices(false), 2);
            } },
        { "insert and remove lyric lines",
            [event](F& f, CEditTransaction& t) {
                CVerticalEventChunk* pEvent = event(f);
                EXPECT_TRUE(pEvent->InsertLyricLine(&t, 0));
                EXPECT_EQ(pEvent->GetLyrics().size(), 3u);
                EXPECT_EQ(pEvent->GetLyric(1).GetText(), CString("Ky"));
                pEvent->RemoveLyricLine(&t, 0);
                pEvent->RemoveLyricLine(&t, 0);
                EXPECT_EQ(pEvent->GetLyrics().size(), 1u);
                EXPECT_EQ(pEvent->GetLyric(0).GetText(), CString("ri"));
                EXPECT_EQ(pEvent->GetLyric(0).GetLine(), 0);
                EXPECT_EQ(f.Measure(1)->GetVerseCount(), 1);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        F f;
        prepare(f);
        const std::vector<BYTE> before = f.Save();
        // Requires exactly one new entry on the undo stack, so that the single undo below reverts
        // the whole edit, including cases made of several steps.
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) { c.edit(f, t); }));
        const std::vector<BYTE> edited = f.Save();
        // An edit that changed nothing would pass the undo and redo comparisons without proving
        // anything.
        EXPECT_FALSE(edited == before);
        // Both files read back into the scores they were saved from.
        const bool bReadsBack = ReopenedScoreBytes(before) == before && ReopenedScoreBytes(edited) == edited;
        EXPECT_TRUE(bReadsBack) << "saved and read back";
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_TRUE(f.Save() == before);
        // Equal bytes alone say little about the links in memory, so the grid of staves and bars
        // is checked separately after the undo.
        EXPECT_TRUE(ScoreGridsHold(*f.pScore));
        ASSERT_TRUE(f.stack.Redo());
        EXPECT_TRUE(f.Save() == edited);
    }
}

} // namespace
} // namespace qm::test
