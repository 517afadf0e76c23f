// CBitmap: a QPixmap for drawing, plus an optional 32-bit pixel buffer through which bitmaps are
// built from, and read back as, device-independent rows. The buffer holds rows top-down, 4 x
// width bytes each without padding, premultiplied ARGB (bytes blue, green, red, alpha); every
// builder rebuilds the pixmap from it. Device-independent rows are bottom-up and padded to 4
// bytes; in 1-bit rows the first pixel is the most significant bit. Resource pictures come from
// the image and cursor path tables; a picture that does not load leaves a null pixmap.
#pragma once

#include "framework/core/rect.h"
#include "framework/gdi/gdiobject.h"
#include "framework/winapi/memoryfunctions.h"
#include "imaging/dib.h"

#include <QPixmap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class CDC;

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// Bytes per device-independent row of a width and bit count (padded to 4); 0 for a width or bit
// count that is not positive.
std::size_t DibRowBytes(int nWidth, int nBitCount);

class CBitmap : public CGdiObject
{
    DECLARE_DYNAMIC(CBitmap)
public:
    // Each side of a built bitmap is at most this many pixels, and the buffer at most this many
    // pixels; builders asked for more leave the bitmap unchanged.
    static constexpr int kMaxSide = 65535;
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

    CBitmap();
    CBitmap(UINT nId, int nTable);
    ~CBitmap() override;

    // Loads the picture of an id from the image (0) or cursor (1) path table: 1, or 0 when the id
    // has no path or the picture does not load (the pixmap is then null).
    BOOL LoadBitmap(UINT nId, int nTable = 0);
    // Loads the picture of a path the same way.
    BOOL LoadBitmapFromPath(const char* lpszPath);
    BOOL HasPixmap() const { return m_pPixmap != nullptr; }
    // The held pixmap, or null.
    const QPixmap* GetPixmap() const { return m_pPixmap.get(); }
    // Compatible bitmaps do not exist here: 0.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL GetBitmap(BITMAP* pBitMap) const;
    CSize GetBitmapDimension() const;
    // Holds the pixmap; frees the buffer and clears the transparent mark.
    void SetPixmap(const QPixmap& pixmap);

    // Builders from device-independent rows (nWidth x nHeight pixels; the rows are read as such).
    // With bColour the clear bits are transparent instead of white; bInvert swaps the two values.
    void SetMonoBits(int nWidth, int nHeight, const void* pRows, BOOL bColour, BOOL bInvert);
    // 1-bit rows of nSourceWidth x nSourceHeight pixels box-filtered to nWidth x nHeight.
    void SetMonoBitsScaled(int nWidth, int nHeight, int nSourceWidth, int nSourceHeight, const void* pRows,
        BOOL bColour, BOOL bInvert);
    // nWidth x nHeight grey bytes, top-down, without padding.
    void SetGrayBits(int nWidth, int nHeight, const BYTE* pGray);
    // 8-bit rows (bottom-up, padded) box-filtered; with bColour dark pixels become opaque black.
    void SetGrayBitsScaled(
        int nWidth, int nHeight, int nSourceWidth, int nSourceHeight, const void* pRows, BOOL bColour);
    void MakeOpaque();
    void MakeTransparent();
    bool IsTransparent() const { return m_bTransparent; }

    // Readers into nBufferSize bytes: the header's width and height in pixels and rows (rows
    // bottom-up; pixels outside the bitmap read as 0). FALSE without buffer, for another bit count,
    // for a size that is not positive or when the rows do not fit the buffer.
    BOOL GetMonoBits(const BITMAPINFOHEADER* pHeader, void* pBits, std::size_t nBufferSize) const;
    BOOL GetDIBits(const BITMAPINFOHEADER* pHeader, void* pBits, std::size_t nBufferSize) const;
    // The pixmap rendered into a packed DIB of 1 or 8 bits in a new global memory block: the
    // caller's header and palette, then the rows. Null without pixmap, for another bit count or a
    // header that is not a bitmap-info header. Afterwards the bitmap has no pixel buffer.
    HGLOBAL ToDIB(const BITMAPINFOHEADER* pHeader);

    // The pixel buffer (null without one) and its size. A device context drawing into it shares
    // it, so that a builder replacing it cannot pull the memory from under the painter.
    using PixelBuffer = std::vector<std::uint32_t>;
    std::uint32_t* GetBufferBits() { return m_pBuffer ? m_pBuffer->data() : nullptr; }
    std::shared_ptr<PixelBuffer> GetSharedBuffer() const { return m_pBuffer; }
    int GetBufferWidth() const { return m_nBufferWidth; }
    int GetBufferHeight() const { return m_nBufferHeight; }

private:
    bool AllocateBuffer(int nWidth, int nHeight);
    void FreeBuffer();
    void RebuildPixmap();
    std::uint32_t BufferPixel(int x, int y) const;

    std::unique_ptr<QPixmap> m_pPixmap;
    std::shared_ptr<PixelBuffer> m_pBuffer;
    int m_nBufferWidth = 0;
    int m_nBufferHeight = 0;
    bool m_bTransparent = false;
};

} // namespace qm
