/*
 * Compares events, measures and instruments for sorting. The event orders test key, system or time
 * first and leave ties to MidiEqualTimeLess, which ranks both events with EqualTimeRank. They are
 * layered: pitch order falls back to group order, and group order to measure order. A missing
 * system, track or key counts as -1, so incomplete objects still get a fixed place.
 */
#include "midi/model/midieventorder.h"

#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/part.h"
#include "score/model/staff.h"

#include <utility>

namespace qm {

namespace {

constexpr int kSustainController = 64;

// 0: note-offs and program changes; 1: sustain changes; 2: every other event; 3: End of Track.
// Sustain changes rank as a group ahead of the other events: comparing a sustain by value against
// every control change while all else stays equal would not be a strict weak ordering, and ordered
// insertion and stable sorting would then disagree.
int EqualTimeRank(const CMidiTrackEvent* pEvent, bool bSustainByValue, int& nSustainValue)
{
    const DWORD status = pEvent->GetStatusByte();
    if (status == MIDI_NOTE_OFF || status == MIDI_PROGRAM_CHANGE)
        return 0;
    if (status == MIDI_META && pEvent->GetSubtype() == META_END_OF_TRACK)
        return 3;
    // Without the by-value rule a sustain change falls through to rank 2 and ties with the other
    // controllers.
    if (bSustainByValue && status == MIDI_CONTROL_CHANGE) {
        const auto* pControl = dynamic_cast<const CMidiControlEvent*>(pEvent);
        if (pControl && pControl->GetController() == kSustainController) {
            nSustainValue = pControl->GetValue();
            return 1;
        }
    }
    return 2;
}

// An event outside a measure, or in a measure without a system, gets -1 and sorts before the
// events of system 0.
int SystemIndexOf(const CMidiTrackEvent* pEvent)
{
    const CMidiMeasure* pMeasure = pEvent->GetMeasure();
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return pSystem ? pSystem->GetIndex() : -1;
}

} // namespace

bool MidiEqualTimeLess(const CMidiTrackEvent* a, const CMidiTrackEvent* b, bool bSustainByValue)
{
    int nValueA = 0;
    int nValueB = 0;
    const int nRankA = EqualTimeRank(a, bSustainByValue, nValueA);
    const int nRankB = EqualTimeRank(b, bSustainByValue, nValueB);
    if (nRankA != nRankB)
        return nRankA < nRankB;
    // Values count only when both events have rank 1: a sustain value of 0 then sorts before 127
    // at the same tick. In the other ranks neither event is less.
    return nRankA == 1 && nValueA < nValueB;
}

bool MidiMeasureOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    if (a->GetTime() != b->GetTime())
        return a->GetTime() < b->GetTime();
    return MidiEqualTimeLess(a, b, true);
}

bool MidiMeasureOrderWritten(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    if (a->GetTime2() != b->GetTime2())
        return a->GetTime2() < b->GetTime2();
    return MidiEqualTimeLess(a, b, false);
}

bool MidiGroupEventOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    // Two nulls compare as equal, as sorting requires, and past this test both pointers can be
    // dereferenced.
    if (!a || !b)
        return a && !b;
    const int nSystemA = SystemIndexOf(a);
    const int nSystemB = SystemIndexOf(b);
    if (nSystemA != nSystemB)
        return nSystemA < nSystemB;
    return MidiMeasureOrder(a, b);
}

bool MidiPitchOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    const auto* pNoteA = dynamic_cast<const CMidiNote*>(a);
    const auto* pNoteB = dynamic_cast<const CMidiNote*>(b);
    // Events that are not notes get -1, below key 0, and so come ahead of the notes.
    const int nKeyA = pNoteA ? pNoteA->GetKey() : -1;
    const int nKeyB = pNoteB ? pNoteB->GetKey() : -1;
    if (nKeyA != nKeyB)
        return nKeyA < nKeyB;
    return MidiGroupEventOrder(a, b);
}

bool MidiMeasureRenderOrder(const CMidiMeasure* a, const CMidiMeasure* b)
{
    const int nSystemA = a->GetSystem() ? a->GetSystem()->GetIndex() : -1;
    const int nSystemB = b->GetSystem() ? b->GetSystem()->GetIndex() : -1;
    if (nSystemA != nSystemB)
        return nSystemA < nSystemB;
    const int nTrackA = a->GetTrack() ? a->GetTrack()->GetNumber() : -1;
    const int nTrackB = b->GetTrack() ? b->GetTrack()->GetNumber() : -1;
    // The comparison is reversed: within one system track 3 comes before track 1, and a measure
    // without a track comes last.
    return nTrackA > nTrackB;
}

bool MidiInstrumentOrder(const CMidiInstrument* a, const CMidiInstrument* b)
{
    int nSlotA = -1;
    int nSlotB = -1;
    const CStaff* pStaffA = a->GetStaff(&nSlotA);
    const CStaff* pStaffB = b->GetStaff(&nSlotB);
    if (pStaffA && pStaffB) {
        if (pStaffA == pStaffB)
            return nSlotA < nSlotB;
        const CPart* pPartA = pStaffA->GetPart();
        const CPart* pPartB = pStaffB->GetPart();
        // Staff indexes are compared only within one part, and slots above only within one staff.
        if (pPartA == pPartB)
            return pStaffA->GetIndex() < pStaffB->GetIndex();
        return (pPartA ? pPartA->GetIndex() : -1) < (pPartB ? pPartB->GetIndex() : -1);
    }
    // At most one staff was found here, so the result is true exactly when a is the bound
    // instrument.
    if (pStaffA || pStaffB)
        return pStaffA != nullptr;
    // The port decides before the channel: port 0, channel 15 comes before port 1, channel 0.
    return std::make_pair(a->GetPort(), a->GetChannel()) < std::make_pair(b->GetPort(), b->GetChannel());
}

} // namespace qm
