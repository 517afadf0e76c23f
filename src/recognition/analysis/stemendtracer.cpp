/*
 * Looks beyond a stem's end for a small closed ink blob whose top and bottom outlines swing up and
 * down about three times. The entry methods place a start point in rect through FromPoint;
 * TraceFrom walks from there, gathers one row range per column, has Straighten even out the middle
 * and lets ShapeScore rate the result. So rect carries the start point in and the box of the last
 * scored blob out, while ranges is scratch space between these steps. The tried list keeps a blob
 * from being scored twice, and nState keeps its initial 3 until a blob scores high enough.
 */
#include "recognition/analysis/stemendtracer.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {
namespace {

constexpr double kReach = 2.7; // staff spaces the walk goes from the stem end
// Both size limits are in staff spaces; a blob growing past either while it is traced stays open
// and is not scored.
constexpr double kMaxWidth = 2.5;
constexpr double kMaxHeight = 2.1;
// Since order and plateau counts weigh half each, at most one of the four lists may miss its three
// plateaus: two misses give a mean of 0.75 and at best 0.5 + 0.375 = 0.875.
constexpr double kAccept = 0.89;

using TRange = std::pair<std::int16_t, std::int16_t>;

// A stretch of an outline: first and last are column indices, both inclusive, and value is the
// row.
struct TPlateau
{
    int first;
    int last;
    int value;
};

// The plateaus (stretches of equal value) lower (bLow) or higher than both neighbours; a plateau
// at an end has one neighbour.
std::vector<TPlateau> Extremes(const std::vector<int>& v, bool bLow)
{
    // For 5 5 3 3 4 the plateaus are 5, 3 and 4: the low list gets the 3, the high list the 5 and
    // the 4.
    std::vector<TPlateau> all;
    for (int i = 0; i < int(v.size());) {
        int j = i;
        while (j + 1 < int(v.size()) && v[j + 1] == v[i])
            ++j;
        all.push_back(TPlateau { i, j, v[i] });
        i = j + 1;
    }
    std::vector<TPlateau> out;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const auto beyond
            = [&](const TPlateau& n) { return bLow ? all[k].value < n.value : all[k].value > n.value; };
        const bool left = k == 0 || beyond(all[k - 1]);
        const bool right = k + 1 == all.size() || beyond(all[k + 1]);
        // A completely flat outline is a single plateau with no neighbours, and yields no extreme.
        if (left && right && all.size() > 1)
            out.push_back(all[k]);
    }
    return out;
}

// A short plateau of one list close to a plateau of the other (by columns or by value) is removed,
// and its two neighbours of the other list become one plateau.
void CleanAgainst(std::vector<TPlateau>& a, std::vector<TPlateau>& b, int s, bool bByValue)
{
    // By value the tolerance may be 0 (a space under 20 pixels), so only equal rows match; by
    // columns it is at least 1.
    const int near = bByValue ? int(0.05 * s) : std::max(1, int(0.05 * s));
    for (std::size_t k = 0; k < a.size();) {
        const TPlateau p = a[k];
        // Only plateaus of one or two columns count as noise.
        if (p.last - p.first + 1 > 2) {
            ++k;
            continue;
        }
        // The neighbours of the other list on either side.
        int before = -1;
        int after = -1;
        for (int i = 0; i < int(b.size()); ++i) {
            if (b[i].last < p.first)
                before = i;
            else if (b[i].first > p.last && after < 0)
                after = i;
        }
        const auto close = [&](int i) {
            if (i < 0)
                return false;
            return bByValue ? std::abs(b[i].value - p.value) <= near
                            : std::min(std::abs(b[i].first - p.last), std::abs(p.first - b[i].last)) <= near;
        };
        // A plateau without a neighbour on both sides has nothing to join, so it stays.
        if (before < 0 || after < 0 || !(close(before) || close(after))) {
            ++k;
            continue;
        }
        // The joined plateau keeps the value that stands out more from the removed one; on a tie,
        // the earlier one's.
        const int farther
            = std::abs(b[before].value - p.value) >= std::abs(b[after].value - p.value) ? before : after;
        const TPlateau joined { b[before].first, b[after].last, b[farther].value };
        b.erase(b.begin() + before, b.begin() + after + 1);
        b.insert(b.begin() + before, joined);
        // k stays put because the next plateau has moved into this place; it is then compared with
        // the already joined list.
        a.erase(a.begin() + k);
    }
}

// Three plateaus score full and one more or fewer scores half; other counts give 0, which makes
// ShapeScore reject the blob.
double ListScore(const std::vector<TPlateau>& list)
{
    const std::size_t n = list.size();
    return n == 3 ? 1.0 : (n == 2 || n == 4 ? 0.5 : 0.0);
}

// Twice the middle column, so that middles falling between two columns still compare exactly in
// integers.
int Middle2(const TPlateau& p)
{
    return p.first + p.last;
}

} // namespace

// Both pointers are borrowed and must outlive the tracer; with either one null, TraceFrom finds
// nothing.
CStemEndTracer::CStemEndTracer(const CRleImage* pRleImage, const TStaffTrace* pStaffTrace)
    : pRle(pRleImage)
    , pStaff(pStaffTrace)
{
}

bool CStemEndTracer::TraceBothEnds(const CRect& stem, int nDirection, int nKeep)
{
    // Direction 0 passes both tests, so the top is tried first and the bottom only if that fails.
    const int mid = (stem.left + stem.right) / 2;
    bool found = false;
    if (nDirection < 1 && FromPoint(mid, stem.top, -1)) {
        bUpward = 1;
        found = true;
    }
    if (!found && nDirection >= 0 && FromPoint(mid, stem.bottom, 1)) {
        bUpward = 0;
        found = true;
    }
    // A kept list also holds accepted blobs, so a later call will not report the same blob again.
    if (!nKeep)
        tried.clear();
    return found;
}

bool CStemEndTracer::TraceFromStem(const CRect& stem, const CRect& boxIn, int nDirection)
{
    const int mid = (stem.left + stem.right) / 2;
    bool found = false;
    if (FromPoint(mid, stem.top, -1)) {
        bUpward = 1;
        found = true;
    } else if (FromPoint(mid, stem.bottom, 1)) {
        bUpward = 0;
        found = true;
    }
    // The second attempt runs only while no blob has reached kAccept on this tracer, because
    // nState is not reset between calls.
    if (!found && nState == 3 && pRle) {
        // The ends of the ink through the middle row of the stem's own box.
        CRect box = boxIn;
        const int middleRow = (boxIn.top + boxIn.bottom) / 2;
        for (int x = boxIn.left; x < boxIn.right; ++x) {
            int start = middleRow;
            int end = 0;
            if (pRle->GetRunInColumn(x, start, end) != 0)
                continue;
            // The box can only grow here, upwards for direction -1 and downwards otherwise; if it
            // does not grow, there is no new start point to try.
            if (nDirection == -1)
                box.top = std::min<int>(box.top, start);
            else
                box.bottom = std::max<int>(box.bottom, end);
        }
        if (box != boxIn) {
            const int boxMid = (box.left + box.right) / 2;
            found = nDirection == -1 ? FromPoint(boxMid, box.top, -1) : FromPoint(boxMid, box.bottom, 1);
            if (found)
                bUpward = nDirection == -1 ? 1 : 0;
        }
    }
    tried.clear();
    return found;
}

bool CStemEndTracer::FromPoint(int x, int y, int a)
{
    // TraceFrom reads its start from the left and top of this empty rectangle, and overwrites it
    // when it scores a blob.
    rect = CRect(x, y, x, y);
    return TraceFrom(a);
}

bool CStemEndTracer::OnStaffLine(int x, int top, int bottom) const
{
    if (!pStaff)
        return false;
    TStaffLineSample sample {};
    sample.nX = x;
    // Beyond the trace's ends this gives the lines of the nearest end sample.
    InterpolateStaffLines(sample, *pStaff);
    for (int k = 0; k < sample.nLines && k < kMaxStaffLines; ++k)
        if (sample.anY[k] >= top && sample.anY[k] < bottom)
            return true;
    return false;
}

bool CStemEndTracer::TraceFrom(int a)
{
    if (!pRle || !pStaff)
        return false;
    const CRleImage& rle = *pRle;
    const int s = pStaff->nSpacing & 0xFFFF;
    const int lines = std::max(1, int(pStaff->aSample[0].nLines));
    // The mean thickness of one line plus a twentieth of a space: a summed thickness of 10 over
    // five lines at a space of 20 gives 2 + 1 = 3.
    const int thin = pStaff->nLineThickness / lines + int(0.05 * s);
    const int x = rect.left;
    const int y0 = rect.top;
    // At a space of 20 the walk covers int(2.7 * 20) = 54 rows, cut at the image's edges.
    const int D = int(kReach * s);
    const int lo = std::max(0, y0 - D);
    const int hi = std::min(rle.GetHeight() - 1, y0 + D);
    const auto inLimits = [&](int y) { return y >= lo && y <= hi; };
    int y = y0 + a;
    // 1. Past the stem's own end and the white after it.
    int start = y;
    int end = 0;
    if (!inLimits(y))
        return false;
    // GetRunInColumn takes a row in start and returns the run around it, 0 for ink and 1 for
    // white. The end is exclusive, so going down it is already the next row, while going up needs
    // start - 1.
    if (rle.GetRunInColumn(x, start, end) == 0)
        y = a < 0 ? start - 1 : end;
    while (inLimits(y)) {
        start = y;
        if (rle.GetRunInColumn(x, start, end) == 1) {
            y = a < 0 ? start - 1 : end;
            if (!inLimits(y))
                return false;
            start = y;
            rle.GetRunInColumn(x, start, end);
        }
        // 2. The first ink beyond the gap.
        ranges.clear();
        std::vector<TRange> left;
        // Ranges hold inclusive rows, hence end - 1, whereas the box has exclusive right and
        // bottom edges.
        const TRange first { std::int16_t(start), std::int16_t(end - 1) };
        CRect box(x, first.first, x + 1, first.second + 1);
        bool open = false;
        bool closed[2] = { false, false };
        // 3. Column by column to the left, then to the right.
        for (int side = 0; side < 2 && !open; ++side) {
            const int step = side == 0 ? -1 : 1;
            TRange prev = first;
            for (int col = x + step; !open; col += step) {
                // The image's edge closes a side just as white does.
                if (col < 0 || col >= rle.GetWidth()) {
                    closed[side] = true;
                    break;
                }
                // Probing the middle row of the previous column's run keeps the trace on connected
                // ink.
                const int mid = (prev.first + prev.second) / 2;
                int rs = mid;
                int re = 0;
                if (rle.GetRunInColumn(col, rs, re) == 1) {
                    const int gs = rs;
                    const int ge = re;
                    // The probe fell into white, so the trace goes on only with ink next to the
                    // gap inside the previous run's rows, the upper piece first. With a previous
                    // run of 10..20 and white in rows 13..16, it continues from row 12.
                    if (gs > prev.first && gs <= prev.second) {
                        rs = gs - 1;
                    } else if (ge > prev.first && ge <= prev.second) {
                        rs = ge;
                    } else {
                        closed[side] = true;
                        break;
                    }
                    if (rle.GetRunInColumn(col, rs, re) != 0) {
                        closed[side] = true;
                        break;
                    }
                }
                // This column is left out of the box and the ranges, so a staff line running
                // through the blob does not widen it.
                if (re - rs <= thin && OnStaffLine(col, rs, re)) {
                    closed[side] = true; // thinned into a staff line
                    break;
                }
                const TRange run { std::int16_t(rs), std::int16_t(re - 1) };
                if (side == 0)
                    left.push_back(run);
                else
                    ranges.push_back(run);
                box.left = std::min<int>(box.left, col);
                box.right = std::max<int>(box.right, col + 1);
                box.top = std::min<int>(box.top, rs);
                box.bottom = std::max<int>(box.bottom, re);
                // Being too large ends the tracing on both sides at once.
                open = box.Width() > kMaxWidth * s || box.Height() > kMaxHeight * s;
                prev = run;
            }
        }
        // The left columns were collected outwards from the start, so they are reversed; ranges
        // then runs from left to right with one entry per column of the box.
        std::vector<TRange> all(left.rbegin(), left.rend());
        all.push_back(first);
        all.insert(all.end(), ranges.begin(), ranges.end());
        ranges = std::move(all);
        // 4. A closed blob at least a space wide is scored once.
        if (!open && closed[0] && closed[1] && box.Width() >= s) {
            rect = box;
            // The rectangle handed out, and compared in tried, is one column wider than the traced
            // box.
            ++rect.right;
            if (std::find(tried.begin(), tried.end(), rect) == tried.end()) {
                tried.push_back(rect);
                // Straightening has to come before scoring, since it rewrites the ranges that
                // ShapeScore reads.
                const bool full = Straighten();
                const double R = ShapeScore(ranges, s);
                ranges.clear();
                if (R >= kAccept) {
                    // This is set even when the limits below reject the blob, which also keeps
                    // TraceFromStem from making its second attempt.
                    nState = full ? 2 : 0;
                    // The walk reached the blob inside its limits, but tracing it may have
                    // carried the walk past them: such a blob lies too far from the stem end.
                    return inLimits(box.top) && inLimits(box.bottom - 1);
                }
            }
        }
        ranges.clear();
        // 5. On past this ink.
        y = a < 0 ? first.first - 1 : first.second + 1;
        // A closed blob is skipped as a whole, while one that stayed open is passed only by its
        // run in the start column. Either way y moves on, so the loop ends.
        if (!open && closed[0] && closed[1])
            y = a < 0 ? box.top - 1 : box.bottom;
    }
    return false;
}

bool CStemEndTracer::Straighten()
{
    const int n = int(ranges.size());
    if (n < 3)
        return false;
    int top = ranges[0].first;
    int bottom = ranges[0].second;
    for (const TRange& r : ranges) {
        top = std::min<int>(top, r.first);
        bottom = std::max<int>(bottom, r.second);
    }
    const int h = bottom - top + 1;
    const int tol = int(0.05 * h);
    // A full column touches the top or bottom edge exactly and comes within 5% of the height of
    // the other: at 50 rows it may fall short by 2.
    const auto full = [&](const TRange& r) {
        return (r.first == top && bottom - r.second <= tol) || (r.second == bottom && r.first - top <= tol);
    };
    int k = -1;
    // Only the middle is searched, for example columns 8 to 14 of 24, and the first full column is
    // taken.
    for (int i = int(0.35 * n); i <= int(0.6 * n) && i < n; ++i)
        if (full(ranges[i])) {
            k = i;
            break;
        }
    if (k < 0)
        return false;
    // The stretch grows while the next column still touches the top or bottom edge, or repeats its
    // neighbour's range.
    const auto continues = [&](int i, int j) {
        return ranges[j].first == top || ranges[j].second == bottom || ranges[j] == ranges[i];
    };
    int l = k;
    while (l > 0 && continues(l, l - 1))
        --l;
    int r = k;
    while (r + 1 < n && continues(r, r + 1))
        ++r;
    // The columns strictly between the two ends take the average of the end ranges, so small steps
    // there cannot appear as extra plateaus.
    const TRange mean { std::int16_t((ranges[l].first + ranges[r].first) / 2),
        std::int16_t((ranges[l].second + ranges[r].second) / 2) };
    for (int i = l + 1; i < r; ++i)
        ranges[i] = mean;
    return true;
}

double CStemEndTracer::ShapeScore(const std::vector<TRange>& ranges, int s)
{
    std::vector<int> tops;
    std::vector<int> bottoms;
    for (const TRange& r : ranges) {
        tops.push_back(r.first);
        bottoms.push_back(r.second);
    }
    // 1-2. The extreme plateaus of each outline, cleaned against each other.
    std::vector<TPlateau> topLow = Extremes(tops, true);
    std::vector<TPlateau> topHigh = Extremes(tops, false);
    std::vector<TPlateau> bottomLow = Extremes(bottoms, true);
    std::vector<TPlateau> bottomHigh = Extremes(bottoms, false);
    // The low lists are the ones searched for short plateaus, first by column distance and then by
    // value on what is left.
    CleanAgainst(topLow, topHigh, s, false);
    CleanAgainst(bottomLow, bottomHigh, s, false);
    CleanAgainst(topLow, topHigh, s, true);
    CleanAgainst(bottomLow, bottomHigh, s, true);
    // 3. Three plateaus in each list.
    const double scores[4]
        = { ListScore(topLow), ListScore(topHigh), ListScore(bottomLow), ListScore(bottomHigh) };
    double mean = 0.0;
    for (double v : scores) {
        if (v < 0.5)
            return 0.0;
        mean += v / 4;
    }
    if (mean < 0.5)
        return 0.0;
    // 4. The order of the plateaus' middles: the top and bottom outlines alternate.
    double order = 0.0;
    if (!topLow.empty() && !bottomLow.empty() && Middle2(topLow[0]) < Middle2(bottomLow[0]))
        order += 0.05;
    // Each plateau of a that lies to the right of the preceding one of b adds 0.1, or 0.05 when
    // their columns overlap. Two alternating lists of three gain 0.2 in each direction.
    const auto inOrder = [&](const std::vector<TPlateau>& a, const std::vector<TPlateau>& b) {
        for (std::size_t k = 1; k < a.size(); ++k) {
            if (k - 1 >= b.size())
                break;
            const bool overlap = a[k].first <= b[k - 1].last && b[k - 1].first <= a[k].last;
            if (Middle2(a[k]) > Middle2(b[k - 1]))
                order += overlap ? 0.05 : 0.1;
        }
    };
    inOrder(topLow, topHigh);
    inOrder(topHigh, topLow);
    inOrder(bottomLow, bottomHigh);
    inOrder(bottomHigh, bottomLow);
    inOrder(topLow, bottomLow);
    inOrder(bottomLow, topLow);
    // Three alternating plateaus in each of the four lists, free of overlaps, already gain 0.8
    // within their own outlines; with the base of 0.35 that is capped at 1. Below a gain of 0.15
    // the blob is rejected.
    order = std::min(1.0, order + 0.35);
    if (order < 0.5)
        return 0.0;
    return 0.5 * order + 0.5 * mean;
}

} // namespace qm
