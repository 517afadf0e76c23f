// CColumnTimesBatch: holds back the re-timing of the bar columns of one part that edits ask for,
// and re-times each of them once when flushed. An edit that adds every chunk of a column one by
// one (a paste) would otherwise re-time the whole column at each chunk.
#pragma once

#include <unordered_set>

namespace qm {

class CMeasure;
class CSystem;
class CSystemManager;

class CColumnTimesBatch
{
public:
    explicit CColumnTimesBatch(const CSystemManager* pManager);
    // Flushes.
    ~CColumnTimesBatch();
    CColumnTimesBatch(const CColumnTimesBatch&) = delete;
    CColumnTimesBatch& operator=(const CColumnTimesBatch&) = delete;

    // Re-times the held columns that are still in the part, in column order.
    void Flush();
    // Holds back the re-timing of the measure's column when the innermost batch on this thread
    // is for its part; false when the caller must re-time now.
    static bool Hold(const CMeasure& measure);

private:
    const CSystemManager* m_pManager;
    CColumnTimesBatch* m_pOuter;
    // Compared, never followed: a held column may be gone by the flush.
    std::unordered_set<const CSystem*> m_held;
};

} // namespace qm
