// The geometry of the scan preview's crop rectangle: which edges a point grabs, the cursor that
// shows it, and where a drag moves the edges. Coordinates are those of the preview picture.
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

// A dialog point clamped into the preview window's rectangle, made relative to it and to the
// picture's top-left corner inside it.
CPoint ToPreviewPoint(CPoint point, const CRect& previewRect, int nPosX, int nPosY);

// The edges whose bands hold the point: bands reach 8 pixels to each side of an edge (a quarter of
// the smaller side for rectangles under 32 pixels), clamped to the preview window's client
// rectangle. An empty crop rectangle grabs nothing.
int HitTestCrop(const CRect& crop, const CRect& client, CPoint point);

// The system cursor that shows which edges would move.
UINT CursorForHandle(int nHandle);

// The rectangle with the grabbed edges moved to the point (without a handle, its bottom-right
// corner); not normalised, so it may be inverted while dragging.
CRect DragCropRect(CRect crop, int nHandle, CPoint point);

} // namespace qm
