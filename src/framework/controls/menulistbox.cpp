/*
 * Keeps the selection running from item 0 to the item under the mouse. Moves and the release both
 * go through SelectUpTo, which remembers the last chosen index; a move then reports to the owner
 * dialog, and a release calls the function given to SetOwnerDialog.
 */
#include "framework/controls/menulistbox.h"

#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"

#include <QListWidget>

namespace qm {

BEGIN_MESSAGE_MAP(CMenuListBox, CListBox)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CMenuListBox::CMenuListBox() = default;

CMenuListBox::~CMenuListBox() = default;

void CMenuListBox::SetOwnerDialog(CWnd* pDialog, std::function<void()> fnApply)
{
    m_pOwnerDialog = pDialog;
    m_fnApply = std::move(fnApply);
}

void CMenuListBox::HookViewportClicks()
{
    if (QListWidget* pList = GetListWidget())
        HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::MouseButtonRelease }, pList->viewport());
}

bool CMenuListBox::SelectUpTo(int y)
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return false;
    const int nCount = pList->count();
    int nIndex = -1;
    if (y >= 0 && nCount > 0) {
        const int nHeight = GetItemHeight(0);
        const int nTop = qMax(GetTopIndex(), 0);
        // Takes the height of item 0 for every row. With rows 20 high, top index 3 and y = 45 the
        // index is 45 / 20 + 3 = 5; below the last item it stays at the last.
        nIndex = nHeight > 0 ? qMin(y / nHeight + nTop, nCount - 1) : nCount - 1;
    }
    CSignalBlocker blocker(pList);
    for (int i = 0; i < nCount; ++i)
        pList->item(i)->setSelected(i <= nIndex);
    if (nIndex >= 0)
        m_nLastIndex = nIndex;
    return nIndex >= 0;
}

void CMenuListBox::OnLButtonDown(UINT, CPoint)
{
    Default(TRUE);
}

void CMenuListBox::OnMouseMove(UINT nFlags, CPoint point)
{
    const bool bChosen = SelectUpTo(point.y);
    // A list that is its own owner would call this method again without end.
    if (m_pOwnerDialog && m_pOwnerDialog != this) {
        if (bChosen)
            m_pOwnerDialog->OnMouseMove(nFlags, CPoint(-1, m_nLastIndex));
        else
            m_pOwnerDialog->OnMouseMove(0, CPoint(0, 0));
    }
    Default(FALSE);
    CListBox::OnMouseMove(nFlags, point);
}

void CMenuListBox::OnLButtonUp(UINT nFlags, CPoint point)
{
    SelectUpTo(point.y);
    if (m_fnApply)
        m_fnApply();
    CListBox::OnLButtonUp(nFlags, point);
}

} // namespace qm
