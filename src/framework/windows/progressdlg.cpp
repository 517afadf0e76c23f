/*
 * Runs a progress dialog modally over a task's shared state, polling that state from timers
 * instead of being called by the worker. DoModal builds the window hidden and starts an event
 * loop; a slow timer refreshes the bar and texts, and a fast one looks for the task's end. Both
 * lead to OnProgressTick, which ends the dialog once the state is done and otherwise shows the
 * window if it is still hidden. Cancelling just files a request in the state, so the dialog stays
 * until the task reports its end.
 */
#include "framework/windows/progressdlg.h"

#include "framework/winapi/timefunctions.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"

#include "ui_progressdlg.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QPushButton>

namespace qm {

// --- CProgressDlg -----------------------------------------------------------------------------------

CProgressDlg::CProgressDlg(CProgressState* pState)
    : CDialog(IDD)
    , m_pState(pState ? pState : &m_ownState)
{
    // The factory runs when the window is built. The ids it assigns are what DoDataExchange and
    // GetDlgItem use to find the widgets.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CProgressDlg>(this);
        if (auto* pUi = pWindow->GetFormUi<Ui::CProgressDlg>()) {
            SetControlId(pUi->progressBar, IDC_PROGRESS_BAR);
            SetControlId(pUi->time1Label, IDC_ELAPSED);
            SetControlId(pUi->time2Label, IDC_REMAINING);
            SetControlId(pUi->time3Label, IDC_TOTAL);
            SetControlId(pUi->messageLabel, IDC_MESSAGE);
            QObject::connect(pUi->buttonBox, &QDialogButtonBox::rejected, this,
                GuardedSlot("OnCancel", [this] { OnCancel(); }));
        }
        return pWindow;
    });
}

CProgressDlg::~CProgressDlg()
{
    DestroyOnDelete();
}

INT_PTR CProgressDlg::DoModal()
{
    // The window must not appear before the first tick, and QDialog::exec would show it at once;
    // this loop runs modally with the window hidden and ends when the dialog ends.
    if (!FindUiFactory() || GetTemplateName() == 0)
        return IDCANCEL;
    // Preset so that a run that stops before the task's end answers IDCANCEL.
    m_nModalResult = IDCANCEL;
    if (!m_hWnd && !BuildWindow())
        return IDCANCEL;
    QMQtDialog* pWindow = GetDialogWidget();
    pWindow->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Connected before OnInitDialog starts the timers, so the loop is already wired when the
    // dialog finishes.
    QObject::connect(pWindow, &QDialog::finished, &loop, &QEventLoop::quit);
    m_bInitFailed = false;
    OnInitDialog();
    // A task that is already done skips the loop and answers 0, the same result OnProgressTick
    // gives to EndDialog.
    if (!m_bInitFailed && !m_pState->IsDone()) {
        m_bInModalLoop = true;
        loop.exec(QEventLoop::DialogExec);
        m_bInModalLoop = false;
    } else if (m_pState->IsDone())
        m_nModalResult = 0;
    DestroyWindow();
    return m_nModalResult;
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kTimerId, kTimerPeriodMs);
    SetTimer(kEndCheckTimerId, kEndCheckPeriodMs);
    // The flag holds back the window during the first initialisation; a later one on the same
    // object shows it at once.
    if (!m_bHoldFirstShow && m_hWnd) {
        m_hWnd->show();
        m_pState->SetShown();
    }
    m_bHoldFirstShow = false;
    // The bar counts in thousandths: OnProgressTick multiplies the position by 1000, so 0.25
    // becomes 250.
    m_progressBar.SetRange(0, 1000);
    return TRUE;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS_BAR, m_progressBar);
    DDX_Text(pDX, IDC_ELAPSED, m_strElapsed);
    DDX_Text(pDX, IDC_REMAINING, m_strRemaining);
    DDX_Text(pDX, IDC_TOTAL, m_strTotal);
    DDX_Text(pDX, IDC_MESSAGE, m_strMessage);
}

void CProgressDlg::OnCancel()
{
    // The base handler is not called, so the dialog does not close here. Disabling the button
    // shows that the request was taken and prevents a second click.
    m_pState->OnCancelRequested();
    if (CWnd* pButton = GetDlgItem(IDCANCEL))
        pButton->EnableWindow(FALSE);
}

BOOL CProgressDlg::DestroyWindow()
{
    KillTimer(kTimerId);
    KillTimer(kEndCheckTimerId);
    return CDialog::DestroyWindow();
}

void CProgressDlg::OnTimer(UINT_PTR nIDEvent)
{
    // With a 10 ms check beside the 500 ms refresh, a task ending after 730 ms closes the dialog
    // almost at once instead of at the 1000 ms tick.
    if (nIDEvent == kTimerId)
        OnProgressTick();
    else if (nIDEvent == kEndCheckTimerId && m_pState->IsDone())
        OnTaskEnded();
    CDialog::OnTimer(nIDEvent);
}

void CProgressDlg::OnTaskEnded()
{
    // Outside DoModal's loop there is no modal run to end, so the tick is skipped.
    if (m_bInModalLoop)
        OnProgressTick();
}

void CProgressDlg::UpdateTimeTexts(DWORD dwElapsedMs)
{
    const DWORD elapsed = dwElapsedMs / 1000;
    m_strElapsed = FormatProgressTime(elapsed);
    const double position = m_pState->GetShownPosition();
    // Up to one percent no estimate is made, which also avoids dividing by zero; the total and
    // remaining texts keep their previous values.
    if (position > 0.01) {
        // Assumes steady speed: 30 seconds at position 0.25 give a total of 120 and 90 remaining.
        const DWORD total = DWORD(double(elapsed) / position);
        m_strTotal = FormatProgressTime(total);
        // A position above 1 makes the total smaller than the elapsed time (30 seconds at 1.25
        // give 24), and the unsigned difference would wrap, so 0 is shown.
        m_strRemaining = FormatProgressTime(total >= elapsed ? total - elapsed : 0);
    }
}

void CProgressDlg::OnProgressTick()
{
    m_pState->RefreshShownPosition();
    const double position = m_pState->GetShownPosition();
    m_progressBar.SetPos(int(position * 1000));
    UpdateTimeTexts(GetTickCount() - m_pState->GetStartTick());
    m_strMessage = m_pState->GetMessageText();
    // Copies the text members into the labels, so it has to follow their assignment.
    UpdateData(FALSE);
    // Tested before the window is shown: a task that ends before the first refresh closes the
    // dialog without it ever appearing.
    if (m_pState->IsDone()) {
        EndDialog(0);
        return;
    }
    if (m_hWnd && !m_hWnd->isVisible()) {
        m_hWnd->show();
        m_pState->SetShown();
    }
}

// --- CMultithreadProgressDlg ------------------------------------------------------------------------

CMultithreadProgressDlg::CMultithreadProgressDlg(CMultithreadProgressInterface* pController)
    : CProgressDlg(pController ? &pController->GetState() : nullptr)
    , m_pController(pController)
{
}

CMultithreadProgressDlg::~CMultithreadProgressDlg() = default;

// Blocks the caller while the dialog runs and drops its result, so callers learn about a
// cancellation from the state. With a controller, the dialog watches the controller's state.
void RunProgressDialog(CProgressState& state)
{
    if (CMultithreadProgressInterface* pController = state.GetMultithreadController()) {
        CMultithreadProgressDlg dialog(pController);
        dialog.DoModal();
        return;
    }
    CProgressDlg dialog(&state);
    dialog.DoModal();
}

} // namespace qm
