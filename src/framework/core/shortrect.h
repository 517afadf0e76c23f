// Small integer geometry shared by page images and page analysis: rectangles of four signed 16-bit
// edges (right and bottom exclusive), 16-bit points, position-and-size rectangles, and their
// conversions to and from CRect.
#pragma once

#include "framework/core/rect.h"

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
    // CRect(x, y, x + width, y + height).
    CRect ConvertXYWHToCRect() const { return CRect(x, y, x + width, y + height); }
    // (left, top, width, height) of the rectangle.
    static TRectXYWH ConvertCRectToXYWH(const CRect& rect)
    {
        return TRectXYWH { rect.left, rect.top, rect.Width(), rect.Height() };
    }
};

// The free forms of the member conversions.
inline CRect XYWHToCRect(const TRectXYWH& rect)
{
    return rect.ConvertXYWHToCRect();
}

inline TRectXYWH CRectToXYWH(const CRect& rect)
{
    return TRectXYWH::ConvertCRectToXYWH(rect);
}

// (x, y, x + width, y + height), each truncated to 16 bits.
inline TShortRect XYWHToShortRect(const TRectXYWH& rect)
{
    return rect.ToShortRect();
}

// Copies the two coordinates.
inline void CopyPoint(const CPoint& from, CPoint& to)
{
    to.x = from.x;
    to.y = from.y;
}

} // namespace qm
