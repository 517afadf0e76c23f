// The vertical stroke tracer on drawn strokes: whole runs, halved ends, one bridged gap each way,
// and slanted strokes followed to their real ends.
#include "recognition/analysis/rleimage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct StrokePage
{
    TBilevelBitmapInfo info;
    std::int16_t unit6 = 50; // 300 dpi
    std::int16_t unit = 4;
    std::unique_ptr<CRleImage> rle;

    explicit StrokePage(const test::TestPage& page)
    {
        info = page.Info(true);
        const std::vector<BYTE> bits = page.Pack(true);
        rle = std::make_unique<CRleImage>(&info, &unit6, &unit);
        std::size_t a = 0, b = 0;
        info.EncodeRows(bits.data(), rle->m_hRows, rle->m_pRows, a);
        info.EncodeColumns(bits.data(), rle->m_hColumns, rle->m_pColumns, b);
    }

    void Trace(int l, int t, int r, int b, int g, TShortPoint& top, TShortPoint& bottom) const
    {
        TShortRect rect;
        rect.Set(l, t, r, b);
        EXPECT_EQ(rle->TraceVerticalStroke(rect, g, top, bottom), 1);
    }
};

TEST(StrokeTracer, StraightRunsAndHalvedEnds)
{
    test::TestPage page(60, 120);
    page.VLine(20, 15, 65, 1); // from 5 above the rectangle to 5 below
    page.VLine(40, 30, 80, 1); // starts inside, reaches 20 below
    const StrokePage p(page);
    TShortPoint top {}, bottom {};
    p.Trace(15, 20, 25, 60, 0, top, bottom);
    EXPECT_EQ(top, (TShortPoint { 20, 15 }));
    EXPECT_EQ(bottom, (TShortPoint { 20, 65 }));
    for (int g : { 0, 5 }) {
        p.Trace(35, 20, 45, 60, g, top, bottom);
        EXPECT_EQ(top, (TShortPoint { 40, 30 })) << g;
        EXPECT_EQ(bottom, (TShortPoint { 40, 70 })) << g; // counted as reaching 10 below
    }
    // Nothing in the rectangle: the empty run of column 0.
    p.Trace(50, 20, 58, 60, 3, top, bottom);
    EXPECT_EQ(top, (TShortPoint { 0, 0 }));
    EXPECT_EQ(bottom, (TShortPoint { 0, 0 }));
}

TEST(StrokeTracer, OneGapIsBridgedEachWay)
{
    test::TestPage page(60, 200);
    page.VLine(30, 0, 30, 1);
    page.VLine(30, 33, 60, 1);
    page.VLine(30, 63, 120, 1); // the run found in the rectangle
    page.VLine(30, 123, 150, 1);
    page.VLine(30, 153, 180, 1);
    const StrokePage p(page);
    TShortPoint top {}, bottom {};
    p.Trace(25, 70, 35, 110, 4, top, bottom);
    EXPECT_EQ(top, (TShortPoint { 30, 33 }));
    EXPECT_EQ(bottom, (TShortPoint { 30, 150 }));
    // Gaps as long as g are not bridged.
    p.Trace(25, 70, 35, 110, 3, top, bottom);
    EXPECT_EQ(top, (TShortPoint { 30, 63 }));
    EXPECT_EQ(bottom, (TShortPoint { 30, 120 }));
}

TEST(StrokeTracer, SlantedStrokesAreFollowedThroughNeighbouringColumns)
{
    // Three columns wide, one column to the right every 20 rows, rows 20 .. 219.
    test::TestPage page(100, 260);
    for (int y = 20; y < 220; ++y)
        page.FillRect(50 + (y - 20) / 20, y, 53 + (y - 20) / 20, y + 1);
    const StrokePage p(page);
    TShortPoint top {}, bottom {};
    p.Trace(52, 100, 60, 140, 0, top, bottom);
    EXPECT_EQ(top.y, 20);
    EXPECT_GE(top.x, 50);
    EXPECT_LE(top.x, 52);
    EXPECT_EQ(bottom.y, 220);
    EXPECT_GE(bottom.x, 59);
    EXPECT_LE(bottom.x, 61);
}

TEST(StrokeTracer, TheNeighbourToFollowIsChosenByDistanceLengthAndSide)
{
    TShortPoint top {}, bottom {};
    {
        // The next column's run is too short to follow, but the one beyond starts far enough
        // above it (more than thr = 38 rows) to be taken at distance 2.
        test::TestPage page(100, 260);
        page.VLine(50, 100, 200, 1);
        page.VLine(51, 85, 101, 1);
        page.VLine(52, 40, 200, 1);
        const StrokePage p(page);
        p.Trace(50, 120, 51, 180, 0, top, bottom);
        EXPECT_EQ(top, (TShortPoint { 52, 40 }));
    }
    {
        // Without the far start the short neighbour ends the climb where the stroke starts.
        test::TestPage page(100, 260);
        page.VLine(50, 100, 200, 1);
        page.VLine(51, 85, 101, 1);
        page.VLine(52, 60, 200, 1);
        const StrokePage p(page);
        p.Trace(50, 120, 51, 180, 0, top, bottom);
        EXPECT_EQ(top, (TShortPoint { 50, 100 }));
    }
    {
        // Runs of equal length on both sides: the left one.
        test::TestPage page(100, 260);
        page.VLine(50, 100, 200, 1);
        page.VLine(49, 60, 200, 1);
        page.VLine(51, 60, 200, 1);
        const StrokePage p(page);
        p.Trace(50, 120, 51, 180, 0, top, bottom);
        EXPECT_EQ(top, (TShortPoint { 49, 60 }));
        EXPECT_EQ(bottom, (TShortPoint { 50, 200 }));
    }
    {
        // Only the right side has ink: it is followed up and down.
        test::TestPage page(100, 260);
        page.VLine(50, 100, 200, 1);
        page.VLine(51, 40, 240, 1);
        const StrokePage p(page);
        p.Trace(50, 120, 51, 180, 0, top, bottom);
        EXPECT_EQ(top, (TShortPoint { 51, 40 }));
        EXPECT_EQ(bottom, (TShortPoint { 51, 240 }));
    }
}

} // namespace
} // namespace qm
