// The counts of a recognition run, summed over its pages: the run summary a score document keeps
// and the "System Report" shows.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

struct TRecogSummary
{
    DWORD nSystems = 0;
    DWORD nPages = 0;
    DWORD nMostParts = 0;
    DWORD nSystemsWithMost = 0;
    DWORD nPageOfMost = 0;
    DWORD nFewestParts = 2147483647;
    DWORD nSystemsWithFewest = 0;
    DWORD nPageOfFewest = 0;
};

} // namespace qm
