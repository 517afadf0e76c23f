// Long work behind a "Please wait" dialog: the task runs on a worker thread and reports through a
// CProgressInterface (position, nested steps, message, cancel); the dialog on the GUI thread shows
// the position twice a second and stays invisible when the task ends within the first half second.
#pragma once

#include "framework/controls/progressctrl.h"
#include "framework/core/afxstr.h"
#include "framework/core/macthread.h"
#include "framework/windows/dialog.h"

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

class CProgressDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 309,
        kTimerId = 17,
        kTimerPeriodMs = 500,
        // The task's end is looked for often, on the dialog's own thread: nothing of Qt's is called
        // from the worker.
        kEndCheckTimerId = 18,
        kEndCheckPeriodMs = 10,
        IDC_PROGRESS_BAR = 2042,
        IDC_ELAPSED = 2049,
        IDC_REMAINING = 2050,
        IDC_TOTAL = 2051,
        IDC_MESSAGE = 2052,
    };

    CProgressDlg();
    ~CProgressDlg() override;

    // Builds the window and runs it modally, but shows it only from the first timer tick on.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL DestroyWindow() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void DoDataExchange(CDataExchange* pDX) override;

    bool IsCancelled() const { return m_bCancelled.load(); }
    void SetCancelled() { m_bCancelled = true; }
    bool IsDone() const { return m_bDone.load(); }
    // Safe from any thread: the dialog ends at its next check for the end, not on a tick.
    void SetDone();
    double GetShownPosition() const { return m_position.load(); }
    void SetShownPosition(double position) { m_position = position; }
    // The message the dialog shows on its next tick; safe from any thread.
    void SetMessageText(const CString& text);
    CString GetMessageText() const;
    void RestartStartTick();

    // Whether the window was ever made visible (for a task that ended early: never).
    bool WasShown() const { return m_bWasShown; }
    const CString& GetElapsedText() const { return m_strElapsed; }
    const CString& GetRemainingText() const { return m_strRemaining; }
    const CString& GetTotalText() const { return m_strTotal; }

protected:
    // The worker's end, seen on the dialog's thread.
    void OnTaskEnded();
    // The timer's work: bar, times, texts; ends the dialog once the task is done.
    virtual void OnProgressTick();
    void UpdateTimeTexts(DWORD dwElapsedMs);

    CProgressCtrl m_progressBar;
    CString m_strElapsed;
    CString m_strRemaining;
    CString m_strTotal;
    CString m_strMessage;
    std::atomic<double> m_position { 0.0 };
    std::atomic<bool> m_bDone { false };
    std::atomic<bool> m_bCancelled { false };
    std::atomic<DWORD> m_dwStartTick;
    bool m_bHoldFirstShow = true;
    bool m_bWasShown = false;
    bool m_bInModalLoop = false;

private:
    mutable std::mutex m_messageMutex;
    CString m_pendingMessage;
};

// The worker thread of a CProgressInterface: runs the task, keeps its result or its error, then
// marks the dialog done.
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

class CProgressInterface : public CProgressDlg
{
    Q_OBJECT
public:
    using Task = std::function<bool(CProgressInterface&)>;
    using TaskWithData = bool (*)(CProgressInterface*, void*);

    CProgressInterface();
    explicit CProgressInterface(Task task);
    CProgressInterface(TaskWithData task, void* pUserData);
    ~CProgressInterface() override;

    // Runs the task and answers its result; false when it threw, after the error was reported.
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

class CMultithreadProgressDlg : public CProgressDlg
{
    Q_OBJECT
public:
    explicit CMultithreadProgressDlg(CMultithreadProgressInterface* pController)
        : m_pController(pController)
    {
    }
    void OnCancel() override;

protected:
    void OnProgressTick() override;

private:
    CMultithreadProgressInterface* m_pController;
};

class CMultithreadProgressInterface
{
public:
    using Task = int (*)(CMultithreadProgressInterface*, void*);

    CMultithreadProgressInterface(int nCount, int nDivisor, Task task, void* pUserData);
    ~CMultithreadProgressInterface();
    CMultithreadProgressInterface(const CMultithreadProgressInterface&) = delete;
    CMultithreadProgressInterface& operator=(const CMultithreadProgressInterface&) = delete;

    // Starts the task on a worker thread and shows the dialog modally; the task's result (0 when
    // it threw, after the error was reported).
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
    // (own progress + the sum of the sub-progress positions) / divisor.
    double ComputePosition() const;
    CMultithreadProgressDlg& GetDialog() { return m_dialog; }
    bool IsCancelled() const { return m_dialog.IsCancelled(); }

private:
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

    CMultithreadProgressDlg m_dialog;
    int m_nDivisor;
    std::atomic<double> m_ownProgress { 0.0 };
    std::vector<std::unique_ptr<CProgressInterface>> m_subs;
    CMProgressThread m_thread;
    int m_nResult = 0;
    Task m_task;
    void* m_pUserData;
    CString m_strTaskError;
};

} // namespace qm
