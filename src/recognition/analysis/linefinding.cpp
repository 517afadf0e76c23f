// First page pass, part one: the page is encoded as runs, the staff tables are set up, and the
// horizontal lines that cross the middle of the page are found, extended and cleaned.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr SIZE_T kLineFindWorkBufBytes = 2500;

// Allocates and locks a block of the given size; null handle and pointer when either fails.
template <typename T> bool LineFindAllocBlock(HGLOBAL& h, T*& p, SIZE_T bytes, UINT flags)
{
    // A block that was allocated but could not be locked leaves its handle set with a null
    // pointer, so the caller still has to release it; FindStaves does so through freeWorkTables.
    h = GlobalAlloc(flags, bytes);
    p = static_cast<T*>(h ? GlobalLock(h) : nullptr);
    return h && p;
}

// Both variables end up null, so a second call on the same pair does nothing, and neither does one
// on a pair that was not allocated.
template <typename T> void LineFindFreeBlock(HGLOBAL& h, T*& p)
{
    if (h) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
    h = nullptr;
    p = nullptr;
}

// The runs of a row record, clipped to the page width: n runs (start, end) with start < width.
struct TLineFindRuns
{
    const std::int16_t* p = nullptr;
    int n = 0;
    int width = 0;

    int Start(int i) const { return p[2 * i]; }
    int End(int i) const { return std::min<int>(p[2 * i + 1], width); }
    int Length(int i) const { return End(i) - Start(i); }
};

TLineFindRuns LineFindRunsOf(const std::int16_t* rec, int width)
{
    TLineFindRuns runs;
    if (!rec)
        return runs;
    runs.p = rec + RLE_REC_HEADER;
    runs.width = width;
    const int pairs = (rec[RLE_REC_LENGTH] - RLE_REC_HEADER) / 2;
    // Counting stops at the first pair that is empty or starts at or past the page width, so a
    // counted run keeps a positive length after End has clipped it.
    while (runs.n < pairs && runs.p[2 * runs.n] < width && runs.p[2 * runs.n] < runs.p[2 * runs.n + 1])
        ++runs.n;
    return runs;
}

// Ink of a row record in [from, to), with the bounds kept inside the page.
int LineFindInk(const std::int16_t* rec, int from, int to, int width)
{
    return CRleImage::CountInkInRange(std::max(from, 0), std::min(to, width), rec);
}

} // namespace

// Encodes the page by rows and by columns, readies the staff and bar tables, then hands over to
// FindStaves, whose answer is returned and kept in m_firstPass. An early failure answers 0. The
// first-pass record is reset before anything can fail, so results of an earlier page do not
// survive a failed call.
int CRecogPage::PreparePage(const BYTE* pBits)
{
    m_firstPass = TFirstPassResult();
    if (!pBits || m_bitmapInfo.nWidth == 0 || m_bitmapInfo.nHeight == 0)
        return 0;
    if (!m_bitmapInfo.IsEncodable()) {
        CString text;
        text.Format("The page is too large to recognise: %d x %d pixels.", int(m_bitmapInfo.nWidth),
            int(m_bitmapInfo.nHeight));
        ShowMessageText(text, IDS_PA_ERROR, 16);
        return 0;
    }
    // The line search takes its gap limits as fractions of m_nDpi, so a resolution has to be set
    // before the pass starts.
    if (m_nDpi <= 0)
        SetResolution(0);

    // 1-2. The two encodings.
    m_rle.FreeEncodings();
    // At least 4096 bytes: a tiny page still gets blocks its encoders can start in.
    const SIZE_T n = std::max<SIZE_T>(m_bitmapInfo.nImageSize / 2, 4096);
    // Both blocks are needed before either encoder runs. When the second fails the first is
    // already held, hence FreeEncodings on each way out.
    for (int which = 0; which < 2; ++which) {
        HGLOBAL& h = which == 0 ? m_rle.m_hRows : m_rle.m_hColumns;
        std::int16_t*& p = which == 0 ? m_rle.m_pRows : m_rle.m_pColumns;
        h = GlobalAlloc(GMEM_MOVEABLE, n);
        if (!h) {
            ShowMessage(IDS_PA_NO_MEMORY_RLE, IDS_PA_MESSAGE, 16);
            m_rle.FreeEncodings();
            return 0;
        }
        p = static_cast<std::int16_t*>(GlobalLock(h));
        if (!p) {
            ShowMessage(IDS_PA_NO_LOCK_RLE, IDS_PA_MESSAGE, 4);
            m_rle.FreeEncodings();
            return 0;
        }
    }
    std::size_t rowBytes = n;
    std::size_t columnBytes = n;
    if (!m_bitmapInfo.EncodeRows(pBits, m_rle.m_hRows, m_rle.m_pRows, rowBytes, &m_messages)
        || !m_bitmapInfo.EncodeColumns(pBits, m_rle.m_hColumns, m_rle.m_pColumns, columnBytes, &m_messages)) {
        m_rle.FreeEncodings();
        return 0;
    }
    m_rle.IndexRecords();

    // 3. The staff-parameter table.
    if (!m_hStaffParams)
        m_hStaffParams = GlobalAlloc(GMEM_MOVEABLE, sizeof(TStaffParamTable));
    m_pStaffParams = static_cast<TStaffParamTable*>(m_hStaffParams ? GlobalLock(m_hStaffParams) : nullptr);
    if (!m_pStaffParams) {
        ShowMessage(IDS_PA_MEMORY, 0, 16);
        LineFindFreeBlock(m_hStaffParams, m_pStaffParams);
        return 0;
    }
    // The block is kept from one call to the next and allocated just once, so what an earlier page
    // left in it has to be wiped here. The bar tables below are treated the same way.
    std::memset(m_pStaffParams, 0, sizeof(TStaffParamTable));

    // 4. The two bar tables.
    for (int which = 0; which < 2; ++which) {
        HGLOBAL& h = which == 0 ? m_hBarTable : m_hBarTable2;
        TBarEntry*& p = which == 0 ? m_pBarTable : m_pBarTable2;
        if (!h)
            h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBarTableBytes);
        if (!h) {
            ShowMessage(IDS_PA_MEMORY, 0, 16);
            return 0;
        }
        p = static_cast<TBarEntry*>(GlobalLock(h));
        if (!p) {
            ShowMessage(which == 0 ? IDS_PA_NO_LOCK_BARLINES : IDS_PA_NO_LOCK_SPACE_BARLINES, IDS_PA_MESSAGE,
                which == 0 ? 16 : 4);
            LineFindFreeBlock(h, p);
            return 0;
        }
        std::memset(p, 0, kBarTableBytes);
    }
    m_pBarBlock = nullptr;

    // 5.
    m_firstPass.nResult = FindStaves();
    return m_firstPass.nResult;
}

// Finds the lines and builds the staves from them. The order matters: ends are extended before
// short lines are dropped, so that a line is judged by its followed length, and near lines are
// merged before the last two extensions, which then work on the surviving records. Answers 0
// without tables or lines, and 1 once BuildStaves has run, whatever it made of the lines.
int CRecogPage::FindStaves()
{
    // 1. Work tables of the pass.
    auto freeWorkTables = [this]() {
        // Called on failures as well as at the end, so each pointer is tested: any of the tables
        // may not have been allocated yet. The counters are cleared through the pointers, which
        // has to happen before the blocks are released.
        if (m_pSystemTable)
            m_pSystemTable->SetCount(0);
        if (m_pLineTable)
            m_pLineTable->nFound = 0;
        if (m_pStaffParams)
            m_pStaffParams->nCurrent = 0;
        if (m_hWorkBuf)
            GlobalFree(m_hWorkBuf);
        m_hWorkBuf = nullptr;
        m_nWorkBufSize = 0;
        LineFindFreeBlock(m_hSystemTable, m_pSystemTable);
        LineFindFreeBlock(m_hLineTable, m_pLineTable);
    };
    if (!m_pStaffParams || !m_rle.m_pRows || !m_rle.m_pColumns)
        return 0;
    if (!LineFindAllocBlock(
            m_hSystemTable, m_pSystemTable, sizeof(TStaffCandidateTable), GMEM_MOVEABLE | GMEM_ZEROINIT)) {
        ShowMessage(IDS_PA_MEMORY, 0, 16);
        freeWorkTables();
        return 0;
    }
    if (!LineFindAllocBlock(m_hLineTable, m_pLineTable, sizeof(TLineTable), GMEM_MOVEABLE | GMEM_ZEROINIT)) {
        ShowMessage(IDS_PA_NO_MEMORY_LONG_RUNS, IDS_PA_MESSAGE, 0);
        freeWorkTables();
        return 0;
    }
    m_hWorkBuf = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kLineFindWorkBufBytes);
    if (!m_hWorkBuf || !GlobalLock(m_hWorkBuf)) {
        ShowMessage(IDS_PA_MEMORY, 0, 16);
        freeWorkTables();
        return 0;
    }
    m_nWorkBufSize = std::int16_t(kLineFindWorkBufBytes);

    // 3-9. The lines.
    if (FindLines() <= 0) {
        // The results are recorded before freeWorkTables, which clears the line table's count and
        // releases the table.
        RecordLineFindingResult();
        freeWorkTables();
        return 0;
    }
    ExtendLineEnds(LINE_END_RIGHT | LINE_END_LEFT);
    DropShortLines(m_pLineTable->nMeanLength / 8);
    MergeNearLines();
    ExtendLineEnds(LINE_END_RIGHT | LINE_END_LEFT);
    ExtendLineEnds(LINE_END_RIGHT | LINE_END_LEFT);
    const int mean = m_pLineTable->nMeanLength;
    const int width = PageWidth();
    // The longer the lines are for the page, the stricter the limit. At a width of 2400, a mean of
    // 1000 drops lines up to 200; a mean of 1500 drops up to 500 and a mean of 1800 up to 900, but
    // these two spare lines above 187 and 225 that start at the common left margin.
    if (2 * mean < width)
        DropShortLines(mean / 5);
    else if (3 * mean < 2 * width)
        DropShortLines(mean / 3, mean / 8);
    else
        DropShortLines(mean / 2, mean / 8);
    // Besides removing lines this sets nSpacing and nSpacing2, so it comes before the results are
    // recorded and the staves built.
    DropIsolatedLines();
    RecordLineFindingResult();

    // 10-11. Staves.
    BuildStaves(m_pLineTable);
    freeWorkTables();
    return 1;
}

// Scans the rows in a window 4 * U wide around the page's middle, then in one near the left
// margin, and writes the combined lines to the table from record 1 on. Answers the number of lines
// plus one, 0 when there are none, and -1 without a table or when the middle scan overflows it.
int CRecogPage::FindLines()
{
    TLineTable* table = m_pLineTable;
    if (!table)
        return -1;
    const int width = PageWidth();
    const int height = PageHeight();
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const int a = 2 * U;
    int x0 = width / 2 - 2 * U;
    int x1 = width / 2 + 2 * U;
    const int maxRows = std::max(U / 8, 1);
    int row = 0;
    std::vector<TLineRecord> found;
    auto scan = [&](int endRow) -> bool {
        while (row < endRow) {
            const int ink = RowInk(row);
            // ScanLineBand opens a line on more than 2 * U ink in the window and its flanks, so a
            // row with less than U can be passed over without a closer look.
            if (ink < U) {
                ++row;
                continue;
            }
            // A scanner's border along an edge would be read as a pile of lines; a thinner dark row
            // there may be a staff line of a tightly cropped page, so it is scanned like any other.
            const int end = BorderBandEnd(row);
            if (end > row) {
                row = end;
                continue;
            }
            TLineRecord rec {};
            bool opened = false;
            const int consumed = ScanLineBand(row, maxRows, x0, x1, a, rec, opened);
            if (opened) {
                // Records 1 .. 198 hold lines: opening a 199th overflows the table.
                if (int(found.size()) + 1 >= kLineTableRecords)
                    return false;
                found.push_back(rec);
            }
            // The extra row is the one that ended the band, or simply the next one when the band
            // filled maxRows. It also moves the scan on when nothing was consumed.
            row += consumed + 1;
        }
        return true;
    };
    const auto scanPage = [&]() {
        row = 0;
        return scan(height);
    };
    if (!scanPage()) {
        std::memset(table, 0, sizeof(TLineTable));
        return -1;
    }
    // A system shorter than half the page, as the last one of a piece often is, never reaches the
    // page's middle: the rows are scanned again in a band near the left margin, where every staff
    // begins, and the lines not met in the middle join the table in their row order.
    const std::vector<TLineRecord> middle = std::move(found);
    // A moved-from vector has unspecified contents, so it is emptied before the lambda fills it
    // again. The lambda captures x0 and x1 by reference and therefore sees the new window.
    found.clear();
    x0 = width / 6 - 2 * U;
    x1 = width / 6 + 2 * U;
    // On a narrow page the left window would cross the edge: with U = 50 and a width of 600, x0 is
    // 0 and the second scan is left out. If that scan overflows, its lines are discarded and the
    // middle ones stand.
    if (x0 <= 0 || !scanPage())
        found.clear();
    std::vector<TLineRecord> lines = middle;
    for (const TLineRecord& left : found) {
        // A line met in both windows may differ a little in height through skew. With U = 48 and u
        // = 8, a left line within 14 rows of a middle one counts as the same.
        const bool known = std::any_of(middle.begin(), middle.end(),
            [&](const TLineRecord& line) { return std::abs(line.nY - left.nY) <= maxRows + u; });
        if (!known && int(lines.size()) + 1 < kLineTableRecords)
            lines.push_back(left);
    }
    // The later steps compare neighbouring records and rely on this top-to-bottom order.
    std::stable_sort(lines.begin(), lines.end(),
        [](const TLineRecord& p, const TLineRecord& q) { return p.nTop < q.nTop; });
    const int count = int(lines.size());
    for (int k = 0; k < count; ++k)
        *table->Record(k + 1) = lines[std::size_t(k)];
    table->nCount = 0;
    // nCount is one more than the number of lines, as they start at record 1: ten lines give 11.
    if (count > 0 && table->Record(1)->nRight != 0)
        table->nCount = std::int16_t(count + 1);
    table->nFound = table->nCount;
    return table->nCount;
}

// Finds the run of dark rows around y, as [nFirst, nEnd), and tells whether it is a border: near
// the top or bottom edge and thicker than U / 8 rows. With U = 48 and u = 8, rows 10 to 19 are a
// border, while rows 10 to 14 are too thin. The bounds are also changed when a dark run fails the
// test, so they count only on true.
bool CRecogPage::FindBorderBand(int y, int& nFirst, int& nEnd) const
{
    const int width = PageWidth();
    const int height = PageHeight();
    const auto dark = [&](int r) { return r >= 0 && r < height && RowInk(r) > 3 * width / 4; };
    if (!dark(y))
        return false;
    nFirst = y;
    while (dark(nFirst - 1))
        --nFirst;
    nEnd = y + 1;
    while (dark(nEnd))
        ++nEnd;
    // Only a band along an edge is a border: a dark block inside the page is the page's own.
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const bool alongEdge = nFirst < U + 2 * u || nEnd > height - 2 * u - U;
    return alongEdge && nEnd - nFirst > std::max(U / 8, 1);
}

// Answers y itself when the row is in no border band, so callers test for a result greater than y.
int CRecogPage::BorderBandEnd(int y) const
{
    int first = y, end = y;
    return FindBorderBand(y, first, end) ? end : y;
}

// Moves the top and bottom of the window out of border bands. Both moves are clamped to the
// opposite side, so a window wholly inside a band becomes empty, not inverted, and the second test
// is then skipped.
void CRecogPage::ClipToBorderBands(TShortRect& window) const
{
    int first = 0, end = 0;
    if (window.top < window.bottom && FindBorderBand(window.top, first, end))
        window.top = std::int16_t(std::min<int>(end, window.bottom));
    if (window.top < window.bottom && FindBorderBand(window.bottom - 1, first, end))
        window.bottom = std::int16_t(std::max<int>(first, window.top));
}

// Reads up to nMaxRows rows from nRow as one line and answers how many belonged to it. The window
// must be 2 * a wide, as the margin in setMiddle assumes. If the first row fails, nothing is
// consumed, bOpened stays false and rec is untouched.
int CRecogPage::ScanLineBand(int nRow, int nMaxRows, int x0, int x1, int a, TLineRecord& rec, bool& bOpened)
{
    const int width = PageWidth();
    const int height = PageHeight();
    const int u = m_nUnit;
    bOpened = false;
    bool wide = false;
    int consumed = 0;
    auto setMiddle = [&](int w, int y) {
        // Only the amount of ink is known here, so it is taken as centred: in a window from 500 to
        // 700, 160 pixels of ink give 520 to 680.
        const int margin = (2 * a - w) / 2;
        rec.nLeft = rec.nMidLeft = std::int16_t(x0 + margin);
        rec.nRight = rec.nMidRight = std::int16_t(x1 - margin);
        rec.nLeftY = rec.nRightY = rec.nY = std::int16_t(y);
    };
    for (int i = 0; i < nMaxRows; ++i) {
        const int y = nRow + i;
        if (y < 0 || y >= height)
            break;
        const std::int16_t* r = m_rle.FindRowRecord(y, m_rle.m_pRows);
        const int g = LineFindInk(r, x0, x1, width);
        const int t = g + LineFindInk(r, x0 - a, x0, width) + LineFindInk(r, x1, x1 + a, width);
        // More ink in the flanks than in the window points to a line broken at the middle. The
        // flag holds for the rest of the band, which may then go on with half the total: with a =
        // 100, g = 80 and t = 220 the row counts as 110 wide.
        if (t > 2 * g)
            wide = true;
        int w = 0;
        if (g > a)
            w = g;
        else if (t > a && wide)
            w = t / 2;
        else
            break;
        ++consumed;
        if (!bOpened) {
            rec = TLineRecord {};
            setMiddle(w, y);
            rec.nTop = std::int16_t(y);
            bOpened = true;
        } else if (w > rec.nMidRight - rec.nMidLeft) {
            setMiddle(w, y);
        }
    }
    if (!bOpened)
        return consumed;

    // The real ends, measured through points just outside the window.
    const int lastRow = std::min<int>(rec.nY + u, height - 1);
    // The rows down to u below the middle are searched too, since a sloping line has its ends at
    // other heights. The probes further out are tried while the nearer ones have found less than
    // a, and ends move outwards only.
    for (int y = nRow; y <= lastRow; ++y) {
        for (int side = 0; side < 2; ++side) {
            const int probes[3] = { side == 0 ? x0 - u : x1 + u, side == 0 ? x0 - a / 4 : x1 + a / 4,
                side == 0 ? x0 - a / 2 : x1 + a / 2 };
            int best = 0;
            int bestStart = 0;
            int bestEnd = 0;
            for (int k = 0; k < 3 && (k == 0 || best < a); ++k) {
                int s = 0;
                int e = 0;
                const int length = RunLengthAt(y, probes[k], s, e);
                if (length > best) {
                    best = length;
                    bestStart = s;
                    bestEnd = e;
                }
            }
            if (best > a) {
                if (bestStart < rec.nLeft) {
                    rec.nLeft = std::int16_t(bestStart);
                    rec.nLeftY = std::int16_t(y);
                }
                if (bestEnd > rec.nRight) {
                    rec.nRight = std::int16_t(bestEnd);
                    rec.nRightY = std::int16_t(y);
                }
            }
        }
    }
    // When both ends lie lower than the middle, its height is replaced by their mean: with u = 8,
    // nTop and nY at 100 and ends at 103 and 104, the product is 12 and both become 103.
    if ((rec.nRightY - rec.nTop) * (rec.nLeftY - rec.nY) >= u)
        rec.nTop = rec.nY = std::int16_t((rec.nLeftY + rec.nRightY) / 2);
    return consumed;
}

// Tries nRow and the rows below it as the start of a line and stops at the first that opens one.
// Rows off the page are passed over rather than ending the search, since nRow may lie above the
// page. On false, rec is unchanged.
bool CRecogPage::SearchLineBand(int nRow, int nRows, int nHalfWindow, TLineRecord& rec)
{
    const int width = PageWidth();
    const int maxRows = std::max(m_nUnit6 / 8, 1);
    const int x0 = width / 2 - nHalfWindow;
    const int x1 = width / 2 + nHalfWindow;
    for (int i = 0; i < nRows; ++i) {
        const int y = nRow + i;
        if (y < 0 || y >= PageHeight())
            continue;
        bool opened = false;
        ScanLineBand(y, maxRows, x0, x1, nHalfWindow, rec, opened);
        if (opened)
            return true;
    }
    return false;
}

// Answers the length of the run through x, with small breaks in it bridged, and its bounds in
// nStart and nEnd. On 0 both bounds equal x.
int CRecogPage::RunLengthAt(int nRow, int x, int& nStart, int& nEnd) const
{
    const int width = PageWidth();
    nStart = nEnd = x;
    if (x < 0 || x >= width)
        return 0;
    const TLineFindRuns runs = LineFindRunsOf(m_rle.FindRowRecord(nRow, m_rle.m_pRows), width);
    if (runs.n == 0 || x < runs.Start(0))
        return 0;
    // The last run starting at or before x.
    int lo = 0;
    int hi = runs.n - 1;
    while (lo < hi) {
        // Rounded up, because lo = mid would make no progress when hi is lo + 1.
        const int mid = (lo + hi + 1) / 2;
        if (runs.Start(mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    const int i = lo;
    const int dpi = m_nDpi;
    if (x < runs.End(i)) {
        const int length = runs.Length(i);
        nStart = runs.Start(i);
        nEnd = runs.End(i);
        // A run over an eighth of an inch stands by itself; a shorter one may be a piece of a
        // broken line and is joined to up to two neighbours on either side. Returning for the
        // first two runs also guarantees that runs i - 1 and i - 2 exist below.
        if (i <= 1 || length > dpi / 8)
            return length;
        int first = i;
        int last = i;
        int ink = length;
        // The gap before the run counts from the start, even if it is not bridged, so a wide one
        // can prevent a join on the right as well.
        int gaps = runs.Start(i) - runs.End(i - 1);
        const int gapBefore = gaps;
        const int p1 = runs.Length(i - 1);
        if (gapBefore < dpi / 16 && gapBefore < 2 * length && gapBefore < 2 * p1) {
            first = i - 1;
            ink += p1;
            if (p1 >= dpi / 16 && i >= 2) {
                const int gap2 = runs.Start(i - 1) - runs.End(i - 2);
                if (gap2 < dpi / 16 && gap2 < 2 * p1) {
                    first = i - 2;
                    ink += runs.Length(i - 2);
                    gaps += gap2;
                }
            }
        }
        if (i + 1 < runs.n) {
            const int gapAfter = runs.Start(i + 1) - runs.End(i);
            const int n1 = runs.Length(i + 1);
            if (gapAfter < dpi / 32 && gapAfter < 2 * length && gapAfter < 2 * n1) {
                last = i + 1;
                ink += n1;
                gaps += gapAfter;
                if (i + 2 < runs.n && runs.Length(i + 2) >= dpi / 16) {
                    const int gapN = runs.Start(i + 2) - runs.End(i + 1);
                    const int n2 = runs.Length(i + 2);
                    if (gapN < 2 * n1 && gapN < dpi / 16 && gapN < 2 * n2) {
                        last = i + 2;
                        ink += n2;
                        gaps += gapN;
                    }
                }
            }
        }
        // The joined stretch must hold more ink than gaps. At 320 dpi, runs 100-130 and 140-170
        // with x in the second have 60 of ink against a gap of 10 and answer 70, from 100 to 170.
        if (gaps < ink) {
            nStart = runs.Start(first);
            nEnd = runs.End(last);
            return nEnd - nStart;
        }
        return length;
    }
    // x lies in the gap after run i.
    if (i == 0 || i + 1 >= runs.n)
        return 0;
    const int gap = runs.Start(i + 1) - runs.End(i);
    // A point in a gap belongs to a line if the gap is small and both neighbours are at least
    // twice as long. At 320 dpi, a gap of 4 between two runs of 30 answers 64.
    if (gap < dpi / 32 && runs.Length(i) >= 2 * gap && runs.Length(i + 1) >= 2 * gap) {
        nStart = runs.Start(i);
        nEnd = runs.End(i + 1);
        return nEnd - nStart;
    }
    return 0;
}

// Follows one end of a line outwards in two tries from the same point, one drifting up and one
// down through at most u rows, and keeps the one that got further. Answers false and leaves rec
// alone when neither moved.
bool CRecogPage::FollowLineEnd(TLineRecord& rec, int nSide) const
{
    const int width = PageWidth();
    const int height = PageHeight();
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const bool right = nSide == LINE_END_RIGHT;
    const int startX = right ? rec.nRight : rec.nLeft;
    const int startY = right ? rec.nRightY : rec.nLeftY;
    int bestX[2] = { startX, startX };
    int bestY[2] = { startY, startY };
    for (int t = 0; t < 2; ++t) {
        const int dir = t == 0 ? -1 : 1;
        int x = startX;
        int y = startY;
        for (int step = 0; step < u; ++step) {
            const int row = startY + dir * step;
            // A scanner border's rows run to the page's edges: a line followed into them would too.
            if (row < 0 || row >= height || BorderBandEnd(row) > row)
                break;
            for (;;) {
                // The end may hop over breaks, but the furthest hop needs a longer run beyond it.
                // With U = 48 and a right end at 1000, columns 999, 1023 and 1047 are probed for
                // runs longer than 24, 24 and 48.
                const int offsets[3] = { 0, U / 2, U };
                const int minLength[3] = { U / 2, U / 2, U };
                bool moved = false;
                for (int k = 0; k < 3 && !moved; ++k) {
                    int s = right ? x - 1 + offsets[k] : x - offsets[k];
                    int e = 0;
                    if (m_rle.GetRunInRow(s, e, row) != 0 || e - s <= minLength[k])
                        continue;
                    e = std::min(e, width);
                    // Only a move outwards is accepted, which is also what ends the loop around
                    // it.
                    if (right && e > x) {
                        x = e;
                        y = row;
                        moved = true;
                    } else if (!right && s < x) {
                        x = s;
                        y = row;
                        moved = true;
                    }
                }
                if (!moved)
                    break;
            }
        }
        bestX[t] = x;
        bestY[t] = y;
    }
    // The try that reached further; the downward one on a tie.
    const int kept = right ? (bestX[0] > bestX[1] ? 0 : 1) : (bestX[0] < bestX[1] ? 0 : 1);
    if (bestX[kept] == startX)
        return false;
    if (right) {
        rec.nRight = std::int16_t(bestX[kept]);
        rec.nRightY = std::int16_t(bestY[kept]);
    } else {
        rec.nLeft = std::int16_t(bestX[kept]);
        rec.nLeftY = std::int16_t(bestY[kept]);
    }
    return true;
}

// Follows the chosen ends of the lines. The mean length is recomputed only if some end moved;
// otherwise the earlier value stays, which is 0 after a fresh allocation.
void CRecogPage::ExtendLineEnds(int nSides)
{
    TLineTable* table = m_pLineTable;
    if (!table)
        return;
    const int count = table->LineCount();
    bool moved = false;
    for (int k = 1; k <= count; ++k) {
        TLineRecord& rec = *table->Record(k);
        if ((nSides & LINE_END_RIGHT) && FollowLineEnd(rec, LINE_END_RIGHT))
            moved = true;
        if ((nSides & LINE_END_LEFT) && FollowLineEnd(rec, LINE_END_LEFT))
            moved = true;
    }
    if (moved && table->nCount > 0) {
        std::int32_t total = 0;
        for (int k = 1; k <= count; ++k)
            total += table->Record(k)->Length();
        table->nMeanLength = std::int16_t(total / table->nCount);
    }
}

// Keeps lines longer than nLimit, and those longer than nMarginFloor whose left end lies near the
// median left end of the long lines. With limit 500, floor 187, U = 48 and a margin of 200, a line
// of 300 starting at 230 stays.
void CRecogPage::DropShortLines(int nLimit, int nMarginFloor)
{
    TLineTable* table = m_pLineTable;
    if (!table)
        return;
    const int count = table->LineCount();
    std::vector<int> lefts;
    for (int k = 1; k <= count && nMarginFloor < nLimit; ++k)
        if (table->Record(k)->Length() > nLimit)
            lefts.push_back(table->Record(k)->nLeft);
    // Far from any column, so that without long lines the margin test fails; halved so that the
    // subtraction below cannot overflow.
    int margin = INT_MIN / 2;
    if (!lefts.empty()) {
        std::nth_element(lefts.begin(), lefts.begin() + lefts.size() / 2, lefts.end());
        margin = lefts[lefts.size() / 2];
    }
    const int tolerance = 2 * m_nUnit6;
    int kept = 0;
    for (int k = 1; k <= count; ++k) {
        const TLineRecord rec = *table->Record(k);
        // The table is compacted in place: kept does not pass k, and rec is a copy.
        if (rec.Length() > nLimit
            || (rec.Length() > nMarginFloor && std::abs(rec.nLeft - margin) <= tolerance))
            *table->Record(++kept) = rec;
    }
    table->nCount = std::int16_t(kept + 1);
}

// Groups the distances between successive long lines and answers about three quarters of the
// commonest one, or 0 when there is none: a distance of 20 gives 15. Distances up to u or from an
// eighth of an inch up are left out, and once 20 groups exist a new distance is ignored.
int CRecogPage::EstimateLineDistance() const
{
    const TLineTable* table = m_pLineTable;
    if (!table)
        return 0;
    struct Bin
    {
        int value;
        int count;
    };
    Bin bins[20];
    int nBins = 0;
    const int u = m_nUnit;
    const int dpi = m_nDpi;
    const int quarter = PageWidth() / 4;
    const int count = table->LineCount();
    for (int k = 1; k < count; ++k) {
        const TLineRecord& upper = *table->Record(k);
        const TLineRecord& lower = *table->Record(k + 1);
        if (upper.Length() <= quarter || lower.Length() <= quarter)
            continue;
        const int d = ((lower.nLeftY + lower.nRightY) - (upper.nLeftY + upper.nRightY)) / 2;
        if (d <= u || d >= dpi / 8)
            continue;
        int b = 0;
        while (b < nBins && std::abs(bins[b].value - d) > (u + 1) / 2)
            ++b;
        if (b < nBins) {
            bins[b].value = (bins[b].value + d + 1) / 2;
            ++bins[b].count;
        } else if (nBins < 20) {
            bins[nBins++] = Bin { d, 1 };
        }
    }
    std::sort(bins, bins + nBins, [](const Bin& a, const Bin& b) { return a.value < b.value; });
    int best = -1;
    for (int b = 0; b < nBins; ++b) {
        // The groups are in ascending order and a later one needs a higher count, so the smaller
        // distance wins a tie.
        if (bins[b].value + (bins[b].value + 1) / 2 > u && (best < 0 || bins[b].count > bins[best].count))
            best = b;
    }
    if (best < 0)
        return 0;
    return bins[best].value - (bins[best].value + 2) / 4;
}

// Joins a line to the last one kept when their ends and middles are close, keeping the longer
// record whole. Only that neighbour is compared, so the table must be in order from top to bottom.
void CRecogPage::MergeNearLines()
{
    TLineTable* table = m_pLineTable;
    if (!table)
        return;
    const int u = m_nUnit;
    const int dpi = m_nDpi;
    int b = 0;
    const int r = EstimateLineDistance();
    if (r > 0) {
        table->nMergeDist = std::int16_t(r);
        b = r - u;
    } else {
        int k = 0;
        if (dpi > 512)
            k = (dpi / 64) & ~7;
        else if (dpi >= 306)
            k = (dpi / 64) & ~3;
        else if (dpi < 206)
            k = -2;
        // Without a measured distance the limit comes from the resolution: 9 at 200 dpi, 11 at 300
        // and at 400, 14 at 600.
        b = dpi / 32 + dpi / 128 - k;
        table->nMergeDist = std::int16_t(b);
    }
    const int c = std::max(b - b / 4, 5);
    auto score = [&](int d) { return std::abs(d) < c ? 0 : (std::abs(d) < b ? 1 : 2); };
    const int count = table->LineCount();
    if (count == 0)
        return;
    int current = 1;
    for (int k = 2; k <= count; ++k) {
        const TLineRecord rec = *table->Record(k);
        TLineRecord& cur = *table->Record(current);
        const int s
            = score(rec.nLeftY - cur.nLeftY) + score(rec.nRightY - cur.nRightY) + score(rec.nY - cur.nY);
        // The three heights score 0 to 2 each. Two far points and one near one make 4 and still
        // merge, as crossing or sloping pieces may; 5 or 6 keeps the lines apart.
        if (s < 5) {
            if (rec.Length() > cur.Length())
                cur = rec;
        } else {
            *table->Record(++current) = rec;
        }
    }
    table->nCount = std::int16_t(current + 1);
}

// Measures the two commonest line distances, then removes lines with no neighbour within reach. A
// single line, or lines that are all too far apart, leaves an empty table.
void CRecogPage::DropIsolatedLines()
{
    TLineTable* table = m_pLineTable;
    if (!table)
        return;
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const int dpi = m_nDpi;
    const int count = table->LineCount();
    struct Bin
    {
        int value;
        int count;
    };
    Bin bins[10];
    int nBins = 0;
    const int tolerance = std::max(u, 3);
    for (int k = 1; k < count; ++k) {
        const TLineRecord& a = *table->Record(k);
        const TLineRecord& b = *table->Record(k + 1);
        const int d = ((b.nLeftY + b.nRightY + b.nY) - (a.nLeftY + a.nRightY + a.nY) + 1) / 3;
        int i = 0;
        while (i < nBins && std::abs(bins[i].value - d) > tolerance)
            ++i;
        if (i < nBins) {
            bins[i].value = (bins[i].value * bins[i].count + d) / (bins[i].count + 1);
            ++bins[i].count;
            continue;
        }
        // With ten groups in use the least frequent makes room, so a distance that appears late on
        // the page can still be counted.
        if (nBins == 10) {
            int lowest = 0;
            for (int j = 1; j < nBins; ++j) {
                if (bins[j].count < bins[lowest].count)
                    lowest = j;
            }
            std::copy(bins + lowest + 1, bins + nBins, bins + lowest);
            --nBins;
        }
        bins[nBins++] = Bin { d, 1 };
    }
    int best = -1;
    for (int i = 0; i < nBins; ++i) {
        // On equal counts the later group wins, here and for the second distance.
        if (best < 0 || bins[i].count >= bins[best].count)
            best = i;
    }
    int second = -1;
    for (int i = 0; i < nBins; ++i) {
        if (i != best && (second < 0 || bins[i].count >= bins[second].count))
            second = i;
    }
    auto inRange = [&](int v) { return v > u && v < U; };
    table->nSpacing = 0;
    table->nSpacing2 = 0;
    // A distance is trusted from five occurrences on and strictly between u and U; otherwise the
    // spacing stays 0. The second one is capped by the first, so it is 0 whenever the first is.
    if (best >= 0 && bins[best].count >= 5 && inRange(bins[best].value))
        table->nSpacing = std::int16_t(bins[best].value);
    if (second >= 0 && bins[second].count > 4 && inRange(bins[second].value))
        table->nSpacing2 = std::int16_t(std::min<int>(table->nSpacing, bins[second].value));

    // At 320 dpi the reach is 60 rows, and it grows once the spacing exceeds 40: a spacing of 50
    // gives 70.
    const int g = std::max(table->nSpacing + dpi / 16, dpi / 16 + dpi / 8);
    auto gap = [&](int a, int b) { return table->Record(b)->nY - table->Record(a)->nY; };
    int first = 1;
    while (first < count && gap(first, first + 1) > g)
        ++first;
    int kept = 0;
    TLineRecord keptRecords[kLineTableRecords];
    if (first < count) {
        keptRecords[kept++] = *table->Record(first);
        int above = first;
        for (int k = first + 1; k <= count; ++k) {
            const bool farAbove = gap(above, k) > g;
            // A line goes when it is far from both the last kept line and the next one; the last
            // line has just the one above. With a reach of 60, heights 100, 120, 400, 700 and 720
            // lose only 400, as 700 is held by 720.
            const bool keep = k == count ? !farAbove : !(farAbove && gap(k, k + 1) > g);
            if (keep) {
                keptRecords[kept++] = *table->Record(k);
                above = k;
            }
        }
    }
    for (int k = 0; k < kept; ++k)
        *table->Record(k + 1) = keptRecords[k];
    table->nCount = std::int16_t(kept > 0 ? kept + 1 : 0);
}

} // namespace qm
