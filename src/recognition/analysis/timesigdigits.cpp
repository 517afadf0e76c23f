// The digits of a time signature, told apart without a trained model: row and column profiles of
// the box, its halves and quarters, the edges of the 2 and the 4, and the holes of the loop digits
// followed through the run-length image. Recognises 1, 2, 3, 4, 5, 6, 8 and 9; anything else is 0.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

constexpr int kNoLoop = 0xFFFF;
constexpr int kLoopLeakLeft = 0x300;
constexpr int kLoopLeakRight = 3;
constexpr int kTraceRows = 128;

int Mean(const std::int16_t* v, int i, int j)
{
    if (i >= j)
        return 0;
    const int n = j - i + 1;
    int sum = 0;
    for (int k = i; k <= j; ++k)
        sum += v[k];
    return (sum + n / 2) / n;
}

int ArgMin(const std::int16_t* v, int i, int j)
{
    int best = i;
    for (int k = i + 1; k <= j; ++k)
        if (v[k] < v[best])
            best = k;
    return best;
}

int ArgMax(const std::int16_t* v, int i, int j)
{
    int best = i;
    for (int k = i + 1; k <= j; ++k)
        if (v[k] > v[best])
            best = k;
    return best;
}

// The run holding (x, y): true for ink.
bool InkRunAt(const CRleImage& rle, int x, int y, int& s, int& e)
{
    s = x;
    e = 0;
    return rle.GetRunInRow(s, e, y) == 0;
}

// Row and column profiles of parts of one fitted box into the caller's buffer v.
class CDigitProfiles
{
public:
    CDigitProfiles(const CRleImage& rle, const TDigitBox& d, std::int16_t* v, int nCapacity)
        : m_rle(rle)
        , m_d(d)
        , v(v)
        , m_capacity(nCapacity)
    {
    }

    // Entries beyond the box zero; the profile's maximum and mean.
    void Profile(
        int left, int top, int right, int bottom, bool bRows, int* pMax = nullptr, int* pMean = nullptr)
    {
        const int n = std::max(bRows ? bottom - top : right - left, 0);
        const int size = std::min(std::max(m_d.w, m_d.h) + 1, m_capacity);
        std::fill(v, v + size, std::int16_t(0));
        int nMin = 0, nMax = 0, nMean = 0;
        TShortRect rect;
        rect.Set(left, top, right, bottom);
        if (n > 0 && n <= m_capacity && !rect.IsEmpty()) {
            if (bRows)
                m_rle.RowProfile(rect, nMin, nMax, nMean, v, m_rle.m_pRows);
            else
                m_rle.ColumnProfile(rect, nMin, nMax, nMean, v, m_rle.m_pColumns);
        }
        if (pMax)
            *pMax = nMax;
        if (pMean)
            *pMean = nMean;
    }
    void RowsOf(int left, int right, int* pMax = nullptr, int* pMean = nullptr)
    {
        Profile(left, m_d.t, right, m_d.b, true, pMax, pMean);
    }

private:
    const CRleImage& m_rle;
    const TDigitBox& m_d;
    std::int16_t* v;
    int m_capacity;
};

// Per column, the rows with ink in that column or the next: a stroke that steps sideways by a
// column on a slightly turned page still counts whole. Answers the maximum.
int PairedColumnProfile(const CRleImage& rle, const TDigitBox& d, std::int16_t* p)
{
    const int l = d.l, t = d.t, r = d.r, b = d.b, w = d.w;
    std::fill(p, p + w, std::int16_t(0));
    for (int y = t; y < b; ++y) {
        // Columns x with ink at x or x + 1 form, for each ink run [s, e), the range [s - 1, e - 1).
        std::vector<bool> row(std::size_t(w), false);
        for (int x = l; x < r;) {
            int s = 0, e = 0;
            const bool ink = InkRunAt(rle, x, y, s, e);
            if (e <= x)
                break;
            if (ink)
                for (int c = std::max(s - 1, l); c < std::min(e, r); ++c)
                    row[std::size_t(c - l)] = true;
            x = e;
        }
        for (int c = 0; c < w; ++c)
            p[c] = std::int16_t(p[c] + (row[std::size_t(c)] ? 1 : 0));
    }
    return w > 0 ? *std::max_element(p, p + w) : 0;
}

// A 3 drawn with a flat top, as a 5 is, and a bowl under it: a bar across the top, thicker than
// a staff line; under it the stroke comes down on the right, where a 5 comes down on the left;
// no column runs on as a 4's stem does; and the bowl's foot is wide, where a 7 ends in one stroke.
// Rows a staff line crosses, inked across the digit, are no part of the figure.
bool IsFlatTopThree(const CRleImage& rle, const TDigitBox& d)
{
    const int l = d.l, t = d.t, r = d.r, b = d.b, w = d.w, h = d.h, unit = d.unit;
    if (w < 6 || h < 12)
        return false;
    const std::vector<std::uint8_t> ink = rle.InkCells(l, t, r, b);
    const auto at = [&](int x, int y) { return ink[std::size_t(y) * w + x] != 0; };
    const auto longestRun = [&](int y) {
        int best = 0;
        for (int x = 0, run = 0; x < w; ++x) {
            run = at(x, y) ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    };
    const auto lineRow = [&](int y) { return 10 * longestRun(y) >= 9 * w; };
    // The bar: rows of the top quarter inked across most of the width, more of them than a line
    // or two give.
    int barRows = 0;
    int barEnd = 0;
    for (int y = 0; y < h / 4; ++y) {
        if (4 * longestRun(y) >= 3 * w) {
            ++barRows;
            barEnd = y + 1;
        }
    }
    if (barRows < std::max(unit + 3, h / 8))
        return false;
    // No stem: no column inked over more than half the height at a stretch.
    for (int x = 0; x < w; ++x) {
        for (int y = 0, run = 0; y < h; ++y) {
            run = at(x, y) ? run + 1 : 0;
            if (20 * run >= 11 * h)
                return false;
        }
    }
    // Under the bar, to a little below the top third: the stroke on the right, the left quarter
    // white.
    long long sum = 0;
    int count = 0;
    for (int y = barEnd + unit; y < 9 * h / 20; ++y) {
        if (lineRow(y))
            continue;
        for (int x = 0; x < w; ++x) {
            if (!at(x, y))
                continue;
            if (4 * x < w)
                return false;
            sum += x;
            ++count;
        }
    }
    if (count == 0 || 2 * sum < static_cast<long long>(count) * w)
        return false;
    // The foot: in the lowest quarter, ink from the left third to the right third.
    for (int y = 3 * h / 4; y < h; ++y) {
        if (lineRow(y))
            continue;
        int first = -1;
        int last = -1;
        for (int x = 0; x < w; ++x) {
            if (at(x, y)) {
                last = x;
                if (first < 0)
                    first = x;
            }
        }
        if (first >= 0 && 5 * (last - first + 1) >= 3 * w)
            return true;
    }
    return false;
}

} // namespace

bool CRecogPage::IsDigitTwo(const TDigitBox& box, const std::int16_t* v) const
{
    const int h = box.h, hw = box.hw, L = box.L;
    const int d = (h + 2) / 4;
    int top = 0;
    if (d > 0) {
        int sum = 0;
        for (int k = 0; k <= d; ++k)
            sum += v[k];
        top = (sum + (d + 1) / 2) / (d + 1);
    }
    if (!(top > (hw + 4) / 8))
        return false;
    const int g = (7 * h + 4) / 8;
    if (!(Mean(v, g, h - 1) > (hw + 2) / 4))
        return false;
    const int from = std::clamp(L + (h >> 6), 0, g);
    return v[ArgMin(v, from, g)] <= (3 * hw + 4) / 8;
}

bool CRecogPage::HasTwoTallStrokes(const TDigitBox& box, const std::int16_t* v, int M) const
{
    const int w = box.w, h = box.h;
    int full = 0;
    for (int k = 0; k < w; ++k)
        full += v[k] == h;
    if (full > (2 * w + 2) / 4 + 1)
        return false;
    if (M < (4 * h + 2) / 5)
        return false;
    if (w < 3)
        return false;
    const int i = ArgMax(v, 0, w >> 1);
    const int j = ArgMax(v, (w >> 1) + 1, w - 1);
    const int k = ArgMin(v, i, j);
    const int s = std::min(v[i], v[j]);
    return M - s <= (2 * h + 2) / 5 && s - v[k] >= (3 * h + 5) / 10;
}

bool CRecogPage::HasRightStrokes(const TDigitBox& box, const std::int16_t* v) const
{
    const int h = box.h, hw = box.hw, L = box.L;
    const int q = (hw + 2) / 4;
    if (Mean(v, 2, L - 2) < q || Mean(v, L + 2, h - 2) < q)
        return false;
    return Mean(v, (3 * h + 2) / 4, h - 2) > (hw + 4) / 8;
}

bool CRecogPage::IsDigitFive(const TDigitBox& box, const std::int16_t* v) const
{
    const int h = box.h, hw = box.hw, L = box.L;
    const int a = v[ArgMin(v, h >> 2, std::max(L, h >> 2))];
    const int c = v[ArgMin(v, std::clamp(L, 0, h - 1), std::max((3 * h + 2) / 4, std::clamp(L, 0, h - 1)))];
    const int i = ArgMax(v, h >> 3, std::max(L - (h >> 3), h >> 3));
    const int j = ArgMax(
        v, std::clamp(L + (h >> 3), 0, h - 1), std::max((7 * h + 4) / 8, std::clamp(L + (h >> 3), 0, h - 1)));
    return std::min(a, c) <= (3 * hw + 4) / 8 && i <= (3 * h + 4) / 8 && j >= (5 * h + 4) / 8;
}

bool CRecogPage::IsDigitOne(const TDigitBox& box, const std::int16_t* v) const
{
    const int w = box.w, h = box.h, L = box.L, unit = box.unit;
    const int e = (h + 5) / 10;
    const int upper = Mean(v, e, L - e);
    const int lower = Mean(v, L + e, h - e - 1);
    const int q = (h + 4) >> 3;
    if (upper < q || lower < q)
        return false;
    // The heavier top compared on the unrounded means: on a digit 20 rows tall a flag of one or two
    // pixels is lost when both means are rounded to whole pixels first.
    const int nUpper = L - 2 * e + 1, nLower = h - L - 2 * e;
    if (nUpper > 1 && nLower > 1) {
        int upperSum = 0, lowerSum = 0;
        for (int k = e; k <= L - e; ++k)
            upperSum += v[k];
        for (int k = L + e; k <= h - e - 1; ++k)
            lowerSum += v[k];
        if (lowerSum * nUpper + (unit >> 1) * nLower * nUpper >= upperSum * nLower)
            return false;
    } else if (lower + (unit >> 1) >= upper) {
        return false;
    }
    const int from = std::clamp(L + e, 0, h - 1);
    const int to = std::max(from, std::min(h - e - 1, h - 1));
    int hi = v[from], lo = v[from];
    for (int k = from; k <= to; ++k) {
        hi = std::max<int>(hi, v[k]);
        lo = std::min<int>(lo, v[k]);
    }
    return (w >> 3) >= hi - lo;
}

bool CRecogPage::HasFourCrossbar(const TDigitBox& box, const std::int16_t* v) const
{
    const int w = box.w, h = box.h, L = box.L, unit = box.unit;
    const int c = (h + 4) / 8;
    // A thin hand-drawn 4 fills its rows less than an engraved one, but still more than a
    // quarter of its width.
    const int body = Mean(v, L + c, h - c - 1);
    if (body < (h + 2) >> 2 && Mean(v, L, L + c - 1) < (h + 1) / 2 && body < (w + 2) / 4)
        return false;
    // The stem: a hand-drawn 4's tapers to about a line's thickness, under an eighth of its width.
    const int lo = std::min((w + 4) / 8, (unit + 1) / 2), hi = (3 * w + 2) / 4;
    auto stemLike = [&](int x) { return lo < x && x <= hi; };
    if (!stemLike(Mean(v, 7 * h / 8, 11 * h / 12)) && !stemLike(Mean(v, 5 * h / 6, 7 * h / 8))
        && !stemLike(v[ArgMin(v, std::max(h - 5, 0), h - 1)]))
        return false;
    const int from = std::clamp(L + c, 0, h - 1);
    const int to = std::max(from, std::min(h - c - 1, h - 1));
    int best = v[from];
    for (int k = from; k <= to; ++k)
        best = std::max<int>(best, v[k]);
    return best >= (5 * w + 4) / 9;
}

int CRecogPage::IsDigitFour(const TDigitBox& box) const
{
    const int l = box.l, t = box.t, r = box.r, w = box.w, h = box.h, Yline = box.Yline;
    const auto Run = [this](int x, int y, int& s, int& e) { return InkRunAt(m_rle, x, y, s, e); };
    const int mw = (3 * w + 4) / 8;
    const int q4 = (w + 2) / 4;
    const int w4 = w / 4;
    int s = 0, e = 0;
    // 1. The start row: where the gap right of the figure reaches furthest left near the top.
    int y0 = t, best = r - 1;
    for (int y = t; y <= t + (h + 5) / 10; ++y) {
        if (Run(r - 1, y, s, e))
            continue;
        if (s < best) {
            y0 = y;
            best = s;
        } else if (s > best) {
            break;
        }
    }
    // 2. The top of the figure.
    int y = y0;
    for (; y < Yline; ++y) {
        const bool ink = Run(r - 1, y, s, e);
        if (ink && s > l + mw && e <= r + q4) {
            int gs = 0, ge = 0;
            Run(s - 1, y, gs, ge);
            if (gs > l + mw)
                break;
        } else if (ink && s > l + mw && e > r + q4) {
            continue;
        } else if (s > l + mw) {
            break;
        }
    }
    if (y >= Yline)
        return 0;
    // 3.
    int j = y + 1;
    for (; j < Yline; ++j) {
        const bool ink = Run(l + (3 * w + 2) / 4, j, s, e);
        if (ink && ((s > l && e < r + w4) || (e < r && s > l - w4)))
            break;
        if (!ink && (s > l || e < r))
            break;
    }
    if (j >= Yline)
        return 0;
    const int start = j > y + 1 ? j : y;
    // 4. The diagonal.
    std::vector<int> a1, a2;
    int x = r - 1;
    for (int row = start; row < Yline && row - start < kTraceRows; ++row) {
        if (Run(x, row, s, e)) {
            if (std::min(x - s, e - x) >= q4)
                break;
            Run(x - s < e - x ? s - 1 : e, row, s, e);
        }
        if (s < l) {
            a1.push_back(l);
        } else {
            a1.push_back(s);
            x = s;
        }
    }
    // 5. The left edge.
    for (int row = start; row < Yline && row - start < kTraceRows; ++row) {
        const bool ink = Run(l, row, s, e);
        a2.push_back((ink || e >= r) ? r : e);
    }
    // 6.
    if (a1.size() <= 3)
        return 0;
    int up = 0, down = 0;
    int p = a1[0];
    for (const int value : a1) {
        if (value == l || value > p)
            ++up;
        else
            ++down;
        if (value != l)
            p = value;
    }
    for (std::size_t k = 1; k < a2.size(); ++k) {
        up += a2[k] > a2[k - 1];
        down += a2[k] < a2[k - 1];
    }
    const int n = int(a1.size() + a2.size());
    if (down <= (n + 4) / 8)
        return 0;
    return (up < (n + 2) / 4 && down >= std::max(2, (n + 8) / 16) + up) ? 4 : 0;
}

int CRecogPage::ProbeLoop(const TShortRect& half, int a, bool lowerPart) const
{
    const int hl = half.left, ht = half.top, hr = half.right, hb = half.bottom;
    const auto Run = [this](int x, int y, int& s, int& e) { return InkRunAt(m_rle, x, y, s, e); };
    const int hh = hb - ht;
    int s = 0, e = 0;
    // 1. The column of the hole.
    int u = (hl + hr) >> 1;
    const int y = a - (hh >> 1);
    if (Run(u, y, s, e)) {
        bool found = false;
        if (s > hl + 1) {
            int gs = 0, ge = 0;
            Run(s - 1, y, gs, ge);
            if (gs > hl) {
                u = (gs + ge) / 2;
                found = true;
            }
        }
        if (!found) {
            if (e >= hr - 1)
                return kNoLoop;
            int gs = 0, ge = 0;
            Run(e, y, gs, ge);
            if (ge >= hr)
                return kNoLoop;
            u = (gs + ge) / 2;
        }
    }
    // 2. Up through the background below the loop, then through its lower stroke.
    int row = a;
    while (row > ht && a - row < (hh >> 2) && !Run(u, row, s, e))
        --row;
    if (a - row >= (hh >> 2))
        row = a;
    while (row > ht && Run(u, row, s, e))
        --row;
    // 3. Up the hole.
    int x = u, lastStart = u;
    // The hole may reach above the half box (the waist of an 8 lies above its middle).
    for (const int from = row;; --row) {
        if (row < 0 || from - row > kTraceRows)
            return kNoLoop;
        if (Run(x, row, s, e))
            break;
        if (s < hl)
            return kLoopLeakLeft;
        if (e > hr)
            return kLoopLeakRight;
        lastStart = s;
        x = (s + e) / 2;
    }
    const int holeTop = row + 1;
    // 4. Its rows from the top.
    std::vector<int> HS, LO, HE, RO;
    int clamps = 0;
    x = lastStart;
    for (int yy = holeTop; yy < hb && yy - holeTop < kTraceRows; ++yy) {
        if (Run(x, yy, s, e))
            break;
        if (s <= hl)
            return kLoopLeakLeft;
        if (e >= hr)
            return kLoopLeakRight;
        int hs = s, he = e;
        int is = 0, ie = 0;
        if (!Run(hs - 1, yy, is, ie))
            return kNoLoop;
        int lo = is;
        if (is > hl) {
            int bs = 0, be = 0;
            Run(is - 1, yy, bs, be);
            if (bs > hl) {
                int s2 = 0, e2 = 0;
                Run(bs - 1, yy, s2, e2);
                lo = s2;
            }
        }
        int ro = he;
        if (Run(he, yy, is, ie)) {
            ro = ie;
            if (ie < hr) {
                int bs = 0, be = 0;
                Run(ie, yy, bs, be);
                if (be < hr) {
                    int s2 = 0, e2 = 0;
                    Run(be, yy, s2, e2);
                    ro = e2;
                }
            }
        }
        if (lo < hl) {
            lo = hl;
            ++clamps;
        }
        if (hs > hr) {
            hs = hr;
            ++clamps;
        }
        he = std::max(he, hl);
        ro = std::min(ro, hr);
        HS.push_back(hs);
        LO.push_back(lo);
        HE.push_back(he);
        RO.push_back(ro);
        x = (s + e) / 2;
    }
    // 5. The strokes beside the hole.
    const int n = int(HS.size());
    if (n <= 3 || clamps >= n)
        return kNoLoop;
    const int E = lowerPart ? n / 2 - 1 : 0;
    const int F = std::min(lowerPart ? n - 1 : n / 2 + 1, n - 1);
    int lMin = 32767, rMin = 32767, lSum = 0, rSum = 0;
    for (int i = E; i <= F; ++i) {
        lMin = std::min(lMin, HS[std::size_t(i)] - LO[std::size_t(i)]);
        rMin = std::min(rMin, RO[std::size_t(i)] - HE[std::size_t(i)]);
        lSum += HS[std::size_t(i)] - LO[std::size_t(i)];
        rSum += RO[std::size_t(i)] - HE[std::size_t(i)];
        if (i > 0) {
            const std::size_t c = std::size_t(i), p = std::size_t(i - 1);
            if (lowerPart) {
                lMin = std::min(lMin, HS[p] - LO[c]);
                rMin = std::min(rMin, RO[c] - HE[p]);
            } else {
                lMin = std::min(lMin, HS[c] - LO[p]);
                rMin = std::min(rMin, RO[p] - HE[c]);
            }
        }
    }
    const int rows = F - E + 1;
    const int lm = (lSum + rows / 2) / rows;
    const int rm = (rSum + rows / 2) / rows;
    const int t3 = std::max(2, ((lm + rm) / 2 + 1) / 3);
    int result = 0;
    if (lMin < rMin - t3 || rm - t3 >= lm)
        result = 0x200;
    else if (rMin < lMin - t3 || lm - t3 >= rm)
        result = 2;
    // 6. The hole bulges towards its middle row.
    int outward = 0, inward = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const std::size_t nearer = std::size_t(i + 1 <= n / 2 ? i + 1 : i);
        const std::size_t farther = std::size_t(i + 1 <= n / 2 ? i : i + 1);
        for (const auto* edge : { &LO, &HS }) {
            outward += (*edge)[nearer] < (*edge)[farther];
            inward += (*edge)[nearer] > (*edge)[farther];
        }
        for (const auto* edge : { &HE, &RO }) {
            outward += (*edge)[nearer] > (*edge)[farther];
            inward += (*edge)[nearer] < (*edge)[farther];
        }
    }
    return outward >= inward ? result : kNoLoop;
}

int CRecogPage::ClassifyLoops(const TDigitBox& box, bool& strong) const
{
    const int l = box.l, t = box.t, r = box.r, b = box.b;
    strong = false;
    const int mid = (t + b) >> 1;
    TShortRect upper, lower;
    upper.Set(l, t, r, mid);
    lower.Set(l, mid + 1, r, b);
    const int T = ProbeLoop(upper, mid - 1, true);
    const int U = ProbeLoop(lower, b - 1, false);
    if (T == kNoLoop || U == kNoLoop)
        return 0;
    const int TL = (T >> 8) & 3, TR = T & 3, UL = (U >> 8) & 3, UR = U & 3;
    if (TL != 0) {
        if (UL != 0 && TR == 0 && UR == 0) {
            strong = TL == 3 && UL == 3;
            return 3;
        }
        if (TL == 3 && UL == 0 && UR == 0 && TR == 0)
            return 3;
    }
    if (T == 0 && U == 0) {
        strong = true;
        return 8;
    }
    if (TR == 2 && UL == 2 && TL == 0 && UR == 0)
        return 8;
    if (TR != 0 && TL != 3 && UL != 3 && UR != 3) {
        strong = TR == 3;
        return 6;
    }
    if (UL != 0 && UR == 0 && T == 0) {
        strong = UL == 3;
        return 9;
    }
    return 0;
}

int CRecogPage::ClassifyTimeSigDigit(const TShortRect& box, std::int16_t* pBuffer, int nCapacity, int /*A*/,
    int B, int /*C*/, bool bOpenThree) const
{
    if (!pBuffer || box.IsEmpty() || !m_rle.m_pRows || !m_rle.m_pColumns)
        return 0;
    const TDigitBox d = TDigitBox::Measure(box, B, m_nUnit);
    const int l = d.l, t = d.t, r = d.r, b = d.b, w = d.w, h = d.h, hw = d.hw, m = d.m, Yline = d.Yline,
              L = d.L;
    std::int16_t* const v = pBuffer;
    CDigitProfiles profiles(m_rle, d, v, nCapacity);
    const auto Profile
        = [&profiles](int left, int top, int right, int bottom, bool bRows, int* pMax = nullptr) {
              profiles.Profile(left, top, right, bottom, bRows, pMax);
          };
    const auto RowsOf = [&profiles](int left, int right, int* pMax = nullptr, int* pMean = nullptr) {
        profiles.RowsOf(left, right, pMax, pMean);
    };
    if (w < 2 || h < 2 || std::max(w, h) + 1 > nCapacity || L <= 0 || L >= h)
        return 0;
    // 1. The 2.
    RowsOf(m, r);
    if (IsDigitTwo(d, v)) {
        RowsOf(l, r);
        if (Mean(v, (3 * h + 2) / 4, h - 1) >= (3 * w + 4) / 8) {
            RowsOf(l, m);
            if (Mean(v, 1, (h + 2) / 4) >= (hw + 2) / 4
                && Mean(v, (3 * h + 2) / 4, h - 2) >= (hw + 2) / 4 - 1) {
                int M = 0;
                Profile(l, (t + b) >> 1, r, b, false, &M);
                if (M - Mean(v, w >> 2, 3 * w / 4) <= 2 * (h >> 1) / 5) {
                    // The cap is on recorded entries, not rows: leading ink rows record
                    // nothing and carry no slope, so they should not use up the trace.
                    std::vector<int> edge;
                    for (int y = Yline + 2; y < b && int(edge.size()) < kTraceRows; ++y) {
                        int s = 0, e = 0;
                        if (!InkRunAt(m_rle, l, y, s, e))
                            edge.push_back(e - l);
                        else if (!edge.empty())
                            edge.push_back(0);
                    }
                    int rises = 0, falls = 0;
                    for (std::size_t k = 1; k < edge.size(); ++k) {
                        rises += edge[k] > edge[k - 1];
                        falls += edge[k] < edge[k - 1];
                    }
                    if (falls >= rises + 2)
                        return 2;
                }
            }
        }
    }
    // 2. The loop digits.
    int M = 0;
    Profile(l, t, r, b, false, &M);
    bool tallStrokes = HasTwoTallStrokes(d, v, M);
    if (!tallStrokes) {
        // A page turned by a degree shifts the upper loop of an 8 a column from the lower one, and
        // the strokes' single columns then fall short of the contrast the test asks for.
        std::vector<std::int16_t> paired(static_cast<std::size_t>(w));
        const int pairedMax = PairedColumnProfile(m_rle, d, paired.data());
        tallStrokes = HasTwoTallStrokes(d, paired.data(), pairedMax);
    }
    if (tallStrokes) {
        RowsOf(m, r);
        if (HasRightStrokes(d, v)) {
            const int minR = v[ArgMin(v, h >> 2, std::max(L, h >> 2))];
            int P = 0;
            RowsOf((m + r) >> 1, r, nullptr, &P);
            const int q = ArgMin(v, (h + 2) / 4, (3 * h + 2) / 4);
            bool rightSolid = (P + 1) / 2 >= (w >> 2) - v[q];
            RowsOf(m, (m + r) >> 1);
            int k = 0, f = 0;
            bool ended = true;
            bool fell = false;
            for (int i = (h + 2) / 4; i < (3 * h + 2) / 4 - 1; ++i) {
                const bool rising = v[i] < v[i + 1] && v[i + 1] < v[i + 2];
                const bool falling = v[i] > v[i + 1] && v[i + 1] > v[i + 2];
                if (rising && fell) {
                    ended = false;
                    break;
                }
                k += rising;
                f += falling;
                fell = fell || falling;
            }
            // The walk covers half the digit's rows: a digit under 32 rows (below about 230 dpi)
            // has half the triples of one drawn at 300 dpi, so one fewer of each is enough.
            const int needed = h >= 32 ? 2 : 1;
            if (ended && k > needed && f > needed)
                rightSolid = false;
            RowsOf(l, m);
            const int minL = v[ArgMin(v, (h + 2) / 4, (3 * h + 2) / 4)];
            RowsOf(l, (l + m) >> 1);
            bool leftValley = false, seenFall = false;
            for (int i = (h + 2) / 4; i < (3 * h + 2) / 4 && !leftValley; ++i) {
                if (v[i + 1] > v[i] && seenFall)
                    leftValley = true;
                seenFall = seenFall || v[i + 1] < v[i];
            }
            RowsOf(l, m);
            if (Mean(v, 2, (h + 2) / 4) >= (hw + 2) / 4 && Mean(v, (3 * h + 2) / 4, h - 2) >= (hw + 2) / 4) {
                bool strong = false;
                int c = ClassifyLoops(d, strong);
                if (c == 6) {
                    if ((hw + 2) / 5 >= minR)
                        return 6;
                    c = strong ? 0 : 8;
                }
                if (c == 8) {
                    if ((hw + 4) / 8 >= minL)
                        return 3;
                    if (leftValley)
                        return rightSolid ? 9 : 8;
                    return 6;
                }
                if (c == 9)
                    return rightSolid ? 9 : 3;
                if (c != 0)
                    return c;
            }
        }
    }
    // A 3 whose arms end in balls or flat strokes shows no tall column at its left, but both its
    // halves open fully to the left while its right side runs on. (A sharp is narrower, and the
    // left strokes of most accidentals run tall.)
    if (!tallStrokes && bOpenThree) {
        Profile(l, t, l + (w + 2) / 3, b, false);
        const int leftTallest = *std::max_element(v, v + std::max(1, (w + 2) / 3));
        RowsOf(m, r);
        bool strong = false;
        if (5 * w >= 3 * h && 2 * leftTallest < h && HasRightStrokes(d, v) && ClassifyLoops(d, strong) == 3
            && strong)
            return 3;
    }
    // 3. The 5.
    RowsOf(l, m);
    if (IsDigitFive(d, v)) {
        RowsOf(m, r);
        const int k = ArgMin(v, h >> 2, std::max(L - (h >> 6), h >> 2));
        if (v[k] <= (hw + 2) / 4) {
            bool open = false;
            for (int y = t + (h + 2) / 4 - 2; y <= t + (h + 2) / 4 + 2 && !open; ++y) {
                int s = 0, e = 0;
                if (!InkRunAt(m_rle, (l + r + 1) / 2 - 1, y, s, e) && s > l && e >= r)
                    open = true;
            }
            TShortRect lower;
            lower.Set(l, ((t + b) >> 1) + 1, r, b);
            const int p = ProbeLoop(lower, b - 1, false);
            if (p != kNoLoop && open && (p & 0x300) != 0 && (p & 3) == 0)
                return 5;
        }
    }
    if (bOpenThree && IsFlatTopThree(m_rle, d))
        return 3;
    // 4. The 4 and the 1.
    RowsOf(l, (l + m) >> 1);
    if (Mean(v, (h + 4) / 8, L >> 1) <= ((w >> 2) + 1) / 2) {
        Profile(l, t, r, b, false, &M);
        if (M >= (3 * h + 2) / 4) {
            RowsOf(l, r);
            if (HasFourCrossbar(d, v))
                return IsDigitFour(d);
            return IsDigitOne(d, v) ? 1 : 0;
        }
    }
    return 0;
}

} // namespace qm
