// Ledger lines beside a stem, grouped: each group lists its ledger lines (x, y, width, height)
// going outward from the staff.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <vector>

namespace qm {

class CLocPage;
class CRleImage;
struct TLocStaveParams;
struct TStaffLineSample;

// The rows of the ledger and staff lines inside a window, top to bottom, found from the window's
// row profile starting at the staff's own lines and stepping one spacing at a time.
struct TLedgerLines
{
    static constexpr int kMaxRows = 32;
    int anRows[kMaxRows] = {};
    int nRows = 0;
    int nTopCode = -1; // staff position code of the first row; -1 when none was written
    CRect extent; // rows of the counted ledger lines; inverted when none was counted
};

// Writes at most nCapacity rows (up to kMaxRows); a line inside the exclusion rows is returned but
// not counted. The result is the number of ledger lines seen (not only predicted). A spacing of 0
// or less writes nothing.
int FindLedgerLines(const CRect& window, const TStaffLineSample& sample, const TLocStaveParams& params,
    const CRleImage& rle, const CRect& exclude, int nCapacity, TLedgerLines& out);

using TLedgerGroup = std::vector<TRectXYWH>;

// Appends the groups of ledger lines between columns x0 and x1 above (bAbove) or below the staff.
// The ledger-line detector is not built yet: nothing is appended.
void FindLedgerLineGroups(CLocPage& page, int x0, int x1, bool bAbove, const TLocStaveParams& params,
    std::vector<TLedgerGroup>& groups);

} // namespace qm
