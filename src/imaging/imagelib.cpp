/*
 * Builds, copies, crops and frees page images, each with header, palette and rows in one heap
 * block. ImgCreate lays out that block for all the makers here, which then bring in pixels,
 * resolution and placement of their own. Rows lie bottom-up in memory, and ImgGetRow turns a row
 * number counted from the top into an address. Lists hold shells, which are copied records
 * pointing to the same block, so ownership of a block passes to the list with the shell. Error,
 * message and allocation hooks are process-wide atomics that can be swapped at run time.
 */
#include "imaging/imagelib.h"

#include "imaging/imageops.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

constexpr int kImgListGrowth = 128;
// Equals 200 × 39, so a new image reads back as 200 dpi until a resolution is set.
constexpr LONG kImgDefaultPels = 7800;

void ImgLibDefaultErrorHook(const char* lpszOperation, const char* lpszFormat, va_list args)
{
    std::fprintf(stderr, "%s: ", lpszOperation ? lpszOperation : "");
    std::vfprintf(stderr, lpszFormat ? lpszFormat : "", args);
    std::fputs(".\n", stderr);
}

void ImgLibDefaultMessageHook(const char*, int, const char*, va_list) { }

// The error and message hooks are never null, because their setters put the default in place of
// null, and the reporters call them unchecked. The block hook may be null and has to be tested.
std::atomic<TImgErrorHook> g_imgErrorHook { &ImgLibDefaultErrorHook };
std::atomic<TImgMessageHook> g_imgMessageHook { &ImgLibDefaultMessageHook };
std::atomic<int> g_imgMessageLevel { 1 };
std::atomic<TImgBlockAllocHook> g_imgBlockAllocHook { nullptr };

// The entries written for a type must match ImgPaletteEntriesOfType, which sizes the room for
// them; one more would run into the pixels.
void ImgLibWritePalette(RGBQUAD* pPalette, int type)
{
    auto grey = [](int v) {
        const BYTE b = BYTE(v);
        return RGBQUAD { b, b, b, 0 };
    };
    switch (type) {
    case IMG_TYPE_BILEVEL:
        pPalette[0] = grey(255);
        pPalette[1] = grey(0);
        break;
    case IMG_TYPE_GRAY:
    case IMG_TYPE_PALETTE8:
    case IMG_TYPE_16BIT:
        for (int i = 0; i < 256; ++i)
            pPalette[i] = grey(i);
        break;
    case IMG_TYPE_GRAY4:
        // Steps of 17 spread 16 levels over the whole byte range: entry 15 gives 255.
        for (int i = 0; i < 16; ++i)
            pPalette[i] = grey(17 * i);
        break;
    default:
        break;
    }
}

int ImgLibBitCountOfType(int type)
{
    switch (type) {
    case IMG_TYPE_BILEVEL:
        return 1;
    case IMG_TYPE_GRAY:
    case IMG_TYPE_PALETTE8:
        return 8;
    case IMG_TYPE_RGB24:
        return 24;
    case IMG_TYPE_GRAY4:
        return 4;
    case IMG_TYPE_RGB32:
        return 32;
    case IMG_TYPE_16BIT:
        return 16;
    default:
        return -1;
    }
}

// An unweighted sum from 0 to 765, enough to tell which of two palette entries is darker.
int ImgLibBrightness(const RGBQUAD& q)
{
    return q.rgbBlue + q.rgbGreen + q.rgbRed;
}

// Copies height rows of stride bytes into the image; a negative source height means the source
// rows run top row first.
void ImgLibCopyRows(TImage* pImage, const BYTE* pSource, int sourceHeight)
{
    // The source rows must have the same padded stride as the image, since nothing here converts
    // between strides.
    const int height = ImgGetHeight(pImage);
    const std::size_t stride = std::size_t(pImage->nStride);
    // Both sides are bottom-up here, so one copy moves the whole pixel area.
    if (sourceHeight > 0) {
        std::memcpy(pImage->pBits, pSource, stride * std::size_t(height));
        return;
    }
    // The source starts with its top row, so row y is placed through ImgGetRow, which reverses the
    // order in memory.
    for (int y = 0; y < height; ++y)
        std::memcpy(ImgGetRow(pImage, y), pSource + stride * std::size_t(y), stride);
}

} // namespace

std::int64_t ImgStrideFor(std::int64_t width, int bitCount)
{
    // The width limit keeps the product below far inside 64 bits.
    if (width <= 0 || bitCount <= 0 || width > (std::int64_t(1) << 40))
        return -1;
    // Rounds up to whole 32-bit units: 33 pixels of 1 bit give 64 >> 3 = 8 bytes, and 3 pixels of
    // 24 bits give 103 >> 3 = 12, already a multiple of 4.
    return ((width * bitCount + 31) >> 3) & ~std::int64_t(3);
}

int ImgPaletteEntriesOfType(int type)
{
    switch (type) {
    case IMG_TYPE_BILEVEL:
        return 2;
    case IMG_TYPE_GRAY:
    case IMG_TYPE_PALETTE8:
    case IMG_TYPE_16BIT:
        return 256;
    case IMG_TYPE_GRAY4:
        return 16;
    case IMG_TYPE_RGB24:
    case IMG_TYPE_RGB32:
        return 0;
    default:
        return IMG_UNSUPPORTED;
    }
}

int ImgHeaderPartOfType(int type)
{
    // With the 40-byte header this is 48 bytes for 1-bit, 104 for 4-bit and 1064 for 8-bit and
    // 16-bit images.
    const int entries = ImgPaletteEntriesOfType(type);
    return entries < 0 ? IMG_UNSUPPORTED : int(sizeof(BITMAPINFOHEADER)) + 4 * entries;
}

int ImgTypeOfBitCount(int bitCount)
{
    switch (bitCount) {
    case 1:
        return IMG_TYPE_BILEVEL;
    case 4:
        return IMG_TYPE_GRAY4;
    // A bit count alone cannot tell grey from palette. ImgCreate writes the grey ramp for both, so
    // a fresh image made with this type is reported as IMG_TYPE_GRAY by ImgGetType.
    case 8:
        return IMG_TYPE_PALETTE8;
    case 16:
        return IMG_TYPE_16BIT;
    case 24:
        return IMG_TYPE_RGB24;
    case 32:
        return IMG_TYPE_RGB32;
    default:
        return IMG_UNSUPPORTED;
    }
}

// Fills a record with a new zeroed block. Whatever block the record held before is not freed, so
// the caller must release it first. On failure the record is left untouched, because its fields
// are set only after the allocation has succeeded.
int ImgCreate(TImage* pImage, int height, int width, int type)
{
    const int headerPart = ImgHeaderPartOfType(type);
    if (!pImage || headerPart < 0)
        return IMG_UNSUPPORTED;
    if (width <= 0 || height <= 0 || width > kImgMaxDimension || height > kImgMaxDimension)
        return IMG_UNSUPPORTED;
    const int bitCount = ImgLibBitCountOfType(type);
    const std::int64_t stride = ImgStrideFor(width, bitCount);
    const std::int64_t pixelBytes = stride * height;
    // Besides limiting memory, this bound guarantees that the stride fits the int field and the
    // byte count fits biSizeImage.
    if (stride <= 0 || pixelBytes > kImgMaxPixelBytes)
        return IMG_ERROR;

    // Loaded once, so that the pointer tested is the pointer called even if another thread swaps
    // the hook in between.
    const TImgBlockAllocHook pAllocHook = g_imgBlockAllocHook.load();
    if (pAllocHook && !pAllocHook(headerPart + pixelBytes))
        return IMG_ERROR;
    // calloc: large blocks come as untouched zero pages, and no caller ever sees stale memory.
    auto* pBlock = static_cast<BYTE*>(std::calloc(1, std::size_t(headerPart + pixelBytes)));
    if (!pBlock)
        return IMG_ERROR;
    auto* pHeader = reinterpret_cast<BITMAPINFOHEADER*>(pBlock);
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = width;
    pHeader->biHeight = height;
    pHeader->biPlanes = 1;
    pHeader->biBitCount = WORD(bitCount);
    pHeader->biCompression = BI_RGB;
    pHeader->biSizeImage = DWORD(pixelBytes);
    pHeader->biXPelsPerMeter = kImgDefaultPels;
    pHeader->biYPelsPerMeter = kImgDefaultPels;
    pHeader->biClrUsed = DWORD(ImgPaletteEntriesOfType(type));
    pHeader->biClrImportant = pHeader->biClrUsed;
    ImgLibWritePalette(reinterpret_cast<RGBQUAD*>(pBlock + sizeof(BITMAPINFOHEADER)), type);

    pImage->pHeader = pHeader;
    pImage->nStride = int(stride);
    pImage->pBits = pBlock + headerPart;
    // Row 0 is the last one in memory: with height 3 and stride 4 it starts 8 bytes after pBits.
    pImage->pTopRow = pImage->pBits + std::size_t(height - 1) * std::size_t(stride);
    pImage->nTag = 0;
    pImage->dOriginX = 0;
    pImage->dOriginY = 0;
    pImage->dAngle = 0;
    return IMG_OK;
}

TImage* ImgNew()
{
    return static_cast<TImage*>(std::calloc(1, sizeof(TImage)));
}

TImage* ImgNewBlank(int height, int width)
{
    TImage* pImage = ImgNew();
    if (pImage && ImgCreate(pImage, height, width, IMG_TYPE_BILEVEL) != IMG_OK) {
        // Only the record is released, since a failed ImgCreate leaves no block behind.
        std::free(pImage);
        return nullptr;
    }
    return pImage;
}

// Makes a deep copy with a block of its own. As with ImgCreate, a block already held by pDest is
// not freed here.
int ImgCopy(TImage* pDest, const TImage* pSource)
{
    const int type = ImgGetType(pSource);
    if (!pDest || type < 0)
        return IMG_UNSUPPORTED;
    const int result = ImgCreate(pDest, ImgGetHeight(pSource), ImgGetWidth(pSource), type);
    if (result != IMG_OK)
        return result;
    std::memcpy(pDest->pBits, pSource->pBits, std::size_t(pDest->nStride) * std::size_t(ImgGetHeight(pDest)));
    // Rounds down to a whole dpi in the library's measure: 11811 becomes 302 × 39 = 11778, so the
    // copy still reads the same dpi but may store fewer pixels per metre.
    pDest->pHeader->biXPelsPerMeter = pSource->pHeader->biXPelsPerMeter / 39 * 39;
    pDest->pHeader->biYPelsPerMeter = pSource->pHeader->biYPelsPerMeter / 39 * 39;
    const int bitCount = ImgGetBitCount(pSource);
    if (bitCount <= 8) {
        // A biClrUsed of 0 means a full palette in a DIB. The count is then capped at the room the
        // new block has, so an oversized value cannot run into the pixels.
        std::int64_t entries = pSource->pHeader->biClrUsed ? pSource->pHeader->biClrUsed : (1 << bitCount);
        entries = std::min<std::int64_t>(entries, ImgPaletteEntriesOfType(type));
        std::memcpy(ImgGetPalette(pDest), ImgGetPalette(pSource), std::size_t(entries) * sizeof(RGBQUAD));
    }
    pDest->nTag = pSource->nTag;
    pDest->dOriginX = pSource->dOriginX;
    pDest->dOriginY = pSource->dOriginY;
    pDest->dAngle = pSource->dAngle;
    return IMG_OK;
}

// Copies a rectangle into a new image, clipping it at the right and bottom only; a negative start
// or a start beyond the image gives null. The copy gets the standard palette of its type.
TImage* ImgCopyRect(const TImage* pImage, int x, int y, int width, int height)
{
    if (!pImage || !pImage->pHeader)
        return nullptr;
    const std::int64_t imageWidth = ImgGetWidth(pImage);
    const std::int64_t imageHeight = ImgGetHeight(pImage);
    std::int64_t w = width;
    std::int64_t h = height;
    if (std::int64_t(x) + w >= imageWidth)
        w = imageWidth - x;
    if (std::int64_t(y) + h >= imageHeight)
        h = imageHeight - y;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > imageWidth || y + h > imageHeight)
        return nullptr;

    // ImgGetType tells grey from palette images by their entries, so an 8-bit image gets through
    // only with the exact grey ramp. Types without a case here give null.
    const int type = ImgGetType(pImage);
    int bytesPerPixel = 0;
    switch (type) {
    case IMG_TYPE_BILEVEL:
        bytesPerPixel = 0;
        break;
    case IMG_TYPE_GRAY:
        bytesPerPixel = 1;
        break;
    case IMG_TYPE_RGB24:
        bytesPerPixel = 3;
        break;
    case IMG_TYPE_RGB32:
        bytesPerPixel = 4;
        break;
    case IMG_TYPE_16BIT:
        bytesPerPixel = 2;
        break;
    default:
        return nullptr;
    }
    TImage* pCopy = ImgNew();
    if (!pCopy || ImgCreate(pCopy, int(h), int(w), type) != IMG_OK) {
        std::free(pCopy);
        return nullptr;
    }
    for (int row = 0; row < h; ++row) {
        const BYTE* pSource = ImgGetRow(pImage, y + row);
        BYTE* pDest = ImgGetRow(pCopy, row);
        if (bytesPerPixel > 0) {
            std::memcpy(pDest, pSource + std::size_t(x) * bytesPerPixel, std::size_t(w) * bytesPerPixel);
            continue;
        }
        std::memset(pDest, 0, std::size_t(pCopy->nStride));
        // A start on a byte boundary allows a byte copy. The last byte may bring in pixels beyond
        // the rectangle, so they are masked off: for w = 10 two bytes are copied and the second is
        // cut with 0xC0.
        if (x % 8 == 0) {
            std::memcpy(pDest, pSource + x / 8, std::size_t((w + 7) / 8));
            if (w % 8)
                pDest[w / 8] &= BYTE(0xFF << (8 - w % 8));
            continue;
        }
        // Otherwise source and target bits are out of step, so set pixels are carried over one by
        // one into the cleared row.
        for (int i = 0; i < w; ++i) {
            const int sx = x + i;
            if (pSource[sx >> 3] & (0x80 >> (sx & 7)))
                pDest[i >> 3] |= BYTE(0x80 >> (i & 7));
        }
    }
    ImgSetDpiX(pCopy, ImgGetDpiX(pImage));
    ImgSetDpiY(pCopy, ImgGetDpiY(pImage));
    // The source's origin moves by the crop's offset: a crop at (20, 30) of an unplaced image gets
    // (-20, -30), and a crop at (5, 5) of that one gets (-25, -35).
    ImgComposePlacement(pCopy, pImage, -x, -y, 0.0);
    return pCopy;
}

// The caller vouches that pBits holds all rows at the padded stride, as no buffer length is
// passed. The palette serves only to judge polarity; its entries are not copied.
TImage* ImgFromDib(const BITMAPINFOHEADER* pHeader, const RGBQUAD* pPalette, const void* pBits)
{
    if (!pHeader || !pBits)
        return nullptr;
    const int type = ImgTypeOfBitCount(pHeader->biBitCount);
    // INT32_MIN has no positive counterpart, so std::abs below would overflow on it.
    if (type < 0 || pHeader->biHeight == INT32_MIN)
        return nullptr;
    TImage* pImage = ImgNew();
    if (!pImage || ImgCreate(pImage, std::abs(pHeader->biHeight), pHeader->biWidth, type) != IMG_OK) {
        std::free(pImage);
        return nullptr;
    }
    pImage->pHeader->biXPelsPerMeter = pHeader->biXPelsPerMeter;
    pImage->pHeader->biYPelsPerMeter = pHeader->biYPelsPerMeter;
    ImgLibCopyRows(pImage, static_cast<const BYTE*>(pBits), pHeader->biHeight);
    // If entry 0 is darker than entry 1, the pixels have the opposite sense to the
    // white-then-black palette of a new 1-bit image. Without a palette the bits stay as they came.
    if (pPalette && ImgLibBrightness(pPalette[0]) < ImgLibBrightness(pPalette[1]))
        Invert(pImage);
    return pImage;
}

// Finds the rows by computing the palette's length from the header, so the block must be complete
// behind pHeader. 16-bit blocks are refused here, although ImgFromDib takes them.
TImage* ImgFromPackedDib(const BITMAPINFOHEADER* pHeader)
{
    if (!pHeader || pHeader->biSize < sizeof(BITMAPINFOHEADER) || pHeader->biHeight == INT32_MIN)
        return nullptr;
    const int bitCount = pHeader->biBitCount;
    int type;
    switch (bitCount) {
    case 1:
        type = IMG_TYPE_BILEVEL;
        break;
    case 4:
        type = IMG_TYPE_GRAY4;
        break;
    case 8:
        type = IMG_TYPE_PALETTE8;
        break;
    case 24:
        type = IMG_TYPE_RGB24;
        break;
    case 32:
        type = IMG_TYPE_RGB32;
        break;
    default:
        return nullptr;
    }
    std::int64_t entries = 0;
    // A count of 0, or one above 256, falls back to the full palette for the bit count. It decides
    // where the pixels begin, so a wrong count would shift the whole picture.
    if (bitCount <= 8)
        entries = pHeader->biClrUsed && pHeader->biClrUsed <= 256 ? pHeader->biClrUsed : (1 << bitCount);
    const auto* pBlock = reinterpret_cast<const BYTE*>(pHeader);
    const BYTE* pBits = pBlock + pHeader->biSize + entries * sizeof(RGBQUAD);

    TImage* pImage = ImgNew();
    if (!pImage || ImgCreate(pImage, std::abs(pHeader->biHeight), pHeader->biWidth, type) != IMG_OK) {
        std::free(pImage);
        return nullptr;
    }
    // Converts with the true 39.37 inches per metre and rounds, and the setter then stores dpi ×
    // 39: 11811 becomes 300 and is stored as 11700, which reads back as 300. Negative values count
    // as 0.
    auto toDpi = [](LONG pels) { return int(std::max<LONG>(pels, 0) / 39.37007874015748 + 0.5); };
    ImgSetDpiX(pImage, toDpi(pHeader->biXPelsPerMeter));
    ImgSetDpiY(pImage, toDpi(pHeader->biYPelsPerMeter));
    ImgLibCopyRows(pImage, pBits, pHeader->biHeight);
    if (bitCount == 1) {
        const auto* pPalette = reinterpret_cast<const RGBQUAD*>(pBlock + sizeof(BITMAPINFOHEADER));
        if (ImgLibBrightness(pPalette[0]) < ImgLibBrightness(pPalette[1]))
            Invert(pImage);
    }
    return pImage;
}

// Frees the pixels but keeps the record, which can then be filled again by ImgCreate. Other shells
// of the same block are left with dangling pointers.
void ImgFreeBlock(TImage* pImage)
{
    if (!pImage)
        return;
    std::free(pImage->pHeader);
    pImage->pHeader = nullptr;
    pImage->pBits = nullptr;
    pImage->pTopRow = nullptr;
    pImage->nStride = 0;
}

// Frees block and record together, so it must be called on just one of the shells sharing a block.
// An empty record is fine, since free accepts null.
void ImgFree(TImage* pImage)
{
    if (!pImage)
        return;
    std::free(pImage->pHeader);
    std::free(pImage);
}

BITMAPINFOHEADER* ImgGetHeader(const TImage* pImage)
{
    return pImage ? pImage->pHeader : nullptr;
}
BYTE* ImgGetBits(const TImage* pImage)
{
    return pImage ? pImage->pBits : nullptr;
}
int ImgGetWidth(const TImage* pImage)
{
    return pImage && pImage->pHeader ? pImage->pHeader->biWidth : 0;
}
int ImgGetHeight(const TImage* pImage)
{
    return pImage && pImage->pHeader ? pImage->pHeader->biHeight : 0;
}

void ImgGetSize(const TImage* pImage, int* pWidth, int* pHeight)
{
    if (pWidth)
        *pWidth = ImgGetWidth(pImage);
    if (pHeight)
        *pHeight = ImgGetHeight(pImage);
}

int ImgGetBitCount(const TImage* pImage)
{
    return pImage && pImage->pHeader ? pImage->pHeader->biBitCount : 0;
}
int ImgGetStride(const TImage* pImage)
{
    return pImage ? pImage->nStride : 0;
}

int ImgGetType(const TImage* pImage)
{
    if (!pImage || !pImage->pHeader)
        return IMG_UNSUPPORTED;
    switch (pImage->pHeader->biBitCount) {
    case 1:
        return IMG_TYPE_BILEVEL;
    case 4:
        return IMG_TYPE_GRAY4;
    case 8: {
        const RGBQUAD* pPalette = ImgGetPalette(pImage);
        // A single entry off the ramp makes it a palette image. A grey image costs a pass over all
        // 256 entries on each call, so callers do better to keep the result than to ask per pixel.
        for (int i = 0; i < 256; ++i) {
            if (pPalette[i].rgbBlue != i || pPalette[i].rgbGreen != i || pPalette[i].rgbRed != i)
                return IMG_TYPE_PALETTE8;
        }
        return IMG_TYPE_GRAY;
    }
    case 16:
        return IMG_TYPE_16BIT;
    case 24:
        return IMG_TYPE_RGB24;
    case 32:
        return IMG_TYPE_RGB32;
    default:
        return IMG_UNSUPPORTED;
    }
}

BYTE* ImgGetRow(const TImage* pImage, int y)
{
    if (!pImage || !pImage->pTopRow || y < 0 || y >= ImgGetHeight(pImage))
        return nullptr;
    // Going down the picture means going back in memory, hence the subtraction. The cast makes the
    // product pointer-sized rather than int.
    return pImage->pTopRow - std::ptrdiff_t(y) * pImage->nStride;
}

int ImgGetRowStep(const TImage* pImage)
{
    // Negative for the same reason: adding it to a row pointer steps one row down the picture.
    return pImage ? -pImage->nStride : 0;
}

RGBQUAD* ImgGetPalette(const TImage* pImage)
{
    if (!pImage || !pImage->pHeader)
        return nullptr;
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(pImage->pHeader) + sizeof(BITMAPINFOHEADER));
}

int ImgGetDpiX(const TImage* pImage)
{
    // Whole-number division by 39 is exact only for values written by ImgSetDpiX. A raw 11811, the
    // usual figure for 300 dpi, reads as 302.
    return pImage && pImage->pHeader ? pImage->pHeader->biXPelsPerMeter / 39 : 0;
}
int ImgGetDpiY(const TImage* pImage)
{
    return pImage && pImage->pHeader ? pImage->pHeader->biYPelsPerMeter / 39 : 0;
}

void ImgSetDpiX(TImage* pImage, int dpi)
{
    if (pImage && pImage->pHeader)
        pImage->pHeader->biXPelsPerMeter = LONG(std::int64_t(dpi) * 39);
}

void ImgSetDpiY(TImage* pImage, int dpi)
{
    if (pImage && pImage->pHeader)
        pImage->pHeader->biYPelsPerMeter = LONG(std::int64_t(dpi) * 39);
}

void ImgSetXResolution(TImage* pImage, int pelsPerMetre)
{
    if (pImage && pImage->pHeader)
        pImage->pHeader->biXPelsPerMeter = pelsPerMetre;
}

void ImgSetYResolution(TImage* pImage, int pelsPerMetre)
{
    if (pImage && pImage->pHeader)
        pImage->pHeader->biYPelsPerMeter = pelsPerMetre;
}

// Clips first, in 64 bits so that position plus size cannot overflow. A rectangle that misses the
// image changes nothing and still returns IMG_OK.
int ImgFillRect(TImage* pImage, int x, int y, int width, int height, int value)
{
    if (ImgGetType(pImage) != IMG_TYPE_BILEVEL)
        return IMG_ERROR;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = int(std::min<std::int64_t>(std::int64_t(x) + width, ImgGetWidth(pImage)));
    const int bottom = int(std::min<std::int64_t>(std::int64_t(y) + height, ImgGetHeight(pImage)));
    for (int row = top; row < bottom; ++row) {
        BYTE* pRow = ImgGetRow(pImage, row);
        int col = left;
        // Single pixels up to the next byte boundary. For columns 3 to 20 this does 3 to 7, the
        // memset below does 8 to 15, and the last loop does 16 to 20.
        for (; col < right && (col & 7); ++col)
            pRow[col >> 3] = value ? BYTE(pRow[col >> 3] | (0x80 >> (col & 7)))
                                   : BYTE(pRow[col >> 3] & ~(0x80 >> (col & 7)));
        const int wholeBytes = (right - col) / 8;
        // The count is 0 or negative when the span ends before a whole byte, or is empty, so it
        // must be tested before it becomes a size.
        if (wholeBytes > 0) {
            std::memset(pRow + (col >> 3), value ? 0xFF : 0, std::size_t(wholeBytes));
            col += wholeBytes * 8;
        }
        for (; col < right; ++col)
            pRow[col >> 3] = value ? BYTE(pRow[col >> 3] | (0x80 >> (col & 7)))
                                   : BYTE(pRow[col >> 3] & ~(0x80 >> (col & 7)));
    }
    return IMG_OK;
}

TImageList* ImgListNew()
{
    // Zeroed memory is a valid empty list: the first AddImage sees count equal to capacity, and
    // realloc on the null array acts as malloc.
    return static_cast<TImageList*>(std::calloc(1, sizeof(TImageList)));
}

// After success the list frees the block, so the caller must release only its own record, not the
// block. On failure nothing has been added and the caller still owns everything.
int AddImage(TImageList* pList, const TImage* pImage)
{
    if (!pList || !pImage)
        return IMG_ERROR;
    if (pList->nCount == pList->nCapacity) {
        const std::size_t newCapacity = std::size_t(pList->nCapacity) + kImgListGrowth;
        // The result goes into a separate pointer because a failed realloc leaves the old array
        // valid, and the list must keep it.
        auto* pSlots = static_cast<TImage**>(std::realloc(pList->ppImages, newCapacity * sizeof(TImage*)));
        if (!pSlots) {
            ReportError("AddImage", "Out of memory");
            return IMG_ERROR;
        }
        pList->ppImages = pSlots;
        pList->nCapacity = int(newCapacity);
    }
    TImage* pShell = PutInShell(pImage);
    if (!pShell)
        return IMG_ERROR;
    pList->ppImages[pList->nCount++] = pShell;
    return IMG_OK;
}

TImage* ImgListGet(const TImageList* pList, int index)
{
    if (!pList || index < 0 || index >= pList->nCount)
        return nullptr;
    return pList->ppImages[index];
}

// The count does not change, so the indices of the other pages stay valid. The caller now owns the
// record and its block, and ImgListFree skips the empty slot because ImgFree ignores null.
TImage* ImgListTake(TImageList* pList, int index)
{
    TImage* pImage = ImgListGet(pList, index);
    if (pImage)
        pList->ppImages[index] = nullptr;
    return pImage;
}

int ImgListCount(const TImageList* pList)
{
    return pList ? pList->nCount : 0;
}

void ImgListFree(TImageList* pList)
{
    if (!pList)
        return;
    for (int i = 0; i < pList->nCount; ++i)
        ImgFree(pList->ppImages[i]);
    std::free(pList->ppImages);
    std::free(pList);
}

// Copies the record only, so both then point to one block and no count of sharers is kept. pImage
// must not be null, as it is read unchecked.
TImage* PutInShell(const TImage* pImage)
{
    auto* pShell = static_cast<TImage*>(std::malloc(sizeof(TImage)));
    if (!pShell) {
        ReportError("PutInShell", "Out of memory");
        return nullptr;
    }
    *pShell = *pImage;
    return pShell;
}

TImgErrorHook ImgSetErrorHook(TImgErrorHook pHook)
{
    return g_imgErrorHook.exchange(pHook ? pHook : &ImgLibDefaultErrorHook);
}

TImgBlockAllocHook ImgSetBlockAllocHook(TImgBlockAllocHook pHook)
{
    // Null is stored as it is and means that every block is allowed.
    return g_imgBlockAllocHook.exchange(pHook);
}

TImgMessageHook ImgSetMessageHook(TImgMessageHook pHook)
{
    return g_imgMessageHook.exchange(pHook ? pHook : &ImgLibDefaultMessageHook);
}

int ImgSetMessageLevel(int nLevel)
{
    return g_imgMessageLevel.exchange(nLevel);
}

void ReportError(const char* lpszOperation, const char* lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    // The hook gets the va_list itself and uses it up, so one hook that wants to format twice has
    // to make a va_copy first.
    g_imgErrorHook.load()(lpszOperation, lpszFormat, args);
    va_end(args);
}

void ReportMessage(const char* lpszOperation, int nLevel, const char* lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    ReportMessageV(lpszOperation, nLevel, lpszFormat, args);
    va_end(args);
}

void ReportMessageV(const char* lpszOperation, int nLevel, const char* lpszFormat, va_list args)
{
    // Lower numbers matter more: with the initial level of 1, a message of level 2 is dropped
    // before any hook sees it.
    if (nLevel <= g_imgMessageLevel.load())
        g_imgMessageHook.load()(lpszOperation, nLevel, lpszFormat, args);
}

// Turns the source's origin by the angle, then shifts it. The old origin is read before anything
// is written, so pResult and pSource may be the same record.
void ImgComposePlacement(TImage* pResult, const TImage* pSource, double dx, double dy, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double x = pSource->dOriginX;
    const double y = pSource->dOriginY;
    pResult->dAngle = pSource->dAngle + angle;
    // With y pointing down, a quarter turn (c = 0, s = 1) without a shift takes the origin (10, 0)
    // to (0, -10).
    pResult->dOriginX = c * x + s * y + dx;
    pResult->dOriginY = c * y - s * x + dy;
    pResult->nTag = pSource->nTag;
}

} // namespace qm
