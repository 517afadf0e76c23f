// The painter's operations for symbols that span notes and may be cut at a line end: beams, the
// bars of two-note tremolos, slur and tie arcs, tuplet brackets and curves. Each call draws the
// segment on the current line, clipped to its visible x range (page units relative to the origin);
// heights are fine positions.
#include "layout/scorepainter.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/rgn.h"

#include <algorithm>
#include <initializer_list>

namespace qm {

namespace {

constexpr int kBarThickness = 187;
constexpr int kSmallBarThickness = 93;
constexpr int kBarDistance = 375;
constexpr int kSmallBarDistance = 187;
constexpr int kThinTremoloBar = 93;
constexpr int kThinFollowerBar = 46;
// One staff space upward in fine units.
constexpr int kFineSpace = 512;

} // namespace

CScorePainter::CSegmentClip::CSegmentClip(
    CScorePainter& painter, int nLeft, int nTop, int nRight, int nBottom)
    : m_painter(painter)
{
    CDC* pDC = painter.GetPaintDC();
    if (!pDC)
        return;
    const CPoint o = pDC->GetViewportOrg();
    CRgn region;
    region.CreateRectRgn(nLeft + o.x, nTop + o.y, nRight + o.x, nBottom + o.y);
    region.SetNullRegion(false);
    pDC->SelectClipRgn(&region);
}

CScorePainter::CSegmentClip::~CSegmentClip()
{
    m_painter.ClearClip();
}

void CScorePainter::DrawBarParallelogram(int nLength, int nRise, int nLeftX, int nDeviceClipStart,
    int nDeviceClipEnd, int nTopEdge, int nThickness)
{
    if (!m_pPaintDC || nDeviceClipStart >= nDeviceClipEnd || nLength <= 0)
        return;
    const int xL = DeviceX(nLeftX);
    const int xR = DeviceX(nLeftX + nLength);
    const int yTL = FinePositionToY(nTopEdge);
    const int yTR = FinePositionToY(nTopEdge + nRise);
    const int yBL = FinePositionToY(nTopEdge - nThickness);
    const int yBR = FinePositionToY(nTopEdge + nRise - nThickness);
    const int nTop = std::min({ yTL, yTR, yBL, yBR }) - 1;
    const int nBottom = std::max({ yTL, yTR, yBL, yBR }) + 1;
    const CSegmentClip clip(*this, nDeviceClipStart, nTop, nDeviceClipEnd, nBottom);
    // The thinner end gains a unit so both ends look equally thick after rounding.
    const int e1 = yBL - yTL > yBR - yTR ? 1 : 0;
    const int e2 = yBR - yTR > yBL - yTL ? 1 : 0;
    const POINT points[] = { { xL, yTL }, { xR, yTR }, { xR, yBR + e1 }, { xL, yBL + e2 } };
    m_pPaintDC->Polygon(points, 4);
}

void CScorePainter::DrawBeamBar(int nLength, int nRise, int nLeftX, int nClipStart, int nClipEnd,
    int nTopEdge, bool bThin, bool bTremoloFollower)
{
    if (!m_pPaintDC || nClipStart >= nClipEnd)
        return;
    int nStart = DeviceX(nClipStart);
    int nEnd = DeviceX(nClipEnd);
    int nThickness = bThin ? kSmallBarThickness : kBarThickness;
    if (bTremoloFollower) {
        // Further tremolo bars are thinner and shorter than the main bar by half a space each end.
        nThickness = bThin ? kThinFollowerBar : kThinTremoloBar;
        const int nInset = CurrentSpacing() / 2;
        nStart += nInset;
        nEnd -= nInset;
    }
    DrawBarParallelogram(nLength, nRise, nLeftX, nStart, nEnd, nTopEdge, nThickness);
}

void CScorePainter::DrawBeam(int nCount, int nLength, int nRise, int nLeftX, int nClipStart, int nClipEnd,
    int nFirstBar, bool bStackUpward, bool bSmall)
{
    const int nThickness = bSmall ? kSmallBarThickness : kBarThickness;
    const int nDistance = bSmall ? kSmallBarDistance : kBarDistance;
    for (int k = 0; k < nCount; ++k) {
        // Stacking upward, the given position is the first bar's bottom edge.
        const int nTop = bStackUpward ? nFirstBar + nThickness + k * nDistance : nFirstBar - k * nDistance;
        DrawBeamBar(nLength, nRise, nLeftX, nClipStart, nClipEnd, nTop, bSmall, false);
    }
}

void CScorePainter::DrawLongTremolo(int nStrokes, int nLength, int nRise, int nLeftX, int nClipStart,
    int nClipEnd, int nFirstY, bool bStackUpward)
{
    for (int i = 0; i < nStrokes; ++i) {
        const int nTop
            = bStackUpward ? nFirstY + kBarThickness + kBarDistance * i : nFirstY - kBarDistance * i;
        DrawBeamBar(nLength, nRise, nLeftX, nClipStart, nClipEnd, nTop, false, i > 0);
    }
}

void CScorePainter::DrawArc(const int* pPoints, int nClipStart, int nClipEnd)
{
    if (!m_pPaintDC || !pPoints || nClipStart >= nClipEnd)
        return;
    CPoint p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = CPoint(DeviceX(pPoints[2 * i]), FinePositionToY(pPoints[2 * i + 1]));
    const int nTop = std::min({ p[0].y, p[1].y, p[2].y, p[3].y }) - 5;
    const int nBottom = std::max({ p[0].y, p[1].y, p[2].y, p[3].y }) + 5;
    // The clip cuts the curve of the whole arc, so a piece at a line end continues the same arc.
    const CSegmentClip clip(*this, DeviceX(nClipStart), nTop, DeviceX(nClipEnd), nBottom);
    const int S = CurrentSpacing();
    DrawCurve(m_pPaintDC, p[0], p[1], p[2], p[3], S < 12 ? 1 : S / 6, true);
}

void CScorePainter::DrawTuplet(int nStartX, int nStartY, int nClipStart, int nClipEnd, int nEndX, int nEndY,
    const char* pszText, int nShape, bool bSmall, bool bFlip)
{
    if (!m_pPaintDC)
        return;
    const int B = DeviceX(nStartX);
    const int C = DeviceX(nEndX);
    const int t = FinePositionToY(nStartY);
    const int u = FinePositionToY(nEndY);
    int H = t - FinePositionToY(nStartY + kFineSpace);
    if (bSmall)
        H /= 2;
    const int S = CurrentSpacing();
    const bool bBelowMiddle = nStartY < kFineMiddleLine;
    const CSegmentClip clip(*this, DeviceX(nClipStart), 0, DeviceX(nClipEnd) + 1, StaffPositionToY(0));
    if (nShape == 0 || nShape == 1) {
        // The bracket's hooks point towards the notes.
        const int D = int(m_fScale * 45 / 100);
        const int F = bBelowMiddle ? t - H : t + H;
        const int E = bBelowMiddle ? u - H : u + H;
        const POINT points[] = { { B, F }, { B, t }, { C, u }, { C, E }, { C - D, E }, { C - D, u + D },
            { B + D, t + D }, { B + D, F } };
        m_pPaintDC->Polygon(points, 8);
    } else if (nShape == 2) {
        const int Q = (C - B) / 4;
        const int nBulge = bBelowMiddle ? S : -S;
        DrawCurve(m_pPaintDC, CPoint(B, t), CPoint(B + Q, t + nBulge), CPoint(C - Q, u + nBulge),
            CPoint(C, u), S < 10 ? 1 : S / 5, true);
    }
    if (pszText && *pszText) {
        BeginStaffDraw(bSmall ? S / 2 : S);
        const int x = (C + B) / 2;
        const int M = (t + u) / 2;
        const bool bCurve = nShape == 2;
        if (bFlip != bBelowMiddle)
            DrawTextCenteredTop(x, M + (bCurve ? S : S / 2), 8, CString(pszText));
        else
            DrawTextCentered(x, M - (bCurve && !bFlip ? S : S / 2), 8, CString(pszText));
    }
}

} // namespace qm
