/*
 * Recognises the two sustain-pedal marks in candidate boxes and passes accepted boxes to the score
 * builder. Both Recognize methods take a CMarkRecognizer through pContext and go from size limits
 * to the distance from a reference and then to the shape of the row and column profiles. They
 * return the distance, or -1 at the first test that fails. RowProfile and ColumnProfile fill the
 * same m_pProfile buffer, so each profile has to be read before the next one is made.
 */
#include "recognition/locate/pedalsymbols.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/markrecognizer.h"
#include "recognition/locate/pagescorebuilder.h"

#include "score/symbols/pedalchunk.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

CPedalSymbol::CPedalSymbol(
    CLocPage* pPage, int nKind, int nCommand, std::initializer_list<int> reference, int nThreshold)
    : CShapeSymbol(pPage, nKind)
{
    m_nCommand = nCommand;
    m_nThreshold = nThreshold;
    // At most six reference values are taken; a longer list is cut off.
    std::copy(
        reference.begin(), reference.begin() + std::min<std::size_t>(reference.size(), 6), m_aReference);
}

void CPedalSymbol::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    // A command other than TOOL_PRESS is handed on as a release.
    builder.AddPedal(nCursor, GetAt(i).rect,
        m_nCommand == CPedalChunk::TOOL_PRESS ? CPedalChunk::TYPE_PRESS : CPedalChunk::TYPE_RELEASE);
}

int CPedalSymbol::Within(const CMarkRecognizer& marks) const
{
    const double d = Distance(marks, m_aReference);
    // The limit is inclusive and the result is cut to a whole number: with a threshold of 45, a
    // distance of 44.9 returns 44 and 45.3 returns -1.
    return d > m_nThreshold ? -1 : int(d);
}

bool CPedalSymbol::TopLineY(int n, int x, int& y) const
{
    const TStaffTrace* pTrace = m_pStaffTable ? m_pStaffTable->GetStaff(n) : nullptr;
    // On failure y is left untouched, so callers must look at the result before using it.
    if (!pTrace || n >= m_pStaffTable->StaffCount())
        return false;
    TStaffLineSample sample {};
    sample.nX = x;
    InterpolateStaffLines(sample, *pTrace);
    y = TStaffTrace::TopLineY(sample);
    return true;
}

CPedalPed::CPedalPed(CLocPage* pPage)
    : CPedalSymbol(pPage, LOCMGR_PEDAL_PED, CPedalChunk::TOOL_PRESS, { 278, 167, 25, 13, 0, 5 }, 45)
{
}

int CPedalPed::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    // For a staff space of 20 the box must be about 58 to 76 pixels wide and 33 to 46 high.
    if (!pMarks || !m_pProfile || w < 2.9 * sp || w > 3.8 * sp || h < 1.62 * sp || h > 2.3 * sp)
        return -1;
    const int d = Within(*pMarks);
    if (d < 0)
        return -1;
    const int cx = (rect.left + rect.right) / 2;
    // The mark may not lie wholly above the top line of staff 0 or of its own staff; a staff that
    // is not there rejects nothing.
    for (int staff : { 0, nStave }) {
        int y = 0;
        if (TopLineY(staff, cx, y) && rect.bottom < y)
            return -1;
    }
    // Rows: a wide row, and a wide one again near the bottom (the d's bowl).
    const TSymbolProfile rows = RowProfile(rect);
    if (rows.nMax < 1.6 * sp - 3)
        return -1;
    bool lowWide = false;
    // One row in the bottom quarter must come within 3 pixels of the widest row.
    for (int i = int(0.75 * h); i < rows.nCount; ++i)
        lowWide = lowWide || m_pProfile[i] >= rows.nMax - 3;
    if (!lowWide)
        return -1;
    // Columns: the P's stem in the left third, as tall as the tallest column within an eighth of a
    // space (the d's stem of the music font's "Ped." is a pixel taller than the P's).
    const TSymbolProfile columns = ColumnProfile(rect);
    // From here on m_pProfile holds column counts instead of row counts.
    bool stemLeft = false;
    for (int i = 0; i < w / 3; ++i)
        stemLeft = stemLeft || m_pProfile[i] >= columns.nMax - sp / 8;
    if (!stemLeft)
        return -1;
    // An empty column means the mark is in separate parts. After the last tallest column only one
    // empty stretch is allowed, and once an empty column has been met, the other columns may be at
    // most half a space high, though columns of the full maximum are exempt.
    if (columns.nMin == 0) {
        int limit = int(0.9 * h);
        int lastTallest = -1;
        int emptyRuns = 0;
        bool inEmpty = false;
        for (int i = 0; i < columns.nCount; ++i) {
            const int c = m_pProfile[i];
            if (c == columns.nMax) {
                lastTallest = i;
                emptyRuns = 0;
            }
            if (c == 0) {
                if (!inEmpty && lastTallest >= 0 && ++emptyRuns > 1)
                    return -1;
                if (i > lastTallest)
                    limit = int(0.5 * sp);
            }
            inEmpty = c == 0;
            if (c > limit && c != columns.nMax)
                return -1;
        }
    }
    // The first row open from the left past the middle lies at the bottom.
    for (int y = rect.top + h / 3; y < rect.bottom; ++y) {
        int start = 0;
        int end = 0;
        // RowRun is false on white. With a staff space of 20, this first open row may begin at
        // most 4 rows above the box's bottom edge; the answer is final either way.
        if (!RowRun(rect.left, y, start, end) && end > cx)
            return rect.bottom - y <= 0.2 * sp ? d : -1;
    }
    return d;
}

CPedalStar::CPedalStar(CLocPage* pPage)
    : CPedalSymbol(pPage, LOCMGR_PEDAL_STAR, CPedalChunk::TOOL_RELEASE, { 227, 8, 5, 2, 0, 0 }, 35)
{
}

int CPedalStar::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    if (!pMarks || !m_pProfile || w < 0.7 * sp || h < 0.7 * sp)
        return -1;
    const int d = Within(*pMarks);
    // At least 40 percent of the box must be black.
    if (d < 0 || double(pMarks->GetBlack()) / (double(w) * h) < 0.4)
        return -1;
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    int y0 = 0;
    if (TopLineY(0, cx, y0) && rect.bottom < y0)
        return -1;
    const TSymbolProfile rows = RowProfile(rect);
    // A blank row would split the mark into an upper and a lower part.
    if (rows.nMin == 0)
        return -1;
    if (rows.nMax >= w) {
        for (int i = 0; i < rows.nCount; ++i) {
            // Rows as wide as the box must lie near mid-height: for a height and a staff space of
            // 20, only rows 6 to 14 may reach the full width. The test is skipped when no row
            // spans the box.
            if (m_pProfile[i] == rows.nMax && std::abs(h - 2 * i) > 0.4 * sp)
                return -1;
        }
    }
    int start = 0;
    int end = 0;
    // If the centre row starts white, the run after the gap is taken; a centre row that is white
    // throughout fails.
    if (!RowRun(rect.left, cy, start, end)) {
        if (end >= rect.right)
            return -1;
        RowRun(end, cy, start, end);
    }
    // A column run of more than two spaces through the centre row points to a longer vertical
    // stroke touching the mark. The end is not clipped, so columns right of the box are tested too
    // when the run goes on there.
    for (int x = std::max(start, rect.left); x < end; ++x) {
        int top = 0;
        int bottom = 0;
        ColumnRun(x, cy, top, bottom);
        if (bottom - top > 2 * sp)
            return -1;
    }
    return d;
}

} // namespace qm
