/*
 * Finds the objects that undoable edits work on and gathers such edits into groups. A path of ids
 * is the lasting address; the pointers found through it are a cache, dropped when other edits may
 * have deleted the objects. Paths are walked from the root down, as far as the operation's depth
 * asks. A group runs its members in order and builds its inverse from their inverses in reverse.
 * An operation with a merge kind may be absorbed by an earlier member, found through a hash of
 * kind and ids.
 */
#include "editing/operation.h"

#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/scorelogging.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/symbols/barlinechunk.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

// --- CAtomOperation ---------------------------------------------------------------------------------

bool CAtomOperation::SameTarget(const CAtomOperation& other) const
{
    // An operation of kind MERGE_NONE matches nothing, not even another of that kind.
    return GetMergeKind() != MERGE_NONE && GetMergeKind() == other.GetMergeKind();
}

// --- CScoreAtomOperation ----------------------------------------------------------------------------

void CScoreAtomOperation::Attach(IScoreDocument* pDocument)
{
    // Without a document the score the path builders found stays: edits made without a document
    // (clipboard trimming, tests) still reach their target.
    if (pDocument && pDocument->GetScore())
        m_pScore = pDocument->GetScore();
}

void CScoreAtomOperation::ResetTarget()
{
    // The cached pointers go too: a level below the depth is never looked up again, and its object
    // may be deleted by the time the atom runs next.
    m_bResolved = false;
    m_pointers.fill(nullptr);
}

bool CScoreAtomOperation::SameTarget(const CAtomOperation& other) const
{
    if (!CAtomOperation::SameTarget(other))
        return false;
    const auto* pOther = dynamic_cast<const CScoreAtomOperation*>(&other);
    // Ids are compared rather than pointers, so the answer still holds after ResetTarget has
    // cleared the cache.
    return pOther && pOther->m_ids == m_ids;
}

DWORD CScoreAtomOperation::GetPathId(int nLevel) const
{
    return nLevel >= 0 && nLevel < LEVEL_COUNT ? m_ids[nLevel] : 0;
}

CScoreObject* CScoreAtomOperation::GetPathPointer(int nLevel) const
{
    return nLevel >= 0 && nLevel < LEVEL_COUNT ? m_pointers[nLevel] : nullptr;
}

void CScoreAtomOperation::SetPathId(int nLevel, DWORD id)
{
    if (nLevel >= 0 && nLevel < LEVEL_COUNT)
        m_ids[nLevel] = id;
}

void CScoreAtomOperation::SetPathEntry(int nLevel, CScoreObject* pObject)
{
    SetPathEntry(m_ids, m_pointers, nLevel, pObject);
}

void CScoreAtomOperation::SetPathEntry(
    TPathIds& ids, TPathPointers& pointers, int nLevel, CScoreObject* pObject)
{
    if (nLevel < 0 || nLevel >= LEVEL_COUNT)
        return;
    // Id 0, from a null object, means that the path does not name this level.
    ids[nLevel] = pObject ? pObject->GetObjectId() : 0;
    pointers[nLevel] = pObject;
}

void CScoreAtomOperation::SetMeasurePath(CMeasure* pMeasure, TPathIds& ids, TPathPointers& pointers)
{
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    CSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CPart* pPart = pStaff ? pStaff->GetPart() : (pSystem ? pSystem->GetPart() : nullptr);
    SetPathEntry(ids, pointers, LEVEL_MEASURE, pMeasure);
    SetPathEntry(ids, pointers, LEVEL_STAFF, pStaff);
    SetPathEntry(ids, pointers, LEVEL_PART, pPart);
    SetPathEntry(ids, pointers, LEVEL_SYSTEM, pSystem);
    // Pointers just read from live objects count as resolved, but only for the operation's own
    // path. A second path, such as the destination of a note move, must not mark the first one
    // resolved.
    if (&ids == &m_ids) {
        m_bResolved = true;
        if (pPart && pPart->GetScore())
            m_pScore = pPart->GetScore();
    }
}

// Only ids are stored, and the staff, system and measure levels stay 0, so Resolve ends
// successfully at the part and leaves the barline's pointer unset.
void CScoreAtomOperation::SetBarlinePath(const CBarlineChunk* pBarline, DWORD subChunkId)
{
    const CPart* pPart = pBarline ? pBarline->GetPart() : nullptr;
    m_ids = {};
    m_ids[LEVEL_PART] = pPart ? pPart->GetObjectId() : 0;
    m_ids[LEVEL_CHUNK] = pBarline ? pBarline->GetObjectId() : 0;
    m_ids[LEVEL_SUBCHUNK] = subChunkId;
    m_pScore = pPart ? pPart->GetScore() : nullptr;
}

void CScoreAtomOperation::SetPartPath(CPart* pPart, TPathIds& ids, TPathPointers& pointers)
{
    SetPathEntry(ids, pointers, LEVEL_PART, pPart);
    if (&ids == &m_ids) {
        m_bResolved = true;
        if (pPart && pPart->GetScore())
            m_pScore = pPart->GetScore();
    }
}

void CScoreAtomOperation::SetStaffPath(CStaff* pStaff, TPathIds& ids, TPathPointers& pointers)
{
    CPart* pPart = pStaff ? pStaff->GetPart() : nullptr;
    SetPathEntry(ids, pointers, LEVEL_STAFF, pStaff);
    SetPathEntry(ids, pointers, LEVEL_PART, pPart);
    if (&ids == &m_ids) {
        m_bResolved = true;
        if (pPart && pPart->GetScore())
            m_pScore = pPart->GetScore();
    }
}

void CScoreAtomOperation::SetSystemPath(
    CSystem* pSystem, TPathIds& ids, TPathPointers& pointers, bool bWithPart)
{
    SetPathEntry(ids, pointers, LEVEL_SYSTEM, pSystem);
    if (!bWithPart)
        return;
    CPart* pPart = pSystem ? pSystem->GetPart() : nullptr;
    SetPathEntry(ids, pointers, LEVEL_PART, pPart);
    if (&ids == &m_ids) {
        m_bResolved = true;
        if (pPart && pPart->GetScore())
            m_pScore = pPart->GetScore();
    }
}

// Fills pointers on the way down from the part. An id of 0 at the part, the measure or a chunk
// level ends the walk with success, while a nonzero id within the depth that finds nothing fails.
// Levels found before a failure stay filled, and levels not reached are not cleared.
bool CScoreAtomOperation::Resolve(CScore* pRoot, const TPathIds& ids, TPathPointers& pointers) const
{
    if (!pRoot)
        return false;
    if (ids[LEVEL_PART] == 0)
        return true;
    CPart* pPart = pRoot->FindPart(ids[LEVEL_PART]);
    pointers[LEVEL_PART] = pPart;
    if (!pPart)
        return false;
    CStaff* pStaff = nullptr;
    if (ids[LEVEL_STAFF] != 0) {
        pStaff = pPart->FindStaff(ids[LEVEL_STAFF]);
        pointers[LEVEL_STAFF] = pStaff;
    }
    CSystem* pSystem = nullptr;
    if (ids[LEVEL_SYSTEM] != 0) {
        pSystem = pPart->FindSystem(ids[LEVEL_SYSTEM]);
        pointers[LEVEL_SYSTEM] = pSystem;
        if (!pSystem)
            return false;
    }
    if (ids[LEVEL_STAFF] != 0 && !pStaff)
        return false;
    if (ids[LEVEL_MEASURE] == 0)
        return true;
    // A staff cannot look a measure up by id: every path that reaches a measure carries its bar
    // column.
    CMeasure* pMeasure = pSystem ? pSystem->FindMeasure(ids[LEVEL_MEASURE]) : nullptr;
    pointers[LEVEL_MEASURE] = pMeasure;
    if (!pMeasure)
        return false;
    // Depth 0 ends at the measure, depth 1 at the chunk.
    if (ids[LEVEL_CHUNK] == 0 || m_nDepth == 0)
        return true;
    CChunk* pChunk = pMeasure->FindChunk(ids[LEVEL_CHUNK]);
    pointers[LEVEL_CHUNK] = pChunk;
    if (!pChunk)
        return false;
    // Level 5 needs depth 2 and level 6 needs depth 3. A note insertion has depth 2 and gets its
    // stem without a search for the note still to be made; a note deletion has depth 3 and must
    // find the note.
    for (int nLevel = LEVEL_SUBCHUNK; nLevel <= LEVEL_SUBSUBCHUNK && m_nDepth >= nLevel - 3; ++nLevel) {
        if (ids[nLevel] == 0)
            return true;
        pChunk = pChunk->FindSubChunk(ids[nLevel]);
        pointers[nLevel] = pChunk;
        if (!pChunk)
            return false;
    }
    return true;
}

bool CScoreAtomOperation::EnsureResolved()
{
    // Success is cached until ResetTarget; a failure is not, so the next call searches again.
    if (!m_bResolved)
        m_bResolved = Resolve(m_pScore, m_ids, m_pointers);
    return m_bResolved;
}

void CScoreAtomOperation::CopyPathTo(CScoreAtomOperation& inverse, int nDepth) const
{
    inverse.m_ids = m_ids;
    inverse.m_nDepth = nDepth >= 0 ? nDepth : m_nDepth;
    inverse.m_pScore = m_pScore;
    // The inverse runs after other edits, so it starts with ids only and has to find its objects
    // itself.
    inverse.m_pointers.fill(nullptr);
    inverse.m_bResolved = false;
}

bool CScoreAtomOperation::ContinuesFrom(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const CAtomOperation*>(&later);
    // SameTarget is virtual, so for score and MIDI operations the ids must agree as well as the
    // kind.
    return pLater && GetMergeKind() == later.GetMergeKind() && SameTarget(*pLater);
}

// --- CMidiAtomOperation -----------------------------------------------------------------------------

void CMidiAtomOperation::Attach(IScoreDocument* pDocument)
{
    if (pDocument && pDocument->GetMidiPathRoot())
        m_pRoot = pDocument->GetMidiPathRoot();
}

bool CMidiAtomOperation::SameTarget(const CAtomOperation& other) const
{
    if (!CAtomOperation::SameTarget(other))
        return false;
    const auto* pOther = dynamic_cast<const CMidiAtomOperation*>(&other);
    return pOther && pOther->m_ids == m_ids;
}

CMidiSyncObject* CMidiAtomOperation::GetPathPointer(int nLevel) const
{
    return nLevel >= 0 && nLevel < LEVEL_COUNT ? m_pointers[nLevel] : nullptr;
}

void CMidiAtomOperation::SetPathId(int nLevel, DWORD id)
{
    if (nLevel >= 0 && nLevel < LEVEL_COUNT)
        m_ids[nLevel] = id;
}

void CMidiAtomOperation::CopyPathTo(CMidiAtomOperation& inverse) const
{
    inverse.m_ids = m_ids;
    inverse.m_nDepth = m_nDepth;
    inverse.m_pRoot = m_pRoot;
    inverse.m_pointers.fill(nullptr);
}

// Unlike the score version this stores ids only, so Resolve has to run before a pointer can be
// read from the path.
void CMidiAtomOperation::SetMeasurePath(const CMidiMeasure& measure)
{
    const CMidiPart* pPart = measure.GetPart();
    const CMidiSystem* pSystem = measure.GetSystem();
    const CMidiTrack* pTrack = measure.GetTrack();
    m_ids[LEVEL_PART] = pPart ? DWORD(pPart->GetObjectId()) : 0;
    m_ids[LEVEL_SYSTEM] = pSystem ? DWORD(pSystem->GetObjectId()) : 0;
    m_ids[LEVEL_TRACK] = pTrack ? DWORD(pTrack->GetObjectId()) : 0;
    m_ids[LEVEL_MEASURE] = DWORD(measure.GetObjectId());
}

void CMidiAtomOperation::SetPartPath(const CMidiPart& part)
{
    m_ids[LEVEL_PART] = DWORD(part.GetObjectId());
}

void CMidiAtomOperation::SetSystemPath(const CMidiSystem& system, bool bWithPart)
{
    m_ids[LEVEL_SYSTEM] = DWORD(system.GetObjectId());
    if (bWithPart)
        m_ids[LEVEL_PART] = system.GetPart() ? DWORD(system.GetPart()->GetObjectId()) : 0;
}

void CMidiAtomOperation::SetTrackPath(const CMidiTrack& track)
{
    m_ids[LEVEL_TRACK] = DWORD(track.GetObjectId());
    m_ids[LEVEL_PART] = track.GetPart() ? DWORD(track.GetPart()->GetObjectId()) : 0;
}

// Depth 0 reaches the part, 1 the system, 2 the track, 3 the measure and 4 the event; a negative
// depth stops at the root. An id beyond the depth is ignored, so an insertion can carry the id of
// the object it is about to create.
bool CMidiAtomOperation::Resolve(IMidiPathRoot* pRoot, const TPathIds& ids, TPathPointers& pointers) const
{
    if (!pRoot)
        return false;
    if (ids[LEVEL_PART] == 0 || m_nDepth < 0)
        return true;
    CMidiSyncObject* pPart = pRoot->FindPart(ids[LEVEL_PART]);
    pointers[LEVEL_PART] = pPart;
    if (!pPart)
        return false;
    CMidiSyncObject* pTrack = nullptr;
    if (ids[LEVEL_TRACK] != 0 && m_nDepth >= 2) {
        pTrack = pRoot->FindTrack(pPart, ids[LEVEL_TRACK]);
        pointers[LEVEL_TRACK] = pTrack;
    }
    CMidiSyncObject* pSystem = nullptr;
    if (ids[LEVEL_SYSTEM] != 0 && m_nDepth >= 1) {
        pSystem = pRoot->FindSystem(pPart, ids[LEVEL_SYSTEM]);
        pointers[LEVEL_SYSTEM] = pSystem;
        if (!pSystem)
            return false;
    }
    if (ids[LEVEL_TRACK] != 0 && m_nDepth >= 2 && !pTrack)
        return false;
    if (ids[LEVEL_MEASURE] == 0 || m_nDepth < 3)
        return true;
    CMidiSyncObject* pMeasure = nullptr;
    // The system is preferred when both are known. A track alone is enough here, whereas a score
    // measure can be found only through its system.
    if (pSystem)
        pMeasure = pRoot->FindMeasureInSystem(pSystem, ids[LEVEL_MEASURE]);
    else if (pTrack)
        pMeasure = pRoot->FindMeasureInTrack(pTrack, ids[LEVEL_MEASURE]);
    else
        return false;
    pointers[LEVEL_MEASURE] = pMeasure;
    if (!pMeasure)
        return false;
    if (m_nDepth < 4 || ids[LEVEL_EVENT] == 0)
        return true;
    CMidiSyncObject* pEvent = pRoot->FindEvent(pMeasure, ids[LEVEL_EVENT]);
    pointers[LEVEL_EVENT] = pEvent;
    return pEvent != nullptr;
}

namespace {

// Mixes in the ids in level order, so the same ids at other levels normally give another hash.
// Equal kinds and ids give equal hashes; a chance collision costs only a further CanMerge call.
std::size_t OperationHashIds(UINT nKind, const DWORD* pIds, int nCount)
{
    std::size_t h = std::hash<UINT>()(nKind);
    for (int i = 0; i < nCount; ++i)
        h = h * 1000003u ^ std::hash<DWORD>()(pIds[i]);
    // 0 is kept for "may merge with any".
    return h == 0 ? 1 : h;
}

} // namespace

std::size_t CScoreAtomOperation::GetMergeHash() const
{
    return GetMergeKind() == MERGE_NONE ? 0 : OperationHashIds(GetMergeKind(), m_ids.data(), LEVEL_COUNT);
}

std::size_t CMidiAtomOperation::GetMergeHash() const
{
    return GetMergeKind() == MERGE_NONE ? 0 : OperationHashIds(GetMergeKind(), m_ids.data(), LEVEL_COUNT);
}

// --- CMultiOperation --------------------------------------------------------------------------------

// The members that may take a merging operation, by merge hash, in the order they were appended.
struct CMultiOperation::TMergeIndex
{
    using TEntry = std::pair<std::size_t, COperation*>;
    // The raw pointers refer to members owned by the group's list, so an entry must not be used
    // after its member is gone.
    std::unordered_map<std::size_t, std::vector<TEntry>> byHash;
    std::vector<TEntry> unhashed;
    // Numbers the members across both containers, which lets AddMerging recover their order of
    // arrival.
    std::size_t nNext = 0;

    void Append(COperation* pMember)
    {
        if (pMember->GetMergeKind() == MERGE_NONE)
            return;
        const std::size_t nHash = pMember->GetMergeHash();
        (nHash == 0 ? unhashed : byHash[nHash]).push_back(TEntry(nNext++, pMember));
    }
};

CMultiOperation::CMultiOperation(UINT nNameId)
    : COperation(nNameId)
    , m_pIndex(std::make_unique<TMergeIndex>())
{
}

CMultiOperation::CMultiOperation(const CString& strName)
    : COperation(strName)
    , m_pIndex(std::make_unique<TMergeIndex>())
{
}

CMultiOperation::~CMultiOperation()
{
    // The index goes first because its pointers refer to the members destroyed below.
    m_pIndex.reset();
    while (!m_members.empty())
        m_members.pop_front();
}

void CMultiOperation::AddMerging(std::list<std::unique_ptr<COperation>>& members, TMergeIndex& index,
    std::unique_ptr<COperation> pOperation)
{
    if (!pOperation)
        return;
    if (pOperation->GetMergeKind() != MERGE_NONE) {
        // The latest member that accepts it takes it. Only members of the same hash, or of none,
        // can accept; the two candidate lists are walked newest first together.
        const std::size_t nHash = pOperation->GetMergeHash();
        // An operation of hash 0 may merge with any member, so the members of all hashes are
        // gathered. The map yields them in no dependable order; sorting by arrival number restores
        // it. The numbers are unique, so the pointers never decide.
        std::vector<TMergeIndex::TEntry> all;
        const std::vector<TMergeIndex::TEntry>* pSame = nullptr;
        if (nHash == 0) {
            for (const auto& entry : index.byHash)
                all.insert(all.end(), entry.second.begin(), entry.second.end());
            std::sort(all.begin(), all.end());
            pSame = &all;
        } else {
            auto found = index.byHash.find(nHash);
            pSame = found != index.byHash.end() ? &found->second : nullptr;
        }
        static const std::vector<TMergeIndex::TEntry> kNone;
        if (!pSame)
            pSame = &kNone;
        auto same = pSame->rbegin();
        const auto sameEnd = pSame->rend();
        auto other = index.unhashed.rbegin();
        while (same != sameEnd || other != index.unhashed.rend()) {
            // Takes the newer of the two candidates: with numbers 1 and 4 in one list and 2 and 5
            // in the other, members are asked in the order 5, 4, 2, 1.
            const bool bTakeSame
                = other == index.unhashed.rend() || (same != sameEnd && same->first > other->first);
            COperation* pMember = bTakeSame ? (same++)->second : (other++)->second;
            if (pMember->CanMerge(*pOperation)) {
                // CanMerge has to accept only what Merge can take, since the result is not read
                // and the operation has been given away. The merged change runs at the older
                // member's position, ahead of members added in between.
                pMember->Merge(std::move(pOperation));
                pMember->ResetTarget();
                return;
            }
        }
    }
    members.push_back(std::move(pOperation));
    index.Append(members.back().get());
}

void CMultiOperation::Add(std::unique_ptr<COperation> pOperation)
{
    if (!pOperation)
        return;
    // Later edits may delete what the operation points to, so it keeps only its ids while it waits
    // in the group.
    pOperation->ResetTarget();
    AddMerging(m_members, *m_pIndex, std::move(pOperation));
}

// Runs each member even when an earlier one failed and returns true regardless; m_nFailed holds
// the count for the latest run.
bool CMultiOperation::Do()
{
    m_nFailed = 0;
    for (const auto& pMember : m_members) {
        if (!pMember->Do())
            ++m_nFailed;
        pMember->ResetTarget();
    }
    if (m_nFailed > 0)
        qCWarning(lcScoreModel) << "edit group" << GetNameId() << ":" << m_nFailed << "of" << GetCount()
                                << "operations found no target";
    return true;
}

// Undo takes the steps back newest first: members A, B, C give the inverses of C, B, A. A member
// without an inverse is left out. Call this after the members ran, as some inverses carry what Do
// recorded.
std::unique_ptr<COperation> CMultiOperation::CreateInverse() const
{
    CString strName;
    strName.Format("%s - inverted", static_cast<const char*>(GetName()));
    auto pInverse = std::make_unique<CMultiOperation>(strName);
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        std::unique_ptr<COperation> pMemberInverse = (*it)->CreateInverse();
        if (!pMemberInverse)
            continue;
        pMemberInverse->ResetTarget();
        // Inverses can merge in the new group too: for one note parameter, 65 to 62 followed by 62
        // to 60 becomes a single 65 to 60.
        AddMerging(pInverse->m_members, *pInverse->m_pIndex, std::move(pMemberInverse));
    }
    return pInverse;
}

} // namespace qm
