// CMidiMeasureRect: one measure of one row of a drawing MIDI view: the measure's ticks across and
// the row's band in row units down, relative to the view's content origin. It owns the items of
// the events it shows and registers each with its view, so the view finds an event's item.
#pragma once

#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CDC;
class CMidiMeasure;
class CMidiRect;
class CMidiSystem;
class CMidiViewBase;

class CMidiMeasureRect : public CRect
{
public:
    CMidiMeasureRect(CMidiMeasure* pMeasure, CMidiViewBase* pView)
        : CRect(0, 0, 0, 0)
        , m_pMeasure(pMeasure)
        , m_pView(pView)
    {
    }
    virtual ~CMidiMeasureRect();
    // Not copyable: the rectangle owns its items and registers them with the view, so a copy would
    // register and delete them twice. Views keep their rectangles by pointer instead.
    CMidiMeasureRect(const CMidiMeasureRect&) = delete;
    CMidiMeasureRect& operator=(const CMidiMeasureRect&) = delete;

    virtual void Draw(CDC* pDC, double sx, double sy);

    // Takes the item; registers it with its event for the view. Returns its index.
    int AddItem(CMidiRect* pItem);
    // Unregisters and deletes every item.
    void RemoveAllItems();
    // The first item, in the order added, whose pixel box (edges included) holds the point in
    // content pixels; null when none does.
    CMidiRect* FindItem(CPoint point, double sx, double sy) const;

    CMidiMeasure* GetMeasure() const { return m_pMeasure; }
    CMidiViewBase* GetView() const { return m_pView; }
    // The system the measure belongs to, also for a row without measure (its beats draw the grid).
    CMidiSystem* GetSystem() const { return m_pSystem; }
    void SetSystem(CMidiSystem* pSystem) { m_pSystem = pSystem; }
    const std::vector<CMidiRect*>& GetItems() const { return m_items; }
    CPoint GetPixelOrigin(double sx, double sy) const { return CPoint(int(left * sx), int(top * sy)); }

    int m_bOutline = 0;

private:
    CMidiMeasure* m_pMeasure;
    CMidiViewBase* m_pView;
    CMidiSystem* m_pSystem = nullptr;
    std::vector<CMidiRect*> m_items;
};

} // namespace qm
