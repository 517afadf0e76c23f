// The blob probe at a stem end: whether a compact ink blob lies beyond the stem's end (or beyond
// either end of a box), separated from it by white. The stem-end tracer answers it on the staff
// of the stave parameters.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

namespace qm {

class CRleImage;
struct TLocStaveParams;

struct TMarkProbe
{
    TMarkProbe(const CRleImage* pRle, const TLocStaveParams* pParams);

    // Beyond the stem's end in the direction (-1 up, +1 down): true with the blob's kind (2: a
    // full-height middle column, else 0), side (1: found above the stem) and box.
    bool ProbeAtStem(
        const TShortRect& box, const CRect& stem, int nDirection, int& nKind, int& nSide, CRect& found);
    bool ProbeBox(const TShortRect& box, int& nKind, int& nSide, CRect& found);

    const CRleImage* pRle;
    const TLocStaveParams* pParams;
};

} // namespace qm
