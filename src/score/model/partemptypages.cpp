// Appending lines of empty bars to a part.
#include "score/model/part.h"

#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"

#include <algorithm>

namespace qm {

namespace {

// Wide enough that the layout gives the bar a line of its own.
constexpr int kLoneBarWidth = 0x19999999;

// A bar column at the end with the last one's settings and the width, its measures shown except
// on ossia staves.
CSystem* AppendEmptyBar(CSystemManager& manager, CEditTransaction* pTransaction, int nWidth)
{
    CSystem* pPrevious = manager.GetLastSystem();
    CSystem* pBar = manager.InsertSystemUndoable(pTransaction, manager.GetSystemCount(), false);
    if (!pBar)
        return nullptr;
    pBar->Resize(pTransaction, nWidth);
    for (int nRow = 0; nRow < pBar->GetMeasureCount(); ++nRow) {
        CMeasure* pMeasure = pBar->GetMeasure(nRow);
        if (pMeasure && pMeasure->GetStaff() && !pMeasure->GetStaff()->IsOssia())
            pMeasure->ChangeVisibility(pTransaction, true);
    }
    if (pPrevious)
        pPrevious->CopyFormatTo(pBar, pTransaction, false, false);
    return pBar;
}

} // namespace

void CPart::AddEmptyPages(CEditTransaction* pTransaction, int nLines, int nBarsPerLine)
{
    CSystemManager* pManager = GetSystemManager();
    if (!pManager)
        return;
    const int nBars = std::max(nBarsPerLine, 1);
    for (int nLine = 0; nLine < nLines; ++nLine) {
        CSystem* pFirst = AppendEmptyBar(*pManager, pTransaction, kLoneBarWidth);
        if (!pFirst)
            break;
        Reformat();
        // The room of the line the lone bar was given, shared by the line's bars.
        int nLineWidth = CSystem::DEFAULT_WIDTH;
        if (const CZAVSystem* pLine = FindLineOfBar(pManager->GetSystemIndex(pFirst))) {
            if (const CZAVPage* pPage = pLine->GetPage())
                nLineWidth = pPage->GetPrintableWidth() - pLine->GetLeftIndent() - pLine->GetRightIndent();
        }
        const int nWidth = std::max(nLineWidth / nBars, 1);
        pFirst->Resize(pTransaction, nWidth);
        // The line's bars hold together, so that their line starts as a line of its own and
        // takes exactly these bars.
        for (int nBar = 1; nBar < nBars; ++nBar) {
            if (CSystem* pBar = AppendEmptyBar(*pManager, pTransaction, nWidth))
                CBarlineChunk::ChangeParam(pBar->GetStartBarline(), pTransaction, CBarlineChunk::PARAM_BREAK,
                    CBarlineChunk::BREAK_NEVER);
        }
    }
    Reformat();
}

} // namespace qm
