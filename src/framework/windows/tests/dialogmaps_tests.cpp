// The message maps of the dialogs and controls: which entry a message reaches, and whether the
// class's own map or a base map answers it. Later dialogs add their rows to the table.
#include "framework/controls/listbox.h"
#include "framework/controls/listctrl.h"
#include "framework/controls/menulistbox.h"
#include "framework/controls/scrolllistbox.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/controls/static.h"
#include "framework/controls/tabctrl.h"
#include "framework/controls/treectrl.h"
#include "framework/controls/voicecolorslistbox.h"
#include "framework/core/cmdui.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/docview/scrollview.h"
#include "framework/docview/view.h"
#include "framework/widgets/scrview.h"
#include "framework/widgets/splitterwnd.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/dialog.h"
#include "framework/windows/winapp.h"
#include "framework/windows/wndmessagemap.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qm {
namespace {

// A dialog with a row of check boxes 1040-1047 routed to one handler.
class RowCheckDialog : public CDialog
{
public:
    // Gets the id along with the call, which is how one handler can tell the eight check boxes
    // apart.
    void OnRowCheck(UINT nID) { rows.push_back(nID); }
    std::vector<UINT> rows;
    DECLARE_MESSAGE_MAP()
};

// Both ends belong to the range: 1040 and 1047 reach the handler, 1039 and 1048 do not.
BEGIN_MESSAGE_MAP(RowCheckDialog, CDialog)
ON_COMMAND_RANGE(1040, 1047, OnRowCheck)
END_MESSAGE_MAP()

struct MapHit
{
    // Null, together with depth -1, means that no map in the chain has a matching entry.
    const MessageMapEntry* pEntry = nullptr;
    int nDepth = -1; // 0: the class's own map; 1 and more: a base map
};

// Walks from the given map to its base maps and stops at the first match, so an entry in a derived
// class hides one for the same message in a base. For IDCANCEL on RowCheckDialog the own map holds
// just 1040 to 1047 and misses, then CDialog's map matches and the result has depth 1. It searches
// the maps alone and calls no handler.
MapHit FindInMapChain(const MessageMap* pMap, UINT nMessage, UINT nCode, UINT nID)
{
    // A map without a pfnGetBaseMap function is the root of the chain; pMap then becomes null and
    // the loop ends.
    for (int nDepth = 0; pMap; ++nDepth, pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr)
        if (const MessageMapEntry* pEntry = AfxFindMessageEntry(pMap->lpEntries, nMessage, nCode, nID))
            return { pEntry, nDepth };
    return {};
}

// Looks each row's message, code and id up in the map chain and compares where the entry was found
// and its signature kind. The code is part of the search: for CView, id 57653 with code 0 finds an
// entry of kind 56, and with CN_UPDATE_COMMAND_UI one of kind 61. Rows that expect nothing mark
// the borders, such as id 1048 just past a range ending at 1047, or WM_NOTIFY code 65015 beside
// the handled 65016. No window or control object is needed, as the maps come from static
// functions.
TEST(DialogMapsTest, MessagesReachTheirEntriesOwnOrInherited)
{
    constexpr int kOwn = 0;
    // Rows with this value do not say which base class answers, so an entry may move between base
    // classes without a change to the table.
    constexpr int kBase = 1; // any base map
    constexpr int kNone = -1;
    const struct
    {
        const char* name;
        const MessageMap* pMap;
        UINT nMessage;
        UINT nCode;
        UINT nID;
        int nWhere;
        // Compared with the entry's nSig, which tells the dispatcher what arguments the handler
        // takes. A handler registered with the wrong macro would still be found but would fail
        // here. Rows that expect no entry hold 0, which is not looked at.
        UINT_PTR nKind;
    } rows[] = {
        { "CCheckedMessageBox", CCheckedMessageBox::GetThisMessageMap(), WM_DESTROY, 0, 0, kOwn, 16 },
        { "CCheckedMessageBox", CCheckedMessageBox::GetThisMessageMap(), WM_COMMAND, 0, 1024, kOwn, 53 },
        { "CCheckedMessageBox", CCheckedMessageBox::GetThisMessageMap(), WM_SHOWWINDOW, 0, 0, kOwn, 18 },
        { "CCheckedMessageBox", CCheckedMessageBox::GetThisMessageMap(), WM_COMMAND, 0, IDOK, kBase, 53 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), WM_VSCROLL, 0, 0, kOwn, 39 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), WM_KEYDOWN, 0, 0, kOwn, 21 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), WM_CREATE, 0, 0, kOwn, 13 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), LB_SETTABSTOPS, 0, 0, kOwn, 14 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), 0xBD11, LBN_SELCHANGE, 0, kOwn, 16 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), WM_DESTROY, 0, 0, kOwn, 16 },
        { "CScrollListBox", CScrollListBox::GetThisMessageMap(), WM_LBUTTONDOWN, 0, 0, kOwn, 50 },
        { "CVoiceColorsListBox", CVoiceColorsListBox::GetThisMessageMap(), WM_VSCROLL, 0, 0, kOwn, 39 },
        { "CVoiceColorsListBox", CVoiceColorsListBox::GetThisMessageMap(), WM_LBUTTONDOWN, 0, 0, kOwn, 50 },
        { "CMenuListBox", CMenuListBox::GetThisMessageMap(), WM_MOUSEMOVE, 0, 0, kOwn, 50 },
        { "CMenuListBox", CMenuListBox::GetThisMessageMap(), WM_LBUTTONDOWN, 0, 0, kOwn, 50 },
        { "CMenuListBox", CMenuListBox::GetThisMessageMap(), WM_LBUTTONUP, 0, 0, kOwn, 50 },
        { "CMenuListBox", CMenuListBox::GetThisMessageMap(), WM_HSCROLL, 0, 0, kBase, 39 },
        { "CMenuListBox", CMenuListBox::GetThisMessageMap(), WM_KEYDOWN, 0, 0, kNone, 0 },
        { "CScrView", CScrView::GetThisMessageMap(), WM_HSCROLL, 0, 0, kOwn, 39 },
        { "CScrView", CScrView::GetThisMessageMap(), WM_VSCROLL, 0, 0, kOwn, 39 },
        { "CScrView", CScrView::GetThisMessageMap(), WM_SIZE, 0, 0, kOwn, 22 },
        { "CScrView", CScrView::GetThisMessageMap(), WM_MOUSEWHEEL, 0, 0, kOwn, 52 },
        { "CScrView", CScrView::GetThisMessageMap(), WM_MOUSEMOVE, 0, 0, kOwn, 50 },
        { "CView", CView::GetThisMessageMap(), WM_PAINT, 0, 0, kOwn, 16 },
        { "CView", CView::GetThisMessageMap(), WM_MOUSEACTIVATE, 0, 0, kOwn, 12 },
        { "CView", CView::GetThisMessageMap(), WM_CREATE, 0, 0, kOwn, 13 },
        { "CView", CView::GetThisMessageMap(), WM_DESTROY, 0, 0, kOwn, 16 },
        { "CView", CView::GetThisMessageMap(), WM_SETFOCUS, 0, 0, kBase, 32 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_SIZE, 0, 0, kOwn, 22 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_HSCROLL, 0, 0, kOwn, 39 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_VSCROLL, 0, 0, kOwn, 39 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_MOUSEWHEEL, 0, 0, kOwn, 52 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_MBUTTONDOWN, 0, 0, kOwn, 14 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_PAINT, 0, 0, kBase, 16 },
        { "CScrollView", CScrollView::GetThisMessageMap(), WM_MOUSEMOVE, 0, 0, kNone, 0 },
        { "CFormView", CFormView::GetThisMessageMap(), WM_SETFOCUS, 0, 0, kOwn, 32 },
        { "CFormView", CFormView::GetThisMessageMap(), WM_CREATE, 0, 0, kOwn, 13 },
        { "CFormView", CFormView::GetThisMessageMap(), WM_SIZE, 0, 0, kBase, 22 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_MOUSEACTIVATE, 0, 0, kOwn, 12 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_NCACTIVATE, 0, 0, kOwn, 2 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_MDIACTIVATE, 0, 0, kOwn, 28 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_SIZE, 0, 0, kOwn, 22 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_WINDOWPOSCHANGING, 0, 0, kOwn, 48 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_NCCREATE, 0, 0, kOwn, 13 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_CREATE, 0, 0, kOwn, 13 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_DESTROY, 0, 0, kOwn, 16 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_NOTIFY, 65006, 0, kOwn, 60 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_NOTIFY, 65016, 65535, kOwn, 60 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_NOTIFY, 65015, 7, kNone, 0 },
        { "CMDIChildWnd", CMDIChildWnd::GetThisMessageMap(), WM_SETFOCUS, 0, 0, kBase, 32 },
        { "CMDIClientWnd", CMDIClientWnd::GetThisMessageMap(), WM_MDIDESTROY, 0, 0, kOwn, 14 },
        { "CMDIClientWnd", CMDIClientWnd::GetThisMessageMap(), WM_NCDESTROY, 0, 0, kBase, 16 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x132, 0, 0, kOwn, 14 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x135, 0, 0, kOwn, 14 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x138, 0, 0, kOwn, 14 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_SETFOCUS, 0, 0, kOwn, 32 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_DRAWITEM, 0, 0, kOwn, 43 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_MEASUREITEM, 0, 0, kOwn, 43 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_DELETEITEM, 0, 0, kOwn, 43 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_COMPAREITEM, 0, 0, kOwn, 44 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x19, 0, 0, kOwn, 8 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_ENTERIDLE, 0, 0, kOwn, 23 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_HSCROLL, 0, 0, kOwn, 39 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_VSCROLL, 0, 0, kOwn, 39 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x2F, 0, 0, kOwn, 10 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x2E, 0, 0, kOwn, 10 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_NCDESTROY, 0, 0, kOwn, 16 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_PARENTNOTIFY, 0, 0, kOwn, 27 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x36E, 0, 0, kOwn, 14 },
        { "CWnd", CWnd::GetThisMessageMap(), 0x7E, 0, 0, kOwn, 14 },
        { "CWnd", CWnd::GetThisMessageMap(), WM_PAINT, 0, 0, kNone, 0 },
        { "CDialog", CDialog::GetThisMessageMap(), WM_COMMAND, 0, IDOK, kOwn, 53 },
        { "CDialog", CDialog::GetThisMessageMap(), WM_COMMAND, 0, IDCANCEL, kOwn, 53 },
        { "CDialog", CDialog::GetThisMessageMap(), 0x365, 0, 0, kOwn, 14 },
        { "CDialog", CDialog::GetThisMessageMap(), 0x366, 0, 0, kOwn, 14 },
        { "CDialog", CDialog::GetThisMessageMap(), 0x110, 0, 0, kOwn, 14 },
        { "CDialog", CDialog::GetThisMessageMap(), 0x30, 0, 0, kOwn, 14 },
        { "CDialog", CDialog::GetThisMessageMap(), WM_PAINT, 0, 0, kOwn, 16 },
        { "CCommonDialog", CCommonDialog::GetThisMessageMap(), 0x53, 0, 0, kOwn, 7 },
        { "CCommonDialog", CCommonDialog::GetThisMessageMap(), WM_PAINT, 0, 0, kOwn, 16 },
        { "CPrintDialog", CPrintDialog::GetThisMessageMap(), WM_COMMAND, 0, 1024, kOwn, 53 },
        { "CPrintDialog", CPrintDialog::GetThisMessageMap(), WM_COMMAND, 0, IDOK, kBase, 53 },
        { "CView", CView::GetThisMessageMap(), WM_COMMAND, 0, 57653, kOwn, 56 },
        { "CView", CView::GetThisMessageMap(), WM_COMMAND, CN_UPDATE_COMMAND_UI, 57653, kOwn, 61 },
        { "CView", CView::GetThisMessageMap(), WM_COMMAND, 0, 57680, kOwn, 56 },
        { "CView", CView::GetThisMessageMap(), WM_COMMAND, CN_UPDATE_COMMAND_UI, 57680, kOwn, 61 },
        { "CView", CView::GetThisMessageMap(), WM_COMMAND, 0, 57681, kOwn, 56 },
        { "CView", CView::GetThisMessageMap(), WM_COMMAND, CN_UPDATE_COMMAND_UI, 57681, kOwn, 61 },
        { "CView", CView::GetThisMessageMap(), 0x364, 0, 0, kOwn, 16 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), 0x20, 0, 0, kOwn, 5 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_MOUSEMOVE, 0, 0, kOwn, 50 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_LBUTTONDOWN, 0, 0, kOwn, 50 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), 0x203, 0, 0, kOwn, 50 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_LBUTTONUP, 0, 0, kOwn, 50 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_PAINT, 0, 0, kOwn, 16 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_KEYDOWN, 0, 0, kOwn, 21 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_SIZE, 0, 0, kOwn, 22 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_HSCROLL, 0, 0, kOwn, 39 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_VSCROLL, 0, 0, kOwn, 39 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_NCCREATE, 0, 0, kOwn, 13 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), 0x112, 0, 0, kOwn, 27 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), 0x1F, 0, 0, kOwn, 16 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), WM_MOUSEWHEEL, 0, 0, kOwn, 52 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), 0x7E, 0, 0, kOwn, 14 },
        { "CSplitterWnd", CSplitterWnd::GetThisMessageMap(), 0x1A, 0, 0, kOwn, 14 },
        { "CStatic", CStatic::GetThisMessageMap(), WM_LBUTTONDOWN, 0, 0, kOwn, 50 },
        { "CStatic", CStatic::GetThisMessageMap(), WM_PAINT, 0, 0, kOwn, 16 },
        { "CListCtrl", CListCtrl::GetThisMessageMap(), WM_NCDESTROY, 0, 0, kOwn, 16 },
        { "CSliderCtrl", CSliderCtrl::GetThisMessageMap(), WM_COMMAND, 0, 11028, kOwn, 53 },
        { "CSpinButtonCtrl", CSpinButtonCtrl::GetThisMessageMap(), WM_COMMAND, 0, 11024, kOwn, 53 },
        { "CSpinButtonCtrl", CSpinButtonCtrl::GetThisMessageMap(), WM_COMMAND, 0, 11025, kOwn, 53 },
        { "CTabCtrl", CTabCtrl::GetThisMessageMap(), WM_DESTROY, 0, 0, kOwn, 16 },
        { "CTabCtrl", CTabCtrl::GetThisMessageMap(), 0x3F4, 0, 0, kOwn, 43 },
        { "CTreeCtrl", CTreeCtrl::GetThisMessageMap(), WM_DESTROY, 0, 0, kOwn, 16 },
        { "range", RowCheckDialog::GetThisMessageMap(), WM_COMMAND, 0, 1045, kOwn, 55 },
        { "range", RowCheckDialog::GetThisMessageMap(), WM_COMMAND, 0, 1048, kNone, 0 },
        { "range", RowCheckDialog::GetThisMessageMap(), WM_COMMAND, 0, IDCANCEL, kBase, 53 },
        { "range", RowCheckDialog::GetThisMessageMap(), WM_PAINT, 0, 0, kBase, 16 },
    };
    for (const auto& row : rows) {
        // Many rows share a class name, so the trace adds the message in hex and the id in decimal
        // to point to the failing row.
        SCOPED_TRACE(testing::Message()
            << row.name << " message 0x" << std::hex << row.nMessage << std::dec << " id " << row.nID);
        const MapHit hit = FindInMapChain(row.pMap, row.nMessage, row.nCode, row.nID);
        // Such a row ends here; going on would read through the null entry.
        if (row.nWhere == kNone) {
            EXPECT_EQ(hit.pEntry, nullptr);
            continue;
        }
        // ASSERT leaves the whole test, because the lines below read through the pointer. Rows
        // after the first one without an entry are therefore not checked in that run.
        ASSERT_NE(hit.pEntry, nullptr);
        // Compares two truth values: a row marked kOwn needs depth 0, and a row marked kBase takes
        // any depth from 1 up. The real depth is printed on failure.
        EXPECT_EQ(row.nWhere == kOwn, hit.nDepth == 0) << "found at depth " << hit.nDepth;
        EXPECT_EQ(hit.pEntry->nSig, row.nKind);
    }
}

TEST(DialogMapsTest, AnIdInsideARangeReachesTheHandlerWithItsOwnId)
{
    RowCheckDialog dialog;
    // Takes both ends of the range and one id between them; the two calls after the loop try the
    // nearest ids outside.
    for (UINT nID : { 1040u, 1045u, 1047u })
        EXPECT_TRUE(dialog.OnCmdMsg(nID, 0, nullptr, nullptr)) << nID;
    EXPECT_FALSE(dialog.OnCmdMsg(1048, 0, nullptr, nullptr));
    EXPECT_FALSE(dialog.OnCmdMsg(1039, 0, nullptr, nullptr));
    // Shows that the handler got the ids themselves, in call order, and that the two refused ids
    // did not reach it.
    EXPECT_EQ(dialog.rows, (std::vector<UINT> { 1040, 1045, 1047 }));
}

// A window that answers two commands: one in the routed range, one below it.
class CommandParentWnd : public CWnd
{
public:
    void OnRouted() { handled.push_back(kRoutedCommand); }
    void OnLowCommand() { handled.push_back(kLowCommand); }
    // Lies in the range that a dialog passes on: bit 15 is set and the value is below 0xF000.
    static constexpr UINT kRoutedCommand = 0x8001;
    // Bit 15 is clear, as it is for ordinary control ids, so a dialog must keep it to itself.
    static constexpr UINT kLowCommand = 0x0801;
    // Bit 15 is set here too, but values from 0xF000 up are those of Windows system commands and
    // stay out of the routing.
    static constexpr UINT kSystemCommand = 0xF010;
    void OnSystemCommand() { handled.push_back(kSystemCommand); }
    // The handlers write their own command here, so the list shows which of them ran and in what
    // order.
    std::vector<UINT> handled;
    DECLARE_MESSAGE_MAP()
};

// All three commands have an entry here. When the dialog answers false for one of them, it is
// because the command was not passed on, not because the parent could not handle it.
BEGIN_MESSAGE_MAP(CommandParentWnd, CWnd)
ON_COMMAND(CommandParentWnd::kRoutedCommand, OnRouted)
ON_COMMAND(CommandParentWnd::kLowCommand, OnLowCommand)
ON_COMMAND(CommandParentWnd::kSystemCommand, OnSystemCommand)
END_MESSAGE_MAP()

TEST(DialogMapsTest, OnlyCommandsInTheCommandRangeGoOnToTheParent)
{
    CommandParentWnd parent;
    // The parent pointer from the constructor is enough for routing; neither object has a window
    // in this test.
    CDialog dialog(&parent);
    EXPECT_TRUE(dialog.OnCmdMsg(CommandParentWnd::kRoutedCommand, 0, nullptr, nullptr));
    EXPECT_FALSE(dialog.OnCmdMsg(CommandParentWnd::kLowCommand, 0, nullptr, nullptr)) << "bit 15 clear";
    EXPECT_FALSE(dialog.OnCmdMsg(CommandParentWnd::kSystemCommand, 0, nullptr, nullptr)) << "0xF000 and up";
    // The id is one the parent handles, but a code other than 0 makes it a control notification,
    // which the dialog does not pass on.
    EXPECT_FALSE(dialog.OnCmdMsg(CommandParentWnd::kRoutedCommand, 5, nullptr, nullptr)) << "a notification";
    // One entry means that the three refused calls did not reach the parent at all.
    EXPECT_EQ(parent.handled, (std::vector<UINT> { CommandParentWnd::kRoutedCommand }));
}

// An application that handles one routed command and records what its help entry is given.
class DialogMapsRecordingApp : public CWinApp
{
public:
    DialogMapsRecordingApp()
        : CWinApp("DialogMapsRecordingApp")
    {
    }
    void OnAppCommand() { ++nCommands; }
    // Takes the place of opening help: it records the context and the command so that the test can
    // compare them.
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override { help.push_back({ dwData, nCmd }); }
    // In the routed range like kRoutedCommand, but CommandParentWnd has no entry for it, so it has
    // to travel past the parent to the application.
    static constexpr UINT kAppCommand = 0x8002;
    int nCommands = 0;
    std::vector<std::pair<DWORD_PTR, UINT>> help;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DialogMapsRecordingApp, CWinApp)
ON_COMMAND(DialogMapsRecordingApp::kAppCommand, OnAppCommand)
END_MESSAGE_MAP()

TEST(DialogMapsAppTest, CommandsTheParentLeavesGoToTheApplicationAndHelpReachesItsEntry)
{
    // Constructing the application is enough for the dialogs to find it, as nothing here hands it
    // to them. It is declared first and so outlives the objects that route to it.
    DialogMapsRecordingApp app;
    CommandParentWnd parent;
    CDialog dialog(&parent);
    // The command is tried in the dialog's own map, then at the parent, and reaches the
    // application because neither has an entry.
    EXPECT_TRUE(dialog.OnCmdMsg(DialogMapsRecordingApp::kAppCommand, 0, nullptr, nullptr));
    EXPECT_EQ(app.nCommands, 1);
    EXPECT_TRUE(dialog.OnCmdMsg(CommandParentWnd::kRoutedCommand, 0, nullptr, nullptr));
    EXPECT_EQ(app.nCommands, 1) << "the parent took it first";
    // 0x8003 is in the routed range, but neither parent nor application has an entry, so the route
    // ends with false.
    EXPECT_FALSE(dialog.OnCmdMsg(0x8003, 0, nullptr, nullptr));

    // The suffix makes the number an exact match for the template id constructor. With no factory
    // registered, the template id serves as the help id.
    CDialog templated(0x1234u, nullptr);
    // With a last argument of 0 the context is made from the help id: 0x20000 + 0x1234 = 0x21234.
    // The next call brings its own context, 0x20077, which is handed on unchanged.
    EXPECT_TRUE(templated.OnCommandHelp(0, 0));
    EXPECT_TRUE(templated.OnCommandHelp(0, 0x20077));
    const std::vector<std::pair<DWORD_PTR, UINT>> expected
        = { { 0x21234, HELP_CONTEXT }, { 0x20077, HELP_CONTEXT } };
    EXPECT_EQ(app.help, expected);
    // Template 0 gives help id 0, which means no help: the call answers false, and the size check
    // shows that the application was not asked a third time.
    CDialog noHelp(0u, nullptr);
    EXPECT_FALSE(noHelp.OnCommandHelp(0, 0));
    EXPECT_EQ(app.help.size(), 2u) << "a dialog without help id hands nothing on";
}

TEST(DialogMapsTest, CommandHelpUsesTheHelpIdOrTheGivenContext)
{
    CDialog plain(static_cast<CWnd*>(nullptr)); // help id -1: its context is 0x1FFFF
    // -1 counts as a help id, since 0x20000 - 1 gives a context other than 0, so the command is
    // taken as handled.
    EXPECT_TRUE(plain.OnCommandHelp(0, 0));
    CDialog noHelp(0u, nullptr); // help id 0
    EXPECT_FALSE(noHelp.OnCommandHelp(0, 0));
    // A given context does not help a dialog whose help id is 0; the id is what decides.
    EXPECT_FALSE(noHelp.OnCommandHelp(0, 0x20010));
    // No help id gives plain 0, not 0x20000 + 0, so a caller can tell that there is nothing to
    // show.
    EXPECT_EQ(noHelp.OnHelpHitTest(0, 0), 0);
    CDialog templated(0x1234u, nullptr);
    EXPECT_TRUE(templated.OnCommandHelp(0, 0));
    // The hit test and the help command build the same context from the same id.
    EXPECT_EQ(templated.OnHelpHitTest(0, 0), LRESULT(0x21234));
}

// A view that only draws: the view's own pane and zoom commands.
class CMapsTestView : public CView
{
public:
    // The test sends commands and does not paint, so there is nothing to draw.
    void OnDraw(CDC*) override { }
};

// The view's next-pane and zoom commands are empty defaults: the command answers 0, so routing goes
// on to the frame, and the update handler handles the request without changing the state.
TEST(DialogMapsTest, ViewPaneCommandsRouteOnAndTheirUpdatesChangeNothing)
{
    CMapsTestView view;
    // These are the three CView command ids whose entries the table above checks; here their
    // handlers are run.
    for (UINT nID : { 57653u, 57680u, 57681u }) {
        SCOPED_TRACE(nID);
        // The map has an entry for the command, yet the answer is false: a handler that returns 0
        // counts as not having handled it. Answering true would stop the command before the frame
        // could act on it.
        EXPECT_FALSE(view.OnCmdMsg(nID, 0, nullptr, nullptr));
        CCmdUI state;
        state.m_nID = nID;
        // The same id with the update code reaches a different entry, which gets the CCmdUI
        // through the third argument. It answers true even though it does nothing.
        EXPECT_TRUE(view.OnCmdMsg(nID, int(CN_UPDATE_COMMAND_UI), &state, nullptr));
        // Enable would set this flag, so a clear flag shows that the handler neither enabled nor
        // disabled the item.
        EXPECT_FALSE(state.m_bEnableChanged);
    }
}

} // namespace
} // namespace qm
