// Slurs and ties read from the crest (or trough) run of their curve: the tips are traced, refined
// at the note heads, checked and merged with the arcs already kept.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pedallinetest.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

constexpr int kTie = 16414;
constexpr int kSlur = 16436;
// Hairpins share the arc list with slurs and ties, so the merging loops filter with this to keep a
// curve from being merged into a wedge.
bool IsSlurOrTie(const CArcheInfo& arc)
{
    return arc.nToolId == kTie || arc.nToolId == kSlur;
}

CPoint ArcHeadCentre(const CRect& head)
{
    // The box's right and bottom are exclusive, hence the - 1: a head from 10 to 20 covers pixels
    // 10 to 19 and gets the centre (20 + 9) / 2 = 14.
    return CPoint((2 * head.left + head.Width() - 1) / 2, (2 * head.top + head.Height() - 1) / 2);
}

long long ArcSquaredDistance(CPoint a, CPoint b)
{
    // Widened before multiplying so that the products do not overflow int. Callers compare the
    // result with squared limits.
    return (long long)(a.x - b.x) * (a.x - b.x) + (long long)(a.y - b.y) * (a.y - b.y);
}

// Half-open intervals [a0, a1) and [b0, b1) overlap.
bool ArcSpansMeet(int a0, int a1, int b0, int b1)
{
    return a0 < b1 && b0 < a1;
}

} // namespace

// Follows the outline down from both ends of the crest run. The right start is run.right - 1
// because right is exclusive; if either trace fails, nothing is built.
bool CCurveDetector::FindUpBowArcOutside(const CRect& run)
{
    const CPoint pl(run.left, run.top);
    const CPoint pr(run.right - 1, run.top);
    CPoint left = pl;
    CPoint right = pr;
    if (!TraceLeftEdgeDown(pl, left, 1) || !TraceRightEdgeDown(pr, right, 1))
        return false;
    return FinishArcOutside(run, false, left, right);
}

bool CCurveDetector::FindDownBowArcOutside(const CRect& run)
{
    const CPoint pl(run.left, run.top);
    const CPoint pr(run.right - 1, run.top);
    CPoint left = pl;
    CPoint right = pr;
    if (!TraceLeftEdgeUp(pl, left, 1) || !TraceRightEdgeUp(pr, right, 1))
        return false;
    return FinishArcOutside(run, true, left, right);
}

// Shared end of both outside searches. Tips are settled first, then cheap depth and width tests
// run, and only then is the arc built and compared with pedals, symbols, kept arcs and tuplets,
// some of which change page or detector state.
bool CCurveDetector::FinishArcOutside(const CRect& run, bool bDown, CPoint left, CPoint right)
{
    const int row = run.top;
    const CPoint pl(run.left, row);
    const CPoint pr(run.right - 1, row);
    // A tip that did not get outside the run falls back to the run's end, so an arc never starts
    // narrower than its crest before the refinement.
    if (left.x >= pl.x)
        left = pl;
    if (right.x <= pr.x)
        right = pr;
    RefineArcTips(TRectXYWH { run.left, row, run.Width(), 1 }, left, right, !bDown);
    // Depths of the tips, counted positive in the direction away from the bow, so one set of
    // limits serves both bows.
    const int dl = bDown ? row - left.y : left.y - row;
    const int dr = bDown ? row - right.y : right.y - row;
    // One deep tip is enough. With B = 10 the limit is 6: depths of 5 and 4 are too flat, 7 and 0
    // go on.
    if (std::max(dl, dr) < 0.6 * B()) {
        if (!bDown)
            return false;
        // Too flat for a curve: perhaps a long pedal line below the staff.
        CRect q(run.left, std::min(left.y, right.y), run.right - 1, std::max(left.y, right.y));
        // The box is grown upward to a height of S and then moved down if it leaves the page. With
        // S = 20, rows 10 to 12 become -8 to 12 and finally 0 to 20.
        if (q.Height() < S())
            q.top = q.bottom - S();
        if (q.top < 0) {
            q.bottom -= q.top;
            q.top = 0;
        }
        return TakeAsLongPedal(q, m_nStave);
    }
    const int pageWidth = m_pImage ? m_pImage->GetWidth() : 0;
    // A curve spanning more than half the page needs both tips at least B deep, which a long line
    // bent at one end does not reach.
    if (right.x - left.x > pageWidth / 2 && std::min(dl, dr) < B())
        return false;
    // The tips must add at least m_nMinArcGap columns to the run. A run from 100 to 160 with tips
    // at 90 and 170 adds 80 - 59 = 21.
    if ((right.x - left.x) - (run.Width() - 1) < m_nMinArcGap)
        return false;
    const CRect core = GetArcCore(run, !bDown);
    CArcheInfo arc(m_pImage, m_pLocPage);
    arc.inner = core;
    // Tips at nearly the same height make a tie, otherwise a slur. The heads themselves are not
    // consulted.
    arc.nToolId = std::abs(left.y - right.y) < B() ? kTie : kSlur;
    arc.bDown = bDown;
    arc.start = left;
    arc.end = right;
    arc.UpdateEndRect();
    arc.nStaff = ChooseArcStave(m_nStave, bDown ? 1 : -1, core.left, core.CenterPoint().y);
    // TakeAsLongPedal has by now stored the line as a pedal or found one there, so no arc is added
    // for it.
    if (bDown && TakeAsLongPedal(arc.rect, arc.nStaff))
        return false;
    if (m_bShortRun && !TipNearLocatedHead(arc))
        return false;
    const int rule = arc.FalseArcRule(m_params);
    // The order matters: MergeWithKeptArcs can rewrite a kept arc, so outlines of located symbols
    // are dropped before it. Rule 1, long and flat, is forgiven when the arc joins two heads at
    // the same position, as a long tie does.
    if (LiesInLocatedSymbol(arc) || MergeWithKeptArcs(arc)
        || (rule != 0 && !(rule == 1 && TiesEqualHeads(arc))) || IsThickShortArc(arc))
        return false;
    // Comes last because it may append a tuplet; only a curve that passed every other test may
    // turn into one.
    if (m_bTuplets && TakeArcAsTuplet(arc))
        return false;
    AddArc(new CArcheInfo(arc));
    return true;
}

// Takes a single bridging step and accepts its end only where the row run is narrower than a head.
// On failure tip keeps the value the trace had reached.
bool CCurveDetector::ProbeStep(int nKind, CPoint p, CPoint& tip, CPoint p0, int flag) const
{
    CPoint end;
    int rs = 0, re = 0;
    if (!BridgeStep(nKind, p, p0, flag, end) || RowRunAt(end.x, end.y, rs, re) != 0 || re - rs >= W())
        return false;
    tip = end;
    return true;
}

// Follows a tip row by row. nKind is 0 left down, 1 left up, 2 right down, 3 right up. ps and pe
// hold the previous row's run, ks and ke the run where a steady stretch began, and j the length of
// that stretch. If the starting pixel has no run, tip is left untouched.
void CCurveDetector::TraceTipInside(int nKind, CPoint p0, CPoint& tip) const
{
    const bool bLeft = nKind < 2;
    const bool bDown = nKind == 0 || nKind == 2;
    const int dy = bDown ? 1 : -1;
    int s = 0, e = 0;
    if (RowRunAt(p0.x, p0.y, s, e) != 0 || e <= s)
        return;
    int ps = s, pe = e;
    int ks = -1, ke = -1;
    int j = 0;
    int r = p0.y;
    for (;;) {
        // A run that suddenly widens to more than double has met other ink. Kind 3 already reacts
        // at exactly double.
        const bool doubled = nKind == 3 ? e - s >= 2 * (pe - ps) : e - s > 2 * (pe - ps);
        CPoint beyond;
        if (doubled && CrossStaffLine(nKind, CPoint(bLeft ? ps : pe - 1, r), beyond)
            && RowRunAt(beyond.x, beyond.y, s, e) == 0 && e > s) {
            // A staff line crossed by the stroke: the trace goes on beyond it.
            tip = beyond;
            // The steady stretch is forgotten after a crossing, as the rows before the staff line
            // say nothing about the stroke beyond it.
            ps = s;
            pe = e;
            ks = ke = -1;
            j = 0;
            r = beyond.y + dy;
            if (RowRunAt(bLeft ? ps : pe - 1, r, s, e) != 0 || e <= s)
                return;
            continue;
        }
        if (doubled) {
            // The probe: a bridge step without tracing on.
            using TProbe = bool (CCurveDetector::*)(CPoint, CPoint&, CPoint, int) const;
            static constexpr TProbe kProbes[4]
                = { &CCurveDetector::ProbeLeftDown, &CCurveDetector::ProbeLeftUp,
                      &CCurveDetector::ProbeRightDown, &CCurveDetector::ProbeRightUp };
            (this->*kProbes[nKind & 3])(CPoint(ps, r - dy), tip, p0, 1);
            return;
        }
        if (std::abs(pe - e) < 2 || std::abs(ps - s) < 2) {
            if (std::abs(ke - e) < 2 || std::abs(ks - s) < 2) {
                // An edge that stands still for more than B / 2 rows belongs to something upright,
                // so the tip goes back to about where that began. With B = 10 and steady rows from
                // 50 on, j reaches 6 at row 55, and kinds 0 and 2 return to row 55 - 6 = 49.
                if (++j > B() / 2) {
                    switch (nKind) {
                    case 0:
                        tip = CPoint(ks, r - j);
                        break;
                    case 2:
                        tip = CPoint(ke - 1, r - j);
                        break;
                    case 1:
                        tip = CPoint(tip.x, r + j + 1);
                        break;
                    default:
                        tip = CPoint(ke - 1, r + j + 1);
                        break;
                    }
                    return;
                }
            } else {
                ks = ps;
                ke = pe;
                j = 1;
            }
        }
        tip = CPoint(bLeft ? s : e - 1, r);
        ps = s;
        pe = e;
        r += dy;
        // The next row is probed at the outer end of the present run, so the trace goes on only
        // while the ink continues under or beyond that end.
        if (RowRunAt(bLeft ? ps : pe - 1, r, s, e) != 0 || e <= s)
            return;
    }
}

// The search for curves among the staff lines. It works like FinishArcOutside but first rejects
// runs over thick ink, takes the current stave as it is, tries neither pedals nor tuplets, and
// uses the merging and shape tests made for inside arcs.
bool CCurveDetector::FindArcInside(const CRect& run, bool bDown)
{
    if (!HasFewThickColumns(run))
        return false;
    const int row = run.top;
    const CPoint pl(run.left, row);
    const CPoint pr(run.right - 1, row);
    CPoint left = pl;
    CPoint right = pr;
    TraceTipInside(bDown ? 1 : 0, pl, left);
    TraceTipInside(bDown ? 3 : 2, pr, right);
    if (left.x >= pl.x)
        left = pl;
    if (right.x <= pr.x)
        right = pr;
    RefineArcTips(TRectXYWH { run.left, row, run.Width(), 1 }, left, right, !bDown);
    const int dl = bDown ? row - left.y : left.y - row;
    const int dr = bDown ? row - right.y : right.y - row;
    if (std::max(dl, dr) < 0.6 * B())
        return false;
    const int pageWidth = m_pImage ? m_pImage->GetWidth() : 0;
    if (right.x - left.x > pageWidth / 2 && std::min(dl, dr) < B())
        return false;
    if ((right.x - left.x) - (run.Width() - 1) < m_nMinArcGap)
        return false;
    CArcheInfo arc(m_pImage, m_pLocPage);
    arc.inner = GetArcCore(run, !bDown);
    arc.nToolId = std::abs(left.y - right.y) < B() ? kTie : kSlur;
    arc.bDown = bDown;
    arc.start = left;
    arc.end = right;
    arc.UpdateEndRect();
    arc.nStaff = m_nStave;
    if (m_bShortRun && !TipNearLocatedHead(arc))
        return false;
    // The merge comes before the shape test, so a fragment can still extend a kept arc even if it
    // would fail as an arc of its own.
    if (LiesInLocatedSymbol(arc) || MergeInsideArc(arc) || IsFalseInsideArc(arc))
        return false;
    AddArc(new CArcheInfo(arc));
    return true;
}

bool CCurveDetector::LiesInLocatedSymbol(const CArcheInfo& arc) const
{
    if (!m_pLocPage)
        return false;
    // A pixel of slack for the tips, which the tracers leave on the symbol's outline.
    auto holds = [&arc](CRect box) {
        box.InflateRect(1, 1);
        // The right tip is itself a pixel column while box.right is exclusive, hence the strict
        // comparison there.
        return arc.rect.left >= box.left && arc.rect.right < box.right && arc.rect.top >= box.top
            && arc.rect.bottom <= box.bottom;
    };
    // The clefs as they are hidden from later passes: a curl reaching beyond the box included.
    std::vector<CRect> clefs;
    m_pLocPage->m_mgrClef.AddRectsTo(clefs);
    for (const CRect& clef : clefs)
        if (holds(clef))
            return true;
    // A head's rim also when the head's box, as located, is narrower than its ring: an arc no
    // wider than one and a half heads whose middle lies on the head joins no two heads.
    const CPoint middle((arc.start.x + arc.end.x) / 2, (arc.rect.top + arc.rect.bottom) / 2);
    const int width = arc.end.x - arc.start.x + 1;
    auto rims = [&](const CRect& head) {
        // Integer form of width <= 1.5 heads: for a head 20 wide, arcs up to 30 columns qualify.
        return 2 * width <= 3 * head.Width() && middle.x >= head.left && middle.x < head.right
            && middle.y >= head.top && middle.y < head.bottom;
    };
    // Heads on all staves are compared, not just those of the arc's stave, because the stave
    // choice may differ from the head's.
    for (int k = 0; k < m_pLocPage->GetStaveCount(); ++k) {
        CLocStave* pStave = m_pLocPage->GetStave(k);
        for (int i = 0; pStave && i < pStave->GetStemCount(); ++i) {
            const CLocStem& stem = pStave->GetStem(i);
            for (int j = 0; j < stem.GetNoteCount(); ++j)
                if (holds(stem.GetNote(j).head) || rims(stem.GetNote(j).head))
                    return true;
        }
    }
    return false;
}

// Lets a long flat arc through when it really connects two notes: the nearest heads to its tips
// must be different, share a staff position and lie side by side without overlapping.
bool CCurveDetector::TiesEqualHeads(const CArcheInfo& arc) const
{
    CLocStave* pStave = m_pLocPage ? m_pLocPage->GetStave(arc.nStaff) : nullptr;
    if (!pStave)
        return false;
    // The nearest head to each tip, within two spacings of its centre.
    const long long limit = 8LL * S() * S();
    const TLocNote* pNearest[2] = { nullptr, nullptr };
    long long best[2] = { limit + 1, limit + 1 };
    for (int i = 0; i < pStave->GetStemCount(); ++i) {
        const CLocStem& stem = pStave->GetStem(i);
        for (int j = 0; j < stem.GetNoteCount(); ++j) {
            const TLocNote& note = stem.GetNote(j);
            const CPoint centre = ArcHeadCentre(note.head);
            for (int t = 0; t < 2; ++t) {
                const long long d = ArcSquaredDistance(centre, t == 0 ? arc.start : arc.end);
                if (d < best[t]) {
                    best[t] = d;
                    pNearest[t] = &note;
                }
            }
        }
    }
    return pNearest[0] && pNearest[1] && pNearest[0] != pNearest[1]
        && pNearest[0]->nPosition == pNearest[1]->nPosition
        && pNearest[0]->head.right <= pNearest[1]->head.left;
}

// The extra demand on arcs from short runs: some head of the current or the arc's stave must have
// its centre within two spacings of a tip.
bool CCurveDetector::TipNearLocatedHead(const CArcheInfo& arc) const
{
    if (!m_pLocPage)
        return false;
    // A tip inside a head's box is the head's own rim.
    const long long limit = 4LL * S() * S();
    bool bNear = false;
    for (const int k : { m_nStave, int(arc.nStaff) }) {
        CLocStave* pStave = m_pLocPage->GetStave(k);
        for (int i = 0; pStave && i < pStave->GetStemCount(); ++i) {
            const CLocStem& stem = pStave->GetStem(i);
            for (int j = 0; j < stem.GetNoteCount(); ++j) {
                const CRect& head = stem.GetNote(j).head;
                // One tip inside a head rejects the arc even if another head was already near, so
                // the loop cannot stop at the first near head.
                if (head.PtInRect(arc.start) || head.PtInRect(arc.end))
                    return false;
                const CPoint centre = ArcHeadCentre(head);
                bNear = bNear || ArcSquaredDistance(centre, arc.start) <= limit
                    || ArcSquaredDistance(centre, arc.end) <= limit;
            }
        }
    }
    return bNear;
}

// Gives the crest run its height. The first column from each side thinner than B tells how far the
// stroke reaches, and the farther of the two wins; thicker columns, as where a stem crosses, are
// passed over. Thin columns ending at 106 and 104 below row 100 give a bottom of 106. Without a
// thin column the core keeps zero height.
CRect CCurveDetector::GetArcCore(const CRect& run, bool bFromAbove) const
{
    CRect core(run.left, run.top, run.right, run.top);
    const int y0 = run.top;
    auto thin = [&](int x, int& s, int& e) { return ColumnRunAt(x, y0, s, e) == 0 && e - s < B(); };
    for (int x = run.left; x < run.right; ++x) {
        int s = 0, e = 0;
        if (thin(x, s, e)) {
            if (bFromAbove)
                core.bottom = e;
            else
                core.top = s;
            break;
        }
    }
    for (int x = run.right - 1; x >= run.left; --x) {
        int s = 0, e = 0;
        if (thin(x, s, e)) {
            if (bFromAbove)
                core.bottom = std::max(int(core.bottom), e);
            else
                core.top = std::min(int(core.top), s);
            break;
        }
    }
    return core;
}

// Adds 1 / width for each column thicker than 0.8 B and gives up above 0.4: among 50 columns, 22
// thick ones make 0.44 and fail. An empty run passes.
bool CCurveDetector::HasFewThickColumns(const CRect& run) const
{
    const int width = run.Width();
    if (width <= 0)
        return true;
    const int thick = int(0.8 * B());
    double sum = 0.0;
    TColumnScan columns(m_pImage);
    for (int x = run.left; x < run.right; ++x) {
        int s = 0, e = 0;
        if (columns.RunAt(x, run.bottom, s, e) == 0 && e - s > thick) {
            sum += 1.0 / width;
            if (sum > 0.4)
                return false;
        }
    }
    return true;
}

// Moves an arc lying between two staves to the neighbour it more likely belongs to: one bowing
// down goes with the stave above, one bowing up with the stave below.
int CCurveDetector::ChooseArcStave(int s, int side, int x, int y) const
{
    const int n = m_pLocPage ? m_pLocPage->GetStaveCount() : 0;
    const TLocStaveParams* pS = StaveParams(s);
    if (pS) {
        const int top = StaveTopAt(*pS, x);
        const int bottom = top + pS->staffHeight;
        const TLocStaveParams* pPrev = s > 0 ? StaveParams(s - 1) : nullptr;
        const TLocStaveParams* pNext = s < n - 1 ? StaveParams(s + 1) : nullptr;
        if (s > 0 && side > 0 && y < top) {
            // The distance to the neighbour counts only a quarter. With the upper stave ending at
            // 100 and this one starting at 200, y = 150 gives 12 < 50 and moves up, while y = 185
            // gives 21 against 15 and stays.
            if (pPrev && (y - (StaveTopAt(*pPrev, x) + pPrev->staffHeight)) / 4 < top - y)
                --s;
        } else if (s < n - 1 && side < 0 && y > bottom) {
            if (pNext && (StaveTopAt(*pNext, x) - y) / 4 < y - bottom)
                ++s;
        }
    }
    // The result is kept within 0 to n - 1, and is 0 when the page has no staves.
    s = std::max(s, 0);
    return s < n ? s : std::max(n - 1, 0);
}

// Only an arc that is short on some side and has a tail under three columns gets as far as the
// thickness count.
bool CCurveDetector::IsThickShortArc(const CArcheInfo& arc) const
{
    const CRect& c = arc.inner;
    const int w = c.Width();
    if ((arc.end.x - c.right) + w >= 2 * W() && (c.left - arc.start.x) + w >= 2 * W())
        return false;
    if (arc.end.x - c.right >= 3 && c.left - arc.start.x >= 3)
        return false;
    if (w <= 0)
        return false;
    // The crest row: the core's top, or its last row for an arc bowing downward.
    const int row = arc.bDown ? c.bottom - 1 : c.top;
    const int thick = int(0.8 * B());
    double sum = 0.0;
    for (int x = c.left; x < c.right; ++x) {
        int s = 0, e = 0;
        if (ColumnRunAt(x, row, s, e) != 0)
            continue;
        if (e - s > thick)
            sum += 1.0 / w;
        // A column thicker than 2 B weighs five times in all, so a few are enough: in a core 40
        // wide, four of them give 20 / 40 = 0.5 and the arc is thrown out.
        if (e - s > 2 * B())
            sum += 4.0 / w;
        if (sum > 0.4)
            return true;
    }
    return false;
}

// Stops at the first kept arc that absorbs the new one; that arc may have been extended or
// replaced in place, so references to it show the new geometry.
bool CCurveDetector::MergeWithKeptArcs(const CArcheInfo& arc)
{
    ++m_nMergeCalls;
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        CArcheInfo& kept = GetArc(i);
        if (IsSlurOrTie(kept) && arc.MergeInto(kept))
            return true;
    }
    return false;
}

// Joins a piece cut off by other ink to a kept arc. After the ordinary merge it handles only
// pieces without a tail on one side, since a curve with both tails is complete.
bool CCurveDetector::MergeInsideArc(const CArcheInfo& n)
{
    if (MergeWithKeptArcs(n))
        return true;
    const CRect& c = n.inner;
    const int cy = c.CenterPoint().y;
    int b = 0;
    int s = 0, e = 0;
    if (std::abs(n.end.x - c.right) > 1) {
        if (std::abs(n.start.x - c.left) > 1)
            return false;
        RowRunAt(n.start.x - 1, cy, s, e);
        // b is the column just past the run that adjoins the tailless side, where the neighbouring
        // piece should begin.
        b = s - 1;
    } else {
        RowRunAt(n.end.x, cy, s, e);
        b = e;
    }
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        CArcheInfo& k = GetArc(i);
        if (!IsSlurOrTie(k))
            continue;
        // Tip meets tip: less than B apart in height and less than one and a half heads across.
        // The kept arc takes the piece's outer tip, and its core stays as it was.
        if (std::abs(k.start.y - n.end.y) < B() && std::abs(k.start.x - n.end.x) < 1.5 * W()) {
            k.start = n.start;
            k.UpdateEndRect();
            return true;
        }
        if (std::abs(k.end.y - n.start.y) < B() && std::abs(k.end.x - n.start.x) < 1.5 * W()) {
            k.end = n.end;
            k.UpdateEndRect();
            return true;
        }
        // The neighbouring piece is the kept core itself, so the cores are united sideways and the
        // tip is replaced on the side where the new piece lies.
        if (k.inner.left <= b && b <= k.inner.right && k.inner.top <= cy && cy <= k.inner.bottom) {
            k.inner.left = std::min(k.inner.left, c.left);
            k.inner.right = std::max(k.inner.right, c.right);
            if (n.start.x >= k.start.x)
                k.end = n.end;
            else
                k.start = n.start;
            k.UpdateEndRect();
            return true;
        }
    }
    return false;
}

// Inside the staff, remains of staff lines look like long flat arcs, so these are refused unless
// they end at a matching pair of notes. Tails together at least as wide as the core keep the arc
// without the density test.
bool CCurveDetector::IsFalseInsideArc(const CArcheInfo& arc) const
{
    const CRect& e = arc.rect;
    const CRect& c = arc.inner;
    if (e.Width() > 10 * W() && e.Height() <= 1.2 * B() && !EndsAtNotePair(arc))
        return true;
    auto depth = [&](CPoint tip) { return arc.bDown ? c.bottom - tip.y : tip.y - c.top; };
    const int d = std::max(depth(arc.start), depth(arc.end));
    const int span = arc.end.x - arc.start.x;
    if (d < 2 * c.Height() && span > 10 * W() && !EndsAtNotePair(arc))
        return true;
    if (span - c.Width() >= c.Width())
        return false;
    return arc.HasDenseTails();
}

// Looks for two heads at the same staff position on different stems, one near each tip. Both stems
// must have m_nAddedByPosition set.
bool CCurveDetector::EndsAtNotePair(const CArcheInfo& arc) const
{
    CLocStave* pStave = m_pLocPage ? m_pLocPage->GetStave(m_nStave) : nullptr;
    if (!pStave)
        return false;
    const long long limit = 8LL * S() * S();
    const int n = pStave->GetStemCount();
    for (int d = n - 1; d >= 0; --d) {
        const CLocStem& stem = pStave->GetStem(d);
        for (int i = 0; i < stem.GetNoteCount(); ++i) {
            const TLocNote& n1 = stem.GetNote(i);
            for (int k = d - 1; k >= 0; --k) {
                const CLocStem& other = pStave->GetStem(k);
                const TLocNote* n2 = nullptr;
                for (int j = 0; j < other.GetNoteCount() && !n2; ++j) {
                    if (other.GetNote(j).nPosition == n1.nPosition)
                        n2 = &other.GetNote(j);
                }
                if (!n2)
                    continue;
                if (stem.m_nAddedByPosition && other.m_nAddedByPosition && n1.head.right - 1 < n2->head.left
                    && ArcSquaredDistance(ArcHeadCentre(n1.head), arc.start) <= limit
                    && ArcSquaredDistance(ArcHeadCentre(n2->head), arc.end) <= limit)
                    return true;
                // Only the first stem found with a note at the same position is compared; stems
                // further down the list are not tried for this note.
                break;
            }
        }
    }
    return false;
}

// True means the line is covered by a pedal item, either one it overlaps or one stored here, so
// the caller need not make an arc of it.
bool CCurveDetector::TakeAsLongPedal(const CRect& rect, int nStave)
{
    if (!m_pLocPage)
        return false;
    if (m_pLocPage->OverlapsLongPedal(rect))
        return true;
    const CLocStave* pStave
        = nStave >= 0 && nStave < CLocPage::kMaxStaves ? m_pLocPage->GetStave(nStave) : nullptr;
    if (!pStave)
        return false;
    CPedalLineTest test(m_pImage, pStave);
    if (!test.Test(rect))
        return false;
    // Long-pedal items carry their notches: a line meeting an item joins it with both lists.
    CLocMgrLongPedal& pedals = m_pLocPage->m_mgrLongPedal;
    const CRect line = test.GetLine();
    std::vector<int> notches = test.GetNotches();
    const int i = pedals.FindMeeting(line);
    if (i >= 0) {
        const int staff = pedals.GetAt(i).nStaff;
        CRect joined;
        joined.UnionRect(&pedals.GetAt(i).rect, &line);
        // Staff, box and notches are read before RemoveAt, because held may refer to the item
        // being removed. The joined item keeps the older item's staff, and its notches are sorted
        // again as the two lists may interleave.
        const std::vector<int>& held = pedals.GetList(i);
        notches.insert(notches.end(), held.begin(), held.end());
        std::sort(notches.begin(), notches.end());
        pedals.RemoveAt(i);
        pedals.AddWithList(staff, joined, notches);
    } else {
        pedals.AddWithList(nStave, line, notches);
    }
    return true;
}

bool CCurveDetector::TakeArcAsTuplet(const CArcheInfo& arc)
{
    const CRect& c = arc.inner;
    const CRect& e = arc.rect;
    const TLocStaveParams* pParams = StaveParams(arc.nStaff);
    const int w = pParams ? pParams->nHollowHeadWidth.nMean : W();
    CTuplet scratch(m_pImage, m_pLocPage);
    scratch.SetLeftPart(CRect(e.left - w, e.top, c.left, e.bottom));
    scratch.SetRightPart(CRect(c.right, e.top, e.right + w, e.bottom));
    for (int i = 0; i < m_tuplets.GetSize(); ++i) {
        const CTuplet* p = GetTuplet(i);
        // The first complete tuplet that meets the arc decides: an arc within its width is taken
        // as part of it, and a wider one stays an arc. No digits are read in either case.
        if (p && p->IsComplete() && p->Intersects(scratch.GetRect()))
            return e.left >= p->GetRect().left && e.right <= p->GetRect().right;
    }
    const int side = arc.bDown ? 1 : -1;
    // The number is first sought on the hollow side of the bow, up to two spacings from the core:
    // above the trough or below the crest.
    CRect window = arc.bDown ? CRect(c.left, c.top - 2 * S(), c.right, c.top)
                             : CRect(c.left, c.bottom, c.right, c.bottom + 2 * S());
    CRect numberRect;
    int number = ReadDigitsAt(numberRect, *this, m_params, window, false, nullptr);
    if (number < 2 || number > 10) {
        const int cx = e.CenterPoint().x;
        // The second try covers the middle of the arc's box, where a number breaks the curve. A
        // box from (100, 40) to (180, 80) gives the window (130, 50) to (150, 70).
        window = CRect(
            cx - e.Width() / 8, e.top + e.Height() / 4, cx + e.Width() / 8, e.bottom - e.Height() / 4);
        number = ReadDigitsAt(numberRect, *this, m_params, window, false, nullptr);
    }
    if (number < 2 || number > 10)
        return false;
    const int n = m_pLocPage ? m_pLocPage->GetStaveCount() : 0;
    if (arc.nStaff < 0 || arc.nStaff >= n)
        return false;
    scratch.SetSide(side);
    // The stave is chosen again from the number's window, which can lie nearer to another stave
    // than the arc's core does.
    scratch.SetStave(ChooseArcStave(arc.nStaff, side, window.left, window.CenterPoint().y));
    scratch.SetNumber(number);
    scratch.SetNumberRect(numberRect);
    scratch.SetKind(CTuplet::KIND_CURVE);
    auto* pCopy = new CTuplet(m_pImage, m_pLocPage);
    pCopy->Assign(scratch);
    AppendTuplet(pCopy);
    return true;
}

// Tells whether the box meets both a stem that carries a note and the beam area at one of that
// stem's ends. Touching the stem alone is not enough.
bool CCurveDetector::CrossesHeadedStem(const TRectXYWH& q) const
{
    if (!m_pLocPage)
        return false;
    int nearest = -1;
    if (!m_pLocPage->GetNearestStave(CRect(q.x, q.y, q.x + q.width, q.y + q.height), &nearest) || nearest < 0)
        return false;
    auto meets = [&](const CRect& r) {
        return ArcSpansMeet(q.x, q.x + q.width, r.left, r.right)
            && ArcSpansMeet(q.y, q.y + q.height, r.top, r.bottom);
    };
    // The neighbours of the nearest stave are included because long stems reach into the gap
    // between staves.
    for (int k = nearest - 1; k <= nearest + 1; ++k) {
        if (k < 0 || k >= CLocPage::kMaxStaves)
            continue;
        CLocStave* pStave = m_pLocPage->GetStave(k);
        if (!pStave)
            continue;
        for (int i = 0; i < pStave->GetStemCount(); ++i) {
            const CLocStem& stem = pStave->GetStem(i);
            if (stem.GetNoteCount() < 1 || !meets(stem.m_stem))
                continue;
            for (int end = 0; end < 2; ++end) {
                const TRectXYWH cover = stem.GetBeamCover(end, 2);
                if (cover.width > 0 && cover.height > 0
                    && meets(CRect(cover.x, cover.y, cover.x + cover.width, cover.y + cover.height)))
                    return true;
            }
        }
    }
    return false;
}

} // namespace qm
