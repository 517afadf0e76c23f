// Connecting bars: strokes in the gap above a staff that join it to the staff above, and the merge
// of a system's connectors into one list in its top staff, projected into that staff's frame.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qm {

int CRecogPage::CheckConnectingBar(int j, int /*i*/, int nSpacing, TBarEntry& entry)
{
    TStaffParamTable& table = *m_pStaffParams;
    const int below = table.nCurrent;
    if (below <= 0 || below >= table.StaffCount())
        return 0;
    const TBarRunList& runs = m_barWork.runs;
    const int u = m_nUnit;
    const int W = PageWidth();
    const int a = nSpacing;
    const int xj = runs.Start(j);
    const int wj = runs.Width(j);
    const bool hasPrev = runs.Has(j - 2);
    const bool hasNext = runs.Has(j + 2);
    const int prevEnd = hasPrev ? runs.End(j - 2) : 0;
    const int nextStart = hasNext ? runs.Start(j + 2) : W;

    // 1-2. The window between the two staves.
    int x0 = std::max({ xj - a / 2, prevEnd, 0 });
    int x1 = std::min({ xj + wj + a / 2, nextStart, W });
    if (x0 >= x1) {
        const int h = std::max(1, u / 2);
        const int nx0 = std::max(0, x1 - h);
        x1 = std::min(W, x0 + h);
        x0 = nx0;
    }
    table.SetCurrent(below - 1);
    const TStaffLineSample upper = SampleCurrentStaff(xj);
    table.SetCurrent(below);
    const TStaffLineSample lower = SampleCurrentStaff(xj);
    const int top = TStaffTrace::BottomLineY(upper) + u;
    const int bottom = lower.anY[0] - u;
    if (x0 >= x1 || bottom <= top)
        return 0;
    TShortRect window;
    window.Set(x0, top, x1, bottom);
    const TStaffTrace& staff = table.aStaff[below];
    const TStaffTrace& staffAbove = table.aStaff[below - 1];

    // 3. The stroke against the staff ends and its surroundings.
    const bool adjacent = (hasPrev && xj - prevEnd < 3) || (hasNext && nextStart - (xj + wj) < 3);
    if (!adjacent) {
        const int meanSpacing = ((staff.nSpacing & 0xFFFF) + (staffAbove.nSpacing & 0xFFFF)) / 2;
        if (CheckGapStroke(staff, window, meanSpacing) <= 0 && !CrossesBothStaves(xj, wj, upper, lower))
            return 0;
    }

    // 4. Not a wavy vertical line.
    const TBarProfile p = BarColumnProfile(x0, top, x1, bottom, BarScratch(0));
    TShortRect wavy = window;
    if (IsWavyVerticalLineRect(wavy))
        return 0;

    // 5.
    const int c = p.nMax;
    entry.nLeft = std::int16_t(xj);
    entry.nTop = std::int16_t(top);
    entry.nRight = std::int16_t(xj + wj);
    entry.nBottom = std::int16_t(top + c);

    // 6.
    const int Hh = p.Height();
    if (c < Hh / 4 || p.nMin > c / 2 || (p.nMean > 2 * p.nMin && p.nMean > 3 * c / 4)
        || (m_nDpi > 192 && c < Hh / 2 + Hh / 8))
        return 0;
    auto count = [&](int x) { return p.At(x - p.left); };

    // 7. A stroke filling the gap.
    if (Hh - c < Hh / 4) {
        int n = 0;
        for (int x = xj + 1; x < p.right && count(x) > c / 2; ++x)
            ++n;
        for (int x = xj; x >= p.left && count(x) > c / 2; --x)
            ++n;
        const int I = std::max(2 * u, 4);
        if (n <= I)
            return 2;
        if (n <= 2 * I + std::max(u, 3))
            return 4;
        return 0;
    }

    // 8. A shorter stroke.
    if (c - 4 * u < 2 * u)
        return 0;
    int n = 0, nHalf = 0, nTall = 0;
    auto tally = [&](int x) {
        const int v = count(x);
        ++n;
        if (v > c / 2)
            ++nHalf;
        if (v > c - 2 * u)
            ++nTall;
    };
    for (int x = xj + 1; x < p.right && count(x) > 2 * u; ++x)
        tally(x);
    for (int x = xj; x >= p.left && count(x) > 2 * u; --x)
        tally(x);
    if (n - nTall > u || std::abs(nHalf - n) + std::abs(nTall - nHalf) + std::abs(nTall - n) > 2 * u)
        return 5;
    int result = 0;
    if (nTall > 2 * u) {
        auto inRange = [&](int v) { return v > 2 * u && v <= 4 * u; };
        if (!inRange(n) || !inRange(nHalf) || !inRange(nTall))
            return 6;
        result = 2;
    } else {
        if (nHalf > 2 * u || n > 2 * u)
            return 6;
        result = 1;
    }
    if (wj > 4 * u)
        result = 3;
    return result;
}

bool CRecogPage::CrossesBothStaves(
    int nLeft, int nWidth, const TStaffLineSample& upper, const TStaffLineSample& lower)
{
    // A stem, a beam's end or a bracket's hook beside a barline upsets the even sides the gap test
    // asks for, but no stem runs unbroken from the top line of one staff to the bottom line of the
    // next.
    const int top = upper.anY[0];
    const int bottom = TStaffTrace::BottomLineY(lower) + 1;
    if (bottom - top <= 0 || bottom - top >= kBarScratchWords)
        return false;
    const TBarProfile rows = BarRowProfile(nLeft - 1, top, nLeft + nWidth + 1, bottom, BarScratch(3));
    if (rows.n != bottom - top)
        return false;
    int empty = 0;
    for (int y = 0; y < rows.n; ++y)
        empty += rows.At(y) == 0 ? 1 : 0;
    const int allowed = std::max(1, m_nUnit / 2);
    if (empty <= allowed)
        return true;
    // A dynamic or a lyric in the gap may cut the barline there: it still runs unbroken through
    // both staves and reaches from each of them into the gap, over half the gap together.
    const int gapTop = TStaffTrace::BottomLineY(upper) - top;
    const int gapBottom = lower.anY[0] - top;
    if (gapBottom - gapTop <= 0)
        return false;
    auto emptyIn = [&](int from, int to) {
        int n = 0;
        for (int y = std::max(0, from); y < std::min(rows.n, to); ++y)
            n += rows.At(y) == 0 ? 1 : 0;
        return n;
    };
    if (emptyIn(0, gapTop) > allowed || emptyIn(gapBottom, rows.n) > allowed)
        return false;
    int down = 0, up = 0;
    while (gapTop + down < gapBottom && rows.At(gapTop + down) != 0)
        ++down;
    while (gapBottom - 1 - up > gapTop + down && rows.At(gapBottom - 1 - up) != 0)
        ++up;
    const int s = std::max<int>(2 * m_nUnit, lower.nLines >= 2 ? lower.anY[1] - lower.anY[0] : 0);
    // One piece reaches well into the gap; the other may stop short of it, where the dynamic
    // stands against the staff it is drawn beside.
    if (std::max(down, up) < s || down + up < (gapBottom - gapTop) / 2)
        return false;
    // A barline's cut ends are bare; a stem's free end carries its heads or its beam, as where a
    // chord's stem down from one staff meets a beamed stem up from the next. A hairline crossing
    // at the end (a tuplet bracket's, a hairpin's) is no head and no beam: an end is bare while
    // no more than a hairline's rows of its last two units are wider than the line.
    const int u = std::max<int>(1, m_nUnit);
    auto bare = [&](int from, int to) {
        if (to <= from)
            return true; // no piece in the gap: nothing there carries a head or a beam
        const TBarProfile end
            = BarRowProfile(nLeft - s, top + from, nLeft + nWidth + s, top + to, BarScratch(3));
        if (end.n <= 0)
            return false;
        int wide = 0;
        for (int y = 0; y < end.n; ++y)
            wide += end.At(y) > nWidth + 2 + u ? 1 : 0;
        return wide <= u / 2;
    };
    return bare(gapTop + down - std::min(down, 2 * u), gapTop + down)
        && bare(gapBottom - up, gapBottom - up + std::min(up, 2 * u));
}

namespace {

// Run per rise of a staff: columns per row of rise along its top line.
int RunPerRise(const TStaffTrace& staff, bool bTop)
{
    const int L = staff.nLastX - staff.nFirstX;
    const int r = staff.LastSample().anY[0] - staff.aSample[0].anY[0];
    if (r == 0)
        return bTop ? 0 : 32767;
    return (L + std::abs(r >> 1)) / r;
}

// How far a bar of a staff below the top lies from where the top staff's frame puts it.
int ConnectorShift(const TStaffTrace& staff, int skewMode, int nLeft, int nTop, int v)
{
    if (skewMode == 1) {
        const int r = staff.nRunPerRise;
        return r == 0 ? 0 : -((std::abs(r >> 1) + (nTop - v)) / r);
    }
    const int span = staff.nLastX - staff.nFirstX;
    if (span == 0)
        return 0;
    return (std::max(0, staff.nLastX - nLeft) * staff.nShiftLeft
               + std::max(0, nLeft - staff.nFirstX) * staff.nShiftRight)
        / span;
}

} // namespace

void CRecogPage::MergeSystemConnectors()
{
    if (!m_pStaffParams || !m_pBarTable2)
        return;
    TStaffParamTable& table = *m_pStaffParams;
    const int count = table.StaffCount();
    const int u = m_nUnit;
    int f = 0;
    while (f < count - 1) {
        int end = f + 1;
        while (end < count && (table.aStaff[end].nLeftFlags & STAFF_JOINED_PREVIOUS))
            ++end;
        TStaffTrace& topStaff = table.aStaff[f];
        // 1. The top staff.
        topStaff.nShiftLeft = 0;
        topStaff.nShiftRight = 0;
        topStaff.nSkewMode = 2;
        topStaff.nRunPerRise = RunPerRise(topStaff, true);
        // 2-3. Shifts of the staves below against it.
        int bl = 0, br = 0, lPos = 0, lNeg = 0, rPos = 0, rNeg = 0;
        int prevLeft = 0, prevRight = 0;
        std::vector<int> cursor(std::size_t(end - f), 0);
        for (int t = f + 1; t < end; ++t) {
            TStaffTrace& staff = table.aStaff[t];
            BarBlockB(t)[0].nTop = 1;
            cursor[std::size_t(t - f)] = 1;
            staff.nShiftLeft = staff.nFirstX - topStaff.nFirstX;
            staff.nShiftRight = staff.nLastX - topStaff.nLastX;
            staff.nRunPerRise = RunPerRise(staff, false);
            const int dl = t == f + 1 ? 0 : prevLeft - staff.nShiftLeft;
            const int dr = t == f + 1 ? 0 : prevRight - staff.nShiftRight;
            prevLeft = staff.nShiftLeft;
            prevRight = staff.nShiftRight;
            bl = std::max(bl, std::abs(dl));
            br = std::max(br, std::abs(dr));
            lPos += dl > 0;
            lNeg += dl < 0;
            rPos += dr > 0;
            rNeg += dr < 0;
            if (std::abs(dl) >= 2 * u || std::abs(dr) >= 2 * u)
                topStaff.nSkewMode = 1;
        }
        const int q = std::max(1, end / 4);
        if ((lPos > q && lNeg > q && bl > 2 * u) || (rPos > q && rNeg > q && br > 2 * u))
            topStaff.nSkewMode = 1;
        // 4.
        const int tolerance = end - f >= 3 ? u + u / 2 : u;
        const int v = topStaff.aSample[0].anY[0] - u;
        const int mode = topStaff.nSkewMode;
        // 5-6. Merge in ascending projected column.
        TBarEntry* topBlock = BarBlockB(f);
        int appended = 0;
        bool haveLast = false;
        int lastX = 0;
        while (true) {
            int bestStaff = -1, bestX = 0;
            for (int t = f + 1; t < end; ++t) {
                const TStaffTrace& staff = table.aStaff[t];
                const TBarEntry* block = BarBlockB(t);
                int& c = cursor[std::size_t(t - f)];
                const int n = std::min<int>(block[0].nLeft, kBarEntriesPerStaff);
                while (c < n) {
                    const TBarEntry& e = block[c];
                    if (e.nRight < staff.nFirstX || e.nKind == 0) {
                        ++c;
                        continue;
                    }
                    const int x = e.nLeft - ConnectorShift(staff, mode, e.nLeft, e.nTop, v);
                    if ((haveLast && std::abs(x - lastX) <= tolerance)
                        || (bestStaff >= 0 && std::abs(x - bestX) <= tolerance)) {
                        ++c;
                        continue;
                    }
                    if (bestStaff < 0 || x < bestX) {
                        bestStaff = t;
                        bestX = x;
                    }
                    break;
                }
            }
            if (bestStaff < 0 || appended + 1 >= kBarEntriesPerStaff)
                break;
            const TStaffTrace& staff = table.aStaff[bestStaff];
            int& c = cursor[std::size_t(bestStaff - f)];
            TBarEntry copy = BarBlockB(bestStaff)[c];
            ++c;
            const int D = ConnectorShift(staff, mode, copy.nLeft, copy.nTop, v);
            const int dy = v - copy.nTop;
            copy.nTop = std::int16_t(v);
            copy.nBottom = std::int16_t(copy.nBottom + dy);
            copy.nLeft = std::int16_t(copy.nLeft - std::abs(D));
            copy.nRight = std::int16_t(copy.nRight + std::abs(D));
            copy.nKind = BAR_THICK;
            if (appended > 0 && copy.nLeft - topBlock[appended].nLeft < 8 * u) {
                if (D < 0)
                    topBlock[appended].Offset(-u);
                else if (D > 0)
                    copy.Offset(u);
            }
            topBlock[++appended] = copy;
            haveLast = true;
            lastX = bestX;
        }
        // 7.
        topBlock[0].nTop = std::int16_t(appended);
        if (appended > 0)
            topBlock[0].nLeft = std::int16_t(appended + 1);
        f = end;
    }
}

} // namespace qm
