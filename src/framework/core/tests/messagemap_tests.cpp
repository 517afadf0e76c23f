/*
 * Sends commands, update requests and notifications through OnCmdMsg and checks which message map
 * entry answers, in what order and with what return value. A lookup goes through the class's own
 * map first and then its base's, and the entry's signature decides what the handler is passed and
 * whether its result is the answer. CMapTestBase and CMapTestTarget log to the global gMapCalls,
 * which the fixture clears before each test, while CMapSignatureTarget keeps a list of its own.
 * The CCmdUI tests put a recorder in place of the display to see which items would be switched on
 * or off.
 */
#include "framework/core/cmdtarget.h"
#include "framework/core/cmdui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

std::vector<std::string> gMapCalls;

class CMapTestBase : public CCmdTarget
{
public:
    void OnBaseCommand() { gMapCalls.push_back("base:100"); }
    // Must not show up when a CMapTestTarget gets 200, because that class maps the same id itself.
    void OnShadowed() { gMapCalls.push_back("base:200"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMapTestBase, CCmdTarget)
ON_COMMAND(100, OnBaseCommand)
ON_COMMAND(200, OnShadowed)
END_MESSAGE_MAP()

class CMapTestTarget : public CMapTestBase
{
public:
    int refreshes = 0;
    // Copied into the update state by OnUpdate, so a test can make the handler pass the request
    // on.
    BOOL routeOnUpdate = FALSE;

    void OnShadowedHere() { gMapCalls.push_back("derived:200"); }
    // One function serves the whole id range, so it is passed the id that was sent.
    void OnTool(UINT nID) { gMapCalls.push_back("tool:" + std::to_string(nID)); }
    void OnToolFirst() { gMapCalls.push_back("first-tool"); }
    // The result is the answer to the dispatcher: 301 counts as handled, 300 does not, although
    // both are in the entry's range.
    BOOL OnMaybe(UINT nID) { return nID == 301; }
    void OnUpdate(CCmdUI* pCmdUI)
    {
        gMapCalls.push_back("update:" + std::to_string(pCmdUI->m_nID));
        pCmdUI->m_bContinueRouting = routeOnUpdate;
    }
    void OnNotifyOne(NMHDR* pHeader, LRESULT* pResult)
    {
        gMapCalls.push_back("notify:" + std::to_string(pHeader->code));
        *pResult = 7;
    }
    void OnWindowsInternal() { gMapCalls.push_back("53-57602"); }

protected:
    // Replaces the cursor refresh with a counter, so tests can see after which commands the
    // dispatcher asks for it.
    void RefreshCursorAfterCommand(UINT) override { ++refreshes; }

    DECLARE_MESSAGE_MAP()
};

// The order of entries matters: 16400 also lies in the range 16400 to 16577, and OnToolFirst gets
// it because its entry stands first.
BEGIN_MESSAGE_MAP(CMapTestTarget, CMapTestBase)
ON_COMMAND(16400, OnToolFirst)
ON_COMMAND_RANGE(16400, 16577, OnTool)
ON_COMMAND(200, OnShadowedHere)
ON_COMMAND_EX_RANGE(300, 301, OnMaybe)
ON_UPDATE_COMMAND_UI(200, OnUpdate)
ON_NOTIFY(1, 42, OnNotifyOne)
ON_COMMAND(57602, OnWindowsInternal)
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test
{
protected:
    // The list is global and outlives each fixture object, so calls from an earlier test would
    // otherwise remain.
    void SetUp() override { gMapCalls.clear(); }
    CMapTestTarget target;
};

TEST_F(MessageMapTest, OwnMapBeforeBaseAndFirstEntryWins)
{
    EXPECT_TRUE(target.OnCmdMsg(200, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(100, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(16400, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(16577, 0, nullptr, nullptr));
    // One past the end of the range, so no entry matches and nothing is added to the list.
    EXPECT_FALSE(target.OnCmdMsg(16578, 0, nullptr, nullptr));
    EXPECT_EQ(
        gMapCalls, (std::vector<std::string> { "derived:200", "base:100", "first-tool", "tool:16577" }));
}

TEST_F(MessageMapTest, UpdateRequestsAndCommandsFindOnlyTheirOwnEntries)
{
    CCmdUI ui;
    ui.m_nID = 100; // has a command entry, no update entry
    EXPECT_FALSE(target.OnCmdMsg(100, int(CN_UPDATE_COMMAND_UI), &ui, nullptr));
    ui.m_nID = 200;
    EXPECT_TRUE(target.OnCmdMsg(200, int(CN_UPDATE_COMMAND_UI), &ui, nullptr));
    EXPECT_EQ(gMapCalls, (std::vector<std::string> { "update:200" }));
}

TEST_F(MessageMapTest, ContinueRoutingMakesTheUpdateUnhandledAndIsCleared)
{
    CCmdUI ui;
    ui.m_nID = 200;
    target.routeOnUpdate = TRUE;
    // The handler runs and sets the flag, which turns the answer into unhandled. The dispatcher
    // then resets the flag, so the same state can be used for another request.
    EXPECT_FALSE(target.OnCmdMsg(200, int(CN_UPDATE_COMMAND_UI), &ui, nullptr));
    EXPECT_FALSE(ui.m_bContinueRouting);
    // Without a CCmdUI the handler is not called but the request counts as handled.
    EXPECT_TRUE(target.OnCmdMsg(200, int(CN_UPDATE_COMMAND_UI), nullptr, nullptr));
    EXPECT_EQ(gMapCalls.size(), 1u);
}

TEST_F(MessageMapTest, HandlerInfoAsksWithoutRunning)
{
    AFX_CMDHANDLERINFO info;
    // Passing an info record turns the call into a question: the target and the matching entry are
    // filled in and the handler is not run.
    EXPECT_TRUE(target.OnCmdMsg(100, 0, nullptr, &info));
    EXPECT_EQ(info.pTarget, &target);
    // The entry is read on the next line, so a null pointer must end the test here.
    ASSERT_NE(info.pEntry, nullptr);
    EXPECT_EQ(info.pEntry->nID, 100u);
    EXPECT_TRUE(gMapCalls.empty());
    EXPECT_FALSE(target.OnCmdMsg(999, 0, nullptr, &info));
}

TEST_F(MessageMapTest, ExtendedHandlersAnswerForThemselves)
{
    EXPECT_FALSE(target.OnCmdMsg(300, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(301, 0, nullptr, nullptr));
}

TEST_F(MessageMapTest, NotifyCodeSplitsIntoMessageAndCode)
{
    NMHDR header;
    header.code = 1;
    LRESULT result = 0;
    AFX_NOTIFY notify { &result, &header };
    // The message goes in the high word and the notification code in the low word, here 1, as in
    // the map's ON_NOTIFY(1, 42, ...) entry.
    const int nCode = int((WM_NOTIFY << 16) | 1);
    EXPECT_TRUE(target.OnCmdMsg(42, nCode, &notify, nullptr));
    EXPECT_EQ(result, 7);
    // header.code is still 1 and only the packed code is now 2, so it is the packed code that
    // selects the entry.
    EXPECT_FALSE(target.OnCmdMsg(42, int((WM_NOTIFY << 16) | 2), &notify, nullptr));
    EXPECT_EQ(gMapCalls, (std::vector<std::string> { "notify:1" }));
}

TEST_F(MessageMapTest, CommandHandlersRefreshTheCursorExceptForInternalIds)
{
    target.OnCmdMsg(100, 0, nullptr, nullptr);
    target.OnCmdMsg(16401, 0, nullptr, nullptr);
    // 100 is found in the base map and 16401 in a range entry; both count, one refresh each.
    EXPECT_EQ(target.refreshes, 2);
    target.OnCmdMsg(57602, 0, nullptr, nullptr);
    EXPECT_EQ(target.refreshes, 2);
}

// One entry of each remaining command signature: answers, extra records, notification words, id
// ranges, the cursor refresh after command handlers and a signature the dispatcher does not know.
class CMapSignatureTarget : public CCmdTarget
{
public:
    int refreshes = 0;
    BOOL answer = FALSE;
    std::vector<std::string> calls;

    // The comma operator logs first and then returns the answer the test has set. The other
    // handlers with a BOOL result work the same way.
    BOOL OnAnswer() { return Log("answer"), answer; }
    void OnExtra(void* pExtra) { Log(pExtra ? "extra" : "no extra"); }
    BOOL OnExtraAnswer(void*) { return Log("extra answer"), answer; }
    void OnPlain() { Log("plain"); }
    void OnInternal() { Log("internal"); }
    void OnUpdateRange(CCmdUI* pCmdUI, UINT nID)
    {
        // Logs the id in the state and the id passed beside it, to show that the two agree.
        Log("update " + std::to_string(pCmdUI->m_nID) + "/" + std::to_string(nID));
    }
    void OnNotifyRange(UINT nID, NMHDR* pHeader, LRESULT*)
    {
        Log("range " + std::to_string(nID) + " code " + std::to_string(pHeader->code));
    }
    BOOL OnNotifyEx(UINT nID, NMHDR*, LRESULT* pResult)
    {
        *pResult = 11;
        return Log("ex " + std::to_string(nID)), answer;
    }
    BOOL OnNotifyB(NMHDR*, LRESULT* pResult)
    {
        *pResult = 12;
        return Log("b"), answer;
    }

protected:
    void RefreshCursorAfterCommand(UINT) override { ++refreshes; }

private:
    void Log(const std::string& what) { calls.push_back(what); }

    DECLARE_MESSAGE_MAP()
};

// Handwritten records hold the message, the notification code, the first and last id, the
// signature and the handler. They reach signatures directly, including 99 for id 504, where
// message and id match but the dispatcher has no way to call the handler.
BEGIN_MESSAGE_MAP(CMapSignatureTarget, CCmdTarget) { WM_COMMAND, 0, 500, 500, AfxSig_cmd_bv,
    QM_MSG_HANDLER(AfxThunk_bv, OnAnswer) },
    { WM_COMMAND, 0, 501, 501, AfxSig_vpv, QM_MSG_HANDLER(AfxThunk_vpv, OnExtra) },
    { WM_COMMAND, 0, 502, 502, AfxSig_bpv, QM_MSG_HANDLER(AfxThunk_bpv, OnExtraAnswer) },
    { WM_COMMAND, 0, 503, 503, AfxSig_vv, QM_MSG_HANDLER(AfxThunk_vv, OnPlain) },
    { WM_COMMAND, 0, 504, 504, 99, QM_MSG_HANDLER(AfxThunk_vv, OnPlain) },
    { WM_COMMAND, 0, 20991, 20991, AfxSig_cmd_vv, QM_MSG_HANDLER(AfxThunk_vv, OnInternal) },
    ON_UPDATE_COMMAND_UI_RANGE(600, 610, OnUpdateRange) ON_NOTIFY_RANGE(3, 40, 49, OnNotifyRange)
        ON_NOTIFY_EX(4, 42, OnNotifyEx) { WM_NOTIFY, 5, 42, 42, AfxSig_notify_b,
            QM_MSG_HANDLER(AfxThunk_notify_b, OnNotifyB) },
    END_MESSAGE_MAP()

        TEST(MessageMapSignatureTest, EachSignatureCallsItsShapeAndAnswersAsItSays)
{
    CMapSignatureTarget target;
    int nExtra = 0;
    // Runs with both answers, so a dispatcher that returned a fixed value for these signatures
    // would be noticed.
    for (const BOOL bAnswer : { FALSE, TRUE }) {
        target.answer = bAnswer;
        EXPECT_EQ(target.OnCmdMsg(500, 0, nullptr, nullptr), bAnswer);
        EXPECT_EQ(target.OnCmdMsg(502, 0, &nExtra, nullptr), bAnswer);
    }
    EXPECT_TRUE(target.OnCmdMsg(501, 0, &nExtra, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(501, 0, nullptr, nullptr));
    // 500 and 502 ran in two rounds, which makes 4 refreshes whatever they answered, and the two
    // calls of 501 bring the count to 6.
    EXPECT_EQ(target.refreshes, 6) << "signatures 54, 63 and 64 refresh the cursor";
    EXPECT_TRUE(target.OnCmdMsg(503, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(20991, 0, nullptr, nullptr));
    EXPECT_EQ(target.refreshes, 6) << "neither a plain handler nor id 20991 refreshes it";
    EXPECT_FALSE(target.OnCmdMsg(504, 0, nullptr, nullptr)) << "an unknown signature calls nothing";

    CCmdUI ui;
    ui.m_nID = 605;
    EXPECT_TRUE(target.OnCmdMsg(605, int(CN_UPDATE_COMMAND_UI), &ui, nullptr));

    NMHDR header;
    header.code = 3;
    LRESULT lResult = 0;
    AFX_NOTIFY notify { &lResult, &header };
    // 47 lies within 40 to 49 and is passed to the handler; 50 on the next line is just outside.
    EXPECT_TRUE(target.OnCmdMsg(47, int((WM_NOTIFY << 16) | 3), &notify, nullptr));
    EXPECT_FALSE(target.OnCmdMsg(50, int((WM_NOTIFY << 16) | 3), &notify, nullptr));
    header.code = 4;
    target.answer = FALSE;
    // The id 42 is also in the range entry, but that one is for code 3. The handler answers FALSE,
    // so the notification is unhandled, yet the result it wrote stays.
    EXPECT_FALSE(target.OnCmdMsg(42, int((WM_NOTIFY << 16) | 4), &notify, nullptr));
    EXPECT_EQ(lResult, 11);
    header.code = 5;
    target.answer = TRUE;
    EXPECT_TRUE(target.OnCmdMsg(42, int((WM_NOTIFY << 16) | 5), &notify, nullptr));
    EXPECT_EQ(lResult, 12);

    EXPECT_EQ(target.calls,
        (std::vector<std::string> { "answer", "extra answer", "answer", "extra answer", "extra", "no extra",
            "plain", "internal", "update 605/605", "range 47 code 3", "ex 42", "b" }));
}

// Records what update states would show, in place of the window layer's display.
class CRecordingCmdUIItems final : public ICmdUIItems
{
public:
    // Installs itself for the whole process, and the destructor sets null rather than an earlier
    // recorder, so two of these must not be alive at the same time.
    CRecordingCmdUIItems() { SetCmdUIItems(this); }
    ~CRecordingCmdUIItems() { SetCmdUIItems(nullptr); }
    // A copy's destructor would uninstall the recorder while the original is still in use.
    CRecordingCmdUIItems(const CRecordingCmdUIItems&) = delete;
    CRecordingCmdUIItems& operator=(const CRecordingCmdUIItems&) = delete;

    void Enable(CCmdUI& state, bool bOn) override { Record(state, bOn ? "on" : "off"); }
    void SetCheck(CCmdUI& state, bool bChecked) override
    {
        Record(state, bChecked ? "checked" : "unchecked");
    }
    void SetText(CCmdUI& state, const char* lpszText) override
    {
        Record(state, std::string("text ") + lpszText);
    }

    std::vector<std::string> calls;

private:
    void Record(const CCmdUI& state, const std::string& what)
    {
        calls.push_back(std::to_string(state.m_nID) + " " + what);
    }
};

TEST_F(MessageMapTest, DoUpdateEnablesByHandlerPresence)
{
    CRecordingCmdUIItems items;
    CCmdUI ui;
    ui.m_nID = 100; // command handler, no update handler
    // With TRUE, an item is switched off when neither kind of handler is found, as 999 shows.
    ui.DoUpdate(&target, TRUE);
    ui.m_nID = 999; // neither
    ui.DoUpdate(&target, TRUE);
    ui.m_nID = 200; // an update handler that sets nothing leaves it to the command handler
    ui.DoUpdate(&target, TRUE);
    ui.m_nID = 0xFFFF; // ignored
    EXPECT_TRUE(ui.DoUpdate(&target, TRUE));
    EXPECT_EQ(items.calls, (std::vector<std::string> { "100 on", "999 off", "200 on" }));
    // "base:100" is absent: looking for a command handler for 100 did not run it.
    EXPECT_EQ(gMapCalls, (std::vector<std::string> { "update:200" }));
}

// Below the windows an update state keeps its flags; check and text need an action to show on.
TEST(CmdUIStateTest, FlagsChangeAndOnlyAnActionIsShownCheckOrText)
{
    CRecordingCmdUIItems items;
    CCmdUI ui;
    ui.m_nID = 7;
    ui.Enable(FALSE);
    EXPECT_TRUE(ui.m_bEnableChanged);
    ui.SetCheck(1);
    ui.SetRadio(TRUE);
    ui.SetText("Zoom");
    // Only Enable reaches the recorder; check, radio and text add nothing, since this state has no
    // action.
    EXPECT_EQ(items.calls, (std::vector<std::string> { "7 off" }));
}

} // namespace
} // namespace qm
