// The hollow-head tests of the note tracer: fitting a candidate to one head and deciding whether
// it is a hollow head (a line through it, the hole, crossings, moments, ledger lines).
#include "recognition/detect/notetracer.h"

#include "recognition/analysis/regionmoments.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/ledgerlines.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace qm {

namespace {

// The white run of row y around x strictly inside the columns: true with its ends.
bool HollowGapInside(const CRleImage& rle, int x, int y, int left, int right, int& start, int& end)
{
    start = x;
    end = x;
    return rle.GetRunInRow(start, end, y) == 1 && start > left && end < right;
}

} // namespace

int CNoteTracer::TestCandidate(const CRect& C, const TLocStaveParams& params)
{
    const double s = Spacing();
    if (!m_pRle || s <= 0)
        return 0;
    // 1.
    m_bLineMode = FindLineThrough(C);
    // 2. A white inner row rejects.
    if (C.Height() > 2) {
        // The top and bottom rows are left out, so a box one row too high or too low is not
        // rejected for a white edge row.
        TShortRect rows { std::int16_t(C.left), std::int16_t(C.top + 1), std::int16_t(C.right),
            std::int16_t(C.bottom - 1) };
        m_pRle->ClipShortRect(rows);
        if (rows.Width() <= 0 || rows.Height() <= 0)
            return 0;
        // The first white row decides: the rows after it are not counted.
        const std::int16_t* rec = m_pRle->FindRowRecord(rows.top, m_pRle->m_pRows);
        for (int y = rows.top; y < rows.bottom; ++y, rec += rec[RLE_REC_LENGTH]) {
            if (!rec || CRleImage::CountInkInRange(rows.left, rows.right, rec) == 0)
                return 0;
        }
    }
    // 3.
    m_nHoleWidth = -1;
    m_nHoleHeight = -1;
    // The hole's measure centres the box on the column of a line's hole; the later steps judge that
    // box. Off a line the box stays as it is, and the hole is measured only for a candidate that
    // reaches the shape tests, few of the many tried.
    CRect measured = C;
    if (m_bLineMode)
        MeasureHole(measured);
    // 4.
    const int p = GetStaffPosition(measured);
    m_nCurrentPosition = p;
    // A position already in m_aPositions is refused, so a second box around the same head does not
    // count as another head.
    for (int i = 0; i < m_nCount; ++i) {
        if (m_aPositions[i] == p)
            return 0;
    }
    // 5.
    m_nWidth = measured.Width();
    m_nHeight = measured.Height();
    m_nResult = 0;
    m_nCrossings = CountCrossings(measured);
    // 6.
    if (p >= kLowestPosition && p <= kHighestPosition && m_nCrossings < 3) {
        // In line mode the hole was already measured in step 3, and measuring again would add to
        // the heights kept in the members.
        if (!m_bLineMode)
            MeasureHole(measured);
        TRegionMoments moments(m_pRle);
        moments.Compute(measured);
        const double m20 = moments.CentralMoment(2, 0);
        const double m02 = moments.CentralMoment(0, 2);
        const double m11 = moments.CentralMoment(1, 1);
        // The sum of the second moments measures the spread of the ink, and the root is the
        // difference between its long and short axes. With m20 = 0.20, m02 = 0.14 and m11 = 0.05
        // the spread is 0.34 and the elongation about 0.117, which is inside the line mode limits.
        m_dSpread = m20 + m02;
        m_dElongation = std::sqrt((m20 - m02) * (m20 - m02) + 4 * m11 * m11);
        const double t = m_dSpread;
        const double o = m_dElongation;
        const bool bHeld = m_nCount > 0;
        const double hh = m_nHoleHeight / s;
        const double hw = m_nHoleWidth / s;
        const double w = m_nWidth / s;
        const double h = m_nHeight / s;
        // Sizes are compared in staff spacings, and the odd hundredths let the round values
        // through: at a spacing of 20 the hole may be 10 to 20 pixels high.
        bool bPass = hh > 0.49 && hh < 1.01;
        bPass = bPass && (m_bLineMode || m_nMeanHoleWidth > 3) && m_dRising < 0.4;
        bPass = bPass && hw > 0.24 && hw < 0.91;
        bPass = bPass && w > (m_bLineMode ? 1.3 : 1.33) - 0.01 && w < 2.51;
        bPass = bPass && h > 0.49 && h < 1.51;
        // On a line, an elongation from 0.205 up to 0.23 passes only when another head is already
        // held.
        if (m_bLineMode)
            bPass = bPass && t > 0.24 && t < 0.37
                && ((o > 0.06 && o < 0.205) || (o > 0.2 && o < 0.23 && bHeld));
        else
            bPass = bPass && t > 0.31 && t < 0.422
                && ((o > 0.02 && o < 0.236) || (o > 0.2 && o < 0.23 && (bHeld || p == 127)));
        if (bPass)
            m_nResult = CheckLedgerLines(measured, params);
    }
    // 7.
    if (!m_nResult)
        return 0;
    // Running means over the accepted heads: a mean height of 18 after two heads and a new one of
    // 21 give 18 * 2 / 3 + 21 / 3 = 19. The measured box is used, which MeasureHole may have
    // narrowed.
    const double k = m_nAccepted;
    m_dMeanHeight = m_dMeanHeight * k / (k + 1) + measured.Height() / (k + 1);
    m_dMeanWidth = m_dMeanWidth * k / (k + 1) + measured.Width() / (k + 1);
    ++m_nAccepted;
    return m_nResult;
}

bool CNoteTracer::FindLineThrough(const CRect& C)
{
    // The search goes outward from the middle over a quarter of the height, the upper row before
    // the lower one at each distance. The first covered row decides, even when its line then turns
    // out to lie too far off; a box lower than 4 rows has no row to try.
    const int ym = (C.top + C.bottom) / 2;
    for (int i = 0; i < C.Height() / 4; ++i) {
        int start = 0;
        int dir = 0;
        if (IsRowCovered(ym - i, C.left, C.right)) {
            start = ym - i;
            dir = -1;
        } else if (IsRowCovered(ym + i, C.left, C.right)) {
            start = ym + i;
            dir = 1;
        } else {
            continue;
        }
        // Covered rows are followed on in the direction of the search only, and m_nLineY becomes
        // the middle of that stretch.
        int further = 0;
        while (further < C.Height() && IsRowCovered(start + dir * (further + 1), C.left, C.right))
            ++further;
        m_nLineY = start + dir * (further / 2);
        // The line must be at least as near to the middle as to the closer edge. For rows 40 to 60
        // a line at 46 passes (4 against 6), while one at 44 fails (6 against 4).
        return std::abs(m_nLineY - ym) <= std::min(m_nLineY - int(C.top), int(C.bottom) - m_nLineY);
    }
    return false;
}

void CNoteTracer::MeasureHole(CRect& C)
{
    if (!m_pRle)
        return;
    const double s = Spacing();
    int gs = 0, ge = 0;
    if (!m_bLineMode) {
        m_nHoleWidth = MeasureHoleWidth(C, gs, ge);
        int top = 0, bottom = 0;
        m_nHoleHeight = MeasureHoleHeight(C, top, bottom, m_dRising);
        const int xc = (C.left + C.right) / 2;
        // A wide inner gap in the row below the top one or in the last row means the outline is
        // open there; the width of -1 then fails the hole test of TestCandidate.
        for (int y : { int(C.top) + 1, int(C.bottom) - 1 }) {
            int start = 0, end = 0;
            if (HollowGapInside(*m_pRle, xc, y, C.left, C.right, start, end) && end - start > 0.4 * C.Width())
                m_nHoleWidth = -1;
        }
        return;
    }
    const int t7 = m_trace.nLineThickness;
    // T is the longest column run still taken for the line: 9 for small thickness values, 10 for a
    // value of 40.
    const int T = t7 / 5 < 7 ? 9 : t7 / 5 + 2;
    const int xc = (C.left + C.right) / 2;
    bool bUpper = false, bLower = false;
    double rUpper = 0.0, rLower = 0.0;
    int nLineRun = 0;
    // Columns are tried from the centre outward, right and left in turn, until a hole part is
    // found both above and below the line. The two parts may come from different columns.
    for (int k = 0; xc + k < C.right && !(bUpper && bLower); ++k) {
        for (int x : { xc + k, xc - 1 - k }) {
            if (bUpper && bLower)
                break;
            if (x < C.left || x >= C.right)
                continue;
            // The line's run in this column.
            int start = m_nLineY, end = m_nLineY;
            int kind = m_pRle->GetRunInColumn(x, start, end);
            // The line can lie a little off m_nLineY in this column, so the ink below the white
            // run is tried first, then the row above; a column with neither is passed over.
            if (kind != 0) {
                int below = end;
                int belowEnd = end;
                if (below < C.bottom && m_pRle->GetRunInColumn(x, below, belowEnd) == 0) {
                    start = below;
                    end = belowEnd;
                } else {
                    start = m_nLineY - 1;
                    end = start;
                    if (m_pRle->GetRunInColumn(x, start, end) != 0)
                        continue;
                }
            }
            // A run that is too thick, or that touches the top or bottom of the box, belongs to
            // the outline rather than to the line.
            if (end - start > T || start <= C.top || end >= C.bottom)
                continue;
            nLineRun = end - start;
            for (int side = 0; side < 2; ++side) {
                bool& bFound = side == 0 ? bUpper : bLower;
                if (bFound)
                    continue;
                int hs = side == 0 ? start - 1 : end;
                int he = hs;
                if (m_pRle->GetRunInColumn(x, hs, he) != 1)
                    continue;
                // A white run that leaves the box is open background, not an enclosed part of the
                // hole.
                if (side == 0 ? hs < C.top : he > C.bottom)
                    continue;
                bFound = true;
                // Symmetric about the column.
                const int dl = x - C.left;
                const int dr = C.right - 1 - x;
                if (dl > dr)
                    C.left = x - dr;
                else
                    C.right = x + dl + 1;
                const CRect hole(C.left, hs, C.right, he);
                m_nHoleWidth = std::max(m_nHoleWidth, MeasureHoleWidth(hole, gs, ge));
                int top = 0, bottom = 0;
                double r = 0.0;
                const int u = MeasureHoleHeight(hole, top, bottom, r);
                // A very low part has too few rows for its slope to mean anything, so its rising
                // share is dropped.
                if (u < 0.3 * s)
                    r = 0.0;
                (side == 0 ? rUpper : rLower) = r;
                // One part taller than 0.8 spacings, or none at all, ends the measure with height
                // 0, which TestCandidate rejects.
                if (u / s > 0.8 || u == 0) {
                    m_nHoleHeight = 0;
                    m_dRising = std::max(rUpper, rLower);
                    return;
                }
                m_nHoleHeight = std::max(m_nHoleHeight, 0) + u;
            }
        }
    }
    // The line covers the rows between the two parts, so its run is added: parts of 6 and 5 with a
    // line run of 3 make a hole 14 high.
    if (bUpper && bLower)
        m_nHoleHeight += nLineRun;
    m_dRising = std::max(rUpper, rLower);
}

int CNoteTracer::MeasureHoleWidth(const CRect& R, int& nGapStart, int& nGapEnd)
{
    // Reset on each call, so in line mode the mean describes just the last part measured;
    // TestCandidate reads it off a line only.
    m_nMeanHoleWidth = 0;
    nGapStart = nGapEnd = 0;
    if (!m_pRle || R.Width() <= 0 || R.Height() <= 0)
        return 0;
    const int xc = (R.left + R.right) / 2;
    int ym = (R.top + R.bottom) / 2;
    // With three rows or more, the middle row is kept off the first and the last row.
    if (R.top + 1 <= R.bottom - 2)
        ym = std::min(std::max(ym, int(R.top) + 1), int(R.bottom) - 2);
    // The ink runs through the middle row, from the centre to the right, give the rows of the
    // head's right side. The band [f, e) grows while the runs grow and ends at a run strictly
    // inside it: 40-50 and 38-52 make 38-52, and 41-49 then stops the loop.
    int f = 0, e = 0;
    bool bBand = false;
    for (int x = xc; x < R.right; ++x) {
        int start = ym, end = ym;
        if (m_pRle->GetRunInColumn(x, start, end) != 0)
            continue;
        if (bBand && start > f && end < e)
            break;
        f = bBand ? std::min(f, start) : start;
        e = bBand ? std::max(e, end) : end;
        bBand = true;
    }
    if (!bBand || e <= f)
        return 0;
    int nWidest = 0, nSum = 0, nShortLeft = 0;
    for (int y = f; y < e; ++y) {
        int start = xc, end = xc;
        if (m_pRle->GetRunInRow(start, end, y) != 1)
            continue;
        const int width = end - start;
        nSum += width;
        if (width > nWidest) {
            nWidest = width;
            nGapStart = start;
            nGapEnd = end;
        }
        // The ink just left of the gap is the hole's left wall. More than five rows with a wall
        // under 5 pixels make the result 0, as a head's side is thicker than that.
        int bs = start - 1, be = start - 1;
        if (start > 0 && m_pRle->GetRunInRow(bs, be, y) == 0 && be - bs < 5)
            ++nShortLeft;
    }
    // Rows of the band without white at the centre column count as width 0 in this mean.
    m_nMeanHoleWidth = nSum / (e - f);
    return nShortLeft > 5 ? 0 : nWidest;
}

int CNoteTracer::MeasureHoleHeight(const CRect& R, int& nTop, int& nBottom, double& dRising) const
{
    nTop = nBottom = 0;
    dRising = 1.0;
    if (!m_pRle)
        return 0;
    const int xc = (R.left + R.right) / 2;
    int y = (R.top + R.bottom) / 2;
    // Going down from the middle row finds the first row that is not ink at the centre column.
    // When the box ends first, the result is 0 and dRising keeps its failing value of 1.
    while (IsInk(xc, y)) {
        if (++y >= R.bottom)
            return 0;
    }
    int gs = xc, ge = xc;
    m_pRle->GetRunInRow(gs, ge, y);
    int nTallest = 0, nRising = 0, nPrevStart = 0;
    for (int x = gs; x < ge; ++x) {
        int start = y, end = y;
        if (m_pRle->GetRunInColumn(x, start, end) != 1)
            continue;
        // Counts the columns where the hole's upper edge climbs towards the right, compared before
        // clipping to the box; 3 climbs over a gap of 10 columns give dRising = 0.3.
        if (x > gs && start < nPrevStart)
            ++nRising;
        nPrevStart = start;
        start = std::max(start, int(R.top));
        end = std::min(end, int(R.bottom));
        if (end - start > nTallest) {
            nTallest = end - start;
            nTop = start;
            nBottom = end;
        }
    }
    dRising = ge > gs ? double(nRising) / (ge - gs) : 1.0;
    return nTallest;
}

int CNoteTracer::CountCrossings(const CRect& C) const
{
    if (!m_pRle)
        return 0;
    const int ym = (C.top + C.bottom) / 2;
    const int xc = (C.left + C.right) / 2;
    // A column run of up to a fifth of the spacing is treated as a thin line, not as a side of the
    // head.
    const int l = int(0.2 * Spacing());
    auto countRow = [&](int y, bool bMiddle) {
        int count = 0;
        for (int x = C.left; x < C.right;) {
            int start = x, end = x;
            const int kind = m_pRle->GetRunInRow(start, end, y);
            // Without this stop, a run that does not advance would loop forever.
            if (end <= x)
                break;
            // A lone white pixel inside the box does not cut an ink run: a speck of noise would
            // otherwise split a line or a side into two crossings.
            while (kind == 0 && end + 1 < C.right) {
                int gapStart = end, gapEnd = end;
                if (m_pRle->GetRunInRow(gapStart, gapEnd, y) != 1 || gapEnd - gapStart != 1)
                    break;
                int inkStart = gapEnd, inkEnd = gapEnd;
                if (m_pRle->GetRunInRow(inkStart, inkEnd, y) != 0 || inkEnd <= gapEnd)
                    break;
                end = inkEnd;
            }
            start = std::max(start, int(C.left));
            end = std::min(end, int(C.right));
            x = end;
            if (kind != 0)
                continue;
            const int w = end - start;
            const int column = ColumnRunLength((start + end) / 2, y);
            // In the outer rows a run counts when it is wider than 2 pixels or taller than a line.
            // The middle row is stricter: the run must be wide, and on a line also taller than the
            // line, so the line itself is not counted.
            if (!bMiddle) {
                if (w > 2 || column > l)
                    ++count;
                continue;
            }
            if (w <= 2 || (m_bLineMode && column <= l))
                continue;
            // The outer edge of the run is compared. In a box from 10 to 40 with its centre at 25,
            // a run from 28 to 31 has 31 as its edge, 6 from the centre but 9 from the side, so
            // the middle is filled; 9 is above the limit of 3 in TestCandidate.
            const int ref = start > xc ? end : start;
            const int d = std::abs(ref - xc);
            if (d < std::abs(ref - int(C.left)) && d < std::abs(ref - int(C.right)))
                return 9;
            ++count;
        }
        return count;
    };
    const int c1 = countRow((C.top + ym) / 2, false);
    if (c1 >= 3)
        return c1;
    const int c2 = countRow(ym, true);
    if (c2 > 2)
        return c2;
    const int c3 = countRow((ym + C.bottom) / 2, false);
    return std::max(c1, std::max(c2, c3));
}

int CNoteTracer::CheckLedgerLines(const CRect& C, const TLocStaveParams& params)
{
    const int p = m_nCurrentPosition;
    m_nFoundLedgers = 0;
    m_nExpectedLedgers = 0;
    if (p >= 128 && p <= 136)
        return 1;
    const bool bAbove = p > 136;
    const int k = bAbove ? p - 136 : 128 - p;
    const double s = Spacing();
    const TStaffLineSample lines = LinesAt((C.left + C.right) / 2);
    const int n = std::max(1, std::min(int(lines.nLines), 5));
    // The window reaches from the head to half a spacing short of the outer staff line, so the
    // staff line is not taken for a ledger line.
    CRect W = C;
    const int grow = int(0.1 * C.Width());
    W.left -= grow;
    W.right += grow;
    if (bAbove) {
        W.bottom = int(lines.anY[0] - 0.5 * s);
        W.top += int(0.3 * s);
    } else {
        W.top = int(lines.anY[n - 1] + 0.5 * s);
        W.bottom -= int(0.3 * s);
    }
    TLedgerLines found;
    int nFound = 0;
    if (m_pRle && W.Width() > 0 && W.Height() > 0)
        nFound = FindLedgerLines(W, lines, params, *m_pRle, CRect(), std::min(k / 2 + 2, 20), found);
    m_nFoundLedgers = nFound;
    // The spaces next to the staff need no ledger line, so the count is stored but not judged.
    if (p == 127 || p == 137)
        return 1;
    if (nFound == 0)
        return 0;
    // Two positions make one ledger line: 138 needs 1, 140 and 141 need 2. A count that differs in
    // either direction rejects the head.
    m_nExpectedLedgers = k / 2;
    return nFound == m_nExpectedLedgers ? 1 : 0;
}

void CNoteTracer::TrimRows(CRect& C) const
{
    if (!m_pRle || C.Width() <= 0 || C.Height() <= 0)
        return;
    const int half = C.Width() / 2;
    // Side 0: the white gap at the left edge; side 1 at the right edge.
    auto gap = [&](int side, int y) {
        int start = side == 0 ? int(C.left) : int(C.right) - 1;
        int end = start;
        if (m_pRle->GetRunInRow(start, end, y) != 1)
            return false;
        return side == 0 ? end - int(C.left) > half : int(C.right) - start > half;
    };
    // Each edge moves past the gap row of its half farthest from it, the left side's gaps first:
    // the halves are searched from their inner end, so the first gap met is that row.
    const int h = C.Height();
    const int top = C.top;
    for (int side = 0; side < 2; ++side) {
        int y = top + h / 2 - 1;
        while (y >= top && !gap(side, y))
            --y;
        if (y >= top) {
            C.top = y + 1;
            break;
        }
    }
    const int bottom = C.bottom;
    for (int side = 0; side < 2; ++side) {
        int y = bottom - h / 2;
        while (y < bottom && !gap(side, y))
            ++y;
        if (y < bottom) {
            C.bottom = y;
            break;
        }
    }
}

void CNoteTracer::FitColumns(CRect& C) const
{
    if (!m_pRle || C.Width() <= 0 || C.Height() <= 0)
        return;
    const double s = Spacing();
    const int ym = (C.top + C.bottom) / 2;
    const int pageWidth = m_pRle->GetWidth();
    const int limit = int(4 * s) + 4;
    // The edges step a column at a time and look at the two or three columns beside them, so
    // the answers for the last few columns are kept.
    int memoColumn[8];
    int memoRun[8] = {};
    std::fill(std::begin(memoColumn), std::end(memoColumn), std::numeric_limits<int>::min());
    auto run = [&](int x) {
        const int slot = x & 7;
        if (memoColumn[slot] != x) {
            memoColumn[slot] = x;
            memoRun[slot] = ColumnRunLength(x, ym);
        }
        return memoRun[slot];
    };
    const double grow = std::max(2.0, 0.1 * s);
    const int thinLeft = int(std::ceil(0.4 * s));
    // 1. Left edge outward.
    int prev = C.Width();
    // The edge moves on while the column runs do not grow. Equal runs are followed only if the
    // column beyond is shorter; otherwise a stretch of even thickness, such as a line, would be
    // taken in.
    for (int moved = 0; moved < limit && C.left > 0; ++moved) {
        const int cur = run(C.left - 1);
        if (cur == 0 || cur > prev)
            break;
        if (cur == prev && run(C.left - 2) >= cur)
            break;
        --C.left;
        prev = cur;
    }
    // 2. Left edge inward over white, then thin columns.
    while (C.left < C.right && run(C.left) == 0)
        ++C.left;
    while (C.left < C.right && run(C.left) <= thinLeft) {
        // Two steep steps in a row mark the start of the head even in a thin column: at a spacing
        // of 20 the runs 4, 7, 10 each grow by more than 2, so the edge stays at the 4.
        if (run(C.left + 1) - run(C.left) > grow && run(C.left + 2) - run(C.left + 1) > grow)
            break;
        ++C.left;
    }
    // 3. Right edge outward.
    prev = run(C.right - 1);
    int equal = 0;
    for (int moved = 0; moved < limit && C.right < pageWidth; ++moved) {
        const int cur = run(C.right);
        if (cur == 0 || cur > prev)
            break;
        if (cur == prev && cur < 0.5 * s) {
            // Four equal thin columns in a row count as a line leaving the head; the three already
            // added are given back.
            if (++equal > 3) {
                C.right -= equal - 1;
                break;
            }
        } else {
            equal = 0;
        }
        ++C.right;
        prev = cur;
    }
    // 4. One further out, then inward over white and thin columns.
    if (C.right < pageWidth)
        ++C.right;
    while (C.right > C.left && run(C.right - 1) == 0)
        --C.right;
    while (C.right > C.left && run(C.right - 1) < 0.4 * s) {
        if (run(C.right - 2) - run(C.right - 1) > grow && run(C.right - 3) - run(C.right - 2) > grow)
            break;
        --C.right;
    }
}

void CNoteTracer::ExtendThroughHole(CRect& C) const
{
    const int s = Spacing();
    // Only a box lower than one spacing is extended, since it may hold just a part of the hole.
    if (!m_pRle || C.Height() >= s || C.Width() <= 0)
        return;
    const int height = m_pRle->GetHeight();
    int x = (C.left + C.right) / 2;
    int start = 0, end = 0;
    while (C.bottom < height && C.Height() < 3 * s
        && HollowGapInside(*m_pRle, x, C.bottom - 1, C.left, C.right, start, end)) {
        ++C.bottom;
        // The next row is probed at the middle of this gap, so a slanted hole is followed down.
        x = (start + end) / 2;
    }
    // Below the hole the rows of the lower rim are added while the ink at x stays clear of both
    // sides of the box.
    while (C.bottom < height && C.Height() < 3 * s) {
        int rs = x, re = x;
        if (m_pRle->GetRunInRow(rs, re, C.bottom - 1) != 0 || rs <= C.left || re >= C.right)
            break;
        ++C.bottom;
    }
    // The downward walk may have shifted x, so the upward walk starts from the centre again.
    x = (C.left + C.right) / 2;
    while (
        C.Height() < s && C.top > 0 && HollowGapInside(*m_pRle, x, C.top - 1, C.left, C.right, start, end)) {
        --C.top;
        x = (start + end) / 2;
    }
}

} // namespace qm
