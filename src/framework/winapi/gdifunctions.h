// Win32 drawing functions that need no device-context object: a device-context handle is a
// QPainter pointer.
#pragma once

#include "framework/core/wintypes.h"

class QPainter;

namespace qm {

using HDC = QPainter*;

// Deletes the painter (null allowed); answers TRUE.
BOOL DeleteDC(HDC hdc);

} // namespace qm
