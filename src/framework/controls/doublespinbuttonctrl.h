// CDoubleSpinButtonCtrl: the spin control of real numbers over a QDoubleSpinBox. The control keeps
// no value of its own: every read and write goes to the widget.
#pragma once

#include "framework/windows/wnd.h"

class QDoubleSpinBox;

namespace qm {

class CDoubleSpinButtonCtrl : public CWnd
{
    DECLARE_DYNAMIC(CDoubleSpinButtonCtrl)
public:
    CDoubleSpinButtonCtrl();
    ~CDoubleSpinButtonCtrl() override;

    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A spin box from 0 to 100 by 1, at 0.
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;

    double GetPos() const;
    // With the spin box's signals blocked; the spin box clamps to its range.
    void SetPos(double dValue);
    // The bounds as given (no swapping), with the signals blocked: a value the range clamps is not
    // reported as a change.
    void SetRange(double dLower, double dUpper);

    QDoubleSpinBox* GetSpinBox() const;
};

} // namespace qm
