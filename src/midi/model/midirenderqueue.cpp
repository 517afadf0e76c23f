#include "midi/model/midirenderqueue.h"

#include "midi/model/midi.h"
#include "midi/model/midieventorder.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"

#include <algorithm>

namespace qm {

void CMidiRenderQueue::Add(CMidiMeasure* pMeasure)
{
    if (!pMeasure || Contains(pMeasure))
        return;
    m_added.insert(m_added.begin(), pMeasure);
    const auto it = std::upper_bound(m_queued.begin(), m_queued.end(), pMeasure, MidiMeasureRenderOrder);
    m_queued.insert(it, pMeasure);
}

void CMidiRenderQueue::Remove(const CMidiMeasure* pMeasure)
{
    m_queued.erase(std::remove(m_queued.begin(), m_queued.end(), pMeasure), m_queued.end());
    m_added.erase(std::remove(m_added.begin(), m_added.end(), pMeasure), m_added.end());
}

bool CMidiRenderQueue::Contains(const CMidiMeasure* pMeasure) const
{
    return std::find(m_queued.begin(), m_queued.end(), pMeasure) != m_queued.end();
}

void CMidiRenderQueue::Process(bool bWithNoteGroups)
{
    if (m_queued.empty())
        return;
    // Reacting to a change may queue further measures (the first track's measure of the same bars
    // at least), so passes repeat until one adds nothing.
    while (!m_added.empty()) {
        std::vector<CMidiMeasure*> added;
        added.swap(m_added);
        for (CMidiMeasure* pMeasure : added) {
            if (!Contains(pMeasure))
                continue;
            if (bWithNoteGroups)
                pMeasure->Invalidate(true);
            if (CMidiSystem* pSystem = pMeasure->GetSystem()) {
                if (pSystem->GetSlotCount() > 0)
                    Add(pSystem->GetMeasure(0));
            }
        }
    }
    const std::vector<CMidiMeasure*> queued = m_queued;
    if (CMidi* pMidi = queued.front()->GetMidi())
        pMidi->UpdateTempoEvent();
    for (CMidiMeasure* pMeasure : queued) {
        CMidiSystem* pSystem = pMeasure->GetSystem();
        if (pSystem && !pSystem->IsLengthFromSignature()) {
            pSystem->RecalcStartTimes();
            break;
        }
    }
    for (CMidiMeasure* pMeasure : queued)
        pMeasure->Render(false);
    if (bWithNoteGroups) {
        for (CMidiMeasure* pMeasure : queued)
            pMeasure->RenderWithNoteGroups();
        // Tied continuations a lengthened note put into the next bar meet that bar's notes as they
        // would had the bar been rendered after them.
        for (CMidiMeasure* pMeasure : queued) {
            CMidiMeasure* pNext = pMeasure->GetNext();
            if (pNext && !pNext->GetNoteGroups().empty()
                && std::find(queued.begin(), queued.end(), pNext) == queued.end()) {
                pNext->RepairNoteOverlaps();
                pNext->SortEvents(0);
            }
        }
    }
    m_queued.clear();
    m_added.clear();
}

} // namespace qm
