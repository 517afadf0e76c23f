// Quarter rests: the zigzag about three line spacings tall, fitted and scored by thirteen
// features; and the jaggedness test the eighth rest shares.
#include "recognition/detect/resttracer.h"

#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qm {
namespace {

// One step below 0.133, so that a value of exactly 0.133 lies inside the window.
const double kQuarterLastTallestLow = std::nextafter(0.133, 0.0);

// Height ratio, width ratio, row fill, column fill, last tallest column, tallest column, lower
// widest row position and width, neck narrowest row position and width, upper widest row position
// and width, zigzag run (no window).
const TRestFeature kQuarterFeatures[] = {
    { 0.79, 1.432, 1.16, true },
    { 0.526, 1.006, 0.91, true },
    { 0.923, 1.01, 0.999, true },
    { 0.69, 1.01, 0.98, true },
    { kQuarterLastTallestLow, 0.843, 0.429, true },
    { 0.699, 1.725, 1.274, true },
    { 0.022, 0.615, 0.374, true },
    { 0.601, 1.288, 1.001, true },
    { -0.01, 0.43, 0.24, true },
    { -0.01, 0.724, 0.271, true },
    { 0.01, 0.524, 0.313, true },
    { 0.305, 1.14, 0.725, true },
    { 0.0, 0.0, 0.2, false },
};
// Must equal the rows of the table, and the values in TestQuarterRest must follow the same order.
constexpr int kQuarterFeatureCount = 13;
// Accepted above this score; between the retry level and it the received rectangle is measured
// once more.
constexpr double kQuarterAccept = 0.835;
// A first score of exactly this level is still measured again.
constexpr double kQuarterRetry = 0.7;
// Empty rows a quarter rest may hold: one in twenty of its rows.
constexpr int kQuarterRowsPerEmptyRow = 20;

} // namespace

// Maps a score to the next move: 0.9 is accepted on either attempt, 0.8 asks for a retry the first
// time and fails the second. The accept level itself is not enough. Because a second attempt
// cannot ask for another, the loop in TestQuarterRest ends with a decision.
CRestTracer::EQuarterStep CRestTracer::QuarterStep(double score, bool bSecondAttempt)
{
    if (score > kQuarterAccept)
        return QUARTER_ACCEPT;
    if (score < kQuarterRetry || bSecondAttempt)
        return QUARTER_FAIL;
    return QUARTER_RETRY;
}

// Of 60 rows 3 may be empty, as 3 × 20 = 60, but not 4.
bool CRestTracer::FewEmptyRows(int nEmpty, int nRows)
{
    // Counted in integers: a sum of 1/H steps would refuse exactly 5 % by rounding.
    return nEmpty * kQuarterRowsPerEmptyRow <= nRows;
}

// Judges the ink per column: one jump larger than a between neighbours is enough, otherwise two
// separate rises larger than b are needed. A box of one column or less is not jagged.
bool CRestTracer::IsJagged(const CRect& r)
{
    if (r.right - r.left <= 1)
        return false;
    // At S = 20 the limits are 15 and 6. The jump limit falls back there, as S = 19 still allows
    // 19.
    const int a = m_nS >= 20 ? int(0.75 * m_nS) : m_nS;
    const int b = int(0.3 * m_nS);
    const std::vector<int> profile = ColumnProfile(r);
    int rises = 0;
    bool open = false;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const int c = profile[i - 1];
        const int d = profile[i];
        if (std::abs(c - d) > a)
            return true;
        // A climb over several columns counts once, until a single drop larger than b closes it.
        // With b = 6 the columns 5, 12, 20, 12, 20 rise twice and are jagged.
        if (d - c > b && !open) {
            ++rises;
            open = true;
        } else if (c - d > b) {
            open = false;
        }
    }
    return rises > 1;
}

// Follows the stroke down the box and returns, in staff spaces, the longest stretch of rows in
// which it hardly moves sideways. A zigzag keeps this short, while an upright stem makes it long,
// which is why TestQuarterRest refuses more than 1.0. An empty box gives 0.
double CRestTracer::MeasureZigzag(const CRect& r)
{
    if (r.bottom <= r.top || r.right <= r.left)
        return 0.0;
    const int s = m_nS;
    // The run at x, or the next one to its right when x is white; a row with no more ink gives
    // back the white run.
    auto blackFrom = [&](int x, int y) {
        TRun run = RowRun(x, y);
        if (!run.black && run.end < m_pRle->GetWidth())
            run = RowRun(run.end, y);
        return run;
    };
    TRun previous = blackFrom(r.left, r.top);
    // Sideways tolerance, at least one pixel: 2 columns at S = 40.
    const double m = std::max(1.0, 0.05 * s);
    const int centre = (r.top + r.bottom) / 2;
    TRun reference = previous;
    int stretchFirst = r.top;
    int stretchLength = 1;
    int best = 0;
    for (int y = r.top + 1; y < r.bottom; ++y) {
        // Probes below the middle of the previous run first, which keeps to the same stroke; the
        // left edge is the fallback when the stroke has moved away.
        TRun run = RowRun((previous.start + previous.end) / 2, y);
        if (!run.black)
            run = RowRun(r.left, y);
        if (!run.black)
            run = blackFrom(r.left, y);
        // A run leaving the box, such as a staff line, is replaced by the previous one, so a
        // crossing line does not break the stretch.
        if (run.start < r.left || run.end > r.right)
            run = previous;
        // Both ends must move for a stretch to end, so a stroke that merely gets thicker on one
        // side continues it. The comparison is with the stretch's first run, which lets a slow
        // slant add up.
        if (std::fabs(run.start - reference.start) > m && std::fabs(run.end - reference.end) > m) {
            const int stretchLast = y - 1;
            // A stretch counts only if it reaches the lower half of the box.
            if (stretchLength > best && (stretchFirst >= centre || stretchLast >= centre))
                best = stretchLength;
            reference = run;
            stretchFirst = y;
            stretchLength = 0;
        } else if (stretchLength > 0 || run.Width() <= 0.3 * s) {
            if (stretchLength == 0)
                stretchFirst = y;
            ++stretchLength;
        }
        previous = run;
    }
    return double(std::max(best, stretchLength)) / s;
}

// Fills three pairs of position and width: [0] and [1] for the lower bowl, [2] and [3] for the
// neck, [4] and [5] for the upper one. Each part is located from the one before it, and what
// cannot be measured stays 0.
void CRestTracer::MeasureQuarterParts(const CRect& r)
{
    // The lower bowl, the neck above it and the upper bowl.
    const int s = m_nS;
    std::fill(std::begin(m_aQuarterParts), std::end(m_aQuarterParts), 0.0);
    {
        const int lowerTop = r.top + int(1.5 * s);
        const int n = r.bottom - lowerTop;
        if (n >= 1) {
            const std::vector<int> lower = RowProfile(CRect(r.left, lowerTop, r.right, r.bottom));
            const int cx = (r.left + r.right) / 2;
            int best = -1;
            int e = n - 1;
            for (int i = n - 1; i >= 0; --i) {
                // Going up with a strict comparison keeps the lowest of equally wide rows. Rows
                // whose run at the middle column is 1.3 S or longer are passed over, so a staff
                // line is not taken for the bowl.
                if (lower[std::size_t(i)] > best && RowRun(cx, lowerTop + i).Width() < 1.3 * s) {
                    best = lower[std::size_t(i)];
                    e = i;
                }
            }
            // Measured up from the bottom: with n = 20, e = 14 and S = 20 the position is 6 / 40 =
            // 0.15.
            m_aQuarterParts[0] = double(n - e) / (2 * s);
            m_aQuarterParts[1] = double(std::max(best, 0)) / s;
            const int g = lowerTop + e;
            // The neck is sought in the space above the lower bowl's widest row; its position is
            // counted from the top of that window, unlike the bowls'.
            const std::vector<int> neck = RowProfile(CRect(r.left, g - s, r.right, g + 1));
            if (!neck.empty()) {
                const auto it = std::min_element(neck.begin(), neck.end());
                m_aQuarterParts[2] = double(it - neck.begin()) / (2 * s);
                m_aQuarterParts[3] = double(*it) / s;
            }
            const int upperTop = int(r.top + 0.3 * s);
            // The upper bowl gets the rows between 0.3 S below the top and the neck's window. In a
            // low box none are left, and its two values stay 0.
            const int v = g - s - upperTop;
            if (v > 0) {
                const std::vector<int> upper = RowProfile(CRect(r.left, upperTop, r.right, g - s));
                int bestUp = -1;
                int a = v - 1;
                for (int i = v - 1; i >= 0; --i) {
                    TRun run = RowRun(r.left, upperTop + i);
                    if (!run.black && run.end < m_pRle->GetWidth())
                        run = RowRun(run.end, upperTop + i);
                    if (upper[std::size_t(i)] > bestUp && run.Width() < 1.3 * s) {
                        bestUp = upper[std::size_t(i)];
                        a = i;
                    }
                }
                m_aQuarterParts[4] = double(v - a) / (2 * s);
                m_aQuarterParts[5] = double(std::max(bestUp, 0)) / s;
            }
        }
    }
}

// Cleans the edges of r, refuses jagged or broken shapes and scores the rest, falling back once to
// the received box. On success r is the box that scored, which can be wider than the one passed
// in; on failure it may be left changed.
bool CRestTracer::TestQuarterRest(CRect& r, int& nScore)
{
    const CRect received = r;
    const int h0 = received.bottom - received.top;
    const int s = m_nS;
    // 1. Lines crossing the whole candidate at its top.
    auto crossedAt = [&](int y) {
        const TRun run = RowRun(r.left, y);
        return run.black && run.end > r.right;
    };
    // Looks three rows ahead, so a line lying just under the top edge is removed together with the
    // rows above it.
    while (r.top <= r.bottom && (crossedAt(r.top) || crossedAt(r.top + 1) || crossedAt(r.top + 2)))
        ++r.top;
    // 2.
    if (IsJagged(r))
        return false;
    // 3. Empty rows.
    {
        const std::vector<int> profile = RowProfile(r);
        const int empty = int(std::count(profile.begin(), profile.end(), 0));
        if (!FewEmptyRows(empty, int(profile.size())))
            return false;
    }
    // 4. Line rows at the bottom.
    {
        const int w = r.right - r.left;
        // Rows at least half inked are cut from the bottom, 10 columns of 20 for instance.
        while (r.bottom > r.top && RowInk(r.bottom - 1, r.left, r.right) >= 0.5 * w)
            --r.bottom;
    }
    // 5. The sides follow the thin parts of the zigzag upward.
    {
        // Starts on the row just below the box, first at its left edge, then at its right.
        TRun previous = RowRun(r.left, r.bottom);
        if (!previous.black)
            previous = RowRun(std::max(int(r.left), int(r.right) - 1), r.bottom);
        TRun beforePrevious = previous;
        for (int k = 1; k < h0; ++k) {
            const int y = r.bottom - k;
            // Held inside the box, so a run reaching far out cannot carry the probe away from the
            // rest.
            const int mid = std::clamp(
                (previous.start + previous.end) / 2, int(r.left), std::max(int(r.left), int(r.right) - 1));
            const TRun run = RowRun(mid, y);
            // The box widens only where three successive rows have runs under 2 S, so a staff line
            // and the rows next to it cannot stretch it.
            if (previous.black && previous.Width() < 2 * s && beforePrevious.Width() < 2 * s && run.black
                && run.Width() < 2 * s) {
                r.left = std::min(int(r.left), previous.start);
                r.right = std::max(int(r.right), previous.end);
            }
            beforePrevious = previous;
            previous = run;
        }
    }
    // 6-8.
    double score = 0.0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second attempt drops all the edge changes made above, in case they spoiled a good
        // box.
        if (attempt == 1)
            r = received;
        const TShared shared = MeasureShared(r);
        const double zigzag = MeasureZigzag(r);
        // Refused at once, without trying the received box.
        if (zigzag > 1.0)
            return false;
        MeasureQuarterParts(r);
        const double* parts = m_aQuarterParts;
        const std::vector<int> columns = ColumnProfile(r);
        int d = 0;
        int lastTallest = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // With >= the last of equally tall columns is kept: 5, 9, 9, 4 gives d = 9 at index 2.
            if (columns[i] >= d) {
                d = columns[i];
                lastTallest = int(i);
            }
        }
        const double values[kQuarterFeatureCount] = { m_nH / (3 * 0.85 * s), shared.width, shared.rowFill,
            shared.columnFill, double(lastTallest) / s, d / (2.0 * s), parts[0], parts[1], parts[2], parts[3],
            parts[4], parts[5], zigzag };
        score = RestFeatureScore(kQuarterFeatures, values, kQuarterFeatureCount);
        const EQuarterStep step = QuarterStep(score, attempt == 1);
        if (step == QUARTER_ACCEPT)
            break;
        if (step == QUARTER_FAIL)
            return false;
    }
    // 9. Off the staff, a quarter rest holds no empty row away from its ends.
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    if (r.top >= lines.anY[4] || lines.anY[0] >= r.bottom) {
        // A tenth of a space at each end is left out, 2 rows at S = 20. Between them one empty row
        // is enough to refuse, which is stricter than the one in twenty allowed earlier.
        const int cut = int(0.1 * s);
        for (int count : RowProfile(CRect(r.left, r.top + cut, r.right, r.bottom - cut)))
            if (count == 0)
                return false;
    }
    // Truncated to a whole percentage: 0.876 becomes 87.
    nScore = int(score * 100);
    return true;
}

} // namespace qm
