// CPalCustomRhytmicGroupDlg ("Rhythmic Groups"): the palette's tool window for the custom rhythmic
// group tool: how many notes (divisions) take the time of how many (value), each 1 to 64.
#pragma once

#include "framework/windows/dialog.h"
#include "scoreview/palettemanager.h"

#include <QPointer>

namespace qm {

class QMQtSpinBox;

class CPalCustomRhytmicGroupDlg : public CDialog, public IPaletteCustomDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 148,
        kDivisionsEdit = 1152,
        kValueEdit = 1153,
        kDivisionsSpin = 1168,
        kValueSpin = 1169
    };
    enum : int { kMinValue = 1, kMaxValue = 64 };

    explicit CPalCustomRhytmicGroupDlg(CWnd* pParentWnd = nullptr);
    ~CPalCustomRhytmicGroupDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnGroupChanged();

    void GetCustomValues(WORD& nFirst, WORD& nSecond) const override;
    void ShowWindow(int nCmdShow) override { CDialog::ShowWindow(nCmdShow); }

    int m_nDivisions = 0;
    int m_nValue = 0;

private:
    QPointer<QMQtSpinBox> m_pDivisions;
    QPointer<QMQtSpinBox> m_pValue;
};

} // namespace qm
