// Breaking a part into laid-out lines and pages: the order in which the page layout's geometry
// steps are called.
#include "score/model/part.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/progress/progressinterface.h"
#include "layout/layoutpools.h"
#include "layout/linelayoutsnapshot.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

// Dropping the old pages comes first, so each pointer to a page or laid-out line taken before the
// call is dead afterwards, even when the method returns early. The real work is the manager's
// BreakIntoPages, which fills this part's own page vector and reads its templates.
void CPart::BreakIntoLines(bool bSingleLine, bool bLayOutSpanners)
{
    m_pages.clear();
    CScore* pScore = GetScore();
    if (!pScore)
        return;
    if (!m_pManager) {
        // The score keeps plain pointers to the pages just destroyed, so its list has to be
        // gathered again even though this part has nothing to lay out.
        pScore->CollectPages();
        return;
    }
    m_pManager->BreakIntoPages(m_pages, m_pageTemplates, bSingleLine, bLayOutSpanners);
}

// One greedy pass: bars join the open line until it is finished, the line is offered to the last
// page, and a refusal opens a new page from the next template. Until CollectPages runs at the end,
// the score's page list still points to the pages cleared here, so no step in between may read it.
void CSystemManager::BreakIntoPages(std::vector<std::unique_ptr<CZAVPage>>& pages,
    CPageTemplateList& templates, bool bSingleLine, bool bLayOutSpanners)
{
    pages.clear();
    CPart* pPart = m_pPart;
    CScore* pScore = pPart ? pPart->GetScore() : nullptr;
    if (!pScore)
        return;
    // Every breaking hands out the templates from the start again. The first page takes one here
    // and each further page takes the next.
    templates.Rewind();
    CPageTemplate first = templates.NextTemplate();
    const std::vector<CSystem*>& bars = m_systems;
    if (bSingleLine && !bars.empty()) {
        // The sum is kept in 64 bits because bar widths can be huge: six columns of AppendBars'
        // lone width, 429,496,729 each, already pass the 32-bit range. The first bar's parameters
        // 1 and 2 take room on the line just as the margins do.
        std::int64_t nWidth = std::int64_t(bars.front()->GetParam(1)) + bars.front()->GetParam(2)
            + first.m_nLeftMargin + first.m_nRightMargin;
        for (const CSystem* pBar : bars)
            nWidth += pBar->GetWidth();
        // Only the local copy of the template is widened; the part's template list keeps its width
        // for page layout.
        first.m_nWidth = int(std::min<std::int64_t>(nWidth, INT32_MAX));
    }
    pages.push_back(std::make_unique<CZAVPage>(first, 0, pPart));
    // The part's first page keeps room above its lines for the title and the credit line.
    if (pPart->GetParam(0))
        pages.front()->SetTitleHeight(CZAVPage::TITLE_HEIGHT);
    if (pPart->GetParam(1))
        pages.front()->SetCreditHeight(CZAVPage::CREDIT_HEIGHT);
    CZAVStaffSlotPool* pSlots = &pScore->GetLayoutPools().staffSlots;
    std::vector<CZAVSystem*> lines;
    std::unique_ptr<CZAVSystem> pLine;
    // The open line is finished after the last bar, when the next bar (with the bars held to it)
    // no longer fits and may start a line, or when it starts a page.
    const auto finished = [&](std::size_t i, bool bPageTest) {
        if (i + 1 == bars.size())
            return true;
        const CSystem* pNext = bars[i + 1];
        // With a printable width of 10000, a left indent of 500, no right indent and 8000 taken by
        // the bars, the room is 1500: a next bar with a joined width of 1500 stays and one of 1600
        // ends the line, unless it must stay. The width is that of the last page at the moment of
        // the call, so the same line can give another answer once a page has been added.
        const std::int64_t nRoom = std::int64_t(pages.back()->GetPrintableWidth()) - pLine->GetLeftIndent()
            - pLine->GetRightIndent() - pLine->GetNaturalWidth();
        if (pNext->GetJoinedWidth() > nRoom && !pNext->MustStayOnLine())
            return true;
        return bPageTest && pLine->GetBarCount() > 0 && pNext->BeginsPage();
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // The line is empty here at the start and after a page has taken the previous one. A line
        // that is unfinished or was refused is still held and goes on collecting bars.
        if (!pLine)
            pLine = std::make_unique<CZAVSystem>(pSlots);
        pLine->AddBar(bars[i]);
        if (!finished(i, !bSingleLine))
            continue;
        // AddLine takes the line out of pLine when it accepts it, so the address is noted
        // beforehand for the finishing pass.
        CZAVSystem* pOffered = pLine.get();
        if (pages.back()->AddLine(pLine)) {
            lines.push_back(pOffered);
            continue;
        }
        // The page number is the count before the page is added, so the second page gets 1.
        pages.push_back(std::make_unique<CZAVPage>(templates.NextTemplate(), int(pages.size()), pPart));
        // The new page may come from a template of another width, so the refused line is tested
        // again. If the next bar now fits, the line stays open and grows before it is placed.
        if (finished(i, true)) {
            pages.back()->AddLine(pLine);
            lines.push_back(pOffered);
        }
    }
    if (bSingleLine)
        pages.back()->FitHeightToFirstLine();
    // Spanners rebuild their segments for the new lines and fit them to the bars' new widths: a
    // beam laid out at the old widths would stop short of its stems.
    if (bLayOutSpanners) {
        for (CStaff* pStaff : m_staves) {
            pStaff->UpdateLongChunks();
            pStaff->LayoutSpanners();
        }
    }
    // Lines are finished only when all of them are placed and the spanners, if asked for, are
    // fitted. The pages own the lines, so these pointers hold until the next breaking.
    for (CZAVSystem* pDone : lines)
        pDone->Finish();
    pPart->Touch();
    // Replaces the score's pointers to the old pages and renumbers the pages of the whole score.
    pScore->CollectPages();
}

CZAVPage* CPart::GetPage(int nIndex) const
{
    // The lower bound matters for GetLastPage too: with no pages it asks for index -1 and gets
    // null.
    return nIndex >= 0 && nIndex < GetPageCount() ? m_pages[std::size_t(nIndex)].get() : nullptr;
}

// The visitor must not break the part again, since that would destroy the pages being walked.
void CPart::ForEachLine(const std::function<void(CZAVSystem&)>& visit) const
{
    for (const auto& pPage : m_pages) {
        for (int l = 0; pPage && l < pPage->GetLineCount(); ++l)
            if (CZAVSystem* pLine = pPage->GetLine(l))
                visit(*pLine);
    }
}

CZAVPage* CPart::GetNextPage(const CZAVPage* pPage) const
{
    // A page of another part gives null, so a walk stays within this part. The page is read, so it
    // must still exist.
    return pPage && pPage->GetPart() == this ? pPage->GetNextPage() : nullptr;
}

CZAVPage* CPart::GetPrevPage(const CZAVPage* pPage) const
{
    return pPage && pPage->GetPart() == this ? pPage->GetPrevPage() : nullptr;
}

CZAVSystem* CPart::FindLineOfBar(int nBarIndex) const
{
    for (const auto& pPage : m_pages) {
        if (CZAVSystem* pLine = pPage->FindLineOfBarIndex(nBarIndex))
            return pLine;
    }
    return nullptr;
}

void CPart::SetMeasuresPerLine(CEditTransaction* pTransaction, int nMeasures)
{
    // The test for at least one column keeps the last index from becoming -1.
    if (m_pManager && m_pManager->GetSystemCount() > 0)
        SetBarsPerLine(pTransaction, 0, m_pManager->GetSystemCount() - 1, nMeasures < 2 ? 1 : nMeasures);
}

// Works line by line from the front, because each breaking moves the bars behind it. For bars 0 to
// 11 and a count of 4 it stops at bars 0, 4 and 8, each time looking up the line that holds that
// bar now.
void CPart::SetBarsPerLine(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, int nCount)
{
    if (!m_pManager)
        return;
    const int nPerLine = std::max(nCount, 1);
    const int nLast = std::min(nLastBar, m_pManager->GetSystemCount() - 1);
    for (int b = std::max(nFirstBar, 0); b <= nLast; b += nPerLine) {
        const CZAVSystem* pLine = FindLineOfBar(b);
        if (!pLine)
            continue;
        // Rounding down keeps the bars within the line: an area of 10002 for 4 bars gives 2500
        // each, 10000 together. The lower limit of 1 keeps a width from becoming 0.
        const int nWidth = std::max(pLine->GetBarAreaWidth() / nPerLine, 1);
        std::vector<CSystem*> bars;
        // Counting starts at the line's first bar, even when bar b stands further along in it. A
        // line with fewer bars than the count has all of them resized.
        for (int i = 0; i < std::min(nPerLine, pLine->GetBarCount()); ++i)
            bars.push_back(pLine->GetBar(i));
        for (CSystem* pBar : bars)
            pBar->Resize(pTransaction, nWidth);
        // This destroys the pages, and pLine with them, which is why the next round searches
        // again.
        Reformat();
    }
}

CZAVSystem* CPart::FindLine(const CSystem* pFirstBar) const
{
    for (const auto& pPage : m_pages) {
        for (int i = 0; i < pPage->GetLineCount(); ++i) {
            CZAVSystem* pLine = pPage->PeekLine(i);
            if (pLine->GetBarCount() > 0 && pLine->GetFirstBar() == pFirstBar)
                return pPage->GetLine(i);
        }
    }
    return nullptr;
}

void CPart::DeleteStaffFromLines(CEditTransaction* pTransaction, const CStaff* pStaff, int nFirstBar)
{
    for (const auto& pPage : m_pages)
        pPage->DeleteStaffFromLines(pTransaction, pStaff, nFirstBar);
}

void CPart::RefreshLineLayouts(CEditTransaction* pTransaction)
{
    for (const auto& pPage : m_pages) {
        for (int i = 0; i < pPage->GetLineCount(); ++i) {
            CZAVSystem* pLine = pPage->GetLine(i);
            // A line without bars has no first bar to copy from.
            if (pLine->GetBarCount() > 0)
                pLine->CopyLayoutToBars(pTransaction, pLine->GetFirstBar());
        }
    }
}

void CPart::PrepareLayout(const CDC& dc)
{
    if (m_pManager)
        m_pManager->MeasureTextExtents(dc);
}

namespace {

// The part's page templates become the list: recorded when the transaction records, directly
// otherwise (a run that records nothing still gets its pages).
void PartSetPageTemplates(CPart& part, CEditTransaction* pTransaction, const CPageTemplateList& list)
{
    // A null transaction takes the direct way as well.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpPartPageTemplates>(&part, list));
    else
        part.GetPageTemplates() = list;
}

} // namespace

void CPart::ApplyPageTemplates(CEditTransaction* pTransaction, const CPageTemplateList& list, bool bKeepLines,
    CProgressInterface* pProgress)
{
    CLineLayoutSnapshot snapshot(nullptr, this);
    if (pProgress)
        pProgress->BeginSteps(3);
    // The old lines have to be captured before the templates change and the pages are rebuilt.
    if (bKeepLines)
        snapshot.Capture(true);
    if (pProgress)
        pProgress->StepBy(1);
    PartSetPageTemplates(*this, pTransaction, list);
    if (pProgress)
        pProgress->StepBy(1);
    // The bars get their widths back before the part is broken, so that the breaking below works
    // with them.
    if (bKeepLines)
        snapshot.Restore(pTransaction);
    Reformat();
    if (pProgress) {
        pProgress->StepBy(1);
        pProgress->EndSteps();
    }
}

void CPart::ScaleTexts(CEditTransaction* pTransaction, int nPercent)
{
    if (m_pManager) {
        for (CSystem* pBar : m_pManager->GetSystems()) {
            pBar->ScaleBy(pTransaction, nPercent);
            pBar->ScaleTexts(pTransaction, nPercent);
        }
    }
    // A copy is scaled, so the part's current list is untouched until the change is carried out as
    // a whole. This method does not call Reformat itself.
    CPageTemplateList scaled = m_pageTemplates;
    scaled.Scale(nPercent);
    PartSetPageTemplates(*this, pTransaction, scaled);
}

// Each round adds one over-wide column, breaks the part to learn what width a line gives it, then
// divides that width. With a current width of 9000 and nSplit 3 the round leaves three columns of
// 3000; nCount 2 would make six in all.
void CPart::AppendBars(CEditTransaction* pTransaction, int nCount, int nSplit)
{
    if (!m_pManager)
        return;
    // Wide enough that the new column stands alone on its line: breaking gives it a line's width.
    constexpr int kLoneWidth = 0x19999999;
    const int nParts = std::max(nSplit, 1);
    // Fetched before anything is inserted, so every new column takes its format from the original
    // last one. In a part without columns it is null and no format is copied.
    CSystem* pModel = m_pManager->GetLastSystem();
    const auto append = [&](int nWidth) {
        CSystem* pNew = m_pManager->InsertSystemUndoable(pTransaction, m_pManager->GetSystemCount(), false);
        if (pNew)
            pNew->Resize(pTransaction, nWidth);
        return pNew;
    };
    for (int n = 0; n < nCount; ++n) {
        CSystem* pNew = append(kLoneWidth);
        if (!pNew)
            return;
        for (int r = 0; r < pNew->GetMeasureCount(); ++r) {
            CMeasure* pMeasure = pNew->GetMeasure(r);
            if (pMeasure && !pMeasure->IsOnOssiaStaff())
                pMeasure->ChangeVisibility(pTransaction, true);
        }
        if (pModel)
            pModel->CopyFormatTo(pNew, pTransaction, false, false);
        // The width read next is the result of this breaking. The pages are replaced, but the
        // column belongs to the manager and remains.
        Reformat();
        const int nWidth = std::max(pNew->GetCurrentWidth() / nParts, 1);
        pNew->Resize(pTransaction, nWidth);
        for (int k = 1; k < nParts; ++k) {
            CSystem* pExtra = append(nWidth);
            if (pExtra && pModel)
                pModel->CopyFormatTo(pExtra, pTransaction, false, false);
        }
    }
    Reformat();
}

void CPart::RetimeAndRespace(CEditTransaction* pTransaction)
{
    if (m_pManager)
        m_pManager->RespaceAll(pTransaction);
}

void CPart::SetFirstSystemIndent(CEditTransaction* pTransaction, int nIndent)
{
    if (!m_pManager)
        return;
    const std::vector<CSystem*>& bars = m_pManager->GetSystems();
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // BreakIntoPages adds parameters 1 and 2 of the first column to the width of a single-line
        // page, so a change here shows only after the next breaking.
        bars[i]->ChangeParam(pTransaction, 1, i == 0 ? nIndent : 0);
        bars[i]->ChangeParam(pTransaction, 2, 0);
    }
}

void CPart::ResetBarParams(
    CEditTransaction* pTransaction, int nBetweenSystems, int nOverStaff, int nBelowStaff)
{
    if (!m_pManager)
        return;
    for (CSystem* pBar : m_pManager->GetSystems()) {
        pBar->ChangeParam(pTransaction, 0, nBetweenSystems);
        for (int r = 0; r < pBar->GetMeasureCount(); ++r) {
            if (CMeasure* pMeasure = pBar->GetMeasure(r))
                pMeasure->SetDistances(pTransaction, nOverStaff, nBelowStaff, pMeasure->GetLineDistance());
        }
    }
}

// Goes through the score because the score holds the layout mode. A part without a score is left
// as it is.
void CPart::Reformat(bool bDeferLayout)
{
    if (m_pScore)
        m_pScore->Reformat(this, bDeferLayout);
}

// A null part means every part. Breaking a part already raises the change counter, and it is
// raised again at the end, so one call can move it several steps: compare it for difference, never
// count with it.
void CScore::Reformat(CPart* pPart, bool bDeferLayout, bool bLayOutSpanners)
{
    const bool bSingleLine = GetLayoutMode() == SINGLE_LINE_LAYOUT;
    for (CPart* pEach : m_parts) {
        if (pPart && pEach != pPart)
            continue;
        // This regathers the score's page list while later parts still own their old pages, so the
        // list stays usable between rounds.
        pEach->BreakIntoLines(bSingleLine, bLayOutSpanners);
        for (const auto& pPage : pEach->GetPages()) {
            if (bDeferLayout)
                pPage->DeferLayout();
            else
                pPage->LayoutStaves();
        }
    }
    BumpChangeCounter();
}

void CScore::SetLayoutMode(int nMode)
{
    // The mode is stored first because Reformat reads it to choose between one long line and
    // normal pages.
    m_nLayoutMode = nMode;
    Reformat(nullptr);
}

void CScore::PrepareLayout(const CDC& dc)
{
    for (CPart* pPart : m_parts)
        pPart->PrepareLayout(dc);
}

void CScore::PrepareAndReformat(const CDC& dc, bool bDeferLayout)
{
    // Texts are measured before the breaking, for all parts, as the null part below also covers
    // all of them.
    PrepareLayout(dc);
    ReformatTwice(nullptr, bDeferLayout);
}

void CScore::ReformatTwice(CPart* pPart, bool bDeferLayout)
{
    // The second breaking sees the bar widths the first one settled. The first one's pages are
    // replaced at once, unseen, so their staves are not laid out: the layout pass makes only
    // layout records, which the second breaking gives back, and of the score it writes only the
    // measures' x on their lines, which the second pass writes again for the same lines (the
    // breaking reads nothing a breaking or a layout pass writes). The spanners, which the
    // breaking fits to its lines, are fitted by the second one alone.
    Reformat(pPart, true, false);
    Reformat(pPart, bDeferLayout);
}

void CScore::ApplyPageTemplates(CEditTransaction* pTransaction, const CPageTemplateList& list,
    bool bKeepLines, CProgressInterface* pProgress)
{
    if (pProgress)
        pProgress->BeginSteps(GetPartCount());
    for (CPart* pPart : m_parts) {
        // The part keeps its own per-page templates; the rest comes from the list.
        CPageTemplateList own = pPart->GetPageTemplates();
        own.SetLayout(list.GetLayout());
        own.SetPaperKind(list.GetPaperKind());
        own.SetOrientation(list.GetOrientation());
        for (int i = 0; i < CPageTemplateList::SLOT_COUNT; ++i)
            own.GetPreset(i) = list.GetPreset(i);
        // No progress is passed on, since the part would begin three steps of its own inside this
        // count of one step per part.
        pPart->ApplyPageTemplates(pTransaction, own, bKeepLines, nullptr);
        if (pProgress)
            pProgress->StepBy(1);
    }
    if (pProgress)
        pProgress->EndSteps();
}

bool CScore::RespaceSelected(CEditTransaction* pTransaction)
{
    bool bAny = false;
    for (CPart* pPart : m_parts) {
        // The |= runs the call for every part; a short-circuiting || would skip the parts after
        // the first success.
        if (CSystemManager* pManager = pPart->GetSystemManager())
            bAny |= pManager->RespaceSelected(pTransaction);
    }
    return bAny;
}

// Runs RemoveEmptySpanners on each measure that passes either selection test. True means that such
// a measure was found, not that something in it changed.
bool CScore::ApplyAutoBeaming(CEditTransaction* pTransaction)
{
    bool bAny = false;
    for (CPart* pPart : m_parts) {
        CSystemManager* pManager = pPart->GetSystemManager();
        if (!pManager)
            continue;
        for (CStaff* pStaff : pManager->GetStaves())
            for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar)
                if (CMeasure* pMeasure = pStaff->GetMeasure(nBar);
                    pMeasure && (pMeasure->IsSelected() || pMeasure->IsWholeSelected())) {
                    pMeasure->RemoveEmptySpanners(pTransaction);
                    bAny = true;
                }
    }
    return bAny;
}

void CScore::CollectPages()
{
    GatherPages();
    BumpChangeCounter();
}

// Builds one flat list over all parts, in part order, of pages the parts still own. It has to run
// again whenever a part's pages are rebuilt.
void CScore::GatherPages()
{
    m_pages.clear();
    std::size_t nCount = 0;
    for (const CPart* pPart : m_parts)
        nCount += pPart->GetPages().size();
    m_pages.reserve(nCount);
    for (CPart* pPart : m_parts) {
        for (const auto& pPage : pPart->GetPages()) {
            // Set before the page is added, so the number equals its place in the list: after a
            // part of 3 pages, the next part's first page gets 3.
            pPage->SetScorePageIndex(int(m_pages.size()));
            m_pages.push_back(pPage.get());
        }
    }
}

CZAVPage* CScore::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPageCount() ? m_pages[std::size_t(nIndex)] : nullptr;
}

int CScore::IndexOfPage(const CZAVPage* pPage) const
{
    // Only addresses are compared, so the page itself is not read, and null gives -1.
    const auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

// Lays out the staves on the existing pages without breaking any part, so page pointers stay
// valid.
void CScore::RelayoutAllLines()
{
    for (CPart* pPart : m_parts) {
        for (const auto& pPage : pPart->GetPages())
            pPage->LayoutStaves();
    }
}

// The typical spacing is computed once, after the pages of all parts have prepared their metrics
// with the painter.
void CScore::BuildLayoutCache(CScorePainter& painter) const
{
    for (const CPart* pPart : m_parts)
        for (const auto& pPage : pPart->GetPages())
            pPage->PrepareMetrics(painter);
    // The fonts of bar numbers, tempo words, dynamics and expressions are sized by it.
    painter.ComputeTypicalSpacing();
}

} // namespace qm
