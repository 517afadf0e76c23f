// CFirstPageDlg ("Header"): edits what the first page shows above the music - the title, the
// composer and the current part's name, whether title and composer are shown, and the fonts and
// colours of the title and composer styles. The caller fills the members from the score and
// applies them on IDOK.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/gdi/logfont.h"
#include "framework/windows/dialog.h"

namespace qm {

class CEditTransaction;
class CPart;
class CScore;

class CFirstPageDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 170 };

    explicit CFirstPageDlg(CWnd* pParentWnd = nullptr);
    ~CFirstPageDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    // The first character typed into an empty field checks its row's box.
    void OnTextChanged(UINT nId);
    void OnTitleFont();
    void OnComposerFont();
    void OnTitleColor();
    void OnComposerColor();

    CString m_strTitle;
    CString m_strComposer;
    CString m_strPartName;
    int m_bShowTitle = 0;
    int m_bShowComposer = 0;
    int m_bShowPartName = 1;
    LOGFONT m_titleFont {};
    LOGFONT m_composerFont {};
    COLORREF m_titleColor = 0;
    COLORREF m_composerColor = 0;
};

// The form factory: stamps the ids and connects the edits and the font and colour buttons.
using CFirstPageDlgQtDialogFactory = CDialogFormFactory<CFirstPageDlg>;
template <> QMQtDialog* CFirstPageDlgQtDialogFactory::operator()() const;

// "Score Header": fills the dialog from the score and the part, runs it and applies a confirmed
// result as one "Change header" step. Answers the dialog's result.
INT_PTR ChangeHeaderWithDialog(
    CScore& score, CPart& part, CEditTransaction& transaction, CFirstPageDlg& dialog);

} // namespace qm
