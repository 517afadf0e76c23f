// Text pages for the text engine tests: lines drawn at 300 dpi and thresholded to 1 bit, as the
// Leptonica image the Tesseract engine reads and the ink image the own engine reads.
#pragma once

#include "imaging/image.h"
#include "recognition/ocr/qmpix.h"
#include "recognition/ocr/textocr.h"

#include <leptonica/allheaders.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <vector>

namespace qm::test {

constexpr int kOcrDpi = 300;

struct TRenderedText
{
    const char* text; // UTF-8
    int x;
    int y; // top of the text's box
    int pointSize = 14;
    bool bItalic = false;
    const char* family = "Liberation Serif";
    bool bBold = false;
};

inline QImage RenderGreyPage(int width, int height, const std::vector<TRenderedText>& texts)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (const TRenderedText& t : texts) {
        QFont font(t.family);
        font.setPixelSize(t.pointSize * kOcrDpi / 72);
        font.setItalic(t.bItalic);
        font.setBold(t.bBold);
        painter.setFont(font);
        painter.drawText(QPoint(t.x, t.y + QFontMetrics(font).ascent()), QString::fromUtf8(t.text));
    }
    return image;
}

// A 1-bit Leptonica page (ink = 1).
inline QMPix RenderPage(int width, int height, const std::vector<TRenderedText>& texts)
{
    const QImage image = RenderGreyPage(width, height, texts);
    Pix* pPix = pixCreate(width, height, 1);
    pixSetResolution(pPix, kOcrDpi, kOcrDpi);
    for (int y = 0; y < height; ++y) {
        const uchar* pRow = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (pRow[x] < 128)
                pixSetPixel(pPix, x, y, 1);
        }
    }
    return QMPix(pPix);
}

// The same page as both engines read it.
struct TRenderedPage
{
    CImage ink;
    QMPix pix;

    TOcrPageImages Images() const
    {
        TOcrPageImages images;
        images.pImage = ink.GetImage();
        images.pPix = pix.Get();
        return images;
    }
};

inline TRenderedPage RenderBothPages(int width, int height, const std::vector<TRenderedText>& texts)
{
    TRenderedPage page;
    RenderPage(width, height, texts).Swap(page.pix);
    page.ink = CImage(width, height);
    page.ink.Fill(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 v = 0;
            pixGetPixel(page.pix.Get(), x, y, &v);
            if (v)
                page.ink.SetPixel(x, y, 1);
        }
    }
    return page;
}

} // namespace qm::test
