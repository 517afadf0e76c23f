// A traced arc of a staff as the curve detector hands it on: its box, its staff, the palette tool
// it was taken for, its two end points, the box of its inner edge and the side it bulges to. All
// geometry is in page pixels.
#pragma once

#include "framework/core/rect.h"

namespace qm {

struct CArcheInfo
{
    CRect rect; // bounding box
    int nStaff = 0; // page-wide staff number
    int nToolId = 0; // 16414 tie, 16436 slur, 16504 and 16505 the hairpins
    CPoint start;
    CPoint end;
    CRect inner; // the inner edge's box
    bool bDown = false; // the direction flag: the arc bulges downwards
};

} // namespace qm
