// Dots and round blobs: augmentation dots, staccato dots, the dot of a fermata and the two dots of a
// bass clef. A dot is grown run by run from a seed run up and down until it closes or grows larger
// than two thirds of a staff space, or, beside a rest, gathered column by column with the staff
// lines' runs left out; a round blob is traced along its outline and tested for convexity.
#include "recognition/analysis/shortrect.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace qm {
namespace {

constexpr int kMaxBlobRuns = 50;
constexpr int kDotClass = 15;

// The smallest dot side: max(4, (3 × (line thickness / lines) + 1) / 2).
int MinimumDotSize(const TStaffTrace& trace)
{
    const int lines = std::max(1, int(trace.aSample[0].nLines));
    return std::max(4, (3 * (trace.nLineThickness / lines) + 1) / 2);
}

// Two thirds of a staff space, rounded: the largest dot side.
int MaximumDotSize(const TStaffTrace& trace)
{
    return (4 * (trace.nSpacing & 0xFFFF) + 3) / 6;
}

// A blob grown from a seed run in one direction (-1 up, +1 down).
struct TGrownBlob
{
    TRectXYWH rect {};
    bool closed = false;
};

TGrownBlob GrowRunBlob(
    const CRleImage& rle, int nFirst, int nLast, int y, const TRectXYWH& search, int nDirection, int c)
{
    TGrownBlob blob;
    blob.rect = TRectXYWH { nFirst, y, nLast - nFirst + 1, 1 };
    if (blob.rect.width > c)
        return blob;
    std::array<TRunRange, kMaxBlobRuns> current {};
    std::array<std::uint64_t, kMaxBlobRuns> found {};
    int nCurrent = 1;
    current[0] = TRunRange { nFirst, nLast };
    int row = y;
    while (blob.rect.height <= c) {
        const int next = row + nDirection;
        if (next < search.y || next >= search.y + search.height || blob.rect.x < search.x
            || blob.rect.x + blob.rect.width > search.x + search.width)
            break;
        int nFound = kMaxBlobRuns;
        rle.CollectRowRuns(current.data(), nCurrent, next, found.data(), nFound, 0);
        if (nFound == 0) {
            blob.closed = true;
            break;
        }
        int lo = RowRunStart(found[0]);
        int hi = RowRunLast(found[0]);
        for (int i = 0; i < nFound; ++i) {
            current[std::size_t(i)]
                = TRunRange { RowRunStart(found[std::size_t(i)]), RowRunLast(found[std::size_t(i)]) };
            lo = std::min(lo, current[std::size_t(i)].lo);
            hi = std::max(hi, current[std::size_t(i)].hi);
        }
        nCurrent = nFound;
        row = next;
        blob.rect.height += 1;
        if (nDirection < 0)
            blob.rect.y = row;
        const int left = std::min(blob.rect.x, lo);
        const int right = std::max(blob.rect.x + blob.rect.width - 1, hi);
        blob.rect.x = left;
        blob.rect.width = right - left + 1;
        if (blob.rect.width > c)
            break;
    }
    return blob;
}

bool OverlapsBothWays(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

bool CRecogPage::IsDotAt(const TRectXYWH& rect, int a)
{
    if (a <= 0)
        return false;
    const TRectXYWH square { rect.x + rect.width / 2 - a / 2, rect.y + rect.height / 2 - a / 2, a, a };
    prodigy::Prodigy* pNets = m_locPage.GetNets();
    if (!pNets || !m_locPage.IsRectInPage(square))
        return false;
    return pNets->ClassifyDot(prodigy::TRect { square.x, square.y, square.width, square.height }).code
        == kDotClass;
}

TRectXYWH CRecogPage::GrowDot(int nFirst, int nLast, int y, const TRectXYWH& search, const TRectXYWH* pTaken,
    int nTaken, const TLocStaveParams& params, int nMinSize, int nMaxSize)
{
    const TRectXYWH none { 0, 0, 0, 0 };
    if (!params.trace)
        return none;
    const TStaffTrace& trace = *params.trace;
    const int m = nMinSize > 0 ? nMinSize : MinimumDotSize(trace);
    const int M = nMaxSize > 0 ? nMaxSize : MaximumDotSize(trace);
    const TGrownBlob up = GrowRunBlob(m_rle, nFirst, nLast, y, search, -1, M);
    const TGrownBlob down = GrowRunBlob(m_rle, nFirst, nLast, y, search, +1, M);
    const int left = std::min(up.rect.x, down.rect.x);
    const int right = std::max(up.rect.x + up.rect.width, down.rect.x + down.rect.width);
    const TRectXYWH blob { left, up.rect.y, right - left, down.rect.y + down.rect.height - up.rect.y };
    if (blob.width <= 0 || blob.height <= 0)
        return none;

    for (int i = 0; i < nTaken; ++i) {
        if (OverlapsBothWays(blob, pTaken[i]))
            return none;
    }
    const int shorter = std::min(blob.width, blob.height);
    const int longer = std::max(blob.width, blob.height);
    if (shorter * 1000 / longer < 600 || shorter < m || longer > M)
        return none;

    if (up.closed && down.closed) {
        std::vector<std::int16_t> profile(std::size_t(longer) + 1);
        const std::int32_t ink = m_rle.CrossProfile(blob, profile.data());
        if (std::int64_t(ink) * 1000 / (std::int64_t(blob.width) * blob.height) > 749)
            return blob;
    } else if (!up.closed && !down.closed) {
        return none;
    }
    return IsDotAt(blob, params.staffHeight) ? blob : none;
}

TRectXYWH CRecogPage::FindDotInRect(const TRectXYWH& searchIn, const TRectXYWH* pTaken, int nTaken,
    const TLocStaveParams& params, int nMinSize, int nMaxSize)
{
    const TRectXYWH none { 0, 0, 0, 0 };
    TRectXYWH search = searchIn;
    m_locPage.ClipRect(search);
    if (search.width <= 0 || search.height <= 0 || !params.trace)
        return none;
    // Rows a smallest dot apart: every dot is met by at least one of them.
    const int s = std::max(1, nMinSize > 0 ? nMinSize : MinimumDotSize(*params.trace));
    const int middle = (2 * search.y + search.height - 1) / 2;
    const int right = search.x + search.width;
    auto inside = [&](int y) { return y >= search.y && y < search.y + search.height; };
    for (int k = 0; inside(middle + k * s) || inside(middle - k * s); ++k) {
        for (int sign : { +1, -1 }) {
            if (k == 0 && sign < 0)
                continue;
            const int y = middle + sign * k * s;
            if (!inside(y))
                continue;
            int x = search.x;
            while (x < right) {
                int start = x;
                int end = 0;
                const int kind = m_rle.GetRunInRow(start, end, y);
                if (end <= x)
                    break;
                if (kind == 0) {
                    const TRectXYWH dot = GrowDot(std::max(start, search.x), std::min(end, right) - 1, y,
                        search, pTaken, nTaken, params, nMinSize, nMaxSize);
                    if (dot.width > 0 && dot.height > 0)
                        return dot;
                }
                x = end;
            }
        }
    }
    return none;
}

TRectXYWH CRecogPage::FindDotColumn(const TRectXYWH& boxIn, const TLocStaveParams& params)
{
    const TRectXYWH none { 0, 0, 0, 0 };
    TRectXYWH box = boxIn;
    m_locPage.ClipRect(box);
    if (box.width <= 0 || box.height <= 0 || !params.trace)
        return none;
    const TStaffTrace& trace = *params.trace;
    const int m = MinimumDotSize(trace);
    const int M = MaximumDotSize(trace);

    // The staff lines at the box: a run no thicker than a line that meets one is the line's.
    TStaffLineSample lines {};
    lines.nX = box.x + box.width / 2;
    lines.nLines = 5;
    InterpolateStaffLines(lines, trace);
    const int nLines = std::clamp(int(lines.nLines), 1, kMaxStaffLines);
    const int thickness = std::max(1, int(trace.nLineThickness) / std::max(1, int(trace.aSample[0].nLines)));
    auto isLineRun = [&](int y0, int y1) {
        if (y1 - y0 > thickness + 1)
            return false;
        for (int k = 0; k < nLines; ++k) {
            if (y0 <= lines.anY[k] + thickness && y1 > lines.anY[k] - thickness)
                return true;
        }
        return false;
    };
    // The ink of column x apart from the lines within rows [y0, y1): none, one run, or more.
    struct TColumnInk
    {
        int runs = 0;
        int top = 0;
        int bottom = 0; // exclusive
    };
    auto columnInk = [&](int x, int y0, int y1) {
        TColumnInk ink;
        if (x < 0 || x >= m_rle.GetWidth())
            return ink;
        int y = std::max(0, y0);
        while (y < y1) {
            int start = y;
            int end = 0;
            const int kind = m_rle.GetRunInColumn(x, start, end);
            if (end <= y)
                break;
            if (kind == 0 && !isLineRun(start, end)) {
                if (ink.runs++ == 0) {
                    ink.top = start;
                    ink.bottom = end;
                }
            }
            y = end;
        }
        return ink;
    };

    const int right = box.x + box.width;
    for (int x = box.x; x < right; ++x) {
        const TColumnInk first = columnInk(x, box.y, box.y + box.height);
        if (first.runs != 1 || first.bottom - first.top > M)
            continue;
        // The columns of the blob: one short run each, each meeting the one before.
        int top = first.top;
        int bottom = first.bottom;
        int last = x;
        int prevTop = first.top;
        int prevBottom = first.bottom;
        bool broken = false;
        while (last + 1 < m_rle.GetWidth()) {
            const TColumnInk next = columnInk(last + 1, prevTop - 1, prevBottom + 1);
            if (next.runs == 0)
                break;
            if (next.runs > 1 || next.bottom - next.top > M || last + 2 - x > M) {
                broken = true;
                break;
            }
            ++last;
            top = std::min(top, next.top);
            bottom = std::max(bottom, next.bottom);
            prevTop = next.top;
            prevBottom = next.bottom;
        }
        const TRectXYWH blob { x, top, last - x + 1, bottom - top };
        x = last;
        if (broken || bottom - top > M || columnInk(blob.x - 1, top - 1, bottom + 1).runs != 0)
            continue;
        const int shorter = std::min(blob.width, blob.height);
        const int longer = std::max(blob.width, blob.height);
        if (shorter < m || longer > M || shorter * 1000 / longer < 600)
            continue;
        if (IsDotAt(blob, params.staffHeight))
            return blob;
    }
    return none;
}

int CRecogPage::FindRoundBlob(const TShortRect& boxIn, std::int16_t* pRowProfile, std::int16_t* pOutline,
    int t, int L, int b, TShortRect& out) const
{
    TShortRect box = boxIn;
    m_rle.ClipShortRect(box);
    const int rows = box.bottom - box.top;
    if (rows <= 0 || box.right <= box.left || t <= 0 || !pRowProfile || !pOutline)
        return 0;
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_rle.RowProfile(box, nMin, nMax, nMean, pRowProfile, m_rle.m_pRows);

    // The run of row y holding column x: its start and end (exclusive); false on paper.
    auto runAt = [&](int x, int y, int& start, int& end) {
        if (y < box.top - rows || y >= box.bottom + rows || y < 0 || y >= m_rle.GetHeight())
            return false;
        start = x;
        return m_rle.GetRunInRow(start, end, y) == 0;
    };

    for (int r = 0; r < rows;) {
        if (pRowProfile[r] < t) {
            ++r;
            continue;
        }
        int bandEnd = r;
        while (bandEnd < rows && pRowProfile[bandEnd] >= t)
            ++bandEnd;
        const int bandFirst = r;
        r = bandEnd;
        if (bandEnd - bandFirst < t)
            continue;
        const int ym = box.top + (bandFirst + bandEnd - 1) / 2;

        for (int x = box.left + t; x < box.right; x += t) {
            int start = 0;
            int end = 0;
            if (!runAt(x, ym, start, end))
                continue;
            // Follow the column up and down from the run's centre.
            int top = ym;
            int bottom = ym;
            for (int dir : { -1, +1 }) {
                int cx = (start + end - 1) / 2;
                for (int y = ym + dir; y >= box.top + bandFirst - rows && y < box.top + bandEnd + rows;
                     y += dir) {
                    int s0 = 0;
                    int e0 = 0;
                    if (!runAt(cx, y, s0, e0))
                        break;
                    const int w = e0 - s0;
                    if (w <= 2 || w > L || w <= t / 2)
                        break;
                    cx = (s0 + e0 - 1) / 2;
                    if (w >= t)
                        (dir < 0 ? top : bottom) = y;
                }
            }
            const int height = bottom - top + 1;
            // A round dot drawn small ends in a row or two narrower than the least width, which the
            // follow leaves out; across, its widest row counts them.
            const int centre = (start + end - 1) / 2;
            int capStart = 0;
            int capEnd = 0;
            const int capWidth = std::max(2, t - 1);
            const int caps = int(runAt(centre, top - 1, capStart, capEnd) && capEnd - capStart <= capWidth)
                + int(runAt(centre, bottom + 1, capStart, capEnd) && capEnd - capStart <= capWidth);
            if (height < t || (height + caps) + (height + caps) / 4 < end - start)
                continue;

            // The row ends from the top to the bottom along the centre column; wide rows repeat the
            // previous ends.
            const int mid = (top + bottom) / 2;
            int misses = 0;
            int cx = (start + end - 1) / 2;
            int prevStart = start;
            int prevEnd = end;
            for (int y = top; y <= bottom; ++y) {
                int s0 = 0;
                int e0 = 0;
                if (!runAt(cx, y, s0, e0) || e0 - s0 > L) {
                    ++misses;
                    s0 = prevStart;
                    e0 = prevEnd;
                } else {
                    cx = (s0 + e0 - 1) / 2;
                }
                pOutline[2 * (y - top)] = std::int16_t(s0);
                pOutline[2 * (y - top) + 1] = std::int16_t(e0);
                prevStart = s0;
                prevEnd = e0;
            }
            if (2 * misses >= height)
                continue;
            int leftmost = pOutline[0];
            int rightmost = pOutline[1];
            for (int i = 0; i < height; ++i) {
                leftmost = std::min(leftmost, int(pOutline[2 * i]));
                rightmost = std::max(rightmost, int(pOutline[2 * i + 1]));
            }
            const int V = rightmost - leftmost;
            const int upper = mid - top + 1;
            const int lower = bottom - mid + 1;
            // A blob far taller than wide is a stroke, such as a stem's piece between a staff line
            // and a head, not a dot: the same aspect floor as a grown dot's.
            const int across = upper + lower + caps;
            if (V < t || V > L || height > L || upper > 2 * lower || lower > 2 * upper
                || V >= across + across / 4 || V * 1000 < 600 * height)
                continue;
            if (b > 0 && bottom + 1 > box.bottom - b)
                continue;

            // Convexity of the upper and the lower edge: outward steps before the extreme column
            // and inward steps after it count for; the others count against by their size.
            int concavity = 0;
            int convexity = 0;
            for (int edge = 0; edge < 2; ++edge) {
                std::vector<int> ys;
                for (int x0 = leftmost; x0 < rightmost; ++x0) {
                    int found = -1;
                    for (int i = 0; i < height; ++i) {
                        const int row = edge == 0 ? i : height - 1 - i;
                        if (pOutline[2 * row] <= x0 && x0 < pOutline[2 * row + 1]) {
                            found = edge == 0 ? row : height - 1 - row;
                            break;
                        }
                    }
                    if (found < 0)
                        concavity += 2;
                    else
                        ys.push_back(found);
                }
                if (ys.empty())
                    continue;
                const std::size_t apex = std::size_t(std::min_element(ys.begin(), ys.end()) - ys.begin());
                for (std::size_t i = 1; i < ys.size(); ++i) {
                    const int d = ys[i - 1] - ys[i]; // positive: outward
                    if (d == 0)
                        continue;
                    if ((i <= apex) == (d > 0))
                        ++convexity;
                    else
                        concavity += std::abs(d);
                }
            }
            const double span = 2.0 * (V + height + 2);
            const bool convex = concavity == 0
                || (concavity / span <= 0.3 && convexity / span >= 0.16
                    && (convexity - concavity) / span >= 0.05);
            if (!convex)
                continue;
            out = TShortRect { std::int16_t(leftmost), std::int16_t(top), std::int16_t(rightmost),
                std::int16_t(bottom + 1) };
            return 1;
        }
    }
    return 0;
}

bool CRecogPage::IsBlobClear(const TShortRect& blob, int band) const
{
    // A row above and below: a dot in a space keeps clear of the staff lines by more.
    const TRectXYWH inner { blob.left, blob.top, blob.Width(), blob.Height() };
    const TRectXYWH outer { inner.x - band, inner.y - 1, inner.width + 2 * band, inner.height + 2 };
    if (band <= 0 || inner.width <= 0 || inner.height <= 0 || outer.x < 0 || outer.y < 0
        || outer.x + outer.width > m_rle.GetWidth() || outer.y + outer.height > m_rle.GetHeight())
        return false;
    const std::int32_t ring = m_rle.ColumnBlackCount(outer, nullptr) - m_rle.ColumnBlackCount(inner, nullptr);
    return 20 * ring <= outer.width * outer.height - inner.width * inner.height;
}

} // namespace qm
