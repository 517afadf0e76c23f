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
    // Buttons captioned by string ids: three captions answer IDYES, IDNO, IDCANCEL; without the
    // third, IDYES and IDNO; without the second, one button answering IDOK. nIcon is the MB_ICON
    // bits, nDefButton 2 or 3 makes that button the default.
    int DoButtonsBox(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nCaption1, UINT nCaption2,
        UINT nCaption3, UINT nIcon, int nCheck, int nDefButton);
    // A Yes/No question with two captioned buttons and no check box.
    int DoTwoButtonQuestion(UINT nCaptionId, const CString& strText, UINT nCaption1, UINT nCaption2);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // First button: the result of the type's first button.
    void OnOK() override;
    // Second button and Escape: the type's second result; a one-button box stays open.
    void OnCancel() override;
    void OnButton3();
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    // A shown box forgets its preparation: the next show needs an entry point again.
    void OnDestroy() override;

    int m_nCheck = 0;
    int m_nDefButton = -1;
    BYTE m_nEnabledButtons = 7; // 4 first button, 2 second, 1 third
    int m_bPrepared = 0;
    int m_bShowCheck = 1;
    CString m_strCaption;
    CString m_strText;
    CString m_strCheck;
    UINT m_nType = 0;
    int m_bCustomCaptions = 0;
    CString m_strCaption1;
    CString m_strCaption2;
    CString m_strCaption3;

    DECLARE_MESSAGE_MAP()

private:
    // The button set: the low four bits of the type, types past 5 as MB_OK.
    UINT ButtonSet() const;
    void EndWithResult(int nResult);

public:
    // Takes the custom captions (null: absent) and answers the button set they make.
    UINT SetCustomCaptions(const CString& strCaption1, const CString* pCaption2, const CString* pCaption3);
};

// The free forms build a box, show it and destroy it. A null pCheck opens the box ticked;
// otherwise the box opens with *pCheck and the final check state is written back.
int CheckedMessageBox(
    UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nType, int* pCheck, CWnd* pParentWnd = nullptr);
int CheckedMessageBoxEx(UINT nCaptionId, UINT nTextId, UINT nCheckId, UINT nCaption1, UINT nCaption2,
    UINT nCaption3, UINT nIcon, int* pCheck, int nDefButton);
// Captions given as texts; the second and third may be null.
int CheckedMessageBoxCaptions(UINT nCaptionId, UINT nTextId, UINT nCheckId, const char* pszCaption1,
    const char* pszCaption2, const char* pszCaption3, int* pCheck);

} // namespace qm
