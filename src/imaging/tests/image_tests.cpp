/*
 * Checks how CImage wraps a TImage record: pixel addressing, ownership, cropping, pasting and
 * building from a packed DIB. The tests write pixels and read them back, and some look straight
 * into the record from GetImage to pin the bottom-up memory layout. Each test builds its own
 * images, so their order does not matter.
 */
#include "imaging/image.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace qm {
namespace {

TEST(PageImage, PixelsAreAddressedFromTheTopLeft)
{
    CImage image(33, 3);
    ASSERT_FALSE(image.IsEmpty());
    // 33 one-bit pixels round up to two 32-bit words, 8 bytes; the step is negative because the
    // top row lies last in memory.
    EXPECT_EQ(image.GetRowStep(), -8);
    ASSERT_EQ(image.Fill(0), 0);
    image.SetPixel(0, 0, 1);
    // (0, 0) is the most significant bit of the first byte of the last row in memory.
    const TImage* pRecord = image.GetImage();
    EXPECT_EQ(pRecord->pBits[2 * 8], 0x80);
    EXPECT_EQ(image.GetPixel(0, 0), 1);
    image.SetPixel(32, 2, 1);
    // Pixel 32 starts byte 32 / 8 = 4, and y = 2 is the bottom row, which sits at pBits itself.
    EXPECT_EQ(pRecord->pBits[4], 0x80);
    EXPECT_EQ(image.GetRow(1), image.GetRow(0) + image.GetRowStep());
    image.SetPixel(32, 2, 0);
    EXPECT_EQ(image.GetPixel(32, 2), 0);
    // Outside the image: read as 0, never written.
    EXPECT_EQ(image.GetPixel(-1, 0), 0);
    EXPECT_EQ(image.GetPixel(33, 0), 0);
    EXPECT_EQ(image.GetPixel(0, 3), 0);
    image.SetPixel(40, 40, 1);
    EXPECT_EQ(image.GetRow(3), nullptr);
    ASSERT_EQ(image.Fill(1), 0);
    EXPECT_EQ(image.GetPixel(32, 2), 1);
    EXPECT_EQ(CImage().Fill(1), -1);
}

TEST(PageImage, OwnershipMovesAttachesAndDetaches)
{
    CImage a(8, 8);
    TImage* pRecord = a.GetImage();
    CImage b(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.GetImage(), pRecord);
    CImage c;
    c = std::move(b);
    EXPECT_EQ(c.GetImage(), pRecord);
    TImage* pDetached = c.Detach();
    EXPECT_EQ(pDetached, pRecord);
    EXPECT_TRUE(c.IsEmpty()); // its destructor frees nothing
    c.Attach(pDetached);
    c.Attach(ImgNewBlank(2, 2)); // frees the first record
    EXPECT_EQ(c.GetWidth(), 2);
}

TEST(PageImage, CropCopiesClippedRectangles)
{
    CImage page(40, 20);
    page.Fill(0);
    page.SetPixel(12, 7, 1);
    // A default rectangle selects the whole page, and the copy must have a block of its own.
    const CImage whole = page.Crop(CRect());
    ASSERT_FALSE(whole.IsEmpty());
    EXPECT_NE(whole.GetImage()->pHeader, page.GetImage()->pHeader);
    EXPECT_EQ(whole.GetWidth(), 40);
    EXPECT_EQ(whole.GetPixel(12, 7), 1);
    const CImage part = page.Crop(CRect(10, 5, 100, 100));
    EXPECT_EQ(part.GetWidth(), 30);
    EXPECT_EQ(part.GetHeight(), 15);
    EXPECT_EQ(part.GetPixel(2, 2), 1);
    // A negative left edge is refused, not clipped, unlike a right or bottom edge that runs past
    // the page.
    EXPECT_TRUE(page.Crop(CRect(-1, 0, 5, 5)).IsEmpty());
    EXPECT_TRUE(page.Crop(CRect(50, 0, 60, 5)).IsEmpty());
    EXPECT_TRUE(CImage().Crop(CRect()).IsEmpty());
}

TEST(PageImage, PasteClipsToTheImage)
{
    CImage page(100, 100);
    page.Fill(0);
    CImage stamp(10, 10);
    stamp.Fill(1);
    page.Paste(95, 95, stamp);
    int set = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            set += page.GetPixel(x, y);
    }
    EXPECT_EQ(set, 25);
    EXPECT_EQ(page.GetPixel(99, 99), 1);
    // Stamp columns 5 to 9 and rows 8 to 9 land on page columns 0 to 4 and rows 0 to 1.
    page.Paste(-5, -8, stamp);
    EXPECT_EQ(page.GetPixel(4, 1), 1);
    EXPECT_EQ(page.GetPixel(5, 1), 0);
    EXPECT_EQ(page.GetPixel(4, 2), 0);
    // Clear source pixels clear the destination too.
    CImage blank(3, 3);
    blank.Fill(0);
    page.Paste(97, 97, blank);
    EXPECT_EQ(page.GetPixel(98, 98), 0);
    page.Paste(0, 0, page); // onto itself: nothing happens
}

TEST(PageImage, FromAPackedBilevelDib)
{
    // 40 header bytes, two 4-byte palette entries, then two rows of 4 bytes at offsets 48 and 52.
    std::vector<BYTE> block(40 + 8 + 8, 0);
    auto* pHeader = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    pHeader->biSize = 40;
    pHeader->biWidth = 12;
    pHeader->biHeight = 2;
    pHeader->biBitCount = 1;
    block[48] = 0x80; // bottom row: pixel (0, 1)
    block[52 + 1] = 0x10; // top row: pixel (11, 0)
    const CImage image(pHeader);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.GetPixel(0, 1), 1);
    EXPECT_EQ(image.GetPixel(11, 0), 1);
    EXPECT_EQ(image.GetPixel(0, 0), 0);
    EXPECT_TRUE(CImage(static_cast<const BITMAPINFOHEADER*>(nullptr)).IsEmpty());
}

} // namespace
} // namespace qm
