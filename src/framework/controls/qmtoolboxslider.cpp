/*
 * A slider widget that is also its own CWnd: Setup attaches the widget to itself and hooks the
 * mouse events that drive the handlers. While dragging, ValueAt turns the pointer's x into a
 * value, SetValue clamps it, announces it and triggers the action, and paintEvent places the thumb
 * through ThumbLeft. The pressed and hover flags set by the handlers choose the thumb image. Setup
 * has to run first, since it supplies the command, the images and the sizes.
 */
#include "framework/controls/qmtoolboxslider.h"

#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "resources/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace qm {

CQMToolBoxSlider::CQMToolBoxSlider(QWidget* pParent)
    : QWidget(pParent)
{
    setMouseTracking(true);
    // The widget's own cursor gives the arrow over the slider without answering each posted
    // set-cursor event.
    setCursor(Qt::ArrowCursor);
}

CQMToolBoxSlider::~CQMToolBoxSlider()
{
    Detach();
}

void CQMToolBoxSlider::Setup(int nCommandId, const QSize& thumb, const QSize& size)
{
    m_nCommandId = nCommandId;
    // Setup can run again: the attachment and the hooks are made once, while the action, images
    // and sizes are renewed.
    if (GetSafeHwnd() != this) {
        Attach(this);
        HookWidgetEvents(
            { QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove, QEvent::Leave });
    }
    CWnd::SetControlId(this, nCommandId);
    QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated();
    m_pAction = pManager && nCommandId ? pManager->FindAction(nCommandId) : nullptr;
    CTheme* pTheme = GetCurrentTheme();
    for (int nState = 0; nState < ImageStateCount; ++nState) {
        const UINT nImage = pTheme ? pTheme->GetImageId(UINT(nCommandId), nState) : 0;
        // Clears the slot, so that an image from an earlier Setup does not remain.
        if (!nImage || !m_images[nState].LoadBitmap(nImage))
            m_images[nState].SetPixmap(QPixmap());
    }
    m_thumb = thumb;
    setFixedSize(size);
    update();
}

void CQMToolBoxSlider::SetRange(int nMinimum, int nMaximum)
{
    // Bounds given in reverse are swapped, because std::clamp needs the lower one first.
    m_nMinimum = std::min(nMinimum, nMaximum);
    m_nMaximum = std::max(nMinimum, nMaximum);
    update();
}

void CQMToolBoxSlider::TriggerAction()
{
    if (m_pAction)
        m_pAction->trigger();
}

void CQMToolBoxSlider::SetValue(int nValue, bool bSilent)
{
    // A slot of ValueChanged or the action may set the value again; the outer change wins.
    if (m_bChanging)
        return;
    const int nNew = std::clamp(nValue, m_nMinimum, m_nMaximum);
    if (nNew == m_nValue)
        return;
    const int nOld = m_nValue;
    m_nValue = nNew;
    m_bChanging = true;
    // A slot or the action may delete the slider, so members are touched after each callback only
    // if this pointer is still set.
    const QPointer<CQMToolBoxSlider> pSelf(this);
    if (!bSilent)
        emit ValueChanged(nOld, nNew);
    // bSilent holds back the signal only; the action is triggered either way.
    if (pSelf)
        TriggerAction();
    if (!pSelf)
        return;
    m_bChanging = false;
    update();
}

int CQMToolBoxSlider::ValueAt(int x) const
{
    const int nTrack = width() - m_thumb.width();
    if (nTrack <= 0)
        return m_nMinimum;
    // Half the thumb is taken off so that its centre follows the pointer. With width 110, thumb 10
    // and range 0 to 10, x = 57 gives 10 * 52 / 100 = 5, and ThumbLeft puts that at 100 * 5 / 10 =
    // 50. The product is formed in long long, as it could overflow an int.
    const long long nOffset = (long long)(m_nMaximum - m_nMinimum) * (x - m_thumb.width() / 2) / nTrack;
    return int(std::clamp<long long>(m_nMinimum + nOffset, m_nMinimum, m_nMaximum));
}

int CQMToolBoxSlider::ThumbLeft() const
{
    const int nRange = m_nMaximum - m_nMinimum;
    // Also keeps the division below from dividing by zero.
    if (nRange <= 0 || width() <= m_thumb.width())
        return 0;
    return int((long long)(width() - m_thumb.width()) * (m_nValue - m_nMinimum) / nRange);
}

void CQMToolBoxSlider::OnLButtonDown(UINT, CPoint)
{
    update();
    m_bPressed = true;
    // The press leaves the value alone; the capture keeps the moves coming when the drag leaves
    // the widget.
    SetCapture();
}

void CQMToolBoxSlider::OnLButtonUp(UINT, CPoint)
{
    update();
    ReleaseCapture();
    m_bPressed = false;
    // Triggers even if the value did not change, so a plain click runs the action too.
    TriggerAction();
}

void CQMToolBoxSlider::OnMouseMove(UINT nFlags, CPoint point)
{
    // Both conditions are needed: a button pressed elsewhere and moved over the slider must not
    // drag it.
    if ((nFlags & MK_LBUTTON) && m_bPressed) {
        SetValue(ValueAt(point.x));
        m_bHover = true;
        return;
    }
    // Only entering the hover state changes the picture: repainting on every move would draw the
    // same thumb again.
    const bool bWasHovered = m_bHover;
    m_bHover = true;
    if (!bWasHovered)
        update();
}

void CQMToolBoxSlider::OnMouseLeave()
{
    m_bHover = false;
    update();
}

void CQMToolBoxSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool bEnabled = isEnabled();
    if (const QPixmap* pBackground = m_images[bEnabled ? BackgroundEnabled : BackgroundDisabled].GetPixmap())
        painter.drawPixmap(rect(), *pBackground);
    ImageState thumbState = ThumbNormal;
    // Disabled wins over pressed, and pressed over hover.
    if (!bEnabled)
        thumbState = ThumbDisabled;
    else if (m_bPressed)
        thumbState = ThumbPressed;
    else if (m_bHover)
        thumbState = ThumbHover;
    if (const QPixmap* pThumb = m_images[thumbState].GetPixmap()) {
        const int y = (height() - m_thumb.height()) / 2;
        painter.drawPixmap(QRect(QPoint(ThumbLeft(), y), m_thumb), *pThumb);
    }
}

} // namespace qm
