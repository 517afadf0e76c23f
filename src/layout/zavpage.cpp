/*
 * Stacks lines on one page until its printable height is used up, and finds them again by
 * position, neighbour or bar. AddLine takes over a line it accepts and leaves a refused one with
 * the caller, who can offer it to another page. Lookups other than PeekLine run a postponed layout
 * pass before they hand out a line. The neighbouring pages are not stored but looked up in the
 * part's page list at each call.
 */
#include "layout/zavpage.h"

#include "layout/layoutpools.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"

#include <algorithm>

namespace qm {

CZAVPage::CZAVPage(const CPageTemplate& pageTemplate, int nPageNumber, CPart* pPart)
    : m_template(pageTemplate)
    , m_nPageNumber(nPageNumber)
    , m_pPart(pPart)
{
    m_lines.reserve(10);
}

CZAVPage::~CZAVPage() = default;

void CZAVPage::GetSize(int& nWidth, int& nHeight) const
{
    nWidth = m_template.m_nWidth;
    nHeight = m_template.m_nHeight;
}

bool CZAVPage::AddLine(std::unique_ptr<CZAVSystem>& pLine)
{
    if (!pLine)
        return false;
    // Width and staves come first, because the height read below depends on the staves.
    pLine->SetWidth(GetPrintableWidth());
    CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    if (pScore)
        pLine->CreateStaves(pScore->GetLayoutPools());
    const int nHeight = pLine->GetHeight();
    if (!m_lines.empty()) {
        // Headings count as used room. With 25000 printable, headings of 7620, 12000 used and a
        // new line of 6000, the sum is 25620 and the line is refused; an exact fit is accepted.
        if (GetPrintableHeight() < m_nTitleHeight + m_nCreditHeight + m_nUsedHeight + nHeight)
            return false;
        if (pLine->GetBarCount() > 0 && pLine->GetFirstBar()->BeginsPage())
            return false;
    }
    // Passes on the excess height: a line of 27000 with margins of 1500 each on a page of 29700
    // has to lose 300.
    if (GetPrintableHeight() < nHeight)
        pLine->SqueezeStaves(
            m_template.m_nTopMargin + nHeight + m_template.m_nBottomMargin - m_template.m_nHeight);
    // Kept because the move below empties pLine. The height is then read again, as squeezing may
    // have changed it.
    CZAVSystem* pAdded = pLine.get();
    m_lines.push_back(std::move(pLine));
    m_nUsedHeight += pAdded->GetHeight();
    pAdded->SetPage(this);
    pAdded->ComputeBarStarts();
    pAdded->ComputeLineEnd();
    return true;
}

void CZAVPage::FitHeightToFirstLine()
{
    if (m_lines.empty())
        return;
    // Changes this page's own copy of the template, so other pages keep their height.
    m_template.m_nHeight = m_nTitleHeight + m_nCreditHeight + m_template.m_nBottomMargin
        + m_template.m_nTopMargin + m_lines.front()->GetHeight();
}

CZAVSystem* CZAVPage::GetLine(int nIndex) const
{
    EnsureLaidOut();
    return PeekLine(nIndex);
}

CZAVSystem* CZAVPage::PeekLine(int nIndex) const
{
    return nIndex >= 0 && nIndex < int(m_lines.size()) ? m_lines[std::size_t(nIndex)].get() : nullptr;
}

int CZAVPage::IndexOfLine(const CZAVSystem* pLine) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].get() == pLine)
            return int(i);
    }
    return -1;
}

bool CZAVPage::IsFirstLine(const CZAVSystem* pLine) const
{
    return !m_lines.empty() && m_lines.front().get() == pLine;
}

bool CZAVPage::IsLastLine(const CZAVSystem* pLine) const
{
    return !m_lines.empty() && m_lines.back().get() == pLine;
}

CZAVSystem* CZAVPage::NextLine(const CZAVSystem* pLine, bool bCrossPages) const
{
    const int nIndex = pLine ? IndexOfLine(pLine) : -1;
    // A null line or one from another page gives the first line here, whereas PrevLine returns
    // null for a line it does not know.
    if (nIndex < 0)
        return GetLine(0);
    if (nIndex + 1 < int(m_lines.size()))
        return GetLine(nIndex + 1);
    const CZAVPage* pNext = bCrossPages ? GetNextPage() : nullptr;
    return pNext ? pNext->GetLine(0) : nullptr;
}

CZAVSystem* CZAVPage::PrevLine(const CZAVSystem* pLine, bool bCrossPages) const
{
    // On an empty page this asks for index -1, which PeekLine answers with null.
    if (!pLine)
        return GetLine(GetLineCount() - 1);
    const int nIndex = IndexOfLine(pLine);
    if (nIndex > 0)
        return GetLine(nIndex - 1);
    const CZAVPage* pPrev = bCrossPages && nIndex == 0 ? GetPrevPage() : nullptr;
    return pPrev ? pPrev->GetLine(pPrev->GetLineCount() - 1) : nullptr;
}

CZAVSystem* CZAVPage::FindLineOfBar(const CSystem* pBar) const
{
    for (const auto& pLine : m_lines) {
        for (const CZAVBarSlot& slot : pLine->GetBarSlots()) {
            if (slot.pBar == pBar) {
                // Laid out only on a hit, so searching through many pages leaves the others
                // postponed.
                EnsureLaidOut();
                return pLine.get();
            }
        }
    }
    return nullptr;
}

CZAVSystem* CZAVPage::FindLineOfBarIndex(int nIndex) const
{
    for (const auto& pLine : m_lines) {
        // The count is tested first because an empty line has no first or last bar.
        if (pLine->GetBarCount() > 0 && pLine->GetFirstBar()->GetIndex() <= nIndex
            && nIndex <= pLine->GetLastBar()->GetIndex()) {
            EnsureLaidOut();
            return pLine.get();
        }
    }
    return nullptr;
}

CZAVSystem* CZAVPage::FindLineOfBarNumber(int nNumber) const
{
    for (const auto& pLine : m_lines) {
        if (pLine->GetBarCount() > 0 && pLine->GetFirstBar()->GetBarIndex() <= nNumber
            && nNumber <= pLine->GetLastBar()->GetBarIndex()) {
            EnsureLaidOut();
            return pLine.get();
        }
    }
    return nullptr;
}

int CZAVPage::GetLineTop(const CZAVSystem* pLine) const
{
    // With headings of 7620, a top margin of 1500 and a first line of 6000, the second line starts
    // at 15120. A line not on the page gets the position below the last one.
    int y = m_nTitleHeight + m_nCreditHeight + m_template.m_nTopMargin;
    for (const auto& pOther : m_lines) {
        if (pOther.get() == pLine)
            break;
        y += pOther->GetHeight();
    }
    return y;
}

int CZAVPage::IndexInPart() const
{
    // The result -1 also covers a page without a part, which lets GetNextPage and GetPrevPage use
    // m_pPart untested after checking the index.
    if (!m_pPart)
        return -1;
    const auto& pages = m_pPart->GetPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].get() == this)
            return int(i);
    }
    return -1;
}

bool CZAVPage::IsFirstPage() const
{
    return IndexInPart() == 0;
}

CZAVPage* CZAVPage::GetNextPage() const
{
    const int nIndex = IndexInPart();
    if (nIndex < 0 || nIndex + 1 >= int(m_pPart->GetPages().size()))
        return nullptr;
    return m_pPart->GetPages()[std::size_t(nIndex + 1)].get();
}

CZAVPage* CZAVPage::GetPrevPage() const
{
    const int nIndex = IndexInPart();
    return nIndex > 0 ? m_pPart->GetPages()[std::size_t(nIndex - 1)].get() : nullptr;
}

void CZAVPage::LayoutStaves()
{
    // Setting the flag forces a pass even when none was waiting.
    m_bLayoutPending = true;
    EnsureLaidOut();
}

void CZAVPage::EnsureLaidOut() const
{
    if (!m_bLayoutPending)
        return;
    // Cleared first: a line's layout may ask this page for its lines.
    m_bLayoutPending = false;
    for (const auto& pLine : m_lines)
        pLine->LayoutStaves(false);
}

bool CZAVPage::GetPageImageInfo(CString& strPath, int& nImagePage) const
{
    return m_pPart && m_pPart->GetPageImage(m_nPageNumber, strPath, nImagePage);
}

} // namespace qm
