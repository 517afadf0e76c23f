// Two-chord tremolos and rubato marks: a tremolo binds its stems both ways, follows them onto
// another staff or goes when they part, and comes back whole from undo; a rubato mark takes the
// tempo in force before it and changes it by its per mille.
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/temporubatochunk.h"

#include "editing/pasteassociationsmap.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midinotegroup.h"
#include "score/model/score.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm::test {
namespace {

// A spanner bench that already holds two chords, one in each of two neighbouring measures, so a
// tremolo between them crosses a bar line and is made of two segments.
struct CTremoloBench : CSpannerBench
{
    // Member initializers run in declaration order after the base is built, so both chords are in
    // place before a test body starts and the first stem exists before the second.
    CStemChunk* pFirst = AddChord(0, 4000, 0, { 0x88002, 0x88004 });
    CStemChunk* pSecond = AddChord(1, 4000, 0, { 0x88006 });
    // Creates the tremolo inside Edit, so that one Undo takes it away again, and builds its
    // segments afterwards. The result is null when Create refuses the stems, which is why callers
    // assert on it before use.
    CLongTremoloChunkData* Make()
    {
        CLongTremoloChunkData* pData = nullptr;
        Edit([&] { pData = CLongTremoloChunkData::Create(&context.transaction, pFirst, pSecond); });
        if (pData)
            pData->RebuildSegments();
        return pData;
    }
    // Moves the stem into a new event of the other piano staff's measure.
    void MoveToLowerStaff(CStemChunk* pStem)
    {
        // The target is the measure with the same index on staff 1, so the stem changes staff but
        // keeps its bar, and through the event's position its place in that bar.
        CMeasure* pMeasure
            = context.Manager(0).GetStaff(1)->GetMeasure(Staff()->IndexOfMeasure(pStem->GetMeasure()));
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(pStem->GetPosition());
        pMeasure->AddChunk(pEvent);
        // The new event is already in its measure by now, and the stem has to leave its old event
        // before it joins this one. Neither call receives the transaction, which serves here
        // merely to supply an object id.
        pStem->DetachFromVerticalEvent(false);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    }
};

// Gives the expected notes of a tremolo: the last note of each stem, in the order the stems are
// passed. The order matters because the result is compared as a whole vector.
std::vector<CMidiNote*> TremoloLastNotes(const std::vector<CStemChunk*>& stems)
{
    std::vector<CMidiNote*> notes;
    for (CStemChunk* pStem : stems)
        notes.push_back(pStem->GetLastNote()->GetMidiNote());
    return notes;
}

TEST(LongTremoloTest, BindsBothStemsWithOrWithoutUndo)
{
    CTremoloBench bench;
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    EXPECT_EQ(pTremolo->GetFirstStem(), bench.pFirst);
    EXPECT_EQ(pTremolo->GetOtherStem(bench.pFirst), bench.pSecond);
    EXPECT_EQ(bench.pFirst->GetLongTremolo(), pTremolo);
    EXPECT_TRUE(bench.pFirst->IsFirstOfLongTremolo());
    EXPECT_FALSE(bench.pSecond->IsFirstOfLongTremolo());
    // The first chord has two notes, but just its last one is joined with the second chord's last
    // note in the MIDI tremolo.
    EXPECT_EQ(pTremolo->GetMidiAltTremolo()->GetNotes(), TremoloLastNotes({ bench.pFirst, bench.pSecond }));
    EXPECT_EQ(pTremolo->GetSegments().size(), 2u);
    EXPECT_EQ(pTremolo->GetVoice(), 0);
    EXPECT_FALSE(pTremolo->IsHidden());
    // Hiding one of the two stems is enough to hide the tremolo. SetHidden gets no transaction, so
    // the Undo below still takes back the creation of the tremolo.
    bench.pSecond->SetHidden(true);
    EXPECT_TRUE(pTremolo->IsHidden());
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.pFirst->GetLongTremolo(), nullptr);
    EXPECT_FALSE(bench.pFirst->IsFirstOfLongTremolo());

    // A transaction without an undo stack makes it directly.
    CEditTransaction direct(&bench.context.document, &bench.context.document.GetObjectIdCounter());
    CLongTremoloChunkData* pDirect = CLongTremoloChunkData::Create(&direct, bench.pFirst, bench.pSecond);
    ASSERT_NE(pDirect, nullptr);
    EXPECT_EQ(bench.pSecond->GetLongTremolo(), pDirect);
    EXPECT_EQ(pDirect->GetSecondStem(), bench.pSecond);
    // The single step recorded by Make was undone above and the direct creation adds none, so the
    // count is zero.
    EXPECT_EQ(bench.context.stack.GetUndoCount(), 0);
}

// The strokes run between the stem lines, not between the events' left edges.
TEST(LongTremoloTest, StrokesRunFromStemToStem)
{
    CTremoloBench bench;
    // The side of the first head and the shift of the second stem move both stem lines off their
    // events' left edges. Without them the two x values could coincide and the test could not tell
    // which one the strokes use.
    bench.pFirst->GetFirstNote()->SetSide(1);
    bench.pSecond->SetHorizontalShift(2);
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    pTremolo->LayoutSegments();
    ASSERT_EQ(pTremolo->GetSegments().size(), 2u);
    for (CStemChunk* pStem : { bench.pFirst, bench.pSecond }) {
        // Checks the premise of the test: the stem's own x equals the x worked out from its event
        // and head width, and it differs from the event's x.
        const int nEventX = pStem->GetVerticalEvent()->GetX();
        EXPECT_EQ(pStem->GetX(), pStem->GetX(nEventX, pStem->GetHeadWidth()));
        EXPECT_NE(pStem->GetX(), nEventX);
    }
    // The outer ends are split over the pieces: the first segment holds the start and the last
    // segment holds the end.
    EXPECT_EQ(pTremolo->GetSegments().front()->GetFromX(), bench.pFirst->GetX());
    EXPECT_EQ(pTremolo->GetSegments().back()->GetToX(), bench.pSecond->GetX());
}

// Records the tremolo strokes asked for.
class CTremoloPainter : public CScorePainter
{
public:
    void DrawLongTremolo(int nStrokes, int nLength, int nRise, int nLeftX, int nClipStart, int nClipEnd,
        int nFirstY, bool bStackUpward) override
    {
        // The flag is stored as 1 or 0 so that all eight arguments fit one row of integers and a
        // single comparison covers the whole call.
        calls.push_back(
            { nStrokes, nLength, nRise, nLeftX, nClipStart, nClipEnd, nFirstY, bStackUpward ? 1 : 0 });
    }
    std::vector<std::vector<int>> calls;
};

TEST(LongTremoloTest, EachPieceDrawsItsShareOfTheStrokesBetweenTheStemEnds)
{
    CDrawnObjectPool pool;
    CTremoloBench bench;
    // The negative height makes the second stem point down while the first points up, so the
    // strokes run from a top end to a bottom end and the rise is taken between two different kinds
    // of stem end.
    bench.pSecond->SetStemHeight(-1792);
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    pTremolo->SetStrokes(3);
    pTremolo->LayoutSegments();
    // The first stem points up: its end is its top; the second points down: its bottom.
    EXPECT_EQ(pTremolo->GetFirstEndY(), bench.pFirst->GetTop());
    EXPECT_EQ(pTremolo->GetSecondEndY(), bench.pSecond->GetBottom());
    ASSERT_EQ(pTremolo->GetSegments().size(), 2u);
    EXPECT_FALSE(pTremolo->GetSegments()[0]->AcceptsTool(0x40, 0, 1));
    std::vector<int> indices;
    int nMeasureX = 0;
    // Each piece is built at the left edge of its own measure, so the running x grows by the width
    // of the measure just handled. This relies on the segments being in score order and in
    // adjoining measures. Each piece adds one index to the list.
    for (CLongChunk* pSegment : pTremolo->GetSegments()) {
        pSegment->BuildDrawnObject(pool, nMeasureX, 160, indices, 0);
        nMeasureX += pSegment->GetMeasure()->GetWidth();
    }
    ASSERT_EQ(indices.size(), 2u);
    // The left edge of the first piece is where the whole stroke begins, and it is expected in the
    // draw call of both pieces.
    const int nStart = pool.Get(indices[0])->GetLeft();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CDrawnObject* pObject = pool.Get(indices[i]);
        EXPECT_EQ(pObject->GetTop(), 0x800F00);
        EXPECT_EQ(pObject->GetBottom(), 0x801000);
        CTremoloPainter painter;
        pObject->GetChunk()->Draw(painter, pObject, 0, 0);
        // Both pieces ask for the same full-length strokes with the same start, rise and first
        // end, and differ in the clip range alone, which is the piece's own left and right edge.
        // That way the slanted strokes meet at the bar line instead of starting afresh in the
        // second measure.
        EXPECT_EQ(painter.calls,
            (std::vector<std::vector<int>> {
                { 3, pTremolo->GetTotalLength(), pTremolo->GetSecondEndY() - pTremolo->GetFirstEndY(), nStart,
                    pObject->GetLeft(), pObject->GetRight(), pTremolo->GetFirstEndY(), 0 } }));
    }
}

TEST(LongTremoloTest, IsMarkedOnlyWhenBothChordsAre)
{
    CTremoloBench bench;
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    // Selecting the tremolo itself does not take it along without its chords.
    pTremolo->Select();
    bench.pFirst->Select();
    // Marks are read after CountMarkedParts, so it runs again once the second chord is selected.
    // With one chord selected the chord is marked and the tremolo is not.
    bench.context.Score().CountMarkedParts();
    EXPECT_TRUE(bench.pFirst->IsMarked());
    EXPECT_FALSE(pTremolo->IsMarked());
    bench.pSecond->Select();
    bench.context.Score().CountMarkedParts();
    EXPECT_TRUE(pTremolo->IsMarked());
}

TEST(LongTremoloTest, DeletionRecordsTheStrokesAndUndoRestoresTheWhole)
{
    CTremoloBench bench;
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    // Property 2 is the number of strokes, as the later GetStrokes check shows. It is set before
    // the snapshot, so the undo of a deletion has to bring back this 3 and not just any tremolo.
    ASSERT_TRUE(bench.Edit([&] { pTremolo->ChangeProperty(&bench.context.transaction, 2, 3); }));
    EXPECT_EQ(pTremolo->GetProperty(2), 3);
    const std::vector<BYTE> before = bench.context.Save();
    const DWORD id = pTremolo->GetObjectId();
    struct Case
    {
        const char* pszName;
        bool bByStem;
    };
    // Both cases share one bench, so the second deletion works on the tremolo that the first
    // case's undo brought back.
    for (const Case& c : { Case { "the tremolo", false }, Case { "its stem", true } }) {
        SCOPED_TRACE(c.pszName);
        // The tremolo is looked up by id in every pass, because the object from before a deletion
        // need not be the one that stands in the staff after the undo.
        auto* pData = dynamic_cast<CLongTremoloChunkData*>(bench.Staff()->FindLongChunkData(id));
        ASSERT_NE(pData, nullptr);
        ASSERT_TRUE(bench.Edit([&] {
            // Deleting a stem must take the tremolo along within the same step, so that a single
            // Undo restores both and the saved bytes match the snapshot.
            if (c.bByStem)
                pData->GetSecondStem()->Delete(&bench.context.transaction);
            else
                pData->Delete(&bench.context.transaction, 0);
        }));
        EXPECT_EQ(bench.Staff()->FindLongChunkData(id), nullptr);
        EXPECT_EQ(bench.pFirst->GetLongTremolo(), nullptr);
        ASSERT_TRUE(bench.context.stack.Undo());
        EXPECT_TRUE(bench.context.Save() == before);
        auto* pBack = dynamic_cast<CLongTremoloChunkData*>(bench.Staff()->FindLongChunkData(id));
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->GetStrokes(), 3);
        EXPECT_TRUE(pBack->IsComplete());
        EXPECT_EQ(bench.pFirst->GetLongTremolo(), pBack);
    }
}

TEST(LongTremoloTest, FollowsItsStemsToAnotherStaffOrGoesWhenTheyPart)
{
    // A bench is made anew for each case, since the stems are moved without a transaction and
    // could not be put back by Undo.
    struct Case
    {
        const char* pszName;
        bool bMoveBoth;
    };
    for (const Case& c : { Case { "one stem moved", false }, Case { "both stems moved", true } }) {
        SCOPED_TRACE(c.pszName);
        CTremoloBench bench;
        CLongTremoloChunkData* pTremolo = bench.Make();
        ASSERT_NE(pTremolo, nullptr);
        const DWORD id = pTremolo->GetObjectId();
        CStaff* pLower = bench.context.Manager(0).GetStaff(1);
        bench.MoveToLowerStaff(bench.pSecond);
        if (c.bMoveBoth)
            bench.MoveToLowerStaff(bench.pFirst);
        // The stems have already moved when the spanners are recreated, and the call goes to the
        // staff where the tremolo began. It either hands the tremolo over or drops it, depending
        // on whether both stems now share a staff.
        bench.Edit([&] { bench.Staff()->RecreateSpanners(&bench.context.transaction); });
        if (c.bMoveBoth) {
            // The pointer comparison requires the very same object on the lower staff, not a copy
            // under the same id.
            EXPECT_EQ(pLower->FindLongChunkData(id), pTremolo);
            EXPECT_EQ(bench.Staff()->FindLongChunkData(id), nullptr);
        } else {
            EXPECT_EQ(bench.Staff()->FindLongChunkData(id), nullptr);
            // Once the tremolo is dropped, the stem that stayed and the stem that moved must both
            // have lost their link to it.
            EXPECT_EQ(bench.pFirst->GetLongTremolo(), nullptr);
            EXPECT_EQ(bench.pSecond->GetLongTremolo(), nullptr);
        }
    }
}

TEST(LongTremoloTest, PastedCopyKeepsTheStrokesOnThePastedStems)
{
    CTremoloBench bench;
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    ASSERT_TRUE(bench.Edit([&] { pTremolo->ChangeProperty(&bench.context.transaction, 2, 2); }));
    // Plain chords stand in for pasted ones. Both lie in bar 4, so the copy does not depend on the
    // original's bar distance or pitches.
    CStemChunk* pCopyFirst = bench.AddChord(4, 4000, 0, { 0x88002 });
    CStemChunk* pCopySecond = bench.AddChord(4, 9000, 0, { 0x88004 });
    CPasteAssociationsMap map;
    // The map leads from the id of an original stem to its pasted counterpart, which is how CopyTo
    // finds the stems for the new tremolo.
    map.AddPastedObject(bench.pFirst->GetObjectId(), pCopyFirst);
    map.AddPastedObject(bench.pSecond->GetObjectId(), pCopySecond);
    ASSERT_TRUE(bench.Edit([&] { pTremolo->CopyTo(bench.Staff(), &bench.context.transaction, &map, 0, 0); }));
    auto* pCopy = dynamic_cast<CLongTremoloChunkData*>(pCopyFirst->GetLongTremolo());
    // The copy is reached through the pasted stem, which proves the link from that side, and it
    // must be a new object beside the original.
    ASSERT_TRUE(pCopy && pCopy != pTremolo);
    EXPECT_EQ(pCopy->GetSecondStem(), pCopySecond);
    EXPECT_EQ(pCopy->GetStrokes(), 2);
    // The copy was made in one Edit, so this Undo removes the tremolo while the pasted chords
    // stay.
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pCopyFirst->GetLongTremolo(), nullptr);
}

TEST(LongTremoloTest, RecordRoundTripsAndAStrokesByteOf0xFFReads255)
{
    CByteBuilder record;
    // The length adds up the fields that follow: 13 bytes are three 32-bit values and one byte,
    // and 9 bytes are the two stem ids, here 7 and 8, and the strokes byte. A change to the fields
    // must change this sum too. The strokes byte is unsigned, so 0xFF is 255 and not -1.
    record.Frame("tre-", 10 + 13 + 9, 91).U32(0).U32(0).U32(0).U8(0).U32(7).U32(8).U8(0xFF);
    std::unique_ptr<CScoreObject> pObject = ReadOneRecord(record.bytes, 586);
    auto* pTremolo = dynamic_cast<CLongTremoloChunkData*>(pObject.get());
    ASSERT_NE(pTremolo, nullptr);
    EXPECT_EQ(pTremolo->GetStrokes(), 255);
    // Without its stems it is hidden and incomplete, and writes 0 for them.
    EXPECT_TRUE(pTremolo->IsHidden());
    EXPECT_FALSE(pTremolo->IsComplete());
    CZAVWriter writer;
    pTremolo->Write(writer);
    CByteBuilder expected;
    // Equal to the record read, except that ids 7 and 8 have become 0 because no stems were ever
    // attached. The strokes byte is written back unchanged.
    expected.Frame("tre-", 10 + 13 + 9, 91).U32(0).U32(0).U32(0).U8(0).U32(0).U32(0).U8(0xFF);
    EXPECT_EQ(WrittenBytes(writer), expected.bytes);
    ReadEveryTruncatedRecord(record.bytes);
}

// A damaged file may name stems another tremolo holds: the second tremolo does not take them, so
// dropping it leaves the first one's links whole (before, the stems forgot their tremolo and the
// tremolo outlived them).
TEST(LongTremoloTest, ARecordNamingHeldStemsDoesNotTakeThem)
{
    CTremoloBench bench;
    CLongTremoloChunkData* pTremolo = bench.Make();
    ASSERT_NE(pTremolo, nullptr);
    CByteBuilder record;
    // The record carries the real ids of the bench's stems, so the attach calls below are refused
    // because the stems are held and not because the ids fail to match.
    record.Frame("tre-", 10 + 13 + 9, 91)
        .U32(0)
        .U32(0)
        .U32(0)
        .U8(0)
        .U32(bench.pFirst->GetObjectId())
        .U32(bench.pSecond->GetObjectId())
        .U8(2);
    std::unique_ptr<CScoreObject> pObject = ReadOneRecord(record.bytes, 586);
    auto* pIntruder = dynamic_cast<CLongTremoloChunkData*>(pObject.get());
    ASSERT_NE(pIntruder, nullptr);
    pIntruder->AttachChild(bench.pFirst);
    pIntruder->AttachChild(bench.pSecond);
    EXPECT_FALSE(pIntruder->IsComplete());
    // Destroys the second tremolo, so pIntruder must not be used after this. Its destruction must
    // not clear links that belong to the first one.
    pObject.reset();
    EXPECT_EQ(bench.pFirst->GetLongTremolo(), pTremolo);
    EXPECT_EQ(bench.pSecond->GetLongTremolo(), pTremolo);
    EXPECT_TRUE(pTremolo->IsComplete());
}

// --- Rubato marks --------------------------------------------------------------------------------

struct CRubatoBench : CSpannerBench
{
    // Inserts an ordinary tempo mark to serve as the base for a rubato. It is given no
    // transaction, so the tests can count undo steps without it. Returns null if the insertion
    // fails.
    CTempoMarkChunk* AddMark(int nStaff, int nBar, int nPosition, int nBpm)
    {
        CMeasure* pMeasure = context.Manager(0).GetStaff(nStaff)->GetMeasure(nBar);
        CTempoMarkChunk* pMark
            = CTempoMarkChunk::Insert(nullptr, pMeasure, nPosition, context.transaction.NewObjectId());
        if (pMark)
            pMark->SetValues(4, 0, nBpm, true);
        return pMark;
    }
    // Creates the rubato mark in one Edit, so its creation is an undo step of its own. Returns
    // null if the creation fails.
    CTempoRubatoChunk* AddRubato(int nBar, int nPosition, int nRubato)
    {
        CTempoRubatoChunk* pRubato = nullptr;
        Edit([&] {
            pRubato = CTempoRubatoChunk::Create(
                &context.transaction, Measure(nBar), nPosition, context.transaction.NewObjectId(), nRubato);
        });
        return pRubato;
    }
};

TEST(TempoRubatoTest, TheTempoIsTheEarlierTempoChangedByTheRubato)
{
    struct Case
    {
        int nBase;
        int nRubato;
        int nTempo;
    };
    // The tempo is the base times (1000 + rubato) / 1000, rounded to the nearest whole number: 100
    // with 150 gives 115, 90 with -150 gives 76.5 and so 77, and 120 with 5 gives 120.6 and so
    // 121.
    const Case cases[] = { { 100, 150, 115 }, { 90, -150, 77 }, { 100, 0, 100 }, { 120, 5, 121 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRubato);
        CRubatoBench bench;
        // The mark is on the other staff of the part, a bar earlier.
        ASSERT_NE(bench.AddMark(1, 1, 0, c.nBase), nullptr);
        CTempoRubatoChunk* pRubato = bench.AddRubato(2, 8000, c.nRubato);
        ASSERT_NE(pRubato, nullptr);
        EXPECT_EQ(pRubato->GetRubato(), c.nRubato);
        EXPECT_EQ(pRubato->GetBaseTempo(), c.nBase);
        EXPECT_EQ(pRubato->GetTempo(), c.nTempo);
    }
    // A mark at the same place is not earlier: the score's default tempo is the base.
    CRubatoBench bench;
    bench.AddMark(1, 2, 8000, 100);
    CTempoRubatoChunk* pRubato = bench.AddRubato(2, 8000, 0);
    ASSERT_NE(pRubato, nullptr);
    EXPECT_EQ(pRubato->GetBaseTempo(), bench.context.Score().GetDefaultQuarterTempo());
    // Outside a score: 120.
    EXPECT_EQ(CTempoRubatoChunk(1).GetBaseTempo(), 120);
}

TEST(TempoRubatoTest, SetTempoStoresTheClampedRubatoAsOneStep)
{
    CRubatoBench bench;
    bench.AddMark(0, 0, 4000, 100);
    CTempoRubatoChunk* pRubato = bench.AddRubato(1, 0, 0);
    ASSERT_NE(pRubato, nullptr);
    const int nSteps = bench.context.stack.GetUndoCount();
    // The mark's tempo is already 100, so the call succeeds but must not leave an empty step on
    // the undo stack.
    EXPECT_TRUE(pRubato->SetTempo(&bench.context.transaction, 100));
    EXPECT_EQ(bench.context.stack.GetUndoCount(), nSteps);
    // Going from 100 to 130 would need 300 per mille, which is cut to the limit of 150. The mark
    // then plays at 115, not at the 130 asked for.
    EXPECT_TRUE(pRubato->SetTempo(&bench.context.transaction, 130));
    EXPECT_EQ(pRubato->GetRubato(), 150);
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(),
        CString("Tempo rubato properties"));
    EXPECT_TRUE(pRubato->SetTempo(&bench.context.transaction, 95));
    // Both -50 and -55 read back as 95: 100 with -55 gives 94.5, which rounds up just as 76.5 does
    // in the test above. The value stored is -55.
    EXPECT_EQ(pRubato->GetRubato(), -55);
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pRubato->GetRubato(), 150);
    // Undoing the creation removes the mark.
    const DWORD id = pRubato->GetObjectId();
    // The first of these two undos takes back the change to 150, the second the creation. The id
    // was read beforehand because the mark may not outlive them.
    ASSERT_TRUE(bench.context.stack.Undo());
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.Measure(1)->FindChunk(id), nullptr);
}

TEST(TempoRubatoTest, TheViewsBandMapsOntoTheRubatoRange)
{
    struct Case
    {
        int y;
        int nRubato;
    };
    // The band is 5632 units high and covers 300 per mille, so its middle, 2816 above the lower
    // edge, is 0. A greater y means a greater rubato, and values outside the band, even the
    // largest 32-bit integer, stop at the nearer limit.
    const Case fromY[]
        = { { 0x7FF900, -150 }, { 0x800F00, 150 }, { 0x7FF900 + 2816, 0 }, { 0, -150 }, { 0x7FFFFFFF, 150 } };
    for (const Case& c : fromY)
        EXPECT_EQ(CTempoRubatoChunk::RubatoFromY(c.y), c.nRubato) << c.y;
    // The way back uses the same band: 0 lies at 0x7FF900 + 2816 = 0x800400, and a rubato of 1000
    // is cut to 150 and so lands on the upper edge.
    const Case toY[] = { { 0x800400, 0 }, { 0x7FF900, -150 }, { 0x800F00, 150 }, { 0x800F00, 1000 } };
    for (const Case& c : toY)
        EXPECT_EQ(CTempoRubatoChunk::RubatoToY(c.nRubato), c.y) << c.nRubato;
}

// Records the rubato values written.
class CRubatoPainter : public CScorePainter
{
public:
    void DrawTempoRubato(int x, int y, int nRubato) override { calls.push_back({ x, y, nRubato }); }
    std::vector<std::vector<int>> calls;
};

TEST(TempoRubatoTest, AMarkStandsAboveTheStaffAtItsPositionAndWritesItsValue)
{
    CDrawnObjectPool pool;
    CRubatoBench bench;
    CTempoRubatoChunk* pRubato = bench.AddRubato(1, 8192, -40);
    ASSERT_NE(pRubato, nullptr);
    EXPECT_EQ(pRubato->GetPitch(), 0x8800C00) << "1024 above the top line";
    constexpr int kSpacing = 160;
    std::vector<int> indices;
    pRubato->BuildDrawnObject(pool, 500, kSpacing, indices, 0);
    ASSERT_EQ(indices.size(), 1u);
    CDrawnObject* pObject = pool.Get(indices[0]);
    // The mark is built with its measure at x 500, so the expected x has to be worked out from the
    // same 500.
    const int x = bench.Measure(1)->GetXOfPosition(8192, 500);
    EXPECT_EQ(pObject->GetRefX(), x);
    // The box is not centred on the mark: with a spacing of 160 it reaches 80 to the left and 1280
    // to the right, which leaves room for the written value.
    EXPECT_EQ(pObject->GetLeft(), x - kSpacing / 2);
    EXPECT_EQ(pObject->GetRight(), x + 8 * kSpacing);
    EXPECT_EQ(pObject->GetTop(), 0x8800C00);
    EXPECT_EQ(pObject->GetBottom(), 0x8800C00 + 1536);
    CRubatoPainter painter;
    pRubato->Draw(painter, pObject, 0, 0);
    // With both draw offsets at 0, the painter receives the mark's own x and height unchanged, and
    // the rubato with its sign.
    EXPECT_EQ(painter.calls, (std::vector<std::vector<int>> { { x, 0x8800C00, -40 } }));
}

TEST(TempoRubatoTest, RecordRoundTrips)
{
    CByteBuilder record;
    // The length counts three 32-bit values, one byte and the 4-byte rubato. The negative rubato
    // is stored as its unsigned bit pattern and has to come back as a signed -120.
    record.Frame("temr", 10 + 12 + 1 + 4, 91).U32(0).U32(9000).U32(0x8800D00).U8(1).U32(DWORD(-120));
    std::unique_ptr<CScoreObject> pObject = ReadOneRecord(record.bytes, 586);
    auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(pObject.get());
    ASSERT_NE(pRubato, nullptr);
    EXPECT_EQ(pRubato->GetRubato(), -120);
    EXPECT_EQ(pRubato->GetPosition(), 9000);
    ReadEveryTruncatedRecord(record.bytes);
}

} // namespace
} // namespace qm::test
