// The window layer's part of the update state: the action and menu item it shows the state on.
#include "framework/windows/cmduiitems.h"

#include "framework/core/cmdui.h"

#include <QAction>
#include <QActionGroup>
#include <QWidget>

namespace qm {

namespace {

// The action the item stands for: the one at the index of its menu, else the command's own.
QAction* CmdUIItemAction(const CCmdUI& ui)
{
    if (ui.m_pMenu) {
        const QList<QAction*> actions = ui.m_pMenu->actions();
        return int(ui.m_nIndex) < actions.size() ? actions.at(int(ui.m_nIndex)) : nullptr;
    }
    return ui.m_pAction;
}

class CActionCmdUIItems final : public ICmdUIItems
{
public:
    void Enable(CCmdUI& state, bool bOn) override
    {
        if (QAction* action = CmdUIItemAction(state)) {
            // Qt announces every disabling of an action, also of one already disabled, to every
            // button and menu showing it; an update pass disables most commands each time.
            const bool bAlreadyOff
                = !bOn && !action->isEnabled() && action->isVisible() && !action->actionGroup();
            if (!bAlreadyOff)
                action->setEnabled(bOn);
        }
    }

    void SetCheck(CCmdUI& state, bool bChecked) override
    {
        if (!state.m_pAction->isCheckable())
            state.m_pAction->setCheckable(true);
        state.m_pAction->setChecked(bChecked);
    }

    void SetText(CCmdUI& state, const char* lpszText) override
    {
        state.m_pAction->setText(QString::fromUtf8(lpszText));
    }
};

CActionCmdUIItems g_actionItems;

// Installed when the program starts: every program that links the window layer shows its update
// states on the actions.
const bool g_bActionItemsInstalled = (SetCmdUIItems(&g_actionItems), true);

} // namespace

void EnsureActionCmdUIItems()
{
    SetCmdUIItems(&g_actionItems);
}

} // namespace qm
