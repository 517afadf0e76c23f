#include "framework/core/syncobjects.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace qm {

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)
IMPLEMENT_DYNAMIC(CSemaphore, CSyncObject)

BOOL CSyncObject::Lock(DWORD)
{
    return FALSE;
}

BOOL CSyncObject::Unlock(LONG, LONG*)
{
    return TRUE;
}

// CCriticalSection

BOOL CCriticalSection::Lock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_owner.load() == self) {
        ++m_nDepth;
        return TRUE;
    }
    m_mutex.lock();
    m_owner.store(self);
    m_nDepth = 1;
    return TRUE;
}

BOOL CCriticalSection::Lock(DWORD)
{
    return Lock();
}

BOOL CCriticalSection::TryLock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_owner.load() == self) {
        ++m_nDepth;
        return TRUE;
    }
    if (!m_mutex.try_lock())
        return FALSE;
    m_owner.store(self);
    m_nDepth = 1;
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    // Unlocking a recursive mutex one does not hold is undefined; refused with the runtime's error
    // for a thread without permission, which is what the mutex functions report.
    if (m_owner.load() != std::this_thread::get_id())
        throw std::system_error(EPERM, std::generic_category(), "CCriticalSection::Unlock");
    if (--m_nDepth == 0) {
        m_owner.store(std::thread::id());
        m_mutex.unlock();
    }
    return TRUE;
}

BOOL CCriticalSection::Unlock(LONG, LONG*)
{
    return TRUE;
}

// CSemaphore

CSemaphore::CSemaphore(LONG lInitialCount, LONG lMaxCount)
    : m_lMaxCount(std::max<LONG>(lMaxCount, 1)) // a maximum of 0 would make every Lock wait forever
{
    const std::int64_t inUse = std::int64_t(m_lMaxCount) - lInitialCount;
    m_lInUse = LONG(std::clamp<std::int64_t>(inUse, 0, m_lMaxCount));
}

BOOL CSemaphore::Lock(DWORD)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_lInUse < m_lMaxCount; });
    ++m_lInUse;
    return TRUE;
}

BOOL CSemaphore::Unlock(LONG lCount, LONG* lpPrevCount)
{
    // A negative release would take slots without waiting for them.
    if (lCount < 0)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (lpPrevCount)
            *lpPrevCount = m_lInUse;
        m_lInUse = lCount >= m_lInUse ? 0 : m_lInUse - lCount;
    }
    m_cond.notify_all();
    return TRUE;
}

BOOL CSemaphore::Unlock()
{
    return Unlock(1, nullptr);
}

} // namespace qm
