/*
 * Keeps the 125 keys in one flat array, row after row, so a lookup comes down to row * 25 + k. The
 * line count picks the row through RowOf, and the position code less FIRST_POSITION gives k.
 * Reading and writing walk the array in storage order, which makes that order part of the file
 * format.
 */
#include "layout/drumset.h"

#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

namespace qm {

namespace {

// Keys of the positions k = 0 .. 24 of the five-line row; the row of r + 1 lines uses k from
// 8 - 2r to 16 + 2r of the same sequence.
constexpr BYTE kDrumSetDefaultKeys[CDrumSet::POSITION_COUNT]
    = { 36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81 };

} // namespace

CDrumSet::CDrumSet()
{
    SetDefaults();
}

void CDrumSet::SetDefaults()
{
    m_keys.fill(0);
    // Row r gets 9 + 4r keys centred on k = 12: row 0 fills k = 8 to 16, row 4 all 25. The others
    // stay 0 from the fill.
    for (int r = 0; r < ROW_COUNT; ++r) {
        for (int k = 8 - 2 * r; k <= 16 + 2 * r; ++k)
            m_keys[std::size_t(r * POSITION_COUNT + k)] = kDrumSetDefaultKeys[k];
    }
}

int CDrumSet::RowOf(int nLines)
{
    // Counts above five wrap round: 6 lines give 5 % 5 = 0, the one-line row.
    return ((nLines - 1) % ROW_COUNT + ROW_COUNT) % ROW_COUNT;
}

BYTE CDrumSet::GetDrumKey(int nLines, int nPosition) const
{
    const int k = nPosition - FIRST_POSITION;
    if (nLines < 1 || k < 0 || k >= POSITION_COUNT)
        return 0;
    return m_keys[std::size_t(RowOf(nLines) * POSITION_COUNT + k)];
}

void CDrumSet::SetDrumKey(int nLines, int nPosition, BYTE key)
{
    const int k = nPosition - FIRST_POSITION;
    if (nLines < 1 || k < 0 || k >= POSITION_COUNT)
        return;
    m_keys[std::size_t(RowOf(nLines) * POSITION_COUNT + k)] = key;
}

int CDrumSet::FindPosition(int nLines, int nKey) const
{
    if (nLines < 1)
        return -1;
    // Unused positions hold 0, so a search for key 0 stops at the first of them.
    for (int k = 0; k < POSITION_COUNT; ++k) {
        if (m_keys[std::size_t(RowOf(nLines) * POSITION_COUNT + k)] == nKey)
            return FIRST_POSITION + k;
    }
    return -1;
}

void CDrumSet::Read(CZAVReader& reader)
{
    if (reader.GetVersion() < FULL_MAP_VERSION) {
        ReadFiveLineRow(reader);
        return;
    }
    for (BYTE& key : m_keys)
        key = reader.ReadU8();
}

void CDrumSet::ReadFiveLineRow(CZAVReader& reader)
{
    // Fills bytes 100 to 124, the last row.
    for (int k = 0; k < POSITION_COUNT; ++k)
        m_keys[std::size_t((ROW_COUNT - 1) * POSITION_COUNT + k)] = reader.ReadU8();
}

void CDrumSet::Write(CZAVWriter& writer) const
{
    for (BYTE key : m_keys)
        writer.Write(key, 1);
}

} // namespace qm
