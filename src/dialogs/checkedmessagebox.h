// CCheckedMessageBox: a message box with a check box under its text ("Do not show this again").
// It behaves like a message box of an MB_ type (button set and icon) and reports the state of
// its check box; each caller keeps its own "don't show again" setting.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

namespace qm {

class CCheckedMessageBox : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 180 };

    explicit CCheckedMessageBox(CWnd* pParentWnd = nullptr);
    ~CCheckedMessageBox() override;

    // Shows the box: the id of the button pressed (IDOK, IDYES, IDNO ...), or -1 when the box
    // could not be shown. The check state is read from m_nCheck afterwards.
    int DoMessageBox(
        const CString& strCaption, const CString& strText, const CString& strCheck, UINT nType, int nCheck);
    // The same with string-table ids; caption id 0xE000 stands for the program's name.
    int DoMessageBoxIds(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nType, int nCheck);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // First button: the result of the type's first button.
    void OnOK() override;
    // Second button and Escape: the type's second result; a one-button box stays open.
    void OnCancel() override;
    void OnButton3();

    int m_nCheck = 0;
    int m_bPrepared = 0;
    int m_bShowCheck = 1;
    CString m_strCaption;
    CString m_strText;
    CString m_strCheck;
    UINT m_nType = 0;

private:
    // The button set: the low four bits of the type, types past 5 as MB_OK.
    UINT ButtonSet() const;
    void EndWithResult(int nResult);
};

} // namespace qm
