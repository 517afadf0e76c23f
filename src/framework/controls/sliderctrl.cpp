/*
 * Wraps a QSlider as an MFC-style track bar. Creation only makes and records the widget; once it
 * is bound, InitOnce connects its action signal to sliderActionHandler, which commits the new
 * position and announces it with a scroll code. The accessors look the widget up afresh through
 * GetSliderWidget, so without a slider the getters answer 0 and the setters do nothing. A separate
 * command passes the current value straight to the parent's scroll handlers.
 */
#include "framework/controls/sliderctrl.h"

#include "framework/controls/controlhelpers.h"
#include "framework/controls/scrollbar.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"

#include <QSlider>

namespace qm {

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

BEGIN_MESSAGE_MAP(CSliderCtrl, CWnd)
ON_COMMAND(ID_SLIDER_REPORT_POSITION, OnReportPosition)
END_MESSAGE_MAP()

UINT SliderCodeFromAction(int nAction)
{
    return nAction == 8 ? UINT(SB_ENDSCROLL) : ScrollBarCodeFromAction(nAction);
}

CSliderCtrl::CSliderCtrl()
{
    m_nKind = kind::Slider;
}

CSliderCtrl::~CSliderCtrl()
{
    // QObject would drop this connection only in its own destructor, after this class's members
    // are gone, so it is cut before the window is destroyed.
    QObject::disconnect(m_actionConnection);
    DestroyWindow();
}

QSlider* CSliderCtrl::GetSliderWidget() const
{
    return qobject_cast<QSlider*>(m_hWnd.data());
}

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_trackbar32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSliderCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControlEx(*this, dwExStyle, dwStyle, rect, pParentWnd, nID);
}

BOOL CSliderCtrl::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCTSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pSlider = new QSlider(Qt::Vertical, pParentWidget);
    pSlider->setRange(0, 100);
    pSlider->setValue(50);
    pSlider->setGeometry(rect.ToQRect());
    // InitOnce connects the action signal once the slider is bound, as for form sliders.
    m_nKind = kind::Slider;
    m_pChildWidget = pSlider;
    return TRUE;
}

void CSliderCtrl::InitOnce()
{
    if (GetSliderWidget())
        ConnectSlider();
    CWnd::InitOnce();
}

void CSliderCtrl::ConnectSlider()
{
    // Dropping the old connection first keeps a repeated call from announcing each action twice.
    QObject::disconnect(m_actionConnection);
    if (QSlider* pSlider = GetSliderWidget())
        m_actionConnection = connect(pSlider, &QSlider::actionTriggered, this,
            GuardedSlot("slider action", [this](int nAction) { sliderActionHandler(nAction); }));
}

void CSliderCtrl::sliderActionHandler(int nAction)
{
    QSlider* pSlider = GetSliderWidget();
    if (!pSlider)
        return;
    // Qt emits actionTriggered after moving sliderPosition but before updating value. A page step
    // of 10 from 50 gives position 60 with value still 50; committing it here lets receivers read
    // 60 from GetPos.
    pSlider->setValue(pSlider->sliderPosition());
    emit sliderActionTriggered(SliderCodeFromAction(nAction), UINT(pSlider->sliderPosition()), this);
}

int CSliderCtrl::GetPos() const
{
    QSlider* pSlider = GetSliderWidget();
    return pSlider ? pSlider->value() : 0;
}

void CSliderCtrl::SetPos(int nPos)
{
    if (QSlider* pSlider = GetSliderWidget()) {
        // Blocking keeps valueChanged listeners from hearing a programmed move. Qt clamps the
        // value: 150 in a range of 0 to 100 becomes 100.
        CSignalBlocker blocker(pSlider);
        pSlider->setValue(nPos);
    }
}

int CSliderCtrl::GetRangeMin() const
{
    QSlider* pSlider = GetSliderWidget();
    return pSlider ? pSlider->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    QSlider* pSlider = GetSliderWidget();
    return pSlider ? pSlider->maximum() : 0;
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL)
{
    QSlider* pSlider = GetSliderWidget();
    if (!pSlider)
        return;
    CSignalBlocker blocker(pSlider);
    // Qt raises the maximum when the minimum passes it, so going from 0..100 to 200..300 passes
    // through 200..200. A value of 50 silently becomes 200.
    pSlider->setMinimum(nMin);
    pSlider->setMaximum(nMax);
}

// The scroll code passed is 0 whatever moved the slider, so only the position carries information.
void CSliderCtrl::OnReportPosition()
{
    QSlider* pSlider = GetSliderWidget();
    CWnd* pParent = GetParent();
    if (!pSlider || !pParent)
        return;
    // The parent's handler takes any scroll-bar control; the slider stands in for one.
    if (pSlider->orientation() == Qt::Vertical)
        pParent->OnVScroll(0, UINT(pSlider->value()), reinterpret_cast<CScrollBar*>(this));
    else
        pParent->OnHScroll(0, UINT(pSlider->value()), reinterpret_cast<CScrollBar*>(this));
}

} // namespace qm
