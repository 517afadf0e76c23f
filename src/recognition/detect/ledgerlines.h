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

// The union of the 2-row strips of the box that are more than 70 percent ink, and the mean top
// row of those strips; all zero and row 0 when there is none.
TRectXYWH ScanSolidRows(const CRleImage& rle, const TRectXYWH& box, int& nRow);

// Appends the clusters of horizontal lines found between columns a and b (exclusive) one spacing
// and further above (bAbove) or below the staff, each followed outward at its own spacing. A
// cluster lists entries {x, row, width, 1} of horizontally overlapping pieces in the order found.
void FindLinesOutsideStaff(CLocPage& page, int a, int b, bool bAbove, const TLocStaveParams& params,
    std::vector<TLedgerGroup>& clusters);
// The same under the head search's name.
void FindLedgerLineGroups(CLocPage& page, int x0, int x1, bool bAbove, const TLocStaveParams& params,
    std::vector<TLedgerGroup>& groups);

} // namespace qm
