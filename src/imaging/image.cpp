/*
 * Keeps one image-library record under a single move-only owner and does its pixel work through
 * the library's functions. The record pointer is the whole state, and null means an empty image.
 * Attach frees the record it replaces, while Detach gives the record up unfreed.
 */
#include "imaging/image.h"

#include <utility>

namespace qm {

CImage::CImage(TImage* pImage)
    : m_pImage(pImage)
{
}

CImage::CImage(CImage&& other) noexcept
    : m_pImage(std::exchange(other.m_pImage, nullptr))
{
}

CImage& CImage::operator=(CImage&& other) noexcept
{
    // Without this test a self-move would null the pointer, and Attach would then free the record.
    if (this != &other)
        Attach(std::exchange(other.m_pImage, nullptr));
    return *this;
}

CImage::CImage(int nWidth, int nHeight)
    : m_pImage(ImgNewBlank(nHeight, nWidth))
{
}

CImage::CImage(const BITMAPINFOHEADER* pHeader)
{
    // The rows start after the header and two palette entries; the null palette means that no
    // polarity is judged.
    if (pHeader)
        m_pImage = ImgFromDib(
            pHeader, nullptr, reinterpret_cast<const BYTE*>(pHeader) + pHeader->biSize + 2 * sizeof(RGBQUAD));
}

CImage::~CImage()
{
    ImgFree(m_pImage);
}

int CImage::Fill(int value)
{
    if (!m_pImage)
        return IMG_ERROR;
    return ImgFillRect(m_pImage, 0, 0, GetWidth(), GetHeight(), value);
}

CImage CImage::Crop(const CRect& rect) const
{
    if (!m_pImage)
        return CImage();
    if (rect.IsRectEmpty())
        return CImage(ImgCopyRect(m_pImage, 0, 0, GetWidth(), GetHeight()));
    return CImage(ImgCopyRect(m_pImage, rect.left, rect.top, rect.Width(), rect.Height()));
}

void CImage::Paste(int x, int y, const CImage& source)
{
    // Pasting onto itself would read pixels it has already overwritten, so it is refused.
    if (!m_pImage || !source.m_pImage || &source == this)
        return;
    // The sums are 64-bit so that a large offset cannot overflow. With x = -3, column 0 takes
    // source column 3.
    const int right = int(std::min<std::int64_t>(GetWidth(), std::int64_t(x) + source.GetWidth()));
    const int bottom = int(std::min<std::int64_t>(GetHeight(), std::int64_t(y) + source.GetHeight()));
    for (int row = std::max(y, 0); row < bottom; ++row) {
        for (int column = std::max(x, 0); column < right; ++column)
            SetPixel(column, row, source.GetPixel(column - x, row - y));
    }
}

TImage* CImage::Detach()
{
    return std::exchange(m_pImage, nullptr);
}

void CImage::Attach(TImage* pImage)
{
    if (pImage == m_pImage)
        return;
    ImgFree(m_pImage);
    m_pImage = pImage;
}

} // namespace qm
