// The score view's side of the Scan View Window: the window follows the pointer over the score and
// shows either the page image recognition read the measure under it from, or the score itself at
// that image's scale.
#include "scoreview/quavermont4view.h"

#include "framework/core/globals.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/dc.h"
#include "framework/widgets/zoomwnd.h"
#include "framework/winapi/memoryfunctions.h"
#include "framework/windows/windowfunctions.h"
#include "imaging/gear.h"
#include "layout/zavpage.h"
#include "midi/ui/midiplayrangedialog.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "scoreview/emfsplitter.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontext.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Exactly one of the two mode bits is set once SetScanWindowMode has run, because it writes them
// together under one mask. Code that tests only kScanZavModeBit therefore treats the other case as
// image mode.
constexpr DWORD kScanImageModeBit = 0x100;
constexpr DWORD kScanZavModeBit = 0x200;
constexpr DWORD kScanTrackingBit = 0x10000;
// The score's view mode that lays every part out on one line.
constexpr int kScanLongViewMode = 3;
constexpr COLORREF kScanZavBackground = 0xCCCCCC;
constexpr COLORREF kScanImageBackground = 0xC0FFFF;
// Page units per inch.
constexpr double kScanUnitsPerInch = 9144.0;

CEMFSplitter* ScanSplitterOf(CQuavermont4View& view)
{
    return dynamic_cast<CEMFSplitter*>(view.GetParentSplitter(TRUE));
}

// The window is created on first use, as a child dialog resource of the main frame. If creation
// fails, nothing is marked as shown, so the stored flag stays in step with the real window.
void ShowScanWindowNow(CZoomWnd& window)
{
    if (!window.GetSafeHwnd() && !window.Create(CZoomWnd::IDD, AfxGetMainWnd()))
        return;
    window.SetShownFlag(1);
    window.ShowWindow(SW_SHOW);
}

// Page units per image pixel: the image's resolution from 200 dpi on; below it the image is taken
// to cover the page, as a fax or screen capture would.
double ScanUnitsPerPixel(CGear& image, const CZAVPage* pPage)
{
    // An image that reports no resolution is taken as 300 dpi, which gives 9144 / 300 = 30.48 page
    // units per pixel.
    const double fDpi = image.GetDpi() > 0 ? image.GetDpi() : 300.0;
    const double fUnits = kScanUnitsPerInch / fDpi;
    if (fDpi >= 200.0 || !pPage)
        return fUnits;
    CSize size;
    image.GetImageSize(size);
    int nPageWidth = 0;
    int nPageHeight = 0;
    pPage->GetSize(nPageWidth, nPageHeight);
    if (size.cx <= 0 || size.cy <= 0 || nPageWidth <= 0 || nPageHeight <= 0)
        return fUnits;
    // Both ratios compare inches with inches. For a page 91440 units wide (10 inches) and an image
    // 2000 pixels wide at 100 dpi (20 inches), the width ratio is 0.5 and a pixel becomes 91.44 *
    // 0.5 = 45.72 units, so 2000 pixels span the page again. The smaller ratio wins, which keeps
    // the image within the page in both directions.
    const double fWidthRatio = (nPageWidth / kScanUnitsPerInch) / (size.cx / fDpi);
    const double fHeightRatio = (nPageHeight / kScanUnitsPerInch) / (size.cy / fDpi);
    return fUnits * std::min(fWidthRatio, fHeightRatio);
}

} // namespace

CZoomWnd* CQuavermont4View::GetScanWindow()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    return pMain ? pMain->GetZoomWnd() : nullptr;
}

bool CQuavermont4View::IsScanWindowVisible()
{
    CZoomWnd* pWindow = GetScanWindow();
    return pWindow && pWindow->GetSafeHwnd() && pWindow->IsWindowVisible();
}

// Showing the window gives the score pane the whole splitter, and hiding it brings back both
// panes. Callers that want one particular state must test it first, as this only flips it.
void CQuavermont4View::ToggleScanWindow()
{
    CZoomWnd* pWindow = GetScanWindow();
    if (!pWindow)
        return;
    CEMFSplitter* pSplitter = ScanSplitterOf(*this);
    if (IsScanWindowVisible()) {
        pWindow->SetShownFlag(0);
        pWindow->ShowWindow(SW_HIDE);
        if (pSplitter && pSplitter->GetVisiblePanes() != kEMFPanesBoth)
            pSplitter->ShowBothPanes();
        return;
    }
    if (pSplitter && pSplitter->GetVisiblePanes() == kEMFPanesBoth)
        pSplitter->ShowScorePaneOnly();
    // The view that shows the window takes its close: closing it then gives back both panes, as
    // the show/hide command does, before the pointer has crossed the score.
    pWindow->SetOwner(this);
    ShowScanWindowNow(*pWindow);
}

void CQuavermont4View::ZoomScanWindow(UINT nCommand)
{
    CZoomWnd* pWindow = GetScanWindow();
    if (!pWindow)
        return;
    // Showing the window reads its stored state: it is shown before the zoom is set.
    if (!IsScanWindowVisible())
        ToggleScanWindow();
    pWindow->SetZoomMode(CZoomWnd::GetZoomEntry(nCommand));
}

void CQuavermont4View::SetScanWindowMode(UINT nCommand)
{
    CZoomWnd* pWindow = GetScanWindow();
    if (!pWindow)
        return;
    // The mask names both mode bits, so the old mode is cleared in the same call that sets the new
    // one. Any command other than kScanWindowZavCommand selects image mode.
    pWindow->SetFlagsMiddleByte(kScanImageModeBit | kScanZavModeBit,
        nCommand == kScanWindowZavCommand ? kScanZavModeBit : kScanImageModeBit);
    // Tracking restarts where the pointer is.
    if (GetSafeHwnd()) {
        CPoint point;
        GetCursorPos(&point);
        ScreenToClient(&point);
        OnMouseMove(0, point);
    }
    RefreshScanWindow();
}

// Does nothing unless the window is marked shown and its tracking bit is set. In score mode the
// window gets the page point as it is; in image mode the point is first mapped into the image the
// measure was read from.
void CQuavermont4View::TrackScanWindow(const CPoint& pagePoint)
{
    CZoomWnd* pWindow = GetScanWindow();
    if (!pWindow || !pWindow->GetShownFlag() || !(pWindow->GetZoomFlags() & kScanTrackingBit))
        return;
    const int nOldImage = m_nScanImageIndex;
    pWindow->SetOwner(this);
    if (pWindow->GetZoomFlags() & kScanZavModeBit) {
        // Score mode still needs an image: DrawScanWindow takes its scale from image 0 of the
        // part, and paints no score when that image can't be loaded.
        m_nScanImageIndex = 0;
        pWindow->SetView(&pagePoint, 0);
    } else {
        // The index stays -1 when there is no context or the point has no image behind it, and the
        // window is then emptied instead of keeping the last image.
        int nImage = -1;
        const CPoint mapped = m_pContext ? m_pContext->MapPointToImage(pagePoint, nImage) : pagePoint;
        m_nScanImageIndex = nImage;
        if (nImage < 0)
            pWindow->LoadImage(nullptr, 0);
        else
            pWindow->SetView(&mapped, 0);
    }
    if (m_nScanImageIndex != nOldImage && pWindow->GetSafeHwnd())
        pWindow->Invalidate();
}

void CQuavermont4View::RefreshScanWindow()
{
    CZoomWnd* pWindow = GetScanWindow();
    if (pWindow && pWindow->GetShownFlag())
        pWindow->SetView(nullptr, pWindow->GetViewValue());
}

// Must run before a format and be followed by CheckScannedLayout, which compares this snapshot
// with the score's parameter 0 afterwards.
void CQuavermont4View::TakeScannedLayoutSnapshot()
{
    const CScore* pScore = GetScore();
    m_bScannedLayout = pScore && pScore->GetParam(0) != 0;
}

void CQuavermont4View::CheckScannedLayout()
{
    const CScore* pScore = GetScore();
    CZoomWnd* pWindow = GetScanWindow();
    if (m_bScannedLayout && pScore && pScore->GetParam(0) == 0 && pWindow && !pWindow->GetShownFlag())
        ToggleScanWindow();
    // The snapshot is used up here, so a second check without a new snapshot can't open the
    // window.
    m_bScannedLayout = false;
    if (CMidiPlayRangeDialog* pRange = CMidiPlayRangeDialog::GetOpen()) {
        auto* pDoc = dynamic_cast<CQuavermont4Doc*>(GetDocument());
        pRange->SetMidi(pDoc ? pDoc->GetMidi() : nullptr);
    }
}

// Opens the window when the one-line view begins and closes it when another mode follows, but only
// if this method was the one that opened it; m_bScanWindowAuto remembers that.
void CQuavermont4View::FollowViewMode(int nMode)
{
    CZoomWnd* pWindow = GetScanWindow();
    CEMFSplitter* pSplitter = ScanSplitterOf(*this);
    if (nMode == kScanLongViewMode) {
        InvalidateView();
        if (pWindow && !pWindow->GetShownFlag() && pSplitter
            && pSplitter->GetVisiblePanes() == kEMFPanesBoth) {
            m_bScanWindowAuto = true;
            // The sibling pane gets the mark too, so whichever pane handles the next mode change
            // knows the window was opened automatically.
            if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
                pSibling->m_bScanWindowAuto = true;
            ToggleScanWindow();
        }
        return;
    }
    if (m_bScanWindowAuto && pWindow && pWindow->GetShownFlag() && pSplitter
        && pSplitter->GetVisiblePanes() != kEMFPanesBoth)
        ToggleScanWindow();
    m_bScanWindowAuto = false;
    InvalidateView();
}

// The order matters: the snapshot has to see the score before formatting, and the check has to see
// it after the views are updated.
void CQuavermont4View::RunFormatAndPageSettings()
{
    if (!m_pContext)
        return;
    TakeScannedLayoutSnapshot();
    m_pContext->EditPageSetup(true);
    m_pContext->FormatScore(true);
    InvalidateView();
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr);
    CheckScannedLayout();
}

BOOL CQuavermont4View::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam is the command, and lParam is zero for menu items and accelerators,
    // so notifications sent by controls go on to the base class.
    if ((wParam & 0xFFFF) == kScanWindowShowCommand && lParam == 0) {
        ToggleScanWindow();
        return TRUE;
    }
    return CScrollZoomView::OnCommand(wParam, lParam);
}

void CQuavermont4View::DrawZoomWnd(CDC* pDC, int, QPaintEvent*)
{
    DrawScanWindow(pDC);
}

// Returns false only when there is nothing to draw on or for; a true result also covers the case
// where painting was put off.
bool CQuavermont4View::DrawScanWindow(CDC* pDC)
{
    CZoomWnd* pWindow = GetScanWindow();
    if (!pDC || !pWindow || !IsScanWindowVisible() || !m_pContext)
        return false;
    // The pointer is busy in this view: the window waits.
    if (GetCapture() == this)
        return true;
    const CPoint p = pWindow->GetViewPoint();
    const int nPercent = pWindow->GetZoomPercent();
    CRect r;
    pWindow->GetClientRect(&r);
    // This is the window's top left corner in pixels of the scaled image. With p.x = 400, 50
    // percent and a window 300 wide, it is 200 - 150 = 50; drawing the bitmap at -50 puts the
    // tracked point at 150, the middle.
    const CPoint t(MulDiv(p.x, nPercent, 100) - r.Width() / 2, MulDiv(p.y, nPercent, 100) - r.Height() / 2);

    m_pContext->EnsureSynced();
    CBitmap* pBitmap = nullptr;
    CPart* pPart = m_pContext->GetCurrentPart();
    CString strPath;
    int nPage = 0;
    if (pPart && pPart->GetImage(m_nScanImageIndex, strPath, nPage)) {
        pWindow->LoadImage(strPath.GetString(), nPage + 1);
        pBitmap = pWindow->GetScaledBitmap(nPercent);
    }
    CGear* pImage = pWindow->GetImage();
    const bool bZav = (pWindow->GetZoomFlags() & kScanZavModeBit) != 0;
    CSize imageSize;
    if (pImage)
        pImage->GetImageSize(imageSize);
    if (bZav && pBitmap && pImage && imageSize.cx > 0) {
        pDC->FillSolidRect(&r, kScanZavBackground);
        const double fUnits = ScanUnitsPerPixel(*pImage, m_pContext->GetCurrentPage());
        // The zoom is the bitmap's pixels per 100 page units. An image 2550 pixels wide at 300 dpi
        // covers 2550 * 30.48 = 77724 units; scaled to 1275 pixels it gives about 1.64, so the
        // score comes out as wide as the image would.
        const double fWindowZoom = pBitmap->GetBitmapDimension().cx * 100.0 / (imageSize.cx * fUnits);
        const double fViewZoom = m_pContext->GetZoom() > 0 ? m_pContext->GetZoom() : 100.0;
        // In score mode the tracked point is in the view's pixels, so it is divided by the view's
        // zoom and multiplied by the window's before centring.
        const CPoint d(int(p.x * fWindowZoom / fViewZoom) - r.Width() / 2,
            int(p.y * fWindowZoom / fViewZoom) - r.Height() / 2);
        const CPoint oldOrigin = pDC->SetViewportOrg(-d.x, -d.y);
        CPaletteManager& palette = CPaletteManager::GetInstance();
        palette.SaveState();
        // No Nudge handles in the window.
        palette.SetModeFlags(PALETTE_MODE_NUDGE, 0);
        m_pContext->DrawPagesAtZoom(pDC, CRect(d, r.Size()), fWindowZoom);
        palette.RestoreSavedState();
        pDC->SetViewportOrg(oldOrigin);
        return true;
    }
    pDC->FillSolidRect(&r, kScanImageBackground);
    if (pBitmap) {
        const CSize size = pBitmap->GetBitmapDimension();
        const CRect target(-t.x, -t.y, size.cx - t.x, size.cy - t.y);
        pDC->DrawBitmap(&target, pBitmap);
    }
    return true;
}

} // namespace qm
