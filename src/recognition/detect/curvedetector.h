// The curve detector of a page: it finds slurs, ties, hairpins, ending brackets and tuplets, the
// long thin symbols that are neither stems, beams nor heads, and keeps them until the page's
// location set is reset. The detector works on one stave at a time, with a copy of that stave's
// parameters. Geometry is in page pixels, y downward.
#pragma once

#include "recognition/analysis/shortrect.h"
#include "recognition/classify/symbolcodes.h"
#include "recognition/detect/archeinfo.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tuplet.h"

#include "framework/core/array.h"
#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CPageScoreBuilder;
class CRleImage;
class CTextOcr;
struct TLocNote;
struct TStaffParamTable;
struct TStaffTrace;

// One column of a followed stroke: rows first .. last of the column.
struct TStrokeSpan
{
    int first = 0;
    int last = -1;
    int column = 0;
};

// A followed stroke: its left end run and its right end run; a run is unset as (0, -1).
struct TStrokeRecord
{
    int first0 = 0;
    int last0 = -1;
    int c0 = 0;
    int first1 = 0;
    int last1 = -1;
    int c1 = 0;

    bool HasBothEnds() const { return last0 >= first0 && last1 >= first1; }
    bool Descends() const { return first0 < first1 && last0 < last1; }
};

// How a stroke follow ended.
enum : int {
    STROKE_ENDED = 0,
    STROKE_ON_STAFF_LINE = 2,
    STROKE_THICK = 3,
};

class CCurveDetector
{
public:
    CCurveDetector(CRleImage* pImage, CLocPage* pLocPage);
    ~CCurveDetector();
    CCurveDetector(const CCurveDetector&) = delete;
    CCurveDetector& operator=(const CCurveDetector&) = delete;

    // Deletes every arc, tuplet and ending and frees the arrays.
    void Clear();

    // Makes stave n the current one: copies its parameters (the stave's stay untouched).
    bool SelectStave(int n);
    int GetStave() const { return m_nStave; }
    int GetStaveCount() const { return m_nStaves; }
    TLocStaveParams& Params() { return m_params; }
    const TLocStaveParams& Params() const { return m_params; }
    void SetMinArcGap(int n) { m_nMinArcGap = n; }
    int GetMinArcGap() const { return m_nMinArcGap; }
    CRleImage* GetImage() const { return m_pImage; }
    CLocPage* GetLocPage() const { return m_pLocPage; }

    // ---- Findings (out-of-range indices are a programming error) ----
    int GetArcCount() const { return m_arcs.GetSize(); }
    CArcheInfo& GetArc(int i);
    const CArcheInfo& GetArc(int i) const;
    int AddArc(CArcheInfo* pArc) { return m_arcs.Add(pArc); }
    int GetTupletCount() const { return m_tuplets.GetSize(); }
    CTuplet* GetTuplet(int i) const;
    int AppendTuplet(CTuplet* pTuplet) { return m_tuplets.Add(pTuplet); }
    int GetEndingCount() const { return m_endings.GetSize(); }
    CEnding* GetEnding(int i) const;
    int AddEnding(CEnding* pEnding) { return m_endings.Add(pEnding); }

    // ---- Stave geometry of the current stave ----
    int W() const { return m_params.nHollowHeadWidth.nMean; }
    int B() const { return m_params.beamThickness.nMean; }
    int S() const { return m_params.LineSpacing(); }
    int H() const { return m_params.staffHeight; }
    int T() const;
    int TopAt(int x) const { return StaveTopAt(m_params, x); }
    int BottomAt(int x) const { return TopAt(x) + H(); }

    // ---- Tuplet numbers ----
    // The page's text engine (the location set's unless one is set).
    void SetTextOcr(CTextOcr* pOcr) { m_pTextOcr = pOcr; }
    CTextOcr* GetTextOcr() const;
    // A printed number 2 .. 10 in the search rectangle, with its rectangle; -1 when none.
    int ReadTupletNumber(CRect& numberRect, const CRect& search, const TLocStaveParams* pParams);
    // Calls of the text engine by the number reader, for measurements.
    int GetNumberReads() const { return m_nNumberReads; }
    void CountNumberRead() { ++m_nNumberReads; }

    // ---- Arc edge tracing ----
    void GetGapLimits(CPoint p, int& ceiling, int& floor) const;
    bool TraceLeftEdgeDown(CPoint p0, CPoint& out, int flag) { return TraceEdge(0, p0, out, flag); }
    bool TraceLeftEdgeUp(CPoint p0, CPoint& out, int flag) { return TraceEdge(1, p0, out, flag); }
    bool TraceRightEdgeDown(CPoint p0, CPoint& out, int flag) { return TraceEdge(2, p0, out, flag); }
    bool TraceRightEdgeUp(CPoint p0, CPoint& out, int flag) { return TraceEdge(3, p0, out, flag); }
    // One bridge step of a tracer stopped at p: true with the continuation point E. Each tracer has
    // its own bridge; the four differ only in the direction the shared step takes.
    bool BridgeLeftDown(CPoint p, CPoint& e, CPoint p0, int flag) const
    {
        return BridgeStep(0, p, p0, flag, e);
    }
    bool BridgeLeftUp(CPoint p, CPoint& e, CPoint p0, int flag) const
    {
        return BridgeStep(1, p, p0, flag, e);
    }
    bool BridgeRightDown(CPoint p, CPoint& e, CPoint p0, int flag) const
    {
        return BridgeStep(2, p, p0, flag, e);
    }
    bool BridgeRightUp(CPoint p, CPoint& e, CPoint p0, int flag) const
    {
        return BridgeStep(3, p, p0, flag, e);
    }
    // The probes of the in-staff tip traces: a bridge from the stop point p that moves the tip only
    // when it lands on a short run (a stroke, not a staff line or a head).
    bool ProbeLeftDown(CPoint p, CPoint& tip, CPoint p0, int flag) const
    {
        return ProbeStep(0, p, tip, p0, flag);
    }
    bool ProbeLeftUp(CPoint p, CPoint& tip, CPoint p0, int flag) const
    {
        return ProbeStep(1, p, tip, p0, flag);
    }
    bool ProbeRightDown(CPoint p, CPoint& tip, CPoint p0, int flag) const
    {
        return ProbeStep(2, p, tip, p0, flag);
    }
    bool ProbeRightUp(CPoint p, CPoint& tip, CPoint p0, int flag) const
    {
        return ProbeStep(3, p, tip, p0, flag);
    }
    // From a point on a staff line, the stroke that goes on beyond it in the tracer's direction.
    bool CrossStaffLine(int nKind, CPoint p, CPoint& beyond) const;
    void TraceLinePiece(CRect& rect, bool bHop, CPoint& left, CPoint& right) const;

    // ---- Stroke following ----
    TStrokeRecord FollowStroke(const TStrokeSpan& start, int a, int& status, std::vector<TStrokeSpan>* pPath);
    int StaffLineAt(int p0, int p1, int x) const;
    int FindThinColumnOnLine(
        const std::vector<TRunRange>& runs, int x, int a, std::vector<TRunRange>& found) const;
    void CollectStrokes(const TRectXYWH& window, int a, std::vector<TStrokeRecord>& strokes);
    bool StrokeReachesTip(const TStrokeRecord& k, CPoint tip, int a, bool bFromAbove) const;
    bool FindSpannedNotes(const TRectXYWH& run, CPoint left, CPoint right, bool bFromAbove,
        const TLocNote*& pN1, const TLocNote*& pN2) const
    {
        return FindSpannedNotesOf(m_nStave, run, left, right, bFromAbove, pN1, pN2);
    }
    bool FindSpannedNotesOf(int nStave, const TRectXYWH& run, CPoint left, CPoint right, bool bFromAbove,
        const TLocNote*& pN1, const TLocNote*& pN2) const;
    void RefineArcTips(const TRectXYWH& run, CPoint& left, CPoint& right, bool bFromAbove);

    // ---- Slurs and ties ----
    bool FindUpBowArcOutside(const CRect& run);
    bool FindDownBowArcOutside(const CRect& run);
    bool FindUpBowArcInside(const CRect& run) { return FindArcInside(run, false); }
    bool FindDownBowArcInside(const CRect& run) { return FindArcInside(run, true); }
    CRect GetArcCore(const CRect& run, bool bFromAbove) const;
    bool HasFewThickColumns(const CRect& run) const;
    int ChooseArcStave(int s, int side, int x, int y) const;
    bool IsThickShortArc(const CArcheInfo& arc) const;
    // The arc's box lies within a located clef or note head: a stroke of that symbol.
    bool LiesInLocatedSymbol(const CArcheInfo& arc) const;
    bool MergeWithKeptArcs(const CArcheInfo& arc);
    bool MergeInsideArc(const CArcheInfo& arc);
    bool IsFalseInsideArc(const CArcheInfo& arc) const;
    bool EndsAtNotePair(const CArcheInfo& arc) const;
    // The heads nearest the arc's tips are two heads of one staff position, left to right: a long
    // tie may be as flat as a line.
    bool TiesEqualHeads(const CArcheInfo& arc) const;
    // A tip of the arc lies within two spacings of a located head's centre, and neither inside a head.
    bool TipNearLocatedHead(const CArcheInfo& arc) const;
    bool TakeAsLongPedal(const CRect& rect, int nStave);
    bool TakeArcAsTuplet(const CArcheInfo& arc);
    bool CrossesHeadedStem(const TRectXYWH& rect) const;
    // Calls of MergeWithKeptArcs, for measurements.
    int GetMergeCalls() const { return m_nMergeCalls; }

    // ---- Page run ----
    // Scans every stave's search band for long runs and hands them on, searches ties between
    // heads, then finishes the page's arcs. The staff table's first int is the stave count.
    void Run(const TStaffParamTable& table, bool bTuplets);
    // The search band of stave s: from half-way to its neighbours, or 2 (3) staff heights beyond
    // its top line where a neighbour is missing or cut off.
    CRect GetSearchBand(int s);
    void ScanBand(const CRect& band);
    // Tuplets are recognised: the page item's tuplet flag, read once per run from the settings.
    void SetTupletsOn(bool bOn) { m_bTuplets = bOn; }
    bool TupletsOn() const { return m_bTuplets; }
    // Runs handed to the dispatcher, for measurements.
    int GetDispatchCount() const { return m_nDispatches; }

    // Removes arcs that are parts of closed shapes or frames above the first stave.
    void CleanUpArcs();

    // ---- Hand-over to the score ----
    // Hands the arcs (ties first, then slurs and hairpins) and the accepted tuplets to the page's
    // builder; endings stay.
    void TransferToScore(CPageScoreBuilder& builder, int nCursor);
    bool IsTupletAccepted(int i) const;
    bool HasOverlappingTwin(int i) const;
    bool IsWeakerHairpinTwin(int i) const;
    // The first accepted tuplet whose number covers the rectangle, or null.
    CTuplet* FindTupletCovering(const CRect& rect) const;
    // Joins the tuplet to a kept one it completes, or keeps a copy; nothing when it meets one.
    void AddTuplet(const CTuplet& tuplet);
    // Removes the first accepted beam tuplet whose number covers the rectangle.
    void RemoveBeamTupletAt(const CRect& rect);

    // ---- Tuplets over beams ----
    // A number beside each located beam of two or more stems makes a beam tuplet spanning it.
    void FindBeamTuplets();
    // True, with the tuplet filled, when a number stands by the segment of beam a.
    bool FindTupletAtBeamSegment(const prodigy::TLocSegment& segment, int a, CTuplet& tuplet);
    // The rectangle's rows become a band of two spacings on the head side of beam a's stems.
    void SetBandBeyondHeads(CRect& rect, int a);

    // ---- Tuplet brackets ----
    // Keeps a whole bracket with its number, or hands a half to AddTuplet; always false.
    bool FindBracketTuplet(const CRect& run);
    // Removes the arcs that lie half or more in a part of a complete bracket.
    void RemoveArcsUnderBrackets();
    // A bracket half either side of every located 3, 5 or 6 (digit candidates and page words).
    void FindBracketsBesideDigits();
    // The bracket halves met one and two number widths to the left (right) of the number.
    void FindBracketHalfBesideNumber(const TRectXYWH& number, int n, bool bLeft);

    // ---- Ending brackets ----
    // True when the run from above is the line of an ending bracket, now in the ending list.
    bool FindEnding(const CRect& run);
    // Sets the ending's number bits from the words read under its line.
    void ReadEndingNumbers(CEnding& ending);

    // ---- Run dispatch and hairpins ----
    // False when the run lies on a staff line or inside a kept arc.
    bool DispatchRun(const CRect& run, bool bFromAbove);
    // A run shorter than a head, as the crest of a slur over grace notes: traced as an arc only,
    // and kept only with a tip at a located head.
    bool DispatchShortRun(const CRect& run, bool bFromAbove);
    bool IsRunOnLineOrArc(const CRect& run) const;
    bool FindCrescendo(const CRect& run);
    bool FindDecrescendo(const CRect& run);
    // The wedge's box fits (width, opening), lies on a stave, and the legs' lengths agree.
    bool AcceptHairpinBox(CArcheInfo& arc, const CRect& box, int w);
    // Follow one leg of a hairpin row by row downward along its left (right) edge: true when at
    // least one row was followed; p (q) is moved to the leg's lower end.
    bool FollowLeftEdgeDown(CPoint& p, CPoint q);
    bool FollowRightEdgeDown(CPoint p, CPoint& q);
    // 1 when a slur or tie was traced from the run, else 0.
    int TraceArcFromRun(const CRect& run, bool bFromAbove);

    // ---- Ties between note heads ----
    void FindTiesOfStave();
    void SearchTieWindow(const CRect& q, const CRect& r, int a);
    bool CheckTie(
        const CRect& q, const CRect& r, int a, const TRectXYWH& run, CPoint left, CPoint right) const;

private:
    // The four tracers and their bridges: 0 left down, 1 left up, 2 right down, 3 right up.
    bool TraceEdge(int nKind, CPoint p0, CPoint& out, int flag);
    enum class TraceEnd { White, Done, Bridge };
    TraceEnd TraceEdgeOnce(int nKind, CPoint p0, CPoint& out, CPoint& stop) const;
    // The in-staff tip traces with their probes.
    void TraceTipInside(int nKind, CPoint p0, CPoint& tip) const;
    bool BridgeStep(int nKind, CPoint p, CPoint p0, int flag, CPoint& e) const;
    bool ProbeStep(int nKind, CPoint p, CPoint& tip, CPoint p0, int flag) const;
    bool FindArcInside(const CRect& run, bool bDown);
    bool FinishArcOutside(const CRect& run, bool bDown, CPoint left, CPoint right);
    bool TryTieRun(const CRect& q, const CRect& r, int a, const TRectXYWH& run, std::vector<CRect>& found);
    CPoint ExtendTieEnd(const TStrokeSpan& endRun, int d, int a);
    int RowRunAt(int x, int y, int& start, int& end) const;
    int ColumnRunAt(int x, int y, int& start, int& end) const;
    // ColumnRunAt for a scan from left to right: each column's record is the step from the one
    // before, not a search of the encoding.
    class TColumnScan
    {
    public:
        explicit TColumnScan(const CRleImage* pImage)
            : m_pImage(pImage)
        {
        }
        int RunAt(int x, int y, int& start, int& end);

    private:
        const CRleImage* m_pImage;
        const std::int16_t* m_pRecord = nullptr;
        int m_nX = -1;
        int m_nRun = 0; // the record's run the last answer came from
    };
    // RowRunAt for a walk down the rows, many lookups a row: the record is kept for its row and
    // stepped to the next.
    class TRowScan
    {
    public:
        explicit TRowScan(const CRleImage* pImage)
            : m_pImage(pImage)
        {
        }
        int RunAt(int x, int y, int& start, int& end);

    private:
        const CRleImage* m_pImage;
        const std::int16_t* m_pRecord = nullptr;
        int m_nY = -1;
        int m_nRun = 0; // the record's run the last answer came from
    };
    bool IsBlack(int x, int y) const;
    const TLocStaveParams* StaveParams(int k) const;
    bool FollowRuns(const std::vector<TRunRange>& from, int x, std::vector<TRunRange>& to,
        const TRectXYWH& clip = TRectXYWH { 0, 0, 0, 0 }) const;

    CRleImage* m_pImage;
    TLocStaveParams m_params;
    const TStaffTrace* m_pTrace = nullptr;
    int m_nStave = 0;
    int m_nStaves = 0;
    CArray<CArcheInfo*> m_arcs;
    CArray<CTuplet*> m_tuplets;
    CArray<CEnding*> m_endings;
    CLocPage* m_pLocPage;
    std::vector<TRunRange> m_current;
    std::vector<TRunRange> m_next;
    std::vector<TStrokeSpan> m_strokePath;
    std::vector<TStrokeSpan> m_visited;
    int m_nMinArcGap = 0;
    CTextOcr* m_pTextOcr = nullptr;
    int m_nNumberReads = 0;
    int m_nMergeCalls = 0;
    int m_nDispatches = 0;
    std::vector<std::int16_t> m_rowCounts;
    bool m_bTuplets = true;
    bool m_bShortRun = false;
};

// The column of the longest vertical stroke through row y over columns [x0, x1), its extent
// beyond the row and whether it points up.
int MeasureHook(const CRleImage& image, int x0, int x1, int y, int& extent, bool& bUp);

// ---- The tuplet number reader ----
// The number (0 .. 99) read in the search rectangle and its rectangle in r; -1 when none.
int ReadDigitsAt(CRect& r, CCurveDetector& detector, const TLocStaveParams& params, const CRect& search,
    bool bSingleDigit, std::vector<CRect>* pVisited);
// The digit of the first word the text engine reads in the rectangle, which becomes the word's.
int ReadNumberWord(CRect& rect, CCurveDetector& detector, const TLocStaveParams& params);
// The digit candidate covering the rectangle: its value (maybe negative) and rectangle; -1 when none.
int FindDigitCandidate(CLocPage& page, CRect& rect);

} // namespace qm
