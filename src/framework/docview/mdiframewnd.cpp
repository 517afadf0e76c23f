/*
 * Runs the main window of an MDI program and its document windows. The main frame offers commands
 * and help to the active child before handling them itself, and follows sub-window activation to
 * keep the menu bar and title current; this needs SetMDIArea to have connected the area. A child
 * is built in Create around a QMdiSubWindow, shown by ActivateFrame and ended by MDIDestroy, which
 * destroys its views first and then the frame object, so a caller must not touch the child
 * afterwards. Window commands arrange the area and save the chosen mode in the hidden settings.
 */
#include "framework/docview/mdiframewnd.h"

#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/mdiarea.h"
#include "framework/docview/view.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/dialog.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/menu.h"
#include "framework/windows/windowfunctions.h"
#include "settings/propertiesowner.h"

#include "framework/windows/qmqtaction.h"
#include "resources/menutemplates.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <vector>

namespace qm {

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CMDIClientWnd, CWnd)
ON_WM_MESSAGE(WM_MDIDESTROY, 14, OnMDIDestroy)
END_MESSAGE_MAP()

// The tooltip-text notifications (TTN_NEEDTEXTW and TTN_NEEDTEXTA).
enum : UINT { kTooltipTextWide = 65006, kTooltipTextAnsi = 65016 };

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_MOUSEACTIVATE()
ON_WM_NCACTIVATE()
ON_WM_MDIACTIVATE()
ON_WM_SIZE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_NCCREATE()
ON_WM_CREATE()
ON_WM_DESTROY()
ON_NOTIFY_EX_RANGE(kTooltipTextWide, 0, 0xFFFF, OnToolTipText)
ON_NOTIFY_EX_RANGE(kTooltipTextAnsi, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

namespace {

// Longest title CMDIChildWnd gives its window, in characters and with the window number included.
constexpr int kMdiChildMaxTitle = 515;

// The arrangement mode a window command saves, or -1 for other ids.
int MdiFrameModeOfCommand(UINT nID)
{
    // The result is stored in the settings and read back by ApplySavedArrangement, so the pairing
    // has to stay stable. It does not follow the command names: the vertical tile command stacks
    // the windows and the arrange command puts them side by side.
    switch (nID) {
    case ID_WINDOW_TILE_HORZ:
        return kMdiTiled;
    case ID_WINDOW_CASCADE:
        return kMdiCascaded;
    case ID_WINDOW_TILE_VERT:
        return kMdiStacked;
    case ID_WINDOW_ARRANGE:
        return kMdiSideBySide;
    default:
        return -1;
    }
}

// Object name that marks the entries made here, so that the next filling removes these and leaves
// the menu's own commands alone.
constexpr char kMdiWindowListEntry[] = "mdiWindowListEntry";

// The Window menu (the one holding Cascade) ends with the open document windows, numbered, the
// active one checked; choosing one brings it to the front. The list is made each time the menu
// opens.
void MdiFrameFillWindowList(QMenu* pMenu, QMdiArea* pArea)
{
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // the iteration.
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->objectName() == QLatin1String(kMdiWindowListEntry)) {
            pMenu->removeAction(pAction);
            delete pAction;
        }
    }
    // The old entries are gone by now, so a menu whose area no longer exists opens without a
    // window list.
    if (!pArea)
        return;
    const QList<QMdiSubWindow*> windows = pArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    QAction* pSeparator = pMenu->addSeparator();
    pSeparator->setObjectName(QLatin1String(kMdiWindowListEntry));
    int nNumber = 0;
    for (QMdiSubWindow* pWindow : windows) {
        ++nNumber;
        QString title = pWindow->windowTitle();
        // "[*]" is Qt's placeholder for the modified mark and would show up as plain text in a
        // menu. A single ampersand would become a mnemonic, so "R&D[*]" turns into "R&&D" and
        // reads "R&D".
        title.replace(QLatin1String("[*]"), QString());
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The first nine windows get their digit as mnemonic; from the tenth on the leading digit
        // would repeat one already taken.
        QAction* pEntry = pMenu->addAction(nNumber < 10 ? QStringLiteral("&%1 %2").arg(nNumber).arg(title)
                                                        : QStringLiteral("%1 %2").arg(nNumber).arg(title));
        pEntry->setObjectName(QLatin1String(kMdiWindowListEntry));
        pEntry->setCheckable(true);
        pEntry->setChecked(pWindow == pArea->activeSubWindow());
        // Weak pointers, because the window or the area can be gone by the time the entry is
        // chosen.
        QPointer<QMdiSubWindow> target(pWindow);
        QPointer<QMdiArea> area(pArea);
        QObject::connect(pEntry, &QAction::triggered, pEntry, GuardedSlot("window list", [target, area] {
            if (target && area)
                area->setActiveSubWindow(target);
        }));
    }
}

bool MdiFrameIsWindowMenu(const QMenu* pMenu)
{
    // The Window menu is recognized by its command id and not by its title, which may be
    // translated.
    for (const QAction* pAction : pMenu->actions())
        if (const auto* pCommand = dynamic_cast<const QMQtAction*>(pAction))
            if (pCommand->GetCommandId() == ID_WINDOW_CASCADE)
                return true;
    return false;
}

// Rebuilds the main window's menu bar from the menu-bar template of the id: one CMenu per
// top-level entry, owned by the bar; the menus of the previous bar go.
void MdiFrameBuildMenuBar(QMainWindow* pMainWindow, UINT nMenuBarId, QMdiArea* pArea)
{
    QMenuBar* pBar = pMainWindow->menuBar();
    // Menus that are not a CMenu are left alone. Deletion is deferred so that a rebuild started
    // from one of these menus does not destroy it in the middle of its own signal.
    for (QMenu* pOld : pBar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<CMenu*>(pOld))
            pOld->deleteLater();
    }
    pBar->clear();
    for (CMenu* pMenu : GetMenuBarTemplate(int(nMenuBarId))) {
        // setParent without flags would reset the window flags and the menu would lose its popup
        // type. The bar as parent owns the menu and lets the next rebuild find it among its direct
        // children.
        pMenu->setParent(pBar, pMenu->windowFlags());
        pBar->addMenu(pMenu);
        AttachMdiWindowList(pMenu, pArea);
    }
}

} // namespace

// Menus without the cascade command are left as they are. The menu is the context of the
// connection, so its plain pointer stays valid in the slot; the area is held weakly because it can
// go first, and the filling then just clears the old entries.
void AttachMdiWindowList(QMenu* pMenu, QMdiArea* pArea)
{
    if (!pMenu || !MdiFrameIsWindowMenu(pMenu))
        return;
    QPointer<QMdiArea> area(pArea);
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu,
        GuardedSlot("window list", [pMenu, area] { MdiFrameFillWindowList(pMenu, area); }));
}

// Shrinks the rectangle to the area where it is too large, then shifts it inside. For example
// (700, 500, 1100, 800) in an area of 1000 by 600 keeps its size of 400 by 300 and moves to (600,
// 300, 1000, 600). An empty area sets no limit and returns the rectangle unchanged.
CRect FitRectInto(const CRect& rect, const CRect& area)
{
    if (area.IsRectEmpty())
        return rect;
    const int nWidth = std::min(rect.Width(), area.Width());
    const int nHeight = std::min(rect.Height(), area.Height());
    // The width is at most that of the area here, so the upper bound is not below the left edge,
    // as std::clamp requires; the same holds for the top.
    const int nLeft = std::clamp(int(rect.left), int(area.left), int(area.right) - nWidth);
    const int nTop = std::clamp(int(rect.top), int(area.top), int(area.bottom) - nHeight);
    return CRect(nLeft, nTop, nLeft + nWidth, nTop + nHeight);
}

CMDIFrameWnd* GetMainMDIFrame()
{
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

BOOL SetMainFrameMenu(UINT nMenuId)
{
    CMDIFrameWnd* pMain = GetMainMDIFrame();
    if (!pMain)
        return FALSE;
    pMain->ShowMenuBar(nMenuId);
    return TRUE;
}

// --- CMDIClientWnd -----------------------------------------------------------------------------------

LRESULT CMDIClientWnd::OnMDIDestroy(WPARAM wParam, LPARAM)
{
    // wParam carries the widget pointer of the window to close. A widget that belongs to no MDI
    // child is ignored.
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(reinterpret_cast<QObject*>(wParam))))
        pChild->MDIDestroy();
    return 0;
}

// --- CMDIFrameWnd ------------------------------------------------------------------------------------

CMDIFrameWnd::CMDIFrameWnd() = default;

QMdiArea* CMDIFrameWnd::GetMDIClient() const
{
    return GetMDIArea();
}

QMQtMdiArea* CMDIFrameWnd::GetMDIArea() const
{
    return m_pMDIArea;
}

void CMDIFrameWnd::SetMDIArea(QMQtMdiArea* pArea)
{
    // Null receiver and slot drop every connection to this signal of the old area, not just the
    // one made below.
    if (m_pMDIArea)
        QObject::disconnect(m_pMDIArea, &QMdiArea::subWindowActivated, nullptr, nullptr);
    m_pMDIArea = pArea;
    if (pArea) {
        // The area is the context object, so the connection lasts as long as the area and not as
        // long as this frame.
        QObject::connect(pArea, &QMdiArea::subWindowActivated, pArea,
            GuardedSlot(
                "sub-window activation", [this](QMdiSubWindow* pSub) { OnSubWindowActivated(pSub); }));
    }
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* pSub)
{
    // Qt reports null once no sub-window is active any more, and the menu bar falls back to the
    // one for no document.
    if (!pSub) {
        ShowMenuBar(kMenuBarNoDocument);
        return;
    }
    // GetActiveFrame answers this frame itself when there is no active child; there is nothing to
    // activate then.
    CFrameWnd* pActive = GetActiveFrame();
    if (!pActive || pActive == this)
        return;
    CFrameWnd* pPrevious = nullptr;
    if (m_pMDIArea) {
        // The most recently activated window is last in this order, so the previous one is second
        // from the end: after activating A, B and C the list is A, B, C and index 1 gives B.
        const QList<QMdiSubWindow*> history = m_pMDIArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (history.size() >= 2)
            pPrevious = GetFrameFromWidget(history[history.size() - 2]);
    }
    // The previous frame is deactivated before the new one is activated, and the new one is told
    // whom it follows, so that it can compare the two documents.
    if (pPrevious && pPrevious != pActive)
        pPrevious->OnActivate(0, nullptr, FALSE);
    pActive->OnActivate(1, pPrevious, FALSE);
    // However the window became active (click, keyboard, code), the main title names its document.
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::ShowMenuBar(UINT nMenuBarId)
{
    // The id is remembered even when there is no QMainWindow yet to build the bar in.
    m_nShownMenuBar = nMenuBarId;
    if (auto* pMainWindow = qobject_cast<QMainWindow*>(GetSafeHwnd()))
        MdiFrameBuildMenuBar(pMainWindow, nMenuBarId, m_pMDIArea);
}

void CMDIFrameWnd::PlaceStatusBar(CStatusBarMac* pStatusBar)
{
    auto* pMainWindow = qobject_cast<QMainWindow*>(GetSafeHwnd());
    if (!pStatusBar || !pMainWindow || pStatusBar == m_pShownStatusBar)
        return;
    if (m_pShownStatusBar) {
        // The text of the first pane moves over to the new bar, so a message on display survives
        // the change of window.
        pStatusBar->SetPaneText(0, m_pShownStatusBar->GetPaneText(0), FALSE);
        pMainWindow->statusBar()->removeWidget(m_pShownStatusBar);
        // removeWidget takes the bar out without deleting it. It stays on as a hidden child of the
        // main window and can be placed again later.
        m_pShownStatusBar->setParent(pMainWindow);
        m_pShownStatusBar->hide();
    }
    pMainWindow->statusBar()->addWidget(pStatusBar, 1);
    pMainWindow->statusBar()->show();
    pStatusBar->show();
    m_pShownStatusBar = pStatusBar;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    if (CMDIChildWnd* pChild = MDIGetActive())
        return pChild;
    return this;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    // Cleared first, so the caller gets a defined FALSE when there is no area or no active child.
    if (pbMaximized)
        *pbMaximized = FALSE;
    QMdiArea* pArea = GetMDIClient();
    // currentSubWindow still names the window while the program itself is inactive, when
    // activeSubWindow would be null.
    QMdiSubWindow* pSub = pArea ? pArea->currentSubWindow() : nullptr;
    auto* pChild = dynamic_cast<CMDIChildWnd*>(GetFrameFromWidget(pSub));
    if (pChild && pbMaximized)
        *pbMaximized = pSub->isMaximized() ? TRUE : FALSE;
    return pChild;
}

CFrameWnd* CMDIFrameWnd::GetFrameFromWidget(const QWidget* pWidget)
{
    return FromWidget(pWidget);
}

CRect CMDIFrameWnd::GetMDIClientRect() const
{
    QMdiArea* pArea = GetMDIClient();
    // The empty rectangle returned without an area means no limit to FitRectInto.
    if (!pArea)
        return CRect();
    return CRect(0, 0, pArea->viewport()->width(), pArea->viewport()->height());
}

BOOL CMDIFrameWnd::LoadFrame(
    UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    // The resource id also selects the menu bar. The bar comes after the base call, because a
    // frame that failed to load should not get one.
    ShowMenuBar(nIDResource);
    return TRUE;
}

void CMDIFrameWnd::DelayUpdateFrameMenu(void* hMenuAlt)
{
    OnUpdateFrameMenu(hMenuAlt);
    CFrameWnd::DelayUpdateFrameMenu(hMenuAlt);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        auto& routing = AfxGetThreadState()->m_routingFrames;
        // The frame stands on the thread's routing stack just while the child has the command. The
        // pop comes before the result is tested, so both outcomes leave the stack balanced.
        routing.push_back(this);
        const BOOL bHandled = pChild->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
        routing.pop_back();
        if (bHandled)
            return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (pChild->WindowProc(WM_COMMAND, wParam, lParam))
            return TRUE;
    }
    if (CFrameWnd::OnCommand(wParam, lParam))
        return TRUE;
    const UINT nID = UINT(wParam & 0xFFFF);
    // A zero lParam means the command came from a menu or shortcut and not from a control. Ids
    // from 0xF000 up are in the range of the system commands; they go to the default processing
    // and count as handled.
    if (lParam == 0 && nID >= 0xF000 && nID <= 0xFFFF) {
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CMDIFrameWnd::OnCommandHelp(UINT nID)
{
    // A request without an id, made while a menu item is tracked, becomes help for that item:
    // tracked id 0xE100 turns into 0x1E100. The child and then the base class get the converted
    // id.
    if (nID == 0 && IsTracking())
        nID = m_nIDTracking + 0x10000;
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (pChild->WindowProc(WM_COMMANDHELP, 0, LPARAM(nID)))
            return TRUE;
    }
    return CFrameWnd::OnCommandHelp(nID);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    // Bit 0 is dropped before the base step runs, so that step finds it clear and the other bits
    // unchanged.
    m_nIdleFlags &= ~1u;
    CFrameWnd::OnIdleUpdateCmdUI();
}

LRESULT CMDIFrameWnd::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu)
{
    // With a close procedure set, the minus key is answered with 0 here and does not reach the
    // base class.
    if (nChar == '-' && m_lpfnCloseProc)
        return 0;
    return CFrameWnd::OnMenuChar(nChar, nFlags, pMenu);
}

void CMDIFrameWnd::OnSize(UINT nType, int, int)
{
    // Type 1 is the minimized state, which has no client area worth laying out.
    if (nType != 1)
        RecalcLayout(TRUE);
}

BOOL CMDIFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxMDIFrame70s";
    return TRUE;
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // The child's answer is final: when it returns FALSE, the main frame does not try the message
    // itself.
    if (CMDIChildWnd* pChild = MDIGetActive())
        return pChild->PreTranslateMessage(pMsg);
    return FALSE;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    BOOL bMaximized = FALSE;
    CMDIChildWnd* pChild = MDIGetActive(&bMaximized);
    // The main title names a document just for a child that is not maximized. The name comes from
    // this frame's active document, then from the child's document, then from the child's own
    // title; an empty title is passed on as null.
    if (bAddToTitle && pChild && !bMaximized) {
        CDocument* pDoc = GetActiveDocument();
        if (!pDoc)
            pDoc = pChild->GetActiveDocument();
        if (pDoc) {
            UpdateFrameTitleForDocument(pDoc->GetTitle());
        } else {
            const CString& title = pChild->GetTitle();
            UpdateFrameTitleForDocument(title.IsEmpty() ? nullptr : title.GetString());
        }
        return;
    }
    UpdateFrameTitleForDocument(nullptr);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    const int nMode = MdiFrameModeOfCommand(nID);
    if (nMode < 0)
        return FALSE;
    QMQtMdiArea* pArea = GetMDIArea();
    if (pArea) {
        // Tabbed mode has to end first: TileStacked and TileSideBySide do nothing while the area
        // is tabbed. The call also clears the stored tabbed flag, on which the check marks of the
        // window commands depend.
        pArea->SetTabbed(false);
        switch (nID) {
        case ID_WINDOW_TILE_HORZ:
            pArea->tileSubWindows();
            break;
        case ID_WINDOW_CASCADE:
            pArea->cascadeSubWindows();
            break;
        case ID_WINDOW_TILE_VERT:
            pArea->TileStacked();
            break;
        default:
            pArea->TileSideBySide();
            break;
        }
    }
    // The mode is saved even when there is no area or no window to arrange, so it can apply to
    // windows opened later.
    if (IPropertiesOwner* pOwner = GetSettingsApp())
        pOwner->SetHiddenInt(kMdiArrangementProperty, nMode);
    return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    IPropertiesOwner* pOwner = GetSettingsApp();
    const int nMode = MdiFrameModeOfCommand(pCmdUI->m_nID);
    const bool bTabbed = pOwner && pOwner->GetHiddenBool(kMdiTabbedProperty);
    // The check mark follows the settings and not the area. With tabs off and a stored mode of 3,
    // Cascade is checked; with tabs on, no command is. The new-window command shares this method
    // with mode -1, so it is enabled or disabled but not checked.
    const bool bChecked
        = !bTabbed && nMode >= 0 && pOwner && pOwner->GetHiddenInt(kMdiArrangementProperty) == nMode;
    pCmdUI->SetCheck(bChecked ? 1 : 0);
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* pChild = MDIGetActive();
    // The new window needs the whole chain of active child, document and template; a missing link
    // ends in the same message as a failed creation.
    CDocument* pDoc = pChild ? pChild->GetActiveDocument() : nullptr;
    CDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    if (!pTemplate) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        return;
    }
    CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDoc, pChild);
    if (!pFrame) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        return;
    }
    // The first update runs once the frame exists with its view, and makes it visible.
    pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
}

void CMDIFrameWnd::RegisterCommands(QMQtActionManager& manager)
{
    // Each id in the range shares one pair of handlers, which tell the commands apart by the id;
    // OnMDIWindowCmd answers FALSE for an id without an arrangement mode.
    for (UINT nID = ID_WINDOW_TILE_HORZ; nID <= ID_WINDOW_ARRANGE; ++nID)
        RegisterCommandWithId<CMDIFrameWnd>(manager, kCommandLevelMainFrame, int(nID),
            &CMDIFrameWnd::OnMDIWindowCmd, &CMDIFrameWnd::OnUpdateMDIWindowCmd);
    RegisterCommand<CMDIFrameWnd>(manager, kCommandLevelMainFrame, ID_WINDOW_NEW, &CMDIFrameWnd::OnWindowNew,
        &CMDIFrameWnd::OnUpdateMDIWindowCmd);
}

// --- CMDIChildWnd -------------------------------------------------------------------------------------

CMDIChildWnd::CMDIChildWnd() = default;

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(GetSafeHwnd());
}

QWidget* CMDIChildWnd::GetContentWidget() const
{
    QMdiSubWindow* pSub = GetSubWindow();
    return pSub ? pSub->widget() : nullptr;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    // The frame is found through the application's main window and not through the parent given to
    // Create, so it can be null when the main window is no MDI frame.
    return GetMainMDIFrame();
}

void CMDIChildWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    // The client area is the content widget, without the title bar and borders of the sub-window.
    // Before the content exists the base class answers.
    if (QWidget* pContent = GetContentWidget()) {
        *lpRect = CRect(0, 0, pContent->width(), pContent->height());
        return;
    }
    CFrameWnd::GetClientRect(lpRect);
}

BOOL CMDIChildWnd::LoadFrame(
    UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // Set here because the base LoadFrame is not called.
    m_nIDHelp = nIDResource;
    if (pContext && pContext->m_pNewDocTemplate) {
        if (auto* pTemplate = dynamic_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate))
            m_hMenuShared = pTemplate->m_hMenuShared;
    }
    CString resource;
    // The window title is the first of the parts separated by newlines: "Notes\nNote\nFiles" gives
    // "Notes".
    if (resource.LoadString(nIDResource) && !resource.IsEmpty())
        AfxExtractSubString(m_strTitle, resource, 0, '\n');
    CRect rect(kAfxDefaultFrameRect);
    return Create(nullptr, m_strTitle, dwDefaultStyle | WS_CHILD, rect, pParentWnd, nullptr, 0, pContext);
}

BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParentWnd, LPCTSTR, DWORD dwExStyle, CCreateContext* pContext)
{
    if (!pParentWnd)
        pParentWnd = AfxGetMainWnd();
    if (!pParentWnd)
        return FALSE;
    // The parent is laid out first, so that the area the child is fitted into at the end has its
    // current size.
    if (CFrameWnd* pParentFrame = pParentWnd->AsFrameWnd())
        pParentFrame->RecalcLayout(TRUE);

    CREATESTRUCT cs;
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd->GetSafeHwnd();
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    // PreCreateWindow can change the position, size and styles used below, or refuse the window.
    // No widget exists at that point, so a refusal goes straight to the last step of destruction.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }

    auto* pContent = new QMQtMdiWidget;
    auto* pLayout = new QHBoxLayout(pContent);
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pSub = new QMdiSubWindow(nullptr, Qt::WindowFlags());
    pSub->setWidget(pContent);
    pSub->setAttribute(Qt::WA_DeleteOnClose);
    BindWidget(pSub);
    m_pContainerWidget = pSub;
    m_bOwnsWidget = TRUE;
    SetParentWnd(pParentWnd);
    SetWindowLongA(pSub, GWL_STYLE, cs.style);
    SetWindowLongA(pSub, GWL_EXSTYLE, LONG(cs.dwExStyle));

    m_strTitle = lpszWindowName;
    // Kept before the visible and maximize bits are cleared, because ActivateFrame reads the
    // maximize bit from here to choose how the window is first shown.
    m_dwFrameStyle = DWORD(cs.style);
    cs.style &= ~LONG(WS_VISIBLE | WS_MAXIMIZE);
    if (OnCreate(&cs) == -1) {
        // Without its view the child would stay an empty window and its document would never
        // close: the child goes (and deletes itself), and the template reports the failure.
        MDIDestroy();
        return FALSE;
    }
    if (m_hWnd) {
        // Where PreCreateWindow put it, moved and shrunk as far as needed to lie inside the MDI
        // area: a window that opens partly outside it has its title bar or borders out of reach.
        CRect placed(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
        // Another kind of parent has no MDI area, and the position from PreCreateWindow stands.
        if (const auto* pMain = dynamic_cast<const CMDIFrameWnd*>(pParentWnd))
            placed = FitRectInto(placed, pMain->GetMDIClientRect());
        MoveWindow(&placed);
    }
    return TRUE;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Close events are hooked before the base class builds the content, so they reach this frame
    // from the start.
    HookWidgetEvents({ QEvent::Close });
    return CFrameWnd::OnCreate(lpcs);
}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    MDIDestroy(); // deletes this frame
    // This frame no longer exists here, so the main frame is looked up through the free function
    // and not through a member.
    if (CMDIFrameWnd* pMain = GetMainMDIFrame())
        pMain->OnUpdateFrameTitle(TRUE);
    return TRUE;
}

// Destroys the views, then the widget binding, then the frame object itself. It does not refresh
// the main title; DestroyWindow does that after calling it.
void CMDIChildWnd::MDIDestroy()
{
    // Views made in this frame beside its own (a form view, say) go with it as well.
    std::vector<CView*> views;
    if (m_pView)
        views.push_back(m_pView);
    if (CDocument* pDoc = m_pView ? m_pView->GetDocument() : GetActiveDocument()) {
        // The views are collected before the first one is destroyed, because a view that goes
        // would change the document's list during the walk. Views of the same document in other
        // frames stay.
        POSITION pos = pDoc->GetFirstViewPosition();
        while (pos) {
            CView* pView = pDoc->GetNextView(pos);
            if (pView && pView != m_pView && pView->GetParentFrame() == this)
                views.push_back(pView);
        }
    }
    // Cleared first, so that nothing called while the views go can reach a dying view through
    // GetView.
    m_pView = nullptr;
    for (CView* pView : views) {
        pView->OnDestroy();
        pView->DestroyWindow();
        pView->OnNcDestroy(); // deletes the view
    }
    m_pViewActive = nullptr;
    OnDestroy();
    // Deferred, because this can run inside an event of the sub-window itself, such as its close
    // event.
    if (QWidget* pSub = m_hWnd)
        pSub->deleteLater();
    // The sub-window is already scheduled for deletion, so the frame must not delete it a second
    // time.
    m_bOwnsWidget = FALSE;
    OnNcDestroy(); // deletes the frame
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    const bool bWasVisible = m_hWnd && m_hWnd->isVisible();
    // With the default code a new window takes over the maximized state of the active child, or
    // else uses the maximize or minimize bit of its own frame style. Without any of these -1 goes
    // on to the base class.
    if (nCmdShow == -1) {
        BOOL bMaximized = FALSE;
        CMDIFrameWnd* pMain = GetMDIFrame();
        if (pMain)
            pMain->MDIGetActive(&bMaximized);
        if (bMaximized || (m_dwFrameStyle & WS_MAXIMIZE))
            nCmdShow = SW_SHOWMAXIMIZED;
        else if (m_dwFrameStyle & WS_MINIMIZE)
            nCmdShow = SW_SHOWMINIMIZED;
    }
    CFrameWnd::ActivateFrame(nCmdShow);
    QMdiSubWindow* pSub = GetSubWindow();
    // The codes that show without activating, and the one that hides, leave the currently active
    // window in place.
    if (pSub && pSub->mdiArea() && pSub->isVisible() && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWNA
        && nCmdShow != SW_HIDE)
        pSub->mdiArea()->setActiveSubWindow(pSub);
    const bool bVisible = m_hWnd && m_hWnd->isVisible();
    // Activation is reported just when the visibility really changed. Hiding the active child
    // reports a deactivation and marks it, and showing it again reports the matching activation.
    if (bVisible != bWasVisible) {
        CMDIFrameWnd* pMain = GetMDIFrame();
        if (bVisible && m_bPseudoInactive) {
            OnMDIActivate(TRUE, this, nullptr);
        } else if (!bVisible && pMain && pMain->MDIGetActive() == this) {
            OnMDIActivate(FALSE, nullptr, this);
            // Set after the call, because OnMDIActivate clears the flag.
            m_bPseudoInactive = TRUE;
        }
    }
}

CWnd* CMDIChildWnd::GetMessageBar()
{
    CMDIFrameWnd* pMain = GetMDIFrame();
    return pMain ? pMain->GetMessageBar() : nullptr;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (CMDIFrameWnd* pMain = GetMDIFrame())
        pMain->OnUpdateFrameTitle(bAddToTitle);
    // With bAddToTitle FALSE the main title is refreshed, but the child keeps its caption.
    if (!bAddToTitle || !m_hWnd)
        return;
    CDocument* pDoc = GetActiveDocument();
    CString title = pDoc ? pDoc->GetTitle() : m_strTitle;
    if (title.GetLength() > kMdiChildMaxTitle)
        title = title.Left(kMdiChildMaxTitle);
    if (m_nWindow > 0) {
        CString suffix;
        suffix.Format(":%d", m_nWindow);
        // The number is added when the whole fits: 513 characters and ":2" make 515 and pass, 514
        // make 516 and the title stays without a number. A short title such as "Report" becomes
        // "Report:2".
        if (title.GetLength() + suffix.GetLength() < kMdiChildMaxTitle + 1)
            title += suffix;
    }
    AfxSetWindowText(m_hWnd, title);
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
    // Maximizing or restoring a child decides whether the main title names its document, so each
    // size change refreshes it.
    if (CMDIFrameWnd* pMain = GetMDIFrame())
        pMain->OnUpdateFrameTitle(TRUE);
}

int CMDIChildWnd::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

BOOL CMDIChildWnd::OnToolTipText(UINT, NMHDR*, LRESULT*)
{
    // FALSE reports the notification as not handled.
    return FALSE;
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd*)
{
    m_bPseudoInactive = FALSE;
    // The view is told before the titles and menu change. On deactivation it is passed as both the
    // old and the new view.
    if (!bActivate && m_pViewActive)
        m_pViewActive->OnActivateView(FALSE, m_pViewActive, m_pViewActive);
    // The document stays in the title while another window takes over. A deactivation without a
    // successor, as ActivateFrame sends on hiding, passes FALSE and removes it from the main
    // title.
    OnUpdateFrameTitle((bActivate || pActivateWnd) ? TRUE : FALSE);
    CMDIFrameWnd* pMain = GetMDIFrame();
    // The view is activated just when the main window is the active window of the desktop, so a
    // background program does not claim the focus.
    if (bActivate && m_pViewActive && pMain && pMain->GetSafeHwnd() && pMain->GetSafeHwnd()->isActiveWindow())
        m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
    OnUpdateFrameMenu(nullptr);
}

// --- CChildFrame ---------------------------------------------------------------------------------------

CDocument* CChildFrame::DocumentTakingOverFrom(UINT nState, CWnd* pWndOther)
{
    // State 0 is a deactivation, in which this window takes over nothing.
    if (nState == 0)
        return nullptr;
    const auto documentOf = [](CWnd* pWnd) -> CDocument* {
        auto* pFrame = dynamic_cast<CFrameWnd*>(pWnd);
        CView* pView = pFrame ? pFrame->GetActiveView() : nullptr;
        return pView ? pView->GetDocument() : nullptr;
    };
    CDocument* pDoc = documentOf(this);
    // Null when both windows show the same document, so switching between two windows of one
    // document is no change. When the other window is no frame or has no view, this window's
    // document counts as new.
    return pDoc != documentOf(pWndOther) ? pDoc : nullptr;
}

int CChildFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    return CMDIChildWnd::OnCreate(lpcs) == -1 ? -1 : 0;
}

void CChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The base class writes the caption afresh, number included, so the suffix is added to a clean
    // title each time instead of piling up. It is not counted in the length limit of the base
    // class.
    CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    if (bAddToTitle && m_hWnd && !m_strTitleSuffix.IsEmpty()) {
        CString title;
        GetWindowText(title);
        AfxSetWindowText(m_hWnd, title + m_strTitleSuffix);
    }
}

} // namespace qm
