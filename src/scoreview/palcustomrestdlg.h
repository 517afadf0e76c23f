// CPalCustomRestDlg ("Multiple-measure Rest"): the measure count of a multiple-measure rest, 1 to
// 127. One instance is the palette's modeless tool window for the custom rest tool; another serves
// as the modal form Properties mode opens on an existing rest. Every change of the count reaches
// the palette's stored custom rest count.
#pragma once

#include "framework/windows/dialog.h"
#include "scoreview/palettemanager.h"

#include <QPointer>

namespace qm {

class QMQtSpinBox;

class CPalCustomRestDlg : public CDialog, public IPaletteCustomDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 146, kCountEdit = 1152, kCountSpin = 1168 };
    enum : int { kMinCount = 1, kMaxCount = 127 };

    explicit CPalCustomRestDlg(CWnd* pParentWnd = nullptr);
    ~CPalCustomRestDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCountChanged();

    void GetCustomValues(WORD& nFirst, WORD& nSecond) const override;
    void ShowWindow(int nCmdShow) override { CDialog::ShowWindow(nCmdShow); }

    int m_nCount = 0;

private:
    QPointer<QMQtSpinBox> m_pSpin;
};

} // namespace qm
