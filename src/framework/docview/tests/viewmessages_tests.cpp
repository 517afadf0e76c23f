// Window messages sent to views and MDI windows reach their handlers through the message maps,
// with the parameters unpacked by each entry's signature.
#include "docviewtestsupport.h"

#include "framework/windows/windowfunctions.h"
#include "framework/windows/wndmessagemap.h"

#include <QAbstractScrollArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <sstream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ViewMessagesTest = DocViewTest;

// Packs two 16-bit values the way Windows packs message parameters, the low word first. The masks
// cut off the sign bits of a negative number, which would otherwise spill over the other word:
// Words(8, -120) is 0xFF880008.
LPARAM Words(int nLow, int nHigh)
{
    return LPARAM((UINT(nHigh) & 0xFFFF) << 16 | (UINT(nLow) & 0xFFFF));
}

// Joins a handler's name and its arguments into one line.
template <class... A> std::string Call(const char* name, A... args)
{
    std::ostringstream line;
    // The fold expression writes a space before each argument, so Call("OnSize", 0, 640, 480)
    // gives "OnSize 0 640 480". A bool is written as 1 or 0, which lets the tables below expect
    // the result of a pointer check as plain text.
    line << name;
    ((line << ' ' << args), ...);
    return line.str();
}

// Records each handler a message reaches, with its arguments.
class RecordingFormView : public CFormView
{
public:
    // Apart from OnMButtonDownMessage the handlers do not call their base class, so a message can
    // be sent to a view that was never created in a frame.
    void OnPaint() override { calls.push_back("OnPaint"); }
    int OnCreate(LPCREATESTRUCT lpcs) override
    {
        // Compares the address, so a 1 shows that the pointer in lParam reached the handler
        // unchanged.
        calls.push_back(Call("OnCreate", lpcs == &create));
        return 0;
    }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override
    {
        calls.push_back(Call("OnMouseActivate", pDesktopWnd == nullptr, nHitTest, message));
        // A non-zero answer, so the table can check that WindowProc passes the handler's result
        // back.
        return 2;
    }
    void OnSize(UINT nType, int cx, int cy) override { calls.push_back(Call("OnSize", nType, cx, cy)); }
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) override
    {
        calls.push_back(Call("OnHScroll", nSBCode, nPos));
    }
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) override
    {
        calls.push_back(Call("OnVScroll", nSBCode, nPos));
    }
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override
    {
        calls.push_back(Call("OnMouseWheel", nFlags, zDelta, pt.x, pt.y));
        // Answers both ways depending on the flags, so one row can show a handled wheel message
        // with result 1 and another an unhandled one with result 0.
        return nFlags == MK_CONTROL;
    }
    LRESULT OnMButtonDownMessage(WPARAM, LPARAM) override
    {
        calls.push_back("OnMButtonDownMessage");
        return CFormView::OnMButtonDownMessage(0, 0);
    }
    void OnSetFocus(CWnd* pOldWnd) override { calls.push_back(Call("OnSetFocus", pOldWnd == nullptr)); }

    // Belongs to the view because OnCreate compares against it; the test puts its address into
    // lParam once the row's view exists.
    CREATESTRUCT create {};
    std::vector<std::string> calls;
};

TEST_F(ViewMessagesTest, ViewMessagesReachTheirHandlersWithTheirParameters)
{
    const struct
    {
        // One message with its raw parameters, the single line the handler must record and the
        // result WindowProc must return. In "OnMouseActivate 1 1 513" the first 1 stands for a
        // null window, followed by HTCLIENT and WM_LBUTTONDOWN.
        UINT nMessage;
        WPARAM wParam;
        LPARAM lParam; // -1: the view's creation record
        const char* call;
        LRESULT lResult;
    } rows[] = {
        { WM_PAINT, 0, 0, "OnPaint", 0 },
        { WM_CREATE, 0, -1, "OnCreate 1", 0 },
        { WM_DESTROY, 0, 0, "OnDestroy", 0 },
        { WM_MOUSEACTIVATE, 0, Words(HTCLIENT, WM_LBUTTONDOWN), "OnMouseActivate 1 1 513", 2 },
        { WM_SIZE, 0, Words(640, 480), "OnSize 0 640 480", 0 },
        { WM_HSCROLL, WPARAM(Words(SB_THUMBTRACK, 70)), 0, "OnHScroll 5 70", 0 },
        { WM_VSCROLL, WPARAM(Words(SB_LINEDOWN, 0)), 0, "OnVScroll 1 0", 0 },
        // The wheel's point is unsigned; a handler answering 0 leaves the message unhandled.
        { WM_MOUSEWHEEL, WPARAM(Words(MK_CONTROL, -120)), Words(65535, 20), "OnMouseWheel 8 -120 65535 20",
            1 },
        { WM_MOUSEWHEEL, WPARAM(Words(0, 120)), Words(5, 6), "OnMouseWheel 0 120 5 6", 0 },
        { WM_MBUTTONDOWN, 0, Words(5, 6), "OnMButtonDownMessage", 0 },
        { WM_SETFOCUS, 0, 0, "OnSetFocus 1", 0 },
    };
    for (const auto& row : rows) {
        // The rows have no names, so a failure is identified by its message number in hexadecimal.
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << row.nMessage);
        // A new view for each row keeps the recorded calls of one message apart from those of the
        // next.
        RecordingFormView view;
        const LPARAM lParam = row.lParam == -1 ? reinterpret_cast<LPARAM>(&view.create) : row.lParam;
        EXPECT_EQ(view.WindowProc(row.nMessage, row.wParam, lParam), row.lResult);
        // The whole list is compared, so a message that reaches no handler, or two of them, fails
        // as well.
        EXPECT_EQ(view.calls, (std::vector<std::string> { row.call }));
    }
}

TEST_F(ViewMessagesTest, MouseActivateAndScrollMessagesWorkOnAViewInItsFrame)
{
    TestDocument* pDoc = NewDocument(AddTemplate(129, kZavDocString));
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<TestView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);
    CFrameWnd* pFrame = pView->GetParentFrame();
    ASSERT_NE(pFrame, nullptr);

    // The view may already be active in its new frame. Clearing that first makes the check below
    // depend on the mouse message alone.
    pFrame->SetActiveView(nullptr, FALSE);
    // CView::OnMouseActivate makes the view active in its parent frame unless its base class
    // answers 3 or 4.
    pView->WindowProc(WM_MOUSEACTIVATE, 0, Words(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(pFrame->GetActiveView(), pView) << "the view's own mouse activation makes it active";

    // Creating and laying out the view may already have scrolled it, so only the increase is
    // checked.
    const int nBefore = pView->m_nHScrolls;
    pView->WindowProc(WM_HSCROLL, WPARAM(SB_LINEDOWN), 0);
    EXPECT_EQ(pView->m_nHScrolls, nBefore + 1);
}

// A form view made in a document frame beside its scroll view takes over the frame's scroll bars;
// the earlier view's area gets bars of its own, so both lay out and draw.
TEST_F(ViewMessagesTest, ASecondScrollViewInAFrameLeavesTheFirstOneWorking)
{
    TestDocument* pDoc = NewDocument(AddTemplate(129, kZavDocString));
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pFirst = dynamic_cast<TestView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pFirst, nullptr);
    CFrameWnd* pFrame = pFirst->GetParentFrame();
    ASSERT_NE(pFrame, nullptr);
    auto* pFirstArea = qobject_cast<QAbstractScrollArea*>(pFirst->GetSafeHwnd());
    ASSERT_NE(pFirstArea, nullptr);

    auto* pForm = new CFormView(0); // deleted with the frame
    CCreateContext context;
    // CView::OnCreate reads the document from this context and adds the view to it; the document
    // check and the view count of 2 below depend on it.
    context.m_pCurrentDoc = pDoc;
    ASSERT_TRUE(pForm->Create(nullptr, nullptr, 0, CRect(0, 0, 300, 200), pFrame, 0xE905, &context));
    EXPECT_EQ(pForm->GetDocument(), pDoc);
    EXPECT_FALSE(pForm->GetSafeHwnd()->isHidden());
    auto* pFormArea = qobject_cast<QAbstractScrollArea*>(pForm->GetSafeHwnd());
    ASSERT_NE(pFormArea, nullptr);
    // In this framework a window handle is a Qt widget, so the frame's scroll bar and the bar of
    // the form's area can be compared directly as pointers.
    EXPECT_EQ(pFormArea->horizontalScrollBar(), pFrame->GetHorzScrollBar()->GetSafeHwnd());
    EXPECT_NE(pFirstArea->horizontalScrollBar(), nullptr);
    // One QScrollBar can serve only one area. Once the form's area has taken the frame's bar, the
    // first area must hold a different one.
    EXPECT_NE(pFirstArea->horizontalScrollBar(), pFormArea->horizontalScrollBar());
    Settle(); // lays both areas out
    EXPECT_EQ(pDoc->GetViewCount(), 2);
}

// Records the handlers of an MDI child frame.
class RecordingChild : public CMDIChildWnd
{
public:
    int OnMouseActivate(CWnd*, UINT nHitTest, UINT message) override
    {
        calls.push_back(Call("OnMouseActivate", nHitTest, message));
        return 1;
    }
    BOOL OnNcActivate(BOOL bActive) override
    {
        calls.push_back(Call("OnNcActivate", bActive));
        return TRUE;
    }
    void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) override
    {
        // Both windows are recorded as null checks, so "OnMDIActivate 0 1 1" means not activated
        // and no window on either side.
        calls.push_back(Call("OnMDIActivate", bActivate, pActivateWnd == nullptr, pDeactivateWnd == nullptr));
    }
    void OnSize(UINT nType, int cx, int cy) override { calls.push_back(Call("OnSize", nType, cx, cy)); }
    void OnWindowPosChanging(WINDOWPOS* pPos) override
    {
        calls.push_back(Call("OnWindowPosChanging", pPos != nullptr));
    }
    int OnCreate(LPCREATESTRUCT) override
    {
        calls.push_back("OnCreate");
        // A failing answer, used to show that the message still counts as handled and that -1
        // arrives as its result.
        return -1;
    }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
    BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override
    {
        calls.push_back(Call("OnToolTipText", nID, pNMHDR->code));
        // The call is recorded first and then handed on, because the tooltip test checks the
        // answer of the base class.
        return CMDIChildWnd::OnToolTipText(nID, pNMHDR, pResult);
    }

    std::vector<std::string> calls;
};

TEST_F(ViewMessagesTest, ChildFrameMessagesReachTheirHandlers)
{
    // The WM_WINDOWPOSCHANGING row carries the address of this record, so it has to outlive the
    // loop.
    WINDOWPOS position {};
    const struct
    {
        UINT nMessage;
        WPARAM wParam;
        LPARAM lParam;
        const char* call; // null: handled without a recorded call
        LRESULT lResult;
    } rows[] = {
        { WM_MOUSEACTIVATE, 0, Words(HTCLIENT, WM_LBUTTONDOWN), "OnMouseActivate 1 513", 1 },
        { WM_NCACTIVATE, 1, 0, "OnNcActivate 1", 1 },
        { WM_MDIACTIVATE, 0, 0, "OnMDIActivate 0 1 1", 0 },
        { WM_SIZE, 2, Words(300, 200), "OnSize 2 300 200", 0 },
        { WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position), "OnWindowPosChanging 1", 0 },
        { WM_CREATE, 0, 0, "OnCreate", -1 },
        { WM_DESTROY, 0, 0, "OnDestroy", 0 },
        { WM_NCCREATE, 0, 0, nullptr, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << row.nMessage);
        RecordingChild child;
        // No row expects 99, so a handler whose result is never written back is noticed.
        LRESULT lResult = 99;
        // OnWndMsg is called instead of WindowProc because it reports separately whether the
        // message was handled and what the result was. WM_NCCREATE needs this: it has to be
        // handled although no recorded handler runs and its result is 0.
        EXPECT_TRUE(child.OnWndMsg(row.nMessage, row.wParam, row.lParam, &lResult));
        EXPECT_EQ(lResult, row.lResult);
        EXPECT_EQ(
            child.calls, row.call ? std::vector<std::string> { row.call } : std::vector<std::string> {});
    }
}

TEST_F(ViewMessagesTest, ChildFrameAnswersTooltipTextNotificationsOfAnyControlWithZero)
{
    RecordingChild child;
    NMHDR header {};
    LRESULT lResult = 0;
    AFX_NOTIFY notify { &lResult, &header };
    for (const UINT nCode : { 65006u, 65016u }) {
        // The code is set in the header as well as in the command code, since the handler records
        // the one from the header.
        header.code = nCode;
        // For a notification the low word of the code holds the notification and the high word
        // WM_NOTIFY: 65006 with 0x4E above it is 0x4EFDEE.
        EXPECT_FALSE(child.OnCmdMsg(4321, int(nCode | (UINT(WM_NOTIFY) << 16)), &notify, nullptr))
            << "a zero answer routes the notification on";
        AFX_CMDHANDLERINFO info {};
        // With a handler info passed in, OnCmdMsg only looks up the handler and names its target
        // without calling it. That is why the list at the end has no entry for 65535, an id that
        // also shows that the map entry reaches up to the highest one.
        EXPECT_TRUE(child.OnCmdMsg(65535, int(nCode | (UINT(WM_NOTIFY) << 16)), &notify, &info));
        EXPECT_EQ(info.pTarget, &child);
    }
    // A code between the two others has no handler here, so the call is refused and nothing is
    // recorded.
    header.code = 65015;
    EXPECT_FALSE(child.OnCmdMsg(7, int(65015 | (UINT(WM_NOTIFY) << 16)), &notify, nullptr));
    EXPECT_EQ(
        child.calls, (std::vector<std::string> { "OnToolTipText 4321 65006", "OnToolTipText 4321 65016" }));
}

TEST_F(ViewMessagesTest, MdiDestroyToTheClientWindowDestroysTheNamedChildFrame)
{
    CMultiDocTemplate* pTemplate = AddTemplate(129, kZavDocString);
    TestDocument* pKept = NewDocument(pTemplate);
    TestDocument* pClosed = NewDocument(pTemplate);
    ASSERT_NE(pKept, nullptr);
    ASSERT_NE(pClosed, nullptr);
    // The counter is static, so the test compares it with its value before the frame is destroyed.
    const int nLive = TestDocument::s_nLive;
    const std::vector<CFrameWnd*> frames = FramesOf(pClosed);
    ASSERT_EQ(frames.size(), 1u);
    auto* pChild = dynamic_cast<CMDIChildWnd*>(frames[0]);
    ASSERT_NE(pChild, nullptr);

    CMDIClientWnd& client = m_pMain->GetMDIClientWnd();
    // The wParam names the child frame by its handle. Destroying the frame takes its view along,
    // and the view's destructor removes it from its document.
    EXPECT_EQ(client.WindowProc(WM_MDIDESTROY, reinterpret_cast<WPARAM>(pChild->GetSafeHwnd()), 0), 0);
    Settle();
    EXPECT_EQ(TestDocument::s_nLive, nLive - 1) << "the frame's only view went, and its document with it";
    // Together with the next check this shows that only the named frame went: one MDI window is
    // left, and it belongs to the other document.
    EXPECT_EQ(m_pMain->m_pArea->subWindowList().size(), 1);
    EXPECT_EQ(FramesOf(pKept).size(), 1u);

    // A handle that is no child frame changes nothing.
    EXPECT_EQ(client.WindowProc(WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_pMain->m_pArea), 0), 0);
    EXPECT_EQ(client.WindowProc(WM_MDIDESTROY, 0, 0), 0);
    Settle();
    EXPECT_EQ(m_pMain->m_pArea->subWindowList().size(), 1);
}

} // namespace
} // namespace qm::test
