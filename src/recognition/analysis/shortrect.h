// The small geometry of page analysis: rectangles of four signed 16-bit edges (right and bottom
// exclusive), 16-bit points, position-and-size rectangles and inclusive ranges.
#pragma once

#include <cstdint>

namespace qm {

struct TShortRect
{
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;

    int IsEmpty() const { return (left >= right || top >= bottom) ? 1 : 0; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Edges are truncated to 16 bits.
    void Set(int l, int t, int r, int b)
    {
        left = std::int16_t(l);
        top = std::int16_t(t);
        right = std::int16_t(r);
        bottom = std::int16_t(b);
    }
    int Offset(int dx, int dy)
    {
        Set(left + dx, top + dy, right + dx, bottom + dy);
        return 1;
    }
    bool operator==(const TShortRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const TShortRect& o) const { return !(*this == o); }
};

struct TShortPoint
{
    std::int16_t x;
    std::int16_t y;

    bool operator==(const TShortPoint& o) const { return x == o.x && y == o.y; }
};

// x, y, width, height as 32-bit values.
struct TRectXYWH
{
    int x;
    int y;
    int width;
    int height;

    // left = x, top = y, right = x + width, bottom = y + height, each truncated to 16 bits.
    TShortRect ToShortRect() const
    {
        TShortRect r;
        r.Set(x, y, x + width, y + height);
        return r;
    }
};

// Both ends inclusive.
struct TRunRange
{
    int lo;
    int hi;

    bool operator==(const TRunRange& o) const { return lo == o.lo && hi == o.hi; }
};

// A row run packed as its start (low 32 bits) and its last pixel (high 32 bits).
inline std::uint64_t PackRowRun(int start, int last)
{
    return std::uint64_t(std::uint32_t(start)) | (std::uint64_t(std::uint32_t(last)) << 32);
}
inline int RowRunStart(std::uint64_t run)
{
    return int(std::int32_t(std::uint32_t(run)));
}
inline int RowRunLast(std::uint64_t run)
{
    return int(std::int32_t(std::uint32_t(run >> 32)));
}

// out = a ∩ b: 1 when not empty; 0 without writing when a or b is empty.
int IntersectShortRects(TShortRect& out, const TShortRect& a, const TShortRect& b);
// out = the smallest rectangle holding a and b: 1; 0 without writing when a or b is empty.
int UnionNonEmptyShortRects(TShortRect& out, const TShortRect& a, const TShortRect& b);
// 1 when both are not empty and an end of one lies in [left, right) of the other.
int ShortRectsOverlapX(const TShortRect& a, const TShortRect& b);

} // namespace qm
