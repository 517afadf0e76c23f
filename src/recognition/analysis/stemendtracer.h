// A compact ink blob of a particular outline beyond one end of a stem, separated from it by white:
// the walk goes along the stem's column past its ink and the gap after it, traces the blob found
// there column by column to both sides, and scores a blob that closes within size limits by the
// plateaus of its outline.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

class CRleImage;
struct TStaffTrace;

class CStemEndTracer
{
public:
    // The staff supplies the space, the line thickness and the lines a blob may thin into.
    CStemEndTracer(const CRleImage* pRle, const TStaffTrace* pStaff);

    // From the stem's top (upwards) and then its bottom (downwards); when neither finds a blob, from
    // the ends of the ink through the middle of the stem's own box in the direction given.
    bool TraceFromStem(const CRect& stem, const CRect& box, int nDirection);
    // Upwards when the code is below 1, downwards when it is 0 or more; with nKeep 0 the tried list
    // is cleared before returning.
    bool TraceBothEnds(const CRect& stem, int nDirection, int nKeep);
    // The walk from rect's column and row in direction a (-1 up, +1 down).
    bool TraceFrom(int a);

    // The shape score of column ranges (top, bottom) inside their box; s the staff space.
    static double ShapeScore(const std::vector<std::pair<std::int16_t, std::int16_t>>& ranges, int s);

    int nState = 3;
    CRect rect;
    int bUpward = 0;
    const CRleImage* pRle;
    const TStaffTrace* pStaff;
    std::vector<std::pair<std::int16_t, std::int16_t>> ranges;
    std::vector<CRect> tried;

private:
    bool FromPoint(int x, int y, int a);
    // Whether a line of the staff passes through rows [top, bottom) at column x.
    bool OnStaffLine(int x, int top, int bottom) const;
    // Straightens the blob's middle; true when it found a full-height column.
    bool Straighten();
};

} // namespace qm
