// CMidiRenderQueue: the measures of one MIDI part waiting to be re-rendered. Edits queue the measures
// they change; when the edit is complete, processing re-renders every queued measure once, in
// system order and, within a system, from the highest track number down, until no further measure
// was queued.
#pragma once

#include <unordered_set>
#include <vector>

namespace qm {

class CMidiMeasure;

class CMidiRenderQueue
{
public:
    // Queues the measure once, keeping the queue in render order.
    void Add(CMidiMeasure* pMeasure);
    // Forgets a measure that leaves its track.
    void Remove(const CMidiMeasure* pMeasure);
    bool Contains(const CMidiMeasure* pMeasure) const;
    bool IsEmpty() const { return m_queued.empty(); }
    // In render order.
    const std::vector<CMidiMeasure*>& GetQueued() const;

    // Re-renders every queued measure (with bWithNoteGroups, the styles and note groups react to
    // the change first and render afterwards); the queue is empty afterwards.
    void Process(bool bWithNoteGroups);

private:
    // Sorted into render order when read: a whole track queued measure by measure would otherwise
    // move the measures of the tracks queued before it at every step.
    mutable std::vector<CMidiMeasure*> m_queued;
    mutable bool m_bQueuedSorted = true;
    // The measures of m_queued, for a quick membership test.
    std::unordered_set<const CMidiMeasure*> m_members;
    // Queued since the last pass, oldest first (a pass takes them newest first).
    std::vector<CMidiMeasure*> m_added;
};

} // namespace qm
