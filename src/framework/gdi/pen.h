// CPen: a pen described Win32-style (style, width, colour) and carried out by a QPen. The QPen is
// always solid, at least one pixel wide; the style is kept for GetLogPen and for
// CDC::Rectangle, which leaves the outline out for PS_NULL.
#pragma once

#include "framework/core/rect.h"
#include "framework/gdi/gdiobject.h"

#include <QPen>

namespace qm {

enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
};

struct LOGPEN
{
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

class CPen : public CGdiObject
{
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);

    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    // Takes style, the x of the width point and colour; the handle is left as it is.
    BOOL CreatePenIndirect(const LOGPEN* lpLogPen);
    BOOL GetLogPen(LOGPEN* pLogPen) const;
    // NULL_PEN only.
    BOOL CreateStockObject(int nIndex) override;

    const QPen& GetQPen() const { return m_pen; }
    int GetStyle() const { return m_nStyle; }
    float GetWidth() const { return m_fWidth; }

private:
    void Describe(int nPenStyle, float fWidth, COLORREF crColor);

    float m_fRed = 0;
    float m_fGreen = 0;
    float m_fBlue = 0;
    float m_fWidth = 0;
    int m_nStyle = PS_SOLID;
    QPen m_pen;
};

} // namespace qm
