// The score view's mouse handling: the rulers along the top and left edges, the Hand tool's
// scrolling, the right-button "Score Properties" menu and, for everything else, the score context.
#include "scoreview/quavermont4view.h"

#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/widgets/scrview.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "framework/windows/menu.h"
#include "framework/windows/widgethelpers.h"
#include "layout/noteentrycursor.h"
#include "resources/resourcestrings.h"
#include "scoreview/emfsplitter.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontext.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QScopedValueRollback>
#include <QWidget>

#include <algorithm>

namespace qm {

namespace {

// Turns mouse input into ruler drags, Hand scrolling, the properties menu or calls to the score
// context, which gets page points instead of client points. A press takes a snapshot of the
// scanned layout, and the release checks it. Movement goes to a dragged ruler first, then to the
// Hand tool, then to the context. Scrolling on either axis runs through one step that also moves
// the sibling pane where the axis is shared; m_bForwarding keeps the two panes from calling each
// other in a circle.
constexpr int kViewMouseRulerBand = 20;
constexpr UINT kViewMouseButtons = 0x3;
constexpr UINT kViewMousePropertiesMenu = 22502;
constexpr UINT kViewMousePropertiesTitle = 24764;

// "Delete entire part" joins the other part commands: last in the sub-menu whose "Remove" removes
// the current staff.
void AddDeleteEntirePartItem(CMenu& menu)
{
    QMQtAction* pDelete = QMQtActionManager::Instance()->FindAction(kCmdDeleteEntirePart);
    if (!pDelete)
        return;
    for (QAction* pEntry : menu.actions()) {
        auto* pSubMenu = dynamic_cast<CMenu*>(pEntry->menu());
        // The sub-menu is recognised by the command it holds, not by its place or text; the first
        // match gets the item and ends the search.
        if (!pSubMenu || !pSubMenu->FindMenuItem(kCmdRemoveStaff, MF_BYCOMMAND))
            continue;
        pDelete->setText(GetResourceString(kCmdDeleteEntirePart).ToQString());
        pSubMenu->addAction(pDelete);
        return;
    }
}

} // namespace

bool CQuavermont4View::IsEditingPermitted() const
{
    // The score pane passes in every mode, the other pane only while Zoom or Hand is set.
    return IsScorePane()
        || (CPaletteManager::GetInstance().GetMode() & (PALETTE_MODE_ZOOM | PALETTE_MODE_HAND)) != 0;
}

CPoint CQuavermont4View::ClientToPagePoint(const CPoint& client) const
{
    const CPoint scroll = GetScrollPosition();
    // With the view scrolled down by 300, client y 50 is page y 330, that is 50 + 300 - 20. A
    // point inside the ruler band can come out negative: y 5 unscrolled gives -15.
    return CPoint(client.x + scroll.x - kViewMouseRulerBand, client.y + scroll.y - kViewMouseRulerBand);
}

CRect CQuavermont4View::GetViewClientRect() const
{
    CRect client;
    GetClientRect(&client);
    // The rectangle is shifted, not shrunk: a client of 800 by 600 becomes -20, -20 to 780, 580.
    client.OffsetRect(-kViewMouseRulerBand, -kViewMouseRulerBand);
    return client;
}

CPoint CQuavermont4View::ScrollViewsBy(const CPoint& wish)
{
    const CPoint before = GetScrollPosition();
    // Only the lower limit is applied here: from 30, a wish of -50 asks for 0. The position is
    // read back afterwards, so the result is the distance really moved, here -30 if 0 is reached.
    ScrollToDevicePoint(CPoint(std::max(0, before.x + wish.x), std::max(0, before.y + wish.y)));
    const CPoint after = GetScrollPosition();
    const CPoint moved(after.x - before.x, after.y - before.y);
    // The sibling follows by the real distance, not the wished one, so the panes keep their offset
    // at the end of the scroll range. Without movement it is left alone.
    if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this && moved != CPoint())
        pSibling->ScrollToDevicePoint(
            CPoint(pSibling->GetScrollPosition().x + moved.x, pSibling->GetScrollPosition().y + moved.y));
    return moved;
}

void CQuavermont4View::ZoomToBand(const CSelectionRect& band)
{
    ZoomToRect(band, kZoomCentre);
}

void CQuavermont4View::ZoomAround(double fFactor, const CPoint& logical)
{
    ZoomAroundPoint(logical, fFactor);
}

void CQuavermont4View::ShowPointerPosition(const CPoint& client)
{
    // The point goes from client to page coordinates and from there through the context to logical
    // ones.
    if (m_pContext)
        UpdateCursorPosition(m_pContext->ViewToLogical(ClientToPagePoint(client)));
}

void CQuavermont4View::OnLButtonDown(UINT nFlags, CPoint point)
{
    // With the mouse captured, moves and the release arrive even outside the window, so a drag is
    // not left open.
    SetCapture();
    TakeScannedLayoutSnapshot();
    // The top band is tested first, so the corner where both bands cross, such as 5, 5, belongs to
    // the horizontal ruler.
    if (point.y < kViewMouseRulerBand)
        m_horizontalRuler.HitTest(point.x, point.y);
    else if (point.x < kViewMouseRulerBand)
        m_verticalRuler.HitTest(point.x, point.y);
    else {
        // OnMouseMove measures the Hand tool's first step from this point.
        m_lastPress = point;
        ShowPointerPosition(point);
        if (m_pContext && IsEditingPermitted())
            m_pContext->SetRubberBandVisible(false);
        if (m_pContext && IsEditingPermitted()
            && m_pContext->OnLButtonDown(ClientToPagePoint(point), nFlags)) {
            InvalidateView();
            if (CDocument* pDoc = GetDocument())
                pDoc->UpdateAllViews(nullptr);
        }
        RefreshToolState(true);
    }
    Default();
    Invalidate(FALSE);
}

void CQuavermont4View::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The second press of a double click comes as this message instead of a plain press. Handled
    // as one, it gives the following release its capture and snapshot.
    OnLButtonDown(nFlags, point);
}

void CQuavermont4View::OnLButtonUp(UINT /*nFlags*/, CPoint point)
{
    ReleaseCapture();
    // A dragged id other than 0 means the press took hold of the ruler. The drag ends before the
    // part is laid out again, and the context, which never got the press, gets no release either.
    if (m_horizontalRuler.GetDraggedId() != 0) {
        m_horizontalRuler.Drop();
        if (m_pContext)
            m_pContext->RelayoutPart();
    } else if (m_verticalRuler.GetDraggedId() != 0) {
        m_verticalRuler.Drop();
        if (m_pContext)
            m_pContext->RelayoutPart();
    } else {
        RefreshToolState(false);
        if (m_pContext && IsEditingPermitted())
            m_pContext->OnLButtonUp(ClientToPagePoint(point));
    }
    InvalidateView();
    RefreshScanWindow();
    // Checked only after the drop or the context's release has made its changes.
    CheckScannedLayout();
    Default();
}

void CQuavermont4View::OnRButtonDown(UINT nFlags, CPoint point)
{
    // Before the menu test, so a release after the menu still finds the snapshot to check.
    TakeScannedLayoutSnapshot();
    const CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned mode = palette.GetMode();
    // Properties mode opens the menu whatever tool is selected, Insert and Delete only with no
    // tool, that is tool 0. This path takes no capture and tells the context nothing.
    if ((mode & PALETTE_MODE_PROPERTIES)
        || ((mode & (PALETTE_MODE_INSERT | PALETTE_MODE_DELETE)) && palette.GetSelectedTool() == 0)) {
        m_lastPress = point;
        ShowScorePropertiesMenu(point);
        return;
    }
    SetCapture();
    ShowPointerPosition(point);
    if (m_pContext && IsEditingPermitted())
        m_pContext->OnRButtonDown(ClientToPagePoint(point), nFlags);
    InvalidateView();
    Default();
}

void CQuavermont4View::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    // As with the left button, the second press has to set up what its release needs.
    OnRButtonDown(nFlags, point);
}

void CQuavermont4View::OnRButtonUp(UINT /*nFlags*/, CPoint point)
{
    ReleaseCapture();
    if (m_pContext && IsEditingPermitted())
        m_pContext->OnRButtonUp(ClientToPagePoint(point));
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr);
    CheckScannedLayout();
    Default();
}

void CQuavermont4View::ShowScorePropertiesMenu(const CPoint& client)
{
    CMenu menu;
    if (!menu.LoadMenu(kViewMousePropertiesMenu))
        return;
    // A menu without a sub-menu at index 0 serves as the popup itself.
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        pPopup = &menu;
    AddMenuTitle(pPopup, GetResourceString(kViewMousePropertiesTitle));
    AddDeleteEntirePartItem(*pPopup);
    QPoint at(client.x, client.y);
    // The popup is placed in screen coordinates, while the mouse handlers pass client ones.
    if (QWidget* pWidget = GetWidget())
        at = pWidget->mapToGlobal(at);
    pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

void CQuavermont4View::OnScoreProperties()
{
    QWidget* pWidget = GetWidget();
    if (!pWidget)
        return;
    // The command brings no point of its own, so the pointer's is used, pulled inside the view
    // because the pointer may be elsewhere.
    const QPoint pointer = pWidget->mapFromGlobal(QCursor::pos());
    ShowScorePropertiesMenu(ClampToClient(CPoint(pointer.x(), pointer.y())));
}

CPoint CQuavermont4View::ClampToClient(const CPoint& client) const
{
    CRect rect;
    GetClientRect(&rect);
    // In a client 800 wide, x 950 becomes 799 and -5 becomes 0. The inner max keeps the upper
    // bound at 0 for an empty client, since std::clamp needs it not to be below the lower one.
    return CPoint(std::clamp(client.x, 0, std::max(0, rect.Width() - 1)),
        std::clamp(client.y, 0, std::max(0, rect.Height() - 1)));
}

void CQuavermont4View::OnMouseMove(UINT nFlags, CPoint point)
{
    const unsigned mode = CPaletteManager::GetInstance().GetMode();
    // A ruler drag takes the movement wherever the pointer is, so it goes on over the page.
    if (m_verticalRuler.GetDraggedId() != 0) {
        m_verticalRuler.Drag(point.y);
        InvalidateView();
    } else if (m_horizontalRuler.GetDraggedId() != 0) {
        m_horizontalRuler.Drag(point.x);
        InvalidateView();
    } else if ((mode & PALETTE_MODE_HAND) && (nFlags & MK_LBUTTON)) {
        const CPoint delta(point.x - m_lastPress.x, point.y - m_lastPress.y);
        if (delta != CPoint()) {
            // The reference point moves along, so the next step counts only the new movement.
            m_lastPress = point;
            // As thumb positions through the scroll steps: the axis both panes share moves the
            // other pane too.
            const CPoint scroll = GetScrollPosition();
            // The page follows the hand, so the scroll position runs the other way: dragged right
            // by 30 from position 100 it becomes 70, which is 7 with a bar unit of 10. The outer
            // max prevents a division by 0.
            OnHScroll(SB_THUMBTRACK, UINT(std::max(0, scroll.x - delta.x) / std::max(1, GetBarUnit(SB_HORZ))),
                nullptr);
            OnVScroll(SB_THUMBTRACK, UINT(std::max(0, scroll.y - delta.y) / std::max(1, GetBarUnit(SB_VERT))),
                nullptr);
            RefreshToolState(true);
            InvalidateView();
            if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
                pSibling->InvalidateView();
        }
    } else if (((nFlags & kViewMouseButtons)
                   || (point.x > kViewMouseRulerBand && point.y > kViewMouseRulerBand))
        && IsEditingPermitted() && m_pContext) {
        // With a button held, the move gets here even over the rulers, so a drag can continue
        // there. Without one, both coordinates must lie past the band: 21 counts, 20 does not.
        const CPoint pagePoint = ClientToPagePoint(point);
        ShowPointerPosition(point);
        const bool bChanged = m_pContext->OnMouseMove(pagePoint, nFlags);
        TrackScanWindow(pagePoint);
        if (bChanged) {
            InvalidateView();
            if (CDocument* pDoc = GetDocument())
                pDoc->UpdateAllViews(nullptr);
        }
    }
    CScrollZoomView::OnMouseMove(nFlags, point);
}

BOOL CQuavermont4View::OnSetCursor(CWnd*, UINT, UINT)
{
    // Client coordinates are the viewport's, as the mouse handlers get them.
    QWidget* pViewport = GetScrollArea() ? GetScrollArea()->viewport() : nullptr;
    // Without a viewport the point is 0, 0, which lies in the ruler band and gives the arrow.
    const QPoint pointer = pViewport ? pViewport->mapFromGlobal(QCursor::pos()) : QPoint();
    CCursor* pCursor = pointer.x() < kViewMouseRulerBand || pointer.y() < kViewMouseRulerBand
        ? LoadCursor(nullptr, UINT(IDC_ARROW))
        : CPaletteManager::GetInstance().GetCursor();
    SetCursor(pCursor);
    return TRUE;
}

void CQuavermont4View::OnMouseLeave()
{
    if (IsDocumentBusy())
        return;
    if (m_pContext)
        m_pContext->OnMouseLeave();
    InvalidateView();
}

BOOL CQuavermont4View::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // The sibling's OnMouseWheel calls back into this pane; the flag ends that call here, before
    // anything scrolls a second time.
    if (m_bForwarding)
        return FALSE;
    m_bForwarding = true;
    InvalidateView();
    const BOOL bResult = CScrollZoomView::OnMouseWheel(nFlags, zDelta, pt);
    const auto followStep = [](CQuavermont4View& view) {
        view.FollowPageInView();
        if (view.m_pContext)
            view.m_pContext->GetNoteCursor().SetPreviousSkip(1);
    };
    followStep(*this);
    // The page moved under a pointer that did not: the note-entry cursor goes to the point of the
    // page now under it, and the next drawing shows it there.
    if (m_pContext && IsScorePane() && m_pContext->GetDragState() == CScoreContext::DRAG_NONE
        && GetSafeHwnd()) {
        // The wheel's point is in screen coordinates and must be converted before it can become a
        // page point.
        CPoint client = pt;
        ScreenToClient(&client);
        const CPoint page = ClientToPagePoint(client);
        // The press point is moved by a distance: from 100, 200 to the page point 100, 260 that is
        // 0, 60.
        const CPoint press = m_pContext->GetPressPoint().view;
        m_pContext->MovePressPoint(CPoint(page.x - press.x, page.y - press.y));
        m_pContext->UpdateNoteCursor(page);
    }
    if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this) {
        // A zoom reaches the sibling through SetZoom already: passed on, it would zoom twice.
        if (nFlags & MK_CONTROL)
            followStep(*pSibling);
        else
            pSibling->OnMouseWheel(nFlags, zDelta, pt);
    }
    // Cleared only after the sibling has been served; the result returned is this pane's own.
    m_bForwarding = false;
    return bResult;
}

void CQuavermont4View::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    ScrollStep(true, nSBCode, nPos, pScrollBar);
}

void CQuavermont4View::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    ScrollStep(false, nSBCode, nPos, pScrollBar);
}

void CQuavermont4View::ScrollStep(bool bHorizontal, UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // Stacked panes share the horizontal position, panes side by side the vertical one: only the
    // score pane shows the bar of the shared axis.
    const auto* pSplitter = dynamic_cast<const CEMFSplitter*>(GetParentSplitter(TRUE));
    // Without such a splitter the panes count as stacked.
    const bool bSideBySide = pSplitter && pSplitter->GetMode() == kEMFSplitSideBySide;
    // The calls name the base class, because the view's own OnHScroll and OnVScroll would lead
    // back into this method.
    const auto scroll = [bHorizontal, nSBCode, nPos, pScrollBar](CQuavermont4View& view) {
        if (bHorizontal)
            view.CScrollZoomView::OnHScroll(nSBCode, nPos, pScrollBar);
        else
            view.CScrollZoomView::OnVScroll(nSBCode, nPos, pScrollBar);
    };
    // The axis is shared when exactly one of the two flags holds: horizontal in stacked panes,
    // vertical in panes side by side.
    if (bHorizontal != bSideBySide) {
        if (m_bForwarding)
            return;
        m_bForwarding = true;
        // The sibling sets its own flag and calls back, and that call returns at once above. Then
        // the sibling scrolls, and after it this pane, so each moves once.
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            bHorizontal ? pSibling->OnHScroll(nSBCode, nPos, pScrollBar)
                        : pSibling->OnVScroll(nSBCode, nPos, pScrollBar);
        scroll(*this);
        m_bForwarding = false;
    } else {
        scroll(*this);
    }
    // ScrollToScoreEdge sets the flag while it scrolls, so that the page it chose is not replaced
    // by the one in view.
    if (!m_bScrollKeepsPage)
        FollowPageInView();
    InvalidateView();
}

void CQuavermont4View::FollowPageInView()
{
    if (!m_pContext || !IsScorePane())
        return;
    CRect client;
    GetClientRect(&client);
    const CPoint scroll = GetScrollPosition();
    // The header offsets are taken off the client size: scrolled to y 500, with a height of 620
    // and an offset of 20, the visible part runs from 500 to 1100.
    const CRect visible(scroll.x, scroll.y, scroll.x + client.Width() - m_nHHeaderOffset,
        scroll.y + client.Height() - m_nVHeaderOffset);
    // The page display and the actions are refreshed only when the context reports true, not at
    // every scroll step.
    if (!m_pContext->FollowPageInView(visible))
        return;
    ShowCurrentPage();
    // Page Up and Page Down are enabled by the page they step from.
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->UpdateActions();
}

void CQuavermont4View::ScrollToScoreEdge(bool bEnd)
{
    if (m_pContext)
        m_pContext->SetEdgePageIndex(bEnd);
    {
        // The rollback puts the earlier value back at the end of this block, also when it is left
        // by an exception.
        const QScopedValueRollback<bool> keepPage(m_bScrollKeepsPage, true);
        OnVScroll(bEnd ? SB_BOTTOM : SB_TOP, 0, nullptr);
    }
    // The scroll step above skipped FollowPageInView, so its refresh of the page and the actions
    // is done here.
    ShowCurrentPage();
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->UpdateActions();
}

} // namespace qm
