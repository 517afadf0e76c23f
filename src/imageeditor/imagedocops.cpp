// The image document's operations on page pixels: invert, rotate, deskew, conversion to black and
// white, the floating image, crop, the clipboard, rebuilding pages from bitmaps and the image
// information command.
#include "imageeditor/imagedoc.h"

#include "framework/core/globals.h"
#include "framework/gdi/bitmap.h"
#include "framework/winapi/memoryfunctions.h"
#include "framework/winapi/winclipboard.h"
#include "imageeditor/imageinfodlg.h"
#include "imageeditor/imageview.h"
#include "imageeditor/rotatedlg.h"
#include "imageeditor/thresholddlg.h"
#include "imaging/gear.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "shell/waitstatus.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// Taking the pointer by reference lets the caller's variable become null with the free, so a
// second call on it does nothing.
void ImageOpsFree(TImage*& pImage)
{
    if (pImage)
        ImgFree(pImage);
    pImage = nullptr;
}

// A copy of the image thresholded at the level; null when it cannot be made.
TImage* ImageOpsThresholded(const TImage* pImage, int nLevel)
{
    TImage* pResult = ImgNew();
    if (pResult && ImgThreshold(pResult, pImage, nLevel) == IMG_OK)
        return pResult;
    // An image that ImgNew made but ImgThreshold could not fill is freed here, so the caller gets
    // a finished copy or null.
    if (pResult)
        ImgFree(pResult);
    return nullptr;
}

// The rectangle of the page (right and bottom clamped to the last column and row) as a new image.
TImage* ImageOpsCopyRect(const TImage* pPage, const CRect& rect)
{
    // The clamp cuts a rectangle that reaches past the page: on a page 100 columns wide, left 10
    // and right 200 give nRight 99 and a width of 89.
    const int nRight = std::min<int>(rect.right, ImgGetWidth(pPage) - 1);
    const int nBottom = std::min<int>(rect.bottom, ImgGetHeight(pPage) - 1);
    // An empty or reversed rectangle, or one that starts left of or above the page, gives null.
    // Only the right and bottom edges are clamped.
    if (nRight <= rect.left || nBottom <= rect.top || rect.left < 0 || rect.top < 0)
        return nullptr;
    return ImgCopyRect(pPage, rect.left, rect.top, nRight - rect.left, nBottom - rect.top);
}

// A new image from a packed DIB block made by CBitmap::ToDIB; the block is freed.
TImage* ImageOpsFromDibBlock(HGLOBAL hBlock)
{
    if (!hBlock)
        return nullptr;
    TImage* pImage = nullptr;
    if (auto* pHeader = static_cast<BITMAPINFOHEADER*>(GlobalLock(hBlock))) {
        pImage = ImgFromPackedDib(pHeader);
        GlobalUnlock(hBlock);
    }
    // The free stands outside the lock test, so a block that could not be locked or turned into an
    // image is released too.
    GlobalFree(hBlock);
    return pImage;
}

// Clears the bits of a 1-bit image's rows beyond its width.
void ImageOpsClearPadding(TImage* pImage)
{
    const int nWidth = ImgGetWidth(pImage);
    const int nStride = ImgGetStride(pImage);
    const int nFullBytes = nWidth / 8;
    // The mask keeps the pixels of a partly used last byte. For a width of 10, 0xFF00 >> 2 is
    // 0x3FC0, whose low byte 0xC0 keeps the top two bits. For a multiple of 8 the mask would be 0
    // and there is no partial byte, so the loop skips it.
    const BYTE lastMask = BYTE(0xFF00 >> (nWidth % 8));
    for (int y = 0; y < ImgGetHeight(pImage); ++y) {
        BYTE* pRow = ImgGetRow(pImage, y);
        if (nWidth % 8)
            pRow[nFullBytes] &= lastMask;
        // The padding starts after the partial byte if there is one: width 10 with a stride of 4
        // has one full byte, so bytes 2 and 3 are zeroed.
        const int nFirstPad = nFullBytes + (nWidth % 8 ? 1 : 0);
        std::memset(pRow + nFirstPad, 0, std::size_t(nStride - nFirstPad));
    }
}

} // namespace

void CImageDoc::OnInvert()
{
    TImage* pPage = GetCurPage();
    if (!pPage)
        return;
    CWaitStatus wait;
    // The copy has to come before ImgInvert, which changes the page in place. The inversion goes
    // ahead even if no copy could be made.
    PrepareUndo();
    ImgInvert(pPage);
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    EndOneShotTool();
}

// The angle and mode are read back whatever button closed the dialog, so the caller must test the
// result before using them.
int CImageDoc::AskRotation(double& dAngle, int& nMode)
{
    CRotateDlg dialog;
    const int nResult = int(dialog.DoModal());
    dAngle = dialog.m_dAngle;
    nMode = dialog.m_nMode;
    return nResult;
}

// Command 141 asks for the angle and mode; 142 and 143 are quarter turns that always expand the
// page. Any other id is ignored.
void CImageDoc::OnRotate(UINT nId)
{
    if (!GetCurPage())
        return;
    int nAngle = 0;
    bool bExpand = true;
    const bool bOneBit = IsCurPageOneBit();
    if (nId == 141) {
        double dAngle = 0;
        int nMode = -1;
        if (AskRotation(dAngle, nMode) != IDOK
            || (nMode != CRotateDlg::kModeClip && nMode != CRotateDlg::kModeExpand))
            return;
        // Whole turns do not count; dropping them first keeps a typed angle beyond the range
        // of int a valid rotation.
        nAngle = int(std::fmod(dAngle, 360.0));
        bExpand = nMode == CRotateDlg::kModeExpand;
    } else if (nId == 142 || nId == 143) {
        EndOneShotTool();
        // RotatePage hands the angle to ImgRotate as it is for a 1-bit page and negated for other
        // pages. Choosing the sign by depth cancels that: 142 reaches ImgRotate as 90 and 143 as
        // -90 on both kinds of page.
        nAngle = (nId == 142) == bOneBit ? 90 : -90;
    } else {
        return;
    }
    // The cast to int drops the fraction, so 360 and 0.6 both arrive here as 0 and leave the page
    // and its undo copy alone.
    if (nAngle == 0)
        return;
    CWaitStatus wait;
    RotatePage(nAngle, bExpand, true);
}

// Pass false for bWithUndo when the caller has already taken the undo copy, as Deskew does.
// Expanding lets the page grow to hold the turned picture; clipping cuts the middle out of it.
bool CImageDoc::RotatePage(double dAngle, bool bExpand, bool bWithUndo)
{
    TImage** ppSlot = GetCurPageSlot();
    if (!ppSlot || !*ppSlot)
        return false;
    if (bWithUndo)
        PrepareUndo();
    TImage* pPage = *ppSlot;
    bool bDone = false;
    if (ImageIsOneBitPage(pPage)) {
        if (bExpand) {
            bDone = ImgRotate(pPage, dAngle) == IMG_OK;
        } else {
            // RotateBitmapClipped works on the inverted page. If it fails, the slot still holds
            // the old page and the second inversion restores it. If it succeeds, the old page is
            // freed and the second inversion cancels the one made on the new image, so it must go
            // through *ppSlot and not pPage.
            ImgInvert(pPage);
            bDone = RotateBitmapClipped(ppSlot, -dAngle);
            ImgInvert(*ppSlot);
        }
    } else if (bExpand) {
        bDone = ImgRotate(pPage, -dAngle) == IMG_OK;
    } else {
        const int w0 = ImgGetWidth(pPage);
        const int h0 = ImgGetHeight(pPage);
        if (ImgRotate(pPage, -dAngle) == IMG_OK) {
            const int w1 = ImgGetWidth(pPage);
            const int h1 = ImgGetHeight(pPage);
            // The crop is centred in the grown page: turning a page from 100 to 140 columns wide
            // gives nLeft 20 and a width of min(100, 119), which is 100.
            const int nLeft = (w1 - w0) / 2;
            const int nTop = (h1 - h0) / 2;
            const int nWidth = std::min(w0, w1 - 1 - nLeft);
            const int nHeight = std::min(h0, h1 - 1 - nTop);
            if (TImage* pCrop = ImgCopyRect(pPage, nLeft, nTop, nWidth, nHeight)) {
                ImgFree(pPage);
                *ppSlot = pCrop;
                bDone = true;
            }
        }
    }
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    return bDone;
}

// Turns the image through a Qt pixmap and keeps its size. It takes no undo copy, sets no modified
// flag and refreshes no view; RotatePage does that around it. On failure the slot is left as it
// was.
bool CImageDoc::RotateBitmapClipped(TImage** ppSlot, double dAngle)
{
    if (!ppSlot || !*ppSlot)
        return false;
    TImage* pPage = *ppSlot;
    CBitmap bitmap;
    if (!CImageView::ImageToBitmap(bitmap, pPage) || !bitmap.GetPixmap())
        return false;
    const QPixmap source = *bitmap.GetPixmap();
    const QPixmap rotated = source.transformed(QTransform().rotate(dAngle));
    QPixmap target(source.size());
    {
        // The inner block ends the painter before the pixmap is handed to the bitmap.
        QPainter painter(&target);
        // A new QPixmap has undefined contents, so it is filled first; corners the turned picture
        // does not cover stay black.
        painter.fillRect(target.rect(), Qt::black);
        // transformed() returns a pixmap large enough for the whole turned picture, and its middle
        // is taken: 140 columns from a source of 100 give dx 20, so columns 20 to 119 are drawn.
        const int dx = (rotated.width() - source.width()) / 2;
        const int dy = (rotated.height() - source.height()) / 2;
        painter.drawPixmap(0, 0, rotated, dx, dy, source.width(), source.height());
    }
    bitmap.SetPixmap(target);
    // The old page's header sets the form of the new DIB, so the page may be freed only after this
    // call.
    TImage* pRotated = ImageOpsFromDibBlock(bitmap.ToDIB(ImgGetHeader(pPage)));
    if (!pRotated)
        return false;
    ImgInvert(pRotated);
    ImgFree(pPage);
    *ppSlot = pRotated;
    return true;
}

bool CImageDoc::Deskew(CPoint p1, CPoint p2)
{
    // A level line needs no turn, and a vertical one would divide by zero in the slope below.
    if (p1.x == p2.x || p1.y == p2.y) {
        UpdateAllViews(nullptr);
        return false;
    }
    if (!PrepareUndo())
        return false;
    // A line from (0, 0) to (100, 10) has slope 0.1, about 5.7 degrees. Drawing it from the other
    // end changes both signs and gives the same angle.
    const double dAngle = std::atan(double(p2.y - p1.y) / double(p2.x - p1.x)) * 180.0 / M_PI;
    // Taking off a full turn leaves the rotation the same. The page keeps its size, and the undo
    // copy was already made above.
    const bool bDone = RotatePage(dAngle - 360.0, false, false);
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    return bDone;
}

// The result can also be the preview button. Level and choice are written back in every case, so
// the next round of OnConvertToBW opens with the user's last values.
int CImageDoc::AskConvertThreshold(int& nLevel, bool& bApplyAll, bool bShowApplyAll)
{
    CThresholdDlg dialog;
    dialog.m_nThreshold = nLevel;
    dialog.m_bApplyAll = bApplyAll ? 1 : 0;
    dialog.m_bShowApplyAll = bShowApplyAll ? 1 : 0;
    dialog.HideDescription();
    const int nResult = int(dialog.DoModal());
    nLevel = dialog.m_nThreshold;
    bApplyAll = dialog.m_bApplyAll != 0;
    return nResult;
}

// Asks in a loop until the user accepts or cancels. A preview puts a thresholded copy in the
// page's slot and holds the real page in pHeldPage until the next answer.
void CImageDoc::OnConvertToBW()
{
    TImage** ppSlot = GetCurPageSlot();
    if (!ppSlot || !*ppSlot)
        return;
    int nLevel = ImgAutoThreshold(*ppSlot) & 0xFF;
    bool bApplyAll = true;
    TImage* pHeldPage = nullptr; // the untouched page while a preview copy is shown
    bool bPreviewed = false;
    for (;;) {
        const int nResult = AskConvertThreshold(nLevel, bApplyAll, m_nPageCount > 1);
        // The real page goes back before the answer is acted on. Otherwise a second preview would
        // threshold the first one, and the undo copy would be of a preview.
        if (pHeldPage) {
            ImgFree(*ppSlot);
            *ppSlot = pHeldPage;
            pHeldPage = nullptr;
        }
        if (nResult == int(CThresholdDlg::IDC_PREVIEW)) {
            CWaitStatus wait;
            TImage* pPreview = ImageOpsThresholded(*ppSlot, nLevel);
            // The slot already holds the real page here, so a failed preview only has to leave the
            // loop and refresh the views.
            if (!pPreview)
                break;
            pHeldPage = *ppSlot;
            *ppSlot = pPreview;
            bPreviewed = true;
            UpdateAllViews(nullptr);
            continue;
        }
        if (nResult == IDOK) {
            if (!PrepareUndo())
                return;
            CWaitStatus wait;
            // With five pages and page index 2 current, applying to all runs from 0 to 4,
            // otherwise from 2 to 2.
            const int nFirst = bApplyAll ? 0 : m_nCurPage;
            const int nLast = bApplyAll ? m_nPageCount - 1 : m_nCurPage;
            for (int i = nFirst; i <= nLast; ++i) {
                // A reference to the slot, so that the assignment below puts the new page into the
                // document.
                TImage*& pPage = m_apPages[size_t(i)];
                if (ImageIsOneBitPage(pPage))
                    continue;
                TImage* pBilevel = ImageOpsThresholded(pPage, nLevel);
                // A failure ends the run: pages converted so far stay converted, and this one
                // keeps its old image, which is freed only once its replacement exists.
                if (!pBilevel)
                    break;
                ImgFree(pPage);
                pPage = pBilevel;
            }
            SetModifiedFlag(TRUE);
            UpdateAllViews(nullptr);
            EndOneShotTool();
            return;
        }
        // After a cancel the real page is back in its slot, but the views may still show the
        // preview.
        if (bPreviewed)
            UpdateAllViews(nullptr);
        return;
    }
    if (pHeldPage) {
        ImgFree(*ppSlot);
        *ppSlot = pHeldPage;
    }
    UpdateAllViews(nullptr);
}

// The page is only read; its copied part becomes the floating image in place of an earlier one.
// The result is false when the rectangle gives no image.
bool CImageDoc::CropToFloating(const CRect& rect)
{
    const TImage* pPage = GetCurPage();
    if (!pPage)
        return false;
    ImageOpsFree(m_pFloating);
    PrepareUndo();
    m_pFloating = ImageOpsCopyRect(pPage, rect);
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    return m_pFloating != nullptr;
}

bool CImageDoc::CropPage(const CRect& rect, bool bWithUndo)
{
    TImage** ppSlot = GetCurPageSlot();
    if (!ppSlot || rect.Width() == 0 || rect.Height() == 0)
        return false;
    if (bWithUndo && !PrepareUndo())
        return false;
    // A floating image that already exists becomes the page as it is, and the rectangle then only
    // has to be non-empty.
    if (!m_pFloating)
        m_pFloating = ImageOpsCopyRect(*ppSlot, rect);
    if (!m_pFloating)
        return false;
    ImgFree(*ppSlot);
    *ppSlot = m_pFloating;
    // The image now belongs to the page slot; clearing this pointer keeps it from being freed a
    // second time as the floating image.
    m_pFloating = nullptr;
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    return true;
}

// The result tells whether there was a floating image; the views are refreshed only then.
bool CImageDoc::FreeFloating()
{
    if (!m_pFloating)
        return false;
    ImageOpsFree(m_pFloating);
    UpdateAllViews(nullptr);
    return true;
}

bool CImageDoc::CopyToClipboard(const CRect& rect)
{
    const TImage* pPage = GetCurPage();
    if (!pPage || rect.Width() == 0 || rect.Height() == 0)
        return false;
    TImage* pTemporary = nullptr;
    // The floating image takes precedence over the rectangle, which is copied from the page only
    // when nothing floats.
    const TImage* pImage = m_pFloating;
    if (!pImage)
        pImage = pTemporary = ImageOpsCopyRect(pPage, rect);
    bool bTaken = false;
    CBitmap bitmap;
    // The clipboard is opened last, so a failed conversion leaves its contents alone and there is
    // nothing to close.
    if (pImage && CImageView::ImageToBitmap(bitmap, pImage) && bitmap.GetPixmap() && OpenClipboard(nullptr)) {
        EmptyClipboard();
        QPixmap pixmap = *bitmap.GetPixmap();
        bTaken = SetClipboardData(CF_DIB, &pixmap) != nullptr;
        CloseClipboard();
    }
    // This is null when the floating image was copied, so the document's own image is not freed.
    ImageOpsFree(pTemporary);
    return bTaken;
}

bool CImageDoc::PasteFromClipboard(CDC* pDC)
{
    const TImage* pPage = GetCurPage();
    if (!pDC || !pPage)
        return false;
    // The old floating image goes before the clipboard is read, so it is gone even if the paste
    // then fails.
    if (m_pFloating)
        FreeFloating();
    if (!OpenClipboard(nullptr))
        return false;
    bool bDone = false;
    if (IsClipboardFormatAvailable(CF_DIB)) {
        std::unique_ptr<QPixmap> pPixmap(static_cast<QPixmap*>(GetClipboardData(CF_DIB)));
        if (pPixmap && !pPixmap->isNull()) {
            CBitmap bitmap;
            bitmap.SetPixmap(*pPixmap);
            // The picture keeps its own size; only the depth and palette are the page's.
            m_pFloating = ImageOpsFromDibBlock(bitmap.ToDIB(ImgGetHeader(pPage)));
            // Light pixels come out of the bitmap as set bits, while a 1-bit page keeps ink as set
            // bits.
            if (m_pFloating && ImageIsOneBitPage(pPage))
                ImgInvert(m_pFloating);
            bDone = m_pFloating != nullptr;
        }
    }
    CloseClipboard();
    if (bDone)
        m_nTool = kToolSelection;
    return bDone;
}

// Reads the bitmap's pixels at 1 bit, or at 24 bits followed by a reduction to grey. The caller
// owns the image returned.
TImage* CImageDoc::PageImageFromBitmap(CBitmap& bitmap, int xppm, int yppm, bool bOneBit)
{
    const int nBitCount = bOneBit ? 1 : 24;
    const CSize size = bitmap.GetBitmapDimension();
    if (size.cx <= 0 || size.cy <= 0)
        return nullptr;
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = size.cx;
    header.biHeight = size.cy;
    header.biPlanes = 1;
    header.biBitCount = WORD(nBitCount);
    header.biXPelsPerMeter = xppm;
    header.biYPelsPerMeter = yppm;
    // DIB rows are padded to four bytes: 10 pixels take 4 bytes at 1 bit and 32 bytes at 24 bits.
    const std::size_t nRowBytes = DibRowBytes(size.cx, nBitCount);
    std::vector<BYTE> bits;
    // The vector starts zeroed, so every entry but the first, entry 1 included, is black.
    std::vector<RGBQUAD> palette(256);
    palette[0] = RGBQUAD { 255, 255, 255, 0 }; // 1-bit pages: 0 white, 1 black
    // A page too large for memory gives null, which callers treat like any other failed rebuild.
    try {
        bits.assign(nRowBytes * std::size_t(size.cy), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!bitmap.GetDIBits(&header, bits.data(), bits.size()))
        return nullptr;
    TImage* pImage = ImgFromDib(&header, palette.data(), bits.data());
    if (!pImage)
        return nullptr;
    if (nBitCount == 1) {
        // The bitmap's light pixels came back as set bits: black is set again after this, and
        // the row padding, inverted with them, is cleared so that it never counts as ink.
        ImgInvert(pImage);
        ImageOpsClearPadding(pImage);
    } else {
        pImage = ImgGrayFromRgb24(pImage);
    }
    if (pImage) {
        // The grey conversion goes through whole dpi; the page keeps its exact resolution.
        ImgSetXResolution(pImage, xppm);
        ImgSetYResolution(pImage, yppm);
    }
    return pImage;
}

// Only the slot changes here: undo copy, modified flag and refresh are left to the caller.
bool CImageDoc::ReplacePageFromBitmap(TImage** ppSlot, CBitmap& bitmap, int xppm, int yppm)
{
    if (!ppSlot)
        return false;
    // The old page goes only once the new one exists: a failed rebuild must not lose the page.
    // The depth is the page's own, so that rebuilding a mixed document keeps its grey pages grey.
    const bool bOneBit = *ppSlot ? ImageIsOneBitPage(*ppSlot) : IsCurPageOneBit();
    TImage* pImage = PageImageFromBitmap(bitmap, xppm, yppm, bOneBit);
    if (!pImage)
        return false;
    ImageOpsFree(*ppSlot);
    *ppSlot = pImage;
    return true;
}

bool CImageDoc::ReplacePageRectFromBitmap(TImage* pPage, CBitmap& bitmap, CPoint topLeft)
{
    if (!pPage || !ImgGetHeader(pPage))
        return false;
    const BITMAPINFOHEADER* pHeader = ImgGetHeader(pPage);
    TImage* pPart = PageImageFromBitmap(
        bitmap, pHeader->biXPelsPerMeter, pHeader->biYPelsPerMeter, ImageIsOneBitPage(pPage));
    if (!pPart)
        return false;
    const int nBitCount = ImgGetBitCount(pPage);
    // A part that runs over the right or bottom edge is cut: 30 columns placed at x 80 on a page
    // 100 wide give w 20. At x 100 nothing is left and the call fails, as it does for a negative
    // position.
    const int w = std::min(ImgGetWidth(pPart), ImgGetWidth(pPage) - topLeft.x);
    const int h = std::min(ImgGetHeight(pPart), ImgGetHeight(pPage) - topLeft.y);
    const bool bFits = topLeft.x >= 0 && topLeft.y >= 0 && w > 0 && h > 0
        && ImgGetBitCount(pPart) == nBitCount && (nBitCount == 1 || nBitCount == 8);
    if (bFits) {
        for (int y = 0; y < h; ++y) {
            const BYTE* pFrom = ImgGetRow(pPart, y);
            BYTE* pTo = ImgGetRow(pPage, topLeft.y + y);
            if (nBitCount == 8) {
                std::memcpy(pTo + topLeft.x, pFrom, std::size_t(w));
                continue;
            }
            for (int x = 0; x < w; ++x) {
                const int nTo = topLeft.x + x;
                // The part may start inside a byte, so bits are moved singly: with topLeft.x 10,
                // the first pixel goes to byte 1 under mask 0x20. Clear bits are written too, so
                // that old ink under the part disappears.
                const BYTE bit = BYTE(0x80 >> (nTo % 8));
                if (pFrom[x / 8] & (0x80 >> (x % 8)))
                    pTo[nTo / 8] |= bit;
                else
                    pTo[nTo / 8] &= BYTE(~bit);
            }
        }
    }
    ImageOpsFree(pPart);
    return bFits;
}

// Needs a view, and stops at the first page that fails; the pages before it stay rebuilt.
bool CImageDoc::NormalizePages()
{
    if (!GetFirstViewPosition())
        return false;
    for (int i = 0; i < m_nPageCount; ++i) {
        TImage*& pPage = m_apPages[size_t(i)];
        if (!pPage || !ImgGetHeader(pPage))
            return false;
        // The page holder's normalising leaves the paper as set bits; this document keeps ink as
        // set bits (drawn black), and its rebuild from a bitmap keeps the polarity it is given.
        // Without turning it back a scanned page would open white on black, whichever polarity
        // the scanner delivered.
        NormaliseOrCopyPalette(&pPage, nullptr);
        if (ImageIsOneBitPage(pPage))
            ImgInvert(pPage);
        // Read only after the normalising, which gets the slot's address and could have put
        // another image there.
        const BITMAPINFOHEADER* pHeader = ImgGetHeader(pPage);
        const int xppm = pHeader->biXPelsPerMeter;
        const int yppm = pHeader->biYPelsPerMeter;
        CBitmap bitmap;
        if (!CImageView::ImageToBitmap(bitmap, pPage) || !ReplacePageFromBitmap(&pPage, bitmap, xppm, yppm))
            return false;
    }
    return true;
}

void CImageDoc::OnImageInfo()
{
    TImage* pPage = GetCurPage();
    if (!pPage)
        return;
    TImage* pShown = pPage;
    TImage* pThresholded = nullptr;
    // The dialog is given a 1-bit image, so any other page is shown as a temporary copy
    // thresholded at its automatic level.
    if (!IsCurPageOneBit()) {
        pThresholded = ImageOpsThresholded(pPage, ImgAutoThreshold(pPage));
        if (!pThresholded)
            return;
        pShown = pThresholded;
    }
    CImageInfoDlg dialog;
    dialog.SetImage(pShown);
    // The depth comes from the page itself, not from the thresholded copy, which would report 1
    // bit.
    dialog.m_nBitsPerPixel = UINT(ImgGetBitCount(pPage));
    dialog.SetFile(GetPathName(), m_nCurPage + 1);
    dialog.DoModal();
    ImageOpsFree(pThresholded);
}

} // namespace qm
