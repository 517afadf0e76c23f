/*
 * Holds the item rectangles of one measure in a MIDI view, and finds and paints them. Items lie
 * relative to the measure, so hit testing and drawing both shift by GetPixelOrigin. While an item
 * is held, its event knows it as its rectangle in this view.
 */
#include "midi/ui/midimeasurerect.h"

#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "layout/scorepainter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midisyncobject.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midiviewbase.h"

namespace qm {

namespace {

// The music font's measure-repeat sign.
constexpr BYTE kMeasureRepeatGlyph = 0x8B;

} // namespace

CMidiMeasureRect::~CMidiMeasureRect()
{
    RemoveAllItems();
}

// Takes ownership: RemoveAllItems deletes the item. The index returned holds until the items are
// removed.
int CMidiMeasureRect::AddItem(CMidiRect* pItem)
{
    pItem->SetOwner(this);
    if (m_pView && pItem->GetEvent())
        pItem->GetEvent()->SetViewRect(m_pView, pItem);
    m_items.push_back(pItem);
    return int(m_items.size()) - 1;
}

void CMidiMeasureRect::RemoveAllItems()
{
    for (CMidiRect* pItem : m_items) {
        // The event has to drop its link before the delete, or it would keep a pointer to a freed
        // rectangle. The events must therefore outlive this call.
        if (m_pView && pItem->GetEvent())
            pItem->GetEvent()->RemoveViewRect(m_pView, pItem);
        delete pItem;
    }
    m_items.clear();
}

CMidiRect* CMidiMeasureRect::FindItem(CPoint point, double sx, double sy) const
{
    const CPoint origin = GetPixelOrigin(sx, sy);
    for (CMidiRect* pItem : m_items) {
        CRect box = pItem->GetPixelBox(sx, sy);
        box.OffsetRect(origin);
        // All four edges count as inside; where items overlap, the one added first is found.
        if (point.x >= box.left && point.x <= box.right && point.y >= box.top && point.y <= box.bottom)
            return pItem;
    }
    return nullptr;
}

void CMidiMeasureRect::Draw(CDC* pDC, double sx, double sy)
{
    CPen whitePen(PS_SOLID, 0, RGB(255, 255, 255));
    CPen* pOldPen = pDC->SelectObject(&whitePen);
    // A measure that repeats the one before shows the repeat sign in place of its items.
    if (m_pMeasure && m_pMeasure->IsRepeatLast()) {
        const CRect box(int(left * sx), int(top * sy), int(right * sx), int(bottom * sy));
        const int nStaffSize = box.Height() / 16;
        CScorePainter painter;
        painter.BeginDraw(pDC, nStaffSize, nStaffSize, 100);
        painter.DrawMusicGlyphCentred(box.CenterPoint().x, box.CenterPoint().y, kMeasureRepeatGlyph);
        // The pen is local, so both ways out select the old one back before it is destroyed.
        pDC->SelectObject(pOldPen);
        return;
    }
    const CPoint origin = GetPixelOrigin(sx, sy);
    pDC->OffsetViewportOrg(origin.x, origin.y);
    for (CMidiRect* pItem : m_items)
        pItem->Draw(pDC, sx, sy, m_bOutline);
    pDC->OffsetViewportOrg(-origin.x, -origin.y);
    pDC->SelectObject(pOldPen);
}

} // namespace qm
