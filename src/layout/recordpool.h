// A pool of layout records addressed by index: records are handed out from a free stack, the pool
// grows a block at a time, and records never move, so indices and pointers stay valid.
#pragma once

#include <deque>
#include <vector>

namespace qm {

// Record has Init(Pool*, int), run on every record handed out (its allocation initialiser).
template <class Record, class Pool> class CLayoutPool
{
public:
    static constexpr int GROWTH = 1000;

    CLayoutPool() = default;
    CLayoutPool(const CLayoutPool&) = delete;
    CLayoutPool& operator=(const CLayoutPool&) = delete;

    // Index of a free record, growing the pool when none is free.
    int Allocate()
    {
        if (m_free.empty()) {
            const int nOld = int(m_records.size());
            m_records.resize(std::size_t(nOld + GROWTH));
            m_inUse.resize(std::size_t(nOld + GROWTH), false);
            for (int i = nOld + GROWTH - 1; i >= nOld; --i)
                m_free.push_back(i);
        }
        const int nIndex = m_free.back();
        m_free.pop_back();
        m_inUse[std::size_t(nIndex)] = true;
        m_records[std::size_t(nIndex)].Init(static_cast<Pool*>(this), nIndex);
        if (m_pAllocationLog)
            m_pAllocationLog->push_back(nIndex);
        return nIndex;
    }

    // While set, every allocated index is appended to the log: a layout pass learns every record
    // a chunk made, its sub-records included. Null stops the logging.
    void SetAllocationLog(std::vector<int>* pLog) { m_pAllocationLog = pLog; }

    // Puts an index back on the free stack (an index not in use is ignored).
    void Free(int nIndex)
    {
        if (nIndex < 0 || nIndex >= int(m_records.size()) || !m_inUse[std::size_t(nIndex)])
            return;
        m_inUse[std::size_t(nIndex)] = false;
        m_free.push_back(nIndex);
    }

    // The record of an index, null outside the pool.
    Record* Get(int nIndex)
    {
        if (nIndex < 0 || nIndex >= int(m_records.size()))
            return nullptr;
        return &m_records[std::size_t(nIndex)];
    }

    bool IsInUse(int nIndex) const
    {
        return nIndex >= 0 && nIndex < int(m_inUse.size()) && m_inUse[std::size_t(nIndex)];
    }
    int GetSize() const { return int(m_records.size()); }
    int GetFreeCount() const { return int(m_free.size()); }

private:
    std::deque<Record> m_records;
    std::vector<int> m_free;
    std::vector<bool> m_inUse;
    std::vector<int>* m_pAllocationLog = nullptr;
};

} // namespace qm
