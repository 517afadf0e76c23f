/*
 * Gives the segments of a spanner their drag handles and turns a drag of a handle into a change of
 * the spanner. Hidden state, voice, base pitch and the two ends are reached through the data
 * object, and without one the setters and drags do nothing. Layout puts each handle on a drawn
 * edge and stores its extension beside it; OnDrag takes the same kind of extension off the pointer
 * again, so the two have to agree.
 */
#include "score/model/longchunk.h"

#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/zavstaff.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/staff.h"

#include <algorithm>
#include <cstdint>

namespace qm {

CLongChunk::CLongChunk(DWORD tag, DWORD id)
    : CMeasureChunk(tag, id)
{
    SetPositionDirect(SEGMENT_POSITION);
}

CLongChunk::~CLongChunk() = default;

bool CLongChunk::IsHidden() const
{
    const CLongChunkData* pData = GetData();
    return pData && pData->IsHidden();
}

void CLongChunk::SetHidden(bool bHidden)
{
    if (CLongChunkData* pData = GetData())
        pData->SetHidden(bHidden);
}

void CLongChunk::SetVoice(CEditTransaction* pTransaction, int nVoice)
{
    if (CLongChunkData* pData = GetData())
        pData->ChangeVoice(pTransaction, nVoice);
}

// A segment that is both first and last gets two handles, one in the middle of a spanner gets
// none.
void CLongChunk::Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    if (!pDrawnObject)
        return;
    if (IsFirstSegment())
        AddHandle(pool, indices, pDrawnObject, true, GetBasePitch(), CATEGORY_START);
    if (IsLastSegment())
        AddHandle(pool, indices, pDrawnObject, false, GetBasePitch(), CATEGORY_END);
}

// The extension comes from the layout data, is 0 without it, and is passed on separately: x stays
// the drawn edge.
void CLongChunk::AddHandle(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject,
    bool bAtStart, int y, int nHandleId)
{
    const int nSpacing = pDrawnObject->GetStaffSpacing();
    const CLongChunkData* pLayoutData = GetLayoutData();
    const int nExtension = !pLayoutData ? 0
        : bAtStart                      ? pLayoutData->GetStartExtension(nSpacing)
                                        : pLayoutData->GetEndExtension(nSpacing);
    AddHandleAt(pool, indices, pDrawnObject, bAtStart ? pDrawnObject->GetLeft() : pDrawnObject->GetRight(), y,
        nHandleId, nExtension);
}

int CLongChunk::AddHandleAt(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject,
    int x, int y, int nHandleId, int nExtension)
{
    const int nIndex
        = RegisterChunkDrawing(pool, pDrawnObject->GetStaff(), x, y, PLACEMENT_KIND, this, nHandleId);
    CChunkAnchor* pEntry = pool.Get(nIndex);
    pEntry->SetExtension(nExtension);
    // Added to the flags the entry already has, which an assignment would lose.
    pEntry->SetDragFlags(pEntry->GetDragFlags() | PLACEMENT_FLAG);
    indices.push_back(nIndex);
    return nIndex;
}

void CLongChunk::OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    CLongChunkData* pData = GetData();
    if (!pData)
        return;
    // Tested apart from the ends, so one drag can change the pitch and move an end. If both end
    // bits are set, the end wins over the start.
    if (drag.nKind & DRAG_BASE_PITCH)
        pData->ChangeBasePitch(pTransaction, y);
    CLongChunkEnd* pEnd = nullptr;
    // The handles sit on the drawn ends: the end handle the spanner's end extension right of its end,
    // the start handle the start extension left of its start (right of it when negative, as a slur's
    // is). An end follows the pointer less that reach, so that a handle pulled only up or down
    // leaves the end where it is.
    const int nSpacing = drag.pStaff ? drag.pStaff->GetLineSpacing() : 0;
    std::int64_t nReach = 0;
    if (drag.nKind & DRAG_END) {
        pEnd = pData->GetEndEnd();
        nReach = drag.pStaff ? GetEndExtension(nSpacing) : 0;
    } else if (drag.nKind & DRAG_START) {
        pEnd = pData->GetStartEnd();
        // Negated because the start extension counts to the left: with 20, a pointer at 100 and no
        // offset put the start at 120.
        nReach = drag.pStaff ? -std::int64_t(GetStartExtension(nSpacing)) : 0;
    }
    // Computed in 64 bits and clamped, since the difference of these values can leave the int
    // range.
    if (pEnd)
        pEnd->DragTo(
            int(std::clamp<std::int64_t>(std::int64_t(x) - drag.nXOffset - nReach, INT32_MIN, INT32_MAX)),
            drag.pStaff, pTransaction);
}

// Only the first segment has a start extension; on others OnDrag therefore subtracts nothing.
int CLongChunk::GetStartExtension(int nSpacing) const
{
    const CLongChunkData* pData = GetData();
    return pData && IsFirstSegment() ? pData->GetStartExtension(nSpacing) : 0;
}

int CLongChunk::GetEndExtension(int nSpacing) const
{
    const CLongChunkData* pData = GetData();
    return pData && IsLastSegment() ? pData->GetEndExtension(nSpacing) : 0;
}

// Asks the data directly, because this class's own GetStartExtension gives 0 on exactly the
// segments that need the correction. A stored 100 with an extension of 8 gives 92.
int CLongChunk::GetLengthBefore(int nSpacing) const
{
    const CLongChunkData* pData = GetData();
    if (!pData || IsFirstSegment())
        return m_nLengthBefore;
    return m_nLengthBefore - pData->GetStartExtension(nSpacing);
}

// The counterpart for the end, with the sign turned: a stored 100 and an extension of 8 give 108,
// and the last segment keeps its stored value.
int CLongChunk::GetLengthAfter(int nSpacing) const
{
    const CLongChunkData* pData = GetData();
    if (!pData || IsLastSegment())
        return m_nLengthAfter;
    return m_nLengthAfter + pData->GetEndExtension(nSpacing);
}

// Null while the chunk has no staff, so callers have to check it.
CScore* CLongChunk::GetScore() const
{
    const CStaff* pStaff = GetStaff();
    return pStaff ? pStaff->GetScore() : nullptr;
}

} // namespace qm
