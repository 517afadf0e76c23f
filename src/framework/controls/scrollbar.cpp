#include "framework/controls/scrollbar.h"

#include "framework/windows/signalblocker.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>

namespace qm {

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

CScrollBar::CScrollBar()
{
    m_nKind = kind::ScrollBar;
}

CScrollBar::~CScrollBar()
{
    DestroyWindow();
}

QAbstractSlider* CScrollBar::GetSlider() const
{
    return qobject_cast<QAbstractSlider*>(m_hWnd);
}

int CScrollBar::GetScrollPos() const
{
    QAbstractSlider* pSlider = GetSlider();
    return pSlider ? pSlider->value() : 0;
}

int CScrollBar::SetScrollPos(int nPos, BOOL)
{
    if (QAbstractSlider* pSlider = GetSlider()) {
        CSignalBlocker blocker(pSlider);
        pSlider->setValue(nPos);
    }
    return 1;
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    QAbstractSlider* pSlider = GetSlider();
    if (lpMinPos)
        *lpMinPos = pSlider ? pSlider->minimum() : 0;
    if (lpMaxPos)
        *lpMaxPos = pSlider ? pSlider->maximum() : 0;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL)
{
    QAbstractSlider* pSlider = GetSlider();
    if (!pSlider)
        return;
    {
        CSignalBlocker blocker(pSlider);
        pSlider->setRange(nMinPos, nMaxPos);
    }
    RefreshScrollArea();
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL)
{
    QAbstractSlider* pSlider = GetSlider();
    if (!pSlider || !lpScrollInfo)
        return TRUE;
    CSignalBlocker blocker(pSlider);
    if (lpScrollInfo->fMask & SIF_PAGE) {
        m_nPageSize = int(lpScrollInfo->nPage);
        pSlider->setPageStep(m_nPageSize);
    }
    if (lpScrollInfo->fMask & SIF_LINESTEP)
        pSlider->setSingleStep(lpScrollInfo->nLineStep);
    if (lpScrollInfo->fMask & SIF_RANGE) {
        pSlider->setRange(lpScrollInfo->nMin, lpScrollInfo->nMax - m_nPageSize);
        RefreshScrollArea();
    }
    if (lpScrollInfo->fMask & SIF_POS)
        pSlider->setValue(lpScrollInfo->nPos);
    return TRUE;
}

void CScrollBar::RefreshScrollArea() const
{
    QWidget* pParent = m_hWnd ? m_hWnd->parentWidget() : nullptr;
    auto* pArea = pParent ? qobject_cast<QAbstractScrollArea*>(pParent->parentWidget()) : nullptr;
    if (!pArea)
        return;
    pArea->setVerticalScrollBarPolicy(pArea->verticalScrollBarPolicy());
    pArea->setHorizontalScrollBarPolicy(pArea->horizontalScrollBarPolicy());
}

} // namespace qm
