// The laid-out staff: its measures and metrics, the records registered on it, placements on
// tablature staves, the group drag of handles and the drag of selected notes.
#include "layout/zavstaff.h"

#include "editing/tests/editingfixtures.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;

// Pools first: chunks and laid-out staves give their records back to them when they go.
struct CZAVStaffFixture : CEditContext
{
    CDrawnObjectPool drawnPool;
    CChunkAnchorPool handlePool;

    CStaff* Staff() { return Manager(0).GetStaff(0); }
    // Lays out bars nFirstBar to nLastBar, both ends included, so Line(0, 0) holds one bar. Bars
    // must go in from left to right, because the first one added sets the metrics of the staff.
    // The caller owns the result and has to let it go before the fixture, whose pools still take
    // its records back.
    std::unique_ptr<CZAVStaff> Line(int nFirstBar, int nLastBar)
    {
        auto pLine = std::make_unique<CZAVStaff>(Staff(), nullptr, &drawnPool, &handlePool);
        for (int b = nFirstBar; b <= nLastBar; ++b)
            pLine->AddMeasure(Measure(0, 0, b));
        return pLine;
    }
    // Runs the edit inside one transaction group and returns true only if the undo count rose by
    // exactly one. An edit that records nothing, or one that splits into several steps, gives
    // false.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = stack.GetUndoCount();
        transaction.BeginGroup(44040);
        edit();
        transaction.EndGroup();
        return stack.GetUndoCount() == nBefore + 1;
    }
};

// Records every drag it is given.
class CZAVStaffProbeChunk : public CChunk
{
public:
    // One call of OnDrag as it arrived: the laid-out staff named in the drag info and the point,
    // already converted by the anchor to coordinates on that staff.
    struct TDrag
    {
        CZAVStaff* pStaff;
        int x;
        int y;
    };
    explicit CZAVStaffProbeChunk(DWORD id)
        : CChunk(MakeZAVTag("prob"), id)
    {
    }
    // Only notes the call and moves nothing. The anchor that sent the drag therefore keeps its
    // registered position, and later moves in a test still start from that first position.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* /*pTransaction*/) override
    {
        drags.push_back({ drag.pStaff, x, y });
    }
    void Draw(
        CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/) override
    {
    }
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    std::vector<TDrag> drags;
};

TEST(ZAVStaffTest, TheFirstMeasureSetsTheMetricsAndEveryMeasureTakesTheSpacing)
{
    CZAVStaffFixture f;
    // Bar 2 opens the line, so its zero distance, raised to 1, goes to bars 3 and 4 as well. The
    // 300 of bar 3 is overruled here and shows only once a line starts with that bar.
    f.Measure(0, 0, 2)->SetParam(CMeasure::PARAM_LINE_DISTANCE, 0);
    f.Measure(0, 0, 2)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 1200);
    f.Measure(0, 0, 2)->SetParam(CMeasure::PARAM_SPACE_BELOW, 900);
    f.Measure(0, 0, 3)->SetParam(CMeasure::PARAM_LINE_DISTANCE, 300);
    const std::unique_ptr<CZAVStaff> pLine = f.Line(2, 4);
    // A zero line distance still spaces the lines.
    EXPECT_EQ(pLine->GetLineSpacing(), 1);
    EXPECT_EQ(pLine->GetSpaceAbove(), 1200);
    EXPECT_EQ(pLine->GetSpaceBelow(), 900);
    for (int b = 2; b <= 4; ++b)
        EXPECT_EQ(f.Measure(0, 0, b)->GetLineDistanceInForce(), 1) << b;
    EXPECT_EQ(pLine->GetFirstMeasure(), f.Measure(0, 0, 2));
    EXPECT_EQ(pLine->GetLastMeasure(), f.Measure(0, 0, 4));
    // GetMeasure takes a place within the line, not a bar number. The line holds three bars at
    // places 0 to 2, so 3 is one past the end and gives null, as does a negative place.
    EXPECT_EQ(pLine->GetMeasure(3), nullptr);
    EXPECT_EQ(pLine->GetMeasure(-1), nullptr);

    // Bar 3 still has its own 300 although the line above put a distance of 1 in force for it:
    // laying out a line changes the distance in force and leaves the bar's parameter alone.
    const std::unique_ptr<CZAVStaff> pSpaced = f.Line(3, 3);
    EXPECT_EQ(pSpaced->GetLineSpacing(), 300);
    // Until it is set, the dot unit equals the line spacing. Setting it replaces that value.
    EXPECT_EQ(pSpaced->GetDotUnit(), 300);
    pSpaced->SetDotUnit(120);
    EXPECT_EQ(pSpaced->GetDotUnit(), 120);

    // A drawn object reads the spacing of its staff; one without a staff keeps its own.
    CDrawnObject* pDrawn = f.drawnPool.Get(f.drawnPool.Allocate());
    pDrawn->SetStaffSpacing(77);
    EXPECT_EQ(pDrawn->GetStaffSpacing(), 77);
    pSpaced->AddDrawnObject(pDrawn->GetIndex());
    EXPECT_EQ(pDrawn->GetStaff(), pSpaced.get());
    EXPECT_EQ(pDrawn->GetStaffSpacing(), 300);
}

TEST(ZAVStaffTest, XInAMeasureCountsFromTheStaffsLeftEdgeAndTheMeasuresBefore)
{
    CZAVStaffFixture f;
    const std::unique_ptr<CZAVStaff> pLine = f.Line(1, 3);
    pLine->SetHorizontalBounds(5000, 40000);
    EXPECT_EQ(pLine->GetLeft(), 5000);
    EXPECT_EQ(pLine->GetWidth(), 40000);
    const int nWidth1 = f.Measure(0, 0, 1)->GetWidth();
    const int nWidth2 = f.Measure(0, 0, 2)->GetWidth();
    ASSERT_GT(nWidth1, 0);
    struct Case
    {
        int nBar;
        int x;
        bool bOnStaff;
        int nWant;
    };
    // The result is x minus the left edge minus the widths of the bars before. In bar 2, 5000 +
    // nWidth1 + 10 loses 5000 and nWidth1 and leaves 10. Points left of the bar give negative
    // results and are not refused: 4000 in bar 1 gives -1000. Bars 0 and 4 are not on this staff,
    // so the call returns false and leaves the result at its starting -7.
    const Case cases[] = {
        { 1, 5000, true, 0 },
        { 1, 4000, true, -1000 },
        { 2, 5000 + nWidth1 + 10, true, 10 },
        { 3, 5000, true, -nWidth1 - nWidth2 },
        { 0, 5000, false, -7 },
        { 4, 9000, false, -7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nBar);
        int nResult = -7;
        EXPECT_EQ(pLine->XInMeasure(f.Measure(0, 0, c.nBar), c.x, &nResult), c.bOnStaff);
        EXPECT_EQ(nResult, c.nWant);
    }
    // Both pointers may be null. A null measure counts as not on the staff, and a null result
    // pointer lets a caller ask only whether the measure is there.
    EXPECT_FALSE(pLine->XInMeasure(nullptr, 0, nullptr));
    EXPECT_TRUE(pLine->XInMeasure(f.Measure(0, 0, 1), 0, nullptr));
}

TEST(ZAVStaffTest, AStaffGivesBackTheRecordsStillRegisteredOnIt)
{
    CZAVStaffFixture f;
    CZAVStaffProbeChunk kept(900);
    CZAVStaffProbeChunk dropped(901);
    int nKeptObject = -1;
    int nDroppedObject = -1;
    {
        // The staff lives in this inner block while the chunks live outside it. It is destroyed
        // first, and the checks after the block can see what its destruction did to the chunks'
        // lists and to the pools.
        const std::unique_ptr<CZAVStaff> pLine = f.Line(0, 1);
        nKeptObject = f.drawnPool.Allocate();
        nDroppedObject = f.drawnPool.Allocate();
        f.drawnPool.Get(nKeptObject)->Set(&kept, 0, 0, 10, 10, 0);
        f.drawnPool.Get(nDroppedObject)->Set(&dropped, 0, 0, 10, 10, 0);
        pLine->AddDrawnObject(nKeptObject);
        pLine->AddDrawnObject(nDroppedObject);
        // The pool has handed out no such index. Registering it must neither disturb the two real
        // entries nor trip the staff when it releases its records.
        pLine->AddDrawnObject(123456);
        EXPECT_EQ(pLine->FindDrawnObjectIndex(&kept), nKeptObject);
        EXPECT_EQ(pLine->FindDrawnObjectIndex(&dropped), nDroppedObject);
        EXPECT_EQ(pLine->FindDrawnObjectIndex(nullptr), -1);
        pLine->AddAnchors({ RegisterChunkDrawing(f.handlePool, pLine.get(), 5, 6, 1, &kept, 2) });
        // The chunk gives one record back itself; the staff must not free it a second time.
        dropped.RemoveDrawnObject(nDroppedObject, true);
        EXPECT_EQ(pLine->FindDrawnObjectIndex(&dropped), -1);
    }
    // Destroying the staff has to clear both sides: the chunk's lists of drawn objects and
    // placements, and the pool slots. A slot still in use would leave the free count below the
    // pool's size.
    EXPECT_TRUE(kept.GetDrawnObjectIndices().empty());
    EXPECT_TRUE(kept.GetPlacementIndices().empty());
    EXPECT_EQ(f.drawnPool.GetFreeCount(), f.drawnPool.GetSize());
    EXPECT_EQ(f.handlePool.GetFreeCount(), f.handlePool.GetSize());
}

TEST(ZAVStaffTest, ATablaturePlacementIsRegisteredOnlyOnATablatureStaff)
{
    struct Case
    {
        const char* what;
        bool bTablature;
        bool bOnStaff;
    };
    const Case cases[] = {
        { "tablature staff", true, true },
        { "normal staff", false, true },
        { "drawn object on no staff", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZAVStaffFixture f;
        // The clef at the start of the first bar decides whether the staff is a tablature staff.
        // It is set before the line is laid out, and the score's staff and the laid-out one must
        // then agree.
        if (c.bTablature)
            f.Measure(0, 0, 0)->GetStartClef()->SetKind(CClefChunk::KIND_TABLATURE);
        ASSERT_EQ(f.Staff()->IsTablature(), c.bTablature);
        const std::unique_ptr<CZAVStaff> pLine = f.Line(0, 1);
        EXPECT_EQ(pLine->IsTablature(), c.bTablature);
        // This value comes back as the y of the placement below. An odd number makes sure that the
        // y is read from the staff and not from the drawn object, whose top is 0.
        pLine->SetTablatureValue(0x880312);
        CZAVStaffProbeChunk chunk(950);
        CDrawnObject* pDrawn = f.drawnPool.Get(f.drawnPool.Allocate());
        pDrawn->Set(&chunk, 300, 0, 400, 10, 300);
        if (c.bOnStaff)
            pLine->AddDrawnObject(pDrawn->GetIndex());
        // The 41 stands for an index the caller has collected earlier. It shows that registering
        // appends to the list and does not replace it, and that the refused cases leave the list
        // as it was.
        std::vector<int> indices { 41 };
        CVerticalEventChunk::RegisterTablaturePlacement(&chunk, f.handlePool, indices, pDrawn);
        if (!c.bTablature || !c.bOnStaff) {
            EXPECT_EQ(indices, std::vector<int>({ 41 }));
            EXPECT_TRUE(chunk.GetPlacementIndices().empty());
            continue;
        }
        ASSERT_EQ(indices.size(), 2u);
        const CChunkAnchor* pEntry = f.handlePool.Get(indices[1]);
        ASSERT_TRUE(pEntry);
        EXPECT_EQ(pEntry->GetChunk(), &chunk);
        EXPECT_EQ(pEntry->GetStaff(), pLine.get());
        EXPECT_EQ(pEntry->GetX(), 0);
        EXPECT_EQ(pEntry->GetY(), 0x880312);
        EXPECT_EQ(pEntry->GetKind(), 1);
        EXPECT_EQ(pEntry->GetHandleId(), 8);
        EXPECT_EQ(chunk.GetPlacementIndices(), std::vector<int>({ indices[1] }));
        // Without a drawn object there is no staff to ask, so the call adds nothing even though
        // the chunk has just been registered on a tablature staff.
        CVerticalEventChunk::RegisterTablaturePlacement(&chunk, f.handlePool, indices, nullptr);
        EXPECT_EQ(indices.size(), 2u);
    }
}

TEST(ZAVStaffTest, AnAnchorOfASelectedChunkMovesTheMatchingAnchorsOfTheSelection)
{
    CZAVStaffFixture f;
    const std::unique_ptr<CZAVStaff> pLine = f.Line(0, 1);
    CZAVStaffProbeChunk dragged(960);
    CZAVStaffProbeChunk partner(961);
    CZAVStaffProbeChunk unselected(962);
    CZAVStaffProbeChunk otherHandle(963);
    CZAVStaffProbeChunk otherKind(964);
    CZAVStaffProbeChunk otherStaff(965);
    for (CZAVStaffProbeChunk* pChunk : { &dragged, &partner, &otherHandle, &otherKind, &otherStaff })
        pChunk->Select();
    // A second laid-out staff of the same score staff, sharing both pools. Anchors belong to one
    // laid-out staff, so a group drag on pLine must not reach this one, although its chunk is
    // selected and the kind and handle match.
    CZAVStaff elsewhere(f.Staff(), nullptr, &f.drawnPool, &f.handlePool);
    const int nDragged = RegisterChunkDrawing(f.handlePool, pLine.get(), 1000, 2000, 6, &dragged, 0);
    // The partner shares staff, kind 6 and handle 0 with the dragged anchor, and its chunk is
    // selected. Each of the others fails in one respect: the chunk is not selected, the handle is
    // 1, or the kind is 5. A drag that ignored one of these conditions would show up in exactly
    // one probe.
    pLine->AddAnchors({ nDragged, RegisterChunkDrawing(f.handlePool, pLine.get(), 3000, 500, 6, &partner, 0),
        RegisterChunkDrawing(f.handlePool, pLine.get(), 3000, 500, 6, &unselected, 0),
        RegisterChunkDrawing(f.handlePool, pLine.get(), 3000, 500, 6, &otherHandle, 1),
        RegisterChunkDrawing(f.handlePool, pLine.get(), 3000, 500, 5, &otherKind, 0) });
    elsewhere.AddAnchors({ RegisterChunkDrawing(f.handlePool, &elsewhere, 3000, 500, 6, &otherStaff, 0) });
    // The search goes by chunk id, kind and handle id and covers only this staff's own anchors.
    // Chunk 965 has a matching anchor on the other staff, so the answer here is -1.
    EXPECT_EQ(pLine->FindAnchor(961, 6, 0), pLine->GetAnchors()[1]);
    EXPECT_EQ(pLine->FindAnchor(965, 6, 0), -1);

    CChunkAnchor* pDragged = f.handlePool.Get(nDragged);
    // The dragged chunk gets the point itself, the partner gets its own position plus the distance
    // moved. From (1000, 2000) to (1100, 1750) is +100 and -250, so the partner goes from (3000,
    // 500) to (3100, 250).
    pDragged->MoveTo(1100, 1750, nullptr);
    ASSERT_EQ(dragged.drags.size(), 1u);
    EXPECT_EQ(dragged.drags[0].pStaff, pLine.get());
    EXPECT_EQ(dragged.drags[0].x, 1100);
    EXPECT_EQ(dragged.drags[0].y, 1750);
    ASSERT_EQ(partner.drags.size(), 1u);
    EXPECT_EQ(partner.drags[0].pStaff, pLine.get());
    EXPECT_EQ(partner.drags[0].x, 3100);
    EXPECT_EQ(partner.drags[0].y, 250);
    for (const CZAVStaffProbeChunk* pChunk : { &unselected, &otherHandle, &otherKind, &otherStaff })
        EXPECT_TRUE(pChunk->drags.empty()) << pChunk->GetObjectId();

    // An unselected chunk's anchor moves alone, to the point itself.
    dragged.Deselect();
    pDragged->MoveTo(900, 100, nullptr);
    ASSERT_EQ(dragged.drags.size(), 2u);
    EXPECT_EQ(dragged.drags[1].x, 900);
    EXPECT_EQ(dragged.drags[1].y, 100);
    EXPECT_EQ(partner.drags.size(), 1u);

    // Page coordinates reach the chunk relative to the staff's left edge; a move by a distance
    // starts from the anchor's own x, which is relative to that edge already.
    pLine->SetHorizontalBounds(400, 1000);
    pDragged->SetDragFlags(CChunkAnchor::DRAG_PAGE_COORDINATES);
    // Were the left edge taken off here too, x would come out as 1000 + 10 - 400 = 610 instead of
    // 1010.
    pDragged->MoveBy(10, 0, nullptr);
    ASSERT_EQ(dragged.drags.size(), 3u);
    EXPECT_EQ(dragged.drags[2].x, 1000 + 10);
    // A group move from a point on the page moves the others by the distance on the staff.
    dragged.Select();
    // Page x 1450 less the left edge of 400 is 1050 on the staff, 50 beyond the anchor's 1000.
    // Measuring the distance from the raw page x would push the partner 450 to the right.
    pDragged->MoveTo(400 + 1000 + 50, 2000, nullptr);
    ASSERT_EQ(partner.drags.size(), 2u);
    EXPECT_EQ(partner.drags[1].x, 3000 + 50);
}

TEST(ZAVStaffTest, AddedAnchorsAreFiledOnceEachAndLearnTheStaff)
{
    // Indexes 0 to 2 are anchors made before the calls; 9 stands for an index outside the pool.
    struct Case
    {
        const char* what;
        std::vector<int> first;
        std::vector<int> second;
        std::vector<int> expected;
    };
    // The list keeps the order of first appearance: { 2, 0 } followed by { 0, 1, 2 } adds only 1
    // at the end. An index outside the pool is filed like the others, and once only. Adding an
    // empty list still marks the anchors as built.
    const Case cases[] = {
        { "distinct into an empty list", { 0, 1, 2 }, {}, { 0, 1, 2 } },
        { "a repeat inside one call", { 0, 1, 0, 9, 9 }, {}, { 0, 1, 9 } },
        { "a later call repeating filed ones", { 2, 0 }, { 0, 1, 2 }, { 2, 0, 1 } },
        { "nothing", {}, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZAVStaffFixture f;
        const std::unique_ptr<CZAVStaff> pLine = f.Line(0, 0);
        CZAVStaffProbeChunk chunk(980);
        // The anchors are made without a staff, so the staff they report at the end can only come
        // from AddAnchors.
        std::vector<int> made;
        for (int i = 0; i < 3; ++i)
            made.push_back(RegisterChunkDrawing(f.handlePool, nullptr, 0, 0, 2, &chunk, i));
        // Turns places into pool indexes, with 9 giving one beyond the end. That one depends on
        // the pool's size at the time of the call, so no anchor may be registered between filing
        // the lists and comparing them.
        const auto indexes = [&](const std::vector<int>& places) {
            std::vector<int> out;
            for (int nPlace : places)
                out.push_back(nPlace == 9 ? f.handlePool.GetSize() + 5 : made[std::size_t(nPlace)]);
            return out;
        };
        pLine->AddAnchors(indexes(c.first));
        if (!c.second.empty())
            pLine->AddAnchors(indexes(c.second));
        EXPECT_EQ(pLine->GetAnchors(), indexes(c.expected));
        EXPECT_TRUE(pLine->AreAnchorsBuilt());
        for (int nIndex : pLine->GetAnchors()) {
            if (const CChunkAnchor* pAnchor = f.handlePool.Get(nIndex)) {
                EXPECT_EQ(pAnchor->GetStaff(), pLine.get());
            }
        }
        // The chunk is declared after the staff and so is destroyed before it. The anchors are
        // released here while both still exist.
        pLine->ReleaseAnchors();
    }
}

TEST(ZAVStaffTest, LinkedAnchorsUnlinkWhenOneIsReleased)
{
    CZAVStaffFixture f;
    const std::unique_ptr<CZAVStaff> pLine = f.Line(0, 0);
    CZAVStaffProbeChunk chunk(970);
    const int a = RegisterChunkDrawing(f.handlePool, pLine.get(), 0, 0, 2, &chunk, 1);
    const int b = RegisterChunkDrawing(f.handlePool, pLine.get(), 0, 0, 2, &chunk, 1);
    const int c = RegisterChunkDrawing(f.handlePool, pLine.get(), 0, 0, 2, &chunk, 1);
    pLine->AddAnchors({ a, b, c });
    CChunkAnchor* pA = f.handlePool.Get(a);
    CChunkAnchor* pB = f.handlePool.Get(b);
    CChunkAnchor* pC = f.handlePool.Get(c);
    // A link always joins two anchors and is entered on both, so linking from a's side is enough
    // for b to lead back to a.
    pA->LinkChain(b);
    EXPECT_EQ(pA->GetLinked(), pB);
    EXPECT_EQ(pB->GetLinked(), pA);
    // Linking b elsewhere leaves a unlinked.
    pB->LinkChain(c);
    EXPECT_EQ(pA->GetLink(), -1);
    EXPECT_EQ(pC->GetLinked(), pB);
    // Release returns the former partner, and the pool slot is given back separately by Free.
    // After the two calls b has no link, and c is gone from the staff's list and from the chunk's.
    EXPECT_EQ(pC->Release(), pB);
    f.handlePool.Free(c);
    EXPECT_EQ(pB->GetLink(), -1);
    EXPECT_EQ(pLine->GetAnchors(), std::vector<int>({ a, b }));
    EXPECT_EQ(chunk.GetPlacementIndices(), std::vector<int>({ a, b }));
    EXPECT_EQ(pA->GetKey(), (TChunkAnchorKey { 970, 2, 1 }));
    pLine->ReleaseAnchors();
    EXPECT_TRUE(chunk.GetPlacementIndices().empty());
    EXPECT_FALSE(pLine->AreAnchorsBuilt());
    EXPECT_EQ(f.handlePool.GetFreeCount(), f.handlePool.GetSize());
}

// Three chords in bar 1 of the piano's upper staff: E4-G4, G4-B4 and A4.
struct CZAVStaffChordsFixture : CZAVStaffFixture
{
    std::vector<CStemChunk*> stems;

    CZAVStaffChordsFixture()
    {
        CMeasure* pMeasure = Measure(0, 0, 1);
        // One unit of a code is one step on the staff, so E4 at 0x88000 makes G4 0x88002, A4
        // 0x88003 and B4 0x88004.
        const std::vector<std::vector<int>> chords
            = { { 0x88000, 0x88002 }, { 0x88002, 0x88004 }, { 0x88003 } };
        int nPosition = 2000;
        for (const std::vector<int>& codes : chords) {
            auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
            pEvent->SetPositionDirect(nPosition);
            nPosition += 8000;
            pMeasure->AddChunk(pEvent);
            auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
            pStem->SetVoiceDirect(0);
            // A constructor cannot use the ASSERT macros, which return from the function, so a
            // failed attachment is reported and building goes on.
            EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
            for (int nCode : codes)
                pStem->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
            stems.push_back(pStem);
        }
        pMeasure->ApplyContext();
    }
    // The inner lists follow the order in which each stem holds its notes. Tests compare them
    // whole, so a drag that reordered the notes of a chord would fail as well.
    std::vector<std::vector<int>> Codes() const
    {
        std::vector<std::vector<int>> codes;
        for (const CStemChunk* pStem : stems) {
            codes.emplace_back();
            for (const CNoteChunk* pNote : pStem->GetNotes())
                codes.back().push_back(pNote->GetCode());
        }
        return codes;
    }
    CNoteChunk* Note(int nStem, int nCode) const
    {
        for (CNoteChunk* pNote : stems[std::size_t(nStem)]->GetNotes()) {
            if (pNote->GetCode() == nCode)
                return pNote;
        }
        return nullptr;
    }
};

TEST(ZAVStaffTest, DraggingASelectedNoteMovesTheSelectedNotesOfTheStaffAsOneEdit)
{
    struct Case
    {
        const char* what;
        int nTo;
        std::vector<std::vector<int>> after;
    };
    // Selected: the E4 of the first chord and the whole second chord; the E4 is dragged.
    const Case cases[] = {
        { "up two steps", 0x88002, { { 0x88002, 0x88002 }, { 0x88004, 0x88006 }, { 0x88003 } } },
        { "down one step", 0x87FFF, { { 0x87FFF, 0x88002 }, { 0x88001, 0x88003 }, { 0x88003 } } },
        { "onto the staff below", 0x10000 | 0x8000,
            { { 0x10000 | 0x8000, 0x88002 }, { 0x10000 | 0x8002, 0x10000 | 0x8004 }, { 0x88003 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZAVStaffChordsFixture f;
        const std::unique_ptr<CZAVStaff> pLine = f.Line(0, 2);
        CNoteChunk* pDragged = f.Note(0, 0x88000);
        ASSERT_TRUE(pDragged);
        pDragged->Select();
        f.stems[1]->Select();
        const std::vector<std::vector<int>> before = f.Codes();
        TDragInfo drag;
        drag.nKind = CNoteChunk::HANDLE_HEAD;
        drag.pStaff = pLine.get();
        // A drag's y counts 256 units to a step. The extra 17 is a part of a step that must drop
        // out and not shift the result.
        ASSERT_TRUE(f.Edit([&] { pDragged->OnDrag(drag, 0, c.nTo * 256 + 17, &f.transaction); }));
        EXPECT_EQ(f.Codes(), c.after);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Codes(), before);
    }
}

TEST(ZAVStaffTest, SelectedNotesOutsideTheStaffsMeasuresStayWhereTheyAre)
{
    CZAVStaffChordsFixture f;
    // The chords are in bar 1; the laid-out staff shows bars 2 and 3 only.
    const std::unique_ptr<CZAVStaff> pLine = f.Line(2, 3);
    CNoteChunk* pDragged = f.Note(0, 0x88000);
    pDragged->Select();
    f.stems[1]->Select();
    const std::vector<std::vector<int>> before = f.Codes();
    TDragInfo drag;
    drag.nKind = CNoteChunk::HANDLE_HEAD;
    drag.pStaff = pLine.get();
    // The dragged note is itself in bar 1, so it stays too: the staff moves what lies in its own
    // measures, whichever note started the drag. The drag runs without a transaction here.
    pDragged->OnDrag(drag, 0, 0x88004 * 256, nullptr);
    EXPECT_EQ(f.Codes(), before);
    // Nothing to move: no steps and no staff change.
    pLine->ForwardToSelectedVoices(nullptr, 0, 0);
    EXPECT_EQ(f.Codes(), before);
}

} // namespace
} // namespace qm
