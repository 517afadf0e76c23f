/*
 * Holds the geometry of a beam's line and the bookkeeping of the stems attached to it. The line is
 * a start point, a slope and a signed thickness, and rows at other columns are computed from the
 * start point, so start and slope have to be changed consistently. Stems are stored as stave and
 * stem indices in a fixed array whose first m_nStems entries are valid; the records themselves are
 * looked up through the page. Access by entry index goes through CheckStemIndex, which throws on a
 * bad index.
 */
#include "recognition/detect/locbeam.h"

#include "recognition/classify/symbolcodes.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qm {

namespace {

// trunc(value + 0.5), toward zero also for negative values.
int RoundUpTruncated(double value)
{
    // The cast cuts toward zero, so 1.2 gives 1 and 1.5 gives 2, but -1.2 becomes -0.7 and gives
    // 0.
    return int(value + 0.5);
}

} // namespace

int LineYAt(int x, CPoint p, double slope)
{
    return p.y + RoundUpTruncated((x - p.x) * slope);
}

int LineDistance(CPoint p, CPoint q, double slope)
{
    // Measured vertically at p's column, not at right angles to the line.
    return std::abs(RoundUpTruncated((p.x - q.x) * slope) + q.y - p.y);
}

TLocBeamLine::TLocBeamLine(CLocPage* pPage)
    : m_pPage(pPage)
{
}

void TLocBeamLine::FromSegment(const prodigy::TLocSegment& segment, CLocPage* pPage)
{
    m_nValid = 1;
    m_start = CPoint(segment.x0, segment.y0);
    m_end = CPoint(segment.x1, segment.y1);
    m_nThickness = segment.thickness;
    m_nLineCount = 1;
    m_dIntercept = 0.0;
    // A vertical or right-to-left segment gets slope 0, which also avoids dividing by zero.
    m_dSlope
        = segment.x1 > segment.x0 ? double(segment.y1 - segment.y0) / double(segment.x1 - segment.x0) : 0.0;
    m_pPage = pPage;
}

void TLocBeamLine::Clear()
{
    m_nValid = 0;
    m_start = CPoint(0, 0);
    m_end = CPoint(0, 0);
    m_nThickness = 0;
    m_nLineCount = 0;
    m_dSlope = 0.0;
    m_dIntercept = 0.0;
}

int TLocBeamLine::YAt(int x) const
{
    return LineYAt(x, m_start, m_dSlope);
}

void TLocBeamLine::SetEnds(int nX0, int nX1)
{
    const CPoint oldStart = m_start;
    if (nX0 != m_start.x)
        m_start.y = YAt(nX0);
    // Must use the saved start: m_start.y may already belong to the new column while m_start.x is
    // still the old one. With start (0, 10), slope 0.5 and new columns 4 and 20, the rows become
    // 12 and 20; YAt would give 22 here.
    if (nX1 != m_end.x)
        m_end.y = oldStart.y + RoundUpTruncated((nX1 - oldStart.x) * m_dSlope);
    m_start.x = nX0;
    m_end.x = nX1;
}

void TLocBeamLine::UpdateSlope()
{
    // A vertical line keeps its former slope.
    if (m_end.x != m_start.x)
        m_dSlope = double(m_end.y - m_start.y) / double(m_end.x - m_start.x);
}

void TLocBeamLine::Normalize()
{
    if (m_end.x < m_start.x)
        std::swap(m_start, m_end);
    if (m_nThickness < 0) {
        // A negative thickness means the band lies above the line. Row 50 with thickness -6
        // becomes row 44 with thickness 6; rows are held at 0 at the top of the page.
        m_start.y = std::max(m_start.y + m_nThickness, 0);
        m_end.y = std::max(m_end.y + m_nThickness, 0);
        m_nThickness = -m_nThickness;
    }
}

void TLocBeamLine::RefitLineCount(const TLocStaveParams& params)
{
    const int n = m_nLineCount;
    if (!m_nValid || n < 2 || m_nThickness == 0)
        return;
    // The total height is compared with n mean thicknesses, allowing half a thickness either way.
    // For n = 2, thickness 9 and mean 6, 18 - 3 exceeds 12, so the count becomes 3 and the
    // thickness (18 + 1) / 3 = 6. Since n is at least 2, the new count cannot fall to 0.
    const int a = n * std::abs(m_nThickness);
    const int b = params.beamThickness.nMean;
    int nNew = n;
    if (a + b / 2 < n * b)
        nNew = n - 1;
    else if (n * b < a - b / 2)
        nNew = n + 1;
    if (nNew == n)
        return;
    m_nLineCount = nNew;
    m_nThickness = (a + nNew / 2) / nNew;
}

void TLocBeamLine::CopyFrom(const TLocBeam& beam)
{
    *this = static_cast<const TLocBeamLine&>(beam);
}

TLocBeam::TLocBeam(CLocPage* pPage)
    : TLocBeamLine(pPage)
{
    Reset();
}

void TLocBeam::Reset()
{
    m_nStems = 0;
    for (TLocBeamStem& entry : m_aStems)
        entry = TLocBeamStem {};
}

int TLocBeam::AddStem(int nStave, int nStem, int nLowerEnd)
{
    if (m_nStems >= kMaxStems)
        return -1;
    m_aStems[m_nStems] = TLocBeamStem { nStave, nStem, nLowerEnd };
    return m_nStems++;
}

void TLocBeam::AddStemsOf(const TLocBeam& other)
{
    for (int k = 0; k < other.m_nStems; ++k) {
        const TLocBeamStem& entry = other.m_aStems[k];
        // The stem end is not compared, so a stem already listed keeps its own nLowerEnd. Entries
        // that find the list full are dropped silently.
        if (!HasStem(entry.nStave, entry.nStem))
            AddStem(entry.nStave, entry.nStem, entry.nLowerEnd);
    }
}

int TLocBeam::HasStem(int nStave, int nStem) const
{
    for (int k = 0; k < m_nStems; ++k)
        if (m_aStems[k].nStave == nStave && m_aStems[k].nStem == nStem)
            return 1;
    return 0;
}

int TLocBeam::FindStem(int nStave, int nStem, int nLowerEnd) const
{
    for (int k = 0; k < m_nStems; ++k)
        if (m_aStems[k].nStave == nStave && m_aStems[k].nStem == nStem && m_aStems[k].nLowerEnd == nLowerEnd)
            return k;
    return -1;
}

void TLocBeam::CheckStemIndex(int k) const
{
    if (k < 0 || k >= m_nStems)
        throw CLocExc_BadNumStem(k);
}

void TLocBeam::GetStem(int k, int& nStave, int& nStem, int& nLowerEnd) const
{
    const TLocBeamStem& entry = GetStemEntry(k);
    nStave = entry.nStave;
    nStem = entry.nStem;
    nLowerEnd = entry.nLowerEnd;
}

const TLocBeamStem& TLocBeam::GetStemEntry(int k) const
{
    CheckStemIndex(k);
    return m_aStems[k];
}

CLocStem* TLocBeam::GetStemRecord(int k) const
{
    const TLocBeamStem& entry = GetStemEntry(k);
    return m_pPage ? m_pPage->GetStaveStem(entry.nStave, entry.nStem) : nullptr;
}

void TLocBeam::SetStem(int k, int nStave, int nStem, int nLowerEnd)
{
    CheckStemIndex(k);
    m_aStems[k] = TLocBeamStem { nStave, nStem, nLowerEnd };
}

void TLocBeam::RemoveStem(int k)
{
    CheckStemIndex(k);
    // Later entries move down by one, so indices above k held by a caller no longer name the same
    // stem.
    for (int j = k; j + 1 < m_nStems; ++j)
        m_aStems[j] = m_aStems[j + 1];
    --m_nStems;
    m_aStems[m_nStems].nStave = -1;
    m_aStems[m_nStems].nStem = -1;
}

void TLocBeam::SortStems()
{
    for (int i = 0; i + 1 < m_nStems; ++i) {
        int best = i;
        for (int j = i + 1; j < m_nStems; ++j) {
            const TLocBeamStem& candidate = m_aStems[j];
            const TLocBeamStem& chosen = m_aStems[best];
            // Stems (1,0), (0,2), (0,5), written as stave and index, end up as (0,5), (0,2),
            // (1,0).
            if (candidate.nStave < chosen.nStave
                || (candidate.nStave == chosen.nStave && candidate.nStem > chosen.nStem))
                best = j;
        }
        if (best != i)
            std::swap(m_aStems[i], m_aStems[best]);
    }
}

void TLocBeam::GetMainStave(int& nStave, int& nLowerEndMajority) const
{
    if (m_nStems <= 0)
        throw CLocExc_NoStemsInBeam();
    int best = -1;
    int bestCount = 0;
    int upperEnds = 0;
    for (int k = 0; k < m_nStems; ++k) {
        const int stave = m_aStems[k].nStave;
        if (stave != best) {
            int count = 0;
            for (int j = 0; j < m_nStems; ++j)
                count += m_aStems[j].nStave == stave ? 1 : 0;
            // The strict comparison keeps the first stave met among equals.
            if (count > bestCount) {
                best = stave;
                bestCount = count;
            }
        }
        if (m_aStems[k].nLowerEnd == 0)
            ++upperEnds;
    }
    nStave = best;
    // A tie counts as lower end: 2 upper ends of 4 give 1, 3 of 5 give 0.
    nLowerEndMajority = upperEnds <= m_nStems - upperEnds ? 1 : 0;
}

} // namespace qm
