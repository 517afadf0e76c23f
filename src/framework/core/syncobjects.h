// Synchronisation objects: the common base, a recursive lock with a try-lock, and a counting
// semaphore. Mutex and condition-variable failures throw std::system_error.
#pragma once

#include "framework/core/object.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {

class CSyncObject : public CObject
{
    DECLARE_DYNAMIC(CSyncObject)
public:
    ~CSyncObject() override = default;

    // The time-out is accepted for the Win32 form only; a lock always waits until it succeeds.
    virtual BOOL Lock(DWORD dwTimeout = 0xFFFFFFFF);
    virtual BOOL Unlock(LONG lCount, LONG* lpPrevCount = nullptr);
    virtual BOOL Unlock() = 0;

    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

protected:
    CSyncObject() = default;
};

// A recursive lock: the owning thread may lock it again and must unlock it as often.
class CCriticalSection : public CSyncObject
{
    DECLARE_DYNAMIC(CCriticalSection)
public:
    CCriticalSection() = default;
    ~CCriticalSection() override = default;

    BOOL Lock();
    BOOL Lock(DWORD dwTimeout) override;
    // Takes the lock only when that needs no waiting; TRUE when it is now held by this thread.
    BOOL TryLock();
    // Throws std::system_error (operation not permitted) when the calling thread does not hold it.
    BOOL Unlock() override;
    // Releases nothing.
    BOOL Unlock(LONG lCount, LONG* lpPrevCount = nullptr) override;

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner {};
    int m_nDepth = 0; // changed by the owner only
};

// A counting semaphore over a mutex and a condition variable; it counts the slots in use.
class CSemaphore : public CSyncObject
{
    DECLARE_DYNAMIC(CSemaphore)
public:
    // Slots in use = maximum - initial, kept within 0..maximum; a maximum below 1 counts as 1.
    explicit CSemaphore(LONG lInitialCount = 1, LONG lMaxCount = 1);
    ~CSemaphore() override = default;

    // Waits until a slot is free and takes it; the time-out is not used.
    BOOL Lock(DWORD dwTimeout = 0xFFFFFFFF) override;
    // Gives back lCount slots (not below none in use) and wakes every waiter. The previous count
    // receives the slots in use before the release. FALSE for a negative count.
    BOOL Unlock(LONG lCount, LONG* lpPrevCount = nullptr) override;
    BOOL Unlock() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    LONG m_lMaxCount;
    LONG m_lInUse;
};

} // namespace qm
