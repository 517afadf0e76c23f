/*
 * Sends Qt events to a widget and checks which CWnd handlers run, in what order and with what
 * arguments, and whether the event then reaches the widget. A fixture attaches a logging window to
 * the widget, a test names the event types with HookWidgetEvents, and the handlers write their
 * arguments as text that is compared with the expected lines. Character and set-cursor events are
 * posted by the filter, so a test sees them only after it calls sendPostedEvents. The module's
 * main window and a global counter pointer are shared by the whole process, so they are set before
 * a test and cleared after it.
 */
#include "framework/windows/qt2mfceventfilter.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/wnd.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

// Works like printf but returns a string. vsnprintf cuts the text at 159 characters plus the
// terminating zero. Arguments pass through an ellipsis without conversion, so callers cast
// coordinates to int and pointers to void* to match the format.
std::string EventFilterFormat(const char* lpszFormat, ...)
{
    char buffer[160];
    va_list args;
    va_start(args, lpszFormat);
    std::vsnprintf(buffer, sizeof buffer, lpszFormat, args);
    va_end(args);
    return buffer;
}

// Records every handler call as text; passes events on (Default) only when asked to.
class CEventLogWnd : public CWnd
{
public:
    std::vector<std::string> log;
    // While this is false a handler returns without calling Default, which is how these tests
    // consume an event.
    bool bPassOn = false;
    std::function<void()> onLButtonDown; // runs instead of the logging body when set

    // The text is stored before Default runs, so the entry stands in the log ahead of whatever
    // Default sets off.
    void Note(const std::string& text)
    {
        log.push_back(text);
        if (bPassOn)
            Default();
    }
    // Runs ahead of the button handler for a press, so one press leaves two entries in the log.
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override
    {
        Note(EventFilterFormat("MouseActivate %p %u %u", static_cast<void*>(pDesktopWnd), nHitTest, message));
        return 0;
    }
    void OnLButtonDown(UINT nFlags, CPoint point) override
    {
        // A test's own function takes over completely: nothing is logged and Default runs only if
        // that function calls it.
        if (onLButtonDown)
            return onLButtonDown();
        // The flags are written in hexadecimal: Ctrl (8) with the left button (1) held reads "9",
        // and the middle button reads "10".
        Note(EventFilterFormat("LDown %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnLButtonUp(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("LUp %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnLButtonDblClk(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("LDbl %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnRButtonDown(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("RDown %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnRButtonUp(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("RUp %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnMButtonDown(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("MDown %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnMButtonDblClk(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("MDbl %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnMouseMove(UINT nFlags, CPoint point) override
    {
        Note(EventFilterFormat("Move %x %d,%d", nFlags, int(point.x), int(point.y)));
    }
    void OnMouseLeave() override { Note("Leave"); }
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override
    {
        Note(EventFilterFormat("Wheel %x %d %d,%d", nFlags, int(zDelta), int(pt.x), int(pt.y)));
        return TRUE;
    }
    // Logs whether the window passed in is this one instead of its address, so the expected text
    // can be a constant.
    void OnContextMenu(CWnd* pWnd, CPoint pos) override
    {
        Note(EventFilterFormat("Context %s %d,%d", pWnd == this ? "self" : "other", int(pos.x), int(pos.y)));
    }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        Note(EventFilterFormat("KeyDown %x %u %u", nChar, nRepCnt, nFlags));
    }
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        Note(EventFilterFormat("KeyUp %x %u %u", nChar, nRepCnt, nFlags));
    }
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        Note(EventFilterFormat("Char %x %u %u", nChar, nRepCnt, nFlags));
    }
    // The text is "OnMove" because "Move" already stands for a mouse move.
    void OnMove(int x, int y) override { Note(EventFilterFormat("OnMove %d,%d", x, y)); }
    void OnSize(UINT nType, int cx, int cy) override
    {
        Note(EventFilterFormat("Size %u %d,%d", nType, cx, cy));
    }
    void OnShowWindow(BOOL bShow, UINT nStatus) override
    {
        Note(EventFilterFormat("Show %d %u", bShow, nStatus));
    }
    // With bPassOn false the close is refused; with it true Default carries the close out.
    void OnClose() override { Note("Close"); }
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override
    {
        Note(EventFilterFormat("Activate %u %p %d", nState, static_cast<void*>(pWndOther), bMinimized));
    }
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override
    {
        Note(EventFilterFormat("SetCursor %s %u %u", pWnd == this ? "self" : "other", nHitTest, message));
        return TRUE;
    }
};

constexpr int kEventFilterRefreshCommand = 59871;
int* gEventFilterRefreshes = nullptr; // the running test's counter

// Each test gets a fresh widget, window and counter, while the command handler registered in SetUp
// is registered once and lives on between tests.
class EventFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed size that contains the points used by the tests that send mouse events to this
        // widget.
        widget.resize(200, 100);
        wnd.Attach(&widget);
        // The main window makes the filter refresh the command states; the update handler of a
        // main-window command counts the refreshes.
        AfxGetModuleState()->m_pMainWnd = &mainWnd;
        // The update handler finds the counter through this pointer. It is registered once and
        // outlives the fixture that registered it, so it could not capture a fixture member.
        gEventFilterRefreshes = &refreshes;
        // The action manager is a single shared instance, so the flag keeps later tests from
        // adding the handler again.
        static bool s_bRegistered = false;
        if (!s_bRegistered) {
            s_bRegistered = true;
            QMQtActionManager::Instance()->AddCommandHandler(
                kEventFilterRefreshCommand, kCommandLevelMainFrame, [](CObject*) { return true; },
                [](CObject*) {},
                [](CObject*, CCmdUI*) {
                    // The pointer is null between tests, when a refresh has no counter to go to.
                    if (gEventFilterRefreshes)
                        ++*gEventFilterRefreshes;
                });
        }
    }
    void TearDown() override
    {
        // The counter is a member of the fixture, so the pointer has to be cleared before the
        // fixture is destroyed.
        gEventFilterRefreshes = nullptr;
        AfxGetModuleState()->m_pMainWnd = nullptr;
        // Detaching here cuts the link while both the window and the widget still exist.
        wnd.Detach();
    }

    // Sends the event to the widget; answers its accept flag afterwards.
    bool Send(QEvent& event)
    {
        // sendEvent delivers at once and runs the installed event filters first, so the log is
        // complete on return except for events that were posted meanwhile.
        QCoreApplication::sendEvent(&widget, &event);
        return event.isAccepted();
    }

    // Declared before wnd and therefore destroyed after it.
    QWidget widget;
    CEventLogWnd wnd;
    // Serves only as the module's main window and is not attached to a widget.
    CWnd mainWnd;
    int refreshes = 0;
};

// The bits add up: left (0x01) and middle (0x10) with Shift (0x04) and Ctrl (0x08) give 0x1D, and
// Alt adds nothing. The back button and the keypad modifier give no bit either, while Meta alone
// gives 0x4000.
TEST(EventFilterKeyFlagsTest, ButtonsAndModifiersGiveTheMkBits)
{
    const struct
    {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        UINT expected;
    } cases[] = {
        { Qt::LeftButton, Qt::NoModifier, 0x0001 },
        { Qt::RightButton, Qt::NoModifier, 0x0002 },
        { Qt::NoButton, Qt::ShiftModifier, 0x0004 },
        { Qt::NoButton, Qt::ControlModifier, 0x0008 },
        { Qt::MiddleButton, Qt::NoModifier, 0x0010 },
        { Qt::NoButton, Qt::MetaModifier, 0x4000 },
        { Qt::NoButton, Qt::AltModifier, 0x0000 },
        { Qt::BackButton, Qt::KeypadModifier, 0x0000 },
        { Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
            0x001D },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MouseKeyFlags(c.buttons, c.modifiers), c.expected) << std::hex << c.expected;
}

// One row per translated event type: the handler calls, what becomes of the Qt accept flag when
// the handler consumes the event, and whether the command states are refreshed.
TEST_F(EventFilterTest, EventTableCallsHandlersSetsAcceptAndRefreshes)
{
    const QPoint local(12, 7);
    const QPoint global = widget.mapToGlobal(local);
    // The widget's place on the screen is not fixed, so the expected context menu position is
    // computed instead of written out.
    const std::string g = EventFilterFormat("%d,%d", global.x(), global.y());
    // kConsumed expects the event accepted when the handler keeps it, and kNotConsumed expects the
    // opposite. The loop below compares the flag for these two values.
    enum Accept { kUnchanged, kConsumed, kNotConsumed };
    // The text that %p gives for a null pointer differs between C libraries, so it is made with
    // the same formatter as the log.
    const std::string mainPtr = EventFilterFormat("%p", static_cast<void*>(nullptr));
    struct Row
    {
        const char* name;
        // A factory and not an event, because the row is needed once to learn its type and once
        // more for each of the two passes.
        std::function<std::unique_ptr<QEvent>()> make;
        std::vector<std::string> calls;
        Accept accept;
        bool bRefresh;
    };
    const std::vector<Row> rows = {
        { "press",
            [&] {
                // Qt takes the button that changed and then the buttons held. The first selects
                // the handler, the second goes into the flags: left (1) and Ctrl (8) give 9.
                return std::make_unique<QMouseEvent>(
                    QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
            },
            { "MouseActivate " + mainPtr + " 0 0", "LDown 9 12,7" }, kConsumed, true },
        { "release",
            [&] {
                // After the release no button is held, so the flags are 0 although the right
                // button selects OnRButtonUp.
                return std::make_unique<QMouseEvent>(
                    QEvent::MouseButtonRelease, local, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
            },
            { "RUp 0 12,7" }, kConsumed, true },
        { "double click",
            [&] {
                return std::make_unique<QMouseEvent>(
                    QEvent::MouseButtonDblClick, local, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
            },
            { "MDbl 10 12,7" }, kUnchanged, true },
        { "move",
            [&] {
                // No button changed, but left (1) is held together with Shift (4), which gives 5.
                return std::make_unique<QMouseEvent>(
                    QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
            },
            { "Move 5 12,7" }, kUnchanged, false },
        { "key press",
            [&] {
                // The last two arguments are auto-repeat and the count; the count of 3 arrives as
                // nRepCnt. The left arrow key becomes 0x25.
                return std::make_unique<QKeyEvent>(
                    QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true, 3);
            },
            { "KeyDown 25 3 0" }, kConsumed, true },
        { "key release",
            [&] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier); },
            { "KeyUp 70 1 0" }, kConsumed, true },
        { "leave", [&] { return std::make_unique<QEvent>(QEvent::Leave); }, { "Leave" }, kUnchanged, false },
        { "move event", [&] { return std::make_unique<QMoveEvent>(QPoint(30, 40), QPoint(0, 0)); },
            { "OnMove 30,40" }, kUnchanged, false },
        { "resize", [&] { return std::make_unique<QResizeEvent>(QSize(64, 48), QSize(200, 100)); },
            { "Size 0 64,48" }, kUnchanged, false },
        { "show", [&] { return std::make_unique<QShowEvent>(); }, { "Show 1 0" }, kUnchanged, true },
        { "hide", [&] { return std::make_unique<QHideEvent>(); }, { "Show 0 0" }, kUnchanged, true },
        { "close", [&] { return std::make_unique<QCloseEvent>(); }, { "Close" }, kNotConsumed, true },
        { "activation", [&] { return std::make_unique<QEvent>(QEvent::WindowActivate); },
            { "Activate 1 " + mainPtr + " 0" }, kUnchanged, true },
        { "deactivation", [&] { return std::make_unique<QEvent>(QEvent::WindowDeactivate); },
            { "Activate 0 " + mainPtr + " 0" }, kUnchanged, true },
        { "context menu",
            [&] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, local, global); },
            { "Context self " + g }, kUnchanged, true },
        { "set cursor", [&] { return std::make_unique<QMQtSetCursorEvent>(global); },
            { "SetCursor self 1 0" }, kUnchanged, false },
        { "characters",
            [&] {
                // The two UTF-8 bytes C3 A9 form the single character U+00E9, so the text gives
                // two OnChar calls and not three.
                return std::make_unique<QMQtCharEvent>(QString::fromUtf8("\xC3\xA9"
                                                                         "x"));
            },
            { "Char e9 0 0", "Char 78 0 0" }, kUnchanged, true },
    };
    // The types are read from the events themselves, so a new row is hooked without a second list
    // to maintain.
    std::vector<int> types;
    for (const Row& row : rows)
        types.push_back(int(row.make()->type()));
    wnd.HookWidgetEvents(types);

    // The whole table runs twice over the same hook: first the handlers keep the events, then they
    // call Default.
    for (const bool bPassOn : { false, true }) {
        wnd.bPassOn = bPassOn;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (bPassOn ? ", passed on" : ", consumed"));
            std::unique_ptr<QEvent> event = row.make();
            // An accept flag the filter does not touch stays as it was; start from "ignored".
            event->ignore();
            // Log and counter start empty for every row, otherwise the calls of the previous row
            // would be compared too.
            wnd.log.clear();
            refreshes = 0;
            const bool bAccepted = Send(*event);
            EXPECT_EQ(wnd.log, row.calls);
            if (row.accept == kConsumed) {
                // The event started as ignored, so true here means that the filter accepted it for
                // a handler that did not call Default.
                EXPECT_EQ(bAccepted, !bPassOn);
            } else if (row.accept == kNotConsumed) {
                // A close that the handler keeps must stay ignored, since Qt reads that flag as a
                // refusal to close.
                EXPECT_EQ(bAccepted, bPassOn);
            }
            // The table fixes whether a refresh takes place, not how many times the update handler
            // runs.
            EXPECT_EQ(refreshes > 0, row.bRefresh);
        }
    }
}

TEST_F(EventFilterTest, UnwatchedTypesAndAFilterWithoutWindowPassEverythingOn)
{
    // Only the release is watched, so the press passes the filter without a handler call.
    wnd.HookWidgetEvents({ QEvent::MouseButtonRelease });
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Send(press);
    EXPECT_TRUE(wnd.log.empty());

    // The filter has no window and is called directly without being installed. False tells Qt to
    // go on delivering the event, even though the type is watched.
    Qt2MfcEventFilter orphan(nullptr);
    orphan.AddEventTypes({ QEvent::MouseButtonPress });
    EXPECT_FALSE(orphan.eventFilter(&widget, &press));
}

// The second call has to find the existing filter for the widget and merge the types into it. Two
// filters on one widget would call the handlers twice for one event.
TEST_F(EventFilterTest, HookingTwiceKeepsOneFilterAndAddsTypes)
{
    wnd.HookWidgetEvents({ QEvent::MouseButtonPress });
    Qt2MfcEventFilter* pFilter = wnd.GetEventFilter(&widget);
    wnd.HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::KeyPress });
    EXPECT_EQ(wnd.GetEventFilter(&widget), pFilter);
    EXPECT_EQ(pFilter->GetEventTypes(), (std::set<int> { QEvent::MouseButtonPress, QEvent::KeyPress }));
}

TEST_F(EventFilterTest, FilterGoesWithItsObject)
{
    // Hooks a widget other than the attached one: the events of the child also go to wnd's
    // handlers.
    auto* pViewport = new QWidget(&widget);
    wnd.HookWidgetEvents({ QEvent::MouseButtonPress }, pViewport);
    ASSERT_NE(wnd.GetEventFilter(pViewport), nullptr);
    // From here on the window must hold no pointer to the filter of this widget.
    delete pViewport;
    wnd.Default(); // reaches no deleted filter
    // Another object, possibly at the same address, gets a filter of its own.
    auto* pNext = new QWidget(&widget);
    wnd.HookWidgetEvents({ QEvent::MouseButtonPress }, pNext);
    QMouseEvent press(
        QEvent::MouseButtonPress, QPoint(1, 1), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pNext, &press);
    // The two entries are OnMouseActivate and OnRButtonDown; a leftover second filter would show
    // as extra calls.
    EXPECT_EQ(wnd.log.size(), 2u);
}

// A push button sees a click only when the window's press handler passes the event on.
TEST_F(EventFilterTest, DefaultDecidesWhetherTheWidgetSeesThePress)
{
    // Button and window are built anew in each pass, so no pressed state carries over from one
    // pass to the next.
    for (const bool bPassOn : { false, true }) {
        SCOPED_TRACE(bPassOn ? "passed on" : "consumed");
        QPushButton button("Play");
        // Makes sure that (10, 10) lies on the button, because a click needs the press and the
        // release inside it.
        button.resize(80, 30);
        button.show();
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
        CEventLogWnd buttonWnd;
        buttonWnd.Attach(&button);
        buttonWnd.HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::MouseButtonRelease });
        bool bCalled = false;
        // Default is called from within the handler, while the press is still being filtered; that
        // call decides what the button gets to see.
        buttonWnd.onLButtonDown = [&] {
            bCalled = true;
            if (bPassOn)
                buttonWnd.Default(FALSE);
        };
        // This also makes OnMouseActivate call Default. The first pass still expects no click, so
        // that call must not hand the press on when OnLButtonDown keeps it.
        buttonWnd.bPassOn = true; // the release always goes through
        QMouseEvent press(
            QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(
            QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &release);
        EXPECT_TRUE(bCalled);
        // The release reaches the button both times, but without a press before it the button does
        // not count a click.
        EXPECT_EQ(clicks, bPassOn ? 1 : 0);
        buttonWnd.Detach();
    }
}

TEST_F(EventFilterTest, CloseRefusedByOnCloseLeavesTheWindowOpen)
{
    wnd.HookWidgetEvents({ QEvent::Close });
    widget.show();
    // QWidget::close answers false when the close event comes back ignored.
    EXPECT_FALSE(widget.close());
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "Close" }));

    wnd.bPassOn = true;
    // The same widget is closed again, this time with OnClose calling Default, and the accepted
    // event hides it.
    EXPECT_TRUE(widget.close());
    EXPECT_FALSE(widget.isVisible());
}

TEST_F(EventFilterTest, DefaultOnCloseDestroysTheWindow)
{
    auto* pOwned = new QWidget;
    // A plain CWnd does not override OnClose, so this tests the default handling itself.
    CWnd plain;
    plain.Attach(pOwned);
    plain.HookWidgetEvents({ QEvent::Close });
    pOwned->show();
    EXPECT_TRUE(pOwned->close());
    // After the close neither side may know the other: the window has no handle and the lookup by
    // widget finds no window.
    EXPECT_EQ(plain.GetSafeHwnd(), nullptr);
    EXPECT_EQ(CWnd::FromHandle(pOwned), nullptr);
    // The widget object outlives the close in this test and is deleted here.
    delete pOwned;
}

TEST_F(EventFilterTest, KeyPressGivesKeyDownNowAndOneCharPerCodePointLater)
{
    // Both types must be hooked: the key press gives OnKeyDown, the character event that follows
    // it gives OnChar.
    wnd.HookWidgetEvents({ QEvent::KeyPress, kQMQtCharEvent });
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("ab"));
    Send(key);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "KeyDown 41 1 0" }));
    // Delivers just the waiting character events of this widget. The text "ab" becomes 61 and 62,
    // while the key A was reported as 41.
    QCoreApplication::sendPostedEvents(&widget, kQMQtCharEvent);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "KeyDown 41 1 0", "Char 61 0 0", "Char 62 0 0" }));
}

// A key that has no translated code must not be dropped: the handler is still called, with nChar
// 0.
TEST_F(EventFilterTest, UnknownKeyStillReachesTheHandlerAsZero)
{
    wnd.HookWidgetEvents({ QEvent::KeyPress });
    QKeyEvent key(QEvent::KeyPress, 0x02000001, Qt::NoModifier);
    Send(key);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "KeyDown 0 1 0" }));
}

TEST_F(EventFilterTest, CommittedInputMethodTextArrivesAsCharsOnly)
{
    wnd.HookWidgetEvents({ QEvent::InputMethod, kQMQtCharEvent });
    QInputMethodEvent composing;
    // An empty commit string must produce no character, neither now nor when the posted events are
    // delivered below.
    composing.setCommitString(QString());
    Send(composing);
    QInputMethodEvent commit;
    // U+1D11E takes two UTF-16 units in a QString but has to arrive as one OnChar call with the
    // full code point.
    commit.setCommitString(QString(QChar(0xE9)) + QString::fromUcs4(U"\U0001D11E"));
    Send(commit);
    EXPECT_TRUE(wnd.log.empty());
    QCoreApplication::sendPostedEvents(&widget, kQMQtCharEvent);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "Char e9 0 0", "Char 1d11e 0 0" }));
}

TEST_F(EventFilterTest, DiagonalWheelGivesTheHorizontalCallFirst)
{
    wnd.HookWidgetEvents({ QEvent::Wheel });
    const QPoint global(300, 200);
    // An angle delta on both axes gives two calls. Right button (2) and Shift (4) make 6, and the
    // horizontal call adds 0x8000, hence 8006. The position is the global one, (300, 200), not the
    // local (5, 5).
    QWheelEvent wheel(QPointF(5, 5), QPointF(global), QPoint(), QPoint(120, -240), Qt::RightButton,
        Qt::ShiftModifier, Qt::NoScrollPhase, false);
    Send(wheel);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "Wheel 8006 120 300,200", "Wheel 6 -240 300,200" }));

    wnd.log.clear();
    // With a horizontal delta of 0 the horizontal call is left out.
    QWheelEvent vertical(QPointF(5, 5), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    Send(vertical);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "Wheel 0 120 300,200" }));
}

TEST_F(EventFilterTest, MouseMovePostsTheSetCursorEvent)
{
    // Qt delivers moves without a button only to widgets that track the mouse.
    widget.setMouseTracking(true);
    // The cursor event is a type of its own and has to be hooked beside the mouse move.
    wnd.HookWidgetEvents({ QEvent::MouseMove, kQMQtSetCursorEvent });
    QMouseEvent move(QEvent::MouseMove, QPoint(3, 4), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Send(move);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "Move 0 3,4" }));
    // OnSetCursor comes only when the posted event is delivered, after OnMouseMove has returned.
    QCoreApplication::sendPostedEvents(&widget, kQMQtSetCursorEvent);
    EXPECT_EQ(wnd.log, (std::vector<std::string> { "Move 0 3,4", "SetCursor self 1 0" }));
}

TEST_F(EventFilterTest, HandlerThatThrowsDoesNotEndTheProgram)
{
    wnd.HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::MouseButtonRelease });
    // Three kinds of exception: a standard one, a thrown int that has no common base class with
    // the others, and the framework's own.
    const std::vector<std::function<void()>> throwers = {
        [] { throw std::runtime_error("handler failed"); },
        [] { throw 42; },
        [] { AfxThrowUserException(); },
    };
    for (const auto& thrower : throwers) {
        // The function replaces the logging in OnLButtonDown, so the throwing handler itself
        // leaves no entry.
        wnd.onLButtonDown = thrower;
        wnd.log.clear();
        QMouseEvent press(
            QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Qt does not support exceptions that leave an event handler, so the filter has to stop
        // them before they get back to sendEvent.
        EXPECT_NO_THROW(Send(press));
        QMouseEvent release(
            QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_NO_THROW(Send(release));
        // The handlers before and after the one that threw still ran.
        ASSERT_EQ(wnd.log.size(), 2u);
        // Entry 0 is the OnMouseActivate call before the throw; entry 1 shows that the next event
        // is handled as usual.
        EXPECT_EQ(wnd.log[1], "LUp 0 1,1");
    }
}

TEST_F(EventFilterTest, AWindowDestroyedByItsHandlerGetsNoFurtherCalls)
{
    // The horizontal wheel call deletes the window; the vertical one must not reach it.
    class CDeleteOnWheel : public CWnd
    {
    public:
        explicit CDeleteOnWheel(int* pCalls)
            : m_pCalls(pCalls)
        {
        }
        // The counter lives in the test and not in the object, so it can still be read after the
        // delete. Nothing after the delete touches a member.
        BOOL OnMouseWheel(UINT, short, CPoint) override
        {
            ++*m_pCalls;
            delete this;
            return TRUE;
        }
        int* m_pCalls;
    };
    QWidget target;
    int calls = 0;
    // Must come from the heap because the handler deletes it.
    auto* pDeleting = new CDeleteOnWheel(&calls);
    pDeleting->Attach(&target);
    pDeleting->HookWidgetEvents({ QEvent::Wheel });
    // Both deltas are 120, so a window that survived the first call would be called twice.
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(120, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&target, &wheel);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CWnd::FromHandle(&target), nullptr);
    // Carries out deletions that were put off during the event while the target still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace qm
