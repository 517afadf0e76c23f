/*
 * Scores how well the ink in a box fits a bass, treble or C clef. Each measuring function builds
 * row and column counts, finds the ink's real extent, turns the shape into feature values and lets
 * EvaluateFuzzyFeatures combine them into a score. On success the box is replaced by the measured
 * extent; a return of 0.0 from an early test leaves it as it was. The caller's work buffer is cut
 * into consecutive arrays by pointer steps, so the size of each array fixes where the next one
 * starts. A feature that cannot be measured is usually set one below its table's low bound.
 */
#include "recognition/analysis/clefmeasure.h"

#include "recognition/analysis/fuzzyfeatures.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace qm {
namespace {

// Row or column counts of a rectangle clipped to the page; rows or columns outside get 0.
void ClefProfile(const CRleImage& rle, TShortRect rect, std::int16_t* pOut, bool bRows)
{
    // The output is indexed from the unclipped rectangle. For a rectangle starting 5 rows above
    // the page, entries 0 to 4 stay 0 and the counts begin at entry 5, so callers can index by box
    // row without minding the page edge.
    const int n = bRows ? rect.Height() : rect.Width();
    std::fill(pOut, pOut + std::max(n, 0), std::int16_t(0));
    TShortRect clipped = rect;
    rle.ClipShortRect(clipped);
    if (clipped.IsEmpty())
        return;
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    if (bRows)
        rle.RowProfile(clipped, nMin, nMax, nMean, pOut + (clipped.top - rect.top), rle.m_pRows);
    else
        rle.ColumnProfile(clipped, nMin, nMax, nMean, pOut + (clipped.left - rect.left), rle.m_pColumns);
}

// The run of row y holding x: its kind (0 ink) with start and end (exclusive).
int ClefRowRun(const CRleImage& rle, int x, int y, int& start, int& end)
{
    // Outside the page the answer is a white run one column wide, which lets the row walks move on
    // instead of stalling there.
    start = x;
    end = x + 1;
    if (y < 0 || y >= rle.GetHeight() || x < 0 || x >= rle.GetWidth())
        return 1;
    return rle.GetRunInRow(start, end, y);
}

// The rounded mean of p[a .. b]; 0 for an empty range.
int ClefMean(const std::int16_t* p, int a, int b)
{
    // Both ends are included. Counts of 3, 4 and 4 give (11 + 1) / 3 = 4.
    if (b < a)
        return 0;
    int sum = 0;
    for (int i = a; i <= b; ++i)
        sum += p[i];
    const int n = b - a + 1;
    return (sum + n / 2) / n;
}

// The caller chooses the answer for a zero divisor, usually a value below the feature's low bound.
double ClefRatio(double a, double b, double missing)
{
    return b == 0.0 ? missing : a / b;
}

// Masks staff-line rows (-1) in the projections: a line row, the row after it, and the row before
// it when the two rows before were normal.
void MaskLineRows(std::int16_t* pA, std::int16_t* pB, int n, int nLineCount, std::int16_t* pMask)
{
    // The mask is completed before a count is overwritten, so each row is judged by its real ink.
    // Line rows 10 and 11 after clear rows mask 9 to 12: row 10 adds 9 and 11, row 11 adds 12.
    std::fill(pMask, pMask + n, std::int16_t(0));
    for (int r = 0; r < n; ++r) {
        const int sum = pA[r] + (pB ? pB[r] : 0);
        if (sum < nLineCount)
            continue;
        pMask[r] = 1;
        if (r + 1 < n)
            pMask[r + 1] = 1;
        if (r >= 2 && !pMask[r - 1] && !pMask[r - 2])
            pMask[r - 1] = 1;
    }
    // The -1 marks a row as unknown, which differs from 0, an empty row. Readers of the
    // projections must test for it before summing.
    for (int r = 0; r < n; ++r) {
        if (pMask[r]) {
            pA[r] = -1;
            if (pB)
                pB[r] = -1;
        }
    }
}

// Ink top and bottom walked from the middle row outward over masked projections: the walk ends at
// the second consecutive empty row (nEmptyStop 2) or the first (1), or at a masked stretch of at
// least nMaskStop rows beyond the box (rows before nBoxTop or from nBoxBottom on).
void WalkInkExtent(const std::int16_t* pA, const std::int16_t* pB, int n, int nMid, int nBoxTop,
    int nBoxBottom, int nEmptyStop, int nMaskStop, int& nTop, int& nBottom)
{
    // Both walks begin at the middle row, so without ink top and bottom both come out as nMid.
    // Otherwise each result is a row that holds ink, which makes nBottom inclusive.
    for (int dir : { -1, +1 }) {
        int empties = 0;
        int masked = 0;
        int lastUnmasked = nMid;
        int r = nMid;
        int result = nMid;
        for (;; r += dir) {
            if (r < 0 || r >= n) {
                result = lastUnmasked;
                break;
            }
            const bool isMasked = pA[r] < 0;
            if (isMasked) {
                ++masked;
                const bool beyond = dir < 0 ? r < nBoxTop : r >= nBoxBottom;
                // Masked rows inside the box are crossed without limit, since a staff line may run
                // through the clef. Beyond the box a long masked stretch ends the walk, before it
                // reaches ink on the far side.
                if (beyond && masked >= nMaskStop) {
                    result = lastUnmasked;
                    break;
                }
                // The count of empty rows is not reset here, so two empty rows with a masked one
                // between them still count as consecutive.
                continue;
            }
            masked = 0;
            const int sum = pA[r] + (pB ? pB[r] : 0);
            if (sum == 0) {
                if (++empties >= nEmptyStop) {
                    result = lastUnmasked;
                    break;
                }
                continue;
            }
            empties = 0;
            // Despite its name, this moves on rows with ink alone; empty unmasked rows leave it
            // where it was.
            lastUnmasked = r;
        }
        (dir < 0 ? nTop : nBottom) = result;
    }
}

// Black runs of row y from x0 to x1 (exclusive): up to nMax alternating runs, starting with the
// colour at x0; answers the count.
int ClefRowRuns(const CRleImage& rle, int y, int x0, int x1, int* pStarts, int* pKinds, int nMax)
{
    // With ink in columns 12 to 14 and the range 10 to 20, the starts are 10, 12, 15, 20 and the
    // count is 3. The first start is x0 even when its run began further left.
    int count = 0;
    int x = x0;
    while (x < x1 && count < nMax) {
        int start = 0;
        int end = 0;
        const int kind = ClefRowRun(rle, x, y, start, end);
        pStarts[count] = x;
        pKinds[count] = kind;
        ++count;
        if (end <= x)
            break;
        x = std::min(end, x1);
    }
    // The closing entry makes starts[i + 1] the end of piece i, so pStarts needs nMax + 1 places.
    // When nMax cuts the list short, the last piece reaches to x1 and covers whatever follows.
    pStarts[count] = x1;
    return count;
}

} // namespace

// Needs a current staff whose first sample has five lines, because the staff's spaces serve to
// take the lines out of the profile. Rows are counted from the top of the box. nMode matters only
// for where the search for the lower end starts.
double MeasureBassClef(CRecogPage& page, TShortRect& box, std::int16_t* pWork, int nMode)
{
    const TStaffParamTable* pTable = page.m_ppStaffParams ? *page.m_ppStaffParams : nullptr;
    const TStaffTrace* pTrace = pTable ? pTable->pCurrent : nullptr;
    if (!pTrace || pTrace->aSample[0].nLines != 5 || !pWork)
        return 0.0;
    const CRleImage& rle = page.m_rle;
    const int H = box.Height();
    const int W = box.Width();
    if (H <= 4 || W <= 0)
        return 0.0;
    const int unit = std::max(1, int(page.m_nUnit));
    std::int16_t* p = pWork;
    // p is changed further down when the staff lines are taken out; p2 keeps the raw counts, which
    // feature 7 uses to recognise line rows.
    std::int16_t* p2 = pWork + H + 2;
    ClefProfile(rle, box, p, true);
    std::copy(p, p + H, p2);

    // The four spaces' inner rows, relative to the box top.
    TStaffLineSample left {};
    left.nX = box.left;
    TStaffLineSample right {};
    right.nX = box.right - 1;
    InterpolateCurrentStaff(page.m_ppStaffParams, left);
    InterpolateCurrentStaff(page.m_ppStaffParams, right);
    int spaceFirst[4];
    int spaceLast[4];
    for (int k = 0; k < 4; ++k) {
        // Averaging both box edges allows for a sloping staff, and one unit is kept clear of each
        // line. Lines at 40 and 60 with unit 4 and box top 30 give the rows 14 to 26.
        const int a = (left.anY[k] + right.anY[k]) / 2 + unit - box.top;
        const int b = (left.anY[k + 1] + right.anY[k + 1]) / 2 - unit - box.top;
        spaceFirst[k] = std::clamp(a, 0, H - 1);
        // The last row is clamped to be no smaller than the first, so a space too narrow for the
        // margins still has one row.
        spaceLast[k] = std::clamp(b, spaceFirst[k], H - 1);
    }

    // A row counts as part of the body with at least 2 ink columns and at least 3 white ones,
    // which leaves out both specks and staff lines.
    auto mid = [&](int r) { return p[r] >= 2 && p[r] < W - 2; };
    int top = 0;
    for (int i = 0; i < H / 2; ++i) {
        if ((i == 0 || mid(i - 1)) && mid(i) && i + 1 < H && mid(i + 1)) {
            top = i;
            break;
        }
    }
    // A nearly empty row below the first find means that the ink above it is detached, so the top
    // moves beneath the lowest such row of the upper half.
    for (int r = top + 2; r < H / 2; ++r) {
        if (p[r] < 2)
            top = r + 1;
    }
    // A top this far down is not believed, and the box's own top is used. For H = 80 the limit is
    // row 30.
    if (top > (3 * H + 4) / 8)
        top = 0;

    auto lowMid = [&](int r) { return r >= 0 && r < H && p[r] >= 2 && p[r] <= W - 3; };
    // For H = 80 the search starts at row 68 with nMode set and at 58 without it, then climbs
    // until three neighbouring rows look like body.
    int bottom = nMode ? H - H / 8 - 2 : H - H / 4 - 2;
    while (bottom > H / 2 && !(lowMid(bottom - 1) && lowMid(bottom) && lowMid(bottom + 1)))
        --bottom;
    // Nearly empty rows above the find pull the bottom up to the highest of them in the lower
    // half. From here on, bottom is used as an exclusive end.
    for (int r = bottom - 3; r > H / 2; --r) {
        if (p[r] < 2)
            bottom = r;
    }
    const int inkH = bottom - top;
    if (inkH < H / 4 || W < H / 4 || W > 2 * H)
        return 0.0;

    // Staff lines out of the profile.
    for (int r = 0; r < H; ++r) {
        int limit = -1;
        // Rows on and around a staff line are cut down to the ink of a neighbouring row inside a
        // space. If a line row holds 40 and the first row of the space below holds 12, the row
        // becomes 12; a smaller count stays as it is.
        if (r < spaceFirst[0])
            limit = p[spaceFirst[0]];
        else if (r > spaceLast[3])
            limit = p[spaceLast[3]];
        else {
            for (int k = 0; k < 3; ++k) {
                if (r > spaceLast[k] && r < spaceFirst[k + 1])
                    limit = p[spaceFirst[k + 1]];
            }
        }
        if (limit >= 0)
            p[r] = std::int16_t(std::min(int(p[r]), limit));
    }

    TFuzzyFeature f[kBassClefFeatures + 1];
    // The values are written into a local copy, so the shared table keeps its bounds for the next
    // call.
    std::copy(std::begin(kBassClefTable), std::end(kBassClefTable), f);
    const int m = (top + bottom) / 2;
    const int q = (inkH + 2) / 4;
    f[0].value = double(top) / H;
    f[1].value = double(inkH) / H;
    f[2].value = double(inkH) / W;
    const int lowerMean = ClefMean(p, m, bottom - 1);
    // An empty lower half has no ratio, so a fixed value stands in for it; feature 6 does the
    // same.
    f[3].value = lowerMean == 0 ? 6.0 : double(ClefMean(p, top, m - 1)) / lowerMean;
    f[4].value = double(ClefMean(p, top, top + q)) / W;
    f[5].value = double(ClefMean(p, bottom - q, bottom - 1)) / W;
    const int belowMid = ClefMean(p, m, std::min(m + q, H - 1));
    f[6].value = belowMid == 0 ? 0.8 : double(ClefMean(p, std::max(m - q, 0), m)) / belowMid;

    // Feature 7: the lower half's outline drifts right going up.
    {
        const int rightLimit = box.right - (W + 4) / 8 - 1;
        int plus = 0;
        int minus = 0;
        int defects = 0;
        int prevL = -1;
        int prevR = -1;
        for (int r = bottom - 4; r >= m + 2; --r) {
            // The raw counts decide here, as the lines are already cut out of p. For W = 60, rows
            // with 50 or more ink columns are skipped as staff lines.
            if (r < 0 || r >= H || p2[r] >= (5 * W + 3) / 6)
                continue;
            const int y = box.top + r;
            int starts[9];
            int kinds[8];
            const int n = ClefRowRuns(rle, y, box.left, rightLimit, starts, kinds, 8);
            int l = -1;
            int e = -1;
            int pieces = 0;
            for (int i = 0; i < n; ++i) {
                if (kinds[i] != 0 || starts[i + 1] - starts[i] < 2)
                    continue;
                if (l < 0)
                    l = starts[i];
                e = starts[i + 1];
                ++pieces;
            }
            if (l < 0)
                continue;
            // A single long piece from the left edge or more than two pieces do not fit the curve,
            // and each such row weighs as much as two votes against it.
            if ((pieces == 1 && l == box.left && e - l >= W / 2) || pieces > 2)
                ++defects;
            // Left and right edge vote separately, so one row adds up to 2. The first usable row
            // has nothing to compare with and only sets the reference.
            if (prevL >= 0) {
                plus += (l > prevL) + (e > prevR);
                minus += (l < prevL) + (e < prevR);
            }
            prevL = l;
            prevR = e;
        }
        const int d = bottom - m - 5;
        // With d = 20, 14 votes for, 2 against and 1 defect, the value is (14 - 2 - 2) / 20 = 0.5.
        // Too few rows give a value below the low bound.
        f[7].value = d < 1 ? f[7].low - 1 : std::min(1.0, double(plus - 2 * defects - minus) / d);
    }

    // Feature 8: the two dots right of the body.
    int dotsLeft = -1;
    int dotsRight = box.right;
    {
        const int G = (H + 2) / 4;
        int count = 0;
        int penalty = 0;
        int firstBand = -1;
        bool previousHadDot = false;
        // Starts behind p and p2, which take H + 2 words each.
        std::int16_t* rowBuf = pWork + 2 * H + 4;
        std::int16_t* outline = rowBuf + H + 2;
        for (int k = 0; k < 4; ++k) {
            const int r0 = k * G + 3;
            const int r1 = (k + 1) * G - 3;
            // Each quarter of the box is searched with 3 rows left off at both ends. A band
            // reaching beyond the ink's extent is passed over and breaks the adjacency of two
            // dots.
            if (r0 < top || r1 > bottom || r1 <= r0) {
                previousHadDot = false;
                continue;
            }
            TShortRect found {};
            bool hit = false;
            // The first try starts 2 columns inside the box for dots that touch its edge, the
            // second just outside it, and the third doubles the width there.
            const int tries[3][3] = { { box.right - 2, G / 2, G / 2 }, { box.right + 1, G / 2, G / 2 },
                { box.right + 1, G, G } };
            for (const auto& t : tries) {
                const TShortRect band { std::int16_t(t[0]), std::int16_t(box.top + r0),
                    std::int16_t(t[0] + t[1]), std::int16_t(box.top + r1) };
                if (page.FindRoundBlob(band, rowBuf, outline, 3, t[2], 0, found)
                    && found.right <= t[0] + G + G / 16) {
                    hit = true;
                    break;
                }
            }
            if (!hit) {
                previousHadDot = false;
                continue;
            }
            ++count;
            if (firstBand < 0) {
                firstBand = k;
                // The first dot should start in the upper third of the ink. The second one earns a
                // penalty when the band directly above it had no dot.
                if (!(box.top + r0 < box.top + top + (inkH + 2) / 3))
                    ++penalty;
            } else if (count == 2 && !previousHadDot) {
                ++penalty;
            }
            previousHadDot = true;
            dotsLeft = dotsLeft < 0 ? found.left : std::min(dotsLeft, int(found.left));
            dotsRight = std::max(dotsRight, int(found.right));
        }
        if (count > 0) {
            // Two dots in good places give 2.0 and one penalty makes it 1.45. Further dots cannot
            // raise the value above 2.0.
            f[8].value = std::min(2.0, count - 0.55 * penalty);
        } else {
            // Short dark stretches in a strip right of the body.
            std::int16_t* strip = rowBuf;
            const TShortRect s { box.right, std::int16_t(box.top + top), std::int16_t(box.right + G),
                std::int16_t(box.top + bottom) };
            ClefProfile(rle, s, strip, true);
            int stretches = 0;
            for (int r = 0; r < inkH && stretches < 4;) {
                if (strip[r] <= 0 || strip[r] >= G) {
                    ++r;
                    continue;
                }
                int e = r;
                while (e < inkH && strip[e] > 0 && strip[e] < G)
                    ++e;
                if (e - r <= G / 2)
                    ++stretches;
                r = e;
            }
            // Two short stretches are the ideal and give 1.0, one or three give 0.5, none or four
            // give 0. The fallback thus stays below what two well-placed dots earn.
            f[8].value = std::min(stretches, 4 - stretches) / 2.0;
        }
    }

    // Feature 9: the right part sweeps right near the top, then left.
    {
        // The dots are kept out of the outline by ending the rows where the leftmost one begins.
        const int bound = dotsLeft >= 0 ? dotsLeft : box.right;
        const int N = (box.left + bound) / 2;
        int forCount = 0;
        int against = 0;
        int defects = 0;
        double previous = -1e9;
        for (int r = top; r < bottom; ++r) {
            const int y = box.top + r;
            int starts[33];
            int kinds[32];
            const int n = ClefRowRuns(rle, y, box.left, bound, starts, kinds, 32);
            double weighted = 0.0;
            int length = 0;
            bool anyInk = false;
            for (int i = 0; i < n; ++i) {
                if (kinds[i] != 0)
                    continue;
                anyInk = true;
                const int a = std::max(starts[i], N);
                const int b = starts[i + 1];
                if (b <= a)
                    continue;
                // Each ink piece right of the middle adds its centre column times its length;
                // dividing by the total length gives the row's centre of ink.
                weighted += (a + b - 1) / 2.0 * (b - a);
                length += b - a;
            }
            // A row without ink breaks the body and counts as a defect, while a row with ink only
            // in the left part is merely skipped.
            if (!anyInk) {
                ++defects;
                continue;
            }
            if (length == 0)
                continue;
            const double centre = weighted / length - N;
            if (previous > -1e8 && centre != previous) {
                const bool movedRight = centre > previous;
                // Moving right counts in favour within the top quarter of the ink and against
                // below it; moving left is judged the other way round.
                if ((r - top) * 4 < inkH)
                    (movedRight ? forCount : against) += 1;
                else
                    (movedRight ? against : forCount) += 1;
            }
            previous = centre;
        }
        f[9].value = double(forCount - against - 1.5 * defects) / inkH;
    }

    // Feature 10: the white gap below the upper curl widens to the right.
    {
        int forCount = 0;
        int against = 0;
        const int minGap = (H + 8) / 16;
        for (int r = top; r <= m; ++r) {
            const int y = box.top + r;
            int starts[5];
            int kinds[4];
            const int n = ClefRowRuns(rle, y, box.left, box.right, starts, kinds, 4);
            int gapCentre = -1;
            int gapEnd = -1;
            // The first and last piece are left out, so a white gap must have a piece on either
            // side of it.
            for (int i = 1; i + 1 < n; ++i) {
                if (kinds[i] == 0)
                    continue;
                const int c = (starts[i] + starts[i + 1]) / 2 - box.left;
                // The gap's centre has to lie between a quarter and two thirds of the width: for W
                // = 60, from column 15 to 40.
                if (c * 4 >= W && c * 3 <= 2 * W && starts[i + 1] - starts[i] > minGap) {
                    gapCentre = c + box.left;
                    gapEnd = starts[i + 1];
                    break;
                }
            }
            if (gapCentre < 0)
                continue;
            // Only the first row with a fitting gap is used, and it must lie in the top quarter of
            // the ink; otherwise the feature stays without votes.
            if ((r - top) * 4 >= inkH)
                break;
            for (int rr = r + 1; rr <= r + inkH / 5 && rr < bottom; ++rr) {
                int s0 = 0;
                int e0 = 0;
                if (ClefRowRun(rle, gapCentre, box.top + rr, s0, e0) == 0)
                    break;
                if (e0 > gapEnd)
                    ++forCount;
                else if (e0 < gapEnd)
                    ++against;
                // The gap's end and centre follow from row to row, so a slanting gap is tracked
                // and not probed in a fixed column. Meeting ink at the probe ends the walk.
                gapEnd = e0;
                gapCentre = (s0 + e0) / 2;
            }
            break;
        }
        // For an ink height of 80, fewer than 4 widening rows count as no gap. With 10 for and 2
        // against the value is 8 / 16 = 0.5.
        f[10].value = (forCount < inkH / 20 || inkH <= 3) ? f[10].low - 1
                                                          : double(forCount - against) / ((inkH + 3) / 5);
    }

    const double score = EvaluateFuzzyFeatures(f, kBassClefFeatures + 1);
    // Done last, because the features read their positions from the original box. The right edge
    // grows to take in the dots and the left edge stays.
    box.Set(box.left, box.top + top, std::max(int(box.right), dotsRight), box.top + bottom);
    return score;
}

// Looks a quarter of the height beyond the box at both ends, since this clef reaches past the
// staff. Row indices count from extTop, so row ext is the top of the box. nMode picks another
// table entry for feature 0.
double MeasureTrebleClef(CRecogPage& page, TShortRect& box, std::int16_t* pWork, int nMode)
{
    if (!pWork)
        return 0.0;
    const CRleImage& rle = page.m_rle;
    const int H = box.Height();
    const int W = box.Width();
    if (H <= 4 || W <= 1)
        return 0.0;
    const int ext = H / 4;
    const int extTop = box.top - ext;
    const int n = H + 2 * ext;
    // The left and right halves and the mask take n + 2 words each; the two column profiles and
    // the circle points follow behind them.
    std::int16_t* pl = pWork;
    std::int16_t* pr = pl + n + 2;
    std::int16_t* mask = pr + n + 2;
    const int half = box.left + W / 2;
    ClefProfile(rle,
        TShortRect { box.left, std::int16_t(extTop), std::int16_t(half), std::int16_t(extTop + n) }, pl,
        true);
    ClefProfile(rle,
        TShortRect { std::int16_t(half), std::int16_t(extTop), box.right, std::int16_t(extTop + n) }, pr,
        true);
    // The two halves are summed for this test, so a row is masked when ink fills about five sixths
    // of the full width.
    MaskLineRows(pl, pr, n, (5 * W + 3) / 6, mask);

    int top = 0;
    int bottom = 0;
    WalkInkExtent(pl, pr, n, ext + H / 2, ext, ext + H, 2, (H + 3) / 6, top, bottom);
    int inkH = bottom - top;
    if (inkH < H / 4 || W < H / 4 || W > 2 * H)
        return 0.0;

    // The body: columns near the sides that are thin tall strokes are left out.
    std::int16_t* cu = mask + n + 2;
    std::int16_t* cl = cu + W + 2;
    const int midRow = (top + bottom) / 2;
    // The column counts are split at the middle row, so a stroke that is tall in just one half can
    // still be recognised. The lower part includes the row bottom, hence the + 1.
    ClefProfile(rle,
        TShortRect { box.left, std::int16_t(extTop + top), box.right, std::int16_t(extTop + midRow) }, cu,
        false);
    ClefProfile(rle,
        TShortRect { box.left, std::int16_t(extTop + midRow), box.right, std::int16_t(extTop + bottom + 1) },
        cl, false);
    auto stroke
        = [&](int c) { return (cu[c] + cl[c]) * 8 >= 7 * inkH || cu[c] * 2 >= inkH || cl[c] * 2 >= inkH; };
    int bodyL = 0;
    // At most a quarter of the width is taken off each side, so at least half of the box remains
    // as the body.
    while (bodyL < W / 4 && stroke(bodyL))
        ++bodyL;
    int bodyR = W;
    while (bodyR > W - W / 4 && stroke(bodyR - 1))
        --bodyR;
    const int bodyW = bodyR - bodyL;
    const int bx0 = box.left + bodyL;
    const int bx1 = box.left + bodyR;
    auto rowInkInBody = [&](int r) {
        int starts[3];
        int kinds[2];
        const int c = ClefRowRuns(rle, extTop + r, bx0, bx1, starts, kinds, 2);
        return c > 1 || (c == 1 && kinds[0] == 0);
    };
    // Cutting off side strokes can leave end rows without ink in the body. These and masked rows
    // are trimmed, by at most half of the ink height at each end.
    for (int k = 0; k < inkH / 2 && top < bottom && (mask[top] || !rowInkInBody(top)); ++k)
        ++top;
    for (int k = 0; k < inkH / 2 && bottom > top && (mask[bottom] || !rowInkInBody(bottom)); ++k)
        --bottom;
    inkH = bottom - top;

    TFuzzyFeature f[kTrebleClefFeatures + 1];
    std::copy(std::begin(kTrebleClefTable), std::end(kTrebleClefTable), f);
    // Must come before the low bound of feature 0 is read below.
    if (nMode)
        f[0] = kTrebleClefStartFeature0;
    const double missing0 = f[0].low - 1;
    // The offset is measured from the box's own top and is negative for ink above it: with H = 80,
    // ext = 20 and top = 12 the value is -0.1.
    f[0].value = ClefRatio(top - ext, H, missing0);
    f[1].value = ClefRatio(inkH, H, f[1].low - 1);
    f[2].value = bodyW > 0 ? double(inkH) / bodyW : f[2].low - 1;
    int L[4];
    int R[4];
    for (int j = 0; j < 4; ++j) {
        int sl = 0;
        int sr = 0;
        int count = 0;
        // The quarters are those of the original box, not of the ink. Masked rows and rows outside
        // the ink count neither in the sums nor in the divisor.
        for (int r = ext + j * (H / 4); r < ext + (j + 1) * (H / 4); ++r) {
            if (r < top || r > bottom || pl[r] < 0)
                continue;
            sl += pl[r];
            sr += pr[r];
            ++count;
        }
        L[j] = count ? (sl + count / 2) / count : 0;
        R[j] = count ? (sr + count / 2) / count : 0;
    }
    if (bodyW > 0) {
        f[3].value
            = double((L[0] + L[1] + L[2] + L[3] + 2) / 4 - (R[0] + R[1] + R[2] + R[3] + 2) / 4) / bodyW;
        f[4].value = double(L[0] + R[0]) / bodyW;
        f[5].value = double(L[2] + R[2]) / bodyW;
    } else {
        for (int k = 3; k <= 5; ++k)
            f[k].value = f[k].low - 1;
    }

    // Feature 6: the white inside of the upper loop, followed down.
    {
        int hits = 0;
        // The -1 stays when no row shows a loop; the value is then 4 / inkH, close to zero.
        int misses = -1;
        for (int r = top; r <= top + inkH / 4 && bodyW > 0; ++r) {
            if (mask[r])
                continue;
            int starts[7];
            int kinds[6];
            const int c = ClefRowRuns(rle, extTop + r, bx0, bx1, starts, kinds, 6);
            int blacks = 0;
            int gap = -1;
            for (int i = 0; i < c; ++i) {
                if (kinds[i] == 0)
                    ++blacks;
                else if (blacks >= 1 && i + 1 < c && gap < 0)
                    gap = i;
            }
            // Needs at least four pieces in the row, and the first white gap after ink must lie in
            // the body's right half. If not, the next row is tried.
            if (c < 4 || gap < 0)
                continue;
            int gapCentre = (starts[gap] + starts[gap + 1]) / 2;
            if (gapCentre * 2 < bx0 + bx1)
                continue;
            misses = 0;
            int run = 0;
            for (int rr = r + 1; rr <= bottom && run < 3; ++rr) {
                if (mask[rr])
                    continue;
                int s0 = 0;
                int e0 = 0;
                // The white run has to be closed on both sides within the body. Each hit moves the
                // probe to the run's centre; three misses in a row end the walk.
                if (ClefRowRun(rle, gapCentre, extTop + rr, s0, e0) != 0 && s0 > bx0 && e0 < bx1) {
                    ++hits;
                    run = 0;
                    gapCentre = (s0 + e0) / 2;
                } else {
                    ++misses;
                    ++run;
                }
            }
            break;
        }
        // The three misses that normally end the walk are given back. An ink height of 80 with 30
        // hits and just those misses gives 30 / 80 = 0.375.
        f[6].value = inkH > 0 ? double(hits - (misses - 3)) / inkH : f[6].low - 1;
    }

    // Feature 7: the central stroke runs down to the left.
    if (bodyW > 0) {
        int forCount = 0;
        int against = 0;
        int centre = -1;
        for (int r = top + inkH / 6; r <= top + 2 * inkH / 3; ++r) {
            if (mask[r])
                continue;
            const int y = extTop + r;
            int s0 = 0;
            int e0 = 0;
            if (centre < 0) {
                // The ink run nearest the body's centre.
                const int c0 = (bx0 + bx1) / 2;
                // Searches outward from the centre, alternately left and right. The row that
                // supplies the start casts no vote.
                for (int d = 0; d < bodyW / 2 && centre < 0; ++d) {
                    for (int x : { c0 - d, c0 + d }) {
                        if (ClefRowRun(rle, x, y, s0, e0) == 0) {
                            centre = (s0 + e0) / 2;
                            break;
                        }
                    }
                }
                continue;
            }
            // The stroke met at the probe or within three columns of it (a thin slanted stroke
            // moves further than its width from row to row); a break counts against it.
            bool met = false;
            for (int d = 0; d <= 3 && !met; ++d) {
                for (int x : { centre - d, centre + d }) {
                    if (x >= bx0 && x < bx1 && ClefRowRun(rle, x, y, s0, e0) == 0) {
                        met = true;
                        break;
                    }
                }
            }
            if (!met) {
                ++against;
                continue;
            }
            const int c = (s0 + e0) / 2;
            // A very wide run is a crossing curve and not the stroke, so it counts against. Its
            // centre is still taken over as the next probe.
            if (e0 - s0 > bodyW / 2 + 2 || c > centre)
                ++against;
            else if (c < centre)
                ++forCount;
            centre = c;
        }
        // A clear slant earns a bonus: for a body 70 wide, from 10 votes on, 4 are added.
        if (forCount >= std::max(7, bodyW / 7))
            forCount += (bodyW + 10) / 20;
        f[7].value = double(forCount - against) / bodyW;
    } else {
        f[7].value = f[7].low - 1;
    }

    // Feature 8: the lower loop's inner outline (inside its outer strokes, across the central
    // stroke) lies on a circle.
    f[8].value = f[8].low - 1;
    if (bodyW > 4) {
        // The inner edges of a row: the end of its first ink run and the start of its last one.
        auto innerEdges = [&](int r, int& a, int& b) {
            int starts[17];
            int kinds[16];
            const int c = ClefRowRuns(rle, extTop + r, bx0, bx1, starts, kinds, 16);
            a = -1;
            b = -1;
            for (int i = 0; i < c; ++i) {
                if (kinds[i] != 0)
                    continue;
                if (a < 0)
                    a = starts[i + 1];
                b = starts[i];
            }
            return a >= 0 && b > a;
        };
        int bestRow = -1;
        int bestWidth = 0;
        // The row with the widest opening between its outer strokes serves as the loop's middle,
        // and the points are collected from there in both directions.
        for (int r = top + inkH / 2; r <= top + 5 * inkH / 6 && r <= bottom; ++r) {
            int a = 0;
            int b = 0;
            if (!mask[r] && innerEdges(r, a, b) && b - a > bestWidth) {
                bestWidth = b - a;
                bestRow = r;
            }
        }
        if (bestRow >= 0) {
            std::int16_t* xs = cl + W + 2;
            int points = 0;
            double sumX = 0.0;
            double sumY = 0.0;
            const int reach = inkH / 4;
            for (int dir : { -1, +1 }) {
                // The upward walk takes the middle row itself and the downward walk starts one
                // below it, so it is not counted twice. The first row without an opening ends a
                // walk.
                for (int r = dir < 0 ? bestRow : bestRow + 1;
                     r >= top && r <= bottom && std::abs(r - bestRow) <= reach; r += dir) {
                    if (mask[r])
                        continue;
                    int a = 0;
                    int b = 0;
                    if (!innerEdges(r, a, b))
                        break;
                    // Each row stores three words: the first and last column of the opening and
                    // the row. The buffer behind cl must hold three words for each row within
                    // reach.
                    xs[3 * points] = std::int16_t(a);
                    xs[3 * points + 1] = std::int16_t(b - 1);
                    xs[3 * points + 2] = std::int16_t(r);
                    sumX += (a + b - 1) / 2.0;
                    sumY += r;
                    ++points;
                }
            }
            if (points > 0) {
                const double cx = sumX / points;
                const double cy = sumY / points;
                double sumD2 = 0.0;
                for (int i = 0; i < points; ++i) {
                    const double dy = xs[3 * i + 2] - cy;
                    for (int k = 0; k < 2; ++k) {
                        const double dx = xs[3 * i + k] - cx;
                        sumD2 += dx * dx + dy * dy;
                    }
                }
                // The mean of the squared distances over both points of each row. Working with
                // squares avoids roots, so the tolerance below is squared too.
                const double radius2 = sumD2 / (2 * points);
                const double r2 = (bodyW / 4.0) * (bodyW / 4.0);
                int forCount = 0;
                int against = 0;
                for (int i = 0; i < points; ++i) {
                    const double dy = xs[3 * i + 2] - cy;
                    for (int k = 0; k < 2; ++k) {
                        const double dx = xs[3 * i + k] - cx;
                        const double diff = std::abs(dx * dx + dy * dy - radius2);
                        // For a body 40 wide the tolerance is 100: a difference up to 100 counts
                        // for the circle, one above 150 against it, and those between do not vote.
                        if (diff <= r2)
                            ++forCount;
                        else if (diff > 1.5 * r2)
                            ++against;
                    }
                }
                f[8].value = double(forCount - against) / (bodyW / 2.0);
            }
        }
    }

    const double score = EvaluateFuzzyFeatures(f, kTrebleClefFeatures + 1);
    // The new box is narrowed to the body without its side strokes, and the inclusive bottom row
    // becomes an exclusive end.
    box.Set(bx0, extTop + top, bx1, extTop + bottom + 1);
    return score;
}

// Looks for a bar at the left, two bows at the right and the fill between them. Rows from A on are
// page rows, unlike a and b, which count from extTop.
double MeasureCClef(CRecogPage& page, TShortRect& box, std::int16_t* pWork)
{
    if (!pWork)
        return 0.0;
    const CRleImage& rle = page.m_rle;
    const int H = box.Height();
    const int W = box.Width();
    if (H <= 4 || W <= 1)
        return 0.0;
    const int ext = H / 3;
    const int extTop = box.top - ext;
    const int n = H + 2 * ext;
    std::int16_t* p = pWork;
    std::int16_t* mask = p + n + 2;
    ClefProfile(
        rle, TShortRect { box.left, std::int16_t(extTop), box.right, std::int16_t(extTop + n) }, p, true);
    MaskLineRows(p, nullptr, n, (7 * W + 4) / 8 + 1, mask);
    int a = 0;
    int b = 0;
    // A single empty row ends the walk here, so the two halves of the sign must hang together from
    // the middle outward.
    WalkInkExtent(p, nullptr, n, ext + H / 2, ext, ext + H, 1, (H + 4) / 8 + 1, a, b);
    const int A = extTop + a;
    const int B = extTop + b;
    const int inkH = B - A;

    TFuzzyFeature f[kCClefFeatures + 1];
    std::copy(std::begin(kCClefTable), std::end(kCClefTable), f);
    f[0].value = double(A - box.top) / H;
    f[1].value = double(inkH) / H;
    // Too little height, or a box both narrow and tall, ends the measurement before the costlier
    // steps.
    if (f[1].value < 0.575)
        return 0.0;
    f[2].value = double(inkH) / W;
    if (f[2].value >= 2.75 && W <= H / 2)
        return 0.0;

    // The bar at the left: column runs through the middle row.
    {
        const int yMid = (A + B + 1) / 2;
        const int columns = W / 3 + 1;
        int longest = 0;
        int streak = 0;
        int bestStreak = 0;
        for (int c = 0; c < columns; ++c) {
            int y0 = yMid;
            int y1 = 0;
            int len = 0;
            // A column counts only when the middle row is ink there, and its run is cut to the
            // ink's extent before it is measured.
            if (box.left + c < rle.GetWidth() && rle.GetRunInColumn(box.left + c, y0, y1) == 0)
                len = std::min(y1, B) - std::max(y0, A);
            // The longest run is sought in about the first sixth of the width, while the streak
            // covers the first third. For W = 48 that is 9 and 17 columns.
            if (c < (W + 3) / 6 + 1)
                longest = std::max(longest, len);
            // The streak counts neighbouring columns filled over more than three quarters of the
            // height, so it measures how thick the bar is.
            streak = len * 4 > 3 * inkH ? streak + 1 : 0;
            bestStreak = std::max(bestStreak, streak);
        }
        f[3].value = inkH > 0 ? double(longest) / inkH : f[3].low - 1;
        const int m = std::min(H, inkH);
        f[4].value = m <= 3 ? f[4].low - 1 : bestStreak / (m / 4.0);
    }

    // The two bows: from each tip the rows are followed towards both ends of the half.
    {
        const int minRun = (W + 8) / 16;
        const int centreX = box.left + W / 2;
        auto rightmostRun = [&](int y, int& s, int& e) {
            // Begins 2 columns right of the box and jumps from run to run towards the left,
            // passing over ink shorter than minRun.
            int x = box.right + 2;
            while (x > box.left) {
                int s0 = 0;
                int e0 = 0;
                const int kind = ClefRowRun(rle, x - 1, y, s0, e0);
                if (kind == 0 && e0 - s0 >= minRun) {
                    s = s0;
                    e = e0;
                    return true;
                }
                x = s0;
            }
            return false;
        };
        const int middle = (A + B) / 2;
        for (int h = 0; h < 2; ++h) {
            const int r0 = h == 0 ? A : middle;
            const int r1 = h == 0 ? middle : B;
            const int centre = (r0 + r1) / 2;
            int tip = -1;
            int ts = 0;
            int te = 0;
            // The tip is sought from the middle of the half outward. Its run must begin right of
            // the box's centre and end less than a quarter width beyond the box.
            for (int d = 0; d <= (r1 - r0) / 2 + 1 && tip < 0; ++d) {
                for (int y : { centre - d, centre + d }) {
                    int s = 0;
                    int e = 0;
                    if (y >= r0 && y <= r1 && rightmostRun(y, s, e) && s > centreX && e < box.right + W / 4) {
                        tip = y;
                        ts = s;
                        te = e;
                        break;
                    }
                }
            }
            int startLeft = 0;
            int startRight = 0;
            int endLeft = 0;
            int endRight = 0;
            int startMiss = 0;
            int endMiss = 0;
            int rows = 0;
            if (tip >= 0) {
                for (int dir : { -1, +1 }) {
                    int ps = ts;
                    int pe = te;
                    for (int y = tip + dir; y >= r0 && y <= r1; y += dir) {
                        ++rows;
                        int s = 0;
                        int e = 0;
                        // Each row is probed at the middle of the last run that was met. A miss
                        // counts for both edges and leaves the probe where it is.
                        if (ClefRowRun(rle, (ps + pe - 1) / 2, y, s, e) != 0) {
                            ++startMiss;
                            ++endMiss;
                            continue;
                        }
                        // The run is held to the right third of the box, so a bow joining the ink
                        // at its left does not appear as a huge jump.
                        s = std::max(s, box.right - W / 3);
                        e = std::min(e, box.right + 2);
                        startLeft += s < ps;
                        startRight += s > ps;
                        endLeft += e < pe;
                        endRight += e > pe;
                        ps = s;
                        pe = e;
                    }
                }
                // When both edges drift left more often than right, as a bow does away from its
                // tip, each gets a bonus of a sixth of the rows walked.
                if (startLeft > startRight && endLeft > endRight) {
                    startLeft += (rows + 3) / 6;
                    endLeft += (rows + 3) / 6;
                }
            }
            const double halfH = inkH / 2.0;
            const bool missing = inkH <= 1 || tip < 0;
            // One miss is free. With an ink height of 80, 12 steps left, 2 right and 1 miss give
            // (12 - 0 - 2) / 40 = 0.25.
            f[5 + 2 * h].value
                = missing ? f[5 + 2 * h].low - 1 : (startLeft - (startMiss - 1) - startRight) / halfH;
            f[6 + 2 * h].value
                = missing ? f[6 + 2 * h].low - 1 : (endLeft - (endMiss - 1) - endRight) / halfH;
        }
    }

    // Feature 9: the middle third's fill.
    {
        const int x0 = box.left + W / 3;
        const int x1 = box.right - W / 3;
        std::int16_t* q = mask + n + 2;
        if (x1 > x0 && inkH > 0) {
            ClefProfile(rle,
                TShortRect { std::int16_t(x0), std::int16_t(A), std::int16_t(x1), std::int16_t(B) }, q, true);
            // The mean ink per row divided by the width of the middle third, so 1 means solid ink
            // and 0 an empty middle.
            f[9].value = double(ClefMean(q, 0, inkH - 1)) / (x1 - x0);
        } else {
            f[9].value = f[9].low - 1;
        }
    }

    const double score = EvaluateFuzzyFeatures(f, kCClefFeatures + 1);
    box.Set(box.left, A, box.right, B);
    return score;
}

} // namespace qm
