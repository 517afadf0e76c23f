/*
 * Records how wide the bar area and bars of each line are, then reproduces those proportions once
 * the room has changed. Capture fills m_lines from the laid-out pages, and Restore works through
 * the records in the same order, breaking the part again before each one. Capture has to run
 * before the edit, since Restore without records changes no bar.
 */
#include "layout/linelayoutsnapshot.h"

#include "framework/progress/progressinterface.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <cmath>

namespace qm {

CLineLayoutSnapshot::CLineLayoutSnapshot(CProgressInterface* pProgress, CPart* pPart)
    : m_pProgress(pProgress)
    , m_pPart(pPart)
    , m_pManager(pPart ? pPart->GetSystemManager() : nullptr)
{
}

void CLineLayoutSnapshot::Capture(bool bRebreak)
{
    m_lines.clear();
    if (!m_pPart)
        return;
    if (bRebreak)
        m_pPart->BreakIntoLines(false);
    for (const auto& pPage : m_pPart->GetPages()) {
        for (int i = 0; i < pPage->GetLineCount(); ++i) {
            const CZAVSystem* pLine = pPage->PeekLine(i);
            TLine record;
            record.nBarAreaWidth = pLine->GetBarAreaWidth();
            for (const CZAVBarSlot& slot : pLine->GetBarSlots())
                record.barWidths.push_back(slot.pBar->GetCurrentWidth());
            m_lines.push_back(std::move(record));
        }
    }
}

void CLineLayoutSnapshot::Restore(CEditTransaction* pTransaction)
{
    if (!m_pPart || !m_pManager)
        return;
    if (m_pProgress)
        m_pProgress->BeginSteps(int(m_lines.size()));
    int nBar = 0;
    for (const TLine& record : m_lines) {
        // Breaking again for every record lets the widths just given to the previous line take
        // effect, so the next record is scaled against the line as it now falls.
        m_pPart->BreakIntoLines(false);
        CSystem* pFirst = m_pManager->GetSystem(nBar);
        // The part ends before the record: nothing more to restore.
        if (!pFirst)
            break;
        const CZAVSystem* pLine = nullptr;
        for (const auto& pPage : m_pPart->GetPages()) {
            if ((pLine = pPage->FindLineOfBar(pFirst)) != nullptr)
                break;
        }
        // A recorded width of 0 would mean dividing by zero, so those bars keep their widths. With
        // 1000 recorded and 1500 now, a bar of 333 gets 499, as 499.5 is truncated.
        if (pLine && record.nBarAreaWidth != 0) {
            const double dScale = double(pLine->GetBarAreaWidth()) / double(record.nBarAreaWidth);
            for (std::size_t k = 0; k < record.barWidths.size(); ++k) {
                if (CSystem* pBar = m_pManager->GetSystem(nBar + int(k)))
                    pBar->SetNaturalWidth(pTransaction, int(std::trunc(dScale * record.barWidths[k])));
            }
        }
        if (m_pProgress)
            m_pProgress->StepBy(1);
        // The index moves by the recorded count even when no line was found, which keeps later
        // records on their own bars.
        nBar += int(record.barWidths.size());
    }
    if (m_pProgress)
        m_pProgress->EndSteps();
}

} // namespace qm
