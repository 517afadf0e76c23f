// CImg is one large header: its hand-over is tested in a file of its own.
#include "imaging/imagecimg.h"

#include "imaging/cimginclude.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::ImagePtr;
using test::MakeImage;
using test::RandomGrey;

TEST(ImageOpsCImg, GreyRowsTopRowFirst)
{
    ImagePtr grey = RandomGrey(7, 3, 61);
    const cimg_library::CImg<unsigned char> picture = ImgToCImg(grey.get());
    ASSERT_EQ(picture.width(), 7);
    ASSERT_EQ(picture.height(), 3);
    EXPECT_EQ(picture.spectrum(), 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(picture(unsigned(x), unsigned(y)), ImgGetRow(grey.get(), y)[x]);
    }
    EXPECT_TRUE(ImgToCImg(MakeImage(0, 8, 8).get()).is_empty());
}

} // namespace
} // namespace qm
