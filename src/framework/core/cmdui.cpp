/*
 * Routes a command's update query through its target and forwards the enabled, checked and text
 * states to one process-wide display object. DoUpdate passes the state itself as the extra
 * pointer, so a handler's call to Enable comes back here and raises the flag that DoUpdate tests
 * afterwards.
 */
#include "framework/core/cmdui.h"

#include "framework/core/cmdtarget.h"

#include <atomic>

namespace qm {

namespace {

std::atomic<ICmdUIItems*> g_pCmdUIItems { nullptr };

} // namespace

void SetCmdUIItems(ICmdUIItems* pItems)
{
    g_pCmdUIItems.store(pItems);
}

CCmdUI::~CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu && m_pSubMenu)
        return;
    if (ICmdUIItems* pItems = g_pCmdUIItems.load())
        pItems->Enable(*this, bOn != FALSE);
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (!m_pAction)
        return;
    if (ICmdUIItems* pItems = g_pCmdUIItems.load())
        pItems->SetCheck(*this, nCheck != 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(const char* lpszText)
{
    if (!m_pAction)
        return;
    if (ICmdUIItems* pItems = g_pCmdUIItems.load())
        pItems->SetText(*this, lpszText ? lpszText : "");
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || (m_nID & 0xFFFF) == 0xFFFF)
        return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL bResult = pTarget->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        // Passing info makes this second call a question only: the target reports whether a
        // command handler exists, and the command itself does not run.
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, 0, this, &info));
    }
    return bResult;
}

} // namespace qm
