/*
 * Runs and posts task events. PostTaskEvent takes over the event in each case: without an
 * application it deletes it, otherwise it notifies GlobalEventFilter first and then hands it to
 * Qt's queue.
 */
#include "framework/windows/taskevent.h"

#include "framework/windows/eventguard.h"
#include "framework/windows/globaleventfilter.h"

#include <QCoreApplication>

namespace qm {

void RunTaskFunction(const std::function<void()>& function)
{
    RunGuarded("task event", function);
}

void PostTaskEvent(QMQtTaskEvent* pEvent)
{
    if (!pEvent)
        return;
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp) {
        delete pEvent;
        return;
    }
    GlobalEventFilter::PublishPostedTask();
    QCoreApplication::postEvent(pApp, pEvent, Qt::NormalEventPriority);
}

} // namespace qm
