/*
 * Shows the jukebox's current and next titles in a small tool window and passes pause and cancel
 * back to the jukebox. GetWindow hands out a single instance, tracked by a file-level pointer that
 * the constructor sets and the destructor clears. The window registers as a listener when it is
 * shown; the jukebox's callbacks then fill the title members and push them to the edits through
 * UpdateData. Cancel ends the object's life, so a pointer from GetWindow must not be kept across
 * it.
 */
#include "midi/ui/jukeboxfloating.h"

#include "framework/core/globals.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/windowmessages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qm {

namespace {

CJukeboxFloating* s_pJukeboxFloating = nullptr;

struct CJukeboxFloatingForm
{
    QPushButton* pause;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CJukeboxFloating"));
        pDialog->setWindowTitle(QString());
        pDialog->resize(909, 66);
        auto* pGrid = new QGridLayout(pDialog);
        // The control id is what ties each edit to its DDX_Text line in DoDataExchange.
        const auto title = [pDialog](const char* pName, UINT nId) {
            auto* pEdit = new QLineEdit(pDialog);
            pEdit->setObjectName(QString::fromLatin1(pName));
            pEdit->setReadOnly(true);
            CWnd::SetControlId(pEdit, nId, kind::Edit);
            return pEdit;
        };
        const auto label = [pDialog](const char* pName, const QString& text) {
            auto* pLabel = new QLabel(text, pDialog);
            pLabel->setObjectName(QString::fromLatin1(pName));
            return pLabel;
        };
        pGrid->addWidget(title("next", CJukeboxFloating::kNextTitle), 0, 0);
        pGrid->addWidget(title("current", CJukeboxFloating::kPlayingTitle), 0, 1);
        pause = new QPushButton(QCoreApplication::translate("CJukeboxFloating", "Pause"), pDialog);
        pause->setObjectName(QStringLiteral("pause"));
        // Buttons in a QDialog are auto-default, so without this Enter could press Pause.
        pause->setAutoDefault(false);
        CWnd::SetControlId(pause, CJukeboxFloating::kPauseButton, kind::Button);
        pGrid->addWidget(pause, 0, 4);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 0, 5);
        pGrid->addWidget(label("static0", QCoreApplication::translate("CJukeboxFloating", "Next up")), 1, 0);
        pGrid->addWidget(
            label("static1", QCoreApplication::translate("CJukeboxFloating", "Now playing")), 1, 1);
        QLabel* pLoading = label(
            "loadingStatic", QCoreApplication::translate("CJukeboxFloating", "Loading. Please wait..."));
        CWnd::SetControlId(pLoading, CJukeboxFloating::kLoadingLabel, kind::Static);
        pLoading->hide();
        pGrid->addWidget(pLoading, 1, 4, 1, 2);
    }
};

} // namespace

// Space stops here, so a focused Pause or Cancel button does not click itself. OnInitDialog hooks
// KeyPress on both buttons to bring the key to this method.
void CJukeboxButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_SPACE)
        return;
    CButton::OnKeyDown(nChar, nRepCnt, nFlags);
}

// An existing window is returned whatever the arguments are, so pParent counts only at creation.
// If Create fails, the delete also clears the file-level pointer, and a later call can try again.
CJukeboxFloating* CJukeboxFloating::GetWindow(bool bCreate, CWnd* pParent)
{
    if (s_pJukeboxFloating || !bCreate)
        return s_pJukeboxFloating;
    auto* pWindow = new CJukeboxFloating(pParent);
    if (!pWindow->Create(IDD, pParent)) {
        delete pWindow;
        return nullptr;
    }
    return pWindow;
}

CJukeboxFloating::CJukeboxFloating(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    s_pJukeboxFloating = this;
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CJukeboxFloatingForm>(this);
        auto* pForm = pWindow->GetFormUi<CJukeboxFloatingForm>();
        // The button exists only once the form has been built, so its click is connected inside
        // the factory.
        QObject::connect(pForm->pause, &QPushButton::clicked, this, [this] { OnPause(); });
        return pWindow;
    });
}

CJukeboxFloating::~CJukeboxFloating()
{
    if (s_pJukeboxFloating == this)
        s_pJukeboxFloating = nullptr;
    // Covers a window deleted without OnCancel, for example after a failed Create.
    if (CJukebox* pJukebox = CJukebox::GetJukebox(false))
        pJukebox->RemoveListener(this);
    DestroyOnDelete();
}

BOOL CJukeboxFloating::OnInitDialog()
{
    // The base call goes first, since the loop at the end needs the two buttons that
    // DoDataExchange binds.
    CDialog::OnInitDialog();
    if (QWidget* pWidget = GetSafeHwnd()) {
        // A tool window without a frame: it is moved by dragging its body.
        pWidget->setWindowFlags(pWidget->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
        HookWidgetEvents({ QEvent::KeyPress, QEvent::MouseMove, QEvent::MouseButtonPress,
            QEvent::MouseButtonRelease, QEvent::Show, QEvent::Hide });
        // Space pauses the jukebox here, ahead of the program's own Space shortcut.
        auto* pSpaceFilter = new LambdaEventFilter(pWidget);
        // Qt sends ShortcutOverride before it tries shortcuts; accepting it turns the key into an
        // ordinary KeyPress, which OnKeyDown handles. Only plain Space is claimed, and returning
        // false lets the event travel on.
        pSpaceFilter->AddHandler(QEvent::ShortcutOverride, [](QObject*, QEvent* pEvent) {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            if (pKey->key() == Qt::Key_Space && pKey->modifiers() == Qt::NoModifier)
                pEvent->accept();
            return false;
        });
        pWidget->installEventFilter(pSpaceFilter);
    }
    for (CJukeboxButton* pButton : { &m_pauseButton, &m_cancelButton })
        if (pButton->GetSafeHwnd())
            pButton->HookWidgetEvents({ QEvent::KeyPress });
    return TRUE;
}

void CJukeboxFloating::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kPlayingTitle, m_strPlaying);
    DDX_Text(pDX, kNextTitle, m_strNext);
    DDX_Control(pDX, kLoadingLabel, m_loadingLabel);
    DDX_Control(pDX, kPauseButton, m_pauseButton);
    DDX_Control(pDX, IDCANCEL, m_cancelButton);
}

// Registers only while the jukebox is not playing, so show the window before playback starts.
// Hiding does not unregister; OnCancel and the destructor do.
void CJukeboxFloating::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    CJukebox* pJukebox = CJukebox::GetJukebox(false);
    if (bShow && pJukebox && !CJukebox::IsPlaying())
        pJukebox->AddListener(this);
}

// The members are updated even without a window, so the title getters stay current.
void CJukeboxFloating::OnJukeboxChanged()
{
    const CJukebox* pJukebox = CJukebox::GetJukebox(false);
    m_strPlaying = pJukebox ? pJukebox->GetPlayingTitle() : CString("----");
    m_strNext = pJukebox ? pJukebox->GetNextTitle() : CString("----");
    if (GetSafeHwnd())
        UpdateData(FALSE);
}

void CJukeboxFloating::OnJukeboxLoading()
{
    if (m_loadingLabel.GetSafeHwnd())
        m_loadingLabel.ShowWindow(SW_SHOW);
}

void CJukeboxFloating::OnJukeboxLoaded()
{
    if (m_loadingLabel.GetSafeHwnd())
        m_loadingLabel.ShowWindow(SW_HIDE);
}

void CJukeboxFloating::OnPause()
{
    if (CJukebox* pJukebox = CJukebox::GetJukebox(false)) {
        // The result tells the state before the toggle, so the button offers the opposite action:
        // "resume" after a running piece was paused.
        const bool bWasRunning = pJukebox->PostTogglePause();
        CString text;
        text.LoadString(bWasRunning ? kResumeText : kPauseText);
        if (m_pauseButton.GetSafeHwnd())
            m_pauseButton.SetWindowText(text);
    }
    // Space can arrive during a drag; giving up the capture ends that drag.
    CWnd::ReleaseCapture();
}

void CJukeboxFloating::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_SPACE) {
        OnPause();
        return;
    }
    CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CJukeboxFloating::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (CWnd::GetCapture()) {
        CDialog::OnLButtonDown(nFlags, point);
        return;
    }
    // Screen coordinates are kept instead of the point argument, which is relative to a window
    // that itself moves during the drag.
    m_dragFrom = QCursor::pos();
    SetCapture();
}

void CJukeboxFloating::OnMouseMove(UINT nFlags, CPoint point)
{
    QWidget* pWidget = GetSafeHwnd();
    if (CWnd::GetCapture() != this || !pWidget) {
        CDialog::OnMouseMove(nFlags, point);
        return;
    }
    const QPoint cursor = QCursor::pos();
    // Moves by the distance since the last event: a cursor going from (500, 300) to (507, 298)
    // shifts the window by +7 and -2. The start point is then renewed, or earlier distances would
    // be added again.
    pWidget->move(pWidget->pos() + (cursor - m_dragFrom));
    m_dragFrom = cursor;
}

void CJukeboxFloating::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (CWnd::GetCapture() == this) {
        CWnd::ReleaseCapture();
        return;
    }
    CDialog::OnLButtonUp(nFlags, point);
}

void CJukeboxFloating::OnCancel()
{
    CJukebox* pJukebox = CJukebox::GetJukebox(false);
    if (!pJukebox)
        return;
    // Unregistering comes first, so no callback reaches a window being torn down.
    pJukebox->RemoveListener(this);
    // Posted and not sent, so the command is handled after this method has finished.
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, kJukeboxCommand);
    CDialog::OnCancel();
    DestroyWindow();
    // Must stay last: GetWindow made the object with new, and no member may be used from here on.
    delete this;
}

} // namespace qm
