// The barline location manager: the barlines located on a page. Barlines decided by the staff
// analysis arrive as items; vertical pieces the stem analysis rejected as stems arrive as
// segments, which the manager groups by x, keeps only for the systems whose every staff they bar
// from top line to bottom line, and hands to the page score one barline per barred system.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <utility>
#include <vector>

namespace qm {

class CLocPage;
class CPageScoreBuilder;

struct TLocBarline
{
    int nStaff;
    CRect rect;
    int nFlag1; // the barline type
    int nFlag2; // the staff analysis' group code
    // 1: a box of the page analysis, kept for overlaps and the mask, never transferred.
    int nPageBox = 0;
};

// Segments grouped by x: their union box and the smallest staff they touch.
struct TBarGroup
{
    static constexpr int kMaxSegments = 100;
    std::vector<TRectXYWH> segments;
    int nValue = 1;
    int nFirstStaff = 9999;
    TRectXYWH box {};
};

class CLocMgrBarline
{
public:
    static constexpr int kMaxSpans = 100;

    explicit CLocMgrBarline(CLocPage* pPage = nullptr)
        : m_pPage(pPage)
    {
    }

    void Add(int nStaff, const CRect& rect, int nFlag1, int nFlag2)
    {
        m_items.push_back({ nStaff, rect, nFlag1, nFlag2 });
    }
    // Inserted after the last item of a smaller staff, or of the same staff and a smaller left
    // edge; nFlag 1 marks a box of the page analysis.
    void AddSorted(int nStaff, const CRect& rect, int nFlag, int nValue);
    // Appends a box of the page analysis (flag 1, value 1).
    void AddPageBox(int nStaff, const CRect& rect) { m_items.push_back({ nStaff, rect, 1, 1, 1 }); }
    int GetCount() const { return int(m_items.size()); }
    const TLocBarline& GetAt(int i) const { return m_items[std::size_t(i)]; }
    // A staff was inserted into the staff table at index n: the items of staff n and later move
    // down one staff with their traces.
    void ShiftStaves(int n)
    {
        for (TLocBarline& item : m_items)
            if (item.nStaff >= n)
                ++item.nStaff;
    }
    // Items, segments and groups.
    void RemoveAll();

    // ---- Segments and groups ----
    void AddSegment(const TRectXYWH& segment) { m_segments.push_back(segment); }
    const std::vector<TRectXYWH>& GetSegments() const { return m_segments; }
    const std::vector<TBarGroup>& GetGroups() const { return m_groups; }
    // Groups the segments by x (2 pixels apart still join), keeps the barred systems and sorts the
    // groups by their first staff.
    void Process();
    // Replaces each group by one group per system it bars on every staff.
    void CheckSystems();
    // The parts of the band [lo, hi] no segment covers, each [start, end] inclusive.
    static std::vector<std::pair<int, int>> FindUncoveredSpans(
        int lo, int hi, std::vector<TRectXYWH> segments);
    // The first group meeting each box goes: an arpeggio, not a barline.
    void RemoveArpeggioGroups(const std::vector<CRect>& boxes);
    // The items, staff by staff, then the groups.
    void TransferToScore(CPageScoreBuilder& builder, int nCursor);
    // The barline of an item of the staff analysis at its left edge, given the item's type.
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor);
    // Whether the staff's lines stop right of column x: a final or end-repeat barline there closes
    // the line, however far its traced lines ran on.
    bool StaffLinesStopAfter(int nStaff, int x) const;
    // Whether only the next line's signatures stand between the item's right edge and the
    // staff's end on the staves of its system, with no stem beside them: a time signature within
    // two spaces of that end (a key may stand before it), or a key alone reaching that end. Such a
    // courtesy stretch after the line's last barline opens no measure.
    bool OnlyCourtesySignaturesFollow(const TLocBarline& item, int nSystemStaves) const;
    // The right edge of the barline that closed the staff's line before a courtesy stretch, -1
    // when the line ends with a measure: the signatures right of it belong to the next line.
    int CourtesyStretchStart(int nStaff) const;
    // One barline per group at the first staff of its system.
    void TransferGroups(CPageScoreBuilder& builder, int nCursor);
    // The largest overlap area of the box with an item or a segment of a group.
    int MaxOverlap(const TRectXYWH& rect) const;
    void AddRectsTo(std::vector<CRect>& mask) const;

private:
    int FindGroup(const TRectXYWH& segment) const;
    bool IsStaveBarred(const TBarGroup& group, int nStave) const;

    CLocPage* m_pPage;
    std::vector<TLocBarline> m_items;
    std::vector<TRectXYWH> m_segments;
    std::vector<TBarGroup> m_groups;
    std::vector<std::pair<int, int>> m_courtesyStarts; // (staff, right edge of its closing barline)
};

} // namespace qm
