/*
 * Collects, for each staff line, the short vertical black runs that make it up, one column at a
 * time. BuildRuns turns a stave's trace samples into a chain of points per line and gives it to
 * TraceLine, which interpolates the expected row in each column and picks the run there or close
 * by. The results are indexed by stave and line and replaced as a whole on each build.
 */
#include "recognition/locate/stafflineruns.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

void CStaffLineRuns::BuildRuns(const CRleImage& image)
{
    const int staves = m_pPage ? m_pPage->GetStaveCount() : 0;
    m_runs.assign(std::size_t(staves), {});
    for (int n = 0; n < staves; ++n) {
        const CLocStave* pStave = m_pPage->GetStave(n);
        const TStaffTrace* pTrace = pStave ? pStave->Params().trace : nullptr;
        // The stave keeps its slot with no lines in it, so indices still match the stave numbers.
        if (!pTrace)
            continue;
        const int lines = std::clamp(int(pTrace->aSample[0].nLines), 0, kMaxStaffLines);
        // Runs may be up to half a staff space thick, 10 pixels for a spacing of 20.
        const int t = (pTrace->nSpacing & 0xFFFF) / 2;
        m_runs[std::size_t(n)].assign(std::size_t(lines), {});
        for (int j = 0; j < lines; ++j) {
            std::vector<CPoint> points;
            for (int k = 0; k < pTrace->SampleCount(); ++k) {
                const TStaffLineSample& sample = pTrace->aSample[k];
                // x may equal the image width because TraceLine treats a segment's end column as
                // exclusive.
                points.emplace_back(std::clamp(int(sample.nX), 0, image.GetWidth()),
                    std::clamp(sample.GetLineY(j), 0, image.GetHeight()));
            }
            TraceLine(image, points, t, m_runs[std::size_t(n)][std::size_t(j)]);
        }
    }
}

void CStaffLineRuns::TraceLine(
    const CRleImage& image, const std::vector<CPoint>& points, int t, std::vector<TRectXYWH>& runs)
{
    const int height = image.GetHeight();
    // How far from the expected row a run may lie: 6 rows for t = 10, and never less than 2.
    const int d = std::max(2, 2 * t / 3);
    for (std::size_t p = 0; p + 1 < points.size(); ++p) {
        const int x0 = points[p].x;
        const int y0 = points[p].y;
        const int x1 = points[p + 1].x;
        const int y1 = points[p + 1].y;
        const int dy = y1 - y0;
        // The extra 1 spreads dy + 1 rows evenly over the segment: dy = 4 across 9 columns gives g
        // = 5 and a divisor of 10, so the row steps every second column. For dy = 0, g is -1 and
        // the quotient cuts to 0, which keeps the line flat.
        const int g = dy > 0 ? std::abs(dy) + 1 : -(std::abs(dy) + 1);
        // Column x1 is left to the next segment, so a joint is not recorded twice.
        for (int k = x0; k < x1; ++k) {
            const int e = y0 + (k - x0) * g / (x1 - x0 + 1);
            int start = e;
            int end = 0;
            if (image.GetRunInColumn(k, start, end) != 0) {
                // A white gap at the line: a thin run just above or below it, near enough.
                const int gapStart = start;
                const int gapEnd = end;
                int upStart = gapStart - 1;
                int upEnd = 0;
                const bool up = gapStart - 1 >= 0 && image.GetRunInColumn(k, upStart, upEnd) == 0;
                int downStart = gapEnd;
                int downEnd = 0;
                const bool down = gapEnd < height && image.GetRunInColumn(k, downStart, downEnd) == 0;
                const bool upThin = up && upEnd - upStart < t;
                const bool downThin = down && downEnd - downStart < t;
                const int upDistance = e - (upEnd - 1);
                const int downDistance = downStart - e;
                bool takeUp = false;
                bool takeDown = false;
                // When both neighbours are thin the nearer one is tried, the upper on a tie; if it
                // is too far, the other is as well. For e = 50, an upper run ending at row 47
                // (distance 3) beats a lower one starting at 54 (distance 4).
                if (upThin && downThin) {
                    if (upDistance <= downDistance)
                        takeUp = upDistance <= d;
                    else
                        takeDown = downDistance <= d;
                } else if (upThin) {
                    takeUp = upDistance <= d;
                } else if (downThin) {
                    takeDown = downDistance <= d;
                }
                if (takeUp) {
                    start = upStart;
                    end = upEnd;
                } else if (takeDown) {
                    start = downStart;
                    end = downEnd;
                } else {
                    // The column gets no entry, so the runs of a line can have holes.
                    continue;
                }
            }
            // A thicker run belongs to a symbol crossing the line and would be damaged if painted
            // white.
            if (end - start <= t)
                runs.push_back(TRectXYWH { k, start, 1, end - start });
        }
    }
}

} // namespace qm
