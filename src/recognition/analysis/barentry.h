// The bar tables of a page: per staff a block of 150 entries, entry 0 the block header (its first
// word the entry count n, entries 1 .. n - 1 in use). Table A holds the bars across each staff,
// table B the connecting strokes in the gap above it.
#pragma once

#include "recognition/analysis/stafftables.h"

#include <cstdint>

namespace qm {

struct TBarEntry
{
    std::int16_t nLeft;
    std::int16_t nTop;
    std::int16_t nRight; // exclusive
    std::int16_t nBottom;
    std::int16_t nKind; // 0 rejected, 1 uncertain, 2 thin, 4 thick, 8 opening stroke, 16 repeat dots, ...

    void Offset(int dx)
    {
        nLeft = std::int16_t(nLeft + dx);
        nRight = std::int16_t(nRight + dx);
    }
};
static_assert(sizeof(TBarEntry) == 10, "a bar entry is five 16-bit words");

constexpr int kBarEntriesPerStaff = 150;
constexpr int kBarBlockBytes = kBarEntriesPerStaff * int(sizeof(TBarEntry)); // 1500
constexpr int kBarTableBytes = kMaxStaves * kBarBlockBytes; // 54,000

} // namespace qm
