// Helpers shared by the control wrappers.
#pragma once

#include "framework/windows/wnd.h"

#include <QByteArray>

namespace qm {

// The CreateEx of the controls that take (style, rectangle, parent, id): Create, then the extended
// style is added.
template <class Control>
BOOL CreateControlEx(
    Control& control, DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!control.Create(dwStyle, rect, pParentWnd, nID))
        return FALSE;
    control.ModifyStyleEx(0, dwExStyle, 0);
    return TRUE;
}

// Copies the UTF-8 text into the caller's buffer of nBufferBytes bytes with its terminating zero,
// cut at a character boundary when it does not fit; answers the bytes copied without the zero,
// or -1 for a missing buffer or a size below 1.
int CopyUtf8ToBuffer(const QByteArray& text, char* lpszBuffer, int nBufferBytes);

} // namespace qm
