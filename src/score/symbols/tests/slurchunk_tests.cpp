// Slurs: a new slur's values, its record (read back byte for byte, old heights without staff
// bits), the arc's control-height rules and handle drags, the chords it collects with their MIDI
// notes, the end kept behind the last chord, deletion and its undo, the curve after a chord edit,
// pasted copies and the recorded drawing.
#include "score/symbols/slurchunk.h"

#include "editing/pasteassociationsmap.h"
#include "editing/spannervalueoperations.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"
#include "score/model/longchunkend.h"
#include "score/model/part.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// The spanner bench with slurs made through their creation.
struct CSlurFixture : CSpannerBench
{
    // Creates the slur through the recorded transaction and then rebuilds its segments, because
    // the tests read them straight away. The result is null when creation makes no slur, so
    // callers check it before use.
    CSlurChunkData* Slur(int nStartBar, int nStartPosition, int nEndBar, int nEndPosition)
    {
        CSlurChunkData* pSlur = nullptr;
        Edit([&] {
            pSlur = CSlurChunkData::Create(
                &context.transaction, Measure(nStartBar), nStartPosition, Measure(nEndBar), nEndPosition);
        });
        if (pSlur)
            pSlur->RebuildSegments();
        return pSlur;
    }
};

// The slur's saved bytes, used to compare a slur with its copy read back and to show that an
// operation left it unchanged.
std::vector<BYTE> SlurRecord(CSlurChunkData& slur)
{
    CZAVWriter writer;
    slur.Write(writer);
    return WrittenBytes(writer);
}

TEST(SlurTest, ANewSlurAndItsRecord)
{
    CSlurFixture f;
    CSlurChunkData* pSlur = f.Slur(0, 1000, 1, 20000);
    ASSERT_NE(pSlur, nullptr);
    EXPECT_EQ(pSlur->GetStartHeight(), 0x08800A00);
    EXPECT_EQ(pSlur->GetEndHeight(), 0x08800A00);
    // Points 1 and 2 are control points kept relative to the ends: x counts inwards from the start
    // or the end, and y counts up from that end's height. Points 0 and 3 hold the heights of the
    // ends themselves.
    EXPECT_EQ(pSlur->GetPoint(1), (TArcPoint { 600, 375 }));
    EXPECT_EQ(pSlur->GetPoint(2), (TArcPoint { 600, 375 }));
    EXPECT_EQ(pSlur->GetVoice(), -1);
    EXPECT_EQ(pSlur->GetExtendDuration(), 25);
    EXPECT_FALSE(pSlur->IsExtendMarked());
    EXPECT_FALSE(pSlur->IsBelow());
    ASSERT_EQ(pSlur->GetSegments().size(), 2u);
    EXPECT_TRUE(pSlur->GetSegments()[0]->GetTag() == CSlurChunk::TAG);
    EXPECT_EQ(pSlur->GetSegments()[1]->GetMeasure(), f.Measure(1));

    // Voice 2, extension off, extra flag, odd points: written and read back byte for byte.
    pSlur->SetVoiceDirect(2);
    // The flag argument is the reverse of IsExtendMarked: false here reads back as marked below.
    pSlur->SetExtendDuration(40, false);
    pSlur->SetPointDirect(1, { 300, -700 });
    const std::vector<BYTE> record = SlurRecord(*pSlur);
    std::unique_ptr<CScoreObject> pRead = ReadOneRecord(record, 586);
    auto* pBack = dynamic_cast<CSlurChunkData*>(pRead.get());
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetVoice(), 2);
    EXPECT_EQ(pBack->GetExtendDuration(), 40);
    EXPECT_TRUE(pBack->IsExtendMarked());
    EXPECT_EQ(pBack->GetPoint(1), (TArcPoint { 300, -700 }));
    // Past the staff and end ids, which the read object holds as links still.
    const std::vector<BYTE> backRecord = SlurRecord(*pBack);
    // The comparison below takes as many bytes from the second record as the first one has, so
    // equal sizes must be certain before it runs.
    ASSERT_EQ(backRecord.size(), record.size());
    EXPECT_TRUE(std::equal(record.begin() + 22, record.end(), backRecord.begin() + 22));
    ReadEveryTruncatedRecord(record);

    // Heights without staff bits read as own-staff heights; voice 0xFF reads as all voices.
    CByteBuilder old;
    // In the length, 13 covers the three U32 and one U8 written here, 32 the eight values that
    // follow and 3 the closing bytes. The eight values are four points as x and y, so the start
    // height comes second and the end height last.
    old.Frame("slu-", 10 + 13 + 32 + 3, 77).U32(0).U32(0).U32(0).U8(0);
    for (int value : { 0, 0x800A00, 600, 375, 600, 375, 9, 0x800A00 })
        old.U32(DWORD(value));
    // The voice is a single byte in the record, so 0xFF has to be turned into -1; with 7 in the
    // last byte the extra flag comes back set.
    old.U8(0xFF).U8(25).U8(7);
    std::unique_ptr<CScoreObject> pOld = ReadOneRecord(old.bytes, 586);
    auto* pOldSlur = dynamic_cast<CSlurChunkData*>(pOld.get());
    ASSERT_NE(pOldSlur, nullptr);
    // Reading adds 0x08000000 to a bare height: 0x800A00 becomes 0x08800A00, the height a new slur
    // starts with.
    EXPECT_EQ(pOldSlur->GetStartHeight(), 0x08800A00);
    EXPECT_EQ(pOldSlur->GetEndHeight(), 0x08800A00);
    EXPECT_EQ(pOldSlur->GetVoice(), -1);
    EXPECT_TRUE(pOldSlur->GetExtraFlag());
}

// Which tools act on a slur; a Control click (extra bit 1) takes it under any tool.
TEST(SlurTest, ItAcceptsLegatoTheSelectingModesAndAControlClick)
{
    CSlurFixture f;
    CSlurChunkData* pSlur = f.Slur(0, 1000, 1, 20000);
    ASSERT_NE(pSlur, nullptr);
    ASSERT_FALSE(pSlur->GetSegments().empty());
    // The columns are the mode, the tool, the extra bits and the expected answer. The first two
    // rows differ only in the Control bit and the two erasing rows only in the tool, so each pair
    // shows the effect of one input.
    ExpectToolAnswers(*pSlur->GetSegments()[0],
        {
            { "another tool adding", 0x10, 16402, 0, false },
            { "Control click with another tool", 0x10, 16402, 1, true },
            { "erasing with Legato", 0x40, 16436, 0, true },
            { "erasing with a note tool", 0x40, 16402, 0, false },
            { "voice mode", 0x400, 16402, 0, true },
            { "hidden view, no tool", 0x10010, 0, 0, true },
        });
}

// With ends 600 apart, one control height becomes 450, three quarters of the difference, and the
// other 375, five eighths. The larger one goes to the lower end of an arc above and to the higher
// end of an arc below, where the curve has further to bend; level ends give 512 to both. The sign
// of y1 picks the side, while its size of 100 is replaced.
TEST(SlurTest, ControlHeightsFollowTheEnds)
{
    struct Case
    {
        const char* pszName;
        int a;
        int b;
        int y1;
        int nExpected1;
        int nExpected2;
    };
    const Case cases[] = {
        { "600 apart, descending, below", 0x08800A00, 0x08800A00 - 600, -100, -450, -375 },
        { "600 apart, descending, above", 0x08800A00, 0x08800A00 - 600, 100, 375, 450 },
        { "600 apart, ascending, above", 0x08800A00, 0x08800A00 + 600, 100, 450, 375 },
        { "600 apart, ascending, below", 0x08800A00, 0x08800A00 + 600, -100, -375, -450 },
        { "level, below", 0x08800A00, 0x08800A00, -100, -512, -512 },
        { "level, above", 0x08800A00, 0x08800A00, 100, 512, 512 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSlurChunkData slur(1);
        slur.SetPointDirect(0, { 0, c.a });
        slur.SetPointDirect(3, { 0, c.b });
        slur.SetPointDirect(1, { 600, c.y1 });
        slur.SetPointDirect(2, { 600, c.y1 });
        slur.AdjustControlHeights(nullptr);
        EXPECT_EQ(slur.GetPoint(1), (TArcPoint { 600, c.nExpected1 }));
        EXPECT_EQ(slur.GetPoint(2), (TArcPoint { 600, c.nExpected2 }));
    }
    CSlurChunkData slur(1);
    // Here false means downwards, whereas in RecalcCurve it is true that puts the slur below.
    slur.SetBulge(nullptr, false);
    EXPECT_EQ(slur.GetPoint(1).y, -375);
    EXPECT_EQ(slur.GetPoint(2).y, -375);
    EXPECT_TRUE(slur.IsBelow());
}

TEST(SlurTest, DraggingACurveHandleRecordsOnePointChange)
{
    CSlurFixture f;
    CSlurChunkData* pSlur = f.Slur(0, 1000, 0, 20000);
    ASSERT_NE(pSlur, nullptr);
    const int a = pSlur->GetStartHeight();
    struct Case
    {
        int nHeight;
        // Expected offset from the start height, kept at least 256, one staff step, away from it.
        // A drag to exactly the start height counts as downwards and gives -256.
        int nExpected;
    };
    // The control point keeps at least a step from the start height, on the side dragged to.
    const Case cases[]
        = { { a, -256 }, { a + 100, 256 }, { a - 100, -256 }, { a + 900, 900 }, { a - 600, -600 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHeight - a);
        pSlur->SetMoving(false);
        pSlur->DragHandle(nullptr, 1, 500, 500, c.nHeight, nullptr);
        EXPECT_EQ(pSlur->GetPoint(1), (TArcPoint { 600, c.nExpected }));
    }

    // A drag through several steps in one group leaves one operation per point; undo returns to
    // the points before the drag.
    const TArcPoint before1 = pSlur->GetPoint(1);
    const TArcPoint before2 = pSlur->GetPoint(2);
    pSlur->SetMoving(false);
    f.context.transaction.BeginGroup(44054);
    TDragInfo drag;
    drag.nKind = CSlurChunkData::HANDLE_BASE + 1;
    // x is measured from the first drag position, 1010, and y from the start height: the last
    // step, at 1050 and a + 1500, gives 600 + 40 = 640 and 1500.
    for (int step = 1; step <= 5; ++step)
        pSlur->GetSegments()[0]->OnDrag(drag, 1000 + step * 10, a + step * 300, &f.context.transaction);
    drag.nKind = CSlurChunkData::HANDLE_BASE + 2;
    // Handle 2 counts x back from the end, still against 1010: 990 is 20 to the left, so 600
    // becomes 620.
    pSlur->GetSegments()[0]->OnDrag(drag, 990, a - 1000, &f.context.transaction);
    f.context.transaction.EndGroup();
    pSlur->SetMoving(true);
    EXPECT_EQ(pSlur->GetPoint(1), (TArcPoint { 640, 1500 }));
    EXPECT_EQ(pSlur->GetPoint(2), (TArcPoint { 620, -1000 }));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pSlur->GetPoint(1), before1);
    EXPECT_EQ(pSlur->GetPoint(2), before2);

    // Changes of one point merge; points 0 and 3 do not merge with each other.
    COpArcChangePoint first(pSlur, 0, { 0, 5 });
    COpArcChangePoint same(pSlur, 0, { 0, 6 });
    COpArcChangePoint other(pSlur, 3, { 0, 5 });
    pSlur->SetPointDirect(0, { 0, 5 });
    // Built after point 0 has taken the first operation's value, so its old point is that
    // operation's new one and the two chain. The operation named same was built earlier and still
    // starts from the original point, so it cannot follow on.
    COpArcChangePoint next(pSlur, 0, { 0, 7 });
    EXPECT_TRUE(first.CanMerge(next));
    EXPECT_FALSE(first.CanMerge(same));
    EXPECT_FALSE(first.CanMerge(other));
}

TEST(SlurTest, ItCollectsTheChordsOfItsVoiceWithTheirMidiNotes)
{
    CSlurFixture f;
    // The first two chords share a position in different voices; the one in bar 2 lies past the
    // slur's end.
    CStemChunk* pFirst = f.AddChord(0, 2000, 0, { 0x88004 });
    CStemChunk* pLower = f.AddChord(0, 2000, 1, { 0x88000, 0x88002 });
    CStemChunk* pSecond = f.AddChord(1, 8000, 0, { 0x88006 });
    CStemChunk* pOutside = f.AddChord(2, 8000, 0, { 0x88006 });
    // Created up to 30000, but collecting the chords pulls the end back to 8001, one unit behind
    // the last chord at 8000.
    CSlurChunkData* pSlur = f.Slur(0, 1000, 1, 30000);
    ASSERT_NE(pSlur, nullptr);
    EXPECT_EQ(pSlur->GetStems(), (std::vector<CStemChunk*> { pFirst, pLower, pSecond }));
    // The end moved behind the last chord.
    EXPECT_EQ(pSlur->GetEnd()->GetPosition(), 8001);
    // Flattens the chords to MIDI notes in stem order and then note order, which is the order the
    // MIDI slur must keep.
    const auto midiNotes = [](const std::vector<CStemChunk*>& stems) {
        std::vector<CMidiNote*> notes;
        for (CStemChunk* pStem : stems)
            for (CNoteChunk* pNote : pStem->GetNotes())
                notes.push_back(pNote->GetMidiNote());
        return notes;
    };
    ASSERT_NE(pSlur->GetMidiSlur(), nullptr);
    EXPECT_EQ(pSlur->GetMidiSlur()->GetNotes(), midiNotes({ pFirst, pLower, pSecond }));
    EXPECT_TRUE(std::find(pFirst->GetStemSpanners().begin(), pFirst->GetStemSpanners().end(), pSlur)
        != pFirst->GetStemSpanners().end());
    EXPECT_TRUE(pOutside->GetStemSpanners().empty());
    EXPECT_TRUE(pSlur->IsStartEvent(pFirst->GetVerticalEvent()));
    EXPECT_TRUE(pSlur->IsEndEvent(pSecond->GetVerticalEvent()));

    // Voice 0 only: the lower chord leaves, with its MIDI notes.
    ASSERT_TRUE(f.Edit([&] { pSlur->ChangeVoice(&f.context.transaction, 0); }));
    EXPECT_EQ(pSlur->GetStems(), (std::vector<CStemChunk*> { pFirst, pSecond }));
    EXPECT_EQ(pSlur->GetMidiSlur()->GetNotes(), midiNotes({ pFirst, pSecond }));
    // Slur and chord list each other, so leaving the slur must clear the chord's side as well.
    EXPECT_TRUE(pLower->GetStemSpanners().empty());

    // A chord that goes leaves the slur; the rest are kept.
    ASSERT_TRUE(f.Edit([&] { pSecond->Delete(&f.context.transaction); }));
    EXPECT_EQ(pSlur->GetStems(), (std::vector<CStemChunk*> { pFirst }));
    EXPECT_EQ(pSlur->GetMidiSlur()->GetNotes(), midiNotes({ pFirst }));
    // A full refresh must give the same notes as the removal just did.
    pSlur->UpdateMidi();
    EXPECT_EQ(pSlur->GetMidiSlur()->GetNotes(), midiNotes({ pFirst }));

    // The recalculated curve lies below the chords and bulges down.
    f.AddChord(1, 8000, 0, { 0x88006 });
    ASSERT_TRUE(f.Edit([&] { pSlur->RecalcCurve(&f.context.transaction, true); }));
    EXPECT_EQ(pSlur->GetStems().size(), 2u);
    // The start clears both chords at its position, even the one in voice 1 that the slur no
    // longer holds: it lies 512, two staff steps, under the lower of the two bottoms.
    EXPECT_EQ(pSlur->GetStartHeight(), std::min(pFirst->GetBottom(), pLower->GetBottom()) - 512);
    EXPECT_TRUE(pSlur->IsBelow());
    ASSERT_TRUE(f.Edit([&] { pSlur->RecalcCurve(&f.context.transaction, false); }));
    EXPECT_FALSE(pSlur->IsBelow());
    // With false the curve goes above, and the end sits two steps over the last chord's top.
    EXPECT_EQ(pSlur->GetEndHeight(), pSlur->GetStems().back()->GetTop() + 512);
}

TEST(SlurTest, AStemAddedOrRemovedByHandCarriesItsMidiNotesAndMeasure)
{
    CSlurFixture f;
    CSlurChunkData* pSlur = f.Slur(0, 1000, 1, 30000);
    ASSERT_NE(pSlur, nullptr);
    ASSERT_NE(pSlur->GetMidiSlur(), nullptr);
    ASSERT_TRUE(pSlur->GetStems().empty());
    // Bar 2 lies beyond the slur's end in bar 1, so the slur does not collect this chord itself
    // and only AddStem links it.
    CStemChunk* pStem = f.AddChord(2, 4000, 0, { 0x88002, 0x88006 });
    std::vector<CMidiNote*> notes;
    for (CNoteChunk* pNote : pStem->GetNotes())
        notes.push_back(pNote->GetMidiNote());
    const int nQueuedBefore = f.midiMeasures[2].GetInvalidateCount();

    pSlur->AddStem(pStem);
    // Adding the same chord twice must leave one entry on each side and no doubled MIDI notes.
    pSlur->AddStem(pStem);
    EXPECT_EQ(pSlur->GetStems(), (std::vector<CStemChunk*> { pStem }));
    EXPECT_EQ(pStem->GetStemSpanners().size(), 1u);
    EXPECT_EQ(pSlur->GetMidiSlur()->GetNotes(), notes);
    // Linking must invalidate the MIDI measure of the chord's own bar, here one that the slur does
    // not reach. The earlier count was read after the chord was made, so only AddStem can have
    // raised it.
    EXPECT_GT(f.midiMeasures[2].GetInvalidateCount(), nQueuedBefore);

    pSlur->RemoveStem(pStem);
    EXPECT_TRUE(pSlur->GetStems().empty());
    EXPECT_TRUE(pStem->GetStemSpanners().empty());
    EXPECT_TRUE(pSlur->GetMidiSlur()->GetNotes().empty());
}

TEST(SlurTest, TheCurveReachesPastItsEndsByFractionsOfTheLineSpacing)
{
    // Start: nine sixteenths of the spacing, negative; end: three quarters of nine eighths, each
    // step truncated.
    const struct
    {
        int nSpacing;
        int nStart;
        int nEnd;
    } cases[] = { { 160, -90, 135 }, { 10, -5, 8 }, { 100, -56, 84 }, { 1, 0, 0 }, { 0, 0, 0 } };
    // For 160 the start is 160 * 9 / 16 = 90, negated, and the end 160 * 9 / 8 = 180, then 180 * 3
    // / 4 = 135. For 10 the start is 90 / 16 = 5, negated, and the end 90 / 8 = 11, then 33 / 4 =
    // 8.
    CSlurChunkData slur(1);
    for (const auto& c : cases) {
        EXPECT_EQ(slur.GetStartOverhang(c.nSpacing), c.nStart) << c.nSpacing;
        EXPECT_EQ(slur.GetEndOverhang(c.nSpacing), c.nEnd) << c.nSpacing;
        EXPECT_EQ(slur.GetStartExtension(c.nSpacing), c.nStart) << c.nSpacing;
        EXPECT_EQ(slur.GetEndExtension(c.nSpacing), c.nEnd) << c.nSpacing;
    }
}

TEST(SlurTest, TransposingAChordBendsItsSlurAwayFromTheStem)
{
    CSlurFixture f;
    CStemChunk* pFirst = f.AddChord(0, 2000, 0, { 0x88001 });
    CStemChunk* pLast = f.AddChord(0, 9000, 0, { 0x88002 });
    CSlurChunkData* pSlur = f.Slur(0, 1000, 0, 20000);
    ASSERT_NE(pSlur, nullptr);
    // The passes build on each other: the second raises the already transposed chord by another
    // eight steps, nine in all.
    for (int nSteps : { 1, 8 }) {
        SCOPED_TRACE(nSteps);
        ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pFirst->Transpose(&f.context.transaction, nSteps, 0)); }));
        // A stem that points up leaves the heads at the bottom, so the slur goes below; with the
        // stem down it goes above.
        const bool bBelow = !pFirst->IsStemDown();
        EXPECT_EQ(pSlur->IsBelow(), bBelow);
        // The first chord's stem sets the side for both ends, and each end keeps two staff steps,
        // 512, clear of its own chord.
        EXPECT_EQ(pSlur->GetStartHeight(), bBelow ? pFirst->GetBottom() - 512 : pFirst->GetTop() + 512);
        EXPECT_EQ(pSlur->GetEndHeight(), bBelow ? pLast->GetBottom() - 512 : pLast->GetTop() + 512);
    }
}

TEST(SlurTest, DraggingANoteHeadBendsItsSlurAwayFromTheStem)
{
    CSlurFixture f;
    CStemChunk* pFirst = f.AddChord(0, 2000, 0, { 0x88001 });
    CStemChunk* pLast = f.AddChord(0, 9000, 0, { 0x88002 });
    CSlurChunkData* pSlur = f.Slur(0, 1000, 0, 20000);
    ASSERT_NE(pSlur, nullptr);
    CNoteChunk* pNote = pFirst->GetNotes().front();
    TDragInfo drag;
    drag.nKind = CNoteChunk::HANDLE_HEAD;
    // Up past the middle line, where the stem turns down.
    for (int nCode : { 0x88009, 0x88000 }) {
        SCOPED_TRACE(nCode);
        // Heights are note codes shifted left by 8 bits, which makes one staff step 256: code
        // 0x88009 is height 0x08800900.
        ASSERT_TRUE(f.Edit([&] { pNote->OnDrag(drag, 0, nCode << 8, &f.context.transaction); }));
        ASSERT_EQ(pNote->GetCode(), nCode);
        const bool bBelow = !pFirst->IsStemDown();
        EXPECT_EQ(pSlur->IsBelow(), bBelow);
        EXPECT_EQ(pSlur->GetStartHeight(), bBelow ? pFirst->GetBottom() - 512 : pFirst->GetTop() + 512);
        EXPECT_EQ(pSlur->GetEndHeight(), bBelow ? pLast->GetBottom() - 512 : pLast->GetTop() + 512);
    }
}

TEST(SlurTest, RestsOnlyLeaveTheCurveAlone)
{
    CSlurFixture f;
    // Built by hand to hold a rest and nothing else, so the slur finds no chord.
    auto* pEvent = new CVerticalEventChunk(f.context.transaction.NewObjectId());
    pEvent->SetPositionDirect(3000);
    f.Measure(0)->AddChunk(pEvent);
    CChunk* pRest = CDurationChunk::InsertIntoEvent(nullptr, pEvent, 0, MakeZAVTag("rest"), 4);
    ASSERT_NE(pRest, nullptr);
    CSlurChunkData* pSlur = f.Slur(0, 1000, 0, 20000);
    ASSERT_NE(pSlur, nullptr);
    EXPECT_TRUE(pSlur->GetStems().empty());
    const std::vector<BYTE> before = SlurRecord(*pSlur);
    // With chords this call would set new heights and bend the slur down; without any, the record
    // must stay the same byte for byte.
    pSlur->RecalcCurve(nullptr, true);
    EXPECT_TRUE(SlurRecord(*pSlur) == before);
}

TEST(SlurTest, DeletingAndUndoingRestoresTheSlurWhole)
{
    CSlurFixture f;
    f.AddChord(0, 2000, 0, { 0x88004 });
    f.AddChord(1, 8000, 0, { 0x88006 });
    CSlurChunkData* pSlur = f.Slur(0, 1000, 1, 30000);
    ASSERT_NE(pSlur, nullptr);
    // Four property changes in one Edit make a single history step, which the last part of the
    // test takes back on its own.
    ASSERT_TRUE(f.Edit([&] {
        pSlur->ChangeVoice(&f.context.transaction, 0);
        pSlur->ChangeVisibility(&f.context.transaction, true);
        pSlur->ChangeExtendDuration(&f.context.transaction, 60, false);
        pSlur->SetBulge(&f.context.transaction, false);
    }));
    // The pointer is not to be relied on past the deletion, so the slur is looked up by id from
    // there on.
    const DWORD id = pSlur->GetObjectId();
    const std::vector<BYTE> before = f.context.Save();
    // Deleting one segment, here the second, removes the whole slur from the staff.
    EXPECT_TRUE(pSlur->GetSegments()[1]->Delete(&f.context.transaction));
    EXPECT_EQ(f.Staff()->FindLongChunkData(id), nullptr);
    EXPECT_EQ(f.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Delete legato"));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
    auto* pBack = dynamic_cast<CSlurChunkData*>(f.Staff()->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    pBack->RebuildSegments();
    EXPECT_EQ(pBack->GetStems().size(), 2u);
    EXPECT_EQ(pBack->GetExtendDuration(), 60);
    EXPECT_TRUE(pBack->IsExtendMarked());
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_EQ(f.Staff()->FindLongChunkData(id), nullptr);
    // Undo of the properties step alone.
    ASSERT_TRUE(f.context.stack.Undo());
    // The first Undo brings the deleted slur back and the second reverts the property step, so the
    // duration returns from 60 to 25 and the bulge points up again.
    ASSERT_TRUE(f.context.stack.Undo());
    auto* pPlain = dynamic_cast<CSlurChunkData*>(f.Staff()->FindLongChunkData(id));
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(pPlain->GetExtendDuration(), 25);
    EXPECT_FALSE(pPlain->IsExtendMarked());
    EXPECT_FALSE(pPlain->IsBelow());
}

TEST(SlurTest, APastedCopyFollowsItsChordsAndNeverLandsOnTablature)
{
    CSlurFixture f;
    f.AddChord(0, 2000, 0, { 0x88004 });
    f.AddChord(0, 9000, 0, { 0x88006 });
    f.AddChord(2, 2000, 0, { 0x88002 });
    f.AddChord(3, 9000, 0, { 0x88006 });
    CSlurChunkData* pSlur = f.Slur(0, 1000, 0, 20000);
    ASSERT_NE(pSlur, nullptr);
    ASSERT_TRUE(f.Edit([&] { pSlur->RecalcCurve(&f.context.transaction, true); }));
    pSlur->SetExtendDuration(33, true);

    // Bar 0 pasted onto bar 2 with a shift of 20000: the end is carried into bar 3.
    CPasteAssociationsMap map;
    map.AddPastedMeasure(f.Measure(0)->GetObjectId(), 0, f.Measure(2));
    const std::size_t nBefore = f.Staff()->GetSpanners().size();
    // The last argument shifts the positions; with 0 the copy stays within bar 2, where it finds
    // one chord.
    ASSERT_TRUE(f.Edit([&] { pSlur->CopyTo(f.Staff(), &f.context.transaction, &map, 0, 0); }));
    ASSERT_EQ(f.Staff()->GetSpanners().size(), nBefore + 1);
    auto* pCopy = dynamic_cast<CSlurChunkData*>(f.Staff()->GetSpanners().back());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetStart()->GetMeasure(), f.Measure(2));
    EXPECT_EQ(pCopy->GetExtendDuration(), 33);
    ASSERT_EQ(pCopy->GetStems().size(), 1u);
    // Two steps lower first note: both heights two steps lower.
    EXPECT_EQ(pCopy->GetStartHeight(), pSlur->GetStartHeight() - 512);
    // From 0x88004 to 0x88002 is 2 * 256 = 512. The end takes the shift of the first chord, as bar
    // 2 has no second one to follow.
    EXPECT_EQ(pCopy->GetEndHeight(), pSlur->GetEndHeight() - 512);
    // Control points are relative to the ends, so they need no shift.
    EXPECT_EQ(pCopy->GetPoint(1), pSlur->GetPoint(1));

    CPasteAssociationsMap across;
    across.AddPastedMeasure(f.Measure(0)->GetObjectId(), 0, f.Measure(2));
    // Adding 25000 takes the start from 1000 to 26000, still in bar 2, while the end, at 9001
    // behind the last chord, passes the 32768 units of a bar and lands in bar 3.
    ASSERT_TRUE(f.Edit([&] { pSlur->CopyTo(f.Staff(), &f.context.transaction, &across, 0, 25000); }));
    auto* pAcross = dynamic_cast<CSlurChunkData*>(f.Staff()->GetSpanners().back());
    ASSERT_NE(pAcross, pCopy);
    EXPECT_EQ(pAcross->GetStart()->GetMeasure(), f.Measure(2));
    EXPECT_EQ(pAcross->GetStart()->GetPosition(), 26000);
    EXPECT_EQ(pAcross->GetEnd()->GetMeasure(), f.Measure(3));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.Staff()->GetSpanners().back(), pCopy);

    // Carried past the staff's last bar: nothing.
    CPasteAssociationsMap last;
    last.AddPastedMeasure(f.Measure(0)->GetObjectId(), 0, f.Measure(7));
    const std::size_t nNow = f.Staff()->GetSpanners().size();
    // The start alone would fit at 26000 in bar 7, but the end has no bar to land in, so no slur
    // is made, not even a shortened one.
    pSlur->CopyTo(f.Staff(), &f.context.transaction, &last, 0, 25000);
    EXPECT_EQ(f.Staff()->GetSpanners().size(), nNow);

    // A tablature staff takes no slur.
    CStaff* pTab = f.context.Manager(0).GetStaff(1);
    CClefChunk* pClef = nullptr;
    for (CMeasureChunk* pChunk : pTab->GetMeasure(0)->GetChunks())
        pClef = pClef ? pClef : dynamic_cast<CClefChunk*>(pChunk);
    ASSERT_NE(pClef, nullptr);
    // The clef in the first bar makes the staff a tablature, though the paste aims at bar 2.
    pClef->SetKindDirect(CClefChunk::KIND_TABLATURE);
    CPasteAssociationsMap tab;
    tab.AddPastedMeasure(f.Measure(0)->GetObjectId(), 0, pTab->GetMeasure(2));
    pSlur->CopyTo(pTab, &f.context.transaction, &tab, 0, 0);
    EXPECT_TRUE(pTab->GetSpanners().empty());
}

class CSlurPainter : public CScorePainter
{
public:
    // Painter calls are kept as text, so their order, number and arguments can be compared in one
    // go.
    void PushObjectColor(int nFlags, int nVoice, unsigned) override
    {
        calls.push_back("colour " + std::to_string(nFlags) + " " + std::to_string(nVoice));
    }
    void PopColors(int nCount) override { calls.push_back("pop " + std::to_string(nCount)); }
    void DrawArc(const int* p, int nClipStart, int nClipEnd) override
    {
        std::string call = "arc";
        for (int i = 0; i < 8; ++i)
            call += " " + std::to_string(p[i]);
        calls.push_back(call + " clip " + std::to_string(nClipStart) + " " + std::to_string(nClipEnd));
    }
    std::vector<std::string> calls;
};

TEST(SlurTest, EveryPieceDrawsItsShareOfOneCurve)
{
    // The records outlive the segments that list them.
    CDrawnObjectPool pool;
    CSlurFixture f;
    // There are no chords, so the end stays at 32767 and the slur fills both bars.
    CSlurChunkData* pSlur = f.Slur(0, 0, 1, 32767);
    ASSERT_NE(pSlur, nullptr);
    ASSERT_EQ(pSlur->GetSegments().size(), 2u);
    pSlur->SetPointDirect(1, { 200, 300 });
    pSlur->SetPointDirect(2, { 100, 300 });
    std::vector<int> indices;
    constexpr int kSpacing = 160;
    const int nWidth0 = f.Measure(0)->GetWidth();
    pSlur->GetSegments()[0]->BuildDrawnObject(pool, 0, kSpacing, indices, 0);
    pSlur->GetSegments()[1]->BuildDrawnObject(pool, nWidth0, kSpacing, indices, 0);
    ASSERT_EQ(indices.size(), 2u);
    CDrawnObject* pFirst = pool.Get(indices[0]);
    CDrawnObject* pSecond = pool.Get(indices[1]);
    pFirst->SetStaffSpacing(kSpacing);
    pSecond->SetStaffSpacing(kSpacing);
    // The first piece starts 90 (nine sixteenths of 160) right of the start; the last ends 135
    // (three quarters of 180) behind the end.
    const int nStart = pSlur->GetStart()->GetX() + 90;
    EXPECT_EQ(pFirst->GetLeft(), nStart);
    EXPECT_EQ(pSecond->GetRight(), nWidth0 + pSlur->GetEnd()->GetX() + 135);
    const int nEnd = pSecond->GetRight();
    const int y = 0x08800A00;
    // The arc is given in absolute points: the first control at start + 200, the second at end -
    // 100, both 300 above the height of their end.
    const std::string arc = "arc " + std::to_string(nStart) + " " + std::to_string(y) + " "
        + std::to_string(nStart + 200) + " " + std::to_string(y + 300) + " " + std::to_string(nEnd - 100)
        + " " + std::to_string(y + 300) + " " + std::to_string(nEnd) + " " + std::to_string(y);
    // Both pieces pass the whole arc and differ only in the clip range, their own left and right
    // edges, so the parts join into one curve across the barline.
    for (CDrawnObject* pObject : { pFirst, pSecond }) {
        CSlurPainter painter;
        pObject->GetChunk()->Draw(painter, pObject, 0, 0);
        const std::vector<std::string> expected = { "colour 256 -1",
            arc + " clip " + std::to_string(pObject->GetLeft()) + " " + std::to_string(pObject->GetRight()),
            "pop 1" };
        EXPECT_EQ(painter.calls, expected);
    }
}

TEST(SlurTest, TheFirstPieceOffersTheStartAndFirstControlPointAndTheLastTheOthers)
{
    // The records outlive the segments that list them.
    CDrawnObjectPool pool;
    CChunkAnchorPool anchorPool;
    CSlurFixture f;
    CSlurChunkData* pSlur = f.Slur(0, 0, 1, 32767);
    ASSERT_NE(pSlur, nullptr);
    ASSERT_EQ(pSlur->GetSegments().size(), 2u);
    pSlur->SetPointDirect(1, { 200, 300 });
    pSlur->SetPointDirect(2, { 100, -400 });
    // Keeps the point's x and lowers the end, so the two ends differ in height. Handle 2 must then
    // come out at 0x08800600 - 400, counted from the end and not from the start.
    pSlur->SetPointDirect(3, { pSlur->GetPoint(3).x, 0x08800600 });
    std::vector<int> indices;
    constexpr int kSpacing = 160;
    const int nWidth0 = f.Measure(0)->GetWidth();
    pSlur->GetSegments()[0]->BuildDrawnObject(pool, 0, kSpacing, indices, 0);
    pSlur->GetSegments()[1]->BuildDrawnObject(pool, nWidth0, kSpacing, indices, 0);
    ASSERT_EQ(indices.size(), 2u);
    CDrawnObject* pPieces[2] = { pool.Get(indices[0]), pool.Get(indices[1]) };
    for (CDrawnObject* pPiece : pPieces)
        pPiece->SetStaffSpacing(kSpacing);
    const int nStart = pPieces[0]->GetLeft();
    const int nEnd = pPieces[1]->GetRight();
    struct THandle
    {
        // nOffset is the overhang of that end for a spacing of 160, which the drawn x already
        // includes: -90 at the start, 135 at the end.
        int nHandle, x, y, nOffset;
    };
    const std::vector<THandle> expected[2] = {
        { { 0, nStart, 0x08800A00, -90 }, { 1, nStart + 200, 0x08800A00 + 300, -90 } },
        { { 2, nEnd - 100, 0x08800600 - 400, 135 }, { 3, nEnd, 0x08800600, 135 } },
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::vector<int> anchors;
        pSlur->GetSegments()[std::size_t(i)]->Layout(anchorPool, anchors, pPieces[i]);
        ASSERT_EQ(anchors.size(), 2u);
        for (std::size_t a = 0; a < 2; ++a) {
            const CChunkAnchor* pAnchor = anchorPool.Get(anchors[a]);
            const THandle& want = expected[i][a];
            EXPECT_EQ(pAnchor->GetHandleId(), CSlurChunkData::HANDLE_BASE + want.nHandle);
            EXPECT_EQ(pAnchor->GetX(), want.x);
            EXPECT_EQ(pAnchor->GetY(), want.y);
            EXPECT_EQ(pAnchor->GetExtension(), want.nOffset);
        }
        // In both pieces the link runs from the lower handle to the higher one: 0 to 1, and 2 to
        // 3.
        EXPECT_EQ(anchorPool.Get(anchors[0])->GetLinked(), anchorPool.Get(anchors[1])) << "a linked pair";
    }
}

} // namespace
} // namespace qm::test
