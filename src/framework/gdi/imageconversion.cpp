/*
 * Copies pictures between QImage and the DIB-style TImage record. Towards the record, the image is
 * flipped, brought to a pixel layout the record can hold, and copied row by row, with 1-bit
 * pictures inverted where needed so that 0 is the lighter colour. Towards QImage, the bit count
 * picks the Qt format and the rows are copied back under the same colour rule. Both ways carry the
 * resolution along and swap red and blue in 24-bit pixels.
 */
#include "framework/gdi/imageconversion.h"

#include "imaging/imageops.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// The image-library type of a depth, or -1.
int ImageConversionTypeOfDepth(int depth)
{
    switch (depth) {
    case 1:
        return IMG_TYPE_BILEVEL;
    case 2:
        return IMG_TYPE_GRAY;
    case 4:
        return IMG_TYPE_GRAY4;
    case 8:
        return IMG_TYPE_PALETTE8;
    case 16:
        return IMG_TYPE_16BIT;
    case 24:
        return IMG_TYPE_RGB24;
    case 32:
        return IMG_TYPE_RGB32;
    default:
        return -1;
    }
}

// Brings the pixels into the byte order of DIB rows: 1-bit rows with the first pixel in the high
// bit, 32-bit pixels blue-green-red-x in memory, 24-bit pixels as Qt's RGB888 (swapped on copy).
void ImageConversionNormalise(QImage& image)
{
    switch (image.format()) {
    case QImage::Format_MonoLSB:
        image = image.convertToFormat(QImage::Format_Mono);
        break;
    // These formats also have 32 bits a pixel, so the depth alone would not tell them from
    // blue-green-red-x; they put red first or use 10 bits a channel.
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGB30:
        image = image.convertToFormat(QImage::Format_ARGB32);
        break;
    // Also 24 bits a pixel, but their channels are not whole bytes, so the red-blue swap in
    // CopyQImageToImage could not work on them.
    case QImage::Format_RGB666:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
        image = image.convertToFormat(QImage::Format_RGB888);
        break;
    // At 64 bits a pixel these have no record type, and ImageConversionTypeOfDepth would refuse
    // them.
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        image = image.convertToFormat(QImage::Format_ARGB32);
        break;
    default:
        break;
    }
}

// A plain brightness measure from 0 (black) to 765 (white), enough to tell which of two colours is
// lighter.
int ImageConversionSum(QRgb colour)
{
    return qRed(colour) + qGreen(colour) + qBlue(colour);
}

} // namespace

int CopyQImageToImage(QImage& image, TImage* pImage)
{
    // The record must be empty: a block it holds would be lost.
    if (!pImage || pImage->pHeader || image.isNull())
        return -1;
    // DIB rows run from the bottom up, so the lines are turned over before copying. The result
    // goes into the caller's image, which stays flipped after the call, even when a later step
    // fails.
    image = image.mirrored(false, true);
    QImage source = image;
    ImageConversionNormalise(source);
    const int width = source.width();
    const int height = source.height();
    const int depth = source.depth();
    const QVector<QRgb> colourTable = source.colorTable();
    const int type = ImageConversionTypeOfDepth(depth);
    if (type < 0)
        return -1;
    // The height is passed before the width.
    if (ImgCreate(pImage, height, width, type) != IMG_OK)
        return -1;
    ImgSetXResolution(pImage, source.dotsPerMeterX());
    ImgSetYResolution(pImage, source.dotsPerMeterY());

    // Row by row: the record's rows and Qt's lines are both padded to 4 bytes, but a line of Qt
    // need not be as long as a row of the record.
    const std::size_t stride = std::size_t(ImgGetStride(pImage));
    // The shorter of the two lengths keeps the copy inside both buffers; what remains of a longer
    // record row stays zero from the memset.
    const std::size_t lineBytes = std::min(stride, std::size_t(source.bytesPerLine()));
    const bool bSwapRedBlue = depth == 24 && source.format() == QImage::Format_RGB888;
    BYTE* pBits = ImgGetBits(pImage);
    for (int y = 0; y < height; ++y) {
        BYTE* pRow = pBits + std::size_t(y) * stride;
        std::memset(pRow, 0, stride);
        std::memcpy(pRow, source.constScanLine(y), lineBytes);
        // RGB888 stores red first and a DIB row blue first, so the outer bytes of each pixel
        // change places.
        if (bSwapRedBlue) {
            for (int x = 0; x < width; ++x)
                std::swap(pRow[3 * x], pRow[3 * x + 2]);
        }
    }

    // QImageFromImage reads a 1-bit 0 as white. With a table of black (sum 0) then white (sum
    // 765), 0 stands for the darker colour, so the pixels are inverted; a table of white then
    // black is left as it is.
    if (colourTable.size() >= 2 && depth != 8
        && ImageConversionSum(colourTable[0]) < ImageConversionSum(colourTable[1]))
        Invert(pImage);
    return 0;
}

// The caller owns the returned record. On failure the pixel block is freed before the record,
// which holds the pointer to it.
TImage* TImageFromQImage(QImage& image)
{
    TImage* pImage = ImgNew();
    if (!pImage)
        return nullptr;
    if (CopyQImageToImage(image, pImage) != 0) {
        ImgFreeBlock(pImage);
        std::free(pImage);
        return nullptr;
    }
    return pImage;
}

QImage QImageFromImage(const TImage* pImage)
{
    const BITMAPINFOHEADER* pHeader = pImage ? ImgGetHeader(pImage) : nullptr;
    const int nWidth = ImgGetWidth(pImage);
    const int nHeight = ImgGetHeight(pImage);
    if (!pHeader || !ImgGetBits(pImage) || nWidth <= 0 || nHeight <= 0)
        return QImage();
    const int nBits = ImgGetBitCount(pImage);
    QImage image;
    switch (nBits) {
    case 1:
        image = QImage(nWidth, nHeight, QImage::Format_Mono);
        // Pixel value 0 is the lighter colour of the record (white), 1 the darker (black).
        image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
        break;
    case 8: {
        image = QImage(nWidth, nHeight, QImage::Format_Indexed8);
        // A count of 0 means a full table of 256 in a DIB header, and larger counts are cut to
        // 256, the most an 8-bit pixel can address.
        const int nColours = pHeader->biClrUsed > 0 ? int(std::min<DWORD>(pHeader->biClrUsed, 256)) : 256;
        const RGBQUAD* pPalette = ImgGetPalette(pImage);
        QVector<QRgb> colours;
        for (int i = 0; i < nColours; ++i)
            colours.push_back(qRgb(pPalette[i].rgbRed, pPalette[i].rgbGreen, pPalette[i].rgbBlue));
        image.setColorTable(colours);
        break;
    }
    case 24:
        image = QImage(nWidth, nHeight, QImage::Format_RGB888);
        break;
    case 32:
        image = QImage(nWidth, nHeight, QImage::Format_RGB32);
        break;
    default:
        return QImage();
    }
    if (image.isNull())
        return QImage();
    // Only the bytes that hold pixels, without row padding: 10 pixels take 2 bytes at 1 bit, 5
    // pixels take 15 bytes at 24 bits.
    const int nRowBytes = nBits == 1 ? (nWidth + 7) / 8 : nWidth * nBits / 8;
    for (int y = 0; y < nHeight; ++y) {
        const BYTE* pRow = ImgGetRow(pImage, y);
        uchar* pOut = image.scanLine(y);
        if (!pRow)
            return QImage();
        if (nBits == 24) {
            // DIB rows are blue, green, red.
            for (int x = 0; x < nWidth; ++x) {
                pOut[3 * x] = pRow[3 * x + 2];
                pOut[3 * x + 1] = pRow[3 * x + 1];
                pOut[3 * x + 2] = pRow[3 * x];
            }
        } else {
            std::memcpy(pOut, pRow, std::size_t(nRowBytes));
        }
    }
    constexpr double kInchesPerMetre = 39.37;
    // Rounded to the nearest whole number: 300 dpi becomes 11811 dots per metre. A record without
    // a resolution leaves the QImage its default.
    if (ImgGetDpiX(pImage) > 0)
        image.setDotsPerMeterX(int(ImgGetDpiX(pImage) * kInchesPerMetre + 0.5));
    if (ImgGetDpiY(pImage) > 0)
        image.setDotsPerMeterY(int(ImgGetDpiY(pImage) * kInchesPerMetre + 0.5));
    return image;
}

} // namespace qm
