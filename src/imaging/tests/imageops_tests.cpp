/*
 * Checks the pixel operations on images: inversion, rotation, thresholding, conversion to grey or
 * bilevel, ink measurement and scaling. Random pages are run through an operation and compared
 * pixel by pixel with a slow, plain calculation written in the test, while small hand-made images
 * cover rounding, padding and refused types. Set bits are black in bilevel images, whereas grey
 * runs from 0 for black to 255 for white, so expected values often flip between the two.
 * Operations with a separate result write into an empty record from ImgNew; the others change the
 * image they are given.
 */
#include "imaging/imageops.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qm {
namespace {

using test::GetBit;
using test::ImagePtr;
using test::MakeImage;
using test::RandomBilevel;
using test::RandomGrey;
using test::SamePixels;
using test::SetBit;

// Rotates into a fresh image and returns null when Rotate fails, so callers can assert on the
// pointer. The source is left as it is, which lets one page serve for several angles.
ImagePtr Rotated(const TImage* pSource, double angle, int fillWhite = 1)
{
    ImagePtr result(ImgNew());
    if (Rotate(result.get(), pSource, angle, fillWhite) != IMG_OK)
        return nullptr;
    return result;
}

TEST(ImageOpsInvert, BilevelWithPaddingGreyByWidthOthersRefused)
{
    ImagePtr bilevel = MakeImage(0, 13, 2);
    ASSERT_EQ(Invert(bilevel.get()), IMG_OK);
    // 13 pixels occupy 2 of the row's 4 bytes, so byte 3 is pure padding; bilevel rows are flipped
    // over their full stride.
    EXPECT_EQ(ImgGetRow(bilevel.get(), 0)[3], 0xFF); // padding byte too
    ImagePtr grey = MakeImage(1, 3, 2);
    ImgGetRow(grey.get(), 1)[2] = 10;
    ASSERT_EQ(Invert(grey.get()), IMG_OK);
    EXPECT_EQ(ImgGetRow(grey.get(), 1)[2], 245);
    // Grey rows stop at the width instead, leaving the fourth byte of a 3-pixel row at 0.
    EXPECT_EQ(ImgGetRow(grey.get(), 1)[3], 0); // padding untouched
    ImagePtr rgb = MakeImage(2, 2, 2);
    ImgGetRow(rgb.get(), 0)[0] = 7;
    EXPECT_EQ(Invert(rgb.get()), IMG_UNSUPPORTED);
    EXPECT_EQ(ImgGetRow(rgb.get(), 0)[0], 7);
    // ImgInvert returns IMG_OK for the very type that Invert has just refused, so its result does
    // not tell whether the type is supported.
    EXPECT_EQ(ImgInvert(rgb.get()), IMG_OK);
}

// The pixel mapping of the exact turns, for both pixel types, against a per-pixel oracle.
TEST(ImageOpsRotate, QuarterAndHalfTurnsArePixelExact)
{
    // The sides differ and neither is a multiple of 8, so swapped axes and partial last bytes both
    // come into play.
    const int w = 13;
    const int h = 7;
    ImagePtr bilevel = RandomBilevel(w, h, 11);
    ImagePtr grey = RandomGrey(w, h, 12);
    // An angle with the expected size and two functions that map a source pixel to its column and
    // row in the result.
    struct Turn
    {
        double angle;
        int width;
        int height;
        int (*column)(int x, int y, int w, int h);
        int (*row)(int x, int y, int w, int h);
    };
    // A turn by 90 is counter-clockwise: the top right pixel (12, 0) goes to column 0 and row 13 -
    // 1 - 12 = 0. A turn by -90 sends the top left pixel (0, 0) to column 7 - 1 - 0 = 6 of row 0.
    const Turn turns[] = {
        { 90, h, w, [](int, int y, int, int) { return y; },
            [](int x, int, int w, int) { return w - 1 - x; } },
        { -90, h, w, [](int, int y, int, int h) { return h - 1 - y; },
            [](int x, int, int, int) { return x; } },
        { 180, w, h, [](int x, int, int w, int) { return w - 1 - x; },
            [](int, int y, int, int h) { return h - 1 - y; } },
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.angle);
        ImagePtr b = Rotated(bilevel.get(), turn.angle);
        ImagePtr g = Rotated(grey.get(), turn.angle);
        ASSERT_TRUE(b && g);
        EXPECT_EQ(ImgGetWidth(b.get()), turn.width);
        EXPECT_EQ(ImgGetHeight(b.get()), turn.height);
        EXPECT_EQ(ImgGetType(g.get()), IMG_TYPE_GRAY);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int cx = turn.column(x, y, w, h);
                const int cy = turn.row(x, y, w, h);
                ASSERT_EQ(GetBit(b.get(), cx, cy), GetBit(bilevel.get(), x, y));
                ASSERT_EQ(ImgGetRow(g.get(), cy)[cx], ImgGetRow(grey.get(), y)[x]);
            }
        }
    }
    // A half turn of a byte-aligned width goes through the bit-reversal table.
    ImagePtr aligned = RandomBilevel(32, 5, 13);
    ImagePtr half = Rotated(aligned.get(), 180);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(GetBit(half.get(), 31 - x, 4 - y), GetBit(aligned.get(), x, y));
    }
    ImagePtr rgb = MakeImage(2, 3, 3);
    ImagePtr refused(ImgNew());
    EXPECT_EQ(Rotate(refused.get(), rgb.get(), 90, 1), IMG_UNSUPPORTED);
    // A refused type must leave the result record without a block.
    EXPECT_EQ(refused->pHeader, nullptr);
}

TEST(ImageOpsRotate, FourQuarterTurnsGiveTheOriginal)
{
    // Both sides are off byte boundaries, and they swap with each turn, so the padded last byte
    // differs from one turn to the next.
    ImagePtr original = RandomBilevel(29, 17, 21);
    for (double angle : { 90.0, -90.0 }) {
        TImage* pImage = ImgNew();
        ASSERT_EQ(ImgCopy(pImage, original.get()), IMG_OK);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(ImgRotate(pImage, angle), IMG_OK);
        EXPECT_TRUE(SamePixels(pImage, original.get()));
        ImgFree(pImage);
    }
}

TEST(ImageOpsRotate, AnglesAreNormalisedOnce)
{
    ImagePtr image = RandomBilevel(20, 10, 31);
    // 270 becomes -90 (clockwise), 450 becomes 90; 630 becomes 270 and takes the general path.
    EXPECT_TRUE(SamePixels(Rotated(image.get(), 270).get(), Rotated(image.get(), -90).get()));
    EXPECT_TRUE(SamePixels(Rotated(image.get(), 450).get(), Rotated(image.get(), 90).get()));
    EXPECT_TRUE(SamePixels(Rotated(image.get(), -180).get(), Rotated(image.get(), 180).get()));
    ImagePtr general = Rotated(image.get(), 630);
    ASSERT_TRUE(general);
    // Sizes of the general path: trunc(w·s + h·c + 0.5) with s = |sin 270°| and c = |cos 270°|.
    EXPECT_EQ(ImgGetHeight(general.get()), 20);
    EXPECT_EQ(ImgGetWidth(general.get()), 10);
    EXPECT_TRUE(SamePixels(Rotated(image.get(), 0).get(), image.get()));
}

TEST(ImageOpsRotate, ImgRotateSwapsResolutionsOnlyForPlusOrMinusNinety)
{
    struct Case
    {
        double angle;
        int dpiX;
    };
    // The swap depends on the angle as passed in: 90 and -90 exchange 300 and 200, while -270 and
    // 180 leave the horizontal value at 300.
    for (const Case& c : { Case { 90, 200 }, Case { -90, 200 }, Case { -270, 300 }, Case { 180, 300 } }) {
        SCOPED_TRACE(c.angle);
        TImage* pImage = ImgNew();
        // Height comes first in ImgCreate, so this page is 30 wide and 40 high.
        ASSERT_EQ(ImgCreate(pImage, 40, 30, 0), IMG_OK);
        ImgSetDpiX(pImage, 300);
        ImgSetDpiY(pImage, 200);
        TImage* pBefore = pImage;
        ASSERT_EQ(ImgRotate(pImage, c.angle), IMG_OK);
        EXPECT_EQ(pImage, pBefore);
        EXPECT_EQ(ImgGetDpiX(pImage), c.dpiX);
        ImgFree(pImage);
    }
}

TEST(ImageOpsRotate, ForwardRotationOfBilevelPages)
{
    // A tiny angle that keeps the size gives a plain copy.
    ImagePtr page = RandomBilevel(1000, 1000, 41, 0.05);
    // Over 1000 pixels this angle shifts a point by about 0.017 pixels, so the rounded size stays
    // 1000 by 1000.
    ImagePtr same = Rotated(page.get(), 0.001);
    EXPECT_TRUE(SamePixels(same.get(), page.get()));

    // Positive angles turn counter-clockwise on screen: the right end of a horizontal line rises.
    ImagePtr line = MakeImage(0, 200, 100);
    ImgFillRect(line.get(), 20, 50, 160, 1, 1);
    ImagePtr turned = Rotated(line.get(), 10);
    ASSERT_TRUE(turned);
    const int W = ImgGetWidth(turned.get());
    const int H = ImgGetHeight(turned.get());
    // 57.29577951308238 is the number of degrees in a radian. The width is 17.4 + 197.0 + 0.5,
    // truncated to 214, and the height is 34.7 + 98.5 + 0.5, truncated to 133.
    EXPECT_EQ(W, int(100 * std::sin(10 / 57.29577951308238) + 200 * std::cos(10 / 57.29577951308238) + 0.5));
    EXPECT_EQ(H, int(200 * std::sin(10 / 57.29577951308238) + 100 * std::cos(10 / 57.29577951308238) + 0.5));
    // Finds the topmost ink in a column, or -1 if there is none, which the assertions below turn
    // into a failure.
    auto rowOfInk = [&](int column) {
        for (int y = 0; y < H; ++y) {
            if (GetBit(turned.get(), column, y))
                return y;
        }
        return -1;
    };
    // 60 columns either side of the centre stay well inside the turned line, which reaches about
    // 79 columns each way.
    const int left = rowOfInk(W / 2 - 60);
    const int right = rowOfInk(W / 2 + 60);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    // Rows count downwards, so the rising right end has the smaller row. Over 120 columns the rise
    // is 120 * tan 10° = 21.2 rows, and 2 rows are allowed for rounding.
    EXPECT_NEAR(left - right, 120 * std::tan(10 / 57.29577951308238), 2.0);
    EXPECT_NE(turned->dAngle, 0.0);
}

TEST(ImageOpsRotate, InverseRotationOfGreyFillsTheCorners)
{
    ImagePtr grey = MakeImage(1, 60, 40);
    for (int y = 0; y < 40; ++y)
        std::memset(ImgGetRow(grey.get(), y), 128, 60);
    for (int fill : { 1, 0 }) {
        ImagePtr turned = Rotated(grey.get(), 30, fill);
        ASSERT_TRUE(turned);
        // The result's corners lie outside the turned page, so they show the fill alone, while the
        // centre keeps the source grey of 128.
        EXPECT_EQ(ImgGetRow(turned.get(), 0)[0], fill ? 255 : 0);
        const int W = ImgGetWidth(turned.get());
        const int H = ImgGetHeight(turned.get());
        EXPECT_EQ(ImgGetRow(turned.get(), H - 1)[W - 1], fill ? 255 : 0);
        EXPECT_EQ(ImgGetRow(turned.get(), H / 2)[W / 2], 128);
    }
    // Without fill a 1-bit page gets black corners through the inverse rotation.
    ImagePtr bilevel = MakeImage(0, 60, 40);
    ImagePtr dark = Rotated(bilevel.get(), 30, 0);
    // The page is blank, so a set corner bit can come from the missing fill alone.
    EXPECT_EQ(GetBit(dark.get(), 0, 0), 1);
    EXPECT_EQ(GetBit(dark.get(), ImgGetWidth(dark.get()) / 2, ImgGetHeight(dark.get()) / 2), 0);
}

TEST(ImageOpsThreshold, AutomaticThresholdIsOtsuPlusTwenty)
{
    ImagePtr uniform = MakeImage(1, 10, 10);
    for (int y = 0; y < 10; ++y)
        std::memset(ImgGetRow(uniform.get(), y), 90, 10);
    // One grey value offers no split, so Otsu contributes 0 and the fixed 20 is all that remains.
    EXPECT_EQ(ImgAutoThreshold(uniform.get()), 20);

    ImagePtr halves = MakeImage(1, 10, 10);
    for (int y = 0; y < 10; ++y)
        std::memset(ImgGetRow(halves.get(), y), y < 5 ? 0 : 255, 10);
    // A split between 0 and 255 is already reached at 0, which again gives 0 + 20.
    EXPECT_EQ(ImgAutoThreshold(halves.get()), 20);

    // Two clusters around 60 and 200: Otsu splits between them.
    ImagePtr clusters = MakeImage(1, 100, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x)
            ImgGetRow(clusters.get(), y)[x] = BYTE(x < 30 ? 55 + x % 10 : 195 + x % 10);
    }
    const int t = ImgAutoThreshold(clusters.get());
    EXPECT_GE(t, 64 + 20);
    EXPECT_LT(t, 195 + 20);

    ImagePtr white = MakeImage(1, 4, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(ImgGetRow(white.get(), y), 255, 4);
    // With greys 254 and 255 a split near the top plus 20 would leave the byte range, so the
    // result has to be capped at 254.
    ImgGetRow(white.get(), 0)[0] = 254;
    EXPECT_LE(ImgAutoThreshold(white.get()), 254);
    EXPECT_EQ(ImgAutoThreshold(MakeImage(0, 8, 8).get()), IMG_UNSUPPORTED);
}

TEST(ImageOpsThreshold, SetsBitsBelowTheThreshold)
{
    ImagePtr grey = MakeImage(1, 11, 1);
    for (int x = 0; x < 11; ++x)
        ImgGetRow(grey.get(), 0)[x] = BYTE(x % 2 ? 127 : 128);
    ImagePtr bits(ImgNew());
    ASSERT_EQ(ImgThreshold(bits.get(), grey.get(), 128), IMG_OK);
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ(GetBit(bits.get(), x, 0), x % 2);
    EXPECT_EQ(ImgGetRow(bits.get(), 0)[1] & 0x1F, 0); // bits past the width clear
}

TEST(ImageOpsConvert, ToGreyFromEveryType)
{
    ImagePtr rgb = MakeImage(2, 2, 1);
    // The expected greys are truncated means of the three colour bytes: 61 / 3 gives 20 and 764 /
    // 3 gives 254.
    const BYTE rgbPixels[6] = { 10, 20, 31, 255, 255, 254 };
    std::memcpy(ImgGetRow(rgb.get(), 0), rgbPixels, 6);
    ImagePtr rgb32 = MakeImage(6, 1, 1);
    // The fourth byte does not count: (3 + 4 + 5) / 3 = 4, whatever the 200 says.
    const BYTE pixel32[4] = { 3, 4, 5, 200 };
    std::memcpy(ImgGetRow(rgb32.get(), 0), pixel32, 4);
    ImagePtr deep = MakeImage(7, 2, 1);
    // Of each two-byte pixel the first byte becomes the grey value, here 77 and 99.
    const BYTE pixels16[4] = { 77, 1, 99, 2 };
    std::memcpy(ImgGetRow(deep.get(), 0), pixels16, 4);
    ImagePtr bilevel = MakeImage(0, 2, 1);
    SetBit(bilevel.get(), 1, 0, 1);

    struct Case
    {
        TImage* pImage;
        BYTE first;
        BYTE second;
        int width;
    };
    const Case cases[] = {
        { rgb.get(), 20, 254, 2 },
        { rgb32.get(), 4, 0, 1 },
        { deep.get(), 77, 99, 2 },
        { bilevel.get(), 255, 0, 2 },
    };
    for (const Case& c : cases) {
        TImage* pBefore = c.pImage;
        // The conversion changes the pixel format, and the resolution has to survive it.
        ImgSetDpiX(c.pImage, 150);
        ASSERT_EQ(ImgToGray(c.pImage), IMG_OK);
        EXPECT_EQ(c.pImage, pBefore);
        EXPECT_EQ(ImgGetType(c.pImage), IMG_TYPE_GRAY);
        EXPECT_EQ(ImgGetDpiX(c.pImage), 150);
        EXPECT_EQ(ImgGetRow(c.pImage, 0)[0], c.first);
        if (c.width > 1) {
            EXPECT_EQ(ImgGetRow(c.pImage, 0)[1], c.second);
        }
    }
    // A row of whole bytes and a partial last byte: every pixel keeps its colour.
    ImagePtr wide = MakeImage(0, 21, 2);
    for (int x = 0; x < 21; x += 3)
        SetBit(wide.get(), x, 1, 1);
    ASSERT_EQ(ImgToGray(wide.get()), IMG_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 21; ++x)
            EXPECT_EQ(ImgGetRow(wide.get(), y)[x], (y == 1 && x % 3 == 0) ? 0 : 255) << x << ", " << y;

    ImagePtr grey4 = MakeImage(4, 2, 2);
    EXPECT_EQ(ImgToGray(grey4.get()), IMG_ERROR);
    EXPECT_EQ(ImgToBilevel(grey4.get(), 128), IMG_ERROR);

    // A raw pointer, because ImgGrayFromRgb24 frees its argument; an ImagePtr would free it a
    // second time.
    TImage* pRgb = ImgNew();
    ImgCreate(pRgb, 1, 1, 2);
    std::memset(pRgb->pBits, 90, 3);
    ImagePtr fromRgb(ImgGrayFromRgb24(pRgb)); // pRgb is freed
    ASSERT_TRUE(fromRgb);
    EXPECT_EQ(ImgGetRow(fromRgb.get(), 0)[0], 90);
}

TEST(ImageOpsConvert, ToBilevelInPlace)
{
    ImagePtr rgb = MakeImage(2, 3, 1);
    BYTE* pRow = ImgGetRow(rgb.get(), 0);
    std::memset(pRow, 0, 3);
    std::memset(pRow + 3, 200, 6);
    // The black pixel is below 100 and becomes a set bit; the two pixels of 200 become clear ones.
    ASSERT_EQ(ImgToBilevel(rgb.get(), 100), IMG_OK);
    EXPECT_EQ(ImgGetType(rgb.get()), IMG_TYPE_BILEVEL);
    EXPECT_EQ(GetBit(rgb.get(), 0, 0), 1);
    EXPECT_EQ(GetBit(rgb.get(), 1, 0), 0);
}

TEST(ImageOpsMeasure, BlackFractionOverWholeBytes)
{
    ImagePtr image = MakeImage(0, 13, 2);
    ImgFillRect(image.get(), 0, 0, 13, 2, 1);
    // 13 pixels wide: one whole byte of each row is examined.
    EXPECT_DOUBLE_EQ(ImgBlackFraction(image.get()), 1.0);
    // Clearing 4 pixels leaves 4 of the 8 examined bits set, so the result is 0.5 and not the 9 /
    // 13 of the full width.
    ImgFillRect(image.get(), 0, 0, 4, 2, 0);
    EXPECT_DOUBLE_EQ(ImgBlackFraction(image.get()), 0.5);
}

// Counting eight bytes at a time gives the count bit by bit, from any start and for any length.
TEST(ImageOpsMeasure, SetBitsCountedEightBytesAtATime)
{
    BYTE bytes[40];
    for (int i = 0; i < 40; ++i)
        bytes[i] = BYTE(i * 37 + 11) ^ BYTE(i % 3 == 0 ? 0xFF : 0x00);
    // Starts 1 and 5 make the eight-byte reads unaligned, and the lengths run from 0 through each
    // possible remainder after whole groups of eight.
    for (int from : { 0, 1, 5 })
        for (int n = 0; n + from <= 40; ++n) {
            std::int64_t expected = 0;
            for (int i = from; i < from + n; ++i)
                for (int bit = 0; bit < 8; ++bit)
                    expected += (bytes[i] >> bit) & 1;
            EXPECT_EQ(ImgCountSetBits(bytes + from, std::size_t(n)), expected) << from << "+" << n;
        }
}

TEST(ImageOpsScale, HalvingPathAveragesTwoByTwoBlocks)
{
    ImagePtr page = RandomBilevel(101, 51, 51);
    ImagePtr half(ImgNew());
    // 101 / 2 and 51 / 2 truncate to 50 and 25, so the last column and row of the page belong to
    // no block.
    ASSERT_EQ(ImgScaleToGray(half.get(), page.get(), 50, 25), IMG_OK);
    for (int j = 0; j < 25; ++j) {
        for (int i = 0; i < 50; ++i) {
            const int set = GetBit(page.get(), 2 * i, 2 * j) + GetBit(page.get(), 2 * i + 1, 2 * j)
                + GetBit(page.get(), 2 * i, 2 * j + 1) + GetBit(page.get(), 2 * i + 1, 2 * j + 1);
            // The white share is truncated here: one set bit gives 765 / 4 = 191, where the
            // general path below would give 255 - 63 = 192.
            ASSERT_EQ(ImgGetRow(half.get(), j)[i], 255 * (4 - set) / 4) << i << "," << j;
        }
    }
}

TEST(ImageOpsScale, GeneralPathUsesBlockBoundaries)
{
    ImagePtr page = RandomBilevel(101, 51, 52);
    for (const auto& size :
        { std::pair<int, int> { 51, 25 }, std::pair<int, int> { 7, 3 }, std::pair<int, int> { 150, 80 } }) {
        const int W = size.first;
        const int H = size.second;
        ImagePtr grey(ImgNew());
        ASSERT_EQ(ImgScaleToGray(grey.get(), page.get(), W, H), IMG_OK);
        // Row blocks are chained: each starts where the last one ended, is at least one row high
        // and never passes row 51. For 3 result rows the ends are 17, 34 and 51.
        int rowStart = 0;
        for (int j = 0; j < H; ++j) {
            const int start = std::min(rowStart, 50);
            const int end = std::min(std::max(std::min(51, (j + 1) * 51 / H), start + 1), 51);
            rowStart = end;
            for (int i = 0; i < W; ++i) {
                // Column blocks are computed from i alone, not chained. For width 7 the first
                // covers columns 0 to 13, as 101 / 7 = 14; when enlarging, neighbouring results
                // may use the same source column.
                const int left = std::min(i * 101 / W, 100);
                const int right = std::min(std::max(i + 1 == W ? 101 : (i + 1) * 101 / W, left + 1), 101);
                int set = 0;
                for (int y = start; y < end; ++y) {
                    for (int x = left; x < right; ++x)
                        set += GetBit(page.get(), x, y);
                }
                // The black share is truncated before it is taken from 255, so the order of these
                // integer operations matters.
                ASSERT_EQ(ImgGetRow(grey.get(), j)[i], 255 - 255 * set / ((end - start) * (right - left)));
            }
        }
    }
    ImagePtr bilevel(ImgScaleToBilevel(page.get(), 30, 20, 128));
    ASSERT_TRUE(bilevel);
    EXPECT_EQ(ImgGetType(bilevel.get()), IMG_TYPE_BILEVEL);
    EXPECT_EQ(ImgScaleToBilevel(page.get(), 0, 20, 128), nullptr);

    // At the page's own size the bits are copied; they must be what the grey road gives.
    for (const int threshold : { 1, 20, 128, 255 }) {
        SCOPED_TRACE(threshold);
        ImagePtr same(ImgScaleToBilevel(page.get(), 101, 51, threshold));
        ImagePtr grey1(ImgNew());
        ImagePtr viaGrey(ImgNew());
        ASSERT_EQ(ImgScaleToGray(grey1.get(), page.get(), 101, 51), IMG_OK);
        ASSERT_EQ(ImgThreshold(viaGrey.get(), grey1.get(), threshold), IMG_OK);
        ASSERT_TRUE(same);
        EXPECT_TRUE(test::SamePixels(same.get(), viaGrey.get()));
        // Byte 12 holds pixels 96 to 100 in its high 5 bits.
        EXPECT_EQ(ImgGetRow(same.get(), 7)[12] & 0x07, 0); // padding past 101 pixels stays clear
    }
}

} // namespace
} // namespace qm
