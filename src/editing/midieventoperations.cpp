/*
 * Writes new values onto a single MIDI event and can put the old ones back. Each class pairs a
 * static Read, which the header's constructor uses to record the old value, with a static Apply,
 * which sets a value of the same type. Do finds the event again from its stored ids, casts it to
 * the class's event type and hands the new value to Apply. Because Read and Apply agree on the
 * order of grouped values, the inverse can feed a recorded old value straight through the same
 * Apply.
 */
#include "editing/midieventoperations.h"

#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/miditrack.h"

namespace qm {

// The ids are cleared first, so an event without a measure leaves the upper levels at 0. The event
// id is written last and stands whatever SetMeasurePath puts in the array.
void CMidiEventOperation::SetEventPath(const CMidiTrackEvent& event)
{
    SetMidiRoot(event.GetMidi());
    m_ids = {};
    if (const CMidiMeasure* pMeasure = event.GetMeasure())
        SetMeasurePath(*pMeasure);
    m_ids[LEVEL_EVENT] = DWORD(event.GetObjectId());
}

// Looks the event up afresh from the ids. The slots are emptied first because the move operations
// read the track from m_pointers right after this call, before they test the returned event; a
// pointer from an earlier run must not show up there.
CMidiTrackEvent* CMidiEventOperation::ResolveEvent()
{
    m_pointers.fill(nullptr);
    if (!Resolve(GetMidiRoot(), m_ids, m_pointers))
        return nullptr;
    // The cast gives null for an empty slot and for an object of another class.
    return dynamic_cast<CMidiTrackEvent*>(m_pointers[LEVEL_EVENT]);
}

// The cast to TEventClass makes Do return false, with nothing changed, when the id now names
// another kind of event. CreateInverse needs nothing from Do, since both values and the path are
// fixed at construction.
#define QM_MIDI_EVENT_VALUE_CHG_DO(Name)                                                                     \
    bool Name::Do()                                                                                          \
    {                                                                                                        \
        auto* pEvent = dynamic_cast<TEventClass*>(ResolveEvent());                                           \
        return pEvent && Apply(*pEvent, m_new);                                                              \
    }                                                                                                        \
    std::unique_ptr<COperation> Name::CreateInverse() const                                                  \
    {                                                                                                        \
        return std::make_unique<Name>(*this, TMidiInverseOf());                                              \
    }

// Every class declared through the header's macro needs its line here, or its Do and CreateInverse
// have no definition and linking fails.
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiChannelPressureChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiKeyPressureChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiControlChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiPitchBendChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiTempoChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiPChChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiNoteChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiEventDurationChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiEventChanChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiEventInstrChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiTextInstrChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiTextChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiKeySignatureChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiMetaNumberChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiMetaDataChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiSysExChg)
QM_MIDI_EVENT_VALUE_CHG_DO(COpMidiSMPTEChg)

#undef QM_MIDI_EVENT_VALUE_CHG_DO

namespace {

// The instrument of an id in the event's document: null for 0; false when the id has none.
bool MidiEventOpFindInstrument(const CMidiTrackEvent& event, int nId, CMidiInstrument*& pInstrument)
{
    pInstrument = nullptr;
    // Id 0 is answered before the document is asked for, so taking the instrument away works even
    // when the event has no document.
    if (nId == 0)
        return true;
    CMidi* pMidi = event.GetMidi();
    CMidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    pInstrument = pList ? pList->FindById(nId) : nullptr;
    return pInstrument != nullptr;
}

} // namespace

// Read is static because the base template calls it while the operation is still being built, when
// no virtual call could reach this class.
int COpMidiChannelPressureChg::Read(const CMidiChannelPressure& event)
{
    return event.GetPressure();
}

// The setter's outcome is not tested, so true says only that the value was passed on; the same
// holds for the other plain setters below.
bool COpMidiChannelPressureChg::Apply(CMidiChannelPressure& event, const int& value)
{
    event.SetPressure(value);
    return true;
}

// Pressure comes before key, the reverse of the byte order in a MIDI key pressure message. Apply
// relies on this order.
TMidiValuePair COpMidiKeyPressureChg::Read(const CMidiKeyPressure& event)
{
    return { event.GetPressure(), event.GetKey() };
}

bool COpMidiKeyPressureChg::Apply(CMidiKeyPressure& event, const TMidiValuePair& value)
{
    // The pressure as its base class sets it, then the key.
    if (!COpMidiChannelPressureChg::Apply(event, value.first))
        return false;
    event.SetKeyValue(value.second);
    return true;
}

TMidiValuePair COpMidiControlChg::Read(const CMidiControlEvent& event)
{
    return { event.GetController(), event.GetValue() };
}

bool COpMidiControlChg::Apply(CMidiControlEvent& event, const TMidiValuePair& value)
{
    event.SetControlValues(value.first, value.second);
    return true;
}

int COpMidiPitchBendChg::Read(const CMidiPitchBend& event)
{
    return event.GetBend();
}

bool COpMidiPitchBendChg::Apply(CMidiPitchBend& event, const int& value)
{
    event.SetBend(value);
    return true;
}

// A larger number is a slower tempo: 500000 microseconds per quarter note are 60000000 / 500000 =
// 120 beats per minute.
int COpMidiTempoChg::Read(const CMidiTempo& event)
{
    return event.GetMicroseconds();
}

bool COpMidiTempoChg::Apply(CMidiTempo& event, const int& value)
{
    event.SetMicroseconds(value);
    return true;
}

TMidiValuePair COpMidiPChChg::Read(const CMidiProgramChange& event)
{
    return { event.GetProgram(), event.FollowsInstrument() ? 1 : 0 };
}

bool COpMidiPChChg::Apply(CMidiProgramChange& event, const TMidiValuePair& value)
{
    // SetProgram runs with the new flag already in place.
    event.SetFollowsInstrument(value.second != 0);
    event.SetProgram(value.first);
    return true;
}

// Key and velocity come from this note, but the release velocity comes from the last note of the
// tie chain, where the sound ends.
TMidiNoteValues COpMidiNoteChg::Read(const CMidiNote& event)
{
    return { event.GetKey(), event.GetVelocity(), event.GetLastTied()->GetReleaseVelocity() };
}

bool COpMidiNoteChg::Apply(CMidiNote& event, const TMidiNoteValues& value)
{
    event.SetKeyAndVelocity(value.nKey, value.nVelocity, value.nReleaseVelocity);
    return true;
}

long long COpMidiEventDurationChg::Read(const CMidiNote& event)
{
    return event.GetTiedDuration(0);
}

// The duration is set through the track and not on the note, so this can fail: a note without a
// track gives false, and otherwise the result of SetNoteDuration decides.
bool COpMidiEventDurationChg::Apply(CMidiNote& event, const long long& value)
{
    CMidiTrack* pTrack = event.GetTrack();
    return pTrack && pTrack->SetNoteDuration(&event, value);
}

// Channel 0 is a real channel, so "no instrument" is -1 here, while the operations that work by id
// use 0.
int COpMidiEventChanChg::Read(const CMidiEvent& event)
{
    return event.GetInstrument() ? event.GetInstrument()->GetChannel() : -1;
}

bool COpMidiEventChanChg::Apply(CMidiEvent& event, const int& value)
{
    if (value < 0) {
        event.SetInstrument(nullptr);
        return true;
    }
    CMidi* pMidi = event.GetMidi();
    CMidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    if (!pList)
        return false;
    // An instrument already on the channel is preferred. With value 9 and none on channel 9,
    // NewInstrument(9) supplies one; if that gives null too, the event keeps its present
    // instrument.
    CMidiInstrument* pInstrument = pList->FindByChannel(value);
    if (!pInstrument)
        pInstrument = pMidi->NewInstrument(value);
    if (!pInstrument)
        return false;
    event.SetInstrument(pInstrument);
    return true;
}

int COpMidiEventInstrChg::Read(const CMidiEvent& event)
{
    return event.GetInstrumentId();
}

// The lookup comes before the change, so an unknown id leaves the event as it was. Unlike the
// channel change, this never creates an instrument.
bool COpMidiEventInstrChg::Apply(CMidiEvent& event, const int& value)
{
    CMidiInstrument* pInstrument = nullptr;
    if (!MidiEventOpFindInstrument(event, value, pInstrument))
        return false;
    event.SetInstrument(pInstrument);
    return true;
}

int COpMidiTextInstrChg::Read(const CMidiInstrumentNameText& event)
{
    return event.GetInstrument() ? event.GetInstrument()->GetObjectId() : 0;
}

bool COpMidiTextInstrChg::Apply(CMidiInstrumentNameText& event, const int& value)
{
    CMidiInstrument* pInstrument = nullptr;
    if (!MidiEventOpFindInstrument(event, value, pInstrument))
        return false;
    event.SetInstrument(pInstrument);
    return true;
}

CString COpMidiTextChg::Read(const CMidiMetaText& event)
{
    return event.GetText();
}

bool COpMidiTextChg::Apply(CMidiMetaText& event, const CString& value)
{
    event.SetText(value);
    return true;
}

// The flag is stored as 1 or 0 to fit the pair: { -3, 1 } is three flats and minor, which is C
// minor.
TMidiValuePair COpMidiKeySignatureChg::Read(const CMidiMetaKeySignature& event)
{
    return { event.GetKey(), event.IsMinor() ? 1 : 0 };
}

bool COpMidiKeySignatureChg::Apply(CMidiMetaKeySignature& event, const TMidiValuePair& value)
{
    event.SetValues(value.first, value.second != 0);
    return true;
}

int COpMidiMetaNumberChg::Read(const CMidiMetaNumber& event)
{
    return event.GetValue();
}

bool COpMidiMetaNumberChg::Apply(CMidiMetaNumber& event, const int& value)
{
    event.SetValue(value);
    return true;
}

TMidiBytes COpMidiMetaDataChg::Read(const CMidiMetaData& event)
{
    return event.GetData();
}

// The bytes are replaced as a whole, so the old value must hold the complete data and not just a
// changed part.
bool COpMidiMetaDataChg::Apply(CMidiMetaData& event, const TMidiBytes& value)
{
    event.SetData(value);
    return true;
}

TMidiBytes COpMidiSysExChg::Read(const CMidiSysExEvent& event)
{
    return event.GetRawData();
}

bool COpMidiSysExChg::Apply(CMidiSysExEvent& event, const TMidiBytes& value)
{
    event.SetRawData(value);
    return true;
}

TMidiSmpteFields COpMidiSMPTEChg::Read(const CMidiMetaSMPTE& event)
{
    TMidiSmpteFields fields {};
    // The bound matches the five elements of TMidiSmpteFields; Apply walks the same indices, so
    // each byte returns to the field it came from.
    for (int i = 0; i < 5; ++i)
        fields[size_t(i)] = event.GetField(i);
    return fields;
}

bool COpMidiSMPTEChg::Apply(CMidiMetaSMPTE& event, const TMidiSmpteFields& value)
{
    for (int i = 0; i < 5; ++i)
        event.SetField(i, value[size_t(i)]);
    return true;
}

} // namespace qm
