// Undoable changes to where MIDI events are: moves in time, which keep their path current because
// the event may land in another measure and system, and the insertion and deletion of events.
#pragma once

#include "editing/midieventoperations.h"

namespace qm {

class CMidiMeasure;

// Moves an event to an absolute tick through its track, with the flag byte the command gives (an
// event exactly at a system's end belongs to that system).
class COpMidiEventTimeChg : public CMidiEventOperation
{
public:
    COpMidiEventTimeChg(CMidiTrackEvent& event, long long tick, bool bEndInclusive);
    COpMidiEventTimeChg(const COpMidiEventTimeChg& other, TMidiInverseOf);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    long long m_new;
    long long m_old;
    bool m_bEndInclusive;
    // The system and measure that hold the event after the latest Do.
    DWORD m_doneSystemId = 0;
    DWORD m_doneMeasureId = 0;
};

// Moves a note to an absolute tick and gives it a new (tied) duration.
class COpMidiEventTimeDurationChg : public CMidiEventOperation
{
public:
    COpMidiEventTimeDurationChg(CMidiNote& note, long long tick, long long duration);
    COpMidiEventTimeDurationChg(const COpMidiEventTimeDurationChg& other, TMidiInverseOf);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    long long m_newTick;
    long long m_oldTick;
    long long m_newDuration;
    long long m_oldDuration;
    DWORD m_doneSystemId = 0;
    DWORD m_doneMeasureId = 0;
};

// What makes an event again: its tick inside its measure, status type and meta type (the kind of a
// system-common event; 0 for others).
struct TMidiEventKind
{
    int nTick = 0;
    DWORD status = 0;
    DWORD metaType = 0;

    static TMidiEventKind Of(const CMidiTrackEvent& event);
};

// Creates an empty event of the kind with the id in the measure; only id, times and kind come
// back, the values come from the changes recorded with the deletion.
class COpMidiEventIns : public CMidiEventOperation
{
public:
    COpMidiEventIns(CMidiMeasure& measure, DWORD eventId, const TMidiEventKind& kind);
    COpMidiEventIns(IMidiPathRoot* pRoot, const TPathIds& ids, const TMidiEventKind& kind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    TMidiEventKind m_kind;
};

// Detaches the event from its measure and destroys it.
class COpMidiEventDel : public CMidiEventOperation
{
public:
    explicit COpMidiEventDel(CMidiTrackEvent& event);
    COpMidiEventDel(IMidiPathRoot* pRoot, const TPathIds& ids, const TMidiEventKind& kind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    TMidiEventKind m_kind;
};

} // namespace qm
