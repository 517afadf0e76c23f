/*
 * Shows the current page of an image document at one of a fixed set of zoom steps, with scrolling,
 * a floating image above the page, status panes and printing. Page pixels are scaled to view
 * coordinates, and subtracting the scroll position gives client coordinates. Only the visible part
 * and a margin are rendered, into m_bmpPage, with m_rcRendered recording its place in view
 * coordinates. OnUpdate empties that record, RenderVisiblePart refills it when needed and OnDraw
 * paints from it. A zoom change goes through the document's UpdateAllViews and so comes back to
 * OnUpdate.
 */
#include "imageeditor/imageview.h"

#include "framework/core/cmdui.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/gdi/dc.h"
#include "framework/winapi/gdifunctions.h"
#include "framework/winapi/keycodes.h"
#include "framework/winapi/sysinfo.h"
#include "framework/winapi/winclipboard.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/taskevent.h"
#include "imageeditor/imagedoc.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "resources/resourcestrings.h"
#include "shell/quavermont4app.h"
#include "shell/taskdlg.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace qm {

IMPLEMENT_DYNCREATE(CImageView, CScrollView)

const int CImageView::kZoomPercents[kZoomSteps] = { 8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400 };

namespace {
// A zoom command is this id plus an index into kZoomPercents: 40270 selects 8% and 40279 selects
// 100%. Reordering the table changes what each command does.
constexpr UINT kImageZoomFirstId = 40270;
// A scroll code pair: horizontal in the low byte, vertical in the high byte (0xFF: none).
constexpr UINT ImageScrollCodes(UINT nHorizontal, UINT nVertical)
{
    // For example, (3, 0xFF) packs to 0xFF03, which moves horizontally only.
    return (nHorizontal & 0xFF) | ((nVertical & 0xFF) << 8);
}
constexpr UINT kImageStatusBarId = 10;
constexpr UINT kConvertToBWCommand = 34107;
} // namespace

CImageView::CImageView() = default;

CImageView::~CImageView() = default;

// Returns null when there is no document or it is of another type, so callers test the result.
CImageDoc* CImageView::GetImageDocument() const
{
    return dynamic_cast<CImageDoc*>(GetDocument());
}

// Scales the source rectangle, in pixels of pImage, to a bitmap of exactly the target size. Empty
// sizes and images without a header or bits are refused first. There are scaling calls for 1-bit
// and 8-bit images.
bool CImageView::ImageRectToBitmap(CBitmap& bitmap, const TImage* pImage, const CRect& source, CSize target)
{
    if (!pImage || !ImgGetHeader(pImage) || !ImgGetBits(pImage) || source.Width() <= 0 || source.Height() <= 0
        || target.cx <= 0 || target.cy <= 0)
        return false;
    const bool bWhole = source.left == 0 && source.top == 0 && source.Width() == ImgGetWidth(pImage)
        && source.Height() == ImgGetHeight(pImage);
    // The scaling calls take the start of the bits and a size but no offset, so a part must first
    // be cut into an image of its own. A whole image is used directly, which spares the copy.
    TImage* pPart
        = bWhole ? nullptr : ImgCopyRect(pImage, source.left, source.top, source.Width(), source.Height());
    const TImage* pRows = bWhole ? pImage : pPart;
    if (!pRows)
        return false;
    const int w = ImgGetWidth(pRows);
    const int h = ImgGetHeight(pRows);
    if (ImgGetBitCount(pRows) == 1)
        bitmap.SetMonoBitsScaled(target.cx, target.cy, w, h, ImgGetBits(pRows), FALSE, FALSE);
    else if (ImgGetBitCount(pRows) == 8)
        bitmap.SetGrayBitsScaled(target.cx, target.cy, w, h, ImgGetBits(pRows), FALSE);
    // Only the cut-out part belongs to this function; pRows may be the caller's image.
    if (pPart)
        ImgFree(pPart);
    return bitmap.GetPixmap() && bitmap.GetBitmapDimension() == target;
}

bool CImageView::ImageToBitmap(CBitmap& bitmap, const TImage* pImage)
{
    if (!pImage)
        return false;
    const int w = ImgGetWidth(pImage);
    const int h = ImgGetHeight(pImage);
    return ImageRectToBitmap(bitmap, pImage, CRect(0, 0, w, h), CSize(w, h));
}

CRect CImageView::ToPageRect(const CRect& rect) const
{
    return CRect(ToPage(rect.left), ToPage(rect.top), ToPage(rect.right), ToPage(rect.bottom));
}

// With the view scrolled to (0, 300), client point (10, 20) becomes (10, 320). The result is still
// at the zoom and needs ToPage to become a page pixel.
CPoint CImageView::ToViewPoint(CPoint client) const
{
    const CPoint scroll = GetDeviceScrollPosition();
    return CPoint(client.x + scroll.x, client.y + scroll.y);
}

// Keeps the work and memory tied to the window size, not to the page at its zoom. It is cheap to
// call repeatedly, because it returns at once while the visible part lies inside what is already
// rendered.
void CImageView::RenderVisiblePart()
{
    const CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage)
        return;
    const int w = ImgGetWidth(pPage);
    const int h = ImgGetHeight(pPage);
    CRect client;
    GetClientRect(&client);
    const CPoint scroll = GetDeviceScrollPosition();
    // The minimum of one pixel keeps the rectangle from being empty while the window has no size
    // yet.
    CRect visible(scroll.x, scroll.y, scroll.x + std::max<int>(client.Width(), 1),
        scroll.y + std::max<int>(client.Height(), 1));
    visible.IntersectRect(&visible, CRect(0, 0, ToView(w), ToView(h)));
    if (visible.IsRectEmpty())
        return;
    CRect covered;
    // The intersection equals the visible part only if that part is wholly covered, so small
    // scrolls within the margin reuse the bitmap. m_rcRendered is in coordinates of the zoom it
    // was made at, so whoever changes the zoom or the page must empty it first.
    if (!m_rcRendered.IsRectEmpty() && covered.IntersectRect(&visible, &m_rcRendered) && covered == visible)
        return;
    // Whole page pixels around the visible part plus the margin, and their place at the zoom.
    const int nLeft = std::max(0, ToPage(visible.left - kRenderMargin));
    const int nTop = std::max(0, ToPage(visible.top - kRenderMargin));
    // The right and bottom edges are exclusive, so 1 is added to include the page pixel in which
    // the edge falls; the page size limits the result.
    const int nRight = std::min(w, ToPage(visible.right + kRenderMargin) + 1);
    const int nBottom = std::min(h, ToPage(visible.bottom + kRenderMargin) + 1);
    // The place is computed back from whole page pixels, not from the visible rectangle, so that
    // the scaled part lands where those pixels belong at this zoom.
    const CRect target(ToView(nLeft), ToView(nTop), nRight == w ? ToView(w) : ToView(nRight),
        nBottom == h ? ToView(h) : ToView(nBottom));
    // Emptied before rendering, so that a failure leaves nothing marked as valid and OnDraw skips
    // the bitmap.
    m_rcRendered.SetRectEmpty();
    if (target.Width() <= 0 || target.Height() <= 0)
        return;
    if (ImageRectToBitmap(m_bmpPage, pPage, CRect(nLeft, nTop, nRight, nBottom), target.Size()))
        m_rcRendered = target;
}

void CImageView::RenderFloating()
{
    const CImageDoc* pDoc = GetImageDocument();
    const TImage* pFloating = pDoc ? pDoc->GetFloating() : nullptr;
    if (!pFloating)
        return;
    if (!m_pbmpFloating)
        m_pbmpFloating = std::make_unique<CBitmap>();
    const int w = ImgGetWidth(pFloating);
    const int h = ImgGetHeight(pFloating);
    // At 8% an image 5 pixels wide comes to less than one pixel. The minimum of 1 keeps
    // ImageRectToBitmap from refusing it.
    ImageRectToBitmap(
        *m_pbmpFloating, pFloating, CRect(0, 0, w, h), CSize(std::max(1, ToView(w)), std::max(1, ToView(h))));
}

// The view's bitmap, the document's floating image and the tracker rectangle go together: OnDraw
// paints the bitmap whenever it exists and takes its place from the tracker.
void CImageView::ResetSelection()
{
    m_pbmpFloating.reset();
    if (CImageDoc* pDoc = GetImageDocument())
        pDoc->FreeFloating();
    m_tracker.m_rect.SetRectEmpty();
    Invalidate();
}

// Text sent before the frame has a status bar is dropped; activation of the view sends the page,
// zoom and size again.
void CImageView::SetStatusPane(int nPane, const CString& text)
{
    CFrameWnd* pFrame = GetParentFrame();
    CStatusBarMac* pBar = pFrame ? pFrame->GetStatusBarIfCreated() : nullptr;
    if (pBar)
        pBar->SetPaneText(nPane, text, TRUE);
}

void CImageView::ShowPageStatus()
{
    const CImageDoc* pDoc = GetImageDocument();
    if (!pDoc)
        return;
    CString text;
    text.Format(GetResourceString(24695), pDoc->GetCurPageIndex() + 1, pDoc->GetPageCount());
    SetStatusPane(1, text);
}

void CImageView::ShowPointerStatus(CPoint point)
{
    CString text;
    text.Format("%d,%d", point.x, point.y);
    SetStatusPane(2, text);
}

void CImageView::ShowZoomStatus()
{
    CString text;
    text.Format("%d%%", kZoomPercents[m_nZoom]);
    SetStatusPane(9, text);
}

namespace {

void ImageViewShowSize(CImageView& view, int cx, int cy)
{
    CString text;
    text.Format("%dx%d", std::abs(cx), std::abs(cy));
    if (CFrameWnd* pFrame = view.GetParentFrame())
        if (CStatusBarMac* pBar = pFrame->GetStatusBarIfCreated())
            pBar->SetPaneText(3, text, TRUE);
}

} // namespace

// A result of -1 refuses the window, so nothing is hooked or added to the frame after a failed
// base call.
int CImageView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CScrollView::OnCreate(lpCreateStruct) == -1)
        return -1;
    HookWidgetEvents({ int(QEvent::KeyPress) });
    CloseTaskWindow();
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->CreateViewStatusBar(kImageStatusBarId);
    return 0;
}

void CImageView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
}

// Brings the view in line with the document after a change of page, zoom, tool or floating image.
// The scroll range is set before rendering, because RenderVisiblePart reads the scroll position.
// The floating image is settled before the repaint is requested.
void CImageView::OnUpdate(CView*, LPARAM, CObject*)
{
    CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage)
        return;
    // The flag limits the conversion command to one time per view. It is posted, so it does not
    // run inside this update, and the task captures no view and looks the action manager up again
    // when it runs.
    if (!m_bConvertAsked && !pDoc->IsCurPageOneBit()) {
        m_bConvertAsked = true;
        if (AfxGetMainWnd())
            PostTask([] {
                if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
                    pManager->PostTrigger(int(kConvertToBWCommand));
            });
    }
    const int w = ImgGetWidth(pPage);
    const int h = ImgGetHeight(pPage);
    SetScrollSizes(MM_TEXT, CSize(ToView(w), ToView(h)));
    // The page content or zoom may have changed while the visible rectangle stayed the same, so
    // the coverage test alone would keep the old bitmap.
    m_rcRendered.SetRectEmpty();
    RenderVisiblePart();
    // These three steps form a chain: leaving the selection tool empties the tracker, a floating
    // image without a place is then freed, and the view's bitmap for it is dropped after that.
    if (pDoc->GetTool() != kToolSelection)
        m_tracker.m_rect.SetRectEmpty();
    if (pDoc->GetFloating() && m_tracker.m_rect.IsRectEmpty())
        pDoc->FreeFloating();
    if (m_pbmpFloating && !pDoc->GetFloating()) {
        m_pbmpFloating.reset();
        m_bFloatingThresholded = false;
    } else if (const TImage* pFloating = pDoc->GetFloating()) {
        // On a one-bit page a gray floating image is shown as it would look in black and white.
        // Only the view's bitmap is thresholded; the document keeps the 8-bit image.
        if (pDoc->IsCurPageOneBit() && ImgGetBitCount(pFloating) == 8) {
            TImage* pBilevel = ImgNew();
            if (pBilevel && ImgThreshold(pBilevel, pFloating, ImgAutoThreshold(pFloating)) == IMG_OK) {
                if (!m_pbmpFloating)
                    m_pbmpFloating = std::make_unique<CBitmap>();
                ImageRectToBitmap(*m_pbmpFloating, pBilevel,
                    CRect(0, 0, ImgGetWidth(pBilevel), ImgGetHeight(pBilevel)),
                    CSize(std::max(1, ToView(ImgGetWidth(pBilevel))),
                        std::max(1, ToView(ImgGetHeight(pBilevel)))));
                m_bFloatingThresholded = true;
            }
            if (pBilevel)
                ImgFree(pBilevel);
        } else if (!pDoc->IsCurPageOneBit() && m_bFloatingThresholded) {
            // The page is no longer one-bit, so the gray look is restored from the image that the
            // document kept.
            RenderFloating();
            m_bFloatingThresholded = false;
        }
    }
    ShowZoomStatus();
    ShowPageStatus();
    ImageViewShowSize(*this, w, h);
    Invalidate();
    // Centres the view on a requested page point, once. At 100% an anchor at x 1000 in a client
    // area 600 wide scrolls to 700; points near the left or top edge stop at 0. This has to follow
    // SetScrollSizes, so that the scroll range already fits the new zoom.
    if (m_bZoomAnchorPending) {
        CRect client;
        GetClientRect(&client);
        ScrollToDevicePosition(CPoint(std::max(0, ToView(m_ptZoomAnchor.x) - client.Width() / 2),
            std::max(0, ToView(m_ptZoomAnchor.y) - client.Height() / 2)));
        m_bZoomAnchorPending = false;
        RenderVisiblePart();
    }
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->UpdateActions();
}

// Paints in layers: page, floating image, tool feedback, then background beside the page. The
// viewport origin is set to 0 and the scroll position subtracted by hand, and the caller's origin
// is put back at the end.
void CImageView::OnDraw(CDC* pDC)
{
    const CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    if (!pPage || !pDC)
        return;
    // Scrolling itself renders nothing, so this call supplies the newly visible part.
    RenderVisiblePart();
    const CPoint scroll = GetDeviceScrollPosition();
    const CPoint oldOrigin = pDC->SetViewportOrg(0, 0);
    if (!m_rcRendered.IsRectEmpty()) {
        CRect target(m_rcRendered);
        target.OffsetRect(-scroll.x, -scroll.y);
        pDC->DrawBitmap(&target, &m_bmpPage);
    }
    if (m_pbmpFloating) {
        // Chosen at each paint, so a change of raster operation shows without rendering the
        // floating image again.
        if (pDoc->GetRop() == kImageRopOpaque)
            m_pbmpFloating->MakeOpaque();
        else
            m_pbmpFloating->MakeTransparent();
        // Works on a copy, since the tracker must keep its own rectangle. Normalizing comes first
        // because deflating needs left below right and top below bottom.
        CRect target(m_tracker.m_rect);
        target.NormalizeRect();
        // The selection includes the tracker's one-pixel frame and the image was lifted from inside
        // it: drawing it back there keeps it unscaled and on the pixels it came from.
        target.DeflateRect(1, 1);
        target.OffsetRect(-scroll.x, -scroll.y);
        pDC->DrawBitmap(&target, m_pbmpFloating.get());
    }
    if (pDoc->GetTool() >= kToolSelection && pDoc->GetTool() <= kToolDeskew) {
        // DrawToolFeedback works in view coordinates, so here the origin carries the scroll
        // offset. It returns to 0 for the client coordinates used below.
        pDC->SetViewportOrg(-scroll.x, -scroll.y);
        DrawToolFeedback(pDC);
        pDC->SetViewportOrg(0, 0);
    }
    CRect client;
    GetClientRect(&client);
    const int nPageRight = ToView(ImgGetWidth(pPage)) - scroll.x;
    const int nPageBottom = ToView(ImgGetHeight(pPage)) - scroll.y;
    const COLORREF crBackground = GetSysColor(12);
    // The lower strip takes the full width and the right strip only the page's height, so they do
    // not overlap. A page of 500 by 400 in a client area of 800 by 600 leaves 800 by 200 below and
    // 300 by 400 at the right.
    if (nPageBottom < client.bottom)
        pDC->FillSolidRect(0, nPageBottom, std::max<int>(client.right, nPageRight),
            client.bottom - nPageBottom, crBackground);
    if (nPageRight < client.right)
        pDC->FillSolidRect(nPageRight, 0, client.right - nPageRight, std::max(0, nPageBottom), crBackground);
    pDC->SetViewportOrg(oldOrigin);
}

// A view is a child window and gets no activation of its own: the frame's activation and MDI
// activation both end here, so the panes and the tab bar are refreshed in this one place.
void CImageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate) {
        const CImageDoc* pDoc = GetImageDocument();
        if (const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr) {
            ShowZoomStatus();
            ShowPageStatus();
            ImageViewShowSize(*this, ImgGetWidth(pPage), ImgGetHeight(pPage));
        }
        // The tab follows the activation even when the document has no page to report in the
        // panes.
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->SwitchMainTab(kViewKindImage, false);
    }
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CImageView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const CImageDoc* pDoc = GetImageDocument();
    if (pDoc && pDoc->GetCurPage()) {
        const bool bShift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // Left and up use the base code, right and down the next one: Shift with the right arrow
        // gives 3, a page to the right, and without Shift it gives 1, a line.
        const UINT nLine = bShift ? 2 : 0; // SB_PAGE* else SB_LINE*
        switch (nChar) {
        case VK_LEFT:
            OnScroll(ImageScrollCodes(nLine, 0xFF), 0);
            break;
        case VK_RIGHT:
            OnScroll(ImageScrollCodes(nLine + 1, 0xFF), 0);
            break;
        case VK_UP:
            OnScroll(ImageScrollCodes(0xFF, nLine), 0);
            break;
        case VK_DOWN:
            OnScroll(ImageScrollCodes(0xFF, nLine + 1), 0);
            break;
        case VK_ADD:
            // From index 9 (100%) this sends 40280, which is index 10 (200%). At the last step the
            // key changes nothing.
            if (m_nZoom < kZoomSteps - 1)
                OnZoom(kImageZoomFirstId + 1 + UINT(m_nZoom));
            break;
        case VK_SUBTRACT:
            if (m_nZoom > 0)
                OnZoom(kImageZoomFirstId - 1 + UINT(m_nZoom));
            break;
        default:
            break;
        }
    }
    // The base class receives every key, including those handled above.
    CScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CImageView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if ((nFlags & MK_CONTROL) && !(nFlags & 0x8000)) {
        // Each wheel message moves one zoom step whatever the size of zDelta, and a delta of zero
        // counts as down.
        if (zDelta <= 0 && m_nZoom > 0)
            OnZoom(kImageZoomFirstId - 1 + UINT(m_nZoom));
        else if (zDelta > 0 && m_nZoom < kZoomSteps - 1)
            OnZoom(kImageZoomFirstId + 1 + UINT(m_nZoom));
    }
    return CScrollView::OnMouseWheel(nFlags, zDelta, pt);
}

BOOL CImageView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    // The floating image's old place is marked for repainting before the base call, while the
    // scroll position still matches what is on screen.
    if (bDoScroll && m_pbmpFloating) {
        CRect place(m_tracker.m_rect);
        const CPoint scroll = GetDeviceScrollPosition();
        place.OffsetRect(-scroll.x, -scroll.y);
        InvalidateRect(&place);
    }
    return CScrollView::OnScrollBy(sizeScroll, bDoScroll);
}

void CImageView::OnUpdateZoom(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(pCmdUI->m_nID == kImageZoomFirstId + UINT(m_nZoom));
}

// Only stores the step; the document's update does the rest through OnUpdate. Passing nullptr
// names no sender, so this view is updated too. Other views of the document keep their own zoom.
void CImageView::OnZoom(UINT nId)
{
    if (nId < kImageZoomFirstId || nId >= kImageZoomFirstId + kZoomSteps)
        return;
    m_nZoom = int(nId - kImageZoomFirstId);
    if (CImageDoc* pDoc = GetImageDocument())
        pDoc->UpdateAllViews(nullptr);
}

BOOL CImageView::OnPreparePrinting(CPrintInfo* pInfo)
{
    const CImageDoc* pDoc = GetImageDocument();
    if (pInfo && pDoc) {
        pInfo->SetMinPage(1);
        // At least one page is offered, even if the document reports none.
        pInfo->SetMaxPage(UINT(std::max(1, pDoc->GetPageCount())));
    }
    return DoPreparePrinting(pInfo);
}

// Fits an image of w by h into the rectangle, keeping its proportions and centring it. For 1000 by
// 1000 in 2000 by 3000, the full height would need a width of 3000, so the width of 2000 decides,
// the height becomes 2000 and 500 remain above and below.
CRect CImageView::FitPrintRect(const CRect& rectDraw, int w, int h)
{
    if (w <= 0 || h <= 0)
        return CRect();
    int nWidth = rectDraw.Width();
    int nHeight = rectDraw.Height();
    // The product is formed in 64 bits, since two sizes of 50000 already exceed an int.
    const int nFittedWidth = int(std::int64_t(nHeight) * w / h);
    if (nFittedWidth < nWidth)
        nWidth = nFittedWidth;
    else
        nHeight = int(std::int64_t(nWidth) * h / w);
    const int nLeft = rectDraw.left + (rectDraw.Width() - nWidth) / 2;
    const int nTop = rectDraw.top + (rectDraw.Height() - nHeight) / 2;
    return CRect(nLeft, nTop, nLeft + nWidth, nTop + nHeight);
}

void CImageView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    const CImageDoc* pDoc = GetImageDocument();
    // The print job counts pages from 1 and the document from 0. The page comes from the job, not
    // from the one on screen.
    const TImage* pPage = pDoc && pInfo ? pDoc->GetPage(int(pInfo->m_nCurPage) - 1) : nullptr;
    if (!pPage || !pDC)
        return;
    const CRect target = FitPrintRect(pInfo->m_rectDraw, ImgGetWidth(pPage), ImgGetHeight(pPage));
    CBitmap bitmap;
    // Uses the unscaled page, so the zoom and the rendered part have no effect on the print.
    if (ImageToBitmap(bitmap, pPage))
        pDC->DrawBitmap(&target, &bitmap);
}

void CImageView::OnFilePrint()
{
    CView::OnFilePrint();
}

// Hands the image over to recognition and then closes it if that opened another document, which is
// judged by comparing the number of open documents before and after. If nothing was opened, or the
// save question was cancelled, the hidden frame is shown again.
void CImageView::OnRecognize()
{
    CImageDoc* pDoc = GetImageDocument();
    if (!pDoc)
        return;
    const bool bSaveAnswered = pDoc->SaveModified() != FALSE;
    CWinApp* pApp = AfxGetApp();
    CDocManager* pManager = pApp ? pApp->GetDocManager() : nullptr;
    const int nBefore = pManager ? pManager->GetOpenDocumentCount() : 0;
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame)
        pFrame->ShowWindow(SW_HIDE);
    // The path is passed in a global that is set only for the duration of OnRecognition. It is
    // read after SaveModified, so a name given while saving is the one used.
    g_strRecognitionImage = pDoc->GetPathName();
    if (CQuavermont4App* pQuavermont = GetQuavermont4App())
        pQuavermont->OnRecognition();
    g_strRecognitionImage.Empty();
    const int nAfter = pManager ? pManager->GetOpenDocumentCount() : 0;
    // With 1 document open before and 2 after, the image is closed. Closing can destroy this view
    // along with its frame, so nothing here may touch either afterwards.
    if (bSaveAnswered && nAfter > nBefore)
        pDoc->OnCloseDocument();
    else if (pFrame)
        pFrame->ShowWindow(SW_SHOW);
}

void CImageView::RegisterImageViewCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CImageView;
    // One handler pair serves all zoom steps: the id tells OnZoom the step and lets OnUpdateZoom
    // mark the current one.
    for (int nId = int(kImageZoomFirstId); nId < int(kImageZoomFirstId) + kZoomSteps; ++nId)
        RegisterCommandWithId<V>(manager, L, nId, &V::OnZoom, &V::OnUpdateZoom);
    // Crop, copy and cut share OnUpdateSelection, so a change to that handler affects the state of
    // all three commands.
    RegisterCommand<V>(manager, L, 32805, &V::OnCrop, &V::OnUpdateSelection);
    RegisterCommand<V>(manager, L, kLineWidthMenuCommand, &V::OnLineWidthMenu);
    RegisterCommand<V>(manager, L, 57634, &V::OnEditCopy, &V::OnUpdateSelection);
    RegisterCommand<V>(manager, L, 57637, &V::OnEditPaste, &V::OnUpdateEditPaste);
    RegisterCommand<V>(manager, L, 57635, &V::OnEditCut, &V::OnUpdateSelection);
    RegisterCommand<V>(manager, L, 57632, &V::OnEditClear);
    RegisterCommand<V>(manager, L, 57642, &V::OnEditSelectAll);
    RegisterCommand<V>(manager, L, 2, &V::OnEscape);
    RegisterCommand<V>(manager, L, 32863, &V::OnRecognize);
    RegisterCommand<V>(manager, L, 57607, &V::OnFilePrint);
}

} // namespace qm
