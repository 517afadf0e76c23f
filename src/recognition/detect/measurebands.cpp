// Bands above, on and below a staff or one of its measures, limited by the neighbouring staves,
// and the tall narrow objects standing above a staff.
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/run/recogpage.h"

#include <algorithm>

namespace qm {
namespace {

// Lines of the trace at column x.
TStaffLineSample BandLinesOf(const TStaffTrace& trace, int x)
{
    // The column reaches the interpolation through nX, so it has to be set before the call.
    TStaffLineSample s {};
    s.nX = x;
    InterpolateStaffLines(s, trace);
    return s;
}

int BandTop(const TStaffLineSample& s)
{
    return s.anY[0];
}

int BandBottom(const TStaffLineSample& s)
{
    // The clamp keeps the index inside the array for a bad line count; with 0 lines the bottom
    // equals the top line.
    return s.anY[std::clamp<int>(s.nLines, 1, kMaxStaffLines) - 1];
}

// The band formulas shared by the measure and the staff: S from u, v, w is limited by the
// neighbours' lines (prevBottom, nextTop: -1 when absent), A and B around it.
struct TBandFrame
{
    // Middle row of the staff, averaged over the outer lines at both ends.
    int u;
    // Mean staff height.
    int v;
    // Half of that height, so u - w is about the top line and u + w about the bottom line.
    int w;
};

void BandLimitStaff(TShortRect& S, const TBandFrame& f, int prevBottom, int nextTop, int pageHeight)
{
    if (prevBottom >= 0) {
        // S.top + w is the staff's top line, so C is the gap to the previous staff. The limit
        // works out as the previous bottom line plus a quarter of the gap: with a top line at 200,
        // w = 20 and a previous bottom at 180, S.top moves from 180 to 185.
        const int C = (S.top + f.w) - prevBottom;
        S.top = std::int16_t(std::max<int>(S.top, S.top + f.w + (C >> 2) - C));
    } else {
        S.top = std::int16_t(std::max<int>(S.top, 0));
    }
    if (nextTop >= 0) {
        // A close following staff limits the band's bottom, so two staves never share a band.
        const int C = nextTop - S.bottom;
        S.bottom = std::int16_t(std::min<int>(S.bottom, S.bottom + C - f.w - (C >> 2)));
    }
    S.bottom = std::int16_t(std::min<int>(S.bottom, pageHeight));
}

} // namespace

// Computes the bands of measure a. Entry 0 of pBar holds measure numbers, the first in nRight and
// the last in nLeft, while later entries hold bar line columns. bands.header is read and must be
// filled beforehand. A result of 0 leaves L, R and bands unchanged.
int CRecogPage::GetMeasureBands(int a, const TNeighbourStaves& staves, TStaffLineSample& L,
    TStaffLineSample& R, TMeasureBands& bands, const TBarEntry* pBar)
{
    TStaffParamTable* pTable = m_pStaffParams;
    // The caller's staff takes precedence over the table's current one.
    const TStaffTrace* pT = staves.pCurrent ? staves.pCurrent : (pTable ? pTable->pCurrent : nullptr);
    if (!pT || !pBar)
        return 0;
    const TStaffTrace& T = *pT;
    const int U = std::max<int>(m_nUnit, 1);
    const int firstX = T.aSample[0].nX;
    const int lastX = T.LastSample().nX;
    // 1-2. The measure's columns.
    int left = 0;
    if (a == pBar[0].nRight) {
        left = firstX + U;
    } else {
        const int p = pBar[a - 1].nRight;
        // The previous bar line stands within one line spacing of the staff's end, so no measure
        // follows it.
        if (std::abs(lastX - p) <= T.nSpacing)
            return 0;
        // Starts a unit after the bar line, but never inside the header.
        left = std::max(p + U, bands.header.right + U);
    }
    const int right = a == pBar[0].nLeft ? lastX - U : pBar[a].nLeft - U;
    // 3. The lines at both ends, few-line staves pushed out.
    L = BandLinesOf(T, left);
    R = BandLinesOf(T, right);
    const auto extent = [](const TStaffLineSample& s, int& top, int& bottom) {
        top = BandTop(s);
        bottom = BandBottom(s);
        // With three lines or fewer the outer lines give too small a height, so both edges move
        // out by nTag. This affects v and w, while the middle row u still comes from the real
        // lines.
        if (s.nLines <= 3) {
            top -= s.nTag;
            bottom += s.nTag;
        }
    };
    int lt = 0;
    int lb = 0;
    int rt = 0;
    int rb = 0;
    extent(L, lt, lb);
    extent(R, rt, rb);
    // 4.
    TBandFrame f;
    // Lines at 100 and 140 at both ends give u = 120, v = 40 and w = 20, hence a staff band from
    // 80 to 160 before the neighbours limit it.
    f.u = (BandTop(L) + BandTop(R) + BandBottom(L) + BandBottom(R)) >> 2;
    f.v = ((rb - rt) + (lb - lt)) >> 1;
    f.w = f.v >> 1;
    TShortRect S;
    S.Set(L.nX, f.u - f.v, R.nX, f.u + f.v);
    // 5-6. The neighbours, sampled through the table.
    const int prev = pTable ? pTable->nPrevious : -1;
    const int next = pTable ? pTable->nNext : -1;
    // Samples the neighbour at this measure's own columns, so sloping staves are compared where
    // they face each other. It uses pTable unchecked, and may be called only when hasPrev or
    // hasNext holds.
    const auto meanLine = [&](int staff, bool bBottom) {
        const TStaffTrace& o = pTable->aStaff[staff];
        const TStaffLineSample l = BandLinesOf(o, L.nX);
        const TStaffLineSample r = BandLinesOf(o, R.nX);
        return bBottom ? (BandBottom(l) + BandBottom(r)) / 2 : (BandTop(l) + BandTop(r)) / 2;
    };
    // A missing table gives -1, which stops the test before pTable is used.
    const bool hasPrev = prev >= 0 && prev < pTable->StaffCount();
    const bool hasNext = next >= 0 && next < pTable->StaffCount();
    BandLimitStaff(
        S, f, hasPrev ? meanLine(prev, true) : -1, hasNext ? meanLine(next, false) : -1, PageHeight());
    // 7. Above, limited by the nearest staff above that is not skipped.
    TShortRect A;
    // Two staff heights ending at the top line; in the example above, rows 20 to 100.
    A.Set(S.left, f.u - f.w - 2 * f.v, S.right, f.u - f.w);
    int limit = 0;
    if (hasPrev) {
        int k = prev;
        // Staves marked bFoundLate do not limit this band, although the staff band above was
        // limited by the direct neighbour. If no other staff remains, the limit is the top of the
        // page.
        while (k >= 0 && pTable->aStaff[k].bFoundLate)
            --k;
        if (k >= 0)
            limit = meanLine(k, true) + (f.v >> 2);
    }
    A.top = std::int16_t(std::max<int>(A.top, limit));
    // 8. Below.
    TShortRect B;
    B.Set(S.left, f.u + f.w, S.right, f.u + f.w + 2 * f.v);
    if (hasNext) {
        B.bottom = std::int16_t(std::min(int(B.bottom), meanLine(next, false) - (f.v >> 2)));
        // A close next staff can push the bottom above the top; the top then follows, leaving an
        // empty band instead of an inverted one. With the lower line at 140 and the next staff at
        // 145, both become 135.
        B.top = std::min(B.top, B.bottom);
    } else {
        B.bottom = std::int16_t(std::min<int>(B.bottom, PageHeight()));
    }
    bands.above = A;
    bands.staff = S;
    bands.below = B;
    return 1;
}

// The same three bands for the full length of a staff. Without a staff the result is also 1 and
// the outputs stay as they were.
int CRecogPage::GetStaffBands(
    const TNeighbourStaves& staves, TStaffLineSample& L, TStaffLineSample& R, TMeasureBands& bands)
{
    TStaffParamTable* pTable = m_pStaffParams;
    const TStaffTrace* pT = staves.pCurrent ? staves.pCurrent : (pTable ? pTable->pCurrent : nullptr);
    if (!pT)
        return 1;
    const TStaffTrace& T = *pT;
    L = BandLinesOf(T, T.aSample[0].nX);
    R = BandLinesOf(T, T.LastSample().nX);
    TBandFrame f;
    f.v = ((BandBottom(R) - BandTop(R)) + (BandBottom(L) - BandTop(L))) >> 1;
    f.w = f.v >> 1;
    f.u = (BandTop(L) + BandTop(R) + BandBottom(L) + BandBottom(R)) >> 2;
    TShortRect S;
    S.Set(L.nX, std::min(BandTop(L), BandTop(R)) - f.w, R.nX, std::max(BandBottom(L), BandBottom(R)) + f.w);
    int prevBottom = -1;
    // The staff above comes from the caller, the one below from the table.
    if (staves.pPrevious) {
        const TStaffLineSample l = BandLinesOf(*staves.pPrevious, L.nX);
        const TStaffLineSample r = BandLinesOf(*staves.pPrevious, R.nX);
        prevBottom = (BandBottom(l) + BandBottom(r)) / 2;
    }
    int nextTop = -1;
    const int next = pTable ? pTable->nCurrent + 1 : -1;
    // Requiring at least 1 rejects a table whose nCurrent is -1, which would otherwise offer staff
    // 0 as the next one.
    if (pTable && next >= 1 && next < pTable->StaffCount()) {
        const TStaffLineSample l = BandLinesOf(pTable->aStaff[next], L.nX);
        const TStaffLineSample r = BandLinesOf(pTable->aStaff[next], R.nX);
        nextTop = (BandTop(l) + BandTop(r)) / 2;
    }
    BandLimitStaff(S, f, prevBottom, nextTop, PageHeight());
    TShortRect A;
    A.Set(S.left, f.u - f.w - 2 * f.v, S.right, f.u - f.w);
    A.top = std::int16_t(std::max(int(A.top), prevBottom >= 0 ? prevBottom + (f.v >> 2) : 0));
    TShortRect B;
    B.Set(S.left, f.u + f.w, S.right, f.u + f.w + 2 * f.v);
    B.bottom = std::int16_t(
        nextTop >= 0 ? std::min(int(B.bottom), nextTop - (f.v >> 2)) : std::min<int>(B.bottom, PageHeight()));
    bands.above = A;
    bands.staff = S;
    bands.below = B;
    return 1;
}

int CRecogPage::FindTallColumnsAboveStaff(
    const TNeighbourStaves& staves, TColumnRunList& list, const TMeasureBands& bands)
{
    const TStaffTrace* pT
        = staves.pCurrent ? staves.pCurrent : (m_pStaffParams ? m_pStaffParams->pCurrent : nullptr);
    if (!pT)
        return 1;
    const TStaffTrace& T = *pT;
    const int U = std::max<int>(m_nUnit, 1);
    const int a = T.nSpacing;
    // 1. The region between the staff above and the top line.
    const TStaffLineSample l = BandLinesOf(T, T.aSample[0].nX);
    const TStaffLineSample r = BandLinesOf(T, T.LastSample().nX);
    TShortRect Q;
    Q.left = std::int16_t(l.nX);
    Q.right = std::int16_t(std::min(r.nX + a, PageWidth()));
    Q.bottom = std::int16_t((l.anY[0] + r.anY[0]) / 2 - U);
    // Two staff heights above the region's bottom, the farthest the search normally goes.
    const int X = Q.bottom - 2 * (BandBottom(l) - BandTop(l));
    int P = 0;
    if (staves.pPrevious) {
        const TStaffTrace& p = *staves.pPrevious;
        P = std::max(BandBottom(p.aSample[0]), BandBottom(p.LastSample()));
    }
    // The previous staff's lower edge P takes over once it lies below the higher of the two
    // limits. With limits 100 and 115, P = 90 gives 115 and P = 110 gives 110.
    Q.top = std::int16_t(
        std::max(0, P > std::min<int>(bands.above.top, X) ? P : std::max<int>(bands.above.top, X)));
    if (Q.IsEmpty())
        return 1;
    // 2-3. Runs of tall columns.
    const THeaderProfile p = HeaderProfile(m_rle, Q, true);
    // A column counts as tall from two and a quarter line spacings: 18 for a spacing of 8.
    const int m = 2 * a + a / 4;
    const int first = list.End();
    // Records where this search's entries begin, behind those already in the list.
    list.a[1] = std::int16_t(first);
    for (int j = 0; j < p.n && list.End() < kColumnRunListEnd;) {
        if (p[j] < m) {
            ++j;
            continue;
        }
        const int s = j;
        int peak = 0;
        while (j < p.n && p[j] >= m)
            peak = std::max(peak, p[j++]);
        // Columns are counted from the profile's own rectangle, which is also what SplitColumnRuns
        // gets.
        list.Append(p.rect.left + s, j - s, peak, 0);
    }
    // 4.
    SplitColumnRuns(a, first, p.rect, list, p.v.data());
    // 5-6. The stroke in each run, widened over its solid columns.
    Q.bottom = std::int16_t(std::min<int>(Q.bottom, std::min(l.anY[0], r.anY[0]) - U));
    for (int i = first; i < list.End(); i += 4) {
        std::int16_t* e = list.Entry(i);
        TShortRect rc;
        rc.Set(e[0], Q.top, e[0] + e[1], Q.bottom);
        TShortPoint top {};
        TShortPoint bottom {};
        if (rc.IsEmpty())
            continue;
        m_rle.TraceVerticalStroke(rc, U, top, bottom);
        // From here the third value is a row and no longer a peak.
        e[2] = top.y;
        e[3] = std::int16_t(bottom.y - top.y);
        const THeaderProfile w = HeaderProfile(m_rle, std::max(e[0] - 4 * U, 0), std::max(e[2] - U / 2, 0),
            std::min(e[0] + e[1] + 4 * U, PageWidth()), std::min(e[2] + e[3] + U / 2, PageHeight()), true);
        if (w.n <= 0)
            continue;
        // About a sixteenth below the maximum: for 40 the level is 37, so a neighbouring column
        // needs 38 to join the stroke.
        const int level = w.nMax - ((w.nMax + 8) >> 4);
        while (e[0] - 1 >= w.rect.left && w[e[0] - 1 - w.rect.left] > level) {
            // Start and width change together, which keeps the right edge in place.
            --e[0];
            ++e[1];
        }
        while (e[0] + e[1] < w.rect.right && w[e[0] + e[1] - w.rect.left] > level)
            ++e[1];
    }
    return 1;
}

// Cuts each run from nFirst on into strokes. A stroke begins at a steep rise, ends at the next
// steep fall and is narrowed if too wide. pProfile holds one value per column of Q, starting at
// Q.left.
int CRecogPage::SplitColumnRuns(
    int a, int nFirst, const TShortRect& Q, TColumnRunList& list, const std::int16_t* pProfile)
{
    const int U = std::max<int>(m_nUnit, 1);
    // Two thirds of the line spacing, 6 for 9; a change over two columns must exceed it to count
    // as steep.
    const int g = 2 * a / 3;
    const int h = g;
    const int n = Q.Width();
    const auto at = [&](int x) { return (x >= Q.left && x < Q.right) ? int(pProfile[x - Q.left]) : 0; };
    (void)n;
    for (int i = nFirst; i < list.End();) {
        std::int16_t* e = list.Entry(i);
        const int runStart = e[0];
        const int runEnd = e[0] + e[1];
        // 1. A steep rise.
        int c = -1;
        // Normally starts at the run's first column and compares it with the second column before
        // the run. At the region's left edge it starts two columns in, so that both compared
        // columns exist.
        for (int k = std::max(runStart - 2, int(Q.left)) + 2; k < runEnd && c < 0; ++k) {
            if (at(k) - at(k - 2) > h) {
                const int firstHalf = at(k - 1) - at(k - 2);
                const int secondHalf = at(k) - at(k - 1);
                // Puts the start behind the larger half of the rise: values 0, 10, 12 choose the
                // column with 10, values 0, 2, 12 the one with 12.
                c = firstHalf > secondHalf ? k - 1 : k;
            }
        }
        if (c < 0) {
            // 4. No rise: not a stroke.
            list.RemoveAt(i);
            continue;
        }
        // 2. The steep fall after it.
        int fall = runEnd;
        for (int k = c + 1; k < runEnd; ++k)
            if (at(k - 2) - at(k) > h && k - 2 >= c) {
                // Both compared columns lie at or after c, so the fall is at least two columns
                // past the start. The remainder is thus shorter than the run, and the loop ends.
                fall = k;
                while (fall + 1 < runEnd && at(fall) - at(fall + 1) > h)
                    ++fall;
                break;
            }
        int segEnd = fall;
        int top = 0;
        for (int k = c; k < segEnd; ++k)
            top = std::max(top, at(k));
        // The fall is found two columns late and extended over the drop, so the segment's last
        // columns can be already low; dropping those below half the peak keeps t the stroke's
        // own width, and a single stroke is not narrowed as if it were a wide block.
        while (segEnd > c + 1 && 2 * at(segEnd - 1) < top)
            --segEnd;
        const int t = segEnd - c;
        int ps = c;
        int pe = segEnd;
        // 3. Narrowed to the peak.
        if (t > std::max(U, g / 2)) {
            const int A = top;
            int k = c;
            while (k < segEnd && at(k) != A)
                ++k;
            ps = k;
            pe = k + 1;
            // An eighth of the peak, rounded: a peak of 40 accepts neighbours down to 35.
            const int tol = (A + 4) >> 3;
            while (ps - 1 >= c && A - at(ps - 1) <= tol)
                --ps;
            while (pe < segEnd && A - at(pe) <= tol)
                ++pe;
            // Covers the outermost columns at peak height, together with lower ones between them.
            for (int x = c; x < segEnd; ++x)
                if (at(x) == A) {
                    ps = std::min(ps, x);
                    pe = std::max(pe, x + 1);
                }
            // One column of margin on both sides, kept within the segment.
            ps = std::max(c, ps - 1);
            pe = std::min(segEnd, pe + 1);
            // At least 2 columns, or half a unit rounded up: 3 for a unit of 5.
            const int minWidth = U < 3 ? 2 : (U + 1) / 2;
            while (pe - ps < minWidth) {
                // Growth to the left stops at the rise; the right side then supplies the missing
                // columns.
                if (ps > c)
                    --ps;
                if (pe - ps < minWidth)
                    ++pe;
            }
        }
        // 5. The segment, and the rest of the run after the fall as a new entry.
        const bool reachesEnd = fall >= runEnd;
        // The entry is finished before InsertAt adds the remainder behind it.
        e[0] = std::int16_t(ps);
        e[1] = std::int16_t(pe - ps);
        e[2] = std::int16_t(top);
        if (!reachesEnd && fall < runEnd) {
            // A full list drops the rest of the run.
            list.InsertAt(i + 4, fall, runEnd - fall, 0, 0);
        }
        // Moves to the remainder if one was inserted, which then needs a steep rise of its own or
        // is dropped.
        i += 4;
    }
    return 1;
}

} // namespace qm
