// The stem consistency passes of the location set: stems reaching toward a neighbouring stave are
// copied to it and marked shared, then one copy is chosen; stems left of a stave's start and
// stems without heads go (the latter becoming barline candidates when they touch no head).
#include "recognition/locate/locpage.h"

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

} // namespace

bool CLocPage::IsStemSharedUpwards(int i, const CLocStem& stem) const
{
    const CLocStave& lower = *GetStave(i);
    const CLocStave& upper = *GetStave(i - 1);
    const int x = stem.m_stem.left;
    const int b = lower.Params().staffHeight / 2;
    const int f = StemPassBottomLineY(upper, x);
    const int c = StemPassTopLineY(lower, x);
    return stem.m_stem.top < (f + c + 1) / 2
        && (stem.m_stem.bottom < c + b || stem.m_stem.top < f + upper.Params().staffHeight / 2);
}

bool CLocPage::IsStemSharedDownwards(int i, const CLocStem& stem) const
{
    const CLocStave& upper = *GetStave(i);
    const CLocStave& lower = *GetStave(i + 1);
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
                if (i > 0 && IsStemSharedUpwards(i, stem)) {
                    AddSharedStem(i - 1, stem);
                    stem.m_nShared = 1;
                }
                if (i + 1 < staves && IsStemSharedDownwards(i, stem)) {
                    AddSharedStem(i + 1, stem);
                    stem.m_nShared = 1;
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
                        for (int h = 0; h < heads.GetNoteCount() && !touchesHead; ++h)
                            touchesHead = StemPassRectsMeet(stem.m_stem, heads.GetNote(h).head);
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

} // namespace qm
