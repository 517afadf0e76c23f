// Settling what the head searches found on a stem: duplicate and misplaced heads, trims by other
// symbols, the choice between two end segments and the final keep-or-drop of the stem.
#include "recognition/detect/locstem.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

bool Meets(const CRect& a, const CRect& b)
{
    CRect meet;
    return meet.IntersectRect(&a, &b) != 0;
}

// For an even height this is the upper of the two middle rows: top 10 with height 5 or 6 both give
// row 12.
int MiddleRow(const CRect& r)
{
    return (2 * r.top + r.Height() - 1) / 2;
}

} // namespace

// Reads nTaken as the verdict on each record, so callers set it on all records first. After a
// drop, k stays put because the next record moves into the freed slot; record indices held from
// before the call no longer fit.
void CLocStem::DropUntakenNotes()
{
    for (int k = 0; k < m_nNotes;) {
        if (m_aNotes[k].nTaken)
            ++k;
        else
            DropNoteRecord(k);
    }
}

bool CLocStem::HasDottedHead() const
{
    for (int k = 0; k < m_nNotes; ++k) {
        if (m_aNotes[k].nDots > 0)
            return true;
    }
    return false;
}

// Returns 1 when the stem is to be dropped and 0 when it stays. Heads that are really beam ink go
// first, because the direction, the side rules and the length tests below all read the heads that
// remain.
int CLocStem::FinishStem(TLocStaveParams& params)
{
    // Remembered before any head goes: a union that ends further left afterwards shows that a
    // dropped head had been its rightmost part.
    const int unionRight = m_headUnion.right;
    const int notesAtStart = m_nNotes;
    const bool dottedAtStart = HasDottedHead();
    // This call sorts and updates the rectangles itself, so the count taken after it covers only
    // what DropBeamPieces removes.
    DropHeadsInBeams();
    // The head search ran before the beams' slopes were known.
    const int before = m_nNotes;
    DropBeamPieces(params);
    if (m_nNotes != before) {
        SortNotes();
        UpdateRects(true);
    }
    // A beam's band taken for a head beside the stem kept the dot search right of it, past the
    // dots of the heads that remain: they are looked for again.
    if (m_nNotes > 0 && m_headUnion.right < unionRight && !m_nLightAnalysis)
        FindDots(params);
    UpdateDirection();
    // The sides and kinds of one voice's heads do not hold on a line two voices share: each
    // voice's heads are its own once the line is split.
    const bool twoVoices = IsLineOfTwoVoices(params);
    if (!twoVoices)
        RemoveMisplacedHeads(nullptr);
    if (m_nNotes == 0)
        return 1;
    const int H = params.staffHeight;
    int filled = 0;
    for (int k = 0; k < m_nNotes; ++k)
        filled += m_aNotes[k].nFilled ? 1 : 0;
    // With both kinds on a stem of one voice, a single filled head is enough to settle for kind 1.
    // On a line of two voices the mixture is legitimate and stays.
    if (filled > 0 && filled < m_nNotes && !twoVoices)
        KeepNotesOfKind(1);
    SortNotes();
    const TLocNote* pTop = GetOrderedNote(0);
    const TLocNote* pBottom = GetOrderedNote(m_nNotes - 1);
    if (!pTop || !pBottom)
        return 1;
    // Below three quarters of the staff height (30 rows for a staff of 40) the stem must reach
    // further on its free side than past the heads at the other end. Direction 0 has its free end
    // at the top, direction 1 at the bottom.
    if (m_stem.Height() < (3 * H + 2) / 4) {
        const int above = pTop->head.top - m_stem.top;
        const int below = m_stem.bottom - pBottom->head.bottom;
        if ((m_nDirection == 0 && above < below) || (m_nDirection == 1 && below < above))
            return 1;
    }
    // A lone head needs at least a quarter of the staff height of stem beyond it on the free side:
    // with H = 40, a head whose top lies 9 rows below the stem's top fails in direction 0, and one
    // at 10 rows passes.
    if (m_nNotes == 1) {
        const int q = (H + 2) / 4;
        const CRect& head = pTop->head;
        if ((m_nDirection == 0 && head.top - m_stem.top < q)
            || (m_nDirection == 1 && head.bottom > m_stem.bottom - q))
            return 1;
    }
    if (m_nNotes == 1 && !pTop->nFilled && IsShortPlainStem(params))
        return 1;
    m_nFilled = filled > 0 ? 1 : 0;
    // The least length for a stem with any heads: for H = 40 the limit is 124 / 8 = 15, so 15 rows
    // are dropped and 16 stay.
    if (m_stem.Height() <= (3 * H + 4) / 8)
        return 1;
    // The dots the stem found went with heads it has dropped since (a neighbour's head it shared,
    // whose dots lay above the rows then searched for the heads below it): the heads that remain
    // are searched again, for dots of a dot's size.
    if (dottedAtStart && m_nNotes < notesAtStart && !m_nLightAnalysis && !HasDottedHead())
        FindDots(params, -1, true);
    UpdateDots();
    // A flag's ink can pass for a filled head. Such a head shares more than half its height with
    // the flag's rectangle and lies within one and a half head heights of the free end; both must
    // hold, so heads further along the stem are kept. A stem with one filled head is not tested.
    if (filled > 1 && m_nFlags > 0) {
        for (int k = 0; k < m_nNotes;) {
            TLocNote* pNote = GetOrderedNote(k);
            if (!pNote)
                break;
            CRect meet;
            const CRect& head = pNote->head;
            const bool overFlag
                = pNote->nFilled && meet.IntersectRect(&head, &m_flag) && 2 * meet.Height() > head.Height();
            const int e = 3 * head.Height() / 2;
            const bool atEnd
                = m_nDirection == 0 ? head.top <= m_stem.top + e : head.bottom >= m_stem.bottom - e;
            if (overFlag && atEnd) {
                // Noted before the removal changes m_nNotes. Once a pair has lost one head the
                // loop stops, so the remaining head is not tested against the flag.
                const bool lastPair = m_nNotes == 2;
                // RemoveNote takes a record index while k counts in sorted order, hence the
                // pointer difference. The sort afterwards puts the next head at k, which is why k
                // does not advance.
                RemoveNote(int(pNote - m_aNotes), true);
                SortNotes();
                if (lastPair)
                    break;
                continue;
            }
            ++k;
        }
    }
    // Against the head union, which holds the stem, this cut applies only to a stem whose union was
    // never built. Cut at the heads' own extent it shortened stems that later passes need whole; on
    // the corpus that lost notes, so the union stays.
    bool cut = false;
    if (m_nDirection == 0 && m_headUnion.bottom < m_stem.bottom) {
        m_stem.bottom = m_headUnion.bottom;
        cut = true;
    } else if (m_nDirection == 1 && m_headUnion.top > m_stem.top) {
        m_stem.top = m_headUnion.top;
        cut = true;
    }
    if (cut)
        UpdateRects(false);
    FindArticulations(params);
    // Bits 256 and 512 stand for articulation slots 8 and 9. Marks there that meet the ledger
    // lines' extent are given up, which can only be judged after FindArticulations has run.
    if ((m_nArticulationFlags & (256 | 512)) && m_nLedgers > 0) {
        CRect extent = m_ledgerExtent;
        DropLedgerArticulations(extent, params);
    }
    return 0;
}

// Short means that no head has two line spacings or more of stem beyond it at either end: with a
// spacing of 10, a longest stretch of 19 rows is short and 20 is not. A flag or a beam at either
// end rules it out, and so does a stem without heads.
bool CLocStem::IsShortPlainStem(const TLocStaveParams& params) const
{
    if (m_nFlags > 0 || m_nNotes == 0)
        return false;
    for (const TStemEndBeams& beams : m_aEndBeams)
        if (beams.nLeft > 0 || beams.nRight > 0)
            return false;
    int reach = 0;
    for (int k = 0; k < m_nNotes; ++k) {
        const CRect& head = m_aNotes[k].head;
        // Starting from 0 discards the negative distances of a head that juts out past the stem's
        // end.
        reach = std::max({ reach, int(head.top - m_stem.top), int(m_stem.bottom - head.bottom) });
    }
    return reach < 2 * params.LineSpacing();
}

// Drops each head that lies at least half inside the beam stack on its own side of the stem and
// returns how many went. The stack runs from the attach row to that side's inner row, so all beams
// counted there are covered at once.
int CLocStem::DropHeadsInBeams()
{
    int dropped = 0;
    for (int e = 0; e < 2; ++e) {
        const TStemEndBeams& b = m_aEndBeams[e];
        const int counts[2] = { b.nLeft, b.nRight };
        const int inner[2] = { b.nInnerRowLeft, b.nInnerRowRight };
        const int cx = (m_stem.left + m_stem.right) / 2;
        for (int side = 0; side < 2; ++side) {
            if (counts[side] <= 0)
                continue;
            for (int k = 0; k < m_nNotes;) {
                const CRect& head = m_aNotes[k].head;
                // The beam's rows over the head's middle column, from its rows at the stem.
                const int shift = int(std::lround(b.dSlope * ((head.left + head.right) / 2 - cx)));
                const int top = std::min(b.nAttachRow, inner[side]) + shift;
                const int bottom = std::max(b.nAttachRow, inner[side]) + shift;
                const int inside = std::min(int(head.bottom), bottom) - std::max(int(head.top), top);
                // For a head 10 rows high, 5 shared rows are enough. Where head and beam do not
                // overlap, the shared count is zero or negative and the test fails.
                if ((m_aNotes[k].nLeftOfStem != 0) == (side == 0) && 2 * inside >= head.Height()) {
                    DropNoteRecord(k);
                    ++dropped;
                } else {
                    ++k;
                }
            }
        }
    }
    if (dropped > 0) {
        SortNotes();
        UpdateRects(true);
    }
    return dropped;
}

// Reduces the candidate heads to a set that can share one stem: first pairs at one position, then
// a false filled head between hollow ones, then a choice by score, and last a stray hollow head at
// the bottom. Each stage recounts the filled heads, since the one before may have dropped some.
void CLocStem::ConsolidateNotes(const TLocStaveParams& params)
{
    UpdateDirection();
    for (int k = 0; k < m_nNotes; ++k)
        m_aNotes[k].nTaken = 0;
    const int H = params.staffHeight;

    // Two heads at one position: near an end of the stem one of them is a stray.
    bool removedPair = false;
    for (int k = 0; k < m_nNotes && !removedPair; ++k)
        for (int l = k + 1; l < m_nNotes && !removedPair; ++l) {
            const TLocNote& a = m_aNotes[k];
            const TLocNote& b = m_aNotes[l];
            // Two heads of the same kind at one position are looked at only when they are all the
            // stem has; otherwise the choice by score decides between them.
            if (a.nPosition != b.nPosition || (a.nFilled == b.nFilled && m_nNotes != 2))
                continue;
            const int y = MiddleRow(a.head);
            const int c = a.head.Height();
            // Pairs at least a head's height from both ends are left alone: with a stem from 100
            // to 170 and heads 10 high, middles from row 110 to 160 stay.
            if (m_stem.top + c <= y && y <= m_stem.bottom - c)
                continue;
            const bool nearTop = y < m_stem.top + c;
            // At the top end the head left of the stem goes, at the bottom end the one right of
            // it, which leaves the side where heads belong at that end.
            const int drop = nearTop ? (a.nLeftOfStem ? k : l) : (a.nLeftOfStem ? l : k);
            DropNoteRecord(drop);
            // Record indices moved: look again from the start.
            k = -1;
            break;
        }

    int filled = 0;
    for (int k = 0; k < m_nNotes; ++k)
        filled += m_aNotes[k].nFilled ? 1 : 0;
    const int n = m_nNotes;
    // Looks for hollow, filled, hollow on one side at successive positions, such as 4, 5, 6 or 6,
    // 5, 4. Only neighbouring records are compared, so the order of the records matters. One such
    // run settles the whole stem as hollow.
    if (n - filled >= filled && n > 2)
        for (int m = 2; m < n; ++m) {
            const TLocNote& a = m_aNotes[m - 2];
            const TLocNote& b = m_aNotes[m - 1];
            const TLocNote& c = m_aNotes[m];
            if (a.nLeftOfStem == b.nLeftOfStem && b.nLeftOfStem == c.nLeftOfStem && !a.nFilled && b.nFilled
                && !c.nFilled && std::abs(a.nPosition - b.nPosition) == 1
                && std::abs(b.nPosition - c.nPosition) == 1
                && (b.nPosition - a.nPosition) == (c.nPosition - b.nPosition)) {
                KeepNotesOfKind(0);
                break;
            }
        }

    // Greedy choice by score; scores within 0.001 count as equal.
    filled = 0;
    for (int k = 0; k < m_nNotes; ++k)
        filled += m_aNotes[k].nFilled ? 1 : 0;
    const int hollow = m_nNotes - filled;
    // picked marks heads already considered, while nTaken marks those accepted. A rejected head is
    // picked but not taken, so it blocks no other head.
    bool picked[kMaxNotes] = {};
    for (int step = 0; step < m_nNotes; ++step) {
        int best = -1;
        for (int k = 0; k < m_nNotes; ++k) {
            if (picked[k])
                continue;
            if (best < 0) {
                best = k;
                continue;
            }
            const TLocNote& a = m_aNotes[best];
            const TLocNote& b = m_aNotes[k];
            if (std::fabs(a.dScore - b.dScore) >= 0.001) {
                if (b.dScore > a.dScore)
                    best = k;
                continue;
            }
            // Equal scores between filled heads go to the smaller position in direction 1 and to
            // the larger one otherwise. Between two hollow heads the earlier record stays ahead.
            if (a.nFilled == b.nFilled) {
                if (a.nFilled) {
                    const bool lowerWins = m_nDirection == 1;
                    if (lowerWins ? b.nPosition < a.nPosition : b.nPosition > a.nPosition)
                        best = k;
                }
            } else {
                // Between a filled and a hollow head the kind with more heads on the stem wins,
                // and filled wins when the counts are equal.
                const bool filledWins = filled >= hollow;
                if (b.nFilled == (filledWins ? 1 : 0))
                    best = k;
            }
        }
        if (best < 0)
            break;
        picked[best] = true;
        TLocNote& note = m_aNotes[best];
        bool blocked = false;
        for (int k = 0; k < m_nNotes && !blocked; ++k) {
            const TLocNote& other = m_aNotes[k];
            if (k == best || !other.nTaken)
                continue;
            // On one side heads must be two positions apart: 4 and 6 stand together, 4 and 5 do
            // not. Across the stem only the same position clashes, and only on a stem shorter than
            // 7/4 of the staff height (70 rows for H = 40); a longer one may carry both.
            if (other.nLeftOfStem == note.nLeftOfStem)
                blocked = std::abs(other.nPosition - note.nPosition) < 2;
            else
                blocked = other.nPosition == note.nPosition && m_stem.Height() < (7 * H + 2) / 4;
        }
        note.nTaken = blocked ? 0 : 1;
    }
    DropUntakenNotes();

    filled = 0;
    for (int k = 0; k < m_nNotes; ++k)
        filled += m_aNotes[k].nFilled ? 1 : 0;
    m_nFilled = filled > 0 ? 1 : 0;
    // Where the highest head is filled and the lowest hollow, both right of the stem, the hollow
    // one goes if it lies close to the stem's bottom. For a stem of 60 rows and a head 10 high,
    // close means fewer than 20 rows. Only a hollow head can go here, so m_nFilled still holds.
    if (m_nNotes >= 2 && filled > 0 && filled < m_nNotes) {
        int high = 0;
        int low = 0;
        for (int k = 1; k < m_nNotes; ++k) {
            if (m_aNotes[k].nPosition > m_aNotes[high].nPosition)
                high = k;
            if (m_aNotes[k].nPosition < m_aNotes[low].nPosition)
                low = k;
        }
        const TLocNote& h = m_aNotes[high];
        const TLocNote& l = m_aNotes[low];
        if (h.nFilled && !l.nFilled && !h.nLeftOfStem && !l.nLeftOfStem
            && m_stem.bottom - l.head.bottom < std::min(m_stem.Height() / 2, 2 * l.head.Height()))
            DropNoteRecord(low);
    }
}

// Drops heads on the wrong side for the stem's direction and returns 1 if any went. Direction 0
// expects heads on the left, direction 1 on the right. pProtect, if given, is indexed by record,
// and an entry of 0 keeps that head; a lone head is judged without it.
int CLocStem::RemoveMisplacedHeads(const int* pProtect)
{
    if (m_nNotes == 0)
        return 0;
    const int expectedLeft = m_nDirection == 0 ? 1 : 0;
    if (m_nNotes == 1) {
        if (m_aNotes[0].nLeftOfStem == expectedLeft)
            return 0;
        DropNoteRecord(0);
        UpdateRects(true);
        UpdateDirection();
        return 1;
    }
    SortNotes();
    bool marked[kMaxNotes] = {};
    bool any = false;
    bool expectedSeen = false;
    int lastPosition = 0;
    int lastSide = 0;
    for (int i = 0; i < m_nNotes; ++i) {
        // The walk starts at the end the heads belong to, the bottom in direction 0 and the top in
        // direction 1, and goes toward the free end.
        const int k = m_nDirection == 0 ? m_nNotes - 1 - i : i;
        TLocNote* pNote = GetOrderedNote(k);
        if (!pNote)
            continue;
        bool mark = pNote->nLeftOfStem != expectedLeft;
        // Once a head on the expected side is accepted, a neighbour one position on must change
        // sides, as the heads of a second do. In direction 0, left at 2, right at 3 and left at 4
        // all stay; left at 3 after left at 2 is marked. Two positions or more apart, the plain
        // side rule applies again.
        if (expectedSeen) {
            const int distance = std::abs(pNote->nPosition - lastPosition);
            if (distance == 0)
                mark = true;
            else if (distance == 1)
                mark = pNote->nLeftOfStem == lastSide;
        }
        // Marked heads leave the reference alone, so the next head is measured from the last
        // accepted one.
        if (!mark) {
            lastPosition = pNote->nPosition;
            lastSide = pNote->nLeftOfStem;
            if (pNote->nLeftOfStem == expectedLeft)
                expectedSeen = true;
        }
        const int record = int(pNote - m_aNotes);
        marked[record] = mark;
        any = any || mark;
    }
    if (!any)
        return 0;
    for (int k = 0; k < m_nNotes; ++k) {
        m_aNotes[k].nTaken = marked[k] ? 0 : 1;
        if (pProtect && pProtect[k] == 0)
            m_aNotes[k].nTaken = 1;
    }
    const int before = m_nNotes;
    DropUntakenNotes();
    if (m_nNotes == before)
        return 0;
    SortNotes();
    UpdateRects(true);
    UpdateDirection();
    // A dropped head's dots, counted with the rest, are not the stem's.
    UpdateDots();
    return 1;
}

// Only ever shortens the stem to the given rows. The result tells whether heads were lost: a stem
// that was cut but kept its heads returns 0.
int CLocStem::TrimStem(int nTop, int nBottom)
{
    bool changed = false;
    if (m_stem.top < nTop) {
        m_stem.top = nTop;
        changed = true;
    }
    if (m_stem.bottom > nBottom) {
        m_stem.bottom = nBottom;
        changed = true;
    }
    if (!changed || m_nNotes == 0)
        return 0;
    const int before = m_nNotes;
    for (int k = 0; k < m_nNotes; ++k) {
        const CRect& head = m_aNotes[k].head;
        // A head must reach more than about a sixth of its height into the stem's rows to stay:
        // for a height of 12, c is 2, and a head with just 2 rows above the new bottom is dropped.
        const int c = (head.Height() + 3) / 6;
        m_aNotes[k].nTaken = (head.top + c >= m_stem.bottom || m_stem.top >= head.bottom - c) ? 0 : 1;
    }
    DropUntakenNotes();
    if (m_nNotes == before)
        return 0;
    SortNotes();
    // With no head left the rectangles are not updated, so a caller has to look at m_nNotes before
    // using them.
    if (m_nNotes > 0)
        UpdateRects(true);
    return 1;
}

// Prefers a; b wins only if a is not valid, if b is longer by a line spacing or more, or if the
// band next to a is black enough. The result refers to one of the arguments, so it must be copied
// before either is overwritten.
const TLocBeamLine& CLocStem::ChooseEndSegment(
    const TLocBeamLine& a, const TLocBeamLine& b, bool bDownward, const TLocStaveParams& params) const
{
    if (!a.m_nValid)
        return b.m_nValid ? b : a;
    if (!b.m_nValid)
        return a;
    const int w = m_stem.Width();
    if (std::abs(a.m_start.x - b.m_start.x) <= w && std::abs(a.m_end.x - b.m_end.x) <= w)
        return a;
    const int lengthA = a.m_end.x - a.m_start.x;
    const int lengthB = b.m_end.x - b.m_start.x;
    if (lengthB - lengthA >= params.LineSpacing())
        return b;
    const int t = a.m_nThickness;
    // The probe band is a itself moved by its own thickness, down or up as bDownward says. Much
    // ink there means that a does not hold all of the black at this end.
    const int shift = bDownward ? t : -t;
    const prodigy::TLocSegment next(a.m_start.x, a.m_start.y + shift, a.m_end.x, a.m_end.y + shift, t);
    if (!m_pPage || !m_pPage->GetRleImage() || (lengthA + 1) * t <= 0)
        return a;
    const prodigy::TRect r = next.GetBoundingRect();
    // A band that leaves the page cannot be measured, so a stands.
    if (r.x < 0 || r.y < 0 || r.x + r.width > m_pPage->GetPageWidth()
        || r.y + r.height > m_pPage->GetPageHeight())
        return a;
    const std::int64_t ink = BandBlackCount(*m_pPage->GetRleImage(), next, params);
    // Ink in thousandths of the band's area, which must exceed 400. A length of 29 and a thickness
    // of 5 give an area of 150: 60 black pixels make exactly 400 and keep a, 61 make 406 and
    // choose b.
    return ink * 1000 / (std::int64_t(lengthA + 1) * t) > 400 ? b : a;
}

int CLocStem::TrimDots(const CRect& r)
{
    bool changed = false;
    for (int k = 0; k < m_nNotes; ++k) {
        TLocNote& note = m_aNotes[k];
        if (note.nDots <= 0)
            continue;
        CRect meet;
        if (!meet.IntersectRect(&note.dots, &r))
            continue;
        // A single dot is lost at any overlap. Several go together when the overlap is wider than
        // about three quarters of their rectangle: for a width of 12, from 10 columns on.
        if (note.nDots == 1 || (3 * note.dots.Width() + 2) / 4 < meet.Width()) {
            note.nDots = 0;
            note.dots.SetRectEmpty();
            changed = true;
            continue;
        }
        CRect s;
        s.SubtractRect(&note.dots, &r);
        const int h = s.Height();
        // Estimates how many dots fit in what is left, allowing about one and a half dot heights
        // for a dot and its gap. A rest 4 high and 10 wide gives (1 + 10) / 2 = 5, then (5 + 2) /
        // 3 = 2 dots; an empty rest gives 0.
        const int k3 = (h + 1) / 2 > 0 ? ((h / 4 + s.Width()) / ((h + 1) / 2) + 2) / 3 : 0;
        // The count can only fall; when the estimate is no lower, both the count and the rectangle
        // stay as they were.
        if (k3 < note.nDots) {
            note.nDots = k3;
            note.dots = s;
            changed = true;
        }
    }
    if (!changed)
        return 0;
    UpdateDots();
    return 1;
}

// Clears the marks of slots 8 and 9 that meet the given rectangle and tells whether any went. The
// marker -1 has every bit set and would pass the bit test, so it is turned away separately.
bool CLocStem::DropLedgerArticulations(const CRect& rect, const TLocStaveParams& params)
{
    // -1 is the marker that keeps slot 0 out of the overall rectangle, not a set of marks.
    if (!(m_nArticulationFlags & (256 | 512)) || m_nArticulationFlags == -1)
        return false;
    CRect r = rect;
    // Widens the rectangle up and down by about a tenth of the staff height, 4 rows for a staff of
    // 40, so marks just above or below it count too.
    const int grow = (params.staffHeight + 5) / 10;
    r.top -= grow;
    r.bottom += grow;
    bool cleared = false;
    if ((m_nArticulationFlags & 512) && Meets(m_aArticulations[9], r)) {
        m_nArticulationFlags &= ~512;
        cleared = true;
    }
    if ((m_nArticulationFlags & 256) && Meets(m_aArticulations[8], r)) {
        m_nArticulationFlags &= ~256;
        cleared = true;
    }
    return cleared;
}

} // namespace qm
