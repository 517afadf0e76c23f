// CBinarySemaphore: a single token with a bounded wait, shared by the player engine's job hand-over
// and the wave device's buffers.
#pragma once

#include "framework/core/wintypes.h"

#include <condition_variable>
#include <mutex>

namespace qm {

class CBinarySemaphore
{
public:
    // Waits at most the deadline in milliseconds for the token; true when it was taken.
    bool Acquire(DWORD dwMilliseconds);
    // Gives the token back and wakes one waiter.
    void Release();

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    int m_nState = 0; // 0 free, -1 taken
};

} // namespace qm
