/*
 * Routes Qt events to CWnd handlers in three steps. eventFilter lets an event through to Translate
 * only if its type is in the filter's set and has a row in the rule table; Translate unpacks it
 * and calls the handler; the row then says how the accept flag is set and whether command states
 * are refreshed. The steps share m_bConsumed, which starts true for each event and also becomes
 * the filter's answer to Qt. Cursor and character events are posted back to the watched object, so
 * they pass through the same filter later as events of their own.
 */
#include "framework/windows/qt2mfceventfilter.h"

#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/commandstate.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/wnd.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

namespace qm {

namespace {

// What happens to the Qt accept flag after the handler ran.
enum class EventFilterAccept { Unchanged, Consumed, NotConsumed };

// One row per translated type. A new type needs a row here, a case in Translate and an entry in
// the filter's own set before it reaches a handler.
struct EventFilterRule
{
    // Held as int because the rows mix QEvent types with the framework's own event numbers.
    int nType;
    EventFilterAccept accept;
    bool bRefresh; // refresh the command states afterwards
};

// The translated event types; the handler calls are in Qt2MfcEventFilter::Translate.
constexpr EventFilterRule kEventFilterRules[] = {
    { QEvent::MouseButtonPress, EventFilterAccept::Consumed, true },
    { QEvent::MouseButtonRelease, EventFilterAccept::Consumed, true },
    { QEvent::MouseButtonDblClick, EventFilterAccept::Unchanged, true },
    { QEvent::MouseMove, EventFilterAccept::Unchanged, false },
    { QEvent::KeyPress, EventFilterAccept::Consumed, true },
    { QEvent::KeyRelease, EventFilterAccept::Consumed, true },
    { QEvent::Leave, EventFilterAccept::Unchanged, false },
    { QEvent::Move, EventFilterAccept::Unchanged, false },
    { QEvent::Resize, EventFilterAccept::Unchanged, false },
    { QEvent::Show, EventFilterAccept::Unchanged, true },
    { QEvent::Hide, EventFilterAccept::Unchanged, true },
    { QEvent::Close, EventFilterAccept::NotConsumed, true },
    // Beyond the classic set: floating tool windows follow their activation, and drawn windows
    // paint through their OnPaint.
    { QEvent::WindowActivate, EventFilterAccept::Unchanged, true },
    { QEvent::WindowDeactivate, EventFilterAccept::Unchanged, true },
    { QEvent::Wheel, EventFilterAccept::Unchanged, true },
    { QEvent::ContextMenu, EventFilterAccept::Unchanged, true },
    { QEvent::InputMethod, EventFilterAccept::Unchanged, true },
    { QEvent::Paint, EventFilterAccept::Unchanged, false },
    { kQMQtSetCursorEvent, EventFilterAccept::Unchanged, false },
    { kQMQtCharEvent, EventFilterAccept::Unchanged, true },
};

// Gives null for a type without a row, which eventFilter treats as an event to leave alone.
const EventFilterRule* FindEventFilterRule(int nType)
{
    for (const EventFilterRule& rule : kEventFilterRules) {
        if (rule.nType == nType)
            return &rule;
    }
    return nullptr;
}

} // namespace

// The button flags tell what is held, not which button caused the event. A left press with Ctrl
// down gives MK_LBUTTON | MK_CONTROL, while the matching release gives MK_CONTROL alone, since Qt
// no longer counts the released button as held.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT nFlags = 0;
    if (buttons & Qt::LeftButton)
        nFlags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        nFlags |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier)
        nFlags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        nFlags |= MK_CONTROL;
    if (buttons & Qt::MiddleButton)
        nFlags |= MK_MBUTTON;
    if (modifiers & Qt::MetaModifier)
        nFlags |= MK_META;
    return nFlags;
}

// The set of types starts empty, so nothing is translated until AddEventTypes is called. The
// window is only pointed to, not owned.
Qt2MfcEventFilter::Qt2MfcEventFilter(CWnd* pWnd)
    : m_pWnd(pWnd)
{
}

Qt2MfcEventFilter::~Qt2MfcEventFilter() = default;

// Adds to the types already there; a type given twice has no further effect.
void Qt2MfcEventFilter::AddEventTypes(const std::vector<int>& eventTypes)
{
    m_eventTypes.insert(eventTypes.begin(), eventTypes.end());
}

bool Qt2MfcEventFilter::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The base implementation answers false, so an event turned away here goes on to the widget
    // with its accept flag untouched.
    if (!m_pWnd || !pEvent || m_eventTypes.count(int(pEvent->type())) == 0)
        return QObject::eventFilter(pWatched, pEvent);
    const EventFilterRule* pRule = FindEventFilterRule(int(pEvent->type()));
    if (!pRule)
        return QObject::eventFilter(pWatched, pEvent);

    // Set afresh for each event, so that one event let through to the widget does not let the next
    // one through too.
    m_bConsumed = true;
    Translate(pWatched, pEvent);

    // Qt offers an ignored key or mouse event to the parent widget, so a consumed one must be
    // accepted to stop there. Close works the other way round: an accepted close event lets Qt
    // close the window, so a consumed one is marked ignored and the window stays open unless the
    // handler itself closes it.
    if (pRule->accept == EventFilterAccept::Consumed)
        pEvent->setAccepted(m_bConsumed);
    else if (pRule->accept == EventFilterAccept::NotConsumed)
        pEvent->setAccepted(!m_bConsumed);
    // Runs after the handler, so the states reflect what it changed, and also when the event was
    // not consumed. Moves and paints have the refresh off in their rows.
    if (pRule->bRefresh && AfxGetMainWnd())
        RunGuarded("command-state refresh", [] { AfxRefreshCommandState(); });
    // True keeps the event from the widget; false lets the widget handle it after the window's
    // handler has run.
    return m_bConsumed;
}

// Unpacks the event by its type and calls the matching handler. Whether the event was consumed is
// left in m_bConsumed. A handler that throws before changing that flag leaves the event consumed.
bool Qt2MfcEventFilter::Translate(QObject* pWatched, QEvent* pEvent)
{
    // The window is read anew before each call: a handler may destroy it, which unlinks us.
    auto call = [this](const char* lpszHandler, auto&& handler) {
        if (CWnd* pWnd = m_pWnd)
            RunGuarded(lpszHandler, [&] { handler(pWnd); });
    };
    // Posting delays the event until control is back in the event loop, after the current handler
    // has finished. Qt deletes the posted event.
    auto post = [pWatched](QEvent* pPosted) { QCoreApplication::postEvent(pWatched, pPosted); };

    switch (int(pEvent->type())) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const UINT nFlags = MouseKeyFlags(pMouse->buttons(), pMouse->modifiers());
        const CPoint point(pMouse->pos());
        const Qt::MouseButton button = pMouse->button();
        if (pEvent->type() == QEvent::MouseButtonPress) {
            call("OnMouseActivate",
                [](CWnd* pWnd) { pWnd->OnMouseActivate(pWnd->GetParentFrameWnd(), 0, 0); });
            // The button handler decides the press's fate, not the activation (whose default
            // body passes everything on).
            m_bConsumed = true;
            // Other buttons, such as the side buttons, get the activation call but no button
            // handler, and their press still counts as consumed.
            if (button == Qt::LeftButton)
                call("OnLButtonDown", [&](CWnd* pWnd) { pWnd->OnLButtonDown(nFlags, point); });
            else if (button == Qt::RightButton)
                call("OnRButtonDown", [&](CWnd* pWnd) { pWnd->OnRButtonDown(nFlags, point); });
            else if (button == Qt::MiddleButton)
                call("OnMButtonDown", [&](CWnd* pWnd) { pWnd->OnMButtonDown(nFlags, point); });
        } else if (pEvent->type() == QEvent::MouseButtonRelease) {
            if (button == Qt::LeftButton)
                call("OnLButtonUp", [&](CWnd* pWnd) { pWnd->OnLButtonUp(nFlags, point); });
            else if (button == Qt::RightButton)
                call("OnRButtonUp", [&](CWnd* pWnd) { pWnd->OnRButtonUp(nFlags, point); });
            else if (button == Qt::MiddleButton)
                call("OnMButtonUp", [&](CWnd* pWnd) { pWnd->OnMButtonUp(nFlags, point); });
        } else {
            if (button == Qt::LeftButton)
                call("OnLButtonDblClk", [&](CWnd* pWnd) { pWnd->OnLButtonDblClk(nFlags, point); });
            else if (button == Qt::RightButton)
                call("OnRButtonDblClk", [&](CWnd* pWnd) { pWnd->OnRButtonDblClk(nFlags, point); });
            else if (button == Qt::MiddleButton)
                call("OnMButtonDblClk", [&](CWnd* pWnd) { pWnd->OnMButtonDblClk(nFlags, point); });
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const UINT nFlags = MouseKeyFlags(pMouse->buttons(), pMouse->modifiers());
        const CPoint point(pMouse->pos());
        call("OnMouseMove", [&](CWnd* pWnd) { pWnd->OnMouseMove(nFlags, point); });
        // Only the fact of the move matters later: OnSetCursor is called without the position
        // stored here.
        post(new QMQtSetCursorEvent(pMouse->globalPos()));
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        const UINT nChar = UINT(QtKeyToVirtualKey(pKey->key()));
        const UINT nRepCnt = UINT(pKey->count());
        // OnKeyDown runs at once and the text follows as a posted event, so OnChar comes after
        // OnKeyDown. The text is posted whether or not OnKeyDown consumed the key.
        if (pEvent->type() == QEvent::KeyPress) {
            call("OnKeyDown", [&](CWnd* pWnd) { pWnd->OnKeyDown(nChar, nRepCnt, 0); });
            // A key without text (a function key, a modifier) would post an event giving no char.
            if (!pKey->text().isEmpty())
                post(new QMQtCharEvent(pKey->text()));
        } else {
            call("OnKeyUp", [&](CWnd* pWnd) { pWnd->OnKeyUp(nChar, nRepCnt, 0); });
        }
        break;
    }
    case QEvent::Leave:
        call("OnMouseLeave", [](CWnd* pWnd) { pWnd->OnMouseLeave(); });
        break;
    case QEvent::Move: {
        const QPoint pos = static_cast<QMoveEvent*>(pEvent)->pos();
        call("OnMove", [&](CWnd* pWnd) { pWnd->OnMove(pos.x(), pos.y()); });
        break;
    }
    case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent*>(pEvent)->size();
        call("OnSize", [&](CWnd* pWnd) { pWnd->OnSize(0, size.width(), size.height()); });
        break;
    }
    case QEvent::Show:
        call("OnShowWindow", [](CWnd* pWnd) { pWnd->OnShowWindow(TRUE, 0); });
        break;
    case QEvent::Hide:
        call("OnShowWindow", [](CWnd* pWnd) { pWnd->OnShowWindow(FALSE, 0); });
        break;
    case QEvent::Close:
        call("OnClose", [](CWnd* pWnd) { pWnd->OnClose(); });
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        const UINT nState = pEvent->type() == QEvent::WindowActivate ? 1 : 0;
        call("OnActivate", [nState](CWnd* pWnd) { pWnd->OnActivate(nState, nullptr, FALSE); });
        break;
    }
    case QEvent::Wheel: {
        // The point is in screen coordinates here, unlike the button and move handlers, which get
        // widget coordinates.
        auto* pWheel = static_cast<QWheelEvent*>(pEvent);
        const UINT nFlags = MouseKeyFlags(pWheel->buttons(), pWheel->modifiers());
        const CPoint point(pWheel->globalPosition().toPoint());
        const QPoint delta = pWheel->angleDelta();
        // Each axis gets its own call, horizontal first and marked by MK_HWHEEL. An angle delta of
        // (120, -120) gives one call with 120 and the flag, then one with -120 without it; an axis
        // at zero gives none.
        if (delta.x() != 0)
            call("OnMouseWheel",
                [&](CWnd* pWnd) { pWnd->OnMouseWheel(nFlags | MK_HWHEEL, short(delta.x()), point); });
        if (delta.y() != 0)
            call("OnMouseWheel", [&](CWnd* pWnd) { pWnd->OnMouseWheel(nFlags, short(delta.y()), point); });
        break;
    }
    case QEvent::ContextMenu: {
        const CPoint point(static_cast<QContextMenuEvent*>(pEvent)->globalPos());
        call("OnContextMenu", [&](CWnd* pWnd) { pWnd->OnContextMenu(pWnd, point); });
        break;
    }
    case QEvent::InputMethod: {
        // Only committed text becomes characters; an event that merely changes the text being
        // composed posts nothing.
        const QString text = static_cast<QInputMethodEvent*>(pEvent)->commitString();
        if (!text.isEmpty())
            post(new QMQtCharEvent(text));
        break;
    }
    case QEvent::Paint: {
        // Paint contexts made by the handler open their painter on the widget being painted.
        const CPaintEventScope scope(qobject_cast<QWidget*>(pWatched), static_cast<QPaintEvent*>(pEvent));
        call("OnPaint", [](CWnd* pWnd) { pWnd->OnPaint(); });
        break;
    }
    case kQMQtSetCursorEvent:
        call("OnSetCursor", [](CWnd* pWnd) { pWnd->OnSetCursor(pWnd, HTCLIENT, 0); });
        break;
    case kQMQtCharEvent: {
        // Converting to code points joins surrogate pairs: U+1D11E takes two UTF-16 units in the
        // string but gives a single OnChar with 0x1D11E.
        const QVector<uint> codePoints = static_cast<QMQtCharEvent*>(pEvent)->GetText().toUcs4();
        for (uint codePoint : codePoints)
            call("OnChar", [&](CWnd* pWnd) { pWnd->OnChar(codePoint, 0, 0); });
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace qm
