/*
 * Grows a region breadth-first from a seed pixel: each run taken is recorded under its row and
 * appended to a queue, and the rows above and below each queued run are searched for touching runs
 * of the seed's value. The per-row lists serve as the visited marks, so the image is never written
 * to. FindRegion resets the window, the lists, the queue and the seed value before growing, and
 * the helpers rely on that state.
 */
#include "recognition/analysis/regionfinder.h"

#include <algorithm>

namespace qm {

CRegionFinder::CRegionFinder(const std::uint8_t* pPixels, int nStride, int nHeight)
    : m_pPixels(pPixels)
    , m_nStride(nStride < 0 ? 0 : nStride)
    , m_nHeight(nHeight < 0 ? 0 : nHeight)
    , m_clip { 0, 0, m_nStride, m_nHeight }
    , m_rowRuns(std::size_t(m_nHeight))
{
}

void CRegionFinder::SetSizeLimit(int nMaxWidth, int nMaxHeight)
{
    m_nMaxWidth = nMaxWidth;
    m_nMaxHeight = nMaxHeight;
}

// The pixel must lie inside the window: neither x nor y is checked before the row is read.
CRegionFinder::TRun CRegionFinder::GetRun(int x, int y) const
{
    const std::uint8_t* row = m_pPixels + std::size_t(y) * std::size_t(m_nStride);
    const std::uint8_t v = row[x];
    const int lo = m_clip.x;
    const int hi = m_clip.x + m_clip.width - 1;
    TRun run { x, x };
    while (run.left > lo && row[run.left - 1] == v)
        --run.left;
    while (run.right < hi && row[run.right + 1] == v)
        ++run.right;
    return run;
}

bool CRegionFinder::IsTaken(int nRow, int x) const
{
    for (const TRun& r : m_rowRuns[std::size_t(nRow)]) {
        if (x >= r.left && x <= r.right)
            return true;
    }
    return false;
}

void CRegionFinder::FindRunsInRow(int nRow, const TRun& run, int nOffset, std::vector<TRun>& out) const
{
    out.clear();
    const int y = nRow + nOffset;
    if (y < m_clip.y || y >= m_clip.y + m_clip.height)
        return;
    // One extra column on each side lets diagonal neighbours count: a run 5 .. 8 searches columns
    // 4 .. 9 of the next row.
    const int from = std::max(run.left - 1, m_clip.x);
    const int to = std::min(run.right + 1, m_clip.x + m_clip.width - 1);
    const std::uint8_t* row = m_pPixels + std::size_t(y) * std::size_t(m_nStride);
    for (int x = from; x <= to;) {
        if (IsTaken(y, x) || row[x] != m_value) {
            ++x;
            continue;
        }
        // The run may reach far beyond the searched columns. It is not marked as taken until
        // AddRun, so the jump past its end keeps it from being listed twice.
        const TRun found = GetRun(x, y);
        out.push_back(found);
        x = found.right + 1;
    }
}

void CRegionFinder::AddRun(int nRow, const TRun& run)
{
    m_rowRuns[std::size_t(nRow)].push_back(run);
    m_queue.push_back({ nRow, run });
}

TRectXYWH CRegionFinder::FindRegion(int x, int y, const TRectXYWH* pClip)
{
    const TRectXYWH none { 0, 0, 0, 0 };
    for (auto& runs : m_rowRuns)
        runs.clear();
    m_queue.clear();
    m_clip = { 0, 0, m_nStride, m_nHeight };
    if (pClip) {
        const int left = std::max(pClip->x, 0);
        const int top = std::max(pClip->y, 0);
        const int right = std::min(pClip->x + pClip->width, m_nStride);
        const int bottom = std::min(pClip->y + pClip->height, m_nHeight);
        m_clip = { left, top, std::max(right - left, 0), std::max(bottom - top, 0) };
    }
    if (!m_pPixels || x < m_clip.x || x >= m_clip.x + m_clip.width || y < m_clip.y
        || y >= m_clip.y + m_clip.height)
        return none;

    m_value = m_pPixels[std::size_t(y) * std::size_t(m_nStride) + std::size_t(x)];
    const TRun seed = GetRun(x, y);
    AddRun(y, seed);
    int left = seed.left;
    int top = y;
    int right = seed.right;
    int bottom = y;
    const bool limited = m_nMaxWidth != 0 || m_nMaxHeight != 0;
    // Either limit being nonzero switches both on, so a width of 20 with a height of 0 refuses
    // each seed.
    if (limited && (right - left + 1 > m_nMaxWidth || m_nMaxHeight <= 0))
        return none;

    std::vector<TRun> found;
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        // Copied, and walked by index, because AddRun appends to the queue and may move its
        // storage.
        const TQueued item = m_queue[i];
        for (int offset : { -1, 1 }) {
            FindRunsInRow(item.row, item.run, offset, found);
            if (found.empty())
                continue;
            const int row = item.row + offset;
            for (const TRun& r : found) {
                left = std::min(left, r.left);
                right = std::max(right, r.right);
            }
            top = std::min(top, row);
            bottom = std::max(bottom, row);
            if (limited && (right - left + 1 > m_nMaxWidth || bottom - top + 1 > m_nMaxHeight))
                return none;
            for (const TRun& r : found)
                AddRun(row, r);
        }
    }
    return { left, top, right - left + 1, bottom - top + 1 };
}

} // namespace qm
