// The first page pass on drawn pages: lines, staves, their ends, systems, skew and the limits of
// the tables.
#include "recognition/run/recogpage.h"

#include "framework/winapi/memoryfunctions.h"

#include "pagetestutil.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace qm {
namespace {

constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;
constexpr int kThickness = 3;

struct DrawnStaff
{
    int x0;
    int x1;
    int yTop;
    int spacing;
    double slope;
};

// Every sample of the trace lies within a pixel of the drawn lines, and the staff's spacing and,
// unless told otherwise, its ends are the drawn ones.
void ExpectTraceMatches(const TStaffTrace& t, const DrawnStaff& d, int staffIndex)
{
    SCOPED_TRACE(::testing::Message() << "staff " << staffIndex);
    EXPECT_LE(std::abs(t.nSpacing - d.spacing), 1);
    EXPECT_LE(std::abs(t.nFirstX - d.x0), 2);
    EXPECT_LE(std::abs(t.nLastX - d.x1), 2);
    ASSERT_GE(t.nSamples, 3);
    for (int s = 0; s < t.nSamples; ++s) {
        const TStaffLineSample& sample = t.aSample[s];
        ASSERT_EQ(sample.nLines, 5);
        const int x = std::clamp(sample.nX, d.x0, d.x1 - 1);
        for (int k = 0; k < 5; ++k) {
            const double expected = test::DrawnLineMiddle(d.yTop, d.spacing, kThickness, k, d.slope, d.x0, x);
            EXPECT_LE(std::fabs(sample.anY[k] - expected), 1.0)
                << "sample " << s << " at x " << sample.nX << " line " << k << ": y " << sample.anY[k];
        }
    }
}

TEST(FirstPass, FiveStavesOnAnA4Page)
{
    test::TestPage page(kA4Width, kA4Height);
    std::vector<DrawnStaff> drawn;
    const int spacings[] = { 21, 18, 24, 21, 20 };
    for (int k = 0; k < 5; ++k) {
        drawn.push_back(DrawnStaff { 200 + 10 * k, 2280 - 7 * k, 400 + k * 600, spacings[k], 0.0 });
        page.DrawStaff(drawn.back().x0, drawn.back().x1, drawn.back().yTop, drawn.back().spacing, kThickness);
    }
    // A few note-like blobs and stems on the staves do not disturb the lines.
    for (int k = 0; k < 5; ++k) {
        for (int x = 500; x < 2100; x += 180) {
            page.FillRect(x, drawn[k].yTop + 20, x + 24, drawn[k].yTop + 38);
            page.VLine(x + 22, drawn[k].yTop - 40, drawn[k].yTop + 30, 3);
        }
    }
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->result, 1);
    const TFirstPassResult& result = run->Page().GetFirstPassResult();
    EXPECT_EQ(result.lines.lines.size(), 25u);
    ASSERT_EQ(result.systems.staves.size(), 5u);
    for (int k = 0; k < 5; ++k)
        ExpectTraceMatches(result.systems.staves[std::size_t(k)], drawn[std::size_t(k)], k);
    ASSERT_EQ(result.systems.systems.size(), 5u);
    for (const TStaffTrace& t : result.systems.staves) {
        EXPECT_EQ(t.nLeftFlags & (STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS), 0);
        EXPECT_EQ(t.nRightFlags & (STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS), 0);
    }
    EXPECT_EQ(result.systems.nSkew, 0);
    EXPECT_TRUE(run->context.messages->empty());
    EXPECT_EQ(run->Table().nCurrent, 0);
    // The work tables of the pass are gone; the encodings and staff tables stay for the page.
    EXPECT_EQ(run->Page().m_pLineTable, nullptr);
    EXPECT_EQ(run->Page().m_pSystemTable, nullptr);
    EXPECT_EQ(run->Page().m_hWorkBuf, nullptr);
    EXPECT_NE(run->Page().m_rle.m_pRows, nullptr);

    // The pass runs again on the same context with the same result.
    const TFirstPassResult first = result;
    ASSERT_EQ(run->Page().PreparePage(run->bits.data()), 1);
    EXPECT_EQ(run->Page().GetFirstPassResult(), first);
    run->Page().FreePageBlocks();
    EXPECT_EQ(run->Page().m_pStaffParams, nullptr);
    EXPECT_EQ(run->Page().m_rle.m_pRows, nullptr);
}

// Two staves joined by a system line at the left and barlines through both, four times.
test::TestPage PianoPage(int systems, bool barlinesThrough)
{
    test::TestPage page(kA4Width, kA4Height);
    for (int k = 0; k < systems; ++k) {
        const int y = 300 + k * 800;
        const int bottom = y + 200 + 4 * 21 + kThickness;
        page.DrawStaff(250, 2280, y, 21, kThickness);
        page.DrawStaff(250, 2280, y + 200, 21, kThickness);
        page.VLine(250, y, bottom, 4);
        // A brace left of the system line.
        for (int r = y; r < bottom; ++r) {
            const double t = double(r - y) / (bottom - y);
            page.FillRect(
                230 - int(12 * std::sin(3.14159 * t)), r, 238 - int(12 * std::sin(3.14159 * t)), r + 1);
        }
        for (int x : { 800, 1400, 2000 }) {
            page.VLine(x, y, y + 4 * 21 + kThickness, 3);
            page.VLine(x, y + 200, bottom, 3);
            if (barlinesThrough)
                page.VLine(x, y, bottom, 3);
        }
        page.VLine(2276, y, bottom, 4);
    }
    return page;
}

TEST(FirstPass, PianoSystemsGetTheirJoinBits)
{
    const auto run = test::RunFirstPass(PianoPage(4, true), 300);
    ASSERT_EQ(run->result, 1);
    const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
    ASSERT_EQ(systems.staves.size(), 8u);
    ASSERT_EQ(systems.systems.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const TStaffTrace& upper = systems.staves[std::size_t(2 * k)];
        const TStaffTrace& lower = systems.staves[std::size_t(2 * k + 1)];
        EXPECT_EQ(systems.systems[std::size_t(k)], (TStaffSystem { 2 * k, 2 * k + 1 }));
        EXPECT_EQ(upper.nLeftFlags & 0xC, STAFF_JOINED_NEXT) << k;
        EXPECT_EQ(lower.nLeftFlags & 0xC, STAFF_JOINED_PREVIOUS) << k;
        EXPECT_EQ(upper.nRightFlags & 0xE, STAFF_END_STROKE | STAFF_JOINED_NEXT) << k;
        EXPECT_EQ(lower.nRightFlags & 0xE, STAFF_END_STROKE | STAFF_JOINED_PREVIOUS) << k;
        EXPECT_LE(std::abs(upper.nFirstX - 250), 2);
        EXPECT_EQ(upper.nFirstX, lower.nFirstX);
    }
}

TEST(FirstPass, SystemsWithoutClosingBarlinesAreGroupedAtTheRight)
{
    // Three staves joined at the left only: 0x14 on the first two, 0x18 on the last two.
    test::TestPage page(kA4Width, kA4Height);
    const int tops[] = { 500, 700, 900 };
    for (int y : tops)
        page.DrawStaff(300, 2200, y, 21, kThickness);
    page.VLine(300, 500, 900 + 4 * 21 + kThickness, 4);
    const auto run = test::RunFirstPass(page, 300);
    const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
    ASSERT_EQ(systems.staves.size(), 3u);
    ASSERT_EQ(systems.systems.size(), 1u);
    EXPECT_EQ(systems.staves[0].nRightFlags, 0x14);
    EXPECT_EQ(systems.staves[1].nRightFlags, 0x1C);
    EXPECT_EQ(systems.staves[2].nRightFlags, 0x18);
}

TEST(FirstPass, TwoShortSystemsSideBySideAreSplit)
{
    test::TestPage page(kA4Width, kA4Height);
    for (int row = 0; row < 3; ++row) {
        const int y = 400 + row * 900;
        for (const auto& [x0, x1] :
            { std::pair<int, int> { 200, 1160 }, std::pair<int, int> { 1320, 2280 } }) {
            page.DrawStaff(x0, x1, y, 21, kThickness);
            page.DrawStaff(x0, x1, y + 200, 21, kThickness);
            page.VLine(x0, y, y + 200 + 4 * 21 + kThickness, 4);
            page.VLine(x1 - 4, y, y + 200 + 4 * 21 + kThickness, 4);
        }
    }
    const auto run = test::RunFirstPass(page, 300);
    const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
    ASSERT_EQ(systems.staves.size(), 12u);
    ASSERT_EQ(systems.systems.size(), 6u);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const TStaffTrace* s = &systems.staves[std::size_t(4 * row)];
        // The left copies end before the gap, the right copies begin after it.
        EXPECT_LE(std::abs(s[0].nLastX - 1160), 2);
        EXPECT_LE(std::abs(s[2].nFirstX - 1320), 2);
        EXPECT_EQ(s[0].nSplitFlags, STAFF_SPLIT_LEFT | STAFF_SPLIT_LEFT_FIRST);
        EXPECT_EQ(s[1].nSplitFlags, STAFF_SPLIT_LEFT | STAFF_SPLIT_LEFT_LAST);
        EXPECT_EQ(s[2].nSplitFlags, STAFF_SPLIT_RIGHT | STAFF_SPLIT_RIGHT_FIRST);
        EXPECT_EQ(s[3].nSplitFlags, STAFF_SPLIT_RIGHT | STAFF_SPLIT_RIGHT_LAST);
        for (int k = 0; k < 4; ++k) {
            for (int i = 1; i < s[k].nSamples; ++i)
                EXPECT_GT(s[k].aSample[i].nX, s[k].aSample[i - 1].nX);
            EXPECT_EQ(s[k].aSample[0].nX, s[k].nFirstX);
            EXPECT_EQ(s[k].LastSample().nX, s[k].nLastX);
        }
    }
}

// The last system of a piece often holds a measure or two and ends well before the page's middle;
// below many full systems it is shorter than half of their mean length. The staves slope a little,
// as scanned ones do, so that the line ends are followed and the mean length is measured.
TEST(FirstPass, AShortLastSystemIsFound)
{
    const struct
    {
        int nFull;
        int nLastX1;
    } cases[] = { { 3, 650 }, { 3, 1100 }, { 6, 620 }, { 6, 850 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nFull << " full, to " << c.nLastX1);
        test::TestPage page(kA4Width, kA4Height);
        std::vector<DrawnStaff> drawn;
        for (int k = 0; k < c.nFull; ++k)
            drawn.push_back(DrawnStaff { 200, 2280, 400 + k * 400, 21, 0.004 });
        drawn.push_back(DrawnStaff { 200, c.nLastX1, 400 + c.nFull * 400, 21, 0.004 });
        for (const DrawnStaff& d : drawn) {
            page.DrawStaff(d.x0, d.x1, d.yTop, d.spacing, kThickness, 5, d.slope);
            page.VLine(d.x1 - 4, d.yTop, d.yTop + 4 * d.spacing + kThickness, 4);
        }
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->result, 1);
        const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
        ASSERT_EQ(systems.staves.size(), drawn.size());
        for (std::size_t k = 0; k < drawn.size(); ++k)
            ExpectTraceMatches(systems.staves[k], drawn[k], int(k));
    }
}

TEST(FirstPass, ThirtySixStavesAreKeptAndAThirtySeventhIsWarnedAboutOnce)
{
    for (const int staves : { 36, 37 }) {
        SCOPED_TRACE(staves);
        test::TestPage page(kA4Width, 200 + staves * 150);
        for (int k = 0; k < staves; ++k)
            page.DrawStaff(200, 2280, 150 + k * 150, 18, kThickness);
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->result, 1);
        EXPECT_EQ(run->Table().nStaves, 36);
        const auto& messages = *run->context.messages;
        const TFirstPassResult& result = run->Page().GetFirstPassResult();
        if (staves == 36) {
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(result.building.bTooManyStaves);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "This version recognize up to 36 staves on page.");
            EXPECT_EQ(messages[0].caption, "WARNING");
            EXPECT_EQ(messages[0].style, 48u);
            EXPECT_TRUE(result.building.bTooManyStaves);
            // The 36 kept are the first ones down the page.
            EXPECT_LE(std::abs(result.systems.staves.back().aSample[0].anY[0] - (150 + 35 * 150 + 1)), 1);
        }
    }
}

TEST(FirstPass, SkewedPagesGiveTheCotangentOfTheirSkew)
{
    for (const double slope : { 0.02, -0.02 }) {
        SCOPED_TRACE(slope);
        test::TestPage page(kA4Width, kA4Height);
        std::vector<DrawnStaff> drawn;
        for (int k = 0; k < 5; ++k) {
            drawn.push_back(DrawnStaff { 240, 2240, 400 + k * 600, 21, slope });
            page.DrawStaff(240, 2240, 400 + k * 600, 21, kThickness, 5, slope);
        }
        const auto run = test::RunFirstPass(page, 300);
        const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
        ASSERT_EQ(systems.staves.size(), 5u);
        for (int k = 0; k < 5; ++k) {
            ExpectTraceMatches(systems.staves[std::size_t(k)], drawn[std::size_t(k)], k);
            // Each end sample is within a pixel of the drawn line: the rise within two.
            EXPECT_LE(std::abs(systems.staves[std::size_t(k)].nRise - int(std::lround(2000 * slope))), 2);
        }
        // A rise of 40 over 2,000 columns: (20 + 2000) / 40 = 50; rises of 38 .. 42 give 48 .. 53.
        const int skew = slope > 0 ? systems.nSkew : -systems.nSkew;
        EXPECT_GE(skew, 48);
        EXPECT_LE(skew, 53);
        EXPECT_EQ(run->Table().nSkew, systems.nSkew);
    }
}

TEST(FirstPass, PagesWithoutStaves)
{
    struct Case
    {
        const char* name;
        void (*draw)(test::TestPage&);
        int result; // 0 when no line crosses the middle of the page
    };
    const Case cases[] = {
        { "blank page", [](test::TestPage&) {}, 0 },
        { "text-like specks", [](test::TestPage& p) { p.Noise(3u, 0.002); }, 0 },
        { "one lone line", [](test::TestPage& p) { p.HLine(200, 2280, 1500, 3); }, 1 },
        // 200 ruled lines through the middle strip overflow the line table.
        { "200 ruled lines",
            [](test::TestPage& p) {
                for (int k = 0; k < 200; ++k)
                    p.HLine(100, 2380, 200 + 15 * k, 2);
            },
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPage page(kA4Width, kA4Height);
        c.draw(page);
        const auto run = test::RunFirstPass(page, 300);
        EXPECT_EQ(run->result, c.result);
        EXPECT_TRUE(run->Page().GetFirstPassResult().systems.staves.empty());
        EXPECT_TRUE(run->Page().GetFirstPassResult().lines.lines.empty());
        EXPECT_TRUE(run->context.messages->empty());
        EXPECT_EQ(run->Page().m_pLineTable, nullptr);
    }
}

TEST(FirstPass, LineTableHoldsAtMost198Lines)
{
    struct Case
    {
        int lines;
        int result;
    };
    for (const Case c : { Case { 198, 1 }, Case { 199, 0 } }) {
        SCOPED_TRACE(c.lines);
        test::TestPage page(kA4Width, kA4Height);
        for (int k = 0; k < c.lines; ++k)
            page.HLine(100, 2380, 200 + 15 * k, 2);
        const auto run = test::RunFirstPass(page, 300);
        EXPECT_EQ(run->result, c.result);
        EXPECT_EQ(run->Page().GetFirstPassResult().lines.lines.empty(), c.result == 0);
    }
}

TEST(FirstPass, ThingsThatAreNotStaves)
{
    test::TestPage page(kA4Width, kA4Height);
    page.FillRect(0, 0, kA4Width, 30); // a black scanner border at the top
    const int staffTops[] = { 400, 900, 1400, 2900 };
    for (int y : staffTops)
        page.DrawStaff(200, 2280, y, 21, kThickness);
    page.HLine(300, 2200, 1800, 3); // a lone line far from the others
    // A black block with horizontal ruling: solid between its lines.
    page.DrawStaff(200, 2280, 2200, 21, kThickness);
    page.FillRect(300, 2200, 2200, 2200 + 4 * 21);
    // A staff narrower than an eighth of the page.
    page.DrawStaff(1100, 1380, 2600, 21, kThickness);
    const auto run = test::RunFirstPass(page, 300);
    const TFirstPassResult& result = run->Page().GetFirstPassResult();
    for (const TLineRecord& line : result.lines.lines)
        EXPECT_GT(std::abs(line.nY - 1801), 40) << "the lone line is dropped";
    ASSERT_EQ(result.systems.staves.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(std::abs(result.systems.staves[std::size_t(k)].aSample[0].anY[0] - (staffTops[k] + 1)), 1);
}

// A staff whose middle line breaks over the whole window the line search reads (the page's
// middle) keeps that line.
TEST(FirstPass, ALineBrokenOverThePagesMiddleIsKept)
{
    test::TestPage page(kA4Width, 1200);
    const DrawnStaff drawn { 200, 2280, 500, 21, 0.0 };
    page.DrawStaff(drawn.x0, drawn.x1, drawn.yTop, drawn.spacing, kThickness);
    page.FillRect(
        kA4Width / 2 - 230, 500 + 2 * 21 - 2, kA4Width / 2 + 230, 500 + 2 * 21 + kThickness + 2, false);
    const auto run = test::RunFirstPass(page, 300);
    const TFirstPassResult& result = run->Page().GetFirstPassResult();
    ASSERT_EQ(result.systems.staves.size(), 1u);
    ExpectTraceMatches(result.systems.staves[0], drawn, 0);
}

// A tightly cropped page: the first staff's top line and the last staff's bottom line lie a few
// pixels from the page's edge, and a scanner border, a dark band or a lone edge-to-edge line, may
// run along an edge without being part of any staff.
TEST(FirstPass, StavesAtThePageEdgeAreFound)
{
    constexpr int kHeight = 1200;
    struct Case
    {
        const char* name;
        int topMargin; // rows above the first staff's top line
        int bottomMargin; // rows below the last staff's bottom line
        void (*border)(test::TestPage&);
    };
    // Scanner borders 30 rows thick: their rows neither join a staff's lines nor count as ink
    // beyond its ends.
    const auto bands = [](test::TestPage& p) {
        p.FillRect(0, 0, kA4Width, 30);
        p.FillRect(0, kHeight - 30, kA4Width, kHeight);
    };
    const Case cases[] = {
        { "on both edges", 0, 0, [](test::TestPage&) {} },
        { "three rows from both edges", 3, 3, [](test::TestPage&) {} },
        { "ten rows from both edges", 10, 10, [](test::TestPage&) {} },
        { "border bands along both edges", 80, 80, bands },
        { "border bands ten rows from the staves", 40, 40, bands },
        { "border bands two rows from the staves", 32, 32, bands },
        { "a lone edge-to-edge line along both edges", 40, 40,
            [](test::TestPage& p) {
                p.HLine(0, kA4Width, 1, kThickness);
                p.HLine(0, kA4Width, kHeight - 2, kThickness);
            } },
    };
    for (const Case& c : cases) {
        for (const int spacing : { 21, 25 }) {
            SCOPED_TRACE(::testing::Message() << c.name << ", spacing " << spacing);
            test::TestPage page(kA4Width, kHeight);
            c.border(page);
            const int staffTops[] = { c.topMargin, 560, kHeight - c.bottomMargin - 4 * spacing - kThickness };
            for (int y : staffTops)
                page.DrawStaff(200, 2280, y, spacing, kThickness);
            // The crop cuts through the stems and heads of notes beyond the outer staves.
            for (int x = 400; x < 2100; x += 150) {
                const int above = staffTops[0] + 2 * spacing;
                const int below = staffTops[2] + 2 * spacing;
                page.VLine(x, 0, above, 3);
                page.FillRect(x - 24, above - 8, x, above + 8);
                page.VLine(x + 60, below, kHeight, 3);
                page.FillRect(x + 60, below - 8, x + 84, below + 8);
            }
            const auto run = test::RunFirstPass(page, 300);
            EXPECT_EQ(run->result, 1);
            const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
            EXPECT_EQ(systems.staves.size(), 3u);
            for (int k = 0; k < 3 && systems.staves.size() == 3u; ++k) {
                SCOPED_TRACE(k);
                const DrawnStaff drawn { 200, 2280, staffTops[k], spacing, 0.0 };
                ExpectTraceMatches(systems.staves[std::size_t(k)], drawn, k);
            }
        }
    }
}

TEST(FirstPass, ALineOfAnotherSlopeDoesNotStartAStaff)
{
    // A slanted line a staff space above a level staff at the page centre: the candidate it
    // starts is abandoned (slopes 10 and 0 per 1024) and the staff is found from its own top line.
    test::TestPage page(kA4Width, kA4Height);
    page.HLine(600, 1900, 1479 - 6.4, kThickness, 0.01);
    page.DrawStaff(200, 2280, 1500, 21, kThickness);
    page.DrawStaff(200, 2280, 2100, 21, kThickness);
    const auto run = test::RunFirstPass(page, 300);
    const TFirstPassResult& result = run->Page().GetFirstPassResult();
    ASSERT_FALSE(result.lines.lines.empty());
    const TLineRecord& slanted = result.lines.lines.front();
    EXPECT_GE(slanted.nRightY - slanted.nLeftY, 8); // the slanted line was found as a line
    ASSERT_EQ(result.systems.staves.size(), 2u);
    ExpectTraceMatches(result.systems.staves[0], DrawnStaff { 200, 2280, 1500, 21, 0.0 }, 0);
    ExpectTraceMatches(result.systems.staves[1], DrawnStaff { 200, 2280, 2100, 21, 0.0 }, 1);
}

// Beams and hairpin lines just below a staff are long and level enough to enter the line table.
// One at two thirds of a staff space below the bottom line was taken as a sixth line and shrank the
// staff space; the staff's ends were then matched to the wrong rows and the staff was lost or kept
// with a wrong space.
TEST(FirstPass, ABeamJustBelowAStaffLeavesTheStaffWhole)
{
    const struct
    {
        const char* what;
        int gapBelow; // from the bottom line's top row to the first beam's
        int x0;
        int x1;
        int beams;
        int beamStep;
    } cases[] = {
        { "a beam two thirds of a space below", 13, 400, 1800, 1, 0 },
        { "a line three quarters of a space below, to the right end", 15, 1300, 2280, 1, 0 },
        { "a short beam a space below and two more under it", 21, 1100, 1400, 3, 17 },
        // Kept by the first build, with a staff space two pixels short.
        { "a beam four fifths of a space below", 16, 400, 1800, 1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestPage page(kA4Width, kA4Height);
        std::vector<DrawnStaff> drawn;
        for (int k = 0; k < 3; ++k) {
            drawn.push_back(DrawnStaff { 200, 2280, 500 + 500 * k, 20, 0.0 });
            page.DrawStaff(200, 2280, drawn.back().yTop, 20, kThickness);
        }
        const int bottomLine = drawn[1].yTop + 4 * 20;
        for (int b = 0; b < c.beams; ++b)
            page.FillRect(c.x0, bottomLine + c.gapBelow + b * c.beamStep, c.x1,
                bottomLine + c.gapBelow + b * c.beamStep + 2 * kThickness);
        const auto run = test::RunFirstPass(page, 300);
        const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
        EXPECT_EQ(systems.staves.size(), drawn.size());
        if (systems.staves.size() != drawn.size())
            continue;
        for (std::size_t k = 0; k < drawn.size(); ++k)
            ExpectTraceMatches(systems.staves[k], drawn[k], int(k));
    }
}

// A cut Petaluma system of a voice over a piano part's staff: tuplet brackets over stacked
// sixteenth beams, all as thin as the staff lines, stand at about a staff space apart below the
// lower staff's notes. Each of their strokes covers only part of the span they give together, so
// they make no staff of their own.
TEST(FirstPass, TupletBracketsOverStackedBeamsMakeNoStaff)
{
    const test::TestBitmap bitmap = test::LoadTestBitmap(
        test::testDataPath("analysis/tests/data/corpuslike/petaluma-tuplet-bracket-over-beams.tif")
            .toStdString());
    ASSERT_FALSE(bitmap.bits.empty());
    const auto run = test::RunBarPass(bitmap);
    const std::vector<TStaffTrace>& staves = run->Page().GetFirstPassResult().systems.staves;
    ASSERT_EQ(staves.size(), 2u);
    const int tops[] = { 58, 375 };
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(::testing::Message() << "staff " << k);
        EXPECT_LE(std::abs(staves[k].aSample[0].anY[0] - tops[k]), 2);
        EXPECT_LE(staves[k].nFirstX, 200);
        EXPECT_GE(staves[k].nLastX, 2300);
        EXPECT_LE(std::abs(staves[k].nSpacing - 16), 1);
    }
}

TEST(FirstPass, PagesOfOtherResolutions)
{
    // The same staves at 150 and 600 dpi: units scale every threshold.
    for (const int dpi : { 150, 600 }) {
        SCOPED_TRACE(dpi);
        const double f = dpi / 300.0;
        test::TestPage page(int(kA4Width * f), int(kA4Height * f));
        std::vector<DrawnStaff> drawn;
        for (int k = 0; k < 4; ++k) {
            drawn.push_back(
                DrawnStaff { int(200 * f), int(2280 * f), int((400 + 700 * k) * f), int(21 * f), 0.0 });
            page.DrawStaff(
                drawn.back().x0, drawn.back().x1, drawn.back().yTop, drawn.back().spacing, kThickness);
        }
        const auto run = test::RunFirstPass(page, dpi);
        const TStaffSystemsResult& systems = run->Page().GetFirstPassResult().systems;
        ASSERT_EQ(systems.staves.size(), 4u);
        for (int k = 0; k < 4; ++k)
            ExpectTraceMatches(systems.staves[std::size_t(k)], drawn[std::size_t(k)], k);
    }
}

TEST(FirstPass, RunLengthsJoinDashedLines)
{
    // At 300 dpi: long runs are over 37 pixels, joining gaps under 18 (9 after the run).
    test::TestPage page(600, 4);
    page.FillRect(10, 1, 20, 2); // the first run
    page.FillRect(30, 1, 40, 2); // the second run
    for (int x = 100; x < 300; x += 25)
        page.FillRect(x, 1, x + 20, 2); // dashes of 20 with gaps of 5
    page.FillRect(400, 1, 480, 2); // a long run
    const auto run = test::RunFirstPass(page, 300);
    CRecogPage& p = run->Page();
    struct Case
    {
        int x;
        int length;
        int start;
        int end;
    };
    const Case cases[] = {
        { 5, 0, 5, 5 }, // left of the first run
        { 15, 10, 10, 20 }, // in the first run
        { 25, 0, 25, 25 }, // between the first and the second run
        { 35, 10, 30, 40 }, // in the second run
        { 160, 120, 100, 220 }, // a dash with two neighbours joined on each side
        { 147, 45, 125, 170 }, // a short gap between two dashes
        { 440, 80, 400, 480 }, // a long run stands alone
        { 590, 0, 590, 590 }, // the trailing gap
        { 600, 0, 600, 600 }, // outside
    };
    for (const Case& c : cases) {
        int s = -1;
        int e = -1;
        EXPECT_EQ(p.RunLengthAt(1, c.x, s, e), c.length) << c.x;
        EXPECT_EQ(s, c.start) << c.x;
        EXPECT_EQ(e, c.end) << c.x;
    }
}

// The middle staff's third line is only a short piece at the page centre, too little ink for the
// line scan: the staff build finds a double distance and searches the band between for the line.
// With the piece gone too, the record after the gap is skipped and the staff is not built.
TEST(FirstPass, ALineMissingFromTheLineScanIsSearchedForInTheDoubleDistance)
{
    const struct
    {
        int nPiece;
        std::size_t nStaves;
    } cases[] = { { 60, 3 }, { 0, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nPiece);
        test::TestPage page(kA4Width, kA4Height);
        for (int k = 0; k < 3; ++k)
            page.DrawStaff(200, 2280, 600 + k * 900, 21, kThickness);
        const int y = int(test::TestPage::StaffLineTop(1500, 21, 2, 0.0, 200, kA4Width / 2));
        page.FillRect(0, y - 2, kA4Width, y + kThickness + 2, false);
        page.FillRect(kA4Width / 2 - c.nPiece / 2, y, kA4Width / 2 + c.nPiece / 2, y + kThickness);
        const auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->result, 1);
        const TFirstPassResult& result = run->Page().GetFirstPassResult();
        EXPECT_EQ(result.lines.lines.size(), 14u);
        ASSERT_EQ(result.systems.staves.size(), c.nStaves);
        if (c.nStaves < 3)
            continue;
        const TStaffTrace& middle = result.systems.staves[1];
        EXPECT_EQ(middle.nSpacing & 0xFFFF, 21);
        for (int s = 0; s < middle.SampleCount(); ++s) {
            const TStaffLineSample& sample = middle.aSample[s];
            ASSERT_EQ(sample.nLines, 5);
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(sample.anY[k], 1501 + 21 * k, 1) << "sample " << s << " line " << k;
        }
    }
}

// A line record at rows y (left end, right end, widest row) from x0 to x1.
TLineRecord LineAt(int x0, int x1, int yLeft, int yRight, int yMid)
{
    TLineRecord rec {};
    rec.nLeft = std::int16_t(x0);
    rec.nRight = std::int16_t(x1);
    rec.nLeftY = std::int16_t(yLeft);
    rec.nRightY = std::int16_t(yRight);
    rec.nY = std::int16_t(yMid);
    rec.nMidLeft = rec.nLeft;
    rec.nMidRight = rec.nRight;
    rec.nTop = rec.nY;
    return rec;
}

// The line-table steps on a table of the test's own, over a page of the pass.
class LineTableSteps : public ::testing::Test
{
protected:
    void Use(const test::TestPage& drawn, const std::vector<TLineRecord>& records)
    {
        run = test::RunFirstPass(drawn, 300);
        CRecogPage& p = run->Page();
        saved = p.m_pLineTable;
        table = std::make_unique<TLineTable>();
        *table = TLineTable {};
        for (std::size_t k = 0; k < records.size(); ++k)
            table->aRecord[k] = records[k];
        table->nCount = std::int16_t(records.empty() ? 0 : records.size() + 1);
        p.m_pLineTable = table.get();
        p.m_nUnit = 3;
        p.m_nUnit6 = 18;
    }
    void TearDown() override
    {
        if (run)
            run->Page().m_pLineTable = saved;
    }
    std::vector<TLineRecord> Records() const
    {
        std::vector<TLineRecord> records;
        for (int k = 1; k <= table->LineCount(); ++k)
            records.push_back(*table->Record(k));
        return records;
    }

    std::unique_ptr<test::FirstPassRun> run;
    std::unique_ptr<TLineTable> table;
    TLineTable* saved = nullptr;
};

// At 300 dpi with short records (no usual distance) the merge distance b is 300/32 + 300/128 = 11
// and c = 9: a row distance scores 0 below 9, 1 below 11 and 2 from 11; records merge below 5.
TEST_F(LineTableSteps, NearRecordsMergeIntoTheLongerOfThem)
{
    struct Case
    {
        const char* what;
        int dLeft;
        int dRight;
        int dMid;
        bool bMerged;
    };
    const Case cases[] = {
        { "close on every row", 4, 4, 4, true },
        { "within the merge distance", 10, 10, 10, true },
        { "two rows a merge distance apart", 11, 11, 0, true },
        { "every row a merge distance apart", 11, 11, 11, false },
        { "far apart", 30, 30, 30, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLineRecord upper = LineAt(20, 80, 100, 100, 100);
        const TLineRecord lower = LineAt(10, 120, 100 + c.dLeft, 100 + c.dRight, 100 + c.dMid);
        const TLineRecord far = LineAt(20, 90, 200, 200, 200);
        Use(test::TestPage(600, 400), { upper, lower, far });
        run->Page().MergeNearLines();
        EXPECT_EQ(table->nMergeDist, 11);
        if (c.bMerged) {
            EXPECT_EQ(Records(), (std::vector<TLineRecord> { lower, far }));
        } else {
            EXPECT_EQ(Records(), (std::vector<TLineRecord> { upper, lower, far }));
        }
    }
}

// Long records at the usual distance 20 give a merge distance of 20 - 22/4 = 15; they stay apart.
TEST_F(LineTableSteps, TheUsualLineDistanceSetsTheMergeDistance)
{
    std::vector<TLineRecord> records;
    for (int k = 0; k < 5; ++k)
        records.push_back(LineAt(50, 550, 100 + 20 * k, 100 + 20 * k, 100 + 20 * k));
    Use(test::TestPage(600, 400), records);
    EXPECT_EQ(run->Page().EstimateLineDistance(), 15);
    run->Page().MergeNearLines();
    EXPECT_EQ(table->nMergeDist, 15);
    EXPECT_EQ(Records(), records);
    // Records no longer than a quarter of the page measure no distance.
    for (TLineRecord& rec : records)
        rec.nRight = std::int16_t(rec.nLeft + 150);
    Use(test::TestPage(600, 400), records);
    EXPECT_EQ(run->Page().EstimateLineDistance(), 0);
}

// The mean length is 0 until an end extension moves an end, so a drop before that keeps every
// record of positive length; after it, the limit cuts by the new mean.
TEST_F(LineTableSteps, MeanLengthWaitsForAnEndToMove)
{
    test::TestPage drawn(600, 400);
    drawn.FillRect(40, 100, 560, 103);
    const TLineRecord line = LineAt(200, 400, 101, 101, 101);
    const TLineRecord dash = LineAt(300, 340, 200, 200, 200);
    const TLineRecord empty = LineAt(300, 300, 300, 300, 300);
    Use(drawn, { line, dash, empty });
    EXPECT_EQ(table->nMeanLength, 0);
    run->Page().DropShortLines(table->nMeanLength / 8);
    EXPECT_EQ(Records(), (std::vector<TLineRecord> { line, dash }));

    // The dash has no ink under it: only the line's ends move, to the drawn ends.
    run->Page().ExtendLineEnds(LINE_END_LEFT | LINE_END_RIGHT);
    ASSERT_EQ(table->LineCount(), 2);
    EXPECT_EQ(table->Record(1)->nLeft, 40);
    EXPECT_EQ(table->Record(1)->nRight, 560);
    EXPECT_EQ(table->nMeanLength, (520 + 40) / 3);
    run->Page().DropShortLines(table->nMeanLength / 2);
    ASSERT_EQ(table->LineCount(), 1);
    EXPECT_EQ(table->Record(1)->nRight, 560);
}

TEST(FirstPass, OddPagesNeverBreakTheTables)
{
    // Tiny, thin, striped, noisy and extreme-resolution pages: the pass ends, and whatever it
    // stores is a well-formed staff table.
    struct Case
    {
        int width;
        int height;
        int dpi;
        int pattern; // 0 noise, 1 dense stripes, 2 staves crowded together, 3 checkerboard
    };
    const Case cases[] = { { 1, 1, 300, 0 }, { 3, 2000, 300, 1 }, { 2000, 3, 300, 1 }, { 64, 64, 30, 2 },
        { 700, 900, 30, 2 }, { 900, 700, 2400, 2 }, { 1200, 1600, 300, 0 }, { 1200, 1600, 300, 1 },
        { 1200, 1600, 300, 3 }, { 2480, 800, 300, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << c.width << "x" << c.height << " at " << c.dpi << " pattern " << c.pattern);
        test::TestPage page(c.width, c.height);
        switch (c.pattern) {
        case 0:
            page.Noise(unsigned(c.width + c.height), 0.3);
            break;
        case 1:
            for (int y = 0; y < c.height; y += 3)
                page.HLine(0, c.width, y, 1);
            break;
        case 2:
            for (int y = 5; y + 40 < c.height; y += 45)
                page.DrawStaff(c.width / 10, c.width - c.width / 10, y, 8, 2);
            page.VLine(c.width / 2, 0, c.height, 5);
            break;
        default:
            for (int y = 0; y < c.height; ++y)
                for (int x = (y / 4) % 2; x < c.width; x += 2)
                    page.Set(x, y);
            break;
        }
        const auto run = test::RunFirstPass(page, c.dpi);
        EXPECT_TRUE(run->result == 0 || run->result == 1);
        if (!run->Page().m_pStaffParams)
            continue;
        const TStaffParamTable& table = run->Table();
        ASSERT_GE(table.nStaves, 0);
        ASSERT_LE(table.nStaves, kMaxStaves);
        for (int i = 0; i < table.nStaves; ++i) {
            const TStaffTrace& t = table.aStaff[i];
            ASSERT_GE(t.nSamples, 1);
            ASSERT_LE(t.nSamples, kMaxStaffSamples);
            for (int s = 1; s < t.nSamples; ++s)
                EXPECT_GT(t.aSample[s].nX, t.aSample[s - 1].nX);
        }
    }
}

// Each block the pass cannot get is said so, and the page yields no staves.
TEST(FirstPass, BlocksThatCannotBeHadAreSaidSo)
{
    const struct
    {
        SIZE_T nBytes;
        const char* text;
        const char* caption;
        UINT style;
        int result = 0;
        int staves = 0;
    } cases[] = {
        { 0, "Can't allocate memory for Rle", "MESSAGE", 16 },
        { sizeof(TStaffParamTable), "Memory", "", 16 },
        { 54000, "Memory", "", 16 }, // a bar-line block
        { sizeof(TStaffCandidateTable), "Memory", "", 16 },
        { sizeof(TLineTable), "Can't allocate memory for longRuns", "MESSAGE", 0 },
        { 2500, "Memory", "", 16 }, // the projections' work buffer
        // The staff ends' profiles (a count for each row of the page): the staff stays unrefined.
        { 2 * 800, "Can't allocate memory for longRuns", "MESSAGE", 16, 1, 1 },
        // The systems' profiles (a count for each column): the staff stays, without system flags.
        { 2 * 1200, "Get systems: Not enough memory.", "ERROR", 16, 1, 1 },
    };
    test::TestPage page(1200, 800);
    page.DrawStaff(100, 1100, 300, 21, kThickness);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        std::unique_ptr<test::FirstPassRun> run;
        {
            test::RefusedBlocks full(c.nBytes);
            run = test::RunFirstPass(page, 300);
            EXPECT_TRUE(full.WasRefused());
        }
        EXPECT_EQ(run->result, c.result);
        if (run->Page().m_pStaffParams) {
            EXPECT_EQ(run->Table().nStaves, c.staves);
        }
        ASSERT_EQ(run->context.messages->size(), 1u);
        const test::RecordingPage::Message& message = run->context.messages->front();
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_EQ(message.style, c.style);
    }
    // With the memory there the same page has its staff.
    const auto run = test::RunFirstPass(page, 300);
    EXPECT_EQ(run->result, 1);
    EXPECT_EQ(run->Table().nStaves, 1);
}

// A line's y at a column: its first point's y at or left of the first point, the truncated
// interpolation (toward zero) between the points around the column, the last point's y past the last.
TEST(FirstPass, LineSlotsGiveTheirPolylinesRowAtAColumn)
{
    TLineSlot slot {};
    slot.nFirstPt = TLineSlot::kStartWord;
    slot.nEndPt = TLineSlot::kStartWord + 8;
    const int points[4][2] = { { 100, 50 }, { 200, 53 }, { 200, 60 }, { 400, 40 } };
    for (int k = 0; k < 4; ++k)
        slot.SetPoint(TLineSlot::kStartWord + 2 * k, points[k][0], points[k][1]);
    const struct
    {
        int x;
        int y;
    } cases[] = { { 20, 50 }, { 100, 50 }, { 150, 51 }, { 199, 52 }, { 200, 53 }, { 300, 50 }, { 305, 50 },
        { 310, 49 }, { 400, 40 }, { 900, 40 } };
    for (const auto& c : cases)
        EXPECT_EQ(CRecogPage::LineSlotYAt(slot, c.x), c.y) << c.x;
}

// The end search needs the pass's work buffer for its profiles: without it, it says so and
// settles nothing.
TEST(FirstPass, EndSearchesWithoutTheWorkBufferSayMemory)
{
    test::TestPage page(1200, 800);
    page.DrawStaff(100, 1100, 300, 21, kThickness);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->result, 1);
    ASSERT_EQ(run->Page().m_hWorkBuf, nullptr); // freed when the pass ended
    TStaffCandidate cand {};
    cand.nFirst = 1;
    cand.nEnd = 6;
    cand.nSpacing = 21;
    cand.nLeftMinSlot = 1;
    cand.nRightMaxSlot = 1;
    for (int k = 1; k < 6; ++k) {
        TLineSlot& slot = *cand.Slot(k);
        slot.nFirstPt = TLineSlot::kStartWord;
        slot.nEndPt = TLineSlot::kStartWord + 4;
        slot.SetPoint(TLineSlot::kStartWord, 100, 301 + 21 * (k - 1));
        slot.SetPoint(TLineSlot::kStartWord + 2, 1100, 301 + 21 * (k - 1));
    }
    for (const bool bImprove : { false, true }) {
        run->context.messages->clear();
        EXPECT_EQ(run->Page().ReachStaveEnds(cand, bImprove, LINE_END_LEFT), 0) << bImprove;
        ASSERT_EQ(run->context.messages->size(), 1u) << bImprove;
        EXPECT_EQ(run->context.messages->front().text, "Memory");
        EXPECT_EQ(run->context.messages->front().style, 16u);
    }
    run->context.messages->clear();
    TShortRect window;
    window.Set(50, 280, 200, 400);
    int nNewEnd = -1;
    EXPECT_EQ(run->Page().ImproveEnds(cand, window, LINE_END_LEFT, nNewEnd), 0);
    ASSERT_EQ(run->context.messages->size(), 1u);
    EXPECT_EQ(run->context.messages->front().text, "Memory");
}

} // namespace
} // namespace qm
