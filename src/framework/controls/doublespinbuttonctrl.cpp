#include "framework/controls/doublespinbuttonctrl.h"

#include "framework/windows/signalblocker.h"

#include <QDoubleSpinBox>

namespace qm {

IMPLEMENT_DYNAMIC(CDoubleSpinButtonCtrl, CWnd)

CDoubleSpinButtonCtrl::CDoubleSpinButtonCtrl()
{
    m_nKind = kind::DoubleSpinBox;
}

CDoubleSpinButtonCtrl::~CDoubleSpinButtonCtrl()
{
    DestroyWindow();
}

QDoubleSpinBox* CDoubleSpinButtonCtrl::GetSpinBox() const
{
    return qobject_cast<QDoubleSpinBox*>(m_hWnd.data());
}

BOOL CDoubleSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_updown32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CDoubleSpinButtonCtrl::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCTSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pSpin = new QDoubleSpinBox(pParentWidget);
    pSpin->setRange(0.0, 100.0);
    pSpin->setSingleStep(1.0);
    pSpin->setValue(0.0);
    pSpin->setGeometry(rect.ToQRect());
    m_nKind = kind::DoubleSpinBox;
    m_pChildWidget = pSpin;
    return TRUE;
}

double CDoubleSpinButtonCtrl::GetPos() const
{
    QDoubleSpinBox* pSpin = GetSpinBox();
    return pSpin ? pSpin->value() : 0.0;
}

void CDoubleSpinButtonCtrl::SetPos(double dValue)
{
    if (QDoubleSpinBox* pSpin = GetSpinBox()) {
        CSignalBlocker blocker(pSpin);
        pSpin->setValue(dValue);
    }
}

void CDoubleSpinButtonCtrl::SetRange(double dLower, double dUpper)
{
    if (QDoubleSpinBox* pSpin = GetSpinBox()) {
        // Blocked as in SetPos: data exchange sets the range before the value, and a range that
        // clamps the old value is not an edit, so it must not run the dialog's change handler.
        CSignalBlocker blocker(pSpin);
        pSpin->setRange(dLower, dUpper);
    }
}

} // namespace qm
