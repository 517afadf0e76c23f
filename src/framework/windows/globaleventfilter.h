// GlobalEventFilter: the event filter on the application object that runs posted task events
// (type 1000) on the GUI thread.
#pragma once

#include <QObject>

namespace qm {

class GlobalEventFilter : public QObject
{
public:
    explicit GlobalEventFilter(QObject* pParent = nullptr);

    // Runs a task event once and consumes it; other events go to QObject's default filtering.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

    // The process's filter on the application object, installed on the first call (it lives as
    // long as the application object). Null without a Qt application.
    static GlobalEventFilter* Install();
    // Takes the process's filter off the application object and deletes it.
    static void Remove();
};

} // namespace qm
