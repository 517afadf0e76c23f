// The vertical wavy line test on drawn objects.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

// A stroke of the width whose centre swings by the amplitude with the period, over rows
// top .. top + swingRows, then straight down to top + height.
test::TestPage WavyPage(int amplitude, int period, int width, int height, int swingRows)
{
    test::TestPage page(200, height + 100);
    const double pi = 3.14159265358979;
    for (int y = 0; y < height; ++y) {
        const double phase = y < swingRows ? std::sin(2 * pi * y / period) : 0.0;
        const int centre = 100 + int(std::lround(amplitude * phase));
        page.FillRect(centre - width / 2, 50 + y, centre - width / 2 + width, 50 + y + 1);
    }
    return page;
}

// Encodes the page without searching staves (there are none).
std::unique_ptr<test::FirstPassRun> Encoded(const test::TestPage& page)
{
    return test::RunFirstPass(page, 300);
}

TEST(WavyLine, SwingingEdgesAreWavyAndStraightOnesAreNot)
{
    const int height = 300;
    struct Case
    {
        const char* name;
        int amplitude;
        int period;
        int swingRows;
        bool wavy;
    };
    const Case cases[] = {
        { "regular swings", 5, 40, height, true },
        { "straight stroke", 0, 40, height, false },
        { "swings over the top third only", 5, 40, 100, false },
        { "period above 1.5 times the limit", 5, 100, height, false },
    };
    for (const Case& c : cases) {
        const auto run = Encoded(WavyPage(c.amplitude, c.period, 8, height, c.swingRows));
        TShortRect rect;
        rect.Set(100 - c.amplitude - 8, 50, 100 + c.amplitude + 8, 50 + height);
        const TShortRect before = rect;
        EXPECT_EQ(run->Page().IsWavyVerticalLineRect(rect), c.wavy) << c.name;
        if (!c.wavy)
            EXPECT_EQ(rect, before) << c.name;
        else
            EXPECT_TRUE(rect.left >= before.left - 8 && rect.right <= before.right + 8) << c.name;
    }
}

TEST(WavyLine, ShapeChecksAndBuffers)
{
    const auto run = Encoded(WavyPage(5, 40, 8, 300, 300));
    CRecogPage& page = run->Page();
    std::vector<std::int16_t> buffer(1000);
    // Wider than half its height.
    CRect squat(80, 50, 120, 120);
    EXPECT_FALSE(page.IsWavyVerticalLine(squat, buffer.data(), 1000, 60));
    // A buffer too small for the edge sequences.
    CRect object(87, 50, 113, 350);
    EXPECT_FALSE(page.IsWavyVerticalLine(object, buffer.data(), 400, 60));
    EXPECT_EQ(object, CRect(87, 50, 113, 350));
    EXPECT_TRUE(page.IsWavyVerticalLine(object, buffer.data(), 1000, 60));
    // The same swings with a period limit they exceed.
    CRect tight(87, 50, 113, 350);
    EXPECT_FALSE(page.IsWavyVerticalLine(tight, buffer.data(), 1000, 20));
    // The arpeggio test: the same line with its period limit; a box under twice as tall as wide.
    CRect arpeggio(87, 50, 113, 350);
    EXPECT_TRUE(TestArpeggio(page, arpeggio, buffer.data(), 1000, 60));
    EXPECT_NE(arpeggio, CRect(87, 50, 113, 350)); // refined
    CRect slow(87, 50, 113, 350);
    EXPECT_FALSE(TestArpeggio(page, slow, buffer.data(), 1000, 20));
    CRect wide(50, 50, 151, 250);
    EXPECT_FALSE(TestArpeggio(page, wide, buffer.data(), 1000, 60));

    // A row without ink in the inner band.
    test::TestPage broken = WavyPage(5, 40, 8, 300, 300);
    broken.FillRect(0, 200, 200, 201, false);
    const auto brokenRun = Encoded(broken);
    TShortRect rect { 87, 50, 113, 350 };
    EXPECT_FALSE(brokenRun->Page().IsWavyVerticalLineRect(rect));

    const std::int16_t values[] = { 4, -2, 9, 3 };
    EXPECT_EQ(CRecogPage::ValueRange(values, 0, 4), 11);
    EXPECT_EQ(CRecogPage::ValueRange(values, 2, 3), 0);
    EXPECT_EQ(CRecogPage::ValueRange(values, 3, 3), std::int32_t(0x80000001u));
}

// Swings must cover four fifths of the height counted in whole rows: three 40-row periods and two
// more reach 200 rows, enough for a line of 250 or 251 rows (4 x 251 / 5 is 200 whole rows) but not
// for one of 252.
TEST(WavyLine, SwingsCoverFourFifthsOfTheHeightInWholeRows)
{
    const struct
    {
        int height;
        bool wavy;
    } cases[] = { { 250, true }, { 251, true }, { 252, false } };
    for (const auto& c : cases) {
        const auto run = Encoded(WavyPage(5, 40, 8, c.height, 170));
        TShortRect rect;
        rect.Set(100 - 5 - 8, 50, 100 + 5 + 8, 50 + c.height);
        EXPECT_EQ(run->Page().IsWavyVerticalLineRect(rect), c.wavy) << c.height;
    }
}

// The arpeggio of a three-note chord swings only twice: one distance between the peaks of each
// edge does for an arpeggio, while the plain wavy-line test asks for two; a single swing is not
// enough for either.
TEST(WavyLine, ArpeggioOfTwoSwings)
{
    const struct
    {
        const char* name;
        int swingRows;
        bool arpeggio;
    } cases[] = {
        { "two swings", 40, true },
        { "one swing", 20, false },
    };
    for (const auto& c : cases) {
        const auto run = Encoded(WavyPage(4, 20, 5, c.swingRows + 4, c.swingRows + 4));
        std::vector<std::int16_t> buffer(1000);
        const CRect box(91, 50, 110, 50 + c.swingRows + 4);
        CRect plain = box;
        EXPECT_FALSE(run->Page().IsWavyVerticalLine(plain, buffer.data(), 1000, 20)) << c.name;
        CRect arpeggio = box;
        EXPECT_EQ(TestArpeggio(run->Page(), arpeggio, buffer.data(), 1000, 20), c.arpeggio) << c.name;
    }
}

// An object may be as wide as half its height: a box of exactly twice its width in height around a
// wavy line is still searched (and narrowed to the line), one pixel wider is not.
TEST(WavyLine, ABoxTwiceAsTallAsWideIsStillSearched)
{
    const auto run = Encoded(WavyPage(5, 40, 8, 300, 300));
    const struct
    {
        int width;
        bool wavy;
    } cases[] = { { 150, true }, { 151, false } };
    for (const auto& c : cases) {
        std::vector<std::int16_t> buffer(1000);
        CRect box(25, 50, 25 + c.width, 350);
        EXPECT_EQ(run->Page().IsWavyVerticalLine(box, buffer.data(), 1000, 60), c.wavy) << c.width;
        if (c.wavy) {
            EXPECT_LT(box.Width(), 40) << c.width;
        }
    }
}

// Rows without a fitting run are filled along the line between their neighbours; before the first
// valid entry the line starts from 0, and a trailing stretch heads for 0 one past its start and
// stays there, never going below the page.
TEST(WavyLine, MissingEdgeEntriesAreInterpolated)
{
    const struct
    {
        const char* name;
        std::vector<std::int16_t> values;
        std::vector<std::int16_t> filled;
    } cases[] = {
        { "middle", { 10, -1, -1, 40 }, { 10, 20, 30, 40 } },
        { "middle, truncated", { 10, -1, -1, 21 }, { 10, 13, 17, 21 } },
        { "leading", { -1, -1, 8 }, { 0, 4, 8 } },
        { "trailing", { 20, -1, -1, -1 }, { 20, 10, 0, 0 } },
        { "long trailing", { 30, -1, -1, -1, -1, -1 }, { 30, 15, 0, 0, 0, 0 } },
        { "all missing", { -1, -1, -1 }, { 0, 0, 0 } },
        { "two stretches", { 5, -1, 9, -1, -1, 3 }, { 5, 7, 9, 7, 5, 3 } },
        { "nothing missing", { 3, 0, 7 }, { 3, 0, 7 } },
    };
    for (const auto& c : cases) {
        std::vector<std::int16_t> values = c.values;
        InterpolateNegativeEntries(values.data(), int(values.size()));
        EXPECT_EQ(values, c.filled) << c.name;
    }
}

} // namespace
} // namespace qm
