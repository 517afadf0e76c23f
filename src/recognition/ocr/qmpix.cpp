/*
 * Holds one Leptonica Pix and destroys it when it is replaced or the object ends. The image can
 * come from another Pix, an image file or a TImage, the last reduced to 1-bit or 8-bit grey. Both
 * LoadFromFile forms go through Load, and Load and SetFromImage drop the old image first, so after
 * a failure the object is empty.
 */
#include "recognition/ocr/qmpix.h"

#include "framework/io/file.h"
#include "imaging/imagelib.h"

#include <leptonica/allheaders.h>

#include <utility>
#include <vector>

namespace qm {

// The source is left with null, so its destructor doesn't destroy the Pix a second time.
QMPix::QMPix(QMPix&& other) noexcept
    : m_pPix(std::exchange(other.m_pPix, nullptr))
{
}

// Takes over depth and resolution but no pixels; their content is undefined until the caller
// writes them.
QMPix::QMPix(const Pix* pLike, int nWidth, int nHeight)
{
    if (!pLike || nWidth <= 0 || nHeight <= 0)
        return;
    Pix* pSource = const_cast<Pix*>(pLike);
    m_pPix = pixCreateNoInit(nWidth, nHeight, pixGetDepth(pSource));
    if (m_pPix) {
        pixSetXRes(m_pPix, pixGetXRes(pSource));
        pixSetYRes(m_pPix, pixGetYRes(pSource));
    }
}

// Leptonica cuts the box to the image, so the result can be smaller than asked for, or null if the
// box lies outside.
QMPix::QMPix(const Pix* pImage, int x, int y, int nWidth, int nHeight)
{
    if (!pImage)
        return;
    Box* pBox = boxCreate(x, y, nWidth, nHeight);
    if (!pBox)
        return;
    m_pPix = pixClipRectangle(const_cast<Pix*>(pImage), pBox, nullptr);
    boxDestroy(&pBox);
}

QMPix::~QMPix()
{
    Reset();
}

void QMPix::Swap(QMPix& other) noexcept
{
    std::swap(m_pPix, other.m_pPix);
}

// Takes ownership of pPix, which must not be the Pix already held: that one is released first.
void QMPix::Reset(Pix* pPix)
{
    if (m_pPix)
        pixDestroy(&m_pPix);
    m_pPix = pPix;
}

bool QMPix::LoadFromFile(const CString& strPath)
{
    return Load(strPath, -1);
}

bool QMPix::LoadFromFile(const CString& strPath, int nPage)
{
    // Load uses -1 for "no page asked for", so a negative page number must not get through to it.
    if (nPage < 0) {
        Reset();
        return false;
    }
    return Load(strPath, nPage);
}

bool QMPix::Load(const CString& strPath, int nPage)
{
    Reset();
    CFile file;
    if (!file.Open(strPath.GetString(), CFile::modeRead | CFile::typeBinary))
        return false;
    if (file.GetLength() > ULONGLONG(kMaxFileBytes))
        return false;
    std::vector<l_uint8> bytes;
    l_uint8 chunk[1000];
    for (;;) {
        const UINT n = file.Read(chunk, sizeof chunk);
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + n > std::size_t(kMaxFileBytes))
            return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.empty())
        return false;
    // The stream may read straight from the buffer, so bytes has to live until the stream is
    // closed.
    FILE* pStream = fopenReadFromMemory(bytes.data(), bytes.size());
    if (!pStream)
        return false;
    if (nPage >= 0) {
        l_int32 nPages = 0;
        // Pages can be chosen only in TIFF files and count from 0, so a file of three pages
        // accepts 0 to 2. Counting moves the stream, hence the rewind before reading.
        if (tiffGetCount(pStream, &nPages) == 0 && nPage < nPages) {
            rewind(pStream);
            m_pPix = pixReadStreamTiff(pStream, nPage);
        }
    } else {
        m_pPix = pixReadStream(pStream, 0);
    }
    lept_fclose(pStream);
    return m_pPix != nullptr;
}

bool QMPix::SetFromImage(const TImage* pImage)
{
    Reset();
    if (!pImage || !ImgGetHeader(pImage))
        return false;
    const int width = ImgGetWidth(pImage);
    const int height = ImgGetHeight(pImage);
    const int bits = ImgGetBitCount(pImage);
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 24 && bits != 32))
        return false;
    const RGBQUAD* pPalette = ImgGetPalette(pImage);
    const auto lightness = [](int r, int g, int b) { return (r * 299 + g * 587 + b * 114) / 1000; };
    const auto paletteGrey = [&](int index) {
        // Without a palette a set bit is black, and an 8-bit index is already the grey value.
        if (!pPalette)
            return bits == 1 ? (index ? 0 : 255) : index;
        const RGBQUAD& q = pPalette[index];
        return lightness(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    Pix* pPix = pixCreate(width, height, bits == 1 ? 1 : 8);
    if (!pPix)
        return false;
    pixSetXRes(pPix, ImgGetDpiX(pImage));
    pixSetYRes(pPix, ImgGetDpiY(pImage));
    const int bytesPerPixel = bits / 8;
    for (int y = 0; y < height; ++y) {
        const BYTE* pRow = ImgGetRow(pImage, y);
        for (int x = 0; x < width; ++x) {
            int grey = 0;
            if (bits == 1)
                grey = paletteGrey((pRow[x >> 3] >> (7 - (x & 7))) & 1);
            else if (bits == 8)
                grey = paletteGrey(pRow[x]);
            else
                grey = lightness(
                    pRow[x * bytesPerPixel + 2], pRow[x * bytesPerPixel + 1], pRow[x * bytesPerPixel]);
            // In a 1-bit Pix a set pixel is black, so dark colours become 1 whichever bit value
            // the source uses for them.
            pixSetPixel(pPix, x, y, bits == 1 ? (grey < 128 ? 1 : 0) : l_uint32(grey));
        }
    }
    m_pPix = pPix;
    return true;
}

} // namespace qm
