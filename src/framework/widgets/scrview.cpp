/*
 * Scrolls content that may be far larger than the window, with the Qt scroll bars holding the sole
 * record of the position, counted in bar units of device pixels. Jumps, wheel events and bar
 * messages become scroll codes for OnScroll, which works out a target in pixels and passes the
 * difference to OnScrollBy, where it is clamped to the range and written to the bars.
 * SetScrollSizes fixes the units and ranges that the rest of the arithmetic relies on, and runs
 * again on every resize. When painting, OnPrepareDC turns the position into a viewport origin.
 */
#include "framework/widgets/scrview.h"

#include "framework/controls/scrollbar.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/gdi/dc.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/controlid.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/windowfunctions.h"

#include <QLayout>
#include <QScrollBar>
#include <QSplitter>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

IMPLEMENT_DYNCREATE(CScrView, CView)

namespace {

// Matches no case in ScrViewNewPosition, so the direction that carries it keeps its position.
constexpr UINT kScrViewNoCode = 0xFF;

// The new device position of one direction for a scroll code.
long long ScrViewNewPosition(UINT nCode, long long nCurrent, UINT nPos, int nUnit, int nLine, int nPage)
{
    // The products are formed in long long because a bar position or a step times its unit can
    // exceed an int. With a unit of 4, a thumb position of 100 means pixel 400.
    switch (nCode) {
    case SB_LINEUP:
        return nCurrent - (long long)nLine * nUnit;
    case SB_LINEDOWN:
        return nCurrent + (long long)nLine * nUnit;
    case SB_PAGEUP:
        return nCurrent - (long long)nPage * nUnit;
    case SB_PAGEDOWN:
        return nCurrent + (long long)nPage * nUnit;
    case SB_THUMBTRACK:
        return (long long)nPos * nUnit;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        // Lies beyond any possible range; OnScrollBy brings it down to the last reachable
        // position.
        return INT_MAX;
    default:
        return nCurrent;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CScrView, CView)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CScrView::CScrView() = default;

CScrView::~CScrView()
{
    // Called here because virtual calls still reach this class's overrides, such as OnDestroy;
    // once the base destructor runs they no longer would.
    DestroyOnDelete();
    if (m_pScrollArea)
        m_pScrollArea->DetachView();
}

// --- Scroll sizes and positions -----------------------------------------------------------------------

void CScrView::GetClientRect(LPRECT lpRect) const
{
    // Measures the viewport, which leaves out the space taken by the scroll area's own bars.
    // Before OnCreate has made the scroll area, the window's own rectangle is used.
    if (!lpRect)
        return;
    if (m_pScrollArea) {
        const QWidget* viewport = m_pScrollArea->viewport();
        *lpRect = CRect(0, 0, viewport->width(), viewport->height());
        return;
    }
    CView::GetClientRect(lpRect);
}

// Finds the slider at each call instead of caching it, because the answer depends on the current
// parent and frame. Null means there is neither a control nor a scroll area; GetBarPos then reads
// 0 and SetBarPos does nothing.
QScrollBar* CScrView::GetBarWidget(int nBar) const
{
    if (CScrollBar* pControl = GetScrollBarCtrl(nBar))
        return qobject_cast<QScrollBar*>(pControl->GetSlider());
    if (!m_pScrollArea)
        return nullptr;
    return nBar == SB_HORZ ? m_pScrollArea->horizontalScrollBar() : m_pScrollArea->verticalScrollBar();
}

int CScrView::GetBarPos(int nBar) const
{
    const QScrollBar* pBar = GetBarWidget(nBar);
    return pBar ? pBar->value() : 0;
}

void CScrView::SetBarPos(int nBar, int nPos)
{
    if (QScrollBar* pBar = GetBarWidget(nBar)) {
        // Without the blocker the new value would be signalled like a scroll by the user. Qt
        // itself keeps the value within the slider's current range, so the range has to be set
        // before the position.
        const QSignalBlocker blocker(pBar);
        pBar->setValue(nPos);
    }
}

// Recomputes page, range, bar units and bar limits together, then puts the old pixel position
// back. The steps depend on one another in that order.
void CScrView::SetScrollSizes(CSize sizeTotal, CSize sizeLine)
{
    // Showing or hiding a bar resizes the viewport, which comes back here through OnSize; a bar
    // that keeps appearing and disappearing must not recurse for ever.
    if (m_nScrollSizesDepth >= 3)
        return;
    // Lowers the depth again however the function is left, including by an exception.
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d)
            : depth(++d)
        {
        }
        ~DepthGuard() { --depth; }
    } guard(m_nScrollSizesDepth);
    CRect client;
    GetClientRect(&client);
    client.right -= m_nHHeaderOffset;
    client.bottom -= m_nVHeaderOffset;
    // Has to be read before the units change: the same bar value times a new unit would be another
    // pixel position.
    const CPoint remembered = GetScrollPosition();

    m_totalSize = sizeTotal;
    m_lineSize = sizeLine;
    m_pageSize = CSize(client.Width(), client.Height());
    // Content smaller than the page gives a range of 0, which hides the bar further down.
    m_scrollRange
        = CSize(std::max(0, m_totalSize.cx - m_pageSize.cx), std::max(0, m_totalSize.cy - m_pageSize.cy));

    // The unit is chosen so that the bar maximum stays within kScrViewBarMaximum. A range of
    // 100000 gives 100000 / 32760 + 1 = 4 and a bar maximum of 25000; a range of 32760 or less
    // keeps unit 1 and pixel precision.
    auto unitFor = [](int nRange) {
        return nRange > kScrViewBarMaximum ? int(unsigned(nRange) / unsigned(kScrViewBarMaximum) + 1) : 1;
    };
    m_nHBarUnit = unitFor(m_scrollRange.cx);
    m_nVBarUnit = unitFor(m_scrollRange.cy);
    m_barMax = CSize(m_scrollRange.cx / m_nHBarUnit, m_scrollRange.cy / m_nVBarUnit);

    if (m_hWnd) {
        for (int bar : { int(SB_HORZ), int(SB_VERT) }) {
            const int nUnit = GetBarUnit(bar);
            const int nMax = bar == SB_HORZ ? m_barMax.cx : m_barMax.cy;
            const int nTotal = bar == SB_HORZ ? m_totalSize.cx : m_totalSize.cy;
            const int nPage = std::max(0, bar == SB_HORZ ? m_pageSize.cx : m_pageSize.cy);
            CScrollBar* pControl = GetScrollBarCtrl(bar);
            QScrollBar* pBar = GetBarWidget(bar);
            if (nMax > 0) {
                // Qualified because this class has its own ShowScrollBar, which only sets the
                // scroll area's policy. The call can resize the viewport and so re-enter this
                // function.
                CWnd::ShowScrollBar(UINT(bar), TRUE);
                if (pControl) {
                    SCROLLINFO info;
                    info.fMask = SIF_RANGE | SIF_PAGE;
                    info.nMin = 0;
                    info.nMax = nTotal / nUnit;
                    info.nPage = UINT(nPage / nUnit);
                    pControl->SetScrollInfo(&info, TRUE);
                }
                // The slider's maximum is the bar maximum whatever the rounding of total and page.
                if (pBar) {
                    const QSignalBlocker blocker(pBar);
                    pBar->setRange(0, nMax);
                    // A page or line smaller than one unit would round to 0 and make the bar's
                    // steps do nothing, hence the minimum of 1.
                    pBar->setPageStep(std::max(1, nPage / nUnit));
                    pBar->setSingleStep(
                        std::max(1, (bar == SB_HORZ ? m_lineSize.cx : m_lineSize.cy) / nUnit));
                }
            } else {
                // Content that fits is shown from its start, so the position is cleared before the
                // range collapses to nothing.
                SetBarPos(bar, 0);
                CWnd::ShowScrollBar(UINT(bar), FALSE);
                if (pBar) {
                    const QSignalBlocker blocker(pBar);
                    pBar->setRange(0, 0);
                }
            }
        }
    }
    // Goes back through the normal scroll path, which divides by the new unit and clamps to the
    // new range. A remembered 1001 with a new unit of 4 becomes bar position 250, that is pixel
    // 1000.
    HScrollTo(SB_THUMBTRACK, remembered.x);
    VScrollTo(SB_THUMBTRACK, remembered.y);
}

CPoint CScrView::GetScrollPosition() const
{
    return CPoint(GetBarPos(SB_HORZ) * m_nHBarUnit, GetBarPos(SB_VERT) * m_nVBarUnit);
}

void CScrView::ScrollToDevicePoint(CPoint point)
{
    HScrollTo(SB_THUMBTRACK, point.x);
    VScrollTo(SB_THUMBTRACK, point.y);
}

void CScrView::ShowScrollBar(int nBar, bool bShow)
{
    if (!m_pScrollArea)
        return;
    const Qt::ScrollBarPolicy policy = bShow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (nBar == SB_HORZ)
        m_pScrollArea->setHorizontalScrollBarPolicy(policy);
    else
        m_pScrollArea->setVerticalScrollBarPolicy(policy);
}

// Takes device pixels and hands OnScroll bar steps, which it multiplies by the unit again. The low
// byte of the code is the horizontal direction and the high byte the vertical one, here filled
// with the code for no movement.
void CScrView::HScrollTo(UINT nCode, int nPos)
{
    // A negative position is the start, not a huge unsigned one.
    const UINT nBarPos = UINT(std::max(0, nPos)) / UINT(std::max(1, m_nHBarUnit));
    OnScroll((kScrViewNoCode << 8) | (nCode & 0xFF), nBarPos, TRUE);
}

void CScrView::ScrollHorizontally(UINT nCode, int nPos)
{
    // With a line of 16 pixels, position 50 becomes 50 / 16 * 16 = 48. Codes other than a thumb
    // track ignore the position, so they pass unchanged.
    if (nCode == SB_THUMBTRACK && m_lineSize.cx > 0)
        nPos = std::max(0, nPos) / m_lineSize.cx * m_lineSize.cx;
    HScrollTo(nCode, nPos);
}

void CScrView::VScrollTo(UINT nCode, int nPos)
{
    const UINT nBarPos = UINT(std::max(0, nPos)) / UINT(std::max(1, m_nVBarUnit));
    OnScroll(((nCode & 0xFF) << 8) | kScrViewNoCode, nBarPos, TRUE);
}

int CScrView::GetDeviceScrollPos(int nBar)
{
    return GetBarPos(nBar) * GetBarUnit(nBar);
}

int CScrView::GetDeviceScrollMax(int nBar)
{
    int nMin = 0;
    int nMax = 0;
    // Asks the virtual range function, so a derived class that overrides the range changes this
    // maximum and the clamping in OnScrollBy together.
    GetDeviceScrollRange(nBar, &nMin, &nMax);
    return nMax;
}

void CScrView::GetDeviceScrollRange(int nBar, int* pMin, int* pMax)
{
    const QScrollBar* pBar = GetBarWidget(nBar);
    const int nUnit = GetBarUnit(nBar);
    // Either pointer may be null when the caller wants just one end. Without a bar both ends are
    // 0, which pins that direction at the start.
    if (pMin)
        *pMin = pBar ? pBar->minimum() * nUnit : 0;
    if (pMax)
        *pMax = pBar ? pBar->maximum() * nUnit : 0;
}

// --- Creation -------------------------------------------------------------------------------------

CScrollBar* CScrView::GetScrollBarCtrl(int nBar) const
{
    // Outside a splitter the frame's shared bars come first. A splitter pane skips them and looks
    // for its own child bars, since panes using one frame bar would overwrite each other's
    // position.
    CWnd* pParent = GetParent();
    const bool bInSplitter = pParent && qobject_cast<QSplitter*>(pParent->GetSafeHwnd());
    if (!bInSplitter) {
        CFrameWnd* pFrame = GetParentFrame();
        if (!pFrame)
            return nullptr;
        CScrollBar* pBar = nBar == SB_HORZ ? pFrame->GetHorzScrollBar() : pFrame->GetVertScrollBar();
        if (pBar)
            return pBar;
    }
    return dynamic_cast<CScrollBar*>(
        FindChild(nBar == SB_HORZ ? AFX_IDW_HSCROLL_FIRST : AFX_IDW_VSCROLL_FIRST));
}

void CScrView::CreateScrollBar(int nBar)
{
    std::unique_ptr<CScrollBar>& pOwned = nBar == SB_HORZ ? m_pHScrollBar : m_pVScrollBar;
    if (pOwned)
        return;
    // Handed to the member only after creation succeeds, so a failure leaves the slot empty and a
    // later call can try again.
    auto pBar = std::make_unique<CScrollBar>();
    const DWORD dwStyle = WS_CHILD | WS_VISIBLE | (nBar == SB_HORZ ? SBS_HORZ : SBS_VERT);
    if (!pBar->Create(dwStyle, CRect(0, 0, 1, 1), this,
            nBar == SB_HORZ ? AFX_IDW_HSCROLL_FIRST : AFX_IDW_VSCROLL_FIRST))
        return;
    // The bar is a child of the view but owned by the parent, the splitter. CSplitterWnd's scroll
    // handlers recognise the pane through the bar's parent and pass the message back to this view.
    pBar->SetOwner(GetParent());
    pOwned = std::move(pBar);
}

int CScrView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    CWnd* pParent = GetParent();
    QWidget* pParentWidget = pParent ? pParent->GetSafeHwnd() : nullptr;
    auto* pSplitter = qobject_cast<QSplitter*>(pParentWidget);
    auto* pChild = dynamic_cast<CMDIChildWnd*>(pParent);
    QWidget* pContent = pChild ? pChild->GetContentWidget() : nullptr;

    m_pScrollArea = new QMQtScrollArea(pContent ? pContent : pParentWidget, this);
    // Qt delivers mouse, wheel and resize events of a scroll area to its viewport, while keyboard
    // input goes to the area itself, so the two are hooked separately.
    HookWidgetEvents(
        { QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
            QEvent::MouseMove, QEvent::Leave, QEvent::Resize, QEvent::Wheel, kQMQtSetCursorEvent },
        m_pScrollArea->viewport());
    HookWidgetEvents(
        { QEvent::KeyPress, QEvent::KeyRelease, QEvent::InputMethod, kQMQtCharEvent }, m_pScrollArea);
    BindWidget(m_pScrollArea);
    m_bOwnsWidget = TRUE;
    const UINT nID = pParent ? pParent->GetChildId(this) : 0;
    qm::SetDlgCtrlID(m_pScrollArea.data(), ControlID { nID, kind::View });

    if (pSplitter) {
        // Added in order of creation, so the order in which the splitter creates its panes decides
        // their place.
        pSplitter->addWidget(m_pScrollArea);
        CreateScrollBar(SB_HORZ);
        CreateScrollBar(SB_VERT);
        InstallScrollBars(m_pScrollArea, this, pParent);
    } else {
        if (pContent && pContent->layout())
            pContent->layout()->addWidget(m_pScrollArea);
        if (CFrameWnd* pFrame = pParent ? pParent->AsFrameWnd() : nullptr) {
            pFrame->CreateScrollBars();
            if (CScrollBar* pBar = pFrame->GetHorzScrollBar())
                pBar->SetOwner(this);
            if (CScrollBar* pBar = pFrame->GetVertScrollBar())
                pBar->SetOwner(this);
        }
        InstallScrollBars(m_pScrollArea, this, this);
    }
    CView::OnCreate(lpCreateStruct);
    return 0;
}

void CScrView::OnDestroy()
{
    if (m_pScrollArea)
        m_pScrollArea->DetachView();
    CView::OnDestroy();
}

// --- Handlers -------------------------------------------------------------------------------------------

void CScrView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // The sizes are unchanged but the page is not, so range and bars are computed afresh. This is
    // the way back into SetScrollSizes that its depth limit guards.
    SetScrollSizes(m_totalSize, m_lineSize);
    if (QMQtActionManager* manager = QMQtActionManager::InstanceIfCreated())
        manager->UpdateActions();
}

// A line or page step of the user's on the view's own bar has moved the bar before it is reported,
// and the bar holds the view's position: stepping again from there would move twice.
static UINT StepAlreadyTaken(UINT nSBCode, CScrollBar* pScrollBar, CScrollBar* pOwnBar)
{
    const bool bStep
        = nSBCode == SB_LINEUP || nSBCode == SB_LINEDOWN || nSBCode == SB_PAGEUP || nSBCode == SB_PAGEDOWN;
    return bStep && pScrollBar && pScrollBar == pOwnBar ? UINT(SB_THUMBTRACK) : nSBCode;
}

void CScrView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    nSBCode = StepAlreadyTaken(nSBCode, pScrollBar, GetScrollBarCtrl(SB_HORZ));
    OnScroll((kScrViewNoCode << 8) | (nSBCode & 0xFF), nPos, TRUE);
    // After a step already taken by the bar, OnScrollBy sees no difference and would not repaint,
    // so the repaint is requested here in any case.
    Update();
}

void CScrView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    nSBCode = StepAlreadyTaken(nSBCode, pScrollBar, GetScrollBarCtrl(SB_VERT));
    OnScroll(((nSBCode & 0xFF) << 8) | kScrViewNoCode, nPos, TRUE);
    Update();
}

void CScrView::OnMouseMove(UINT, CPoint point)
{
    m_lastMousePoint = point;
    Default();
}

BOOL CScrView::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    // The size of the wheel delta is ignored; its sign picks the direction. Control with a
    // horizontal wheel neither zooms nor scrolls.
    const bool bHorizontal = (nFlags & MK_HWHEEL) != 0;
    if (nFlags & MK_CONTROL) {
        if (!bHorizontal) {
            if (zDelta > 0)
                ZoomIn();
            else
                ZoomOut();
        }
    } else {
        const UINT nCode = zDelta > 0 ? SB_LINEUP : SB_LINEDOWN;
        if (bHorizontal)
            OnScroll((kScrViewNoCode << 8) | nCode, 0, TRUE);
        else
            OnScroll((nCode << 8) | kScrViewNoCode, 0, TRUE);
    }
    Invalidate(TRUE);
    Default();
    return TRUE;
}

BOOL CScrView::OnScroll(UINT nScrollCode, UINT nPos, BOOL doScroll)
{
    const int x0 = GetScrollPosition().x;
    const int y0 = GetScrollPosition().y;
    const long long x
        = ScrViewNewPosition(nScrollCode & 0xFF, x0, nPos, m_nHBarUnit, m_lineSize.cx, m_pageSize.cx);
    const long long y
        = ScrViewNewPosition((nScrollCode >> 8) & 0xFF, y0, nPos, m_nVBarUnit, m_lineSize.cy, m_pageSize.cy);
    // Both targets were computed in 64 bits, so the differences are limited before they are
    // narrowed to int.
    auto clampDelta = [](long long nDelta) { return int(std::clamp<long long>(nDelta, INT_MIN, INT_MAX)); };
    return OnScrollBy(CSize(clampDelta(x - x0), clampDelta(y - y0)), doScroll);
}

BOOL CScrView::OnScrollBy(CSize sizeScroll, BOOL doScroll)
{
    const DWORD dwStyle = GetStyle();
    // The scroll area's own bars are the view's bars here (its style never carries the scroll-bar
    // bits): a direction whose bar exists there takes part too.
    if (!GetScrollBarCtrl(SB_HORZ) && !(dwStyle & WS_HSCROLL) && !GetBarWidget(SB_HORZ))
        sizeScroll.cx = 0;
    if (!GetScrollBarCtrl(SB_VERT) && !(dwStyle & WS_VSCROLL) && !GetBarWidget(SB_VERT))
        sizeScroll.cy = 0;
    const CPoint old = GetScrollPosition();
    // Adds in 64 bits, since a jump to the end added to the old position could overflow an int.
    // The result always lies between 0 and the range's limit.
    auto newPosition = [this](int nBar, int nOld, int nDelta) {
        int nMin = 0;
        int nLimit = 0;
        GetDeviceScrollRange(nBar, &nMin, &nLimit);
        return int(std::clamp<long long>((long long)nOld + nDelta, 0, std::max(0, nLimit)));
    };
    const int x = newPosition(SB_HORZ, old.x, sizeScroll.cx);
    const int y = newPosition(SB_VERT, old.y, sizeScroll.cy);
    if (!doScroll)
        return TRUE;
    bool bChanged = false;
    if (x != old.x) {
        // The bar can stand only on whole units: with unit 4, a scroll from 40 by 10 aims at 50,
        // sets the bar to 12 and ends at pixel 48.
        SetBarPos(SB_HORZ, x / std::max(1, m_nHBarUnit));
        bChanged = true;
    }
    if (y != old.y) {
        SetBarPos(SB_VERT, y / std::max(1, m_nVBarUnit));
        bChanged = true;
    }
    if (bChanged)
        Update();
    return TRUE;
}

void CScrView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (pDC) {
        CPoint origin(0, 0);
        if (!pDC->IsPrinting()) {
            const CPoint pos = GetScrollPosition();
            // Content at the scroll position lands just past the header bands. With position 100
            // and a header of 20 the origin is -80, so content pixel 100 is drawn at 20. A
            // printing DC keeps origin 0, as pages do not scroll.
            origin = CPoint(-pos.x + m_nHHeaderOffset, -pos.y + m_nVHeaderOffset);
        }
        pDC->SetViewportOrg(origin);
    }
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrView::Update()
{
    // Queues a repaint instead of painting at once, so several calls in one scroll merge into a
    // single paint.
    if (m_pScrollArea)
        m_pScrollArea->viewport()->update();
}

void CScrView::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent)
{
    PaintThroughDC(pSurface, painter, pEvent);
}

} // namespace qm
