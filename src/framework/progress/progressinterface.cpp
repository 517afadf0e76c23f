#include "framework/progress/progressinterface.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/winapi/timefunctions.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "resources/resourcestrings.h"

#include "ui_progressdlg.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QPushButton>

#include <exception>

namespace qm {

namespace {

bool g_progressSynchronous = false;

// The text of whatever a task threw; frees framework exceptions.
CString ProgressDescribeCurrentException()
{
    const CString text = SwallowCurrentException();
    return text.IsEmpty() ? CString("The operation failed.") : text;
}

void ProgressReportTaskError(const CString& error)
{
    QM_LOG(ERROR) << "A background task failed: " << static_cast<const char*>(error);
    AfxMessageBox(error, MB_OK | MB_ICONSTOP);
}

} // namespace

void SetSynchronousProgress(bool bSynchronous)
{
    g_progressSynchronous = bSynchronous;
}

bool IsSynchronousProgress()
{
    return g_progressSynchronous;
}

CString FormatProgressTime(DWORD dwSeconds)
{
    CString text;
    text.Format("%02i:%02i:%02i", int(dwSeconds / 3600), int(dwSeconds / 60 % 60), int(dwSeconds % 60));
    return text;
}

// --- CProgressDlg -----------------------------------------------------------------------------------

CProgressDlg::CProgressDlg()
    : CDialog(IDD)
    , m_dwStartTick(GetTickCount())
{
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
    m_nModalResult = IDCANCEL;
    if (!m_hWnd && !BuildWindow())
        return IDCANCEL;
    QMQtDialog* pWindow = GetDialogWidget();
    pWindow->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(pWindow, &QDialog::finished, &loop, &QEventLoop::quit);
    m_bInitFailed = false;
    OnInitDialog();
    if (!m_bInitFailed && !m_bDone.load(std::memory_order_acquire)) {
        m_bInModalLoop = true;
        loop.exec(QEventLoop::DialogExec);
        m_bInModalLoop = false;
    } else if (m_bDone.load())
        m_nModalResult = 0;
    DestroyWindow();
    return m_nModalResult;
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kTimerId, kTimerPeriodMs);
    SetTimer(kEndCheckTimerId, kEndCheckPeriodMs);
    if (!m_bHoldFirstShow && m_hWnd) {
        m_hWnd->show();
        m_bWasShown = true;
    }
    m_bHoldFirstShow = false;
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
    m_bCancelled = true;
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
    if (nIDEvent == kTimerId)
        OnProgressTick();
    else if (nIDEvent == kEndCheckTimerId && m_bDone.load(std::memory_order_acquire))
        OnTaskEnded();
    CDialog::OnTimer(nIDEvent);
}

void CProgressDlg::SetMessageText(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_messageMutex);
    m_pendingMessage = text;
}

CString CProgressDlg::GetMessageText() const
{
    std::lock_guard<std::mutex> lock(m_messageMutex);
    return m_pendingMessage;
}

void CProgressDlg::SetDone()
{
    // A call queued from the worker would append to the dialog thread's event list under Qt's own
    // lock, which the thread checker cannot see; the dialog's frequent check reads this flag instead.
    m_bDone.store(true, std::memory_order_release);
}

void CProgressDlg::OnTaskEnded()
{
    if (m_bInModalLoop)
        OnProgressTick();
}

void CProgressDlg::RestartStartTick()
{
    m_dwStartTick = GetTickCount();
}

void CProgressDlg::UpdateTimeTexts(DWORD dwElapsedMs)
{
    const DWORD elapsed = dwElapsedMs / 1000;
    m_strElapsed = FormatProgressTime(elapsed);
    const double position = m_position.load();
    if (position > 0.01) {
        const DWORD total = DWORD(double(elapsed) / position);
        m_strTotal = FormatProgressTime(total);
        m_strRemaining = FormatProgressTime(total >= elapsed ? total - elapsed : 0);
    }
}

void CProgressDlg::OnProgressTick()
{
    const double position = m_position.load();
    m_progressBar.SetPos(int(position * 1000));
    UpdateTimeTexts(GetTickCount() - m_dwStartTick.load());
    m_strMessage = GetMessageText();
    UpdateData(FALSE);
    if (m_bDone.load(std::memory_order_acquire)) {
        EndDialog(0);
        return;
    }
    if (m_hWnd && !m_hWnd->isVisible()) {
        m_hWnd->show();
        m_bWasShown = true;
    }
}

// --- CProgressInterface --------------------------------------------------------------------------

void CMacProgressThread::Run()
{
    if (m_pInterface)
        m_pInterface->RunTaskBody();
}

CProgressInterface::CProgressInterface()
    : m_thread(this)
{
    Reset();
}

CProgressInterface::CProgressInterface(Task task)
    : m_thread(this)
    , m_task(std::move(task))
{
    Reset();
}

CProgressInterface::CProgressInterface(TaskWithData task, void* pUserData)
    : m_thread(this)
{
    if (task)
        m_task = [task, pUserData](CProgressInterface& progress) { return task(&progress, pUserData); };
    Reset();
}

CProgressInterface::~CProgressInterface()
{
    m_thread.Join();
}

void CProgressInterface::RunTaskBody()
{
    bool result = false;
    try {
        if (!m_task)
            throw std::bad_function_call();
        result = m_task(*this);
    } catch (...) {
        m_strTaskError = ProgressDescribeCurrentException();
        result = false;
    }
    m_bResult = result;
    SetDone();
}

bool CProgressInterface::Run()
{
    m_thread.SetInterface(this);
    if (IsSynchronousProgress()) {
        RunTaskBody();
    } else {
        try {
            m_thread.Start();
        } catch (const std::exception& exception) {
            m_strTaskError = exception.what();
            ProgressReportTaskError(m_strTaskError);
            return false;
        }
        DoModal();
        m_thread.Join();
    }
    if (!m_strTaskError.IsEmpty())
        ProgressReportTaskError(m_strTaskError);
    return m_bResult;
}

void CProgressInterface::Publish()
{
    SetShownPosition(m_dPosition);
}

void CProgressInterface::SetText(const CString& text)
{
    SetMessageText(text);
    m_dPosition = m_nStep * m_scale + m_base;
    Publish();
}

void CProgressInterface::SetTextById(UINT nId)
{
    SetText(GetResourceString(nId));
}

void CProgressInterface::SetStep(int nStep)
{
    m_nStep = nStep;
    m_dPosition = m_nStep * m_scale + m_base;
    Publish();
}

void CProgressInterface::StepBy(int nSteps)
{
    m_nStep += nSteps;
    m_dPosition = m_nStep * m_scale + m_base;
    Publish();
}

void CProgressInterface::BeginSteps(int nSteps)
{
    if (nSteps < 1)
        nSteps = 1;
    m_rangeStack.push_back({ m_dPosition, m_scale, m_base, m_nStepCount, m_nStep });
    m_nStepCount = nSteps;
    m_scale /= nSteps;
    m_base = m_dPosition;
    m_nStep = 0;
    Publish();
}

void CProgressInterface::EndSteps()
{
    if (m_rangeStack.empty())
        return;
    const Level level = m_rangeStack.back();
    m_rangeStack.pop_back();
    m_dPosition = level.position;
    m_scale = level.scale;
    m_base = level.base;
    m_nStepCount = level.nStepCount;
    m_nStep = level.nStep;
}

void CProgressInterface::Reset()
{
    SetMessageText(CString());
    m_dPosition = 0.0;
    m_scale = 1.0;
    m_base = 0.0;
    m_nStepCount = 1;
    m_nStep = 0;
    m_rangeStack.clear();
    Publish();
}

// --- The multithreaded variant ------------------------------------------------------------------------

void CMultithreadProgressDlg::OnCancel()
{
    CProgressDlg::OnCancel();
    if (m_pController)
        m_pController->CancelAll();
}

void CMultithreadProgressDlg::OnProgressTick()
{
    if (m_pController)
        SetShownPosition(m_pController->ComputePosition());
    CProgressDlg::OnProgressTick();
}

CMultithreadProgressInterface::CMultithreadProgressInterface(
    int nCount, int nDivisor, Task task, void* pUserData)
    : m_dialog(this)
    , m_nDivisor(nDivisor > 0 ? nDivisor : 1)
    , m_thread(this)
    , m_task(task)
    , m_pUserData(pUserData)
{
    for (int i = 0; i < nCount; ++i)
        m_subs.push_back(std::make_unique<CProgressInterface>());
}

CMultithreadProgressInterface::~CMultithreadProgressInterface()
{
    m_thread.Join();
}

void CMultithreadProgressInterface::CMProgressThread::Run()
{
    int result = 0;
    try {
        if (!m_pOwner->m_task)
            throw std::bad_function_call();
        result = m_pOwner->m_task(m_pOwner, m_pOwner->m_pUserData);
    } catch (...) {
        m_pOwner->m_strTaskError = ProgressDescribeCurrentException();
        result = 0;
    }
    m_pOwner->m_nResult = result;
    m_pOwner->m_dialog.SetDone();
}

int CMultithreadProgressInterface::Run()
{
    try {
        m_thread.Start();
    } catch (const std::exception& exception) {
        ProgressReportTaskError(CString(exception.what()));
        return 0;
    }
    m_dialog.DoModal();
    m_thread.Join();
    if (!m_strTaskError.IsEmpty())
        ProgressReportTaskError(m_strTaskError);
    return m_nResult;
}

void CMultithreadProgressInterface::RestartClock()
{
    m_dialog.RestartStartTick();
    m_dialog.SetShownPosition(0.0);
}

void CMultithreadProgressInterface::ResetSub(int nIndex)
{
    if (CProgressInterface* pSub = GetSub(nIndex))
        pSub->Reset();
}

void CMultithreadProgressInterface::CancelAll()
{
    for (auto& pSub : m_subs)
        pSub->Cancel();
    m_dialog.SetCancelled();
}

void CMultithreadProgressInterface::SetTextById(UINT nId)
{
    m_dialog.SetMessageText(GetResourceString(nId));
}

CProgressInterface* CMultithreadProgressInterface::GetSub(int nIndex)
{
    return nIndex >= 0 && nIndex < int(m_subs.size()) ? m_subs[size_t(nIndex)].get() : nullptr;
}

double CMultithreadProgressInterface::ComputePosition() const
{
    double sum = m_ownProgress.load();
    for (const auto& pSub : m_subs)
        sum += pSub->GetShownPosition();
    return sum / m_nDivisor;
}

} // namespace qm
