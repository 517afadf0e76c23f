// Settings addressed by a string id whose text is a descriptor: section "\n" entry "\n" default,
// as in "Settings\nZoomWndFlags\n65796". They go through the application's profile.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

namespace qm {

// The section, entry and default text of a descriptor string; an id that does not load gives
// three empty texts.
struct ProfileDescriptor
{
    CString section;
    CString entry;
    CString defaultText;
};
ProfileDescriptor LoadProfileDescriptor(UINT nStringId);
// The default of an integer descriptor, read from its last digit backwards: a '-' on the way
// negates what was read and ends the number; other characters are skipped.
int ParseProfileDefaultInt(const char* lpszText);

// The stored integer, or the descriptor's default (also without an application object).
int GetProfileIntById(UINT nStringId);
BOOL WriteProfileIntById(UINT nStringId, int nValue);
// Reads a rectangle stored as four signed 16-bit values (left, top, right, bottom). Answers FALSE
// and leaves the rectangle unchanged when none is stored or the value is shorter than 8 bytes.
BOOL GetProfileRectById(UINT nStringId, CRect& rect);
// Writes the rectangle's edges cut to 16 bits as an 8-byte value.
BOOL WriteProfileRectById(UINT nStringId, const CRect& rect);

} // namespace qm
