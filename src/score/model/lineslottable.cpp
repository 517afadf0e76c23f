/*
 * Gives the voices of one vertical event their horizontal shifts, then gives their accidentals
 * columns. ArrangeEvent is the way in: it only notes an event while a deferral is active, and
 * otherwise hands it to Arrange, or to ArrangeAlone for a single voice. Arrange orders the voices,
 * sizes the slots and places one voice after another; each reads the right edges left by those
 * before it, so the order decides which voice moves. AssignColumns has to come last, because it
 * reads the shifts already written into the chunks.
 */
#include "score/model/lineslottable.h"

#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>

namespace qm {

namespace {

// Null for a missing chunk and also for a voice that is not a stem; Arrange uses the null to
// choose PlaceOther.
CStemChunk* LineSlotStemOf(CDurationChunk* pChunk)
{
    return pChunk ? pChunk->AsStem() : nullptr;
}

// Extents are staff steps × 256; a step is the extent shifted down by 8 bits.
int LineSlotStep(int nExtent)
{
    // Drops the fraction: the extents 142606336 and 142606500 both give step 557056.
    return nExtent >> 8;
}

// The events noted while deferred, in the order first noted; each carries its pending flag.
thread_local std::vector<CVerticalEventChunk*> g_deferredArrangements;

} // namespace

CLineSlotTable::CLineSlotTable(CVerticalEventChunk* pEvent)
    : m_pEvent(pEvent)
    , m_nLowest(INT_MAX)
{
}

const CLineSlotTable::TSlot* CLineSlotTable::GetSlot(int nStep) const
{
    // Widened because m_nLowest is INT_MAX until an extent has been computed: taking that from a
    // step of -2 would overflow an int.
    const long long nIndex = (long long)nStep - m_nLowest;
    if (nIndex < 0 || nIndex >= (long long)m_slots.size())
        return nullptr;
    return &m_slots[std::size_t(nIndex)];
}

CLineSlotTable::TSlot* CLineSlotTable::SlotAt(int nStep)
{
    // The cast only takes off the const that GetSlot adds; the slots belong to this table, which
    // is not const here.
    return const_cast<TSlot*>(GetSlot(nStep));
}

CLineSlotTable::CArrangementDeferral::~CArrangementDeferral()
{
    if (!Release())
        return;
    std::vector<CVerticalEventChunk*> events;
    // The thread's list is emptied before the loop, so nothing noted during an arrangement can
    // grow the vector being walked.
    events.swap(g_deferredArrangements);
    for (CVerticalEventChunk* pEvent : events) {
        // Cleared first, so that the flag again matches the list, which no longer holds the event.
        pEvent->m_bArrangementPending = false;
        ArrangeEvent(pEvent);
    }
}

// The list holds plain pointers, so an event has to be taken out before its memory goes. The flag
// spares the search for an event that was not noted.
void CLineSlotTable::ForgetDeferredEvent(CVerticalEventChunk* pEvent)
{
    if (!pEvent || !pEvent->m_bArrangementPending)
        return;
    pEvent->m_bArrangementPending = false;
    auto& events = g_deferredArrangements;
    events.erase(std::remove(events.begin(), events.end(), pEvent), events.end());
}

void CLineSlotTable::ArrangeEvent(CVerticalEventChunk* pEvent)
{
    // A null event is not noted but falls through to Arrange, which empties the voices and
    // returns.
    if (CArrangementDeferral::IsActive() && pEvent) {
        if (!pEvent->m_bArrangementPending) {
            pEvent->m_bArrangementPending = true;
            g_deferredArrangements.push_back(pEvent);
        }
        return;
    }
    thread_local CLineSlotTable table(nullptr);
    thread_local bool bInUse = false;
    // A call that arrives while this thread's table is busy gets a table of its own; sharing it
    // would replace the voices and slots the outer arrangement is still walking.
    if (bInUse) {
        CLineSlotTable(pEvent).Arrange();
        return;
    }
    bInUse = true;
    table.m_pEvent = pEvent;
    CDurationChunk* pAlone = nullptr;
    int nVoices = 0;
    // Counts the voices and remembers the last one found, which is the only one when the count is
    // 1.
    for (int i = 0; pEvent && i < CVerticalEventChunk::VOICE_COUNT; ++i) {
        if (CDurationChunk* pVoice = pEvent->GetVoice(i)) {
            pAlone = pVoice;
            ++nVoices;
        }
    }
    if (nVoices == 1)
        table.ArrangeAlone(pAlone);
    else
        table.Arrange();
    // The table outlives the event, so it keeps no pointer to it between calls.
    table.m_pEvent = nullptr;
    bInUse = false;
}

void CLineSlotTable::Arrange()
{
    m_voices.clear();
    if (!m_pEvent)
        return;
    for (int i = 0; i < CVerticalEventChunk::VOICE_COUNT; ++i) {
        if (CDurationChunk* pVoice = m_pEvent->GetVoice(i)) {
            // Reset before any early return below, so a voice that cannot be arranged ends at
            // shift 0 and not at that of an earlier arrangement.
            pVoice->SetHorizontalShift(0);
            m_voices.push_back(pVoice);
        }
    }
    const auto byLayoutOrder = [](const CDurationChunk* a, const CDurationChunk* b) {
        return a->GetLayoutOrder() < b->GetLayoutOrder();
    };
    // Mostly in order already; the sort would take a buffer from the heap for nothing.
    if (!std::is_sorted(m_voices.begin(), m_voices.end(), byLayoutOrder))
        std::stable_sort(m_voices.begin(), m_voices.end(), byLayoutOrder);
    // An upward stem that prints the same heads as a later downward stem lets that one go first.
    for (std::size_t i = 0; i < m_voices.size(); ++i) {
        const CStemChunk* pUp = LineSlotStemOf(m_voices[i]);
        if (!pUp || pUp->IsStemDown())
            continue;
        for (std::size_t j = i + 1; j < m_voices.size(); ++j) {
            const CStemChunk* pDown = LineSlotStemOf(m_voices[j]);
            if (pDown && pDown->IsStemDown() && pUp->SharesHeadsWith(*pDown)) {
                // The downward stem now stands at i and the upward one at j, where the outer loop
                // meets it again and may swap it with a still later downward stem.
                std::swap(m_voices[i], m_voices[j]);
                break;
            }
        }
    }
    if (m_voices.empty() || !ComputeRange())
        return;
    for (CDurationChunk* pVoice : m_voices) {
        if (CStemChunk* pStem = LineSlotStemOf(pVoice))
            PlaceStem(pStem);
        else
            PlaceOther(pVoice);
    }
    AssignColumns();
}

// Every slot is free for the only voice: placing it gives column 0 and marks slots that no later
// voice reads, so only its accidentals need placing; without one the step range is not needed.
void CLineSlotTable::ArrangeAlone(CDurationChunk* pVoice)
{
    pVoice->SetHorizontalShift(0);
    const CStemChunk* pStem = LineSlotStemOf(pVoice);
    if (!pStem
        || std::none_of(pStem->GetNotes().begin(), pStem->GetNotes().end(),
            [](const CNoteChunk* pNote) { return pNote->HasAccidental(); }))
        return;
    m_voices.assign(1, pVoice);
    m_slots.clear();
    if (ComputeExtent())
        AssignColumns();
}

bool CLineSlotTable::ComputeRange()
{
    m_slots.clear();
    if (!ComputeExtent())
        return false;
    // The highest step is exclusive: voices from step 557050 to 557060 give the range 557045 to
    // 557065, which is 20 slots, the last for step 557064.
    m_slots.assign(std::size_t(m_nHighest - m_nLowest), TSlot());
    return true;
}

// Finds the range over m_voices, which has to be filled first. One stem without heads stops the
// arrangement of the whole event, as does a span of a single step.
bool CLineSlotTable::ComputeExtent()
{
    m_nLowest = INT_MAX;
    m_nHighest = 0;
    for (CDurationChunk* pVoice : m_voices) {
        const CStemChunk* pStem = LineSlotStemOf(pVoice);
        if (pStem && !pStem->HasNoteHeads())
            return false;
        m_nHighest = std::max(m_nHighest, LineSlotStep(pVoice->GetTop()));
        m_nLowest = std::min(m_nLowest, LineSlotStep(pVoice->GetBottom()));
    }
    if (m_nHighest == 0 || m_nLowest == INT_MAX || m_nHighest == m_nLowest)
        return false;
    // The margin of 5 leaves room for the neighbouring steps that placing a voice also marks.
    // Voices wholly beyond one limit clamp to the same step at both ends, which the last line
    // turns into false.
    m_nLowest = std::clamp(m_nLowest - 5, LOWEST_STEP, HIGHEST_STEP);
    m_nHighest = std::clamp(m_nHighest + 5, LOWEST_STEP, HIGHEST_STEP);
    return m_nHighest > m_nLowest;
}

// Moves the chunk right of whatever occupies its steps, with one step more at each end, then marks
// those steps as taken up to its own right edge. With edges 0, 4 and 1 in the way the shift is 4.
void CLineSlotTable::PlaceOther(CDurationChunk* pChunk)
{
    const int L = m_nLowest;
    const int H = m_nHighest;
    const int j = std::max(L + 2, std::min(H - 2, LineSlotStep(pChunk->GetBottom()) - 1));
    const int e = std::max(L + 2, std::min(H - 2, LineSlotStep(pChunk->GetTop()) + 1));
    int h = 0;
    for (int nStep = j; nStep <= e; ++nStep) {
        if (const TSlot* pSlot = GetSlot(nStep))
            h = std::max(h, pSlot->nRight);
    }
    pChunk->SetHorizontalShift(h);
    const int nRight = h + CDurationChunk::GetRestWidth(pChunk->GetDurationCode());
    for (int nStep = j; nStep <= e; ++nStep) {
        if (TSlot* pSlot = SlotAt(nStep)) {
            pSlot->nRight = nRight;
            pSlot->pHead = nullptr;
        }
    }
}

// Finds the smallest shift d that clears the earlier voices, then marks what the stem, its heads
// and its flag occupy. The marking order matters: each pass overwrites the right edge, so marking
// the stem after the heads would cut their 4 columns back to 1 and lose pHead.
void CLineSlotTable::PlaceStem(CStemChunk* pStem)
{
    if (!pStem)
        return;
    const int L = m_nLowest;
    const int H = m_nHighest;
    const int i = std::max(L + 2, std::min(H - 2, LineSlotStep(pStem->GetBottom())));
    const int nEnd = std::max(L + 2, std::min(H - 2, LineSlotStep(pStem->GetTop()) + 1));

    int d = 0;
    bool bMoved = false;
    bool bShared = false;
    for (CNoteChunk* pNote : pStem->GetNotes()) {
        if (!pNote->IsDisplaced())
            continue;
        const TSlot* pSlot = GetSlot(pNote->GetCode());
        if (!pSlot)
            continue;
        // A displaced head that equals the one already in its slot may share its place and needs
        // no shift. Once another displaced head has forced a move, sharing is over for the whole
        // stem.
        if (!bMoved && pSlot->pHead && pSlot->pHead->Equals(*pNote)) {
            bShared = true;
        } else {
            d = std::max(d, pSlot->nRight);
            bShared = false;
            bMoved = true;
        }
    }
    const int e = pStem->IsDisplaced() ? 4 : 0;
    if (nEnd >= i) {
        for (int j = i; j <= nEnd; ++j) {
            const TSlot* pSlot = GetSlot(j);
            const int f = pSlot ? pSlot->nRight : 0;
            // Free, or already cleared by the current shift. With e = 4 and d = 0 an edge of 4 is
            // passed over, while an edge of 6 raises d to 2.
            if (f == 0 || f <= e + d)
                continue;
            const CNoteChunk* pHead = pStem->FindNoteByCode(j);
            // A step holding one of this stem's own normal-side heads does not push the stem; the
            // other steps it covers do.
            if (!pHead || pHead->IsDisplaced()) {
                d = std::max(d, f - e) + (bShared ? 1 : 0);
                bShared = false;
            }
        }
        for (int j = i; j <= nEnd; ++j) {
            if (TSlot* pSlot = SlotAt(j)) {
                pSlot->nRight = e + d + 1;
                pSlot->pHead = nullptr;
            }
        }
    }
    pStem->SetHorizontalShift(d);

    for (CNoteChunk* pNote : pStem->GetNotes()) {
        if (pNote->IsDisplaced())
            continue;
        const int s = pNote->GetCode();
        if (!GetSlot(s))
            continue;
        for (int k = s - 1; k <= s + 1; ++k) {
            if (TSlot* pSlot = SlotAt(k)) {
                pSlot->nRight = d + e + 4;
                pSlot->pHead = nullptr;
            }
        }
        // Set after the loop, which clears pHead on all three steps. The slot exists, as
        // GetSlot(s) was checked above.
        SlotAt(s)->pHead = pNote;
    }

    if (pStem->HasFlag()) {
        const int f = std::max(L + 1, std::min(H - 1, LineSlotStep(pStem->GetFlagStart()) + 1));
        int g = std::max(L + 1, std::min(H - 1, LineSlotStep(pStem->GetFlagEnd()) - 1));
        // A downward stem's flag is marked no further up than just below the stem's lower limit.
        // When f ends up above g, nothing is marked.
        if (pStem->IsStemDown())
            g = std::min(g, pStem->GetLowerLimit() - 1);
        for (int k = f; k <= g; ++k) {
            if (TSlot* pSlot = SlotAt(k)) {
                pSlot->nRight = d + e + 6;
                pSlot->pHead = nullptr;
            }
        }
    }
}

// Builds one entry for each step with an accidental. Voices that share the step are merged into
// the leftmost head column and the largest extents, so heads in columns 0 and 4 give 0;
// bNormalSide stays that of the first note.
void CLineSlotTable::CollectNotes()
{
    m_entries.clear();
    for (CDurationChunk* pVoice : m_voices) {
        const CStemChunk* pStem = LineSlotStemOf(pVoice);
        if (!pStem)
            continue;
        for (const CNoteChunk* pNote : pStem->GetNotes()) {
            if (!pNote->HasAccidental())
                continue;
            const CNoteChunk::TAccidentalExtents extents = pNote->GetAccidentalExtents();
            const int nStep = pNote->GetCode();
            const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                [nStep](const TAccidentalEntry& entry) { return entry.nStep == nStep; });
            if (it != m_entries.end()) {
                it->nHeadColumn = std::min(it->nHeadColumn, pNote->GetHeadColumn());
                it->nAbove = std::max(it->nAbove, extents.nAbove);
                it->nBelow = std::max(it->nBelow, extents.nBelow);
                it->nWidth = std::max(it->nWidth, extents.nWidth);
                continue;
            }
            TAccidentalEntry entry;
            entry.nStep = nStep;
            entry.nHeadColumn = pNote->GetHeadColumn();
            entry.nAbove = extents.nAbove;
            entry.nBelow = extents.nBelow;
            entry.nWidth = extents.nWidth;
            entry.bNormalSide = !pNote->IsDisplaced();
            m_entries.push_back(entry);
        }
    }
}

void CLineSlotTable::AssignColumns()
{
    CollectNotes();
    if (m_entries.empty())
        return;
    // Rightmost heads come first, then normal-side ones, then higher steps. This order decides
    // which accidentals get the columns nearest the heads.
    std::stable_sort(
        m_entries.begin(), m_entries.end(), [](const TAccidentalEntry& a, const TAccidentalEntry& b) {
            if (a.nHeadColumn != b.nHeadColumn)
                return a.nHeadColumn > b.nHeadColumn;
            if (a.bNormalSide != b.bNormalSide)
                return a.bNormalSide;
            return a.nStep > b.nStep;
        });
    // Sweeps: each takes, from top to bottom, the entries that fit under the last one taken.
    int nOrder = 0;
    bool bLeftOut = true;
    // Ends because each sweep takes at least the first entry still open, bHave being false there.
    while (bLeftOut) {
        bLeftOut = false;
        bool bHave = false;
        int a = 0;
        int m = 0;
        for (TAccidentalEntry& entry : m_entries) {
            if (entry.nOrder >= 0)
                continue;
            // After an entry at step 557060 reaching 3 below, one reaching 3 above fits from step
            // 557055 down; at 557056 it waits for the next sweep.
            if (bHave && (long long)entry.nStep > (long long)a - entry.nAbove - m + 1) {
                bLeftOut = true;
                continue;
            }
            entry.nOrder = nOrder++;
            a = entry.nStep;
            m = entry.nBelow;
            bHave = true;
        }
    }
    std::sort(m_entries.begin(), m_entries.end(),
        [](const TAccidentalEntry& x, const TAccidentalEntry& y) { return x.nOrder < y.nOrder; });
    for (TAccidentalEntry& entry : m_entries)
        entry.bPlaced = false;
    // Runs in sweep order, since FindMinOffset avoids only entries already marked as placed.
    for (TAccidentalEntry& entry : m_entries) {
        entry.nColumn = FindMinOffset(entry);
        entry.bPlaced = true;
    }
    for (CDurationChunk* pVoice : m_voices) {
        CStemChunk* pStem = LineSlotStemOf(pVoice);
        if (!pStem)
            continue;
        for (CNoteChunk* pNote : pStem->GetNotes()) {
            if (!pNote->HasAccidental())
                continue;
            for (const TAccidentalEntry& entry : m_entries) {
                if (entry.nStep == pNote->GetCode()) {
                    // Nothing to stand left of: the accidental takes the column before the head's.
                    const int nColumn = entry.nColumn == INT_MAX ? pNote->GetHeadColumn() : entry.nColumn;
                    // With limit 0 the first accidental gets column -1. If it is 2 wide, the next
                    // one overlapping it has limit -2 and gets column -3.
                    pNote->SetAccidentalColumn(nColumn - 1);
                    break;
                }
            }
        }
    }
}

// Takes the smallest left edge over all rows the accidental covers, from the voices and from the
// accidentals placed so far. It reads the shifts in the chunks, not the slots.
int CLineSlotTable::FindMinOffset(const TAccidentalEntry& entry) const
{
    int nResult = INT_MAX;
    for (int i = entry.nStep - entry.nBelow; i <= entry.nStep + entry.nAbove - 1; ++i) {
        for (CDurationChunk* pVoice : m_voices) {
            const int nBottom = LineSlotStep(pVoice->GetBottom());
            const int nTop = LineSlotStep(pVoice->GetTop());
            if (i < nBottom || i > nTop)
                continue;
            const CStemChunk* pStem = LineSlotStemOf(pVoice);
            if (!pStem) {
                nResult = std::min(nResult, pVoice->GetHorizontalShift());
                continue;
            }
            if (!pStem->IsDisplaced()) {
                nResult = std::min(nResult, pStem->GetHorizontalShift());
                continue;
            }
            // The stem line of a displaced stem is 4 columns right of its shift, so rows without a
            // head limit less than rows with one.
            nResult = std::min(nResult, pStem->GetHorizontalShift() + 4);
            for (const CNoteChunk* pNote : pStem->GetNotes()) {
                if (pNote->GetCode() == i)
                    nResult = std::min(nResult, pNote->GetHeadColumn());
            }
        }
        for (const TAccidentalEntry& placed : m_entries) {
            if (!placed.bPlaced || &placed == &entry)
                continue;
            // The lowest row of the placed entry is left out, which matches the sweep test:
            // entries that just fit under each other do not collide here.
            if (i < placed.nStep + placed.nAbove && placed.nStep - placed.nBelow < i)
                nResult = std::min(nResult, placed.nColumn - placed.nWidth);
        }
    }
    return nResult;
}

} // namespace qm
