// CPalCustomTimeSignatureDlg ("Time Signature"): the palette's tool window for the custom time
// signature tool: a numerator of 1 to 64 and a denominator of 1 or an even number up to 64.
#pragma once

#include "framework/windows/dialog.h"
#include "scoreview/palettemanager.h"

#include <QPointer>

namespace qm {

class QMQtSpinBox;

class CPalCustomTimeSignatureDlg : public CDialog, public IPaletteCustomDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 147,
        kNumeratorEdit = 1152,
        kDenominatorEdit = 1153,
        kNumeratorSpin = 1168,
        kDenominatorSpin = 1169
    };
    enum : int { kMinValue = 1, kMaxValue = 64 };

    explicit CPalCustomTimeSignatureDlg(CWnd* pParentWnd = nullptr);
    ~CPalCustomTimeSignatureDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnNumeratorChanged();
    // An odd denominator other than 1 moves on to the next even one in the direction of the change.
    void OnDenominatorChanged(int nValue);

    void GetCustomValues(WORD& nFirst, WORD& nSecond) const override;
    void ShowWindow(int nCmdShow) override { CDialog::ShowWindow(nCmdShow); }

    int m_nNumerator = 0;
    int m_nDenominator = 0;

private:
    QPointer<QMQtSpinBox> m_pNumerator;
    QPointer<QMQtSpinBox> m_pDenominator;
};

} // namespace qm
