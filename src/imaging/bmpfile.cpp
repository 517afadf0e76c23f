/*
 * Turns uncompressed Windows BMP pictures into the library's TImage and back, working on streams.
 * The functions taking a path or a list are thin layers: loading ends in LoadBmpImageFromStream,
 * saving in SaveBmpToStream. Loading tests the header's sizes and offsets against the stream's
 * length before it allocates the image, then uses the first two palette entries only to settle
 * which bit value is dark. Pixel rows normally pass as one block, because file and memory both
 * keep the bottom row first.
 */
#include "imaging/bmpfile.h"

#include "imaging/imageops.h"
#include "imaging/imagestream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpHeadersSize = 54;

// Builds the value lowest byte first, so neither the host's byte order nor the alignment of p
// matters; header fields start at offsets such as 2 and 10. The hex bytes 36 00 00 00 give 54.
std::uint32_t BmpReadU32(const BYTE* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}
std::uint16_t BmpReadU16(const BYTE* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

void BmpPutU32(BYTE* p, std::uint32_t v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}
void BmpPutU16(BYTE* p, std::uint16_t v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// Adds blue, green and red, giving 0 to 765; the entry's fourth byte is not a colour and is left
// out.
int BmpBrightness(const BYTE* pEntry)
{
    return pEntry[0] + pEntry[1] + pEntry[2];
}

// Takes over pImage whatever the outcome: on failure the image is freed here, on success the list
// holds its block. Null is passed through, so a failed load can be handed straight in.
TImageList* BmpWrapInList(TImage* pImage)
{
    if (!pImage)
        return nullptr;
    TImageList* pList = ImgListNew();
    if (!pList || AddImage(pList, pImage) != IMG_OK) {
        ImgListFree(pList);
        ImgFree(pImage);
        return nullptr;
    }
    std::free(pImage); // the list's shell holds the block now
    return pList;
}

} // namespace

TImage* LoadBmpImageFromStream(CImgStream& stream, int* pKind, int bBilevel)
{
    const std::int64_t length = stream.Size();
    BYTE header[kBmpHeadersSize];
    if (length < kBmpHeadersSize || !stream.ReadAt(0, header, sizeof(header)))
        return nullptr;
    if (header[0] != 'B' || header[1] != 'M')
        return nullptr;
    // Set as soon as the signature matches, so the caller learns that the file is a BMP even when
    // a later check refuses it.
    if (pKind)
        *pKind = IMG_KIND_BMP;

    const std::int64_t bfSize = BmpReadU32(header + 2);
    const std::int64_t bfOffBits = BmpReadU32(header + 10);
    const std::int64_t biSize = BmpReadU32(header + 14);
    const std::int32_t biWidth = std::int32_t(BmpReadU32(header + 18));
    // Read as signed: 0xFFFFFF9C becomes -100, a picture of 100 rows stored top row first.
    const std::int32_t biHeight = std::int32_t(BmpReadU32(header + 22));
    const int biBitCount = BmpReadU16(header + 28);
    const std::uint32_t biCompression = BmpReadU32(header + 30);
    const std::int32_t xPels = std::int32_t(BmpReadU32(header + 38));
    const std::int32_t yPels = std::int32_t(BmpReadU32(header + 42));

    // The size the header states may be below the real length but not above it, which refuses
    // files that were cut short.
    if (length < bfSize || length < 20 || length <= bfOffBits)
        return nullptr;
    if (biCompression != BI_RGB) {
        if (pKind)
            *pKind = IMG_KIND_BMP_COMPRESSED;
        return nullptr;
    }
    // The info header (older 12-byte headers have another layout) and, for paletted pictures,
    // palette entries 0 and 1 lie before the pixel rows.
    const int type = ImgTypeOfBitCount(biBitCount);
    // The sums are 64-bit, so a huge biSize cannot wrap round and pass. With a 40-byte info header
    // the pixels may start at offset 54 at the earliest, or at 62 when two palette entries must
    // fit as well.
    if (type < 0 || biSize < 40 || kBmpFileHeaderSize + biSize > bfOffBits)
        return nullptr;
    if (biBitCount <= 8 && kBmpFileHeaderSize + biSize + 8 > bfOffBits)
        return nullptr;
    if (biWidth <= 0 || biWidth > kImgMaxDimension || biHeight == 0 || biHeight < -kImgMaxDimension
        || biHeight > kImgMaxDimension)
        return nullptr;
    const bool topDown = biHeight < 0;
    const int height = topDown ? -biHeight : biHeight;
    const std::int64_t stride = ImgStrideFor(biWidth, biBitCount);
    const std::int64_t pixelBytes = stride * height;
    if (pixelBytes > kImgMaxPixelBytes || bfOffBits + pixelBytes > length)
        return nullptr;

    BYTE palette[8] = { 255, 255, 255, 0, 0, 0, 0, 0 };
    if (biBitCount <= 8 && !stream.ReadAt(kBmpFileHeaderSize + biSize, palette, sizeof(palette)))
        return nullptr;

    TImage* pImage = ImgNew();
    if (!pImage || ImgCreate(pImage, height, biWidth, type) != IMG_OK) {
        std::free(pImage);
        return nullptr;
    }
    ImgSetXResolution(pImage, xPels);
    ImgSetYResolution(pImage, yPels);
    bool read = true;
    // One read fills the whole block, which needs the image's stride to equal the file's. A
    // top-down file is placed row by row through ImgGetRow instead.
    if (!topDown) {
        read = stream.ReadAt(bfOffBits, pImage->pBits, std::size_t(pixelBytes));
    } else {
        for (int y = 0; y < height && read; ++y)
            read = stream.ReadAt(bfOffBits + stride * y, ImgGetRow(pImage, y), std::size_t(stride));
    }
    if (!read) {
        ImgFree(pImage);
        return nullptr;
    }

    // Set bits end on the darker of the first two palette colours; grey pictures keep their
    // bytes when entry 0 is the darker one and are inverted otherwise.
    if (biBitCount <= 8 && BmpBrightness(palette) < BmpBrightness(palette + 4))
        Invert(pImage);
    // A grey palette running from black to white (0 < 765) was inverted just above, and this
    // second inversion restores the bytes as read. With a white entry 0 only this one takes place.
    // A 1-bit picture does not come here.
    if (biBitCount > 1 && biBitCount <= 8)
        Invert(pImage);

    if (bBilevel) {
        const int actualType = ImgGetType(pImage);
        if (actualType == IMG_TYPE_GRAY) {
            if (ImgToBilevel(pImage, ImgAutoThreshold(pImage)) != IMG_OK) {
                ImgFree(pImage);
                return nullptr;
            }
        } else if (actualType != IMG_TYPE_BILEVEL) {
            ImgFree(pImage);
            return nullptr;
        }
    }
    return pImage;
}

TImage* LoadBmpImage(const char* lpszPath, int* pKind, int bBilevel)
{
    CImgFileReader file;
    if (!file.Open(lpszPath))
        return nullptr;
    return LoadBmpImageFromStream(file, pKind, bBilevel);
}

TImageList* LoadBmpPages(const char* lpszPath, int* pKind)
{
    return BmpWrapInList(LoadBmpImage(lpszPath, pKind, 0));
}

TImageList* LoadBmpPagesBilevel(const char* lpszPath, int* pKind)
{
    return BmpWrapInList(LoadBmpImage(lpszPath, pKind, 1));
}

int SaveBmpToStream(CImgStream& stream, const TImage* pImage)
{
    const BITMAPINFOHEADER* pHeader = ImgGetHeader(pImage);
    if (!pHeader)
        return IMG_SAVE_FAILED;
    const int bitCount = pHeader->biBitCount;
    // Gives 8, 64 or 1024 bytes, or none for deeper pictures, so the pixels of a 1-bit page start
    // at offset 62 and those of a 24-bit page at 54.
    const std::uint32_t paletteBytes = 4u
        * (bitCount == 1        ? 2
                : bitCount == 4 ? 16
                : bitCount == 8 ? 256
                                : 0);
    const std::int64_t stride = ImgStrideFor(pHeader->biWidth, bitCount);
    const std::int64_t pixelBytes = stride * pHeader->biHeight;
    if (stride <= 0 || pHeader->biHeight <= 0 || pixelBytes > kImgMaxPixelBytes)
        return IMG_SAVE_FAILED;

    BYTE headers[kBmpHeadersSize] = {};
    headers[0] = 'B';
    headers[1] = 'M';
    BmpPutU32(headers + 2, std::uint32_t(kBmpHeadersSize + paletteBytes + pixelBytes));
    BmpPutU32(headers + 10, kBmpHeadersSize + paletteBytes);
    BYTE* pInfo = headers + kBmpFileHeaderSize;
    BmpPutU32(pInfo + 0, pHeader->biSize);
    BmpPutU32(pInfo + 4, std::uint32_t(pHeader->biWidth));
    BmpPutU32(pInfo + 8, std::uint32_t(pHeader->biHeight));
    BmpPutU16(pInfo + 12, pHeader->biPlanes);
    BmpPutU16(pInfo + 14, pHeader->biBitCount);
    BmpPutU32(pInfo + 16, pHeader->biCompression);
    BmpPutU32(pInfo + 20, pHeader->biSizeImage);
    BmpPutU32(pInfo + 24, std::uint32_t(pHeader->biXPelsPerMeter));
    BmpPutU32(pInfo + 28, std::uint32_t(pHeader->biYPelsPerMeter));
    BmpPutU32(pInfo + 32, pHeader->biClrUsed);
    BmpPutU32(pInfo + 36, pHeader->biClrImportant);

    // The palette the image's block holds: fewer entries than the file takes are written as zeros.
    std::vector<BYTE> palette(paletteBytes, 0);
    // A negative count is raised to 0 before the conversion to an unsigned size, where it would
    // become a huge length.
    const int entriesHeld = std::max(ImgPaletteEntriesOfType(ImgGetType(pImage)), 0);
    const std::size_t paletteHeld = std::min<std::size_t>(paletteBytes, std::size_t(entriesHeld) * 4);
    if (paletteHeld > 0)
        std::memcpy(palette.data(), ImgGetPalette(pImage), paletteHeld);

    // The chain stops at the first short write. Pixels go out in memory order, which agrees with
    // the positive height in the header.
    const bool written = stream.Write(headers, sizeof(headers)) == sizeof(headers)
        && stream.Write(palette.data(), palette.size()) == palette.size()
        && stream.Write(pImage->pBits, std::size_t(pixelBytes)) == std::size_t(pixelBytes);
    return written ? IMG_OK : IMG_SAVE_FAILED;
}

int ImgSaveBmp(const char* lpszPath, const TImageList* pList)
{
    const TImage* pImage = ImgListGet(pList, 0);
    if (!ImgGetHeader(pImage))
        return IMG_SAVE_FAILED;
    CImgFileWriter file;
    if (!file.Open(lpszPath))
        return IMG_SAVE_FAILED;
    // Commit is reached only after headers, palette and pixels have been written in full.
    if (SaveBmpToStream(file, pImage) != IMG_OK || !file.Commit())
        return IMG_SAVE_FAILED;
    return IMG_OK;
}

} // namespace qm
