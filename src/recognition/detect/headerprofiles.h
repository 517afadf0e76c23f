// Profiles of page rectangles for the header and measure passes: per-column or per-row ink counts
// of a rectangle clipped to the page, with their minimum, maximum and rounded mean, and the small
// scans the shape tests make over them.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CRleImage;
struct TStaffLineSample;

// A projection into a caller's buffer: the clipped rectangle, the entry count and the statistics.
struct TRleProjection
{
    TShortRect rect {};
    int n = 0;
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
};
// Ink counts per column (bColumns) or per row of the rectangle clipped to the page, into pOut (room
// for the unclipped extent); nothing when the clipped rectangle is empty.
TRleProjection ProjectRle(
    const CRleImage& rle, int l, int t, int r, int b, std::int16_t* pOut, bool bColumns);

struct THeaderProfile
{
    TShortRect rect {}; // the rectangle after clipping
    std::vector<std::int16_t> v;
    int n = 0;
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;

    int operator[](int i) const { return (i >= 0 && i < n) ? v[std::size_t(i)] : 0; }
    // min < mean - d and mean + d < max.
    bool Uneven(int d = 1) const { return nMin < nMean - d && nMean + d < nMax; }
};

// Column (bColumns) or row profile; an empty or off-page rectangle gives n = 0 and zero statistics.
THeaderProfile HeaderProfile(const CRleImage& rle, int l, int t, int r, int b, bool bColumns);
inline THeaderProfile HeaderProfile(const CRleImage& rle, const TShortRect& rc, bool bColumns)
{
    return HeaderProfile(rle, rc.left, rc.top, rc.right, rc.bottom, bColumns);
}

// Scanning from index 0: the first entry equal to the target, unless entries rose above
// target - tolerance and fell below it again first (below their previous entry as well): then
// the last index at which they were still rising. -1 when neither happens.
int FirstPeakIndex(const THeaderProfile& p, int nTarget, int nTolerance);
// The same scan from index nFrom downward.
int LastPeakIndex(const THeaderProfile& p, int nFrom, int nTarget, int nTolerance);
// The smallest entry of [nFrom, nTo); entry nFrom when the range is empty.
int ProfileMinimum(const THeaderProfile& p, int nFrom, int nTo);
// The rows of the rectangle without ink.
int CountEmptyRows(const CRleImage& rle, const TShortRect& rect);

// The row of staff position code g (128 bottom line, 136 top line) on five lines.
int RowOfPosition(const TStaffLineSample& lines, int g);

} // namespace qm
