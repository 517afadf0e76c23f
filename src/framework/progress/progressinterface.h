// Long work on a worker thread that reports through a CProgressInterface (position, nested steps,
// message, cancel). While the task runs, its caller shows the progress through the display the
// window layer installs (the "Please wait" dialog, framework/windows/progressdlg.h); without one,
// as in recognition without a display, the caller simply waits for the worker.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/macthread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

class CProgressInterface;
class CMultithreadProgressInterface;

// While set (a batch of files loaded without dialogs), Run calls the task directly on the calling
// thread. Changed on the GUI thread only.
void SetSynchronousProgress(bool bSynchronous);
bool IsSynchronousProgress();

// "%02i:%02i:%02i" of whole seconds.
CString FormatProgressTime(DWORD dwSeconds);

// What a running task shares with the display of its progress; safe from any thread.
class CProgressState
{
public:
    CProgressState();
    virtual ~CProgressState() = default;
    CProgressState(const CProgressState&) = delete;
    CProgressState& operator=(const CProgressState&) = delete;

    bool IsCancelled() const { return m_bCancelled.load(); }
    void SetCancelled() { m_bCancelled = true; }
    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    // The display ends at its next check for the end, not on a tick.
    void SetDone();
    double GetShownPosition() const { return m_position.load(); }
    void SetShownPosition(double position) { m_position = position; }
    // The message the display shows on its next tick.
    void SetMessageText(const CString& text);
    CString GetMessageText() const;
    void RestartStartTick();
    DWORD GetStartTick() const { return m_dwStartTick.load(); }
    // Whether a display ever made itself visible (for a task that ended early: never).
    bool WasShown() const { return m_bWasShown.load(); }
    void SetShown() { m_bWasShown = true; }

    // The user's cancel, from the display.
    virtual void OnCancelRequested() { SetCancelled(); }
    // Called by the display before each tick reads the position.
    virtual void RefreshShownPosition() { }
    // The controller whose workers report into this state; null for a single task.
    virtual CMultithreadProgressInterface* GetMultithreadController() { return nullptr; }

private:
    std::atomic<double> m_position { 0.0 };
    std::atomic<bool> m_bDone { false };
    std::atomic<bool> m_bCancelled { false };
    std::atomic<bool> m_bWasShown { false };
    std::atomic<DWORD> m_dwStartTick;
    mutable std::mutex m_messageMutex;
    CString m_pendingMessage;
};

// Shows the state of a task running on a worker and returns once the state is done (or the
// display cannot show).
using ProgressDisplay = void (*)(CProgressState& state);
void SetProgressDisplay(ProgressDisplay display);

// The worker thread of a CProgressInterface: runs the task, keeps its result or its error, then
// marks the state done.
class CMacProgressThread : public CMacThread
{
public:
    explicit CMacProgressThread(CProgressInterface* pInterface = nullptr)
        : m_pInterface(pInterface)
    {
    }
    ~CMacProgressThread() override { Join(); }
    void SetInterface(CProgressInterface* pInterface) { m_pInterface = pInterface; }
    void Run() override;

private:
    CProgressInterface* m_pInterface;
};

class CProgressInterface : public CProgressState
{
public:
    using Task = std::function<bool(CProgressInterface&)>;
    using TaskWithData = bool (*)(CProgressInterface*, void*);

    CProgressInterface();
    explicit CProgressInterface(Task task);
    CProgressInterface(TaskWithData task, void* pUserData);
    ~CProgressInterface() override;

    // Runs the task and answers its result; false when it threw, after the error was reported.
    // Called off the GUI thread, the task runs on the calling thread and nothing is shown.
    bool Run();

    void SetText(const CString& text);
    void SetTextById(UINT nId);
    void SetStep(int nStep);
    void StepBy(int nSteps);
    // Divides the current step into nSteps (at least 1; less counts as 1).
    void BeginSteps(int nSteps);
    // Restores the level saved by the matching BeginSteps; without one nothing changes.
    void EndSteps();
    void Reset();
    void Cancel() { SetCancelled(); }

    double GetPosition() const { return m_dPosition; }
    int GetStep() const { return m_nStep; }
    int GetStepCount() const { return m_nStepCount; }
    size_t GetLevelDepth() const { return m_rangeStack.size(); }
    // The text of the exception that ended the task, empty when it ended normally.
    const CString& GetTaskError() const { return m_strTaskError; }

private:
    friend class CMacProgressThread;
    struct Level
    {
        double position;
        double scale;
        double base;
        int nStepCount;
        int nStep;
    };

    void RunTaskBody();
    void Publish();

    CMacProgressThread m_thread;
    double m_dPosition = 0.0;
    double m_scale = 1.0;
    double m_base = 0.0;
    int m_nStepCount = 1;
    int m_nStep = 0;
    std::vector<Level> m_rangeStack;
    bool m_bResult = false;
    Task m_task;
    CString m_strTaskError;
};

class CMultithreadProgressInterface
{
public:
    using Task = int (*)(CMultithreadProgressInterface*, void*);

    CMultithreadProgressInterface(int nCount, int nDivisor, Task task, void* pUserData);
    ~CMultithreadProgressInterface();
    CMultithreadProgressInterface(const CMultithreadProgressInterface&) = delete;
    CMultithreadProgressInterface& operator=(const CMultithreadProgressInterface&) = delete;

    // Starts the task on a worker thread and shows its progress until it ends; the task's result
    // (0 when it threw, after the error was reported).
    int Run();
    void RestartClock();
    void ResetSub(int nIndex);
    void CancelAll();
    void SetTextById(UINT nId);

    int GetSubCount() const { return int(m_subs.size()); }
    // Null for an index out of range.
    CProgressInterface* GetSub(int nIndex);
    void SetOwnProgress(double progress) { m_ownProgress = progress; }
    double GetOwnProgress() const { return m_ownProgress.load(); }
    // The count the whole bar stands for (at least 1), e.g. the pages of a run, then 1 for a
    // closing step.
    void SetDivisor(int nDivisor) { m_nDivisor = nDivisor > 0 ? nDivisor : 1; }
    // (own progress + the sum of the sub-progress positions) / divisor.
    double ComputePosition() const;
    // What the display shows: the computed position, and a cancel that reaches every sub-task.
    CProgressState& GetState() { return m_state; }
    bool IsCancelled() const { return m_state.IsCancelled(); }

private:
    class CState : public CProgressState
    {
    public:
        explicit CState(CMultithreadProgressInterface* pOwner)
            : m_pOwner(pOwner)
        {
        }
        void OnCancelRequested() override;
        void RefreshShownPosition() override;
        CMultithreadProgressInterface* GetMultithreadController() override { return m_pOwner; }

    private:
        CMultithreadProgressInterface* m_pOwner;
    };

    class CMProgressThread : public CMacThread
    {
    public:
        explicit CMProgressThread(CMultithreadProgressInterface* pOwner)
            : m_pOwner(pOwner)
        {
        }
        ~CMProgressThread() override { Join(); }
        void Run() override;

    private:
        CMultithreadProgressInterface* m_pOwner;
    };

    CState m_state;
    std::atomic<int> m_nDivisor;
    std::atomic<double> m_ownProgress { 0.0 };
    std::vector<std::unique_ptr<CProgressInterface>> m_subs;
    CMProgressThread m_thread;
    int m_nResult = 0;
    Task m_task;
    void* m_pUserData;
    CString m_strTaskError;
};

} // namespace qm
