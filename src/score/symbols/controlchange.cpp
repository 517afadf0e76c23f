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
    for (CMidiControlEvent* pEvent : std::vector<CMidiControlEvent*>(m_events))
        pEvent->LinkScoreControl(nullptr, -1);
}

void IControlChange::AddControlEvent(CMidiControlEvent* pEvent)
{
    if (pEvent && std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
        pEvent->LinkScoreControl(this, int(m_events.size()));
}

void IControlChange::RemoveControlEvent(CMidiControlEvent* pEvent)
{
    if (std::find(m_events.begin(), m_events.end(), pEvent) != m_events.end())
        pEvent->LinkScoreControl(nullptr, -1);
}

void IControlChange::ListControlEvent(CMidiControlEvent* pEvent)
{
    m_events.push_back(pEvent);
}

void IControlChange::ForgetControlEvent(CMidiControlEvent* pEvent)
{
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
}

void IControlChange::DetachControlEvents(bool bDestroy)
{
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
