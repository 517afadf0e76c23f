// The page context of a recognition worker: everything page analysis shares while one page is
// worked on (resolution and units, the 1-bit bitmap's description, the run-length page image,
// the staff tables, the bar tables, the location set and the text recogniser). One worker owns
// one context for its whole life and reuses it page after page; nothing in it is shared between
// workers, and nothing here takes a lock or opens a window.
#pragma once

#include "recognition/analysis/barentry.h"
#include "recognition/analysis/barpass.h"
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

#include <climits>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qm {

class CPageScoreBuilder;
class CProgressInterface;
class CRecogThread;
class CTextOcr;
struct TLocNote;
struct TLocStaveParams;
struct TImage;
struct TRecogPageItem;

namespace prodigy {
class Prodigy;
}

// The 8-bit copy of a bottom-up 1-bit DIB (header, two palette entries, bits), top row first:
// 255 where a bit is set, 0 elsewhere. Empty for a header that is not 1-bit or has no area.
std::vector<BYTE> PageToGrey(const BITMAPINFOHEADER* pHeader);
// Gives the nets the page image and loads them: the worker's classifiers' image when it has one
// of the page's size, else the grey copy of the DIB; inverted when mostly dark. Answers false
// when the nets have no page image (they then answer no symbol). The observer, when given, hears
// "NetsPageImage" before the page image is made and "LoadNets" before the nets take it.
bool PrepareNetsForPage(prodigy::Prodigy& nets, const TImage* pImageNets, const BITMAPINFOHEADER* pDib,
    const std::function<void(const char*, int)>& observer = nullptr);
struct TMeasureBands;
struct TMeasureStrokeWork;
struct TNeighbourStaves;
struct TColumnRunList;
struct TStaffHeaderRects;
struct THeaderColumn;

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

// The measures of a fitted time-signature digit box that its shape tests read: the box (right and
// bottom exclusive), its width and height, half the width, the middle column, the row of the
// staff line crossing it (Yline; L counts it from the box's top) and the page's unit (at least 1).
struct TDigitBox
{
    int l, t, r, b;
    int w, h, hw, m;
    int Yline, L;
    int unit;

    static TDigitBox Measure(const TShortRect& box, int yLine, int nUnit)
    {
        TDigitBox d {};
        d.l = box.left;
        d.t = box.top;
        d.r = box.right;
        d.b = box.bottom;
        d.w = d.r - d.l;
        d.h = d.b - d.t;
        d.hw = d.w >> 1;
        d.m = (d.l + d.r) >> 1;
        d.Yline = yLine;
        d.L = d.Yline - d.t;
        d.unit = nUnit > 0 ? nUnit : 1;
        return d;
    }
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

    // ---- The whole page ----
    // Recognises one page of a run on this worker's context: resolution, first pass, the page
    // job's systems, the bar pass and the symbol pipeline; the page job is finished and the
    // page's blocks freed whatever the result. Nonzero on success; a reported skew on a first
    // attempt fails the page with the item's nSkewSlope set.
    int RecognizePage(TRecogPageItem* pItem, CProgressInterface* pLine);
    // The page job of the worker (null without one).
    CPageScoreBuilder* GetPageJob() const;
    // The bars of the staves' tables A and B handed to the barline manager: for every bar j of
    // table A, also the bars of table B whose table-A entry stands within two units of it.
    void HandOverBarlines();
    // Aligns the barlines of each system's staves; always succeeds.
    int FindSystemBars(TStaffParamTable* pStaffParams, TBarEntry* pBarTable);
    // The symbol pipeline of the page: 1 when every pass ran; 0 without staves or text engine, without
    // memory or when the run was cancelled. The location set is cleared and the work memory freed
    // on every way out.
    int RecognizeSymbols(TStaffParamTable* pStaffParams, TBarEntry* pBarTable, TRecogPageItem* pItem,
        CProgressInterface* pLine);
    // Ossia staves inside the measures of every staff, inserted into the staff table in front of
    // the staff they belong to and marked late-found. Always 0.
    int FindOssias(TStaffParamTable* pStaffParams, TBarEntry* pBarTable, TRecogPageItem* pItem,
        CProgressInterface* pLine);
    // The window of measure k of a staff (from the previous barline or the staff start to barline k,
    // two spaces above and below the staff): 0 when narrower than a space.
    // ---- The symbol pipeline's passes over the measure columns ----
    // Profiles measure k of the current staff for the detectors: its staff and measure bands (the
    // header band given) and the measure's strokes, gathered into work. 0 when the measure has no
    // window (an empty last measure).
    int ProfileMeasure(int k, const TBarEntry* pBarBlock, const TNeighbourStaves& staves,
        const TShortRect& header, TMeasureStrokeWork& work);
    // The staff-line samples bounding the current staff's bands in its system.
    int SampleSystemLines(
        const TNeighbourStaves& staves, TStaffLineSample& L, TStaffLineSample& R, TMeasureBands& bands);
    // The tall vertical strokes above the current staff, the list's previous staff kept beside them.
    int TraceSystemStrokes(const TNeighbourStaves& staves, TColumnRunList& list, const TMeasureBands& bands);
    // The header after the barline ending at x on staff b: the column inherits the previous
    // column's clef, key, time and records, then DetectHeaderChange reads a key change or a time
    // signature there; without one the column's key and time are cleared. Nonzero when one was
    // found.
    int FindKeyChange(int b, int x, const THeaderColumn& previous, THeaderColumn& column,
        const TStaffTrace& trace, const std::vector<TShortRect>& strokes, int keyInForce, int* pLoneKey);
    // The time signatures of one header column for every staff, into the time-signature manager;
    // each staff's record 8 ends where its music starts. pOpeningClefs, for a column after
    // barlines, holds each staff's opening clef box: a staff whose barline there is its opening
    // line has no header of its own in the column (its records are left as they were).
    int FindTimeSignatures(THeaderColumn& column, const TShortRect* pOpeningClefs);
    // The component pass: its two progress sub-steps. The small objects it would read are taken
    // by the free-symbol locator once stems, notes and marks have claimed theirs.
    void RunComponentPass(TRecogPageItem* pItem, TStaffParamTable* pStaffParams, CProgressInterface* pLine);
    int SetupMeasureWindow(
        int k, const TBarEntry* pBlock, const TStaffTrace& trace, TShortRect& window) const;
    // Told each service call of the symbol pipeline by name, in order, with a value where one
    // matters (the grid's bytes, the barline block a staff uses).
    void SetPipelineObserver(std::function<void(const char*, int)> observer)
    {
        m_pipelineObserver = std::move(observer);
    }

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
    // Drops the lines of nLimit pixels or shorter. A shorter line of more than nMarginFloor that
    // begins where most long lines begin stays: the last system of a piece, only a bar or two
    // long, starts at the margin.
    void DropShortLines(int nLimit, int nMarginFloor = INT_MAX);
    int EstimateLineDistance() const;
    void MergeNearLines();
    void DropIsolatedLines();

    // Staves from lines.
    int BuildStaves(TLineTable* pLines);
    // With bCloseSpacing, a line is taken only within a pixel or two of one staff space (or two) from
    // the last and at least half as long as the first two: the wider tolerance also takes a beam
    // lying just outside the staff, which shrinks the staff space.
    int CollectStaffLines(TLineTable* pLines, int c, TStaffCandidate& cand, bool bCloseSpacing = false);
    void ShapeStaffCandidate(TStaffCandidate& cand);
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
    // Whether the columns of a stroke are inked on every row from the top line of the staff above
    // to the bottom line of the staff below, as a barline through both is.
    bool CrossesBothStaves(
        int nLeft, int nWidth, const TStaffLineSample& upper, const TStaffLineSample& lower);
    // Marks pairs of staves joined at their left ends as joined at their right ends too when the
    // pattern of joins asks for it.
    void PairStaves();
    // Fills nRise of wide staves and the table's nSkew; answers nSkew.
    int EstimateSkew();

    // ---- Bar-line pass ----
    // Bars across every staff (table A), connecting strokes in the gaps (table B), line
    // thickness, bar and brace flags: 1 when the pass ran, 0 when its buffer cannot be had.
    int AnalyseStaves();
    const TBarPassResult& GetBarPassResult() const { return m_barPass; }
    // Block t of table A or B (null without a table or outside 0 .. 35).
    TBarEntry* BarBlockA(int t) const;
    TBarEntry* BarBlockB(int t) const;
    TBarRunList& BarRuns() { return m_barWork.runs; }
    std::int16_t* BarScratch(int i) { return m_barWork.Scratch(i); }
    // Connecting bars.
    int CheckConnectingBar(int j, int i, int nSpacing, TBarEntry& entry);
    void MergeSystemConnectors();
    // Bars on one staff.
    int CheckBarSingleStaff(int j, int i, int nMargin, TBarEntry& entry);
    int CheckBarInSystem(int j, int i, int nMargin, TBarEntry& entry, bool bClosedRight, bool bJoinedRight);
    int LocateBarInRun(
        const TBarProfile& window, int nThreshold, int nMax, int nMean, int& nLeft, int& nWidth) const;
    int LocateBarInRunEx(
        const TBarProfile& window, int nThreshold, int nMax, int nMean, int& nLeft, int& nWidth) const;
    // Bars traced through systems and their width classes.
    void TraceSystemBars();
    void TraceSystemBarsInGroup(int nFirst, int nEnd, bool bKeepSearchable);
    void TraceBarThroughStaves(int h, int nFirst, int nEnd, int nTopLineY, bool bKeepSearchable);
    int MeasureTracedBar(const TBarProfile& window, int nThreshold, int& nLeft, int& nWidth) const;
    int MeasureBarInProfile(const TBarProfile& window, int nLevel) const;
    int CheckTracedBarEnds(const TBarEntry& bar, int nTop, int nBottom);
    int CheckTracedBarSides(const TBarEntry& bar, int nTop, int nBottom);
    int CheckTracedBarBelow(const TBarEntry& bar);
    int CheckTracedBarAbove(const TBarEntry& bar);
    bool TracedStrokeIsStem(const TBarEntry& bar, int nStaffTop, int nStaffBottom);
    void ClassifyBarWidths(int nFirst, int nEnd);
    // Probes shared by the staff checks and the traced bars: the halves of a stroke on the staff
    // from T to Bo, and its solid ends (strokeMax: its fullest column over the lower half).
    bool ProbeBarHalves(int nLeft, int nRight, int T, int Bo, bool bInSystem);
    bool ProbeBarSolidEnds(int nLeft, int nRight, int T, int Bo, int nStrokeMax);
    // Defined with the barline location: aligns the bar entries of each system's staves.
    int ReconcileBarlineColumns(TStaffParamTable* pStaffParams, TBarEntry* pBarTable);
    // The per-staff bar pass's filter at the end of each system: the systems' bar columns aligned.
    int FilterSystemBars(TStaffParamTable* pStaffParams, TBarEntry* pBarTable)
    {
        return ReconcileBarlineColumns(pStaffParams, pBarTable);
    }
    // Compaction, repeat dots and braces.
    void CompactBarLists();
    int CheckRepeatDots(TBarEntry& bar, int nSide, int nPairKind);
    void FindSystemBraces();
    static TEdgePairs SplitEdgeProfile(const std::int16_t* pProfile, int nStart, int nLevel);
    int IsBraceProfile(int nRows, const std::int16_t* pEdge) const;
    int IsBraceProfileInStaff(int nRows, const std::int16_t* pEdge) const;
    // Column and row profiles of a rectangle clipped to the page into a scratch array.
    TBarProfile BarColumnProfile(int left, int top, int right, int bottom, std::int16_t* pBuffer) const;
    TBarProfile BarRowProfile(int left, int top, int right, int bottom, std::int16_t* pBuffer) const;
    // The current staff's lines at column x.
    TStaffLineSample SampleCurrentStaff(int x) const;

    // ---- Time signatures ----
    // The two numbers of the time signature in the box on the current staff: 1 when both were
    // read and are allowed (numerators 1-6, 8, 9, 12; denominators 2, 4, 8, 16, a 3, 6 or 9 read
    // as 8), else 0 with 0 for a number not allowed. The buffer (nCapacity counts) must hold the
    // box's width and height; a smaller one reads nothing.
    int ReadTimeSignature(
        const TShortRect& box, int& nNumerator, int& nDenominator, std::int16_t* pBuffer, int nCapacity);
    // The digit reader the header checks ask: the two numbers of the signature in the box.
    int ReadTimeSignatureDigits(
        const TShortRect& box, int& nNumerator, int& nDenominator, std::int16_t* pBuffer, int nCapacity)
    {
        return ReadTimeSignature(box, nNumerator, nDenominator, pBuffer, nCapacity);
    }
    // One number: a digit 1-9, 10 + d for two digits, or 0. Line B crosses the box's middle. A
    // numerator may be a 3 that shows only by its openings (see ClassifyTimeSigDigit).
    int ReadTimeSigNumber(
        TShortRect& box, std::int16_t* pBuffer, int nCapacity, int A, int B, int C, bool bNumerator = false);
    void TrimDigitColumns(TShortRect& box) const;
    void TrimDigitRows(TShortRect& box) const;
    // The digit 1-6, 8 or 9 in a fitted box crossed by the staff line at row B, or 0. With
    // bOpenThree, a 3 without a tall left column is told by its two left openings alone (in a
    // denominator, where no 3 stands, the parts of accidentals could pass for one).
    int ClassifyTimeSigDigit(const TShortRect& box, std::int16_t* pBuffer, int nCapacity, int A, int B, int C,
        bool bOpenThree = false) const;
    // Its shape tests. These read a profile v of the box or a part of it, computed by the caller
    // into a buffer of at least max(w, h) + 1 entries: the right half's rows (IsDigitTwo,
    // HasRightStrokes), the box's columns with their maximum M (HasTwoTallStrokes), the left
    // half's rows (IsDigitFive), the box's rows (HasFourCrossbar, IsDigitOne).
    bool IsDigitTwo(const TDigitBox& box, const std::int16_t* v) const;
    bool HasTwoTallStrokes(const TDigitBox& box, const std::int16_t* v, int M) const;
    bool HasRightStrokes(const TDigitBox& box, const std::int16_t* v) const;
    bool IsDigitFive(const TDigitBox& box, const std::int16_t* v) const;
    bool HasFourCrossbar(const TDigitBox& box, const std::int16_t* v) const;
    bool IsDigitOne(const TDigitBox& box, const std::int16_t* v) const;
    // These follow the box's edges and holes through the run-length image: 4 or 0 by the
    // diagonal edge above the line; a loop digit (3, 6, 8, 9 or 0) by the holes of the two
    // halves, strong when the shape leaves no doubt; and the hole of one half box followed up
    // from row a: 0xFFFF for none, else its left side in bits 8-9 and its right side in bits 0-1
    // (3 leaks out, 2 thin stroke, 0 normal).
    int IsDigitFour(const TDigitBox& box) const;
    int ClassifyLoops(const TDigitBox& box, bool& strong) const;
    int ProbeLoop(const TShortRect& half, int a, bool lowerPart) const;

    // Per column of [x0, x1): the length of the black column run holding the row, 0 where the row
    // is white there, with the largest and the smallest length.
    void RunLengthsAtRow(int x0, int x1, int nRow, std::int16_t* pOut, int& nLargest, int& nSmallest) const;
    // The same, where a run ending within nTolerance rows of the row is lengthened by the black run
    // found nGap rows beyond that end (a stroke a staff line or a thin join breaks).
    void BridgedRunLengthsAtRow(int x0, int x1, int nRow, std::int16_t* pOut, int& nLargest, int& nSmallest,
        int nGap, int nTolerance) const;
    // The accidental search's names for the two.
    void ColumnRunHeights(int x0, int x1, int nRow, std::int16_t* pOut, int& nLargest, int& nSmallest) const
    {
        RunLengthsAtRow(x0, x1, nRow, pOut, nLargest, nSmallest);
    }
    void ColumnRunHeightsBridged(int x0, int x1, int nRow, std::int16_t* pOut, int& nLargest, int& nSmallest,
        int nGap, int nTolerance) const
    {
        BridgedRunLengthsAtRow(x0, x1, nRow, pOut, nLargest, nSmallest, nGap, nTolerance);
    }

    // ---- Articulation marks at a note area ----
    // Each answers its pair of flag bits with the first box for the first bit (a fermata: 4
    // above, 8 below; the others as the stem's articulation slots number them).
    int FindFermatas(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, int nStaffHeight, CRect& above, CRect& below);
    // A horizontal bar with a leg at each end hanging down from it, in the band above a note: the
    // bar from its top row to the deeper leg's end.
    bool FindHorizontalBar(const CRect& band, int nHeadWidth, CRect& out) const;
    int FindLineAndArcMarks(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, CRect& first, CRect& second);
    int FindWedgeMarks(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, CRect& first, CRect& second);
    int FindArcMarks(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, CRect& first, CRect& second, bool bStemUp);
    int FindBlockMarks(const TShortRect& box, int nThickness, int nHeadWidth, std::int16_t** ppBuffers,
        CRect& first, CRect& second);
    int FindDotMarks(
        const TShortRect& box, int nThickness, std::int16_t** ppBuffers, CRect& first, CRect& second);
    // The stem's articulation detectors in the order it asks them: the fermatas, then the
    // articulation slots in pairs (the second detector only when the program's setting asks).
    int FindFermata(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, int nStaffHeight, CRect& above, CRect& below)
    {
        return FindFermatas(
            box, nThickness, nHeadWidth, nTop, nBottom, ppBuffers, nStaffHeight, above, below);
    }
    int FindArticulation2(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, CRect& first, CRect& second)
    {
        return FindLineAndArcMarks(box, nThickness, nHeadWidth, nTop, nBottom, ppBuffers, first, second);
    }
    int FindArticulation3(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, CRect& first, CRect& second)
    {
        return FindWedgeMarks(box, nThickness, nHeadWidth, nTop, nBottom, ppBuffers, first, second);
    }
    int FindArticulation4(const TShortRect& box, int nThickness, int nHeadWidth, int nTop, int nBottom,
        std::int16_t** ppBuffers, CRect& first, CRect& second, bool bStemUp)
    {
        return FindArcMarks(box, nThickness, nHeadWidth, nTop, nBottom, ppBuffers, first, second, bStemUp);
    }
    int FindArticulation5(const TShortRect& box, int nThickness, int nHeadWidth, std::int16_t** ppBuffers,
        CRect& first, CRect& second)
    {
        return FindBlockMarks(box, nThickness, nHeadWidth, ppBuffers, first, second);
    }
    int FindArticulation6(
        const TShortRect& box, int nThickness, std::int16_t** ppBuffers, CRect& first, CRect& second)
    {
        return FindDotMarks(box, nThickness, ppBuffers, first, second);
    }

    // ---- Dots and round blobs ----
    // The first small, round, isolated blob in the rectangle (rows visited from the middle
    // outward), not lying in both directions over a taken rectangle; all zero when none. A dot's
    // sides lie between nMinSize and nMaxSize; 0 takes the page's own limit.
    TRectXYWH FindDotInRect(const TRectXYWH& search, const TRectXYWH* pTaken, int nTaken,
        const TLocStaveParams& params, int nMinSize = 0, int nMaxSize = 0);
    // A stem's loose dot: the first dot in the box clear of the boxes to avoid.
    TRectXYWH FindDotBlob(
        const TRectXYWH& search, const TRectXYWH* pTaken, int nTaken, const TLocStaveParams& params)
    {
        return FindDotInRect(search, pTaken, nTaken, params);
    }
    // The blob grown from the seed run [nFirst, nLast] of row y when it passes as a dot.
    TRectXYWH GrowDot(int nFirst, int nLast, int y, const TRectXYWH& search, const TRectXYWH* pTaken,
        int nTaken, const TLocStaveParams& params, int nMinSize = 0, int nMaxSize = 0);
    // Whether the dot net takes the square of side a centred on the rectangle for a dot; false for
    // a <= 0, a square not wholly inside the page, or without nets.
    bool IsDotAt(const TRectXYWH& rect, int a);
    // The first dot found column by column from the box's left edge: a run of columns whose ink
    // apart from the staff lines is one short run each, clear of ink in the columns on either side,
    // of a dot's size and aspect, and taken for a dot by the dot net; all zero when none.
    TRectXYWH FindDotColumn(const TRectXYWH& box, const TLocStaveParams& params);
    // A round blob in the box, at least t and at most L across, ending more than b rows above the
    // box's bottom (b > 0): nonzero with its rectangle. The buffers hold the box's height in counts
    // and six times its height in ends (a blob may reach a box height beyond either side).
    int FindRoundBlob(const TShortRect& box, std::int16_t* pRowProfile, std::int16_t* pOutline, int t, int L,
        int b, TShortRect& out) const;
    // The stem's augmentation-dot search: a round blob beside its heads.
    int FindDotCandidate(const TShortRect& box, std::int16_t* pRowProfile, std::int16_t* pOutline, int t,
        int L, int b, TShortRect& out) const
    {
        return FindRoundBlob(box, pRowProfile, pOutline, t, L, b, out);
    }
    // Whether the columns of the given width either side of the blob's rectangle and the row above
    // and below it are paper but for a twentieth of them: a dot stands free, a piece of a bracket
    // or an accidental does not. False where they leave the page.
    bool IsBlobClear(const TShortRect& blob, int band) const;

    // ---- Flags of a stem ----
    // s is 1 for flags at the stem's top end, 0 at its bottom end. The net road: the flag count
    // the flag net gives for the flag found beside the stem (0 or negative: none). The band road:
    // flag-like bands right of the stem counted from row profiles. Both write the flag's
    // rectangle; buffers 4 and 5 of the stave parameters hold a count per stem row.
    int ReadStemFlags(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params);
    int CountFlagBands(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params);
    // The two flag detectors a stem chooses between by the program's setting.
    int FindFlagsWithNet(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params)
    {
        return ReadStemFlags(stem, s, flag, params);
    }
    int FindFlagsByProfile(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params)
    {
        return CountFlagBands(stem, s, flag, params);
    }
    // Where the flag of the stem's end s (1: the top) leaves the stem: the stem's end, or, where the
    // stem runs on bare for more than half a space before ink first leaves its right side, that
    // row. A tuplet bracket's hook drawn in line with the stem lengthens it so; a flag net square
    // centred from the hook's end would take the bracket for another flag.
    int FlagStartRow(const CRect& stem, int s, const TLocStaveParams& params) const;
    // The net's flag count held to at most one more than the flag curves traced one by one, unless
    // the flags reach (rows from the stem's end) as far as that many flags do.
    static int FlagsWithinTracedCurves(int nNetFlags, int nCurves, int nReach, int nSpacing);
    // Entries above the ceiling and lone jumps become -1, then every -1 is interpolated.
    static void CleanFlagProfile(std::int16_t* v, int n, int nCeiling, bool bRemoveOutliers);
    // The number of flag curves traced from the profile's peaks (at most six), their union in flag.
    int FindFlagPeaks(
        const CRect& stem, int s, CRect& flag, const TLocStaveParams& params, const std::int16_t* v);
    // Follows one flag curve from the peak row l (of length p) of the band right of the stem.
    bool TraceFlagCurve(
        const TRectXYWH& band, int l, int p, int sw, const TLocStaveParams& params, int s, CRect& traced);
    bool FindFlagByRunWidth(const CRect& stem, int s, CRect& flag, const TLocStaveParams& params);

    // ---- Accidentals in front of note heads ----
    // The accidentals of the heads of one stem: codes hold the staff positions on entry and the
    // accidental codes (0 none) on return; a head with an accidental gets its box as rectangle. A
    // head's left edge ends its search on the right. The work array holds 4 × (H + 16) counts,
    // H the staff's height at its first sample. True when a head got an accidental.
    bool FindAccidentals(
        TShortRect* pHeads, int* pCodes, int nHeads, std::int16_t* pWork, const TStaffTrace& trace);
    // The stem's question for its heads' accidentals: false when there is nothing to measure (no
    // heads or no work array); otherwise the codes and boxes as FindAccidentals leaves them.
    bool MeasureAccidentals(
        TShortRect* pHeads, int* pCodes, int nHeads, std::int16_t* pWork, const TStaffTrace& trace)
    {
        if (!pHeads || !pCodes || nHeads <= 0 || !pWork)
            return false;
        FindAccidentals(pHeads, pCodes, nHeads, pWork, trace);
        return true;
    }
    // The head test of a slot beside a stem (the note record filled when a head sits there). The
    // typical head of the stave, from its far edge to the stem's (all zero: none), widens a slot
    // that would cut the head's width estimates short.
    static int AcceptHead(TLocNote& note, int nLeftOfStem, int nCode, const CRect& slot, const CRect& stem,
        const TRectXYWH& typical, const TLocStaveParams& params);

    // ---- Clefs ----
    // The clef at the left end of the staff (trace nStaff of the staff table): 0 none, 1 treble,
    // 2 bass, 3, 4, 5 C clefs low, centred and high, 10 percussion, with its rectangle. The
    // projection buffer holds a count per column of the window, the work array ClefWorkSize counts
    // of a box of the staff's height and twice its width; smaller buffers find nothing.
    int FindStaffClef(TShortRect& out, std::int16_t* pProjection, int nProjection, std::int16_t* pWork,
        int nWork, const TStaffTrace& trace, int nStaff);
    // Clef changes in the horizontal range of the current staff: added to the clef manager with
    // 0x80 and to the taken rectangles. Answers 0.
    int FindClefChange(const TShortRect& range, std::int16_t* pProjection, int nProjection,
        std::int16_t* pWork, int nWork, std::int16_t* pTaken, int nStaff);

    // ---- Header positions and measures ----
    // The key-signature candidate R (its top and bottom are set to the staff): 0 when it can be an
    // accidental, else the time code of digits read there, 4 (no stroke pair) or 2 (a barline).
    int CheckKeyCandidate(TShortRect& R, const TStaffTrace& trace);
    // The key after the clef. pRecords points to 8 records; record 0 holds the clef box on entry,
    // and on a key all 8 receive the accidentals' boxes. The shift flag is set at the staff start.
    // Answers the count (0 .. 7) with KEY_SHARPS or KEY_FLATS, 0 for none (records unchanged).
    int FindKeySignature(int nShift, int nClef, TShortRect* pRecords, const TStaffTrace& trace);
    // Inserts the rectangle into the list of 3000 shorts sorted by left, then top: 1, or 0 full.
    static int InsertCandidateSorted(const TShortRect& entry, std::int16_t* pList);
    // The time signatures of one header column over every system: 1. A column after barlines
    // inside the staves (bAfterBarline) keeps only pairs of figures that fit there
    // (FitsAfterBarline).
    int DetectTimeSignatures(int nCursor, TStaffHeaderRects* pRects, const std::int16_t* pKeys,
        std::int16_t* pTimes, int nStaves, bool bAfterBarline = false);
    // The time code of the sign right of the rectangle (replaced by the sign's), 0 for none.
    int FindTimeSignature(TShortRect& R, const TStaffTrace& trace);
    int HasBarlineStroke(const TShortRect& L, const TStaffTrace& trace);
    int VerifyAllaBreve(const TShortRect& R, const TStaffLineSample& lines);
    int VerifyCommonTime(const TShortRect& R, const TStaffLineSample& lines);
    // The header after the barline ending at x on staff b (the current staff): 1 when a key change
    // or a time signature was found. The strokes are candidates for cancelling naturals. keyInForce:
    // the key code the staff's last header gave (0 for none), which a column without a change of
    // its own no longer holds. pLoneKey, where given, receives the code of a key refused only for
    // being one accidental of the other kind than the key in force (its boxes left in pRects[b]),
    // which AcceptLoneKey takes once another staff confirms it.
    int DetectHeaderChange(int b, int x, std::int16_t* pClefs, std::int16_t* pKeys, std::int16_t* pTimes,
        TStaffHeaderRects* pRects, const TStaffTrace& trace, const std::vector<TShortRect>& strokes,
        int keyInForce = 0, int* pLoneKey = nullptr);
    // Takes the lone key DetectHeaderChange left on staff b as that staff's new key.
    void AcceptLoneKey(int b, int key, std::int16_t* pKeys, TStaffHeaderRects* pRects);
    // Bands of measure a of the current staff (0 for an empty last measure), or of the whole staff.
    int GetMeasureBands(int a, const TNeighbourStaves& staves, TStaffLineSample& L, TStaffLineSample& R,
        TMeasureBands& bands, const TBarEntry* pBarBlock);
    int GetStaffBands(
        const TNeighbourStaves& staves, TStaffLineSample& L, TStaffLineSample& R, TMeasureBands& bands);
    int FindTallColumnsAboveStaff(
        const TNeighbourStaves& staves, TColumnRunList& list, const TMeasureBands& bands);
    int SplitColumnRuns(
        int a, int nFirst, const TShortRect& Q, TColumnRunList& list, const std::int16_t* pProfile);
    int FindMeasureStrokes(const TStaffTrace& trace, TMeasureStrokeWork& work, TMeasureBands& bands);
    int CollectStrokeRuns(
        int nThreshold, const TShortRect& band, const std::int16_t* pProfile, TColumnRunList& list);
    int MergeStrokeRuns(
        TColumnRunList& measure, TColumnRunList& above, TColumnRunList& staff, TColumnRunList& below);
    bool SubtractProfile(
        const TShortRect& band, std::int16_t* pP1, const TShortRect& sub, const std::int16_t* pP2);
    int TraceMeasureStrokes(const TStaffTrace& trace, TMeasureStrokeWork& work, TMeasureBands& bands);
    // Makes the barline columns of each system agree, fits and reports them: 1.
    int AlignSystemBarlines(TStaffParamTable* pStaffParams, TBarEntry* pBarTable);
    // Whether the staff between columns left and right holds nothing but its lines.
    bool StaffStripIsEmpty(const TStaffTrace& trace, int left, int right) const;
    void FixStaffStartBarlines(TBarEntry* pBarTable);
    // Staff counts of the page's systems in order: the score builder's systems, or groups of the
    // staff table joined by their flags from the given staff on.
    std::vector<int> HeaderSystemSizes(int nFirstStaff = 0) const;
    // Inflated by dx, dy and clipped to the page.
    void InflateRectInPage(TShortRect& rect, int dx, int dy) const;

    // ---- Queries on the page ----
    int ClipRectToPage(const CRect& rect, CRect& out) const;
    int InflateAndClipRect(CRect& rect, int dx, int dy) const;
    // Vertical wavy lines: edges that swing regularly from side to side, with at least
    // nMinDistances distances between the peaks of each edge and as many between its valleys.
    bool IsWavyVerticalLine(
        CRect& object, std::int16_t* pBuffer, int nCapacity, int nPeriodLimit, int nMinDistances = 2) const;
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
    // Past the last row of the scanner border holding row y: a band along the top or bottom edge of
    // rows inked across more than three quarters of the width, thicker than a staff line. y itself
    // when y is in no such band.
    int BorderBandEnd(int y) const;
    // The rows [nFirst, nEnd) of the scanner border holding row y; false when y lies in none.
    bool FindBorderBand(int y, int& nFirst, int& nEnd) const;
    // The window's rows that lie in a scanner border band along its top or bottom are cut off.
    void ClipToBorderBands(TShortRect& window) const;
    void RecordLineFindingResult();
    void RecordSystemsResult(bool bSystemsFound);

    void RecordBarPassResult(int nResult);
    int BarBandProfile(int t, bool bFirstSampleRule, std::int16_t* pBuffer, TShortRect& rect);

    TPageMessageFunc m_messages;
    std::function<void(const char*, int)> m_pipelineObserver;
    TFirstPassResult m_firstPass;
    TBarPassWork m_barWork;
    TBarPassResult m_barPass;
};

// Whether the box holds the tall wavy line of an arpeggio: a box less than twice as tall as wide
// fails, otherwise the page's wavy-line test with t as its period limit decides and refines the
// box. pBuffer holds nLength entries.
bool TestArpeggio(const CRecogPage& page, CRect& box, std::int16_t* pBuffer, int nLength, int t);

} // namespace qm
