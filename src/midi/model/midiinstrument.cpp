/*
 * Holds the sound settings of a document's MIDI instruments and the list that owns the
 * instruments. An instrument bound to a staff voice takes its name and drum state from the staff,
 * and falls back to the voice's program and transposition while it has none of its own. Setters of
 * live values store first and then tell the MIDI services, if there are any. Use counts raise a
 * changed flag when they cross zero, and the list's UpdateAssignment consumes those flags to sort
 * the instruments and have them assigned. UpdateFromEvents has to run before SendSetupAll when the
 * channels are to match a given tick, because the latter only sends what is stored.
 */
#include "midi/model/midiinstrument.h"

#include "editing/edittransaction.h"
#include "editing/midistructureoperations.h"
#include "midi/driver/driverwords.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midieventorder.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "resources/resourcestrings.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"

#include <algorithm>
#include <map>

namespace qm {

namespace {

// Low two bits: 1 colours by voice, 2 by the staff's instrument entry.
constexpr UINT kColourModeSetting = 160;
// The colours of voices 1 to 4.
constexpr UINT kFirstVoiceColourSetting = 1554;

// The staff's voice settings of the slot, null for no staff or a slot out of range.
const TStaffVoice* StaffVoice(const CStaff* pStaff, int nSlot)
{
    if (!pStaff || nSlot < 0 || nSlot >= CStaff::VOICE_COUNT)
        return nullptr;
    return &pStaff->GetVoice(nSlot);
}

void SendControl(const CMidiInstrument& instrument, int nController, int nValue)
{
    if (IMidiServices* pServices = GetMidiServices()) {
        // Port in the top byte, then value, controller number and status with channel in the
        // lowest byte. Controller 7 with value 100 on port 0, channel 2 gives 0x006407B2.
        const DWORD word = (DWORD(instrument.GetPort() & 0xFF) << 24) | (DWORD(nValue & 0x7F) << 16)
            | (DWORD(nController & 0x7F) << 8) | MIDI_CONTROL_CHANGE | DWORD(instrument.GetChannel() & 15);
        pServices->SendNow(word);
    }
}

} // namespace

CMidiInstrument::CMidiInstrument(int nId, CMidiInstrumentList* pList)
    : CMidiObject(nId)
    , m_pList(pList)
{
}

// Clears the plain pointers that the staff and the list keep to this instrument. It does not take
// the instrument out of the list's vector: Remove and Clear do that before they delete.
CMidiInstrument::~CMidiInstrument()
{
    // The slot may hold another instrument by now, so it is emptied only when it still points
    // here.
    if (m_pStaff && m_pStaff->PeekVoiceInstrument(m_nVoiceSlot) == this)
        m_pStaff->SetVoiceInstrument(nullptr, m_nVoiceSlot);
    if (m_pList && m_pList->m_pSolo == this)
        m_pList->m_pSolo = nullptr;
    if (m_pList && m_pList->m_pPercussion == this)
        m_pList->m_pPercussion = nullptr;
}

CMidi* CMidiInstrument::GetMidi() const
{
    return m_pList ? m_pList->GetMidi() : nullptr;
}

// Counts events that use the instrument, with notes tallied a second time on their own. The
// changed flag is raised only when a count passes between zero and non-zero: going from 1 to 2
// leaves it alone, going from 1 to 0 sets it. Counts stop at zero, so a surplus decrement cannot
// make them negative.
void CMidiInstrument::CountUse(int nDelta, bool bNote)
{
    const int nOldUses = m_nUseCount;
    m_nUseCount = std::max(0, m_nUseCount + nDelta);
    if ((nOldUses == 0) != (m_nUseCount == 0))
        m_bChanged = true;
    if (bNote) {
        const int nOldNotes = m_nNoteCount;
        m_nNoteCount = std::max(0, m_nNoteCount + nDelta);
        if ((nOldNotes == 0) != (m_nNoteCount == 0))
            m_bChanged = true;
    }
}

// The instrument's own program wins, then the one the staff voice names, then 0. A voice marked
// TEMPLATE_PROGRAM names no number, so it also ends at 0.
int CMidiInstrument::GetProgram() const
{
    if (HasOwnProgram())
        return m_nProgram;
    const TStaffVoice* pVoice = StaffVoice(m_pStaff, m_nVoiceSlot);
    return pVoice && pVoice->program != TStaffVoice::TEMPLATE_PROGRAM ? pVoice->program : 0;
}

// A program set for the moment, by an event or by the user interface's channel state, hides the
// instrument's lasting one until it is cleared to kOwnProgramNone.
int CMidiInstrument::GetCurrentProgram() const
{
    return m_nCurrentProgram != kOwnProgramNone ? m_nCurrentProgram : GetProgram();
}

int CMidiInstrument::GetTranspose() const
{
    if (HasOwnTranspose())
        return m_nTranspose;
    const TStaffVoice* pVoice = StaffVoice(m_pStaff, m_nVoiceSlot);
    return pVoice && pVoice->nTransposition != TStaffVoice::STAFF_TRANSPOSITION ? pVoice->nTransposition : 0;
}

// While a staff is bound its percussion state decides and m_bDrum is not consulted.
bool CMidiInstrument::IsDrum() const
{
    return m_pStaff ? m_pStaff->IsPercussion() : m_bDrum;
}

CString CMidiInstrument::GetName() const
{
    return m_pStaff ? m_pStaff->GetName() : m_strName;
}

CStaff* CMidiInstrument::GetStaff(int* pVoiceSlot) const
{
    if (pVoiceSlot)
        *pVoiceSlot = m_nVoiceSlot;
    return m_pStaff;
}

// A null instrument counts as being on the same channel. Port and channel must both agree, since
// channel numbers repeat on each port.
bool CMidiInstrument::SameChannel(const CMidiInstrument* pOther) const
{
    return !pOther || (pOther->m_nChannel == m_nChannel && pOther->m_nPort == m_nPort);
}

COLORREF CMidiInstrument::GetColor() const
{
    const IMidiServices* pServices = GetMidiServices();
    if (!pServices)
        return 0;
    const CScore* pScore = m_pStaff ? m_pStaff->GetScore() : nullptr;
    if (!pScore)
        return pServices->GetChannelColor(m_nChannel);
    // An instrument a staff plays takes the score view's colouring: by voice or by the staff's
    // instrument entry.
    switch (pServices->GetSettingInt(kColourModeSetting, 0) & 3) {
    case 1:
        return COLORREF(
            pServices->GetSettingInt(kFirstVoiceColourSetting + UINT(std::clamp(m_nVoiceSlot, 0, 3)), 0));
    case 2: {
        const CInstrumentTemplates& templates = pScore->GetInstrumentTemplates();
        const int nEntry = m_pStaff->GetInstrumentTemplate();
        return nEntry >= 0 && nEntry < templates.GetCount() ? COLORREF(templates.GetEntry(nEntry).colour) : 0;
    }
    // Modes 0 and 3 both land here and give black.
    default:
        return 0;
    }
}

// While a solo is set, the mute flags are ignored: whatever shares the solo's port and channel
// sounds, even with its own flag set, and the rest is silent. The flags are untouched, so they
// apply again when the solo ends.
bool CMidiInstrument::IsMuted() const
{
    if (const CMidiInstrument* pSolo = m_pList ? m_pList->GetSolo() : nullptr)
        return !(pSolo->m_nChannel == m_nChannel && pSolo->m_nPort == m_nPort);
    return m_bMuted;
}

bool CMidiInstrument::IsSolo() const
{
    const CMidiInstrument* pSolo = m_pList ? m_pList->GetSolo() : nullptr;
    return pSolo && pSolo->m_nChannel == m_nChannel && pSolo->m_nPort == m_nPort;
}

// Copies the raw fields, so the markers for "no own program" and "no own transposition" carry over
// and the target keeps following its own staff. Name, staff binding, pan, volume and mute stay as
// they are.
void CMidiInstrument::CopySettings(const CMidiInstrument& from)
{
    m_nProgram = from.m_nProgram;
    m_nChannel = from.m_nChannel;
    m_nPort = from.m_nPort;
    m_nTranspose = from.m_nTranspose;
    m_bFixedChannel = from.m_bFixedChannel;
    m_bDrum = from.m_bDrum;
}

// Sets only this side of the link; the staff's voice slot is not changed here.
void CMidiInstrument::SetStaff(CStaff* pStaff, int nVoiceSlot)
{
    m_pStaff = pStaff;
    m_nVoiceSlot = nVoiceSlot;
}

void CMidiInstrument::SetName(const CString& strName)
{
    m_strName = strName;
    // A staff's instrument shows the staff's name: the name is given to the staff.
    if (m_pStaff && m_pStaff->GetName() != strName)
        m_pStaff->SetName(strName);
}

void CMidiInstrument::SetPan(int nPan)
{
    m_nPan = nPan;
    // Marks the pan as set directly, which SendChannelState reports, until UpdatePan takes the
    // value from the events again.
    m_bPanSet = true;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetPan(*this, nPan);
}

void CMidiInstrument::SetVolume(int nVolume)
{
    m_nVolume = nVolume;
    m_bVolumeSet = true;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetVolume(*this, nVolume);
}

// A value equal to the staff voice's is stored as "none", so the instrument goes on following the
// voice if that changes later. With a voice transposition of -12, setting -12 stores the marker,
// while setting 0 stores 0 as an own value. Without a staff the value is stored as given.
void CMidiInstrument::SetTranspose(int nTranspose)
{
    const TStaffVoice* pVoice = StaffVoice(m_pStaff, m_nVoiceSlot);
    const int nStaffTranspose
        = pVoice && pVoice->nTransposition != TStaffVoice::STAFF_TRANSPOSITION ? pVoice->nTransposition : 0;
    m_nTranspose = m_pStaff && nTranspose == nStaffTranspose ? kOwnTransposeNone : nTranspose;
    // The services get the effective transposition, as the stored field may hold just the marker.
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetTranspose(*this, GetTranspose());
}

void CMidiInstrument::ResetTranspose()
{
    if (!HasOwnTranspose())
        return;
    m_nTranspose = kOwnTransposeNone;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetTranspose(*this, GetTranspose());
}

void CMidiInstrument::SetCurrentProgram(int nProgram)
{
    // Anything outside 0 to 255 clears the momentary program. The services are then given
    // GetProgram's value through GetCurrentProgram, not the marker.
    m_nCurrentProgram = nProgram < 0 || nProgram > 255 ? kOwnProgramNone : nProgram;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetCurrentProgram(*this, GetCurrentProgram());
}

void CMidiInstrument::SetMute(bool bMute)
{
    m_bMuted = bMute;
    if (!m_pList)
        return;
    // Mute belongs to the channel, so each instrument of the list on the same port and channel
    // takes the flag and they cannot disagree.
    for (CMidiInstrument* pOther : m_pList->GetInstruments()) {
        if (pOther->m_nChannel == m_nChannel && pOther->m_nPort == m_nPort)
            pOther->m_bMuted = bMute;
    }
}

// Switching off works from any instrument sharing the solo's port and channel, because IsSolo
// compares those and not the pointer. Switching off an instrument that is not solo leaves another
// one's solo in force.
void CMidiInstrument::SetSolo(bool bSolo)
{
    if (!m_pList)
        return;
    if (bSolo)
        m_pList->SetSolo(this);
    else if (IsSolo())
        m_pList->SetSolo(nullptr);
}

// Takes over the state the services hold for the port and channel. It writes the fields directly,
// because going through the setters would send the same values back and mark pan and volume as
// set.
void CMidiInstrument::LoadChannelState()
{
    const IMidiServices* pServices = GetMidiServices();
    if (!pServices)
        return;
    const TMidiChannelState state = pServices->GetChannelState(m_nPort, m_nChannel);
    m_nCurrentProgram = state.nProgram;
    m_nPan = state.nPan;
    m_nVolume = state.nVolume;
    const TStaffVoice* pVoice = StaffVoice(m_pStaff, m_nVoiceSlot);
    const int nStaffTranspose
        = pVoice && pVoice->nTransposition != TStaffVoice::STAFF_TRANSPOSITION ? pVoice->nTransposition : 0;
    // The same folding as in SetTranspose: a value that matches the staff voice is kept as "none".
    m_nTranspose = m_pStaff && state.nTranspose == nStaffTranspose ? kOwnTransposeNone : state.nTranspose;
}

void CMidiInstrument::AllNotesOff() const
{
    // Controller 123 is All Notes Off in the MIDI standard.
    SendControl(*this, 123, 0);
}

void CMidiInstrument::SustainOff() const
{
    // Controller 64 is the sustain pedal; value 0 lifts it.
    SendControl(*this, 64, 0);
}

void CMidiInstrument::SendChannelState() const
{
    IMidiServices* pServices = GetMidiServices();
    if (!pServices)
        return;
    // IsMuted takes the solo into account, so a solo on another channel sets the mute bit here
    // too. A pan set directly on a muted channel gives 4 + 128 = 132.
    const int nFlags = (m_bPanSet ? 4 : 0) | (m_bVolumeSet ? 2 : 0) | (IsMuted() ? 128 : 0);
    pServices->SendNow(
        MakeChannelCommand16(CMD16_CHANNEL_STATE, DWORD(m_nPort), DWORD(m_nChannel), DWORD(nFlags)));
}

void CMidiInstrument::SendSetup() const
{
    IMidiServices* pServices = GetMidiServices();
    if (!pServices)
        return;
    // Reset All Controllers goes first; sent later, it could undo controller values that this
    // setup has just sent.
    SendControl(*this, 121, 0);
    pServices->SendNow((DWORD(m_nPort & 0xFF) << 24) | (DWORD(GetCurrentProgram() & 0x7F) << 8)
        | MIDI_PROGRAM_CHANGE | DWORD(m_nChannel & 15));
    pServices->SendNow(MakeChannelCommand16(
        CMD16_CHANNEL_TRANSPOSE, DWORD(m_nPort), DWORD(m_nChannel), DWORD(GetTranspose())));
    SendControl(*this, 10, m_nPan);
    SendControl(*this, 7, m_nVolume);
    SendChannelState();
}

// Walks the track backwards, so the first match at or before the tick is the latest one in force.
// A result of -1 means no such event, which cannot be mistaken for a controller value.
int CMidiInstrument::LastControllerValue(const CMidiTrack* pTrack, long long tick, int nController) const
{
    if (!pTrack)
        return -1;
    for (CMidiTrackEvent* pEvent = pTrack->GetPrevEvent(nullptr); pEvent;
         pEvent = pTrack->GetPrevEvent(pEvent)) {
        auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
        if (pControl && pControl->GetController() == nController && pControl->GetInstrument() == this
            && pControl->GetAbsTime() <= tick)
            return pControl->GetFirstValue();
    }
    return -1;
}

// Searches backwards like LastControllerValue, starting from "no momentary program" so that a
// track without a matching event falls back to the instrument's own.
void CMidiInstrument::UpdateCurrentProgram(const CMidiTrack* pTrack, long long tick)
{
    m_nCurrentProgram = kOwnProgramNone;
    if (!pTrack)
        return;
    for (CMidiTrackEvent* pEvent = pTrack->GetPrevEvent(nullptr); pEvent;
         pEvent = pTrack->GetPrevEvent(pEvent)) {
        auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
        if (!pProgram || pProgram->GetAbsTime() > tick || pProgram->GetInstrument() != this)
            continue;
        // A program change that follows the instrument leaves the marker in place, and the search
        // still ends here: an older explicit program is no longer in force.
        if (!pProgram->FollowsInstrument())
            m_nCurrentProgram = pProgram->GetProgram();
        return;
    }
}

void CMidiInstrument::UpdatePan(const CMidiTrack* pTrack, long long tick)
{
    const int nValue = LastControllerValue(pTrack, tick, 10);
    // 64 is the centre position, used when no pan event precedes the tick.
    m_nPan = nValue < 0 ? 64 : nValue;
    m_bPanSet = false;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetPan(*this, m_nPan);
}

void CMidiInstrument::UpdateVolume(const CMidiTrack* pTrack, long long tick)
{
    const int nValue = LastControllerValue(pTrack, tick, 7);
    // Without a volume event up to the tick the channel plays at 100.
    m_nVolume = nValue < 0 ? 100 : nValue;
    m_bVolumeSet = false;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetVolume(*this, m_nVolume);
}

// The copy has neither list nor staff, so the effective program, transposition, drum state and
// name are resolved now and become its own values. It keeps the object id, and the caller owns it
// until a list takes it. Pan, volume and mute are not carried over.
CMidiInstrument* CMidiInstrument::Clone() const
{
    auto* pClone = new CMidiInstrument(GetObjectId(), nullptr);
    pClone->m_nProgram = GetProgram();
    pClone->m_nTranspose = GetTranspose();
    pClone->m_bDrum = IsDrum();
    pClone->m_strName = GetName();
    pClone->m_nVoiceSlot = m_nVoiceSlot;
    pClone->m_nPort = m_nPort;
    pClone->m_nChannel = m_nChannel;
    pClone->m_bFixedChannel = m_bFixedChannel;
    if (IMidiServices* pServices = GetMidiServices())
        pServices->SetTranspose(*pClone, pClone->m_nTranspose);
    return pClone;
}

void CMidiInstrument::ChangeProgram(CEditTransaction* pTransaction, int nProgram)
{
    // Compared with the effective program, so choosing the one the staff voice already supplies
    // neither creates an own value nor leaves an undo step.
    if (nProgram == GetProgram())
        return;
    CEditGroup group(pTransaction, kChangeInstrumentGroup);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpMidiInstrumentChg>(*this, nProgram));
    else
        SetProgram(nProgram);
    // Makes the next UpdateAssignment sort and assign again.
    m_bChanged = true;
}

// Creates an instrument in the document's list, as an undoable operation while the transaction
// records and directly otherwise. Gives null when there is no list or the operation fails.
CMidiInstrument* CMidiInstrument::Insert(CEditTransaction* pTransaction, CMidi* pMidi, int nProgram,
    int nPort, int nChannel, bool bDrum, bool bFixedChannel)
{
    CMidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    if (!pList)
        return nullptr;
    CEditGroup group(pTransaction, kInsertInstrumentGroup);
    if (pTransaction && pTransaction->IsRecording()) {
        TMidiInstrumentRecord record;
        record.nProgram = nProgram;
        record.nPort = nPort;
        record.nChannel = nChannel & 15;
        record.bDrum = bDrum;
        record.bFixedChannel = bFixedChannel;
        // The id is drawn before the operation runs, because it is the only handle by which the
        // new instrument can be found afterwards.
        const int nId = pMidi->NextObjectId();
        if (!pTransaction->Execute(std::make_unique<COpMidiInstrumentIns>(pMidi, DWORD(nId), record)))
            return nullptr;
        return pList->FindById(nId);
    }
    CMidiInstrument* pInstrument = pList->NewInstrument();
    pInstrument->SetProgram(nProgram);
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    pInstrument->SetDrum(bDrum);
    pInstrument->SetFixedChannel(bFixedChannel);
    return pInstrument;
}

// Both branches end with this object deleted, so no member may be touched after them and the
// caller's pointer is dead. An instrument outside a list is left alone.
void CMidiInstrument::Delete(CEditTransaction* pTransaction)
{
    if (!m_pList)
        return;
    CEditGroup group(pTransaction, kDeleteInstrumentGroup);
    if (pTransaction && pTransaction->IsRecording() && GetMidi())
        pTransaction->Execute(std::make_unique<COpMidiInstrumentDel>(*this)); // deletes this instrument
    else
        m_pList->Remove(this);
}

// Sets the controller at the tick in each track that has events of this instrument: an existing
// event there is changed, otherwise a new one is inserted.
void CMidiInstrument::SetControllerAt(
    CEditTransaction* pTransaction, long long tick, int nController, int nValue)
{
    CMidi* pMidi = GetMidi();
    if (!m_pList || !pMidi)
        return;
    // The value as the event keeps it: controllers 0-31 hold it as their MSB.
    CMidiControlEvent value(-1, nController, 0);
    value.SetMsb(nValue);
    // One undo step, "Change controller value", however many tracks it touches.
    CEditGroup group(pTransaction, 44147);
    for (CMidiTrack* pTrack = pMidi->GetFirstTrack(); pTrack; pTrack = pMidi->GetNextTrack(pTrack)) {
        if (pTrack->GetEventUseCount(this) <= 0)
            continue;
        auto* pControl = static_cast<CMidiControlEvent*>(
            pTrack->FindEventAt(tick, MIDI_CONTROL_CHANGE, DWORD(nController)));
        // The lookup goes by controller number alone, so it may hit an event of another
        // instrument; step on until one is ours or none is left.
        while (pControl && pControl->GetInstrument() != this)
            pControl = static_cast<CMidiControlEvent*>(
                pTrack->FindNextEvent(pControl, MIDI_CONTROL_CHANGE, DWORD(nController)));
        if (pControl) {
            pControl->SetControl(pTransaction, nController, value.GetValue());
            continue;
        }
        CMidiSystem* pSystem
            = pTrack->GetPart() ? pTrack->GetPart()->GetOrAppendSystemAt(tick, false) : nullptr;
        CMidiMeasure* pMeasure = pSystem ? pSystem->GetTrackMeasure(pTrack) : nullptr;
        if (!pMeasure)
            continue;
        // Events are placed relative to their system: tick 4000 in a system starting at 3840 goes
        // in at 160.
        value.InsertCopyFor(pTransaction, pMeasure, int(tick - pSystem->GetStartTime()), this);
    }
}

// --- CMidiInstrumentList --------------------------------------------------------------------------

CMidiInstrumentList::~CMidiInstrumentList()
{
    Clear();
}

// The document's MIDI takes precedence; the stored pointer serves a list without a document or one
// whose document has none yet.
CMidi* CMidiInstrumentList::GetMidi() const
{
    if (m_pDocument && m_pDocument->GetMidi())
        return m_pDocument->GetMidi();
    return m_pMidi;
}

// Advances the document's counter, so each call gives a new id. Without a document the result is 0
// each time, and ids do not tell instruments apart.
int CMidiInstrumentList::NextObjectId() const
{
    if (!m_pDocument)
        return 0;
    return int(++m_pDocument->GetObjectIdCounter());
}

void CMidiInstrumentList::Clear()
{
    m_pSolo = nullptr;
    m_pPercussion = nullptr;
    std::vector<CMidiInstrument*> instruments;
    // The vector is emptied and each back pointer cut before the deletes, so nothing that runs
    // during a destructor can reach a half-cleared list.
    instruments.swap(m_instruments);
    for (CMidiInstrument* pInstrument : instruments) {
        pInstrument->m_pList = nullptr;
        delete pInstrument;
    }
}

// The list owns what it is given. Null is ignored, and so is an instrument already present, which
// Clear would otherwise delete twice. Only an id of -1 is replaced; another id is kept, so a
// restored instrument can still be found by it.
void CMidiInstrumentList::Add(CMidiInstrument* pInstrument)
{
    if (!pInstrument
        || std::find(m_instruments.begin(), m_instruments.end(), pInstrument) != m_instruments.end())
        return;
    m_instruments.push_back(pInstrument);
    pInstrument->m_pList = this;
    if (pInstrument->GetObjectId() == -1)
        pInstrument->SetObjectId(NextObjectId());
}

void CMidiInstrumentList::Remove(CMidiInstrument* pInstrument)
{
    const auto it = std::find(m_instruments.begin(), m_instruments.end(), pInstrument);
    if (it == m_instruments.end())
        return;
    // Erased before the delete so that the vector holds no dangling pointer. The back pointer
    // stays set, which lets the destructor clear the solo and percussion pointers.
    m_instruments.erase(it);
    delete pInstrument;
}

CMidiInstrument* CMidiInstrumentList::NewInstrument()
{
    auto* pInstrument = new CMidiInstrument(NextObjectId(), this);
    m_instruments.push_back(pInstrument);
    return pInstrument;
}

CMidiInstrument* CMidiInstrumentList::FindById(int nId) const
{
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetObjectId() == nId)
            return pInstrument;
    }
    return nullptr;
}

CMidiInstrument* CMidiInstrumentList::FindByChannel(int nChannel)
{
    // Assignment may move instruments to other channels, so it has to precede the search. If it is
    // put off, the present channels are searched. The port is not compared: the first match in
    // list order wins.
    UpdateAssignment();
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetChannel() == nChannel)
            return pInstrument;
    }
    return nullptr;
}

namespace {

// "Percussion": the name of the shared drum instrument.
constexpr UINT kIdsPercussion = 63037;

} // namespace

// Created on first use and shared from then on. The destructor resets the pointer, so a call after
// its deletion makes a new one.
CMidiInstrument* CMidiInstrumentList::GetPercussionInstrument()
{
    if (m_pPercussion)
        return m_pPercussion;
    m_pPercussion = NewInstrument();
    m_pPercussion->SetName(GetResourceString(kIdsPercussion));
    m_pPercussion->SetDrum(true);
    // The General MIDI drum channel until the device manager places it.
    m_pPercussion->SetChannel(9);
    m_pPercussion->SetProgram(0);
    m_pPercussion->SetTranspose(0);
    return m_pPercussion;
}

// The number means a voice slot, 0 to 3, when the track has a staff, and a MIDI channel, 0 to 15,
// when it has none; values beyond are clamped. An existing instrument for that slot or channel is
// returned as it is, and the program and drum state are used only for a new channel instrument.
CMidiInstrument* CMidiInstrumentList::GetOrCreateForTrack(
    CEditTransaction* pTransaction, CMidiTrack* pTrack, int nChannelOrVoice, int nProgram, bool bDrum)
{
    if (pTrack && pTrack->GetStaff()) {
        // The staff's voice instruments belong to the staff's instrument table, which the score
        // does not hold yet: an instrument bound to the slot stands for it.
        const int nSlot = std::clamp(nChannelOrVoice, 0, 3);
        for (CMidiInstrument* pInstrument : m_instruments) {
            int nBoundSlot = -1;
            if (pInstrument->GetStaff(&nBoundSlot) == pTrack->GetStaff() && nBoundSlot == nSlot)
                return pInstrument;
        }
        CMidiInstrument* pInstrument = NewInstrument();
        pInstrument->SetStaff(pTrack->GetStaff(), nSlot);
        return pInstrument;
    }
    const int nChannel = std::clamp(nChannelOrVoice, 0, 15);
    if (m_pDocument)
        UpdateAssignment();
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetChannel() == nChannel)
            return pInstrument;
    }
    const IMidiServices* pServices = GetMidiServices();
    CMidi* pMidi = GetMidi();
    CMidiInstrument* pInstrument = nullptr;
    // Insert creates the instrument in the MIDI document's own list, so it is used only when that
    // is this list; otherwise the instrument is built here, without an undo step.
    if (pMidi && pMidi->GetInstrumentList() == this) {
        pInstrument = CMidiInstrument::Insert(pTransaction, pMidi, nProgram,
            pServices ? pServices->GetFirstEnabledPort() : 0, nChannel, bDrum, true);
    } else {
        pInstrument = NewInstrument();
        pInstrument->SetProgram(nProgram);
        pInstrument->SetPort(pServices ? pServices->GetFirstEnabledPort() : 0);
        pInstrument->SetChannel(nChannel);
        pInstrument->SetDrum(bDrum);
        pInstrument->SetFixedChannel(true);
    }
    pInstrument->SetTranspose(0);
    return pInstrument;
}

void CMidiInstrumentList::PurgeIdleInstruments(CEditTransaction* pTransaction)
{
    // One undo step brings every purged instrument back.
    CEditGroup group(pTransaction, kDeleteInstrumentGroup);
    // Delete takes instruments out of m_instruments, which would invalidate a loop over it, so a
    // copy is walked.
    const std::vector<CMidiInstrument*> instruments = m_instruments;
    for (CMidiInstrument* pInstrument : instruments) {
        // The shared percussion instrument stays even when idle.
        if (pInstrument->GetUseCount() == 0 && pInstrument != m_pPercussion)
            pInstrument->Delete(pTransaction);
    }
}

// Brings order and channels up to date after instruments changed. False means that it was put off
// or that the services could not assign; true also covers having nothing to do.
bool CMidiInstrumentList::UpdateAssignment()
{
    if (!m_pDocument)
        return true;
    IMidiServices* pServices = GetMidiServices();
    // Nothing is moved while an instrument is active. The changed flags stay set, so a later call
    // does the work.
    if (pServices
        && std::any_of(m_instruments.begin(), m_instruments.end(),
            [pServices](const CMidiInstrument* p) { return pServices->IsActive(*p); }))
        return false;
    bool bAnyChanged = false;
    for (CMidiInstrument* pInstrument : m_instruments) {
        bAnyChanged = bAnyChanged || pInstrument->IsChanged();
        // Each flag is cleared even after a change has been found, so that the next call stops
        // early unless something new happens.
        pInstrument->SetChanged(false);
    }
    if (!bAnyChanged)
        return true;
    // The stable sort keeps instruments that compare equal in their present order, so repeated
    // runs do not shuffle them.
    std::stable_sort(m_instruments.begin(), m_instruments.end(), MidiInstrumentOrder);
    CMidi* pMidi = GetMidi();
    if (pMidi && pServices)
        return pServices->AssignInstruments(*pMidi);
    return true;
}

// Forces the next UpdateAssignment that is not put off to do its full work.
void CMidiInstrumentList::MarkAllChanged()
{
    for (CMidiInstrument* pInstrument : m_instruments)
        pInstrument->SetChanged(true);
}

// Sets pan, volume and current program of the instruments in use to what the events say at the
// tick. Idle instruments keep their values.
void CMidiInstrumentList::UpdateFromEvents(long long tick)
{
    CMidi* pMidi = GetMidi();
    std::map<const CMidiInstrument*, const CMidiTrack*> users;
    if (pMidi) {
        for (const CMidiTrack* pTrack = pMidi->GetFirstTrack(); pTrack;
             pTrack = pMidi->GetNextTrack(pTrack)) {
            for (const auto& use : pTrack->GetEventUses()) {
                if (use.second > 0)
                    users[use.first] = pTrack;
            }
        }
    }
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetUseCount() <= 0)
            continue;
        const auto it = users.find(pInstrument);
        // A null track makes the updates fall back to pan 64, volume 100 and the instrument's own
        // program.
        const CMidiTrack* pTrack = it == users.end() ? nullptr : it->second;
        pInstrument->UpdatePan(pTrack, tick);
        pInstrument->UpdateVolume(pTrack, tick);
        pInstrument->UpdateCurrentProgram(pTrack, tick);
    }
}

void CMidiInstrumentList::SendSetupAll() const
{
    for (const CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetUseCount() > 0)
            pInstrument->SendSetup();
    }
}

// Idle instruments are included, unlike in SendSetupAll.
void CMidiInstrumentList::SustainOffAll() const
{
    for (const CMidiInstrument* pInstrument : m_instruments)
        pInstrument->SustainOff();
}

int CMidiInstrumentList::GetNameScheme() const
{
    const CMidi* pMidi = GetMidi();
    const CScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    return pScore ? pScore->GetInstrumentTemplates().GetInstrumentScheme() : 0;
}

void CMidiInstrumentList::SetSolo(CMidiInstrument* pInstrument)
{
    // Null ends the solo; an instrument of another list is ignored, since its destructor would not
    // clear the pointer kept here.
    if (!pInstrument || pInstrument->m_pList == this)
        m_pSolo = pInstrument;
}

} // namespace qm
