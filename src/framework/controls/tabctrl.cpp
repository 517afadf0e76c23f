/*
 * Binds a QTabWidget to a window object and turns a change of tab into a WM_NOTIFY message. The
 * message map leads WM_TAB_SELCHANGE to OnSelChange, which first passes the event on and then
 * sends a header that identifies this control. Owner-draw requests arrive through OnChildNotify
 * and end in DrawItem, which derived classes can override.
 */
#include "framework/controls/tabctrl.h"

#include "framework/controls/controlhelpers.h"
#include "framework/windows/windowmessages.h"
#include "framework/windows/wndmessagemap.h"

#include <QTabWidget>

namespace qm {

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BEGIN_MESSAGE_MAP(CTabCtrl, CWnd)
ON_WM_DESTROY()
ON_WM_MESSAGE(WM_TAB_SELCHANGE, 43, OnSelChange)
END_MESSAGE_MAP()

CTabCtrl::CTabCtrl()
{
    m_nKind = kind::Tabs;
}

CTabCtrl::~CTabCtrl()
{
    DestroyOnDelete();
}

QTabWidget* CTabCtrl::GetTabWidget() const
{
    return qobject_cast<QTabWidget*>(m_hWnd.data());
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysTabControl32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTabCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControlEx(*this, dwExStyle, dwStyle, rect, pParentWnd, nID);
}

void CTabCtrl::DrawItem(LPDRAWITEMSTRUCT) { }

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // The request counts as handled even when DrawItem is the empty base version.
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CTabCtrl::OnDestroy()
{
    CWnd::OnDestroy();
}

void CTabCtrl::OnSelChange(UINT, LPARAM)
{
    Default(FALSE);
    // The header lives on the stack, so a receiver may use its address only until this method
    // returns.
    NMHDR header;
    header.hwndFrom = m_hWnd.data();
    header.idFrom = UINT_PTR(GetDlgCtrlID());
    header.code = UINT(TCN_SELCHANGE);
    SendMessage(GetParent() ? GetParent()->GetSafeHwnd() : nullptr, WM_NOTIFY, header.idFrom,
        reinterpret_cast<LPARAM>(&header));
}

} // namespace qm
