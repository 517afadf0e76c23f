#include "framework/windows/wndtimer.h"

#include "framework/windows/eventguard.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/taskevent.h"

#include <QTimer>

namespace qm {

CWndTimer::CWndTimer(CWnd* pWnd, UINT_PTR nIDEvent)
    : m_pWnd(pWnd)
    , m_nIDEvent(nIDEvent)
    , m_pWndRef(pWnd, [](CWnd*) {})
{
}

CWndTimer::~CWndTimer()
{
    m_pTimer.reset();
    m_pWndRef.reset();
}

bool CWndTimer::Start(UINT nElapse, TIMERPROC lpfnTimer)
{
    m_lpfnTimer = lpfnTimer;
    return Run(nElapse, nElapse);
}

bool CWndTimer::Run(UINT nFirstDelay, UINT)
{
    // Expiries reach the window as posted tasks, which only the application's filter runs: a
    // window may start its timers before any application object has installed it.
    GlobalEventFilter::Install();
    m_pTimer = std::make_unique<QTimer>();
    QObject::connect(m_pTimer.get(), &QTimer::timeout, this, GuardedSlot("timer", [this] { Fire(); }));
    m_pTimer->start(int(std::min<UINT>(nFirstDelay, UINT(std::numeric_limits<int>::max()))));
    return true;
}

bool CWndTimer::Stop()
{
    m_pTimer.reset();
    return true;
}

int CWndTimer::GetInterval() const
{
    return m_pTimer ? m_pTimer->interval() : -1;
}

void CWndTimer::Fire()
{
    if (!m_pWnd)
        return;
    std::weak_ptr<CWnd> wnd = m_pWndRef;
    const UINT_PTR nIDEvent = m_nIDEvent;
    PostTask([wnd, nIDEvent] {
        if (std::shared_ptr<CWnd> pWnd = wnd.lock())
            pWnd->OnTimer(nIDEvent);
    });
}

} // namespace qm
