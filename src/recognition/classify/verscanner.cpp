/*
 * Finds connected dark shapes with one sweep from left to right. Run first turns each column of
 * the clipped rectangle into vertical runs, then links the runs of neighbouring columns into
 * objects, so the second step relies on the lists the first one leaves. Objects stay open while
 * new columns touch them, fuse when one run joins several, and go to the result once a column
 * misses them.
 */
#include "recognition/classify/verscanner.h"

#include <algorithm>

namespace qm {
namespace prodigy {

// Rows are inclusive, so the slack of one row admits diagonal neighbours: a run starting at row 5
// touches one ending at row 4 in the column before, but not one ending at row 3.
bool VerObject::Touches(const TVerRun& run, int c) const
{
    const auto it = m_columns.find(c - 1);
    if (it == m_columns.end())
        return false;
    for (const TVerRun& r : it->second) {
        if (r.end >= run.start - 1 && run.end >= r.start - 1)
            return true;
    }
    return false;
}

void VerObject::Insert(int c, const TVerRun& run)
{
    std::vector<TVerRun>& runs = m_columns[c];
    const auto pos
        = std::find_if(runs.begin(), runs.end(), [&](const TVerRun& r) { return r.start >= run.start; });
    runs.insert(pos, run);
}

void VerObject::Merge(const VerObject& other)
{
    for (const auto& column : other.m_columns) {
        std::vector<TVerRun>& mine = m_columns[column.first];
        std::vector<TVerRun> merged;
        merged.reserve(mine.size() + column.second.size());
        // Both lists must be sorted by start, which Insert and this method maintain. The other
        // object may already hold a run further up in the column being swept, so appending would
        // break the order.
        std::merge(mine.begin(), mine.end(), column.second.begin(), column.second.end(),
            std::back_inserter(merged), [](const TVerRun& a, const TVerRun& b) { return a.start < b.start; });
        mine = std::move(merged);
    }
}

TRect VerObject::GetBoundingRect() const
{
    if (m_columns.empty())
        return {};
    const int left = m_columns.begin()->first;
    const int right = m_columns.rbegin()->first;
    int top = 0;
    int bottom = 0;
    // The first run seeds top and bottom; compared with the initial 0, top would stay 0 for an
    // object further down.
    bool bFirst = true;
    for (const auto& column : m_columns) {
        for (const TVerRun& r : column.second) {
            if (bFirst || r.start < top)
                top = r.start;
            if (bFirst || r.end > bottom)
                bottom = r.end;
            bFirst = false;
        }
    }
    return { left, top, right - left + 1, bottom - top + 1 };
}

VerScanner::VerScanner(SharedImage image, const TRect& rect)
    : RecogTask(std::move(image), nullptr)
    , m_rect(rect)
{
    const int width = ImageWidth(GetImage());
    const int height = ImageHeight(GetImage());
    if (rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0) {
        m_rect = { 0, 0, width, height };
        return;
    }
    // Callers mean rectangles inside the image; what reaches outside is not read.
    const int x0 = std::max(rect.x, 0);
    const int y0 = std::max(rect.y, 0);
    // The right edge comes from the unclipped x, so clipping the left side does not shift it: x =
    // -5 with width 20 ends before column 15.
    const int x1 = std::min(rect.x + std::max(rect.width, 0), width);
    const int y1 = std::min(rect.y + std::max(rect.height, 0), height);
    m_rect = { x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0) };
}

bool VerScanner::Run()
{
    m_columnRuns.clear();
    m_objects.clear();
    ScanColumns();
    GroupRuns();
    return true;
}

void VerScanner::ScanColumns()
{
    if (m_rect.width <= 0 || m_rect.height <= 0)
        return;
    // Indexed by image column: entries left of the rectangle stay empty and the objects' columns
    // need no offset.
    m_columnRuns.resize(std::size_t(m_rect.x + m_rect.width));
    const unsigned char* pPixels = ImagePixels(GetImage());
    const std::size_t stride = std::size_t(ImageWidth(GetImage()));
    const int bottom = m_rect.y + m_rect.height - 1;
    for (int i = m_rect.x; i < m_rect.x + m_rect.width; ++i) {
        std::vector<TVerRun>& runs = m_columnRuns[std::size_t(i)];
        bool bDark = false;
        int start = 0;
        for (int k = m_rect.y; k <= bottom; ++k) {
            const bool bPixelDark = pPixels[std::size_t(k) * stride + std::size_t(i)] <= kDarkThreshold;
            if (bPixelDark && !bDark) {
                start = k;
            } else if (!bPixelDark && bDark) {
                runs.push_back({ start, k - 1 });
            }
            bDark = bPixelDark;
        }
        // A run that reaches the last row meets no light pixel to close it.
        if (bDark)
            runs.push_back({ start, bottom });
    }
}

void VerScanner::GroupRuns()
{
    struct TEntry
    {
        SharedVerObject object;
        bool bTouched;
    };
    std::vector<TEntry> open;
    std::vector<TEntry> begun;
    for (int c = 0; c < int(m_columnRuns.size()); ++c) {
        for (const TVerRun& run : m_columnRuns[std::size_t(c)]) {
            TEntry* pFirst = nullptr;
            for (std::size_t e = 0; e < open.size();) {
                if (!open[e].object->Touches(run, c)) {
                    ++e;
                    continue;
                }
                if (pFirst == nullptr) {
                    open[e].object->Insert(c, run);
                    open[e].bTouched = true;
                    pFirst = &open[e];
                    ++e;
                } else {
                    pFirst->object->Merge(*open[e].object);
                    // The first toucher lies before e, so erasing e leaves it in place.
                    open.erase(open.begin() + std::ptrdiff_t(e));
                }
            }
            if (pFirst == nullptr) {
                auto object = std::make_shared<VerObject>();
                object->Insert(c, run);
                begun.push_back({ std::move(object), false });
            }
        }
        // Touches looks back one column only, so an object without a run here can never grow
        // again. Going backwards keeps erasures from shifting entries not yet visited.
        for (std::size_t e = open.size(); e-- > 0;) {
            if (!open[e].bTouched) {
                m_objects.push_back(open[e].object);
                open.erase(open.begin() + std::ptrdiff_t(e));
            }
        }
        for (TEntry& entry : open)
            entry.bTouched = false;
        // Added after the untouched objects are closed, or new ones would be closed in their own
        // first column.
        for (TEntry& entry : begun)
            open.push_back(std::move(entry));
        begun.clear();
    }
    // Objects that reach the last column have no later one to close them.
    for (std::size_t e = open.size(); e-- > 0;)
        m_objects.push_back(open[e].object);
}

} // namespace prodigy
} // namespace qm
