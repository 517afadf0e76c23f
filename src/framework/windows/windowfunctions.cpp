/*
 * Answers window calls in the Win32 manner by reading and changing Qt widgets, with no handle
 * table of its own. The control id and the style bits of controls have no place in Qt, so they
 * live in dynamic properties on the widget and vanish with it. Style, parent and item queries
 * first split on IsViewWindow: a view is answered from live Qt state or the main window, a control
 * from its properties and parent. SetWindowPos and the message hooks go on to CWnd, while calls
 * with no Qt counterpart return fixed values.
 */
#include "framework/windows/windowfunctions.h"

#include "framework/core/globals.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/wnd.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCursor>
#include <QMdiSubWindow>
#include <QWidget>

#include <cstring>
#include <set>

namespace qm {

void AfxSetWindowText(QWidget* pWidget, const char* lpszNew)
{
    // Decoded as UTF-8, not Latin-1: window titles carry file names, which are UTF-8 here.
    if (pWidget)
        pWidget->setWindowTitle(QString::fromUtf8(lpszNew ? lpszNew : ""));
}

BOOL CompareClassName(QWidget*, const char* lpszClassName)
{
    // Widgets have no window-class name, so only the empty name matches.
    return (!lpszClassName || !*lpszClassName) ? TRUE : FALSE;
}

BOOL PeekMessage(LPMSG, HWND, UINT, UINT, UINT)
{
    return FALSE;
}

// The function-local static registers the type on the first call and hands out the same number
// afterwards, so property checks can compare against it cheaply.
int ControlIDMetaType()
{
    static const int nType = qRegisterMetaType<ControlID>("qm::ControlID");
    return nType;
}

namespace {

// The id property holds a ControlID; the two style properties hold the four-byte arrays built by
// WindowFunctionsStyleBytes.
constexpr char kWindowPropertyId[] = "WPID";
constexpr char kWindowPropertyStyle[] = "CPWS";
constexpr char kWindowPropertyExStyle[] = "CPES";

// The kinds GetDlgItem tries, in order.
constexpr UINT kWindowFunctionsDlgItemKinds[] = {
    kind::Edit,
    kind::ComboBox,
    kind::EditComboBox,
    kind::CheckBox,
    kind::Static,
    kind::StaticColor,
    kind::GroupBox,
    kind::Button,
    kind::TreeCtrl,
    kind::ListBox,
    kind::SpinBox,
    kind::DoubleSpinBox,
    kind::ScrollBar,
    kind::Slider,
    kind::Tabs,
    kind::RadioButton,
    kind::GroupedRadioButton,
    kind::Widget,
};

// Strict reader: the property must hold exactly a ControlID, with no conversion. On failure id is
// left as the caller set it. IsViewWindow, HasControlID and the child search all rest on this
// test.
bool WindowFunctionsReadId(const QObject* pObject, ControlID& id)
{
    if (!pObject)
        return false;
    const QVariant value = pObject->property(kWindowPropertyId);
    if (value.userType() != ControlIDMetaType())
        return false;
    id = value.value<ControlID>();
    return true;
}

// Stores the low byte first whatever the byte order of the machine: WS_CHILD, 0x40000000, becomes
// 00 00 00 40. WindowFunctionsStyleFromBytes must keep the same order.
QByteArray WindowFunctionsStyleBytes(LONG value)
{
    const DWORD bits = DWORD(value);
    const char bytes[4] = { char(bits & 0xFF), char((bits >> 8) & 0xFF), char((bits >> 16) & 0xFF),
        char((bits >> 24) & 0xFF) };
    return QByteArray(bytes, 4);
}

// Leaves style untouched and answers false when the property is unset or shorter than four bytes,
// so the caller can choose its own default.
bool WindowFunctionsStyleFromBytes(const QVariant& value, LONG& style)
{
    if (!value.isValid())
        return false;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() < 4)
        return false;
    // The BYTE casts prevent sign extension. Where char is signed, a stored 0x80 would otherwise
    // widen to 0xFFFFFF80 and set all the higher bits.
    style = LONG(DWORD(BYTE(bytes[0])) | (DWORD(BYTE(bytes[1])) << 8) | (DWORD(BYTE(bytes[2])) << 16)
        | (DWORD(BYTE(bytes[3])) << 24));
    return true;
}

// Builds the style from the widget's present state on each call. A visible, enabled window with
// title, frame and both size buttons gives 0x00C40000 + 0x00020000 + 0x00010000 + 0x10000000 =
// 0x10C70000. Adding works like OR here because no bit is added twice; a new term must keep to
// bits not used above it.
LONG WindowFunctionsViewStyle(const QWidget* pWidget)
{
    const Qt::WindowFlags flags = pWidget->windowFlags();
    const bool bTitle = flags.testFlag(Qt::WindowTitleHint);
    const bool bFrameless = flags.testFlag(Qt::FramelessWindowHint);
    DWORD style = 0;
    if (bTitle)
        style = bFrameless ? WS_CAPTION : WS_CAPTION | WS_THICKFRAME;
    else if (!bFrameless)
        style = WS_BORDER | WS_THICKFRAME;
    if (flags.testFlag(Qt::WindowMinimizeButtonHint))
        style += WS_MINIMIZEBOX;
    if (flags.testFlag(Qt::WindowMaximizeButtonHint))
        style += WS_MAXIMIZEBOX;
    if (pWidget->isMinimized())
        style += WS_MINIMIZE;
    if (pWidget->isMaximized())
        style += WS_MAXIMIZE;
    if (!pWidget->isEnabled())
        style += WS_DISABLED;
    if (pWidget->isVisible())
        style += WS_VISIBLE;
    return LONG(style);
}

} // namespace

// --- Handles and the window properties -------------------------------------------------------------

bool HasControlID(const QObject* pObject)
{
    ControlID id;
    return WindowFunctionsReadId(pObject, id);
}

bool IsViewWindow(const QObject* pObject)
{
    if (!pObject || !pObject->isWidgetType())
        return false;
    ControlID id;
    return !WindowFunctionsReadId(pObject, id) || id.nKind == kind::View;
}

// Looser than WindowFunctionsReadId: a property of another type is converted, and 0 is returned
// even if the conversion yields a default ControlID. A result of 0 therefore does not imply that
// HasControlID is true.
int GetControlIDProperty(const QObject* pObject, ControlID& id)
{
    if (!pObject)
        return 1;
    const QVariant value = pObject->property(kWindowPropertyId);
    if (!value.isValid())
        return 1;
    id = value.userType() == ControlIDMetaType() ? value.value<ControlID>() : qvariant_cast<ControlID>(value);
    return 0;
}

int SetDlgCtrlID(QObject* pObject, const ControlID& id)
{
    if (pObject)
        pObject->setProperty(kWindowPropertyId, QVariant::fromValue(id));
    return 0;
}

// An id of 0 and a missing id give the same answer; HasControlID tells them apart.
int GetDlgCtrlID(const QObject* pObject)
{
    ControlID id;
    return WindowFunctionsReadId(pObject, id) ? int(id.nID) : 0;
}

int FindChildByControlID(const QObject* pParent, const ControlID& id, QWidget*& pFound)
{
    pFound = nullptr;
    if (!pParent)
        return 1;
    const QList<QWidget*> descendants
        = pParent->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively);
    for (QWidget* pWidget : descendants) {
        ControlID childId;
        if (WindowFunctionsReadId(pWidget, childId) && childId == id) {
            pFound = pWidget;
            return 0;
        }
    }
    return 1;
}

// Runs one full search of the descendants per kind, so the kind outranks the position. If a Static
// and a later Edit both carry id 5, the Edit is returned, since kind::Edit is tried first. A
// failed search ends in the same warning as a parent that is not a view.
HWND GetDlgItem(HWND hParent, int nID)
{
    if (IsViewWindow(hParent)) {
        for (UINT nKind : kWindowFunctionsDlgItemKinds) {
            QWidget* pFound = nullptr;
            if (FindChildByControlID(hParent, ControlID { UINT(nID), nKind }, pFound) == 0)
                return pFound;
        }
    }
    QM_NOT_IMPLEMENTED_WARN_TAGS("view widget API");
    return nullptr;
}

BOOL IsWindow(const QObject* pObject)
{
    return (IsViewWindow(pObject) || (pObject && pObject->isWidgetType() && HasControlID(pObject))) ? TRUE
                                                                                                    : FALSE;
}

// --- Window queries and changes -------------------------------------------------------------------

QMdiSubWindow* FindMdiSubWindow(QWidget* pWidget)
{
    for (QWidget* p = pWidget; p; p = p->parentWidget()) {
        if (auto* pSub = qobject_cast<QMdiSubWindow*>(p))
            return pSub;
    }
    return nullptr;
}

// A view is raised itself, while a control raises the MDI sub-window around it. A control outside
// any sub-window, or a null handle, gives FALSE.
BOOL BringWindowToTop(HWND hWnd)
{
    QWidget* pTarget = IsViewWindow(hWnd) ? hWnd : FindMdiSubWindow(hWnd);
    if (!pTarget)
        return FALSE;
    pTarget->activateWindow();
    pTarget->raise();
    return TRUE;
}

HWND GetActiveWindow()
{
    return QApplication::activeWindow();
}

HWND GetFocus()
{
    return QApplication::focusWidget();
}

HWND SetFocus(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    // Must be read before setFocus changes it. For a view the former focus is the active window;
    // for a control it is the focus widget of its own window, which may be set even while that
    // window is inactive.
    QWidget* pPrevious = IsViewWindow(hWnd) ? QApplication::activeWindow() : hWnd->window()->focusWidget();
    hWnd->setFocus();
    return pPrevious;
}

HWND GetLastActivePopup(HWND hWnd)
{
    return (IsViewWindow(hWnd) && hWnd == QApplication::activeWindow()) ? hWnd : nullptr;
}

HWND GetTopWindow(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    for (QObject* pChild : hWnd->children()) {
        if (pChild->isWidgetType())
            return static_cast<QWidget*>(pChild);
    }
    return nullptr;
}

// Serves views only, and knows just the child, next and previous codes. Siblings follow the
// parent's child list without wrapping, so the last one has no next.
HWND GetWindow(HWND hWnd, UINT nCmd)
{
    if (!IsViewWindow(hWnd))
        return nullptr;
    if (nCmd == GW_CHILD)
        return GetTopWindow(hWnd);
    if (nCmd != GW_HWNDNEXT && nCmd != GW_HWNDPREV)
        return nullptr;
    QObject* pParent = hWnd->parent();
    if (!pParent)
        return nullptr;
    const QObjectList& siblings = pParent->children();
    const int nIndex = siblings.indexOf(hWnd);
    if (nIndex < 0)
        return nullptr;
    const int nStep = nCmd == GW_HWNDNEXT ? 1 : -1;
    // Child lists also hold objects that are not widgets, such as layouts. With children A,
    // layout, B, the next window of A is found at index 2, not 1.
    for (int i = nIndex + nStep; i >= 0 && i < siblings.size(); i += nStep) {
        if (siblings[i]->isWidgetType())
            return static_cast<QWidget*>(siblings[i]);
    }
    return nullptr;
}

HWND GetNextWindow(HWND hWnd, UINT nCmd)
{
    return GetWindow(hWnd, nCmd);
}

// Checks the direct parent only; a grandchild gives FALSE.
BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    return (hWnd && hWndParent && hWnd->parentWidget() == hWndParent) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    return (hWnd && hWnd->isEnabled()) ? TRUE : FALSE;
}

// Qt's isEnabled also reflects disabled ancestors, so the returned state may come from a parent.
// Enabling a widget below a disabled parent leaves it disabled until the parent is enabled.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    if (!hWnd)
        return FALSE;
    const BOOL bWasDisabled = hWnd->isEnabled() ? FALSE : TRUE;
    hWnd->setEnabled(bEnable != FALSE);
    return bWasDisabled;
}

BOOL DestroyWindow(QObject* pObject)
{
    if (!IsWindow(pObject))
        return FALSE;
    // Deletion waits for the event loop, so the caller's pointer stays valid for the rest of the
    // current handler, and searches can still find the widget until then.
    pObject->deleteLater();
    return TRUE;
}

// A view gets the main window's widget whatever its Qt parent is, and the main window's own view
// widget gets itself.
HWND GetParent(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (HasControlID(hWnd) && !IsViewWindow(hWnd))
        return hWnd->parentWidget();
    CWnd* pMain = AfxGetMainWnd();
    return pMain ? pMain->GetSafeHwnd() : nullptr;
}

void GetWindowRect(HWND hWnd, CRect& rect)
{
    if (!hWnd)
        return;
    // For a top-level widget pos() is already the screen position of the frame. For a child it is
    // relative to the parent, so the origin is mapped to the screen instead. A frame at (100, 50)
    // of 300 by 200 gives the rectangle (100, 50, 400, 250).
    const QPoint topLeft = hWnd->isWindow() ? hWnd->pos() : hWnd->mapToGlobal(QPoint(0, 0));
    const QRect frame = hWnd->frameGeometry();
    rect = CRect(topLeft.x(), topLeft.y(), topLeft.x() + frame.width(), topLeft.y() + frame.height());
}

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    if (!hWnd)
        return 0;
    switch (nIndex) {
    case GWL_STYLE: {
        if (IsViewWindow(hWnd))
            return WindowFunctionsViewStyle(hWnd);
        // A control with no stored style counts as a plain WS_CHILD.
        LONG style = 0;
        return WindowFunctionsStyleFromBytes(hWnd->property(kWindowPropertyStyle), style) ? style
                                                                                          : LONG(WS_CHILD);
    }
    case GWL_ID:
        return GetDlgCtrlID(hWnd);
    default:
        return 0;
    }
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong)
{
    if (!hWnd)
        return 0;
    const LONG previous = GetWindowLong(hWnd, nIndex);
    switch (nIndex) {
    case GWL_EXSTYLE:
    case GWL_STYLE:
        if (HasControlID(hWnd))
            hWnd->setProperty(nIndex == GWL_STYLE ? kWindowPropertyStyle : kWindowPropertyExStyle,
                WindowFunctionsStyleBytes(dwNewLong));
        return previous;
    // Reads the whole ControlID, replaces the number and writes it back, so the kind survives.
    // Without an id there is no kind to keep, and nothing is stored.
    case GWL_ID: {
        ControlID id;
        if (!WindowFunctionsReadId(hWnd, id))
            return 0;
        id.nID = UINT(dwNewLong);
        SetDlgCtrlID(hWnd, id);
        return previous;
    }
    default:
        return 0;
    }
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    if (!hWnd || !pWnd)
        return FALSE;
    // The marker handles 0, 1, -1 and -2 stand for the static marker windows.
    const CWnd* pInsertAfter = nullptr;
    // Compared as an integer first because 1, -1 and -2 are not addresses of widgets and must not
    // reach FromHandle. A null handle also means wndTop, so it is not an error.
    const auto marker = reinterpret_cast<std::intptr_t>(hWndInsertAfter);
    if (marker == 0)
        pInsertAfter = &CWnd::wndTop;
    else if (marker == 1)
        pInsertAfter = &CWnd::wndBottom;
    else if (marker == -1)
        pInsertAfter = &CWnd::wndTopMost;
    else if (marker == -2)
        pInsertAfter = &CWnd::wndNoTopMost;
    else if (!(pInsertAfter = CWnd::FromHandle(hWndInsertAfter)))
        return FALSE;
    return pWnd->SetWindowPos(pInsertAfter, x, y, cx, cy, nFlags);
}

void SetWidgetFrameRect(QWidget* pWidget, const CRect& rect)
{
    if (!pWidget)
        return;
    pWidget->move(rect.left, rect.top);
    // resize() takes the size without the frame, so the frame's share is subtracted. If the frame
    // adds 16 by 39, a rectangle of 400 by 400 leads to a resize to 384 by 361. A child widget has
    // no window frame, so its extra is 0.
    const QSize frameExtra = pWidget->frameGeometry().size() - pWidget->size();
    pWidget->resize(rect.Width() - frameExtra.width(), rect.Height() - frameExtra.height());
}

void ShowWidget(QWidget* pWidget)
{
    if (pWidget)
        pWidget->setVisible(true);
}

void HideWidget(QWidget* pWidget)
{
    if (pWidget)
        pWidget->setVisible(false);
}

void MinimizeWidget(QWidget* pWidget)
{
    if (pWidget)
        pWidget->showMinimized();
}

void ActivateWidget(QWidget* pWidget)
{
    if (pWidget)
        pWidget->activateWindow();
}

void FocusWidget(QWidget* pWidget)
{
    if (pWidget)
        pWidget->setFocus();
}

void ClearWidgetFocus(QWidget* pWidget)
{
    if (pWidget)
        pWidget->clearFocus();
}

BOOL ModifyWindowStyle(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD dwOld = DWORD(GetWindowLong(hWnd, nStyleOffset));
    // Removal comes before adding, so a bit named in both ends up set. An old style of 0x40000000
    // with WS_VISIBLE added becomes 0x50000000.
    const DWORD dwNew = (dwOld & ~dwRemove) | dwAdd;
    if (dwNew == dwOld)
        return FALSE;
    SetWindowLongA(hWnd, nStyleOffset, LONG(dwNew));
    if (nFlags != 0)
        SetWindowPos(
            hWnd, nullptr, 0, 0, 0, 0, nFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// --- Cursor, capture and scrolling ---------------------------------------------------------------

BOOL GetCursorPos(POINT* pPoint)
{
    if (!pPoint)
        return FALSE;
    const QPoint pos = QCursor::pos();
    pPoint->x = pos.x();
    pPoint->y = pos.y();
    return TRUE;
}

BOOL SetCursorPos(int, int)
{
    return FALSE;
}

BOOL ReleaseCapture()
{
    return CWnd::ReleaseCapture();
}

// Works only when the handle itself is a scroll bar or other slider; the bar argument is ignored,
// and other widgets report 0.
int GetScrollPos(HWND hWnd, int)
{
    auto* pSlider = qobject_cast<QAbstractSlider*>(hWnd);
    return pSlider ? pSlider->value() : 0;
}

int SetScrollPos(HWND hWnd, int, int nPos, BOOL)
{
    // Qt clamps the value to the slider's range and emits valueChanged if it differs, so connected
    // slots may run before this call returns.
    if (auto* pSlider = qobject_cast<QAbstractSlider*>(hWnd))
        pSlider->setValue(nPos);
    return 1;
}

BOOL GetScrollRange(HWND, int, int* pMinPos, int* pMaxPos)
{
    if (pMinPos)
        *pMinPos = 0;
    if (pMaxPos)
        *pMaxPos = 0;
    return TRUE;
}

BOOL ShowScrollBar(HWND, int, BOOL bShow)
{
    return bShow ? FALSE : TRUE;
}

// --- Calls without effect under Qt ---------------------------------------------------------------

BOOL MapDialogRect(HWND, RECT*)
{
    return TRUE;
}

LRESULT DefFrameProcA(HWND, HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

int GetClassNameA(HWND, char* lpClassName, int nMaxCount)
{
    // Callers may read the buffer without checking the result, so it is terminated whenever it has
    // room for one character.
    if (lpClassName && nMaxCount > 0)
        lpClassName[0] = '\0';
    return 0;
}

BOOL IsDialogMessageA(HWND, MSG*)
{
    return FALSE;
}

int TranslateAcceleratorA(HWND, void*, MSG*)
{
    return 0;
}

BOOL TranslateMDISysAccel(HWND, MSG*)
{
    return FALSE;
}

int ScrollWindowEx(HWND, int, int, const RECT*, const RECT*, void*, RECT*, UINT)
{
    return 0;
}

BOOL PostThreadMessageA(DWORD, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// --- Hooks of the message path -------------------------------------------------------------------

LRESULT CallWndProc(CWnd* pWnd, HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    return pWnd ? pWnd->WindowProc(message, wParam, lParam) : 0;
}

BOOL AfxHandleSetCursor(CWnd* pWnd, UINT nHitTest, UINT nMsg)
{
    // The hit test sits in the low word as a signed 16-bit value. 0xFFFE must become -2 to equal
    // HTERROR; unsigned it would be 65534 and not match.
    if (!pWnd || std::int16_t(nHitTest & 0xFFFF) != HTERROR)
        return FALSE;
    if (nMsg != 0x0201 && nMsg != 0x0204 && nMsg != 0x0207)
        return FALSE;
    CWnd* pTop = pWnd->GetTopLevelParent();
    if (!pTop)
        pTop = pWnd;
    CWnd* pPopup = pTop->GetLastActivePopup();
    if (pPopup && pPopup != CWnd::GetActiveWindow() && pPopup->IsWindowEnabled())
        return TRUE;
    return FALSE;
}

// TRUE means the message was consumed. The tree walk runs first, so the target's own windows get
// the message before the main window does.
BOOL PreTranslateAppMessage(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    CWnd* pMain = AfxGetMainWnd();
    if (CWnd::WalkPreTranslateTree(pMain ? pMain->GetSafeHwnd() : nullptr, pMsg))
        return TRUE;
    if (pMain && pMsg->hwnd) {
        if (CWnd* pWnd = CWnd::FromHandle(pMsg->hwnd)) {
            CWnd* pTop = pWnd->GetTopLevelParent();
            if (!pTop)
                pTop = pWnd;
            // Only a target under another top-level window is offered to the main window here; for
            // one inside it, the walk above already covered the main window, and a second offer
            // would handle the message twice.
            if (pTop != pMain)
                return pMain->PreTranslateMessage(pMsg);
        }
    }
    return FALSE;
}

} // namespace qm
