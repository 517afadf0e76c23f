// An event filter that calls a stored function per Qt event type; dialogs and views use it for
// small interceptions without a class of their own.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <map>

namespace qm {

class LambdaEventFilter : public QObject
{
public:
    // Answers true to consume the event.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    explicit LambdaEventFilter(QObject* parent = nullptr);

    // Stores the handler for the type unless the type has one already: the first one stays.
    void AddHandler(QEvent::Type type, Handler handler);
    void AddHandler(int type, Handler handler) { AddHandler(QEvent::Type(type), std::move(handler)); }
    bool HasHandler(QEvent::Type type) const { return m_handlers.count(type) != 0; }

    // A handler that throws lets the event pass on; nothing leaves Qt's event delivery.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<QEvent::Type, Handler> m_handlers;
};

} // namespace qm
