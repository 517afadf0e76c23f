// Re-linking a bar column's measures to other staves and merging a bar column into another one,
// each change an undoable measure swap.
#include "score/model/system.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

namespace {

bool SwapMeasures(
    CEditTransaction* pTransaction, CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB, CSystem* pBarB)
{
    return pTransaction
        && pTransaction->Execute(std::make_unique<COpSwapMeasures>(pStaffA, pBarA, pStaffB, pBarB));
}

bool IsShown(const CSystem& bar, int nRow)
{
    const CMeasure* pMeasure = bar.GetMeasure(nRow);
    return pMeasure && pMeasure->IsVisible();
}

} // namespace

bool CSystem::Relink(const std::vector<int>& mainStaves, CEditTransaction* pTransaction)
{
    CSystemManager* pManager = GetSystemManager();
    if (!pManager)
        return false;
    std::vector<int> shown;
    for (int m = 0; m < pManager->GetMainStaffCount(); ++m)
        if (const CStaff* pStaff = pManager->GetMainStaff(m);
            pStaff && IsShown(*this, pStaff->GetListIndex()))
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
        if (!SwapMeasures(
                pTransaction, pManager->GetMainStaff(nFrom), this, pManager->GetMainStaff(nTo), this))
            return false;
        const int nHeldFrom = held[std::size_t(nFrom)], nHeldTo = held[std::size_t(nTo)];
        std::swap(held[std::size_t(nFrom)], held[std::size_t(nTo)]);
        where[std::size_t(nHeldFrom)] = nTo;
        where[std::size_t(nHeldTo)] = nFrom;
    }
    return true;
}

bool CSystem::MergeInto(CSystem* pUpper, CEditTransaction* pTransaction)
{
    CSystemManager* pManager = GetSystemManager();
    if (!pManager || !pUpper || pUpper == this || pUpper->GetSystemManager() != pManager)
        return false;
    constexpr int kMaxStavesForNewOnes = 4;
    int nLastShown = -1;
    for (int r = 0; r < pManager->GetStaffCount(); ++r)
        if (IsShown(*pUpper, r))
            nLastShown = r;
    for (int r = 0; r < pManager->GetStaffCount(); ++r) {
        if (!IsShown(*this, r))
            continue;
        int nSlot = -1;
        for (int t = nLastShown + 1; t < pManager->GetStaffCount() && nSlot < 0; ++t)
            if (!IsShown(*pUpper, t))
                nSlot = t;
        if (nSlot < 0) {
            if (pManager->GetStaffCount() >= kMaxStavesForNewOnes)
                return false;
            if (!pManager->InsertStaffUndoable(pTransaction, CStaff::KIND_MAIN, pManager->GetStaffCount()))
                return false;
            nSlot = pManager->GetStaffCount() - 1;
        }
        if (!SwapMeasures(pTransaction, pManager->GetStaff(r), this, pManager->GetStaff(nSlot), pUpper))
            return false;
        nLastShown = nSlot;
    }
    // The emptied column leaves with the barline after it; the last column keeps the final one.
    const bool bDropStart = GetNext() == nullptr;
    return pTransaction && DeleteSystemUndoable(*pTransaction, this, bDropStart);
}

} // namespace qm
