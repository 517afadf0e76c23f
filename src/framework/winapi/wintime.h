// The creation and deletion of multimedia timers.
#pragma once

#include "framework/winapi/mmresult.h"
#include "framework/winapi/timefunctions.h"

namespace qm {

class CMultimediaTimer;

// Kinds of multimedia timers; only periodic timers are supported.
enum : UINT { TIME_ONESHOT = 0x0000, TIME_PERIODIC = 0x0001 };

// A multimedia-timer callback: (timer, message, user value, 0, 0), called on the timer's thread.
using LPTIMECALLBACK
    = void (*)(CMultimediaTimer* pTimer, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// A started multimedia timer calling the callback every uDelay milliseconds, or null when it
// cannot start (kinds other than TIME_PERIODIC, a zero period). The resolution is not used.
// Throws std::system_error when no thread can be created.
CMultimediaTimer* timeSetEvent(
    UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
// The timer capabilities: the shortest and longest period in milliseconds.
struct TIMECAPS
{
    UINT wPeriodMin;
    UINT wPeriodMax;
};
// Fills a minimum period of 10 ms and a maximum of 0xFFFFFFFF (the timer thread's real limits are
// not known) and announces that it is not implemented ("Audio Time"). MMSYSERR_INVALPARAM for a
// missing record or a size below the record's.
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);
// The timer resolution is not adjustable here: no effect, 0.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);

// Stops and deletes a timer made by timeSetEvent; waits for a callback in progress unless called
// from that callback. MMSYSERR_INVALPARAM for null or for a timer that timeSetEvent did not make
// or that was killed already.
MMRESULT timeKillEvent(CMultimediaTimer* pTimer);

} // namespace qm
