// CViewRuler: a 20-pixel ruler band along the top or the left edge of a scrolling page view. It
// shows a scale in the view's ruler unit, the page as a white strip and markers that the view's
// layout code places (margins, indents, staff positions); a marker dragged and dropped is reported
// back to the view. The view supplies its geometry through IRulerView.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <vector>

namespace qm {

class CDC;

constexpr int kViewRulerBand = 20;

// What a ruler needs of its view. Page origin and page size are in device pixels at the current
// zoom, relative to the scrolled content; the ruler unit is device pixels per unit (0 or less: no
// scale).
class IRulerView
{
public:
    virtual ~IRulerView() = default;
    virtual CRect GetRulerClientRect() const = 0;
    virtual CPoint GetRulerScrollPosition() const = 0;
    virtual CPoint GetRulerPageOrigin() const = 0;
    virtual CSize GetRulerPageSize() const = 0;
    // The zoom in percent of the page's own size.
    virtual double GetRulerZoomPercent() const = 0;
    virtual double GetRulerUnit() const = 0;
    virtual void OnRulerMarkerDropped(int nId, int nPosition) = 0;
};

struct TRulerMarker
{
    bool bOuterSide = false;
    bool bSimple = false;
    COLORREF crHighlight = 0x00FF00;
    COLORREF crShadow = 0x008000;
    COLORREF crFill = 0x00C400;
    int nId = 0;
    int nPosition = 0; // page units at 100 %, never negative
};

class CViewRuler
{
public:
    explicit CViewRuler(bool bVertical);

    void SetView(IRulerView* pView) { m_pView = pView; }
    bool IsVertical() const { return m_bVertical; }
    void AddMarker(int nPosition, int nId, bool bOuterSide, bool bSimple);
    void AddColoredMarker(int nPosition, int nId, bool bOuterSide, bool bSimple, COLORREF crFill,
        COLORREF crShadow, COLORREF crHighlight);
    void ClearMarkers() { m_markers.clear(); }
    const std::vector<TRulerMarker>& GetMarkers() const { return m_markers; }

    void Draw(CDC* pDC) const;
    // Chooses the marker under the client point as the dragged one (0 when none).
    void HitTest(int x, int y);
    // Moves the dragged markers to the client coordinate along the ruler.
    void Drag(int nCoordinate);
    // Reports the last dragged marker's position to the view and ends the drag.
    void Drop();
    int GetDraggedId() const { return m_nDraggedId; }

    // Where the labels of the scale go for a band from nStart to nStart + nLength, page origin
    // nOrigin and unit fUnit (pixels): the label positions and, when every unit is labelled, the
    // minor tick positions. No unit, no scale.
    struct TScale
    {
        std::vector<int> labels;
        std::vector<int> labelValues;
        std::vector<int> halfTicks; // mid-way between labels, the longer minor marks
        std::vector<int> quarterTicks;
    };
    static TScale ComputeScale(int nStart, int nLength, int nOrigin, double fUnit);

private:
    // A client coordinate along the ruler as page pixels times 100 (page units times the zoom).
    long long ToScaledPixels(int nCoordinate) const;
    void DrawMarker(CDC* pDC, const TRulerMarker& marker, int nAt) const;

    IRulerView* m_pView = nullptr;
    std::vector<TRulerMarker> m_markers;
    bool m_bVertical;
    int m_nDraggedId = 0;
};

// The score view's name for its rulers.
using CScoreRuler = CViewRuler;

} // namespace qm
