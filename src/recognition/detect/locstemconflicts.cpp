// Conflicts between neighbouring stems: an accidental of one stem cutting the other, a flag over
// the other's heads, heads both stems claim, and accidentals covered by the other's.
#include "recognition/detect/locstem.h"

#include "recognition/detect/locexc.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>

namespace qm {

namespace {

// The explicit emptying gives callers a single test for no overlap, IsRectEmpty on the result.
// Rectangles that only share an edge do not meet.
CRect Meeting(const CRect& a, const CRect& b)
{
    CRect part;
    if (!part.IntersectRect(&a, &b))
        part.SetRectEmpty();
    return part;
}

bool Meet(const CRect& a, const CRect& b)
{
    return !Meeting(a, b).IsRectEmpty();
}

// Removes every note the predicate names, from the last down.
template <typename Predicate> void RemoveNotesWhere(CLocStem& stem, Predicate remove)
{
    // Counting down means the indices still to be visited lie below the removed note.
    for (int k = stem.m_nNotes - 1; k >= 0; --k)
        if (remove(stem.m_aNotes[k]))
            stem.RemoveNote(k, true);
}

} // namespace

// A result of 1 tells the caller to drop a stem, and nOut names it: 1 for this stem, 0 for other.
// With a result of 0, L may still have been shortened or have lost heads, and nOut means nothing.
int CLocStem::ResolveAccidentalCut(CLocStem& other, int& nOut, const TLocStaveParams& params)
{
    // Stems that share columns have no left and right one, so the roles below could not be given
    // out.
    if (other.m_stem.left < m_stem.right && m_stem.left < other.m_stem.right)
        return 0;
    const bool thisLeft = m_stem.left < other.m_stem.left;
    CLocStem& R = thisLeft ? other : *this;
    CLocStem& L = thisLeft ? *this : other;
    nOut = thisLeft ? 1 : 0;
    const int H = params.staffHeight;
    // An eighth of the staff height, rounded: a height of 32 gives 4 pixels.
    const int minimum = (H + 4) / 8;
    try {
        for (int n = 0; n < R.m_nNotes; ++n) {
            const TLocNote& note = R.m_aNotes[n];
            if (note.nAccidental == -1)
                continue;
            const CRect accidental = note.accidental;
            if (Meet(accidental, L.m_stem)) {
                // A stem that starts above the accidental keeps its upper part, any other its
                // lower part; whatever lies beyond the cut is given up. A stem on rows 100 to 180
                // cut by an accidental on rows 150 to 170 ends at 150. Heads wholly past the new
                // end go with it, while a head that straddles the end stays.
                if (L.m_stem.top < accidental.top) {
                    L.m_stem.bottom = accidental.top;
                    RemoveNotesWhere(
                        L, [&](const TLocNote& head) { return head.head.top > L.m_stem.bottom; });
                } else {
                    L.m_stem.top = accidental.bottom;
                    RemoveNotesWhere(
                        L, [&](const TLocNote& head) { return head.head.bottom < L.m_stem.top; });
                }
                // What remains must reach three quarters of the staff height, rounded: 24 rows for
                // a height of 32.
                if (L.m_stem.Height() < (3 * H + 2) / 4)
                    return 1;
            }
            // This runs even when the accidental misses L's line. A head goes only if the overlap
            // reaches the minimum both ways, so a mere touch at an edge costs nothing.
            RemoveNotesWhere(L, [&](const TLocNote& head) {
                const CRect part = Meeting(head.head, accidental);
                return !part.IsRectEmpty() && part.Width() >= minimum && part.Height() >= minimum;
            });
            if (L.m_nNotes == 0)
                return 1;
        }
    } catch (const CLocExc&) {
        // Cuts and removals made before the exception stay in place; the caller is only told to
        // drop neither stem.
        return 0;
    }
    return L.m_nNotes == 0 ? 1 : 0;
}

// Both stems take a turn as F, the one with the flag, and G is the one that can lose heads or be
// dropped. Since nOut takes the value of order, 0 names b and 1 names a, and it counts only when
// the result is 1.
int CLocStem::ResolveFlagConflict(CLocStem& a, CLocStem& b, int& nOut, const TLocStaveParams& params)
{
    const int H = params.staffHeight;
    for (int order = 0; order < 2; ++order) {
        CLocStem& F = order == 0 ? a : b;
        CLocStem& G = order == 0 ? b : a;
        if (F.m_nFlags <= 0 || !Meet(F.m_stem, G.m_headUnion))
            continue;
        nOut = order;
        // G goes as a whole when it stands just right of F, points the same way and has no head on
        // its right. For a staff height of 30 the distance must be under 10 columns.
        if (F.m_nDirection == G.m_nDirection && F.m_stem.right < G.m_stem.left
            && G.m_stem.left < F.m_stem.right + H / 3 && G.m_nRightHeads == 0)
            return 1;
        // Otherwise G loses only the heads with nFilled at zero that touch the flag, and it is
        // dropped if none remain.
        RemoveNotesWhere(G, [&](const TLocNote& note) { return !note.nFilled && Meet(note.head, F.m_flag); });
        if (G.m_nNotes == 0)
            return 1;
    }
    return 0;
}

// A result of 1 asks the caller to drop the stem nOut names, 1 for this stem and 0 for B. A result
// of 0 means both stay, perhaps with fewer heads; nOut may have been written on the way and must
// then be ignored.
int CLocStem::ResolveSharedHeads(CLocStem& B, int& nOut, const TLocStaveParams& params)
{
    CLocStem& A = *this;
    const int H = params.staffHeight;
    int marksA[kMaxNotes];
    int marksB[kMaxNotes];
    int shared = 0;
    int partial = 0;
    int lowest = 0;
    int highest = 0;
    const auto shorter = [&]() { return A.m_stem.Height() < B.m_stem.Height() ? 1 : 0; };
    try {
        const CRect region = Meeting(A.m_headUnion, B.m_headUnion);
        if (region.IsRectEmpty())
            return 0;
        // The marks are indexed by note, so they go stale once a note is removed and have to be
        // matched again. The region is fixed at the start and does not follow later trims.
        const auto match = [&]() {
            return A.MatchSharedHeads(B, region, marksA, marksB, shared, partial, lowest, highest);
        };
        // Heads on the wrong side of either stem go first, while they change anything.
        for (;;) {
            if (!match())
                return 0;
            const int beforeA = A.m_nNotes;
            A.RemoveMisplacedHeads(marksA);
            if (A.m_nNotes == 0) {
                nOut = 1;
                return 1;
            }
            const int beforeB = B.m_nNotes;
            B.RemoveMisplacedHeads(marksB);
            if (B.m_nNotes == 0) {
                nOut = 0;
                return 1;
            }
            // Leaving only after a pass without removals means the marks just computed still fit
            // the note indices used below.
            if (B.m_nNotes == beforeB && A.m_nNotes == beforeA)
                break;
        }
        const int eA = A.StemEvidence(params, B);
        const int eB = B.StemEvidence(params, A);
        if (A.m_nDirection != B.m_nDirection) {
            if (eA != eB) {
                CLocStem& loser = eA < eB ? A : B;
                const int* marks = eA < eB ? marksA : marksB;
                nOut = eA < eB ? 1 : 0;
                // The marks keep the old numbering during the removals, so the loop must run
                // downwards and relies on RemoveNote leaving lower notes in place.
                for (int k = loser.m_nNotes - 1; k >= 0; --k)
                    if (marks[k])
                        loser.RemoveNote(k, true);
                if (loser.m_nNotes == 0)
                    return 1;
                loser.UpdateRects(true);
                return 0;
            }
            // With equal evidence, one head shared by two opposite stems is legitimate and both
            // stay. If nothing is shared the shorter stem goes, and B on a tie.
            if (A.m_nNotes == 1 && B.m_nNotes == 1) {
                if (shared > 0)
                    return 0;
                nOut = shorter();
                return 1;
            }
            if (shared == 0)
                return 0;
            CLocStem& D = A.m_nDirection == 1 ? A : B;
            CLocStem& U = A.m_nDirection == 1 ? B : A;
            const int outD = &D == &A ? 1 : 0;
            const int outU = 1 - outD;
            if (D.m_stem.top < U.m_stem.bottom) {
                const int u = (H + 2) / 4;
                // The search limits are set once, a quarter staff height beyond the rows where the
                // stems overlap, and stay within the page. With a height of 32, D starting at 100
                // and U ending at 140, v is 92 and w is 148.
                const int v = std::max(0, int(D.m_stem.top) - u);
                const int pageBottom = A.m_pPage ? A.m_pPage->GetPageHeight() - 1 : int(U.m_stem.bottom) + u;
                const int w = std::min(pageBottom, int(U.m_stem.bottom) + u);
                // Each round trims at least one stem, so the stems only shrink.
                for (int round = 0; round < 2 * kMaxNotes + 4; ++round) {
                    int first = 0;
                    int last = 0;
                    // U is searched from its bottom end and D from its top end, so a gap cuts off
                    // the end that runs into the other stem.
                    const bool foundU = U.FindWhiteGap(
                        false, U.m_stem.bottom, v, U.m_stem.left, U.m_stem.right, first, last);
                    if (foundU) {
                        U.TrimStem(U.m_stem.top, last);
                        if (U.m_nNotes == 0) {
                            nOut = outU;
                            return 1;
                        }
                    }
                    const bool foundD
                        = D.FindWhiteGap(false, D.m_stem.top, w, D.m_stem.left, D.m_stem.right, first, last);
                    if (foundD) {
                        D.TrimStem(last, D.m_stem.bottom);
                        if (D.m_nNotes == 0) {
                            nOut = outD;
                            return 1;
                        }
                    }
                    if (!foundU && !foundD)
                        break;
                    if (!match())
                        return 0;
                    A.RemoveMisplacedHeads(nullptr);
                    if (A.m_nNotes == 0) {
                        nOut = 1;
                        return 1;
                    }
                    B.RemoveMisplacedHeads(nullptr);
                    if (B.m_nNotes == 0) {
                        nOut = 0;
                        return 1;
                    }
                    if (A.m_nNotes == 1 && B.m_nNotes == 1) {
                        if (shared > 0)
                            return 0;
                        nOut = shorter();
                        return 1;
                    }
                }
            }
            if (shared == 0)
                return 0;
            // Here nOut only picks the roles, as the result is 0. K is the stem of direction 1,
            // unless the other one has a single head and takes the role itself. K keeps the shared
            // head at one extreme position, and O gives up that head but may keep the other shared
            // ones.
            nOut = (B.m_nDirection == 1 && A.m_nNotes > 1) || B.m_nNotes == 1 ? 0 : 1;
            CLocStem& K = nOut == 1 ? A : B;
            CLocStem& O = nOut == 1 ? B : A;
            const int* marksK = nOut == 1 ? marksA : marksB;
            const int* marksO = nOut == 1 ? marksB : marksA;
            const int kept = K.m_nDirection == 1 ? highest : lowest;
            for (int k = O.m_nNotes - 1; k >= 0; --k) {
                if (marksO[k] && O.m_aNotes[k].nPosition == kept) {
                    O.RemoveNote(k, true);
                    break;
                }
            }
            for (int k = K.m_nNotes - 1; k >= 0; --k)
                if (marksK[k] && K.m_aNotes[k].nPosition != kept)
                    K.RemoveNote(k, true);
            A.UpdateRects(true);
            B.UpdateRects(true);
            return 0;
        }
        // Same direction.
        const bool equal = eA == eB;
        // On equal evidence the right stem loses for direction 1 and the left one for direction 0.
        // Stems with the same left edge make A lose.
        const bool bLoses = eB < eA
            || (equal
                && ((A.m_nDirection == 1 && A.m_stem.left < B.m_stem.left)
                    || (A.m_nDirection == 0 && B.m_stem.left < A.m_stem.left)));
        nOut = bLoses ? 0 : 1;
        CLocStem& K = bLoses ? B : A;
        const int opposite = A.m_nDirection == 0 ? K.m_nRightHeads : K.m_nLeftHeads;
        // A loser with all its heads on one side is dropped whole. Only a mixed one survives: for
        // direction 0 with two heads left and one right, it keeps the two left heads.
        if (opposite == 0 || opposite == K.m_nNotes)
            return 1;
        // K keeps the heads of the other side only, in record order.
        K.SortNotes();
        const int keepLeft = A.m_nDirection == 0 ? 1 : 0;
        int kept = 0;
        // Compacting in place works because kept never passes k, so no unread note is overwritten.
        for (int k = 0; k < K.m_nNotes; ++k)
            if (K.m_aNotes[k].nLeftOfStem == keepLeft)
                K.m_aNotes[kept++] = K.m_aNotes[k];
        for (int k = kept; k < kMaxNotes; ++k)
            K.m_aNotes[k].Reset();
        K.m_nNotes = kept;
        K.m_nLeftHeads = keepLeft ? kept : 0;
        K.m_nRightHeads = keepLeft ? 0 : kept;
        // These pointers refer to slots of m_aNotes, so they must be rebuilt once the notes have
        // moved.
        for (int k = 0; k < kMaxNotes; ++k)
            K.m_apOrdered[k] = k < kept ? &K.m_aNotes[k] : nullptr;
        K.UpdateRects(true);
        return 0;
    } catch (const CLocExc&) {
        return 0;
    }
}

namespace {

// How far the stem runs past the head at its longer end.
int ReachBeyond(const CRect& stem, const CRect& head)
{
    // For a stem on rows 100 to 180 and a head on rows 170 to 182 this is max(70, -2), so 70. It
    // is negative if the head extends past both ends.
    return std::max(head.top - stem.top, stem.bottom - head.bottom);
}

} // namespace

// Only a bare stem qualifies: one head, no flags, no beams and a reach under two line spacings.
// The other stem must then have a head at the same position, reach further past it, and overlap
// this head by at least half of the smaller head's area.
bool CLocStem::IsStrayOnHeadOf(const CLocStem& other, const TLocStaveParams& params) const
{
    if (m_nNotes != 1 || m_nFlags > 0 || &other == this)
        return false;
    for (const TStemEndBeams& beams : m_aEndBeams)
        if (beams.nLeft > 0 || beams.nRight > 0)
            return false;
    const TLocNote& mine = m_aNotes[0];
    const int reach = ReachBeyond(m_stem, mine.head);
    if (reach >= 2 * params.LineSpacing())
        return false;
    const long long area = (long long)mine.head.Width() * mine.head.Height();
    for (int k = 0; k < other.m_nNotes; ++k) {
        const TLocNote& theirs = other.m_aNotes[k];
        if (theirs.nPosition != mine.nPosition || ReachBeyond(other.m_stem, theirs.head) <= reach)
            continue;
        const CRect meet = Meeting(mine.head, theirs.head);
        const long long smaller = std::min(area, (long long)theirs.head.Width() * theirs.head.Height());
        // The test on smaller keeps out empty heads, for which 0 >= 0 would count as a match.
        if (smaller > 0 && 2LL * meet.Width() * meet.Height() >= smaller)
            return true;
    }
    return false;
}

// Only a loses accidentals; b is left as it is, so the order of the arguments decides which stem
// gives way.
bool CLocStem::ClearCoveredAccidentals(CLocStem& a, const CLocStem& b, const TLocStaveParams& params)
{
    const int H = params.staffHeight;
    bool cleared = false;
    for (int j = 0; j < b.m_nNotes; ++j) {
        if (b.m_aNotes[j].nAccidental == -1)
            continue;
        for (int k = 0; k < a.m_nNotes; ++k) {
            TLocNote& note = a.m_aNotes[k];
            if (note.nAccidental == -1)
                continue;
            const CRect part = Meeting(note.accidental, b.m_aNotes[j].accidental);
            // For a staff height of 32 the overlap must be at least 4 columns wide and 8 rows
            // high.
            if (!part.IsRectEmpty() && part.Width() >= H / 8 && part.Height() >= H / 4) {
                note.ClearAccidental();
                cleared = true;
            }
        }
    }
    if (cleared)
        a.UpdateRects(true);
    return cleared;
}

// True with nOut set to 1 means an accidental close to its head met the clef; true without that
// write means accidentals were only cleared. The caller must therefore set nOut beforehand to tell
// the two apart. Accidentals cleared before a close one is found stay cleared.
bool CLocStem::ResolveClefConflict(
    CLocStem& stem, const CRect& clef, bool bClefFlag, int nCountA, int nCountB, int& nOut)
{
    bool cleared = false;
    for (int k = 0; k < stem.m_nNotes; ++k) {
        TLocNote& note = stem.m_aNotes[k];
        if (note.nAccidental == -1 || !Meet(note.accidental, clef))
            continue;
        // The gap must be narrower than the head: an accidental ending at 50 before a head on
        // columns 58 to 70 is close, as 8 < 12. An overlap gives a negative gap and also counts.
        const bool close = note.head.left - note.accidental.right < note.head.Width();
        if (close && !(bClefFlag && nCountA + nCountB > 2 && stem.m_nNotes < 2)) {
            nOut = 1;
            return true;
        }
        note.ClearAccidental();
        cleared = true;
    }
    return cleared;
}

} // namespace qm
