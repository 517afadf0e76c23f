#include "recognition/detect/accidentaltests.h"

#include "recognition/analysis/accidentals.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <vector>

namespace qm {
namespace {

struct TAccSpan
{
    int s = 0; // first index
    int e = 0; // one past the last
    int Width() const { return e - s; }
};

// The columns around i whose entries exceed the threshold (or reach it).
TAccSpan AccSpanAround(const THeaderProfile& p, int i, int threshold, bool bReach)
{
    const auto in = [&](int k) { return bReach ? p[k] >= threshold : p[k] > threshold; };
    TAccSpan r;
    if (i < 0 || i >= p.n || !in(i))
        return { i, i };
    r.s = i;
    while (r.s > 0 && in(r.s - 1))
        --r.s;
    r.e = i + 1;
    while (r.e < p.n && in(r.e))
        ++r.e;
    return r;
}

// Index of the first (or last) maximum of entries [from, to).
int AccFirstMax(const THeaderProfile& p, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (p[i] > p[best])
            best = i;
    return best;
}
int AccLastMax(const THeaderProfile& p, int from, int to)
{
    int best = to - 1;
    for (int i = to - 1; i >= from; --i)
        if (p[i] > p[best])
            best = i;
    return best;
}

// The lines of the current staff at column x.
TStaffLineSample AccLinesAt(CRecogPage& page, int x)
{
    TStaffLineSample s {};
    s.nX = x;
    InterpolateCurrentStaff(&page.m_pStaffParams, s);
    return s;
}

// A region whose column maximum stays below three quarters of its height (true when lower than
// the minimum height, which is not tested).
bool AccRegionLow(const CRleImage& rle, int l, int t, int r, int b, int minHeight)
{
    if (b - t < minHeight)
        return true;
    const THeaderProfile p = HeaderProfile(rle, l, t, r, b, true);
    return 4 * p.nMax < 3 * (b - t);
}

// Entries of at least one of three indices around k exceed the level.
bool AccAnyAbove(const THeaderProfile& p, int k, int level)
{
    for (int i = k - 1; i <= k + 1; ++i)
        if (i >= 0 && i < p.n && p[i] > level)
            return true;
    return false;
}

} // namespace

int AccidentalPointsScore(int nKind, int nPoints)
{
    // Threshold and range per kind. By their point rules a sharp tops out at 50 points and a
    // natural at 42, so their scores never pass 629 and 583 while a flat reaches 1000.
    const int threshold = nKind == KEYACC_FLAT ? 18 : (nKind == KEYACC_SHARP ? 33 : 28);
    const int range = nKind == KEYACC_FLAT ? 9 : (nKind == KEYACC_SHARP ? 27 : 24);
    if (nPoints <= threshold)
        return 0;
    return (nPoints - threshold) * 1000 / range;
}

int TestFlatAt(CRecogPage& page, TShortRect& record, int g)
{
    const CRleImage& rle = page.m_rle;
    const int u = std::max<int>(page.m_nUnit, 1);
    int left = record.left;
    int right = record.right;
    const TStaffLineSample lines = AccLinesAt(page, (left + right) / 2);
    const int y0 = lines.anY[0];
    const int y4 = lines.anY[4];
    const int D = y4 - y0;
    if (D < 8)
        return 0;
    const int c = RowOfPosition(lines, g);
    left -= u;
    // 1. A column crossing the whole staff closes the window two columns before it.
    const auto closingColumn = [&](int from) {
        const THeaderProfile w1 = HeaderProfile(rle, from, y0, right, y4, true);
        return w1.n > 0 && w1.nMax > D - 3 ? FirstPeakIndex(w1, w1.nMax, 4) + w1.rect.left - 2 : -1;
    };
    int b = closingColumn(left);
    // Moved left by u, the window of a header after a barline takes in the barline itself, which
    // would close it before it opens and pass for the flat's stem: such a window keeps its own
    // start.
    if (b >= 0 && b < record.left) {
        left = record.left;
        b = closingColumn(left);
    }
    if (b > 0)
        right = b;
    // 2. The stem: the first peak of the band around the row, and the columns left of it.
    const THeaderProfile w2 = HeaderProfile(rle, left, c - D / 4, right, c + D / 4, true);
    if (w2.n <= 0)
        return 0;
    int k = FirstPeakIndex(w2, w2.nMax, D / 8);
    if (k < 0)
        return 0;
    while (k >= 0 && w2[k] >= w2.nMean)
        --k;
    left = w2.rect.left + k + 1;
    right = left + D / 2 + D / 8;
    if (b > 0)
        right = std::min(right, b);
    // 3. The bowl's right end.
    const THeaderProfile w3 = HeaderProfile(rle, left, c - D / 8, right, c + D / 8, true);
    if (w3.n <= 0 || !w3.Uneven(1) || D / 8 >= w3.n)
        return 0;
    int j = D / 8;
    while (j < w3.n && w3[j] > (w3.nMin + 2 * w3.nMean) / 3)
        ++j;
    if (j == D / 8)
        return 0;
    right = left + j;
    if (j < D / 16 || j > D / 8 + D / 4)
        return 0;
    // 4.
    const THeaderProfile w4 = HeaderProfile(rle, left, c - D / 4, right, c + D / 4, true);
    if (w4.nMax <= D / 4)
        return 0;
    // 5. Nothing tall below the bowl or above the stem.
    const int mid = (left + right) / 2;
    if (!AccRegionLow(rle, left, c + D / 4, mid, y4, D / 4)
        || !AccRegionLow(rle, left, y0, mid, c - D / 2, D / 4))
        return 0;
    TShortRect box;
    box.Set(left, c - D / 4, right, c + D / 4);
    return ScoreFlat(page, box, record, c, D);
}

int TestSharpAt(CRecogPage& page, TShortRect& record, int g)
{
    const CRleImage& rle = page.m_rle;
    int left = record.left;
    int right = record.right;
    const TStaffLineSample lines = AccLinesAt(page, (left + right) / 2);
    const int y0 = lines.anY[0];
    const int y4 = lines.anY[4];
    const int D = y4 - y0;
    if (D < 10)
        return 0;
    const int e = RowOfPosition(lines, g);
    const int u = D / 5;
    // 1. An empty column, or a column crossing the staff, closes the window.
    bool rightSet = false;
    const THeaderProfile w1 = HeaderProfile(rle, left, y0, right, y4, true);
    if (w1.n <= 0)
        return 0;
    int empty = -1;
    for (int i = 0; i < w1.n && empty < 0; ++i)
        if (w1[i] == 0)
            empty = i;
    if (empty >= 0) {
        if (empty - 2 > 0) {
            right = w1.rect.left + empty - 2;
            rightSet = true;
        }
    } else if (w1.nMax > D - 3) {
        const int t = FirstPeakIndex(w1, w1.nMax, 4);
        if (t >= 3) {
            right = w1.rect.left + t - 2;
            rightSet = true;
        }
    }
    // 2. The first stroke.
    const THeaderProfile w2 = HeaderProfile(rle, left, e - u, right, e + u, true);
    if (w2.n <= 0 || !w2.Uneven(2))
        return 0;
    const int p0 = FirstPeakIndex(w2, w2.nMax, 7);
    if (p0 < 0)
        return 0;
    const int P = w2.rect.left + p0;
    const int wl = P - u;
    const int wr = rightSet ? right : P + u;
    // 3. The strokes' extents in the upper and lower halves.
    int leftExt[2] = { 0, 0 };
    int background[2] = { 0, 0 };
    int rightExt[2] = { 0, 0 };
    int upperReach = 0; // the upper half's extent over columns that reach the level
    for (int half = 0; half < 2; ++half) {
        const THeaderProfile hp = half == 0 ? HeaderProfile(rle, wl, e - D / 4, wr, e, true)
                                            : HeaderProfile(rle, wl, e, wr, e + D / 4, true);
        if (hp.n <= 0 || !(hp.nMin < hp.nMean - 1 || hp.nMean + 1 < hp.nMax))
            return 0;
        const int pi = P - hp.rect.left;
        const int G = ProfileMinimum(hp, std::max(0, pi - u), pi);
        int l = 0;
        while (l < u && pi - 1 - l >= 0 && hp[pi - 1 - l] > (hp.nMean + G) / 2)
            ++l;
        const int M = ProfileMinimum(hp, pi, std::min(hp.n, pi + u));
        // The level between the background and the sharp's beams: the window's mean, unless a
        // neighbour standing in the window's left part raises it above the background there.
        const int base = std::min(hp.nMean, G);
        int threshold = (g & 1) ? (base + 3 * M) / 4 : (base + M) / 2;
        threshold = std::max(threshold, 1);
        // The extent may take in the window's last column. The upper half's beam stands out of
        // the level, the lower half's may reach it.
        int r = 0;
        while (pi + r < hp.n && hp[pi + r] >= threshold)
            ++r;
        leftExt[half] = l;
        background[half] = G;
        rightExt[half] = r;
        if (half == 0) {
            upperReach = r;
            int k = 0;
            while (k < hp.n - pi && hp[pi + k] > threshold)
                ++k;
            rightExt[half] = k;
        }
    }
    // 4-7. The box from the upper beam's extent over the columns standing out of the level; where
    // that box fails, the extent over the columns reaching it (a beam whose end just meets the
    // level in a light font).
    const auto measure = [&](int upperExtent) {
        // A neighbour reaching into one half's columns left of the stroke (the previous sharp of a key
        // standing a few positions higher or lower) raises that half's background and cuts its extent
        // short; the other half then measures the sharp's beams.
        int leftExtent = std::min(leftExt[0], leftExt[1]);
        if (background[0] != background[1])
            leftExtent = leftExt[background[0] < background[1] ? 0 : 1];
        const int boxLeft = P - leftExtent;
        int boxRight = P + std::min(upperExtent, rightExt[1]);
        const int diff = std::abs(upperExtent - rightExt[1]);
        if (diff < 3)
            boxRight += diff;
        const int width = boxRight - boxLeft;
        if (width < u / 8 + u / 16 + u / 4 || width > 2 * u || (boxLeft + boxRight) / 2 < record.left)
            return 0;
        // 5. Nothing tall above or below. The regions start beyond the ends of the sharp's own
        // strokes, which stand out of its middle band by about an eighth of the staff.
        const int overhang = D / 8;
        if (!AccRegionLow(rle, boxLeft, e + u + overhang, boxRight, y4, D / 8)
            || !AccRegionLow(rle, boxLeft, y0, boxRight, e - u - overhang, D / 8))
            return 0;
        // 6. At least two peaks in the middle band.
        const THeaderProfile mid = HeaderProfile(rle, boxLeft, e - u, boxRight, e + u, true);
        const int walk = mid.n - (diff < 3 ? diff : 0);
        int peaks = 0;
        bool falling = false;
        for (int i = 1; i < walk; ++i) {
            const bool f = mid[i] < mid[i - 1];
            if (f && !falling)
                ++peaks;
            falling = f;
        }
        if (peaks < 2 || 4 * width < 2 * u)
            return 0;
        TShortRect box;
        box.Set(boxLeft, e - u, boxRight, e + u);
        return ScoreSharp(page, box, record, e, width / 2, u, D);
    };
    const int score = measure(rightExt[0]);
    return score > 0 || upperReach == rightExt[0] ? score : measure(upperReach);
}

int ScoreFlat(CRecogPage& page, const TShortRect& box, TShortRect& record, int c, int D)
{
    const CRleImage& rle = page.m_rle;
    const int x0 = box.left;
    const int x1 = box.right;
    const int width = x1 - x0;
    if (width <= 0 || D < 8)
        return 0;
    int points = 0;
    // 1. Both halves must vary.
    const THeaderProfile upper = HeaderProfile(rle, x0, c - D / 4, x1, c, true);
    const THeaderProfile lower = HeaderProfile(rle, x0, c, x1, c + D / 4, true);
    for (const THeaderProfile* h : { &upper, &lower })
        if (h->n <= 0 || h->nMean == h->nMax || h->nMean == h->nMin)
            return 0;
    // 2. The stem in the left part.
    const THeaderProfile zone = HeaderProfile(rle, x0, c - D / 2, x1 - width / 4, c - D / 8, true);
    int stemWidth = 0;
    if (zone.n > 0) {
        const int i = FirstPeakIndex(zone, zone.nMax, 3);
        const int bound = width - D / 16 - D / 8;
        if (i >= 0 && (i < bound || (bound <= 4 && i < 5) || i < width / 4)) {
            int stem = 2;
            if (zone[i] > zone.nMean + 1 && 3 * zone[i] > zone.rect.Height()) {
                stem = 4;
                stemWidth = AccSpanAround(zone, i, (zone.nMax + zone.nMean) / 2, true).Width();
                if (stemWidth >= width / 8 && stemWidth <= width / 2)
                    stem = 6;
            }
            points += stem;
        }
    }
    // 3. The bowl.
    const THeaderProfile whole = HeaderProfile(rle, box, true);
    if (whole.n > 0) {
        const int F = FirstPeakIndex(whole, whole.nMax, 1);
        if (F >= 0) {
            int I = 0;
            for (int k = F; k >= 0 && whole[k] > whole.nMean; --k)
                ++I;
            for (int k = F; k < whole.n && whole[k] > whole.nMean; ++k)
                ++I;
            if (F <= width / 4)
                points += 3;
            if (I >= width / 8 && I <= width / 4 + width / 8)
                points += 2;
            if (stemWidth > 0 && stemWidth < 2 * I && 2 * stemWidth >= I)
                points += 2;
            const int from = width / 2 + width / 8;
            const int steps = width / 2 - width / 8;
            bool rises = false;
            for (int k = from + 1; k < std::min(whole.n, from + steps + 1); ++k)
                rises = rises || whole[k] > whole[k - 1];
            if (!rises)
                points += 2;
        }
    }
    // 4. The right half.
    const THeaderProfile right = HeaderProfile(rle, (x0 + x1) / 2, box.top, x1, box.bottom, true);
    if (right.n > 0 && (((right.nMean + right.nMax) / 2) & ~1) >= (right.rect.Height() & ~1))
        points += 1;
    // 5. Rows.
    const auto thinRows = [&](const THeaderProfile& rows) {
        int k = 0;
        for (int i = 0; i < rows.n; ++i)
            k += 2 * rows[i] < width ? 1 : 0;
        return k;
    };
    const THeaderProfile upperRows = HeaderProfile(rle, x0, c - D / 4, x1, c, false);
    const THeaderProfile lowerRows = HeaderProfile(rle, x0, c, x1, c + D / 4, false);
    for (const THeaderProfile* rows : { &upperRows, &lowerRows }) {
        const int n = rows->n;
        const int k = thinRows(*rows);
        if (n > 0 && k >= n / 4 && k <= n - n / 4)
            points += 1;
    }
    const THeaderProfile above = HeaderProfile(rle, x0, c - D / 2, x1, c - D / 4, false);
    if (above.n > 0) {
        if (2 * thinRows(above) >= above.n)
            points += 1;
        if (2 * above.nMean < upperRows.nMean + lowerRows.nMean)
            points += 2;
    }
    // 6. Column runs through the row.
    std::vector<std::int16_t> runs(std::size_t(width) + 1);
    int Y = 0;
    int m = 0;
    page.BridgedRunLengthsAtRow(x0, x1, c, runs.data(), Y, m, 3, D / 8);
    if (Y >= D / 4) {
        if (Y > D / 2 + D / 4) {
            points += 1;
        } else {
            int M = 0;
            page.RunLengthsAtRow(x0, x1, c, runs.data(), M, m);
            bool rightReaches = false;
            for (int k = width / 2; k < width; ++k)
                rightReaches = rightReaches || runs[std::size_t(k)] >= M / 2 + M / 4;
            bool lastQuarter = false;
            for (int k = width - width / 4; k < width; ++k)
                lastQuarter = lastQuarter || runs[std::size_t(k)] > 2 * m + 1;
            points += rightReaches ? 2 : (lastQuarter ? 6 : 3);
        }
    }
    const int score = AccidentalPointsScore(KEYACC_FLAT, points);
    if (score > 0)
        record = box;
    return score;
}

namespace {

// The points of a sharp's or natural's half: the strokes' peaks and widths (step 2 and 3 of both
// scores). bUpper chooses the upper half's rules.
struct TAccHalf
{
    bool ok = false;
    int L = 0;
    int R = 0;
    int vL = 0;
    int vR = 0;
    TAccSpan left;
    TAccSpan right;
};

TAccHalf AccMeasureHalf(const THeaderProfile& p, int h, int leftLevel, bool bLeftReach, int rightLevel)
{
    TAccHalf r;
    // A heavy beam across the band lifts the profile's floor to its mean when no background column
    // is left in the box (a sharp packed tight against the next accidental); its strokes still
    // stand out above it.
    const bool strokesStandOut = p.nMax - p.nMean >= std::max(2, p.rect.Height() / 4);
    if (p.n < 2 * h || h <= 0 || !(p.Uneven(1) || strokesStandOut))
        return r;
    r.ok = true;
    r.L = AccFirstMax(p, 0, h);
    r.R = AccLastMax(p, h, 2 * h);
    r.vL = p[r.L];
    r.vR = p[r.R];
    r.left = AccSpanAround(p, r.L, leftLevel, bLeftReach);
    r.right = AccSpanAround(p, r.R, rightLevel, true);
    return r;
}

int AccWidthPoints(const TAccSpan& s, int h)
{
    if (s.Width() <= 0)
        return 0;
    return (s.Width() <= h / 4 + 4 ? 1 : 0) + (s.Width() <= h / 8 + 4 ? 1 : 0);
}

} // namespace

int ScoreSharp(CRecogPage& page, const TShortRect& box, TShortRect& record, int e, int h, int u, int D)
{
    const CRleImage& rle = page.m_rle;
    const int x0 = box.left;
    const int x1 = box.right;
    const int height = box.Height();
    if (h <= 0 || u <= 0 || box.IsEmpty())
        return 0;
    int points = 0;
    // 1.
    // The two strokes stand out of the top and bottom thirds. Hairline strokes in a wide box
    // barely lift the mean, so a stroke also shows when its column stands a third of the band
    // above the lowest one; and a heavy slanted beam can fill a whole third (a sharp in a space
    // beside a staff line, in a bold font), the strokes then show in the band just beyond the box.
    const auto shows = [&](int t, int b) {
        const THeaderProfile p = HeaderProfile(rle, x0, t, x1, b, true);
        return p.Uneven(1)
            || (p.n > 0 && p.nMax > p.nMean + 1 && p.nMax - p.nMin >= std::max(3, (b - t) / 3));
    };
    const int third = height / 3;
    if (!(shows(box.top, box.top + third) || shows(box.top - third, box.top))
        || !(shows(box.bottom - third, box.bottom) || shows(box.bottom, box.bottom + third)))
        return 0;
    const THeaderProfile middle
        = HeaderProfile(rle, x0, box.top + height / 4, x1, box.bottom - height / 4, false);
    if (middle.n <= 0 || middle.nMin == 0)
        return 0;
    // 2. Upper part.
    const THeaderProfile up = HeaderProfile(rle, x0, e - u, x1, e, true);
    const int upLevel = (up.nMax + up.nMean) / 2;
    const TAccHalf a = AccMeasureHalf(up, h, upLevel, false, upLevel);
    if (a.ok) {
        if (a.vR >= a.vL - 2 && a.vR <= 2 * a.vL)
            points += 5;
        if (a.L >= h / 4 && a.L <= h - h / 4 + 1)
            points += 2;
        if (a.R >= h + h / 4 && a.R <= 2 * h - h / 4)
            points += 2;
        points += AccWidthPoints(a.left, h);
        if (a.left.Width() > 0 && a.left.s < h / 8)
            points -= 2;
        points += 2;
        points += AccWidthPoints(a.right, h);
        if (a.right.e - 1 <= 2 * h - h / 8)
            points += 2;
    }
    // 3. Lower part.
    const THeaderProfile lo = HeaderProfile(rle, x0, e, x1, e + u, true);
    const TAccHalf b = AccMeasureHalf(lo, h, lo.nMean, false, lo.nMean + 1);
    if (b.ok) {
        if (b.vL >= b.vR && 2 * b.vR >= b.vL)
            points += 5;
        if (b.L >= h / 4 && b.L <= h - h / 4)
            points += 2;
        if (b.R >= h + h / 4 && b.R <= 2 * h - h / 4)
            points += 2;
        points += AccWidthPoints(b.left, h);
        if (b.left.Width() > 0 && b.left.s >= h / 8)
            points += 2;
        points += AccWidthPoints(b.right, h);
        if (b.right.e - 1 <= 2 * h - h / 8)
            points += 2;
    }
    // 4. The gap between the strokes.
    if (a.ok && b.ok) {
        const THeaderProfile gap = HeaderProfile(
            rle, x0 + std::max(a.L, b.L), e - u / 4, x0 + std::min(a.R, b.R), e + u / 4, true);
        if (gap.n > 0) {
            if (gap.nMin + gap.nMax / 8 < gap.nMax)
                points += 2;
            int below = 0;
            for (int i = 0; i < gap.n; ++i)
                below += gap[i] < gap.nMean ? 1 : 0;
            if (2 * below >= gap.n)
                points += 2;
        }
        const THeaderProfile band = HeaderProfile(rle, x0, e - u / 4, x1, e + u / 4, true);
        if (AccAnyAbove(band, u - D / 8, band.nMean))
            points += 2;
        if (AccAnyAbove(band, u + D / 8, band.nMean))
            points += 2;
    }
    // 5. Column runs through the row.
    std::vector<std::int16_t> runs(std::size_t(x1 - x0) + 1);
    int Y = 0;
    int m = 0;
    page.BridgedRunLengthsAtRow(x0, x1, e, runs.data(), Y, m, 4, D / 8);
    if (Y >= D / 4) {
        if (Y > D / 8 + D / 4 + D / 2) {
            points += 1;
        } else {
            THeaderProfile yp;
            yp.n = x1 - x0;
            yp.v.assign(runs.begin(), runs.end());
            yp.nMax = Y;
            const int A = FirstPeakIndex(yp, Y, Y / 4);
            const int B = LastPeakIndex(yp, yp.n - 1, Y, Y / 4);
            const int w = x1 - x0;
            if (A == B)
                points += 2;
            else if (2 * A >= w)
                points += 3;
            else if (2 * B < w)
                points += 4;
            else {
                bool dip = false;
                for (int k = std::max(A, 0); k <= B; ++k)
                    dip = dip || 4 * yp[k] < 3 * Y;
                points += dip ? 8 : 5;
            }
        }
    }
    const int score = AccidentalPointsScore(KEYACC_SHARP, points);
    if (score > 0)
        record = box;
    return score;
}

int ScoreNatural(CRecogPage& page, const TShortRect& box, TShortRect& record, int a, int h, int u, int D)
{
    const CRleImage& rle = page.m_rle;
    const int x0 = box.left;
    const int x1 = box.right;
    if (h <= 0 || u <= 0 || box.IsEmpty() || record.IsEmpty())
        return 0;
    int points = 0;
    // 1.
    const int rh = record.Height();
    const THeaderProfile top
        = HeaderProfile(rle, record.left, record.top, record.right, record.top + rh / 3, true);
    const THeaderProfile bottom
        = HeaderProfile(rle, record.left, record.bottom - rh / 3, record.right, record.bottom, true);
    if (!top.Uneven(1) || !bottom.Uneven(1))
        return 0;
    // 2. Upper part: the left stroke reaches higher.
    const THeaderProfile up = HeaderProfile(rle, x0, box.top, x1, a, true);
    const int upLevel = (up.nMean + up.nMax) / 2;
    const TAccHalf p = AccMeasureHalf(up, h, upLevel, false, upLevel);
    if (p.ok) {
        if (p.vR < p.vL)
            points += 5;
        if (p.L > h - h / 4)
            points -= 2;
        points += 2;
        if (p.R >= h + h / 4)
            points += 2;
        points += AccWidthPoints(p.left, h);
        if (p.left.Width() > 0 && p.left.s == 0)
            points += 2;
        points += AccWidthPoints(p.right, h);
        if (p.right.Width() > 0 && p.right.e >= 2 * h)
            points += 2;
    }
    // 3. Lower part: the mirror, the right stroke reaches lower.
    const THeaderProfile lo = HeaderProfile(rle, x0, a, x1, box.bottom, true);
    const TAccHalf q = AccMeasureHalf(lo, h, lo.nMean, false, lo.nMean + 1);
    if (q.ok) {
        if (q.vL < q.vR)
            points += 5;
        if (q.R < h + h / 4)
            points -= 2;
        points += 2;
        if (q.L <= h - h / 4)
            points += 2;
        points += AccWidthPoints(q.left, h);
        if (q.left.Width() > 0 && q.left.s == 0)
            points += 2;
        points += AccWidthPoints(q.right, h);
        if (q.right.Width() > 0 && q.right.e >= 2 * h)
            points += 2;
    }
    // 4. The gap, then the rows of the whole box.
    if (p.ok && q.ok) {
        const THeaderProfile gap = HeaderProfile(
            rle, x0 + std::max(p.L, q.L) + 1, a - u / 4, x0 + std::min(p.R, q.R), a + u / 4, true);
        if (gap.n > 0) {
            if (gap.nMin + gap.nMax / 8 < gap.nMax)
                points += 2;
            int below = 0;
            for (int i = 0; i < gap.n; ++i)
                below += gap[i] < gap.nMean ? 1 : 0;
            if (2 * below >= gap.n)
                points += 2;
        }
    }
    const THeaderProfile rows = HeaderProfile(rle, box, false);
    if (AccAnyAbove(rows, u - D / 8, rows.nMean))
        points += 2;
    if (AccAnyAbove(rows, u + D / 8, rows.nMean))
        points += 2;
    const int score = AccidentalPointsScore(KEYACC_NATURAL, points);
    if (score > 0)
        record = box;
    return score;
}

} // namespace qm
