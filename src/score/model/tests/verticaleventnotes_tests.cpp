// What a vertical event answers about the notes of its voices: recognition bounds, notes with their
// pitches (also through its visitors), the parts drawn on neighbouring staves, the MIDI notes that
// follow the event between measures, the arpeggio refresh, the MIDI lyric and visitors that move
// with their host.
#include "editing/tests/editingfixtures.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;

// A treble measure of its own with a MIDI measure.
struct CVeNotesBench
{
    CVeNotesBench()
        : measure(1)
    {
        // The MIDI measure is linked before the clef and before a test can add an event, so notes
        // created later find it in place.
        measure.SetMidiObject(&midiMeasure);
        measure.AddChunk(new CClefChunk(nextId++, CClefChunk::KIND_TREBLE));
        measure.DeriveClefs(nullptr);
    }
    // The position is set before AddChunk, so the event already has its place when it joins the
    // measure.
    CVerticalEventChunk* AddEvent(int nPosition)
    {
        auto* pEvent = new CVerticalEventChunk(nextId++);
        pEvent->SetPositionDirect(nPosition);
        measure.AddChunk(pEvent);
        return pEvent;
    }
    // The event must already sit in a measure, because ApplyContext is reached through
    // pEvent->GetMeasure(). The stem is attached first, then gets its notes, and the context is
    // applied once at the end. An empty code list gives a voice without notes, which the arpeggio
    // test uses to count the attachment alone.
    CStemChunk* AddStem(CVerticalEventChunk* pEvent, int nVoice, const std::vector<int>& codes)
    {
        auto* pStem = new CStemChunk(nextId++, 4, 0);
        pStem->SetVoiceDirect(nVoice);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value; a failed attachment is reported and the helper carries on.
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        for (int nCode : codes)
            pStem->CreateNote(nextId++)->SetParam(CNoteChunk::PARAM_CODE, nCode);
        pEvent->GetMeasure()->ApplyContext();
        return pStem;
    }

    // Declared before the measure that points to it: members are destroyed in reverse order, so
    // the measure goes first while its MIDI measure still exists.
    CMidiMeasure midiMeasure;
    CMeasure measure;
    DWORD nextId = 100;
};

// Stands in for a real arpeggio: it draws nothing, counts its MIDI rebuilds and answers its
// neighbours and event from plain pointers that the test sets. A null neighbour ends the chain on
// that side.
class CVeNotesArpeggio : public CChunk, public IEventArpeggio
{
public:
    explicit CVeNotesArpeggio(DWORD id)
        : CChunk(MakeZAVTag("arpg"), id)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    void UpdateMidi() override { ++nRebuilds; }
    IEventArpeggio* GetLeftNeighbour() const override { return pLeft; }
    IEventArpeggio* GetRightNeighbour() const override { return pRight; }
    CVerticalEventChunk* GetEvent() const override { return pEvent; }
    int nRebuilds = 0;
    CVeNotesArpeggio* pLeft = nullptr;
    CVeNotesArpeggio* pRight = nullptr;
    CVerticalEventChunk* pEvent = nullptr;
};

// One recorded DrawLedgerLines call. The fields keep the order of that method's parameters,
// because both the painter and the expected list fill them by position.
struct TVeNotesLedgerCall
{
    int x, nLeftMin, nLeftMax, nRightMin, nRightMax, nHeadKind, nBottom, nTop;
    bool operator==(const TVeNotesLedgerCall& o) const
    {
        return std::tie(x, nLeftMin, nLeftMax, nRightMin, nRightMax, nHeadKind, nBottom, nTop)
            == std::tie(
                o.x, o.nLeftMin, o.nLeftMax, o.nRightMin, o.nRightMax, o.nHeadKind, o.nBottom, o.nTop);
    }
};

// Keeps the ledger line calls in the order they arrive, so a test can check both their arguments
// and which staff part was drawn first.
class CVeNotesPainter : public CScorePainter
{
public:
    void DrawLedgerLines(int x, int nLeftMin, int nLeftMax, int nRightMin, int nRightMax, int nHeadKind,
        int nBottomLine, int nTopLine) override
    {
        calls.push_back({ x, nLeftMin, nLeftMax, nRightMin, nRightMax, nHeadKind, nBottomLine, nTopLine });
    }
    std::vector<TVeNotesLedgerCall> calls;
};

TEST(VerticalEventNotesTest, RecognitionBoundsComeFromHeadsAndRestsNotFromStems)
{
    CVeNotesBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    // With no voices the minimum sides stay at INT_MAX and the maximum sides at 0, so left lies
    // beyond right and the bounds read as empty.
    EXPECT_EQ(pEvent->GetRecogLeft(), INT_MAX);
    EXPECT_EQ(pEvent->GetRecogTop(), INT_MAX);
    EXPECT_EQ(pEvent->GetRecogRight(), 0);
    EXPECT_EQ(pEvent->GetRecogBottom(), 0);

    // Three heads, of which the third never gets a rectangle; it must affect neither the bounds
    // nor the head count below.
    CStemChunk* pStem = bench.AddStem(pEvent, 0, { 0x88000, 0x88004, 0x88008 });
    // A stem's own rectangle (its stem line) does not count; heads without an image neither.
    pStem->SetRecogRect(TRecogRect(CRect(10, 10, 900, 900), 0));
    pStem->GetNotes()[0]->SetRecogRect(TRecogRect(CRect(100, 300, 112, 310), 0));
    pStem->GetNotes()[1]->SetRecogRect(TRecogRect(CRect(98, 280, 109, 290), 0));
    auto* pRest = new CRestChunk(900, 4, 0);
    pRest->SetVoiceDirect(1);
    ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
    pRest->SetRecogRect(TRecogRect(CRect(104, 250, 115, 270), 0));

    // Left is min(100, 98, 104) = 98 and top min(300, 280, 250) = 250; right is max(112, 109, 115)
    // = 115 and bottom max(310, 290, 270) = 310. Had the stem's rectangle counted, the result
    // would be 10 and 900.
    EXPECT_EQ(pEvent->GetRecogLeft(), 98);
    EXPECT_EQ(pEvent->GetRecogTop(), 250);
    EXPECT_EQ(pEvent->GetRecogRight(), 115);
    EXPECT_EQ(pEvent->GetRecogBottom(), 310);
    // The start values are not zero, to show that the method adds to what it is given. The two
    // heads with images are 112 - 100 = 12 and 109 - 98 = 11 wide, giving 28 and a count of 3; the
    // rest's width of 11 stays out.
    int nSum = 5;
    int nCount = 1;
    pEvent->SumNoteRecogWidths(&nSum, &nCount);
    EXPECT_EQ(nSum, 5 + 12 + 11);
    EXPECT_EQ(nCount, 3);
    // Both outputs may be null; the call must simply return.
    pEvent->SumNoteRecogWidths(nullptr, nullptr);
    // The stem's joined rectangle takes its own and its heads'.
    EXPECT_EQ(pStem->GetJoinedRecogRect().m_rect, CRect(10, 10, 900, 900));
}

TEST(VerticalEventNotesTest, NotesComeWithTheirPitchesInSlotOrderAlsoThroughVisitors)
{
    CEditContext context;
    CMeasure* pLower = context.Measure(0, 1, 2);
    auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
    pEvent->SetPositionDirect(6000);
    pLower->AddChunk(pEvent);
    auto addStem = [&](int nVoice, const std::vector<int>& codes) {
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        for (int nCode : codes)
            pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
        return pStem;
    };
    // Bass clef on the lower staff: G2 on the bottom line.
    CStemChunk* pHigh = addStem(2, { 0x88004, 0x88005 });
    CStemChunk* pLow = addStem(0, { 0x88000 });
    pLower->ApplyContext();
    // Each code step is one staff step. From G2 = 43 at 0x88000, four steps up is D3 = 50 and five
    // is E3 = 52. Voice 0 comes first, then voice 2 with its notes in their own order.
    const TNotePitchList expected
        = { { pLow->GetNotes()[0], 43 }, { pHigh->GetNotes()[0], 50 }, { pHigh->GetNotes()[1], 52 } };
    TNotePitchList notes;
    pEvent->CollectNotes(notes);
    EXPECT_EQ(notes, expected);

    // The visitor has no stems attached here; the notes it lists are those of its host, with the
    // same pitches.
    CVisitingVe* pVisitor = pEvent->GetOrCreateVisitor(CVeBaseChunk::STAFF_ABOVE);
    ASSERT_NE(pVisitor, nullptr);
    TNotePitchList fromVisitor;
    pVisitor->CollectNotes(fromVisitor);
    EXPECT_EQ(fromVisitor, expected);
}

TEST(VerticalEventNotesTest, VisitorsDrawTheirHostsPartOnTheirOwnStaff)
{
    CDrawnObjectPool pool;
    CEditContext context;
    CMeasure* pLower = context.Measure(0, 1, 2);
    auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
    pEvent->SetPositionDirect(6000);
    pLower->AddChunk(pEvent);
    auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 2, 0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    // One head on the own staff, two adjacent ones written on the staff above.
    for (int nCode : { 0x87FFE, 0x20800A, 0x20800B })
        pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
    CVisitingVe* pAbove = pEvent->GetOrCreateVisitor(CVeBaseChunk::STAFF_ABOVE);
    ASSERT_NE(pAbove, nullptr);
    std::vector<int> indices;
    // The drawn object has to be built first: the stem's reference x, which the expected calls
    // use, is read from it.
    pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
    ASSERT_NE(pStem->GetDrawObject(), nullptr);
    const int x = pStem->GetDrawObject()->GetRefX();

    // A whole note points "down": the second of the pair lies left of the stem.
    CVeNotesPainter painter;
    // The visitor is drawn before its host, so its call comes first in the list. The third call,
    // with 2 in place of 0, adds no ledger lines, which leaves two entries for three calls.
    pAbove->DrawStaffPart(painter, 0, 1);
    pEvent->DrawStaffPart(painter, 0, 1);
    pEvent->DrawStaffPart(painter, 2, 1);
    const std::vector<TVeNotesLedgerCall> expected = {
        { x, 0x800A, 0x800A, 0x800B, 0x800B, 2, 0x8000, 0x8008 },
        { x, 0x7FFFFFFF, 0, 0x7FFE, 0x7FFE, 2, 0x8000, 0x8008 },
    };
    EXPECT_EQ(painter.calls, expected);
}

TEST(VerticalEventNotesTest, MidiNotesFollowTheEventBetweenMeasures)
{
    CVeNotesBench bench;
    // Declared before the measure that uses it, so it is destroyed after that measure.
    CMidiMeasure otherMidi;
    CMeasure other(2);
    other.SetMidiObject(&otherMidi);
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    CStemChunk* pStem = bench.AddStem(pEvent, 0, { 0x88000, 0x88002 });
    ASSERT_EQ(bench.midiMeasure.GetEvents().size(), 2u);

    // Detached with false, the event stays usable. Its notes keep their MIDI notes, which merely
    // belong to no measure until the event is attached again.
    ASSERT_TRUE(pEvent->Detach(&bench.measure, false, nullptr));
    EXPECT_TRUE(bench.midiMeasure.GetEvents().empty());
    ASSERT_NE(pStem->GetNotes()[0]->GetMidiNote(), nullptr);
    EXPECT_EQ(pStem->GetNotes()[0]->GetMidiNote()->GetMeasure(), nullptr);

    ASSERT_TRUE(pEvent->Attach(&other));
    EXPECT_EQ(otherMidi.GetEvents().size(), 2u);
    EXPECT_EQ(pStem->GetNotes()[1]->GetMidiNote()->GetMeasure(), &otherMidi);

    // Detached with true, the event is not touched again by the test; just the MIDI measure is
    // checked, which must have lost both notes.
    ASSERT_TRUE(pEvent->Detach(&other, true, nullptr));
    EXPECT_TRUE(otherMidi.GetEvents().empty());
}

TEST(VerticalEventNotesTest, TheArpeggioIsRebuiltWhenVoicesOrNotesChange)
{
    CVeNotesBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    auto* pArpeggio = new CVeNotesArpeggio(bench.nextId++);
    pEvent->SetArpeggio(pArpeggio);
    // Setting the arpeggio already rebuilds it once, so the later counts start from 1.
    EXPECT_EQ(pArpeggio->nRebuilds, 1);
    // Read after the arpeggio is set, so the comparison further down covers the voice and note
    // changes alone.
    const int nRenders = bench.midiMeasure.GetInvalidateCount();
    // Attaching the stem and applying the context together cost exactly one rebuild.
    CStemChunk* pStem = bench.AddStem(pEvent, 0, {});
    EXPECT_EQ(pArpeggio->nRebuilds, 2);
    pStem->CreateNote(bench.nextId++);
    EXPECT_EQ(pArpeggio->nRebuilds, 3);
    pStem->DetachFromVerticalEvent(true);
    EXPECT_EQ(pArpeggio->nRebuilds, 4);
    EXPECT_GT(bench.midiMeasure.GetInvalidateCount(), nRenders);
    // A refresh rebuilds the arpeggio even though no voice or note has changed since the last
    // count.
    pEvent->RefreshContexts();
    EXPECT_EQ(pArpeggio->nRebuilds, 5);
}

TEST(VerticalEventNotesTest, TheMidiLyricIsTheLinkedLyricEventOnly)
{
    // The lyric and the note are declared before the bench and so outlive the event that links to
    // them.
    CMidiLyricText lyric;
    CMidiNote note;
    CVeNotesBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    EXPECT_EQ(pEvent->GetMidiLyric(), nullptr);
    // A linked MIDI note is not a lyric, so the answer stays null although a MIDI object is set.
    pEvent->SetMidiObject(&note);
    EXPECT_EQ(pEvent->GetMidiLyric(), nullptr);
    pEvent->SetMidiObject(&lyric);
    EXPECT_EQ(pEvent->GetMidiLyric(), &lyric);
    pEvent->SetMidiObject(nullptr);
}

TEST(VerticalEventNotesTest, VisitorsMoveWithTheirHostAndNeverRecordTheirOwnMove)
{
    CEditContext context;
    CMeasure* pLower = context.Measure(0, 1, 2);
    auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
    pEvent->SetPositionDirect(6000);
    pLower->AddChunk(pEvent);
    auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x208002);
    CVisitingVe* pAbove = pEvent->GetOrCreateVisitor(CVeBaseChunk::STAFF_ABOVE);
    ASSERT_NE(pAbove, nullptr);
    EXPECT_EQ(pAbove->GetPosition(), 6000);

    // Without a transaction the move still reaches the visitor, which takes the host's new
    // position at once.
    EXPECT_TRUE(pEvent->SetPosition(nullptr, 9000));
    EXPECT_EQ(pEvent->GetPosition(), 9000);
    EXPECT_EQ(pAbove->GetPosition(), 9000);

    const int nUndo = context.stack.GetUndoCount();
    context.transaction.BeginGroup(44040);
    // The visitor does move to 3000, but records nothing even when given a transaction. The group
    // therefore closes empty and leaves no undo step.
    EXPECT_TRUE(pAbove->SetPosition(&context.transaction, 3000));
    context.transaction.EndGroup();
    EXPECT_EQ(context.stack.GetUndoCount(), nUndo);
    EXPECT_EQ(pAbove->GetPosition(), 3000);
}

// Events at 6000 in both piano staves of bar 3 joined by an arpeggio chain; the lower staff has a
// further event at 12000.
struct CVeNotesChainFixture : CEditContext
{
    CVerticalEventChunk* pUpper = nullptr;
    CVerticalEventChunk* pLower = nullptr;
    CVerticalEventChunk* pBlocker = nullptr;

    CVeNotesChainFixture()
    {
        pUpper = AddEvent(Measure(0, 0, 2), 6000);
        pLower = AddEvent(Measure(0, 1, 2), 6000);
        pBlocker = AddEvent(Measure(0, 1, 2), 12000);
        auto* pTop = new CVeNotesArpeggio(transaction.NewObjectId());
        auto* pBottom = new CVeNotesArpeggio(transaction.NewObjectId());
        pTop->pEvent = pUpper;
        pBottom->pEvent = pLower;
        pTop->pRight = pBottom;
        pBottom->pLeft = pTop;
        // A chain that closes on itself must not be walked for ever.
        pBottom->pRight = pTop;
        pUpper->SetArpeggio(pTop);
        pLower->SetArpeggio(pBottom);
    }
    CVerticalEventChunk* AddEvent(CMeasure* pMeasure, int nPosition)
    {
        auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        return pEvent;
    }
};

TEST(VerticalEventNotesTest, AnArpeggioChainAcceptsAPositionOnlyWhenEveryEventDoes)
{
    CVeNotesChainFixture f;
    // The chain leaves out the event that is asked and lists its partner once, although the closed
    // links reach that partner from both sides.
    ASSERT_EQ(f.pUpper->GetArpeggioChainEvents(), std::vector<CVerticalEventChunk*>({ f.pLower }));
    ASSERT_EQ(f.pLower->GetArpeggioChainEvents(), std::vector<CVerticalEventChunk*>({ f.pUpper }));
    int nSuggested = 0;
    EXPECT_TRUE(f.pUpper->ValidatePosition(7000, &nSuggested));
    EXPECT_EQ(nSuggested, 7000);
    // Alone the upper event would take the place; its partner's neighbour is in the way.
    EXPECT_TRUE(f.pUpper->ValidateOwnPosition(11990, nullptr));
    // The lower event has its neighbour at 12000, only 10 units past 11990, and refuses. The
    // suggestion then falls back to 6000, where both events stand.
    EXPECT_FALSE(f.pUpper->ValidatePosition(11990, &nSuggested));
    EXPECT_EQ(nSuggested, 6000);
    // The lower event's own suggestion stands when the upper event accepts it too.
    int nOwn = 0;
    EXPECT_FALSE(f.pLower->ValidateOwnPosition(11990, &nOwn));
    // The exact suggestion is left open; it just has to lie before the refused position.
    ASSERT_LT(nOwn, 11990);
    EXPECT_FALSE(f.pLower->ValidatePosition(11990, &nSuggested));
    EXPECT_EQ(nSuggested, nOwn);
}

TEST(VerticalEventNotesTest, MovingAnEventMovesItsWholeArpeggioChainInOneStep)
{
    CVeNotesChainFixture f;
    f.transaction.BeginGroup(44040);
    // One call moves both events to 7000, while the further event of the lower staff is not in the
    // chain and stays. A single undo must bring both back, so the partner's move has to be
    // recorded in the same group.
    EXPECT_TRUE(f.pUpper->SetPosition(&f.transaction, 7000));
    f.transaction.EndGroup();
    EXPECT_EQ(f.pUpper->GetPosition(), 7000);
    EXPECT_EQ(f.pLower->GetPosition(), 7000);
    EXPECT_EQ(f.pBlocker->GetPosition(), 12000);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pUpper->GetPosition(), 6000);
    EXPECT_EQ(f.pLower->GetPosition(), 6000);
}

} // namespace
} // namespace qm
