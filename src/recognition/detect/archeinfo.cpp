/*
 * Judges and reshapes the arcs and hairpins proposed by the curve detector, working from their
 * tips, core box and leg lines. A slur or tie goes through FalseArcRule and MergeInto, which may
 * rewrite the arc already kept; a hairpin is walked between its legs by WedgeWalk and placed
 * between staves by AssignStave. The limits of FalseArcRule and WedgeWalk scale with the stave's
 * mean hollow head width and beam thickness. The box rect is derived from the tips and inner, so
 * UpdateEndRect has to run after one of them changes.
 */
#include "recognition/detect/archeinfo.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

int ArcW(const TLocStaveParams& p)
{
    return p.nHollowHeadWidth.nMean;
}
int ArcB(const TLocStaveParams& p)
{
    return p.beamThickness.nMean;
}

double ArcRectArea(const CRect& r)
{
    return r.IsRectEmpty() ? 0.0 : double(r.Width()) * double(r.Height());
}

// The edge of the core nearer to (bNear) or farther from y; the bottom on a tie.
int ArcCoreEdge(const CRect& core, int y, bool bNear)
{
    const int dTop = std::abs(y - core.top);
    const int dBottom = std::abs(y - core.bottom);
    if (bNear)
        return dTop < dBottom ? core.top : core.bottom;
    return dTop > dBottom ? core.top : core.bottom;
}

} // namespace

int StaveTopAt(const TLocStaveParams& params, int x)
{
    if (!params.trace)
        return 0;
    const TStaffLineSample& first = params.trace->aSample[0];
    // The cast cuts toward zero: 200 at nX = 50 with a slope of 0.012 gives 200 + int(4.8) = 204
    // at column 450.
    return first.anY[0] + int((x - first.nX) * params.slope);
}

CArcheInfo::CArcheInfo(CRleImage* pImage_, CLocPage* pLocPage_)
    : pImage(pImage_)
    , pLocPage(pLocPage_)
{
}

// Extrapolates from the second point, also beyond the segment. For (0, 10, 80, 30) and x = 40 the
// slope is 0.25, so the result is 30 + int(0.25 * -40) = 20.
int CArcheInfo::LineY(const int (&line)[4], int x)
{
    const int x1 = line[0], y1 = line[1], x2 = line[2], y2 = line[3];
    if (x1 == x2)
        return y2;
    return y2 + int(double(y1 - y2) / double(x1 - x2) * double(x - x2));
}

bool CArcheInfo::UpdateEndRect()
{
    rect.left = start.x;
    rect.right = end.x;
    if (bDown) {
        rect.top = std::min(start.y, end.y);
        rect.bottom = inner.bottom;
    } else {
        rect.top = inner.top;
        rect.bottom = std::max(start.y, end.y);
    }
    return true;
}

double CArcheInfo::TailDensity(const CRect& box) const
{
    const long long area = (long long)box.Width() * box.Height();
    // An empty box counts as fully black. With one tail missing, the other therefore needs only
    // more than 80 % black for the average in HasDenseTails to exceed 0.9.
    if (area <= 0 || !pImage)
        return 1.0;
    const TRectXYWH r { box.left, box.top, box.Width(), box.Height() };
    return double(pImage->ColumnBlackCount(r, nullptr)) / double(area);
}

int CArcheInfo::FalseArcRule(const TLocStaveParams& params) const
{
    const int W = ArcW(params);
    const int B = ArcB(params);
    // 1. Long and flat.
    if (rect.Width() > 10 * W && rect.Height() <= 1.2 * B)
        return 1;
    // The horizontal lengths of the two tails; zero or less means the tip does not reach beyond
    // the core on that side.
    const int dl = inner.left - start.x;
    const int dr = end.x - inner.right;
    // 2. One flat tail.
    if (dl <= 0 || dr <= 0) {
        const CPoint& tip = dl <= 0 ? end : start;
        const int s = dl <= 0 ? dr : dl;
        if (s < 0)
            return 2;
        if (s > 0) {
            const double e = std::abs(tip.y - ArcCoreEdge(inner, tip.y, true));
            // The rise of the remaining tail over its length; a tail shorter than a head must be
            // steeper. With W = 16, a rise of 7 over 20 columns is 0.35 and fails below 0.4, and 7
            // over 10 is 0.7 and fails below 0.75.
            if ((s < W && e / s < 0.75) || e / s < 0.4)
                return 2;
        }
    }
    // 3, 4. A long tail at the far edge, right and left.
    if (dr > 2 * W && std::abs(end.y - ArcCoreEdge(inner, end.y, false)) < B)
        return 3;
    if (dl > 2 * W && std::abs(start.y - ArcCoreEdge(inner, start.y, false)) < B)
        return 4;
    // 5. Short tails on a wide core.
    const int span = end.x - start.x;
    if (inner.Width() > 3 * W && span - inner.Width() < W)
        return 5;
    // 6. A guitar item.
    if (pLocPage) {
        // A copy is passed, so inner keeps its value whatever the call does to the box.
        CRect core = inner;
        if (pLocPage->SnapToGuitarItem(core))
            return 6;
    }
    // 7. Long tails keep the arc.
    if (span - inner.Width() >= inner.Width())
        return 0;
    // 8. Tail density.
    return HasDenseTails() ? 8 : 0;
}

bool CArcheInfo::HasDenseTails() const
{
    const CRect leftBox(
        start.x, std::min(start.y, int(inner.top)), inner.left, std::max(start.y, int(inner.bottom)));
    const CRect rightBox(
        inner.right, std::min(end.y, int(inner.top)), end.x, std::max(end.y, int(inner.bottom)));
    return (TailDensity(leftBox) + TailDensity(rightBox)) * 0.5 > 0.9;
}

// Looks below the stave when the core reaches under its bottom line, otherwise above it. The core
// must clear the staves by a tenth of a line spacing; nStaff is written only when it does.
bool CArcheInfo::AssignStave(const TLocStaveParams& params, int s, int n)
{
    const CPoint c = inner.CenterPoint();
    const int H = params.staffHeight;
    const int d = int(0.1 * params.LineSpacing());
    const int top = StaveTopAt(params, c.x);
    const int bottom = top + H;
    const CLocStave* pNext = (pLocPage && s + 1 < n) ? pLocPage->GetStave(s + 1) : nullptr;
    const CLocStave* pPrev = (pLocPage && s > 0) ? pLocPage->GetStave(s - 1) : nullptr;
    if (bottom < inner.bottom) {
        const int g = bottom + d;
        if (s >= n - 1 || !pNext) {
            if (g < inner.top) {
                nStaff = s;
                return false;
            }
            return true;
        }
        const int t = StaveTopAt(pNext->Params(), c.x) - d;
        if (g < inner.top && inner.bottom < t) {
            // The nearer stave edge wins and a tie goes to the lower stave: with g = 200, t = 260
            // and a centre at 230, both distances are 30 and the result is s + 1.
            nStaff = std::abs(t - c.y) <= std::abs(g - c.y) ? s + 1 : s;
            return false;
        }
        return true;
    }
    const int t = top - d;
    if (s == 0 || !pPrev) {
        if (t <= inner.bottom)
            return true;
        nStaff = s;
        return false;
    }
    const int g = StaveTopAt(pPrev->Params(), c.x) + pPrev->Params().staffHeight + d;
    if (inner.top <= g || t <= inner.bottom)
        return true;
    nStaff = std::abs(t - c.y) <= std::abs(g - c.y) ? s : s - 1;
    return false;
}

bool CArcheInfo::MergeInto(CArcheInfo& K) const
{
    CRect I;
    if (!I.IntersectRect(&rect, &K.rect))
        return false;
    if (start == K.start || end == K.end)
        return true;
    if (std::abs(start.x - inner.left) < 2 || std::abs(end.x - inner.right) < 2)
        return true;
    // Here the kept arc is the one lacking a tail, while this one has both, so the whole record is
    // replaced.
    if (std::abs(K.start.x - K.inner.left) < 2 || std::abs(K.end.x - K.inner.right) < 2) {
        K = *this;
        return true;
    }
    if (bDown != K.bDown) {
        const double a = ArcRectArea(I);
        const double aK = ArcRectArea(K.rect);
        const double aN = ArcRectArea(rect);
        const double r1 = aK > 0 ? a / aK : 0.0;
        const double r2 = aN > 0 ? a / aN : 0.0;
        // The larger arc survives. An overlap of 300 on a kept area of 400 and a new one of 1000
        // gives 0.75 and 0.3, so the kept arc is replaced.
        if (std::max(r1, r2) > 0.5) {
            if (r1 > r2)
                K = *this;
            return true;
        }
    }
    const double h = K.inner.Height();
    // Two cores at about the same height with a small gap are pieces of one stroke. The kept arc
    // takes over the far core edge and tip of the new one, then needs its box rebuilt.
    if (std::abs(K.inner.CenterPoint().y - inner.CenterPoint().y) < 0.2 * h) {
        int g = inner.left - K.inner.right;
        if (g > 0 && g < 0.3 * h) {
            K.inner.right = inner.right;
            K.end = end;
            K.UpdateEndRect();
            return true;
        }
        g = K.inner.left - inner.right;
        if (g > 0 && g < 0.3 * h) {
            K.inner.left = inner.left;
            K.start = start;
            K.UpdateEndRect();
            return true;
        }
    }
    return false;
}

// Walks the midline from the open end toward the point where the legs meet. n counts black columns
// in a row, c the white columns since the last black one whose run leaks past a leg; either
// exceeding W fails the wedge.
bool CArcheInfo::WedgeWalk(const TLocStaveParams& params, bool bCrescendo) const
{
    if (!pImage)
        return false;
    const int W = ArcW(params);
    const double B = ArcB(params);
    const CRect& R = inner;
    if (R.right <= R.left)
        return false;
    // The upper and lower leg at column x.
    auto upper = [&](int x) { return bCrescendo ? FirstLineY(x) : SecondLineY(x); };
    auto lower = [&](int x) { return bCrescendo ? SecondLineY(x) : FirstLineY(x); };
    const int step = bCrescendo ? -1 : 1;
    int i = bCrescendo ? R.right : R.left;
    auto inside = [&](int x) { return bCrescendo ? x >= R.left : x <= R.right; };
    int n = 0, c = 0, sumN = 0, sumC = 0;
    bool opened = false;
    bool broke = false;
    for (; inside(i); i += step) {
        const int u = upper(i);
        const int l = lower(i);
        int y = (u + l) / 2;
        int endRun = 0;
        const bool black = pImage->GetRunInColumn(i, y, endRun) == 0 && endRun > y;
        // Near the point the legs' own ink fills the middle. Black there ends the walk instead of
        // counting as a disturbance, provided the wedge is wide and was seen open before.
        const bool close = opened && R.Width() > 3 * W && l - u <= B * 2.0 / 3.0;
        if (black) {
            if (close) {
                broke = true;
                break;
            }
            ++n;
            sumC += c;
            c = 0;
            if (n > W)
                return false;
        } else {
            sumN += n;
            n = 0;
            if (y >= u - B / 2.0 && endRun - 1 <= l + B / 2.0) {
                opened = true;
            } else if (++c > W) {
                return false;
            }
        }
    }
    const int walked = bCrescendo ? R.right - i : i - R.left;
    if (walked <= 0)
        return false;
    const double bad = double(sumN + sumC + c + n) / double(walked);
    // With 30 bad columns in 100 walked, the share of 0.30 passes for a crescendo and fails for a
    // decrescendo.
    if (bad > (bCrescendo ? 0.45 : 0.25))
        return false;
    if (broke) {
        while (inside(i) && lower(i) - upper(i) > 0)
            i += step;
    }
    // The part of the width left when the legs meet. A walk that ran to the end without a break
    // gives a slightly negative value and passes.
    const double rest = double(bCrescendo ? i - R.left : R.right - i) / double(R.right - R.left);
    return rest <= (bCrescendo ? 0.25 : 0.35);
}

bool CArcheInfo::CheckCrescendoWedge(const TLocStaveParams& params) const
{
    return WedgeWalk(params, true);
}

bool CArcheInfo::CheckDecrescendoWedge(const TLocStaveParams& params) const
{
    return WedgeWalk(params, false);
}

} // namespace qm
