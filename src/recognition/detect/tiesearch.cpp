// Short ties between two note heads of one staff position, searched directly above and below
// the pair and confirmed by the short-tie net.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kTieCode = 16414;
// The net's answer must match the side searched: TryTieRun takes 208 only with a > 0 and 207 only
// with a < 0, so a shape of the opposite kind is dropped.
constexpr int kShortTieBelow = 207;
constexpr int kShortTieAbove = 208;

// CRect is half-open, so the last pixel column is right - 1: a head with left 10 and right 21
// covers 10 to 20 and its centre is 15.
CPoint TieHeadCentre(const CRect& head)
{
    return CPoint((2 * head.left + head.Width() - 1) / 2, (2 * head.top + head.Height() - 1) / 2);
}

TRectXYWH TieClippedBox(const CLocPage* pPage, const CRect& r)
{
    TRectXYWH box { r.left, r.top, r.Width(), r.Height() };
    if (pPage)
        pPage->ClipRect(box);
    return box;
}

} // namespace

// Pairs each head with one of the same staff position on a lower-numbered stem and searches both
// sides of the pair. SearchTieWindow takes q as the left head and r as the right one, so a higher
// stem index has to mean further left; otherwise the window's width is not positive and nothing is
// searched.
void CCurveDetector::FindTiesOfStave()
{
    CLocStave* pStave = m_pLocPage ? m_pLocPage->GetStave(m_nStave) : nullptr;
    if (!pStave)
        return;
    const int n = pStave->GetStemCount();
    const int reach = H() + S();
    for (int d = n - 1; d >= 0; --d) {
        for (int i = 0; i < pStave->GetStem(d).GetNoteCount(); ++i) {
            const CRect q = pStave->GetStem(d).GetNote(i).head;
            const int position = pStave->GetStem(d).GetNote(i).nPosition;
            bool bPaired = false;
            for (int k = d - 1; k >= 0 && !bPaired; --k) {
                const CLocStem& other = pStave->GetStem(k);
                for (int j = 0; j < other.GetNoteCount(); ++j) {
                    const TLocNote& n2 = other.GetNote(j);
                    // The gap is measured from q's last column to the other head's first one. The
                    // absolute value also admits heads that overlap a little.
                    if (n2.nPosition == position && std::abs(q.right - 1 - n2.head.left) <= reach) {
                        const CRect r = n2.head;
                        SearchTieWindow(q, r, +1);
                        SearchTieWindow(q, r, -1);
                        // The first matching head ends the search for this note, whether or not a
                        // tie was found there, so a tie is not sought across a nearer head of the
                        // same position.
                        bPaired = true;
                        break;
                    }
                }
            }
        }
    }
    // Without stems, GetStem(n - 1) and GetStem(0) below would ask for stems that do not exist.
    if (n == 0)
        return;
    // Ties leaving the stave's last notes or reaching its first ones.
    const int h = H();
    for (int i = 0; i < pStave->GetStem(n - 1).GetNoteCount(); ++i) {
        const CRect r = pStave->GetStem(n - 1).GetNote(i).head;
        CRect q = r;
        // No partner head exists on this side, so a copy of the head shifted by H() stands in for
        // it and gives the window its far edge.
        q.OffsetRect(-h, 0);
        SearchTieWindow(q, r, +1);
        SearchTieWindow(q, r, -1);
    }
    for (int i = 0; i < pStave->GetStem(0).GetNoteCount(); ++i) {
        const CRect q = pStave->GetStem(0).GetNote(i).head;
        CRect r = q;
        r.OffsetRect(h, 0);
        SearchTieWindow(q, r, +1);
        SearchTieWindow(q, r, -1);
    }
}

// Scans the window between the two head centres row by row, from the outside towards the heads,
// and hands each horizontal stroke run to TryTieRun. Here a is +1 above the heads and -1 below,
// with y growing downwards.
void CCurveDetector::SearchTieWindow(const CRect& q, const CRect& r, int a)
{
    const int b = (3 * S() + 1) / 2;
    const CPoint cq = TieHeadCentre(q);
    const CPoint cr = TieHeadCentre(r);
    TRectXYWH w { cq.x, 0, cr.x - cq.x + 1, 0 };
    if (a > 0) {
        // The window starts one and a half spaces above q and ends just above r's centre row. With
        // S() = 10, q.top = 100 and cr.y = 104, b is 15 and the rows are 85 to 103.
        w.y = q.top - b;
        w.height = cr.y + b - q.top;
    } else {
        w.y = cq.y + 1;
        w.height = r.bottom + b - 1 - cq.y;
    }
    if (m_pLocPage)
        m_pLocPage->ClipRect(w);
    // Clipping to the page can leave nothing, and heads in the wrong order give a width of zero or
    // less.
    if (w.width <= 0 || w.height <= 0)
        return;
    // Shared by all rows of this window, because neighbouring rows cut the same arc and lead to
    // the same two tips.
    std::vector<CRect> found;
    for (int i = 0; i < w.height; ++i) {
        const int row = a > 0 ? w.y + i : w.y + w.height - 1 - i;
        int x = w.x;
        while (x < w.x + w.width) {
            int s = 0, e = 0;
            // An empty run would leave x where it is and loop forever, hence the break below.
            const int kind = RowRunAt(x, row, s, e);
            if (e <= s)
                break;
            // The run must end inside the window at both sides. A staff line passing through runs
            // on beyond it and is skipped here.
            if (kind == 0 && s >= w.x && e <= w.x + w.width)
                TryTieRun(q, r, a, TRectXYWH { s, row, e - s, 1 }, found);
            x = e;
        }
    }
}

// Takes the run as the flat middle of an arc, follows the stroke outwards from both its ends, then
// checks shape, overlap with kept arcs and the net's answer, the net last. Returns true only when
// an arc was added.
bool CCurveDetector::TryTieRun(
    const CRect& q, const CRect& r, int a, const TRectXYWH& u, std::vector<CRect>& found)
{
    const int thin = (4 * S() + 3) / 6;
    const int lastColumn = u.x + u.width - 1;
    int s0 = 0, e0 = 0, s1 = 0, e1 = 0;
    if (ColumnRunAt(u.x, u.y, s0, e0) != 0 || ColumnRunAt(lastColumn, u.y, s1, e1) != 0)
        return false;
    // The stroke must be thinner than about two thirds of a space at both ends of the run, and the
    // run at least half a space long: with S() = 10, under 7 and at least 5 pixels.
    if (e0 - s0 >= thin || e1 - s1 >= thin || u.width < (S() + 1) / 2)
        return false;
    const CPoint left = ExtendTieEnd(TStrokeSpan { s0, e0 - 1, u.x }, -1, a);
    const CPoint right = ExtendTieEnd(TStrokeSpan { s1, e1 - 1, lastColumn }, +1, a);
    if (!CheckTie(q, r, a, u, left, right))
        return false;
    const CRect key(left.x, left.y, right.x, right.y);
    if (std::find(found.begin(), found.end(), key) != found.end())
        return false;
    // Recorded before the overlap and net checks, so an arc they refuse is not tried again from
    // the next row.
    found.push_back(key);

    CArcheInfo arc(m_pImage, m_pLocPage);
    arc.nToolId = kTieCode;
    arc.bDown = a < 0;
    arc.inner = GetArcCore(CRect(u.x, u.y, u.x + u.width, u.y), a > 0);
    arc.start = left;
    arc.end = right;
    arc.UpdateEndRect();
    arc.nStaff = ChooseArcStave(m_nStave, -a, arc.inner.left, arc.inner.CenterPoint().y);

    const TRectXYWH mine = TieClippedBox(m_pLocPage, arc.rect);
    if (mine.width > 0 && mine.height > 0) {
        const long long mineArea = (long long)mine.width * mine.height;
        for (int i = 0; i < GetArcCount(); ++i) {
            const TRectXYWH kept = TieClippedBox(m_pLocPage, GetArc(i).rect);
            if (kept.width <= 0 || kept.height <= 0)
                continue;
            const int w = std::min(mine.x + mine.width, kept.x + kept.width) - std::max(mine.x, kept.x);
            const int h = std::min(mine.y + mine.height, kept.y + kept.height) - std::max(mine.y, kept.y);
            if (w <= 0 || h <= 0)
                continue;
            const long long smaller = std::min(mineArea, (long long)kept.width * kept.height);
            // Drops the arc when the overlap reaches half of the smaller box. Boxes of 120 and 300
            // pixels sharing 60 give 60000 >= 60000, so the new one goes. This also stops one tie
            // being added twice from different head pairs.
            if ((long long)w * h * 1000 >= 500 * smaller)
                return false;
        }
    }

    const int top = std::min({ left.y, right.y, u.y });
    const int bottom = std::max({ left.y, right.y, u.y });
    const TRectXYWH box { left.x, top, right.x - left.x + 1, bottom - top + 1 };
    prodigy::Prodigy* pNets = m_pLocPage ? m_pLocPage->GetNets() : nullptr;
    if (!pNets || !m_pLocPage->IsRectInPage(box))
        return false;
    const int h = H();
    // The net gets a square of side H() centred on the box of the tips and the run. It is not
    // clipped at the page edge; an arc whose square sticks out is refused instead.
    const TRectXYWH square { (2 * box.x + box.width - 1) / 2 - h / 2,
        (2 * box.y + box.height - 1) / 2 - h / 2, h, h };
    if (!m_pLocPage->IsRectInPage(square))
        return false;
    const prodigy::SymbolData answer
        = pNets->ClassifyShortTie(prodigy::TRect { square.x, square.y, square.width, square.height });
    if (answer.code != (a > 0 ? kShortTieAbove : kShortTieBelow))
        return false;
    AddArc(new CArcheInfo(arc));
    return true;
}

// Walks column by column from one end of the run, in direction d, until the stroke stops,
// thickens, leaves a staff line or no longer bends towards the heads. Returns the tip's column
// with the stroke's lower edge there for a > 0, its upper edge otherwise.
CPoint CCurveDetector::ExtendTieEnd(const TStrokeSpan& endRun, int d, int a)
{
    const int c0 = endRun.column;
    const int lines = m_pTrace ? std::max(int(m_pTrace->aSample[0].nLines), 1) : 1;
    const int t = m_pTrace ? m_pTrace->nLineThickness / lines : 0;
    // How many columns back the turn test compares: 3 for small staves, about a fifth of a space
    // for larger ones, so 4 with S() = 20.
    const int look = 2 * S() + 5 < 40 ? 3 : (2 * S() + 5) / 10;
    const int thick = (4 * S() + 3) / 6;
    const int width = m_pImage ? m_pImage->GetWidth() : 0;
    m_strokePath.clear();
    std::vector<TRunRange> current { TRunRange { endRun.first, endRun.last } };
    std::vector<TRunRange> previous;
    std::vector<TRunRange> next;
    int f = c0;
    int previousColumn = c0;
    bool bHasPrevious = false;
    bool bOnBefore = false;
    int finalColumn = c0;
    std::vector<TRunRange> finalRuns;
    for (int guard = 0; guard <= width + 1; ++guard) {
        if (current.back().hi - current.front().lo + 1 >= thick) {
            // Thick here: a head, a stem or a crossing stroke; jump to a thin place on a line.
            std::vector<TRunRange> jumped;
            const int jc = bHasPrevious ? FindThinColumnOnLine(previous, previousColumn, d, jumped) : -1;
            if (jc < 0) {
                finalColumn = bHasPrevious ? previousColumn : f;
                finalRuns = bHasPrevious ? previous : current;
                break;
            }
            // Empty spans fill the skipped columns, so that entry i of the path still belongs to
            // column c0 + d * i. The turn test below relies on this.
            m_strokePath.insert(m_strokePath.end(), std::size_t(std::abs(f - jc)), TStrokeSpan { 0, -1, 0 });
            f = jc;
            current.swap(jumped);
        }
        const int first = current.front().lo;
        const int last = current.back().hi;
        const bool bOn = StaffLineAt(first, last, f) != -1;
        if (bOn && bOnBefore && bHasPrevious) {
            // On a staff line, the edge on the heads' side moving back by a line's thickness means
            // the tie has ended and only the line goes on. The tip is then the column before.
            const bool bLeaves = a > 0 ? previous.back().hi - current.back().hi >= t
                                       : current.front().lo - previous.front().lo >= t;
            if (bLeaves) {
                finalColumn = previousColumn;
                finalRuns = previous;
                break;
            }
        }
        const int h = d * (f - c0);
        const int n = h - look;
        int l = -1;
        // Looks for the latest real span at least look columns back, passing over the empty ones
        // left by a jump.
        for (int i = std::min(n, int(m_strokePath.size()) - 1); i >= 0; --i) {
            if (m_strokePath[std::size_t(i)].last >= m_strokePath[std::size_t(i)].first) {
                l = i;
                break;
            }
        }
        m_strokePath.push_back(TStrokeSpan { first, last, f });
        if (l >= 0) {
            const TStrokeSpan& back = m_strokePath[std::size_t(l)];
            // For a > 0 the stroke should keep sinking; once neither edge is lower than at the
            // earlier column, that column is the tip. With c0 = 50, d = 1, f = 57 and look = 3,
            // entry 4 is compared and the tip falls at column 54. A level stretch counts as a turn
            // too.
            const bool bTurned
                = a > 0 ? back.first >= first && back.last >= last : first >= back.first && last >= back.last;
            if (bTurned) {
                finalRuns.assign(1, TRunRange { back.first, back.last });
                finalColumn = d * l + c0;
                break;
            }
        }
        bOnBefore = bOn;
        const int m = f + d;
        if (m < 0 || m >= width) {
            finalColumn = f;
            finalRuns = current;
            break;
        }
        if (!FollowRuns(current, m, next)) {
            finalColumn = f;
            finalRuns = current;
            break;
        }
        // Where line and tie part after a staff line, only the run nearest the heads is followed,
        // the lowest for a > 0 and the topmost otherwise.
        if (bOn) {
            const TRunRange keep = a > 0 ? next.back() : next.front();
            next.assign(1, keep);
        }
        previous = current;
        previousColumn = f;
        bHasPrevious = true;
        f = m;
        current.swap(next);
        finalColumn = f;
        finalRuns = current;
    }
    if (finalRuns.empty())
        return CPoint(c0, a > 0 ? endRun.last : endRun.first);
    return CPoint(finalColumn, a > 0 ? finalRuns.back().hi : finalRuns.front().lo);
}

// Checks the arc's geometry: no wider than H(), tips within the outer edges of the two heads and
// beyond the run on both sides, middle clear of every head on the page, and both tips bent towards
// the heads.
bool CCurveDetector::CheckTie(
    const CRect& q, const CRect& r, int a, const TRectXYWH& u, CPoint left, CPoint right) const
{
    if (right.x - left.x > H() || left.x < q.left || right.x > r.right - 1)
        return false;
    const int m = (2 * S() + 5) / 10;
    if (u.x - left.x < m || right.x - (u.x + u.width - 1) < m)
        return false;
    // The tie's middle must not fall on a head.
    const int mx = (left.x + right.x) / 2;
    const int my = (std::max({ left.y, right.y, u.y }) + std::min({ left.y, right.y, u.y })) / 2;
    if (m_pLocPage) {
        for (int k = 0; k < m_pLocPage->GetStaveCount(); ++k) {
            CLocStave* pStave = m_pLocPage->GetStave(k);
            for (int i = 0; pStave && i < pStave->GetStemCount(); ++i) {
                const CLocStem& stem = pStave->GetStem(i);
                for (int j = 0; j < stem.GetNoteCount(); ++j) {
                    const CRect& head = stem.GetNote(j).head;
                    if (head.left <= mx && mx < head.right && head.top <= my && my < head.bottom)
                        return false;
                }
            }
        }
    }
    // Multiplying by a makes both drops positive when the tips lie on the heads' side of the run,
    // so one set of limits serves above and below.
    const int g = (left.y - u.y) * a;
    const int h = (right.y - u.y) * a;
    if (g < S() / 5 || h < S() / 5)
        return false;
    // Drops between a fifth and a quarter of a space are doubtful and go on to the staff line
    // test. With S() = 20, a drop of 5 at both ends passes here, while a drop of 4 at either end
    // does not.
    if (g >= S() / 4 && h >= S() / 4)
        return true;
    auto onLine = [&](CPoint tip) {
        int s = 0, e = 0;
        return ColumnRunAt(tip.x, tip.y, s, e) == 0 && StaffLineAt(s, e - 1, tip.x) != -1;
    };
    // A shallow arc is refused only when both tips sit on staff lines, where the bend may come
    // from the lines themselves; one tip clear of them is enough.
    return !(onLine(left) && onLine(right));
}

} // namespace qm
