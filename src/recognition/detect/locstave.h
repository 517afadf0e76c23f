// A located stave: up to 256 stems kept in order of decreasing left edge (stem 0 the rightmost),
// the stem candidates of the first pass, the head candidates of the head scan and the stave
// parameters, with the queries that relate a point or rectangle to the staff lines.
#pragma once

#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"

#include "framework/core/shortrect.h"

#include <memory>
#include <vector>

namespace qm {

class CLocPage;
class CRleImage;
struct TStaffLineSample;
struct TVerticalBar;

// Lends the head searches of a stave a column-ink memo over its rows (six spacings beyond the
// outer lines) through its parameters until the lender ends; a memo lent already stays lent. The
// page image must not change meanwhile. The memo lent is the thread's own, its memory kept from
// stave to stave: fresh pages for every stave would cost more than the counts save.
class CStaveInkMemo
{
public:
    CStaveInkMemo(TLocStaveParams& params, const CRleImage* pRle);
    ~CStaveInkMemo();
    CStaveInkMemo(const CStaveInkMemo&) = delete;
    CStaveInkMemo& operator=(const CStaveInkMemo&) = delete;

    TColumnInkMemo& Memo() { return m_params.inkMemo ? *m_params.inkMemo : m_unlent; }

private:
    TLocStaveParams& m_params;
    TColumnInkMemo* m_pPrevious;
    TColumnInkMemo* m_pLent = nullptr;
    TColumnInkMemo m_unlent; // without a stave to lend for
};

class CLocStave
{
public:
    static constexpr int kMaxStems = 256;
    static constexpr int kMaxStemCandidates = 256;

    CLocStave(CLocPage* pPage, int nNumber);
    CLocStave(const CLocStave&) = delete;
    CLocStave& operator=(const CLocStave&) = delete;

    // Stem record k (0 .. 255, not compared with the count): CLocExc_BadNumStem outside.
    CLocStem& GetStem(int k);
    int GetStemCount() const { return m_nStems; }
    int GetNumber() const { return m_nNumber; }
    CLocPage* GetPage() const { return m_pPage; }
    TLocStaveParams& Params() { return m_params; }
    const TLocStaveParams& Params() const { return m_params; }

    // ---- Stem list ----
    // A copy of the stem becomes stem k, later stems move up: CLocExc_BadNumStem for k outside
    // 0 .. min(count, 255), CLocExc_NoEmptyStem when all 256 records are in use.
    void InsertStemAt(int k, const CLocStem& stem);
    // A copy by decreasing left edge (after the stems of an equal edge); the spare value becomes 1
    // on the copy and on the given stem. Nothing from 255 stems on.
    void AddStemSorted(CLocStem& stem);
    // CLocExc_BadNumStem for k outside 0 .. count - 1; the freed last record is reset.
    void RemoveStem(int k);
    void RebuildStemIndex();
    // The note of a stem right of the point (within three spacings) at the point's position.
    const TLocNote* FindNoteAt(CPoint point);

    // ---- Staff queries ----
    // The staff's lines at column x.
    TStaffLineSample LinesAt(int x) const;
    // (top line row, bottom line row) at column x.
    CPoint GetStaffSpan(int x) const;
    // The same rows as the trill check asks for them.
    CPoint GetOuterLineRows(int x) const { return GetStaffSpan(x); }
    // (first line y, last line y) at column x, a one-line staff's line both times.
    CPoint GetLineRangeAt(int x) const;
    bool IsWithinStaff(const CRect& rect, int nMargin) const;
    bool IntersectsRect(const TRectXYWH& rect) const;
    // Rows between the rectangle and the staff band at its centre column, 0 when they overlap.
    int StaffDistance(const TRectXYWH& rect) const;
    // 1000 × the trace's summed line thickness / (line count × line spacing); 0 without a trace.
    int GetInkRatio() const;
    // The page system holding this stave, -1 when none.
    int GetSystemIndex() const;
    bool HitsArticulation(CPoint p, CPoint q) const;
    // Stores the median stem width in the stave parameters (nothing without stems).
    void MedianStemWidth();

    // ---- Set-up and stave passes ----
    // Takes the first pass's bars: the stem list's as stems (CLocExc_NoEmptyStem when a 256th
    // would be needed), the candidate list's as stem candidates; then checks the candidates and
    // traces the stem ends. CLocExc_BadStaveParams when the parameters are not set up.
    void SetupFromFirstPass(std::int16_t** ppBuffers, const std::vector<TVerticalBar>& stems,
        const std::vector<TVerticalBar>& candidates);
    // Candidates no stem covers that the stem-middle net confirms become stems, inserted by
    // decreasing left edge; CLocExc_NoEmptyStem when the stave is full.
    void CheckStemCandidates();
    // Per-stem failures skip that stem.
    void AnalyseStemEnds(bool bRechoose);
    void AnalyseStems();
    // Scans every staff position for stemless filled heads, then merges the list.
    void ScanHeadCandidates();
    void MergeHeadCandidates();
    // The heads one or two probe stems at the group's edges find, appended to the output.
    void SplitByProbeStems(const TRectXYWH& group, std::vector<TRectXYWH>& output);
    void DropBeamedHeadCandidates();
    // ---- Stave passes of the location set ----
    // Drops the stems without heads that fit between the outer staff lines and are no taller than
    // a line space: pieces of the lines' surroundings, not stems.
    void CheckStaffLines();
    // Empties the stem and head candidate lists the analysis has used up.
    void CleanSlotRects();
    // On a thin-stem page the stems left without heads are analysed again, their head slots now
    // retried further out; a stem that fails is skipped.
    void ReanalyseStems();

    // Debug check: stems by decreasing left edge, the records past the count reset.
    bool StemsInOrder() const;

    // ---- Candidates ----
    TRectXYWH m_aStemCandidates[kMaxStemCandidates] = {};
    int m_nStemCandidates = 0;
    std::vector<TRectXYWH> m_headCandidates;
    // Head tests the last head scan made.
    int m_nHeadScanTests = 0;

private:
    std::unique_ptr<CLocStem[]> m_pStems;
    int m_nStems = 0;
    std::vector<CLocStem*> m_stemIndex;
    TLocStaveParams m_params;
    CLocPage* m_pPage;
    int m_nNumber;
};

} // namespace qm
