// The score- and part-record blocks kept for their later owners: their defaults, the older stored
// forms they bring to the current one, and the damaged counts they refuse.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/tests/scoretestdoubles.h"
#include "scorefile/opaqueblocks.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

using test::CByteBuilder;

// Builds stored blocks byte by byte in memory and reads them back under a chosen format version.
// The map test writes the same logical entries in the layout of several versions, passes each
// through ReadBlock and compares the result with the block read as 586. The extra-block test
// drives its own reader, because it checks a skip and the reader's state afterwards.
class OpaqueBlocksTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    // Qt's filter rules hold for the whole process, so they are reset here to keep the silence
    // from reaching later tests.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// Reads a block from bytes of a version; whether it read and whether every byte was used.
bool ReadBlock(COpaqueBlock& block, const std::vector<BYTE>& bytes, int nVersion, int* pnLeft = nullptr)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    // These bytes carry no file header to take a version from, so it must be set before Read
    // chooses the layout.
    reader.SetVersion(WORD(nVersion));
    const bool bRead = block.Read(reader);
    if (pnLeft)
        *pnLeft = reader.GetRemaining();
    return bRead;
}

// Writes a 16-bit byte count and then the bytes, with no terminator. Encoded strings have an
// encoding byte in front, so "text" takes 6 bytes plain and 7 encoded.
void Str(CByteBuilder& b, const std::string& text, bool bEncoded)
{
    if (bEncoded)
        b.U8(ZAV_ENCODING_NATIVE);
    b.U16(DWORD(text.size()));
    for (char c : text)
        b.U8(BYTE(c));
}

TEST_F(OpaqueBlocksTest, NewBlocksHoldTheirOwnersDefaults)
{
    int nValue = 0;
    EXPECT_FALSE(CDocumentPropertiesBlock().FindInt(8242, nValue));
}

TEST_F(OpaqueBlocksTest, PropertyMapsOfOldVersionsComeToTheCurrentForm)
{
    auto maps = [](int nVersion) {
        // Before 528 the 'i' and 'd' values take one byte, from 528 on four; the ids are four
        // bytes wide in both.
        const bool bWide = nVersion >= 528;
        CByteBuilder b;
        b.U32(100).U8('b').U8(1);
        b.U32(8242).U8('i');
        bWide ? b.U32(9) : b.U8(9);
        b.U32(8300).U8('d');
        bWide ? b.U32(250) : b.U8(250);
        b.U32(8301).U8('2').U32(0xFFFFFFFF);
        b.U32(8302).U8('s');
        Str(b, "text", nVersion >= ZAV_ENCODED_STRINGS_VERSION);
        b.U32(8303).U8('f');
        if (nVersion < 526) {
            // The in-memory font record's first bytes: height -13 little-endian, then width 0.
            b.U16(8).U8(0xF3).U8(0xFF).U8(0xFF).U8(0xFF).U8(0).U8(0).U8(0).U8(0);
        } else {
            // From 526 the font is stored field by field, without the leading byte count: five
            // 32-bit numbers, eight single bytes and the face name.
            b.U32(DWORD(-13)).U32(0).U32(0).U32(0).U32(0);
            for (int i = 0; i < 8; ++i)
                b.U8(0);
            Str(b, "", nVersion >= ZAV_ENCODED_STRINGS_VERSION);
        }
        b.U32(8304).U8('a');
        b.U32(8305); // a command item: nothing follows its id
        b.U32(0);
        b.U32(7).U8('i');
        bWide ? b.U32(1) : b.U8(1);
        b.U32(0);
        return b.bytes;
    };
    CDocumentPropertiesBlock current;
    int nLeft = -1;
    ASSERT_TRUE(ReadBlock(current, maps(586), 586, &nLeft));
    EXPECT_EQ(nLeft, 0);
    EXPECT_EQ(current.GetBytes(), maps(586));
    // The versions stand on both sides of each layout change: the font at 526, the number width at
    // 528 and the string encoding at 583.
    for (int nVersion : { 512, 525, 526, 527, 528, 582, 583 }) {
        CDocumentPropertiesBlock block;
        ASSERT_TRUE(ReadBlock(block, maps(nVersion), nVersion, &nLeft)) << nVersion;
        EXPECT_EQ(nLeft, 0) << nVersion;
        EXPECT_EQ(block, current) << nVersion;
    }
    int nValue = 0;
    ASSERT_TRUE(current.FindInt(8242, nValue));
    EXPECT_EQ(nValue, 9);
    ASSERT_TRUE(current.FindInt(100, nValue));
    EXPECT_EQ(nValue, 1);
    ASSERT_TRUE(current.FindInt(8300, nValue));
    // A 'd' value counts hundredths, and FindInt drops the fraction: 250 is 2.50 and gives 2.
    EXPECT_EQ(nValue, 2);
    EXPECT_FALSE(current.FindInt(8302, nValue));
    // Only the dialog map answers.
    EXPECT_FALSE(current.FindInt(7, nValue));

    // Id 8242 exists, so its value is replaced; 50 is new and must be inserted ahead of 100.
    current.SetInt(8242, 3);
    current.SetInt(50, 4);
    ASSERT_TRUE(current.FindInt(8242, nValue));
    EXPECT_EQ(nValue, 3);
    CDocumentPropertiesBlock reread;
    ASSERT_TRUE(ReadBlock(reread, current.GetBytes(), 586));
    ASSERT_TRUE(reread.FindInt(50, nValue));
    EXPECT_EQ(nValue, 4);
    // Ids stay ascending: 50 is the first entry.
    EXPECT_EQ(current.GetBytes()[3], 50);

    // A map without its end mark.
    std::vector<BYTE> cut = maps(586);
    // Drops the four-byte zero id that closes the second map; the first map is still whole.
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(ReadBlock(reread, cut, 586));
}

TEST_F(OpaqueBlocksTest, TheExtraBlockIsSkippedWholeOrRefused)
{
    CByteBuilder used;
    // Each count precedes its items: two bytes, one 16-bit value, then two bytes with two 32-bit
    // values, and an empty last list. The 0x55 lies beyond the block and must be the one byte
    // left.
    used.U8(1).U32(5).U32(2).U8(9).U8(9).U32(1).U16(7).U32(2).U8(0).U8(1).U32(1).U32(2).U32(0).U8(0x55);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(used.bytes.data(), int(used.bytes.size()));
    reader.SetVersion(ZAV_CURRENT_VERSION);
    EXPECT_TRUE(SkipExtraBlock(reader));
    EXPECT_EQ(reader.GetRemaining(), 1);

    CByteBuilder huge;
    // The count claims 0xFFFFFFF0 items with no byte behind it, so the skip must fail and mark the
    // reader corrupt.
    huge.U8(1).U32(0).U32(0xFFFFFFF0);
    reader.LoadFromBytes(huge.bytes.data(), int(huge.bytes.size()));
    EXPECT_FALSE(SkipExtraBlock(reader));
    EXPECT_TRUE(reader.IsCorrupt());
}

} // namespace
} // namespace qm
