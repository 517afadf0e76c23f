// The Win32 clipboard functions over the framework's clipboard state (CMacClipboard). Text travels
// as UTF-8 in global memory blocks; images as QPixmap objects. GUI thread only.
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

enum : UINT { CF_TEXT = 1, CF_DIB = 8 };

// Creates the clipboard state when it does not exist; 1 when it exists afterwards.
BOOL OpenClipboard(QWidget* hWndNewOwner);
BOOL CloseClipboard();
// Clears the system clipboard once the state exists: 1, else 0.
BOOL EmptyClipboard();
// CF_TEXT: whether the clipboard holds text; CF_DIB: whether it holds an image; 0 otherwise.
BOOL IsClipboardFormatAvailable(UINT format);
// CF_TEXT: a new global memory block with the text as UTF-8 and a NUL; CF_DIB: a new QPixmap.
// Either is the caller's. Null when absent, for other formats or without state.
void* GetClipboardData(UINT uFormat);
// CF_TEXT: hMem is a global memory block of UTF-8 text (up to its first NUL); CF_DIB: a QPixmap.
// The data stays the caller's. Returns hMem on success, else null.
void* SetClipboardData(UINT uFormat, void* hMem);

} // namespace qm
