#include "framework/gdi/imagepainter.h"

#include <QImage>
#include <QPainter>

namespace qm {

QPainter* BeginImagePainter(void* pBits, int nWidth, int nHeight)
{
    if (!pBits || nWidth <= 0 || nHeight <= 0 || nWidth > (1 << 28) / nHeight)
        return nullptr;
    auto* image = new QImage(
        static_cast<uchar*>(pBits), nWidth, nHeight, nWidth * 4, QImage::Format_ARGB32_Premultiplied);
    return new QPainter(image);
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
