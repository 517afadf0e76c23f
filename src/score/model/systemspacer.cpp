/*
 * Spaces the events of one bar column so that those of equal time stand at the same place on all
 * its staves. Fit gathers one entry per time with the room needed on both sides, turns the entries
 * into positions and moves the chunks there, widening the bar in between if it is too full and may
 * grow. The steps share the sorted entries and the room found missing, so positions can be
 * computed only after collecting, and applied only after a successful computation. The column and
 * manager methods at the end recalculate the measure times and then run this for one, all or the
 * selected columns.
 */
#include "score/model/systemspacer.h"

#include "framework/io/zavformat.h"
#include "score/model/measure.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

const DWORD kSpacerTextTag = MakeZAVTag("text");

// Texts and the start and end parts of spanners keep their places: they are anchored elsewhere.
bool SpacerKeepsPlace(DWORD tag)
{
    static const DWORD kKept[] = { kSpacerTextTag, MakeZAVTag("acc["), MakeZAVTag("acc]"), MakeZAVTag("al8["),
        MakeZAVTag("al8]"), MakeZAVTag("cre["), MakeZAVTag("cre]"), MakeZAVTag("dyn["), MakeZAVTag("dyn]"),
        MakeZAVTag("slu["), MakeZAVTag("slu]"), MakeZAVTag("tri["), MakeZAVTag("tri]"), MakeZAVTag("tup["),
        MakeZAVTag("tup]") };
    return std::find(std::begin(kKept), std::end(kKept), tag) != std::end(kKept);
}

CVerticalEventChunk* SpacerEvent(CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == CVerticalEventChunk::TAG ? dynamic_cast<CVerticalEventChunk*>(pChunk)
                                                        : nullptr;
}

bool SpacerIsInnerClef(const CMeasureChunk* pChunk)
{
    // A clef at position 0 opens the bar: it gets no room of its own and is not moved. Clefs
    // further in are placed in front of the event that follows them.
    return pChunk->GetTag() == CClefChunk::TAG && pChunk->GetPosition() != 0;
}

// The event's time less the time grace notes moved it by: events of one key line up.
int SpacerKey(const CVerticalEventChunk* pEvent)
{
    // An event starting at 500 that grace notes moved by 20 has key 480 and so shares an entry
    // with an unshifted event starting at 480 on another staff.
    return pEvent->GetStartTime() - pEvent->GetGraceShift();
}

// u × quarters / 4: the room of an extent given in quarter head widths.
std::int64_t SpacerQuarters(std::int64_t u, int nQuarters)
{
    // With a head width of 1000, an extent of 6 quarters gives 1500. The product is formed in 64
    // bits and the division comes last, so fractions of a head are not lost early.
    return u * nQuarters / 4;
}

int SpacerClamp(std::int64_t n)
{
    return int(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
}

} // namespace

// The row limit is inclusive and is cut to the column's last row. A null column gives -1 as the
// last row, and Fit returns before using it.
CSystemSpacer::CSystemSpacer(
    CSystem* pColumn, CEditTransaction* pTransaction, bool bMayWiden, int nFirstRow, int nRowLimit)
    : m_nFirstRow(nFirstRow)
    , m_nLastRow(std::min(pColumn ? pColumn->GetMeasureCount() - 1 : -1, nRowLimit))
    , m_bMayWiden(bMayWiden)
    , m_pColumn(pColumn)
    , m_pTransaction(pTransaction)
{
}

CMeasure* CSystemSpacer::HandledMeasure(int nRow) const
{
    // Null for a missing measure as well as for one on an ossia staff. Collecting and applying
    // both go through here, so a measure that claimed no room is not moved either.
    CMeasure* pMeasure = m_pColumn->GetMeasure(nRow);
    return pMeasure && !pMeasure->IsOnOssiaStaff() ? pMeasure : nullptr;
}

bool CSystemSpacer::Fit()
{
    if (!m_pColumn)
        return false;
    Collect();
    if (ComputePositions()) {
        Apply();
        return true;
    }
    // Zero means that the computation failed for want of a duration and not of room, so widening
    // would not help.
    if (m_nNeededRoom == 0)
        return false;
    // A bar that may not widen is still spaced at its width while its fixed room fits: the second
    // fit no longer asks for a quarter of the bar free.
    if (m_bMayWiden) {
        // Dividing by 2 to the 15th turns the needed room into a factor of the width, and a
        // quarter is added on top. A needed room of 40960 gives 1.25 * 1.25 = 1.5625, so a width
        // of 200 becomes 312.5, rounded up to 313. The lower bound of FULL_BAR covers a bar whose
        // fixed room fits but leaves too little free.
        m_nNeededRoom = std::max(m_nNeededRoom, FULL_BAR);
        const double dWidth
            = std::ceil(std::ldexp(double(m_nNeededRoom), -15) * 1.25 * m_pColumn->GetWidth());
        // The double is limited before the conversion, since converting one outside the integer's
        // range is undefined.
        m_pColumn->Resize(m_pTransaction, SpacerClamp(std::int64_t(std::min(dWidth, double(INT_MAX)))));
        // Head widths are measured in units of the bar, so rooms gathered at the old width no
        // longer hold after the resize.
        Collect();
    }
    if (!ComputePositions())
        return false;
    Apply();
    return true;
}

void CSystemSpacer::Collect()
{
    // Fit may collect twice, and entries left from the first time would keep their larger rooms
    // through the maximum in AddEvent.
    m_entries.clear();
    for (int r = std::max(m_nFirstRow, 0); r <= m_nLastRow; ++r) {
        if (CMeasure* pMeasure = HandledMeasure(r))
            CollectMeasure(pMeasure, r);
    }
}

void CSystemSpacer::CollectMeasure(CMeasure* pMeasure, int nRow)
{
    const std::int64_t u = pMeasure->GetHeadWidthInBar();
    const std::vector<CMeasureChunk*>& chunks = pMeasure->GetChunks();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const CVerticalEventChunk* pEvent = SpacerEvent(chunks[i]);
        if (!pEvent || pEvent->IsGrace())
            continue;
        std::int64_t nLeft = SpacerQuarters(u, pEvent->GetAccidentalWidth());
        // Grace notes and clefs up to the next main event stand in front of it.
        for (std::size_t j = i + 1; j < chunks.size(); ++j) {
            const CVerticalEventChunk* pNext = SpacerEvent(chunks[j]);
            if (pNext && !pNext->IsGrace())
                break;
            if (pNext)
                nLeft += SpacerQuarters(u, pNext->GetAccidentalWidth())
                    + SpacerQuarters(u, pNext->GetVoicesWidth());
            else if (SpacerIsInnerClef(chunks[j]))
                nLeft += 3 * u;
        }
        const int nKey = SpacerKey(pEvent);
        // An event at the start of the bar gets two more head widths to stand clear of the
        // barline. With a head width of 1000 and an accidental 4 quarters wide, its left room is
        // 1000 + 2000 = 3000.
        if (nKey == 0)
            nLeft += 2 * u;
        std::int64_t nRight = SpacerQuarters(u, pEvent->GetVoicesWidth());
        // One more head width separates the event from the closing barline, provided it is the
        // last chunk in the measure's list.
        if (i + 1 == chunks.size())
            nRight += u;
        AddEvent(nKey, SpacerClamp(nLeft), SpacerClamp(nRight), nRow, pEvent->GetPosition());
    }
}

// Staves lie above each other, so the rooms of a shared key are combined by maximum and not added:
// 3000 left and 1000 right on one staff with 500 and 1500 on another make 3000 and 1500. The old
// position is kept per row, because PlaceOtherChunks needs to know where that row's own events
// stood.
void CSystemSpacer::AddEvent(int nKey, int nLeftRoom, int nRightRoom, int nRow, int nOldPosition)
{
    const std::size_t nRows = std::size_t(std::max(m_nLastRow + 1, nRow + 1));
    for (CSpacingEntry& entry : m_entries) {
        if (entry.nKey != nKey)
            continue;
        entry.nLeftRoom = std::max(entry.nLeftRoom, nLeftRoom);
        entry.nRightRoom = std::max(entry.nRightRoom, nRightRoom);
        if (entry.oldPositions.size() < nRows)
            entry.oldPositions.resize(nRows, CSpacingEntry::NO_POSITION);
        // The first event of a key on a row keeps its old place.
        if (entry.oldPositions[std::size_t(nRow)] == CSpacingEntry::NO_POSITION)
            entry.oldPositions[std::size_t(nRow)] = nOldPosition;
        return;
    }
    CSpacingEntry entry;
    entry.nKey = nKey;
    entry.nLeftRoom = nLeftRoom;
    entry.nRightRoom = nRightRoom;
    entry.oldPositions.assign(nRows, CSpacingEntry::NO_POSITION);
    entry.oldPositions[std::size_t(nRow)] = nOldPosition;
    m_entries.push_back(std::move(entry));
    // ComputePositions takes differences between neighbouring keys and PlaceOtherChunks stops at
    // the first later event, so both depend on ascending keys.
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const CSpacingEntry& a, const CSpacingEntry& b) { return a.nKey < b.nKey; });
}

bool CSystemSpacer::ComputePositions()
{
    std::int64_t nFixed = 0;
    for (const CSpacingEntry& entry : m_entries)
        nFixed += std::int64_t(entry.nLeftRoom) + entry.nRightRoom;
    m_pColumn->UpdateContentLength();
    std::int64_t nDuration = m_pColumn->GetContentLength();
    // A bar of full length is spaced over at least the time its signature asks for, so a bar not
    // yet filled keeps open space after its last event.
    if (m_pColumn->IsFullLength()) {
        if (const CTimeSignatureChunk* pTime = m_pColumn->GetTimeSignature())
            nDuration = std::max<std::int64_t>(nDuration, pTime->GetBarLength());
    }
    // Returns without touching m_nNeededRoom, which is how Fit tells this case from a lack of
    // room. It also keeps the division below from meeting a zero duration.
    if (nDuration <= 0)
        return false;
    const std::int64_t nFree = FULL_BAR - nFixed;
    // The demand for MIN_FREE_ROOM applies while no attempt has failed for lack of room;
    // afterwards m_nNeededRoom is set and the fixed room merely has to fit.
    if (nFree < 0 || (m_nNeededRoom == 0 && nFree < MIN_FREE_ROOM)) {
        m_nNeededRoom = SpacerClamp(nFixed);
        return false;
    }
    // Free room is shared out in proportion to time, fixed room is added as it is. With 24000
    // free, a duration of 960 and two entries at 0 and 480 with rooms 2000 and 1000, the first
    // stands at 2000 and ends at 3000; the second gets 12000 more and stands at 15000 + 2000 =
    // 17000.
    double t = 0;
    std::int64_t nPreviousKey = 0;
    for (CSpacingEntry& entry : m_entries) {
        t += double(entry.nKey - nPreviousKey) * double(nFree) / double(nDuration);
        entry.nPosition = SpacerClamp(std::int64_t(std::trunc(t + entry.nLeftRoom)));
        t += double(entry.nLeftRoom) + entry.nRightRoom;
        nPreviousKey = entry.nKey;
    }
    return true;
}

const CSpacingEntry* CSystemSpacer::FindEntry(int nKey) const
{
    for (const CSpacingEntry& entry : m_entries) {
        if (entry.nKey == nKey)
            return &entry;
    }
    return nullptr;
}

// Returns whether the chunk really changed its place, which decides if Apply goes another round. A
// refused position is replaced by the one the chunk proposes, and a proposal equal to the current
// place counts as no move.
bool CSystemSpacer::MoveChunk(CMeasureChunk* pChunk, int nPosition)
{
    const int nCurrent = pChunk->GetPosition();
    int nAdjusted = nPosition;
    if (!pChunk->ValidatePosition(nPosition, &nAdjusted)) {
        if (nAdjusted == nCurrent)
            return false;
        nPosition = nAdjusted;
    }
    // Only a spanner end may lie on the bar's end: a proposal just past one there would put an event
    // on the barline itself.
    if (!pChunk->IsLongChunkEnd())
        nPosition = std::clamp(nPosition, 0, FULL_BAR - 1);
    if (nPosition == nCurrent)
        return false;
    pChunk->SetPosition(m_pTransaction, nPosition);
    // The place is read back because the chunk has the last word on it; reporting the intended
    // move instead could keep the rounds going for nothing.
    return pChunk->GetPosition() != nCurrent;
}

void CSystemSpacer::Apply()
{
    for (int r = std::max(m_nFirstRow, 0); r <= m_nLastRow; ++r) {
        CMeasure* pMeasure = HandledMeasure(r);
        if (!pMeasure)
            continue;
        // Validation may propose places that undo each other: the rounds are capped.
        const int nMaxRounds = 4 * int(pMeasure->GetChunks().size()) + 8;
        for (int nRound = 0; nRound < nMaxRounds; ++nRound) {
            bool bMoved = false;
            // A fresh copy is taken each round, since moving chunks may reorder the measure's own
            // list under the loop.
            const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
            for (CMeasureChunk* pChunk : chunks) {
                const CVerticalEventChunk* pEvent = SpacerEvent(pChunk);
                if (!pEvent || pEvent->IsGrace())
                    continue;
                const CSpacingEntry* pEntry = FindEntry(SpacerKey(pEvent));
                if (pEntry && pEntry->nPosition != pChunk->GetPosition())
                    bMoved |= MoveChunk(pChunk, pEntry->nPosition);
            }
            // Grace notes and inner clefs take their places from the main events, so they follow
            // them in each round.
            bMoved |= PlaceGraceEventsAndClefs(pMeasure, r);
            if (!bMoved)
                break;
        }
        // The remaining chunks are moved once, after the rounds. They are scaled from the old
        // event places to the new ones, and a second pass would scale the already moved place
        // again.
        PlaceOtherChunks(pMeasure, r);
        // A lone whole rest stands in the middle of the bar.
        CVerticalEventChunk* pLone = nullptr;
        int nEvents = 0;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (CVerticalEventChunk* pEvent = SpacerEvent(pChunk)) {
                pLone = pEvent;
                ++nEvents;
            }
        }
        // Grace events count here too, so a rest accompanied by one is not centred. The rest's
        // voice can be any of the four, hence the search for the first one present.
        if (nEvents == 1 && pLone->CountVoices(false) == 1) {
            const CDurationChunk* pVoice = nullptr;
            for (int v = 0; v < 4 && !pVoice; ++v)
                pVoice = pLone->GetVoice(v);
            if (pVoice && pVoice->IsRest() && pVoice->GetDurationCode() == WHOLE_REST_CODE
                && pLone->GetPosition() != FULL_BAR / 2)
                pLone->SetPosition(m_pTransaction, FULL_BAR / 2);
        }
    }
}

bool CSystemSpacer::PlaceGraceEventsAndClefs(CMeasure* pMeasure, int /*nRow*/)
{
    bool bMoved = false;
    const std::int64_t u = pMeasure->GetHeadWidthInBar();
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    for (CMeasureChunk* pChunk : chunks) {
        if (const CVerticalEventChunk* pEvent = SpacerEvent(pChunk)) {
            if (!pEvent->IsGrace())
                continue;
            // Positions only compare within the measure.
            if (const CVerticalEventChunk* pNext = pEvent->GetNext(true, false))
                bMoved |= MoveChunk(pChunk, pNext->GetPosition() - 1);
            else if (const CVerticalEventChunk* pPrevious = pEvent->GetPrevious(true, false))
                bMoved |= MoveChunk(pChunk, pPrevious->GetPosition() + 1);
        } else if (SpacerIsInnerClef(pChunk)) {
            // The clef stays between the main events around it in the list. Their entries are
            // found through the events, not by comparing the clef's place with the old places:
            // once the clef has moved, that comparison would carry it past the next event.
            std::int64_t a0 = 0;
            // Without a main event on one side, the bar's start or end stands in for it.
            std::int64_t a1 = FULL_BAR;
            const auto it = std::find(chunks.begin(), chunks.end(), pChunk);
            for (auto before = it; before != chunks.begin();) {
                const CVerticalEventChunk* pEvent = SpacerEvent(*--before);
                if (pEvent && !pEvent->IsGrace()) {
                    if (const CSpacingEntry* pEntry = FindEntry(SpacerKey(pEvent)))
                        a0 = pEntry->nPosition;
                    break;
                }
            }
            for (auto after = it + 1; after != chunks.end(); ++after) {
                const CVerticalEventChunk* pEvent = SpacerEvent(*after);
                if (pEvent && !pEvent->IsGrace()) {
                    if (const CSpacingEntry* pEntry = FindEntry(SpacerKey(pEvent)))
                        a1 = pEntry->nPosition;
                    break;
                }
            }
            // The clef aims at two head widths before the next event but stays at least one unit
            // behind the previous one. With a head width of 1000 and events at 4000 and 9000 it
            // goes to 7000; with the second event at 5000 it goes to 4001.
            bMoved |= MoveChunk(pChunk, SpacerClamp(std::max(a0 + 1, a1 - 2 * u)));
        }
    }
    return bMoved;
}

void CSystemSpacer::PlaceOtherChunks(CMeasure* pMeasure, int nRow)
{
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    for (CMeasureChunk* pChunk : chunks) {
        const DWORD tag = pChunk->GetTag();
        // Events and clefs were dealt with in the rounds, except for an opening clef, which stays
        // put.
        if (dynamic_cast<CVeBaseChunk*>(pChunk) || tag == CClefChunk::TAG || SpacerKeepsPlace(tag))
            continue;
        const std::int64_t p = pChunk->GetPosition();
        // The chunk is placed between the nearest events of its own row, with the bar's ends as
        // limits where there is none. Old and new places of the ends are equal, so a row without
        // events leaves its chunks where they are.
        std::int64_t o0 = 0, n0 = 0, o1 = FULL_BAR, n1 = FULL_BAR;
        for (const CSpacingEntry& entry : m_entries) {
            const int nOld = entry.oldPositions[std::size_t(nRow)];
            if (nOld == CSpacingEntry::NO_POSITION)
                continue;
            // An event standing exactly at the chunk's place becomes the upper limit, and the
            // chunk then lands exactly on that event's new place.
            if (nOld < p) {
                o0 = nOld;
                n0 = entry.nPosition;
            } else {
                o1 = nOld;
                n1 = entry.nPosition;
                break;
            }
        }
        // Two entries at one old place give no scale: the chunk stays.
        if (o1 == o0)
            continue;
        // Keeps the chunk's relative distance: between events that went from 1000 to 2000 and from
        // 3000 to 6000, a chunk at 2000 lay halfway and moves to 4000.
        const int nNew
            = SpacerClamp(std::int64_t(std::trunc(n0 + double(n1 - n0) * double(p - o0) / double(o1 - o0))));
        if (nNew != p)
            MoveChunk(pChunk, nNew);
    }
}

// --- The respacing entry points of the bar column and the system manager ---------------------------

void CSystem::RetimeAndRespace(CEditTransaction* pTransaction)
{
    // The times must be current before the spacer runs, because its keys are start times. A
    // nonzero PROP_KEEP_WIDTHS forbids widening, so an overfull bar then stays as it is.
    RecalcMeasureTimes();
    CSystemSpacer(this, pTransaction, GetDocumentInt(PROP_KEEP_WIDTHS, 0) == 0).Fit();
}

void CSystem::MeasureFonts(const CDC& dc)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->MeasureTexts(dc);
    }
}

void CSystemManager::RespaceAll(CEditTransaction* pTransaction)
{
    // This walks the live list and not a copy, so respacing a column must not add or remove
    // columns.
    for (CSystem* pSystem : m_systems)
        pSystem->RetimeAndRespace(pTransaction);
}

bool CSystemManager::RespaceSelected(CEditTransaction* pTransaction)
{
    bool bAny = false;
    for (CSystem* pSystem : m_systems) {
        bool bSelected = false;
        // One marked measure is enough to respace the whole column, since its staves share their
        // positions. The result tells whether a selected column was found, even if nothing in it
        // moved.
        for (int r = 0; r < pSystem->GetMeasureCount() && !bSelected; ++r) {
            const CMeasure* pMeasure = pSystem->GetMeasure(r);
            // The view marks the measures of a selection as selected whole.
            bSelected = pMeasure && (pMeasure->IsSelected() || pMeasure->IsWholeSelected());
        }
        if (!bSelected)
            continue;
        pSystem->RetimeAndRespace(pTransaction);
        bAny = true;
    }
    return bAny;
}

void CSystemManager::MeasureTextExtents(const CDC& dc)
{
    for (CSystem* pSystem : m_systems)
        pSystem->MeasureFonts(dc);
}

} // namespace qm
