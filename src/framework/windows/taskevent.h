// The framework's posted Qt events: the task event (1000) that runs a function on the GUI thread,
// and the set-cursor (1001) and character (1002) events the window event filter posts to itself.
#pragma once

#include "framework/core/wintypes.h"

#include <QEvent>
#include <QPoint>
#include <QString>

#include <functional>
#include <type_traits>

namespace qm {

enum QMQtEventType : int {
    kQMQtTaskEvent = 1000,
    kQMQtSetCursorEvent = 1001,
    kQMQtCharEvent = 1002,
};

class QMQtEvent : public QEvent
{
public:
    explicit QMQtEvent(int nType)
        : QEvent(QEvent::Type(nType))
    {
    }
};

// A task event: the application's event filter (GlobalEventFilter) calls Run once on the GUI
// thread and consumes the event.
class QMQtTaskEvent : public QMQtEvent
{
public:
    QMQtTaskEvent()
        : QMQtEvent(kQMQtTaskEvent)
    {
    }
    // Runs the function; an exception it throws is reported and dropped, never passed to Qt.
    virtual void Run() = 0;
};

// A task over a function of result type R (void, bool or a 64-bit integer); the result is dropped.
template <class R> class QMQtTaskEventTmpl : public QMQtTaskEvent
{
public:
    explicit QMQtTaskEventTmpl(std::function<R()> function)
        : m_function(std::move(function))
    {
    }
    void Run() override;

private:
    std::function<R()> m_function;
};

// Runs a task function behind the exception boundary of the event loop.
void RunTaskFunction(const std::function<void()>& function);

template <class R> void QMQtTaskEventTmpl<R>::Run()
{
    if (!m_function)
        return;
    RunTaskFunction([this] { (void)m_function(); });
}

// Posts a task event to the application object with normal priority; Qt owns it from then on.
// Without an application object the event is deleted unrun.
void PostTaskEvent(QMQtTaskEvent* pEvent);

// Posts the function (no arguments; its result is dropped) as a task event. Callable from any
// thread; the caller does not wait. The function must keep what it captures alive (capture
// shared pointers by value).
template <class F> void PostTask(F&& function)
{
    using R = std::invoke_result_t<F&>;
    PostTaskEvent(new QMQtTaskEventTmpl<R>(std::function<R()>(std::forward<F>(function))));
}

// Posted after a mouse move; delivered as OnSetCursor.
class QMQtSetCursorEvent : public QMQtEvent
{
public:
    explicit QMQtSetCursorEvent(const QPoint& globalPos)
        : QMQtEvent(kQMQtSetCursorEvent)
        , m_globalPos(globalPos)
    {
    }
    QPoint GetGlobalPos() const { return m_globalPos; }

private:
    QPoint m_globalPos;
};

// Posted after a key press or committed input-method text; delivered as one OnChar per code point.
class QMQtCharEvent : public QMQtEvent
{
public:
    explicit QMQtCharEvent(const QString& text)
        : QMQtEvent(kQMQtCharEvent)
        , m_text(text)
    {
    }
    const QString& GetText() const { return m_text; }

private:
    QString m_text;
};

} // namespace qm
