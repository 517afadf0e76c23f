// Win32 drawing functions that work on device-context handles: a device-context handle is a
// QPainter pointer, whose device context CDC::FromHandle finds; a drawing object's handle is the
// object itself.
#pragma once

#include "framework/core/wintypes.h"

class QPainter;

namespace qm {

using HDC = QPainter*;
using HGDIOBJ = void*;

// Selects a pen, brush or font (a CGdiObject) into the painter's device context: the object
// selected before, or null for a null object, a painter without context, a bitmap, a region or
// any other object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject);
// Deletes the painter (null allowed); a device context that held it is left without painter.
// Answers TRUE.
BOOL DeleteDC(HDC hdc);

} // namespace qm
