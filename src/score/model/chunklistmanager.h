// Chunk list managers: working lists of the chunks of one kind taken from a selection or a
// measure's list, filtered by staff (or event) and sorted into score order, for commands that put
// something over the selected notes. They hold pointers; the chunks stay where they are.
#pragma once

#include "framework/core/wintypes.h"

#include <list>
#include <vector>

namespace qm {

class CChunk;
class CStaff;
class CVerticalEventChunk;

class CChunkListManager
{
public:
    virtual ~CChunkListManager() = default;
    // Appends the chunks of the manager's tags in the given order; how many were appended.
    virtual int Collect(const std::vector<CChunk*>& chunks) = 0;
    // Keeps the chunks on the staff, in their order; the new count.
    virtual int FilterByStaff(const CStaff* pStaff) = 0;
    // Stable sort by the manager's key.
    virtual void Sort() = 0;

    const std::list<CChunk*>& GetList() const { return m_chunks; }
    int GetCount() const { return int(m_chunks.size()); }
    // The list must not be empty.
    CChunk* GetFirst() const { return m_chunks.front(); }
    CChunk* GetLast() const { return m_chunks.back(); }

protected:
    int CollectTags(const std::vector<CChunk*>& chunks, const std::vector<DWORD>& tags);
    template <class TKeep> int Filter(TKeep keep)
    {
        const std::list<CChunk*> copy = m_chunks;
        m_chunks.clear();
        for (CChunk* pChunk : copy) {
            if (keep(pChunk))
                m_chunks.push_back(pChunk);
        }
        return GetCount();
    }

    std::list<CChunk*> m_chunks;
};

// Rests, stems and tablature stems, by bar and then event position.
class CDurationChunkListManager : public CChunkListManager
{
public:
    int Collect(const std::vector<CChunk*>& chunks) override;
    int FilterByStaff(const CStaff* pStaff) override;
    void Sort() override;
};

// Stems only, sorted and filtered like duration chunks.
class CStemListManager : public CDurationChunkListManager
{
public:
    int Collect(const std::vector<CChunk*>& chunks) override;
    // The smallest bottom (largest top) of the events holding the stems; the largest int (0) for
    // an empty list.
    int GetLowestBottom() const;
    int GetHighestTop() const;
};

// Note heads, by bar, event position and step.
class CNoteChunkListManager : public CChunkListManager
{
public:
    int Collect(const std::vector<CChunk*>& chunks) override;
    int FilterByStaff(const CStaff* pStaff) override;
    void Sort() override;
    int FilterByEvent(const CVerticalEventChunk* pEvent);
    // The smallest and largest step; the largest int and 0 for an empty list.
    void GetStepRange(int* pnLowest, int* pnHighest) const;
};

// Vertical events, by bar and position.
class CVeListManager : public CChunkListManager
{
public:
    int Collect(const std::vector<CChunk*>& chunks) override;
    int FilterByStaff(const CStaff* pStaff) override;
    void Sort() override;
    int GetLowestBottom() const;
    int GetHighestTop() const;
};

} // namespace qm
