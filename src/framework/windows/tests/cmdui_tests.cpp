// The window layer shows update states on actions: every program that links it has the display
// installed.
#include "framework/core/cmdtarget.h"
#include "framework/core/cmdui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace qm {
namespace {

class CCmdUIDisplayTarget : public CCmdTarget
{
public:
    void OnCommand() { }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCmdUIDisplayTarget, CCmdTarget)
ON_COMMAND(100, OnCommand)
END_MESSAGE_MAP()

TEST(CmdUIDisplayTest, DoUpdateEnablesTheActionByHandlerPresence)
{
    CCmdUIDisplayTarget target;
    QAction action(nullptr);
    CCmdUI ui;
    ui.m_pAction = &action;

    ui.m_nID = 100;
    action.setEnabled(false);
    ui.DoUpdate(&target, TRUE);
    EXPECT_TRUE(action.isEnabled());

    ui.m_nID = 999;
    ui.DoUpdate(&target, TRUE);
    EXPECT_FALSE(action.isEnabled());
}

TEST(CmdUIDisplayTest, CheckTextAndRadio)
{
    QAction action(nullptr);
    CCmdUI ui;
    ui.m_pAction = &action;
    ui.SetCheck(2);
    EXPECT_TRUE(action.isCheckable());
    EXPECT_TRUE(action.isChecked());
    ui.SetRadio(FALSE);
    EXPECT_FALSE(action.isChecked());
    ui.SetText("Zoom \xc3\xa0 50%");
    EXPECT_EQ(action.text(), QString::fromUtf8("Zoom à 50%"));
    ui.SetText(nullptr);
    EXPECT_TRUE(action.text().isEmpty());
}

// A menu item is found by its index in the menu; the item of a sub-menu is left alone.
TEST(CmdUIDisplayTest, MenuItemsByIndexAndSubMenusUntouched)
{
    QMenu menu;
    QAction* first = menu.addAction("first");
    QAction* second = menu.addAction("second");
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nIndex = 1;
    ui.Enable(FALSE);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(second->isEnabled());

    int nSubMenu = 0;
    ui.m_pSubMenu = &nSubMenu;
    ui.m_bEnableChanged = FALSE;
    ui.Enable(TRUE);
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(ui.m_bEnableChanged);
}

} // namespace
} // namespace qm
