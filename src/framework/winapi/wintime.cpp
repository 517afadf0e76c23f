#include "framework/winapi/wintime.h"

#include "framework/winapi/multimediatimer.h"
#include "framework/winapi/notimplemented.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <set>

namespace qm {

namespace {

// The timers made by timeSetEvent and not killed yet, so that a stale or foreign handle is refused.
struct WintimeLiveTimers
{
    std::mutex mutex;
    std::set<CMultimediaTimer*> timers;
};

WintimeLiveTimers& wintimeLiveTimers()
{
    static WintimeLiveTimers live;
    return live;
}

} // namespace

MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc)
{
    if (!ptc || cbtc < sizeof(TIMECAPS))
        return MMSYSERR_INVALPARAM;
    QM_NOT_IMPLEMENTED_WARN_TAGS("Audio Time");
    ptc->wPeriodMin = 10;
    ptc->wPeriodMax = 0xFFFFFFFF;
    return MMSYSERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT)
{
    return MMSYSERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT)
{
    return MMSYSERR_NOERROR;
}

CMultimediaTimer* timeSetEvent(
    UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent)
{
    auto timer = std::make_unique<CMultimediaTimer>();
    WintimeLiveTimers& live = wintimeLiveTimers();
    std::lock_guard<std::mutex> lock(live.mutex);
    // Registered while the lock is held, so a callback killing its timer at once finds it.
    if (!timer->Start(uDelay, uResolution, lpTimeProc, dwUser, fuEvent))
        return nullptr;
    live.timers.insert(timer.get());
    return timer.release();
}

MMRESULT timeKillEvent(CMultimediaTimer* pTimer)
{
    if (!pTimer)
        return MMSYSERR_INVALPARAM;
    {
        WintimeLiveTimers& live = wintimeLiveTimers();
        std::lock_guard<std::mutex> lock(live.mutex);
        if (live.timers.erase(pTimer) == 0)
            return MMSYSERR_INVALPARAM;
    }
    pTimer->Stop();
    delete pTimer;
    return MMSYSERR_NOERROR;
}

} // namespace qm
