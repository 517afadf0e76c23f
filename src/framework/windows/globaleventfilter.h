// GlobalEventFilter: the event filter on the application object that runs posted task events
// (type 1000) on the GUI thread.
#pragma once

#include <QObject>

namespace qm {

class GlobalEventFilter : public QObject
{
public:
    explicit GlobalEventFilter(QObject* pParent = nullptr);
    ~GlobalEventFilter() override;
    GlobalEventFilter(const GlobalEventFilter&) = delete;
    GlobalEventFilter& operator=(const GlobalEventFilter&) = delete;

    // Runs a task event once and consumes it; other events go to QObject's default filtering.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

    // The process's filter on the application object, installed on the first call (it lives as
    // long as the application object). Null without a Qt application.
    static GlobalEventFilter* Install();
    // Takes the process's filter off the application object and deletes it; a filter its owner
    // installed is only taken off.
    static void Remove();

    // An owner's filter: installed on the application object, it serves as the process's filter
    // while none other is installed. Uninstall takes it off again, and so does its destruction.
    void InstallOnApplication();
    void Uninstall();
    // Called by a thread before it posts a task: the filter acquires what the poster released before
    // it reads the event. Qt's queue lock gives the same order, but ThreadSanitizer cannot see it.
    static void PublishPostedTask();
};

} // namespace qm
