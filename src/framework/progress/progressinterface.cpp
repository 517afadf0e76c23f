/*
 * Runs a long task on a worker thread while the calling thread shows its progress, then joins the
 * worker and reports any error before handing back the result. The task moves through nested step
 * ranges kept in plain fields, and each publish copies the resulting position into an atomic that
 * the display polls, as it polls the message, cancel and done flags. The multithreaded variant
 * adds up the positions of several such interfaces. Result and error text are stored before the
 * state is marked done, and Run reads them after the join.
 */
#include "framework/progress/progressinterface.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/core/guithreadquestion.h"
#include "framework/core/logging.h"
#include "framework/winapi/timefunctions.h"
#include "resources/resourcestrings.h"

#include <exception>

namespace qm {

namespace {

bool g_progressSynchronous = false;
// Constant-initialised: the window layer installs its dialog while other statics are being made.
ProgressDisplay g_progressDisplay = nullptr;

// Shows the progress until the worker marks the state done; without a display the caller's
// join waits for it.
void ShowProgressUntilDone(CProgressState& state)
{
    if (ProgressDisplay display = g_progressDisplay)
        display(state);
}

// The text of whatever a task threw; frees framework exceptions.
CString ProgressDescribeCurrentException()
{
    const CString text = SwallowCurrentException();
    // The fallback keeps the text from being empty: Run takes an empty error text to mean that the
    // task ended normally, so a failure without a message would go unreported.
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
    // 3725 seconds gives 1, 62 % 60 = 2 and 5, so "01:02:05". Hours are not wrapped into days: 100
    // hours reads "100:00:00".
    CString text;
    text.Format("%02i:%02i:%02i", int(dwSeconds / 3600), int(dwSeconds / 60 % 60), int(dwSeconds % 60));
    return text;
}

// --- CProgressState ------------------------------------------------------------------------------

CProgressState::CProgressState()
    : m_dwStartTick(GetTickCount())
{
}

void CProgressState::SetDone()
{
    // A call queued from the worker would append to the display thread's event list under Qt's own
    // lock, which the thread checker cannot see; the display's frequent check reads this flag instead.
    m_bDone.store(true, std::memory_order_release);
}

void CProgressState::SetMessageText(const CString& text)
{
    // The worker sets the text while the display may be reading it, and a string, unlike the flags
    // and the position, cannot be an atomic. A text set before the display has read the last one
    // replaces it.
    std::lock_guard<std::mutex> lock(m_messageMutex);
    m_pendingMessage = text;
}

CString CProgressState::GetMessageText() const
{
    std::lock_guard<std::mutex> lock(m_messageMutex);
    return m_pendingMessage;
}

void CProgressState::RestartStartTick()
{
    m_dwStartTick = GetTickCount();
}

void SetProgressDisplay(ProgressDisplay display)
{
    g_progressDisplay = display;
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
    // A null function leaves m_task empty, so RunTaskBody reports it as a task error; wrapped in
    // the lambda it would pass that test and be called.
    if (task)
        m_task = [task, pUserData](CProgressInterface& progress) { return task(&progress, pUserData); };
    Reset();
}

CProgressInterface::~CProgressInterface()
{
    // m_task and m_strTaskError are declared after m_thread and so destroyed before it. The join
    // in the thread's own destructor would come too late for a task still using them.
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
    // Stored before SetDone, whose release store makes the result and the error visible to a
    // thread that sees the state done.
    m_bResult = result;
    SetDone();
}

bool CProgressInterface::Run()
{
    m_thread.SetInterface(this);
    // The display is a dialog, which only the GUI thread may make: a task started from a worker
    // (a file loaded inside another task) runs on that worker, as without a display.
    if (IsSynchronousProgress() || !IsGuiThread()) {
        RunTaskBody();
    } else {
        try {
            m_thread.Start();
        } catch (const std::exception& exception) {
            m_strTaskError = exception.what();
            ProgressReportTaskError(m_strTaskError);
            // No worker exists to mark the state done, so going on to the display could wait
            // without end.
            return false;
        }
        ShowProgressUntilDone(*this);
        // The display may return early if it cannot show, so only the join ensures that the result
        // and error read below are final.
        m_thread.Join();
    }
    if (!m_strTaskError.IsEmpty())
        ProgressReportTaskError(m_strTaskError);
    return m_bResult;
}

void CProgressInterface::Publish()
{
    // The display reads only this atomic copy; m_dPosition and the step fields are unguarded and
    // belong to the thread running the task.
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
    // No step count is a caller's error; counted as one step rather than divided by zero.
    if (nSteps < 1)
        nSteps = 1;
    // The new range covers one step of the current one, starting at the current position. After
    // Reset, BeginSteps(4) and SetStep(1) give scale 0.25 and position 0.25; BeginSteps(2) then
    // gives scale 0.125 and base 0.25, so its SetStep(1) stands at 0.375.
    m_rangeStack.push_back({ m_dPosition, m_scale, m_base, m_nStepCount, m_nStep });
    m_nStepCount = nSteps;
    m_scale /= nSteps;
    m_base = m_dPosition;
    m_nStep = 0;
    Publish();
}

void CProgressInterface::EndSteps()
{
    // Without a matching BeginSteps (a caller's error) there is no level to restore.
    if (m_rangeStack.empty())
        return;
    const Level level = m_rangeStack.back();
    m_rangeStack.pop_back();
    // The position returns to where the range began, so the caller still has to step past it: in
    // the example above back to 0.25, then StepBy(1) gives 0.5. Nothing is published here, so the
    // display keeps the inner position until the next publish.
    m_dPosition = level.position;
    m_scale = level.scale;
    m_base = level.base;
    m_nStepCount = level.nStepCount;
    m_nStep = level.nStep;
}

void CProgressInterface::Reset()
{
    // Only the message, position and levels start afresh; the cancelled and done flags and the
    // task's result stay as they are.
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

void CMultithreadProgressInterface::CState::OnCancelRequested()
{
    CProgressState::OnCancelRequested();
    m_pOwner->CancelAll();
}

void CMultithreadProgressInterface::CState::RefreshShownPosition()
{
    // Pulled by the display before each tick, so the subs need not notify the controller when they
    // move.
    SetShownPosition(m_pOwner->ComputePosition());
}

CMultithreadProgressInterface::CMultithreadProgressInterface(
    int nCount, int nDivisor, Task task, void* pUserData)
    : m_state(this)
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
    m_pOwner->m_state.SetDone();
}

int CMultithreadProgressInterface::Run()
{
    try {
        m_thread.Start();
    } catch (const std::exception& exception) {
        ProgressReportTaskError(CString(exception.what()));
        return 0;
    }
    ShowProgressUntilDone(m_state);
    m_thread.Join();
    if (!m_strTaskError.IsEmpty())
        ProgressReportTaskError(m_strTaskError);
    return m_nResult;
}

void CMultithreadProgressInterface::RestartClock()
{
    m_state.RestartStartTick();
    // The zero lasts until the display's next refresh, which puts the computed position in its
    // place.
    m_state.SetShownPosition(0.0);
}

void CMultithreadProgressInterface::ResetSub(int nIndex)
{
    if (CProgressInterface* pSub = GetSub(nIndex))
        pSub->Reset();
}

void CMultithreadProgressInterface::CancelAll()
{
    // Cancelling only sets flags, which the tasks must check for themselves. The list of subs is
    // filled in the constructor and not changed afterwards, so the display's thread can walk it
    // while workers run.
    for (auto& pSub : m_subs)
        pSub->Cancel();
    m_state.SetCancelled();
}

void CMultithreadProgressInterface::SetTextById(UINT nId)
{
    m_state.SetMessageText(GetResourceString(nId));
}

CProgressInterface* CMultithreadProgressInterface::GetSub(int nIndex)
{
    return nIndex >= 0 && nIndex < int(m_subs.size()) ? m_subs[size_t(nIndex)].get() : nullptr;
}

double CMultithreadProgressInterface::ComputePosition() const
{
    // Own progress counts in the same units as the subs: with 3 of its own, subs at 0.5 and 0.25
    // and a divisor of 10, the bar stands at 0.375.
    double sum = m_ownProgress.load();
    for (const auto& pSub : m_subs)
        sum += pSub->GetShownPosition();
    return sum / m_nDivisor.load();
}

} // namespace qm
