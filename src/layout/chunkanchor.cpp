#include "layout/chunkanchor.h"

#include "layout/draginfo.h"
#include "layout/zavstaff.h"
#include "score/model/chunk.h"

namespace qm {

void CChunkAnchor::Init(CChunkAnchorPool* pPool, int nIndex)
{
    m_pPool = pPool;
    m_nIndex = nIndex;
    m_pStaff = nullptr;
    m_pChunk = nullptr;
    m_nDragFlags = 0;
    m_nExtension = 0;
    m_nLink = -1;
}

void CChunkAnchor::Set(int x, int y, int nKind, CChunk* pChunk, int nHandleId)
{
    m_nX = x;
    m_nY = y;
    m_nKind = nKind;
    m_pChunk = pChunk;
    m_nHandleId = nHandleId;
    if (pChunk && m_pPool)
        pChunk->AddPlacement(m_pPool, m_nIndex);
}

void CChunkAnchor::LinkChain(int nOther)
{
    CChunkAnchor* pOther = m_pPool ? m_pPool->Get(nOther) : nullptr;
    if (!pOther || pOther == this)
        return;
    if (CChunkAnchor* pFormer = GetLinked(); pFormer && pFormer != pOther)
        pFormer->m_nLink = -1;
    if (CChunkAnchor* pFormer = pOther->GetLinked(); pFormer && pFormer != this)
        pFormer->m_nLink = -1;
    m_nLink = nOther;
    pOther->m_nLink = m_nIndex;
}

CChunkAnchor* CChunkAnchor::GetLinked() const
{
    return m_pPool && m_nLink >= 0 ? m_pPool->Get(m_nLink) : nullptr;
}

TChunkAnchorKey CChunkAnchor::GetKey() const
{
    return { m_pChunk ? m_pChunk->GetId() : 0, m_nKind, m_nHandleId };
}

CChunkAnchor* CChunkAnchor::Release()
{
    CChunk* pChunk = m_pChunk;
    CZAVStaff* pStaff = m_pStaff;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    if (pChunk)
        pChunk->RemovePlacement(m_nIndex, false);
    if (pStaff)
        pStaff->RemoveAnchorIndex(m_nIndex);
    CChunkAnchor* pLinked = GetLinked();
    // A partner that was linked elsewhere since is left alone.
    if (!pLinked || pLinked->m_nLink != m_nIndex)
        return nullptr;
    pLinked->m_nLink = -1;
    return pLinked;
}

bool CChunkAnchor::CanMoveWithGroup() const
{
    return m_pChunk && m_pChunk->MovesWithSelection(m_nX, m_nY, nullptr);
}

void CChunkAnchor::MoveTo(int x, int y, CEditTransaction* pTransaction)
{
    if (m_pChunk && m_pStaff && m_pChunk->MovesWithSelection(x, y, pTransaction)) {
        m_pStaff->MoveAnchorGroup(pTransaction, x - m_nX, y - m_nY, m_nHandleId, m_nKind);
        return;
    }
    DragTo(x, y, pTransaction);
}

void CChunkAnchor::MoveBy(int dx, int dy, CEditTransaction* pTransaction)
{
    DragTo(m_nX + dx, m_nY + dy, pTransaction);
}

void CChunkAnchor::DragTo(int x, int y, CEditTransaction* pTransaction)
{
    if (!m_pChunk)
        return;
    TDragInfo drag;
    drag.nKind = m_nHandleId;
    drag.pStaff = m_pStaff;
    // Chunks measure x inside their own measure themselves; page coordinates are relative to the
    // staff's left edge.
    if ((m_nDragFlags & DRAG_PAGE_COORDINATES) && m_pStaff)
        x -= m_pStaff->GetLeft();
    m_pChunk->OnDrag(drag, x, y, pTransaction);
}

int RegisterChunkDrawing(
    CChunkAnchorPool& pool, CZAVStaff* pStaff, int x, int y, int nKind, CChunk* pChunk, int nHandleId)
{
    const int nIndex = pool.Allocate();
    CChunkAnchor* pAnchor = pool.Get(nIndex);
    pAnchor->SetStaff(pStaff);
    pAnchor->Set(x, y, nKind, pChunk, nHandleId);
    return nIndex;
}

} // namespace qm
