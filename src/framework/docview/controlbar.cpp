/*
 * Answers size, visibility and docking questions for bars from their widget and frames, and frees
 * a dock state's records.
 */
#include "framework/docview/controlbar.h"

#include "framework/docview/framewnd.h"

#include <QWidget>

namespace qm {

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_SERIAL(CDockState, CObject, 0)

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    // The frame's list would otherwise keep a pointer to a destroyed bar.
    if (m_pListedIn)
        m_pListedIn->RemoveControlBar(this);
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL)
{
    QWidget* pWidget = GetSafeHwnd();
    if (!pWidget)
        return CSize(0, 0);
    // The larger value wins per dimension: hint 80x20 with minimum 100x10 gives 100x20.
    const QSize hint = pWidget->sizeHint().expandedTo(pWidget->minimumSize());
    return CSize(hint.width(), hint.height());
}

BOOL CControlBar::IsVisible() const
{
    QWidget* pWidget = GetSafeHwnd();
    // Tests the bar's own hidden flag, so a bar in a hidden frame can still count as visible.
    return pWidget && !pWidget->isHidden();
}

CFrameWnd* CControlBar::GetDockingFrame() const
{
    if (CFrameWnd* pParent = GetParentFrame())
        return pParent;
    return m_pDockSite;
}

CDockState::~CDockState()
{
    Clear();
}

void CDockState::Clear()
{
    // RemoveAll drops only the pointers, so the records are deleted first.
    for (INT_PTR i = 0; i < m_arrBarInfo.GetSize(); ++i)
        delete static_cast<CControlBarInfo*>(m_arrBarInfo[i]);
    m_arrBarInfo.RemoveAll();
}

} // namespace qm
