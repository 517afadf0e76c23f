// The line table of the first page pass: the horizontal lines found crossing the middle of the
// page, numbered from 1.
#pragma once

#include <cstdint>

namespace qm {

constexpr int kLineTableRecords = 199; // record numbers 1 .. 198 hold lines

struct TLineRecord
{
    std::int16_t nLeft; // x of the left end
    std::int16_t nLeftY;
    std::int16_t nRight; // x of the right end (exclusive)
    std::int16_t nRightY;
    std::int16_t nMidLeft; // extent of the widest row inside the middle window
    std::int16_t nMidRight;
    std::int16_t nY; // row of the widest row
    std::int16_t nTop; // first row of the line
    std::int16_t nSlope; // dy × 1024 / dx, written while staves are built
    std::int16_t nFree;

    int Length() const { return nRight - nLeft; }
    bool operator==(const TLineRecord& o) const;
    bool operator!=(const TLineRecord& o) const { return !(*this == o); }
};
static_assert(sizeof(TLineRecord) == 20, "a line record is ten 16-bit words");

struct TLineTable
{
    std::int16_t nCount; // records + 1 once any line is found; 0 for none
    std::int16_t nMeanLength;
    std::int16_t anFree1[2];
    std::int16_t nFound; // nCount as the line scan left it; 0 when the pass ends
    std::int16_t nSpacing; // most frequent distance between neighbouring lines
    std::int16_t anFree2[2];
    std::int16_t nSpacing2;
    std::int16_t nMergeDist;
    TLineRecord aRecord[kLineTableRecords]; // aRecord[k - 1] is record k

    // Record k (1-based); null outside 1 .. 199.
    TLineRecord* Record(int k) { return (k >= 1 && k <= kLineTableRecords) ? &aRecord[k - 1] : nullptr; }
    const TLineRecord* Record(int k) const
    {
        return (k >= 1 && k <= kLineTableRecords) ? &aRecord[k - 1] : nullptr;
    }
    // Records in use: nCount - 1, kept within the table.
    int LineCount() const;
};
static_assert(sizeof(TLineTable) == 20 + 199 * 20, "the line table is a header and 199 records");

} // namespace qm
