/*
 * Begin sets both ends to one point, Extend moves the end and keeps the one it replaces, and
 * GetDrawRects builds the new and old rectangles from these.
 */
#include "framework/gdi/selectionrect.h"

#include <cstdlib>

namespace qm {

void CSelectionRect::Begin(const CSelectionPosition& position)
{
    m_start = position;
    m_end = position;
    m_previousEnd = position;
}

void CSelectionRect::Extend(const CSelectionPosition& position)
{
    m_previousEnd = m_end;
    m_end = position;
}

bool CSelectionRect::IsDrag() const
{
    // Widened before subtracting so that far-apart coordinates cannot overflow; a distance of
    // exactly 40 is not yet a drag.
    const long long dx = std::llabs((long long)m_start.m_device.x - m_end.m_device.x);
    const long long dy = std::llabs((long long)m_start.m_device.y - m_end.m_device.y);
    return dx > 40 || dy > 40;
}

void CSelectionRect::UpdateDirection()
{
    m_bEndAboveStart = m_end.m_device.y < m_start.m_device.y;
}

void CSelectionRect::GetDrawRects(
    CRect** ppOldRect, CRect** ppNewRect, const CRect& base, CRect* pMoved, CPoint scroll)
{
    auto* pNew = new CRect(m_start.m_device.x, m_start.m_device.y, m_end.m_device.x, m_end.m_device.y);
    auto* pOld = new CRect(
        m_start.m_device.x, m_start.m_device.y, m_previousEnd.m_device.x, m_previousEnd.m_device.y);
    m_previousScroll = m_scroll;
    m_scroll = scroll;
    if (pMoved) {
        *pMoved = base;
        // Scrolling from y 100 to y 130 shifts the base by 100 - 130 = -30, up with the content.
        pMoved->OffsetRect(m_previousScroll.x - scroll.x, m_previousScroll.y - scroll.y);
    }
    if (m_bFirstDrawing) {
        delete pOld;
        pOld = nullptr;
        m_bFirstDrawing = false;
    }
    if (ppNewRect)
        *ppNewRect = pNew;
    else
        delete pNew;
    if (ppOldRect)
        *ppOldRect = pOld;
    else
        delete pOld;
}

} // namespace qm
