// The note tracer: finds hollow note heads standing without a stem (whole notes and their chords)
// in a rectangle of a staff. The rectangle is cut into slices one head high; each slice is fitted
// to a head, tested as a hollow head (hollowheadtests.cpp), its diagonal chord neighbours are
// tried, and every candidate is finally confirmed by the whole-note net. The candidate list also
// serves as a plain list of heads handed to the stemless-note collector.
#pragma once

#include "recognition/analysis/stafftables.h"

#include "framework/core/rect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CRleImage;
struct TLocStaveParams;

class CNoteTracer
{
public:
    static constexpr int kMaxCandidates = 20;
    static constexpr int kWholeNoteClass = 97;
    // The staff position codes the head test takes: five ledger lines below the staff to four
    // above.
    static constexpr int kLowestPosition = 117;
    static constexpr int kHighestPosition = 145;

    explicit CNoteTracer(CLocPage* pPage);

    // The heads in the rectangle of staff n: true when at least one candidate remains. Staff 36
    // and above has no trace: false.
    bool Trace(CRect rect, int n, int& nFlag, const TLocStaveParams& params);

    int GetCount() const { return m_nCount; }
    void ClearCandidates() { m_nCount = 0; }
    // Appends while fewer than 20 are held.
    void AddCandidate(const CRect& rect, int nPosition);
    const CRect& GetCandidate(int i) const { return m_aCandidates[i]; }
    int GetCandidatePosition(int i) const { return m_aPositions[i]; }
    // The staff position code of a candidate on the traced staff (128 the bottom line).
    int GetStaffPosition(const CRect& rect) const;
    // Uses a copy of the trace as the traced staff (as Trace does with the page's table).
    void SetTrace(const TStaffTrace& trace) { m_trace = trace; }

    // ---- Hollow-head tests ----
    int TestCandidate(const CRect& rect, const TLocStaveParams& params);
    bool FindLineThrough(const CRect& rect);
    void MeasureHole(CRect& rect);
    int MeasureHoleWidth(const CRect& rect, int& nGapStart, int& nGapEnd);
    int MeasureHoleHeight(const CRect& rect, int& nTop, int& nBottom, double& dRising) const;
    int CountCrossings(const CRect& rect) const;
    int CheckLedgerLines(const CRect& rect, const TLocStaveParams& params);
    void TrimRows(CRect& rect) const;
    void FitColumns(CRect& rect) const;
    void ExtendThroughHole(CRect& rect) const;

    bool TryCandidate(CRect& rect, const TLocStaveParams& params);
    bool TryNeighbours(const CRect& rect, const TLocStaveParams& params);

    // Measurements of the last candidate.
    bool m_bLineMode = false;
    int m_nLineY = 0;
    int m_nHoleWidth = -1;
    int m_nHoleHeight = -1;
    double m_dRising = 0.0;
    int m_nMeanHoleWidth = 0;
    int m_nCrossings = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFoundLedgers = 0;
    int m_nExpectedLedgers = 0;
    double m_dSpread = 0.0;
    double m_dElongation = 0.0;
    int m_nResult = 0;
    int m_nCurrentPosition = 0;
    // Running means over the heads accepted on the page.
    int m_nAccepted = 0;
    double m_dMeanHeight = 0.0;
    double m_dMeanWidth = 0.0;

private:
    int Spacing() const { return m_trace.nSpacing & 0xFFFF; }
    TStaffLineSample LinesAt(int x) const;
    bool IsInk(int x, int y) const;
    // Whether the ink run around the left edge of row y covers the columns.
    bool IsRowCovered(int y, int left, int right) const;
    // The length of the ink column run through (x, y); 0 on background.
    int ColumnRunLength(int x, int y) const;
    void ConfirmWithNet();

    CLocPage* m_pPage;
    const CRleImage* m_pRle;
    TStaffTrace m_trace {};
    int m_nSlices = 0;
    std::vector<std::int16_t> m_profile;
    CRect m_aCandidates[kMaxCandidates];
    int m_aPositions[kMaxCandidates] = {};
    int m_nCount = 0;
};

} // namespace qm
