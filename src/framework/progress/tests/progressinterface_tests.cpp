#include "framework/progress/progressinterface.h"

#include "framework/core/guithreadquestion.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/progressdlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qm {
namespace {

TEST(ProgressSteps, NestedStepsDivideTheCurrentStep)
{
    CProgressInterface progress;
    progress.BeginSteps(4);
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        progress.StepBy(1);
        seen.push_back(progress.GetShownPosition());
    }
    EXPECT_EQ(seen, (std::vector<double> { 0.25, 0.5, 0.75 }));

    progress.Reset();
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    progress.BeginSteps(4);
    progress.StepBy(1);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.25);
    progress.BeginSteps(2);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.25);
    progress.StepBy(1);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.375);
    progress.EndSteps();
    // The dialog keeps the last published position until the next step at the outer level.
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.375);
    progress.StepBy(1);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.5);
    progress.SetStep(4);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
}

TEST(ProgressSteps, CallerErrorsLeaveTheLevelsConsistent)
{
    CProgressInterface progress;
    progress.EndSteps(); // no level to restore
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    progress.StepBy(1);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
    progress.Reset();
    progress.BeginSteps(0); // counts as one step, never a division by zero
    progress.StepBy(1);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
    progress.BeginSteps(3);
    progress.Reset();
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.0);
}

TEST(ProgressTimes, EstimatesAppearOnlyAboveOnePercent)
{
    struct Probe : CProgressDlg
    {
        using CProgressDlg::UpdateTimeTexts;
    };
    EXPECT_EQ(FormatProgressTime(3 * 3600 + 4 * 60 + 5), CString("03:04:05"));
    Probe dialog;
    dialog.SetShownPosition(0.01);
    dialog.UpdateTimeTexts(12500);
    EXPECT_EQ(dialog.GetElapsedText(), CString("00:00:12"));
    EXPECT_TRUE(dialog.GetRemainingText().IsEmpty());
    EXPECT_TRUE(dialog.GetTotalText().IsEmpty());
    dialog.SetShownPosition(0.25);
    dialog.UpdateTimeTexts(30000);
    EXPECT_EQ(dialog.GetTotalText(), CString("00:02:00"));
    EXPECT_EQ(dialog.GetRemainingText(), CString("00:01:30"));
}

// The shown "Please wait" window, or null.
QWidget* ShownProgressWindow()
{
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(pWindow) && pWindow->isVisible()
            && pWindow->findChild<QDialogButtonBox*>("buttonBox"))
            return pWindow;
    return nullptr;
}

// Timer expiries reach windows as posted tasks, which the application's event filter runs. The
// window layer shows a task's progress in its dialog.
class ProgressRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalEventFilter::Install();
        SetProgressDisplay(&RunProgressDialog);
    }
    void TearDown() override { SetProgressDisplay(&RunProgressDialog); }
};

// Counts the dialog's timer ticks: a task that ends while the dialog waits ends it without one.
// The first tick is put off for minutes, so that a worker held up on a busy machine cannot reach
// it: a dialog that needed a tick to end would still never end before it.
int g_nProgressTicks = 0;

class CTickCountingProgressDlg : public CProgressDlg
{
public:
    using CProgressDlg::CProgressDlg;
    BOOL OnInitDialog() override
    {
        const BOOL bResult = CProgressDlg::OnInitDialog();
        SetTimer(kTimerId, 2 * 60 * 1000);
        return bResult;
    }
    void OnTimer(UINT_PTR nIDEvent) override
    {
        if (nIDEvent == kTimerId)
            ++g_nProgressTicks;
        CProgressDlg::OnTimer(nIDEvent);
    }
};

TEST_F(ProgressRun, ShortTaskRunsOnAWorkerAndNeverShowsTheDialog)
{
    // The dialog's first tick, which would show it, is put off beyond any busy machine's delay.
    SetProgressDisplay([](CProgressState& state) {
        CTickCountingProgressDlg dialog(&state);
        dialog.DoModal();
    });
    std::thread::id taskThread;
    CProgressInterface progress([&](CProgressInterface& p) {
        taskThread = std::this_thread::get_id();
        p.SetText("Reading");
        p.StepBy(1);
        return true;
    });
    EXPECT_TRUE(progress.Run());
    EXPECT_FALSE(progress.WasShown());
    EXPECT_NE(taskThread, std::this_thread::get_id());
    EXPECT_TRUE(progress.IsDone());
}

// A task started from a worker (a file read inside another task) must not make the dialog there:
// widgets belong to the GUI thread. It runs on that worker, and its error still comes back.
TEST_F(ProgressRun, ATaskStartedOffTheGuiThreadRunsThereWithoutADialog)
{
    static bool s_bDisplayed = false;
    s_bDisplayed = false;
    SetProgressDisplay([](CProgressState& state) {
        s_bDisplayed = true;
        RunProgressDialog(state);
    });
    struct TOutcome
    {
        bool bResult = true;
        bool bRanOnCaller = false;
        CString error;
    };
    const auto runFromWorker = [](bool bThrow) {
        TOutcome outcome;
        std::thread worker([&outcome, bThrow] {
            const std::thread::id caller = std::this_thread::get_id();
            CProgressInterface progress([&outcome, caller, bThrow](CProgressInterface& p) {
                outcome.bRanOnCaller = std::this_thread::get_id() == caller;
                p.BeginSteps(2);
                p.StepBy(2);
                if (bThrow)
                    throw std::runtime_error("no disk");
                return true;
            });
            outcome.bResult = progress.Run();
            outcome.error = progress.GetTaskError();
        });
        // The worker's error box is answered by its default while this thread waits.
        CGuiThreadWaitScope waiting;
        worker.join();
        return outcome;
    };
    const TOutcome done = runFromWorker(false);
    EXPECT_TRUE(done.bResult);
    EXPECT_TRUE(done.bRanOnCaller);
    const TOutcome failed = runFromWorker(true);
    EXPECT_FALSE(failed.bResult);
    EXPECT_TRUE(failed.bRanOnCaller);
    EXPECT_STREQ(failed.error.GetString(), "no disk");
    EXPECT_FALSE(s_bDisplayed);
}

TEST_F(ProgressRun, TaskEndingWhileTheDialogWaitsEndsItBeforeAnyTick)
{
    g_nProgressTicks = 0;
    bool bDialogRan = false;
    static bool* s_pDialogRan = nullptr;
    s_pDialogRan = &bDialogRan;
    SetProgressDisplay([](CProgressState& state) {
        *s_pDialogRan = true;
        CTickCountingProgressDlg dialog(&state);
        dialog.DoModal();
    });
    CProgressInterface progress([](CProgressInterface&) {
        // Long enough for the dialog to be waiting, far shorter than a tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return true;
    });
    EXPECT_TRUE(progress.Run());
    EXPECT_TRUE(bDialogRan);
    EXPECT_EQ(g_nProgressTicks, 0);
    EXPECT_FALSE(progress.WasShown());
}

TEST_F(ProgressRun, LongTaskShowsTheDialogAndCancelReachesTheWorker)
{
    int cancelClicks = 0;
    bool buttonEnabledAfterFirstClick = true;
    CProgressInterface progress([](CProgressInterface& p) {
        p.SetText("Recognising page 1");
        // Runs until cancelled, or for minutes, a hang guard, on a machine too busy to show the
        // dialog.
        p.BeginSteps(30000);
        for (int i = 0; i < 30000 && !p.IsCancelled(); ++i) {
            p.StepBy(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !p.IsCancelled();
    });
    QTimer clicker;
    clicker.setInterval(50);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        QWidget* pWindow = ShownProgressWindow();
        if (!pWindow || cancelClicks >= 2)
            return;
        auto* pBox = pWindow->findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* pCancel = pBox ? pBox->button(QDialogButtonBox::Cancel) : nullptr;
        ASSERT_NE(pCancel, nullptr);
        EXPECT_EQ(pWindow->findChild<QLabel*>("messageLabel")->text(), "Recognising page 1");
        EXPECT_FALSE(pWindow->findChild<QLabel*>("time1Label")->text().isEmpty());
        pCancel->click();
        ++cancelClicks;
        buttonEnabledAfterFirstClick = pCancel->isEnabled();
    });
    clicker.start();
    EXPECT_FALSE(progress.Run());
    EXPECT_TRUE(progress.WasShown());
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_GE(cancelClicks, 1);
    EXPECT_FALSE(buttonEnabledAfterFirstClick);
    EXPECT_LT(progress.GetShownPosition(), 1.0);
}

TEST(ProgressWithoutApplication, LongTaskEndsItsDialogWhenNoApplicationObjectWasMade)
{
    // The dialog's timer must close it even where nothing installed the task filter before.
    GlobalEventFilter::Remove();
    SetProgressDisplay(&RunProgressDialog);
    CProgressInterface progress([](CProgressInterface& p) {
        // Lasts until the dialog has shown, however late a busy machine shows it (a minute at most).
        p.BeginSteps(7);
        for (int i = 0; i < 7; ++i) {
            p.StepBy(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!p.WasShown() && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    });
    bool bStuck = false;
    // The timer ends with the test: it reads the test's locals.
    QObject timerScope;
    QTimer::singleShot(120000, &timerScope, [&] {
        if (auto* pWindow = qobject_cast<QDialog*>(ShownProgressWindow())) {
            bStuck = true;
            pWindow->done(IDCANCEL);
        }
    });
    EXPECT_TRUE(progress.Run());
    EXPECT_FALSE(bStuck);
    EXPECT_TRUE(progress.WasShown());
    GlobalEventFilter::Install();
}

TEST_F(ProgressRun, TaskThatThrowsEndsTheDialogAndReportsTheError)
{
    // Without an application object the report goes to the log and standard error.
    CProgressInterface progress(
        [](CProgressInterface&) -> bool { throw std::runtime_error("disk on fire"); });
    EXPECT_FALSE(progress.Run());
    EXPECT_EQ(progress.GetTaskError(), CString("disk on fire"));
    EXPECT_TRUE(progress.IsDone());

    CProgressInterface missing(CProgressInterface::Task {});
    EXPECT_FALSE(missing.Run());
    EXPECT_FALSE(missing.GetTaskError().IsEmpty());
}

TEST_F(ProgressRun, SynchronousModeRunsOnTheCallingThreadWithoutWindow)
{
    SetSynchronousProgress(true);
    std::thread::id taskThread;
    CProgressInterface progress([&](CProgressInterface&) {
        taskThread = std::this_thread::get_id();
        return true;
    });
    const bool result = progress.Run();
    SetSynchronousProgress(false);
    EXPECT_TRUE(result);
    EXPECT_EQ(taskThread, std::this_thread::get_id());
    EXPECT_FALSE(progress.WasShown());
    EXPECT_FALSE(progress.IsCancelled());
}

TEST_F(ProgressRun, WithoutADisplayTheCallerWaitsForTheWorker)
{
    // As in recognition without a display: no window, the task still runs on a worker to its end.
    SetProgressDisplay(nullptr);
    std::thread::id taskThread;
    CProgressInterface progress([&](CProgressInterface& p) {
        taskThread = std::this_thread::get_id();
        p.BeginSteps(5);
        for (int i = 0; i < 5; ++i) {
            p.StepBy(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    });
    EXPECT_TRUE(progress.Run());
    EXPECT_NE(taskThread, std::this_thread::get_id());
    EXPECT_TRUE(progress.IsDone());
    EXPECT_FALSE(progress.WasShown());
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
}

TEST(ProgressMultithread, PositionSumsOwnAndSubProgresses)
{
    CMultithreadProgressInterface controller(4, 8, nullptr, nullptr);
    for (int i = 0; i < controller.GetSubCount(); ++i) {
        controller.GetSub(i)->BeginSteps(2);
        controller.GetSub(i)->StepBy(1);
    }
    controller.SetOwnProgress(2);
    EXPECT_DOUBLE_EQ(controller.ComputePosition(), 0.5);
    EXPECT_EQ(controller.GetSub(4), nullptr);
    EXPECT_EQ(controller.GetSub(-1), nullptr);
    controller.ResetSub(0);
    EXPECT_DOUBLE_EQ(controller.ComputePosition(), 3.5 / 8);
    controller.CancelAll();
    EXPECT_TRUE(controller.GetSub(3)->IsCancelled());
    EXPECT_TRUE(controller.IsCancelled());
}

TEST_F(ProgressRun, MultithreadWorkersReportIntoTheirSubProgresses)
{
    struct Job
    {
        static int Work(CMultithreadProgressInterface* pController, void* pData)
        {
            std::vector<std::thread> workers;
            for (int i = 0; i < pController->GetSubCount(); ++i)
                workers.emplace_back([pController, i] {
                    CProgressInterface* pSub = pController->GetSub(i);
                    pSub->BeginSteps(10);
                    for (int s = 0; s < 10; ++s)
                        pSub->StepBy(1);
                });
            for (auto& worker : workers)
                worker.join();
            *static_cast<double*>(pData) = pController->ComputePosition();
            return 7;
        }
    };
    double finalPosition = 0;
    CMultithreadProgressInterface controller(3, 3, &Job::Work, &finalPosition);
    EXPECT_EQ(controller.Run(), 7);
    EXPECT_DOUBLE_EQ(finalPosition, 1.0);
}

TEST_F(ProgressRun, MultithreadRunsShowTheirOwnDialogWhoseCancelReachesEveryWorker)
{
    struct Job
    {
        static int Work(CMultithreadProgressInterface* pController, void*)
        {
            // Runs until cancelled, however late a busy machine shows the dialog (a minute at most).
            const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!pController->IsCancelled() && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 1;
        }
    };
    CMultithreadProgressInterface controller(2, 2, &Job::Work, nullptr);
    CMultithreadProgressDlg* pSeen = nullptr;
    QObject timerScope;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timerScope, [&] {
        QWidget* pWindow = ShownProgressWindow();
        if (!pWindow || pSeen)
            return;
        pSeen = dynamic_cast<CMultithreadProgressDlg*>(CWnd::FromHandle(pWindow));
        if (pSeen) {
            EXPECT_EQ(pSeen->GetController(), &controller);
        }
        auto* pBox = pWindow->findChild<QDialogButtonBox*>("buttonBox");
        if (QPushButton* pCancel = pBox ? pBox->button(QDialogButtonBox::Cancel) : nullptr)
            pCancel->click();
    });
    timer.start(20);
    EXPECT_EQ(controller.Run(), 1);
    timer.stop();
    EXPECT_NE(pSeen, nullptr);
    for (int i = 0; i < controller.GetSubCount(); ++i)
        EXPECT_TRUE(controller.GetSub(i)->IsCancelled()) << i;
}

} // namespace
} // namespace qm
