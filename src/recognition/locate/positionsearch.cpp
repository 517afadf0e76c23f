/*
 * Stores a stem and up to kMaxPositions staff positions for a head search; Run only sets the head
 * count to 0, so after it GetHead has no valid index.
 */
#include "recognition/locate/positionsearch.h"

#include <cassert>

namespace qm {

TPositionSearch::TPositionSearch(const TRectXYWH& stem, CLocPage* pPage, const TLocStaveParams& params)
    : m_stem(stem)
    , m_pPage(pPage)
    , m_params(params)
{
}

void TPositionSearch::AddPosition(int nCode, int nRow)
{
    // Positions beyond the limit are dropped silently.
    if (m_nPositions >= kMaxPositions)
        return;
    m_anCodes[m_nPositions] = nCode;
    m_anRows[m_nPositions] = nRow;
    ++m_nPositions;
}

void TPositionSearch::Run()
{
    m_nHeads = 0;
}

const TLocNote& TPositionSearch::GetHead(int k) const
{
    assert(k >= 0 && k < m_nHeads);
    return m_aHeads[k];
}

} // namespace qm
