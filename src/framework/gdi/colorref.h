// COLORREF values 0xTTBBGGRR (red in the low byte) and their QColor form. The top byte is a
// transparency: alpha = 255 - top byte, so values with top byte 0 are opaque.
#pragma once

#include "framework/core/wintypes.h"

#include <QColor>

namespace qm {

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF rgb)
{
    return BYTE(rgb & 0xFF);
}
constexpr BYTE GetGValue(COLORREF rgb)
{
    return BYTE((rgb >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF rgb)
{
    return BYTE((rgb >> 16) & 0xFF);
}

QColor ColorRefToQColor(COLORREF color);
COLORREF QColorToColorRef(const QColor& color);

} // namespace qm
