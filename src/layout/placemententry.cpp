#include "layout/placemententry.h"

#include "score/model/chunk.h"

namespace qm {

void CPlacementEntry::Release()
{
    CChunk* pChunk = m_pChunk;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    m_nNext = -1;
    if (pChunk)
        pChunk->RemovePlacement(m_nIndex, false);
}

int CPlacementPool::Allocate()
{
    if (m_free.empty()) {
        const int nOld = int(m_records.size());
        m_records.resize(std::size_t(nOld + GROWTH));
        m_inUse.resize(std::size_t(nOld + GROWTH), false);
        for (int i = nOld + GROWTH - 1; i >= nOld; --i) {
            m_records[std::size_t(i)].m_pPool = this;
            m_records[std::size_t(i)].m_nIndex = i;
            m_free.push_back(i);
        }
    }
    const int nIndex = m_free.back();
    m_free.pop_back();
    m_inUse[std::size_t(nIndex)] = true;
    return nIndex;
}

void CPlacementPool::Free(int nIndex)
{
    if (nIndex < 0 || nIndex >= int(m_records.size()) || !m_inUse[std::size_t(nIndex)])
        return;
    m_inUse[std::size_t(nIndex)] = false;
    m_free.push_back(nIndex);
}

CPlacementEntry* CPlacementPool::Get(int nIndex)
{
    if (nIndex < 0 || nIndex >= int(m_records.size()))
        return nullptr;
    return &m_records[std::size_t(nIndex)];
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
    if (pChunk)
        pChunk->AddPlacement(&pool, nIndex);
    return nIndex;
}

} // namespace qm
