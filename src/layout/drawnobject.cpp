#include "layout/drawnobject.h"

#include "score/model/chunk.h"

#include <algorithm>

namespace qm {

void CDrawnObject::Set(CChunk* pChunk, int nLeft, int nTop, int nRight, int nBottom, int nRefX)
{
    m_nLeft = std::min(nLeft, nRight);
    m_nRight = std::max(nLeft, nRight);
    m_nTop = std::min(nTop, nBottom);
    m_nBottom = std::max(nTop, nBottom);
    m_nRefX = nRefX;
    SetChunk(pChunk);
}

void CDrawnObject::SetChunk(CChunk* pChunk)
{
    m_pChunk = pChunk;
    if (pChunk && m_pPool)
        pChunk->AddDrawnObject(m_pPool, m_nIndex);
}

void CDrawnObject::Draw(CScorePainter& painter, int nFlags, int nExtra)
{
    if (!m_pChunk)
        return;
    if (m_pChunk->IsSelected())
        nFlags |= 1;
    if (m_pChunk->IsHighlighted())
        nFlags |= 2;
    if (m_pChunk->IsHidden())
        nFlags |= 16;
    m_pChunk->Draw(painter, this, nFlags, nExtra);
}

void CDrawnObject::Release()
{
    CChunk* pChunk = m_pChunk;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    if (pChunk)
        pChunk->RemoveDrawnObject(m_nIndex, false);
}

int CDrawnObjectPool::Allocate()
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

void CDrawnObjectPool::Free(int nIndex)
{
    if (nIndex < 0 || nIndex >= int(m_records.size()) || !m_inUse[std::size_t(nIndex)])
        return;
    m_inUse[std::size_t(nIndex)] = false;
    m_free.push_back(nIndex);
}

CDrawnObject* CDrawnObjectPool::Get(int nIndex)
{
    if (nIndex < 0 || nIndex >= int(m_records.size()))
        return nullptr;
    return &m_records[std::size_t(nIndex)];
}

} // namespace qm
