/*
 * Gives framework code a window object for a QTreeWidget: the stored handle is cast back to the
 * widget on request, and creation calls go on to shared framework code.
 */
#include "framework/controls/treectrl.h"

#include "framework/controls/controlhelpers.h"
#include "framework/windows/wndmessagemap.h"

#include <QTreeWidget>

namespace qm {

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BEGIN_MESSAGE_MAP(CTreeCtrl, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTreeCtrl::CTreeCtrl()
{
    m_nKind = kind::TreeCtrl;
}

CTreeCtrl::~CTreeCtrl()
{
    DestroyOnDelete();
}

QTreeWidget* CTreeCtrl::GetTreeWidget() const
{
    // Null when the handle is empty or holds another kind of widget, so callers must test it.
    return qobject_cast<QTreeWidget*>(m_hWnd.data());
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysTreeView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControlEx(*this, dwExStyle, dwStyle, rect, pParentWnd, nID);
}

void CTreeCtrl::OnDestroy()
{
    CWnd::OnDestroy();
}

} // namespace qm
