// The hand-over of a grey page image to the CImg image type of the classifiers. Code that uses
// the result includes "imaging/cimginclude.h" in its .cpp (CImg is a large header).
#pragma once

#include "imaging/imagelib.h"

namespace cimg_library {
template <typename T> struct CImg;
}

namespace qm {

// A one-channel CImg of the image's width and height holding its grey bytes, top row first;
// an empty CImg for an image that is not 8 bits per pixel.
cimg_library::CImg<unsigned char> ImgToCImg(const TImage* pImage);

} // namespace qm
