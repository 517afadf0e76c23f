/*
 * Runs the undoable edits on spanners: creating and deleting them, their start and end chunks and
 * their members, moving them between staves, and changing single values. Operations address their
 * objects by a path of ids; each Do first calls EnsureResolved, then finds the spanner by id and
 * changes the model directly. CreateInverse builds the opposite operation from the same ids, so
 * creating and deleting, or associating and deassociating, mirror each other, while value
 * operations swap old and new. Old values are read in the constructors, so a value operation must
 * be constructed while the spanner still holds the value that undo is to bring back.
 */
#include "editing/spanneroperations.h"

#include "editing/spannervalueoperations.h"

#include "framework/io/zavformat.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>

namespace qm {

namespace {

void SpannerOpsSetDataPath(CScoreAtomOperation& operation, CLongChunkData* pData)
{
    SetSpannerDataPath(operation, pData);
}

// The chunk kinds SetMemberPath accepts on its climb from a member: notes lead to their stem,
// stems to their vertical event, and an event or pedal step ends the climb.
const DWORD kSpannerOpsNoteTag = MakeZAVTag("note");
const DWORD kSpannerOpsTabNoteTag = MakeZAVTag("tnot");
const DWORD kSpannerOpsStemTag = MakeZAVTag("stem");
const DWORD kSpannerOpsTabStemTag = MakeZAVTag("tstm");
const DWORD kSpannerOpsEventTag = MakeZAVTag("vert");
const DWORD kSpannerOpsPedalStepTag = MakeZAVTag("ped^");

CLongChunkData* SpannerOpsFindData(const CScoreAtomOperation& operation)
{
    return FindSpannerDataOf(operation);
}

} // namespace

// A spanner belongs to a staff rather than a measure, so its path is the staff plus the spanner's
// id in the chunk slot. In these operations LEVEL_CHUNK therefore names a spanner, not a chunk
// inside a measure.
void SetSpannerDataPath(CScoreAtomOperation& operation, CLongChunkData* pData)
{
    operation.SetStaffPath(pData ? pData->GetStaff() : nullptr);
    operation.SetPathEntry(CScoreAtomOperation::LEVEL_CHUNK, pData);
}

// Looks the spanner up by id in the resolved staff on each call, so a spanner deleted and created
// again under the same id is found. Call it after EnsureResolved; it returns null when the path
// holds no staff or the staff has no spanner of that id.
CLongChunkData* FindSpannerDataOf(const CScoreAtomOperation& operation)
{
    auto* pStaff = dynamic_cast<CStaff*>(operation.GetPathPointer(CScoreAtomOperation::LEVEL_STAFF));
    return pStaff ? pStaff->FindLongChunkData(operation.GetPathId(CScoreAtomOperation::LEVEL_CHUNK))
                  : nullptr;
}

// --- Spanner data --------------------------------------------------------------------------------

COpLongChunkCreate::COpLongChunkCreate(CStaff* pStaff, DWORD tag, DWORD id, int nCreationValue)
    : CScoreAtomOperation(0)
    , m_tag(tag)
    , m_nCreationValue(nCreationValue)
{
    SetStaffPath(pStaff);
    // Only the id goes into the path, as the spanner doesn't exist yet. Redo creates it under the
    // same id, which lets later operations that name this id find it again.
    SetPathId(LEVEL_CHUNK, id);
}

bool COpLongChunkCreate::Do()
{
    if (!EnsureResolved())
        return false;
    CStaff* pStaff = Target<CStaff>(LEVEL_STAFF);
    if (!CreateLongChunkDataDirect(pStaff, m_tag, GetPathId(LEVEL_CHUNK), m_nCreationValue))
        return false;
    // A non-negative index comes from the inverse of a deletion and puts the spanner back at its
    // former place in the staff's list, for example third again with index 2, not wherever
    // creation left it.
    if (m_nListIndex >= 0)
        pStaff->MoveSpanner(pStaff->FindLongChunkData(GetPathId(LEVEL_CHUNK)), m_nListIndex);
    return true;
}

std::unique_ptr<COperation> COpLongChunkCreate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkDel> pInverse(new COpLongChunkDel());
    CopyPathTo(*pInverse);
    pInverse->m_tag = m_tag;
    pInverse->m_nCreationValue = m_nCreationValue;
    return pInverse;
}

COpLongChunkDel::COpLongChunkDel(CLongChunkData* pData)
    : CScoreAtomOperation(0)
    , m_tag(pData ? pData->GetTag() : 0)
    , m_nCreationValue(pData ? pData->GetCreationValue() : 0)
{
    SpannerOpsSetDataPath(*this, pData);
}

// Notes the spanner's place in the staff's list before deleting it, because the place can't be
// found afterwards; -1 means it wasn't in the list.
bool COpLongChunkDel::Do()
{
    CStaff* pStaff = EnsureResolved() ? Target<CStaff>(LEVEL_STAFF) : nullptr;
    if (!pStaff)
        return false;
    CLongChunkData* pData = SpannerOpsFindData(*this);
    const auto& spanners = pStaff->GetSpanners();
    const auto it = std::find(spanners.begin(), spanners.end(), pData);
    m_nListIndex = pData && it != spanners.end() ? int(it - spanners.begin()) : -1;
    DeleteLongChunkDirect(pData);
    return true;
}

std::unique_ptr<COperation> COpLongChunkDel::CreateInverse() const
{
    std::unique_ptr<COpLongChunkCreate> pInverse(new COpLongChunkCreate());
    CopyPathTo(*pInverse);
    pInverse->m_tag = m_tag;
    pInverse->m_nCreationValue = m_nCreationValue;
    // Do records the index, so the inverse has to be created after Do for the spanner to return to
    // its old place.
    pInverse->m_nListIndex = m_nListIndex;
    return pInverse;
}

// --- Start and end -------------------------------------------------------------------------------

COpLongChunkEndCreate::COpLongChunkEndCreate(
    CLongChunkData* pData, CMeasure* pMeasure, DWORD tag, DWORD id, int nPosition)
    : CScoreAtomOperation(0)
    , m_tag(tag)
    , m_nPosition(nPosition)
{
    SetMeasurePath(pMeasure);
    SetPathId(LEVEL_CHUNK, id);
    // The path of an end uses the chunk slot for the end itself and the subchunk slot for the
    // spanner it belongs to, which isn't inside the measure at all.
    SetPathEntry(LEVEL_SUBCHUNK, pData);
}

// Creates the end in the measure under the stored id. The owning spanner is searched on the
// measure's own staff first, then in the whole part; if neither has it, nothing is created and the
// operation fails.
bool COpLongChunkEndCreate::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = Target<CMeasure>(LEVEL_MEASURE);
    if (!pMeasure)
        return false;
    const DWORD dataId = GetPathId(LEVEL_SUBCHUNK);
    // An end stored without spanner comes back without one.
    if (dataId == 0)
        return CLongChunkData::CreateLoneEndDirect(pMeasure, m_tag, GetPathId(LEVEL_CHUNK), m_nPosition)
            != nullptr;
    auto* pStaff = Target<CStaff>(LEVEL_STAFF);
    CLongChunkData* pData = pStaff ? pStaff->FindLongChunkData(dataId) : nullptr;
    if (!pData) {
        // A spanner can start or end in a measure of another staff of its part.
        auto* pPart = Target<CPart>(LEVEL_PART);
        pData = pPart ? pPart->FindLongChunkData(dataId) : nullptr;
    }
    return pData && pData->CreateEndDirect(pMeasure, m_tag, GetPathId(LEVEL_CHUNK), m_nPosition);
}

std::unique_ptr<COperation> COpLongChunkEndCreate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkEndDel> pInverse(new COpLongChunkEndDel());
    // Depth 1, because the inverse acts on an end that exists and must be resolved down to the
    // chunk. The opposite direction uses depth 0, since there the end is still to be created and
    // only its measure can be resolved.
    CopyPathTo(*pInverse, 1);
    pInverse->m_tag = m_tag;
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

COpLongChunkEndDel::COpLongChunkEndDel(CLongChunkEnd* pEnd)
    : CScoreAtomOperation(1)
    , m_tag(pEnd ? pEnd->GetTag() : 0)
    , m_nPosition(pEnd ? pEnd->GetPosition() : 0)
{
    SetPathEntry(LEVEL_CHUNK, pEnd);
    SetMeasurePath(pEnd ? pEnd->GetMeasure() : nullptr);
    // Keeps just the id of the spanner, read while the end is still linked to it. An end without
    // partner stores 0, which the inverse takes as the order to create a lone end.
    SetPathId(LEVEL_SUBCHUNK, pEnd && pEnd->GetPartner() ? pEnd->GetPartner()->GetObjectId() : 0);
}

bool COpLongChunkEndDel::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEnd = Target<CLongChunkEnd>(LEVEL_CHUNK);
    return pEnd && pEnd->DeleteDirect();
}

std::unique_ptr<COperation> COpLongChunkEndDel::CreateInverse() const
{
    std::unique_ptr<COpLongChunkEndCreate> pInverse(new COpLongChunkEndCreate());
    CopyPathTo(*pInverse, 0);
    pInverse->m_tag = m_tag;
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

// --- Members -------------------------------------------------------------------------------------

COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* pData, CChunk* pMember)
    : CScoreAtomOperation(0)
    , m_dataId(pData ? pData->GetObjectId() : 0)
{
    SetMemberPath(pMember);
}

// Fills the path from the member upwards and sets the depth by where the climb began. A note gives
// depth 3 with note, stem and event in the path; a stem gives 2 with stem and event; an event or
// pedal step gives 1. A note without stem ends the climb with null, and the path is cleared.
bool COpLongChunkAssociate::SetMemberPath(CChunk* pMember)
{
    int nDepth = 0;
    CChunk* pHand = pMember;
    if (pHand && (pHand->GetTag() == kSpannerOpsNoteTag || pHand->GetTag() == kSpannerOpsTabNoteTag)) {
        auto* pNote = dynamic_cast<CNoteChunk*>(pHand);
        if (!pNote)
            return false;
        SetPathEntry(LEVEL_SUBSUBCHUNK, pNote);
        nDepth = 3;
        pHand = pNote->GetStem();
    }
    if (pHand && (pHand->GetTag() == kSpannerOpsStemTag || pHand->GetTag() == kSpannerOpsTabStemTag)) {
        auto* pStem = dynamic_cast<CDurationChunk*>(pHand);
        if (!pStem)
            return false;
        SetPathEntry(LEVEL_SUBCHUNK, pStem);
        // Set only when the climb started at the stem; coming from a note, the depth must stay 3
        // or the note's level would be lost.
        if (nDepth == 0)
            nDepth = 2;
        pHand = pStem->GetVerticalEvent();
    }
    if (!pHand || (pHand->GetTag() != kSpannerOpsEventTag && pHand->GetTag() != kSpannerOpsPedalStepTag)) {
        // Not a member of any spanner: the path stays empty and the operation cannot run.
        m_ids = {};
        m_pointers.fill(nullptr);
        return false;
    }
    auto* pAnchor = dynamic_cast<CMeasureChunk*>(pHand);
    if (!pAnchor) {
        m_ids = {};
        m_pointers.fill(nullptr);
        return false;
    }
    SetPathEntry(LEVEL_CHUNK, pAnchor);
    if (nDepth == 0)
        nDepth = 1;
    SetDepth(nDepth);
    // The measure is taken from the event at the top of the climb, as this is the chunk that lies
    // in the measure directly.
    SetMeasurePath(pAnchor->GetMeasure());
    return true;
}

// Does the work of both associating and deassociating, which differ only in the last call. An
// empty chunk id means SetMemberPath refused the member, so nothing is attempted.
bool COpLongChunkAssociate::Run(bool bAssociate)
{
    if (GetPathId(LEVEL_CHUNK) == 0 || !EnsureResolved())
        return false;
    auto* pStaff = Target<CStaff>(LEVEL_STAFF);
    CLongChunkData* pData = pStaff ? pStaff->FindLongChunkData(m_dataId) : nullptr;
    if (!pData) {
        // A member on another staff of the part than its spanner's (a glissando between staves).
        auto* pPart = Target<CPart>(LEVEL_PART);
        pData = pPart ? pPart->FindLongChunkData(m_dataId) : nullptr;
    }
    if (!pData)
        return false;
    // The spanner decides which level of the path is its member. With a path built from a note, a
    // spanner whose level is LEVEL_SUBCHUNK takes the stem and one at LEVEL_CHUNK the event.
    // Levels above the chunk are refused, as they would name a measure or staff.
    const int nLevel = pData->GetMemberLevel();
    if (nLevel < LEVEL_CHUNK || nLevel >= LEVEL_COUNT)
        return false;
    CChunk* pMember = Target<CChunk>(nLevel);
    if (!pMember)
        return false;
    return bAssociate ? pData->AssociateDirect(pMember) : pData->DeassociateDirect(pMember);
}

// Shared by both inverses. The spanner's id is kept outside the path, so it has to be copied
// separately.
void COpLongChunkAssociate::CopyTo(COpLongChunkAssociate& inverse) const
{
    // The depth follows from the deepest id.
    const int nDepth = m_ids[LEVEL_SUBSUBCHUNK] ? 3 : (m_ids[LEVEL_SUBCHUNK] ? 2 : 1);
    CopyPathTo(inverse, nDepth);
    inverse.m_dataId = m_dataId;
}

bool COpLongChunkAssociate::Do()
{
    return Run(true);
}

std::unique_ptr<COperation> COpLongChunkAssociate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkDeassociate> pInverse(new COpLongChunkDeassociate());
    CopyTo(*pInverse);
    return pInverse;
}

COpLongChunkDeassociate::COpLongChunkDeassociate(CLongChunkData* pData, CChunk* pMember)
    : COpLongChunkAssociate(pData, pMember)
{
}

bool COpLongChunkDeassociate::Do()
{
    return Run(false);
}

std::unique_ptr<COperation> COpLongChunkDeassociate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkAssociate> pInverse(new COpLongChunkAssociate());
    CopyTo(*pInverse);
    return pInverse;
}

// --- Staff ---------------------------------------------------------------------------------------

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* pData, CStaff* pDestination)
    : CScoreAtomOperation(0)
{
    SpannerOpsSetDataPath(*this, pData);
    // The destination has its own ids and pointers beside the operation's path, which names the
    // spanner on its present staff.
    SetStaffPath(pDestination, m_destinationIds, m_destinationPointers);
}

// The destination pointers are a second cache that the base class doesn't know, so they must be
// dropped here too; the ids stay and are enough to find the staff again.
void COpLongChunkChangeStaff::ResetTarget()
{
    CScoreAtomOperation::ResetTarget();
    m_destinationPointers.fill(nullptr);
}

// Resolves both staves and makes all checks before touching the spanner, so a refused move leaves
// it where it was. The destination is looked up afresh from its ids on each run.
bool COpLongChunkChangeStaff::Do()
{
    if (!EnsureResolved())
        return false;
    m_destinationPointers.fill(nullptr);
    if (!Resolve(GetScoreRoot(), m_destinationIds, m_destinationPointers))
        return false;
    auto* pDestination = dynamic_cast<CStaff*>(m_destinationPointers[LEVEL_STAFF]);
    auto* pSource = Target<CStaff>(LEVEL_STAFF);
    CLongChunkData* pData = SpannerOpsFindData(*this);
    if (!pDestination || !pSource || !pData)
        return false;
    // Two spanners of one id on a staff could not be told apart.
    if (pDestination != pSource && pDestination->FindLongChunkData(pData->GetObjectId()))
        return false;
    // The spanner leaves the source list and loses its staff pointer before it is attached to the
    // destination, so it is not listed on both staves at once.
    pSource->RemoveLongChunkData(pData);
    pData->SetStaffPointer(nullptr);
    pData->SetStaff(pDestination);
    return true;
}

std::unique_ptr<COperation> COpLongChunkChangeStaff::CreateInverse() const
{
    std::unique_ptr<COpLongChunkChangeStaff> pInverse(new COpLongChunkChangeStaff());
    CopyPathTo(*pInverse);
    // Source and destination change places, and the spanner's id joins the new source path. If
    // spanner 7 moved from staff 2 to staff 5, the inverse looks for 7 on staff 5 and names staff
    // 2 as destination. Only ids are passed, so the inverse resolves its own pointers.
    TPathIds own = m_destinationIds;
    own[LEVEL_CHUNK] = m_ids[LEVEL_CHUNK];
    pInverse->SetPathIds(own);
    TPathIds destination {};
    destination[LEVEL_PART] = m_ids[LEVEL_PART];
    destination[LEVEL_STAFF] = m_ids[LEVEL_STAFF];
    pInverse->m_destinationIds = destination;
    return pInverse;
}

// --- Values --------------------------------------------------------------------------------------

COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(CLongChunkData* pData, int nPitch)
    : CScoreAtomOperation(0)
    , m_nNew(nPitch)
    , m_nOld(pData ? pData->GetBasePitch() : 0)
{
    SetMergeKind(MERGE_BASE_PITCH);
    SpannerOpsSetDataPath(*this, pData);
}

bool COpLongChunkBasePitchEx::Do()
{
    if (!EnsureResolved())
        return false;
    CLongChunkData* pData = SpannerOpsFindData(*this);
    if (!pData)
        return false;
    pData->SetBasePitch(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpLongChunkBasePitchEx::CreateInverse() const
{
    std::unique_ptr<COpLongChunkBasePitchEx> pInverse(new COpLongChunkBasePitchEx());
    CopyPathTo(*pInverse);
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// Two changes join only if the later one starts at the value this one ended with. A change from 60
// to 62 followed by one from 62 to 65 qualifies; one starting from 61 does not.
bool COpLongChunkBasePitchEx::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpLongChunkBasePitchEx*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_nOld == m_nNew;
}

bool COpLongChunkBasePitchEx::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPitch = dynamic_cast<const COpLongChunkBasePitchEx*>(pLater.get());
    if (!pPitch)
        return false;
    // Only the new value is taken over. The old one stays, so 60 to 62 and 62 to 65 become 60 to
    // 65, and a single undo returns to 60. Merge relies on CanMerge for the matching values.
    m_nNew = pPitch->m_nNew;
    return true;
}

COpLongChunkProperty::COpLongChunkProperty(CLongChunkData* pData, int nIndex, int nValue)
    : CScoreAtomOperation(0)
    , m_nIndex(nIndex)
    , m_nOld(pData ? pData->GetProperty(nIndex) : 0)
    , m_nNew(nValue)
{
    SetMergeKind(MERGE_LONG_CHUNK_PROPERTY);
    SpannerOpsSetDataPath(*this, pData);
}

bool COpLongChunkProperty::Do()
{
    if (!EnsureResolved())
        return false;
    CLongChunkData* pData = SpannerOpsFindData(*this);
    if (!pData)
        return false;
    pData->SetProperty(m_nIndex, m_nNew);
    return true;
}

std::unique_ptr<COperation> COpLongChunkProperty::CreateInverse() const
{
    std::unique_ptr<COpLongChunkProperty> pInverse(new COpLongChunkProperty());
    CopyPathTo(*pInverse);
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

// Besides the unbroken chain of values, the index must agree: changes to different properties of
// one spanner stay separate, since the operation holds a single index and one pair of values.
bool COpLongChunkProperty::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpLongChunkProperty*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_nIndex == m_nIndex && pLater->m_nOld == m_nNew;
}

bool COpLongChunkProperty::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pProperty = dynamic_cast<const COpLongChunkProperty*>(pLater.get());
    if (!pProperty || pProperty->m_nIndex != m_nIndex)
        return false;
    m_nNew = pProperty->m_nNew;
    return true;
}

// Keeps the complete old and new text, so undo restores the former name without consulting
// anything but the operation.
COpLongChunkUncommonName::COpLongChunkUncommonName(CLongChunkData* pData, const CString& strText)
    : CScoreAtomOperation(0)
    , m_strOld(pData ? pData->GetUncommonName() : CString())
    , m_strNew(strText)
{
    SpannerOpsSetDataPath(*this, pData);
}

bool COpLongChunkUncommonName::Do()
{
    if (!EnsureResolved())
        return false;
    CLongChunkData* pData = SpannerOpsFindData(*this);
    if (!pData)
        return false;
    pData->SetUncommonNameDirect(m_strNew);
    return true;
}

std::unique_ptr<COperation> COpLongChunkUncommonName::CreateInverse() const
{
    std::unique_ptr<COpLongChunkUncommonName> pInverse(new COpLongChunkUncommonName());
    CopyPathTo(*pInverse);
    // The inverse carries the property merge kind; the class merges nothing.
    pInverse->SetMergeKind(MERGE_LONG_CHUNK_PROPERTY);
    pInverse->m_strOld = m_strNew;
    pInverse->m_strNew = m_strOld;
    return pInverse;
}

COpLongChunkVoice::COpLongChunkVoice(CLongChunkData* pData, int nVoice)
    : CScoreAtomOperation(0)
    , m_nOld(pData ? pData->GetVoice() : -1)
    , m_nNew(nVoice)
{
    SpannerOpsSetDataPath(*this, pData);
}

bool COpLongChunkVoice::Do()
{
    if (!EnsureResolved())
        return false;
    CLongChunkData* pData = SpannerOpsFindData(*this);
    if (!pData)
        return false;
    pData->SetVoice(m_nNew);
    // Called after the new voice is set, so that the spanner reacts to the new value; undo passes
    // through the same Do and notifies it as well.
    pData->OnVoiceChanged();
    return true;
}

std::unique_ptr<COperation> COpLongChunkVoice::CreateInverse() const
{
    std::unique_ptr<COpLongChunkVoice> pInverse(new COpLongChunkVoice());
    CopyPathTo(*pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

// Stores the earlier state instead of assuming the opposite of the new one: hiding a spanner that
// is already hidden has an inverse that leaves it hidden.
COpHideLongChunk::COpHideLongChunk(CLongChunkData* pData, bool bHidden)
    : CScoreAtomOperation(0)
    , m_bOld(pData && pData->IsHidden())
    , m_bNew(bHidden)
{
    SpannerOpsSetDataPath(*this, pData);
}

bool COpHideLongChunk::Do()
{
    if (!EnsureResolved())
        return false;
    CLongChunkData* pData = SpannerOpsFindData(*this);
    if (!pData)
        return false;
    pData->SetHidden(m_bNew);
    return true;
}

std::unique_ptr<COperation> COpHideLongChunk::CreateInverse() const
{
    std::unique_ptr<COpHideLongChunk> pInverse(new COpHideLongChunk());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

} // namespace qm
