// The staff's walks along its measures in bar order, and the staff-wide queries.
#include "score/model/staff.h"

#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"

#include <algorithm>
#include <climits>

namespace qm {

namespace {

// Asks each measure in turn, starting with the given chunk's measure (the first or last measure for
// null), for a match; the starting measure is asked from the chunk on, the others from their
// start (end), which the finder is told by a null chunk. Empty slots are skipped.
template <typename T, typename From, typename Find>
T* WalkStaffMeasures(const CStaff& staff, const CMeasure* pStart, const From* pFrom, bool bForward, Find find)
{
    const int nCount = staff.GetMeasureCount();
    int nIndex = bForward ? 0 : nCount - 1;
    if (pFrom) {
        // A given chunk whose measure is null or not on this staff ends the walk with null, rather
        // than restarting it from the edge of the staff.
        nIndex = pStart ? staff.IndexOfMeasure(pStart) : -1;
        if (nIndex < 0)
            return nullptr;
    }
    // In a staff of four bars, a walk from bar 2 visits 2 and 3 forwards, or 2, 1 and 0 backwards.
    for (; nIndex >= 0 && nIndex < nCount; nIndex += bForward ? 1 : -1) {
        if (const CMeasure* pMeasure = staff.GetMeasure(nIndex)) {
            if (T* pFound = find(*pMeasure, pFrom))
                return pFound;
        }
        // The chunk is a position in the starting measure only. Passed on to the next measure it
        // would be looked up where it does not exist.
        pFrom = nullptr;
    }
    return nullptr;
}

// Finds the nearest vertical event strictly before the given chunk, or the last one in the measure
// for null. With bMainOnly, grace events are passed over.
CVerticalEventChunk* StaffWalkPrevEvent(const CMeasure& measure, const CMeasureChunk* pBefore, bool bMainOnly)
{
    const std::vector<CMeasureChunk*>& chunks = measure.GetChunks();
    auto it = pBefore ? std::find(chunks.begin(), chunks.end(), pBefore) : chunks.end();
    // Without this test a chunk from elsewhere would be treated like null, and the search would
    // start at the end of the measure.
    if (pBefore && it == chunks.end())
        return nullptr;
    while (it != chunks.begin()) {
        --it;
        if ((*it)->GetTag() != CVerticalEventChunk::TAG)
            continue;
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(*it);
        if (pEvent && (!bMainOnly || !pEvent->IsGrace()))
            return pEvent;
    }
    return nullptr;
}

// The measure a voice chunk belongs to: that of its vertical event.
const CMeasure* StaffWalkVoiceMeasure(const CDurationChunk* pChunk)
{
    if (!pChunk)
        return nullptr;
    const CVerticalEventChunk* pEvent = pChunk->GetVerticalEvent();
    // A chunk without a vertical event falls back on its own measure.
    return pEvent ? pEvent->GetMeasure() : pChunk->GetMeasure();
}

} // namespace

// Null asks for the staff's first chunk with the tag. Passing each result back in visits the
// matches in bar order until null comes back.
CMeasureChunk* CStaff::FindNextChunk(const CMeasureChunk* pChunk, DWORD tag) const
{
    return WalkStaffMeasures<CMeasureChunk>(*this, pChunk ? pChunk->GetMeasure() : nullptr, pChunk, true,
        [tag](const CMeasure& measure, const CMeasureChunk* pFrom) {
            return pFrom ? measure.GetNextChunk(pFrom, tag) : measure.GetFirstChunk(tag);
        });
}

// The mirror of FindNextChunk: null starts at the end of the last measure.
CMeasureChunk* CStaff::FindPrevChunk(const CMeasureChunk* pChunk, DWORD tag) const
{
    return WalkStaffMeasures<CMeasureChunk>(*this, pChunk ? pChunk->GetMeasure() : nullptr, pChunk, false,
        [tag](const CMeasure& measure, const CMeasureChunk* pFrom) {
            return pFrom ? measure.GetPrevChunk(pFrom, tag) : measure.GetLastChunk(tag);
        });
}

// The chunk goes to the measure even when it is null, so GetNextVerticalEvent has to take null as
// the start of the measure.
CVerticalEventChunk* CStaff::FindNextVerticalEvent(const CMeasureChunk* pChunk) const
{
    return WalkStaffMeasures<CVerticalEventChunk>(*this, pChunk ? pChunk->GetMeasure() : nullptr, pChunk,
        true, [](const CMeasure& measure, const CMeasureChunk* pFrom) {
            return measure.GetNextVerticalEvent(pFrom);
        });
}

// Passes false for bMainOnly, so grace events are found as well. FindPrevMainVerticalEvent differs
// only in this flag.
CVerticalEventChunk* CStaff::FindPrevVerticalEvent(const CMeasureChunk* pChunk) const
{
    return WalkStaffMeasures<CVerticalEventChunk>(*this, pChunk ? pChunk->GetMeasure() : nullptr, pChunk,
        false, [](const CMeasure& measure, const CMeasureChunk* pFrom) {
            return StaffWalkPrevEvent(measure, pFrom, false);
        });
}

CVerticalEventChunk* CStaff::FindNextMainVerticalEvent(const CMeasureChunk* pChunk) const
{
    return WalkStaffMeasures<CVerticalEventChunk>(*this, pChunk ? pChunk->GetMeasure() : nullptr, pChunk,
        true,
        [](const CMeasure& measure, const CMeasureChunk* pFrom) { return measure.GetNextMainEvent(pFrom); });
}

CVerticalEventChunk* CStaff::FindPrevMainVerticalEvent(const CMeasureChunk* pChunk) const
{
    return WalkStaffMeasures<CVerticalEventChunk>(*this, pChunk ? pChunk->GetMeasure() : nullptr, pChunk,
        false, [](const CMeasure& measure, const CMeasureChunk* pFrom) {
            return StaffWalkPrevEvent(measure, pFrom, true);
        });
}

// Follows one voice across barlines. The starting measure is taken from the chunk's vertical event
// where it has one.
CDurationChunk* CStaff::FindNextVoiceChunk(const CDurationChunk* pChunk, int nVoice) const
{
    return WalkStaffMeasures<CDurationChunk>(*this, StaffWalkVoiceMeasure(pChunk), pChunk, true,
        [nVoice](const CMeasure& measure, const CDurationChunk* pFrom) {
            return measure.GetNextInVoice(pFrom, nVoice);
        });
}

CDurationChunk* CStaff::FindPrevVoiceChunk(const CDurationChunk* pChunk, int nVoice) const
{
    return WalkStaffMeasures<CDurationChunk>(*this, StaffWalkVoiceMeasure(pChunk), pChunk, false,
        [nVoice](const CMeasure& measure, const CDurationChunk* pFrom) {
            return measure.GetPrevInVoice(pFrom, nVoice);
        });
}

CStaff* CStaff::GetNextStaff() const
{
    const int nIndex = m_pManager ? m_pManager->GetStaffIndex(this) : INT_MAX;
    // The test for INT_MAX also keeps nIndex + 1 from overflowing for a staff that is not in the
    // manager's list.
    return nIndex == INT_MAX ? nullptr : m_pManager->GetStaff(nIndex + 1);
}

CStaff* CStaff::GetPrevStaff() const
{
    const int nIndex = m_pManager ? m_pManager->GetStaffIndex(this) : INT_MAX;
    return nIndex == INT_MAX || nIndex == 0 ? nullptr : m_pManager->GetStaff(nIndex - 1);
}

namespace {

// Accepts null and answers false, so GetBracePartner can pass in a neighbour that may not exist.
bool StaffInGrandStaff(const CStaff* pStaff)
{
    return pStaff && (pStaff->GetGroupFlags() & CStaff::GROUP_GRAND_STAFF) != 0;
}

} // namespace

// Finds the other staff of a grand staff by clef: a measure that starts with a bass family clef
// looks to the staff above, any other to the staff below. The partner must be in a grand staff too
// and start the same bar with the opposite clef family. Treble over bass therefore pair up, while
// two treble staves give null.
CStaff* CStaff::GetBracePartner(const CMeasure* pMeasure)
{
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    const CSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!StaffInGrandStaff(pStaff) || !pSystem)
        return nullptr;
    const bool bLowerHand = pMeasure->StartsWithBassFamilyClef();
    CStaff* pPartner = bLowerHand ? pStaff->GetPrevStaff() : pStaff->GetNextStaff();
    const CMeasure* pTwin = pPartner ? pPartner->GetMeasure(pSystem->GetIndex()) : nullptr;
    // A partner without a measure in this bar counts as not starting with a bass clef, so it is
    // accepted for the lower hand and turned down for the upper one.
    if (!StaffInGrandStaff(pPartner) || (pTwin && pTwin->StartsWithBassFamilyClef()) == bLowerHand)
        return nullptr;
    return pPartner;
}

CStaff* CStaff::GetBracePartner(const CMeasureChunk* pChunk)
{
    return GetBracePartner(pChunk ? pChunk->GetMeasure() : nullptr);
}

// Goes in bar order and skips empty slots; null means that no measure is visible.
CMeasure* CStaff::GetFirstVisibleMeasure() const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsVisible())
            return pMeasure;
    }
    return nullptr;
}

bool CStaff::IsShownInAnyLine() const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
        [](const CMeasure* pMeasure) { return pMeasure && pMeasure->IsOnLine(); });
}

// One measure with the voice is enough. A staff with no measures gives false.
bool CStaff::HasVoiceInUse(int nVoice) const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
        [nVoice](const CMeasure* pMeasure) { return pMeasure && pMeasure->HasVoice(nVoice); });
}

bool CStaff::HasSelection(DWORD tag) const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
        [tag](const CMeasure* pMeasure) { return pMeasure && pMeasure->HasSelection(tag); });
}

int CStaff::GetMinChunkPosition(DWORD tag, bool bSelectedOnly) const
{
    // Starting at INT_MAX lets the first measure's value win, and it is also the result for a
    // staff without measures.
    int nLowest = INT_MAX;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            nLowest = std::min(nLowest, pMeasure->GetLowestPitch(tag, bSelectedOnly));
    }
    return nLowest;
}

} // namespace qm
