// The head finder beside a stem: for each candidate row it looks for a dense head-sized box
// touching the stem on the left or the right, cuts it at a thin white band from a neighbouring
// symbol, keeps it when its middle is filled, and of overlapping heads keeps the best-looking set.
#pragma once

#include "recognition/detect/locnote.h"

#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
struct TLocStaveParams;

class CStemHeadFinder;
// The stem analysis's name for it.
using TPositionSearch = CStemHeadFinder;

class CStemHeadFinder
{
public:
    static constexpr int kMaxPositions = 100;
    static constexpr int kMaxHeads = 100;

    CStemHeadFinder(const TRectXYWH& stem, CLocPage* pPage, const TLocStaveParams& params);

    // A candidate: its key (the staff position code) and the row of its centre; a key already
    // given is not added again, nothing beyond kMaxPositions.
    void AddPosition(int nCode, int nRow);
    // Fills the heads.
    void FindHeads();
    int GetHeadCount() const { return m_nHeads; }
    // Head k: its rectangle, left-of-stem flag and key.
    const TLocNote& GetHead(int k) const;
    // Black pixels × 1000 / area of head k's box.
    int GetDensity(int k) const;
    int GetPositionCount() const { return m_nPositions; }

    // The head box at the candidate row (all zero for none) and its black count.
    TRectXYWH FindHeadAt(int y, int& nBlack) const;
    // The columns beside the stem on one side (0 left, 1 right) inside the window are dense
    // enough to be a head's edge, or too few to tell.
    bool CheckSide(const TRectXYWH& window, int nSide) const;
    // The n-column window of the most ink (the first of equals).
    TRectXYWH BestWindow(const TRectXYWH& window, int n, int& nBlack) const;
    // The column of a thin white band across the box with dense ink on both sides, the side
    // toward the stem clearly denser than the band; -1 when none.
    int FindGap(const TRectXYWH& box) const;
    void ResolveOverlaps();
    // The densities of a subset against the best so far.
    static bool IsBetterSubset(const std::vector<int>& best, const std::vector<int>& candidate);
    // The integer mean of the densities; 0 for none.
    static int AverageDensity(const std::vector<int>& densities);

private:
    std::vector<std::int16_t> Columns(const TRectXYWH& rect) const;
    int Black(const TRectXYWH& rect) const;
    std::vector<int> ChooseBestSubset(const std::vector<int>& group) const;

    TRectXYWH m_stem;
    CLocPage* m_pPage;
    const TLocStaveParams& m_params;
    int m_anCodes[kMaxPositions] = {};
    int m_anRows[kMaxPositions] = {};
    int m_nPositions = 0;
    TLocNote m_aHeads[kMaxHeads];
    int m_anDensity[kMaxHeads] = {};
    int m_nHeads = 0;
};

} // namespace qm
