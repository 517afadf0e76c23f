// System braces: the curved outline left of a piano system's staves. Each staff's left area and
// each gap between joined staves is split into the column stretches where ink fills (nearly) its
// height; the stretches' widths and places and the shape of their left edges tell a brace.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace qm {

// Going left from entry nStart - 1: the stretches where the profile reaches the level, each bound
// moved outwards to where the profile stops falling. A stretch that runs into the window's left
// end is discarded.
TEdgePairs CRecogPage::SplitEdgeProfile(const std::int16_t* v, int nStart, int nLevel)
{
    TEdgePairs out;
    int x = nStart - 1;
    while (x >= 0 && out.n < TEdgePairs::kMaxPairs) {
        while (x >= 0 && v[x] < nLevel)
            --x;
        if (x < 0)
            break;
        int b = x + 1;
        while (x >= 0 && v[x] >= nLevel)
            --x;
        int a = x + 1;
        if (x < 0)
            break; // ran past the left end
        while (a > 0 && v[a - 1] < v[a] && 2 * v[a - 1] <= v[a] + (a >= 2 ? v[a - 2] : 0))
            --a;
        while (b < nStart && v[b] < v[b - 1] && (b + 1 >= nStart || 2 * v[b] <= v[b - 1] + v[b + 1]))
            ++b;
        out.pair[std::size_t(out.n++)] = { a, b };
        x = a - 1;
    }
    return out;
}

int CRecogPage::IsBraceProfile(int nRows, const std::int16_t* pEdge) const
{
    if (nRows < 3)
        return 0;
    float a = 0, b = 0, r = 0;
    const int fitted = m_rle.FitLine(pEdge, nRows, a, b, r);
    if (fitted > nRows / 4 && a > -0.5f && a < -0.1f) {
        if ((std::fabs(b - pEdge[1]) < 4 && r < 4) || std::fabs(b - pEdge[1]) + r < 8)
            return 1;
    }
    float a2 = 0, a1 = 0, a0 = 0, r2 = 0;
    const int fitted2 = m_rle.FitParabola(pEdge, nRows, a2, a1, a0, r2);
    return (fitted2 > nRows / 4 && (fitted <= 0 || r2 < r) && a2 > 0 && a2 < 0.05f && a1 > -1.2f
               && a1 < -0.12f && a0 > 10 && a0 < 40)
        ? 1
        : 0;
}

int CRecogPage::IsBraceProfileInStaff(int nRows, const std::int16_t* pEdge) const
{
    if (nRows < 3)
        return 0;
    float a = 0, b = 0, r = 0;
    const int fitted = m_rle.FitLine(pEdge, nRows, a, b, r);
    if (fitted > nRows / 4 && a > -0.55f && a < -0.1f) {
        if ((std::fabs(b - pEdge[1]) < 4 && r < 4) || std::fabs(b - pEdge[1]) + r < 8)
            return 1;
    }
    float a2 = 0, a1 = 0, a0 = 0, r2 = 0;
    const int fitted2 = m_rle.FitParabola(pEdge, nRows, a2, a1, a0, r2);
    return (fitted2 > nRows / 4 && (fitted <= 0 || r2 < r) && a2 > 0 && a2 < 0.05f && a1 > -1.2f && a1 < -0.2f
               && a0 > 10 && a0 < 30)
        ? 1
        : 0;
}

namespace {

// Per row of [top, bottom): 1 + the column of the first ink in [left, right) counted from left,
// 0 when the row has none there.
int LeftEdgeProfile(
    const CRleImage& rle, int left, int top, int right, int bottom, std::int16_t* pOut, int nCapacity)
{
    const int rows = std::min(bottom - top, nCapacity);
    for (int i = 0; i < rows; ++i) {
        int x = left, end = 0;
        const int kind = rle.GetRunInRow(x, end, top + i);
        const int ink = kind == 0 ? std::max(x, left) : end;
        pOut[i] = std::int16_t(ink < right ? ink - left + 1 : 0);
    }
    return std::max(rows, 0);
}

// How far the left edge reaches further left in the middle quarter of the rows than at the two
// outer quarters (medians, so stray ink does not count); 0 with too few inked rows.
int LeftEdgeBulge(const std::int16_t* pEdge, int nRows)
{
    auto median = [&](int from, int to) {
        std::array<std::int16_t, kBarScratchWords> values {};
        int n = 0;
        for (int i = std::max(from, 0); i < std::min(to, nRows); ++i) {
            if (pEdge[i] > 0)
                values[std::size_t(n++)] = pEdge[i];
        }
        if (n == 0)
            return -1;
        std::nth_element(values.begin(), values.begin() + n / 2, values.begin() + n);
        return int(values[std::size_t(n / 2)]);
    };
    const int q = nRows / 4;
    const int top = median(0, q);
    const int middle = median(nRows / 2 - q / 2, nRows / 2 + q / 2 + 1);
    const int bottom = median(nRows - q, nRows);
    if (q < 2 || top < 0 || middle < 0 || bottom < 0)
        return 0;
    return (top + bottom) / 2 - middle;
}

} // namespace

void CRecogPage::FindSystemBraces()
{
    if (!m_pStaffParams)
        return;
    TStaffParamTable& table = *m_pStaffParams;
    const int u = m_nUnit;
    const int count = table.StaffCount();
    std::int16_t* profile = BarScratch(0);
    std::int16_t* edge = BarScratch(1);
    bool previousResult = false;
    for (int l = 0; l < count; ++l) {
        TStaffTrace& staff = table.aStaff[l];
        table.SetCurrent(l);
        staff.nBraceFlags = 0;
        staff.nLeftKind = 0;
        staff.nBraceFlags2 = 0;
        staff.nBarWork = 0;
        const TStaffLineSample& first = staff.aSample[0];
        const int H = TStaffTrace::BottomLineY(first) - first.anY[0];
        const int x = first.nX;
        // 1-3. The staff's left area.
        bool staffResult = false;
        {
            const TBarProfile p
                = BarColumnProfile(x - H, first.anY[0], x + u, TStaffTrace::BottomLineY(first), profile);
            const TEdgePairs pairs = SplitEdgeProfile(p.v, p.n, H - (H + 4) / 8);
            for (int q = pairs.n - 1; q >= 0 && !staffResult && p.n > 0; --q) {
                const auto [a, b] = pairs.pair[std::size_t(q)];
                const int rows
                    = LeftEdgeProfile(m_rle, p.left + a, p.top, p.left + b, p.bottom, edge, kBarScratchWords);
                staffResult = IsBraceProfileInStaff(rows, edge) != 0;
            }
            if (!staffResult && pairs.n > 1) {
                const TEdgePairs again
                    = SplitEdgeProfile(p.v, pairs.pair[std::size_t(pairs.n - 1)].second, (H + 2) / 4);
                if (again.n > 0) {
                    const auto [a, b] = again.pair[0];
                    const int rows = LeftEdgeProfile(
                        m_rle, p.left + a, p.top, p.left + b, p.bottom, edge, kBarScratchWords);
                    staffResult = IsBraceProfileInStaff(rows, edge) != 0;
                }
            }
        }
        // 4-6. The gap above a staff joined to the one above.
        if (l >= 1 && (staff.nLeftFlags & STAFF_JOINED_PREVIOUS)) {
            TStaffTrace& above = table.aStaff[l - 1];
            const TStaffLineSample& aboveFirst = above.aSample[0];
            const int Ha = TStaffTrace::BottomLineY(aboveFirst) - aboveFirst.anY[0];
            const int X = std::max(x, aboveFirst.nX);
            const int top = TStaffTrace::BottomLineY(aboveFirst) + u;
            const int bottom = first.anY[0] - u;
            const TBarProfile p = BarColumnProfile(X - std::max(H, Ha), top, X + u, bottom, profile);
            const int gapH = p.Height();
            const TEdgePairs pairs
                = p.n > 0 ? SplitEdgeProfile(p.v, p.n, gapH - (gapH + 4) / 8) : TEdgePairs {};
            bool gapResult = false;
            for (int q = pairs.n - 1; q >= 0 && !gapResult; --q) {
                const auto [a, b] = pairs.pair[std::size_t(q)];
                const int rows
                    = LeftEdgeProfile(m_rle, p.left + a, p.top, p.left + b, p.bottom, edge, kBarScratchWords);
                gapResult = IsBraceProfile(rows, edge) != 0;
            }
            // 5. Brace flags from the gap's stretches: a narrow stretch left of both staff starts,
            // or next to the system line there. A brace is thinner than the gap is high, so when
            // no stretch fills the gap the split is repeated at a quarter of its height; and a
            // straight stroke (a bracket) is not a brace: the stretch's left edge must curve.
            const int m = above.nFirstX;
            const int f = staff.nFirstX;
            const int Q = std::max((H + 2) / 4, (Ha + 2) / 4);
            auto nearStart = [&](int c) { return std::abs(c - m) <= u || std::abs(c - f) <= u; };
            auto braceStretch = [&](const TEdgePairs& found, int& bl, int& br) {
                if (found.n == 0)
                    return false;
                const int a = p.left + found.pair[0].first;
                const int b = p.left + found.pair[0].second;
                if (!nearStart(a) && !nearStart(b)) {
                    bl = a;
                    br = b;
                    return b < m && b < f && b - a > 0 && b - a <= Q;
                }
                if (found.n < 2)
                    return false;
                bl = p.left + found.pair[1].first;
                br = p.left + found.pair[1].second;
                return a - br <= Q && br - bl > 0 && br - bl <= Q;
            };
            int bl = 0, br = 0;
            bool brace = braceStretch(pairs, bl, br);
            if (!brace && p.n > 0)
                brace = braceStretch(SplitEdgeProfile(p.v, p.n, (gapH + 2) / 4), bl, br);
            if (brace) {
                const int rows = LeftEdgeProfile(m_rle, p.left, p.top, br, p.bottom, edge, kBarScratchWords);
                brace = LeftEdgeBulge(edge, rows) >= u;
            }
            if (brace) {
                above.nBraceFlags |= STAFF_JOINED_NEXT;
                staff.nBraceFlags |= STAFF_JOINED_PREVIOUS;
            }
            if (previousResult && staffResult && gapResult) {
                above.nBraceFlags2 |= STAFF_JOINED_NEXT;
                staff.nBraceFlags2 |= STAFF_JOINED_PREVIOUS;
            }
        }
        previousResult = staffResult;
    }
}

} // namespace qm
