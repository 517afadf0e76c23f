/*
 * Checks how a page rectangle becomes the 29 × 29 grey square a net reads: it is cropped, scaled
 * in proportion and centred on white. The pages are small synthetic images, and the results are
 * compared with hand-worked numbers or with a plain recomputation of the averaging. Further tests
 * cover the dark-majority count and the basic fill, copy, invert and reset operations.
 */
#include "recognition/classify/netimage.h"

#include "recognition/classify/tests/nettestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace qm {
namespace prodigy {
namespace {

using test::GetPixel;
using test::MakeGreyImage;
using test::SetPixel;

TEST(NetInput, ScaledSizeAndPlacement)
{
    // Source size → scaled size, and where ScaleAndCentreImage pastes it on the 29 × 29 square.
    struct Case
    {
        int srcW, srcH, w, h, pasteX, pasteY;
    };
    // The longer side becomes 29 and the other follows, rounded and at least 1. For 100 × 30 the
    // height is 30 · 0.29 = 8.7, so 9, and it is pasted at (29 − 9) / 2 = 10. For 1 × 200 the
    // width of 0.145 is raised to 1.
    for (const Case& c :
        { Case { 100, 30, 29, 9, 0, 10 }, Case { 40, 10, 29, 7, 0, 11 }, Case { 20, 40, 15, 29, 7, 0 },
            Case { 1, 20, 1, 29, 14, 0 }, Case { 1, 200, 1, 29, 14, 0 }, Case { 10, 10, 29, 29, 0, 0 } }) {
        const SharedImage black = MakeGreyImage(c.srcW, c.srcH, 0);
        const ImagePtr scaled = ScaleImage(*black, 29, 29);
        EXPECT_EQ(ImageWidth(*scaled), c.w) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(ImageHeight(*scaled), c.h) << c.srcW << "x" << c.srcH;
        const ImagePtr square = ScaleAndCentreImage(*black, 29, 29);
        ASSERT_EQ(ImageWidth(*square), 29);
        ASSERT_EQ(ImageHeight(*square), 29);
        for (int y = 0; y < 29; ++y) {
            for (int x = 0; x < 29; ++x) {
                // A black source on white padding makes any pixel of wrong size or place stand
                // out.
                const bool inside
                    = x >= c.pasteX && x < c.pasteX + c.w && y >= c.pasteY && y < c.pasteY + c.h;
                ASSERT_EQ(GetPixel(*square, x, y), inside ? 0 : 255)
                    << c.srcW << "x" << c.srcH << " at " << x << "," << y;
            }
        }
    }
}

TEST(NetInput, ThinStrokeCopiesRowsByAreaAverage)
{
    const SharedImage stroke = MakeGreyImage(1, 20, 0);
    // Each source row has its own grey, so the result tells which row was copied.
    for (int y = 0; y < 20; ++y)
        SetPixel(*stroke, 0, y, static_cast<unsigned char>(y * 10));
    const ImagePtr square = ScaleAndCentreImage(*stroke, 29, 29);
    // Each step covers 20 / 29 ≈ 0.69 source rows, too little to mix two. Output row 2 starts at
    // 1.38 and ends at 2.07, which round to 1 and 2, so it copies row 1 alone. Column 14 is the
    // middle, (29 − 1) / 2.
    const int expectedRows[29] = { 0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 12, 12, 13, 14, 14,
        15, 16, 17, 17, 18, 19, 19 };
    for (int y = 0; y < 29; ++y)
        EXPECT_EQ(GetPixel(*square, 14, y), expectedRows[y] * 10) << y;
}

TEST(NetInput, AreaAverageStopsShortOfTheRightEdge)
{
    // 58 columns shrink to 29, so each output column covers two source columns, and the last one
    // would cover 56 and 57.
    const SharedImage source = MakeGreyImage(58, 2, 0);
    for (int y = 0; y < 2; ++y) {
        SetPixel(*source, 0, y, 10);
        SetPixel(*source, 1, y, 31);
        SetPixel(*source, 56, y, 100);
        SetPixel(*source, 57, y, 200);
    }
    const ImagePtr scaled = ScaleImage(*source, 29, 29);
    ASSERT_EQ(ImageWidth(*scaled), 29);
    ASSERT_EQ(ImageHeight(*scaled), 1);
    EXPECT_EQ(GetPixel(*scaled, 0, 0), 20); // (10 + 31) / 2, truncated
    EXPECT_EQ(GetPixel(*scaled, 28, 0), 100); // column 56 alone
}

TEST(NetInput, LinearUpscaleOfAGradient)
{
    // CImg's linear resize as this build has it: the first column keeps the source's values and
    // the last stops just short of the source's last column.
    const SharedImage source = MakeGreyImage(10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            SetPixel(*source, x, y, static_cast<unsigned char>(x * 20 + y));
    const ImagePtr scaled = ScaleImage(*source, 29, 29);
    // The source runs from 0 to 20 · 9 + 9 = 189. Since the last position falls just short of
    // column 9, truncation gives 179 where the source has 180, and 188 in the corner instead of
    // 189.
    EXPECT_EQ(GetPixel(*scaled, 0, 0), 0);
    EXPECT_EQ(GetPixel(*scaled, 28, 0), 179);
    EXPECT_EQ(GetPixel(*scaled, 28, 28), 188);
    for (int x = 1; x < 29; ++x)
        EXPECT_GE(GetPixel(*scaled, x, 5), GetPixel(*scaled, x - 1, 5));
}

TEST(NetInput, RectangleOutsideThePageReadsAsZero)
{
    const SharedImage page = MakeGreyImage(50, 50, 200);
    unsigned char input[29 * 29];
    // The rectangle covers columns 35 to 63 of a page 50 wide, so the first 50 − 35 = 15 columns
    // hold page pixels and the other 14 read as 0.
    PrepareNetInput(*page, { 35, 10, 29, 29 }, input);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 29; ++x)
            ASSERT_EQ(input[y * 29 + x], x < 15 ? 200 : 0) << x << "," << y;
    FillImageRect(*page, 0, 0, 50, 50, 0);
    // The crop keeps zeros outside.
    const ImagePtr crop = CropImage(*page, 35, 10, 29, 29);
    SetPixel(*page, 49, 10, 7);
    EXPECT_EQ(GetPixel(*crop, 28, 0), 0);
    const ImagePtr crop2 = CropImage(*page, 35, 10, 29, 29);
    // Page column 49 lies at 49 − 35 = 14 in the crop, the last column with page content.
    EXPECT_EQ(GetPixel(*crop2, 14, 0), 7);
    // A 29 × 29 rectangle inside the page is used as it is.
    for (int i = 0; i < 29; ++i)
        SetPixel(*page, i, i, 200);
    PrepareNetInput(*page, { 0, 0, 29, 29 }, input);
    EXPECT_EQ(input[0], 200);
    EXPECT_EQ(input[28 * 29 + 28], 200);
    EXPECT_EQ(input[1], 0);
    // No area: a white square.
    PrepareNetInput(*page, { 3, 3, 0, 5 }, input);
    // This white differs from the 0 read outside the page, so an empty rectangle looks like blank
    // paper and not like ink.
    EXPECT_EQ(input[0], 255);
}

// Scaling down gives each pixel the mean of its block of the source, the block edges rounded from
// the scale and a block ending at the right or bottom edge stopping one pixel short of it.
TEST(NetInput, ScalingDownAveragesEachBlockOfTheSource)
{
    const auto blockMean = [](const Image& src, int W, int H, int c, int r) {
        const int srcW = ImageWidth(src);
        const int srcH = ImageHeight(src);
        const double sx = double(srcW) / W;
        const double sy = double(srcH) / H;
        // Both edges are rounded and held to the last pixel, and a block left empty is widened to
        // one pixel. For 100 pixels the step is 3.45: the first block is 0 to 2, and the last
        // starts at 97 and stops before 99.
        const auto edges = [](double a, double step, int n, int& lo, int& hi) {
            lo = std::min(int(a + 0.5), n - 1);
            hi = std::min(int(a + step + 0.5), n - 1);
            if (lo == hi)
                ++hi;
        };
        double xa = 0.0;
        int x0 = 0;
        int x1 = 0;
        // The position is a running sum and not c · sx, because the two can differ in the last
        // bits and move a rounded edge by one pixel.
        for (int k = 0; k <= c; ++k, xa += sx)
            edges(xa, sx, srcW, x0, x1);
        double ya = 0.0;
        for (int k = 0; k < r; ++k)
            ya += sy;
        int y0 = 0;
        int y1 = 0;
        edges(ya, sy, srcH, y0, y1);
        unsigned sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += GetPixel(src, x, y);
        // Integer division truncates the mean, as the expected pixel does.
        return int(sum / unsigned((y1 - y0) * (x1 - x0)));
    };
    std::mt19937 rng(29u);
    std::uniform_int_distribution<int> grey(0, 255);
    // The longer side is at least 29 in every size, so none is enlarged, which would interpolate
    // instead of averaging. 29 × 29 yields blocks of one pixel, and 200 × 3 shrinks to a single
    // row.
    const int sizes[][2]
        = { { 29, 29 }, { 30, 31 }, { 57, 20 }, { 100, 100 }, { 87, 13 }, { 13, 87 }, { 200, 3 } };
    for (const auto& size : sizes) {
        const SharedImage src = MakeGreyImage(size[0], size[1], 255);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                SetPixel(*src, x, y, static_cast<unsigned char>(grey(rng)));
        const ImagePtr scaled = ScaleImage(*src, 29, 29);
        const int W = ImageWidth(*scaled);
        const int H = ImageHeight(*scaled);
        ASSERT_LE(W, size[0]);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                ASSERT_EQ(GetPixel(*scaled, c, r), blockMean(*src, W, H, c, r))
                    << size[0] << "x" << size[1] << " at " << c << "," << r;
    }
}

TEST(NetInput, MostlyDarkWeighsEveryPixelAtAnySize)
{
    // Pages with about as many dark pixels (127) as light ones (128), the dark ones first, last or
    // spread: sizes off a word's eight pixels and past the long runs of light words the count
    // adds up in one go.
    const int sizes[][2] = { { 1, 1 }, { 3, 3 }, { 7, 1 }, { 9, 2 }, { 45, 46 }, { 64, 64 }, { 130, 33 } };
    for (const auto& size : sizes) {
        const int count = size[0] * size[1];
        for (int layout = 0; layout < 3; ++layout) {
            // The counts straddle one half: for 9 pixels they are 3, 4 and 5, and only 5 is a
            // majority.
            for (int dark = count / 2 - 1; dark <= count / 2 + 1; ++dark) {
                // A single pixel gives count / 2 − 1 = −1, which is skipped.
                if (dark < 0 || dark > count)
                    continue;
                const SharedImage image = MakeGreyImage(size[0], size[1], 128);
                const int evens = (count + 1) / 2;
                for (int k = 0; k < dark; ++k) {
                    // Even positions are filled first and odd ones after them. With 9 pixels there
                    // are 5 even ones, so k = 4 lands on 8 and k = 5 on 1, and no position is used
                    // twice.
                    const int spread = k < evens ? 2 * k : 2 * (k - evens) + 1;
                    const int i = layout == 0 ? k : layout == 1 ? count - 1 - k : spread;
                    SetPixel(*image, i % size[0], i / size[0], 127);
                }
                // A tie is not mostly dark, so the comparison is strict.
                EXPECT_EQ(IsImageMostlyDark(*image), 2 * dark > count)
                    << size[0] << "x" << size[1] << " layout " << layout << " dark " << dark;
            }
        }
    }
}

TEST(NetInput, SmallImageOperations)
{
    const SharedImage image = MakeGreyImage(4, 2, 255);
    SetPixel(*image, 0, 0, 0);
    SetPixel(*image, 1, 0, 127);
    SetPixel(*image, 2, 0, 10);
    EXPECT_FALSE(IsImageMostlyDark(*image)); // 3 dark, 5 light
    SetPixel(*image, 3, 0, 0);
    EXPECT_FALSE(IsImageMostlyDark(*image)); // 4 and 4
    SetPixel(*image, 0, 1, 0);
    EXPECT_TRUE(IsImageMostlyDark(*image));
    const ImagePtr copy = CopyImage(*image);
    InvertImage(*image);
    // Inverting maps v to 255 − v, so 127 becomes 128, and a second pass restores every pixel.
    EXPECT_EQ(GetPixel(*image, 1, 0), 128);
    InvertImage(*image);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(*image, x, y), GetPixel(*copy, x, y));
    EXPECT_EQ(GetImageRect(*image), (TRect { 0, 0, 4, 2 }));

    // The rectangle reaches past the image and is clipped to it. A grey image takes the lowest
    // byte of the colour, 0x56.
    FillImageRect(*image, 2, 1, 10, 10, 0x123456);
    EXPECT_EQ(GetPixel(*image, 3, 1), 0x56);
    EXPECT_EQ(GetPixel(*image, 1, 1), 255);
    const ImagePtr colour = CreateImage(3, 3, kImageColour);
    ASSERT_EQ(ImageChannels(*colour), 3);
    FillImageRect(*colour, -1, -1, 5, 5, 0x102030);
    // Channels are stored as whole planes, so in a 3 × 3 image red starts at 0, green at 9 and
    // blue at 18.
    EXPECT_EQ(ImagePixels(*colour)[0], 0x10);
    EXPECT_EQ(ImagePixels(*colour)[9], 0x20);
    EXPECT_EQ(ImagePixels(*colour)[18], 0x30);
    // The inner handler checks the message and throws again, because EXPECT_THROW needs the
    // exception to leave the block to see its type.
    EXPECT_THROW(
        {
            try {
                ScaleImage(*colour, 29, 29);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "only scaling grayscale images supported");
                throw;
            }
        },
        std::runtime_error);
    // The empty format overrides the requested size and gives an image without pixels.
    EXPECT_EQ(ImageWidth(*CreateImage(5, 5, kImageEmpty)), 0);
    ResetImage(*image);
    EXPECT_EQ(ImageWidth(*image), 0);
}

} // namespace
} // namespace prodigy
} // namespace qm
