// The playback overlays of a laid-out staff: velocities interpolated under a hairpin, the velocity
// drag with its undo step, and the tempo curve as the recording device sees it.
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "resources/musicfont.h"
#include "score/model/measure.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/tests/spannertestsupport.h"

#include "recordingdc.h"
#include "recordingpaintdevice.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qm {
namespace {

using test::CRecordingDC;
using test::CRecordingPaintDevice;
using test::TRecordedItem;

constexpr int kOverlayStaffSelector = 0x8000000;

// The y at which an overlay shows a velocity, without staff bits. Velocity 0 lies on the base of
// the band, and each unit adds one VELOCITY_STEP.
int OverlayVelocityY(int nVelocity)
{
    return CZAVStaff::VELOCITY_BASE + CZAVStaff::VELOCITY_STEP * nVelocity;
}

// Three one-note chords in bar 0 of the piano's upper staff (at the bar's start, middle and end)
// on a laid-out staff of bars 0 and 1, each chord drawn at x 1000, 2000 and 3000. The pools come
// first: chunks and the staff give their records back to them when they go.
struct COverlayFixture
{
    CDrawnObjectPool drawnPool;
    CChunkAnchorPool anchorPool;
    CDrawnObjectPool velocityPool;
    CDrawnObjectPool tempoPool;
    test::CSpannerBench bench;
    // Declared after the bench, so it is destroyed before the bench and the measures it refers to.
    std::unique_ptr<CZAVStaff> pStaff;
    std::vector<CVerticalEventChunk*> events;
    std::vector<int> drawn;

    COverlayFixture()
    {
        // All bars get one fixed width, so the places of the chords do not depend on a layout run.
        // The hairpin test relies on the middle chord lying exactly halfway.
        for (CSystem* pBar : bench.context.Manager(0).GetSystems())
            pBar->SetWidth(10000);
        pStaff = std::make_unique<CZAVStaff>(
            bench.Staff(), nullptr, &drawnPool, &anchorPool, &velocityPool, &tempoPool);
        pStaff->AddMeasure(bench.Measure(0));
        pStaff->AddMeasure(bench.Measure(1));
        int x = 1000;
        for (int nPosition : { 0, 16384, 32768 }) {
            CVerticalEventChunk* pEvent = bench.AddChord(0, nPosition, 0, { 0x88004 })->GetVerticalEvent();
            const int nIndex = drawnPool.Allocate();
            // The drawn x is chosen freely and is separate from the event's own GetX. The velocity
            // handles and the drag go by this drawn x.
            drawnPool.Get(nIndex)->Set(pEvent, x, 0x87FE000, x + 300, 0x8802000, x);
            pStaff->AddDrawnObject(nIndex);
            events.push_back(pEvent);
            drawn.push_back(nIndex);
            x += 1000;
        }
    }
    // Sets the velocities without a transaction, as a starting state and not as an edit. The list
    // needs an entry for each of the three chords.
    void SetVelocities(const std::vector<int>& velocities)
    {
        for (std::size_t i = 0; i < events.size(); ++i)
            events[i]->SetVelocity(nullptr, velocities[i]);
    }
    std::vector<int> Velocities() const
    {
        std::vector<int> velocities;
        // Each chord has a single note, so its average is simply that note's velocity.
        for (const CVerticalEventChunk* pEvent : events)
            velocities.push_back(pEvent->GetAveragePlayingVelocity());
        return velocities;
    }
};

TEST(ZAVStaffOverlayTest, ChordsAtTheDefaultVelocityFollowTheHairpinAndOthersKeepTheirOwn)
{
    struct Case
    {
        const char* what;
        int nStart;
        int nEnd;
        std::vector<int> velocities;
        std::vector<int> shown; // -1: the map entry is left alone
    };
    // The middle chord lies halfway, so from 40 to 100 it shows 40 + 60 / 2 = 70. Only chords at
    // the default 85 take the interpolated value; the one at 90 shows 90 without bending the line
    // for its neighbours. With equal ends the map gets no entries at all.
    const Case cases[] = {
        { "louder", 40, 100, { 85, 85, 85 }, { 40, 70, 100 } },
        { "a chord of its own stays", 40, 100, { 85, 90, 85 }, { 40, 90, 100 } },
        { "softer", 100, 40, { 85, 85, 85 }, { 100, 70, 40 } },
        { "equal ends change nothing", 60, 60, { 85, 85, 85 }, { -1, -1, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COverlayFixture f;
        // The expected 70 holds only if the middle chord is halfway between the outer two, so a
        // change in the spacing stops the test here and does not look like a wrong velocity.
        ASSERT_EQ(f.events[2]->GetX() - f.events[0]->GetX(), 2 * (f.events[1]->GetX() - f.events[0]->GetX()));
        f.SetVelocities(c.velocities);
        std::map<int, int> overlayY;
        f.pStaff->InterpolateHairpinVelocities(f.events, c.nStart, c.nEnd, overlayY);
        for (std::size_t i = 0; i < f.events.size(); ++i) {
            // Asks with count because operator[] would insert the entry whose absence is being
            // checked.
            if (c.shown[i] < 0) {
                EXPECT_EQ(overlayY.count(f.drawn[i]), 0U);
                continue;
            }
            EXPECT_EQ(overlayY[f.drawn[i]], OverlayVelocityY(c.shown[i])) << "chord " << i;
        }
    }
    // A covered event drawn on another staff gets no entry.
    COverlayFixture f;
    // The chord lies in bar 1, which this staff does show, but no drawn object of it is registered
    // here. Entries are keyed by drawn object index, so being in one of the staff's measures is
    // not enough.
    CVerticalEventChunk* pElsewhere = f.bench.AddChord(1, 0, 0, { 0x88002 })->GetVerticalEvent();
    std::vector<CVerticalEventChunk*> events = f.events;
    events.push_back(pElsewhere);
    std::map<int, int> overlayY;
    f.pStaff->InterpolateHairpinVelocities(events, 40, 100, overlayY);
    EXPECT_EQ(overlayY.size(), 3U);
}

TEST(ZAVStaffOverlayTest, AVelocityDragSetsTheChordsUnderTheLineInOneUndoStep)
{
    const int base = CZAVStaff::VELOCITY_BASE;
    struct Case
    {
        const char* what;
        int x1;
        int y1;
        int x2;
        int y2;
        std::vector<int> after; // empty: nothing changes and nothing is recorded
    };
    // The handles' centres lie at x 998, 1998 and 2998.
    const Case cases[] = {
        { "a ramp", 998, base + 44 * 40, 2998, base + 44 * 100, { 40, 70, 100 } },
        { "the same ramp drawn right to left", 2998, base + 44 * 100, 998, base + 44 * 40, { 40, 70, 100 } },
        { "staff bits are ignored", 0, kOverlayStaffSelector | (base + 44 * 60), 4000,
            kOverlayStaffSelector | (base + 44 * 60), { 60, 60, 60 } },
        { "only the chords between the points", 1500, base + 44 * 20, 4000, base + 44 * 20, { 85, 20, 20 } },
        { "the top of the band gives 127", 0, CZAVStaff::VELOCITY_TOP, 4000, CZAVStaff::VELOCITY_TOP,
            { 127, 127, 127 } },
        { "above the band gives 127", 0, base + 44 * 200, 4000, base + 44 * 200, { 127, 127, 127 } },
        { "below the band gives 0", 0, base - 5000, 4000, base - 5000, { 0, 0, 0 } },
        { "every chord keeps its velocity", 0, base + 44 * 85, 4000, base + 44 * 85, {} },
        { "a vertical drag", 1998, base, 1998, CZAVStaff::VELOCITY_TOP, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COverlayFixture f;
        const std::vector<int> before = f.Velocities();
        ASSERT_EQ(before, std::vector<int>({ 85, 85, 85 }));
        bool bChanged = false;
        const int nUndo = f.bench.context.stack.GetUndoCount();
        // The drag works without the velocity handles having been built first. One group encloses
        // it, so the three chords change in a single undo step.
        const bool bRecorded = f.bench.Edit([&] {
            bChanged = f.pStaff->DragVelocities(&f.bench.context.transaction, c.x1, c.y1, c.x2, c.y2);
        });
        // When no velocity would change, the call returns false and the enclosing group must leave
        // no empty step on the undo stack.
        if (c.after.empty()) {
            EXPECT_FALSE(bChanged);
            EXPECT_EQ(f.bench.context.stack.GetUndoCount(), nUndo);
            EXPECT_EQ(f.Velocities(), before);
            continue;
        }
        EXPECT_TRUE(bChanged);
        ASSERT_TRUE(bRecorded);
        EXPECT_EQ(f.Velocities(), c.after);
        ASSERT_TRUE(f.bench.context.stack.Undo());
        EXPECT_EQ(f.Velocities(), before);
    }
    // Chords at 127 stay as they are under a drag along the top: the top reads 127, never 128.
    COverlayFixture f;
    f.SetVelocities({ 127, 127, 127 });
    const int nUndo = f.bench.context.stack.GetUndoCount();
    EXPECT_FALSE(f.pStaff->DragVelocities(
        &f.bench.context.transaction, 0, CZAVStaff::VELOCITY_TOP, 4000, CZAVStaff::VELOCITY_TOP));
    EXPECT_EQ(f.bench.context.stack.GetUndoCount(), nUndo);
}

TEST(ZAVStaffOverlayTest, VelocityHandlesFollowTheChordsAndGoBackToTheirPool)
{
    COverlayFixture f;
    // A chord without notes gets no handle.
    auto* pEmpty = new CVerticalEventChunk(f.bench.context.transaction.NewObjectId());
    pEmpty->SetPositionDirect(8000);
    f.bench.Measure(1)->AddChunk(pEmpty);
    // The empty chord is registered like the others, so it is the missing notes that keep it from
    // getting a handle, not a missing drawn object.
    const int nEmpty = f.drawnPool.Allocate();
    f.drawnPool.Get(nEmpty)->Set(pEmpty, 5000, 0x87FE000, 5300, 0x8802000, 5000);
    f.pStaff->AddDrawnObject(nEmpty);

    f.pStaff->BuildVelocityHandles();
    ASSERT_TRUE(f.pStaff->AreVelocityHandlesBuilt());
    ASSERT_EQ(f.pStaff->GetVelocityHandles().size(), 3U);
    const CDrawnObject* pHandle = f.velocityPool.Get(f.pStaff->GetVelocityHandles()[1]);
    EXPECT_EQ(pHandle->GetChunk(), f.events[1]);
    EXPECT_EQ(pHandle->GetStaff(), f.pStaff.get());
    // The handle is 4 units wide and ends at the chord's drawn x: 1996 to 2000 for the chord at
    // 2000. Its centre is 1998, the x against which a velocity drag tests the chord.
    EXPECT_EQ(pHandle->GetLeft(), 1996);
    EXPECT_EQ(pHandle->GetRight(), 2000);
    // Handles carry the staff bits in their y values, unlike VELOCITY_BASE and VELOCITY_TOP. A
    // drag can therefore arrive with or without these bits and must read the same velocity.
    EXPECT_EQ(pHandle->GetTop(), kOverlayStaffSelector | CZAVStaff::VELOCITY_BASE);
    EXPECT_EQ(pHandle->GetBottom(), kOverlayStaffSelector | CZAVStaff::VELOCITY_TOP);
    EXPECT_EQ(pHandle->GetRefX(), 1996);
    // Building again must not take further records from the pool: three are in use afterwards, not
    // six.
    f.pStaff->BuildVelocityHandles();
    EXPECT_EQ(f.velocityPool.GetSize() - f.velocityPool.GetFreeCount(), 3);
    f.pStaff->ReleaseVelocityHandles();
    EXPECT_FALSE(f.pStaff->AreVelocityHandlesBuilt());
    EXPECT_TRUE(f.pStaff->GetVelocityHandles().empty());
    EXPECT_EQ(f.velocityPool.GetFreeCount(), f.velocityPool.GetSize());
}

// The overlays drawn onto the recording device, compared with the primitives drawn directly.
class TempoOverlayTest : public ::testing::Test
{
protected:
    // The recording context draws through the QPainter, so that comes first. The page and the
    // staff must be in the layout cache and the spacing computed before painting begins.
    void SetUp() override
    {
        ASSERT_TRUE(LoadMusicFont());
        m_pPainter = std::make_unique<QPainter>(&m_device);
        m_pDC = std::make_unique<CRecordingDC>(m_pPainter.get());
        painter.SetScale(100);
        painter.ResetLayout(4);
        // Only the address is used, as a distinct key for the page in the cache. No page object
        // stands behind it, so nothing may read through the pointer.
        static char pageKey;
        painter.AddPageToLayoutCache(
            reinterpret_cast<CZAVPage*>(&pageKey), 77724, 100584, 0, 0, 0, 0, 0, 0, false);
        painter.AddStaffToLayoutCache(
            0, f.pStaff.get(), 0, 100, 20, 60, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        painter.ComputeTypicalSpacing();
        painter.SetStaff(f.pStaff.get());
        painter.BeginPaint(m_pDC.get(), false, false);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: painting ends while the recording context still
        // exists, and the context goes before the QPainter beneath it is ended.
        painter.EndPaint();
        m_pDC.reset();
        m_pPainter->end();
    }
    // The items the drawing records, the device cleared afterwards.
    std::vector<TRecordedItem> Record(const std::function<void()>& draw)
    {
        // Clearing before and after makes each recording independent. That matters where two calls
        // are arguments of one function, since C++ does not fix which of them runs first.
        m_device.Clear();
        draw();
        std::vector<TRecordedItem> items = m_device.Items();
        m_device.Clear();
        return items;
    }
    static void ExpectSameDrawing(
        const std::vector<TRecordedItem>& actual, const std::vector<TRecordedItem>& expected)
    {
        // A fatal check, because the loop indexes both lists with one counter. Items are compared
        // place by place, so the order of drawing counts as well.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i].kind, expected[i].kind);
            EXPECT_EQ(actual[i].line, expected[i].line);
            EXPECT_EQ(actual[i].pen, expected[i].pen);
            EXPECT_EQ(actual[i].text, expected[i].text);
        }
    }
    int EndX() { return f.bench.Measure(0)->GetWidth() + f.bench.Measure(1)->GetWidth(); }

    COverlayFixture f;
    CRecordingPaintDevice m_device;
    std::unique_ptr<QPainter> m_pPainter;
    std::unique_ptr<CRecordingDC> m_pDC;
    CScorePainter painter;
};

TEST_F(TempoOverlayTest, ALineWithoutTempoChangesDrawsOneFlatLineAtThePreviousLevel)
{
    // One slot for each of the two bars, with no courtesy width.
    const std::vector<CZAVBarSlot> barSlots(2, CZAVBarSlot(nullptr));
    const int nNoChange = CTempoRubatoChunk::RubatoToY(0);
    ASSERT_EQ(nNoChange, 0x800400);
    ExpectSameDrawing(Record([&] { f.pStaff->DrawTempoOverlay(painter, barSlots, nullptr); }),
        Record([&] { painter.DrawTimeBaseLine(0, EndX(), nNoChange); }));
    // Drawing built the tempo objects itself. They count as built even though the line has no
    // tempo change and the list is empty.
    EXPECT_TRUE(f.pStaff->AreTempoObjectsBuilt());

    // The previous line ended 150 per mille faster: the curve goes on at that level.
    CZAVStaff previous(f.bench.Staff(), nullptr, &f.drawnPool, &f.anchorPool, &f.velocityPool, &f.tempoPool);
    previous.AddMeasure(f.bench.Measure(3));
    ASSERT_TRUE(f.bench.Edit([&] {
        CTempoRubatoChunk::Create(&f.bench.context.transaction, f.bench.Measure(3), 4000,
            f.bench.context.transaction.NewObjectId(), 150);
    }));
    // The earlier line's objects are built by hand, since that line is not drawn here. Its last
    // tempo change then gives the level at which the next line starts, and 150 per mille faster
    // lies at the top of the band.
    previous.BuildTempoObjects();
    ASSERT_EQ(previous.GetTempoObjects().size(), 1U);
    // The courtesy width of a bar slot is left out of the line's end.
    std::vector<CZAVBarSlot> courtesy(2, CZAVBarSlot(nullptr));
    courtesy[1].nCourtesyWidth = 700;
    ExpectSameDrawing(Record([&] { f.pStaff->DrawTempoOverlay(painter, courtesy, &previous); }),
        Record([&] { painter.DrawTimeBaseLine(0, EndX() - 700, CZAVStaff::VELOCITY_TOP); }));
}

TEST_F(TempoOverlayTest, TheCurveStepsAtEveryTempoChangeAndLabelsMetronomeMarks)
{
    CTempoRubatoChunk* pRubato = nullptr;
    ASSERT_TRUE(f.bench.Edit([&] {
        pRubato = CTempoRubatoChunk::Create(&f.bench.context.transaction, f.bench.Measure(1), 16384,
            f.bench.context.transaction.NewObjectId(), -75);
    }));
    ASSERT_NE(pRubato, nullptr);
    auto* pMark = new CTempoMarkChunk(f.bench.context.transaction.NewObjectId());
    pMark->SetValues(4, 0, 96, true);
    pMark->SetPositionDirect(8192);
    f.bench.Measure(0)->AddChunk(pMark);
    // The place of bar 1 on the line is set by hand. Without it the rubato would not be drawn at
    // its own x plus the width of bar 0, as expected below.
    f.bench.Measure(1)->SetXOnLine(f.bench.Measure(0)->GetWidth());

    const std::vector<CZAVBarSlot> barSlots(2, CZAVBarSlot(nullptr));
    const std::vector<TRecordedItem> actual
        = Record([&] { f.pStaff->DrawTempoOverlay(painter, barSlots, nullptr); });
    // The objects come in the order of the line, not of creation: the mark in bar 0 is first
    // although the rubato in bar 1 was made before it.
    ASSERT_EQ(f.pStaff->GetTempoObjects().size(), 2U);
    const CDrawnObject* pFirst = f.tempoPool.Get(f.pStaff->GetTempoObjects()[0]);
    const CDrawnObject* pSecond = f.tempoPool.Get(f.pStaff->GetTempoObjects()[1]);
    EXPECT_EQ(pFirst->GetChunk(), pMark);
    EXPECT_EQ(pSecond->GetChunk(), pRubato);
    const int xMark = pMark->GetX();
    const int xRubato = pRubato->GetX() + f.bench.Measure(0)->GetWidth();
    EXPECT_EQ(pFirst->GetLeft(), xMark);
    EXPECT_EQ(pSecond->GetLeft(), xRubato);
    EXPECT_EQ(pSecond->GetRight(), xRubato + 5);
    const int nLevel = 0x800400;
    const int nSlower = CTempoRubatoChunk::RubatoToY(-75);
    EXPECT_EQ(pSecond->GetTop(), nSlower);

    // The curve runs flat up to each change, takes a vertical stroke there and goes on at the new
    // level. The metronome mark leaves the level alone, so its stroke has no height; it adds a
    // second stroke from the base and its label. Only the rubato moves the line, to the level of
    // -75, where it stays to the end.
    ExpectSameDrawing(actual, Record([&] {
        painter.DrawTimeBaseLine(0, xMark, nLevel);
        painter.DrawOverlayStroke(xMark, nLevel, nLevel, 0x0080FF);
        painter.DrawOverlayStroke(
            xMark, CZAVStaff::VELOCITY_BASE, CTempoRubatoChunk::RubatoToY(100), 0x008092);
        painter.DrawOverlayLabel(xMark, CZAVStaff::VELOCITY_TOP, CString("BPM=96"));
        painter.DrawTimeBaseLine(xMark, xRubato, nLevel);
        painter.DrawOverlayStroke(xRubato, nLevel, nSlower, 0x0080FF);
        painter.DrawTimeBaseLine(xRubato, EndX(), nSlower);
    }));
    // The comparison above would also pass if neither drawing recorded any text, so the label is
    // looked for by itself.
    bool bLabel = false;
    for (const TRecordedItem& item : actual)
        bLabel = bLabel || item.text == QStringLiteral("BPM=96");
    EXPECT_TRUE(bLabel);
}

} // namespace
} // namespace qm
