#include "midi/ui/midisplitter.h"

#include "framework/docview/view.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/widgethelpers.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midiviewbase.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

constexpr DWORD kSharedHScrollStyle = 0x100000;
constexpr DWORD kSharedVScrollStyle = 0x200000;
// The least pane height the piano roll's frame creates its panes with.
constexpr int kLeastPaneHeight = 10;

// The box at the top of the upper pane's vertical scroll bar that the user splits the frame with.
class CSplitBox : public QFrame
{
public:
    CSplitBox(CMidiSplitter& splitter, int nHeight)
        : m_splitter(splitter)
    {
        setObjectName(QStringLiteral("midiSplitBox"));
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        setFixedHeight(nHeight);
        setCursor(Qt::SplitVCursor);
        setToolTip(QObject::tr("Drag down or double-click to show the controller lanes"));
    }

protected:
    void mousePressEvent(QMouseEvent* pEvent) override
    {
        m_bPressed = pEvent->button() == Qt::LeftButton;
        m_pressedAt = pEvent->pos();
    }
    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        if (!m_bPressed || pEvent->button() != Qt::LeftButton)
            return;
        m_bPressed = false;
        QWidget* pSplitter = m_splitter.GetSplitter();
        // A click is no drag.
        if (!pSplitter || (pEvent->pos() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Let go where the panes can both keep their height: the split goes there.
        if (const int y = m_splitter.SplitPositionAt(mapTo(pSplitter, pEvent->pos()).y()); y > 0)
            m_splitter.SplitRow(y);
    }
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override
    {
        m_bPressed = false;
        QWidget* pSplitter = m_splitter.GetSplitter();
        if (pEvent->button() == Qt::LeftButton && pSplitter)
            m_splitter.SplitRow(pSplitter->height() / 2);
    }

private:
    CMidiSplitter& m_splitter;
    bool m_bPressed = false;
    QPoint m_pressedAt;
};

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
    if (bCreated && row == 0)
        AttachSplitBox(GetPane(0, 0));
    ShowSplitBox();
    if (bCreated && row >= 1 && pFrame && pUpper) {
        pFrame->SyncPart(pUpper);
        pUpper->HScrollTo(SB_THUMBTRACK, nUpperScrollX);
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
    // An upper pane that a drag collapsed takes the frame again.
    if (QSplitter* pSplitter = GetSplitter(); pSplitter && pSplitter->count() == 1)
        pSplitter->setSizes({ std::max(1, pSplitter->height()) });
    ShowSplitBox();
    if (auto* pUpper = dynamic_cast<CMidiViewBase*>(GetPane(0, 0)))
        pUpper->ShowScrollBar(SB_HORZ, true);
}

void CMidiSplitter::AttachSplitBox(CWnd* pUpperPane)
{
    auto* pView = dynamic_cast<CScrView*>(pUpperPane);
    QMQtScrollArea* pArea = pView ? pView->GetScrollArea() : nullptr;
    QSplitter* pSplitter = GetSplitter();
    if (!pArea || !pSplitter || m_pSplitBox)
        return;
    m_pSplitBox = new CSplitBox(*this, m_cySplitter);
    pArea->addScrollBarWidget(m_pSplitBox, Qt::AlignTop);
    // The box goes with its scroll bar: kept even when every key fits, so the frame always splits.
    pArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bar dragged to either edge closes a pane, as a double click on it would: the lower one,
    // after the drag, which its handle is still running.
    QObject::connect(pSplitter, &QSplitter::splitterMoved, m_pSplitBox, [this, pSplitter] {
        if (GetRowCount() < 2 || !pSplitter->sizes().contains(0))
            return;
        QPointer<QSplitter> pGuard(pSplitter);
        std::weak_ptr<const int> alive = m_pAlive;
        PostTask([this, pGuard, alive] {
            if (!alive.expired() && pGuard && GetRowCount() == 2 && pGuard->sizes().contains(0))
                DeleteRow(1);
        });
    });
}

void CMidiSplitter::ShowSplitBox()
{
    if (m_pSplitBox)
        m_pSplitBox->setVisible(GetRowCount() < GetMaxRowCount());
}

int CMidiSplitter::SplitPositionAt(int y) const
{
    QSplitter* pSplitter = GetSplitter();
    if (!pSplitter || !m_pRowInfo || GetMaxRowCount() < 2)
        return 0;
    // The piano roll lets its own minimum go to 0; a pane is still never made thinner than the
    // frame's least pane.
    const int nLowerHeight = pSplitter->height() - y - pSplitter->handleWidth();
    return y >= std::max(m_pRowInfo[0].nMinSize, kLeastPaneHeight)
            && nLowerHeight >= std::max(m_pRowInfo[1].nMinSize, kLeastPaneHeight)
        ? y
        : 0;
}

int CMidiSplitter::LowerRowHeight(int h0, int h1, int m0, int m1, int nInside)
{
    // A lower row without height has no share to keep: it gets its minimum.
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
