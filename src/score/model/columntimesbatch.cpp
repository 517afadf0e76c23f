/*
 * Postpones column re-timing while a batch is alive. Batches form a stack per thread, linked
 * through m_pOuter, so they must be destroyed in reverse order of creation. Hold consults the
 * innermost one.
 */
#include "score/model/columntimesbatch.h"

#include "score/model/measure.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

namespace qm {

namespace {

thread_local CColumnTimesBatch* g_pInnermostBatch = nullptr;

} // namespace

CColumnTimesBatch::CColumnTimesBatch(const CSystemManager* pManager)
    : m_pManager(pManager)
    , m_pOuter(g_pInnermostBatch)
{
    g_pInnermostBatch = this;
}

CColumnTimesBatch::~CColumnTimesBatch()
{
    Flush();
    g_pInnermostBatch = m_pOuter;
}

void CColumnTimesBatch::Flush()
{
    if (m_held.empty() || !m_pManager)
        return;
    std::unordered_set<const CSystem*> held;
    // Emptied before any re-timing, so a Hold arriving during RecalcMeasureTimes goes into m_held
    // and leaves the set being searched unchanged.
    held.swap(m_held);
    for (int nColumn = 0; nColumn < m_pManager->GetSystemCount(); ++nColumn) {
        CSystem* pSystem = m_pManager->GetSystem(nColumn);
        if (pSystem && held.count(pSystem))
            pSystem->RecalcMeasureTimes();
    }
}

bool CColumnTimesBatch::Hold(const CMeasure& measure)
{
    CColumnTimesBatch* pBatch = g_pInnermostBatch;
    const CSystem* pSystem = measure.GetSystem();
    if (!pBatch || !pSystem || pSystem->GetSystemManager() != pBatch->m_pManager)
        return false;
    pBatch->m_held.insert(pSystem);
    return true;
}

} // namespace qm
