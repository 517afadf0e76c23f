/*
 * Checks the point, size and rectangle types against results worked out by hand, then the length
 * unit conversions and the paper sizes. A rectangle is four edges, with the right and bottom ones
 * just outside its area; SubtractRect departs from this and reads edges as inclusive. The set
 * operations run from tables of cases, on a target preset to another value, so that both a write
 * and the lack of one can be seen.
 */
#include "framework/core/lengthunits.h"
#include "framework/core/rect.h"

#include <gtest/gtest.h>

#include <QRegion>

#include <ostream>

namespace qm {

// GoogleTest finds this function through the namespace of CRect, so it must stay outside the
// unnamed namespace below. Failed comparisons and the traces then show the four edges.
void PrintTo(const CRect& rect, std::ostream* os)
{
    *os << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}

namespace {

TEST(Geometry, QtConversions)
{
    const CRect rect(QRect(0, 0, 10, 5));
    EXPECT_EQ(rect, CRect(0, 0, 10, 5));
    EXPECT_EQ(rect.ToQRect(), QRect(0, 0, 10, 5));
    // QRect takes a position and a size, CRect takes edges: x -3 with width 7 gives the right edge
    // 4. QRect::right() would give 3, one less than left + width.
    EXPECT_EQ(CRect(QRect(-3, 4, 7, 2)).ToQRect(), QRect(-3, 4, 7, 2));
    EXPECT_EQ(CRect(2, 3, 8, 9).ToQPoint(), QPoint(2, 3));
    // A region turns into its bounding rectangle. The second part ends at 5 + 1 = 6 and 6 + 1 = 7,
    // which become the right and bottom edges.
    EXPECT_EQ(CRect(QRegion(QRect(1, 1, 2, 2)) + QRegion(QRect(5, 6, 1, 1))), CRect(1, 1, 6, 7));
    EXPECT_EQ(CRect(1, 2, 4, 6).ToQRegion(), QRegion(QRect(1, 2, 3, 4)));

    EXPECT_EQ(CPoint(QPoint(-4, 9)), CPoint(-4, 9));
    EXPECT_EQ(CPoint(-4, 9).ToQPoint(), QPoint(-4, 9));
    EXPECT_EQ(CSize(QSize(3, 7)), CSize(3, 7));
    EXPECT_EQ(CSize(3, 7).ToQSize(), QSize(3, 7));
}

TEST(Geometry, PointFromPackedValue)
{
    struct Case
    {
        DWORD dwPacked;
        int x;
        int y;
    };
    // The low 16 bits are x and the high 16 bits are y, each read as signed. 0x80007FFF splits
    // into 0x7FFF = 32767 and 0x8000 = -32768; read as unsigned, 0xFFFF would give 65535 instead
    // of -1.
    const Case cases[] = {
        { 0xFFFF0001u, 1, -1 },
        { 0x0001FFFFu, -1, 1 },
        { 0x80007FFFu, 32767, -32768 },
        { 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwPacked);
        EXPECT_EQ(CPoint(c.dwPacked), CPoint(c.x, c.y));
    }
}

TEST(Geometry, PointAndSizeArithmetic)
{
    CPoint point(3, 4);
    EXPECT_EQ(point + CSize(1, 2), CPoint(4, 6));
    EXPECT_EQ(point + CPoint(1, 2), CPoint(4, 6));
    // The difference of two points is a size, not a point, and may be negative.
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 7), CSize(3, -2));
    EXPECT_EQ(-point, CPoint(-3, -4));
    point += CSize(1, 1);
    point -= CPoint(10, 10);
    EXPECT_EQ(point, CPoint(-6, -5));
    point.Offset(6, 5);
    EXPECT_EQ(point, CPoint(0, 0));
    point.SetPoint(-7, 8);
    EXPECT_EQ(point, CPoint(-7, 8));
    EXPECT_EQ(CSize(5, 6) - CSize(1, 8), CSize(4, -2));
}

// The left and top edges belong to the rectangle. With edges 0 and 10, x runs from 0 to 9, so
// rectangles that touch share no point.
TEST(Geometry, PtInRectExcludesRightAndBottomEdges)
{
    const CRect rect(0, 0, 10, 5);
    struct Case
    {
        CPoint point;
        BOOL bInside;
    };
    const Case cases[] = {
        { { 0, 0 }, TRUE },
        { { 9, 4 }, TRUE },
        { { 10, 0 }, FALSE },
        { { 0, 5 }, FALSE },
        { { -1, 2 }, FALSE },
        { { 3, -1 }, FALSE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(rect.PtInRect(c.point), c.bInside);
    }
}

TEST(Geometry, RectMeasuresAndMoves)
{
    CRect rect(2, 3, 12, 8);
    EXPECT_EQ(rect.Width(), 10);
    EXPECT_EQ(rect.Height(), 5);
    EXPECT_EQ(rect.Size(), CSize(10, 5));
    // The vertical centre (3 + 8) / 2 = 5.5 is cut to 5.
    EXPECT_EQ(rect.CenterPoint(), CPoint(7, 5));
    EXPECT_EQ(CRect(-3, -3, 0, 0).CenterPoint(), CPoint(-1, -1)); // truncated towards zero
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));

    // From here on each step works on the result of the one before, so changing one call shifts
    // the numbers after it. The move calls keep width and height.
    rect.MoveToXY(CPoint(-1, 0));
    EXPECT_EQ(rect, CRect(-1, 0, 9, 5));
    rect.OffsetRect(1, 2);
    EXPECT_EQ(rect, CRect(0, 2, 10, 7));
    EXPECT_EQ(rect + CPoint(1, 1), CRect(1, 3, 11, 8));
    // The four amounts push left, top, right and bottom outwards: 0 - 1, 2 - 2, 10 + 3, 7 + 4. The
    // two-argument forms apply one amount to left and right and the other to top and bottom.
    rect.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(rect, CRect(-1, 0, 13, 11));
    rect.DeflateRect(1, 2);
    EXPECT_EQ(rect, CRect(0, 2, 12, 9));
    rect.InflateRect(2, 1);
    EXPECT_EQ(rect, CRect(-2, 1, 14, 10));
    rect.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(rect, CRect(-1, 3, 11, 6));
    rect.MoveToX(5);
    EXPECT_EQ(rect, CRect(5, 3, 17, 6));
    rect.MoveToY(-2);
    EXPECT_EQ(rect, CRect(5, -2, 17, 1));
    rect.MoveToXY(0, 0);
    EXPECT_EQ(rect, CRect(0, 0, 12, 3));
    rect.SetRect(CPoint(1, 2), CPoint(3, 4));
    EXPECT_EQ(rect, CRect(1, 2, 3, 4));
    rect.SetRectEmpty();
    EXPECT_TRUE(rect.IsRectNull());

    // With left beyond right and top beyond bottom the rectangle counts as empty until
    // NormalizeRect swaps the edges.
    CRect inverted(10, 8, 2, 3);
    EXPECT_TRUE(inverted.IsRectEmpty());
    inverted.NormalizeRect();
    EXPECT_EQ(inverted, CRect(2, 3, 10, 8));
    EXPECT_FALSE(inverted.IsRectEmpty());
    // Empty means no width or no height, null means all four edges are zero. This one has no
    // height but lies at 4, 4, so it is empty and not null.
    EXPECT_TRUE(CRect(4, 4, 9, 4).IsRectEmpty());
    EXPECT_FALSE(CRect(4, 4, 9, 4).IsRectNull());
    EXPECT_TRUE(CRect().IsRectNull());
}

struct RectOpCase
{
    CRect a;
    CRect b;
    // What the target holds after the call, also when the call returns FALSE.
    CRect expected;
    BOOL bResult;
};

TEST(Geometry, IntersectRect)
{
    const RectOpCase cases[] = {
        { { 0, 0, 10, 10 }, { 5, 5, 15, 15 }, { 5, 5, 10, 10 }, TRUE },
        { { 0, 0, 10, 10 }, { 2, 3, 4, 5 }, { 2, 3, 4, 5 }, TRUE },
        { { 0, 0, 10, 10 }, { 10, 0, 20, 10 }, { 0, 0, 0, 0 }, FALSE }, // touching at the right edge
        { { 0, 0, 10, 10 }, { 0, 10, 10, 20 }, { 0, 0, 0, 0 }, FALSE }, // touching at the bottom edge
        { { 0, 0, 10, 10 }, { 20, 20, 30, 30 }, { 0, 0, 0, 0 }, FALSE },
    };
    for (const RectOpCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.b));
        // Starts non-empty to show that a failed intersection sets the target to zeros.
        CRect result(1, 1, 2, 2);
        EXPECT_EQ(result.IntersectRect(&c.a, &c.b), c.bResult);
        EXPECT_EQ(result, c.expected);
        // Here the target is also the first operand, so an edge written early must not spoil one
        // still to be read.
        CRect self(c.a);
        self &= c.b;
        EXPECT_EQ(self, c.expected);
    }
}

TEST(Geometry, UnionRect)
{
    // Only rectangles with positive width and height count. The fourth row takes the outermost
    // edges of both: left 0, top -1, right 6, bottom 2. If neither counts, the target becomes all
    // zeros and the result is FALSE.
    const RectOpCase cases[] = {
        { { 0, 0, 0, 0 }, { 1, 2, 3, 4 }, { 1, 2, 3, 4 }, TRUE },
        { { 1, 2, 3, 4 }, { 5, 5, 5, 9 }, { 1, 2, 3, 4 }, TRUE }, // zero width takes no part
        { { 9, 0, 0, 9 }, { 5, 5, 6, 9 }, { 5, 5, 6, 9 }, TRUE }, // inverted takes no part
        { { 0, 0, 2, 2 }, { 5, -1, 6, 1 }, { 0, -1, 6, 2 }, TRUE },
        { { 3, 3, 3, 3 }, { 9, 0, 0, 9 }, { 0, 0, 0, 0 }, FALSE },
    };
    for (const RectOpCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a));
        CRect result(7, 7, 8, 8);
        EXPECT_EQ(result.UnionRect(&c.a, &c.b), c.bResult);
        EXPECT_EQ(result, c.expected);
        CRect self(c.a);
        self |= c.b;
        EXPECT_EQ(self, c.expected);
    }
}

TEST(Geometry, SubtractRectReadsEdgesAsInclusive)
{
    const CRect a(0, 0, 10, 10);
    // Something is cut off only if b spans the full width or height of a and covers one side. The
    // edges of b belong to b, so cutting 0 to 5 leaves a top of 6, cutting from 5 on leaves a
    // bottom of 4, and cutting columns 0 to 4 leaves a left of 5.
    const RectOpCase cases[] = {
        { a, { 0, 0, 10, 10 }, { 1, 2, 3, 4 }, FALSE }, // covered: target unchanged
        { a, { -5, -5, 20, 20 }, { 1, 2, 3, 4 }, FALSE },
        { a, { 0, 0, 10, 5 }, { 0, 6, 10, 10 }, TRUE }, // top half: top is b's bottom + 1
        { a, { 0, 5, 10, 10 }, { 0, 0, 10, 4 }, TRUE }, // bottom half
        { a, { 0, 0, 4, 10 }, { 5, 0, 10, 10 }, TRUE }, // left part
        { a, { 3, 3, 6, 6 }, { 0, 0, 10, 10 }, TRUE }, // a hole keeps the bounds
        { a, { 20, 20, 30, 30 }, { 0, 0, 10, 10 }, TRUE },
    };
    for (const RectOpCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.b));
        // Matches the expected rectangle of the covered rows: FALSE leaves the target as it was
        // here, while the intersection and union above clear it.
        CRect result(1, 2, 3, 4);
        EXPECT_EQ(result.SubtractRect(&c.a, &c.b), c.bResult);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(LengthUnitsTest, ConversionsByUnitPair)
{
    struct Case
    {
        double value;
        int nFrom;
        int nTo;
        // Pixels per inch or per metre, depending on the other unit. It plays no part between
        // inches and metres.
        int nPerUnit;
        double result;
    };
    // 600 pixels at 300 per inch are 2 inches, and 2 inches are 2 * 0.0254 = 0.0508 metres. Equal
    // units return the value unchanged, even for unit number 5. Unit 3 or -1 on one side only
    // gives 0, and so does a density of 0 where the conversion would divide by it.
    const Case cases[] = {
        { 600, UNIT_PIXELS, UNIT_INCHES, 300, 2 },
        { 11811, UNIT_PIXELS, UNIT_METRES, 11811, 1 },
        { 2, UNIT_INCHES, UNIT_PIXELS, 300, 600 },
        { 0.5, UNIT_METRES, UNIT_PIXELS, 1000, 500 },
        { 2, UNIT_INCHES, UNIT_METRES, 0, 0.0508 },
        { 0.0508, UNIT_METRES, UNIT_INCHES, 0, 2 },
        { 7.5, 5, 5, 0, 7.5 },
        { 7.5, UNIT_PIXELS, UNIT_PIXELS, 0, 7.5 },
        { 7.5, 3, UNIT_INCHES, 300, 0 },
        { 7.5, UNIT_PIXELS, -1, 300, 0 },
        { 600, UNIT_PIXELS, UNIT_INCHES, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ConvertUnits(c.value, c.nFrom, c.nTo, c.nPerUnit), c.result)
            << c.value << " " << c.nFrom << "->" << c.nTo;
}

TEST(LengthUnitsTest, PaperSizes)
{
    // 8.5 by 11 and 8.5 by 14 are the US letter and legal formats in inches. Number 3 has the same
    // height as number 0.
    EXPECT_DOUBLE_EQ(GetPaperWidth(0), 8.5);
    EXPECT_DOUBLE_EQ(GetPaperHeight(0), 11);
    EXPECT_DOUBLE_EQ(GetPaperWidth(1), 8.284);
    EXPECT_DOUBLE_EQ(GetPaperHeight(1), 11.716);
    EXPECT_DOUBLE_EQ(GetPaperWidth(2), 8.5);
    EXPECT_DOUBLE_EQ(GetPaperHeight(2), 14);
    EXPECT_DOUBLE_EQ(GetPaperHeight(3), 11);
}

} // namespace
} // namespace qm
