// The image test of a one-bar repeat sign (a slash rising to the right with a dot on each side,
// across the middle of a five-line staff): the candidate box is refined to the sign's extent and
// the rows of the upper and lower half of the staff's middle are scored by their run patterns.
// The free-symbol locator confirms a passing box with the simile-mark net.
#pragma once

#include "framework/core/rect.h"

namespace qm {

class CRleImage;
struct TBilevelBitmapInfo;
struct TStaffParamTable;

class CMeasureRepeatTest
{
public:
    static constexpr double kPassScore = 0.62;
    static constexpr double kCertainScore = 0.81;

    // The page's image (which also gives the page width), staff table and bitmap description.
    void Setup(const CRleImage* pImage, const TStaffParamTable* pStaffs, const TBilevelBitmapInfo* pBitmap);
    // True when the box on staff n holds the sign; the refined box and the uncertain flag are
    // then valid.
    bool Test(int n, const CRect& box);
    const CRect& GetBox() const { return m_box; }
    bool IsUncertain() const { return m_bUncertain; }

    // A score passes at 0.62 and is uncertain below 0.81.
    static bool Accept(double score, bool& bUncertain);
    // Refines the box to the sign's rows and columns between lines 1 and 3 (y1, y3).
    bool Refine(int y1, int y3);
    // The run-pattern score of the box's rows between lines 1 and 3.
    double Score(int y1, int y2, int y3);
    // The run at x of row y, stepping over runs shorter than the tolerance and joining short
    // interruptions: 0 black, 1 white, -1 undecided; x becomes its start, end its end (exclusive).
    int GetRun(int& x, int& end, int y) const;
    // The motion of a tracked run from one row to the next; k counts rows of one direction.
    double MotionScore(int n, int ps, int pe, int cs, int ce, int& k) const;

private:
    const CRleImage* m_pImage = nullptr;
    const TStaffParamTable* m_pStaffs = nullptr;
    const TBilevelBitmapInfo* m_pBitmap = nullptr;
    int m_nStaff = 0;
    CRect m_box;
    int m_nTolerance = 2;
    int m_nMotionLimit = 2;
    int m_nCountLimit = 3;
    bool m_bUncertain = false;
};

} // namespace qm
