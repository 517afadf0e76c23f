// QMQtActionManager: the process's command bus. It keeps one QMQtAction per command id, lets
// every class that serves commands register handlers on them once, dispatches triggered actions
// and refreshes the enabled, checked and text state of all actions through update handlers.
#pragma once

#include "framework/windows/commandhandler.h"

#include "framework/core/object.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <vector>

namespace qm {

class QMQtAction;

// The fixed order in which the command registrations of the classes run; a class registered
// later is asked before an earlier class of the same level.
enum CommandRegistrationOrder : int {
    kRegisterWinApp = 0,
    kRegisterApplication = 10,
    kRegisterFrameWnd = 20,
    kRegisterMDIFrameWnd = 30,
    kRegisterMainFrame = 40,
    kRegisterEMFFrame = 50,
    kRegisterDocument = 60,
    kRegisterScoreDocument = 70,
    kRegisterImageDocument = 80,
    kRegisterScrollZoomView = 90,
    kRegisterScoreView = 100,
    kRegisterImageView = 110,
    kRegisterMidiViews = 120,
    kRegisterShortcuts = 1000, // after every command exists
};

class QMQtActionManager : public QObject
{
public:
    using Registration = std::function<void(QMQtActionManager& manager)>;

    // The process-wide manager. The first call creates it, takes the main window's widget as the
    // parent of new actions, and runs every registration once, in order.
    static QMQtActionManager* Instance();
    // The manager when it exists, without creating it.
    static QMQtActionManager* InstanceIfCreated();

    // Adds a class's command registration. Registrations added before the first Instance() run
    // there, in order; one added later runs at once.
    static void AddRegistration(int nOrder, Registration registration);

    // The action of the id, or null (searched in creation order).
    QMQtAction* FindAction(int nCommandId) const;
    // The action of the id, created under the parent window when there is none yet.
    QMQtAction* GetOrCreateAction(int nCommandId);
    const std::vector<QMQtAction*>& GetActions() const { return m_actions; }

    // Adds a handler to the action of the id, creating the action when needed.
    void AddCommandHandler(int nCommandId, int nLevel, TCommandHandler::TargetTest isTarget,
        TCommandHandler::Command command, TCommandHandler::Update update = {});

    // Triggers the action of the id later on the GUI thread, through the normal dispatch and the
    // refresh that follows it. Nothing happens for an unknown id. Callable from any thread.
    void PostTrigger(int nCommandId);

    // Refreshes every action in creation order; does nothing while disabled.
    void UpdateActions();
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled() const { return m_bEnabled; }

    // Binds a key sequence to the action of the id (application-wide shortcut under the parent
    // window); nothing for an unknown id or without a parent widget. When the key ran the command
    // (its action was enabled), afterRun follows.
    void AddShortcut(int nCommandId, const QKeySequence& keys, std::function<void()> afterRun = {});
    // Keys a class binds itself, with AddShortcut, each time the shortcuts are assigned.
    void AddShortcutRegistration(std::function<void(QMQtActionManager&)> registration);
    // Applies the fixed shortcut table (shortcuttable.h): the menu accelerators on their actions,
    // then the application-wide keys, then the keys of the shortcut registrations. Runs after the
    // registrations of the first Instance(), and again for a main window that comes later;
    // entries whose command has no action are skipped.
    void AssignShortcuts();

    // The parent of new actions: the main window's widget, or the manager while there is none.
    QObject* GetParentWindow() const;
    void SetParentWindow(QWidget* pParent);

    // What the main frame shows in its status bar when an action is hovered.
    void SetCommandPromptHandler(std::function<void(int nCommandId)> handler);
    void ShowCommandPrompt(int nCommandId) const;

    // The slot every action's trigger signal reaches after its command ran: refreshes all actions.
    void ActionTriggeredSlotImpl();

private:
    QMQtActionManager();
    ~QMQtActionManager() override;
    void RunRegistrations();
    void Forget(QObject* pAction);

    std::vector<QMQtAction*> m_actions;
    QPointer<QWidget> m_pParentWindow;
    bool m_bEnabled = true;
    std::function<void(int)> m_promptHandler;
    std::vector<std::function<void(QMQtActionManager&)>> m_shortcutRegistrations;
};

// --- Registration helpers for classes that serve commands ---------------------------------------

// A target test accepting objects of the class T or a class derived from it.
template <class T> TCommandHandler::TargetTest CommandTargetTest()
{
    return [](CObject* pTarget) { return dynamic_cast<T*>(pTarget) != nullptr; };
}
// A target test accepting objects of the run-time class or one derived from it.
inline TCommandHandler::TargetTest CommandTargetTest(const CRuntimeClass* pClass)
{
    return [pClass](CObject* pTarget) { return pTarget && pTarget->IsKindOf(pClass); };
}

// An update callable from a member of T taking a CCmdUI*, or none for null.
template <class T, class Upd> TCommandHandler::Update MakeCommandUpdate(Upd update)
{
    if constexpr (std::is_same_v<Upd, std::nullptr_t>) {
        return {};
    } else {
        if (!update)
            return {};
        return [update](CObject* pTarget, CCmdUI* pCmdUI) {
            std::invoke(update, static_cast<T*>(pTarget), pCmdUI);
        };
    }
}

// Registers a member function of T (named explicitly: RegisterCommand<CMyView>(...)) as the
// command of the id, with an optional update member taking a CCmdUI*; the command's own result,
// if any, is dropped.
template <class T, class Cmd, class Upd = std::nullptr_t>
void RegisterCommand(
    QMQtActionManager& manager, int nLevel, int nCommandId, Cmd command, Upd update = nullptr)
{
    manager.AddCommandHandler(
        nCommandId, nLevel, CommandTargetTest<T>(),
        [command](CObject* pTarget) { std::invoke(command, static_cast<T*>(pTarget)); },
        MakeCommandUpdate<T>(update));
}

// The same for a member that takes the command id, so one member serves a range of ids; the id
// is bound into the command.
template <class T, class Cmd, class Upd = std::nullptr_t>
void RegisterCommandWithId(
    QMQtActionManager& manager, int nLevel, int nCommandId, Cmd command, Upd update = nullptr)
{
    const UINT id = UINT(nCommandId);
    manager.AddCommandHandler(
        nCommandId, nLevel, CommandTargetTest<T>(),
        [command, id](CObject* pTarget) { std::invoke(command, static_cast<T*>(pTarget), id); },
        MakeCommandUpdate<T>(update));
}

} // namespace qm
