// The note list of a located stem: adding, finding, removing and ordering its heads, with the
// side counts, the ordered list and the dot summary kept in step.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstem.h"

#include <algorithm>

namespace qm {

TLocNote& CLocStem::GetNote(int k)
{
    if (k < 0 || k >= kMaxNotes)
        throw CLocExc_BadNumNote(k);
    return m_aNotes[k];
}

const TLocNote& CLocStem::GetNote(int k) const
{
    return const_cast<CLocStem*>(this)->GetNote(k);
}

TRectXYWH CLocStem::GetEndZone(int nEnd) const
{
    const TLocBeamLine& segment = m_aEndSegments[nEnd ? 1 : 0];
    if (!segment.m_nValid)
        return TRectXYWH { 0, 0, 0, 0 };
    const int a = std::min(segment.m_start.y, segment.m_end.y);
    const int b = std::max(segment.m_start.y, segment.m_end.y);
    const int top = std::max<int>(m_stem.top, std::min(a, a + segment.m_nThickness));
    const int bottom = std::min<int>(m_stem.bottom, std::max(b, b + segment.m_nThickness) + 1);
    if (top >= bottom)
        return TRectXYWH { 0, 0, 0, 0 };
    return TRectXYWH { m_stem.left, top, m_stem.Width(), bottom - top };
}

bool CLocStem::HasNoteAt(int nPosition) const
{
    if (m_nNotes > kMaxNotes)
        throw CLocExc_BadNumNote(m_nNotes);
    for (int k = 0; k < m_nNotes; ++k)
        if (m_aNotes[k].nPosition == nPosition)
            return true;
    return false;
}

void CLocStem::AddNote(int nPosition, const CRect& head)
{
    if (m_nNotes >= kMaxNotes)
        throw CLocExc_NoEmptyNote();
    m_aNotes[m_nNotes].Set(nPosition, head);
    ++m_nNotes;
    m_nAddedByPosition = 1;
    if (m_nNotes == 1) {
        m_overall = head;
    } else {
        m_overall.left = std::min(m_overall.left, head.left);
        m_overall.top = std::min(m_overall.top, head.top);
        m_overall.right = std::max(m_overall.right, head.right);
        m_overall.bottom = std::max(m_overall.bottom, head.bottom);
    }
    m_nValid = 1;
    m_headUnion = m_overall;
    m_stem = m_overall;
}

void CLocStem::DropNoteRecord(int k)
{
    if (m_aNotes[k].nLeftOfStem)
        --m_nLeftHeads;
    else
        --m_nRightHeads;
    m_aNotes[k].Reset();
    for (int j = k; j + 1 < m_nNotes; ++j)
        m_aNotes[j] = m_aNotes[j + 1];
    --m_nNotes;
    m_aNotes[m_nNotes].Reset();
}

void CLocStem::RemoveNote(int k, bool bDropFromOrder)
{
    if (k < 0 || k >= m_nNotes)
        throw CLocExc_BadNumNote(k);
    if (bDropFromOrder) {
        for (int e = k; e < m_nNotes; ++e) {
            if (m_apOrdered[e] != &m_aNotes[k])
                continue;
            for (int j = e; j + 1 < m_nNotes; ++j)
                m_apOrdered[j] = m_apOrdered[j + 1];
            m_apOrdered[m_nNotes - 1] = nullptr;
            break;
        }
    }
    DropNoteRecord(k);
}

void CLocStem::KeepNotesOfKind(int nFilled)
{
    bool removed = false;
    for (int k = 0; k < m_nNotes;) {
        const bool filled = m_aNotes[k].nFilled != 0;
        if ((nFilled != 0) != filled) {
            DropNoteRecord(k);
            removed = true;
        } else {
            ++k;
        }
    }
    if (!removed)
        return;
    if (m_nNotes > 0)
        UpdateUnionRects();
    RebuildOverall();
}

void CLocStem::SetOwner(CLocPage* pPage)
{
    m_pPage = pPage;
    for (TLocBeamLine& segment : m_aEndSegments)
        segment.m_pPage = pPage;
    for (TLocNote& note : m_aNotes)
        note.pPage = pPage;
}

void CLocStem::SortNotes()
{
    m_nLeftHeads = 0;
    m_nRightHeads = 0;
    for (int k = 0; k < m_nNotes; ++k)
        (m_aNotes[k].nLeftOfStem ? m_nLeftHeads : m_nRightHeads)++;
    int first = 0;
    int second = m_nLeftHeads;
    for (int k = 0; k < m_nNotes; ++k) {
        const bool firstLeft = first < m_nLeftHeads;
        const bool secondLeft = second < m_nNotes;
        if (firstLeft && (!secondLeft || m_aNotes[first].nPosition > m_aNotes[second].nPosition))
            m_apOrdered[k] = &m_aNotes[first++];
        else
            m_apOrdered[k] = &m_aNotes[second++];
    }
    for (int k = m_nNotes; k < kMaxNotes; ++k)
        m_apOrdered[k] = nullptr;
}

void CLocStem::UpdateDots(bool bDottedHeadsOnly)
{
    if (m_nNotes > kMaxNotes)
        throw CLocExc_BadNumNote(m_nNotes);
    // A chord's dots stand in one column right of all its heads: beyond the heads set right of the
    // stem, too far for the dot search of the heads left of it, which then must not outvote them.
    bool rightHeads = false;
    bool leftDots = false;
    for (int k = 0; k < m_nNotes; ++k) {
        rightHeads = rightHeads || !m_aNotes[k].nLeftOfStem;
        leftDots = leftDots || (m_aNotes[k].nLeftOfStem && m_aNotes[k].nDots > 0);
    }
    const bool rightHeadsVote = rightHeads && !leftDots;
    int counts[4] = { 0, 0, 0, 0 };
    for (int k = 0; k < m_nNotes; ++k)
        if (m_aNotes[k].nDots >= 0 && m_aNotes[k].nDots <= 3 && !(rightHeadsVote && m_aNotes[k].nLeftOfStem))
            ++counts[m_aNotes[k].nDots];
    if (bDottedHeadsOnly)
        counts[0] = 0;
    int dominant = 0;
    for (int v = 1; v < 4; ++v)
        if (counts[v] > counts[dominant])
            dominant = v;
    // The heads of a chord on lines next to each other share the spaces their dots stand in, so
    // some find none: two heads that find dots outvote those without, and the count most of them
    // give is the chord's (the larger on a tie, a second dot being the one a search can miss).
    if (dominant == 0 && counts[1] + counts[2] + counts[3] >= 2) {
        dominant = 1;
        for (int v = 2; v < 4; ++v)
            if (counts[v] >= counts[dominant])
                dominant = v;
    }
    // Two or more dots found at one head are alike blobs in a row clear of other ink, which the
    // search does not make up; the staff lines and the neighbouring heads of a chord cost the
    // other heads their dots far more often, so that head's count is the chord's.
    for (int v = 3; v > dominant && v >= 2; --v)
        if (counts[v] > 0) {
            dominant = v;
            break;
        }
    m_nDots = dominant;
    if (dominant < 1)
        return;
    m_nDotsRight = m_headUnion.right;
    for (int k = 0; k < m_nNotes; ++k)
        if (m_aNotes[k].nDots == dominant)
            m_nDotsRight = std::max(m_nDotsRight, int(m_aNotes[k].dots.right));
    m_overall.right = std::max(int(m_overall.right), m_nDotsRight);
}

} // namespace qm
