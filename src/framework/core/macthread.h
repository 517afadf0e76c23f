// The base of the worker threads: a subclass supplies the thread body, Start runs it on a new
// thread, and the thread is joined before the object goes.
#pragma once

#include "framework/core/wintypes.h"

#include <mutex>
#include <thread>

namespace qm {

class CMacThread
{
public:
    CMacThread() = default;
    // Joins the thread. A subclass whose body uses its own members calls Join in its own
    // destructor, so that the body never runs on a half-destroyed object.
    virtual ~CMacThread();
    // The thread body.
    virtual void Run() = 0;

    // Runs Run on a new thread; false when this object has a thread already (overwriting a
    // joinable std::thread would end the whole program). Throws std::system_error when no thread
    // can be created.
    bool Start();
    // Waits for the thread to end. Called on the thread itself (the body destroying its own
    // object as its last act), the thread is let go instead of throwing: it cannot wait for
    // itself, and an exception from a destructor would end the program. While
    // the GUI thread waits here, the thread's questions (message boxes) get their default answer.
    void Join();
    // The id of the thread started, or the empty id.
    std::thread::id GetThreadId() const;
    bool IsCurrentThread() const;

    CMacThread(const CMacThread&) = delete;
    CMacThread& operator=(const CMacThread&) = delete;

private:
    mutable std::mutex m_mutex; // guards m_thread and m_threadId
    std::thread m_thread;
    std::thread::id m_threadId;
};

// Stores the calling thread as the main (GUI) thread and returns its id.
std::thread::id RememberMainThreadId();
// The id stored by RememberMainThreadId, or the empty id.
std::thread::id GetMainThreadId();

} // namespace qm
