// CRotateDlg ("Rotate"): the angle by which the current page turns and whether the turned page
// keeps its size (clip) or grows to hold the whole picture (expand).
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CRotateDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 11006, IDC_ANGLE = 1152, IDC_EXPAND = 1056 };
    enum : int { kModeClip = 0, kModeExpand = 1 };

    explicit CRotateDlg(CWnd* pParentWnd = nullptr);
    ~CRotateDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    double m_dAngle = 45.0; // degrees
    int m_nMode = kModeExpand;
};

} // namespace qm
