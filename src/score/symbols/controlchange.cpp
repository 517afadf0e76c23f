/*
 * Keeps the list of MIDI controller events that render a score chunk, with both sides of the link
 * in step: an event enters the list together with its back link and index, and loses them when it
 * leaves. An event belongs to one chunk at a time, so adding it here takes it from its former
 * chunk. Detaching ends the link, while parking takes events out of their measures but leaves them
 * listed.
 */
#include "score/symbols/controlchange.h"

#include "midi/model/midichannelevents.h"
#include "midi/model/midimeasure.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"

#include <algorithm>

namespace qm {

IControlChange::~IControlChange()
{
    for (CMidiControlEvent* pEvent : m_events)
        pEvent->SetControlSource(nullptr, -1);
}

void IControlChange::AddControlEvent(CMidiControlEvent* pEvent)
{
    if (!pEvent || std::find(m_events.begin(), m_events.end(), pEvent) != m_events.end())
        return;
    if (IControlChange* pOld = pEvent->GetScoreControl())
        pOld->RemoveControlEvent(pEvent);
    // The size before the append is the event's coming position: with two events listed, the new
    // one gets index 2.
    pEvent->SetControlSource(this, int(m_events.size()));
    m_events.push_back(pEvent);
}

void IControlChange::RemoveControlEvent(CMidiControlEvent* pEvent)
{
    auto it = std::find(m_events.begin(), m_events.end(), pEvent);
    if (it == m_events.end())
        return;
    m_events.erase(it);
    pEvent->SetControlSource(nullptr, -1);
}

void IControlChange::DetachControlEvents(bool bDestroy)
{
    // RemoveControlEvent erases from m_events, so the walk needs a copy.
    const std::vector<CMidiControlEvent*> events = m_events;
    for (CMidiControlEvent* pEvent : events) {
        RemoveControlEvent(pEvent);
        if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
            pEvent->DetachFromMeasure(pMeasure, bDestroy);
        else if (bDestroy)
            delete pEvent;
    }
}

void IControlChange::ParkControlEvents()
{
    for (CMidiControlEvent* pEvent : m_events) {
        if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
            pEvent->DetachFromMeasure(pMeasure, false);
    }
}

CMeasure* MeasureInMidiColumn(const CMeasure* pMeasure, const CMidiMeasure* pMidiMeasure)
{
    const CMeasure* pTarget = pMidiMeasure ? pMidiMeasure->GetScoreMeasure() : nullptr;
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pTarget || !pStaff || !pTarget->GetSystem())
        return nullptr;
    return pTarget->GetSystem()->GetMeasure(pStaff->GetRowIndex());
}

} // namespace qm
