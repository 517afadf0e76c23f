// The page context of a recognition worker: everything page analysis shares while one page is
// worked on (resolution and units, the 1-bit bitmap's description, the run-length page image,
// the staff tables, the bar tables, the location set and the text recogniser). One worker owns
// one context for its whole life and reuses it page after page; nothing in it is shared between
// workers, and nothing here takes a lock or opens a window.
#pragma once

#include "recognition/analysis/barentry.h"
#include "recognition/analysis/firstpassresult.h"
#include "recognition/analysis/linetable.h"
#include "recognition/analysis/pagemessages.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/staffcandidate.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locpage.h"

#include "framework/core/rect.h"
#include "framework/winapi/memoryfunctions.h"
#include "imaging/dib.h"

#include <cstdint>
#include <utility>

namespace qm {

class CRecogThread;
class CTextOcr;

// The ends of a line: bit 1 the right ends, bit 2 the left ends.
enum : int {
    LINE_END_RIGHT = 1,
    LINE_END_LEFT = 2,
};

// A line end being followed: the end point, the point next to it and the line's other end.
struct TLineProbe
{
    int nEndX;
    int nEndY;
    int nNextX;
    int nNextY;
    int nOtherX;
    int nOtherY;
};

// The largest page side recognition accepts; the run records hold positions in 16 bits.
constexpr int kRecogMaxPageSide = 32767;

class CRecogPage
{
public:
    explicit CRecogPage(CRecogThread* pThread = nullptr);
    ~CRecogPage();
    CRecogPage(const CRecogPage&) = delete;
    CRecogPage& operator=(const CRecogPage&) = delete;

    // ---- Page set-up ----
    // Resolution, units and bitmap description from a 1-bit DIB header (a 0 bit is ink). A page
    // whose width or height is not positive, or too large for the run records, is refused with
    // an error message: 0.
    int SetPageBitmap(const BITMAPINFOHEADER* pHeader);
    // dpi (0 gives 300), unit = max(dpi >> 6, 1), unit6 = dpi / 6.
    void SetResolution(int nDpi);
    // Frees every block the page holds (staff table, candidate table, encodings, line table, bar
    // tables, work buffer).
    void FreePageBlocks();
    // Deletes the text recogniser when there is one; passes the value through.
    int ReleaseOcr(int nValue);
    // Where the page's messages go (the user interface installs one); without one they are logged.
    void SetMessageFunction(TPageMessageFunc fn) { m_messages = std::move(fn); }

    // ---- First page pass ----
    // Encodes the page, sets up the staff and bar tables and finds the staves: 1 when the staves
    // were searched, 0 on a refused page or a failure to get memory or to encode.
    int PreparePage(const BYTE* pBits);
    int FindStaves();
    const TFirstPassResult& GetFirstPassResult() const { return m_firstPass; }

    // Line finding.
    int FindLines();
    // The band of line rows from the start row (at most nMaxRows) in the window [x0, x1) with
    // side windows a wide: the rows consumed; bOpened tells whether it opened the record.
    int ScanLineBand(int nRow, int nMaxRows, int x0, int x1, int a, TLineRecord& rec, bool& bOpened);
    // ScanLineBand from each row in turn until a band opens a record, over at most nRows rows.
    bool SearchLineBand(int nRow, int nRows, int nHalfWindow, TLineRecord& rec);
    // The length of the ink run through x in the row, with its neighbours joined where they
    // continue it; start and end (exclusive) of what was measured.
    int RunLengthAt(int nRow, int x, int& nStart, int& nEnd) const;
    bool FollowLineEnd(TLineRecord& rec, int nSide) const;
    void ExtendLineEnds(int nSides);
    void DropShortLines(int nLimit);
    int EstimateLineDistance() const;
    void MergeNearLines();
    void DropIsolatedLines();

    // Staves from lines.
    int BuildStaves(TLineTable* pLines);
    int CollectStaffLines(TLineTable* pLines, int c, TStaffCandidate& cand);
    void ClusterLineEnds(TStaffCandidate& cand, int nSide) const;
    void TrimStaffLines(TStaffCandidate& cand, bool bAddOuter) const;
    void ExtendLinePaths(TStaffCandidate& cand, int nSide) const;
    int FollowLineStep(TLineProbe& probe, int nSide) const;
    int ReachStaveEnds(TStaffCandidate& cand, bool bImprove, int nSide);
    int ImproveEnds(TStaffCandidate& cand, TShortRect& window, int nSide, int& nNewEnd);
    // The band of rows above a level near the expected row: its length (0 for none), its first row
    // and its maximum.
    int FindProfileBand(const std::int16_t* pProfile, int nRows, int nStart, int nMax, int nThreshold, int g,
        int& nBandFirst, int& nBandMax) const;
    int StoreStaffTrace(const TStaffCandidate& cand);
    static int LineSlotYAt(const TLineSlot& slot, int x);

    // Staff ends and systems.
    void RefineStaffSamples(TStaffParamTable* pTable);
    void CentreLinesOnProfile(const TShortRect& window, int nPeak, int n, TStaffLineSample& sample,
        const std::int16_t* pProfile) const;
    void FindLeftEnd(
        const TShortRect& window, int nPeak, TStaffTrace& trace, const std::int16_t* pProfile) const;
    void FindRightEnd(
        const TShortRect& window, int nPeak, TStaffTrace& trace, const std::int16_t* pProfile) const;
    int FindRightBarline(TStaffTrace& trace, std::int16_t* pBuffer, int nBufferSize, int nMargin) const;
    int GetSystems();
    int SplitSystems();
    // Whether a barline stroke crosses the gap window above the staff: 1 a bar, 0 not one, -1 or
    // -2 a stroke with a large object beside it.
    int CheckGapStroke(const TStaffTrace& staff, const TShortRect& window, int nMeanSpacing) const;
    // Marks pairs of staves joined at their left ends as joined at their right ends too when the
    // pattern of joins asks for it.
    void PairStaves();
    // Fills nRise of wide staves and the table's nSkew; answers nSkew.
    int EstimateSkew();

    // ---- Queries on the page ----
    int ClipRectToPage(const CRect& rect, CRect& out) const;
    int InflateAndClipRect(CRect& rect, int dx, int dy) const;
    // Vertical wavy lines: edges that swing regularly from side to side.
    bool IsWavyVerticalLine(CRect& object, std::int16_t* pBuffer, int nCapacity, int nPeriodLimit) const;
    bool IsWavyVerticalLineRect(TShortRect& rect) const;
    static std::int32_t ValueRange(const std::int16_t* pValues, int nStart, int nEnd);

    // ---- Messages ----
    int ShowMessage(UINT nTextId, UINT nCaptionId, UINT nStyle) const;
    int ShowMessageText(const CString& text, UINT nCaptionId, UINT nStyle) const;

    CRecogThread* m_pThread;
    CLocPage m_locPage;
    std::int16_t m_nDpi = 0;
    std::int16_t m_nUnit = 0;
    std::int16_t m_nUnit6 = 0;
    HGLOBAL m_hLineTable = nullptr;
    TLineTable* m_pLineTable = nullptr;
    HGLOBAL m_hBarTable = nullptr;
    TBarEntry* m_pBarTable = nullptr;
    TBarEntry* m_pBarBlock = nullptr;
    HGLOBAL m_hBarTable2 = nullptr;
    TBarEntry* m_pBarTable2 = nullptr;
    TBilevelBitmapInfo m_bitmapInfo;
    TBilevelBitmapInfo* m_pBitmapInfo;
    HGLOBAL m_hStaffParams = nullptr;
    TStaffParamTable* m_pStaffParams = nullptr;
    HGLOBAL m_hSystemTable = nullptr;
    TStaffCandidateTable* m_pSystemTable = nullptr;
    HGLOBAL m_hWorkBuf = nullptr;
    std::int16_t m_nWorkBufSize = 0; // bytes
    CRleImage m_rle;
    TStaffParamTable** m_ppStaffParams;
    CTextOcr* m_pOcr = nullptr;

private:
    // The work buffer's counts and its capacity in counts; null without a buffer.
    std::int16_t* WorkBuffer(int& nCapacity) const;
    int PageWidth() const { return m_bitmapInfo.nWidth; }
    int PageHeight() const { return m_bitmapInfo.nHeight; }
    // The row's ink count (from its record), 0 outside.
    int RowInk(int y) const;
    void RecordLineFindingResult();
    void RecordSystemsResult(bool bSystemsFound);

    TPageMessageFunc m_messages;
    TFirstPassResult m_firstPass;
};

} // namespace qm
