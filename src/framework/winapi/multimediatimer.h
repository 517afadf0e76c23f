// The multimedia timer: calls its callback periodically on a thread of its own, sleeping on the
// monotonic clock between expiries. Made and deleted by timeSetEvent and timeKillEvent.
#pragma once

#include "framework/core/macthread.h"
#include "framework/winapi/mactimer.h"
#include "framework/winapi/wintime.h"

#include <memory>

namespace qm {

class CMultimediaTimer;

// The thread of a multimedia timer: runs the timer loop with the period as first delay and period.
class CMultimediaTimerThread : public CMacThread
{
public:
    explicit CMultimediaTimerThread(CMultimediaTimer* pTimer)
        : m_pTimer(pTimer)
    {
    }
    ~CMultimediaTimerThread() override;
    void Run() override;

private:
    CMultimediaTimer* m_pTimer;
};

class CMultimediaTimer : public CMacTimer
{
public:
    CMultimediaTimer();
    // Stops the timer and waits for its thread; called from the timer's own callback it lets the
    // thread end by itself instead.
    ~CMultimediaTimer() override;

    // Starts the thread calling pCallback (this, 0, dwUser, 0, 0) every nPeriod milliseconds, the
    // first time nPeriod milliseconds from now. False for kinds other than TIME_PERIODIC, a zero
    // period or a second start. The resolution is not used. Throws std::system_error when no
    // thread can be created.
    bool Start(UINT nPeriod, UINT nResolution, LPTIMECALLBACK pCallback, DWORD_PTR dwUser, UINT nFlags);
    // The timer loop, on the timer's thread: the period is counted from the end of each callback.
    // Returns when the timer is stopped; true.
    bool Run(UINT nFirstDelay, UINT nPeriod) override;
    // Ends the loop: no callback starts after it returns, and a sleeping loop wakes at once.
    bool Stop() override;
    void Fire() override;
    void CallCallback();

    bool IsRunning() const;
    UINT GetPeriod() const { return m_nPeriod; }

private:
    struct State;

    std::unique_ptr<CMultimediaTimerThread> m_pThread;
    LPTIMECALLBACK m_pCallback = nullptr;
    DWORD_PTR m_dwUser = 0;
    UINT m_nPeriod = 0;
    // Shared with the running loop, which may outlive this object when a callback deletes its timer.
    std::shared_ptr<State> m_pState;
};

} // namespace qm
