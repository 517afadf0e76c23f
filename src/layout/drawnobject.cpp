#include "layout/drawnobject.h"

#include "layout/zavstaff.h"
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
    m_nAreaFlags = 0;
    SetChunk(pChunk);
}

int CDrawnObject::GetStaffSpacing() const
{
    return m_pStaff ? m_pStaff->GetLineSpacing() : m_nStaffSpacing;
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

} // namespace qm
