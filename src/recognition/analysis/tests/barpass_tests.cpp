// The bar-line pass on drawn pages: bars across staves and through systems, their width classes,
// repeat dots, connecting strokes, line thickness and the pass's edge cases.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include "framework/winapi/memoryfunctions.h"
#include "imaging/tifffile.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace qm {
namespace {

constexpr int kBarSpacing = 21;
constexpr int kBarLineThickness = 3;
constexpr int kStaffHeight = 4 * kBarSpacing + kBarLineThickness;

struct DrawnBar
{
    int left;
    int width;
};

// A system of three staves: an opening bar, bars through the system, and a final thin-thick pair
// with repeat dots before it; stems with heads between the bars.
test::TestPage ThreeStaffSystem(std::vector<DrawnBar>& bars)
{
    test::TestPage page(2480, 1200);
    const int tops[] = { 200, 420, 640 };
    const int x0 = 200, x1 = 2200;
    for (int y : tops)
        page.DrawStaff(x0, x1, y, kBarSpacing, kBarLineThickness);
    const int bottom = tops[2] + kStaffHeight;
    bars = { { x0, 4 }, { 700, 3 }, { 1200, 3 }, { 1700, 3 }, { 2170, 3 }, { 2186, 14 } };
    for (const DrawnBar& b : bars)
        page.VLine(b.left, tops[0], bottom, b.width);
    std::mt19937 rng(7u);
    for (int y : tops) {
        // Repeat dots in the second and third spaces, left of the thin bar.
        for (int space : { 1, 2 }) {
            const int cy = y + space * kBarSpacing + kBarSpacing / 2 + 1;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    if (dx * dx + dy * dy <= 25)
                        page.Set(2156 + dx, cy + dy);
        }
        for (int x = 320; x < 2100; x += 120) {
            if (std::abs(x - 700) < 40 || std::abs(x - 1200) < 40 || std::abs(x - 1700) < 40)
                continue;
            const int head = y + int(rng() % 9) * (kBarSpacing / 2) - 4;
            page.FillRect(x, head, x + 25, head + 18);
            page.VLine(x + 22, head - 62, head + 9, 3);
        }
    }
    return page;
}

// The kinds of a staff's bars, in order: "2 2 18 4".
std::string KindsOf(const TStaffBarResult& staff)
{
    std::string out;
    for (const TBarEntry& e : staff.barsA)
        out += (out.empty() ? "" : " ") + std::to_string(e.nKind);
    return out;
}

TEST(BarPass, DrawnSystemOfThreeStaves)
{
    std::vector<DrawnBar> bars;
    const test::TestPage page = ThreeStaffSystem(bars);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->result, 1);
    ASSERT_EQ(run->Table().StaffCount(), 3);
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    const TBarPassResult& result = run->Page().GetBarPassResult();
    ASSERT_EQ(result.staves.size(), 3u);
    const int u = run->Page().m_nUnit;
    for (std::size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(::testing::Message() << "staff " << t);
        const TStaffBarResult& staff = result.staves[t];
        EXPECT_LE(std::abs(staff.nLineThickness - 5 * kBarLineThickness), 1);
        // Every drawn bar and nothing else: no stem is kept.
        ASSERT_EQ(staff.barsA.size(), bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            EXPECT_LE(std::abs(staff.barsA[i].nLeft - bars[i].left), u) << "bar " << i;
            EXPECT_LE(std::abs(staff.barsA[i].nRight - (bars[i].left + bars[i].width)), u) << "bar " << i;
        }
        EXPECT_EQ(KindsOf(staff), "2 2 2 2 18 4");
        // The lower staves hold the connectors in their gap.
        if (t > 0) {
            ASSERT_EQ(staff.barsB.size(), bars.size());
            for (std::size_t i = 0; i < bars.size(); ++i)
                EXPECT_LE(std::abs(staff.barsB[i].nLeft - bars[i].left), u) << "connector " << i;
        }
        EXPECT_EQ(staff.nBraceFlags, 0);
    }
    // A level system: the lower staves' run per rise is 32767 and their connectors, merged into
    // the top staff's list, keep their columns.
    EXPECT_EQ(run->Table().aStaff[1].nRunPerRise, 32767);
    EXPECT_EQ(run->Table().aStaff[2].nRunPerRise, 32767);
    ASSERT_EQ(result.staves[0].barsB.size(), bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(result.staves[0].barsB[i].nLeft, result.staves[1].barsB[i].nLeft) << "merged " << i;
    EXPECT_TRUE(run->context.messages->empty());
}

// The left columns of a staff's kept bars, in order.
std::vector<int> KeptBarColumns(const TStaffBarResult& staff)
{
    std::vector<int> bars;
    for (const TBarEntry& e : staff.barsA)
        if (e.nKind != 0)
            bars.push_back(e.nLeft);
    return bars;
}

// The bar pass on a grand staff cut from a corpus page: both staves hold the drawn bars and no
// other, each within a unit of its left column.
void ExpectGrandStaffBars(const char* fixture, const std::vector<int>& drawn)
{
    SCOPED_TRACE(fixture);
    const auto run = test::RunBarPass(test::LoadTestBitmap(
        test::testDataPath(QString("analysis/tests/data/corpuslike/") + fixture).toStdString()));
    const TBarPassResult& result = run->Page().GetBarPassResult();
    ASSERT_EQ(result.staves.size(), 2u);
    const int u = run->Page().m_nUnit;
    for (std::size_t t = 0; t < 2; ++t) {
        const std::vector<int> bars = KeptBarColumns(result.staves[t]);
        ASSERT_EQ(bars.size(), drawn.size()) << "staff " << t << ": " << ::testing::PrintToString(bars);
        for (std::size_t i = 0; i < bars.size(); ++i)
            EXPECT_LE(std::abs(bars[i] - drawn[i]), u) << "staff " << t << " bar " << i;
    }
}

// A cut Leland grand staff whose third barline has the lower staff's beamed notes right beside
// it: their stems and beams rise into the gap, and a tuplet bracket's hook ends on the barline.
TEST(BarPass, BarlineWithBeamsBesideItInTheGapIsKept)
{
    // The opening bar, three barlines and the closing one.
    ExpectGrandStaffBars("leland-grand-staff-beams-at-barline.tif", { 177, 670, 1156, 1865, 2301 });
}

// Cut grand staves whose barline is cut in the gap by a dynamic: in Gootville twice around an
// "mp", its lower piece starting where a tuplet bracket's hairline meets it; in Bravura the "p"
// reaches down to the lower staff, leaving only a stub of the barline above its top line.
TEST(BarPass, ABarlineCutByADynamicInTheGapIsKept)
{
    ExpectGrandStaffBars(
        "gootville-barline-cut-by-a-dynamic-above-a-bracket.tif", { 177, 765, 1156, 1478, 1774, 2301 });
    ExpectGrandStaffBars(
        "bravura-barline-cut-by-a-dynamic-against-the-lower-staff.tif", { 177, 905, 1684, 2283, 2293 });
}

// A cut Leland system of a voice over a piano part's staff: the fourth barline is cut in the gap
// below an "mf", with a chord's heads against it on the upper staff.
TEST(BarPass, ABarlineCutInTheGapBesideADynamicIsKept)
{
    const auto run = test::RunBarPass(test::LoadTestBitmap(
        test::testDataPath("analysis/tests/data/corpuslike/leland-barline-cut-beside-a-dynamic.tif")
            .toStdString()));
    const TBarPassResult& result = run->Page().GetBarPassResult();
    ASSERT_EQ(result.staves.size(), 2u);
    const int u = run->Page().m_nUnit;
    for (std::size_t t = 0; t < 2; ++t) {
        const std::vector<int> bars = KeptBarColumns(result.staves[t]);
        EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [&](int x) { return std::abs(x - 1912) <= u; }))
            << "staff " << t << ": " << ::testing::PrintToString(bars);
    }
}

// Cut lone staves of dense engraving: bar lines set tight against a note head, also one with a
// head against its end, are kept, while stems that span the staff exactly, with a head at one end
// and a beam or flag at the other, are not taken for bars.
TEST(BarPass, LoneStaffBarsTightAgainstHeadsAreKeptAndStaffLongStemsAreNot)
{
    struct Case
    {
        const char* file;
        std::vector<int> bars; // columns that must hold a bar
        std::vector<int> stems; // columns that must not
    };
    const Case cases[] = {
        { "leipzig-barlines-tight-against-heads.tif", { 738, 1100, 1569, 1694, 1905 }, {} },
        { "bravura-barline-with-a-head-against-its-end.tif", { 1871 }, {} },
        { "lilypond-beamed-stem-spanning-the-staff.tif", {}, { 1165 } },
        { "leland-flagged-stem-spanning-the-staff.tif", {}, { 1404 } },
        // More runs than the run list holds; an inner stem of a beamed group from its beam at
        // the top line to its heads on the bottom line.
        { "bravura-dense-staff-stem-spanning-the-staff-from-its-beam.tif", { 679, 1973, 2227 }, { 2102 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = test::RunBarPass(test::LoadTestBitmap(
            test::testDataPath(QString("analysis/tests/data/corpuslike/") + c.file).toStdString()));
        const TBarPassResult& result = run->Page().GetBarPassResult();
        ASSERT_EQ(result.staves.size(), 1u);
        const int u = run->Page().m_nUnit;
        std::vector<int> bars;
        for (const TBarEntry& e : result.staves[0].barsA)
            if (e.nKind != 0)
                bars.push_back(e.nLeft);
        auto near = [&](int x) {
            return std::any_of(bars.begin(), bars.end(), [&](int b) { return std::abs(b - x) <= u; });
        };
        for (int x : c.bars)
            EXPECT_TRUE(near(x)) << "bar at " << x << " missing from " << ::testing::PrintToString(bars);
        for (int x : c.stems)
            EXPECT_FALSE(near(x)) << "stem at " << x
                                  << " taken for a bar: " << ::testing::PrintToString(bars);
    }
}

// A drawn lone staff, lines from 200 to 2200 at row 300, with a barline at 700.
test::TestPage LoneStaff()
{
    test::TestPage page(2480, 700);
    page.DrawStaff(200, 2200, 300, kBarSpacing, kBarLineThickness);
    page.VLine(700, 300, 300 + kStaffHeight, 3);
    return page;
}

// Without its column-profile buffer the pass says so and does not run; the staves stay unsearched.
TEST(BarPass, WithoutItsBufferThePassSaysSo)
{
    const test::TestPage page = LoneStaff();
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->result, 1);
    static SIZE_T s_nBufferBytes = 0;
    s_nBufferBytes = SIZE_T(16) * run->Page().m_bitmapInfo.nBytesPerRow;
    const TGlobalAllocHook pPrevious
        = SetGlobalAllocHook([](UINT, SIZE_T nBytes) { return nBytes != s_nBufferBytes; });
    const int result = run->Page().AnalyseStaves();
    SetGlobalAllocHook(pPrevious);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run->Page().GetBarPassResult().nResult, 0);
    ASSERT_EQ(run->context.messages->size(), 1u);
    EXPECT_EQ(run->context.messages->front().text, "Get barlines: Not enough memory");
    EXPECT_EQ(run->context.messages->front().caption, "ERROR");
    EXPECT_EQ(run->context.messages->front().style, 16u);
    // With the buffer the same staff has its bar.
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    EXPECT_FALSE(KeptBarColumns(run->Page().GetBarPassResult().staves[0]).empty());
}

// A stroke across a lone staff that runs on, inked in every row, 8 units (32 rows at 300 dpi) above
// the top line or below the bottom line is a stem or a long line, not a bar; one that stops
// short of that is a bar.
TEST(BarPass, StrokesRunningOnBeyondTheStaffAreNoBars)
{
    const struct
    {
        int above;
        int below;
        bool bar;
    } cases[] = { { 0, 0, true }, { 40, 0, false }, { 0, 40, false }, { 10, 0, true }, { 0, 10, true } };
    for (const auto& c : cases) {
        test::TestPage page = LoneStaff();
        page.VLine(1400, 300 - c.above, 300 + kStaffHeight + c.below, 3);
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Page().AnalyseStaves(), 1);
        const std::vector<int> bars = KeptBarColumns(run->Page().GetBarPassResult().staves[0]);
        const int u = run->Page().m_nUnit;
        EXPECT_EQ(
            std::any_of(bars.begin(), bars.end(), [&](int b) { return std::abs(b - 1400) <= u; }), c.bar)
            << c.above << " above, " << c.below << " below: " << ::testing::PrintToString(bars);
        // The barline at 700 stays whatever the stroke.
        EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [&](int b) { return std::abs(b - 700) <= u; }));
    }
}

TEST(BarPass, LoneStaffBarsPastAHundredRunsAreFound)
{
    // 120 short stems, each a run of its own, fill the run list before the barline at 1900.
    test::TestPage page = LoneStaff();
    for (int x = 760; x < 760 + 120 * 9; x += 9)
        page.VLine(x, 300 - 20, 300 + 2 * kBarSpacing, 2);
    page.VLine(1900, 300, 300 + kStaffHeight, 3);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    const TBarPassResult& result = run->Page().GetBarPassResult();
    ASSERT_EQ(result.staves.size(), 1u);
    const std::vector<int> bars = KeptBarColumns(result.staves[0]);
    const int u = run->Page().m_nUnit;
    for (const int x : { 700, 1900 })
        EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [&](int b) { return std::abs(b - x) <= u; }))
            << "bar at " << x << " missing from " << ::testing::PrintToString(bars);
}

// Cut Petaluma systems where the stems of notes struck together line up across the staves, each
// with its head at one end; the column is no bar, while the system's bar lines, which cross the
// gaps of the bracketed group, are kept on every staff.
TEST(BarPass, AColumnOfStemsAcrossASystemIsNoBar)
{
    struct Case
    {
        const char* file;
        std::size_t staves;
        std::vector<int> bars; // columns that must hold a bar on every staff
        int stem; // the column of stems
    };
    const Case cases[] = {
        { "petaluma-quartet-stems-in-a-column.tif", 4, { 177, 1023, 1866 }, 1343 },
        { "petaluma-trio-stems-beside-the-final-bar.tif", 3, { 177, 1233, 1535 }, 1480 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = test::RunBarPass(test::LoadTestBitmap(
            test::testDataPath(QString("analysis/tests/data/corpuslike/") + c.file).toStdString()));
        const TBarPassResult& result = run->Page().GetBarPassResult();
        ASSERT_EQ(result.staves.size(), c.staves);
        const int u = run->Page().m_nUnit;
        for (std::size_t t = 0; t < c.staves; ++t) {
            SCOPED_TRACE(::testing::Message() << "staff " << t);
            std::vector<int> bars;
            for (const TBarEntry& e : result.staves[t].barsA)
                if (e.nKind != 0)
                    bars.push_back(e.nLeft);
            auto near = [&](int x, int tolerance) {
                return std::any_of(
                    bars.begin(), bars.end(), [&](int b) { return std::abs(b - x) <= tolerance; });
            };
            for (int x : c.bars)
                EXPECT_TRUE(near(x, u))
                    << "bar at " << x << " missing from " << ::testing::PrintToString(bars);
            EXPECT_FALSE(near(c.stem, 4 * u)) << "stems taken for a bar: " << ::testing::PrintToString(bars);
        }
    }
}

TEST(BarPass, RerunGivesTheSameResult)
{
    std::vector<DrawnBar> bars;
    const test::TestPage page = ThreeStaffSystem(bars);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    const TBarPassResult first = run->Page().GetBarPassResult();
    ASSERT_EQ(run->Page().PreparePage(run->bits.data()), 1);
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    EXPECT_EQ(run->Page().GetBarPassResult(), first);
}

TEST(BarPass, WithoutTablesThePassDoesNotRun)
{
    test::RecordingPage context;
    EXPECT_EQ(context.page->AnalyseStaves(), 0);
    EXPECT_EQ(context.page->GetBarPassResult().nResult, 0);
}

// ---- Edge cases of the steps ----

TEST(BarPassEdges, ARunListKeepsAtMost99Runs)
{
    std::vector<std::int16_t> profile(400);
    for (std::size_t x = 0; x < profile.size(); x += 2)
        profile[x] = 10; // 200 runs of one column
    TBarRunList runs;
    runs.Scan(profile.data(), int(profile.size()), 100, 5);
    EXPECT_EQ(runs.LastPair(), 2 * 99);
    EXPECT_EQ(runs.Start(2), 100);
    EXPECT_EQ(runs.Width(2), 1);
    EXPECT_EQ(runs.Start(2 * 99), 100 + 2 * 98);
    EXPECT_FALSE(runs.Has(2 * 100));
}

// A window profile of 30 columns over 100 rows (2 ink in each column) with a stroke of the given
// counts in columns 6 .. 6 + width - 1 and shoulders of the given count beside it.
TBarProfile StrokeProfile(std::vector<std::int16_t>& v, int width, int count, int shoulder)
{
    v.assign(30, 2);
    for (int x = 6; x < 6 + width; ++x)
        v[std::size_t(x)] = std::int16_t(count);
    v[5] = v[std::size_t(6 + width)] = std::int16_t(shoulder);
    TBarProfile p;
    p.left = 1000;
    p.right = 1030;
    p.top = 0;
    p.bottom = 100;
    p.n = 30;
    p.v = v.data();
    p.nMin = 2;
    p.nMax = count;
    int sum = 0;
    for (const std::int16_t c : v)
        sum += c;
    p.nMean = (sum + 15) / 30;
    return p;
}

TEST(BarPassEdges, LocatorClassesStrokesByWidthAndHeight)
{
    CRecogPage page;
    page.SetResolution(300); // u = 4
    std::vector<std::int16_t> v;
    int left = 0, width = 0;
    struct Case
    {
        int width;
        int count;
        int kind;
    };
    // A 2u stroke is thick only when nearly full height; narrower is thin; 4u is rejected.
    for (const Case c : { Case { 8, 100, 4 }, Case { 8, 99, 4 }, Case { 8, 85, 0 }, Case { 5, 100, 2 },
             Case { 16, 100, 0 } }) {
        const TBarProfile p = StrokeProfile(v, c.width, c.count, 2);
        EXPECT_EQ(page.LocateBarInRun(p, 30, p.nMax, p.nMean, left, width), c.kind)
            << c.width << " x " << c.count;
    }
    // No column reaches the threshold: 0, and -1 from the other locator.
    const TBarProfile empty = StrokeProfile(v, 4, 20, 2);
    EXPECT_EQ(page.LocateBarInRun(empty, 30, empty.nMax, empty.nMean, left, width), 0);
    EXPECT_EQ(page.LocateBarInRunEx(empty, 30, empty.nMax, empty.nMean, left, width), -1);
}

TEST(BarPassEdges, LowResolutionWidensDownToASixteenthOfTheThreshold)
{
    std::vector<std::int16_t> v;
    for (const int dpi : { 150, 300 }) {
        CRecogPage page;
        page.SetResolution(dpi);
        const TBarProfile p = StrokeProfile(v, 3, 100, 6); // shoulders of 6 beside the stroke
        int left = 0, width = 0;
        page.LocateBarInRun(p, 60, p.nMax, p.nMean, left, width);
        // 60 - 60/16 = 57; at 150 dpi the stroke widens while counts are at least 57/16 = 3.
        EXPECT_EQ(width, dpi == 150 ? 5 : 3) << dpi;
        EXPECT_EQ(left, dpi == 150 ? 1005 : 1006) << dpi;
    }
}

TEST(BarPassEdges, ConnectingStrokeWidthsAtUnitTwo)
{
    // Two staves at 150 dpi (u = 2) joined at the left; strokes filling the gap are classed by
    // their width: 4 columns thin, 9 thick, 12 rejected.
    test::TestPage page(1240, 700);
    page.DrawStaff(100, 1100, 100, 10, 2);
    page.DrawStaff(100, 1100, 200, 10, 2);
    page.VLine(100, 100, 242, 3);
    page.VLine(1098, 100, 242, 3);
    const int strokes[][2] = { { 400, 4 }, { 600, 9 }, { 800, 12 } };
    for (const auto& s : strokes)
        page.FillRect(s[0], 140, s[0] + s[1], 201);
    const auto run = test::RunFirstPass(page, 150);
    ASSERT_EQ(run->result, 1);
    ASSERT_EQ(run->Table().StaffCount(), 2);
    CRecogPage& p = run->Page();
    ASSERT_EQ(p.AnalyseStaves(), 1);
    p.m_pStaffParams->SetCurrent(1);
    const int expected[] = { 2, 4, 0 };
    for (int k = 0; k < 3; ++k) {
        TBarRunList& runs = p.BarRuns();
        runs.Scan(nullptr, 0, 0, 1);
        runs.words[0] = 2;
        runs.words[2] = std::int16_t(strokes[k][0]);
        runs.words[3] = std::int16_t(strokes[k][1]);
        TBarEntry entry {};
        EXPECT_EQ(p.CheckConnectingBar(2, 1, 10, entry), expected[k]) << strokes[k][1] << " columns";
    }
}

// A thin stroke through the gap with a block against its side: alone, the stroke test sees the
// large object beside it and rejects it; beside another run of the list it is not tested.
TEST(BarPassEdges, AGapRunBesideAnotherRunSkipsTheStrokeTest)
{
    test::TestPage page(1240, 700);
    page.DrawStaff(100, 1100, 100, 10, 2);
    page.DrawStaff(100, 1100, 200, 10, 2);
    page.VLine(100, 100, 242, 3);
    page.VLine(1098, 100, 242, 3);
    page.FillRect(400, 140, 404, 201);
    page.FillRect(404, 150, 440, 190);
    page.FillRect(586, 140, 590, 201);
    page.FillRect(550, 150, 586, 190);
    const auto run = test::RunFirstPass(page, 150);
    ASSERT_EQ(run->result, 1);
    ASSERT_EQ(run->Table().StaffCount(), 2);
    CRecogPage& p = run->Page();
    ASSERT_EQ(p.AnalyseStaves(), 1);
    p.m_pStaffParams->SetCurrent(1);
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> runs; // start and width
        int j;
        int expected;
    };
    const Case cases[] = {
        { "alone, block at the right", { { 400, 4 } }, 2, 0 },
        { "next run within 3 columns", { { 400, 4 }, { 404, 36 } }, 2, 2 },
        { "next run 3 columns away", { { 400, 4 }, { 407, 33 } }, 2, 0 },
        { "alone, block at the left", { { 586, 4 } }, 2, 0 },
        { "previous run within 3 columns", { { 550, 36 }, { 586, 4 } }, 4, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBarRunList& runs = p.BarRuns();
        runs.Scan(nullptr, 0, 0, 1);
        runs.words[0] = std::int16_t(2 * c.runs.size());
        for (std::size_t k = 0; k < c.runs.size(); ++k) {
            runs.words[2 + 2 * k] = std::int16_t(c.runs[k].first);
            runs.words[3 + 2 * k] = std::int16_t(c.runs[k].second);
        }
        TBarEntry entry {};
        EXPECT_EQ(p.CheckConnectingBar(c.j, 1, 10, entry), c.expected);
    }
}

// Two staves joined at the left by the system line, each closed by its own bar at the right;
// a bar through both staves at the given columns.
test::TestPage TwoStaffSystem(std::initializer_list<int> throughBars)
{
    test::TestPage page(2480, 800);
    page.DrawStaff(200, 2200, 200, kBarSpacing, kBarLineThickness);
    page.DrawStaff(200, 2200, 420, kBarSpacing, kBarLineThickness);
    page.VLine(200, 200, 420 + kStaffHeight, 4);
    page.VLine(2196, 200, 200 + kStaffHeight, 4);
    page.VLine(2196, 420, 420 + kStaffHeight, 4);
    for (const int x : throughBars)
        page.VLine(x, 200, 420 + kStaffHeight, 3);
    return page;
}

TEST(BarPassEdges, GapEntriesSetTheJoinFlagsFromTwoOn)
{
    for (const bool second : { false, true }) {
        const test::TestPage page = second ? TwoStaffSystem({ 1000 }) : TwoStaffSystem({});
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 2);
        // Searched as a pair joined at the right as well.
        run->Page().m_pStaffParams->aStaff[1].nRightFlags |= STAFF_JOINED_PREVIOUS;
        ASSERT_EQ(run->Page().AnalyseStaves(), 1);
        const TBarPassResult& r = run->Page().GetBarPassResult();
        EXPECT_EQ(r.staves[1].barsB.size(), second ? 2u : 1u);
        EXPECT_EQ(r.staves[0].nBarFlags & BARFLAG_JOINED_NEXT, second ? BARFLAG_JOINED_NEXT : 0);
        EXPECT_EQ(r.staves[1].nBarFlags & BARFLAG_JOINED_PREVIOUS, second ? BARFLAG_JOINED_PREVIOUS : 0);
    }
}

// A pair of staves nine spaces apart joined at both ends, with bars through both at 700, 1200
// and 1700; the one at 1200 is cut in the gap just above the lower staff, where a sign such as
// D.S. stands, and still fills both staves.
TEST(BarPassEdges, ABarCutInTheGapByTextAboveTheLowerStaffIsKeptOnBothStaves)
{
    struct Case
    {
        int holeTop; // rows of the gap left blank above the lower staff (none when 0)
        int holeBottom;
    };
    constexpr int kLowerTop = 200 + kStaffHeight + 9 * kBarSpacing;
    constexpr int kBottom = kLowerTop + kStaffHeight;
    const Case cases[] = { { 0, 0 }, { kLowerTop - 70, kLowerTop - 10 }, { kLowerTop - 80, kLowerTop - 14 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hole " << c.holeTop << "-" << c.holeBottom);
        test::TestPage page(2480, 900);
        page.DrawStaff(200, 2200, 200, kBarSpacing, kBarLineThickness);
        page.DrawStaff(200, 2200, kLowerTop, kBarSpacing, kBarLineThickness);
        for (const int x : { 200, 700, 1700 })
            page.VLine(x, 200, kBottom, x == 200 ? 4 : 3);
        page.VLine(2196, 200, kBottom, 4);
        if (c.holeTop == 0) {
            page.VLine(1200, 200, kBottom, 3);
        } else {
            page.VLine(1200, 200, c.holeTop, 3);
            page.VLine(1200, c.holeBottom, kBottom, 3);
            page.FillRect(1160, c.holeTop + 15, 1186, c.holeBottom - 15);
            page.FillRect(1216, c.holeTop + 15, 1242, c.holeBottom - 15);
        }
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 2);
        ASSERT_EQ(run->Page().AnalyseStaves(), 1);
        const TBarPassResult& r = run->Page().GetBarPassResult();
        const int u = run->Page().m_nUnit;
        for (std::size_t t = 0; t < 2; ++t) {
            std::vector<int> bars;
            for (const TBarEntry& e : r.staves[t].barsA)
                if (e.nKind != 0)
                    bars.push_back(e.nLeft);
            const std::vector<int> drawn = { 200, 700, 1200, 1700, 2196 };
            ASSERT_EQ(bars.size(), drawn.size()) << "staff " << t << ": " << ::testing::PrintToString(bars);
            for (std::size_t i = 0; i < bars.size(); ++i)
                EXPECT_LE(std::abs(bars[i] - drawn[i]), u) << "staff " << t << " bar " << i;
        }
    }
}

// A pair of staves nine spaces apart joined at both ends, with bars through both at 700 and
// 1700. At 1200 either a barline cut in mid-gap beside a dynamic, which joins the staves, or a
// chord's stem down from the upper staff meeting a beamed stem up from the lower one, which does
// not.
TEST(BarPassEdges, ABarlineCutInMidGapJoinsTheStavesAndTwoStemsMeetingThereDoNot)
{
    constexpr int kLowerTop = 200 + kStaffHeight + 9 * kBarSpacing;
    constexpr int kBottom = kLowerTop + kStaffHeight;
    constexpr int kCutTop = 200 + kStaffHeight + 4 * kBarSpacing;
    constexpr int kCutBottom = kCutTop + 2 * kBarSpacing + 8;
    for (const bool stems : { false, true }) {
        SCOPED_TRACE(stems ? "stems meeting" : "cut barline");
        test::TestPage page(2480, 900);
        page.DrawStaff(200, 2200, 200, kBarSpacing, kBarLineThickness);
        page.DrawStaff(200, 2200, kLowerTop, kBarSpacing, kBarLineThickness);
        for (const int x : { 200, 700, 1700 })
            page.VLine(x, 200, kBottom, x == 200 ? 4 : 3);
        page.VLine(2196, 200, kBottom, 4);
        page.VLine(1200, 200, kCutTop, 3);
        page.VLine(1200, kCutBottom, kBottom, 3);
        if (stems) {
            for (int i = 0; i < 3; ++i)
                page.FillRect(1177, kCutTop - 18 - i * 18, 1202, kCutTop - i * 18);
            page.FillRect(1200, kCutBottom, 1300, kCutBottom + 10);
        } else {
            // An "mf" left of the cut.
            page.FillRect(1130, kCutTop + 6, 1172, kCutBottom - 6);
        }
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 2);
        ASSERT_EQ(run->Page().AnalyseStaves(), 1);
        const TBarPassResult& r = run->Page().GetBarPassResult();
        const int u = run->Page().m_nUnit;
        std::vector<int> drawn = { 200, 700, 1700, 2196 };
        if (!stems)
            drawn.insert(drawn.begin() + 2, 1200);
        for (std::size_t t = 0; t < 2; ++t) {
            std::vector<int> bars;
            for (const TBarEntry& e : r.staves[t].barsA)
                if (e.nKind != 0)
                    bars.push_back(e.nLeft);
            ASSERT_EQ(bars.size(), drawn.size()) << "staff " << t << ": " << ::testing::PrintToString(bars);
            for (std::size_t i = 0; i < bars.size(); ++i)
                EXPECT_LE(std::abs(bars[i] - drawn[i]), u) << "staff " << t << " bar " << i;
        }
    }
}

TEST(BarPassEdges, AWideGapRunAtTheStaffStartIsCutAndCentred)
{
    test::TestPage page(2480, 800);
    page.DrawStaff(200, 2200, 200, kBarSpacing, kBarLineThickness);
    page.DrawStaff(200, 2200, 420, kBarSpacing, kBarLineThickness);
    page.FillRect(200, 200, 216, 420 + kStaffHeight); // a 16-column system line
    page.VLine(2196, 200, 420 + kStaffHeight, 4);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->Table().StaffCount(), 2);
    run->Page().m_pStaffParams->aStaff[1].nRightFlags |= STAFF_JOINED_PREVIOUS;
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    const TBarPassResult& r = run->Page().GetBarPassResult();
    ASSERT_FALSE(r.staves[1].barsB.empty());
    const int first = run->Table().aStaff[1].nFirstX;
    const int w = std::max(2 * run->Page().m_nUnit, 6);
    EXPECT_EQ(r.staves[1].barsB[0].nLeft, first - w / 2);
    EXPECT_EQ(r.staves[1].barsB[0].nRight, first - w / 2 + w);
}

// The direct measurement of a bar well inside a lone staff: an entry starting less than a unit
// right of the entry before it is the same bar met twice and is not kept.
TEST(BarPassEdges, ABarMeasuredLessThanAUnitFromThePreviousEntryIsNotKept)
{
    test::TestPage page = LoneStaff();
    page.VLine(1400, 300, 300 + kStaffHeight, 3);
    const auto run = test::RunFirstPass(page, 300);
    CRecogPage& p = run->Page();
    ASSERT_EQ(p.AnalyseStaves(), 1);
    const int u = p.m_nUnit;
    const TStaffTrace& staff = run->Table().aStaff[0];
    const int m = staff.nLineThickness / 8 + (staff.nSpacing & 0xFFFF);
    int left = -1;
    for (const TBarEntry& e : p.GetBarPassResult().staves[0].barsA)
        if (std::abs(e.nLeft - 1400) <= u)
            left = e.nLeft;
    ASSERT_GE(left, 0) << "the bar at 1400";
    for (const int previous : { left - u + 1, left - u, left - 3 * u }) {
        p.m_pStaffParams->SetCurrent(0);
        p.m_pBarBlock = p.BarBlockA(0);
        p.m_pBarBlock[1].nLeft = std::int16_t(previous);
        TBarRunList& runs = p.BarRuns();
        runs.Scan(nullptr, 0, 0, 1);
        runs.words[0] = 2;
        runs.words[2] = std::int16_t(left);
        runs.words[3] = 3;
        // The entry is filled in its place in the block, after the one it is compared with.
        TBarEntry& entry = p.m_pBarBlock[2];
        entry = TBarEntry {};
        const int kind = p.CheckBarSingleStaff(2, 2, m, entry);
        EXPECT_EQ(kind == 0, left - previous < u) << "previous entry at " << previous << ", bar at " << left;
    }
}

TEST(BarPassEdges, StavesNotJoinedAtTheRightLeaveTableBAsAllocated)
{
    const test::TestPage page = TwoStaffSystem({ 1000 });
    const auto run = test::RunFirstPass(page, 300);
    for (int t = 0; t < run->Table().StaffCount(); ++t)
        run->Page().m_pStaffParams->aStaff[t].nRightFlags &= ~STAFF_JOINED_PREVIOUS;
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    for (int t = 0; t < run->Table().StaffCount(); ++t) {
        EXPECT_EQ(run->Page().BarBlockB(t)[0].nLeft, 0) << t;
        EXPECT_EQ(run->Page().BarBlockB(t)[1], TBarEntry {}) << t;
    }
}

TEST(BarPassEdges, RunThresholdRisesToTwoSpacesAbove192Dpi)
{
    // One staff of spacing 14 and lines of 5 (k = 25): the threshold 2k - k/8 = 47 rises to
    // 2s = 28 only when it is not above it, so use thin lines: k = 10 gives 19, raised to 28.
    for (const int dpi : { 192, 200 }) {
        test::TestPage page(1600, 600);
        page.DrawStaff(100, 1500, 200, 14, 2);
        page.VLine(100, 200, 258, 3);
        page.VLine(1497, 200, 258, 3);
        page.FillRect(800, 215, 803, 233); // 18 rows inside the staff: 24 ink with the lines
        const auto run = test::RunFirstPass(page, dpi);
        ASSERT_EQ(run->Table().StaffCount(), 1) << dpi;
        ASSERT_EQ(run->Page().AnalyseStaves(), 1);
        const TBarRunList& runs = run->Page().BarRuns();
        bool strokeRun = false;
        for (int j = 2; runs.Has(j); j += 2)
            strokeRun = strokeRun || (runs.Start(j) <= 800 && runs.End(j) >= 803);
        EXPECT_EQ(strokeRun, dpi == 192) << dpi;
    }
}

TEST(BarPassEdges, SingleStaffSystemsAreNotTraced)
{
    test::TestPage page(2480, 600);
    page.DrawStaff(200, 2200, 200, kBarSpacing, kBarLineThickness);
    for (const int x : { 800, 1400, 2196 })
        page.VLine(x, 200, 200 + kStaffHeight, 4);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->Table().StaffCount(), 1);
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    const TBarPassResult& r = run->Page().GetBarPassResult();
    EXPECT_EQ(r.staves[0].nBarFlags, 0);
    EXPECT_EQ(KindsOf(r.staves[0]), "2 2 2");
}

// Crowded engraving sets a head against a bar line so that the bar runs through it; a stem has
// its head on one side only, and a beam through an inner stem runs on to the next stem.
TEST(BarPassEdges, ABarThroughANoteHeadIsKeptAndAStemBesideItsHeadIsNot)
{
    struct Case
    {
        const char* what;
        int space; // the staff position of the head's centre, in half spaces below the top line
        int headOffset; // head centre relative to the stroke's first column
        bool stemAtBottomLine; // the stroke is a stem from the head down to the bottom line
        const char* kinds;
    };
    // Thin lines beside heads a staff space high, as crowded pages are engraved at 300 dpi.
    const int spacing = 18;
    const int thickness = 2;
    const int staffHeight = 4 * spacing + thickness;
    const int stroke = 1100;
    const Case cases[] = {
        { "head in the top space through the bar", 1, -3, false, "2 2 2" },
        { "head on the second line through the bar", 2, -2, false, "2 2 2" },
        { "head in the lowest space through the bar", 7, 6, false, "2 2 2" },
        { "stem down from a head right of it", 1, 10, true, "2 2" },
    };
    for (const Case& c : cases) {
        test::TestPage page(2480, 600);
        const int top = 200;
        page.DrawStaff(200, 2200, top, spacing, thickness);
        for (const int x : { 800, 2196 })
            page.VLine(x, top, top + staffHeight, 3);
        const int cy = top + thickness / 2 + c.space * spacing / 2;
        page.FillEllipse(stroke + c.headOffset, cy, 21, 17);
        page.VLine(stroke, c.stemAtBottomLine ? cy : top, top + staffHeight, 3);
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 1) << c.what;
        ASSERT_EQ(run->Page().AnalyseStaves(), 1) << c.what;
        EXPECT_EQ(KindsOf(run->Page().GetBarPassResult().staves[0]), c.kinds) << c.what;
    }
}

// A page context with staff tables and two staves of bars of the given widths.
struct BarBlocks
{
    std::unique_ptr<test::FirstPassRun> run;

    explicit BarBlocks(const std::vector<std::vector<int>>& widths)
    {
        run = test::RunFirstPass(TwoStaffSystem({}), 300);
        for (std::size_t t = 0; t < widths.size(); ++t) {
            TBarEntry* block = run->Page().BarBlockA(int(t));
            block[0] = TBarEntry {};
            block[0].nLeft = std::int16_t(widths[t].size() + 1);
            for (std::size_t i = 0; i < widths[t].size(); ++i) {
                const int left = 400 + int(i) * 300;
                block[i + 1] = TBarEntry { std::int16_t(left), 200, std::int16_t(left + widths[t][i]), 300,
                    std::int16_t(widths[t][i] == 0 ? 0 : 2) };
            }
        }
    }
    std::string Kinds(int t)
    {
        const TBarEntry* block = run->Page().BarBlockA(t);
        std::string out;
        for (int i = 1; i < block[0].nLeft; ++i)
            out += (out.empty() ? "" : " ") + std::to_string(block[i].nKind);
        return out;
    }
};

TEST(BarPassEdges, WidthClassesComeFromClustersOfTheSystem)
{
    // u = 4: widths 3 and 9 differ by 6 >= max(3, 2), so the threshold is 6.
    BarBlocks twoWidths({ { 3, 9, 3 }, { 3, 9, 4 } });
    twoWidths.run->Page().ClassifyBarWidths(0, 2);
    EXPECT_EQ(twoWidths.Kinds(0), "2 4 2");
    EXPECT_EQ(twoWidths.Kinds(1), "2 4 2");
    BarBlocks oneWidth({ { 9, 9, 9 }, { 9, 9, 9 } });
    oneWidth.run->Page().ClassifyBarWidths(0, 2);
    EXPECT_EQ(oneWidth.Kinds(0), "2 2 2");
}

TEST(BarPassEdges, RejectedEntriesAreDropped)
{
    BarBlocks blocks({ { 0, 0, 0 }, { 3, 0, 3 } });
    blocks.run->Page().CompactBarLists();
    EXPECT_EQ(blocks.run->Page().BarBlockA(0)[0].nLeft, 1);
    EXPECT_EQ(blocks.run->Page().BarBlockA(1)[0].nLeft, 3);
}

TEST(BarPassEdges, ThinPairsAreCheckedForDotsOnlyWhenClose)
{
    // Two thin bars 4u or 5u apart with repeat dots right of the second.
    for (const int gap : { 16, 20 }) {
        test::TestPage page(2480, 600);
        page.DrawStaff(200, 2200, 200, kBarSpacing, kBarLineThickness);
        page.VLine(2196, 200, 200 + kStaffHeight, 4);
        page.VLine(1000, 200, 200 + kStaffHeight, 3);
        page.VLine(1000 + gap, 200, 200 + kStaffHeight, 3);
        for (const int space : { 1, 2 }) {
            const int cy = 200 + space * kBarSpacing + kBarSpacing / 2 + 1;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    if (dx * dx + dy * dy <= 25)
                        page.Set(1000 + gap + 3 + 10 + dx, cy + dy);
        }
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 1);
        ASSERT_EQ(run->Page().AnalyseStaves(), 1);
        EXPECT_EQ(KindsOf(run->Page().GetBarPassResult().staves[0]), gap == 16 ? "2 18 2" : "2 2 2") << gap;
    }
}

TEST(BarPassEdges, SlantedLeftEdgeIsABraceAndAVerticalOneIsNot)
{
    CRecogPage page;
    page.SetResolution(300);
    std::vector<std::int16_t> slanted(100), vertical(100);
    for (int i = 0; i < 100; ++i) {
        slanted[std::size_t(i)] = std::int16_t(std::lround(40 - 0.3 * i));
        vertical[std::size_t(i)] = 20;
    }
    EXPECT_EQ(page.IsBraceProfile(100, slanted.data()), 1);
    EXPECT_EQ(page.IsBraceProfileInStaff(100, slanted.data()), 1);
    EXPECT_EQ(page.IsBraceProfile(100, vertical.data()), 0);
    EXPECT_EQ(page.IsBraceProfileInStaff(100, vertical.data()), 0);
}

// Stretches of a profile reaching the level, taken right to left; each bound moves outwards while
// the profile still falls away from the stretch, and a stretch that runs into the left end is
// dropped.
TEST(BarPassEdges, EdgeProfileStretchesRightToLeft)
{
    //                              0  1  2  3  4  5  6  7  8  9 10 11 12 13
    const std::int16_t profile[] = { 9, 9, 1, 0, 2, 8, 9, 3, 1, 0, 9, 9, 4, 0 };
    const TEdgePairs pairs = CRecogPage::SplitEdgeProfile(profile, 14, 8);
    ASSERT_EQ(pairs.n, 2);
    // Entries 10 and 11 reach it; the bounds take in the fall to the zeros at 9 and 13.
    EXPECT_EQ(pairs.pair[0], std::make_pair(9, 14));
    // Entries 5 and 6; on the left the fall runs to the zero at 3 (2 rises again), on the right
    // to the zero at 9.
    EXPECT_EQ(pairs.pair[1], std::make_pair(3, 10));
    // Entries 0 and 1 reach the left end: no pair.
}

// ---- Engraved pages and their degraded copies ----

struct EngravedBars
{
    const char* file;
    std::vector<std::string> kinds; // per staff
    std::vector<int> braces; // nBraceFlags per staff
};

void PrintTo(const EngravedBars& page, std::ostream* os)
{
    *os << page.file;
}

std::vector<std::string> Repeat(const std::vector<std::string>& v, int times)
{
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), v.begin(), v.end());
    return out;
}

const std::vector<EngravedBars>& EngravedBarPages()
{
    static const std::vector<EngravedBars> pages = {
        { "repeats.tif",
            { "2 2 18 4 2 2", "2 2 18 4 2 2", "2 2 2 2 2 2", "2 2 2 2 2 2", "2 4 18 2 18 4 2 4",
                "2 4 18 2 18 4 2 4" },
            { 4, 8, 4, 8, 4, 8 } },
        { "signatures.tif",
            { "2 2 2", "2 2 2", "2 2 2", "2 2 2", "2 2 2", "2 2 2", "2 2 2", "2 2 2", "2 2 2 4" },
            std::vector<int>(9, 0) },
        { "piano.tif",
            { "2 2 2 2 2 2 2", "2 2 2 2 2 2 2", "2 2 2 2 2 2 2 2 2", "2 2 2 2 2 2 2 2 2",
                "2 2 2 2 2 2 2 2 2 2", "2 2 2 2 2 2 2 2 2 2", "2 2 2 2 2 2 2 2 2 2 4",
                "2 2 2 2 2 2 2 2 2 2 4" },
            { 4, 8, 4, 8, 4, 8, 4, 8 } },
        { "quartet.tif", Repeat({ "2 2 2 2 2" }, 8), std::vector<int>(8, 0) },
        { "choir.tif", Repeat({ "2 2 2 2 2" }, 12), { 0, 0, 0, 0, 4, 8, 0, 0, 0, 0, 4, 8 } },
    };
    return pages;
}

class EngravedBarPass : public ::testing::TestWithParam<std::tuple<EngravedBars, test::PageDegradation>>
{
};

TEST_P(EngravedBarPass, BarsRepeatsAndBracesAreTheEngravedOnes)
{
    const EngravedBars& c = std::get<0>(GetParam());
    const test::PageDegradation d = std::get<1>(GetParam());
    const test::TestBitmap clean = test::LoadTestBitmap(
        test::testDataPath(QString("analysis/tests/data/engraved/") + c.file).toStdString());
    ASSERT_FALSE(clean.bits.empty());
    const auto run = test::RunBarPass(test::DegradePage(clean, d));
    ASSERT_EQ(run->firstPass, 1);
    ASSERT_EQ(run->barPass, 1);
    const TBarPassResult& r = run->Page().GetBarPassResult();
    ASSERT_EQ(r.staves.size(), c.kinds.size());
    for (std::size_t t = 0; t < c.kinds.size(); ++t) {
        EXPECT_EQ(KindsOf(r.staves[t]), c.kinds[t]) << "staff " << t;
        EXPECT_EQ(r.staves[t].nBraceFlags, c.braces[t]) << "staff " << t;
    }
    EXPECT_TRUE(run->context.messages->empty());
}

INSTANTIATE_TEST_SUITE_P(LilyPond, EngravedBarPass,
    ::testing::Combine(::testing::ValuesIn(EngravedBarPages()),
        ::testing::Values(test::PageDegradation::None, test::PageDegradation::Rotate05,
            test::PageDegradation::Rotate1, test::PageDegradation::SaltAndPepper,
            test::PageDegradation::BlurThreshold)),
    [](const ::testing::TestParamInfo<std::tuple<EngravedBars, test::PageDegradation>>& info) {
        std::string name = std::get<0>(info.param).file;
        return name.substr(0, name.find('.')) + "_" + test::DegradationName(std::get<1>(info.param));
    });

TEST(EngravedBarPass, PagesTurnedByTwoDegreesReportTheirSkew)
{
    // The first pass finds only some staves of a page turned this far and reports its skew; the
    // page recogniser turns such a page back before the bar pass.
    const test::TestBitmap clean
        = test::LoadTestBitmap(test::testDataPath("analysis/tests/data/engraved/piano.tif").toStdString());
    const auto run = test::RunBarPass(test::DegradePage(clean, test::PageDegradation::Rotate2));
    EXPECT_NE(run->Page().GetFirstPassResult().systems.nSkew, 0);
}

} // namespace
} // namespace qm
