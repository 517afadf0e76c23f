// Note heads beside a stem: the head's width from the column projection beside the stem, then a
// hollow-head and a solid-head measurement with the fuzzy head tables, and the note-head net's
// word on a head that passed as hollow.
#include "recognition/detect/locnote.h"

#include "recognition/analysis/fuzzyfeatures.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace qm {

void TColumnInkMemo::SetWindow(const CRleImage& rle, int top, int bottom)
{
    m_pRle = &rle;
    m_bReadable = rle.m_pColumns != nullptr;
    m_nTop = std::clamp(top, 0, std::max(0, rle.GetHeight()));
    m_nRows = std::max(0, std::min(bottom, rle.GetHeight()) - m_nTop);
    const std::size_t width = std::size_t(std::max(0, rle.GetWidth()));
    m_columnAt.assign(width, -1);
    m_counts.clear();
    m_counts.reserve(width * std::size_t(m_nRows + 1));
}

void TColumnInkMemo::SetWindowAround(const CRleImage& rle, int top, int bottom)
{
    const int margin = std::max(16, 2 * (bottom - top));
    SetWindow(rle, top - margin, bottom + margin);
}

std::int32_t TColumnInkMemo::ReadColumn(int x)
{
    const std::int32_t at = std::int32_t(m_counts.size());
    m_columnAt[std::size_t(x)] = at;
    m_counts.resize(m_counts.size() + std::size_t(m_nRows) + 1);
    FillRunningColumnCounts(
        m_pRle->FindColumnRecord(x, m_pRle->m_pColumns), m_nTop, m_nRows, m_counts.data() + at);
    return at;
}

namespace {

constexpr int kNoteheadSolidClass = 170;
constexpr int kNoteheadRejectClass = 171;
constexpr double kHollowFirstStageAccept = 0.75;
constexpr double kHollowAccept = 0.9;
constexpr double kSolidAccept = 0.85;

int RoundedMean(const std::int16_t* p, int n)
{
    if (n <= 0)
        return 0;
    long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += p[i];
    return int((sum + n / 2) / n);
}

// Column i of the projection counted from the stem side.
inline int FromStem(int i, int n, int nSide)
{
    return nSide ? n - 1 - i : i;
}

int InkOf(const CRleImage& rle, int left, int top, int right, int bottom)
{
    if (left >= right || top >= bottom)
        return 0;
    return rle.ColumnBlackCount(TRectXYWH { left, top, right - left, bottom - top }, nullptr);
}

// Black runs of row y (its record given) that meet [left, right), clipped to the page.
int RunsInRow(const CRleImage& rle, int y, const std::int16_t* pRecord, int left, int right)
{
    const int from = std::max(left, 0);
    const int to = std::min(right, rle.GetWidth());
    if (!pRecord || y < 0 || y >= rle.GetHeight() || from >= to)
        return 0;
    const std::int16_t* p = RunPairs(pRecord);
    const int n = RunPairCount(pRecord);
    // The first run ending beyond from, then the runs starting before to.
    int runs = 0;
    for (int k = FirstRunEndingAfter(p, 0, n, from); k < n && p[2 * k] < to; ++k)
        ++runs;
    return runs;
}

} // namespace

namespace {

// The projection read from the stem side, the side fixed for the compiler.
template <bool kLeftOfStem> struct TFromStem
{
    const std::int16_t* p;
    int n;
    int operator()(int i) const { return kLeftOfStem ? p[n - 1 - i] : p[i]; }
};

template <typename TColumn> int WidthByRuns(const TColumn& at, int n, int c, int a, int b)
{
    const int f = std::min((b + 1) / 2 + 1, c);
    int i = (b + 2) / 4;
    while (i < n && at(i) >= f)
        ++i;
    const int result = i;
    if (3 * result < 4 * a)
        return result;
    // Columns j - 3 .. j + 3 beside column j: the last j leaves three columns after it.
    const int last = std::min(n - 4, (5 * a + 2) / 4);
    for (int j = (3 * a + 2) / 4; j <= last; ++j) {
        const int v = at(j);
        int lower = 0;
        int higher = 0;
        for (int k = std::max(-3, -j); k <= 3; ++k) {
            if (k == 0)
                continue;
            const int w = at(j + k);
            if (w - v > 3)
                ++lower;
            else if (v - w > 3)
                ++higher;
        }
        if (lower > higher)
            return j + 1;
    }
    return result;
}

template <typename TColumn> int WidthByDips(const TColumn& at, int n, int c, int a)
{
    int remembered = -1;
    int end = n;
    bool wasHigh = at(0) >= c - 1;
    for (int i = 1; i < n; ++i) {
        const bool high = at(i) >= c - 1;
        if (wasHigh && !high) {
            if (remembered < 0) {
                remembered = i;
            } else if (5 * i >= 3 * a + 3) {
                end = i;
                break;
            }
        }
        wasHigh = high;
    }
    int result = remembered;
    if (remembered < 0 || std::abs(end - a) + 1 < std::abs(remembered - a))
        result = end;
    if (2 * result < 3 * a - 1)
        return result;
    for (int i = (3 * a + 2) / 4; i + 1 < n; ++i) {
        if (at(i + 1) > at(i))
            return i + 1;
    }
    return result;
}

} // namespace

int EstimateHeadWidthByRuns(const std::int16_t* p, int n, int a, int b, int nSide)
{
    if (n <= 0)
        return 0;
    const int c = RoundedMean(p, n);
    return nSide ? WidthByRuns(TFromStem<true> { p, n }, n, c, a, b)
                 : WidthByRuns(TFromStem<false> { p, n }, n, c, a, b);
}

int EstimateHeadWidthByDips(const std::int16_t* p, int n, int a, int nSide)
{
    if (n <= 0)
        return 0;
    const int c = RoundedMean(p, n);
    return nSide ? WidthByDips(TFromStem<true> { p, n }, n, c, a)
                 : WidthByDips(TFromStem<false> { p, n }, n, c, a);
}

namespace {

// Which two-column mean of the projection beside a stem the width estimates read. The head tests
// always read the chained one.
enum class EWidthReading {
    // Each column averaged with its left neighbour as already averaged.
    Chained,
    // Each column averaged with its left neighbour as counted. The chained mean trails the ink by
    // a column and, rounding down at every step, stays a count under a head's full height: it
    // draws the far edge of a head left of its stem towards the stem, and it fills the dip between
    // two heads a second apart, which then read as one wide head.
    Pairwise,
};

// Steps 1 to 3 of the head search beside a stem: the anchor stretched away from the stem, its
// column projection smoothed over two columns, and the three width estimates.
struct TBesideStemProjection
{
    CRect region;
    std::int16_t* p = nullptr; // the chained mean, which the head tests read
    const std::int16_t* widths = nullptr; // the mean the width estimates read
    int n = 0;
    int e[3] = {};
    bool hollowKnown = true; // e[1] was estimated
};

// With bSolidFirst, e[2] is left out and e[1] is estimated only where e[0] needs it. The column
// counts of the region are kept in counts for the other reading of the same anchor: taken from
// there when it holds them, else counted and noted there.
bool ProjectBesideStem(const CRleImage& rle, int nSide, const CRect& anchor, const TLocStaveParams& params,
    TColumnInkMemo* pMemo, EWidthReading reading, TBesideStemProjection& out,
    std::vector<std::int16_t>& counts, bool bSolidFirst = false)
{
    // 1. The anchor stretched away from the stem.
    const int w = anchor.Width();
    CRect& region = out.region;
    region = anchor;
    if (nSide)
        region.left = std::max(0, anchor.left - 3 * w / 4);
    else
        region.right = std::min(rle.GetWidth() - 1, anchor.right + 3 * w / 4);
    region.top = std::max(0, region.top);
    region.bottom = std::min(rle.GetHeight(), region.bottom);
    const int n = region.Width();
    out.n = n;
    if (n <= 0 || region.Height() <= 0)
        return false;
    // 2. Its column projection, smoothed over two columns.
    std::int16_t* p = GetStaveTraceBuffer(params, 4);
    out.p = p;
    TShortRect box;
    box.Set(region.left, region.top, region.right, region.bottom);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    if (counts.size() == std::size_t(n)) {
        std::copy(counts.begin(), counts.end(), p);
    } else {
        // Columns beyond the page's edge hold no ink.
        std::fill(p, p + n, std::int16_t(0));
        const int inLeft = std::max<int>(box.left, 0);
        box.left = std::int16_t(inLeft);
        box.right = std::int16_t(std::min<int>(box.right, rle.GetWidth()));
        std::int16_t* const pInside = p + (inLeft - region.left);
        if (!box.IsEmpty() && pMemo && pMemo->Covers(rle, box.top, box.bottom)) {
            for (int x = box.left; x < box.right; ++x)
                pInside[x - box.left] = std::int16_t(pMemo->Count(x, box.top, box.bottom));
        } else if (!box.IsEmpty())
            rle.ColumnProfile(box, nMin, nMax, nMean, pInside, rle.m_pColumns);
        counts.assign(p, p + n);
    }
    const std::int16_t* widths = p;
    if (reading == EWidthReading::Pairwise) {
        thread_local std::vector<std::int16_t> pairwise;
        pairwise.assign(p, p + n);
        for (int i = n - 1; i > 0; --i)
            pairwise[std::size_t(i)]
                = std::int16_t((pairwise[std::size_t(i)] + pairwise[std::size_t(i - 1)]) / 2);
        widths = pairwise.data();
    }
    for (int i = 1; i < n; ++i)
        p[i] = std::int16_t((p[i] + p[i - 1]) / 2);
    out.widths = widths;

    // 3. Three width estimates.
    const int S = params.nSolidHeadWidth.nMean;
    const int h = anchor.Height();
    const int m = std::min(S, n);
    const std::int16_t* pStemEnd = nSide ? widths + (n - m) : widths;
    int* e = out.e;
    if (!bSolidFirst)
        e[2] = m > 0 ? EstimateHeadWidthByRuns(pStemEnd, m, (2 * S + 2) / 4, (3 * h + 2) / 4, nSide) : 0;
    e[0] = EstimateHeadWidthByRuns(widths, n, S, h, nSide);
    if (e[0] <= w / 2 || e[0] > (3 * w - 1) / 2 + 1) {
        e[0] = e[1] = EstimateHeadWidthByDips(widths, n, params.nHollowHeadWidth.nMean, nSide);
    } else if (bSolidFirst) {
        out.hollowKnown = false;
    } else {
        e[1] = EstimateHeadWidthByDips(widths, n, params.nHollowHeadWidth.nMean, nSide);
        if (e[0] == -1)
            e[0] = e[1];
    }
    return true;
}

// A head of the given width in the anchor, its far edge away from the stem side, kept inside the
// projected region.
CRect HeadOfWidth(const CRect& anchor, const CRect& region, int nSide, int width)
{
    CRect head = anchor;
    if (nSide)
        head.left = anchor.right - width;
    else
        head.right = anchor.left + width;
    head.left = std::max(head.left, int(region.left));
    head.right = std::min(head.right, int(region.right));
    return head;
}

} // namespace

int TLocNote::FindHeadBesideStem(
    int nSide, int nStaffPosition, const CRect& anchor, const TLocStaveParams& params, TColumnInkMemo* pMemo)
{
    nTaken = 0;
    nLeftOfStem = nSide;
    nPosition = nStaffPosition;
    const CRleImage* pRle = pPage ? pPage->GetRleImage() : nullptr;
    if (!pRle || !params.trace || anchor.Width() <= 0 || anchor.Height() <= 0)
        return 0;
    TColumnInkMemo* const memo = pMemo ? pMemo : params.inkMemo;
    const int w = anchor.Width();
    const int S = params.nSolidHeadWidth.nMean;
    const int h = anchor.Height();
    std::vector<std::int16_t> counts;
    const auto search = [&](EWidthReading reading) {
        TBesideStemProjection projection;
        if (!ProjectBesideStem(*pRle, nSide, anchor, params, memo, reading, projection, counts))
            return;
        const CRect& region = projection.region;
        const std::int16_t* p = projection.p;
        const int* e = projection.e;
        // The head: the anchor with its far edge e columns from the stem side.
        const auto takeWidth = [&](int width) { head = HeadOfWidth(anchor, region, nSide, width); };
        const auto projectionOfHead = [&]() { return p + (head.left - region.left); };

        // 4. The estimates in turn, the solid reading last.
        for (int i = 2; i >= 0 && !nTaken; --i) {
            const int r = i == 2 ? (2 * S + 2) / 4 : w;
            if (!(r / 2 < e[i] && e[i] <= (3 * r - 1) / 2 + 1))
                continue;
            takeWidth(e[i]);
            if (i == 1) {
                nTaken = MeasureHollowHead(projectionOfHead(), params, &nHollowFirstStage);
            } else if (i == 0) {
                nFilled = 1;
                nTaken = MeasureSolidHead(projectionOfHead(), dScore, params, memo);
                if (!nTaken)
                    nFilled = 0;
            }
        }
        // 5. A wide gap between the two readings: the narrower as a hollow head.
        if (!nTaken && h / 6 < e[1] - e[0] && e[0] > 0) {
            takeWidth(e[0]);
            nTaken = MeasureHollowHead(projectionOfHead(), params, nullptr);
        }
    };
    search(EWidthReading::Chained);
    // A head whose width the chained mean misreads is measured again at the pairwise mean's.
    if (!nTaken)
        search(EWidthReading::Pairwise);
    // 6. The note-head net decides on a hollow head when the record asks for it.
    if (nTaken && !nFilled && anCheck[0]) {
        prodigy::Prodigy* pNets = pPage->GetNets();
        const TRectXYWH square = SquareAroundRect(CRectToXYWH(head), params.trace->nSpacing);
        if (pNets) {
            const int code
                = pNets->ClassifyNotehead(prodigy::TRect { square.x, square.y, square.width, square.height })
                      .code;
            if (code == kNoteheadSolidClass)
                nFilled = 1;
            else if (code == kNoteheadRejectClass)
                nTaken = 0;
        }
    }
    return nTaken;
}

int TLocNote::FindFilledHeadBesideStem(
    int nSide, int nStaffPosition, const CRect& anchor, const TLocStaveParams& params, TColumnInkMemo* pMemo)
{
    const CRleImage* pRle = pPage ? pPage->GetRleImage() : nullptr;
    // The net's word needs the full search; anchors reaching past the page's edge keep to it too.
    if (anCheck[0] || !pRle || anchor.left < 0 || anchor.top < 0 || anchor.right > pRle->GetWidth()
        || anchor.bottom > pRle->GetHeight()) {
        return FindHeadBesideStem(nSide, nStaffPosition, anchor, params, pMemo) && nFilled ? 1 : 0;
    }
    nTaken = 0;
    nFilled = 0;
    nLeftOfStem = nSide;
    nPosition = nStaffPosition;
    if (!params.trace || anchor.Width() <= 0 || anchor.Height() <= 0)
        return 0;
    TColumnInkMemo* const memo = pMemo ? pMemo : params.inkMemo;
    const int w = anchor.Width();
    const auto inRange = [&](int width) { return w / 2 < width && width <= (3 * w - 1) / 2 + 1; };
    // Whether the full search at these widths takes a filled head: only from the solid reading,
    // and only when the hollow reading before it failed; the solid one, which mostly fails early,
    // is asked first.
    std::vector<std::int16_t> counts;
    const auto filledIn = [&](EWidthReading reading) {
        TBesideStemProjection projection;
        if (!ProjectBesideStem(*pRle, nSide, anchor, params, memo, reading, projection, counts, true))
            return false;
        const CRect& region = projection.region;
        int* e = projection.e;
        const auto takeWidth = [&](int width) { head = HeadOfWidth(anchor, region, nSide, width); };
        if (!inRange(e[0]))
            return false;
        takeWidth(e[0]);
        double solid = 0.0;
        if (!MeasureSolidHead(projection.p + (head.left - region.left), solid, params, memo, true))
            return false;
        if (!projection.hollowKnown)
            e[1] = EstimateHeadWidthByDips(
                projection.widths, projection.n, params.nHollowHeadWidth.nMean, nSide);
        if (inRange(e[1])) {
            takeWidth(e[1]);
            if (MeasureHollowHead(projection.p + (head.left - region.left), params, nullptr))
                return false;
            takeWidth(e[0]);
        }
        dScore = solid;
        return true;
    };
    if (!filledIn(EWidthReading::Chained)) {
        // The full search reads the pairwise widths only where the chained ones found no head at
        // all, which only the full search can tell.
        if (!filledIn(EWidthReading::Pairwise))
            return 0;
        return FindHeadBesideStem(nSide, nStaffPosition, anchor, params, pMemo) && nFilled ? 1 : 0;
    }
    nTaken = 1;
    nFilled = 1;
    return 1;
}

int TLocNote::MeasureHollowHead(const std::int16_t* p, const TLocStaveParams& params, int* pFirstStage)
{
    dScore = 0.0;
    const CRleImage* pRle = pPage ? pPage->GetRleImage() : nullptr;
    const int W = head.Width();
    const int H = head.Height();
    const int hollowWidth = params.nHollowHeadWidth.nMean;
    if (!pRle || !params.trace || W <= 1 || H <= 1 || hollowWidth <= 1)
        return 0;
    const CRleImage& rle = *pRle;
    TFuzzyFeature f[kHollowHeadFeatures + 1];
    std::copy(std::begin(kHollowHeadTable), std::end(kHollowHeadTable), f);

    // 0-2. Width, ink per column (less a crossing staff line) and the balance of the halves.
    f[0].value = double(W) / hollowWidth;
    const int first = W / 8;
    const int last = W - W / 8; // exclusive
    const int cols = std::max(1, last - first);
    long sum = 0;
    for (int i = first; i < last; ++i)
        sum += p[i];
    if ((nPosition & 1) == 0)
        sum = std::max(0L, sum - long(cols) * ((params.trace->nLineThickness + 3) / 10));
    f[1].value = double((sum + cols / 2) / cols) / H;
    const int middle = (first + last) / 2;
    long leftSum = 0;
    long rightSum = 0;
    for (int i = first; i < middle; ++i)
        leftSum += p[i];
    for (int i = middle; i < last; ++i)
        rightSum += p[i];
    const double leftMean = middle > first ? double(leftSum) / (middle - first) : 0.0;
    const double rightMean = last > middle ? double(rightSum) / (last - middle) : 0.0;
    f[2].value = (leftMean <= 0.0 || rightMean <= 0.0)
        ? 0.0
        : std::min(leftMean, rightMean) / std::max(leftMean, rightMean);

    // 3. Rows whose outline run leaves the head on the far side or runs solid to the centre.
    const int centreX = (head.left + head.right) / 2;
    const int probeX = nLeftOfStem ? head.right - 1 - W / 5 : head.left + W / 5;
    int escapes = 0;
    const std::int16_t* pRow = head.top < head.bottom ? rle.FindRowRecord(head.top, rle.m_pRows) : nullptr;
    for (int y = head.top; y < head.bottom; pRow = rle.NextRowRecord(pRow, y), ++y) {
        int start = probeX;
        int end = 0;
        if (rle.GetRunInRowRecord(start, end, y, pRow) != 0)
            continue;
        const bool leaves = nLeftOfStem ? start < head.left - 2 : end > head.right + 2;
        const bool solid = nLeftOfStem ? start <= centreX : end > centreX;
        if (leaves || solid)
            ++escapes;
    }
    f[3].value = double(escapes) / H;
    const double firstStage = FuzzyTrapezoidScore(f, kHollowHeadFirstStage + 1);
    dScore = firstStage;
    if (firstStage < kHollowFirstStageAccept)
        return 0;
    if (pFirstStage)
        *pFirstStage = 1;
    // The first stage wrote its result over feature 4.
    std::copy(std::begin(kHollowHeadTable) + kHollowHeadFirstStage, std::end(kHollowHeadTable),
        f + kHollowHeadFirstStage);

    // 5. The hole, followed column by column from the first column 3 inside the head where the
    // head's middle rows hold a gap, and the outline closing it: in each column the start of the
    // ink above the gap and the end of the ink below it. A head on a line has the line across
    // its hole: the outline reaches over a thin stroke to the ink beyond the white under or
    // over it.
    std::int16_t* outline = GetStaveTraceBuffer(params, 5);
    const bool onLine = (nPosition & 1) == 0;
    // One staff line's thickness: the trace holds the lines' summed thickness.
    const int lineThickness
        = std::max(1, params.trace->nLineThickness / std::max(1, int(params.trace->aSample[0].nLines)));
    // The white run holding a row of [from, to) that lies inside the head's rows.
    const auto gapIn = [&](int x, int from, int to, int& gapTop, int& gapBottom, int& top, int& bottom) {
        const std::int16_t* pColumn = rle.FindColumnRecord(x, rle.m_pColumns);
        for (int y = from; y < to; ++y) {
            int gapStart = y;
            int gapEnd = 0;
            if (rle.GetRunInColumnRecord(x, gapStart, gapEnd, pColumn) == 1 && gapStart >= head.top
                && gapEnd <= head.bottom) {
                gapTop = gapStart;
                gapBottom = gapEnd;
                int inkStart = gapStart - 1;
                int inkEnd = 0;
                rle.GetRunInColumnRecord(x, inkStart, inkEnd, pColumn);
                if (onLine && inkEnd - inkStart <= lineThickness + 1 && inkStart > head.top) {
                    int whiteStart = inkStart - 1;
                    int whiteEnd = 0;
                    if (rle.GetRunInColumnRecord(x, whiteStart, whiteEnd, pColumn) == 1
                        && whiteStart >= head.top) {
                        inkStart = whiteStart - 1;
                        rle.GetRunInColumnRecord(x, inkStart, inkEnd, pColumn);
                    }
                }
                top = inkStart;
                inkStart = gapEnd;
                rle.GetRunInColumnRecord(x, inkStart, inkEnd, pColumn);
                if (onLine && inkEnd - inkStart <= lineThickness + 1 && inkEnd < head.bottom) {
                    int whiteStart = inkEnd;
                    int whiteEnd = 0;
                    if (rle.GetRunInColumnRecord(x, whiteStart, whiteEnd, pColumn) == 1
                        && whiteEnd <= head.bottom) {
                        inkStart = whiteEnd;
                        rle.GetRunInColumnRecord(x, inkStart, inkEnd, pColumn);
                    }
                }
                bottom = inkEnd;
                return true;
            }
            y = std::max(y, gapEnd - 1);
        }
        return false;
    };
    // Whether any row of [from, to) is white.
    const auto whiteIn = [&](int x, int from, int to) {
        const std::int16_t* pColumn = rle.FindColumnRecord(x, rle.m_pColumns);
        for (int y = from; y < to; ++y) {
            int runStart = y;
            int runEnd = 0;
            if (rle.GetRunInColumnRecord(x, runStart, runEnd, pColumn) == 1)
                return true;
            y = std::max(y, runEnd - 1);
        }
        return false;
    };
    const int startRow = head.top + H / 4;
    const int endRow = std::max(head.bottom - H / 4, startRow + 1);
    int x0 = head.left + 3;
    int gap0[2] = { -1, -1 };
    int top0 = -1;
    int bottom0 = -1;
    while (x0 < head.right - 3 && !gapIn(x0, startRow, endRow, gap0[0], gap0[1], top0, bottom0))
        ++x0;
    if (x0 >= head.right - 3) {
        dScore = 0.0;
        return 0;
    }
    // The columns left of the start are written backwards from its slot, then moved to the front.
    const int slot = x0 - head.left + 2;
    outline[2 * slot] = std::int16_t(top0);
    outline[2 * slot + 1] = std::int16_t(bottom0);
    int front = slot;
    int traced = 1;
    // A hole still open in the column beyond the far edge, or two columns beyond the stem-side
    // edge (whose next column the stem may cover), is the white between two strokes, not a
    // head's hole.
    const int leftCheck = head.left - (nLeftOfStem ? 1 : 2);
    const int rightCheck = head.right + (nLeftOfStem ? 1 : 0);
    bool open = false;
    for (int dir = 1; dir >= -1 && !open; dir -= 2) {
        int gap[2] = { gap0[0], gap0[1] };
        int top = top0;
        int bottom = bottom0;
        for (int x = x0 + dir; dir > 0 ? x <= rightCheck : x >= leftCheck; x += dir) {
            int gapTop = -1;
            int gapBottom = -1;
            if (gapIn(x, gap[0], gap[1], gapTop, gapBottom, top, bottom)) {
                if (x == leftCheck || x == rightCheck) {
                    open = true;
                    break;
                }
                gap[0] = gapTop;
                gap[1] = gapBottom;
            } else if (whiteIn(x, gap[0], gap[1])) {
                open = true; // the gap runs out of the head's rows
                break;
            } else if (!onLine || x < head.left + 3 || x >= head.right - 3) {
                break; // the hole closes
            }
            // A head on a line keeps the last outline where the line closes the gap.
            if (x < head.left || x >= head.right)
                continue;
            if (dir > 0) {
                outline[2 * (slot + traced)] = std::int16_t(top);
                outline[2 * (slot + traced) + 1] = std::int16_t(bottom);
                ++traced;
            } else {
                --front;
                outline[2 * front] = std::int16_t(top);
                outline[2 * front + 1] = std::int16_t(bottom);
            }
        }
    }
    if (open) {
        dScore = 0.0;
        return 0;
    }
    traced += slot - front;
    std::copy(outline + 2 * front, outline + 2 * (front + traced), outline);
    // 6. The outline closing the hole reaches the head's top and bottom, within 2 pixels and a
    // staff line the head may touch; an outline reaching further out belongs to a neighbour.
    const int reach = 2 + lineThickness;
    int touching = 0;
    for (int i = 0; i < traced; ++i) {
        touching += std::abs(outline[2 * i] - head.top) <= reach ? 1 : 0;
        touching += std::abs(head.bottom - outline[2 * i + 1]) <= reach ? 1 : 0;
    }
    double closed = (touching / 2.0) / W;
    if (onLine)
        closed = std::min(0.95, (touching / 2.0 + (W + 4) / 8) / W);
    f[4].value = closed;
    // 7. The outline's top rises and its bottom falls towards their apex, then turn back.
    const auto trend = [&](int k, int sign) {
        // The outline's apex: its highest top (lowest bottom), the first one from the far side.
        const auto at = [&](int i) { return outline[2 * (nLeftOfStem ? i : traced - 1 - i) + k]; };
        int apex = 0;
        for (int i = 1; i < traced; ++i)
            if (sign * (at(apex) - at(i)) > 0)
                apex = i;
        int votesFor = 0;
        int votesAgainst = 0;
        int defects = 0;
        for (int i = 0; i < traced; ++i) {
            const int v = at(i);
            const int edgeDistance = k == 0 ? v - head.top : head.bottom - v;
            if (8 * edgeDistance > 3 * H)
                ++defects;
            if (i == 0)
                continue;
            const int move = sign * (at(i - 1) - v); // outward moves are positive
            const int towards = i <= apex ? move : -move;
            if (towards > 0)
                votesFor += towards;
            else
                votesAgainst -= towards;
        }
        return (votesFor - votesAgainst - 1.5 * defects) / H;
    };
    f[5].value = trend(0, 1);
    f[6].value = trend(1, -1);
    dScore = FuzzyTrapezoidScore(f, kHollowHeadFeatures + 1);
    if (dScore <= kHollowAccept)
        return 0;
    nFilled = 0;
    return 1;
}

int TLocNote::MeasureSolidHead(const std::int16_t* p, double& dResult, const TLocStaveParams& params,
    TColumnInkMemo* pMemo, bool bVerdictOnly)
{
    dResult = 0.0;
    const CRleImage* pRle = pPage ? pPage->GetRleImage() : nullptr;
    const int W = head.Width();
    const int H = head.Height();
    if (!pRle || W < 3 || H < 1)
        return 0;
    const CRleImage& rle = *pRle;
    // 1. Black all over: a solid head at once; less than half black: none.
    long ink = 0;
    for (int i = 1; i <= W - 2; ++i)
        ink += p[i];
    const long area = long(W - 2) * H;
    if (ink * 1000 > 975 * area) {
        dResult = 1.0;
        return 1;
    }
    if (2 * ink < area)
        return 0;
    // 2. Too narrow.
    const int staffHeight = params.staffHeight;
    if (4 * W < 3 * H || W < staffHeight / 6)
        return 0;
    TFuzzyFeature f[kSolidHeadFeatures + 1];
    std::copy(std::begin(kSolidHeadTable), std::end(kSolidHeadTable), f);
    // 3. Width.
    const int S = std::max(1, params.nSolidHeadWidth.nMean);
    if (W < staffHeight / 4) {
        const int d = staffHeight / 4 + S - W - 1;
        f[0].value = d > 0 ? double(W) / d : 0.0;
    } else {
        f[0].value = double(W) / S;
    }
    // 4. The column profile rises from both edges towards the centre.
    const int c = W / 2;
    int moves = 0;
    for (int i = 0; i < c; ++i)
        moves += p[i + 1] > p[i] ? 1 : (p[i + 1] < p[i] ? -1 : 0);
    for (int i = W - 1; i > c; --i)
        moves += p[i - 1] > p[i] ? 1 : (p[i - 1] < p[i] ? -1 : 0);
    f[1].value = double(moves) / W;
    // 6-7. Fill of the inner box and of the core.
    const int inset = W / 4;
    const int innerArea = (W - 2 * inset) * H;
    const int coreTop = head.top + 2 * (H / 8);
    const int coreBottom = head.bottom - (2 * (H / 8) + 1);
    const int coreArea = (W - 2 * inset) * (coreBottom - coreTop);
    // The core's rows split the inner box in three: inside the page both are counted in one pass.
    long innerInk = 0;
    long coreInk = 0;
    const int innerWidth = W - 2 * inset;
    const int edges[4] = { head.top, coreTop, coreBottom, head.bottom };
    constexpr int kStripColumns = 64;
    std::int16_t strips[3][kStripColumns];
    std::int16_t* const profiles[3] = { strips[0], strips[1], strips[2] };
    const int innerLeft = head.left + inset;
    if (pMemo && innerWidth > 0 && innerLeft >= 0 && innerLeft + innerWidth <= rle.GetWidth()
        && pMemo->Covers(rle, head.top, head.bottom)) {
        for (int x = innerLeft; x < innerLeft + innerWidth; ++x) {
            if (innerArea > 0)
                innerInk += pMemo->Count(x, head.top, head.bottom);
            if (coreArea > 0)
                coreInk += pMemo->Count(x, coreTop, coreBottom);
        }
    } else if (innerArea > 0 && coreArea > 0 && innerWidth <= kStripColumns
        && rle.ColumnBandProfiles(head.left + inset, innerWidth, edges, 3, profiles)) {
        for (int i = 0; i < innerWidth; ++i) {
            innerInk += profiles[0][i] + profiles[1][i] + profiles[2][i];
            coreInk += profiles[1][i];
        }
    } else {
        if (innerArea > 0)
            innerInk = InkOf(rle, head.left + inset, head.top, head.right - inset, head.bottom);
        if (coreArea > 0)
            coreInk = InkOf(rle, head.left + inset, coreTop, head.right - inset, coreBottom);
    }
    f[3].value = innerArea > 0 ? double(innerInk) / innerArea : 0.0;
    f[4].value = coreArea > 0 ? double(coreInk) / coreArea : 0.0;
    // Given up once even full marks on the features left would miss the bar.
    bool known[kSolidHeadFeatures] = { true, true, false, true, true, false, false };
    if (bVerdictOnly && FuzzyScoreCeiling(f, kSolidHeadFeatures + 1, known) <= kSolidAccept)
        return 0;
    // 5. The row profile of the narrowed head rises to the split row and falls after it.
    std::int16_t* rows = GetStaveTraceBuffer(params, 5);
    const int cut = (H + 5) / 8;
    TShortRect band;
    band.Set(head.left, head.top + cut, head.right, head.bottom - cut);
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    int good = 0;
    int bad = 0;
    if (!band.IsEmpty()) {
        // Rows and columns beyond the page's edge hold no ink.
        const int n = band.Height();
        std::fill(rows, rows + n, std::int16_t(0));
        TShortRect inside;
        inside.Set(std::max<int>(band.left, 0), std::max<int>(band.top, 0),
            std::min<int>(band.right, rle.GetWidth()), std::min<int>(band.bottom, rle.GetHeight()));
        if (!inside.IsEmpty())
            rle.RowProfile(inside, nMin, nMax, nMean, rows + (inside.top - band.top), rle.m_pRows);
        const int split
            = nLeftOfStem ? (head.bottom - 3 * H / 8) - band.top : (head.top + 3 * H / 8) - band.top;
        const int middleRow = (head.top + head.bottom) / 2 - band.top;
        for (int i = 1; i < n; ++i) {
            const int d = rows[i] - rows[i - 1];
            if (d == 0)
                continue;
            const bool before = i <= split;
            const bool isGood = before ? d > 0 : d < 0;
            if (isGood) {
                ++good;
            } else {
                const bool between = (i > std::min(split, middleRow) && i <= std::max(split, middleRow));
                if (!between)
                    ++bad;
            }
        }
    }
    if (bad < 3)
        good += 3 - bad;
    f[2].value = double(good - 2 * bad) / H;
    // 8. Tall columns standing out of the widened head (a stem or a barline through it) and rows
    // crossed by more than two runs.
    int stray = 0;
    {
        CRect wide(head.left - W / 8, head.top - H / 2, head.right + W / 8, head.bottom + H / 2);
        rle.ClipRect(wide);
        TShortRect r;
        r.Set(wide.left, wide.top, wide.right, wide.bottom);
        if (!r.IsEmpty()) {
            if (pMemo && pMemo->Covers(rle, r.top, r.bottom)) {
                for (int x = r.left; x < r.right; ++x)
                    rows[x - r.left] = std::int16_t(pMemo->Count(x, r.top, r.bottom));
            } else {
                rle.ColumnProfile(r, nMin, nMax, nMean, rows, rle.m_pColumns);
            }
            // Walked from the stem side, so the stem itself starts no stretch.
            const int rh = r.Height();
            const int nw = r.Width();
            bool inStretch = false;
            for (int i = 0; i < nw; ++i) {
                const auto at = [&](int k) { return int(rows[FromStem(k, nw, nLeftOfStem)]); };
                const bool tall = 8 * at(i) >= 7 * rh;
                if (tall && !inStretch && i >= 2 && 2 * at(i) - (at(i - 1) + at(i - 2)) > H)
                    stray += 2;
                inStretch = tall;
            }
        }
        const std::int16_t* pRow
            = head.top < head.bottom ? rle.FindRowRecord(head.top, rle.m_pRows) : nullptr;
        for (int y = head.top; y < head.bottom; pRow = rle.NextRowRecord(pRow, y), ++y)
            stray += RunsInRow(rle, y, pRow, head.left, head.right) > 2 ? 1 : 0;
    }
    f[5].value = stray;
    known[2] = known[5] = true;
    if (bVerdictOnly && FuzzyScoreCeiling(f, kSolidHeadFeatures + 1, known) <= kSolidAccept)
        return 0;
    // 9. The stem-side edge: rows white or stopping short a quarter inside it, columns split.
    int defects = 0;
    // Rows of the middle half only: a rounded head leaves its edge at the top and the bottom.
    const int edgeX = nLeftOfStem ? head.right - 1 - W / 4 : head.left + W / 4;
    const std::int16_t* pEdgeRow
        = head.top + H / 4 < head.bottom - H / 4 ? rle.FindRowRecord(head.top + H / 4, rle.m_pRows) : nullptr;
    for (int y = head.top + H / 4; y < head.bottom - H / 4; pEdgeRow = rle.NextRowRecord(pEdgeRow, y), ++y) {
        int start = edgeX;
        int end = 0;
        if (rle.GetRunInRowRecord(start, end, y, pEdgeRow) != 0)
            ++defects;
        else if (nLeftOfStem ? end < head.right - 1 : start > head.left + 1)
            ++defects;
    }
    const int margin = (H + 4) / 8;
    const int midRow = (head.top + head.bottom) / 2;
    // The quarter's inner half: a rounded head is short in the columns at its very edge.
    const int q0 = nLeftOfStem ? head.right - W / 4 : head.left + W / 8;
    const int q1 = nLeftOfStem ? head.right - W / 8 : head.left + W / 4;
    for (int x = q0; x < q1; ++x) {
        int start = midRow;
        int end = 0;
        if (rle.GetRunInColumn(x, start, end) == 0 && start > head.top + margin && end < head.bottom - margin)
            defects += 2;
    }
    f[6].value = double(defects) / H;
    dResult = FuzzyTrapezoidScore(f, kSolidHeadFeatures + 1);
    return dResult > kSolidAccept ? 1 : 0;
}

} // namespace qm
