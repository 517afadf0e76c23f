/*
 * Picks chunks out of a mixed list by tag, then narrows and orders them by the vertical event each
 * one belongs to. The managers differ mainly in how they reach that event: a duration chunk knows
 * it directly, a note goes through its stem, and a vertical event is its own. File-local helpers
 * do that step and share the staff test, the sort key and the extents. Collecting comes first,
 * since filtering, sorting and the extent queries work on whatever m_chunks holds by then.
 */
#include "score/model/chunklistmanager.h"

#include "framework/io/zavformat.h"
#include "score/model/measure.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>
#include <tuple>

namespace qm {

namespace {

const DWORD kListRestTag = MakeZAVTag("rest");
const DWORD kListStemTag = MakeZAVTag("stem");
const DWORD kListTablatureStemTag = MakeZAVTag("tstm");
const DWORD kListNoteTag = MakeZAVTag("note");

// Bar index and position of an event; chunks without one come first.
std::tuple<int, int> ListEventKey(const CVerticalEventChunk* pEvent)
{
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pMeasure)
        return { INT_MIN, INT_MIN };
    // Without a system the bar counts as INT_MIN but the position still orders such events among
    // themselves.
    return { pMeasure->GetSystem() ? pMeasure->GetSystem()->GetBarIndex() : INT_MIN, pEvent->GetPosition() };
}

const CVerticalEventChunk* ListEventOfDuration(const CChunk* pChunk)
{
    // The cast gives null for a null pointer or another kind of chunk, so callers see both as "no
    // event".
    const auto* pDuration = dynamic_cast<const CDurationChunk*>(pChunk);
    return pDuration ? pDuration->GetVerticalEvent() : nullptr;
}

const CVerticalEventChunk* ListEventOfNote(const CChunk* pChunk)
{
    const auto* pNote = dynamic_cast<const CNoteChunk*>(pChunk);
    const CStemChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    return pStem ? pStem->GetVerticalEvent() : nullptr;
}

bool ListEventOnStaff(const CVerticalEventChunk* pEvent, const CStaff* pStaff)
{
    // Staffs are compared by address. An event without a measure belongs to no staff, not even to
    // a null pStaff.
    return pEvent && pEvent->GetMeasure() && pEvent->GetMeasure()->GetStaff() == pStaff;
}

template <class TEventOf> int ListLowestBottom(const std::list<CChunk*>& chunks, TEventOf eventOf)
{
    // INT_MAX survives when no chunk leads to an event, so the result then is not a real
    // coordinate.
    int nLowest = INT_MAX;
    for (const CChunk* pChunk : chunks) {
        if (const CVerticalEventChunk* pEvent = eventOf(pChunk))
            nLowest = std::min(nLowest, pEvent->GetBottom());
    }
    return nLowest;
}

template <class TEventOf> int ListHighestTop(const std::list<CChunk*>& chunks, TEventOf eventOf)
{
    int nHighest = 0;
    for (const CChunk* pChunk : chunks) {
        if (const CVerticalEventChunk* pEvent = eventOf(pChunk))
            nHighest = std::max(nHighest, pEvent->GetTop());
    }
    return nHighest;
}

const CVerticalEventChunk* ListEventItself(const CChunk* pChunk)
{
    return dynamic_cast<const CVerticalEventChunk*>(pChunk);
}

} // namespace

int CChunkListManager::CollectTags(const std::vector<CChunk*>& chunks, const std::vector<DWORD>& tags)
{
    // Appends without clearing m_chunks or looking for duplicates, so the result counts this
    // call's additions and may be smaller than GetCount().
    int nAdded = 0;
    for (CChunk* pChunk : chunks) {
        if (pChunk && std::find(tags.begin(), tags.end(), pChunk->GetTag()) != tags.end()) {
            m_chunks.push_back(pChunk);
            ++nAdded;
        }
    }
    return nAdded;
}

int CDurationChunkListManager::Collect(const std::vector<CChunk*>& chunks)
{
    return CollectTags(chunks, { kListRestTag, kListStemTag, kListTablatureStemTag });
}

int CDurationChunkListManager::FilterByStaff(const CStaff* pStaff)
{
    // Chunks that lead to no event fail the test and are dropped too.
    return Filter(
        [pStaff](const CChunk* pChunk) { return ListEventOnStaff(ListEventOfDuration(pChunk), pStaff); });
}

void CDurationChunkListManager::Sort()
{
    // Tuples compare left to right, so the bar decides before the position: bar 1 at position 480
    // precedes bar 2 at position 0.
    m_chunks.sort([](const CChunk* a, const CChunk* b) {
        return ListEventKey(ListEventOfDuration(a)) < ListEventKey(ListEventOfDuration(b));
    });
}

int CStemListManager::Collect(const std::vector<CChunk*>& chunks)
{
    return CollectTags(chunks, { kListStemTag });
}

int CStemListManager::GetLowestBottom() const
{
    return ListLowestBottom(m_chunks, ListEventOfDuration);
}

int CStemListManager::GetHighestTop() const
{
    return ListHighestTop(m_chunks, ListEventOfDuration);
}

int CNoteChunkListManager::Collect(const std::vector<CChunk*>& chunks)
{
    return CollectTags(chunks, { kListNoteTag });
}

int CNoteChunkListManager::FilterByStaff(const CStaff* pStaff)
{
    return Filter(
        [pStaff](const CChunk* pChunk) { return ListEventOnStaff(ListEventOfNote(pChunk), pStaff); });
}

void CNoteChunkListManager::Sort()
{
    // Notes on one stem share bar and position, so the step decides between them: steps 4, 0, 2
    // come out as 0, 2, 4.
    const auto key = [](const CChunk* pChunk) {
        const auto [nBar, nPosition] = ListEventKey(ListEventOfNote(pChunk));
        const auto* pNote = dynamic_cast<const CNoteChunk*>(pChunk);
        return std::make_tuple(nBar, nPosition, pNote ? pNote->GetStep() : INT_MIN);
    };
    m_chunks.sort([&key](const CChunk* a, const CChunk* b) { return key(a) < key(b); });
}

int CNoteChunkListManager::FilterByEvent(const CVerticalEventChunk* pEvent)
{
    // The test for a null pEvent matters: notes without a stem or event also yield null and would
    // otherwise match it. A null event therefore empties the list.
    return Filter([pEvent](const CChunk* pChunk) { return pEvent && ListEventOfNote(pChunk) == pEvent; });
}

void CNoteChunkListManager::GetStepRange(int* pnLowest, int* pnHighest) const
{
    // The lowest exceeds the highest only if no note was found, which lets a caller recognise that
    // case. Either output pointer may be null.
    int nLowest = INT_MAX;
    int nHighest = 0;
    for (const CChunk* pChunk : m_chunks) {
        if (const auto* pNote = dynamic_cast<const CNoteChunk*>(pChunk)) {
            nLowest = std::min(nLowest, pNote->GetStep());
            nHighest = std::max(nHighest, pNote->GetStep());
        }
    }
    if (pnLowest)
        *pnLowest = nLowest;
    if (pnHighest)
        *pnHighest = nHighest;
}

int CVeListManager::Collect(const std::vector<CChunk*>& chunks)
{
    return CollectTags(chunks, { CVerticalEventChunk::TAG });
}

int CVeListManager::FilterByStaff(const CStaff* pStaff)
{
    return Filter(
        [pStaff](const CChunk* pChunk) { return ListEventOnStaff(ListEventItself(pChunk), pStaff); });
}

void CVeListManager::Sort()
{
    m_chunks.sort([](const CChunk* a, const CChunk* b) {
        return ListEventKey(ListEventItself(a)) < ListEventKey(ListEventItself(b));
    });
}

int CVeListManager::GetLowestBottom() const
{
    return ListLowestBottom(m_chunks, ListEventItself);
}

int CVeListManager::GetHighestTop() const
{
    return ListHighestTop(m_chunks, ListEventItself);
}

} // namespace qm
