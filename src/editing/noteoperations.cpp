/*
 * Inserts, deletes, changes and moves the note heads of a stem as undoable steps. Each Do finds
 * its target by ids, tells tablature from staff notes by casting, and changes the live object;
 * CreateInverse builds the opposite step on the matching path. Some inverses need what the last Do
 * recorded, the instrument whose fixed channel was claimed or the index a tablature note had, so
 * they are complete only when made after Do.
 */
#include "editing/noteoperations.h"

#include "editing/durationchunkoperations.h"
#include "midi/model/midi.h"
#include "score/model/scoredocument.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

namespace qm {

namespace {

void NoteOpsSetPath(CScoreAtomOperation& operation, CNoteBaseChunk* pNote)
{
    SetDurationChunkPath(operation, pNote ? pNote->GetHolder() : nullptr);
    operation.SetPathEntry(CScoreAtomOperation::LEVEL_SUBSUBCHUNK, pNote);
}

// The fixed channels of the document's MIDI data as it is now; none without a document.
IMidiFixedChannels* NoteOpsChannels(IScoreDocument* pDocument)
{
    if (!pDocument)
        return nullptr;
    if (auto* pChannels = dynamic_cast<IMidiFixedChannels*>(pDocument))
        return pChannels;
    return pDocument->GetMidi();
}

} // namespace

// The channel is claimed only once the note exists, because the choice depends on the note.
// pInstrumentId is written only when there are channels, so the caller sets it to 0 beforehand.
CNoteChunk* InsertNoteDirect(CStemChunk* pStem, DWORD id, IMidiFixedChannels* pChannels, DWORD* pInstrumentId)
{
    // One id names one object: a note of that id on the stem already makes no second.
    if (!pStem || id == 0 || pStem->FindChild(id))
        return nullptr;
    CNoteChunk* pNote = pStem->CreateNote(id);
    if (pNote && pChannels) {
        const DWORD instrumentId = pChannels->ClaimFixedChannel(*pNote);
        if (pInstrumentId)
            *pInstrumentId = instrumentId;
    }
    return pNote;
}

void DeleteNoteDirect(CNoteChunk* pNote, IMidiFixedChannels* pChannels, DWORD instrumentId)
{
    if (!pNote)
        return;
    // Id 0 means that the insertion claimed nothing, so there is no flag to clear.
    if (pChannels && instrumentId != 0)
        pChannels->ReleaseFixedChannel(instrumentId);
    delete pNote;
}

// --- Insertion and deletion ----------------------------------------------------------------------

COpNoteIns::COpNoteIns(CDurationChunk* pStem, DWORD id)
    : CScoreAtomOperation(2)
{
    SetDurationChunkPath(*this, pStem);
    // The note does not exist yet: depth 2 ends the lookup at the stem, and this id only names the
    // note Do will create.
    SetPathId(LEVEL_SUBSUBCHUNK, id);
}

COpNoteIns::COpNoteIns(const CScoreAtomOperation& path, IScoreDocument* pDocument, int nIndex)
    : CScoreAtomOperation(2)
    , m_pDocument(pDocument)
    , m_nIndex(nIndex)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

void COpNoteIns::Attach(IScoreDocument* pDocument)
{
    CScoreAtomOperation::Attach(pDocument);
    if (pDocument)
        m_pDocument = pDocument;
}

bool COpNoteIns::Do()
{
    if (!EnsureResolved())
        return false;
    const DWORD id = GetPathId(LEVEL_SUBSUBCHUNK);
    // A tablature note claims no fixed channel here, but its index matters: one deleted from index
    // 2 is created at index 2 again.
    if (auto* pTabStem = Target<CTabulatureStemChunk>(LEVEL_SUBCHUNK))
        return pTabStem->CreateNote(id, m_nIndex) != nullptr;
    auto* pStem = Target<CStemChunk>(LEVEL_SUBCHUNK);
    if (!pStem)
        return false;
    if (id == 0 || pStem->FindChild(id))
        return false;
    // Cleared first, as InsertNoteDirect leaves it alone without channels and a redo would
    // otherwise keep the id of an earlier run.
    m_instrumentId = 0;
    InsertNoteDirect(pStem, id, NoteOpsChannels(m_pDocument), &m_instrumentId);
    return true;
}

std::unique_ptr<COperation> COpNoteIns::CreateInverse() const
{
    // An inverse made before Do would carry instrument 0, and the claimed flag would stay set
    // after undo.
    return std::make_unique<COpNoteDel>(*this, m_pDocument, m_instrumentId);
}

COpNoteDel::COpNoteDel(CNoteBaseChunk* pNote)
    : CScoreAtomOperation(3)
{
    NoteOpsSetPath(*this, pNote);
}

COpNoteDel::COpNoteDel(const CScoreAtomOperation& path, IScoreDocument* pDocument, DWORD instrumentId)
    : CScoreAtomOperation(3)
    , m_pDocument(pDocument)
    , m_instrumentId(instrumentId)
{
    SetPathIds(path.GetPathIds());
    SetScoreRoot(path.GetScoreRoot());
}

void COpNoteDel::Attach(IScoreDocument* pDocument)
{
    CScoreAtomOperation::Attach(pDocument);
    if (pDocument)
        m_pDocument = pDocument;
}

bool COpNoteDel::Do()
{
    if (!EnsureResolved())
        return false;
    if (auto* pTabNote = Target<CTabulatureNoteChunk>(LEVEL_SUBSUBCHUNK)) {
        // The index has to be read while the note is still in its stem; CreateInverse hands it to
        // the insertion.
        m_nIndex = pTabNote->GetStem() ? pTabNote->GetStem()->IndexOfNote(pTabNote) : -1;
        delete pTabNote;
        return true;
    }
    auto* pNote = Target<CNoteChunk>(LEVEL_SUBSUBCHUNK);
    if (!pNote)
        return false;
    DeleteNoteDirect(pNote, NoteOpsChannels(m_pDocument), m_instrumentId);
    return true;
}

std::unique_ptr<COperation> COpNoteDel::CreateInverse() const
{
    // The remembered instrument passes from an insertion to its inverse only.
    return std::make_unique<COpNoteIns>(*this, m_pDocument, m_nIndex);
}

// --- Parameters ----------------------------------------------------------------------------------

COpNoteParam::COpNoteParam(CNoteBaseChunk* pNote, int nIndex, int nValue)
    : CScoreAtomOperation(3)
    , m_nNew(nValue)
    , m_nOld(pNote ? pNote->GetParam(nIndex) : 0)
    , m_nIndex(nIndex)
{
    // The old value was read from the note in the initializers, so the operation has to be built
    // before the parameter changes.
    SetMergeKind(MERGE_NOTE_PARAM);
    NoteOpsSetPath(*this, pNote);
}

bool COpNoteParam::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pNote = Target<CNoteBaseChunk>(LEVEL_SUBSUBCHUNK);
    if (!pNote)
        return false;
    pNote->SetParam(m_nIndex, m_nNew);
    return true;
}

std::unique_ptr<COperation> COpNoteParam::CreateInverse() const
{
    std::unique_ptr<COpNoteParam> pInverse(new COpNoteParam());
    CopyPathTo(*pInverse);
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpNoteParam::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpNoteParam*>(&later);
    // The later change must start where this one ends: 60 to 62 followed by 62 to 65 merges, 61 to
    // 65 does not.
    return pLater && ContinuesFrom(later) && pLater->m_nIndex == m_nIndex && pLater->m_nOld == m_nNew;
}

bool COpNoteParam::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pParam = dynamic_cast<const COpNoteParam*>(pLater.get());
    if (!pParam)
        return false;
    // The old value stays. After 60 to 62 and 62 to 65 this holds 60 to 65, so one undo returns to
    // 60.
    m_nNew = pParam->m_nNew;
    return true;
}

// --- Moving a head to another stem ---------------------------------------------------------------

COpNoteHeadChgStem::COpNoteHeadChgStem(CNoteChunk* pNote, CStemChunk* pDestination)
    : CScoreAtomOperation(3)
{
    SetPaths(pNote, pDestination);
}

COpNoteHeadChgStem::COpNoteHeadChgStem(CTabulatureNoteChunk* pNote, CTabulatureStemChunk* pDestination)
    : CScoreAtomOperation(3)
{
    SetPaths(pNote, pDestination);
}

void COpNoteHeadChgStem::SetPaths(CNoteBaseChunk* pNote, CDurationChunk* pDestination)
{
    NoteOpsSetPath(*this, pNote);
    CVerticalEventChunk* pEvent = pDestination ? pDestination->GetVerticalEvent() : nullptr;
    // These pointers are dropped on return; only the ids of the destination are kept.
    TPathPointers pointers {};
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr, m_destinationIds, pointers);
    SetPathEntry(m_destinationIds, pointers, LEVEL_CHUNK, pEvent);
    SetPathEntry(m_destinationIds, pointers, LEVEL_SUBCHUNK, pDestination);
}

bool COpNoteHeadChgStem::Do()
{
    if (!EnsureResolved())
        return false;
    TPathPointers destination {};
    // Level 6 of the destination ids is 0, so the lookup ends at the stem although the depth is 3.
    if (!Resolve(GetScoreRoot(), m_destinationIds, destination))
        return false;
    auto* pDestination = dynamic_cast<CDurationChunk*>(destination[LEVEL_SUBCHUNK]);
    if (auto* pTabNote = Target<CTabulatureNoteChunk>(LEVEL_SUBSUBCHUNK)) {
        // Read before the move, which takes the note out of this stem.
        const int nFrom = pTabNote->GetStem() ? pTabNote->GetStem()->IndexOfNote(pTabNote) : -1;
        if (!pTabNote->ChangeStemDirect(pDestination, m_nTabIndex))
            return false;
        m_nTabFromIndex = nFrom;
        return true;
    }
    auto* pNote = Target<CNoteChunk>(LEVEL_SUBSUBCHUNK);
    if (!pNote || !Target<CStemChunk>(LEVEL_SUBCHUNK))
        return false;
    return pNote->ChangeStemDirect(pDestination);
}

std::unique_ptr<COperation> COpNoteHeadChgStem::CreateInverse() const
{
    std::unique_ptr<COpNoteHeadChgStem> pInverse(new COpNoteHeadChgStem());
    CopyPathTo(*pInverse);
    TPathIds own = m_destinationIds;
    // After the move the note lives under the destination stem, so the inverse path is that stem's
    // levels plus the note's own id.
    own[LEVEL_SUBSUBCHUNK] = m_ids[LEVEL_SUBSUBCHUNK];
    pInverse->SetPathIds(own);
    TPathIds destination = m_ids;
    destination[LEVEL_SUBSUBCHUNK] = 0;
    pInverse->m_destinationIds = destination;
    // A tablature note that left index 2 goes back to index 2.
    pInverse->m_nTabIndex = m_nTabFromIndex;
    return pInverse;
}

} // namespace qm
