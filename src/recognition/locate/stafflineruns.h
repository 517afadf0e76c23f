// The black runs of the staff lines themselves: for every line of every stave, per column along
// the line, the vertical run the line passes through. Painting them white separates symbols from
// the staff lines; painting them back restores the lines where a symbol crosses them.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <vector>

namespace qm {

class CLocPage;
class CRleImage;

class CStaffLineRuns
{
public:
    explicit CStaffLineRuns(const CLocPage* pPage)
        : m_pPage(pPage)
    {
    }

    // Rebuilds the runs of every line of every stave of the location set.
    void BuildRuns(const CRleImage& image);
    // Appends the runs of the line through the points, runs thicker than t left out.
    static void TraceLine(
        const CRleImage& image, const std::vector<CPoint>& points, int t, std::vector<TRectXYWH>& runs);

    // Stave n, line j (top line first): the runs in column order.
    const std::vector<TRectXYWH>& GetRuns(int n, int j) const
    {
        return m_runs[std::size_t(n)][std::size_t(j)];
    }
    int GetStaveCount() const { return int(m_runs.size()); }
    int GetLineCount(int n) const { return int(m_runs[std::size_t(n)].size()); }

private:
    const CLocPage* m_pPage;
    std::vector<std::vector<std::vector<TRectXYWH>>> m_runs;
};

} // namespace qm
