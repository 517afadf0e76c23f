/*
 * Links, highlights, measures, hit-tests and draws the items that show MIDI events. The pieces of
 * one event form a doubly linked list, so highlighting and bounds start at whichever piece they
 * are given and walk both ways. Coordinates are kept in view units and scaled to pixels only when
 * asked for: Draw works relative to the owning measure rectangle, while the marker methods add
 * that rectangle's pixel origin. An item does not own its event and may lose it, so colour and
 * range state test the pointer first.
 */
#include "midi/ui/midirect.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "midi/model/midisyncobject.h"
#include "midi/ui/midimeasurerect.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace qm {

namespace {

// An event destroyed while a view still shows it leaves its items without an event.
[[maybe_unused]] const bool g_bViewRectReleaserSet = [] {
    // Runs during static initialisation; the bool exists only to give the lambda a place to run.
    // The item stays in its view and from then on draws as unselected.
    CMidiObject::SetViewRectReleaser([](CMidiRect* pItem) { pItem->ForgetEvent(); });
    return true;
}();

} // namespace

CMidiRect::~CMidiRect()
{
    // The chain splits here: the neighbours are not joined to each other, so later walks from
    // either side stop at the gap.
    if (m_pPrev)
        m_pPrev->m_pNext = nullptr;
    if (m_pNext)
        m_pNext->m_pPrev = nullptr;
}

void CMidiRect::LinkAfter(CMidiRect* pPrev)
{
    m_pPrev = pPrev;
    if (pPrev)
        pPrev->m_pNext = this;
}

void CMidiRect::Highlight(CMidiRect* pItem, bool bOn)
{
    if (!pItem)
        return;
    const auto step = [bOn](CMidiRect* p) {
        // A count, not a flag, so overlapping highlights need as many offs as ons; a surplus off
        // stays at 0.
        p->m_nHighlight = bOn ? p->m_nHighlight + 1 : std::max(0, p->m_nHighlight - 1);
    };
    step(pItem);
    for (CMidiRect* p = pItem->m_pPrev; p; p = p->m_pPrev)
        step(p);
    for (CMidiRect* p = pItem->m_pNext; p; p = p->m_pNext)
        step(p);
}

CRect CMidiRect::GetChainBounds() const
{
    const auto placed = [](const CMidiRect* p) {
        // Pieces are relative to different measure rectangles, so each must be moved by its own
        // origin before the union means anything.
        CRect r(*p);
        if (p->m_pOwner)
            r.OffsetRect(p->m_pOwner->left, p->m_pOwner->top);
        return r;
    };
    CRect bounds = placed(this);
    for (const CMidiRect* p = m_pPrev; p; p = p->m_pPrev)
        bounds |= placed(p);
    for (const CMidiRect* p = m_pNext; p; p = p->m_pNext)
        bounds |= placed(p);
    return bounds;
}

CPoint CMidiRect::GetOwnerPixelOrigin(double sx, double sy) const
{
    return m_pOwner ? m_pOwner->GetPixelOrigin(sx, sy) : CPoint(0, 0);
}

CRect CMidiRect::GetPixelBox(double sx, double sy) const
{
    // Each edge is scaled and cut to an integer by itself, so two boxes sharing an edge in view
    // units share it in pixels too.
    return CRect(int(left * sx), int(top * sy), int(right * sx), int(bottom * sy));
}

CRect CMidiRect::GetMarkerBounds(double sx, double sy) const
{
    const int h = int((bottom - top) * sy) / 2;
    const int x = int(left * sx);
    CRect box(x - h, int(top * sy), x + h, int(bottom * sy));
    box.OffsetRect(GetOwnerPixelOrigin(sx, sy));
    return box;
}

bool CMidiRect::HitMarker(CPoint point, double sx, double sy) const
{
    const CRect box = GetMarkerBounds(sx, sy);
    if (point.x < box.left || point.x > box.right || point.y < box.top)
        return false;
    const int axis = int(left * sx) + GetOwnerPixelOrigin(sx, sy).x;
    const int bottomY = int(bottom * sy) + GetOwnerPixelOrigin(sx, sy).y;
    // The triangle points down and narrows by one pixel each side per two rows. For a box 10
    // pixels high from y 0, a point on the axis hits down to y 10, one 5 pixels aside only at y 0.
    return point.y <= bottomY - 2 * std::abs(point.x - axis);
}

COLORREF CMidiRect::GetDrawColor() const
{
    const bool bSelected = m_pEvent && m_pEvent->IsSelected();
    return m_nHighlight > 0 || bSelected ? m_crHighlight : m_crFill;
}

bool CMidiRect::IsRangeSelected() const
{
    return m_pEvent && m_pEvent->IsRangeSelected();
}

void CMidiRect::Draw(CDC* pDC, double sx, double sy, int bOutline)
{
    CRect box = GetPixelBox(sx, sy);
    if (!m_pNext)
        box.right -= 1; // neighbouring items do not touch
    const bool bRange = IsRangeSelected();
    if (bOutline && !bRange && !m_pPrev && !m_pNext) {
        // A whole item in the current pen: fill and frame in one call, the frame on the edges.
        CBrush brush(GetDrawColor());
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        // Rectangle leaves out its right and bottom edges, hence the + 1: the frame then lies on
        // box.right and box.bottom, as the lines below do.
        pDC->Rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
        pDC->SelectObject(pOldBrush);
        return;
    }
    pDC->FillSolidRect(&box, GetDrawColor());
    if (!bRange && !bOutline)
        return;
    // Most items are not range selected: their outline keeps the current pen.
    std::optional<CPen> rangePen;
    CPen* pOldPen = nullptr;
    if (bRange) {
        rangePen.emplace(PS_SOLID, 2, m_crOutline);
        pOldPen = pDC->SelectObject(&*rangePen);
    }
    pDC->MoveTo(box.left, box.top);
    pDC->LineTo(box.right, box.top);
    // The sides where the chain goes on stay open, so the pieces of one event read as one bar
    // across the measure lines.
    if (!m_pNext)
        pDC->LineTo(box.right, box.bottom);
    else
        pDC->MoveTo(box.right, box.bottom);
    pDC->LineTo(box.left, box.bottom);
    if (!m_pPrev)
        pDC->LineTo(box.left, box.top);
    // The pen must leave the DC before rangePen is destroyed at the end of the method.
    if (pOldPen)
        pDC->SelectObject(pOldPen);
}

void CMidiPChRect::Draw(CDC* pDC, double sx, double sy, int /*bOutline*/)
{
    const int x = int(left * sx);
    const int topY = int(top * sy);
    const int bottomY = int(bottom * sy);
    const int h = (bottomY - topY) / 2;
    // The flat side is on top and the tip at the event's start, the shape HitMarker tests.
    const POINT points[3] = { { x - h, topY }, { x + h, topY }, { x, bottomY } };
    CBrush brush(GetDrawColor());
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    CPen rangePen(PS_SOLID, 2, m_crOutline);
    CPen noPen(PS_NULL, 0, 0);
    CPen* pOldPen = pDC->SelectObject(IsRangeSelected() ? &rangePen : &noPen);
    pDC->Polygon(points, 3);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
}

} // namespace qm
