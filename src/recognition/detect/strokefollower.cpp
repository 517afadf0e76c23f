// Following a stroke column by column, and refining an arc's tips at the note heads it joins.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

namespace {

// The head's centre, rounded toward its top-left pixel.
CPoint StrokeHeadCentre(const CRect& head)
{
    // The right and bottom edges are exclusive, so a head with left 10 and right 14 covers columns
    // 10 to 13 and gets column (20 + 4 - 1) / 2 = 11.
    return CPoint((2 * head.left + head.Width() - 1) / 2, (2 * head.top + head.Height() - 1) / 2);
}

// The stroke goes down toward its end with at least one edge, the other not rising.
bool StrokeSinks(const TStrokeRecord& k)
{
    return k.first0 <= k.first1 && k.last0 <= k.last1 && (k.first0 < k.first1 || k.last0 < k.last1);
}

bool StrokeTipInHead(CPoint tip, const CRect& head)
{
    return tip.x >= head.left && tip.x < head.right && tip.y >= head.top && tip.y < head.bottom;
}

} // namespace

// Walks from the start span one column at a time in direction a and keeps the last span that
// passed the tests as the far end. The span that stops the walk is not part of the stroke. When
// the start span itself is refused, the result keeps its default values, which is why
// CollectStrokes asks for both ends.
TStrokeRecord CCurveDetector::FollowStroke(
    const TStrokeSpan& start, int a, int& status, std::vector<TStrokeSpan>* pPath)
{
    TStrokeRecord result;
    status = STROKE_ENDED;
    if (start.last < start.first || !m_pImage)
        return result;
    // About two thirds of a spacing: with S() = 20 this is 83 / 6 = 13, so a span of 13 rows
    // already stops the walk.
    const int thick = (4 * S() + 3) / 6;
    const int width = m_pImage->GetWidth();
    m_current.assign(1, TRunRange { start.first, start.last });
    int e = start.column;
    bool bAny = false;
    TStrokeSpan last;
    for (;;) {
        // Measured from the first run's top to the last run's bottom, so the gaps between branches
        // count toward the thickness too.
        const TStrokeSpan span { m_current.front().lo, m_current.back().hi, e };
        if (span.last - span.first + 1 >= thick) {
            status = STROKE_THICK;
            break;
        }
        if (StaffLineAt(span.first, span.last, e) != -1) {
            status = STROKE_ON_STAFF_LINE;
            break;
        }
        // Recorded only after both stop tests, so the path holds just the columns that belong to
        // the stroke.
        if (pPath)
            pPath->push_back(span);
        last = span;
        bAny = true;
        const int f = e + a;
        if (f < 0 || f >= width)
            break;
        if (!FollowRuns(m_current, f, m_next)) {
            status = STROKE_ENDED;
            break;
        }
        m_current.swap(m_next);
        e = f;
    }
    if (!bAny)
        return result;
    result.first0 = start.first;
    result.last0 = start.last;
    result.c0 = start.column;
    result.first1 = last.first;
    result.last1 = last.last;
    result.c1 = last.column;
    // A stroke followed leftward is turned round, so callers can rely on c0 <= c1 whatever a was.
    if (result.c1 < result.c0) {
        std::swap(result.first0, result.first1);
        std::swap(result.last0, result.last1);
        std::swap(result.c0, result.c1);
    }
    return result;
}

// Gives the row of the staff line that rows p0 to p1 of column x lie on, or -1. A line row inside
// the span wins at once; otherwise the nearest line counts only if it is close and its ink is not
// found apart from the span.
int CCurveDetector::StaffLineAt(int p0, int p1, int x) const
{
    if (!m_pTrace)
        return -1;
    TStaffLineSample sample {};
    sample.nX = x;
    InterpolateStaffLines(sample, *m_pTrace);
    const int n = std::clamp(int(sample.nLines), 0, kMaxStaffLines);
    int nearest = -1;
    int dmin = INT_MAX;
    for (int k = 0; k < n; ++k) {
        const int y = sample.anY[k];
        if (y >= p0 && y <= p1)
            return y;
        const int d = std::min(std::abs(y - p0), std::abs(y - p1));
        if (d < dmin) {
            dmin = d;
            nearest = y;
        }
    }
    // With S() = 20 the tolerance is 22 / 5 = 4, so the line may lie at most 3 rows off the span;
    // small spacings keep a tolerance of 3.
    const int tol = std::max(3, (S() + 2) / 5);
    if (nearest < 0 || dmin >= tol)
        return -1;
    int g0 = 0, g1 = 0;
    // Kind 0 is the kind CollectStrokes follows as stroke. Found on the line's row outside the
    // span, it is taken as the line's own ink, not the stroke's.
    if (ColumnRunAt(x, nearest, g0, g1) == 0)
        return -1;
    // Here g0 to g1 - 1 is the gap around the expected row. Ink just above the gap that is not the
    // span's, yet near the row, is the line drawn slightly off its place.
    if ((g0 - 1 < p0 || g0 - 1 > p1) && std::abs(g0 - nearest - 1) <= tol)
        return -1;
    // The same question below the gap. For span 30 to 33, line row 35 and tolerance 4, a gap of 34
    // to 37 has ink at 38, within 3 rows: that is the line, so -1. Were the next ink at 45, the
    // line would have no ink of its own and 35 is returned.
    if ((g1 >= p0 && g1 <= p1) || std::abs(g1 - nearest) > tol)
        return nearest;
    return -1;
}

// Looks beyond x in direction a for the first column where the runs are thin and lie on a staff
// line. The runs in found are meaningful only when a column is returned.
int CCurveDetector::FindThinColumnOnLine(
    const std::vector<TRunRange>& runs, int x, int a, std::vector<TRunRange>& found) const
{
    found.clear();
    if (runs.empty() || !m_pImage)
        return -1;
    const int thick = (4 * S() + 3) / 6;
    // The end column itself is not tested: away from the image edges, S() = 20 gives an offset of
    // 11, so ten columns are tried.
    const int e = std::clamp(x + a * ((S() + 1) / 2 + 1), 0, std::max(m_pImage->GetWidth() - 1, 0));
    for (int c = x + a; c != e; c += a) {
        if (!FollowRuns(runs, c, found))
            return -1;
        const int first = found.front().lo;
        const int last = found.back().hi;
        if (last - first + 1 < thick && StaffLineAt(first, last, c) != -1)
            return c;
    }
    found.clear();
    return -1;
}

// Scans the window's columns in direction a, so a stroke is met first at its end nearest the
// starting side. Only strokes stopped by a staff line or by thickness are kept; those that run out
// or reach the image edge are dropped.
void CCurveDetector::CollectStrokes(const TRectXYWH& window, int a, std::vector<TStrokeRecord>& strokes)
{
    strokes.clear();
    if (window.width <= 0 || window.height <= 0)
        return;
    m_visited.clear();
    const int bottom = window.y + window.height;
    for (int i = 0; i < window.width; ++i) {
        const int x = a > 0 ? window.x + i : window.x + window.width - 1 - i;
        int y = window.y;
        while (y < bottom) {
            int s = 0, e = 0;
            const int kind = ColumnRunAt(x, y, s, e);
            // An empty run would leave y where it is and loop forever.
            if (e <= s)
                break;
            if (kind == 0) {
                // The path of each followed stroke is remembered, dropped ones included, so later
                // columns do not start the same stroke again.
                const bool bVisited = std::any_of(m_visited.begin(), m_visited.end(),
                    [&](const TStrokeSpan& v) { return v.column == x && v.first <= e - 1 && s <= v.last; });
                if (!bVisited) {
                    int status = STROKE_ENDED;
                    const TStrokeRecord k = FollowStroke(TStrokeSpan { s, e - 1, x }, a, status, &m_visited);
                    if (k.HasBothEnds() && (status == STROKE_ON_STAFF_LINE || status == STROKE_THICK))
                        strokes.push_back(k);
                }
            }
            y = e;
        }
    }
}

// Tells whether ink leads from the stroke's end on the head's side to the tip, going in direction
// a. The stroke must first slope the right way for its side, then the runs are followed inside the
// box spanned by that end and the tip.
bool CCurveDetector::StrokeReachesTip(const TStrokeRecord& k, CPoint tip, int a, bool bFromAbove) const
{
    const bool bDescends = k.Descends();
    if (bFromAbove ? (a > 0 ? bDescends : !bDescends) : (a > 0 ? !bDescends : bDescends))
        return false;
    const int f = a > 0 ? k.first0 : k.first1;
    const int l = a > 0 ? k.last0 : k.last1;
    const int d = a > 0 ? k.c0 : k.c1;
    const int width = a > 0 ? tip.x - d : d - tip.x;
    const int top = bFromAbove ? tip.y : f;
    const int bottom = bFromAbove ? l : tip.y;
    if (width < 0 || bottom < top)
        return false;
    const TRectXYWH box { std::min(d, tip.x), top, width + 1, bottom - top + 1 };
    std::vector<TRunRange> runs;
    const TRunRange start { std::max(f, top), std::min(l, bottom) };
    if (start.lo > start.hi)
        return false;
    runs.push_back(start);
    std::vector<TRunRange> next;
    for (int x = d + a; a > 0 ? x <= tip.x : x >= tip.x; x += a) {
        if (!FollowRuns(runs, x, next, box))
            return false;
        runs.swap(next);
    }
    // With the tip in the stroke's own end column the loop above does not run, and the start rows
    // alone decide.
    return std::any_of(
        runs.begin(), runs.end(), [&](const TRunRange& r) { return r.lo <= tip.y && tip.y <= r.hi; });
}

// Picks the pair of heads at the same staff position whose centres lie closest to the two tips, by
// the sum of squared distances. Stems are held by decreasing left edge, so lower indices stand
// further right.
bool CCurveDetector::FindSpannedNotesOf(int nStave, const TRectXYWH& run, CPoint left, CPoint right,
    bool bFromAbove, const TLocNote*& pN1, const TLocNote*& pN2) const
{
    pN1 = pN2 = nullptr;
    if (!m_pLocPage)
        return false;
    // One arc width is added on each side: tips at columns 100 and 160 give columns 40 to 220.
    TRectXYWH box { 2 * left.x - right.x, 0, 3 * (right.x - left.x) + 1, 0 };
    if (bFromAbove) {
        box.y = run.y;
        box.height = 3 * S() + std::max(left.y, right.y) - run.y + 1;
    } else {
        box.y = std::min(left.y, right.y) - 3 * S();
        box.height = run.y - box.y + 1;
    }
    m_pLocPage->ClipRect(box);
    if (box.width <= 0 || box.height <= 0)
        return false;
    if (nStave < 0 || nStave >= m_pLocPage->GetStaveCount())
        return false;
    CLocStave* pStave = m_pLocPage->GetStave(nStave);
    if (!pStave)
        return false;
    long long best = LLONG_MAX;
    const int n = pStave->GetStemCount();
    for (int d = n - 1; d >= 0; --d) {
        const CLocStem& stem = pStave->GetStem(d);
        for (int i = 0; i < stem.GetNoteCount(); ++i) {
            const TLocNote& n1 = stem.GetNote(i);
            const CRect& h1 = n1.head;
            // The left head's own tests first: the search for its partner is the costly part.
            if (!(h1.left >= box.x && box.y <= h1.top && h1.top < box.y + box.height && run.x >= h1.left))
                continue;
            const TLocNote* n2 = nullptr;
            // The search ends at the nearest stem to the right with a head at this position; if
            // that pair fails the tests below, no further stem is tried for n1.
            for (int k = d - 1; k >= 0 && !n2; --k) {
                const CLocStem& other = pStave->GetStem(k);
                for (int j = 0; j < other.GetNoteCount(); ++j) {
                    if (other.GetNote(j).nPosition == n1.nPosition) {
                        n2 = &other.GetNote(j);
                        break;
                    }
                }
            }
            if (!n2)
                continue;
            const CRect& h2 = n2->head;
            if (!(h1.right - 1 < h2.left && h1.left >= box.x && h2.right <= box.x + box.width
                    && box.y <= h1.top && h1.top < box.y + box.height && run.x >= h1.left
                    && run.x + run.width - 1 < h2.right))
                continue;
            const CPoint c1 = StrokeHeadCentre(h1);
            const CPoint c2 = StrokeHeadCentre(h2);
            const long long score = (long long)(c1.x - left.x) * (c1.x - left.x)
                + (long long)(c1.y - left.y) * (c1.y - left.y)
                + (long long)(c2.x - right.x) * (c2.x - right.x)
                + (long long)(c2.y - right.y) * (c2.y - right.y);
            if (score < best) {
                best = score;
                pN1 = &n1;
                pN2 = n2;
            }
        }
    }
    return pN1 != nullptr;
}

// Moves the tips to the ends of strokes that leave the two heads. Without a pair of heads, or
// without two matching strokes, both tips stay as they were.
void CCurveDetector::RefineArcTips(const TRectXYWH& run, CPoint& left, CPoint& right, bool bFromAbove)
{
    const TLocNote* pN1 = nullptr;
    const TLocNote* pN2 = nullptr;
    // A tie bowed over the heads of the stave below (or under those of the stave above) lies in
    // this stave's band: its heads are the neighbour's.
    if (!FindSpannedNotes(run, left, right, bFromAbove, pN1, pN2)
        && !FindSpannedNotesOf(m_nStave + (bFromAbove ? 1 : -1), run, left, right, bFromAbove, pN1, pN2))
        return;
    // With S() = 20 this is 30, so a head 24 wide and 20 high gets a window of 42 columns and 40
    // rows. Both windows start at the head's centre and open toward the other head, upward for an
    // arc above and downward for one below.
    const int c = (3 * S() + 1) / 2;
    auto window = [&](const CRect& head, bool bFirst) {
        const CPoint centre = StrokeHeadCentre(head);
        TRectXYWH w { 0, 0, c + head.Width() / 2, c + head.Height() / 2 };
        w.x = bFirst ? centre.x : centre.x - w.width + 1;
        w.y = bFromAbove ? centre.y - w.height + 1 : centre.y;
        if (m_pLocPage)
            m_pLocPage->ClipRect(w);
        return w;
    };
    const TRectXYWH w1 = window(pN1->head, true);
    const TRectXYWH w2 = window(pN2->head, false);
    if (w1.width <= 0 || w1.height <= 0 || w2.width <= 0 || w2.height <= 0)
        return;
    std::vector<TStrokeRecord> strokes1;
    std::vector<TStrokeRecord> strokes2;
    CollectStrokes(w1, +1, strokes1);
    CollectStrokes(w2, -1, strokes2);
    for (const TStrokeRecord& k1 : strokes1) {
        for (const TStrokeRecord& k2 : strokes2) {
            const int top1 = std::min(k1.first0, k1.first1), bottom1 = std::max(k1.last0, k1.last1);
            const int top2 = std::min(k2.first0, k2.first1), bottom2 = std::max(k2.last0, k2.last1);
            // The rows must overlap or touch: 10 to 14 and 15 to 18 pass, while 16 to 18 would
            // not.
            if (std::max(top1, top2) > std::min(bottom1, bottom2) + 1)
                continue;
            // A stroke that ends on a staff line keeps that line's edge: one edge moving is enough.
            if (bFromAbove ? (k1.Descends() || !StrokeSinks(k2)) : (!StrokeSinks(k1) || k2.Descends()))
                continue;
            // A tip the tracer carried round into the head itself is taken back to the stroke's end
            // at the head.
            if (StrokeReachesTip(k1, left, +1, bFromAbove)
                || (left.x <= k1.c0 && StrokeTipInHead(left, pN1->head)))
                left = CPoint(k1.c0, bFromAbove ? k1.last0 : k1.first0);
            if (StrokeReachesTip(k2, right, -1, bFromAbove)
                || (right.x >= k2.c1 && StrokeTipInHead(right, pN2->head)))
                right = CPoint(k2.c1, bFromAbove ? k2.last1 : k2.first1);
            // The first matching pair settles the matter, even if it moved neither tip.
            return;
        }
    }
}

} // namespace qm
