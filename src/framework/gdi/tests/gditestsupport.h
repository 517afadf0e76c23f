// A white page-sized image with a device context over a painter on it, and pixel queries for the
// drawing tests.
#pragma once

#include "framework/gdi/dc.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

namespace qm::test {

// 96 dpi in dots per metre.
constexpr int kGdiTestDotsPerMetre = 3780;

class GdiCanvas
{
public:
    GdiCanvas(int nWidth, int nHeight, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
        : image(nWidth, nHeight, format)
    {
        image.fill(Qt::white);
        image.setDotsPerMeterX(kGdiTestDotsPerMetre);
        image.setDotsPerMeterY(kGdiTestDotsPerMetre);
        dc = std::make_unique<CDC>(nullptr, new QPainter(&image));
    }

    // Ends painting (the context deletes its painter) and answers the image.
    const QImage& Finish()
    {
        dc.reset();
        return image;
    }

    QRgb Pixel(int x, int y) const { return image.pixel(x, y) | 0xFF000000u; }
    bool IsWhite(int x, int y) const { return Pixel(x, y) == 0xFFFFFFFFu; }

    // The bounding box of every pixel that is not white; empty when there is none.
    QRect InkBox() const
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!IsWhite(x, y))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    int CountNonWhite(const QRect& area) const
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += IsWhite(x, y) ? 0 : 1;
        }
        return count;
    }

    QImage image;
    std::unique_ptr<CDC> dc;
};

} // namespace qm::test
