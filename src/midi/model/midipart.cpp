/*
 * Keeps the tracks of one MIDI part in a vector and its systems, the bar columns, in a doubly
 * linked chain, and holds the two in step. Each system has one slot per track at that track's
 * index, so inserting or removing a track touches every system, while a new or removed system
 * touches the tracks' measures. These structural changes first call StopForEdit, then relink, then
 * renumber and recompute start times. Time lookups and conversions walk the chain and rely on
 * ascending start times and on bar counts, since one system can stand for a rest of several bars.
 * Undoable growth goes through the score's columns or CMidiSystem::InsertUndoable, the rest
 * changes the chain directly.
 */
#include "midi/model/midipart.h"

#include "editing/edittransaction.h"
#include "framework/core/cachedcast.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midiiterator.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/playorder.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace qm {

CMidiPart::CMidiPart(int nId, CMidi* pMidi)
    : CMidiRangeSelectionObject(nId)
    , m_pMidi(pMidi)
{
}

CMidiPart::~CMidiPart()
{
    // The drum track is also an element of m_tracks, so the pointer is only dropped here and the
    // loop below deletes the track once.
    m_pDrumTrack = nullptr;
    while (!m_tracks.empty()) {
        CMidiTrack* pTrack = m_tracks.back();
        delete pTrack;
        m_tracks.pop_back();
    }
    // Steps the tail back before deleting, because the link to the previous system lives in the
    // system being deleted.
    while (CMidiSystem* pSystem = m_pLastSystem) {
        m_pLastSystem = pSystem->m_pPrev;
        delete pSystem;
    }
    m_pFirstSystem = nullptr;
}

CPart* CMidiPart::GetScorePart() const
{
    return CachedCast<CPart>(GetScoreObject());
}

// Does nothing unless the part has both a CMidi with a score and a score part bound to it.
void CMidiPart::ReformatScorePart()
{
    CScore* pScore = m_pMidi ? m_pMidi->GetScore() : nullptr;
    if (CPart* pScorePart = pScore ? GetScorePart() : nullptr)
        pScore->ReformatTwice(pScorePart);
}

void CMidiPart::Reformat()
{
    if (CPart* pScorePart = GetScorePart())
        pScorePart->Reformat();
}

// The number shown is the zero-based index plus 1. A bound score part's name replaces m_strName,
// even when that name is empty and only the number is left to show.
CString CMidiPart::GetTitle(bool bShort) const
{
    const CPart* pScorePart = GetScorePart();
    const CString strName = pScorePart ? pScorePart->GetName() : m_strName;
    const unsigned nNumber = unsigned(m_nIndex + 1);
    CString text;
    if (bShort)
        strName.IsEmpty() ? text.Format(kNumberTitleId, nNumber)
                          : text.Format(kNumberAndNameTitleId, nNumber, strName.GetString());
    else
        strName.IsEmpty() ? text.Format(kScorePartTitleId, nNumber)
                          : text.Format(kScorePartAndNameTitleId, nNumber, strName.GetString());
    return text;
}

// Tracks go before systems, so each removed track takes its slots along and RemoveSystem meets no
// measures of theirs. Removing from the back leaves no later track to renumber. The part ends with
// one fresh track at index 0.
void CMidiPart::Reset()
{
    StopForEdit();
    m_pDrumTrack = nullptr;
    while (!m_tracks.empty())
        RemoveTrack(m_tracks.back(), true);
    while (m_pLastSystem)
        RemoveSystem(m_pLastSystem, true);
    auto* pTrack = new CMidiTrack(m_pMidi ? m_pMidi->NextObjectId() : 0, this, true);
    InsertTrack(0, pTrack);
}

// Leaving out the first track never takes the count below 0.
int CMidiPart::GetTrackCount(bool bWithoutFirst) const
{
    const int nCount = int(m_tracks.size());
    return bWithoutFirst && nCount > 0 ? nCount - 1 : nCount;
}

int CMidiPart::GetTrackIndex(const CMidiTrack* pTrack) const
{
    const auto it = std::find(m_tracks.begin(), m_tracks.end(), pTrack);
    return it == m_tracks.end() ? -1 : int(it - m_tracks.begin());
}

CMidiTrack* CMidiPart::FindTrack(int nId) const
{
    for (CMidiTrack* pTrack : m_tracks) {
        if (pTrack->GetObjectId() == nId)
            return pTrack;
    }
    return nullptr;
}

// First track numbers run on through all parts of the CMidi, so a change in one part shifts the
// parts behind it. Parts with 3, 2 and 4 tracks start at 0, 3 and 5.
void CMidiPart::RecomputeTrackNumbers() const
{
    if (!m_pMidi) {
        return;
    }
    int nNumber = 0;
    for (int i = 0; i < m_pMidi->GetPartCount(); ++i) {
        CMidiPart* pPart = m_pMidi->GetPart(i);
        pPart->m_nFirstTrackNumber = nNumber;
        nNumber += pPart->GetTrackCount();
    }
}

// Takes over the track and clamps the index to 0..track count, so a too large index appends. The
// track's measures are dealt out to the systems from the first one on. A track with 5 measures in
// a part of 3 systems fills those 3 and has 2 more appended.
bool CMidiPart::InsertTrack(int nIndex, CMidiTrack* pTrack)
{
    StopForEdit();
    nIndex = std::clamp(nIndex, 0, GetTrackCount());
    m_tracks.insert(m_tracks.begin() + nIndex, pTrack);
    pTrack->m_pPart = this;
    // Every track from the insertion point on has moved one place, and its index must equal its
    // slot number in the systems.
    for (int i = nIndex; i < GetTrackCount(); ++i)
        m_tracks[size_t(i)]->m_nIndex = i;
    RecomputeTrackNumbers();
    CMidiMeasure* pMeasure = pTrack->GetFirstMeasure();
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->m_pNext) {
        pSystem->InsertSlot(nIndex);
        if (pMeasure) {
            pSystem->SetSlot(nIndex, pMeasure);
            pMeasure = pMeasure->GetNext();
        }
    }
    // Passing false keeps InsertSystem from making a new measure for every track; the track brings
    // its own measure for the slot.
    for (; pMeasure; pMeasure = pMeasure->GetNext()) {
        CMidiSystem* pSystem = InsertSystem(m_pMidi ? m_pMidi->NextObjectId() : 0, m_nSystemCount, false);
        pSystem->SetSlot(nIndex, pMeasure);
    }
    // The first track does not receive the part's styles here.
    if (!pTrack->IsFirstTrack())
        pTrack->m_styles.CopyStyles(m_styles);
    if (m_pMidi) {
        IMidiServices* pServices = GetMidiServices();
        if (CMidiSequencer* pSequencer = m_pMidi->FindSequencer(); pSequencer && pServices)
            pServices->OnTrackAdded(*pSequencer, *pTrack);
        CMidiTrackInsertHint hint(pTrack);
        m_pMidi->UpdateMidiViews(MIDI_HINT_TRACK_INSERTED, &hint);
    }
    return true;
}

// Views hear of the removal twice: once while the track still has its place and slots, and again
// when it is out of both. A track that is not in this part is ignored. With bDelete false the
// track survives with index -1 and the caller must keep hold of it.
void CMidiPart::RemoveTrack(CMidiTrack* pTrack, bool bDelete)
{
    const int nIndex = GetTrackIndex(pTrack);
    if (nIndex < 0)
        return;
    StopForEdit();
    CMidiTrackRemoveHint before(MIDI_HINT_TRACK_REMOVING, pTrack, pTrack->GetObjectId());
    if (m_pMidi)
        m_pMidi->UpdateMidiViews(MIDI_HINT_TRACK_REMOVING, &before);
    IMidiServices* pServices = GetMidiServices();
    if (CMidiSequencer* pSequencer = m_pMidi ? m_pMidi->FindSequencer() : nullptr; pSequencer && pServices)
        pServices->OnTrackRemoved(*pSequencer, *pTrack);
    if (m_pDrumTrack == pTrack)
        m_pDrumTrack = nullptr;
    // The render queue holds measures by pointer, so they must leave it before the track can be
    // deleted.
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
        m_renderQueue.Remove(pMeasure);
    m_tracks.erase(m_tracks.begin() + nIndex);
    for (int i = nIndex; i < GetTrackCount(); ++i)
        m_tracks[size_t(i)]->m_nIndex = i;
    RecomputeTrackNumbers();
    // nIndex is still the removed track's old index, which is the slot to take out of each system.
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->m_pNext)
        pSystem->RemoveSlot(nIndex);
    CMidiTrackRemoveHint after(MIDI_HINT_TRACK_REMOVED, pTrack, pTrack->GetObjectId());
    if (m_pMidi)
        m_pMidi->UpdateMidiViews(MIDI_HINT_TRACK_REMOVED, &after);
    if (bDelete) {
        // Its measures no longer sit in any slot.
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            pMeasure->m_pSystem = nullptr;
        delete pTrack;
    } else {
        pTrack->m_nIndex = -1;
    }
}

// Without a score part, every track but the first can go. With one, the drum track is refused and
// any other track needs more than one main staff in the score, so the last staff's track stays.
bool CMidiPart::CanDeleteTrack(const CMidiTrack* pTrack) const
{
    const CPart* pScorePart = GetScorePart();
    if (!pScorePart)
        return pTrack && !pTrack->IsFirstTrack();
    if (pTrack == m_pDrumTrack)
        return false;
    const CSystemManager* pManager = pScorePart->GetSystemManager();
    return pManager && pManager->GetMainStaffCount() > 1;
}

// Made on first use and then kept; each call regenerates its content from the current systems, so
// the caller gets an up-to-date track. The call can therefore change the part, including its track
// count.
CMidiTrack* CMidiPart::GetDrumTrack()
{
    if (m_pDrumTrack) {
        m_pDrumTrack->RegenerateDrumTrack(m_pFirstSystem);
        return m_pDrumTrack;
    }
    auto* pTrack = new CMidiTrack(m_pMidi ? m_pMidi->NextObjectId() : 0, this, false);
    pTrack->SetName("Automatic drum track");
    pTrack->SetEditable(false);
    // The track has to be in the part before its styles are stripped, because InsertTrack copies
    // the part's styles into a track it adds.
    AppendTrack(pTrack);
    // The drum track plays its patterns as they are: no styles.
    pTrack->m_styles.RemoveAllStyles();
    // One empty measure per existing system, so the regeneration below finds a measure in each of
    // them.
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->m_pNext)
        pTrack->AppendMeasure(new CMidiMeasure(m_pMidi ? m_pMidi->NextObjectId() : 0), pSystem);
    m_pDrumTrack = pTrack;
    pTrack->RegenerateDrumTrack(m_pFirstSystem);
    return pTrack;
}

// Walks the chain, so the cost grows with the index. A negative index or one past the end gives
// null.
CMidiSystem* CMidiPart::GetSystem(int nIndex) const
{
    if (nIndex < 0)
        return nullptr;
    CMidiSystem* pSystem = m_pFirstSystem;
    while (pSystem && nIndex-- > 0)
        pSystem = pSystem->m_pNext;
    return pSystem;
}

CMidiSystem* CMidiPart::FindSystem(int nId) const
{
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->m_pNext) {
        if (pSystem->GetObjectId() == nId)
            return pSystem;
    }
    return nullptr;
}

int CMidiPart::GetSystemIndex(const CMidiSystem* pSystem) const
{
    return pSystem && pSystem->GetPart() == this ? pSystem->GetIndex() : -1;
}

// Counts bars, not systems: systems of 1, 4 and 1 bars start at bars 0, 1 and 5. Null or a system
// of another part gives -1.
int CMidiPart::GetFirstMeasureNumber(const CMidiSystem* pSystem) const
{
    if (!pSystem || pSystem->GetPart() != this)
        return -1;
    int nNumber = 0;
    for (CMidiSystem* p = m_pFirstSystem; p && p != pSystem; p = p->m_pNext)
        nNumber += p->GetBarCount();
    return nNumber;
}

// Counted from 1, and 0 for a part without systems. If the last system is a rest of several bars,
// this is the number of its first bar.
int CMidiPart::GetLastSystemBarNumber() const
{
    return m_pLastSystem ? GetFirstMeasureNumber(m_pLastSystem) + 1 : 0;
}

// Bulk builds nest by count. Only the outermost end updates the end-of-track events, and a call
// without an open build is ignored.
void CMidiPart::EndBulkBuild()
{
    if (m_nBulkBuild == 0 || --m_nBulkBuild > 0)
        return;
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->UpdateEndOfTrackEvent();
}

// Finds the last system that starts at or before the tick. With bEndInclusive a tick on a bar line
// belongs to the bar it ends: with starts 0 and 1920, tick 1920 gives the second system, or the
// first when inclusive. A tick past the end gives the last system, and an empty part gives null.
CMidiSystem* CMidiPart::FindSystemAt(long long tick, bool bEndInclusive) const
{
    CMidiSystem* pFound = m_pFirstSystem;
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->m_pNext) {
        const long long start = pSystem->GetStartTime();
        if (bEndInclusive ? start < tick : start <= tick)
            pFound = pSystem;
        else
            break;
    }
    return pFound;
}

// Searches outward from pFrom instead of from the head of the chain, which is cheap when the tick
// lies near it. A null pFrom starts at the first system.
CMidiSystem* CMidiPart::FindSystemNear(CMidiSystem* pFrom, long long tick, bool bEndInclusive) const
{
    CMidiSystem* pSystem = pFrom ? pFrom : m_pFirstSystem;
    if (!pSystem)
        return nullptr;
    if (tick < pSystem->GetStartTime()) {
        while (pSystem->m_pPrev && pSystem->m_pPrev->GetEndTime() > tick)
            pSystem = pSystem->m_pPrev;
        return pSystem;
    }
    while (pSystem->m_pNext
        && (bEndInclusive ? pSystem->m_pNext->GetStartTime() < tick
                          : pSystem->m_pNext->GetStartTime() <= tick))
        pSystem = pSystem->m_pNext;
    return pSystem;
}

// Extends the part without a transaction, one bar at a time, until its last system holds the tick.
// Each appended system gets a measure in every track. A tick exactly at the end needs no further
// bar when bEndInclusive is set.
CMidiSystem* CMidiPart::GetOrAppendSystemAt(long long tick, bool bEndInclusive)
{
    auto holds = [&](const CMidiSystem* pSystem) {
        const long long end = pSystem->GetStartTime() + pSystem->GetLength();
        return bEndInclusive ? tick <= end : tick < end;
    };
    if (!m_pLastSystem)
        AppendSystem(true);
    // Every meter gives a bar of at least one tick, so the loop ends.
    while (!holds(m_pLastSystem) && m_pLastSystem->GetLength() > 0)
        AppendSystem(true);
    return FindSystemAt(tick, bEndInclusive);
}

// Tells beforehand whether reaching the tick by appending bars keeps the system count within
// kMaxBars. With the end at 7680 and bars of 1920, tick 9600 is the start of the second added bar:
// 1920 / 1920 + 1 = 2 more systems.
bool CMidiPart::WithinBarLimit(long long tick) const
{
    // With no system to take a meter from, a bar is reckoned as four quarters; 4LL makes the
    // product 64 bits wide.
    if (!m_pLastSystem)
        return m_pMidi && tick < 4LL * m_pMidi->GetDivision() * kMaxBars;
    const long long end = m_pLastSystem->GetStartTime() + m_pLastSystem->GetLength();
    if (tick < end)
        return true;
    const long long barLength = m_pLastSystem->GetMeasureLength();
    return barLength > 0 && m_nSystemCount + (tick - end) / barLength + 1 <= kMaxBars;
}

// Undoable counterpart of GetOrAppendSystemAt. When an insertion fails the loop stops, so the
// result can be the last existing system rather than one that reaches the tick, or null if the
// part is still empty.
CMidiSystem* CMidiPart::InsertSystemAt(CEditTransaction* pTransaction, long long tick, bool bEndInclusive)
{
    if (!m_pLastSystem)
        CMidiSystem::InsertUndoable(pTransaction, this, 0);
    while (m_pLastSystem && m_pLastSystem->GetLength() > 0
        && !(bEndInclusive ? tick <= m_pLastSystem->GetEndTime() : tick < m_pLastSystem->GetEndTime())) {
        if (!CMidiSystem::InsertUndoable(pTransaction, this, m_nSystemCount))
            break;
    }
    return FindSystemAt(tick, bEndInclusive);
}

// Splits a rest of several bars into nBars in the old system and the remainder in a new one
// directly behind it, which is returned. Splitting 5 bars at 2 leaves 2 and 3. It works through
// the score's columns, so it needs a bound score system, and nBars must lie between 1 and the bar
// count minus 1; otherwise null.
CMidiSystem* CMidiPart::SplitSystem(CEditTransaction* pTransaction, CMidiSystem* pSystem, int nBars)
{
    CSystem* pColumn = pSystem && pSystem->GetPart() == this ? pSystem->GetScoreSystem() : nullptr;
    CSystemManager* pManager = pColumn ? pColumn->GetSystemManager() : nullptr;
    const int nCount = pSystem ? pSystem->GetBarCount() : 0;
    if (!pManager || nBars < 1 || nBars >= nCount)
        return nullptr;
    CSystem* pNew = pManager->InsertSystemUndoable(pTransaction, pColumn->GetIndex() + 1, false);
    if (!pNew || !pNew->GetMidiSystem())
        return nullptr;
    // A single bar is an ordinary empty bar, not a rest of one bar.
    const auto restOf = [](int nBarsLeft) { return nBarsLeft > 1 ? nBarsLeft : 0; };
    pNew->SetMultiRest(pTransaction, restOf(nCount - nBars));
    pColumn->SetMultiRest(pTransaction, restOf(nBars));
    return pNew->GetMidiSystem();
}

// Makes room for an edit from tick over length: bars are added up to the end, and rests of several
// bars are cut so that each bar touched is a system of its own. For a rest of 8 bars of 1920, tick
// 3840 and length 1920, the cuts give rests of 2, 1 and 5 bars, and the single bar is returned. A
// negative length counts as 0; null means a negative tick or a failed step.
CMidiSystem* CMidiPart::PrepareRange(CEditTransaction* pTransaction, long long tick, long long length)
{
    if (tick < 0)
        return nullptr;
    const long long end = tick + std::max(0LL, length);
    CMidiSystem* pResult = InsertSystemAt(pTransaction, tick, false);
    if (!pResult)
        return nullptr;
    // The end is taken inclusively, so a range that stops on a bar line adds no bar behind it.
    if (end > tick)
        InsertSystemAt(pTransaction, end, true);
    // The first system is handled even for an empty range, where its start can equal the end. The
    // loop advances by itself because a split has to look at the new piece again.
    for (CMidiSystem* pSystem = pResult; pSystem && (pSystem == pResult || pSystem->GetStartTime() < end);) {
        if (!pSystem->IsMultiRest()) {
            pSystem = pSystem->GetNext();
            continue;
        }
        const long long bar = pSystem->GetMeasureLength();
        // A rest that covers one bar cannot be split, so only its rest mark is cleared.
        if (bar <= 0 || pSystem->GetBarCount() <= 1) {
            pSystem->ClearMultiRest(pTransaction);
            pSystem = pSystem->GetNext();
            continue;
        }
        // The bars before the range keep their rest.
        const long long from = std::max(tick, pSystem->GetStartTime());
        // Whole bars of this rest that lie before the range. The cap at the bar count minus 1
        // leaves at least one bar for the rear piece, as SplitSystem requires.
        const int nBefore
            = int(std::min<long long>((from - pSystem->GetStartTime()) / bar, pSystem->GetBarCount() - 1));
        if (nBefore > 0) {
            CMidiSystem* pRest = SplitSystem(pTransaction, pSystem, nBefore);
            if (!pRest)
                return nullptr;
            // The range begins in the rear piece, so the result moves there.
            if (pSystem == pResult)
                pResult = pRest;
            pSystem = pRest;
            continue;
        }
        // Each bar the range touches stands alone; the bars after the range keep their rest.
        CMidiSystem* pRest = SplitSystem(pTransaction, pSystem, 1);
        if (!pRest)
            return nullptr;
        pSystem = pRest;
    }
    return pResult;
}

// A negative index inserts at the front, one at or past the count appends. With bForAllTracks
// every track gets a new measure in the system; otherwise only the tracks without a staff in a
// bound part do. The part owns the system.
CMidiSystem* CMidiPart::InsertSystem(int nId, int nIndex, bool bForAllTracks)
{
    StopForEdit();
    auto* pSystem = new CMidiSystem(nId, this);
    // Appending needs no walk along the chain.
    CMidiSystem* pBefore = nIndex < 0 ? m_pFirstSystem
        : nIndex >= m_nSystemCount    ? nullptr
                                      : GetSystem(nIndex);
    pSystem->m_pNext = pBefore;
    pSystem->m_pPrev = pBefore ? pBefore->m_pPrev : m_pLastSystem;
    if (pSystem->m_pPrev)
        pSystem->m_pPrev->m_pNext = pSystem;
    else
        m_pFirstSystem = pSystem;
    if (pBefore)
        pBefore->m_pPrev = pSystem;
    else
        m_pLastSystem = pSystem;
    ++m_nSystemCount;
    // A new system continues the meter of the one before it.
    if (pSystem->m_pPrev)
        pSystem->m_meter = pSystem->m_pPrev->m_meter;
    // Needs the links and the meter set above, as a start time follows from the systems before it.
    pSystem->RecalcStartTimes();
    RenumberSystems(pSystem);
    const bool bBound = GetScorePart() != nullptr;
    for (CMidiTrack* pTrack : m_tracks) {
        // In a bound part a track without a staff has no score measure to match the new column, so
        // it gets its own here.
        if (bForAllTracks || (bBound && !pTrack->GetStaff())) {
            auto* pMeasure = new CMidiMeasure(m_pMidi ? m_pMidi->NextObjectId() : 0);
            // The track's measures before this system come before the new one: all of them when
            // the system is appended.
            int nBefore = pSystem->m_pNext ? 0 : pTrack->GetMeasureCount();
            // Runs only for an insertion inside the chain. Systems where the track has no measure
            // are not counted, so nBefore is a position in the track's own list and may be less
            // than the system index.
            for (CMidiSystem* p = m_pFirstSystem; pSystem->m_pNext && p && p != pSystem; p = p->m_pNext) {
                if (p->GetTrackMeasure(pTrack))
                    ++nBefore;
            }
            pTrack->InsertMeasure(nBefore, pMeasure, pSystem);
        }
    }
    return pSystem;
}

CMidiSystem* CMidiPart::AppendSystem(bool bForAllTracks)
{
    return InsertSystem(m_pMidi ? m_pMidi->NextObjectId() : 0, m_nSystemCount, bForAllTracks);
}

// Continues from the previous system's index, which must be right already. Null renumbers the
// whole chain from 0.
void CMidiPart::RenumberSystems(CMidiSystem* pFrom)
{
    int nIndex = pFrom && pFrom->m_pPrev ? pFrom->m_pPrev->m_nIndex + 1 : 0;
    for (CMidiSystem* pSystem = pFrom ? pFrom : m_pFirstSystem; pSystem; pSystem = pSystem->m_pNext)
        pSystem->m_nIndex = nIndex++;
}

// Removes and deletes the system; one of another part is ignored. With bAllTracks its measures go
// too. Without it, only measures with no score measure in a bound part go, and the others are
// detached and live on.
void CMidiPart::RemoveSystem(CMidiSystem* pSystem, bool bAllTracks)
{
    if (!pSystem || pSystem->GetPart() != this)
        return;
    StopForEdit();
    CMidiSystem* pNext = pSystem->m_pNext;
    if (pSystem->m_pPrev)
        pSystem->m_pPrev->m_pNext = pNext;
    else
        m_pFirstSystem = pNext;
    if (pNext)
        pNext->m_pPrev = pSystem->m_pPrev;
    else
        m_pLastSystem = pSystem->m_pPrev;
    pSystem->m_pNext = pSystem->m_pPrev = nullptr;
    --m_nSystemCount;
    // Only later systems change number and start time; removing the last one shifts nothing.
    if (pNext) {
        RenumberSystems(pNext);
        pNext->RecalcStartTimes();
    }
    const bool bBound = GetScorePart() != nullptr;
    for (int nSlot = 0; nSlot < pSystem->GetSlotCount(); ++nSlot) {
        CMidiMeasure* pMeasure = pSystem->GetMeasure(nSlot);
        if (!pMeasure)
            continue;
        if (bAllTracks || (bBound && !pMeasure->GetScoreMeasure())) {
            // A measure in a track has to leave through the track, which links it with its
            // neighbours. One without a track is deleted directly.
            if (CMidiTrack* pTrack = pMeasure->GetTrack())
                pTrack->UnlinkMeasure(pMeasure, false, true);
            else
                delete pMeasure;
        } else {
            // This measure outlives the system, so its back pointer must not refer to the deleted
            // object.
            pMeasure->m_pSystem = nullptr;
        }
    }
    delete pSystem;
}

long long CMidiPart::GetEndTime() const
{
    return m_pLastSystem ? m_pLastSystem->GetStartTime() + m_pLastSystem->GetLength() : 0;
}

// Results count from 0. A tick past the end goes on counting in bars of the last system. With two
// systems of one 4/4 bar and beats of 480, tick 5000 passes one bar, leaves 3080 in the last
// system, adds 1 bar and gives bar 2, beat 2, tick 200.
void CMidiPart::TimeToMeasureBeatTick(long long tick, int& nMeasure, int& nBeat, int& nTick) const
{
    nMeasure = nBeat = nTick = 0;
    CMidiSystem* pSystem = m_pFirstSystem;
    if (!pSystem)
        return;
    while (tick >= pSystem->GetEndTime() && pSystem->m_pNext) {
        nMeasure += pSystem->GetBarCount();
        pSystem = pSystem->m_pNext;
    }
    long long remainder = tick - pSystem->GetStartTime();
    const long long barLength = pSystem->GetMeasureLength();
    if (barLength > 0 && remainder >= barLength) {
        nMeasure += int(remainder / barLength);
        remainder %= barLength;
    }
    const int nBeatLength = pSystem->GetBeatLength();
    // Avoids a division by zero: without a beat length the whole rest is returned as ticks, with
    // beat 0.
    if (nBeatLength == 0) {
        nTick = int(remainder);
        return;
    }
    nBeat = int(remainder / nBeatLength);
    nTick = int(remainder % nBeatLength);
}

// Inverse of TimeToMeasureBeatTick, with all parts counted from 0. Surplus beats carry into bars:
// in 4/4 with beats of 480, bar 1, beat 5, tick 10 becomes bar 2, beat 1 and gives 3840 + 480 + 10
// = 4330. Ticks are added without a carry. A negative part or a part without systems gives 0.
long long CMidiPart::MeasureBeatTickToTime(int nMeasure, int nBeat, int nTick) const
{
    if (nMeasure < 0 || nBeat < 0 || nTick < 0 || !m_pFirstSystem)
        return 0;
    long long total = 0;
    const CMidiSystem* pSystem = m_pFirstSystem;
    int nBarInSystem = 0;
    // Wide enough for a typed bar and beat that are both near the largest int.
    long long nRemaining = nMeasure;
    while (true) {
        // Checked again in each bar, since a beat that fits one meter may not fit the next: beat 3
        // exists in 4/4, but on reaching a 3/4 bar it turns into beat 0 of the bar after.
        const int nNumerator = pSystem->GetNumerator();
        if (nNumerator > 0 && nBeat >= nNumerator) {
            nRemaining += nBeat / nNumerator;
            nBeat %= nNumerator;
        }
        if (nRemaining == 0)
            break;
        // Every bar after the last system's has its length: a far bar costs no walk through them.
        if (!pSystem->m_pNext) {
            total += nRemaining * pSystem->GetMeasureLength();
            break;
        }
        total += pSystem->GetMeasureLength();
        --nRemaining;
        if (++nBarInSystem >= pSystem->GetBarCount() && pSystem->m_pNext) {
            pSystem = pSystem->m_pNext;
            nBarInSystem = 0;
        }
    }
    return total + static_cast<long long>(nBeat) * pSystem->GetBeatLength() + nTick;
}

// Only the value 1 selects ticks; any other value, or no services, means bar:beat:tick.
bool CMidiPart::UsesTimeFormatTicks() const
{
    const IMidiServices* pServices = GetMidiServices();
    return pServices && pServices->GetSettingInt(1282, 0) == 1;
}

// Takes parts counted from 0 but shows bar and beat from 1, with the tick from 0 padded to four
// digits: 0, 0, 0 reads "1:1:0000".
CString CMidiPart::FormatPosition(int nMeasure, int nBeat, int nTick) const
{
    CString text;
    if (UsesTimeFormatTicks())
        text.Format("%lld", MeasureBeatTickToTime(nMeasure, nBeat, nTick));
    else
        text.Format("%u:%u:%04u", unsigned(nMeasure + 1), unsigned(nBeat + 1), unsigned(nTick));
    return text;
}

CString CMidiPart::FormatTime(long long tick) const
{
    CString text;
    if (UsesTimeFormatTicks()) {
        text.Format("%lld", tick);
        return text;
    }
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    TimeToMeasureBeatTick(tick, nMeasure, nBeat, nTick);
    text.Format("%u:%u:%04u", unsigned(nMeasure + 1), unsigned(nBeat + 1), unsigned(nTick));
    return text;
}

// Reads what FormatTime writes, in whichever format is set, and gives -1 for text it cannot take.
long long CMidiPart::ParseTime(const CString& strText) const
{
    const char* psz = strText.GetString();
    if (UsesTimeFormatTicks()) {
        char* pEnd = nullptr;
        const long long value = std::strtoll(psz, &pEnd, 10);
        const bool bWhole = pEnd && pEnd != psz && *pEnd == '\0';
        // strtoll also returns 0 for text without a number, so a 0 counts only when the whole text
        // was read. A nonzero number is taken even with other text behind it.
        return value != 0 || bWhole ? value : -1;
    }
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    // Parts missing from the text stay 0. "2:1" is therefore bar 2, beat 1, tick 0, while "2"
    // alone is refused because its beat becomes -1 below.
    std::sscanf(psz, "%d:%d:%d", &nMeasure, &nBeat, &nTick);
    --nMeasure;
    --nBeat;
    if (nMeasure < 0 || nBeat < 0 || nTick < 0)
        return -1;
    return MeasureBeatTickToTime(nMeasure, nBeat, nTick);
}

// An event in a track is resolved from that track's program changes alone. For one without a
// track, the latest program change among all tracks counts, and on equal times the track with the
// lower index wins.
CMidiInstrument* CMidiPart::FindProgramChangeInstrument(
    const CMidiTrackEvent* pEvent, int nPort, int nChannel) const
{
    if (!pEvent)
        return nullptr;
    const long long tick = pEvent->GetAbsTime();
    if (CMidiTrack* pTrack = pEvent->GetTrack())
        return pTrack->FindProgramChangeInstrumentBefore(tick, nChannel, nPort);
    CMidiInstrument* pFound = nullptr;
    long long foundTick = -1;
    for (CMidiTrack* pTrack : m_tracks) {
        CMidiProgramChange* pProgram = pTrack->FindProgramChangeBefore(tick, nChannel, nPort);
        if (pProgram && pProgram->GetAbsTime() > foundTick) {
            foundTick = pProgram->GetAbsTime();
            pFound = pProgram->GetInstrument();
        }
    }
    return pFound;
}

// Goes through the events once and gives each the instrument of the last program change met for
// its port and channel. One from the event's own track comes first, then one from any track.
// Events met before any such program change keep their instrument.
void CMidiPart::ApplyProgramChanges(CEditTransaction* pTransaction)
{
    using TKey = std::pair<int, int>;
    std::map<TKey, CMidiInstrument*> partTable;
    std::map<const CMidiTrack*, std::map<TKey, CMidiInstrument*>> trackTables;
    std::set<const CMidiTrackEvent*> seen;
    CEditGroup group(pTransaction, kChangeMidiChannelGroup);
    CMidiFlatIterator iterator(true, *this, nullptr, false);
    while (iterator.MoveNext()) {
        auto* pEvent = CachedCast<CMidiEvent>(iterator.GetPosition().GetEvent());
        CMidiInstrument* pInstrument = pEvent ? pEvent->GetInstrument() : nullptr;
        // An event the iterator delivers more than once is handled the first time only.
        if (!pInstrument || !seen.insert(pEvent).second)
            continue;
        const TKey key { pInstrument->GetPort(), pInstrument->GetChannel() };
        std::map<TKey, CMidiInstrument*>& trackTable = trackTables[pEvent->GetTrack()];
        // Program changes feed both tables and are themselves left as they are.
        if (CachedCast<CMidiProgramChange>(pEvent)) {
            trackTable[key] = pInstrument;
            partTable[key] = pInstrument;
            continue;
        }
        auto found = trackTable.find(key);
        if (found == trackTable.end()) {
            found = partTable.find(key);
            if (found == partTable.end())
                continue;
        }
        // Events that already have the right instrument put nothing into the transaction.
        if (found->second != pInstrument)
            pEvent->ChangeInstrument(pTransaction, found->second);
    }
}

bool CMidiPart::HasRangeSelection() const
{
    return IsRangeSelected() || std::any_of(m_tracks.begin(), m_tracks.end(), [](const CMidiTrack* p) {
        return p->HasRangeSelection();
    });
}

void CMidiPart::SortAllEvents(int nTimeBase)
{
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->SortAllEvents(nTimeBase);
}

void CMidiPart::RenderAll()
{
    for (CMidiTrack* pTrack : m_tracks) {
        if (!pTrack->IsFirstTrack() && pTrack != m_pDrumTrack)
            pTrack->RenderAll();
    }
}

// The part's own list is what InsertTrack copies into tracks added later, so it has to change
// along with the present tracks.
void CMidiPart::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    m_styles.AddStyle(pStyle);
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->AddStyle(pStyle);
}

void CMidiPart::RemoveStyle(int nKind)
{
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->RemoveStyle(nKind);
    m_styles.RemoveStyle(nKind);
}

// System start times are recomputed before the tracks convert their events, so the tracks meet the
// new bar positions.
void CMidiPart::RetimeForDivision(int nOldDivision, int nNewDivision)
{
    if (m_pFirstSystem)
        m_pFirstSystem->RecalcStartTimes();
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->RetimeForDivision(nOldDivision, nNewDivision);
}

void CMidiPart::StopForEdit() const
{
    if (m_pMidi)
        m_pMidi->StopForEdit();
}

// Gives null without a score part and its system manager; otherwise the caller owns the order.
// With selected bars, repeats are not unfolded. Without a selection, the score part unfolds its
// repeats.
std::unique_ptr<CPlayOrder> CMidiPart::BuildPlayOrder() const
{
    CPart* pScorePart = GetScorePart();
    const CSystemManager* pManager = pScorePart ? pScorePart->GetSystemManager() : nullptr;
    if (!pManager)
        return nullptr;
    auto pOrder = std::make_unique<CPlayOrder>();
    // A selection of bars plays as it stands: its first run of selected columns, once each.
    int nIndex = 0;
    for (CSystem* pSystem = pManager->GetFirstSystem(); pSystem && nIndex < pManager->GetSystemCount();
         pSystem = pSystem->GetNext(), ++nIndex) {
        bool bSelected = false;
        // One wholly selected measure is enough to select the column.
        for (int r = 0; r < pSystem->GetMeasureCount() && !bSelected; ++r) {
            const CMeasure* pMeasure = pSystem->GetMeasure(r);
            bSelected = pMeasure && pMeasure->IsWholeSelected();
        }
        // Ends at the first gap after the run has begun: with columns 2, 3 and 5 selected, only 2
        // and 3 play.
        if (bSelected)
            pOrder->Append({ pManager->GetSystemIndex(pSystem), pSystem, 0 });
        else if (!pOrder->IsEmpty())
            break;
    }
    if (pOrder->IsEmpty())
        pScorePart->UnfoldRepeats(*pOrder);
    return pOrder;
}

// A start at or past the end of the part sets the part's own range to -1, -1, yet the part is
// still marked as range selected and the tracks receive the bounds as passed.
void CMidiPart::SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask)
{
    if (nStart >= GetEndTime())
        SetRange(-1, -1);
    else
        SetRange(nStart, nEnd);
    SetRangeSelected();
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->SetRangeSelection(nStart, nEnd, nChannelMask);
}

void CMidiPart::ForEachChild(const std::function<void(CMidiObject&)>& visit) const
{
    for (CMidiTrack* pTrack : m_tracks)
        visit(*pTrack);
}

} // namespace qm
