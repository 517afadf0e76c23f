// Page-wide passes of the location set: staves the first pass missed.
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locpage.h"

#include <cstdlib>
#include <cstring>

namespace qm {

int CLocPage::FindLateStaff(TShortRect rect, int nSpacing, std::int16_t* pProfile, int nInsertAt,
    int& nRightX, TStaffParamTable& table, bool bInsert)
{
    const int n = nSpacing;
    if (!m_pRle || !pProfile || n <= 0)
        return 0;
    rect.bottom = std::int16_t(rect.bottom - n);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_pRle->RowProfile(rect, nMin, nMax, nMean, pProfile, m_pRle->m_pRows);
    const int b = int(0.7 * (rect.right - rect.left));
    if (b < 5 * n || nMax < b)
        return 0;

    int rows[5] = {};
    int taken = 0;
    for (int r = 0; r < rect.bottom - rect.top && taken < 5; ++r) {
        if (pProfile[r] < b)
            continue;
        if (taken == 0 || r - rows[taken - 1] > n / 4)
            rows[taken++] = r;
    }
    if (taken < 5)
        return 0;
    int gaps[4];
    for (int i = 0; i < 4; ++i)
        gaps[i] = rows[i + 1] - rows[i];
    for (int i = 1; i < 4; ++i) {
        if (5 * std::abs(gaps[i] - gaps[i - 1]) > gaps[i - 1])
            return 0;
    }

    TShortRect staff = rect;
    staff.top = std::int16_t(rect.top + rows[0]);
    staff.bottom = std::int16_t(rect.top + rows[4]);
    m_pRle->GrowToBlankColumns(staff);
    if (staff.right - staff.left < 5 * n)
        return 0;
    nRightX = staff.right;

    // The staff table holds a fixed number of traces.
    const int count = table.StaffCount();
    if (count >= ::qm::kMaxStaves)
        return 0;
    int slot = count;
    if (bInsert) {
        if (nInsertAt < 0 || nInsertAt > count)
            return 0;
        slot = nInsertAt;
        std::memmove(
            &table.aStaff[slot + 1], &table.aStaff[slot], sizeof(TStaffTrace) * std::size_t(count - slot));
    }
    table.nStaves = count + 1;

    TStaffTrace& trace = table.aStaff[slot];
    trace.nFirstX = staff.left;
    trace.nLastX = staff.right;
    trace.nSamples = 2;
    for (int s = 0; s < 2; ++s) {
        TStaffLineSample& sample = trace.aSample[s];
        sample.nX = s == 0 ? staff.left : staff.right;
        sample.nLines = 5;
        for (int k = 0; k < 5; ++k)
            sample.anY[k] = rect.top + rows[k];
    }
    trace.nSpacing = gaps[3];
    trace.nLineThickness = 2;
    trace.bFoundLate = 1;
    if (!bInsert) {
        trace.nLeftFlags |= STAFF_JOINED_PREVIOUS;
    } else {
        trace.nLeftFlags |= STAFF_JOINED_NEXT;
        if (slot < count) {
            TStaffTrace& next = table.aStaff[slot + 1];
            if (next.nLeftFlags & STAFF_JOINED_PREVIOUS)
                trace.nLeftFlags |= STAFF_JOINED_PREVIOUS;
            else
                next.nLeftFlags |= STAFF_JOINED_PREVIOUS;
        }
    }
    return 1;
}

} // namespace qm
