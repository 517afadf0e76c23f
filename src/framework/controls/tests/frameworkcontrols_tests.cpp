/*
 * Checks that looking up a widget by its id gives the wrapper class that fits it, and that
 * wrappers treat their widgets and messages as expected. The fixture registers the framework's
 * wrappers and binds wnd to a form; a test then stamps a widget with an id, which also records its
 * kind, and wnd.GetDlgItem makes a wrapper from the factory registered for that kind. That
 * registry outlives a single test, so the fixture's setup forces the framework's own entries back
 * each time. The remaining tests drive tab, tree and tool button objects directly. Deletions
 * through deleteLater need an explicit sendPostedEvents, as no event loop runs here.
 */
#include "framework/controls/frameworkcontrols.h"

#include "controlstestform.h"
#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/controls/doublespinbuttonctrl.h"
#include "framework/controls/edit.h"
#include "framework/controls/editcombobox.h"
#include "framework/controls/listbox.h"
#include "framework/controls/ownerdraw.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/controls/radiobuttong.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/controls/static.h"
#include "framework/controls/staticcolor.h"
#include "framework/controls/tabctrl.h"
#include "framework/controls/treectrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

namespace qm {

using FrameworkControlsTest = test::ControlsFormTest;

TEST_F(FrameworkControlsTest, GetDlgItemMakesTheWrapperOfEachKind)
{
    // Each row pairs a widget with the kind and the wrapper it must get. Several kinds share a
    // class: push buttons, check boxes and radio buttons are all CButton and differ by kind alone.
    // The widgets are children of the form, which deletes them.
    const struct
    {
        QWidget* pWidget;
        UINT nKind;
        // Asks through dynamic_cast, so a class derived from the expected wrapper would pass as
        // well.
        std::function<bool(CWnd*)> isWrapper;
    } cases[] = {
        { new QPushButton(&form), kind::Button,
            [](CWnd* p) { return dynamic_cast<CButton*>(p) != nullptr; } },
        { new QCheckBox(&form), kind::CheckBox,
            [](CWnd* p) { return dynamic_cast<CButton*>(p) != nullptr; } },
        { new QRadioButton(&form), kind::RadioButton,
            [](CWnd* p) { return dynamic_cast<CButton*>(p) != nullptr; } },
        { new QMQtRadioButtonG(&form), kind::GroupedRadioButton,
            [](CWnd* p) { return dynamic_cast<CButton*>(p) != nullptr; } },
        { new QComboBox(&form), kind::ComboBox,
            [](CWnd* p) { return dynamic_cast<CComboBox*>(p) != nullptr; } },
        { new QMQtEditComboBox(&form), kind::EditComboBox,
            [](CWnd* p) { return dynamic_cast<CComboBox*>(p) != nullptr; } },
        { new QLineEdit(&form), kind::Edit, [](CWnd* p) { return dynamic_cast<CEdit*>(p) != nullptr; } },
        { new QLabel(&form), kind::Static, [](CWnd* p) { return dynamic_cast<CStatic*>(p) != nullptr; } },
        { new QGroupBox(&form), kind::GroupBox,
            [](CWnd* p) { return dynamic_cast<CStatic*>(p) != nullptr; } },
        { new QMQtStaticColor(&form), kind::StaticColor,
            [](CWnd* p) { return dynamic_cast<CStaticColor*>(p) != nullptr; } },
        { new QListWidget(&form), kind::ListBox,
            [](CWnd* p) { return dynamic_cast<CListBox*>(p) != nullptr; } },
        { new QScrollBar(&form), kind::ScrollBar,
            [](CWnd* p) { return dynamic_cast<CScrollBar*>(p) != nullptr; } },
        // A slider-drawn scroll bar is a scroll bar, not a slider.
        { new QMQtScrollBar(&form), kind::ScrollBar,
            [](CWnd* p) { return dynamic_cast<CScrollBar*>(p) != nullptr; } },
        { new QSlider(&form), kind::Slider,
            [](CWnd* p) { return dynamic_cast<CSliderCtrl*>(p) != nullptr; } },
        { new QSpinBox(&form), kind::SpinBox,
            [](CWnd* p) { return dynamic_cast<CSpinButtonCtrl*>(p) != nullptr; } },
        { new QDoubleSpinBox(&form), kind::DoubleSpinBox,
            [](CWnd* p) { return dynamic_cast<CDoubleSpinButtonCtrl*>(p) != nullptr; } },
        { new QTreeWidget(&form), kind::TreeCtrl,
            [](CWnd* p) { return dynamic_cast<CTreeCtrl*>(p) != nullptr; } },
        { new QTabWidget(&form), kind::Tabs, [](CWnd* p) { return dynamic_cast<CTabCtrl*>(p) != nullptr; } },
    };
    UINT nID = 700;
    for (const auto& c : cases) {
        // The id is raised before use, so the widgets get 701, 702 and so on. They have to differ
        // because the lookup below goes by id alone.
        CWnd::SetControlId(c.pWidget, ++nID);
        ControlID id;
        // Zero means the property was found and id filled in. Reading the kind here checks the
        // stamp on its own, before a wrapper is involved.
        ASSERT_EQ(GetControlIDProperty(c.pWidget, id), 0);
        EXPECT_EQ(id.nKind, c.nKind) << c.pWidget->metaObject()->className();
        CWnd* pWrapper = wnd.GetDlgItem(int(nID));
        ASSERT_NE(pWrapper, nullptr) << c.pWidget->metaObject()->className();
        EXPECT_TRUE(c.isWrapper(pWrapper)) << c.pWidget->metaObject()->className();
        EXPECT_EQ(pWrapper->GetKind(), c.nKind);
        // The lookup made this wrapper, not the test, so the test neither keeps nor deletes it.
        EXPECT_TRUE(pWrapper->IsTemporary());
    }
}

TEST_F(FrameworkControlsTest, RegistrationKeepsAWrapperAlreadyThere)
{
    // Derives from CWnd and not from CEdit, so the two dynamic_casts below can tell which
    // registration was used.
    struct CCustomEdit : CWnd
    {
    };
    // Replaces the wrapper for edits that the fixture's setup registered.
    RegisterControlWrapper(kind::Edit, [] { return static_cast<CWnd*>(new CCustomEdit); });
    // Without the argument only kinds that have no wrapper yet may be filled, so the custom one
    // has to survive this call.
    RegisterFrameworkControls();
    Add(new QLineEdit(&form), 750);
    EXPECT_NE(dynamic_cast<CCustomEdit*>(wnd.GetDlgItem(750)), nullptr);
    // Forcing replaces the custom entry, which also keeps a factory for a type local to this test
    // out of the registry.
    RegisterFrameworkControls(true);
    // A second widget with an id of its own, so the answer can't be the wrapper made for 750.
    Add(new QLineEdit(&form), 751);
    EXPECT_NE(dynamic_cast<CEdit*>(wnd.GetDlgItem(751)), nullptr);
}

TEST_F(FrameworkControlsTest, TabAndTreeControlsBorrowTheirWidgets)
{
    CTabCtrl tabs;
    // These two classes don't create a widget of their own: creation answers FALSE and leaves the
    // handle null. They are meant to be bound to a widget that exists already.
    EXPECT_FALSE(tabs.Create(0, CRect(0, 0, 10, 10), &wnd, 760));
    EXPECT_EQ(tabs.GetSafeHwnd(), nullptr);
    CTreeCtrl tree;
    EXPECT_FALSE(tree.CreateEx(0, 0, CRect(0, 0, 10, 10), &wnd, 761));
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);

    // QPointer turns null when its object is deleted, which makes it possible to ask at the end
    // whether the tab widget survived.
    QPointer<QTabWidget> pTabWidget = Add(new QTabWidget(&form), 762);
    auto* pTabs = dynamic_cast<CTabCtrl*>(wnd.GetDlgItem(762));
    ASSERT_NE(pTabs, nullptr);
    EXPECT_EQ(pTabs->GetKind(), kind::Tabs);
    EXPECT_EQ(pTabs->GetTabWidget(), pTabWidget.data());
    EXPECT_EQ(pTabs->WindowProc(WM_TAB_SELCHANGE, 0, 0), 1);
    // Destroying the window also drops the wrapper found above, so pTabs must not be used from
    // here on.
    wnd.DestroyWindow();
    // Runs pending deleteLater calls now. Without this a tab widget already marked for deletion
    // would still look alive in the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pTabWidget.isNull());
}

TEST_F(FrameworkControlsTest, TabControlDrawsOwnerDrawnItemsItself)
{
    struct CCountingTabs : CTabCtrl
    {
        // Counts instead of drawing, to show that the notification reaches the virtual method.
        void DrawItem(LPDRAWITEMSTRUCT) override { ++nDrawn; }
        int nDrawn = 0;
    };
    QTabWidget tabWidget;
    CCountingTabs tabs;
    tabs.Attach(&tabWidget);
    DRAWITEMSTRUCT item {};
    LRESULT lResult = 0;
    // A true result means handled. The record travels as a pointer in lParam, as with Win32's
    // WM_DRAWITEM.
    EXPECT_TRUE(tabs.OnChildNotify(WM_DRAWITEM, 0, LPARAM(&item), &lResult));
    EXPECT_EQ(tabs.nDrawn, 1);
    // Any other message, here a scroll, is reported as not handled and must not reach DrawItem, so
    // the count stays at 1.
    EXPECT_FALSE(tabs.OnChildNotify(WM_HSCROLL, 0, 0, &lResult));
    EXPECT_EQ(tabs.nDrawn, 1);
    // The tab widget is a local of this test, so the wrapper lets go of it and leaves its
    // destruction to the scope.
    tabs.Detach();
}

TEST_F(FrameworkControlsTest, ToolButtonWithoutActionKeepsItsSizeAndDropDown)
{
    // No action exists for this id, so defaultAction() stays null, but the button still keeps the
    // id as its command.
    CQMToolBtn button(QSize(30, 20), 64999, &form, 0, false);
    EXPECT_EQ(button.size(), QSize(30, 20));
    EXPECT_EQ(button.GetCommandId(), 64999);
    EXPECT_EQ(button.defaultAction(), nullptr);
    // The button is a Qt widget and a CWnd in one object. Looking up its handle has to give that
    // same object, not a second, temporary wrapper.
    EXPECT_EQ(CWnd::FromHandle(&button), static_cast<CWnd*>(&button));
    EXPECT_NE(button.GetButtonStyle(), nullptr);
    EXPECT_TRUE(button.toolTip().isEmpty());

    button.SetDropDown({ 64998, 64997 });
    ASSERT_NE(button.GetDropDown(), nullptr);
    ASSERT_EQ(button.GetDropDown()->GetButtons().size(), 2u);
    // The drop-down's buttons follow the order of the ids, so index 1 is 64997. Clicking it makes
    // that command the button's own.
    button.GetDropDown()->GetButtons()[1]->click();
    EXPECT_EQ(button.GetCommandId(), 64997);

    // A disabled button refuses to open its drop-down even when asked directly. Enabled again, it
    // opens on the release of the right button.
    button.setEnabled(false);
    button.ShowDropDown();
    EXPECT_FALSE(button.GetDropDown()->isVisible());
    button.setEnabled(true);
    button.OnRButtonUp(0, CPoint());
    EXPECT_TRUE(button.GetDropDown()->isVisible());
    // The drop-down is a popup; left open it would stay on screen and could take input meant for
    // later tests.
    button.GetDropDown()->close();
}

} // namespace qm
