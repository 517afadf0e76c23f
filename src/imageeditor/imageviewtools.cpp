// The image view's editing tools: Selection (lift, move or copy a rectangle as a floating image,
// resize, drop, copy, cut, clear, crop, select all, paste), Line, Brush, Deskew and Zoom.
#include "imageeditor/imageview.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/widgets/bluetabbar.h"
#include "shell/mainframe.h"

#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/winclipboard.h"
#include "framework/windows/cursor.h"
#include "framework/windows/menu.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"
#include "imageeditor/imagedoc.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "shell/waitstatus.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QWidget>

#include <cmath>

namespace qm {

// --- CTrackRect -------------------------------------------------------------------------------------

namespace {
// Reach of a border grip in view pixels, on either side of the edge. For an edge at x = 100 the
// grip runs from 96 up to and including 104, so it is about twice this value wide.
constexpr int kTrackGrip = 4;
} // namespace

// Sets the state that HitTest and Track follow until EndTrack clears it. Codes 1 to 9 keep the
// present rectangle and choose which part of it moves. Code 0 at (30,40) gives the empty rectangle
// 30,40,30,40 and state 7, so a following Track to (80,60) yields 30,40,80,60.
int CTrackRect::BeginTrack(CPoint point, CWnd* pView, int nState, int nValue)
{
    if (nState == kOutside || nState > kBottomLeft) {
        m_rect.SetRect(point.x, point.y, point.x, point.y);
        // Only code 0 is turned into a corner drag. Codes above 9 restart the rectangle too, but
        // keep their own number so that Track can tell them apart.
        if (nState == kOutside)
            nState = kBottomRight;
    }
    m_nState = nState;
    m_nValue = nValue;
    // A null view means the rectangle is set by code and not by the mouse, as in OnEditSelectAll,
    // so no capture is taken.
    if (pView)
        pView->SetCapture();
    // Track measures moves from this point, so a drag inside the rectangle shifts it by the
    // pointer's travel and does not make it jump to the pointer.
    m_ptAnchor = point;
    return m_nState;
}

// Compares the point with two rectangles, one grown and one shrunk by the grip. Outside the larger
// is a miss, inside the smaller is the body, and the band between is split into edges and corners.
// For 100,100,200,200 the larger is 96 to 204 and the smaller 104 to 196, so (98,150) is kLeft and
// (98,98) is kTopLeft.
int CTrackRect::HitTest(CPoint point) const
{
    // During a drag the answer is the part being dragged, wherever the pointer is. This keeps the
    // cursor shape steady when a fast move leaves the border.
    if (m_nState != 0)
        return m_nState;
    // An inverted rectangle counts as empty here as well, so a rectangle has to be normalised
    // before its grips can be hit.
    if (m_rect.IsRectEmpty())
        return kOutside;
    CRect outer(m_rect);
    outer.InflateRect(kTrackGrip, kTrackGrip);
    if (!outer.PtInRect(point))
        return kOutside;
    CRect inner(m_rect);
    inner.DeflateRect(kTrackGrip, kTrackGrip);
    if (inner.PtInRect(point))
        return kInside;
    // The inside case is already gone, so a point between the inner left and right can only lie in
    // the band above or below. The lower band is tested and the upper one is what remains.
    if (point.x > inner.left && point.x < inner.right)
        return point.y >= inner.bottom ? kBottom : kTop;
    if (point.x <= inner.left)
        return point.y >= inner.bottom ? kBottomLeft : point.y <= inner.top ? kTopLeft : kLeft;
    return point.y >= inner.bottom ? kBottomRight : point.y <= inner.top ? kTopRight : kRight;
}

// Moves the part chosen by BeginTrack. Edges may cross: dragging the left edge past the right one
// leaves left greater than right, and the rectangle stays inverted until EndTrack(true) puts it in
// order. Code that reads it in mid-drag must normalise a copy first.
void CTrackRect::Track(CPoint point)
{
    switch (m_nState) {
    case kOutside:
        return;
    case kInside:
        // The shift is the travel since the last call, which is why the anchor is moved on after
        // the switch. With a fixed anchor each call would add the whole distance again.
        m_rect.OffsetRect(point.x - m_ptAnchor.x, point.y - m_ptAnchor.y);
        break;
    case kLeft:
        m_rect.left = point.x;
        break;
    case kRight:
        m_rect.right = point.x;
        break;
    case kTop:
        m_rect.top = point.y;
        break;
    case kBottom:
        m_rect.bottom = point.y;
        break;
    case kTopLeft:
        m_rect.left = point.x;
        m_rect.top = point.y;
        break;
    case kBottomRight:
    case 10:
        m_rect.right = point.x;
        m_rect.bottom = point.y;
        break;
    case kTopRight:
        m_rect.right = point.x;
        m_rect.top = point.y;
        break;
    case kBottomLeft:
        m_rect.left = point.x;
        m_rect.bottom = point.y;
        break;
    case kRubberBand:
        m_rect.SetRect(m_ptAnchor.x, m_ptAnchor.y, point.x, point.y);
        break;
    default:
        break;
    }
    m_ptAnchor = point;
}

// Clears the state first, so from here on HitTest judges by position again. It may be called with
// no drag running: the edit commands do so to finish whatever may be in progress before they use
// the rectangle.
bool CTrackRect::EndTrack(bool bNormalise)
{
    m_nState = 0;
    CWnd::ReleaseCapture();
    // A line is stored as start and end in the two corners. Normalising would lose its direction,
    // and a level line such as (10,50) to (90,50) has no height and would collapse to a point.
    if (!bNormalise)
        return true;
    m_rect.NormalizeRect();
    if (m_rect.IsRectEmpty()) {
        m_rect.SetRect(m_rect.left, m_rect.top, m_rect.left, m_rect.top);
        return false;
    }
    return true;
}

void CTrackRect::Draw(CDC* pDC) const
{
    // Tests for zero rather than for an empty rectangle, because during a drag the width or height
    // may be negative and the frame must still show.
    if (!pDC || m_rect.Width() == 0 || m_rect.Height() == 0)
        return;
    // This mode combines pen and background: a black pen gives black on white and white on black,
    // so the frame shows on dark parts of the page too. The pen is the one the caller has
    // selected.
    const int nOld = pDC->SetROP2(R2_NOTXORPEN);
    pDC->MoveTo(m_rect.left, m_rect.top);
    pDC->LineTo(m_rect.right, m_rect.top);
    pDC->LineTo(m_rect.right, m_rect.bottom);
    pDC->LineTo(m_rect.left, m_rect.bottom);
    pDC->LineTo(m_rect.left, m_rect.top);
    pDC->SetROP2(nOld);
}

void CTrackRect::DrawLine(CDC* pDC, int nWidth, COLORREF crColor, int nRop) const
{
    if (!pDC)
        return;
    CPen pen(PS_SOLID, nWidth, crColor);
    CPen* pOld = pDC->SelectObject(&pen);
    const int nOldRop = pDC->SetROP2(nRop);
    pDC->MoveTo(m_rect.left, m_rect.top);
    pDC->LineTo(m_rect.right, m_rect.bottom);
    pDC->SetROP2(nOldRop);
    // The old pen must be back in the DC before the local pen is destroyed at the end of the
    // method.
    pDC->SelectObject(pOld);
}

// --- Drawing into the page --------------------------------------------------------------------------

namespace {

// Draws a polyline of page points (scaled by the factor) with a pen.
void ImageToolsPolyline(
    CDC& dc, const std::vector<CPoint>& points, double dScale, int nWidth, COLORREF crColor, int nRop)
{
    if (points.empty())
        return;
    CPen pen(PS_SOLID, nWidth, crColor);
    CPen* pOld = dc.SelectObject(&pen);
    const int nOldRop = dc.SetROP2(nRop);
    dc.MoveTo(int(points.front().x * dScale), int(points.front().y * dScale));
    // One point gives the loop below no segment to draw, so a click without a move gets a line of
    // zero length from the point to itself.
    if (points.size() == 1)
        dc.LineTo(int(points.front().x * dScale), int(points.front().y * dScale));
    for (std::size_t i = 1; i < points.size(); ++i)
        dc.LineTo(int(points[i].x * dScale), int(points[i].y * dScale));
    dc.SetROP2(nOldRop);
    dc.SelectObject(pOld);
}

// The page's resolution, kept by pages rebuilt from bitmaps.
void ImageToolsResolution(const TImage* pPage, int& xppm, int& yppm)
{
    // An image without a header gives 0 for both values.
    const BITMAPINFOHEADER* pHeader = ImgGetHeader(pPage);
    xppm = pHeader ? pHeader->biXPelsPerMeter : 0;
    yppm = pHeader ? pHeader->biYPelsPerMeter : 0;
}

} // namespace

// Draws the unfinished work of the current tool over the page without changing the page. The
// tracker is already in view coordinates and is drawn as it stands, while the brush points are
// page pixels and need the zoom factor.
void CImageView::DrawToolFeedback(CDC* pDC)
{
    const CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || !pDC)
        return;
    const double z = GetZoomFactor();
    switch (pDoc->GetTool()) {
    case kToolSelection:
        m_tracker.Draw(pDC);
        break;
    case kToolLine:
        // Rounding up keeps thin lines visible at low zoom: a width of 3 at a factor of 0.5 is 1.5
        // and becomes 2, and a width of 1 never drops to 0.
        m_tracker.DrawLine(pDC, int(std::ceil(z * pDoc->GetLineWidth())), 0, R2_NOTXORPEN);
        break;
    case kToolBrush:
        ImageToolsPolyline(*pDC, m_brushPoints, z, int(std::ceil(z * pDoc->GetLineWidth())),
            pDoc->GetPenColor(), R2_COPYPEN);
        break;
    case kToolDeskew:
        m_tracker.DrawLine(pDC, 1, 0x0000FF, R2_NOTXORPEN);
        break;
    default:
        break;
    }
}

// Takes the image to float from the argument, else from the document, else by cropping the
// selection, and renders it at the current zoom for display. With bErase the place it came from is
// blanked, which makes the drag a move; without it the drag is a copy.
bool CImageView::FloatSelection(bool bErase, TImage* pImage)
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc)
        return false;
    CRect selection(m_tracker.m_rect);
    // The selection frame lies one view pixel outside the pixels it encloses. OnEditPaste adds
    // that pixel, and here and in CommitDrawing it is taken off again; the two must stay in step
    // or the image shifts.
    selection.DeflateRect(1, 1);
    const CRect r = ToPageRect(selection);
    if (!pImage) {
        pImage = pDoc->GetFloating();
        if (!pImage) {
            // The crop has to come before the erase below, which would otherwise blank the pixels
            // to be lifted. If it fails, the page is left as it was.
            if (!pDoc->CropToFloating(r))
                return false;
            pImage = pDoc->GetFloating();
        }
    }
    if (!pImage)
        return false;
    if (!m_pbmpFloating)
        m_pbmpFloating = std::make_unique<CBitmap>();
    ImageRectToBitmap(*m_pbmpFloating, pImage, CRect(0, 0, ImgGetWidth(pImage), ImgGetHeight(pImage)),
        CSize(std::max(1, ToView(ImgGetWidth(pImage))), std::max(1, ToView(ImgGetHeight(pImage)))));
    if (bErase)
        EraseRect(r);
    return true;
}

// Fills a rectangle of the page, given in page pixels, with white. The rectangle is clipped to the
// page, and one that lies wholly outside changes nothing.
void CImageView::EraseRect(const CRect& rect)
{
    CImageDoc* pDoc = GetImageDocument();
    TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage)
        return;
    // Only the erased part goes through a bitmap and back, as in CommitStroke: the rest of the
    // page is unchanged and a whole page takes most of a second each way.
    CRect part(rect);
    part.IntersectRect(&part, CRect(0, 0, ImgGetWidth(pPage), ImgGetHeight(pPage)));
    if (part.IsRectEmpty())
        return;
    CBitmap bitmap;
    if (!ImageRectToBitmap(bitmap, pPage, part, part.Size()))
        return;
    {
        CDC dc;
        if (!dc.SelectBitmapBuffer(&bitmap))
            return;
        // The DC lives only in this block, so that it has let go of the bitmap before the pixels
        // are copied back into the page.
        dc.FillSolidRect(CRect(CPoint(0, 0), part.Size()), 0xFFFFFF);
    }
    pDoc->ReplacePageRectFromBitmap(pPage, bitmap, part.TopLeft());
    pDoc->UpdateAllViews(nullptr);
}

// Draws the finished line or brush stroke into the page at full resolution, whatever the zoom. It
// collects the points in page pixels, finds the box around them, renders that box to a bitmap,
// draws there and puts the box back.
void CImageView::CommitStroke()
{
    CImageDoc* pDoc = GetImageDocument();
    TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage || !ImgGetHeader(pPage))
        return;
    // Only the part of the page the stroke can touch goes through a bitmap and back: a whole
    // 300-dpi page takes most of a second each way.
    std::vector<CPoint> points;
    if (pDoc->GetTool() == kToolLine) {
        const CRect line = ToPageRect(m_tracker.m_rect);
        points = { line.TopLeft(), line.BottomRight() };
    } else {
        points = m_brushPoints;
    }
    // The stroke is now in the local copy. Clearing the member stops DrawToolFeedback from drawing
    // it again over the changed page.
    m_brushPoints.clear();
    if (!points.empty()) {
        const int nWidth = pDoc->GetLineWidth();
        CRect part(points.front(), points.front());
        for (const CPoint& point : points) {
            part.left = std::min(part.left, point.x);
            part.top = std::min(part.top, point.y);
            part.right = std::max(part.right, point.x);
            part.bottom = std::max(part.bottom, point.y);
        }
        // The box holds only the centres of the stroke, so it grows by the pen width and 2 more.
        // Points (100,100) and (140,120) with width 5 give 93,93,147,127. A smaller margin could
        // cut off the edge of the stroke.
        part.InflateRect(nWidth + 2, nWidth + 2);
        part.IntersectRect(&part, CRect(0, 0, ImgGetWidth(pPage), ImgGetHeight(pPage)));
        CBitmap bitmap;
        if (!part.IsRectEmpty() && ImageRectToBitmap(bitmap, pPage, part, part.Size())) {
            // The bitmap starts at the corner of the box, so the points move with it: with the box
            // at 93,93 the point (100,100) becomes (7,7).
            for (CPoint& point : points)
                point.Offset(-part.left, -part.top);
            {
                CDC dc;
                if (!dc.SelectBitmapBuffer(&bitmap))
                    return;
                ImageToolsPolyline(dc, points, 1.0, nWidth, pDoc->GetPenColor(), R2_COPYPEN);
            }
            pDoc->ReplacePageRectFromBitmap(pPage, bitmap, part.TopLeft());
        }
    }
    Invalidate();
    pDoc->SetModifiedFlag(TRUE);
    pDoc->UpdateAllViews(nullptr);
}

// Makes the current drawing part of the page. Line and brush go through CommitStroke; for the
// selection tool the floating image is drawn into a bitmap of the whole page, from which the page
// is rebuilt. The floating image is not freed here: the caller does that afterwards.
void CImageView::CommitDrawing()
{
    CImageDoc* pDoc = GetImageDocument();
    if (pDoc && (pDoc->GetTool() == kToolLine || pDoc->GetTool() == kToolBrush)) {
        CommitStroke();
        return;
    }
    // The slot is needed and not just the page, because ReplacePageFromBitmap below takes the
    // address of the page pointer.
    TImage** ppSlot = pDoc ? pDoc->GetCurPageSlot() : nullptr;
    if (!ppSlot || !*ppSlot || !ImgGetHeader(*ppSlot))
        return;
    CBitmap bitmap;
    if (!ImageToBitmap(bitmap, *ppSlot))
        return;
    {
        CDC dc;
        if (!dc.SelectBitmapBuffer(&bitmap))
            return;
        CRect selection(m_tracker.m_rect);
        switch (pDoc->GetTool()) {
        case kToolSelection:
            if (m_pbmpFloating && pDoc->GetFloating()) {
                selection.NormalizeRect();
                selection.DeflateRect(1, 1);
                const CRect target = ToPageRect(selection);
                TImage* pFloating = pDoc->GetFloating();
                TImage* pThresholded = nullptr;
                // The black-and-white copy is temporary and the document's floating image stays as
                // it is. If the threshold step fails, the unchanged image is drawn instead.
                if (m_bFloatingThresholded) {
                    pThresholded = ImgNew();
                    if (pThresholded
                        && ImgThreshold(pThresholded, pFloating, ImgAutoThreshold(pFloating)) == IMG_OK)
                        pFloating = pThresholded;
                }
                // Until now this bitmap held the image at the view's zoom. It is rendered anew at
                // full size, since the target is the page itself.
                ImageToBitmap(*m_pbmpFloating, pFloating);
                // Must follow the rendering, because pFloating may point to this very image.
                if (pThresholded)
                    ImgFree(pThresholded);
                if (pDoc->GetRop() == kImageRopTransparent)
                    m_pbmpFloating->MakeTransparent();
                else
                    m_pbmpFloating->MakeOpaque();
                // Only the position comes from the selection; the size comes from the bitmap.
                // Going to view pixels and back loses pixels: a width of 101 at a factor of 0.5 is
                // 50 in the view and 100 back in the page, and drawing to that would rescale the
                // image.
                const CRect whole(target.left, target.top,
                    target.left + m_pbmpFloating->GetBitmapDimension().cx,
                    target.top + m_pbmpFloating->GetBitmapDimension().cy);
                dc.DrawBitmap(&whole, m_pbmpFloating.get());
                Invalidate();
            }
            break;
        default:
            break;
        }
    }
    int xppm = 0;
    int yppm = 0;
    // Read while the slot still holds the old page.
    ImageToolsResolution(*ppSlot, xppm, yppm);
    pDoc->ReplacePageFromBitmap(ppSlot, bitmap, xppm, yppm);
    Invalidate();
    pDoc->SetModifiedFlag(TRUE);
    pDoc->UpdateAllViews(nullptr);
}

// --- Mouse --------------------------------------------------------------------------------------------

void CImageView::OnLButtonDown(UINT, CPoint client)
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || !pDoc->GetCurPage())
        return;
    const CPoint point = ToViewPoint(client);
    switch (pDoc->GetTool()) {
    case kToolSelection: {
        // The hit is taken before anything else changes, as it decides both what happens to a
        // floating image and what the new drag will move.
        const int nHit = m_tracker.HitTest(point);
        if (nHit == CTrackRect::kInside) {
            if (!pDoc->GetFloating()) {
                CWaitStatus wait;
                Invalidate();
                // The starting corner is kept so that OnMouseMove can show how far the image has
                // been moved.
                m_ptFloatOrigin = m_tracker.m_rect.TopLeft();
                FloatSelection(true);
            }
        } else if (nHit >= CTrackRect::kLeft && nHit <= CTrackRect::kBottomLeft) {
            // A floating image can be moved but not resized, so a press on its border does
            // nothing.
            if (pDoc->GetFloating())
                return;
        } else if (pDoc->GetFloating()) {
            CWaitStatus wait;
            // A press outside drops the image where it lies. This needs the floating image and the
            // old selection rectangle, so it must come before FreeFloating and before BeginTrack,
            // which restarts the rectangle at the pointer.
            CommitDrawing();
            pDoc->FreeFloating();
            m_pbmpFloating.reset();
            m_bFloatingThresholded = false;
            pDoc->UpdateAllViews(nullptr);
        }
        m_tracker.BeginTrack(point, this, nHit, 0);
        break;
    }
    case kToolBrush:
        m_brushPoints.clear();
        // Brush points are kept in page pixels, so the stroke stays in place on the page when the
        // view scrolls.
        m_brushPoints.push_back(CPoint(ToPage(point.x), ToPage(point.y)));
        // The brush uses the tracker only for the mouse capture and the drag state; its shape is
        // in m_brushPoints.
        m_tracker.BeginTrack(point, this, m_tracker.HitTest(point), 0);
        Invalidate();
        break;
    case kToolLine:
    case kToolDeskew:
        m_tracker.BeginTrack(point, this, m_tracker.HitTest(point), 0);
        Invalidate();
        break;
    case kToolZoom:
        if (m_nZoom < kZoomSteps - 1) {
            CWaitStatus wait;
            // The anchor is stored in page pixels and before the zoom changes, because ToPage uses
            // the current step. View position 300 at a factor of 0.5 is page pixel 600, which
            // stays valid at the new zoom.
            m_ptZoomAnchor = CPoint(ToPage(point.x), ToPage(point.y));
            ++m_nZoom;
            m_bZoomAnchorPending = true;
            pDoc->UpdateAllViews(nullptr);
        }
        break;
    default:
        break;
    }
}

void CImageView::OnLButtonUp(UINT, CPoint)
{
    CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage)
        return;
    // A release whose press did not start a drag here draws nothing: the drawing tools would
    // otherwise commit a stale stroke into the page.
    const bool bDragging = m_tracker.m_nState != CTrackRect::kOutside;
    switch (pDoc->GetTool()) {
    case kToolSelection:
        m_tracker.EndTrack(true);
        if (!pDoc->GetFloating()) {
            // A new selection is clipped to the page plus the one pixel for the frame: a page of
            // 1000 x 800 at a factor of 0.5 allows -1,-1,501,401. A floating image is not clipped
            // and may hang over the edge.
            CRect area(0, 0, ToView(ImgGetWidth(pPage)), ToView(ImgGetHeight(pPage)));
            area.InflateRect(1, 1);
            m_tracker.m_rect.IntersectRect(&m_tracker.m_rect, &area);
            if (!m_tracker.m_rect.IsRectEmpty())
                ShowPointerStatus(CPoint(ToPage(m_tracker.m_rect.left), ToPage(m_tracker.m_rect.top)));
        }
        break;
    case kToolLine:
    case kToolBrush: {
        if (!bDragging)
            break;
        m_tracker.EndTrack(pDoc->GetTool() == kToolBrush);
        CWaitStatus wait;
        // The undo state has to be taken before the page changes. If that fails, nothing is drawn
        // into the page.
        if (pDoc->PrepareUndo()) {
            CommitDrawing();
            m_tracker.m_rect.SetRectEmpty();
        }
        break;
    }
    case kToolDeskew: {
        if (!bDragging)
            break;
        // Copied before EndTrack normalises the rectangle, so that the document gets the line's
        // true start and end. Both are in view coordinates, not page pixels.
        const CRect drawn(m_tracker.m_rect);
        m_tracker.EndTrack(true);
        CWaitStatus wait;
        pDoc->Deskew(drawn.TopLeft(), drawn.BottomRight());
        m_tracker.m_rect.SetRectEmpty();
        break;
    }
    default:
        break;
    }
    Invalidate();
}

// Without a button it only reports the position. With one it scrolls when the pointer nears the
// edge, then moves the tracker or extends the stroke and updates the status panes.
void CImageView::OnMouseMove(UINT nFlags, CPoint client)
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || !pDoc->GetCurPage())
        return;
    const CPoint point = ToViewPoint(client);
    const CPoint pagePoint(ToPage(point.x), ToPage(point.y));
    const bool bLeft = (nFlags & MK_LBUTTON) != 0;
    const bool bRight = (nFlags & MK_RBUTTON) != 0;
    if (!bLeft && !bRight) {
        ShowPointerStatus(pagePoint);
        return;
    }
    CRect clientRect;
    GetClientRect(&clientRect);
    // Within 10 pixels of the right edge, or beyond it, this gives 10, at the left edge -10, and
    // elsewhere 0; dy works likewise. The pointer can be beyond the edge because the drag has
    // captured the mouse.
    const int dx = 10 * (int(clientRect.right - client.x < 10) - int(client.x - clientRect.left < 10));
    const int dy = 10 * (int(clientRect.bottom - client.y < 10) - int(client.y - clientRect.top < 10));
    if (dx || dy)
        OnScrollBy(CSize(dx, dy), TRUE);
    CString text;
    switch (pDoc->GetTool()) {
    case kToolSelection:
        // With a floating image either button drags, since the right one moves a copy. Without one
        // only the left button draws a selection.
        if (pDoc->GetFloating()) {
            Invalidate();
            m_tracker.Track(point);
            ShowPointerStatus(pagePoint);
            // The pane shows a distance moved, in the same unsigned "WxH" form as a size.
            text.Format("%dx%d", std::abs(ToPage(m_tracker.m_rect.left - m_ptFloatOrigin.x)),
                std::abs(ToPage(m_tracker.m_rect.top - m_ptFloatOrigin.y)));
            SetStatusPane(3, text);
        } else if (!bRight) {
            m_tracker.Track(point);
            Invalidate();
            CRect normal(m_tracker.m_rect);
            normal.NormalizeRect();
            if (!normal.IsRectEmpty()) {
                ShowPointerStatus(CPoint(ToPage(normal.left), ToPage(normal.top)));
                text.Format("%dx%d", ToPage(normal.Width()), ToPage(normal.Height()));
                SetStatusPane(3, text);
            }
        }
        break;
    case kToolLine:
    case kToolDeskew:
        if (bRight)
            break;
        m_tracker.Track(point);
        Invalidate();
        if (m_tracker.m_rect.right > m_tracker.m_rect.left
            && m_tracker.m_rect.bottom > m_tracker.m_rect.top) {
            ShowPointerStatus(CPoint(ToPage(m_tracker.m_rect.left), ToPage(m_tracker.m_rect.top)));
            text.Format("%d,%d", pagePoint.x, pagePoint.y);
            SetStatusPane(3, text);
        }
        break;
    case kToolBrush:
        if (bRight)
            break;
        m_tracker.Track(point);
        Invalidate();
        // Track has just set the right and bottom to the pointer. Setting the other corner too
        // keeps the rectangle empty, so the next press misses it and starts afresh.
        m_tracker.m_rect.left = point.x;
        m_tracker.m_rect.top = point.y;
        m_brushPoints.push_back(pagePoint);
        ShowPointerStatus(pagePoint);
        break;
    default:
        break;
    }
}

// With the selection tool a press inside lifts a copy and leaves the page as it is, the
// counterpart of the left button's move. With the zoom tool it zooms out, keeping the page point
// under the pointer as the anchor.
void CImageView::OnRButtonDown(UINT, CPoint client)
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || !pDoc->GetCurPage())
        return;
    const CPoint point = ToViewPoint(client);
    if (pDoc->GetTool() == kToolSelection) {
        const int nHit = m_tracker.HitTest(point);
        if (nHit == CTrackRect::kInside && !pDoc->GetFloating()) {
            m_ptFloatOrigin = m_tracker.m_rect.TopLeft();
            Invalidate();
            FloatSelection(false);
        } else if (nHit >= CTrackRect::kLeft && nHit <= CTrackRect::kBottomLeft && pDoc->GetFloating()) {
            return;
        }
        // If an image is already floating, a press inside it comes straight here and drags that
        // same image on, without making another copy.
        m_tracker.BeginTrack(point, this, nHit, 0);
    } else if (pDoc->GetTool() == kToolZoom && m_nZoom >= 2) {
        CWaitStatus wait;
        m_ptZoomAnchor = CPoint(ToPage(point.x), ToPage(point.y));
        --m_nZoom;
        m_bZoomAnchorPending = true;
        pDoc->UpdateAllViews(nullptr);
    }
}

// Ends a move made with the right button. The image goes on floating and is drawn into the page by
// a later left press outside it.
void CImageView::OnRButtonUp(UINT, CPoint)
{
    const CImageDoc* pDoc = GetImageDocument();
    if (pDoc && pDoc->GetTool() == kToolSelection && m_tracker.m_nState == CTrackRect::kInside)
        m_tracker.EndTrack(true);
}

BOOL CImageView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    const CImageDoc* pDoc = GetImageDocument();
    QWidget* pViewport = GetScrollArea() ? GetScrollArea()->viewport() : nullptr;
    if (!pDoc || !pViewport)
        return CScrollView::OnSetCursor(pWnd, nHitTest, message);
    switch (pDoc->GetTool()) {
    case kToolSelection: {
        // The call brings no position, so the pointer is read from the screen and mapped through
        // the viewport to view coordinates.
        const CPoint point = ToViewPoint(CPoint(pViewport->mapFromGlobal(QCursor::pos())));
        const int nHit = m_tracker.HitTest(point);
        // The border of a floating image cannot be dragged, so no sizing arrows are shown there.
        if (nHit != CTrackRect::kInside && pDoc->GetFloating())
            break;
        // Indexed by the hit codes 0 to 9, so its order must follow the enum in CTrackRect. Other
        // codes, such as kRubberBand, fall back to the arrow.
        static const UINT kHitCursors[] = { IDC_ARROW, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZEWE, IDC_SIZENS,
            IDC_SIZENS, IDC_SIZENWSE, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENESW };
        if (CCursor* pCursor = LoadCursor(nullptr, kHitCursors[nHit >= 0 && nHit <= 9 ? nHit : 0]))
            return pCursor->SetCursor(pViewport);
        break;
    }
    case kToolLine:
    case kToolBrush:
    case kToolDeskew:
        if (CCursor* pCursor = LoadCursor(nullptr, kImageToolCursorId))
            return pCursor->SetCursor(pViewport);
        break;
    case kToolZoom:
        if (CCursor* pCursor = LoadCursor(nullptr, kImageZoomCursorId))
            return pCursor->SetCursor(pViewport);
        break;
    default:
        break;
    }
    return CScrollView::OnSetCursor(pWnd, nHitTest, message);
}

// --- Edit commands ----------------------------------------------------------------------------------

void CImageView::OnUpdateSelection(CCmdUI* pCmdUI)
{
    const CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || pDoc->GetTool() != kToolSelection) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // Works on a copy, as the rectangle may be inverted during a drag and would then count as
    // empty.
    CRect normal(m_tracker.m_rect);
    normal.NormalizeRect();
    pCmdUI->Enable(!normal.IsRectEmpty());
}

void CImageView::OnEditCopy()
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || pDoc->GetTool() != kToolSelection || m_tracker.m_rect.IsRectEmpty())
        return;
    CWaitStatus wait;
    m_tracker.EndTrack(true);
    pDoc->CopyToClipboard(ToPageRect(m_tracker.m_rect));
}

// Shared by cut and clear. A floating image is simply discarded, while a selection still in the
// page is blanked there after an undo state has been taken.
void CImageView::CutOrClear(bool bToClipboard)
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || pDoc->GetTool() != kToolSelection || m_tracker.m_rect.IsRectEmpty())
        return;
    CWaitStatus wait;
    m_tracker.EndTrack(true);
    if (pDoc->GetFloating()) {
        if (bToClipboard)
            pDoc->CopyToClipboard(ToPageRect(m_tracker.m_rect));
        pDoc->FreeFloating();
    } else if (pDoc->PrepareUndo()) {
        if (bToClipboard)
            pDoc->CopyToClipboard(ToPageRect(m_tracker.m_rect));
        // The copy to the clipboard must come first, since the erase blanks the same pixels. The
        // rectangle is shrunk by the frame's pixel, as in FloatSelection.
        CRect inner(m_tracker.m_rect);
        inner.DeflateRect(1, 1);
        EraseRect(ToPageRect(inner));
    } else {
        // Without an undo state the page and the selection are both kept.
        return;
    }
    m_tracker.m_rect.SetRectEmpty();
    pDoc->SetModifiedFlag(TRUE);
    Invalidate();
}

void CImageView::OnEditCut()
{
    CutOrClear(true);
}

void CImageView::OnEditClear()
{
    CutOrClear(false);
}

void CImageView::OnEditSelectAll()
{
    CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage)
        return;
    // The rectangle is drawn, and copy and cut act on it, only while the selection tool is active.
    pDoc->SetTool(kToolSelection);
    // Plays a drag from corner to corner: code 0 starts a rectangle at the origin and Track pulls
    // its bottom-right corner to the page size in view pixels.
    m_tracker.BeginTrack(CPoint(0, 0), nullptr, 0, 0);
    m_tracker.Track(CPoint(ToView(ImgGetWidth(pPage)), ToView(ImgGetHeight(pPage))));
    m_tracker.EndTrack(true);
    Invalidate();
}

void CImageView::OnCrop()
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc || m_tracker.m_rect.IsRectEmpty())
        return;
    CRect selection(m_tracker.m_rect);
    selection.NormalizeRect();
    pDoc->CropPage(ToPageRect(selection), true);
    // The selection was measured on the page before the crop and would mark the wrong place on the
    // new one.
    m_tracker.m_rect.SetRectEmpty();
    m_pbmpFloating.reset();
}

void CImageView::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsClipboardFormatAvailable(CF_DIB));
}

void CImageView::OnEditPaste()
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc)
        return;
    m_tracker.EndTrack(false);
    // The old selection is dropped at the start, so it is gone even if the paste then fails.
    m_tracker.m_rect.SetRectEmpty();
    if (!pDoc->PrepareUndo())
        return;
    CClientDC dc(this);
    if (!pDoc->PasteFromClipboard(&dc))
        return;
    const TImage* pFloating = pDoc->GetFloating();
    const CPoint scroll = GetDeviceScrollPosition();
    // The image is placed at the top left of the visible part, not of the page. With the view
    // scrolled to (200,100), a 400 x 300 image at a factor of 0.5 gets 200,100,400,250, and
    // 199,99,401,251 with the frame.
    m_tracker.m_rect.SetRect(scroll.x, scroll.y, scroll.x + ToView(ImgGetWidth(pFloating)),
        scroll.y + ToView(ImgGetHeight(pFloating)));
    m_tracker.m_rect.InflateRect(1, 1);
    RenderFloating();
    Invalidate();
}

// Gives up the drag in progress. A line or stroke is not in the page until the button is released,
// so clearing the tracker and the points discards it, and the release that follows finds no drag
// and commits nothing.
void CImageView::OnEscape()
{
    m_tracker.EndTrack(false);
    m_tracker.m_rect.SetRectEmpty();
    m_brushPoints.clear();
    m_bFloatingThresholded = false;
    OnUpdate(nullptr, 0, nullptr);
}

void CImageView::OnLineWidthMenu()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->OnIdle(0);
    // The line-width menu (ids 950 to 960) is the document's; it opens under the toolbar's
    // line-width button, which stays checked while the menu is up.
    auto* pMain = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CBlueTabBar* pBar = pMain ? pMain->GetTabBar() : nullptr;
    QToolButton* pButton = pBar ? pBar->FindButton(kBlueTabImageEditor, kLineWidthMenuCommand) : nullptr;
    CMenu menu;
    if (menu.LoadMenu(847)) {
        // Without the toolbar button the menu opens at the pointer.
        QPoint at = QCursor::pos();
        if (pButton) {
            at = pButton->mapToGlobal(pButton->rect().bottomLeft());
            // A Qt button ignores setChecked unless it is checkable.
            pButton->setCheckable(true);
            pButton->setChecked(true);
        }
        menu.TrackPopupMenu(0, at.x(), at.y(), this);
        if (pButton) {
            pButton->setChecked(false);
            pButton->update();
        }
    }
    // Runs whether or not the menu could be loaded or a width was picked.
    if (CImageDoc* pDoc = GetImageDocument())
        pDoc->EndOneShotTool();
}

} // namespace qm
