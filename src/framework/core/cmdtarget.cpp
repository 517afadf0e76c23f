/*
 * Routes a command, notification or update request to a handler found in message maps. OnCmdMsg
 * splits the code into a message and a notification code, then searches the maps from the object's
 * own class towards its bases. DispatchCmdMsg calls the entry found in the way its signature
 * demands, or merely reports it. A FALSE result means the command was not consumed, so routing can
 * go on elsewhere.
 */
#include "framework/core/cmdtarget.h"

#include "framework/core/cmdui.h"
#include "framework/core/globals.h"

namespace qm {

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

// Commands after which DispatchCmdMsg skips RefreshCursorAfterCommand.
constexpr UINT kCmdNoCursorRefreshIds[] = { 57602, 20991 };

// Whether the update handler asked for the command to go on to the next target, cleared for the
// next one.
BOOL TakeContinueRouting(CCmdUI* pCmdUI)
{
    const BOOL bContinue = pCmdUI->m_bContinueRouting;
    // The same CCmdUI may go on to another target, whose handler must not inherit this request.
    pCmdUI->m_bContinueRouting = FALSE;
    return bContinue;
}

// The end marker is what stops AfxFindMessageEntry, as a table carries no count.
const MessageMapEntry kCmdTargetEntries[] = {
    { 0, 0, 0, 0, AfxSig_end, nullptr, nullptr },
};

} // namespace

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    // The null base getter ends the walk in OnCmdMsg.
    static const MessageMap map = { nullptr, kCmdTargetEntries };
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// The first match in table order wins, so a single-ID entry must stand before a range that covers
// it. A null table matches nothing.
const MessageMapEntry* AfxFindMessageEntry(const MessageMapEntry* lpEntry, UINT nMsg, UINT nCode, UINT nID)
{
    for (; lpEntry && lpEntry->nSig != AfxSig_end; ++lpEntry) {
        // A notification arrives with its code cut to 16 bits; the map keeps the whole code, which
        // for the common controls is negative.
        const bool bCode
            = lpEntry->nCode == nCode || (nMsg == WM_NOTIFY && (lpEntry->nCode & 0xFFFF) == (nCode & 0xFFFF));
        // Both ends of the ID range are inclusive. Under WM_NOTIFY a stored code of -2
        // (0xFFFFFFFE) matches an arriving 0xFFFE.
        if (lpEntry->nMessage == nMsg && bCode && lpEntry->nID <= nID && nID <= lpEntry->nLastID)
            return lpEntry;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    UINT nMsg = WM_COMMAND;
    UINT nCodeLow = CN_UPDATE_COMMAND_UI;
    // The update code is kept whole; splitting it could turn its upper bits into a message number.
    if (UINT(nCode) != CN_UPDATE_COMMAND_UI) {
        nCodeLow = UINT(nCode) & 0xFFFF;
        // The upper half carries the message, with zero meaning WM_COMMAND: 0x004EFFFE becomes
        // message 0x4E (WM_NOTIFY) with code 0xFFFE.
        const UINT nHigh = (UINT(nCode) >> 16) & 0xFFFF;
        if (nHigh != 0)
            nMsg = nHigh;
    }
    for (const MessageMap* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // The nearest map with a match settles the result; a base class entry is not tried even if
        // this handler returns FALSE.
        if (const MessageMapEntry* entry = AfxFindMessageEntry(map->lpEntries, nMsg, nCodeLow, nID))
            return DispatchCmdMsg(this, nID, nCode, entry, pExtra, pHandlerInfo);
    }
    return FALSE;
}

BOOL CCmdTarget::DispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, const MessageMapEntry* pEntry,
    void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A caller passing pHandlerInfo only asks who would handle the command: the handler does not
    // run.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = pTarget;
        pHandlerInfo->pEntry = pEntry;
        return TRUE;
    }
    AFX_DISPATCH dispatch;
    dispatch.nID = nID;
    dispatch.nCode = nCode;
    dispatch.pExtra = pExtra;

    bool refreshCursor = false;
    BOOL result = FALSE;
    switch (pEntry->nSig) {
    // Handlers without a result count as having handled the message.
    case AfxSig_vv:
    case AfxSig_notify_v:
    case AfxSig_notify_vw:
        pEntry->pfn(pTarget, dispatch);
        result = TRUE;
        break;
    // Here the handler's own result decides whether the message was consumed.
    case AfxSig_notify_b:
    case AfxSig_notify_bw:
        result = pEntry->pfn(pTarget, dispatch);
        break;
    case AfxSig_cmd_vv:
    case AfxSig_cmd_vw:
    case AfxSig_vpv:
        pEntry->pfn(pTarget, dispatch);
        result = TRUE;
        refreshCursor = true;
        break;
    case AfxSig_cmd_bv:
    case AfxSig_cmd_bw:
    case AfxSig_bpv:
        result = pEntry->pfn(pTarget, dispatch);
        refreshCursor = true;
        break;
    case AfxSig_cmdui:
    case AfxSig_cmduiw: {
        auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
        if (!pCmdUI)
            return TRUE;
        pEntry->pfn(pTarget, dispatch);
        // Inverted: a handler that asks to continue routing yields FALSE, so the next target gets
        // its turn.
        result = !TakeContinueRouting(pCmdUI);
        break;
    }
    default:
        return FALSE;
    }
    // Runs even when a command handler returned FALSE. Since pTarget is used after its handler, a
    // handler for an unlisted ID must leave the target alive.
    if (refreshCursor
        && std::find(std::begin(kCmdNoCursorRefreshIds), std::end(kCmdNoCursorRefreshIds), nID)
            == std::end(kCmdNoCursorRefreshIds))
        pTarget->RefreshCursorAfterCommand(nID);
    return result;
}

// Does nothing at this level; DispatchCmdMsg calls it once a command handler has returned.
void CCmdTarget::RefreshCursorAfterCommand(UINT) { }

void CCmdTarget::BeginWaitCursor()
{
    // The 1 here and the -1 in EndWaitCursor are counterparts, so keep the two calls paired.
    AfxDoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor()
{
    AfxDoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor()
{
    AfxDoWaitCursor(0);
}

} // namespace qm
