/*
 * Carries a worker thread's question to the GUI thread through Qt's event queue and blocks the
 * worker until an answer or the default is settled. Both sides meet in one process-wide state: its
 * mutex guards the count of GUI waits and the stage of an exchange, and its condition variable
 * wakes the askers. Whoever moves an exchange out of Pending first decides its fate: the queued
 * call takes it up, or the asker abandons it.
 */
#include "framework/core/guithreadquestion.h"

#include "framework/core/exception.h"
#include "framework/core/logging.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qm {

namespace {

struct GuiQuestionState
{
    std::mutex mutex;
    std::condition_variable changed;
    int nGuiWaits = 0;
};

GuiQuestionState& GuiQuestionGlobalState()
{
    // Not deleted, so that threads still asking while static objects are destroyed find a valid
    // mutex.
    static auto* state = new GuiQuestionState();
    return *state;
}

struct GuiQuestionExchange
{
    // Guarded by the mutex of GuiQuestionState. Asking and Answered are set on the GUI thread,
    // Abandoned by the asker.
    enum Stage { Pending, Asking, Answered, Abandoned };
    Stage stage = Pending;
    int nAnswer = 0;
};

int GuiQuestionAnsweredByDefault(const char* lpszQuestion, int nDefault)
{
    QM_LOG(WARNING) << "The GUI thread waits for a worker; the question \""
                    << (lpszQuestion ? lpszQuestion : "") << "\" is answered " << nDefault
                    << " without a box.";
    return nDefault;
}

} // namespace

bool IsGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

int AskOnGuiThread(const char* lpszQuestion, const std::function<int()>& ask, int nDefault)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Queueing and waiting here would block the very thread that has to run the call. On this path
    // an exception from ask reaches the caller.
    if (!app || QThread::currentThread() == app->thread())
        return ask ? ask() : nDefault;

    GuiQuestionState& state = GuiQuestionGlobalState();
    // Shared, because the queued call can still run after the asker has returned.
    auto exchange = std::make_shared<GuiQuestionExchange>();
    exchange->nAnswer = nDefault;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.nGuiWaits > 0)
            return GuiQuestionAnsweredByDefault(lpszQuestion, nDefault);
        // Posted under the lock the question takes first on the GUI thread: Qt's event queue
        // hands the captures over through its own futex, which the thread checker cannot see.
        QMetaObject::invokeMethod(
            app,
            [exchange, ask, nDefault] {
                GuiQuestionState& shared = GuiQuestionGlobalState();
                {
                    std::lock_guard<std::mutex> lock(shared.mutex);
                    if (exchange->stage != GuiQuestionExchange::Pending)
                        return; // the asker has gone on with the default
                    exchange->stage = GuiQuestionExchange::Asking;
                }
                int nAnswer = nDefault;
                try {
                    if (ask)
                        nAnswer = ask();
                } catch (...) {
                    // Keeps the exception out of Qt's event loop; nAnswer still holds the default,
                    // so the worker is released with it.
                    SwallowCurrentException();
                }
                std::lock_guard<std::mutex> lock(shared.mutex);
                exchange->nAnswer = nAnswer;
                exchange->stage = GuiQuestionExchange::Answered;
                shared.changed.notify_all();
            },
            Qt::QueuedConnection);
    }

    std::unique_lock<std::mutex> lock(state.mutex);
    while (exchange->stage != GuiQuestionExchange::Answered) {
        // A box already showing is answered by the user; only a pending question gives up.
        if (exchange->stage == GuiQuestionExchange::Pending
            && (state.nGuiWaits > 0 || !QCoreApplication::instance())) {
            exchange->stage = GuiQuestionExchange::Abandoned;
            lock.unlock();
            return GuiQuestionAnsweredByDefault(lpszQuestion, nDefault);
        }
        // The time-out notices an application that went away without running the question.
        state.changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    return exchange->nAnswer;
}

CGuiThreadWaitScope::CGuiThreadWaitScope()
    : m_bActive(QCoreApplication::instance() && IsGuiThread())
{
    if (!m_bActive)
        return;
    GuiQuestionState& state = GuiQuestionGlobalState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A count, not a flag, so that scopes can nest. The notification lets pending askers give up
    // at once instead of at their next time-out.
    ++state.nGuiWaits;
    state.changed.notify_all();
}

CGuiThreadWaitScope::~CGuiThreadWaitScope()
{
    if (!m_bActive)
        return;
    GuiQuestionState& state = GuiQuestionGlobalState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Needs no notification: a falling count gives no asker a reason to go on.
    --state.nGuiWaits;
}

} // namespace qm
