/*
 * Works out which edges of the crop rectangle a mouse point grabs, which cursor shows that, and
 * how a drag moves them. A point first goes through ToPreviewPoint; HitTestCrop turns it into edge
 * bits, which CursorForHandle and DragCropRect then read.
 */
#include "scanning/scancrop.h"

#include "framework/windows/cursor.h"
#include "scanning/scandlg.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kBandHalfWidth = 8;
constexpr int kSmallRectangle = 32;

// The band between the corners, clamped to the client rectangle.
CRect ClampedBand(const CRect& client, int left, int top, int right, int bottom)
{
    return CRect(std::max(client.left, left), std::max(client.top, top), std::min(right, client.right),
        std::min(bottom, client.bottom));
}

} // namespace

CPoint CScanDlg::ToPreviewPoint(CPoint point, const CRect& previewRect, int nPosX, int nPosY)
{
    // Points outside the frame are held at its edge. With left 10, right 310 and position 0, x 400
    // becomes 310 and then 300. The std::max keeps the upper bound from falling below the lower
    // one, as std::clamp requires.
    const int x
        = std::clamp(int(point.x), int(previewRect.left), std::max(previewRect.left, previewRect.right));
    const int y
        = std::clamp(int(point.y), int(previewRect.top), std::max(previewRect.top, previewRect.bottom));
    return CPoint(x - previewRect.left - nPosX, y - previewRect.top - nPosY);
}

int CScanDlg::HitTestCrop(const CRect& crop, const CRect& client, CPoint point)
{
    if (crop.IsRectEmpty())
        return 0;
    const int nSmaller = std::min(crop.Width(), crop.Height());
    // A quarter of a small side keeps opposite bands apart: a side of 20 gives 5 and leaves 10
    // free in the middle.
    const int d = nSmaller < kSmallRectangle ? nSmaller >> 2 : kBandHalfWidth;
    const CRect bands[] = {
        ClampedBand(client, crop.left - d, crop.top - d, crop.left + d, crop.bottom + d),
        ClampedBand(client, crop.left - d, crop.top - d, crop.right + d, crop.top + d),
        ClampedBand(client, crop.right - d, crop.top - d, crop.right + d, crop.bottom + d),
        ClampedBand(client, crop.left - d, crop.bottom - d, crop.right + d, crop.bottom + d),
    };
    const int bits[] = { kCropLeft, kCropTop, kCropRight, kCropBottom };
    int nHandle = 0;
    // Bands overlap at the corners, so a point there sets two bits, such as left and top = 3.
    for (int i = 0; i < 4; ++i)
        if (bands[i].PtInRect(point))
            nHandle |= bits[i];
    return nHandle;
}

UINT CScanDlg::CursorForHandle(int nHandle)
{
    switch (nHandle) {
    case kCropLeft:
    case kCropRight:
        return IDC_SIZEWE;
    case kCropTop:
    case kCropBottom:
        return IDC_SIZENS;
    case kCropLeft | kCropTop:
    case kCropRight | kCropBottom:
        return IDC_SIZENWSE;
    case kCropTop | kCropRight:
    case kCropLeft | kCropBottom:
        return IDC_SIZENESW;
    default:
        return IDC_CROSS;
    }
}

CRect DragCropRect(CRect crop, int nHandle, CPoint point)
{
    if (nHandle == 0) {
        crop.right = point.x;
        crop.bottom = point.y;
        return crop;
    }
    // Separate tests let a corner move two edges: handle 3 with point (20, 5) turns (10, 10, 50,
    // 50) into (20, 5, 50, 50).
    if (nHandle & kCropLeft)
        crop.left = point.x;
    if (nHandle & kCropRight)
        crop.right = point.x;
    if (nHandle & kCropTop)
        crop.top = point.y;
    if (nHandle & kCropBottom)
        crop.bottom = point.y;
    return crop;
}

} // namespace qm
