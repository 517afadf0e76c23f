// Gaps, overlaps, segment crossings, the fuzzy score and the text forms.
#include "recognition/analysis/fuzzyfeatures.h"
#include "recognition/detect/rectfunctions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(RectFunctions, GapsAndOverlapsCountInclusivePixels)
{
    struct Case
    {
        TRectXYWH a, b;
        int hGap, hOverlap, vGap, vOverlap, area;
    };
    const Case cases[] = {
        // Touching columns: one column apart, none shared.
        { { 0, 0, 10, 10 }, { 10, 0, 5, 10 }, 1, 0, 0, 10, 0 },
        { { 0, 0, 10, 10 }, { 9, 0, 5, 10 }, 0, 1, 0, 10, 10 },
        // b inside a.
        { { 0, 0, 10, 10 }, { 2, 3, 4, 4 }, 0, 4, 0, 4, 16 },
        // Shared columns, rows apart: no area.
        { { 0, 0, 10, 10 }, { 2, 15, 4, 4 }, 0, 4, 6, 0, 0 },
        // b left of a.
        { { 20, 0, 10, 10 }, { 5, 0, 5, 10 }, 11, 0, 0, 10, 0 },
        // Rows shared in part, b above a.
        { { 0, 10, 10, 10 }, { 0, 4, 10, 8 }, 0, 10, 0, 2, 20 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HorizontalGap(c.a, c.b), c.hGap);
        EXPECT_EQ(HorizontalGap(c.b, c.a), c.hGap);
        EXPECT_EQ(HorizontalOverlap(c.a, c.b), c.hOverlap);
        EXPECT_EQ(HorizontalOverlap(c.b, c.a), c.hOverlap);
        EXPECT_EQ(VerticalGap(c.a, c.b), c.vGap);
        EXPECT_EQ(VerticalOverlap(c.a, c.b), c.vOverlap);
        EXPECT_EQ(VerticalOverlap(c.b, c.a), c.vOverlap);
        EXPECT_EQ(RectOverlapArea(c.a, c.b), c.area);
    }
    TRectXYWH r { 10, 20, 5, 6 };
    InflateXYWH(r, 2, 3);
    EXPECT_EQ(RectToText(r), CString("[8 17 9 12]"));
}

TEST(RectFunctions, SegmentsIntersect)
{
    struct Case
    {
        CPoint a, b, c, d;
        bool hit;
        BYTE parallel;
    };
    const Case cases[] = {
        // Collinear horizontal segments overlapping in x.
        { { 0, 5 }, { 10, 5 }, { 5, 5 }, { 20, 5 }, true, 1 },
        // Parallel on different rows: refused by the row ranges.
        { { 0, 5 }, { 10, 5 }, { 0, 6 }, { 10, 6 }, false, 0 },
        // An X.
        { { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, true, 0 },
        // A vertical segment crossing a slanted one (both orders).
        { { 5, 0 }, { 5, 10 }, { 0, 2 }, { 10, 8 }, true, 0 },
        { { 0, 2 }, { 10, 8 }, { 5, 0 }, { 5, 10 }, true, 0 },
        // Apart in x.
        { { 0, 0 }, { 4, 4 }, { 5, 0 }, { 9, 4 }, false, 0 },
        // Parallel slanted segments a row apart, within each other's ranges: not on one line.
        { { 0, 0 }, { 10, 10 }, { 0, 1 }, { 10, 11 }, false, 1 },
        // Collinear slanted segments that overlap.
        { { 0, 0 }, { 10, 10 }, { 5, 5 }, { 20, 20 }, true, 1 },
        // A vertical segment along a vertical one it reaches into, and one on the same column
        // ending above it.
        { { 5, 0 }, { 5, 10 }, { 5, 8 }, { 5, 20 }, true, 1 },
        { { 5, 0 }, { 5, 6 }, { 5, 8 }, { 5, 20 }, false, 0 },
        // Not parallel, but the slopes round to one float: their lines meet far off the page.
        { { 0, 0 }, { 40000, 40001 }, { 0, 1 }, { 40001, 40003 }, false, 0 },
    };
    for (const Case& c : cases) {
        BYTE parallel = 7;
        CPoint at(-1, -1);
        EXPECT_EQ(SegmentsIntersect(c.a, c.b, c.c, c.d, &parallel, &at), c.hit);
        if (c.hit) {
            EXPECT_EQ(parallel, c.parallel);
        } else {
            EXPECT_EQ(at, CPoint(-1, -1)); // the point is written on a hit only
        }
    }
    CPoint at;
    ASSERT_TRUE(SegmentsIntersect(CPoint(0, 0), CPoint(10, 10), CPoint(0, 10), CPoint(10, 0), nullptr, &at));
    EXPECT_EQ(at, CPoint(5, 5));
    ASSERT_TRUE(SegmentsIntersect(CPoint(5, 0), CPoint(5, 10), CPoint(0, 2), CPoint(10, 8), nullptr, &at));
    EXPECT_EQ(at, CPoint(5, 5));

    const TRectXYWH box { 10, 10, 10, 10 };
    EXPECT_TRUE(SegmentCrossesRect(box, CPoint(0, 15), CPoint(30, 15)));
    EXPECT_FALSE(SegmentCrossesRect(box, CPoint(12, 15), CPoint(17, 15))); // inside
    EXPECT_TRUE(SegmentCrossesRect(box, CPoint(0, 15), CPoint(15, 15))); // ends inside, crosses the left edge
}

TEST(RectFunctions, FuzzyTrapezoidScore)
{
    struct Case
    {
        double value;
        double score;
    };
    // Support 0..10, core 4..6, weight 2.
    const Case cases[] = { { 5, 1.0 }, { 2, 0.5 }, { 8, 0.5 }, { -1, 0.0 }, { 11, 0.0 }, { 10, 0.0 } };
    for (const Case& c : cases) {
        TFuzzyFeature records[2] = { { 2, 0, 10, 4, 6, c.value, -1 }, { 0, 0, 0, 0, 0, 0, 0 } };
        EXPECT_DOUBLE_EQ(FuzzyTrapezoidScore(records, 2), c.score) << c.value;
        EXPECT_DOUBLE_EQ(records[1].value, c.score);
        EXPECT_DOUBLE_EQ(records[1].membership, c.score);
    }
    // A core that starts at the support: the rising side is a step scored one half.
    TFuzzyFeature step[2] = { { 1, 4, 10, 4.000001, 6, 4.0000005, 0 }, {} };
    EXPECT_DOUBLE_EQ(FuzzyTrapezoidScore(step, 2), 0.5);
    // No weight at all: the score is 0.
    TFuzzyFeature weightless[2] = { { 0, 0, 10, 4, 6, 5, 0 }, {} };
    EXPECT_DOUBLE_EQ(FuzzyTrapezoidScore(weightless, 2), 0.0);
    EXPECT_DOUBLE_EQ(weightless[0].membership, 1.0);
    TFuzzyFeature none[1] = { { 1, 0, 1, 0, 1, 0, 0 } };
    EXPECT_DOUBLE_EQ(FuzzyTrapezoidScore(none, 1), 0.0);
    EXPECT_EQ(PointToText(3, 4), CString("[3 4]"));
    EXPECT_EQ(RectToText({ 3, 4, 10, 20 }), CString("[3 4 10 20]"));
}

} // namespace
} // namespace qm
