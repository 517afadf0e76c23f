// The run-length page image: a 1-bit page encoded once row by row and once column by column,
// each line stored as the list of its ink runs, with an index entry every 16 lines. Page
// analysis reads ink only through the queries of this class.
//
// An encoding is an array of 16-bit words in a global memory block. It starts with the index
// (one 32-bit word offset per 16 lines, little-endian), followed by one record per line:
//   word 0 length of the record in words, word 1 length of the previous record (0 for the
//   first line), word 2 the line's ink count modulo 65536, words 3-7 zero, then the (start, end)
//   pairs of the ink runs, end exclusive. A line ending in background ends with the pair (L, L),
//   L being the line length (8 × bytes per row for rows, the height for columns).
// y counts rows from the top of the page; the bitmap itself is stored bottom row first.
#pragma once

#include "recognition/analysis/pagemessages.h"
#include "recognition/analysis/shortrect.h"

#include "framework/core/rect.h"
#include "framework/winapi/memoryfunctions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

namespace prodigy {
struct TLocSegment;
}

// The largest line length a record can hold: positions are signed 16-bit values.
constexpr int kRleMaxLineLength = 32767;

struct TBilevelBitmapInfo
{
    std::uint16_t nWidth = 0;
    std::uint16_t nHeight = 0;
    std::uint16_t nBytesPerRow = 0; // ((width + 31) >> 3) & 0xFFFC
    std::uint32_t nImageSize = 0; // nBytesPerRow × nHeight
    // Nonzero: a 0 bit is ink. 0: the bits are complemented first, so a 1 bit is ink.
    std::uint16_t bZeroIsInk = 1;

    // Width, height, row size and image size for a bitmap of that size (low 16 bits kept).
    void SetSize(int width, int height);
    // The description is whole: row size and image size match the width and height, and every
    // line fits a record.
    bool IsEncodable() const;

    // Write the row or column encoding of the bits into the block, growing it as needed (the
    // three references follow a growth; a null handle gets a new block). Answer the number of
    // 16-bit words used, or 0 after a failure (a memory message has then been shown).
    std::int64_t EncodeRows(const BYTE* pBits, HGLOBAL& hBlock, std::int16_t*& pData,
        std::size_t& nBlockBytes, const TPageMessageFunc* pMessages = nullptr) const;
    std::int64_t EncodeColumns(const BYTE* pBits, HGLOBAL& hBlock, std::int16_t*& pData,
        std::size_t& nBlockBytes, const TPageMessageFunc* pMessages = nullptr) const;
};

// The header of a line record; the boundary pairs follow it.
struct TRunRecord
{
    std::int16_t nLength; // words, header included: 8 + the boundary words
    std::int16_t nPrevLength; // the previous line's nLength, 0 for the first line: steps back
    std::int16_t nInk; // the line's ink pixels modulo 65536
    std::int16_t anReserved[5]; // 0; the last one reads as the end of a run before the first
};
static_assert(sizeof(TRunRecord) == 8 * sizeof(std::int16_t), "a record header is eight words");

// Word offsets inside a line record.
enum : int {
    RLE_REC_LENGTH = offsetof(TRunRecord, nLength) / sizeof(std::int16_t),
    RLE_REC_PREV_LENGTH = offsetof(TRunRecord, nPrevLength) / sizeof(std::int16_t),
    RLE_REC_INK = offsetof(TRunRecord, nInk) / sizeof(std::int16_t),
    RLE_REC_HEADER = sizeof(TRunRecord) / sizeof(std::int16_t), // the first boundary
};

// The pairs of a line record: boundary words from the header on, pair count.
inline const std::int16_t* RunPairs(const std::int16_t* rec)
{
    return rec + RLE_REC_HEADER;
}
inline int RunPairCount(const std::int16_t* rec)
{
    return (rec[RLE_REC_LENGTH] - RLE_REC_HEADER) / 2;
}

// The first of the pairs [first, n) whose end lies beyond v, or n: a record's ends increase
// strictly, so the search halves. first is not negative.
inline int FirstRunEndingAfter(const std::int16_t* pairs, int first, int n, int v)
{
    int lo = first;
    int hi = n;
    while (lo < hi) {
        // Both bounds are indices, so halving their unsigned sum is their mean rounded down.
        const int mid = int((unsigned(lo) + unsigned(hi)) >> 1);
        if (pairs[2 * mid + 1] > v)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Running ink counts of a column over rows [top, top + rows): counts[r] is the ink of the first r
// rows, so counts must hold rows + 1 entries. A null record is a white column.
inline void FillRunningColumnCounts(const std::int16_t* pRecord, int top, int rows, std::uint16_t* counts)
{
    std::uint16_t running = 0;
    int row = 0;
    if (pRecord) {
        const std::int16_t* runs = RunPairs(pRecord);
        const int pairs = RunPairCount(pRecord);
        for (int k = FirstRunEndingAfter(runs, 0, pairs, top); k < pairs; ++k) {
            const int s = std::max<int>(runs[2 * k], top) - top;
            const int e = std::min<int>(runs[2 * k + 1], top + rows) - top;
            if (s >= rows)
                break;
            if (e <= s || e <= row)
                continue;
            const int from = std::max(s, row);
            std::fill(counts + row + 1, counts + from + 1, running);
            for (int r = from; r < e; ++r)
                counts[r + 1] = ++running;
            row = e;
        }
    }
    std::fill(counts + row + 1, counts + rows + 1, running);
}

class CRleImage
{
public:
    CRleImage(const TBilevelBitmapInfo* pInfo, const std::int16_t* pUnit6, const std::int16_t* pUnit);
    ~CRleImage();
    CRleImage(const CRleImage&) = delete;
    CRleImage& operator=(const CRleImage&) = delete;

    int GetWidth() const { return m_pInfo ? m_pInfo->nWidth : 0; }
    int GetHeight() const { return m_pInfo ? m_pInfo->nHeight : 0; }
    int GetUnit() const { return (m_pUnit && *m_pUnit > 0) ? *m_pUnit : 1; }
    int GetUnit6() const { return m_pUnit6 ? *m_pUnit6 : 0; }

    // The record of row y (0 <= y < height) or column x (0 <= x < width) in the given encoding;
    // null outside or without an encoding.
    // Every run lookup starts here: the indexed answer is given in line.
    const std::int16_t* FindRowRecord(int y, const std::int16_t* pEncoding) const
    {
        return FindRecord(y, GetHeight(), pEncoding, m_pIndexedRows, m_rowOffsets);
    }
    const std::int16_t* FindColumnRecord(int x, const std::int16_t* pEncoding) const
    {
        return FindRecord(x, GetWidth(), pEncoding, m_pIndexedColumns, m_columnOffsets);
    }

    // Unlocks and frees both encoding blocks and clears the four fields.
    void FreeEncodings();
    // Notes where every row's and column's record of the current encodings starts, so that finding
    // one takes a single lookup instead of a walk from its group of sixteen; called after encoding.
    void IndexRecords();

    // ---- Run lookups and counts ----
    // The run holding pixel (x, y): 0 for ink, 1 for background; x becomes the run's start and
    // end its end (exclusive, clipped to the width). Outside: y or x < 0 gives (0, 0, 1), x >= width
    // gives (width, width, 1).
    int GetRunInRow(int& x, int& end, int y) const;
    int GetRunInColumn(int x, int& y, int& end) const;
    // Whether row y holds ink in columns x0 .. x1 - 1 (column x in rows y0 .. y1 - 1); outside the
    // page is background.
    bool HasInkInRow(int y, int x0, int x1) const;
    bool HasInkInColumn(int x, int y0, int y1) const;
    // One byte per pixel of columns [x0, x1) and rows [y0, y1), row by row: 1 ink, 0 white
    // (outside the page too). Empty when the window is.
    std::vector<std::uint8_t> InkCells(int x0, int y0, int x1, int y1) const;
    // The same lookups on the line's record found beforehand (FindRowRecord(y, m_pRows) or
    // FindColumnRecord(x, m_pColumns)), for many lookups on one line or on consecutive rows.
    int GetRunInRowRecord(int& x, int& end, int y, const std::int16_t* pRecord) const;
    int GetRunInColumnRecord(int x, int& y, int& end, const std::int16_t* pRecord) const;
    // The record of row y + 1 (column x + 1) given row y's (column x's), null outside the page,
    // reached without the index.
    const std::int16_t* NextRowRecord(const std::int16_t* pRecord, int y) const;
    const std::int16_t* NextColumnRecord(const std::int16_t* pRecord, int x) const;
    // Ink pixels p of the line record with from <= p < to, kept in 16 bits.
    static int CountInkInRange(int from, int to, const std::int16_t* pRecord);

    // ---- Projections ----
    // Per-row (per-column) ink counts of a valid rectangle (top, left >= 0, bottom <= height,
    // right <= width, not empty) into the optional profile; answer max - min. An invalid rectangle
    // gives min = max = mean = 0 and 0, leaving the profile and total untouched.
    int RowProfile(const TShortRect& rect, int& nMin, int& nMax, int& nMean, std::int16_t* pProfile,
        const std::int16_t* pRows) const;
    int ColumnProfile(const TShortRect& rect, int& nMin, int& nMax, int& nMean, std::int16_t* pProfile,
        const std::int16_t* pColumns, std::int32_t* pTotal = nullptr) const;
    // Per-column ink counts of the row bands [pEdges[k], pEdges[k + 1]) (k < nBands, edges not
    // falling) over columns [x, x + width), each column's runs read once: profile k gets entry i
    // for column x + i, as ColumnProfile gives it for that band alone. False, nothing written,
    // unless the whole rectangle lies inside the image.
    bool ColumnBandProfiles(
        int x, int width, const int* pEdges, int nBands, std::int16_t* const* pProfiles) const;
    // Total ink of the rectangle, per-column counts in the optional profile; 0 when invalid.
    std::int32_t ColumnBlackCount(const TRectXYWH& rect, std::int16_t* pProfile) const;
    // Total ink; the profile holds per-column counts when width < height, else per-row counts.
    std::int32_t CrossProfile(const TRectXYWH& rect, std::int16_t* pProfile) const;
    // Ink of the band of height h below the digital line from (x0, y0) to (x1, y1), x0 <= x1;
    // per-column counts in the profile (x1 - x0 + 1 entries; columns outside the image get 0).
    // -1 when the band is wider than 10,000 columns or runs right to left.
    std::int32_t InkAlongBand(int x0, int y0, int x1, int y1, int h, std::int16_t* pProfile) const;
    // The same for a segment's band (its rows below the line, thickness rows).
    std::int32_t BandBlackCount(const prodigy::TLocSegment& band, std::int16_t* pProfile) const;

    // ---- Run collection and growing ----
    // The runs of the kind met while walking the ranges of row y, packed (start, last pixel);
    // nCount holds the capacity on entry and the number found on return. 0 when the output filled
    // up, or for a row outside the image (nothing found).
    int CollectRowRuns(
        const TRunRange* pRanges, int nRanges, int y, std::uint64_t* pOutput, int& nCount, int nKind) const;
    // Appends the runs of the kind met in the ranges of column x, clipped to the clip rectangle
    // (width or height 0: the whole image). A column outside the image adds nothing.
    void CollectColumnRuns(const std::vector<TRunRange>& ranges, int x, std::vector<TRunRange>& output,
        const TRectXYWH& clip, int nKind, bool bWiden) const;
    // The curve tracer's step to the next column: its black runs touching the given ones (by a
    // pixel's reach), clipped.
    void FollowColumnRuns(const std::vector<TRunRange>& ranges, int x, std::vector<TRunRange>& output,
        const TRectXYWH& clip) const
    {
        CollectColumnRuns(ranges, x, output, clip, 0, true);
    }
    // The box shrunk to the ink between its rows, over its columns widened by the margin (left as
    // it was when there is none).
    void FitBox(CRect& box, int nMargin) const;
    // Edges grow to the nearest blank line (right and bottom inclusive here).
    int GrowToBlankColumns(TShortRect& rect) const;
    int GrowToBlankBorder(TShortRect& rect, int nMaxSize) const;
    int GrowDownToBlankRow(TShortRect& rect, int nMinRun) const;

    // ---- Profile analysis ----
    // Least-squares fits over entries 1 .. n - 1 of a profile, n the first zero entry (or count).
    int FitLine(const std::int16_t* pProfile, int nCount, float& slope, float& intercept, float& mse) const;
    int FitParabola(const std::int16_t* pProfile, int nCount, float& a, float& b, float& c, float& mse) const;
    // Histogram of a profile of right - left column counts into a table of nTableWords words:
    // words 0-3 the rectangle, word 8 + v the number of columns of count v. Answers the largest
    // bin among counts 2 .. bottom - top - 1 (0 when bottom - top < 3 or > 32,759).
    static int ProfileHistogram(
        const TShortRect& rect, const std::int16_t* pProfile, std::int16_t* pTable, int nTableWords);
    // The dominant count of a histogram whose word 6 holds a reference value and word 7 its
    // largest bin; always ends, and answers a count between 0 and the rectangle's height.
    static int FindProfilePeak(const std::int16_t* pTable, int nTableWords);
    static int CumulativeHistogram(
        const TShortRect& rect, int nFirst, int nLimit, const std::int16_t* pProfile, std::int16_t* pOutput);
    static int LastIndexAtLeast(int nThreshold, const TShortRect& rect, const std::int16_t* pProfile);
    static int LastIndexBelow(int nThreshold, const TShortRect& rect, const std::int16_t* pProfile);

    // ---- Rectangles ----
    void ClipRect(CRect& rect) const;
    void ClipShortRect(TShortRect& rect) const;

    // ---- Vertical strokes ----
    // The extent of the near-vertical stroke through the rectangle, one gap of less than g rows
    // bridged each way; top is its first row, bottom the row after its last. Always 1.
    int TraceVerticalStroke(const TShortRect& rect, int g, TShortPoint& top, TShortPoint& bottom) const;

    const TBilevelBitmapInfo* m_pInfo;
    const std::int16_t* m_pUnit6;
    const std::int16_t* m_pUnit;
    HGLOBAL m_hRows = nullptr;
    std::int16_t* m_pRows = nullptr;
    HGLOBAL m_hColumns = nullptr;
    std::int16_t* m_pColumns = nullptr;
    // Where the memory messages of the encoders go (null: the framework's message box).
    const TPageMessageFunc* m_pMessages = nullptr;

private:
    bool IsValidProfileRect(const TShortRect& rect) const;
    // Record i of nLines in the encoding: by the offsets noted for the indexed encoding, else from
    // its group of sixteen's entry, record by record (WalkToRecord).
    static const std::int16_t* FindRecord(int i, int nLines, const std::int16_t* pEncoding,
        const std::int16_t* pIndexed, const std::vector<std::int32_t>& offsets)
    {
        if (!pEncoding || i < 0 || i >= nLines)
            return nullptr;
        if (pEncoding == pIndexed && std::size_t(i) < offsets.size())
            return pEncoding + offsets[std::size_t(i)];
        return WalkToRecord(i, pEncoding);
    }
    static const std::int16_t* WalkToRecord(int i, const std::int16_t* pEncoding);

    // The record offsets IndexRecords noted, for the encodings at the pointers beside them.
    const std::int16_t* m_pIndexedRows = nullptr;
    const std::int16_t* m_pIndexedColumns = nullptr;
    std::vector<std::int32_t> m_rowOffsets;
    std::vector<std::int32_t> m_columnOffsets;
};

// Replaces every negative entry by the line between the last valid entry before it (0 at index 0
// when none) and the next valid one; a trailing stretch heads for 0 one past its first entry and
// stays at 0 from there.
void InterpolateNegativeEntries(std::int16_t* pValues, int n);

// Re-encodes rows, then columns, of the bits into the image's existing blocks. 1 when both
// succeed, else 0. The optional counts get the 16-bit words each encoding uses.
int EncodePage(CRleImage& image, const TBilevelBitmapInfo& info, const BYTE* pBits,
    std::int64_t* pRowWords = nullptr, std::int64_t* pColumnWords = nullptr);

} // namespace qm
