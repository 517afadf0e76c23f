// Hit testing on laid-out pages: registration in the painter's cache, staff bounds, the nearest
// staff and the staff under a pointer, objects, anchors and staff markers under a point, and the
// rubber band's measures and objects.
#include "framework/gdi/selectionrect.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/scoreselection.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

// The tests lay out a small part, register its staves in a painter's cache and then ask pages,
// lines and staves what lies under a point or inside a rubber band. HitTestFixture does the
// breaking, the registration and the refreshing of the bounds in that order, since the bounds are
// taken from the cache; a test that changes bar widths has to repeat all of it. Points combine a
// page x with a device y, while drawn objects are placed relative to their staff's left edge and
// in fine staff positions. CHitProbeChunk stands behind the drawn objects and decides only whether
// a tool may pick them.
constexpr int kCurrent = 0x80000;

// Accepts the tools its flag allows; draws nothing.
class CHitProbeChunk : public CChunk
{
public:
    // The id becomes the chunk's object id, which the lookup of an anchor by key relies on.
    explicit CHitProbeChunk(DWORD id, bool bAccepts = true)
        : CChunk(MakeZAVTag("hitp"), id)
        , m_bAccepts(bAccepts)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    // Ignores the tool and its arguments, so the outcome of a hit test depends on geometry and
    // this flag alone.
    bool AcceptsTool(DWORD, int, int) const override { return m_bAccepts; }

private:
    bool m_bAccepts;
};

// A part of two staves and four bars on one line, registered in the painter's cache.
class HitTestFixture : public ::testing::Test
{
protected:
    // Equal bar widths let the tests compute measure edges by multiplication. All pages are
    // prepared before the first bounds are refreshed.
    void SetUp() override
    {
        // Logging rules are global to the process, so TearDown has to clear them again.
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        score.SetOwner(&document);
        pPart = test::AddFixturePart(score, 2, 4);
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10000);
        pPart->BreakIntoLines(false);
        painter.ResetLayout(1);
        for (const auto& pPage : pPart->GetPages())
            pPage->PrepareMetrics(painter);
        for (const auto& pPage : pPart->GetPages())
            pPage->RefreshStaffBounds(painter);
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    CZAVPage& Page() { return *pPart->GetPages().front(); }
    CZAVSystem& Line() { return *Page().GetLine(0); }
    CZAVStaff& Staff(int n) { return *Line().GetStaff(n); }
    // Makes the given staff the painter's current one as a side effect. Positions count half line
    // distances: 0x8000 is the bottom line and 0x8008 the top line of a staff. The kCurrent bit is
    // added here, so callers pass the bare position.
    int DeviceY(int nStaff, int nPosition)
    {
        painter.SetStaff(&Staff(nStaff));
        return painter.StaffPositionToY(nPosition | kCurrent);
    }
    // Takes a record from the staff's pool, fills it and hands the staff its index, not the
    // pointer. The y values carry eight more bits than a staff position: 0x8800300 is position
    // 0x88003.
    CDrawnObject* AddObject(
        CZAVStaff& staff, CChunk* pChunk, int x1, int y1, int x2, int y2, unsigned nFlags = 0)
    {
        CDrawnObjectPool& pool = *staff.GetDrawnObjectPool();
        const int nIndex = pool.Allocate();
        CDrawnObject* pObject = pool.Get(nIndex);
        pObject->Set(pChunk, x1, y1, x2, y2, 0);
        pObject->SetFlags(nFlags);
        staff.AddDrawnObject(nIndex);
        return pObject;
    }
    // A rubber band from (x1, y1) to (x2, y2), page x and device y.
    CSelectionRect Band(int x1, int y1, int x2, int y2)
    {
        CSelectionRect rect;
        rect.Begin({ CPoint(x1, y1), CPoint(x1, y1) });
        rect.Extend({ CPoint(x2, y2), CPoint(x2, y2) });
        return rect;
    }

    // Declared before the score, which keeps a pointer to it as its owner, so it is destroyed
    // after the score.
    CStandaloneScoreDocument document;
    CScore score;
    CPart* pPart = nullptr;
    CScorePainter painter;
    // Owns the probes. Drawn objects and anchors are given raw pointers, so a probe has to stay
    // here as long as a test queries them.
    std::vector<std::unique_ptr<CHitProbeChunk>> chunks;
};

// The parts have two and three staves, so pages registered in the wrong order would give different
// staff counts.
TEST_F(HitTestFixture, TheScoreRegistersThePagesOfEveryPartInScoreOrder)
{
    CPart* pSecond = test::AddFixturePart(score, 3, 2);
    pSecond->BreakIntoLines(false);
    std::vector<std::size_t> expected;
    for (const CPart* pEach : { pPart, pSecond })
        for (const auto& pPage : pEach->GetPages()) {
            std::size_t nStaves = 0;
            for (int nLine = 0; nLine < pPage->GetLineCount(); ++nLine)
                nStaves += std::size_t(pPage->GetLine(nLine)->GetStaffCount());
            expected.push_back(nStaves);
        }
    ASSERT_EQ(expected.size(), 2u);

    // Drops the page that SetUp registered, so that only the score's own registration is counted.
    painter.ResetLayout(score.GetLayoutMode());
    score.RegisterPagesInPainter(painter);
    std::vector<std::size_t> registered;
    for (const CPageLayout& page : painter.GetPages())
        registered.push_back(page.staves.size());
    EXPECT_EQ(registered, expected);
    EXPECT_GT(painter.GetTypicalSpacing(), 0);
}

TEST_F(HitTestFixture, BoundsComeFromThePaintersCache)
{
    ASSERT_EQ(Line().GetStaffCount(), 2);
    for (int n = 0; n < 2; ++n) {
        const CRect& bounds = Staff(n).GetBounds();
        // The painter answers for its current staff only, so the staff is selected before its
        // cached layout is read.
        painter.SetStaff(&Staff(n));
        ASSERT_NE(painter.GetCurrentStaffLayout(), nullptr);
        EXPECT_EQ(bounds.left, painter.GetCurrentStaffLayout()->x);
        // SetUp made the four bars equally wide, so the width of the first one is enough.
        EXPECT_EQ(bounds.right - bounds.left, 4 * Staff(n).GetMeasure(0)->GetWidth());
        EXPECT_EQ(bounds.top, DeviceY(n, 0x8008));
        EXPECT_EQ(bounds.bottom, DeviceY(n, 0x8000));
    }
    EXPECT_LT(Staff(0).GetBounds().bottom, Staff(1).GetBounds().top);
}

// FindNearestStaff returns the squared distance to the staff's rectangle, 0 inside it or on its
// edge. A point 40 to the right and 30 below gives 1600 + 900 = 2500. FindStaffAt accepts only
// points at distance 0.
TEST_F(HitTestFixture, NearestStaffAndStaffUnderThePointer)
{
    const int x = Staff(0).GetLeft() + 500;
    const int nTop0 = DeviceY(0, 0x8008), nBottom0 = DeviceY(0, 0x8000);
    const int nTop1 = DeviceY(1, 0x8008), nBottom1 = DeviceY(1, 0x8000);
    const int nRight = Staff(0).GetBounds().right;
    struct Case
    {
        const char* name;
        CPoint position;
        int nNearest;
        int nDistance;
        int nAt; // -1: none
    };
    const int nMiddle = (nBottom0 + nTop1) / 2;
    const Case cases[] = {
        { "inside the upper staff", CPoint(x, (nTop0 + nBottom0) / 2), 0, 0, 0 },
        { "on the lower staff's top line", CPoint(x, nTop1), 1, 0, 1 },
        { "above the upper staff", CPoint(x, nTop0 - 30), 0, 900, -1 },
        { "right of and below the lower staff", CPoint(nRight + 40, nBottom1 + 30), 1, 2500, -1 },
        { "left of the staves", CPoint(Staff(0).GetLeft() - 20, nTop0), 0, 400, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZAVStaff* pStaff = nullptr;
        EXPECT_EQ(Line().FindNearestStaff(c.position, painter, &pStaff), c.nDistance);
        EXPECT_EQ(pStaff, &Staff(c.nNearest));
        CZAVStaff* pAt = nullptr;
        CZAVSystem* pLine = nullptr;
        EXPECT_EQ(Page().FindStaffAt(c.position, painter, &pAt, &pLine), c.nAt >= 0);
        EXPECT_EQ(pAt, c.nAt >= 0 ? &Staff(c.nAt) : nullptr);
        CZAVStaff* pNearest = nullptr;
        EXPECT_TRUE(Page().FindNearestStaff(c.position, painter, &pNearest, &pLine));
        EXPECT_EQ(pLine, &Line());
    }
    // Halfway between the staves the upper one wins the tie.
    ASSERT_EQ((nTop1 - nBottom0) % 2, 0) << "the fixture's staves leave a point halfway between them";
    {
        CZAVStaff* pStaff = nullptr;
        const int nHalf = (nTop1 - nBottom0) / 2;
        EXPECT_EQ(Line().FindNearestStaff(CPoint(x, nMiddle), painter, &pStaff), nHalf * nHalf);
        EXPECT_EQ(pStaff, &Staff(0));
    }
    // A line without staves leaves the output alone.
    CZAVStaffSlotPool slotPool;
    // INT_MAX reports that no staff was found. The output starts out pointing at a real staff, so
    // that any write to it would be noticed.
    CZAVSystem empty(&slotPool);
    CZAVStaff* pUntouched = &Staff(1);
    EXPECT_EQ(empty.FindNearestStaff(CPoint(0, 0), painter, &pUntouched), INT_MAX);
    EXPECT_EQ(pUntouched, &Staff(1));
}

// A point as near to the last staff of one line as to the first staff of the next is given to the
// earlier line.
TEST_F(HitTestFixture, TheEarlierOfTwoEquallyNearLinesWins)
{
    // Two bars of 40000 exceed the bar area of 68580 on the default page, so the part now takes
    // several lines.
    for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
        pBar->SetWidth(40000);
    pPart->BreakIntoLines(false);
    // Breaking again has made new lines, so the cache and the bounds filled by SetUp no longer
    // describe them.
    painter.ResetLayout(1);
    for (const auto& pPage : pPart->GetPages())
        pPage->PrepareMetrics(painter);
    for (const auto& pPage : pPart->GetPages())
        pPage->RefreshStaffBounds(painter);
    ASSERT_GE(Page().GetLineCount(), 2);
    // The last staff of the first line and the first staff of the second are the two neighbours
    // across the line gap.
    CZAVStaff& upper = *Page().GetLine(0)->GetStaff(1);
    CZAVStaff& lower = *Page().GetLine(1)->GetStaff(0);
    painter.SetStaff(&upper);
    const int nBottom = painter.StaffPositionToY(0x8000 | kCurrent);
    painter.SetStaff(&lower);
    const int nTop = painter.StaffPositionToY(0x8008 | kCurrent);
    ASSERT_EQ((nTop - nBottom) % 2, 0) << "the lines leave a point halfway between them";
    const int x = upper.GetLeft() + 500;
    const int nMiddle = (nBottom + nTop) / 2;
    // At the exact middle both distances are equal and the upper line wins; one unit further down
    // the lower staff is nearer by two.
    const struct
    {
        int y;
        CZAVStaff* pExpected;
    } cases[] = { { nMiddle, &upper }, { nMiddle + 1, &lower }, { nMiddle - 1, &upper } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y - nMiddle);
        CZAVStaff* pStaff = nullptr;
        CZAVSystem* pLine = nullptr;
        EXPECT_TRUE(Page().FindNearestStaff(CPoint(x, c.y), painter, &pStaff, &pLine));
        EXPECT_EQ(pStaff, c.pExpected);
        EXPECT_EQ(pLine, c.pExpected == &upper ? Page().GetLine(0) : Page().GetLine(1));
    }
}

// A measure includes its left edge but not its right one, so a shared edge belongs to the measure
// on the right with offset 0. With clamping, a point outside goes to the first or last measure and
// its offset may be negative or exceed the width: 7 past the end gives measure 3 and nWidth + 7.
TEST_F(HitTestFixture, MeasuresUnderX)
{
    CZAVStaff& staff = Staff(0);
    const int nLeft = staff.GetLeft();
    const int nWidth = staff.GetMeasure(0)->GetWidth();
    struct Case
    {
        int x;
        bool bClamp;
        bool bFound;
        int nMeasure;
        int nOffset;
    };
    const Case cases[] = {
        { nLeft, false, true, 0, 0 },
        { nLeft + nWidth, false, true, 1, 0 },
        { nLeft + nWidth - 1, false, true, 0, nWidth - 1 },
        { nLeft - 5, false, false, -1, 0 },
        { nLeft - 5, true, true, 0, -5 },
        { nLeft + 4 * nWidth + 7, false, false, -1, 0 },
        { nLeft + 4 * nWidth + 7, true, true, 3, nWidth + 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x - nLeft);
        CMeasure* pMeasure = nullptr;
        int nOffset = 0;
        EXPECT_EQ(staff.MeasureAtX(c.x, &pMeasure, &nOffset, c.bClamp), c.bFound);
        if (c.bFound) {
            EXPECT_EQ(pMeasure, staff.GetMeasure(c.nMeasure));
            EXPECT_EQ(nOffset, c.nOffset);
        }
    }
}

// A candidate must contain the point, edges included, and accept the tool. The slur covers most of
// the points but refuses, so it neither wins nor hides what lies beneath it.
TEST_F(HitTestFixture, TheSmallestObjectUnderThePointerWinsAndBarlinesComeLast)
{
    CZAVStaff& staff = Staff(0);
    chunks.push_back(std::make_unique<CHitProbeChunk>(901));
    chunks.push_back(std::make_unique<CHitProbeChunk>(902));
    chunks.push_back(std::make_unique<CHitProbeChunk>(903, false));
    chunks.push_back(std::make_unique<CHitProbeChunk>(904));
    // A barline (wide object) across the staff at x 1000..1040, a note head over it, a large
    // slur over both that refuses the tool, and a dynamic mark elsewhere.
    CDrawnObject* pBarline
        = AddObject(staff, chunks[0].get(), 1000, 0x8800000, 1040, 0x8800800, CDrawnObject::FLAG_WIDE_OBJECT);
    CDrawnObject* pNote = AddObject(staff, chunks[1].get(), 980, 0x8800300, 1060, 0x8800500);
    AddObject(staff, chunks[2].get(), 900, 0x8800000, 1200, 0x8800900);
    CDrawnObject* pMark = AddObject(staff, chunks[3].get(), 2000, 0x8800100, 2100, 0x8800200);
    // The objects were added in no order of size, so they are sorted before the search for the
    // smallest one.
    staff.SortDrawnObjectsByArea();
    const int nLeft = staff.GetLeft();
    struct Case
    {
        int x;
        int nPosition;
        CDrawnObject* pWant;
    };
    // The position is compared after a shift by eight bits: 0x88004 becomes 0x8800400, between the
    // note's 0x8800300 and 0x8800500, while 0x88007 lies below the note but still on the barline.
    const Case cases[] = {
        { nLeft + 1020, 0x88004, pNote },
        { nLeft + 980, 0x88003, pNote }, // the corner is inside
        { nLeft + 1020, 0x88007, pBarline },
        { nLeft + 1100, 0x88004, nullptr }, // only the slur, which refuses
        { nLeft + 2100, 0x88002, pMark },
        { nLeft + 2101, 0x88002, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x - nLeft);
        // A pointer that can be no object shows that a miss really writes null.
        CDrawnObject* pFound = reinterpret_cast<CDrawnObject*>(1);
        EXPECT_EQ(staff.FindObjectAt(c.x, c.nPosition, 0x10, 16403, 0, &pFound), c.pWant != nullptr);
        EXPECT_EQ(pFound, c.pWant);
    }
}

// An anchor is hit if the point is at most 3 away on each axis separately: (103, 197) is 3 off the
// first anchor both ways and still hits, although the straight distance is more than 4.
TEST_F(HitTestFixture, AnchorsAndStaffMarkersUnderADevicePoint)
{
    CZAVStaff& staff = Staff(0);
    chunks.push_back(std::make_unique<CHitProbeChunk>(0x77));
    CChunkAnchorPool& pool = *staff.GetAnchorPool();
    // The two anchors share chunk and kind and differ in the last number, which is what tells them
    // apart in the key lookup.
    const int nFirst = RegisterChunkDrawing(pool, &staff, 10, 0x8800400, 3, chunks[0].get(), 1);
    const int nSecond = RegisterChunkDrawing(pool, &staff, 20, 0x8800400, 3, chunks[0].get(), 2);
    staff.AddAnchors({ nFirst, nSecond });
    // Nothing is drawn in this test, so the device points are set by hand.
    pool.Get(nFirst)->SetDevicePoint(100, 200);
    pool.Get(nSecond)->SetDevicePoint(103, 203);
    EXPECT_EQ(staff.FindAnchorAt(CPoint(103, 197)), pool.Get(nFirst)) << "the first within 3 wins";
    EXPECT_EQ(staff.FindAnchorAt(CPoint(106, 206)), pool.Get(nSecond));
    EXPECT_EQ(staff.FindAnchorAt(CPoint(107, 203)), nullptr) << "4 away is outside";
    EXPECT_EQ(staff.FindAnchorByKey({ 0x77, 3, 2 }), pool.Get(nSecond));
    EXPECT_EQ(staff.FindAnchorByKey({ 0x78, 3, 2 }), nullptr);
    EXPECT_EQ(staff.FindAnchorOfKind(3, 1), pool.Get(nFirst));
    EXPECT_EQ(staff.FindAnchorOfKind(4, 1), nullptr);

    ASSERT_FALSE(Line().GetStaffSlotIndexes().empty());
    CZAVStaffSlot* pSlot = Line().GetStaffSlot(0);
    ASSERT_NE(pSlot, nullptr);
    // The marker follows the usual rectangle rule: left and top belong to it, right and bottom do
    // not, so (17, 27) is its last point.
    pSlot->m_marker = CRect(10, 20, 18, 28);
    EXPECT_EQ(Line().FindStaffSlotAt(CPoint(10, 20)), pSlot);
    EXPECT_EQ(Line().FindStaffSlotAt(CPoint(17, 27)), pSlot);
    EXPECT_EQ(Line().FindStaffSlotAt(CPoint(18, 27)), nullptr);
    EXPECT_EQ(Line().FindStaffSlotAt(CPoint(17, 28)), nullptr);
}

// Measures are selected on mere contact with the band, and only on the staff whose height it
// covers. Objects must overlap it, must accept the tool and must not be wide objects.
TEST_F(HitTestFixture, RubberBandSelectsTouchedMeasuresAndOverlappingObjects)
{
    const int nLeft = Staff(0).GetLeft();
    const int nWidth = Staff(0).GetMeasure(0)->GetWidth();
    // A band on the upper staff whose right edge touches the second measure's left edge.
    const CSelectionRect touching = Band(nLeft + 100, DeviceY(0, 0x8007), nLeft + nWidth, DeviceY(0, 0x8001));
    // The selection has no rectangle yet, so the first call must add nothing.
    CScoreSelection selection;
    Page().SelectMeasuresInRect(selection, painter);
    EXPECT_TRUE(selection.IsEmpty()) << "nothing without a rectangle";
    selection.AttachRectangle(&touching);
    Page().SelectMeasuresInRect(selection, painter);
    EXPECT_EQ(
        selection.GetMeasures(), (std::vector<CMeasure*> { Staff(0).GetMeasure(0), Staff(0).GetMeasure(1) }));

    // Objects: the one overlapping, not the one beside it, not the one refusing the tool.
    chunks.push_back(std::make_unique<CHitProbeChunk>(911));
    chunks.push_back(std::make_unique<CHitProbeChunk>(912));
    chunks.push_back(std::make_unique<CHitProbeChunk>(913, false));
    CDrawnObject* pIn = AddObject(Staff(0), chunks[0].get(), 300, 0x8800300, 400, 0x8800500);
    // Begins 300 to the right of the second measure's left edge, where the band ends.
    AddObject(Staff(0), chunks[1].get(), nWidth + 300, 0x8800300, nWidth + 400, 0x8800500);
    AddObject(Staff(0), chunks[2].get(), 300, 0x8800300, 400, 0x8800500);
    // Has the same rectangle as the object that is selected, so only the wide flag keeps it out.
    AddObject(Staff(0), chunks[1].get(), 300, 0x8800300, 400, 0x8800500, CDrawnObject::FLAG_WIDE_OBJECT);
    CScoreSelection objects;
    objects.AttachRectangle(&touching);
    Page().SelectObjectsInRect(objects, painter, 0x10, 0, 0);
    EXPECT_EQ(objects.GetObjects(), std::vector<CDrawnObject*> { pIn });
    EXPECT_TRUE(objects.GetMeasures().empty());

    // A band high above the staves selects nothing.
    const CSelectionRect between = Band(nLeft, DeviceY(0, 0x8030), nLeft + 4 * nWidth, DeviceY(0, 0x8020));
    CScoreSelection none;
    none.AttachRectangle(&between);
    Page().SelectMeasuresInRect(none, painter);
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace
} // namespace qm
