/*
 * Connects the draggable points of a laid-out staff with the chunks they belong to. Registration
 * takes a record from the pool, gives it its staff and lets the chunk list it; a drag then turns
 * page x into an offset and hands it to the chunk's OnDrag. Records name their partners by pool
 * index, with -1 for no link. Releasing a record takes its index out of chunk and staff before the
 * caller frees it.
 */
#include "layout/chunkanchor.h"

#include "layout/draginfo.h"
#include "layout/zavstaff.h"
#include "score/model/chunk.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/measurechunk.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Distances are formed in 64 bits and saturate here, so an extreme coordinate stays at the int
// limit and does not wrap to the other side.
int AnchorClampToInt(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT32_MIN, INT32_MAX));
}

} // namespace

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
        pChunk->AddAnchor(m_pPool, m_nIndex);
}

void CChunkAnchor::LinkChain(int nOther)
{
    CChunkAnchor* pOther = m_pPool ? m_pPool->Get(nOther) : nullptr;
    if (!pOther || pOther == this)
        return;
    // Former partners are cut before the links are overwritten, or they would keep pointing here.
    // If 3 is linked to 5 and now takes 7, 5 drops to -1 and 3 and 7 name each other.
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
    // Both pointers are copied and cleared before the callbacks, so a call back into this record
    // already finds it without chunk and staff.
    CChunk* pChunk = m_pChunk;
    CZAVStaff* pStaff = m_pStaff;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    if (pChunk)
        pChunk->RemoveAnchor(m_nIndex, false);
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
    return m_pChunk && m_pChunk->MovesAnchorGroup(m_nX, m_nY, nullptr);
}

void CChunkAnchor::MoveTo(int x, int y, CEditTransaction* pTransaction)
{
    // With the staff's left edge at 100 and the anchor at x 40, a target of 150 gives dx 10.
    if (m_pChunk && m_pStaff && m_pChunk->MovesAnchorGroup(x, y, pTransaction)) {
        // x is on the page, the anchor's own x from the staff's left edge.
        const std::int64_t dx = std::int64_t(x) - m_pStaff->GetLeft() - m_nX;
        const std::int64_t dy = std::int64_t(y) - m_nY;
        m_pStaff->MoveAnchorGroup(
            pTransaction, AnchorClampToInt(dx), AnchorClampToInt(dy), m_nHandleId, m_nKind);
        return;
    }
    DragTo(x, y, pTransaction);
}

void CChunkAnchor::MoveBy(int dx, int dy, CEditTransaction* pTransaction)
{
    // The left edge is added because DragTo takes page x and subtracts it again.
    const std::int64_t nLeft = m_pStaff ? m_pStaff->GetLeft() : 0;
    DragTo(AnchorClampToInt(nLeft + m_nX + dx), AnchorClampToInt(std::int64_t(m_nY) + dy), pTransaction);
}

void CChunkAnchor::DragTo(int x, int y, CEditTransaction* pTransaction)
{
    CChunk* pChunk = m_pChunk;
    if (!pChunk)
        return;
    auto* pSegment = dynamic_cast<CLongChunk*>(pChunk);
    CLongChunkData* pData = pSegment ? pSegment->GetData() : nullptr;
    if (pData)
        pData->SetMoving(false);
    TDragInfo drag;
    // The drag carries the handle id as its kind, not the anchor's own kind.
    drag.nKind = m_nHandleId;
    drag.pStaff = m_pStaff;
    if (m_pStaff) {
        int nOffset = 0;
        bool bFound = true;
        if (m_nDragFlags & DRAG_PAGE_COORDINATES) {
            nOffset = AnchorClampToInt(std::int64_t(x) - m_pStaff->GetLeft());
        } else if (pChunk->IsMeasureAnchored()) {
            const auto* pMeasureChunk = dynamic_cast<const CMeasureChunk*>(pChunk);
            bFound = pMeasureChunk && m_pStaff->XInMeasure(pMeasureChunk->GetMeasure(), x, &nOffset);
        } else {
            bFound = m_pStaff->MeasureAtX(x, nullptr, &nOffset, false);
        }
        // When no measure was found for x the chunk gets no drag, yet the spanner data is still
        // set back below.
        if (bFound)
            pChunk->OnDrag(drag, nOffset, y, pTransaction);
    }
    if (pData)
        pData->SetMoving(true);
}

void CChunkAnchor::EndDrag()
{
    auto* pSegment = dynamic_cast<CLongChunk*>(m_pChunk);
    if (CLongChunkData* pData = pSegment ? pSegment->GetData() : nullptr)
        pData->SetMoving(true);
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
