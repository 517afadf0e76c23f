/*
 * Keeps the token as a state under a mutex; a thread other than the taker may release it, and
 * releasing twice still leaves one token.
 */
#include "midi/playback/vst/binarysemaphore.h"

#include <chrono>

namespace qm {

bool CBinarySemaphore::Acquire(DWORD dwMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_free.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), [this] { return m_nState == 0; }))
        return false;
    m_nState = -1;
    return true;
}

void CBinarySemaphore::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nState = 0;
    }
    m_free.notify_one();
}

} // namespace qm
