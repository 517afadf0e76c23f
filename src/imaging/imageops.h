// Pixel operations of the page-image library: inversion, rotation, thresholding, conversions
// between pixel types and scaling. Operations that take a destination record build a new block
// into it: the destination must be empty (fresh from ImgNew, or after ImgFreeBlock). The in-place
// forms keep the record and replace its block.
#pragma once

#include "imaging/imagelib.h"

#include <cstddef>
#include <cstdint>

namespace qm {

// Inverts a 1-bit image (every byte, padding included) or a grey image (width bytes per row);
// -4 for other types, which stay unchanged.
int Invert(TImage* pImage);
int ImgInvert(TImage* pImage); // Invert, result always 0

// A rotated copy of the source into the destination. Angles in degrees; quarter and half turns
// are exact. For a 1-bit source with fillWhite set, positive angles turn counter-clockwise on
// screen; otherwise (grey sources, or no fill) positive angles turn clockwise.
int Rotate(TImage* pDest, const TImage* pSource, double angle, int fillWhite);
// Rotate with white fill, in place; swaps the resolutions after a turn of exactly 90 or -90.
int ImgRotate(TImage* pImage, double angle);

// Otsu's threshold of an 8-bit image plus 20, at most 254; -4 for other images.
int ImgAutoThreshold(const TImage* pImage);
// A 1-bit image whose bits are set where the grey value is below the threshold.
int ImgThreshold(TImage* pDest, const TImage* pSource, int threshold);

int ImgBilevelToGray(TImage* pDest, const TImage* pSource);
int ImgRgb24ToGray(TImage* pDest, const TImage* pSource);
int ImgRgb32ToGray(TImage* pDest, const TImage* pSource);
int Img16ToGray(TImage* pDest, const TImage* pSource);
// A new grey image from a 24-bit one; the source record and its block are freed in every case.
TImage* ImgGrayFromRgb24(TImage* pImage);
int ImgToGray(TImage* pImage);
int ImgToBilevel(TImage* pImage, int threshold);

// Set bits over examined bits of a 1-bit image, over the whole bytes of each row.
double ImgBlackFraction(const TImage* pImage);

// The set bits of nBytes bytes, eight at a time: a page's rows are counted to tell its ink from
// its paper.
std::int64_t ImgCountSetBits(const BYTE* pBytes, std::size_t nBytes);

// A grey image of the new size, each pixel the share of clear source bits in its block.
int ImgScaleToGray(TImage* pDest, const TImage* pSource, int newWidth, int newHeight);
TImage* ImgScaleToBilevel(const TImage* pImage, int newWidth, int newHeight, int threshold);

} // namespace qm
