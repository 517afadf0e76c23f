/*
 * Ties pool records to chunks and unties them again, telling the chunk the index both times so
 * that its list and the record agree.
 */
#include "layout/placemententry.h"

#include "score/model/chunk.h"

namespace qm {

void CPlacementEntry::Release()
{
    // Clearing the links first means the entry already reads as detached while RemovePlacement
    // runs; m_nIndex stays valid.
    CChunk* pChunk = m_pChunk;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    m_nNext = -1;
    if (pChunk)
        pChunk->RemovePlacement(m_nIndex, false);
}

int RegisterChunkDrawing(CPlacementPool& pool, CZAVStaff* pStaff, int nPosition, int nValue, int nKind,
    CChunk* pChunk, int nCategory)
{
    const int nIndex = pool.Allocate();
    CPlacementEntry* pEntry = pool.Get(nIndex);
    pEntry->m_pChunk = pChunk;
    pEntry->m_pStaff = pStaff;
    pEntry->m_nPosition = nPosition;
    pEntry->m_nValue = nValue;
    pEntry->m_nKind = nKind;
    pEntry->m_nCategory = nCategory;
    pEntry->m_nNext = -1;
    pEntry->m_nExtension = 0;
    pEntry->m_nFlags = 0;
    if (pChunk)
        pChunk->AddPlacement(&pool, nIndex);
    return nIndex;
}

} // namespace qm
