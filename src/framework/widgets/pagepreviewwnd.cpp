/*
 * Draws a page as a white sheet centred in the control, with guide lines at its margins, and maps
 * control points back to page units. Painting and mapping both call FitPage on the current client
 * area, so they agree on where the sheet lies and no scale has to be stored or refreshed after a
 * resize.
 */
#include "framework/widgets/pagepreviewwnd.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/sysinfo.h"

#include <algorithm>

namespace qm {

int CPagePreviewWnd::SetPage(const CSize& size, const CRect& margins, int bShadow)
{
    m_pageSize = size;
    m_margins = margins;
    m_bShadow = bShadow;
    Invalidate();
    return 1;
}

CRect CPagePreviewWnd::ClientRect() const
{
    CRect client(0, 0, 0, 0);
    // Without a window the rectangle stays empty, so FitPage answers 0 and DeviceToPage gives (0,
    // 0).
    if (GetSafeHwnd())
        GetClientRect(&client);
    return client;
}

double CPagePreviewWnd::FitPage(const CRect& client, const CSize& page, CRect* pPageRect)
{
    // Keeps the divisions below from meeting a zero size; callers take scale 0 as "no page".
    if (page.cx <= 0 || page.cy <= 0 || client.Width() <= 0 || client.Height() <= 0) {
        *pPageRect = CRect(0, 0, 0, 0);
        return 0.0;
    }
    // The tighter direction decides. A 210 by 310 page in a 400 by 310 client gives min(1.9, 1) *
    // 0.95 = 0.95, a sheet of 199 by 294 and an offset of (100, 8).
    const double scale = std::min(double(client.Width()) / page.cx, double(client.Height()) / page.cy) * 0.95;
    const int width = int(page.cx * scale);
    const int height = int(page.cy * scale);
    *pPageRect = CRect(0, 0, width, height);
    pPageRect->OffsetRect((client.Width() - width) >> 1, (client.Height() - height) >> 1);
    return scale;
}

CPoint CPagePreviewWnd::DeviceToPage(const CPoint& point) const
{
    CRect page;
    const double scale = FitPage(ClientRect(), m_pageSize, &page);
    if (scale <= 0.0)
        return CPoint(0, 0);
    // The result is not limited to the page: with the sheet's left edge at 100 and scale 0.95, x =
    // 150 gives 52 and x = 90 gives -10.
    return CPoint(int((point.x - page.left) / scale), int((point.y - page.top) / scale));
}

void CPagePreviewWnd::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CRect page;
    const double scale = FitPage(ClientRect(), m_pageSize, &page);
    if (scale <= 0.0)
        return;
    // A margin wider than the sheet stops at the opposite edge, so no guide leaves the page.
    const int left = std::clamp(page.left + int(m_margins.left * scale), int(page.left), int(page.right));
    const int right = std::clamp(page.right - int(m_margins.right * scale), int(page.left), int(page.right));
    const int top = std::clamp(page.top + int(m_margins.top * scale), int(page.top), int(page.bottom));
    const int bottom
        = std::clamp(page.bottom - int(m_margins.bottom * scale), int(page.top), int(page.bottom));

    const COLORREF guide = GetSysColor(16);
    if (m_bShadow) {
        // Painted before the sheet, which then covers all but a strip of 4 pixels at the right and
        // bottom.
        CRect shadow = page;
        shadow.OffsetRect(4, 4);
        pDC->FillSolidRect(&shadow, guide);
    }
    CBrush white(RGB(255, 255, 255));
    CBrush* pOldBrush = pDC->SelectObject(&white);
    pDC->Rectangle(&page);
    // The old brush goes back before the white one is destroyed, so the DC is not left with a dead
    // object; the pen below follows the same rule.
    pDC->SelectObject(pOldBrush);

    CPen pen(PS_SOLID, 1, guide);
    CPen* pOldPen = pDC->SelectObject(&pen);
    pDC->MoveTo(left, page.top);
    pDC->LineTo(left, page.bottom);
    pDC->MoveTo(right, page.top);
    pDC->LineTo(right, page.bottom);
    pDC->MoveTo(page.left, top);
    pDC->LineTo(page.right, top);
    pDC->MoveTo(page.left, bottom);
    pDC->LineTo(page.right, bottom);
    pDC->SelectObject(pOldPen);
}

} // namespace qm
