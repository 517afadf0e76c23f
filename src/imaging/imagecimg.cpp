/*
 * Copies an 8-bit image's pixels into a new CImg that owns its own memory.
 */
#include "imaging/imagecimg.h"

#include "imaging/cimginclude.h"

#include <cstring>

namespace qm {

cimg_library::CImg<unsigned char> ImgToCImg(const TImage* pImage)
{
    if (ImgGetBitCount(pImage) != 8)
        return {};
    const int width = ImgGetWidth(pImage);
    const int height = ImgGetHeight(pImage);
    cimg_library::CImg<unsigned char> result(unsigned(width), unsigned(height), 1, 1);
    // Rows go one by one: the image pads them and stores them bottom-up, CImg does neither.
    for (int y = 0; y < height; ++y)
        std::memcpy(result.data(0, unsigned(y)), ImgGetRow(pImage, y), std::size_t(width));
    return result;
}

} // namespace qm
