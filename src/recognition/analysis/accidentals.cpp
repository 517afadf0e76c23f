#include "recognition/analysis/accidentals.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/accidentalshapes.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {
namespace {

constexpr int kMinSharpScore = 150;
constexpr int kDoubleSharpMinPoints = 18;
constexpr int kDoubleSharpMaxPoints = 22;

// The column or row projection of a rectangle clipped to the page: its count, with the clipped
// rectangle, minimum, maximum and rounded mean; 0 when nothing is left.

// Fewer than a third of the mirrored pairs within one of each other.
bool IsAsymmetric(const std::int16_t* p, int n)
{
    const int pairs = n / 2;
    int close = 0;
    for (int i = 0; i < pairs; ++i)
        close += std::abs(p[i] - p[n - 1 - i]) <= 1 ? 1 : 0;
    return 3 * close < pairs;
}

// The mirrored halves agree within 3 everywhere.
bool HalvesAgree(const std::int16_t* p, int n)
{
    for (int i = 0; i < n / 2; ++i)
        if (std::abs(p[i] - p[n - 1 - i]) > 3)
            return false;
    return true;
}

// Black run length of column x through row y, 0 for white.
int ColumnRunAt(const CRleImage& rle, int x, int y)
{
    int start = y;
    int end = 0;
    return rle.GetRunInColumn(x, start, end) == 0 ? end - start : 0;
}

// The white run through (x, y) along a row (bRow) or a column: its length, 0 for ink.
int WhiteRunAt(const CRleImage& rle, int x, int y, bool bRow)
{
    int start = bRow ? x : y;
    int end = 0;
    const int kind = bRow ? rle.GetRunInRow(start, end, y) : rle.GetRunInColumn(x, start, end);
    return kind == 1 ? end - start : 0;
}

// Pulls the ends of [lo, hi] inward to the first columns at or above the threshold; false when
// none is.
bool PullEnds(const std::int16_t* p, int& lo, int& hi, int threshold)
{
    while (lo <= hi && p[lo] < threshold)
        ++lo;
    while (hi >= lo && p[hi] < threshold)
        --hi;
    return lo <= hi;
}

// The column where a cautionary accidental's closing parenthesis is cut off: the deepest column
// between the accidental's rightmost full stroke (at k of the middle band's profile p) and its
// head, when it falls to a quarter of that stroke and a thin stroke (at most nThin columns) rises
// behind it. A sharp's or natural's own columns never fall that low, as their bars join the
// strokes; with the parenthesis left in, the box is centred too far right for the shape rules.
// Otherwise right.
int ClosingParenthesisCut(const std::int16_t* p, int k, int n, int x0, int right, int nThin)
{
    int low = k;
    for (int i = k + 1; i < n && x0 + i < right; ++i)
        if (p[i] < p[low])
            low = i;
    if (low == k || 4 * p[low] > p[k] + 4)
        return right;
    const auto rises = [&](int i) { return 3 * (p[i] - p[low]) >= p[k] - p[low]; };
    int i = low + 1;
    while (i < n && !rises(i))
        ++i;
    int j = i;
    while (j < n && rises(j))
        ++j;
    return i < n && j - i <= nThin ? x0 + low : right;
}

// Ink at (x, y) whose row run is at most maxRun long: a staff or ledger line's pixels (and a
// beam's) are left out, so that a thin upright stroke crossing them shows alone.
bool ShortRunInk(const CRleImage& rle, int x, int y, int maxRun)
{
    int start = x;
    int end = 0;
    return rle.GetRunInRow(start, end, y) == 0 && end - start <= maxRun;
}

bool ShortRunInkInRow(const CRleImage& rle, int x0, int x1, int y, int maxRun)
{
    for (int x = x0; x <= x1; ++x)
        if (ShortRunInk(rle, x, y, maxRun))
            return true;
    return false;
}

// The stroke of columns [left, right] (in the band around y) as a parenthesis: its ink, followed
// across its ends' curve (leftwards for a closing one, rightwards for an opening one, so that a
// stem or barline on the far side stays out) with gaps no taller than a staff line's, is 1.2 to 2.6
// spaces tall and centred within 0.6 of a space of y.
bool IsParenthesisStroke(const CRleImage& rle, int left, int right, int edge, int y, int space, bool bClosing)
{
    const int x0 = bClosing ? std::max(0, left - space / 3) : left;
    const int x1 = bClosing ? right : std::min(edge - 1, right + space / 3);
    int top = y + space;
    int bottom = y - space;
    for (int r = y - space / 3; r <= y + space / 3; ++r)
        if (ShortRunInkInRow(rle, left, right, r, space)) {
            top = std::min(top, r);
            bottom = std::max(bottom, r);
        }
    if (top > bottom)
        return false;
    const int gap = std::max(2, space / 4);
    const int reach = 2 * space;
    for (int r = top - 1, miss = 0; miss <= gap && r >= y - reach; --r) {
        if (ShortRunInkInRow(rle, x0, x1, r, space)) {
            top = r;
            miss = 0;
        } else {
            ++miss;
        }
    }
    for (int r = bottom + 1, miss = 0; miss <= gap && r <= y + reach; ++r) {
        if (ShortRunInkInRow(rle, x0, x1, r, space)) {
            bottom = r;
            miss = 0;
        } else {
            ++miss;
        }
    }
    const int height = bottom - top + 1;
    return 5 * height >= 6 * space && 5 * height <= 13 * space
        && 5 * std::abs(top + bottom - 2 * y) <= 6 * space;
}

} // namespace

int ParenthesisLeftOf(const CRleImage& rle, int edge, int y, int space, bool bClosing, bool bPastHeadInk)
{
    if (space < 4)
        return -1;
    const auto columnHasInk = [&](int x) {
        for (int r = y - space / 3; r <= y + space / 3; ++r)
            if (ShortRunInk(rle, x, r, space))
                return true;
        return false;
    };
    // Over background, a stroke with background behind it; a short one (a head's or a stem's edge
    // left of the head's box) is passed over, and with bPastHeadInk the background before the
    // parenthesis counts from where such a stroke at the box ends.
    int skipEnd = edge - 1 - space / 2;
    const int widest = std::max(2, space / 2);
    for (int x = edge - 1;;) {
        while (x >= 0 && x >= skipEnd && !columnHasInk(x))
            --x;
        if (x < 0 || x < skipEnd)
            return -1;
        const int right = x;
        while (x >= 0 && right - x < widest && columnHasInk(x))
            --x;
        if (x < 0 || columnHasInk(x))
            return -1;
        if (IsParenthesisStroke(rle, x + 1, right, edge, y, space, bClosing))
            return x + 1;
        if (bPastHeadInk && right >= edge - 2)
            skipEnd = std::min(skipEnd, x - space / 2);
    }
}

int RectOverlapPermille(const TShortRect& a, const TShortRect& b)
{
    const long area = long(a.Width()) * a.Height();
    if (a.IsEmpty() || b.IsEmpty() || area <= 0)
        return 0;
    const int l = std::max(a.left, b.left);
    const int r = std::min(a.right, b.right);
    const int t = std::max(a.top, b.top);
    const int bo = std::min(a.bottom, b.bottom);
    if (l >= r || t >= bo)
        return 0;
    return int(long(r - l) * (bo - t) * 1000 / area);
}

TShortRect UnionShortRect(const TShortRect& a, const TShortRect& b)
{
    TShortRect u;
    u.Set(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom));
    return u;
}

int FindProfileLevel(const std::int16_t* p, int nStart, int nLevel, int nTolerance)
{
    for (int i = nStart; i >= 0; --i)
        if (p[i] == nLevel)
            return i;
    int i = nStart;
    while (i >= 0 && p[i] <= nLevel - nTolerance)
        --i;
    if (i < 0)
        return -1;
    while (i > 0 && p[i - 1] > nLevel - nTolerance)
        --i;
    return i;
}

void CRecogPage::RunLengthsAtRow(
    int x0, int x1, int nRow, std::int16_t* pOut, int& nLargest, int& nSmallest) const
{
    BridgedRunLengthsAtRow(x0, x1, nRow, pOut, nLargest, nSmallest, 0, 0);
}

void CRecogPage::BridgedRunLengthsAtRow(int x0, int x1, int nRow, std::int16_t* pOut, int& nLargest,
    int& nSmallest, int nGap, int nTolerance) const
{
    nLargest = 0;
    nSmallest = x1 > x0 ? 0x7FFF : 0;
    for (int x = x0; x < x1; ++x) {
        int start = nRow;
        int end = 0;
        int length = 0;
        if (m_rle.GetRunInColumn(x, start, end) == 0) {
            length = end - start;
            if (nTolerance > 0 && nRow - start < nTolerance && start - nGap >= 0)
                length += ColumnRunAt(m_rle, x, start - nGap);
            if (nTolerance > 0 && end - 1 - nRow < nTolerance)
                length += ColumnRunAt(m_rle, x, end - 1 + nGap);
        }
        pOut[x - x0] = std::int16_t(length);
        nLargest = std::max(nLargest, length);
        nSmallest = std::min(nSmallest, length);
    }
}

int DoubleSharpScore(int nPoints)
{
    return nPoints >= kDoubleSharpMinPoints ? nPoints * 1000 / kDoubleSharpMaxPoints : 0;
}

int ChooseSharpOrNatural(int nSharp, int nNatural, int& nCode)
{
    if (nSharp < kMinSharpScore)
        nSharp = 0;
    if (nNatural > nSharp) {
        nCode = ACC_NATURAL;
        return nNatural;
    }
    nCode = ACC_SHARP;
    return nSharp;
}

int MeasureDoubleSharp(
    CRecogPage& page, const TShortRect& head, int y, int H, TShortRect& out, std::int16_t* pWork)
{
    const CRleImage& rle = page.m_rle;
    if (H < 8)
        return 0;
    const int slice = H + 16;
    std::int16_t* cols = pWork;
    std::int16_t* rows = pWork + slice;
    // 1. The box just left of the head.
    const TRleProjection box
        = ProjectRle(rle, head.left - H / 2 - 1, y - H / 8, head.left, y + H / 8 + 1, cols, true);
    const int bw = box.n;
    if (bw < H / 8 || bw <= 0)
        return 0;
    // 2. The cross: the columns holding ink around H/4 left of the box's right end.
    const int start = std::max(0, bw - H / 4);
    if (cols[start] <= H / 16)
        return 0;
    int lo = start;
    int hi = start;
    while (lo > 0 && cols[lo - 1] > H / 16)
        --lo;
    while (hi + 1 < bw && cols[hi + 1] > H / 16)
        ++hi;
    const int w = hi - lo + 1;
    if (w < H / 8 || w > 3 * H / 8)
        return 0;
    const int cl = box.rect.left + lo;
    const int cr = cl + w;
    const int ct = box.rect.top;
    const int cb = box.rect.bottom;
    const int ch = cb - ct;
    // 3. A dense centre, and a column profile with some shape.
    {
        const int il = cl + w / 4;
        const int ir = cr - w / 4;
        const int it = ct + ch / 3;
        const int ib = cb - ch / 3;
        if (il < ir && it < ib) {
            const int ink = rle.ColumnBlackCount(TRectXYWH { il, it, ir - il, ib - it }, nullptr);
            if (2 * ink < (ir - il) * (ib - it))
                return 0;
        }
    }
    int cmin = 0x7FFF;
    int cmax = 0;
    long sum = 0;
    for (int i = lo; i <= hi; ++i) {
        cmin = std::min<int>(cmin, cols[i]);
        cmax = std::max<int>(cmax, cols[i]);
        sum += cols[i];
    }
    const int cmean = int((sum + w / 2) / w);
    if (cmean == cmin || cmean == cmax)
        return 0;
    // 4. Points: mirror symmetry, the diagonals, the halves and the four open arms.
    const std::int16_t* cross = cols + lo;
    const TRleProjection rp = ProjectRle(rle, cl, ct, cr, cb, rows, false);
    int points = 4;
    if (IsAsymmetric(cross, w))
        points -= 2;
    if (rp.n == 0 || IsAsymmetric(rows, rp.n))
        points -= 2;
    int disagree = 0;
    for (int i = 0; i < w; ++i) {
        const int d = w > 1 ? i * (ch - 1) / (w - 1) : 0;
        const int a = ColumnRunAt(rle, cl + i, ct + d);
        const int b = ColumnRunAt(rle, cl + i, cb - 1 - d);
        if (8 * a > 3 * H || 8 * b > 3 * H)
            return 0;
        disagree += std::abs(a - b) > 5 ? 1 : 0;
    }
    if (disagree <= w / 8)
        points += 2;
    if (HalvesAgree(cross, w))
        points += 2;
    if (rp.n > 0 && HalvesAgree(rows, rp.n))
        points += 2;
    const int cx = (cl + cr) / 2;
    const int cy = (ct + cb) / 2;
    const auto arm = [&](int x, int yy, bool bRow, int limit) {
        const int gap = WhiteRunAt(rle, x, yy, bRow);
        return gap > 0 && 4 * gap < 3 * limit ? 3 : 0;
    };
    points += arm(cx, ct + ch / 6, true, w);
    points += arm(cx, cb - 1 - ch / 6, true, w);
    points += arm(cl + w / 6, cy, false, ch);
    points += arm(cr - 1 - w / 6, cy, false, ch);
    // 5.
    const int score = DoubleSharpScore(points);
    if (score > 0)
        out.Set(cl, ct, cr, cb);
    return score;
}

int FindSharpOrNatural(CRecogPage& page, const TShortRect& head, int y, int H, TShortRect& out,
    std::int16_t* pWork, const TStaffTrace& /*trace*/, int& nCode, const TStaffLineSample& first,
    bool bParenthesis)
{
    nCode = 0;
    const CRleImage& rle = page.m_rle;
    if (H < 8)
        return 0;
    const int slice = H + 16;
    std::int16_t* cols = pWork;
    std::int16_t* band = pWork + slice;
    std::int16_t* runs = pWork + 2 * slice;
    const int staffTop = TStaffTrace::TopLineY(first);
    const int staffBottom = TStaffTrace::BottomLineY(first) + 1;
    // 1. The box over the whole staff; a tall column (a barline or a stem) closes it on the left.
    const TRleProjection whole
        = ProjectRle(rle, head.left - 3 * H / 4, staffTop, head.left - 3, staffBottom, cols, true);
    if (whole.n <= 0)
        return 0;
    int left = whole.rect.left;
    for (int i = whole.n - 1; i >= 0; --i)
        if (cols[i] >= H) {
            left = whole.rect.left + i + 1;
            break;
        }
    const int right = whole.rect.right;
    // 2. The tallest stroke in the middle band.
    const TRleProjection mid = ProjectRle(rle, left, y - H / 5, right, y + H / 5 + 1, band, true);
    if (mid.n <= 0 || !(mid.nMin < mid.nMean - 2 && mid.nMax > mid.nMean + 2))
        return 0;
    const int k = FindProfileLevel(band, mid.n - 1, mid.nMax, H / 8);
    if (k < 0)
        return 0;
    const int stroke = mid.rect.left + k;
    const int l = std::max(left, stroke - H / 5);
    const int cut = ClosingParenthesisCut(band, k, mid.n, mid.rect.left, stroke + H / 5, H / 8);
    const auto measureTo = [&](int r, int nMinWidth) {
        if (l >= r)
            return 0;
        // 3. The halves above and below the row: contrast, and the accidental's ends where their
        // projections fall below the midpoint of the half's mean and its background. The halves hold a
        // sharp's beams, so its box takes in the beam ends left and right of its strokes.
        const int e = H / 5;
        int nl = r;
        int nr = l;
        for (const int by : { y - H / 4, y }) {
            const TRleProjection p = ProjectRle(rle, l, by, r, by + H / 4, band, true);
            if (p.n <= 0 || !(p.nMin < p.nMean - 1 || p.nMax > p.nMean + 1))
                return 0;
            if (2 * p.nMax < p.rect.Height())
                return 0; // 4. each band reaches half its height
            int lo = 0;
            int hi = p.n - 1;
            if (!PullEnds(band, lo, hi, (p.nMean + p.nMin + 1) / 2))
                return 0;
            nl = std::min(nl, p.rect.left + lo);
            nr = std::max(nr, p.rect.left + hi + 1);
        }
        const int width = nr - nl;
        if (width < std::max(nMinWidth, e / 8 + e / 16 + e / 4) || width > 2 * e)
            return 0;
        // 4. The column runs at the centre row.
        int runMax = 0;
        int runMin = 0;
        page.ColumnRunHeightsBridged(nl, nr, y, runs, runMax, runMin, H / 8, H / 8);
        if (runMax < H / 4 || runMax > H / 16 + H / 8 + H / 4 + H / 2)
            return 0;
        int firstAtMax = -1;
        int lastAtMax = -1;
        for (int i = 0; i < width; ++i)
            if (runs[i] >= runMax - runMax / 4) {
                if (firstAtMax < 0)
                    firstAtMax = i;
                lastAtMax = i;
            }
        bool dip = false;
        for (int i = firstAtMax; i >= 0 && i <= lastAtMax; ++i)
            dip = dip || 4 * runs[i] < 3 * runMax;
        if (!dip)
            return 0;
        // 5.
        TShortRect box;
        box.Set(nl, staffTop, nr, staffBottom);
        const int sharp = MeasureSharp(page, box, y, H, pWork + 3 * slice);
        const int natural = MeasureNatural(page, box, y, H, pWork + 3 * slice);
        const int score = ChooseSharpOrNatural(sharp, natural, nCode);
        if (score > 0)
            out = box;
        else
            nCode = 0;
        return score;
    };
    // A box that reads as neither may hold a parenthesis: it is measured again without it, for a
    // sharp that keeps a sharp's width (a natural's strokes, cut apart, read as a sharp).
    const int r = std::min(right, stroke + H / 5);
    const int score = measureTo(r, 0);
    if (score > 0 || cut >= r || !bParenthesis)
        return score;
    const TShortRect kept = out;
    const int inner = measureTo(cut, (27 * H + 50) / 100);
    if (inner > 0 && nCode == ACC_SHARP)
        return inner;
    out = kept;
    nCode = 0;
    return 0;
}

int FindFlat(CRecogPage& page, const TShortRect& head, int y, int H, TShortRect& out, std::int16_t* pWork,
    const TStaffTrace& /*trace*/, const TStaffLineSample& first)
{
    const CRleImage& rle = page.m_rle;
    if (H < 8)
        return 0;
    const int slice = H + 16;
    std::int16_t* cols = pWork;
    std::int16_t* band = pWork + slice;
    std::int16_t* runs = pWork + 2 * slice;
    const int staffTop = TStaffTrace::TopLineY(first);
    const int staffBottom = TStaffTrace::BottomLineY(first) + 1;
    // 1. The box over the whole staff, closed on the left by a tall column.
    const TRleProjection whole
        = ProjectRle(rle, head.left - H / 2, staffTop, head.left - 2, staffBottom, cols, true);
    if (whole.n <= 0)
        return 0;
    int left = whole.rect.left;
    const int right = whole.rect.right;
    if (whole.nMax >= H - 2) {
        int k = FindProfileLevel(cols, whole.n - 1, whole.nMax, 2);
        while (k >= 0 && k < whole.n && cols[k] > whole.nMean)
            ++k;
        if (k >= whole.n)
            return 0;
        left = whole.rect.left + std::max(k, 0);
    }
    // 2. The flat's stem: the tallest stroke of the upper band and the columns left of it.
    const TRleProjection upper = ProjectRle(rle, left, y - H / 2, right, y + H / 4, band, true);
    if (upper.n <= 0)
        return 0;
    int k = FindProfileLevel(band, upper.n - 1, upper.nMax, H / 8);
    if (k < 0)
        return 0;
    while (k > 0 && band[k - 1] >= upper.nMean)
        --k;
    left = upper.rect.left + k;
    // 3. The bowl: contrast, and its right end where the projection falls towards the minimum.
    const TRleProjection bowl = ProjectRle(rle, left, y - H / 4, right, y + H / 4 + 1, band, true);
    if (bowl.n <= 0 || !(bowl.nMin + 1 < bowl.nMean && bowl.nMean < bowl.nMax - 1))
        return 0;
    const int from = H / 8 + H / 32;
    const int threshold = (bowl.nMin + bowl.nMean) / 2;
    int width = from;
    while (width < bowl.n && band[width] > threshold)
        ++width;
    if (width < H / 16 || width > 3 * H / 8 || width == from)
        return 0;
    const int boxRight = left + width;
    // 4. A tall upper band, column runs of a flat's height, and a bowl that thins to the right.
    const TRleProjection top = ProjectRle(rle, left, y - H / 2, boxRight, y, band, true);
    if (top.n <= 0 || top.nMax <= H / 4)
        return 0;
    int runMax = 0;
    int runMin = 0;
    page.ColumnRunHeightsBridged(left, boxRight, y, runs, runMax, runMin, 3, H / 8);
    if (runMax < H / 4 || runMax > H / 2 + H / 4)
        return 0;
    page.ColumnRunHeights(left, boxRight, y, runs, runMax, runMin);
    for (int i = width / 2; i < width; ++i)
        if (4 * runs[i] >= 3 * runMax)
            return 0;
    bool thick = false;
    for (int i = width - width / 4; i < width; ++i)
        thick = thick || 2 * runs[i] > runMin + top.nMean;
    if (!thick)
        return 0;
    // 5.
    TShortRect box;
    box.Set(left, staffTop, boxRight, staffBottom);
    const int score = MeasureFlat(page, box, y, H, pWork + 3 * slice);
    if (score > 0)
        out = box;
    return score;
}

bool CAccidentalSearch::Run(TShortRect* pHeads, int* pCodes, int nHeads)
{
    const int n = std::clamp(nHeads, 0, kMaxHeads);
    TAccidentalHead heads[kMaxHeads];
    for (int i = 0; i < n; ++i) {
        heads[i].y = (pHeads[i].top + pHeads[i].bottom) / 2;
        heads[i].position = pCodes[i];
    }
    // Every pass either settles a head or moves an edge leftwards; the cap only guards against a
    // measurement that keeps answering differently for the same place.
    const int maxPasses = 4 * n + 4;
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool changed = false;
        // a-d. Measure the heads still looking.
        for (int i = 0; i < n; ++i) {
            TAccidentalHead& h = heads[i];
            if (!h.dirty || h.result.score > 0)
                continue;
            h.result = MeasureHead(h, pHeads[i]);
            if (h.result.score > 0) {
                h.dirty = false;
                changed = true;
            }
        }
        // e. Boxes claiming the same ink: the lower score searches again further left.
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                TAccidentalHead& a = heads[i];
                TAccidentalHead& b = heads[j];
                if (a.result.score <= 0 || b.result.score <= 0)
                    continue;
                if (RectOverlapPermille(a.result.rect, b.result.rect) < 501)
                    continue;
                int loser = i;
                if (a.result.score > b.result.score)
                    loser = j;
                else if (a.result.score == b.result.score
                    && BoxColumnMax(b.result.rect) < BoxColumnMax(a.result.rect))
                    loser = j;
                const int winner = loser == i ? j : i;
                pHeads[loser].left = heads[winner].result.rect.left;
                heads[loser].result = TAccidentalCandidate {};
                heads[loser].dirty = true;
                changed = true;
            }
        }
        // f. Neighbours within two places and five staff positions look no further right than
        // this head (or its accidental).
        for (int i = 0; i < n; ++i) {
            const bool has = heads[i].result.score > 0;
            const int edge = has ? heads[i].result.rect.left - 1 : pHeads[i].left;
            for (int j = std::max(0, i - 2); j <= std::min(n - 1, i + 2); ++j) {
                if (j == i || std::abs(heads[j].position - heads[i].position) > 5)
                    continue;
                if (has && heads[j].result.score > 0)
                    continue;
                if (pHeads[j].left > edge) {
                    pHeads[j].left = std::int16_t(edge);
                    heads[j].dirty = true;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
    bool any = false;
    for (int i = 0; i < n; ++i) {
        pCodes[i] = heads[i].result.score > 0 ? heads[i].result.code : ACC_NONE;
        if (heads[i].result.score > 0) {
            pHeads[i] = heads[i].result.rect;
            any = true;
        }
    }
    for (int i = n; i < nHeads; ++i)
        pCodes[i] = ACC_NONE;
    return any;
}

namespace {

// The search on the page: the three measurements, the second flat and the stroke check.
class CPageAccidentalSearch : public CAccidentalSearch
{
public:
    CPageAccidentalSearch(
        CRecogPage& page, std::int16_t* pWork, const TStaffTrace& trace, int H, bool bLoneHead)
        : m_page(page)
        , m_pWork(pWork)
        , m_trace(trace)
        , m_first(trace.aSample[0])
        , m_H(H)
        , m_bLoneHead(bLoneHead)
    {
    }

protected:
    TAccidentalCandidate MeasureHead(const TAccidentalHead& h, const TShortRect& rect) override
    {
        const TAccidentalCandidate plain = MeasureBare(h, rect);
        // A cautionary accidental stands in parentheses, whose strokes the shape tests take for
        // the accidental's own (the closing one and a sharp's last stroke read as a flat). Measured
        // again without the closing one, the accidental counts when an opening one stands left of
        // it; its box takes in the opening one, so that neighbours look beyond it.
        const int space = m_H / 4;
        // A lone head's slanted ink leaves its box on the left; in a chord that ink may be a
        // neighbour's, whose parenthesis is not this head's.
        const int closing = ParenthesisLeftOf(m_page.m_rle, rect.left, h.y, space, true, m_bLoneHead);
        if (closing < 0)
            return plain;
        TShortRect inner = rect;
        inner.left = std::int16_t(closing);
        TAccidentalCandidate enclosed = MeasureBare(h, inner);
        if (enclosed.score <= 0)
            return plain;
        const int opening = ParenthesisLeftOf(m_page.m_rle, enclosed.rect.left, h.y, space, false);
        // A flat whose box takes in the closing parenthesis is that parenthesis and the last stroke
        // of the accidental it closes, when that accidental stands against it, whether or not the
        // opening one stands clear of other ink.
        if (opening < 0)
            return plain.code == ACC_FLAT && plain.rect.right > closing
                    && closing - enclosed.rect.right <= space / 2
                ? enclosed
                : plain;
        enclosed.rect.left = std::int16_t(opening);
        return enclosed;
    }

    int BoxColumnMax(const TShortRect& box) override
    {
        int nMin = 0;
        int nMax = 0;
        int nMean = 0;
        m_page.m_rle.ColumnProfile(box, nMin, nMax, nMean, nullptr, m_page.m_rle.m_pColumns);
        return nMax;
    }

private:
    // The three tests left of the head and the choice between them.
    TAccidentalCandidate MeasureBare(const TAccidentalHead& h, const TShortRect& rect)
    {
        TAccidentalCandidate doubleSharp;
        doubleSharp.score = MeasureDoubleSharp(m_page, rect, h.y, m_H, doubleSharp.rect, m_pWork);
        doubleSharp.code = ACC_DOUBLE_SHARP;
        if (doubleSharp.score > 0)
            return doubleSharp;
        TAccidentalCandidate sharp;
        sharp.score = FindSharpOrNatural(
            m_page, rect, h.y, m_H, sharp.rect, m_pWork, m_trace, sharp.code, m_first, m_bLoneHead);
        TAccidentalCandidate flat;
        flat.score = FindFlat(m_page, rect, h.y, m_H, flat.rect, m_pWork, m_trace, m_first);
        flat.code = ACC_FLAT;
        if (flat.score > 0)
            JoinSecondFlat(h, rect, flat);
        // A stroke as tall as the band between the two boxes is a natural's or a sharp's.
        if (sharp.score > 0 && flat.score > 0 && flat.code == ACC_FLAT) {
            const TShortRect u = UnionShortRect(sharp.rect, flat.rect);
            const int top = flat.rect.bottom - flat.rect.Height() / 4;
            const int bottom = sharp.rect.bottom;
            if (top < bottom) {
                TShortRect band;
                band.Set(u.left, top, u.right, bottom);
                int nMin = 0;
                int nMax = 0;
                int nMean = 0;
                m_page.m_rle.ColumnProfile(band, nMin, nMax, nMean, nullptr, m_page.m_rle.m_pColumns);
                if (4 * nMax >= 3 * (bottom - top))
                    flat = TAccidentalCandidate {};
            }
        }
        if (flat.score > sharp.score)
            return flat;
        return sharp.score > 0 ? sharp : TAccidentalCandidate {};
    }

    // A second flat (or a sharp or natural) just left of the first joins it when close enough.
    void JoinSecondFlat(const TAccidentalHead& h, const TShortRect& rect, TAccidentalCandidate& flat)
    {
        TShortRect further = rect;
        further.left = std::int16_t(flat.rect.left - 1);
        const int quarter = flat.rect.Width() / 4;
        TAccidentalCandidate second;
        second.score = FindFlat(m_page, further, h.y, m_H, second.rect, m_pWork, m_trace, m_first);
        if (second.score > 0 && flat.rect.left - second.rect.right <= quarter) {
            flat.code = ACC_DOUBLE_FLAT;
            flat.score = std::max(flat.score, second.score);
            flat.rect = UnionShortRect(flat.rect, second.rect);
            return;
        }
        TAccidentalCandidate other;
        other.score = FindSharpOrNatural(
            m_page, further, h.y, m_H, other.rect, m_pWork, m_trace, other.code, m_first);
        if (other.score > 0 && flat.rect.left - other.rect.right <= quarter) {
            flat.score = (flat.score + other.score) / 2;
            flat.rect = UnionShortRect(flat.rect, other.rect);
        }
    }

    CRecogPage& m_page;
    std::int16_t* m_pWork;
    const TStaffTrace& m_trace;
    const TStaffLineSample m_first;
    const int m_H;
    const bool m_bLoneHead;
};

} // namespace

bool CRecogPage::FindAccidentals(
    TShortRect* pHeads, int* pCodes, int nHeads, std::int16_t* pWork, const TStaffTrace& trace)
{
    if (!pHeads || !pCodes || !pWork || nHeads <= 0)
        return false;
    const TStaffLineSample& first = trace.aSample[0];
    const int H = TStaffTrace::BottomLineY(first) - TStaffTrace::TopLineY(first);
    CPageAccidentalSearch search(*this, pWork, trace, H, nHeads == 1);
    return search.Run(pHeads, pCodes, nHeads);
}

} // namespace qm
