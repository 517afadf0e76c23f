/*
 * Wraps CImg images in free functions and turns a rectangle of a page into the nets' fixed square
 * input. On that path PrepareNetInput crops the page, keeps one channel, and has the crop scaled
 * with its proportions kept and centred on white. Shrinking goes through an area average written
 * here, enlarging through CImg's own resize. Functions that make an image hand its ownership to
 * the caller.
 */
#include "recognition/classify/netimage.h"

#include "imaging/cimginclude.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qm {
namespace prodigy {

void ImageDeleter::operator()(Image* pImage) const
{
    delete pImage;
}

ImagePtr CopyImage(const Image& image)
{
    // The false asks CImg for a copy with its own pixels, even when the source only shares another
    // image's buffer.
    return ImagePtr(new Image(image, false));
}

ImagePtr CreateImage(int nWidth, int nHeight, int nKind)
{
    // A kind other than colour or grey maps to 0 channels and so, like a size of zero or less,
    // gives an empty image.
    const unsigned channels = nKind == kImageColour ? 3u : (nKind == kImageGrey ? 1u : 0u);
    if (channels == 0 || nWidth <= 0 || nHeight <= 0)
        return ImagePtr(new Image());
    // CImg leaves these pixels uninitialised; the caller has to fill them.
    return ImagePtr(new Image(unsigned(nWidth), unsigned(nHeight), 1u, channels));
}

void ResetImage(Image& image)
{
    image.assign();
}

SharedImage ToShared(ImagePtr image)
{
    return SharedImage(std::move(image));
}

int ImageWidth(const Image& image)
{
    return image.width();
}
int ImageHeight(const Image& image)
{
    return image.height();
}
int ImageChannels(const Image& image)
{
    return image.spectrum();
}
unsigned char* ImagePixels(Image& image)
{
    return image.data();
}
const unsigned char* ImagePixels(const Image& image)
{
    return image.data();
}
TRect GetImageRect(const Image& image)
{
    return { 0, 0, image.width(), image.height() };
}

ImagePtr CropImage(const Image& image, int x, int y, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0 || image.is_empty())
        return ImagePtr(new Image());
    // get_crop takes inclusive corners, hence the - 1. The final 0 makes whatever part of the
    // rectangle lies outside the image come out as 0, black.
    return ImagePtr(new Image(image.get_crop(x, y, x + nWidth - 1, y + nHeight - 1, 0)));
}

namespace {

// Integer part of v, as a C cast truncates.
inline int Trunc(double v)
{
    return int(v);
}

// The area average of a one-channel image onto W × H where W ≤ the source width. A block that
// ends exactly at the right or bottom edge stops one pixel short of it.
void AreaAverage(const Image& src, Image& dst)
{
    const int srcW = src.width();
    const int srcH = src.height();
    const int W = dst.width();
    const int H = dst.height();
    const double sx = double(srcW) / double(W);
    const double sy = double(srcH) / double(H);
    const unsigned char* pSrc = src.data();
    unsigned char* pDst = dst.data();
    // Each row of blocks sums its source rows column by column first, so that a block adds up
    // its columns' sums: the same integer sums, with the long runs along the rows.
    std::vector<unsigned> columnSums(static_cast<std::size_t>(srcW));
    double ya = 0.0;
    for (int r = 0; r < H; ++r) {
        int y0 = Trunc(ya + 0.5);
        int y1 = Trunc(ya + sy + 0.5);
        if (y0 == srcH)
            y0 = srcH - 1;
        if (y1 == srcH)
            y1 = srcH - 1;
        // A block left empty by the clamping takes one row, which keeps the divisor below from
        // being zero: a source one row high gives 0 and 1, clamped to 0 and 0, then widened to 0
        // and 1.
        if (y0 == y1)
            ++y1;
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        for (int yy = y0; yy < y1; ++yy) {
            const unsigned char* pRow = pSrc + std::size_t(yy) * std::size_t(srcW);
            for (int xx = 0; xx < srcW; ++xx)
                columnSums[std::size_t(xx)] += pRow[xx];
        }
        double xa = 0.0;
        int x0 = 0;
        // Each block starts at the unclamped end of the one before. For 5 columns onto 2 the step
        // is 2.5: the first block ends at 3 and averages columns 0 to 2, the second would end at
        // 5, is cut to 4 and takes column 3 alone.
        for (int c = 0; c < W; ++c) {
            xa += sx;
            const int x1Raw = Trunc(xa + 0.5);
            int cx0 = x0 == srcW ? srcW - 1 : x0;
            int cx1 = x1Raw == srcW ? srcW - 1 : x1Raw;
            if (cx0 == cx1)
                ++cx1;
            unsigned sum = 0;
            for (int xx = cx0; xx < cx1; ++xx)
                sum += columnSums[std::size_t(xx)];
            pDst[std::size_t(r) * std::size_t(W) + std::size_t(c)]
                = static_cast<unsigned char>(sum / unsigned((y1 - y0) * (cx1 - cx0)));
            x0 = x1Raw;
        }
        ya += sy;
    }
}

} // namespace

ImagePtr ScaleImage(const Image& image, int nWidth, int nHeight)
{
    if (image.spectrum() != 1)
        throw std::runtime_error("only scaling grayscale images supported");
    const int srcW = image.width();
    const int srcH = image.height();
    int W = nWidth;
    int H = nHeight;
    // The tighter side keeps its full length and the other follows in proportion: 58 × 20 into 29
    // × 29 gives H = int(20 × 0.5 + 0.5) = 10.
    if (srcW * H >= srcH * W)
        H = int(float(srcH) * (float(W) / float(srcW)) + 0.5f);
    else
        W = int(float(srcW) * (float(H) / float(srcH)) + 0.5f);
    // A very thin image can round to nothing: 1 × 100 into 29 × 29 gives int(0.29 + 0.5) = 0, and
    // an image needs at least one column.
    if (W == 0)
        W = 1;
    if (H == 0)
        H = 1;
    // AreaAverage needs W no larger than the source width, so enlarging goes to CImg with
    // interpolation 3, linear. At equal width the average takes one column per block.
    if (W > srcW)
        return ImagePtr(new Image(image.get_resize(W, H, 1, 1, 3, 0, 0.f, 0.f, 0.f, 0.f)));
    auto result = ImagePtr(new Image(unsigned(W), unsigned(H), 1u, 1u));
    AreaAverage(image, *result);
    return result;
}

ImagePtr ScaleAndCentreImage(const Image& image, int nWidth, int nHeight)
{
    auto canvas = ImagePtr(new Image(unsigned(nWidth), unsigned(nHeight), 1u, 1u, 255));
    const ImagePtr scaled = ScaleImage(image, nWidth, nHeight);
    // An odd remainder goes to the right or bottom: a scaled height of 10 in 29 leaves 9 white
    // rows above and 10 below.
    canvas->draw_image((nWidth - scaled->width()) / 2, (nHeight - scaled->height()) / 2, 0, 0, *scaled);
    return canvas;
}

bool IsImageMostlyDark(const Image& image)
{
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    const unsigned char* p = image.data();
    // A light pixel (128 and up) is one with its high bit set. The page is counted eight pixels
    // to a word: each word's high bits are added into per-byte tallies, which hold up to 255
    // words before they are summed.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
    std::size_t light = 0;
    std::size_t i = 0;
    while (i + 8 <= count) {
        std::uint64_t tallies = 0;
        for (int words = 0; words < 255 && i + 8 <= count; ++words, i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + i, sizeof word);
            tallies += (word & kHighBits) >> 7;
        }
        // Neighbouring byte tallies are added into four 16-bit lanes, since a sum of up to 510 no
        // longer fits a byte. The multiplication then gathers all four lanes in the top one, where
        // the largest total, 255 × 8 = 2040, fits.
        const std::uint64_t pairs = (tallies & kEvenBytes) + ((tallies >> 8) & kEvenBytes);
        light += std::size_t((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; i < count; ++i)
        light += p[i] >> 7;
    // A strict majority is needed, so a tie or an empty image answers false.
    return count - light > light;
}

void InvertImage(Image& image)
{
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    unsigned char* p = image.data();
    for (std::size_t i = 0; i < count; ++i)
        p[i] = static_cast<unsigned char>(255 - p[i]);
}

void FillImageRect(Image& image, int x, int y, int nWidth, int nHeight, uint32_t nColour)
{
    if (image.is_empty() || nWidth <= 0 || nHeight <= 0)
        return;
    // One channel takes the lowest byte of the colour, three take red, green and blue from the
    // high byte down: 0x102030 fills grey with 48, or colour with 16, 32, 48. Other channel counts
    // are left untouched.
    if (image.spectrum() == 1) {
        const unsigned char grey = static_cast<unsigned char>(nColour & 0xFF);
        image.draw_rectangle(x, y, 0, x + nWidth - 1, y + nHeight - 1, image.depth() - 1, &grey, 1.f);
    } else if (image.spectrum() == 3) {
        const unsigned char rgb[3] = { static_cast<unsigned char>((nColour >> 16) & 0xFF),
            static_cast<unsigned char>((nColour >> 8) & 0xFF), static_cast<unsigned char>(nColour & 0xFF) };
        image.draw_rectangle(x, y, 0, x + nWidth - 1, y + nHeight - 1, image.depth() - 1, rgb, 1.f);
    }
}

// The caller's buffer must hold kNetInputSide squared bytes, which are written in full on either
// path; an empty rectangle or page gives blank paper.
void PrepareNetInput(const Image& page, const TRect& rect, unsigned char* pInput)
{
    constexpr std::size_t kInputSize = std::size_t(kNetInputSide) * kNetInputSide;
    if (rect.width <= 0 || rect.height <= 0 || page.is_empty()) {
        std::memset(pInput, 255, kInputSize);
        return;
    }
    ImagePtr crop = CropImage(page, rect.x, rect.y, rect.width, rect.height);
    // ScaleImage throws on anything but one channel, so a colour crop is first cut down to its
    // channel 0.
    if (crop->spectrum() != 1)
        crop = ImagePtr(new Image(crop->get_channel(0)));
    // A crop already of the input size skips scaling and reaches the net with its pixels
    // unchanged.
    if (crop->width() != kNetInputSide || crop->height() != kNetInputSide)
        crop = ScaleAndCentreImage(*crop, kNetInputSide, kNetInputSide);
    std::memcpy(pInput, crop->data(), kInputSize);
}

} // namespace prodigy
} // namespace qm
