/*
 * Owns a builder and a score for each page and borrows the main score, which it never deletes. The
 * score is reachable only through its builder, so each deletion reads that pointer first, then
 * deletes the builder and last the score it works on. AddJob keeps the list and the index map in
 * step; MergeIntoScore walks the list, and FinishScore works on the main score the merge has
 * filled, so it comes after.
 */
#include "recognition/run/pagejoblist.h"

#include "recognition/locate/pagescorebuilder.h"

#include "framework/progress/progressinterface.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/systemmanager.h"
#include "scorefile/chunklistreader.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

namespace qm {

// The part linking setting is read once, so the jobs and the later merge go by the same value.
CPageJobList::CPageJobList(CScore* pMainScore, std::intptr_t nData)
    : m_pMainScore(pMainScore)
    , m_nData(nData)
    , m_bStavesAtBottom(ReadPartLinkingSetting())
{
}

CPageJobList::~CPageJobList()
{
    for (CPageScoreBuilder* pJob : m_jobs) {
        CScore* pScore = pJob->GetScore();
        delete pJob;
        delete pScore;
    }
}

CPageScoreBuilder* CPageJobList::AddJob(int nListIndex)
{
    std::unique_ptr<CScore> pScore(new (std::nothrow) CScore);
    if (!pScore)
        return nullptr;
    if (m_pMainScore)
        pScore->SetOwner(m_pMainScore->GetOwner());
    // The builder gets a bare pointer to the score; the unique_ptrs keep both until the end, so an
    // early return frees what was made.
    std::unique_ptr<CPageScoreBuilder> pJob(new (std::nothrow) CPageScoreBuilder(pScore.get(), m_nData));
    if (!pJob)
        return nullptr;
    pJob->SetStavesAtBottom(m_bStavesAtBottom);
    auto it = m_jobs.end();
    // Walks back from the end past larger indexes only: with 1, 3, 3 in the list, a 2 lands after
    // the 1, while another 3 stays at the end.
    while (it != m_jobs.begin() && m_listIndexes[*std::prev(it)] > nListIndex)
        --it;
    m_jobs.insert(it, pJob.get());
    m_listIndexes[pJob.get()] = nListIndex;
    pScore.release();
    return pJob.release();
}

// Returns true for null too, and deletes a job even if it was not in the list.
bool CPageJobList::RemoveJob(CPageScoreBuilder* pJob)
{
    m_jobs.remove(pJob);
    m_listIndexes.erase(pJob);
    if (pJob) {
        CScore* pScore = pJob->GetScore();
        delete pJob;
        delete pScore;
    }
    return true;
}

int CPageJobList::GetListIndex(const CPageScoreBuilder* pJob) const
{
    const auto it = m_listIndexes.find(pJob);
    // An unknown job gives INT_MAX, the same value as a job added without an index.
    return it == m_listIndexes.end() ? INT_MAX : it->second;
}

bool CPageJobList::MergeIntoScore()
{
    if (m_jobs.empty() || !m_pMainScore)
        return false;
    // Part linking 0 ("Add new parts to top"): a shorter system lines up with the bottom staves.
    const bool bAlignFromBottom = !m_bStavesAtBottom;
    for (CPageScoreBuilder* pJob : m_jobs) {
        if (pJob->GetScore())
            m_pMainScore->AppendPageScore(*pJob->GetScore(), pJob->IsNewPart(), bAlignFromBottom);
    }
    CScoreObjectList objects;
    m_pMainScore->CollectObjects(objects);
    RenumberObjectIds(*m_pMainScore->GetIdCounter(), objects);
    return true;
}

void CPageJobList::FinishScore(CProgressInterface* pLine)
{
    if (!m_pMainScore)
        return;
    // The score flag marks a score recognition has just built, until the user's first change.
    m_pMainScore->SetParam(0, 1);
    if (pLine)
        pLine->BeginSteps(1);
    m_pMainScore->FinishRecognition(int(m_nData), pLine);
    if (pLine) {
        pLine->StepBy(1);
        pLine->EndSteps();
    }
    for (int i = 0; i < m_pMainScore->GetPartCount(); ++i) {
        CSystemManager* pManager = m_pMainScore->GetPart(i)->GetSystemManager();
        if (pManager)
            pManager->RenumberBars();
    }
    m_pMainScore->Reformat(nullptr);
}

bool CPageJobList::GetSummary(TRecogSummary* pSummary) const
{
    if (!pSummary)
        return false;
    TRecogSummary s;
    // The page of a largest or smallest system as its number in the run.
    auto runPage = [](const CPageScoreBuilder* pJob, int nJobPage) {
        // Both page numbers count from 1: page 2 of a job starting at run page 5 is 5 + 2 - 1 = 6.
        // If either is not positive, the job's own number is returned unchanged.
        return DWORD(pJob->GetRunPage() > 0 && nJobPage > 0 ? pJob->GetRunPage() + nJobPage - 1 : nJobPage);
    };
    for (const CPageScoreBuilder* pJob : m_jobs) {
        s.nSystems += DWORD(pJob->GetStat(CPageScoreBuilder::STAT_SYSTEMS));
        s.nPages += DWORD(pJob->GetStat(CPageScoreBuilder::STAT_PAGES));
        const int fewest = pJob->GetStat(CPageScoreBuilder::STAT_FEWEST);
        // A smaller value restarts the count and takes the page; an equal one only adds to the
        // count. From 3 parts, jobs reporting 2 parts in 1 system and then 2 in 4 leave 2 parts, 5
        // systems and the earlier job's page.
        if (fewest < int(s.nFewestParts)) {
            s.nFewestParts = DWORD(fewest);
            s.nSystemsWithFewest = DWORD(pJob->GetStat(CPageScoreBuilder::STAT_FEWEST_COUNT));
            s.nPageOfFewest = runPage(pJob, pJob->GetStat(CPageScoreBuilder::STAT_FEWEST_PAGE));
        } else if (fewest == int(s.nFewestParts)) {
            s.nSystemsWithFewest += DWORD(pJob->GetStat(CPageScoreBuilder::STAT_FEWEST_COUNT));
        }
        const int most = pJob->GetStat(CPageScoreBuilder::STAT_MOST);
        // Mirrors the search above for the largest value, except that a job whose most is 0 adds
        // nothing, even while nMostParts is 0.
        if (most > int(s.nMostParts)) {
            s.nMostParts = DWORD(most);
            s.nSystemsWithMost = DWORD(pJob->GetStat(CPageScoreBuilder::STAT_MOST_COUNT));
            s.nPageOfMost = runPage(pJob, pJob->GetStat(CPageScoreBuilder::STAT_MOST_PAGE));
        } else if (most == int(s.nMostParts) && most != 0) {
            s.nSystemsWithMost += DWORD(pJob->GetStat(CPageScoreBuilder::STAT_MOST_COUNT));
        }
    }
    *pSummary = s;
    return true;
}

} // namespace qm
