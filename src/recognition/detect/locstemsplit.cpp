// Stems that stand for two (two voices on one line, filled heads over hollow ones, beams at both
// ends) split into an upper and a lower stem; heads two stems share; staff positions of heads
// from the staff or from a neighbouring stem; and a small score of how stem-like a stem is.
#include "recognition/detect/locstem.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstaveparams.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// Divides a stem that stands for two voices into an upper and a lower stem, and compares heads
// between neighbouring stems. NeedsSplit decides on the ends and sides. Split then picks a cut
// row, or hands over to SplitByKind when filled and hollow heads are mixed. Both shape the two
// records with SetUpLowerPart before MoveNotesDown transfers the heads and refreshes both stems.
// Rows grow downwards, end 1 is the lower end, and the stored side counts must be current, since
// several tests read them without recounting.
int CentreRow(const TLocNote& note)
{
    return note.head.CenterPoint().y;
}

// The part two rectangles share (empty when they do not overlap).
CRect SplitMeeting(const CRect& a, const CRect& b)
{
    // Rectangles that merely touch along an edge share no area and count as not overlapping.
    CRect part;
    if (!part.IntersectRect(&a, &b))
        part.SetRectEmpty();
    return part;
}

// The box of the heads alone (the stem's rectangle without heads): how far the stem reaches past
// its heads is measured from it.
CRect HeadsBox(const CLocStem& stem)
{
    // Without heads the box equals the stem, so the reaches above and below measured from it are
    // both 0.
    return stem.m_nNotes == 0 ? stem.m_stem : stem.HeadsExtent();
}

bool Beamed(const TStemEndBeams& end)
{
    return end.nLeft > 0 || end.nRight > 0;
}

} // namespace

bool CLocStem::NeedsSplit(const TLocStaveParams& params) const
{
    if (m_nNotes < 2)
        return false;
    // The beams alone are enough when both ends carry them; otherwise the geometry has to show two
    // voices.
    return (Beamed(m_aEndBeams[0]) && Beamed(m_aEndBeams[1])) || IsLineOfTwoVoices(params);
}

bool CLocStem::IsLineOfTwoVoices(const TLocStaveParams& params) const
{
    if (m_nNotes < 2)
        return false;
    const CRect heads = HeadsBox(*this);
    const int above = heads.top - m_stem.top;
    const int below = m_stem.bottom - heads.bottom;
    // For a staff height of 40 the stem must run at least 15 rows past the heads at both ends:
    // heads at 100 to 140 on a stem from 80 to 160 give 20 and 20, and pass.
    const int reach = 3 * params.staffHeight / 8;
    return m_nLeftHeads > 0 && m_nRightHeads > 0 && above >= reach && below >= reach;
}

// The lower record takes this stem's columns from the row below c and the end-1 beams.
static void SetUpLowerPart(CLocStem& upper, CLocStem& lower, int nUpperBottom, int nLowerTop)
{
    lower.SetOwner(upper.m_pPage);
    lower.Reset();
    lower.m_nValid = 1;
    lower.m_nSpare = upper.m_nSpare;
    lower.m_stem = upper.m_stem;
    lower.m_overall = upper.m_stem;
    lower.m_stem.top = nLowerTop;
    // The cut comes after m_stem was copied, so the lower stem keeps the old bottom row.
    upper.m_stem.bottom = nUpperBottom;
    lower.m_aEndBeams[1] = upper.m_aEndBeams[1];
    lower.m_aEndSegments[1] = upper.m_aEndSegments[1];
    // The end-1 beams now belong to the lower stem; left here as well, they would count for both
    // parts.
    upper.m_aEndBeams[1].nLeft = 0;
    upper.m_aEndBeams[1].nRight = 0;
    upper.m_aEndSegments[1].Clear();
}

// Moves the notes the predicate names to the lower stem, then finishes both stems.
template <typename Predicate> static void MoveNotesDown(CLocStem& upper, CLocStem& lower, Predicate moves)
{
    // k stays put after a move, because RemoveNote closes the gap and the next head slides into
    // the same slot.
    for (int k = 0; k < upper.m_nNotes;) {
        if (!moves(upper.m_aNotes[k])) {
            ++k;
            continue;
        }
        // One slot fewer than the array holds is used. The throw comes before the copy, so the
        // head at hand is still with the upper stem.
        if (lower.m_nNotes >= CLocStem::kMaxNotes - 1)
            throw CLocExc_NoEmptyNote();
        // The copy must precede RemoveNote, which overwrites this slot. It also brings the
        // source's page pointer along, hence the reassignment below it.
        lower.m_aNotes[lower.m_nNotes] = upper.m_aNotes[k];
        lower.m_aNotes[lower.m_nNotes].pPage = lower.m_pPage;
        ++lower.m_nNotes;
        upper.RemoveNote(k, true);
    }
    // The rectangles come before UpdateDots, which starts its right edge from m_headUnion.
    upper.UpdateUnionRects();
    lower.UpdateUnionRects();
    // Direction 0 is a stem going up and 1 a stem going down, as TransferToScore reads them.
    upper.m_nDirection = 0;
    lower.m_nDirection = 1;
    // Heads were copied into the lower stem without being counted by side, so its left and right
    // counts become valid here. SortNotes expects left heads first in the list; moving heads one
    // by one in list order preserves that.
    upper.SortNotes();
    lower.SortNotes();
    // The dots and the kind were taken over the heads of both parts: each part's are its own heads'.
    for (CLocStem* pPart : { &upper, &lower }) {
        pPart->UpdateDots();
        bool filled = false;
        for (int k = 0; k < pPart->m_nNotes; ++k)
            filled = filled || pPart->m_aNotes[k].nFilled;
        // A part left without heads keeps the kind it had.
        if (pPart->m_nNotes > 0)
            pPart->m_nFilled = filled ? 1 : 0;
    }
}

// Rules a to d are tried in turn until one gives the cut row c, the last row of the upper stem;
// the lower one starts at c + 1.
void CLocStem::Split(CLocStem& lower)
{
    int filled = 0;
    for (int k = 0; k < m_nNotes; ++k)
        filled += m_aNotes[k].nFilled ? 1 : 0;
    if (filled > 0 && filled < m_nNotes) {
        SplitByKind(lower);
        return;
    }
    int c = 0;
    int shared = 0;
    bool chosen = false;
    // a. Two heads at one position: one for each part.
    for (int i = 1; i < m_nNotes && !chosen; ++i) {
        for (int j = 0; j < i; ++j) {
            if (m_aNotes[j].nPosition == m_aNotes[i].nPosition) {
                c = (CentreRow(m_aNotes[j]) + CentreRow(m_aNotes[i]) + 1) / 2;
                shared = m_aNotes[i].nPosition;
                chosen = true;
                break;
            }
        }
    }
    // b. A white gap across the stem between its heads.
    int first = 0;
    int last = 0;
    const CRect heads = HeadsBox(*this);
    if (!chosen && FindWhiteGap(true, heads.top, heads.bottom, m_stem.left, m_stem.right, first, last)) {
        c = (first + last) / 2;
        // The names refer to row numbers: lowest ends as the centre row of the topmost head,
        // highest as that of the bottom one. Both start at the opposite edge of the box so that
        // the first head replaces them.
        int lowest = heads.bottom;
        int highest = heads.top;
        int k = 0;
        for (int n = 0; n < m_nNotes; ++n) {
            const int y = CentreRow(m_aNotes[n]);
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            // k counts the heads that would stay above the cut. The corrections below handle a gap
            // lying outside the head centres, which would leave one part without heads: a cut at
            // 90 with heads at 100 and 120 becomes 101, so the head at 100 stays up.
            k += y <= c ? 1 : 0;
        }
        if (m_nNotes == 0)
            c = heads.bottom + 1;
        else if (k == 0)
            c = lowest + 1;
        else if (k == m_nNotes)
            c = highest - 1;
        chosen = true;
    }
    if (!chosen && m_nNotes == 2) {
        // c. Between the two heads.
        c = (CentreRow(m_aNotes[1]) + CentreRow(m_aNotes[0]) + 1) / 2;
        chosen = true;
    }
    if (!chosen) {
        // d. Between the two nearest heads.
        std::vector<int> rows;
        for (int n = 0; n < m_nNotes; ++n)
            rows.push_back(CentreRow(m_aNotes[n]));
        std::sort(rows.begin(), rows.end());
        // This start value survives when there are fewer than two heads, and puts the cut below
        // them.
        c = heads.bottom + 1;
        int best = -1;
        for (std::size_t n = 0; n + 1 < rows.size(); ++n) {
            const int d = rows[n + 1] - rows[n];
            // Centres at 100, 110 and 140 give distances 10 and 30, so the cut is 105. The strict
            // comparison keeps the upper pair on a tie.
            if (best < 0 || d < best) {
                best = d;
                c = (rows[n] + rows[n + 1]) / 2;
            }
        }
    }
    // Must come before the move: it resets the lower record, which would wipe heads already
    // transferred.
    SetUpLowerPart(*this, lower, c, c + 1);
    MoveNotesDown(*this, lower, [&](const TLocNote& note) {
        // The side decides for the pair of rule a. Two heads both centred on row 100 give c = 100,
        // so neither lies below the cut; the right one goes down and the left one stays.
        return CentreRow(note) > c || (note.nPosition == shared && !note.nLeftOfStem);
    });
}

// Takes a headless stem piece starting just under this stem and gives it the right-hand heads at
// the joint. The columns must meet and the gap may be at most a quarter of the staff height, 10
// rows for 40. All tests run before the first change, so false leaves both stems as they were.
bool CLocStem::GiveHeadsToStemBelow(CLocStem& lower, const TLocStaveParams& params)
{
    if (lower.m_nNotes > 0 || lower.m_stem.top <= m_stem.bottom
        || 4 * (lower.m_stem.top - m_stem.bottom) > params.staffHeight || lower.m_stem.left > m_stem.right
        || m_stem.left > lower.m_stem.right)
        return false;
    const auto moves = [&](const TLocNote& note) {
        // A moving head lies right of the stem and its box covers the first row of the lower stem.
        return !note.nLeftOfStem && note.head.bottom >= lower.m_stem.top && note.head.top <= lower.m_stem.top;
    };
    int moving = 0;
    int stayingLeft = 0;
    for (int k = 0; k < m_nNotes; ++k) {
        moving += moves(m_aNotes[k]) ? 1 : 0;
        stayingLeft += m_aNotes[k].nLeftOfStem ? 1 : 0;
    }
    // At least one left head has to remain, or the upper stem would have nothing to carry.
    if (moving == 0 || stayingLeft == 0)
        return false;
    // The stems meet at the heads, where neither has a beam: stubs traced there are the heads.
    m_aEndBeams[1].nLeft = m_aEndBeams[1].nRight = 0;
    m_aEndSegments[1].Clear();
    lower.m_aEndBeams[0].nLeft = lower.m_aEndBeams[0].nRight = 0;
    lower.m_aEndSegments[0].Clear();
    // SetUpLowerPart is not used here, because the lower stem already has its own rectangle and a
    // reset would lose it.
    MoveNotesDown(*this, lower, moves);
    return true;
}

// Sends one kind of head down and keeps the other. If a kind is missing or the heads have no
// height, it returns with both stems untouched.
void CLocStem::SplitByKind(CLocStem& lower)
{
    int sum = 0;
    CRect filledBox;
    CRect hollowBox;
    filledBox.SetRectEmpty();
    hollowBox.SetRectEmpty();
    int filledLeft = 0;
    int filledRight = 0;
    for (int k = 0; k < m_nNotes; ++k) {
        const TLocNote& note = m_aNotes[k];
        sum += note.head.Height();
        CRect& box = note.nFilled ? filledBox : hollowBox;
        box = box.IsRectEmpty()
            ? note.head
            : CRect(std::min(box.left, note.head.left), std::min(box.top, note.head.top),
                std::max(box.right, note.head.right), std::max(box.bottom, note.head.bottom));
        if (note.nFilled)
            (note.nLeftOfStem ? filledLeft : filledRight)++;
    }
    if (sum <= 0 || filledBox.IsRectEmpty() || hollowBox.IsRectEmpty())
        return;
    // Mean head height, rounded: three heads totalling 31 rows give 10.
    const int a = (sum + m_nNotes / 2) / m_nNotes;
    // kind is the filled state of the heads that go down. Filled heads go down if at least one is
    // on the right and at least one hollow head is on the left, and also no filled head is on the
    // left, no hollow one is on the right, or the hollow box ends no lower than the filled box.
    // Otherwise the hollow heads go down.
    const int kind = filledRight > 0 && filledLeft != m_nLeftHeads
            && (filledLeft == 0 || filledRight == m_nRightHeads || hollowBox.bottom <= filledBox.bottom)
        ? 1
        : 0;
    if (kind == 1)
        SetUpLowerPart(*this, lower, hollowBox.bottom - a / 2, filledBox.top + a / 2);
    else
        SetUpLowerPart(*this, lower, filledBox.bottom - a / 2, hollowBox.top + a / 2);
    MoveNotesDown(*this, lower, [&](const TLocNote& note) { return (note.nFilled ? 1 : 0) == kind; });
}

// Marks the heads that overlap between two stems: 1 for the same staff position, 2 for a different
// one, 0 for none. Both mark arrays need kMaxNotes entries. Without a shared head nLowest stays
// 255 and nHighest 0.
bool CLocStem::MatchSharedHeads(CLocStem& other, const CRect& rect, int* pMarksA, int* pMarksB, int& nShared,
    int& nPartial, int& nLowest, int& nHighest)
{
    nShared = 0;
    nPartial = 0;
    nLowest = 255;
    nHighest = 0;
    std::fill(pMarksA, pMarksA + kMaxNotes, 0);
    std::fill(pMarksB, pMarksB + kMaxNotes, 0);
    try {
        bool thisChanged = false;
        bool otherChanged = false;
        for (int i = 0; i < m_nNotes; ++i) {
            TLocNote& a = m_aNotes[i];
            if (SplitMeeting(a.head, rect).IsRectEmpty())
                continue;
            for (int j = 0; j < other.m_nNotes; ++j) {
                TLocNote& b = other.m_aNotes[j];
                // The overlap is measured against this stem's head: one of 20 by 12 needs 4 shared
                // columns and 2 shared rows.
                const CRect part = SplitMeeting(a.head, b.head);
                if (part.IsRectEmpty() || part.Width() < a.head.Width() / 5
                    || part.Height() < a.head.Height() / 6)
                    continue;
                if (a.nPosition == b.nPosition) {
                    ++nShared;
                    // A full match overwrites an earlier mark 2, while the partial marks below
                    // never replace a 1.
                    pMarksA[i] = pMarksB[j] = 1;
                    nLowest = std::min(nLowest, a.nPosition);
                    nHighest = std::max(nHighest, a.nPosition);
                    // An accidental of -1 is filled in from the other stem's head; where both
                    // heads have one, neither changes.
                    if (a.nAccidental == -1 && b.nAccidental != -1) {
                        TLocNote::CopyAccidental(a, b);
                        thisChanged = true;
                    } else if (b.nAccidental == -1 && a.nAccidental != -1) {
                        TLocNote::CopyAccidental(b, a);
                        otherChanged = true;
                    }
                    break;
                }
                if (pMarksA[i] == 0)
                    pMarksA[i] = 2;
                if (pMarksB[j] == 0)
                    pMarksB[j] = 2;
                ++nPartial;
            }
        }
        if (thisChanged)
            UpdateRects(true);
        if (otherChanged)
            other.UpdateRects(true);
    } catch (const CLocExc&) {
        // A location error ends the matching as "nothing shared", though marks and counts made so
        // far remain in the outputs.
        return false;
    }
    return nShared > 0 || nPartial > 0;
}

// Gives heads inside the staff a kind and a position code, taken from an overlapping head of the
// other stem where there is one, otherwise computed from the staff lines.
void CLocStem::AssignPositions(const TLocStaveParams& params, const CLocStem& other, bool bFromTop)
{
    m_nSpare = 0;
    if (m_nNotes < 2 || !params.trace)
        return;
    const TStaffLineSample& first = params.trace->aSample[0];
    // The top line's row at the stem's left column, following the slope from the first trace
    // sample.
    const int top = int((m_stem.left - first.nX) * params.slope) + TStaffTrace::TopLineY(first);
    const int bottom = top + params.staffHeight;
    const int kind = bFromTop ? -1 : 1;
    // Fixes the order that is walked below; rewriting nPosition in the loop does not reorder the
    // pointers.
    SortNotes();
    // One position step is an eighth of the staff height, 5 rows for 40; the minimum of 1 protects
    // the division below.
    const int h = std::max(1, (params.staffHeight + 4) / 8);
    // The last head in walking order is left alone: of three heads, the two nearest the chosen end
    // are handled.
    for (int n = 0; n + 1 < m_nNotes; ++n) {
        TLocNote* pNote = GetOrderedNote(bFromTop ? n : m_nNotes - 1 - n);
        if (!pNote)
            continue;
        const int y = CentreRow(*pNote);
        const int half = pNote->head.Height() / 2;
        if (y < top - half || y > bottom + half)
            continue;
        pNote->nKind = kind;
        int code = -1;
        if (other.m_nNotes >= 2) {
            int best = -1;
            for (int j = 0; j + 1 < other.m_nNotes; ++j) {
                const CRect part = SplitMeeting(pNote->head, other.m_aNotes[j].head);
                if (part.IsRectEmpty())
                    continue;
                // Width plus height ranks the overlaps: 6 by 4 beats 8 by 1.
                const int size = part.Width() + part.Height();
                if (size > best) {
                    best = size;
                    code = other.m_aNotes[j].nPosition;
                }
            }
        }
        if (code < 0)
            code = (h / 2 + bottom - y) / h + 128;
        pNote->nPosition = code;
    }
}

// Gives 0 to 2 points: one for length, one for the way the stem leaves its heads.
int CLocStem::StemEvidence(const TLocStaveParams& params, const CLocStem& other) const
{
    const int H = params.staffHeight;
    const int q = (H + 2) / 4;
    // A staff height of 40 requires more than 23 rows.
    int points = m_stem.Height() > (4 * H + 6) / 7 ? 1 : 0;
    const CRect heads = HeadsBox(*this);
    const int above = heads.top - m_stem.top;
    const int below = m_stem.bottom - heads.bottom;
    // The stem should leave the heads at one end alone, going up with most heads on its left or
    // going down with most on its right; equal counts suit both.
    if ((above > q && below < q && m_nLeftHeads >= m_nRightHeads)
        || (above < q && below > q && m_nLeftHeads <= m_nRightHeads))
        ++points;
    else if (m_nDirection == 0 && other.m_nDirection == 1 && other.m_nFlags > 0
        && !SplitMeeting(other.m_flag, m_stem).IsRectEmpty() && below > q)
        ++points;
    return points;
}

} // namespace qm
