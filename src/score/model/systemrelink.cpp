// Re-linking a bar column's measures to other staves and merging a bar column into another one,
// each change an undoable measure swap; unifying a part's spacing from one bar column.
#include "score/model/systemrelink.h"

#include "score/model/part.h"
#include "score/model/system.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/progress/progressinterface.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

namespace {

bool SwapBarMeasures(
    CEditTransaction* pTransaction, CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB, CSystem* pBarB)
{
    return pTransaction
        && pTransaction->Execute(std::make_unique<COpSwapMeasures>(pStaffA, pBarA, pStaffB, pBarB));
}

bool IsShownInBar(const CSystem& bar, int nRow)
{
    const CMeasure* pMeasure = bar.GetMeasure(nRow);
    return pMeasure && pMeasure->IsVisible();
}

} // namespace

bool RelinkBar(CSystem& bar, const std::vector<int>& mainStaves, CEditTransaction* pTransaction)
{
    CSystemManager* pManager = bar.GetSystemManager();
    if (!pManager)
        return false;
    std::vector<int> shown;
    for (int m = 0; m < pManager->GetMainStaffCount(); ++m)
        if (const CStaff* pStaff = pManager->GetMainStaff(m);
            pStaff && IsShownInBar(bar, pStaff->GetListIndex()))
            shown.push_back(m);
    if (shown.size() != mainStaves.size())
        return false;
    // where[m]: the main staff that now holds the music main staff m held; held[m]: the reverse.
    const int nMain = pManager->GetMainStaffCount();
    std::vector<int> where(static_cast<std::size_t>(nMain));
    std::vector<int> held(static_cast<std::size_t>(nMain));
    for (int m = 0; m < nMain; ++m)
        where[std::size_t(m)] = held[std::size_t(m)] = m;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int nFrom = where[std::size_t(shown[k])];
        const int nTo = mainStaves[k];
        if (nTo < 0 || nTo >= nMain)
            return false;
        if (nFrom == nTo)
            continue;
        if (!SwapBarMeasures(
                pTransaction, pManager->GetMainStaff(nFrom), &bar, pManager->GetMainStaff(nTo), &bar))
            return false;
        const int nHeldFrom = held[std::size_t(nFrom)], nHeldTo = held[std::size_t(nTo)];
        std::swap(held[std::size_t(nFrom)], held[std::size_t(nTo)]);
        where[std::size_t(nHeldFrom)] = nTo;
        where[std::size_t(nHeldTo)] = nFrom;
    }
    return true;
}

bool MergeBarInto(CSystem& lower, CSystem& upper, CEditTransaction* pTransaction)
{
    CSystem* const pUpper = &upper;
    CSystemManager* pManager = lower.GetSystemManager();
    if (!pManager || pUpper == &lower || pUpper->GetSystemManager() != pManager)
        return false;
    constexpr int kMaxStavesForNewOnes = 4;
    int nLastShown = -1;
    for (int r = 0; r < pManager->GetStaffCount(); ++r)
        if (IsShownInBar(*pUpper, r))
            nLastShown = r;
    for (int r = 0; r < pManager->GetStaffCount(); ++r) {
        if (!IsShownInBar(lower, r))
            continue;
        int nSlot = -1;
        for (int t = nLastShown + 1; t < pManager->GetStaffCount() && nSlot < 0; ++t)
            if (!IsShownInBar(*pUpper, t))
                nSlot = t;
        if (nSlot < 0) {
            if (pManager->GetStaffCount() >= kMaxStavesForNewOnes)
                return false;
            if (!pManager->InsertStaffUndoable(pTransaction, CStaff::KIND_MAIN, pManager->GetStaffCount()))
                return false;
            nSlot = pManager->GetStaffCount() - 1;
        }
        if (!SwapBarMeasures(pTransaction, pManager->GetStaff(r), &lower, pManager->GetStaff(nSlot), pUpper))
            return false;
        nLastShown = nSlot;
    }
    // The emptied column leaves with the barline after it; the last column keeps the final one.
    const bool bDropStart = lower.GetNext() == nullptr;
    return pTransaction && DeleteSystemUndoable(*pTransaction, &lower, bDropStart);
}

} // namespace qm
