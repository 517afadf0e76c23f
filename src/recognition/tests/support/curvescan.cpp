/*
 * Drives the curve detector over one stave's band of the page. After selecting the stave it reads
 * pixel runs from the located page's run-length image and passes the long ones through a chain of
 * filters to one of four arc finders. The detector holds the result: arcs it keeps during the scan
 * suppress later runs, and the tie search comes last.
 */
#include "curvescan.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm::test {

void ScanStaveCurves(CCurveDetector& d, CLocPage& located, int s)
{
    if (!d.SelectStave(s) || d.S() < 2)
        return;
    const CRleImage& rle = *located.GetRleImage();
    const TStaffTrace& trace = *d.Params().trace;
    const int left = trace.aSample[0].nX;
    const int right = trace.LastSample().nX;
    // With no neighbour stave above, the band starts 2 * H above TopAt(left), cut off at row 0.
    // Both band limits are taken at the left column only.
    const int top = s > 0 ? located.GetGapMiddleY(s - 1, left) : std::max(d.TopAt(left) - 2 * d.H(), 0);
    const int bottom = s + 1 < located.GetStaveCount() ? located.GetGapMiddleY(s, left)
                                                       : std::min(rle.GetHeight(), d.TopAt(left) + 3 * d.H());
    // Integer division: a line thickness of 4 gives (0 + 2) / 2 = 1 row, a thickness of 10 gives
    // (2 + 2) / 2 = 2 rows.
    const int lineTolerance = (trace.nLineThickness / 5 + 2) / 2;
    auto handOn = [&](int a, int b, int r, bool bFromAbove) {
        const int c = (a + b) / 2;
        TStaffLineSample lines {};
        lines.nX = c;
        InterpolateStaffLines(lines, trace);
        for (int k = 0; k < std::min(int(lines.nLines), kMaxStaffLines); ++k)
            if (std::abs(lines.anY[k] - r) <= lineTolerance)
                return;
        for (int i = 0; i < d.GetArcCount(); ++i) {
            const CRect& kept = d.GetArc(i).rect;
            if (r >= kept.top && r <= kept.bottom && a <= kept.right && kept.left <= b)
                return;
        }
        const CRect run(a, r, b, r);
        if (r >= d.TopAt(c) && r <= d.BottomAt(c)) {
            bFromAbove ? d.FindUpBowArcInside(run) : d.FindDownBowArcInside(run);
            return;
        }
        double crossed = 0.0;
        for (int x = a; x < b; ++x) {
            int y0 = r, y1 = 0;
            if (rle.GetRunInColumn(x, y0, y1) == 0 && y1 - y0 > int(0.8 * d.B()))
                crossed += 1.0 / (b - a);
            if (crossed > 0.4)
                return;
        }
        bFromAbove ? d.FindUpBowArcOutside(run) : d.FindDownBowArcOutside(run);
    };
    auto scanRow = [&](int y, bool bFromAbove) {
        int x = left;
        while (x < right) {
            int a = x, b = 0;
            const int kind = rle.GetRunInRow(a, b, y);
            // A run that does not advance ends the row, otherwise x would stand still and the loop
            // never end.
            if (b <= a)
                break;
            x = b;
            if (kind == 0 && b - a > d.W())
                handOn(a, b, y, bFromAbove);
        }
    };
    for (int y = top; y < bottom; ++y)
        scanRow(y, true);
    for (int y = bottom - 1; y > top; --y)
        scanRow(y, false);
    d.FindTiesOfStave();
}

} // namespace qm::test
