/*
 * Joins two notes with a glissando line, drawn in pieces by segments, and hands the same notes to
 * a MIDI glissando. The data object owns the MIDI object and keeps the note list, the segment list
 * and the insets at both heads. Adding or removing a note updates the list first, then the MIDI
 * object, then rebuilds and lays out the segments. Each segment finds the notes and insets through
 * its data when it draws, so a segment without data draws nothing.
 */
#include "score/symbols/glisschunk.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midinotegroup.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <memory>

namespace qm {

const DWORD CGlissChunkData::TAG = MakeZAVTag("gli-");
const DWORD CGlissChunk::TAG = MakeZAVTag("gli~");

// Only the data is registered for creation by tag; the segments come from RebuildSegments, which
// works from the two notes.
QM_REGISTER_SCORE_CLASSES(CGlissChunkData)
{
    registry.Register(
        CGlissChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CGlissChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kGlissIdsDelete = 44080;
// The nominal vertical band of a glissando's drawn objects.
constexpr int kGlissBandBottom = 0x801000;
constexpr int kGlissBandTop = 0x801100;

} // namespace

// --- Segment -------------------------------------------------------------------------------------

CGlissChunk::CGlissChunk(CGlissChunkData* pData, DWORD id)
    : TSpannerSegment(TAG, pData, id)
{
}

// The extents are relative to the measure, so its x is added: with the measure at 1000 and extents
// 40 to 300 the object spans 1040 to 1300, with 1040 as reference x.
void CGlissChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices)
{
    if (!GetData())
        return;
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, nXOffset + GetFromX(), kGlissBandBottom, nXOffset + GetToX(), kGlissBandTop,
        nXOffset + GetFromX());
    indices.push_back(nIndex);
}

void CGlissChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int /*nFlags*/, int /*nExtra*/)
{
    const auto* pData = dynamic_cast<const CGlissChunkData*>(GetData());
    const CNoteChunk* pStart = pData ? pData->GetStartNote() : nullptr;
    const CNoteChunk* pEnd = pData ? pData->GetEndNote() : nullptr;
    if (!pStart || !pEnd || !pDrawnObject)
        return;
    // Every piece passes the ends of the whole line and its own L and R as the last arguments.
    // Taking the length before from L leads back to the line's start, adding the length after to R
    // leads on to its end. With spacing 8, inset 1.3, L 500 and 200 before, the line starts at 10
    // - 200 + 500 = 310, left of this piece. A head with code 5 gives the height 5 * 256 - 256 =
    // 1024.
    const int L = pDrawnObject->GetLeft();
    const int R = pDrawnObject->GetRight();
    const int s = pDrawnObject->GetStaffSpacing();
    // One step below each head, so the line leaves and reaches the heads' lower halves.
    painter.DrawGliss(int(s * pData->GetStartInset()) - GetRawLengthBefore() + L,
        pStart->GetCode() * 256 - 256, GetRawLengthAfter() + R - int(s * pData->GetEndInset()),
        pEnd->GetCode() * 256 - 256, L, R);
}

// --- Data ----------------------------------------------------------------------------------------

CGlissChunkData::CGlissChunkData(DWORD id)
    : CLongChunkData(TAG, id)
    , m_pMidi(std::make_unique<CMidiGlissando>())
{
    m_pMidi->SetData(this);
}

// The segments are not deleted here but hold a pointer to this data, so each must drop it before
// the memory goes.
CGlissChunkData::~CGlissChunkData()
{
    m_pMidi->RemoveAllNotes();
    for (CGlissChunk* pSegment : m_segments)
        pSegment->ForgetData();
}

void CGlissChunkData::PrepareLinks()
{
    CLongChunkData::PrepareLinks();
    SizeLinkRow(ROW_BOUND, 2);
}

// The base part comes first, then the notes, in the order WriteBody writes them.
void CGlissChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    m_notes.Read(reader, *this);
}

void CGlissChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    m_notes.Write(writer);
}

void CGlissChunkData::AttachChild(CScoreObject* pObject)
{
    // The note list is offered the object first; what it does not take goes to the base.
    if (!m_notes.Attach(pObject, *this))
        CLongChunkData::AttachChild(pObject);
}

DWORD CGlissChunkData::GetNoteId(int nIndex) const
{
    return m_notes.GetId(nIndex);
}

CNoteChunk* CGlissChunkData::GetNote(int nIndex) const
{
    return m_notes.Get(nIndex);
}

// A refused note changes nothing. AddMember passes null for a chunk that is not a note, so the
// list has to refuse null before the note is dereferenced below.
bool CGlissChunkData::AddNote(CNoteChunk* pNote)
{
    if (!m_notes.Add(pNote))
        return false;
    m_pMidi->AddNote(pNote->GetMidiNote());
    // The line has anchors exactly while both notes are there.
    RebuildSegments();
    return true;
}

bool CGlissChunkData::RemoveNote(const CNoteChunk* pNote)
{
    if (!m_notes.Remove(pNote))
        return false;
    m_pMidi->RemoveNote(pNote->GetMidiNote());
    RebuildSegments();
    return true;
}

// Unlike RemoveNote, this leaves the segments as they are and reports nothing; null skips the MIDI
// step.
void CGlissChunkData::ForgetNote(const CNoteChunk* pNote)
{
    m_notes.Forget(pNote);
    if (pNote)
        m_pMidi->RemoveNote(pNote->GetMidiNote());
}

// Emptying the group first keeps a note from being entered twice. The measures are invalidated
// last, when the group holds its new notes.
void CGlissChunkData::UpdateMidi()
{
    m_pMidi->RemoveAllNotes();
    for (const CNoteChunk* pNote : { GetStartNote(), GetEndNote() }) {
        if (pNote)
            m_pMidi->AddNote(pNote->GetMidiNote());
    }
    m_pMidi->InvalidateMeasures();
}

// The start note decides: when it is selected, both notes and the data are marked, while a
// selected end note alone marks nothing. The result comes from IsMarked, which reads the notes'
// marks and not the data's own, so it is false while the end note is absent.
bool CGlissChunkData::UpdateMarked()
{
    CLongChunkData::SetMarked(false);
    CNoteChunk* pStart = GetStartNote();
    if (pStart && pStart->IsSelected()) {
        pStart->SetMarked(true);
        if (CNoteChunk* pEnd = GetEndNote())
            pEnd->SetMarked(true);
        CLongChunkData::SetMarked(true);
    }
    return IsMarked();
}

bool CGlissChunkData::IsMarked() const
{
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    return pStart && pEnd && pStart->IsMarked() && pEnd->IsMarked();
}

void CGlissChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
    int /*nExtra*/, int /*nOffset*/)
{
    // Without a paste map nothing is copied, as the copy's notes are looked up from the two
    // original ids.
    if (pPasteMap)
        PasteNoteSpannerCopy(
            *this, pStaff, pTransaction, *pPasteMap, GetNoteId(NOTE_START), GetNoteId(NOTE_END));
}

bool CGlissChunkData::AddMember(CChunk* pMember)
{
    return AddNote(dynamic_cast<CNoteChunk*>(pMember));
}

bool CGlissChunkData::RemoveMember(CChunk* pMember)
{
    return RemoveNote(dynamic_cast<CNoteChunk*>(pMember));
}

void CGlissChunkData::RebuildSegments()
{
    // A note not yet set is passed on as its measure too, so this also runs after the first of two
    // notes is added. The layout must follow, since it works on the new list.
    RebuildNoteSpannerSegments(
        this, m_segments, CSpannerNotes::MeasureOf(GetStartNote()), CSpannerNotes::MeasureOf(GetEndNote()));
    LayoutSegments();
}

void CGlissChunkData::LayoutSegments()
{
    // Without segments the previous total length and insets stay.
    if (m_segments.empty())
        return;
    const CNoteChunk* pStart = GetStartNote();
    const CNoteChunk* pEnd = GetEndNote();
    const int nTotal = LayoutNoteSpannerExtents(m_segments, pStart, pEnd);
    // The total is kept at 1 or more, even when both heads share one x.
    m_nTotalLength = std::max(nTotal, 1);
    // A head left of its stem lies before the stem's x; the line keeps clear of both heads.
    m_dStartInset = pStart && pStart->GetSide() == 1 ? 0.3 : 1.3;
    // The end mirrors the start: side 1 gives 1.3 here but 0.3 there. An absent note counts as the
    // other side.
    m_dEndInset = pEnd && pEnd->GetSide() == 1 ? 1.3 : 0.3;
}

// Only the list entry goes; the segment is not deleted and the others are not laid out again.
void CGlissChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
}

bool CGlissChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    // Without recording, the notes are released directly, the end first, and each removal rebuilds
    // the segments. Nothing touches the object after DeleteLongChunkDirect.
    if (!pTransaction || !pTransaction->IsRecording()) {
        RemoveNote(GetEndNote());
        RemoveNote(GetStartNote());
        return DeleteLongChunkDirect(this);
    }
    CEditGroup group(pTransaction, kGlissIdsDelete);
    // Both pointers are taken before the loop starts, so detaching the end note cannot change
    // which start note is handled. The deletion comes after both, so undoing in reverse brings the
    // data back before its notes are joined to it again.
    for (CNoteChunk* pNote : { GetEndNote(), GetStartNote() }) {
        if (pNote)
            pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(this, pNote));
    }
    return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
}

// Appends to the caller's list and keeps what is already in it.
void CGlissChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_segments.begin(), m_segments.end());
}

CLongChunk* CGlissChunkData::GetFirstSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.front();
}

CLongChunk* CGlissChunkData::GetLastSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.back();
}

void CGlissChunkData::Recreate(CEditTransaction* pTransaction)
{
    RecreateNoteSpanner(*this, GetStartNote(), GetEndNote(), pTransaction);
}

} // namespace qm
