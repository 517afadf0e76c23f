/*
 * Looks for filled note heads on both sides of a stem at given staff positions. The positions are
 * added first; FindHeads then tries each one with FindHeadAt, which slides a square of one staff
 * space over a window around the stem, and ResolveOverlaps thins out heads that cover each other.
 * Densities and overlap limits are in thousandths. The head and density arrays are parallel, so a
 * record and its density must move together.
 */
#include "recognition/locate/stemheadfinder.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace qm {

namespace {

// Worked out in 64 bits because callers multiply the area by limits such as 150.
long long HeadArea(const TRectXYWH& r)
{
    return (long long)r.width * r.height;
}

TRectXYWH HeadBox(const CRect& r)
{
    return TRectXYWH { r.left, r.top, r.Width(), r.Height() };
}

} // namespace

CStemHeadFinder::CStemHeadFinder(const TRectXYWH& stem, CLocPage* pPage, const TLocStaveParams& params)
    : m_stem(stem)
    , m_pPage(pPage)
    , m_params(params)
{
}

void CStemHeadFinder::AddPosition(int nCode, int nRow)
{
    if (m_nPositions >= kMaxPositions)
        return;
    // A position code is kept once, with the row given first.
    for (int k = 0; k < m_nPositions; ++k)
        if (m_anCodes[k] == nCode)
            return;
    m_anCodes[m_nPositions] = nCode;
    m_anRows[m_nPositions] = nRow;
    ++m_nPositions;
}

const TLocNote& CStemHeadFinder::GetHead(int k) const
{
    assert(k >= 0 && k < m_nHeads);
    return m_aHeads[k];
}

int CStemHeadFinder::GetDensity(int k) const
{
    assert(k >= 0 && k < m_nHeads);
    return m_anDensity[k];
}

// Returns one black count per column of the rectangle; without a page, an image or a height the
// counts stay 0, and a width of 0 or less gives an empty vector.
std::vector<std::int16_t> CStemHeadFinder::Columns(const TRectXYWH& rect) const
{
    std::vector<std::int16_t> counts(std::size_t(std::max(rect.width, 0)), 0);
    const CRleImage* pRle = m_pPage ? m_pPage->GetRleImage() : nullptr;
    if (pRle && rect.width > 0 && rect.height > 0)
        pRle->ColumnBlackCount(rect, counts.data());
    return counts;
}

int CStemHeadFinder::Black(const TRectXYWH& rect) const
{
    int sum = 0;
    for (std::int16_t c : Columns(rect))
        sum += c;
    return sum;
}

// Tells whether the strip beside the stem is black enough to hold a head that touches it. The
// strip is about a third of the window height wide and is scanned with a slice of about a seventh:
// 7 and 3 columns for a height of 20. One slice that is too light fails the side; a strip too
// narrow to judge passes.
bool CStemHeadFinder::CheckSide(const TRectXYWH& w, int nSide) const
{
    const int d = (2 * w.height + 3) / 6;
    int left = 0;
    int right = 0;
    if (nSide == 0) {
        left = std::max(w.x, m_stem.x - d);
        right = m_stem.x;
    } else {
        left = m_stem.x + m_stem.width;
        right = std::min(left + d, w.x + w.width);
    }
    if (right <= left || w.height <= 0)
        return true;
    const int n = (2 * w.height + 7) / 14;
    if (n <= 0 || right - left < n)
        return true;
    const std::vector<std::int16_t> counts = Columns(TRectXYWH { left, w.y, right - left, w.height });
    int sum = 0;
    for (int i = 0; i < int(counts.size()); ++i) {
        sum += counts[std::size_t(i)];
        if (i >= n)
            sum -= counts[std::size_t(i - n)];
        // A slice needs 33.4 percent black: 3 columns by 20 rows need 21 of 60 pixels.
        if (i >= n - 1 && sum * 1000 < 334 * n * w.height)
            return false;
    }
    return true;
}

// Slides a window of n columns with a running sum and returns the blackest one, the leftmost on
// ties, with its black count in nBlack. The result is an empty rectangle when n columns do not
// fit.
TRectXYWH CStemHeadFinder::BestWindow(const TRectXYWH& w, int n, int& nBlack) const
{
    nBlack = 0;
    if (n <= 0 || w.width < n || w.height <= 0)
        return TRectXYWH {};
    const std::vector<std::int16_t> counts = Columns(w);
    int sum = 0;
    // Starting at -1 lets a fully white window be chosen too, with a count of 0.
    int best = -1;
    int at = 0;
    for (int i = 0; i < w.width; ++i) {
        sum += counts[std::size_t(i)];
        if (i >= n)
            sum -= counts[std::size_t(i - n)];
        if (i >= n - 1 && sum > best) {
            best = sum;
            at = i - n + 1;
        }
    }
    nBlack = best;
    return TRectXYWH { w.x + at, w.y, n, w.height };
}

// Finds a light vertical band that splits the box into two dark parts, which suggests that it
// covers two things instead of one head. Returns the page column of the band's centre, or -1 when
// there is no clear split.
int CStemHeadFinder::FindGap(const TRectXYWH& box) const
{
    const int len = box.width;
    const int n = (2 * len + 7) / 14;
    if (n <= 0 || len < n || box.height <= 0)
        return -1;
    const std::vector<std::int16_t> counts = Columns(box);
    std::vector<int> sums(std::size_t(len - n + 1), 0);
    for (int i = 0; i + n <= len; ++i)
        for (int j = 0; j < n; ++j)
            sums[std::size_t(i)] += counts[std::size_t(i + j)];
    const int gapAt = int(std::min_element(sums.begin(), sums.end()) - sums.begin());
    // The band's centre column: a 3-column band starting at 8 gives 9.
    const int r = gapAt + (n - 1) / 2;
    const int area = n * box.height;
    const int gapDensity = sums[std::size_t(gapAt)] * 1000 / area;
    // The densest n-window wholly inside [from, to): -1 when the side is narrower than n.
    const auto sideDensity = [&](int from, int to) {
        if (to - from < n)
            return -1;
        int most = 0;
        for (int i = from; i + n <= to; ++i)
            most = std::max(most, sums[std::size_t(i)]);
        return most * 1000 / area;
    };
    const int before = sideDensity(0, r);
    const int after = sideDensity(r + 1, len);
    // Both sides need a half-black band; a side narrower than n reports -1 and fails here too.
    if (before < 500 || after < 500)
        return -1;
    const bool boxLeftOfStem = (2 * box.x + box.width - 1) / 2 < (2 * m_stem.x + m_stem.width - 1) / 2;
    // The side away from the stem must also be at least 250 denser than the gap: a gap of 300 asks
    // for 550 there.
    if ((boxLeftOfStem ? before : after) < gapDensity + 250)
        return -1;
    return box.x + r;
}

TRectXYWH CStemHeadFinder::FindHeadAt(int y, int& nBlack) const
{
    nBlack = 0;
    const int s = m_params.LineSpacing();
    // One staff space and a pixel on each side of the stem, one space high around row y.
    TRectXYWH w { m_stem.x - s - 1, y - s / 2, m_stem.width + 2 * s + 2, s };
    if (w.width <= 0 || w.height <= 0 || !m_pPage || !m_pPage->IsRectInPage(w))
        return TRectXYWH {};
    if (!CheckSide(w, 0)) {
        // A side that fails is cut back to one stem width. With s = 20 and a stem at 100 that is 3
        // wide, the window 79 to 123 becomes 97 to 123; if the right side fails as well, 9 columns
        // remain, too few for a head.
        const int left = std::max(w.x, m_stem.x - m_stem.width);
        // The width must be reduced before w.x changes, because the difference uses the old left
        // edge.
        w.width -= left - w.x;
        w.x = left;
    }
    if (!CheckSide(w, 1))
        w.width = std::min(m_stem.x + 2 * m_stem.width, w.x + w.width) - w.x;
    TRectXYWH B {};
    int black = 0;
    if (w.width >= s) {
        B = BestWindow(w, s, black);
        const int g = FindGap(B);
        TRectXYWH cut = w;
        // The part beyond the gap as seen from the stem is cut off and the square is searched
        // again. A gap within the stem's own columns changes nothing, and if the cut window is too
        // narrow the first square stays.
        if (g >= 0 && g < m_stem.x) {
            cut.width -= g - w.x;
            cut.x = g;
        } else if (g >= 0 && g > m_stem.x + m_stem.width - 1) {
            cut.width = g - w.x + 1;
        }
        if ((cut.x != w.x || cut.width != w.width) && cut.width >= s && cut.height > 0)
            B = BestWindow(cut, s, black);
    }
    if (B.width <= 0 || B.height <= 0)
        return TRectXYWH {};
    const int u = (B.width + 2) / 4;
    const int v = (B.height + 2) / 4;
    if (u <= 0 || v <= 0)
        return TRectXYWH {};
    // The middle of the square must be more than 69.9 percent black: for a square of 20 it is 10
    // by 10 pixels and needs 70. A head with a white middle is therefore not found.
    if (Black(TRectXYWH { B.x + u, B.y + v, 2 * u, 2 * v }) * 1000 <= 699 * 4 * u * v)
        return TRectXYWH {};
    nBlack = black;
    return B;
}

// Can be called again after more positions are added, since it starts from an empty result.
// Positions without a box are skipped and the search stops at kMaxHeads.
void CStemHeadFinder::FindHeads()
{
    m_nHeads = 0;
    const int stemCentre = (2 * m_stem.x + m_stem.width - 1) / 2;
    for (int k = 0; k < m_nPositions && m_nHeads < kMaxHeads; ++k) {
        int black = 0;
        const TRectXYWH box = FindHeadAt(m_anRows[k], black);
        if (box.width <= 0 || box.height <= 0)
            continue;
        TLocNote& head = m_aHeads[m_nHeads];
        // The slot may still hold a record from an earlier call.
        head = TLocNote();
        head.Set(m_anCodes[k], CRect(box.x, box.y, box.x + box.width, box.y + box.height));
        // Compares the centre columns; equal centres count as left of the stem.
        head.nLeftOfStem = stemCentre >= (2 * box.x + box.width - 1) / 2 ? 1 : 0;
        head.nFilled = 1;
        // 300 black pixels in a 20 by 20 box give 750.
        m_anDensity[m_nHeads] = int((long long)black * 1000 / HeadArea(box));
        ++m_nHeads;
    }
    // Has to come last, as it compares the complete set of heads and lowers m_nHeads.
    ResolveOverlaps();
}

int CStemHeadFinder::AverageDensity(const std::vector<int>& densities)
{
    if (densities.empty())
        return 0;
    long long sum = 0;
    for (int v : densities)
        sum += v;
    return int(sum / (long long)densities.size());
}

// True when c should replace a. A maximum density higher by more than 100 decides first, then the
// larger set wins if its own densities spread by less than 100, and then the higher average. For a
// = {900, 880} and c = {950} the maxima are close and a is larger and even, so a stays.
bool CStemHeadFinder::IsBetterSubset(const std::vector<int>& a, const std::vector<int>& c)
{
    if (a.empty())
        return !c.empty();
    if (c.empty())
        return false;
    const auto [minA, maxA] = std::minmax_element(a.begin(), a.end());
    const auto [minC, maxC] = std::minmax_element(c.begin(), c.end());
    if (*maxA - *maxC > 100)
        return false;
    if (*maxA - *maxC < -100)
        return true;
    if (c.size() < a.size() && *maxA - *minA < 100)
        return false;
    if (c.size() > a.size() && *maxC - *minC < 100)
        return true;
    return AverageDensity(c) > AverageDensity(a);
}

// Tries combinations of the group's members and returns the best one whose heads barely overlap.
// Single heads pass the overlap test, so a group that is not empty gets an answer.
std::vector<int> CStemHeadFinder::ChooseBestSubset(const std::vector<int>& group) const
{
    const int n = int(group.size());
    // A group of three is tried in pairs and singly; the full group of two or more is left out,
    // because its members were joined by overlap, and no more than four heads are kept.
    const int k = std::clamp(n - 1, 1, 4);
    std::vector<int> best;
    std::vector<int> bestDensities;
    std::vector<int> chosen;
    const auto box = [this](int i) { return HeadBox(m_aHeads[i].head); };
    // Every combination of `size` members, in index order.
    std::function<void(int, int)> walk = [&](int from, int size) {
        if (int(chosen.size()) == size) {
            for (std::size_t p = 0; p < chosen.size(); ++p)
                for (std::size_t q = p + 1; q < chosen.size(); ++q) {
                    const TRectXYWH first = box(chosen[p]);
                    // This limit mirrors the one for grouping: two 20 by 20 heads sharing 60
                    // pixels are grouped and may not both be chosen, while 59 pixels do neither.
                    if ((long long)RectOverlapArea(first, box(chosen[q])) * 1000 > 149 * HeadArea(first))
                        return;
                }
            std::vector<int> densities;
            for (int i : chosen)
                densities.push_back(m_anDensity[i]);
            if (IsBetterSubset(bestDensities, densities)) {
                best = chosen;
                bestDensities = densities;
            }
            return;
        }
        for (int m = from; m < n; ++m) {
            // The member is taken off again after the recursion, so chosen is unchanged for the
            // next candidate.
            chosen.push_back(group[std::size_t(m)]);
            walk(m + 1, size);
            chosen.pop_back();
        }
    };
    // Larger sets go first, and as a tie does not replace the current best, they are preferred.
    for (int size = std::min(k, n); size >= 1; --size)
        walk(0, size);
    return best;
}

// Gathers heads that overlap, directly or through others, into groups, keeps the best subset of
// each group and closes the gaps in the arrays.
void CStemHeadFinder::ResolveOverlaps()
{
    std::vector<bool> deleted(std::size_t(m_nHeads), false);
    std::vector<bool> done(std::size_t(m_nHeads), false);
    for (int i = 0; i < m_nHeads; ++i) {
        if (done[std::size_t(i)])
            continue;
        std::vector<int> group { i };
        // The search starts over after each addition, because the new member may overlap heads
        // already passed: if A meets B and B meets C, all three form one group.
        for (bool added = true; added;) {
            added = false;
            for (int j = i + 1; j < m_nHeads && !added; ++j) {
                if (done[std::size_t(j)] || std::find(group.begin(), group.end(), j) != group.end())
                    continue;
                for (int member : group) {
                    const TRectXYWH a = HeadBox(m_aHeads[member].head);
                    if ((long long)RectOverlapArea(a, HeadBox(m_aHeads[j].head)) * 1000
                        >= 150 * HeadArea(a)) {
                        group.push_back(j);
                        added = true;
                        // Leaving the loop at once is required, since push_back may invalidate the
                        // iterators of the group being walked.
                        break;
                    }
                }
            }
        }
        // The slots are refilled in ascending order below, so the group must be sorted first.
        std::sort(group.begin(), group.end());
        const std::vector<int> chosen = group.size() > 1 ? ChooseBestSubset(group) : group;
        for (int member : group)
            deleted[std::size_t(member)] = std::find(chosen.begin(), chosen.end(), member) == chosen.end();
        // The chosen records move to the front of the group's place; the scan goes on after them.
        std::vector<int> order = chosen;
        for (int member : group)
            if (std::find(chosen.begin(), chosen.end(), member) == chosen.end())
                order.push_back(member);
        // Copies are made before writing because the slots being filled are also the sources. For
        // group {2, 4, 5} with {4, 5} chosen, slots 2, 4 and 5 receive records 4, 5 and 2, and
        // slot 5 is marked deleted.
        std::vector<TLocNote> notes;
        std::vector<int> densities;
        std::vector<bool> flags;
        for (int member : order) {
            notes.push_back(m_aHeads[member]);
            densities.push_back(m_anDensity[member]);
            flags.push_back(deleted[std::size_t(member)]);
        }
        for (std::size_t p = 0; p < group.size(); ++p) {
            m_aHeads[group[p]] = notes[p];
            m_anDensity[group[p]] = densities[p];
            deleted[std::size_t(group[p])] = flags[p];
        }
        for (int member : group)
            done[std::size_t(member)] = true;
    }
    int kept = 0;
    for (int k = 0; k < m_nHeads; ++k) {
        if (deleted[std::size_t(k)])
            continue;
        // kept never exceeds k, so no record is overwritten before it has been read.
        m_aHeads[kept] = m_aHeads[k];
        m_anDensity[kept] = m_anDensity[k];
        ++kept;
    }
    m_nHeads = kept;
}

} // namespace qm
