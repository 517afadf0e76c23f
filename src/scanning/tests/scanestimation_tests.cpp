/*
 * Checks the skew, staff spacing and scan resolution estimated from a bilevel page. Most tests
 * draw their own page, so the right answer follows from the drawing parameters; the last loads an
 * engraved score and rotates it by a known angle. Pages without measurable staves must give zero
 * skew and keep their own resolution. In every page handed to the estimator ink is a clear bit,
 * which is why drawn pages start filled with ones and the loaded one is inverted.
 */
#include "scanning/scanestimation.h"

#include "imaging/image.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

// A white 300-dpi A4-sized page (a clear bit is ink) with five-line staves drawn across its width,
// every staff line falling by `drop` pixels per pixel to the right.
struct TStaffPage
{
    int nSpacing = 23;
    double drop = 0.0;
    // Columns from nFromX up to but not including nToX stay blank. A negative nToX means no gap,
    // whatever nFromX holds.
    int nFromX = 0;
    int nToX = -1;
    int nDpi = 300;
};

CImage DrawStaffPage(const TStaffPage& spec)
{
    const int W = 2480;
    const int H = 3508;
    CImage page(W, H);
    page.Fill(1);
    ImgSetDpiX(page.GetImage(), spec.nDpi);
    ImgSetDpiY(page.GetImage(), spec.nDpi);
    const int nThickness = spec.nSpacing < 8 ? 1 : 2;
    const int nToX = spec.nToX < 0 ? W : spec.nToX;
    // The 300-row margins keep sloping lines on the page: at a drop of 1/17 the last column lies
    // 145 rows lower, at -1/40 it lies 62 rows higher.
    for (int top = 300; top + 5 * spec.nSpacing < H - 300; top += 10 * spec.nSpacing + 40) {
        for (int line = 0; line < 5; ++line) {
            for (int x = 0; x < W; ++x) {
                if (spec.nToX >= 0 && x >= spec.nFromX && x < nToX)
                    continue;
                // floor rounds towards minus infinity, so rising and falling lines step evenly; a
                // plain cast would flatten the first steps of a rising line.
                const int y = top + line * spec.nSpacing + int(std::floor(x * spec.drop));
                for (int t = 0; t < nThickness; ++t)
                    page.SetPixel(x, y + t, 0);
            }
        }
    }
    return page;
}

TEST(ScanEstimation, MeasuresSpacingAndSkewOfDrawnStaves)
{
    struct Case
    {
        const char* what;
        TStaffPage page;
        double angle;
        int nSpacing;
    };
    // Angles are in degrees and negative when staves fall to the right: a drop of 1/17 gives
    // -atan(1/17), about -3.366.
    const Case cases[] = {
        { "level staves", { 23, 0.0 }, 0.0, 23 },
        { "falling by 1 in 17", { 23, 1.0 / 17 }, -3.366, 23 },
        { "rising by 1 in 40", { 20, -1.0 / 40 }, 1.432, 20 },
        { "narrow staves", { 12, 0.0 }, 0.0, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CImage page = DrawStaffPage(c.page);
        int nSpacing = -1;
        EXPECT_NEAR(EstimateSkewAndSpacing(page.GetImage(), &nSpacing), c.angle, 0.05);
        EXPECT_EQ(nSpacing, c.nSpacing);
    }
}

TEST(ScanEstimation, PagesWithoutMeasurableStavesGiveZero)
{
    CImage blank(2480, 3508);
    blank.Fill(1);
    ImgSetDpiX(blank.GetImage(), 300);
    ImgSetDpiY(blank.GetImage(), 300);
    // Starting from -1 shows that the estimator itself writes the 0 expected below.
    int nSpacing = -1;
    EXPECT_EQ(EstimateSkewAndSpacing(blank.GetImage(), &nSpacing), 0.0);
    EXPECT_EQ(nSpacing, 0);
    EXPECT_EQ(SuggestScanResolution(blank.GetImage()), 300);

    // Staves only in the outer quarters: the middle strips never see them.
    const CImage outer = DrawStaffPage({ 23, 1.0 / 17, 2480 / 4 - 20, 2480 - 2480 / 4 + 20 });
    EXPECT_EQ(EstimateSkewAndSpacing(outer.GetImage(), &nSpacing), 0.0);

    // Pages only a few rows high, wide enough for the strips.
    for (const int nRows : { 1, 2, 3, 4 }) {
        SCOPED_TRACE(nRows);
        CImage strip(2480, nRows);
        // Every pixel is ink here, so the rows are not rejected merely for being blank.
        strip.Fill(0);
        ImgSetDpiX(strip.GetImage(), 300);
        ImgSetDpiY(strip.GetImage(), 300);
        EXPECT_EQ(EstimateSkewAndSpacing(strip.GetImage(), &nSpacing), 0.0);
        EXPECT_EQ(SuggestScanResolution(strip.GetImage()), 300);
    }

    // A null image leaves the caller's spacing untouched, unlike a blank page, which sets it to 0.
    nSpacing = 7;
    EXPECT_EQ(EstimateSkewAndSpacing(nullptr, &nSpacing), 0.0);
    EXPECT_EQ(nSpacing, 7);
    EXPECT_EQ(SuggestScanResolution(nullptr), 0);
}

TEST(ScanEstimation, SuggestsResolutionForTwentyThreePixelSpacing)
{
    const struct
    {
        int nSpacing;
        int nDpi;
        int nExpected;
    } cases[] = {
        { 23, 300, 300 },
        { 19, 300, 300 },
        { 27, 300, 300 },
        { 12, 300, 570 },
        { 6, 300, 600 },
        { 46, 300, 150 },
        { 8, 100, 280 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nSpacing);
        TStaffPage spec;
        spec.nSpacing = c.nSpacing;
        spec.nDpi = c.nDpi;
        const CImage page = DrawStaffPage(spec);
        EXPECT_EQ(SuggestScanResolution(page.GetImage()), c.nExpected);
    }
}

TEST(ScanEstimation, MeasuresAnEngravedPageTurnedByOneDegree)
{
    const QString path = test::testDataPath("../recognition/analysis/tests/data/engraved/quartet.tif");
    for (double turn : { 1.0, -1.0 }) {
        SCOPED_TRACE(turn);
        // Loaded afresh for each turn, because ImgRotate changes the page in place and the angles
        // would otherwise add up.
        TImageList* pPages = ImgLoadTiffBilevel(path.toUtf8().constData(), 0);
        ASSERT_TRUE(pPages && ImgListCount(pPages) == 1);
        TImage* pPage = ImgListGet(pPages, 0);
        ASSERT_EQ(ImgRotate(pPage, turn), 0);
        int nLevel = 0;
        {
            // The page as the scan dialog hands it over: ink as clear bits.
            CImage copy(ImgCopyRect(pPage, 0, 0, ImgGetWidth(pPage), ImgGetHeight(pPage)));
            ImgInvert(copy.GetImage());
            int nSpacing = 0;
            const double angle = EstimateSkewAndSpacing(copy.GetImage(), &nSpacing);
            EXPECT_NEAR(std::fabs(angle), 1.0, 0.1);
            nLevel = nSpacing;
            // Turned counter-clockwise the staves rise to the right: a positive skew.
            EXPECT_GT(angle * turn, 0.0);
        }
        EXPECT_GT(nLevel, 15);
        ImgListFree(pPages);
    }
}

} // namespace
} // namespace qm
