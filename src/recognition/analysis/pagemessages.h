// The messages of page analysis: string-table texts handed to a function the page's owner installs
// (the user interface shows them, tests record them). Recognition opens no window itself: without a
// function the text goes to the log.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <functional>

namespace qm {

// String ids of the page-analysis messages.
enum : UINT {
    IDS_PA_GET_SYSTEMS_NO_MEMORY = 24641, // "Get systems: Not enough memory."
    IDS_PA_ERROR = 24642, // "ERROR"
    IDS_PA_GET_BARLINES_NO_MEMORY = 24646, // "Get barlines: Not enough memory"
    IDS_PA_MEMORY = 24643, // "Memory"
    IDS_PA_NOT_ENOUGH_MEMORY_RLE = 24647, // "Not enought memory. Check whether ..."
    IDS_PA_MESSAGE = 24648, // "MESSAGE"
    IDS_PA_NO_MEMORY_LONG_RUNS = 24649, // "Can't allocate memory for longRuns"
    IDS_PA_NO_MEMORY_RLE = 24651, // "Can't allocate memory for Rle"
    IDS_PA_NO_LOCK_RLE = 24652, // "Can't lock memory for Rle"
    IDS_PA_NO_LOCK_BARLINES = 24654, // "Can't lock memory for barlines on page"
    IDS_PA_NO_LOCK_SPACE_BARLINES = 24655, // "Can't lock memory for SpaceBarLines on page"
    IDS_PA_WARNING = 24597, // "WARNING"
    IDS_PA_TOO_MANY_STAVES = 24728, // "This version recognize up to %d staves on page."
};

// Shows a text with a caption and Win32 message-box style bits; answers the button id.
using TPageMessageFunc = std::function<int(const CString& text, const CString& caption, UINT style)>;

// Without a function (null or empty) the text and caption are logged as a warning and the answer is
// IDOK, the button a message box of those styles defaults to.
int ShowPageMessageText(const TPageMessageFunc* pMessages, const CString& text, UINT nCaptionId, UINT nStyle);
// The same for the text of a string id; caption id 0 gives an empty caption.
int ShowPageMessage(const TPageMessageFunc* pMessages, UINT nTextId, UINT nCaptionId, UINT nStyle);

} // namespace qm
