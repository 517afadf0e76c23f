// The stave routines the location set's passes run once per stave after the stem analysis.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <iterator>

namespace qm {

void CLocStave::CheckStaffLines()
{
    const int S = m_params.LineSpacing();
    // Counts down so that dropping stem k leaves the indices still to be visited, which lie below
    // k, where they were.
    for (int k = m_nStems - 1; k >= 0; --k) {
        const CLocStem& stem = m_pStems[k];
        if (stem.GetNoteCount() > 0 || stem.m_stem.Height() > S)
            continue;
        if (!IsWithinStaff(stem.m_stem, 1))
            continue;
        if (m_pPage)
            m_pPage->RemoveStem(m_nNumber, k);
        else
            RemoveStem(k);
    }
}

void CLocStave::CleanSlotRects()
{
    // Clears the whole array rather than the first m_nStemCandidates entries, so that no old
    // rectangle stays behind the zeroed count.
    std::fill(std::begin(m_aStemCandidates), std::end(m_aStemCandidates), TRectXYWH {});
    m_nStemCandidates = 0;
    m_headCandidates.clear();
}

void CLocStave::ReanalyseStems()
{
    if (!m_pPage || !m_pPage->IsThinStemPage())
        return;
    for (int k = 0; k < m_nStems; ++k) {
        CLocStem& stem = m_pStems[k];
        if (stem.GetNoteCount() > 0)
            continue;
        // Candidates are collected before recognition, the order AnalyseStems keeps too. A throw
        // from either call ends the work on this stem alone.
        try {
            stem.CollectSearchCandidates(m_params);
            stem.Recognize(m_params);
        } catch (const CLocExc&) {
            // The stem stays without heads.
        }
    }
}

} // namespace qm
