// Part-wide clean-up after recognition and for unifying a part: unread ending numbers, one time
// signature, one bar layout, and tablature staves that take the rhythm of the staff above.
#include "score/model/systemmanager.h"

#include "editing/edittransaction.h"
#include "editing/symboloperations.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/staffmatcher.h"
#include "score/model/system.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/timesignaturechunk.h"

namespace qm {

namespace {

constexpr DWORD kCleanupUnreadEnding = 255;

// Recorded when the transaction records, applied directly otherwise.
bool CleanupRun(CEditTransaction* pTransaction, std::unique_ptr<CAtomOperation> pOperation)
{
    if (pTransaction && pTransaction->IsRecording())
        return pTransaction->Execute(std::move(pOperation));
    return pOperation->Do();
}

} // namespace

void CSystemManager::NumberUnreadEndings(CEditTransaction* pTransaction)
{
    if (m_systems.empty())
        return;
    const CBarlineChunk* pFirst = m_systems.front()->GetStartBarline();
    DWORD running = pFirst ? pFirst->GetEndingNumbers() : 0;
    for (CSystem* pSystem : m_systems) {
        CBarlineChunk* pEnd = pSystem->GetEndBarline();
        if (!pEnd)
            continue;
        const DWORD mask = pEnd->GetEndingNumbers();
        if (!pEnd->IsEndingEnd() || mask == 0) {
            if (mask == kCleanupUnreadEnding) {
                CBarlineChunk::SetAltRepeatNumbers(pEnd, pTransaction, 1);
                running = 1;
            } else if (mask != 0) {
                running = mask;
            }
            if (pEnd->IsEndingEnd())
                running = 0;
            continue;
        }
        // The barline closes one ending and opens the next.
        if (mask == kCleanupUnreadEnding)
            CBarlineChunk::SetAltRepeatNumbers(pEnd, pTransaction, running ? running << 1 : 1);
        running = pEnd->GetEndingNumbers();
    }
}

void CSystemManager::UnifyTimeSignatures(CEditTransaction* pTransaction)
{
    for (std::size_t i = 1; i < m_systems.size(); ++i) {
        CSystem* pSystem = m_systems[i];
        if (pSystem->HasOwnTimeSignature()) {
            DeleteTimeSignatureUndoable(pTransaction, pSystem->GetTimeSignature());
        } else if (!pSystem->GetTimeSignature()) {
            CSystem* pFirst = m_systems.front();
            if (!pFirst->GetTimeSignature()
                && CleanupRun(pTransaction, std::make_unique<COpTimeSignatureIns>(pFirst, NewObjectId()))) {
                if (CTimeSignatureChunk* pNew = pFirst->GetTimeSignature())
                    CleanupRun(pTransaction, std::make_unique<COpTimeSignatureChg>(pNew, 4, 0, true));
            }
        }
    }
}

void CSystemManager::CopySystemLayout(CEditTransaction* pTransaction, const CSystem* pModel)
{
    if (!pModel)
        return;
    for (CSystem* pSystem : m_systems) {
        if (pSystem == pModel)
            continue;
        pSystem->ChangeParam(pTransaction, 0, pModel->GetParam(0));
        for (int r = 0; r < pModel->GetMeasureCount(); ++r) {
            const CMeasure* pSource = pModel->GetMeasure(r);
            CMeasure* pTarget = pSystem->GetMeasure(r);
            if (!pSource || !pTarget || !pSource->IsOnLine())
                continue;
            for (int nIndex = 0; nIndex < 4; ++nIndex)
                pTarget->SetParamUndoable(pTransaction, nIndex, pSource->GetParam(nIndex));
        }
    }
}

void CSystemManager::MatchTablatureStaves(CEditTransaction* pTransaction)
{
    for (std::size_t i = 1; i < m_staves.size(); ++i) {
        CStaff* pAbove = m_staves[i - 1];
        CStaff* pStaff = m_staves[i];
        if (pStaff->IsTablature() && !pAbove->IsTablature() && !pAbove->IsPercussion())
            CStaffMatcher(pTransaction).Run(pStaff, pAbove);
    }
}

} // namespace qm
