// The image type of the symbol nets and the operations that prepare their input: crop a
// rectangle out of the page, scale it into the nets' 29 × 29 square keeping its aspect ratio, and
// a few small operations on the same images. Images are CImg images of unsigned char with depth
// 1; pixel (x, y) of channel c lies at x + y × width + c × width × height. The page image has one
// channel, 0 is ink and 255 paper. Only netimage.cpp includes CImg itself.
#pragma once

#include "recognition/classify/symbolcodes.h"

#include <cstdint>
#include <memory>

namespace cimg_library {
template <typename T> struct CImg;
}

namespace qm {
namespace prodigy {

using Image = cimg_library::CImg<unsigned char>;

struct ImageDeleter
{
    void operator()(Image* pImage) const;
};
// A new image, owned by the caller.
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;
// The page image as the net set and the recognition tasks share it.
using SharedImage = std::shared_ptr<Image>;

// The kinds of CreateImage.
enum : int {
    kImageEmpty = 0,
    kImageGrey = 2,
    kImageColour = 3,
};

// The side of the nets' square input.
constexpr int kNetInputSide = 29;

ImagePtr CopyImage(const Image& image);
// width × height with 0 (kImageEmpty), 1 (kImageGrey) or 3 (kImageColour) channels; the pixels
// are not initialised.
ImagePtr CreateImage(int nWidth, int nHeight, int nKind);
// Makes the image empty.
void ResetImage(Image& image);
SharedImage ToShared(ImagePtr image);

int ImageWidth(const Image& image);
int ImageHeight(const Image& image);
int ImageChannels(const Image& image);
unsigned char* ImagePixels(Image& image);
const unsigned char* ImagePixels(const Image& image);
TRect GetImageRect(const Image& image);

// Columns x … x + width − 1 and rows y … y + height − 1 of all channels; pixels outside the
// source are 0. A rectangle without area gives an empty image.
ImagePtr CropImage(const Image& image, int x, int y, int nWidth, int nHeight);
// Scales a one-channel image to fit W × H keeping its aspect ratio: linear interpolation when the
// width grows, an area average otherwise. Throws std::runtime_error for other images.
ImagePtr ScaleImage(const Image& image, int nWidth, int nHeight);
// A white W × H image with ScaleImage(image, W, H) pasted in its middle.
ImagePtr ScaleAndCentreImage(const Image& image, int nWidth, int nHeight);
// True when the first channel has more pixels below 128 than of 128 or more.
bool IsImageMostlyDark(const Image& image);
// v → 255 − v over the first channel.
void InvertImage(Image& image);
// Fills the rectangle, clipped to the image: grey images with the lowest byte of the colour,
// colour images with red = bits 16–23, green = 8–15, blue = 0–7; other images stay unchanged.
void FillImageRect(Image& image, int x, int y, int nWidth, int nHeight, uint32_t nColour);

// The nets' input for a rectangle of the page: the crop, scaled and centred on white unless it is
// already 29 × 29, row-major into pInput (29 × 29 bytes). Pixels outside the page read as 0, as
// the crop gives them; a rectangle without area gives a white square.
void PrepareNetInput(const Image& page, const TRect& rect, unsigned char* pInput);

} // namespace prodigy
} // namespace qm
