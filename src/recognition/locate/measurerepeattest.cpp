/*
 * Judges whether a box between the second and fourth lines of a five-line staff holds a stroke
 * slanting down to the left, with a separate mark to its left above the middle line and to its
 * right below it. Setup supplies the image and staves; Test then checks the box's height, lets
 * Refine adjust it and passes Score's result to Accept. The steps share m_box, which Refine
 * rewrites and Score reads, and the limits Score sets before GetRun and MotionScore use them.
 */
#include "recognition/locate/measurerepeattest.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

// A stretch of one row from start up to, but not including, end.
struct TRepeatRun
{
    int start = 0;
    int end = 0;
};

// The running state of one half of the staff's middle.
struct TRepeatHalf
{
    // The phases run one way: bTop until the first usable row, then the body, then bEnd. bTracking
    // concerns the latest row alone, while bSeenTracking stays set.
    bool bTop = true;
    bool bTracking = false;
    bool bSeenTracking = false;
    bool bEnd = false;
    TRepeatRun saved;
    // The first row with two or more runs replaces this range before MotionScore reads it.
    TRepeatRun motion { 0, 32767 };
    int k = 1;
    int nTracking = 0;
    int nRows = 0;
    double sum = 0.0;
};

} // namespace

void CMeasureRepeatTest::Setup(
    const CRleImage* pImage, const TStaffParamTable* pStaffs, const TBilevelBitmapInfo* pBitmap)
{
    m_pImage = pImage;
    m_pStaffs = pStaffs;
    m_pBitmap = pBitmap;
}

// A rejected score leaves bUncertain at its former value; an accepted one below kCertainScore sets
// it.
bool CMeasureRepeatTest::Accept(double score, bool& bUncertain)
{
    if (score < kPassScore)
        return false;
    bUncertain = score < kCertainScore;
    return true;
}

bool CMeasureRepeatTest::Test(int n, const CRect& box)
{
    m_nStaff = n;
    m_box = box;
    if (!m_pStaffs || n < 0 || n >= kMaxStaves || m_pStaffs->aStaff[n].aSample[0].nLines != 5 || !m_pBitmap)
        return false;
    TStaffLineSample sample {};
    // Line heights are taken at the box's left edge alone, so on a tilted staff they are not those
    // of its middle.
    sample.nX = box.left;
    sample.nLines = 5;
    InterpolateStaffLines(sample, m_pStaffs->aStaff[n]);
    const int y1 = sample.anY[1];
    const int y2 = sample.anY[2];
    const int y3 = sample.anY[3];
    // The box may pass the two lines by 15% of their distance: with lines at 100 and 130, c is 4
    // and the box must lie within 96 to 134.
    const int c = int((y3 - y1) * 0.15);
    if (box.top < y1 - c || box.bottom > y3 + c)
        return false;
    if (!Refine(y1, y3))
        return false;
    return Accept(Score(y1, y2, y3), m_bUncertain);
}

bool CMeasureRepeatTest::Refine(int y1, int y3)
{
    const int h = y3 - y1;
    if (!m_pImage || m_pImage->GetWidth() <= 0 || h <= 0)
        return false;
    const int f = h / 4;
    // Rows whose profile reaches 90% of the original box width count as staff line and are trimmed
    // from top and bottom. With h = 40, at most 10 rows may go at the top.
    const int e = int(0.9 * m_box.Width());
    std::vector<std::int16_t> rows(std::size_t(h), 0);
    TShortRect band;
    band.Set(m_box.left, y1, m_box.right, y3);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    m_pImage->RowProfile(band, nMin, nMax, nMean, rows.data(), m_pImage->m_pRows);
    int top = -1;
    for (int r = 0; r < h; ++r)
        if (rows[std::size_t(r)] < e) {
            top = r;
            break;
        }
    if (top >= 0) {
        if (top > f)
            return false;
        m_box.top = y1 + top;
    }
    // Stopping below top keeps the new bottom under the new top. If no row falls short of e, both
    // edges stay as given.
    for (int r = h - 1; r > std::max(top, -1); --r)
        if (rows[std::size_t(r)] < e) {
            if (y1 + r < y3 - f)
                return false;
            m_box.bottom = y1 + r;
            break;
        }

    // The edges move out over columns whose ink between the new top and bottom keeps changing.
    const auto count = [&](int x) {
        return int(
            m_pImage->ColumnBlackCount(TRectXYWH { x, m_box.top, 1, m_box.bottom - m_box.top + 1 }, nullptr));
    };
    // The walk ends after about h / 4 columns without a change, so 10 columns for h = 40.
    const int stable = int((h / 2) * 0.5);
    int t = count(m_box.left);
    int kept = 0;
    for (int x = m_box.left - 1; x >= 0 && kept < stable; --x) {
        const int c = count(x);
        // The comparison is with the last accepted count, not the neighbouring column, so a slow
        // drift of 4, 5, 6 still registers at 6. The edge goes to the column before the change,
        // which leaves the final step into plain background outside the box.
        if (std::abs(c - t) > 1) {
            m_box.left = x + 1;
            t = c;
            kept = 0;
        } else {
            ++kept;
        }
    }
    // Only kept restarts; t still holds the last count accepted on the left, and the right walk
    // compares against it.
    kept = 0;
    for (int x = m_box.right + 1; x < m_pImage->GetWidth() && kept < stable; ++x) {
        const int c = count(x);
        if (std::abs(c - t) > 1) {
            m_box.right = x - 1;
            t = c;
            kept = 0;
        } else {
            ++kept;
        }
    }
    return m_box.Width() > (h / 2) * 0.75 && m_box.Height() > h / 2 && m_box.top < y1 + f
        && m_box.bottom > y3 - f;
}

// Finds the first run of at least m_nTolerance pixels from x on, joining runs of the same colour
// across shorter gaps. With tolerance 2, ink at 10–15 and 16–20 comes back as 10–20. Returns the
// colour, 0 being ink, or -1 when no such run is left or the colours fail to alternate; x and end
// may have changed even then.
int CMeasureRepeatTest::GetRun(int& x, int& end, int y) const
{
    const int width = m_pImage ? m_pImage->GetWidth() : 0;
    const int g = m_nTolerance;
    int pos = x;
    int start = 0;
    int kind = -1;
    for (;;) {
        if (pos >= width)
            return -1;
        start = pos;
        kind = m_pImage->GetRunInRow(start, end, y);
        if (end <= pos)
            return -1;
        if (end - start >= g)
            break;
        pos = end;
    }
    x = start;
    for (;;) {
        if (end >= width)
            return kind;
        int s2 = end;
        int e2 = 0;
        const int k2 = m_pImage->GetRunInRow(s2, e2, y);
        if (k2 == kind || e2 <= s2)
            return -1;
        if (e2 - s2 >= g || e2 >= width)
            return kind;
        int s3 = e2;
        int e3 = 0;
        const int k3 = m_pImage->GetRunInRow(s3, e3, y);
        if (k3 != kind || e3 <= s3)
            return -1;
        end = e3;
    }
}

// Rates from 0 to 1 how the side mark's run follows from the previous row's: a quarter each for
// exactly two runs, for a centre inside the old run, and for each edge moving as the phase
// expects. Positive k expects both edges to move right, negative k expects them to close in. With
// limit 2 and k = 1, going from 10–20 to 11–21 gives 1.0 and k = 2; then 12–20 switches phase,
// gives 1.0 and leaves k = -2.
double CMeasureRepeatTest::MotionScore(int n, int ps, int pe, int cs, int ce, int& k) const
{
    const int L = m_nMotionLimit;
    if (n == 0)
        return k <= -L ? 1.0 : 0.0;
    double f = n == 2 ? 0.25 : 0.0;
    const int middle = (cs + ce) / 2;
    if (middle > ps && middle < pe)
        f += 0.25;
    bool rightwards = k > 0;
    if (k >= L && (cs > ps || ce < pe)) {
        k = -1;
        rightwards = false;
    }
    if (rightwards) {
        double m = f;
        if (cs > ps)
            m = f + 0.25;
        else if (cs == ps)
            m = f + (k < L ? 0.125 : 0.25);
        else
            k = -1;
        double o = m;
        if (ce > pe)
            o = m + 0.25;
        else if (ce == pe)
            o = m + (k < L ? 0.125 : 0.25);
        else
            k = -1;
        // An edge that moved left has just set k to -1, and that must not be counted up again.
        if (k > 0 && ((cs >= ps && ce > pe) || (cs > ps && ce == pe)))
            ++k;
        return o;
    }
    double m = f;
    if (cs > ps)
        m = f + 0.25;
    else if (cs == ps)
        m = f + (k > -L ? 0.125 : 0.25);
    double o = m;
    if (ce < pe)
        o = m + 0.25;
    else if (ce == pe)
        o = m + (k > -L ? 0.125 : 0.25);
    if ((cs > ps && ce <= pe) || (cs == ps && ce < pe))
        --k;
    return o;
}

double CMeasureRepeatTest::Score(int y1, int y2, int y3)
{
    const double u = (y3 - y1) * 0.5;
    // The limits scale with half the line distance but have floors for small staves: a distance of
    // 60 gives 3, 4 and 6.
    m_nTolerance = std::max(2, int(u / 10));
    m_nMotionLimit = std::max(2, int(u / 7));
    m_nCountLimit = std::max(3, int(u / 5));
    const int left = m_box.left;
    const int right = m_box.right;

    TRepeatHalf halves[2];
    for (int half = 0; half < 2; ++half) {
        TRepeatHalf& s = halves[half];
        const bool upper = half == 0;
        // The halves meet without overlap: the middle line's row closes the upper one and y3
        // closes the lower, so a full-width staff line can end each.
        const int from = upper ? y1 + 1 : y2 + 1;
        const int to = upper ? y2 : y3;
        for (int y = from; y <= to; ++y) {
            std::vector<TRepeatRun> runs;
            int x = left;
            while (x < right) {
                int start = x;
                int end = 0;
                const int kind = GetRun(start, end, y);
                // The end <= x check guarantees that the loop advances. Runs found before a break
                // still count for the row.
                if (kind < 0 || start >= right || end <= x)
                    break;
                if (kind == 0)
                    runs.push_back({ start, end });
                x = end;
            }
            const int n = int(runs.size());
            const TRepeatRun first = n ? runs.front() : TRepeatRun {};
            const TRepeatRun last = n ? runs.back() : TRepeatRun {};
            const bool spans = n == 1 && first.start <= left && first.end >= right;
            // With several runs, the stroke is the last one in the upper half and the first one in
            // the lower, and the side mark is at the opposite end. A single run serves as both.
            const TRepeatRun position = upper ? (n < 2 ? first : last) : first;
            const TRepeatRun moving = upper ? first : (n < 2 ? first : last);

            double o = 0.0;
            if (s.bTop) {
                o = n == 0 ? 0.0 : (n > 2 ? 0.25 : 1.0);
            } else if (s.bEnd) {
                if (n == 1) {
                    const bool inLeft = first.start > left;
                    const bool inRight = first.end < right;
                    o = spans ? 1.0 : (inLeft && inRight ? 0.0 : 0.25);
                } else {
                    o = n == 0 ? 0.0 : 0.25;
                }
            } else {
                // The stroke earns most when it drifts left: after 40–50, a run at 38–48 gives
                // 1.0, an unmoved one 0.75 and one at 42–52 only 0.5. While a side mark is
                // tracked, stroke and mark weigh half each.
                const double p = s.bTracking ? 0.5 : 1.0;
                double place = 0.0;
                if (n > 0) {
                    const int centre = (position.start + position.end) / 2;
                    if (centre > s.saved.start && centre < s.saved.end)
                        place += 0.5;
                    if (position.start < s.saved.start)
                        place += 0.25;
                    else if (position.start == s.saved.start)
                        place += 0.125;
                    if (position.end < s.saved.end)
                        place += 0.25;
                    else if (position.end == s.saved.end)
                        place += 0.125;
                }
                o = p * place;
                if (s.bTracking)
                    o += 0.5 * MotionScore(n, s.motion.start, s.motion.end, moving.start, moving.end, s.k);
            }

            // State for the next row.
            if (s.bTop) {
                // The row was scored with the state left by the rows above, so these updates must
                // come after the scoring. Full-width rows at the start keep bTop set, which passes
                // over the thickness of the staff line.
                if (!spans && n <= 2)
                    s.bTop = false;
            } else if (!s.bEnd && spans && s.bSeenTracking) {
                s.bEnd = true;
            }
            s.bTracking = !s.bTop && !s.bEnd && n >= 2;
            if (s.bTracking) {
                s.bSeenTracking = true;
                ++s.nTracking;
                if (n > 0)
                    s.motion = moving;
            }
            // A row without ink keeps the last stroke position for the next comparison.
            if (!s.bTop && !s.bEnd && n > 0)
                s.saved = position;
            ++s.nRows;
            s.sum += o;
        }
    }
    const TRepeatHalf& up = halves[0];
    const TRepeatHalf& down = halves[1];
    const int rows = up.nRows + down.nRows;
    if (rows == 0)
        return 0.0;
    // A half counts fully only if it tracked enough rows and then met a full-width row. With 30
    // rows and a sum of 27 in each half, the result is 0.9, or 0.675 if one half fails this.
    const double j = up.bEnd && up.nTracking >= m_nCountLimit ? up.sum : up.sum * 0.5;
    if (down.bEnd && down.nTracking >= m_nCountLimit)
        return (down.sum + j) / rows;
    return (0.5 * down.sum + j) / rows;
}

} // namespace qm
