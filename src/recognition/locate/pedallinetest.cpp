/*
 * Scores the black stroke near the bottom centre of a box as a pedal line and follows it over its
 * rising ends into neighbouring pieces. Run checks the position below the staff, has Score measure
 * the line and both ends, then lets Extend test the next piece, which runs the same test again in
 * the same direction. The line box, the saved box, the end kinds and the notches are members
 * shared by all these nested runs, so whoever starts a nested run must save what it still needs.
 */
#include "recognition/locate/pedallinetest.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"

#include <algorithm>
#include <climits>

namespace qm {

CPedalLineTest::CPedalLineTest(const CRleImage* pImage, const CLocStave* pStave)
    : m_pImage(pImage)
    , m_pStave(pStave)
{
    const TStaffTrace* pTrace = pStave ? pStave->Params().trace : nullptr;
    // With a line thickness of 15 and five lines the tolerance is 7 (7.5 cut off). It stays 0
    // without a usable trace.
    if (pTrace && pTrace->aSample[0].nLines > 0)
        m_nTolerance = int(pTrace->nLineThickness * 2.5 / pTrace->aSample[0].nLines);
}

bool CPedalLineTest::Test(const CRect& box)
{
    m_notches.clear();
    const bool ok = Run(box, true, true, true);
    // Notches are pushed as the nested runs return, left side before right, so they are not in x
    // order until sorted.
    std::sort(m_notches.begin(), m_notches.end());
    return ok;
}

bool CPedalLineTest::TestPiece(const CRect& box, bool bLeft, bool bRight)
{
    return Run(box, bLeft, bRight, false);
}

bool CPedalLineTest::Run(const CRect& box, bool bLeft, bool bRight, bool bWhole)
{
    m_candidate = box;
    if (!m_pImage || !m_pStave || !m_pStave->Params().trace || !IsBelowStaff())
        return false;
    // Passing takes both ends and a line score of at least 0.75, as 0.25 + 0.5 * 0.75 + 0.25 =
    // 0.875; with one end missing the sum reaches 0.75 at most.
    if (Score(true) < kPassScore)
        return false;
    // Extending to the left scores another piece and overwrites m_nRightKind, so this line's own
    // right kind is kept and put back before the right side is looked at.
    const int right = m_nRightKind;
    if (bLeft && m_nLeftKind == END_RISING)
        Extend(-1);
    m_nRightKind = right;
    if (bRight && m_nRightKind == END_RISING)
        Extend(+1);
    // A bare stroke without hooks or notches is no pedal line by itself, but it may be a middle or
    // last piece of one, hence the test for the whole line only.
    if (bWhole && m_nLeftKind == END_PLAIN && m_nRightKind == END_PLAIN && m_notches.empty())
        return false;
    return true;
}

bool CPedalLineTest::IsBelowStaff() const
{
    const TStaffTrace& trace = *m_pStave->Params().trace;
    const int n = trace.aSample[0].nLines;
    if (n <= 0)
        return false;
    TStaffLineSample lines {};
    lines.nX = (m_candidate.left + m_candidate.right) / 2;
    lines.nLines = n;
    InterpolateStaffLines(lines, trace);
    if (lines.nLines <= 0)
        return false;
    // The lowest staff line, taken at the candidate's centre column, must lie strictly above the
    // box. Run has already made sure that the trace exists.
    return lines.anY[std::min(lines.nLines, kMaxStaffLines) - 1] < m_candidate.top;
}

bool CPedalLineTest::IsBlackInRow(int x, int y, int& start, int& end) const
{
    if (x < 0 || x >= m_pImage->GetWidth() || y < 0 || y >= m_pImage->GetHeight())
        return false;
    start = x;
    return m_pImage->GetRunInRow(start, end, y) == 0;
}

// Relies on m_candidate and on an image and a trace that are not null. Finds the black run in the
// centre column, widens it row by row to the line's box, then counts the columns that look like a
// thin line.
double CPedalLineTest::LineScore()
{
    const int width = m_pImage->GetWidth();
    const int height = m_pImage->GetHeight();
    const int c = (m_candidate.left + m_candidate.right) / 2;
    int y = m_candidate.bottom;
    if (c < 0 || c >= width || y < 0 || y >= height)
        return 0.0;
    int start = y;
    int end = 0;
    if (m_pImage->GetRunInColumn(c, start, end) != 0) {
        // A white gap: the black run above it when the bottom lies nearer its start.
        const int probe = y - start < end - y ? start - 1 : end;
        // The gap is [start, end): for rows 50 to 69 and y = 52 the start is nearer, so row 49 is
        // probed, otherwise row 70.
        if (probe < 0 || probe >= height)
            return 0.0;
        start = probe;
        if (m_pImage->GetRunInColumn(c, start, end) != 0)
            return 0.0;
    }
    m_line = CRect(c, start, c + 1, end - 1);
    int widest = -1;
    int lineRow = start;
    for (int row = start; row < end; ++row) {
        int a = 0;
        int b = 0;
        if (!IsBlackInRow(c, row, a, b))
            continue;
        m_line.left = std::min<int>(m_line.left, a);
        m_line.right = std::max<int>(m_line.right, b);
        if (b - a > widest) {
            widest = b - a;
            lineRow = row;
        }
    }
    // Columns whose stroke through the line row is thin and lies within the line's rows.
    const int t = m_nTolerance;
    int count = 0;
    for (int x = m_line.left; x < m_line.right; ++x) {
        // GetRunInColumn takes the row in its start argument and replaces it with the run's start,
        // so it must be set again for each column.
        int vs = lineRow;
        int ve = 0;
        if (m_pImage->GetRunInColumn(x, vs, ve) != 0)
            continue;
        const int last = ve - 1;
        if (ve - vs <= t && last - t <= m_line.top && vs + t >= m_line.bottom)
            ++count;
    }
    const TStaffTrace& trace = *m_pStave->Params().trace;
    const int sp = std::max(trace.nSpacing & 0xFFFF, 1);
    // Four staff spaces of thin columns give the full score: with a spacing of 20, 60 columns
    // score 0.75 and 80 or more score 1. The spacing is held at 1 or more to keep the division
    // valid.
    return std::min(1.0, double(count) / (4.0 * sp));
}

// Walks outward column by column from the line's end, following the connected stroke, and judges
// it by its height, its length and whether it spans the white gap in the line's middle row. The
// walk uses m_saved for that row, because m_line may already have grown by the other end's hook.
int CPedalLineTest::EndScore(int d, int& kind)
{
    const int width = m_pImage->GetWidth();
    const int xm = (m_saved.left + m_saved.right) / 2;
    const int ym = (m_saved.top + m_saved.bottom) / 2;
    int a = 0;
    int b = 0;
    if (!IsBlackInRow(xm, ym, a, b))
        return 0;
    const int beyond = d < 0 ? a - 1 : b;
    int ga = 0;
    int gb = 0;
    if (beyond < 0 || beyond >= width)
        return 0;
    ga = beyond;
    if (m_pImage->GetRunInRow(ga, gb, ym) == 0)
        return 0;
    // The first black column across the gap, or one step outside the image (-1 or width) when the
    // gap runs to the border.
    const int g = d < 0 ? ga - 1 : gb;

    const int e = d < 0 ? m_line.left : m_line.right - 1;
    int end = e;
    int row = m_saved.top;
    // The previous column's run: the stroke goes on in a run that meets it, even only at a corner
    // when it is steep.
    int prevTop = row;
    int prevBottom = row;
    int top = INT_MAX;
    int bottom = INT_MIN;
    int covered = 0;
    bool reached = false;
    for (int x = e;; x += d) {
        if (x == g) {
            reached = true;
            break;
        }
        if (x < 0 || x >= width)
            break;
        int vs = row;
        int ve = 0;
        bool black = m_pImage->GetRunInColumn(x, vs, ve) == 0;
        for (int y = prevTop - 1; !black && covered > 0 && y <= prevBottom + 1; ++y) {
            vs = y;
            black = m_pImage->GetRunInColumn(x, vs, ve) == 0;
        }
        if (!black)
            break;
        top = std::min(top, vs);
        bottom = std::max(bottom, ve - 1);
        prevTop = vs;
        prevBottom = ve - 1;
        row = (vs + ve - 1) / 2;
        end = x + d;
        ++covered;
    }
    // A stroke that goes below the line is refused, since hooks and notches rise.
    if (covered > 0 && bottom > m_line.bottom)
        return 0;
    // No column was covered: the end column is not black in the line's top row, or the far side of
    // the gap was met at once.
    if (end == e) {
        kind = END_PLAIN;
        return 1;
    }
    end -= d;
    const int t = m_nTolerance;
    // With a tolerance of 7, both kinds need more than 7 rows between top and bottom; a hook
    // covers at most 6 columns, while a rising stroke must reach the next piece and start near the
    // middle row.
    if (reached && top < ym && bottom + t >= ym && bottom - top > t)
        kind = END_RISING;
    else if (covered < t && bottom - top > t)
        kind = END_HOOK;
    else
        return 0;
    if (d < 0)
        m_line.left = end;
    else
        m_line.right = end + 1;
    m_line.top = std::min<int>(m_line.top, top);
    m_line.bottom = std::max<int>(m_line.bottom, bottom);
    return 1;
}

double CPedalLineTest::Score(bool bEnds)
{
    const double ls = LineScore();
    // EndScore grows m_line by the hooks; the copy keeps the bare line.
    m_saved = m_line;
    if (!bEnds) {
        m_nLeftKind = END_PLAIN;
        m_nRightKind = END_PLAIN;
        return ls;
    }
    const int l = EndScore(-1, m_nLeftKind);
    const int r = EndScore(+1, m_nRightKind);
    return 0.25 * l + 0.5 * ls + 0.25 * r;
}

// Looks for a black run just past the rising stroke and joins it to the line as a further piece.
// If there is none, or it is refused, the line's box stays as it was.
void CPedalLineTest::Extend(int d)
{
    const int x = d < 0 ? m_line.left - 1 : m_line.right;
    int a = 0;
    int b = 0;
    if (!IsBlackInRow(x, (m_saved.top + m_saved.bottom) / 2, a, b))
        return;
    const CRect oldLine = m_line;
    const CRect oldSaved = m_saved;
    const CRect piece(a, m_line.top, b, m_line.bottom);
    // Only the far end may be extended, so the nested runs move away from this line and do not
    // turn back into it.
    if (!TestPiece(piece, d<0, d> 0)) {
        m_candidate = piece;
        // A piece that fails the full test still counts when its line score alone exceeds 0.2,
        // which at a spacing of 20 means more than 16 thin columns.
        if (!IsBelowStaff() || Score(false) <= 0.2) {
            m_line = oldLine;
            m_saved = oldSaved;
            return;
        }
    }
    // The notch lies midway between the facing ends: a piece ending at 300 and a line starting at
    // 310 give 305.
    m_notches.push_back(d < 0 ? (m_line.right + oldLine.left) / 2 : (m_line.left + oldLine.right) / 2);
    m_line = CRect(std::min(m_line.left, oldLine.left), std::min(m_line.top, oldLine.top),
        std::max(m_line.right, oldLine.right), std::max(m_line.bottom, oldLine.bottom));
}

} // namespace qm
