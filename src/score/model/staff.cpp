#include "score/model/staff.h"

#include "framework/io/zavformat.h"
#include "score/model/measure.h"
#include "score/model/system.h"

#include <algorithm>

namespace qm {

const DWORD CStaff::TAG = MakeZAVTag("staf");

CStaff::CStaff(DWORD id)
    : CScoreObject(TAG, id)
{
}

CStaff::~CStaff() = default;

CMeasure* CStaff::GetMeasure(int nBar) const
{
    if (nBar < 0 || nBar >= int(m_measures.size()))
        return nullptr;
    return m_measures[std::size_t(nBar)];
}

void CStaff::SetMeasureSlot(int nBar, CMeasure* pMeasure)
{
    if (nBar < 0)
        return;
    if (nBar >= int(m_measures.size()))
        m_measures.resize(std::size_t(nBar) + 1, nullptr);
    m_measures[std::size_t(nBar)] = pMeasure;
    if (pMeasure)
        pMeasure->SetStaff(this);
}

void CStaff::ClearMeasureSlot(const CMeasure* pMeasure)
{
    for (CMeasure*& pSlot : m_measures) {
        if (pSlot == pMeasure)
            pSlot = nullptr;
    }
}

int CStaff::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    // The slot of the measure's bar column first, then a search.
    const CSystem* pSystem = pMeasure->GetSystem();
    if (pSystem && GetMeasure(pSystem->GetBarIndex()) == pMeasure)
        return pSystem->GetBarIndex();
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : int(it - m_measures.begin());
}

CMeasure* CStaff::GetNextMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return GetMeasure(0);
    const int nIndex = IndexOfMeasure(pMeasure);
    return nIndex < 0 ? nullptr : GetMeasure(nIndex + 1);
}

CMeasure* CStaff::GetPrevMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return GetMeasure(0);
    const int nIndex = IndexOfMeasure(pMeasure);
    return nIndex <= 0 ? nullptr : GetMeasure(nIndex - 1);
}

void CStaff::RelinkClefs()
{
    if (!m_bChain)
        return;
    CClefChunk* pClef = nullptr;
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pClef = pMeasure->DeriveClefs(pClef);
    }
}

} // namespace qm
