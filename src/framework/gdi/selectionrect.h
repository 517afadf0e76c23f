// The rubber-band rectangle dragged over a view: its two ends in client pixels and document points.
#pragma once

#include "framework/core/rect.h"

namespace qm {

// One end of a selection rectangle: the client pixel and the document point of the same place.
struct CSelectionPosition
{
    CPoint m_device;
    CPoint m_document;
};

class CSelectionRect
{
public:
    CSelectionRect() = default;
    virtual ~CSelectionRect() = default;

    void Begin(const CSelectionPosition& position);
    void Extend(const CSelectionPosition& position);
    CSelectionPosition GetStart() const { return m_start; }
    CSelectionPosition GetEnd() const { return m_end; }
    // More than 40 device pixels between start and end in x or in y.
    bool IsDrag() const;
    void UpdateDirection();
    bool IsEndAboveStart() const { return m_bEndAboveStart; }
    // New rectangles for the rubber band now (start to end) and before (start to the previous
    // end), the caller deletes both; the first call gives no old rectangle. *pMoved becomes the
    // base rectangle shifted by the scrolling since the previous call.
    void GetDrawRects(CRect** ppOldRect, CRect** ppNewRect, const CRect& base, CRect* pMoved, CPoint scroll);

private:
    CSelectionPosition m_start;
    CSelectionPosition m_end;
    CSelectionPosition m_previousEnd;
    CPoint m_scroll;
    CPoint m_previousScroll;
    bool m_bFirstDrawing = true;
    bool m_bEndAboveStart = false;
};

} // namespace qm
