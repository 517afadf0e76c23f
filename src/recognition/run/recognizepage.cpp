// The recognition of one page from end to end on a worker's page context.
#include "recognition/run/recogpage.h"

#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/recogmanager.h"

#include "framework/progress/progressinterface.h"
#include "layout/pagetemplate.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr DWORD kOssiaSetting = 529;

} // namespace

CPageScoreBuilder* CRecogPage::GetPageJob() const
{
    return m_pThread ? m_pThread->m_pJob : nullptr;
}

int CRecogPage::RecognizePage(TRecogPageItem* pItem, CProgressInterface* pLine)
{
    if (!pItem || !pItem->pDib)
        return 0;
    // 1-2. The page's images; encodings an earlier page left behind go, and so do the location
    // set's symbols and its pointers to the earlier page's nets and score builder.
    if (m_pThread) {
        m_pThread->m_pDib = pItem->pDib;
        m_pThread->m_pImageNets = pItem->pImageNets;
        m_pThread->m_pPix = pItem->pPix;
    }
    m_rle.FreeEncodings();
    m_locPage.Clear();

    // 3-4. Resolution and the bitmap's description: the bits follow the header and two palette
    // entries.
    const BITMAPINFOHEADER* pHeader = pItem->pDib;
    int result = 0;
    bool bBegun = false;
    CPageScoreBuilder* pJob = GetPageJob();
    if (SetPageBitmap(pHeader)) {
        const BYTE* pBits = reinterpret_cast<const BYTE*>(pHeader) + pHeader->biSize + 8;
        // 5. The page's template: the page's size, left and top margins 0.
        CPageTemplate pageTemplate;
        pageTemplate.m_nWidth = int(pHeader->biWidth * 9144 / m_nDpi);
        pageTemplate.m_nHeight = int((pHeader->biHeight & 0xFFFF) * 9144 / m_nDpi);
        pageTemplate.m_nLeftMargin = 0;
        pageTemplate.m_nTopMargin = 0;
        // 6. The first page pass; a page without staves fails.
        if (PreparePage(pBits) && m_pStaffParams && m_pStaffParams->StaffCount() > 0) {
            // 7. A skewed page is turned by the worker and tried once more.
            if (m_pStaffParams->nSkew != 0 && pItem->bAllowRotate) {
                pItem->nSkewSlope = m_pStaffParams->nSkew;
            } else {
                // 8. The page job's page and systems.
                if (pJob) {
                    pJob->BeginPage(pItem->pItem, int(pItem->nPage), pageTemplate, m_nDpi);
                    bBegun = true;
                }
                result = AnalyseStaves();
                if (pJob)
                    pJob->BuildSystems(*m_pStaffParams);
                // 9. Bars of systems, the barlines, ossias and the symbols.
                if (result) {
                    FindSystemBars(m_pStaffParams, m_pBarTable);
                    HandOverBarlines();
                    const IPropertiesOwner* pSettings = GetSettingsApp();
                    if (pSettings && pSettings->GetHiddenBool(kOssiaSetting))
                        FindOssias(m_pStaffParams, m_pBarTable, pItem, pLine);
                    result = RecognizeSymbols(m_pStaffParams, m_pBarTable, pItem, pLine);
                }
            }
        }
    }
    // 10-11.
    if (bBegun)
        pJob->FinishPage();
    FreePageBlocks();
    // The page's text engine (made on first use) goes with the page.
    return ReleaseOcr(result);
}

void CRecogPage::HandOverBarlines()
{
    if (!m_pStaffParams || !m_pBarTable || !m_pBarTable2)
        return;
    const int tolerance = 2 * m_nUnit;
    for (int i = 0; i < m_pStaffParams->StaffCount(); ++i) {
        const TBarEntry* a = BarBlockA(i);
        const TBarEntry* b = BarBlockB(i);
        if (!a || !b)
            continue;
        const int countA = std::min<int>(a[0].nLeft, kBarEntriesPerStaff);
        const int countB = std::min<int>(b[0].nLeft, kBarEntriesPerStaff);
        for (int j = 1; j < countA; ++j) {
            m_locPage.m_mgrBarline.AddSorted(
                i, CRect(a[j].nLeft, a[j].nTop, a[j].nRight, a[j].nBottom), 1, 1);
            for (int k = 1; k < countB; ++k) {
                // Table B's entries are compared with table A's bar: entry k of A may lie past
                // A's entries.
                if (b[k].nLeft > a[j].nLeft + tolerance)
                    break;
                if (std::abs(b[k].nLeft - a[j].nLeft) <= tolerance)
                    m_locPage.m_mgrBarline.AddSorted(
                        i, CRect(b[k].nLeft, b[k].nTop, b[k].nRight, b[k].nBottom), 1, 1);
            }
        }
    }
}

} // namespace qm
