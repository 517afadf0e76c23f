/*
 * Carries out edits on the contents of a measure as operations that can be undone. A constructor
 * given a live object records its path of ids and the values needed to go back. Do resolves the
 * path to pointers, lets the target make the change, and returns false if a target is not found.
 * CreateInverse works from the stored data alone, so it does not need the edited object to exist.
 * Insertion and deletion are each other's inverse, while the other operations swap their old and
 * new values or paths.
 */
#include "editing/measurechunkoperations.h"

#include "framework/io/zavformat.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/measuresimpleposchunk.h"
#include "score/model/part.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"

namespace qm {

namespace {

// Creates a chunk of the role from the tag registry, places it and puts it into the measure.
bool MeasureChunkOpsCreate(unsigned role, DWORD tag, DWORD id, CMeasure* pMeasure, int nPosition, int nValue)
{
    // Id 0 is refused because paths use 0 for a level that is not set. An id already present is
    // refused so that a lookup by id can mean one chunk only.
    if (!pMeasure || id == 0 || pMeasure->FindChunk(id))
        return false;
    CScoreObjectCreateArgs args;
    args.tag = tag;
    args.id = id;
    args.nValue = nValue;
    // The smart pointer owns the object until the measure has taken it, so each early return below
    // destroys it.
    std::unique_ptr<CScoreObject> pObject = CScoreObjectRegistry::Instance().Create(args, role);
    auto* pChunk = dynamic_cast<CMeasureChunk*>(pObject.get());
    if (!pChunk)
        return false;
    // For a simple symbol the creation value is its kind. UpdateWidth comes after SetKind so that
    // it works with the new kind.
    if (auto* pSymbol = dynamic_cast<CSimpleMeasureChunk*>(pChunk)) {
        pSymbol->SetKind(nValue);
        pSymbol->UpdateWidth();
    }
    // The position is set before Attach, so the chunk enters the measure with its final place
    // already known.
    pChunk->SetPositionDirect(nPosition);
    if (!pChunk->Attach(pMeasure))
        return false;
    // Ownership is given up only after Attach has succeeded. Releasing earlier would leak the
    // chunk on failure, and not releasing would destroy a chunk the measure now holds.
    pObject.release();
    return true;
}

// Both helpers below do nothing for a chunk with another tag, so the deletion can call them for
// whatever symbol it removes.
const DWORD kMeasureChunkOpsDynamicsTag = MakeZAVTag("dyns");

// A dynamic mark inserted or deleted changes the dynamic in force on its staff from there on.
void MeasureChunkOpsRelinkDynamics(DWORD tag, CStaff* pStaff)
{
    if (tag == kMeasureChunkOpsDynamicsTag && pStaff)
        pStaff->RelinkDynamics();
}

// No vertical event of the staff keeps a dynamic mark that is about to be destroyed as its dynamic.
void MeasureChunkOpsReleaseDynamic(DWORD tag, CMeasureChunk* pChunk)
{
    // Measures and events refer to a dynamic through this interface, so the cast gives the pointer
    // to compare with theirs. It is null for other tags and for a null chunk, which ends the
    // function below.
    auto* pDynamic = tag == kMeasureChunkOpsDynamicsTag ? dynamic_cast<IDynamicContext*>(pChunk) : nullptr;
    CStaff* pStaff = pChunk ? pChunk->GetStaff() : nullptr;
    if (!pDynamic || !pStaff)
        return;
    // The whole staff is searched, not just the mark's own measure, because a dynamic can stay in
    // force in later measures.
    for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
        CMeasure* pMeasure = pStaff->GetMeasure(b);
        if (pMeasure) {
            // Start and end dynamic are tested separately, since a measure may begin under this
            // mark and end under another. A pointer to a different dynamic is written back
            // unchanged.
            pMeasure->SetStartDynamic(
                pMeasure->GetStartDynamic() == pDynamic ? nullptr : pMeasure->GetStartDynamic());
            pMeasure->SetEndDynamic(
                pMeasure->GetEndDynamic() == pDynamic ? nullptr : pMeasure->GetEndDynamic());
        }
        // The loop runs over a temporary vector that lives until the loop ends. A null measure
        // gives an empty one, so the body is skipped.
        for (CMeasureChunk* pOther : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pOther);
            if (pEvent && pEvent->GetDynamicContext() == pDynamic)
                pEvent->SetDynamicContext(nullptr);
        }
    }
}

} // namespace

bool CreateMeasureChunkDirect(DWORD tag, DWORD id, CMeasure* pMeasure, int nPosition, int nCreationValue)
{
    return MeasureChunkOpsCreate(SCORE_ROLE_MEASURE_CHUNK, tag, id, pMeasure, nPosition, nCreationValue);
}

// --- Insertion and deletion ----------------------------------------------------------------------

COpMeasureChunkIns::COpMeasureChunkIns(
    CMeasure* pMeasure, DWORD tag, int nPosition, DWORD id, int nCreationValue)
    : CScoreAtomOperation(0)
    , m_nPosition(nPosition)
    , m_tag(tag)
    , m_nCreationValue(nCreationValue)
{
    SetMeasurePath(pMeasure);
    // The chunk level gets a bare id instead of an object, because the chunk does not exist until
    // Do creates it.
    SetPathId(LEVEL_CHUNK, id);
}

COpMeasureChunkIns::COpMeasureChunkIns(
    const CScoreAtomOperation& path, DWORD tag, int nPosition, int nCreationValue)
    : m_nPosition(nPosition)
    , m_tag(tag)
    , m_nCreationValue(nCreationValue)
{
    // The ids include that of the deleted chunk, which Do then gives to the new one. Pointers are
    // not taken over, since the old chunk object may be gone.
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

bool COpMeasureChunkIns::Do()
{
    if (!EnsureResolved())
        return false;
    return CreateMeasureChunkDirect(
        m_tag, GetPathId(LEVEL_CHUNK), Target<CMeasure>(LEVEL_MEASURE), m_nPosition, m_nCreationValue);
}

std::unique_ptr<COperation> COpMeasureChunkIns::CreateInverse() const
{
    // The operation passes itself as the path, so the deletion addresses the same measure and the
    // same chunk id.
    return std::make_unique<COpMeasureChunkDel>(*this, m_tag, m_nPosition, m_nCreationValue);
}

COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* pChunk)
    : CScoreAtomOperation(1)
{
    // These values are read now because the chunk cannot be asked once Do has destroyed it. With a
    // null chunk they stay 0.
    if (pChunk) {
        m_nPosition = pChunk->GetPosition();
        m_tag = pChunk->GetTag();
        m_nCreationValue = pChunk->GetCreationValue();
    }
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
}

COpMeasureChunkDel::COpMeasureChunkDel(
    const CScoreAtomOperation& path, DWORD tag, int nPosition, int nCreationValue)
    : CScoreAtomOperation(1)
    , m_nPosition(nPosition)
    , m_tag(tag)
    , m_nCreationValue(nCreationValue)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

bool COpMeasureChunkDel::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasureChunk* pChunk = Target<CMeasureChunk>(LEVEL_CHUNK);
    // The chunk pointer must not be used after this call, as the object is destroyed.
    return pChunk && pChunk->DeleteDirect();
}

std::unique_ptr<COperation> COpMeasureChunkDel::CreateInverse() const
{
    // The path supplies the old id, and the three values supply what creation needs besides it.
    return std::make_unique<COpMeasureChunkIns>(*this, m_tag, m_nPosition, m_nCreationValue);
}

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(
    CMeasure* pMeasure, DWORD tag, int nKind, DWORD id, int nPosition)
    : CScoreAtomOperation(0)
    , m_tag(tag)
    , m_nKind(nKind)
    , m_nPosition(nPosition)
{
    SetMeasurePath(pMeasure);
    SetPathId(LEVEL_CHUNK, id);
}

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(
    const CScoreAtomOperation& path, DWORD tag, int nKind, int nPosition)
    : m_tag(tag)
    , m_nKind(nKind)
    , m_nPosition(nPosition)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

bool COpSimpleMeasureChunkIns::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = Target<CMeasure>(LEVEL_MEASURE);
    // The measure itself creates the symbol here, from tag and kind, instead of
    // CreateMeasureChunkDirect.
    return pMeasure && pMeasure->InsertSimpleChunkDirect(m_tag, m_nKind, GetPathId(LEVEL_CHUNK), m_nPosition);
}

std::unique_ptr<COperation> COpSimpleMeasureChunkIns::CreateInverse() const
{
    return std::make_unique<COpSimpleMeasureChunkDel>(*this, m_tag, m_nKind, m_nPosition);
}

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(CSimpleMeasureChunk* pChunk)
    : CScoreAtomOperation(1)
{
    // The kind takes the place that the creation value has in COpMeasureChunkDel. All three values
    // must be read before the symbol is destroyed.
    if (pChunk) {
        m_tag = pChunk->GetTag();
        m_nKind = pChunk->GetKind();
        m_nPosition = pChunk->GetPosition();
    }
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
}

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(
    const CScoreAtomOperation& path, DWORD tag, int nKind, int nPosition)
    : CScoreAtomOperation(1)
    , m_tag(tag)
    , m_nKind(nKind)
    , m_nPosition(nPosition)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

bool COpSimpleMeasureChunkDel::Do()
{
    if (!EnsureResolved())
        return false;
    CSimpleMeasureChunk* pChunk = Target<CSimpleMeasureChunk>(LEVEL_CHUNK);
    // The staff is fetched before the deletion, because it is needed afterwards and the chunk can
    // no longer name it then.
    CStaff* pStaff = pChunk ? pChunk->GetStaff() : nullptr;
    // This must come before DeleteDirect, or measures and events of the staff would keep pointers
    // to a destroyed mark. A null chunk is accepted and does nothing.
    MeasureChunkOpsReleaseDynamic(m_tag, pChunk);
    if (!pChunk || !pChunk->DeleteDirect())
        return false;
    // Relinking waits until the mark is gone, so that it cannot be chosen again as the dynamic in
    // force.
    MeasureChunkOpsRelinkDynamics(m_tag, pStaff);
    return true;
}

std::unique_ptr<COperation> COpSimpleMeasureChunkDel::CreateInverse() const
{
    return std::make_unique<COpSimpleMeasureChunkIns>(*this, m_tag, m_nKind, m_nPosition);
}

// --- Moves ---------------------------------------------------------------------------------------

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* pChunk, int nPosition)
    : CScoreAtomOperation(1)
    , m_nOldPosition(pChunk ? pChunk->GetPosition() : 0)
    , m_nNewPosition(nPosition)
{
    SetMergeKind(MERGE_CHUNK_MOVE);
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
}

bool COpMeasureChunkMove::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasureChunk* pChunk = Target<CMeasureChunk>(LEVEL_CHUNK);
    // The old position plays no part here; it serves the inverse and the merge test.
    return pChunk && pChunk->MoveDirect(m_nNewPosition);
}

std::unique_ptr<COperation> COpMeasureChunkMove::CreateInverse() const
{
    // The default constructor is private, which std::make_unique cannot reach, so the object is
    // made with new inside the class.
    std::unique_ptr<COpMeasureChunkMove> pInverse(new COpMeasureChunkMove());
    CopyPathTo(*pInverse);
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nOldPosition = m_nNewPosition;
    pInverse->m_nNewPosition = m_nOldPosition;
    return pInverse;
}

// Two moves join only if the later one starts where this one ends. A move from 10 to 20 accepts
// one from 20 to 35, but not one from 25 to 35.
bool COpMeasureChunkMove::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpMeasureChunkMove*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_nOldPosition == m_nNewPosition;
}

// Only the new position is replaced. Moves 10 to 20 and 20 to 35 become 10 to 35, and the inverse
// goes from 35 straight back to 10. Only the type is checked here, so CanMerge has to be asked
// first. The later operation is destroyed on return.
bool COpMeasureChunkMove::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pMove = dynamic_cast<const COpMeasureChunkMove*>(pLater.get());
    if (!pMove)
        return false;
    m_nNewPosition = pMove->m_nNewPosition;
    return true;
}

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CMeasureChunk* pChunk, CMeasure* pDestination)
    : CScoreAtomOperation(1)
{
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
    // This overload fills the separate destination arrays, leaving the operation's own path on the
    // source measure.
    SetMeasurePath(pDestination, m_destinationIds, m_destinationPointers);
    m_bDestinationLive = pDestination != nullptr;
}

// Both paths must forget their pointers together. The ids remain, so the next Do can look
// everything up again.
void COpMeasureChunkChangeMeasure::ResetTarget()
{
    CScoreAtomOperation::ResetTarget();
    m_bDestinationLive = false;
    m_destinationPointers.fill(nullptr);
}

bool COpMeasureChunkChangeMeasure::Do()
{
    if (!EnsureResolved())
        return false;
    // Apart from a first run with a live destination, the measure is looked up from its ids,
    // because the earlier pointer may no longer be valid.
    if (!m_bDestinationLive) {
        m_destinationPointers.fill(nullptr);
        if (!Resolve(GetScoreRoot(), m_destinationIds, m_destinationPointers))
            return false;
    }
    // The flag is cleared before the checks below, so a run that fails also makes the next one
    // resolve the destination anew.
    m_bDestinationLive = false;
    CMeasureChunk* pChunk = Target<CMeasureChunk>(LEVEL_CHUNK);
    auto* pDestination = dynamic_cast<CMeasure*>(m_destinationPointers[LEVEL_MEASURE]);
    CMeasure* pSource = pChunk ? pChunk->GetMeasure() : nullptr;
    if (!pChunk || !pDestination || !pSource)
        return false;
    // This test must precede the id lookup, which would find the chunk itself in its own measure
    // and report a clash.
    if (pSource == pDestination)
        return true;
    // A chunk already holding the id in the destination would make two objects of one id.
    if (pDestination->FindChunk(pChunk->GetObjectId()))
        return false;
    // The chunk is taken out without being destroyed, since the same object is attached to the
    // destination next.
    pChunk->Detach(pSource, false, nullptr);
    // If the destination refuses the chunk, it goes back to its source, so that it is not left
    // outside every measure.
    if (!pChunk->Attach(pDestination)) {
        pChunk->Attach(pSource);
        return false;
    }
    // A clef that changes measure changes the clef in force for the events of both measures, as a
    // load of the saved file would find it.
    if (pChunk->AsClef()) {
        CStaff* pFrom = pSource->GetStaff();
        CStaff* pTo = pDestination->GetStaff();
        if (pFrom)
            pFrom->RelinkClefs();
        // A move within one staff relinks that staff once; a move between staves relinks both.
        if (pTo && pTo != pFrom)
            pTo->RelinkClefs();
    }
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkChangeMeasure::CreateInverse() const
{
    std::unique_ptr<COpMeasureChunkChangeMeasure> pInverse(new COpMeasureChunkChangeMeasure());
    CopyPathTo(*pInverse);
    // After Do the chunk lives in the destination, so the inverse looks for it there. For chunk 9
    // moved from measure path 1-2-3-4 to 1-5-3-6, the inverse has the path 1-5-3-6-9 and the
    // destination 1-2-3-4.
    TPathIds own = m_destinationIds;
    own[LEVEL_CHUNK] = m_ids[LEVEL_CHUNK];
    pInverse->SetPathIds(own);
    TPathIds destination = m_ids;
    // A destination names a measure only, so the chunk level and those below it are cleared.
    for (int nLevel = LEVEL_CHUNK; nLevel < LEVEL_COUNT; ++nLevel)
        destination[nLevel] = 0;
    // Only ids are handed over. The live flag stays false in the inverse, so its first Do resolves
    // the destination too.
    pInverse->m_destinationIds = destination;
    return pInverse;
}

// --- Value changes -------------------------------------------------------------------------------

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* pChunk, const CString& strText)
    : CScoreAtomOperation(1)
    , m_strNew(strText)
    , m_strOld(pChunk ? pChunk->GetUncommonName() : CString())
{
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
}

bool COpMeasureChunkSetUncommonName::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasureChunk* pChunk = Target<CMeasureChunk>(LEVEL_CHUNK);
    if (!pChunk)
        return false;
    // The old name was copied by the constructor, so it is still available for the inverse after
    // this overwrites it.
    pChunk->SetUncommonNameDirect(m_strNew);
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkSetUncommonName::CreateInverse() const
{
    std::unique_ptr<COpMeasureChunkSetUncommonName> pInverse(new COpMeasureChunkSetUncommonName());
    CopyPathTo(*pInverse);
    // Swapping both texts, not just setting the new one, lets the inverse build its own inverse
    // and so redo the change.
    pInverse->m_strNew = m_strOld;
    pInverse->m_strOld = m_strNew;
    return pInverse;
}

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* pChunk, int nPitch)
    : CScoreAtomOperation(1)
    , m_nNewPitch(nPitch)
    , m_nOldPitch(pChunk ? pChunk->GetPitch() : 0)
{
    // The merge kind differs from that of horizontal moves, which keeps the two sorts of change
    // apart.
    SetMergeKind(MERGE_BASE_PITCH);
    SetPathEntry(LEVEL_CHUNK, pChunk);
    SetMeasurePath(pChunk ? pChunk->GetMeasure() : nullptr);
}

bool COpMeasureChunkSimplePosPitch::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = Target<CMeasureSimplePosChunk>(LEVEL_CHUNK);
    if (!pChunk)
        return false;
    pChunk->SetPitchDirect(m_nNewPitch);
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkSimplePosPitch::CreateInverse() const
{
    std::unique_ptr<COpMeasureChunkSimplePosPitch> pInverse(new COpMeasureChunkSimplePosPitch());
    CopyPathTo(*pInverse);
    // The merge kind is passed on by hand here, beside the path, so the inverse carries the same
    // one.
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nNewPitch = m_nOldPitch;
    pInverse->m_nOldPitch = m_nNewPitch;
    return pInverse;
}

// The later change must start from the pitch this one sets: 0 to 4 accepts 4 to 6 but not 5 to 6.
bool COpMeasureChunkSimplePosPitch::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpMeasureChunkSimplePosPitch*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_nOldPitch == m_nNewPitch;
}

// The old pitch stays that of the first change, so undoing a merged run returns to where the run
// began.
bool COpMeasureChunkSimplePosPitch::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPitch = dynamic_cast<const COpMeasureChunkSimplePosPitch*>(pLater.get());
    if (!pPitch)
        return false;
    m_nNewPitch = pPitch->m_nNewPitch;
    return true;
}

// --- Hiding --------------------------------------------------------------------------------------

COpHideChunk::COpHideChunk(CChunk* pChunk, bool bHidden)
    : CScoreAtomOperation(1)
    , m_bOld(pChunk && pChunk->IsHidden())
    , m_bNew(bHidden)
{
    // The path needs a measure, which is obtained here through CMeasureChunk. For another sort of
    // chunk both the entry and the measure are null.
    auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk);
    SetPathEntry(LEVEL_CHUNK, pMeasureChunk);
    SetMeasurePath(pMeasureChunk ? pMeasureChunk->GetMeasure() : nullptr);
}

bool COpHideChunk::Do()
{
    if (!EnsureResolved())
        return false;
    CChunk* pChunk = Target<CChunk>(LEVEL_CHUNK);
    if (!pChunk)
        return false;
    pChunk->SetHidden(m_bNew);
    return true;
}

std::unique_ptr<COperation> COpHideChunk::CreateInverse() const
{
    std::unique_ptr<COpHideChunk> pInverse(new COpHideChunk());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* pChunk, bool bHidden)
    : CScoreAtomOperation(2)
    , m_bOld(pChunk && pChunk->IsHidden())
    , m_bNew(bHidden)
{
    // A stem or rest reaches its measure through its vertical event, so the event fills the chunk
    // level and the stem or rest the level below.
    CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    SetPathEntry(LEVEL_SUBCHUNK, pChunk);
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
}

bool COpHideDurationChunk::Do()
{
    if (!EnsureResolved())
        return false;
    CChunk* pChunk = Target<CChunk>(LEVEL_SUBCHUNK);
    if (!pChunk)
        return false;
    pChunk->SetHidden(m_bNew);
    return true;
}

std::unique_ptr<COperation> COpHideDurationChunk::CreateInverse() const
{
    std::unique_ptr<COpHideDurationChunk> pInverse(new COpHideDurationChunk());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

COpHideJumpSymbol::COpHideJumpSymbol(CJumpChunk* pJump, bool bHidden)
    : CScoreAtomOperation(0)
    , m_bOld(pJump && pJump->IsHidden())
    , m_bNew(bHidden)
{
    // The path runs from the jump through its barline to the part, with no measure involved.
    CBarlineChunk* pBarline = pJump ? pJump->GetBarline() : nullptr;
    SetPathEntry(LEVEL_SUBCHUNK, pJump);
    SetPathEntry(LEVEL_CHUNK, pBarline);
    SetPartPath(pBarline ? pBarline->GetPart() : nullptr);
}

bool COpHideJumpSymbol::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pPart = Target<CPart>(LEVEL_PART);
    // Barline and jump are looked up by id on each run; only the part comes from the resolved
    // pointers. A missing link makes the following ones null, so one test of the jump covers them
    // all.
    CBarlineChunk* pBarline = pPart ? pPart->FindBarline(m_ids[LEVEL_CHUNK]) : nullptr;
    CJumpChunk* pJump = pBarline ? pBarline->FindJump(m_ids[LEVEL_SUBCHUNK]) : nullptr;
    if (!pJump)
        return false;
    pJump->SetHidden(m_bNew);
    return true;
}

std::unique_ptr<COperation> COpHideJumpSymbol::CreateInverse() const
{
    std::unique_ptr<COpHideJumpSymbol> pInverse(new COpHideJumpSymbol());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* pKeySignature, bool bHidden)
    : CScoreAtomOperation(1)
    , m_bNew(bHidden)
    , m_bOld(pKeySignature && pKeySignature->IsHidden())
{
    SetPathEntry(LEVEL_CHUNK, pKeySignature);
    // One measure is enough to reach the key signature. The flag is stored in the key signature
    // itself, so the change holds for its other users as well.
    SetMeasurePath(pKeySignature ? pKeySignature->GetFirstUser() : nullptr);
}

bool COpHideKeySignature::Do()
{
    // The measure holds its key signature beside its chunk list: it is found through the measure
    // rather than by a chunk lookup.
    if (!m_bResolved) {
        TPathIds measurePath = m_ids;
        // The chunk id is cleared in a copy, so that resolving stops at the measure. The original
        // in m_ids is still needed for the comparison below.
        measurePath[LEVEL_CHUNK] = 0;
        m_bResolved = Resolve(GetScoreRoot(), measurePath, m_pointers);
        auto* pMeasure = dynamic_cast<CMeasure*>(m_pointers[LEVEL_MEASURE]);
        CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignature() : nullptr;
        // If the measure now holds a different key signature, null is stored and Do fails instead
        // of hiding the wrong one.
        m_pointers[LEVEL_CHUNK] = pKey && pKey->GetObjectId() == m_ids[LEVEL_CHUNK] ? pKey : nullptr;
    }
    auto* pKey = Target<CKeySignatureChunk>(LEVEL_CHUNK);
    // Both tests are needed, because the path can resolve while the key signature is missing or
    // has another id.
    if (!m_bResolved || !pKey)
        return false;
    pKey->SetHidden(m_bNew);
    return true;
}

std::unique_ptr<COperation> COpHideKeySignature::CreateInverse() const
{
    std::unique_ptr<COpHideKeySignature> pInverse(new COpHideKeySignature());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

COpHideTimeSignature::COpHideTimeSignature(CSystem* pSystem, bool bHidden)
    : CScoreAtomOperation(0)
    , m_bOld(pSystem && pSystem->GetTimeSignature() && pSystem->GetTimeSignature()->IsHidden())
    , m_bNew(bHidden)
{
    SetSystemPath(pSystem, true);
}

// A null time signature, or one no system uses, passes a null system on. The emptiness test must
// come before front(), which is undefined on an empty container.
COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* pTimeSignature, bool bHidden)
    : COpHideTimeSignature(pTimeSignature && !pTimeSignature->GetSystems().empty()
            ? pTimeSignature->GetSystems().front()
            : nullptr,
        bHidden)
{
}

bool COpHideTimeSignature::Do()
{
    if (!EnsureResolved())
        return false;
    CSystem* pSystem = Target<CSystem>(LEVEL_SYSTEM);
    // No id of the time signature is kept, so the change applies to whichever one the system has
    // at the time of the run.
    CTimeSignatureChunk* pTime = pSystem ? pSystem->GetTimeSignature() : nullptr;
    if (!pTime)
        return false;
    pTime->SetHidden(m_bNew);
    return true;
}

std::unique_ptr<COperation> COpHideTimeSignature::CreateInverse() const
{
    std::unique_ptr<COpHideTimeSignature> pInverse(new COpHideTimeSignature());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

// The old state is the negated visible flag: a visible measure gives false, so the inverse of
// hiding it shows it again. A null measure also gives false.
COpHideMeasure::COpHideMeasure(CMeasure* pMeasure, bool bHidden)
    : CScoreAtomOperation(0)
    , m_bOld(pMeasure && !pMeasure->IsVisible())
    , m_bNew(bHidden)
{
    SetMeasurePath(pMeasure);
}

bool COpHideMeasure::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = Target<CMeasure>(LEVEL_MEASURE);
    return pMeasure && pMeasure->SetHiddenDirect(m_bNew);
}

std::unique_ptr<COperation> COpHideMeasure::CreateInverse() const
{
    std::unique_ptr<COpHideMeasure> pInverse(new COpHideMeasure());
    CopyPathTo(*pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

} // namespace qm
