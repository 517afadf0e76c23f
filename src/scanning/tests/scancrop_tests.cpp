/*
 * Checks the crop rectangle's geometry as plain calculations, with no dialog window: which edges a
 * point grabs, how a drag moves them, and how dialog points become preview points. Handles are bit
 * sets of edges, so a corner is two bits and 0 means that no edge is held.
 */
#include "scanning/scancrop.h"
#include "scanning/scandlg.h"

#include "framework/windows/cursor.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

const CRect kClient(0, 0, 400, 300);

// A band reaches to both sides of its edge, the limit included. For the wide rectangle (257, 43)
// lies 7 right of the right edge and 7 above the top one, so it grabs both, while x = 41 is 9 away
// from the left edge and grabs nothing. In the narrow one x = 95 is 5 away and still holds; 94 is
// not.
TEST(ScanCrop, PointsGrabTheEdgesWhoseBandsHoldThem)
{
    const CRect wide(50, 50, 250, 150); // 200 x 100: bands of 8
    const CRect narrow(100, 100, 120, 140); // 20 x 40: bands of 20 / 4 = 5
    const struct
    {
        const char* what;
        CRect crop;
        CPoint point;
        int nHandle;
        UINT nCursor;
    } cases[] = {
        { "inside, away from the bands", wide, CPoint(150, 100), 0, IDC_CROSS },
        { "near the top-left corner", wide, CPoint(52, 53), kCropLeft | kCropTop, IDC_SIZENWSE },
        { "near the top-right corner", wide, CPoint(257, 43), kCropTop | kCropRight, IDC_SIZENESW },
        { "on the bottom edge", wide, CPoint(150, 157), kCropBottom, IDC_SIZENS },
        { "just past the left band", wide, CPoint(41, 100), 0, IDC_CROSS },
        { "narrow: inside the left band", narrow, CPoint(104, 120), kCropLeft, IDC_SIZEWE },
        { "narrow: left band's outer edge", narrow, CPoint(95, 120), kCropLeft, IDC_SIZEWE },
        { "narrow: past the left band", narrow, CPoint(94, 120), 0, IDC_CROSS },
        { "narrow: between the bands", narrow, CPoint(106, 120), 0, IDC_CROSS },
        { "narrow: right band", narrow, CPoint(115, 120), kCropRight, IDC_SIZEWE },
        { "band outside the client area", CRect(0, 0, 100, 100), CPoint(-3, 50), 0, IDC_CROSS },
        { "empty rectangle", CRect(10, 10, 10, 50), CPoint(10, 20), 0, IDC_CROSS },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int nHandle = CScanDlg::HitTestCrop(c.crop, kClient, c.point);
        EXPECT_EQ(nHandle, c.nHandle);
        EXPECT_EQ(CScanDlg::CursorForHandle(nHandle), c.nCursor);
    }
}

TEST(ScanCrop, DraggingMovesTheGrabbedEdgesAndMayInvert)
{
    const CRect crop(50, 50, 250, 150);
    // Only the left edge follows the point; the y of 120 is ignored because no horizontal edge is
    // grabbed.
    CRect dragged = DragCropRect(crop, kCropLeft, CPoint(300, 120));
    EXPECT_EQ(dragged, CRect(300, 50, 250, 150)); // inverted while dragging
    dragged.NormalizeRect();
    EXPECT_EQ(dragged, CRect(250, 50, 300, 150));
    EXPECT_EQ(DragCropRect(crop, kCropRight | kCropBottom, CPoint(260, 170)), CRect(50, 50, 260, 170));
    // A new rectangle grows from its first corner.
    EXPECT_EQ(DragCropRect(CRect(80, 90, 80, 90), 0, CPoint(120, 60)), CRect(80, 90, 120, 60));
}

TEST(ScanCrop, DialogPointsAreClampedIntoThePreview)
{
    // The point is clamped into the rectangle first, then the rectangle's corner and the picture
    // position are subtracted: (500, 100) becomes (410, 100), then (400 - 5, 80 - 7) = (395, 73).
    const CRect preview(10, 20, 410, 320);
    EXPECT_EQ(CScanDlg::ToPreviewPoint(CPoint(0, 0), preview, 5, 7), CPoint(-5, -7));
    EXPECT_EQ(CScanDlg::ToPreviewPoint(CPoint(500, 100), preview, 5, 7), CPoint(395, 73));
    EXPECT_EQ(CScanDlg::ToPreviewPoint(CPoint(410, 320), preview, 0, 0), CPoint(400, 300));
}

} // namespace
} // namespace qm
