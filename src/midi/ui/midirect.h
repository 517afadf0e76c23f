// CMidiRect: one item of a drawing MIDI view's display list, the box of one MIDI event inside one
// measure rectangle, in view units (x ticks, y row units) relative to that measure rectangle. An
// event that spans several measures is shown by one piece per measure, chained both ways.
// CMidiPChRect draws a program change as a triangle; CMidiControllerRect is drawn by its view.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"
#include "framework/gdi/colorref.h"

namespace qm {

class CDC;
class CMidiMeasureRect;
class CMidiObject;

class CMidiRect : public CRect
{
public:
    CMidiRect(const CRect& rect, CMidiObject* pEvent)
        : CRect(rect)
        , m_pEvent(pEvent)
    {
    }
    // Unlinks both neighbours' back links.
    virtual ~CMidiRect();
    CMidiRect(const CMidiRect&) = delete;
    CMidiRect& operator=(const CMidiRect&) = delete;

    // Draws in pixels; the DC's origin is the owning measure rectangle's pixel corner.
    virtual void Draw(CDC* pDC, double sx, double sy, int bOutline);

    CMidiObject* GetEvent() const { return m_pEvent; }
    // Called when the event goes before its item.
    void ForgetEvent() { m_pEvent = nullptr; }
    CMidiMeasureRect* GetOwner() const { return m_pOwner; }
    void SetOwner(CMidiMeasureRect* pOwner) { m_pOwner = pOwner; }
    CMidiRect* GetPrevPiece() const { return m_pPrev; }
    CMidiRect* GetNextPiece() const { return m_pNext; }
    // Links this piece after the previous one (both ways).
    void LinkAfter(CMidiRect* pPrev);

    int GetHighlightCount() const { return m_nHighlight; }
    // Adds one (on) or takes one (off, never below 0) on the item and every piece of its chain.
    static void Highlight(CMidiRect* pItem, bool bOn);
    // This item and its pieces, each moved by its measure rectangle's origin, in view units.
    CRect GetChainBounds() const;
    // The box of the triangle marker at the item's left edge, in content pixels.
    CRect GetMarkerBounds(double sx, double sy) const;
    bool HitMarker(CPoint point, double sx, double sy) const;
    // The item's box in pixels relative to its measure rectangle's pixel corner.
    CRect GetPixelBox(double sx, double sy) const;

    COLORREF m_crFill = RGB(255, 0, 0);
    COLORREF m_crHighlight = RGB(0, 255, 0);
    COLORREF m_crOutline = RGB(255, 0, 0);

protected:
    // The highlight colour while highlighted or selected, else the fill colour.
    COLORREF GetDrawColor() const;
    bool IsRangeSelected() const;
    // The pixel corner of the owning measure rectangle (0, 0 without owner).
    CPoint GetOwnerPixelOrigin(double sx, double sy) const;

    CMidiObject* m_pEvent;
    CMidiMeasureRect* m_pOwner = nullptr;
    CMidiRect* m_pPrev = nullptr;
    CMidiRect* m_pNext = nullptr;
    int m_nHighlight = 0;
};

class CMidiPChRect : public CMidiRect
{
public:
    using CMidiRect::CMidiRect;
    void Draw(CDC* pDC, double sx, double sy, int bOutline) override;
};

class CMidiControllerRect : public CMidiRect
{
public:
    using CMidiRect::CMidiRect;
    void Draw(CDC*, double, double, int) override { }
};

} // namespace qm
