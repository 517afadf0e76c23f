/*
 * Colours a QFrame by changing the window colour of its palette and letting Qt fill the
 * background; without a QFrame nothing happens.
 */
#include "framework/controls/staticcolor.h"

#include <QPalette>

namespace qm {

QMQtStaticColor::QMQtStaticColor(QWidget* pParent)
    : QFrame(pParent)
{
}

QMQtStaticColor::~QMQtStaticColor() = default;

IMPLEMENT_DYNAMIC(CStaticColor, CStatic)

CStaticColor::CStaticColor()
{
    m_nKind = kind::StaticColor;
}

CStaticColor::~CStaticColor() = default;

void CStaticColor::SetColor(COLORREF color)
{
    auto* pFrame = qobject_cast<QFrame*>(m_hWnd.data());
    if (!pFrame)
        return;
    pFrame->setAutoFillBackground(true);
    QPalette palette = pFrame->palette();
    // Red is the low byte: 0x00804020 splits into red 0x20, green 0x40, blue 0x80.
    palette.setColor(
        QPalette::Window, QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    pFrame->setPalette(palette);
}

} // namespace qm
