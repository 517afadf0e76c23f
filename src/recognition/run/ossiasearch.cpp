// The ossia search: small five-line staves printed over some measures of a staff, found measure by
// measure and inserted into the staff table in front of the staff they belong to.
#include "recognition/run/recogpage.h"

#include "framework/core/afxstr.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

constexpr int kOssiaBlocks = 10;
// How far above a staff's top line an ossia staff is looked for, in staff spaces.
constexpr int kOssiaReach = 7;

} // namespace

int CRecogPage::FindOssias(TStaffParamTable* pStaffParams, TBarEntry* pBarTable, TRecogPageItem* /*pItem*/,
    CProgressInterface* /*pLine*/)
{
    if (!pStaffParams || !pBarTable)
        return 0;
    // 1. The work blocks.
    const std::size_t side = std::size_t(std::max(PageWidth(), PageHeight()));
    const std::size_t sizes[kOssiaBlocks] = { 2008, 2008, 2008, 2008, 8 * side, 8 * side, 2008, 2008, 4, 4 };
    CGlobalBlock blocks[kOssiaBlocks];
    for (int k = 0; k < kOssiaBlocks; ++k) {
        blocks[k] = CGlobalBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, sizes[k]);
        if (!blocks[k].Data<std::int16_t>()) {
            ShowMessageText(CString("FindOssias: Not enough memory."), IDS_PA_ERROR, 16);
            return 0;
        }
    }
    // The measure-window set-up and the staff search keep their point lists in their own
    // containers: only the profile buffer is handed on, and the rest are allocated so that a page
    // too large for them ends the pass as before.
    std::int16_t* pProfile = blocks[4].Data<std::int16_t>();
    // 2. Every staff, in page order; d follows the staves this pass inserts.
    const int staves = pStaffParams->StaffCount();
    for (int i = 0, d = 0; i < staves && d < pStaffParams->StaffCount(); ++i, ++d) {
        // 3.
        pStaffParams->SetCurrentWithNeighbours(d);
        // 4. The block with a closing barline for a staff without barlines, restored afterwards.
        TBarEntry* pBlock = BarBlockA(i);
        if (!pBlock)
            continue;
        TBarEntry saved[3];
        std::memcpy(saved, pBlock, sizeof(saved));
        const int n = pBlock[0].nLeft;
        pBlock[0].nKind = std::int16_t(n);
        TStaffTrace* pStaff = &pStaffParams->aStaff[d];
        if (n <= 1) {
            pBlock[2] = pBlock[1];
            pBlock[2].nLeft = std::int16_t(pStaff->nLastX - 2 * m_nUnit);
            pBlock[2].nRight = std::int16_t(pStaff->nLastX);
            pBlock[0].nKind = std::int16_t(n + 1);
        }
        // 5-6. Measure by measure, right of the last staff found.
        const int k0 = std::abs(pBlock[1].nLeft - pStaff->nFirstX) <= pStaff->nSpacing ? 2 : 1;
        int lastRight = 0;
        for (int k = k0; k <= pBlock[0].nKind; ++k) {
            TShortRect window;
            if (!SetupMeasureWindow(k, pBlock, *pStaff, window))
                break;
            if (m_pipelineObserver)
                m_pipelineObserver("OssiaWindow", window.left);
            // The measure window reaches only two spaces beyond the staff, so a search in it finds the
            // staff itself and misses an ossia printed above: the band above the top line is searched
            // instead, between the window's left and right. Only the first sample's line heights are read,
            // so it is used in place and not copied with a moved x.
            TShortRect rect = window;
            rect.top = std::int16_t(
                std::max(0, TStaffTrace::TopLineY(pStaff->aSample[0]) - kOssiaReach * pStaff->nSpacing));
            rect.bottom = std::int16_t(TStaffTrace::TopLineY(pStaff->aSample[0]));
            if (rect.left < lastRight + 1)
                rect.left = std::int16_t(lastRight + 1);
            int right = 0;
            if (m_locPage.FindLateStaff(rect, pStaff->nSpacing, pProfile, d, right, *pStaffParams, true)) {
                lastRight = right;
                if (pStaffParams->aStaff[d].bFoundLate) {
                    // The barlines handed over before the search follow their staves' traces.
                    m_locPage.m_mgrBarline.ShiftStaves(d);
                    ++d;
                    pStaffParams->SetCurrentWithNeighbours(d);
                    pStaff = &pStaffParams->aStaff[d];
                }
            }
        }
        // 7.
        std::memcpy(pBlock, saved, sizeof(saved));
    }
    // 8. The page's staves were built before the search; the job pairs them with their traces again
    // and makes each inserted trace an ossia staff, so the symbols of later staves stay on theirs.
    CPageScoreBuilder* pJob = GetPageJob();
    if (pJob && pStaffParams->StaffCount() > staves)
        pJob->MapInsertedStaves(*pStaffParams);
    return 0;
}

} // namespace qm
