/*
 * Loads, saves, drags, lays out and deletes a measure chunk that adds a pitch word to its base
 * class. Read and WriteBody must keep the same field order: base body, four pitch bytes, one
 * hidden byte. Edits are built as operation objects, which run at once without a transaction and
 * are otherwise handed over to it.
 */
#include "score/model/measuresimpleposchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/zavstaff.h"
#include "score/model/measure.h"
#include "score/model/staff.h"

#include <algorithm>

namespace qm {

CMeasureSimplePosChunk::CMeasureSimplePosChunk(DWORD tag, DWORD id, int nPitch)
    : CMeasureChunk(tag, id)
    , m_nPitch(nPitch)
{
}

void CMeasureSimplePosChunk::Read(CZAVReader& reader)
{
    CMeasureChunk::Read(reader);
    DWORD pitch = reader.ReadU32();
    // A word such as 0x00000005 becomes 0x08000005, while 0x01000005 already names a staff and
    // stays as it is.
    if ((pitch & STAFF_BITS) == 0)
        pitch |= OWN_STAFF;
    m_nPitch = int(pitch);
    // Older records end at the pitch, so reading a byte here would eat into the data that follows.
    if (reader.GetVersion() >= HIDDEN_BYTE_VERSION)
        SetHidden(reader.ReadBool());
}

void CMeasureSimplePosChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nPitch), 4);
    // Written without a version test, so Read gets it back only from a stream of version 582 or
    // later.
    writer.Write(IsHidden() ? 1 : 0, 1);
}

bool CMeasureSimplePosChunk::ChangePitch(CEditTransaction* pTransaction, int nPitch)
{
    auto pOperation = std::make_unique<COpMeasureChunkSimplePosPitch>(this, nPitch);
    if (!pTransaction)
        return pOperation->Do();
    return pTransaction->Execute(std::move(pOperation));
}

void CMeasureSimplePosChunk::OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind != 7)
        return;
    ChangePitch(pTransaction, y);
    CMeasure* pMeasure = GetMeasure();
    int d = PositionFromX(x);
    // With no drag staff both flags are true, so the chunk keeps its measure and d is passed on as
    // computed.
    const bool bFirst = !drag.pStaff || drag.pStaff->GetFirstMeasure() == pMeasure;
    const bool bLast = !drag.pStaff || drag.pStaff->GetLastMeasure() == pMeasure;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (d < 0 && !bFirst) {
        CMeasure* pPrevious = pStaff ? pStaff->GetPrevMeasure(pMeasure) : nullptr;
        if (pPrevious) {
            // The wrap keeps the low 15 bits: -100 becomes 32668.
            ChangeMeasure(pTransaction, pPrevious);
            // Into the previous measure, as many whole measures back as d reaches.
            d = d + 0x7FFF - (d | 0x7FFF);
        } else {
            d = 0;
        }
    } else if (d > 32768 && !bLast) {
        CMeasure* pNext = pStaff ? pStaff->GetNextMeasure(pMeasure) : nullptr;
        if (pNext) {
            ChangeMeasure(pTransaction, pNext);
            // Wraps into 1 to 32768: 32769 gives 1, 40000 gives 7232.
            d -= ((d - 32769) & ~0x7FFF) + 32768;
        } else {
            d = 32768;
        }
    }
    auto pMove = std::make_unique<COpMeasureChunkMove>(this, d);
    if (!pTransaction)
        pMove->Do();
    else
        pTransaction->Execute(std::move(pMove));
}

void CMeasureSimplePosChunk::Layout(
    CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    if (!pDrawnObject)
        return;
    indices.push_back(
        RegisterChunkDrawing(pool, pDrawnObject->GetStaff(), pDrawnObject->GetRefX(), m_nPitch, 3, this, 7));
}

bool CMeasureSimplePosChunk::Delete(CEditTransaction* pTransaction)
{
    if (pTransaction && pTransaction->IsRecording()) {
        // Passes the current pitch, so the value itself does not change.
        pTransaction->Execute(std::make_unique<COpMeasureChunkSimplePosPitch>(this, m_nPitch));
        ChangeVisibility(pTransaction, false);
    }
    return CMeasureChunk::Delete(pTransaction);
}

} // namespace qm
