// Merging a bar column into another one, each change an undoable measure swap; unifying a
// part's spacing from one bar column.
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
    // Without a transaction the swap is refused rather than done unrecorded, so a merge that has a
    // measure to move fails then.
    return pTransaction
        && pTransaction->Execute(std::make_unique<COpSwapMeasures>(pStaffA, pBarA, pStaffB, pBarB));
}

bool IsShownInBar(const CSystem& bar, int nRow)
{
    // A row without a measure counts as hidden, so it can serve as a slot.
    const CMeasure* pMeasure = bar.GetMeasure(nRow);
    return pMeasure && pMeasure->IsVisible();
}

} // namespace

bool MergeBarInto(CSystem& lower, CSystem& upper, CEditTransaction* pTransaction)
{
    CSystem* const pUpper = &upper;
    CSystemManager* pManager = lower.GetSystemManager();
    // Both bars must belong to one manager, because the row numbers below index its single list of
    // staves.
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
        // The search starts below the slot filled last, so the lower bar's measures keep their
        // order from top to bottom. With 2 staves, the upper bar showing row 0 and the lower one
        // rows 0 and 1, row 0 goes to slot 1; row 1 finds none, so a third staff is added and
        // becomes slot 2.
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
