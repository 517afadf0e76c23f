// The abstract timer behind the Win32 timers: window timers and multimedia timers.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CMacTimer
{
public:
    virtual ~CMacTimer() = default;
    // Begins timing: the first expiry after nFirstDelay milliseconds, then one every nPeriod.
    virtual bool Run(UINT nFirstDelay, UINT nPeriod) = 0;
    virtual bool Stop() = 0;
    // The action taken at each expiry.
    virtual void Fire() = 0;

protected:
    CMacTimer() = default;
    CMacTimer(const CMacTimer&) = delete;
    CMacTimer& operator=(const CMacTimer&) = delete;
};

} // namespace qm
