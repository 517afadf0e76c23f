#include "framework/core/rect.h"

#include <QRegion>

#include <algorithm>
#include <utility>

namespace qm {

CRect::CRect(const QRegion& region)
    : CRect(region.boundingRect())
{
}

QRegion CRect::ToQRegion() const
{
    return QRegion(ToQRect());
}

void CRect::NormalizeRect()
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

BOOL CRect::IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2)
{
    if (!lpRect1 || !lpRect2) {
        SetRectEmpty();
        return FALSE;
    }
    const CRect result(std::max(lpRect1->left, lpRect2->left), std::max(lpRect1->top, lpRect2->top),
        std::min(lpRect1->right, lpRect2->right), std::min(lpRect1->bottom, lpRect2->bottom));
    if (result.left >= result.right || result.top >= result.bottom) {
        SetRectEmpty();
        return FALSE;
    }
    *this = result;
    return TRUE;
}

BOOL CRect::UnionRect(LPCRECT lpRect1, LPCRECT lpRect2)
{
    const bool bEmpty1 = !lpRect1 || CRect(*lpRect1).IsRectEmpty();
    const bool bEmpty2 = !lpRect2 || CRect(*lpRect2).IsRectEmpty();
    if (bEmpty1 && bEmpty2) {
        SetRectEmpty();
        return FALSE;
    }
    if (bEmpty1) {
        *this = *lpRect2;
        return TRUE;
    }
    if (bEmpty2) {
        *this = *lpRect1;
        return TRUE;
    }
    *this = CRect(std::min(lpRect1->left, lpRect2->left), std::min(lpRect1->top, lpRect2->top),
        std::max(lpRect1->right, lpRect2->right), std::max(lpRect1->bottom, lpRect2->bottom));
    return TRUE;
}

// The edges of both rectangles are handed to QRegion as a QRect's own edges, which QRect counts
// as inclusive, and the result's edges are read back the same way. So the result is one unit
// larger than the exclusive-edge arithmetic of the rest of this class gives: with b covering the
// top half of a, the result's top is b's bottom + 1. Callers that recognise page layouts depend on
// exactly this result; keep it.
BOOL CRect::SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2)
{
    if (!lpRectSrc1 || !lpRectSrc2)
        return FALSE;
    QRect rect1;
    rect1.setCoords(lpRectSrc1->left, lpRectSrc1->top, lpRectSrc1->right, lpRectSrc1->bottom);
    QRect rect2;
    rect2.setCoords(lpRectSrc2->left, lpRectSrc2->top, lpRectSrc2->right, lpRectSrc2->bottom);
    const QRect remains = (QRegion(rect1) - QRegion(rect2)).boundingRect();
    if (remains.isNull())
        return FALSE;
    SetRect(remains.left(), remains.top(), remains.right(), remains.bottom());
    return TRUE;
}

} // namespace qm
