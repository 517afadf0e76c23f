// CWndTimer: the window timer behind CWnd::SetTimer. Each expiry of its QTimer posts a task that
// calls the window's OnTimer on the GUI thread, so expiries arrive in the order of the event
// queue; a task whose timer was killed (or whose window is gone) calls nothing.
#pragma once

#include "framework/winapi/mactimer.h"
#include "framework/windows/wnd.h"

#include <QObject>

#include <memory>

class QTimer;

namespace qm {

class CWndTimer : public QObject, public CMacTimer
{
public:
    CWndTimer(CWnd* pWnd, UINT_PTR nIDEvent);
    ~CWndTimer() override;

    // Keeps the procedure (never called) and starts timing with the elapse as period; true.
    bool Start(UINT nElapse, TIMERPROC lpfnTimer);
    // Replaces any running QTimer by a new one firing every nFirstDelay milliseconds.
    bool Run(UINT nFirstDelay, UINT nPeriod) override;
    bool Stop() override;
    void Fire() override;

    UINT_PTR GetID() const { return m_nIDEvent; }
    int GetInterval() const;

private:
    CWnd* m_pWnd;
    UINT_PTR m_nIDEvent;
    TIMERPROC m_lpfnTimer = nullptr;
    std::unique_ptr<QTimer> m_pTimer;
    // Owns nothing; the expiry tasks hold weak references made from it.
    std::shared_ptr<CWnd> m_pWndRef;
};

} // namespace qm
