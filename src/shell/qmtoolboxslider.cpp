/*
 * Turns mouse positions into a clamped value and draws the thumb from that value. Press and drag
 * both go through ValueAt and SetValue, so they notify just as a call from code does, and painting
 * reads only the stored state.
 */
#include "shell/qmtoolboxslider.h"

#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/wnd.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qm {

CQMToolBoxSlider::CQMToolBoxSlider(QWidget* pParent)
    : QWidget(pParent)
{
}

void CQMToolBoxSlider::SetCommand(int nCommandId, int nThumbWidth, int nThumbHeight)
{
    m_nCommandId = nCommandId;
    m_thumb = QSize(nThumbWidth, nThumbHeight);
    CWnd::SetControlId(this, nCommandId);
    update();
}

void CQMToolBoxSlider::SetRange(int nMinimum, int nMaximum)
{
    m_nMinimum = std::min(nMinimum, nMaximum);
    m_nMaximum = std::max(nMinimum, nMaximum);
    update();
}

void CQMToolBoxSlider::SetValue(int nValue, bool bSilent)
{
    const int nNew = std::clamp(nValue, m_nMinimum, m_nMaximum);
    // An unchanged value ends here, so dragging within one step does not signal or trigger the
    // command again.
    if (nNew == m_nValue)
        return;
    const int nOld = m_nValue;
    // Stored before notifying, so that handlers calling GetValue see the new value.
    m_nValue = nNew;
    if (!bSilent) {
        emit ValueChanged(nOld, nNew);
        if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated()) {
            if (QMQtAction* pAction = m_nCommandId ? pManager->FindAction(m_nCommandId) : nullptr)
                pAction->trigger();
        }
    }
    update();
}

// Centres the thumb on the pointer. With width 114, thumb 14 and range 0 to 100, x = 57 gives
// offset 50 and value 50. The track is at least 1 to avoid dividing by zero.
int CQMToolBoxSlider::ValueAt(int x) const
{
    const int nTrack = std::max(width() - m_thumb.width(), 1);
    const int nOffset = std::clamp(x - m_thumb.width() / 2, 0, nTrack);
    return m_nMinimum + (m_nMaximum - m_nMinimum) * nOffset / nTrack;
}

void CQMToolBoxSlider::OnLButtonUp()
{
    m_bDragging = false;
}

void CQMToolBoxSlider::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    m_bDragging = true;
    SetValue(ValueAt(pEvent->pos().x()));
}

void CQMToolBoxSlider::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (m_bDragging)
        SetValue(ValueAt(pEvent->pos().x()));
}

void CQMToolBoxSlider::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        OnLButtonUp();
}

void CQMToolBoxSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int nTrack = std::max(width() - m_thumb.width(), 0);
    const int nRange = std::max(m_nMaximum - m_nMinimum, 1);
    const int x = nTrack * (m_nValue - m_nMinimum) / nRange;
    const int y = height() / 2;
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(m_thumb.width() / 2, y, width() - m_thumb.width() / 2, y);
    painter.setBrush(palette().color(QPalette::Button));
    // drawRect outlines one pixel beyond the given size, hence the reduction by 1.
    painter.drawRect(QRect(QPoint(x, y - m_thumb.height() / 2), m_thumb).adjusted(0, 0, -1, -1));
}

} // namespace qm
