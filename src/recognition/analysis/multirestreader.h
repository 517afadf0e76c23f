// Multi-measure rests: the thick bar across the staff's middle with a stroke at each end, found in
// a measure from the run-length image, and the number of measures written above the staff, read
// with the page's text engine; or a few church rests side by side, counted from their shapes.
#pragma once

#include "recognition/analysis/stafftables.h"

#include "framework/core/rect.h"

namespace qm {

class CRleImage;
class CTextOcr;

class CMultiRestReader
{
public:
    // The text engine is the page's own (shared with the other readers of page text); without one
    // no number is read.
    CMultiRestReader(const CRleImage* pRle, const TStaffTrace* pStaff, CTextOcr* pOcr);

    // Whether the measure holds a multi-measure rest; nNumber then holds its count (2 when none
    // could be read).
    bool Read(const CRect& measure);
    bool FindBar(int l0, int r0);
    // Whether the columns l0 .. r0 leave the middle of the staff's first and last space white.
    bool OuterSpacesClear(int l0, int r0) const;
    // Short rests drawn as church rests (breve, longa, whole) with the count above: the count is
    // taken from the shapes.
    bool FindChurchRests(int l0, int r0);
    bool ReadNumber(int nMeasureTop);

    const CRleImage* pRle;
    const TStaffTrace* pStaff;
    CTextOcr* pOcr;
    CRect rect;
    int nNumber = 2;
    TStaffLineSample sample {};
};

// The digit a character of a number stands for: 0-9, "B" 9, "I", "l" and "t" 1, "O" 0, "g" 3;
// -1 for any other.
int MultiRestDigit(char c);

} // namespace qm
