// CPagePreviewWnd: a static control that shows a page of a given size as a white sheet scaled to
// fit, with its margins as grey guide lines and optionally a drop shadow.
#pragma once

#include "framework/controls/static.h"
#include "framework/core/rect.h"

namespace qm {

class CPagePreviewWnd : public CStatic
{
public:
    CPagePreviewWnd() = default;

    // Stores the page size, margins (left, top, right, bottom widths in page units) and shadow
    // flag, and repaints. Answers 1.
    int SetPage(const CSize& size, const CRect& margins, int bShadow);
    // The page point under a point of the control.
    CPoint DeviceToPage(const CPoint& point) const;

    // The page fitted into the client rectangle: 95% of the largest scale that fits, centred.
    // Answers the scale; an empty page gives scale 0 and an empty rectangle.
    static double FitPage(const CRect& client, const CSize& page, CRect* pPageRect);

    void OnDraw(CDC* pDC) override;

    const CSize& GetPageSize() const { return m_pageSize; }
    const CRect& GetMargins() const { return m_margins; }
    int GetShadow() const { return m_bShadow; }

private:
    CRect ClientRect() const;

    CRect m_margins { 0, 0, 0, 0 };
    CSize m_pageSize { 0, 0 };
    int m_bShadow = 0;
};

} // namespace qm
