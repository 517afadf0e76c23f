// Undoable changes to the values of one MIDI event. Each operation addresses its event by the path
// part, system, track, measure, event, reads the old value when it is built, sets the new one at
// Do and is undone by the same class with old and new exchanged. None merges.
#pragma once

#include "editing/operation.h"
#include "framework/core/afxstr.h"
#include "midi/model/midisysexevent.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

class CMidiChannelPressure;
class CMidiControlEvent;
class CMidiEvent;
class CMidiInstrumentNameText;
class CMidiKeyPressure;
class CMidiMetaData;
class CMidiMetaKeySignature;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaText;
class CMidiNote;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiSysExEvent;
class CMidiTempo;
class CMidiTrackEvent;

// Base of every operation on one event: the path from the event, the document from its measure.
class CMidiEventOperation : public CMidiAtomOperation
{
protected:
    explicit CMidiEventOperation(int nDepth = 4)
        : CMidiAtomOperation(nDepth)
    {
    }
    // Levels 0 to 3 from the event's measure, level 4 the event's id.
    void SetEventPath(const CMidiTrackEvent& event);
    // The event at the path; null when the path does not resolve.
    CMidiTrackEvent* ResolveEvent();
};

// Marks the constructor that builds an operation's inverse from it.
struct TMidiInverseOf
{
};

// The data of every value change: the new and the old value. Each class supplies Read (the
// event's value) and Apply (sets a value on the event; false when it cannot).
template <class TOp, class TEvent, class TValue> class TMidiEventValueChg : public CMidiEventOperation
{
public:
    using TEventClass = TEvent;
    using TValueType = TValue;

    const TValue& GetNewValue() const { return m_new; }
    const TValue& GetOldValue() const { return m_old; }

protected:
    TMidiEventValueChg(TEvent& event, const TValue& value)
        : m_new(value)
        , m_old(TOp::Read(event))
    {
        SetEventPath(event);
    }
    TMidiEventValueChg(const TMidiEventValueChg& other, TMidiInverseOf)
        : m_new(other.m_old)
        , m_old(other.m_new)
    {
        other.CopyPathTo(*this);
    }

    TValue m_new;
    TValue m_old;
};

// Declares a value-change class: its constructors, Read and Apply.
#define QM_MIDI_EVENT_VALUE_CHG(Name, Event, Value)                                                          \
    class Name : public TMidiEventValueChg<Name, Event, Value>                                               \
    {                                                                                                        \
    public:                                                                                                  \
        Name(Event& event, const Value& value)                                                               \
            : TMidiEventValueChg(event, value)                                                               \
        {                                                                                                    \
        }                                                                                                    \
        Name(const Name& other, TMidiInverseOf tag)                                                          \
            : TMidiEventValueChg(other, tag)                                                                 \
        {                                                                                                    \
        }                                                                                                    \
        bool Do() override;                                                                                  \
        std::unique_ptr<COperation> CreateInverse() const override;                                          \
        static Value Read(const Event& event);                                                               \
        static bool Apply(Event& event, const Value& value);                                                 \
    }

// Pairs are (first, second) in the order the class names them.
using TMidiValuePair = std::pair<int, int>;
using TMidiBytes = std::vector<BYTE>;
using TMidiSmpteFields = std::array<BYTE, 5>;

// Pressure.
QM_MIDI_EVENT_VALUE_CHG(COpMidiChannelPressureChg, CMidiChannelPressure, int);
// Pressure, key.
QM_MIDI_EVENT_VALUE_CHG(COpMidiKeyPressureChg, CMidiKeyPressure, TMidiValuePair);
// Controller number, controller value.
QM_MIDI_EVENT_VALUE_CHG(COpMidiControlChg, CMidiControlEvent, TMidiValuePair);
// Bend, -8192 to 8191.
QM_MIDI_EVENT_VALUE_CHG(COpMidiPitchBendChg, CMidiPitchBend, int);
// Microseconds per quarter note.
QM_MIDI_EVENT_VALUE_CHG(COpMidiTempoChg, CMidiTempo, int);
// Program, follows-instrument flag (the flag is set first).
QM_MIDI_EVENT_VALUE_CHG(COpMidiPChChg, CMidiProgramChange, TMidiValuePair);
// Key, velocity (both velocities) and release velocity. A note not linked to a score note takes
// them over its whole tie chain.
struct TMidiNoteValues
{
    int nKey = 0;
    int nVelocity = 0;
    int nReleaseVelocity = 0;
};
QM_MIDI_EVENT_VALUE_CHG(COpMidiNoteChg, CMidiNote, TMidiNoteValues);
// The note's duration in ticks over its tie chain, set by its track.
QM_MIDI_EVENT_VALUE_CHG(COpMidiEventDurationChg, CMidiNote, long long);
// Channel: the event takes the instrument of the channel, which is created when there is none;
// -1 takes no instrument.
QM_MIDI_EVENT_VALUE_CHG(COpMidiEventChanChg, CMidiEvent, int);
// Instrument id, 0 for none.
QM_MIDI_EVENT_VALUE_CHG(COpMidiEventInstrChg, CMidiEvent, int);
QM_MIDI_EVENT_VALUE_CHG(COpMidiTextInstrChg, CMidiInstrumentNameText, int);
QM_MIDI_EVENT_VALUE_CHG(COpMidiTextChg, CMidiMetaText, CString);
// Sharps (positive) or flats, minor flag.
QM_MIDI_EVENT_VALUE_CHG(COpMidiKeySignatureChg, CMidiMetaKeySignature, TMidiValuePair);
QM_MIDI_EVENT_VALUE_CHG(COpMidiMetaNumberChg, CMidiMetaNumber, int);
QM_MIDI_EVENT_VALUE_CHG(COpMidiMetaDataChg, CMidiMetaData, TMidiBytes);
QM_MIDI_EVENT_VALUE_CHG(COpMidiSysExChg, CMidiSysExEvent, TMidiBytes);
// Hours, minutes, seconds, frames, fractional frames.
QM_MIDI_EVENT_VALUE_CHG(COpMidiSMPTEChg, CMidiMetaSMPTE, TMidiSmpteFields);

#undef QM_MIDI_EVENT_VALUE_CHG

} // namespace qm
