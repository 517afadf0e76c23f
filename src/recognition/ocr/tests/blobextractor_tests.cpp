// Text blobs: component size limits, noise removal, the dot test, joining the parts of a
// character (dots of i and !, umlaut dots), bands, line taking, the merge's ink and the pixel
// iterator.
#include "recognition/ocr/blobextractor.h"

#include "recognition/ocr/imageiterator.h"
#include "recognition/ocr/tests/ocrtestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Runs the whole extraction and flattens the lines into one list, in line order. The blobs are
// copied out because the extractor dies on return. An empty band list keeps every blob.
std::vector<CBlob> Extracted(std::unique_ptr<CImage> image, std::vector<CRect> bands = {})
{
    CBlobExtractor extractor;
    extractor.SetImage(std::move(image));
    extractor.SetBands(std::move(bands));
    extractor.Extract();
    std::vector<CBlob> blobs;
    for (const TBlobLine& line : extractor.GetLines())
        blobs.insert(blobs.end(), line.blobs.begin(), line.blobs.end());
    return blobs;
}

// A bar, never a dot.
void Bar(CImage& image, int x, int y, int w = 3, int h = 14)
{
    // FillRect takes exclusive right and bottom edges, so a bar at x = 5 with w = 3 covers columns
    // 5 to 7.
    test::FillRect(image, x, y, x + w, y + h);
}

// A square outline one pixel thick: the square is filled, then its inside is cleared with 0. A
// side of 10 leaves 100 - 64 = 36 ink pixels.
void Ring(CImage& image, int x, int y, int side)
{
    test::FillRect(image, x, y, x + side, y + side);
    test::FillRect(image, x + 1, y + 1, x + side - 1, y + side - 1, 0);
}

TEST(TextBlobTest, ComponentsBeyondTheSizeLimitsAreDropped)
{
    // Both limits are inclusive, 350 wide and 250 high, and are tested one pixel either side. The
    // 350 x 250 case shows that they apply separately, with no tighter limit on the area.
    const struct
    {
        int w;
        int h;
        bool bKept;
    } cases[]
        = { { 350, 1, true }, { 351, 1, false }, { 1, 250, true }, { 1, 251, false }, { 350, 250, true } };
    for (const auto& c : cases) {
        // The largest shape ends at column 353 and row 253, so no component touches the image's
        // border.
        auto image = test::BlankImage(360, 260);
        test::FillRect(*image, 2, 2, 2 + c.w, 2 + c.h);
        CBlobExtractor extractor;
        const std::vector<CBlob> blobs = extractor.FindComponents(*image);
        ASSERT_EQ(blobs.size(), c.bKept ? 1u : 0u) << c.w << "x" << c.h;
        if (c.bKept) {
            EXPECT_EQ(blobs[0].width, c.w);
            EXPECT_EQ(blobs[0].height, c.h);
            EXPECT_EQ(blobs[0].inkCount, c.w * c.h);
            // The blob's own image: the component's pixels clear, the rest set.
            EXPECT_EQ(blobs[0].image->GetPixel(0, 0), 0);
        }
        // The scan takes the ink out of the image.
        EXPECT_EQ(image->GetPixel(2, 2), 0);
    }
}

TEST(TextBlobTest, FloodingAPageWideComponentDoesNotRecurse)
{
    // About four million pixels in one component: far deeper than any call stack.
    auto image = test::BlankImage(2100, 2000);
    // This square breaks both size limits and is dropped. The small one beyond it shows that the
    // scan carries on afterwards.
    test::FillRect(*image, 0, 0, 2000, 2000);
    test::FillRect(*image, 2050, 10, 2060, 20);
    CBlobExtractor extractor;
    const std::vector<CBlob> blobs = extractor.FindComponents(*image);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].x, 2050);
    // A pixel deep inside is clear, so the flood went through the component although no blob came
    // of it.
    EXPECT_EQ(image->GetPixel(1000, 1000), 0);
}

TEST(TextBlobTest, TinyBlobsAreNoise)
{
    auto image = test::BlankImage(40, 20);
    // Area 8 is dropped and area 9 is kept, which puts the noise limit between the two.
    test::FillRect(*image, 2, 2, 4, 6); // 2 x 4: area 8
    test::FillRect(*image, 20, 2, 23, 5); // 3 x 3
    const std::vector<CBlob> blobs = Extracted(std::move(image));
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].x, 20);
}

TEST(TextBlobTest, DotTest)
{
    CBlobExtractor extractor;
    extractor.SetImage(test::BlankImage(100, 100));
    // Each shape is drawn with a margin of 2 pixels and cut out as the sole component. The count
    // is tested with EXPECT because ASSERT returns without a value, which a lambda returning a
    // blob does not allow.
    const auto blobOf = [&extractor](auto draw, int w, int h) {
        auto image = test::BlankImage(w + 4, h + 4);
        draw(*image);
        std::vector<CBlob> blobs = extractor.FindComponents(*image);
        EXPECT_EQ(blobs.size(), 1u);
        return blobs.front();
    };
    CBlob square = blobOf([](CImage& i) { test::FillRect(i, 2, 2, 5, 5); }, 3, 3);
    EXPECT_TRUE(extractor.IsDot(square));
    EXPECT_EQ(square.dotState, 1);
    // As square as a dot, but hollow: the outline alone does not make a dot.
    CBlob ring = blobOf([](CImage& i) { Ring(i, 2, 2, 10); }, 10, 10);
    EXPECT_FALSE(extractor.IsDot(ring));
    CBlob bar = blobOf([](CImage& i) { Bar(i, 2, 2, 3, 9); }, 3, 9);
    EXPECT_FALSE(extractor.IsDot(bar));
    // Larger than the ring and still a dot, since it is solid and nearly square.
    CBlob disc = blobOf([](CImage& i) { test::FillRect(i, 2, 2, 14, 13); }, 12, 11);
    EXPECT_TRUE(extractor.IsDot(disc));
    // The answer is cached.
    square.dotState = 0;
    EXPECT_FALSE(extractor.IsDot(square));
}

TEST(TextBlobTest, DotOfAnIIsJoinedWhereTheDotStood)
{
    auto image = test::BlankImage(60, 40);
    Bar(*image, 2, 0, 3, 30); // an earlier blob
    test::FillRect(*image, 20, 4, 23, 7); // the dot, rows 4..6
    Bar(*image, 20, 10, 3, 15); // the stem, 3 rows below the dot
    Bar(*image, 40, 12, 3, 15);
    CBlobExtractor extractor;
    extractor.SetImage(std::move(image));
    // The steps are called one by one so the blob list can be examined right after the merge,
    // before lines are taken. The const_cast is needed because FindComponents clears the ink of
    // the image it scans.
    extractor.GetBlobs() = extractor.FindComponents(*const_cast<CImage*>(extractor.GetImage()));
    extractor.MergeParts(true);
    const std::vector<CBlob>& blobs = extractor.GetBlobs();
    ASSERT_EQ(blobs.size(), 3u);
    // The union of the dot (rows 4 to 6) and the stem (rows 10 to 24), with an exclusive bottom of
    // 25. It takes the dot's place in the list, between the two other bars.
    EXPECT_EQ(blobs[1].GetRect(), CRect(20, 4, 23, 25));
    // The ink of both parts: their counts summed, and the picture keeps the dot and the stem.
    EXPECT_EQ(blobs[1].inkCount, 9 + 45);
    // Blob images hold 0 for ink and 1 for background, the reverse of the page. Rows count from
    // the blob's top at 4, so row 1 is in the dot, row 4 in the gap and row 10 in the stem.
    EXPECT_EQ(blobs[1].image->GetPixel(1, 1), 0);
    EXPECT_EQ(blobs[1].image->GetPixel(1, 4), 1);
    EXPECT_EQ(blobs[1].image->GetPixel(1, 10), 0);
}

TEST(TextBlobTest, UmlautDotsAreJoinedAndMarkTheLetterBelow)
{
    auto image = test::BlankImage(40, 40);
    test::FillRect(*image, 10, 2, 13, 5);
    test::FillRect(*image, 16, 2, 19, 5);
    Ring(*image, 8, 9, 12);
    const std::vector<CBlob> blobs = Extracted(std::move(image));
    ASSERT_EQ(blobs.size(), 2u);
    // A mark of 0 identifies the pair of dots, so the test does not depend on the order of the two
    // blobs.
    const CBlob& dots = blobs[0].umlautMark == 0 ? blobs[0] : blobs[1];
    const CBlob& letter = blobs[0].umlautMark == 0 ? blobs[1] : blobs[0];
    EXPECT_EQ(dots.umlautMark, 0);
    EXPECT_EQ(dots.GetRect(), CRect(10, 2, 19, 5));
    // The letter's mark is the distance from the top of the dots to its own top, 7 rows here.
    EXPECT_EQ(letter.umlautMark, 9 - 2);
}

TEST(TextBlobTest, BandsKeepOnlyTheBlobsInsideThem)
{
    // A fresh image for each call, because Extracted takes ownership of the one it is given.
    const auto image = [] {
        auto i = test::BlankImage(60, 80);
        Bar(*i, 5, 5);
        Bar(*i, 20, 40);
        Bar(*i, 35, 60);
        return i;
    };
    EXPECT_EQ(Extracted(image()).size(), 3u);
    // The middle bar covers rows 40 to 53, between the end of the first band at 25 and the start
    // of the second at 55.
    const std::vector<CBlob> kept = Extracted(image(), { CRect(0, 0, 60, 25), CRect(0, 55, 60, 79) });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].x, 5);
    EXPECT_EQ(kept[1].x, 35);
}

TEST(TextBlobTest, LinesAreTakenTopDownLeftToRight)
{
    auto image = test::BlankImage(120, 90);
    // The bars are drawn out of order and the middle one sits a row lower, so neither drawing
    // order nor top edge gives the expected left-to-right result.
    for (int x : { 60, 10, 35 })
        Bar(*image, x, 10 + (x == 35 ? 1 : 0));
    for (int x : { 80, 15 })
        Bar(*image, x, 60);
    CBlobExtractor extractor;
    extractor.SetImage(std::move(image));
    extractor.Extract();
    const std::vector<TBlobLine>& lines = extractor.GetLines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].blobs.size(), 3u);
    EXPECT_EQ(lines[0].blobs[0].x, 10);
    EXPECT_EQ(lines[0].blobs[1].x, 35);
    EXPECT_EQ(lines[0].blobs[2].x, 60);
    ASSERT_EQ(lines[1].blobs.size(), 2u);
    EXPECT_EQ(lines[1].blobs[0].x, 15);
    EXPECT_EQ(lines[1].blobs[1].x, 80);
    EXPECT_EQ(lines[0].pExtractor, &extractor);
    std::vector<CBlob> none;
    // Extract has already taken both lines, so a further call answers false.
    EXPECT_FALSE(extractor.TakeLine(14, none));
}

TEST(TextBlobTest, OverlappingMergeKeepsTheInkOfBoth)
{
    // P's ink at (5, 5) lies inside Q's box, where Q has only background.
    CBlob p;
    // Blob images are filled with 1 for background before the single ink pixel is set to 0. The
    // ink counts are set by hand to match.
    p.SetImage(test::BlankImage(10, 10));
    p.image->Fill(1);
    p.image->SetPixel(5, 5, 0);
    p.inkCount = 1;
    CBlob q;
    q.x = 2;
    q.y = 2;
    q.SetImage(test::BlankImage(6, 6));
    q.image->Fill(1);
    q.image->SetPixel(0, 0, 0);
    q.inkCount = 1;
    p.Merge(q);
    EXPECT_EQ(p.GetRect(), CRect(0, 0, 10, 10));
    // This is (3, 3) in Q, where Q is background; copying Q's box over P would erase the pixel.
    EXPECT_EQ(p.image->GetPixel(5, 5), 0);
    EXPECT_EQ(p.image->GetPixel(2, 2), 0);
    EXPECT_EQ(p.inkCount, 2);
    // Merging a blob with itself must not double its count.
    p.Merge(p);
    EXPECT_EQ(p.inkCount, 2);
}

TEST(BilevelImageIteratorTest, WalksAcrossBytesAndRows)
{
    auto image = test::BlankImage(20, 3);
    // Pixels 7 and 8 lie on either side of a byte boundary, so stepping between them tests the
    // move to the next byte and back.
    image->SetPixel(8, 1, 1);
    CBilevelImageIterator it(*image);
    it.SetXY(7, 1);
    // On a page image a clear pixel reads as white, 255, and a set one as black, 0.
    EXPECT_EQ(it.GetGray(), 255);
    it.NextX();
    EXPECT_EQ(it.GetGray(), 0);
    EXPECT_EQ(it.GetGrayF(), 0.0f);
    it.PrevX();
    it.SetGray(10); // below 127 sets the pixel
    EXPECT_EQ(image->GetPixel(7, 1), 1);
    it.NextY();
    it.NextX();
    it.SetGray(200);
    EXPECT_EQ(image->GetPixel(8, 2), 0);
    it.SetGray(0);
    EXPECT_EQ(image->GetPixel(8, 2), 1);
    // Back at (8, 1), the pixel set at the start, which therefore reads as black.
    it.PrevY();
    BYTE r, g, b;
    it.GetRGB(r, g, b);
    // The bytes are added as int and cannot wrap, so a sum of 0 means all three channels are 0.
    EXPECT_EQ(r + g + b, 0);
    EXPECT_EQ(it.GetX(), 8);
    EXPECT_EQ(it.GetY(), 1);
}

} // namespace
} // namespace qm
