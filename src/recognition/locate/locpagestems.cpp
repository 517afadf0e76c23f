// The stem consistency passes of the location set: stems reaching toward a neighbouring stave are
// copied to it and marked shared, then one copy is chosen; stems left of a stave's start and
// stems without heads go (the latter becoming barline candidates when they touch no head).
#include "recognition/locate/locpage.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/rectfunctions.h"

#include <algorithm>

namespace qm {

namespace {

// The row of the stave's top line at column x along its slope.
int StemPassTopLineY(const CLocStave& stave, int x)
{
    const TLocStaveParams& params = stave.Params();
    if (!params.trace)
        throw CLocExc_BadStaveParamsCut();
    const TStaffLineSample& first = params.trace->aSample[0];
    return int((x - first.nX) * params.slope) + first.anY[0];
}

int StemPassBottomLineY(const CLocStave& stave, int x)
{
    return StemPassTopLineY(stave, x) + stave.Params().staffHeight;
}

bool StemPassRectsMeet(const CRect& a, const CRect& b)
{
    CRect common;
    return common.IntersectRect(&a, &b) != 0;
}

TRectXYWH StemPassBox(const CRect& rect)
{
    return TRectXYWH { rect.left, rect.top, rect.Width(), rect.Height() };
}

bool StemPassIsOssia(const CLocStave& stave)
{
    return stave.Params().trace && stave.Params().trace->bFoundLate;
}

int StemPassSplitFlags(const CLocStave& stave)
{
    return stave.Params().trace ? stave.Params().trace->nSplitFlags : 0;
}

// An ossia is printed over a few measures only: it takes a stem only over the columns it spans.
bool StemPassSpans(const CLocStave& stave, int x0, int x1)
{
    const TStaffTrace* trace = stave.Params().trace;
    return trace && trace->aSample[0].nX <= x0 && x1 <= trace->LastSample().nX;
}

} // namespace

int CLocPage::StaveAboveForStems(int n) const
{
    // Above the last staff of a split staff's left part stands the staff before that part.
    if (n >= 0 && (StemPassSplitFlags(*GetStave(n)) & STAFF_SPLIT_LEFT_LAST)) {
        while (n >= 0 && (StemPassSplitFlags(*GetStave(n)) & STAFF_SPLIT_LEFT))
            --n;
    }
    return n;
}

int CLocPage::FirstStaveAboveForStems(int i) const
{
    int n = i - 1;
    if (StemPassIsOssia(*GetStave(i))) {
        while (n >= 0 && StemPassIsOssia(*GetStave(n)))
            --n;
    }
    return StaveAboveForStems(n);
}

int CLocPage::StaveBelowForStems(int i) const
{
    const int staves = GetStaveCount();
    const int flagsBoth = STAFF_SPLIT_LEFT | STAFF_SPLIT_LEFT_LAST;
    // The last staff closing a split staff's left part is no stave below.
    if (i + 2 == staves && (StemPassSplitFlags(*GetStave(i + 1)) & flagsBoth) == flagsBoth)
        return -1;
    return i + 1 < staves ? i + 1 : -1;
}

bool CLocPage::IsStemSharedUpwards(int i, int n, const CLocStem& stem) const
{
    const CLocStave& lower = *GetStave(i);
    const CLocStave& upper = *GetStave(n);
    const int x = stem.m_stem.left;
    const int b = lower.Params().staffHeight / 2;
    const int f = StemPassBottomLineY(upper, x);
    const int c = StemPassTopLineY(lower, x);
    return stem.m_stem.top < (f + c + 1) / 2
        && (stem.m_stem.bottom < c + b || stem.m_stem.top < f + upper.Params().staffHeight / 2);
}

bool CLocPage::IsStemSharedDownwards(int i, int k, const CLocStem& stem) const
{
    const CLocStave& upper = *GetStave(i);
    const CLocStave& lower = *GetStave(k);
    const int x = stem.m_stem.left;
    const int b = upper.Params().staffHeight / 2;
    const int e = StemPassBottomLineY(upper, x);
    const int c = StemPassTopLineY(lower, x);
    return e + ((c - e) * 3 + 5) / 10 < stem.m_stem.bottom
        && (e - b < stem.m_stem.top || c - lower.Params().staffHeight / 2 < stem.m_stem.bottom);
}

void CLocPage::AddSharedStem(int n, CLocStem& stem)
{
    CLocStave& stave = *GetStave(n);
    if (stave.GetStemCount() >= CLocStave::kMaxStems - 1)
        return;
    int k = 0;
    while (k < stave.GetStemCount() && stave.GetStem(k).m_stem.left >= stem.m_stem.left)
        ++k;
    stem.m_nShared = 1;
    stave.InsertStemAt(k, stem);
    m_mgrBeam.OnStemInserted(n, k, false);
}

void CLocPage::ShareCrossStaffStems()
{
    const int staves = GetStaveCount();
    for (int i = 0; i < staves; ++i) {
        CLocStave& stave = *GetStave(i);
        for (int t = 0; t < stave.GetStemCount(); ++t) {
            try {
                CLocStem& stem = stave.GetStem(t);
                if (stem.m_nShared)
                    continue;
                const bool ossia = StemPassIsOssia(stave);
                const int x0 = stem.m_stem.left;
                const int x1 = stem.m_stem.right;
                // Upwards: the stave above, and past it while the stave tested is an ossia; an
                // ossia stave tests only the first ordinary stave above it.
                for (int n = FirstStaveAboveForStems(i); n >= 0;) {
                    const CLocStave& other = *GetStave(n);
                    const bool otherOssia = StemPassIsOssia(other);
                    if (!otherOssia || StemPassSpans(other, x0, x1)) {
                        if (IsStemSharedUpwards(i, n, stem)) {
                            AddSharedStem(n, stem);
                            stem.m_nShared = 1;
                        }
                    }
                    if (!otherOssia || ossia)
                        break;
                    n = StaveAboveForStems(n - 1);
                }
                // Downwards the same; a stave opening a split staff's right part takes no stem
                // of an ordinary stave.
                int k = -1;
                if (ossia) {
                    k = i + 1;
                    while (k < staves && StemPassIsOssia(*GetStave(k)))
                        ++k;
                    if (k >= staves)
                        k = -1;
                } else {
                    k = StaveBelowForStems(i);
                }
                while (k >= 0) {
                    CLocStem& shared = stave.GetStem(t);
                    const CLocStave& other = *GetStave(k);
                    const bool otherOssia = StemPassIsOssia(other);
                    if (!otherOssia || StemPassSpans(other, x0, x1)) {
                        const bool rightPartStart
                            = (StemPassSplitFlags(other) & STAFF_SPLIT_RIGHT_FIRST) != 0;
                        if ((ossia || !rightPartStart) && IsStemSharedDownwards(i, k, shared)) {
                            AddSharedStem(k, shared);
                            shared.m_nShared = 1;
                        }
                    }
                    if (!otherOssia || ossia)
                        break;
                    k = k + 1 < staves ? k + 1 : -1;
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocPage::RemoveStemsBeforeStart(const int* pLimits, int nCount)
{
    for (int s = 0; s < std::min(nCount, GetStaveCount()); ++s) {
        CLocStave& stave = *GetStave(s);
        for (int t = stave.GetStemCount() - 1; t >= 0; --t) {
            if (stave.GetStem(t).m_stem.left < pLimits[s])
                RemoveStem(s, t);
        }
    }
}

void CLocPage::RemoveEmptyStems()
{
    const int staves = GetStaveCount();
    for (int s = 0; s < staves; ++s) {
        CLocStave& stave = *GetStave(s);
        for (int t = 0; t < stave.GetStemCount();) {
            try {
                const CLocStem& stem = stave.GetStem(t);
                if (stem.GetNoteCount() > 0) {
                    ++t;
                    continue;
                }
                bool touchesHead = false;
                for (int o = 0; o < staves && !touchesHead; ++o) {
                    CLocStave& other = *GetStave(o);
                    for (int u = 0; u < other.GetStemCount() && !touchesHead; ++u) {
                        const CLocStem& heads = other.GetStem(u);
                        // A stroke of a head's accidental is no barline either.
                        for (int h = 0; h < heads.GetNoteCount() && !touchesHead; ++h)
                            touchesHead = StemPassRectsMeet(stem.m_stem, heads.GetNote(h).head)
                                || StemPassRectsMeet(stem.m_stem, heads.GetNote(h).accidental);
                    }
                }
                if (!touchesHead)
                    m_mgrBarline.AddSegment(StemPassBox(stem.m_stem));
                RemoveStem(s, t);
            } catch (const CLocExc&) {
                ++t;
            }
        }
    }
}

int CLocPage::ChooseStaveForSharedStem(int a, int i, int b, int k)
{
    if (unsigned(a) >= unsigned(kMaxStaves))
        throw CLocExc_BadNumStave(a);
    if (unsigned(b) >= unsigned(kMaxStaves))
        throw CLocExc_BadNumStave(b);
    CLocStave* pA = GetStave(a);
    CLocStave* pB = GetStave(b);
    if (!pA)
        throw CLocExc_BadNumStave(a);
    if (!pB)
        throw CLocExc_BadNumStave(b);
    const CLocStem& upper = pA->GetStem(i);
    const CLocStem& lower = pB->GetStem(k);
    if (!upper.m_nShared || !lower.m_nShared || !(upper.m_stem == lower.m_stem)
        || upper.GetNoteCount() != lower.GetNoteCount())
        return -1;
    const int heads = upper.GetNoteCount();
    if (heads == 1) {
        if (pA->IntersectsRect(StemPassBox(upper.GetNote(0).head)))
            return b;
        if (pB->IntersectsRect(StemPassBox(lower.GetNote(0).head)))
            return a;
    }
    if (!upper.m_flag.IsRectEmpty() && !lower.m_flag.IsRectEmpty()) {
        const bool lowerHoldsUpperHooks = pB->IntersectsRect(StemPassBox(upper.m_flag));
        const bool upperHoldsLowerHooks = pA->IntersectsRect(StemPassBox(lower.m_flag));
        if (lowerHoldsUpperHooks && !upperHoldsLowerHooks)
            return a;
        if (upperHoldsLowerHooks && !lowerHoldsUpperHooks)
            return b;
    }
    const int middle = GetGapMiddleY(a, upper.m_stem.left);
    if (heads == 0)
        return a;
    int above = 0;
    int below = 0;
    for (int j = 0; j < heads; ++j) {
        const CRect& p = upper.GetNote(j).head;
        const CRect& q = lower.GetNote(j).head;
        const long long smaller
            = std::min((long long)p.Width() * p.Height(), (long long)q.Width() * q.Height());
        if ((long long)RectOverlapArea(StemPassBox(p), StemPassBox(q)) * 1000 < 750 * smaller) {
            // The copies disagree: the one farther from its stave goes.
            const int gapA = pA->StaffDistance(StemPassBox(upper.m_flag));
            const int gapB = pB->StaffDistance(StemPassBox(lower.m_flag));
            return gapB < gapA ? a : b;
        }
        if ((p.top + p.bottom) / 2 > middle)
            ++below;
        else
            ++above;
    }
    return above > below ? b : a;
}

void CLocPage::ChooseSharedStems()
{
    const int staves = GetStaveCount();
    for (int n = 0; n + 1 < staves; ++n) {
        CLocStave& upper = *GetStave(n);
        CLocStave& lower = *GetStave(n + 1);
        for (int i = 0; i < upper.GetStemCount(); ++i) {
            if (!upper.GetStem(i).m_nShared)
                continue;
            for (int k = 0; k < lower.GetStemCount(); ++k) {
                try {
                    const int from = ChooseStaveForSharedStem(n, i, n + 1, k);
                    if (from == n) {
                        RemoveStem(n, i);
                        --i;
                        break;
                    }
                    if (from == n + 1) {
                        RemoveStem(n + 1, k);
                        --k;
                    }
                } catch (const CLocExc&) {
                }
            }
        }
    }
}

bool CLocPage::HitsArticulationOrRest(const CRect& rect) const
{
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k)
            if (stave.GetStem(k).MarkMeets(rect))
                return true;
    }
    return m_mgrRest.Matches(rect);
}

} // namespace qm

namespace qm {

namespace {

// The union of the stem's note heads (the stem's own line left out); empty without heads.
CRect StemPassHeadBox(const CLocStem& stem)
{
    CRect box;
    for (int h = 0; h < stem.GetNoteCount(); ++h) {
        const CRect& head = stem.GetNote(h).head;
        if (box.IsRectEmpty())
            box = head;
        else
            box.UnionRect(&box, &head);
    }
    return box;
}

int StemPassCentreY(const CRect& r)
{
    return (r.top + r.bottom) / 2;
}

constexpr int kStemPassHookMarks = 256 | 512;

// The other stem's flags read as a mark of this stem: the mark goes.
void StemPassDropHookMarks(CLocStem& stem, const CLocStem& other, const TLocStaveParams& params)
{
    if (stem.m_nArticulationFlags != -1 && (stem.m_nArticulationFlags & kStemPassHookMarks)
        && other.m_nFlags > 0)
        stem.DropHookMarks(other.m_flag, params);
}

// Of the copy s in the upper stave g and the copy v in the lower stave c, whether the lower keeps
// the stem.
bool StemPassKeepLower(const CLocStave& G, const CLocStave& C, const CLocStem& s, const CLocStem& v)
{
    const int x = v.m_stem.left;
    const int H = StemPassBottomLineY(G, x);
    const int T = StemPassTopLineY(C, x);
    const int gap = T - H;
    const CRect heads = StemPassHeadBox(v);
    const int a = heads.IsRectEmpty() ? StemPassCentreY(v.m_stem) : StemPassCentreY(heads);
    const int cx = (v.m_overall.left + v.m_overall.right) / 2;
    const int R = StemPassBottomLineY(G, cx) - v.m_overall.top;
    const int Q = v.m_overall.bottom - StemPassTopLineY(C, cx);
    if (R > 0 || Q > 0)
        return R < Q;
    if (a < H + gap / 4)
        return false;
    if (a >= T - gap / 4)
        return true;
    const bool sHooks = s.m_nFlags > 0;
    const bool vHooks = v.m_nFlags > 0;
    if (!sHooks && !vHooks)
        return a > (H + T + 1) / 2;
    if (sHooks != vHooks)
        return vHooks;
    const int S = C.Params().staffHeight;
    CRect U;
    U.UnionRect(&s.m_flag, &v.m_flag);
    if (U.bottom < T - S / 2)
        return false;
    if (U.top > H + S / 2)
        return true;
    if (T - v.m_flag.bottom <= s.m_flag.top - S / 4 - H)
        return true;
    if (s.m_flag.top - H <= T - S / 4 - v.m_flag.bottom)
        return false;
    if (v.m_stem.bottom < H + (gap + 1) / 2)
        return false;
    if (v.m_stem.top > T - (gap + 1) / 2)
        return true;
    if (v.m_flag.bottom > s.m_flag.bottom + S / 8 && a > (T + H + 1) / 2)
        return true;
    if (s.m_flag.top < v.m_flag.top - S / 8 && a < (T + H + 1) / 2)
        return false;
    if (v.m_nFlags == 1 && s.m_nFlags == 1)
        return heads.top - H >= T - heads.bottom;
    if (v.m_nFlags == 1)
        return false;
    if (s.m_nFlags == 1)
        return true;
    // Both with several flags: the copy whose flags stand further apart is the real one.
    const double spreadV = double(v.m_flag.Height()) / (v.m_nFlags - 1);
    const double spreadS = double(s.m_flag.Height()) / (s.m_nFlags - 1);
    return spreadV < spreadS;
}

// Whether the two notes are one head: the same staff position, and their boxes sharing three
// quarters of the larger. Heads a few pixels apart at one position are notes of their own.
bool StemPassSameHead(const TLocNote& note, const TLocNote& held)
{
    CRect part;
    const int larger
        = std::max(note.head.Width() * note.head.Height(), held.head.Width() * held.head.Height());
    return held.nPosition == note.nPosition && part.IntersectRect(&note.head, &held.head)
        && 4 * part.Width() * part.Height() >= 3 * larger;
}

// How far the stem's line stands from the edge of the head it meets: a head's own stem runs along
// its left or right edge, a neighbour's stroke (a natural's upright, a stem found a second time
// beside the first) a few pixels off it.
int StemPassEdgeDistance(const CLocStem& stem, const CRect& head)
{
    return std::min(std::abs(stem.m_stem.right - head.right), std::abs(stem.m_stem.left - head.left));
}

// Of two stems the heads both hold, summed over those heads, how much further the first stem's
// line stands from them than the second's; 0 when they hold none in common.
int StemPassSharedHeadsFurther(const CLocStem& a, const CLocStem& b, int& shared)
{
    int further = 0;
    shared = 0;
    for (int k = 0; k < a.m_nNotes; ++k)
        for (int j = 0; j < b.m_nNotes; ++j)
            if (StemPassSameHead(a.m_aNotes[k], b.m_aNotes[j])) {
                ++shared;
                further += StemPassEdgeDistance(a, a.m_aNotes[k].head)
                    - StemPassEdgeDistance(b, b.m_aNotes[j].head);
                break;
            }
    return further;
}

// Removes the notes of the stem whose head is one the other stem holds.
void StemPassDropHeadsHeldBy(CLocStem& stem, const CLocStem& other)
{
    const int before = stem.m_nNotes;
    for (int k = stem.m_nNotes - 1; k >= 0; --k) {
        for (int j = 0; j < other.m_nNotes; ++j) {
            if (StemPassSameHead(stem.m_aNotes[k], other.m_aNotes[j])) {
                stem.RemoveNote(k, true);
                break;
            }
        }
    }
    if (stem.m_nNotes != before && stem.m_nNotes > 0)
        stem.UpdateRects(true);
}

// Whether the other stem holds, under another reading, the head its line runs through: the line
// lies inside the head clear of both its edges over a third of its rows, the other holds a head
// a step at most away sharing a quarter of the smaller box, and the strip between the two stems
// is mostly white across the head's middle rows. A head's own stem runs along its edge; a box
// that another stem crosses, past a white gap from the stroke that holds it, is that stem's head
// read again from a stroke beside it, an accidental's upright most often. Heads packed closer
// than their width have ink between their stems.
bool StemPassHoldsCrossedHead(
    const CRleImage& rle, const CLocStem& stem, const CLocStem& other, const TLocNote& note, int margin)
{
    const CRect& head = note.head;
    const int rows = std::min(other.m_stem.bottom, head.bottom) - std::max(other.m_stem.top, head.top);
    if (other.m_stem.left < head.left + margin || other.m_stem.right > head.right - margin
        || 3 * rows < head.Height())
        return false;
    const int area = head.Width() * head.Height();
    bool held = false;
    for (int j = 0; j < std::min(other.m_nNotes, CLocStem::kMaxNotes) && !held; ++j) {
        const TLocNote& theirs = other.m_aNotes[j];
        CRect part;
        held = std::abs(theirs.nPosition - note.nPosition) <= 1 && part.IntersectRect(&head, &theirs.head)
            && 4 * part.Width() * part.Height() >= std::min(area, theirs.head.Width() * theirs.head.Height());
    }
    if (!held)
        return false;
    const int left = std::min(stem.m_stem.right, other.m_stem.right);
    const int right = std::max(stem.m_stem.left, other.m_stem.left);
    const TRectXYWH strip { left, head.top + head.Height() / 4, right - left, head.Height() / 2 };
    if (strip.width <= 0 || strip.height <= 0)
        return false;
    return 2 * rle.ColumnBlackCount(strip, nullptr) < strip.width * strip.height;
}

} // namespace

void CLocPage::ResolveStemPairs()
{
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        const TLocStaveParams& params = stave.Params();
        const int H = params.staffHeight;
        for (int r = 0; r < stave.GetStemCount(); ++r) {
            try {
                bool removedR = false;
                for (int s = r + 1; s < stave.GetStemCount();) {
                    CLocStem& R = stave.GetStem(r);
                    CLocStem& S = stave.GetStem(s);
                    if (S.m_overall.right < R.m_overall.left - H)
                        break;
                    StemPassDropHookMarks(R, S, params);
                    StemPassDropHookMarks(S, R, params);
                    if (!StemPassRectsMeet(R.m_overall, S.m_overall)) {
                        ++s;
                        continue;
                    }
                    int out = 0;
                    if (R.IsDuplicate(S, out, params) || R.IsSameStem(S, out) || R.IsSubStem(S, out)) {
                        if (out == 1) {
                            RemoveStem(n, r);
                            removedR = true;
                            break;
                        }
                        RemoveStem(n, s);
                        continue;
                    }
                    R.ResolveSharedHeads(S, out, params);
                    ++s;
                }
                if (removedR)
                    --r;
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocPage::RemoveStrayStems()
{
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        const TLocStaveParams& params = stave.Params();
        for (int s = 0; s < stave.GetStemCount();) {
            const CLocStem& stray = stave.GetStem(s);
            bool removed = false;
            for (int t = 0; t < stave.GetStemCount() && !removed; ++t)
                removed = t != s && StemPassRectsMeet(stray.m_overall, stave.GetStem(t).m_overall)
                    && stray.IsStrayOnHeadOf(stave.GetStem(t), params);
            if (removed)
                RemoveStem(n, s);
            else
                ++s;
        }
    }
}

void CLocPage::ResolveCrossStaffStems()
{
    const int staves = GetStaveCount();
    for (int c = 1; c < staves; ++c) {
        const int g = FirstStaveAboveForStems(c);
        if (g < 0)
            continue;
        try {
            CLocStave& C = *GetStave(c);
            CLocStave& G = *GetStave(g);
            // Shared stems: the copy on the stave the stem belongs to stays and takes over the other.
            int last = 0;
            for (int vi = 0; vi < C.GetStemCount(); ++vi) {
                CLocStem& v = C.GetStem(vi);
                if (!v.m_nShared)
                    continue;
                int found = -1;
                for (int si = std::max(0, last - 1); si < G.GetStemCount(); ++si) {
                    const CLocStem& s = G.GetStem(si);
                    if (s.m_stem.right < v.m_stem.left)
                        break;
                    if (s.m_nShared && StemPassRectsMeet(s.m_stem, v.m_stem)) {
                        found = si;
                        break;
                    }
                }
                if (found < 0)
                    continue;
                last = found;
                CLocStem& s = G.GetStem(found);
                StemPassDropHookMarks(v, s, C.Params());
                StemPassDropHookMarks(s, v, G.Params());
                if (StemPassKeepLower(G, C, s, v)) {
                    v.MergeShared(C, s, G, 1);
                    RemoveStem(g, found);
                } else {
                    s.MergeShared(G, v, C, 0);
                    RemoveStem(c, vi);
                    --vi;
                }
            }
            // Stems found on both staves without being shared: the lower stave's record goes
            // unless it carries more.
            last = 0;
            for (int vi = 0; vi < C.GetStemCount(); ++vi) {
                bool removedV = false;
                for (int pi = std::max(0, last - 2); pi < G.GetStemCount(); ++pi) {
                    CLocStem& v = C.GetStem(vi);
                    const CLocStem& p = G.GetStem(pi);
                    if (p.m_overall.right < v.m_overall.left)
                        break;
                    last = pi;
                    int out = 0;
                    if (v.IsDuplicate(p, out, C.Params())) {
                        if (out == 0) {
                            RemoveStem(g, pi);
                            --pi;
                            continue;
                        }
                        removedV = true;
                    } else {
                        const CRect ph = StemPassHeadBox(p);
                        const CRect vh = StemPassHeadBox(v);
                        removedV = (!ph.IsRectEmpty() && !vh.IsRectEmpty() && StemPassRectsMeet(ph, vh))
                            || (!ph.IsRectEmpty() && StemPassRectsMeet(ph, v.m_stem))
                            || (!vh.IsRectEmpty() && StemPassRectsMeet(p.m_stem, vh));
                    }
                    if (removedV) {
                        RemoveStem(c, vi);
                        break;
                    }
                }
                if (removedV)
                    --vi;
            }
        } catch (const CLocExc&) {
        }
    }
}

void CLocPage::DropHeadsReadTwice()
{
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        const TLocStaveParams& params = stave.Params();
        for (int r = 0; r < stave.GetStemCount(); ++r) {
            for (int s = r + 1; s < stave.GetStemCount();) {
                CLocStem& R = stave.GetStem(r);
                CLocStem& S = stave.GetStem(s);
                // A head on stems of both directions is a unison of two voices.
                if (R.m_nDirection != S.m_nDirection || !StemPassRectsMeet(R.m_headUnion, S.m_headUnion)) {
                    ++s;
                    continue;
                }
                // A stem found twice stands a few pixels beside itself; stems a fifth of a space
                // apart or more each have heads of their own, however close the boxes read.
                const int apart = std::abs(R.m_stem.left - S.m_stem.left);
                int shared = 0;
                const int further = StemPassSharedHeadsFurther(R, S, shared);
                if (shared == 0 || 5 * apart >= params.LineSpacing()) {
                    ++s;
                    continue;
                }
                // The heads stay with the stem of more evidence; where both have as much, with
                // the stem along their edges.
                int evidenceR = 0;
                int evidenceS = 0;
                try {
                    evidenceR = R.StemEvidence(params, S);
                    evidenceS = S.StemEvidence(params, R);
                } catch (const CLocExc&) {
                }
                const bool rLoses = evidenceR != evidenceS ? evidenceR < evidenceS : further > 0;
                CLocStem& loser = rLoses ? R : S;
                StemPassDropHeadsHeldBy(loser, rLoses ? S : R);
                if (loser.m_nNotes > 0) {
                    ++s;
                } else if (rLoses) {
                    RemoveStem(n, r);
                    s = r + 1;
                } else {
                    RemoveStem(n, s);
                }
            }
        }
    }
}

void CLocPage::DropCrossedHeads()
{
    if (!m_pRle)
        return;
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        const int margin = std::max(2, stave.Params().LineSpacing() / 5);
        for (int r = 0; r < stave.GetStemCount(); ++r) {
            CLocStem& R = stave.GetStem(r);
            const int before = R.m_nNotes;
            for (int k = R.m_nNotes - 1; k >= 0; --k) {
                for (int s = 0; s < stave.GetStemCount(); ++s) {
                    const CLocStem& S = stave.GetStem(s);
                    if (s != r && S.m_nDirection == R.m_nDirection
                        && StemPassHoldsCrossedHead(*m_pRle, R, S, R.m_aNotes[k], margin)) {
                        R.RemoveNote(k, true);
                        break;
                    }
                }
            }
            if (R.m_nNotes != before && R.m_nNotes > 0)
                R.UpdateRects(true);
        }
    }
}

void CLocPage::RemoveRejectedStems()
{
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = stave.GetStemCount() - 1; k >= 0; --k) {
            try {
                if (stave.GetStem(k).IsRejected(stave))
                    RemoveStem(n, k);
            } catch (const CLocExc&) {
            }
        }
    }
}

void CLocPage::ChooseStavesForNoteStems()
{
    const int staves = GetStaveCount();
    for (int i = 0; i + 1 < staves; ++i) {
        CLocStave& upper = *GetStave(i);
        CLocStave& lower = *GetStave(i + 1);
        for (int j = 0; j < upper.GetStemCount(); ++j) {
            if (upper.GetStem(j).GetNoteCount() == 0)
                continue;
            for (int k = 0; k < lower.GetStemCount(); ++k) {
                try {
                    const int from = ChooseStaveForSharedStem(i, j, i + 1, k);
                    if (from == i) {
                        RemoveStem(i, j);
                        --j;
                        break;
                    }
                    if (from == i + 1) {
                        RemoveStem(i + 1, k);
                        --k;
                    }
                } catch (const CLocExc&) {
                }
            }
        }
    }
}

void CLocPage::KeepMajorityFlagKind()
{
    int counts[2] = { 0, 0 };
    const int staves = GetStaveCount();
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            if (stem.m_nFlags > 0)
                ++counts[stem.m_nFlagKind ? 1 : 0];
        }
    }
    if (counts[0] == 0 || counts[1] == 0)
        return;
    const int minority = counts[1] < counts[0] ? 1 : 0;
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            if (stem.m_nFlags > 0 && (stem.m_nFlagKind ? 1 : 0) == minority) {
                stem.m_nFlags = 0;
                stem.m_flag.SetRectEmpty();
                stem.UpdateRects(false);
            }
        }
    }
}

bool CLocPage::OverlapsBeam(const CRect& rect, int nMinHeight) const
{
    for (int i = 0; i < m_mgrBeam.GetCount(); ++i) {
        const TLocBeam& beam = m_mgrBeam.GetAt(i);
        const int height = std::abs(beam.m_end.y - beam.m_start.y) + 1;
        if ((nMinHeight >= 1 && height < nMinHeight) || !beam.SharesColumnsWith(rect))
            continue;
        const int stave = BeamStave(beam);
        const CLocStave* pStave = stave >= 0 && stave < kMaxStaves ? GetStave(stave) : nullptr;
        if (pStave && beam.CoversRect(rect, pStave->Params()))
            return true;
    }
    return false;
}

bool CLocPage::IsInStemOrRest(const CRect& candidate) const
{
    for (int n = 0; n < GetStaveCount(); ++n) {
        CLocStave& stave = *GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k)
            if (stave.GetStem(k).ClaimsCandidate(candidate))
                return true;
    }
    return m_mgrRest.IsCovered(StemPassBox(candidate), kRestClaimPerMille);
}

} // namespace qm
