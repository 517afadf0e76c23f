/*
 * Treats painters as device-context handles: one function selects a drawing object into the
 * context CDC::FromHandle finds, the other detaches such contexts and deletes the painter.
 */
#include "framework/winapi/gdifunctions.h"

#include "framework/gdi/bitmap.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"

#include <QPainter>

namespace qm {

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject)
{
    CDC* pDC = hdc ? CDC::FromHandle(hdc) : nullptr;
    if (!pDC || !hObject)
        return nullptr;
    // The handle is cast unchecked, so it must point to a CGdiObject; its run-time class then
    // picks the overload.
    auto* pObject = static_cast<CGdiObject*>(hObject);
    if (pObject->IsKindOf(RUNTIME_CLASS(CPen)))
        return pDC->SelectObject(static_cast<CPen*>(pObject));
    if (pObject->IsKindOf(RUNTIME_CLASS(CBrush)))
        return pDC->SelectObject(static_cast<CBrush*>(pObject));
    if (pObject->IsKindOf(RUNTIME_CLASS(CFont)))
        return pDC->SelectObject(static_cast<CFont*>(pObject));
    if (pObject->IsKindOf(RUNTIME_CLASS(CBitmap)))
        return pDC->SelectObject(static_cast<CBitmap*>(pObject));
    return nullptr;
}

// The loop ends only because Detach makes FromHandle stop finding that context.
BOOL DeleteDC(HDC hdc)
{
    if (!hdc)
        return TRUE;
    // Every context that holds the painter lets go of it first, so that none deletes it again.
    while (CDC* pDC = CDC::FromHandle(hdc))
        pDC->Detach();
    delete hdc;
    return TRUE;
}

} // namespace qm
