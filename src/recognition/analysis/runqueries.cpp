// Run lookups, ink counts, projections, run collection, growing to blank lines and clipping.
#include "recognition/analysis/rleimage.h"

#include "recognition/classify/symbolcodes.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// The run of a record holding position x (0 <= x < limit), clipped to the limit.
int RunLookup(const std::int16_t* rec, int x, int limit, int& start, int& end)
{
    // Pair k sits at p[2k] (start) and p[2k + 1] (end, exclusive). With pairs (3, 7), (10, 12),
    // (32, 32) and limit 20, x = 8 gives background 7 .. 10 and x = 15 gives background 12 .. 20:
    // the clip drops the padding beyond the page width.
    const std::int16_t* p = RunPairs(rec);
    const int n = RunPairCount(rec);
    if (n <= 0) {
        start = end = 0;
        return 1;
    }
    // The first pair is handled apart because the gap before it has no earlier end to start from;
    // it starts at 0. An all-white line also ends here, its only pair being (L, L).
    if (x < p[1]) {
        if (x < p[0]) {
            start = 0;
            end = std::min<int>(p[0], limit);
            return 1;
        }
        start = p[0];
        end = std::min<int>(p[1], limit);
        return 0;
    }
    // The search starts at pair 1, so pair lo - 1 exists and its end can serve as the start of a
    // gap below.
    const int lo = FirstRunEndingAfter(p, 1, n, x);
    if (lo >= n) {
        start = end = std::min<int>(p[2 * n - 1], limit);
        return 0;
    }
    if (x >= p[2 * lo]) {
        start = p[2 * lo];
        end = std::min<int>(p[2 * lo + 1], limit);
        return 0;
    }
    start = std::min<int>(p[2 * lo - 1], limit);
    end = std::min<int>(p[2 * lo], limit);
    return 1;
}

// The lookups along a row or a column with the line's record given: the position's run clipped
// to the line length, and the answers outside the image.
inline int RunInLine(int line, int lines, int& pos, int& end, int length, const std::int16_t* rec)
{
    // These tests come before the one for the record, so a caller may pass a null record for a
    // position outside the image and still get the documented answer.
    if (line < 0 || line >= lines || pos < 0) {
        pos = end = 0;
        return 1;
    }
    if (pos >= length) {
        pos = end = length;
        return 1;
    }
    // Without an encoding the run is empty and ends at 0. Loops that walk from run to run see an
    // end that does not pass their position and must stop on that, or they would never finish.
    if (!rec) {
        pos = end = 0;
        return 1;
    }
    int start = 0;
    const int result = RunLookup(rec, pos, length, start, end);
    pos = start;
    return result;
}

// FirstRunEndingAfter over all n pairs, tried first at the answer of the line before: the runs of
// neighbouring columns (rows) mostly line up, so the answer is mostly that one or one beside it.
// The answer is the same as a search from scratch: it is the one index whose pair ends beyond v
// while the pair before it does not.
inline int FirstRunEndingAfterNear(const std::int16_t* pairs, int n, int v, int hint)
{
    // The hint comes from another line, which may have had more pairs than this one, so it is
    // brought into 0 .. n before it is used as an index.
    hint = std::min(std::max(hint, 0), n);
    // Pair hint - 1 already ends beyond v, so the answer is that pair or an earlier one. It is
    // that pair exactly when the one before it ends at or before v; otherwise only the pairs below
    // it are searched.
    if (hint > 0 && pairs[2 * hint - 1] > v) {
        if (hint == 1 || pairs[2 * hint - 3] <= v)
            return hint - 1;
        return FirstRunEndingAfter(pairs, 0, hint - 1, v);
    }
    // From here on every pair before the hint ends at or before v, so the first later pair ending
    // beyond v is the answer. With ends 5, 9, 14, 20, v = 10 and hint 1, pair 1 fails (9) and the
    // next test answers 2 (14).
    if (hint == n || pairs[2 * hint + 1] > v)
        return hint;
    if (hint + 1 == n || pairs[2 * hint + 3] > v)
        return hint + 1;
    // Pairs hint and hint + 1 have both been ruled out, so the halving search starts after them.
    return FirstRunEndingAfter(pairs, hint + 2, n, v);
}

// CountInkInRange for profiles, which count line after line: hint carries the first pair counted
// on to the next line.
inline int CountInkNear(int from, int to, const std::int16_t* pRecord, int& hint)
{
    if (!pRecord || from >= to)
        return 0;
    const std::int16_t* p = RunPairs(pRecord);
    const int n = RunPairCount(pRecord);
    // Ranges wholly before the first run or after the last end are answered without a search, and
    // the hint keeps its value for the next line.
    if (n <= 0 || to < p[0] || from >= p[2 * n - 1])
        return 0;
    std::uint32_t count = 0;
    // The hint becomes the first pair ending beyond the range's start, not the last pair counted,
    // because the next line's search looks for the same position again.
    int k = FirstRunEndingAfterNear(p, n, from, hint);
    hint = k;
    // Runs are cut to the range at both ends: pairs (3, 7), (10, 12) over 5 .. 11 give 2 + 1 = 3.
    // A closing (L, L) pair has no length and adds nothing.
    for (; k < n && p[2 * k] < to; ++k) {
        const int s = std::max<int>(p[2 * k], from);
        const int e = std::min<int>(p[2 * k + 1], to);
        if (e > s)
            count += std::uint32_t(e - s);
    }
    return std::uint16_t(count & 0xFFFF);
}

} // namespace

int CRleImage::GetRunInRow(int& x, int& end, int y) const
{
    const int height = GetHeight();
    // The record is looked up only for a row inside the image and a column that is not negative;
    // otherwise RunInLine answers from the position alone.
    const std::int16_t* rec = y >= 0 && y < height && x >= 0 ? FindRowRecord(y, m_pRows) : nullptr;
    return RunInLine(y, height, x, end, GetWidth(), rec);
}

bool CRleImage::HasInkInRow(int y, int x0, int x1) const
{
    // Steps from gap to gap until a run of ink starts before x1. A negative x0 works: the lookup
    // answers end 0, and the walk goes on from column 0.
    for (int x = x0; x < x1;) {
        int start = x;
        int end = 0;
        if (GetRunInRow(start, end, y) == 0)
            return true;
        // No progress means the walk has reached the right edge, the row is outside the image or
        // there is no encoding; in each case no ink is left to find.
        if (end <= x)
            return false;
        x = end;
    }
    return false;
}

bool CRleImage::HasInkInColumn(int x, int y0, int y1) const
{
    // The same walk down a column: it stops at the first ink run met before y1, or when a lookup
    // no longer moves it on.
    for (int y = y0; y < y1;) {
        int start = y;
        int end = 0;
        if (GetRunInColumn(x, start, end) == 0)
            return true;
        if (end <= y)
            return false;
        y = end;
    }
    return false;
}

std::vector<std::uint8_t> CRleImage::InkCells(int x0, int y0, int x1, int y1) const
{
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w <= 0 || h <= 0)
        return {};
    std::vector<std::uint8_t> cells(std::size_t(w) * std::size_t(h), 0);
    // Only the loops are clipped to the page; the cell index still counts from the unclipped x0
    // and y0. With x0 = -2, ink in columns 0 and 1 lands in cells 2 and 3 of its row, and the
    // cells outside the page keep their 0.
    for (int y = std::max(y0, 0); y < std::min(y1, GetHeight()); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, GetWidth());) {
            int start = x;
            int end = 0;
            const int kind = GetRunInRow(start, end, y);
            if (end <= x)
                break;
            if (kind == 0)
                std::fill(cells.begin() + std::ptrdiff_t(y - y0) * w + (x - x0),
                    cells.begin() + std::ptrdiff_t(y - y0) * w + (std::min(end, x1) - x0), std::uint8_t(1));
            x = end;
        }
    }
    return cells;
}

const std::int16_t* CRleImage::NextRowRecord(const std::int16_t* pRecord, int y) const
{
    // The bounds test must come first: the last record has a length too, and stepping by it would
    // leave the encoding. y = -1 with a null record is allowed and gives row 0.
    if (y + 1 < 0 || y + 1 >= GetHeight())
        return nullptr;
    // Records lie one after another, so the length word leads to the next one. The result belongs
    // to the same encoding as the record passed in.
    return pRecord ? pRecord + pRecord[RLE_REC_LENGTH] : FindRowRecord(y + 1, m_pRows);
}

const std::int16_t* CRleImage::NextColumnRecord(const std::int16_t* pRecord, int x) const
{
    if (x + 1 < 0 || x + 1 >= GetWidth())
        return nullptr;
    return pRecord ? pRecord + pRecord[RLE_REC_LENGTH] : FindColumnRecord(x + 1, m_pColumns);
}

int CRleImage::GetRunInRowRecord(int& x, int& end, int y, const std::int16_t* rec) const
{
    return RunInLine(y, GetHeight(), x, end, GetWidth(), rec);
}

int CRleImage::GetRunInColumn(int x, int& y, int& end) const
{
    const int width = GetWidth();
    const std::int16_t* rec = x >= 0 && x < width && y >= 0 ? FindColumnRecord(x, m_pColumns) : nullptr;
    return RunInLine(x, width, y, end, GetHeight(), rec);
}

int CRleImage::GetRunInColumnRecord(int x, int& y, int& end, const std::int16_t* rec) const
{
    return RunInLine(x, GetWidth(), y, end, GetHeight(), rec);
}

int CRleImage::CountInkInRange(int from, int to, const std::int16_t* pRecord)
{
    // A single count has no earlier line to learn from, so the hint starts at pair 0 and is thrown
    // away.
    int first = 0;
    return CountInkNear(from, to, pRecord, first);
}

bool CRleImage::ColumnBandProfiles(
    int x, int width, const int* pEdges, int nBands, std::int16_t* const* pProfiles) const
{
    // All tests run before the first write, so a refusal leaves every profile as it was. pEdges
    // must hold nBands + 1 entries.
    if (nBands <= 0 || width <= 0 || x < 0 || x + width > GetWidth() || pEdges[0] < 0
        || pEdges[nBands] > GetHeight() || !m_pColumns)
        return false;
    // Edges that never fall are what lets the band index below move forward only; two equal edges
    // make an empty band, which gets 0.
    for (int k = 0; k < nBands; ++k)
        if (pEdges[k] > pEdges[k + 1])
            return false;
    const int top = pEdges[0];
    const int bottom = pEdges[nBands];
    const std::int16_t* rec = FindColumnRecord(x, m_pColumns);
    int hint = 0;
    // The step to the next record sits in the loop header so that a column skipped by continue
    // still advances. The hint carries over from column to column.
    for (int i = 0; i < width; ++i, rec += rec[RLE_REC_LENGTH]) {
        for (int k = 0; k < nBands; ++k)
            pProfiles[k][i] = 0;
        const std::int16_t* p = RunPairs(rec);
        const int n = RunPairCount(rec);
        if (n <= 0 || top >= bottom)
            continue;
        // The first pair whose end lies beyond the top, then the runs starting above the bottom.
        int band = 0;
        hint = FirstRunEndingAfterNear(p, n, top, hint);
        for (int j = hint; j < n && p[2 * j] < bottom; ++j) {
            const int s = std::max<int>(p[2 * j], top);
            const int e = std::min<int>(p[2 * j + 1], bottom);
            // Bands ending at or above this run's start cannot get ink from later runs either,
            // since runs come in rising order, so they are dropped for the rest of the column.
            while (band < nBands && pEdges[band + 1] <= s)
                ++band;
            // One run may cover several bands, and the next run may start in the same band, so
            // band itself stays put here. With edges 0, 10, 20 a run 8 .. 13 gives 2 to the first
            // band and 3 to the second.
            for (int k = band; k < nBands && pEdges[k] < e; ++k) {
                const int a = std::max(s, pEdges[k]);
                const int b = std::min(e, pEdges[k + 1]);
                if (b > a)
                    pProfiles[k][i] = std::int16_t(pProfiles[k][i] + (b - a));
            }
        }
    }
    return true;
}

// The test for an empty rectangle also keeps the mean in the two profile methods from dividing by
// zero lines.
bool CRleImage::IsValidProfileRect(const TShortRect& rect) const
{
    return rect.top >= 0 && rect.left >= 0 && rect.bottom <= GetHeight() && rect.right <= GetWidth()
        && !rect.IsEmpty();
}

int CRleImage::RowProfile(const TShortRect& rect, int& nMin, int& nMax, int& nMean, std::int16_t* pProfile,
    const std::int16_t* pRows) const
{
    // One lookup finds the first row's record; the loop then steps by record length, so pRows may
    // be any row encoding of this page, indexed or not.
    const std::int16_t* rec = IsValidProfileRect(rect) ? FindRowRecord(rect.top, pRows) : nullptr;
    if (!rec) {
        nMin = nMax = nMean = 0;
        return 0;
    }
    // The minimum starts at the rectangle's width, the largest count a row can have, and the
    // maximum at 0, so the first row already sets both correctly.
    int lo = rect.right - rect.left;
    int hi = 0;
    std::int32_t sum = 0;
    int hint = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const int c = CountInkNear(rect.left, rect.right, rec, hint);
        if (pProfile)
            pProfile[y - rect.top] = std::int16_t(c);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        sum += c;
        rec += rec[RLE_REC_LENGTH];
    }
    const int n = rect.bottom - rect.top;
    nMin = lo;
    nMax = hi;
    // Half the divisor is added first so that the mean is rounded to the nearest: counts 3 and 4
    // give (7 + 1) / 2 = 4.
    nMean = (sum + n / 2) / n;
    return hi - lo;
}

int CRleImage::ColumnProfile(const TShortRect& rect, int& nMin, int& nMax, int& nMean, std::int16_t* pProfile,
    const std::int16_t* pColumns, std::int32_t* pTotal) const
{
    // The counterpart of RowProfile on the column encoding: each record is a column, and counts
    // are taken between the rectangle's top and bottom.
    const std::int16_t* rec = IsValidProfileRect(rect) ? FindColumnRecord(rect.left, pColumns) : nullptr;
    if (!rec) {
        nMin = nMax = nMean = 0;
        return 0;
    }
    int lo = rect.bottom - rect.top;
    int hi = 0;
    std::int32_t sum = 0;
    int hint = 0;
    for (int x = rect.left; x < rect.right; ++x) {
        const int c = CountInkNear(rect.top, rect.bottom, rec, hint);
        if (pProfile)
            pProfile[x - rect.left] = std::int16_t(c);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        sum += c;
        rec += rec[RLE_REC_LENGTH];
    }
    const int n = rect.right - rect.left;
    nMin = lo;
    nMax = hi;
    nMean = (sum + n / 2) / n;
    if (pTotal)
        *pTotal = sum;
    return hi - lo;
}

std::int32_t CRleImage::ColumnBlackCount(const TRectXYWH& rectIn, std::int16_t* pProfile) const
{
    const TShortRect rect = rectIn.ToShortRect();
    if (!IsValidProfileRect(rect) || !m_pColumns)
        return 0;
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    // The total starts at 0 because ColumnProfile leaves it untouched when it finds no record.
    std::int32_t total = 0;
    ColumnProfile(rect, nMin, nMax, nMean, pProfile, m_pColumns, &total);
    return total;
}

std::int32_t CRleImage::CrossProfile(const TRectXYWH& rectIn, std::int16_t* pProfile) const
{
    const TShortRect rect = rectIn.ToShortRect();
    if (!pProfile || !IsValidProfileRect(rect))
        return 0;
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    std::int32_t total = 0;
    // A square rectangle takes the row branch. Either way the profile gets one entry per line
    // along the shorter side, so min(width, height) entries are enough.
    if (rect.Width() < rect.Height()) {
        ColumnProfile(rect, nMin, nMax, nMean, pProfile, m_pColumns, &total);
        return total;
    }
    // Without a row encoding RowProfile would leave the profile unwritten, and the sum below would
    // add up whatever the caller's buffer held.
    if (!FindRowRecord(rect.top, m_pRows))
        return 0;
    RowProfile(rect, nMin, nMax, nMean, pProfile, m_pRows);
    for (int i = 0; i < rect.Height(); ++i)
        total += pProfile[i];
    return total;
}

std::int32_t CRleImage::BandBlackCount(const prodigy::TLocSegment& band, std::int16_t* pProfile) const
{
    return InkAlongBand(band.x0, band.y0, band.x1, band.y1, band.thickness, pProfile);
}

std::int32_t CRleImage::InkAlongBand(int x0, int y0, int x1, int y1, int h, std::int16_t* pProfile) const
{
    // A null profile is also answered with -1, as the counts are written without a further test.
    if (!pProfile || x1 < x0 || x1 - x0 + 1 > 10000)
        return -1;
    const int width = GetWidth();
    const int height = GetHeight();
    std::int32_t total = 0;
    // The row of the last line pixel of each column, taken when the walk leaves the column.
    auto finishColumn = [&](int x, int y) {
        std::int16_t& entry = pProfile[x - x0];
        // The band must fit the page over its full height: a column where it sticks out above or
        // below counts 0, not the part inside. On a page 100 rows high, y = 95 with h = 10 gives
        // 0.
        if (y >= 0 && x >= 0 && y + h <= height && x + 1 <= width && h > 0)
            entry = std::int16_t(CountInkInRange(y, y + h, FindColumnRecord(x, m_pColumns)));
        else
            entry = 0;
        total += entry;
    };
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sy = y0 < y1 ? 1 : -1;
    // Bresenham's line walk: err weighs the steps still due in x against those due in y. From (0,
    // 0) to (4, 2) the columns 0 .. 4 are finished at rows 0, 0, 1, 1, 2.
    int err = dx - dy;
    int x = x0;
    int y = y0;
    while (true) {
        // The last column is never left by a step in x, so it is counted here before the walk
        // ends.
        if (x == x1 && y == y1) {
            finishColumn(x, y);
            break;
        }
        // Both tests below use this one value, taken before err changes, so a single round can
        // step in x, in y or in both.
        const int e2 = 2 * err;
        const bool stepX = e2 > -dy;
        if (stepX) {
            err -= dy;
            // The column is finished before x or y moves, so on a steep line, which visits several
            // rows of a column, the band hangs from the last of them.
            finishColumn(x, y);
            ++x;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
    return total;
}

int CRleImage::CollectRowRuns(
    const TRunRange* pRanges, int nRanges, int y, std::uint64_t* pOutput, int& nCount, int nKind) const
{
    const int capacity = nCount;
    nCount = 0;
    const int width = GetWidth();
    if (y < 0 || y >= GetHeight())
        return 0;
    if (!pRanges || nRanges <= 0)
        return 1;
    // The position is kept across ranges, which should therefore come in rising order. A run 5 ..
    // 19 met by ranges 8 .. 10 and 12 .. 30 is reported once: the second range goes on from 20.
    int p = pRanges[0].lo;
    for (int r = 0; r < nRanges; ++r) {
        p = std::max({ p, pRanges[r].lo, 0 });
        const int hi = std::min(pRanges[r].hi, width - 1);
        while (p <= hi) {
            // The lookup moves start back to the run's true beginning, so runs are stored whole
            // even where they stick out of the range.
            int start = p;
            int end = 0;
            const int kind = GetRunInRow(start, end, y);
            if (kind == nKind) {
                // A run that finds no room, or no output array, ends the search; nCount then tells
                // how many were stored before it.
                if (nCount >= capacity || !pOutput)
                    return 0;
                pOutput[nCount++] = PackRowRun(start, end - 1);
            }
            // Moving on by at least one pixel keeps the loop finite when the lookup answers an end
            // at or before p, as it does without a row encoding.
            p = std::max(end, p + 1);
        }
    }
    return 1;
}

void CRleImage::CollectColumnRuns(const std::vector<TRunRange>& ranges, int x, std::vector<TRunRange>& output,
    const TRectXYWH& clipIn, int nKind, bool bWiden) const
{
    const int height = GetHeight();
    if (ranges.empty() || x < 0 || x >= GetWidth() || height <= 0)
        return;
    TRectXYWH clip = clipIn;
    if (clip.width == 0 || clip.height == 0)
        clip = TRectXYWH { 0, 0, GetWidth(), height };
    const int clipTop = std::max(clip.y, 0);
    const int clipBottom = std::min(clip.y + clip.height - 1, height - 1);
    int p = bWiden ? std::max(ranges.front().lo - 1, 0) : ranges.front().lo;
    for (const TRunRange& range : ranges) {
        // Widening by one row each way also reaches runs that touch the given range only
        // diagonally from the neighbouring column.
        const int lo = bWiden ? std::max(range.lo - 1, 0) : range.lo;
        const int hi = bWiden ? std::min(range.hi + 1, height - 1) : range.hi;
        const int clo = std::max(lo, clipTop);
        const int chi = std::min(hi, clipBottom);
        if (clo > chi)
            continue;
        p = std::max(p, clo);
        while (p <= chi) {
            int start = p;
            int end = 0;
            const int kind = GetRunInColumn(x, start, end);
            if (kind == nKind) {
                // The run is cut to the clip's rows but not to the range, so the output can reach
                // beyond the range that met it. The exclusive end turns into the last row, as
                // TRunRange includes both ends.
                const TRunRange run { std::max(start, clip.y), std::min(end, clip.y + clip.height) - 1 };
                if (run.lo <= run.hi)
                    output.push_back(run);
            }
            if (chi < end)
                break;
            p = std::max(end, p + 1);
        }
    }
}

namespace {

// Column c is blank over rows top .. bottom (inclusive): the gap holding row top ends after bottom.
bool RleColumnBlank(const CRleImage& image, int c, int top, int bottom)
{
    int start = top;
    int end = 0;
    return image.GetRunInColumn(c, start, end) == 1 && end > bottom;
}

// Row r is blank over columns left .. right, both included. The lookup's end never exceeds the
// page width, so right must be a column of the page for this ever to be true.
bool RleRowBlank(const CRleImage& image, int r, int left, int right)
{
    int start = left;
    int end = 0;
    return image.GetRunInRow(start, end, r) == 1 && end > right;
}

} // namespace

int CRleImage::GrowToBlankColumns(TShortRect& rect) const
{
    const int width = GetWidth();
    int right = rect.right;
    int left = rect.left;
    // Looks one column beyond the edge and takes it in while it holds ink in the rectangle's rows.
    // The edge thus stops on the last column before a blank one, or on the page's last column.
    while (right < width - 1 && !RleColumnBlank(*this, right + 1, rect.top, rect.bottom))
        ++right;
    while (left >= 1 && !RleColumnBlank(*this, left - 1, rect.top, rect.bottom))
        --left;
    rect.Set(left, rect.top, right, rect.bottom);
    return 1;
}

int CRleImage::GrowToBlankBorder(TShortRect& rect, int nMaxSize) const
{
    const int width = GetWidth();
    const int height = GetHeight();
    int left = rect.left;
    int top = rect.top;
    int right = rect.right;
    int bottom = rect.bottom;
    // The four sides grow once each in a fixed order: the rows are tested over the columns already
    // widened, and the columns are not tested again after the rows have grown.
    while (right - left < nMaxSize && right < width - 1 && !RleColumnBlank(*this, right + 1, top, bottom))
        ++right;
    while (right - left < nMaxSize && left >= 1 && !RleColumnBlank(*this, left - 1, top, bottom))
        --left;
    while (bottom - top < nMaxSize && top > 0 && !RleRowBlank(*this, top - 1, left, right))
        --top;
    while (bottom - top < nMaxSize && bottom < height - 1 && !RleRowBlank(*this, bottom + 1, left, right))
        ++bottom;
    rect.Set(left, top, right, bottom);
    // Answers 1 only if both differences stayed below the limit. Edges are inclusive, so with a
    // limit of 50 a box from column 10 to column 60 already answers 0.
    return (bottom - top < nMaxSize && right - left < nMaxSize) ? 1 : 0;
}

int CRleImage::GrowDownToBlankRow(TShortRect& rect, int nMinRun) const
{
    const int height = GetHeight();
    int bottom = rect.bottom;
    const int left = rect.left;
    const int right = rect.right;
    while (bottom < height - 1) {
        const int r = bottom + 1;
        int s = left;
        int e = 0;
        const int kind = GetRunInRow(s, e, r);
        bool blank = false;
        // A row counts as blank when it is white over left .. right, or white apart from a single
        // ink run shorter than nMinRun. With nMinRun 3, a lone run of 2 pixels stops the growth,
        // while two such runs do not.
        if (kind == 1 && e > right) {
            blank = true;
        } else if (kind == 1) {
            int s2 = e;
            int e2 = 0;
            if (GetRunInRow(s2, e2, r) == 0 && e2 - s2 < nMinRun) {
                int s3 = e2;
                int e3 = 0;
                // The gap after the short run must reach past right. If the run touches the page
                // edge, the lookup at the page width answers an end equal to the width, which
                // still lies beyond a right edge inside the page.
                blank = GetRunInRow(s3, e3, r) == 1 && e3 > right;
            }
        } else if (e - s < nMinRun) {
            int s3 = e;
            int e3 = 0;
            blank = GetRunInRow(s3, e3, r) == 1 && e3 > right;
        }
        if (blank)
            break;
        bottom = r;
    }
    rect.bottom = std::int16_t(bottom);
    return 1;
}

void CRleImage::ClipRect(CRect& rect) const
{
    // Left and top are only raised to 0, not lowered to the page size. A rectangle 120 .. 150 on a
    // page 100 wide becomes 120 .. 100, so a caller has to treat right <= left as nothing left.
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::clamp<LONG>(rect.right, 0, GetWidth());
    rect.bottom = std::clamp<LONG>(rect.bottom, 0, GetHeight());
}

void CRleImage::ClipShortRect(TShortRect& rect) const
{
    rect.Set(std::max<int>(rect.left, 0), std::max<int>(rect.top, 0),
        std::clamp<int>(rect.right, 0, GetWidth()), std::clamp<int>(rect.bottom, 0, GetHeight()));
}

void CRleImage::FitBox(CRect& box, int nMargin) const
{
    const int left = std::max(int(box.left) - nMargin, 0);
    const int right = std::min(int(box.right) + nMargin, GetWidth());
    const int top = std::max(int(box.top), 0);
    const int bottom = std::min(int(box.bottom), GetHeight());
    // The bounds start inside out, so the first ink run sets all four and a box without ink can be
    // told by x0 >= x1 at the end.
    int x0 = right, x1 = left, y0 = bottom, y1 = top;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom;) {
            int start = y, end = y;
            const int kind = GetRunInColumn(x, start, end);
            if (end <= y)
                break;
            if (kind == 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                // A run may begin above the box or end below it; only its part between the box's
                // rows may shape the result. The columns, by contrast, can end up outside the old
                // box by up to the margin.
                y0 = std::min(y0, std::max(start, top));
                y1 = std::max(y1, std::min(end, bottom));
            }
            y = end;
        }
    }
    if (x0 < x1 && y0 < y1)
        box.SetRect(x0, y0, x1, y1);
}

} // namespace qm
