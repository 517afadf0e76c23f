/*
 * Maps the image and score panes onto splitter rows or columns and turns requests about either
 * pane into one ratio, the first pane's share. m_nMode decides how an index, an extent or a ratio
 * is read, so it has to agree with the layout the splitter really has. Views are numbered as they
 * are created, and the image and score panes are then looked up by number, not by position.
 * Rearrange changes layout, pane ids and m_nMode together.
 */
#include "scoreview/emfsplitter.h"

#include "framework/docview/mdiarea.h"
#include "scoreview/quavermont4view.h"

#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace qm {

IMPLEMENT_DYNCREATE(CEMFSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(CEMFSplitter, CSplitterWnd)
ON_MESSAGE(kEMFSetImagePaneExtentMessage, OnSetImagePaneExtent)
END_MESSAGE_MAP()

namespace {

constexpr float kEMFMaxImageShare = 0.95f;
constexpr int kEMFMinPaneSize = 10;

} // namespace

int CEMFSplitter::GetPaneCount() const
{
    return m_nMode == kEMFSplitSideBySide ? GetColumnCount() : GetRowCount();
}

CQuavermont4View* CEMFSplitter::GetPaneByIndex(int nIndex)
{
    // A pane's position is a column of row 0 side by side and a row of column 0 otherwise. The
    // cast gives null for a pane of another class, so callers test the result.
    CWnd* pPane = m_nMode == kEMFSplitSideBySide ? GetPane(0, nIndex) : GetPane(nIndex, 0);
    return dynamic_cast<CQuavermont4View*>(pPane);
}

CQuavermont4View* CEMFSplitter::GetImagePane()
{
    for (int i = 0; i < GetPaneCount(); ++i)
        if (CQuavermont4View* pView = GetPaneByIndex(i); pView && pView->GetPaneIndex() == 0)
            return pView;
    return nullptr;
}

CQuavermont4View* CEMFSplitter::GetScorePane()
{
    for (int i = 0; i < GetPaneCount(); ++i)
        if (CQuavermont4View* pView = GetPaneByIndex(i); pView && pView->GetPaneIndex() != 0)
            return pView;
    return nullptr;
}

void CEMFSplitter::NumberPanes()
{
    const int nCount = GetPaneCount();
    // Two columns get the numbers 1 and 0, two rows get 0 and 1, so number 0 lands on the right or
    // the upper pane. A position without a score view is skipped.
    for (int i = 0; i < nCount; ++i)
        if (CQuavermont4View* pView = GetPaneByIndex(i))
            pView->SetPaneNumber(m_nMode == kEMFSplitSideBySide ? nCount - 1 - i : i, nCount);
}

BOOL CEMFSplitter::CreateView(
    int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (!CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext))
        return FALSE;
    // The pane's own size hint must not keep the splitter from giving it only the minimum.
    if (CWnd* pPane = GetPane(row, col); pPane && pPane->GetSafeHwnd())
        pPane->GetSafeHwnd()->setMinimumSize(kEMFMinPaneSize, kEMFMinPaneSize);
    NumberPanes();
    return TRUE;
}

void CEMFSplitter::DeleteView(int row, int col)
{
    // This must run while both panes still count: deleting index 1 gives nStays 0, deleting index
    // 0 gives 1. The survivor becomes number 0 of 1, whichever pane it was.
    if (GetPaneCount() == 2) {
        const int nStays = 1 - (m_nMode == kEMFSplitSideBySide ? col : row);
        if (CQuavermont4View* pView = GetPaneByIndex(nStays))
            pView->SetPaneNumber(0, 1);
    }
    CSplitterWnd::DeleteView(row, col);
}

int CEMFSplitter::GetClientExtent() const
{
    const QSplitter* pSplitter = GetSplitter();
    if (!pSplitter)
        return 0;
    return m_nMode == kEMFSplitSideBySide ? pSplitter->width() : pSplitter->height();
}

void CEMFSplitter::SetRatio(float fRatio)
{
    SetSplitterRatio(GetSplitter(), fRatio);
}

float CEMFSplitter::GetRatio() const
{
    return GetSplitterRatio(GetSplitter());
}

void CEMFSplitter::ShowScorePaneOnly()
{
    // Side by side the score pane comes first and takes the whole share; stacked it comes second,
    // so the first pane's share drops to 0.
    SetRatio(m_nMode == kEMFSplitSideBySide ? 1.0f : 0.0f);
}

void CEMFSplitter::ShowImagePaneOnly()
{
    SetRatio(m_nMode == kEMFSplitSideBySide ? 0.0f : 1.0f);
}

void CEMFSplitter::SetImagePaneExtent(int nPixels)
{
    const int nExtent = GetClientExtent();
    // Without a splitter the extent is 0, and the division below must not run.
    if (nExtent <= 0)
        return;
    // With an extent of 400, 300 pixels give 0.75, which becomes a ratio of 0.25 side by side
    // because the image pane is second there. 390 pixels would give 0.975 and are cut to 0.95.
    const float fShare = std::min(float(nPixels) / float(nExtent), kEMFMaxImageShare);
    SetRatio(m_nMode == kEMFSplitSideBySide ? 1.0f - fShare : fShare);
}

void CEMFSplitter::ShowBothPanes()
{
    // When the extent is 0, the next call returns early and this setting is the one that stays.
    ShowScorePaneOnly();
    SetImagePaneExtent(GetClientExtent() / 2);
}

int CEMFSplitter::GetVisiblePanes() const
{
    const QSplitter* pSplitter = GetSplitter();
    if (!pSplitter || pSplitter->count() < 2)
        return m_nMode == kEMFSplitStacked ? kEMFPanesImageOnly : kEMFPanesScoreOnly;
    const QList<int> sizes = pSplitter->sizes();
    if (sizes[0] > 0 && sizes[1] > 0)
        return kEMFPanesBoth;
    // The first pane alone is the image pane stacked and the score pane side by side.
    const bool bFirstAlone = sizes[0] > 0;
    if (m_nMode == kEMFSplitStacked)
        return bFirstAlone ? kEMFPanesImageOnly : kEMFPanesScoreOnly;
    return bFirstAlone ? kEMFPanesScoreOnly : kEMFPanesImageOnly;
}

BOOL CEMFSplitter::Split(int nPosition)
{
    if (m_nMode == kEMFSplitSideBySide)
        return SplitColumn(nPosition);
    SetImagePaneExtent(nPosition);
    return TRUE;
}

LRESULT CEMFSplitter::OnSetImagePaneExtent(WPARAM wParam, LPARAM)
{
    SetImagePaneExtent(int(wParam));
    return 0;
}

void CEMFSplitter::Rearrange(int nMode)
{
    if (nMode == m_nMode || GetPaneCount() < 1)
        return;
    // Both lookups read m_nMode and the ratio belongs to the old layout, so all three are taken
    // before anything below changes.
    CQuavermont4View* pImage = GetImagePane();
    CQuavermont4View* pScore = GetScorePane();
    const float fRatio = GetRatio();
    if (nMode == kEMFSplitSideBySide) {
        SetSplitterOrientation(GetSplitter(), 2);
        m_nRows = 1;
        m_nCols = GetSplitter() ? GetSplitter()->count() : 1;
        // The row limit is copied before the next line resets it to 1; the other branch likewise
        // reads m_nCols before overwriting it.
        m_nMaxCols = m_nMaxRows;
        m_nMaxRows = 1;
        // The image pane leaves id (0,0) before the score pane takes it.
        RenumberPane(pImage, IdFromRowCol(0, 1));
        RenumberPane(pScore, IdFromRowCol(0, 0));
    } else {
        SetSplitterOrientation(GetSplitter(), 1);
        m_nRows = m_nCols;
        m_nMaxRows = m_nMaxCols;
        m_nMaxCols = 1;
        m_nCols = 1;
        // Here the score pane gives up id (0,0) first, so that two panes never share it.
        RenumberPane(pScore, IdFromRowCol(1, 0));
        RenumberPane(pImage, IdFromRowCol(0, 0));
    }
    m_nMode = nMode;
    if (nMode == kEMFSplitSideBySide) {
        if (pImage)
            pImage->ShowScrollBars(true, true);
        if (pScore)
            pScore->ShowScrollBars(true, false);
        SetRatio(0.5f);
    } else {
        if (pScore)
            pScore->ShowScrollBars(true, true);
        if (pImage)
            pImage->ShowScrollBars(false, true);
        SetRatio(fRatio);
    }
}

} // namespace qm
