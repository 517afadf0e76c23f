// CWnd: the window procedure, message-map dispatch of window messages, command and notification
// routing, the event-filter hooks and the default bodies of the handlers.
#include "framework/windows/wnd.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/windows/cursor.h"
#include "framework/windows/qt2mfceventfilter.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowmessages.h"

#include <QCursor>
#include <QWidget>

namespace qm {

namespace {

// The last lookup per index, for every window class alike.
struct WndMsgCacheEntry
{
    // The message and the map together form the key, because two window classes can answer the
    // same message through different entries.
    UINT nMsg = 0;
    // Null is a cached answer too: it records that the whole map chain has no entry for the
    // message, so a repeated unhandled message skips the search.
    const MessageMapEntry* lpEntry = nullptr;
    const MessageMap* lpMap = nullptr;
};
// Must stay a power of two, because the slot is picked with the mask kWndMsgCacheSize - 1, here
// 0x1FF.
constexpr std::size_t kWndMsgCacheSize = 512;
WndMsgCacheEntry gWndMsgCache[kWndMsgCacheSize];

// Mixes the message number with the low bits of the map's address and keeps nine bits. Message
// 0x0201 with a map address ending in 0x040 gives 0x241, masked to 0x041, which is slot 65.
// Different pairs can land in one slot, so the caller has to compare both key fields before it
// uses the entry.
WndMsgCacheEntry& WndMsgCacheSlot(UINT nMsg, const MessageMap* pMap)
{
    const UINT nIndex = (nMsg ^ UINT(reinterpret_cast<UINT_PTR>(pMap))) & (kWndMsgCacheSize - 1);
    return gWndMsgCache[nIndex];
}

// An entry for a registered message holds a pointer to the variable with the number, not the
// number itself, so the value is read during the search. The list ends at AfxSig_end; a null list
// finds nothing.
const MessageMapEntry* WndFindRegisteredEntry(const MessageMapEntry* lpEntry, UINT nMsg)
{
    for (; lpEntry && lpEntry->nSig != AfxSig_end; ++lpEntry) {
        if (lpEntry->nMessage == WM_REGISTERED_MESSAGE && lpEntry->pnRegisteredMessage
            && *lpEntry->pnRegisteredMessage == nMsg)
            return lpEntry;
    }
    return nullptr;
}

// Whether OnWndMsg calls the handler of an entry with this signature code.
bool WndSignatureCalls(UINT_PTR nSig)
{
    // These are the codes for which AfxWndMsgThunk has a branch. A signature added there must be
    // added here as well, or OnWndMsg would report its message as handled without calling the
    // handler.
    return (nSig >= 1 && nSig <= 52) || nSig == 65;
}

// Points into the stack frame of the innermost running WindowProc, and is null when none is
// running. One pointer serves all windows.
const MSG* gWndCurrentMessage = nullptr;

// Makes a message the current one for the duration of its dispatch.
class WndCurrentMessageScope
{
public:
    // Dispatches nest when a handler sends another message, so the outer message is kept and put
    // back afterwards.
    explicit WndCurrentMessageScope(const MSG* pMsg)
        : m_pPrevious(gWndCurrentMessage)
    {
        gWndCurrentMessage = pMsg;
    }
    // As a destructor this also runs when a handler leaves by an exception, so the pointer does
    // not outlive the message it names.
    ~WndCurrentMessageScope() { gWndCurrentMessage = m_pPrevious; }
    // A copy would restore the previous message a second time, possibly in the middle of another
    // dispatch.
    WndCurrentMessageScope(const WndCurrentMessageScope&) = delete;
    WndCurrentMessageScope& operator=(const WndCurrentMessageScope&) = delete;

private:
    const MSG* m_pPrevious;
};

} // namespace

// --- Message-map support ------------------------------------------------------------------------

namespace wndmsg {

CDC* DCFromPainter(QPainter* hDC)
{
    return hDC ? CDC::FromHandle(hDC) : nullptr;
}

CWnd* WndFromParam(UINT_PTR value)
{
    return CWnd::FromHandle(reinterpret_cast<QObject*>(value));
}

UINT_PTR WidgetParam(const CWnd* pWnd)
{
    return pWnd ? reinterpret_cast<UINT_PTR>(pWnd->GetSafeHwnd()) : 0;
}

// Turns the raw record into a device context, a control window and a type, then hands them to
// pfnCall, the plain function pointer through which the thunk reaches the typed handler. The brush
// pointer becomes the message result; a null record gives 0 without a call.
LRESULT CallCtlColor(CWnd* pTarget, LPARAM lParam, CBrush* (*pfnCall)(CWnd*, CDC*, CWnd*, UINT))
{
    auto* pRecord = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);
    if (!pRecord)
        return 0;
    CDC* pDC = DCFromPainter(pRecord->hDC);
    // A control that has a window keeps it; another gets a temporary one for the call only.
    CWnd* pControl = CWnd::FromHandle(pRecord->hWnd);
    std::unique_ptr<CWnd> pTemporary;
    if (!pControl && pRecord->hWnd) {
        pTemporary = std::make_unique<CWnd>(pRecord->hWnd);
        pControl = pTemporary.get();
    }
    CBrush* pBrush = pfnCall(pTarget, pDC, pControl, pRecord->nCtlType);
    // The temporary window lets go of the widget before it is destroyed at the end of this
    // function. A handler must not keep the pointer it was given.
    if (pTemporary)
        pTemporary->Detach();
    return reinterpret_cast<LRESULT>(pBrush);
}

} // namespace wndmsg

// The search runs from the most derived map towards this one, so these entries apply only where no
// derived class has its own. A message listed here counts as handled even when just the default
// body runs.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_MESSAGE(WM_CTLCOLORMSGBOX, 14, OnNTCtlColor)
ON_WM_MESSAGE(WM_CTLCOLOREDIT, 14, OnNTCtlColor)
ON_WM_MESSAGE(WM_CTLCOLORLISTBOX, 14, OnNTCtlColor)
ON_WM_MESSAGE(WM_CTLCOLORBTN, 14, OnNTCtlColor)
ON_WM_MESSAGE(WM_CTLCOLORDLG, 14, OnNTCtlColor)
ON_WM_MESSAGE(WM_CTLCOLORSCROLLBAR, 14, OnNTCtlColor)
ON_WM_MESSAGE(WM_CTLCOLORSTATIC, 14, OnNTCtlColor)
ON_WM_SETFOCUS()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_DELETEITEM()
ON_WM_COMPAREITEM()
ON_WM_CTLCOLOR()
ON_WM_ENTERIDLE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_CHARTOITEM()
ON_WM_VKEYTOITEM()
ON_WM_NCDESTROY()
ON_WM_PARENTNOTIFY()
ON_WM_MESSAGE(0x036E, 14, OnActivateTopLevel)
ON_WM_DISPLAYCHANGE()
END_MESSAGE_MAP()

// --- The window procedure -------------------------------------------------------------------------

const MSG* CWnd::GetCurrentMessage()
{
    return gWndCurrentMessage;
}

// Entry point for a message. The handler's result is used when OnWndMsg reports the message as
// handled; otherwise DefWindowProc supplies it.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg;
    msg.hwnd = m_hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    WndCurrentMessageScope scope(&msg);
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

// Commands and notifications take their own routes and return before the map search; a cursor
// message does so only when AfxHandleSetCursor accepts it. The rest is looked up in the map chain,
// through the cache, and passed to the entry's thunk. On FALSE, *pResult has not been set by this
// function.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    // Captures lResult by reference, so it delivers the value held at the time of the call.
    // Callers that don't want the result may pass a null pResult.
    auto store = [&]() {
        if (pResult)
            *pResult = lResult;
        return TRUE;
    };

    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
        return store();
    }
    if (message == WM_NOTIFY) {
        auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
        if (!pHeader || !pHeader->hwndFrom)
            return FALSE;
        if (!OnNotify(wParam, lParam, &lResult))
            return FALSE;
        return store();
    }
    // The hit-test code is the signed low word of lParam: 0xFFFF becomes -1 before it is widened
    // to UINT. Map entries for WM_SETCURSOR are reached only when this call declines.
    if (message == WM_SETCURSOR
        && AfxHandleSetCursor(this, UINT(std::int16_t(lParam & 0xFFFF)), UINT((lParam >> 16) & 0xFFFF))) {
        lResult = 1;
        return store();
    }

    const MessageMap* pMessageMap = GetMessageMap();
    WndMsgCacheEntry& cache = WndMsgCacheSlot(message, pMessageMap);
    const MessageMapEntry* lpEntry = nullptr;
    if (cache.nMsg == message && cache.lpMap == pMessageMap) {
        lpEntry = cache.lpEntry;
    } else {
        cache.nMsg = message;
        cache.lpMap = pMessageMap;
        // Walks from the class's own map to its bases and stops at the first match, which is what
        // lets a derived entry override a base one. A map without pfnGetBaseMap ends the chain.
        for (const MessageMap* pMap = pMessageMap; pMap && !lpEntry;
             pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
            lpEntry = message >= WM_REGISTERED_MESSAGE ? WndFindRegisteredEntry(pMap->lpEntries, message)
                                                       : AfxFindMessageEntry(pMap->lpEntries, message, 0, 0);
        }
        cache.lpEntry = lpEntry;
    }
    if (!lpEntry)
        return FALSE;

    AFX_DISPATCH dispatch;
    dispatch.wParam = wParam;
    dispatch.lParam = lParam;
    // From here on only the local lpEntry is used: the handler may dispatch other messages that
    // overwrite the cache slot.
    if (message >= WM_REGISTERED_MESSAGE || WndSignatureCalls(lpEntry->nSig)) {
        // A thunk that answers FALSE ends the dispatch; base maps are not searched for a second
        // entry.
        if (lpEntry->pfn && !lpEntry->pfn(this, dispatch))
            return FALSE;
        lResult = dispatch.lResult;
    }
    return store();
}

// The low word of wParam is the command id and the high word the notification code. A nonzero
// lParam is the widget of the control that sent it; zero means a menu item or accelerator.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = UINT(wParam & 0xFFFF);
    const int nCode = int((wParam >> 16) & 0xFFFF);
    if (lParam != 0) {
        CWnd* pControl = FromHandle(reinterpret_cast<QObject*>(lParam));
        if (!pControl)
            return FALSE;
        // The control sees its own notification first, and the parent is asked only if it
        // declines. This comes before the id check, so a control with id 0 can still handle it.
        if (pControl->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
        if (nID == 0)
            return FALSE;
        return OnCmdMsg(nID, nCode, nullptr, nullptr);
    }
    if (nID == 0)
        return FALSE;
    CTestCmdUI state;
    state.m_nID = nID;
    // The update handlers are asked for the current state before the command runs. A disabled
    // command is swallowed: TRUE is returned, but no command handler is called.
    OnCmdMsg(nID, int(CN_UPDATE_COMMAND_UI), &state, nullptr);
    if (!state.m_bEnabled)
        return TRUE;
    // The code from wParam is not passed on here; 0 is used, so a menu item and an accelerator
    // with the same id reach the same entry.
    return OnCmdMsg(nID, 0, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    if (!pHeader)
        return FALSE;
    if (OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    const UINT nID = UINT(qm::GetDlgCtrlID(static_cast<QObject*>(pHeader->hwndFrom)));
    AFX_NOTIFY notify { pResult, pHeader };
    // Packs the 16-bit notification code and WM_NOTIFY (0x004E) into one int. Code -2 is cut to
    // 0xFFFE and gives 0x004EFFFE. The handler writes its result through the pResult carried in
    // notify.
    return OnCmdMsg(nID, int((pHeader->code & 0xFFFF) | (UINT(WM_NOTIFY) << 16)), &notify, nullptr);
}

// Offers a parent's message to the window itself under a reflected number, so that a control class
// can handle its own drawing, scrolling or notifications. FALSE tells the caller to go on with the
// parent's handling.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
        // The offset keeps reflected messages apart from real ones: WM_DRAWITEM, 0x002B, is looked
        // up as 0xBC2B.
        return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_NOTIFY: {
        auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
        if (!pHeader)
            return FALSE;
        AFX_NOTIFY notify { pResult, pHeader };
        // Reflected entries are looked up with id 0, as the control need not know which id its
        // parent gave it.
        return OnCmdMsg(
            0, int((pHeader->code & 0xFFFF) | ((WM_REFLECT_BASE + WM_NOTIFY) << 16)), &notify, nullptr);
    }
    case WM_COMMAND: {
        const UINT nCode = UINT((wParam >> 16) & 0xFFFF);
        if (!OnCmdMsg(0, int(nCode | ((WM_REFLECT_BASE + WM_COMMAND) << 16)), nullptr, nullptr))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            AFX_CTLCOLOR record;
            record.hWnd = reinterpret_cast<QWidget*>(lParam);
            record.hDC = reinterpret_cast<QPainter*>(wParam);
            // The seven control-colour messages become one reflected message plus a type.
            // WM_CTLCOLOREDIT gives 0x0133 - 0x0132 = 1.
            record.nCtlType = message - WM_CTLCOLORMSGBOX;
            LRESULT lResult = 0;
            const BOOL bHandled
                = OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&record), &lResult);
            // A handler that returns no brush counts as declining, which leaves the colour to the
            // parent.
            if (!bHandled || lResult == 0)
                return FALSE;
            if (pResult)
                *pResult = lResult;
            return TRUE;
        }
        return FALSE;
    }
}

// Calls each child's window procedure directly and drops the results. With bDeep, a child's own
// descendants follow before the next child, in ascending order of the map key.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    // A copy: a handler may register or remove children.
    const std::map<UINT, CWnd*> children = m_childMap;
    for (const auto& entry : children) {
        if (!entry.second)
            continue;
        entry.second->WindowProc(message, wParam, lParam);
        if (bDeep)
            entry.second->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return qm::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWnd::PreTranslateInput(MSG*)
{
    return FALSE;
}

// Offers the message to the target window and then to its ancestors until one takes it. Widgets
// with no bound window are passed over. The test for hWndStop comes after the offer, so the stop
// window is included; a null one lets the walk run to the top.
BOOL CWnd::WalkPreTranslateTree(QObject* hWndStop, MSG* pMsg)
{
    if (!pMsg || !pMsg->hwnd || !pMsg->hwnd->isWidgetType())
        return FALSE;
    // Parents are followed as the window functions report them, which can lead back to a
    // window already seen (a view window's parent is the main window): each is offered once.
    std::vector<QWidget*> seen;
    for (auto* hWnd = static_cast<QWidget*>(pMsg->hwnd); hWnd; hWnd = qm::GetParent(hWnd)) {
        if (std::find(seen.begin(), seen.end(), hWnd) != seen.end())
            break;
        seen.push_back(hWnd);
        if (CWnd* pWnd = FromHandle(hWnd)) {
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

// --- Event filters ------------------------------------------------------------------------------------

LRESULT CWnd::Default(BOOL bHandled)
{
    for (auto& entry : m_filters) {
        if (entry.second)
            entry.second->SetConsumed(bHandled != FALSE);
    }
    return 0;
}

// Installs one filter per object. Later calls for the same object only add event types, so an
// event is not delivered twice.
void CWnd::HookWidgetEvents(const std::vector<int>& eventTypes, QObject* pObject)
{
    if (!pObject)
        pObject = m_hWnd;
    if (!pObject)
        return;
    // A filter gone with its object leaves a null entry; a new object at that address gets a
    // filter of its own.
    Qt2MfcEventFilter* pFilter = GetEventFilter(pObject);
    if (!pFilter) {
        pFilter = new Qt2MfcEventFilter(this);
        // The watched object owns the filter, so Qt deletes both together.
        pFilter->setParent(pObject);
        m_filters[pObject] = pFilter;
        pObject->installEventFilter(pFilter);
    }
    pFilter->AddEventTypes(eventTypes);
}

Qt2MfcEventFilter* CWnd::GetEventFilter(const QObject* pObject) const
{
    const auto it = m_filters.find(pObject);
    return it != m_filters.end() ? it->second.data() : nullptr;
}

// Sets the cursor again as if the pointer were over the client area, unless a window holds the
// mouse capture.
void CWnd::RefreshCursorAfterCommand(UINT)
{
    if (!GetCapture())
        OnSetCursor(this, HTCLIENT, 0);
}

// --- Default handler bodies ------------------------------------------------------------------------------

int CWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    Default();
    return 0;
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseLeave()
{
    Default();
}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    Default();
    return FALSE;
}

void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnMove(int, int)
{
    Default();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}

void CWnd::OnClose()
{
    DestroyWindow();
}

// Parents are asked first, so the outermost one that answers TRUE decides the cursor. The
// comparison with this stops endless recursion when a window is recorded as its own parent.
BOOL CWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_pParentWnd && m_pParentWnd != this && m_pParentWnd->OnSetCursor(pWnd, nHitTest, message))
        return TRUE;
    if (nHitTest == UINT(HTBOTTOM) && m_hWnd) {
        SetCursor(LoadCursor(nullptr, IDC_SIZENS));
        return TRUE;
    }
    return FALSE;
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // Runs the subclassing hook before the event is passed on; an override of OnCreate that skips
    // this body also skips the hook.
    PreSubclassWidget();
    Default();
    return 0;
}

BOOL CWnd::OnNcCreate(LPCREATESTRUCT)
{
    Default();
    return TRUE;
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnNcDestroy()
{
    // Shared pointers to this window are cleared while it still exists. PostNcDestroy must stay
    // last, because an override may delete the object, after which no member can be touched.
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_pMainWnd == this)
        pState->m_pMainWnd = nullptr;
    if (CWinApp* pApp = AfxGetApp()) {
        if (pApp->m_pActiveWnd == this)
            pApp->m_pActiveWnd = nullptr;
    }
    Detach();
    PostNcDestroy();
}

UINT CWnd::OnNcHitTest(CPoint point)
{
    if (!m_pChildWidget)
        return HTNOWHERE;
    CRect client;
    GetClientRect(&client);
    // The point is in screen coordinates, so the client rectangle is converted before the
    // comparison.
    ClientToScreen(&client);
    return client.PtInRect(point) ? HTCLIENT : HTNOWHERE;
}

void CWnd::OnPaint() { }

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    Default();
    return FALSE;
}

// A message from a scroll bar control skips Default, so the flag in the event filters stays as it
// is.
void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (!pScrollBar)
        Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (!pScrollBar)
        Default();
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}
void CWnd::OnActivateApp(BOOL, DWORD)
{
    Default();
}

BOOL CWnd::OnNcActivate(BOOL)
{
    Default();
    return 0;
}

void CWnd::OnMDIActivate(BOOL, CWnd*, CWnd*)
{
    Default();
}
void CWnd::OnEnable(BOOL)
{
    Default();
}
void CWnd::OnCancelMode()
{
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnInitMenu(CMenu*)
{
    Default();
}
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{
    Default();
}
void CWnd::OnMenuSelect(UINT, UINT, CMenu*)
{
    Default();
}
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*)
{
    // Not through Default: the key belongs to the menu's event, not to an event of this window.
    return 0;
}
void CWnd::OnEnterIdle(UINT, CWnd*)
{
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    Default();
}
void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
}
void CWnd::OnSizing(UINT, LPRECT)
{
    Default();
}
void CWnd::OnParentNotify(UINT, LPARAM)
{
    Default();
}

BOOL CWnd::OnHelpInfo(HELPINFO*)
{
    Default();
    return 0;
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*)
{
    Default();
}
void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*)
{
    Default();
}
void CWnd::OnDeleteItem(int, DELETEITEMSTRUCT*)
{
    Default();
}

int CWnd::OnCompareItem(int, COMPAREITEMSTRUCT*)
{
    Default();
    return 0;
}

int CWnd::OnCharToItem(UINT, CWnd*, UINT)
{
    Default();
    return 0;
}

int CWnd::OnVKeyToItem(UINT, CWnd*, UINT)
{
    Default();
    return 0;
}

CBrush* CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    Default();
    return nullptr;
}

LRESULT CWnd::OnNTCtlColor(WPARAM, LPARAM)
{
    Default();
    return 0;
}

LRESULT CWnd::OnDisplayChange(WPARAM, LPARAM)
{
    Default();
    return 0;
}

LRESULT CWnd::OnActivateTopLevel(WPARAM, LPARAM)
{
    Default();
    return 0;
}

// Searches all descendants for the id, except for queries of kind 1. Default is called only when
// nothing was found.
CWnd* CWnd::OnQueryChild(AFX_CHILDQUERY* pQuery)
{
    if (pQuery && pQuery->nKind != 1) {
        if (CWnd* pFound = GetDescendantWindow(m_hWnd, int(pQuery->nID), TRUE))
            return pFound;
    }
    Default();
    return nullptr;
}

} // namespace qm
