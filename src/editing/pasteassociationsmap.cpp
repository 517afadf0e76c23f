#include "editing/pasteassociationsmap.h"

#include "score/model/measure.h"

namespace qm {

void CPasteAssociationsMap::AddPastedObject(DWORD sourceId, CScoreObject* pObject)
{
    if (!pObject || pObject->GetTag() == CMeasure::TAG)
        return;
    m_objects.emplace(sourceId, pObject);
}

CScoreObject* CPasteAssociationsMap::FindPastedObject(DWORD sourceId) const
{
    const auto it = m_objects.find(sourceId);
    return it == m_objects.end() ? nullptr : it->second;
}

void CPasteAssociationsMap::AddPastedMeasure(DWORD sourceMeasureId, int nStart, CMeasure* pMeasure)
{
    if (pMeasure)
        m_measures[sourceMeasureId].emplace(nStart, pMeasure);
}

CMeasure* CPasteAssociationsMap::FindPastedMeasure(DWORD sourceMeasureId, int nPosition) const
{
    const auto it = m_measures.find(sourceMeasureId);
    if (it == m_measures.end())
        return nullptr;
    auto entry = it->second.upper_bound(nPosition);
    if (entry == it->second.begin())
        return nullptr;
    return (--entry)->second;
}

void CPasteAssociationsMap::Clear()
{
    m_objects.clear();
    m_measures.clear();
}

} // namespace qm
