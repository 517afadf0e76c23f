#include "framework/winapi/multimediatimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm {

struct CMultimediaTimer::State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> running { false };
};

namespace {

using MultimediaTimerClock = std::chrono::steady_clock;

// Sleeps until the deadline; false when the timer was stopped first. The sleep waits on a
// condition that a stop signals, so a stop ends it at once: timeKillEvent and the destructor do not
// wait up to a whole period for the timer's thread.
bool multimediatimerSleepUntil(std::mutex& mutex, std::condition_variable& wake,
    const std::atomic<bool>& running, MultimediaTimerClock::time_point deadline)
{
    constexpr auto maxStep = std::chrono::hours(24 * 10);
    std::unique_lock<std::mutex> lock(mutex);
    while (running.load()) {
        const auto now = MultimediaTimerClock::now();
        if (now >= deadline)
            return true;
        const auto step = std::min<MultimediaTimerClock::duration>(deadline - now, maxStep);
        wake.wait_for(lock, step);
    }
    return false;
}

} // namespace

// CMultimediaTimerThread

CMultimediaTimerThread::~CMultimediaTimerThread()
{
    Join();
}

void CMultimediaTimerThread::Run()
{
    const UINT nPeriod = m_pTimer->GetPeriod();
    m_pTimer->Run(nPeriod, nPeriod);
}

// CMultimediaTimer

CMultimediaTimer::CMultimediaTimer()
    : m_pState(std::make_shared<State>())
{
}

CMultimediaTimer::~CMultimediaTimer()
{
    Stop();
    if (m_pThread)
        m_pThread->Join();
}

bool CMultimediaTimer::Start(UINT nPeriod, UINT, LPTIMECALLBACK pCallback, DWORD_PTR dwUser, UINT nFlags)
{
    // A period of 0 would call the callback in a tight loop; a second start would leave the first
    // thread running unowned.
    if (nFlags != TIME_PERIODIC || nPeriod == 0 || m_pThread)
        return false;
    m_pCallback = pCallback;
    m_dwUser = dwUser;
    m_nPeriod = nPeriod;
    // Set before the thread exists, so that a stop issued at once is never overwritten by the loop.
    m_pState->running.store(true);
    m_pThread = std::make_unique<CMultimediaTimerThread>(this);
    try {
        m_pThread->Start();
    } catch (...) {
        m_pState->running.store(false);
        m_pThread.reset();
        throw;
    }
    return true;
}

bool CMultimediaTimer::Run(UINT nFirstDelay, UINT nPeriod)
{
    // The loop keeps its own copies: a callback may delete this timer (which stops it), and then
    // nothing of the object may be touched any more.
    const std::shared_ptr<State> state = m_pState;
    const LPTIMECALLBACK pCallback = m_pCallback;
    const DWORD_PTR dwUser = m_dwUser;
    CMultimediaTimer* const pTimer = this;

    auto deadline = MultimediaTimerClock::now() + std::chrono::milliseconds(nFirstDelay);
    if (!multimediatimerSleepUntil(state->mutex, state->wake, state->running, deadline))
        return true;
    while (state->running.load()) {
        if (pCallback)
            pCallback(pTimer, 0, dwUser, 0, 0);
        deadline = MultimediaTimerClock::now() + std::chrono::milliseconds(nPeriod);
        if (!multimediatimerSleepUntil(state->mutex, state->wake, state->running, deadline))
            break;
    }
    return true;
}

bool CMultimediaTimer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->running.exchange(false);
    }
    m_pState->wake.notify_all();
    return true;
}

void CMultimediaTimer::Fire()
{
    CallCallback();
}

void CMultimediaTimer::CallCallback()
{
    if (m_pCallback)
        m_pCallback(this, 0, m_dwUser, 0, 0);
}

bool CMultimediaTimer::IsRunning() const
{
    return m_pState->running.load();
}

} // namespace qm
