#include "midi/model/miditrackevent.h"

#include "midi/model/midimeasure.h"

namespace qm {

CMidiTrackEvent::~CMidiTrackEvent()
{
    if (m_pMeasure)
        m_pMeasure->RemoveEvent(this, false);
}

void CMidiTrackEvent::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (m_pMeasure == pMeasure)
        return;
    if (m_pMeasure)
        m_pMeasure->RemoveEvent(this, false);
    m_pMeasure = pMeasure;
    if (pMeasure)
        pMeasure->AddEvent(this);
}

void CMidiTrackEvent::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDestroy)
{
    if (!pMeasure || pMeasure != m_pMeasure)
        return;
    m_pMeasure = nullptr;
    pMeasure->RemoveEvent(this, false);
    if (bDestroy)
        delete this;
}

} // namespace qm
