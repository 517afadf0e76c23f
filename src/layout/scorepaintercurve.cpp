// The curved band of slurs, ties and curved tuplet brackets: a cubic Bézier walked by forward
// differences on the screen (thin at the ends, full thickness in the middle, drawn with lines only),
// and left to the device with a wide pen on a printer.
#include "layout/scorepainter.h"

#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

struct TBandEdges
{
    POINT a;
    POINT b;
};

int BandRound(double v)
{
    return int(std::floor(v + 0.5));
}

// Corrects one coordinate pair of the two edges so that their distance equals the rounded exact
// distance: the edge nearer the centre moves out when too close, the farther one in when too far.
void CorrectSpread(LONG& a, LONG& b, double exactA, double exactB, int centre)
{
    const int want = BandRound(std::fabs(exactA - exactB));
    const int have = std::abs(int(a - b));
    if (have == want)
        return;
    const bool bANearer = std::abs(int(a) - centre) <= std::abs(int(b) - centre);
    LONG& nearer = bANearer ? a : b;
    LONG& farther = bANearer ? b : a;
    if (have < want)
        nearer += nearer <= farther ? -1 : 1;
    else
        farther += farther < nearer ? 1 : -1;
}

void BandLine(CDC* pDC, const POINT& from, const POINT& to)
{
    pDC->MoveTo(from.x, from.y);
    pDC->LineTo(to.x, to.y);
}

// Fills the strip between two cross-sections with lines: stepping each edge towards the other in
// y, then in x, then the middle and the centre line.
void FillStrip(CDC* pDC, const TBandEdges& from, const TBandEdges& to, const POINT& c0, const POINT& c1)
{
    auto step = [](LONG v, LONG target, int n) {
        return v < target ? std::min(LONG(v + n), target) : std::max(LONG(v - n), target);
    };
    for (int axis = 0; axis < 2; ++axis) {
        const int spanFrom
            = axis == 0 ? std::abs(int(from.a.y - from.b.y)) : std::abs(int(from.a.x - from.b.x));
        const int spanTo = axis == 0 ? std::abs(int(to.a.y - to.b.y)) : std::abs(int(to.a.x - to.b.x));
        const int nSteps = (std::max(spanFrom, spanTo) + 1) / 2;
        for (int n = 0; n <= nSteps; ++n) {
            POINT a0 = from.a, a1 = to.a, b0 = from.b, b1 = to.b;
            if (axis == 0) {
                a0.y = step(from.a.y, from.b.y, n);
                a1.y = step(to.a.y, to.b.y, n);
                b0.y = step(from.b.y, from.a.y, n);
                b1.y = step(to.b.y, to.a.y, n);
            } else {
                a0.x = step(from.a.x, from.b.x, n);
                a1.x = step(to.a.x, to.b.x, n);
                b0.x = step(from.b.x, from.a.x, n);
                b1.x = step(to.b.x, to.a.x, n);
            }
            BandLine(pDC, a0, a1);
            BandLine(pDC, b0, b1);
        }
    }
    const POINT m0 { (from.a.x + from.b.x) / 2, (from.a.y + from.b.y) / 2 };
    const POINT m1 { (to.a.x + to.b.x) / 2, (to.a.y + to.b.y) / 2 };
    BandLine(pDC, m0, m1);
    BandLine(pDC, c0, c1);
}

} // namespace

void CScorePainter::DrawCurve(CDC* pDC, const CPoint& p0, const CPoint& p1, const CPoint& p2,
    const CPoint& p3, int nThickness, bool bFilled)
{
    if (!pDC || p0 == p3)
        return;
    const POINT points[4] = { p0, p1, p2, p3 };
    if (pDC->IsPrinting()) {
        LOGPEN logPen { PS_SOLID, { 0, 0 }, 0 };
        if (CPen* pCurrent = pDC->GetCurrentPen())
            pCurrent->GetLogPen(&logPen);
        logPen.lopnWidth.x = logPen.lopnWidth.y = nThickness;
        CPen pen(int(logPen.lopnStyle), nThickness, logPen.lopnColor);
        CPen* pOld = pDC->SelectObject(&pen);
        pDC->PolyBezier(points, 4);
        pDC->SelectObject(pOld);
        return;
    }
    if (nThickness <= 1) {
        pDC->PolyBezier(points, 4);
        return;
    }

    const double a = nThickness;
    const int N = CurveSampleCount(nThickness);
    const double n1 = N;
    const double n2 = n1 * n1;
    const double n3 = n2 * n1;
    const double c1x = 3.0 * (p1.x - p0.x), c1y = 3.0 * (p1.y - p0.y);
    const double c2x = 3.0 * (p0.x - 2.0 * p1.x + p2.x), c2y = 3.0 * (p0.y - 2.0 * p1.y + p2.y);
    const double c3x = double(p3.x) - 3.0 * p2.x + 3.0 * p1.x - p0.x;
    const double c3y = double(p3.y) - 3.0 * p2.y + 3.0 * p1.y - p0.y;
    double d1x = c1x / n1 + c2x / n2 + c3x / n3, d1y = c1y / n1 + c2y / n2 + c3y / n3;
    double d2x = 2.0 * c2x / n2 + 6.0 * c3x / n3, d2y = 2.0 * c2y / n2 + 6.0 * c3y / n3;
    const double d3x = 6.0 * c3x / n3, d3y = 6.0 * c3y / n3;

    double px = p0.x, py = p0.y; // exact sample point
    double offX = 0, offY = 0; // offset computed at the previous sample
    double rx = 0, ry = 0; // direction of the last emitted sample
    bool bHaveDirection = false;
    double lastThickness = a * 0.3125;
    POINT lastCentre { p0.x, p0.y };
    double lastExactY = p0.y;
    TBandEdges last { { p0.x, p0.y }, { p0.x, p0.y } };
    for (int k = 1; k <= N; ++k) {
        // Advance to sample k.
        const double dx = d1x, dy = d1y;
        px += d1x;
        py += d1y;
        d1x += d2x;
        d1y += d2y;
        d2x += d3x;
        d2y += d3y;
        const double L = std::sqrt(dx * dx + dy * dy);
        if (L < 0.0001)
            continue;
        const double tx = dx / L, ty = dy / L;
        const double u = std::max(double(N / 2 - std::abs(N / 2 - k)), n1 / 8) / (N / 2);
        const double v = std::min(u, 0.8) * a / 0.8;
        if (!bHaveDirection) {
            rx = tx;
            ry = ty;
            bHaveDirection = true;
        }
        const bool bLast = k >= N - 1;
        const double sx = k == N ? p3.x : px;
        const double sy = k == N ? p3.y : py;
        const bool bTurned = std::fabs(tx * ry - ty * rx) >= 0.03;
        const bool bThicker = std::fabs(v - lastThickness) >= 1;
        const int cx = BandRound(sx);
        const int cy = BandRound(sy + (lastCentre.y - lastExactY));
        const bool bMoved = std::abs(cx - int(lastCentre.x)) > 1 || std::abs(cy - int(lastCentre.y)) > 1;
        const double useOffX = offX, useOffY = offY;
        offX = ty * v / 2;
        offY = -tx * v / 2;
        if (!((bTurned || bLast || bThicker) && (bMoved || bLast)))
            continue;

        TBandEdges edges;
        if (k == N) {
            edges.a = edges.b = POINT { p3.x, p3.y };
        } else if (v <= 0.3) {
            edges.a = edges.b = POINT { cx, cy };
        } else {
            const double ax = cx + useOffX, ay = cy + useOffY;
            const double bx = cx - useOffX, by = cy - useOffY;
            edges.a = POINT { BandRound(ax), BandRound(ay) };
            edges.b = POINT { BandRound(bx), BandRound(by) };
            CorrectSpread(edges.a.x, edges.b.x, ax, bx, cx);
            CorrectSpread(edges.a.y, edges.b.y, ay, by, cy);
        }
        const POINT centre { cx, cy };
        if (bFilled) {
            FillStrip(pDC, last, edges, lastCentre, centre);
        } else {
            BandLine(pDC, last.a, edges.a);
            BandLine(pDC, last.b, edges.b);
        }
        if (k == N && !bFilled)
            BandLine(pDC, edges.b, edges.a);
        last = edges;
        lastCentre = centre;
        lastExactY = sy;
        rx = tx;
        ry = ty;
        lastThickness = v;
    }
}

} // namespace qm
