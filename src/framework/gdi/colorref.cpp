/*
 * Converts between COLORREF and QColor, turning transparency into alpha and back: top byte 0x40
 * becomes alpha 191 and returns as 0x40.
 */
#include "framework/gdi/colorref.h"

namespace qm {

QColor ColorRefToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color), 255 - int((color >> 24) & 0xFF));
}

COLORREF QColorToColorRef(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return RGB(BYTE(rgb.red()), BYTE(rgb.green()), BYTE(rgb.blue())) | (COLORREF(255 - rgb.alpha()) << 24);
}

} // namespace qm
