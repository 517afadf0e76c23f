// Painting into a pixel buffer.
#pragma once

#include <memory>

class QImage;
class QPainter;

namespace qm {

// A painter on a 32-bit premultiplied ARGB image over the caller's buffer of nWidth * nHeight
// pixels (4 bytes each, rows without padding), begun on construction. The destructor ends the
// painting and frees the image; the buffer stays the caller's. A null buffer or an empty size
// gives no painter.
class CBufferPainter
{
public:
    CBufferPainter(void* pBits, int nWidth, int nHeight);
    ~CBufferPainter();
    CBufferPainter(const CBufferPainter&) = delete;
    CBufferPainter& operator=(const CBufferPainter&) = delete;

    QPainter* GetPainter() const { return m_pPainter.get(); }

private:
    std::unique_ptr<QImage> m_pImage;
    std::unique_ptr<QPainter> m_pPainter;
};

// A painter, already begun, on a 32-bit premultiplied ARGB image over the caller's buffer of
// nWidth * nHeight pixels (4 bytes each, rows without padding); null for a null buffer or an
// empty size. EndImagePainter ends it and frees it; the buffer stays the caller's.
QPainter* BeginImagePainter(void* pBits, int nWidth, int nHeight);
void EndImagePainter(QPainter* pPainter);

} // namespace qm
