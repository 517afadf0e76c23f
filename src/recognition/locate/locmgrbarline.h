// The barline location manager: the barlines located on a page. Barlines decided by the staff
// analysis arrive as items; vertical pieces the stem analysis rejected as stems arrive as
// segments, which the manager groups by x, keeps only for the systems whose every staff they bar
// from top line to bottom line, and hands to the page score one barline per barred system.
#pragma once

#include "recognition/locate/locmgr.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

class CLocPage;
class CPageScoreBuilder;

// A barline of the staff analysis (its box on the page, its type as the value), or a box of a
// system-wide structure the page analysis found (flag 1, value 1), kept for overlaps and the mask
// and never transferred.
struct TBarlineData : TLocMgrData
{
    TBarlineData(int staff, const CRect& r, int value, std::uint8_t flag, int code)
        : TLocMgrData(staff, r, value)
        , nFlag(flag)
        , nCode(code)
    {
    }
    std::uint8_t nFlag = 0;
    // The staff analysis' code of the strokes the barline was read from (thin, thick, dots).
    int nCode = 0;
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

class CLocMgrBarline : public CLocMgr
{
public:
    static constexpr int kMaxSpans = 100;

    explicit CLocMgrBarline(CLocPage* pPage = nullptr)
        : CLocMgr(pPage, LOCMGR_BARLINE)
    {
    }

    // Every item is a barline record: inserted after the last item of a smaller staff, or of the
    // same staff and a smaller left edge; nFlag 1 marks a box of the page analysis.
    void AddSorted(int nStaff, const CRect& rect, int nFlag, int nValue, int nCode = 0);
    void Add(int nStaff, const CRect& rect, int nValue) = delete;
    void AddIfFree(int nStaff, const CRect& rect) = delete;
    const TBarlineData& GetBarline(int i) const { return ItemAs<TBarlineData>(i); }
    // A staff was inserted into the staff table at index n: the items of staff n and later move
    // down one staff with their traces.
    void ShiftStaves(int n);
    // Items, segments and groups.
    void RemoveAll() override;

    // ---- Segments and groups ----
    void AddSegment(const TRectXYWH& segment) { m_segments.push_back(segment); }
    const std::vector<TRectXYWH>& GetSegments() const { return m_segments; }
    const std::vector<TBarGroup>& GetGroups() const { return m_groups; }
    // Groups the segments by x (2 pixels apart still join), keeps the barred systems and sorts the
    // groups by their first staff.
    void Process() override;
    // Replaces each group by one group per system it bars on every staff.
    void CheckSystems();
    // The parts of the band [lo, hi] no segment covers, each [start, end] inclusive.
    static std::vector<std::pair<int, int>> FindUncoveredSpans(
        int lo, int hi, std::vector<TRectXYWH> segments);
    // The first group meeting each box goes: an arpeggio, not a barline.
    void RemoveArpeggioGroups(const std::vector<CRect>& boxes);
    // The items, staff by staff and right to left, then the groups.
    void TransferToScore(CPageScoreBuilder& builder, int nCursor) override;
    // The barline of an item of the staff analysis at its left edge, given the item's type; the
    // builder may take it for the line's end within the stave's height of it.
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
    // Whether the staff's lines stop right of column x: a final or end-repeat barline there closes
    // the line, however far its traced lines ran on.
    bool StaffLinesStopAfter(int nStaff, int x) const;
    // Whether only the next line's signatures stand between the item's right edge and the
    // staff's end on the staves of its system, with no stem beside them: a time signature within
    // two spaces of that end (a key may stand before it), or a key alone reaching that end. Such a
    // courtesy stretch after the line's last barline opens no measure.
    bool OnlyCourtesySignaturesFollow(const TBarlineData& item, int nSystemStaves) const;
    // Whether the item is its staff's first barline, within three spaces of the staff's opening
    // header (a clef, maybe a key and a time signature), with no stem or rest before it on the
    // staves of its system: the stretch before it is the header, not a measure.
    bool FollowsHeaderOnly(const TBarlineData& item, int nSystemStaves) const;
    // Whether, on every staff of the item's system, the staff lines right of the item hold no ink
    // of their own, or only ink within nine spaces of the lines' end reaching to within two of it:
    // bare lines, or a signature the signature searches did not read.
    bool OnlyLineEndInkFollows(const TBarlineData& item, int nSystemStaves) const;
    // The right edge of the barline that closed the staff's line before a courtesy stretch, -1
    // when the line ends with a measure: the signatures right of it belong to the next line.
    int CourtesyStretchStart(int nStaff) const;
    // One barline per group at the first staff of its system.
    void TransferGroups(CPageScoreBuilder& builder, int nCursor);
    // The largest overlap area of the box with an item or a segment of a group.
    int MaxOverlap(const TRectXYWH& rect) const override;
    void AddRectsTo(std::vector<CRect>& mask) const override;

private:
    int FindGroup(const TRectXYWH& segment) const;
    bool IsStaveBarred(const TBarGroup& group, int nStave) const;

    std::vector<TRectXYWH> m_segments;
    std::vector<TBarGroup> m_groups;
    std::vector<std::pair<int, int>> m_courtesyStarts; // (staff, right edge of its closing barline)
};

} // namespace qm
