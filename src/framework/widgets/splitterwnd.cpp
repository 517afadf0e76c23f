/*
 * Divides a window into rows and columns of panes held by one Qt splitter, with a size record for
 * each row and column. A pane is found through a child id built from its row and column, so adding
 * or deleting rows and columns means registering, unregistering and renumbering children. Create
 * makes the panes itself and remembers the view class for later splits, while CreateStatic leaves
 * the caller to fill the grid through CreateView. Mouse handlers hit-test the bars and drive a
 * tracker, and scroll messages are dealt out to the panes that share a bar. CreateCommon must have
 * succeeded before the size records can be used.
 */
#include "framework/widgets/splitterwnd.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/exception.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/mdiarea.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/docview/scrollview.h"
#include "framework/docview/view.h"
#include "framework/gdi/dc.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/controlid.h"
#include "framework/windows/windowfunctions.h"

#include <QLayout>
#include <QMdiSubWindow>

#include <algorithm>

namespace qm {

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

namespace {

// Pane ids give the column four bits: GetActivePane divides by 16 for the row and takes the
// remainder for the column.
constexpr int kSplitterMaxPanes = 16;
// The first pane never gets more than this share from SetSplitPosition, so the second stays
// visible and its divider within reach.
constexpr double kSplitterMaxFirstShare = 0.95;

// The first pane gets no room; a splitter not laid out yet keeps that share once it is.
void SplitterCollapseFirst(QSplitter* pSplitter)
{
    if (!pSplitter)
        return;
    const int total = pSplitter->orientation() == Qt::Horizontal ? pSplitter->width() : pSplitter->height();
    if (total > 0)
        SetSplitterRatio(pSplitter, 0.0f);
    else
        pSplitter->setSizes({ 0, 1 });
}

} // namespace

QMQtSplitter::QMQtSplitter(QWidget* pParent)
    : QSplitter(pParent)
{
}

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_NCCREATE()
ON_WM_SYSCOMMAND()
ON_WM_CANCELMODE()
ON_WM_MOUSEWHEEL()
// The three display messages reach CWnd's OnDisplayChange shape (w, l; result 0) rather than a
// handler without arguments: the splitter overrides the window's own handler, so a display change
// sent to any window lays the panes out again, and the stored result is 0 either way.
ON_WM_DISPLAYCHANGE()
ON_MESSAGE(WM_WININICHANGE, OnDisplayChange)
ON_MESSAGE(WM_SETTINGCHANGE, OnDisplayChange)
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    // Runs while the object is still a CSplitterWnd, so the virtual OnDestroy of this class, which
    // destroys the panes, can still be reached.
    DestroyOnDelete();
}

QMQtSplitter* CSplitterWnd::GetSplitter() const
{
    // Null before creation, after the widget is gone, or when the bound widget is of another type,
    // so callers have to allow for it.
    return dynamic_cast<QMQtSplitter*>(m_hWnd.data());
}

// --- Creation ------------------------------------------------------------------------------------

BOOL CSplitterWnd::CreateCommon(CWnd* pParentWnd, SIZE sizeMin, DWORD dwStyle, UINT nID)
{
    // An object already bound to a window is refused; creating again would replace the widget and
    // the size records under existing panes.
    if (!pParentWnd || m_hWnd)
        return FALSE;
    auto* pChild = dynamic_cast<CMDIChildWnd*>(pParentWnd);
    QWidget* pContent = pChild ? pChild->GetContentWidget() : pParentWnd->GetSafeHwnd();
    auto* pSplitter = new QMQtSplitter;
    // Panes are stacked from top to bottom, so the splitter's ratio is the first pane's share of
    // the height, which is what SetSplitPosition computes.
    pSplitter->setOrientation(Qt::Vertical);
    // A layout takes the splitter over and parents it itself. Otherwise it is parented by hand,
    // which in Qt hides a widget, so show() has to come afterwards.
    if (pContent && pContent->layout())
        pContent->layout()->addWidget(pSplitter);
    else if (pContent)
        pSplitter->setParent(pContent);
    BindWidget(pSplitter);
    m_pChildWidget = pSplitter;
    m_pContainerWidget = pContent ? FindMdiSubWindow(pContent) : nullptr;
    m_bOwnsWidget = TRUE;
    pParentWnd->RegisterChild(nID, this);
    SetParentWnd(pParentWnd);
    pSplitter->show();
    m_dwSplitterStyle = dwStyle;

    try {
        // Sized for the maximum rather than the current count, so that a later split needs no
        // reallocation. The current size of -1 marks a column not laid out yet, and SplitColumn
        // refuses to split while it stands.
        m_pColInfo = std::make_unique<CRowColInfo[]>(size_t(m_nMaxCols));
        for (int col = 0; col < m_nMaxCols; ++col)
            m_pColInfo[col] = CRowColInfo { sizeMin.cx, sizeMin.cx, -1 };
        m_pRowInfo = std::make_unique<CRowColInfo[]>(size_t(m_nMaxRows));
        for (int row = 0; row < m_nMaxRows; ++row)
            m_pRowInfo[row] = CRowColInfo { sizeMin.cy, sizeMin.cy, -1 };
        SetScrollStyle(dwStyle);
    } catch (CException* e) {
        // The exception object must be released by its own Delete. Destroying the window then
        // undoes the binding made above, so the caller sees a plain failure.
        e->Delete();
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CSplitterWnd::Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin,
    CCreateContext* pContext, DWORD dwStyle, UINT nID)
{
    // The two rows need two records; more than 16 rows or columns have no pane ids.
    if (nMaxRows < 2 || nMaxCols < 1 || nMaxRows > kSplitterMaxPanes || nMaxCols > kSplitterMaxPanes)
        return FALSE;
    // The limits have to be stored before CreateCommon, which allocates the size records from
    // them.
    m_nMaxRows = nMaxRows;
    m_nMaxCols = nMaxCols;
    m_nCols = 1;
    // When the upper pane stays, the splitter starts with one row and SplitRow creates the second.
    // Otherwise both rows exist from the start and the first is merely collapsed.
    m_nRows = m_bUpperPaneStays ? 1 : 2;
    if (!CreateCommon(pParentWnd, sizeMin, dwStyle, nID))
        return FALSE;
    // Kept for the panes that later splits create. Without a context the class is null, CreateView
    // refuses it and the whole creation fails.
    m_pDynamicViewClass = pContext ? pContext->m_pNewViewClass : nullptr;
    if (!CreateView(0, 0, m_pDynamicViewClass, sizeMin, pContext)
        || (!m_bUpperPaneStays && !CreateView(1, 0, m_pDynamicViewClass, sizeMin, pContext))) {
        // The first pane may exist although the second failed, so the panes are taken down before
        // the window that holds them.
        DestroyPanes();
        DestroyWindow();
        return FALSE;
    }
    if (!m_bUpperPaneStays)
        SplitterCollapseFirst(GetSplitter());
    m_pColInfo[0].nIdealSize = sizeMin.cx;
    m_pRowInfo[0].nIdealSize = sizeMin.cy;
    return TRUE;
}

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    if (nRows < 1 || nCols < 1 || nRows > kSplitterMaxPanes || nCols > kSplitterMaxPanes)
        return FALSE;
    // With the maximum equal to the current count there is nothing left to split: HitTest offers
    // no split boxes and SplitColumn refuses. No pane exists yet; the caller has to call
    // CreateView for every cell.
    m_nRows = m_nMaxRows = nRows;
    m_nCols = m_nMaxCols = nCols;
    return CreateCommon(pParentWnd, CSize(0, 0), dwStyle, nID);
}

BOOL CSplitterWnd::CreateView(
    int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    // Checked against the maximum, not the current count, so the index is always within the size
    // records.
    if (row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols || !pViewClass || !m_hWnd)
        return FALSE;
    m_pColInfo[col].nIdealSize = sizeInit.cx;
    m_pRowInfo[row].nIdealSize = sizeInit.cy;

    bool bSendInitialUpdate = false;
    CCreateContext contextT;
    if (!pContext) {
        // No pane is ever active here: a new pane shows the document of the first pane.
        auto* pOldView = dynamic_cast<CView*>(GetActivePane());
        if (!pOldView)
            pOldView = dynamic_cast<CView*>(GetPane(0, 0));
        if (pOldView) {
            // The context lives on this function's stack and carries the old view's document to
            // the new one, so both show the same data.
            contextT.m_pLastView = pOldView;
            contextT.m_pCurrentDoc = pOldView->GetDocument();
        }
        pContext = &contextT;
        // Set only when the context was made here. A caller that supplies its own context has to
        // send the initial update itself.
        bSendInitialUpdate = true;
    }

    CWnd* pWnd = nullptr;
    try {
        pWnd = dynamic_cast<CWnd*>(pViewClass->CreateObject());
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
    if (!pWnd)
        return FALSE;
    const CRect rect(0, 0, sizeInit.cx, sizeInit.cy);
    if (!pWnd->Create(
            nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, this, UINT(IdFromRowCol(row, col)), pContext)
        || !pWnd->GetSafeHwnd()) {
        // Creation may have registered the object before it failed. The entry is removed before
        // the delete, so the child table keeps no pointer to freed memory.
        UnregisterChild(pWnd);
        delete pWnd;
        return FALSE;
    }
    // A CScrView has already added itself to the splitter in its OnCreate. Adding it again would
    // move it to the end, so only a pane not yet present is added.
    if (QSplitter* pSplitter = GetSplitter(); pSplitter && pSplitter->indexOf(pWnd->GetSafeHwnd()) < 0)
        pSplitter->addWidget(pWnd->GetSafeHwnd());
    pWnd->GetSafeHwnd()->show();
    // Names this source and line and the pane's native view interface in Qt terms.
    QM_NOT_IMPLEMENTED_WARN_TAGS("view widget API");
    // Sent last, when the view has its document and its widget is in place and shown.
    if (bSendInitialUpdate) {
        if (auto* pView = dynamic_cast<CView*>(pWnd))
            pView->OnInitialUpdate();
    }
    return TRUE;
}

void CSplitterWnd::DestroyPanes()
{
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = 0; col < m_nCols; ++col) {
            CWnd* pPane = FindChild(UINT(IdFromRowCol(row, col)));
            if (!pPane)
                continue;
            // Unregistered first, so that a lookup by id no longer finds a pane being torn down.
            // The pointer is not used again after OnNcDestroy.
            UnregisterChild(pPane);
            pPane->DestroyWindow();
            pPane->OnNcDestroy();
        }
    }
}

void CSplitterWnd::OnDestroy()
{
    // The panes go before the base class destroys the splitter, while their ids can still be
    // looked up.
    DestroyPanes();
    CWnd::OnDestroy();
}

// --- Panes -----------------------------------------------------------------------------------------

CWnd* CSplitterWnd::GetPane(int row, int col)
{
    // Without the limit of 16 an index would run into another pane's id: row 0, column 16 gives
    // the same id as row 1, column 0.
    if (row < 0 || col < 0 || row >= kSplitterMaxPanes || col >= kSplitterMaxPanes)
        return nullptr;
    return GetDlgItem(IdFromRowCol(row, col));
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    // For an invalid row, or before creation, both outputs keep their old values, so the caller
    // should initialise them. GetColumnInfo behaves the same way.
    if (const CRowColInfo* pInfo = GetRowInfoRecord(row)) {
        cyCur = pInfo->nCurSize;
        cyMin = pInfo->nMinSize;
    }
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    // Only stores the wishes; no layout is run here. Indices outside the maximum are ignored
    // without notice, as in SetColumnInfo.
    if (row >= 0 && row < m_nMaxRows && m_pRowInfo) {
        m_pRowInfo[row].nIdealSize = cyIdeal;
        m_pRowInfo[row].nMinSize = cyMin;
    }
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    if (const CRowColInfo* pInfo = GetColumnInfoRecord(col)) {
        cxCur = pInfo->nCurSize;
        cxMin = pInfo->nMinSize;
    }
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (col >= 0 && col < m_nMaxCols && m_pColInfo) {
        m_pColInfo[col].nIdealSize = cxIdeal;
        m_pColInfo[col].nMinSize = cxMin;
    }
}

const CSplitterWnd::CRowColInfo* CSplitterWnd::GetRowInfoRecord(int row) const
{
    // Null for an index outside the maximum or before the records are allocated; GetRowInfo relies
    // on this to leave its outputs alone.
    return row >= 0 && row < m_nMaxRows && m_pRowInfo ? &m_pRowInfo[row] : nullptr;
}

const CSplitterWnd::CRowColInfo* CSplitterWnd::GetColumnInfoRecord(int col) const
{
    return col >= 0 && col < m_nMaxCols && m_pColInfo ? &m_pColInfo[col] : nullptr;
}

void CSplitterWnd::RenumberPane(CWnd* pPane, int nNewID)
{
    if (!pPane)
        return;
    // The id is kept in two places, the child table and the widget's control id, and both must
    // change or lookups would disagree. The widget's kind is carried over, and is 0 if it cannot
    // be read.
    UnregisterChild(pPane);
    RegisterChild(UINT(nNewID), pPane);
    if (QWidget* pWidget = pPane->GetSafeHwnd()) {
        ControlID id;
        const UINT nKind = GetControlIDProperty(pWidget, id) == 0 ? id.nKind : 0;
        qm::SetDlgCtrlID(pWidget, ControlID { UINT(nNewID), nKind });
    }
}

void CSplitterWnd::DeleteView(int row, int col)
{
    CWnd* pPane = GetPane(row, col);
    // The activation moves on before the pane is destroyed, so the frame is not left pointing at a
    // dead view. If both pointers are null, ActivateNext finds no active pane and returns at once.
    if (pPane == GetActivePane())
        ActivateNext(FALSE);
    if (!pPane)
        return;
    UnregisterChild(pPane);
    pPane->DestroyWindow();
    pPane->OnNcDestroy();
}

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    // The frame's active view is preferred over the focused window. With neither, the function
    // returns without writing the row and column, so callers preset them; a window that is no pane
    // of this splitter yields -1 for both.
    CWnd* pCandidate = nullptr;
    if (CFrameWnd* pFrame = GetParentFrame())
        pCandidate = pFrame->GetActiveView();
    if (!pCandidate)
        pCandidate = CWnd::GetFocus();
    if (!pCandidate)
        return nullptr;
    // Only one of this splitter's own panes counts: deleting the active pane's row or column
    // hands the frame to a neighbour, so the frame keeps an active view.
    const int nId = pCandidate->GetParent() == this ? GetChildId(pCandidate) : 0;
    const bool bPane = nId >= int(AFX_IDW_PANE_FIRST) && nId <= int(AFX_IDW_PANE_LAST);
    // An id 18 above the first means row 18 / 16 = 1 and column 18 % 16 = 2.
    if (pRow)
        *pRow = bPane ? (nId - int(AFX_IDW_PANE_FIRST)) / 16 : -1;
    if (pCol)
        *pCol = bPane ? (nId - int(AFX_IDW_PANE_FIRST)) % 16 : -1;
    return bPane ? pCandidate : nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    // A window passed in takes precedence over the row and column.
    CWnd* pPane = pWnd ? pWnd : GetPane(row, col);
    if (!pPane)
        return;
    // Views are activated through the frame, so that the frame's active view, which GetActivePane
    // asks for first, follows. Other windows merely receive the focus.
    if (auto* pView = dynamic_cast<CView*>(pPane)) {
        if (CFrameWnd* pFrame = GetParentFrame())
            pFrame->SetActiveView(pView, TRUE);
    } else {
        pPane->SetFocus();
    }
}

BOOL CSplitterWnd::CanActivateNext(BOOL)
{
    return GetActivePane() && (m_nRows > 1 || m_nCols > 1) ? TRUE : FALSE;
}

void CSplitterWnd::ActivateNext(BOOL bPrev)
{
    int row = 0;
    int col = 0;
    if (!GetActivePane(&row, &col) || row < 0 || col < 0 || m_nRows < 1 || m_nCols < 1)
        return;
    // Walks row by row and wraps at both ends. In a grid of two by two, next goes from (0,1) to
    // (1,0) and from (1,1) to (0,0); previous goes from (0,0) to (1,1).
    if (bPrev) {
        if (--col < 0) {
            col = m_nCols - 1;
            if (--row < 0)
                row = m_nRows - 1;
        }
    } else if (++col >= m_nCols) {
        col = 0;
        if (++row >= m_nRows)
            row = 0;
    }
    SetActivePane(row, col);
}

// --- Splitting ---------------------------------------------------------------------------------------

void CSplitterWnd::SetSplitPosition(int nPosition)
{
    CRect client;
    GetClientRect(&client);
    const int nHeight = client.Height();
    // Turns a pixel position into a share of the height: 100 of 400 gives 0.25, while 390 of 400
    // gives 0.975 and is cut to 0.95. Without a height the largest share is used, which avoids a
    // division by zero.
    double fRatio = nHeight > 0 ? double(nPosition) / double(nHeight) : kSplitterMaxFirstShare;
    fRatio = std::clamp(fRatio, 0.0, kSplitterMaxFirstShare);
    SetSplitterRatio(GetSplitter(), float(fRatio));
}

void CSplitterWnd::CollapseFirstPane()
{
    SplitterCollapseFirst(GetSplitter());
}

BOOL CSplitterWnd::SplitRow(int cyBefore)
{
    // Only a splitter whose upper pane stays creates anything here. Otherwise the row already
    // exists, perhaps collapsed, and splitting just moves the divider.
    if (m_bUpperPaneStays && m_nRows < m_nMaxRows) {
        CRect client;
        GetClientRect(&client);
        const int nRow = m_nRows++;
        // The new row gets what remains below the divider, never less than 0. With a height of
        // 400, a split at 100 and a splitter of 7 it is 293.
        const CSize sizeNew(client.Width(), std::max(client.Height() - cyBefore - m_cySplitter, 0));
        if (!CreateView(nRow, 0, m_pDynamicViewClass, sizeNew, nullptr)) {
            // The count went up before the view was created, so a failure takes it back and the
            // grid is as before.
            --m_nRows;
            return FALSE;
        }
    }
    SetSplitPosition(cyBefore);
    return TRUE;
}

BOOL CSplitterWnd::SplitColumn(int cxBefore)
{
    if (m_nCols < 1 || m_nCols >= m_nMaxCols || !m_pColInfo)
        return FALSE;
    cxBefore -= m_cxBorder;
    const int colNew = m_nCols;
    const CRowColInfo& last = m_pColInfo[colNew - 1];
    // Both halves must reach their minimum, and the last column must have been laid out. With a
    // current width of 300, a splitter of 7 and 100 kept on the left, the new column gets 193.
    if (cxBefore < last.nMinSize || last.nCurSize == -1)
        return FALSE;
    const int cxNew = last.nCurSize - m_cxSplitter - cxBefore;
    if (cxNew < m_pColInfo[colNew].nMinSize)
        return FALSE;
    // The column's shared bar has the id 0xEA00 plus its column number, from which OnHScroll finds
    // the panes. Nothing else has changed yet, so a failure can simply return.
    if (m_bHasHScroll && !CreateScrollBarCtrl(SBS_HORZ, UINT(0xEA00 + colNew)))
        return FALSE;
    ++m_nCols;
    for (int row = 0; row < m_nRows; ++row) {
        if (!CreateView(row, colNew, m_pDynamicViewClass, CSize(cxNew, m_pRowInfo[row].nCurSize), nullptr)) {
            // Undoes the partial column: the panes made in the rows above the failed one, then the
            // bar, then the count.
            for (int made = 0; made < row; ++made)
                DeleteView(made, colNew);
            if (CWnd* pBar = GetDlgItem(0xEA00 + colNew))
                pBar->DestroyWindow();
            --m_nCols;
            return FALSE;
        }
    }
    // The old column's share is reduced only after all panes exist, so a failed split leaves its
    // width untouched.
    m_pColInfo[colNew - 1].nIdealSize = cxBefore;
    m_pColInfo[colNew].nIdealSize = cxNew;
    RecalcLayout();
    return TRUE;
}

void CSplitterWnd::DeleteRow(int rowDelete)
{
    if (rowDelete < 0 || rowDelete >= m_nRows)
        return;
    int rowActive = -1;
    int colActive = -1;
    // The neighbour below takes over the activation, or row 0 when the last row goes, while the
    // row being deleted still has its old number.
    if (GetActivePane(&rowActive, &colActive) && rowActive == rowDelete)
        SetActivePane(rowActive + 1 >= m_nRows ? 0 : rowActive + 1, colActive);
    // Fetched by id before the renumbering, since that gives this id to the bar of the next row.
    CWnd* pScrollDel = m_bHasVScroll ? GetDlgItem(0xEA10 + rowDelete) : nullptr;
    for (int col = 0; col < m_nCols; ++col) {
        DeleteView(rowDelete, col);
        // Runs upwards so that the target cell is already free: after row 0 of three is deleted,
        // row 1 becomes 0 and then row 2 becomes 1. The bars belong to whole rows and are
        // therefore renumbered just once, during the last column.
        for (int row = rowDelete + 1; row < m_nRows; ++row) {
            RenumberPane(GetPane(row, col), IdFromRowCol(row - 1, col));
            if (col == m_nCols - 1 && m_bHasVScroll)
                RenumberPane(GetDlgItem(0xEA10 + row), 0xEA10 + row - 1);
        }
    }
    // Lowered only now, because the loops above need the old count to reach the last row.
    --m_nRows;
    if (pScrollDel)
        pScrollDel->DestroyWindow();
    RecalcLayout();
}

void CSplitterWnd::DeleteColumn(int colDelete)
{
    if (colDelete < 0 || colDelete >= m_nCols)
        return;
    int rowActive = -1;
    int colActive = -1;
    if (GetActivePane(&rowActive, &colActive) && colActive == colDelete)
        SetActivePane(rowActive, colActive + 1 >= m_nCols ? 0 : colActive + 1);
    // Same order as in DeleteRow: the bar is looked up before its id passes to the next column's
    // bar.
    CWnd* pScrollDel = m_bHasHScroll ? GetDlgItem(0xEA00 + colDelete) : nullptr;
    for (int row = 0; row < m_nRows; ++row) {
        DeleteView(row, colDelete);
        for (int col = colDelete + 1; col < m_nCols; ++col) {
            RenumberPane(GetPane(row, col), IdFromRowCol(row, col - 1));
            if (row == m_nRows - 1 && m_bHasHScroll)
                RenumberPane(GetDlgItem(0xEA00 + col), 0xEA00 + col - 1);
        }
    }
    --m_nCols;
    if (pScrollDel)
        pScrollDel->DestroyWindow();
    RecalcLayout();
}

// --- Hit testing and tracking ------------------------------------------------------------------

int CSplitterWnd::HitTest(CPoint pt) const
{
    CRect rectClient;
    GetClientRect(&rectClient);
    rectClient.InflateRect(-m_cxBorder, -m_cyBorder);
    CRect rectInside;
    GetInsideRect(rectInside);
    // The split boxes at the ends of the shared bars count only while another row or column may
    // still be added. They are tested before the bars between panes.
    if (m_bHasVScroll && m_nRows < m_nMaxRows
        && CRect(rectInside.right, rectClient.top, rectClient.right, rectClient.top + m_cySplitter - 1)
               .PtInRect(pt))
        return kSplitterHitVSplitterBox;
    if (m_bHasHScroll && m_nCols < m_nMaxCols
        && CRect(rectClient.left, rectInside.bottom, rectClient.left + m_cxSplitter - 1, rectClient.bottom)
               .PtInRect(pt))
        return kSplitterHitHSplitterBox;

    int col = -1;
    int x = rectClient.left;
    // Adds up widths and gaps from the left; a gap includes its first pixel but not the one after
    // its last. With a left edge of 0, a first column of 100 and a gap of 7, x from 100 to 106
    // hits bar 0.
    for (int c = 0; c < m_nCols - 1 && m_pColInfo; ++c) {
        x += m_pColInfo[c].nCurSize;
        if (pt.x >= x && pt.x < x + m_cxSplitterGap) {
            col = c;
            break;
        }
        x += m_cxSplitterGap;
    }
    int row = -1;
    int y = rectClient.top;
    for (int r = 0; r < m_nRows - 1 && m_pRowInfo; ++r) {
        y += m_pRowInfo[r].nCurSize;
        if (pt.y >= y && pt.y < y + m_cySplitterGap) {
            row = r;
            break;
        }
        y += m_cySplitterGap;
    }
    // A point on both a row bar and a column bar is a crossing. Sixteen panes have at most 15 bars
    // between them, hence the factor: row bar 1 and column bar 2 give offset 17, which
    // StartTracking splits again with / 15 and % 15.
    if (row >= 0 && col >= 0)
        return kSplitterHitSplitterIntersection1 + 15 * row + col;
    if (col >= 0)
        return kSplitterHitVSplitterBar1 + col;
    if (row >= 0)
        return kSplitterHitHSplitterBar1 + row;
    return kSplitterHitNone;
}

// Computes the tracker's start rectangle, and also narrows m_rectLimit and sets the pointer
// offset. StartTracking must therefore load a fresh m_rectLimit first, or the limits would shrink
// from one drag to the next.
void CSplitterWnd::GetHitRect(int ht, CRect& rect)
{
    CRect rectClient;
    GetClientRect(&rectClient);
    rectClient.InflateRect(-m_cxBorder, -m_cyBorder);
    int cx = rectClient.Width();
    int cy = rectClient.Height();
    int x = rectClient.left;
    int y = rectClient.top;
    m_ptTrackOffset = CPoint(0, 0);
    if (ht == kSplitterHitVSplitterBox) {
        cy = m_cySplitter - (2 * m_cyBorder - 1);
        // Half the tracker's thickness, negative, so that the pointer holds the bar at its middle
        // rather than its edge.
        m_ptTrackOffset.y = -(cy / 2);
        m_rectLimit.bottom -= cy;
    } else if (ht == kSplitterHitHSplitterBox) {
        cx = m_cxSplitter - (2 * m_cxBorder - 1);
        m_ptTrackOffset.x = -(cx / 2);
        m_rectLimit.right -= cx;
    } else if (ht >= kSplitterHitHSplitterBar1 && ht <= kSplitterHitHSplitterBar1 + 14) {
        const int row = ht - kSplitterHitHSplitterBar1;
        cy = m_cySplitter - (2 * m_cyBorder - 1);
        m_ptTrackOffset.y = -(cy / 2);
        for (int r = 0; r < row && r < m_nMaxRows; ++r)
            y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
        // At this point y is the top of the row above the bar, so the bar cannot be dragged past
        // the bar before it.
        m_rectLimit.top = y;
        if (row < m_nMaxRows)
            y += m_pRowInfo[row].nCurSize + m_cyBorderShare + 1;
        // The tracker is moved by its top edge, so its thickness is taken off the lower limit to
        // keep the whole bar inside.
        m_rectLimit.bottom -= cy;
    } else if (ht >= kSplitterHitVSplitterBar1 && ht <= kSplitterHitVSplitterBar1 + 14) {
        const int col = ht - kSplitterHitVSplitterBar1;
        cx = m_cxSplitter - (2 * m_cxBorder - 1);
        m_ptTrackOffset.x = -(cx / 2);
        for (int c = 0; c < col && c < m_nMaxCols; ++c)
            x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
        // The column case mirrors the rows: the left limit is the start of the column before the
        // bar, and the right limit loses the bar's thickness.
        m_rectLimit.left = x;
        if (col < m_nMaxCols)
            x += m_pColInfo[col].nCurSize + m_cxBorderShare + 1;
        m_rectLimit.right -= cx;
    }
    rect = CRect(x, y, x + cx, y + cy);
}

void CSplitterWnd::TrackRowSize(int y, int row)
{
    if (row < 0 || row >= m_nRows)
        return;
    // Converts the position through screen coordinates into the pane's own, which makes pt.y the
    // height wanted for the row, measured from its top.
    CPoint pt(0, y);
    ClientToScreen(&pt);
    if (CWnd* pPane = GetPane(row, 0))
        pPane->ScreenToClient(&pt);
    m_pRowInfo[row].nIdealSize = pt.y;
    const bool bDynamic = (m_dwSplitterStyle & SPLS_DYNAMIC_SPLIT) != 0;
    if (pt.y < m_pRowInfo[row].nMinSize) {
        // A row dragged below its minimum is collapsed, and removed altogether in a splitter with
        // dynamic splitting.
        m_pRowInfo[row].nIdealSize = 0;
        if (bDynamic)
            DeleteRow(row);
    } else if (row + 1 < m_nRows
        && m_pRowInfo[row].nCurSize + m_pRowInfo[row + 1].nCurSize < pt.y + m_pRowInfo[row + 1].nMinSize) {
        // Reached when the next row would fall below its minimum. With current heights of 100 and
        // 100, a wanted 170 and a minimum of 40, 200 < 210 holds and the next row goes. Indices
        // change in DeleteRow, so nothing follows it.
        if (bDynamic)
            DeleteRow(row + 1);
    }
}

void CSplitterWnd::TrackColumnSize(int x, int col)
{
    if (col < 0 || col >= m_nCols)
        return;
    CPoint pt(x, 0);
    ClientToScreen(&pt);
    if (CWnd* pPane = GetPane(0, col))
        pPane->ScreenToClient(&pt);
    // The width wanted for the column, measured from the pane's left edge. The tests below treat
    // it as TrackRowSize treats a height.
    m_pColInfo[col].nIdealSize = pt.x;
    const bool bDynamic = (m_dwSplitterStyle & SPLS_DYNAMIC_SPLIT) != 0;
    if (pt.x < m_pColInfo[col].nMinSize) {
        m_pColInfo[col].nIdealSize = 0;
        if (bDynamic)
            DeleteColumn(col);
    } else if (col + 1 < m_nCols
        && m_pColInfo[col].nCurSize + m_pColInfo[col + 1].nCurSize < pt.x + m_pColInfo[col + 1].nMinSize) {
        if (bDynamic)
            DeleteColumn(col + 1);
    }
}

void CSplitterWnd::StartTracking(int ht)
{
    if (ht == kSplitterHitNone)
        return;
    // Reloaded at each start, because GetHitRect narrows it for the bar being dragged.
    GetInsideRect(m_rectLimit);
    const int nLastCrossing = kSplitterHitSplitterIntersection1 + 15 * 14 + 14;
    if (ht == kSplitterHitBothSplitterBox
        || (ht >= kSplitterHitSplitterIntersection1 && ht <= nLastCrossing)) {
        // Meaningful only for a crossing; for the box code the two selections below do not use it.
        const int nCrossing = ht - kSplitterHitSplitterIntersection1;
        const int nRowCode = ht == kSplitterHitBothSplitterBox ? kSplitterHitVSplitterBox
                                                               : kSplitterHitHSplitterBar1 + nCrossing / 15;
        const int nColCode = ht == kSplitterHitBothSplitterBox ? kSplitterHitHSplitterBox
                                                               : kSplitterHitVSplitterBar1 + nCrossing % 15;
        // The first call narrows the limit vertically and the second horizontally, so together
        // they bound the drag in both directions.
        GetHitRect(nRowCode, m_rectTracker);
        const CPoint rowOffset = m_ptTrackOffset;
        GetHitRect(nColCode, m_rectTracker2);
        // The second GetHitRect call has reset the offset and set only its x part, so the y part
        // saved from the first call is put back.
        m_ptTrackOffset.y = rowOffset.y;
        m_bTracking2 = TRUE;
        if (ht == kSplitterHitBothSplitterBox) {
            // When neither direction is split yet, both trackers start in the middle of the area
            // instead of at the edge.
            m_rectTracker.OffsetRect(0, m_rectLimit.Height() / 2);
            m_rectTracker2.OffsetRect(m_rectLimit.Width() / 2, 0);
        }
    } else {
        GetHitRect(ht, m_rectTracker);
    }
    if (auto* pView = dynamic_cast<CView*>(GetActivePane()))
        pView->OnActivateFrame(0, GetParentFrame());
    // OnMouseMove ends the tracking as soon as the capture belongs to another window, so it must
    // be taken before the drag begins.
    SetCapture();
    SetFocus();
    // Finishes pending painting before the tracker is drawn, as a later repaint would wipe it out.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_bTracking = TRUE;
    OnInvertTracker(m_rectTracker);
    if (m_bTracking2)
        OnInvertTracker(m_rectTracker2);
    m_htTrack = ht;
    SetSplitCursor(ht);
}

BOOL CSplitterWnd::DoKeyboardSplit()
{
    // Existing bars are preferred to splitting anew, and a crossing to a single bar. FALSE is
    // returned only when neither direction allows more than one pane.
    int ht = kSplitterHitNone;
    if (m_nRows > 1)
        ht = m_nCols > 1 ? kSplitterHitSplitterIntersection1 : kSplitterHitHSplitterBar1;
    else if (m_nCols > 1)
        ht = kSplitterHitVSplitterBar1;
    else if (m_nMaxRows > 1 && m_nMaxCols > 1)
        ht = kSplitterHitBothSplitterBox;
    else if (m_nMaxRows > 1)
        ht = kSplitterHitVSplitterBox;
    else if (m_nMaxCols > 1)
        ht = kSplitterHitHSplitterBox;
    else
        return FALSE;
    StartTracking(ht);
    // The cursor is not moved: its centre-of-tracker position has no effect here.
    return TRUE;
}

// --- Handlers ----------------------------------------------------------------------------------------

BOOL CSplitterWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd::OnCommand(wParam, lParam);
    // An unhandled command goes to the parent frame, which delivers nothing.
    return TRUE;
}

BOOL CSplitterWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The result is cleared only for a notification nobody handled; a handler's own result is
    // kept.
    if (!CWnd::OnNotify(wParam, lParam, pResult) && pResult)
        *pResult = 0;
    return TRUE;
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    // An empty size runs no layout, so the row and column sizes are not recomputed from nothing.
    if (nType != 1 && cx > 0 && cy > 0)
        RecalcLayout();
    Default(FALSE);
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    OnDrawSplitter(&dc, 0, CRect());
    DrawAllSplitBars(&dc, 0, 0);
}

BOOL CSplitterWnd::OnNcCreate(LPCREATESTRUCT)
{
    Default(FALSE);
    return FALSE;
}

// A view in a pane makes bars of its own (ids of row and column 0 whatever its pane); their actions
// are that view's alone. Only a bar of the splitter itself is shared by a row or column.
static CWnd* PaneOwningBar(CSplitterWnd& splitter, CScrollBar& bar)
{
    CWnd* pParent = bar.GetParent();
    if (!pParent || pParent == &splitter)
        return nullptr;
    // A bar whose parent is not a pane of this splitter gives null and is treated as shared by a
    // row or column.
    const UINT nID = splitter.GetChildId(pParent);
    return nID >= AFX_IDW_PANE_FIRST && nID <= AFX_IDW_PANE_LAST ? pParent : nullptr;
}

void CSplitterWnd::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!pScrollBar)
        return;
    if (CWnd* pPane = PaneOwningBar(*this, *pScrollBar)) {
        pPane->OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    const int col = pScrollBar->GetDlgCtrlID() - 0xEA00;
    // Each pane's handler may move the shared bar. Putting it back before the next pane lets all
    // start from the same position: from 10, a line down takes every pane to 11, where otherwise
    // the second would go on to 12. It is not reset after the last pane, so the bar ends where the
    // panes are.
    const int nOldPos = pScrollBar->GetScrollPos();
    bool bFirst = true;
    for (int row = 0; row < m_nRows; ++row) {
        CWnd* pPane = GetPane(row, col);
        if (!pPane)
            continue;
        if (!bFirst)
            pScrollBar->SetScrollPos(nOldPos, FALSE);
        pPane->OnHScroll(nSBCode, nPos, pScrollBar);
        bFirst = false;
    }
}

void CSplitterWnd::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!pScrollBar)
        return;
    if (CWnd* pPane = PaneOwningBar(*this, *pScrollBar)) {
        pPane->OnVScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    // A vertical bar serves the panes of one row, and its id counts from 0xEA10. Position and
    // reset work as in OnHScroll.
    const int row = pScrollBar->GetDlgCtrlID() - 0xEA10;
    const int nOldPos = pScrollBar->GetScrollPos();
    bool bFirst = true;
    for (int col = 0; col < m_nCols; ++col) {
        CWnd* pPane = GetPane(row, col);
        if (!pPane)
            continue;
        if (!bFirst)
            pScrollBar->SetScrollPos(nOldPos, FALSE);
        pPane->OnVScroll(nSBCode, nPos, pScrollBar);
        bFirst = false;
    }
}

BOOL CSplitterWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    const int nBar = (nFlags & MK_HWHEEL) ? SB_HORZ : SB_VERT;
    // Collected beforehand so that the loop below knows which target is the last. Panes that are
    // not a CScrollView, or whose bar is missing or disabled, do not take part.
    std::vector<std::pair<CScrollView*, CScrollBar*>> targets;
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = 0; col < m_nCols; ++col) {
            auto* pView = dynamic_cast<CScrollView*>(GetPane(row, col));
            CScrollBar* pBar = pView ? pView->GetScrollBarCtrl(nBar) : nullptr;
            if (pBar && pBar->IsWindowEnabled())
                targets.emplace_back(pView, pBar);
        }
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        const int nOldPos = targets[i].second->GetScrollPos();
        targets[i].first->DoMouseWheel(nFlags, zDelta);
        // Panes sharing a bar must all scroll from the same position, so it is restored except
        // after the last one, whose movement the bar keeps.
        if (i + 1 < targets.size())
            targets[i].second->SetScrollPos(nOldPos, FALSE);
    }
    return TRUE;
}

void CSplitterWnd::OnKeyDown(UINT nChar, UINT, UINT)
{
    switch (nChar) {
    case 13:
        StopTracking(TRUE);
        break;
    case 27:
        StopTracking(FALSE);
        break;
    case 37:
    case 38:
    case 39:
    case 40:
        // The cursor would move by 16 pixels (1 with Control) within the tracking limit; it is
        // not moved here.
        break;
    default:
        Default(FALSE);
        break;
    }
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point)
{
    // A tracking already begun from the keyboard goes on instead of being started over by the
    // click.
    if (!m_bTracking)
        StartTracking(HitTest(point));
    Default(FALSE);
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint)
{
    StopTracking(TRUE);
    Default(FALSE);
}

void CSplitterWnd::OnLButtonDblClk(UINT, CPoint point)
{
    // Ends any tracking before rows or columns are changed, since the tracker's code refers to the
    // present grid.
    StopTracking(FALSE);
    if (!(m_dwSplitterStyle & SPLS_DYNAMIC_SPLIT))
        return;
    const int ht = HitTest(point);
    int rowActive = -1;
    int colActive = -1;
    GetActivePane(&rowActive, &colActive);
    if (ht == kSplitterHitVSplitterBox) {
        SplitRow(m_pRowInfo[0].nCurSize / 2);
    } else if (ht == kSplitterHitHSplitterBox) {
        SplitColumn(m_pColInfo[0].nCurSize / 2);
    } else if (ht >= kSplitterHitHSplitterBar1 && ht <= kSplitterHitHSplitterBar1 + 14) {
        const int row = ht - kSplitterHitHSplitterBar1;
        // Removes the row below the bar, unless that is the active one, in which case the row
        // above goes. For bar 0 with row 1 active, row 0 is deleted, so the user keeps the pane
        // being worked in.
        DeleteRow(rowActive == row + 1 ? row : row + 1);
    } else if (ht >= kSplitterHitVSplitterBar1 && ht <= kSplitterHitVSplitterBar1 + 14) {
        const int col = ht - kSplitterHitVSplitterBar1;
        DeleteColumn(colActive == col + 1 ? col : col + 1);
    } else if (ht >= kSplitterHitSplitterIntersection1
        && ht <= kSplitterHitSplitterIntersection1 + 15 * 14 + 14) {
        const int nCrossing = ht - kSplitterHitSplitterIntersection1;
        const int row = nCrossing / 15;
        const int col = nCrossing % 15;
        // The active row and column were read before either deletion. Deleting a row does not
        // renumber columns, so the column choice is still valid afterwards.
        DeleteRow(rowActive == row + 1 ? row : row + 1);
        DeleteColumn(colActive == col + 1 ? col : col + 1);
    }
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point)
{
    // Losing the capture, for instance to a dialog, abandons the drag.
    if (GetCapture() != this)
        StopTracking(FALSE);
    if (m_bTracking) {
        CPoint pt = point + m_ptTrackOffset;
        // The narrowed limit can be smaller than the bar, putting right before left; std::max
        // keeps the bounds ordered, as std::clamp requires.
        pt.x = std::clamp(pt.x, m_rectLimit.left, std::max(m_rectLimit.left, m_rectLimit.right));
        pt.y = std::clamp(pt.y, m_rectLimit.top, std::max(m_rectLimit.top, m_rectLimit.bottom));
        // The tracker is inverted at its old place to erase it, moved, and inverted again at the
        // new one, so the calls must stay in pairs.
        OnInvertTracker(m_rectTracker);
        if (m_htTrack == kSplitterHitVSplitterBox || (m_htTrack >= 101 && m_htTrack <= 115))
            m_rectTracker.OffsetRect(0, pt.y - m_rectTracker.top);
        else
            m_rectTracker.OffsetRect(pt.x - m_rectTracker.left, 0);
        OnInvertTracker(m_rectTracker);
        if (m_bTracking2) {
            OnInvertTracker(m_rectTracker2);
            m_rectTracker2.OffsetRect(pt.x - m_rectTracker2.left, 0);
            OnInvertTracker(m_rectTracker2);
        }
    } else {
        SetSplitCursor(HitTest(point));
    }
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Reports the message as handled, so that the cursor chosen by OnMouseMove from the hit test
    // is not replaced by the default one.
    if (pWnd == this && nHitTest == HTCLIENT && !m_bTracking)
        return TRUE;
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CSplitterWnd::OnCancelMode()
{
    StopTracking(FALSE);
}

LRESULT CSplitterWnd::OnDisplayChange(WPARAM, LPARAM)
{
    // A minimised or hidden splitter is not laid out, as its client area gives no useful sizes.
    if (!IsIconic() && IsWindowVisible())
        RecalcLayout();
    return 0;
}

} // namespace qm
