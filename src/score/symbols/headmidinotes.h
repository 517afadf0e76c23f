// The MIDI notes of a chord's heads, for either kind of chord (a stem's notes, a tablature stem's
// notes): the chord's MIDI duties written once over its list of heads.
#pragma once

#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"

#include <vector>

namespace qm {

template <typename Heads> void CollectHeadMidiNotes(const Heads& heads, std::vector<CMidiNote*>& notes)
{
    for (const auto* pHead : heads) {
        if (CMidiNote* pMidiNote = pHead->GetMidiNote())
            notes.push_back(pMidiNote);
    }
}

template <typename Heads> void AttachHeadMidiNotes(const Heads& heads, CMidiMeasure* pMidiMeasure)
{
    if (!pMidiMeasure)
        return;
    for (const auto* pHead : heads) {
        if (CMidiNote* pMidiNote = pHead->GetMidiNote())
            pMidiNote->AttachToMeasure(pMidiMeasure);
    }
}

template <typename Heads>
void DetachHeadMidiNotes(const Heads& heads, CMidiMeasure* pMidiMeasure, bool bDestroy)
{
    if (!pMidiMeasure)
        return;
    for (const auto* pHead : heads) {
        CMidiNote* pMidiNote = pHead->GetMidiNote();
        if (pMidiNote && pMidiNote->GetMeasure() == pMidiMeasure)
            pMidiNote->DetachFromMeasure(pMidiMeasure, bDestroy);
    }
}

} // namespace qm
