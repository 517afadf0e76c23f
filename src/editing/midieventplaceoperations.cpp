/*
 * Moves MIDI events in time, creates them and removes them, working from stored ids. A move goes
 * through the track, then records the system and measure the event ended in; its inverse starts
 * from that recorded place. Insertion and deletion build each other as inverse from the same ids
 * and kind, so an event that comes back has its former id and later steps in the history can still
 * find it.
 */
#include "editing/midieventplaceoperations.h"

#include "midi/model/midieventfactory.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"

namespace qm {

namespace {

// The ids of the system and measure that hold the event now.
void MidiPlaceOpWhereNow(const CMidiTrackEvent& event, DWORD& systemId, DWORD& measureId)
{
    const CMidiMeasure* pMeasure = event.GetMeasure();
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    // A missing system or measure is recorded as id 0.
    systemId = pSystem ? DWORD(pSystem->GetObjectId()) : 0;
    measureId = pMeasure ? DWORD(pMeasure->GetObjectId()) : 0;
}

} // namespace

// --- Moves ------------------------------------------------------------------------------------

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent& event, long long tick, bool bEndInclusive)
    : m_new(tick)
    , m_old(event.GetAbsTime())
    , m_bEndInclusive(bEndInclusive)
{
    SetEventPath(event);
}

// Build this only after a successful Do, because the recorded ids are 0 until then. For an event
// moved from tick 100 in measure id 7 to tick 2000 in measure id 9, the inverse aims at tick 100
// but looks for the event in measure 9. Part and track stay as copied.
COpMidiEventTimeChg::COpMidiEventTimeChg(const COpMidiEventTimeChg& other, TMidiInverseOf)
    : m_new(other.m_old)
    , m_old(other.m_new)
    , m_bEndInclusive(other.m_bEndInclusive)
{
    other.CopyPathTo(*this);
    // These must follow CopyPathTo, which would otherwise put the place before the move back over
    // them.
    m_ids[LEVEL_SYSTEM] = other.m_doneSystemId;
    m_ids[LEVEL_MEASURE] = other.m_doneMeasureId;
}

bool COpMidiEventTimeChg::Do()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    // ResolveEvent has to run first, as it fills the track's slot.
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_pointers[LEVEL_TRACK]);
    if (!pEvent || !pTrack || !pTrack->MoveEventTo(pEvent, m_new, m_bEndInclusive))
        return false;
    // Read after the move, when the event already sits in its new measure.
    MidiPlaceOpWhereNow(*pEvent, m_doneSystemId, m_doneMeasureId);
    return true;
}

std::unique_ptr<COperation> COpMidiEventTimeChg::CreateInverse() const
{
    return std::make_unique<COpMidiEventTimeChg>(*this, TMidiInverseOf());
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidiNote& note, long long tick, long long duration)
    : m_newTick(tick)
    , m_oldTick(note.GetAbsTime())
    , m_newDuration(duration)
    , m_oldDuration(note.GetTiedDuration(0))
{
    SetEventPath(note);
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(
    const COpMidiEventTimeDurationChg& other, TMidiInverseOf)
    : m_newTick(other.m_oldTick)
    , m_oldTick(other.m_newTick)
    , m_newDuration(other.m_oldDuration)
    , m_oldDuration(other.m_newDuration)
{
    other.CopyPathTo(*this);
    m_ids[LEVEL_SYSTEM] = other.m_doneSystemId;
    m_ids[LEVEL_MEASURE] = other.m_doneMeasureId;
}

// Tick and duration go to the track in one call, so a single undo step brings both back.
bool COpMidiEventTimeDurationChg::Do()
{
    auto* pNote = dynamic_cast<CMidiNote*>(ResolveEvent());
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_pointers[LEVEL_TRACK]);
    if (!pNote || !pTrack || !pTrack->MoveNoteTo(pNote, m_newTick, m_newDuration))
        return false;
    MidiPlaceOpWhereNow(*pNote, m_doneSystemId, m_doneMeasureId);
    return true;
}

std::unique_ptr<COperation> COpMidiEventTimeDurationChg::CreateInverse() const
{
    return std::make_unique<COpMidiEventTimeDurationChg>(*this, TMidiInverseOf());
}

// --- Insertion and deletion -------------------------------------------------------------------

TMidiEventKind TMidiEventKind::Of(const CMidiTrackEvent& event)
{
    TMidiEventKind kind;
    // This tick counts from the start of the measure, unlike the absolute ticks of the moves,
    // because CreateEvent is called on the measure.
    kind.nTick = event.GetTime();
    // A note read from a file may keep a note-off status; it is made again as a note.
    kind.status = dynamic_cast<const CMidiNote*>(&event) ? DWORD(MIDI_NOTE_ON) : event.GetStatusByte();
    // For an event that is neither a meta event nor an escaped system-exclusive one, metaType
    // stays 0.
    if (const auto* pMeta = dynamic_cast<const CMidiMetaEvent*>(&event))
        kind.metaType = pMeta->GetMetaType();
    else if (kind.status == MIDI_SYSEX_ESCAPED)
        kind.metaType = event.GetSubtype();
    return kind;
}

COpMidiEventIns::COpMidiEventIns(CMidiMeasure& measure, DWORD eventId, const TMidiEventKind& kind)
    : CMidiEventOperation(3)
    , m_kind(kind)
{
    // The depth passed to the base is 3, against 4 for operations on an existing event: the path
    // has to lead to the measure, while the event id names nothing yet.
    SetMidiRoot(measure.GetMidi());
    SetMeasurePath(measure);
    m_ids[LEVEL_EVENT] = eventId;
}

COpMidiEventIns::COpMidiEventIns(IMidiPathRoot* pRoot, const TPathIds& ids, const TMidiEventKind& kind)
    : CMidiEventOperation(3)
    , m_kind(kind)
{
    SetMidiRoot(pRoot);
    m_ids = ids;
}

bool COpMidiEventIns::Do()
{
    m_pointers.fill(nullptr);
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return false;
    auto* pMeasure = dynamic_cast<CMidiMeasure*>(m_pointers[LEVEL_MEASURE]);
    // An id already present in the measure is refused, so running the insertion twice cannot
    // produce two events with one id.
    if (!pMeasure || pMeasure->FindEvent(int(m_ids[LEVEL_EVENT])))
        return false;
    return pMeasure->CreateEvent(int(m_ids[LEVEL_EVENT]), m_kind.nTick, m_kind.status, m_kind.metaType)
        != nullptr;
}

std::unique_ptr<COperation> COpMidiEventIns::CreateInverse() const
{
    return std::make_unique<COpMidiEventDel>(GetMidiRoot(), m_ids, m_kind);
}

// The kind is taken now, while the event exists; after Do there is nothing left to read it from.
COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent& event)
    : m_kind(TMidiEventKind::Of(event))
{
    SetEventPath(event);
}

COpMidiEventDel::COpMidiEventDel(IMidiPathRoot* pRoot, const TPathIds& ids, const TMidiEventKind& kind)
    : m_kind(kind)
{
    SetMidiRoot(pRoot);
    m_ids = ids;
}

bool COpMidiEventDel::Do()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    auto* pMeasure = dynamic_cast<CMidiMeasure*>(m_pointers[LEVEL_MEASURE]);
    // The event is destroyed by this call, so pEvent must not be used afterwards.
    return pEvent && pMeasure && pEvent->DetachFromMeasure(pMeasure, true);
}

std::unique_ptr<COperation> COpMidiEventDel::CreateInverse() const
{
    return std::make_unique<COpMidiEventIns>(GetMidiRoot(), m_ids, m_kind);
}

} // namespace qm
