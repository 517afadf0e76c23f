// Ledger lines beside a stem, grouped: each group lists its ledger lines (x, y, width, height)
// going outward from the staff.
#pragma once

#include "framework/core/shortrect.h"

#include <vector>

namespace qm {

class CLocPage;
struct TLocStaveParams;

using TLedgerGroup = std::vector<TRectXYWH>;

// Appends the groups of ledger lines between columns x0 and x1 above (bAbove) or below the staff.
// The ledger-line detector is not built yet: nothing is appended.
void FindLedgerLineGroups(CLocPage& page, int x0, int x1, bool bAbove, const TLocStaveParams& params,
    std::vector<TLedgerGroup>& groups);

} // namespace qm
