/*
 * Tests how a pedal mark turns into controller events for four voices, and how a mark on one staff
 * of a grand staff is mirrored on the others by visiting chunks. A table first fixes the count,
 * voice and value of the events of each kind, and marks attached to a measure must then answer
 * those values at their own time. The visitor tests share a fixture that groups three staves and
 * inserts marks through the recorded transaction. They follow a mark through insertion, undo,
 * moving, regrouping, saving and loading, and look at the visitors in the other staves after each
 * step.
 */
#include "score/symbols/pedalchunk.h"

#include "editing/tests/editingfixtures.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace qm::test {
namespace {

struct TPedalEventRow
{
    TPedalEvents::Kind kind;
    int nCount;
    // Voice and value of every event.
    std::vector<std::pair<int, int>> events;
};

// Events run voice by voice, so the voice is the index divided by the events per voice: two for
// PRESS, one for RELEASE, three for CHANGE. PRESS index 5 is voice 5 / 2 = 2 with value 127, and
// CHANGE index 7 is voice 7 / 3 = 2 with value 0.
TEST(PedalEventsTest, EveryVoiceSlotGetsAReleaseBeforeEachPress)
{
    const TPedalEventRow rows[] = {
        { TPedalEvents::PRESS, 8,
            { { 0, 0 }, { 0, 127 }, { 1, 0 }, { 1, 127 }, { 2, 0 }, { 2, 127 }, { 3, 0 }, { 3, 127 } } },
        { TPedalEvents::RELEASE, 4, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } } },
        { TPedalEvents::CHANGE, 12,
            { { 0, 0 }, { 0, 0 }, { 0, 127 }, { 1, 0 }, { 1, 0 }, { 1, 127 }, { 2, 0 }, { 2, 0 }, { 2, 127 },
                { 3, 0 }, { 3, 0 }, { 3, 127 } } },
        { TPedalEvents::NONE, 0, {} },
    };
    for (const TPedalEventRow& row : rows) {
        // Stops on a wrong count, since the loop below asks for events by index up to the table's
        // count.
        ASSERT_EQ(TPedalEvents::Count(row.kind), row.nCount);
        for (int i = 0; i < row.nCount; ++i) {
            EXPECT_EQ(TPedalEvents::Voice(row.kind, i), row.events[std::size_t(i)].first)
                << row.kind << " " << i;
            EXPECT_EQ(TPedalEvents::Value(row.kind, i), row.events[std::size_t(i)].second)
                << row.kind << " " << i;
        }
    }
}

TEST(PedalEventsTest, MarksAnswerTheirTypesEventsAtTheirOwnTime)
{
    // Type 1 presses; type 0 and any other type release (type 5 keeps the width it had).
    const struct
    {
        int nType;
        int nCount;
        int nWidth;
    } cases[] = { { 1, 8, 3 }, { 0, 4, 2 }, { 5, 4, 2 } };
    CEditContext context;
    CMeasure* pMeasure = context.Measure(1, 0, 2);
    for (const auto& c : cases) {
        auto* pMark = new CPedalChunk(context.transaction.NewObjectId(), c.nType);
        // Half of a bar's 32768 position units, so the event time checked last comes to half the
        // bar length.
        pMark->SetPositionDirect(16384);
        ASSERT_TRUE(pMark->Attach(pMeasure));
        EXPECT_EQ(pMark->GetEventCount(), c.nCount);
        EXPECT_EQ(pMark->GetWidth(), c.nWidth);
        EXPECT_EQ(pMark->GetPitch(), CPedalBaseChunk::DEFAULT_POSITION);
        for (int i = 0; i < pMark->GetEventCount(); ++i) {
            // Controller 64 is the sustain pedal in MIDI.
            EXPECT_EQ(pMark->GetController(i), 64);
            EXPECT_EQ(pMark->GetEventTime(i), pMark->GetTime());
            EXPECT_EQ(pMark->GetEventValue(i), TPedalEvents::Value(pMark->GetEventKind(), i));
        }
        EXPECT_EQ(pMark->GetEventTime(0), pMeasure->GetBarLength() / 2);
        // All cases use the same measure, so each mark goes before the next one is attached.
        pMark->DeleteDirect();
    }
}

// A part of three staves grouped as one grand staff (all 0x100, the first also 0x200, the last
// 0x400) in a score that also holds an ungrouped staff.
struct CPedalGroupFixture
{
    CEditContext context;
    CSystemManager* pManager = nullptr;

    // The third staff is inserted and the flags are set without a transaction, so the first Undo
    // in a test meets that test's own edit and not this setup.
    CPedalGroupFixture()
    {
        pManager = &context.Manager(0);
        pManager->InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, 2);
        Staff(0)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_START);
        Staff(1)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF);
        Staff(2)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
    }
    CStaff* Staff(int nRow) { return pManager->GetStaff(nRow); }
    // Inserts the mark within one undo group, so a single Undo takes back the mark and its
    // visitors together. Tests check the result for null before they use it.
    CPedalChunk* Mark(int nRow, int nBar, int nType, int nPosition)
    {
        context.transaction.BeginGroup(44132);
        CPedalChunk* pMark
            = CPedalChunk::Insert(&context.transaction, Staff(nRow)->GetMeasure(nBar), nType, nPosition);
        context.transaction.EndGroup();
        return pMark;
    }
    // Scans the measure afresh on each call, so the result shows the visitors present at that
    // moment and not a list kept by the mark.
    std::vector<CVisitingPedalChunk*> VisitorsIn(int nRow, int nBar)
    {
        std::vector<CVisitingPedalChunk*> found;
        CMeasure* pMeasure = Staff(nRow)->GetMeasure(nBar);
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (auto* pVisitor = dynamic_cast<CVisitingPedalChunk*>(pChunk))
                found.push_back(pVisitor);
        return found;
    }
};

TEST(PedalVisitorTest, AMarkVisitsTheOtherStavesOfItsGroupAndFollowsIt)
{
    CPedalGroupFixture f;
    ASSERT_EQ(f.pManager->GetStaffCount(), 3);
    const std::vector<BYTE> before = f.context.Save();
    CPedalChunk* pMark = f.Mark(1, 3, 1, 8000);
    ASSERT_NE(pMark, nullptr);
    // Three staves less the mark's own leave two visitors.
    ASSERT_EQ(pMark->GetVisitors().size(), 2u);
    for (int nRow : { 0, 2 }) {
        const auto visitors = f.VisitorsIn(nRow, 3);
        ASSERT_EQ(visitors.size(), 1u) << nRow;
        EXPECT_EQ(visitors[0]->GetOwner(), pMark);
        EXPECT_EQ(visitors[0]->GetPosition(), 8000);
        // A visitor answers the events itself: eight for a press, as for its owner of type 1.
        EXPECT_EQ(visitors[0]->GetEventCount(), 8);
    }
    EXPECT_TRUE(f.VisitorsIn(1, 3).empty());
    // Undoing the insertion takes the visitors away with the mark; redoing brings both back.
    const DWORD id = pMark->GetObjectId();
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.VisitorsIn(0, 3).empty());
    EXPECT_EQ(f.context.Save(), before);
    ASSERT_TRUE(f.context.stack.Redo());
    // Found again by its id, so that nothing rests on the pointer from before the undo.
    pMark = dynamic_cast<CPedalChunk*>(f.Staff(1)->GetMeasure(3)->FindChunk(id));
    ASSERT_NE(pMark, nullptr);
    EXPECT_EQ(f.VisitorsIn(0, 3).size(), 1u);
    // None outside the group: the other part.
    for (int b = 0; b < 8; ++b)
        for (CMeasureChunk* pChunk : f.context.Measure(1, 0, b)->GetChunks())
            EXPECT_EQ(dynamic_cast<CVisitingPedalChunk*>(pChunk), nullptr);
    // Moving the mark moves them; into another bar column, they follow.
    pMark->SetPositionDirect(20000);
    // Setting the position is enough here; no call to Reshare is needed for the visitors to
    // follow.
    EXPECT_EQ(f.VisitorsIn(0, 3)[0]->GetPosition(), 20000);
    ASSERT_TRUE(pMark->Attach(f.Staff(1)->GetMeasure(4)));
    EXPECT_TRUE(f.VisitorsIn(0, 3).empty());
    ASSERT_EQ(f.VisitorsIn(2, 4).size(), 1u);

    // Changing the type changes theirs (so the lower staff plays the same pedal).
    pMark->SetType(0);
    // The width is brought up to date after the type, and the visitors are compared only after
    // both calls.
    pMark->UpdateWidth();
    EXPECT_EQ(f.VisitorsIn(2, 4)[0]->GetType(), 0);
    EXPECT_EQ(f.VisitorsIn(2, 4)[0]->GetEventCount(), 4);

    // Ungrouping the last staff prunes its visitor.
    f.Staff(1)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
    f.Staff(2)->SetGroupFlags(0);
    // The flags above were set without a transaction, so the sharing is renewed by hand. In the
    // regrouping test below the flags go through a transaction and no such call is made.
    pMark->Reshare();
    EXPECT_TRUE(f.VisitorsIn(2, 4).empty());
    EXPECT_EQ(f.VisitorsIn(0, 4).size(), 1u);
    EXPECT_EQ(pMark->GetVisitors().size(), 1u);
}

TEST(PedalVisitorTest, SavingLeavesVisitorsOutAndReadingMakesThemAgain)
{
    CPedalGroupFixture f;
    const std::vector<BYTE> before = f.context.Save();
    auto* pMark = new CPedalChunk(f.context.transaction.NewObjectId(), 1);
    pMark->SetPositionDirect(100);
    CMeasure* pMeasure = f.Staff(0)->GetMeasure(0);
    pMeasure->AddChunk(pMark);
    const std::vector<BYTE> withMarkOnly = f.context.Save();
    // Now the visitors exist, yet the score must save to the same bytes as before, which shows
    // that they are not written.
    pMark->Reshare();
    EXPECT_EQ(pMark->GetVisitors().size(), 2u);
    EXPECT_EQ(f.context.Save(), withMarkOnly);
    // Guards the comparison above: the mark itself does reach the file, so equal bytes are not
    // just a sign that pedals are left out altogether.
    EXPECT_NE(withMarkOnly, before);

    // The file read back shares the mark with the other staves of its grand staff again.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(withMarkOnly, document);
    ASSERT_NE(pLoaded, nullptr);
    document.SetScore(pLoaded.get());
    CSystemManager* pLoadedManager = pLoaded->GetPart(0)->GetSystemManager();
    CPedalChunk* pLoadedMark = nullptr;
    for (CMeasureChunk* pChunk : pLoadedManager->GetStaff(0)->GetMeasure(0)->GetChunks())
        if (auto* pFound = dynamic_cast<CPedalChunk*>(pChunk))
            pLoadedMark = pFound;
    ASSERT_NE(pLoadedMark, nullptr);
    EXPECT_EQ(pLoadedMark->GetVisitors().size(), 2u);
    for (int nRow : { 1, 2 }) {
        int nVisitors = 0;
        for (CMeasureChunk* pChunk : pLoadedManager->GetStaff(nRow)->GetMeasure(0)->GetChunks())
            if (auto* pVisitor = dynamic_cast<CVisitingPedalChunk*>(pChunk)) {
                // The owner must be the mark that was read, not the one in the score that was
                // saved.
                EXPECT_EQ(pVisitor->GetOwner(), pLoadedMark) << nRow;
                ++nVisitors;
            }
        EXPECT_EQ(nVisitors, 1) << nRow;
    }
    // The score is destroyed before the document, because it was declared after it, so the
    // document lets go of its plain pointer first.
    document.SetScore(nullptr);
}

TEST(PedalVisitorTest, ARegroupingResharesThePedalsAndUndoFollows)
{
    for (const bool bRecorded : { false, true }) {
        SCOPED_TRACE(bRecorded);
        CPedalGroupFixture f;
        CPedalChunk* pMark = f.Mark(0, 3, 1, 8000);
        ASSERT_NE(pMark, nullptr);
        ASSERT_EQ(f.VisitorsIn(2, 3).size(), 1u);
        CEditTransaction direct(&f.context.document, &f.context.document.GetObjectIdCounter());
        // The same regrouping runs through a transaction built on the document alone and through
        // the context's own, whose groups the undo stack takes back; both must renew the sharing.
        CEditTransaction& transaction = bRecorded ? f.context.transaction : direct;
        // The lowest staff leaves the grand staff, the middle one closes it.
        transaction.BeginGroup(44106);
        f.Staff(1)->SetGroupFlags(&transaction, CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
        f.Staff(2)->SetGroupFlags(&transaction, 0);
        transaction.EndGroup();
        EXPECT_TRUE(f.VisitorsIn(2, 3).empty());
        EXPECT_EQ(f.VisitorsIn(1, 3).size(), 1u);
        EXPECT_EQ(pMark->GetVisitors().size(), 1u);
    }

    // The mark and the regrouping are separate groups and the bytes are saved between them, so one
    // Undo must take back the regrouping and leave the mark in place.
    CPedalGroupFixture f;
    ASSERT_NE(f.Mark(0, 3, 1, 8000), nullptr);
    const std::vector<BYTE> before = f.context.Save();
    f.context.transaction.BeginGroup(44106);
    f.Staff(1)->SetGroupFlags(
        &f.context.transaction, CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
    f.Staff(2)->SetGroupFlags(&f.context.transaction, 0);
    f.context.transaction.EndGroup();
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.VisitorsIn(2, 3).size(), 1u) << "the lowest staff plays the pedal again";
    EXPECT_EQ(f.VisitorsIn(1, 3).size(), 1u);
    EXPECT_EQ(f.context.Save(), before);
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_TRUE(f.VisitorsIn(2, 3).empty());
}

// Keeps each pedal drawing as x, fine y and kind instead of painting it.
class CPedalPainter : public CScorePainter
{
public:
    void DrawPedal(int x, int nFineY, int nKind) override { calls.push_back({ x, nFineY, nKind }); }
    std::vector<std::array<int, 3>> calls;
};

TEST(PedalVisitorTest, OnlyTheOwnerDraws)
{
    // The drawn objects outlive the chunks that fill them.
    CDrawnObjectPool pool;
    CPedalGroupFixture f;
    CPedalChunk* pMark = f.Mark(0, 0, 1, 0);
    ASSERT_NE(pMark, nullptr);
    std::vector<int> indices;
    pMark->BuildDrawnObject(pool, 0, 20, indices, 0);
    ASSERT_EQ(indices.size(), 1u);
    CPedalPainter painter;
    pMark->Draw(painter, pool.Get(indices[0]), 0, 0);
    pMark->Draw(painter, nullptr, 0, 0);
    // The visitors get the owner's valid record, so their silence comes from their own Draw and
    // not from a missing object. Of the four Draw calls only the first may reach the painter.
    for (CVisitingPedalChunk* pVisitor : pMark->GetVisitors())
        pVisitor->Draw(painter, pool.Get(indices[0]), 0, 0);
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(painter.calls[0][1], CPedalBaseChunk::DEFAULT_POSITION);
    EXPECT_EQ(painter.calls[0][2], 1);
    EXPECT_EQ(pMark->GetToolId(0), 16532);
}

} // namespace
} // namespace qm::test
