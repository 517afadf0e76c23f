#include "framework/core/cmdui.h"

#include "framework/core/cmdtarget.h"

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

} // namespace

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu && m_pSubMenu)
        return;
    if (QAction* action = CmdUIItemAction(*this)) {
        // Qt announces every disabling of an action, also of one already disabled, to every
        // button and menu showing it; an update pass disables most commands each time.
        const bool bAlreadyOff
            = !bOn && !action->isEnabled() && action->isVisible() && !action->actionGroup();
        if (!bAlreadyOff)
            action->setEnabled(bOn != FALSE);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (!m_pAction)
        return;
    if (!m_pAction->isCheckable())
        m_pAction->setCheckable(true);
    m_pAction->setChecked(nCheck != 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(const char* lpszText)
{
    if (m_pAction)
        m_pAction->setText(QString::fromUtf8(lpszText ? lpszText : ""));
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || (m_nID & 0xFFFF) == 0xFFFF)
        return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL bResult = pTarget->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, 0, this, &info));
    }
    return bResult;
}

} // namespace qm
