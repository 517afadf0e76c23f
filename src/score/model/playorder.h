// CPlayOrder: the order in which a part's bar columns play, with repeats and jumps unfolded. Each
// entry names a bar column by index and pointer and says how often that column was placed before;
// the queries map entries to MIDI time through the columns' MIDI counterparts. A play order is built
// on demand and not kept in step with edits.
#pragma once

#include <vector>

namespace qm {

class CMidiSystem;
class CSystem;

struct CPlayOrderEntry
{
    int nBarIndex = -1;
    CSystem* pSystem = nullptr; // not owned
    int nPass = 0;
};

class CPlayOrder
{
public:
    static constexpr int INITIAL_CAPACITY = 100;

    CPlayOrder() { m_entries.reserve(INITIAL_CAPACITY); }

    void Append(const CPlayOrderEntry& entry) { m_entries.push_back(entry); }
    void Reset(int nCapacity);
    bool IsEmpty() const { return m_entries.empty(); }
    int GetCount() const { return int(m_entries.size()); }
    const std::vector<CPlayOrderEntry>& GetEntries() const { return m_entries; }
    // Null outside the entries or when the bar column has no MIDI counterpart.
    CMidiSystem* GetMidiSystem(int nIndex) const;
    // Sums of the MIDI lengths of the entries before the index (0 for 0 or less) / of all entries;
    // an entry without MIDI counterpart adds 0.
    long long GetStartTime(int nIndex) const;
    long long GetTotalTime() const;
    // The entry playing at the tick (a tick on an entry's start belongs to it); before the first
    // entry 0, after the last the last; -1 for an empty order.
    int IndexAtTime(long long tick) const;
    // The first entry of the bar column. When the column has none, the nearest column that has one,
    // stepping outward (forward before backward at each distance) in the directions asked; -1 when
    // there is none.
    int FindSystem(const CSystem* pSystem, bool bSearchForward, bool bSearchBackward) const;

private:
    long long EntryLength(int nIndex) const;
    int FirstIndexOf(const CSystem* pSystem) const;

    std::vector<CPlayOrderEntry> m_entries;
};

} // namespace qm
