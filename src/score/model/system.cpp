#include "score/model/system.h"

#include "framework/io/zavformat.h"
#include "score/model/measure.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>

namespace qm {

const DWORD CSystem::TAG = MakeZAVTag("syst");

CSystem::CSystem(DWORD id, int nMeasureCount, int nBarIndex)
    : CScoreObject(TAG, id)
    , m_nBarIndex(nBarIndex)
    , m_measures(std::size_t(std::max(nMeasureCount, 0)), nullptr)
{
}

CSystem::~CSystem()
{
    std::vector<CMeasure*> measures;
    measures.swap(m_measures);
    for (CMeasure* pMeasure : measures) {
        if (pMeasure) {
            pMeasure->SetBarColumn(nullptr);
            delete pMeasure;
        }
    }
    if (m_pTimeSignature)
        CTimeSignatureChunk::RemoveSystem(m_pTimeSignature, this, true);
}

CMeasure* CSystem::GetMeasure(int nRow) const
{
    if (nRow < 0 || nRow >= int(m_measures.size()))
        return nullptr;
    return m_measures[std::size_t(nRow)];
}

void CSystem::SetMeasure(int nRow, CMeasure* pMeasure)
{
    if (nRow < 0)
        return;
    if (nRow >= int(m_measures.size()))
        m_measures.resize(std::size_t(nRow) + 1, nullptr);
    m_measures[std::size_t(nRow)] = pMeasure;
    if (pMeasure)
        pMeasure->SetBarColumn(this);
}

CMeasure* CSystem::TakeMeasure(int nRow)
{
    if (nRow < 0 || nRow >= int(m_measures.size()))
        return nullptr;
    CMeasure* pMeasure = m_measures[std::size_t(nRow)];
    m_measures[std::size_t(nRow)] = nullptr;
    return pMeasure;
}

CMeasure* CSystem::FindMeasure(DWORD id) const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->GetObjectId() == id)
            return pMeasure;
    }
    return nullptr;
}

int CSystem::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : int(it - m_measures.begin());
}

void CSystem::SetWidth(int nWidth)
{
    m_nWidth = std::max(nWidth, 1);
    m_nCurrentWidth = m_nWidth;
}

void CSystem::ScaleWidth(double dZoom)
{
    m_nCurrentWidth = int(m_nWidth * dZoom);
}

void CSystem::SetTimeSignature(CTimeSignatureChunk* pTimeSignature)
{
    if (m_pTimeSignature && pTimeSignature && pTimeSignature != m_pTimeSignature)
        CTimeSignatureChunk::RemoveSystem(m_pTimeSignature, this, true);
    m_pTimeSignature = pTimeSignature;
    if (pTimeSignature)
        pTimeSignature->AddSystem(this, true);
    bool bColumnAffected = false;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        bool bAffected = false;
        if (pMeasure->CheckTiming(bAffected))
            pMeasure->SetTimingError(true);
        bColumnAffected = bColumnAffected || bAffected;
    }
    if (bColumnAffected) {
        for (CMeasure* pMeasure : m_measures) {
            if (pMeasure)
                pMeasure->SetTimingError(true);
        }
    }
}

void CSystem::UpdateContentLength()
{
    DWORD length = 0;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            length = std::max(length, pMeasure->GetActualLength());
    }
    m_contentLength = length;
}

void CSystem::RecalcMeasureTimes()
{
    // Copied: timing may not change the slots, but a measure must not be timed twice if it did.
    const std::vector<CMeasure*> measures = m_measures;
    for (CMeasure* pMeasure : measures) {
        if (pMeasure)
            pMeasure->RecalcTimes();
    }
}

} // namespace qm
