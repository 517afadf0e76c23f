// What a laid-out page shows besides its lines: the page number and the headings.
#include "layout/zavpage.h"

#include "layout/scorepainter.h"
#include "score/model/part.h"
#include "score/model/score.h"

namespace qm {

namespace {

constexpr UINT kFurniturePageNumbersShown = 8244;
constexpr UINT kFurniturePageNumberAlignment = 8245;
constexpr UINT kFurniturePageNumberPlace = 8246;
constexpr UINT kFurnitureFirstPageNumber = 8300;
constexpr int kFurnitureLeftPage = 2;

} // namespace

void CZAVPage::DrawFurniture(CScorePainter& painter) const
{
    const CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    // Past this point the part is known to exist, so the code below uses it unchecked.
    if (!pScore)
        return;
    const int nShown = pScore->GetDocumentInt(kFurniturePageNumbersShown, 2);
    // The page index counts from 0. A setting of 0 numbers each page, 1 skips the first, and other
    // values, the default 2 included, print no number.
    if (nShown == 0 || (nShown == 1 && m_nPageNumber != 0)) {
        const bool bTop = pScore->GetDocumentInt(kFurniturePageNumberPlace, 1) == 0;
        const bool bLeftPage = m_template.m_nPageSide == kFurnitureLeftPage;
        int nAlignment = 0;
        // Settings 3 and 4 depend on the page side and mirror each other: 3 gives 1 on a left page
        // and -1 elsewhere, 4 the reverse. The default 2 stays at 0.
        switch (pScore->GetDocumentInt(kFurniturePageNumberAlignment, 2)) {
        case 0:
            nAlignment = -1;
            break;
        case 1:
            nAlignment = 1;
            break;
        case 3:
            nAlignment = bLeftPage ? 1 : -1;
            break;
        case 4:
            nAlignment = bLeftPage ? -1 : 1;
            break;
        default:
            break;
        }
        // With a first number of 5, the page with index 2 prints 7.
        painter.DrawPageNumber(this, bTop, bTop ? m_template.m_nTopMargin : m_template.m_nBottomMargin,
            m_template.m_nLeftMargin, m_template.m_nRightMargin, nAlignment,
            pScore->GetDocumentInt(kFurnitureFirstPageNumber, 1) + m_nPageNumber);
    }
    if (m_nTitleHeight > 0) {
        CString title = pScore->GetTitle();
        // The part's name only helps to tell several parts apart, so a score with one part shows
        // the bare title.
        if (pScore->GetPartCount() > 1 && !m_pPart->GetName().IsEmpty())
            title += " - " + m_pPart->GetName();
        painter.DrawPageTitle(m_pPart->GetParam(2) + m_nTitleHeight, title);
    }
    // The title's height is added so that the credit clears it: 100 + 20 + 40 passes 160.
    if (m_nCreditHeight > 0)
        painter.DrawPageCredit(
            m_pPart->GetParam(3) + m_nCreditHeight + m_nTitleHeight, pScore->GetComposer());
}

} // namespace qm
