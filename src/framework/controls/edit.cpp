#include "framework/controls/edit.h"

#include "framework/controls/static.h"
#include "framework/windows/signalblocker.h"

#include <QLineEdit>

namespace qm {

IMPLEMENT_DYNAMIC(CEdit, CWnd)

CEdit::CEdit()
{
    m_nKind = kind::Edit;
}

CEdit::~CEdit()
{
    DestroyWindow();
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::CreateWidget(
    QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pEdit = new QLineEdit(QString::fromUtf8(lpszWindowName ? lpszWindowName : ""), pParentWidget);
    if (const Qt::Alignment alignment = ControlTextAlignment(dwStyle))
        pEdit->setAlignment(alignment | (pEdit->alignment() & Qt::AlignVertical_Mask));
    pEdit->setGeometry(rect.ToQRect());
    m_nKind = kind::Edit;
    m_pChildWidget = pEdit;
    return TRUE;
}

void CEdit::InitOnce() { }

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL)
{
    if (!IsWindow(m_hWnd))
        return;
    auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd.data());
    if (!pEdit)
        return;
    CSignalBlocker blocker(pEdit);
    if (nStartChar == -1) {
        pEdit->setSelection(0, 0);
        pEdit->deselect();
        return;
    }
    if (nStartChar == 0 && nEndChar == -1) {
        pEdit->selectAll();
        return;
    }
    // The pair is a start and an end, as callers pass it; handing the end to Qt as a length would
    // select the wrong span. Reversed pairs select between them, as MFC's edit does.
    const int nLength = pEdit->text().length();
    const int nStart = qBound(0, nStartChar, nLength);
    const int nEnd = nEndChar < 0 ? nLength : qBound(0, nEndChar, nLength);
    pEdit->setSelection(nStart, nEnd - nStart);
}

BOOL CEdit::CanUndo() const
{
    auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd.data());
    return pEdit && pEdit->isUndoAvailable();
}

BOOL CEdit::Undo()
{
    auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd.data());
    if (!pEdit || !pEdit->isUndoAvailable())
        return FALSE;
    pEdit->undo();
    return TRUE;
}

void CEdit::EmptyUndoBuffer()
{
    auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd.data());
    if (!pEdit || !pEdit->isUndoAvailable())
        return;
    // Setting the text is the only way QLineEdit offers to clear its history.
    const int nCursor = pEdit->cursorPosition();
    const int nSelStart = pEdit->selectionStart();
    const int nSelLength = pEdit->selectedText().length();
    CSignalBlocker blocker(pEdit);
    pEdit->setText(pEdit->text());
    if (nSelStart >= 0 && nSelLength > 0) {
        // Keep the cursor at the end it was at.
        if (nCursor == nSelStart)
            pEdit->setSelection(nSelStart + nSelLength, -nSelLength);
        else
            pEdit->setSelection(nSelStart, nSelLength);
    } else {
        pEdit->setCursorPosition(nCursor);
    }
}

} // namespace qm
