// A located beam: the straight line it follows (TLocBeamLine, also the flag or beam stub met at
// each end of a stem) and the stems it joins, up to 32, each named by stave and stem index.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>

namespace qm {

class CBeamChunkData;
class CLocPage;
class CLocStem;
struct TLocStaveParams;
struct TLocBeam;
namespace prodigy {
struct TLocSegment;
}

// py + trunc((x - px) × slope + 0.5): the row of the line through (px, py) at column x.
int LineYAt(int x, CPoint p, double slope);
// How far p lies from the line through q: |trunc((p.x - q.x) × slope + 0.5) + q.y - p.y|.
int LineDistance(CPoint p, CPoint q, double slope);

struct TLocBeamLine
{
    explicit TLocBeamLine(CLocPage* pPage = nullptr);

    // A one-line band along the segment.
    void FromSegment(const prodigy::TLocSegment& segment, CLocPage* pPage);
    // Everything but the page to zero.
    void Clear();
    int YAt(int x) const;
    // Moves the ends to new columns along the line.
    void SetEnds(int nX0, int nX1);
    void UpdateSlope();
    // Start left of end, and the line on the band's upper edge.
    void Normalize();
    // One line more or fewer when the band's height fits that count of the stave's mean beam
    // thickness better.
    void RefitLineCount(const TLocStaveParams& params);
    // The line part of a beam.
    void CopyFrom(const TLocBeam& beam);

    // ---- Pixel tests and merging ----
    // At least five eighths of the rectangle black; a rectangle 2 pixels wide or high or less
    // counts as black.
    int IsMostlyBlack(const CRect& rect) const;
    // Solid ink between the line and the rectangle (within two spacings of it), tested in windows
    // of one spacing stepping by half a spacing.
    int IsSolidTo(const CRect& rect, const TLocStaveParams& params) const;
    // The band meets the rectangle over the columns both span (the stave's mean beam thickness
    // stands in for a band of no thickness).
    bool CoversRect(const CRect& rect, const TLocStaveParams& params) const;
    // Whether the line spans a column of the rectangle and the rectangle has rows: a line that
    // does not covers the rectangle on no stave.
    bool SharesColumnsWith(const CRect& rect) const;
    // Slope and intercept weighted by the two lines' lengths.
    void BlendSlope(const TLocBeamLine& other);
    // Takes a collinear piece of similar thickness within the gap tolerance into this line.
    int MergeWith(const TLocBeamLine& other, int nGap, const TLocStaveParams& params);
    // One end segment from the stubs traced left and right of a stem end.
    static int JoinStubs(TLocBeamLine& out, TLocBeamLine& left, const TLocBeamLine& right);

    // ---- Tracing from a stem ----
    // Follows a black band's edge from (x, y) toward the limit column: the band hangs below the
    // row when y < nLimitY (its upper edge is followed), else above it.
    int TraceFromStem(int x, int y, int nLimitX, int nLimitY, TLocStaveParams& params);
    // Rows of the band's edge column by column into pRows (at most nCount on entry).
    void FollowEdge(int x, int y, int dir, bool bUpperEdge, int& nCount, std::int16_t* pRows,
        const TLocStaveParams& params) const;
    // Thickness and line count from the band's runs along the traced edge.
    int MeasureBands(int x, int dir, int& nCount, const std::int16_t* pRows, const TLocStaveParams& params);
    // Slope from windows of five entries; may shorten the trace.
    int FitSlope(int x, int dir, int& nCount, const std::int16_t* pRows, const TLocStaveParams& params);

    int m_nValid = 0;
    CPoint m_start;
    CPoint m_end;
    int m_nThickness = 0; // band below the line when positive, above it when negative
    int m_nLineCount = 0;
    double m_dSlope = 0.0;
    double m_dIntercept = 0.0;
    CLocPage* m_pPage = nullptr;
};

struct TLocBeamStem
{
    int nStave = -1;
    int nStem = -1;
    int nLowerEnd = 0; // 1: the beam meets the stem's lower end (heads above the beam)
};

struct TLocBeam : TLocBeamLine
{
    static constexpr int kMaxStems = 32;

    explicit TLocBeam(CLocPage* pPage = nullptr);

    void Reset();
    // The index of the new entry; -1 when the list is full.
    int AddStem(int nStave, int nStem, int nLowerEnd);
    // The other beam's entries not yet here, in order, while there is room.
    void AddStemsOf(const TLocBeam& other);
    int HasStem(int nStave, int nStem) const;
    int FindStem(int nStave, int nStem, int nLowerEnd) const;
    // Entry access: CLocExc_BadNumStem outside 0 .. count - 1.
    void GetStem(int k, int& nStave, int& nStem, int& nLowerEnd) const;
    const TLocBeamStem& GetStemEntry(int k) const;
    CLocStem* GetStemRecord(int k) const;
    void SetStem(int k, int nStave, int nStem, int nLowerEnd);
    void RemoveStem(int k);
    // Staves ascending, within a stave stems from left to right (stem indices descending).
    void SortStems();
    // The stave holding most entries (the first met among equals), and whether the stems met at
    // their lower end are at least half; CLocExc_NoStemsInBeam without entries.
    void GetMainStave(int& nStave, int& nLowerEndMajority) const;

    // Whether the stem belongs to the beam; nLowerEnd tells which end of the stem it meets.
    int AcceptsStem(const CRect& stem, int nTolerance, int& nLowerEnd, const TLocStaveParams& params) const;
    // The stave the beam belongs to: -1 when it cannot be told.
    int ChooseStave() const;

    int m_nStems = 0;
    int m_nInitialStems = 0;
    // The score beam the beam location made for this beam; its stems join it when transferred.
    CBeamChunkData* m_pScoreBeam = nullptr;
    TLocBeamStem m_aStems[kMaxStems];

private:
    void CheckStemIndex(int k) const;
};

} // namespace qm
