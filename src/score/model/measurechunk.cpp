/*
 * Places a chunk inside a measure at a horizontal position, where 0 to 32768 spans the measure's
 * content, and keeps its MIDI events with it. Attach and Detach are the pair that joins and parts
 * chunk, measure and MIDI measure; moves and deletions end in them or in SetPositionAndRefresh.
 * Edits run directly or are wrapped in operations handed to a CEditTransaction. Time, x and sort
 * order are computed on demand from the position and the current measure, so they need an attached
 * chunk to be meaningful.
 */
#include "score/model/measurechunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/zavstaff.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midimeasure.h"
#include "midi/model/miditrackevent.h"
#include "score/model/measure.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Undo group "Change chunk visibility".
constexpr UINT kMeasureChunkIdsChangeVisibility = 44115;

} // namespace

CMeasureChunk::CMeasureChunk(DWORD tag, DWORD id)
    : CChunk(tag, id)
{
}

CMeasureChunk::~CMeasureChunk() = default;

void CMeasureChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    // The measure arrives as an object id and is kept as link 0 of row 0, the one slot
    // DescribeLinkRows sizes. The order, id then position, must match WriteBody.
    SetLinkId(0, 0, reader.ReadU32());
    std::int32_t nPosition = 0;
    reader.Read(nPosition, 4);
    m_nPosition = nPosition;
}

void CMeasureChunk::AttachChild(CScoreObject* /*pObject*/) { }

bool CMeasureChunk::IsOwned() const
{
    // Both directions must agree: the chunk points at the measure and the measure lists the chunk.
    return m_pMeasure && m_pMeasure->HoldsChunk(this);
}

void CMeasureChunk::DescribeLinkRows(TLinkRowShape& shape) const
{
    CChunk::DescribeLinkRows(shape);
    shape.SizeRow(0, 1);
}

void CMeasureChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    // Eight bytes: a four-byte measure id, 0 when detached, and a four-byte position.
    CZAVFieldRun run(writer, 8);
    run.WriteObjectId(m_pMeasure ? m_pMeasure->GetObjectId() : 0);
    run.Write(DWORD(m_nPosition), 4);
}

bool CMeasureChunk::HasLongChunkTag() const
{
    static const DWORD kAnchorTags[] = { MakeZAVTag("acc~"), MakeZAVTag("cre~"), MakeZAVTag("dyn~"),
        MakeZAVTag("gli~"), MakeZAVTag("oss~"), MakeZAVTag("ped~"), MakeZAVTag("slu~"), MakeZAVTag("tre~"),
        MakeZAVTag("tri~") };
    return std::find(std::begin(kAnchorTags), std::end(kAnchorTags), GetTag()) != std::end(kAnchorTags);
}

bool CMeasureChunk::Attach(CMeasure* pMeasure)
{
    if (!pMeasure || m_pMeasure == pMeasure)
        return false;
    // A chunk belongs to one measure at a time, so it leaves the old one first, with bDestroy
    // false so that it survives the move.
    if (m_pMeasure)
        Detach(m_pMeasure, false, nullptr);
    m_pMeasure = pMeasure;
    pMeasure->AddChunk(this);
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
        // A controller or pedal brings all the events it kept across a move, not only the first.
        if (RenderControlEventsInto(this, pMidiMeasure))
            return true;
        // An existing event is reused in the new MIDI measure; only a chunk without one goes
        // through SyncChunkToMidi.
        if (auto* pEvent = dynamic_cast<CMidiTrackEvent*>(GetMidiObject()))
            pEvent->AttachToMeasure(pMidiMeasure);
        else
            SyncChunkToMidi(this, pMidiMeasure, nullptr);
    }
    return true;
}

void CMeasureChunk::InvalidateMidiMeasure() const
{
    if (CMidiMeasure* pMidiMeasure = m_pMeasure ? m_pMeasure->GetMidiMeasure() : nullptr)
        pMidiMeasure->Invalidate(false);
}

bool CMeasureChunk::Detach(CMeasure* pMeasure, bool bDestroy, CScoreObjectList* pRemoved)
{
    if (!pMeasure || pMeasure != m_pMeasure)
        return false;
    // MIDI events go first, while the chunk and its link to the measure are still intact.
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
        if (!RemoveControlEvents(this, bDestroy)) {
            if (auto* pEvent = dynamic_cast<CMidiTrackEvent*>(GetMidiObject()))
                pEvent->DetachFromMeasure(pMidiMeasure, bDestroy);
        }
    }
    // Cleared before RemoveChunk, since no member may be touched once that call returns.
    m_pMeasure = nullptr;
    // May delete this chunk.
    pMeasure->RemoveChunk(this, bDestroy, pRemoved);
    return true;
}

bool CMeasureChunk::MoveTo(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition)
{
    // The measure changes first, so that the position is then set and sorted in the new one. A
    // null measure means stay; a failed change leaves the position alone.
    if (pMeasure && pMeasure != m_pMeasure && !ChangeMeasure(pTransaction, pMeasure))
        return false;
    return SetPosition(pTransaction, nPosition);
}

bool CMeasureChunk::SetPosition(CEditTransaction* pTransaction, int nPosition)
{
    if (!pTransaction || !pTransaction->IsRecording())
        return SetPositionAndRefresh(nPosition);
    return pTransaction->Execute(std::make_unique<COpMeasureChunkMove>(this, nPosition));
}

bool CMeasureChunk::ValidatePosition(int /*nPosition*/, int* /*pnAdjusted*/) const
{
    // Accepts every position and leaves the adjusted value untouched, which is why callers preset
    // it to the position they ask about.
    return true;
}

bool CMeasureChunk::ChangeMeasure(CEditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (!pMeasure || pMeasure == m_pMeasure)
        return true;
    auto pOperation = std::make_unique<COpMeasureChunkChangeMeasure>(this, pMeasure);
    // Without a transaction the operation runs once and is discarded, so nothing is kept for undo.
    if (!pTransaction)
        return pOperation->Do();
    return pTransaction->Execute(std::move(pOperation));
}

bool CMeasureChunk::AlignWith(CEditTransaction* pTransaction, CMeasureChunk* pOther)
{
    if (!pOther)
        return false;
    // Negotiates a shared position in up to three tries: the other chunk's position, then this
    // chunk's suggestion, then the other's counter-suggestion. Nothing moves until a try is
    // accepted, so a false result leaves both in place.
    const int p = pOther->GetPosition();
    int nSuggested = p;
    if (ValidatePosition(p, &nSuggested)) {
        SetPosition(pTransaction, p);
        return true;
    }
    const int p1 = nSuggested;
    int nOtherSuggested = p1;
    if (pOther->ValidatePosition(p1, &nOtherSuggested)) {
        pOther->SetPosition(pTransaction, p1);
        SetPosition(pTransaction, p1);
        return true;
    }
    const int p2 = nOtherSuggested;
    int nIgnored = p2;
    if (!ValidatePosition(p2, &nIgnored))
        return false;
    SetPosition(pTransaction, p2);
    pOther->SetPosition(pTransaction, p2);
    return true;
}

IScoreDocument* CMeasureChunk::GetDocumentProperties() const
{
    const CSystem* pSystem = m_pMeasure ? m_pMeasure->GetSystem() : nullptr;
    return pSystem ? pSystem->GetDocumentProperties() : nullptr;
}

int CMeasureChunk::GetTime() const
{
    if (!m_pMeasure)
        return 0;
    // Interpolates linearly between the neighbouring vertical event chunks. With neighbours at
    // 8192 (time 100) and 24576 (time 300), position 16384 gives 100 + 200 * 8192 / 16384 = 200.
    const auto* pBefore
        = static_cast<const CVerticalEventChunk*>(m_pMeasure->GetPrevChunk(this, CVerticalEventChunk::TAG));
    const auto* pAfter
        = static_cast<const CVerticalEventChunk*>(m_pMeasure->GetNextChunk(this, CVerticalEventChunk::TAG));
    const std::int64_t a = pBefore ? pBefore->GetPosition() : 0;
    const std::int64_t t0 = pBefore ? pBefore->GetStartTime() : 0;
    std::int64_t t1 = 0;
    std::int64_t b = 32768;
    if (pAfter) {
        t1 = pAfter->GetStartTime();
        b = pAfter->GetPosition();
    } else {
        // With no later event, the right edge is the measure's end: position 32768 at the full
        // measure duration, or a whole note if there is no time signature.
        const CTimeSignatureChunk* pTimeSignature = m_pMeasure->GetTimeSignature();
        t1 = pTimeSignature ? pTimeSignature->GetMeasureDuration() : CTimeSignatureChunk::WHOLE_NOTE;
    }
    // Neighbours at the same position would make the divisor zero, and reversed ones give no
    // usable span.
    if (b - a <= 0 || t1 < t0)
        return 0;
    const std::int64_t p = std::max(m_nPosition, 0);
    // Both factors within 2^31, so that their product fits in 64 bits whatever a file stored.
    const std::int64_t nSpan = std::min<std::int64_t>(t1 - t0, INT32_MAX);
    const std::int64_t nOffset = std::clamp<std::int64_t>(p - a, INT32_MIN, INT32_MAX);
    return int(std::clamp<std::int64_t>(t0 + nSpan * nOffset / (b - a), INT32_MIN, INT32_MAX));
}

int CMeasureChunk::GetX() const
{
    if (!m_pMeasure)
        return 0;
    return m_pMeasure->GetXOfPosition(m_nPosition);
}

CStaff* CMeasureChunk::GetStaff() const
{
    return m_pMeasure ? m_pMeasure->GetStaff() : nullptr;
}

std::int64_t CMeasureChunk::GetOrderKey() const
{
    const CSystem* pSystem = m_pMeasure ? m_pMeasure->GetSystem() : nullptr;
    const std::int64_t nBar = pSystem ? pSystem->GetBarIndex() : 0;
    // The bar index fills the high part, and a 32-bit position cannot outweigh one bar step. Bar
    // 2, position 100 gives 8589934692.
    return nBar * (std::int64_t(1) << 32) + m_nPosition;
}

bool CMeasureChunk::ChangeVisibility(CEditTransaction* pTransaction, bool bHidden)
{
    if (!pTransaction) {
        SetHidden(bHidden);
        return true;
    }
    CEditGroup group(pTransaction, kMeasureChunkIdsChangeVisibility);
    return pTransaction->Execute(std::make_unique<COpHideChunk>(this, bHidden));
}

CMeasure* CMeasureChunk::PasteTarget(CMeasure* pTarget, int nPosition, int nOffset, int* pnPosition)
{
    std::int64_t n = std::int64_t(nPosition) + nOffset;
    // Carries the overflow into following measures: 30000 + 10000 becomes 7232 in the next one.
    // Exactly 32768 stays in the current measure. If the measures run out, the result is null and
    // *pnPosition is not written.
    while (pTarget && n > 32768) {
        pTarget = pTarget->GetNext();
        n -= 32768;
    }
    if (pTarget && pnPosition)
        *pnPosition = int(n);
    return pTarget;
}

bool CMeasureChunk::SetPositionAndRefresh(int nPosition)
{
    SetPosDirect(nPosition);
    if (m_pMeasure) {
        // Sorting precedes the clef and time updates, so that they see the chunks in their new
        // order.
        m_pMeasure->SortChunks();
        m_pMeasure->RelinkClefsOfEvents();
        m_pMeasure->RecalcTimes();
    }
    return true;
}

bool CMeasureChunk::DeleteDirect()
{
    // The chunk may no longer exist when this returns.
    return m_pMeasure && Detach(m_pMeasure, true, nullptr);
}

bool CMeasureChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        DeleteDirect();
        return true;
    }
    // A hidden chunk is shown again before the deletion, as a separate step in the transaction.
    ChangeVisibility(pTransaction, false);
    pTransaction->Execute(std::make_unique<COpMeasureChunkDel>(this));
    return true;
}

int CMeasureChunk::PositionFromX(int x) const
{
    if (!m_pMeasure)
        return 0;
    const int nWidth = m_pMeasure->GetContentWidth();
    if (nWidth == 0)
        return 0;
    // Scales x to the content width: start 100, width 400 and x 300 give 16384. The clamp matters
    // because converting an out-of-range double to int is undefined.
    const double d = double(x - m_pMeasure->GetContentStart()) / nWidth * 32768.0;
    return int(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
}

void CMeasureChunk::OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind == 1) {
        // Kind 1 moves the chunk along the measure, held within its edges before the chunk can
        // substitute its own suggestion.
        int nPosition = std::clamp(PositionFromX(x), 0, 32768);
        int nSuggested = nPosition;
        if (!ValidatePosition(nPosition, &nSuggested))
            nPosition = nSuggested;
        SetPosition(pTransaction, nPosition);
    } else if (drag.nKind == 8) {
        // Kind 8 leaves the chunk alone and stores y on the staff's first measure.
        if (CMeasure* pFirst = drag.pStaff ? drag.pStaff->GetFirstMeasure() : nullptr)
            pFirst->SetParamUndoable(pTransaction, 3, y);
    }
}

} // namespace qm
