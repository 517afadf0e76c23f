// A digit candidate of a page: a small glyph box the fingering-digit search found, with the digit
// read in it (negative when it carries none).
#pragma once

#include "framework/core/shortrect.h"

namespace qm {

struct TDigitCandidate
{
    TRectXYWH rect { 0, 0, 0, 0 };
    int nValue = -1;
};

} // namespace qm
