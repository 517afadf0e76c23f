// The staff percussion map: default keys by line count and position, lookups both ways, and the
// stored forms before and from the full five-row map.
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drumset.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DrumSetTest, DefaultKeysAndLookupsByLineCount)
{
    const CDrumSet drums;
    constexpr int kFirst = CDrumSet::FIRST_POSITION;
    struct
    {
        int nLines;
        int nPosition;
        int nKey;
    } const keys[] = {
        { 5, 0x88000, 46 }, // bottom line
        { 5, 0x88008, 54 }, // top line
        { 5, 0x87FF8, 36 },
        { 5, 0x88010, 81 },
        { 5, 0x87FF7, 0 }, // below the table
        { 5, 0x88011, 0 },
        { 1, 0x88000, 46 },
        { 1, 0x88008, 54 },
        { 1, 0x87FF8, 0 },
        { 1, 0x88010, 0 },
        { 6, 0x88008, 54 }, // six lines use the one-line row
        { 6, 0x87FF8, 0 },
        { 0, 0x88000, 0 },
    };
    for (const auto& k : keys)
        EXPECT_EQ(drums.GetDrumKey(k.nLines, k.nPosition), k.nKey)
            << k.nLines << " " << std::hex << k.nPosition;
    struct
    {
        int nLines;
        int nKey;
        int nPosition;
    } const finds[] = {
        { 5, 38, kFirst + 6 },
        { 5, 99, -1 },
        { 1, 36, -1 },
        { 3, 37, kFirst + 5 },
        { 2, 37, -1 },
    };
    for (const auto& f : finds)
        EXPECT_EQ(drums.FindPosition(f.nLines, f.nKey), f.nPosition) << f.nLines << " " << f.nKey;
}

// Row r carries the common sequence from k = 8 - 2r to 16 + 2r and nothing else; SetDefaults
// clears every row before refilling it.
TEST(DrumSetTest, EveryRowHoldsItsSliceOfTheDefaultSequence)
{
    const int sequence[CDrumSet::POSITION_COUNT] = { 36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51,
        53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81 };
    CDrumSet drums;
    for (int nLines = 1; nLines <= 5; ++nLines)
        for (int k = 0; k < CDrumSet::POSITION_COUNT; ++k)
            drums.SetDrumKey(nLines, CDrumSet::FIRST_POSITION + k, 99);
    drums.SetDefaults();
    for (int r = 0; r < CDrumSet::ROW_COUNT; ++r)
        for (int k = 0; k < CDrumSet::POSITION_COUNT; ++k) {
            const bool bInSlice = k >= 8 - 2 * r && k <= 16 + 2 * r;
            EXPECT_EQ(drums.GetDrumKey(r + 1, CDrumSet::FIRST_POSITION + k), bInSlice ? sequence[k] : 0)
                << r << " " << k;
        }
    EXPECT_EQ(drums, CDrumSet());
}

TEST(DrumSetTest, StoredFormsAndEquality)
{
    CDrumSet changed;
    changed.SetDrumKey(2, CDrumSet::FIRST_POSITION + 12, 70);
    // Outside the 25 positions nothing changes.
    CDrumSet ignored;
    ignored.SetDrumKey(5, CDrumSet::FIRST_POSITION - 1, 70);
    ignored.SetDrumKey(5, CDrumSet::FIRST_POSITION + 25, 70);
    EXPECT_EQ(ignored, CDrumSet());
    // A row no staff uses still counts.
    EXPECT_NE(changed, CDrumSet());

    CZAVWriter writer;
    changed.Write(writer);
    ASSERT_EQ(writer.GetLength(), CDrumSet::BYTE_COUNT);
    // Row by row, the one-line row first.
    EXPECT_EQ(writer.GetData()[8], 46);
    EXPECT_EQ(writer.GetData()[0], 0);
    EXPECT_EQ(writer.GetData()[CDrumSet::POSITION_COUNT + 12], 70);
    EXPECT_EQ(writer.GetData()[4 * CDrumSet::POSITION_COUNT], 36);
    CZAVReader reader(writer, nullptr);
    reader.SetVersion(CDrumSet::FULL_MAP_VERSION);
    CDrumSet back;
    back.Read(reader);
    EXPECT_EQ(back, changed);

    // Before the full map only the five-line row is stored; the other rows keep the defaults.
    std::vector<BYTE> row(CDrumSet::POSITION_COUNT, 60);
    CZAVReader old("", nullptr);
    old.LoadFromBytes(row.data(), int(row.size()));
    old.SetVersion(CDrumSet::FULL_MAP_VERSION - 1);
    CDrumSet fromOld;
    fromOld.Read(old);
    EXPECT_EQ(old.GetRemaining(), 0);
    EXPECT_EQ(fromOld.GetDrumKey(5, CDrumSet::FIRST_POSITION), 60);
    for (int nLines = 1; nLines <= 4; ++nLines)
        EXPECT_EQ(fromOld.GetDrumKey(nLines, CDrumSet::FIRST_POSITION + 8), 46) << nLines;
}

} // namespace
} // namespace qm
