// Qt2MfcEventFilter: turns the Qt events of one watched object into calls of a window's handlers
// (OnLButtonDown, OnKeyDown, OnChar, ...) with MFC-style flags and points. Only the event types
// in its set are translated. The handler decides the event's fate: returning normally consumes
// it; calling CWnd::Default() lets the widget see it as well. After input events the command
// states of all actions are refreshed. No exception thrown by a handler leaves the filter.
#pragma once

#include "framework/core/wintypes.h"

#include <QObject>

#include <set>
#include <vector>

class QEvent;
class QInputEvent;

namespace qm {

class CWnd;

// MK_ flags of a mouse or wheel event: buttons held, Shift, Control, Meta (Alt has none).
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

class Qt2MfcEventFilter : public QObject
{
public:
    explicit Qt2MfcEventFilter(CWnd* pWnd);
    ~Qt2MfcEventFilter() override;

    void AddEventTypes(const std::vector<int>& eventTypes);
    const std::set<int>& GetEventTypes() const { return m_eventTypes; }
    CWnd* GetWindow() const { return m_pWnd; }
    // Unlinks the window so that an event already under way reaches no handler.
    void Unlink() { m_pWnd = nullptr; }

    void SetConsumed(bool bConsumed) { m_bConsumed = bConsumed; }
    bool IsConsumed() const { return m_bConsumed; }

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // Translates the event; answers whether the command states are refreshed afterwards.
    bool Translate(QObject* pWatched, QEvent* pEvent);

    CWnd* m_pWnd;
    std::set<int> m_eventTypes;
    bool m_bConsumed = true;
};

} // namespace qm
