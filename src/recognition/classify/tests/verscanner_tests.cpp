#include "recognition/classify/darkpixels.h"
#include "recognition/classify/verscanner.h"

#include "recognition/classify/tests/nettestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace prodigy {
namespace {

using test::MakeGreyImage;
using test::SetPixel;

std::vector<SharedVerObject> Scan(const SharedImage& image, const TRect& rect)
{
    VerScanner scanner(image, rect);
    EXPECT_TRUE(scanner.Run());
    std::vector<SharedVerObject> objects = scanner.TakeObjects();
    EXPECT_TRUE(scanner.GetObjects().empty());
    return objects;
}

TEST(VerScanner, ObjectsOfTheEdgeCases)
{
    const SharedImage white = MakeGreyImage(20, 20, 255);
    EXPECT_TRUE(Scan(white, { 0, 0, 20, 20 }).empty());

    const SharedImage single = MakeGreyImage(20, 20, 255);
    SetPixel(*single, 7, 9, 0);
    auto objects = Scan(single, { 0, 0, 0, 0 });
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetBoundingRect(), (TRect { 7, 9, 1, 1 }));
    ASSERT_EQ(objects[0]->GetColumns().size(), 1u);
    EXPECT_EQ(objects[0]->GetColumns().at(7).size(), 1u);

    const SharedImage corner = MakeGreyImage(20, 20, 255);
    SetPixel(*corner, 5, 5, 0);
    SetPixel(*corner, 6, 6, 0);
    objects = Scan(corner, { 0, 0, 20, 20 });
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetBoundingRect(), (TRect { 5, 5, 2, 2 }));

    // Two horizontal strokes joined only in column 5.
    const SharedImage joined = MakeGreyImage(20, 20, 255);
    for (int x = 0; x <= 4; ++x) {
        SetPixel(*joined, x, 0, 0);
        SetPixel(*joined, x, 4, 0);
    }
    for (int y = 0; y <= 4; ++y)
        SetPixel(*joined, 5, y, 0);
    objects = Scan(joined, { 0, 0, 20, 20 });
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetBoundingRect(), (TRect { 0, 0, 6, 5 }));
    EXPECT_EQ(objects[0]->GetColumns().at(2).size(), 2u);

    // The threshold: 170 is dark, 171 light.
    const SharedImage grey = MakeGreyImage(20, 20, 255);
    SetPixel(*grey, 2, 2, 170);
    SetPixel(*grey, 10, 2, 171);
    objects = Scan(grey, { 0, 0, 20, 20 });
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetBoundingRect().x, 2);
}

TEST(VerScanner, ObjectOrderAndRectangles)
{
    const SharedImage image = MakeGreyImage(30, 20, 255);
    // A long bar at the left ending in column 10, and two specks in column 3 above and below it.
    for (int x = 0; x <= 10; ++x)
        SetPixel(*image, x, 10, 0);
    SetPixel(*image, 3, 2, 0);
    SetPixel(*image, 3, 18, 0);
    SetPixel(*image, 20, 5, 0);
    const auto objects = Scan(image, { 0, 0, 30, 20 });
    ASSERT_EQ(objects.size(), 4u);
    // Finished when the next column has nothing of them: the specks in column 4, the lower one
    // first (reverse open order), then the bar, then the last one at the end.
    EXPECT_EQ(objects[0]->GetBoundingRect(), (TRect { 3, 18, 1, 1 }));
    EXPECT_EQ(objects[1]->GetBoundingRect(), (TRect { 3, 2, 1, 1 }));
    EXPECT_EQ(objects[2]->GetBoundingRect(), (TRect { 0, 10, 11, 1 }));
    EXPECT_EQ(objects[3]->GetBoundingRect(), (TRect { 20, 5, 1, 1 }));
    // Only the rectangle is scanned; one reaching outside the image is clipped.
    EXPECT_EQ(Scan(image, { 15, 0, 10, 20 }).size(), 1u);
    EXPECT_EQ(Scan(image, { 15, -5, 100, 100 }).size(), 1u);
    EXPECT_TRUE(Scan(image, { 40, 40, 10, 10 }).empty());
}

TEST(VerScanner, MergeKeepsRunsInStartOrder)
{
    VerObject a;
    a.Insert(3, { 5, 6 });
    a.Insert(3, { 1, 2 });
    VerObject b;
    b.Insert(3, { 5, 9 });
    b.Insert(4, { 0, 0 });
    a.Merge(b);
    const auto& column = a.GetColumns().at(3);
    ASSERT_EQ(column.size(), 3u);
    EXPECT_EQ(column[0].start, 1);
    EXPECT_EQ(column[1].end, 6); // this object's run first on equal starts
    EXPECT_EQ(column[2].end, 9);
    EXPECT_TRUE(a.Touches({ 1, 1 }, 5));
    EXPECT_FALSE(a.Touches({ 2, 3 }, 5));
    EXPECT_TRUE(a.Touches({ 10, 12 }, 4));
    EXPECT_FALSE(a.Touches({ 11, 12 }, 4));
}

TEST(DarkPixels, RowScansAndSpiral)
{
    const SharedImage image = MakeGreyImage(40, 30, 255);
    const TRect rect { 10, 5, 9, 3 };
    EXPECT_EQ(FindDarkPixelDown(*image, rect), kNoDarkPixel);
    EXPECT_EQ(FindDarkPixelUp(*image, rect), kNoDarkPixel);
    EXPECT_EQ(FindDarkPixelNearCentre(*image, rect), kNoDarkPixel);
    // Only the leftmost column: the spiral leaves the rectangle vertically first.
    SetPixel(*image, 10, 6, 0);
    EXPECT_EQ(FindDarkPixelNearCentre(*image, rect), kNoDarkPixel);
    EXPECT_EQ(FindDarkPixelDown(*image, rect), (TDarkPixel { 10, 6 }));
    // Top and bottom rows.
    SetPixel(*image, 15, 5, 0);
    SetPixel(*image, 13, 5, 0);
    SetPixel(*image, 17, 7, 0);
    SetPixel(*image, 12, 7, 0);
    EXPECT_EQ(FindDarkPixelDown(*image, rect), (TDarkPixel { 13, 5 }));
    EXPECT_EQ(FindDarkPixelUp(*image, rect), (TDarkPixel { 12, 7 }));
    // A value above 0 is not dark for these searches.
    SetPixel(*image, 14, 6, 1);
    // The centre (14, 6) is not dark; the spiral reaches (13, 5) on its sixth step.
    EXPECT_EQ(FindDarkPixelNearCentre(*image, rect), (TDarkPixel { 13, 5 }));
    SetPixel(*image, 14, 6, 0);
    EXPECT_EQ(FindDarkPixelNearCentre(*image, rect), (TDarkPixel { 14, 6 }));
    // Rectangles reaching outside the image are clipped.
    EXPECT_EQ(FindDarkPixelDown(*image, { -5, -5, 100, 100 }), (TDarkPixel { 13, 5 }));
    EXPECT_EQ(FindDarkPixelUp(*image, { 30, 20, 100, 100 }), kNoDarkPixel);
    EXPECT_EQ(FindDarkPixelNearCentre(*image, { 35, 25, 100, 100 }), kNoDarkPixel);
}

TEST(DarkPixels, SpiralVisitsRightDownLeftUp)
{
    // The first positions around the centre (5, 5) of an 11 × 11 rectangle.
    const TDarkPixel order[] = { { 6, 5 }, { 6, 6 }, { 5, 6 }, { 4, 6 }, { 4, 5 }, { 4, 4 }, { 5, 4 },
        { 6, 4 }, { 7, 4 }, { 7, 5 } };
    for (std::size_t n = 0; n < std::size(order); ++n) {
        const SharedImage image = MakeGreyImage(11, 11, 255);
        // Dark pixels at positions n and later: the search finds position n.
        for (std::size_t k = n; k < std::size(order); ++k)
            SetPixel(*image, order[k].x, order[k].y, 0);
        EXPECT_EQ(FindDarkPixelNearCentre(*image, { 0, 0, 11, 11 }), order[n]) << n;
    }
}

} // namespace
} // namespace prodigy
} // namespace qm
