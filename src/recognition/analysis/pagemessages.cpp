#include "recognition/analysis/pagemessages.h"

#include "framework/core/globals.h"

namespace qm {

int ShowPageMessageText(const TPageMessageFunc* pMessages, const CString& text, UINT nCaptionId, UINT nStyle)
{
    CString caption;
    if (nCaptionId != 0)
        caption.LoadString(nCaptionId);
    if (pMessages && *pMessages)
        return (*pMessages)(text, caption, nStyle);
    return AfxMessageBox(text, nStyle);
}

int ShowPageMessage(const TPageMessageFunc* pMessages, UINT nTextId, UINT nCaptionId, UINT nStyle)
{
    CString text;
    text.LoadString(nTextId);
    return ShowPageMessageText(pMessages, text, nCaptionId, nStyle);
}

} // namespace qm
