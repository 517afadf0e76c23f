/*
 * Passes position and range to the QProgressBar behind the window; without a bar the setters do
 * nothing and the position reads as 0.
 */
#include "framework/controls/progressctrl.h"

#include "framework/controls/controlhelpers.h"

#include <QProgressBar>

namespace qm {

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

CProgressCtrl::CProgressCtrl()
{
    m_nKind = kind::ProgressBar;
}

CProgressCtrl::~CProgressCtrl()
{
    DestroyWindow();
}

QProgressBar* CProgressCtrl::GetProgressBar() const
{
    return qobject_cast<QProgressBar*>(m_hWnd.data());
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_progress32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControlEx(*this, dwExStyle, dwStyle, rect, pParentWnd, nID);
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* pBar = GetProgressBar();
    return pBar ? pBar->value() : 0;
}

int CProgressCtrl::SetPos(int nPos)
{
    // Qt ignores a value outside the bar's range, so the range has to be set first.
    if (QProgressBar* pBar = GetProgressBar())
        pBar->setValue(nPos);
    return 1;
}

void CProgressCtrl::SetRange(int nLower, int nUpper)
{
    if (QProgressBar* pBar = GetProgressBar()) {
        // Qt keeps the bounds ordered between the two calls: from 0..100 to 200..300 the bar
        // passes through 200..200.
        pBar->setMinimum(nLower);
        pBar->setMaximum(nUpper);
    }
}

} // namespace qm
