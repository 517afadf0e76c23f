/*
 * Finds upright black strokes around one staff by looking for sharp steps in column ink and
 * growing a box from each. Run stores the staff traces and the limits derived from the line
 * spacing, then ScanRegion walks a region's columns from right to left. A starting column passes
 * through FindSegment, FitRows and FitColumns to become a box, which must survive the staff
 * distance test and the clipping before Add files it. The bar list stays across runs until Clear
 * or a new key empties it, and Add relies on its descending order.
 */
#include "recognition/detect/verticalbarfinder.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locmgr.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// (top line, bottom line) of the staff at column x.
CPoint StaffLinesAt(const TStaffTrace& trace, int x)
{
    TStaffLineSample lines {};
    lines.nX = x;
    lines.nLines = 5;
    InterpolateStaffLines(lines, trace);
    // The count is clamped before it indexes anY, so a staff of one line gives the same row for
    // top and bottom.
    const int n = std::clamp(int(lines.nLines), 1, kMaxStaffLines);
    return CPoint(lines.anY[0], lines.anY[n - 1]);
}

bool Inside(const TVerticalBar& inner, const TVerticalBar& outer)
{
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// True when a comes after b in the list order (descending x0, then descending y0).
bool ComesAfter(const TVerticalBar& a, const TVerticalBar& b)
{
    return a.x0 < b.x0 || (a.x0 == b.x0 && a.y0 < b.y0);
}

} // namespace

CVerticalBarFinder::CVerticalBarFinder(const CRleImage* pImage, CLocPage* pPage)
    : m_pImage(pImage)
    , m_pPage(pPage)
{
}

void CVerticalBarFinder::Clear()
{
    m_bars.clear();
    std::fill(std::begin(m_apTraces), std::end(m_apTraces), nullptr);
    m_profile.clear();
}

void CVerticalBarFinder::SetKey(int nKey)
{
    if (nKey == m_nKey)
        return;
    m_nKey = nKey;
    Clear();
}

void CVerticalBarFinder::SetManagers(const CLocMgr* pClefs, const CLocMgr* pGuitar)
{
    m_pClefs = pClefs;
    m_pGuitar = pGuitar;
}

int CVerticalBarFinder::DefaultWidthLimit(const TStaffTrace& trace)
{
    // FitColumns compares with a strict less-than, so the floor of 6 accepts bars up to 5 columns
    // wide. A thickness of 20 gives (4 + 2) × 1.3 = 7.8, cut to 7.
    return std::max(6, int((trace.nLineThickness / 5 + 2) * 1.3));
}

int CVerticalBarFinder::Run(const TStaffTrace* pAbove, const TStaffTrace* pCurrent, const TStaffTrace* pBelow,
    const CRect (&regions)[kRegions], int nWidthLimit)
{
    m_apTraces[0] = pAbove;
    m_apTraces[1] = pCurrent;
    m_apTraces[2] = pBelow;
    std::copy(std::begin(regions), std::end(regions), std::begin(m_aRegions));
    m_nSpan = 4;
    m_nSpacing = pCurrent ? std::int16_t(pCurrent->nSpacing) : 0;
    // With a spacing of 20 the gap limit is 6 rows and the ink threshold 8.
    m_nGap = int(0.3 * m_nSpacing);
    m_nThreshold = int(0.4 * m_nSpacing);
    m_nWidthLimit = nWidthLimit == -1 && pCurrent ? DefaultWidthLimit(*pCurrent) : nWidthLimit;
    // Without an image or a spacing nothing can be measured.
    if (!m_pImage || m_nSpacing <= 0)
        return 1;
    for (int r = 0; r < kRegions; ++r)
        ScanRegion(r);
    return 1;
}

CVerticalBarFinder::TRun CVerticalBarFinder::RunAt(int x, int y) const
{
    TRun run;
    int start = y;
    int end = 0;
    run.bInk = m_pImage->GetRunInColumn(x, start, end) == 0;
    run.start = start;
    run.end = end;
    return run;
}

int CVerticalBarFinder::FindSegment(int x, int row, int& nStart, int& nEnd) const
{
    // A short white gap at the row itself is bridged too, so the segment can be found from a row
    // that is not black.
    const TRun here = RunAt(x, row);
    if (IsLongGap(here)) {
        nStart = here.start;
        nEnd = here.end;
        return 1;
    }
    // Upward run by run: each step moves above the run just read.
    int start = here.start;
    for (;;) {
        const TRun above = RunAt(x, start - 1);
        if (!above.bInk && above.end <= above.start) { // past the image top
            start = above.end + 2;
            break;
        }
        if (IsLongGap(above))
            break;
        start = above.start;
    }
    // Downward from the start: each step moves below the run just read.
    int end = start;
    for (;;) {
        const TRun below = RunAt(x, end);
        if (!below.bInk && below.end <= below.start) { // past the image bottom
            end = below.start - 2;
            break;
        }
        if (IsLongGap(below)) {
            end = below.start;
            break;
        }
        end = below.end;
    }
    nStart = start;
    nEnd = std::max(end, start + 1);
    return 0;
}

void CVerticalBarFinder::ScanRegion(int r)
{
    CRect region = m_aRegions[r];
    region.left = std::max(0, int(region.left));
    region.top = std::max(0, int(region.top));
    region.right = std::min(m_pImage->GetWidth(), int(region.right));
    region.bottom = std::min(m_pImage->GetHeight(), int(region.bottom));
    const int width = region.Width();
    if (width <= 0 || region.Height() <= 0)
        return;
    // The profile with a zero after its last column: that column rises only through the first rule.
    m_profile.assign(std::size_t(width) + 1, 0);
    m_pImage->ColumnBlackCount(CRectToXYWH(region), m_profile.data());
    if (*std::max_element(m_profile.begin(), m_profile.end() - 1) < m_nThreshold)
        return;
    const int T = m_nThreshold;
    for (int n = width - 1; n >= 0; --n) {
        // Going right to left, a start is a column with more than T black pixels above its left
        // neighbour: counts of 5 and 30 with T = 8 rise by 25. The first two columns also count
        // when dark in themselves, since a stroke at the region's left edge has no lighter column
        // before it; FitColumns then walks back to the left edge.
        const bool rise = (n <= 1 && m_profile[std::size_t(n)] > T)
            || m_profile[std::size_t(n) + 1] - m_profile[std::size_t(n)] > T;
        if (!rise)
            continue;
        const int x = region.left + n + 1;
        int row = region.top;
        // The row moves on by at least one in each branch, so the walk ends even when clipping has
        // moved the bar's bottom up.
        while (row < region.bottom) {
            int y0 = 0;
            int y1 = 0;
            if (FindSegment(x, row, y0, y1)) {
                row = std::max(row + 1, y1);
                continue;
            }
            TVerticalBar bar { std::int16_t(x), std::int16_t(y0), std::int16_t(x), std::int16_t(y1) };
            // Kept as found, because FitRows can only widen the rows and a second attempt must not
            // start from the widened ones.
            const TVerticalBar found = bar;
            if (!FitRows(bar)) {
                row = std::max(row + 1, y1 + 1);
                continue;
            }
            if (FitColumns(bar)) {
                if (NearOwnStaff(bar) && ClipByGuitar(bar) && ClipByClefs(bar))
                    Add(bar);
            } else {
                // Once more without bridging: a bar touching a neighbour through a small gap.
                const int gap = m_nGap;
                // IsLongGap reads m_nGap, so at zero a single white row ends a segment. The old
                // limit is put back for the rows and columns still to come.
                m_nGap = 0;
                bar = found;
                if (FitAndClip(bar))
                    Add(bar);
                m_nGap = gap;
            }
            row = std::max(row + 1, bar.y1 + 2);
        }
    }
}

bool CVerticalBarFinder::FitAndClip(TVerticalBar& bar) const
{
    return FitRows(bar) && FitColumns(bar) && NearOwnStaff(bar) && ClipByGuitar(bar) && ClipByClefs(bar);
}

bool CVerticalBarFinder::FitRows(TVerticalBar& bar) const
{
    int top = bar.y0;
    int bottom = bar.y1;
    // Probing the middle of the extent reached so far lets a ragged or slightly slanted stroke
    // gain rows from the neighbouring columns. Columns with a long gap at that row are passed
    // over.
    for (int x = bar.x0; x <= bar.x0 + m_nSpan; ++x) {
        int y0 = 0;
        int y1 = 0;
        if (FindSegment(x, (top + bottom) / 2, y0, y1))
            continue;
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    }
    bar.y0 = std::int16_t(top);
    bar.y1 = std::int16_t(bottom);
    return bar.Height() > m_nSpacing;
}

bool CVerticalBarFinder::FitColumns(TVerticalBar& bar) const
{
    const CRect& staffRegion = m_aRegions[1];
    int x0 = bar.x0;
    int x1 = std::min(int(staffRegion.right), m_pImage->GetWidth());
    const auto columnInk = [&](int x) {
        return int(m_pImage->ColumnBlackCount(TRectXYWH { x, bar.y0, 1, bar.Height() }, nullptr));
    };
    // The right edge: the first column after which the ink drops by the threshold.
    if (x1 - x0 - 1 > 0) {
        int current = columnInk(x0);
        for (int i = 0; i < x1 - x0 - 1; ++i) {
            const int next = columnInk(x0 + i + 1);
            // With a threshold of 8 and column counts 60, 58, 57 and 12, the drop from 57 to 12
            // puts the exclusive right edge at x0 + 3. Without such a drop the edge stays at the
            // limit of the current staff's region.
            if (current >= m_nThreshold + next) {
                x1 = x0 + i + 1;
                break;
            }
            current = next;
        }
    }
    // The left edge: columns black through all the bar's rows.
    while (x0 > 0) {
        // One run has to cover the bar from top to bottom, so a single white pixel in the column
        // stops the walk.
        const TRun run = RunAt(x0 - 1, bar.y0);
        if (!run.bInk || run.start > bar.y0 || run.end < bar.y1)
            break;
        --x0;
    }
    bar.x0 = std::int16_t(x0);
    bar.x1 = std::int16_t(x1);
    return x0 < x1 && x1 - x0 < m_nWidthLimit;
}

bool CVerticalBarFinder::NearOwnStaff(const TVerticalBar& bar) const
{
    if (!m_apTraces[1])
        return false;
    const int x = (bar.x0 + bar.x1) / 2;
    const CPoint own = StaffLinesAt(*m_apTraces[1], x);
    const int t = own.x;
    const int b = own.y;
    const int y0 = bar.y0;
    const int y1 = bar.y1;
    if (t <= y1 && y1 <= b && y0 >= t)
        return true;
    // A bar that overlaps the staff at one end gets a zero or negative distance; one that sticks
    // out at both ends takes the smaller overhang.
    int d = 0;
    if (y1 <= b)
        d = t - y1;
    else if (y0 >= t)
        d = y0 - b;
    else
        d = t - y0 < y1 - b ? t - y0 : y1 - b;
    int above = 1000;
    if (m_apTraces[0]) {
        const CPoint lines = StaffLinesAt(*m_apTraces[0], x);
        above = y0 > lines.x ? y0 - lines.y : lines.x - y0;
    }
    int below = 1000;
    if (m_apTraces[2]) {
        const CPoint lines = StaffLinesAt(*m_apTraces[2], x);
        below = y1 < lines.y ? lines.x - y1 : y1 - lines.y;
    }
    // A tie goes to the current staff. With that staff at rows 200 to 280 and the one above ending
    // at 100, a bar from 130 to 160 is 40 away from its own and 30 from the other, so it is
    // refused.
    return d <= std::min(above, below);
}

bool CVerticalBarFinder::ClipByItems(TVerticalBar& bar, const CLocMgr* pItems) const
{
    // Returns true when the walk stops at this box.
    const auto clip = [&](const CRect& box, bool& refused) {
        int y0 = bar.y0;
        int y1 = bar.y1;
        if (bar.x0 >= box.left && bar.x1 <= box.right && y0 >= box.top && y1 <= box.bottom) {
            refused = true;
            return true;
        }
        const auto inColumns = [&](int x) { return box.left <= x && x <= box.right; };
        if (!inColumns(bar.x0) && !inColumns(bar.x1))
            return false;
        // A bar reaching over three quarters of a line spacing out of a clef's box is a stem
        // crossing the box, not a stroke of the clef: cut at the box, it would lose the heads the
        // box overlaps.
        const int reach = std::max(box.top - y0, y1 - box.bottom);
        const bool crossing = y0 < box.bottom && y1 > box.top && 4 * reach > 3 * m_nSpacing;
        if (pItems == m_pClefs && crossing)
            return false;
        // The lower end lies in the box, so the bar is cut at the box's top. If the upper end lies
        // in it too, no rows remain and the height test at the end refuses the bar.
        if (box.top <= y1 && y1 <= box.bottom) {
            y1 = box.top;
        } else if (y0 >= box.top) {
            if (y0 > box.bottom)
                return false;
            y0 = box.bottom;
        } else {
            if (y1 <= box.bottom)
                return false;
            // The bar passes right through and keeps its longer part: rows 80 to 200 against a box
            // of 100 to 140 leave 20 above and 60 below, so it becomes 140 to 200.
            if (y1 - box.bottom >= box.top - y0)
                y0 = box.bottom;
            else
                y1 = box.top;
        }
        bar.y0 = std::int16_t(y0);
        bar.y1 = std::int16_t(y1);
        return true;
    };
    bool refused = false;
    bool stopped = false;
    const int count = pItems ? pItems->GetCount() : 0;
    // The first box that cuts or refuses the bar ends the walk, and the page's own mark is then
    // not asked for. With a null list the mark and the height are still tested.
    for (int i = 0; i < count && !stopped; ++i)
        stopped = clip(pItems->GetAt(i).rect, refused);
    CRect mark;
    if (!stopped && m_pPage && m_pPage->FindPedalOrDynamic(bar.ToRect(), mark))
        clip(mark, refused);
    return !refused && bar.Height() > m_nSpacing;
}

int CVerticalBarFinder::Add(const TVerticalBar& bar)
{
    if (GetCount() >= kMaxBars)
        return 0;
    // Within a region bars arrive from right to left, so their place is near the end of the list
    // and the search begins there. Merging is tried with the entries passed on the way.
    for (int j = GetCount() - 1; j >= 0; --j) {
        if (Merge(j, bar))
            return 1;
        if (ComesAfter(bar, m_bars[std::size_t(j)])) {
            m_bars.insert(m_bars.begin() + j + 1, bar);
            return 1;
        }
    }
    m_bars.insert(m_bars.begin(), bar);
    return 1;
}

void CVerticalBarFinder::InsertOrdered(const TVerticalBar& bar)
{
    const auto at = std::find_if(
        m_bars.begin(), m_bars.end(), [&](const TVerticalBar& listed) { return ComesAfter(listed, bar); });
    m_bars.insert(at, bar);
}

bool CVerticalBarFinder::Merge(int a, const TVerticalBar& b)
{
    TVerticalBar& A = m_bars[std::size_t(a)];
    // Bars that merely touch pass this test, since the right and bottom edges are exclusive.
    if (std::min(A.x1, b.x1) < std::max(A.x0, b.x0) || std::min(A.y1, b.y1) < std::max(A.y0, b.y0))
        return false;
    const double h = std::max(A.Height(), b.Height());
    if (h <= 0)
        return false;
    // Nearly equal rows: with heights 100 and 90 and tops 10 apart the ratios are 0 and 0.1, so
    // the two become their common box.
    if (std::abs(A.y1 - b.y1) / h < 0.2 && std::abs(A.y0 - b.y0) / h < 0.2) {
        TVerticalBar both { std::min(A.x0, b.x0), std::min(A.y0, b.y0), std::max(A.x1, b.x1),
            std::max(A.y1, b.y1) };
        // A changed x0 may break the order, so the bar is taken out and filed again. The reference
        // A is not usable after the erase, which is why the union is built first.
        if (both.x0 != A.x0) {
            m_bars.erase(m_bars.begin() + a);
            InsertOrdered(both);
        } else {
            A = both;
        }
        return true;
    }
    // Nearly equal columns: pieces of one stroke, such as rows 100 to 150 and 150 to 210, become a
    // single bar that keeps A's columns.
    if (std::abs(A.x0 - b.x0) <= 1 && std::abs(A.x1 - b.x1) <= 1) {
        A.y0 = std::min(A.y0, b.y0);
        A.y1 = std::max(A.y1, b.y1);
        return true;
    }
    return false;
}

int CVerticalBarFinder::RemoveContained()
{
    for (std::size_t i = 0; i + 1 < m_bars.size(); ++i) {
        if (Inside(m_bars[i], m_bars[i + 1]))
            m_bars.erase(m_bars.begin() + std::ptrdiff_t(i));
        else if (Inside(m_bars[i + 1], m_bars[i]))
            m_bars.erase(m_bars.begin() + std::ptrdiff_t(i) + 1);
    }
    return 1;
}

} // namespace qm
