/*
 * Maintains the stem record itself: emptying it, copying it between records, and deriving its
 * rectangles and direction from its parts. The note array with its count is the source, while the
 * head union, the extras union and the overall rectangle are stored results that go stale when
 * notes, dots, marks or flags change. UpdateRects brings them up to date, unions first, since the
 * overall rectangle is built from the extras union. The direction is computed separately from the
 * end beams, the side counts and the heads' extent.
 */
#include "recognition/detect/locstem.h"

#include <algorithm>
#include <cassert>

namespace qm {

namespace {

void Unite(CRect& target, const CRect& other)
{
    target.UnionRect(&target, &other);
}

} // namespace

CLocStem::CLocStem()
{
    for (TLocBeamLine& segment : m_aEndSegments)
        segment = TLocBeamLine(nullptr);
}

CLocStem::CLocStem(CLocPage* pPage, bool bOwner)
    : CLocStem()
{
    // Without the owner flag pPage is not used and the record stays without a page.
    if (bOwner) {
        SetOwner(pPage);
        Reset();
    }
}

// Leaves the page pointer, m_aCandidates and m_nCandidates as they are. m_nFilled and m_nFlagKind
// return to 1, not 0.
void CLocStem::Reset()
{
    m_nValid = 0;
    m_nSpare = 0;
    m_nTransferKind = 0;
    m_nDirection = 0;
    m_nNotes = 0;
    m_nSlots = 0;
    m_nLeftHeads = 0;
    m_nRightHeads = 0;
    m_nLedgers = 0;
    m_nDots = 0;
    m_nDotsRight = 0;
    m_nArticulationFlags = 0;
    m_nFlags = 0;
    m_nAddedByPosition = 0;
    m_nFilled = 1;
    m_nFlagKind = 1;
    m_nLightAnalysis = 0;
    m_nShared = 0;
    m_stem.SetRectEmpty();
    m_overall.SetRectEmpty();
    m_headUnion.SetRectEmpty();
    m_extrasUnion.SetRectEmpty();
    m_ledgerExtent.SetRectEmpty();
    m_flag.SetRectEmpty();
    for (CRect& rect : m_aArticulations)
        rect.SetRectEmpty();
    for (TStemEndBeams& end : m_aEndBeams)
        end = TStemEndBeams {};
    for (TLocBeamLine& segment : m_aEndSegments)
        segment.Clear();
    for (int k = 0; k < kMaxNotes; ++k) {
        m_aNotes[k].Reset();
        m_apOrdered[k] = nullptr;
    }
    for (THeadSlot& slot : m_aSlots)
        slot = THeadSlot {};
}

void CLocStem::CopyFrom(const CLocStem& other)
{
    if (&other == this)
        return;
    m_nValid = other.m_nValid;
    m_nSpare = other.m_nSpare;
    m_stem = other.m_stem;
    m_overall = other.m_overall;
    m_nDirection = other.m_nDirection;
    m_pPage = other.m_pPage;
    for (int e = 0; e < 2; ++e) {
        m_aEndBeams[e] = other.m_aEndBeams[e];
        m_aEndSegments[e] = other.m_aEndSegments[e];
    }
    std::copy(std::begin(other.m_aSlots), std::end(other.m_aSlots), std::begin(m_aSlots));
    m_nSlots = other.m_nSlots;
    std::copy(std::begin(other.m_aNotes), std::end(other.m_aNotes), std::begin(m_aNotes));
    m_nNotes = other.m_nNotes;
    for (int k = 0; k < kMaxNotes; ++k)
        m_apOrdered[k] = nullptr;
    // The ordered list holds pointers into the note array, so copying them as they are would leave
    // this stem pointing at the other's records. Each is translated by index instead: if the
    // other's entry 2 points at its note 0, entry 2 here points at this stem's note 0. Entries for
    // notes past the count stay null.
    for (int i = 0; i < std::min(other.m_nNotes, kMaxNotes); ++i)
        for (int k = 0; k < kMaxNotes; ++k)
            if (other.m_apOrdered[k] == &other.m_aNotes[i]) {
                m_apOrdered[k] = &m_aNotes[i];
                break;
            }
    m_headUnion = other.m_headUnion;
    m_extrasUnion = other.m_extrasUnion;
    m_nFilled = other.m_nFilled;
    m_nAddedByPosition = other.m_nAddedByPosition;
    m_nLeftHeads = other.m_nLeftHeads;
    m_nRightHeads = other.m_nRightHeads;
    m_nLedgers = other.m_nLedgers;
    m_ledgerExtent = other.m_ledgerExtent;
    m_nDots = other.m_nDots;
    m_nDotsRight = other.m_nDotsRight;
    std::copy(
        std::begin(other.m_aArticulations), std::end(other.m_aArticulations), std::begin(m_aArticulations));
    m_nArticulationFlags = other.m_nArticulationFlags;
    m_nFlagKind = other.m_nFlagKind;
    m_nFlags = other.m_nFlags;
    m_flag = other.m_flag;
    m_nTransferKind = other.m_nTransferKind;
    m_nLightAnalysis = other.m_nLightAnalysis;
    m_nShared = other.m_nShared;
}

void CLocStem::UpdateUnionRects()
{
    m_headUnion = m_stem;
    m_extrasUnion = m_headUnion;
    for (int k = 0; k < m_nNotes; ++k) {
        const TLocNote& note = m_aNotes[k];
        Unite(m_headUnion, note.head);
        // An accidental code of -1 means none, so its rectangle is left out.
        if (note.nAccidental != -1)
            Unite(m_extrasUnion, note.accidental);
    }
    Unite(m_extrasUnion, m_headUnion);
    // The overall rectangle can only grow here; RebuildOverall is what lets it shrink.
    m_overall.left = std::min(m_overall.left, m_extrasUnion.left);
    m_overall.top = std::min(m_overall.top, m_extrasUnion.top);
    m_overall.right = std::max(m_overall.right, m_extrasUnion.right);
    m_overall.bottom = std::max(m_overall.bottom, m_extrasUnion.bottom);
}

void CLocStem::RebuildOverall()
{
    // Starts afresh from the stem, so parts that are gone no longer widen the result. Dots extend
    // only the right edge, as just their rightmost column is kept.
    m_overall = m_stem;
    Unite(m_overall, m_extrasUnion);
    if (m_nDots > 0)
        m_overall.right = std::max(int(m_overall.right), m_nDotsRight);
    if (m_nArticulationFlags != -1)
        Unite(m_overall, m_aArticulations[0]);
    if (m_nFlags > 0)
        Unite(m_overall, m_flag);
}

void CLocStem::UpdateRects(bool bWithUnions)
{
    // Without the flag, or with no notes, the overall rectangle is rebuilt from the extras union
    // already stored.
    if (bWithUnions && m_nNotes > 0)
        UpdateUnionRects();
    RebuildOverall();
}

CRect CLocStem::HeadsExtent() const
{
    CRect heads;
    for (int k = 0; k < m_nNotes; ++k)
        Unite(heads, m_aNotes[k].head);
    return heads;
}

void CLocStem::UpdateDirection()
{
    const TStemEndBeams& top = m_aEndBeams[0];
    const TStemEndBeams& bottom = m_aEndBeams[1];
    const bool topBeamed = top.nLeft > 0 || top.nRight > 0;
    const bool bottomBeamed = bottom.nLeft > 0 || bottom.nRight > 0;
    // The heads' own extent: the head union holds the stem, so against it the heads would never
    // lie nearer one end.
    const CRect heads = HeadsExtent();
    // Compares the gaps at the two ends: a stem over rows 100 to 160 with heads over 148 to 158
    // gives 2 < 48, so the heads sit near the bottom.
    const bool headsNearBottom = m_nNotes > 0 && m_stem.bottom - heads.bottom < heads.top - m_stem.top;
    // A top beam decides first, even with beams at both ends, then a bottom beam makes the stem
    // down. Without beams, heads only on the left mean up and only on the right mean down; with
    // both sides the nearer end decides. No heads at all gives down.
    const bool up
        = topBeamed || (!bottomBeamed && m_nLeftHeads > 0 && (m_nRightHeads == 0 || headsNearBottom));
    m_nDirection = up ? 0 : 1;
}

TLocNote* CLocStem::GetOrderedNote(int k) const
{
    // The bound is the array's capacity, not the note count. Like the other checks below it is an
    // assert, absent when NDEBUG is defined, so callers must keep the index in range themselves.
    assert(k >= 0 && k < kMaxNotes);
    return m_apOrdered[k];
}

THeadSlot& CLocStem::Slot(int k)
{
    assert(k >= 0 && k < kMaxSlots);
    return m_aSlots[k];
}

THeadSlot& CLocStem::Candidate(int k)
{
    assert(k >= 0 && k < kMaxSlots);
    return m_aCandidates[k];
}

CRect& CLocStem::ArticulationRect(int k)
{
    assert(k >= 0 && k < kArticulationSlots);
    return m_aArticulations[k];
}

TStemEndBeams& CLocStem::EndBeams(int nEnd)
{
    assert(nEnd == 0 || nEnd == 1);
    return m_aEndBeams[nEnd];
}

TLocBeamLine& CLocStem::EndSegment(int nEnd)
{
    assert(nEnd == 0 || nEnd == 1);
    return m_aEndSegments[nEnd];
}

} // namespace qm
