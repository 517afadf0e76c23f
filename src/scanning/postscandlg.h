// CPostScanDlg: after a scan, what to do with the pages: save them and begin recognition (1),
// open them in the image editor (kOpenPages), or discard them (2, also on Escape).
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CPostScanDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 182, kOpenPages = 1024 };

    explicit CPostScanDlg(CWnd* pParentWnd = nullptr);
    ~CPostScanDlg() override;

    void OnOpenPages();

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
