// CEdit: a single-line edit field (QLineEdit), whatever its style.
#pragma once

#include "framework/windows/wnd.h"

namespace qm {

enum : DWORD { ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4 };

class CEdit : public CWnd
{
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit();
    ~CEdit() override;

    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A QLineEdit aligned by the low style bits.
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;
    void InitOnce() override;

    // Selects the characters from nStartChar up to nEndChar (exclusive); nEndChar -1 means to the
    // end. (0, -1) selects all, a start of -1 removes the selection. Positions are clamped to the
    // text.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);

    // The line edit's own undo history: whether it holds a step, undoing the last one, and
    // forgetting it (text, cursor and selection stay).
    BOOL CanUndo() const;
    BOOL Undo();
    void EmptyUndoBuffer();
};

} // namespace qm
