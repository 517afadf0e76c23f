// CPalCustomRestDlg ("Multiple-measure Rest"): the measure count of a multiple-measure rest, 1 to
// 127. This build holds the modal form Properties mode opens on an existing rest; the palette's
// modeless tool window comes with the palette's custom tools.
#pragma once

#include "framework/windows/dialog.h"

#include <QPointer>

class QSpinBox;

namespace qm {

class CPalCustomRestDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 146 };
    enum : int { kMinCount = 1, kMaxCount = 127 };

    explicit CPalCustomRestDlg(CWnd* pParentWnd = nullptr);
    ~CPalCustomRestDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    int m_nCount = 0;

private:
    QPointer<QSpinBox> m_pSpin;
};

} // namespace qm
