/*
 * Implements the frame window: it hosts one view with optional status bar and scroll bars, builds
 * the title, handles activation and closing, and routes commands from the active view outward.
 * Constructors enter frames in one shared list, which the idle pass walks and the widget lookup
 * searches. Create runs OnCreate, which makes the view through OnCreateClient and then lays out;
 * InitialUpdateFrame later activates that view and can show the frame. Work that can wait is noted
 * in m_nIdleFlags or in a bar's m_nPendingShow, and is done by OnIdleUpdateCmdUI or RecalcLayout.
 */
#include "framework/docview/framewnd.h"
#include "framework/windows/windowfunctions.h"

#include "framework/docview/controlbar.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/document.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/docview/view.h"
#include "framework/widgets/scrview.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/dialog.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowmessages.h"

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace qm {

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

namespace {

// Bits of m_nIdleFlags, set where work is postponed and consumed by OnIdleUpdateCmdUI. The notify
// bit starts nothing alone: it is only the argument handed to RecalcLayout when the layout bit is
// set too.
constexpr UINT kFrameIdleMenu = 1;
constexpr UINT kFrameIdleTitle = 2;
constexpr UINT kFrameIdleNotify = 4;
constexpr UINT kFrameIdleLayout = 8;
// Command ids that OnCommand still lets through while the top-level frame is in help mode.
constexpr UINT kFrameHelpModeCommands[] = { 57669, 57670, 57671 };
// Compared with the whole flags word, and before the mask below is tried, because 0xFFFF contains
// the bits of 0x0810 as well.
constexpr UINT kFrameMenuClosed = 0xFFFF;
constexpr UINT kFrameMenuSeparatorOrPopup = 0x0810;

// The list is a local static, built on the first call, so a frame constructed during static
// initialization already finds it ready.
std::vector<CFrameWnd*>& FrameList()
{
    static std::vector<CFrameWnd*> frames;
    return frames;
}

} // namespace

// Installs the command registrations and the target resolver along with the first frame; later
// frames find that done, since EnsureDocViewCommands runs its body once.
CFrameWnd::CFrameWnd()
{
    EnsureDocViewCommands();
    FrameList().push_back(this);
}

CFrameWnd::~CFrameWnd()
{
    // Bars outlive their frame only as plain windows.
    const std::vector<CControlBar*> bars = m_controlBars;
    // The bars are walked through a copy with the member already emptied, so nothing reached from
    // here finds this frame still listing them. The bars themselves are not deleted.
    m_controlBars.clear();
    for (CControlBar* pBar : bars) {
        pBar->m_pListedIn = nullptr;
        // A bar may be docked at another frame than the one that lists it; that link stays.
        if (pBar->m_pDockSite == this)
            pBar->m_pDockSite = nullptr;
    }
    // Leaving the list is what keeps IdleUpdateFrames and FromWidget from handing out a pointer to
    // a destroyed frame.
    auto& frames = FrameList();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    // The frame owns its status bar and both scroll bars, wherever their widgets have been placed.
    // The view is not deleted here.
    delete m_pStatusBar;
    m_pStatusBar = nullptr;
    delete m_pHScrollBar;
    m_pHScrollBar = nullptr;
    delete m_pVScrollBar;
    m_pVScrollBar = nullptr;
}

const std::vector<CFrameWnd*>& CFrameWnd::GetFrameList()
{
    return FrameList();
}

void CFrameWnd::IdleUpdateFrames()
{
    const std::vector<CFrameWnd*> frames = FrameList(); // a refresh may close a frame
    for (CFrameWnd* pFrame : frames) {
        // The copy may name frames that a refresh earlier in this pass has deleted, so each
        // pointer is looked up in the live list before it is used.
        const auto& live = FrameList();
        if (std::find(live.begin(), live.end(), pFrame) == live.end())
            continue;
        // A frame without a widget has nothing to refresh, and the main window is left out of this
        // pass.
        if (!pFrame->GetSafeHwnd() || pFrame == AfxGetMainWnd())
            continue;
        // m_nShowDelay holds a postponed show command, with -1 for none. Hiding (0) comes before
        // the refresh; a showing command such as SW_SHOWNORMAL (1) comes after it, so the frame
        // appears with its command states already up to date.
        if (pFrame->m_nShowDelay == SW_HIDE)
            pFrame->ShowWindow(SW_HIDE);
        if (pFrame->IsWindowVisible() || pFrame->m_nShowDelay >= 0) {
            pFrame->OnIdleUpdateCmdUI();
            pFrame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, TRUE);
        }
        if (pFrame->m_nShowDelay > SW_HIDE)
            pFrame->ShowWindow(pFrame->m_nShowDelay);
        pFrame->m_nShowDelay = -1;
    }
}

CFrameWnd* CFrameWnd::FromWidget(const QWidget* pWidget)
{
    // Needed because a frame that has no widget also answers null, and would match a null
    // argument.
    if (!pWidget)
        return nullptr;
    // Only the frame's own widget matches; a child widget inside a frame finds nothing.
    for (CFrameWnd* pFrame : FrameList()) {
        if (pFrame->GetSafeHwnd() == pWidget)
            return pFrame;
    }
    return nullptr;
}

// --- Creation ----------------------------------------------------------------------------------------

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // Kept beyond loading: OnActivate chooses the main frame's menu by it, and OnCommandHelp and
    // OnHelpHitTest build the help context from it.
    m_nIDHelp = nIDResource;
    CString resource;
    // The title is the text before the first line break of the resource string. A missing or empty
    // string leaves m_strTitle as it was.
    if (resource.LoadString(nIDResource) && !resource.IsEmpty())
        AfxExtractSubString(m_strTitle, resource, 0, '\n');
    CREATESTRUCT cs;
    cs.style = LONG(dwDefaultStyle);
    PreCreateWindow(cs);
    CRect rect(kAfxDefaultFrameRect);
    // The menu name is the low 16 bits of the resource id cast to a pointer, not a text. Create
    // only casts it on into cs.hMenu, and nothing may read through it.
    return Create(nullptr, m_strTitle, dwDefaultStyle, rect, pParentWnd,
               reinterpret_cast<LPCTSTR>(UINT_PTR(nIDResource & 0xFFFF)), 0, pContext)
        ? TRUE
        : FALSE;
}

BOOL CFrameWnd::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
    LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    // Create does not make the widget; it must exist already. The rest sizes it and fills a
    // CREATESTRUCT for OnCreate. A rectangle of 10, 20, 810, 620 moves it to 10, 20 and makes it
    // 800 by 600.
    if (!m_hWnd)
        return FALSE;
    m_hWnd->move(rect.left, rect.top);
    m_hWnd->resize(rect.right - rect.left, rect.bottom - rect.top);
    m_strTitle = lpszWindowName;
    // The title functions read this copy of the style later, so it has to be set before anything
    // updates the title.
    m_dwFrameStyle = dwStyle;
    CREATESTRUCT cs;
    // This is how the creation context reaches OnCreate and, from there, OnCreateClient, which
    // takes the view class from it.
    cs.lpCreateParams = pContext;
    cs.hMenu = UINT_PTR(lpszMenuName);
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.dwExStyle = dwExStyle;
    SetWindowLongA(m_hWnd, GWL_STYLE, LONG(dwStyle));
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, LONG(dwExStyle));
    // A frame whose view could not be made is no window for a document: the caller gets the
    // failure instead of an empty frame.
    return OnCreate(&cs) == -1 ? FALSE : TRUE;
}

// Adjusts only the structure it is given; neither the window nor m_dwFrameStyle is touched here. A
// class name that the caller has set is kept.
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView70s";
    if (cs.style & LONG(FWS_ADDTOTITLE))
        cs.style |= LONG(FWS_PREFIXTITLE);
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

// Answers -1 on failure, which Create turns into FALSE. The layout comes last because it places
// the view and the bars that the earlier steps may have made.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    auto* pContext = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    if (m_pStatusBar)
        m_pStatusBar->SetPaneText(0, QObject::tr("Ready").toUtf8().constData());
    RecalcLayout(TRUE);
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // A frame without a context or view class is valid: it simply has no view, and creation goes
    // on.
    if (!pContext || !pContext->m_pNewViewClass)
        return TRUE;
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    auto* pView = static_cast<CView*>(DynamicDownCast(RUNTIME_CLASS(CView), pObject));
    // Reached when nothing was created or when the class is not a kind of CView; in the second
    // case the stray object is deleted here, as nobody else holds it.
    if (!pView) {
        delete pObject;
        TraceMessage("docview", 0, "Warning: Dynamic create of view type %hs failed.\n",
            pContext->m_pNewViewClass->m_lpszClassName);
        return FALSE;
    }
    // Set before Create, so a layout of this frame that runs during the view's creation already
    // finds the view.
    m_pView = pView;
    if (!pView->Create(
            nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(), this, AFX_IDW_PANE_FIRST, pContext))
        return FALSE;
    // When the view draws a sunken edge itself, the frame gives up its own, so that the two do not
    // show one inside the other.
    if (pView->GetExStyle() & WS_EX_CLIENTEDGE)
        ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    return TRUE;
}

namespace {

// A scroll area that shows the bar gets a plain bar of its own in its place first: the area
// keeps a bare pointer to the bar it shows, so deleting the bar under it would leave the area of
// an earlier view of the frame laying out a deleted widget.
void FrameReleaseScrollBar(CScrollBar* pBar)
{
    auto* pWidget = pBar ? qobject_cast<QScrollBar*>(pBar->GetSafeHwnd()) : nullptr;
    if (!pWidget)
        return;
    // The bar need not be a direct child of the area, so all ancestors are tried. An area that
    // shows other bars, such as one further out, is passed over.
    for (QWidget* pParent = pWidget->parentWidget(); pParent; pParent = pParent->parentWidget()) {
        auto* pArea = qobject_cast<QAbstractScrollArea*>(pParent);
        if (!pArea)
            continue;
        // The area deletes the bar it lets go of.
        if (pArea->horizontalScrollBar() == pWidget)
            pArea->setHorizontalScrollBar(new QScrollBar(Qt::Horizontal));
        else if (pArea->verticalScrollBar() == pWidget)
            pArea->setVerticalScrollBar(new QScrollBar(Qt::Vertical));
        else
            continue;
        return;
    }
}

} // namespace

// May be called again for a later view: the old bars are replaced. They are released from their
// scroll area first, while the widgets still exist. The 30 by 30 size is provisional, since
// RecalcLayout sets the real one.
void CFrameWnd::CreateScrollBars()
{
    FrameReleaseScrollBar(m_pHScrollBar);
    FrameReleaseScrollBar(m_pVScrollBar);
    delete m_pHScrollBar;
    delete m_pVScrollBar;
    m_pHScrollBar = new CScrollBar;
    m_pHScrollBar->Create(SBS_HORZ, CRect(0, 0, 30, 30), this, 1);
    m_pVScrollBar = new CScrollBar;
    m_pVScrollBar->Create(SBS_VERT, CRect(0, 0, 30, 30), this, 2);
}

// Makes the bar at the first call and returns the same one afterwards. The id counts only in the
// call that creates it; later calls with another id do not change it.
CStatusBarMac* CFrameWnd::GetStatusBar(UINT nID)
{
    if (!m_pStatusBar) {
        m_pStatusBar = new CStatusBarMac;
        m_pStatusBar->Create(this, kStatusBarPaneCount);
        if (nID != AFX_IDW_STATUS_BAR)
            m_pStatusBar->SetDlgCtrlID(int(nID));
    }
    return m_pStatusBar;
}

void CFrameWnd::CreateViewStatusBar(UINT nID)
{
    // A bar that exists already keeps its widths. Otherwise panes 1 to 3 get 100 each, 4 to 8 are
    // collapsed to 0 and 9 gets 30; pane 0, which takes the message text, keeps the width it was
    // created with.
    if (m_pStatusBar)
        return;
    if (CStatusBarMac* pBar = GetStatusBar(nID)) {
        for (int nPane : { 1, 2, 3 })
            pBar->SetPaneWidth(nPane, 100);
        for (int nPane : { 4, 5, 6, 7, 8 })
            pBar->SetPaneWidth(nPane, 0);
        pBar->SetPaneWidth(9, 30);
    }
}

CWnd* CFrameWnd::GetMessageBar()
{
    // The frame's own bar counts only under the standard id. With another id, or with no bar, a
    // descendant window with the standard id is looked for.
    if (m_pStatusBar && UINT(m_pStatusBar->GetDlgCtrlID()) == AFX_IDW_STATUS_BAR)
        return m_pStatusBar;
    return GetDescendantWindow(int(AFX_IDW_STATUS_BAR), FALSE);
}

// --- Views and documents ------------------------------------------------------------------------------

CDocument* CFrameWnd::GetActiveDocument()
{
    // The document is found through the active view, so a frame whose view has not been activated
    // yet answers null even though the view has a document.
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    // Cleared before the old view is told, so that a view found here afterwards must have been set
    // by a nested call. That choice then stands and pViewNew is dropped.
    m_pViewActive = nullptr;
    if (pViewOld) {
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
        if (m_pViewActive)
            return; // the old view made another view active meanwhile
    }
    m_pViewActive = pViewNew;
    // bNotify concerns the new view alone; the old one has been told in either case. A null
    // pViewNew just leaves the frame without an active view.
    if (pViewNew && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // Comes first because the title below is taken from the active view's document. The view is
    // made active without being notified.
    if (!m_pViewActive && m_pView)
        SetActiveView(m_pView, FALSE);
    if (bMakeVisible) {
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
        ActivateFrame(-1);
    }
    // The frames are numbered before the title is built, as the title carries the window number.
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1 lets the frame choose: a hidden one is shown normally and a minimized one restored. One
    // that is already open keeps -1, and is then raised without any show command.
    if (nCmdShow == -1 && m_hWnd) {
        if (!m_hWnd->isVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (m_hWnd->isMinimized())
            nCmdShow = SW_RESTORE;
    }
    // Copies nCmdShow after the choice above, so it tests the final command. Commands that hide,
    // minimize or show without activating must not bring the frame to the front.
    auto raiseUnlessQuiet = [this, nCmdShow] {
        if (m_hWnd && nCmdShow != SW_HIDE && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_MINIMIZE
            && nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_SHOWNA)
            m_hWnd->raise();
    };
    raiseUnlessQuiet();
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
        raiseUnlessQuiet();
    }
}

// --- Titles --------------------------------------------------------------------------------------------

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // Without this style the window text is left alone altogether, not reset to the plain title.
    if (!(m_dwFrameStyle & FWS_ADDTOTITLE))
        return;
    CDocument* pDoc = GetActiveDocument();
    if (bAddToTitle && pDoc)
        UpdateFrameTitleForDocument(pDoc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(const char* lpszDocName)
{
    // With document "Report", window number 2 and frame title "App", the prefix style gives
    // "Report:2 - App" and the other "App - Report:2". Number 0, a single frame, adds no suffix,
    // and a null name gives just "App".
    CString title;
    if (lpszDocName) {
        CString suffix;
        if (m_nWindow > 0)
            suffix.Format(":%d", m_nWindow);
        if (m_dwFrameStyle & FWS_PREFIXTITLE) {
            title = CString(lpszDocName) + suffix + " - " + m_strTitle;
        } else {
            title = m_strTitle + " - " + lpszDocName + suffix;
        }
    } else {
        title = m_strTitle;
    }
    AfxSetWindowText(m_hWnd, title);
}

// --- Layout --------------------------------------------------------------------------------------------

void CFrameWnd::RecalcLayout(BOOL bNotify)
{
    // Moving the children below can cause a size message that calls back into this method; the
    // flag ends such a nested call at once.
    if (m_bInRecalcLayout)
        return;
    m_bInRecalcLayout = TRUE;
    if (m_pView) {
        CRect client;
        GetClientRect(&client);
        // Right and bottom shrink as each bar takes its strip, so the order matters. In a 400 by
        // 300 client, with a status bar 20 high and scroll bars 15 wide, the vertical bar is at
        // 385, 0 and 265 high, the horizontal one at 0, 265 and 385 wide, and the view gets 385 by
        // 265. The corner between the scroll bars stays free.
        int right = client.right;
        int bottom = client.bottom;
        if (m_pStatusBar && m_pStatusBar->GetFrame() == this && m_pStatusBar->parentWidget()
            && m_pStatusBar->parentWidget() == m_hWnd) {
            m_pStatusBar->setGeometry(
                0, bottom - kFrameStatusBarHeight, right - kFrameScrollBarSize, kFrameStatusBarHeight);
            bottom -= kFrameStatusBarHeight;
        } else if (m_pStatusBar) {
            // A status bar placed in another widget is not moved from here, but its height is
            // still kept free below the view.
            bottom -= kFrameStatusBarHeight;
        }
        if (m_pVScrollBar) {
            m_pVScrollBar->MoveWindow(right - kFrameScrollBarSize, client.top, kFrameScrollBarSize,
                bottom - client.top - kFrameScrollBarSize);
            right -= kFrameScrollBarSize;
        }
        if (m_pHScrollBar) {
            m_pHScrollBar->MoveWindow(0, bottom - kFrameScrollBarSize, right, kFrameScrollBarSize);
            bottom -= kFrameScrollBarSize;
        }
        if (m_pView->GetSafeHwnd())
            m_pView->MoveWindow(client.left, client.top, right, bottom);
    }
    // A direct call also settles a layout queued for idle time. Menu and title requests stay
    // pending.
    m_nIdleFlags &= ~(kFrameIdleLayout | kFrameIdleNotify);
    (void)bNotify;
    // Bars left a delayed show state take it now; the layout of the bars themselves is the Qt
    // layout of the frame's widgets.
    for (CControlBar* pBar : m_controlBars) {
        // The pending state is -1 for none, 0 for hide and 1 for show. A bar that has no widget
        // yet keeps its request for a later layout.
        if (pBar && pBar->m_nPendingShow >= 0 && pBar->GetSafeHwnd()) {
            pBar->GetSafeHwnd()->setVisible(pBar->m_nPendingShow != 0);
            pBar->m_nPendingShow = -1;
        }
    }
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (nType != 1)
        RecalcLayout(TRUE);
}

// --- Activation and closing ------------------------------------------------------------------------------

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    const bool bActivating = nState == 1 || nState == 2;
    if (bActivating) {
        // The main MDI frame shows the menu and status bar of the frame being activated, so both
        // are handed over at each activation.
        if (CMDIFrameWnd* pMain = GetMainMDIFrame()) {
            SetMainFrameMenu(m_nIDHelp);
            if (m_pStatusBar)
                pMain->PlaceStatusBar(m_pStatusBar);
        }
    }
    // The flag lives in the top-level frame, where OnNcActivate reads it. It is set only when that
    // frame itself is being activated; activating a frame nested in it clears the flag.
    if (CFrameWnd* pTop = GetTopLevelFrame())
        pTop->m_bStayActive = (bActivating && pTop == this) ? TRUE : FALSE;
    CView* pView = m_pViewActive;
    if (!pView) {
        if (CFrameWnd* pActive = GetActiveFrame())
            pView = pActive->GetActiveView();
    }
    // The same view is passed as new and old, since the frame changes state and not the choice of
    // view. For a minimized frame this call is left out, but OnActivateFrame is still made.
    if (pView && !bMinimized)
        pView->OnActivateView(bActivating ? TRUE : FALSE, pView, pView);
    if (pView)
        pView->OnActivateFrame(nState, this);
}

void CFrameWnd::OnClose()
{
    // Runs before the document is asked, so it is called even when the closing is then refused.
    if (m_lpfnCloseProc)
        m_lpfnCloseProc(this);
    CDocument* pDocument = GetActiveDocument();
    if (pDocument && !pDocument->CanCloseFrame(this))
        return;
    CWinApp* pApp = AfxGetApp();
    // Closing the main window ends the application. With an active document CanCloseFrame has
    // already asked; without one, SaveAllModified asks and may refuse. The window is hidden before
    // the documents are closed, and DestroyWindow below is not reached.
    if (pApp && pApp->m_pMainWnd == this) {
        if (!pDocument && !pApp->SaveAllModified())
            return;
        ShowWindow(SW_HIDE);
        pApp->CloseAllDocuments(FALSE);
        Default();
        pApp->ExitInstance();
        return;
    }
    // If all views of the document are in this frame, the document is closed and this method stops
    // there. If, say, a second frame shows it too, the document stays, is told through
    // PreCloseFrame, and only this frame is destroyed.
    if (pDocument && pDocument->GetAutoDelete()) {
        bool bOtherFrame = false;
        POSITION pos = pDocument->GetFirstViewPosition();
        while (pos) {
            CView* pView = pDocument->GetNextView(pos);
            if (pView && pView->GetParentFrame() != this)
                bOtherFrame = true;
        }
        if (!bOtherFrame) {
            pDocument->OnCloseDocument();
            return;
        }
        pDocument->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnShutdown(BOOL bEnding)
{
    CWinApp* pApp = AfxGetApp();
    // Only the main window acts, and only when bEnding is set, so the documents are closed once
    // and not by each frame.
    if (bEnding && pApp && pApp->m_pMainWnd == this) {
        pApp->CloseAllDocuments(TRUE);
        pApp->ExitInstance();
    }
}

void CFrameWnd::PostNcDestroy()
{
    // A frame owns itself and has to be allocated with new. No member may be touched after this
    // call.
    delete this;
}

// --- Command routing -------------------------------------------------------------------------------------

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The frame stays on the thread's routing stack while its handlers are tried, and each push
    // needs its pop. The order is active view, the frame itself, then the application; the first
    // that handles the command ends the search.
    auto& routing = AfxGetThreadState()->m_routingFrames;
    routing.push_back(this);
    BOOL bHandled = FALSE;
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        bHandled = TRUE;
    else if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        bHandled = TRUE;
    else if (CWinApp* pApp = AfxGetApp(); pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        bHandled = TRUE;
    routing.pop_back();
    return bHandled;
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pPopupMenu)
        return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = UINT(pPopupMenu->GetMenuItemCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        const int nID = pPopupMenu->GetMenuItemID(int(state.m_nIndex));
        // Only items with a real command id have a state to update.
        if (nID <= 0)
            continue; // separators, sub-menus and plain actions
        state.m_nID = UINT(nID);
        state.m_pAction = pPopupMenu->FindMenuItem(state.m_nIndex, MF_BYPOSITION);
        state.m_pSubMenu = nullptr;
        // The flag is on only for ids below 0xF000 and only while m_bAutoMenuEnable is set, so
        // items from 0xF000 up are never subject to it.
        state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000 ? TRUE : FALSE);
        // Items the handler took out or put in before this one must not be visited again.
        const UINT nCount = UINT(pPopupMenu->GetMenuItemCount());
        if (nCount < state.m_nIndexMax) {
            state.m_nIndex -= std::min(state.m_nIndex, state.m_nIndexMax - nCount);
            while (state.m_nIndex < nCount && pPopupMenu->GetMenuItemID(int(state.m_nIndex)) == nID)
                ++state.m_nIndex;
        } else if (nCount > state.m_nIndexMax && state.m_pAction) {
            // If the handler put in items, the index follows the current action to its new place.
            // With three items inserted before an action at index 2, it is found at 5 and the loop
            // goes on with 6.
            const int nNow = pPopupMenu->actions().indexOf(state.m_pAction);
            if (nNow > int(state.m_nIndex))
                state.m_nIndex = UINT(nNow);
        }
        state.m_nIndexMax = nCount;
    }
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CFrameWnd* pTop = GetTopLevelFrame();
    if (!pTop)
        pTop = this;
    // In help mode other commands are swallowed: TRUE reports them as handled, so they are not
    // carried out.
    if (pTop->m_bHelpMode) {
        const UINT nID = UINT(wParam & 0xFFFF);
        if (std::find(std::begin(kFrameHelpModeCommands), std::end(kFrameHelpModeCommands), nID)
            == std::end(kFrameHelpModeCommands))
            return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC)
{
    // An active view paints the area itself; erasing under it first would only flicker. TRUE says
    // that the background is done.
    if (m_pViewActive)
        return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // The frame passes the keyboard focus on, so that typing reaches the active view when the
    // frame is the window that gets focus.
    if (m_pViewActive)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

BOOL CFrameWnd::OnNcActivate(BOOL bActive)
{
    // The order decides: staying active overrides a request to look inactive, but a disabled
    // window looks inactive in spite of both.
    if (m_bStayActive)
        bActive = TRUE;
    if (!IsWindowEnabled())
        bActive = FALSE;
    return CWnd::OnNcActivate(bActive);
}

void CFrameWnd::OnSysCommand(UINT nID, LPARAM)
{
    if (nID == 0xF030)
        ShowWindow(SW_SHOWMAXIMIZED);
    else if (nID == 0xF120)
        ShowWindow(SW_RESTORE);
}

// --- Status bar messages and menus -------------------------------------------------------------------------

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    const UINT nIDLast = m_nIDLastMessage;
    m_bNoPopupMessage = FALSE;
    UINT nID = UINT(wParam);
    if (CWnd* pBar = GetMessageBar()) {
        // Declared outside the inner block because lpsz may point into it until the text has been
        // set.
        CString message;
        const char* lpsz = reinterpret_cast<const char*>(lParam);
        // A text in lParam wins over the id. With neither text nor id the pane is emptied.
        if (!lpsz && nID != 0) {
            if (nID == 61190 && m_lpfnCloseProc)
                nID = 61445;
            GetMessageString(nID, message);
            lpsz = message;
        }
        if (auto* pStatus = dynamic_cast<CStatusBarMac*>(pBar))
            pStatus->SetPaneText(0, lpsz ? lpsz : "", TRUE);
        else
            pBar->SetWindowText(lpsz ? lpsz : "");
        // The bar can belong to another frame, which then records the same id, so that both agree
        // on what is being shown.
        if (CFrameWnd* pBarFrame = pBar->GetParentFrame()) {
            pBarFrame->m_nIDLastMessage = nID;
            pBarFrame->m_nIDTracking = nID;
        }
    }
    m_nIDLastMessage = nID;
    m_nIDTracking = nID;
    // The answer is the id that was current before this call, not the new one.
    return LRESULT(nIDLast);
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, CMenu*)
{
    CFrameWnd* pTop = GetTopLevelFrame();
    if (!pTop)
        pTop = this;
    if (nFlags == kFrameMenuClosed) {
        m_nIDTracking = m_bHelpMode ? AFX_IDS_HELPMODEMESSAGE : AFX_IDS_IDLEMESSAGE;
    } else {
        // Ids from 0xF000 to 0xF1EF share one message per 16, as their low four bits carry no
        // meaning here: 0xF010 and 0xF01F both give 0xEF01. Ids from 0xFF00 up share 0xEF1F, and
        // separators and sub-menus give 0, which is no message.
        if (nItemID == 0 || (nFlags & kFrameMenuSeparatorOrPopup))
            m_nIDTracking = 0;
        else if (nItemID >= 0xF000 && nItemID < 0xF1F0)
            m_nIDTracking = 0xEF00 + (nItemID - 0xF000) / 16;
        else if (nItemID >= 0xFF00)
            m_nIDTracking = 0xEF1F;
        else
            m_nIDTracking = nItemID;
        pTop->m_bNoPopupMessage = TRUE;
    }
    // No text is set here; the parent is only prompted to do its idle work. A frame without a
    // parent posts nothing.
    if (m_nIDTracking != m_nIDLastMessage && GetParent())
        GetParent()->PostMessage(WM_KICKIDLE, 0, 0);
}

void CFrameWnd::DelayUpdateFrameMenu(void* hMenuAlt)
{
    // Only the last menu given before the next idle pass is used, as each call overwrites the one
    // before.
    m_hMenuAlt = hMenuAlt;
    m_nIdleFlags |= kFrameIdleMenu;
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_nIdleFlags & kFrameIdleMenu)
        OnUpdateFrameMenu(m_hMenuAlt);
    if (m_nIdleFlags & kFrameIdleTitle)
        OnUpdateFrameTitle(TRUE);
    if (m_nIdleFlags & kFrameIdleLayout) {
        RecalcLayout(m_nIdleFlags & kFrameIdleNotify);
        if (m_hWnd)
            m_hWnd->repaint();
    }
    m_nIdleFlags = 0;
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    // The status bar is not in m_controlBars, so it is tested on its own first. FALSE for an
    // unknown id leaves the command to other handlers.
    if (nID == AFX_IDW_STATUS_BAR && m_pStatusBar) {
        m_pStatusBar->setVisible(!m_pStatusBar->isVisible());
        RecalcLayout(FALSE);
        return TRUE;
    }
    if (CControlBar* pBar = GetControlBar(nID)) {
        ShowControlBar(pBar, !pBar->IsVisible(), FALSE);
        return TRUE;
    }
    return FALSE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    if (pCmdUI->m_nID == AFX_IDW_STATUS_BAR && m_pStatusBar) {
        pCmdUI->SetCheck(m_pStatusBar->isVisible() ? 1 : 0);
        return;
    }
    if (CControlBar* pBar = GetControlBar(pCmdUI->m_nID)) {
        pCmdUI->SetCheck(pBar->IsVisible() ? 1 : 0);
        return;
    }
    // The id belongs to no bar of this frame, so the update goes on to the next handler instead of
    // ending here.
    pCmdUI->m_bContinueRouting = TRUE;
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    if (!pBar || std::find(m_controlBars.begin(), m_controlBars.end(), pBar) != m_controlBars.end())
        return;
    // A bar is listed in one frame at a time. The old frame lets go first, which also clears a
    // dock site pointing to it, so that this frame can then become the dock site. A dock site at
    // some third frame is kept.
    if (pBar->m_pListedIn)
        pBar->m_pListedIn->RemoveControlBar(pBar);
    m_controlBars.push_back(pBar);
    pBar->m_pListedIn = this;
    if (!pBar->m_pDockSite)
        pBar->m_pDockSite = this;
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    // Only takes the bar off the list and clears links that point to this frame; the bar is
    // neither hidden nor deleted. Null or an unlisted bar does no harm.
    m_controlBars.erase(std::remove(m_controlBars.begin(), m_controlBars.end(), pBar), m_controlBars.end());
    if (pBar && pBar->m_pListedIn == this)
        pBar->m_pListedIn = nullptr;
    if (pBar && pBar->m_pDockSite == this)
        pBar->m_pDockSite = nullptr;
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (CControlBar* pBar : m_controlBars) {
        if (pBar && UINT(pBar->GetDlgCtrlID()) == nID)
            return pBar;
    }
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    if (!pBar || !pBar->GetSafeHwnd())
        return;
    const CSize size = pBar->CalcFixedLayout(FALSE, pBar->IsHorizontal());
    QWidget* pWidget = pBar->GetSafeHwnd();
    pWidget->resize(size.cx, size.cy);
    CFrameWnd* pDockFrame = pBar->GetDockingFrame();
    // A delayed change is only recorded, and the docking frame's next layout applies it, at idle
    // time at the latest reached through the two bits. An immediate change drops any request still
    // pending.
    if (bDelay) {
        pBar->m_nPendingShow = bShow ? 1 : 0;
        if (pDockFrame)
            pDockFrame->m_nIdleFlags |= kFrameIdleLayout | kFrameIdleNotify;
        return;
    }
    pWidget->setVisible(bShow != FALSE);
    pBar->m_nPendingShow = -1;
    // Bars never float here, so the docking frame always lays out again.
    if (pDockFrame)
        pDockFrame->RecalcLayout(FALSE);
}

BOOL CFrameWnd::IsTracking() const
{
    return m_nIDTracking != 0 && m_nIDTracking != AFX_IDS_IDLEMESSAGE
            && m_nIDTracking != AFX_IDS_HELPMODEMESSAGE
        ? TRUE
        : FALSE;
}

BOOL CFrameWnd::OnCommandHelp(UINT nID)
{
    // Without an explicit id, the command being tracked gets base 0x10000 and the frame's resource
    // 0x20000, which keeps the two ranges apart: command 0xE103 becomes 0x1E103, and resource 128
    // becomes 0x20080.
    if (nID == 0) {
        if (IsTracking())
            nID = m_nIDTracking + 0x10000;
        else
            nID = m_nIDHelp + 0x20000;
    }
    if (nID == 0)
        return FALSE;
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(DWORD_PTR(nID), HELP_CONTEXT);
    return TRUE;
}

LRESULT CFrameWnd::OnHelpHitTest()
{
    // Uses the same base as OnCommandHelp for frame resources; 0 means that the frame has no help
    // context.
    return m_nIDHelp ? LRESULT(m_nIDHelp + 0x20000) : 0;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    int nKey;
    switch (pCmdUI->m_nID) {
    case ID_INDICATOR_CAPS:
        nKey = 20;
        break;
    case ID_INDICATOR_NUM:
        nKey = 144;
        break;
    case ID_INDICATOR_SCRL:
    case ID_INDICATOR_KANA:
        nKey = 0;
        break;
    default:
        pCmdUI->m_bContinueRouting = TRUE;
        return;
    }
    // The low bit of the key state tells whether the key is toggled on, not whether it is held
    // down.
    pCmdUI->Enable((GetKeyState(nKey) & 1) != 0);
}

MenuTemplateItem CFrameWnd::MakeZoomInCommand(const QString& strText) const
{
    MenuTemplateItem item;
    item.nKind = MenuItemCommand;
    item.text = strText;
    // The record may outlive the frame (a menu built from it): the frame is looked up at the call.
    const QPointer<QWidget> frame = GetSafeHwnd();
    // Captures the guarded widget pointer and not this, since QPointer turns null when the widget
    // is destroyed. The command then does nothing, as it does when the first pane is not a
    // CScrView.
    item.action = MenuTemplateItem::Callback([frame] {
        CWnd* pFrame = frame ? CWnd::FromHandle(frame) : nullptr;
        if (auto* pView = dynamic_cast<CScrView*>(pFrame ? pFrame->GetDlgItem(AFX_IDW_PANE_FIRST) : nullptr))
            pView->ZoomIn();
    });
    return item;
}

void CFrameWnd::RegisterCommands(QMQtActionManager& manager)
{
    // Registered at main-frame level, so the resolver supplies the main window as the target. This
    // is the only command that the frame class registers here.
    RegisterCommandWithId<CFrameWnd>(manager, kCommandLevelMainFrame, AFX_IDW_STATUS_BAR,
        &CFrameWnd::OnBarCheck, &CFrameWnd::OnUpdateControlBarMenu);
}

} // namespace qm
