/*
 * Binds framework window objects to Qt widgets and carries out Win32-style window operations on
 * them. The link runs both ways: the object holds the widget in m_hWnd, and the widget carries the
 * object's address in a dynamic property that FromHandle reads back. Creation goes through
 * PreCreateWindow, CreateWidget, binding, registration with the parent, OnCreate and OnSize, in
 * that order; destruction calls PreDetachWidget and OnDestroy while the widget still exists. A
 * parent knows its children by id in m_childMap and by back reference in m_namedAsParentBy, so
 * either side can go first. Text and button calls choose what to do by the control kind stamped on
 * the widget.
 */
#include "framework/windows/wnd.h"

#include "framework/controls/frameworkcontrols.h"
#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/cursor.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/progressdlg.h"
#include "framework/windows/qt2mfceventfilter.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowmessages.h"
#include "framework/windows/wndtimer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace qm {

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// The dynamic property under which a widget keeps the address of its window object. It has to be
// cleared before that object dies, or FromHandle would hand out a dangling pointer.
constexpr char kWndPropertyWindow[] = "CWnd";
// The property GetDlgCtrlID falls back on when the bound widget has no stamped control id.
constexpr char kWndPropertyId[] = "WPID";
// Parent chains longer than this are taken to be cycles.
constexpr int kWndMaxParentDepth = 256;

// One capture window for the whole process. SetCapture and ReleaseCapture change only this pointer
// and make no mouse grab in Qt; the destructor resets it if the holder dies.
CWnd* gWndCapture = nullptr;

// The map is a local static, built on first use, so a registration made during static
// initialisation of another source file finds it ready whatever the initialisation order.
std::map<UINT, ControlWrapperFactory>& WndWrapperFactories()
{
    static std::map<UINT, ControlWrapperFactory> factories = {
        { kind::Widget, [] { return new CWnd; } },
    };
    return factories;
}

QWidget* WndMarkerHandle(std::intptr_t value)
{
    return reinterpret_cast<QWidget*>(value);
}

// These are the Win32 insert-after values HWND_TOP (0), HWND_BOTTOM (1), HWND_TOPMOST (-1) and
// HWND_NOTOPMOST (-2). As 0 is among them, a null pointer counts as a marker too, and callers need
// no separate null test.
bool WndIsMarkerHandle(const void* hWnd)
{
    const auto value = reinterpret_cast<std::intptr_t>(hWnd);
    return value == 0 || value == 1 || value == -1 || value == -2;
}

// Shows (or minimises) a window and leaves the active window as it was.
void WndShowWithoutActivating(QWidget* pWidget, bool bMinimized)
{
    // The former value is put back at the end, so a later plain show activates the window again
    // unless the attribute had been set beforehand.
    const bool bWasSet = pWidget->testAttribute(Qt::WA_ShowWithoutActivating);
    pWidget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (bMinimized)
        pWidget->showMinimized();
    else
        pWidget->show();
    pWidget->setAttribute(Qt::WA_ShowWithoutActivating, bWasSet);
}

// To the verbose log, not to standard output: controls shown through ShowWindow meet it in every
// dialog, and a line on standard output for each would bury the program's real output.
void WndPrintNotAWindow()
{
    QM_VLOG(1) << "CWnd::ShowWindow() : not a window";
}

// The kind of a widget: from its "WPID" when it is a control.
UINT WndWidgetKind(const QWidget* pWidget, UINT nFallback)
{
    ControlID id;
    // GetControlIDProperty answers 0 on success. A null widget, or one whose control id is absent
    // or unreadable, gives the caller's fallback.
    if (pWidget && HasControlID(pWidget) && GetControlIDProperty(pWidget, id) == 0)
        return id.nKind;
    return nFallback;
}

} // namespace

// Only the addresses of these four objects matter, because the constructor stores none of their
// handles. Code that takes an insert-after window must compare it with &wndTop and the others, not
// look at m_hWnd.
const CWnd CWnd::wndTop(WndMarkerHandle(0));
const CWnd CWnd::wndBottom(WndMarkerHandle(1));
const CWnd CWnd::wndTopMost(WndMarkerHandle(-1));
const CWnd CWnd::wndNoTopMost(WndMarkerHandle(-2));

// A later registration for the same kind replaces the earlier one, and a null factory removes it.
void RegisterControlWrapper(UINT nKind, ControlWrapperFactory pfnFactory)
{
    if (pfnFactory)
        WndWrapperFactories()[nKind] = pfnFactory;
    else
        WndWrapperFactories().erase(nKind);
}

// Answers null for a kind without a factory. The caller has to take care of the new object:
// GetDlgItem does so by marking it temporary, which makes DestroyChildren delete it.
CWnd* CreateControlWrapper(UINT nKind)
{
    const auto& factories = WndWrapperFactories();
    const auto it = factories.find(nKind);
    return it != factories.end() ? it->second() : nullptr;
}

bool HasControlWrapper(UINT nKind)
{
    return WndWrapperFactories().count(nKind) != 0;
}

CWnd* AfxGetCaptureWnd()
{
    return gWndCapture;
}

// --- Construction and binding ----------------------------------------------------------------------

// The device contexts' view of a window (see DcWindowAccess).
struct CWndDcAccess
{
    static void ClientRect(const CWnd* pWnd, CRect* pRect) { pWnd->GetClientRect(pRect); }
    static std::vector<CDC*>& LiveContexts(const CWnd* pWnd)
    {
        // The reference is to the window's own list, so what a device context changes through it
        // is changed in the window, although the window is passed as const.
        return const_cast<CWnd*>(pWnd)->m_liveContexts;
    }
};

namespace {

// What the window layer lends the layers below it, installed with the window code itself: a device
// context gets a window only from here, a task's progress shows in the "Please wait" dialog, and an
// unbuilt path's warning in a message box.
const bool g_bWindowLayerInstalled
    = (SetDcWindowAccess({ &CWndDcAccess::ClientRect, &CWndDcAccess::LiveContexts }),
        SetProgressDisplay(&RunProgressDialog), SetNotImplementedBox(&ShowNotImplementedBox), true);

} // namespace

CWnd::CWnd() = default;

// The insert-after markers (handles 0, 1, -1, -2) keep no handle: those values are no widgets, and
// a window operation reaching one through its handle would dereference it.
CWnd::CWnd(QWidget* hWnd)
{
    if (!WndIsMarkerHandle(hWnd))
        BindWidget(hWnd);
}

bool CWnd::IsInsertAfterMarker() const
{
    return this == &wndTop || this == &wndBottom || this == &wndTopMost || this == &wndNoTopMost;
}

CWnd::~CWnd()
{
    // The markers are static objects destroyed at program exit. They are bound to no widget, so
    // they leave before the steps below that reach for the module state and the application.
    if (IsInsertAfterMarker())
        return;
    // Cleared first, so that FromHandle no longer leads to a half-destroyed object while the steps
    // below run. The comparison spares a widget that has meanwhile been bound to another object.
    if (m_hWnd && FromHandle(m_hWnd) == this)
        m_hWnd->setProperty(kWndPropertyWindow, QVariant());
    if (gWndCapture == this)
        gWndCapture = nullptr;
    if (m_hWnd) {
        // Only this class's steps can run here; derived classes ran theirs in DestroyOnDelete.
        CWnd::PreDetachWidget();
        CWnd::OnDestroy();
        // CreateEx sets the ownership flag and Attach does not, so a widget that was merely
        // attached to stays alive.
        if (m_bOwnsWidget)
            qm::DestroyWindow(m_hWnd);
        DestroyChildren();
        Detach();
    }
    // This comes before SetParentWnd(nullptr), because the parent is reached through m_pParentWnd.
    // An entry left in its child map would make its DestroyChildren call into freed memory.
    if (m_pParentWnd)
        m_pParentWnd->UnregisterChild(this);
    SetParentWnd(nullptr);
    // Repeated outside the block above because a window without a widget can still have children
    // in its map. After a first pass the map is empty and the loop ends at once.
    DestroyChildren();
    // Windows that name this one as parent need not be in its child map, so they are reset here as
    // well. The member is written directly because SetParentWnd would erase from the very list
    // this loop walks.
    for (CWnd* pChild : m_namedAsParentBy)
        pChild->m_pParentWnd = nullptr;
    m_namedAsParentBy.clear();
    // Pointers the framework keeps to windows must not outlive them.
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_pMainWnd == this)
        pState->m_pMainWnd = nullptr;
    if (CWinApp* pApp = AfxGetApp()) {
        if (pApp->m_pActiveWnd == this)
            pApp->m_pActiveWnd = nullptr;
    }
    // Each timer was constructed with this window's address, so none may outlive the window.
    m_timers.clear();
    RemoveEventFilters();
    delete m_pDC;
    m_pDC = nullptr;
    CDC::ForgetWindow(this);
}

// Keeps m_pParentWnd and the parent's m_namedAsParentBy in step: the old parent forgets this
// window and the new one records it once, since an unchanged parent returns early. A window named
// as its own parent gets none, which would otherwise make the parent walks circle. The child map
// is not touched here; RegisterChild and UnregisterChild look after it.
void CWnd::SetParentWnd(CWnd* pParent)
{
    if (pParent == this)
        pParent = nullptr;
    if (pParent == m_pParentWnd)
        return;
    if (m_pParentWnd) {
        auto& list = m_pParentWnd->m_namedAsParentBy;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_pParentWnd = pParent;
    if (pParent)
        pParent->m_namedAsParentBy.push_back(this);
}

CWnd* CWnd::FromHandle(const QObject* pObject)
{
    // This also catches null, so the property call below has an object to work on.
    if (WndIsMarkerHandle(pObject))
        return nullptr;
    const QVariant value = pObject->property(kWndPropertyWindow);
    if (!value.isValid() || !value.canConvert<void*>())
        return nullptr;
    return static_cast<CWnd*>(value.value<void*>());
}

BOOL CWnd::BindWidgetProperty()
{
    if (!m_hWnd)
        return FALSE;
    // The address is stored as that of the CWnd part, because this has type CWnd* here. The cast
    // from void* back to CWnd* in FromHandle is therefore exact, even for a derived class with
    // several bases.
    m_hWnd->setProperty(kWndPropertyWindow, QVariant::fromValue(static_cast<void*>(this)));
    return TRUE;
}

void CWnd::BindWidget(QWidget* hWnd)
{
    m_hWnd = hWnd;
    BindWidgetProperty();
}

BOOL CWnd::Attach(QWidget* hWnd)
{
    if (!hWnd)
        return FALSE;
    BindWidget(hWnd);
    CWnd* pParent = FromHandle(qm::GetParent(hWnd));
    // The parent is whatever window object is bound to the widget's parent, which may be none.
    // SubclassDlgItem fills that gap with the window it was given.
    SetParentWnd(pParent);
    m_pContainerWidget = hWnd;
    // A view window gets only the container pointer, while a control gets both. Later calls such
    // as SetWindowPos and GetDlgCtrlID tell the two cases apart by m_pChildWidget.
    m_pChildWidget = IsViewWindow(hWnd) ? nullptr : hWnd;
    // A kind stamped on the widget wins; otherwise the object keeps the kind it had.
    m_nKind = WndWidgetKind(hWnd, m_nKind);
    return TRUE;
}

QWidget* CWnd::Detach()
{
    QWidget* hWnd = m_hWnd;
    // The property is cleared only if it still names this object, so detaching does not cut the
    // link of another window bound to the same widget since.
    if (hWnd && FromHandle(hWnd) == this)
        hWnd->setProperty(kWndPropertyWindow, QVariant());
    // Called while m_hWnd is still set, so an override can still reach the widget.
    PreDetachWidget();
    m_hWnd = nullptr;
    if (hWnd) {
        const auto it = m_filters.find(hWnd);
        if (it != m_filters.end()) {
            // The guarded pointer is copied out before the erase destroys the map entry. It is
            // null if the filter object has already been deleted.
            QPointer<Qt2MfcEventFilter> pFilter = it->second;
            m_filters.erase(it);
            if (pFilter) {
                // deleteLater leaves the filter object alive until control returns to the event
                // loop, so it is taken off the widget and unlinked from the window right away.
                hWnd->removeEventFilter(pFilter);
                pFilter->Unlink();
                pFilter->deleteLater();
            }
        }
    }
    m_pChildWidget = nullptr;
    m_pContainerWidget = nullptr;
    return hWnd;
}

// Covers the filters of all widgets in the map, where Detach handles only that of m_hWnd. Qt takes
// a filter off the objects it watches when the filter is destroyed, so no removeEventFilter is
// needed here.
void CWnd::RemoveEventFilters()
{
    for (auto& entry : m_filters) {
        if (entry.second) {
            entry.second->Unlink();
            entry.second->deleteLater();
        }
    }
    m_filters.clear();
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent)
        return FALSE;
    QWidget* hWnd = qm::GetDlgItem(pParent->m_hWnd, int(nID));
    if (!hWnd)
        return FALSE;
    Attach(hWnd);
    // Runs after Attach, so an override finds m_hWnd, the container and the kind already set.
    PreSubclassWidget();
    // Attach finds no parent when the control sits in a plain container widget that has no window
    // object. The window passed in then becomes the parent.
    if (!m_pParentWnd)
        SetParentWnd(pParent);
    pParent->RegisterChild(nID, this);
    return TRUE;
}

void CWnd::PreSubclassWidget() { }

void CWnd::PreDetachWidget() { }

// The count leaves 0 only once a widget is bound, so a call that comes too early does not use up
// the one initialisation.
void CWnd::InitOnce()
{
    if (m_hWnd && m_nInitCount == 0)
        m_nInitCount = 1;
}

// --- Creation and destruction ---------------------------------------------------------------------

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // The rectangle's edges become a position and a size: left 10 and right 110 give x 10 and
    // width 100. WS_CHILD is added whether or not the caller passed it.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr, nID,
        pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr, nID,
        lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
    int y, int nWidth, int nHeight, QWidget* hWndParent, UINT_PTR nIDorHMenu, LPVOID lpParam)
{
    // All arguments go through this structure so that PreCreateWindow can change them. The code
    // after that call must read cs, not the parameters, or such changes would be lost; even the
    // control id is taken back from cs.hMenu.
    CREATESTRUCT cs;
    cs.lpCreateParams = lpParam;
    cs.hMenu = nIDorHMenu;
    cs.hwndParent = hWndParent;
    cs.cy = nHeight;
    cs.cx = nWidth;
    cs.y = y;
    cs.x = x;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    // PostNcDestroy is the hook in which a window class may delete its own object, so no member
    // may be touched between that call and the return.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }

    QWidget* pParentWidget = cs.hwndParent;
    // The widget's parent and the window object's parent can differ. A parent that is no view
    // window is replaced here by what FindMdiSubWindow answers, while SetParentWnd below still
    // goes by cs.hwndParent.
    if (pParentWidget && !IsViewWindow(pParentWidget))
        pParentWidget = FindMdiSubWindow(pParentWidget);
    const CRect rect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    const UINT nID = UINT(cs.hMenu);

    if (!CreateWidget(pParentWidget, rect, DWORD(cs.style), cs.lpszName, nID))
        return FALSE;
    // CreateWidget delivers its result in these two members: the child widget for a control, the
    // container for a window of its own. An override that answers TRUE must have set at least one
    // of them.
    if (!m_pChildWidget && !m_pContainerWidget)
        return FALSE;

    m_bOwnsWidget = TRUE;
    if (m_pChildWidget) {
        // The id and kind are stamped before any handler runs, so lookups by id and the text
        // functions already recognise the control from OnCreate on.
        qm::SetDlgCtrlID(m_pChildWidget, ControlID { nID, m_nKind });
        BindWidget(m_pChildWidget);
        // A created control has the widget it was made in as its container, not itself.
        m_pContainerWidget = pParentWidget;
    } else {
        BindWidget(m_pContainerWidget);
    }
    SetWindowLongA(m_hWnd, GWL_STYLE, cs.style);

    SetParentWnd(FromHandle(cs.hwndParent));
    // Registered before OnCreate, so code run from that handler can already find this window in
    // its parent by id.
    if (m_pParentWnd)
        m_pParentWnd->RegisterChild(nID, this);
    if (m_pChildWidget)
        InitOnce();

    // OnCreate refuses the window by answering -1, but a handler may also destroy it and still
    // answer something else. That is why m_hWnd is tested again after OnCreate and once more after
    // OnSize.
    bool bCreated = OnCreate(&cs) != -1;
    if (bCreated && m_hWnd) {
        CRect client;
        GetClientRect(&client);
        // Sent before the window is made visible, so its contents are laid out when it first
        // appears. A client area of 300 by 200 gives OnSize(0, 300, 200).
        OnSize(0, client.Width(), client.Height());
    }
    if (bCreated && m_hWnd) {
        if (!IsWindow(m_hWnd))
            WndPrintNotAWindow();
        m_hWnd->setVisible((DWORD(cs.style) & WS_VISIBLE) != 0);
        return TRUE;
    }

    // Creation aborted: the widget goes, the window forgets it.
    QWidget* pMade = m_pChildWidget ? m_pChildWidget : m_pContainerWidget;
    // If a handler has already destroyed the window, Detach has cleared both pointers and there is
    // nothing left to delete. Otherwise deleteLater keeps the widget alive until control is back
    // in the event loop.
    if (pMade)
        pMade->deleteLater();
    // The parent entry and the widget's property are undone before the members are cleared, since
    // both are reached through those members.
    if (m_pParentWnd)
        m_pParentWnd->UnregisterChild(this);
    if (m_hWnd && FromHandle(m_hWnd) == this)
        m_hWnd->setProperty(kWndPropertyWindow, QVariant());
    m_pChildWidget = nullptr;
    SetParentWnd(nullptr);
    m_hWnd = nullptr;
    m_pContainerWidget = nullptr;
    m_bOwnsWidget = FALSE;
    return FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

// A plain CWnd has no widget to make, so CreateEx fails on it. A class that can be created
// overrides this and leaves its widget in m_pChildWidget or m_pContainerWidget.
BOOL CWnd::CreateWidget(QWidget*, const CRect&, DWORD, LPCTSTR, UINT)
{
    return FALSE;
}

void CWnd::PostNcDestroy() { }

void CWnd::DestroyOrPostNcDestroy()
{
    if (m_hWnd)
        DestroyWindow();
    else
        PostNcDestroy();
}

BOOL CWnd::IsFrameWnd() const
{
    return const_cast<CWnd*>(this)->AsFrameWnd() != nullptr;
}

// For the destructors of derived classes. Called there, while the object still has its derived
// type, virtual calls reach that class's own steps; once ~CWnd runs, they would stop at this
// class.
void CWnd::DestroyOnDelete()
{
    if (!IsInsertAfterMarker() && m_hWnd)
        DestroyWindow();
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    PreDetachWidget();
    OnDestroy();
    BOOL bResult = FALSE;
    // The handle is tested again because OnDestroy may have detached the widget. For a widget the
    // window does not own, the answer is FALSE even though the window is detached from it below.
    if (m_bOwnsWidget && m_hWnd)
        bResult = qm::DestroyWindow(m_hWnd);
    DestroyChildren();
    Detach();
    return bResult;
}

void CWnd::DestroyChildren()
{
    while (!m_childMap.empty()) {
        const auto it = m_childMap.begin();
        CWnd* pChild = it->second;
        // The entry goes before the child is called, because OnDestroy may itself change the map.
        // Fetching begin() anew in each round keeps the loop valid whatever the child removes.
        m_childMap.erase(it);
        if (!pChild)
            continue;
        pChild->OnDestroy();
        pChild->Detach();
        pChild->SetParentWnd(nullptr);
        // GetDlgItem marks the wrappers it makes as temporary, and those are deleted here. Other
        // children belong to whoever made them and are only detached.
        if (pChild->m_bTemporary)
            delete pChild;
    }
}

// A kind of 0 asks for the kind to be worked out from the widget's class; any other kind is
// stamped as given. So a QListWidget passed with 0 becomes kind::ListBox with style 0x40, the same
// result as passing kind::ListBox outright.
void CWnd::SetControlId(QObject* pObject, UINT nID, UINT nKind)
{
    if (!pObject)
        return;
    auto* pWidget = qobject_cast<QWidget*>(pObject);
    DWORD dwStyle = 0;
    if (nKind == 0 && pWidget) {
        struct WidgetKindRule
        {
            bool (*matches)(QWidget*);
            UINT nKind;
            DWORD dwStyle;
        };
        // First match wins: a QLabel is also a QFrame, an editable combo box also a QComboBox.
        // The framework's own widget classes are known by name, so they carry Q_OBJECT.
        static const WidgetKindRule kRules[] = {
            { [](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; }, kind::Edit, 0 },
            { [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; }, kind::Static, 0 },
            { [](QWidget* w) { return w->inherits("qm::QMQtStaticColor"); }, kind::StaticColor, 0 },
            { [](QWidget* w) { return w->inherits("qm::QMQtEditComboBox"); }, kind::EditComboBox, 0x200 },
            { [](QWidget* w) { return qobject_cast<QComboBox*>(w) != nullptr; }, kind::ComboBox, 0x200 },
            { [](QWidget* w) { return qobject_cast<QCheckBox*>(w) != nullptr; }, kind::CheckBox, 0 },
            { [](QWidget* w) { return qobject_cast<QPushButton*>(w) != nullptr; }, kind::Button, 0 },
            { [](QWidget* w) { return qobject_cast<QSpinBox*>(w) != nullptr; }, kind::SpinBox, 0 },
            { [](QWidget* w) { return qobject_cast<QDoubleSpinBox*>(w) != nullptr; }, kind::DoubleSpinBox,
                0 },
            { [](QWidget* w) { return qobject_cast<QProgressBar*>(w) != nullptr; }, kind::ProgressBar, 0 },
            { [](QWidget* w) { return qobject_cast<QToolButton*>(w) != nullptr; }, kind::Button, 0 },
            { [](QWidget* w) { return qobject_cast<QTabWidget*>(w) != nullptr; }, kind::Tabs, 0 },
            { [](QWidget* w) { return qobject_cast<QListWidget*>(w) != nullptr; }, kind::ListBox, 0x40 },
            { [](QWidget* w) { return qobject_cast<QTreeWidget*>(w) != nullptr; }, kind::TreeCtrl, 0 },
            { [](QWidget* w) { return qobject_cast<QTableWidget*>(w) != nullptr; }, kind::ListCtrl, 0 },
            { [](QWidget* w) { return qobject_cast<QScrollBar*>(w) || w->inherits("qm::QMQtScrollBar"); },
                kind::ScrollBar, 0 },
            { [](QWidget* w) { return qobject_cast<QSlider*>(w) != nullptr; }, kind::Slider, 0 },
            { [](QWidget* w) { return qobject_cast<QFrame*>(w) != nullptr; }, kind::Static, 0 },
            { [](QWidget* w) { return w->inherits("qm::QMQtRadioButtonG"); }, kind::GroupedRadioButton, 0 },
            { [](QWidget* w) { return qobject_cast<QRadioButton*>(w) != nullptr; }, kind::RadioButton, 0 },
            { [](QWidget* w) { return qobject_cast<QGroupBox*>(w) != nullptr; }, kind::GroupBox, 0 },
        };
        // A widget that matches no rule stays kind::Widget. QListWidget, QTreeWidget and
        // QTableWidget are QFrames too, through QAbstractScrollArea, so a rule for such a class
        // has to stand before the QFrame one or it would end up as kind::Static.
        nKind = kind::Widget;
        for (const WidgetKindRule& rule : kRules) {
            if (rule.matches(pWidget)) {
                nKind = rule.nKind;
                dwStyle = rule.dwStyle;
                break;
            }
        }
    } else if (nKind == kind::ComboBox || nKind == kind::EditComboBox) {
        dwStyle = 0x200;
    } else if (nKind == kind::ListBox) {
        dwStyle = 0x40;
    }
    qm::SetDlgCtrlID(pObject, ControlID { nID, nKind });
    // Skipped when no style was chosen, so such a widget keeps the style it has.
    if (dwStyle && pWidget)
        SetWindowLongA(pWidget, GWL_STYLE, LONG(dwStyle));
}

// --- Children ------------------------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int nID)
{
    if (!m_hWnd)
        return nullptr;
    // The search goes from the registered child to an object already bound to the widget, and only
    // then makes a wrapper to suit the control's kind. The wrapper is registered, so the next call
    // for this id stops here and answers the same object. The parent deletes it in
    // DestroyChildren; the caller must not.
    if (CWnd* pChild = FindChild(UINT(nID)))
        return pChild;
    QWidget* hChild = qm::GetDlgItem(m_hWnd, nID);
    ControlID id;
    // The stamped control id supplies the kind that selects the wrapper, so a widget without one
    // gives null.
    if (!hChild || !HasControlID(hChild) || GetControlIDProperty(hChild, id) != 0)
        return nullptr;
    if (CWnd* pBound = FromHandle(hChild))
        return pBound;
    // The factories have to be in place before CreateControlWrapper looks for one.
    EnsureFrameworkControlsRegistered();
    CWnd* pWrapper = CreateControlWrapper(id.nKind);
    if (!pWrapper)
        return nullptr;
    pWrapper->BindWidget(hChild);
    pWrapper->m_nKind = id.nKind;
    pWrapper->m_pChildWidget = hChild;
    pWrapper->m_pContainerWidget = m_pContainerWidget;
    RegisterChild(UINT(nID), pWrapper);
    CWnd* pParent = FromHandle(hChild->parentWidget());
    // The widget's direct parent may be a plain container without a window object; the object
    // bound to this window's container then serves as parent.
    pWrapper->SetParentWnd(pParent ? pParent : FromHandle(m_pContainerWidget));
    pWrapper->InitOnce();
    pWrapper->PreSubclassWidget();
    pWrapper->m_bTemporary = TRUE;
    return pWrapper;
}

void CWnd::GetDlgItem(int nID, QWidget** phWnd)
{
    if (!phWnd)
        return;
    CWnd* pChild = GetDlgItem(nID);
    *phWnd = pChild ? pChild->m_hWnd : nullptr;
}

CWnd* CWnd::FindChild(UINT nID) const
{
    if (!m_hWnd)
        return nullptr;
    const auto it = m_childMap.find(nID);
    return it != m_childMap.end() ? it->second : nullptr;
}

// Searches depth first: a child widget is tested, then its whole subtree, before its next sibling,
// so among duplicate ids the first in that order is answered. With bOnlyPerm, a matching widget
// without a window object is passed over and the search goes on below it.
CWnd* CWnd::GetDescendantWindow(QWidget* hWnd, int nID, BOOL bOnlyPerm) const
{
    if (!hWnd)
        return nullptr;
    for (QObject* pObject : hWnd->children()) {
        if (!pObject->isWidgetType())
            continue;
        auto* pChild = static_cast<QWidget*>(pObject);
        if (qm::GetDlgCtrlID(pChild) == nID) {
            if (CWnd* pWnd = FromHandle(pChild))
                return pWnd;
            if (!bOnlyPerm)
                return CWnd::FromHandle(pChild);
        }
        if (CWnd* pFound = GetDescendantWindow(pChild, nID, bOnlyPerm))
            return pFound;
    }
    return nullptr;
}

// The map holds one window for each id. A second child with the same id takes over the entry, and
// the first is then no longer found by id nor reached by DestroyChildren.
void CWnd::RegisterChild(UINT nID, CWnd* pChild)
{
    if (pChild)
        m_childMap[nID] = pChild;
}

// Looks for the pointer instead of the id, so it works even when the child's id has changed since
// it was registered. It returns right after the erase, which has made the iterator invalid.
void CWnd::UnregisterChild(CWnd* pChild)
{
    for (auto it = m_childMap.begin(); it != m_childMap.end(); ++it) {
        if (it->second == pChild) {
            m_childMap.erase(it);
            return;
        }
    }
}

// The answer 0 means not registered here, so it cannot be told from a child registered under id 0.
UINT CWnd::GetChildId(const CWnd* pChild) const
{
    for (const auto& entry : m_childMap) {
        if (entry.second == pChild)
            return entry.first;
    }
    return 0;
}

int CWnd::GetDlgCtrlID() const
{
    if (m_pChildWidget)
        return qm::GetDlgCtrlID(m_pChildWidget);
    if (!m_hWnd)
        return 0;
    if (HasControlID(m_hWnd))
        return qm::GetDlgCtrlID(m_hWnd);
    // A property that was never set does not convert to a number, which leaves bOk false and gives
    // 0.
    bool bOk = false;
    const int nID = m_hWnd->property(kWndPropertyId).toInt(&bOk);
    return bOk ? nID : 0;
}

int CWnd::SetDlgCtrlID(int nID)
{
    if (m_pChildWidget) {
        ControlID id;
        if (!HasControlID(m_pChildWidget) || GetControlIDProperty(m_pChildWidget, id) != 0)
            return 0;
        const int nOldID = int(id.nID);
        qm::SetDlgCtrlID(m_pChildWidget, ControlID { UINT(nID), id.nKind });
        if (m_pParentWnd) {
            // The parent's map is keyed by id, so the entry has to move with it. After a change
            // from 100 to 200 the parent would otherwise still find this window under 100 and not
            // under 200.
            m_pParentWnd->UnregisterChild(this);
            m_pParentWnd->RegisterChild(UINT(nID), this);
        }
        return nOldID;
    }
    if (!m_hWnd)
        return 0;
    const int nOldID = GetDlgCtrlID();
    // A stamped control id is what GetDlgCtrlID reads: change it there.
    ControlID id;
    if (HasControlID(m_hWnd) && GetControlIDProperty(m_hWnd, id) == 0)
        qm::SetDlgCtrlID(m_hWnd, ControlID { UINT(nID), id.nKind });
    m_hWnd->setProperty(kWndPropertyId, nID);
    return nOldID;
}

// --- Text and controls ---------------------------------------------------------------------------------

namespace {

// The widget of a control of this window: the registered child's, else the descendant's.
QWidget* WndDlgItemWidget(CWnd* pWnd, int nID)
{
    if (CWnd* pChild = pWnd->FindChild(UINT(nID)))
        return pChild->GetSafeHwnd();
    return pWnd->GetSafeHwnd() ? qm::GetDlgItem(pWnd->GetSafeHwnd(), nID) : nullptr;
}

// The kind selects the property to read, and the cast then guards against a stamp that does not
// fit the widget's real class. When the cast fails or the kind is not listed, the answer is false
// and rString keeps its old value, so a caller that wants an empty string must empty it
// beforehand.
bool WndGetWidgetText(const QWidget* pWidget, UINT nKind, CString& rString)
{
    if (!pWidget)
        return false;
    if (IsViewWindow(pWidget)) {
        rString = CString(pWidget->windowTitle());
        return true;
    }
    QString text;
    if (nKind == kind::Button) {
        auto* pButton = qobject_cast<const QAbstractButton*>(pWidget);
        if (!pButton)
            return false;
        text = pButton->text();
    } else if (nKind == kind::ComboBox || nKind == kind::EditComboBox) {
        auto* pCombo = qobject_cast<const QComboBox*>(pWidget);
        if (!pCombo)
            return false;
        text = pCombo->currentText();
    } else if (nKind == kind::Edit) {
        auto* pEdit = qobject_cast<const QLineEdit*>(pWidget);
        if (!pEdit)
            return false;
        text = pEdit->text();
    } else if (nKind == kind::GroupBox) {
        auto* pGroup = qobject_cast<const QGroupBox*>(pWidget);
        if (!pGroup)
            return false;
        text = pGroup->title();
    } else if (nKind == kind::Static) {
        auto* pLabel = qobject_cast<const QLabel*>(pWidget);
        if (!pLabel)
            return false;
        text = pLabel->text();
    } else {
        return false;
    }
    rString = CString(text);
    return true;
}

void WndSetWidgetText(QWidget* pWidget, UINT nKind, const char* lpszString)
{
    if (!pWidget)
        return;
    // A null text is set as an empty one.
    const QString text = QString::fromUtf8(lpszString ? lpszString : "");
    // The blocker lives until the function returns, so that a text set by the program does not set
    // off handlers meant for the user's edits.
    CSignalBlocker blocker(pWidget);
    if (IsViewWindow(pWidget)) {
        pWidget->setWindowTitle(text);
    } else if (nKind == kind::Button || nKind == kind::CheckBox) {
        if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            pButton->setText(text);
    } else if (nKind == kind::EditComboBox) {
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
            pCombo->setCurrentText(text);
    } else if (nKind == kind::Edit) {
        if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
            pEdit->setText(text);
    } else if (nKind == kind::GroupBox) {
        if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
            pGroup->setTitle(text);
    } else if (nKind == kind::Static) {
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            pLabel->setText(text);
    }
}

// The button with the id among the window's descendants: a check box, else a radio button,
// else a push button.
QAbstractButton* WndFindButton(QWidget* pParent, int nID)
{
    // The kind is part of what is searched for, so each kind needs its own search. With a check
    // box and a push button both numbered 5, the check box is answered. FindChildByControlID
    // answers 0 when it has found a widget.
    for (UINT nKind : { kind::CheckBox, kind::RadioButton, kind::Button }) {
        QWidget* pFound = nullptr;
        if (FindChildByControlID(pParent, ControlID { UINT(nID), nKind }, pFound) == 0)
            return qobject_cast<QAbstractButton*>(pFound);
    }
    return nullptr;
}

} // namespace

void CWnd::GetWindowText(CString& rString) const
{
    WndGetWidgetText(m_hWnd, WndWidgetKind(m_hWnd, m_nKind), rString);
}

int CWnd::GetWindowTextLength() const
{
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    WndSetWidgetText(m_hWnd, WndWidgetKind(m_hWnd, m_nKind), lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString)
{
    // Emptied first because WndGetWidgetText leaves the string alone on failure; a missing control
    // then gives length 0 and not the caller's old text.
    rString.Empty();
    QWidget* pWidget = WndDlgItemWidget(this, nID);
    WndGetWidgetText(pWidget, WndWidgetKind(pWidget, 0), rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    QWidget* pWidget = WndDlgItemWidget(this, nID);
    WndSetWidgetText(pWidget, WndWidgetKind(pWidget, 0), lpszString);
}

// lpTrans tells only whether the control yielded a text, not whether that text is a number: "12px"
// gives 12 and "abc" gives 0, both with TRUE. A negative text wraps in the unsigned result, so
// "-5" comes back as 4294967291 and has to be cast to int.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL)
{
    QWidget* pWidget = WndDlgItemWidget(this, nID);
    CString text;
    const bool bFound = WndGetWidgetText(pWidget, WndWidgetKind(pWidget, 0), text);
    if (lpTrans)
        *lpTrans = bFound ? TRUE : FALSE;
    return UINT(std::atoi(text));
}

// The same bits can be written in two ways: 0xFFFFFFFF becomes "-1" when bSigned is set and
// "4294967295" when it is not.
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    CString text;
    if (bSigned)
        text.Format("%d", int(nValue));
    else
        text.Format("%u", nValue);
    SetDlgItemText(nID, text);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    // Only 0 and 1 are applied. The Win32 third state, 2, leaves the button as it is.
    if (nCheck > 1)
        return;
    if (QAbstractButton* pButton = WndFindButton(m_hWnd, nIDButton)) {
        CSignalBlocker blocker(pButton);
        pButton->setChecked(nCheck != 0);
    }
}

UINT CWnd::IsDlgButtonChecked(int nIDButton)
{
    QAbstractButton* pButton = WndFindButton(m_hWnd, nIDButton);
    // The value 2 stands for no such button. Callers should compare with 1, as
    // GetCheckedRadioButton does, because a plain test for nonzero would take a missing button for
    // a checked one.
    if (!pButton)
        return 2;
    return pButton->isChecked() ? 1 : 0;
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton)
{
    if (nIDFirstButton > nIDLastButton || !IsWindow(m_hWnd))
        return 0;
    // The ids the window's controls have, in ascending order, rather than every number between.
    std::vector<int> ids;
    for (QWidget* pWidget : m_hWnd->findChildren<QWidget*>()) {
        ControlID id;
        if (HasControlID(pWidget) && GetControlIDProperty(pWidget, id) == 0 && int(id.nID) >= nIDFirstButton
            && int(id.nID) <= nIDLastButton)
            ids.push_back(int(id.nID));
    }
    // findChildren lists widgets in tree order, so sorting is what makes the lowest id win: with
    // 12 and 10 both checked, the answer is 10.
    std::sort(ids.begin(), ids.end());
    for (int nID : ids) {
        if (IsDlgButtonChecked(nID) == 1)
            return nID;
    }
    return 0;
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    if (!IsWindow(m_hWnd))
        return;
    const QList<QWidget*> descendants = m_hWnd->findChildren<QWidget*>();
    for (QWidget* pWidget : descendants) {
        ControlID id;
        if (!HasControlID(pWidget) || GetControlIDProperty(pWidget, id) != 0 || id.nKind != kind::RadioButton)
            continue;
        if (int(id.nID) < nIDFirstButton || int(id.nID) > nIDLastButton)
            continue;
        if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
            CSignalBlocker blocker(pButton);
            // Switching auto-exclusion off lets the former choice be unchecked.
            const bool bExclusive = pButton->autoExclusive();
            pButton->setAutoExclusive(false);
            // For the range 10 to 12 with 11 chosen, 10 and 12 are unchecked and 11 is checked. A
            // chosen id outside the range leaves the whole range unchecked.
            pButton->setChecked(int(id.nID) == nIDCheckButton);
            pButton->setAutoExclusive(bExclusive);
        }
    }
}

// --- Geometry ------------------------------------------------------------------------------------------

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = m_hWnd ? CRect(0, 0, m_hWnd->width(), m_hWnd->height()) : CRect();
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (!lpRect || !IsWindow(m_hWnd))
        return;
    CRect rect(*lpRect);
    qm::GetWindowRect(m_hWnd, rect);
    *lpRect = rect;
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    if (lpPoint && m_hWnd)
        *lpPoint = CPoint(m_hWnd->mapToGlobal(QPoint(lpPoint->x, lpPoint->y)));
}

namespace {

// The rectangle moved so that its top-left corner is the given point; its size stays.
CRect WndRectAt(const RECT& rect, const QPoint& topLeft)
{
    // The rectangle (10, 10, 60, 30) put at the point (110, 210) becomes (110, 210, 160, 230).
    return CRect(topLeft.x(), topLeft.y(), topLeft.x() + (rect.right - rect.left),
        topLeft.y() + (rect.bottom - rect.top));
}

} // namespace

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (lpRect && m_hWnd)
        *lpRect = WndRectAt(*lpRect, m_hWnd->mapToGlobal(QPoint(lpRect->left, lpRect->top)));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    if (lpPoint && m_hWnd)
        *lpPoint = CPoint(m_hWnd->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y)));
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (lpRect && m_hWnd)
        *lpRect = WndRectAt(*lpRect, m_hWnd->mapFromGlobal(QPoint(lpRect->left, lpRect->top)));
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL)
{
    SetWidgetFrameRect(m_hWnd, CRect(x, y, x + nWidth, y + nHeight));
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        MoveWindow(
            lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    if (!m_hWnd)
        return FALSE;
    // A control is placed in its parent's coordinates and is finished here. The flags for showing
    // and hiding and the insert-after window count only on the path below.
    if (m_pChildWidget) {
        const QRect current = m_pChildWidget->geometry();
        const QPoint pos = (nFlags & SWP_NOMOVE) ? current.topLeft() : QPoint(x, y);
        const QSize size = (nFlags & SWP_NOSIZE) ? current.size() : QSize(cx, cy);
        m_pChildWidget->setGeometry(QRect(pos, size));
        return TRUE;
    }
    QWidget* pWidget = m_pContainerWidget ? m_pContainerWidget : m_hWnd;
    // The frame rectangle includes title bar and borders, and SetWidgetFrameRect takes one too.
    // Reading geometry() here instead would leave the frame out, so a call with SWP_NOMOVE would
    // shift the window by the size of its frame.
    const QRect frame = pWidget->frameGeometry();
    const QPoint pos = (nFlags & SWP_NOMOVE) ? frame.topLeft() : QPoint(x, y);
    const QSize size = (nFlags & SWP_NOSIZE) ? frame.size() : QSize(cx, cy);
    SetWidgetFrameRect(pWidget, CRect(QRect(pos, size)));
    if (nFlags & SWP_SHOWWINDOW)
        pWidget->show();
    if (nFlags & SWP_HIDEWINDOW)
        pWidget->hide();
    // Of the four insert-after markers only wndTop has an effect here, and it is recognised by its
    // address.
    if (pWndInsertAfter == &wndTop && !(nFlags & SWP_NOZORDER))
        pWidget->raise();
    return TRUE;
}

QByteArray CWnd::SaveGeometry() const
{
    return m_hWnd ? m_hWnd->saveGeometry() : QByteArray();
}

BOOL CWnd::RestoreGeometry(const QByteArray& geometry)
{
    return (m_hWnd && m_hWnd->restoreGeometry(geometry)) ? TRUE : FALSE;
}

void CWnd::RepositionBars(
    UINT, UINT, UINT, UINT nFlag, LPRECT lpRectParam, LPCRECT lpRectClient, BOOL bStretch)
{
    // The mask drops bit 0x8000, so 1 and 0x8001 both go on. Any other value returns with the
    // caller's rectangle untouched.
    if ((nFlag & ~0x8000u) != 1 || !lpRectParam)
        return;
    // Without stretching the result is an empty rectangle. With it, the result is the whole given
    // area, or the window's client area when none was given, as nothing is subtracted for bars.
    if (!bStretch) {
        *lpRectParam = CRect();
        return;
    }
    if (lpRectClient)
        *lpRectParam = *lpRectClient;
    else
        GetClientRect(lpRectParam);
}

// --- State -------------------------------------------------------------------------------------------------

BOOL CWnd::ShowWindow(int nCmdShow)
{
    // This only logs. A control goes on to the second switch below; a null widget alone ends the
    // call.
    if (!IsWindow(m_hWnd))
        WndPrintNotAWindow();
    if (!m_hWnd)
        return FALSE;
    if (IsViewWindow(m_hWnd)) {
        switch (nCmdShow) {
        case SW_HIDE:
            m_hWnd->hide();
            return TRUE;
        case SW_SHOWNORMAL:
        case SW_SHOW:
            m_hWnd->show();
            return TRUE;
        case SW_SHOWMINIMIZED:
            m_hWnd->show();
            m_hWnd->showMinimized();
            return TRUE;
        case SW_MINIMIZE:
            m_hWnd->showMinimized();
            return TRUE;
        case SW_SHOWMAXIMIZED: {
            // The place is stored before the window is maximised, since afterwards GetWindowRect
            // would give the maximised frame. SW_RESTORE moves the window back to it.
            CRect rect;
            qm::GetWindowRect(m_hWnd, rect);
            m_rectNormal = rect;
            m_hWnd->showMaximized();
            return TRUE;
        }
        // The no-activate codes show without activating, as their names say: activating would take
        // the focus from the window the user is working in (palettes and consoles shown beside it).
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            WndShowWithoutActivating(m_hWnd, false);
            return TRUE;
        case SW_SHOWMINNOACTIVE:
            WndShowWithoutActivating(m_hWnd, true);
            return TRUE;
        case SW_RESTORE:
            // The window leaves the maximised or minimised state before it takes its old place.
            if (m_hWnd->isMaximized() || m_hWnd->isMinimized())
                m_hWnd->showNormal();
            // The rectangle is empty when no place was stored, and the position that showNormal
            // gave then stands.
            if (!m_rectNormal.IsRectEmpty())
                MoveWindow(m_rectNormal.left, m_rectNormal.top, m_rectNormal.Width(), m_rectNormal.Height());
            m_hWnd->activateWindow();
            return TRUE;
        default:
            return FALSE;
        }
    }
    // Controls have no minimised or maximised state, so those codes fall to the default and answer
    // FALSE. The no-activate codes give up the keyboard focus instead, and SW_RESTORE only takes
    // it.
    switch (nCmdShow) {
    case SW_HIDE:
        m_hWnd->hide();
        return TRUE;
    case SW_SHOWNORMAL:
    case SW_SHOW:
        m_hWnd->show();
        return TRUE;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        m_hWnd->show();
        m_hWnd->clearFocus();
        return TRUE;
    case SW_SHOWMINNOACTIVE:
        m_hWnd->clearFocus();
        return TRUE;
    case SW_RESTORE:
        m_hWnd->setFocus();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return qm::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return (m_hWnd && m_hWnd->isEnabled()) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const
{
    return (m_hWnd && m_hWnd->isVisible()) ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const
{
    return (m_hWnd && m_hWnd->isMinimized()) ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const
{
    return (m_hWnd && m_hWnd->isMaximized()) ? TRUE : FALSE;
}

DWORD CWnd::GetStyle() const
{
    return DWORD(GetWindowLong(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return DWORD(GetWindowLong(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyWindowStyle(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyWindowStyle(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ContinueModal()
{
    return (m_nFlags & WF_CONTINUEMODAL) ? TRUE : FALSE;
}

// The result is stored before the flag is cleared, so a loop that sees the flag down finds the
// result ready. The empty message then gives a waiting event loop something to wake up for, after
// which ContinueModal answers FALSE. A second call replaces the result but posts nothing more.
void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~DWORD(WF_CONTINUEMODAL);
        qm::PostMessage(m_hWnd, 0, 0, 0);
    }
}

// --- Painting
// ------------------------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL)
{
    if (IsWindow(m_hWnd))
        Update();
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL)
{
    if (lpRect)
        UpdateRect(CRect(*lpRect));
    else
        Update();
}

void CWnd::UpdateRect(const CRect& rect)
{
    if (m_hWnd)
        m_hWnd->update(rect.ToQRect());
}

void CWnd::Update()
{
    if (m_hWnd)
        m_hWnd->update();
}

// This only schedules a repaint, as Update does. Code that needs the pixels on return has to call
// RedrawWindow with RDW_INVALIDATE and RDW_UPDATENOW.
void CWnd::UpdateWindow()
{
    Update();
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, const void* prgnUpdate, UINT flags)
{
    QWidget* pWidget = m_pChildWidget ? m_pChildWidget : m_hWnd;
    if (!pWidget)
        return FALSE;
    // A call with a region, or without RDW_INVALIDATE, paints nothing but still counts as done.
    if (prgnUpdate || !(flags & RDW_INVALIDATE))
        return TRUE;
    // Qt's repaint() paints before it returns, while update() queues a paint event and merges it
    // with others pending.
    const bool bNow = (flags & RDW_UPDATENOW) != 0;
    if (lpRectUpdate) {
        const QRect rect = CRect(*lpRectUpdate).ToQRect();
        bNow ? pWidget->repaint(rect) : pWidget->update(rect);
    } else {
        bNow ? pWidget->repaint() : pWidget->update();
    }
    return TRUE;
}

CDC* CWnd::GetDC()
{
    // While the window paints, its paint context serves.
    if (CDC* pPaintDC = CDC::FindPaintDC(this))
        return pPaintDC;
    // Further calls share the one context and are counted. The call that creates it leaves the
    // count at 0, so the count is the number of extra users, not of all users.
    if (m_pDC) {
        ++m_nDCNesting;
        return m_pDC;
    }
    // A context of its own for each window: two painters cannot share one device.
    m_pDC = CDC::CreateScratchDC(this);
    m_nDCNesting = 0;
    return m_pDC;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    // Only this window's own context is released: deleting a context handed out by another window
    // would leave that window pointing at freed memory.
    if (!pDC || pDC->IsPaintContext() || pDC != m_pDC)
        return 1;
    // Three GetDC calls leave the count at 2. The first two releases bring it to 1 and then 0, and
    // the third deletes the context, so each GetDC needs its own ReleaseDC.
    if (m_nDCNesting > 0) {
        --m_nDCNesting;
        return 1;
    }
    delete m_pDC;
    m_pDC = nullptr;
    return 1;
}

// --- Focus, capture, activation ----------------------------------------------------------------------------

CWnd* CWnd::SetFocus()
{
    return FromHandle(qm::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(QApplication::focusWidget());
}

CWnd* CWnd::SetCapture()
{
    CWnd* pPrevious = gWndCapture;
    gWndCapture = this;
    return pPrevious;
}

CWnd* CWnd::GetCapture()
{
    return gWndCapture;
}

BOOL CWnd::ReleaseCapture()
{
    // Clears the capture whichever window holds it.
    gWndCapture = nullptr;
    return TRUE;
}

CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(QApplication::activeWindow());
}

CWnd* CWnd::GetLastActivePopup() const
{
    return FromHandle(qm::GetLastActivePopup(m_hWnd));
}

// Compares the active window with the last active popup of the top-level parent, so a dialog open
// over a frame still counts as that frame being active. When the popup has no window object, the
// answer is TRUE only if the active window has none either.
BOOL CWnd::IsTopParentActive() const
{
    const CWnd* pTop = GetTopLevelParent();
    // GetTopLevelParent answers null for a window without a parent, and such a window is its own
    // top.
    if (!pTop)
        pTop = this;
    CWnd* pPopup = pTop->GetLastActivePopup();
    CWnd* pActive = GetActiveWindow();
    return (pPopup ? pActive == pPopup : pActive == nullptr) ? TRUE : FALSE;
}

void CWnd::BringWindowToTop()
{
    qm::BringWindowToTop(m_hWnd);
}

void CWnd::SetCursor(CCursor* pCursor)
{
    if (pCursor && m_hWnd)
        pCursor->SetCursor(m_hWnd);
}

// --- Parents -----------------------------------------------------------------------------------------------

CWnd* CWnd::GetOwner() const
{
    // An explicit owner comes before the parent. If the owner's widget has no window object any
    // more, the answer is null and not the parent.
    if (m_pOwnerWidget)
        return FromHandle(m_pOwnerWidget);
    return m_pParentWnd;
}

void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    // The owner's widget is kept, not its window object, and GetOwner looks the object up anew on
    // each call. An owner without a widget is therefore the same as none, and the parent answers.
    m_pOwnerWidget = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
}

// The walk starts at the parent, so a window without one gets null and not itself. The depth limit
// ends the walk if the chain should form a cycle, which would otherwise hang the caller.
CWnd* CWnd::GetTopLevelParent() const
{
    CWnd* pTop = m_pParentWnd;
    for (int depth = 0; pTop && pTop->m_pParentWnd && depth < kWndMaxParentDepth; ++depth)
        pTop = pTop->m_pParentWnd;
    return pTop;
}

// Looks only above this window: a frame asking for its parent frame gets the next frame outside
// it, never itself. GetTopLevelFrameWnd relies on this to make progress.
CWnd* CWnd::GetParentFrameWnd() const
{
    if (!m_hWnd)
        return nullptr;
    CWnd* pParent = m_pParentWnd;
    for (int depth = 0; pParent && depth < kWndMaxParentDepth; ++depth, pParent = pParent->m_pParentWnd) {
        if (pParent->IsFrameWnd())
            return pParent;
    }
    return nullptr;
}

// Climbs from frame to enclosing frame until there is none outside: for a view in a child frame
// inside a main frame it answers the main frame. A frame without an outer frame answers itself.
CWnd* CWnd::GetTopLevelFrameWnd() const
{
    CWnd* pFrame = IsFrameWnd() ? const_cast<CWnd*>(this) : GetParentFrameWnd();
    for (int depth = 0; pFrame && depth < kWndMaxParentDepth; ++depth) {
        CWnd* pOuter = pFrame->GetParentFrameWnd();
        if (!pOuter)
            break;
        pFrame = pOuter;
    }
    return pFrame;
}

CFrameWnd* CWnd::GetParentFrame() const
{
    CWnd* pFrame = GetParentFrameWnd();
    return pFrame ? pFrame->AsFrameWnd() : nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    CWnd* pFrame = GetTopLevelFrameWnd();
    return pFrame ? pFrame->AsFrameWnd() : nullptr;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(qm::GetWindow(m_hWnd, nCmd));
}

// --- Timers ------------------------------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    // Setting a timer under an id already in use replaces it. The old timer goes first, so it has
    // stopped even when the new one fails to start and the answer is 0.
    m_timers.erase(nIDEvent);
    auto pTimer = std::make_unique<CWndTimer>(this, nIDEvent);
    if (!pTimer->Start(nElapse, lpfnTimer))
        return 0;
    m_timers[nIDEvent] = std::move(pTimer);
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    // Erasing the entry destroys the timer object the map owns. The number of entries erased is 0
    // or 1, so an unknown id answers FALSE.
    return m_timers.erase(nIDEvent) ? TRUE : FALSE;
}

// --- Font and message boxes --------------------------------------------------------------------------------

void CWnd::SetFont(CFont* pFont, BOOL)
{
    // The window keeps the pointer, while the widget gets a QFont built from the record as it is
    // now, so a later change to the font object does not reach the widget by itself. A null font
    // clears the pointer and leaves the widget's font alone.
    m_pFont = pFont;
    if (pFont && m_hWnd)
        m_hWnd->setFont(LogFontToQFont(pFont->GetLogFontRecord(), m_hWnd));
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // A null caption falls back on the application's name, or on Qt's display name when there is
    // no application object. An empty caption is not null and is used as given.
    CString caption;
    if (lpszCaption)
        caption = lpszCaption;
    else if (CWinApp* pApp = AfxGetApp())
        caption = pApp->GetAppName();
    else
        caption = CString(QGuiApplication::applicationDisplayName());
    return qm::MessageBox(m_hWnd, lpszText, caption, nType);
}

// --- Scroll bars -------------------------------------------------------------------------------------------

CScrollBar* CWnd::GetScrollBarCtrl(int) const
{
    // A plain window has no scroll bar objects, so the position functions below answer their
    // defaults and the setters do nothing. A class with scroll bars overrides this to make them
    // work.
    return nullptr;
}

// Hiding empties the range and disables the bar, while showing only enables it again. The range is
// not remembered, so the caller has to set it after showing the bar once more.
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    const UINT bars[2] = { UINT(SB_HORZ), UINT(SB_VERT) };
    for (UINT bar : bars) {
        if (nBar != bar && !(nBar == UINT(SB_BOTH)))
            continue;
        if (CScrollBar* pBar = GetScrollBarCtrl(int(bar))) {
            if (!bShow)
                pBar->SetScrollRange(0, 0);
            pBar->EnableWindow(bShow);
        }
    }
}

int CWnd::GetScrollPos(int nBar) const
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    return pBar ? pBar->GetScrollPos() : 0;
}

// The limit is the upper end of the range; the lower end is read and dropped. Both start at 0,
// which is the answer if neither source writes a range.
int CWnd::GetScrollLimit(int nBar) const
{
    int nMin = 0;
    int nMax = 0;
    if (CScrollBar* pBar = GetScrollBarCtrl(nBar))
        pBar->GetScrollRange(&nMin, &nMax);
    else
        qm::GetScrollRange(m_hWnd, nBar, &nMin, &nMax);
    return nMax;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    return pBar ? pBar->SetScrollPos(nPos, bRedraw) : 1;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    if (CScrollBar* pBar = GetScrollBarCtrl(nBar))
        pBar->SetScrollRange(nMinPos, nMaxPos, bRedraw);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    return pBar ? pBar->SetScrollInfo(lpScrollInfo, bRedraw) : FALSE;
}

// Empty in the base class; a window with values to exchange with its controls overrides it.
void CWnd::DoDataExchange(CDataExchange*) { }

} // namespace qm
