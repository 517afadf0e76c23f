// CBrush: a fill described by a colour and carried out by a QBrush. A default brush fills
// nothing.
#pragma once

#include "framework/gdi/gdiobject.h"

#include <QBrush>

namespace qm {

class CBrush : public CGdiObject
{
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);

    BOOL CreateSolidBrush(COLORREF crColor);

    const QBrush& GetQBrush() const { return m_brush; }

private:
    float m_fRed = 0;
    float m_fGreen = 0;
    float m_fBlue = 0;
    QBrush m_brush;
};

} // namespace qm
