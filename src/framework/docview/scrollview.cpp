/*
 * Runs a scrolling view on top of a Qt scroll area, and a form view derived from it. OnCreate
 * builds the area inside the frame and hands it the frame's scroll bars. SetScrollSizes and OnSize
 * lead to UpdateBars, which compares the content size with the client size and sets ranges and
 * positions. Bar and wheel input is packed into one code for OnScroll, which passes a distance to
 * OnScrollBy for limiting and then repaints. OnPrepareDC reads the position back and turns it into
 * the drawing origin, so drawing code can work in content coordinates.
 */
#include "framework/docview/scrollview.h"

#include "framework/controls/scrollbar.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/gdi/dc.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/controlid.h"
#include "framework/windows/cursor.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/windowfunctions.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CPreviewView, CScrollView)
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_MESSAGE(WM_MBUTTONDOWN, 14, OnMButtonDownMessage)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CFormView, CScrollView)
ON_WM_SETFOCUS()
ON_WM_CREATE()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = { 0, 0 };

namespace {

// Pixels that UpdateBars reckons for a bar that is not a separate control.
constexpr int kScrollViewBarSize = 15;
// An event number in the application's own range, which Qt starts at QEvent::User (1000); OnCreate
// hooks it on the viewport.
constexpr int kScrollViewQtSetCursorEvent = 1001;

} // namespace

CScrollView::CScrollView() = default;

CScrollView::~CScrollView()
{
    // The window goes first. The area was built with a pointer to this view, so if it is still
    // there afterwards it must be detached before the view's memory goes.
    DestroyOnDelete();
    if (m_pScrollArea)
        m_pScrollArea->DetachView();
}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    const int nOldMapMode = m_nMapMode;
    m_nMapMode = nMapMode;
    // Two copies are needed because OnSize overwrites m_totalDev with the client size in
    // scale-to-fit mode, while m_totalLog stays the window extent in OnPrepareDC.
    m_totalLog = sizeTotal;
    m_totalDev = sizeTotal;
    m_pageDev = CSize(std::abs(sizePage.cx), std::abs(sizePage.cy));
    m_lineDev = CSize(std::abs(sizeLine.cx), std::abs(sizeLine.cy));
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    if (m_hWnd) {
        UpdateBars();
        if (nOldMapMode != m_nMapMode)
            Invalidate(TRUE);
    }
}

// Gives the content offset at the client's top left corner. With centring on, content smaller than
// the client gets a negative offset: 200 wide in a client of 300 gives -50, which OnPrepareDC
// turns into an origin of +50.
CPoint CScrollView::GetDeviceScrollPosition() const
{
    if (m_nMapMode == MM_SCALETOFIT)
        return CPoint(0, 0);
    CPoint pt(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
    if (m_bCenter) {
        CRect client;
        GetClientRect(&client);
        if (m_totalDev.cx < client.Width())
            pt.x = -((client.Width() - m_totalDev.cx) / 2);
        if (m_totalDev.cy < client.Height())
            pt.y = -((client.Height() - m_totalDev.cy) / 2);
    }
    return pt;
}

void CScrollView::ScrollToDevicePosition(POINT ptDev)
{
    SetScrollPos(SB_HORZ, ptDev.x, TRUE);
    SetScrollPos(SB_VERT, ptDev.y, TRUE);
}

void CScrollView::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    // The viewport is the part of the area inside its bars and frame, so the size found here
    // already leaves out visible bars.
    if (m_pScrollArea) {
        const QWidget* viewport = m_pScrollArea->viewport();
        *lpRect = CRect(0, 0, viewport->width(), viewport->height());
        return;
    }
    CView::GetClientRect(lpRect);
}

// Decides which bars are needed, limits the position to the new range and writes both to the bars.
// Without bar controls, for example, a 300x200 client with both scroll styles counts as 315x215.
// Content of 310x400 gives a range of (-5, 185): the vertical bar is needed and takes 15, so x
// becomes 10 and the horizontal bar is needed too. The final range is (10, 200), which is the
// content minus 300x200.
void CScrollView::UpdateBars()
{
    // Changing the bars may resize the view and lead back here through OnSize; the nested call
    // does nothing. Each way out below must clear the flag again, or the bars would never update
    // afterwards.
    if (m_bInsideUpdate)
        return;
    m_bInsideUpdate = TRUE;
    CRect client;
    GetClientRect(&client);
    CSize sizeClient(client.right, client.bottom);
    // A bar that is a control counts as 0, since it takes nothing from the client reckoned here.
    const CSize sizeSb(GetScrollBarCtrl(SB_VERT) ? 0 : kScrollViewBarSize,
        GetScrollBarCtrl(SB_HORZ) ? 0 : kScrollViewBarSize);
    const DWORD dwStyle = GetStyle();
    if ((dwStyle & WS_VSCROLL) && sizeSb.cx != 0)
        sizeClient.cx += sizeSb.cx;
    if ((dwStyle & WS_HSCROLL) && sizeSb.cy != 0)
        sizeClient.cy += sizeSb.cy;

    CScrollBar* pHorz = GetScrollBarCtrl(SB_HORZ);
    CScrollBar* pVert = GetScrollBarCtrl(SB_VERT);
    // No room for content: the bars are disabled, but only if the client is not empty, so a view
    // not yet laid out leaves them as they are.
    if (sizeClient.cx <= sizeSb.cx && sizeClient.cy <= sizeSb.cy) {
        if (!client.IsRectEmpty()) {
            if (pHorz)
                pHorz->EnableWindow(FALSE);
            if (pVert)
                pVert->EnableWindow(FALSE);
        }
        m_bInsideUpdate = FALSE;
        return;
    }

    CSize range(m_totalDev.cx - sizeClient.cx, m_totalDev.cy - sizeClient.cy);
    CPoint pos = GetDeviceScrollPosition();
    // An axis without a bar goes back to 0, which also drops the negative offset that centring
    // yields. A needed bar shortens the other axis, so its thickness is added to that range.
    bool bNeedH = range.cx > 0;
    if (!bNeedH)
        pos.x = 0;
    else
        range.cy += sizeSb.cy;
    const bool bNeedV = range.cy > 0;
    if (!bNeedV)
        pos.y = 0;
    else
        range.cx += sizeSb.cx;
    // The vertical bar may have taken the width that made the content fit, so the horizontal need
    // is tested a second time.
    if (bNeedV && !bNeedH && range.cx > 0) {
        bNeedH = true;
        range.cy += sizeSb.cy;
    }
    if (range.cx > 0 && pos.x >= range.cx)
        pos.x = range.cx;
    if (range.cy > 0 && pos.y >= range.cy)
        pos.y = range.cy;

    if (bNeedH)
        sizeClient.cy -= sizeSb.cy;
    if (bNeedV)
        sizeClient.cx -= sizeSb.cx;

    // Follows the Windows rule that the last position is nMax - nPage + 1: a total of 400 with a
    // page of 200 gives 399 - 200 + 1 = 200. A bar not needed is disabled with an empty range.
    auto applyBar = [](CScrollBar* pBar, bool bNeeded, int nPage, int nTotal) {
        if (!pBar)
            return;
        pBar->EnableWindow(bNeeded ? TRUE : FALSE);
        SCROLLINFO info;
        info.fMask = SIF_PAGE | SIF_RANGE;
        info.nMin = 0;
        info.nMax = bNeeded ? nTotal - 1 : 0;
        info.nPage = UINT(bNeeded ? std::max(nPage, 0) : 0);
        pBar->SetScrollInfo(&info, TRUE);
    };
    applyBar(pHorz, bNeedH, sizeClient.cx, m_totalDev.cx);
    applyBar(pVert, bNeedV, sizeClient.cy, m_totalDev.cy);
    // The position is set after the ranges, so it is measured against the new ones.
    ScrollToDevicePosition(pos);
    m_bInsideUpdate = FALSE;
}

CSize CScrollView::GetWheelScrollDistance(CSize sizeDistance, BOOL bHorz, BOOL bVert)
{
    return CSize(bHorz ? sizeDistance.cx / 10 : 0, bVert ? sizeDistance.cy / 10 : 0);
}

int CScrollView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The frame makes its bars first, because the code below fetches them to put them into the
    // area.
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame)
        pFrame->CreateScrollBars();

    // In a document frame the area goes into the content widget and its layout, otherwise straight
    // into the frame's window.
    QWidget* pParentWidget = pFrame ? pFrame->GetSafeHwnd() : nullptr;
    auto* pChild = dynamic_cast<CMDIChildWnd*>(pFrame);
    QWidget* pContent = pChild ? pChild->GetContentWidget() : nullptr;
    m_pScrollArea = new QMQtScrollArea(pContent ? pContent : pParentWidget, this);
    if (pContent && pContent->layout())
        pContent->layout()->addWidget(m_pScrollArea);
    // Mouse input reaches the viewport, not the area around it, so the events are hooked there
    // while the view is bound to the area itself.
    HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove, QEvent::Leave,
                         QEvent::ContextMenu, QEvent::Wheel, kScrollViewQtSetCursorEvent },
        m_pScrollArea->viewport());
    BindWidget(m_pScrollArea);
    m_bOwnsWidget = TRUE;
    const UINT nID = GetParent() ? GetParent()->GetChildId(this) : 0;
    qm::SetDlgCtrlID(m_pScrollArea.data(), ControlID { nID, kind::View });

    if (pFrame) {
        // The area takes ownership of a bar given to it. Using the area as the connection's
        // context ends the connection with it, so the slot's captured view pointer is not used
        // after that.
        if (CScrollBar* pHorz = pFrame->GetHorzScrollBar()) {
            if (auto* bar = qobject_cast<QScrollBar*>(pHorz->GetSafeHwnd()))
                m_pScrollArea->setHorizontalScrollBar(bar);
            QObject::connect(pHorz, &CScrollBar::scrollActionTriggered, m_pScrollArea,
                GuardedSlot("OnHScroll",
                    [this](UINT nCode, UINT nPos, CScrollBar* pBar) { OnHScroll(nCode, nPos, pBar); }));
        }
        if (CScrollBar* pVert = pFrame->GetVertScrollBar()) {
            if (auto* bar = qobject_cast<QScrollBar*>(pVert->GetSafeHwnd()))
                m_pScrollArea->setVerticalScrollBar(bar);
            QObject::connect(pVert, &CScrollBar::scrollActionTriggered, m_pScrollArea,
                GuardedSlot("OnVScroll",
                    [this](UINT nCode, UINT nPos, CScrollBar* pBar) { OnVScroll(nCode, nPos, pBar); }));
        }
    }
    return CView::OnCreate(lpCreateStruct);
}

void CScrollView::OnDestroy()
{
    // Detached before the base class tears the window down, so the area no longer reaches a view
    // that is going away.
    if (m_pScrollArea)
        m_pScrollArea->DetachView();
    CView::OnDestroy();
}

void CScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    UpdateBars();
    // In scale-to-fit mode the content is always as large as the client, so nothing scrolls. The
    // new size changes the scale of the whole drawing, hence the full repaint.
    if (m_nMapMode == MM_SCALETOFIT) {
        SetScrollPos(SB_HORZ, 0);
        SetScrollPos(SB_VERT, 0);
        if (CScrollBar* pBar = GetScrollBarCtrl(SB_HORZ))
            pBar->EnableWindow(FALSE);
        if (CScrollBar* pBar = GetScrollBarCtrl(SB_VERT))
            pBar->EnableWindow(FALSE);
        CRect client;
        GetClientRect(&client);
        m_totalDev = CSize(client.Width(), client.Height());
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    QM_NOT_IMPLEMENTED_WARN();
    if (pScrollBar && pScrollBar == GetScrollBarCtrl(SB_HORZ))
        OnScroll(0xFF00 | (nSBCode & 0xFF), nPos, TRUE);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // Messages from other bars are ignored. The code goes into the high byte and 0xFF into the low
    // one, meaning no horizontal move; 0 would not do, as it is SB_LINEUP. SB_LINEDOWN (1) becomes
    // 0x01FF.
    if (pScrollBar && pScrollBar == GetScrollBarCtrl(SB_VERT))
        OnScroll(((nSBCode & 0xFF) << 8) | 0xFF, nPos, TRUE);
}

BOOL CScrollView::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    // FALSE leaves the wheel unhandled here: with Shift or Ctrl held, or when the view sits in a
    // splitter.
    if (nFlags & (MK_SHIFT | MK_CONTROL))
        return FALSE;
    if (GetParentSplitter(TRUE))
        return FALSE;
    return DoMouseWheel(nFlags, zDelta);
}

BOOL CScrollView::DoMouseWheel(UINT fFlags, short zDelta)
{
    const bool bHorz = (fFlags & MK_HWHEEL) != 0;
    const bool bForward = zDelta <= 0; // down or right
    const CSize saved = m_lineDev;
    // OnScroll reads its step from m_lineDev, so the line is doubled for this one call and then
    // restored. Only the sign of zDelta counts, not its size.
    m_lineDev = CSize(saved.cx * 2, saved.cy * 2);
    const UINT nCode = bForward ? SB_LINEDOWN : SB_LINEUP;
    if (bHorz)
        OnScroll(0xFF00 | nCode, 0, TRUE);
    else
        OnScroll((nCode << 8) | 0xFF, 0, TRUE);
    m_lineDev = saved;
    return TRUE;
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (pDC) {
        // The map mode must come first, since extents have no effect in the fixed modes. The
        // stored total is then stretched over the current client size.
        if (m_nMapMode == MM_SCALETOFIT) {
            pDC->SetMapMode(MM_ANISOTROPIC);
            pDC->SetWindowExt(m_totalLog);
            pDC->SetViewportExt(m_totalDev);
        } else {
            pDC->SetMapMode(m_nMapMode);
        }
        CPoint origin(0, 0);
        // Printing starts at the page origin; only screen output is shifted by the scroll
        // position.
        if (!pDC->IsPrinting()) {
            const CPoint pos = GetDeviceScrollPosition();
            origin = CPoint(-pos.x, -pos.y);
        }
        pDC->SetViewportOrg(origin);
    }
    CView::OnPrepareDC(pDC, pInfo);
}

// Low byte of the code: horizontal action; high byte: vertical action. Codes not listed leave
// their axis in place. With bDoScroll FALSE it only reports whether a scroll would move anything.
BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    const int x0 = GetScrollPos(SB_HORZ);
    const int y0 = GetScrollPos(SB_VERT);
    int x = x0;
    int y = y0;
    switch (nScrollCode & 0xFF) {
    case SB_LINEUP:
        x -= m_lineDev.cx;
        break;
    case SB_LINEDOWN:
        x += m_lineDev.cx;
        break;
    case SB_PAGEUP:
        x -= m_pageDev.cx;
        break;
    case SB_PAGEDOWN:
        x += m_pageDev.cx;
        break;
    case SB_THUMBTRACK:
        x = int(nPos);
        break;
    case SB_TOP:
        x = 0;
        break;
    case SB_BOTTOM:
        // Stands for "as far as possible"; OnScrollBy cuts it down to the bar's limit.
        x = INT_MAX;
        break;
    default:
        break;
    }
    const UINT nVert = (nScrollCode >> 8) & 0xFF;
    switch (nVert) {
    case SB_LINEUP:
        y -= m_lineDev.cy;
        break;
    case SB_LINEDOWN:
        y += m_lineDev.cy;
        break;
    case SB_PAGEUP:
        y -= m_pageDev.cy;
        break;
    case SB_PAGEDOWN:
        y += m_pageDev.cy;
        break;
    case SB_THUMBTRACK:
        y = int(nPos);
        break;
    case SB_TOP:
        y = 0;
        break;
    case SB_BOTTOM:
        y = INT_MAX;
        break;
    default:
        break;
    }
    const BOOL bResult = OnScrollBy(CSize(x - x0, y - y0), bDoScroll);
    if (bResult && bDoScroll)
        Update();
    return bResult;
}

// Moves the position by the distance, kept between 0 and the limit: from 190 by 20 with a limit of
// 200 it stops at 200. Returns FALSE if nothing would change. It does not call Update itself;
// OnScroll does that.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    // A bar control decides by being enabled, as UpdateBars left it; without one the window style
    // decides.
    auto canScroll = [this](int nBar, DWORD dwStyleBit) {
        if (CScrollBar* pBar = GetScrollBarCtrl(nBar))
            return pBar->IsWindowEnabled() != FALSE;
        return (GetStyle() & dwStyleBit) != 0;
    };
    const int x0 = GetScrollPos(SB_HORZ);
    const int y0 = GetScrollPos(SB_VERT);
    int x = x0;
    int y = y0;
    if (canScroll(SB_HORZ, WS_HSCROLL)) {
        // The sum is made in 64 bits so that a large distance cannot overflow before it is
        // limited. The inner max keeps the upper bound from falling below 0, which std::clamp
        // requires.
        const long long wanted = (long long)x0 + sizeScroll.cx;
        x = int(std::clamp<long long>(wanted, 0, std::max(0, GetScrollLimit(SB_HORZ))));
    }
    if (canScroll(SB_VERT, WS_VSCROLL)) {
        const long long wanted = (long long)y0 + sizeScroll.cy;
        y = int(std::clamp<long long>(wanted, 0, std::max(0, GetScrollLimit(SB_VERT))));
    }
    if (x == x0 && y == y0)
        return FALSE;
    if (!bDoScroll)
        return TRUE;
    if (x != x0)
        SetScrollPos(SB_HORZ, x, TRUE);
    if (y != y0)
        SetScrollPos(SB_VERT, y, TRUE);
    return TRUE;
}

void CScrollView::SetCursor(CCursor* pCursor)
{
    // The viewport shows the scroll area's cursor.
    CView::SetCursor(pCursor);
}

void CScrollView::Update()
{
    // repaint() draws at once instead of queueing, so the view keeps up while a thumb is dragged.
    if (m_pScrollArea)
        m_pScrollArea->viewport()->repaint();
}

void CScrollView::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent)
{
    PaintThroughDC(pSurface, painter, pEvent);
}

// --- CFormView -------------------------------------------------------------------------------------

CFormView::CFormView(UINT nIDTemplate)
    : m_nIDHelp(nIDTemplate)
{
}

BOOL CFormView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // Keeps the caller's style, since 0 is replaced by the default below and later steps still
    // test what was asked for.
    const DWORD dwRequested = dwStyle;
    if (dwStyle == 0)
        dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
    if (!CView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    if (m_hWnd) {
        // A view's window keeps no style bits of its own (it is no control), so the caption and
        // border bits and the client edge change nothing there; they are kept for the record.
        ModifyStyle(0, dwRequested & WS_CAPTION);
        ModifyStyleEx(0, WS_EX_CLIENTEDGE);
        // Measured before the move below, so the scroll totals are the size the window has at this
        // point. An empty rect leaves the window where it is.
        CRect window;
        GetWindowRect(&window);
        SetScrollSizes(MM_TEXT, CSize(window.Width(), window.Height()));
        if (rect.right > rect.left && rect.bottom > rect.top)
            MoveWindow(&rect);
        if (dwRequested == 0 || (dwRequested & WS_VISIBLE))
            ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    // Fills the controls from the data members first, so OnUpdate finds them loaded.
    UpdateData(FALSE);
    OnUpdate(nullptr, 0, nullptr);
}

void CFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    QWidget* focus = QApplication::focusWidget();
    // If a control inside the form already has the focus, it is remembered and the base handling
    // is skipped. isAncestorOf is false for the form's own widget, so focus on the form itself
    // takes the base path.
    if (focus && m_hWnd && m_hWnd->isAncestorOf(focus)) {
        m_pFocusWidget = focus;
        return;
    }
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CFormView::OnActivateFrame(UINT nState, CFrameWnd*)
{
    // Only deactivation (state 0) matters: it records which control of the form had the focus.
    if (nState != 0)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_hWnd && m_hWnd->isAncestorOf(focus))
        m_pFocusWidget = focus;
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg)
{
    // In help mode the frames are not offered the message. Otherwise the enclosing frames are
    // asked from the innermost outwards, and the first to handle it ends the search; the walk
    // stops after 64 levels at most.
    CFrameWnd* pTop = GetTopLevelFrame();
    if (pTop && pTop->m_bHelpMode)
        return FALSE;
    int depth = 0;
    for (CFrameWnd* pFrame = GetParentFrame(); pFrame && depth < 64;
         pFrame = pFrame->GetParentFrame(), ++depth) {
        if (pFrame->PreTranslateMessage(pMsg))
            return TRUE;
    }
    // Dialog-style navigation between the form's controls is Qt's own focus chain (Tab, Backtab),
    // which needs no message of ours.
    return FALSE;
}

} // namespace qm
