/*
 * Keeps a stave's stems in a fixed array ordered by falling left edge, and relates points and
 * rectangles to the staff lines. Adding and removing stems shifts records in place, and the note
 * lookup depends on the resulting order for its binary search. The geometric queries share one
 * interpolation of the staff trace at a column, so their rows mean something only once the
 * parameters hold a trace.
 */
#include "recognition/detect/locstave.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>

namespace qm {

CLocStave::CLocStave(CLocPage* pPage, int nNumber)
    : m_pStems(new CLocStem[kMaxStems])
    , m_pPage(pPage)
    , m_nNumber(nNumber)
{
    m_params.Clear();
    for (int k = 0; k < kMaxStems; ++k) {
        m_pStems[k].SetOwner(pPage);
        m_pStems[k].Reset();
    }
}

CLocStem& CLocStave::GetStem(int k)
{
    if (k < 0 || k >= kMaxStems)
        throw CLocExc_BadNumStem(k);
    return m_pStems[k];
}

void CLocStave::InsertStemAt(int k, const CLocStem& stem)
{
    // With 256 stems in use, 255 still passes this check and fails the next one. The order of
    // edges is not checked here: k must already suit the stem's left edge.
    if (k < 0 || k > std::min(m_nStems, kMaxStems - 1))
        throw CLocExc_BadNumStem(k);
    if (m_nStems >= kMaxStems)
        throw CLocExc_NoEmptyStem();
    // Runs from the end down, so a record is copied before its neighbour overwrites it.
    for (int j = m_nStems; j > k; --j)
        m_pStems[j].CopyFrom(m_pStems[j - 1]);
    m_pStems[k].CopyFrom(stem);
    ++m_nStems;
}

void CLocStave::AddStemSorted(CLocStem& stem)
{
    if (m_nStems > kMaxStems - 2)
        return;
    int j = m_nStems - 1;
    // The strict comparison stops at an equal edge: adding 50 to 90, 50, 20 moves only 20 and puts
    // the copy at index 2.
    while (j >= 0 && m_pStems[j].m_stem.left < stem.m_stem.left) {
        m_pStems[j + 1].CopyFrom(m_pStems[j]);
        --j;
    }
    m_pStems[j + 1].CopyFrom(stem);
    ++m_nStems;
    m_pStems[j + 1].m_nSpare = 1;
    stem.m_nSpare = 1;
}

void CLocStave::RemoveStem(int k)
{
    if (k < 0 || k >= m_nStems)
        throw CLocExc_BadNumStem(k);
    for (int j = k; j + 1 < m_nStems; ++j)
        m_pStems[j].CopyFrom(m_pStems[j + 1]);
    --m_nStems;
    m_pStems[m_nStems].Reset();
}

void CLocStave::RebuildStemIndex()
{
    // Comparing counts is enough: entries point at array slots, not at particular stems, so
    // shifting the contents leaves them valid.
    if (int(m_stemIndex.size()) == m_nStems)
        return;
    m_stemIndex.clear();
    for (int k = 0; k < m_nStems; ++k)
        m_stemIndex.push_back(&m_pStems[k]);
}

const TLocNote* CLocStave::FindNoteAt(CPoint point)
{
    RebuildStemIndex();
    // The stems are ordered by decreasing left edge: the first at or left of x.
    const auto first = std::partition_point(m_stemIndex.begin(), m_stemIndex.end(),
        [&](const CLocStem* pStem) { return pStem->m_stem.left > point.x; });
    const int b = int(first - m_stemIndex.begin());
    const int position = m_params.GetStaffPosition(CRect(point.x, point.y, point.x, point.y));
    const int reach = 3 * m_params.LineSpacing();
    // Walks from the nearest stem right of the point towards the rightmost, index 0. With a
    // spacing of 20, a point at 100 gives up at the first stem whose heads start beyond 160.
    for (int i = b - 1; i >= 0; --i) {
        const CLocStem& stem = *m_stemIndex[std::size_t(i)];
        if (stem.m_headUnion.left - point.x > reach)
            return nullptr;
        for (int n = 0; n < stem.m_nNotes; ++n)
            if (stem.m_aNotes[n].nPosition == position)
                return &stem.m_aNotes[n];
    }
    return nullptr;
}

TStaffLineSample CLocStave::LinesAt(int x) const
{
    TStaffLineSample lines {};
    lines.nX = x;
    lines.nLines = 5;
    if (m_params.trace)
        InterpolateStaffLines(lines, *m_params.trace);
    // Keeps nLines - 1 a valid row index for the callers; without a trace the five preset lines
    // all lie at row 0.
    lines.nLines = std::clamp(int(lines.nLines), 1, kMaxStaffLines);
    return lines;
}

CPoint CLocStave::GetStaffSpan(int x) const
{
    const TStaffLineSample lines = LinesAt(x);
    return CPoint(lines.anY[0], lines.anY[lines.nLines - 1]);
}

CPoint CLocStave::GetLineRangeAt(int x) const
{
    const TStaffLineSample lines = LinesAt(x);
    return CPoint(lines.GetLineY(0), lines.GetLineY(lines.nLines - 1));
}

bool CLocStave::IsWithinStaff(const CRect& rect, int nMargin) const
{
    const CPoint span = GetStaffSpan((rect.left + rect.right) / 2);
    return span.x - nMargin <= rect.top && span.y + nMargin >= rect.bottom;
}

bool CLocStave::IntersectsRect(const TRectXYWH& rect) const
{
    // The rectangle covers x to x + width - 1, so x 10 and width 4 give centre column 11.
    const CPoint span = GetStaffSpan((2 * rect.x + rect.width - 1) / 2);
    const bool vertical = span.x <= rect.y ? rect.y <= span.y : span.x < rect.y + rect.height;
    if (!vertical || !m_params.trace)
        return false;
    const int x0 = m_params.trace->aSample[0].nX;
    const int x1 = m_params.trace->LastSample().nX;
    return rect.x < x0 ? x0 < rect.x + rect.width : rect.x <= x1;
}

int CLocStave::StaffDistance(const TRectXYWH& rect) const
{
    const CPoint span = GetStaffSpan((2 * rect.x + rect.width - 1) / 2);
    // Both span rows belong to the staff, hence the + 1: rows 100 to 180 make a height of 81.
    return VerticalGap(rect, TRectXYWH { rect.x, span.x, rect.width, span.y - span.x + 1 });
}

int CLocStave::GetInkRatio() const
{
    const TStaffTrace* pTrace = m_params.trace;
    if (!pTrace)
        return 0;
    const int divisor = pTrace->aSample[0].nLines * (pTrace->nSpacing & 0xFFFF);
    return divisor > 0 ? pTrace->nLineThickness * 1000 / divisor : 0;
}

int CLocStave::GetSystemIndex() const
{
    const CPageScoreBuilder* pBuilder = m_pPage ? m_pPage->GetScoreBuilder() : nullptr;
    if (!pBuilder)
        return -1;
    int staves = 0;
    for (int i = 0; i < pBuilder->GetSystemCount(); ++i) {
        staves += pBuilder->GetSystemStaffCount(i);
        // The stave number counts from 0 across the systems: with systems of 2 and 3 staves, stave
        // 2 fails 2 > 2, passes 5 > 2 and yields system 1.
        if (staves > m_nNumber)
            return i;
    }
    return -1;
}

bool CLocStave::HitsArticulation(CPoint p, CPoint q) const
{
    for (int k = 0; k < m_nStems; ++k)
        if (m_pStems[k].InFermataBox(p, q))
            return true;
    return false;
}

void CLocStave::MedianStemWidth()
{
    if (m_nStems == 0)
        return;
    std::vector<int> widths;
    widths.reserve(std::size_t(m_nStems));
    for (int k = 0; k < m_nStems; ++k)
        widths.push_back(m_pStems[k].m_stem.Width());
    std::sort(widths.begin(), widths.end());
    // An even count takes the upper middle value: widths 2, 3, 5, 6 give 5.
    m_params.stemWidth = widths[std::size_t(m_nStems / 2)];
}

} // namespace qm
