/*
 * Tests CWnd, the window object bound to a Qt widget, through its whole life: creation, child
 * lookup, text, geometry, style, parent links, destruction, and the timers and tasks that call
 * into it. The link runs both ways, since the window holds the widget and the widget's "CWnd"
 * property leads back, so most tests attach first and detach before their locals die. Widgets are
 * deleted through Qt's deferred deletion, which the tests must deliver themselves. Small
 * subclasses record the calls they receive, and a form fixture supplies one control of many kinds.
 */
#include "framework/windows/wnd.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/windowfunctions.h"
#include "framework/windows/wndtimer.h"

#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>

#include <atomic>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace qm {

namespace {

// An edit wrapper as the controls layer registers one; counts its deletions.
class CWndTestEdit : public CWnd
{
public:
    // Static because the wrappers are made and deleted inside CWnd, out of the test's reach. The
    // value survives from test to test, so SetUp sets it back to 0.
    static int s_nDeleted;
    ~CWndTestEdit() override { ++s_nDeleted; }
};
int CWndTestEdit::s_nDeleted = 0;

// Delivers the pending deleteLater requests of all objects. They have to be asked for by type,
// because processEvents called without a running event loop leaves them queued.
void WndTestProcessDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A form as a dialog's Designer file makes it: controls with ids and kinds, bound to a window.
class WndFormTest : public ::testing::Test
{
protected:
    // Builds the controls first and attaches the window last. The ids are what the tests use to
    // reach the controls, and for most of them the kind is left to follow from the widget's class.
    void SetUp() override
    {
        RegisterControlWrapper(kind::Edit, [] { return static_cast<CWnd*>(new CWndTestEdit); });
        CWndTestEdit::s_nDeleted = 0;
        edit = new QLineEdit(&form);
        CWnd::SetControlId(edit, 100);
        progress = new QProgressBar(&form);
        CWnd::SetControlId(progress, 101);
        table = new QTableWidget(&form);
        CWnd::SetControlId(table, 102);
        plain = new QWidget(&form);
        CWnd::SetControlId(plain, 103);
        check = new QCheckBox("Loop", &form);
        CWnd::SetControlId(check, 300);
        label = new QLabel(&form);
        CWnd::SetControlId(label, 301);
        group = new QGroupBox(&form);
        CWnd::SetControlId(group, 302);
        button = new QPushButton(&form);
        CWnd::SetControlId(button, 303);
        combo = new QComboBox(&form);
        combo->addItems({ "Piano", "Organ" });
        CWnd::SetControlId(combo, 304);
        editCombo = new QComboBox(&form);
        editCombo->setEditable(true);
        // Names its kind outright, unlike the plain combo box above, which leaves it to the widget
        // class.
        CWnd::SetControlId(editCombo, 305, kind::EditComboBox);
        for (int i = 0; i < 3; ++i) {
            radios[i] = new QRadioButton(&form);
            // Consecutive ids 310 to 312, because CheckRadioButton works on a range of ids.
            CWnd::SetControlId(radios[i], UINT(310 + i));
        }
        wnd.Attach(&form);
    }
    // Destroys the window while the form is still alive and then takes the edit factory out again,
    // since the registration is global and would otherwise reach into other tests.
    void TearDown() override
    {
        wnd.DestroyWindow();
        RegisterControlWrapper(kind::Edit, nullptr);
    }

    // Declared before wnd, so it is destroyed after it. The form owns the widgets behind the
    // pointers below through Qt's parent link, and nothing here deletes them.
    QWidget form;
    CWnd wnd;
    QLineEdit* edit;
    QProgressBar* progress;
    QTableWidget* table;
    QWidget* plain;
    QCheckBox* check;
    QLabel* label;
    QGroupBox* group;
    QPushButton* button;
    QComboBox* combo;
    QComboBox* editCombo;
    QRadioButton* radios[3];
};

TEST_F(WndFormTest, ControlIdsAndKindsFollowTheWidgetClass)
{
    // The style column is what a control reads as before any style was stored: WS_CHILD for most
    // kinds, 0x200 for both kinds of combo box.
    const struct
    {
        QWidget* pWidget;
        UINT nKind;
        LONG style;
    } cases[] = {
        { edit, kind::Edit, LONG(WS_CHILD) },
        { progress, kind::ProgressBar, LONG(WS_CHILD) },
        { table, kind::ListCtrl, LONG(WS_CHILD) },
        { plain, kind::Widget, LONG(WS_CHILD) },
        { check, kind::CheckBox, LONG(WS_CHILD) },
        { label, kind::Static, LONG(WS_CHILD) },
        { group, kind::GroupBox, LONG(WS_CHILD) },
        { button, kind::Button, LONG(WS_CHILD) },
        { combo, kind::ComboBox, 0x200 },
        { editCombo, kind::EditComboBox, 0x200 },
        { radios[0], kind::RadioButton, LONG(WS_CHILD) },
    };
    for (const auto& c : cases) {
        ControlID id;
        ASSERT_EQ(GetControlIDProperty(c.pWidget, id), 0);
        EXPECT_EQ(id.nKind, c.nKind) << c.pWidget->metaObject()->className();
        EXPECT_EQ(GetWindowLong(c.pWidget, GWL_STYLE), c.style) << c.pWidget->metaObject()->className();
    }
}

TEST_F(WndFormTest, GetDlgItemWrapsOnceByKind)
{
    CWnd* pEdit = wnd.GetDlgItem(100);
    ASSERT_NE(pEdit, nullptr);
    // The wrapper comes from the factory registered in SetUp. A second lookup must return the same
    // object, or two windows would claim one widget.
    EXPECT_NE(dynamic_cast<CWndTestEdit*>(pEdit), nullptr);
    EXPECT_EQ(wnd.GetDlgItem(100), pEdit);
    EXPECT_EQ(pEdit->GetSafeHwnd(), edit);
    EXPECT_EQ(CWnd::FromHandle(edit), pEdit);
    EXPECT_EQ(pEdit->GetParent(), &wnd);
    EXPECT_EQ(pEdit->GetKind(), kind::Edit);
    EXPECT_TRUE(pEdit->IsTemporary());
    EXPECT_EQ(pEdit->GetDlgCtrlID(), 100);

    // Progress bars and tables get no wrapper; any other widget a plain window.
    EXPECT_EQ(wnd.GetDlgItem(101), nullptr);
    EXPECT_EQ(wnd.GetDlgItem(102), nullptr);
    CWnd* pPlain = wnd.GetDlgItem(103);
    ASSERT_NE(pPlain, nullptr);
    // typeid on a reference gives the class of the real object, so this accepts exactly CWnd,
    // where a dynamic_cast would also let a derived wrapper pass.
    const CWnd& plainWnd = *pPlain;
    EXPECT_EQ(typeid(plainWnd), typeid(CWnd));
    EXPECT_EQ(wnd.GetDlgItem(999), nullptr);

    QWidget* hWnd = nullptr;
    // This form hands out the widget itself instead of its wrapper.
    wnd.GetDlgItem(100, &hWnd);
    EXPECT_EQ(hWnd, edit);
}

TEST_F(WndFormTest, SetDlgCtrlIDMovesTheChild)
{
    CWnd* pEdit = wnd.GetDlgItem(100);
    ASSERT_NE(pEdit, nullptr);
    // Answers the old id. The parent's child map must be re-keyed together with the widget's
    // stored id: 200 finds the same wrapper, 100 finds nothing, and the kind stays Edit.
    EXPECT_EQ(pEdit->SetDlgCtrlID(200), 100);
    EXPECT_EQ(wnd.GetDlgItem(200), pEdit);
    EXPECT_EQ(wnd.GetDlgItem(100), nullptr);
    ControlID id;
    GetControlIDProperty(edit, id);
    EXPECT_EQ(id, (ControlID { 200, kind::Edit }));
    EXPECT_EQ(wnd.GetChildId(pEdit), 200u);

    // A window that is not a control keeps a plain number.
    CWnd top;
    QWidget topWidget;
    top.Attach(&topWidget);
    // The first call answers 0 because no number was set before; the second answers the 59648
    // stored by the first. Neither turns the widget into a control, as the last check shows.
    EXPECT_EQ(top.SetDlgCtrlID(59648), 0);
    EXPECT_EQ(top.SetDlgCtrlID(7), 59648);
    EXPECT_EQ(top.GetDlgCtrlID(), 7);
    EXPECT_TRUE(IsViewWindow(&topWidget));
}

TEST_F(WndFormTest, DestroyingDeletesTemporaryWrappersOnly)
{
    CWnd* pTemporary = wnd.GetDlgItem(100);
    ASSERT_NE(pTemporary, nullptr);
    CWnd borrowed;
    // Binds a window the test owns to the check box. It must not count as temporary, because
    // destroying the parent would then delete an object on the stack.
    ASSERT_TRUE(borrowed.SubclassDlgItem(300, &wnd));
    EXPECT_EQ(wnd.GetDlgItem(300), &borrowed);
    EXPECT_FALSE(borrowed.IsTemporary());

    EXPECT_FALSE(wnd.DestroyWindow()); // the form's widget is borrowed, not deleted
    // One deletion, for the wrapper made by the lookup of id 100. The borrowed window survives but
    // loses its widget, its parent and its way back from the widget.
    EXPECT_EQ(CWndTestEdit::s_nDeleted, 1);
    EXPECT_EQ(borrowed.GetSafeHwnd(), nullptr);
    EXPECT_EQ(borrowed.GetParent(), nullptr);
    EXPECT_EQ(CWnd::FromHandle(check), nullptr);
    EXPECT_EQ(CWnd::FromHandle(edit), nullptr);
    EXPECT_TRUE(wnd.GetChildMap().empty());
    // Delivers deferred deletions first, so a wrongly requested deletion of the edit would show in
    // the next check.
    WndTestProcessDeletes();
    EXPECT_NE(form.findChild<QLineEdit*>(), nullptr); // widgets stay with their owner
}

TEST_F(WndFormTest, DestructorDeletesTemporaryWrappersAndUnlinksFromItsParent)
{
    auto* pInner = new CWnd;
    // Registers the window under id 103 of wnd. Deleting it must take that entry out again, or
    // FindChild would return a dead pointer.
    ASSERT_TRUE(pInner->SubclassDlgItem(103, &wnd));
    CWnd* pTemporary = pInner->GetDlgItem(100); // not a descendant of the plain widget
    EXPECT_EQ(pTemporary, nullptr);
    delete pInner;
    EXPECT_EQ(wnd.FindChild(103), nullptr);

    {
        // Declared before its widget, so at the end of the scope the widget and its edit die first
        // and the window after them. The temporary wrapper of the edit must still be deleted, and
        // just once.
        CWnd scoped;
        QWidget inner;
        auto* pEdit = new QLineEdit(&inner);
        CWnd::SetControlId(pEdit, 5);
        scoped.Attach(&inner);
        ASSERT_NE(scoped.GetDlgItem(5), nullptr);
    }
    EXPECT_EQ(CWndTestEdit::s_nDeleted, 1);
}

TEST_F(WndFormTest, SetWindowPosOfAControlKeepsWhatTheFlagsExclude)
{
    CWnd* pEdit = wnd.GetDlgItem(100);
    ASSERT_NE(pEdit, nullptr);
    // Each row starts from position 10, 20 and size 100 by 25 and asks for 50, 60 and 70 by 30.
    // SWP_NOMOVE keeps the old position and SWP_NOSIZE the old size, so the last row, without
    // flags, takes both new values.
    const struct
    {
        UINT nFlags;
        QRect expected;
    } cases[] = {
        { SWP_NOMOVE | SWP_NOZORDER, QRect(10, 20, 70, 30) },
        { SWP_NOSIZE, QRect(50, 60, 100, 25) },
        { SWP_NOSIZE | SWP_NOMOVE, QRect(10, 20, 100, 25) },
        { 0, QRect(50, 60, 70, 30) },
    };
    for (const auto& c : cases) {
        // Set again for each row, so that no row depends on what the one before it left behind.
        edit->setGeometry(10, 20, 100, 25);
        EXPECT_TRUE(pEdit->SetWindowPos(&CWnd::wndTop, 50, 60, 70, 30, c.nFlags));
        EXPECT_EQ(edit->geometry(), c.expected) << c.nFlags;
    }
    // The window function reaches the same operation through the handles.
    edit->setGeometry(10, 20, 100, 25);
    EXPECT_TRUE(SetWindowPos(edit, nullptr, 1, 2, 3, 4, SWP_NOSIZE));
    EXPECT_EQ(edit->geometry(), QRect(1, 2, 100, 25));
    EXPECT_FALSE(SetWindowPos(progress, nullptr, 1, 2, 3, 4, 0)); // no window
    EXPECT_FALSE(SetWindowPos(nullptr, nullptr, 1, 2, 3, 4, 0));
}

TEST_F(WndFormTest, CheckDlgButtonIgnoresOtherStatesAndMissingButtonsReadTwo)
{
    int toggles = 0;
    QObject::connect(check, &QCheckBox::toggled, [&] { ++toggles; });
    wnd.CheckDlgButton(300, 1);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(wnd.IsDlgButtonChecked(300), 1u);
    // State 2 is neither checked nor unchecked and is ignored, so the box stays checked from the
    // call before.
    wnd.CheckDlgButton(300, 2);
    EXPECT_TRUE(check->isChecked());
    wnd.CheckDlgButton(300, 0);
    EXPECT_EQ(wnd.IsDlgButtonChecked(300), 0u);
    EXPECT_EQ(toggles, 0); // set with the signals blocked
    EXPECT_EQ(wnd.IsDlgButtonChecked(999), 2u);
    EXPECT_EQ(wnd.IsDlgButtonChecked(100), 2u); // an edit field is no button
    // There is nothing to check here: the call with an unknown id just has to return.
    wnd.CheckDlgButton(999, 1);
}

TEST_F(WndFormTest, CheckRadioButtonChecksExactlyOneOfTheRange)
{
    radios[0]->setChecked(true);
    wnd.CheckRadioButton(310, 312, 312);
    EXPECT_FALSE(radios[0]->isChecked());
    EXPECT_FALSE(radios[1]->isChecked());
    EXPECT_TRUE(radios[2]->isChecked());
    // The range is now 310 to 311, so the button with id 312 keeps its mark. Qt makes radio
    // buttons of one parent exclusive by default, so two marked buttons show that the id range
    // decides and not that grouping.
    wnd.CheckRadioButton(310, 311, 310);
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_TRUE(radios[2]->isChecked()); // outside the range
}

TEST_F(WndFormTest, WindowTextByKind)
{
    // Ten characters but eleven bytes, because the umlaut takes two in UTF-8; the length 11
    // expected below therefore counts bytes. The hex escape ends at the g, which is no hex digit.
    const char* const text = "Fl\xC3\xBCgelhorn"; // UTF-8
    const struct
    {
        int nID;
        bool bSettable;
        bool bReadable;
    } cases[] = {
        { 100, true, true }, // line edit
        { 301, true, true }, // label
        { 302, true, true }, // group box title
        { 303, true, true }, // push button
        { 305, true, true }, // editable combo box
        { 304, false, true }, // plain combo box: its current item only
        { 300, true, false }, // check box: settable, not read
        { 103, false, false }, // other widgets have no text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nID);
        wnd.SetDlgItemText(c.nID, text);
        // Filled beforehand, so the empty result expected for kinds without readable text proves
        // that the string is cleared and not just left alone.
        CString result("unchanged");
        const int nLength = wnd.GetDlgItemText(c.nID, result);
        if (c.bReadable && c.bSettable) {
            EXPECT_STREQ(result, text);
            EXPECT_EQ(nLength, 11);
        } else if (c.bReadable) {
            // A combo box selects its first item when it is filled, and setting a text leaves that
            // choice alone, so the answer stays "Piano".
            EXPECT_STREQ(result, "Piano");
        } else {
            EXPECT_STREQ(result, "");
        }
    }
    // The check box gives no text through the window, so the widget itself is asked whether the
    // new text arrived.
    EXPECT_EQ(check->text(), QString::fromUtf8(text));

    // The window's own title for a view window.
    wnd.SetWindowText("Score 1");
    CString title;
    wnd.GetWindowText(title);
    EXPECT_STREQ(title, "Score 1");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Score 1"));
}

TEST_F(WndFormTest, SettingTextBlocksTheSignalsAndNumbersUseAtoi)
{
    int changes = 0;
    QObject::connect(edit, &QLineEdit::textChanged, [&] { ++changes; });
    // The parameter is unsigned, but the number is written and read back as signed: -12 passes
    // through UINT and appears as "-12".
    wnd.SetDlgItemInt(100, UINT(-12));
    EXPECT_EQ(edit->text(), QStringLiteral("-12"));
    EXPECT_EQ(int(wnd.GetDlgItemInt(100)), -12);
    edit->setText("1-2");
    // Reading stops at the first character that cannot continue the number, so "1-2" gives 1.
    EXPECT_EQ(int(wnd.GetDlgItemInt(100)), 1);
    // Starts as TRUE, so the check shows that a missing control sets it to FALSE.
    BOOL bTrans = TRUE;
    EXPECT_EQ(wnd.GetDlgItemInt(999, &bTrans), 0u);
    EXPECT_FALSE(bTrans);
    EXPECT_EQ(changes, 1); // only the direct setText
    EXPECT_FALSE(edit->signalsBlocked());
}

TEST(WndTest, ShowWindowMaximizeAndRestore)
{
    QWidget top;
    CWnd wnd;
    wnd.Attach(&top);
    // Shown first, so that the frame (2 pixels each side on the offscreen platform) is known.
    wnd.ShowWindow(SW_SHOW);
    // MoveWindow takes a position and a size, GetWindowRect answers edges: 100 + 300 = 400 and 120
    // + 200 = 320.
    wnd.MoveWindow(100, 120, 300, 200);
    CRect before;
    wnd.GetWindowRect(&before);
    EXPECT_EQ(before, CRect(100, 120, 400, 320));

    EXPECT_TRUE(wnd.ShowWindow(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(wnd.IsZoomed());
    // Restoring has to bring back the rectangle from before the maximise, which is compared with
    // the saved one below.
    EXPECT_TRUE(wnd.ShowWindow(SW_RESTORE));
    EXPECT_FALSE(wnd.IsZoomed());
    CRect after;
    wnd.GetWindowRect(&after);
    EXPECT_EQ(after, before);

    EXPECT_TRUE(wnd.ShowWindow(SW_HIDE));
    EXPECT_FALSE(wnd.IsWindowVisible());
    // A show command that is not handled answers FALSE.
    EXPECT_FALSE(wnd.ShowWindow(10));

    // A restore before any maximise keeps the place.
    QWidget other;
    CWnd fresh;
    fresh.Attach(&other);
    fresh.MoveWindow(10, 10, 50, 50);
    EXPECT_TRUE(fresh.ShowWindow(SW_RESTORE));
    CRect place;
    fresh.GetWindowRect(&place);
    EXPECT_EQ(place, CRect(10, 10, 60, 60));
}

// Records which painting request reached the window.
class CWndUpdateRecorder : public CWnd
{
public:
    void UpdateRect(const CRect& rect) override { calls.push_back(rect); }
    // Adds a rectangle that no caller passes in, so a request for the whole window can be told
    // from a partial one in the same list.
    void Update() override { calls.push_back(CRect(-1, -1, -1, -1)); }
    std::vector<CRect> calls;
};

// Invalidating a part asks for that part, a whole window (or no rectangle) for the whole; a
// window without widget asks for nothing.
TEST(WndTest, InvalidationReachesUpdateOrUpdateRect)
{
    QWidget top;
    CWndUpdateRecorder wnd;
    wnd.Attach(&top);
    const CRect part(1, 2, 30, 40);
    wnd.InvalidateRect(&part);
    wnd.InvalidateRect(nullptr);
    wnd.Invalidate();
    wnd.UpdateWindow();
    const CRect whole(-1, -1, -1, -1);
    // One partial request, then three for the whole window: from the null rectangle, from
    // Invalidate and from UpdateWindow.
    EXPECT_EQ(wnd.calls, (std::vector<CRect> { part, whole, whole, whole }));
    wnd.Detach();

    CWndUpdateRecorder bare;
    bare.Invalidate();
    EXPECT_TRUE(bare.calls.empty());
}

// A widget's window is found through its "CWnd" property, whatever pointer type the property holds;
// an object without one has none. The window states follow the widget.
TEST(WndTest, WindowOfAnObjectAndTheWidgetStates)
{
    QWidget top;
    CWnd wnd;
    wnd.Attach(&top);
    EXPECT_EQ(CWnd::GetCWndFromObject(&top), &wnd);
    QObject plain;
    EXPECT_EQ(CWnd::GetCWndFromObject(&plain), nullptr);
    // Stored as a plain void pointer on an object that is no widget, a form of the property that
    // has to be understood as well.
    plain.setProperty("CWnd", QVariant::fromValue(static_cast<void*>(&wnd)));
    EXPECT_EQ(CWnd::FromHandle(&plain), &wnd);

    wnd.ShowWindow(SW_SHOW);
    EXPECT_FALSE(wnd.IsIconic());
    wnd.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(wnd.IsIconic());
    EXPECT_EQ(wnd.GetExStyle(), DWORD(GetWindowLong(&top, GWL_EXSTYLE)));
    // Detaching must clear the property too, or the widget would keep leading to a window that is
    // no longer bound to it.
    wnd.Detach();
    EXPECT_EQ(CWnd::GetCWndFromObject(&top), nullptr);
}

// The top parent is active when Qt's active window is its last active popup, that is itself.
TEST(WndTest, TopParentIsActiveWhenItIsTheActiveWindow)
{
    QWidget first;
    QWidget second;
    CWnd firstWnd;
    CWnd secondWnd;
    firstWnd.Attach(&first);
    secondWnd.Attach(&second);
    first.show();
    second.show();
    first.activateWindow();
    // Activation arrives through the event queue and not from the call itself, so up to 50 rounds
    // of events are allowed before giving up.
    for (int pass = 0; pass < 50 && QApplication::activeWindow() != &first; ++pass)
        QCoreApplication::processEvents();
    if (QApplication::activeWindow() != &first)
        GTEST_SKIP() << "the platform does not activate windows";
    EXPECT_EQ(firstWnd.GetLastActivePopup(), &firstWnd);
    EXPECT_TRUE(firstWnd.IsTopParentActive());
    // A window that is not the active one has no last active popup at all, so its top parent
    // cannot count as active.
    EXPECT_EQ(secondWnd.GetLastActivePopup(), nullptr);
    EXPECT_FALSE(secondWnd.IsTopParentActive());
    firstWnd.Detach();
    secondWnd.Detach();
}

// The default hit test knows only the client area of a control; the child lookup answers a
// descendant's permanent window by id for every kind of request but 1.
TEST(WndTest, DefaultHitTestAndChildLookup)
{
    QWidget form;
    form.resize(200, 100);
    auto* pEdit = new QLineEdit(&form);
    pEdit->setGeometry(10, 10, 80, 20);
    CWnd::SetControlId(pEdit, 41, kind::Edit);
    form.show();
    CWnd formWnd;
    formWnd.Attach(&form);
    CWnd editWnd;
    editWnd.Attach(pEdit);

    // The edit is 80 pixels wide, so x = 5 lies inside it and x = 85 just past its right edge. Hit
    // tests take screen coordinates, hence the mapping.
    const QPoint inside = pEdit->mapToGlobal(QPoint(5, 5));
    const QPoint outside = pEdit->mapToGlobal(QPoint(85, 5));
    EXPECT_EQ(editWnd.OnNcHitTest(CPoint(inside.x(), inside.y())), UINT(HTCLIENT));
    EXPECT_EQ(editWnd.OnNcHitTest(CPoint(outside.x(), outside.y())), UINT(HTNOWHERE));
    EXPECT_EQ(formWnd.OnNcHitTest(CPoint(inside.x(), inside.y())), UINT(HTNOWHERE)) << "not a control";

    // Kind 0 finds the control by its id 41, kind 1 answers nothing for that same id, and kind 2
    // is asked for an id that does not exist.
    AFX_CHILDQUERY query;
    query.nKind = 0;
    query.nID = 41;
    EXPECT_EQ(formWnd.OnQueryChild(&query), &editWnd);
    query.nKind = 1;
    EXPECT_EQ(formWnd.OnQueryChild(&query), nullptr);
    query.nKind = 2;
    query.nID = 42;
    EXPECT_EQ(formWnd.OnQueryChild(&query), nullptr);
    EXPECT_EQ(formWnd.OnQueryChild(nullptr), nullptr);
    editWnd.Detach();
    formWnd.Detach();
}

TEST(WndTest, ShowNoActivateShowsWithoutActivating)
{
    // The offscreen platform activates every window it shows, so the test looks at what the
    // window asks for when it is shown.
    for (int nCmdShow : { SW_SHOWNOACTIVATE, SW_SHOWNA, SW_SHOWMINNOACTIVE }) {
        QWidget other;
        bool bAskedNotToActivate = false;
        auto* pFilter = new LambdaEventFilter(&other);
        // Looks at the attribute while the show event is being delivered, because by the time
        // ShowWindow returns it has been cleared again. Answering false lets the event go on to
        // the widget.
        pFilter->AddHandler(QEvent::Show, [&](QObject*, QEvent*) {
            bAskedNotToActivate = other.testAttribute(Qt::WA_ShowWithoutActivating);
            return false;
        });
        other.installEventFilter(pFilter);
        CWnd wnd;
        wnd.Attach(&other);
        EXPECT_TRUE(wnd.ShowWindow(nCmdShow)) << nCmdShow;
        EXPECT_TRUE(other.isVisible()) << nCmdShow;
        EXPECT_TRUE(bAskedNotToActivate) << nCmdShow;
        EXPECT_EQ(other.isMinimized(), nCmdShow == SW_SHOWMINNOACTIVE) << nCmdShow;
        EXPECT_FALSE(other.testAttribute(Qt::WA_ShowWithoutActivating)) << nCmdShow;
        wnd.Detach();
    }
}

// The insert-after markers are four distinct windows bound to no widget: their handle values are
// not widgets, so nothing may reach a widget through them. New frames start on the default rectangle.
TEST(WndTest, InsertAfterMarkersAndTheDefaultFrameRectangle)
{
    const CWnd* markers[] = { &CWnd::wndTop, &CWnd::wndBottom, &CWnd::wndTopMost, &CWnd::wndNoTopMost };
    for (const CWnd* pMarker : markers) {
        EXPECT_EQ(pMarker->GetSafeHwnd(), nullptr);
        EXPECT_EQ(pMarker->GetParent(), nullptr);
    }
    // A set drops equal pointers, so a size of 4 proves that the markers are different objects.
    EXPECT_EQ(std::set<const CWnd*>(std::begin(markers), std::end(markers)).size(), 4u);
    EXPECT_EQ(kAfxDefaultFrameRect, CRect(400, 400, 800, 800));
}

TEST(WndTest, WindowWithoutWidgetAnswersNothing)
{
    CWnd wnd;
    // The note goes to the verbose log, never to the standard output.
    InitLogging(LoggingSettings(), { "test", "--v=1" });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(wnd.ShowWindow(SW_SHOW));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("CWnd::ShowWindow() : not a window"), std::string::npos);
    ShutdownLogging();
    EXPECT_FALSE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.GetDlgItem(1), nullptr);
    EXPECT_EQ(wnd.GetDlgCtrlID(), 0);
    EXPECT_FALSE(wnd.Attach(nullptr));
    EXPECT_FALSE(wnd.BindWidgetProperty());
    // Holds values beforehand, so the comparison shows that a window without widget empties the
    // rectangle.
    CRect client(1, 2, 3, 4);
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect());
    EXPECT_FALSE(wnd.RedrawWindow());
    EXPECT_EQ(wnd.GetParentFrame(), nullptr);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 0);
    // The answer without a scroll bar is 1, not a former position; reading the position answers 0.
    EXPECT_EQ(wnd.SetScrollPos(SB_VERT, 5), 1);
    EXPECT_FALSE(wnd.SetScrollInfo(SB_VERT, nullptr));
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
}

TEST(WndTest, BindWidgetPropertyLinksTheWidgetBackToItsWindow)
{
    QWidget widget;
    CWnd first;
    CWnd second;
    ASSERT_TRUE(first.Attach(&widget));
    // The widget has one property, so the later window takes over the way back, although the first
    // window still holds the widget.
    ASSERT_TRUE(second.Attach(&widget));
    EXPECT_EQ(CWnd::FromHandle(&widget), &second);
    EXPECT_TRUE(first.BindWidgetProperty());
    EXPECT_EQ(CWnd::FromHandle(&widget), &first);
    // Detaching the first window clears the property. The second kept its own pointer to the
    // widget and can therefore bind it again below, while the first no longer can.
    EXPECT_EQ(first.Detach(), &widget);
    EXPECT_EQ(CWnd::FromHandle(&widget), nullptr);
    EXPECT_FALSE(first.BindWidgetProperty());
    EXPECT_TRUE(second.BindWidgetProperty());
    EXPECT_EQ(CWnd::FromHandle(&widget), &second);
}

TEST(WndTest, AParentDestroyedFirstLeavesNoDanglingPointers)
{
    auto* pParent = new CWnd;
    CWnd child;
    // Sets up each place that can point to the parent: the child's parent link, the child map, the
    // main window and the mouse capture. Deleting the parent has to clear what would be left
    // pointing at it.
    child.SetParentWnd(pParent);
    pParent->RegisterChild(3, &child);
    AfxGetModuleState()->m_pMainWnd = pParent;
    pParent->SetCapture();
    delete pParent;
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetTopLevelParent(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    child.SetParentWnd(&child); // a window is never its own parent
    EXPECT_EQ(child.GetParent(), nullptr);
}

// A window class with cleanup steps of its own, and one derived from it with more.
struct WndCleanupCounts
{
    // Counted apart from nDestroy because PreDetachWidget is only required to run at least once,
    // while the destroy steps must run exactly once.
    int nPreDetach = 0;
    int nDestroy = 0;
    int nDerivedDestroy = 0;
};

class WndCountingCleanup : public CWnd
{
public:
    explicit WndCountingCleanup(WndCleanupCounts& counts)
        : m_counts(counts)
    {
    }
    // While a destructor runs, virtual calls no longer reach classes derived from it. CWnd's own
    // destructor would thus miss these overrides, so the cleanup is started here, while they still
    // apply.
    ~WndCountingCleanup() override { DestroyOnDelete(); }
    // Makes the window responsible for its widget, as a widget that was merely attached would not
    // be deleted with it.
    void OwnWidget() { m_bOwnsWidget = TRUE; }
    void PreDetachWidget() override { ++m_counts.nPreDetach; }
    void OnDestroy() override
    {
        ++m_counts.nDestroy;
        CWnd::OnDestroy();
    }

protected:
    // Refers to counters outside the object, so they can still be read after the window has been
    // deleted.
    WndCleanupCounts& m_counts;
};

class WndCountingCleanupDerived : public WndCountingCleanup
{
public:
    using WndCountingCleanup::WndCountingCleanup;
    // Runs before the base destructor, while the OnDestroy of this class is still reached. The
    // base destructor then calls DestroyOnDelete again and must find the work done: nDestroy is
    // expected to be 1.
    ~WndCountingCleanupDerived() override { DestroyOnDelete(); }
    void OnDestroy() override
    {
        ++m_counts.nDerivedDestroy;
        WndCountingCleanup::OnDestroy();
    }
};

TEST(WndTest, DeletingAWindowRunsTheDerivedCleanupAsDestroyingDoes)
{
    // Runs one life cycle and returns the counts. With bDestroyFirst the window is destroyed and
    // then deleted, without it just deleted; both ways must give the same numbers.
    const auto run = [](bool bDestroyFirst, bool bDerived) {
        WndCleanupCounts counts;
        auto* pWidget = new QWidget;
        WndCountingCleanup* pWnd
            = bDerived ? new WndCountingCleanupDerived(counts) : new WndCountingCleanup(counts);
        pWnd->Attach(pWidget);
        pWnd->OwnWidget();
        // Turns null when the widget dies, which makes the deletion visible once the deferred
        // deletions have been delivered.
        QPointer<QWidget> widget(pWidget);
        if (bDestroyFirst)
            pWnd->DestroyWindow();
        delete pWnd;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(widget.isNull()) << bDestroyFirst << bDerived;
        return counts;
    };
    for (bool bDerived : { false, true }) {
        const WndCleanupCounts destroyed = run(true, bDerived);
        const WndCleanupCounts deleted = run(false, bDerived);
        EXPECT_EQ(destroyed.nDestroy, 1) << bDerived;
        EXPECT_EQ(destroyed.nDerivedDestroy, bDerived ? 1 : 0);
        EXPECT_GE(destroyed.nPreDetach, 1);
        EXPECT_EQ(deleted.nDestroy, destroyed.nDestroy) << bDerived;
        EXPECT_EQ(deleted.nDerivedDestroy, destroyed.nDerivedDestroy) << bDerived;
        EXPECT_EQ(deleted.nPreDetach, destroyed.nPreDetach) << bDerived;
    }
}

TEST(WndTest, ModifyStyleReportsWhetherItChanged)
{
    QWidget form;
    auto* pEdit = new QLineEdit(&form);
    CWnd::SetControlId(pEdit, 1);
    CWnd wnd;
    wnd.Attach(pEdit);
    EXPECT_EQ(wnd.GetStyle(), DWORD(WS_CHILD));
    EXPECT_TRUE(wnd.ModifyStyle(0, WS_VISIBLE | WS_TABSTOP));
    EXPECT_EQ(wnd.GetStyle(), DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    // WS_BORDER was not set and WS_TABSTOP already was, so nothing changes and the answer is
    // FALSE.
    EXPECT_FALSE(wnd.ModifyStyle(WS_BORDER, WS_TABSTOP));
    EXPECT_TRUE(wnd.ModifyStyle(WS_VISIBLE, 0, SWP_FRAMECHANGED));
    EXPECT_EQ(wnd.GetStyle(), DWORD(WS_CHILD | WS_TABSTOP));
    EXPECT_TRUE(wnd.ModifyStyleEx(0, WS_EX_CLIENTEDGE));
    // The extended style has a property of its own with the same byte order: WS_EX_CLIENTEDGE is
    // 0x200, so the second byte is 2.
    EXPECT_EQ(pEdit->property("CPES").toByteArray(), QByteArray("\x00\x02\x00\x00", 4));
}

// A window whose modal-loop state a test can set, whose frame answer is chosen and whose
// end-of-life hook is counted.
class CWndTestProbe : public CWnd
{
public:
    // Sets the flag a running modal loop would have, so EndModalLoop can be tested without running
    // one.
    void StartModal() { m_nFlags |= WF_CONTINUEMODAL; }
    DWORD Flags() const { return m_nFlags; }
    BOOL IsFrameWnd() const override { return bFrame; }
    void PostNcDestroy() override { ++nPostNcDestroy; }
    // Offers a bar for the vertical direction alone, so the same window also covers the case of a
    // missing bar.
    CScrollBar* GetScrollBarCtrl(int nBar) const override { return nBar == SB_VERT ? pVertical : nullptr; }

    bool bFrame = false;
    int nPostNcDestroy = 0;
    CScrollBar* pVertical = nullptr;
};

TEST(WndTest, EndModalLoopStoresTheResultAndEndsARunningLoopOnce)
{
    CWndTestProbe wnd;
    EXPECT_FALSE(wnd.ContinueModal());
    // No loop is running, yet the result is stored. The flag stays clear, so ending a loop early
    // does not start one.
    wnd.EndModalLoop(4);
    EXPECT_EQ(wnd.GetModalResult(), 4);
    EXPECT_EQ(wnd.Flags() & WF_CONTINUEMODAL, 0u);

    wnd.StartModal();
    EXPECT_TRUE(wnd.ContinueModal());
    wnd.EndModalLoop(IDCANCEL);
    EXPECT_FALSE(wnd.ContinueModal());
    EXPECT_EQ(wnd.GetModalResult(), IDCANCEL);
}

TEST(WndTest, RepositionBarsAnswersOnlyTheQueryForTheClientArea)
{
    QWidget widget;
    widget.resize(120, 80);
    CWnd wnd;
    wnd.Attach(&widget);
    const CRect given(5, 6, 70, 40);
    const CRect untouched(1, 2, 3, 4);
    // Flag value 1 asks for the client area: the given rectangle comes back or, without one, the
    // widget's own 120 by 80. Without stretching the answer is an empty rectangle, and flag values
    // 0 and 2 leave the output as it was.
    const struct
    {
        UINT nFlags;
        const CRect* pClient;
        BOOL bStretch;
        CRect expected;
    } cases[] = {
        { 1, &given, TRUE, given },
        { 1 | 0x8000, nullptr, TRUE, CRect(0, 0, 120, 80) },
        { 1, &given, FALSE, CRect(0, 0, 0, 0) },
        { 0, &given, TRUE, untouched },
        { 2, &given, TRUE, untouched },
    };
    for (const auto& c : cases) {
        // Starts from a rectangle that none of the answers equals, so a row that expects no write
        // can really tell.
        CRect out = untouched;
        wnd.RepositionBars(0, 0xFFFF, 0, c.nFlags, &out, c.pClient, c.bStretch);
        EXPECT_EQ(out, c.expected) << c.nFlags << " stretch " << c.bStretch;
    }
    wnd.Detach();
}

TEST(WndTest, ScrollBarCallsReachTheBarControlOrAnswerTheirDefaults)
{
    QWidget widget;
    auto* pBarWidget = new QScrollBar(Qt::Vertical, &widget);
    CWnd::SetControlId(pBarWidget, 50);
    CScrollBar bar;
    bar.Attach(pBarWidget);
    CWndTestProbe wnd;
    wnd.Attach(&widget);
    wnd.pVertical = &bar;

    wnd.SetScrollRange(SB_VERT, 0, 40);
    wnd.SetScrollPos(SB_VERT, 12);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 12);
    EXPECT_EQ(wnd.GetScrollLimit(SB_VERT), 40);
    // Hiding does not make the bar invisible here: its range collapses to 0 to 0 and the widget is
    // disabled. Showing it again enables the widget.
    wnd.ShowScrollBar(SB_BOTH, FALSE);
    int nMin = -1;
    int nMax = -1;
    bar.GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(nMin, 0);
    EXPECT_EQ(nMax, 0);
    EXPECT_FALSE(pBarWidget->isEnabled());
    wnd.ShowScrollBar(SB_VERT, TRUE);
    EXPECT_TRUE(pBarWidget->isEnabled());

    // The horizontal bar has no control.
    EXPECT_EQ(wnd.GetScrollPos(SB_HORZ), 0);
    EXPECT_EQ(wnd.SetScrollPos(SB_HORZ, 5), 1);
    EXPECT_EQ(wnd.GetScrollLimit(SB_HORZ), 0);
    SCROLLINFO info {};
    EXPECT_FALSE(wnd.SetScrollInfo(SB_HORZ, &info));
    // These two have no answer to check; without a bar they just have to return.
    wnd.SetScrollRange(SB_HORZ, 0, 9);
    wnd.ShowScrollBar(SB_HORZ, FALSE);

    wnd.Detach();
    bar.Detach();
}

TEST(WndTest, DescendantWindowsAreFoundDepthFirstAndPermanentOnesWhenAsked)
{
    QWidget form;
    // The panel has no id and holds the first edit with id 9, and a second edit with the same id
    // follows directly under the form. The search has to go into the panel before it looks at the
    // later sibling.
    auto* pPanel = new QWidget(&form);
    auto* pInner = new QLineEdit(pPanel);
    CWnd::SetControlId(pInner, 9);
    auto* pLater = new QLineEdit(&form);
    CWnd::SetControlId(pLater, 9);
    CWnd formWnd;
    formWnd.Attach(&form);
    EXPECT_EQ(formWnd.GetDescendantWindow(9, TRUE), nullptr) << "no window is bound yet";
    EXPECT_EQ(formWnd.GetDescendantWindow(8, FALSE), nullptr);

    CWnd laterWnd;
    laterWnd.Attach(pLater);
    // The edit in the panel is met first but has no window yet. Asked for permanent windows, the
    // search passes over it and goes on to the later one.
    EXPECT_EQ(formWnd.GetDescendantWindow(9, TRUE), &laterWnd);
    CWnd innerWnd;
    innerWnd.Attach(pInner);
    EXPECT_EQ(formWnd.GetDescendantWindow(9, TRUE), &innerWnd) << "the panel's child comes first";
    EXPECT_EQ(formWnd.GetDescendantWindow(nullptr, 9, TRUE), nullptr);

    innerWnd.Detach();
    laterWnd.Detach();
    formWnd.Detach();
}

TEST(WndTest, TopLevelFrameIsTheOutermostFrameOfTheParentChain)
{
    QWidget outerWidget;
    QWidget innerWidget;
    QWidget viewWidget;
    CWndTestProbe outer;
    outer.bFrame = true;
    outer.Attach(&outerWidget);
    CWndTestProbe plain;
    plain.Attach(&innerWidget);
    // The parent chain is view, inner, plain, outer, with a window that is no frame between the
    // two frames. A search that stopped at the first window that is no frame would miss the outer
    // one.
    plain.SetParentWnd(&outer);
    CWndTestProbe inner;
    inner.bFrame = true;
    inner.Attach(&innerWidget);
    inner.SetParentWnd(&plain);
    CWndTestProbe view;
    view.Attach(&viewWidget);
    view.SetParentWnd(&inner);

    // The nearest frame above the view, while GetTopLevelFrameWnd goes on through the plain window
    // to the outermost one.
    EXPECT_EQ(view.GetParentFrameWnd(), &inner);
    EXPECT_EQ(view.GetTopLevelFrameWnd(), &outer);
    EXPECT_EQ(inner.GetTopLevelFrameWnd(), &outer);
    EXPECT_EQ(outer.GetTopLevelFrameWnd(), &outer) << "a frame without frame ancestors is its own";
    CWndTestProbe loose;
    EXPECT_EQ(loose.GetTopLevelFrameWnd(), nullptr);
    EXPECT_EQ(loose.GetParentFrameWnd(), nullptr);

    view.Detach();
    inner.Detach();
    plain.Detach();
    outer.Detach();
}

TEST(WndTest, RectanglesMapTheirCornerAndKeepTheirSize)
{
    QWidget top;
    top.move(100, 50);
    auto* pChild = new QWidget(&top);
    pChild->move(7, 9);
    CWnd wnd;
    wnd.Attach(pChild);
    const QPoint origin = pChild->mapToGlobal(QPoint(0, 0));

    CPoint point(1, 2);
    wnd.ClientToScreen(&point);
    EXPECT_EQ(point, CPoint(origin.x() + 1, origin.y() + 2));
    wnd.ScreenToClient(&point);
    EXPECT_EQ(point, CPoint(1, 2));

    CRect rect(10, 20, 40, 35);
    // Both corners move by the same offset, so the rectangle stays 30 wide and 15 high.
    wnd.ClientToScreen(&rect);
    EXPECT_EQ(rect, CRect(origin.x() + 10, origin.y() + 20, origin.x() + 40, origin.y() + 35));
    wnd.ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(10, 20, 40, 35));
    wnd.Detach();
}

TEST(WndTest, GeometryRoundTripsThroughItsSavedBytes)
{
    QWidget widget;
    widget.setGeometry(30, 40, 200, 150);
    CWnd wnd;
    wnd.Attach(&widget);
    const QByteArray saved = wnd.SaveGeometry();
    EXPECT_FALSE(saved.isEmpty());
    // Changes the size after saving, so the later check can pass only if the restore really set it
    // back to 200 by 150.
    widget.setGeometry(0, 0, 50, 50);
    EXPECT_TRUE(wnd.RestoreGeometry(saved));
    EXPECT_EQ(widget.size(), QSize(200, 150));
    // Bytes that were not written by a save are refused with FALSE.
    EXPECT_FALSE(wnd.RestoreGeometry(QByteArray("not a geometry")));
    wnd.Detach();

    CWnd empty;
    EXPECT_TRUE(empty.SaveGeometry().isEmpty());
    EXPECT_FALSE(empty.RestoreGeometry(saved));
}

TEST(WndTest, EndOfLifeForgetsTheMainWindowDetachesAndRunsTheLastHook)
{
    QWidget widget;
    CWndTestProbe wnd;
    wnd.Attach(&widget);
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // Remembered and put back at the end, because the module state is shared and this test
    // replaces its main window.
    CWnd* const pFormerMain = pState->m_pMainWnd;
    pState->m_pMainWnd = &wnd;
    // Called directly, without a DestroyWindow before it, so the steps checked below all belong to
    // this one call. The widget itself stays, as it is a local of the test.
    wnd.OnNcDestroy();
    EXPECT_EQ(pState->m_pMainWnd, nullptr);
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(widget.property("CWnd").isValid());
    EXPECT_EQ(wnd.nPostNcDestroy, 1);
    pState->m_pMainWnd = pFormerMain;

    // Without a widget there is nothing to destroy: only the last hook runs.
    CWndTestProbe bare;
    bare.DestroyOrPostNcDestroy();
    EXPECT_EQ(bare.nPostNcDestroy, 1);
}

// --- Creation --------------------------------------------------------------------------------------

class CWndTestControl : public CWnd
{
public:
    // Sets the kind that goes into the control id, so a control made with id 42 reads back as {
    // 42, Edit }.
    CWndTestControl() { m_nKind = kind::Edit; }
    // Hands the new widget over through one of two members. A top-level window fills
    // m_pContainerWidget, and a control fills m_pChildWidget with a child of the parent's widget;
    // the handle of the window follows from which one is set.
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCTSTR, UINT) override
    {
        if (bTopLevel) {
            m_pContainerWidget = new QWidget;
            m_pContainerWidget->setGeometry(rect.ToQRect());
            return TRUE;
        }
        auto* pEdit = new QLineEdit(pParentWidget);
        pEdit->setGeometry(rect.ToQRect());
        m_pChildWidget = pEdit;
        return TRUE;
    }
    // Comes before OnCreate and can change the requested size or refuse the window by answering
    // FALSE. The width it adds here is what OnCreate and OnSize later see.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        cs.cx += nGrow;
        return bAllowCreate;
    }
    // An answer of -1 aborts the creation, although the widget already exists at this point.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override
    {
        log.push_back("create " + std::to_string(lpCreateStruct->cx));
        return nCreateResult;
    }
    void OnSize(UINT nType, int cx, int cy) override
    {
        log.push_back("size " + std::to_string(nType) + " " + std::to_string(cx) + "," + std::to_string(cy));
    }
    void PostNcDestroy() override { log.push_back("post-nc-destroy"); }

    // Keeps the calls in the order they arrive, so a test compares both their order and their
    // arguments.
    std::vector<std::string> log;
    bool bTopLevel = false;
    bool bAllowCreate = true;
    int nCreateResult = 0;
    int nGrow = 0;
};

TEST(WndCreateTest, ControlGetsIdStyleParentAndSize)
{
    QWidget form;
    CWnd parent;
    parent.Attach(&form);
    CWndTestControl control;
    control.nGrow = 10;
    // The rectangle is 90 by 30 and PreCreateWindow adds 10 to the width, so the log expects 100
    // in the create entry and 100,30 in the size entry.
    ASSERT_TRUE(control.Create(nullptr, "", WS_VISIBLE | WS_TABSTOP, CRect(5, 6, 95, 36), &parent, 42));
    QPointer<QWidget> pWidget = control.GetSafeHwnd();
    ASSERT_NE(pWidget, nullptr);
    EXPECT_EQ(pWidget->parentWidget(), &form);
    EXPECT_EQ(control.GetChildWidget(), pWidget);
    // The container of a control is its parent's widget, while the handle is the control's own
    // widget.
    EXPECT_EQ(control.GetContainerWidget(), &form);
    ControlID id;
    GetControlIDProperty(pWidget, id);
    EXPECT_EQ(id, (ControlID { 42, kind::Edit }));
    EXPECT_EQ(control.GetStyle(), DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    EXPECT_EQ(parent.FindChild(42), &control);
    EXPECT_EQ(control.GetParent(), &parent);
    EXPECT_EQ(control.log, (std::vector<std::string> { "create 100", "size 0 100,30" }));
    // isHidden tells whether the control itself was hidden. isVisible would be false here in any
    // case, because the form is not shown.
    EXPECT_FALSE(pWidget->isHidden());

    EXPECT_TRUE(control.DestroyWindow());
    EXPECT_EQ(control.GetSafeHwnd(), nullptr);
    EXPECT_NE(pWidget, nullptr); // deleted later, not at once
    WndTestProcessDeletes();
    EXPECT_EQ(pWidget, nullptr);
    parent.Detach();
}

TEST(WndCreateTest, RefusalsAndAbortsLeaveNoWindow)
{
    QWidget form;
    CWnd parent;
    parent.Attach(&form);

    CWndTestControl refused;
    refused.bAllowCreate = false;
    EXPECT_FALSE(refused.Create(nullptr, "", 0, CRect(0, 0, 10, 10), &parent, 1));
    // A refusal before creation skips OnCreate and OnSize and goes straight to the last hook.
    EXPECT_EQ(refused.log, (std::vector<std::string> { "post-nc-destroy" }));

    CWndTestControl aborted;
    aborted.nCreateResult = -1;
    EXPECT_FALSE(aborted.Create(nullptr, "", 0, CRect(0, 0, 10, 10), &parent, 2));
    EXPECT_EQ(aborted.GetSafeHwnd(), nullptr);
    EXPECT_EQ(aborted.GetParent(), nullptr);
    EXPECT_EQ(parent.FindChild(2), nullptr);
    // The widget of the aborted window is still there, since its deletion is deferred, but it must
    // no longer lead back to the window. It disappears once the deferred deletions are delivered.
    QLineEdit* pLeft = form.findChild<QLineEdit*>();
    ASSERT_NE(pLeft, nullptr);
    EXPECT_EQ(CWnd::FromHandle(pLeft), nullptr);
    WndTestProcessDeletes();
    EXPECT_EQ(form.findChild<QLineEdit*>(), nullptr);

    CWnd nothing; // CWnd itself makes no widget
    EXPECT_FALSE(nothing.CreateEx(0, nullptr, "", 0, 0, 0, 10, 10, nullptr, 0));
    parent.Detach();
}

TEST(WndCreateTest, TopLevelWindowOwnsItsWidget)
{
    CWndTestControl frame;
    frame.bTopLevel = true;
    // Without a parent the window makes a widget of its own, which is both its handle and its
    // container, and the child widget stays null.
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Score", WS_OVERLAPPEDWINDOW, 20, 30, 200, 100, nullptr, 0));
    QPointer<QWidget> pWidget = frame.GetSafeHwnd();
    ASSERT_NE(pWidget, nullptr);
    EXPECT_EQ(frame.GetContainerWidget(), pWidget);
    EXPECT_EQ(frame.GetChildWidget(), nullptr);
    EXPECT_TRUE(IsViewWindow(pWidget));
    EXPECT_TRUE(pWidget->isHidden()); // no WS_VISIBLE
    EXPECT_EQ(CWnd::FromHandle(pWidget), &frame);
    EXPECT_TRUE(frame.DestroyWindow());
    WndTestProcessDeletes();
    EXPECT_EQ(pWidget, nullptr);
}

// --- Timers and tasks --------------------------------------------------------------------------------

class CWndTimerTestWnd : public CWnd
{
public:
    std::vector<UINT_PTR> fired;
    void OnTimer(UINT_PTR nIDEvent) override { fired.push_back(nIDEvent); }
};

// Runs the event loop until the condition holds or the time is up.
bool WndTestWaitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    // Each round handles events for at most 10 ms and then sleeps for one, so the wait does not
    // keep a processor busy.
    while (!condition() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asks once more, so a condition that became true in the last round still counts as met.
    return condition();
}

TEST(WndTimerTest, TimerExpiriesReachOnTimerAndKillStopsThem)
{
    // Timer expiries and tasks travel as events posted to the application object, and the filter
    // is what runs them there, so it has to be installed first.
    GlobalEventFilter::Install();
    CWndTimerTestWnd wnd;
    EXPECT_EQ(wnd.SetTimer(7, 5), 7u);
    ASSERT_TRUE(WndTestWaitFor([&] { return wnd.fired.size() >= 2; }));
    EXPECT_EQ(wnd.fired[0], 7u);
    EXPECT_TRUE(wnd.KillTimer(7));
    EXPECT_FALSE(wnd.KillTimer(7));
    // Handles whatever is still queued before the count is taken. The 20 ms pause after it is four
    // times the interval of 5 ms, enough for a timer still running to be noticed.
    QCoreApplication::processEvents();
    const std::size_t nFired = wnd.fired.size();
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.fired.size(), nFired);
}

TEST(WndTimerTest, ExpiryQueuedBeforeTheKillCallsNothing)
{
    GlobalEventFilter::Install();
    CWndTimerTestWnd wnd;
    auto pTimer = std::make_unique<CWndTimer>(&wnd, 3);
    // Fire queues the call and does not run OnTimer itself. Both calls arrive when the task events
    // are sent below.
    pTimer->Fire();
    pTimer->Fire();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), kQMQtTaskEvent);
    EXPECT_EQ(wnd.fired, (std::vector<UINT_PTR> { 3, 3 }));

    pTimer->Fire();
    // The timer dies with an expiry still in the queue. That event must then do nothing, so the
    // count stays at the two from before.
    pTimer.reset();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), kQMQtTaskEvent);
    EXPECT_EQ(wnd.fired.size(), 2u);
}

TEST(WndTimerTest, RestartReplacesTheInterval)
{
    CWndTimerTestWnd wnd;
    CWndTimer timer(&wnd, 1);
    // An interval of -1 means the timer is not running.
    EXPECT_EQ(timer.GetInterval(), -1);
    EXPECT_TRUE(timer.Start(500, nullptr));
    EXPECT_EQ(timer.GetInterval(), 500);
    // Starting a running timer needs no Stop before it: the new interval replaces the old one.
    EXPECT_TRUE(timer.Start(20, nullptr));
    EXPECT_EQ(timer.GetInterval(), 20);
    EXPECT_TRUE(timer.Stop());
    EXPECT_EQ(timer.GetInterval(), -1);
}

TEST(WndTaskEventTest, TaskPostedFromAWorkerRunsOnceOnTheGuiThread)
{
    GlobalEventFilter::Install();
    std::atomic<int> runs { 0 };
    // A plain pointer is enough, because the task that writes it runs on the thread that reads it.
    // The counter is atomic.
    QThread* pRanOn = nullptr;
    std::thread worker([&] {
        PostTask([&] {
            ++runs;
            pRanOn = QThread::currentThread();
            return true;
        });
    });
    worker.join();
    // The worker has ended but this thread has handled no events since, so a count of 0 shows that
    // the task was queued and not run on the worker.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(WndTestWaitFor([&] { return runs > 0; }));
    // One more round of events, in which a task queued twice would run again and raise the count
    // above 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pRanOn, QCoreApplication::instance()->thread());
}

TEST(WndTaskEventTest, TaskThatThrowsIsDropped)
{
    GlobalEventFilter::Install();
    bool bAfter = false;
    // The exception must stay inside this task's own event. The second task is delivered by the
    // same call and still has to run.
    PostTask([] { throw std::runtime_error("task failed"); });
    PostTask([&] { bAfter = true; });
    EXPECT_NO_THROW(QCoreApplication::sendPostedEvents(QCoreApplication::instance(), kQMQtTaskEvent));
    EXPECT_TRUE(bAfter);
}

TEST(SignalBlockerTest, NestedBlockersRestoreTheFormerState)
{
    QLineEdit edit;
    {
        CSignalBlocker outer(&edit);
        {
            // Takes several objects at once and skips null entries.
            CSignalBlocker inner({ &edit, nullptr });
            EXPECT_TRUE(edit.signalsBlocked());
        }
        // The inner blocker puts back the state it found, which was blocked, so the outer one
        // still has its effect.
        EXPECT_TRUE(edit.signalsBlocked());
    }
    EXPECT_FALSE(edit.signalsBlocked());

    // An object deleted inside the scope is skipped at the end.
    auto* pGone = new QLineEdit;
    {
        CSignalBlocker blocker(pGone);
        // The blocker must notice that its object is gone and leave it alone at the end of the
        // scope. No check follows; the test passes by getting there without a crash.
        delete pGone;
    }
}

} // namespace
} // namespace qm
