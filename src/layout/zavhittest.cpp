// The painter metrics of laid-out pages, lines and staves (registration in the painter's layout
// cache, staff bounds) and the lookups that turn pointer positions into layout objects. Positions
// hold a page x and a device y, as the painter's cache has them.
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/scoreselection.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace qm {

namespace {

// The painter's selector of the current staff.
constexpr int kCurrentStaffSelector = 0x80000;
// Group flags: joined to the staff above, to the staff below.
constexpr DWORD kNoJoinAbove = 0x2;
constexpr DWORD kNoJoinBelow = 0x4;
// The fine band of a five-line staff.
constexpr int kFineBottomLine = 0x8800000;
// Shifted right by 8 the two values are 0x88000 and 0x88008: the selector 0x80000 plus positions
// 0x8000 and 0x8008, eight steps apart.
constexpr int kFineTopLine = 0x8800800;

std::vector<TStaffRange> PainterRanges(const CZAVStaff& staff)
{
    std::vector<TStaffRange> ranges;
    for (const CZAVStaff::TOssiaRange& range : staff.GetOssiaRanges())
        ranges.push_back({ range.nLeft, range.nRight, range.nValue });
    return ranges;
}

// The scale is a percentage, and one that is not positive counts as 100. At 150, a device y of 300
// becomes 200; the fraction is dropped.
int DeviceToPage(const CScorePainter& painter, std::int64_t y)
{
    const double scale = painter.GetScale() > 0 ? painter.GetScale() : 100.0;
    return int(double(y) * 100.0 / scale);
}

} // namespace

// --- Metrics -------------------------------------------------------------------------------------

void CZAVPage::PrepareMetrics(CScorePainter& painter)
{
    // Layout is forced here only when it is pending and some staff is an ossia; other pages are
    // registered without waiting for it.
    const CPageTemplate& t = m_template;
    // Ossia staves take their ranges from the layout pass.
    if (m_bLayoutPending
        && std::any_of(m_lines.begin(), m_lines.end(), [](const std::unique_ptr<CZAVSystem>& pLine) {
               for (int i = 0; i < pLine->GetStaffCount(); ++i)
                   if (pLine->GetStaff(i)->IsOssia())
                       return true;
               return false;
           }))
        EnsureLaidOut();
    painter.AddPageToLayoutCache(this, t.m_nWidth, t.m_nHeight, t.m_nLeftMargin, t.m_nTopMargin,
        t.m_nRightMargin, t.m_nBottomMargin, m_nTitleHeight, m_nCreditHeight,
        t.m_nPageSide == 1 || t.m_nPageSide == 3);
    for (const auto& pLine : m_lines)
        pLine->PrepareMetrics(painter);
}

// Reads the painter's cache, so PrepareMetrics has to fill it first; a staff without an entry
// there keeps its old bounds. FindNearestStaff and FindStaffAt compare x against these bounds.
void CZAVPage::RefreshStaffBounds(CScorePainter& painter)
{
    for (const auto& pLine : m_lines)
        for (int i = 0; i < pLine->GetStaffCount(); ++i)
            pLine->GetStaff(i)->RefreshBounds(painter);
}

void CZAVSystem::PrepareMetrics(CScorePainter& painter)
{
    // The margin counts on both sides of the line and the extra space only above: with 10 extra
    // and a margin of 20 the running y moves 30 before the staves and 20 after.
    painter.AdvanceRunningY(m_nExtraSpaceAbove + m_nLineMargin);
    for (const auto& pStaff : m_staves)
        pStaff->PrepareMetrics(painter, pStaff->GetStaffIndex());
    painter.AdvanceRunningY(m_nLineMargin);
    BuildStaffSlots();
}

void CZAVStaff::PrepareMetrics(CScorePainter& painter, int nIndex)
{
    const CZAVSystem* pLine = m_pLine;
    // A staff without a line is treated as the only one: count 1, first and last at once, and no
    // indent.
    const int nCount = pLine ? pLine->GetStaffCount() : 1;
    const bool bFirst = !pLine || pLine->GetFirstStaff() == this;
    const bool bLast = !pLine || pLine->GetLastStaff() == this;
    // The group flags are passed inverted, since a set bit switches the join off: flags of 0x2
    // pass false for the first and true for the second.
    painter.AddStaffToLayoutCache(nIndex, this, pLine ? pLine->GetLeftIndent() : 0, m_nSpaceAbove,
        m_nLineSpacing, m_nSpaceBelow, nCount, !(m_groupFlags & kNoJoinAbove), !(m_groupFlags & kNoJoinBelow),
        bFirst, bLast, IsOssia(), PainterRanges(*this), m_nTopPosition, m_nBottomPosition);
}

void CZAVStaff::RefreshBounds(CScorePainter& painter)
{
    // The current staff must be set and its origin synced before its layout is read, because the
    // getter works on whichever staff is current.
    painter.SetStaff(this);
    painter.SyncStaffOrigin();
    const CStaffLayout* pCached = painter.GetCurrentStaffLayout();
    if (!pCached)
        return;
    std::int64_t nWidth = 0;
    for (const CMeasure* pMeasure : m_measures)
        nWidth += pMeasure->GetWidth();
    // The right edge is set here, past every measure, rather than grown measure by measure as the
    // staff lines are drawn: hit tests and the nearest-staff search then hold for a page that has
    // not been drawn yet (a view before its first paint, a page laid out for printing or export).
    m_bounds.left = pCached->x;
    m_bounds.right = int(std::min<std::int64_t>(INT_MAX, pCached->x + nWidth));
    // Cached y values are device units and are converted, while x is already a page value and is
    // stored as it is.
    m_bounds.top = DeviceToPage(painter, pCached->y);
    // Two positions make one line spacing: with top 8 above bottom, spacing 10 and y = 100, the
    // bottom is 8 / 2 * 10 + 100 = 140.
    const std::int64_t bottom
        = std::int64_t(pCached->topPosition - pCached->bottomPosition) / 2 * pCached->spacing + pCached->y;
    m_bounds.bottom = DeviceToPage(painter, bottom);
}

// --- Staves under a position ---------------------------------------------------------------------

int CZAVSystem::FindNearestStaff(const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff) const
{
    // Compares squared distances, zero inside the staff's box. Device y differences are brought to
    // page units so that both axes weigh the same: 30 to the right and 60 below at scale 150 gives
    // 900 + 1600 = 2500.
    double best = -1;
    CZAVStaff* pBest = nullptr;
    const double scale = painter.GetScale() > 0 ? painter.GetScale() : 100.0;
    for (const auto& pStaff : m_staves) {
        // kCurrentStaffSelector refers to the painter's current staff, so this has to precede both
        // conversions; the painter is left on the last staff afterwards.
        painter.SetStaff(pStaff.get());
        const CRect& bounds = pStaff->GetBounds();
        double distance = 0;
        if (position.x < bounds.left)
            distance += double(position.x - bounds.left) * (position.x - bounds.left);
        else if (position.x > bounds.right)
            distance += double(position.x - bounds.right) * (position.x - bounds.right);
        const int nTop = painter.StaffPositionToY(pStaff->GetTopPosition() | kCurrentStaffSelector);
        const int nBottom = painter.StaffPositionToY(pStaff->GetBottomPosition() | kCurrentStaffSelector);
        double dy = 0;
        if (position.y < nTop)
            dy = double(nTop - position.y) * 100.0 / scale;
        else if (position.y > nBottom)
            dy = double(nBottom - position.y) * 100.0 / scale;
        distance += dy * dy;
        if (!pBest || distance < best) {
            best = distance;
            pBest = pStaff.get();
        }
    }
    // A line without staves reports INT_MAX and leaves *ppStaff as the caller set it.
    if (!pBest)
        return INT_MAX;
    *ppStaff = pBest;
    return best >= double(INT_MAX) ? INT_MAX : int(best);
}

bool CZAVPage::FindNearestStaff(
    const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff, CZAVSystem** ppLine) const
{
    EnsureLaidOut();
    int nBest = INT_MAX;
    bool bFound = false;
    for (const auto& pLine : m_lines) {
        CZAVStaff* pStaff = nullptr;
        const int nDistance = pLine->FindNearestStaff(position, painter, &pStaff);
        // The null check skips lines without staves, and bFound lets the first real staff win even
        // at the capped distance INT_MAX.
        if (pStaff && (!bFound || nDistance < nBest)) {
            nBest = nDistance;
            bFound = true;
            *ppStaff = pStaff;
            if (ppLine)
                *ppLine = pLine.get();
        }
    }
    return true;
}

bool CZAVSystem::FindStaffAt(const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff) const
{
    for (const auto& pStaff : m_staves) {
        const CRect& bounds = pStaff->GetBounds();
        if (position.x < bounds.left || position.x > bounds.right)
            continue;
        painter.SetStaff(pStaff.get());
        const int nCode = painter.YToStaffPosition(position.y, true, kCurrentStaffSelector);
        // The high bits of the code carry the selector and the low 16 the position: 0x88004 splits
        // into 0x80000 and 0x8004. A code with other high bits is passed over.
        if ((nCode & ~0xFFFF) != kCurrentStaffSelector)
            continue;
        const int nPosition = nCode & 0xFFFF;
        if (nPosition >= CZAVStaff::BOTTOM_LINE_POSITION && nPosition <= CZAVStaff::TOP_LINE_POSITION) {
            *ppStaff = pStaff.get();
            return true;
        }
    }
    return false;
}

// Stops at the first line with a hit; ppLine may be null when the caller needs only the staff, and
// both outputs stay untouched on a miss.
bool CZAVPage::FindStaffAt(
    const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff, CZAVSystem** ppLine) const
{
    EnsureLaidOut();
    for (const auto& pLine : m_lines)
        if (pLine->FindStaffAt(position, painter, ppStaff)) {
            if (ppLine)
                *ppLine = pLine.get();
            return true;
        }
    return false;
}

CZAVStaffSlot* CZAVSystem::FindStaffSlotAt(const CPoint& point) const
{
    for (int nIndex : m_staffSlots) {
        CZAVStaffSlot* pSlot = m_pSlotPool ? m_pSlotPool->Get(nIndex) : nullptr;
        if (pSlot && pSlot->m_marker.PtInRect(point))
            return pSlot;
    }
    return nullptr;
}

// --- Objects and anchors -------------------------------------------------------------------------

bool CZAVStaff::FindObjectAt(
    int x, int nPosition, unsigned nMode, int nToolId, int nExtra, CDrawnObject** ppObject) const
{
    *ppObject = nullptr;
    // The shift goes through unsigned to stay clear of signed overflow; position 0x88004 becomes
    // 0x8800400, the scale of the objects' top and bottom.
    const int nFine = int(unsigned(nPosition) << 8);
    const int nX = x - GetLeft();
    // The staff's own objects are tried before the wide ones, so they win where both lie under the
    // point.
    for (const std::vector<int>* pList : { &m_drawnObjects, &m_wideObjects })
        for (int nIndex : *pList) {
            CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr;
            if (!pObject || nX < pObject->GetLeft() || nX > pObject->GetRight() || nFine < pObject->GetTop()
                || nFine > pObject->GetBottom())
                continue;
            // An object that rejects the tool does not end the search; one listed after it can
            // still be found.
            if (pObject->AcceptsTool(nMode, nToolId, nExtra)) {
                *ppObject = pObject;
                return true;
            }
        }
    return false;
}

// Both coordinates are device pixels here. The distance must be below 4 on each axis, so 3 matches
// and 4 does not, and the first match is returned even if a later anchor is nearer.
CChunkAnchor* CZAVStaff::FindAnchorAt(const CPoint& devicePoint) const
{
    for (int nIndex : m_anchors) {
        CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr;
        if (pAnchor && std::abs(pAnchor->GetDeviceX() - devicePoint.x) < 4
            && std::abs(pAnchor->GetDeviceY() - devicePoint.y) < 4)
            return pAnchor;
    }
    return nullptr;
}

CChunkAnchor* CZAVStaff::FindAnchorByKey(const TChunkAnchorKey& key) const
{
    const int nIndex = FindAnchor(key.chunkId, key.nKind, key.nHandleId);
    return nIndex >= 0 ? m_pAnchorPool->Get(nIndex) : nullptr;
}

// Ignores the chunk, unlike FindAnchorByKey, and returns the first anchor with this kind and
// handle.
CChunkAnchor* CZAVStaff::FindAnchorOfKind(int nKind, int nHandleId) const
{
    for (int nIndex : m_anchors) {
        CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr;
        if (pAnchor && pAnchor->GetKind() == nKind && pAnchor->GetHandleId() == nHandleId)
            return pAnchor;
    }
    return nullptr;
}

// --- Rubber band ---------------------------------------------------------------------------------

bool CZAVStaff::SelectionRectOnStaff(
    const CScoreSelection& selection, CScorePainter& painter, CRect& rect) const
{
    if (!selection.GetRectangle())
        return false;
    const CRect corners = selection.GetRectangleCorners();
    // The y conversion below works on the current staff. SetStaff is given a non-const pointer,
    // hence the cast.
    painter.SetStaff(const_cast<CZAVStaff*>(this));
    const auto fine = [&painter](int y) {
        return int(unsigned(painter.YToStaffPosition(y, true, kCurrentStaffSelector)) << 8);
    };
    rect
        = CRect(corners.left - GetLeft(), fine(corners.top), corners.right - GetLeft(), fine(corners.bottom));
    return true;
}

void CZAVStaff::SelectMeasuresInRect(CScoreSelection& selection, CScorePainter& painter) const
{
    CRect rect;
    if (!SelectionRectOnStaff(selection, painter, rect))
        return;
    // x runs from the staff's left edge, as rect does, and advances past measures that miss too:
    // widths of 100 and 150 give bands 0 to 100 and 100 to 250.
    int x = 0;
    for (CMeasure* pMeasure : m_measures) {
        const int nWidth = pMeasure->GetWidth();
        // The measure's band against the rectangle: centres apart by at most the half sizes.
        CDrawnObject band;
        band.SetOverlay(nullptr, x, kFineBottomLine, x + nWidth, kFineTopLine, 0);
        if (band.Intersects(rect))
            selection.AddMeasure(pMeasure);
        x += nWidth;
    }
}

namespace {

// The drawn objects of the staff's own list that overlap the selection's rectangle and pass the
// filter go into the selection.
void SelectStaffObjects(const CZAVStaff& staff, CScoreSelection& selection, CScorePainter& painter,
    const std::function<bool(const CDrawnObject&)>& accepts)
{
    CRect rect;
    if (!staff.SelectionRectOnStaff(selection, painter, rect))
        return;
    CDrawnObjectPool* pPool = staff.GetDrawnObjectPool();
    for (int nIndex : staff.GetDrawnObjects()) {
        CDrawnObject* pObject = pPool ? pPool->Get(nIndex) : nullptr;
        if (pObject && accepts(*pObject) && pObject->Intersects(rect))
            selection.AddObject(pObject);
    }
}

} // namespace

void CZAVStaff::SelectObjectsInRect(
    CScoreSelection& selection, CScorePainter& painter, unsigned nMode, int nToolId, int nExtra) const
{
    SelectStaffObjects(*this, selection, painter,
        [&](const CDrawnObject& object) { return object.AcceptsTool(nMode, nToolId, nExtra); });
}

// Applies no tool filter, but still draws only on the staff's own list; wide objects stay out.
void CZAVStaff::SelectAllObjectsInRect(CScoreSelection& selection, CScorePainter& painter) const
{
    SelectStaffObjects(*this, selection, painter, [](const CDrawnObject&) { return true; });
}

namespace {

// Visits line by line and staff by staff within it, which fixes the order in which hits join the
// selection.
void ForEachLineStaff(
    const std::vector<std::unique_ptr<CZAVSystem>>& lines, const std::function<void(const CZAVStaff&)>& visit)
{
    for (const auto& pLine : lines)
        for (int i = 0; i < pLine->GetStaffCount(); ++i)
            visit(*pLine->GetStaff(i));
}

} // namespace

void CZAVPage::SelectMeasuresInRect(CScoreSelection& selection, CScorePainter& painter) const
{
    EnsureLaidOut();
    ForEachLineStaff(
        m_lines, [&](const CZAVStaff& staff) { staff.SelectMeasuresInRect(selection, painter); });
}

void CZAVPage::SelectObjectsInRect(
    CScoreSelection& selection, CScorePainter& painter, unsigned nMode, int nToolId, int nExtra) const
{
    EnsureLaidOut();
    ForEachLineStaff(m_lines, [&](const CZAVStaff& staff) {
        staff.SelectObjectsInRect(selection, painter, nMode, nToolId, nExtra);
    });
}

void CZAVPage::SelectAllObjectsInRect(CScoreSelection& selection, CScorePainter& painter) const
{
    EnsureLaidOut();
    ForEachLineStaff(
        m_lines, [&](const CZAVStaff& staff) { staff.SelectAllObjectsInRect(selection, painter); });
}

} // namespace qm
