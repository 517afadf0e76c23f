// CScanSelectSourceDlg ("Select Source"): the scanners the device manager knows, refreshed on
// request or when the cached list is stale, with the connected one preselected. OK remembers the
// chosen scanner in the settings; connecting it is the caller's business.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

namespace qm {

// The next step of a status line's "working" dots: a text ending in "." gets (n + 1) mod 6 dots
// in place of its n, at least one; other texts stay.
CString AnimateStatusDots(const CString& text);

class CScanSelectSourceDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { kAnimationTimer = 8, kAnimationPeriodMs = 500 };

    explicit CScanSelectSourceDlg(CWnd* pParentWnd = nullptr);
    ~CScanSelectSourceDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    void StartRefresh();
    void FillDeviceList();
};

} // namespace qm
