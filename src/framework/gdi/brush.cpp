/*
 * Turns a COLORREF into a solid QBrush that keeps its transparency, and stores the three channels
 * as fractions beside it.
 */
#include "framework/gdi/brush.h"

#include "framework/gdi/colorref.h"

namespace qm {

IMPLEMENT_DYNAMIC(CBrush, CGdiObject)

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    // Dividing by 256 keeps each fraction below 1: 255 gives about 0.996.
    m_fRed = GetRValue(crColor) / 256.0f;
    m_fGreen = GetGValue(crColor) / 256.0f;
    m_fBlue = GetBValue(crColor) / 256.0f;
    m_brush = QBrush(ColorRefToQColor(crColor), Qt::SolidPattern);
    SetHandleToSelf();
    return TRUE;
}

} // namespace qm
