/*
 * Turns, inverts, thresholds, rescales and changes the pixel type of page images held in TImage
 * records. Bilevel rows pack eight pixels to a byte, leftmost pixel in the top bit, with a set bit
 * as black; grey rows hold one byte per pixel, 255 being white. Rotate normalises the angle and
 * hands over to a quarter-turn, half-turn, forward or inverse routine. The in-place conversions
 * fill a fresh record and then take over its block. Reduction to bilevel goes through grey, so
 * ImgToBilevel and the resizing path of ImgScaleToBilevel both end in ImgThreshold. Lookup tables,
 * built once, are kept between calls.
 */
#include "imaging/imageops.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace qm {

namespace {

constexpr double kImgOpsDegreesPerRadian = 57.29577951308238;

// Mirrors the bits of a byte at compile time: bit b moves to bit 7 - b, so 0x01 becomes 0x80 and
// 0xC1 (1100 0001) becomes 0x83 (1000 0011). ImgOpsHalfTurn uses the table to reverse eight packed
// pixels with one lookup.
constexpr std::array<BYTE, 256> ImgOpsMakeBitReversal()
{
    std::array<BYTE, 256> table {};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            if (i & (1 << b))
                r |= 0x80 >> b;
        }
        table[std::size_t(i)] = BYTE(r);
    }
    return table;
}
constexpr std::array<BYTE, 256> kImgOpsBitReversal = ImgOpsMakeBitReversal();

// x >> 3 picks the byte and x & 7 the bit counted from the top, so x = 10 tests mask 0x20 of byte
// 1. There is no bounds check; callers keep x within the width.
inline bool ImgOpsGetBit(const BYTE* pRow, int x)
{
    return pRow[x >> 3] & (0x80 >> (x & 7));
}
// Can turn a pixel on but not off, so a row written through it has to start at zero.
inline void ImgOpsSetBit(BYTE* pRow, int x)
{
    pRow[x >> 3] |= BYTE(0x80 >> (x & 7));
}

// Gives the destination the source's resolution, in whole dpi.
void ImgOpsCopyDpi(TImage* pDest, const TImage* pSource)
{
    ImgSetDpiX(pDest, ImgGetDpiX(pSource));
    ImgSetDpiY(pDest, ImgGetDpiY(pSource));
}

// Moves the block of a result record into the image's record and frees the result record.
void ImgOpsReplaceBlock(TImage* pImage, TImage* pResult)
{
    // Released before the assignment, which overwrites the record's pointers and would otherwise
    // lose the old block.
    ImgFreeBlock(pImage);
    *pImage = *pResult;
    // Plain free instead of ImgFree: the block pResult points to now belongs to pImage, and just
    // the record is left over.
    std::free(pResult);
}

// The four grey values of the 2 × 2 blocks under a byte of an upper and a lower row.
using ImgOpsHalvingEntry = std::array<BYTE, 4>;
// Guards the single fill of the table, so threads that halve their first page at the same time
// wait for one build and then read it without a lock.
std::once_flag g_imgOpsHalvingOnce;
ImgOpsHalvingEntry* g_pImgOpsHalvingTable = nullptr;

// The index is the upper row's byte times 256 plus the lower row's, so one lookup turns 16 source
// pixels into four grey ones.
const ImgOpsHalvingEntry* ImgOpsHalvingTable()
{
    std::call_once(g_imgOpsHalvingOnce, [] {
        static std::array<ImgOpsHalvingEntry, 65536> table;
        for (int upper = 0; upper < 256; ++upper) {
            for (int lower = 0; lower < 256; ++lower) {
                ImgOpsHalvingEntry& entry = table[std::size_t(upper << 8 | lower)];
                for (int k = 0; k < 4; ++k) {
                    // Mask k covers the k-th pair of columns from the left: 0xC0, 0x30, 0x0C,
                    // 0x03. With upper 0xC0 and lower 0x80 the first block has three set bits and
                    // gives 255 * 1 / 4 = 63, while the other three blocks are 255.
                    const int mask = 0xC0 >> (2 * k);
                    const int set = __builtin_popcount(upper & mask) + __builtin_popcount(lower & mask);
                    entry[std::size_t(k)] = BYTE(255 * (4 - set) / 4);
                }
            }
        }
        g_pImgOpsHalvingTable = table.data();
    });
    return g_pImgOpsHalvingTable;
}

// Moves pixels one to one, with no trigonometry or rounding. The placement call gets the point
// where the source's top left corner lands: column 0, row w counter-clockwise, or column h, row 0
// clockwise.
int ImgOpsQuarterTurn(TImage* pDest, const TImage* pSource, bool counterClockwise)
{
    const int type = ImgGetType(pSource);
    if (type != IMG_TYPE_BILEVEL && type != IMG_TYPE_GRAY) {
        ReportMessage("Rotate", 1, "Image type not supported");
        return IMG_UNSUPPORTED;
    }
    const int w = ImgGetWidth(pSource);
    const int h = ImgGetHeight(pSource);
    // ImgCreate takes the height before the width, so w, h here makes a destination w rows high
    // and h columns wide.
    const int result = ImgCreate(pDest, w, h, type);
    if (result != IMG_OK)
        return result;
    // Source (x, y) goes to column y, row w - 1 - x (counter-clockwise) or column h - 1 - y, row x.
    for (int y = 0; y < h; ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        // In a source 5 wide and 3 high, the top right pixel (4, 0) goes to column 0, row 0
        // counter-clockwise and to column 2, row 4 clockwise.
        const int column = counterClockwise ? y : h - 1 - y;
        if (type == IMG_TYPE_GRAY) {
            for (int x = 0; x < w; ++x)
                ImgGetRow(pDest, counterClockwise ? w - 1 - x : x)[column] = pRow[x];
            continue;
        }
        for (int byte = 0; byte < (w + 7) / 8; ++byte) {
            // A zero byte has nothing to set, so blank stretches cost one test per eight pixels.
            // This counts on ImgCreate handing over clear rows.
            if (!pRow[byte])
                continue;
            // The limit stops at the width, so padding bits of the last byte are not carried over:
            // with w = 13 the second byte yields columns 8 to 12.
            for (int x = byte * 8; x < std::min(w, byte * 8 + 8); ++x) {
                if (ImgOpsGetBit(pRow, x))
                    ImgOpsSetBit(ImgGetRow(pDest, counterClockwise ? w - 1 - x : x), column);
            }
        }
    }
    ImgOpsCopyDpi(pDest, pSource);
    if (counterClockwise)
        ImgComposePlacement(pDest, pSource, 0, w, 1.570796326794895);
    else
        ImgComposePlacement(pDest, pSource, h, 0, -1.570796326794895);
    return IMG_OK;
}

// Sends pixel (x, y) to (w - 1 - x, h - 1 - y): the size stays the same and each row is written
// mirrored into the row opposite. The source's origin corner lands at (w, h), which the placement
// call receives.
int ImgOpsHalfTurn(TImage* pDest, const TImage* pSource)
{
    const int type = ImgGetType(pSource);
    if (type != IMG_TYPE_BILEVEL && type != IMG_TYPE_GRAY) {
        ReportMessage("Rotate", 1, "Image type not supported");
        return IMG_UNSUPPORTED;
    }
    const int w = ImgGetWidth(pSource);
    const int h = ImgGetHeight(pSource);
    const int result = ImgCreate(pDest, h, w, type);
    if (result != IMG_OK)
        return result;
    for (int y = 0; y < h; ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        BYTE* pOut = ImgGetRow(pDest, h - 1 - y);
        if (type == IMG_TYPE_GRAY) {
            for (int x = 0; x < w; ++x)
                pOut[w - 1 - x] = pRow[x];
        } else if (w % 8 == 0) {
            // Without padding bits a row can be mirrored bytewise, by reversing the order of the
            // bytes and the bits inside each: for w = 16 the bytes 0xC0 0x00 come out as 0x00
            // 0x03.
            const int bytes = w / 8;
            for (int b = 0; b < bytes; ++b)
                pOut[bytes - 1 - b] = kImgOpsBitReversal[pRow[b]];
        } else {
            // With padding, the mirrored pixels no longer line up with byte borders, so the row is
            // cleared and built bit by bit. For w = 13, column 0 goes to column 12, mask 0x08 of
            // byte 1.
            std::memset(pOut, 0, std::size_t(pDest->nStride));
            for (int x = 0; x < w; ++x) {
                if (ImgOpsGetBit(pRow, x))
                    ImgOpsSetBit(pOut, w - 1 - x);
            }
        }
    }
    ImgOpsCopyDpi(pDest, pSource);
    ImgComposePlacement(pDest, pSource, w, h, 3.14159265358979);
    return IMG_OK;
}

// Works out the offset for a turn about the centres: the source corner (0, 0) lies at (-w/2, -h/2)
// from the source centre, is rotated by a, then moved to the centre of the W by H destination. At
// a = 0 with equal sizes both offsets are 0.
void ImgOpsComposeRotation(TImage* pDest, const TImage* pSource, int W, int H, double a)
{
    const double w = ImgGetWidth(pSource);
    const double h = ImgGetHeight(pSource);
    const double c = std::cos(a);
    const double s = std::sin(a);
    ImgComposePlacement(
        pDest, pSource, W / 2.0 - w / 2.0 * c - h / 2.0 * s, H / 2.0 - h / 2.0 * c + w / 2.0 * s, a);
}

// Plots each set pixel of a bilevel source at its rotated place, with a in radians; clear pixels
// are not visited, so the corners keep the background. A 100 by 100 source at 30 degrees gets W =
// H = 137, and pixel (90, 50), with dx = 40 and dy = 0, lands at column 40 * 0.866 + 68.5 = 103
// and row 68.5 - 40 * 0.5 = 48. The right side rises, which is a counter-clockwise turn.
int ImgOpsForwardRotation(TImage* pDest, const TImage* pSource, double a, int W, int H)
{
    const int w = ImgGetWidth(pSource);
    const int h = ImgGetHeight(pSource);
    if (W == w && H == h)
        return ImgCopy(pDest, pSource);
    const int result = ImgCreate(pDest, H, W, IMG_TYPE_BILEVEL);
    if (result != IMG_OK)
        return result;
    const double c = std::cos(a);
    const double s = std::sin(a);
    for (int y = 0; y < h; ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        const double dy = y - h / 2.0;
        const double colBase = dy * s + W / 2.0;
        const double rowBase = dy * c + H / 2.0;
        for (int byte = 0; byte < (w + 7) / 8; ++byte) {
            if (!pRow[byte])
                continue;
            for (int x = byte * 8; x < std::min(w, byte * 8 + 8); ++x) {
                if (!ImgOpsGetBit(pRow, x))
                    continue;
                const double dx = x - w / 2.0;
                const int column = int(dx * c + colBase);
                const int row = int(rowBase - dx * s);
                // The new size was cut to whole pixels, so a pixel at the rim may land just
                // outside it; it is dropped, not written beyond the row or the block.
                if (column >= 0 && column < W && row >= 0 && row < H)
                    ImgOpsSetBit(ImgGetRow(pDest, row), column);
            }
        }
    }
    ImgOpsCopyDpi(pDest, pSource);
    ImgOpsComposeRotation(pDest, pSource, W, H, a);
    return IMG_OK;
}

// Works backwards from ImgOpsForwardRotation: for each destination pixel it computes the source
// position and reads the value there, so the output has no gaps. Applying the same formula from
// destination to source makes a positive angle turn the picture the opposite way.
int ImgOpsInverseRotation(TImage* pDest, const TImage* pSource, double a, int W, int H, int fillWhite)
{
    const int type = ImgGetType(pSource);
    if (type != IMG_TYPE_BILEVEL && type != IMG_TYPE_GRAY) {
        ReportMessage("Rotate", 1, "Image type not supported");
        return IMG_UNSUPPORTED;
    }
    const int w = ImgGetWidth(pSource);
    const int h = ImgGetHeight(pSource);
    const int result = ImgCreate(pDest, H, W, type);
    if (result != IMG_OK)
        return result;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const BYTE outsideGrey = fillWhite ? 255 : 0;
    for (int i = 0; i < H; ++i) {
        BYTE* pOut = ImgGetRow(pDest, i);
        const int B = i - H / 2;
        // The added half makes the later cast round to the nearest source pixel: column 41.7 is
        // held as 42.2 and cut to 42.
        const double colBase = B * s + w / 2 + 0.5;
        const double rowBase = B * c + h / 2 + 0.5;
        for (int j = 0; j < W; ++j) {
            const int A = j - W / 2;
            const double sourceColumn = A * c + colBase;
            const double sourceRow = rowBase - A * s;
            const int sx = int(sourceColumn);
            const int sy = int(sourceRow);
            // The lower bounds are tested on the doubles because the cast cuts toward zero: -0.4
            // becomes index 0 and is accepted, while -1.0 or less would index before the row or
            // the block.
            const bool inside = sourceColumn > -1.0 && sourceRow > -1.0 && sx < w && sy < h;
            if (type == IMG_TYPE_GRAY) {
                pOut[j] = inside ? ImgGetRow(pSource, sy)[sx] : outsideGrey;
            } else if (inside ? ImgOpsGetBit(ImgGetRow(pSource, sy), sx) : !fillWhite) {
                // Outside the source the bit is set, meaning black, when no white fill was asked
                // for. Rotate sends bilevel sources here just in that case.
                ImgOpsSetBit(pOut, j);
            }
        }
    }
    ImgOpsCopyDpi(pDest, pSource);
    ImgOpsComposeRotation(pDest, pSource, W, H, a);
    return IMG_OK;
}

// Creates a destination of the source's size and type and copies the resolution.
int ImgOpsCreateLike(TImage* pDest, const TImage* pSource, int type)
{
    const int result = ImgCreate(pDest, ImgGetHeight(pSource), ImgGetWidth(pSource), type);
    if (result == IMG_OK)
        ImgOpsCopyDpi(pDest, pSource);
    return result;
}

// A grey image from a source of bytesPerPixel bytes per pixel through a per-pixel function.
template <class Fn> int ImgOpsToGray(TImage* pDest, const TImage* pSource, int bitCount, Fn grey)
{
    // The bit count decides how many bytes each pixel takes in the reads below, so another depth
    // is refused before a block is created.
    if (!pDest || ImgGetBitCount(pSource) != bitCount)
        return IMG_UNSUPPORTED;
    const int result = ImgOpsCreateLike(pDest, pSource, IMG_TYPE_GRAY);
    if (result != IMG_OK)
        return result;
    const int bytesPerPixel = bitCount / 8;
    const int w = ImgGetWidth(pSource);
    for (int y = 0; y < ImgGetHeight(pSource); ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        BYTE* pOut = ImgGetRow(pDest, y);
        for (int x = 0; x < w; ++x)
            pOut[x] = grey(pRow + std::size_t(x) * bytesPerPixel);
    }
    return IMG_OK;
}

// Runs a converter into a new record and moves its block into the image.
template <class Fn> int ImgOpsConvertInPlace(TImage* pImage, Fn convert)
{
    // The converter fills a separate record, so the image keeps its old block if allocation or
    // conversion fails. The converter's own error code is flattened to IMG_ERROR.
    TImage* pResult = ImgNew();
    if (!pResult)
        return IMG_ERROR;
    if (convert(pResult, pImage) != IMG_OK) {
        ImgFree(pResult);
        return IMG_ERROR;
    }
    ImgOpsReplaceBlock(pImage, pResult);
    return IMG_OK;
}

} // namespace

int Invert(TImage* pImage)
{
    const int type = ImgGetType(pImage);
    if (type == IMG_TYPE_BILEVEL) {
        // Treats the rows as one run of nStride times height bytes. Clear padding bits become set,
        // so code that later copies whole bytes has to mask them, as ImgScaleToBilevel does.
        const std::size_t bytes = std::size_t(pImage->nStride) * std::size_t(ImgGetHeight(pImage));
        for (std::size_t i = 0; i < bytes; ++i)
            pImage->pBits[i] = BYTE(~pImage->pBits[i]);
        return IMG_OK;
    }
    if (type == IMG_TYPE_GRAY) {
        const int w = ImgGetWidth(pImage);
        for (int y = 0; y < ImgGetHeight(pImage); ++y) {
            BYTE* pRow = ImgGetRow(pImage, y);
            for (int x = 0; x < w; ++x)
                pRow[x] = BYTE(~pRow[x]);
        }
        return IMG_OK;
    }
    ReportMessage("Invert", 1, "Image type not handled");
    return IMG_UNSUPPORTED;
}

int ImgInvert(TImage* pImage)
{
    // The result is dropped, so an unsupported type shows up just in the message that Invert
    // reports.
    Invert(pImage);
    return IMG_OK;
}

int Rotate(TImage* pDest, const TImage* pSource, double angle, int fillWhite)
{
    // A NaN or infinite angle would slip past the exact comparisons below and make the size
    // computation meaningless.
    if (!pDest || !pSource || !pSource->pHeader || !std::isfinite(angle))
        return IMG_UNSUPPORTED;
    ReportMessage("Rotate", 3, "Rotation d'image d'un angle = %f", angle);
    // Wraps by one full turn, so 270 becomes -90 and -180 becomes 180, and both then reach the
    // exact routines below.
    if (angle > 180)
        angle -= 360;
    else if (angle <= -180)
        angle += 360;
    if (angle == -90)
        return ImgOpsQuarterTurn(pDest, pSource, false);
    if (angle == 90)
        return ImgOpsQuarterTurn(pDest, pSource, true);
    if (angle == 180)
        return ImgOpsHalfTurn(pDest, pSource);
    if (angle == 0)
        return ImgCopy(pDest, pSource);

    const double a = angle / kImgOpsDegreesPerRadian;
    const double c = std::fabs(std::cos(a));
    const double s = std::fabs(std::sin(a));
    const double w = ImgGetWidth(pSource);
    const double h = ImgGetHeight(pSource);
    // The upright box around the turned page, with 0.5 added so that the cast rounds. A source 100
    // wide and 200 high at 30 degrees gives 50 + 173.2 + 0.5 = 223.7, so 223 high, and 100 + 86.6
    // + 0.5 = 187.1, so 187 wide.
    const double newHeight = w * s + h * c + 0.5;
    const double newWidth = h * s + w * c + 0.5;
    // Checked while the sizes are still doubles, before the casts and the allocation.
    if (newHeight > kImgMaxDimension || newWidth > kImgMaxDimension)
        return IMG_ERROR;
    const int H = int(newHeight);
    const int W = int(newWidth);
    // Plotting set pixels leaves the corners clear, which is white for bilevel. Grey pages and
    // black corners need the destination written pixel by pixel, which the inverse routine does.
    if (fillWhite && ImgGetType(pSource) == IMG_TYPE_BILEVEL)
        return ImgOpsForwardRotation(pDest, pSource, a, W, H);
    return ImgOpsInverseRotation(pDest, pSource, a, W, H, fillWhite);
}

int ImgRotate(TImage* pImage, double angle)
{
    if (!pImage || !pImage->pHeader)
        return IMG_ERROR;
    const int result = ImgOpsConvertInPlace(
        pImage, [angle](TImage* pDest, const TImage* pSource) { return Rotate(pDest, pSource, angle, 1); });
    if (result != IMG_OK)
        return IMG_ERROR;
    // ImgOpsCopyDpi carried X and Y over unchanged while a quarter turn exchanges the axes. The
    // swap acts on the new block's header, which the record points to by now.
    if (angle == 90 || angle == -90)
        std::swap(pImage->pHeader->biXPelsPerMeter, pImage->pHeader->biYPelsPerMeter);
    return IMG_OK;
}

// Tries each split t into values up to t and values above it, and scores it by the correlation
// between a pixel's grey value and the mean of its class. That score is highest where the variance
// between the classes is highest. With half the pixels at 50 and half at 200, the splits from t =
// 50 to 199 all score 1, the first is kept, and the result is 50 + 20 = 70.
int ImgAutoThreshold(const TImage* pImage)
{
    if (ImgGetBitCount(pImage) != 8)
        return IMG_UNSUPPORTED;
    const int w = ImgGetWidth(pImage);
    const int h = ImgGetHeight(pImage);
    std::array<std::int64_t, 256> counts {};
    for (int y = 0; y < h; ++y) {
        const BYTE* pRow = ImgGetRow(pImage, y);
        for (int x = 0; x < w; ++x)
            ++counts[pRow[x]];
    }
    // Class weights and sums are kept as integer counts so that empty classes are exact.
    const double total = double(w) * double(h);
    std::int64_t allSum = 0;
    double moment2 = 0;
    for (int i = 0; i < 256; ++i) {
        allSum += i * counts[std::size_t(i)];
        moment2 += double(i) * i * double(counts[std::size_t(i)]) / total;
    }
    const double mean = double(allSum) / total;
    const double variance = moment2 - mean * mean;

    int best = 0;
    double bestScore = 0;
    std::int64_t lowCount = 0;
    std::int64_t lowSum = 0;
    const std::int64_t allCount = std::int64_t(w) * h;
    for (int t = 0; t < 256; ++t) {
        lowCount += counts[std::size_t(t)];
        lowSum += t * counts[std::size_t(t)];
        const std::int64_t highCount = allCount - lowCount;
        const std::int64_t highSum = allSum - lowSum;
        // An empty class has weight 0 and sum 0, so its fixed mean of 0 or 255 does not affect the
        // score; it just avoids a division by zero.
        const double m0 = lowCount > 0 ? double(lowSum) / double(lowCount) : 0.0;
        const double m1 = highCount > 0 ? double(highSum) / double(highCount) : 255.0;
        const double lowWeight = double(lowCount) / total;
        const double highWeight = double(highCount) / total;
        // With M the class mean of each grey value: E[M], E[M²] and E[iM].
        const double eM = lowWeight * m0 + highWeight * m1;
        const double eM2 = lowWeight * m0 * m0 + highWeight * m1 * m1;
        const double eIM = (double(lowSum) * m0 + double(highSum) * m1) / total;
        const double product = (eM2 - eM * eM) * variance;
        // A page of a single grey value has zero variance, so each score is 0, t = 0 stays the
        // best and the result is 20.
        const double score = product > 0 ? (eIM - eM * mean) / std::sqrt(product) : 0.0;
        // The strict comparison keeps the lowest t among equal scores.
        if (t == 0 || score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    // The cap at 254 keeps pure white, 255, from being set by ImgThreshold, which sets pixels
    // strictly below the threshold.
    return std::min(best + 20, 254);
}

int ImgThreshold(TImage* pDest, const TImage* pSource, int threshold)
{
    if (!pDest || ImgGetBitCount(pSource) != 8)
        return IMG_UNSUPPORTED;
    const int result = ImgOpsCreateLike(pDest, pSource, IMG_TYPE_BILEVEL);
    if (result != IMG_OK)
        return result;
    const int w = ImgGetWidth(pSource);
    for (int y = 0; y < ImgGetHeight(pSource); ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        BYTE* pOut = ImgGetRow(pDest, y);
        for (int x = 0; x < w; x += 8) {
            int bits = 0;
            const int end = std::min(w, x + 8);
            for (int k = x; k < end; ++k)
                bits = bits << 1 | (pRow[k] < threshold ? 1 : 0);
            // Moves a short last group up to the top bits and leaves the padding zero: with w = 13
            // the second byte holds five pixels and is shifted by 3. A full group shifts by 0.
            pOut[x >> 3] = BYTE(bits << (8 - (end - x)));
        }
    }
    return IMG_OK;
}

int ImgBilevelToGray(TImage* pDest, const TImage* pSource)
{
    if (!pDest || ImgGetType(pSource) != IMG_TYPE_BILEVEL)
        return IMG_UNSUPPORTED;
    const int result = ImgOpsCreateLike(pDest, pSource, IMG_TYPE_GRAY);
    if (result != IMG_OK)
        return result;
    // Eight grey bytes per source byte, most significant bit first: a set bit is black.
    static const auto kGreyOfByte = [] {
        std::array<std::array<BYTE, 8>, 256> table {};
        for (int value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit)
                table[std::size_t(value)][std::size_t(bit)] = (value & (0x80 >> bit)) ? 0 : 255;
        return table;
    }();
    const int w = ImgGetWidth(pSource);
    // Whole bytes go through the table and the remaining w & 7 pixels are done singly, so no grey
    // byte is written past the width: w = 13 takes one lookup, then columns 8 to 12.
    const int wholeBytes = w >> 3;
    for (int y = 0; y < ImgGetHeight(pSource); ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        BYTE* pOut = ImgGetRow(pDest, y);
        for (int i = 0; i < wholeBytes; ++i)
            std::memcpy(pOut + 8 * i, kGreyOfByte[pRow[i]].data(), 8);
        for (int x = wholeBytes << 3; x < w; ++x)
            pOut[x] = ImgOpsGetBit(pRow, x) ? 0 : 255;
    }
    return IMG_OK;
}

// An unweighted mean, so the order of the channels does not matter: 10, 20 and 40 give 70 / 3 =
// 23.
int ImgRgb24ToGray(TImage* pDest, const TImage* pSource)
{
    return ImgOpsToGray(pDest, pSource, 24, [](const BYTE* p) { return BYTE((p[0] + p[1] + p[2]) / 3); });
}

// The same mean over the first three bytes; the fourth byte of each pixel is ignored.
int ImgRgb32ToGray(TImage* pDest, const TImage* pSource)
{
    return ImgOpsToGray(pDest, pSource, 32, [](const BYTE* p) { return BYTE((p[0] + p[1] + p[2]) / 3); });
}

// Keeps the first byte of each two-byte pixel as the grey value and drops the second.
int Img16ToGray(TImage* pDest, const TImage* pSource)
{
    return ImgOpsToGray(pDest, pSource, 16, [](const BYTE* p) { return p[0]; });
}

// Returns null if allocation or conversion fails, and by then pImage is gone too, so a caller
// cannot fall back on it. The returned record belongs to the caller.
TImage* ImgGrayFromRgb24(TImage* pImage)
{
    TImage* pGrey = ImgNew();
    if (pGrey && ImgRgb24ToGray(pGrey, pImage) != IMG_OK) {
        ImgFree(pGrey);
        pGrey = nullptr;
    }
    ImgFree(pImage);
    return pGrey;
}

// A grey image stays as it is. A successful conversion replaces the block, so row pointers taken
// before the call must not be used after it.
int ImgToGray(TImage* pImage)
{
    switch (ImgGetType(pImage)) {
    case IMG_TYPE_BILEVEL:
        return ImgOpsConvertInPlace(pImage, ImgBilevelToGray);
    case IMG_TYPE_GRAY:
        return IMG_OK;
    case IMG_TYPE_RGB24:
        return ImgOpsConvertInPlace(pImage, ImgRgb24ToGray);
    case IMG_TYPE_RGB32:
        return ImgOpsConvertInPlace(pImage, ImgRgb32ToGray);
    case IMG_TYPE_16BIT:
        return ImgOpsConvertInPlace(pImage, Img16ToGray);
    default:
        return IMG_ERROR;
    }
}

// Replaces the block twice for colour and 16-bit images, first with grey and then with bits; if
// the second step fails, the image is left grey. A bilevel image returns at once, whatever the
// threshold.
int ImgToBilevel(TImage* pImage, int threshold)
{
    const int type = ImgGetType(pImage);
    if (type == IMG_TYPE_BILEVEL)
        return IMG_OK;
    if (type != IMG_TYPE_GRAY && type != IMG_TYPE_RGB24 && type != IMG_TYPE_RGB32 && type != IMG_TYPE_16BIT)
        return IMG_ERROR;
    if (ImgToGray(pImage) != IMG_OK)
        return IMG_ERROR;
    return ImgOpsConvertInPlace(pImage, [threshold](TImage* pDest, const TImage* pSource) {
        return ImgThreshold(pDest, pSource, threshold);
    });
}

std::int64_t ImgCountSetBits(const BYTE* pBytes, std::size_t nBytes)
{
    // Bits counted in parallel within a 64-bit word: the build targets processors without a
    // population-count instruction, where the compiler's builtin is a call per value.
    const auto count = [](std::uint64_t v) {
        // Sums neighbouring bits into pairs, then fours, then bytes: a byte 0xFF goes to 0xAA,
        // 0x44 and 0x08. The multiplication adds the eight byte counts into the top byte, where
        // the largest total, 64, fits.
        v = v - ((v >> 1) & 0x5555555555555555ull);
        v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return int((v * 0x0101010101010101ull) >> 56);
    };
    std::int64_t set = 0;
    std::size_t i = 0;
    for (; i + 8 <= nBytes; i += 8) {
        std::uint64_t word;
        // Copied, not read through a cast pointer, because pBytes need not be aligned for a 64-bit
        // word. Byte order does not matter to a count.
        std::memcpy(&word, pBytes + i, sizeof word);
        set += count(word);
    }
    for (; i < nBytes; ++i)
        set += count(pBytes[i]);
    return set;
}

double ImgBlackFraction(const TImage* pImage)
{
    if (ImgGetType(pImage) != IMG_TYPE_BILEVEL)
        return 0.0;
    // Rounds down to whole bytes, so a width of 20 examines 16 columns and leaves out the last
    // four; a width below 8 still examines one byte. The divisor uses the same byte count, which
    // keeps the result between 0 and 1.
    const int bytes = std::max(ImgGetWidth(pImage), 8) / 8;
    std::int64_t set = 0;
    for (int y = 0; y < ImgGetHeight(pImage); ++y)
        set += ImgCountSetBits(ImgGetRow(pImage, y), std::size_t(bytes));
    const double examined = 8.0 * bytes * ImgGetHeight(pImage);
    return examined > 0 ? double(set) / examined : 0.0;
}

int ImgScaleToGray(TImage* pDest, const TImage* pSource, int newWidth, int newHeight)
{
    if (!pDest || ImgGetType(pSource) != IMG_TYPE_BILEVEL || newWidth <= 0 || newHeight <= 0)
        return IMG_UNSUPPORTED;
    const int w = ImgGetWidth(pSource);
    const int h = ImgGetHeight(pSource);
    const int result = ImgCreate(pDest, newHeight, newWidth, IMG_TYPE_GRAY);
    if (result != IMG_OK)
        return result;
    ImgOpsCopyDpi(pDest, pSource);

    // Exact halving takes the table path. For an odd width or height the last source column or row
    // falls outside the 2 by 2 blocks and is not read.
    if (newWidth == w / 2 && newHeight == h / 2) {
        const ImgOpsHalvingEntry* pTable = ImgOpsHalvingTable();
        // One source byte covers four output pixels. A source 21 wide gives newWidth 10: two
        // lookups for pixels 0 to 7, then pixels 8 and 9 bit by bit from columns 16 to 19.
        const int wholeBytes = newWidth / 4;
        for (int j = 0; j < newHeight; ++j) {
            const BYTE* pUpper = ImgGetRow(pSource, 2 * j);
            const BYTE* pLower = ImgGetRow(pSource, 2 * j + 1);
            BYTE* pOut = ImgGetRow(pDest, j);
            for (int b = 0; b < wholeBytes; ++b)
                std::memcpy(pOut + 4 * b, pTable[pUpper[b] << 8 | pLower[b]].data(), 4);
            for (int i = wholeBytes * 4; i < newWidth; ++i) {
                const int set = ImgOpsGetBit(pUpper, 2 * i) + ImgOpsGetBit(pUpper, 2 * i + 1)
                    + ImgOpsGetBit(pLower, 2 * i) + ImgOpsGetBit(pLower, 2 * i + 1);
                pOut[i] = BYTE(255 * (4 - set) / 4);
            }
        }
        return IMG_OK;
    }

    // Column boundaries: c(i) = i·w / W, c(W) = w; every block at least one column and one row.
    std::vector<int> columns(std::size_t(newWidth) + 1);
    // The product is formed in 64 bits so that large sizes do not overflow. For w = 10 and
    // newWidth = 4 the boundaries are 0, 2, 5, 7, 10, so the blocks are 2, 3, 2 and 3 columns wide
    // and leave no gap.
    for (int i = 0; i < newWidth; ++i)
        columns[std::size_t(i)] = int(std::int64_t(i) * w / newWidth);
    columns[std::size_t(newWidth)] = w;
    int rowStart = 0;
    for (int j = 0; j < newHeight; ++j) {
        // Each block starts where the previous one ended. Holding the start at h - 1 lets an
        // enlarged page repeat the last source row once the source is used up.
        const int start = std::min(rowStart, h - 1);
        int end = int(std::min<std::int64_t>(h, (std::int64_t(j) + 1) * h / newHeight));
        end = std::min(std::max(end, start + 1), h);
        rowStart = end;
        BYTE* pOut = ImgGetRow(pDest, j);
        for (int i = 0; i < newWidth; ++i) {
            const int left = std::min(columns[std::size_t(i)], w - 1);
            // When enlarging, two boundaries can be equal; the block is then widened to one
            // column, which also keeps cells from being 0 in the division below.
            const int right = std::min(std::max(columns[std::size_t(i) + 1], left + 1), w);
            std::int64_t set = 0;
            for (int y = start; y < end; ++y) {
                const BYTE* pRow = ImgGetRow(pSource, y);
                for (int x = left; x < right; ++x)
                    set += ImgOpsGetBit(pRow, x);
            }
            const std::int64_t cells = std::int64_t(end - start) * (right - left);
            // The dark share is rounded down, so the grey rounds up: two set bits of four give 255
            // - 127 = 128, where the halving path gives 127.
            pOut[i] = BYTE(255 - 255 * set / cells);
        }
    }
    return IMG_OK;
}

// Returns a new record that the caller owns, or null on failure; a source that is not bilevel ends
// in null because ImgScaleToGray refuses it.
TImage* ImgScaleToBilevel(const TImage* pImage, int newWidth, int newHeight, int threshold)
{
    // At the page's own size every grey value is 0 (a set bit) or 255, so any threshold from 1 to
    // 255 gives back the bits themselves: copy them instead of going through a grey page.
    if (ImgGetType(pImage) == IMG_TYPE_BILEVEL && newWidth == ImgGetWidth(pImage)
        && newHeight == ImgGetHeight(pImage) && threshold > 0 && threshold <= 255) {
        TImage* pCopy = ImgNew();
        if (!pCopy || ImgOpsCreateLike(pCopy, pImage, IMG_TYPE_BILEVEL) != IMG_OK) {
            ImgFree(pCopy);
            return nullptr;
        }
        const int usedBytes = (newWidth + 7) / 8;
        // Clears the padding, as ImgThreshold would leave it, since the source's may be set, for
        // instance after Invert. Width 13 gives a shift of 3 and mask 0xF8; the outer % 8 turns
        // the shift of 8 at a full last byte into 0, mask 0xFF.
        const BYTE lastMask = BYTE(0xFF << ((8 - newWidth % 8) % 8));
        for (int y = 0; y < newHeight; ++y) {
            BYTE* pOut = ImgGetRow(pCopy, y);
            std::memcpy(pOut, ImgGetRow(pImage, y), std::size_t(usedBytes));
            pOut[usedBytes - 1] = BYTE(pOut[usedBytes - 1] & lastMask);
        }
        return pCopy;
    }
    TImage* pGrey = ImgNew();
    TImage* pResult = ImgNew();
    // The order of the tests matters: both records must exist before scaling, and the grey page
    // must be filled before it is thresholded. The grey page is freed on success and failure
    // alike.
    if (!pGrey || !pResult || ImgScaleToGray(pGrey, pImage, newWidth, newHeight) != IMG_OK
        || ImgThreshold(pResult, pGrey, threshold) != IMG_OK) {
        ImgFree(pResult);
        pResult = nullptr;
    }
    ImgFree(pGrey);
    return pResult;
}

} // namespace qm
