// The page-image library: an image is a packed device-independent bitmap in one heap block
// (header, palette, rows bottom row first, each padded to 4 bytes), held by a plain record.
// Free functions with the prefix Img work on those records; results are 0 for success, -1 for
// memory or general failures, -4 for an unsupported type or argument. Records and blocks come
// from malloc and go back with ImgFree / ImgFreeBlock. The library takes no locks: one image
// belongs to one thread at a time; the hooks are process-wide and atomic.
#pragma once

#include "imaging/dib.h"

#include <cstdarg>
#include <cstdint>

namespace qm {

// Result codes.
enum : int {
    IMG_OK = 0,
    IMG_ERROR = -1,
    IMG_SAVE_FAILED = -2, // BMP save
    IMG_UNSUPPORTED = -4,
    IMG_CANNOT_WRITE = -5, // a TIFF file that cannot be opened for writing
};

// Pixel types.
enum : int {
    IMG_TYPE_BILEVEL = 0, // 1 bit, a set bit selects palette entry 1 (black)
    IMG_TYPE_GRAY = 1, // 8 bits, the grey ramp palette
    IMG_TYPE_RGB24 = 2,
    IMG_TYPE_PALETTE8 = 3, // 8 bits with a palette of its own
    IMG_TYPE_GRAY4 = 4,
    IMG_TYPE_RGB32 = 6,
    IMG_TYPE_16BIT = 7,
};

// File kinds reported by the loaders and taken by the savers.
enum : int {
    IMG_KIND_TIFF_NONE = 40,
    IMG_KIND_TIFF_G4 = 0x40028,
    IMG_KIND_TIFF_LZW = 0x80028,
    IMG_KIND_TIFF_PACKBITS = 0x10028,
    IMG_KIND_BMP = 1024,
    IMG_KIND_BMP_COMPRESSED = 1025,
};

// Sizes the library accepts, from files and callers alike: each side at most this many pixels,
// and at most this many pixel bytes in one image.
constexpr int kImgMaxDimension = 65535;
constexpr std::int64_t kImgMaxPixelBytes = std::int64_t(1) << 30;

// One image. A record holding a block is a "shell"; several shells may share one block (see
// PutInShell), and exactly one of them frees it.
struct TImage
{
    BITMAPINFOHEADER* pHeader; // the packed block, owned; null in an empty record
    BYTE* pBits; // the first pixel byte: the bottom row
    int nStride; // bytes per row
    BYTE* pTopRow; // the first byte of the top row
    int nTag;
    // Where this image lies in the image it was made from (crops and rotations compose it).
    double dOriginX;
    double dOriginY;
    double dAngle; // radians
};

// The pages of a multi-page file. The list owns its records and, through them, their blocks.
struct TImageList
{
    int nCount;
    int nCapacity;
    TImage** ppImages;
};

// Bytes per row for a width and a bit count, padded to 4 bytes; -1 when the width or bit count is
// not positive or the row would be absurdly long.
std::int64_t ImgStrideFor(std::int64_t width, int bitCount);
// The number of palette entries and the header part size (header plus palette) of a type; -4
// for a type the library does not know.
int ImgPaletteEntriesOfType(int type);
int ImgHeaderPartOfType(int type);
// The pixel type for a DIB bit count (1 → 0, 4 → 4, 8 → 3, 16 → 7, 24 → 2, 32 → 6), else -4.
int ImgTypeOfBitCount(int bitCount);

// Creation and destruction.
int ImgCreate(TImage* pImage, int height, int width, int type);
TImage* ImgNew();
TImage* ImgNewBlank(int height, int width);
int ImgCopy(TImage* pDest, const TImage* pSource);
TImage* ImgCopyRect(const TImage* pImage, int x, int y, int width, int height);
// From a DIB in three pieces. A negative biHeight (rows stored top row first) is accepted.
TImage* ImgFromDib(const BITMAPINFOHEADER* pHeader, const RGBQUAD* pPalette, const void* pBits);
// From a DIB whose header, palette and rows lie one after the other. A 32-bit block becomes a
// 32-bit image.
TImage* ImgFromPackedDib(const BITMAPINFOHEADER* pHeader);
void ImgFreeBlock(TImage* pImage);
void ImgFree(TImage* pImage);

// Accessors. Rows are addressed from the top: row 0 is the top row.
BITMAPINFOHEADER* ImgGetHeader(const TImage* pImage);
BYTE* ImgGetBits(const TImage* pImage);
int ImgGetWidth(const TImage* pImage);
int ImgGetHeight(const TImage* pImage);
void ImgGetSize(const TImage* pImage, int* pWidth, int* pHeight);
int ImgGetBitCount(const TImage* pImage);
int ImgGetStride(const TImage* pImage);
int ImgGetType(const TImage* pImage);
// Row y from the top; null outside the image.
BYTE* ImgGetRow(const TImage* pImage, int y);
int ImgGetRowStep(const TImage* pImage);
// The palette that follows the header in the block (null without a block).
RGBQUAD* ImgGetPalette(const TImage* pImage);
// Resolutions: read as pixels per metre / 39, written as dpi × 39.
int ImgGetDpiX(const TImage* pImage);
int ImgGetDpiY(const TImage* pImage);
void ImgSetDpiX(TImage* pImage, int dpi);
void ImgSetDpiY(TImage* pImage, int dpi);
void ImgSetXResolution(TImage* pImage, int pelsPerMetre);
void ImgSetYResolution(TImage* pImage, int pelsPerMetre);
// The page library's names for storing pixels per metre unchanged.
inline void ImgSetPelsX(TImage* pImage, int pelsPerMetre)
{
    ImgSetXResolution(pImage, pelsPerMetre);
}
inline void ImgSetPelsY(TImage* pImage, int pelsPerMetre)
{
    ImgSetYResolution(pImage, pelsPerMetre);
}

// Sets or clears a rectangle of a 1-bit image, clipped to the image; -1 for other types.
int ImgFillRect(TImage* pImage, int x, int y, int width, int height, int value);

// Lists.
TImageList* ImgListNew();
// Appends a shell copy of the record: the list then shares (and will free) its block.
int AddImage(TImageList* pList, const TImage* pImage);
TImage* ImgListGet(const TImageList* pList, int index); // null outside the list
// Hands the record at the index over to the caller; the list keeps an empty slot there.
TImage* ImgListTake(TImageList* pList, int index);
int ImgListCount(const TImageList* pList);
void ImgListFree(TImageList* pList);
TImage* PutInShell(const TImage* pImage);

// Reporting. The error hook receives out-of-memory reports; its default writes
// "<operation>: <message>.\n" to the standard error stream and returns: it never ends the process,
// and every caller fails cleanly after reporting. Messages at a level at most the message level
// (1) go to the message hook, whose default drops them.
using TImgErrorHook = void (*)(const char* lpszOperation, const char* lpszFormat, va_list args);
using TImgMessageHook = void (*)(const char* lpszOperation, int nLevel, const char* lpszFormat, va_list args);
TImgErrorHook ImgSetErrorHook(TImgErrorHook pHook); // null restores the default; returns the previous
TImgMessageHook ImgSetMessageHook(TImgMessageHook pHook);
int ImgSetMessageLevel(int nLevel); // returns the previous level
void ReportError(const char* lpszOperation, const char* lpszFormat, ...);
void ReportMessage(const char* lpszOperation, int nLevel, const char* lpszFormat, ...);
void ReportMessageV(const char* lpszOperation, int nLevel, const char* lpszFormat, va_list args);

// Allocation of pixel blocks. A hook, when set, is asked before each block is allocated and may
// refuse it as a full memory would, so that the callers' memory failures can be reached; null
// (the default) allows every block. Returns the previous hook.
using TImgBlockAllocHook = bool (*)(std::int64_t nBytes);
TImgBlockAllocHook ImgSetBlockAllocHook(TImgBlockAllocHook pHook);

// Composes an image's placement with a shift and an angle (radians).
void ImgComposePlacement(TImage* pResult, const TImage* pSource, double dx, double dy, double angle);

} // namespace qm
