// The run dispatcher of the band scan and the two hairpin recognisers. A hairpin is found from a
// run of its upper leg: the leg is followed down to the point where both legs meet, the lower
// leg is followed from there, and the wedge between them must be confirmed by a walk.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kCrescendoCode = 16504;
constexpr int kDecrescendoCode = 16505;

double HairpinLength(const int (&line)[4])
{
    return std::hypot(double(line[2] - line[0]), double(line[3] - line[1]));
}

void HairpinSetLine(int (&line)[4], CPoint p, CPoint q)
{
    line[0] = p.x;
    line[1] = p.y;
    line[2] = q.x;
    line[3] = q.y;
}

} // namespace

// Tells whether a run is already explained by a staff line or by a kept arc. Both dispatchers ask
// this first, so such runs start no new search.
bool CCurveDetector::IsRunOnLineOrArc(const CRect& run) const
{
    const int r = run.top;
    const int c = (run.left + run.right) / 2;
    // A run on a staff line is no candidate: the band may reach a neighbour's lines as well.
    for (int n = m_nStave - 1; n <= m_nStave + 1; ++n) {
        const TLocStaveParams* pParams = StaveParams(n);
        // The current stave uses the trace held by the detector, while the neighbours' traces come
        // from their parameters and may be absent.
        const TStaffTrace* pTrace = n == m_nStave ? m_pTrace : (pParams ? pParams->trace : nullptr);
        if (!pTrace)
            continue;
        TStaffLineSample lines {};
        lines.nX = c;
        InterpolateStaffLines(lines, *pTrace);
        // For a value of 20 this gives (4 + 2) / 2 = 3 rows either side of the line.
        const int tolerance = (pTrace->nLineThickness / 5 + 2) / 2;
        for (int k = 0; k < std::min(int(lines.nLines), kMaxStaffLines); ++k)
            if (std::abs(lines.anY[k] - r) <= tolerance)
                return true;
    }
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        const CRect& kept = m_arcs[i]->rect;
        // The bounds are inclusive, so a run that only touches the rectangle of a kept arc counts
        // as part of it.
        if (r >= kept.top && r <= kept.bottom && run.left <= kept.right && kept.left <= run.right)
            return true;
    }
    return false;
}

namespace {

// A hairpin leg that stops moving sideways: a run whose edges stay within tol of where they
// settled for more than the limit's rows, or a narrow run that holds still, is a stem or a barline.
struct TLegStall
{
    int tol;
    double limit;
    int refLeft = 0;
    int refRight = 0;
    int stay = 0;

    // The next row's run [s, t) after the run [x, e): true when the leg stalls there.
    bool Stalls(int x, int e, int s, int t)
    {
        // Both edges must move by tol or more to count as progress. One edge that stays put is
        // enough to keep the row count going.
        if (std::abs(e - t) >= tol && std::abs(x - s) >= tol) {
            stay = 0;
        } else if (stay == 0) {
            refLeft = s;
            refRight = t;
            stay = 1;
        } else if (std::abs(refRight - t) >= tol && std::abs(refLeft - s) >= tol) {
            stay = 0;
        } else {
            ++stay;
            const bool still = std::abs(refRight - t) < tol && std::abs(refLeft - s) < tol;
            // With tol 4, a run three wide that stands still is refused on its second row, as 3 is
            // below 8. A wider one is given until stay exceeds the limit.
            if ((still && t - s < 2 * tol) || stay > limit)
                return true;
        }
        return false;
    }
};

} // namespace

bool CCurveDetector::DispatchShortRun(const CRect& run, bool bFromAbove)
{
    if (IsRunOnLineOrArc(run))
        return false;
    // The flag holds only while this one run is traced and is cleared before returning, so later
    // runs are not treated as short.
    m_bShortRun = true;
    TraceArcFromRun(run, bFromAbove);
    m_bShortRun = false;
    return true;
}

// Returns whether the run was examined, not whether anything was found. Hairpins are tried before
// arcs, and a run that gives a hairpin is not traced as an arc.
bool CCurveDetector::DispatchRun(const CRect& run, bool bFromAbove)
{
    if (IsRunOnLineOrArc(run))
        return false;
    const int r = run.top;
    const int c = (run.left + run.right) / 2;
    if (bFromAbove) {
        FindEnding(run);
        // Bracket tuplets are looked for only outside the staff, and only on the pass from above.
        if (m_bTuplets && (r < TopAt(c) || r > BottomAt(c)))
            FindBracketTuplet(run);
    }
    const CRect copy = run;
    if (!FindCrescendo(copy) && !FindDecrescendo(copy))
        TraceArcFromRun(copy, bFromAbove);
    return true;
}

// Follows a leg row by row towards the lower left, moving p to the left edge of the last row
// reached. It returns false on a stall or when no row was gained. After a stall p still holds the
// last good row, which the callers use.
bool CCurveDetector::FollowLeftEdgeDown(CPoint& p, CPoint q)
{
    const int tol = int(0.2 * W());
    const double stayLimit = 0.6 * B();
    const int height = m_pImage ? m_pImage->GetHeight() : 0;
    TRowScan rows(m_pImage);
    int x = p.x, e = q.x;
    int s = 0, t = 0;
    // Widens the start to the whole run in its row, so the first comparison uses the true edges.
    if (rows.RunAt(p.x, p.y, s, t) == 0 && t > s) {
        x = s;
        e = t;
    }
    TLegStall stall { tol, stayLimit };
    for (int y = p.y; y + 1 < height; ++y) {
        if (rows.RunAt(x, y + 1, s, t) != 0) {
            // No ink lies below the edge. A gap narrower than tol is stepped over to the run on
            // its right; a wider one ends the leg.
            if (t - x >= tol || t <= s)
                break;
            if (rows.RunAt(t, y + 1, s, t) != 0 || t <= s)
                break;
        } else {
            int gs = 0, ge = 0;
            // Joins one more piece on the left across a small break. With tol 4, a run from 40, a
            // gap over 37 to 39 and ink from 20 to 36 move the edge to 20.
            if (s > 0 && rows.RunAt(s - 1, y + 1, gs, ge) != 0 && ge - gs < tol && gs > 0) {
                int ls = 0, le = 0;
                if (rows.RunAt(gs - 1, y + 1, ls, le) == 0 && le > ls)
                    s = ls;
            }
        }
        if (stall.Stalls(x, e, s, t))
            return false;
        p = CPoint(s, y + 1);
        x = s;
        e = t;
    }
    return p.y != q.y;
}

// The mirror image of FollowLeftEdgeDown, towards the lower right. q.x is the exclusive end of the
// run, so the pixel looked at is one to its left, and the stall limit is slightly tighter.
bool CCurveDetector::FollowRightEdgeDown(CPoint p, CPoint& q)
{
    const int tol = int(0.2 * W());
    const int stayLimit = B() / 2;
    const int height = m_pImage ? m_pImage->GetHeight() : 0;
    const int width = m_pImage ? m_pImage->GetWidth() : 0;
    TRowScan rows(m_pImage);
    int x = p.x, e = q.x;
    int s = 0, t = 0;
    if (rows.RunAt(q.x - 1, q.y, s, t) == 0 && t > s) {
        x = s;
        e = t;
    }
    TLegStall stall { tol, double(stayLimit) };
    for (int y = q.y; y + 1 < height; ++y) {
        if (rows.RunAt(e - 1, y + 1, s, t) != 0) {
            if (e - s >= tol || s <= 0)
                break;
            if (rows.RunAt(s - 1, y + 1, s, t) != 0 || t <= s)
                break;
        } else if (t < width) {
            int gs = 0, ge = 0;
            if (rows.RunAt(t, y + 1, gs, ge) != 0 && ge - gs < tol && ge < width) {
                int rs = 0, re = 0;
                if (rows.RunAt(ge, y + 1, rs, re) == 0 && re > rs)
                    t = re;
            }
        }
        if (stall.Stalls(x, e, s, t))
            return false;
        q = CPoint(t, y + 1);
        x = s;
        e = t;
    }
    return q.y != p.y;
}

// Applies the size, stave and leg length conditions shared by both hairpins. Both leg lengths must
// be set beforehand, and inner and rect are overwritten even when it refuses.
bool CCurveDetector::AcceptHairpinBox(CArcheInfo& arc, const CRect& box, int w)
{
    const double sigma = m_pTrace ? m_pTrace->nLineThickness : 0;
    if (box.Width() < 2 * w || double(box.Height()) < 0.6 * sigma)
        return false;
    arc.inner = box;
    arc.rect = box;
    if (arc.AssignStave(m_params, m_nStave, m_nStaves))
        return false;
    const double d1 = arc.dFirstLength, d2 = arc.dSecondLength;
    // The legs may differ by 40 percent of the shorter one, or by w if that is more. Lengths 100
    // and 135 pass, since 35 is within 40.
    return std::abs(d1 - d2) <= std::max(0.4 * std::min(d1, d2), double(w));
}

// The run is taken as the open end of the upper leg, which falls to the left towards the tip. Here
// firstLine is the upper leg and secondLine the lower one.
bool CCurveDetector::FindCrescendo(const CRect& run)
{
    const int a = run.left, b = run.right, r = run.top;
    const int c = (a + b) / 2;
    const int w = W();
    if (!(r <= TopAt(c) || r >= BottomAt(c)))
        return false;
    CPoint e1(a, r);
    if (!FollowLeftEdgeDown(e1, CPoint(b, r)))
        return false;
    CArcheInfo arc(m_pImage, m_pLocPage);
    HairpinSetLine(arc.firstLine, e1, CPoint(b, r));
    arc.dFirstLength = HairpinLength(arc.firstLine);
    CRect box(e1.x, r, b, e1.y);
    if (box.Height() < 1 || box.Width() < 2 * w)
        return false;

    int u0 = 0, u1 = 0;
    // The ink column through the tip supplies the rows from which the lower leg may start.
    ColumnRunAt(e1.x, e1.y, u0, u1);
    bool kept = false;
    int lastQ = b;
    CPoint p2, q2;
    // Rows too far from the tip are passed over, not an end of the search: where a stem or a barline
    // stands through the tip the column run starts far above it, and ending at its first row would
    // never reach the rows where the second leg begins, losing the hairpin.
    // Rows too far from the tip are passed over, as for the crescendo.
    for (int i = u0; i < u1; ++i) {
        if (std::abs(e1.y - i) > 0.8 * B())
            continue;
        int s = 0, t = 0;
        if (RowRunAt(e1.x, i, s, t) != 0 || t <= s)
            continue;
        const CPoint legStart(e1.x, i);
        CPoint legEnd(t, i);
        const bool followed = FollowRightEdgeDown(legStart, legEnd);
        lastQ = legEnd.x;
        // Of all the starting rows, the one whose leg reaches furthest right wins.
        if (followed && legEnd.x - e1.x > 0 && (!kept || legEnd.x > q2.x)) {
            kept = true;
            p2 = legStart;
            q2 = legEnd;
        }
    }
    if (!kept) {
        // With no leg found from the tip's own ink, the legs may be parted by a gap there. This is
        // tried only if the ink ends right at the tip: for a tip in row 200, ink in row 201
        // already rules it out.
        if (u1 - e1.y >= 2 || box.Width() <= 3 * w)
            return false;
        const int y = e1.y + 2;
        int s = 0, t = 0;
        if (RowRunAt(e1.x, y, s, t) != 0 && (t <= s || RowRunAt(t, y, s, t) != 0 || t <= s))
            return false;
        // The lower leg has to begin within w columns of the tip, or it belongs to something else.
        if (s > e1.x + w)
            return false;
        p2 = CPoint(s, y);
        q2 = CPoint(lastQ, y);
        if (!FollowRightEdgeDown(p2, q2))
            return false;
    }
    HairpinSetLine(arc.secondLine, p2, q2);
    arc.dSecondLength = HairpinLength(arc.secondLine);

    // The box ends where the shorter leg ends, and its height is the opening between the two lines
    // at that column.
    box.right = std::min<int>(box.right, q2.x);
    box.bottom = arc.SecondLineY(box.right);
    box.top = arc.FirstLineY(box.right);
    if (!AcceptHairpinBox(arc, box, w))
        return false;
    if (!arc.CheckCrescendoWedge(m_params))
        return false;
    arc.nToolId = kCrescendoCode;
    AddArc(new CArcheInfo(arc));
    return true;
}

// Mirrors FindCrescendo with the tip on the right. The roles of the lines are swapped: secondLine
// is the upper leg and firstLine the lower, which is why the box takes its top from SecondLineY.
bool CCurveDetector::FindDecrescendo(const CRect& run)
{
    const int a = run.left, b = run.right, r = run.top;
    const int c = (a + b) / 2;
    const int w = W();
    if (!(r <= TopAt(c) || r >= BottomAt(c)))
        return false;
    CPoint e1(b, r);
    if (!FollowRightEdgeDown(CPoint(a, r), e1))
        return false;
    CArcheInfo arc(m_pImage, m_pLocPage);
    HairpinSetLine(arc.secondLine, CPoint(a, r), e1);
    arc.dSecondLength = HairpinLength(arc.secondLine);
    CRect box(a, r, e1.x, e1.y);
    if (box.Height() < 1 || box.Width() < 2 * w)
        return false;

    // The leg's last pixel column; e1.x is the exclusive end of its run.
    const int ex = e1.x - 1;
    int u0 = 0, u1 = 0;
    ColumnRunAt(ex, e1.y, u0, u1);
    bool kept = false;
    int lastP = a;
    CPoint p2, q2;
    for (int i = u0; i < u1; ++i) {
        if (std::abs(e1.y - i) > 0.8 * B())
            continue;
        int s = 0, t = 0;
        if (RowRunAt(ex, i, s, t) != 0 || t <= s)
            continue;
        CPoint legEnd(s, i);
        const CPoint legStart(e1.x, i);
        const bool followed = FollowLeftEdgeDown(legEnd, legStart);
        lastP = legEnd.x;
        // Here the leg that reaches furthest left wins.
        if (followed && e1.x - legEnd.x > 0 && (!kept || legEnd.x < p2.x)) {
            kept = true;
            p2 = legEnd;
            q2 = legStart;
        }
    }
    if (!kept) {
        // The same gap case as for the crescendo, but without a minimum width beyond 2 * w.
        if (u1 - e1.y >= 2)
            return false;
        const int y = e1.y + 2;
        int s = 0, t = 0;
        if (RowRunAt(ex, y, s, t) != 0 && (s <= 0 || RowRunAt(s - 1, y, s, t) != 0 || t <= s))
            return false;
        if (t < e1.x - w)
            return false;
        q2 = CPoint(t, y);
        p2 = CPoint(lastP, y);
        if (!FollowLeftEdgeDown(p2, q2))
            return false;
    }
    HairpinSetLine(arc.firstLine, p2, q2);
    arc.dFirstLength = HairpinLength(arc.firstLine);

    box.left = std::max<int>(box.left, p2.x);
    box.top = arc.SecondLineY(box.left);
    box.bottom = arc.FirstLineY(box.left);
    if (!AcceptHairpinBox(arc, box, w))
        return false;
    if (!arc.CheckDecrescendoWedge(m_params))
        return false;
    arc.nToolId = kDecrescendoCode;
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        const CArcheInfo& other = *m_arcs[i];
        // The same hairpin is already kept. Returning true without adding it also keeps
        // DispatchRun from tracing the run as an arc.
        if (other.rect == arc.rect && other.nToolId == arc.nToolId && other.nStaff == arc.nStaff)
            return true;
    }
    AddArc(new CArcheInfo(arc));
    return true;
}

// Picks the arc search by place and direction and returns 1 if an arc was found, otherwise 0. Rows
// exactly at TopAt or BottomAt count as inside here, while the hairpin tests accept them as
// outside.
int CCurveDetector::TraceArcFromRun(const CRect& run, bool bFromAbove)
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i)
        if (m_tuplets[i]->ContainsRect(run))
            return 0;
    const int r = run.top;
    const int c = (run.left + run.right) / 2;
    if (r >= TopAt(c) && r <= BottomAt(c)) {
        // SnapToClef gets a copy because it takes a rectangle it may change, and the run is still
        // needed below.
        CRect clef = run;
        if (m_pLocPage && m_pLocPage->SnapToClef(clef))
            return 0;
        return (bFromAbove ? FindUpBowArcInside(run) : FindDownBowArcInside(run)) ? 1 : 0;
    }
    const int width = run.Width();
    const int thick = int(0.8 * B());
    double crossed = 0.0;
    TColumnScan columns(m_pImage);
    for (int x = run.left; x < run.right && width > 0; ++x) {
        int y0 = 0, y1 = 0;
        // Counts the share of columns where the ink is too tall for a thin curve. In a run ten
        // wide, three such columns are tolerated and five end the search.
        if (columns.RunAt(x, r, y0, y1) == 0 && y1 - y0 > thick)
            crossed += 1.0 / width;
        if (crossed > 0.4)
            return 0;
    }
    return (bFromAbove ? FindUpBowArcOutside(run) : FindDownBowArcOutside(run)) ? 1 : 0;
}

} // namespace qm
