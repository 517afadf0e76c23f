// The "Text style" dialog: browses the document's text styles on a working copy, changes a style's
// font, colour and frame, adds and deletes styles, saves a style into the user's text-style library
// and loads styles from it. CTextStylesCommand runs it and applies a confirmed result to the score
// as one undo step.
#pragma once

#include "framework/controls/listbox.h"
#include "framework/controls/static.h"
#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"
#include "framework/windows/widgethelpers.h"
#include "score/model/textstylemgr.h"

#include <vector>

class QCheckBox;
class QComboBox;

namespace qm {

class CEditTransaction;
class CScore;

// The sample text drawn in one style of a table. It is bound to the paint frame, which draws
// through it; a paint message draws it at once.
class CTextCtrl : public CStatic, public IPaintTarget
{
public:
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;
    void OnPaint() override;

    const CETextStyleMgr* m_pStyles = nullptr;
    int m_nStyle = 0;
    CString m_strText;

    DECLARE_MESSAGE_MAP()
};

// Asks for the name of a new style.
class CTextStylesNewDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 209 };

    explicit CTextStylesNewDlg(CWnd* pParentWnd = nullptr);
    ~CTextStylesNewDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    CString m_strName;
};

class CTextStylesDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 208 };

    // Works on a copy of the table; OK writes the result into it.
    CTextStylesDlg(CETextStyleMgr* pDocStyles, const CString& strSample, CWnd* pParentWnd = nullptr);
    ~CTextStylesDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // The dialog's paint: the sample follows the current style and is drawn again soon.
    void OnPaint() override;
    CTextCtrl& GetPreview() { return m_preview; }
    // Copies the kept styles back to their places in the document's table and appends the added
    // ones; m_nCurStyle becomes the chosen style's index in that table.
    void OnOK() override;

    void OnSelChangeStyle();
    void OnFrameChanged();
    void OnSelectFont();
    void OnSelectColor();
    void OnAddStyle();
    void OnDeleteStyle();
    void OnSaveStyle();
    void OnLoadStyles();

    const CETextStyleMgr& GetWorkingStyles() const { return m_styles; }
    // The document indexes of the document's styles deleted in this run, in order.
    const std::vector<int>& GetDeletedStyles() const { return m_deleted; }

    // Before DoModal the style shown first; afterwards the style chosen.
    int m_nCurStyle = 0;
    bool m_bLocked = false;

private:
    void UpdateButtons();
    void EnableControl(UINT nId, bool bEnable);
    void RepaintPreview();
    void AddStyleRow(int nIndex);
    int RowOfStyle(int nIndex) const;
    QCheckBox* FrameBox() const;
    QComboBox* FrameTypes() const;

    CETextStyleMgr* m_pDocStyles;
    CETextStyleMgr m_styles;
    CString m_strSample;
    int m_nStyles = 0;
    int m_nLastDocStyle = 0;
    int m_nDocSize = 0;
    std::vector<int> m_styleMap;
    std::vector<int> m_deleted;
    CListBox m_list;
    CTextCtrl m_preview;

    DECLARE_MESSAGE_MAP()
};

// Runs the dialog on a copy of the score's styles and applies a confirmed result as one "Change
// text styles" step: texts of deleted styles take style 0, the score takes the new table, and the
// selected texts take the chosen style.
class CTextStylesCommand
{
public:
    CTextStylesCommand(CScore& score, CEditTransaction& transaction)
        : m_score(score)
        , m_transaction(transaction)
    {
    }

    // The chosen style's index after OK, -1 after Cancel.
    int Run(int nStyle, bool bLock);

private:
    CScore& m_score;
    CEditTransaction& m_transaction;
};

} // namespace qm
