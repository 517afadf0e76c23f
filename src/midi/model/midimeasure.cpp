#include "midi/model/midimeasure.h"

#include "midi/model/miditrackevent.h"

#include <algorithm>

namespace qm {

CMidiMeasure::~CMidiMeasure()
{
    std::vector<CMidiTrackEvent*> events;
    events.swap(m_events);
    for (CMidiTrackEvent* pEvent : events) {
        pEvent->m_pMeasure = nullptr;
        delete pEvent;
    }
}

void CMidiMeasure::Invalidate(bool bFlushNow)
{
    ++m_nInvalidateCount;
    m_bInvalid = !bFlushNow;
}

void CMidiMeasure::AddEvent(CMidiTrackEvent* pEvent)
{
    if (!pEvent || std::find(m_events.begin(), m_events.end(), pEvent) != m_events.end())
        return;
    m_events.push_back(pEvent);
}

bool CMidiMeasure::RemoveEvent(CMidiTrackEvent* pEvent, bool bDestroy)
{
    const auto it = std::find(m_events.begin(), m_events.end(), pEvent);
    if (it == m_events.end())
        return false;
    m_events.erase(it);
    if (bDestroy)
        delete pEvent;
    return true;
}

} // namespace qm
