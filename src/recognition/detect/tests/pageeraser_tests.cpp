// The page eraser on a drawn page: staff lines kept while erasing, bands, restoring from the
// snapshot, image swaps with the run-length image rebuilt, and rectangles off the page.
#include "recognition/detect/pageeraser.h"
#include "recognition/detect/tests/loctestutil.h"

#include "pagetestutil.h"

#include "imaging/imagelib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace qm {
namespace {

// The rows asserted below follow from these two numbers: the second staff line starts at row 40 +
// 12 = 52.
constexpr int kTop = 40;
constexpr int kSpacing = 12;

// Fixture holding one page in two forms, the bitmap the eraser edits and the run-length image it
// rebuilds. The destructor body frees the bitmap first; the members then go in reverse order, so
// the eraser is destroyed before the staves and the encoding.
struct EraserPage
{
    test::TestPage drawn { 203, 120 };
    std::unique_ptr<test::EncodedPage> encoded;
    TImage* image = nullptr;
    std::unique_ptr<TStaffParamTable> staves = std::make_unique<TStaffParamTable>();
    std::unique_ptr<CPageEraser> eraser;

    explicit EraserPage(int samples = 3)
    {
        drawn.DrawStaff(10, 190, kTop, kSpacing, 2);
        // Half-open like the other rectangles here: the bar covers columns 60 to 69 and rows 20 to
        // 99, so it sticks out above and below the staff and crosses all five lines.
        drawn.FillRect(60, 20, 70, 100); // a bar across the whole staff
        encoded = std::make_unique<test::EncodedPage>(drawn);
        // A positive biHeight makes this a bottom-up bitmap, with the last page row first in
        // memory. Code that indexes the raw bits must flip the row number.
        BITMAPINFOHEADER header {};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = drawn.Width();
        header.biHeight = drawn.Height();
        header.biPlanes = 1;
        header.biBitCount = 1;
        header.biSizeImage = encoded->info.nImageSize;
        RGBQUAD palette[2] = {};
        image = ImgFromDib(&header, palette, encoded->bits.data());
        *staves = {};
        staves->nStaves = 1;
        staves->aStaff[0] = test::MakeStaffTrace(kTop, kSpacing, 10, 190, samples);
        staves->aStaff[0].nLineThickness = 10;
        eraser = std::make_unique<CPageEraser>(encoded->rle.get());
    }
    ~EraserPage() { ImgFree(image); }

    // Ink is a cleared bit.
    bool Ink(int x, int y) const
    {
        // The leftmost pixel of a byte is its highest bit: column 65 is in byte 8, at bit 7 - 1 =
        // 6.
        const BYTE* row = ImgGetRow(image, y);
        return !((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    // A return of 0 is read as ink. This asks the encoding and not the bitmap, so the tests call
    // RebuildRuns after an edit or swap before they rely on it.
    bool RleInk(int x, int y) const
    {
        int start = x, end = x;
        return encoded->rle->GetRunInRow(start, end, y) == 0;
    }
};

TEST(PageEraserTest, PreparingCutsEveryLineIntoPiecesAlongItsSamples)
{
    EraserPage page(3);
    ASSERT_TRUE(page.eraser->Prepare(page.image, *page.staves, 3));
    // 5 lines x 8 pieces x 2 sample intervals, tiling each interval without gaps.
    const auto& pieces = page.eraser->GetPieces();
    ASSERT_EQ(pieces.size(), 5u * 8u * 2u);
    // The first 16 pieces belong to the top line. Three samples over columns 10 to 190 make two
    // intervals of 90, so pieces 0 and 8 start at 10 and 100 and each other piece starts where the
    // one before it ends.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(pieces[std::size_t(k)].left,
            k == 0 || k == 8 ? 10 + 90 * (k / 8) : pieces[std::size_t(k - 1)].right);
        EXPECT_EQ(pieces[std::size_t(k)].top, kTop - 1);
        EXPECT_EQ(pieces[std::size_t(k)].bottom, kTop + 1);
    }
    // 90 does not divide by 8, yet the eighth piece must still end on the sample itself, or a gap
    // or overlap would open between the intervals.
    EXPECT_EQ(pieces[7].right, 100);
    // In whole numbers 90 / 8 is 11, so the expected step is 9 pixels.
    EXPECT_EQ(page.eraser->GetStepWidth(), 90 / 8 - 2);

    // No image: unprepared, nothing is edited.
    CPageEraser other(page.encoded->rle.get());
    EXPECT_FALSE(other.Prepare(nullptr, *page.staves, 3));
    other.EraseRect(CRect(0, 0, 200, 120));
    EXPECT_EQ(other.CopyImage(), nullptr);
}

TEST(PageEraserTest, ErasingKeepsTheStaffLinesUnlessTheFlagIsSet)
{
    EraserPage page;
    ASSERT_TRUE(page.eraser->Prepare(page.image, *page.staves, 3));
    const int line = kTop + kSpacing; // second line's top row
    page.eraser->EraseRect(CRect(55, 20, 75, 100));
    // Rows 52 and 53 are the line's own ink and stay across the bar's width; row 57, between two
    // lines, and row 20, above the staff, are cleared.
    EXPECT_TRUE(page.Ink(60, line));
    EXPECT_TRUE(page.Ink(69, line + 1));
    EXPECT_FALSE(page.Ink(65, line + 5));
    EXPECT_FALSE(page.Ink(65, 20));

    // A step starting inside a piece goes on at the piece's end: beyond the staff's end the row
    // is erased.
    EraserPage longer;
    // Lengthens the ink of the second line to column 199 while its trace still ends at 190, so
    // columns 190 to 199 are ink that no piece protects.
    longer.drawn.FillRect(150, line, 200, line + 2);
    longer.encoded = std::make_unique<test::EncodedPage>(longer.drawn);
    ImgFree(longer.image);
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = longer.drawn.Width();
    header.biHeight = longer.drawn.Height();
    header.biPlanes = 1;
    header.biBitCount = 1;
    RGBQUAD palette[2] = {};
    longer.image = ImgFromDib(&header, palette, longer.encoded->bits.data());
    ASSERT_TRUE(longer.eraser->Prepare(longer.image, *longer.staves, 3));
    longer.eraser->EraseRow(line, 150, 200);
    for (int x = 150; x < 190; ++x)
        EXPECT_TRUE(longer.Ink(x, line)) << x;
    for (int x = 190; x < 200; ++x)
        EXPECT_FALSE(longer.Ink(x, line)) << x;

    // With the flag the lines go too.
    page.eraser->SetEraseLines(true);
    // The first pass already removed the bar between the lines, so what this second pass over the
    // same rectangle clears at (60, 52) is due to the flag alone.
    page.eraser->EraseRect(CRect(55, 20, 75, 100));
    EXPECT_FALSE(page.Ink(60, line));
}

TEST(PageEraserTest, BandsFollowTheirEdgesAndALevelBandIsARectangle)
{
    EraserPage a;
    EraserPage b;
    ASSERT_TRUE(a.eraser->Prepare(a.image, *a.staves, 3));
    ASSERT_TRUE(b.eraser->Prepare(b.image, *b.staves, 3));
    a.eraser->SetEraseLines(true);
    b.eraser->SetEraseLines(true);
    // The arguments are the left column with its top and bottom row, then the right column with
    // its own. Equal rows at both ends, 30 and 60, give the rectangle erased on the other page.
    a.eraser->EraseBand(58, 30, 60, 72, 30, 60);
    b.eraser->EraseRect(CRect(58, 30, 72, 60));
    EXPECT_EQ(std::memcmp(ImgGetBits(a.image), ImgGetBits(b.image), a.encoded->info.nImageSize), 0);

    // A rising band: its top edge runs from row 50 at the left to row 30 at the right.
    EraserPage c;
    // On a page of solid ink every cleared pixel must come from the band, so both sides of its
    // edges can be checked.
    c.drawn.FillRect(0, 0, 203, 120);
    c.encoded = std::make_unique<test::EncodedPage>(c.drawn);
    ImgFree(c.image);
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = 203;
    header.biHeight = 120;
    header.biPlanes = 1;
    header.biBitCount = 1;
    RGBQUAD palette[2] = {};
    c.image = ImgFromDib(&header, palette, c.encoded->bits.data());
    ASSERT_TRUE(c.eraser->Prepare(c.image, *c.staves, 3));
    c.eraser->SetEraseLines(true);
    // Over 20 columns both edges rise 20 rows, one per column: near column 101 the band covers
    // about rows 49 to 59, near column 119 about rows 31 to 41.
    c.eraser->EraseBand(100, 50, 60, 120, 30, 40);
    EXPECT_FALSE(c.Ink(119, 31));
    EXPECT_TRUE(c.Ink(101, 31));
    EXPECT_FALSE(c.Ink(101, 55));
    EXPECT_TRUE(c.Ink(119, 55));
    // Row 35 lies between the edge rows 30 and 40 given for column 120, so only the exclusive
    // right column keeps this pixel.
    EXPECT_TRUE(c.Ink(120, 35));
    EXPECT_TRUE(c.Ink(99, 55));
}

TEST(PageEraserTest, RestoringGivesTheSnapshotBytesAndSwapsRebuildTheRuns)
{
    EraserPage page;
    ASSERT_TRUE(page.eraser->Prepare(page.image, *page.staves, 3));
    BITMAPINFOHEADER* snapshot = page.eraser->CopyImage();
    ASSERT_NE(snapshot, nullptr);
    // The bits follow the header and two palette entries of 4 bytes each, hence the 8.
    const BYTE* snapshotBits = reinterpret_cast<const BYTE*>(snapshot) + snapshot->biSize + 8;
    const std::size_t size = page.encoded->info.nImageSize;

    page.eraser->SetEraseLines(true);
    page.eraser->EraseRect(CRect(0, 0, 203, 120));
    page.eraser->DrawStaffLines();
    EXPECT_TRUE(page.Ink(30, kTop));
    EXPECT_FALSE(page.Ink(65, 25));
    ASSERT_TRUE(page.eraser->RebuildRuns());
    EXPECT_FALSE(page.RleInk(65, 25));
    EXPECT_TRUE(page.RleInk(30, kTop));

    // Restoring a rectangle not aligned to bytes edits only its columns.
    page.eraser->RestoreRect(CRect(61, 20, 67, 30), snapshot);
    // Columns 61 to 66 span bytes 7 and 8, so both end bytes are only partly restored: 60 and 67
    // share those bytes and must stay erased.
    EXPECT_TRUE(page.Ink(61, 25));
    EXPECT_TRUE(page.Ink(66, 25));
    EXPECT_FALSE(page.Ink(67, 25));
    EXPECT_FALSE(page.Ink(60, 25));
    page.eraser->RestoreRect(CRect(0, 0, 203, 120), snapshot);
    EXPECT_EQ(std::memcmp(ImgGetBits(page.image), snapshotBits, size), 0);

    // Swapping puts the exact blocks back and forth.
    BITMAPINFOHEADER* edited = page.eraser->CopyImage();
    // The swap hands back the block that was in place, and the pointer checks show that blocks are
    // exchanged, not copied. The original must be back in the image before the edited copy is
    // freed.
    BITMAPINFOHEADER* original = page.eraser->SwapImage(edited);
    EXPECT_EQ(page.image->pHeader, edited);
    page.eraser->SetEraseLines(false);
    page.eraser->EraseRect(CRect(55, 20, 75, 100));
    ASSERT_TRUE(page.eraser->RebuildRuns());
    EXPECT_FALSE(page.RleInk(65, 25));
    EXPECT_EQ(page.eraser->SwapImage(original), edited);
    EXPECT_EQ(page.image->pHeader, original);
    ASSERT_TRUE(page.eraser->RebuildRuns());
    EXPECT_TRUE(page.RleInk(65, 25));
    std::free(edited);
    std::free(snapshot);
}

// Each rebuild leaves the encoding a fresh encoder writes for the bits now in place, whether the
// image was edited, swapped for another, swapped back untouched, or changed while swapped out.
TEST(PageEraserTest, RebuiltRunsAreThoseOfTheBitsInPlace)
{
    EraserPage page;
    ASSERT_TRUE(page.eraser->Prepare(page.image, *page.staves, 3));
    const CRleImage& rle = *page.encoded->rle;
    // Encodes the current bits from scratch and compares both the row and column streams, in
    // 2-byte words. The lengths come from the fresh encoding. A failed ASSERT in here leaves only
    // the lambda, not the test.
    const auto expectFreshEncoding = [&](const char* step) {
        CRleImage fresh(&page.encoded->info, &page.encoded->unit6, &page.encoded->unit);
        std::int64_t rowWords = 0;
        std::int64_t columnWords = 0;
        ASSERT_EQ(EncodePage(fresh, page.encoded->info, ImgGetBits(page.image), &rowWords, &columnWords), 1);
        EXPECT_EQ(std::memcmp(rle.m_pRows, fresh.m_pRows, std::size_t(rowWords) * 2), 0) << step;
        EXPECT_EQ(std::memcmp(rle.m_pColumns, fresh.m_pColumns, std::size_t(columnWords) * 2), 0) << step;
    };
    BITMAPINFOHEADER* unedited = page.eraser->CopyImage();
    page.eraser->EraseRect(CRect(55, 20, 75, 100));
    ASSERT_TRUE(page.eraser->RebuildRuns());
    expectFreshEncoding("edited");
    // From here on "edited" is the block the page started with, and the copy taken before erasing
    // is in the image.
    BITMAPINFOHEADER* edited = page.eraser->SwapImage(unedited);
    ASSERT_TRUE(page.eraser->RebuildRuns());
    expectFreshEncoding("unedited swapped in");
    EXPECT_TRUE(page.RleInk(65, 25));
    // The page holds the unedited block on entry, so the first pass puts the edited one in and the
    // second takes it out again, with no pixel changed in between.
    for (const char* step : { "edited back", "unedited back" }) {
        page.eraser->SwapImage(page.image->pHeader == edited ? unedited : edited);
        ASSERT_TRUE(page.eraser->RebuildRuns());
        expectFreshEncoding(step);
    }
    // The edited block gets ink at (65, 25) while it is out of the page.
    BYTE* editedBits = reinterpret_cast<BYTE*>(edited) + edited->biSize + 8;
    // Row 25 is stored at 120 - 1 - 25 = 94 because the bitmap is bottom-up. Clearing mask 0x40 in
    // byte 8 makes column 65 ink without the eraser being told, so the rebuild has to pick up the
    // change from the bits.
    editedBits[std::size_t(page.drawn.Height() - 1 - 25) * page.encoded->info.nBytesPerRow + 65 / 8]
        &= BYTE(~(0x80 >> (65 % 8)));
    page.eraser->SwapImage(edited);
    ASSERT_TRUE(page.eraser->RebuildRuns());
    expectFreshEncoding("edited while out");
    EXPECT_TRUE(page.RleInk(65, 25));
    EXPECT_FALSE(page.RleInk(64, 25));
    EXPECT_EQ(page.eraser->SwapImage(unedited), edited);
    ASSERT_TRUE(page.eraser->RebuildRuns());
    expectFreshEncoding("unedited again");
    // Puts the page's first block back for the fixture to release and frees the copy that comes
    // out.
    std::free(page.eraser->SwapImage(edited));
}

// Painted back on a blank page, the lines are exactly their pieces: pieces begin and end inside
// bytes, some within a single byte (samples 3 pixels apart), and one runs past the page's right edge.
TEST(PageEraserTest, DrawnLinesCoverExactlyTheirPieces)
{
    for (const auto& trace : { std::pair(3, 201), std::pair(101, 104), std::pair(150, 260) }) {
        EraserPage page;
        // The trace must be replaced before Prepare, which cuts the pieces from it. Two samples
        // give one interval per line; for 101 to 104, eight pieces share three columns, so some
        // are empty.
        page.staves->aStaff[0] = test::MakeStaffTrace(kTop, kSpacing, trace.first, trace.second, 2);
        page.staves->aStaff[0].nLineThickness = 10;
        ASSERT_TRUE(page.eraser->Prepare(page.image, *page.staves, 3));
        page.eraser->SetEraseLines(true);
        page.eraser->EraseRect(CRect(0, 0, 203, 120));
        page.eraser->DrawStaffLines();
        int wrong = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 203; ++x) {
                const auto& pieces = page.eraser->GetPieces();
                const bool inPiece = std::any_of(pieces.begin(), pieces.end(), [&](const CRect& r) {
                    // The right column is exclusive but the bottom row is inclusive: a piece with
                    // top 39 and bottom 41 covers three rows.
                    return x >= r.left && x < r.right && y >= r.top && y <= r.bottom;
                });
                // Counts missing ink and surplus ink alike, and leaves one assertion per trace
                // instead of one per pixel.
                wrong += page.Ink(x, y) != inPiece;
            }
        }
        EXPECT_EQ(wrong, 0) << trace.first << "-" << trace.second;
    }
}

TEST(PageEraserTest, RectanglesHalfOffThePageEditOnlyTheirInside)
{
    EraserPage page;
    // The trace runs past both page edges, so the pieces themselves need clipping when the lines
    // are drawn, not just the rectangles passed in.
    page.staves->aStaff[0] = test::MakeStaffTrace(kTop, kSpacing, -50, 260, 2);
    ASSERT_TRUE(page.eraser->Prepare(page.image, *page.staves, 3));
    BITMAPINFOHEADER* snapshot = page.eraser->CopyImage();
    page.eraser->SetEraseLines(true);
    page.eraser->EraseRect(CRect(-40, -40, 66, 300));
    page.eraser->EraseRect(CRect(150, 100, 400, 400));
    // Both ends of this band lie outside the page and its rows reach beyond top and bottom, so it
    // covers the whole page.
    page.eraser->EraseBand(-30, -10, 500, 400, -20, 600);
    page.eraser->DrawStaffLines();
    EXPECT_TRUE(page.Ink(0, kTop));
    EXPECT_TRUE(page.Ink(202, kTop));
    page.eraser->RestoreRect(CRect(-100, -100, 1000, 1000), snapshot);
    // Compares the whole bit block, so the padding after column 202 in each row must match the
    // snapshot too.
    EXPECT_EQ(std::memcmp(ImgGetBits(page.image), reinterpret_cast<BYTE*>(snapshot) + snapshot->biSize + 8,
                  page.encoded->info.nImageSize),
        0);
    std::free(snapshot);
}

} // namespace
} // namespace qm
