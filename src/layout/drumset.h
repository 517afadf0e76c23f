// CDrumSet: the percussion map of a staff. For every number of staff lines (row r serves staves of
// r + 1 lines, a staff of n lines row (n - 1) mod 5) the General MIDI drum key of each of the 25
// staff positions 0x87FF8 .. 0x88010 (8 is the bottom line, 16 the top line of five lines); 0 is no
// drum. This build holds the map, its defaults and its stored form; the percussion dialogs and the
// lookups of note playback come with the page-layout work.
#pragma once

#include "framework/core/wintypes.h"

#include <array>

namespace qm {

class CZAVReader;
class CZAVWriter;

class CDrumSet
{
public:
    static constexpr int ROW_COUNT = 5;
    static constexpr int POSITION_COUNT = 25;
    static constexpr int BYTE_COUNT = ROW_COUNT * POSITION_COUNT;
    // The staff position code of byte 0 of a row.
    static constexpr int FIRST_POSITION = 0x87FF8;
    // From this format version on the record holds all five rows; before it only the five-line row.
    static constexpr int FULL_MAP_VERSION = 576;

    // The default keys.
    CDrumSet();

    // Each row cleared and refilled with the default keys.
    void SetDefaults();
    bool operator==(const CDrumSet& other) const { return m_keys == other.m_keys; }
    bool operator!=(const CDrumSet& other) const { return !(*this == other); }

    // 0 for a position outside the 25 of a row or a line count below 1.
    BYTE GetDrumKey(int nLines, int nPosition) const;
    void SetDrumKey(int nLines, int nPosition, BYTE key);
    // The lowest position whose key it is, -1 when none.
    int FindPosition(int nLines, int nKey) const;

    // Format version 576 on: 125 bytes, row 0 first. Older: 25 bytes into the five-line row, the
    // other rows kept.
    void Read(CZAVReader& reader);
    // Only the five-line row, as the score record of files before version 576 holds it.
    void ReadFiveLineRow(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;

    const std::array<BYTE, BYTE_COUNT>& GetBytes() const { return m_keys; }

private:
    static int RowOf(int nLines);

    std::array<BYTE, BYTE_COUNT> m_keys {};
};

} // namespace qm
