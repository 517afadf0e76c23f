/*
 * Measures how two boxes lie to each other and whether segments meet. The box functions reduce
 * each axis to a pair of ranges, given by start and length, and share two range helpers; the
 * segment tests work on end points that belong to the segment. Nothing is stored between calls.
 */
#include "recognition/detect/rectfunctions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {

namespace {

int GapOf(int a, int aLength, int b, int bLength)
{
    // The gap is the distance between the nearest pixels, so ranges that touch are 1 apart: 0 to 9
    // and 10 to 14 give 1. Only a shared pixel gives 0.
    if (b + bLength - 1 < a)
        return a - (b + bLength - 1);
    if (a + aLength - 1 < b)
        return b - (a + aLength - 1);
    return 0;
}

// The shared length, negative when the ranges are apart.
int SignedOverlapOf(int a, int aLength, int b, int bLength)
{
    // The range that starts later sets the start of the overlap, the earlier end its end. Ranges
    // of length 10 at 0 and length 3 at 5 share 3; with the second at 15 the result is -5.
    if (b < a)
        return a + aLength >= b + bLength ? b + bLength - a : aLength;
    return b + bLength >= a + aLength ? a + aLength - b : bLength;
}

} // namespace

int HorizontalGap(const TRectXYWH& a, const TRectXYWH& b)
{
    return GapOf(a.x, a.width, b.x, b.width);
}

int VerticalGap(const TRectXYWH& a, const TRectXYWH& b)
{
    return GapOf(a.y, a.height, b.y, b.height);
}

int HorizontalOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return std::max(SignedOverlapOf(a.x, a.width, b.x, b.width), 0);
}

int VerticalOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return std::max(SignedOverlapOf(a.y, a.height, b.y, b.height), 0);
}

int RectOverlapArea(const TRectXYWH& a, const TRectXYWH& b)
{
    const int w = SignedOverlapOf(a.x, a.width, b.x, b.width);
    const int h = SignedOverlapOf(a.y, a.height, b.y, b.height);
    // The signs are tested first, since two negative overlaps would multiply to a positive area.
    return (w < 0 || h < 0) ? 0 : w * h;
}

void InflateXYWH(TRectXYWH& r, int dx, int dy)
{
    r.x -= dx;
    r.width += 2 * dx;
    r.y -= dy;
    r.height += 2 * dy;
}

bool SegmentsIntersect(CPoint a, CPoint b, CPoint c, CPoint d, BYTE* pParallel, CPoint* pPoint)
{
    // Both segments are put in left-to-right order, which the range tests below rely on. When
    // those tests already rule out a meeting, pParallel and pPoint are left unwritten.
    if (b.x < a.x)
        std::swap(a, b);
    if (d.x < c.x)
        std::swap(c, d);
    if (b.x < c.x || d.x < a.x)
        return false;
    if (std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    // Compares the slopes by cross products, without dividing, so vertical segments need no
    // special care. A segment of a single point makes both products 0 and counts as parallel.
    // pPoint is not set for parallel segments.
    const long long lhs = static_cast<long long>(d.x - c.x) * (b.y - a.y);
    const long long rhs = static_cast<long long>(d.y - c.y) * (b.x - a.x);
    if (lhs == rhs) {
        if (pParallel)
            *pParallel = 1;
        if (a.x == b.x) {
            const int lo = std::min(c.y, d.y);
            const int hi = std::max(c.y, d.y);
            return (a.y >= lo && a.y <= hi) || (b.y >= lo && b.y <= hi);
        }
        const long long l = static_cast<long long>(a.y - b.y) * (a.x + b.x - c.x - d.x);
        const long long r = static_cast<long long>(b.x - a.x) * (c.y + d.y - a.y - b.y);
        return l == r && (a.x >= c.x || d.x >= b.x);
    }
    if (pParallel)
        *pParallel = 0;
    if (a.x != b.x && c.x != d.x) {
        const float r = float(b.y - a.y) / float(b.x - a.x);
        // Each intercept is the mean over both end points. For (0,0)-(10,10) and (0,10)-(10,0) the
        // slopes are 1 and -1, the intercepts 0 and 10, and the crossing is 10 / 2 = 5.
        const float t = (float(a.y + b.y) - float(a.x + b.x) * r) * 0.5f;
        const float s = float(d.y - c.y) / float(d.x - c.x);
        const float u = (float(c.y + d.y) - float(c.x + d.x) * s) * 0.5f;
        // Slopes that differ by less than a float resolves meet nowhere the int range reaches.
        const float crossing = (u - t) / (r - s);
        // The negated comparison also turns away a NaN, which must not reach the conversion to
        // int.
        if (!(std::fabs(crossing) < 2.0e9f))
            return false;
        const int X = int(crossing);
        if (a.x <= X && X <= b.x && c.x <= X && X <= d.x) {
            if (pPoint)
                *pPoint = CPoint(X, int(float(X) * r + t));
            return true;
        }
        return false;
    }
    // At most one segment is vertical here, as two would have been parallel; swapping leaves a
    // single case to solve.
    if (c.x == d.x) {
        std::swap(a, c);
        std::swap(b, d);
    }
    // a-b is vertical, c-d is not.
    const int Y = (c.y + (d.y - c.y) * (2 * a.x - d.x - c.x) / (d.x - c.x) + d.y) / 2;
    if (Y >= std::min(a.y, b.y) && Y <= std::max(a.y, b.y)) {
        if (pPoint)
            *pPoint = CPoint(a.x, Y);
        return true;
    }
    return false;
}

bool SegmentCrossesRect(const TRectXYWH& r, CPoint p, CPoint q)
{
    // The sides run through the outermost pixels of the box. A segment wholly inside meets none of
    // them and gives false.
    const int x1 = r.x + r.width - 1;
    const int y1 = r.y + r.height - 1;
    return SegmentsIntersect(CPoint(r.x, r.y), CPoint(x1, r.y), p, q)
        || SegmentsIntersect(CPoint(r.x, y1), CPoint(x1, y1), p, q)
        || SegmentsIntersect(CPoint(x1, r.y), CPoint(x1, y1), p, q)
        || SegmentsIntersect(CPoint(r.x, r.y), CPoint(r.x, y1), p, q);
}

CString PointToText(unsigned int x, unsigned int y)
{
    CString text;
    text.Format("[%u %u]", x, y);
    return text;
}

CString RectToText(const TRectXYWH& r)
{
    CString text;
    text.Format("[%d %d %d %d]", r.x, r.y, r.width, r.height);
    return text;
}

} // namespace qm
