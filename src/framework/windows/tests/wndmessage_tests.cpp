/*
 * Sends hand-built messages through CWnd's dispatch and compares the handlers' results and log
 * lines with the expected ones. Small window classes with message maps write to one shared log, so
 * a test sees which handler was picked, with which unpacked arguments and in what order. The
 * fixture clears that log and binds a window to a Qt widget before a test body, then unbinds it
 * afterwards. Other tests pass reflected, colour and notify messages, whose parameters point to
 * records that must live through the call.
 */
#include "framework/windows/wnd.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/cmdui.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <string>
#include <vector>

namespace qm {
namespace {

// Shared by the handlers and the tests. A test outside the WndMessageTest fixture that compares it
// has to clear it first, or lines from an earlier test would still be there.
std::vector<std::string> gWndMsgLog;

// Formats like printf. vsnprintf cuts the text at 159 characters, so a longer log line would be
// shortened and no longer match.
std::string WndMsgText(const char* lpszFormat, ...)
{
    char buffer[160];
    va_list args;
    va_start(args, lpszFormat);
    std::vsnprintf(buffer, sizeof buffer, lpszFormat, args);
    va_end(args);
    return buffer;
}

// Packs two 16-bit halves as Windows does for message parameters. The WORD casts drop the sign
// bits above bit 15, so a negative low half cannot spill into the high one: (-3, 4) gives
// 0x0004FFFD and (5, -1) gives 0xFFFF0005.
constexpr LPARAM WndMsgMakeLong(int low, int high)
{
    return LPARAM(UINT(WORD(low)) | (UINT(WORD(high)) << 16));
}

UINT gWndMsgRegistered = 0xC123;
constexpr UINT kWndMsgCustom = WM_USER + 5;
constexpr UINT kWndMsgSig65 = WM_USER + 6;
constexpr UINT kWndMsgSig43 = WM_USER + 7;
constexpr UINT kWndMsgSig28 = WM_USER + 8;
constexpr UINT kWndMsgUnknownSig = WM_USER + 9;
constexpr UINT kWndMsgCommand = 700;
constexpr UINT kWndMsgDisabledCommand = 701;

class CWndMsgBase : public CWnd
{
public:
    // Doubles wParam where the derived handler adds lParam, so the result alone tells which class
    // answered: wParam 4 with lParam 0 gives 8 here and 4 there.
    LRESULT OnCustom(WPARAM wParam, LPARAM)
    {
        gWndMsgLog.push_back("base custom");
        return LRESULT(wParam) * 2;
    }
    void OnSize(UINT nType, int cx, int cy) override
    {
        gWndMsgLog.push_back(WndMsgText("base size %u %d %d", nType, cx, cy));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWndMsgBase, CWnd)
ON_WM_SIZE()
ON_MESSAGE(kWndMsgCustom, OnCustom)
END_MESSAGE_MAP()

class CWndMsgTarget : public CWndMsgBase
{
public:
    BOOL bWheelResult = TRUE;
    UINT nCurrentMessage = 0;
    // Returned by OnSig65. With signature 65 zero means handled and a nonzero value such as 3
    // means unhandled, the reverse of the wheel handler's BOOL.
    LRESULT nSig65Result = 0;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override
    {
        gWndMsgLog.push_back(WndMsgText("create %d", lpCreateStruct ? lpCreateStruct->cx : -1));
        return -1;
    }
    void OnSize(UINT nType, int cx, int cy) override
    {
        gWndMsgLog.push_back(WndMsgText("size %u %d %d", nType, cx, cy));
    }
    void OnMove(int x, int y) override { gWndMsgLog.push_back(WndMsgText("move %d %d", x, y)); }
    void OnLButtonDown(UINT nFlags, CPoint point) override
    {
        gWndMsgLog.push_back(WndMsgText("ldown %x %d %d", nFlags, int(point.x), int(point.y)));
    }
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override
    {
        gWndMsgLog.push_back(WndMsgText("wheel %x %d %d %d", nFlags, int(zDelta), int(pt.x), int(pt.y)));
        return bWheelResult;
    }
    // The result is unsigned, so the table test expects it widened to 0xFFFFFFFF without a sign,
    // whereas the int -1 from OnMouseActivate stays -1.
    UINT OnNcHitTest(CPoint) override { return 0xFFFFFFFF; }
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override
    {
        gWndMsgLog.push_back(
            WndMsgText("activate %s %u %u", pDesktopWnd ? "wnd" : "null", nHitTest, message));
        return -1;
    }
    void OnSetFocus(CWnd* pOldWnd) override { gWndMsgLog.push_back(pOldWnd ? "focus wnd" : "focus null"); }
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override
    {
        gWndMsgLog.push_back(WndMsgText("hscroll %u %d %s", nSBCode, int(nPos), pScrollBar ? "bar" : "null"));
    }
    LRESULT OnCustomHere(WPARAM wParam, LPARAM lParam)
    {
        // The number is saved now because GetCurrentMessage returns null again once the dispatch
        // is over, and the test could not ask for it later.
        const MSG* pMsg = GetCurrentMessage();
        nCurrentMessage = pMsg ? pMsg->message : 0;
        gWndMsgLog.push_back("custom");
        return LRESULT(wParam) + lParam;
    }
    LRESULT OnSig65() { return nSig65Result; }
    void OnSig43(UINT nID, LPARAM) { gWndMsgLog.push_back(WndMsgText("sig43 %u", nID)); }
    void OnSig28(BOOL bIsThis, CWnd* pFromL, CWnd* pFromW)
    {
        gWndMsgLog.push_back(WndMsgText("sig28 %d %d %d", bIsThis, pFromL == this, pFromW == nullptr));
    }
    LRESULT OnRegistered(WPARAM wParam, LPARAM) { return LRESULT(wParam) + 1000; }
    void OnCommandRun() { gWndMsgLog.push_back("command"); }
    void OnDisabledRun() { gWndMsgLog.push_back("disabled command"); }
    void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    void OnChildControl() { gWndMsgLog.push_back("control 77"); }
    void OnNotifyFromControl(NMHDR* pHeader, LRESULT* pResult)
    {
        gWndMsgLog.push_back(WndMsgText("notify %u", pHeader->code));
        *pResult = 9;
    }
    BOOL OnSetCursor(CWnd*, UINT nHitTest, UINT message) override
    {
        gWndMsgLog.push_back(WndMsgText("cursor %u %u", nHitTest, message));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// Lookup tries these entries before the base class's. kWndMsgUnknownSig is entered by hand with
// signature 99 and no handler, so that the table test can show such a message counting as handled
// with result 0. ON_NOTIFY takes the code first and the control's id second.
BEGIN_MESSAGE_MAP(CWndMsgTarget, CWndMsgBase)
ON_WM_CREATE()
ON_WM_MOVE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_NCHITTEST()
ON_WM_MOUSEACTIVATE()
ON_WM_SETFOCUS()
ON_WM_HSCROLL()
ON_WM_SETCURSOR()
ON_MESSAGE(kWndMsgCustom, OnCustomHere)
ON_WM_MESSAGE(kWndMsgSig65, 65, OnSig65)
ON_WM_MESSAGE(kWndMsgSig43, 43, OnSig43)
ON_WM_MESSAGE(kWndMsgSig28, 28, OnSig28) { kWndMsgUnknownSig, 0, 0, 0, 99, nullptr },
    ON_REGISTERED_MESSAGE(gWndMsgRegistered, OnRegistered) ON_COMMAND(kWndMsgCommand, OnCommandRun)
        ON_COMMAND(kWndMsgDisabledCommand, OnDisabledRun)
            ON_UPDATE_COMMAND_UI(kWndMsgDisabledCommand, OnUpdateDisabled) ON_COMMAND(77, OnChildControl)
                ON_NOTIFY(5, 42, OnNotifyFromControl) END_MESSAGE_MAP()

    // A control that handles its own clicks (a reflected BN_CLICKED, code 0).
    class CWndMsgReflecting : public CWnd
{
public:
    void OnReflectedClick() { gWndMsgLog.push_back("reflected click"); }
    DECLARE_MESSAGE_MAP()
};

// Written out by hand: a parent's WM_COMMAND comes back to the control as WM_REFLECT_BASE +
// WM_COMMAND, here with notification code 0 and a handler that takes and returns nothing.
BEGIN_MESSAGE_MAP(CWndMsgReflecting, CWnd) { WM_REFLECT_BASE + WM_COMMAND, 0, 0, 0, AfxSig_cmd_vv,
    QM_MSG_HANDLER(AfxThunk_vv, OnReflectedClick) },
    END_MESSAGE_MAP()

        class WndMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWndMsgLog.clear();
        wnd.Attach(&widget);
    }
    // The capture is static state of CWnd and a test may leave it set, so it is released before
    // wnd is unbound; otherwise it would carry over into the next test.
    void TearDown() override
    {
        CWnd::ReleaseCapture();
        wnd.Detach();
    }
    QWidget widget;
    CWndMsgTarget wnd;
};

TEST_F(WndMessageTest, SignaturesUnpackTheParametersAndStoreResults)
{
    CWnd other;
    QWidget otherWidget;
    other.Attach(&otherWidget);
    const auto otherHandle = WPARAM(&otherWidget);
    CREATESTRUCT cs;
    cs.cx = 33;

    // For the wheel, wParam holds the keys in its low half and the turn in its high half, so 8 and
    // -120 come back; its x of 65000 stays unsigned, while the button's -3 is read as signed. The
    // WM_HSCROLL row logs null because the widget in lParam is bound to a plain CWnd, not a
    // CScrollBar.
    const struct
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Null also suits the registered message, whose handler writes no log line; its result, 5
        // + 1000, shows the call.
        const char* call; // null: no handler call
        LRESULT result;
    } cases[] = {
        { WM_CREATE, 0, LPARAM(&cs), "create 33", -1 },
        { WM_SIZE, 2, WndMsgMakeLong(640, 480), "size 2 640 480", 0 },
        { WM_MOVE, 0, WndMsgMakeLong(5, -1), "move 5 -1", 0 },
        { WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, WndMsgMakeLong(-3, 4), "ldown 5 -3 4", 0 },
        { WM_MOUSEWHEEL, WPARAM(WndMsgMakeLong(MK_CONTROL, -120)), WndMsgMakeLong(65000, 10),
            "wheel 8 -120 65000 10", 1 },
        { WM_NCHITTEST, 0, 0, nullptr, LRESULT(0xFFFFFFFFu) },
        { WM_MOUSEACTIVATE, otherHandle, WndMsgMakeLong(1, WM_LBUTTONDOWN), "activate wnd 1 513", -1 },
        { WM_SETFOCUS, 0, 0, "focus null", 0 },
        { WM_SETFOCUS, otherHandle, 0, "focus wnd", 0 },
        { WM_HSCROLL, WPARAM(WndMsgMakeLong(SB_THUMBTRACK, -5)), LPARAM(&otherWidget), "hscroll 5 -5 null",
            0 },
        { kWndMsgCustom, 40, 2, "custom", 42 },
        { kWndMsgSig43, 17, 0, "sig43 17", 1 },
        { kWndMsgSig28, 0, LPARAM(&widget), "sig28 1 1 1", 0 },
        { kWndMsgUnknownSig, 1, 2, nullptr, 0 },
        { gWndMsgRegistered, 5, 0, nullptr, 1005 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        gWndMsgLog.clear();
        // An unlikely start value, so that a result of 0 must have been stored by the dispatch and
        // cannot be a leftover.
        LRESULT lResult = 12345;
        EXPECT_TRUE(wnd.OnWndMsg(c.message, c.wParam, c.lParam, &lResult));
        EXPECT_EQ(lResult, c.result);
        EXPECT_EQ(gWndMsgLog, c.call ? std::vector<std::string> { c.call } : std::vector<std::string> {});
        // A second dispatch comes from the lookup cache and must give the same.
        gWndMsgLog.clear();
        EXPECT_EQ(wnd.WindowProc(c.message, c.wParam, c.lParam), c.result);
    }
    // otherWidget was declared after other and is destroyed first, so the binding has to end here
    // while both exist.
    other.Detach();
}

TEST_F(WndMessageTest, ScrollBarParameterIsTheBarsWindowOfThatClass)
{
    QScrollBar bar;
    CScrollBar barWnd;
    barWnd.Attach(&bar);
    // This widget has a CScrollBar attached, so the handler receives it. SB_LINEDOWN, 1, fills the
    // low half and the position 0 the high half.
    wnd.WindowProc(WM_HSCROLL, WPARAM(WndMsgMakeLong(SB_LINEDOWN, 0)), LPARAM(&bar));
    EXPECT_EQ(gWndMsgLog, (std::vector<std::string> { "hscroll 1 0 bar" }));
    barWnd.Detach();
}

TEST_F(WndMessageTest, ResultsThatMarkTheMessageUnhandled)
{
    wnd.bWheelResult = FALSE;
    LRESULT lResult = 7;
    // The handler runs, but its FALSE makes the dispatch report the message as unhandled and leave
    // lResult at 7. WindowProc returns 0 for the same message.
    EXPECT_FALSE(wnd.OnWndMsg(WM_MOUSEWHEEL, 0, 0, &lResult));
    EXPECT_EQ(lResult, 7);
    EXPECT_EQ(wnd.WindowProc(WM_MOUSEWHEEL, 0, 0), 0);

    EXPECT_TRUE(wnd.OnWndMsg(kWndMsgSig65, 0, 0, &lResult));
    wnd.nSig65Result = 3;
    EXPECT_FALSE(wnd.OnWndMsg(kWndMsgSig65, 0, 0, &lResult));

    EXPECT_FALSE(wnd.OnWndMsg(WM_USER + 300, 0, 0, &lResult));
    EXPECT_FALSE(wnd.OnWndMsg(0xC999, 0, 0, &lResult));
    EXPECT_EQ(CallWndProc(nullptr, nullptr, kWndMsgCustom, 1, 1), 0);
    EXPECT_EQ(CallWndProc(&wnd, nullptr, kWndMsgCustom, 1, 1), 2);
}

TEST_F(WndMessageTest, DerivedMapBeforeBaseAndTheCacheKeepsClassesApart)
{
    CWndMsgBase base;
    // The second round repeats the messages after both classes have been looked up once, so an
    // answer cached for one class must not serve the other although the message numbers match.
    for (int round = 0; round < 2; ++round) {
        gWndMsgLog.clear();
        EXPECT_EQ(base.WindowProc(kWndMsgCustom, 4, 0), 8);
        EXPECT_EQ(wnd.WindowProc(kWndMsgCustom, 4, 0), 4);
        // The base's entry calls the derived override through the virtual handler.
        wnd.WindowProc(WM_SIZE, 0, WndMsgMakeLong(1, 2));
        base.WindowProc(WM_SIZE, 0, WndMsgMakeLong(1, 2));
        EXPECT_EQ(gWndMsgLog,
            (std::vector<std::string> { "base custom", "custom", "size 0 1 2", "base size 0 1 2" }));
    }
    // The message being dispatched is the current one only while it is.
    EXPECT_EQ(wnd.nCurrentMessage, kWndMsgCustom);
    EXPECT_EQ(CWnd::GetCurrentMessage(), nullptr);
}

TEST_F(WndMessageTest, CommandsRunUnlessTheirUpdateHandlerDisablesThem)
{
    EXPECT_EQ(wnd.WindowProc(WM_COMMAND, kWndMsgCommand, 0), 1);
    // The update handler disables this id, so OnCommand returns TRUE without running OnDisabledRun
    // or refreshing the cursor. Below, id 0 and id 999, which has no entry, return FALSE.
    EXPECT_TRUE(wnd.OnCommand(kWndMsgDisabledCommand, 0)); // swallowed
    EXPECT_FALSE(wnd.OnCommand(0, 0));
    EXPECT_FALSE(wnd.OnCommand(999, 0));
    EXPECT_EQ(gWndMsgLog, (std::vector<std::string> { "command", "cursor 1 0" }));

    // While a window holds the capture the cursor is left alone.
    gWndMsgLog.clear();
    wnd.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    wnd.OnCommand(kWndMsgCommand, 0);
    EXPECT_EQ(gWndMsgLog, (std::vector<std::string> { "command" }));
}

TEST_F(WndMessageTest, ControlCommandsAreReflectedFirst)
{
    QWidget reflectingWidget;
    CWndMsgReflecting reflecting;
    reflecting.Attach(&reflectingWidget);
    QWidget plainWidget;
    CWnd plain;
    plain.Attach(&plainWidget);
    QWidget unbound;

    // The control's own reflected entry takes the click, so the window's entry for 77 does not run
    // and no cursor line follows. The plain control has no such entry, and the command goes on to
    // OnChildControl. Id 0 is refused, and so is a widget without a CWnd, even with id 77.
    EXPECT_TRUE(wnd.OnCommand(WPARAM(77), LPARAM(&reflectingWidget)));
    EXPECT_TRUE(wnd.OnCommand(WPARAM(77), LPARAM(&plainWidget)));
    EXPECT_FALSE(wnd.OnCommand(WPARAM(0), LPARAM(&plainWidget)));
    EXPECT_FALSE(wnd.OnCommand(WPARAM(77), LPARAM(&unbound)));
    EXPECT_EQ(gWndMsgLog, (std::vector<std::string> { "reflected click", "control 77", "cursor 1 0" }));
    reflecting.Detach();
    plain.Detach();
}

// A control that answers the messages its parent reflects to it: a scroll, a notification and a
// colour request.
class CWndMsgReflectTarget : public CWnd
{
public:
    LRESULT OnReflectedScroll(WPARAM wParam, LPARAM) { return LRESULT(wParam) + 1000; }
    void OnReflectedNotify(NMHDR* pHeader, LRESULT* pResult)
    {
        gWndMsgLog.push_back("reflected notify " + std::to_string(pHeader->code));
        *pResult = 7;
    }
    // The handler receives a record, although the test passes only the widget; nCtlType in it is
    // the kind worked out from the message number. Kind 6 answers 0 so that the test reaches the
    // unhandled path.
    LRESULT OnReflectedColour(WPARAM, LPARAM lParam)
    {
        const auto* pRecord = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);
        gWndMsgLog.push_back("colour kind " + std::to_string(pRecord->nCtlType));
        return pRecord->nCtlType == 6 ? 0 : LRESULT(0xB0 + pRecord->nCtlType);
    }
    DECLARE_MESSAGE_MAP()
};

// The 12 in the notify entry is the notification code it answers, so code 13 finds no handler.
BEGIN_MESSAGE_MAP(CWndMsgReflectTarget, CWnd)
ON_MESSAGE(WM_REFLECT_BASE + WM_HSCROLL, OnReflectedScroll) { WM_REFLECT_BASE + WM_NOTIFY, 12, 0, 0,
    AfxSig_notify_v, QM_MSG_HANDLER(AfxThunk_notify_v, OnReflectedNotify) },
    ON_MESSAGE(WM_REFLECT_BASE + WM_CTLCOLOR, OnReflectedColour) END_MESSAGE_MAP()

        TEST(WndReflectionTest, ParentMessagesComeBackToTheControlByKind)
{
    gWndMsgLog.clear();
    QWidget widget;
    CWndMsgReflectTarget control;
    control.Attach(&widget);

    LRESULT lResult = 0;
    EXPECT_TRUE(control.OnChildNotify(WM_HSCROLL, 5, 0, &lResult));
    EXPECT_EQ(lResult, 1005);
    EXPECT_FALSE(control.OnChildNotify(WM_VSCROLL, 5, 0, &lResult)) << "no reflected entry";

    NMHDR header;
    header.hwndFrom = &widget;
    header.code = 12;
    lResult = 0;
    EXPECT_TRUE(control.OnChildNotify(WM_NOTIFY, 0, LPARAM(&header), &lResult));
    EXPECT_EQ(lResult, 7);
    header.code = 13;
    EXPECT_FALSE(control.OnChildNotify(WM_NOTIFY, 0, LPARAM(&header), &lResult));
    // A null header has to be caught before its code is read to look up an entry.
    EXPECT_FALSE(control.OnChildNotify(WM_NOTIFY, 0, 0, &lResult));

    // Colour requests 306..312 carry their kind; a zero answer counts as not handled.
    lResult = 0;
    // 0x133 is 307, and 307 - 306 gives kind 1, so the answer is 0xB0 + 1 = 0xB1. 0x138 is 312,
    // which gives kind 6.
    EXPECT_TRUE(control.OnChildNotify(0x133, 0, LPARAM(&widget), &lResult));
    EXPECT_EQ(lResult, 0xB1);
    lResult = 0;
    EXPECT_FALSE(control.OnChildNotify(0x138, 0, LPARAM(&widget), &lResult));
    EXPECT_EQ(lResult, 0);
    EXPECT_FALSE(control.OnChildNotify(WM_PAINT, 0, 0, &lResult));
    EXPECT_EQ(
        gWndMsgLog, (std::vector<std::string> { "reflected notify 12", "colour kind 1", "colour kind 6" }));
    control.Detach();
}

// The colour request hands its handler the painter's context and a window for the control: the
// control's own window when it has one, else one bound to it for the call only.
class CWndMsgColourTarget : public CWnd
{
public:
    CBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override
    {
        seenDC = pDC;
        seenWnd = pWnd;
        // The binding is tested inside the handler because a window made for the call is unbound
        // again afterwards. For the same reason seenWnd may later be compared but not
        // dereferenced.
        bSeenBound = pWnd && CWnd::FromHandle(pWnd->GetSafeHwnd()) == pWnd;
        seenKind = nCtlColor;
        return &brush;
    }
    CBrush brush;
    CDC* seenDC = nullptr;
    CWnd* seenWnd = nullptr;
    bool bSeenBound = false;
    UINT seenKind = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWndMsgColourTarget, CWnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(WndColourRequestTest, TheControlGetsAWindowForTheCallOnlyWhenItHasNone)
{
    QWidget widget;
    CWndMsgColourTarget target;
    target.Attach(&widget);
    QImage image(4, 4, QImage::Format_ARGB32);
    CDC dc(nullptr, new QPainter(&image));
    QWidget bare;
    AFX_CTLCOLOR record;
    record.hWnd = &bare;
    record.hDC = dc.GetSafeHdc();
    record.nCtlType = 4;
    LRESULT lResult = 0;
    EXPECT_TRUE(target.OnWndMsg(WM_CTLCOLOR, 0, LPARAM(&record), &lResult));
    EXPECT_EQ(lResult, LRESULT(&target.brush));
    EXPECT_EQ(target.seenDC, &dc);
    EXPECT_EQ(target.seenKind, 4u);
    ASSERT_NE(target.seenWnd, nullptr);
    EXPECT_TRUE(target.bSeenBound) << "bound while the handler runs";
    EXPECT_EQ(CWnd::FromHandle(&bare), nullptr) << "and unbound afterwards";

    QWidget owned;
    CWnd ownWnd;
    ownWnd.Attach(&owned);
    record.hWnd = &owned;
    EXPECT_TRUE(target.OnWndMsg(WM_CTLCOLOR, 0, LPARAM(&record), &lResult));
    EXPECT_EQ(target.seenWnd, &ownWnd);
    EXPECT_EQ(CWnd::FromHandle(&owned), &ownWnd) << "a control's own window stays bound";
    ownWnd.Detach();
    target.Detach();
}

TEST_F(WndMessageTest, NotificationsGoToTheSourceControlsId)
{
    QWidget control;
    CWnd::SetControlId(&control, 42);
    NMHDR header;
    header.hwndFrom = &control;
    header.code = 5;
    // The entry matches code 5 and the id stored with the control, 42. Code 6 from the same
    // control finds no entry and gives 0.
    EXPECT_EQ(wnd.WindowProc(WM_NOTIFY, 42, LPARAM(&header)), 9);
    EXPECT_EQ(gWndMsgLog, (std::vector<std::string> { "notify 5" }));
    header.code = 6;
    EXPECT_EQ(wnd.WindowProc(WM_NOTIFY, 42, LPARAM(&header)), 0);
    header.hwndFrom = nullptr;
    LRESULT lResult = 0;
    // Without a source control the message stays unhandled although wParam still says 42, and a
    // null record is refused too.
    EXPECT_FALSE(wnd.OnWndMsg(WM_NOTIFY, 42, LPARAM(&header), &lResult));
    EXPECT_FALSE(wnd.OnWndMsg(WM_NOTIFY, 42, 0, &lResult));
}

TEST_F(WndMessageTest, SendMessageToDescendantsFollowsTheChildMaps)
{
    CWndMsgBase child;
    CWndMsgBase grandChild;
    wnd.RegisterChild(1, &child);
    child.RegisterChild(2, &grandChild);
    // FALSE stops at the direct children, so one line appears; TRUE also reaches grandChild. The
    // sender itself is left out, as its own handler would have logged custom.
    wnd.SendMessageToDescendants(kWndMsgCustom, 1, 0, FALSE);
    EXPECT_EQ(gWndMsgLog.size(), 1u);
    gWndMsgLog.clear();
    wnd.SendMessageToDescendants(kWndMsgCustom, 1, 0, TRUE);
    EXPECT_EQ(gWndMsgLog, (std::vector<std::string> { "base custom", "base custom" }));
    wnd.UnregisterChild(&child);
    child.UnregisterChild(&grandChild);
    EXPECT_TRUE(wnd.GetChildMap().empty());
}

} // namespace
} // namespace qm
