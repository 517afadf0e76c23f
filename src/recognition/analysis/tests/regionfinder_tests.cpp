// Region finder: 8-connected growth, the clip window, the size limit and a page-wide region.
#include "recognition/analysis/regionfinder.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

struct RegionImage
{
    RegionImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(std::size_t(w) * std::size_t(h), 0)
    {
    }
    void Fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 255;
    }
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

void ExpectBox(const TRectXYWH& got, int x, int y, int w, int h)
{
    EXPECT_EQ(got.x, x);
    EXPECT_EQ(got.y, y);
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, h);
}

TEST(RegionFinderTest, GrowsEightConnectedRegionsWithinTheClipWindow)
{
    RegionImage image(40, 30);
    image.Fill(5, 5, 6, 6); // isolated pixel
    image.Fill(10, 10, 14, 14); // two squares touching at one corner
    image.Fill(14, 14, 18, 18);
    image.Fill(20, 2, 38, 4); // a bar running out of the clip window below
    // A U shape: both arms join only through the bottom row.
    image.Fill(2, 20, 3, 28);
    image.Fill(8, 20, 9, 28);
    image.Fill(2, 27, 9, 28);
    CRegionFinder finder(image.pixels.data(), image.width, image.height);

    ExpectBox(finder.FindRegion(5, 5), 5, 5, 1, 1);
    ExpectBox(finder.FindRegion(10, 10), 10, 10, 8, 8);
    ExpectBox(finder.FindRegion(17, 17), 10, 10, 8, 8);
    ExpectBox(finder.FindRegion(2, 20), 2, 20, 7, 8);
    const TRectXYWH clip { 22, 0, 10, 10 };
    ExpectBox(finder.FindRegion(25, 3, &clip), 22, 2, 10, 2);
    // The background around the pixel, inside a small window.
    const TRectXYWH small { 4, 4, 3, 3 };
    ExpectBox(finder.FindRegion(4, 4, &small), 4, 4, 3, 3);
    // A seed outside the window finds nothing.
    ExpectBox(finder.FindRegion(1, 1, &clip), 0, 0, 0, 0);
}

TEST(RegionFinderTest, SizeLimitAbandonsRegionsThatOutgrowIt)
{
    RegionImage image(60, 40);
    image.Fill(5, 5, 16, 6); // 11 pixels wide
    image.Fill(30, 5, 31, 16); // 11 pixels tall
    image.Fill(40, 5, 50, 15); // exactly 10 x 10
    CRegionFinder finder(image.pixels.data(), image.width, image.height);
    finder.SetSizeLimit(10, 10);
    ExpectBox(finder.FindRegion(5, 5), 0, 0, 0, 0);
    ExpectBox(finder.FindRegion(30, 5), 0, 0, 0, 0);
    ExpectBox(finder.FindRegion(45, 10), 40, 5, 10, 10);
    finder.SetSizeLimit(0, 0);
    ExpectBox(finder.FindRegion(5, 5), 5, 5, 11, 1);
}

TEST(RegionFinderTest, PageWideRegionsNeedNoRecursion)
{
    // A page-wide serpentine line: thousands of runs queued, none of them recursing.
    RegionImage image(2500, 3000);
    for (int y = 0; y < image.height; y += 2)
        image.Fill(0, y, image.width, y + 1);
    for (int y = 1; y < image.height; y += 2)
        image.Fill((y / 2) % 2 ? 0 : image.width - 1, y, ((y / 2) % 2 ? 0 : image.width - 1) + 1, y + 1);
    // Recursion over these runs would overflow the stack; the finder's speed is its benchmark's.
    CRegionFinder finder(image.pixels.data(), image.width, image.height);
    ExpectBox(finder.FindRegion(0, 0), 0, 0, image.width, image.height);
    finder.SetSizeLimit(20, 20);
    ExpectBox(finder.FindRegion(0, 0), 0, 0, 0, 0);
}

} // namespace
} // namespace qm
