// CImage: the 1-bit page image handed through recognition. It owns one image-library record;
// x counts pixels from the left and y rows from the top, and a set bit reads as 1.
#pragma once

#include "imaging/imagelib.h"

#include "framework/core/rect.h"

namespace qm {

class CImage
{
public:
    CImage() = default;
    // Takes ownership of the record.
    explicit CImage(TImage* pImage);
    CImage(CImage&& other) noexcept;
    CImage& operator=(CImage&& other) noexcept;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    // A new 1-bit image of that size; its pixels are clear until filled.
    CImage(int nWidth, int nHeight);
    // From a packed 1-bit DIB: header, two palette entries, rows bottom row first.
    explicit CImage(const BITMAPINFOHEADER* pHeader);
    virtual ~CImage();

    BOOL IsEmpty() const { return m_pImage == nullptr; }
    int GetWidth() const { return ImgGetWidth(m_pImage); }
    int GetHeight() const { return ImgGetHeight(m_pImage); }

    // Pixels outside the image read 0 and are not written: the tracers probe around glyphs near
    // the page edge, and a checked read costs less than clipping at every caller.
    int GetPixel(int x, int y) const
    {
        const BYTE* pRow = GetRow(y);
        if (!pRow || x < 0 || x >= GetWidth())
            return 0;
        return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
    }
    void SetPixel(int x, int y, int value)
    {
        BYTE* pRow = GetRow(y);
        if (!pRow || x < 0 || x >= GetWidth())
            return;
        const BYTE mask = BYTE(0x80 >> (x & 7));
        pRow[x >> 3] = value ? BYTE(pRow[x >> 3] | mask) : BYTE(pRow[x >> 3] & ~mask);
    }
    // The first byte of row y; null outside the image.
    BYTE* GetRow(int y) const { return ImgGetRow(m_pImage, y); }
    // Adding it to a row pointer gives the next row down.
    int GetRowStep() const { return ImgGetRowStep(m_pImage); }

    // Sets (value != 0) or clears every pixel; 0 on success, -1 for an empty image.
    int Fill(int value);
    // A copy of the rectangle, clipped at the right and bottom edges; an empty rectangle copies
    // the whole image; a rectangle starting outside the image gives an empty CImage.
    CImage Crop(const CRect& rect) const;
    // Copies every pixel of the source to (x + i, y + j), clipped to this image.
    void Paste(int x, int y, const CImage& source);

    TImage* Detach();
    void Attach(TImage* pImage);
    TImage* GetImage() const { return m_pImage; }

private:
    TImage* m_pImage = nullptr;
};

} // namespace qm
