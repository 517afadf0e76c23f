// CWnd: the framework's window object, bound to one Qt widget. The widget carries a pointer back
// in its "CWnd" property; controls also carry their id and kind in "WPID" (see controlid.h).
//
// Events reach a window two ways:
//  - Qt events of the widgets the window hooks (HookWidgetEvents) become calls of the virtual
//    handlers (OnLButtonDown, OnKeyDown, ...). A handler that returns normally consumes the event;
//    one that calls Default() (as every default body here does) lets the widget see it too.
//  - Window messages sent with CallWndProc go through WindowProc/OnWndMsg and the message maps
//    (ON_WM_... entries, see wndmessagemap.h); commands through OnCommand and OnCmdMsg.
//
// Ownership: a window made by CreateEx owns its widget and schedules it for deletion
// (deleteLater) when destroyed; attached, subclassed and wrapped windows only borrow it.
// Wrappers that GetDlgItem makes on demand belong to the parent's child map and are deleted with
// the parent. Everything here runs on the GUI thread; other threads use PostTask (taskevent.h).
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/cmdtarget.h"
#include "framework/core/rect.h"
#include "framework/windows/controlid.h"
#include "framework/windows/windowfunctions.h"

#include <QByteArray>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QObject;
class QPainter;
class QWidget;

namespace qm {

class CBrush;
class CCursor;
class CDataExchange;
class CDC;
class CFont;
class CFrameWnd;
class CMenu;
class CScrollBar;
class CWndTimer;
class Qt2MfcEventFilter;
struct CCreateContext;

// The creation record that PreCreateWindow may change and OnCreate receives.
struct CREATESTRUCT
{
    LPVOID lpCreateParams = nullptr;
    UINT_PTR hMenu = 0; // the control id
    QWidget* hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    LPCTSTR lpszName = nullptr;
    LPCTSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// The lParam of the control-colour messages.
struct AFX_CTLCOLOR
{
    QWidget* hWnd = nullptr;
    QPainter* hDC = nullptr;
    UINT nCtlType = 0;
};

// The record of the child-lookup handler (OnQueryChild).
struct AFX_CHILDQUERY
{
    UINT nKind = 0;
    UINT nID = 0;
};

struct WINDOWPOS
{
    QWidget* hwnd = nullptr;
    QWidget* hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};
struct MINMAXINFO
{
    POINT ptReserved {};
    POINT ptMaxSize {};
    POINT ptMaxPosition {};
    POINT ptMinTrackSize {};
    POINT ptMaxTrackSize {};
};
struct HELPINFO;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;
struct DELETEITEMSTRUCT;
struct COMPAREITEMSTRUCT;

using TIMERPROC = void (*)(HWND hWnd, UINT nMsg, UINT_PTR nIDEvent, DWORD dwTime);

// Window flags.
enum : DWORD { WF_CONTINUEMODAL = 0x0010 };

class CWnd : public CCmdTarget
{
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    // Binds the widget. The insert-after marker values 0, 1, -1 and -2 bind nothing.
    explicit CWnd(QWidget* hWnd);
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The insert-after markers of SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // --- Binding ------------------------------------------------------------------------------
    QWidget* GetSafeHwnd() const { return m_hWnd; }
    QWidget* GetWidget() const { return m_hWnd; }
    // The widget of a control inside another window, else null.
    QWidget* GetChildWidget() const { return m_pChildWidget; }
    // A top-level window's own widget; for a control, the widget of the window that contains it.
    QWidget* GetContainerWidget() const { return m_pContainerWidget; }
    UINT GetKind() const { return m_nKind; }
    // The window in the object's "CWnd" property, or null.
    static CWnd* FromHandle(const QObject* pObject);
    static CWnd* GetCWndFromObject(const QObject* pObject) { return FromHandle(pObject); }
    static CWnd* FromHandlePermanent(const QObject* pObject) { return FromHandle(pObject); }

    // Stores this window in its widget's "CWnd" property, the link from the widget back to its
    // wrapper; false when the window has no widget.
    BOOL BindWidgetProperty();
    BOOL Attach(QWidget* hWnd);
    QWidget* Detach();
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Called when a widget is bound by subclassing, wrapping or creation; empty here.
    virtual void PreSubclassWidget();
    // Called before the widget is unbound; empty here.
    virtual void PreDetachWidget();
    // Raises the init count from 0 to 1 when there is a widget; controls connect their widget here.
    virtual void InitOnce();

    // --- Creation and destruction ---------------------------------------------------------------
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
        const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
        int x, int y, int nWidth, int nHeight, QWidget* hWndParent, UINT_PTR nIDorHMenu,
        LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // The destructor of every class that overrides a destruction step (OnDestroy,
    // PreDetachWidget, DestroyWindow) calls this first: DestroyWindow then runs while the object
    // is still whole, so a window deleted instead of destroyed runs the class's steps too (the
    // base destructor can only reach its own).
    void DestroyOnDelete();
    // Makes the widget: a control sets the child widget, a top-level window the container widget.
    // Every class that makes widgets overrides it; CWnd makes none and answers FALSE.
    virtual BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID);
    // Classes that allocate themselves delete themselves here; empty in CWnd.
    virtual void PostNcDestroy();
    // DestroyWindow when there is a widget, else PostNcDestroy.
    virtual void DestroyOrPostNcDestroy();
    // Frame classes answer themselves; IsFrameWnd answers whether there is one.
    virtual CFrameWnd* AsFrameWnd() { return nullptr; }
    virtual BOOL IsFrameWnd() const;

    // Kind and control id of a widget derived from its Qt class when nKind is 0.
    static void SetControlId(QObject* pObject, UINT nID, UINT nKind = 0);

    // --- Children --------------------------------------------------------------------------------
    // The child registered under the id, else the descendant control with that id, wrapped on
    // demand by the wrapper its kind names (see RegisterControlWrapper). Null when none.
    CWnd* GetDlgItem(int nID);
    void GetDlgItem(int nID, QWidget** phWnd);
    CWnd* FindChild(UINT nID) const;
    CWnd* GetDescendantWindow(QWidget* hWnd, int nID, BOOL bOnlyPerm) const;
    CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const
    {
        return GetDescendantWindow(m_hWnd, nID, bOnlyPerm);
    }
    void RegisterChild(UINT nID, CWnd* pChild);
    void UnregisterChild(CWnd* pChild);
    UINT GetChildId(const CWnd* pChild) const;
    const std::map<UINT, CWnd*>& GetChildMap() const { return m_childMap; }
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    BOOL IsTemporary() const { return m_bTemporary; }

    // --- Text and controls -----------------------------------------------------------------------
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetWindowText(LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString);
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE);
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton);
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    // The first id from first to last whose button is checked; 0 when none is.
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);

    // --- Geometry --------------------------------------------------------------------------------
    virtual void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    QByteArray SaveGeometry() const;
    BOOL RestoreGeometry(const QByteArray& geometry);
    void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = 0,
        LPRECT lpRectParam = nullptr, LPCRECT lpRectClient = nullptr, BOOL bStretch = TRUE);

    // --- State -----------------------------------------------------------------------------------
    BOOL ShowWindow(int nCmdShow);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int nResult);
    int GetModalResult() const { return m_nModalResult; }

    // --- Painting --------------------------------------------------------------------------------
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    virtual void UpdateRect(const CRect& rect);
    virtual void Update();
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, const void* prgnUpdate = nullptr,
        UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // The window's device context: while the window paints, its paint context; otherwise a
    // context of its own over a small pixmap (for measuring text), made at the first call and
    // handed out again with a nesting count. Null when no painter can be opened.
    CDC* GetDC();
    // Lowers the nesting count, or deletes the window's own context at the last release; paint
    // contexts and contexts of others are left alone. Answers 1.
    int ReleaseDC(CDC* pDC);

    // --- Focus, capture, activation ----------------------------------------------------------------
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();
    static CWnd* GetActiveWindow();
    CWnd* GetLastActivePopup() const;
    BOOL IsTopParentActive() const;
    void BringWindowToTop();
    // Applies a cursor object to the widget (null changes nothing).
    virtual void SetCursor(CCursor* pCursor);

    // --- Parents ------------------------------------------------------------------------------
    CWnd* GetParent() const { return m_pParentWnd; }
    // Sets the recorded parent (not owned). A parent destroyed first clears the pointer.
    void SetParentWnd(CWnd* pParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CWnd* GetTopLevelParent() const;
    // The first ancestor that is a frame; null for a window without widget.
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    // The same ancestors as windows.
    CWnd* GetParentFrameWnd() const;
    CWnd* GetTopLevelFrameWnd() const;
    CWnd* GetWindow(UINT nCmd) const;

    // --- Timers -------------------------------------------------------------------------------
    // Starts (or restarts) a timer whose expiries reach OnTimer on the GUI thread; the procedure
    // is kept but never called. Answers the id, or 0 when the timer cannot start.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // --- Font and message boxes ----------------------------------------------------------------
    // Keeps the pointer (not owned); a non-null font becomes the widget's QFont.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const { return m_pFont; }
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = 0);

    // --- Scroll bars (forwarded to GetScrollBarCtrl's control) ----------------------------------
    virtual CScrollBar* GetScrollBarCtrl(int nBar) const;
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    int GetScrollPos(int nBar) const;
    int GetScrollLimit(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);

    // --- Data exchange ----------------------------------------------------------------------------
    // Runs DoDataExchange in an exchange record; defined with the data exchange (dataexchange.cpp).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // --- Messages ----------------------------------------------------------------------------------
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PreTranslateInput(MSG* pMsg);
    static BOOL WalkPreTranslateTree(QObject* hWndStop, MSG* pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    // Triggers the command whose id is wParam later, through the action manager.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The message record being dispatched (null when none).
    static const MSG* GetCurrentMessage();

    // Sets the consumed flag of every event filter of this window. A handler calls Default() to let
    // the current Qt event continue to the widget; Default(TRUE) consumes it again.
    virtual LRESULT Default(BOOL bHandled = FALSE);
    // Hooks Qt event types of the object (the window's widget by default): they reach the
    // handlers. One filter per object; types only accumulate.
    void HookWidgetEvents(const std::vector<int>& eventTypes, QObject* pObject = nullptr);
    // The filter installed on the object, or null.
    Qt2MfcEventFilter* GetEventFilter(const QObject* pObject) const;

    // --- Handlers called for Qt events (default bodies pass the event on) ------------------------
    virtual int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual void OnMButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnMouseLeave();
    // nFlags has MK_HWHEEL for the horizontal wheel; zDelta in eighths of a degree.
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    // One call per Unicode code point.
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnMove(int x, int y);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    // Destroys the window; the close goes through only when the handler passes it on.
    virtual void OnClose();
    // Answers TRUE when the cursor was set.
    virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    virtual void OnTimer(UINT_PTR nIDEvent);

    // --- Other handlers (reached through message maps) --------------------------------------------
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
    virtual void OnDestroy();
    // The end of the window's life: forgets it as main window, Detach, PostNcDestroy.
    virtual void OnNcDestroy();
    virtual UINT OnNcHitTest(CPoint point);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    // Pass the event on only when no scroll-bar control is given.
    virtual void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    virtual void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    virtual void OnSetFocus(CWnd* pOldWnd);
    virtual void OnKillFocus(CWnd* pNewWnd);
    virtual void OnCaptureChanged(CWnd* pWnd);
    virtual void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    virtual void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    virtual BOOL OnNcActivate(BOOL bActive);
    virtual void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    virtual void OnEnable(BOOL bEnable);
    virtual void OnCancelMode();
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnInitMenu(CMenu* pMenu);
    virtual void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    virtual void OnMenuSelect(UINT nItemID, UINT nFlags, CMenu* pSysMenu);
    // A character typed into an open menu of this window that matches none of its mnemonics. The
    // high word of the answer says what the menu does: MNC_IGNORE, MNC_CLOSE, or MNC_EXECUTE and
    // MNC_SELECT with the item's position in the low word.
    virtual LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
    virtual void OnEnterIdle(UINT nWhy, CWnd* pWho);
    virtual void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    virtual void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    virtual void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    virtual void OnSizing(UINT fwSide, LPRECT pRect);
    virtual void OnParentNotify(UINT message, LPARAM lParam);
    virtual BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    virtual void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct);
    virtual void OnMeasureItem(int nIDCtl, MEASUREITEMSTRUCT* lpMeasureItemStruct);
    virtual void OnDeleteItem(int nIDCtl, DELETEITEMSTRUCT* lpDeleteItemStruct);
    virtual int OnCompareItem(int nIDCtl, COMPAREITEMSTRUCT* lpCompareItemStruct);
    virtual int OnCharToItem(UINT nChar, CWnd* pListBox, UINT nIndex);
    virtual int OnVKeyToItem(UINT nKey, CWnd* pListBox, UINT nIndex);
    virtual CBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    virtual LRESULT OnNTCtlColor(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnActivateTopLevel(WPARAM wParam, LPARAM lParam);
    // The child-lookup handler: a kind other than 1 answers the permanent descendant with the id.
    virtual CWnd* OnQueryChild(AFX_CHILDQUERY* pQuery);

    DECLARE_MESSAGE_MAP()

protected:
    void RefreshCursorAfterCommand(UINT nID) override;

    // Binds a widget: "CWnd" property, handle, and the parent and child/container widgets.
    void BindWidget(QWidget* hWnd);
    // Takes every child out of the child map in id order: OnDestroy, Detach, then deletes a
    // temporary wrapper or unlinks a borrowed one.
    void DestroyChildren();

    CRect m_rectNormal; // the frame rectangle before SW_SHOWMAXIMIZED
    QPointer<QWidget> m_hWnd; // cleared by Qt if the widget goes first
    std::map<UINT, CWnd*> m_childMap;
    UINT m_nKind = 0;
    int m_nInitCount = 0;
    CFont* m_pFont = nullptr;
    CDC* m_pDC = nullptr;
    int m_nDCNesting = 0;
    BOOL m_bOwnsWidget = FALSE;
    QPointer<QWidget> m_pChildWidget;
    QPointer<QWidget> m_pContainerWidget;
    QPointer<QObject> m_pOwnerWidget;
    DWORD m_nFlags = 0;
    int m_nModalResult = 0;
    BOOL m_bTemporary = FALSE;
    std::map<UINT_PTR, std::unique_ptr<CWndTimer>> m_timers;
    // One filter per watched object; each filter is a child of its object and goes with it.
    std::map<const QObject*, QPointer<Qt2MfcEventFilter>> m_filters;

private:
    friend class Qt2MfcEventFilter;
    friend class CDC;
    friend struct CWndDcAccess;
    std::vector<CDC*> m_liveContexts; // the live device contexts made for this window (GUI thread)
    CWnd* m_pParentWnd = nullptr; // through SetParentWnd only
    std::vector<CWnd*> m_namedAsParentBy; // the windows whose parent this is
    bool IsInsertAfterMarker() const;
    void RemoveEventFilters();
};

// --- Control wrappers made on demand -------------------------------------------------------------

using ControlWrapperFactory = CWnd* (*)();
// Registers the wrapper class GetDlgItem makes for widgets of a kind (the controls layer
// registers CButton for "Bton", CEdit for "Edit", ...). "Wdgt" is pre-registered as a plain CWnd.
void RegisterControlWrapper(UINT nKind, ControlWrapperFactory pfnFactory);
// A new wrapper for the kind, or null when none is registered.
CWnd* CreateControlWrapper(UINT nKind);
// Whether a wrapper is registered for the kind.
bool HasControlWrapper(UINT nKind);

// The window capturing the mouse (bookkeeping only).
CWnd* AfxGetCaptureWnd();

} // namespace qm

#include "framework/windows/wndmessagemap.h"
