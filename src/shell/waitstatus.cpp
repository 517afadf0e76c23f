/*
 * Switches the wait cursor and writes the matching status text for slow commands. Calls must be
 * paired, as BeginWaitStatus passes 1 to DoWaitCursor and EndWaitStatus passes -1. Each call looks
 * up the active frame's bar anew and skips the text when a link in that chain is null.
 */
#include "shell/waitstatus.h"

#include "framework/core/afxstr.h"
#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/windows/winapp.h"
#include "resources/resourcestrings.h"

namespace qm {

namespace {

constexpr UINT kWaitStatusPleaseWaitId = 63056;

CStatusBarMac* WaitStatusActiveBar()
{
    CWnd* pMain = AfxGetMainWnd();
    CFrameWnd* pMainFrame = pMain ? pMain->AsFrameWnd() : nullptr;
    CFrameWnd* pActive = pMainFrame ? pMainFrame->GetActiveFrame() : nullptr;
    return pActive ? pActive->GetStatusBarIfCreated() : nullptr;
}

} // namespace

void BeginWaitStatus(const char* lpszText)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
    CStatusBarMac* pBar = WaitStatusActiveBar();
    if (!pBar)
        return;
    if (lpszText)
        pBar->SetPaneText(2, lpszText, TRUE);
    else
        pBar->SetPaneText(0, GetResourceString(kWaitStatusPleaseWaitId), TRUE);
    // Paints at once, because a slow command keeps the event loop from delivering a queued paint.
    pBar->repaint();
}

void EndWaitStatus()
{
    if (CStatusBarMac* pBar = WaitStatusActiveBar()) {
        pBar->SetPaneText(0, "", TRUE);
        pBar->repaint();
    }
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
}

} // namespace qm
