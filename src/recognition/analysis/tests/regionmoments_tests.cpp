// Region moments: degenerate rectangles, the symmetric square, and invariance of the Hu
// invariants under mirroring and moving the rectangle.
#include "recognition/analysis/regionmoments.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qm {
namespace {

double Invariant(const TRegionMoments& m, int k)
{
    switch (k) {
    case 1:
        return m.Phi1();
    case 2:
        return m.Phi2Root();
    case 3:
        return m.Phi3Root();
    case 4:
        return m.Phi4Root();
    case 5:
        return m.Phi5Root();
    default:
        return m.Phi6Root();
    }
}

TEST(RegionMomentsTest, ANewObjectHoldsNothing)
{
    test::TestPage page(20, 20);
    const test::EncodedPage encoded(page);
    const TRegionMoments m(encoded.rle.get());
    EXPECT_EQ(m.m_pRle, encoded.rle.get());
    EXPECT_EQ(m.m_nInk, 0);
    EXPECT_EQ(m.m_dCentreX, 0.0);
    EXPECT_EQ(m.m_dCentreY, 0.0);
    EXPECT_EQ(m.SecondMomentSum(), 0.0);
    for (double v : m.m_moments)
        EXPECT_EQ(v, 0.0);
}

TEST(RegionMomentsTest, ACopyKeepsItsOwnResultsWhenTheOriginalMeasuresAgain)
{
    test::TestPage page(80, 60);
    page.FillRect(10, 10, 30, 20);
    page.FillRect(50, 10, 55, 40);
    const test::EncodedPage encoded(page);
    TRegionMoments m(encoded.rle.get());
    m.Compute(CRect(10, 10, 30, 20));
    const TRegionMoments copy = m;
    m.Compute(CRect(50, 10, 55, 40));
    EXPECT_EQ(copy.m_nInk, 200);
    EXPECT_EQ(m.m_nInk, 150);
    EXPECT_EQ(copy.m_rect, CRect(10, 10, 30, 20));
    EXPECT_GT(copy.CentralMoment(2, 0), copy.CentralMoment(0, 2));
    EXPECT_LT(m.CentralMoment(2, 0), m.CentralMoment(0, 2));
    // An order not stored is measured again, over the copy's own rectangle and ink.
    TRegionMoments fresh(encoded.rle.get());
    fresh.Compute(CRect(10, 10, 30, 20));
    EXPECT_DOUBLE_EQ(copy.CentralMoment(4, 0), fresh.CentralMoment(4, 0));
}

TEST(RegionMomentsTest, ThinOrEmptyRectanglesHaveNoMoments)
{
    test::TestPage page(100, 80);
    page.FillRect(10, 10, 11, 50); // 1 x 40
    page.FillRect(30, 10, 70, 11); // 40 x 1
    const test::EncodedPage encoded(page);
    const struct
    {
        CRect rect;
        int ink;
    } cases[]
        = { { CRect(10, 10, 11, 50), 40 }, { CRect(30, 10, 70, 11), 40 }, { CRect(80, 60, 95, 75), 0 } };
    for (const auto& c : cases) {
        TRegionMoments m(encoded.rle.get());
        m.Compute(c.rect);
        EXPECT_EQ(m.m_nInk, c.ink);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(Invariant(m, k), 0.0) << k;
        EXPECT_EQ(m.CentralMoment(2, 0), 0.0);
        EXPECT_EQ(m.m_dCentreX, 0.0);
    }
}

TEST(RegionMomentsTest, FilledSquareIsSymmetric)
{
    test::TestPage page(60, 60);
    page.FillRect(10, 10, 30, 30);
    const test::EncodedPage encoded(page);
    TRegionMoments m(encoded.rle.get());
    m.Compute(CRect(10, 10, 30, 30));
    EXPECT_EQ(m.m_nInk, 400);
    // u runs from -W/2 to W/2 - 1: the mean lies slightly left of and above the centre.
    EXPECT_LT(m.m_dCentreX, 0.0);
    EXPECT_LT(m.m_dCentreY, 0.0);
    EXPECT_DOUBLE_EQ(m.m_dCentreX, m.m_dCentreY);
    EXPECT_NEAR(m.CentralMoment(1, 1), 0.0, 1e-15);
    EXPECT_NEAR(m.CentralMoment(2, 0), m.CentralMoment(0, 2), 1e-15);
    EXPECT_NEAR(m.Phi2Root(), 0.0, 1e-7);
    EXPECT_DOUBLE_EQ(m.Phi2Root(), m.Phi2RootSqrt());
    EXPECT_DOUBLE_EQ(m.SecondMomentSum(), m.Phi1());
    EXPECT_DOUBLE_EQ(m.m_dRadius, std::sqrt(800.0) / 2);
}

TEST(RegionMomentsTest, MirroringAndMovingKeepTheInvariants)
{
    // An irregular shape, its mirror image, and the shape moved elsewhere on the page.
    test::TestPage page(200, 60);
    const auto shape = [&page](int x0, bool bMirror) {
        const auto put = [&](int left, int top, int right, int bottom) {
            if (bMirror)
                page.FillRect(x0 + 21 - right, top, x0 + 21 - left, bottom);
            else
                page.FillRect(x0 + left, top, x0 + right, bottom);
        };
        put(0, 5, 4, 30); // a stem
        put(4, 5, 15, 9); // a bowl's top
        put(12, 9, 17, 16);
        put(4, 16, 14, 20);
        put(15, 24, 21, 27); // a flag
    };
    shape(10, false);
    shape(60, true);
    shape(130, false);
    const test::EncodedPage encoded(page);
    TRegionMoments a(encoded.rle.get());
    TRegionMoments b(encoded.rle.get());
    TRegionMoments c(encoded.rle.get());
    a.Compute(CRect(10, 2, 31, 33)); // 21 columns: the mirror maps u to -u exactly
    b.Compute(CRect(60, 2, 81, 33));
    c.Compute(CRect(130, 2, 151, 33));
    EXPECT_EQ(a.m_nInk, b.m_nInk);
    EXPECT_GT(a.Phi3Root(), 0.01);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(Invariant(c, k), Invariant(a, k), 1e-12) << k;
        if (k <= 4) {
            EXPECT_NEAR(Invariant(b, k), Invariant(a, k), 1e-12) << k;
        }
    }
    // Mirroring changes the sign of the odd x moments.
    EXPECT_NEAR(b.CentralMoment(3, 0), -a.CentralMoment(3, 0), 1e-12);
}

TEST(RegionMomentsTest, EveryOrderMatchesTheMomentsOfTheInkPixels)
{
    // An L-shaped glyph; the expected moments are summed over its pixels here, in the units the
    // object uses: offsets from the rectangle's middle pixel over half its diagonal.
    const CRect parts[] = { CRect(12, 10, 16, 34), CRect(16, 28, 29, 34) };
    const CRect rect(10, 8, 31, 36);
    test::TestPage page(60, 60);
    for (const CRect& r : parts)
        page.FillRect(r.left, r.top, r.right, r.bottom);
    const test::EncodedPage encoded(page);
    TRegionMoments m(encoded.rle.get());
    m.Compute(rect);

    const double R
        = std::sqrt(double(rect.Width()) * rect.Width() + double(rect.Height()) * rect.Height()) / 2;
    const auto sumOver = [&](const auto& term) {
        double sum = 0;
        int n = 0;
        for (const CRect& r : parts) {
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) {
                    sum += term(
                        (x - rect.left - rect.Width() / 2) / R, (y - rect.top - rect.Height() / 2) / R);
                    ++n;
                }
            }
        }
        return sum / n;
    };
    const double mx = sumOver([](double u, double) { return u; });
    const double my = sumOver([](double, double v) { return v; });
    ASSERT_EQ(m.m_nInk, 4 * 24 + 13 * 6);

    // The seven stored orders and orders that are measured when asked for, among them the
    // equal orders other than (1, 1).
    const int orders[][2] = { { 1, 1 }, { 2, 0 }, { 0, 2 }, { 3, 0 }, { 0, 3 }, { 2, 1 }, { 1, 2 }, { 0, 0 },
        { 1, 0 }, { 0, 1 }, { 2, 2 }, { 4, 0 }, { 0, 4 }, { 1, 3 }, { 3, 3 } };
    for (const auto& o : orders) {
        const double expected
            = sumOver([&](double u, double v) { return std::pow(u - mx, o[0]) * std::pow(v - my, o[1]); });
        EXPECT_NEAR(m.CentralMoment(o[0], o[1]), expected, 1e-12) << o[0] << "," << o[1];
    }
    EXPECT_DOUBLE_EQ(m.CentralMoment(0, 0), 1.0);
    EXPECT_NE(m.CentralMoment(2, 2), m.CentralMoment(1, 1));
}

} // namespace
} // namespace qm
