// The "Please wait" dialog over a task that runs on a worker thread: it shows the task's state
// (framework/progress/progressinterface.h) twice a second and stays invisible when the task ends
// within the first half second. The window layer installs it as the progress display.
#pragma once

#include "framework/controls/progressctrl.h"
#include "framework/core/afxstr.h"
#include "framework/progress/progressinterface.h"
#include "framework/windows/dialog.h"

namespace qm {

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

    // Shows the state (one of its own without one).
    explicit CProgressDlg(CProgressState* pState = nullptr);
    ~CProgressDlg() override;

    // Builds the window and runs it modally, but shows it only from the first timer tick on.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL DestroyWindow() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void DoDataExchange(CDataExchange* pDX) override;

    CProgressState& GetState() { return *m_pState; }
    bool IsCancelled() const { return m_pState->IsCancelled(); }
    bool IsDone() const { return m_pState->IsDone(); }
    double GetShownPosition() const { return m_pState->GetShownPosition(); }
    void SetShownPosition(double position) { m_pState->SetShownPosition(position); }
    bool WasShown() const { return m_pState->WasShown(); }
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
    bool m_bHoldFirstShow = true;
    bool m_bInModalLoop = false;

private:
    CProgressState m_ownState;
    CProgressState* m_pState;
};

// The dialog over a task whose workers report into sub-progresses of a controller: each tick shows
// (own progress + the sub-progress positions) / divisor, and Cancel reaches every sub-task, both
// through the controller's state.
class CMultithreadProgressDlg : public CProgressDlg
{
    Q_OBJECT
public:
    explicit CMultithreadProgressDlg(CMultithreadProgressInterface* pController);
    ~CMultithreadProgressDlg() override;

    CMultithreadProgressInterface* GetController() const { return m_pController; }

private:
    CMultithreadProgressInterface* m_pController;
};

// The progress display of the window layer: the dialog (the multithreaded one over a controller's
// state), modal over the state until it is done.
void RunProgressDialog(CProgressState& state);

} // namespace qm
