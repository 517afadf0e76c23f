// An object the tracing located on a page, kept in the location set's list: its box and a value
// whose meaning the tracing gives (for a digit, the digit).
#pragma once

#include "framework/core/shortrect.h"

namespace qm {

struct TLocatedObject
{
    TRectXYWH box;
    int nValue;
};

} // namespace qm
