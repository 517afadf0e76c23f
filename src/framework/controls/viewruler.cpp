/*
 * Draws a page ruler and lets its markers be dragged along it. Points are handled as a pair,
 * across the band and along it, and small helpers swap the two so that the same drawing code
 * serves both orientations. A drag runs through HitTest, Drag and Drop, which share the dragged
 * ID; 0 means that no drag is on. Marker positions are kept in page units and converted with the
 * zoom, scroll position and page origin that the view reports at that moment, so nothing is drawn
 * or picked until a view is set.
 */
#include "framework/controls/viewruler.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/sysinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm {

namespace {

// Splits the band for hit testing: across coordinates 0 to 9 belong to the outer side, the rest to
// the inner side.
constexpr int kRulerHalfBand = 10;
// Labels are kept at least this many pixels apart; ComputeScale skips units until they are.
constexpr double kRulerMinLabelStep = 30.0;
constexpr COLORREF kRulerBlack = 0x000000;
constexpr COLORREF kRulerWhite = 0xFFFFFF;

// A rectangle across the band (a..b) and along it (from..to), in the ruler's orientation.
CRect BandRect(bool bVertical, int nAcrossFrom, int nAcrossTo, int nAlongFrom, int nAlongTo)
{
    return bVertical ? CRect(nAcrossFrom, nAlongFrom, nAcrossTo, nAlongTo)
                     : CRect(nAlongFrom, nAcrossFrom, nAlongTo, nAcrossTo);
}

CPoint BandPoint(bool bVertical, int nAcross, int nAlong)
{
    return bVertical ? CPoint(nAcross, nAlong) : CPoint(nAlong, nAcross);
}

void BandLine(CDC* pDC, bool bVertical, int nAcrossFrom, int nAlongFrom, int nAcrossTo, int nAlongTo)
{
    pDC->MoveTo(BandPoint(bVertical, nAcrossFrom, nAlongFrom));
    pDC->LineTo(BandPoint(bVertical, nAcrossTo, nAlongTo));
}

} // namespace

CViewRuler::CViewRuler(bool bVertical)
    : m_bVertical(bVertical)
{
}

void CViewRuler::AddMarker(int nPosition, int nId, bool bOuterSide, bool bSimple)
{
    // The colours are passed as fill, shadow, highlight, which is not the order of the fields in
    // TRulerMarker. All three are greens.
    AddColoredMarker(nPosition, nId, bOuterSide, bSimple, 0x00C400, 0x008000, 0x00FF00);
}

void CViewRuler::AddColoredMarker(int nPosition, int nId, bool bOuterSide, bool bSimple, COLORREF crFill,
    COLORREF crShadow, COLORREF crHighlight)
{
    TRulerMarker marker;
    marker.bOuterSide = bOuterSide;
    marker.bSimple = bSimple;
    marker.crFill = crFill;
    marker.crShadow = crShadow;
    marker.crHighlight = crHighlight;
    marker.nId = nId;
    // Keeps the rule that a position is never negative; Drag applies the same lower bound.
    marker.nPosition = std::max(nPosition, 0);
    m_markers.push_back(marker);
}

long long CViewRuler::ToScaledPixels(int nCoordinate) const
{
    const CPoint scroll = m_pView->GetRulerScrollPosition();
    const CPoint origin = m_pView->GetRulerPageOrigin();
    // Undoes the shift past the corner and the scrolling, then measures from the page origin.
    // Dividing the result by the zoom percentage gives page units: coordinate 170 with no scroll
    // and origin 50 gives 10000, which is 50 units at 200 percent. Widening to long long first
    // keeps the product from overflowing an int.
    return ((long long)nCoordinate - kViewRulerBand + (m_bVertical ? scroll.y : scroll.x)
               - (m_bVertical ? origin.y : origin.x))
        * 100;
}

void CViewRuler::HitTest(int x, int y)
{
    // Cleared before the early returns, so a failed test also ends an earlier choice.
    m_nDraggedId = 0;
    if (!m_pView)
        return;
    const double fZoom = m_pView->GetRulerZoomPercent();
    // Written as a negated comparison so that a NaN zoom is refused along with zero and negative
    // ones before the divisions below.
    if (!(fZoom > 0.0))
        return;
    const int nAlong = m_bVertical ? y : x;
    const bool bOuter = (m_bVertical ? x : y) < kRulerHalfBand;
    const long long e = ToScaledPixels(nAlong);
    // The reach comes from converting two points 5 pixels apart, so it shrinks as the zoom grows:
    // 5 units at 100 percent, about 2 at 200. The comparison is strict, so a reach of 5 accepts
    // distances up to 4.
    const int nPosition = int(double(e) / fZoom);
    // About five pixels at the current zoom, in page units.
    const int nReach = int(double(e + 500) / fZoom) - nPosition;
    // There is no break: of several markers in reach the last one wins, which is also the one Draw
    // paints on top.
    for (const TRulerMarker& marker : m_markers)
        if (marker.bOuterSide == bOuter && std::abs(marker.nPosition - nPosition) < nReach)
            m_nDraggedId = marker.nId;
}

void CViewRuler::Drag(int nCoordinate)
{
    if (!m_nDraggedId || !m_pView)
        return;
    const double fZoom = m_pView->GetRulerZoomPercent();
    if (!(fZoom > 0.0))
        return;
    const int nPosition = std::max(int(double(ToScaledPixels(nCoordinate)) / fZoom), 0);
    // Markers may share an ID, and those that do all move to the same position.
    for (TRulerMarker& marker : m_markers)
        if (marker.nId == m_nDraggedId)
            marker.nPosition = nPosition;
}

void CViewRuler::Drop()
{
    if (!m_nDraggedId)
        return;
    // Searches from the back to match HitTest, which also prefers the marker added last.
    const auto found = std::find_if(m_markers.rbegin(), m_markers.rend(),
        [this](const TRulerMarker& marker) { return marker.nId == m_nDraggedId; });
    // The drag is ended before the view is told, so the view's handler already sees no drag in
    // progress. The position is passed by value and stays valid even if the handler clears the
    // markers.
    const int nId = m_nDraggedId;
    m_nDraggedId = 0;
    if (found != m_markers.rend() && m_pView)
        m_pView->OnRulerMarkerDropped(nId, found->nPosition);
}

CViewRuler::TScale CViewRuler::ComputeScale(int nStart, int nLength, int nOrigin, double fUnit)
{
    TScale scale;
    if (!(fUnit > 0.0) || !std::isfinite(fUnit) || nLength <= 0)
        return scale;
    // Counts the whole units between two labels. A unit of 10 pixels needs ceil(30 / 10) = 3, so
    // labels stand 30 pixels apart; a unit of 40 gives 1, and each unit is labelled.
    const double k = std::max(1.0, std::ceil(kRulerMinLabelStep / fUnit));
    const double g = k * fUnit;
    const double f = g / 2.0;
    // Puts the first label less than one unit after the start, in step with the page origin. With
    // start 0, origin 50 and unit 40 it is 50 - 40 = 10, so the next label falls on the origin
    // itself.
    const double h = std::trunc(nStart + (nOrigin - std::trunc(nOrigin / fUnit) * fUnit));
    const double nEnd = double(nStart) + nLength;
    const double fDivisor = std::max(1.0, fUnit);
    // Runs half a step past the end because labels are drawn centred, so a number just outside can
    // still show its near half.
    for (double l = h; l < nEnd + f; l += g) {
        scale.labels.push_back(int(l));
        // The absolute distance makes the numbers count up on both sides of the origin: in the
        // example above the labels at 10, 50 and 90 read 1, 0 and 1.
        scale.labelValues.push_back(int(std::fabs(std::trunc(l) - nOrigin - nStart) / fDivisor));
    }
    // Minor ticks appear only when no unit is skipped. For labels at 10 and 50 the half tick is at
    // 30 and the quarter ticks at 20 and 40; starting before the first label also fills the
    // stretch in front of it.
    if (k == 1.0) {
        for (double t = h - f; t < nEnd; t += g)
            scale.halfTicks.push_back(int(t));
        for (double t = h - g / 4.0; t < nEnd; t += g) {
            scale.quarterTicks.push_back(int(t));
            if (t + f < nEnd)
                scale.quarterTicks.push_back(int(t + f));
        }
    }
    return scale;
}

void CViewRuler::DrawMarker(CDC* pDC, const TRulerMarker& marker, int nAt) const
{
    CPen black(PS_SOLID, 1, kRulerBlack);
    CPen* pOldPen = pDC->SelectObject(&black);
    // Only vertical rulers have the plain bar shape; a simple marker on a horizontal ruler takes
    // the coloured pointer below.
    if (marker.bSimple && m_bVertical) {
        CBrush face(GetSysColor(COLOR_BTNFACE));
        CBrush* pOldBrush = pDC->SelectObject(&face);
        // Three columns wide and ten pixels long, centred on the position.
        const CRect bar = marker.bOuterSide ? CRect(2, nAt - 5, 5, nAt + 5) : CRect(16, nAt - 5, 19, nAt + 5);
        pDC->Rectangle(bar);
        pDC->Rectangle(marker.bOuterSide ? CRect(0, nAt - 1, 7, nAt + 1) : CRect(13, nAt - 1, 18, nAt + 1));
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
        return;
    }
    // The pointer has its base near its own edge of the band and its tip near the middle: an outer
    // marker runs from 2 to 9, an inner one from 17 back to 10.
    const int nBase = marker.bOuterSide ? 2 : 17;
    const int nShoulder = marker.bOuterSide ? 4 : 15;
    const int nTip = marker.bOuterSide ? 9 : 10;
    const POINT points[5] = { BandPoint(m_bVertical, nBase, nAt - 5), BandPoint(m_bVertical, nBase, nAt + 5),
        BandPoint(m_bVertical, nShoulder, nAt + 5), BandPoint(m_bVertical, nTip, nAt),
        BandPoint(m_bVertical, nShoulder, nAt - 5) };
    CBrush fill(marker.crFill);
    CBrush* pOldBrush = pDC->SelectObject(&fill);
    pDC->Polygon(points, 5);
    // Moves the start of the highlight and shadow lines off the black base line, towards the
    // middle of the band.
    const int nInward = marker.bOuterSide ? 1 : -1;
    CPen highlight(PS_SOLID, 1, marker.crHighlight);
    pDC->SelectObject(&highlight);
    BandLine(pDC, m_bVertical, nBase + nInward, nAt - 4, nShoulder, nAt - 4);
    CPen shadow(PS_SOLID, 1, marker.crShadow);
    pDC->SelectObject(&shadow);
    BandLine(pDC, m_bVertical, nBase + nInward, nAt + 4, nShoulder, nAt + 4);
    // The old objects go back before the local pens and brush are destroyed, so the context is not
    // left holding a dead one.
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
}

void CViewRuler::Draw(CDC* pDC) const
{
    if (!pDC || !m_pView)
        return;
    const CRect client = m_pView->GetRulerClientRect();
    const COLORREF crFace = GetSysColor(COLOR_BTNFACE);
    const COLORREF crLight = GetSysColor(COLOR_3DLIGHT);
    const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
    const int nExtent = m_bVertical ? client.Height() : client.Width();
    pDC->FillSolidRect(BandRect(m_bVertical, 0, kViewRulerBand, 0, nExtent), crFace);
    CPen light(PS_SOLID, 1, crLight);
    CPen shadow(PS_SOLID, 1, crShadow);
    CPen* pOldPen = pDC->SelectObject(&light);
    BandLine(pDC, m_bVertical, 0, 0, 0, nExtent);
    pDC->SelectObject(&shadow);
    BandLine(pDC, m_bVertical, kViewRulerBand - 1, 0, kViewRulerBand - 1, nExtent);

    // Along the ruler everything is drawn beyond the corner.
    const CPoint oldOrigin
        = pDC->OffsetViewportOrg(m_bVertical ? 0 : kViewRulerBand, m_bVertical ? kViewRulerBand : 0);
    const CPoint scroll = m_pView->GetRulerScrollPosition();
    const CPoint origin = m_pView->GetRulerPageOrigin();
    const CSize size = m_pView->GetRulerPageSize();
    const double fZoom = m_pView->GetRulerZoomPercent();
    // Negative once the page start is scrolled out: origin 50 with scroll 80 gives -30. Markers
    // are drawn relative to this value, the reverse of ToScaledPixels.
    const int nPageStart = (m_bVertical ? origin.y - scroll.y : origin.x - scroll.x);
    const int nPageLength = int(double(m_bVertical ? size.cy : size.cx) * fZoom / 100.0);
    CPen black(PS_SOLID, 1, kRulerBlack);
    pDC->SelectObject(&black);
    CBrush white(kRulerWhite);
    CBrush* pOldBrush = pDC->SelectObject(&white);
    pDC->Rectangle(BandRect(m_bVertical, 3, 17, nPageStart, nPageStart + nPageLength));
    pDC->SelectObject(pOldBrush);

    // The corner's length is taken off because the shifted viewport already starts behind it.
    const TScale scale = ComputeScale(0, nExtent - kViewRulerBand, nPageStart, m_pView->GetRulerUnit());
    CFont font;
    // The angle is in tenths of a degree, so 900 turns the labels of a vertical ruler by 90
    // degrees.
    font.CreateFont(
        10, 0, m_bVertical ? 900 : 0, m_bVertical ? 900 : 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CFont* pOldFont = pDC->SelectObject(&font);
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    const UINT nOldAlign = pDC->SetTextAlign(TA_CENTER | TA_BASELINE);
    pDC->SetTextColor(kRulerBlack);
    for (std::size_t i = 0; i < scale.labels.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%i", scale.labelValues[i]);
        const CPoint at = BandPoint(m_bVertical, 13, scale.labels[i]);
        pDC->TextOut(at.x, at.y, CString(text));
    }
    for (int nTick : scale.halfTicks)
        BandLine(pDC, m_bVertical, 8, nTick, 12, nTick);
    for (int nTick : scale.quarterTicks)
        BandLine(pDC, m_bVertical, 9, nTick, 11, nTick);
    pDC->SetTextAlign(nOldAlign);
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldFont);

    for (const TRulerMarker& marker : m_markers)
        DrawMarker(pDC, marker, int(double(marker.nPosition) * fZoom / 100.0) + nPageStart);
    pDC->SetViewportOrg(oldOrigin);

    // The corner is painted last and with the viewport restored, so it covers whatever a scrolled
    // page, label or marker left there.
    pDC->FillSolidRect(CRect(0, 0, kViewRulerBand, kViewRulerBand), crFace);
    pDC->SelectObject(&light);
    BandLine(pDC, false, 0, 0, 0, kViewRulerBand);
    BandLine(pDC, true, 0, 0, 0, kViewRulerBand);
    pDC->SelectObject(&shadow);
    BandLine(pDC, false, 18, 0, 18, kViewRulerBand);
    BandLine(pDC, true, 18, 0, 18, kViewRulerBand);
    pDC->SelectObject(pOldPen);
}

} // namespace qm
