#include "score/model/chunk.h"

#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"

#include <algorithm>

namespace qm {

CChunk::CChunk(DWORD tag, DWORD id)
    : CScoreObject(tag, id)
{
}

CChunk::~CChunk()
{
    std::vector<int> drawn;
    drawn.swap(m_drawnObjects);
    if (m_pDrawnPool) {
        for (int nIndex : drawn) {
            if (CDrawnObject* pObject = m_pDrawnPool->Get(nIndex)) {
                if (pObject->GetChunk() == this) {
                    pObject->SetChunk(nullptr);
                    pObject->Release();
                    m_pDrawnPool->Free(nIndex);
                }
            }
        }
    }
    std::vector<int> placements;
    placements.swap(m_placements);
    if (m_pPlacementPool) {
        for (int nIndex : placements) {
            if (CChunkAnchor* pEntry = m_pPlacementPool->Get(nIndex)) {
                if (pEntry->GetChunk() == this) {
                    pEntry->Release();
                    m_pPlacementPool->Free(nIndex);
                }
            }
        }
    }
}

void CChunk::Read(CZAVReader& /*reader*/)
{
    PrepareLinks();
}

void CChunk::AddPlacement(CChunkAnchorPool* pPool, int nIndex)
{
    // A chunk's anchors come alone or in a pair (a chord's top and bottom): room for two at once.
    if (m_placements.capacity() == 0)
        m_placements.reserve(2);
    m_placements.push_back(nIndex);
    m_pPlacementPool = pPool;
}

void CChunk::RemovePlacement(int nIndex, bool bRelease)
{
    const auto it = std::remove(m_placements.begin(), m_placements.end(), nIndex);
    if (it == m_placements.end())
        return;
    m_placements.erase(it, m_placements.end());
    if (bRelease && m_pPlacementPool) {
        if (CChunkAnchor* pEntry = m_pPlacementPool->Get(nIndex))
            pEntry->Release();
        m_pPlacementPool->Free(nIndex);
    }
}

void CChunk::OnDrag(const TDragInfo& /*drag*/, int /*x*/, int /*y*/, CEditTransaction* /*pTransaction*/) { }

void CChunk::Layout(CChunkAnchorPool& /*pool*/, std::vector<int>& /*indices*/, CDrawnObject* /*pDrawnObject*/)
{
}

bool CChunk::Delete(CEditTransaction* /*pTransaction*/)
{
    return false;
}

void CChunk::RemoveDrawnObject(int nIndex, bool bRelease)
{
    const auto it = std::remove(m_drawnObjects.begin(), m_drawnObjects.end(), nIndex);
    if (it == m_drawnObjects.end())
        return;
    m_drawnObjects.erase(it, m_drawnObjects.end());
    if (!m_pDrawnPool)
        return;
    if (CDrawnObject* pObject = m_pDrawnPool->Get(nIndex)) {
        if (pObject->GetChunk() == this)
            pObject->SetChunk(nullptr);
        if (bRelease) {
            pObject->Release();
            m_pDrawnPool->Free(nIndex);
        }
    }
}

void CChunk::ClearDrawnObjects()
{
    m_drawnObjects.clear();
}

void CChunk::AddDrawnObject(CDrawnObjectPool* pPool, int nIndex)
{
    m_drawnObjects.push_back(nIndex);
    m_pDrawnPool = pPool;
}

void CChunk::SetVoice(CEditTransaction* /*pTransaction*/, int /*nVoice*/) { }

CChunk* CChunk::FindChild(DWORD /*id*/)
{
    return nullptr;
}

bool CChunk::AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const
{
    return false;
}

void CChunk::Write(CZAVWriter& writer, bool bMarkedOnly)
{
    writer.BeginRecord(GetTag(), GetObjectId());
    WriteBody(writer, bMarkedOnly);
    writer.EndRecord();
    WriteTail(writer, bMarkedOnly);
}

void CChunk::WriteTail(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) { }

void CChunk::PrepareLinks()
{
    ShapeLinkRows(3);
}

void CChunk::WriteBody(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) { }

CDrawnObject* CChunk::GetDrawObject() const
{
    if (m_drawnObjects.empty() || !m_pDrawnPool)
        return nullptr;
    return m_pDrawnPool->Get(m_drawnObjects.front());
}

CDrawnObject* CChunk::FindDrawObject(CZAVStaff* pStaff) const
{
    if (!m_pDrawnPool)
        return nullptr;
    for (int nIndex : m_drawnObjects) {
        CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (pObject && (!pStaff || pObject->GetStaff() == pStaff))
            return pObject;
    }
    return nullptr;
}

void CChunk::DrawAll(CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra)
{
    DrawObjects(nullptr, painter, pHighlightStaff, nFlags, nExtra);
}

void CChunk::DrawOnStaff(
    CZAVStaff* pStaff, CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra)
{
    if (pStaff)
        DrawObjects(pStaff, painter, pHighlightStaff, nFlags, nExtra);
}

void CChunk::DrawObjects(
    CZAVStaff* pOnlyStaff, CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra)
{
    if (!m_pDrawnPool || m_drawnObjects.empty())
        return;
    CZAVStaff* pPrevious = painter.GetStaff();
    // Copied: drawing may change the chunk's layout records.
    const std::vector<int> indices = m_drawnObjects;
    for (int nIndex : indices) {
        CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (!pObject || (pOnlyStaff && pObject->GetStaff() != pOnlyStaff))
            continue;
        painter.SetStaff(pObject->GetStaff());
        const bool bHighlight = !pHighlightStaff || pHighlightStaff == pObject->GetStaff();
        pObject->Draw(painter, bHighlight ? (nFlags | 8) : (nFlags & ~8), nullptr, nExtra);
    }
    painter.SetStaff(pPrevious);
}

void CChunk::SetMeasureId(DWORD id)
{
    if (GetLinkRowCount() < 3)
        ShapeLinkRows(3);
    if (GetLinkRow(0).empty())
        SizeLinkRow(0, 1);
    SetLinkId(0, 0, id);
}

} // namespace qm
