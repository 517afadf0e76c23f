// The vertical stroke tracer: the longest suitable vertical ink run of a rectangle, one short gap
// bridged each way, and its ends followed through neighbouring columns.
#include "recognition/analysis/rleimage.h"

#include <algorithm>

namespace qm {

namespace {

// A stretch of one colour in a column, with end exclusive. The default is an empty gap, which
// callers recognise by end <= start.
struct TStrokeRun
{
    int start = 0;
    int end = 0;
    bool ink = false;
};

// The run of column x holding row y; a column or row outside the image gives an empty gap.
TStrokeRun StrokeRunAt(const CRleImage& image, int x, int y)
{
    TStrokeRun run;
    if (x < 0 || x >= image.GetWidth() || y < 0 || y >= image.GetHeight())
        return run;
    int start = y;
    int end = 0;
    run.ink = image.GetRunInColumn(x, start, end) == 0;
    run.start = start;
    run.end = end;
    return run;
}

// The distance is 1 or 2 columns from the stroke's current end; the tracer doubles its length
// limit for 2.
struct TStrokeCandidate
{
    int x = 0;
    TStrokeRun run;
    int distance = 0;
};

// The candidate of one side for the end at (x, row): the distance-1 column's ink run, replaced
// by the distance-2 column's when that reaches further by more than thr.
bool StrokeSideCandidate(
    const CRleImage& image, int x, int row, int dir, int thr, bool top, TStrokeCandidate& out)
{
    // The adjacent column must have ink: a blank one closes this side even if there is ink two
    // columns away.
    const TStrokeRun r1 = StrokeRunAt(image, x + dir, row);
    if (!r1.ink || r1.end <= r1.start)
        return false;
    out = TStrokeCandidate { x + dir, r1, 1 };
    const TStrokeRun r2 = StrokeRunAt(image, x + 2 * dir, row);
    if (r2.ink && r2.end > r2.start) {
        if (top ? (r2.start < r1.start - thr) : (r2.end > r1.end + thr))
            out = TStrokeCandidate { x + 2 * dir, r2, 2 };
    }
    return true;
}

// With ink on both sides the longer run wins, and a tie goes left. Without any, chosen stays
// untouched.
bool StrokeChooseCandidate(
    const CRleImage& image, int x, int row, int thr, bool top, TStrokeCandidate& chosen)
{
    TStrokeCandidate left;
    TStrokeCandidate right;
    const bool hasLeft = StrokeSideCandidate(image, x, row, -1, thr, top, left);
    const bool hasRight = StrokeSideCandidate(image, x, row, +1, thr, top, right);
    if (hasLeft && hasRight)
        chosen = (right.run.end - right.run.start > left.run.end - left.run.start) ? right : left;
    else if (hasLeft)
        chosen = left;
    else if (hasRight)
        chosen = right;
    else
        return false;
    return true;
}

} // namespace

// Works in three stages: pick a run inside rect, join a nearby piece at each end, then step
// sideways for as long as the ends move outward. Gaps must be shorter than g rows, and g below 1
// turns joining off. The return value is 1 on every path; the result is in top and bottom.
int CRleImage::TraceVerticalStroke(const TShortRect& rect, int g, TShortPoint& top, TShortPoint& bottom) const
{
    const int width = GetWidth();
    const int height = GetHeight();
    const int unit6 = GetUnit6();
    // Three quarters of unit6, rounded up: 10 gives 10 - 2 = 8.
    const int thr = unit6 - (unit6 >> 2);
    const int u = GetUnit();
    const int rTop = rect.top;
    const int rBottom = rect.bottom;

    // 1. The best run.
    int xBest = 0;
    int sBest = 0;
    int eBest = 0;
    for (int x = std::max<int>(rect.left, 0); x < rect.right && x < width; ++x) {
        int y = rTop;
        while (y < rBottom) {
            if (y < 0 || y >= height)
                break;
            TStrokeRun run = StrokeRunAt(*this, x, y);
            if (run.end <= run.start)
                break;
            int s = run.start;
            int e = run.end;
            // Only half of the overhang below the rectangle counts: with rBottom = 50, a run from
            // 20 to 70 is treated as ending at 60.
            if (s > rTop && e > rBottom)
                e = (e + rBottom) >> 1;
            // The strict comparison keeps the leftmost, then topmost, of equally long runs.
            if (run.ink && e - s > eBest - sBest) {
                // A run entering from above and ending inside needs more rows inside than above:
                // with rTop = 10 and s = 4, e = 20 passes (10 > 6) and e = 16 does not (6 > 6).
                const bool spans
                    = s <= rTop && (e >= rBottom || (rTop < e && e < rBottom && e - rTop > rTop - s));
                const bool inside = s > rTop && ((s < rBottom && rBottom - s > e - rBottom) || e < rBottom);
                if (spans || inside) {
                    xBest = x;
                    sBest = s;
                    eBest = e;
                }
            }
            // Uses the run's real end, not the halved one, and moves at least one row so that the
            // scan cannot stall.
            y = std::max(run.end, y + 1);
        }
    }

    // 2. One gap bridged upward and one downward.
    if (g >= 1) {
        const TStrokeRun gapAbove = StrokeRunAt(*this, xBest, sBest - 1);
        // If the stroke starts at row 0 the lookup gives an empty gap, which this test refuses.
        // With g = 3, gaps of 1 or 2 rows are joined.
        if (!gapAbove.ink && gapAbove.end > gapAbove.start && gapAbove.end - gapAbove.start < g) {
            const int row = gapAbove.start - 1;
            if (row >= 0 && row < height) {
                const TStrokeRun above = StrokeRunAt(*this, xBest, row);
                // The piece must exceed a quarter of the stroke, or of 2 * u if that is larger: u
                // = 8 and length 40 ask for more than 10 rows.
                if (above.ink && above.end - above.start > (std::max(2 * u, eBest - sBest) >> 2))
                    sBest = above.start;
            }
        }
        if (eBest >= 0 && eBest < height) {
            const TStrokeRun below = StrokeRunAt(*this, xBest, eBest);
            const int gapLength = below.end - below.start;
            if (!below.ink && gapLength >= 1 && gapLength < g && below.end < height) {
                const TStrokeRun next = StrokeRunAt(*this, xBest, below.end);
                // sBest may already have moved up, so a stroke lengthened at the top demands a
                // longer piece here.
                if (next.ink && next.end > next.start
                    && next.end - next.start > (std::max(2 * u, eBest - sBest) >> 2))
                    eBest = next.end;
            }
        }
    }

    // 3. Follow the top upward.
    int xT = xBest;
    int yT = sBest;
    for (;;) {
        TStrokeCandidate c;
        if (!StrokeChooseCandidate(*this, xT, yT, thr, true, c))
            break;
        // Each accepted step must raise the top, which is what ends the loop.
        if (c.run.start >= yT)
            break;
        const int limit = thr << (c.distance - 1);
        // With thr = 9, a neighbour one column away must be longer than 9 rows and reach more than
        // 2 rows below the current top; at two columns the figures are 18 and 4. This keeps short
        // specks and mere corner contacts from carrying the end away.
        if (c.run.end - c.run.start <= limit || c.run.end - yT <= (limit >> 2))
            break;
        yT = c.run.start;
        xT = c.x;
    }

    // 4. Follow the bottom downward, from the stroke's last row.
    int xB = xBest;
    int yB = eBest;
    for (;;) {
        TStrokeCandidate c;
        // yB is exclusive, so the stroke's last inked row is yB - 1; the top loop can use yT
        // directly.
        if (!StrokeChooseCandidate(*this, xB, yB - 1, thr, false, c))
            break;
        if (c.run.end <= yB)
            break;
        const int limit = thr << (c.distance - 1);
        if (c.run.end - c.run.start <= limit || yB - c.run.start <= (limit >> 2))
            break;
        yB = c.run.end;
        xB = c.x;
    }

    // Coordinates are narrowed to 16 bits. top.y is the stroke's first row, bottom.y the row after
    // its last.
    top = TShortPoint { std::int16_t(xT), std::int16_t(yT) };
    bottom = TShortPoint { std::int16_t(xB), std::int16_t(yB) };
    return 1;
}

} // namespace qm
