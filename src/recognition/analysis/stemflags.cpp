// Flags of a stem without beams: the net road follows each flag curve hanging from the stem in a
// profile of the ink right of the stem (or finds a flag by its run widths) and lets the flag net
// count the flags; the band road counts flag-like horizontal bands from row profiles alone.
#include "recognition/run/recogpage.h"

#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {
namespace {

constexpr int kNoFlagClass = 171;
constexpr int kFlagClassBase = 201;
constexpr int kMaxFlagCurves = 6;
constexpr int kTracedThreeFlags = 3;

int SignOf(int v)
{
    return (v > 0) - (v < 0);
}

// The staff's line count at its first sample.
int FirstSampleLines(const TLocStaveParams& params)
{
    return params.trace ? params.trace->aSample[0].nLines : 0;
}

void UniteInto(CRect& target, const CRect& r, bool& bAny)
{
    if (!bAny)
        target = r;
    else
        target.UnionRect(&target, &r);
    bAny = true;
}

} // namespace

int CRecogPage::FlagStartRow(const CRect& stem, int s, const TLocStaveParams& params) const
{
    const int stemEnd = s == 1 ? int(stem.top) : int(stem.bottom);
    const int first = s == 1 ? stemEnd : stemEnd - 1;
    const int step = s == 1 ? 1 : -1;
    const int sp = params.trace ? int(params.trace->nSpacing) : 0;
    for (int i = 0; i < stem.Height(); ++i) {
        const int y = first + i * step;
        int x = stem.right - 1;
        int runEnd = 0;
        // A flag's root runs on right of the stem's edge; a hook in line with the stem does not.
        if (m_rle.GetRunInRow(x, runEnd, y) == 0 && runEnd - stem.right >= 2)
            return 2 * i > sp ? y : stemEnd;
    }
    return stemEnd;
}

int CRecogPage::ReadStemFlags(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params)
{
    if (!params.trace || stem.bottom <= stem.top)
        return 0;
    const int H = params.staffHeight;
    // 1. How far the ink reaches right of the stem's last column, row by row.
    std::int16_t* v = GetStaveTraceBuffer(params, 4);
    const int n = stem.bottom - stem.top;
    for (int y = stem.top; y <= stem.bottom; ++y) {
        int x = stem.right - 1;
        int end = 0;
        v[y - stem.top] = std::int16_t(m_rle.GetRunInRow(x, end, y) == 0 ? end - (stem.right - 1) : 0);
    }
    // 2.
    const int ceiling = FirstSampleLines(params) == 5 ? H / 5 : 4 * params.trace->nSpacing / 5;
    CleanFlagProfile(v, n, ceiling, true);
    // 3.
    const int nCurves = FindFlagPeaks(stem, s, flag, params, v);
    if (nCurves == 0 && !FindFlagByRunWidth(stem, s, flag, params))
        return 0;
    // 4-5. The flag net counts the flags in a square around the whole flag: the traced curves stop
    // short of the thick part where the flag leaves the stem, so the flag reaches from the stem's
    // end to the far edge of what was found. The net learnt its squares centred on that extent; a
    // square centred on the curves alone sits half a space off and reads one flag as several.
    int flagEnd = FlagStartRow(stem, s, params);
    // A stem traced on past its end into a mark beyond it (a tuplet's bracket or number) breaks
    // off between the flag and that mark: the flag leaves the stem where the break begins.
    constexpr int kFewestBrokenRows = 2;
    const int sp = params.trace->nSpacing;
    const int step = s == 1 ? -1 : 1;
    int broken = 0;
    for (int y = s == 1 ? int(flag.top) : int(flag.bottom); (y - flagEnd) * step < 0; y += step) {
        int x = stem.left;
        int runEnd = 0;
        const bool bStemInked = !(m_rle.GetRunInRow(x, runEnd, y) != 0 && runEnd >= stem.right);
        broken = bStemInked ? 0 : broken + 1;
        if (broken >= kFewestBrokenRows) {
            flagEnd = y - step * (broken - 1);
            break;
        }
    }
    const int cx = (stem.left + stem.right) / 2;
    const int cy = s == 1 ? (flagEnd + flag.bottom) / 2 : (flag.top + flagEnd) / 2;
    const TRectXYWH box { cx - H / 2, cy - H / 2, H, H };
    prodigy::Prodigy* pNets = m_locPage.GetNets();
    if (!pNets || !m_locPage.IsRectInPage(box))
        return 0;
    const int code = pNets->ClassifyFlag(prodigy::TRect { box.x, box.y, box.width, box.height }).code;
    const int nFlags = code == kNoFlagClass ? 0 : code - kFlagClassBase;
    // Three curves traced one by one are three flags: the net takes the hook of a short 32nd's
    // last flag for a fourth, reads a stack of three as two or one now and then, or loses it
    // altogether.
    if (nCurves == kTracedThreeFlags)
        return kTracedThreeFlags;
    // A traced curve reaching about a space right of the stem, as every font's flag does, is a
    // flag though the net sees none: a quarter's nearby ink traced so is narrower, or wider where
    // a neighbour's head or accidental joins it.
    const int width20 = 20 * flag.Width();
    if (nCurves == 1 && nFlags <= 0 && width20 >= 17 * sp && width20 <= 24 * sp)
        return 1;
    const int reach = s == 1 ? int(flag.bottom) - flagEnd : flagEnd - int(flag.top);
    // Every font's flag hangs two to three spaces from where it leaves the stem, and the net
    // learnt its squares centred on that reach. Without a traced curve, ink reaching less than a
    // space is a slur or a neighbour's mark at the stem's end, whatever the net reads in it.
    if (nCurves == 0 && reach >= 0 && reach < sp)
        return 0;
    return FlagsWithinTracedCurves(nFlags, nCurves, reach, sp);
}

int CRecogPage::FlagsWithinTracedCurves(int nNetFlags, int nCurves, int nReach, int nSpacing)
{
    if (nCurves <= 0 || nNetFlags <= nCurves + 1)
        return nNetFlags;
    // The tracer misses at most the one flag that merges with the thick root at the stem: a net
    // reading two or more above the traced curves took the flags' tails or a neighbour's ink for
    // flags. Three flags stand where they reach three spaces from the stem's end, as a stack of
    // three does and a sixteenth's pair never does; four never rest on their reach, a stack of
    // three reaching as far.
    if (nNetFlags == kTracedThreeFlags && nReach >= kTracedThreeFlags * nSpacing)
        return nNetFlags;
    return nCurves + 1;
}

void CRecogPage::CleanFlagProfile(std::int16_t* v, int n, int nCeiling, bool bRemoveOutliers)
{
    if (n <= 0)
        return;
    if (bRemoveOutliers) {
        for (int i = 0; i < n; ++i) {
            if (v[i] > nCeiling)
                v[i] = -1;
            if (i + 1 < n && std::abs(v[i + 1] - v[i]) > 5) {
                v[i + 1] = -1;
                ++i;
            }
        }
    }
    for (int i = 0; i + 2 < n; ++i)
        if (v[i] < 0 && v[i + 1] >= 0 && (v[i + 2] < 0 || 3 * v[i + 2] < 2 * v[i + 1]))
            v[i + 1] = -1;
    for (int i = n - 2; i >= 1; --i)
        if (v[i + 1] < 0 && v[i] >= 0 && (v[i - 1] < 0 || 3 * v[i - 1] < 2 * v[i]))
            v[i] = -1;
    InterpolateNegativeEntries(v, n);
}

int CRecogPage::FindFlagPeaks(
    const CRect& stem, int s, CRect& flag, const TLocStaveParams& params, const std::int16_t* v)
{
    const int n = stem.bottom - stem.top;
    const int sw = std::max(1, int(stem.right - stem.left));
    const int dir = s == 0 ? 1 : -1; // along the profile
    CRect united;
    bool any = false;
    int count = 0;
    int c = 0;
    while (n > 2) {
        // 1. Climb to a peak.
        int j = c + 1;
        while (j < n - 1 && v[j + 1] >= v[j])
            ++j;
        int l = j;
        // 2. Descend to the valley, keeping the highest entry as the peak.
        int h = j + 1;
        while (h < n - 1) {
            if (v[h] > v[l])
                l = h;
            if (v[h + 1] > v[h] && (v[h] <= v[l] / 3 + 1 || v[h] < 2))
                break;
            ++h;
        }
        // 3. A peak that falls off too steeply along the flag's side is no flag.
        bool skip = l == 0 || l >= n;
        const int p = skip ? 0 : v[l];
        for (int k = l, prev = p; !skip;) {
            const int next = k + dir;
            if (next < 0 || next >= n)
                break;
            const int cur = v[next];
            if (prev - cur > (prev < 4 ? 1 : prev / 2)) {
                skip = true;
                break;
            }
            if (cur > prev || cur <= (p < 4 ? 1 : p / 2))
                break;
            prev = cur;
            k = next;
        }
        // 4. A peak region of more than one row is traced.
        CRect traced;
        if (h != c + 1 && !skip
            && TraceFlagCurve(TRectXYWH { stem.right, stem.top, 0, n }, l, p, sw, params, s, traced)) {
            UniteInto(united, traced, any);
            ++count;
        }
        // 5.
        if (h >= n - 1 || count >= kMaxFlagCurves)
            break;
        c = h;
    }
    if (count > 0)
        flag = united;
    return count;
}

bool CRecogPage::TraceFlagCurve(
    const TRectXYWH& band, int l, int p, int sw, const TLocStaveParams& params, int s, CRect& traced)
{
    if (!params.trace)
        return false;
    const int x0 = band.x;
    const int y0 = band.y;
    const int dy = s == 0 ? -1 : 1;
    int x = x0;
    int wd = p;
    int y = y0 + l;
    int rows = 1;
    int m = 0;
    int M = 0;
    int drift = 0;
    int lastCentre = x0 + p / 2;
    int widest = p;
    const int xs = x0 + sw / 2;
    bool first = true;
    bool middleFirst = true;
    const int missLimit = params.trace->nLineThickness;
    const auto extent = [&](int col) {
        int start = y;
        int end = 0;
        if (m_rle.GetRunInColumn(col, start, end) != 0)
            return 0;
        return dy < 0 ? y - start : end - 1 - y;
    };
    for (;;) {
        if (first)
            middleFirst = extent(x + wd / 2) >= extent(x + wd);
        const int probes[3] = { middleFirst ? x + wd / 2 : x + wd, middleFirst ? x + wd : x + wd / 2, x };
        const int row = y + dy;
        int start = 0;
        int end = 0;
        bool hit = false;
        for (int k = 0; k < 3 && !hit; ++k) {
            start = probes[k];
            if (m_rle.GetRunInRow(start, end, row) == 1) {
                // A gap: the ink just before or just after it when that lies inside the band.
                const int before = start - 1;
                const int after = end + 1;
                int col = -1;
                if (before > x && before < x + wd)
                    col = before;
                if (after > x && after < x + wd)
                    col = after;
                if (col < 0)
                    continue;
                start = col;
                if (m_rle.GetRunInRow(start, end, row) != 0)
                    continue;
            }
            hit = end > start && (k < 2 || !first);
        }
        if (!hit)
            break;
        const bool atStem = start < xs;
        if (atStem)
            start = xs;
        const int length = end - start;
        if (atStem || length > p + 1 || length > wd + wd / 2) {
            ++m;
            if (M + m > missLimit)
                break;
            if (m % 3 == 0)
                ++wd;
            else
                x += SignOf(drift);
        } else {
            widest = std::max(widest, end - x0);
            x = (x + 3 * start) / 4;
            wd = (wd + 3 * length) / 4;
            first = false;
            const int centre = x + wd / 2;
            M += m;
            drift = drift / 2 + (centre - lastCentre);
            lastCentre = centre;
            rows += 1 + m;
            m = 0;
        }
        y = row;
    }
    // 5. The traced rectangle.
    traced = s == 0 ? CRect(x0, y0 + l - rows, x0 + widest, y0 + l)
                    : CRect(x0, y0 + l, x0 + widest, y0 + l + rows);
    // 6. Acceptance by the staff's sizes.
    const int sp = params.trace->nSpacing;
    const int k = FirstSampleLines(params);
    const int hb = band.height;
    int required = 0;
    if (k < 4) {
        if (5 * rows <= 4 * sp || traced.top < y0 - sp || traced.bottom > y0 + hb + sp || 2 * M > rows)
            return false;
        required = sp / 2;
    } else {
        const int H = params.staffHeight;
        const int q = H / (k - 1);
        if (rows <= H / k || traced.top < y0 - q || traced.bottom > y0 + hb + q || 2 * M > rows)
            return false;
        required = H / (2 * k - 2);
    }
    return widest >= required;
}

bool CRecogPage::FindFlagByRunWidth(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params)
{
    if (!params.trace)
        return false;
    const int sp = params.trace->nSpacing;
    const int n = stem.bottom - stem.top;
    const int bw = (5 * sp + 2) / 4;
    if (n <= 0 || !m_locPage.IsRectInPage(TRectXYWH { stem.right, stem.top, bw, n }))
        return false;
    // 2. The run at a quarter space right of the stem, or the one the gap there leads to.
    std::int16_t* ends = GetStaveTraceBuffer(params, 4);
    std::int16_t* starts = GetStaveTraceBuffer(params, 5);
    const int probe = stem.right + (sp + 2) / 4;
    const int sw = stem.right - stem.left;
    for (int i = 0; i < n; ++i) {
        const int y = stem.top + i;
        int start = probe;
        int end = 0;
        if (m_rle.GetRunInRow(start, end, y) == 1) {
            const int gapStart = start;
            const int gapEnd = end;
            start = end = 0;
            if (gapEnd > stem.right + bw - 1) {
                int runStart = gapStart - 1;
                int runEnd = 0;
                if (m_rle.GetRunInRow(runStart, runEnd, y) == 0 && runStart > stem.right + sw / 2 + 1) {
                    start = runStart;
                    end = runEnd;
                }
            } else {
                start = gapEnd;
                if (m_rle.GetRunInRow(start, end, y) != 0)
                    start = end = 0;
            }
        }
        starts[i] = std::int16_t(start);
        ends[i] = std::int16_t(end);
    }
    // 3. A window of two spaces where a third of the rows hold short runs.
    const int g = 2 * sp;
    if (n < g || g <= 0)
        return false;
    const auto shortRun = [&](int i) {
        const int length = ends[i] - starts[i];
        return length > 0 && length < sp;
    };
    const int offsets[3] = { 0, sp / 2, sp };
    int first = -1;
    int hitsFirst = 0;
    for (int t = 0; t < 3 && first < 0; ++t) {
        const int ws = s == 1 ? std::min(offsets[t], n - g) : std::max(0, n - g - offsets[t]);
        int hits = 0;
        for (int i = ws; i < ws + g; ++i)
            hits += shortRun(i) ? 1 : 0;
        if (hits >= g / 3) {
            first = ws;
            hitsFirst = hits;
        }
    }
    if (first < 0)
        return false;
    // A flag's runs drift sideways along its curve; runs keeping their columns down the whole
    // window are a vertical stroke beside the stem (a barline, another note's stem).
    int leftmost = INT_MAX;
    int rightmost = INT_MIN;
    int nearEnd = -1;
    int farEnd = -1;
    for (int i = first; i < first + g; ++i) {
        if (!shortRun(i))
            continue;
        leftmost = std::min(leftmost, int(starts[i]));
        rightmost = std::max(rightmost, int(starts[i]));
        if (nearEnd < 0)
            nearEnd = i;
        farEnd = i;
    }
    if (rightmost - leftmost <= 1)
        return false;
    // Runs in a third of the rows counted in whole rows, short of a true third, are thin evidence:
    // there the runs must also move away from the stem towards the flag's tip, as a flag's do; a
    // slur or a neighbour's stroke passing beside the stem end often moves the other way.
    if (s == 0)
        std::swap(nearEnd, farEnd);
    if (3 * hitsFirst < g && starts[farEnd] <= starts[nearEnd])
        return false;
    // 4. The flag, grown beyond the window while its rows keep holding runs.
    flag = CRect(stem.right, stem.top + first, stem.right + bw, stem.top + first + g);
    int missing = 0;
    const int step = s == 1 ? 1 : -1;
    for (int i = s == 1 ? first + g : first - 1; i >= 0 && i < n; i += step) {
        const bool has = ends[i] - starts[i] > 0;
        if (!has) {
            if (++missing >= 2)
                break;
            continue;
        }
        missing = 0;
        if (s == 1)
            ++flag.bottom;
        else
            --flag.top;
        if (flag.Height() >= 3 * sp)
            break;
    }
    return true;
}

int CRecogPage::CountFlagBands(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params)
{
    const int H = params.staffHeight;
    const int hw = params.nSolidHeadWidth.nMean;
    if (H < 4 || hw < 3)
        return 0;
    TShortRect band;
    if (s == 1)
        band.Set(stem.right, stem.top, stem.right + hw, stem.bottom - H / 4);
    else
        band.Set(stem.right, stem.top + H / 4, stem.right + hw, stem.bottom);
    band.right = std::int16_t(std::min<int>(band.right, m_rle.GetWidth()));
    band.top = std::int16_t(std::max<int>(band.top, 0));
    band.bottom = std::int16_t(std::min<int>(band.bottom, m_rle.GetHeight()));
    if (band.IsEmpty())
        return 0;
    std::int16_t* v = GetStaveTraceBuffer(params, 4);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_rle.RowProfile(band, nMin, nMax, nMean, v, m_rle.m_pRows);
    const int n = band.Height();
    int count = 0;
    bool any = false;
    // A third of the head width in whole pixels: more starts a band, as much carries it on, so
    // the thin tail of a flag stays with the flag's thick root.
    for (int i = 0; i < n;) {
        if (v[i] <= hw / 3) {
            ++i;
            continue;
        }
        int j = i;
        long ink = 0;
        while (j < n && v[j] >= hw / 3)
            ink += v[j++];
        const int rows = j - i;
        if (rows > H / 8 && ink <= long(rows) * hw * 3 / 4) {
            UniteInto(flag, CRect(band.left, band.top + i, band.right, band.top + j), any);
            count += (rows + H / 8) / (H / 4);
        }
        i = j;
    }
    return count;
}

} // namespace qm
