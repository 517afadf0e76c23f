/*
 * Works out where staff lines and half-space positions lie at a given column.
 * InterpolateStaffLines turns a trace into line rows at the wanted column; the sample's own
 * methods then extend those lines beyond the staff and convert between rows and positions. The
 * table's methods record the current staff, which InterpolateCurrentStaff reads back, together
 * with its neighbours.
 */
#include "recognition/analysis/stafftables.h"

#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

// A count outside 1 .. 12 (an unset or damaged sample) is read as the nearest valid one, so that
// no row outside the sample is ever read.
int StaffLineCount(const TStaffLineSample& s)
{
    return s.nLines < 1 ? 1 : (s.nLines > kMaxStaffLines ? kMaxStaffLines : s.nLines);
}

} // namespace

int TStaffLineSample::GetLineY(int k) const
{
    const int n = StaffLineCount(*this);
    // One line has no pattern to repeat, and n - 1 would be a zero divisor below.
    if (n == 1)
        return anY[0];
    if (k >= 0 && k < n)
        return anY[k];
    const int h = anY[n - 1] - anY[0];
    // With five lines at 0, 10, 20, 30, 40, k = -1 gives r = 1, q = 0 and 30 - 40 = -10; k = -5
    // gives r = 1, q = -1 and -50.
    if (k < 0) {
        const int r = (-k) % (n - 1);
        const int q = k / (n - 1);
        return anY[n - 1 - r] - h + q * h;
    }
    const int t = k - n + 1;
    const int r = t % (n - 1);
    const int q = t / (n - 1);
    return anY[r] + h + q * h;
}

int TStaffLineSample::GetPositionY(int p) const
{
    if (p % 2 == 0)
        return GetLineY(p / 2);
    return (GetLineY((p + 1) / 2) + GetLineY((p - 1) / 2)) / 2;
}

int TStaffLineSample::GetNearestPosition(int y) const
{
    const int d = GetLineY(1) - GetLineY(0);
    if (d == 0)
        return 0;
    const int q = std::abs(y - anY[0]) / d;
    const int first = y >= anY[0] ? 2 * q : -2 * q - 2;
    int best = first;
    int bestDistance = std::abs(GetPositionY(first) - y);
    for (int p = first + 1; p <= first + 2; ++p) {
        const int distance = std::abs(GetPositionY(p) - y);
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

int TStaffTrace::SampleCount() const
{
    return nSamples < 1 ? 1 : (nSamples > kMaxStaffSamples ? kMaxStaffSamples : nSamples);
}

int TStaffTrace::BottomLineY(const TStaffLineSample& s)
{
    return s.anY[StaffLineCount(s) - 1];
}

bool operator==(const TStaffTrace& a, const TStaffTrace& b)
{
    // Work fields and unused samples count too; with 32-bit members alone there is no padding to
    // differ.
    return std::memcmp(&a, &b, sizeof(TStaffTrace)) == 0;
}

bool TStaffParamTable::SetCurrent(int i)
{
    if (i < 0 || i >= kMaxStaves)
        return false;
    nCurrent = i;
    pCurrent = &aStaff[i];
    return true;
}

int InterpolateStaffLines(TStaffLineSample& sample, const TStaffTrace& trace)
{
    const int x = sample.nX;
    const int count = trace.SampleCount();
    // Copying the end sample also replaces the caller's nX with that sample's column.
    if (x <= trace.nFirstX) {
        sample = trace.aSample[0];
        return 0;
    }
    if (x >= trace.nLastX) {
        sample = trace.aSample[count - 1];
        return 0;
    }
    int i = 1;
    while (i < count - 1 && trace.aSample[i].nX < x)
        ++i;
    const TStaffLineSample& a = trace.aSample[i - 1];
    // A trace with one sample uses it on both sides, and the column test below then avoids
    // dividing by zero.
    const TStaffLineSample& b = trace.aSample[count > 1 ? i : 0];
    sample.nLines = a.nLines;
    sample.nTag = a.nTag;
    const int lines = a.nLines < 0 ? 0 : (a.nLines > kMaxStaffLines ? kMaxStaffLines : a.nLines);
    for (int j = 0; j < lines; ++j) {
        int y = a.anY[j];
        // The product is taken in 64 bits so that it cannot overflow. Halfway between rows 40 and
        // 50 this gives 45.
        if (b.nX != a.nX)
            y += int(std::int64_t(x - a.nX) * (b.anY[j] - a.anY[j]) / (b.nX - a.nX));
        sample.anY[j] = y;
    }
    return 1;
}

int InterpolateCurrentStaff(TStaffParamTable* const* ppTable, TStaffLineSample& sample)
{
    if (!ppTable || !*ppTable)
        return 0;
    const TStaffTrace* trace = (*ppTable)->GetStaff((*ppTable)->nCurrent);
    // A result of 0 can also mean that nCurrent is outside the table, in which case the sample is
    // untouched.
    return trace ? InterpolateStaffLines(sample, *trace) : 0;
}

void TStaffParamTable::SetCurrentWithNeighbours(int d)
{
    const int n = StaffCount();
    // Both lookups answer false or 0 outside the staves in use, which is what stops the walks
    // below at the table's ends.
    const auto late = [&](int k) { return k >= 0 && k < n && aStaff[k].bFoundLate; };
    const auto flags = [&](int k) { return k >= 0 && k < n ? aStaff[k].nSplitFlags : 0; };
    int p = d - 1;
    while (late(p))
        --p;
    if (flags(p) & STAFF_SPLIT_LEFT_LAST)
        while (p >= 0 && (flags(p) & STAFF_SPLIT_LEFT))
            --p;
    int q = d + 1;
    while (late(q))
        ++q;
    if (flags(q) & STAFF_SPLIT_RIGHT_FIRST)
        while (q < n && (flags(q) & STAFF_SPLIT_RIGHT))
            ++q;
    nPrevious = p >= 0 && p < n ? p : -1;
    nNext = q >= 0 && q < n ? q : -1;
    SetCurrent(d);
}

} // namespace qm
