// The beam manager: turns the beam pieces the stem analysis left at the ends of the stems into the
// page's beams (collinear pieces joined, every stem a beam reaches attached, touching and duplicate
// beams merged, short ones dropped), keeps the beams' stem entries in step when stems are inserted
// or removed, and makes one score beam per beam at transfer, handing its stems over with it.
#pragma once

#include "recognition/detect/locbeam.h"

#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CLocPage;
class CLocStem;
class CPageScoreBuilder;
struct TLocStaveParams;

// Not a CLocMgr: a beam is a run of stem entries, each naming its stave, not an item of one
// rectangle on one staff, so the staff-ordered sort, the per-item transfer and the overlap queries
// of the managers do not apply; beams are kept sorted by their left ends and go with their stems.
class CLocMgrBeam
{
public:
    explicit CLocMgrBeam(CLocPage* pPage = nullptr)
        : m_pPage(pPage)
    {
    }

    // Appends a beam as it is (tests and detectors that found a whole beam).
    void Add(const TLocBeam& beam) { m_beams.push_back(beam); }
    int GetCount() const { return int(m_beams.size()); }
    int GetBeamCount() const { return GetCount(); }
    const TLocBeam& GetAt(int i) const { return m_beams[std::size_t(i)]; }
    TLocBeam& GetAt(int i) { return m_beams[std::size_t(i)]; }
    void RemoveAll() { m_beams.clear(); }

    // 0 with beam i's left (right) end, -1 when i is out of range.
    int GetBeamStart(int i, CPoint& point) const;
    int GetBeamEnd(int i, CPoint& point) const;
    // The stave parameters of the stave of beam i's first stem entry (stave 0 for a beam without
    // entries); null when i names no beam. A stave the page lacks raises CLocExc_BadNumStave.
    const TLocStaveParams* GetBeamStaveParams(int i) const;

    // Collects the beams from the stems' end pieces and cleans them, kept sorted by left end.
    void Process();
    // One score beam per beam of at least two stems with heads, its stems transferred with it. A
    // beam whose staff the builder lacks is skipped; the others still go.
    void TransferToScore(CPageScoreBuilder& builder, int nCursor);

    // Stem nStem of stave nStave is about to be removed: entries naming it go (a beam left empty
    // goes), the stave's later entries move down by one.
    void OnStemRemoved(int nStave, int nStem);
    // A stem was inserted at index nStem of stave nStave: entries of that stave at or above the
    // index move up by one; with bLowerOnly an entry at the index itself moves only when it meets
    // the stem's lower end.
    void OnStemInserted(int nStave, int nStem, bool bLowerOnly);
    // A stemless note's stem inserted at index nStem of stave nStave: the later stems' entries move.
    void ShiftStemIndices(int nStave, int nStem) { OnStemInserted(nStave, nStem, false); }

    // The steps of Process, in their order.
    void CollectCandidates();
    // A beamed stem that does not reach its heads takes over the stem pieces of its stave lying
    // in the band between its beam and its first head beyond the free end.
    void RepairSplitStems();
    void MergeBeams();
    void ExtendToStems();
    void DropShortBeams();
    void EqualizeBeamThickness();
    // Each beamed stem's line count at the beam's end refitted to the staves' beam thickness.
    void UpdateStemBeamCounts();
    void VerifyBeamStems();
    // Each beamed stem's beams recounted beside the stem with the thickness and pitch the page's
    // own beams show; a side keeps its count where the columns do not agree on one.
    void CountBeamsFromPage();

    // Every beam of two or more stems as column strips covering its band from stem to stem, a
    // third of the beam thickness wider above and below.
    void AddRectsTo(std::vector<CRect>& mask) const;

    // Every stem meeting its beam from the side fewer of the beam's stems do has the beams at
    // that end traced further.
    void ApplyMajoritySide();

    // The band from stem nStem's beam end on side nSide down (side 0) or up (side 1) to the
    // first head past its free end, within the stem's columns; empty without such a head.
    CRect FreeEndBand(int nStave, int nStem, int nSide) const;
    // Every other stem of the stave covering at least 40 % of the band (or the band 40 % of it)
    // joins stem nStem, whose rectangle becomes the band grown over them; they are removed.
    // True when any joined.
    bool MergeStemsInBand(int nStave, int nStem, CRect band);

    // p's extent inside q's, p lying along q's line within both thicknesses, and a stem of q near p.
    bool BeamsTouch(const TLocBeam& q, const TLocBeam& p) const;

private:
    // The stave parameters of the stave of the beam's first entry (stave 0 without entries).
    const TLocStaveParams* StaveParamsOf(const TLocBeam& beam) const;
    int StaffHeightOf(const TLocBeam& beam) const;
    // Moves beam i to its place by left end (equal left ends keep their order).
    void Resort(int i);
    // Widens the beam to the left and right edges of its stems, heights on its line.
    void ExtendBeamToStems(TLocBeam& beam) const;

    CLocPage* m_pPage;
    std::vector<TLocBeam> m_beams;
};

} // namespace qm
