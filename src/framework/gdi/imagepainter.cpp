#include "framework/gdi/imagepainter.h"

#include <QImage>
#include <QPainter>

namespace qm {

namespace {

// The image over the buffer, null when there is none to paint on.
QImage* NewBufferImage(void* pBits, int nWidth, int nHeight)
{
    if (!pBits || nWidth <= 0 || nHeight <= 0 || nWidth > (1 << 28) / nHeight)
        return nullptr;
    return new QImage(
        static_cast<uchar*>(pBits), nWidth, nHeight, nWidth * 4, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CBufferPainter::CBufferPainter(void* pBits, int nWidth, int nHeight)
    : m_pImage(NewBufferImage(pBits, nWidth, nHeight))
{
    if (m_pImage)
        m_pPainter = std::make_unique<QPainter>(m_pImage.get());
}

CBufferPainter::~CBufferPainter()
{
    if (m_pPainter && m_pPainter->isActive())
        m_pPainter->end();
}

QPainter* BeginImagePainter(void* pBits, int nWidth, int nHeight)
{
    QImage* image = NewBufferImage(pBits, nWidth, nHeight);
    return image ? new QPainter(image) : nullptr;
}

void EndImagePainter(QPainter* pPainter)
{
    if (!pPainter)
        return;
    // The image is the painter's device; it goes with the painter.
    QPaintDevice* device = pPainter->device();
    if (pPainter->isActive())
        pPainter->end();
    delete pPainter;
    delete device;
}

} // namespace qm
