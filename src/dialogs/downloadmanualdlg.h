// CDownloadManualDlg ("Download the Manual"): offers to fetch the user manual from the maker's web
// site. OK (the Download button) means the user wants the download page opened.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CDownloadManualDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 334 };

    explicit CDownloadManualDlg(CWnd* pParentWnd = nullptr);
    ~CDownloadManualDlg() override;
};

} // namespace qm
