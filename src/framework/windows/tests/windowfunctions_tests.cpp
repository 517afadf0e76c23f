/*
 * Exercises the free window functions on real Qt widgets and compares their answers with fixed
 * values. A widget given an id through CWnd::SetControlId counts as a control and one without an
 * id as a view window, and many answers depend on that difference. Some cases put a main window
 * into the shared module state and must clear it before that window dies, or later code would see
 * a dead pointer. The last two tests cover the modal not-implemented box, where a closer has to be
 * in place before the box opens.
 */
#include "framework/windows/windowfunctions.h"

#include "framework/core/globals.h"
#include "framework/winapi/notimplemented.h"
#include "framework/windows/scriptrunner.h"
#include "framework/windows/wnd.h"

#include <gtest/gtest.h>

#include "modalcloser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>

#include <cstdlib>
#include <memory>
#include <thread>

namespace qm {
namespace {

TEST(WindowFunctionsTest, NullHandlesAnswerZeroOrNull)
{
    EXPECT_EQ(SetFocus(nullptr), nullptr);
    EXPECT_EQ(GetParent(nullptr), nullptr);
    EXPECT_EQ(GetTopWindow(nullptr), nullptr);
    EXPECT_EQ(GetWindowLong(nullptr, GWL_STYLE), 0);
    EXPECT_EQ(SetWindowLongA(nullptr, GWL_STYLE, 1), 0);
    EXPECT_FALSE(SetWindowPos(nullptr, nullptr, 0, 0, 1, 1, 0));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsViewWindow(nullptr));
    EXPECT_FALSE(HasControlID(nullptr));
    EXPECT_FALSE(DestroyWindow(nullptr));
    EXPECT_FALSE(EnableWindow(nullptr, TRUE));
    EXPECT_FALSE(GetCursorPos(nullptr));
    ControlID id;
    EXPECT_EQ(GetControlIDProperty(nullptr, id), 1);
    // Starts as a non-null value that is never dereferenced, so the check below proves that a
    // failed lookup clears the out pointer.
    QWidget* pFound = reinterpret_cast<QWidget*>(1);
    EXPECT_EQ(FindChildByControlID(nullptr, id, pFound), 1);
    EXPECT_EQ(pFound, nullptr);
}

TEST(WindowFunctionsTest, ControlStyleIsKeptAsLittleEndianBytes)
{
    QWidget form;
    QLineEdit edit(&form);
    CWnd::SetControlId(&edit, 9);
    // The call answers the former style. Nothing has been stored yet, and a control without a
    // stored style reads as WS_CHILD.
    EXPECT_EQ(SetWindowLongA(&edit, GWL_STYLE, 0x50000000), LONG(WS_CHILD));
    // The lowest byte comes first, so 0x50 ends up last. The length 4 must be given because the
    // text starts with zero bytes and would otherwise count as empty.
    EXPECT_EQ(edit.property("CPWS").toByteArray(), QByteArray("\x00\x00\x00\x50", 4));
    EXPECT_EQ(GetWindowLong(&edit, GWL_STYLE), 0x50000000);

    // With GWL_ID the same call rewrites the control id and answers the old one, 9. Both ways of
    // reading the id must then agree on 12.
    EXPECT_EQ(SetWindowLongA(&edit, GWL_ID, 12), 9);
    EXPECT_EQ(GetDlgCtrlID(&edit), 12);
    EXPECT_EQ(GetWindowLong(&edit, GWL_ID), 12);
    // An index that is neither style nor id reads as 0, and writing to it answers 0 as well.
    EXPECT_EQ(GetWindowLong(&edit, 8), 0);
    EXPECT_EQ(SetWindowLongA(&edit, 8, 1), 0);

    // A view window keeps no style bytes and has no id to rewrite.
    EXPECT_EQ(SetWindowLongA(&form, GWL_STYLE, 0x50000000), GetWindowLong(&form, GWL_STYLE));
    EXPECT_FALSE(form.property("CPWS").isValid());
    EXPECT_EQ(SetWindowLongA(&form, GWL_ID, 3), 0);
}

TEST(WindowFunctionsTest, ModifyWindowStyleStoresOnlyAChangedStyle)
{
    QWidget form;
    QLineEdit edit(&form);
    CWnd::SetControlId(&edit, 9);
    SetWindowLongA(&edit, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE));
    EXPECT_FALSE(ModifyWindowStyle(&edit, GWL_STYLE, WS_BORDER, WS_CHILD, 0)); // nothing changes
    EXPECT_EQ(DWORD(GetWindowLong(&edit, GWL_STYLE)), DWORD(WS_CHILD | WS_VISIBLE));
    // Bits are removed and added in one step: WS_CHILD and WS_VISIBLE, less WS_VISIBLE, plus
    // WS_TABSTOP, leaves WS_CHILD and WS_TABSTOP.
    EXPECT_TRUE(ModifyWindowStyle(&edit, GWL_STYLE, WS_VISIBLE, WS_TABSTOP, 0));
    EXPECT_EQ(DWORD(GetWindowLong(&edit, GWL_STYLE)), DWORD(WS_CHILD | WS_TABSTOP));
    // With position flags the window is neither moved nor sized.
    edit.setGeometry(3, 4, 50, 20);
    EXPECT_TRUE(ModifyWindowStyle(&edit, GWL_STYLE, 0, WS_GROUP, SWP_FRAMECHANGED));
    EXPECT_EQ(DWORD(GetWindowLong(&edit, GWL_STYLE)), DWORD(WS_CHILD | WS_TABSTOP | WS_GROUP));
    EXPECT_EQ(edit.geometry(), QRect(3, 4, 50, 20));
}

TEST(WindowFunctionsTest, ViewWindowStyleFollowsTheWindowFlagsAndState)
{
    const struct
    {
        Qt::WindowFlags flags;
        // Sums of Win32 style bits: a caption gives 0xC00000 and a sizable border 0x40000,
        // together 0xC40000. FramelessWindowHint takes the 0x40000 away; the minimise and maximise
        // buttons add 0x30000, which makes 0xC70000.
        LONG expected; // without the state bits
    } cases[] = {
        { Qt::Window | Qt::WindowTitleHint, 0xC40000 },
        { Qt::Window | Qt::WindowTitleHint | Qt::FramelessWindowHint, 0xC00000 },
        { Qt::Window | Qt::FramelessWindowHint, 0 },
        { Qt::Window | Qt::CustomizeWindowHint, 0x840000 },
        { Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint,
            0xC70000 },
    };
    for (const auto& c : cases) {
        QWidget top;
        top.setWindowFlags(c.flags);
        // Read while the widget is still enabled and hidden, so neither state bit is mixed into
        // the expected value.
        EXPECT_EQ(GetWindowLong(&top, GWL_STYLE), c.expected) << std::hex << c.expected;
        top.setEnabled(false);
        top.show();
        EXPECT_EQ(GetWindowLong(&top, GWL_STYLE), c.expected | LONG(WS_DISABLED | WS_VISIBLE));
    }
}

TEST(WindowFunctionsTest, GetDlgItemTriesTheKindsInOrder)
{
    qputenv("QM_NOT_IMPLEMENTED", "ignore");
    QWidget form;
    QComboBox combo(&form);
    CWnd::SetControlId(&combo, 5);
    QLineEdit edit(&form);
    CWnd::SetControlId(&edit, 5);
    QProgressBar progress(&form);
    CWnd::SetControlId(&progress, 6);
    // Both the combo box and the edit have id 5 and the combo box was made first. The edit is
    // still the answer, so the order of kinds decides and not the order of the children.
    EXPECT_EQ(GetDlgItem(&form, 5), &edit);
    EXPECT_EQ(GetDlgItem(&form, 6), nullptr); // progress bars are not looked for
    EXPECT_EQ(GetDlgItem(&edit, 5), nullptr); // a control is no parent to search
    QWidget* pFound = nullptr;
    // A lookup that names the kind does find the progress bar. The result 0 means found, where the
    // null-parent case answers 1.
    EXPECT_EQ(FindChildByControlID(&form, ControlID { 6, kind::ProgressBar }, pFound), 0);
    EXPECT_EQ(pFound, &progress);
    qunsetenv("QM_NOT_IMPLEMENTED");
}

TEST(WindowFunctionsTest, SiblingsAndParents)
{
    QWidget parent;
    QWidget first(&parent);
    // A child that is no widget sits between the two, so the sibling walk has to skip it instead
    // of stopping there.
    QObject between(&parent);
    QWidget last(&parent);
    EXPECT_EQ(GetWindow(&first, GW_HWNDNEXT), &last);
    EXPECT_EQ(GetWindow(&last, GW_HWNDPREV), &first);
    EXPECT_EQ(GetWindow(&last, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(&parent, GW_CHILD), &first);
    EXPECT_EQ(GetTopWindow(&parent), &first);
    EXPECT_TRUE(IsChild(&parent, &first));
    EXPECT_FALSE(IsChild(&first, &parent));

    // The id turns this widget from a view window into a control, which changes the answer to the
    // same GW_HWNDPREV query made above.
    CWnd::SetControlId(&last, 3);
    EXPECT_EQ(GetWindow(&last, GW_HWNDPREV), nullptr); // only view windows have siblings
    EXPECT_EQ(GetParent(&last), &parent);

    // Other view windows report the main window.
    QWidget mainWidget;
    CWnd mainWnd;
    mainWnd.Attach(&mainWidget);
    AfxGetModuleState()->m_pMainWnd = &mainWnd;
    EXPECT_EQ(GetParent(&first), &mainWidget);
    // The module state outlives this test, so the pointer to the local window must go. It also
    // shows that without a main window a view window reports no parent, although its Qt parent
    // still exists.
    AfxGetModuleState()->m_pMainWnd = nullptr;
    EXPECT_EQ(GetParent(&first), nullptr);
    mainWnd.Detach();
}

TEST(WindowFunctionsTest, EnableWindowAnswersTheFormerDisabledState)
{
    QWidget widget;
    // The answer is about the state before the call: a new widget was enabled, hence FALSE, and
    // after being disabled the next call answers TRUE.
    EXPECT_FALSE(EnableWindow(&widget, FALSE));
    EXPECT_FALSE(IsWindowEnabled(&widget));
    EXPECT_TRUE(EnableWindow(&widget, TRUE));
    EXPECT_TRUE(IsWindowEnabled(&widget));
}

TEST(WindowFunctionsTest, BringWindowToTopUsesTheSubWindowOfAControl)
{
    QMdiArea area;
    auto* pContent = new QWidget;
    // addSubWindow places the content inside a new sub window, so the edit made below is two
    // levels beneath pSub and the search has to climb through the content.
    QMdiSubWindow* pSub = area.addSubWindow(pContent);
    auto* pEdit = new QLineEdit(pContent);
    CWnd::SetControlId(pEdit, 1);
    EXPECT_EQ(FindMdiSubWindow(pEdit), pSub);
    EXPECT_TRUE(BringWindowToTop(pEdit));
    QWidget loose;
    QLineEdit looseEdit(&loose);
    CWnd::SetControlId(&looseEdit, 1);
    // A control outside any sub window has nothing to raise and answers FALSE, while its view
    // window is raised itself.
    EXPECT_FALSE(BringWindowToTop(&looseEdit));
    EXPECT_TRUE(BringWindowToTop(&loose));
}

TEST(WindowFunctionsTest, UnsupportedCallsAnswerTheirFixedValues)
{
    EXPECT_TRUE(MapDialogRect(nullptr, nullptr));
    EXPECT_EQ(DefFrameProcA(nullptr, nullptr, 1, 2, 3), 0);
    char name[4] = "xyz";
    // The buffer holds text beforehand, so the empty string afterwards shows that it is cleared
    // even though the call answers length 0.
    EXPECT_EQ(GetClassNameA(nullptr, name, 4), 0);
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(IsDialogMessageA(nullptr, nullptr));
    EXPECT_EQ(TranslateAcceleratorA(nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(TranslateMDISysAccel(nullptr, nullptr));
    EXPECT_EQ(ScrollWindowEx(nullptr, 1, 1, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(PostThreadMessageA(0, 1, 2, 3));
    EXPECT_FALSE(SetCursorPos(1, 1));
    // Hiding a scroll bar counts as success and showing one as failure, even with no window.
    EXPECT_TRUE(ShowScrollBar(nullptr, SB_VERT, FALSE));
    EXPECT_FALSE(ShowScrollBar(nullptr, SB_VERT, TRUE));
    // Both limits start at 5, so the sum of 0 cannot come from values left as they were.
    int nMin = 5;
    int nMax = 5;
    GetScrollRange(nullptr, SB_VERT, &nMin, &nMax);
    EXPECT_EQ(nMin + nMax, 0);
    EXPECT_FALSE(CompareClassName(nullptr, "Button"));
}

TEST(WindowFunctionsTest, PreTranslationWalksFromTheTargetToTheMainWindow)
{
    // Counts how often a message is offered to the window and gives a chosen answer, so a test can
    // see both the path and the place where it stops.
    class CTranslating : public CWnd
    {
    public:
        int calls = 0;
        BOOL bAnswer = FALSE;
        BOOL PreTranslateMessage(MSG*) override
        {
            ++calls;
            return bAnswer;
        }
    };
    // A modeless window: its window chain does not lead to the main window.
    QWidget form;
    auto* pEdit = new QLineEdit(&form);
    CWnd::SetControlId(pEdit, 4);
    CTranslating formWnd;
    formWnd.Attach(&form);
    CTranslating editWnd;
    editWnd.Attach(pEdit);
    QWidget mainWidget;
    CTranslating mainWnd;
    mainWnd.Attach(&mainWidget);
    AfxGetModuleState()->m_pMainWnd = &mainWnd;

    MSG msg;
    msg.hwnd = pEdit;
    msg.message = 0x0100;
    EXPECT_FALSE(PreTranslateAppMessage(&msg));
    // Edit, its form, the main window (the form's reported parent); then the main window again
    // as the last chance for a window outside it.
    EXPECT_EQ(editWnd.calls, 1);
    EXPECT_EQ(formWnd.calls, 1);
    EXPECT_EQ(mainWnd.calls, 2);

    // The form now claims the message, so the walk ends there: the main window's count stays at 2
    // instead of growing.
    formWnd.bAnswer = TRUE;
    EXPECT_TRUE(PreTranslateAppMessage(&msg));
    EXPECT_EQ(mainWnd.calls, 2);
    EXPECT_FALSE(PreTranslateAppMessage(nullptr));

    // A window under the main window gets no second offer.
    formWnd.bAnswer = FALSE;
    // With a real parent link the main window is met once on the way up, so its count goes from 2
    // to 3, not to 4.
    formWnd.SetParentWnd(&mainWnd);
    EXPECT_FALSE(PreTranslateAppMessage(&msg));
    EXPECT_EQ(mainWnd.calls, 3);

    AfxGetModuleState()->m_pMainWnd = nullptr;
    editWnd.Detach();
    formWnd.Detach();
    mainWnd.Detach();
}

// The frame of the widget fills the rectangle: a frameless child takes it whole.
TEST(WindowFunctionsTest, FrameRectPlacesTheWidgetsFrameOnTheRectangle)
{
    QWidget parent;
    auto* pChild = new QWidget(&parent);
    // The right and bottom edges of a CRect lie outside it: 110 - 10 and 70 - 20 give the 100 by
    // 50 size expected from Qt.
    SetWidgetFrameRect(pChild, CRect(10, 20, 110, 70));
    EXPECT_EQ(pChild->frameGeometry(), QRect(10, 20, 100, 50));
    SetWidgetFrameRect(nullptr, CRect(0, 0, 1, 1));
}

// The set-cursor hook claims a button press on an error hit test only while the window's top-level
// window has an enabled last active popup other than the active window; a window's last active
// popup here is the window itself while it is active, so no press is claimed.
TEST(WindowFunctionsTest, SetCursorHookClaimsNoPressWithoutAnotherActivePopup)
{
    QWidget top;
    CWnd topWnd;
    topWnd.Attach(&top);
    constexpr UINT kLeftDown = 0x0201;
    constexpr UINT kRightDown = 0x0204;
    constexpr UINT kMiddleDown = 0x0207;
    constexpr UINT kMouseMove = 0x0200;
    for (UINT nMsg : { kLeftDown, kRightDown, kMiddleDown, kMouseMove }) {
        EXPECT_FALSE(AfxHandleSetCursor(&topWnd, UINT(HTERROR), nMsg)) << nMsg;
        EXPECT_FALSE(AfxHandleSetCursor(&topWnd, UINT(HTCLIENT), nMsg)) << nMsg;
    }
    EXPECT_FALSE(AfxHandleSetCursor(nullptr, UINT(HTERROR), kLeftDown));
    topWnd.Detach();
}

TEST(NotImplementedBoxTest, TheBoxIsShownWhateverTheEnvironmentButNotOffTheGuiThread)
{
    const struct
    {
        const char* mode;
        bool bShown;
    } cases[] = { { "", true }, { "ignore", true }, { "assert", true }, { "ignore_assert", true } };
    for (const auto& c : cases) {
        qputenv("QM_NOT_IMPLEMENTED", c.mode);
        // Starts as NoIcon, so the check below fails if the modal widget was not a QMessageBox.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Must exist before the macro runs, because a modal box holds this thread until it is
        // closed. The icon is read in the callback, while the box still exists.
        test::ModalCloser closer([&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
                icon = pBox->icon();
            test::ModalCloser::closeWidget(pModal);
        });
        QM_NOT_IMPLEMENTED_ASSERT();
        EXPECT_EQ(closer.acted(), c.bShown) << c.mode;
        if (c.bShown) {
            EXPECT_EQ(closer.seenText(), QStringLiteral("Not implemented yet. "));
            EXPECT_EQ(icon, QMessageBox::Warning);
        }
    }
    qunsetenv("QM_NOT_IMPLEMENTED");

    // A worker cannot show a box: it logs and goes on, with no box on the GUI thread either.
    test::ModalCloser closer;
    std::thread worker([] { QM_NOT_IMPLEMENTED_ASSERT(); });
    // Joining first means that whatever the worker might have queued is already there when the
    // events are processed, so a late box could not be missed.
    worker.join();
    QApplication::processEvents();
    EXPECT_FALSE(closer.acted());
}

TEST(NotImplementedBoxTest, ScriptRunnerShowsTheBoxForEachOperation)
{
    int boxes = 0;
    // One named function shared by the three closers below, so that all of them add to the same
    // count.
    std::function<void(QWidget*)> closeAndCount = [&](QWidget* pModal) {
        ++boxes;
        test::ModalCloser::closeWidget(pModal);
    };
    std::unique_ptr<CScriptRunner> pRunner;
    {
        test::ModalCloser closer(closeAndCount);
        pRunner = std::make_unique<CScriptRunner>(nullptr);
    }
    {
        test::ModalCloser closer(closeAndCount);
        EXPECT_FALSE(pRunner->Run("setup"));
    }
    {
        // The runner is deleted inside the closer's scope, because its destructor shows a box too
        // and that one also needs closing.
        test::ModalCloser closer(closeAndCount);
        pRunner.reset();
    }
    EXPECT_EQ(boxes, 3);
}

} // namespace
} // namespace qm
