// The geometry of the scan preview's crop rectangle: the edges a point grabs and where a drag
// moves them. Coordinates are those of the preview picture.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

namespace qm {

// Edges a point grabs; 0 starts a new rectangle. Corners combine two.
enum : int {
    kCropLeft = 1,
    kCropTop = 2,
    kCropRight = 4,
    kCropBottom = 8,
};

// The scan dialog's ToPreviewPoint, HitTestCrop and CursorForHandle (scandlg.h) are defined in
// scancrop.cpp with the rest of this geometry.

// The rectangle with the grabbed edges moved to the point (without a handle, its bottom-right
// corner); not normalised, so it may be inverted while dragging.
CRect DragCropRect(CRect crop, int nHandle, CPoint point);

} // namespace qm
