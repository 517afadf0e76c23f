/*
 * Keeps what all spanner kinds share: the owning staff, the start and end chunks, the hidden flag
 * and the links back from partnered ends. Reading leaves staff and ends as pending ids, which
 * become pointers when the loaded objects are handed to AttachChild or a kind's override; writing
 * takes the ids from the pointers again. The Change methods store a value through the kind's
 * virtual setter, or execute an edit operation when the transaction records. The Direct functions
 * at the end create, bind and destroy objects without recording. Segments belong to the concrete
 * kind and are reached here through CollectSegments and the first and last segment queries.
 */
#include "score/model/longchunkdata.h"

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

constexpr UINT kLongChunkDataIdsChangeVisibility = 44115;

// A null transaction counts as not recording, so callers can pass null to get the direct path.
bool LongChunkDataRecords(const CEditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

} // namespace

CLongChunkData::CLongChunkData(DWORD tag, DWORD id)
    : CScoreObject(tag, id)
{
}

CLongChunkData::~CLongChunkData()
{
    // The partner fields are cleared directly instead of through SetPartner, so no call comes back
    // into this object while it is being destroyed. The ends themselves are not deleted.
    std::vector<CLongChunkEnd*> ends;
    ends.swap(m_partneredEnds);
    for (CLongChunkEnd* pEnd : ends)
        pEnd->m_pPartner = nullptr;
    m_pStart = nullptr;
    m_pEnd = nullptr;
}

void CLongChunkData::SetMarked(bool bMarked)
{
    CScoreObject::SetMarked(bMarked);
    if (m_pStart)
        m_pStart->SetMarked(bMarked);
    // A kind may set one chunk as both start and end; it is then marked once.
    if (m_pEnd && m_pEnd != m_pStart)
        m_pEnd->SetMarked(bMarked);
}

// Pulls the whole spanner in when one part of it is included. If the start lies in a wholly
// selected measure and the end lies outside the selection, both ends and the data come out marked.
bool CLongChunkData::UpdateMarked()
{
    // The base version clears only the data's own flag. This class's SetMarked would also clear
    // the ends, whose marks are read below.
    CScoreObject::SetMarked(false);
    bool bIncluded = IsSelected();
    for (const CMeasureChunk* pChunk : { m_pStart, m_pEnd }) {
        if (!pChunk)
            continue;
        const CMeasure* pMeasure = pChunk->GetMeasure();
        if ((pMeasure && pMeasure->IsWholeSelected()) || pChunk->IsMarked())
            bIncluded = true;
    }
    // A selected spanner with neither start nor end stays unmarked, because the flag was cleared
    // above and is set again only in here.
    if (bIncluded && (m_pStart || m_pEnd)) {
        // Marking an end marks its partner as well.
        for (CMeasureChunk* pChunk : { m_pStart, m_pEnd }) {
            if (pChunk)
                pChunk->SetMarked(true);
        }
        CScoreObject::SetMarked(true);
    }
    return IsMarked();
}

void CLongChunkData::PrepareLinks()
{
    TLinkRowShape shape;
    shape.nRows = LINK_ROW_COUNT;
    // ROW_BOUND gets no size here; its ids are appended one at a time by AddBoundId.
    shape.SizeRow(ROW_STAFF, 1);
    shape.SizeRow(ROW_ENDS, 2);
    ShapeLinkRows(shape);
}

// The field order must match WriteBody: staff, start, end, hidden. The rows have to be shaped
// before the first SetLinkId.
void CLongChunkData::Read(CZAVReader& reader)
{
    PrepareLinks();
    SetLinkId(ROW_STAFF, 0, reader.ReadU32());
    const DWORD startId = reader.ReadU32();
    const DWORD endId = reader.ReadU32();
    SetEndIds(startId, endId);
    m_bHidden = reader.ReadU8() != 0;
}

// Sets only the pointer and does not call AddSpanner, so IsOwned still depends on the staff's own
// list.
void CLongChunkData::AttachChild(CScoreObject* pObject)
{
    if (!pObject || pObject->GetTag() != CStaff::TAG || pObject->GetObjectId() != GetLinkId(ROW_STAFF, 0))
        return;
    // The staff that lists the spanner is its owner; a staff named here takes it only while no
    // other staff has.
    if (!m_pStaff)
        m_pStaff = LinkCast<CStaff>(pObject);
}

bool CLongChunkData::IsOwned() const
{
    return m_pStaff && m_pStaff->HoldsSpanner(this);
}

bool CLongChunkData::StemSpannerIsFirstAnchor(const CLongChunk* pAnchor) const
{
    // Without the null test, a null anchor would match a spanner that has no segments yet.
    return pAnchor && GetFirstSegment() == pAnchor;
}

// With members A, B, C the neighbour of B is at index 1 + 1 = 2, which is C; for C the index 3
// equals the size and the result is null. Kinds that do not override CollectMembers give an empty
// list and so null.
CChunk* CLongChunkData::GetNextMember(const CChunk* pMember) const
{
    std::vector<CChunk*> members;
    CollectMembers(members);
    return SpannerMemberNeighbour(members, pMember, 1);
}

CChunk* CLongChunkData::GetPreviousMember(const CChunk* pMember) const
{
    std::vector<CChunk*> members;
    CollectMembers(members);
    return SpannerMemberNeighbour(members, pMember, -1);
}

bool CLongChunkData::IsLastAnchor(const CLongChunk* pAnchor) const
{
    return pAnchor && GetLastSegment() == pAnchor;
}

void CLongChunkData::DetachEnd(CLongChunkEnd* pEnd)
{
    if (!pEnd)
        return;
    // An end partnered with another spanner keeps that link; only a link to this data is cleared.
    // The start and end slots are released below in either case.
    if (pEnd->GetPartner() == this)
        pEnd->SetPartner(nullptr);
    OnEndRemoved(pEnd);
}

void CLongChunkData::OnEndRemoved(CLongChunkEnd* pEnd)
{
    if (!pEnd)
        return;
    // Both slots are tested independently, so a chunk held as start and end leaves neither pointer
    // behind.
    if (m_pStart == pEnd)
        m_pStart = nullptr;
    if (m_pEnd == pEnd)
        m_pEnd = nullptr;
}

void CLongChunkData::Write(CZAVWriter& writer)
{
    writer.BeginRecord(GetTag(), GetObjectId());
    WriteBody(writer);
    writer.EndRecord();
}

void CLongChunkData::WriteBody(CZAVWriter& writer)
{
    // Three ids of 4 bytes and one byte for the flag make the 13 bytes that Read consumes. A
    // pointer that was not resolved is written as 0, even if its pending id is still known.
    CZAVFieldRun run(writer, 13);
    run.WriteObjectId(m_pStaff ? m_pStaff->GetObjectId() : 0);
    run.WriteObjectId(m_pStart ? m_pStart->GetObjectId() : 0);
    run.WriteObjectId(m_pEnd ? m_pEnd->GetObjectId() : 0);
    run.Write(m_bHidden ? 1 : 0, 1);
}

// The direct path reports success without further checks; the recorded one returns what Execute
// says. The other Change methods with a recorded path follow the same pattern.
bool CLongChunkData::ChangeBasePitch(CEditTransaction* pTransaction, int nPitch)
{
    if (!LongChunkDataRecords(pTransaction)) {
        SetBasePitchDirect(nPitch);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkBasePitchEx>(this, nPitch));
}

int CLongChunkData::GetProperty(int nIndex) const
{
    // Index 0 is the one property known here; other indices read as 0 and are ignored when set,
    // unless a kind overrides both methods.
    return nIndex == 0 ? GetProperty0() : 0;
}

void CLongChunkData::SetPropertyDirect(int nIndex, int nValue)
{
    if (nIndex == 0)
        SetProperty0Direct(nValue);
}

bool CLongChunkData::ChangeProperty0(CEditTransaction* pTransaction, int nValue)
{
    return ChangeProperty(pTransaction, 0, nValue);
}

bool CLongChunkData::ChangeProperty(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (!LongChunkDataRecords(pTransaction)) {
        SetPropertyDirect(nIndex, nValue);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkProperty>(this, nIndex, nValue));
}

bool CLongChunkData::ChangeVoice(CEditTransaction* pTransaction, int nVoice)
{
    if (!LongChunkDataRecords(pTransaction)) {
        SetVoiceDirect(nVoice);
        // Called after the value is stored, so an override of the hook already sees the new voice.
        OnVoiceChanged();
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkVoice>(this, nVoice));
}

void CLongChunkData::MarkIfVoice(const int* pVoices, int nCount)
{
    if (!pVoices)
        return;
    const int nVoice = GetVoice();
    for (int i = 0; i < nCount; ++i) {
        // The test for -1 sits inside the loop, so an empty list marks nothing, not even a spanner
        // without a voice. With voice 2 and the list 0, 2 the match comes at i = 1.
        if (nVoice == -1 || nVoice == pVoices[i]) {
            SetMarked(true);
            return;
        }
    }
}

bool CLongChunkData::SetUncommonName(CEditTransaction* pTransaction, const CString& strName)
{
    if (!LongChunkDataRecords(pTransaction)) {
        SetUncommonNameDirect(strName);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkUncommonName>(this, strName));
}

void CLongChunkData::SetSegmentsHighlighted(bool bHighlighted)
{
    std::vector<CLongChunk*> segments;
    CollectSegments(segments);
    for (CLongChunk* pSegment : segments) {
        if (bHighlighted)
            pSegment->Highlight();
        else
            pSegment->Unhighlight();
    }
}

// A spanner cannot simply change staff here: a new one is built on the staff of the ends and the
// old one deleted. Nothing happens without a transaction or when either end is missing.
void CLongChunkData::Recreate(CEditTransaction* pTransaction)
{
    CLongChunkEnd* pStart = GetStartEnd();
    CLongChunkEnd* pEnd = GetEndEnd();
    if (!pTransaction || !pStart || !pEnd)
        return;
    CStaff* pStartStaff = pStart->GetStaff();
    CStaff* pEndStaff = pEnd->GetStaff();
    if (pStartStaff != pEndStaff || !pStartStaff) {
        Delete(pTransaction, 0);
        return;
    }
    if (pStartStaff == m_pStaff)
        return;
    const DWORD newId = pTransaction->NewObjectId();
    if (!pTransaction->Execute(
            std::make_unique<COpLongChunkCreate>(pStartStaff, GetTag(), newId, GetCreationValue())))
        return;
    // The operation hands back no pointer, so the new data is looked up by the id chosen above.
    CLongChunkData* pNew = pStartStaff->FindLongChunkData(newId);
    if (!pNew)
        return;
    // The new ends take the measure, tag and position of the old ones but fresh ids, because the
    // old ends are still in those measures.
    for (CLongChunkEnd* pOld : { pStart, pEnd }) {
        pTransaction->Execute(std::make_unique<COpLongChunkEndCreate>(
            pNew, pOld->GetMeasure(), pOld->GetTag(), pTransaction->NewObjectId(), pOld->GetPosition()));
    }
    pNew->CopyPropertiesFrom(pTransaction, this);
    // Comes last because the old data is the source of the copied properties and its ends the
    // source of the positions.
    Delete(pTransaction, 0);
}

// The result tells whether the staff was already set, not whether the call succeeded: false means
// that it was changed. Null takes the spanner off its staff.
bool CLongChunkData::SetStaff(CStaff* pStaff)
{
    if (m_pStaff == pStaff)
        return true;
    CStaff* pOld = m_pStaff;
    // The pointer changes before either list is touched, so a nested call with the same staff
    // returns at once instead of recursing.
    m_pStaff = pStaff;
    if (pOld)
        pOld->RemoveSpanner(this);
    if (pStaff)
        pStaff->AddSpanner(this);
    return false;
}

CScore* CLongChunkData::GetScore() const
{
    return m_pStaff ? m_pStaff->GetScore() : nullptr;
}

CLongChunkEnd* CLongChunkData::GetStartEnd() const
{
    // Null also when a kind has set a measure chunk that is not a CLongChunkEnd, in which case
    // GetStart still returns it.
    return dynamic_cast<CLongChunkEnd*>(m_pStart);
}

CLongChunkEnd* CLongChunkData::GetEndEnd() const
{
    return dynamic_cast<CLongChunkEnd*>(m_pEnd);
}

// The ends are not removed here; they stay in their measures and the destructor clears their
// partner links.
void CLongChunkData::Destroy(CScoreObjectList* pRemoved)
{
    // Works on a separate list, since removing a segment may make the kind drop it from its own.
    std::vector<CLongChunk*> segments;
    CollectSegments(segments);
    for (CLongChunk* pSegment : segments) {
        if (CMeasure* pMeasure = pSegment->GetMeasure()) {
            pSegment->Detach(pMeasure, true, pRemoved);
        } else {
            if (pRemoved)
                pRemoved->push_back(pSegment);
            delete pSegment;
        }
    }
    if (m_pStaff) {
        CStaff* pStaff = m_pStaff;
        // Cleared before the staff is told, so the data no longer names the staff while being
        // taken off its list.
        m_pStaff = nullptr;
        pStaff->RemoveSpanner(this);
    }
    // The data is deleted right after being listed, so the caller must not dereference this entry.
    if (pRemoved)
        pRemoved->push_back(this);
    delete this;
}

bool CLongChunkData::ChangeVisibility(CEditTransaction* pTransaction, bool bHidden)
{
    // Only a null transaction takes the direct path here; one that is not recording still goes
    // through Execute.
    if (!pTransaction) {
        SetHidden(bHidden);
        return true;
    }
    CEditGroup group(pTransaction, kLongChunkDataIdsChangeVisibility);
    return pTransaction->Execute(std::make_unique<COpHideLongChunk>(this, bHidden));
}

void CLongChunkData::FlushMidi()
{
    // The staff's MIDI track re-renders its queued measures; no track binds to a staff in this build.
}

void CLongChunkData::SetStaffId(DWORD id)
{
    // The importer gets here without Read, so the rows may not exist yet. Shaping them only when
    // needed lets the id setters run in whatever order without losing ids set earlier.
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinks();
    SetLinkId(ROW_STAFF, 0, id);
}

void CLongChunkData::SetEndIds(DWORD startId, DWORD endId)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinks();
    SetLinkId(ROW_ENDS, 0, startId);
    SetLinkId(ROW_ENDS, 1, endId);
}

void CLongChunkData::AddBoundId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        PrepareLinks();
    AddLinkId(ROW_BOUND, id);
}

int CLongChunkData::GetBoundIdCount() const
{
    // Before the rows are shaped there is no bound row to measure, hence 0.
    return GetLinkRowCount() >= LINK_ROW_COUNT ? int(GetLinkRow(ROW_BOUND).size()) : 0;
}

bool CLongChunkData::IsLinkedEnd(const CScoreObject* pObject, int nIndex, DWORD tag) const
{
    // Id 0 stands for no end, so an object is never matched against an empty link.
    return pObject && pObject->GetTag() == tag && GetLinkId(ROW_ENDS, nIndex) != 0
        && pObject->GetObjectId() == GetLinkId(ROW_ENDS, nIndex);
}

CLongChunkEnd* CLongChunkData::CreateLoneEndDirect(CMeasure* pMeasure, DWORD tag, DWORD id, int nPosition)
{
    if (!pMeasure || id == 0 || pMeasure->FindChunk(id))
        return nullptr;
    CScoreObjectCreateArgs args;
    args.tag = tag;
    args.id = id;
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create(args, SCORE_ROLE_LONG_CHUNK_END);
    auto* pEnd = dynamic_cast<CLongChunkEnd*>(pObject.get());
    // If the registry gives nothing or an object of another type, the unique_ptr frees it on
    // return; the same holds when Attach fails below.
    if (!pEnd)
        return nullptr;
    pEnd->SetPositionDirect(nPosition);
    if (!pEnd->Attach(pMeasure))
        return nullptr;
    // Ownership passes to the measure only once Attach has succeeded.
    pObject.release();
    return pEnd;
}

bool CLongChunkData::CreateEndDirect(CMeasure* pMeasure, DWORD tag, DWORD id, int nPosition)
{
    CLongChunkEnd* pEnd = CreateLoneEndDirect(pMeasure, tag, id, nPosition);
    if (!pEnd)
        return false;
    // Kinds bound by their members take no ends; the end then stays without partner, as a stored
    // end of an unknown partner does.
    AttachEnd(pEnd);
    return true;
}

bool CLongChunkData::AssociateDirect(CChunk* pMember)
{
    // Kinds without a member level refuse before AddMember is asked.
    return pMember && GetMemberLevel() != MEMBER_NONE && AddMember(pMember);
}

bool CLongChunkData::DeassociateDirect(CChunk* pMember)
{
    return pMember && GetMemberLevel() != MEMBER_NONE && RemoveMember(pMember);
}

void CLongChunkData::Associate(CEditTransaction* pTransaction, CChunk* pMember)
{
    if (LongChunkDataRecords(pTransaction))
        pTransaction->Execute(std::make_unique<COpLongChunkAssociate>(this, pMember));
    else
        AssociateDirect(pMember);
}

void CLongChunkData::Deassociate(CEditTransaction* pTransaction, CChunk* pMember)
{
    if (LongChunkDataRecords(pTransaction))
        pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(this, pMember));
    else
        DeassociateDirect(pMember);
}

bool CreateLongChunkDataDirect(CStaff* pStaff, DWORD tag, DWORD id, int nCreationValue)
{
    if (!pStaff || id == 0 || pStaff->FindLongChunkData(id))
        return false;
    CScoreObjectCreateArgs args;
    args.tag = tag;
    args.id = id;
    args.nValue = nCreationValue;
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create(args, SCORE_ROLE_LONG_CHUNK_DATA);
    auto* pData = dynamic_cast<CLongChunkData*>(pObject.get());
    if (!pData)
        return false;
    pObject.release();
    // The result is ignored because SetStaff returns false for a newly set staff, which is the
    // normal case here.
    pData->SetStaff(pStaff);
    return true;
}

bool DeleteLongChunkDirect(CLongChunkData* pData)
{
    if (pData)
        pData->Destroy(nullptr);
    return true;
}

} // namespace qm
