/*
 * Implements the behaviour MIDI track events share: their place in a measure, times, texts,
 * editable parameters and undoable changes, plus the instrument and channel handling of channel
 * events. Ticks are stored relative to the start of the measure's system, and the track, document
 * and absolute time are reached through the measure. Edits follow one of three routes: through the
 * score object an event mirrors, as a recorded operation while the transaction records, or
 * directly on the event. Changes of instrument also keep the use counts of the instrument and the
 * track in step, so they must happen while the event is still in its measure.
 */
#include "midi/model/miditrackevent.h"

#include "editing/edittransaction.h"
#include "editing/midieventoperations.h"
#include "editing/midieventplaceoperations.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midiparams.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/symbols/controlchange.h"
#include "score/symbols/midieventchunks.h"

#include <algorithm>

namespace qm {

// Undoes the event's links to its generator, sync partner and measure. Each pointer held here is
// cleared before the other side is told, so a call back into this event finds the link already
// gone.
CMidiTrackEvent::~CMidiTrackEvent()
{
    if (CMidiNoteGroup* pGenerator = m_pGenerator) {
        m_pGenerator = nullptr;
        pGenerator->ReleaseEvent(this);
    }
    CMidiSyncObject::Detach();
    if (CMidiMeasure* pMeasure = m_pMeasure) {
        m_pMeasure = nullptr;
        pMeasure->RemoveEvent(this, false);
    }
}

// The tick counts from the start of the event's system, not from the start of the piece. Storing
// it does not move the event to another measure; CMidiTrack::MoveEventTo does that.
bool CMidiTrackEvent::SetTime(int nTick)
{
    m_nTick = nTick;
    return true;
}

bool CMidiTrackEvent::SetTime2(int nTick)
{
    m_nTick2 = nTick;
    return true;
}

// Moves the event from its old measure to the new one; null just takes it out. The new pointer is
// stored before AddEvent, so a nested call for the same measure returns false at once instead of
// adding the event twice.
bool CMidiTrackEvent::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (m_pMeasure == pMeasure)
        return false;
    if (m_pMeasure)
        m_pMeasure->RemoveEvent(this, false);
    m_pMeasure = pMeasure;
    if (pMeasure)
        pMeasure->AddEvent(this);
    return true;
}

// Refuses a measure the event is not in. With bDelete the event must be on the heap, and the
// caller must not touch it afterwards. Clearing m_pMeasure first keeps the destructor from
// removing it from the measure a second time.
bool CMidiTrackEvent::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    if (!pMeasure || pMeasure != m_pMeasure)
        return false;
    m_pMeasure = nullptr;
    pMeasure->RemoveEvent(this, false);
    if (bDelete)
        delete this;
    return true;
}

CMidiSystem* CMidiTrackEvent::GetSystem() const
{
    return m_pMeasure ? m_pMeasure->GetSystem() : nullptr;
}

// A tick of 480 in a system starting at 1920 gives 2400. Without a system the bare tick is
// returned.
int CMidiTrackEvent::GetAbsTime() const
{
    const CMidiSystem* pSystem = GetSystem();
    return int((pSystem ? pSystem->GetStartTime() : 0) + m_nTick);
}

// The same sum for the second tick, except that an event in no measure gives 0 rather than its
// bare tick.
int CMidiTrackEvent::GetAbsTime2() const
{
    if (!m_pMeasure)
        return 0;
    const CMidiSystem* pSystem = GetSystem();
    return int((pSystem ? pSystem->GetStartTime() : 0) + m_nTick2);
}

CMidiTrack* CMidiTrackEvent::GetTrack() const
{
    return m_pMeasure ? m_pMeasure->GetTrack() : nullptr;
}

CMidi* CMidiTrackEvent::GetMidi() const
{
    return m_pMeasure ? m_pMeasure->GetMidi() : nullptr;
}

int CMidiTrackEvent::NextObjectId() const
{
    CMidi* pMidi = GetMidi();
    return pMidi ? pMidi->NextObjectId() : 0;
}

// Adds an event of the kind that make builds and returns the one now in the measure, or null
// without a measure or when the insertion fails. While recording, the object from make serves just
// to read the kind, so values set inside make are lost and the caller must set them on the
// returned event.
CMidiTrackEvent* CMidiTrackEvent::InsertNewEvent(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    int nTick, const std::function<CMidiTrackEvent*(int nId)>& make)
{
    if (!pMeasure)
        return nullptr;
    pMeasure->MakeRepeatLast(pTransaction, false);
    CMidi* pMidi = pMeasure->GetMidi();
    // The id is chosen before the two branches because the final lookup uses it to find the event,
    // whichever branch created it.
    const int nId = pTransaction ? int(pTransaction->NewObjectId()) : pMidi ? pMidi->NextObjectId() : 0;
    if (pTransaction && pTransaction->IsRecording()) {
        // The operation makes an empty event of the kind; the caller's setters give it its values.
        std::unique_ptr<CMidiTrackEvent> pModel(make(0));
        const TMidiEventKind kind = TMidiEventKind::Of(*pModel);
        if (!pMeasure->InsertEvent(pTransaction, nId, nTick, kind.status, kind.metaType))
            return nullptr;
    } else {
        CMidiTrackEvent* pEvent = make(nId);
        pEvent->SetTimes(nTick, nTick);
        pMeasure->AddEvent(pEvent);
    }
    if (CMidiTrack* pTrack = pMeasure->GetTrack())
        pTrack->UpdateEndOfTrack(pTransaction, false);
    return pMeasure->FindEvent(nId);
}

CString CMidiTrackEvent::LoadText(UINT nStringId)
{
    CString text;
    text.LoadString(nStringId);
    return text;
}

CString CMidiTrackEvent::FormatNumber(long long nValue)
{
    CString text;
    text.Format("%lld", nValue);
    return text;
}

// Each byte is followed by a space, the last one too: bytes 10 and 255 give "0A FF ".
CString CMidiTrackEvent::FormatHexBytes(const std::vector<BYTE>& bytes)
{
    CString text;
    for (BYTE b : bytes) {
        CString hex;
        hex.Format("%02X ", b);
        text += hex;
    }
    return text;
}

// Compares the whole value, so it expects the bare status. One merged with a nonzero channel or
// port, as CMidiEvent::GetStatus returns, matches no case and gives an empty string.
CString CMidiTrackEvent::GetStatusName(DWORD status)
{
    switch (status) {
    case MIDI_NOTE_OFF:
        return "Note Off";
    case MIDI_NOTE_ON:
        return "Note On";
    case MIDI_KEY_PRESSURE:
        return "Poly. key press.";
    case MIDI_CONTROL_CHANGE:
        return "Control Change";
    case MIDI_PROGRAM_CHANGE:
        return "Program Change";
    case MIDI_CHANNEL_PRESSURE:
        return "Channel Presure";
    case MIDI_PITCH_BEND:
        return "Pitch Bend Change";
    case MIDI_SYSEX:
    case MIDI_SYSEX_ESCAPED:
        return "System Exclusive";
    case MIDI_META:
        return "Meta Event";
    default:
        return CString();
    }
}

// Index 1 reads "Voice" in a measure bound to a score measure, because channel events there are
// edited by voice. An index outside 0 to 9 gives an empty string.
CString CMidiTrackEvent::GetParamName(int nIndex) const
{
    static const char* const kNames[]
        = { "Status", "Channel", "Time", "Duration", "Pitch", "P1", "P2", "P3", "P4", "P5" };
    if (nIndex == 1 && m_pMeasure && m_pMeasure->GetScoreMeasure())
        return "Voice";
    if (nIndex < 0 || nIndex > 9)
        return CString();
    return kNames[nIndex];
}

// Time base 1 selects the written time, any other value the played time. The part formats the
// tick; without a part the plain number is shown. Indexes not handled here give an empty string
// for derived classes to fill in.
CString CMidiTrackEvent::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex == 0)
        return GetStatusName(m_status);
    if (nIndex == 2 && m_pMeasure) {
        const CMidiPart* pPart = m_pMeasure->GetPart();
        const long long tick = nTimeBase == 1 ? GetAbsTime2() : GetAbsTime();
        if (pPart)
            return pPart->FormatTime(tick);
        CString text;
        text.Format("%lld", tick);
        return text;
    }
    return CString();
}

// Time is the one parameter this class can edit, and it starts from the written time. Another
// index, or an event outside a measure, gives null.
CMidiParam* CMidiTrackEvent::CreateParam(int nIndex)
{
    if (nIndex != 2 || !m_pMeasure)
        return nullptr;
    return new CMidiTimeParam(this, 2, GetAbsTime2());
}

// Takes a time parameter at index 2 and refuses a duration parameter explicitly, even if it passes
// the time cast.
bool CMidiTrackEvent::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pTime = dynamic_cast<CMidiTimeParam*>(pParam);
    if (!pTime || pParam->GetIndex() != 2 || dynamic_cast<CMidiDurationParam*>(pParam))
        return false;
    // The written time moves within the event's system; the played time moves the event.
    if (pParam->GetTimeBase() == 1) {
        const CMidiSystem* pSystem = GetSystem();
        if (!pSystem)
            return false;
        // The parameter holds an absolute tick, while the event stores one relative to its system:
        // 2400 in a system starting at 1920 is stored as 480.
        SetTime2(int(pTime->GetValue() - pSystem->GetStartTime()));
        return true;
    }
    // The group joins the move and the instrument change that may follow into one undo step. The
    // measure is read after the move, since the event may have landed in another one.
    CEditGroup group(pTransaction, kChangeStartTimeGroup);
    ChangeTime(pTransaction, pTime->GetValue());
    // Outside the score the event takes the instrument of the program change in force there.
    if (!GetMeasure() || !GetMeasure()->GetScoreMeasure())
        UpdateInstrument(pTransaction);
    return true;
}

// Runs an edit as a recorded operation or directly. The two callbacks must have the same effect,
// because apply also runs when the operation is refused. make is called just while recording, and
// the result is true on every path.
bool RunMidiEventEdit(CEditTransaction* pTransaction,
    const std::function<std::unique_ptr<CAtomOperation>()>& make, const std::function<void()>& apply)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        apply();
        return true;
    }
    CEditGroup group(pTransaction, kChangeMidiEventGroup);
    if (pTransaction->Execute(make()))
        return true;
    // An event no path reaches (not placed yet, or outside a document) is changed directly.
    apply();
    return true;
}

// Opens the group whenever there is a transaction, recording or not, and closes it even when the
// edit returns false.
bool CMidiTrackEvent::InUndoGroup(
    CEditTransaction* pTransaction, UINT nNameId, const std::function<bool()>& edit)
{
    if (pTransaction)
        pTransaction->BeginGroup(nNameId);
    const bool bDone = edit();
    if (pTransaction)
        pTransaction->EndGroup();
    return bDone;
}

// Returns the absolute tick the event has afterwards, which can differ from the one asked for, so
// callers should use the result. Without a measure or track, or at an unchanged tick, nothing
// happens.
int CMidiTrackEvent::ChangeTime(CEditTransaction* pTransaction, int nAbsTick)
{
    if (!m_pMeasure || nAbsTick == GetAbsTime())
        return GetAbsTime();
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack)
        return GetAbsTime();
    // An event a score chunk renders moves through the chunk, which renders it again.
    auto* pControl = dynamic_cast<CMidiControlEvent*>(this);
    IControlChange* pSource = pControl ? pControl->GetScoreControl() : nullptr;
    auto* pChunk = dynamic_cast<CMidiChunk*>(GetScoreObject());
    if (pSource || pChunk) {
        // A score object moves only to a measure that already exists: when none holds the tick,
        // the event stays where it is. A negative tick is looked up as 0.
        CMidiMeasure* pTarget = pTrack->GetMeasureAt(nAbsTick < 0 ? 0 : nAbsTick, false);
        CMidiSystem* pSystem = pTarget ? pTarget->GetSystem() : nullptr;
        if (!pSystem)
            return GetAbsTime();
        // The score wants a time within the measure in its own units, so the system's start is
        // subtracted before converting: tick 2400 in a system starting at 1920 converts 480.
        const int nTime
            = int(pSystem->TicksToScore(std::max<long long>(0, nAbsTick - pSystem->GetStartTime())));
        if (pSource)
            pSource->MoveToTime(pTransaction, pTarget, nTime);
        else
            pChunk->MoveToMidiTime(pTransaction, pTarget, nTime);
        return GetAbsTime();
    }
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiEventTimeChg>(*this, nAbsTick, false); },
        [&] { pTrack->MoveEventTo(this, nAbsTick, false); });
    pTrack->UpdateEndOfTrack(pTransaction, false);
    return GetAbsTime();
}

// Tells whether a deletion goes into the undo record. CMidiEvent::Delete asks this before it drops
// the instrument and the base Delete asks again, so both take the same route.
bool CMidiTrackEvent::RecordsDeletion(const CEditTransaction* pTransaction) const
{
    // The End of Track event is the track's own: it goes directly and the track makes it again. An
    // event that mirrors a score object is made again from the score, never by undo.
    const CMidiTrack* pTrack = GetTrack();
    return pTransaction && pTransaction->IsRecording() && m_pMeasure && !GetScoreObject()
        && !(pTrack && pTrack->GetEndOfTrack() == this);
}

// False means there is no chunk and the caller must delete the event itself. After true the caller
// must return without touching the event, which may have gone with its chunk.
bool CMidiTrackEvent::DeleteScoreChunk(CEditTransaction* pTransaction)
{
    CChunk* pChunk = GetScoreChunkToDelete();
    if (!pChunk)
        return false;
    // A control change's chunk goes in this group too, so its undo step is named like any other
    // deleted event's instead of after whatever the chunk's own deletion records.
    CEditGroup group(pTransaction, kDeleteMidiEventGroup);
    pChunk->Delete(pTransaction);
    return true;
}

bool CMidiTrackEvent::Delete(CEditTransaction* pTransaction)
{
    if (DeleteScoreChunk(pTransaction))
        return true;
    // Fetched now because the event no longer exists when the track's end is updated below.
    CMidiTrack* pTrack = GetTrack();
    // The End of Track event is the track's own: it goes directly and the track makes it again.
    const bool bRecord = RecordsDeletion(pTransaction);
    bool bDone = false;
    if (bRecord) {
        CEditGroup group(pTransaction, kDeleteMidiEventGroup);
        // Must come before the deletion, while the event still has its values, and inside the same
        // group so one undo covers both.
        RecordValueReset(pTransaction);
        bDone = pTransaction->Execute(std::make_unique<COpMidiEventDel>(*this));
    }
    // Either way the event is deleted.
    if (!bDone) {
        // Reached when nothing was recorded or the operation was refused. An event in a measure is
        // unlinked and then deleted; a loose one is deleted outright.
        if (m_pMeasure)
            DetachFromMeasure(m_pMeasure, true);
        else
            delete this;
    }
    if (pTrack)
        pTrack->UpdateEndOfTrack(pTransaction, false);
    return true;
}

// Runs before the base destructor, so the measure is still set and both the track's use table and
// the document can be reached.
CMidiEvent::~CMidiEvent()
{
    if (m_pInstrument) {
        RebindInstrument(nullptr);
        RequestInstrumentAssignment();
    }
}

int CMidiEvent::GetInstrumentId() const
{
    return m_pInstrument ? m_pInstrument->GetObjectId() : 0;
}

// Moves the use count from the old instrument to the new one, on the instruments and in the
// track's tables. A note going from A to B lowers A's note use and raises B's. An event outside a
// track changes just the instruments' own counts. It does not ask the document to reassign
// instruments; SetInstrument adds that.
void CMidiEvent::RebindInstrument(CMidiInstrument* pInstrument)
{
    if (pInstrument == m_pInstrument)
        return;
    CMidiTrack* pTrack = GetTrack();
    const bool bNote = CountsAsNote();
    if (CMidiInstrument* pOld = m_pInstrument) {
        m_pInstrument = nullptr;
        pOld->CountUse(-1, bNote);
        if (pTrack)
            bNote ? pTrack->ReleaseNoteUse(pOld) : pTrack->ReleaseEventUse(pOld);
    }
    m_pInstrument = pInstrument;
    if (pInstrument) {
        pInstrument->CountUse(1, bNote);
        if (pTrack)
            bNote ? pTrack->AddNoteUse(pInstrument) : pTrack->AddEventUse(pInstrument);
    }
}

void CMidiEvent::RequestInstrumentAssignment() const
{
    if (CMidi* pMidi = GetMidi())
        pMidi->UpdateInstrumentAssignment();
}

void CMidiEvent::SetInstrument(CMidiInstrument* pInstrument)
{
    if (pInstrument == m_pInstrument)
        return;
    RebindInstrument(pInstrument);
    RequestInstrumentAssignment();
}

// For an event mirroring a score chunk this is the chunk's voice, 0 to 3, and not a MIDI channel.
// Otherwise it is the instrument's channel, or -1 without an instrument.
int CMidiEvent::GetChannel() const
{
    if (const auto* pChunk = dynamic_cast<const CChunk*>(GetScoreObject())) {
        const int nVoice = pChunk->GetVoice();
        if (nVoice >= 0 && nVoice <= 3)
            return nVoice;
    }
    return m_pInstrument ? m_pInstrument->GetChannel() : -1;
}

// Packs the port into the top byte and the channel into the low four bits: status 0x90 on port 1,
// channel 9 gives 0x01000099.
DWORD CMidiEvent::GetStatus(int /*nIndex*/) const
{
    if (!m_pInstrument)
        return m_status;
    return (DWORD(m_pInstrument->GetPort() & 0xFF) << 24) | DWORD(m_pInstrument->GetChannel() & 15)
        | m_status;
}

// Writes three bytes per message, lowest first, so 0x00403C90 becomes 90 3C 40 and the top byte is
// left out. Messages after the first get a zero delta time; the delta before the first is the
// caller's to write. Stops with false at the first failed write.
bool CMidiEvent::WriteToFile(CMidiFileBuffer& buffer, int /*nTimeBase*/) const
{
    for (int n = 1; n <= GetMessageCount(); ++n) {
        if (n > 1 && !buffer.WriteVarLen(0))
            return false;
        const DWORD message = GetMessage(n);
        for (int nByte = 0; nByte < 3; ++nByte) {
            if (!buffer.WriteByte(BYTE(message >> (8 * nByte))))
                return false;
        }
    }
    return true;
}

CString CMidiEvent::FormatParam(int nIndex, int nTimeBase) const
{
    if (nIndex == 1) {
        CString text;
        // Channels and voices count from 0 inside and from 1 on display, so channel 9 shows as 10.
        text.Format("%d", GetChannel() + 1);
        return text;
    }
    return CMidiTrackEvent::FormatParam(nIndex, nTimeBase);
}

CMidiParam* CMidiEvent::CreateParam(int nIndex)
{
    if (nIndex != 1)
        return CMidiTrackEvent::CreateParam(nIndex);
    const bool bVoices = GetMeasure() && GetMeasure()->GetScoreMeasure();
    return new CMidiChannelParam(this, 1, GetChannel(), bVoices);
}

// Index 1 sets a voice or a channel, depending on whether the event mirrors a score chunk;
// anything else goes to the base class. Negative values become 0 and large ones wrap: 17 gives
// voice 1 or channel 1, both counted from 0.
bool CMidiEvent::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pChannel = dynamic_cast<CMidiChannelParam*>(pParam);
    if (!pChannel || pParam->GetIndex() != 1)
        return CMidiTrackEvent::ApplyParam(pTransaction, pParam);
    const int nValue = std::max(0, pChannel->GetValue());
    if (dynamic_cast<CChunk*>(GetScoreObject())) {
        // The score partner changes voice and its measure sorts its voices, as one undo step.
        return InUndoGroup(pTransaction, kChangeVoiceGroup, [&] {
            SetVoice(pTransaction, nValue % 4);
            RefreshScoreVoices(pTransaction);
            return true;
        });
    }
    return InUndoGroup(pTransaction, kChangeMidiChannelGroup, [&] {
        ChangeChannel(pTransaction, nValue % 16);
        return true;
    });
}

void CMidiEvent::SetVoice(CEditTransaction* pTransaction, int nVoice)
{
    if (auto* pChunk = dynamic_cast<CChunk*>(GetScoreObject()))
        pChunk->SetVoice(pTransaction, nVoice);
}

void CMidiEvent::RefreshScoreVoices(CEditTransaction* pTransaction)
{
    if (CMidiMeasure* pMeasure = GetMeasure())
        pMeasure->ReorderScoreVoices(pTransaction);
}

// Looks up the program change by the port and channel of the present instrument, so an event
// without an instrument is left alone. When none is found the present instrument stays.
void CMidiEvent::UpdateInstrument(CEditTransaction* pTransaction)
{
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack || !m_pInstrument || !pTrack->GetPart())
        return;
    CMidiInstrument* pFound = pTrack->GetPart()->FindProgramChangeInstrument(
        this, m_pInstrument->GetPort(), m_pInstrument->GetChannel());
    if (pFound && pFound != m_pInstrument)
        ChangeInstrument(pTransaction, pFound);
}

void CMidiEvent::ChangeInstrument(CEditTransaction* pTransaction, CMidiInstrument* pInstrument)
{
    if (pInstrument == m_pInstrument)
        return;
    // An instrument outside the document's list cannot be found again by its id.
    CMidi* pMidi = GetMidi();
    // Null counts as listed, so removing an instrument can be recorded: the operation stores it as
    // id 0.
    const bool bListed = !pInstrument
        || (pMidi && pMidi->GetInstrumentList()
            && pMidi->GetInstrumentList()->FindById(pInstrument->GetObjectId()) == pInstrument);
    if (!GetMeasure() || !bListed) {
        // An event outside a measure, or an instrument that an id lookup would not return, is
        // changed directly, with no undo record.
        SetInstrument(pInstrument);
        return;
    }
    RunMidiEventEdit(
        pTransaction,
        [&] {
            return std::make_unique<COpMidiEventInstrChg>(
                *this, pInstrument ? pInstrument->GetObjectId() : 0);
        },
        [&] { SetInstrument(pInstrument); });
}

CMidiTrackEvent* CMidiEvent::InsertCopyFor(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, CMidiInstrument* pInstrument)
{
    // The binding lives until InsertCopy has returned, so the copy is made while it is in place.
    CCopyBinding binding(*this, pInstrument);
    return InsertCopy(pTransaction, pMeasure, nTick);
}

void CMidiEvent::ChangeChannel(CEditTransaction* pTransaction, int nChannel)
{
    // Compares with the instrument's channel rather than GetChannel, which may return a score
    // voice.
    if (nChannel == (m_pInstrument ? m_pInstrument->GetChannel() : -1))
        return;
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiEventChanChg>(*this, nChannel); },
        [&] { COpMidiEventChanChg::Apply(*this, nChannel); });
}

// Drops the instrument before the base class deletes the event, so the use counts are released
// while the track can still be reached.
bool CMidiEvent::Delete(CEditTransaction* pTransaction)
{
    if (DeleteScoreChunk(pTransaction))
        return true;
    if (RecordsDeletion(pTransaction)) {
        // One group with the deletion that follows, so the instrument comes back with the event.
        CEditGroup group(pTransaction, kDeleteMidiEventGroup);
        ChangeInstrument(pTransaction, nullptr);
        return CMidiTrackEvent::Delete(pTransaction);
    }
    // The null transaction makes this a direct change: the deletion is not recorded, so the
    // instrument change must not be either.
    ChangeInstrument(nullptr, nullptr);
    return CMidiTrackEvent::Delete(pTransaction);
}

} // namespace qm
