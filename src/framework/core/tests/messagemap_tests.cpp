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
    BOOL routeOnUpdate = FALSE;

    void OnShadowedHere() { gMapCalls.push_back("derived:200"); }
    void OnTool(UINT nID) { gMapCalls.push_back("tool:" + std::to_string(nID)); }
    void OnToolFirst() { gMapCalls.push_back("first-tool"); }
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
    void RefreshCursorAfterCommand(UINT) override { ++refreshes; }

    DECLARE_MESSAGE_MAP()
};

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
    void SetUp() override { gMapCalls.clear(); }
    CMapTestTarget target;
};

TEST_F(MessageMapTest, OwnMapBeforeBaseAndFirstEntryWins)
{
    EXPECT_TRUE(target.OnCmdMsg(200, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(100, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(16400, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(16577, 0, nullptr, nullptr));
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
    EXPECT_FALSE(target.OnCmdMsg(200, int(CN_UPDATE_COMMAND_UI), &ui, nullptr));
    EXPECT_FALSE(ui.m_bContinueRouting);
    // Without a CCmdUI the handler is not called but the request counts as handled.
    EXPECT_TRUE(target.OnCmdMsg(200, int(CN_UPDATE_COMMAND_UI), nullptr, nullptr));
    EXPECT_EQ(gMapCalls.size(), 1u);
}

TEST_F(MessageMapTest, HandlerInfoAsksWithoutRunning)
{
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(target.OnCmdMsg(100, 0, nullptr, &info));
    EXPECT_EQ(info.pTarget, &target);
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
    const int nCode = int((WM_NOTIFY << 16) | 1);
    EXPECT_TRUE(target.OnCmdMsg(42, nCode, &notify, nullptr));
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(target.OnCmdMsg(42, int((WM_NOTIFY << 16) | 2), &notify, nullptr));
    EXPECT_EQ(gMapCalls, (std::vector<std::string> { "notify:1" }));
}

TEST_F(MessageMapTest, CommandHandlersRefreshTheCursorExceptForInternalIds)
{
    target.OnCmdMsg(100, 0, nullptr, nullptr);
    target.OnCmdMsg(16401, 0, nullptr, nullptr);
    EXPECT_EQ(target.refreshes, 2);
    target.OnCmdMsg(57602, 0, nullptr, nullptr);
    EXPECT_EQ(target.refreshes, 2);
}

// Records what update states would show, in place of the window layer's display.
class CRecordingCmdUIItems final : public ICmdUIItems
{
public:
    CRecordingCmdUIItems() { SetCmdUIItems(this); }
    ~CRecordingCmdUIItems() { SetCmdUIItems(nullptr); }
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
    ui.DoUpdate(&target, TRUE);
    ui.m_nID = 999; // neither
    ui.DoUpdate(&target, TRUE);
    ui.m_nID = 200; // an update handler that sets nothing leaves it to the command handler
    ui.DoUpdate(&target, TRUE);
    ui.m_nID = 0xFFFF; // ignored
    EXPECT_TRUE(ui.DoUpdate(&target, TRUE));
    EXPECT_EQ(items.calls, (std::vector<std::string> { "100 on", "999 off", "200 on" }));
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
    EXPECT_EQ(items.calls, (std::vector<std::string> { "7 off" }));
}

} // namespace
} // namespace qm
