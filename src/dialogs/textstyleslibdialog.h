// The "Text Style Library" dialog: lists the styles of the user's text-style library by name; OK
// hands the selected ones to the caller, "Remove" takes styles out of the library (Cancel puts them
// back at its end).
#pragma once

#include "framework/controls/listbox.h"
#include "framework/windows/dialog.h"
#include "score/model/textstylemgr.h"

namespace qm {

class CTextStylesLibDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 341 };

    CTextStylesLibDialog(CETextStyleMgr* pLibrary, CWnd* pParentWnd = nullptr);
    ~CTextStylesLibDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Every library style whose name is a selected row leaves the library.
    void OnRemove();

    // Copies of the styles chosen with OK.
    const CETextStyleMgr& GetChosenStyles() const { return m_chosen; }

private:
    void FillList();

    CETextStyleMgr* m_pLibrary;
    CETextStyleMgr m_chosen;
    CETextStyleMgr m_removed;
    CListBox m_list;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
