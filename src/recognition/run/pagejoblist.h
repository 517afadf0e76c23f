// The page jobs of a recognition run in the order of their pages in the run's list, whatever order
// the pages were taken in. When every worker has ended, the list appends each page's part to the
// main score (as a new part or continued in the last one), gives every object a fresh id, finishes
// the score, and sums the pages' statistics.
#pragma once

#include "recognition/run/recogsummary.h"

#include <climits>
#include <cstdint>
#include <list>
#include <map>

namespace qm {

class CPageScoreBuilder;
class CProgressInterface;
class CScore;

class CPageJobList
{
public:
    CPageJobList(CScore* pMainScore, std::intptr_t nData);
    // Deletes every job left, with its score.
    ~CPageJobList();
    CPageJobList(const CPageJobList&) = delete;
    CPageJobList& operator=(const CPageJobList&) = delete;

    // A new page score bound to the main score's document and a job over it, placed among the jobs
    // by the list index of its page (after the jobs of the same index); null (nothing kept) when
    // either cannot be made.
    CPageScoreBuilder* AddJob(int nListIndex = INT_MAX);
    // Unlinks the job and deletes it with its score.
    bool RemoveJob(CPageScoreBuilder* pJob);
    // Appends every job's page score to the main score in list order, then renumbers every
    // object of the main score. False for an empty list.
    bool MergeIntoScore();
    // Finishes the merged score: marked recognised, its measure times and bars.
    void FinishScore(CProgressInterface* pLine);
    bool GetSummary(TRecogSummary* pSummary) const;

    int GetCount() const { return int(m_jobs.size()); }
    const std::list<CPageScoreBuilder*>& GetJobs() const { return m_jobs; }
    // The list index the job was added with.
    int GetListIndex(const CPageScoreBuilder* pJob) const;
    CScore* GetMainScore() const { return m_pMainScore; }

private:
    std::list<CPageScoreBuilder*> m_jobs;
    std::map<const CPageScoreBuilder*, int> m_listIndexes;
    CScore* m_pMainScore;
    std::intptr_t m_nData;
    bool m_bStavesAtBottom;
};

} // namespace qm
