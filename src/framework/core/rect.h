// Integer geometry in the Win32 manner: CPoint, CSize and CRect, with conversions to and from Qt.
// A CRect's right and bottom edges are exclusive: from left 0 to right 10 is 10 units wide.
#pragma once

#include "framework/core/wintypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// A declaration is enough here, since QRegion appears only as a reference parameter and a return
// type.
class QRegion;

namespace qm {

struct POINT
{
    LONG x;
    LONG y;
};

struct SIZE
{
    LONG cx;
    LONG cy;
};

// The constructors of CRect fill these fields by position, so their order matters. Nothing forces
// left <= right or top <= bottom.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Adds no fields to SIZE, so passing a CSize where a SIZE is taken by value loses nothing.
class CSize : public SIZE
{
public:
    constexpr CSize()
        : SIZE { 0, 0 }
    {
    }
    constexpr CSize(int initCX, int initCY)
        : SIZE { initCX, initCY }
    {
    }
    constexpr CSize(SIZE initSize)
        : SIZE(initSize)
    {
    }
    // Taken as it is: a default QSize, which is invalid, becomes (-1, -1) and not (0, 0).
    CSize(const QSize& size)
        : SIZE { size.width(), size.height() }
    {
    }

    QSize ToQSize() const { return QSize(cx, cy); }

    bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const { return !(*this == size); }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    CSize& operator+=(SIZE size)
    {
        cx += size.cx;
        cy += size.cy;
        return *this;
    }
    CSize& operator-=(SIZE size)
    {
        cx -= size.cx;
        cy -= size.cy;
        return *this;
    }
};

class CPoint : public POINT
{
public:
    constexpr CPoint()
        : POINT { 0, 0 }
    {
    }
    constexpr CPoint(int initX, int initY)
        : POINT { initX, initY }
    {
    }
    constexpr CPoint(POINT initPt)
        : POINT(initPt)
    {
    }
    // Explicit, so that a size is not silently taken for a position; the operators below treat the
    // two differently.
    constexpr explicit CPoint(SIZE initSize)
        : POINT { initSize.cx, initSize.cy }
    {
    }
    CPoint(const QPoint& point)
        : POINT { point.x(), point.y() }
    {
    }
    // x from the low 16 bits, y from the high 16 bits, both signed.
    constexpr explicit CPoint(DWORD dwPoint)
        : POINT { static_cast<std::int16_t>(dwPoint & 0xFFFF), static_cast<std::int16_t>(dwPoint >> 16) }
    {
    }

    QPoint ToQPoint() const { return QPoint(x, y); }

    void SetPoint(int newX, int newY)
    {
        x = newX;
        y = newY;
    }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }

    bool operator==(POINT point) const { return x == point.x && y == point.y; }
    bool operator!=(POINT point) const { return !(*this == point); }
    CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
    CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
    // The difference of two points is a distance: (7, 5) - (3, 1) gives the size (4, 4). Taking a
    // SIZE away, as above, gives another point.
    CSize operator-(POINT point) const { return CSize(x - point.x, y - point.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint& operator+=(POINT point)
    {
        Offset(point.x, point.y);
        return *this;
    }
    CPoint& operator+=(SIZE size)
    {
        Offset(size.cx, size.cy);
        return *this;
    }
    CPoint& operator-=(POINT point)
    {
        Offset(-point.x, -point.y);
        return *this;
    }
    CPoint& operator-=(SIZE size)
    {
        Offset(-size.cx, -size.cy);
        return *this;
    }
};

class CRect : public RECT
{
public:
    constexpr CRect()
        : RECT { 0, 0, 0, 0 }
    {
    }
    constexpr CRect(int l, int t, int r, int b)
        : RECT { l, t, r, b }
    {
    }
    constexpr CRect(const RECT& rect)
        : RECT(rect)
    {
    }
    // The second point lies just outside the rectangle, as PtInRect tests it.
    constexpr CRect(POINT topLeft, POINT bottomRight)
        : RECT { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y }
    {
    }
    constexpr CRect(POINT point, SIZE size)
        : RECT { point.x, point.y, point.x + size.cx, point.y + size.cy }
    {
    }
    // Uses x + width because QRect::right() is inclusive: a QRect at x 2 with width 10 has right()
    // 11, but the right edge here is 12.
    CRect(const QRect& rect)
        : RECT { rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height() }
    {
    }
    // The bounding rectangle of the region.
    explicit CRect(const QRegion& region);

    CRect& operator=(const RECT& rect)
    {
        RECT::operator=(rect);
        return *this;
    }

    // Lets a CRect be passed where a pointer is expected. The pointer is to this object itself, so
    // writes through it change the rectangle and it must not outlive it.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // Goes through the width and height to keep the size: edges 2 and 12 give a QRect of width 10,
    // which the QRect constructor turns back into 2 and 12.
    QRect ToQRect() const { return QRect(QPoint(left, top), QSize(Width(), Height())); }
    // The top-left corner.
    QPoint ToQPoint() const { return QPoint(left, top); }
    QRegion ToQRegion() const;

    // Negative when the edges are crossed; NormalizeRect puts them in order.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half towards zero: edges 0 and 3 give 1, edges -3 and 0 give -1.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRect(POINT topLeft, POINT bottomRight)
    {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }

    // Crossed edges count as empty too: left 10 and right 0 give a width of -10. A rectangle with
    // all edges at 5 is empty but not null.
    BOOL IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Left and top belong to the rectangle, right and bottom do not, so a point on the border
    // between two adjacent rectangles is in just one of them.
    BOOL PtInRect(POINT point) const
    {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    CRect operator+(POINT point) const
    {
        CRect rect(*this);
        rect.OffsetRect(point);
        return rect;
    }
    CRect& operator+=(POINT point)
    {
        OffsetRect(point);
        return *this;
    }

    // Each side moves by the amount, so the width grows by twice dx: 10 wide inflated by 3 becomes
    // 16.
    void InflateRect(int dx, int dy) { InflateRect(dx, dy, dx, dy); }
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int dx, int dy) { DeflateRect(dx, dy, dx, dy); }
    // Nothing stops the edges from crossing: 0 to 4 deflated by 3 on both sides gives left 3 and
    // right 1, which IsRectEmpty reports as empty but NormalizeRect would turn into a rectangle 2
    // wide.
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }

    void MoveToX(int x)
    {
        // The right edge goes first because the shift needs the old left: 10 to 30 moved to 5
        // gives right 25, then left 5. With left set first the shift would be 0 and the width
        // would change.
        right += x - left;
        left = x;
    }
    void MoveToY(int y)
    {
        // Same order as in MoveToX: the shift is taken from the old top.
        bottom += y - top;
        top = y;
    }
    void MoveToXY(int x, int y)
    {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT point) { MoveToXY(point.x, point.y); }

    void NormalizeRect();

    // Compares edges, not areas, so two empty rectangles with different edges are unequal.
    bool operator==(const RECT& rect) const
    {
        return left == rect.left && top == rect.top && right == rect.right && bottom == rect.bottom;
    }
    bool operator!=(const RECT& rect) const { return !(*this == rect); }

    // The overlap of the two; all edges 0 and a result of 0 when they do not overlap (touching
    // rectangles do not).
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2);
    // This rectangle may be its own source, since IntersectRect works the result out in a local
    // before storing it. Without an overlap the old edges are lost and all become 0.
    CRect& operator&=(const RECT& rect)
    {
        IntersectRect(this, &rect);
        return *this;
    }
    // The smallest rectangle holding both; an empty rectangle takes no part. 0 when both are empty.
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2);
    // Suits gathering bounds from a default CRect: the empty start is ignored, so adding (10, 10,
    // 20, 20) gives exactly that and not (0, 0, 20, 20). When both are empty, the edges here are
    // reset to 0.
    CRect& operator|=(const RECT& rect)
    {
        UnionRect(this, &rect);
        return *this;
    }
    // The bounding rectangle of what remains of lpRectSrc1 after taking away lpRectSrc2; 0 when
    // nothing remains, and this rectangle then keeps its edges. See the definition for how edges
    // are read.
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2);
};

} // namespace qm
