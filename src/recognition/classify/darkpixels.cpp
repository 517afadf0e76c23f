/*
 * Finds an ink pixel within part of the nets' page image and returns its image coordinates. Each
 * search first clips its rectangle to the image, which is what allows the pixel reads to go
 * without bounds checks of their own. The two row searches share one left-to-right row scan and
 * differ in the order of rows, while the spiral tests each step against the clipped rectangle.
 */
#include "recognition/classify/darkpixels.h"

#include <algorithm>

namespace qm {
namespace prodigy {

namespace {

// Negative sizes count as zero. A rectangle at x = -5 of width 20 becomes x = 0, width 15; one
// wholly outside gets a zero size, so the row loops do not run.
TRect ClipToImage(const Image& image, const TRect& rect)
{
    const int x0 = std::max(rect.x, 0);
    const int y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + std::max(rect.width, 0), ImageWidth(image));
    const int y1 = std::min(rect.y + std::max(rect.height, 0), ImageHeight(image));
    return { x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0) };
}

inline bool IsDark(const Image& image, int x, int y)
{
    return ImagePixels(image)[std::size_t(y) * std::size_t(ImageWidth(image)) + std::size_t(x)] == 0;
}

TDarkPixel FirstDarkInRow(const Image& image, const TRect& r, int y)
{
    for (int x = r.x; x < r.x + r.width; ++x) {
        if (IsDark(image, x, y))
            return { x, y };
    }
    return kNoDarkPixel;
}

} // namespace

TDarkPixel FindDarkPixelDown(const Image& image, const TRect& rect)
{
    const TRect r = ClipToImage(image, rect);
    for (int y = r.y; y < r.y + r.height; ++y) {
        const TDarkPixel found = FirstDarkInRow(image, r, y);
        if (!(found == kNoDarkPixel))
            return found;
    }
    return kNoDarkPixel;
}

TDarkPixel FindDarkPixelUp(const Image& image, const TRect& rect)
{
    const TRect r = ClipToImage(image, rect);
    for (int y = r.y + r.height - 1; y >= r.y; --y) {
        const TDarkPixel found = FirstDarkInRow(image, r, y);
        if (!(found == kNoDarkPixel))
            return found;
    }
    return kNoDarkPixel;
}

TDarkPixel FindDarkPixelNearCentre(const Image& image, const TRect& rect)
{
    const TRect r = ClipToImage(image, rect);
    if (r.width <= 0 || r.height <= 0)
        return kNoDarkPixel;
    const auto inside
        = [&r](int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; };
    // The centre of the clipped rectangle; an even width takes the left of the two middle columns,
    // so x = 10, width 4 gives 11.
    int x = (2 * r.x + r.width - 1) / 2;
    int y = (2 * r.y + r.height - 1) / 2;
    if (IsDark(image, x, y))
        return { x, y };
    static constexpr int kStepX[4] = { 1, 0, -1, 0 };
    static constexpr int kStepY[4] = { 0, 1, 0, -1 };
    int length = 1;
    for (int leg = 0;; ++leg) {
        const int direction = leg % 4;
        for (int step = 0; step < length; ++step) {
            x += kStepX[direction];
            y += kStepY[direction];
            // This also ends the otherwise endless loop. In a long, narrow rectangle the far ends
            // are not searched: 3 × 9 is left after the middle 3 × 3.
            if (!inside(x, y))
                return kNoDarkPixel;
            if (IsDark(image, x, y))
                return { x, y };
        }
        // Down and up legs are followed by longer ones.
        if (direction % 2 == 1)
            ++length;
    }
}

} // namespace prodigy
} // namespace qm
