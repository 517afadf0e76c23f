// The driver command words.
#include "midi/driver/driverwords.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DriverWordsTest, ComposersPackTheirFields)
{
    EXPECT_EQ(MakeChannelKey16(3, 9), 57u);
    // 200 x 16 is 0xC80, cut to 0x480, and channel 31 keeps its low four bits, 15.
    EXPECT_EQ(MakeChannelKey16(200, 31), ((200u * 16) & 0x7FF) | 15u) << "the key keeps eleven bits";
    EXPECT_EQ(MakeKeyCommand16(0x9C, 57, 9), (0x9Cu << 24) | (57u << 12) | 9u);
    EXPECT_EQ(MakeKeyCommand16(CMD16_TRANSPOSE, 0xFFF, 0xFFE), 0x82FFFFFEu) << "the global transposition";
    EXPECT_EQ((MakePortCommand16(CMD16_VOLUME_LEFT, 255, 0x1FFFF) >> 16) & 0x7F, 127u)
        << "port 255 gives field 127";
    EXPECT_EQ(MakePortCommand16(CMD16_VOLUME_LEFT, 255, 0x1FFFF) & 0xFFFF, 0xFFFFu);
    // The leading 1 of the value lies above bit 23 and is lost, so it cannot alter the code.
    EXPECT_EQ(MakeValueCommand16(CMD16_TEMPO, 0x1234567), 0x89234567u);
    // The value 0x1ABC is cut to 0xABC, and channel 9 supplies the digit above it.
    EXPECT_EQ(MakeChannelCommand16(CMD16_CHANNEL_FILTER, 2, 9, 0x1ABC), 0x81029ABCu);
}

} // namespace
} // namespace qm
