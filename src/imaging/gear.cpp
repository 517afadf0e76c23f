/*
 * Holds one scanned page together with a 1-bit display image derived from it, scaled to the
 * destination rectangle. LoadPage brings the page into a fixed polarity, background as set bits,
 * and Save inverts it only while writing. Operations that change the page's size or the rectangle
 * end in BuildDisplayImage, which replaces the display image and turns ink into set bits; SetImage
 * leaves that to a later call. Small rotations use three shears built on the row and column
 * helpers. Most methods leave their outcome in m_nStatus, and the free functions at the end work
 * on images outside the class.
 */
#include "imaging/gear.h"

#include "imaging/imagebudget.h"
#include "imaging/imageops.h"
#include "imaging/imagestream.h"
#include "imaging/tifffile.h"

#include <QPaintDevice>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// Palette entries 0 and 1 of an image that has a palette.
bool GearHasPalette(const TImage* pImage)
{
    return pImage && pImage->pHeader && ImgGetBitCount(pImage) <= 8;
}

// Does nothing when either image is null or has no palette, so GearFullCopy can call it even after
// a failed copy.
void GearCopyPaletteEntries(TImage* pTarget, const TImage* pSource)
{
    if (GearHasPalette(pTarget) && GearHasPalette(pSource))
        std::memcpy(ImgGetPalette(pTarget), ImgGetPalette(pSource), 2 * sizeof(RGBQUAD));
}

// Makes the set bits of a 1-bit page the majority and gives it the white-then-black palette.
void GearNormalise(TImage* pImage)
{
    if (ImgGetType(pImage) != IMG_TYPE_BILEVEL)
        return;
    // The majority is taken for the background: a page with 5% of its bits set is inverted to 95%,
    // one with exactly half is left alone. A second call therefore changes nothing.
    if (ImgBlackFraction(pImage) < 0.5)
        ImgInvert(pImage);
    RGBQUAD* pPalette = ImgGetPalette(pImage);
    pPalette[0] = RGBQUAD { 255, 255, 255, 0 };
    pPalette[1] = RGBQUAD { 0, 0, 0, 0 };
}

TImage* GearFullCopy(const TImage* pImage)
{
    TImage* pCopy = ImgCopyRect(pImage, 0, 0, ImgGetWidth(pImage), ImgGetHeight(pImage));
    GearCopyPaletteEntries(pCopy, pImage);
    return pCopy;
}

// Pixel access for the shears: rows of any bit count of 1, 2, 4 or a multiple of 8.
struct GearPixelRow
{
    int bitCount;

    std::uint32_t Get(const BYTE* pRow, int x) const
    {
        if (bitCount < 8) {
            // Pixels fill a byte from its high end. At 4 bits, x = 3 starts at bit 12, which is
            // byte 1 with a shift of 0, the low half; x = 2 has a shift of 4, the high half.
            const int bit = x * bitCount;
            return (pRow[bit >> 3] >> (8 - bitCount - (bit & 7))) & ((1u << bitCount) - 1);
        }
        std::uint32_t value = 0;
        std::memcpy(&value, pRow + std::size_t(x) * (bitCount / 8), std::size_t(bitCount / 8));
        return value;
    }
    void Put(BYTE* pRow, int x, std::uint32_t value) const
    {
        if (bitCount < 8) {
            const int bit = x * bitCount;
            const int shift = 8 - bitCount - (bit & 7);
            // The mask limits the write to this pixel, so its neighbours in the same byte keep
            // their values.
            const BYTE mask = BYTE(((1u << bitCount) - 1) << shift);
            pRow[bit >> 3] = BYTE((pRow[bit >> 3] & ~mask) | ((value << shift) & mask));
            return;
        }
        std::memcpy(pRow + std::size_t(x) * (bitCount / 8), &value, std::size_t(bitCount / 8));
    }
};

// A 1-bit row shifted by d pixels, eight at a time: output byte i takes the source bits from
// 8 * i - d on, straddling two source bytes; bytes that reach past either end of the row go
// pixel by pixel, taking the fill there.
void GearShiftBits(BYTE* pRow, const BYTE* pSource, int w, int d, bool fill)
{
    const int bytes = (w + 7) / 8;
    for (int i = 0; i < bytes; ++i) {
        const int from = 8 * i - d;
        // With w = 20 and d = 3, byte 1 starts at source pixel 5 and joins the low three bits of
        // source byte 0 to the high five of byte 1. The bound from + 8 <= w also keeps pSource[k +
        // 1] inside the row. Byte 0 would start at pixel -3 and byte 2 ends past pixel 19, so both
        // take the slow path.
        if (from >= 0 && from + 8 <= w && 8 * i + 8 <= w) {
            const int shift = from & 7;
            const int k = from >> 3;
            pRow[i] = shift == 0 ? pSource[k] : BYTE((pSource[k] << shift) | (pSource[k + 1] >> (8 - shift)));
            continue;
        }
        // Stops at w, so the padding bits behind the last pixel are not touched here; GearShiftRow
        // sets them afterwards.
        for (int x = 8 * i; x < std::min(8 * i + 8, w); ++x) {
            const int s = x - d;
            const bool bit = (s >= 0 && s < w) ? ((pSource[s >> 3] >> (7 - (s & 7))) & 1) != 0 : fill;
            const BYTE mask = BYTE(0x80 >> (x & 7));
            pRow[i] = bit ? BYTE(pRow[i] | mask) : BYTE(pRow[i] & ~mask);
        }
    }
}

// Copies the pixels of columns [c0, c1) of a 1-bit row from another row (or sets them to the
// fill where there is none): whole bytes at once, the partial bytes at either end through masks.
void GearCopyColumnBits(BYTE* pTarget, const BYTE* pSource, int c0, int c1, bool fill)
{
    // The range must not be empty. For c0 = 3 and c1 = 13 the bytes are 0 and 1, with masks 0x1F
    // and 0xF8: pixels 3 to 7 and 8 to 12.
    const int first = c0 >> 3;
    const int last = (c1 - 1) >> 3;
    for (int i = first; i <= last; ++i) {
        const int lo = i == first ? (c0 & 7) : 0;
        const int hi = i == last ? ((c1 - 1) & 7) : 7;
        const BYTE mask = BYTE((0xFF >> lo) & (0xFF << (7 - hi)));
        const BYTE value = pSource ? pSource[i] : (fill ? 0xFF : 0x00);
        pTarget[i] = BYTE((pTarget[i] & ~mask) | (value & mask));
    }
}

// Shifts one memory row by d pixels (positive to the right), filling the vacated pixels, and
// restores the row's padding bits.
void GearShiftRow(
    TImage* pImage, BYTE* pRow, int d, const GearPixelRow& px, std::uint32_t fill, std::vector<BYTE>& scratch)
{
    const int w = ImgGetWidth(pImage);
    if (d != 0) {
        // The shift reads from this copy, because the row is overwritten while it is still needed
        // as source. The scratch buffer must hold a full stride.
        std::memcpy(scratch.data(), pRow, std::size_t(pImage->nStride));
        if (px.bitCount == 1) {
            GearShiftBits(pRow, scratch.data(), w, d, fill != 0);
        } else if (px.bitCount >= 8) {
            // Whole-byte pixels move as one block; the pixels shifted in from outside take the fill.
            const std::size_t nPixelBytes = std::size_t(px.bitCount / 8);
            // With w = 100 and d = -30, 70 pixels are kept and move from source column 30 to
            // column 0. A shift of w or more keeps none and leaves a row of fill.
            const int nKept = std::max(0, w - std::abs(d));
            std::memset(pRow, int(fill), std::size_t(w) * nPixelBytes);
            if (nKept > 0)
                std::memcpy(pRow + std::size_t(std::max(d, 0)) * nPixelBytes,
                    scratch.data() + std::size_t(std::max(-d, 0)) * nPixelBytes,
                    std::size_t(nKept) * nPixelBytes);
        } else {
            // Of the depths GearShearRotate accepts, only 4 bits gets here.
            for (int x = 0; x < w; ++x) {
                const int from = x - d;
                px.Put(pRow, x, (from >= 0 && from < w) ? px.Get(scratch.data(), from) : fill);
            }
        }
    }
    // Runs even for a shift of 0. Padding becomes ones below 8 bits per pixel and zeros from 8 up;
    // a 1-bit row of 20 pixels with a 4-byte stride gets bits 20 to 31 set.
    const std::int64_t usedBits = std::int64_t(w) * px.bitCount;
    const bool setPadding = px.bitCount < 8;
    for (std::int64_t bit = usedBits; bit < std::int64_t(pImage->nStride) * 8; ++bit) {
        const BYTE mask = BYTE(0x80 >> (bit & 7));
        pRow[bit >> 3] = setPadding ? BYTE(pRow[bit >> 3] | mask) : BYTE(pRow[bit >> 3] & ~mask);
    }
}

// Rotates the page in place by three shears, keeping its size; positive angles clockwise.
int GearShearRotate(TImage* pImage, double angle)
{
    const int bitCount = ImgGetBitCount(pImage);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return IMG_UNSUPPORTED;
    const double a = angle / 180.0 * 3.14159265359;
    const int W = ImgGetWidth(pImage);
    const int H = ImgGetHeight(pImage);
    const GearPixelRow px { bitCount };
    // Below 8 bits the fill is all ones, which on a page treated by GearNormalise is the
    // background. Deeper pages take zero bytes, which the memset calls rely on.
    const std::uint32_t fill = bitCount < 8 ? (1u << bitCount) - 1 : 0;
    std::vector<BYTE> scratch(std::size_t(pImage->nStride));
    // A rotation is the product of a row shear by -tan(a/2), a column shear by sin(a) and the same
    // row shear again. Each step only moves whole pixels, so no grey values are mixed. At 2
    // degrees on a page 1000 rows high, row 999, the top one in memory order, moves 8.7 + 0.5, cut
    // to 9 pixels, to the right.
    const double rowFactor = -std::tan(a / 2);
    const double columnFactor = std::sin(a);
    auto shearRows = [&] {
        for (int r = 0; r < H; ++r) {
            BYTE* pRow = pImage->pBits + std::size_t(r) * std::size_t(pImage->nStride);
            GearShiftRow(pImage, pRow, int((H / 2 - r) * rowFactor + 0.5), px, fill, scratch);
        }
    };
    shearRows();
    const auto rowAt = [&](int r) { return pImage->pBits + std::size_t(r) * std::size_t(pImage->nStride); };
    if (bitCount >= 8) {
        // Whole-byte pixels: a run of columns sharing its shift is one block of bytes per row.
        const std::size_t nPixelBytes = std::size_t(bitCount / 8);
        for (int c0 = 0; c0 < W;) {
            const int d = int((W / 2 - c0) * columnFactor + 0.5);
            int c1 = c0 + 1;
            // The shift changes slowly across the page: at 2 degrees sin(a) is about 0.035, so
            // some 28 neighbouring columns share one shift and can move together.
            while (c1 < W && int((W / 2 - c1) * columnFactor + 0.5) == d)
                ++c1;
            const std::size_t offset = std::size_t(c0) * nPixelBytes;
            const std::size_t length = std::size_t(c1 - c0) * nPixelBytes;
            auto moveRow = [&](int r) {
                const int from = r - d;
                if (from >= 0 && from < H)
                    std::memcpy(rowAt(r) + offset, rowAt(from) + offset, length);
                else
                    std::memset(rowAt(r) + offset, 0, length);
            };
            // Row r reads row r - d of the same image. With d = 3, row 10 takes row 7, so going
            // down from H - 1 leaves row 7 intact until it has been read; a negative shift needs
            // the opposite order. A shift of 0 needs no move.
            if (d > 0) {
                for (int r = H - 1; r >= 0; --r)
                    moveRow(r);
            } else if (d < 0) {
                for (int r = 0; r < H; ++r)
                    moveRow(r);
            }
            c0 = c1;
        }
        shearRows();
        return IMG_OK;
    }
    if (bitCount == 1) {
        // Neighbouring columns share their shift over long runs: each run moves as one block of
        // bits per row, rows taken in the order that reads every source before it is overwritten.
        for (int c0 = 0; c0 < W;) {
            const int d = int((W / 2 - c0) * columnFactor + 0.5);
            int c1 = c0 + 1;
            while (c1 < W && int((W / 2 - c1) * columnFactor + 0.5) == d)
                ++c1;
            // Source rows outside the page are passed as null, which GearCopyColumnBits answers
            // with the fill.
            if (d > 0) {
                for (int r = H - 1; r >= 0; --r)
                    GearCopyColumnBits(rowAt(r), r - d >= 0 ? rowAt(r - d) : nullptr, c0, c1, fill != 0);
            } else if (d < 0) {
                for (int r = 0; r < H; ++r)
                    GearCopyColumnBits(rowAt(r), r - d < H ? rowAt(r - d) : nullptr, c0, c1, fill != 0);
            }
            c0 = c1;
        }
        shearRows();
        return IMG_OK;
    }
    std::vector<std::uint32_t> column(std::size_t(H) + 0);
    for (int c = 0; c < W; ++c) {
        const int d = int((W / 2 - c) * columnFactor + 0.5);
        if (d == 0)
            continue;
        // The whole column is copied out first, so the order in which the rows are written back
        // does not matter here.
        for (int r = 0; r < H; ++r)
            column[std::size_t(r)] = px.Get(pImage->pBits + std::size_t(r) * std::size_t(pImage->nStride), c);
        for (int r = 0; r < H; ++r) {
            const int from = r - d;
            px.Put(pImage->pBits + std::size_t(r) * std::size_t(pImage->nStride), c,
                (from >= 0 && from < H) ? column[std::size_t(from)] : fill);
        }
    }
    shearRows();
    return IMG_OK;
}

} // namespace

CGear::CGear() = default;

CGear::~CGear()
{
    ImgFree(m_pPage);
    ImgFree(m_pDisplay);
}

void CGear::FreeDisplay()
{
    ImgFree(m_pDisplay);
    m_pDisplay = nullptr;
}

// Also resets m_nStatus to 0. LoadPage relies on this: after the call its failing branches set an
// error, and success returns the 0 left here.
int CGear::FreeImages()
{
    ImgFree(m_pPage);
    m_pPage = nullptr;
    FreeDisplay();
    m_nStatus = 0;
    return 0;
}

// Pages count from 1. A null path or a file that does not open leaves the page already held in
// place; any later failure leaves the object without a page.
int CGear::LoadPage(const char* lpszPath, int nPage, int bAsk, std::int64_t nBudget)
{
    m_nStatus = IMG_ERROR;
    if (!lpszPath) {
        BuildDisplayImage();
        return IMG_ERROR;
    }
    CImgFileReader file;
    if (!file.Open(lpszPath))
        return m_nStatus;
    FreeImages();
    // Every page of the file is decoded to reach one: a few kilobytes may describe gigabytes.
    if (!ImgMeasureFitsBudget(ImgMeasureFile(lpszPath, INT_MAX), nBudget)) {
        m_nStatus = GEAR_FILE_TOO_LARGE;
        return m_nStatus;
    }
    int kind = 0;
    TImageList* pList = ImgLoadFileBilevel(lpszPath, bAsk, &kind);
    if (!pList) {
        m_nStatus = GEAR_FILE_NOT_LOADED;
        return m_nStatus;
    }
    const TImage* pPage = ImgListGet(pList, nPage - 1);
    if (!pPage) {
        ImgListFree(pList);
        m_nStatus = GEAR_PAGE_NOT_IN_FILE;
        return m_nStatus;
    }
    // The copy outlives the list, which is freed with its pages right after.
    m_pPage = GearFullCopy(pPage);
    ImgListFree(pList);
    if (!m_pPage) {
        m_nStatus = IMG_ERROR;
        return m_nStatus;
    }
    GearNormalise(m_pPage);
    UpdateRects();
    BuildDisplayImage();
    return m_nStatus;
}

int CGear::Save(const char* lpszPath, int nKind, int bAppend)
{
    m_nStatus = IMG_ERROR;
    if (!m_pPage || !m_pPage->pHeader || !lpszPath)
        return m_nStatus;
    // The page is inverted in place for writing and inverted back at the end, so no path between
    // the two calls may return early.
    ImgInvert(m_pPage);
    // When nothing can be read for appending and the path is not a TIFF file, the page is written
    // alone, so appending also starts a new file.
    TImageList* pExisting = bAppend > 0 ? ImgLoadTiffBilevel(lpszPath, 0) : nullptr;
    if (pExisting) {
        if (AddImage(pExisting, m_pPage) == IMG_OK) {
            // A save that failed is reported as failed: callers would otherwise drop the page.
            m_nStatus = ImgSavePages(lpszPath, pExisting, nKind) == IMG_OK ? 0 : IMG_ERROR;
            // The list's last shell shares the page's block: it must not free it.
            ImgListGet(pExisting, ImgListCount(pExisting) - 1)->pHeader = nullptr;
        }
        ImgListFree(pExisting);
    } else if (bAppend > 0 && IsTiffFile(lpszPath)) {
        // A TIFF file whose pages cannot be read back is left as it is, not overwritten.
    } else if (ImgSaveImage(lpszPath, m_pPage, nKind) == IMG_OK) {
        m_nStatus = 0;
    }
    ImgInvert(m_pPage);
    return m_nStatus;
}

int CGear::Rotate(double angle, int bExpand)
{
    // Works on the image m_ppSlot points to, while the rectangles and the display image below are
    // taken from m_pPage. A NaN or infinite angle is refused before it reaches the trigonometry.
    if (!m_ppSlot || !*m_ppSlot || !(*m_ppSlot)->pHeader || !std::isfinite(angle))
        return IMG_ERROR;
    TImage* pImage = *m_ppSlot;
    RGBQUAD palette[2] = {};
    const bool hasPalette = GearHasPalette(pImage);
    if (hasPalette)
        std::memcpy(palette, ImgGetPalette(pImage), sizeof(palette));
    if (bExpand) {
        ImgInvert(pImage);
        // The angle is counted the other way here and loses its fraction: 90 becomes 270, -90
        // becomes 450 and 45.7 becomes 315. The shear path keeps fractions of a degree. The
        // inversion is undone before the result is tested, so a failed rotation does not leave the
        // page inverted.
        const int rotated = ImgRotate(pImage, 360 - std::trunc(std::fmod(angle, 360.0)));
        ImgInvert(pImage);
        if (rotated != IMG_OK)
            return IMG_ERROR;
    } else if (GearShearRotate(pImage, angle) != IMG_OK) {
        return IMG_ERROR;
    }
    if (hasPalette && GearHasPalette(pImage))
        std::memcpy(ImgGetPalette(pImage), palette, sizeof(palette));
    // An expanding rotation can change the page's size, so the rectangles must be renewed before
    // the display image is scaled to them.
    UpdateRects();
    BuildDisplayImage();
    return 0;
}

int CGear::FitToWindow(const QPaintDevice* pWindow, CRect* pRect, int* pScale)
{
    if (!pWindow) {
        m_nStatus = IMG_ERROR;
        return IMG_ERROR;
    }
    return FitToWindow(CRect(0, 0, pWindow->width(), pWindow->height()), pRect, pScale);
}

int CGear::FitToWindow(const CRect& rcClient, CRect* pRect, int* pScale)
{
    m_nStatus = IMG_ERROR;
    if (!m_pPage || !m_pPage->pHeader)
        return IMG_ERROR;
    const int cw = rcClient.Width();
    const int ch = rcClient.Height();
    const int w = ImgGetWidth(m_pPage);
    const int h = ImgGetHeight(m_pPage);
    if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0)
        return IMG_ERROR;
    m_nStatus = 0;
    // The tighter side sets the factor and the other is centred. A page of 1000 x 2000 in a client
    // area of 500 x 400 is not the wider one: f is 0.2, left is 150 and the destination is 200 x
    // 400, at a scale of 20 percent.
    const bool wider = double(w) / h >= double(cw) / ch;
    double f;
    int left = 0;
    int top = 0;
    if (wider) {
        f = double(cw) / w;
        top = int(ch - h * f) / 2;
    } else {
        f = double(ch) / h;
        left = int(cw - w * f) / 2;
    }
    m_rcDest = CRect(0, 0, int(w * f), int(h * f));
    m_rcDest.OffsetRect(left, top);
    if (pRect)
        *pRect = m_rcDest;
    int scale = wider ? m_rcDest.Width() * 100 / w : m_rcDest.Height() * 100 / h;
    // The division above cuts the percentage off; a third decimal of f above 5 raises it by one. A
    // page 1000 wide shown 238 wide gives 23, then 24.
    if (int(f * 1000) % 10 > 5)
        ++scale;
    m_nScale = scale;
    if (pScale)
        *pScale = scale;
    BuildDisplayImage();
    return 0;
}

// Scale and rectangles are taken over even when the other object has no page; this object then
// keeps its own page and reports an error. The display image is built anew, not copied. Copying
// onto itself is a success that changes nothing.
int CGear::CopyFrom(const CGear& other)
{
    int result = IMG_ERROR;
    if (&other == this)
        return 0;
    if (other.m_pPage && other.m_pPage->pHeader) {
        FreeImages();
        m_pPage = GearFullCopy(other.m_pPage);
        result = m_pPage ? 0 : IMG_ERROR;
    }
    m_nStatus = result;
    m_nScale = other.m_nScale;
    m_rcDest = other.m_rcDest;
    m_rcSource = other.m_rcSource;
    BuildDisplayImage();
    return result;
}

// Stores a copy with its polarity as given, and neither updates the rectangles nor builds a
// display image; FitToWindow does both for the destination.
int CGear::SetImage(const TImage* pImage)
{
    FreeImages();
    if (!pImage || !pImage->pHeader) {
        m_nStatus = IMG_ERROR;
        return IMG_ERROR;
    }
    m_pPage = GearFullCopy(pImage);
    m_nStatus = m_pPage ? 0 : IMG_ERROR;
    return m_nStatus;
}

// Both rectangles keep their top left corner. At a scale of 25 a page 2480 wide becomes 620 wide;
// the product is formed in 64 bits so that it cannot overflow an int.
void CGear::UpdateRects()
{
    const int w = ImgGetWidth(m_pPage);
    const int h = ImgGetHeight(m_pPage);
    m_rcSource.right = m_rcSource.left + w;
    m_rcSource.bottom = m_rcSource.top + h;
    m_rcDest.right = m_rcDest.left + int(std::int64_t(m_nScale) * w / 100);
    m_rcDest.bottom = m_rcDest.top + int(std::int64_t(m_nScale) * h / 100);
}

void CGear::BuildDisplayImage()
{
    if (!m_pPage || !m_pPage->pHeader)
        return;
    FreeDisplay();
    // The old display image is already gone here, so an empty destination, as well as a failed
    // scaling, leaves m_pDisplay null.
    if (m_rcDest.IsRectEmpty())
        return;
    m_pDisplay = ImgScaleToBilevel(m_pPage, m_rcDest.Width(), m_rcDest.Height(), 20);
    if (!m_pDisplay)
        return;
    // Rows top row first, ink as set bits.
    const int height = ImgGetHeight(m_pDisplay);
    const std::size_t stride = std::size_t(m_pDisplay->nStride);
    std::vector<BYTE> scratch(stride);
    // Swaps rows from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while row
    // 2 stays where it is.
    for (int k = 0; k < height / 2; ++k) {
        BYTE* pA = m_pDisplay->pBits + std::size_t(k) * stride;
        BYTE* pB = m_pDisplay->pBits + std::size_t(height - 1 - k) * stride;
        std::memcpy(scratch.data(), pA, stride);
        std::memcpy(pA, pB, stride);
        std::memcpy(pB, scratch.data(), stride);
    }
    for (std::size_t i = 0; i < stride * std::size_t(height); ++i)
        m_pDisplay->pBits[i] = BYTE(~m_pDisplay->pBits[i]);
}

// Only stores the values, and needs a page to be present. A colour of -1 selects the default:
// black ink, white paper.
int CGear::SetColors(int nMode, long crPaper, long crInk)
{
    if (!m_pPage) {
        m_nStatus = IMG_ERROR;
        return IMG_ERROR;
    }
    m_crInk = crInk == -1 ? 0 : DWORD(crInk);
    m_crPaper = crPaper == -1 ? 0xFFFFFF : DWORD(crPaper);
    m_nMode = nMode;
    m_nStatus = 0;
    return 0;
}

// Returns the bit count, or 0 without a page, in which case the two sizes are not written.
int CGear::GetImageInfo(int* pWidth, int* pHeight)
{
    if (!m_pPage || !m_pPage->pHeader) {
        m_nStatus = IMG_ERROR;
        return 0;
    }
    ImgGetSize(m_pPage, pWidth, pHeight);
    return ImgGetBitCount(m_pPage);
}

void CGear::GetImageSize(CSize& size) const
{
    size = CSize(ImgGetWidth(m_pPage), ImgGetHeight(m_pPage));
}

double CGear::GetDpi() const
{
    if (!m_pPage || !m_pPage->pHeader)
        return 0;
    // Adding 0.5 rounds to the nearest whole value: 11811 pixels per metre give 299.9994 and thus
    // 300, which undoes the truncation in DpiToPelsPerMetre.
    return double(int(m_pPage->pHeader->biXPelsPerMeter * 0.0254 + 0.5));
}

int CGear::IsPlainBilevel()
{
    if (!m_pPage || !m_pPage->pHeader) {
        m_nStatus = IMG_ERROR;
        return 0;
    }
    return m_pPage->pHeader->biBitCount <= 1 && m_pPage->pHeader->biCompression == BI_RGB ? 1 : 0;
}

// Loads the file to count its pages, so it costs as much as reading it. The count is 0 on failure,
// and the loader's kind tells a compressed BMP from other errors.
int GetImageFilePageCount(const char* lpszPath, int* pCount)
{
    if (pCount)
        *pCount = 0;
    int kind = 0;
    TImageList* pList = ImgLoadFileBilevel(lpszPath, 0, &kind);
    if (!pList)
        return kind == IMG_KIND_BMP_COMPRESSED ? int(GEAR_COMPRESSED_BMP) : int(IMG_ERROR);
    if (pCount)
        *pCount = ImgListCount(pList);
    ImgListFree(pList);
    return 0;
}

int ConvertImageType(TImage** ppImage, int nThreshold)
{
    if (!ppImage || !*ppImage || !(*ppImage)->pHeader)
        return IMG_ERROR;
    // Must be noted before the conversion. A page that was already 1-bit keeps its polarity and
    // palette; only a freshly converted one is normalised.
    const bool wasBilevel = ImgGetType(*ppImage) == IMG_TYPE_BILEVEL;
    if (ImgToBilevel(*ppImage, nThreshold) != IMG_OK)
        return IMG_ERROR;
    if (!wasBilevel)
        GearNormalise(*ppImage);
    return 0;
}

int GearImageFromDib(int nHeight, int nWidth, const BITMAPINFOHEADER* pHeader, TImage** ppImage)
{
    if (!ppImage)
        return IMG_ERROR;
    // With a header given, nHeight and nWidth are ignored. The result is stored even when it is
    // null, so the caller's pointer does not keep an old value.
    TImage* pImage = pHeader ? ImgFromPackedDib(pHeader) : ImgNewBlank(nHeight, nWidth);
    *ppImage = pImage;
    if (!pImage)
        return IMG_ERROR;
    GearNormalise(pImage);
    return 0;
}

void NormaliseOrCopyPalette(TImage** ppTarget, TImage** ppSource)
{
    if (!ppTarget || !*ppTarget)
        return;
    if (ppSource && *ppSource)
        GearCopyPaletteEntries(*ppTarget, *ppSource);
    else
        GearNormalise(*ppTarget);
}

int GearInvert(TImage* pImage)
{
    return pImage ? ImgInvert(pImage) : IMG_ERROR;
}
int GearInvertImage(TImage** ppImage)
{
    return ppImage ? GearInvert(*ppImage) : IMG_ERROR;
}

int GearToGray(TImage** ppImage)
{
    if (!ppImage || !*ppImage)
        return IMG_ERROR;
    return ImgToGray(*ppImage) == IMG_OK ? 0 : IMG_ERROR;
}

int GearGetBits(TImage* pImage, BYTE** ppBits)
{
    if (!pImage || !ppBits)
        return IMG_ERROR;
    *ppBits = ImgGetBits(pImage);
    return 0;
}

int GearGetHeader(TImage* pImage, BITMAPINFOHEADER** ppHeader)
{
    if (!pImage || !ppHeader)
        return IMG_ERROR;
    *ppHeader = ImgGetHeader(pImage);
    return 0;
}

int DpiToPelsPerMetre(double dpi)
{
    const double pels = dpi / 0.0254;
    // Converting a double outside the range of int is undefined, so infinities, NaN and magnitudes
    // from 2e9 up give 0. 300 dpi gives 11811.
    return std::isfinite(pels) && std::fabs(pels) < 2e9 ? int(pels) : 0;
}

} // namespace qm
