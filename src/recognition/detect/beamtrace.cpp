/*
 * Follows one edge of a beam column by column from a stem, measures how many beams lie along it
 * and how thick they are, and searches for a band of ink further in from given rows. TraceFromStem
 * drives the first part: FollowEdge stores a row per column, MeasureBands and FitSlope read those
 * rows and may shorten the trace, and FindStraightEdge takes out bends. The rows sit in work
 * buffer 4, which BandBlackCount and FindBeamBand use too, so none of them may run while another
 * still needs its contents.
 */
#include "recognition/detect/beamtrace.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/symbolcodes.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

// Kept per thread, so a reading leaves out the bands counted on other threads.
thread_local std::int64_t t_nBandCounts = 0;

// The stave's scale: staff height, spacing, line count, total line thickness, mean beam thickness.
struct TBeamScale
{
    // Without a trace the stave is taken to have five lines of zero thickness, and T then drops
    // out of the thresholds built on it.
    explicit TBeamScale(const TLocStaveParams& params)
        : H(params.staffHeight)
        , S(params.LineSpacing())
        , L(params.trace ? params.trace->aSample[0].nLines : 5)
        , T(params.trace ? params.trace->nLineThickness : 0)
        , A(params.beamThickness.nMean)
    {
    }
    int H;
    int S;
    int L;
    int T;
    int A;
};

// The largest of three floors, so a T or A of zero has no effect. With q = 5, T = 10 and A = 12 it
// is max(5, 3, 6) = 6.
int Thickness3(int q, int T, int A)
{
    return std::max({ q, (3 * T + 5) / 10, (A + 1) / 2 });
}

// trunc(value + 0.5) as the traces round their predicted rows.
int RoundTrunc(double value)
{
    // Not symmetric about zero: -1.2 gives 0 here, while RoundAway gives -1.
    return int(value + 0.5);
}

// Rounded half away from zero.
int RoundAway(double value)
{
    return int(value < 0 ? value - 0.5 : value + 0.5);
}

} // namespace

// A negative length becomes capacity 0, with which the callers here give up instead of writing.
std::int16_t* StaveWorkBuffer(const TLocStaveParams& params, int k, int& nCapacity)
{
    std::int16_t* p = GetStaveTraceBuffer(params, k);
    nCapacity = std::max(0, params.traceBufferLength);
    return p;
}

// Both x0 and x1 belong to the band. A result of -1 means the band was not measured, which callers
// must keep apart from 0, no ink; the call is counted in either case.
std::int32_t BandBlackCount(
    const CRleImage& rle, const prodigy::TLocSegment& band, const TLocStaveParams& params)
{
    ++t_nBandCounts;
    int capacity = 0;
    std::int16_t* p = StaveWorkBuffer(params, 4, capacity);
    const int width = band.x1 - band.x0 + 1;
    assert(width <= capacity);
    if (width > capacity || width <= 0)
        return -1;
    return rle.BandBlackCount(band, p);
}

void NoteBandBlackCount()
{
    ++t_nBandCounts;
}

std::int64_t BandBlackCountCalls()
{
    return t_nBandCounts;
}

// Plain least squares over evenly spaced columns; a negative step walks left. The intercept is the
// row at column 0 of the page, not at x0.
void FitLine(int x0, int step, int count, const std::int16_t* pSamples, double& slope, double& intercept)
{
    double sx = 0;
    double sy = 0;
    double sxy = 0;
    double sxx = 0;
    for (int i = 0; i < count; ++i) {
        const double x = x0 + i * step;
        const double y = pSamples[i];
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    const double d = count * sxx - sx * sx;
    // With fewer than two distinct columns the denominator vanishes. The result is then a zero
    // line, not a level line through the samples.
    if (std::fabs(d) < 1e-6) {
        slope = 0.0;
        intercept = 0.0;
        return;
    }
    slope = (count * sxy - sy * sx) / d;
    intercept = (sy * sxx - sxy * sx) / d;
}

namespace {

// The traced rows held against a straight line: from the nFit-th on, each row against the line
// fitted to the rows before it that lay on it (within half of nTolerance). A run of rows off the
// line that holds three in a row more than nTolerance off is a bend: a mark touching the beam (a
// tuplet number under it) that the edge ran onto. The bends are left out of the line, and a trace
// that ends in a bend is cut where the bend begins. Nothing changes (false) without a bend, or when
// the bent rows outnumber the rows on the line: then the first rows were the mark.
struct TStraightEdge
{
    int nCount = 0;
    double dSlope = 0.0; // rows per entry
    double dIntercept = 0.0; // the row at entry 0
};

// Keeps running sums, so the line can be refitted at each row without going back over the trace.
// Entry 0, which FollowEdge derives from the start row alone, stays out of the fit. At least five
// fitted rows keep the denominator in the lambda above zero.
bool FindStraightEdge(const std::int16_t* pRows, int nCount, int nFit, int nTolerance, TStraightEdge& edge)
{
    if (nFit < 5)
        return false;
    const double near = std::max(1.5, nTolerance / 2.0);
    double sx = 0;
    double sy = 0;
    double sxy = 0;
    double sxx = 0;
    int fitted = 0;
    int bent = 0;
    int runStart = -1;
    int far = 0;
    bool inBend = false;
    const auto line = [&](double& slope, double& intercept) {
        const double d = fitted * sxx - sx * sx;
        slope = (fitted * sxy - sy * sx) / d;
        intercept = (sy * sxx - sxy * sx) / d;
    };
    for (int i = 1; i < nCount; ++i) {
        const double x = i;
        const double y = pRows[i];
        if (fitted >= nFit) {
            double slope = 0.0;
            double intercept = 0.0;
            line(slope, intercept);
            const double off = std::fabs(y - (intercept + slope * x));
            if (off > near) {
                if (runStart < 0)
                    runStart = i;
                // Only consecutive rows beyond nTolerance raise the count; a row between the two
                // limits resets it but keeps the run open.
                far = off > nTolerance ? far + 1 : 0;
                if (far >= 3 && !inBend) {
                    inBend = true;
                    // The whole run becomes bent, back to its first row off the line. With a
                    // tolerance of 4, rows off by 3, 5, 5 and 5 add four at the last one.
                    bent += i - runStart + 1;
                } else if (inBend) {
                    ++bent;
                }
                continue;
            }
            if (!inBend && runStart >= 0) {
                // A short excursion, not a bend: its rows stay on the line.
                for (int k = runStart; k < i; ++k) {
                    sx += k;
                    sy += pRows[k];
                    sxy += double(k) * pRows[k];
                    sxx += double(k) * k;
                    ++fitted;
                }
            }
            runStart = -1;
            far = 0;
            inBend = false;
        }
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        ++fitted;
    }
    // An excursion still open at the end but too short for a bend is in neither count, and its
    // rows stay in the trace.
    if (bent == 0 || bent > fitted)
        return false;
    edge.nCount = inBend ? runStart : nCount;
    line(edge.dSlope, edge.dIntercept);
    return true;
}

} // namespace

// A quarter of a staff space, rounded, is the first floor: H = 80 with L = 5 gives 88 / 16 = 5.
// Staves under three lines use S, which also avoids dividing by zero for a single line.
int MinBeamThickness(const TLocStaveParams& params)
{
    const TBeamScale k(params);
    const int q = k.L >= 3 ? (k.H + 2 * k.L - 2) / (4 * k.L - 4) : (k.S + 2) / 4;
    return Thickness3(q, k.T, k.A);
}

// On entry nCount is the room in pRows, on return the number of rows stored. Entry i belongs to
// column x + i * dir and holds the outermost ink row on the followed side. The trace ends at the
// page's side, at ink touching its top or bottom, or at a jump.
void TLocBeamLine::FollowEdge(int x, int y, int dir, bool bUpperEdge, int& nCount, std::int16_t* pRows,
    const TLocStaveParams& params) const
{
    const int capacity = nCount;
    nCount = 0;
    if (!m_pPage || !m_pPage->GetRleImage() || capacity <= 0)
        return;
    const CRleImage& rle = *m_pPage->GetRleImage();
    const int width = rle.GetWidth();
    const int height = rle.GetHeight();
    const TBeamScale k(params);
    int q = 0;
    int G = 0;
    if (k.L > 3) {
        q = (k.H + 2 * k.L - 2) / (4 * k.L - 4);
        G = (k.H + k.L - 1) / (2 * k.L - 2);
    } else {
        q = (k.S + 2) / 4;
        G = (k.S + 1) / 2;
    }
    const int M = Thickness3(q, k.T, k.A);

    int s = y;
    int e = 0;
    int first = y;
    // A start in white moves to the nearest ink row above or below; a start in ink is kept as it
    // is.
    if (rle.GetRunInColumn(x, s, e) == 1)
        first = std::abs(y - s) < std::abs(y - e) ? s - 1 : e;
    pRows[nCount++] = std::int16_t(first);

    int p = y;
    int lastStep = 0;
    for (int i = 1; nCount < capacity; ++i) {
        const int xc = x + i * dir;
        if (xc < 0 || xc >= width)
            break;
        int probe = p;
        int candidate = p;
        // The second attempt steps over one run thinner than M, such as a staff line lying outside
        // the beam. What it finds is taken even if that is thin too.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int rs = probe;
            int re = 0;
            const bool white = rle.GetRunInColumn(xc, rs, re) == 1;
            int next = -1;
            if (white) {
                candidate = bUpperEdge ? re : rs - 1;
                if (candidate > 0 && candidate < height - 1) {
                    int bs = candidate;
                    int be = 0;
                    if (rle.GetRunInColumn(xc, bs, be) == 0 && be - bs < M)
                        next = bUpperEdge ? be : bs - 1;
                }
            } else {
                candidate = bUpperEdge ? rs : re - 1;
                if (re - rs < M && candidate > 0 && candidate < height - 1) {
                    if (bUpperEdge) {
                        int gs = re;
                        int ge = 0;
                        rle.GetRunInColumn(xc, gs, ge);
                        next = ge;
                    } else {
                        int gs = rs - 1;
                        int ge = 0;
                        rle.GetRunInColumn(xc, gs, ge);
                        next = gs - 1;
                    }
                }
            }
            if (next < 0 || next >= height)
                break;
            probe = next;
        }
        if (candidate < 0 || candidate >= height || std::abs(candidate - p) > G)
            break;
        const int last = pRows[nCount - 1];
        // The row is also held against the last step carried on: after rows 97 and 100 the next is
        // expected at 103, and with G = 10 anything from 93 to 113 passes.
        if (nCount >= 2 && std::abs(last + lastStep - candidate) > G)
            break;
        pRows[nCount++] = std::int16_t(candidate);
        lastStep = candidate - last;
        p = candidate;
    }
}

// Sorts each column's ink run by how many beams of mean thickness A it would hold, then takes the
// lowest number that enough columns agree on. It returns 0 without a usable mean or if a traced
// row is not on ink. nCount may be shortened even when the result is 0.
int TLocBeamLine::MeasureBands(
    int x, int dir, int& nCount, const std::int16_t* pRows, const TLocStaveParams& params)
{
    if (!m_pPage || !m_pPage->GetRleImage())
        return 0;
    const CRleImage& rle = *m_pPage->GetRleImage();
    const TBeamScale k(params);
    const int A = k.A;
    if (A <= 0)
        return 0;
    const int M = MinBeamThickness(params);
    const int thinLimit = (3 * std::min(4, (k.T + 3) / 5) + 1) / 2;
    int binCount[5] = {};
    int binSum[5] = {};
    int misses = 0;
    int consecutive = 0;
    for (int i = 1; i < nCount; ++i) {
        const int xc = x + i * dir;
        int s = pRows[i];
        int e = 0;
        if (rle.GetRunInColumn(xc, s, e) != 0)
            return 0;
        // A run this thin may be a sliver split off the beam, so the ink below is joined to it
        // across a gap of one or two rows.
        if (e - s < thinLimit) {
            int gs = e;
            int ge = 0;
            if (rle.GetRunInColumn(xc, gs, ge) == 1 && ge - gs < 3 && ge > gs) {
                int bs = ge;
                int be = 0;
                if (rle.GetRunInColumn(xc, bs, be) == 0)
                    e = be;
            }
        }
        const int len = e - s;
        bool miss = len < M;
        if (!miss) {
            // Short runs get some leniency: with A = 12, 7 rows still make one beam and 6 make
            // none. From A upward the quotient is rounded, so 17 rows are one beam and 18 are two.
            int bin = len < A ? (len + 1 + A / 3) / A : (len + A / 2) / A;
            if (bin > 2)
                bin = (3 * A + 4 * len) / (5 * A);
            if (bin <= 0) {
                // A run of more than four beams is neither a sample nor a miss, and it does not
                // end a series of misses.
                miss = true;
            } else if (bin <= 4) {
                ++binCount[bin];
                binSum[bin] += len;
                consecutive = 0;
            }
        }
        if (miss) {
            ++misses;
            // Three misses in a series mark the beam's end. They are charged as one, so reaching
            // the end does not by itself fail a trace of 16 columns or more.
            if (++consecutive == 3) {
                nCount = i + 1;
                misses -= 2;
                break;
            }
        }
    }
    if (misses > nCount / 16)
        return 0;
    for (int bin = 1; bin <= 4; ++bin) {
        const int c = binCount[bin];
        if (c < 5)
            continue;
        m_nLineCount = bin;
        m_nThickness = (c / 2 + binSum[bin]) / c;
        if (bin > 1)
            m_nThickness /= bin;
        // Several beams that together fill no more than a quarter of the staff height are really
        // one thick beam: with H = 80, two of 9 rows become one of 18.
        if (m_nLineCount >= 2 && m_nLineCount * m_nThickness <= (k.H + 2) / 4) {
            m_nThickness *= m_nLineCount;
            m_nLineCount = 1;
        }
        return 1;
    }
    return 0;
}

// Averages the lines through overlapping windows of five rows, so that a local flaw weighs little.
// Traces under 17 rows come back unchanged, with slope and intercept left as they were.
int TLocBeamLine::FitSlope(
    int x, int dir, int& nCount, const std::int16_t* pRows, const TLocStaveParams& params)
{
    int c = nCount - 7;
    if (c < 10)
        return 1;
    double d0 = 0.0;
    double i0 = 0.0;
    FitLine(x + 2 * dir, dir, 5, pRows + 2, d0, i0);
    double slopeSum = d0;
    double interceptSum = i0;
    int accepted = 1;
    double lowest = d0;
    double highest = d0;
    int misses = 0;
    for (int j = 2; j <= c - 5; j += 2) {
        double d = 0.0;
        double b = 0.0;
        FitLine(x + (j + 2) * dir, dir, 5, pRows + j + 2, d, b);
        // A window must lie within 1 row per column of the first and of both extremes so far,
        // which stops the slope from drifting window by window.
        if (std::fabs(d - d0) <= 1 && std::fabs(d - lowest) <= 1 && std::fabs(d - highest) <= 1) {
            slopeSum += d;
            interceptSum += b;
            ++accepted;
            misses = 0;
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        } else if (++misses == 3) {
            c = j + 3;
            break;
        }
    }
    m_dSlope = slopeSum / accepted;
    m_dIntercept = interceptSum / accepted;
    const int tolerance = (params.beamThickness.nMean + 1) / 2;
    int k = 0;
    // Drops up to five rows from the end until the last one agrees with the slope carried on from
    // entry 2, as the edge often strays where the beam stops.
    for (; k < 5; ++k) {
        const int fitted = pRows[2] + RoundTrunc((c + 4 - k) * dir * m_dSlope);
        if (std::abs(fitted - pRows[c + 6 - k]) <= tolerance)
            break;
    }
    nCount = c + 7 - k;
    return 1;
}

// The side of nLimitX sets the direction, and a start above nLimitY means the upper edge is
// followed. Each stage may shorten the trace, so its length is checked again against a third of
// the staff height. On failure m_nValid stays 0, though other members may already have changed.
int TLocBeamLine::TraceFromStem(int x, int y, int nLimitX, int nLimitY, TLocStaveParams& params)
{
    m_start = CPoint(x, y);
    m_nValid = 0;
    const int dir = x < nLimitX ? 1 : -1;
    const bool upper = y < nLimitY;
    int capacity = 0;
    std::int16_t* rows = StaveWorkBuffer(params, 4, capacity);
    int n = capacity;
    FollowEdge(x, y, dir, upper, n, rows, params);
    const TBeamScale k(params);
    if (n < k.H / 3)
        return 0;
    if (!MeasureBands(x, dir, n, rows, params) || n < k.H / 3)
        return 0;
    FitSlope(x, dir, n, rows, params);
    if (n < k.H / 3)
        return 0;
    if (TStraightEdge edge; FindStraightEdge(rows, n, k.H / 3, (k.A + 1) / 2, edge)) {
        n = edge.nCount;
        // Turns rows per entry into rows per page column. Going left from x = 500 with 0.2 per
        // entry and row 100 at entry 0, the slope is -0.2 and the intercept 200; column 490 then
        // gives 102, as entry 10 does.
        m_dSlope = dir * edge.dSlope;
        m_dIntercept = edge.dIntercept - m_dSlope * x;
    }
    // Only long traces, over half the staff height on five lines, contribute to the stave's beam
    // thickness. This must come before the sign change below.
    if ((k.L >= 3 && n > k.H / ((k.L - 1) / 2)) || (k.L < 3 && n > 2 * k.S))
        params.AddBeamThickness(m_nThickness, m_nLineCount);
    m_end.x = x + (n - 1) * dir;
    // The end row is halfway between the fitted slope's prediction and the last traced row,
    // rounded up: 104 and 107 give 106.
    m_end.y = (m_start.y + 1 + rows[n - 1] + RoundTrunc(dir * m_dSlope * (n - 1))) / 2;
    // A negative thickness records that the lower edge was followed, so the beam extends upward
    // from the traced line.
    if (!upper)
        m_nThickness = -m_nThickness;
    m_nValid = 1;
    return 1;
}

// Counts ink in h rows of each column, the strip's top moving with the slope. Columns left of the
// page count as empty and still lower the mean, while those past the right side are cut off.
// Columns beyond nCapacity enter the figures but are not stored.
void MeasureSlantedStrip(int x, int y, int w, int h, double slope, std::int16_t* pCounts, int nCapacity,
    int& nMin, int& nMax, int& nMean, const CLocPage& page)
{
    nMin = nMax = nMean = 0;
    if (w <= 0 || h <= 0 || !page.GetRleImage())
        return;
    const CRleImage& rle = *page.GetRleImage();
    const int width = rle.GetWidth();
    const int height = rle.GetHeight();
    const int columns = std::min(width, x + w) - x;
    if (columns <= 0)
        return;
    std::int64_t sum = 0;
    for (int i = 0; i < columns; ++i) {
        const int col = x + i;
        const int r0 = y + RoundTrunc(i * slope);
        const int r1 = std::min(r0 + h, height);
        int count = 0;
        if (col >= 0 && r1 > 0 && r0 < height)
            count
                = CRleImage::CountInkInRange(std::max(r0, 0), r1, rle.FindColumnRecord(col, rle.m_pColumns));
        if (i < nCapacity)
            pCounts[i] = std::int16_t(count);
        if (i == 0) {
            nMin = nMax = count;
        } else {
            nMin = std::min(nMin, count);
            nMax = std::max(nMax, count);
        }
        sum += count;
    }
    nMean = int((sum + columns / 2) / columns);
}

// Slides strips a quarter of the given height from nNear toward nFar and beyond, until three
// adjoining ones are mostly ink, then checks that this band carries on past b. Rows passed in and
// out refer to column a; a negative height searches upward.
int FindBeamBand(int& nNear, int& nFar, int& nEnd, int a, int b, double slope, const TLocStaveParams& params,
    const CLocPage& page)
{
    int P = nNear;
    int Q = nFar;
    if (std::abs(P - Q) < 4 || std::abs(a - b) < 4)
        return 0;
    const int pageWidth = page.GetPageWidth();
    const int pageHeight = page.GetPageHeight();
    int capacity = 0;
    std::int16_t* counts = StaveWorkBuffer(params, 4, capacity);
    const int x = std::min(a, b);
    const int w = std::min(std::abs(b - a), capacity);
    int off = 0;
    // Strips are measured from their left end, so when a is the right end the rows are first moved
    // along the slope.
    if (a > b)
        off = RoundAway((b - a) * slope);
    const int start = std::clamp(P + off, 0, std::max(pageHeight - 1, 0));
    const int h = Q > P ? (Q - P + 2) / 4 : (Q - P - 2) / 4;
    const int ah = std::abs(h);
    if (ah == 0)
        return 0;
    const int m = start + std::min(h, 0);
    const int m2 = m + h / 2;
    int means[21];
    int rows[21];
    for (int i = 0; i <= 20; ++i) {
        // Strips overlap by half, and every second one adjoins: rows 100 to 116 give h = 4 and
        // strips starting at 100, 102, 104 and so on to 140.
        rows[i] = (i % 2 == 0 ? m : m2) + h * (i / 2);
        int lo = 0;
        int hi = 0;
        MeasureSlantedStrip(x, rows[i], w, ah, slope, counts, capacity, lo, hi, means[i], page);
    }
    bool found = false;
    int near = P;
    int end = nEnd;
    for (int i = 4; i <= 20; ++i) {
        // Four fifths of the three strips' rows must be ink on average: with ah = 4 that is 10 of
        // 12.
        const bool black = means[i - 4] + means[i - 2] + means[i] >= (12 * ah + 4) / 5;
        if (black) {
            // Steps back to the outer edge of the first of the three strips. Going upward that
            // edge is the strip's bottom, hence one more h.
            if (!found)
                near = h > 0 ? rows[i] - 2 * h : rows[i] - 3 * h;
            found = true;
            end = h > 0 ? rows[i] + ah : rows[i];
        } else if (found) {
            break;
        }
    }
    if (!found)
        return 0;
    // Rows measured at the left end go back to column a.
    const int shift = near - (P + off);
    P = near - off;
    // The far row moves by the same amount, so the height passed in is kept.
    Q += shift;
    end -= off;

    // The new band must run on from the stem for a third of the strip at least.
    const int A = std::clamp(2 * b - a, 0, std::max(pageWidth - 1, 0));
    const int W = std::min(std::abs(A - a), capacity);
    const int G = std::abs(Q - P);
    int y0 = std::min(P, Q);
    if (A < a)
        y0 += RoundTrunc((A - a) * slope);
    int lo = 0;
    int hi = 0;
    int mean = 0;
    MeasureSlantedStrip(std::min(a, A), y0, W, G, slope, counts, capacity, lo, hi, mean, page);
    const int third = (W + 2) / 3;
    int defects = 0;
    int whites = 0;
    bool band = true;
    for (int step = 0; step < W; ++step) {
        // Walks outward from a whichever way the strip runs, so that the third is measured from
        // the stem.
        const int i = A >= a ? step : W - 1 - step;
        const int c = counts[i];
        if (band) {
            if (c >= (G + 1) / 2)
                continue;
            // One light column is forgiven as a defect. The second, adjacent or not, is taken as
            // the band's end and the first is no longer held against it; dark columns after that
            // count as defects.
            if (++whites == 1) {
                ++defects;
            } else {
                --defects;
                band = false;
                if (step < third)
                    return 0;
            }
        } else if (c > (G + 1) / 2) {
            ++defects;
        }
    }
    if (defects > (W + 4) / 8)
        return 0;
    // The caller's rows are written only here, so a failed search leaves them untouched.
    nNear = P;
    nFar = Q;
    nEnd = end;
    return 1;
}

} // namespace qm
