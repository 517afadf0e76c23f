// Menus: building from templates, the item functions by command id and by position, the shared
// command actions, the menu bars built from the compiled-in templates, and the title row.
#include "framework/windows/menu.h"

#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/wnd.h"
#include "resources/menutemplates.h"
#include "resources/theme.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

namespace qm {
namespace {

// Command ids no other test registers.
constexpr int kMenuTestIdA = 47101;
// Taken from the same range as the id above and reset with it before each fixture test.
constexpr int kMenuTestIdB = 47102;
constexpr int kMenuTestIdC = 47103;
// The tests count on this id having no action, so no code here may register it.
constexpr int kMenuTestIdUnregistered = 47199;

// Gives the commands their actions, as the program's registrations do.
void MenuTestRegister(std::initializer_list<int> ids)
{
    // The manager is shared by the whole process, so the actions made here stay for the tests that
    // run later.
    for (const int id : ids)
        QMQtActionManager::Instance()->GetOrCreateAction(id);
}

// Fills the action with a command id. The same field can also hold a callback, which Build uses
// for its last item.
MenuTemplateItem MenuTestCommand(UINT nId, const char* pszText)
{
    MenuTemplateItem item;
    item.nKind = MenuItemCommand;
    item.action = nId;
    item.text = QString::fromUtf8(pszText);
    return item;
}

MenuTemplateItem MenuTestSeparator()
{
    MenuTemplateItem item;
    item.nKind = MenuItemSeparator;
    return item;
}

// A template id of 0 goes with children listed here. Any other id with no children names a popup
// template that is looked up when the menu is built.
MenuTemplateItem MenuTestPopup(const char* pszText, UINT nTemplateId, std::vector<MenuTemplateItem> children)
{
    MenuTemplateItem item;
    item.nKind = MenuItemPopup;
    item.action = nTemplateId;
    item.text = QString::fromUtf8(pszText);
    item.children = std::move(children);
    return item;
}

// Command items are the manager's shared actions and not copies, so a state set by one test would
// still be there in the next.
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QMQtActionManager* manager = QMQtActionManager::Instance();
        for (const int id : { kMenuTestIdA, kMenuTestIdB, kMenuTestIdC }) {
            QMQtAction* action = manager->GetOrCreateAction(id);
            // Tests grey and check these actions through the menus; the three resets give each
            // test the same start.
            action->setEnabled(true);
            action->setCheckable(false);
            action->setChecked(false);
        }
    }

    // 0 command A, 1 separator, 2 sub-menu, 3 command B, 4 "NotImpl", 5 own callback.
    void Build(CMenu& menu)
    {
        MenuTemplateItem callback = MenuTestCommand(0, "Callback");
        // Replaces the id 0 given above. The callback holds a pointer to the fixture, which
        // outlives the menus that the tests build.
        callback.action = MenuTemplateItem::Callback([this] { ++m_nCallbacks; });
        const MenuTemplateItem node = MenuTestPopup("Title", 0,
            { MenuTestCommand(kMenuTestIdA, "Alpha\tCtrl+A"), MenuTestSeparator(),
                MenuTestPopup("Sub", 0, { MenuTestCommand(kMenuTestIdC, "Gamma") }),
                MenuTestCommand(kMenuTestIdB, "&Beta"), MenuTestCommand(kMenuTestIdUnregistered, "Missing"),
                callback });
        ASSERT_TRUE(menu.BuildFromTemplate(node));
    }

    // Looks the action up without creating it, so it answers null for an id that has not been
    // registered.
    static QMQtAction* Action(int id) { return QMQtActionManager::Instance()->FindAction(id); }

    int m_nCallbacks = 0;
};

TEST_F(MenuTest, BuildFromTemplateMakesItemsOfEveryKind)
{
    CMenu menu;
    Build(menu);
    EXPECT_EQ(menu.title().toStdString(), "Title");
    ASSERT_EQ(menu.GetMenuItemCount(), 6);
    const QList<QAction*> items = menu.actions();
    // Compares pointers: the menu must hold the very action the manager gives out, because state
    // is shared through it.
    EXPECT_EQ(items[0], Action(kMenuTestIdA)) << "command items are the manager's actions";
    EXPECT_EQ(items[0]->text().toStdString(), "Alpha\tCtrl+A");
    EXPECT_TRUE(items[1]->isSeparator());
    ASSERT_NE(menu.GetSubMenu(2), nullptr);
    EXPECT_EQ(menu.GetSubMenu(2)->title().toStdString(), "Sub");
    EXPECT_EQ(menu.GetSubMenu(2)->actions().value(0), Action(kMenuTestIdC));
    // As a child object the sub-menu is deleted together with the outer menu.
    EXPECT_EQ(menu.GetSubMenu(2)->parent(), &menu);
    EXPECT_FALSE(menu.GetSubMenu(2)->OwnsMenu());
    // The template text "Missing" is replaced because the command has no action.
    EXPECT_EQ(items[4]->text().toStdString(), "NotImpl");
    EXPECT_EQ(Action(kMenuTestIdUnregistered), nullptr) << "a missing command is not registered by a menu";
    EXPECT_EQ(items[5]->text().toStdString(), "Callback");
    items[5]->trigger();
    items[5]->trigger();
    EXPECT_EQ(m_nCallbacks, 2);
    // Position 0 is a command and position 6 is one past the end; both answer null.
    EXPECT_EQ(menu.GetSubMenu(0), nullptr);
    EXPECT_EQ(menu.GetSubMenu(6), nullptr);
}

TEST_F(MenuTest, BuildFromTemplateRefusesNonPopupsAndToleratesMissingTemplates)
{
    CMenu menu;
    menu.setTitle("Kept");
    // The root of a template has to be a popup. A refusal must leave the title and the items as
    // they were.
    EXPECT_FALSE(menu.BuildFromTemplate(MenuTestCommand(kMenuTestIdA, "Alpha")));
    EXPECT_FALSE(menu.BuildFromTemplate(MenuTestSeparator()));
    MenuTemplateItem odd = MenuTestPopup("Odd", 0, {});
    odd.nKind = 7;
    EXPECT_FALSE(menu.BuildFromTemplate(odd));
    EXPECT_EQ(menu.title().toStdString(), "Kept");
    EXPECT_EQ(menu.GetMenuItemCount(), 0);

    // A sub-menu naming a popup template that does not exist stays empty and untitled; entries of
    // an unknown kind are skipped.
    MenuTemplateItem unknownKind = MenuTestCommand(kMenuTestIdA, "Unknown kind");
    unknownKind.nKind = 5;
    // Of the three entries the middle one is skipped, so the two sub-menus end up at positions 0
    // and 1.
    ASSERT_TRUE(menu.BuildFromTemplate(MenuTestPopup(
        "Top", 0, { MenuTestPopup("Named", 131, {}), unknownKind, MenuTestPopup("Zoom", 63577, {}) })));
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    ASSERT_NE(menu.GetSubMenu(0), nullptr);
    EXPECT_EQ(menu.GetSubMenu(0)->GetMenuItemCount(), 0);
    EXPECT_TRUE(menu.GetSubMenu(0)->title().isEmpty());
    ASSERT_NE(menu.GetSubMenu(1), nullptr);
    // The entry lists no children; the sixteen items come from popup template 63577.
    EXPECT_EQ(menu.GetSubMenu(1)->GetMenuItemCount(), 16);
    EXPECT_EQ(menu.GetSubMenu(1)->title().toStdString(), "&Zoom") << "the template's title wins";
}

// A separator answers 0, while a sub-menu, an item without a command action and a position outside
// the menu answer -1. A caller can therefore tell a separator from a missing item.
TEST_F(MenuTest, GetMenuItemIdByPosition)
{
    CMenu menu;
    Build(menu);
    const struct
    {
        int nPos;
        int nExpected;
    } cases[] = {
        { 0, kMenuTestIdA },
        { 1, 0 },
        { 2, -1 },
        { 3, kMenuTestIdB },
        { 4, -1 },
        { 5, -1 },
        { 6, -1 },
        { -1, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu.GetMenuItemID(c.nPos), c.nExpected) << "position " << c.nPos;
}

// The steps build on one another, since each answer is the state left by the step before. After
// checking twice the answers are MF_UNCHECKED and then MF_CHECKED.
TEST_F(MenuTest, CheckMenuItemAnswersThePreviousState)
{
    CMenu menu;
    Build(menu);
    QMQtAction* alpha = Action(kMenuTestIdA);
    const struct
    {
        UINT nItem;
        UINT nFlags;
        UINT nExpected;
        // Refers to command A in every row, including the rows that address another item and must
        // leave A alone.
        bool bCheckedAfter;
    } steps[] = {
        { UINT(kMenuTestIdA), MF_BYCOMMAND | MF_CHECKED, MF_UNCHECKED, true },
        { UINT(kMenuTestIdA), MF_BYCOMMAND | MF_CHECKED, MF_CHECKED, true },
        { 0, MF_BYPOSITION | MF_UNCHECKED, MF_CHECKED, false },
        { 0, MF_BYPOSITION | MF_CHECKED, MF_UNCHECKED, true },
        { UINT(kMenuTestIdA), MF_BYCOMMAND, MF_CHECKED, false },
        // Not found: changes nothing.
        { UINT(kMenuTestIdUnregistered), MF_CHECKED, UINT(-1), false },
        { UINT(kMenuTestIdC), MF_CHECKED, UINT(-1), false }, // only in the sub-menu
        { 2, MF_BYPOSITION | MF_CHECKED, UINT(-1), false }, // the sub-menu entry
        { 4, MF_BYPOSITION | MF_CHECKED, UINT(-1), false }, // a plain action
        { 6, MF_BYPOSITION | MF_CHECKED, UINT(-1), false },
    };
    // The index in the failure message counts from 0.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(menu.CheckMenuItem(steps[i].nItem, steps[i].nFlags), steps[i].nExpected) << "step " << i;
        EXPECT_EQ(alpha->isChecked(), steps[i].bCheckedAfter) << "step " << i;
    }
}

// The answer for a disabled item is MF_GRAYED | MF_DISABLED, even if one flag alone disabled it.
// MF_ENABLED is 0, so flags with neither of those bits enable the item: the step with MF_CHECKED
// turns it on.
TEST_F(MenuTest, EnableMenuItemAnswersThePreviousState)
{
    CMenu menu;
    Build(menu);
    QMQtAction* beta = Action(kMenuTestIdB);
    const struct
    {
        UINT nItem;
        UINT nFlags;
        UINT nExpected;
        // The state of command B after the step; the last two rows find no item and must not
        // change it.
        bool bEnabledAfter;
    } steps[] = {
        { 3, MF_BYPOSITION | MF_GRAYED | MF_DISABLED, MF_ENABLED, false },
        { 3, MF_BYPOSITION | MF_GRAYED | MF_DISABLED, MF_GRAYED | MF_DISABLED, false },
        { UINT(kMenuTestIdB), MF_ENABLED, MF_GRAYED | MF_DISABLED, true },
        { UINT(kMenuTestIdB), MF_GRAYED, MF_ENABLED, false },
        { UINT(kMenuTestIdB), MF_CHECKED, MF_GRAYED | MF_DISABLED, true },
        { UINT(kMenuTestIdB), MF_DISABLED, MF_ENABLED, false },
        { UINT(kMenuTestIdUnregistered), MF_ENABLED, UINT(-1), false },
        { 99, MF_BYPOSITION, UINT(-1), false },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(menu.EnableMenuItem(steps[i].nItem, steps[i].nFlags), steps[i].nExpected) << "step " << i;
        EXPECT_EQ(beta->isEnabled(), steps[i].bEnabledAfter) << "step " << i;
    }
}

TEST_F(MenuTest, CommandStateIsSharedBetweenMenus)
{
    CMenu first;
    CMenu second;
    Build(first);
    Build(second);
    // The first menu checks the command, and the second, asked to do the same, already reports it
    // as checked.
    EXPECT_EQ(first.CheckMenuItem(UINT(kMenuTestIdA), MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(second.CheckMenuItem(UINT(kMenuTestIdA), MF_CHECKED), MF_CHECKED);
    second.EnableMenuItem(UINT(kMenuTestIdB), MF_GRAYED);
    // The item was greyed through the second menu, and the first one sees that as the previous
    // state.
    EXPECT_EQ(first.EnableMenuItem(UINT(kMenuTestIdB), MF_ENABLED), MF_GRAYED | MF_DISABLED);
    // Building sets the shared text: the menu built last decides it.
    CMenu third;
    // Uses the same command with another text, which replaces "Alpha" in the two menus built
    // earlier.
    third.BuildFromTemplate(MenuTestPopup("T", 0, { MenuTestCommand(kMenuTestIdA, "Renamed") }));
    CString text;
    EXPECT_EQ(first.GetMenuString(UINT(kMenuTestIdA), text, MF_BYCOMMAND), 7);
    EXPECT_STREQ(text, "Renamed");
}

TEST_F(MenuTest, GetMenuStringCopiesTheText)
{
    CMenu menu;
    Build(menu);
    // A starting value that shows whether a call wrote to the string.
    CString text("unchanged");
    // The length includes the ampersand: "&Beta" has 5 characters.
    EXPECT_EQ(menu.GetMenuString(3, text, MF_BYPOSITION), 5);
    EXPECT_STREQ(text, "&Beta");
    // Tab and key hint count as well: 5 for "Alpha", 1 for the tab and 6 for "Ctrl+A" make 12.
    EXPECT_EQ(menu.GetMenuString(UINT(kMenuTestIdA), text, MF_BYCOMMAND), 12);
    EXPECT_STREQ(text, "Alpha\tCtrl+A");
    text = "unchanged";
    EXPECT_EQ(menu.GetMenuString(UINT(kMenuTestIdUnregistered), text, MF_BYCOMMAND), 0);
    // The entry at position 4 shows "NotImpl" but is no command, so it counts as not found and the
    // string is left alone.
    EXPECT_EQ(menu.GetMenuString(4, text, MF_BYPOSITION), 0);
    EXPECT_STREQ(text, "unchanged");
}

TEST_F(MenuTest, RemoveMenuKeepsTheAction)
{
    CMenu menu;
    Build(menu);
    EXPECT_EQ(menu.RemoveMenu(UINT(kMenuTestIdA), MF_BYCOMMAND), 1);
    EXPECT_EQ(menu.GetMenuItemCount(), 5);
    // The separator has moved up to position 0, and a separator answers 0.
    EXPECT_EQ(menu.GetMenuItemID(0), 0);
    // The action belongs to the manager and may be in use in other menus, so removing it from one
    // menu must not delete it.
    EXPECT_NE(Action(kMenuTestIdA), nullptr);
    // The action still exists, but it is no longer an item of this menu.
    EXPECT_EQ(menu.RemoveMenu(UINT(kMenuTestIdA), MF_BYCOMMAND), 0);
    EXPECT_EQ(menu.RemoveMenu(0, MF_BYPOSITION), 1) << "a separator is an item";
    EXPECT_EQ(menu.RemoveMenu(0, MF_BYPOSITION), 0) << "the sub-menu entry is not";
    EXPECT_EQ(menu.RemoveMenu(9, MF_BYPOSITION), 0);
    // Six items less the command and the separator; the refused calls removed nothing.
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
}

TEST_F(MenuTest, InsertMenuGoesBeforeTheItemAndNeverAppends)
{
    CMenu menu;
    // Two items are enough here: the order is A, B at the start and is followed through the steps
    // below.
    MenuTemplateItem node = MenuTestPopup(
        "T", 0, { MenuTestCommand(kMenuTestIdA, "Alpha"), MenuTestCommand(kMenuTestIdB, "Beta") });
    ASSERT_TRUE(menu.BuildFromTemplate(node));

    // At the last position: before the last item.
    EXPECT_EQ(menu.InsertMenu(1, MF_BYPOSITION, UINT_PTR(kMenuTestIdC), "Gamma"), 1);
    // The order is now A, C, B: the new item went in front of B and not behind it.
    EXPECT_EQ(menu.GetMenuItemID(1), kMenuTestIdC);
    EXPECT_EQ(menu.GetMenuItemID(2), kMenuTestIdB);
    // Inserting sets the text on the shared action, just as building does.
    EXPECT_EQ(Action(kMenuTestIdC)->text().toStdString(), "Gamma");
    // At the item count: not found.
    EXPECT_EQ(menu.InsertMenu(3, MF_BYPOSITION, UINT_PTR(kMenuTestIdC), "x"), 0);
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    // A separator before a command found by id.
    EXPECT_EQ(menu.InsertMenu(UINT(kMenuTestIdB), MF_BYCOMMAND | MF_SEPARATOR), 1);
    // The order is now A, C, separator, B.
    EXPECT_EQ(menu.GetMenuItemID(2), 0);
    EXPECT_EQ(menu.GetMenuItemID(3), kMenuTestIdB);
    // A command without action inserts nothing.
    EXPECT_EQ(menu.InsertMenu(0, MF_BYPOSITION, UINT_PTR(kMenuTestIdUnregistered), "x"), 0);
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    // Inserting an item before itself only renames it; UTF-8 text.
    EXPECT_EQ(menu.InsertMenu(UINT(kMenuTestIdA), MF_BYCOMMAND, UINT_PTR(kMenuTestIdA), "\xC3\x84lpha"), 1);
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    // Still in first place, and the unchanged count above shows that it was not added a second
    // time.
    EXPECT_EQ(menu.GetMenuItemID(0), kMenuTestIdA);
    EXPECT_EQ(Action(kMenuTestIdA)->text(), QString::fromUtf8("\xC3\x84lpha"));
    // Moving an item that is already in the menu puts it before the item.
    EXPECT_EQ(menu.InsertMenu(0, MF_BYPOSITION, UINT_PTR(kMenuTestIdB), "Beta"), 1);
    // B has moved from the end to the front. An action stands in a menu only once, so the count
    // stays at 4.
    EXPECT_EQ(menu.GetMenuItemID(0), kMenuTestIdB);
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    // An empty menu has no item to insert before.
    CMenu empty;
    EXPECT_EQ(empty.InsertMenu(0, MF_BYPOSITION, UINT_PTR(kMenuTestIdA), "x"), 0);
    // A separator follows the same rule and is refused as well.
    EXPECT_EQ(empty.InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR), 0);
}

TEST_F(MenuTest, LoadMenuAndDestroyMenu)
{
    // Made on the heap because DestroyMenu leads to the deletion of the object.
    auto* menu = new CMenu;
    // Becomes null when the menu is deleted, which the last check relies on.
    QPointer<CMenu> guard(menu);
    EXPECT_EQ(menu->GetSafeHmenu(), menu);
    EXPECT_FALSE(menu->OwnsMenu());
    // The first and the last command of the popup need an action, otherwise their positions would
    // answer -1 below.
    MenuTestRegister({ 40270, 40285 });
    menu->setTitle("Before");
    // None of these ids names a popup template. 128 is a menu bar, which LoadMenu does not load.
    for (const UINT id : { 0u, 128u, 131u }) {
        EXPECT_EQ(menu->LoadMenu(id), 0) << id;
        EXPECT_EQ(menu->GetMenuItemCount(), 0);
        EXPECT_EQ(menu->title().toStdString(), "Before");
    }
    EXPECT_EQ(menu->LoadMenu(63577), 1);
    EXPECT_EQ(menu->title().toStdString(), "&Zoom");
    // The count covers items whose command has no action too, since these still get an entry.
    ASSERT_EQ(menu->GetMenuItemCount(), 16);
    EXPECT_EQ(menu->GetMenuItemID(0), 40270);
    EXPECT_EQ(menu->GetMenuItemID(15), 40285);

    EXPECT_EQ(menu->DestroyMenu(), 1);
    // The object still exists at this point: destruction marks the menu at once, but the deletion
    // waits for the event loop.
    EXPECT_EQ(menu->GetSafeHmenu(), nullptr);
    // A second call finds the menu already destroyed and must not schedule anything again.
    EXPECT_EQ(menu->DestroyMenu(), 0);
    // Runs the waiting deletion, as there is no event loop in this test to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(MenuTest, ScanViewPopupAndTheSetVoicePopup)
{
    // Without actions these items would answer -1 and could not be compared with the ids below.
    MenuTestRegister({ 288, 64776, 64777, 285, 286, 287 });
    CMenu scan;
    ASSERT_EQ(scan.LoadMenu(380), 1);
    EXPECT_EQ(scan.title().toStdString(), "Scan View Window");
    // The zeros are separators, which split the popup into groups of one, two and three commands.
    const int expectedScan[] = { 288, 0, 64776, 64777, 0, 285, 286, 287 };
    ASSERT_EQ(scan.GetMenuItemCount(), int(std::size(expectedScan)));
    for (int i = 0; i < int(std::size(expectedScan)); ++i)
        EXPECT_EQ(scan.GetMenuItemID(i), expectedScan[i]) << i;
    CMenu voices;
    ASSERT_EQ(voices.LoadMenu(64754), 1);
    EXPECT_EQ(voices.GetMenuItemCount(), 4);
    EXPECT_EQ(voices.title().toStdString(), "&Set Voice");
}

TEST_F(MenuTest, TrackPopupMenuOpensAtThePointAndAnswersOne)
{
    CMenu menu;
    Build(menu);
    // A value the menu is not opened at, so the check fails if the timer function did not run.
    QPoint shownAt(-1, -1);
    // TrackPopupMenu returns only after the menu is closed, so the timer has to be set beforehand.
    // It fires while the menu is open, notes the position and closes it.
    QTimer::singleShot(50, &menu, [&menu, &shownAt] {
        shownAt = menu.pos();
        menu.close();
    });
    // The answer is 1 although the menu was closed without choosing a command.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 40, 30, nullptr), 1);
    EXPECT_EQ(shownAt, QPoint(40, 30));
}

// Records the characters its menus pass on and answers with a set result.
class MenuCharWnd : public CWnd
{
public:
    struct Call
    {
        UINT nChar;
        UINT nFlags;
        CMenu* pMenu;
    };
    // Stores the arguments and hands back the preset answer, which tells the menu what to do with
    // the character.
    LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) override
    {
        calls.push_back({ nChar, nFlags, pMenu });
        return answer;
    }
    std::vector<Call> calls;
    // The value 0 is MNC_IGNORE with position 0, so the menu takes no action unless a test sets
    // something else.
    LRESULT answer = 0;
};

// Sends the key press straight to the menu, so the menu needs neither the focus nor to be visible.
// The text is what counts as the typed character; the key code is passed separately.
void MenuTestType(
    QMenu* pMenu, Qt::Key key, const char* pszText, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromUtf8(pszText));
    QCoreApplication::sendEvent(pMenu, &press);
}

TEST_F(MenuTest, OnlyCharactersMatchingNoMnemonicReachTheOwnersOnMenuChar)
{
    QWidget ownerWidget;
    MenuCharWnd owner;
    owner.Attach(&ownerWidget);
    CMenu menu;
    Build(menu);
    // Names the owner for the outer menu alone; the sub-menu is left without one on purpose.
    menu.SetOwnerWnd(&owner);
    EXPECT_EQ(menu.GetOwnerWnd(), &owner);

    MenuTestType(&menu, Qt::Key_Minus, "-");
    ASSERT_EQ(owner.calls.size(), 1U);
    EXPECT_EQ(owner.calls[0].nChar, UINT('-'));
    // MF_POPUP says that the character was typed in a popup menu.
    EXPECT_EQ(owner.calls[0].nFlags, UINT(MF_POPUP));
    EXPECT_EQ(owner.calls[0].pMenu, &menu);

    MenuTestType(&menu, Qt::Key_B, "b"); // the mnemonic of "&Beta"
    // With Ctrl held the text is a control character, and the arrow key below has no text at all.
    MenuTestType(&menu, Qt::Key_X, "\x18", Qt::ControlModifier);
    MenuTestType(&menu, Qt::Key_Down, "");
    EXPECT_EQ(owner.calls.size(), 1U) << "mnemonics, control keys and navigation stay with the menu";

    CMenu* pSub = menu.GetSubMenu(2);
    ASSERT_NE(pSub, nullptr);
    MenuTestType(pSub, Qt::Key_Q, "q");
    ASSERT_EQ(owner.calls.size(), 2U) << "a sub-menu reaches the owner of its parent menu";
    // The owner is found through the parent menu, but the menu reported is the one in which the
    // character was typed.
    EXPECT_EQ(owner.calls[1].pMenu, pSub);
    // Ends the link while the owner and its widget both still exist.
    owner.Detach();
}

// The menu shows "&&" as one ampersand, underlines the letter after the single "&" and draws what
// follows the tab as the key hint; the mnemonic runs the command.
TEST_F(MenuTest, APalettesEntryShowsOneAmpersandItsMnemonicAndItsKeyHint)
{
    // Gives the commands of popup 63576 their actions; an item without one would show "NotImpl"
    // and not its own text.
    MenuTestRegister({ 16384, 16385, 16386, 16387, 16388, 16389, 16390 });
    // initStyleOption is protected in QMenu, so a derived class is needed to read what the menu
    // hands to the style for drawing.
    class ShownMenu : public CMenu
    {
    public:
        QStyleOptionMenuItem Shown(QAction* pAction)
        {
            QStyleOptionMenuItem option;
            initStyleOption(&option, pAction);
            return option;
        }
    };
    ShownMenu menu;
    ASSERT_EQ(menu.LoadMenu(63576), 1);
    ASSERT_GT(menu.GetMenuItemCount(), 3);
    ASSERT_EQ(menu.GetMenuItemID(3), 16385);
    QAction* pBarlines = menu.actions()[3];
    const QString shown = menu.Shown(pBarlines).text;
    // Exactly one tab is needed for the split below into the label on the left and the key hint on
    // the right.
    ASSERT_EQ(shown.count('\t'), 1);
    const QString label = shown.section('\t', 0, 0);
    EXPECT_EQ(shown.section('\t', 1), "F5") << "the key hint";
    EXPECT_EQ(QKeySequence::mnemonic(label), QKeySequence(Qt::ALT | Qt::Key_B));
    const QFontMetrics metrics(menu.font());
    // With Qt::TextShowMnemonic a double ampersand is measured as one and the single marker takes
    // no room, so the label must be as wide as the plain text. With flags 0 the text is measured
    // as written.
    EXPECT_EQ(metrics.size(Qt::TextShowMnemonic, label).width(),
        metrics.size(0, QStringLiteral("Barlines & Repeats")).width())
        << "one ampersand is drawn, the mnemonic marker is not";
    // Shows that a second ampersand changes the width in this font; otherwise the comparison above
    // would prove nothing.
    EXPECT_NE(metrics.size(0, QStringLiteral("Barlines && Repeats")).width(),
        metrics.size(0, QStringLiteral("Barlines & Repeats")).width());

    int nTriggered = 0;
    // The action outlives the test. With the menu as context the connection ends when the menu is
    // destroyed, so the local counter is not used afterwards.
    QObject::connect(pBarlines, &QAction::triggered, &menu, [&nTriggered] { ++nTriggered; });
    // popup returns at once, unlike TrackPopupMenu, so the key can be sent from the next lines.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    MenuTestType(&menu, Qt::Key_B, "b");
    EXPECT_EQ(nTriggered, 1);
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(MenuTest, TheOwnersAnswerClosesExecutesOrSelects)
{
    QWidget ownerWidget;
    MenuCharWnd owner;
    owner.Attach(&ownerWidget);
    CMenu menu;
    Build(menu);
    menu.SetOwnerWnd(&owner);
    int nTriggered = 0;
    // The menu is the context here as well, which keeps the shared action from calling into this
    // test later on.
    QObject::connect(Action(kMenuTestIdA), &QAction::triggered, &menu, [&nTriggered] { ++nTriggered; });

    // The answer packs an action and an item position. Position 3 is "&Beta", which becomes the
    // active item without being run.
    owner.answer = MakeMenuCharResult(MNC_SELECT, 3);
    // No item has z as its mnemonic, so the character goes to the owner every time.
    MenuTestType(&menu, Qt::Key_Z, "z");
    EXPECT_EQ(menu.activeAction(), menu.actions()[3]);

    owner.answer = MakeMenuCharResult(MNC_EXECUTE, 1); // the separator: nothing runs
    MenuTestType(&menu, Qt::Key_Z, "z");
    EXPECT_EQ(nTriggered, 0);
    owner.answer = MakeMenuCharResult(MNC_EXECUTE, 0);
    MenuTestType(&menu, Qt::Key_Z, "z");
    EXPECT_EQ(nTriggered, 1);
    owner.answer = MakeMenuCharResult(MNC_EXECUTE, 40); // past the end
    MenuTestType(&menu, Qt::Key_Z, "z");
    // Position 40 does not exist in a menu of six items, so the count stays at 1.
    EXPECT_EQ(nTriggered, 1);

    // The steps before this one do not need a visible menu; the last two check whether it stays
    // open.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    owner.answer = MakeMenuCharResult(MNC_IGNORE);
    MenuTestType(&menu, Qt::Key_Z, "z");
    EXPECT_TRUE(menu.isVisible());
    owner.answer = MakeMenuCharResult(MNC_CLOSE);
    MenuTestType(&menu, Qt::Key_Z, "z");
    EXPECT_FALSE(menu.isVisible());
    // One call for each of the six keys typed, including those whose answer ran nothing.
    EXPECT_EQ(owner.calls.size(), 6U);
    owner.Detach();
}

TEST_F(MenuTest, AMenuBarsMenuIsOwnedByTheWindowHoldingTheBar)
{
    QMainWindow mainWindow;
    MenuCharWnd frame;
    frame.Attach(&mainWindow);
    // The menu bar is the parent and so deletes the menu. SetOwnerWnd is not called: the owner has
    // to be found through the window that holds the bar.
    auto* pMenu = new CMenu(mainWindow.menuBar());
    Build(*pMenu);
    mainWindow.menuBar()->addMenu(pMenu);
    MenuTestType(pMenu, Qt::Key_Minus, "-");
    ASSERT_EQ(frame.calls.size(), 1U);
    EXPECT_EQ(frame.calls[0].pMenu, pMenu);
    frame.Detach();
}

TEST_F(MenuTest, AddMenuTitleGoesFirstWithTheThemeStyle)
{
    // The theme lives on the stack, so the previous one is kept and put back at the end of the
    // test.
    CLightTheme theme;
    CTheme* previous = GetCurrentTheme();
    SetCurrentTheme(&theme);

    CMenu menu;
    Build(menu);
    // The literal is split because the b that follows is a hexadecimal digit and would otherwise
    // be read as part of the \x9C escape.
    AddMenuTitle(&menu,
        CString("Score \xC3\x9C"
                "bersicht"));
    // Six items from Build and the title in front of them.
    ASSERT_EQ(menu.GetMenuItemCount(), 7);
    auto* title = dynamic_cast<QMQtContextMenuTitleAction*>(menu.actions().first());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetTitle(),
        QString::fromUtf8("Score \xC3\x9C"
                          "bersicht"));
    // The title is no command, so it answers -1 like a sub-menu does, and not 0 like a separator.
    EXPECT_EQ(menu.GetMenuItemID(0), -1);
    EXPECT_EQ(menu.GetMenuItemID(1), kMenuTestIdA) << "the title shifts the positions";

    QWidget host;
    // A widget action makes its label on request for a given parent, so a host widget is needed to
    // look at it.
    auto* label = qobject_cast<QLabel*>(title->requestWidget(&host));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), title->GetTitle());
    EXPECT_EQ(label->styleSheet(), theme.GetMenuTitleStyleSheet());
    // Hands the label back to the action that made it.
    title->releaseWidget(label);

    // Into an empty menu.
    CMenu empty;
    // With no first item to go before, the title must still be added.
    AddMenuTitle(&empty, CString("Only"));
    EXPECT_EQ(empty.GetMenuItemCount(), 1);
    // A null menu has to be accepted without effect.
    AddMenuTitle(nullptr, CString("x"));
    SetCurrentTheme(previous);
}

// --- Menu bars from the compiled-in templates ------------------------------------------------------

QString MenuBarTestDataPath(const QString& name)
{
    return test::testDataPath("windows/tests/data/" + name);
}

QString MenuBarOutlineText(const QString& text)
{
    QString out = text;
    // The backslash comes first: done later, it would also double the backslashes that stand for
    // tabs and quotes. A tab ends up as the two characters \t, which keeps every item on one line.
    out.replace('\\', "\\\\").replace('\t', "\\t").replace('"', "\\\"");
    return out;
}

// One line per item, two blanks of indentation per level:
//   menu "<title>" | command <id> "<text>" | separator | plain "<text>"
void MenuBarOutline(const QMenu& menu, int depth, QStringList* pLines)
{
    // Depth 1 gives two blanks and depth 2 gives four.
    const QString indent(depth * 2, ' ');
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            pLines->append(indent + "separator");
        } else if (auto* sub = qobject_cast<QMenu*>(action->menu())) {
            // A sub-menu is written as its title line, and its items follow one level deeper
            // through the recursive call.
            pLines->append(indent + QString("menu \"%1\"").arg(MenuBarOutlineText(sub->title())));
            MenuBarOutline(*sub, depth + 1, pLines);
        } else if (auto* command = dynamic_cast<QMQtAction*>(action)) {
            pLines->append(indent
                + QString("command %1 \"%2\"")
                      .arg(command->GetCommandId())
                      .arg(MenuBarOutlineText(action->text())));
        } else {
            // What remains are actions that carry no command id, such as the "NotImpl" entries.
            pLines->append(indent + QString("plain \"%1\"").arg(MenuBarOutlineText(action->text())));
        }
    }
}

// Owns the menus of one menu bar. They come without a parent, so nothing else would delete them.
struct MenuBarTestList
{
    explicit MenuBarTestList(int id)
        : menus(GetMenuBarTemplate(id))
    {
    }
    // Runs on an early return by a failed ASSERT too, so the menus are freed in that case as well.
    ~MenuBarTestList()
    {
        for (CMenu* menu : menus)
            delete menu;
    }
    std::vector<CMenu*> menus;
};

TEST(MenuBarTemplate, ScoreWindowMenusMatchTheirOutline)
{
    QFile file(MenuBarTestDataPath("menubar129_menus.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // A line break at the end of the file gives an empty last string, which the loop below takes
    // off.
    QStringList expected = QString::fromUtf8(file.readAll()).split('\n');
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    // Every command of the outline has its action, as the program's registrations give it.
    const QRegularExpression commandLine("^\\s*command (\\d+) ");
    for (const QString& line : expected) {
        // Captures the id from lines such as a command with its number and text; other lines do
        // not match and are passed over.
        const QRegularExpressionMatch match = commandLine.match(line);
        if (match.hasMatch())
            QMQtActionManager::Instance()->GetOrCreateAction(match.captured(1).toInt());
    }

    // Built after the actions exist. In the other order the commands would appear as plain
    // "NotImpl" lines.
    MenuBarTestList bar(129);
    QStringList actual;
    for (CMenu* menu : bar.menus) {
        EXPECT_EQ(menu->parent(), nullptr);
        // The titles of the bar stand at depth 0, so their items are listed from depth 1.
        actual.append(QString("menu \"%1\"").arg(MenuBarOutlineText(menu->title())));
        MenuBarOutline(*menu, 1, &actual);
    }
    // A difference in length is reported without ending the test, so the loop can still show the
    // first line that differs.
    EXPECT_EQ(actual.size(), expected.size());
    // Goes as far as the shorter list, so a missing line does not lead to a read past the end. The
    // message counts lines from 1 as an editor does.
    for (int i = 0; i < std::min(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
}

TEST(MenuBarTemplate, IdsWithoutTemplateAndFreshMenusPerCall)
{
    // 63577 is a popup template and not a menu bar; it gives an empty list like the unknown ids.
    for (const int id : { 0, 131, -1, 63577 })
        EXPECT_TRUE(GetMenuBarTemplate(id).empty()) << id;

    // Both lists are alive together, so equal pointers would mean that one menu was handed out
    // twice and would be deleted twice.
    MenuBarTestList first(128);
    MenuBarTestList second(128);
    ASSERT_EQ(first.menus.size(), 4u);
    ASSERT_EQ(second.menus.size(), 4u);
    for (std::size_t i = 0; i < first.menus.size(); ++i) {
        EXPECT_NE(first.menus[i], second.menus[i]);
        EXPECT_EQ(first.menus[i]->title(), second.menus[i]->title());
        EXPECT_EQ(first.menus[i]->GetMenuItemCount(), second.menus[i]->GetMenuItemCount());
    }
    // The shared command action follows the menu bar built last.
    QMQtAction* factory = QMQtActionManager::Instance()->GetOrCreateAction(64526);
    {
        // Built for its effect on the shared text. The block ends the menus before the check, and
        // the text stays because it belongs to the action.
        MenuBarTestList help(128);
    }
    EXPECT_EQ(factory->text().toStdString(), "Reset to Factory Settings...");
    {
        // Bar 130 has the same command with another wording, which now replaces the one from bar
        // 128.
        MenuBarTestList help(130);
    }
    EXPECT_EQ(factory->text().toStdString(), "Revert to Factory Settings...");
}

TEST(MenuBarTemplate, CommandsWithoutActionShowNotImpl)
{
    // Menu bar 271 holds the karaoke commands, which no test registers.
    ASSERT_EQ(QMQtActionManager::Instance()->FindAction(57402), nullptr);
    // Built right after the check that the command has no action. Actions are shared by the whole
    // process, so an earlier registration would change the result.
    MenuBarTestList bar(271);
    ASSERT_EQ(bar.menus.size(), 6u);
    CMenu* options = bar.menus[2];
    EXPECT_EQ(options->title().toStdString(), "&Options");
    ASSERT_EQ(options->GetMenuItemCount(), 5);
    EXPECT_EQ(options->actions()[4]->text().toStdString(), "NotImpl");
    // An entry without a command action answers -1, the same as a sub-menu.
    EXPECT_EQ(options->GetMenuItemID(4), -1);
    ASSERT_NE(options->GetSubMenu(0), nullptr);
    EXPECT_EQ(options->GetSubMenu(0)->title().toStdString(), "&Colors");
}

TEST(MenuBarTemplate, ZoomSubmenuHasTheSixteenEntriesOfItsPopupTemplate)
{
    // Registers the ids 40270 to 40285 first, because an item gets its action while the bar is
    // being built.
    for (int id = 40270; id <= 40285; ++id)
        MenuTestRegister({ id });
    MenuBarTestList bar(129);
    ASSERT_GE(bar.menus.size(), 3u);
    CMenu* view = bar.menus[2];
    CMenu* zoom = nullptr;
    // Searches by title instead of by a fixed position and stops at the first match. GetSubMenu
    // answers null for commands and separators, and these are passed over.
    for (int i = 0; i < view->GetMenuItemCount() && !zoom; ++i) {
        if (CMenu* sub = view->GetSubMenu(i); sub && sub->title() == "&Zoom")
            zoom = sub;
    }
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(zoom->GetMenuItemCount(), 16);
    // The action's data holds the command id, so the entries must run without a gap from 40270 at
    // position 0 to 40285 at position 15.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zoom->actions()[i]->data().toInt(), 40270 + i);
}

} // namespace
} // namespace qm
