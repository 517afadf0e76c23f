// IControlChange: a chunk that sounds as MIDI controller events (pedal marks and steps, their
// visitors, controller-event chunks). The score-to-MIDI conversion reads the events through it and
// the MIDI views write their edits back through it. It also keeps the list of CMidiControlEvent
// objects that currently render the chunk, each holding a back link to it and its index here.
#pragma once

#include <vector>

namespace qm {

class CEditTransaction;
class CMeasure;
class CMidiControlEvent;
class CMidiMeasure;

class IControlChange
{
public:
    IControlChange() = default;
    IControlChange(const IControlChange&) = delete;
    IControlChange& operator=(const IControlChange&) = delete;
    // The rendered events that are still listed lose their back link.
    virtual ~IControlChange();

    virtual int GetEventCount() const = 0;
    // The voice slot 0-3 whose staff instrument receives event i; other values leave the
    // event's instrument alone.
    virtual int GetEventVoice(int nIndex) const = 0;
    virtual int GetController(int nIndex) const = 0;
    virtual int GetEventValue(int nIndex) const = 0;
    virtual void SetEventValue(CEditTransaction* pTransaction, int nIndex, int nValue) = 0;
    // Score units (43008 per quarter) from the start of the chunk's measure.
    virtual int GetEventTime(int nIndex) const = 0;
    // The rendered event was moved to a time inside a MIDI measure: the chunk follows it.
    virtual void MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime) = 0;

    // The rendering events. Adding one that is listed does nothing; otherwise it is appended and
    // linked back with its index. Removing clears its back link (no source, index -1).
    void AddControlEvent(CMidiControlEvent* pEvent);
    void RemoveControlEvent(CMidiControlEvent* pEvent);
    const std::vector<CMidiControlEvent*>& GetControlEvents() const { return m_events; }
    // Takes every rendering event out of its MIDI measure (destroying it when asked) and forgets it.
    void DetachControlEvents(bool bDestroy);
    // Takes every rendering event out of its MIDI measure and keeps it, to be placed again when the
    // chunk renders into another measure.
    void ParkControlEvents();

private:
    // The event's side of its link (CMidiControlEvent::LinkScoreControl).
    friend class CMidiControlEvent;
    void ListControlEvent(CMidiControlEvent* pEvent);
    void ForgetControlEvent(CMidiControlEvent* pEvent);

    std::vector<CMidiControlEvent*> m_events;
};

// Where a chunk of the measure goes when a MIDI view moves its event into the MIDI measure: its
// staff's measure in that MIDI measure's bar column; null when either is missing.
CMeasure* MeasureInMidiColumn(const CMeasure* pMeasure, const CMidiMeasure* pMidiMeasure);

} // namespace qm
