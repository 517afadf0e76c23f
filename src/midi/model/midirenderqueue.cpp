#include "midi/model/midirenderqueue.h"

#include "midi/model/midi.h"
#include "midi/model/midieventorder.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace qm {

namespace {

// The rendered notes of the measure after the given one: rendering the given one again may
// change the continuations it put there.
std::vector<std::string> RenderQueueContinuations(const CMidiMeasure& measure)
{
    std::vector<std::string> found;
    const CMidiMeasure* pNext = measure.GetNext();
    if (!pNext)
        return found;
    for (const CMidiTrackEvent* pEvent : pNext->GetEvents()) {
        const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent);
        if (pNote && pNote->GetGenerator())
            found.push_back(std::to_string(pNote->GetTime()) + " " + std::to_string(pNote->GetKey()) + " "
                + std::to_string(pNote->GetDuration()) + " " + std::to_string(pNote->GetVelocity()) + " "
                + std::to_string(pNote->GetTiePrevious() != nullptr));
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

void CMidiRenderQueue::Add(CMidiMeasure* pMeasure)
{
    if (!pMeasure || !m_members.insert(pMeasure).second)
        return;
    m_added.push_back(pMeasure);
    m_bQueuedSorted
        = m_bQueuedSorted && (m_queued.empty() || !MidiMeasureRenderOrder(pMeasure, m_queued.back()));
    m_queued.push_back(pMeasure);
}

const std::vector<CMidiMeasure*>& CMidiRenderQueue::GetQueued() const
{
    // Stable: measures of one place keep the order they were queued in.
    if (!m_bQueuedSorted) {
        std::stable_sort(m_queued.begin(), m_queued.end(), MidiMeasureRenderOrder);
        m_bQueuedSorted = true;
    }
    return m_queued;
}

void CMidiRenderQueue::Remove(const CMidiMeasure* pMeasure)
{
    if (m_members.erase(pMeasure) == 0)
        return;
    m_queued.erase(std::remove(m_queued.begin(), m_queued.end(), pMeasure), m_queued.end());
    m_added.erase(std::remove(m_added.begin(), m_added.end(), pMeasure), m_added.end());
}

bool CMidiRenderQueue::Contains(const CMidiMeasure* pMeasure) const
{
    return m_members.count(pMeasure) != 0;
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
        for (auto it = added.rbegin(); it != added.rend(); ++it) {
            CMidiMeasure* pMeasure = *it;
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
    const std::vector<CMidiMeasure*> queued = GetQueued();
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
        // A score note lengthened into the next bar plays a rendered continuation there; that bar's
        // markings and styles act on it as they would had the bar been rendered after it. A bar
        // rendered again for that reason passes on to its own next bar when what it continues
        // there changed, even to a bar rendered before it in this pass: the result must not
        // depend on which of the two came first.
        std::unordered_set<const CMidiMeasure*> rendered(queued.begin(), queued.end());
        std::vector<CMidiMeasure*> following;
        auto follow = [&](CMidiMeasure* pMeasure, bool bContinuationsChanged) {
            CMidiMeasure* pNext = pMeasure->GetNext();
            const CMidiTrack* pTrack = pNext ? pNext->GetTrack() : nullptr;
            if (pNext && pTrack && pTrack->GetStaff()
                && (!pNext->GetNoteGroups().empty() || !pTrack->GetStyles().IsEmpty())
                && (rendered.insert(pNext).second || bContinuationsChanged)) {
                following.push_back(pNext);
            }
        };
        for (CMidiMeasure* pMeasure : queued)
            follow(pMeasure, false);
        for (size_t i = 0; i < following.size(); ++i) {
            CMidiMeasure* pMeasure = following[i];
            const std::vector<std::string> before = RenderQueueContinuations(*pMeasure);
            pMeasure->Render(true);
            if (RenderQueueContinuations(*pMeasure) != before)
                follow(pMeasure, true);
        }
    }
    m_queued.clear();
    m_bQueuedSorted = true;
    m_added.clear();
    m_members.clear();
}

} // namespace qm
