#include "framework/windows/windowmessages.h"

#include "framework/core/cmdtarget.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/winapp.h"
#include "framework/windows/wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace qm {
namespace {

void PostMessageProcessEvents(int ms = 30)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < ms);
}

// A window that records the messages its window procedure receives.
class PostMessageTestWnd : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.emplace_back(message, wParam, lParam);
        return 0;
    }
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> received;
};

class PostMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<CWinApp>("PostMessageTest");
        manager = QMQtActionManager::Instance();
        // Commands of the tests: one at the application level that counts its runs.
        if (!manager->FindAction(kCommand)) {
            manager->AddCommandHandler(
                kCommand, kCommandLevelApplication, CommandTargetTest<CWinApp>(), [](CObject*) { ++s_runs; });
        }
        s_runs = 0;
    }
    void TearDown() override { app.reset(); }

    static constexpr int kCommand = 16401;
    static int s_runs;
    std::unique_ptr<CWinApp> app;
    QMQtActionManager* manager = nullptr;
};
int PostMessageTest::s_runs = 0;

TEST_F(PostMessageTest, CommandMessageTriggersTheActionLaterOnce)
{
    QWidget widget;
    PostMessageTestWnd wnd;
    wnd.Attach(&widget);
    EXPECT_TRUE(PostMessage(&widget, WM_COMMAND, kCommand, 0));
    EXPECT_TRUE(PostMessage(nullptr, WM_COMMAND, kCommand, 0));
    EXPECT_EQ(s_runs, 0);
    PostMessageProcessEvents();
    EXPECT_EQ(s_runs, 2);
    EXPECT_TRUE(wnd.received.empty());
    wnd.Detach();
}

TEST_F(PostMessageTest, OtherMessagesReachTheWindowNotACommand)
{
    QWidget widget;
    PostMessageTestWnd wnd;
    wnd.Attach(&widget);
    // A mouse message whose key flags equal a command id must not run that command.
    const UINT WM_LBUTTONDOWN = 0x0201;
    EXPECT_TRUE(PostMessage(&widget, WM_LBUTTONDOWN, kCommand, 0x00050007));
    EXPECT_TRUE(wnd.received.empty());
    PostMessageProcessEvents();
    ASSERT_EQ(wnd.received.size(), 1u);
    EXPECT_EQ(wnd.received[0], std::make_tuple(WM_LBUTTONDOWN, WPARAM(kCommand), LPARAM(0x00050007)));
    EXPECT_EQ(s_runs, 0);

    // A command message without an action goes to the window as well.
    EXPECT_TRUE(PostMessage(&widget, WM_COMMAND, 1, 0));
    PostMessageProcessEvents();
    ASSERT_EQ(wnd.received.size(), 2u);
    EXPECT_EQ(std::get<0>(wnd.received[1]), UINT(WM_COMMAND));
    wnd.Detach();
}

TEST_F(PostMessageTest, WindowGoneBeforeDeliveryGetsNothing)
{
    auto widget = std::make_unique<QWidget>();
    auto wnd = std::make_unique<PostMessageTestWnd>();
    wnd->Attach(widget.get());
    EXPECT_TRUE(PostMessage(widget.get(), 0x0400, 1, 2));
    wnd->Detach();
    wnd.reset();
    PostMessageProcessEvents(); // the widget has no window any more

    auto second = std::make_unique<PostMessageTestWnd>();
    second->Attach(widget.get());
    EXPECT_TRUE(PostMessage(widget.get(), 0x0400, 1, 2));
    second->Detach();
    widget.reset();
    EXPECT_NO_THROW(PostMessageProcessEvents());
    EXPECT_TRUE(second->received.empty());
}

TEST_F(PostMessageTest, TaskFromAWorkerThreadRunsOnceOnTheGuiThread)
{
    std::vector<QThread*> threads;
    std::thread worker([&threads] { PostTask([&threads] { threads.push_back(QThread::currentThread()); }); });
    worker.join();
    PostMessageProcessEvents();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], qApp->thread());
}

// An application with thread-message handlers: a plain message and a registered one.
UINT g_postMessageRegistered = 0xC123;

class PostMessageTestApp : public CWinApp
{
public:
    PostMessageTestApp()
        : CWinApp("PostMessageTestApp")
    {
    }
    LRESULT OnPlain(WPARAM wParam, LPARAM lParam)
    {
        log.push_back("plain " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
    }
    LRESULT OnRegistered(WPARAM wParam, LPARAM)
    {
        log.push_back("registered " + std::to_string(wParam));
        return 0;
    }
    std::vector<std::string> log;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PostMessageTestApp, CWinApp)
ON_MESSAGE(0x0401, OnPlain)
ON_REGISTERED_MESSAGE(g_postMessageRegistered, OnRegistered)
END_MESSAGE_MAP()

TEST(PostMessageThreadTest, WindowlessMessagesReachTheApplicationsHandlers)
{
    PostMessageTestApp app;
    EXPECT_TRUE(PostMessage(nullptr, 0x0401, 7, 9));
    EXPECT_TRUE(PostMessage(nullptr, g_postMessageRegistered, 3, 0));
    EXPECT_TRUE(PostMessage(nullptr, 0x0402, 1, 1)); // no handler: dropped
    EXPECT_TRUE(app.log.empty());
    PostMessageProcessEvents();
    EXPECT_EQ(app.log, (std::vector<std::string> { "plain 7 9", "registered 3" }));

    MSG msg;
    msg.message = g_postMessageRegistered;
    msg.wParam = 5;
    EXPECT_TRUE(app.PreTranslateMessage(&msg));
    msg.message = 0x0402;
    EXPECT_FALSE(app.DispatchThreadMessageEx(&msg));
    EXPECT_EQ(app.log.back(), "registered 5");
}

TEST(GlobalEventFilterTest, RunsTaskEventsAndPassesOthers)
{
    GlobalEventFilter filter;
    QObject target;
    int runs = 0;
    QMQtTaskEventTmpl<bool> task([&runs] {
        ++runs;
        return true;
    });
    EXPECT_TRUE(filter.eventFilter(&target, &task));
    EXPECT_EQ(runs, 1);
    // Qt's own user events share the type number; they are not tasks and pass on.
    QEvent user(QEvent::User);
    EXPECT_FALSE(filter.eventFilter(&target, &user));
    QEvent other(QEvent::Type(QEvent::User + 5));
    EXPECT_FALSE(filter.eventFilter(&target, &other));
    EXPECT_EQ(GlobalEventFilter::Install(), GlobalEventFilter::Install());
}

// An owner's filter (the application object's) runs the process's tasks while no other filter
// is installed; taking the process's filter away never deletes it, and once it is off or gone
// a new process filter takes over.
TEST(GlobalEventFilterTest, AnOwnersFilterServesTheProcessUntilItIsTakenOff)
{
    GlobalEventFilter::Remove();
    int runs = 0;
    {
        auto pOwned = std::make_unique<GlobalEventFilter>();
        pOwned->InstallOnApplication();
        EXPECT_EQ(GlobalEventFilter::Install(), pOwned.get());
        PostTask([&runs] { ++runs; });
        PostMessageProcessEvents();
        EXPECT_EQ(runs, 1);

        GlobalEventFilter::Remove(); // only takes it off
        GlobalEventFilter* pProcess = GlobalEventFilter::Install();
        EXPECT_NE(pProcess, pOwned.get());
        pOwned->InstallOnApplication(); // both on: a task still runs once
        EXPECT_EQ(GlobalEventFilter::Install(), pProcess);
        PostTask([&runs] { ++runs; });
        PostMessageProcessEvents();
        EXPECT_EQ(runs, 2);
        GlobalEventFilter::Remove();
        EXPECT_EQ(GlobalEventFilter::Install(), GlobalEventFilter::Install());
        GlobalEventFilter::Remove();
        pOwned->Uninstall();
        pOwned->InstallOnApplication();
        EXPECT_EQ(GlobalEventFilter::Install(), pOwned.get());
    }
    // Its destruction takes it off: a new process filter runs the next task.
    GlobalEventFilter* pAfter = GlobalEventFilter::Install();
    ASSERT_NE(pAfter, nullptr);
    PostTask([&runs] { ++runs; });
    PostMessageProcessEvents();
    EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace qm
