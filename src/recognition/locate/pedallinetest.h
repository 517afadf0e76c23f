// The test whether a horizontal line below a staff is a pedal line: a thin stroke whose ends rise
// in short hooks, perhaps in pieces joined by pedal-change notches (a stroke rising from one piece
// and coming down to the next). The curve detector offers it candidate boxes; a passing line
// becomes a long-pedal item with the x positions of its notches.
#pragma once

#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CLocStave;
class CRleImage;

class CPedalLineTest
{
public:
    static constexpr double kPassScore = 0.875;

    // The ends of the line.
    enum EEndKind : int { END_HOOK = 0, END_PLAIN = 1, END_RISING = 2 };

    CPedalLineTest(const CRleImage* pImage, const CLocStave* pStave);

    // True when the box holds a pedal line; the line's box, its end kinds and its notches (in
    // increasing x) are then set.
    bool Test(const CRect& box);
    // The same for a further piece of a line: only the ends allowed are extended, and plain ends
    // without notches do not fail it.
    bool TestPiece(const CRect& box, bool bLeft, bool bRight);
    // The line's box (right and bottom exclusive).
    CRect GetLine() const { return CRect(m_line.left, m_line.top, m_line.right, m_line.bottom + 1); }
    const std::vector<int>& GetNotches() const { return m_notches; }
    int GetLeftKind() const { return m_nLeftKind; }
    int GetRightKind() const { return m_nRightKind; }

    // How much of the candidate's column-centre run is a thin straight line: 0 .. 1.
    double LineScore();
    // 0.25 × left end + 0.5 × line + 0.25 × right end, or the line score alone without the ends.
    double Score(bool bEnds);

private:
    bool Run(const CRect& box, bool bLeft, bool bRight, bool bWhole);
    bool IsBelowStaff() const;
    // 1 when the end in direction d (-1 left, +1 right) is a hook, a plain end or a rising
    // stroke (its kind then set), 0 otherwise.
    int EndScore(int d, int& kind);
    void Extend(int d);
    bool IsBlackInRow(int x, int y, int& start, int& end) const;

    const CRleImage* m_pImage;
    const CLocStave* m_pStave;
    CRect m_candidate;
    // Left and top inclusive, right exclusive, bottom the last row.
    CRect m_line;
    CRect m_saved;
    std::vector<int> m_notches;
    int m_nLeftKind = END_PLAIN;
    int m_nRightKind = END_PLAIN;
    int m_nTolerance = 0;
};

} // namespace qm
