// CRgn: a clip region as a list of rectangles (their union) or, with an empty list, one box. The
// null mark means "no clipping at all"; a device context uses it for its unclipped state. Only
// the union mode of CombineRgn is supported.
#pragma once

#include "framework/core/rect.h"
#include "framework/gdi/gdiobject.h"

#include <vector>

class QRegion;

namespace qm {

// Region kinds answered by GetRgnBox and CopyRgn.
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
// CombineRgn modes.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

class CRgn : public CGdiObject
{
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    CRgn(const CRgn& other);
    CRgn& operator=(const CRgn& other);

    // The box becomes the rectangle with ordered corners; the list is emptied; the null mark
    // stays as it was.
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    // Copies box and list (not the null mark): COMPLEXREGION or SIMPLEREGION. A null source sets
    // the null mark: NULLREGION.
    int CopyRgn(const CRgn* pRgnSrc);
    // RGN_OR only: the list becomes the rectangles (or box) of the first source followed by
    // those of the second. Answers 0; other modes and null sources change nothing.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    // The box, or the union of the listed rectangles: NULLREGION while the null mark is set,
    // else SIMPLEREGION or COMPLEXREGION; RGN_ERROR for a null rectangle.
    int GetRgnBox(LPRECT lpRect) const;
    // Each listed rectangle (or the box) becomes its intersection with the rectangle; clears the
    // null mark.
    void IntersectRect(const CRect& rect);

    bool IsNullRegion() const { return m_bNull; }
    void SetNullRegion(bool bNull) { m_bNull = bNull; }
    const std::vector<CRect>& GetRects() const { return m_rects; }
    const CRect& GetBox() const { return m_box; }
    // The clip area: the union of the rectangles, or the box.
    QRegion ToQRegion() const;

private:
    std::vector<CRect> m_rects;
    CRect m_box;
    bool m_bNull = true;
};

} // namespace qm
