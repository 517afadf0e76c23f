// Breaking a part into laid-out lines and pages: the order in which the page layout's geometry
// steps are called.
#include "score/model/part.h"

#include "layout/layoutpools.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

void CPart::BreakIntoLines(bool bSingleLine)
{
    m_pages.clear();
    CScore* pScore = GetScore();
    if (!pScore || !m_pManager)
        return;
    m_pageTemplates.ResetPageCounter();
    CPageTemplate first = m_pageTemplates.GetNextPageTemplate();
    const std::vector<CSystem*>& bars = m_pManager->GetSystems();
    if (bSingleLine && !bars.empty()) {
        std::int64_t nWidth = std::int64_t(bars.front()->GetParam(1)) + bars.front()->GetParam(2)
            + first.m_nLeftMargin + first.m_nRightMargin;
        for (const CSystem* pBar : bars)
            nWidth += pBar->GetWidth();
        first.m_nWidth = int(std::min<std::int64_t>(nWidth, INT32_MAX));
    }
    m_pages.push_back(std::make_unique<CZAVPage>(first, 0, this));
    // The part's first page keeps room above its lines for the title and the credit line.
    if (GetParam(0))
        m_pages.front()->SetTitleHeight(CZAVPage::TITLE_HEIGHT);
    if (GetParam(1))
        m_pages.front()->SetCreditHeight(CZAVPage::CREDIT_HEIGHT);
    CZAVStaffSlotPool* pSlots = &pScore->GetLayoutPools().staffSlots;
    std::vector<CZAVSystem*> lines;
    std::unique_ptr<CZAVSystem> pLine;
    // The open line is finished after the last bar, when the next bar (with the bars held to it)
    // no longer fits and may start a line, or when it starts a page.
    const auto finished = [&](std::size_t i, bool bPageTest) {
        if (i + 1 == bars.size())
            return true;
        const CSystem* pNext = bars[i + 1];
        const std::int64_t nRoom = std::int64_t(m_pages.back()->GetPrintableWidth()) - pLine->GetLeftIndent()
            - pLine->GetRightIndent() - pLine->GetNaturalWidth();
        if (pNext->GetJoinedWidth() > nRoom && !pNext->MustStayOnLine())
            return true;
        return bPageTest && pLine->GetBarCount() > 0 && pNext->BeginsPage();
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (!pLine)
            pLine = std::make_unique<CZAVSystem>(pSlots);
        pLine->AddBar(bars[i]);
        if (!finished(i, !bSingleLine))
            continue;
        CZAVSystem* pOffered = pLine.get();
        if (m_pages.back()->AddLine(pLine)) {
            lines.push_back(pOffered);
            continue;
        }
        m_pages.push_back(
            std::make_unique<CZAVPage>(m_pageTemplates.GetNextPageTemplate(), int(m_pages.size()), this));
        if (finished(i, true)) {
            m_pages.back()->AddLine(pLine);
            lines.push_back(pOffered);
        }
    }
    if (bSingleLine)
        m_pages.back()->FitHeightToFirstLine();
    // Spanners rebuild their segments for the new lines.
    for (CStaff* pStaff : m_pManager->GetStaves())
        pStaff->UpdateLongChunks();
    for (CZAVSystem* pDone : lines)
        pDone->ComputeBarAreas();
    Touch();
}

CZAVPage* CPart::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPageCount() ? m_pages[std::size_t(nIndex)].get() : nullptr;
}

CZAVPage* CPart::GetNextPage(const CZAVPage* pPage) const
{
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
        const int nWidth = std::max(pLine->GetBarAreaWidth() / nPerLine, 1);
        std::vector<CSystem*> bars;
        for (int i = 0; i < std::min(nPerLine, pLine->GetBarCount()); ++i)
            bars.push_back(pLine->GetBar(i));
        for (CSystem* pBar : bars)
            pBar->Resize(pTransaction, nWidth);
        Reformat();
    }
}

void CPart::Reformat()
{
    if (m_pScore)
        m_pScore->Reformat(this);
}

void CScore::Reformat(CPart* pPart)
{
    const bool bSingleLine = GetLayoutMode() == SINGLE_LINE_LAYOUT;
    for (CPart* pEach : m_parts) {
        if (pPart && pEach != pPart)
            continue;
        pEach->BreakIntoLines(bSingleLine);
        for (const auto& pPage : pEach->GetPages())
            pPage->LayoutStaves();
    }
}

void CScore::RelayoutAllLines()
{
    for (CPart* pPart : m_parts) {
        for (const auto& pPage : pPart->GetPages())
            pPage->LayoutStaves();
    }
}

} // namespace qm
