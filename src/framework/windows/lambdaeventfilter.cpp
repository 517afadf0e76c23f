/*
 * Looks up the event's type in a map of functions and lets the one found decide, under RunGuarded,
 * whether the event is consumed.
 */
#include "framework/windows/lambdaeventfilter.h"

#include "framework/windows/eventguard.h"

namespace qm {

LambdaEventFilter::LambdaEventFilter(QObject* parent)
    : QObject(parent)
{
}

void LambdaEventFilter::AddHandler(QEvent::Type type, Handler handler)
{
    // Empty functions are not stored, so eventFilter can call what it finds untested.
    if (handler)
        m_handlers.emplace(type, std::move(handler));
}

bool LambdaEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = m_handlers.find(event->type());
    if (it == m_handlers.end())
        return QObject::eventFilter(watched, event);
    bool consumed = false;
    const Handler& handler = it->second;
    RunGuarded("event filter", [&] { consumed = handler(watched, event); });
    return consumed;
}

} // namespace qm
