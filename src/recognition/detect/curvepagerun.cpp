// The page run of the curve detector: every stave's search band is scanned row by row, downward
// and then upward, for black runs longer than a hollow head, each handed to the run dispatcher
// (shorter ones down to two thirds of a head go to the arc tracers alone); ties between heads
// follow each band and the page's arcs are finished after the last stave.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <algorithm>

namespace qm {

namespace {

int CurveRunTopY(const TLocStaveParams& params)
{
    return params.trace->aSample[0].anY[0];
}

int CurveRunFirstX(const TLocStaveParams& params)
{
    return params.trace->aSample[0].nX;
}

// The stave's parameters when it exists with a trace, else null.
const TLocStaveParams* CurveRunNeighbour(const CLocPage& page, int s)
{
    const CLocStave* pStave = (s >= 0 && s < CLocPage::kMaxStaves) ? page.GetStave(s) : nullptr;
    return pStave && pStave->Params().trace ? &pStave->Params() : nullptr;
}

} // namespace

void CCurveDetector::Run(const TStaffParamTable& table, bool bTuplets)
{
    m_bTuplets = bTuplets;
    if (!m_pLocPage || !m_pImage)
        return;
    const int nStaves = std::min<int>(table.nStaves, CLocPage::kMaxStaves);
    for (int s = 0; s < nStaves; ++s)
        m_pLocPage->GetOrCreateStave(s);
    if (m_bTuplets)
        FindBeamTuplets();
    for (int s = 0; s < nStaves; ++s) {
        m_pLocPage->GetOrCreateStave(s);
        if (!SelectStave(s) || !m_pTrace || m_pTrace->SampleCount() < 1)
            continue;
        ScanBand(GetSearchBand(s));
        FindTiesOfStave();
    }
    if (m_bTuplets)
        FindBracketsBesideDigits();
    CleanUpArcs();
    if (m_bTuplets) {
        for (int i = 0; i < m_tuplets.GetSize(); ++i) {
            CTuplet* pTuplet = m_tuplets[i];
            const CLocStave* pStave = pTuplet ? m_pLocPage->GetStave(pTuplet->GetStave()) : nullptr;
            if (pStave && !pTuplet->IsComplete())
                pTuplet->CompleteHalfBracket(*this, pStave->Params());
        }
    }
    RemoveArcsUnderBrackets();
}

CRect CCurveDetector::GetSearchBand(int s)
{
    const int height = m_pImage ? m_pImage->GetHeight() : 0;
    const int left = m_pTrace->aSample[0].nX;
    const int right = m_pTrace->LastSample().nX;
    const int x0 = CurveRunFirstX(m_params);
    const int y0 = CurveRunTopY(m_params);
    const int own = int((left - x0) * m_params.slope);
    const TLocStaveParams* pAbove = CurveRunNeighbour(*m_pLocPage, s - 1);
    int top = 0;
    if (s == 0 || m_pTrace->nLeftFlags != 0 || !pAbove) {
        top = std::max(0, TopAt(left) - 2 * H());
    } else {
        const int above = int((left - CurveRunFirstX(*pAbove)) * pAbove->slope);
        top = (above + own + pAbove->staffHeight + CurveRunTopY(*pAbove) + y0) / 2;
    }
    const TLocStaveParams* pBelow = s + 1 < m_nStaves ? CurveRunNeighbour(*m_pLocPage, s + 1) : nullptr;
    int bottom = 0;
    if (pBelow && pBelow->trace->nLeftFlags == 0) {
        const int below = int((left - CurveRunFirstX(*pBelow)) * pBelow->slope);
        bottom = (below + own + CurveRunTopY(*pBelow) + y0 + H()) / 2;
    } else {
        bottom = std::min(height, TopAt(left) + 3 * H());
    }
    return CRect(left, std::max(0, top), right, std::min(height, bottom));
}

void CCurveDetector::ScanBand(const CRect& band)
{
    if (!m_pImage || band.Height() <= 0 || band.Width() <= 0)
        return;
    // The stave's work buffers live only through the stem stage; without them the counts go to
    // the detector's own buffer.
    std::int16_t* pCounts = nullptr;
    int rows = band.Height();
    if (m_params.traceBuffers) {
        pCounts = GetStaveTraceBuffer(m_params, 5);
        rows = std::min(rows, m_params.traceBufferLength);
    } else {
        m_rowCounts.resize(std::size_t(rows));
        pCounts = m_rowCounts.data();
    }
    const TShortRect strip { std::int16_t(band.left), std::int16_t(band.top), std::int16_t(band.right),
        std::int16_t(band.top + rows) };
    int lo = 0, hi = 0, mean = 0;
    std::fill(pCounts, pCounts + rows, std::int16_t(0));
    m_pImage->RowProfile(strip, lo, hi, mean, pCounts, m_pImage->m_pRows);
    const int w = W();
    auto scanRow = [&](int i, bool bFromAbove) {
        if (3 * pCounts[i] <= 2 * w)
            return;
        const int y = band.top + i;
        const int width = m_pImage->GetWidth();
        // The row's ink runs from the one reaching past the band's left edge on, read from the row's
        // record in turn.
        const std::int16_t* pRow = m_pImage->FindRowRecord(y, m_pImage->m_pRows);
        if (!pRow || band.left >= width)
            return;
        int k = FirstRunEndingAfter(RunPairs(pRow), 0, RunPairCount(pRow), std::max<int>(band.left, 0));
        while (k < RunPairCount(pRow)) {
            const std::int16_t* p = RunPairs(pRow);
            const int a = p[2 * k];
            const int b = std::min<int>(p[2 * k + 1], width);
            if (a >= band.right)
                break;
            ++k;
            if (b - a > w) {
                if (bFromAbove)
                    m_nMinArcGap = w / 2;
                ++m_nDispatches;
                DispatchRun(CRect(a, y, b, y), bFromAbove);
            } else if (3 * (b - a) > 2 * w) {
                // Slurs over grace notes are drawn at the grace notes' size, about two thirds of
                // a head.
                if (bFromAbove)
                    m_nMinArcGap = w / 2;
                DispatchShortRun(CRect(a, y, b, y), bFromAbove);
            } else {
                continue;
            }
            if (b >= band.right)
                break;
            pRow = m_pImage->FindRowRecord(y, m_pImage->m_pRows);
            if (!pRow)
                break;
            k = FirstRunEndingAfter(RunPairs(pRow), 0, RunPairCount(pRow), b);
        }
    };
    for (int i = 0; i < rows; ++i)
        scanRow(i, true);
    for (int i = rows - 1; i >= 1; --i)
        scanRow(i, false);
}

} // namespace qm
