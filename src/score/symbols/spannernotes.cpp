/*
 * Keeps a spanner's two end notes and the notes' links back to it in step, so that each change of
 * a slot is paired with a change on the note. Set is the central path: Add, Remove and Attach
 * choose a slot and go through it, and it calls LinkNote for the note leaving and the note
 * arriving. Reading takes two stages, since Read stores bare ids and Attach later swaps them for
 * note pointers as objects are offered. The free functions at the end work on the spanner's data
 * through the transaction, moving, deleting or copying it.
 */
#include "score/symbols/spannernotes.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/longchunkdata.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/glisschunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tiechunk.h"

#include <memory>

namespace qm {

CSpannerNotes::~CSpannerNotes()
{
    // Each slot is emptied before its note is told, so a call back into this object during
    // unlinking finds nothing left to clear. LinkNote asks the owner for its tag, so the owner
    // must still be able to answer here.
    for (int i = 0; i < 2; ++i) {
        if (CNoteChunk* pNote = m_notes[std::size_t(i)]) {
            m_notes[std::size_t(i)] = nullptr;
            LinkNote(pNote, i, false);
        }
    }
}

void CSpannerNotes::LinkNote(CNoteChunk* pNote, int nIndex, bool bLinked)
{
    // The start note holds the spanner as its outgoing one, the end note as its incoming one.
    const bool bIncoming = nIndex == END;
    // The tag decides which cast is valid; for an owner of any other kind no link is made on the
    // note. When unlinking, the note's link is cleared only if it still names this owner, so a
    // spanner that has since taken that side keeps it.
    if (m_pOwner->GetTag() == CTieChunkData::TAG) {
        auto* pTie = static_cast<CTieChunkData*>(m_pOwner);
        if (bLinked)
            pNote->SetTieLink(pTie, bIncoming);
        else if (pNote->GetTie(bIncoming ? 0 : 1) == pTie)
            pNote->SetTieLink(nullptr, bIncoming);
    } else if (m_pOwner->GetTag() == CGlissChunkData::TAG) {
        auto* pGliss = static_cast<CGlissChunkData*>(m_pOwner);
        if (bLinked)
            pNote->SetGlissandoLink(pGliss, bIncoming);
        else if (pNote->GetGlissando(bIncoming ? 0 : 1) == pGliss)
            pNote->SetGlissandoLink(nullptr, bIncoming);
    }
}

void CSpannerNotes::Read(CZAVReader& reader, CLongChunkData& data)
{
    for (int i = 0; i < 2; ++i)
        data.SetLinkId(CLongChunkData::ROW_BOUND, i, reader.ReadU32());
}

void CSpannerNotes::Write(CZAVWriter& writer) const
{
    for (const CNoteChunk* pNote : m_notes)
        writer.WriteObjectId(pNote ? pNote->GetObjectId() : 0);
}

bool CSpannerNotes::Attach(CScoreObject* pObject, const CLongChunkData& data)
{
    auto* pNote
        = pObject && pObject->GetTag() == CNoteChunk::TAG ? dynamic_cast<CNoteChunk*>(pObject) : nullptr;
    if (!pNote)
        return false;
    // With ids 7 and 9 in the row, note 9 fills slot 1 and note 7 slot 0, in whichever order they
    // arrive. An id of 0 means no note, and a slot already filled is kept.
    for (int i = 0; i < 2; ++i) {
        const DWORD id = data.GetLinkId(CLongChunkData::ROW_BOUND, i);
        if (id != 0 && pNote->GetObjectId() == id && !m_notes[std::size_t(i)])
            Set(i, pNote);
    }
    // True even if neither id matched: the result says that the object was a note, not that it was
    // bound.
    return true;
}

DWORD CSpannerNotes::GetId(int nIndex) const
{
    if (nIndex < 0 || nIndex > 1)
        return 0;
    if (const CNoteChunk* pNote = m_notes[std::size_t(nIndex)])
        return pNote->GetObjectId();
    // The row may be absent or short, so both its existence and its length are checked before the
    // id is read.
    const int nRow = CLongChunkData::ROW_BOUND;
    return m_pOwner->GetLinkRowCount() > nRow && int(m_pOwner->GetLinkRow(nRow).size()) > nIndex
        ? m_pOwner->GetLinkId(nRow, nIndex)
        : 0;
}

CNoteChunk* CSpannerNotes::Get(int nIndex) const
{
    return nIndex == START || nIndex == END ? m_notes[std::size_t(nIndex)] : nullptr;
}

bool CSpannerNotes::Add(CNoteChunk* pNote)
{
    if (!pNote || m_notes[START] == pNote || m_notes[END] == pNote)
        return false;
    // With both ends held, a third note replaces the end; once the start has been removed, the
    // next note becomes the start.
    return Set(m_notes[START] ? END : START, pNote);
}

bool CSpannerNotes::Remove(const CNoteChunk* pNote)
{
    bool bRemoved = false;
    for (int i = 0; pNote && i < 2; ++i) {
        if (m_notes[std::size_t(i)] == pNote) {
            Set(i, nullptr);
            bRemoved = true;
        }
    }
    return bRemoved;
}

bool CSpannerNotes::Set(int nIndex, CNoteChunk* pNote)
{
    if (nIndex != START && nIndex != END)
        return false;
    CNoteChunk*& pSlot = m_notes[std::size_t(nIndex)];
    if (pSlot == pNote)
        return true;
    if (pNote && m_notes[std::size_t(1 - nIndex)] == pNote)
        return false;
    // The old note is released before the new one is stored, and the slot always changes before
    // LinkNote runs, so the note never sees a stale slot. A null pNote just empties the slot.
    if (CNoteChunk* pOld = pSlot) {
        pSlot = nullptr;
        LinkNote(pOld, nIndex, false);
    }
    if (pNote) {
        pSlot = pNote;
        LinkNote(pNote, nIndex, true);
    }
    return true;
}

void CSpannerNotes::Forget(const CNoteChunk* pNote)
{
    // LinkNote is deliberately not called, as the note is already dropping its side.
    for (CNoteChunk*& pSlot : m_notes) {
        if (pSlot == pNote)
            pSlot = nullptr;
    }
}

CMeasure* CSpannerNotes::MeasureOf(const CNoteChunk* pNote)
{
    const CStemChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    return pStem ? pStem->GetMeasure() : nullptr;
}

int CSpannerNotes::XOf(const CNoteChunk* pNote)
{
    const CVerticalEventChunk* pEvent = pNote ? pNote->GetVerticalEvent() : nullptr;
    return pEvent ? pEvent->GetX() : 0;
}

void RecreateNoteSpanner(
    CLongChunkData& data, const CNoteChunk* pStart, const CNoteChunk* pEnd, CEditTransaction* pTransaction)
{
    RecreateMemberSpanner(
        data, CSpannerNotes::MeasureOf(pStart), CSpannerNotes::MeasureOf(pEnd), pTransaction);
}

void RecreateMemberSpanner(
    CLongChunkData& data, const CMeasure* pFirst, const CMeasure* pLast, CEditTransaction* pTransaction)
{
    // A note without a stem gives a null measure, which leaves the spanner untouched.
    if (!pTransaction || !pFirst || !pLast)
        return;
    CStaff* pStaff = pFirst->GetStaff();
    if (pStaff != pLast->GetStaff()) {
        // Nothing may use data after this call, hence the immediate return.
        data.Delete(pTransaction, 0);
        return;
    }
    if (pStaff && pStaff != data.GetStaff())
        pTransaction->Execute(std::make_unique<COpLongChunkChangeStaff>(&data, pStaff));
}

CLongChunkData* PasteNoteSpannerCopy(const CLongChunkData& data, CStaff* pStaff,
    CEditTransaction* pTransaction, const CPasteAssociationsMap& pasteMap, DWORD startNoteId, DWORD endNoteId)
{
    if (!pStaff || !pTransaction)
        return nullptr;
    // The id is reserved first because the command returns no object; the new data is then looked
    // up on the staff by it.
    const DWORD id = pTransaction->NewObjectId();
    pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, data.GetTag(), id, 0));
    CLongChunkData* pCopy = pStaff->FindLongChunkData(id);
    if (!pCopy)
        return nullptr;
    // Start comes before end, the order in which Add fills its slots. The copy is returned even if
    // one or both notes had no counterpart.
    for (DWORD noteId : { startNoteId, endNoteId }) {
        auto* pNote = dynamic_cast<CChunk*>(noteId ? pasteMap.FindPastedObject(noteId) : nullptr);
        if (pNote)
            pCopy->Associate(pTransaction, pNote);
    }
    return pCopy;
}

} // namespace qm
