/*
 * Maps positions in an unfolded play order to MIDI ticks and back, and finds where a bar column
 * plays. Times are not stored: each time query adds up entry lengths from the front, so its cost
 * grows with the order and it follows the lengths the MIDI counterparts have at that moment.
 * GetMidiSystem holds the index and null checks the time queries rely on.
 */
#include "score/model/playorder.h"

#include "midi/model/midisystem.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

void CPlayOrder::Reset(int nCapacity)
{
    m_entries.clear();
    // A negative capacity would turn into a huge size_t, so it is raised to 0.
    m_entries.reserve(std::size_t(std::max(nCapacity, 0)));
}

CMidiSystem* CPlayOrder::GetMidiSystem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    const CSystem* pSystem = m_entries[std::size_t(nIndex)].pSystem;
    return pSystem ? pSystem->GetMidiSystem() : nullptr;
}

long long CPlayOrder::EntryLength(int nIndex) const
{
    const CMidiSystem* pMidiSystem = GetMidiSystem(nIndex);
    return pMidiSystem ? pMidiSystem->GetLength() : 0;
}

long long CPlayOrder::GetStartTime(int nIndex) const
{
    long long start = 0;
    for (int i = 0; i < std::min(nIndex, GetCount()); ++i)
        start += EntryLength(i);
    return start;
}

long long CPlayOrder::GetTotalTime() const
{
    return GetStartTime(GetCount());
}

int CPlayOrder::IndexAtTime(long long tick) const
{
    // With lengths 100 and 50, tick 99 is below the second start and gives 0, while tick 100 runs
    // the loop out and gives 1. An entry of length 0 shares its start with the next one, which
    // then wins.
    long long start = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (tick < start)
            return std::max(i - 1, 0);
        start += EntryLength(i);
    }
    return GetCount() - 1;
}

int CPlayOrder::FirstIndexOf(const CSystem* pSystem) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_entries[std::size_t(i)].pSystem == pSystem)
            return i;
    }
    return -1;
}

int CPlayOrder::FindSystem(const CSystem* pSystem, bool bSearchForward, bool bSearchBackward) const
{
    const int nFound = FirstIndexOf(pSystem);
    if (nFound >= 0 || !pSystem)
        return nFound;
    // Neighbour links never cycle in a consistent grid; the step cap keeps a damaged one finite.
    const CSystemManager* pManager = pSystem->GetSystemManager();
    int nSteps = pManager ? pManager->GetSystemCount() : 0;
    const CSystem* pForward = bSearchForward ? pSystem : nullptr;
    const CSystem* pBackward = bSearchBackward ? pSystem : nullptr;
    // A side that runs off the grid becomes null and drops out while the other goes on.
    while ((pForward || pBackward) && nSteps-- >= 0) {
        if (pForward) {
            pForward = pForward->GetNext();
            const int nIndex = pForward ? FirstIndexOf(pForward) : -1;
            if (nIndex >= 0)
                return nIndex;
        }
        if (pBackward) {
            pBackward = pBackward->GetPreviousBar();
            const int nIndex = pBackward ? FirstIndexOf(pBackward) : -1;
            if (nIndex >= 0)
                return nIndex;
        }
    }
    return -1;
}

} // namespace qm
