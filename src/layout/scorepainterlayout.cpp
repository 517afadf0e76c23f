// The painter's layout cache: pages placed on one drawing surface, their staves in device units,
// and the conversions between staff positions and device y.
#include "layout/scorepainter.h"

#include "framework/gdi/dc.h"
#include "framework/gdi/rgn.h"
#include "layout/textdatadrawer.h"
#include "score/symbols/textdata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qm {

namespace {

// Left and top offset of the first page in page units, and the x each new row of arrangement 2
// returns to. Arrangement 4 does not use it and places its pages at 0.
constexpr int kPlaceOrigin = 3600;
const CStaffLayout kNoStaff;

} // namespace

// Empties the cache and rewinds the placement cursor. The two maps hold indices into m_pages, so
// the three containers have to be cleared together. A rebuild calls this first, then
// AddPageToLayoutCache for a page followed by AddStaffToLayoutCache for each of its staves from
// top to bottom, before the next page is added.
void CScorePainter::ResetLayout(int nMode)
{
    m_pages.clear();
    m_staffMap.clear();
    m_pageMap.clear();
    m_nOriginX = 0;
    m_nPlaceX = m_nPlaceY = nMode == 4 ? 0 : kPlaceOrigin;
    m_nArrangement = nMode;
    m_nExtentBottom = m_nExtentRight = 0;
    m_nRowHeight = m_nRowCount = 0;
    // Index 0 is harmless while the cache is empty, because GetCurrentStaffLayout compares it with
    // the container sizes and returns null.
    m_nCurrentPage = m_nCurrentStaff = 0;
}

// Stores the page at the placement cursor, then moves the cursor to where the next page goes. Page
// rectangles and margins stay in unscaled page units and are converted to device units when read.
// The new page becomes current, so the staves added next land on it.
void CScorePainter::AddPageToLayoutCache(const CZAVPage* pPage, int nWidth, int nHeight, int nLeft, int nTop,
    int nRight, int nBottom, int nTitleHeight, int nCreditHeight, bool bNewRow)
{
    m_nOriginX = nLeft + m_nPlaceX;
    // The running y starts below the top margin, the title and the credits; each staff added to
    // the page pushes it further down.
    m_nRunningY = nTop + m_nPlaceY + nTitleHeight + nCreditHeight;
    m_nCurrentPage = int(m_pages.size());
    // No staff is current until the page's first one is added, which gets index 0.
    m_nCurrentStaff = -1;
    // Registering the same page again redirects the map to the newest entry, while the older entry
    // stays in m_pages.
    m_pageMap[pPage] = m_nCurrentPage;
    CPageLayout page;
    page.left = m_nPlaceX;
    page.top = m_nPlaceY;
    page.right = m_nPlaceX + nWidth;
    page.bottom = m_nPlaceY + nHeight;
    page.topMargin = nTop;
    page.leftMargin = nLeft;
    page.bottomMargin = nBottom;
    page.rightMargin = nRight;
    m_pages.push_back(std::move(page));
    m_nExtentBottom = std::max(m_nExtentBottom, m_nPlaceY + nHeight);
    m_nExtentRight = std::max(m_nExtentRight, m_nPlaceX + nWidth);
    // A row is as tall as its tallest page. The height has to be taken before the switch, whose
    // cases reset it when a row ends.
    const int h = std::max(nHeight, m_nRowHeight);
    m_nRowHeight = h;
    ++m_nRowCount;
    const int nStep = 3 * m_nGapUnit;
    // Modes 1 and 3 build one column, 0 builds one row, 2 puts pages in rows of two, and 4 lays
    // every page on the same spot. Any other value leaves the cursor where it is, so pages
    // coincide there too.
    switch (m_nArrangement) {
    case 1:
    case 3:
        m_nPlaceY += nStep + h;
        m_nRowHeight = 0;
        break;
    case 2:
        // The row ends after its second page, or after this page if bNewRow is set. With a gap
        // unit of 100 and a first page 21000 wide, x goes from 3600 to 3600 + 300 + 21000 = 24900
        // for the second page, then back to 3600 with y moved below the taller of the two.
        if (bNewRow || m_nRowCount > 1) {
            m_nPlaceX = kPlaceOrigin;
            m_nPlaceY += nStep + h;
            m_nRowHeight = 0;
            m_nRowCount = 0;
        } else {
            m_nPlaceX += nStep + nWidth;
        }
        break;
    case 0:
        m_nPlaceX += nStep + nWidth;
        break;
    case 4:
        m_nPlaceX = m_nPlaceY = 0;
        m_nRowHeight = m_nRowCount = 0;
        break;
    default:
        break;
    }
}

// Appends a staff to the current page. Staves must arrive from top to bottom, since each y builds
// on the running y left by the one before. SetStaff changes m_nCurrentPage, so calling it between
// two of these calls can send the next staff to another page. Inputs are page units; y, spacing
// and the spaces around the staff are stored in device units at the present scale.
void CScorePainter::AddStaffToLayoutCache(int nStaffIndex, const CZAVStaff* pStaff, int nLeftIndent,
    int nSpaceAbove, int nSpacing, int nSpaceBelow, int nStaffCount, bool bJoinedAbove, bool bJoinedBelow,
    bool bFirst, bool bLast, bool bKind, const std::vector<TStaffRange>& ranges, int nTopPosition,
    int nBottomPosition)
{
    // A staff registered before any page has no page to go on.
    if (m_pages.empty())
        return;
    CPageLayout& page = m_pages[std::size_t(m_nCurrentPage)];
    m_nCurrentStaff = int(page.staves.size());
    // Indices are stored instead of pointers because the vectors move their elements as they grow.
    m_staffMap[pStaff] = { m_nCurrentPage, m_nCurrentStaff };
    // Added before y is taken, so staff.y is the device y of topPosition and not of the space
    // above it.
    m_nRunningY += nSpaceAbove;
    CStaffLayout staff;
    staff.y = ToDevice(m_nRunningY);
    staff.spacing = ToDevice(nSpacing);
    // Results of 0, 1 and 2 all become 2, so half a space is still one whole pixel in the integer
    // conversions.
    if (staff.spacing < 3)
        staff.spacing = 2;
    // Neither rounded nor held to a minimum; FinePositionToYExact uses it where the integer
    // spacing is too coarse. 170 units at scale 12.5 give 21.25.
    staff.spacingReal = nSpacing * m_fScale / 100;
    // Unlike y, x stays in page units: SyncStaffOrigin copies it back into m_nOriginX and
    // IsStaffVisibleAt subtracts it from page x values.
    staff.x = nLeftIndent + m_nOriginX;
    staff.spaceAbove = ToDevice(nSpaceAbove);
    staff.spaceBelow = ToDevice(nSpaceBelow);
    staff.staffCount = nStaffCount;
    staff.topPosition = nTopPosition;
    staff.bottomPosition = nBottomPosition;
    staff.kind = bKind ? 1 : 0;
    staff.ranges = ranges;
    // The barline code and YToStaffPosition test these same bits, so a change of value has to be
    // made in all of them.
    staff.flags
        = (bFirst ? 1u : 0u) | (bLast ? 2u : 0u) | (bJoinedAbove ? 4u : 0u) | (bJoinedBelow ? 8u : 0u);
    staff.staffIndex = nStaffIndex;
    page.staves.push_back(std::move(staff));
    // Two positions make one space, hence the division by 2: a spacing of 170 over 8 positions
    // advances 680, plus the space below. The product is formed in 64 bits.
    m_nRunningY += int(nSpaceBelow + std::int64_t(nSpacing) * (nTopPosition - nBottomPosition) / 2);
}

// Averages the staff spacings after dropping every staff that has the smallest or the largest one.
// Spacings 8, 10, 12 and 20 give (10 + 12) / 2 = 11. If nothing is left, as with 10, 10, 10 or
// with just 6 and 10, the smallest is used.
void CScorePainter::ComputeTypicalSpacing()
{
    int nSmallest = std::numeric_limits<int>::max();
    int nLargest = std::numeric_limits<int>::min();
    for (const CPageLayout& page : m_pages)
        for (const CStaffLayout& staff : page.staves) {
            nSmallest = std::min(nSmallest, staff.spacing);
            nLargest = std::max(nLargest, staff.spacing);
        }
    // nLargest still has its start value when no page holds a staff; the result is then the
    // largest int.
    if (nLargest == std::numeric_limits<int>::min()) {
        m_nTypicalSpacing = std::numeric_limits<int>::max();
        return;
    }
    std::int64_t nSum = 0;
    int nCount = 0;
    for (const CPageLayout& page : m_pages)
        for (const CStaffLayout& staff : page.staves)
            if (staff.spacing != nSmallest && staff.spacing != nLargest) {
                nSum += staff.spacing;
                ++nCount;
            }
    m_nTypicalSpacing = nCount > 0 ? int(nSum / nCount) : nSmallest;
}

// Makes a staff current and returns the one before it, so that a caller can put it back. The x
// origin does not follow; SyncStaffOrigin does that.
CZAVStaff* CScorePainter::SetStaff(CZAVStaff* pStaff)
{
    CZAVStaff* pPrevious = m_pStaff;
    m_pStaff = pStaff;
    auto it = m_staffMap.find(pStaff);
    // A staff that was not registered, null included, is remembered as the first staff of the
    // first page. Adding it to the cache later overwrites this entry.
    if (it == m_staffMap.end())
        it = m_staffMap.emplace(pStaff, std::make_pair(0, 0)).first;
    m_nCurrentPage = it->second.first;
    m_nCurrentStaff = it->second.second;
    return pPrevious;
}

// Null when the indices point at nothing, as after adding a page without staves, where the staff
// index is -1. The pointer leads into a vector and must not be kept across a reset or the adding
// of pages or staves.
const CStaffLayout* CScorePainter::GetCurrentStaffLayout() const
{
    if (m_nCurrentPage < 0 || m_nCurrentPage >= int(m_pages.size()))
        return nullptr;
    const auto& staves = m_pages[std::size_t(m_nCurrentPage)].staves;
    if (m_nCurrentStaff < 0 || m_nCurrentStaff >= int(staves.size()))
        return nullptr;
    return &staves[std::size_t(m_nCurrentStaff)];
}

// After the layout is built m_nOriginX still belongs to the page added last; this takes it from
// the cached staff instead. With no current staff the origin is left alone.
void CScorePainter::SyncStaffOrigin()
{
    if (const CStaffLayout* pStaff = GetCurrentStaffLayout())
        m_nOriginX = pStaff->x;
}

// Replaces the ranges in the cached staff. An empty list makes the staff visible over its whole
// width.
void CScorePainter::SetOssiaRanges(const std::vector<TStaffRange>& ranges)
{
    if (GetCurrentStaffLayout())
        m_pages[std::size_t(m_nCurrentPage)].staves[std::size_t(m_nCurrentStaff)].ranges = ranges;
}

int CScorePainter::StaffBottomLineY(const CStaffLayout& staff) const
{
    return staff.y + (staff.topPosition - staff.bottomPosition) / 2 * staff.spacing;
}

// Distance from top to bottom line in device units, without the spaces around the staff, or 0 if
// nothing is cached. It leaves pStaff current; a caller that needs the earlier staff must set it
// again.
int CScorePainter::GetStaffHeight(CZAVStaff* pStaff)
{
    SetStaff(pStaff);
    const CStaffLayout* p = GetCurrentStaffLayout();
    return p ? (p->topPosition - p->bottomPosition) / 2 * p->spacing : 0;
}

// The x is the page's left edge plus 10 pixels, not the staff's indent, and the y includes the
// space above the staff. pStaff stays current here too.
CPoint CScorePainter::GetStaffTopLeft(CZAVStaff* pStaff)
{
    SetStaff(pStaff);
    const CStaffLayout* p = GetCurrentStaffLayout();
    return CPoint(GetPageRect(m_nCurrentPage).left + 10, p ? p->y - p->spaceAbove : 0);
}

// Resolves the staff selector of a position code. The two position formats keep it in different
// bits, so the callers pass the masked selector with the values meaning "below" and "above";
// anything else means the current staff.
const CStaffLayout& CScorePainter::SelectedStaff(
    unsigned nSelector, unsigned nBelow, unsigned nAbove, int* pOffset) const
{
    *pOffset = 0;
    if (m_nCurrentPage < 0 || m_nCurrentPage >= int(m_pages.size()))
        return kNoStaff;
    const auto& staves = m_pages[std::size_t(m_nCurrentPage)].staves;
    if (staves.empty())
        return kNoStaff;
    int i = m_nCurrentStaff;
    if (nSelector == nBelow)
        ++i;
    else if (nSelector == nAbove)
        --i;
    // A neighbour beyond the page's first or last staff is replaced by that staff, and the offset
    // shifts the result into its outer space. On staff 0 with a space above of 30, the "above"
    // selector yields staff 0 and -30.
    if (i < 0) {
        i = 0;
        *pOffset = -staves.front().spaceAbove;
    } else if (i > int(staves.size()) - 1) {
        i = int(staves.size()) - 1;
        *pOffset = staves.back().spaceBelow;
    }
    return staves[std::size_t(i)];
}

// The low 16 bits of a code are the position, which grows upward; 0x10000 selects the staff below
// and 0x200000 the one above. With topPosition 0x8008 and spacing 10, code 0x88004 lies 4 * 10 / 2
// = 20 pixels under y.
int CScorePainter::StaffPositionToY(int nCode) const
{
    int nOffset;
    const CStaffLayout& r = SelectedStaff(unsigned(nCode) & 0x2F0000u, 0x10000u, 0x200000u, &nOffset);
    // Multiplying before halving keeps odd spacings accurate: 3 positions at spacing 7 give 10,
    // where 3 * (7 / 2) would give 9.
    return int(std::int64_t(r.topPosition - (nCode & 0xFFFF)) * r.spacing / 2) + r.y + nOffset;
}

// A fine position is a position code times 256 plus a fraction that raises the point by up to half
// a space. Dividing by 255 lets fraction 255 reach the full half space; at spacing 10, fraction
// 128 raises it by 5 * 128 / 255 = 2 pixels.
int CScorePainter::FinePositionToY(int nFine) const
{
    int nOffset;
    const CStaffLayout& r = SelectedStaff(unsigned(nFine) & 0x2F000000u, 0x1000000u, 0x20000000u, &nOffset);
    return StaffPositionToY(nFine >> 8) + nOffset - ((r.spacing / 2) * (nFine & 0xFF)) / 255;
}

// The same conversion with spacingReal, so the rounding of the spacing does not add up over many
// positions: 4 positions at 7.5 are 15 pixels, at the integer spacing 7 only 14. The fraction part
// is still cut to whole pixels.
double CScorePainter::FinePositionToYExact(int nFine) const
{
    const int nCode = nFine >> 8;
    int nCodeOffset;
    const CStaffLayout& r = SelectedStaff(unsigned(nCode) & 0x2F0000u, 0x10000u, 0x200000u, &nCodeOffset);
    int nFineOffset;
    const CStaffLayout& f
        = SelectedStaff(unsigned(nFine) & 0x2F000000u, 0x1000000u, 0x20000000u, &nFineOffset);
    return (r.topPosition - (nCode & 0xFFFF)) * r.spacingReal * 0.5 + r.y + nCodeOffset
        - double((int(f.spacingReal * 0.5) * (nFine & 0xFF)) / 255) + nFineOffset;
}

int CScorePainter::GetLyricLineY(int nFine, int nLine, int nEighths) const
{
    const CTextData empty(std::u32string(), 1);
    const CTextDataDrawer drawer(m_pPaintDC, &empty, &TextStyles(), m_fScale, CTextDataDrawer::ALIGN_LEFT);
    const int h = drawer.GetHeight();
    return int(FinePositionToYExact(nFine) - nEighths * h / 8 + nLine * h);
}

namespace {

// The nearest position of a staff to y; a point strictly above the top line gives at least the
// position just above it.
int NearestPosition(const CStaffLayout& r, int y)
{
    // Half spaces below the top line, rounded by adding 0.5; the lower bound of 1 prevents a
    // division by zero. With top 0x8008 and spacing 10, a y 12 pixels down gives int(2.9) = 2, so
    // 0x8006.
    const double u = (y - r.y) / std::max(1.0, r.spacing * 0.5) + 0.5;
    // The conversion to int cuts toward zero, which above the top line would round down again,
    // hence the extra 1. The mask keeps the result in the low word so that a selector can be or-ed
    // in.
    return ((y < r.y ? 1 : 0) + r.topPosition - int(u)) & 0xFFFF;
}

} // namespace

// The reverse of StaffPositionToY: returns the nearest position with its selector, 0x80000
// standing for the current staff. Neighbours are considered only inside the same line, the staff
// above before the one below.
int CScorePainter::YToStaffPosition(int y, bool bAllowNeighbours, int nPreferredSelector) const
{
    const CStaffLayout* pR = GetCurrentStaffLayout();
    if (!pR)
        return 0x88000;
    const CStaffLayout& r = *pR;
    const int f = NearestPosition(r, y);
    if (bAllowNeighbours) {
        const auto& staves = m_pages[std::size_t(m_nCurrentPage)].staves;
        if (m_nCurrentStaff > 0 && !(r.flags & 1)) {
            const CStaffLayout& prev = staves[std::size_t(m_nCurrentStaff - 1)];
            // The neighbour in the vector counts only if its staff index is adjacent too.
            if (prev.staffIndex == r.staffIndex - 1) {
                const int h = NearestPosition(prev, y);
                // Positions grow upward, so the staff above wins once y is higher than its
                // position 0x8000. A caller already working on that staff keeps it for longer, as
                // long as y is above 0x8008 of the current one.
                if ((nPreferredSelector == 0x200000 && f > 0x8008) || h > 0x8000)
                    return h | 0x200000;
            }
        }
        if (m_nCurrentStaff + 1 < int(staves.size()) && !(r.flags & 2)) {
            const CStaffLayout& next = staves[std::size_t(m_nCurrentStaff + 1)];
            if (next.staffIndex == r.staffIndex + 1) {
                const int h = NearestPosition(next, y);
                // Mirror image of the test above: y must be under position 0x8008 of the lower
                // staff, or under 0x8000 of the current one when the lower staff is preferred.
                if ((nPreferredSelector == 0x10000 && f < 0x8000) || h < 0x8008)
                    return h | 0x10000;
            }
        }
    }
    return f | 0x80000;
}

int CScorePainter::YToFinePosition(int y, bool bAllowNeighbours, int nPreferredFineSelector) const
{
    const int d = YToStaffPosition(y, bAllowNeighbours, nPreferredFineSelector >> 8);
    const int e = StaffPositionToY(d);
    // Position d - 1 lies lower and has the larger y, so the step is positive and about half a
    // space.
    const int nStep = StaffPositionToY(d - 1) - e;
    // The fraction is negative when y lies below d and then borrows from it. With a step of 5, 2
    // pixels above d add 2 * 256 / 5 = 102, and 2 pixels below subtract 102.
    return d * 256 + (nStep != 0 ? ((e - y) * 256) / nStep : 0);
}

// Counts whole spaces from the top line, so inside the staff the result is always an even number
// of positions from it. With top 0x8008 and spacing 10, 12 pixels down gives 0x88006; 3 pixels
// above the top gives 0x88009, the space over the line.
int CScorePainter::YToStaffLine(int y) const
{
    const CStaffLayout* pR = GetCurrentStaffLayout();
    if (!pR)
        return 0x88000;
    const CStaffLayout& r = *pR;
    const double u = double(y - r.y) / std::max(1, r.spacing) + 0.5;
    return (((y < r.y ? 1 : 0) + r.topPosition - 2 * int(u)) & 0xFFFF) + 0x80000;
}

// --- Pages ---------------------------------------------------------------------------------------

int CScorePainter::PageAtPoint(const CPoint& point) const
{
    // The point is in page units, not device units. In arrangement 4, where pages share one place,
    // the lowest matching index wins.
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const CPageLayout& p = m_pages[i];
        if (CRect(p.left, p.top, p.right, p.bottom).PtInRect(point))
            return int(i);
    }
    return -1;
}

// Page units. The index is not checked here, so a -1 from PageAtPoint has to be sorted out by the
// caller.
CPoint CScorePainter::GetPageOrigin(int nIndex) const
{
    const CPageLayout& p = m_pages[std::size_t(nIndex)];
    return CPoint(p.left, p.top);
}

CPoint CScorePainter::GetPageDeviceOrigin(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_pages.size()))
        return CPoint(0, 0);
    const CPageLayout& p = m_pages[std::size_t(nIndex)];
    return CPoint(ToDevice(p.left), ToDevice(p.top));
}

CRect CScorePainter::GetPageRect(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_pages.size()))
        return CRect(0, 0, 0, 0);
    const CPageLayout& p = m_pages[std::size_t(nIndex)];
    return CRect(ToDevice(p.left), ToDevice(p.top), ToDevice(p.right), ToDevice(p.bottom));
}

// The page rectangle extended by the shadow that BeginPage paints to the right and below; the
// extra 1 matches the shadow width used there.
CRect CScorePainter::GetPageFrameRect(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_pages.size()))
        return CRect(0, 0, 0, 0);
    const CPageLayout& p = m_pages[std::size_t(nIndex)];
    const int nGap = ToDevice(m_nGapUnit);
    return CRect(
        ToDevice(p.left), ToDevice(p.top), nGap + ToDevice(p.right) + 1, nGap + ToDevice(p.bottom) + 1);
}

// The pointer leads into m_pages and lasts until the next reset or added page.
const CPageLayout* CScorePainter::PageOf(const CZAVPage* pPage) const
{
    auto it = m_pageMap.find(pPage);
    if (it == m_pageMap.end() || it->second < 0 || it->second >= int(m_pages.size()))
        return nullptr;
    return &m_pages[std::size_t(it->second)];
}

// Makes the page current and paints its background, then its shadow. The current staff index is
// not touched, so SetStaff has to follow before anything is placed on a staff.
void CScorePainter::BeginPage(const CZAVPage* pPage, bool bImageBackground)
{
    if (!m_pPaintDC)
        return;
    // A page that never registered draws nothing rather than the first page's background.
    auto it = m_pageMap.find(pPage);
    if (it == m_pageMap.end())
        return;
    m_nCurrentPage = it->second;
    const CPageLayout& p = m_pages[std::size_t(m_nCurrentPage)];
    const int l = ToDevice(p.left);
    const int t = ToDevice(p.top);
    // Width and height are converted on their own, so the painted size does not depend on where
    // the page was placed.
    const int r = l + ToDevice(p.right - p.left);
    const int b = t + ToDevice(p.bottom - p.top);
    PushPen(0, 0, 0);
    PushBrush(bImageBackground ? m_colourTable[13] : GetDrawColor(-1, 0x20, 0));
    m_pPaintDC->Rectangle(l, t, r, b);
    PopBrush(1);
    PopPen(1);
    PushPen(0x888888, 0, 0);
    PushBrush(0x888888);
    PushTextColor(0x888888);
    // Both strips start this far in from the page's corner, which sets the shadow off to the lower
    // right; they overlap in the bottom right corner.
    const int v = 1 + ToDevice(m_nGapUnit);
    m_pPaintDC->Rectangle(l + v, b, r + v, b + v);
    m_pPaintDC->Rectangle(r, t + v, r + v, b + v);
    PopTextColor(1);
    PopBrush(1);
    PopPen(1);
}

// --- Visibility and clipping ---------------------------------------------------------------------

bool CScorePainter::IsSpanVisible(int nLeft, int nRight, const CRect* pClip) const
{
    if (!pClip)
        return true;
    const int b = DeviceX(nLeft);
    const int a = DeviceX(nRight);
    // The span is widened by its own width on both sides before the test, leaving room for drawing
    // that reaches past its ends. A span from 100 to 140 counts as visible for a clip that touches
    // 60 to 180.
    const int w = std::abs(a - b);
    return !(pClip->right < b - w || a + w < pClip->left);
}

// Limits drawing to the union of the x ranges, from the top of the surface to just under the
// staff's bottom line. It stays in force until ClearClip.
void CScorePainter::ClipToOssiaRanges(const std::vector<TStaffRange>& ranges)
{
    if (!m_pPaintDC)
        return;
    // GDI clip regions are in device coordinates and do not follow the viewport origin, so it is
    // added to the x values by hand.
    const CPoint o = m_pPaintDC->GetViewportOrg();
    // Starts as an empty rectangle. With no ranges it stays empty and is still selected, which
    // differs from the null that ClearClip passes.
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    region.SetNullRegion(false);
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    // One line thickness is added so that the bottom staff line is not cut off.
    const int nBottom = (pStaff ? StaffBottomLineY(*pStaff) : 0) + std::max(1, int(m_fScale * 91 / 100));
    for (const TStaffRange& range : ranges) {
        CRgn piece;
        piece.CreateRectRgn(DeviceX(range.left) + o.x, 0, DeviceX(range.right) + o.x, nBottom);
        piece.SetNullRegion(false);
        CRgn joined;
        joined.CombineRgn(&region, &piece, RGN_OR);
        joined.SetNullRegion(false);
        region = joined;
    }
    m_pPaintDC->SelectClipRgn(&region);
}

// Removes the clip altogether; a clip that was set before ClipToOssiaRanges is not brought back.
void CScorePainter::ClearClip()
{
    if (m_pPaintDC)
        m_pPaintDC->SelectClipRgn(nullptr);
}

} // namespace qm
