// CMidiTrackEvent: base of the MIDI events; the MIDI partner of a sounding chunk. This build holds
// its place in a MIDI measure; the MIDI model adds times, values and rendering.
#pragma once

#include "midi/model/midisyncobject.h"

namespace qm {

class CMidiMeasure;

class CMidiTrackEvent : public CMidiSyncObject
{
public:
    CMidiTrackEvent() = default;
    ~CMidiTrackEvent() override;

    CMidiMeasure* GetMeasure() const { return m_pMeasure; }
    // Moves the event into a measure (out of the one it was in).
    void AttachToMeasure(CMidiMeasure* pMeasure);
    // Takes the event out of its measure when that is the given one; bDestroy deletes the event,
    // so the caller must not use it afterwards.
    void DetachFromMeasure(CMidiMeasure* pMeasure, bool bDestroy);

private:
    friend class CMidiMeasure;
    CMidiMeasure* m_pMeasure = nullptr;
};

} // namespace qm
