// CMidiMeasure: one MIDI track's slice of one MIDI system, the mirror of a score measure. This
// build holds what the score model asks of it: its events, the re-rendering queue flag, the
// repeat-last flag and the key; the MIDI model fills in rendering.
#pragma once

#include "midi/model/midisyncobject.h"

#include <memory>
#include <vector>

namespace qm {

class CMidiTrackEvent;

class CMidiMeasure : public CMidiSyncObject
{
public:
    CMidiMeasure() = default;
    ~CMidiMeasure() override;

    // Queues the measure for re-rendering; bFlushNow re-renders it at once.
    void Invalidate(bool bFlushNow);
    bool IsInvalid() const { return m_bInvalid; }
    int GetInvalidateCount() const { return m_nInvalidateCount; }

    void SetRepeatLast(bool bRepeatLast) { m_bRepeatLast = bRepeatLast; }
    bool IsRepeatLast() const { return m_bRepeatLast; }

    // +n sharps, -n flats.
    void SetKey(int nKey) { m_nKey = nKey; }
    int GetKey() const { return m_nKey; }

    // The measure owns the events attached to it.
    void AddEvent(CMidiTrackEvent* pEvent);
    // Takes the event out; deletes it with bDestroy. False when the event is not here.
    bool RemoveEvent(CMidiTrackEvent* pEvent, bool bDestroy);
    const std::vector<CMidiTrackEvent*>& GetEvents() const { return m_events; }

private:
    std::vector<CMidiTrackEvent*> m_events;
    int m_nInvalidateCount = 0;
    int m_nKey = 0;
    bool m_bInvalid = false;
    bool m_bRepeatLast = false;
};

} // namespace qm
