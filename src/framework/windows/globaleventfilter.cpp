/*
 * Keeps one filter as the process's own in a static QPointer, which turns null when that filter is
 * destroyed, so Install can make a new one later. Install creates a child of the application
 * object; InstallOnApplication enters a filter that somebody else owns. Whichever is installed,
 * eventFilter runs the task events and consumes them.
 */
#include "framework/windows/globaleventfilter.h"

#include "framework/windows/taskevent.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>

namespace qm {

namespace {

QPointer<GlobalEventFilter>& GlobalEventFilterInstalled()
{
    static QPointer<GlobalEventFilter> filter;
    return filter;
}

} // namespace

GlobalEventFilter::GlobalEventFilter(QObject* pParent)
    : QObject(pParent)
{
}

GlobalEventFilter::~GlobalEventFilter()
{
    Uninstall();
}

void GlobalEventFilter::InstallOnApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    app->installEventFilter(this);
    QPointer<GlobalEventFilter>& filter = GlobalEventFilterInstalled();
    // A filter already remembered keeps its place. Both then sit on the application object, and
    // the first to see a task consumes it, so the task still runs once.
    if (!filter)
        filter = this;
}

void GlobalEventFilter::Uninstall()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    QPointer<GlobalEventFilter>& filter = GlobalEventFilterInstalled();
    // Taking off a second filter must not clear the slot of the process's own one.
    if (filter == this)
        filter = nullptr;
}

namespace {
std::atomic<unsigned> globaleventfilterPostedTasks { 0 };
} // namespace

void GlobalEventFilter::PublishPostedTask()
{
    // The count itself decides nothing; this release pairs with the acquiring load at the top of
    // eventFilter.
    globaleventfilterPostedTasks.fetch_add(1, std::memory_order_release);
}

bool GlobalEventFilter::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    (void)globaleventfilterPostedTasks.load(std::memory_order_acquire);
    // Type 1000 is also Qt's QEvent::User, which other code may use: only our task events run.
    if (pEvent->type() == QEvent::Type(kQMQtTaskEvent)) {
        if (auto* task = dynamic_cast<QMQtTaskEvent*>(pEvent)) {
            task->Run();
            return true;
        }
    }
    return QObject::eventFilter(pWatched, pEvent);
}

GlobalEventFilter* GlobalEventFilter::Install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    QPointer<GlobalEventFilter>& filter = GlobalEventFilterInstalled();
    if (!filter) {
        filter = new GlobalEventFilter(app);
        app->installEventFilter(filter);
    }
    return filter;
}

void GlobalEventFilter::Remove()
{
    QPointer<GlobalEventFilter>& filter = GlobalEventFilterInstalled();
    if (!filter)
        return;
    // Install makes the process's own filter a child of the application object.
    GlobalEventFilter* pFilter = filter.data();
    if (pFilter->parent() == QCoreApplication::instance())
        delete pFilter;
    else
        pFilter->Uninstall();
}

} // namespace qm
