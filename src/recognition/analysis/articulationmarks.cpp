// Articulation marks above and below a note area: arcs with and without a dot (fermatas), bars
// with legs, wedges, small filled blocks and dots.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace qm {

namespace {

// The black run of row y through column x, [start, end): false when the pixel is white or off
// the page.
bool ArtRowRun(const CRleImage& rle, int x, int y, int& start, int& end)
{
    if (x < 0 || y < 0 || x >= rle.GetWidth() || y >= rle.GetHeight())
        return false;
    start = x;
    return rle.GetRunInRow(start, end, y) == 0 && end > start;
}

bool ArtColumnRun(const CRleImage& rle, int x, int y, int& start, int& end)
{
    if (x < 0 || y < 0 || x >= rle.GetWidth() || y >= rle.GetHeight())
        return false;
    start = y;
    return rle.GetRunInColumn(x, start, end) == 0 && end > start;
}

// The ink of each row of a band on the page, one zero entry past its last row.
std::vector<std::int16_t> BandRowCounts(const CRleImage& rle, const CRect& band)
{
    TShortRect area;
    area.Set(band.left, band.top, band.right, band.bottom);
    std::vector<std::int16_t> rows(std::size_t(std::max(int(band.Height()), 0)) + 1, 0);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    rle.RowProfile(area, nMin, nMax, nMean, rows.data(), rle.m_pRows);
    return rows;
}

// The column of x0 .. x1 whose black run through row y reaches farthest below y (bDown) or above
// it, runs of nLimit rows or longer ignored; -1 when none. Mode 0 searches from the middle
// outward, left first, keeping the first strictly longer run; a negative mode keeps the first
// maximum from the left, a positive one the last.
int FindLongestRun(const CRleImage& rle, int x0, int x1, int y, bool bDown, int nMode, int nLimit)
{
    int best = -1;
    int reach = -1;
    const auto probe = [&](int x, bool bLaterWins) {
        int s = 0;
        int e = 0;
        if (!ArtColumnRun(rle, x, y, s, e) || e - s >= nLimit)
            return;
        const int r = bDown ? e - 1 - y : y - s;
        if (r > reach || (bLaterWins && r == reach)) {
            reach = r;
            best = x;
        }
    };
    if (nMode == 0) {
        const int mid = (x0 + x1) / 2;
        probe(mid, false);
        for (int d = 1; mid - d >= x0 || mid + d <= x1; ++d) {
            if (mid - d >= x0)
                probe(mid - d, false);
            if (mid + d <= x1)
                probe(mid + d, false);
        }
    } else {
        for (int x = x0; x <= x1; ++x)
            probe(x, nMode > 0);
    }
    return best;
}

int FindLongestRunBelow(const CRleImage& rle, int x0, int x1, int y, int nMode, int nLimit)
{
    return FindLongestRun(rle, x0, x1, y, true, nMode, nLimit);
}

int FindLongestRunAbove(const CRleImage& rle, int x0, int x1, int y, int nMode, int nLimit)
{
    return FindLongestRun(rle, x0, x1, y, false, nMode, nLimit);
}

// One traced arc: its box, the thickness of each arm (-1 when the arms show none) and the apex.
struct TArtArc
{
    CRect rect;
    int thickness[2] = { -1, -1 };
    int apexX = 0;
    int apexY = 0;
    int endY = 0; // the arms' far row
};

// The arm leaving the apex on one side: per row its black run (start, last pixel). False when it
// runs longer than the band is high.
bool ArtTraceArm(const CRleImage& rle, const CRect& band, int apexX, int apexY, int away, bool bLeft, int w,
    int L, std::vector<std::pair<int, int>>& rows)
{
    rows.clear();
    int p = apexX;
    for (int r = apexY;; r += away) {
        if (int(rows.size()) > band.Height())
            return false;
        int s = 0;
        int e = 0;
        if (!ArtRowRun(rle, p, r, s, e))
            break;
        if (e - s > 2 * w) {
            if (rows.empty())
                break;
            s = rows.back().first;
            e = rows.back().second + 1;
        }
        rows.emplace_back(s, e - 1);
        const int third = std::max(1, (e - s) / 3);
        const auto longest = away > 0 ? FindLongestRunBelow : FindLongestRunAbove;
        const int c
            = bLeft ? longest(rle, s, s + third - 1, r, -1, L) : longest(rle, e - third, e - 1, r, 1, L);
        if (c < 0)
            break;
        p = c;
    }
    return true;
}

// Points for edges moving steadily outward: +8 per pixel outward, -10 per pixel inward, +1 for
// an unchanged row.
int ArtOutwardScore(const std::vector<int>& edges)
{
    int score = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const int d = edges[i] - edges[i - 1];
        score += d > 0 ? 8 * d : d < 0 ? 10 * d : 1;
    }
    return score;
}

// The arms of a candidate arc from its apex; false when the shape is not an arc.
bool ArtAcceptArc(const CRleImage& rle, const CRect& band, int apexX, int apexY, int away, int u, int w,
    bool bDot, TArtArc& arc)
{
    const int L = 3 * w;
    std::vector<std::pair<int, int>> left;
    std::vector<std::pair<int, int>> right;
    if (!ArtTraceArm(rle, band, apexX, apexY, away, true, w, L, left)
        || !ArtTraceArm(rle, band, apexX, apexY, away, false, w, L, right) || left.empty() || right.empty())
        return false;
    const int nl = int(left.size());
    const int nr = int(right.size());
    if (3 * nl < 2 * nr || 3 * nr < 2 * nl)
        return false;
    const int n = std::min(nl, nr) & ~1;
    if (n < (bDot ? u / 2 : u) || n <= 0)
        return false;
    const int x0 = left[std::size_t(nl - 1)].first;
    const int x1 = right[std::size_t(nr - 1)].second;
    const int span = x1 - x0;
    if (bDot ? (span < w || span > 4 * w) : (2 * span < w || span > L))
        return false;
    if (apexX <= x0 || apexX >= x1)
        return false;
    const int lastRow = apexY + away * (std::max(nl, nr) - 1);
    if (std::min(apexY, lastRow) < band.top || std::max(apexY, lastRow) >= band.bottom)
        return false;
    // Symmetry about the span's centre, and edges moving outward, over the first n rows.
    const int centre2 = x0 + x1;
    int symmetric = 0;
    std::vector<int> outLeft;
    std::vector<int> outRight;
    for (int i = 0; i < n; ++i) {
        const int dl = centre2 - 2 * left[std::size_t(i)].first;
        const int dr = 2 * right[std::size_t(i)].second - centre2;
        if (dl <= 2 * dr && dr <= 2 * dl)
            ++symmetric;
        outLeft.push_back(-left[std::size_t(i)].first);
        outRight.push_back(right[std::size_t(i)].second);
    }
    if (2 * symmetric <= n || ArtOutwardScore(outLeft) < 2 * n || ArtOutwardScore(outRight) < 2 * n)
        return false;
    if (!bDot) {
        // A third of each arm's rows hold the straight line from the apex to the arm's end, and
        // the arc is no wider than one and a half bands.
        for (const auto* pArm : { &left, &right }) {
            const auto& arm = *pArm;
            const int m = int(arm.size());
            const int endX = pArm == &left ? arm.back().first : arm.back().second;
            int on = 0;
            for (int i = 0; i < m; ++i) {
                const int x = m > 1 ? apexX + (endX - apexX) * i / (m - 1) : apexX;
                on += arm[std::size_t(i)].first <= x && x <= arm[std::size_t(i)].second ? 1 : 0;
            }
            if (3 * on < m)
                return false;
        }
        if (2 * span > 3 * band.Width())
            return false;
    }
    // Thickness: from the first row where a run is more than one pixel, each arm's mean length.
    int differ = 0;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        for (const auto* pArm : { &left, &right }) {
            if ((*pArm)[std::size_t(i)].first != (*pArm)[std::size_t(i)].second) {
                ++differ;
                if (first < 0)
                    first = i;
            }
        }
    }
    if (5 * differ >= 3 * n && first >= 0) {
        int k = 0;
        for (const auto* pArm : { &left, &right }) {
            int sum = 0;
            for (int i = first; i < n; ++i)
                sum += (*pArm)[std::size_t(i)].second - (*pArm)[std::size_t(i)].first + 1;
            arc.thickness[k++] = (2 * sum + (n - first)) / (2 * (n - first));
        }
        if (bDot && (arc.thickness[0] > 2 * arc.thickness[1] || arc.thickness[1] > 2 * arc.thickness[0]))
            return false;
    } else if (bDot) {
        return false;
    }
    const int edge = apexY + away * n;
    arc.rect = CRect(x0, std::min(apexY, edge), x1 + 1, std::max(apexY, edge) + 1);
    arc.apexX = apexX;
    arc.apexY = apexY;
    arc.endY = lastRow;
    return true;
}

// An arc in the band: direction 0 looks up from below the mark (an arc bulging upward), 1 down. A
// fermata's arc (bDot) is measured by its own, wider bounds.
bool TraceArcShape(
    const CRleImage& rle, const CRect& band, int u, int w, int nDirection, bool bDot, TArtArc& arc)
{
    if (band.IsRectEmpty() || w <= 0)
        return false;
    const int L = 3 * w;
    const int climb = nDirection == 1 ? 1 : -1;
    const int cx = (band.left + band.right) / 2;
    for (int y = band.top; y < band.bottom;) {
        int s = y;
        int e = 0;
        const int kind = rle.GetRunInColumn(cx, s, e);
        if (e <= y)
            break;
        const int next = e;
        if (kind != 0) {
            y = next;
            continue;
        }
        // From the run's far end back to the first row whose run is a thin stroke.
        int r = nDirection == 1 ? e - 1 : s;
        int rs = 0;
        int re = 0;
        bool thin = false;
        for (; r >= s && r < e; r -= climb) {
            if (ArtRowRun(rle, cx, r, rs, re) && re - rs < L) {
                thin = true;
                break;
            }
        }
        if (!thin) {
            y = next;
            continue;
        }
        // Climb to the apex along the columns reaching farthest.
        int x = cx;
        for (int guard = 0; guard < band.Height() + L; ++guard) {
            if (!ArtRowRun(rle, x, r, rs, re))
                break;
            const int c
                = (nDirection == 1 ? FindLongestRunBelow : FindLongestRunAbove)(rle, rs, re - 1, r, 0, L);
            if (c < 0)
                break;
            x = c;
            int ns = 0;
            int ne = 0;
            if (!ArtRowRun(rle, x, r + climb, ns, ne) || ne - ns >= L)
                break;
            r += climb;
        }
        if (ArtRowRun(rle, x, r, rs, re)) {
            const int apexX = (rs + re - 1) / 2;
            const int limit = bDot ? w : w / 2;
            if (re - rs <= limit && apexX >= band.left && apexX < band.right
                && ArtAcceptArc(rle, band, apexX, r, -climb, u, w, bDot, arc))
                return true;
        }
        y = next;
    }
    return false;
}

bool TraceArc(const CRleImage& rle, const CRect& band, int u, int w, int nDirection, TArtArc& arc)
{
    return TraceArcShape(rle, band, u, w, nDirection, false, arc);
}

// A fermata's arc: the arc, and a round dot between its arms, clear of them; the box takes in the
// dot.
bool TraceArcWithDot(CRecogPage& page, const CRect& band, int u, int w, int nDirection, TArtArc& arc)
{
    if (!TraceArcShape(page.m_rle, band, u, w, nDirection, true, arc) || arc.thickness[0] <= 0)
        return false;
    const int span = arc.rect.Width();
    const int quarter = span / 4;
    const CRect inside = nDirection == 0
        ? CRect(arc.rect.left + quarter, arc.apexY + 1, arc.rect.right - quarter, arc.endY + 1)
        : CRect(arc.rect.left + quarter, arc.endY, arc.rect.right - quarter, arc.apexY);
    CRect clipped;
    if (!page.ClipRectToPage(inside, clipped))
        return false;
    TShortRect search;
    search.Set(clipped.left, clipped.top, clipped.right, clipped.bottom);
    const std::size_t h = std::size_t(clipped.Height());
    std::vector<std::int16_t> profile(h + 2);
    std::vector<std::int16_t> outline(6 * h + 4);
    TShortRect dot {};
    if (!page.FindRoundBlob(search, profile.data(), outline.data(), 2, span, 0, dot))
        return false;
    arc.rect |= CRect(dot.left, dot.top, dot.right, dot.bottom);
    return true;
}

// The arc detectors' bands: above, from 6u over the higher of the note top and the staff's top
// line down to that row (bFermata) or to the note top; below, mirrored.
void ArtBands(const TShortRect& box, int u, int nTop, int nBottom, bool bFermata, CRect& above, CRect& below)
{
    const int high = std::min<int>(box.top, nTop);
    const int low = std::max<int>(box.bottom, nBottom);
    above = CRect(box.left, high - 6 * u, box.right, bFermata ? high : box.top);
    below = CRect(box.left, bFermata ? low : box.bottom, box.right, low + 6 * u);
}

} // namespace

int CRecogPage::FindFermatas(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
    std::int16_t** /*ppBuffers*/, int /*nStaffHeight*/, CRect& above, CRect& below)
{
    const int u = nThickness;
    const int w = nHeadWidth;
    if (u <= 0 || w <= 0 || box.IsEmpty())
        return 0;
    CRect bands[2];
    ArtBands(box, u, nTop, nBottom, true, bands[0], bands[1]);
    int bits = 0;
    CRect* outs[2] = { &above, &below };
    for (int k = 0; k < 2; ++k) {
        CRect band;
        if (!ClipRectToPage(bands[k], band))
            continue;
        // Only with a dot inside it is the arc a fermata.
        TArtArc arc;
        if (!TraceArcWithDot(*this, band, u, w, k, arc))
            continue;
        bits |= 4 << k;
        *outs[k] = arc.rect;
    }
    return bits;
}

bool CRecogPage::FindHorizontalBar(const CRect& band, int w, CRect& out) const
{
    const CRleImage& rle = m_rle;
    const int width = band.Width();
    const int height = band.Height();
    if (width <= 0 || height <= 0 || w <= 0)
        return false;
    const std::vector<std::int16_t> rows = BandRowCounts(rle, band);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    // The first stretch of rows at least half as wide as the band, from the bottom up.
    int bottom = height - 1;
    while (bottom >= 0 && 2 * rows[std::size_t(bottom)] < width)
        --bottom;
    if (bottom < 0)
        return false;
    int top = bottom;
    while (top > 0 && 2 * rows[std::size_t(top - 1)] >= width)
        --top;
    const int y0 = band.top + top;
    const int h = bottom - top + 1;
    // The bar: from the middle of the widened box outward, the columns half as tall as the stretch.
    CRect wide(band.left - width / 3, y0, band.right + width / 3, y0 + h);
    wide.left = std::max<LONG>(wide.left, 0);
    wide.right = std::min<LONG>(wide.right, rle.GetWidth());
    TShortRect stretch;
    stretch.Set(wide.left, wide.top, wide.right, wide.bottom);
    std::vector<std::int16_t> columns(std::size_t(wide.Width()) + 1, 0);
    rle.ColumnProfile(stretch, nMin, nMax, nMean, columns.data(), rle.m_pColumns);
    const auto tall = [&](int c) { return 2 * columns[std::size_t(c)] >= h; };
    const int middle = wide.Width() / 2;
    if (!tall(middle))
        return false;
    int c0 = middle;
    int c1 = middle;
    while (c0 > 0 && tall(c0 - 1))
        --c0;
    while (c1 + 1 < wide.Width() && tall(c1 + 1))
        ++c1;
    const int x0 = wide.left + c0;
    const int x1 = wide.left + c1 + 1;
    if (x1 - x0 < w || c0 == 0)
        return false;
    // A leg in each outer quarter reaching more than twice the stretch's height below its top;
    // between them nothing reaching that deep or rising above the stretch by more than its height.
    const int row = y0 + h / 2;
    const int depth = y0 + 2 * h;
    const int quarter = std::max(1, (x1 - x0) / 4);
    const auto legEnd = [&](int from, int to) {
        int deepest = -1;
        for (int x = from; x < to; ++x) {
            int s = 0;
            int e = 0;
            if (ArtColumnRun(rle, x, row, s, e) && e - 1 > depth)
                deepest = std::max(deepest, e - 1);
        }
        return deepest;
    };
    const int leftLeg = legEnd(x0, x0 + quarter);
    const int rightLeg = legEnd(x1 - quarter, x1);
    if (leftLeg < 0 || rightLeg < 0)
        return false;
    for (int x = x0 + quarter; x < x1 - quarter; ++x) {
        int s = 0;
        int e = 0;
        if (ArtColumnRun(rle, x, row, s, e) && (e - 1 > depth || s < y0 - h))
            return false;
    }
    out = CRect(x0, y0, x1, std::max(leftLeg, rightLeg) + 1);
    return true;
}

int CRecogPage::FindLineAndArcMarks(const TShortRect& box, int nThickness, int nHeadWidth, int nTop,
    int nBottom, std::int16_t** /*ppBuffers*/, CRect& first, CRect& second)
{
    // Above the note only: a bar with legs (2, the first box) and an arc (1, the second).
    const int u = nThickness;
    const int w = nHeadWidth;
    if (u <= 0 || w <= 0 || box.IsEmpty())
        return 0;
    CRect bands[2];
    ArtBands(box, u, nTop, nBottom, true, bands[0], bands[1]);
    CRect band;
    if (!ClipRectToPage(bands[0], band))
        return 0;
    int bits = 0;
    if (FindHorizontalBar(band, w, first))
        bits |= 2;
    TArtArc arc;
    if (TraceArc(m_rle, band, u, w, 0, arc) && arc.thickness[0] > 0) {
        bits |= 1;
        second = arc.rect;
    }
    return bits;
}

namespace {

// One half of a wedge: per row from the tip, the black run of its edge (start, last pixel).
struct TArtWedgeHalf
{
    std::vector<std::pair<int, int>> rows;
};

// The run of a row nearest the tip column on one side: the leftmost black run starting at or left
// of x (bLeft), or the rightmost ending at or right of it, within the band's columns.
bool ArtWedgeRun(const CRleImage& rle, const CRect& band, int x, int y, bool bLeft, int& start, int& last)
{
    bool found = false;
    for (int c = band.left; c < band.right;) {
        int s = c;
        int e = 0;
        const int kind = rle.GetRunInRow(s, e, y);
        if (e <= c)
            break;
        e = std::min<int>(e, band.right);
        if (kind == 0) {
            if (bLeft && s <= x && !found) {
                start = std::max<int>(s, band.left);
                last = e - 1;
                found = true;
            } else if (!bLeft && e - 1 >= x) {
                start = std::max<int>(s, band.left);
                last = e - 1;
                found = true;
            }
        }
        c = e;
    }
    return found;
}

// Weighted outward movement of an edge: nOut per pixel outward, 2 per unchanged row, -nIn per
// pixel inward.
int ArtWedgeScore(const std::vector<int>& edges, int nOut, int nIn)
{
    int score = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const int d = edges[i] - edges[i - 1];
        score += d > 0 ? nOut * d : d < 0 ? nIn * d : 2;
    }
    return score;
}

// A wedge in the band: direction 0 for a mark above (its tip at the top), 1 below.
bool TraceWedge(
    const CRleImage& rle, const CRect& band, const TShortRect& note, int w, int nDirection, CRect& out)
{
    if (band.IsRectEmpty() || w <= 0)
        return false;
    const int bandWidth = band.Width();
    const int tipward = nDirection == 0 ? -1 : 1;
    const int cx = (band.left + band.right) / 2;
    for (int y = band.top; y < band.bottom;) {
        int s = y;
        int e = 0;
        const int kind = rle.GetRunInColumn(cx, s, e);
        if (e <= y)
            break;
        y = e;
        if (kind != 0)
            continue;
        // 1. Climb from the run's middle row to the tip.
        int r = (s + e - 1) / 2;
        int x = cx;
        int rs = 0;
        int re = 0;
        if (!ArtRowRun(rle, x, r, rs, re) || re - rs > 2 * bandWidth)
            continue;
        bool tip = false;
        for (int guard = 0; guard <= band.Height() && !tip; ++guard) {
            if (!ArtRowRun(rle, x, r, rs, re) || re - rs > 2 * bandWidth)
                break;
            if (re - rs == 1) {
                tip = true;
                break;
            }
            const int c
                = (nDirection == 1 ? FindLongestRunBelow : FindLongestRunAbove)(rle, rs, re - 1, r, 0, 3 * w);
            if (c < 0)
                break;
            x = c;
            int ns = 0;
            int ne = 0;
            if (!ArtRowRun(rle, x, r + tipward, ns, ne))
                tip = true;
            else
                r += tipward;
        }
        if (!tip || r < band.top || r >= band.bottom)
            continue;
        // 2. Each half's edge row by row away from the tip, while its run is narrower than half
        // the band.
        TArtWedgeHalf halves[2];
        for (int k = 0; k < 2; ++k) {
            for (int row = r; row >= band.top && row < band.bottom; row -= tipward) {
                int start = 0;
                int last = 0;
                if (!ArtWedgeRun(rle, band, x, row, k == 0, start, last)
                    || 2 * (last - start + 1) > bandWidth)
                    break;
                halves[k].rows.emplace_back(start, last);
            }
        }
        const int nl = int(halves[0].rows.size());
        const int nr = int(halves[1].rows.size());
        // 3. Halves of comparable length; equal ones must be different strokes.
        if (nl == 0 || nr == 0 || nl > 2 * nr || nr > 2 * nl)
            continue;
        if (nl == nr) {
            int differ = 0;
            for (int i = 0; i < nl; ++i)
                differ += halves[0].rows[std::size_t(i)] != halves[1].rows[std::size_t(i)] ? 1 : 0;
            if (3 * differ < 2 * nl)
                continue;
        }
        const int A = std::min(nl, nr) & ~1;
        if (A < w - w / 4 || A > 3 * w)
            continue;
        const int left = halves[0].rows.back().first;
        const int right = halves[1].rows.back().second;
        if (left < note.left || right >= note.right)
            continue;
        std::vector<int> outLeft;
        std::vector<int> outRight;
        for (const auto& row : halves[0].rows)
            outLeft.push_back(-row.first);
        for (const auto& row : halves[1].rows)
            outRight.push_back(row.second);
        if (ArtWedgeScore(outLeft, 12, 14) <= 3 * A || ArtWedgeScore(outRight, 11, 12) <= 3 * A)
            continue;
        // Three quarters of each edge on the straight line from the tip to the base.
        bool straight = true;
        for (int k = 0; k < 2 && straight; ++k) {
            const auto& rows = halves[k].rows;
            const int m = int(rows.size());
            const int endX = k == 0 ? rows.back().first : rows.back().second;
            int on = 0;
            for (int i = 0; i < m; ++i) {
                const int lx = m > 1 ? x + (endX - x) * i / (m - 1) : x;
                const int edge = k == 0 ? rows[std::size_t(i)].first : rows[std::size_t(i)].second;
                on += std::abs(edge - lx) <= 1 ? 1 : 0;
            }
            straight = 4 * on >= 3 * m;
        }
        if (!straight)
            continue;
        // 4.
        const int base = r - tipward * (std::max(nl, nr) - 1);
        out = CRect(left, std::min(r, base), right + 1, std::max(r, base) + 1);
        return true;
    }
    return false;
}

} // namespace

int CRecogPage::FindWedgeMarks(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
    std::int16_t** /*ppBuffers*/, CRect& first, CRect& second)
{
    // Wedges: 16 above, 32 below.
    const int u = nThickness;
    const int w = nHeadWidth;
    if (u <= 0 || w <= 0 || box.IsEmpty())
        return 0;
    CRect bands[2];
    ArtBands(box, u, nTop, nBottom, false, bands[0], bands[1]);
    int bits = 0;
    CRect* outs[2] = { &first, &second };
    for (int k = 0; k < 2; ++k) {
        CRect band;
        CRect found;
        if (ClipRectToPage(bands[k], band) && TraceWedge(m_rle, band, box, w, k, found)) {
            bits |= 16 << k;
            *outs[k] = found;
        }
    }
    return bits;
}

int CRecogPage::FindArcMarks(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
    std::int16_t** /*ppBuffers*/, CRect& first, CRect& second, bool /*bStemUp*/)
{
    // Arcs: 64 above, 128 below.
    const int u = nThickness;
    const int w = nHeadWidth;
    if (u <= 0 || w <= 0 || box.IsEmpty())
        return 0;
    CRect bands[2];
    ArtBands(box, u, nTop, nBottom, false, bands[0], bands[1]);
    int bits = 0;
    CRect* outs[2] = { &first, &second };
    for (int k = 0; k < 2; ++k) {
        CRect band;
        if (!ClipRectToPage(bands[k], band))
            continue;
        TArtArc arc;
        if (TraceArc(m_rle, band, u, w, k, arc) && arc.thickness[0] > 0) {
            bits |= 64 << k;
            *outs[k] = arc.rect;
        }
    }
    return bits;
}

namespace {

// A small filled block in the band beside the note area (the band's columns are the area's):
// direction 0 walks up from the note, 1 down. Staff lines in the band do not count.
bool FindBlock(const CRecogPage& page, const CRect& area, int u, int w, int nDirection, CRect& out)
{
    const CRleImage& rle = page.m_rle;
    const int margin = w / 3 + 1;
    const int half = w / 2;
    const int k = nDirection;
    CRect band;
    if (!page.ClipRectToPage(CRect(area.left - half, area.top, area.right + half, area.bottom), band))
        return false;
    const int width = band.Width();
    const int height = band.Height();
    std::vector<std::int16_t> rows = BandRowCounts(rle, band);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    // Staff lines (nearly full rows) do not count.
    for (int r = 0; r < height; ++r)
        if (rows[std::size_t(r)] >= width - 2)
            rows[std::size_t(r)] = 0;
    // The first stretch of inked rows from the note's side.
    int r0 = -1;
    int r1 = -1;
    for (int i = 0; i < height; ++i) {
        const int r = k == 0 ? height - 1 - i : i;
        if (rows[std::size_t(r)] > half) {
            if (r0 < 0)
                r0 = r1 = r;
            r0 = std::min(r0, r);
            r1 = std::max(r1, r);
        } else if (r0 >= 0) {
            break;
        }
    }
    if (r0 < 0)
        return false;
    const int stretch = r1 - r0 + 1;
    if (3 * stretch > 2 * u)
        return false;
    // The block: the columns of the stretch well above its weakest ones.
    TShortRect rowsRect;
    rowsRect.Set(band.left, band.top + r0, band.right, band.top + r1 + 1);
    std::vector<std::int16_t> columns(std::size_t(width) + 1, 0);
    rle.ColumnProfile(rowsRect, nMin, nMax, nMean, columns.data(), rle.m_pColumns);
    const int threshold = (nMax + 3 * nMin) / 4;
    int c0 = -1;
    int c1 = -1;
    for (int c = 0; c < width; ++c) {
        if (columns[std::size_t(c)] > threshold) {
            if (c0 < 0)
                c0 = c;
            c1 = c;
        }
    }
    if (c0 < 0)
        return false;
    const CRect block(band.left + c0, band.top + r0, band.left + c1 + 1, band.top + r1 + 1);
    const int bw = block.Width();
    const int centre = (block.left + block.right) / 2;
    if (4 * bw < 3 * w || bw > 2 * w || centre < area.left || centre >= area.right
        || block.left < area.left - margin || block.right > area.right + margin)
        return false;
    // Solid: every row's run through the middle stays near the block, the corners are inked.
    bool solid = true;
    for (int y = block.top; y < block.bottom && solid; ++y) {
        int s = centre;
        int e = 0;
        solid = rle.GetRunInRow(s, e, y) == 0 && e - s <= 2 * w && s >= block.left - margin
            && e <= block.right + margin;
    }
    for (const int y : { int(block.top), int(block.bottom) - 1 }) {
        for (const int x : { int(block.left), int(block.right) - 1 }) {
            const int step = x == block.left ? 1 : -1;
            bool inked = false;
            for (int d = 0; d <= margin && !inked; ++d) {
                int s = x + step * d;
                int e = 0;
                inked = rle.GetRunInRow(s, e, y) == 0;
            }
            solid = solid && inked;
        }
    }
    long long ink = 0;
    for (int c = c0; c <= c1; ++c)
        ink += columns[std::size_t(c)];
    // Twice the height below three times the mean column count.
    if (!solid || 2LL * stretch * bw >= 3 * ink)
        return false;
    out = block;
    return true;
}

} // namespace

int CRecogPage::FindBlockMarks(const TShortRect& box, int nThickness, int nHeadWidth,
    std::int16_t** /*ppBuffers*/, CRect& first, CRect& second)
{
    // Small filled blocks (a short thick bar over the head): 256 above, 512 below, in bands of 3u.
    const int u = nThickness;
    const int w = nHeadWidth;
    if (u <= 0 || w <= 0 || box.IsEmpty())
        return 0;
    int bits = 0;
    CRect* outs[2] = { &first, &second };
    for (int k = 0; k < 2; ++k) {
        const CRect area = k == 0 ? CRect(box.left, box.top - 3 * u, box.right, box.top)
                                  : CRect(box.left, box.bottom, box.right, box.bottom + 3 * u);
        CRect block;
        if (!FindBlock(*this, area, u, w, k, block))
            continue;
        bits |= 256 << k;
        *outs[k] = block;
    }
    return bits;
}

int CRecogPage::FindDotMarks(
    const TShortRect& box, int nThickness, std::int16_t** /*ppBuffers*/, CRect& first, CRect& second)
{
    // Dots (staccato) in a band of u + (u + 1) / 2 rows below the note area, then above it.
    const int u = nThickness;
    const int minSize = u < 28 ? 4 : (u + 4) / 8;
    const int maxSize = u - (u + 2) / 4;
    const int band = u + (u + 1) / 2;
    if (band <= 0 || maxSize < minSize || box.IsEmpty())
        return 0;
    std::vector<std::int16_t> profile(std::size_t(band) + 2);
    std::vector<std::int16_t> outline(2 * std::size_t(3 * band) + 4);
    int bits = 0;
    const struct
    {
        int top;
        int bit;
        CRect* pOut;
    } sides[] = { { box.bottom, 2048, &second }, { box.top - band, 1024, &first } };
    for (const auto& side : sides) {
        TShortRect search;
        search.Set(box.left, side.top, box.right, side.top + band);
        TShortRect found {};
        if (FindRoundBlob(search, profile.data(), outline.data(), minSize, maxSize, 0, found)) {
            bits |= side.bit;
            *side.pOut = CRect(found.left, found.top, found.right, found.bottom);
        }
    }
    return bits;
}

} // namespace qm
