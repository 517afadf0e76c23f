// Questions a worker thread asks on the GUI thread (message boxes), and the GUI thread's waits
// for workers. While the GUI thread is blocked waiting for a worker no box can show there, so a
// question asked or still pending then is answered with its default and logged: the asker goes
// on and the wait ends, where a blocking call across the two threads would deadlock.
#pragma once

#include <functional>

namespace qm {

// Whether the caller runs on the thread of the Qt application (true without one).
bool IsGuiThread();

// Runs ask on the GUI thread and answers its result. On the GUI thread, or without an
// application, ask runs at once. nDefault answers when the GUI thread waits for a worker, when
// the application goes away first, or when ask throws.
int AskOnGuiThread(const char* lpszQuestion, const std::function<int()>& ask, int nDefault);

// Marks, while it lives, that the GUI thread is blocked waiting for a worker. Made on another
// thread it marks nothing.
class CGuiThreadWaitScope
{
public:
    CGuiThreadWaitScope();
    ~CGuiThreadWaitScope();
    CGuiThreadWaitScope(const CGuiThreadWaitScope&) = delete;
    CGuiThreadWaitScope& operator=(const CGuiThreadWaitScope&) = delete;

private:
    bool m_bActive;
};

} // namespace qm
