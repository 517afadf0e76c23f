#include "framework/core/macthread.h"

#include "framework/core/guithreadquestion.h"

#include <atomic>

namespace qm {

namespace {
std::atomic<std::thread::id> macthreadMainThreadId {};
} // namespace

CMacThread::~CMacThread()
{
    Join();
}

bool CMacThread::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second start while the thread runs is refused instead of ending the process, as overwriting
    // a joinable std::thread would.
    if (m_thread.joinable())
        return false;
    // The new thread waits for the mutex, so it sees m_thread and m_threadId set.
    m_thread = std::thread([this] {
        {
            std::lock_guard<std::mutex> started(m_mutex);
        }
        Run();
    });
    m_threadId = m_thread.get_id();
    return true;
}

void CMacThread::Join()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        thread = std::move(m_thread);
        m_threadId = std::thread::id();
    }
    // A body that deletes its own object cannot wait for itself: detached, it ends on its own,
    // where join would throw a deadlock error out of a destructor.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        return;
    }
    // A worker asking the GUI thread a question now gets the question's default answer.
    CGuiThreadWaitScope waiting;
    thread.join();
}

std::thread::id CMacThread::GetThreadId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadId;
}

bool CMacThread::IsCurrentThread() const
{
    return GetThreadId() == std::this_thread::get_id();
}

std::thread::id RememberMainThreadId()
{
    const std::thread::id id = std::this_thread::get_id();
    macthreadMainThreadId.store(id);
    return id;
}

std::thread::id GetMainThreadId()
{
    return macthreadMainThreadId.load();
}

} // namespace qm
