// CPartNameDlg ("Part Name"): asks for the name of a score part, at most 64 characters.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

namespace qm {

class CPartNameDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 160 };
    enum : int { kMaxNameLength = 64 };

    explicit CPartNameDlg(CWnd* pParentWnd = nullptr);
    ~CPartNameDlg() override;

    // A longer name shows the framework's length message, is cut in the edit and keeps the dialog
    // open.
    void DoDataExchange(CDataExchange* pDX) override;

    CString m_strName;
};

// The form factory: stamps the name edit's id and fixes the dialog's height.
using CPartNameDlgQtDialogFactory = CDialogFormFactory<CPartNameDlg>;
template <> QMQtDialog* CPartNameDlgQtDialogFactory::operator()() const;

} // namespace qm
