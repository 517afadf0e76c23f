/*
 * Runs the launcher window from building its form to closing it. A table describes the buttons:
 * setupUi makes a grid from it, and ShowLauncherHelp searches it again for the hover text.
 * BuildWindow wires the form to the dialog, and OnInitDialog then records the dialog in
 * gOpenTaskDlg, which GetOpenTaskWindow and CloseTaskWindow use. The paths that close the window
 * clear that pointer before they end the dialog, and the destructor clears it if it still points
 * to the dying object.
 */
#include "shell/taskdlg.h"

#include "framework/controls/imagestylesheets.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtaction.h"
#include "resources/iconresources.h"
#include "resources/resourcestrings.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSvgWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// One launcher button with its caption. pszButton becomes the button's object name and is also the
// key by which the hover help finds the entry, so it must be unique in the table.
struct TaskDlgLauncher
{
    const char* pszButton;
    const char* pszCaption;
    const char* pszLabel;
    int nRow;
    int nColumn;
    int nCommandId;
    UINT nHoverTextId;
};

// Row and column are grid positions counted from 0: Image Editor at 1, 0 stands below Open recent
// at 0, 0. A new entry needs a free cell, and gets its button, click handling and hover help from
// the loops over this table and the form's launchers.
const TaskDlgLauncher kTaskDlgLaunchers[] = {
    { "btnOpenRecent", "Open recent", "label_3", 0, 0, 63529, 63534 },
    { "btnScanMusic", "Scan Music", "label_4", 0, 1, 32867, 63531 },
    { "btnBrowseFiles", "Browse Files", "label_10", 0, 2, 32914, 63535 },
    { "btnRecognition", "Recognition", "label_5", 0, 3, 32863, 63532 },
    { "btnImageEditor", "Image Editor", "label_6", 1, 0, 63528, 63533 },
    { "btnNewScore", "New Score", "label_9", 1, 1, 57600, 63536 },
    { "btnViewMidi", "Import MIDI File", "label_8", 1, 2, 63530, 63538 },
};

// The command whose shortcut is quoted in the default help line.
constexpr int kTaskDlgCommand = 32899;
constexpr int kCloseButtonNormalImage = 64245;
constexpr int kCloseButtonPressedImage = 64246;
constexpr int kCloseButtonHoverImage = 64247;

// The task window now open, or null. It does not own the dialog; it is set once initialisation
// succeeds.
CTaskDlg* gOpenTaskDlg = nullptr;

// The window's form, built in code: the title bar, the launcher grid and the help line.
struct TaskDlgForm
{
    QSvgWidget* titleBarBackgroundWidget = nullptr;
    QLabel* labelInfo = nullptr;
    QToolButton* btnClose = nullptr;
    // Plain pointers: Qt's parent widgets own the buttons, and the list only lets BuildWindow
    // reach them.
    std::vector<CQMToolBtn*> launchers;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTaskDlg"));
        pDialog->resize(658, 460);
        pDialog->setWindowTitle(QStringLiteral("Quavermont Task Window"));
        pDialog->setSizeGripEnabled(false);
        pDialog->setModal(true);
        // The frameShape value 4 is QFrame::HLine, so the grey colour applies both to the frame
        // around the grid and to the separator line above the help text.
        pDialog->setStyleSheet(QStringLiteral(
            "QDialog { \nborder: 3px solid white\n}\n\nQFrame[frameShape=\"4\"] {\ncolor: #dedede;\n}"));
        auto* pMain = new QVBoxLayout(pDialog);
        pMain->setObjectName(QStringLiteral("verticalLayout_9"));
        pMain->setSpacing(3);
        pMain->setContentsMargins(3, 0, 3, 0);

        titleBarBackgroundWidget = new QSvgWidget(pDialog);
        titleBarBackgroundWidget->setObjectName(QStringLiteral("titleBarBackgroundWidget"));
        titleBarBackgroundWidget->setMinimumHeight(77);
        titleBarBackgroundWidget->setMaximumHeight(110);
        auto* pBackgroundLayout = new QVBoxLayout(titleBarBackgroundWidget);
        pBackgroundLayout->setContentsMargins(0, 0, 0, 0);
        auto* pTitleBar = new QWidget(titleBarBackgroundWidget);
        pTitleBar->setObjectName(QStringLiteral("titleBarWidget"));
        pTitleBar->setStyleSheet(
            QStringLiteral("#titleBarWidget {\nimage: url(%1);\nborder-top: 3px solid white;\n}")
                .arg(QString::fromLatin1(TaskWindowLogoPath())));
        pBackgroundLayout->addWidget(pTitleBar);
        auto* pTitleLayout = new QHBoxLayout(pTitleBar);
        pTitleLayout->setContentsMargins(0, 8, 0, 0);
        auto* pTitle = new QLabel(QStringLiteral("Task Window"), pTitleBar);
        pTitle->setObjectName(QStringLiteral("label"));
        pTitle->setStyleSheet(QStringLiteral("color: #ececec"));
        pTitleLayout->addWidget(pTitle);
        pTitleLayout->addStretch(1);
        btnClose = new QToolButton(pTitleBar);
        btnClose->setObjectName(QStringLiteral("btnClose"));
        btnClose->setFixedSize(16, 16);
        pTitleLayout->addWidget(btnClose, 0, Qt::AlignTop);
        pMain->addWidget(titleBarBackgroundWidget);

        auto* pFrame = new QFrame(pDialog);
        pFrame->setObjectName(QStringLiteral("frame"));
        pFrame->setFrameShape(QFrame::HLine);
        auto* pFrameLayout = new QVBoxLayout(pFrame);
        pFrameLayout->setObjectName(QStringLiteral("verticalLayout_11"));
        auto* pGrid = new QGridLayout();
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        pGrid->setSpacing(48);
        pGrid->setContentsMargins(94, 28, 93, 26);
        // Each table entry becomes a small column of button and caption, with equal stretches
        // above and below that keep the pair centred in its grid cell.
        for (const TaskDlgLauncher& launcher : kTaskDlgLaunchers) {
            auto* pCell = new QVBoxLayout();
            pCell->setSpacing(3);
            pCell->addStretch(1);
            auto* pButton = new CQMToolBtn(QSize(70, 70), launcher.nCommandId, pFrame, 2, false);
            pButton->setObjectName(QString::fromLatin1(launcher.pszButton));
            // Makes Qt send the HoverEnter and HoverLeave events on which ShowLauncherHelp relies.
            pButton->setAttribute(Qt::WA_Hover);
            pCell->addWidget(pButton, 0, Qt::AlignHCenter);
            auto* pLabel = new QLabel(QString::fromLatin1(launcher.pszCaption), pFrame);
            pLabel->setObjectName(QString::fromLatin1(launcher.pszLabel));
            QFont font = pLabel->font();
            font.setPointSize(9);
            pLabel->setFont(font);
            pLabel->setAlignment(Qt::AlignCenter);
            pCell->addWidget(pLabel);
            pCell->addStretch(1);
            pGrid->addLayout(pCell, launcher.nRow, launcher.nColumn);
            launchers.push_back(pButton);
        }
        pFrameLayout->addLayout(pGrid);
        pMain->addWidget(pFrame, 1);

        auto* pLine = new QFrame(pDialog);
        pLine->setFrameShape(QFrame::HLine);
        pMain->addWidget(pLine);

        auto* pInfoLayout = new QVBoxLayout();
        pInfoLayout->setObjectName(QStringLiteral("verticalLayout_10"));
        pInfoLayout->setContentsMargins(6, 8, 40, 10);
        // The text is only a placeholder; BuildWindow replaces it with the default help.
        labelInfo = new QLabel(QStringLiteral("TextLabel"), pDialog);
        labelInfo->setObjectName(QStringLiteral("labelInfo"));
        labelInfo->setStyleSheet(QStringLiteral("color: #a6a6a6"));
        pInfoLayout->addWidget(labelInfo);
        pMain->addLayout(pInfoLayout);
    }
};

} // namespace

CTaskDlg* GetOpenTaskWindow()
{
    return gOpenTaskDlg;
}

void CloseTaskWindow()
{
    // The pointer is cleared before EndDialog, so a further call made while the dialog is ending
    // finds null and does nothing.
    if (CTaskDlg* pDialog = gOpenTaskDlg) {
        gOpenTaskDlg = nullptr;
        pDialog->EndDialog(IDCANCEL);
    }
}

CTaskDlg::CTaskDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    // Only registers the builder. The form does not exist yet, which is why the methods that use
    // it check for null.
    RegisterUiFactory(this, [this] { return BuildWindow(); });
}

CTaskDlg::~CTaskDlg()
{
    // Compared first, because another task window may have become the open one, and its pointer
    // must survive the deletion of this object.
    if (gOpenTaskDlg == this)
        gOpenTaskDlg = nullptr;
}

// Creates the form, then adds what depends on the dialog object: the help text, the event filter
// and the click handlers.
QMQtDialog* CTaskDlg::BuildWindow()
{
    QMQtDialog* pWindow = MakeFormDialog<TaskDlgForm>(this);
    pWindow->setWindowFlag(Qt::FramelessWindowHint, true);
    TaskDlgForm* pForm = pWindow->GetFormUi<TaskDlgForm>();
    if (!pForm)
        return pWindow;
    // The shortcut is read from the action itself, so the text follows the key actually assigned,
    // in the platform's notation. If no such action is registered, no shortcut is appended.
    m_strDefaultHelp = QStringLiteral("Open at any time with ");
    if (QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(kTaskDlgCommand))
        m_strDefaultHelp += pAction->shortcut().toString(QKeySequence::NativeText);
    pForm->labelInfo->setText(m_strDefaultHelp);
    for (CQMToolBtn* pButton : pForm->launchers) {
        // Sends the button's events through CTaskDlg::eventFilter first; without this the help
        // line would never change.
        pButton->installEventFilter(this);
        // The handler only closes the window; the command number was handed to the button in
        // setupUi. The pointer is cleared first, as in CloseTaskWindow, but the result is 0, which
        // sets a launch apart from the IDCANCEL of a plain close.
        QObject::connect(pButton, &QToolButton::clicked, this, GuardedSlot("task launcher", [this] {
            if (gOpenTaskDlg == this)
                gOpenTaskDlg = nullptr;
            EndDialog(0);
        }));
    }
    pForm->btnClose->setStyleSheet(ToolButtonStyleSheet(
        kCloseButtonNormalImage, kCloseButtonPressedImage, kCloseButtonHoverImage, kCloseButtonHoverImage));
    pForm->titleBarBackgroundWidget->load(QString::fromLatin1(TaskWindowTitleBarPath()));
    // Captures no object: it closes whichever task window is recorded as open.
    QObject::connect(pForm->btnClose, &QToolButton::clicked, this,
        GuardedSlot("task window close", [] { CloseTaskWindow(); }));
    return pWindow;
}

BOOL CTaskDlg::OnInitDialog()
{
    if (!CDialog::OnInitDialog())
        return FALSE;
    // Recorded only after the base class has succeeded, so a dialog that failed to start is never
    // reported as open.
    gOpenTaskDlg = this;
    return TRUE;
}

void CTaskDlg::OnClose()
{
    // Cleared before the base class handles the close, so code running during it no longer sees
    // this window as open.
    if (gOpenTaskDlg == this)
        gOpenTaskDlg = nullptr;
    CDialog::OnClose();
}

QString CTaskDlg::GetHelpText() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    TaskDlgForm* pForm = pWindow ? pWindow->GetFormUi<TaskDlgForm>() : nullptr;
    return pForm ? pForm->labelInfo->text() : QString();
}

bool CTaskDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Starts as false, so if the guarded call breaks off before assigning it, the event is treated
    // as unused and goes on to the base class.
    bool bConsumed = false;
    RunGuarded("task window hover", [&] { bConsumed = ShowLauncherHelp(pWatched, pEvent); });
    return bConsumed || CDialog::eventFilter(pWatched, pEvent);
}

bool CTaskDlg::ShowLauncherHelp(QObject* pWatched, QEvent* pEvent)
{
    QMQtDialog* pWindow = GetDialogWidget();
    TaskDlgForm* pForm = pWindow ? pWindow->GetFormUi<TaskDlgForm>() : nullptr;
    auto* pButton = dynamic_cast<CQMToolBtn*>(pWatched);
    // Events from objects other than launcher buttons, or arriving without a form, are left to the
    // base class.
    if (!pForm || !pButton)
        return false;
    if (pEvent->type() == QEvent::HoverEnter) {
        for (const TaskDlgLauncher& launcher : kTaskDlgLaunchers) {
            if (pButton->objectName() == QLatin1String(launcher.pszButton)) {
                // Returning true after this ends the handling of the event, so Qt does not pass
                // the HoverEnter on to the button. HoverLeave falls through to false and does
                // reach it.
                pForm->labelInfo->setText(QString::fromUtf8(GetResourceString(launcher.nHoverTextId)));
                return true;
            }
        }
    } else if (pEvent->type() == QEvent::HoverLeave) {
        pForm->labelInfo->setText(m_strDefaultHelp);
    }
    return false;
}

} // namespace qm
