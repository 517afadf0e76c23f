#include "framework/windows/actionmanager.h"

#include "framework/core/cmdtarget.h"
#include "framework/core/cmdui.h"
#include "framework/core/exception.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/commandstate.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/shortcuttable.h"
#include "resources/resourcestrings.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

// Objects that stand for the view, document, frames and application; each records the commands
// it ran as "<name>:<id>".
class ActionTestTarget : public CCmdTarget
{
public:
    explicit ActionTestTarget(std::string name, std::vector<std::string>* pLog)
        : m_name(std::move(name))
        , m_pLog(pLog)
    {
    }
    void Run(UINT nID) { m_pLog->push_back(m_name + ":" + std::to_string(nID)); }

    std::string m_name;
    std::vector<std::string>* m_pLog;
    bool m_bEnabled = true;
    int m_nCheck = -1;
};
class ActionTestView : public ActionTestTarget
{
    using ActionTestTarget::ActionTestTarget;
};
class ActionTestDocument : public ActionTestTarget
{
    using ActionTestTarget::ActionTestTarget;
};
class ActionTestChildFrame : public ActionTestTarget
{
    using ActionTestTarget::ActionTestTarget;
};
class ActionTestMainFrame : public ActionTestTarget
{
    using ActionTestTarget::ActionTestTarget;
};
class ActionTestApp : public ActionTestTarget
{
    using ActionTestTarget::ActionTestTarget;
};

class ActionTestResolver : public ICommandTargetResolver
{
public:
    CObject* ResolveLevel(int level) const override
    {
        return level >= 0 && level < kCommandLevelCount ? targets[level] : nullptr;
    }
    CObject* targets[kCommandLevelCount] = {};
};

class ActionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resolver.targets[kCommandLevelView] = &view;
        resolver.targets[kCommandLevelDocument] = &document;
        resolver.targets[kCommandLevelChildFrame] = &childFrame;
        resolver.targets[kCommandLevelMainFrame] = &mainFrame;
        resolver.targets[kCommandLevelApplication] = &app;
        // The program's resolver is installed once per process: put it back, or the document
        // tests that run later in this process resolve nothing.
        pPreviousResolver = &GetCommandTargetResolver();
        SetCommandTargetResolver(&resolver);
        manager = QMQtActionManager::Instance();
        manager->SetEnabled(true);
    }
    void TearDown() override { SetCommandTargetResolver(pPreviousResolver); }
    const ICommandTargetResolver* pPreviousResolver = nullptr;

    // A command id no other test uses.
    static int NewId()
    {
        static int next = 41000;
        return ++next;
    }

    // Registers a handler of the level that logs and follows its target's enabled/check fields.
    template <class T> void Register(int id, int level, bool withUpdate = true)
    {
        TCommandHandler::Update update;
        if (withUpdate) {
            update = [](CObject* pTarget, CCmdUI* pCmdUI) {
                auto* target = static_cast<T*>(pTarget);
                pCmdUI->Enable(target->m_bEnabled);
                if (target->m_nCheck >= 0)
                    pCmdUI->SetCheck(target->m_nCheck);
            };
        }
        manager->AddCommandHandler(
            id, level, CommandTargetTest<T>(),
            [id](CObject* pTarget) { static_cast<T*>(pTarget)->Run(UINT(id)); }, update);
    }

    static void ProcessEvents(int ms = 0)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (timer.elapsed() < ms);
    }

    std::vector<std::string> log;
    ActionTestView view { "view", &log };
    ActionTestDocument document { "document", &log };
    ActionTestChildFrame childFrame { "child", &log };
    ActionTestMainFrame mainFrame { "main", &log };
    ActionTestApp app { "app", &log };
    ActionTestResolver resolver;
    QMQtActionManager* manager = nullptr;
};

TEST_F(ActionManagerTest, HandlersStayInLevelOrderNewestFirstWithinALevel)
{
    const int id = NewId();
    const struct
    {
        int level;
        int tag;
    } added[] = { { 3, 1 }, { 1, 2 }, { 4, 3 }, { 1, 4 }, { 0, 5 } };
    // The handlers stay with the manager after the test: they share their record.
    auto tagsRun = std::make_shared<std::vector<int>>();
    for (const auto& a : added) {
        const int tag = a.tag;
        manager->AddCommandHandler(
            id, a.level, [](CObject* pTarget) { return dynamic_cast<ActionTestTarget*>(pTarget) != nullptr; },
            [tagsRun, tag](CObject*) { tagsRun->push_back(tag); });
    }
    QMQtAction* action = manager->FindAction(id);
    ASSERT_NE(action, nullptr);
    std::vector<int> levels;
    for (const TCommandHandler& handler : action->GetHandlers())
        levels.push_back(handler.level);
    EXPECT_EQ(levels, (std::vector<int> { 0, 1, 1, 3, 4 }));
    // The second level-1 registration is asked before the first.
    resolver.targets[kCommandLevelView] = nullptr;
    action->trigger();
    EXPECT_EQ(*tagsRun, (std::vector<int> { 4 }));
}

TEST_F(ActionManagerTest, CommandGoesToTheFirstLevelWhoseTargetExistsAndAccepts)
{
    const int id = NewId();
    Register<ActionTestApp>(id, kCommandLevelApplication);
    Register<ActionTestMainFrame>(id, kCommandLevelMainFrame);
    Register<ActionTestChildFrame>(id, kCommandLevelChildFrame);
    Register<ActionTestDocument>(id, kCommandLevelDocument);
    Register<ActionTestView>(id, kCommandLevelView);
    QMQtAction* action = manager->FindAction(id);
    ASSERT_NE(action, nullptr);

    // Each step takes away the object that handled the command before.
    const char* expected[] = { "view", "document", "child", "main", "app" };
    for (int level = 0; level < kCommandLevelCount; ++level) {
        log.clear();
        action->trigger();
        ASSERT_EQ(log.size(), 1u) << level;
        EXPECT_EQ(log[0], std::string(expected[level]) + ":" + std::to_string(id));
        resolver.targets[level] = nullptr;
    }
    log.clear();
    action->trigger();
    EXPECT_TRUE(log.empty());
}

TEST_F(ActionManagerTest, TargetOfAnotherClassIsSkipped)
{
    const int id = NewId();
    Register<ActionTestView>(id, kCommandLevelView);
    Register<ActionTestApp>(id, kCommandLevelApplication);
    // The active view is of another class (an image view, say): the application handles it.
    ActionTestDocument otherView("other", &log);
    resolver.targets[kCommandLevelView] = &otherView;
    manager->FindAction(id)->trigger();
    EXPECT_EQ(log, (std::vector<std::string> { "app:" + std::to_string(id) }));
}

TEST_F(ActionManagerTest, ActionOfAViewOnlyIsDisabledWithoutActiveView)
{
    const int id = NewId();
    Register<ActionTestView>(id, kCommandLevelView, false);
    QMQtAction* action = manager->FindAction(id);
    manager->UpdateActions();
    EXPECT_TRUE(action->isEnabled()) << "a handler without update leaves the action enabled";

    resolver.targets[kCommandLevelView] = nullptr;
    manager->UpdateActions();
    EXPECT_FALSE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(log.empty());

    resolver.targets[kCommandLevelView] = &view;
    AfxRefreshCommandState();
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(ActionManagerTest, UpdateHandlerSetsStateAndDisabledCommandIsNotExecuted)
{
    const int id = NewId();
    Register<ActionTestDocument>(id, kCommandLevelDocument);
    QMQtAction* action = manager->FindAction(id);

    document.m_nCheck = 1;
    manager->UpdateActions();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());

    document.m_bEnabled = false;
    manager->UpdateActions();
    EXPECT_FALSE(action->isEnabled());
    // Triggered anyway (posted earlier, a shortcut): the update handler still decides.
    action->trigger();
    manager->PostTrigger(id);
    ProcessEvents();
    EXPECT_TRUE(log.empty());

    document.m_bEnabled = true;
    action->trigger();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ActionManagerTest, DisabledManagerLeavesStatesAlone)
{
    const int id = NewId();
    Register<ActionTestApp>(id, kCommandLevelApplication);
    QMQtAction* action = manager->FindAction(id);
    manager->UpdateActions();
    ASSERT_TRUE(action->isEnabled());

    manager->SetEnabled(false);
    app.m_bEnabled = false;
    AfxRefreshCommandState();
    EXPECT_TRUE(action->isEnabled());
    manager->SetEnabled(true);
    manager->UpdateActions();
    EXPECT_FALSE(action->isEnabled());
}

TEST_F(ActionManagerTest, TriggerRefreshesAllActionsAfterTheCommand)
{
    const int first = NewId();
    const int second = NewId();
    Register<ActionTestApp>(first, kCommandLevelApplication);
    Register<ActionTestMainFrame>(second, kCommandLevelMainFrame);
    QMQtAction* other = manager->FindAction(second);
    manager->UpdateActions();
    ASSERT_TRUE(other->isEnabled());

    mainFrame.m_bEnabled = false; // the state changes; the next command's refresh shows it
    manager->FindAction(first)->trigger();
    EXPECT_FALSE(other->isEnabled());
}

TEST_F(ActionManagerTest, FindActionAndOneActionPerId)
{
    const int id = NewId();
    EXPECT_EQ(manager->FindAction(id), nullptr);
    Register<ActionTestApp>(id, kCommandLevelApplication);
    QMQtAction* action = manager->FindAction(id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetCommandId(), id);
    EXPECT_EQ(action->data().toInt(), id);
    Register<ActionTestView>(id, kCommandLevelView);
    EXPECT_EQ(manager->FindAction(id), action);
    EXPECT_EQ(action->GetHandlers().size(), 2u);
}

TEST_F(ActionManagerTest, PostTriggerRunsLaterAndOnce)
{
    const int id = NewId();
    Register<ActionTestApp>(id, kCommandLevelApplication);
    manager->PostTrigger(id);
    EXPECT_TRUE(log.empty()) << "the trigger waits for the event loop";
    ProcessEvents(50);
    EXPECT_EQ(log, (std::vector<std::string> { "app:" + std::to_string(id) }));

    // An unknown id posts nothing.
    log.clear();
    manager->PostTrigger(NewId());
    ProcessEvents(20);
    EXPECT_TRUE(log.empty());
}

TEST_F(ActionManagerTest, PostTriggerFromAWorkerThreadRunsOnTheGuiThread)
{
    const int id = NewId();
    auto threads = std::make_shared<std::vector<QThread*>>();
    manager->AddCommandHandler(id, kCommandLevelApplication, CommandTargetTest<ActionTestApp>(),
        [threads](CObject*) { threads->push_back(QThread::currentThread()); });
    std::thread worker([this, id] { manager->PostTrigger(id); });
    worker.join();
    ProcessEvents(50);
    ASSERT_EQ(threads->size(), 1u);
    EXPECT_EQ(threads->at(0), QCoreApplication::instance()->thread());
}

TEST_F(ActionManagerTest, HandlerThatThrowsDoesNotEndTheProgram)
{
    const int id = NewId();
    auto runs = std::make_shared<int>(0);
    manager->AddCommandHandler(
        id, kCommandLevelApplication, CommandTargetTest<ActionTestApp>(), [runs](CObject*) {
            ++*runs;
            switch (*runs) {
            case 1:
                throw std::runtime_error("broken command");
            case 2:
                throw new CUserException; // has shown its message: nothing more is shown
            default:
                throw 42;
            }
        });
    QMQtAction* action = manager->FindAction(id);
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(action->trigger());
    manager->PostTrigger(id);
    EXPECT_NO_THROW(ProcessEvents(30));
    EXPECT_EQ(*runs, 4);

    // A throwing update handler leaves the refresh of the other actions intact.
    const int other = NewId();
    manager->AddCommandHandler(
        id, kCommandLevelView, CommandTargetTest<ActionTestView>(), [](CObject*) {},
        [](CObject*, CCmdUI*) { throw std::logic_error("broken update"); });
    Register<ActionTestApp>(other, kCommandLevelApplication);
    app.m_bEnabled = false;
    EXPECT_NO_THROW(manager->UpdateActions());
    EXPECT_FALSE(manager->FindAction(other)->isEnabled());
}

TEST_F(ActionManagerTest, RegistrationAfterStartRunsAtOnce)
{
    const int id = NewId();
    // Registrations are kept for a manager made later: this one holds its own state.
    auto ran = std::make_shared<bool>(false);
    QMQtActionManager::AddRegistration(kRegisterMidiViews, [ran, id](QMQtActionManager& m) {
        *ran = true;
        m.AddCommandHandler(id, kCommandLevelView, CommandTargetTest<ActionTestView>(), [](CObject*) {});
    });
    EXPECT_TRUE(*ran);
    EXPECT_NE(manager->FindAction(id), nullptr);
}

TEST_F(ActionManagerTest, RegisterCommandWrapsMemberFunctions)
{
    const int first = NewId();
    const int second = NewId();
    RegisterCommandWithId<ActionTestView>(*manager, kCommandLevelView, first, &ActionTestView::Run);
    RegisterCommandWithId<ActionTestView>(*manager, kCommandLevelView, second, &ActionTestView::Run);
    manager->FindAction(second)->trigger();
    manager->FindAction(first)->trigger();
    EXPECT_EQ(log,
        (std::vector<std::string> { "view:" + std::to_string(second), "view:" + std::to_string(first) }));
}

TEST_F(ActionManagerTest, CmdUIOfAnActionInAMenu)
{
    const int id = NewId();
    Register<ActionTestApp>(id, kCommandLevelApplication);
    QMQtAction* action = manager->FindAction(id);
    QMenuBar bar;
    QMenu top;
    QMenu menu;
    bar.addMenu(&top);
    menu.addAction(QStringLiteral("first"));
    menu.addAction(action);
    menu.addAction(QStringLiteral("last"));

    // A menu that hangs from no menu bar (a loose popup) gives only the id and the action.
    CCmdUI loose;
    action->MakeCmdUI(loose);
    EXPECT_EQ(loose.m_nID, UINT(id));
    EXPECT_EQ(loose.m_pAction, action);
    EXPECT_EQ(loose.m_pMenu, nullptr);

    // Nested under a menu of the bar, the menu, the position and the count are found.
    top.addMenu(&menu);
    CCmdUI cmdUI;
    action->MakeCmdUI(cmdUI);
    EXPECT_EQ(cmdUI.m_pMenu, &menu);
    EXPECT_EQ(cmdUI.m_nIndex, 1u);
    EXPECT_EQ(cmdUI.m_nIndexMax, 3u);

    app.m_bEnabled = false;
    manager->UpdateActions();
    EXPECT_FALSE(action->isEnabled());
    menu.removeAction(action);
    top.removeAction(menu.menuAction());
    bar.removeAction(top.menuAction());
}

// A refresh that disables a command already disabled tells nobody; a hidden action or one of a
// group that is disabled while hidden or grouped stays disabled when it is shown or its group enabled.
TEST_F(ActionManagerTest, RepeatedDisablingIsQuietAndHiddenOrGroupedActionsStayDisabled)
{
    const int id = NewId();
    Register<ActionTestApp>(id, kCommandLevelApplication);
    QMQtAction* action = manager->FindAction(id);
    int nChanges = 0;
    // The counter lives on this test's stack; the receiver ends the connection with the test.
    QObject receiver;
    QObject::connect(action, &QAction::changed, &receiver, [&nChanges] { ++nChanges; });
    app.m_bEnabled = false;
    manager->UpdateActions();
    EXPECT_FALSE(action->isEnabled());
    const int nAfterFirst = nChanges;
    manager->UpdateActions();
    manager->UpdateActions();
    EXPECT_EQ(nChanges, nAfterFirst);

    action->setVisible(false);
    manager->UpdateActions();
    action->setVisible(true);
    EXPECT_FALSE(action->isEnabled());

    QActionGroup group(nullptr);
    group.addAction(action);
    group.setEnabled(false);
    manager->UpdateActions();
    group.setEnabled(true);
    EXPECT_FALSE(action->isEnabled());
    group.removeAction(action);

    app.m_bEnabled = true;
    manager->UpdateActions();
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(ActionManagerTest, ShortcutTableSetsAcceleratorsAndApplicationKeys)
{
    EXPECT_EQ(GetActionShortcutTable().size(), 22u);
    EXPECT_EQ(GetApplicationShortcutTable().size(), 53u);

    QWidget mainWindow;
    manager->SetParentWindow(&mainWindow);
    for (int id : { 57643, 57603, 16400, 16401, 64766 })
        Register<ActionTestApp>(id, kCommandLevelApplication);
    manager->AssignShortcuts();
    // Other tests of this process may have made actions for keys of the table too.
    int keysWithActions = 0;
    for (const ShortcutEntry& entry : GetApplicationShortcutTable())
        keysWithActions += manager->FindAction(entry.nCommandId) ? 1 : 0;

    QMQtAction* undo = manager->FindAction(57643);
    ASSERT_EQ(undo->shortcuts().size(), 2);
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(undo->shortcuts()[1], QKeySequence(Qt::ALT | Qt::Key_Backspace));
    EXPECT_EQ(manager->FindAction(57603)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));

    // Application-wide keys are shortcuts of the main window that trigger the command's action;
    // "9" is the palette tool Note 2/1, not a ninth note value.
    QShortcut* nine = nullptr;
    int applicationKeys = 0;
    for (QShortcut* shortcut : mainWindow.findChildren<QShortcut*>()) {
        EXPECT_EQ(shortcut->context(), Qt::ApplicationShortcut);
        ++applicationKeys;
        if (shortcut->key() == QKeySequence(Qt::Key_9))
            nine = shortcut;
    }
    EXPECT_EQ(applicationKeys, keysWithActions); // only the keys whose commands have actions
    EXPECT_GE(keysWithActions, 3);
    ASSERT_NE(nine, nullptr);
    emit nine->activated();
    EXPECT_EQ(log, (std::vector<std::string> { "app:16400" }));
    for (QShortcut* shortcut : mainWindow.findChildren<QShortcut*>())
        delete shortcut;
    manager->SetParentWindow(nullptr);
}

TEST_F(ActionManagerTest, APlainWindowWideKeyLeavesItsKeyToAFocusedControlThatAnswersToIt)
{
    QWidget mainWindow;
    manager->SetParentWindow(&mainWindow);
    const int id = NewId();
    Register<ActionTestApp>(id, kCommandLevelApplication);
    manager->AddShortcut(id, QKeySequence(Qt::Key_Space));
    // True when the widget keeps the key, so that no shortcut takes it.
    const auto keepsKey = [](QWidget& widget, int nKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent override(QEvent::ShortcutOverride, nKey, modifiers, QStringLiteral(" "));
        override.ignore();
        QCoreApplication::sendEvent(&widget, &override);
        return override.isAccepted();
    };
    QPushButton button;
    QListWidget list;
    QWidget canvas;
    EXPECT_TRUE(keepsKey(button, Qt::Key_Space, Qt::NoModifier)); // Space clicks the button
    EXPECT_TRUE(keepsKey(list, Qt::Key_Space, Qt::NoModifier));
    EXPECT_FALSE(keepsKey(canvas, Qt::Key_Space, Qt::NoModifier)); // the command's key elsewhere
    EXPECT_FALSE(keepsKey(button, Qt::Key_Space, Qt::ControlModifier));
    EXPECT_FALSE(keepsKey(button, Qt::Key_X, Qt::NoModifier)); // a key no shortcut binds
    for (QShortcut* shortcut : mainWindow.findChildren<QShortcut*>())
        delete shortcut;
    manager->SetParentWindow(nullptr);
}

TEST(QMQtActionTest, PlainActionAndPromptTooltip)
{
    QMQtAction plain(nullptr);
    EXPECT_EQ(plain.GetCommandId(), -1);
    EXPECT_FALSE(plain.Execute());

    // 57665 is the exit command; its prompt ends with the tooltip after the line break.
    QMQtAction exitAction(nullptr, 57665);
    EXPECT_FALSE(exitAction.toolTip().isEmpty());

    // The tooltip is the part after the first line break; a prompt without one serves as both.
    struct Case
    {
        int id;
        const char* status;
        const char* tooltip;
    };
    for (const Case& c : { Case { 57603, "Save the active document", "Save" },
             Case { 865, "Close Overlay", "Close Overlay" } }) {
        const auto [status, tooltip] = GetCommandPrompt(UINT(c.id));
        EXPECT_STREQ(status.GetString(), c.status) << c.id;
        EXPECT_STREQ(tooltip.GetString(), c.tooltip) << c.id;
        EXPECT_EQ(QMQtAction(nullptr, c.id).toolTip(), QString(c.tooltip)) << c.id;
    }
    const auto unknown = GetCommandPrompt(70000);
    EXPECT_TRUE(unknown.first.IsEmpty() && unknown.second.IsEmpty());
}

} // namespace
} // namespace qm
