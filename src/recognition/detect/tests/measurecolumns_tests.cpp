// Bands around staves and measures, the tall columns above a staff, the vertical strokes of a
// measure and the barline columns of systems, on drawn pages and on made-up barline tables.
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/run/recogpage.h"

#include "loctestutil.h"
#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qm {
namespace {

constexpr int kMcSpacing = 20;
constexpr int kMcThickness = 2;

// A 300 dpi page whose staves' tops are given; the first pass finds them.
struct StaffColumn
{
    StaffColumn(std::vector<int> tops, int width = 1200, int height = 1400)
        : page(width, height)
        , staffTops(std::move(tops))
    {
        for (const int top : staffTops)
            page.DrawStaff(60, width - 60, top, kMcSpacing, kMcThickness);
    }
    CRecogPage& Run(int current = 0)
    {
        run = test::RunFirstPass(page, 300);
        TStaffParamTable* t = run->Page().m_pStaffParams;
        for (int k = 0; k < t->StaffCount(); ++k)
            t->aStaff[k].nLineThickness = 5 * kMcThickness;
        t->SetCurrentWithNeighbours(current);
        return run->Page();
    }
    TNeighbourStaves Neighbours(int k)
    {
        TStaffParamTable* t = run->Page().m_pStaffParams;
        TNeighbourStaves n;
        n.pCurrent = &t->aStaff[k];
        n.pPrevious = k > 0 ? &t->aStaff[k - 1] : nullptr;
        n.pNext = k + 1 < t->StaffCount() ? &t->aStaff[k + 1] : nullptr;
        return n;
    }
    int Bottom(int k) const { return staffTops[std::size_t(k)] + 4 * kMcSpacing + kMcThickness; }

    test::TestPage page;
    std::vector<int> staffTops;
    std::unique_ptr<test::FirstPassRun> run;
};

// A barline block with bars at the given left edges (width 3); first short of the header the
// last measure's index, third the first measure's.
std::vector<TBarEntry> BarBlock(const std::vector<int>& lefts, int top = 0, int bottom = 0, int kind = 2)
{
    std::vector<TBarEntry> block(kBarEntriesPerStaff, TBarEntry {});
    block[0].nLeft = std::int16_t(lefts.size() + 1);
    block[0].nRight = 1;
    for (std::size_t k = 0; k < lefts.size(); ++k)
        block[k + 1] = TBarEntry { std::int16_t(lefts[k]), std::int16_t(top), std::int16_t(lefts[k] + 3),
            std::int16_t(bottom), std::int16_t(kind) };
    return block;
}

// ---- Bands ----

TEST(MeasureBands, NeighboursLimitTheBandsAndThePageClampsThem)
{
    // Three staves: the first near the page top, the last near its bottom, the middle ones half a
    // staff height apart (tops 1.5 staff heights apart).
    const int H = 4 * kMcSpacing;
    StaffColumn f({ 30, 400, 400 + H + H / 2 }, 1200, 400 + 3 * H + 30);
    CRecogPage& page = f.Run(0);
    TStaffParamTable* t = page.m_pStaffParams;
    ASSERT_EQ(t->StaffCount(), 3);
    std::vector<TBarEntry> bars = BarBlock({ 600 });
    bars[0].nLeft = 2; // measures 1 and 2
    for (int k = 0; k < 3; ++k) {
        t->SetCurrentWithNeighbours(k);
        TMeasureBands staff;
        TMeasureBands measure;
        TStaffLineSample L {}, R {};
        ASSERT_EQ(page.GetStaffBands(f.Neighbours(k), L, R, staff), 1);
        ASSERT_EQ(page.GetMeasureBands(1, f.Neighbours(k), L, R, measure, bars.data()), 1);
        for (const TMeasureBands* b : { &staff, &measure }) {
            EXPECT_GE(b->above.top, 0) << k;
            EXPECT_GE(b->staff.top, 0) << k;
            EXPECT_LE(b->below.bottom, f.page.Height()) << k;
            EXPECT_LE(b->staff.bottom, f.page.Height()) << k;
        }
        if (k == 1) {
            // The close staff below: the band does not reach its top line.
            EXPECT_LT(staff.staff.bottom, f.staffTops[2]);
            EXPECT_LT(measure.staff.bottom, f.staffTops[2]);
            EXPECT_LE(measure.below.bottom, f.staffTops[2]);
        }
        if (k == 2) {
            EXPECT_GT(measure.above.top, f.Bottom(1)); // the band above starts below the staff above
        }
    }
    // A barline within a line spacing of the staff's end: nothing after it.
    t->SetCurrentWithNeighbours(0);
    const int lastX = t->aStaff[0].LastSample().nX;
    std::vector<TBarEntry> late = BarBlock({ 600, lastX - kMcSpacing + 2 });
    late[0].nLeft = 3;
    TMeasureBands bands;
    TStaffLineSample L {}, R {};
    EXPECT_EQ(page.GetMeasureBands(3, f.Neighbours(0), L, R, bands, late.data()), 0);
    EXPECT_EQ(page.GetMeasureBands(2, f.Neighbours(0), L, R, bands, late.data()), 1);
}

// A staff of three lines or fewer reaches past its outer lines by the trace's extra value: a
// measure's bands measure the staff with it, the whole staff's bands do not. Four lines ignore it.
TEST(MeasureBands, FewLineStavesPushTheMeasureBandsOutByTheirExtra)
{
    StaffColumn f({ 400 });
    CRecogPage& page = f.Run(0);
    TStaffParamTable* t = page.m_pStaffParams;
    std::vector<TBarEntry> bars = BarBlock({});
    bars[0].nLeft = 1;
    const auto bandsWith = [&](int lines, int extra, TMeasureBands& staff, TMeasureBands& measure) {
        TStaffTrace& trace = t->aStaff[0];
        for (int k = 0; k < trace.SampleCount(); ++k) {
            trace.aSample[k].nLines = lines;
            trace.aSample[k].nTag = extra;
        }
        TStaffLineSample L {}, R {};
        ASSERT_EQ(page.GetStaffBands(f.Neighbours(0), L, R, staff), 1);
        ASSERT_EQ(page.GetMeasureBands(1, f.Neighbours(0), L, R, measure, bars.data()), 1);
    };
    const struct
    {
        int lines;
        int grow; // v grows by twice the extra, w by the extra
    } cases[] = { { 3, 6 }, { 2, 6 }, { 4, 0 } };
    for (const auto& c : cases) {
        TMeasureBands staff0, measure0, staff, measure;
        bandsWith(c.lines, 0, staff0, measure0);
        bandsWith(c.lines, 6, staff, measure);
        const int v = 2 * c.grow;
        const int w = c.grow;
        EXPECT_EQ(measure.staff.top, measure0.staff.top - v) << c.lines;
        EXPECT_EQ(measure.staff.bottom, measure0.staff.bottom + v) << c.lines;
        EXPECT_EQ(measure.above.top, measure0.above.top - w - 2 * v) << c.lines;
        EXPECT_EQ(measure.above.bottom, measure0.above.bottom - w) << c.lines;
        EXPECT_EQ(measure.below.top, measure0.below.top + w) << c.lines;
        EXPECT_EQ(measure.below.bottom, measure0.below.bottom + w + 2 * v) << c.lines;
        for (const auto& [now, before] : { std::pair { staff.above, staff0.above },
                 std::pair { staff.staff, staff0.staff }, std::pair { staff.below, staff0.below } }) {
            EXPECT_EQ(now.top, before.top) << c.lines;
            EXPECT_EQ(now.bottom, before.bottom) << c.lines;
        }
    }
}

// ---- Tall columns above a staff ----

TEST(TallColumns, StrokesAboveTheStaffAreListedSplitAndCapped)
{
    StaffColumn f({ 300 });
    const int top = 300;
    // A tall stroke, two close strokes in one run, and a wide block without a steep rise.
    f.page.FillRect(300, top - 80, 303, top);
    f.page.FillRect(500, top - 80, 503, top);
    f.page.FillRect(507, top - 80, 510, top);
    f.page.FillRect(503, top - 60, 507, top - 59); // joins the two into one run of tall columns
    for (int x = 700; x < 760; ++x) // a ramp: columns growing tall one row per column
        f.page.FillRect(x, top - 30 - (x - 700), x + 1, top);
    CRecogPage& page = f.Run(0);
    TMeasureBands bands;
    TStaffLineSample L {}, R {};
    page.GetStaffBands(f.Neighbours(0), L, R, bands);
    TColumnRunList list;
    ASSERT_EQ(page.FindTallColumnsAboveStaff(f.Neighbours(0), list, bands), 1);
    std::vector<int> xs;
    for (int i = 4; i < list.End(); i += 4)
        xs.push_back(list.a[i]);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NEAR(xs[0], 300, 2);
    EXPECT_NEAR(xs[1], 500, 2);
    EXPECT_NEAR(xs[2], 507, 2);
    EXPECT_NEAR(list.a[6], top - 80, 2); // the traced stroke's top
    // A full list takes nothing more.
    TColumnRunList full;
    full.a[0] = kColumnRunListEnd;
    page.FindTallColumnsAboveStaff(f.Neighbours(0), full, bands);
    EXPECT_EQ(full.End(), kColumnRunListEnd);
}

// A staff near the page's top: two staff heights above its top line lie above the page, and the
// region starts at the page's first row, where a stroke from the page's top edge is traced from.
TEST(TallColumns, AStaffAtThePageTopSearchesFromRowZero)
{
    StaffColumn f({ 100 });
    f.page.FillRect(300, 0, 303, 100);
    f.page.FillRect(600, 30, 603, 100);
    CRecogPage& page = f.Run(0);
    TMeasureBands bands;
    TStaffLineSample L {}, R {};
    page.GetStaffBands(f.Neighbours(0), L, R, bands);
    ASSERT_EQ(bands.above.top, 0);
    TColumnRunList list;
    ASSERT_EQ(page.FindTallColumnsAboveStaff(f.Neighbours(0), list, bands), 1);
    ASSERT_EQ(list.End(), 12);
    EXPECT_NEAR(list.a[4], 300, 2);
    EXPECT_EQ(list.a[6], 0);
    EXPECT_NEAR(list.a[8], 600, 2);
    EXPECT_NEAR(list.a[10], 30, 1);
}

TEST(TallColumns, ASplitIntoAFullListKeepsItsEnd)
{
    test::RecordingPage context;
    CRecogPage& page = *context.page;
    page.SetResolution(300);
    // Two strokes in one run of tall columns; the list's last entry is that run.
    TShortRect Q;
    Q.Set(0, 0, 40, 60);
    std::vector<std::int16_t> profile(40, 2);
    for (const int x : { 10, 11, 12, 20, 21, 22 })
        profile[std::size_t(x)] = 50;
    for (const int x : { 13, 14, 15, 16, 17, 18, 19 })
        profile[std::size_t(x)] = 46;
    profile[16] = 20;
    TColumnRunList list;
    list.a[0] = kColumnRunListEnd;
    const int first = kColumnRunListEnd - 4;
    list.a[first] = 10;
    list.a[first + 1] = 13;
    list.a[first + 2] = 50;
    ASSERT_EQ(page.SplitColumnRuns(20, first, Q, list, profile.data()), 1);
    // The rest of the run after the fall finds no room and is dropped.
    EXPECT_EQ(list.End(), kColumnRunListEnd);
    EXPECT_EQ(list.a[first], 10);
    EXPECT_LE(list.a[first + 1], 6);
}

// ---- Measure strokes ----

TEST(MeasureStrokes, ThresholdsAndSegments)
{
    StaffColumn f({ 300 });
    const int top = 300;
    const int S = kMcSpacing;
    // Stems through the staff band, and one in the band above standing S + S/2 + 1 over its mean.
    f.page.FillRect(300, top + 10, 302, top + 70); // a stem in the staff
    f.page.FillRect(400, top - 30, 402, top + 40); // a stem from above into the staff
    f.page.FillRect(600, top + 5, 602, top + 30); // two segments: broken by two empty rows
    f.page.FillRect(600, top + 32, 602, top + 75);
    f.page.FillRect(700, top + 5, 702, top + 40); // one segment: broken by one empty row
    f.page.FillRect(700, top + 41, 702, top + 75);
    // Stems with a short piece of ink above them: S - S/2 rows long, not listed; one row longer,
    // listed.
    f.page.FillRect(800, top + 10, 802, top + 70);
    f.page.FillRect(800, top - 40, 802, top - 40 + (S - S / 2));
    f.page.FillRect(900, top + 10, 902, top + 70);
    f.page.FillRect(900, top - 40, 902, top - 40 + (S - S / 2) + 1);
    CRecogPage& page = f.Run(0);
    TStaffParamTable* t = page.m_pStaffParams;
    std::vector<TBarEntry> bars = BarBlock({});
    bars[0].nLeft = 1;
    TMeasureBands bands;
    TStaffLineSample L {}, R {};
    ASSERT_EQ(page.GetMeasureBands(1, f.Neighbours(0), L, R, bands, bars.data()), 1);
    TMeasureStrokeWork work;
    ASSERT_EQ(page.FindMeasureStrokes(t->aStaff[0], work, bands), 1);
    std::vector<std::vector<int>> strokes;
    for (int i = work.measure.Start(); i < work.measure.End(); i += 4)
        strokes.push_back(
            { work.measure.a[i], work.measure.a[i + 1], work.measure.a[i + 2], work.measure.a[i + 3] });
    // x near each stem, segments as drawn (the staff lines join the broken stems' rows).
    int at600 = 0, at700 = 0, at300 = 0, at400 = 0, at800 = 0, at900 = 0;
    for (const auto& s : strokes) {
        at300 += std::abs(s[0] - 300) < 6 ? 1 : 0;
        at400 += std::abs(s[0] - 400) < 6 ? 1 : 0;
        at600 += std::abs(s[0] - 600) < 6 ? 1 : 0;
        at700 += std::abs(s[0] - 700) < 6 ? 1 : 0;
        at800 += std::abs(s[0] - 800) < 6 ? 1 : 0;
        at900 += std::abs(s[0] - 900) < 6 ? 1 : 0;
    }
    EXPECT_EQ(at800, 1);
    EXPECT_EQ(at900, 2);
    EXPECT_EQ(at300, 1);
    EXPECT_EQ(at400, 1);
    EXPECT_EQ(at600, 2);
    EXPECT_EQ(at700, 1);
    // An empty band above ends the pass.
    TMeasureBands empty = bands;
    empty.above = TShortRect {};
    TMeasureStrokeWork untouched;
    EXPECT_EQ(page.FindMeasureStrokes(t->aStaff[0], untouched, empty), 0);
    EXPECT_EQ(untouched.measure.End(), 4);
}

// A measure of bare staff lines, without objects, adds nothing: every list keeps the entries of the
// measure before and only moves its segment start to its end.
TEST(MeasureStrokes, ABareMeasureLeavesTheListsAsTheyWere)
{
    StaffColumn f({ 300 });
    CRecogPage& page = f.Run(0);
    TStaffParamTable* t = page.m_pStaffParams;
    std::vector<TBarEntry> bars = BarBlock({});
    bars[0].nLeft = 1;
    TMeasureBands bands;
    TStaffLineSample L {}, R {};
    ASSERT_EQ(page.GetMeasureBands(1, f.Neighbours(0), L, R, bands, bars.data()), 1);
    TMeasureStrokeWork work;
    for (TColumnRunList* list : { &work.measure, &work.above, &work.staff, &work.below })
        list->Append(50, 3, 7, 123); // an entry of an earlier measure
    const TMeasureStrokeWork before = work;
    ASSERT_EQ(page.FindMeasureStrokes(t->aStaff[0], work, bands), 1);
    const std::pair<const TColumnRunList*, const TColumnRunList*> lists[] = {
        { &before.measure, &work.measure },
        { &before.above, &work.above },
        { &before.staff, &work.staff },
        { &before.below, &work.below },
    };
    for (const auto& [old, now] : lists) {
        EXPECT_EQ(now->End(), 8);
        EXPECT_EQ(now->Start(), now->End());
        EXPECT_TRUE(std::equal(now->a + 2, std::end(now->a), old->a + 2));
        EXPECT_EQ(now->a[0], old->a[0]);
    }
}

// A barline the barline table holds lies between two measures and is no measure's stroke; one the
// table lacks stands inside a measure and becomes a stroke over the staff's height.
TEST(MeasureStrokes, BarlinesOutsideTheTableAreStrokesOfTheirMeasure)
{
    StaffColumn f({ 300 });
    const int top = 300;
    const int bottom = f.Bottom(0);
    f.page.FillRect(500, top, 503, bottom); // in the table
    f.page.FillRect(800, top, 803, bottom); // missed by the table
    CRecogPage& page = f.Run(0);
    TStaffParamTable* t = page.m_pStaffParams;
    std::vector<TBarEntry> bars = BarBlock({ 500 });
    TMeasureStrokeWork work;
    for (int k = 1; k <= bars[0].nLeft; ++k) {
        TMeasureBands bands;
        TStaffLineSample L {}, R {};
        ASSERT_EQ(page.GetMeasureBands(k, f.Neighbours(0), L, R, bands, bars.data()), 1) << k;
        page.FindMeasureStrokes(t->aStaff[0], work, bands);
    }
    int at500 = 0;
    int at800 = 0;
    for (int i = 4; i < work.measure.End(); i += 4) {
        const std::int16_t* e = work.measure.Entry(i);
        const bool covers800 = e[0] <= 803 && e[0] + e[1] >= 800;
        at500 += e[0] <= 503 && e[0] + e[1] >= 500 ? 1 : 0;
        at800 += covers800 ? 1 : 0;
        if (covers800) {
            EXPECT_GE(e[2], bottom - top - 2);
        }
    }
    EXPECT_EQ(at500, 0);
    EXPECT_EQ(at800, 1);
}

// A stroke under an object of the upper list is taken out of the bands above and on the staff
// with everything above the object's bottom: no run and no stroke is listed for it. A stroke
// beside the object stays.
TEST(MeasureStrokes, UpperObjectsTakeTheirStrokesOut)
{
    for (const bool bObject : { false, true }) {
        StaffColumn f({ 300 });
        const int top = 300;
        f.page.FillRect(400, top - 30, 402, top + 40);
        f.page.FillRect(700, top - 30, 702, top + 40);
        CRecogPage& page = f.Run(0);
        TStaffParamTable* t = page.m_pStaffParams;
        std::vector<TBarEntry> bars = BarBlock({});
        bars[0].nLeft = 1;
        TMeasureBands bands;
        TStaffLineSample L {}, R {};
        ASSERT_EQ(page.GetMeasureBands(1, f.Neighbours(0), L, R, bands, bars.data()), 1);
        TMeasureStrokeWork work;
        if (bObject) {
            TShortRect object;
            object.Set(396, top - 32, 406, top + 42);
            work.upperObjects.push_back(object);
        }
        ASSERT_EQ(page.FindMeasureStrokes(t->aStaff[0], work, bands), 1);
        int at400 = 0;
        int at700 = 0;
        for (int i = work.measure.Start(); i < work.measure.End(); i += 4) {
            at400 += std::abs(work.measure.a[i] - 400) < 6 ? 1 : 0;
            at700 += std::abs(work.measure.a[i] - 700) < 6 ? 1 : 0;
        }
        EXPECT_EQ(at400, bObject ? 0 : 1) << bObject;
        EXPECT_EQ(at700, 1) << bObject;
    }

    // Profiles subtract over their common columns only.
    test::RecordingPage context;
    TShortRect band;
    band.Set(100, 0, 120, 10);
    TShortRect apart;
    apart.Set(130, 0, 140, 10);
    std::vector<std::int16_t> p1(20, 9);
    const std::vector<std::int16_t> p2(20, 4);
    EXPECT_FALSE(context.page->SubtractProfile(band, p1.data(), apart, p2.data()));
    TShortRect part;
    part.Set(115, 0, 125, 10);
    EXPECT_TRUE(context.page->SubtractProfile(band, p1.data(), part, p2.data()));
    EXPECT_EQ(p1[14], 9);
    EXPECT_EQ(p1[15], 5);
    EXPECT_EQ(p1[19], 5);
}

TEST(MeasureStrokes, RunsNeedTheirThresholdAndMergeAcrossBands)
{
    test::RecordingPage context;
    CRecogPage& page = *context.page;
    page.SetResolution(300); // U = 4
    const int S = 20;
    // A profile with runs exactly at and just below the threshold.
    TShortRect band;
    band.Set(100, 0, 120, 10);
    const int threshold = 10 + S + S / 2;
    std::vector<std::int16_t> profile(20, 10);
    profile[3] = std::int16_t(threshold);
    profile[4] = std::int16_t(threshold + 5);
    profile[10] = std::int16_t(threshold - 1);
    TColumnRunList list;
    page.CollectStrokeRuns(threshold, band, profile.data(), list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.a[4], 103);
    EXPECT_EQ(list.a[5], 2);
    EXPECT_EQ(list.a[6], threshold + 5);
    // The same columns in two bands make one measure stroke; far columns make another.
    TColumnRunList measure, above, staff, below;
    above.Append(103, 2, 40, 10);
    staff.Append(103, 2, 60, 50);
    below.Append(300, 2, 40, 90);
    EXPECT_EQ(page.MergeStrokeRuns(measure, above, staff, below), 2);
    EXPECT_EQ(measure.a[4], 103 - 2);
    EXPECT_EQ(measure.a[8], 300 - 2);
}

// ---- Barline columns of systems ----

struct BarSystem
{
    explicit BarSystem(int staves)
    {
        table = std::make_unique<TStaffParamTable>();
        *table = TStaffParamTable {};
        table->nStaves = staves;
        for (int k = 0; k < staves; ++k) {
            table->aStaff[k] = test::MakeStaffTrace(100 + 150 * k, 20, 100, 1900);
            if (k + 1 < staves)
                table->aStaff[k].nLeftFlags = STAFF_JOINED_NEXT;
        }
        table->SetCurrent(0);
        bars.assign(std::size_t(staves) * kBarEntriesPerStaff, TBarEntry {});
        context.page->SetResolution(300); // U = 4
        context.page->m_pStaffParams = table.get();
        context.page->m_bitmapInfo.SetSize(2000, 200 + 150 * staves);
    }
    ~BarSystem() { context.page->m_pStaffParams = nullptr; }
    void SetStaff(int k, const std::vector<int>& lefts, int kind = 2)
    {
        const std::vector<TBarEntry> b = BarBlock(lefts, 100 + 150 * k, 180 + 150 * k, kind);
        std::copy(b.begin(), b.end(), bars.begin() + std::ptrdiff_t(k) * kBarEntriesPerStaff);
    }
    std::vector<int> Lefts(int k) const
    {
        const TBarEntry* b = bars.data() + std::ptrdiff_t(k) * kBarEntriesPerStaff;
        std::vector<int> out;
        for (int j = 1; j < b[0].nLeft; ++j)
            out.push_back(b[j].nLeft);
        return out;
    }
    CRecogPage& Page() { return *context.page; }

    test::RecordingPage context;
    std::unique_ptr<TStaffParamTable> table;
    std::vector<TBarEntry> bars;
};

TEST(BarlineColumns, ColumnsAgreeAcrossTheSystem)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> staves;
        std::vector<std::vector<int>> expected; // each staff's columns after
    };
    const Case cases[] = {
        { "on one staff of four: removed", { { 500, 900 }, { 500 }, { 500 }, { 500 } },
            { { 500 }, { 500 }, { 500 }, { 500 } } },
        { "on three of four: supplied at the leftmost",
            { { 900, 1300 }, { 902, 1300 }, { 1300 }, { 898, 1300 } },
            { { 900, 1300 }, { 902, 1300 }, { 898, 1300 }, { 898, 1300 } } },
        { "one staff keeps its bars", { { 500, 900, 1300 } }, { { 500, 900, 1300 } } },
    };
    for (const Case& c : cases) {
        BarSystem s(int(c.staves.size()));
        for (std::size_t k = 0; k < c.staves.size(); ++k)
            s.SetStaff(int(k), c.staves[k]);
        EXPECT_EQ(s.Page().ReconcileBarlineColumns(s.table.get(), s.bars.data()), 1);
        for (std::size_t k = 0; k < c.staves.size(); ++k) {
            const std::vector<int> got = s.Lefts(int(k));
            EXPECT_EQ(got, c.expected[k]) << c.name << " staff " << k;
        }
    }
}

TEST(BarlineColumns, CloseBarlinesAreReportedAsOneDoubleBarline)
{
    BarSystem s(2);
    // A thin and a thick bar 6 U apart, then a single bar.
    for (int k = 0; k < 2; ++k) {
        s.SetStaff(k, { 800, 824, 1400 });
        TBarEntry* b = s.bars.data() + std::ptrdiff_t(k) * kBarEntriesPerStaff;
        b[2].nKind = 4;
        b[2].nRight = 836;
    }
    EXPECT_EQ(s.Page().AlignSystemBarlines(s.table.get(), s.bars.data()), 1);
    const CLocMgrBarline& mgr = s.Page().m_locPage.m_mgrBarline;
    ASSERT_EQ(mgr.GetCount(), 2);
    EXPECT_EQ(mgr.GetBarline(0).nCode, 132); // thin then thick
    EXPECT_EQ(mgr.GetAt(0).rect.left, 800);
    EXPECT_EQ(mgr.GetAt(0).rect.right, 836);
    EXPECT_EQ(mgr.GetBarline(1).nCode, 129);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(s.Lefts(k).size(), 2u);
}

TEST(BarlineColumns, ATripleOfBarlinesStandsAsTallAsItsMiddleStroke)
{
    // Thin, thick and thin 6 U apart, the thin ones traced shorter than the staff: the reported
    // barline takes the thick middle stroke's top and bottom.
    BarSystem s(1);
    s.SetStaff(0, { 800, 824, 848, 1400 });
    TBarEntry* b = s.bars.data();
    b[1].nTop = 110;
    b[1].nBottom = 170;
    b[2].nKind = 4;
    b[2].nRight = 836;
    b[3].nTop = 120;
    b[3].nBottom = 160;
    EXPECT_EQ(s.Page().AlignSystemBarlines(s.table.get(), s.bars.data()), 1);
    const CLocMgrBarline& mgr = s.Page().m_locPage.m_mgrBarline;
    ASSERT_EQ(mgr.GetCount(), 2);
    EXPECT_EQ(mgr.GetAt(0).rect.left, 800);
    EXPECT_EQ(mgr.GetAt(0).rect.top, 100);
    EXPECT_EQ(mgr.GetAt(0).rect.bottom, 180);
}

TEST(BarlineColumns, ABarlineBeforeAStartRepeatAcrossEmptyStaffIsOneBoundary)
{
    // As one engraver sets a bar ending just before a start repeat: a thin barline, two spaces of
    // bare staff, then thick, thin and dots. The strip holds no measure unless something stands in
    // it; a slur crossing it leaves it empty.
    struct Case
    {
        const char* name;
        int headX; // 0: none
        bool slur;
        std::vector<int> expectedCodes;
    };
    const Case cases[] = {
        { "bare strip", 0, false, { 136, 129 } },
        { "a slur across the strip", 0, true, { 136, 129 } },
        { "a head in the strip", 522, false, { 129, 136, 129 } },
    };
    const int top = 200;
    const int S = kMcSpacing;
    for (const Case& c : cases) {
        StaffColumn f({ top });
        f.page.FillRect(500, top, 503, top + 4 * S + 1);
        f.page.FillRect(540, top, 548, top + 4 * S + 1);
        f.page.FillRect(553, top, 556, top + 4 * S + 1);
        f.page.FillEllipse(564, top + S + S / 2, 6, 6);
        f.page.FillEllipse(564, top + 2 * S + S / 2, 6, 6);
        f.page.FillRect(900, top, 903, top + 4 * S + 1);
        if (c.headX)
            f.page.FillEllipse(c.headX, top + 2 * S, S + S / 4, S - 2);
        if (c.slur)
            for (int x = 470; x < 600; ++x)
                f.page.FillRect(x, top + S / 2 + (x - 470) / 16, x + 1, top + S / 2 + (x - 470) / 16 + 2);
        CRecogPage& page = f.Run();
        std::vector<TBarEntry> bars = BarBlock({ 500, 540, 553, 900 }, top, top + 4 * S);
        bars[2].nKind = 4;
        bars[2].nRight = 548;
        bars[3].nKind = 2 | 16;
        EXPECT_EQ(page.AlignSystemBarlines(page.m_pStaffParams, bars.data()), 1);
        const CLocMgrBarline& mgr = page.m_locPage.m_mgrBarline;
        std::vector<int> codes;
        for (int i = 0; i < mgr.GetCount(); ++i)
            codes.push_back(mgr.GetBarline(i).nCode);
        EXPECT_EQ(codes, c.expectedCodes) << c.name;
    }
}

TEST(BarlineColumns, ALastBarlineBeforeBareStaffClosesTheSystem)
{
    // As one engraver ends a piece's last system: the last barline, then staff lines alone to the
    // staff's end (a direction above them). The bare stretch is no measure: the barline is
    // reported at the staff's end. Anything in the stretch keeps it a measure.
    struct Case
    {
        const char* name;
        int headX; // 0: none
        bool closes;
    };
    const Case cases[] = {
        { "bare staff behind the barline", 0, true },
        { "a head behind the barline", 1000, false },
    };
    const int top = 200;
    const int S = kMcSpacing;
    for (const Case& c : cases) {
        StaffColumn f({ top });
        for (const int x : { 500, 800 })
            f.page.FillRect(x, top, x + 3, top + 4 * S + 1);
        if (c.headX)
            f.page.FillEllipse(c.headX, top + 2 * S, S + S / 4, S - 2);
        CRecogPage& page = f.Run();
        std::vector<TBarEntry> bars = BarBlock({ 500, 800 }, top, top + 4 * S);
        EXPECT_EQ(page.AlignSystemBarlines(page.m_pStaffParams, bars.data()), 1);
        const CLocMgrBarline& mgr = page.m_locPage.m_mgrBarline;
        ASSERT_EQ(mgr.GetCount(), 2) << c.name;
        const int staffEnd = page.m_pStaffParams->aStaff[0].LastSample().nX;
        const int centre = (mgr.GetAt(1).rect.left + mgr.GetAt(1).rect.right) / 2;
        EXPECT_LE(std::abs(centre - (c.closes ? staffEnd : 801)), page.m_nUnit) << c.name;
    }
}

TEST(BarlineColumns, FullBlocksTakeNoSuppliedBarline)
{
    BarSystem s(2);
    std::vector<int> many;
    for (int k = 0; k < kBarEntriesPerStaff - 1; ++k)
        many.push_back(200 + 10 * k);
    s.SetStaff(0, many);
    std::vector<int> others = many;
    others.erase(others.begin() + 5);
    others.push_back(1750);
    s.SetStaff(1, others);
    // Columns disagree from the sixth on; supplying the sixth to the full block is refused.
    EXPECT_EQ(s.Page().ReconcileBarlineColumns(s.table.get(), s.bars.data()), 1);
    EXPECT_LE(s.bars[0].nLeft, kBarEntriesPerStaff);
    EXPECT_LE(s.bars[kBarEntriesPerStaff].nLeft, kBarEntriesPerStaff);
}

} // namespace
} // namespace qm
