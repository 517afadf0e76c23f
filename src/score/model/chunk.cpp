/*
 * Implements what all chunks share: the bookkeeping of their layout records, the drawing of those
 * records and the frame of the chunk record in a file. A chunk holds only indices, and each use
 * looks the record up in its pool again, so an index whose record is gone is skipped. The layout
 * adds and removes indices, the drawing functions walk them in the order added, and the destructor
 * releases what is left. Many virtual functions here are neutral defaults that do nothing or
 * answer false.
 */
#include "score/model/chunk.h"

#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"

#include <algorithm>
#include <utility>

namespace qm {

bool CLayoutIndexList::RemoveAll(int nIndex)
{
    // std::remove only moves the kept values forward, and the erase below cuts off the rest:
    // removing 4 from 4, 7, 4, 9 leaves 7, 9.
    const auto kept = std::remove(begin(), end(), nIndex);
    if (kept == end())
        return false;
    erase(kept, end());
    return true;
}

CChunk::CChunk(DWORD tag, DWORD id)
    : CScoreObject(tag, id)
{
}

CChunk::~CChunk()
{
    // The loop runs over a local list, so a release that reaches back into the chunk's own list
    // cannot disturb it.
    const CLayoutIndexList drawn = std::move(m_drawnObjects);
    if (m_pDrawnPool) {
        for (int nIndex : drawn) {
            if (CDrawnObject* pObject = m_pDrawnPool->Get(nIndex)) {
                // A record that by now names another chunk, or none, is not this chunk's to
                // release.
                if (pObject->GetChunk() == this) {
                    // Cleared before the release, so the record does not keep a pointer to a chunk
                    // that is being destroyed.
                    pObject->SetChunk(nullptr);
                    pObject->Release();
                    m_pDrawnPool->Free(nIndex);
                }
            }
        }
    }
    const CLayoutIndexList placements = std::move(m_placements);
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

// Takes nothing from the reader at this level; it only shapes the link rows.
void CChunk::Read(CZAVReader& /*reader*/)
{
    PrepareLinks();
}

void CChunk::AddPlacement(CChunkAnchorPool* pPool, int nIndex)
{
    m_placements.push_back(nIndex);
    // One pool pointer serves the whole list, so all indices of a chunk must come from the same
    // pool.
    m_pPlacementPool = pPool;
}

void CChunk::RemovePlacement(int nIndex, bool bRelease)
{
    // An index that is not listed ends here, so removing the same one twice cannot free its entry
    // twice.
    if (!m_placements.RemoveAll(nIndex))
        return;
    if (bRelease && m_pPlacementPool) {
        if (CChunkAnchor* pEntry = m_pPlacementPool->Get(nIndex))
            pEntry->Release();
        // The slot is freed even when the lookup gave no entry, unlike for drawn objects below.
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
    if (!m_drawnObjects.RemoveAll(nIndex))
        return;
    if (!m_pDrawnPool)
        return;
    if (CDrawnObject* pObject = m_pDrawnPool->Get(nIndex)) {
        // Only the back link depends on whose record it is; with bRelease the record is released
        // and freed whichever chunk it names.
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
    // The records keep their link to the chunk, and the destructor will no longer release them:
    // whoever clears the list takes care of the records.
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
    // Written after the record is closed, so the tail's records follow the chunk's own instead of
    // nesting inside it.
    WriteTail(writer, bMarkedOnly);
}

void CChunk::WriteTail(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) { }

void CChunk::PrepareLinks()
{
    TLinkRowShape shape;
    // The virtual call lets a derived class change the description before the rows are shaped.
    DescribeLinkRows(shape);
    ShapeLinkRows(shape);
}

void CChunk::DescribeLinkRows(TLinkRowShape& shape) const
{
    shape.nRows = 3;
}

void CChunk::WriteBody(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) { }

CDrawnObject* CChunk::GetDrawObject() const
{
    if (m_drawnObjects.empty() || !m_pDrawnPool)
        return nullptr;
    // Looks at the first index only: if its record is gone the answer is null, even when later
    // ones exist.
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

CDrawnObject* CChunk::FindDrawObjectOnLine(const CZAVSystem* pLine) const
{
    if (!m_pDrawnPool || !pLine)
        return nullptr;
    for (int nIndex : m_drawnObjects) {
        CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        // A drawn object that has no staff yet belongs to no line and is passed over.
        if (pObject && pObject->GetStaff() && pObject->GetStaff()->GetLine() == pLine)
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
    // A null staff must stop here, because DrawObjects takes null to mean every staff.
    if (pStaff)
        DrawObjects(pStaff, painter, pHighlightStaff, nFlags, nExtra);
}

void CChunk::DrawObjects(
    CZAVStaff* pOnlyStaff, CScorePainter& painter, CZAVStaff* pHighlightStaff, int nFlags, int nExtra)
{
    // Leaves before the origin is pushed, so each push below meets its pop.
    if (!m_pDrawnPool || m_drawnObjects.empty())
        return;
    CZAVStaff* pPrevious = painter.GetStaff();
    // Drawn outside the page's pass (a highlight), the painter's origin is whatever that pass left:
    // each record's x counts from its own staff's left edge, indent included.
    painter.PushOrigin();
    // Copied: drawing may change the chunk's layout records.
    const CLayoutIndexList indices = m_drawnObjects;
    for (int nIndex : indices) {
        CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (!pObject || (pOnlyStaff && pObject->GetStaff() != pOnlyStaff))
            continue;
        painter.SetStaff(pObject->GetStaff());
        // Must follow SetStaff, since the origin is taken from the painter's current staff.
        painter.SyncStaffOrigin();
        const bool bHighlight = !pHighlightStaff || pHighlightStaff == pObject->GetStaff();
        // Flag 8 is set or cleared for each record, whatever the caller passed: flags 3 become 11
        // on a highlighted staff, and 11 become 3 on another.
        pObject->Draw(painter, bHighlight ? (nFlags | 8) : (nFlags & ~8), nullptr, nExtra);
    }
    painter.SetStaff(pPrevious);
    painter.PopOrigin();
}

void CChunk::SetMeasureId(DWORD id)
{
    // The id may be set before any rows were shaped, so rows and the first slot are made only when
    // lacking; rows already there are kept.
    if (GetLinkRowCount() < 3)
        ShapeLinkRows(3);
    if (GetLinkRow(0).empty())
        SizeLinkRow(0, 1);
    SetLinkId(0, 0, id);
}

} // namespace qm
