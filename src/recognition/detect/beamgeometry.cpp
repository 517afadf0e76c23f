// Pixel tests of beam lines, the merging of beam pieces and stubs, and which stems and stave a
// beam belongs to.
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"

#include "framework/core/shortrect.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

// A missing page or image counts as no ink, so a test that needs some black fails instead of
// crashing.
std::int32_t InkOf(const CLocPage* pPage, const CRect& r)
{
    if (!pPage || !pPage->GetRleImage())
        return 0;
    return pPage->GetRleImage()->ColumnBlackCount(
        TRectXYWH { r.left, r.top, r.Width(), r.Height() }, nullptr);
}

// The threshold is rounded to the nearest pixel: an area of 9 needs (45 + 4) / 8 = 6 black ones.
// An empty area needs none and passes.
bool FiveEighthsBlack(const CLocPage* pPage, const CRect& r)
{
    const std::int64_t area = std::int64_t(r.Height()) * r.Width();
    return InkOf(pPage, r) >= (area * 5 + 4) / 8;
}

} // namespace

int TLocBeamLine::IsMostlyBlack(const CRect& rect) const
{
    // A sliver of at most two columns or rows passes unread.
    if (rect.Width() <= 2 || rect.Height() <= 2)
        return 1;
    return FiveEighthsBlack(m_pPage, rect) ? 1 : 0;
}

// Slides a square of one line spacing down the rows between rect and line, at rect's left edge
// only. When the stretch is no longer than one square nothing is tested and the answer is 1.
int TLocBeamLine::IsSolidTo(const CRect& rect, const TLocStaveParams& params) const
{
    const int d = params.LineSpacing();
    const int x0 = std::min(m_start.x, m_end.x);
    const int x1 = std::max(m_start.x, m_end.x);
    if (rect.left > x1 || rect.right <= x0 || d <= 0)
        return 0;
    const int a = YAt(rect.left);
    int distance = 0;
    int y = 0;
    int end = 0;
    if (rect.top < a) {
        distance = a - rect.bottom;
        y = rect.bottom;
        end = a;
    } else {
        distance = rect.top - a;
        y = a;
        end = rect.bottom;
    }
    if (params.pageSize)
        end = std::min(end, int(params.pageSize->nHeight) - 1);
    if (distance > 2 * d)
        return 0;
    // Half steps make the squares overlap. With d = 20 and rows 100 to 150 they start at 100, 110
    // and 120, and each needs 260 of its 400 pixels black.
    const int step = std::max(1, d / 2);
    for (; y + d < end; y += step) {
        const std::int64_t ink = InkOf(m_pPage, CRect(rect.left, y, rect.left + d, y + d));
        if (ink * 1000 / (std::int64_t(d) * d) < 650)
            return 0;
    }
    return 1;
}

void TLocBeamLine::BlendSlope(const TLocBeamLine& other)
{
    const int a = std::abs(m_end.x - m_start.x);
    const int r = std::abs(other.m_end.x - other.m_start.x);
    double w = 0.0;
    if (a > 0)
        w = r == 0 ? 1.0 : double(a) / double(a + r);
    m_dSlope = (1 - w) * other.m_dSlope + w * m_dSlope;
    m_dIntercept = (1 - w) * other.m_dIntercept + w * m_dIntercept;
}

// Runs the cheap geometric tests first and reads pixels last. Every refusal comes before the first
// change, so a 0 leaves this line as it was.
int TLocBeamLine::MergeWith(const TLocBeamLine& B, int nGap, const TLocStaveParams& /*params*/)
{
    const TLocBeamLine& A = *this;
    const int tA = A.m_nThickness;
    const int tB = B.m_nThickness;
    if (A.m_start.x > B.m_end.x + nGap || B.m_start.x > A.m_end.x + nGap)
        return 0;
    if (std::min(B.m_start.y, B.m_end.y) > std::max(A.m_start.y, A.m_end.y) + tA
        || std::min(A.m_start.y, A.m_end.y) > std::max(B.m_start.y, B.m_end.y) + tB)
        return 0;
    if (tA < tB / 2 || tB < tA / 2)
        return 0;
    // Written as a negated comparison so that a NaN slope is refused too.
    if (!(std::fabs(A.m_dSlope - B.m_dSlope) < 0.9))
        return 0;
    // Each line, prolonged to the other's ends, must meet them within about three quarters of this
    // line's thickness: 8 gives int(6 + 1.5) = 7. Only this line's thickness counts, so swapping
    // the two pieces can change the result.
    const int h = int(tA * 3 * 0.25 + 1.5);
    if (std::abs(A.YAt(B.m_start.x) - B.m_start.y) > h || std::abs(A.YAt(B.m_end.x) - B.m_end.y) > h
        || std::abs(B.YAt(A.m_start.x) - A.m_start.y) > h || std::abs(B.YAt(A.m_end.x) - A.m_end.y) > h)
        return 0;
    CRect p;
    CRect q;
    bool gap = false;
    // Pieces that overlap or share a column skip the ink test. Otherwise p and q are one-column
    // strips at the facing ends, and their union is the bridge that must be black.
    if (B.m_end.x < A.m_start.x) {
        p = CRect(B.m_end.x, B.m_end.y, B.m_end.x + 1, B.m_end.y + tB);
        q = CRect(A.m_start.x - 1, A.m_start.y, A.m_start.x, A.m_start.y + tA);
        gap = true;
    } else if (A.m_end.x < B.m_start.x) {
        p = CRect(A.m_end.x, A.m_end.y, A.m_end.x + 1, A.m_end.y + tA);
        q = CRect(B.m_start.x - 1, B.m_start.y, B.m_start.x, B.m_start.y + tB);
        gap = true;
    }
    if (gap) {
        p.NormalizeRect();
        q.NormalizeRect();
        CRect r;
        r.UnionRect(&p, &q);
        // A narrow bridge is widened into the pieces' own ends, so that a few pixels don't decide:
        // width 1 grows to 5, width 2 to 4.
        if (r.Width() <= 3) {
            const int grow = (5 - r.Width()) / 2;
            r.left -= grow;
            r.right += grow;
        }
        if (r.Width() >= 3 && r.Height() >= 3 && !FiveEighthsBlack(m_pPage, r))
            return 0;
    }
    // Must come before the ends move, because the weights are taken from this line's old length.
    BlendSlope(B);
    if (B.m_start.x < m_start.x)
        m_start = B.m_start;
    if (B.m_end.x > m_end.x)
        m_end = B.m_end;
    m_nThickness = (tA + tB + 1) / 2;
    return 1;
}

// A single valid stub is copied as it is. Two are joined only if their slopes agree, and L's slope
// and intercept are then overwritten. out must not be L or R, since its valid flag is cleared
// before theirs are read.
int TLocBeamLine::JoinStubs(TLocBeamLine& out, TLocBeamLine& L, const TLocBeamLine& R)
{
    out.m_nValid = 0;
    if (!L.m_nValid) {
        if (!R.m_nValid)
            return 0;
        out = R;
        return out.m_nValid;
    }
    if (!R.m_nValid) {
        out = L;
        return out.m_nValid;
    }
    if (!(std::fabs(L.m_dSlope - R.m_dSlope) < 0.9))
        return 0;
    L.BlendSlope(R);
    out.m_dSlope = L.m_dSlope;
    out.m_dIntercept = L.m_dIntercept;
    // The left stub runs right to left and the right one left to right, so their m_end points are
    // the outer ends of the joined beam. The thicknesses must be nonzero and of one sign.
    if (L.m_start.x > L.m_end.x && R.m_end.x > R.m_start.x && L.m_nThickness * R.m_nThickness > 0) {
        out.m_start = L.m_end;
        out.m_end = R.m_end;
        out.m_nThickness = (L.m_nThickness + R.m_nThickness + 1) / 2;
        out.m_nLineCount = std::max(L.m_nLineCount, R.m_nLineCount);
        out.m_pPage = L.m_pPage;
        out.m_nValid = 1;
    }
    return out.m_nValid;
}

// Checks the columns first, then finds which stem end meets the beam: 0 for the top, 1 for the
// bottom. nLowerEnd is untouched by the early refusals but already set when the final comparison
// with the other stems refuses.
int TLocBeam::AcceptsStem(const CRect& S, int g, int& nLowerEnd, const TLocStaveParams& params) const
{
    const int x0 = m_start.x;
    const int x1 = m_end.x;
    if (S.left > x1 + g || S.right < x0 - g)
        return 0;
    const int H = params.staffHeight;
    const int t = m_nThickness;
    const int f = std::max(4, (H + 10) / 20);
    const int c = (S.left + S.right + 1) / 2;
    const int y = YAt(c);
    // A stem beyond the small tolerance f, yet within g, needs a black bridge from the beam's end.
    if (x1 + f < S.left || S.right < x0 - f) {
        CRect gapRect = x1 + f < S.left
            ? CRect(x1 + 1, std::min(m_end.y, y), S.left, std::max(m_end.y, y) + t)
            : CRect(S.right + 1, std::min(m_start.y, y), x0, std::max(m_start.y, y) + t);
        if (t < 0)
            gapRect.NormalizeRect();
        params.ClampRect(gapRect);
        if (!IsMostlyBlack(gapRect))
            return 0;
    }
    const int o = (t + 1) / 2;
    // o is the slack for a stem overshooting the beam, u for one stopping short of it; u doubles
    // for stems shorter than the staff.
    int u = S.bottom - S.top < H ? 2 * o : o;
    int flag = 0;
    if (S.top >= y - o && S.top <= y + t + u) {
        flag = 0;
    } else if (S.bottom >= y - u && S.bottom <= y + t + o) {
        flag = 1;
    } else if (S.top < y && S.top < y + t && y < S.bottom && y + t < S.bottom) {
        // The beam crosses the stem, so the longer part decides. With y = 100, t = 10 and a stem
        // from 60 to 130, 45 rows lie above the middle and 25 below, giving 1.
        flag = (y + t / 2) - S.top >= S.bottom - (y + t / 2) ? 1 : 0;
    } else {
        if (S.top > y + H || S.bottom < y - H)
            return 0;
        int r0 = 0;
        int r1 = 0;
        if (y < S.top) {
            r0 = y;
            r1 = S.top;
            flag = 0;
        } else {
            r0 = S.bottom;
            r1 = y;
            flag = 1;
        }
        // Up to a third of the gap's rows may be empty, 4 of 12, or u if that is more.
        u = std::max(u, (r1 - r0 + 2) / 3);
        int capacity = 0;
        std::int16_t* rows = StaveWorkBuffer(params, 4, capacity);
        const int n = std::min(r1 - r0, capacity);
        // Without an image the rows stay zero and all count as empty.
        std::fill(rows, rows + n, std::int16_t(0));
        int empty = 0;
        if (m_pPage && m_pPage->GetRleImage() && n > 0) {
            const CRleImage& rle = *m_pPage->GetRleImage();
            TShortRect strip {};
            strip.Set(S.left, r0, S.right, r0 + n);
            int lo = 0;
            int hi = 0;
            int mean = 0;
            rle.RowProfile(strip, lo, hi, mean, rows, rle.m_pRows);
        }
        for (int i = 0; i < n; ++i)
            empty += rows[i] == 0 ? 1 : 0;
        if (empty > u)
            return 0;
    }
    nLowerEnd = flag;
    // A negative thickness extends upwards from y, so the band's edges swap.
    const int lower = t > 0 ? y + t : y;
    const int upper = t > 0 ? y : y + t;
    if (lower >= S.top && upper <= S.bottom && S.right >= x0 && x1 >= S.left)
        return 1;
    // A stem that doesn't touch the beam must agree with the stems already held, unless those are
    // mixed. With none held z is 0 too, and only flag 1 passes.
    int z = 0;
    for (int k = 0; k < m_nStems; ++k)
        z += m_aStems[k].nLowerEnd == 0 ? 1 : 0;
    if (z > 0 && z < m_nStems)
        return 1;
    if (z == 0)
        return flag == 1 ? 1 : 0;
    return flag == 0 ? 1 : 0;
}

bool TLocBeamLine::SharesColumnsWith(const CRect& rect) const
{
    // The line may run right to left, hence min and max; its ends are inclusive while rect.right
    // is exclusive.
    const int x0 = std::max<int>(rect.left, std::min(m_start.x, m_end.x));
    const int x1 = std::min<int>(rect.right - 1, std::max(m_start.x, m_end.x));
    return x0 <= x1 && rect.top < rect.bottom;
}

// Tests the box around the line's band over the shared columns, so any overlap is enough and a
// steep line can match a rect its stroke misses.
bool TLocBeamLine::CoversRect(const CRect& rect, const TLocStaveParams& params) const
{
    if (!SharesColumnsWith(rect))
        return false;
    const int x0 = std::max<int>(rect.left, std::min(m_start.x, m_end.x));
    const int x1 = std::min<int>(rect.right - 1, std::max(m_start.x, m_end.x));
    const int t = m_nThickness != 0 ? m_nThickness : std::max(1, params.beamThickness.nMean);
    // The line is straight: its rows over the columns lie between those at the two ends.
    const int y0 = YAt(x0);
    const int y1 = YAt(x1);
    const int lineTop = std::min(y0, y1);
    const int lineBottom = std::max(y0, y1);
    // With y = 100, thickness 5 covers rows 100 to 104 and -5 covers 96 to 100.
    const int bandTop = t > 0 ? lineTop : lineTop + t + 1;
    const int bandBottom = t > 0 ? lineBottom + t : lineBottom + 1; // exclusive
    return rect.top < bandBottom && bandTop < rect.bottom;
}

// Takes the box around beam and stems and goes down the borders between staves until one lies
// below or cuts it; -1 means undecided.
int TLocBeam::ChooseStave() const
{
    if (!m_pPage)
        return -1;
    const int staves = m_pPage->GetStaveCount();
    if (staves == 1)
        return 0;
    if (staves <= 0)
        return -1;
    CRect U(std::min(m_start.x, m_end.x), std::min(m_start.y, m_end.y), std::max(m_start.x, m_end.x),
        std::max(m_start.y, m_end.y));
    for (int k = 0; k < m_nStems; ++k) {
        const CLocStem* pStem = GetStemRecord(k);
        if (pStem)
            U.UnionRect(&U, &pStem->m_stem);
    }
    const int cx = (U.left + U.right) / 2;
    for (int l = 0; l < staves; ++l) {
        const int m = m_pPage->GetGapMiddleY(l, cx);
        if (U.bottom <= m)
            return l;
        if (U.top <= m && m < U.bottom) {
            const std::int64_t areaU = std::int64_t(U.Width()) * U.Height();
            if (areaU <= 0)
                return -1;
            // The width cancels out, leaving the share of rows above the border in thousandths.
            // For a box from 100 to 200, a border at 171 gives 700 and picks l, 136 gives 350 and
            // picks l + 1, and 150 gives 490 and stays undecided.
            const std::int64_t share = std::int64_t(U.Width()) * (m - 1 - U.top) * 1000 / areaU;
            if (share >= 650)
                return l;
            if (share > 350)
                return -1;
            return l + 1;
        }
    }
    return -1;
}

} // namespace qm
