// Glyph pictures: the rounding of sample positions, source-mode extents, row trimming, the
// centred 64 x 64 sampling, the stretched pictures and the run finders.
#include "recognition/ocr/picture.h"

#include "recognition/ocr/tests/ocrtestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Sums the cell values over the 64 x 64 grid, so the picture must be in normalized mode. In source
// mode a cell beyond the rectangle reads -1 and would lower the sum instead of adding nothing.
int GridInk(const CPictureInterface& picture)
{
    int n = 0;
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y)
            n += picture.GetPixel(x, y);
    }
    return n;
}

TEST(RoundTwoDigitsTest, RoundsUpFromFiftySixHundredthsAndTruncatesNegatives)
{
    // Several values are the offsets of grid cells, counted from cell 32 at a scale of 2/64. Cell
    // 50 gives 18/32 = 0.5625 and rounds to 1, cell 1 gives -31/32 = -0.96875 and truncates to 0,
    // and cell 0 gives exactly -1. The cell ranges 1 to 49 and 50 to 63 in the tests below rest on
    // these results.
    const struct
    {
        double v;
        int expected;
    } cases[] = { { 1.55, 1 }, { 1.56, 2 }, { 0.46, 0 }, { 2.9, 3 }, { -1.7, -1 }, { 0.0, 0 }, { 3.0, 3 },
        { 0.5625, 1 }, { -0.96875, 0 }, { -1.0, -1 }, { 31.0, 31 } };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTwoDigits(c.v), c.expected) << c.v;
}

TEST(GlyphPictureTest, SourceExtentsAreOneLessThanTheRectangleAndAtLeastOne)
{
    // 1 x 1 and 2 x 2 rectangles both read 1 x 1 and their ink mass sees only pixel (0, 0): the
    // 2 x 2 glyph's ink at (1, 0) and (0, 1) leaves the centroid at the origin and shows only
    // where the grid samples offset +1 (cells 50 to 63).
    const struct
    {
        int side;
        std::vector<POINT> ink;
        // Offset 0 covers cells 1 to 49, so one pixel at the centroid fills 49 x 49 cells. For
        // side 2 each of the two pixels has offset +1 in one direction (14 cells) and 0 in the
        // other (49 cells), 686 cells each and 1372 together.
        int gridInk;
    } cases[] = { { 1, { { 0, 0 } }, 49 * 49 }, { 2, { { 1, 0 }, { 0, 1 } }, 2 * 14 * 49 } };
    for (const auto& c : cases) {
        auto image = test::BlankImage(c.side, c.side);
        for (const POINT p : c.ink)
            image->SetPixel(p.x, p.y, 1);
        CNormalizedPictureInterface picture;
        picture.Attach(image.get(), CRect(0, 0, c.side, c.side), 0, 0);
        picture.SetNormalized(false);
        EXPECT_EQ(picture.GetWidth(), 1);
        EXPECT_EQ(picture.GetHeight(), 1);
        // The grid has to be switched back on before GridInk, which walks 64 cells each way.
        picture.SetNormalized(true);
        EXPECT_EQ(picture.GetCentroid().x, 0);
        EXPECT_EQ(picture.GetCentroid().y, 0);
        EXPECT_DOUBLE_EQ(picture.GetScale(), 2.0 / 64.0);
        EXPECT_EQ(GridInk(picture), c.gridInk) << c.side;
    }
}

TEST(GlyphPictureTest, SinglePixelShowsOffsetsMinusOneZeroAndPlusOne)
{
    auto image = test::BlankImage(5, 5);
    image->SetPixel(2, 2, 1);
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 5, 5), 0, 0);
    // At this width a single dark pixel keeps its row, so trimming stops at row 2 from both sides.
    EXPECT_EQ(picture.GetTop(), 2);
    EXPECT_EQ(picture.GetBottom(), 2);
    // The same scale as for the 1 x 1 rectangle above, though this one is 5 x 5: the size of the
    // rectangle alone does not set it.
    EXPECT_DOUBLE_EQ(picture.GetScale(), 2.0 / 64.0);
    // Column and row 0 sample offset -1, cells 50 to 63 offset +1, the rest offset 0: only the
    // cells of offset 0 in both directions show the pixel.
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y)
            ASSERT_EQ(picture.GetPixel(x, y), (x >= 1 && x <= 49 && y >= 1 && y <= 49) ? 1 : 0)
                << x << "," << y;
    }
}

TEST(GlyphPictureTest, TrimsRowsWithNoMoreDarkPixelsThanTheTolerance)
{
    // The number of dark pixels a trimmed row may hold grows with the width. At width 30 a row
    // with 3 goes and one with 4 stays; at width 10 the limit lies between 1 and 2.
    const struct
    {
        int width;
        int tolerated; // dark pixels a trimmed row may hold
    } cases[] = { { 30, 3 }, { 10, 1 } };
    for (const auto& c : cases) {
        auto image = test::BlankImage(c.width, 8);
        test::FillRect(*image, 0, 0, c.tolerated, 1); // row 0: trimmed
        test::FillRect(*image, 0, 1, c.tolerated + 1, 2); // row 1: content
        test::FillRect(*image, 0, 5, c.tolerated + 1, 6); // row 5: content
        test::FillRect(*image, 0, 6, c.tolerated, 7); // row 6: trimmed
        CNormalizedPictureInterface picture;
        picture.Attach(image.get(), CRect(0, 0, c.width, 8), 0, 0);
        // Trimming works inwards from each end and stops at the first content row, so the blank
        // rows 2 to 4 between the two content rows remain part of the glyph.
        EXPECT_EQ(picture.GetTop(), 1) << c.width;
        EXPECT_EQ(picture.GetBottom(), 5) << c.width;
        // Columns are not trimmed: the ink fills only the leftmost few, yet left and right still
        // span the whole rectangle.
        EXPECT_EQ(picture.GetLeft(), 0);
        EXPECT_EQ(picture.GetRight(), c.width - 1);
    }
}

TEST(GlyphPictureTest, EmptyRectangleIsInvertedAndReadsNothing)
{
    auto image = test::BlankImage(12, 9);
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 12, 9), 0, 0);
    // With no content row to stop at, the top passes the bottom. Code that walks rows from top to
    // bottom must cope with this order.
    EXPECT_GT(picture.GetTop(), picture.GetBottom());
    EXPECT_EQ(picture.GetCentroid().x, 0);
    EXPECT_EQ(picture.GetCentroid().y, 0);
    // The cells read 0 here, not -1; a grid full of -1 would sum to -4096.
    EXPECT_EQ(GridInk(picture), 0);
    picture.SetNormalized(false);
    EXPECT_EQ(picture.GetPixel(0, 0), -1);
    // The width still comes from the untrimmed columns, 12 - 1, while the height is held at its
    // minimum of 1 despite the inverted rows.
    EXPECT_EQ(picture.GetWidth(), 11);
    EXPECT_EQ(picture.GetHeight(), 1);
}

TEST(GlyphPictureTest, ReadsOutsideTheGridOrRectangleAsMinusOne)
{
    auto image = test::BlankImage(4, 4);
    test::FillRect(*image, 0, 0, 4, 4);
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 4, 4), 0, 0);
    for (const POINT p : { POINT { 64, 0 }, POINT { -1, 0 }, POINT { 0, 64 }, POINT { 0, -1 } })
        EXPECT_EQ(picture.GetPixelAt(p), -1) << p.x << "," << p.y;
    EXPECT_EQ(picture.GetPixel(32, 32), 1);
    picture.SetNormalized(false);
    // The bounds check follows the rectangle and not the extents, which are one less: column 3 is
    // readable although the width reads 3, and column 4 is the first outside.
    EXPECT_EQ(picture.GetPixel(3, 3), 1);
    EXPECT_EQ(picture.GetPixel(4, 0), -1);
    // With nothing attached, even the origin counts as outside.
    CPictureInterface none;
    EXPECT_EQ(none.GetPixel(0, 0), -1);
}

// Attaching and preparing read the source in source mode and leave the caller's mode as it was.
TEST(GlyphPictureTest, AttachingAndPreparingKeepTheCallersMode)
{
    auto image = test::BlankImage(6, 6);
    test::FillRect(*image, 1, 1, 5, 5);
    CNormalizedPictureInterface picture;
    // The mode is set before attaching, so an Attach that left the grid switched on would show as
    // a width of 64 instead of 6 - 1 = 5.
    picture.SetNormalized(false);
    picture.Attach(image.get(), CRect(0, 0, 6, 6), 0, 0);
    EXPECT_EQ(picture.GetWidth(), 5) << "still the source";
    EXPECT_TRUE(picture.Prepare());
    EXPECT_EQ(picture.GetWidth(), 5);
    picture.AttachSampled(image.get(), CRect(0, 0, 6, 6), 0, 0);
    EXPECT_EQ(picture.GetWidth(), 5);
    picture.SetNormalized(true);
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_TRUE(picture.Prepare());
    EXPECT_EQ(picture.GetWidth(), 64);

    CNormalizedPictureInterfaceOld old;
    old.SetNormalized(false);
    old.Attach(image.get());
    EXPECT_EQ(old.GetWidth(), 5);
    EXPECT_TRUE(old.Prepare());
    // Pixel (2, 2) is ink in the source, whereas grid cell (2, 2) would sample the blank corner,
    // so this also tells the modes apart.
    EXPECT_EQ(old.GetPixel(2, 2), 1);
    old.SetNormalized(true);
    EXPECT_EQ(old.GetWidth(), 64);
}

TEST(GlyphPictureTest, OldPictureStretchesTheWholeImageAndReadsMissingPixelsAsInk)
{
    auto image = test::BlankImage(3, 3);
    image->SetPixel(2, 2, 1);
    CNormalizedPictureInterfaceOld picture;
    picture.Attach(image.get());
    // Cells from 50 on sample pixel 2.
    EXPECT_EQ(GridInk(picture), 14 * 14);
    EXPECT_EQ(picture.GetPixel(50, 50), 1);
    EXPECT_EQ(picture.GetPixel(49, 50), 0);
    picture.Attach(nullptr);
    EXPECT_EQ(GridInk(picture), 64 * 64);

    // The sampled attachment of the new class stretches the same way, untrimmed.
    CNormalizedPictureInterface sampled;
    sampled.AttachSampled(image.get(), CRect(0, 0, 3, 3), 0, 0);
    EXPECT_EQ(GridInk(sampled), 14 * 14);
    // Attach would have trimmed the blank rows 0 and 1.
    EXPECT_EQ(sampled.GetTop(), 0);
}

TEST(GlyphPictureTest, RunFindersReturnTheMaximalRunThroughTheStart)
{
    auto image = test::ImageFromRows({
        "..###..",
        "#..#..#",
        "#...#.#",
    });
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 7, 3), 0, 0);
    picture.SetNormalized(false); // source mode: pixels (0..6, 0..2)
    POINT begin, end;
    int length = 0;
    // A run is half open: begin is its first pixel and end lies one step past its last, so the
    // length here is 5 - 2 = 3.
    EXPECT_EQ(picture.FindRunH(POINT { 3, 0 }, begin, end, length), 1);
    EXPECT_EQ(begin.x, 2);
    EXPECT_EQ(end.x, 5);
    EXPECT_EQ(length, 3);
    // Background forms runs too. This one covers x = 0 and 1, bounded by the rectangle's edge and
    // the ink at 2.
    EXPECT_EQ(picture.FindRunH(POINT { 0, 0 }, begin, end, length), 0);
    EXPECT_EQ(length, 2);
    // The run passes (2, 0), (3, 1) and (4, 2). Its end (5, 3) lies below the image, so end must
    // not be read as a pixel of the run.
    EXPECT_EQ(picture.FindRunDiag(POINT { 3, 1 }, begin, end, length), 1);
    EXPECT_EQ(begin.x, 2);
    EXPECT_EQ(begin.y, 0);
    EXPECT_EQ(end.x, 5);
    EXPECT_EQ(end.y, 3);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(picture.FindRunV(POINT { 3, 0 }, begin, end, length), 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(picture.FindRunAntiDiag(POINT { 9, 0 }, begin, end, length), -1);
    EXPECT_EQ(length, 0);
}

// The walk the run finders promise, over GetPixel: the maximal run of the start's value.
int WalkRun(
    const CPictureInterface& picture, POINT start, int dx, int dy, POINT& begin, POINT& end, int& length)
{
    const int v = picture.GetPixelAt(start);
    begin = end = start;
    length = 0;
    // Without this return the loops below would not stop, because everything outside also reads -1
    // and would keep matching.
    if (v == -1)
        return -1;
    // Counts the start itself and leaves end one step past the run.
    while (picture.GetPixelAt(end) == v) {
        end = POINT { end.x + dx, end.y + dy };
        ++length;
    }
    // Looks one step ahead before moving, so begin stays on the run and the start is not counted
    // twice.
    while (picture.GetPixelAt(POINT { begin.x - dx, begin.y - dy }) == v) {
        begin = POINT { begin.x - dx, begin.y - dy };
        ++length;
    }
    return v;
}

TEST(GlyphPictureTest, RunFindersOnTheGridAgreeWithItsCellsInEveryDirection)
{
    auto image = test::ImageFromRows({
        "..###..#",
        "#..#..#.",
        "#...#.#.",
        ".####..#",
    });
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 8, 4), 0, 0);
    ASSERT_TRUE(picture.IsNormalized());
    // Guards against a blank grid, on which the comparison would prove little.
    ASSERT_GT(GridInk(picture), 0);
    using Finder = int (CPictureInterface::*)(POINT, POINT&, POINT&, int&) const;
    const struct
    {
        Finder find;
        int dx;
        int dy;
    } directions[] = { { &CPictureInterface::FindRunH, 1, 0 }, { &CPictureInterface::FindRunV, 0, 1 },
        { &CPictureInterface::FindRunDiag, 1, 1 }, { &CPictureInterface::FindRunAntiDiag, 1, -1 } };
    for (const auto& d : directions) {
        // The range goes one cell beyond the grid on each side, so starts outside it are compared
        // as well.
        for (int x = -1; x <= 64; ++x) {
            for (int y = -1; y <= 64; ++y) {
                POINT begin {}, end {}, wantBegin {}, wantEnd {};
                // A value no run can have: a finder that fails to set the length for an outside
                // start is caught, since WalkRun gives 0 there.
                int length = -7;
                int wantLength = 0;
                const int v = (picture.*d.find)(POINT { x, y }, begin, end, length);
                ASSERT_EQ(v, WalkRun(picture, POINT { x, y }, d.dx, d.dy, wantBegin, wantEnd, wantLength))
                    << x << "," << y << " step " << d.dx << "," << d.dy;
                ASSERT_EQ(length, wantLength) << x << "," << y << " step " << d.dx << "," << d.dy;
                // For a start outside the grid only the return value and the length are compared,
                // not the end points.
                if (v == -1)
                    continue;
                ASSERT_TRUE(begin.x == wantBegin.x && begin.y == wantBegin.y && end.x == wantEnd.x
                    && end.y == wantEnd.y)
                    << x << "," << y << " step " << d.dx << "," << d.dy;
            }
        }
    }
}

} // namespace
} // namespace qm
