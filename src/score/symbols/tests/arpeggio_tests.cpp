// Arpeggios over three staves: the chain drawn once by its lowest member, dragged handles, the
// whole chain deleted with one member, connections kept inside a bar column, and the chain
// written and read back through a whole score.
#include "editing/symboloperations.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// A plain part of three staves with a chord at 1000 in the first bar of each staff, each with an
// arpeggio, connected from the top staff down.
struct CArpeggioChainBench : test::CEditContext
{
    CPart* pPart = test::AddFixturePart(Score(), 3, 2);
    CArpeggioChunk* arpeggios[3] {};

    CVerticalEventChunk* AddChord(CMeasure* pMeasure, int nPosition, int nNoteCode)
    {
        auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nNoteCode);
        return pEvent;
    }
    CArpeggioChunk* AddArpeggio(CVerticalEventChunk* pEvent, int nKind)
    {
        auto* pNew = new CArpeggioChunk(transaction.NewObjectId(), nKind);
        pNew->AttachToVerticalEvent(pEvent);
        return pNew;
    }
    CArpeggioChainBench()
    {
        const int nPart = Score().GetPartCount() - 1;
        for (int s = 0; s < 3; ++s) {
            arpeggios[s]
                = AddArpeggio(AddChord(Measure(nPart, s, 0), 1000, 0x88004), CArpeggioChunk::KIND_ARROW);
            arpeggios[s]->SetPitchRange(0x8008 - s, 0x8001 + s);
        }
        EXPECT_TRUE(arpeggios[0]->ConnectRecorded(nullptr, arpeggios[1]));
        EXPECT_TRUE(arpeggios[1]->ConnectRecorded(nullptr, arpeggios[2]));
    }
};

class CArpeggioPainter : public CScorePainter
{
public:
    void PushObjectColor(int nFlags, int, unsigned) override
    {
        calls.push_back("colour " + std::to_string(nFlags));
    }
    void DrawArpeggio(int x, CZAVStaff* pEndStaff, int nTopWord, CZAVStaff* pOwnStaff, int nBottomWord,
        bool bArrow) override
    {
        staves.emplace_back(pEndStaff, pOwnStaff);
        calls.push_back("line " + std::to_string(x) + " " + std::to_string(nTopWord) + " "
            + std::to_string(nBottomWord) + (bArrow ? " arrow" : ""));
    }
    std::vector<std::string> calls;
    std::vector<std::pair<CZAVStaff*, CZAVStaff*>> staves;
};

TEST(ArpeggioTest, ItCoversTheNotesInItsRangeAndEverythingTowardsAConnectedNeighbour)
{
    CArpeggioChunk lone(1, CArpeggioChunk::KIND_PLAIN);
    EXPECT_EQ(lone.GetTop(), 0x7FFFFFFF);
    EXPECT_EQ(lone.GetBottom(), 0);
    for (int nStep : { 0, 0x8000, 0x7FFFFFFF })
        EXPECT_TRUE(lone.Covers(nStep)) << "a new one covers every note " << nStep;

    CArpeggioChainBench bench;
    // Ranges: top 0x8008..0x8001, middle 0x8007..0x8002, bottom 0x8006..0x8003.
    struct Case
    {
        int nArpeggio;
        int nStep;
        bool bCovered;
    };
    const Case cases[] = {
        { 0, 0x8008, true }, { 0, 0x8009, false }, // above the top of the topmost
        { 0, 0x7FF0, true }, // towards the one below
        { 1, 0x8100, true }, { 1, 0x7F00, true }, { 2, 0x8003, true },
        { 2, 0x8002, false }, // below the bottom of the lowest
        { 2, 0x9000, true }, // towards the one above
    };
    for (const Case& c : cases)
        EXPECT_EQ(bench.arpeggios[c.nArpeggio]->Covers(c.nStep), c.bCovered) << c.nArpeggio << " " << c.nStep;
}

TEST(ArpeggioTest, AChainIsDrawnOnceByItsLowestMemberFromTheTopmostsTop)
{
    CArpeggioChainBench bench;
    CDrawnObject drawn;
    const std::vector<std::string> expected = { "colour 8",
        "line 0 " + std::to_string((0x8008 + 1) << 8) + " " + std::to_string(0x8003 * 256 - 256) + " arrow" };
    for (bool bDrawAll : { false, true }) {
        SCOPED_TRACE(bDrawAll ? "draw all" : "each member");
        for (int s = 0; s < 3; ++s) {
            CArpeggioPainter painter;
            bench.arpeggios[s]->Draw(painter, &drawn, 0, bDrawAll ? 1 : 0);
            // Handed the drawing, the lowest member of this chain that was never laid out has no
            // placement to draw at (the laid-out chain below draws when handed it).
            if (s == 2)
                EXPECT_EQ(painter.calls, expected) << "member " << s;
            else
                EXPECT_TRUE(painter.calls.empty()) << "member " << s;
        }
    }
    // Only the open ends of the chain have handles.
    std::vector<TDragHandle> handles;
    for (CArpeggioChunk* pArpeggio : bench.arpeggios)
        pArpeggio->GetHandles(handles);
    ASSERT_EQ(handles.size(), 2U);
    EXPECT_EQ(handles[0].nKind, CArpeggioChunk::HANDLE_TOP);
    EXPECT_EQ(handles[1].nKind, CArpeggioChunk::HANDLE_BOTTOM);
}

TEST(ArpeggioTest, ALaidOutChainIsDrawnFromTheTopmostsStaffDownToTheLowestsOwn)
{
    CArpeggioChainBench bench;
    bench.pPart->BreakIntoLines(false);
    ASSERT_FALSE(bench.pPart->GetPages().empty());
    bench.pPart->GetPages()[0]->LayoutStaves();
    CZAVSystem* pLine = bench.pPart->GetPages()[0]->GetLine(0);
    ASSERT_NE(pLine, nullptr);
    ASSERT_EQ(pLine->GetStaffCount(), 3);
    CDrawnObject* pLowest = bench.arpeggios[2]->FindDrawObjectOnLine(pLine);
    ASSERT_NE(pLowest, nullptr);
    // Drawn by itself, and handed the drawing by the topmost member (without a placement).
    for (CArpeggioChunk* pDrawer : { bench.arpeggios[2], bench.arpeggios[0] }) {
        CArpeggioPainter painter;
        pDrawer->Draw(painter, pDrawer == bench.arpeggios[2] ? pLowest : nullptr, 0, 1);
        ASSERT_EQ(painter.staves.size(), 1U);
        EXPECT_EQ(painter.staves[0].first, pLine->GetStaff(0)) << "the line begins on the topmost's staff";
        EXPECT_EQ(painter.staves[0].second, pLine->GetStaff(2)) << "and ends on the lowest's own";
        EXPECT_EQ(painter.calls.back().rfind("line " + std::to_string(pLowest->GetRefX()) + " ", 0), 0U)
            << "at the lowest's placement";
    }
}

TEST(ArpeggioTest, EachChordsLayoutGivesItsArpeggioALineLeftOfTheChord)
{
    // The pool outlives the chunks, which hand their records back to it.
    CDrawnObjectPool pool;
    CArpeggioChainBench bench;
    constexpr int kUnit = 200;
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        CArpeggioChunk* pArpeggio = bench.arpeggios[s];
        CVerticalEventChunk* pEvent = pArpeggio->GetEvent();
        std::vector<int> indices;
        pEvent->BuildDrawnObject(pool, 0, kUnit, indices, 0);
        const CDrawnObject* pDrawn = pArpeggio->GetDrawObject();
        ASSERT_NE(pDrawn, nullptr);
        EXPECT_EQ(pDrawn->GetChunk(), pArpeggio);
        const int x = pEvent->GetMeasure()->GetXOfPosition(pEvent->GetPosition(), 0);
        // No accidentals: the chain keeps two quarters of a head clear of the chord.
        const int e = kUnit * 9 / 8 * 2 / 4;
        EXPECT_EQ(pDrawn->GetRight(), x - e);
        EXPECT_EQ(pDrawn->GetLeft(), x - kUnit * 9 / 8 - e);
        EXPECT_EQ(pDrawn->GetRefX(), x - e);
        // The open ends' handles stand halfway across the line's room.
        std::vector<TDragHandle> handles;
        pArpeggio->GetHandles(handles);
        for (const TDragHandle& handle : handles)
            EXPECT_EQ(handle.x, x - e - kUnit * 9 / 8 + kUnit * 9 / 8 / 2);

        // The lowest member draws the whole chain at its line's place.
        CArpeggioPainter painter;
        pArpeggio->Draw(painter, pArpeggio->GetDrawObject(), 0, 0);
        if (s == 2) {
            ASSERT_EQ(painter.calls.size(), 2U);
            EXPECT_EQ(painter.calls[1].rfind("line " + std::to_string(x - e) + " ", 0), 0U)
                << painter.calls[1];
        } else {
            EXPECT_TRUE(painter.calls.empty());
        }
    }
}

TEST(ArpeggioTest, DraggingTheTopBelowTheBottomTakesTheBottomAlong)
{
    CArpeggioChainBench bench;
    CArpeggioChunk* pLowest = bench.arpeggios[2];
    bench.transaction.BeginGroup(44040);
    TDragInfo drag;
    drag.nKind = CArpeggioChunk::HANDLE_TOP;
    pLowest->OnDrag(drag, 0, 0x7FF0 << 8, &bench.transaction);
    EXPECT_EQ(pLowest->GetTop(), 0x7FF0);
    EXPECT_EQ(pLowest->GetBottom(), 0x7FF0);
    drag.nKind = CArpeggioChunk::HANDLE_BOTTOM;
    pLowest->OnDrag(drag, 0, 0x8005 << 8, &bench.transaction);
    EXPECT_EQ(pLowest->GetTop(), 0x8005);
    EXPECT_EQ(pLowest->GetBottom(), 0x8005);
    bench.transaction.EndGroup();
}

TEST(ArpeggioTest, DeletingTheMiddleOfAChainDeletesAllThreeAndUndoBringsThemBack)
{
    CArpeggioChainBench bench;
    bench.arpeggios[1]->Select();
    for (CArpeggioChunk* pArpeggio : bench.arpeggios)
        EXPECT_TRUE(pArpeggio->IsSelected()) << "selecting one member selects the chain";
    std::vector<CVerticalEventChunk*> events;
    bench.arpeggios[1]->ForEachChainVerticalEvent(
        [&](CVerticalEventChunk* pEvent) { events.push_back(pEvent); });
    ASSERT_EQ(events.size(), 3U);
    for (CVerticalEventChunk* pEvent : events)
        pEvent->GetArpeggio()->Deselect();

    const std::vector<BYTE> before = bench.Save();
    bench.transaction.BeginGroup(44040);
    EXPECT_TRUE(bench.arpeggios[1]->Delete(&bench.transaction));
    bench.transaction.EndGroup();
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetArpeggio(), nullptr);
    ASSERT_TRUE(bench.stack.Undo());
    EXPECT_TRUE(bench.Save() == before);
    auto* pMiddle = dynamic_cast<CArpeggioChunk*>(events[0]->GetArpeggio());
    ASSERT_NE(pMiddle, nullptr);
    ASSERT_NE(pMiddle->GetAbove(), nullptr);
    ASSERT_NE(pMiddle->GetBelow(), nullptr);
    EXPECT_EQ(pMiddle->GetBelow()->GetEvent(), events.back());

    // Deleting without recording takes the chain too.
    EXPECT_TRUE(pMiddle->Delete(nullptr));
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetArpeggio(), nullptr);
}

TEST(ArpeggioTest, ConnectingAcrossBarColumnsFailsAndToolsFollowTheModes)
{
    CArpeggioChainBench bench;
    const int nPart = bench.Score().GetPartCount() - 1;
    CVerticalEventChunk* pLater = bench.AddChord(bench.Measure(nPart, 2, 1), 500, 0x88002);
    CArpeggioChunk* pOther = bench.AddArpeggio(pLater, 0);
    EXPECT_FALSE(bench.arpeggios[2]->ConnectRecorded(&bench.transaction, pOther));
    EXPECT_EQ(bench.arpeggios[2]->GetBelow(), nullptr);
    // The operation itself refuses too, whoever builds it.
    COpArpeggioConnect across(bench.arpeggios[2], pOther, true);
    EXPECT_FALSE(across.Do());
    EXPECT_EQ(bench.arpeggios[2]->GetBelow(), nullptr);
    EXPECT_EQ(pOther->GetAbove(), nullptr);
    bench.transaction.BeginGroup(44040);
    EXPECT_EQ(CArpeggioChunk::Insert(&bench.transaction, pLater, 0), nullptr) << "one arpeggio per chord";
    bench.transaction.EndGroup();

    struct Case
    {
        DWORD mode;
        int nTool;
        int nOptions;
        bool bAccepts;
    } const cases[] = {
        { PALETTE_DELETE, CArpeggioChunk::TOOL_ID, 0, true },
        { PALETTE_DELETE, 0, 0, true },
        { PALETTE_DELETE, 16551, 0, false },
        { PALETTE_SELECT, 16551, 0, true },
        { PALETTE_PROPERTIES, 0, 0, true },
        { PALETTE_INSERT, CArpeggioChunk::TOOL_ID, 0, false },
        { PALETTE_INSERT | PALETTE_HIDDEN_VIEW, 0, 0, true },
        { PALETTE_INSERT, 16551, TOOL_FORCE, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pOther->AcceptsTool(c.mode, c.nTool, c.nOptions), c.bAccepts) << c.mode << " " << c.nTool;
}

TEST(ArpeggioTest, AChainIsReadBackWithItsLinksRangesAndRollValue)
{
    CArpeggioChainBench bench;
    bench.arpeggios[0]->SetPropertyValue(96);
    const std::vector<BYTE> bytes = bench.Save();
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = test::LoadScoreBytes(bytes, document);
    ASSERT_NE(pLoaded, nullptr);
    // A loaded score saves to bytes that load and save again unchanged.
    const std::vector<BYTE> saved = test::SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument second;
    std::unique_ptr<CScore> pAgain = test::LoadScoreBytes(saved, second);
    ASSERT_NE(pAgain, nullptr);
    EXPECT_TRUE(test::SaveScoreBytes(*pAgain) == saved);
    CPart* pPart = pLoaded->GetPart(pLoaded->GetPartCount() - 1);
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(
        pPart->GetSystemManager()->GetStaff(1)->GetMeasure(0)->GetFirstChunk(CVerticalEventChunk::TAG));
    ASSERT_NE(pEvent, nullptr);
    auto* pMiddle = dynamic_cast<CArpeggioChunk*>(pEvent->GetArpeggio());
    ASSERT_NE(pMiddle, nullptr);
    EXPECT_EQ(pMiddle->GetEvent(), pEvent);
    ASSERT_NE(pMiddle->GetAbove(), nullptr);
    EXPECT_EQ(pMiddle->GetAbove()->GetBelow(), pMiddle);
    EXPECT_EQ(pMiddle->GetBelow()->GetAbove(), pMiddle);
    EXPECT_EQ(pMiddle->GetTop(), 0x8007);
    EXPECT_EQ(pMiddle->GetBottom(), 0x8002);
    EXPECT_EQ(pMiddle->GetPropertyValue(), 96);
    EXPECT_EQ(pMiddle->GetKind(), CArpeggioChunk::KIND_ARROW);

    // Every shorter record loads without harm.
    CZAVWriter writer;
    pMiddle->Write(writer, false);
    test::ReadEveryTruncatedRecord(test::WrittenBytes(writer));
}

// A damaged file can leave an event with nothing but its arpeggio; dropping the event takes the
// arpeggio with it, and the loaded list holds neither afterwards (the arpeggio was visited after
// its deletion).
TEST(ArpeggioTest, AnEventHoldingOnlyAnArpeggioIsDroppedWithItAfterLoading)
{
    test::CEditContext context;
    CPart* pPart = test::AddFixturePart(context.Score(), 1, 1);
    ASSERT_NE(pPart, nullptr);
    const int nPart = context.Score().GetPartCount() - 1;
    auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
    pEvent->SetPositionDirect(1000);
    context.Measure(nPart, 0, 0)->AddChunk(pEvent);
    auto* pArpeggio = new CArpeggioChunk(context.transaction.NewObjectId(), CArpeggioChunk::KIND_ARROW);
    pArpeggio->AttachToVerticalEvent(pEvent);

    CScoreObjectList objects { pEvent, pArpeggio };
    DropIncompleteObjects(objects);
    EXPECT_TRUE(objects.empty());
}

} // namespace
} // namespace qm
