/*
 * Hides a staff or some of its voices over a run of bars, starting from the laid-out system.
 * BarsToEdit turns the bFollowing flag into the list of score systems to change, and both methods
 * do nothing when it is empty. The staff or voices are then looked up in the score and changed
 * through the caller's transaction.
 */
#include "layout/zavsystem.h"

#include "layout/zavstaff.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

namespace {

void ZavEditSetVisible(
    CEditTransaction* pTransaction, const std::vector<CSystem*>& bars, const CStaff* pStaff, bool bVisible)
{
    if (!pStaff)
        return;
    // Measures that are missing or already have the wanted visibility are skipped, so the
    // transaction gets no empty changes.
    for (CSystem* pBar : bars)
        if (CMeasure* pMeasure = pStaff->GetMeasure(pBar->GetIndex());
            pMeasure && pMeasure->IsVisible() != bVisible)
            pMeasure->ChangeVisibility(pTransaction, bVisible);
}

const CStaff* ZavEditStaff(const std::vector<CSystem*>& bars, int nStaffListIndex)
{
    const CSystemManager* pManager = bars.empty() ? nullptr : bars.front()->GetSystemManager();
    return pManager ? pManager->GetStaff(nStaffListIndex) : nullptr;
}

} // namespace

void CZAVSystem::HideStaff(CEditTransaction* pTransaction, int nStaffListIndex, bool bFollowing)
{
    const std::vector<CSystem*> bars = BarsToEdit(bFollowing);
    const CStaff* pStaff = ZavEditStaff(bars, nStaffListIndex);
    if (!pStaff)
        return;
    ZavEditSetVisible(pTransaction, bars, pStaff, false);
    // Ossias are staves of their own, so hiding the main staff's measures would leave them
    // showing.
    for (int n = 0; n < pStaff->CountOssiaAbove(); ++n)
        ZavEditSetVisible(pTransaction, bars, pStaff->GetOssiaAbove(n), false);
    for (int n = 0; n < pStaff->CountOssiaBelow(); ++n)
        ZavEditSetVisible(pTransaction, bars, pStaff->GetOssiaBelow(n), false);
}

void CZAVSystem::HideVoices(
    CEditTransaction* pTransaction, const std::vector<std::array<int, 4>>& voiceShown, bool bFollowing)
{
    const std::vector<CSystem*> bars = BarsToEdit(bFollowing);
    if (bars.empty())
        return;
    std::vector<CStaff*> staves;
    for (const auto& pLaidOut : m_staves)
        if (CStaff* pStaff = pLaidOut->GetStaff(); pStaff && !pStaff->IsOssia())
            staves.push_back(pStaff);
    for (CStaff* pStaff : staves) {
        const int nIndex = pStaff->GetIndex();
        // A staff without an entry in voiceShown keeps its voices.
        if (nIndex < 0 || nIndex >= int(voiceShown.size()))
            continue;
        const CMeasure* pFirst = pStaff->GetMeasure(bars.front()->GetIndex());
        const CMeasure* pLast = pStaff->GetMeasure(bars.back()->GetIndex());
        if (!pFirst || !pLast)
            continue;
        // A 0 entry clears that voice from the first bar through the last, so {1, 0, 1, 1} clears
        // voice index 1.
        for (int v = 0; v < 4; ++v)
            if (voiceShown[std::size_t(nIndex)][std::size_t(v)] == 0)
                pStaff->ClearVoiceInRange(pTransaction, pFirst, pLast, v);
    }
}

} // namespace qm
