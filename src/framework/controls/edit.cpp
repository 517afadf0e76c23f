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
    const int nLength = pEdit->text().length();
    const int nStart = qBound(0, nStartChar, nLength);
    const int nEnd = nEndChar < 0 ? nLength : qBound(0, nEndChar, nLength);
    pEdit->setSelection(nStart, nEnd - nStart);
}

} // namespace qm
