#include "midi/ui/midisplitter.h"

#include "framework/docview/view.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midiviewbase.h"

#include <algorithm>

namespace qm {

namespace {

constexpr DWORD kSharedHScrollStyle = 0x100000;
constexpr DWORD kSharedVScrollStyle = 0x200000;

} // namespace

CMidiSplitter::CMidiSplitter()
{
    m_bUpperPaneStays = true;
}

void CMidiSplitter::SetRowViewClass(int nRow, const CRuntimeClass* pViewClass)
{
    if (nRow >= 0 && nRow < 2)
        m_rowClasses[nRow] = pViewClass;
}

const CRuntimeClass* CMidiSplitter::GetRowViewClass(int nRow) const
{
    return nRow >= 0 && nRow < 2 ? m_rowClasses[nRow] : nullptr;
}

void CMidiSplitter::SetScrollStyle(DWORD dwStyle)
{
    m_bSharedHScroll = (dwStyle & kSharedHScrollStyle) != 0;
    m_bSharedVScroll = (dwStyle & kSharedVScrollStyle) != 0;
}

BOOL CMidiSplitter::CreateView(
    int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    for (const CRuntimeClass*& pRowClass : m_rowClasses) {
        if (!pRowClass || !pRowClass->IsDerivedFrom(RUNTIME_CLASS(CView)))
            pRowClass = pViewClass;
    }
    auto* pUpper = dynamic_cast<CMidiViewBase*>(GetPane(0, 0));
    const int nUpperScrollX = pUpper ? pUpper->GetScroll().x : 0;
    auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame());
    if (pFrame)
        pFrame->SetSyncGuard(true);
    const BOOL bCreated
        = CSplitterWnd::CreateView(row, col, m_rowClasses[row > 0 ? 1 : 0], sizeInit, pContext);
    if (pFrame)
        pFrame->SetSyncGuard(false);
    if (bCreated && row >= 1 && pFrame && pUpper) {
        pFrame->SyncPart(pUpper);
        pUpper->SetScroll(CPoint(nUpperScrollX, pUpper->GetScroll().y));
        // The time axis keeps one bar, under the lowest pane; the pane sync moves the upper one.
        pUpper->ShowScrollBar(SB_HORZ, false);
    }
    return bCreated;
}

void CMidiSplitter::DeleteRow(int /*row*/)
{
    if (GetRowCount() < 2)
        return;
    CSplitterWnd::DeleteRow(1);
    if (auto* pUpper = dynamic_cast<CMidiViewBase*>(GetPane(0, 0)))
        pUpper->ShowScrollBar(SB_HORZ, true);
}

int CMidiSplitter::LowerRowHeight(int h0, int h1, int m0, int m1, int nInside)
{
    if (h1 <= 0)
        return m1;
    int f = int(nInside / (double(h0) / h1 + 1) + 0.5);
    if (f < m1 && m0 + m1 < nInside)
        f = m1;
    return f;
}

void CMidiSplitter::OnSize(UINT nType, int cx, int cy)
{
    QSplitter* pSplitter = GetSplitter();
    if (GetRowCount() == 2 && pSplitter && pSplitter->count() == 2 && cy > 0) {
        const QList<int> sizes = pSplitter->sizes();
        int h0 = 0, m0 = 0, h1 = 0, m1 = 0;
        GetRowInfo(0, h0, m0);
        GetRowInfo(1, h1, m1);
        h0 = sizes.value(0);
        h1 = sizes.value(1);
        const int nInside = cy - pSplitter->handleWidth();
        const int f = LowerRowHeight(h0, h1, m0, m1, nInside);
        const int nUpper = std::max(nInside - f, m0);
        SetRowInfo(0, nUpper, m0);
        pSplitter->setSizes({ nUpper, f });
    }
    CSplitterWnd::OnSize(nType, cx, cy);
}

} // namespace qm
