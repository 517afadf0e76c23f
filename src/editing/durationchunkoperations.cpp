/*
 * Builds, runs and reverses the edits of stems and rests in a vertical event. A constructor
 * records the path to the chunk and the value it holds now, Do finds the target through that path
 * and applies the new value, and CreateInverse makes an operation on the same path with old and
 * new exchanged. Insertion and deletion are each other's inverse and hand voice, tag and duration
 * code back and forth. Because the old value is read at construction, an operation must be built
 * before anything changes the chunk. Every Do returns false, before touching the score, when its
 * path or target is not found.
 */
#include "editing/durationchunkoperations.h"

#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

namespace qm {

// The event and measure are read from the chunk itself, so the path must be taken while the chunk
// still sits in its event. A null chunk is accepted and gives null entries, which lets the
// constructors pass their argument on untested.
void SetDurationChunkPath(CScoreAtomOperation& operation, CDurationChunk* pChunk)
{
    CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    operation.SetPathEntry(CScoreAtomOperation::LEVEL_SUBCHUNK, pChunk);
    operation.SetPathEntry(CScoreAtomOperation::LEVEL_CHUNK, pEvent);
    operation.SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
}

// --- Insertion and deletion ----------------------------------------------------------------------

COpStemIns::COpStemIns(CVerticalEventChunk* pEvent, int nVoice, DWORD tag, int nCode, DWORD id)
    : CScoreAtomOperation(1)
    , m_nVoice(nVoice)
    , m_nCode(nCode)
    , m_tag(tag)
{
    // The chunk does not exist before Do, so its level gets a bare id while the event is recorded
    // from the live object.
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
    SetPathId(LEVEL_SUBCHUNK, id);
}

// Serves COpStemDel::CreateInverse, when no live chunk is left to read. The copied ids include the
// chunk's own, so it returns under its former id and other operations that name this id find it
// again.
COpStemIns::COpStemIns(const CScoreAtomOperation& path, int nVoice, DWORD tag, int nCode)
    : CScoreAtomOperation(1)
    , m_nVoice(nVoice)
    , m_nCode(nCode)
    , m_tag(tag)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

bool COpStemIns::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEvent = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    if (!pEvent)
        return false;
    // Works on a copy that the event may change, so a refused insertion leaves the requested voice
    // in place for another run.
    int nVoice = m_nVoice;
    if (!pEvent->InsertDurationChunkDirect(nVoice, m_tag, m_nCode, GetPathId(LEVEL_SUBCHUNK)))
        return false;
    // The inverse and every redo use the slot the event chose.
    m_nVoice = nVoice;
    return true;
}

// Take the inverse after Do: if slot 0 was asked for and the event gave slot 1, m_nVoice is 1 only
// from then on.
std::unique_ptr<COperation> COpStemIns::CreateInverse() const
{
    return std::make_unique<COpStemDel>(*this, m_nVoice, m_tag, m_nCode);
}

COpStemDel::COpStemDel(CDurationChunk* pChunk)
    : CScoreAtomOperation(2)
{
    // Read now because Do destroys the chunk. The inverse rebuilds it from these three values and
    // the id in the path.
    if (pChunk) {
        m_nVoice = pChunk->GetVoice();
        m_tag = pChunk->GetTag();
        m_nCode = pChunk->GetDurationCode();
    }
    SetDurationChunkPath(*this, pChunk);
}

COpStemDel::COpStemDel(const CScoreAtomOperation& path, int nVoice, DWORD tag, int nCode)
    : CScoreAtomOperation(2)
    , m_nVoice(nVoice)
    , m_tag(tag)
    , m_nCode(nCode)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

bool COpStemDel::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = Target<CDurationChunk>(LEVEL_SUBCHUNK);
    if (!pChunk)
        return false;
    // True destroys the chunk, so pChunk must not be used afterwards. COpDurationChunkChangeVe
    // passes false to keep the object.
    pChunk->DetachFromVerticalEvent(true);
    return true;
}

std::unique_ptr<COperation> COpStemDel::CreateInverse() const
{
    return std::make_unique<COpStemIns>(*this, m_nVoice, m_tag, m_nCode);
}

// --- Value changes -------------------------------------------------------------------------------

COpStemParamChg::COpStemParamChg(CDurationChunk* pChunk, int nIndex, int nValue)
    : CScoreAtomOperation(2)
    , m_nIndex(nIndex)
    , m_nNew(nValue)
    , m_nOld(pChunk ? pChunk->GetParam(nIndex) : 0)
{
    SetDurationChunkPath(*this, pChunk);
}

bool COpStemParamChg::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = Target<CDurationChunk>(LEVEL_SUBCHUNK);
    if (!pChunk)
        return false;
    pChunk->SetParam(m_nIndex, m_nNew);
    return true;
}

std::unique_ptr<COperation> COpStemParamChg::CreateInverse() const
{
    // The default constructor is private, which std::make_unique cannot reach, hence the plain
    // new. A change from 0 to 2 gives an inverse from 2 to 0, and the inverse of that is the first
    // change again.
    std::unique_ptr<COpStemParamChg> pInverse(new COpStemParamChg());
    CopyPathTo(*pInverse);
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// The stored height rather than the effective length: a stem of a long value keeps a stored
// height too, and it is what the record holds.
COpStemHeight::COpStemHeight(CStemChunk* pStem, int nLength)
    : CScoreAtomOperation(2)
    , m_nNew(nLength)
    , m_nOld(pStem ? pStem->GetStemHeight() : 0)
{
    SetMergeKind(MERGE_STEM_HEIGHT);
    SetDurationChunkPath(*this, pStem);
}

bool COpStemHeight::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pStem = Target<CStemChunk>(LEVEL_SUBCHUNK);
    if (!pStem)
        return false;
    pStem->SetHeightDirect(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpStemHeight::CreateInverse() const
{
    std::unique_ptr<COpStemHeight> pInverse(new COpStemHeight());
    CopyPathTo(*pInverse);
    // The private constructor sets no merge kind, so it is carried over separately from the path.
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// The later change must start where this one ends: 10 to 12 followed by 12 to 15 can merge, but a
// later change that starts from 13 stays a step of its own.
bool COpStemHeight::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpStemHeight*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_nOld == m_nNew;
}

bool COpStemHeight::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pHeight = dynamic_cast<const COpStemHeight*>(pLater.get());
    if (!pHeight)
        return false;
    // Only the new value moves on. After 10 to 12 takes in 12 to 15 it reads 10 to 15, so one undo
    // returns to the height before the first drag.
    m_nNew = pHeight->m_nNew;
    return true;
}

// Old and new are held as whole records, so a single exchange restores all articulations at once,
// whichever of them differ.
COpStemArticulationChg::COpStemArticulationChg(CStemChunk* pStem, const TArticulations& articulations)
    : CScoreAtomOperation(2)
    , m_new(articulations)
    , m_old(pStem ? pStem->GetArticulations() : TArticulations())
{
    SetDurationChunkPath(*this, pStem);
}

bool COpStemArticulationChg::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pStem = Target<CStemChunk>(LEVEL_SUBCHUNK);
    if (!pStem)
        return false;
    pStem->SetArticulations(m_new);
    return true;
}

std::unique_ptr<COperation> COpStemArticulationChg::CreateInverse() const
{
    std::unique_ptr<COpStemArticulationChg> pInverse(new COpStemArticulationChg());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

COpRestBasePitch::COpRestBasePitch(CRestChunk* pRest, int nBasePitch)
    : CScoreAtomOperation(2)
    , m_nOld(pRest ? pRest->GetBasePitch() : 0)
    , m_nNew(nBasePitch)
{
    SetMergeKind(MERGE_BASE_PITCH);
    SetDurationChunkPath(*this, pRest);
}

bool COpRestBasePitch::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pRest = Target<CRestChunk>(LEVEL_SUBCHUNK);
    if (!pRest)
        return false;
    pRest->SetBasePitch(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpRestBasePitch::CreateInverse() const
{
    std::unique_ptr<COpRestBasePitch> pInverse(new COpRestBasePitch());
    CopyPathTo(*pInverse);
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// The cast comes first because the old value can be read only from another rest pitch change; any
// other operation gives null and is refused.
bool COpRestBasePitch::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpRestBasePitch*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_nOld == m_nNew;
}

bool COpRestBasePitch::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPitch = dynamic_cast<const COpRestBasePitch*>(pLater.get());
    if (!pPitch)
        return false;
    // m_nOld stays as it was, so the merged operation still undoes to the pitch before the whole
    // run.
    m_nNew = pPitch->m_nNew;
    return true;
}

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* pChunk, int nVoice)
    : CScoreAtomOperation(2)
    , m_nOld(pChunk ? pChunk->GetVoice() : 0)
    , m_nNew(nVoice)
{
    SetDurationChunkPath(*this, pChunk);
}

bool COpDurationChunkVoice::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEvent = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    auto* pChunk = Target<CDurationChunk>(LEVEL_SUBCHUNK);
    // The slot change takes place within an event, so the event must be found too, though the call
    // goes through the chunk.
    if (!pEvent || !pChunk)
        return false;
    // A refusal by the chunk becomes the result of Do, so the caller does not record a move that
    // did not happen.
    return pChunk->ChangeVoiceDirect(m_nNew);
}

// Exchanging the two slots is enough even when another chunk was displaced: if A goes from 0 to 1
// and B from 1 to 0, moving A back to 0 sends B back to 1.
std::unique_ptr<COperation> COpDurationChunkVoice::CreateInverse() const
{
    std::unique_ptr<COpDurationChunkVoice> pInverse(new COpDurationChunkVoice());
    CopyPathTo(*pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// A null chunk counts as having no permanent voice, -1. The same value lets the inverse of a first
// assignment, say -1 to 2, clear the voice again.
COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* pChunk, int nVoice)
    : CScoreAtomOperation(2)
    , m_nOld(pChunk ? pChunk->GetPermanentVoice() : -1)
    , m_nNew(nVoice)
{
    SetDurationChunkPath(*this, pChunk);
}

bool COpDurationChunkPermanentVoice::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = Target<CDurationChunk>(LEVEL_SUBCHUNK);
    if (!pChunk)
        return false;
    pChunk->SetPermanentVoice(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpDurationChunkPermanentVoice::CreateInverse() const
{
    std::unique_ptr<COpDurationChunkPermanentVoice> pInverse(new COpDurationChunkPermanentVoice());
    CopyPathTo(*pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

COpDurationChunkChangeVe::COpDurationChunkChangeVe(
    CDurationChunk* pChunk, CVerticalEventChunk* pDestination, int nVoice)
    : CScoreAtomOperation(2)
    , m_nNewVoice(nVoice)
    , m_nOldVoice(pChunk ? pChunk->GetVoice() : -1)
{
    SetDurationChunkPath(*this, pChunk);
    // Scratch space for the path helpers. Only the destination's ids outlive the constructor, so
    // Do has to look the event up again.
    TPathPointers pointers {};
    SetMeasurePath(pDestination ? pDestination->GetMeasure() : nullptr, m_destinationIds, pointers);
    SetPathEntry(m_destinationIds, pointers, LEVEL_CHUNK, pDestination);
}

bool COpDurationChunkChangeVe::Do()
{
    if (!EnsureResolved())
        return false;
    TPathPointers destination {};
    // Uses the same score root as the chunk's own path, so source and destination lie in one
    // score.
    if (!Resolve(GetScoreRoot(), m_destinationIds, destination))
        return false;
    auto* pChunk = Target<CDurationChunk>(LEVEL_SUBCHUNK);
    auto* pSource = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    auto* pDestination = dynamic_cast<CVerticalEventChunk*>(destination[LEVEL_CHUNK]);
    if (!pChunk || !pSource || !pDestination)
        return false;
    // A chunk holding the id in the destination would make two objects of one id.
    if (pDestination != pSource && pDestination->FindChild(pChunk->GetObjectId()))
        return false;
    // Remembered for the way back, since the voice is overwritten before the destination has
    // accepted the chunk. All tests that need no change to the score are done by this point.
    const int nOldVoice = pChunk->GetVoice();
    pChunk->DetachFromVerticalEvent(false);
    // AttachToVerticalEvent takes no voice argument, so the new one must be set on the chunk
    // between detaching and attaching.
    pChunk->SetVoiceDirect(m_nNewVoice);
    if (pChunk->AttachToVerticalEvent(pDestination))
        return true;
    // A refused slot must not leave the chunk in no event, where nothing owns it.
    pChunk->SetVoiceDirect(nOldVoice);
    // The former slot is tried first, and voice -1 only if the source refuses that slot. Do
    // reports failure in either case, because the move itself did not happen.
    if (!pChunk->AttachToVerticalEvent(pSource)) {
        pChunk->SetVoiceDirect(-1);
        pChunk->AttachToVerticalEvent(pSource);
    }
    return false;
}

// After Do the chunk lies in the destination, so the two paths change roles. If chunk 40 moved
// from event 7 to event 9, the inverse looks for 40 in 9 and has 7 as its destination.
std::unique_ptr<COperation> COpDurationChunkChangeVe::CreateInverse() const
{
    std::unique_ptr<COpDurationChunkChangeVe> pInverse(new COpDurationChunkChangeVe());
    CopyPathTo(*pInverse);
    TPathIds own = m_destinationIds;
    own[LEVEL_SUBCHUNK] = m_ids[LEVEL_SUBCHUNK];
    own[LEVEL_SUBSUBCHUNK] = 0;
    // Replaces the ids that CopyPathTo brought along, which still lead to the source event.
    pInverse->SetPathIds(own);
    TPathIds destination = m_ids;
    // A destination path ends at the event, as in the constructor, so the chunk's id must not stay
    // in it.
    destination[LEVEL_SUBCHUNK] = 0;
    destination[LEVEL_SUBSUBCHUNK] = 0;
    pInverse->m_destinationIds = destination;
    pInverse->m_nNewVoice = m_nOldVoice;
    pInverse->m_nOldVoice = m_nNewVoice;
    return pInverse;
}

} // namespace qm
