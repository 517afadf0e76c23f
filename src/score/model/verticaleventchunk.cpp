/*
 * Implements a vertical event, the column of a measure that owns the voice chunks sounding
 * together and their arpeggio, and the visitor that stands in for it in the measure of the staff
 * above or below. Chunks enter and leave the voice slots through AttachVoiceChunk and
 * DetachVoiceChunk, which end in VoicesChanged to rearrange the event and recalculate the
 * measure's times. SetPosition takes along spanner ends, the events joined by the arpeggio, and
 * their visitors. Visitors are made on demand, forward their work to the host and are not written
 * to the score; host and visitor clear their pointers to each other when one of them is destroyed.
 */
#include "score/model/verticaleventchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/verticaleventoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/zavstaff.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "score/model/lineslottable.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qm {

const DWORD CVerticalEventChunk::TAG = MakeZAVTag("vert");
const DWORD CVisitingVe::TAG = MakeZAVTag("vis~");

QM_REGISTER_SCORE_CLASSES(CVerticalEventChunk)
{
    // Visitors need no entry here, since their Write puts nothing into the file.
    registry.Register(
        CVerticalEventChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CVerticalEventChunk>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_MEASURE_CHUNK);
}

namespace {

const DWORD kVertStemTag = MakeZAVTag("stem");
const DWORD kVertRestTag = MakeZAVTag("rest");
const DWORD kVertTabStemTag = MakeZAVTag("tstm");
const DWORD kVertArpeggioTag = MakeZAVTag("arpg");

// Undo groups "Delete vertical event" and "Set lyric".
constexpr UINT kVertIdsDeleteEvent = 44044;
constexpr UINT kVertIdsSetLyric = 44129;

// Palette tools an event answers in note-entry mode.
constexpr int kVertToolRitardando = 16526;
constexpr int kVertToolAccelerando = 16527;
constexpr int kVertToolDecelerando = 16552;
constexpr int kVertToolLyric = 16530;
// The grace tools lie inside the note range, 16404 to 16406 within 16400 to 16408, so AcceptsTool
// picks the range by the kind of the event.
constexpr int kVertToolFirstNote = 16400;
constexpr int kVertToolLastNote = 16408;
constexpr int kVertToolFirstGraceNote = 16404;
constexpr int kVertToolLastGraceNote = 16406;
constexpr int kVertToolFirstRest = 16422;
constexpr int kVertToolLastRest = 16430;

// Placement values 18 steps above and 10 steps below the reference step.
constexpr int kVertPlacementAbove = 0x801200;
// With 0x800000 as the reference and 0x100 for a step, 18 steps up give 0x801200 and 10 steps down
// give 0x7FF600.
constexpr int kVertPlacementBelow = 0x7FF600;

// Positions are worked out in 64 bits and brought back here, so INT_MAX + 1 becomes INT_MAX and
// does not wrap to a negative value.
int VertClampToInt(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT_MIN, INT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CVeBaseChunk

CVeBaseChunk::CVeBaseChunk(DWORD tag, DWORD id)
    : CMeasureChunk(tag, id)
{
}

CVeBaseChunk::~CVeBaseChunk()
{
    // The clef keeps a list of its events; without this it would be left with a pointer to a
    // destroyed one.
    SetClefContext(nullptr);
}

// Keeps both directions of the link in step: the event leaves the list of the old clef before it
// enters that of the new one. The early return keeps it from being entered twice in the same list.
// Null removes the link.
void CVeBaseChunk::SetClefContext(CClefChunk* pClef)
{
    if (pClef == m_pClefContext)
        return;
    if (m_pClefContext)
        m_pClefContext->RemoveEvent(this);
    m_pClefContext = pClef;
    if (pClef)
        pClef->AddEvent(this);
}

// The result is not null: the clef set by context comes first, then the clef at the start of the
// measure, then the shared default clef.
const CClefChunk* CVeBaseChunk::GetClef() const
{
    if (m_pClefContext)
        return m_pClefContext;
    if (GetMeasure() && GetMeasure()->GetStartClef())
        return GetMeasure()->GetStartClef();
    return &CClefChunk::GetDefaultClef();
}

void CVeBaseChunk::ApplyAccidentalState(
    const CVerticalEventChunk& host, int nStaffKind, CAccidentalState& state)
{
    // The state runs through the measure from event to event. The copies taken before and after
    // the voices let a later query be answered without running through the measure again.
    m_before = state;
    for (int i = 0; i < CVerticalEventChunk::VOICE_COUNT; ++i) {
        if (CDurationChunk* pVoice = host.GetVoice(i))
            pVoice->ApplyAccidentals(state, nStaffKind);
    }
    // A second pass, because the voices share one state: finishing starts after the last of them
    // has been applied, not in between.
    m_after = state;
    for (int i = 0; i < CVerticalEventChunk::VOICE_COUNT; ++i) {
        if (CDurationChunk* pVoice = host.GetVoice(i))
            pVoice->FinishAccidentals(nStaffKind);
    }
}

// ---------------------------------------------------------------------------------------------
// CVerticalEventChunk: construction, record and links

CVerticalEventChunk::CVerticalEventChunk(DWORD id)
    : CVeBaseChunk(TAG, id)
{
}

// Cuts the links from outside first and deletes the owned chunks afterwards, so that nothing
// called on the way finds a half-destroyed event. Voices and arpeggio are owned; spanners,
// visitors and the dynamic context are just told to forget the event.
CVerticalEventChunk::~CVerticalEventChunk()
{
    SetDynamicContext(nullptr);
    // Runs over a copy, since a spanner that drops the event may call RemoveTempoSpanner and so
    // change the list during the loop.
    for (CTempoChunkData* pSpanner : std::vector<CTempoChunkData*>(m_tempoSpanners))
        pSpanner->RemoveVerticalEvent(this);
    m_tempoSpanners.clear();
    // A visitor lives in another measure and may outlast the host. Once it has forgotten the host,
    // its destructor does not call back into this object.
    for (CVisitingVe* pVisitor : { m_pVisitorAbove, m_pVisitorBelow }) {
        if (pVisitor)
            pVisitor->ForgetHost();
    }
    m_pVisitorAbove = nullptr;
    m_pVisitorBelow = nullptr;
    for (CDurationChunk*& pVoice : m_voices) {
        // The slot is emptied and the chunk's link to the event cut before the delete, so a call
        // back from its destructor finds neither.
        CDurationChunk* pChunk = pVoice;
        pVoice = nullptr;
        if (pChunk) {
            pChunk->ForgetVerticalEvent(this);
            delete pChunk;
        }
    }
    delete m_pArpeggio;
    m_pArpeggio = nullptr;
    // The slot table may have put this event down for later arranging; the entry must not survive
    // the event.
    CLineSlotTable::ForgetDeferredEvent(this);
}

// The event does not own the spanner. Null and a spanner already listed are ignored, so one call
// of RemoveTempoSpanner is enough to undo this.
void CVerticalEventChunk::AddTempoSpanner(CTempoChunkData* pSpanner)
{
    if (pSpanner
        && std::find(m_tempoSpanners.begin(), m_tempoSpanners.end(), pSpanner) == m_tempoSpanners.end())
        m_tempoSpanners.push_back(pSpanner);
}

void CVerticalEventChunk::RemoveTempoSpanner(CTempoChunkData* pSpanner)
{
    m_tempoSpanners.erase(
        std::remove(m_tempoSpanners.begin(), m_tempoSpanners.end(), pSpanner), m_tempoSpanners.end());
}

void CVerticalEventChunk::DescribeLinkRows(TLinkRowShape& shape) const
{
    CMeasureChunk::DescribeLinkRows(shape);
    // One place for each voice slot and one more for the arpeggio.
    shape.SizeRow(LINK_ROW_MEMBERS, VOICE_COUNT + 1);
}

void CVerticalEventChunk::Read(CZAVReader& reader)
{
    CMeasureChunk::Read(reader);
    const int nGraceKind = reader.ReadU8();
    // An unknown grace kind turns the event into an ordinary one and leaves a warning; reading
    // goes on.
    m_nGraceKind = nGraceKind <= 2 ? nGraceKind : 0;
    if (m_nGraceKind != nGraceKind)
        qCWarning(lcScoreModel) << "vert" << GetObjectId() << ": grace kind" << nGraceKind << "out of range";
    // The upper bound is included: the id after those of the voices belongs to the arpeggio. The
    // ids are just noted here, and the chunks themselves arrive later through AttachChild.
    for (int i = 0; i <= VOICE_COUNT; ++i)
        SetVoiceId(reader.ReadU32(), i);
    m_lyrics.clear();
    const int nCount = reader.ReadU8();
    if (!reader.RequireCount(nCount, 1))
        return;
    for (int i = 0; i < nCount; ++i) {
        CLyric lyric;
        if (!lyric.Read(reader))
            return;
        m_lyrics.push_back(lyric);
    }
}

// Connects a chunk read from the file with the slot whose id Read has noted. Arpeggio and voice
// chunks are handled here and other kinds go to the base class. A chunk whose id no free slot
// names is left unattached.
void CVerticalEventChunk::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD tag = pObject->GetTag();
    const DWORD id = pObject->GetObjectId();
    if (tag == kVertArpeggioTag) {
        // Accepted when the id is the one noted and no arpeggio is held yet, so a second one
        // cannot push out the first.
        if (id == GetLinkId(LINK_ROW_MEMBERS, LINK_ARPEGGIO) && !m_pArpeggio) {
            if (auto* pArpeggio = LinkCast<CChunk>(pObject))
                m_pArpeggio = pArpeggio;
        }
        return;
    }
    if (tag != kVertStemTag && tag != kVertRestTag && tag != kVertTabStemTag) {
        CMeasureChunk::AttachChild(pObject);
        return;
    }
    auto* pChunk = LinkCast<CDurationChunk>(pObject);
    if (!pChunk || HoldsVoiceChunk(pChunk))
        return;
    if (pChunk->GetVerticalEvent() && pChunk->GetVerticalEvent() != this) {
        qCWarning(lcScoreModel) << "vert" << GetObjectId() << ": voice chunk" << id
                                << "belongs to another vertical event";
        return;
    }
    // One slot only: a chunk named twice would be owned twice.
    for (int i = 0; i < VOICE_COUNT; ++i) {
        if (GetLinkId(LINK_ROW_MEMBERS, i) != id || m_voices[std::size_t(i)])
            continue;
        // The file's layout order stands, 0 included (a stem-down chord of voice 0): setting
        // the voice would turn 0 into voice + 1 and the score read back would differ from the
        // one saved.
        const int nLayoutOrder = pChunk->GetParam(CDurationChunk::PARAM_LAYOUT_ORDER);
        // The voice has to be known before attaching, as it names the slot the chunk is meant for.
        pChunk->SetVoiceDirect(i);
        pChunk->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, nLayoutOrder);
        if (!pChunk->AttachToVerticalEvent(this))
            qCWarning(lcScoreModel) << "vert" << GetObjectId() << ": slot" << i << "refused chunk" << id;
        return;
    }
}

void CVerticalEventChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureChunk::WriteBody(writer, bMarkedOnly);
    // The run's size is fixed in advance: 1 byte for the grace kind, 4 for each voice id, 4 for
    // the arpeggio id and 1 for the lyric count, hence 6 + 4 for each slot. A field added below
    // must be added to this sum.
    CZAVFieldRun run(writer, 6 + 4 * int(m_voices.size()));
    run.Write(DWORD(m_nGraceKind), 1);
    for (CDurationChunk* pVoice : m_voices) {
        // A voice left out of a marked-only write gets id 0, so that the record does not name a
        // chunk that WriteTail leaves out. The two conditions must stay the same.
        const bool bWritten = pVoice && (!bMarkedOnly || pVoice->IsMarked());
        run.WriteObjectId(bWritten ? pVoice->GetObjectId() : 0);
    }
    run.WriteObjectId(m_pArpeggio ? m_pArpeggio->GetObjectId() : 0);
    // The count has one byte in the file, which limits the lines to 255.
    const std::size_t nCount = std::min<std::size_t>(m_lyrics.size(), 255);
    run.Write(DWORD(nCount), 1);
    run.End();
    for (std::size_t i = 0; i < nCount; ++i)
        m_lyrics[i].Write(writer);
}

// The chunks follow the event's own record, so on reading their ids are known before the chunks
// arrive.
void CVerticalEventChunk::WriteTail(CZAVWriter& writer, bool bMarkedOnly)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (!bMarkedOnly || pVoice->IsMarked()))
            pVoice->Write(writer, bMarkedOnly);
    }
    if (m_pArpeggio && (!bMarkedOnly || m_pArpeggio->IsMarked()))
        m_pArpeggio->Write(writer, bMarkedOnly);
}

void CVerticalEventChunk::CollectObjects(CScoreObjectList& objects)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->CollectObjects(objects);
    }
    if (m_pArpeggio)
        m_pArpeggio->CollectObjects(objects);
    // The event comes after its own parts in the list.
    objects.push_back(this);
}

bool CVerticalEventChunk::DropIfIncomplete(CScoreObjectList* pRemoved)
{
    // An event that still holds a voice, or that lies in no measure, is left alone. After a result
    // of true the caller must not use the event again, since Detach was told to destroy it.
    if (HasVoices() || !GetMeasure())
        return false;
    // The event's arpeggio is deleted with it: the caller must not visit it again.
    if (pRemoved && m_pArpeggio)
        m_pArpeggio->CollectObjects(*pRemoved);
    Detach(GetMeasure(), true, pRemoved);
    return true;
}

bool CVerticalEventChunk::Attach(CMeasure* pMeasure)
{
    // Skipped when the event is already in this measure, as its notes would otherwise be attached
    // to the same MIDI measure again.
    if (pMeasure && pMeasure != GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
            for (CDurationChunk* pVoice : m_voices) {
                if (pVoice)
                    pVoice->AttachMidiNotes(pMidiMeasure);
            }
        }
    }
    if (!CMeasureChunk::Attach(pMeasure))
        return false;
    // The new event takes part in the running clef and accidental state of the measure, so the
    // contexts are applied afresh.
    pMeasure->ApplyContext();
    return true;
}

bool CVerticalEventChunk::Detach(CMeasure* pMeasure, bool bDestroy, CScoreObjectList* pRemoved)
{
    if (!pMeasure || pMeasure != GetMeasure())
        return false;
    // The MIDI notes are taken out while the event still knows its measure; the base call at the
    // end breaks that link.
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
        for (CDurationChunk* pVoice : m_voices) {
            if (pVoice)
                pVoice->DetachMidiNotes(pMidiMeasure, bDestroy);
        }
    }
    // Has to come before the base call, which may destroy the voices. The caller uses the list to
    // pass over objects that are gone.
    if (pRemoved) {
        for (CDurationChunk* pVoice : m_voices) {
            if (pVoice)
                pVoice->CollectObjects(*pRemoved);
        }
    }
    // The visitors lie in measures of other staves, so removing the host from its own measure does
    // not reach them. The loop works on copies of the two pointers and is not disturbed when the
    // members are cleared on the way.
    for (CVisitingVe* pVisitor : { m_pVisitorAbove, m_pVisitorBelow }) {
        if (!pVisitor)
            continue;
        // Its destructor clears the pointer here.
        if (pVisitor->GetMeasure())
            pVisitor->Detach(pVisitor->GetMeasure(), true, nullptr);
        else
            delete pVisitor;
    }
    // With bDestroy set the object may be gone when this returns, so nothing may follow that uses
    // a member.
    return CMeasureChunk::Detach(pMeasure, bDestroy, pRemoved);
}

CChunk* CVerticalEventChunk::FindChild(DWORD id)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->GetObjectId() == id)
            return pVoice;
    }
    if (m_pArpeggio && m_pArpeggio->GetObjectId() == id)
        return m_pArpeggio;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Flags

void CVerticalEventChunk::Deselect()
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Deselect();
    }
    if (m_pArpeggio)
        m_pArpeggio->Deselect();
    CMeasureChunk::Deselect();
}

void CVerticalEventChunk::SetMarked(bool bMarked)
{
    CMeasureChunk::SetMarked(bMarked);
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->SetMarked(bMarked);
    }
    if (m_pArpeggio)
        m_pArpeggio->SetMarked(bMarked);
}

// Works the mark out from below: the event is marked when at least one voice is. The arpeggio
// brings its own mark up to date but does not count for the event.
bool CVerticalEventChunk::UpdateMarked()
{
    bool bMarked = false;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->UpdateMarked())
            bMarked = true;
    }
    if (m_pArpeggio)
        m_pArpeggio->UpdateMarked();
    // The base method is named on purpose, because the event's own SetMarked would pass the mark
    // down to the voices and overwrite what they have just worked out.
    CMeasureChunk::SetMarked(bMarked);
    return bMarked;
}

void CVerticalEventChunk::UnhighlightAll()
{
    Unhighlight();
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Unhighlight();
    }
    if (m_pArpeggio)
        m_pArpeggio->Unhighlight();
}

// Tag 0 stands for a chunk of whatever kind. The event's own selection and that of its arpeggio
// are not looked at.
bool CVerticalEventChunk::IsAnySelectedWithTag(DWORD tag) const
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->IsSelected() && (tag == 0 || pVoice->GetTag() == tag))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Tools and positions

bool CVerticalEventChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & 1)
        return false;
    if (modeFlags & 0x10) {
        if (nToolId == kVertToolRitardando || nToolId == kVertToolAccelerando
            || nToolId == kVertToolDecelerando)
            return true;
        // A lyric needs an event that is neither a grace event nor on an ossia staff.
        if (nToolId == kVertToolLyric) {
            const bool bOssia = GetMeasure() && GetMeasure()->IsOnOssiaStaff();
            return !IsGrace() && !bOssia;
        }
        // A further note or rest needs a free voice slot.
        const bool bRoom = CountVoices(false) < VOICE_COUNT;
        const bool bNote = IsGrace()
            ? (nToolId >= kVertToolFirstGraceNote && nToolId <= kVertToolLastGraceNote)
            : (nToolId >= kVertToolFirstNote && nToolId <= kVertToolLastNote);
        if (bNote)
            return bRoom;
        if (nToolId >= kVertToolFirstRest && nToolId <= kVertToolLastRest)
            return !IsGrace() && bRoom;
    }
    // A tool that no branch above has claimed is decided by the mode flags alone.
    return (modeFlags & (0x1000 | 0x2000)) != 0;
}

// Asks the event first and then the events joined to it by arpeggios, since SetPosition puts them
// all at the same place. The position is accepted when none of them objects.
bool CVerticalEventChunk::ValidatePosition(int nPosition, int* pnAdjusted) const
{
    int nSuggested = nPosition;
    const bool bAccepted = ValidateOwnPosition(nPosition, &nSuggested);
    const std::vector<CVerticalEventChunk*> chain = GetArpeggioChainEvents();
    bool bAgreed = true;
    if (!chain.empty()) {
        // If the event itself refuses, the others are asked about the position it suggests
        // instead, so that the suggestion suits the whole chain.
        const int nAsked = bAccepted ? nPosition : nSuggested;
        // Without a place for the suggestion and with a refusal already certain, the chain need
        // not be asked.
        if (bAccepted || pnAdjusted) {
            for (const CVerticalEventChunk* pEvent : chain) {
                if (!pEvent->ValidateOwnPosition(nAsked, nullptr)) {
                    bAgreed = false;
                    break;
                }
            }
        } else {
            bAgreed = false;
        }
    }
    // No common place was found, so the suggestion is to stay where the event is.
    if (!bAgreed)
        nSuggested = GetPosition();
    if (pnAdjusted)
        *pnAdjusted = nSuggested;
    return bAccepted && bAgreed;
}

// Walks from the event's own arpeggio to the left and then to the right, and collects the events
// it meets. The result holds neither this event nor an event twice, and it is empty when there is
// no arpeggio that can be linked.
std::vector<CVerticalEventChunk*> CVerticalEventChunk::GetArpeggioChainEvents() const
{
    std::vector<CVerticalEventChunk*> events;
    const auto* pOwn = dynamic_cast<const IEventArpeggio*>(m_pArpeggio);
    if (!pOwn)
        return events;
    // A chain that closes on itself is walked once.
    std::vector<const IEventArpeggio*> seen { pOwn };
    for (bool bRight : { false, true }) {
        for (const IEventArpeggio* pLink = bRight ? pOwn->GetRightNeighbour() : pOwn->GetLeftNeighbour();
             pLink; pLink = bRight ? pLink->GetRightNeighbour() : pLink->GetLeftNeighbour()) {
            if (std::find(seen.begin(), seen.end(), pLink) != seen.end())
                break;
            seen.push_back(pLink);
            CVerticalEventChunk* pEvent = pLink->GetEvent();
            if (pEvent && pEvent != this && std::find(events.begin(), events.end(), pEvent) == events.end())
                events.push_back(pEvent);
        }
    }
    return events;
}

// Checks a position against the neighbouring events and clefs of the measure and suggests the
// nearest place that keeps the distance. Example: with u = 16 the distance g is 20. Own
// accidentals of width 2 make gA 20 + 2 * 16 / 4 = 28, and a following event without accidentals
// leaves gB at 20. Between neighbours at 100 and 200 the limits are 128 and 180. From 150, a move
// to 190 is refused with 180 suggested, and a move to 110 is refused with 128 suggested.
bool CVerticalEventChunk::ValidateOwnPosition(int nPosition, int* pnAdjusted) const
{
    const CMeasure* pMeasure = GetMeasure();
    const std::int64_t u = pMeasure ? pMeasure->GetHeadWidthPosition() : 0;
    // A quarter more than the head width, and at least 1 so that two events do not share a
    // position when the width is 0.
    const std::int64_t g = std::max<std::int64_t>(1, u + u / 4);
    const std::int64_t nWidth = pMeasure ? pMeasure->GetWidth() : 0;
    const std::int64_t nCurrent = GetPosition();
    // Positions start at 1: a smaller one is refused, and 1 is then examined in its place.
    std::int64_t p = std::max(nPosition, 1);
    std::int64_t nSuggested = p;
    bool bAccepted = nPosition > 0;

    const auto* pPrevious
        = pMeasure ? dynamic_cast<const CVerticalEventChunk*>(pMeasure->GetPrevChunk(this, TAG)) : nullptr;
    const auto* pNext
        = pMeasure ? dynamic_cast<const CVerticalEventChunk*>(pMeasure->GetNextChunk(this, TAG)) : nullptr;
    // Accidentals stand left of the notes. The gap before this event therefore grows with its own
    // accidentals, and the gap after it with those of the next event.
    const std::int64_t gA = g + std::int64_t(GetAccidentalWidth()) * u / 4;
    const std::int64_t gB = g + (pNext ? std::int64_t(pNext->GetAccidentalWidth()) * u / 4 : 0);
    std::int64_t lo = pPrevious ? pPrevious->GetPosition() + gA : 0;
    std::int64_t hi = pNext ? pNext->GetPosition() - gB : nWidth;
    // The neighbours are too close to leave room between them; both limits then fall on the
    // present position.
    if (hi < lo)
        lo = hi = nCurrent;

    if (p > nCurrent) {
        if (pNext && pNext->GetPosition() - gB < p) {
            p = std::max(pNext->GetPosition() - gB, lo);
            nSuggested = p;
            bAccepted = false;
        }
        const CMeasureChunk* pClef = pMeasure ? pMeasure->GetNextChunk(this, CClefChunk::TAG) : nullptr;
        // A clef at position 0 sets no limit. The limit of another clef is not taken below the
        // present position, so a clef that is already too close does not push the event back.
        if (pClef && pClef->GetPosition() != 0 && pClef->GetPosition() - gB < p) {
            p = std::max(pClef->GetPosition() - gB, nCurrent);
            nSuggested = p;
            bAccepted = false;
        }
    }
    // Tested again and not as an else, because the block above can bring p below the present
    // position. An event at 190 with the next at 200 and gB = 20 that is asked for 195 gets p =
    // 180, which must now be checked against the previous event.
    if (p < nCurrent) {
        if (pPrevious && p < pPrevious->GetPosition() + gA) {
            p = std::min(hi, pPrevious->GetPosition() + gA);
            nSuggested = p;
            bAccepted = false;
        }
        const CMeasureChunk* pClef = pMeasure ? pMeasure->GetPrevChunk(this, CClefChunk::TAG) : nullptr;
        if (pClef && pClef->GetPosition() != 0 && p < gA + pClef->GetPosition()) {
            nSuggested = std::min(nCurrent, gA + pClef->GetPosition());
            bAccepted = false;
        }
    }
    if (pnAdjusted)
        *pnAdjusted = VertClampToInt(nSuggested);
    return bAccepted;
}

// The voices take data from the event's position, so they are refreshed after it has changed.
void CVerticalEventChunk::SetPositionDirect(int nPosition)
{
    CMeasureChunk::SetPositionDirect(nPosition);
    RefreshChildren();
}

void CVerticalEventChunk::RefreshChildren()
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->RefreshFromEvent();
    }
}

// The event passes its voices through for its own staff. Notes placed on a neighbouring staff are
// handled by the visitor there, with that measure's state.
void CVerticalEventChunk::UpdateAccidentalState(CAccidentalState& state)
{
    ApplyAccidentalState(*this, STAFF_OWN, state);
}

void CVerticalEventChunk::DrawStaffPart(CScorePainter& painter, int nStaffOffset, int nExtra)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->DrawStaffPart(painter, nStaffOffset, nExtra);
    }
}

void CVerticalEventChunk::CollectNotes(TNotePitchList& notes) const
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->CollectNotesWithPitches(notes);
    }
}

namespace {

// The tempo spanners of the event's staff whose first (last) vertical event is this one.
std::vector<CTempoChunkData*> VertTempoSpannersAt(const CVerticalEventChunk& event, bool bStart)
{
    // From the event's own list of tempo spanners over it, not from every spanner of the staff: each
    // moved event looks here. One its staff no longer holds (deleted, kept for undo) does not follow.
    std::vector<CTempoChunkData*> found;
    const CStaff* pStaff = event.GetStaff();
    if (!pStaff)
        return found;
    for (CTempoChunkData* pTempo : event.GetTempoSpanners()) {
        const std::vector<CVerticalEventChunk*>& events = pTempo->GetVerticalEvents();
        if (!events.empty() && (bStart ? events.front() : events.back()) == &event
            && pStaff->HoldsSpanner(pTempo))
            found.push_back(pTempo);
    }
    return found;
}

// A tempo spanner's start (end) follows its event into the measure and to the position when it
// lies in another measure or on the wrong side of the position; one of several segments follows
// it anyway unless bKeep holds it.
void VertMoveTempoSide(CEditTransaction* pTransaction, CMeasure* pMeasure, const CTempoChunkData& tempo,
    CMeasureChunk* pSide, int nPosition, bool bAnyMeasure, bool bStart, bool bKeep)
{
    // A side in another measure is left alone unless bAnyMeasure allows fetching it.
    if (!pMeasure || !pSide || (!bAnyMeasure && pSide->GetMeasure() != pMeasure))
        return;
    const bool bOtherMeasure = pSide->GetMeasure() != pMeasure;
    // Example for a start at 95: an event moved to 90 asks for 89, which lies before 95, so the
    // start moves. An event moved to 120 asks for 119, and the start of a spanner with one segment
    // stays at 95.
    const bool bWrongSide = bStart ? nPosition < pSide->GetPosition() : nPosition > pSide->GetPosition();
    std::vector<CLongChunk*> segments;
    tempo.CollectSegments(segments);
    if (!bOtherMeasure && !bWrongSide && (bKeep || segments.size() < 2))
        return;
    // The measure is changed first, because the position that follows is meant within the new
    // measure.
    if (bOtherMeasure)
        pSide->ChangeMeasure(pTransaction, pMeasure);
    pSide->SetPosition(pTransaction, nPosition);
}

} // namespace

void CVerticalEventChunk::MoveSpannerStarts(
    CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->MoveSpannerStarts(pTransaction, nPosition, bAnyMeasure, bKeep);
    }
    // Voices look after their own spanners; those of the tempo belong to the staff and are found
    // through the event.
    for (CTempoChunkData* pTempo : VertTempoSpannersAt(*this, true))
        VertMoveTempoSide(
            pTransaction, GetMeasure(), *pTempo, pTempo->GetStart(), nPosition, bAnyMeasure, true, bKeep);
}

void CVerticalEventChunk::MoveSpannerEnds(
    CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->MoveSpannerEnds(pTransaction, nPosition, bAnyMeasure, bKeep);
    }
    for (CTempoChunkData* pTempo : VertTempoSpannersAt(*this, false))
        VertMoveTempoSide(pTransaction, GetMeasure(), *pTempo, pTempo->CLongChunkData::GetEnd(), nPosition,
            bAnyMeasure, false, bKeep);
}

bool CVerticalEventChunk::SetPosition(CEditTransaction* pTransaction, int nPosition)
{
    // Starts stay before the event and ends after it.
    const std::int64_t nPosition64 = nPosition;
    // For a move to 100 the starts are asked for 99 and the ends for 101. Sides lying in other
    // measures are not touched, as bAnyMeasure is false. The clamp matters at the ends of the int
    // range.
    MoveSpannerStarts(pTransaction, VertClampToInt(nPosition64 - 1), false, false);
    MoveSpannerEnds(pTransaction, VertClampToInt(nPosition64 + 1), false, false);
    // Events joined by an arpeggio must stay in one vertical line, so they move together to the
    // same position.
    std::vector<CVerticalEventChunk*> events { this };
    for (CVerticalEventChunk* pEvent : GetArpeggioChainEvents())
        events.push_back(pEvent);
    bool bResult = true;
    for (CVerticalEventChunk* pEvent : events) {
        // The base method is called by name: the event's own SetPosition would collect the chain
        // again for each member and call itself without end. A failure is noted, but the remaining
        // events are still moved.
        if (!pEvent->CMeasureChunk::SetPosition(pTransaction, nPosition))
            bResult = false;
        // A visitor shares the position of its host, also in the measure of the neighbouring
        // staff.
        for (CVisitingVe* pVisitor : { pEvent->m_pVisitorAbove, pEvent->m_pVisitorBelow }) {
            if (pVisitor)
                pVisitor->SetPosition(pTransaction, nPosition);
        }
    }
    return bResult;
}

// ---------------------------------------------------------------------------------------------
// Layout and drawing

void CVerticalEventChunk::Layout(
    CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    if (!pDrawnObject)
        return;
    const int x = pDrawnObject->GetRefX();
    const int nFirst
        = RegisterChunkDrawing(pool, pDrawnObject->GetStaff(), x, kVertPlacementAbove, 2, this, 1);
    const int nSecond
        = RegisterChunkDrawing(pool, pDrawnObject->GetStaff(), x, kVertPlacementBelow, 2, this, 1);
    indices.push_back(nFirst);
    indices.push_back(nSecond);
    // The two entries stand for the same event, so the first is chained to the second.
    if (CChunkAnchor* pEntry = pool.Get(nFirst))
        pEntry->LinkChain(nSecond);
}

void CVerticalEventChunk::RegisterTablaturePlacement(
    CChunk* pChunk, CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    CZAVStaff* pStaff = pDrawnObject ? pDrawnObject->GetStaff() : nullptr;
    if (!pStaff || !pStaff->IsTablature())
        return;
    indices.push_back(RegisterChunkDrawing(pool, pStaff, 0, pStaff->GetTablatureValue(), 1, pChunk, 8));
}

void CVerticalEventChunk::Draw(CScorePainter& painter, CDrawnObject* /*pDrawnObject*/, int nFlags, int nExtra)
{
    if (nExtra == 0)
        return;
    // Flag 2 brings flag 4 with it for the voices: 2 is passed on as 6, and 1 stays 1.
    const int nVoiceFlags = (nFlags & 2) ? (nFlags | 4) : nFlags;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Draw(painter, pVoice->GetDrawObject(), nVoiceFlags, nExtra);
    }
}

int CVerticalEventChunk::GetToolId(int /*nPaletteState*/) const
{
    return 0;
}

void CVerticalEventChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    // x .. x + 1 widened by 1 on each side, and at least one head wide.
    const int nLeft = VertClampToInt(std::int64_t(x) - 1);
    int nRight = VertClampToInt(std::int64_t(x) + 2);
    // For a unit width of 16 an ordinary event is at least 18 wide and a grace event 9. At x = 100
    // the left edge is 99 and the right edge 102, which is 3 wide, so the right edge of an
    // ordinary event moves to 99 + 18 = 117.
    const int nMinWidth = IsGrace() ? nUnitWidth * 9 / 16 : nUnitWidth * 9 / 8;
    if (std::int64_t(nRight) - nLeft < nMinWidth)
        nRight = VertClampToInt(std::int64_t(nLeft) + nMinWidth);
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    pObject->Set(this, nLeft, 0x1000000, nRight, 0x20FFFF00, x);
    const bool bShowHidden = (nExtra & 0x10000) != 0;
    for (CDurationChunk* pVoice : m_voices) {
        // Hidden voices are left out unless bit 0x10000 of nExtra asks for them.
        if (pVoice && (!pVoice->IsHidden() || bShowHidden))
            pVoice->BuildVoiceDrawnObject(pool, pObject, nUnitWidth, nExtra);
    }
    // The list receives the event's object and, below, that of the arpeggio. The voices build
    // theirs from pObject and are not entered here.
    indices.push_back(nIndex);
    // The arpeggio is drawn left of the chord, anchored at its right edge.
    int nArpLeft = 0;
    int nArpRight = 0;
    int nArpTop = 0;
    int nArpBottom = 0;
    const auto* pArpeggio = dynamic_cast<const IEventArpeggio*>(m_pArpeggio);
    if (pArpeggio && pArpeggio->PlaceDrawnObject(x, nUnitWidth, nArpLeft, nArpRight, nArpTop, nArpBottom)) {
        const int nArpIndex = pool.Allocate();
        pool.Get(nArpIndex)->Set(m_pArpeggio, nArpLeft, nArpTop, nArpRight, nArpBottom, nArpRight);
        indices.push_back(nArpIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Voice slots

bool CVerticalEventChunk::AttachVoiceChunk(CDurationChunk* pChunk, int& nIndex)
{
    if (!pChunk)
        return false;
    // A chunk not yet linked to this event goes through its own AttachToVerticalEvent first. The
    // slot is taken further down, on a call in which the chunk already names this event. nIndex
    // then reports the voice the chunk ended up with, which may differ from the one asked for.
    if (pChunk->GetVerticalEvent() != this) {
        if (!pChunk->AttachToVerticalEvent(this))
            return false;
        nIndex = pChunk->GetVoice();
        return true;
    }
    if (HoldsVoiceChunk(pChunk))
        return false;
    // An index of -1 asks for the first free slot. A slot that is taken is refused, not replaced.
    if (nIndex == -1)
        nIndex = FindFreeVoice();
    if (nIndex < 0 || nIndex >= VOICE_COUNT || m_voices[std::size_t(nIndex)])
        return false;
    m_voices[std::size_t(nIndex)] = pChunk;
    // The chord has other notes now, so the arpeggio's MIDI data is renewed before the voices are
    // arranged and the times recalculated.
    RefreshArpeggio();
    VoicesChanged();
    return true;
}

// Empties the slot without deleting the chunk, so the caller becomes responsible for it. A chunk
// the event does not hold changes nothing.
void CVerticalEventChunk::DetachVoiceChunk(CDurationChunk* pChunk)
{
    bool bFound = false;
    for (CDurationChunk*& pVoice : m_voices) {
        if (pVoice && pVoice == pChunk) {
            pVoice = nullptr;
            bFound = true;
        }
    }
    if (bFound) {
        RefreshArpeggio();
        VoicesChanged();
    }
}

bool CVerticalEventChunk::HoldsVoiceChunk(const CDurationChunk* pChunk) const
{
    return pChunk && std::find(m_voices.begin(), m_voices.end(), pChunk) != m_voices.end();
}

int CVerticalEventChunk::FindFreeVoice() const
{
    for (int i = 0; i < VOICE_COUNT; ++i) {
        if (!m_voices[std::size_t(i)])
            return i;
    }
    return -1;
}

bool CVerticalEventChunk::IsVoiceFree(int nIndex) const
{
    if (nIndex < 0 || nIndex >= VOICE_COUNT)
        return false;
    return !m_voices[std::size_t(nIndex)];
}

// With bStemsOnly rests and tablature stems are passed over, since the tag must be that of an
// ordinary stem.
int CVerticalEventChunk::CountVoices(bool bStemsOnly) const
{
    int nCount = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (!bStemsOnly || pVoice->GetTag() == kVertStemTag))
            ++nCount;
    }
    return nCount;
}

bool CVerticalEventChunk::HasTablatureStem() const
{
    return std::any_of(m_voices.begin(), m_voices.end(),
        [](const CDurationChunk* pVoice) { return pVoice && pVoice->GetTag() == kVertTabStemTag; });
}

// Serves as an iterator: null gives the first chunk, and passing the result back gives the next
// until null ends the walk. A chunk that is not in a slot also gives null.
CDurationChunk* CVerticalEventChunk::NextVoiceChunk(const CDurationChunk* pAfter) const
{
    std::size_t nFrom = 0;
    if (pAfter) {
        const auto it = std::find(m_voices.begin(), m_voices.end(), pAfter);
        if (it == m_voices.end())
            return nullptr;
        nFrom = std::size_t(it - m_voices.begin()) + 1;
    }
    for (std::size_t i = nFrom; i < m_voices.size(); ++i) {
        if (m_voices[i])
            return m_voices[i];
    }
    return nullptr;
}

// Moves a chunk to another slot and sends the one found there to nDisplacedIndex. With A in slot 0
// and B in slot 1, moving A to 1 with 0 as the displaced index exchanges them. With a displaced
// index of 2 and a third chunk there, the call is refused and nothing changes.
bool CVerticalEventChunk::PutIntoSlot(CDurationChunk* pChunk, int nIndex, int nDisplacedIndex)
{
    if (nIndex < 0 || nIndex >= VOICE_COUNT || nDisplacedIndex < 0 || nDisplacedIndex >= VOICE_COUNT
        || !HoldsVoiceChunk(pChunk))
        return false;
    const auto nCurrent = std::size_t(std::find(m_voices.begin(), m_voices.end(), pChunk) - m_voices.begin());
    CDurationChunk* pOther = m_voices[std::size_t(nIndex)];
    if (pOther == pChunk)
        return true;
    // The displaced chunk must not push out a third one.
    CDurationChunk* pInDisplaced = m_voices[std::size_t(nDisplacedIndex)];
    if (pOther && pInDisplaced && pInDisplaced != pChunk && pInDisplaced != pOther)
        return false;
    // Emptied first, because the displaced chunk may be meant for exactly this slot.
    m_voices[nCurrent] = nullptr;
    if (pOther) {
        m_voices[std::size_t(nIndex)] = nullptr;
        m_voices[std::size_t(nDisplacedIndex)] = pOther;
        pOther->SetVoiceDirect(nDisplacedIndex);
    }
    m_voices[std::size_t(nIndex)] = pChunk;
    pChunk->SetVoiceDirect(nIndex);
    VoicesChanged();
    return true;
}

void CVerticalEventChunk::RearrangeVoices()
{
    CLineSlotTable::ArrangeEvent(this);
}

bool CVerticalEventChunk::InsertDurationChunkDirect(int& nVoice, DWORD tag, int nCode, DWORD id)
{
    // An id of 0 means no object, and a second chunk of the same id could not be found by
    // FindChild.
    if (id == 0 || FindChild(id))
        return false;
    CScoreObjectCreateArgs args;
    args.tag = tag;
    args.id = id;
    args.nValue = nCode;
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create(args, SCORE_ROLE_VOICE_CHUNK);
    auto* pChunk = dynamic_cast<CDurationChunk*>(pObject.get());
    if (!pChunk)
        return false;
    // Set before attaching, so that the chunk asks for the slot the caller wants.
    pChunk->SetVoiceDirect(nVoice);
    // A chunk the event refuses would belong to nothing.
    if (!pChunk->AttachToVerticalEvent(this))
        return false;
    // From here on the event owns the chunk; on the earlier returns the unique_ptr deletes it.
    pObject.release();
    // The chunk may have been placed in another slot than the one asked for, so the caller is told
    // the real voice.
    if (const CChunk* pPlaced = FindChild(id))
        nVoice = pPlaced->GetVoice();
    return true;
}

bool CVerticalEventChunk::ReorderVoiceSlots(const std::array<int, VOICE_COUNT>& permutation)
{
    // Anything but a permutation would put one chunk into two slots or lose one.
    std::array<bool, VOICE_COUNT> seen {};
    for (int p : permutation) {
        if (p < 0 || p >= VOICE_COUNT || seen[std::size_t(p)])
            return false;
        seen[std::size_t(p)] = true;
    }
    // permutation[i] names the old slot whose chunk goes to slot i: one that begins 1, 0 exchanges
    // the first two. A copy is read from, as the loop overwrites the slots.
    const std::array<CDurationChunk*, VOICE_COUNT> old = m_voices;
    for (std::size_t i = 0; i < m_voices.size(); ++i) {
        m_voices[i] = old[std::size_t(permutation[i])];
        if (m_voices[i])
            m_voices[i]->SetVoiceDirect(int(i));
    }
    VoicesChanged();
    return true;
}

// The voices are arranged first and the column times are worked out from the result.
void CVerticalEventChunk::VoicesChanged()
{
    RearrangeVoices();
    RecalcOwnerTimes();
}

void CVerticalEventChunk::ResetTimingState()
{
    // Shift and shares belong together, so both are cleared before the timing is worked out anew.
    m_nGraceShift = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->SetGraceShare(0);
    }
}

int CVerticalEventChunk::GetVoiceDuration(int nIndex, bool bNominal) const
{
    const CDurationChunk* pVoice = GetVoice(nIndex);
    return pVoice ? pVoice->GetDuration(bNominal) : 0;
}

int CVerticalEventChunk::GetLongestDuration(bool bNominal) const
{
    int nLongest = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nLongest = std::max(nLongest, pVoice->GetDuration(bNominal));
    }
    return nLongest;
}

int CVerticalEventChunk::GetShortestDuration(bool bNominal) const
{
    int nShortest = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice)
            continue;
        const int nDuration = pVoice->GetDuration(bNominal);
        // Durations of 0 are passed over, as 0 also stands for nothing found yet: 0, 480 and 240
        // give 240. The result is 0 when no voice has a length.
        if (nDuration != 0 && (nShortest == 0 || nDuration < nShortest))
            nShortest = nDuration;
    }
    return nShortest;
}

// Larger values lie higher on the staff. Without voices the top is 0 and GetBottom gives INT_MAX,
// so the two describe an extent only when a voice is present.
int CVerticalEventChunk::GetTop() const
{
    int nTop = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nTop = std::max(nTop, pVoice->GetTop());
    }
    return nTop;
}

int CVerticalEventChunk::GetBottom() const
{
    int nBottom = INT_MAX;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nBottom = std::min(nBottom, pVoice->GetBottom());
    }
    return nBottom;
}

int CVerticalEventChunk::GetAccidentalWidth() const
{
    int nWidth = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nWidth = std::max(nWidth, pVoice->GetAccidentalWidth());
    }
    return nWidth;
}

int CVerticalEventChunk::GetVoicesWidth() const
{
    int nWidth = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nWidth = std::max(nWidth, pVoice->GetWidth());
    }
    return nWidth;
}

int CVerticalEventChunk::CountNotes() const
{
    int nCount = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nCount += pVoice->CountNotes();
    }
    return nCount;
}

// The mean over notes, not over voices: one voice with 3 notes summing to 240 and another with a
// single note of 100 give 340 / 4 = 85. An event without notes gives 0 and avoids the division.
int CVerticalEventChunk::GetAverageVelocity() const
{
    const int nCount = CountNotes();
    if (nCount == 0)
        return 0;
    std::int64_t nSum = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nSum += pVoice->SumVelocities(false);
    }
    return int(nSum / nCount);
}

int CVerticalEventChunk::GetAveragePlayingVelocity() const
{
    const int nCount = CountNotes();
    if (nCount == 0)
        return 0;
    std::int64_t nSum = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            nSum += pVoice->SumVelocities(true);
    }
    return int(nSum / nCount);
}

bool CVerticalEventChunk::IsOnTablature() const
{
    const CStaff* pStaff = GetStaff();
    return pStaff && pStaff->IsTablature();
}

CVerticalEventChunk* CVerticalEventChunk::GetNext(bool bSameMeasureOnly, bool bSkipGrace) const
{
    const CMeasure* pMeasure = GetMeasure();
    if (!pMeasure)
        return nullptr;
    // The cast drops other kinds of chunk and also visitors, which share a base class with the
    // events but are not events of this staff.
    const auto qualifies = [bSkipGrace](const CMeasureChunk* pChunk) {
        const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
        return pEvent && (!bSkipGrace || !pEvent->IsGrace());
    };
    const std::vector<CMeasureChunk*>& chunks = pMeasure->GetChunks();
    auto it = std::find(chunks.begin(), chunks.end(), this);
    // If the event is missing from the list of its measure, the search goes on with the following
    // measures.
    if (it != chunks.end()) {
        for (++it; it != chunks.end(); ++it) {
            if (qualifies(*it))
                return dynamic_cast<CVerticalEventChunk*>(*it);
        }
    }
    const CStaff* pStaff = pMeasure->GetStaff();
    if (bSameMeasureOnly || !pStaff)
        return nullptr;
    // Measures without a suitable event are passed over until one is found or the staff ends.
    for (const CMeasure* pNext = pStaff->GetNextMeasure(pMeasure); pNext;
         pNext = pStaff->GetNextMeasure(pNext)) {
        for (CMeasureChunk* pChunk : pNext->GetChunks()) {
            if (qualifies(pChunk))
                return dynamic_cast<CVerticalEventChunk*>(pChunk);
        }
    }
    return nullptr;
}

CVerticalEventChunk* CVerticalEventChunk::GetPrevious(bool bSameMeasureOnly, bool bSkipGrace) const
{
    const CMeasure* pMeasure = GetMeasure();
    if (!pMeasure)
        return nullptr;
    const auto qualifies = [bSkipGrace](const CMeasureChunk* pChunk) {
        const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
        return pEvent && (!bSkipGrace || !pEvent->IsGrace());
    };
    const std::vector<CMeasureChunk*>& chunks = pMeasure->GetChunks();
    // The mirror image of GetNext: reverse iterators walk towards the start of the measure, and
    // earlier measures are searched from their last chunk.
    auto it = std::find(chunks.rbegin(), chunks.rend(), this);
    if (it != chunks.rend()) {
        for (++it; it != chunks.rend(); ++it) {
            if (qualifies(*it))
                return dynamic_cast<CVerticalEventChunk*>(*it);
        }
    }
    const CStaff* pStaff = pMeasure->GetStaff();
    if (bSameMeasureOnly || !pStaff)
        return nullptr;
    for (const CMeasure* pPrev = pStaff->GetPrevMeasure(pMeasure); pPrev;
         pPrev = pStaff->GetPrevMeasure(pPrev)) {
        const std::vector<CMeasureChunk*>& previous = pPrev->GetChunks();
        for (auto back = previous.rbegin(); back != previous.rend(); ++back) {
            if (qualifies(*back))
                return dynamic_cast<CVerticalEventChunk*>(*back);
        }
    }
    return nullptr;
}

void CVerticalEventChunk::FindVoiceNeighbours(
    int nVoice, CDurationChunk** ppPrevious, CDurationChunk** ppNext) const
{
    if (ppPrevious) {
        *ppPrevious = nullptr;
        // Grace events are included and measure borders crossed. A negative voice ends the loop at
        // once and leaves null, and the comparison with this stops a walk that leads back to its
        // start.
        for (const CVerticalEventChunk* pEvent = GetPrevious(false, false);
             nVoice >= 0 && pEvent && pEvent != this; pEvent = pEvent->GetPrevious(false, false)) {
            if ((*ppPrevious = pEvent->GetVoice(nVoice)) != nullptr)
                break;
        }
    }
    if (ppNext) {
        *ppNext = nullptr;
        for (const CVerticalEventChunk* pEvent = GetNext(false, false);
             nVoice >= 0 && pEvent && pEvent != this; pEvent = pEvent->GetNext(false, false)) {
            if ((*ppNext = pEvent->GetVoice(nVoice)) != nullptr)
                break;
        }
    }
}

void CVerticalEventChunk::SetArpeggio(CChunk* pArpeggio)
{
    // The former arpeggio is not deleted here, so whoever replaces it has to take care of it.
    m_pArpeggio = pArpeggio;
    RefreshArpeggio();
    if (CMeasure* pMeasure = GetMeasure())
        pMeasure->ApplyContext();
}

void CVerticalEventChunk::RefreshArpeggio()
{
    if (auto* pArpeggio = dynamic_cast<IEventArpeggio*>(m_pArpeggio))
        pArpeggio->UpdateMidi();
    // The MIDI measure is invalidated even when there is no arpeggio, since one may just have been
    // taken away.
    if (CMeasure* pMeasure = GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->Invalidate(true);
    }
}

void CVerticalEventChunk::RefreshContexts()
{
    if (CMeasure* pMeasure = GetMeasure())
        pMeasure->ApplyContext();
    RefreshArpeggio();
    // The visitors take part in the contexts of their own measures, which the call above does not
    // reach.
    for (CVisitingVe* pVisitor : { m_pVisitorAbove, m_pVisitorBelow }) {
        if (pVisitor && pVisitor->GetMeasure())
            pVisitor->GetMeasure()->ApplyContext();
    }
}

CMidiLyricText* CVerticalEventChunk::GetMidiLyric() const
{
    return dynamic_cast<CMidiLyricText*>(GetMidiObject());
}

std::vector<TRecogRect> CVerticalEventChunk::CollectRecogRects() const
{
    std::vector<TRecogRect> rects;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->CollectRecogRects(rects);
    }
    return rects;
}

int CVerticalEventChunk::GetRecogLeft() const
{
    // Without rectangles the left and the top are INT_MAX and the right and the bottom 0, so a
    // minimum or maximum taken over several events is not moved by an empty one.
    int nLeft = INT_MAX;
    for (const TRecogRect& rect : CollectRecogRects())
        nLeft = std::min(nLeft, int(rect.m_rect.left));
    return nLeft;
}

int CVerticalEventChunk::GetRecogTop() const
{
    int nTop = INT_MAX;
    for (const TRecogRect& rect : CollectRecogRects())
        nTop = std::min(nTop, int(rect.m_rect.top));
    return nTop;
}

int CVerticalEventChunk::GetRecogRight() const
{
    int nRight = 0;
    for (const TRecogRect& rect : CollectRecogRects())
        nRight = std::max(nRight, int(rect.m_rect.right));
    return nRight;
}

int CVerticalEventChunk::GetRecogBottom() const
{
    int nBottom = 0;
    for (const TRecogRect& rect : CollectRecogRects())
        nBottom = std::max(nBottom, int(rect.m_rect.bottom));
    return nBottom;
}

void CVerticalEventChunk::SumNoteRecogWidths(int* pnSum, int* pnCount) const
{
    // Adds to the values passed in, so that several events can be summed one after the other; the
    // caller must set them to 0 before the first. Either pointer may be null.
    int nSum = pnSum ? *pnSum : 0;
    int nCount = pnCount ? *pnCount : 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->SumNoteRecogWidths(nSum, nCount);
    }
    if (pnSum)
        *pnSum = nSum;
    if (pnCount)
        *pnCount = nCount;
}

// The same two-way link as for the clef: the event leaves the old marking's list before it enters
// the new one's, and setting the same marking again does nothing.
void CVerticalEventChunk::SetDynamicContext(IDynamicContext* pMarking)
{
    if (pMarking == m_pDynamicContext)
        return;
    if (m_pDynamicContext)
        m_pDynamicContext->RemoveEvent(this);
    m_pDynamicContext = pMarking;
    if (pMarking)
        pMarking->AddEvent(this);
}

int CVerticalEventChunk::GetDynamicLevel() const
{
    return m_pDynamicContext ? m_pDynamicContext->GetDynamicLevel() : 0;
}

CLyric CVerticalEventChunk::GetLyric(int nLine) const
{
    if (nLine < 0 || nLine >= int(m_lyrics.size()))
        return CLyric();
    return m_lyrics[std::size_t(nLine)];
}

void CVerticalEventChunk::SetLyric(const CLyric& lyric, int nLine)
{
    if (nLine < 0 || nLine > 254)
        return;
    if (nLine >= int(m_lyrics.size())) {
        if (lyric.IsEmpty())
            return;
        m_lyrics.resize(std::size_t(nLine) + 1);
    }
    m_lyrics[std::size_t(nLine)] = lyric;
}

void CVerticalEventChunk::DropEmptyLyricsFrom(int nLine)
{
    if (nLine < 0 || nLine >= int(m_lyrics.size()))
        return;
    const auto first = m_lyrics.begin() + nLine;
    if (std::all_of(first, m_lyrics.end(), [](const CLyric& lyric) { return lyric.IsEmpty(); }))
        m_lyrics.erase(first, m_lyrics.end());
}

// ---------------------------------------------------------------------------------------------
// Visitors

CVisitingVe* CVerticalEventChunk::GetVisitor(int nStaffKind) const
{
    if (nStaffKind == STAFF_ABOVE)
        return m_pVisitorAbove;
    if (nStaffKind == STAFF_BELOW)
        return m_pVisitorBelow;
    return nullptr;
}

CVisitingVe* CVerticalEventChunk::GetOrCreateVisitor(int nStaffKind)
{
    // The event needs no visitor on its own staff.
    if (nStaffKind != STAFF_ABOVE && nStaffKind != STAFF_BELOW)
        return nullptr;
    if (CVisitingVe* pExisting = GetVisitor(nStaffKind))
        return pExisting;
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure || !pMeasure->GetStaff())
        return nullptr;
    CScore* pScore = pMeasure->GetStaff()->GetScore();
    DWORD* pCounter = pScore ? pScore->GetIdCounter() : nullptr;
    const DWORD id = pCounter ? NextObjectId(*pCounter) : 0;
    // The top staff has no neighbour above and the bottom staff none below; null tells the caller
    // to use the event's own data.
    CMeasure* pTarget = GetNeighbourMeasure(nStaffKind);
    if (!pTarget)
        return nullptr;
    auto* pVisitor = new CVisitingVe(id, this, nStaffKind);
    // Set before attaching, so that the visitor enters the measure at the place of its host. The
    // position is derived and needs no undo step.
    pVisitor->CMeasureChunk::SetPositionDirect(GetPosition());
    (nStaffKind == STAFF_ABOVE ? m_pVisitorAbove : m_pVisitorBelow) = pVisitor;
    // The host already points to the visitor here, so a call that comes back while the contexts
    // are applied finds it and does not make a second one.
    pVisitor->Attach(pTarget);
    // Gives the visitor its clef and accidental state before it is returned, as callers read them
    // at once.
    pTarget->ApplyContext();
    return pVisitor;
}

CMeasure* CVerticalEventChunk::GetNeighbourMeasure(int nStaffKind) const
{
    if (nStaffKind != STAFF_ABOVE && nStaffKind != STAFF_BELOW)
        return nullptr;
    const CMeasure* pMeasure = GetMeasure();
    CSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pSystem)
        return nullptr;
    // The row is the staff's place within the system: from row 2 the staff above is row 1 and the
    // one below row 3.
    const int nRow = pSystem->IndexOfMeasure(pMeasure);
    if (nRow < 0 || nRow >= pSystem->GetMeasureCount())
        return nullptr;
    return pSystem->GetMeasure(nStaffKind == STAFF_ABOVE ? nRow - 1 : nRow + 1);
}

// Called by the visitor's destructor. Comparing the pointers makes it harmless for a visitor that
// is no longer the current one.
void CVerticalEventChunk::ForgetVisitor(const CVisitingVe* pVisitor)
{
    if (m_pVisitorAbove == pVisitor)
        m_pVisitorAbove = nullptr;
    if (m_pVisitorBelow == pVisitor)
        m_pVisitorBelow = nullptr;
}

// May create a visitor and so change the neighbouring measure, which is why the method is not
// const. Without a neighbour it falls back to the event's own clef.
const CClefChunk* CVerticalEventChunk::GetClefForStaff(int nStaffKind)
{
    if (nStaffKind == STAFF_ABOVE || nStaffKind == STAFF_BELOW) {
        if (CVisitingVe* pVisitor = GetOrCreateVisitor(nStaffKind))
            return pVisitor->GetClef();
    }
    return GetClef();
}

// The state as it stands behind the event. The reference belongs to the visitor or to this event,
// so it must not be kept beyond the life of either.
const CAccidentalState& CVerticalEventChunk::GetAccidentalState(int nStaffKind)
{
    if (nStaffKind == STAFF_ABOVE || nStaffKind == STAFF_BELOW) {
        if (CVisitingVe* pVisitor = GetOrCreateVisitor(nStaffKind))
            return pVisitor->GetAccidentalsAfter();
    }
    return GetAccidentalsAfter();
}

CVerticalEventChunk* CVerticalEventChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    const DWORD id = pTransaction->NewObjectId();
    // While recording, the insertion runs as an operation that can be undone; otherwise the chunk
    // is created directly.
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpMeasureChunkIns>(pMeasure, TAG, nPosition, id, 0));
    else
        CreateMeasureChunkDirect(TAG, id, pMeasure, nPosition, 0);
    // Looked up by its id, which works for both ways of creating it and gives null when the
    // insertion has failed.
    return dynamic_cast<CVerticalEventChunk*>(pMeasure->FindChunk(id));
}

// The group joins the steps into one undo entry. Voices, lyrics and arpeggio go first and the
// event last, so that undoing in reverse order brings the event back before its contents.
bool CVerticalEventChunk::Delete(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kVertIdsDeleteEvent);
    for (int i = 0; i < VOICE_COUNT; ++i) {
        // The slot is read afresh in each round, since deleting one voice may rearrange the
        // others.
        if (CDurationChunk* pVoice = m_voices[std::size_t(i)])
            pVoice->Delete(pTransaction);
    }
    // Grace kind and lyrics are fields of the event and not chunks, so they get operations of
    // their own; without recording these are not needed.
    if (pTransaction && pTransaction->IsRecording()) {
        ChangeGrace(pTransaction, 0);
        // The loop runs over a copy, because the operations work on this event's lyrics.
        const std::vector<CLyric> lyrics = m_lyrics;
        for (std::size_t i = 0; i < lyrics.size(); ++i) {
            CEditGroup lyricGroup(pTransaction, kVertIdsSetLyric);
            pTransaction->Execute(std::make_unique<COpVeLyric>(this, int(i), lyrics[i]));
        }
    }
    if (m_pArpeggio)
        m_pArpeggio->Delete(pTransaction);
    return CMeasureChunk::Delete(pTransaction);
}

void CVerticalEventChunk::RecalcOwnerTimes()
{
    if (CMeasure* pMeasure = GetMeasure())
        pMeasure->RecalcColumnTimes();
}

// ---------------------------------------------------------------------------------------------
// CVisitingVe

CVisitingVe::CVisitingVe(DWORD id, CVerticalEventChunk* pHost, int nStaffKind)
    : CVeBaseChunk(TAG, id)
    , m_pHost(pHost)
    , m_nStaffKind(nStaffKind)
{
}

CVisitingVe::~CVisitingVe()
{
    // ForgetHost has cleared the pointer when the host was destroyed first.
    if (m_pHost)
        m_pHost->ForgetVisitor(this);
}

void CVisitingVe::UpdateAccidentalState(CAccidentalState& state)
{
    // The host's voices are run through with the state of this measure, and the staff kind tells
    // them which staff is meant. The results are kept in the visitor, not in the host.
    if (m_pHost)
        ApplyAccidentalState(*m_pHost, m_nStaffKind, state);
}

void CVisitingVe::DrawStaffPart(CScorePainter& painter, int /*nStaffOffset*/, int nExtra)
{
    if (!m_pHost)
        return;
    // The offset tells the voices on which staff to draw, counted from the host's: -1 is the one
    // above and 1 the one below.
    if (m_nStaffKind == STAFF_ABOVE)
        m_pHost->DrawStaffPart(painter, -1, nExtra);
    else if (m_nStaffKind == STAFF_BELOW)
        m_pHost->DrawStaffPart(painter, 1, nExtra);
}

void CVisitingVe::CollectNotes(TNotePitchList& notes) const
{
    if (m_pHost)
        m_pHost->CollectNotes(notes);
}

bool CVisitingVe::SetPosition(CEditTransaction* /*pTransaction*/, int nPosition)
{
    // No transaction is used, because the position follows from the host, whose move is the
    // recorded step. The measure must be sorted before contexts and times are worked out, as both
    // depend on the order of the chunks.
    CMeasureChunk::SetPositionDirect(nPosition);
    if (CMeasure* pMeasure = GetMeasure()) {
        pMeasure->SortChunks();
        pMeasure->ApplyContext();
        pMeasure->RecalcColumnTimes();
    }
    return true;
}

// Empty because a visitor is made again from its host when it is needed.
void CVisitingVe::Write(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) { }

bool CVisitingVe::Delete(CEditTransaction* /*pTransaction*/)
{
    // Not recorded, for the same reason: undo restores the host, and the visitor follows on
    // demand.
    DeleteDirect();
    return true;
}

// Nothing to draw here; the notes that reach into this staff are drawn through DrawStaffPart.
void CVisitingVe::Draw(
    CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/)
{
}

int CVisitingVe::GetToolId(int /*nPaletteState*/) const
{
    return 0;
}

void CVisitingVe::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int /*nUnitWidth*/, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nIndex = pool.Allocate();
    // A narrow object from x to x + 1 that holds the visitor's place in the layout; unlike the
    // event's own it is not widened to a note head.
    pool.Get(nIndex)->Set(this, x, 0x1000000, x + 1, 0x20FFFF00, x);
    indices.push_back(nIndex);
}

} // namespace qm
