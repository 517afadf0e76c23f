/*
 * Keeps one action per command id and routes everything that can fire a command through it: menus,
 * posted triggers and shortcut keys. Registration routines wait in a process-wide registry until
 * the first Instance() call, which runs them to fill the action list and then binds the shortcuts,
 * since a shortcut needs its action to exist. Once an action has triggered, the manager refreshes
 * the whole list. The manager is deleted when the Qt application ends, while the registry stays
 * and fills the next manager. The action list belongs to the GUI thread; PostTrigger hands calls
 * from other threads over to it.
 */
#include "framework/windows/actionmanager.h"

#include "framework/core/globals.h"
#include "framework/windows/commandstate.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/shortcuttable.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/wnd.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QShortcut>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <set>

namespace qm {

namespace {

struct ActionManagerRegistry
{
    std::mutex mutex;
    std::vector<std::pair<int, QMQtActionManager::Registration>> pending;
    bool registered = false;
};

// Built on first use, so a registration made by a static initializer of another source file finds
// it ready whatever the initialization order.
ActionManagerRegistry& ActionManagerRegistrations()
{
    static ActionManagerRegistry registry;
    return registry;
}

// A window-wide key without modifiers, such as Space, must not take the key from a focused
// control that answers to it: a button clicks on Space and a list selects with it.
class FocusedControlKeepsItsKeys : public QObject
{
public:
    static FocusedControlKeepsItsKeys& Instance()
    {
        // The lambda runs once, when the first key is added, so the filter is installed only if a
        // shortcut without modifiers exists. It needs a live qApp, which AddShortcut checks
        // beforehand.
        static auto* filter = [] {
            auto* created = new FocusedControlKeepsItsKeys();
            qApp->installEventFilter(created);
            return created;
        }();
        return *filter;
    }
    void Add(int nKey) { m_keys.insert(nKey); }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Qt sends ShortcutOverride to the focused widget before it matches shortcuts; accepting
        // it makes the key arrive there as an ordinary key press.
        if (pEvent->type() != QEvent::ShortcutOverride)
            return false;
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->modifiers() != Qt::NoModifier || !m_keys.count(pKey->key()))
            return false;
        // The casts also match derived classes, so a QCheckBox counts as a button.
        if (qobject_cast<QAbstractButton*>(pWatched) || qobject_cast<QAbstractItemView*>(pWatched)
            || qobject_cast<QComboBox*>(pWatched) || qobject_cast<QAbstractSlider*>(pWatched)
            || qobject_cast<QAbstractSpinBox*>(pWatched))
            pEvent->accept();
        // False even after accepting: the event is only marked, and still travels on to the
        // widget.
        return false;
    }

private:
    std::set<int> m_keys;
};

// Returns a reference, so that Instance() can fill the pointer and the clean-up routine can reset
// it.
QMQtActionManager*& ActionManagerInstancePointer()
{
    static QMQtActionManager* instance = nullptr;
    return instance;
}

bool ActionManagerOnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QMQtActionManager::QMQtActionManager() = default;

// Cuts both connections made in GetOrCreateAction, so an action that outlives the manager, or dies
// with it, no longer calls into it.
QMQtActionManager::~QMQtActionManager()
{
    // Actions parented to the manager go with it; the others belong to their window.
    for (QMQtAction* action : m_actions)
        disconnect(action, nullptr, this, nullptr);
}

// Null before the first Instance() and again after the Qt application has ended, so callers must
// check.
QMQtActionManager* QMQtActionManager::InstanceIfCreated()
{
    return ActionManagerInstancePointer();
}

QMQtActionManager* QMQtActionManager::Instance()
{
    QMQtActionManager*& instance = ActionManagerInstancePointer();
    if (!instance) {
        // Stored before the registrations run, so a routine that calls Instance() gets this object
        // instead of creating a second one. Creation takes no lock and belongs on the GUI thread.
        instance = new QMQtActionManager;
        // Posted triggers run as task events.
        GlobalEventFilter::Install();
        if (CWnd* pMainWnd = AfxGetMainWnd())
            instance->m_pParentWindow = pMainWnd->GetSafeHwnd();
        // The manager and the actions it parents end with the Qt application.
        qAddPostRoutine([] {
            // qAddPostRoutine takes a plain function pointer, so the lambda captures nothing and
            // fetches the manager through the accessor.
            QMQtActionManager*& manager = ActionManagerInstancePointer();
            delete manager;
            manager = nullptr;
            ActionManagerRegistrations().registered = false;
        });
        instance->RunRegistrations();
        instance->AssignShortcuts();
    }
    return instance;
}

void QMQtActionManager::AddRegistration(int nOrder, Registration registration)
{
    if (!registration)
        return;
    ActionManagerRegistry& registry = ActionManagerRegistrations();
    bool runNow = false;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Kept in order, also after the registrations ran: a manager made again (when a new Qt
        // application starts) runs them all.
        auto pos = std::upper_bound(registry.pending.begin(), registry.pending.end(), nOrder,
            [](int order, const auto& entry) { return order < entry.first; });
        // The position is that of the first entry with a greater order, so equal orders keep their
        // arrival order: a new 20 put into 0, 20, 20, 40 lands just before 40.
        registry.pending.emplace(pos, nOrder, registration);
        runNow = registry.registered;
    }
    // Runs outside the lock, because the routine may itself call AddRegistration and the mutex is
    // not recursive. A late routine runs now even if its order is lower than that of routines
    // already run.
    if (QMQtActionManager* manager = InstanceIfCreated(); manager && runNow)
        registration(*manager);
}

void QMQtActionManager::RunRegistrations()
{
    ActionManagerRegistry& registry = ActionManagerRegistrations();
    std::vector<std::pair<int, Registration>> routines;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.registered)
            return;
        // Set first, so a routine that asks for the manager gets it without recursion.
        registry.registered = true;
        // Works on a copy: a routine may add registrations, which changes the list. Those run at
        // once in AddRegistration and are not in this copy, so none runs twice.
        routines = registry.pending;
    }
    for (const auto& routine : routines)
        routine.second(*this);
}

QMQtAction* QMQtActionManager::FindAction(int nCommandId) const
{
    for (QMQtAction* action : m_actions) {
        if (action->GetCommandId() == nCommandId)
            return action;
    }
    return nullptr;
}

QObject* QMQtActionManager::GetParentWindow() const
{
    // The QPointer turns null when the window is destroyed, so a dead window is never handed out
    // as a parent.
    if (m_pParentWindow)
        return m_pParentWindow.data();
    // Without a main window the manager owns the actions, so none is left without an owner.
    return const_cast<QMQtActionManager*>(this);
}

// Affects only actions and shortcuts made afterwards; existing actions keep their parent.
void QMQtActionManager::SetParentWindow(QWidget* pParent)
{
    m_pParentWindow = pParent;
}

QMQtAction* QMQtActionManager::GetOrCreateAction(int nCommandId)
{
    if (QMQtAction* action = FindAction(nCommandId))
        return action;
    auto* action = new QMQtAction(GetParentWindow(), nCommandId);
    // Qt calls slots in the order of connection, so whatever the action's constructor connected to
    // this signal runs before the refresh.
    connect(action, &QAction::triggered, this, GuardedSlot("action", [this] { ActionTriggeredSlotImpl(); }));
    // The parent window may delete the action at any time; this keeps dangling pointers out of the
    // list.
    connect(action, &QObject::destroyed, this, [this](QObject* pObject) { Forget(pObject); });
    m_actions.push_back(action);
    return action;
}

// When destroyed is emitted, the QMQtAction part is already gone, so the pointer is only compared
// as a QObject address and never used as an action.
void QMQtActionManager::Forget(QObject* pAction)
{
    m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(),
                        [pAction](QMQtAction* action) { return static_cast<QObject*>(action) == pAction; }),
        m_actions.end());
}

void QMQtActionManager::AddCommandHandler(int nCommandId, int nLevel, TCommandHandler::TargetTest isTarget,
    TCommandHandler::Command command, TCommandHandler::Update update)
{
    GetOrCreateAction(nCommandId)
        ->AddCommandHandler(nLevel, std::move(isTarget), std::move(command), std::move(update));
}

void QMQtActionManager::PostTrigger(int nCommandId)
{
    if (!ActionManagerOnGuiThread()) {
        // The action list belongs to the GUI thread: look the action up there.
        PostTask([nCommandId] {
            // Looked up when the task runs, since the manager may have ended after the call.
            if (QMQtActionManager* manager = InstanceIfCreated()) {
                if (QMQtAction* action = manager->FindAction(nCommandId))
                    action->trigger();
            }
        });
        return;
    }
    QMQtAction* found = FindAction(nCommandId);
    if (!found)
        return;
    // The action may be deleted before the task runs; the QPointer is then null and the trigger is
    // dropped.
    QPointer<QMQtAction> action(found);
    PostTask([action] {
        if (action)
            action->trigger();
    });
}

// The refresh after a trigger comes through here too, so SetEnabled(false) holds back both.
// Enabling again does not refresh by itself.
void QMQtActionManager::UpdateActions()
{
    if (!m_bEnabled)
        return;
    // By index: an update handler may create actions (they are refreshed too) or delete some.
    for (std::size_t i = 0; i < m_actions.size(); ++i)
        m_actions[i]->UpdateState();
}

void QMQtActionManager::ActionTriggeredSlotImpl()
{
    UpdateActions();
}

void QMQtActionManager::AddShortcut(int nCommandId, const QKeySequence& keys, std::function<void()> afterRun)
{
    QMQtAction* found = FindAction(nCommandId);
    if (!found || !m_pParentWindow)
        return;
    QPointer<QMQtAction> action(found);
    // Only a single key without modifiers is left to focused controls: Space (0x20) has no
    // modifier bits and is added, Ctrl+Space (0x04000020) is not.
    if (keys.count() == 1 && (keys[0] & Qt::KeyboardModifierMask) == 0 && qobject_cast<QApplication*>(qApp))
        FocusedControlKeepsItsKeys::Instance().Add(keys[0]);
    MakeShortcut(
        keys, m_pParentWindow,
        [action, afterRun] {
            if (!action)
                return;
            // Read before the trigger, because the command or the refresh after it may disable or
            // delete the action.
            const bool bRuns = action->isEnabled();
            action->trigger();
            if (bRuns && afterRun)
                afterRun();
        },
        Qt::ApplicationShortcut);
}

// Only stores the routine; it runs at the next AssignShortcuts, not at once.
void QMQtActionManager::AddShortcutRegistration(std::function<void(QMQtActionManager&)> registration)
{
    if (registration)
        m_shortcutRegistrations.push_back(std::move(registration));
}

void QMQtActionManager::AssignShortcuts()
{
    const auto keysOf = [](const char* lpszText) {
        return QKeySequence(QCoreApplication::translate("QObject", lpszText), QKeySequence::NativeText);
    };
    for (const ShortcutEntry& entry : GetActionShortcutTable()) {
        QMQtAction* pAction = FindAction(entry.nCommandId);
        if (!pAction)
            continue;
        QList<QKeySequence> keys { keysOf(entry.lpszKeys) };
        if (entry.lpszSecondKeys)
            keys.append(keysOf(entry.lpszSecondKeys));
        // Replaces the action's whole shortcut list, so assigning again does not pile up keys.
        pAction->setShortcuts(keys);
    }
    // AddShortcut binds nothing while there is no parent window, so these keys need another call
    // once the main window exists.
    for (const ShortcutEntry& entry : GetApplicationShortcutTable())
        AddShortcut(entry.nCommandId, keysOf(entry.lpszKeys));
    for (const auto& registration : m_shortcutRegistrations)
        registration(*this);
}

// Replaces the previous handler; an empty one turns the prompts off.
void QMQtActionManager::SetCommandPromptHandler(std::function<void(int)> handler)
{
    m_promptHandler = std::move(handler);
}

void QMQtActionManager::ShowCommandPrompt(int nCommandId) const
{
    if (m_promptHandler)
        m_promptHandler(nCommandId);
}

} // namespace qm
