/*
 * Holds a region as a box or a rectangle list and switches between the two by whether the list is
 * empty. CreateRectRgn returns to the box form, CombineRgn fills the list, and the readers test
 * the list first and ignore the box while it has entries. The null mark is kept apart from both:
 * CopyRgn with a null source sets it, IntersectRect clears it.
 */
#include "framework/gdi/rgn.h"

#include <QRegion>

#include <algorithm>

namespace qm {

IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CRgn::CRgn(const CRgn& other)
    : CGdiObject()
    , m_rects(other.m_rects)
    , m_box(other.m_box)
    , m_bNull(other.m_bNull)
{
}

CRgn& CRgn::operator=(const CRgn& other)
{
    if (this != &other) {
        m_rects = other.m_rects;
        m_box = other.m_box;
        m_bNull = other.m_bNull;
    }
    return *this;
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    m_box = CRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    m_rects.clear();
    SetHandleToSelf();
    return TRUE;
}

int CRgn::CopyRgn(const CRgn* pRgnSrc)
{
    if (!pRgnSrc) {
        m_bNull = true;
        return NULLREGION;
    }
    if (pRgnSrc != this) {
        m_box = pRgnSrc->m_box;
        m_rects = pRgnSrc->m_rects;
    }
    return m_rects.empty() ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    if (nCombineMode != RGN_OR || !pRgn1 || !pRgn2)
        return 0;
    // Gathered in a separate vector because this region may itself be one of the sources.
    std::vector<CRect> rects;
    for (const CRgn* pSource : { pRgn1, pRgn2 }) {
        if (pSource->m_rects.empty())
            rects.push_back(pSource->m_box);
        else
            rects.insert(rects.end(), pSource->m_rects.begin(), pSource->m_rects.end());
    }
    m_rects = std::move(rects);
    return 0;
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    if (!lpRect)
        return RGN_ERROR;
    CRect box;
    if (m_rects.empty()) {
        box = m_box;
    } else {
        for (const CRect& rect : m_rects)
            box.UnionRect(&box, &rect);
    }
    *lpRect = box;
    if (m_bNull)
        return NULLREGION;
    return m_rects.empty() ? SIMPLEREGION : COMPLEXREGION;
}

void CRgn::IntersectRect(const CRect& rect)
{
    if (m_rects.empty()) {
        m_box.IntersectRect(&m_box, &rect);
    } else {
        // A rectangle cut down to nothing stays in the list; removing the last one would bring the
        // old m_box back as the region.
        for (CRect& listed : m_rects)
            listed.IntersectRect(&listed, &rect);
    }
    m_bNull = false;
}

QRegion CRgn::ToQRegion() const
{
    if (m_rects.empty())
        return QRegion(m_box.ToQRect());
    QRegion region;
    for (const CRect& rect : m_rects)
        region += rect.ToQRect();
    return region;
}

} // namespace qm
