/*
 * Runs dialogs whose Qt window comes from a factory registered for the dialog object, so
 * RegisterUiFactory has to be called before Create or DoModal. BuildWindow has the factory make
 * the window and binds it; OnInitDialog then gives the buttons their ids, connects them and the
 * sliders, and loads the variables into the controls. OnOK, OnCancel and OnClose all end in
 * EndDialog, which stores the result and closes the window. DoModal waits for that, destroys the
 * window and answers the stored result.
 */
#include "framework/windows/dialog.h"

#include "framework/controls/edit.h"
#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/winapi/keycodes.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/cursor.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>

#include <algorithm>
#include <mutex>

namespace qm {

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// Stands for a dialog constructed with only a parent. It is not 0, so DoModal does not turn such a
// dialog away.
constexpr UINT_PTR kDialogNoTemplate = 0xFFFF;
constexpr int kDialogMaxSize = 16777215; // QWIDGETSIZE_MAX

// The MFC ids of the button box's standard buttons, in ascending order of the Qt value.
struct DialogButtonId
{
    QDialogButtonBox::StandardButton button;
    UINT nID;
};
constexpr DialogButtonId kDialogButtonIds[] = {
    { QDialogButtonBox::Ok, IDOK },
    { QDialogButtonBox::Yes, IDYES },
    { QDialogButtonBox::No, IDNO },
    { QDialogButtonBox::Abort, IDABORT },
    { QDialogButtonBox::Retry, IDRETRY },
    { QDialogButtonBox::Ignore, IDIGNORE },
    { QDialogButtonBox::Close, IDCLOSE },
    { QDialogButtonBox::Cancel, IDCANCEL },
};

} // namespace

// --- QMQtFormWidget --------------------------------------------------------------------------------

QMQtFormWidget::QMQtFormWidget(QMQtUI* pUi, QWidget* pParent)
    : QWidget(pParent)
    , QMQtFormWidgetBase(pUi)
{
    // Without a UI object the widget simply stays empty.
    if (m_pUi)
        m_pUi->setupUi(this);
}

QMQtFormWidget::~QMQtFormWidget() = default;

// --- QMQtDialog ------------------------------------------------------------------------------------

QMQtDialog::QMQtDialog(QMQtDialogUI* pUi, QWidget* pParent, CDialog* pDialog)
    : QDialog(pParent, Qt::WindowFlags())
    , QMQtFormWidgetBase(pUi)
    , m_pDialog(pDialog)
{
    if (m_pUi)
        m_pUi->setupUi(this);
    // Removes the "?" button from the title bar. It comes after setupUi so that the generated
    // setup cannot bring the flag back.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QMQtDialog::~QMQtDialog()
{
    // Releases the UI object while the window and its child widgets still exist; the QDialog base
    // class deletes the children only afterwards.
    m_pUi.reset();
}

CDialog* QMQtDialog::GetDialog() const
{
    return static_cast<CDialog*>(m_pDialog.data());
}

QMQtDialogUI* QMQtDialog::GetDialogUi() const
{
    // Null when the window has no UI object or one of another type, so callers have to check
    // before asking for the button box.
    return dynamic_cast<QMQtDialogUI*>(const_cast<QMQtUI*>(GetUi()));
}

// accept and reject do nothing, so that Qt's own ways of ending a dialog, such as its Escape
// handling, cannot close it past OnOK and OnCancel. EndDialog closes the window with done, which
// does not depend on them.
void QMQtDialog::accept() { }

void QMQtDialog::reject() { }

CWnd* ParentOrMainWnd(CWnd* pWnd)
{
    return pWnd ? pWnd : AfxGetMainWnd();
}

// --- The registry -------------------------------------------------------------------------------------

CDialogFactoryRegistry& CDialogFactoryRegistry::Instance()
{
    static CDialogFactoryRegistry registry;
    return registry;
}

int CDialogFactoryRegistry::Register(DialogUiFactory factory)
{
    // Keys only count up, so the key of a removed factory is not given to a later one.
    const int nKey = m_nNextKey++;
    m_factories.insert(nKey, std::move(factory));
    return nKey;
}

const DialogUiFactory* CDialogFactoryRegistry::Find(int nKey) const
{
    const auto it = m_factories.constFind(nKey);
    // An entry holding an empty function counts as missing. The pointer leads into the container,
    // so use it at once and do not keep it across Register or Remove.
    return it != m_factories.constEnd() && *it ? &*it : nullptr;
}

void CDialogFactoryRegistry::Remove(int nKey)
{
    m_factories.remove(nKey);
}

// --- CDialog -----------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_MESSAGE(WM_SETFONT, HandleSetFont)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(int(nIDTemplate))
    , m_nTemplateName(UINT_PTR(nIDTemplate & 0xFFFF))
{
    // The template name keeps only the low 16 bits of the id, while the help id keeps all of it:
    // 0x12345 gives 0x2345 and 0x12345.
    SetParentWnd(pParentWnd);
    m_nModalResult = IDCANCEL;
}

CDialog::CDialog(CWnd* pParentWnd)
    : m_nIDHelp(-1)
    , m_nTemplateName(kDialogNoTemplate)
{
    SetParentWnd(pParentWnd);
    m_nModalResult = IDCANCEL;
}

CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
    // The factory is registered for this one dialog and goes with it; key 0 means that none was
    // registered.
    if (m_nFactoryKey != 0)
        CDialogFactoryRegistry::Instance().Remove(m_nFactoryKey);
}

void CDialog::RegisterUiFactory(CDialog* pDialog, DialogUiFactory factory)
{
    if (!pDialog)
        return;
    // The key also replaces the help id set by the constructor.
    pDialog->m_nFactoryKey = CDialogFactoryRegistry::Instance().Register(std::move(factory));
    pDialog->m_nIDHelp = pDialog->m_nFactoryKey;
}

QMQtDialog* CDialog::GetDialogWidget() const
{
    return qobject_cast<QMQtDialog*>(m_hWnd.data());
}

const DialogUiFactory* CDialog::FindUiFactory() const
{
    // Only the dialog's own registration counts: a help id that is a template id may equal the
    // key of another dialog's factory.
    return m_nFactoryKey != 0 ? CDialogFactoryRegistry::Instance().Find(m_nFactoryKey) : nullptr;
}

// Each call makes a new window, which is what lets the same dialog object run again after DoModal
// destroyed the last one. The window is also the container in which DDX_Control searches for
// controls.
bool CDialog::BuildWindow()
{
    const DialogUiFactory* pFactory = FindUiFactory();
    if (!pFactory)
        return false;
    QMQtDialog* pWindow = (*pFactory)();
    if (!pWindow)
        return false;
    BindWidget(pWindow);
    m_pContainerWidget = pWindow;
    m_pChildWidget = nullptr;
    m_bOwnsWidget = TRUE;
    return true;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return CreateFromTemplate(UINT_PTR(nIDTemplate), pParentWnd);
}

BOOL CDialog::CreateFromTemplate(UINT_PTR nTemplateName, CWnd* pParentWnd)
{
    // One dialog object has one window at a time; a second Create is refused until the first
    // window is gone.
    if (m_hWnd)
        return FALSE;
    m_nTemplateName = nTemplateName;
    // By the Win32 convention a template name below 0x10000 is a numeric id and anything larger is
    // a pointer to a string, so only the former can serve as help id. A help id that is already
    // set, -1 included, is kept.
    if (nTemplateName < 0x10000 && m_nIDHelp == 0)
        m_nIDHelp = int(nTemplateName);
    SetParentWnd(pParentWnd);
    if (!BuildWindow())
        return FALSE;
    m_bInitFailed = false;
    OnInitDialog();
    ApplySizePolicy();
    return TRUE;
}

BOOL CDialog::CreateIndirect(const void*, CWnd*)
{
    return FALSE;
}

BOOL CDialog::CreateIndirect(const void*, CWnd*, void*)
{
    return FALSE;
}

INT_PTR CDialog::DoModal()
{
    if (!FindUiFactory()) {
        QM_NOT_IMPLEMENTED_ASSERT();
        return IDCANCEL;
    }
    // Frees the mouse from a window that still captures it, for example during a drag, as that
    // window would keep receiving the dialog's mouse input.
    ReleaseCapture();
    if (m_nTemplateName == 0)
        return IDCANCEL;
    // Reset on every run, so that a dialog ended with IDOK before does not report it again when
    // this run ends early.
    m_nModalResult = IDCANCEL;
    if (!m_hWnd && !BuildWindow())
        return IDCANCEL;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    m_bInitFailed = false;
    OnInitDialog();
    // Follows OnInitDialog because the texts loaded there, and those set by an override, decide
    // how large the dialog must be.
    ApplySizePolicy();
    // A dialog whose controls could not be loaded is not shown; its result stays -1.
    if (!m_bInitFailed) {
        if (QMQtDialog* pWindow = GetDialogWidget())
            pWindow->exec();
    }
    // The result is a member of this object and outlives the window. The controls do not, so after
    // DoModal the caller reads the variables that OnOK saved, not the widgets.
    DestroyWindow();
    return m_nModalResult;
}

// The order matters: ids come before the connections and the first load, since both find their
// widgets by id. A derived class should set its variables before calling this method if they are
// to appear in the controls, as the load happens here.
BOOL CDialog::OnInitDialog()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->OnIdle(0);
    QWidget* pWindow = m_hWnd;
    if (!pWindow)
        return FALSE;
    SetDlgCtrlID(int(m_nTemplateName & 0xFFFFFFFFu));
    // As reject does nothing, QDialog ignores a close request while it is visible. Without this
    // hook, neither Escape nor the title bar's close button could end the dialog.
    HookWidgetEvents({ QEvent::Close });
    AssignButtonBoxIds();
    ConnectStandardButtons();
    ConnectSliders();
    // Escape takes the same path as the close button. The context includes the children, so the
    // key also works while a control inside the dialog has the focus.
    MakeShortcut(
        QKeySequence(QStringLiteral("Esc")), pWindow, [pWindow] { pWindow->close(); },
        Qt::WidgetWithChildrenShortcut);
    PreSubclassWidget();
    if (UpdateData(FALSE))
        return TRUE;
    // Makes DoModal skip exec. The -1 from EndDialog becomes its answer, which callers can tell
    // from IDCANCEL.
    m_bInitFailed = true;
    EndDialog(-1);
    return FALSE;
}

void CDialog::OnSetFont(CFont*) { }

void CDialog::OnOK()
{
    // After a failed check the dialog stays open, with the focus on the control at fault, and the
    // user can correct the entry.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    // Nothing is saved here, so the variables keep the values they had.
    EndDialog(IDCANCEL);
}

void CDialog::OnClose()
{
    OnCancel();
}

void CDialog::EndDialog(int nResult)
{
    // Stored before the window is looked up, so the result counts even when there is no window.
    // The window is only hidden and its exec loop ended; destroying it is left to DoModal or, for
    // a dialog made with Create, to its owner or the destructor.
    m_nModalResult = nResult;
    QMQtDialog* pWindow = GetDialogWidget();
    if (!pWindow)
        return;
    pWindow->hide();
    pWindow->done(nResult);
}

void CDialog::PreInitDialog() { }

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam)
{
    LPARAM nContext = lParam;
    // A request without a context of its own gets the dialog's, the help id moved up by
    // HID_BASE_RESOURCE. OnHelpHitTest answers the same number.
    if (nContext == 0)
        nContext = LPARAM(m_nIDHelp) + HID_BASE_RESOURCE;
    if (m_nIDHelp == 0 || nContext == 0)
        return FALSE;
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(DWORD_PTR(nContext), HELP_CONTEXT);
    return TRUE;
}

LRESULT CDialog::OnHelpHitTest(WPARAM, LPARAM)
{
    return m_nIDHelp != 0 ? LRESULT(m_nIDHelp) + HID_BASE_RESOURCE : 0;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    PreInitDialog();
    return Default();
}

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM)
{
    // wParam is taken as a CFont pointer, not as a Win32 font handle, so senders of WM_SETFONT
    // have to pass one.
    OnSetFont(reinterpret_cast<CFont*>(wParam));
    return Default();
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    const bool bCommand = nCode == 0 || nCode == int(CN_UPDATE_COMMAND_UI);
    // Only commands and their UI updates with ids from 0x8000 to 0xEFFF go on to the parent and
    // then the application. 0x8003 is passed on; IDOK and IDCANCEL stop here, since a parent
    // dialog would otherwise take them as its own and close.
    if (!bCommand || (nID & 0x8000) == 0 || nID >= 0xF000)
        return FALSE;
    if (CWnd* pParent = GetParent()) {
        if (pParent->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    if (CWinApp* pApp = AfxGetApp()) {
        if (pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CFrameWnd* pFrame = GetTopLevelFrame(); pFrame && pFrame->m_bHelpMode)
        return FALSE;
    if (!pMsg || pMsg->message != WM_KEYDOWN || (pMsg->wParam != VK_ESCAPE && pMsg->wParam != VK_CANCEL))
        return FALSE;
    // Escape in a multi-line edit is the edit's own; CompareClassName never matches "Edit" here,
    // so in practice Escape always reaches the dialog's shortcut.
    auto* pTarget = qobject_cast<QWidget*>(pMsg->hwnd);
    CWnd* pTargetWnd = pTarget ? CWnd::FromHandle(pTarget) : nullptr;
    if (!pTargetWnd || (pTargetWnd->GetStyle() & ES_MULTILINE) == 0 || !CompareClassName(pTarget, "Edit"))
        return FALSE;
    CWnd* pCancel = GetDlgItem(IDCANCEL);
    return (!pCancel || pCancel->IsWindowEnabled()) ? TRUE : FALSE;
}

// Only stores the modes. They take effect in ApplySizePolicy, which runs right after OnInitDialog,
// so set them there at the latest.
void CDialog::SetSizePolicy(int nWidthMode, int nHeightMode)
{
    m_nWidthMode = nWidthMode;
    m_nHeightMode = nHeightMode;
}

BOOL CDialog::MapDialogRect(LPRECT) const
{
    return TRUE;
}

void CDialog::ApplySizePolicy()
{
    QWidget* pWindow = m_hWnd;
    if (!pWindow)
        return;
    // Lifts a maximum set earlier, which would otherwise hold adjustSize below the size the
    // contents need.
    pWindow->setMaximumSize(kDialogMaxSize, kDialogMaxSize);
    pWindow->adjustSize();
    // Wrapped texts need more height at the width the dialog took than its size hint counts; short
    // of it, the layout squeezes the lines above them.
    if (QLayout* pLayout = pWindow->layout(); pLayout && pLayout->hasHeightForWidth()) {
        // If the dialog came out 300 wide and 200 high, but its layout needs 240 at that width,
        // the height is raised to 240.
        const int nNeeded = pLayout->totalHeightForWidth(pWindow->width());
        if (pWindow->height() < nNeeded)
            pWindow->resize(pWindow->width(), std::min(nNeeded, kDialogMaxSize));
    }
    // Read after both adjustments, so the modes below work from the final size. Fixed pins it,
    // minimum lets the user only enlarge the dialog, maximum only shrink it, and any other mode
    // sets no limit. Width and height are independent.
    const int nWidth = pWindow->width();
    const int nHeight = pWindow->height();
    switch (m_nWidthMode) {
    case kDialogSizeFixed:
        pWindow->setFixedWidth(nWidth);
        break;
    case kDialogSizeMinimum:
        pWindow->setMinimumWidth(nWidth);
        break;
    case kDialogSizeMaximum:
        pWindow->setMaximumWidth(nWidth);
        break;
    default:
        break;
    }
    switch (m_nHeightMode) {
    case kDialogSizeFixed:
        pWindow->setFixedHeight(nHeight);
        break;
    case kDialogSizeMinimum:
        pWindow->setMinimumHeight(nHeight);
        break;
    case kDialogSizeMaximum:
        pWindow->setMaximumHeight(nHeight);
        break;
    default:
        break;
    }
}

void CDialog::AssignButtonBoxIds()
{
    QMQtDialog* pWindow = GetDialogWidget();
    QMQtDialogUI* pUi = pWindow ? pWindow->GetDialogUi() : nullptr;
    QDialogButtonBox* pBox = pUi ? pUi->buttonBox() : nullptr;
    if (!pBox)
        return;
    for (const DialogButtonId& entry : kDialogButtonIds) {
        // button answers null for a standard button the box does not contain, so the table may
        // list more than the dialog has.
        if (QPushButton* pButton = pBox->button(entry.button))
            SetControlId(pButton, entry.nID);
    }
}

void CDialog::ConnectStandardButtons()
{
    QWidget* pWindow = m_hWnd;
    if (!pWindow)
        return;
    // Works for buttons of a button box and for others carrying these ids. The remaining ids of
    // the table, such as IDYES or IDRETRY, get no handler here; a dialog using them has to connect
    // its own.
    for (UINT nID : { UINT(IDOK), UINT(IDCANCEL), UINT(IDCLOSE) }) {
        QWidget* pFound = nullptr;
        if (FindChildByControlID(pWindow, ControlID { nID, kind::Button }, pFound) != 0)
            continue;
        auto* pButton = qobject_cast<QPushButton*>(pFound);
        if (!pButton)
            continue;
        // The lambdas call virtual methods, so overrides in derived dialogs run. With this as
        // context, Qt drops the connections when the dialog object is destroyed.
        if (nID == IDOK)
            connect(pButton, &QPushButton::clicked, this, GuardedSlot("OnOK", [this] { OnOK(); }));
        else if (nID == IDCANCEL)
            connect(pButton, &QPushButton::clicked, this, GuardedSlot("OnCancel", [this] { OnCancel(); }));
        else
            connect(pButton, &QPushButton::clicked, this, GuardedSlot("OnClose", [this] { OnClose(); }));
    }
}

void CDialog::ConnectSliders()
{
    QWidget* pWindow = m_hWnd;
    if (!pWindow)
        return;
    for (QSlider* pSlider : pWindow->findChildren<QSlider*>()) {
        connect(pSlider, &QAbstractSlider::actionTriggered, this,
            GuardedSlot("slider scroll", [this, pSlider](int nAction) {
                // The position the action reached is the value the handler reads back.
                pSlider->setValue(pSlider->sliderPosition());
                // Packs the message as Win32 does, with the position in the high and the scroll
                // code in the low 16 bits: position 300 with code 5 gives 0x012C0005. Only 16 bits
                // of the position fit, so 70000 arrives as 4464; a handler for larger ranges
                // should ask the slider, which lParam carries as a QWidget pointer.
                const UINT nCode = ScrollBarCodeFromAction(nAction);
                const WPARAM wParam = WPARAM((UINT(pSlider->value()) & 0xFFFFu) << 16 | (nCode & 0xFFFFu));
                WindowProc(pSlider->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL, wParam,
                    LPARAM(static_cast<QWidget*>(pSlider)));
            }));
    }
}

} // namespace qm
