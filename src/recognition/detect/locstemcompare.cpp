// Comparisons of two stem records that may stand for one stem (two finders, two staves or two
// analyses found it), the merge of a shared stem's two copies, the final rejection test and the
// claim of a symbol candidate.
#include "recognition/detect/locstem.h"

#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kStemCompareHeadOverlap = 750; // per mille of the smaller head

long long StemCompareArea(const CRect& r)
{
    return r.IsRectEmpty() ? 0 : (long long)r.Width() * r.Height();
}

bool StemCompareHeadsMatch(const CRect& a, const CRect& b)
{
    CRect common;
    if (!common.IntersectRect(&a, &b))
        return false;
    const long long smaller = std::min(StemCompareArea(a), StemCompareArea(b));
    return smaller > 0 && StemCompareArea(common) * 1000 >= kStemCompareHeadOverlap * smaller;
}

// Every head of a is one of b's heads.
bool StemCompareHeadsWithin(const CLocStem& a, const CLocStem& b)
{
    for (int i = 0; i < a.GetNoteCount(); ++i) {
        bool found = false;
        for (int j = 0; j < b.GetNoteCount() && !found; ++j)
            found = StemCompareHeadsMatch(a.GetNote(i).head, b.GetNote(j).head);
        if (!found)
            return false;
    }
    return true;
}

bool StemCompareShareColumns(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right;
}

int StemCompareRowOverlap(const CRect& a, const CRect& b)
{
    return std::max(0, std::min(int(a.bottom), int(b.bottom)) - std::max(int(a.top), int(b.top)));
}

// Beams and flags that end at the stem: what a record would take with it when dropped.
int StemCompareEvidence(const CLocStem& s)
{
    int beams = 0;
    for (const TStemEndBeams& end : s.m_aEndBeams)
        beams += end.nLeft + end.nRight;
    return 2 * beams + s.m_nFlags;
}

int StemCompareMarkCount(const CLocStem& s)
{
    int n = 0;
    if (s.m_nArticulationFlags != -1) {
        for (int bits = s.m_nArticulationFlags & 0xFFFF; bits; bits &= bits - 1)
            ++n;
    }
    return n;
}

} // namespace

bool CLocStem::IsDuplicate(const CLocStem& other, int& nOut, const TLocStaveParams& /*params*/) const
{
    const CLocStem& a = *this;
    const CLocStem& b = other;
    if (a.m_nNotes == 0 || a.m_nNotes != b.m_nNotes || !StemCompareShareColumns(a.m_stem, b.m_stem))
        return false;
    const int shorter = std::min(a.m_stem.Height(), b.m_stem.Height());
    if (shorter <= 0 || 4 * StemCompareRowOverlap(a.m_stem, b.m_stem) < 3 * shorter)
        return false;
    if (!StemCompareHeadsWithin(a, b) || !StemCompareHeadsWithin(b, a))
        return false;
    // The record that carries less goes: beams and flags first, then marks, then length.
    const int ea = StemCompareEvidence(a);
    const int eb = StemCompareEvidence(b);
    if (ea != eb)
        nOut = ea < eb ? 1 : 0;
    else if (StemCompareMarkCount(a) != StemCompareMarkCount(b))
        nOut = StemCompareMarkCount(a) < StemCompareMarkCount(b) ? 1 : 0;
    else
        nOut = a.m_stem.Height() < b.m_stem.Height() ? 1 : 0;
    return true;
}

bool CLocStem::IsSameStem(const CLocStem& other, int& nOut) const
{
    const CLocStem& a = *this;
    const CLocStem& b = other;
    if (a.m_nNotes == 0 || b.m_nNotes == 0 || a.m_nNotes == b.m_nNotes
        || !StemCompareShareColumns(a.m_stem, b.m_stem))
        return false;
    // One line: the rows both cover are at least three quarters of the longer one.
    const int longer = std::max(a.m_stem.Height(), b.m_stem.Height());
    if (4 * StemCompareRowOverlap(a.m_stem, b.m_stem) < 3 * longer)
        return false;
    const CLocStem& fewer = a.m_nNotes < b.m_nNotes ? a : b;
    const CLocStem& more = &fewer == &a ? b : a;
    if (!StemCompareHeadsWithin(fewer, more) || StemCompareEvidence(fewer) > StemCompareEvidence(more))
        return false;
    nOut = &fewer == &a ? 1 : 0;
    return true;
}

bool CLocStem::IsSubStem(const CLocStem& other, int& nOut) const
{
    const CLocStem& a = *this;
    const CLocStem& b = other;
    if (a.m_nNotes == 0 || b.m_nNotes == 0 || !StemCompareShareColumns(a.m_stem, b.m_stem))
        return false;
    const auto within = [](const CLocStem& inner, const CLocStem& outer) {
        constexpr int kSlack = 2;
        return inner.m_stem.top >= outer.m_stem.top - kSlack
            && inner.m_stem.bottom <= outer.m_stem.bottom + kSlack
            && inner.m_stem.Height() < outer.m_stem.Height() && StemCompareHeadsWithin(inner, outer)
            && StemCompareEvidence(inner) <= StemCompareEvidence(outer);
    };
    if (within(a, b)) {
        nOut = 1;
        return true;
    }
    if (within(b, a)) {
        nOut = 0;
        return true;
    }
    return false;
}

void CLocStem::MergeShared(
    CLocStave& /*stave*/, const CLocStem& other, CLocStave& /*otherStave*/, int nDirection)
{
    // The kept copy's heads and positions are its own stave's; the other copy lends the line it
    // traced further, its flags when the kept copy has none, and the marks the kept copy lacks.
    if (!other.m_stem.IsRectEmpty()) {
        if (nDirection == 1)
            m_stem.top = std::min(m_stem.top, other.m_stem.top);
        else
            m_stem.bottom = std::max(m_stem.bottom, other.m_stem.bottom);
    }
    if (m_nFlags == 0 && other.m_nFlags > 0) {
        m_nFlags = other.m_nFlags;
        m_nFlagKind = other.m_nFlagKind;
        m_flag = other.m_flag;
    }
    if (other.m_nArticulationFlags > 0 && m_nArticulationFlags != -1) {
        for (int k = 0; k < kArticulationSlots; ++k) {
            const int bit = 1 << k;
            if ((other.m_nArticulationFlags & bit) && !(m_nArticulationFlags & bit)) {
                m_nArticulationFlags |= bit;
                m_aArticulations[k] = other.m_aArticulations[k];
            }
        }
    }
    m_nShared = 0;
    UpdateRects(true);
}

bool CLocStem::IsRejected(CLocStave& stave)
{
    const int heads = m_nNotes;
    if (heads > 0)
        UpdateRects(true);
    const int minimum = (stave.Params().staffHeight + 7) / 8;
    return heads == 0 || m_stem.IsRectEmpty() || m_stem.Height() < minimum;
}

bool CLocStem::ClaimsCandidate(const CRect& rect) const
{
    // The candidate is a part of the stem: its line, a head, a flag or a mark holds its centre.
    const CPoint c((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    const auto holds = [&c](const CRect& r) {
        return !r.IsRectEmpty() && c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom;
    };
    if (holds(m_stem) || (m_nFlags > 0 && holds(m_flag)))
        return true;
    for (int i = 0; i < m_nNotes; ++i) {
        if (holds(m_aNotes[i].head))
            return true;
    }
    if (m_nArticulationFlags > 0) {
        for (int k = 0; k < kArticulationSlots; ++k)
            if ((m_nArticulationFlags & (1 << k)) && holds(m_aArticulations[k]))
                return true;
    }
    return false;
}

bool CLocStem::MarkMeets(const CRect& rect) const
{
    if (m_nArticulationFlags <= 0)
        return false;
    for (int k = 0; k < kArticulationSlots; ++k) {
        CRect meet;
        if ((m_nArticulationFlags & (1 << k)) && meet.IntersectRect(&m_aArticulations[k], &rect))
            return true;
    }
    return false;
}

bool CLocStem::CheckHeadsUnderSignature(const CRect& item, int nBoxes, bool bRecognised, int& nOut)
{
    nOut = 0;
    bool under[kMaxNotes] = {};
    bool any = false;
    for (int i = 0; i < m_nNotes; ++i) {
        const TLocNote& note = m_aNotes[i];
        if (note.nAccidental < 0 || note.accidental.IsRectEmpty())
            continue;
        const CPoint c((note.accidental.left + note.accidental.right) / 2,
            (note.accidental.top + note.accidental.bottom) / 2);
        under[i] = c.x >= item.left && c.x < item.right && c.y >= item.top && c.y < item.bottom;
        any = any || under[i];
    }
    if (!any)
        return false;
    const bool never = bRecognised && nBoxes > 2 && m_nNotes < 2;
    if (!never && nBoxes <= 2) {
        for (int i = 0; i < m_nNotes && !nOut; ++i) {
            if (!under[i])
                continue;
            const TLocNote& note = m_aNotes[i];
            CRect common;
            common.IntersectRect(&note.accidental, &item);
            const bool mostlyOn = 2 * StemCompareArea(common) >= StemCompareArea(item);
            const int gap = note.head.left - item.right;
            nOut = mostlyOn && gap >= 0 && gap < note.head.Width() ? 1 : 0;
        }
    }
    if (!nOut) {
        for (int i = 0; i < m_nNotes; ++i)
            if (under[i])
                m_aNotes[i].ClearAccidental();
    }
    return true;
}

} // namespace qm
