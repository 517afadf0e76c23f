// The Win32 window functions over Qt widgets. A window handle is a QWidget pointer; the widget's
// "WPID" property (a ControlID) makes it a control, a widget without one (or of kind "View") is a
// view window.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"
#include "framework/windows/controlid.h"

class QObject;
class QWidget;
class QMdiSubWindow;

namespace qm {

class CWnd;

// Sets a widget's window title from UTF-8 text; null gives an empty title.
void AfxSetWindowText(QWidget* pWidget, const char* lpszNew);
// Compares a widget's window-class name with a name ignoring case. Widgets carry no class name.
BOOL CompareClassName(QWidget* pWidget, const char* lpszClassName);

using HWND = QWidget*;

// The message record of pre-translation: target (null for thread messages), message, parameters.
struct MSG
{
    QObject* hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
using LPMSG = MSG*;

// Qt delivers window messages itself, so there is never a queued one to find: FALSE.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);

// Window styles (GWL_STYLE) and extended styles.
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    WS_EX_CLIENTEDGE = 0x00000200,
};

// GetWindowLong / SetWindowLongA indexes.
enum : int { GWL_EXSTYLE = -20, GWL_STYLE = -16, GWL_ID = -12 };

// ShowWindow codes.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// SetWindowPos flags.
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
};

// GetWindow codes.
enum : UINT {
    GW_HWNDFIRST = 0,
    GW_HWNDLAST = 1,
    GW_HWNDNEXT = 2,
    GW_HWNDPREV = 3,
    GW_OWNER = 4,
    GW_CHILD = 5
};

// Scroll bars and their codes.
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
enum : UINT {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};
enum : UINT {
    SIF_RANGE = 0x1,
    SIF_PAGE = 0x2,
    SIF_POS = 0x4,
    SIF_DISABLENOSCROLL = 0x8,
    SIF_TRACKPOS = 0x10,
    SIF_LINESTEP = 0x20, // the framework's own addition
    SIF_ALL = 0x17,
};

struct SCROLLINFO
{
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
    int nLineStep = 0;
};
using LPSCROLLINFO = SCROLLINFO*;

// RedrawWindow flags.
enum : UINT { RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_ALLCHILDREN = 0x0080, RDW_UPDATENOW = 0x0100 };

// Hit-test codes.
enum : int { HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTBOTTOM = 15 };

// Mouse key flags (MK_) of the mouse handlers; 0x8000 marks the horizontal wheel.
enum : UINT {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_META = 0x4000,
    MK_HWHEEL = 0x8000,
};

// The rectangle a frame gets when its creator gives none.
constexpr CRect kAfxDefaultFrameRect(400, 400, 800, 800);

// --- Handles and the window properties ---------------------------------------------------------

// Whether the widget (not null) has a "WPID" convertible to a ControlID.
bool HasControlID(const QObject* pObject);
// True for a widget without control id or with kind "View"; false for null.
bool IsViewWindow(const QObject* pObject);
// Reads "WPID" (converted to a ControlID when stored as another type): 0 when read, 1 when absent.
int GetControlIDProperty(const QObject* pObject, ControlID& id);
// Stores the id and kind as "WPID"; answers 0.
int SetDlgCtrlID(QObject* pObject, const ControlID& id);
// The control id of "WPID", 0 without one.
int GetDlgCtrlID(const QObject* pObject);
// Searches the descendants of the parent in Qt's child order for one whose "WPID" has both the id
// and the kind: 0 when found (pFound set), 1 otherwise (pFound null).
int FindChildByControlID(const QObject* pParent, const ControlID& id, QWidget*& pFound);
// The control with that id among the descendants of a view window, trying the kinds in the
// framework's order (an edit field before a combo box, ...); null otherwise.
HWND GetDlgItem(HWND hParent, int nID);
// True for a non-null view window or control.
BOOL IsWindow(const QObject* pObject);

// --- Window queries and changes -------------------------------------------------------------------

BOOL BringWindowToTop(HWND hWnd);
HWND GetActiveWindow();
HWND GetFocus();
// Gives the widget the focus; answers the former focus (null for a null widget).
HWND SetFocus(HWND hWnd);
HWND GetLastActivePopup(HWND hWnd);
HWND GetTopWindow(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT nCmd);
HWND GetNextWindow(HWND hWnd, UINT nCmd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
// Answers non-zero when the widget was disabled before.
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
// Schedules a view window or control for deletion (deleteLater): 1, else 0.
BOOL DestroyWindow(QObject* pObject);
// A control's parent widget; for another view window the main window's widget.
HWND GetParent(HWND hWnd);
void GetWindowRect(HWND hWnd, CRect& rect);
LONG GetWindowLong(HWND hWnd, int nIndex);
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
inline LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    return SetWindowLongA(hWnd, nIndex, dwNewLong);
}
// The CWnd::SetWindowPos of the widget's window; 0 when the widget or the insert-after widget
// (when given) has no window.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
// Moves and sizes the widget so that its frame fills the rectangle.
void SetWidgetFrameRect(QWidget* pWidget, const CRect& rect);
void ShowWidget(QWidget* pWidget);
void HideWidget(QWidget* pWidget);
void MinimizeWidget(QWidget* pWidget);
void ActivateWidget(QWidget* pWidget);
void FocusWidget(QWidget* pWidget);
void ClearWidgetFocus(QWidget* pWidget);
// The widget or its nearest ancestor that is an MDI sub-window, else null.
QMdiSubWindow* FindMdiSubWindow(QWidget* pWidget);
// new = (old without the removed bits) with the added bits; 0 when nothing changes; otherwise
// stores it and, with position flags, applies them without moving, sizing or activating; 1.
BOOL ModifyWindowStyle(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags);

// --- Cursor, capture and scrolling ---------------------------------------------------------------

BOOL GetCursorPos(POINT* pPoint);
// Does not move the mouse cursor; answers 0.
BOOL SetCursorPos(int x, int y);
// Clears the framework's capture window; answers 1.
BOOL ReleaseCapture();
int GetScrollPos(HWND hWnd, int nBar);
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw = TRUE);
// Writes 0 and 0.
BOOL GetScrollRange(HWND hWnd, int nBar, int* pMinPos, int* pMaxPos);
// No effect: 1 when asked to hide, 0 when asked to show.
BOOL ShowScrollBar(HWND hWnd, int nBar, BOOL bShow);

// --- Calls without effect under Qt ---------------------------------------------------------------

BOOL MapDialogRect(HWND hDlg, RECT* pRect);
LRESULT DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT message, WPARAM wParam, LPARAM lParam);
int GetClassNameA(HWND hWnd, char* lpClassName, int nMaxCount);
BOOL IsDialogMessageA(HWND hDlg, MSG* pMsg);
int TranslateAcceleratorA(HWND hWnd, void* hAccTable, MSG* pMsg);
BOOL TranslateMDISysAccel(HWND hWndClient, MSG* pMsg);
int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, void* hrgnUpdate,
    RECT* prcUpdate, UINT flags);
BOOL PostThreadMessageA(DWORD idThread, UINT message, WPARAM wParam, LPARAM lParam);

// --- Hooks of the message path -------------------------------------------------------------------

// Calls the window's WindowProc at once; 0 for no window.
LRESULT CallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// 1 (handled) when the hit test is HTERROR, the mouse message a button press and the window's
// top-level window has an enabled last active popup that is not the active window.
BOOL AfxHandleSetCursor(CWnd* pWnd, UINT nHitTest, UINT nMsg);
// The window part of the thread's pre-translation: offers the message to the windows from its
// target up to the main window, then (for a window outside the main window) to the main window.
// The thread's own dispatch of window-less messages comes first and is CWinThread's.
BOOL PreTranslateAppMessage(MSG* pMsg);

} // namespace qm
