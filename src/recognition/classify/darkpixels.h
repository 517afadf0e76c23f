// Searches for an ink pixel (value 0) inside a rectangle of the nets' page image: row scans from
// the top or the bottom, and a square spiral out from the rectangle's centre. The rectangle is
// clipped to the image.
#pragma once

#include "recognition/classify/netimage.h"

namespace qm {
namespace prodigy {

struct TDarkPixel
{
    int32_t x;
    int32_t y;
};

inline bool operator==(const TDarkPixel& a, const TDarkPixel& b)
{
    return a.x == b.x && a.y == b.y;
}

// {-1, -1} when no dark pixel is found.
constexpr TDarkPixel kNoDarkPixel = { -1, -1 };

// Rows top to bottom, each left to right: the first dark pixel.
TDarkPixel FindDarkPixelDown(const Image& image, const TRect& rect);
// Rows bottom to top, each left to right.
TDarkPixel FindDarkPixelUp(const Image& image, const TRect& rect);
// The centre when it is dark, else the first dark pixel on a square spiral around it (right,
// down, left, up with legs 1, 1, 2, 2, 3, 3 …); {-1, -1} as soon as the spiral leaves the
// rectangle.
TDarkPixel FindDarkPixelNearCentre(const Image& image, const TRect& rect);

} // namespace prodigy
} // namespace qm
