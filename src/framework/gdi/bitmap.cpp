/*
 * Builds pixmaps from 1-bit rows, 8-bit rows and plain grey bytes, and turns bitmaps back into
 * such rows. A builder takes a fresh buffer from AllocateBuffer, fills it, sets m_bTransparent and
 * ends in RebuildPixmap, which copies the buffer into the pixmap that gets drawn. GetMonoBits and
 * GetDIBits read the buffer alone, while ToDIB renders the pixmap and drops the buffer. A picture
 * loaded into a new bitmap, or handed to SetPixmap, has no buffer, so the readers and the two
 * transparency conversions do nothing with it.
 */
#include "framework/gdi/bitmap.h"

#include "framework/gdi/gdilogging.h"
#include "resources/iconresources.h"
#include "resources/resourcepathtables.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace qm {

namespace {

constexpr std::uint32_t kBitmapOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kBitmapOpaqueWhite = 0xFFFFFFFFu;

// Opaque grey with g, 0 to 255, in all three colour bytes: 128 gives 0xFF808080. A larger g would
// carry into the alpha byte.
std::uint32_t BitmapOpaqueGray(int g)
{
    return kBitmapOpaqueBlack + std::uint32_t(g) * 0x010101u;
}

// Black with coverage a, premultiplied.
std::uint32_t BitmapBlackWithAlpha(int a)
{
    return std::uint32_t(a) << 24;
}

// Mean of the three colour bytes, ignoring alpha. As pixels are premultiplied, a fully transparent
// one counts as 0, like black.
int BitmapPixelLightness(std::uint32_t pixel)
{
    return int(((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3);
}

bool BitmapSizeAccepted(int nWidth, int nHeight)
{
    // The product is taken in 64 bits: two sides of 65535 pass the side limit, yet their product
    // exceeds an int.
    return nWidth > 0 && nHeight > 0 && nWidth <= CBitmap::kMaxSide && nHeight <= CBitmap::kMaxSide
        && std::int64_t(nWidth) * nHeight <= CBitmap::kMaxPixels;
}

// The window of the box filter along one axis: source pixels [first, last] for target pixel t.
struct BitmapBoxWindow
{
    int nFirst;
    int nLast;
};

BitmapBoxWindow BitmapBoxWindowOf(int t, int nTarget, int nSource)
{
    // g is the source-to-target ratio, rounded, and the window spans g + 1 pixels around the
    // scaled position. From 100 to 25 pixels g is 4, so target 10 reads [38, 42] and target 0 is
    // cut to [0, 2]. When enlarging from 10 to 40, g is 0 and each target pixel reads one source
    // pixel.
    const int g = (nSource + nTarget / 2) / nTarget;
    const int start = int(std::int64_t(t) * nSource / nTarget) - g / 2;
    return { std::max(0, start), std::min(start + g, nSource - 1) };
}

// Fills a target of nWidth x nHeight pixels, each from its box of source pixels.
template <typename PixelOfBox>
void BitmapScaleByBoxes(
    std::uint32_t* pOut, int nWidth, int nHeight, int nSourceWidth, int nSourceHeight, PixelOfBox pixelOfBox)
{
    // The column windows are the same for every row, so they are worked out once.
    std::vector<BitmapBoxWindow> columns(static_cast<std::size_t>(nWidth));
    for (int x = 0; x < nWidth; ++x)
        columns[std::size_t(x)] = BitmapBoxWindowOf(x, nWidth, nSourceWidth);
    for (int y = 0; y < nHeight; ++y) {
        const BitmapBoxWindow rows = BitmapBoxWindowOf(y, nHeight, nSourceHeight);
        for (int x = 0; x < nWidth; ++x)
            *pOut++ = pixelOfBox(rows, columns[std::size_t(x)]);
    }
}

bool BitmapMonoBit(const BYTE* pRows, std::size_t nStride, int nHeight, int x, int yFromTop)
{
    // Stored rows run bottom-up, so the top row of the picture is the last one in memory. Pixel x
    // = 10 is bit 0x20 of byte 1.
    const BYTE* pRow = pRows + std::size_t(nHeight - 1 - yFromTop) * nStride;
    return (pRow[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// Paths whose load failure was already reported: a missing picture is named once, not at every
// load.
bool BitmapFirstFailureOf(const std::string& path)
{
    // The set is shared by all callers in the process, hence the lock; insert reports true only
    // for a path not yet in it.
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    return reported.insert(path).second;
}

} // namespace

IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

std::size_t DibRowBytes(int nWidth, int nBitCount)
{
    if (nWidth <= 0 || nBitCount <= 0)
        return 0;
    // Rounds the bits up to whole 32-bit units: 33 pixels at 1 bit take 8 bytes, 5 pixels at 24
    // bits take 16.
    return std::size_t((std::int64_t(nWidth) * nBitCount + 31) / 32 * 4);
}

CBitmap::CBitmap() = default;

CBitmap::CBitmap(UINT nId, int nTable)
{
    LoadBitmap(nId, nTable);
}

CBitmap::~CBitmap() = default;

// An id without a path leaves the held pixmap as it was; a path that fails to load replaces it
// with a null pixmap.
BOOL CBitmap::LoadBitmap(UINT nId, int nTable)
{
    const char* lpszPath = GetResourcePath(nTable, int(nId));
    if (!lpszPath) {
        qCWarning(lcGdi).noquote() << QStringLiteral("Bitmap resource %1 doesn't exist").arg(nId);
        return FALSE;
    }
    EnsureIconResources();
    return LoadBitmapFromPath(lpszPath);
}

BOOL CBitmap::LoadBitmapFromPath(const char* lpszPath)
{
    if (!lpszPath)
        return FALSE;
    m_pPixmap = std::make_unique<QPixmap>(QString::fromUtf8(lpszPath));
    if (m_pPixmap->isNull()) {
        if (BitmapFirstFailureOf(lpszPath))
            qCWarning(lcGdi).noquote()
                << QStringLiteral("Bitmap %1 was not loaded.").arg(QString::fromUtf8(lpszPath));
        return FALSE;
    }
    SetHandleToSelf();
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int, int)
{
    return FALSE;
}

// Describes the pixmap, not the buffer. The row length follows from the pixmap's own depth (10
// pixels at 32 bits: 40 bytes), and bmBits stays null because no pixel memory is handed out here.
BOOL CBitmap::GetBitmap(BITMAP* pBitMap) const
{
    if (!pBitMap || !m_pPixmap)
        return FALSE;
    pBitMap->bmType = 0;
    pBitMap->bmWidth = m_pPixmap->width();
    pBitMap->bmHeight = m_pPixmap->height();
    pBitMap->bmWidthBytes = LONG(DibRowBytes(m_pPixmap->width(), m_pPixmap->depth()));
    pBitMap->bmPlanes = 1;
    pBitMap->bmBitsPixel = WORD(m_pPixmap->depth());
    pBitMap->bmBits = nullptr;
    return TRUE;
}

CSize CBitmap::GetBitmapDimension() const
{
    return m_pPixmap ? CSize(m_pPixmap->width(), m_pPixmap->height()) : CSize();
}

void CBitmap::SetPixmap(const QPixmap& pixmap)
{
    m_pPixmap = std::make_unique<QPixmap>(pixmap);
    // The old buffer belongs to the former picture; if it stayed, MakeOpaque or MakeTransparent
    // could rebuild the pixmap from it and undo this call.
    FreeBuffer();
    m_bTransparent = false;
}

// The new, zero-filled buffer replaces the old one only once it exists, so a refused size or
// failed allocation changes nothing. It is a new object rather than a resized one: a context
// sharing the old buffer keeps valid memory.
bool CBitmap::AllocateBuffer(int nWidth, int nHeight)
{
    if (!BitmapSizeAccepted(nWidth, nHeight))
        return false;
    std::shared_ptr<PixelBuffer> pBuffer;
    try {
        pBuffer = std::make_shared<PixelBuffer>(std::size_t(nWidth) * std::size_t(nHeight));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_pBuffer = std::move(pBuffer);
    m_nBufferWidth = nWidth;
    m_nBufferHeight = nHeight;
    return true;
}

void CBitmap::FreeBuffer()
{
    m_pBuffer.reset();
    m_nBufferWidth = 0;
    m_nBufferHeight = 0;
}

// Needed after every change to the buffer, since drawing uses the pixmap and does not see the
// buffer.
void CBitmap::RebuildPixmap()
{
    if (!m_pBuffer)
        return;
    const QImage image(reinterpret_cast<const uchar*>(m_pBuffer->data()), m_nBufferWidth, m_nBufferHeight,
        m_nBufferWidth * 4, QImage::Format_ARGB32_Premultiplied);
    // A deep copy: the pixmap must not share the buffer that painters change in place.
    m_pPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(image.copy()));
    SetHandleToSelf();
}

std::uint32_t CBitmap::BufferPixel(int x, int y) const
{
    // The readers may ask for more pixels than the bitmap has; those outside come back as 0
    // instead of reading past the buffer.
    if (!m_pBuffer || x < 0 || y < 0 || x >= m_nBufferWidth || y >= m_nBufferHeight)
        return 0;
    return (*m_pBuffer)[std::size_t(y) * std::size_t(m_nBufferWidth) + std::size_t(x)];
}

void CBitmap::SetMonoBits(int nWidth, int nHeight, const void* pRows, BOOL bColour, BOOL bInvert)
{
    if (!pRows || !AllocateBuffer(nWidth, nHeight))
        return;
    // Set bits become black and clear bits white, or transparent with bColour. Inverting swaps the
    // pair, so with both flags the set bits are transparent and the clear ones black.
    std::uint32_t setValue = kBitmapOpaqueBlack;
    std::uint32_t clearValue = bColour ? 0u : kBitmapOpaqueWhite;
    if (bInvert)
        std::swap(setValue, clearValue);
    const BYTE* pSource = static_cast<const BYTE*>(pRows);
    const std::size_t stride = DibRowBytes(nWidth, 1);
    std::uint32_t* pOut = m_pBuffer->data();
    for (int y = 0; y < nHeight; ++y) {
        const BYTE* pRow = pSource + std::size_t(nHeight - 1 - y) * stride;
        for (int x = 0; x < nWidth; ++x)
            *pOut++ = (pRow[x >> 3] & (0x80 >> (x & 7))) ? setValue : clearValue;
    }
    m_bTransparent = bColour != FALSE;
    RebuildPixmap();
}

void CBitmap::SetMonoBitsScaled(int nWidth, int nHeight, int nSourceWidth, int nSourceHeight,
    const void* pRows, BOOL bColour, BOOL bInvert)
{
    // At equal sizes the box filter would still span two pixels per axis and blur the picture, so
    // the bits are copied one to one.
    if (nWidth == nSourceWidth && nHeight == nSourceHeight) {
        SetMonoBits(nWidth, nHeight, pRows, bColour, bInvert);
        return;
    }
    // The source size is checked before allocating, so that a refusal keeps the present buffer.
    if (!pRows || !BitmapSizeAccepted(nSourceWidth, nSourceHeight) || !AllocateBuffer(nWidth, nHeight))
        return;
    const BYTE* pSource = static_cast<const BYTE*>(pRows);
    const std::size_t stride = DibRowBytes(nSourceWidth, 1);
    BitmapScaleByBoxes(m_pBuffer->data(), nWidth, nHeight, nSourceWidth, nSourceHeight,
        [&](const BitmapBoxWindow& rows, const BitmapBoxWindow& cols) {
            int set = 0;
            int count = 0;
            for (int sy = rows.nFirst; sy <= rows.nLast; ++sy) {
                for (int sx = cols.nFirst; sx <= cols.nLast; ++sx) {
                    set += BitmapMonoBit(pSource, stride, nSourceHeight, sx, sy) ? 1 : 0;
                    ++count;
                }
            }
            // Share of set and clear pixels on a scale of 255: with 10 of 25 set, setLevel is 102
            // and clearLevel 153. The opaque form stores grey 153, the transparent one black with
            // alpha 102.
            const int setLevel = count ? set * 255 / count : 0;
            const int clearLevel = count ? (count - set) * 255 / count : 0;
            if (!bColour)
                return BitmapOpaqueGray(bInvert ? setLevel : clearLevel);
            return BitmapBlackWithAlpha(bInvert ? clearLevel : setLevel);
        });
    m_bTransparent = bColour != FALSE;
    RebuildPixmap();
}

void CBitmap::SetGrayBits(int nWidth, int nHeight, const BYTE* pGray)
{
    if (!pGray || !AllocateBuffer(nWidth, nHeight))
        return;
    const std::size_t count = std::size_t(nWidth) * std::size_t(nHeight);
    std::uint32_t* pOut = m_pBuffer->data();
    for (std::size_t i = 0; i < count; ++i)
        pOut[i] = BitmapOpaqueGray(pGray[i]);
    m_bTransparent = false;
    RebuildPixmap();
}

void CBitmap::SetGrayBitsScaled(
    int nWidth, int nHeight, int nSourceWidth, int nSourceHeight, const void* pRows, BOOL bColour)
{
    if (!pRows || !BitmapSizeAccepted(nSourceWidth, nSourceHeight) || !AllocateBuffer(nWidth, nHeight))
        return;
    const BYTE* pSource = static_cast<const BYTE*>(pRows);
    const std::size_t stride = DibRowBytes(nSourceWidth, 8);
    if (nWidth == nSourceWidth && nHeight == nSourceHeight) {
        // At full size every pixel is its own: no box may reach into the next row or column.
        std::uint32_t* pOut = m_pBuffer->data();
        for (int y = 0; y < nHeight; ++y) {
            const BYTE* pRow = pSource + std::size_t(nHeight - 1 - y) * stride;
            for (int x = 0; x < nWidth; ++x)
                *pOut++ = bColour ? BitmapBlackWithAlpha(255 - pRow[x]) : BitmapOpaqueGray(pRow[x]);
        }
        m_bTransparent = bColour != FALSE;
        RebuildPixmap();
        return;
    }
    BitmapScaleByBoxes(m_pBuffer->data(), nWidth, nHeight, nSourceWidth, nSourceHeight,
        [&](const BitmapBoxWindow& rows, const BitmapBoxWindow& cols) {
            // A double, because the grey values of a large box can add up to more than an int
            // holds.
            double sum = 0;
            int count = 0;
            for (int sy = rows.nFirst; sy <= rows.nLast; ++sy) {
                const BYTE* pRow = pSource + std::size_t(nSourceHeight - 1 - sy) * stride;
                for (int sx = cols.nFirst; sx <= cols.nLast; ++sx) {
                    sum += pRow[sx];
                    ++count;
                }
            }
            const int mean = count ? int(sum / count) : 0;
            // Dark means covered: a mean of 200 gives alpha 55, and white (255) becomes fully
            // transparent.
            return bColour ? BitmapBlackWithAlpha(255 - mean) : BitmapOpaqueGray(mean);
        });
    m_bTransparent = bColour != FALSE;
    RebuildPixmap();
}

// Turns coverage into grey on white: alpha 102 becomes grey 153, alpha 0 white. The m_bTransparent
// test matters, as a second pass would find alpha 255 everywhere and paint all black.
void CBitmap::MakeOpaque()
{
    if (!m_pBuffer || !m_bTransparent)
        return;
    m_bTransparent = false;
    for (std::uint32_t& pixel : *m_pBuffer)
        pixel = BitmapOpaqueGray(255 - int(pixel >> 24));
    RebuildPixmap();
}

// The reverse of MakeOpaque: grey 153 becomes alpha 102. Only the lowest byte is read, which is
// enough for greys, whose colour bytes are equal; other colours keep just their blue part.
void CBitmap::MakeTransparent()
{
    if (!m_pBuffer || m_bTransparent)
        return;
    m_bTransparent = true;
    for (std::uint32_t& pixel : *m_pBuffer)
        pixel = BitmapBlackWithAlpha(255 - int(pixel & 0xFF));
    RebuildPixmap();
}

// Light pixels (above 127) give set bits, whereas SetMonoBits paints set bits black unless bInvert
// is given. Rows built without it therefore read back inverted.
BOOL CBitmap::GetMonoBits(const BITMAPINFOHEADER* pHeader, void* pBits, std::size_t nBufferSize) const
{
    if (!m_pBuffer || !pHeader || !pBits || pHeader->biWidth <= 0 || pHeader->biHeight <= 0)
        return FALSE;
    const int width = pHeader->biWidth;
    const int height = pHeader->biHeight;
    const std::size_t stride = DibRowBytes(width, 1);
    if (std::uint64_t(stride) * std::uint64_t(height) > nBufferSize)
        return FALSE;
    BYTE* pOut = static_cast<BYTE*>(pBits);
    for (int y = 0; y < height; ++y) {
        BYTE* pRow = pOut + std::size_t(height - 1 - y) * stride;
        // Only set bits are written below, so the row must start at zero; this also clears the
        // padding.
        std::memset(pRow, 0, stride);
        for (int x = 0; x < width; ++x) {
            if (BitmapPixelLightness(BufferPixel(x, y)) > 127)
                pRow[x >> 3] |= BYTE(0x80 >> (x & 7));
        }
    }
    return TRUE;
}

// Writes 24-bit rows itself and passes 1-bit requests to GetMonoBits. Alpha is dropped, so a
// bitmap built as transparent reads as black throughout; MakeOpaque beforehand brings out its
// greys.
BOOL CBitmap::GetDIBits(const BITMAPINFOHEADER* pHeader, void* pBits, std::size_t nBufferSize) const
{
    if (!pHeader)
        return FALSE;
    if (pHeader->biBitCount == 1)
        return GetMonoBits(pHeader, pBits, nBufferSize);
    if (pHeader->biBitCount != 24 || !m_pBuffer || !pBits || pHeader->biWidth <= 0 || pHeader->biHeight <= 0)
        return FALSE;
    const int width = pHeader->biWidth;
    const int height = pHeader->biHeight;
    const std::size_t stride = DibRowBytes(width, 24);
    if (std::uint64_t(stride) * std::uint64_t(height) > nBufferSize)
        return FALSE;
    BYTE* pOut = static_cast<BYTE*>(pBits);
    for (int y = 0; y < height; ++y) {
        BYTE* pRow = pOut + std::size_t(height - 1 - y) * stride;
        std::memset(pRow, 0, stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = BufferPixel(x, y);
            pRow[3 * x] = BYTE(pixel & 0xFF);
            pRow[3 * x + 1] = BYTE((pixel >> 8) & 0xFF);
            pRow[3 * x + 2] = BYTE((pixel >> 16) & 0xFF);
        }
    }
    return TRUE;
}

HGLOBAL CBitmap::ToDIB(const BITMAPINFOHEADER* pHeader)
{
    if (!m_pPixmap || m_pPixmap->isNull() || !pHeader)
        return nullptr;
    // Happens before the header is examined, so the buffer is gone even when the header is then
    // refused.
    FreeBuffer();
    const int bitCount = pHeader->biBitCount;
    // A bitmap-info header is 40 bytes; the later versions grow up to 124.
    if ((bitCount != 1 && bitCount != 8) || pHeader->biSize < sizeof(BITMAPINFOHEADER)
        || pHeader->biSize > 124)
        return nullptr;
    // A colour count of 0 stands for the full palette: 2 entries at 1 bit, 256 at 8 bits.
    const std::size_t entries = pHeader->biClrUsed ? pHeader->biClrUsed : (std::size_t(1) << bitCount);
    if (entries > 256)
        return nullptr;
    const int width = m_pPixmap->width();
    const int height = m_pPixmap->height();
    if (!BitmapSizeAccepted(width, height))
        return nullptr;

    std::vector<std::uint32_t> pixels;
    try {
        pixels.assign(std::size_t(width) * std::size_t(height), 0u);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    {
        QImage image(reinterpret_cast<uchar*>(pixels.data()), width, height, width * 4,
            QImage::Format_ARGB32_Premultiplied);
        // Painted over zeroed pixels, so transparent parts turn out black. The inner scope ends
        // the painter before the pixels are read.
        QPainter painter(&image);
        painter.drawPixmap(0, 0, *m_pPixmap);
    }

    const std::size_t rowBytes = DibRowBytes(width, bitCount);
    const std::size_t prefix = pHeader->biSize + 4 * entries;
    CGlobalBlock block(GMEM_MOVEABLE, prefix + rowBytes * std::size_t(height));
    BYTE* pBlock = block.Data<BYTE>();
    if (!pBlock)
        return nullptr;
    // Header and palette are copied as one piece, so the caller's palette must follow its header
    // directly and hold all the entries: 48 bytes in total for a 40-byte header at 1 bit.
    std::memcpy(pBlock, pHeader, prefix);
    auto* pCopy = reinterpret_cast<BITMAPINFOHEADER*>(pBlock);
    // The size comes from the pixmap, whatever the caller's header said.
    pCopy->biWidth = width;
    pCopy->biHeight = height;
    pCopy->biSizeImage = DWORD(rowBytes * std::size_t(height));
    BYTE* pRows = pBlock + prefix;
    for (int y = 0; y < height; ++y) {
        BYTE* pRow = pRows + std::size_t(height - 1 - y) * rowBytes;
        std::memset(pRow, 0, rowBytes);
        const std::uint32_t* pIn = pixels.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            // The lightness itself serves as the 8-bit palette index, so greys come out right only
            // with a palette running from black to white; at 1 bit, entry 1 is the light one.
            const int lightness = BitmapPixelLightness(pIn[x]);
            if (bitCount == 8)
                pRow[x] = BYTE(lightness);
            else if (lightness > 127)
                pRow[x >> 3] |= BYTE(0x80 >> (x & 7));
        }
    }
    return block.Release();
}

} // namespace qm
