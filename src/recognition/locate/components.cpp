/*
 * Finds the ink pixel nearest a region's centre and measures the bounding box of the connected ink
 * around a given pixel. Both work on the run-length image through run lookups, where a zero result
 * means ink, and keep no state between calls. The point found by the search can serve as the seed
 * of the measurement; its failure value (-1, -1) then gives an empty box.
 */
#include "recognition/locate/components.h"

#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <vector>

namespace qm {
namespace {

// The column test comes first, so a seed of (-1, -1) is rejected before row -1 is looked up.
bool IsInk(const CRleImage& rle, int x, int y)
{
    int start = x;
    int end = 0;
    return x >= 0 && x < rle.GetWidth() && rle.GetRunInRow(start, end, y) == 0;
}

} // namespace

// Searches square rings of growing radius r around the centre, row by row within a ring, so
// nearness is the larger of the x and y distances.
CPoint FindComponentSeed(const CRleImage& rle, const TRectXYWH& region)
{
    if (region.width <= 0 || region.height <= 0)
        return CPoint(-1, -1);
    const int cx = region.x + (region.width - 1) / 2;
    const int cy = region.y + (region.height - 1) / 2;
    const auto inside = [&](int x, int y) {
        return x >= region.x && x < region.x + region.width && y >= region.y && y < region.y + region.height;
    };
    for (int r = 0;; ++r) {
        bool any = false;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r)
                    continue;
                if (!inside(cx + dx, cy + dy))
                    continue;
                any = true;
                if (IsInk(rle, cx + dx, cy + dy))
                    return CPoint(cx + dx, cy + dy);
            }
        }
        // A ring wholly outside the region means all larger ones are too, which ends the loop.
        if (!any)
            return CPoint(-1, -1);
    }
}

// Ink beyond nLimit columns or rows of the seed is cut off: seed x 50 with limit 10 keeps columns
// 40 to 60.
TRectXYWH ExtractComponent(const CRleImage& rle, CPoint seed, int nLimit)
{
    const TRectXYWH none { 0, 0, 0, 0 };
    if (nLimit <= 0 || !IsInk(rle, seed.x, seed.y))
        return none;
    const int x0 = std::max(0, seed.x - nLimit);
    const int x1 = std::min(rle.GetWidth(), seed.x + nLimit + 1);
    const int y0 = std::max(0, seed.y - nLimit);
    const int y1 = std::min(rle.GetHeight(), seed.y + nLimit + 1);
    // Runs clipped to the window, grown row by row; each entry is (row, first, last).
    struct TRun
    {
        int y;
        int lo;
        int hi;
    };
    std::vector<TRun> found;
    std::vector<TRun> pending;
    const auto runAt = [&](int x, int y, TRun& run) {
        int start = x;
        int end = 0;
        if (rle.GetRunInRow(start, end, y) != 0)
            return false;
        // The run's end is exclusive but hi is inclusive: run [35, 48) in window [40, 61) becomes
        // 40 to 47.
        run = TRun { y, std::max(start, x0), std::min(end, x1) - 1 };
        return true;
    };
    // Row and clipped start identify a run, since runs of one row never overlap.
    const auto known = [&](const TRun& r) {
        for (const TRun& f : found)
            if (f.y == r.y && f.lo == r.lo)
                return true;
        return false;
    };
    TRun first;
    runAt(seed.x, seed.y, first);
    found.push_back(first);
    pending.push_back(first);
    TRectXYWH box { first.lo, first.y, first.hi - first.lo + 1, 1 };
    while (!pending.empty()) {
        const TRun run = pending.back();
        pending.pop_back();
        for (const int y : { run.y - 1, run.y + 1 }) {
            if (y < y0 || y >= y1)
                continue;
            // One column further on each side makes diagonal contact count as connected.
            for (int x = std::max(x0, run.lo - 1); x <= std::min(x1 - 1, run.hi + 1);) {
                TRun next;
                if (!runAt(x, y, next)) {
                    int start = x;
                    int end = 0;
                    rle.GetRunInRow(start, end, y);
                    // Jumps over the white run, advancing at least one column so the loop ends.
                    x = std::max(end, x + 1);
                    continue;
                }
                x = next.hi + 2;
                if (known(next))
                    continue;
                found.push_back(next);
                pending.push_back(next);
                const int left = std::min(box.x, next.lo);
                const int right = std::max(box.x + box.width, next.hi + 1);
                const int top = std::min(box.y, next.y);
                const int bottom = std::max(box.y + box.height, next.y + 1);
                box = TRectXYWH { left, top, right - left, bottom - top };
            }
        }
    }
    return box;
}

} // namespace qm
