// The small geometry of page analysis: the 16-bit rectangles, points and position-and-size
// rectangles of the framework, and inclusive ranges and packed runs.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>

namespace qm {

// Both ends inclusive.
struct TRunRange
{
    int lo;
    int hi;

    bool operator==(const TRunRange& o) const { return lo == o.lo && hi == o.hi; }
};

// A row run packed as its start (low 32 bits) and its last pixel (high 32 bits).
inline std::uint64_t PackRowRun(int start, int last)
{
    return std::uint64_t(std::uint32_t(start)) | (std::uint64_t(std::uint32_t(last)) << 32);
}
inline int RowRunStart(std::uint64_t run)
{
    return int(std::int32_t(std::uint32_t(run)));
}
inline int RowRunLast(std::uint64_t run)
{
    return int(std::int32_t(std::uint32_t(run >> 32)));
}

// out = a ∩ b: 1 when not empty; 0 without writing when a or b is empty.
int IntersectShortRects(TShortRect& out, const TShortRect& a, const TShortRect& b);
// out = the smallest rectangle holding a and b: 1; 0 without writing when a or b is empty.
int UnionNonEmptyShortRects(TShortRect& out, const TShortRect& a, const TShortRect& b);
// 1 when both are not empty and an end of one lies in [left, right) of the other.
int ShortRectsOverlapX(const TShortRect& a, const TShortRect& b);

} // namespace qm
