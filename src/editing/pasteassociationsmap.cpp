/*
 * Keeps two lookups from copied ids to what a paste creates, one for plain objects and one for
 * measures split by start position, plus one voice-order start per staff. Pasting code fills the
 * lookups first, and spanner ends are then resolved against them. The pointers are not owned:
 * clearing forgets them and destroys nothing.
 */
#include "editing/pasteassociationsmap.h"

#include "score/model/measure.h"
#include "score/model/staff.h"

#include <cstdint>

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
    // The first start above the position is one entry too far, so the entry before it is taken:
    // with starts 0 and 16384, position 16383 gives the first and 16384 the second.
    auto entry = it->second.upper_bound(nPosition);
    if (entry == it->second.begin())
        return nullptr;
    return (--entry)->second;
}

CMeasure* CPasteAssociationsMap::FindPastedEnd(
    DWORD sourceMeasureId, int nPosition, int nOffset, int* pnPosition) const
{
    constexpr int kMeasureEnd = 0x8000;
    CMeasure* pMeasure = FindPastedMeasure(sourceMeasureId, 0);
    std::int64_t nShifted = std::int64_t(nPosition) + nOffset;
    // An end exactly on the barline stays in its measure. Position 30000 with offset 10000 gives
    // 40000, which becomes 7232 in the next measure.
    while (pMeasure && nShifted > kMeasureEnd) {
        nShifted -= kMeasureEnd;
        pMeasure = pMeasure->GetStaff() ? pMeasure->GetStaff()->GetNextMeasure(pMeasure) : nullptr;
    }
    if (pMeasure && pnPosition)
        *pnPosition = int(nShifted);
    return pMeasure;
}

// The defer flag keeps its value.
void CPasteAssociationsMap::Clear()
{
    m_objects.clear();
    m_measures.clear();
    m_voiceOrderStarts.clear();
}

void CPasteAssociationsMap::NoteVoiceOrderFrom(CMeasure* pMeasure)
{
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pStaff)
        return;
    for (auto& [pNotedStaff, pStart] : m_voiceOrderStarts) {
        if (pNotedStaff != pStaff)
            continue;
        // Measures may be noted in any order; the lowest index wins.
        if (pStaff->IndexOfMeasure(pMeasure) < pStaff->IndexOfMeasure(pStart))
            pStart = pMeasure;
        return;
    }
    m_voiceOrderStarts.emplace_back(pStaff, pMeasure);
}

std::vector<CMeasure*> CPasteAssociationsMap::TakeVoiceOrderStarts()
{
    std::vector<CMeasure*> starts;
    for (const auto& entry : m_voiceOrderStarts)
        starts.push_back(entry.second);
    m_voiceOrderStarts.clear();
    return starts;
}

void CPasteAssociationsMap::OrderDeferredVoices(CEditTransaction* pTransaction)
{
    SetDeferVoiceOrder(false);
    // The list is already emptied before the first reordering, so the loop runs over its own copy.
    for (CMeasure* pStart : TakeVoiceOrderStarts())
        CMeasure::ReorderVoices(pStart, pTransaction, false, false);
}

} // namespace qm
