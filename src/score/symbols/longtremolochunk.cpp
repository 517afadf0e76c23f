/*
 * Keeps a tremolo between two stems: one data object holds both stems, the stroke count and a MIDI
 * note group, and per-measure segments draw it. Stem and tremolo point at each other, so joining,
 * leaving and destruction update both sides. A new or copied tremolo gets its stems through
 * association, a loaded one through the ids that reading leaves in the bound row. Segments must be
 * rebuilt before they are laid out, and layout stores the length and stem end heights that drawing
 * reads. Changes of stems or strokes also reach the MIDI group.
 */
#include "score/symbols/longtremolochunk.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/spannernotes.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>

namespace qm {

const DWORD CLongTremoloChunkData::TAG = MakeZAVTag("tre-");
const DWORD CLongTremoloChunk::TAG = MakeZAVTag("tre~");

QM_REGISTER_SCORE_CLASSES(CLongTremoloChunkData)
{
    // The data alone gets a factory here; segments are made by RebuildSegments, which can hand
    // them their data.
    registry.Register(
        CLongTremoloChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CLongTremoloChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

// Every segment's drawn object gets this same vertical band. It does not follow the stems; the
// real height of the strokes goes to the painter in Draw.
constexpr int kTremoloBandBottom = 0x800F00;
constexpr int kTremoloBandTop = 0x801000;

// No transaction counts as not recording, so Delete then takes its direct path.
bool TremoloRecords(const CEditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

CMeasure* TremoloStemMeasure(const CStemChunk* pStem)
{
    return pStem ? pStem->GetMeasure() : nullptr;
}

} // namespace

// --- Segment -------------------------------------------------------------------------------------

CLongTremoloChunk::CLongTremoloChunk(CLongTremoloChunkData* pData, DWORD id)
    : TSpannerSegment(TAG, pData, id)
{
}

// Each segment hands the painter the measurements of the whole tremolo plus its own left and
// right, so the parts in several measures form one figure. The whole figure's start is found by
// going back from the left edge: with L at 500 and 300 of length before this segment, it is 200.
void CLongTremoloChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    const auto* pData = dynamic_cast<const CLongTremoloChunkData*>(GetData());
    if (!pData || !pDrawnObject)
        return;
    // The first stem decides the direction and the second stands in when it is missing; with
    // neither, the painter is told the stem is not down.
    const CStemChunk* pDirection = pData->GetFirstStem() ? pData->GetFirstStem() : pData->GetSecondStem();
    const int L = pDrawnObject->GetLeft();
    painter.PushObjectColor(nFlags | (pData->IsSelected() ? 1 : 0), pData->GetVoice(), 0);
    painter.DrawLongTremolo(pData->GetStrokes(), pData->GetTotalLength(),
        pData->GetSecondEndY() - pData->GetFirstEndY(), L - GetRawLengthBefore(), L, pDrawnObject->GetRight(),
        pData->GetFirstEndY(), pDirection && pDirection->IsStemDown());
    painter.PopColors(1);
}

void CLongTremoloChunk::PlaceDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices)
{
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, nXOffset + GetFromX(), kTremoloBandBottom, nXOffset + GetToX(),
        kTremoloBandTop, nXOffset + GetFromX());
    indices.push_back(nIndex);
}

// --- Data ----------------------------------------------------------------------------------------

CLongTremoloChunkData::CLongTremoloChunkData(DWORD id, int /*nValue*/)
    : CLongChunkData(TAG, id)
    , m_pMidi(std::make_unique<CMidiAltTremolo>())
{
    // The stroke value passed to the constructor is ignored, so a count has to be set as a
    // property afterwards.
    m_pMidi->SetData(this);
}

// Stems and segments can outlive the data, so both are made to drop their pointers to it.
CLongTremoloChunkData::~CLongTremoloChunkData()
{
    for (CStemChunk*& pStem : m_stems) {
        // The stem may point at another tremolo by now; that link must stay.
        if (pStem && pStem->GetLongTremolo() == this)
            pStem->SetLongTremoloLink(nullptr);
        pStem = nullptr;
    }
    for (CLongTremoloChunk* pSegment : m_segments)
        pSegment->ForgetData();
}

// The data goes into the staff of the first stem. Returns null without a transaction, without a
// second stem, or when the first stem has no measure or staff.
CLongTremoloChunkData* CLongTremoloChunkData::Create(
    CEditTransaction* pTransaction, CStemChunk* pFirst, CStemChunk* pSecond)
{
    CMeasure* pMeasure = TremoloStemMeasure(pFirst);
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pTransaction || !pStaff || !pSecond)
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    if (TremoloRecords(pTransaction)) {
        pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, 0));
        // The operation does not hand back the object, so it is looked up by the id reserved
        // above.
        auto* pData = dynamic_cast<CLongTremoloChunkData*>(pStaff->FindLongChunkData(id));
        if (!pData)
            return nullptr;
        // The order matters: AssociateStem fills the first free place, so the first stem must join
        // first.
        pData->Associate(pTransaction, pFirst);
        pData->Associate(pTransaction, pSecond);
        return pData;
    }
    if (!CreateLongChunkDataDirect(pStaff, TAG, id, 0))
        return nullptr;
    auto* pData = dynamic_cast<CLongTremoloChunkData*>(pStaff->FindLongChunkData(id));
    if (pData) {
        pData->Associate(pTransaction, pFirst);
        pData->Associate(pTransaction, pSecond);
    }
    return pData;
}

void CLongTremoloChunkData::PrepareLinks()
{
    CLongChunkData::PrepareLinks();
    SizeLinkRow(ROW_BOUND, 2);
}

// The order must match WriteBody: both stem ids, then one byte of strokes. The ids wait in the
// bound row until AttachChild meets the stems.
void CLongTremoloChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    SizeLinkRow(ROW_BOUND, 2);
    SetLinkId(ROW_BOUND, STEM_FIRST, reader.ReadU32());
    SetLinkId(ROW_BOUND, STEM_SECOND, reader.ReadU32());
    m_nStrokes = reader.ReadU8();
}

void CLongTremoloChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    // A tremolo that lost a stem writes 0 for it; loading drops it as incomplete.
    for (const CStemChunk* pStem : m_stems)
        writer.WriteObjectId(pStem ? pStem->GetObjectId() : 0);
    // One byte is stored, so only counts from 0 to 255 survive saving.
    writer.Write(DWORD(m_nStrokes & 0xFF), 1);
}

void CLongTremoloChunkData::AttachChild(CScoreObject* pObject)
{
    auto* pStem = dynamic_cast<CStemChunk*>(pObject);
    if (pStem && pStem->GetTag() == CStemChunk::TAG) {
        for (int i : { STEM_FIRST, STEM_SECOND }) {
            // A stem another tremolo holds already is not taken: this one stays incomplete.
            if (!m_stems[std::size_t(i)] && GetLinkId(ROW_BOUND, i) == pStem->GetObjectId()
                && std::find(m_stems.begin(), m_stems.end(), pStem) == m_stems.end()
                && (!pStem->GetLongTremolo() || pStem->GetLongTremolo() == this)) {
                m_stems[std::size_t(i)] = pStem;
                pStem->SetLongTremoloLink(this);
                return;
            }
        }
        // A stem that matches neither place ends here and is not offered to the base class.
        return;
    }
    CLongChunkData::AttachChild(pObject);
}

// Both stems must be marked; a tremolo lacking one never counts as marked.
bool CLongTremoloChunkData::IsMarked() const
{
    return m_stems[0] && m_stems[1] && m_stems[0]->IsMarked() && m_stems[1]->IsMarked();
}

// One hidden or missing stem hides the whole tremolo. The null tests come first because the later
// ones use the stems.
bool CLongTremoloChunkData::IsHidden() const
{
    return !m_stems[0] || !m_stems[1] || m_stems[0]->IsHidden() || m_stems[1]->IsHidden();
}

void CLongTremoloChunkData::RebuildSegments()
{
    CMeasure* pFirst = IsComplete() ? TremoloStemMeasure(m_stems[0]) : nullptr;
    CMeasure* pLast = IsComplete() ? TremoloStemMeasure(m_stems[1]) : nullptr;
    CScore* pScore = GetScore();
    RebuildSpannerSegments(m_segments, pFirst, pLast, [this, pScore](CMeasure* /*pMeasure*/) {
        // Without a score there is no id counter, and the segment takes the data's own id.
        DWORD* pCounter = pScore ? pScore->GetIdCounter() : nullptr;
        return new CLongTremoloChunk(this, pCounter ? NextObjectId(*pCounter) : GetObjectId());
    });
}

// Positions are local to each measure. With stems at 600 in a bar 1000 wide and at 200 in the
// next, the segments run from 600 to 1000 and from 0 to 200. Within one measure the same segment
// is first and last and runs from stem to stem.
void CLongTremoloChunkData::LayoutSegments()
{
    if (m_segments.empty() || !IsComplete())
        return;
    const int nTotal = LayoutSpannerSegmentExtents(m_segments, [this](CLongTremoloChunk* pSegment) {
        const CMeasure* pMeasure = pSegment->GetMeasure();
        const int nFrom = pSegment == m_segments.front() ? m_stems[0]->GetX() : 0;
        const int nTo = pSegment == m_segments.back() ? m_stems[1]->GetX()
            : pMeasure                                ? pMeasure->GetBarWidth()
                                                      : 0;
        return std::make_pair(nFrom, nTo);
    });
    // Stems at the same x would give no length; the stored length is kept at 1 or more.
    m_nTotalLength = std::max(nTotal, 1);
    // The free end of a stem is its bottom when it points down and its top when it points up.
    const auto endY
        = [](const CStemChunk* pStem) { return pStem->IsStemDown() ? pStem->GetBottom() : pStem->GetTop(); };
    m_nFirstEndY = endY(m_stems[0]);
    m_nSecondEndY = endY(m_stems[1]);
}

void CLongTremoloChunkData::OnSegmentRemoved(CLongChunk* pSegment)
{
    m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
}

void CLongTremoloChunkData::CollectSegments(std::vector<CLongChunk*>& segments) const
{
    segments.insert(segments.end(), m_segments.begin(), m_segments.end());
}

CLongChunk* CLongTremoloChunkData::GetFirstSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.front();
}

CLongChunk* CLongTremoloChunkData::GetLastSegment() const
{
    return m_segments.empty() ? nullptr : m_segments.back();
}

bool CLongTremoloChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    // Creation carries no stroke count, so the count is changed as a property of its own while the
    // data still exists.
    ChangeProperty(pTransaction, PROPERTY_STROKES, 1);
    // The second stem leaves first. Undo runs backwards, so the first stem rejoins first and takes
    // the first free place again; the other order would swap the two. The list holds copies of the
    // pointers, so emptying the places does not disturb the loop.
    for (CStemChunk* pStem : { m_stems[1], m_stems[0] }) {
        if (!pStem)
            continue;
        if (TremoloRecords(pTransaction))
            pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(this, pStem));
        else
            DeassociateStem(pStem);
    }
    if (TremoloRecords(pTransaction))
        return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
    DeleteLongChunkDirect(this);
    return false;
}

int CLongTremoloChunkData::GetProperty(int nIndex) const
{
    return nIndex == PROPERTY_STROKES ? m_nStrokes : CLongChunkData::GetProperty(nIndex);
}

void CLongTremoloChunkData::SetPropertyDirect(int nIndex, int nValue)
{
    // Goes through SetStrokes so that the MIDI side is refreshed along with the value.
    if (nIndex == PROPERTY_STROKES)
        SetStrokes(nValue);
    else
        CLongChunkData::SetPropertyDirect(nIndex, nValue);
}

// The first stem present gives the voice; -1 means there is none.
int CLongTremoloChunkData::GetVoice() const
{
    for (const CStemChunk* pStem : m_stems) {
        if (pStem)
            return pStem->GetVoice();
    }
    return -1;
}

void CLongTremoloChunkData::UpdateStaff(CEditTransaction* pTransaction)
{
    if (IsComplete())
        RecreateMemberSpanner(
            *this, TremoloStemMeasure(m_stems[0]), TremoloStemMeasure(m_stems[1]), pTransaction);
}

bool CLongTremoloChunkData::AddMember(CChunk* pMember)
{
    return AssociateStem(dynamic_cast<CStemChunk*>(pMember));
}

bool CLongTremoloChunkData::RemoveMember(CChunk* pMember)
{
    return DeassociateStem(dynamic_cast<CStemChunk*>(pMember));
}

void CLongTremoloChunkData::CollectMembers(std::vector<CChunk*>& members) const
{
    for (CStemChunk* pStem : m_stems) {
        if (pStem)
            members.push_back(pStem);
    }
}

// The stems must be pasted already, because the copy finds its own through the paste map by the
// source stems' ids. A stem that was not pasted is skipped, leaving the copy incomplete.
void CLongTremoloChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction,
    CPasteAssociationsMap* pPasteMap, int /*nExtra*/, int /*nOffset*/)
{
    if (!pPasteMap || !pStaff || !pTransaction)
        return;
    const DWORD firstId = m_stems[0] ? m_stems[0]->GetObjectId() : 0;
    const DWORD secondId = m_stems[1] ? m_stems[1]->GetObjectId() : 0;
    const DWORD id = pTransaction->NewObjectId();
    pTransaction->Execute(std::make_unique<COpLongChunkCreate>(pStaff, TAG, id, 0));
    auto* pCopy = dynamic_cast<CLongTremoloChunkData*>(pStaff->FindLongChunkData(id));
    if (!pCopy)
        return;
    pCopy->ChangeProperty(pTransaction, PROPERTY_STROKES, m_nStrokes);
    for (DWORD stemId : { firstId, secondId }) {
        auto* pStem = dynamic_cast<CStemChunk*>(stemId ? pPasteMap->FindPastedObject(stemId) : nullptr);
        if (!pStem)
            continue;
        pCopy->Associate(pTransaction, pStem);
    }
}

void CLongTremoloChunkData::AddLastNoteToGroup(CStemChunk* pStem)
{
    // A chord contributes just its last note to the group, and a stem without notes adds nothing.
    if (CNoteChunk* pNote = pStem->GetLastNote())
        m_pMidi->AddNote(pNote->GetMidiNote());
}

// Builds the group anew from the present stems. An incomplete tremolo leaves it empty, but the
// measures are invalidated either way.
void CLongTremoloChunkData::UpdateMidi()
{
    m_pMidi->RemoveAllNotes();
    if (IsComplete()) {
        AddLastNoteToGroup(m_stems[0]);
        AddLastNoteToGroup(m_stems[1]);
    }
    m_pMidi->InvalidateMeasures();
}

// Refuses null, a stem already held and a third stem. A place that was emptied is filled again, so
// a newcomer can become the first stem while the second stays.
bool CLongTremoloChunkData::AssociateStem(CStemChunk* pStem)
{
    if (!pStem || std::find(m_stems.begin(), m_stems.end(), pStem) != m_stems.end())
        return false;
    CStemChunk*& pPlace = !m_stems[0] ? m_stems[0] : m_stems[1];
    if (pPlace)
        return false;
    pPlace = pStem;
    pStem->SetLongTremoloLink(this);
    AddLastNoteToGroup(pStem);
    const CMeasure* pMeasure = pStem->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidi->OnMeasureChanged(pMidiMeasure);
    return true;
}

bool CLongTremoloChunkData::DeassociateStem(CStemChunk* pStem)
{
    // Null is ruled out before the search, since it would match an empty place.
    const auto it = pStem ? std::find(m_stems.begin(), m_stems.end(), pStem) : m_stems.end();
    if (it == m_stems.end())
        return false;
    *it = nullptr;
    if (pStem->GetLongTremolo() == this)
        pStem->SetLongTremoloLink(nullptr);
    // All the stem's notes are taken out, not just the last, because another note may have been
    // last when the stem joined.
    for (CNoteChunk* pNote : pStem->GetNotes())
        m_pMidi->RemoveNote(pNote->GetMidiNote());
    const CMeasure* pMeasure = pStem->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidi->OnMeasureChanged(pMidiMeasure);
    return true;
}

// Unlike DeassociateStem, this leaves the stem's own link alone and reports no measure change. The
// stem's notes are still read, so it must be called before they go.
void CLongTremoloChunkData::ForgetStem(const CStemChunk* pStem)
{
    for (CStemChunk*& pPlace : m_stems) {
        if (pPlace == pStem) {
            for (CNoteChunk* pNote : pPlace->GetNotes())
                m_pMidi->RemoveNote(pNote->GetMidiNote());
            pPlace = nullptr;
        }
    }
}

// Any stem other than the first gets the first as its answer, even one that does not belong here.
CStemChunk* CLongTremoloChunkData::GetOtherStem(const CStemChunk* pStem) const
{
    return pStem == m_stems[0] ? m_stems[1] : m_stems[0];
}

void CLongTremoloChunkData::SetStrokes(int nStrokes)
{
    m_nStrokes = nStrokes;
    // The new count is stored first, then the measures are invalidated, and only then is the MIDI
    // flushed.
    m_pMidi->InvalidateMeasures();
    FlushMidi();
}

} // namespace qm
