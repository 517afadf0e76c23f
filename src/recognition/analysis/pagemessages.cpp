/*
 * Loads a message's text and caption from the string table and hands them to the installed
 * function, or logs them when there is none; the id form goes through the text form, so both share
 * one fallback.
 */
#include "recognition/analysis/pagemessages.h"

#include "framework/core/globals.h"
#include "framework/core/logging.h"

namespace qm {

int ShowPageMessageText(const TPageMessageFunc* pMessages, const CString& text, UINT nCaptionId, UINT nStyle)
{
    CString caption;
    if (nCaptionId != 0)
        caption.LoadString(nCaptionId);
    if (pMessages && *pMessages)
        return (*pMessages)(text, caption, nStyle);
    QM_LOG(WARNING) << "page analysis: " << caption.GetString() << (caption.IsEmpty() ? "" : ": ")
                    << text.GetString();
    return IDOK;
}

int ShowPageMessage(const TPageMessageFunc* pMessages, UINT nTextId, UINT nCaptionId, UINT nStyle)
{
    CString text;
    text.LoadString(nTextId);
    return ShowPageMessageText(pMessages, text, nCaptionId, nStyle);
}

} // namespace qm
