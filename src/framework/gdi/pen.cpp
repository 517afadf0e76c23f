/*
 * Keeps a pen in two forms at once: plain fields that can be read back, and a QPen for drawing.
 * Describe fills both from style, width and colour for CreatePen and CreatePenIndirect. GetLogPen
 * answers from the fields, so it reports the width as given, even where the QPen was widened to
 * one pixel.
 */
#include "framework/gdi/pen.h"

#include "framework/gdi/colorref.h"

#include <algorithm>

namespace qm {

IMPLEMENT_DYNAMIC(CPen, CGdiObject)

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    CreatePen(nPenStyle, nWidth, crColor);
}

void CPen::Describe(int nPenStyle, float fWidth, COLORREF crColor)
{
    // Dividing by 256 is exact in a float, so GetLogPen gets the same byte back: 255 becomes
    // 0.99609375, and times 256 that is 255 again.
    m_fRed = GetRValue(crColor) / 256.0f;
    m_fGreen = GetGValue(crColor) / 256.0f;
    m_fBlue = GetBValue(crColor) / 256.0f;
    m_fWidth = fWidth;
    m_nStyle = nPenStyle;
    // At least one pixel: Qt's raster engine paints thinner pens with partial coverage, which
    // would lighten every one-pixel line.
    m_pen = QPen(ColorRefToQColor(crColor), std::max(qreal(fWidth), qreal(1.0)));
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    Describe(nPenStyle, float(nWidth), crColor);
    SetHandleToSelf();
    return TRUE;
}

BOOL CPen::CreatePenIndirect(const LOGPEN* lpLogPen)
{
    if (!lpLogPen)
        return FALSE;
    Describe(int(lpLogPen->lopnStyle), float(lpLogPen->lopnWidth.x), lpLogPen->lopnColor);
    return TRUE;
}

BOOL CPen::GetLogPen(LOGPEN* pLogPen) const
{
    if (!pLogPen)
        return FALSE;
    pLogPen->lopnStyle = UINT(m_nStyle);
    pLogPen->lopnWidth.x = LONG(m_fWidth);
    pLogPen->lopnWidth.y = LONG(m_fWidth);
    pLogPen->lopnColor = RGB(BYTE(m_fRed * 256), BYTE(m_fGreen * 256), BYTE(m_fBlue * 256));
    return TRUE;
}

BOOL CPen::CreateStockObject(int nIndex)
{
    if (nIndex != NULL_PEN)
        return FALSE;
    m_nStyle = PS_NULL;
    SetHandleToSelf();
    return TRUE;
}

} // namespace qm
