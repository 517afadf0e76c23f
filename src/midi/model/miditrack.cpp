/*
 * Keeps one track of a MIDI part as a doubly linked chain of measures, each of which also fills
 * the track's slot (m_nIndex) in a CMidiSystem, so a linked measure is reached both along the
 * track and through its bar. LinkMeasure and UnlinkMeasure change chain, slot and measure count
 * together. Events are walked across bar borders, and the moving methods turn absolute ticks into
 * a bar and an offset, splitting notes into tied segments at barlines. Use counts per instrument
 * decide which automatic program changes stand in the first measure. A track bound to a staff
 * takes its name and rendered content from the score.
 */
#include "midi/model/miditrack.h"

#include "editing/edittransaction.h"
#include "editing/midistructureoperations.h"
#include "framework/core/cachedcast.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midirenderqueue.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace qm {

CMidiTrack::CMidiTrack(int nId, CMidiPart* pPart, bool bFirstTrack)
    : CMidiRangeSelectionObject(nId)
    , m_pPart(pPart)
    , m_bFirstTrack(bFirstTrack)
{
}

// Each measure leaves the chain and its system before it is deleted, so neither m_pLast nor a
// system slot points at a deleted measure at any moment of the teardown.
CMidiTrack::~CMidiTrack()
{
    // Last to first, so that the first measure (with the automatic program changes) goes last.
    while (CMidiMeasure* pMeasure = m_pLast) {
        m_pLast = pMeasure->m_pPrev;
        if (m_pLast)
            m_pLast->m_pNext = nullptr;
        else
            m_pFirst = nullptr;
        --m_nMeasureCount;
        if (CMidiSystem* pSystem = pMeasure->m_pSystem) {
            // Every slot is searched instead of using m_nIndex, so the pointer is cleared whatever
            // slot the measure stands in.
            for (int nSlot = 0; nSlot < pSystem->GetSlotCount(); ++nSlot) {
                if (pSystem->GetMeasure(nSlot) == pMeasure)
                    pSystem->m_measures[size_t(nSlot)] = nullptr;
            }
        }
        delete pMeasure;
    }
    // The event can still exist here when no deleted measure took it along. The member is cleared
    // and the owner reset before the delete, so that the event does not report back to a track
    // that is being destroyed.
    if (CMidiMetaEvent* pEnd = m_pEndOfTrack) {
        m_pEndOfTrack = nullptr;
        static_cast<CMidiMetaEOT*>(pEnd)->SetOwnerTrack(nullptr);
        delete pEnd;
    }
}

CMidi* CMidiTrack::GetMidi() const
{
    return m_pPart ? m_pPart->GetMidi() : nullptr;
}

CStaff* CMidiTrack::GetStaff() const
{
    return CachedCast<CStaff>(GetScoreObject());
}

bool CMidiTrack::IsDrumTrack() const
{
    return m_pPart && m_pPart->GetAutoDrumTrack() == this;
}

// Track numbers run on through the part's first number: with a first number of 5, the track at
// index 2 has number 7. Without a part the bare index is returned.
int CMidiTrack::GetNumber() const
{
    return m_pPart ? m_pPart->GetFirstTrackNumber() + m_nIndex : m_nIndex;
}

// The staff's name wins over m_strName, which only counts while the track has no staff.
CString CMidiTrack::GetName() const
{
    if (const CStaff* pStaff = GetStaff())
        return pStaff->GetName();
    return m_strName;
}

// Stores the name even on a bound track, so it is still there if the staff goes. A staff that
// already has the name is not set again.
void CMidiTrack::SetName(const CString& strName)
{
    m_strName = strName;
    if (CStaff* pStaff = GetStaff(); pStaff && pStaff->GetName() != strName)
        pStaff->SetName(strName);
}

namespace {

CMidiMetaText* FirstTrackNameEvent(const CMidiTrack& track)
{
    for (CMidiTrackEvent* pEvent = track.GetNextEvent(nullptr); pEvent; pEvent = track.GetNextEvent(pEvent)) {
        if (pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == META_TRACK_NAME)
            return CachedCast<CMidiMetaText>(pEvent);
    }
    return nullptr;
}

} // namespace

// Takes the text of the first track name event. An unbound track without such an event ends up
// with an empty name.
void CMidiTrack::SyncNameFromEvents()
{
    const CMidiMetaText* pName = FirstTrackNameEvent(*this);
    // A bound track without a name event keeps its staff's name: the staff is not cleared.
    if (!pName && GetStaff())
        return;
    SetName(pName ? pName->GetText() : CString());
}

// Takes one of three ways: a bound track renames its staff, any other changes its first name
// event, which is inserted at tick 0 of the first measure if needed. Only when there is no event
// and none could be inserted is the name set directly, without the transaction.
void CMidiTrack::SetNameUndoable(CEditTransaction* pTransaction, const CString& strName)
{
    if (CStaff* pStaff = GetStaff()) {
        pStaff->ChangeNames(pTransaction, strName, strName);
        return;
    }
    CMidiMetaText* pName = FirstTrackNameEvent(*this);
    if (!pName) {
        CMidiTrackNameText model;
        CMidiMeasure* pFirst = GetFirstMeasure();
        pName = pFirst ? CachedCast<CMidiMetaText>(model.InsertCopy(pTransaction, pFirst, 0)) : nullptr;
    }
    if (pName)
        pName->ChangeText(pTransaction, strName);
    else
        SetName(strName);
}

// The part number appears only in the long form and only when the document has two or more parts.
// Parts are counted from 1 and tracks from 0, so the track at index 3 of the second part is shown
// with 2 and 3.
CString CMidiTrack::GetTitle(bool bShort) const
{
    const CString strName = GetName();
    const CMidi* pMidi = GetMidi();
    CString text;
    if (bShort || !pMidi || pMidi->GetPartCount() < 2) {
        if (strName.IsEmpty())
            text.Format(kNumberTitleId, unsigned(m_nIndex));
        else
            text.Format(kNumberAndNameTitleId, unsigned(m_nIndex), strName.GetString());
        return text;
    }
    const unsigned nPart = unsigned(m_pPart->GetIndex() + 1);
    if (strName.IsEmpty())
        text.Format(kPartTrackTitleId, nPart, unsigned(m_nIndex));
    else
        text.Format(kPartTrackAndNameTitleId, nPart, unsigned(m_nIndex), strName.GetString());
    return text;
}

// Walks from the first measure, so the cost grows with the index. A negative index or one past the
// end gives null.
CMidiMeasure* CMidiTrack::GetMeasure(int nIndex) const
{
    if (nIndex < 0)
        return nullptr;
    CMidiMeasure* pMeasure = m_pFirst;
    while (pMeasure && nIndex-- > 0)
        pMeasure = pMeasure->m_pNext;
    return pMeasure;
}

CMidiMeasure* CMidiTrack::FindMeasure(int nId) const
{
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext) {
        if (pMeasure->GetObjectId() == nId)
            return pMeasure;
    }
    return nullptr;
}

// Finds the bar through the part's systems and then takes this track's slot. With bEndInclusive a
// tick on a barline belongs to the bar that ends there, otherwise to the one that begins there.
CMidiMeasure* CMidiTrack::GetMeasureAt(long long tick, bool bEndInclusive) const
{
    CMidiSystem* pSystem = m_pPart ? m_pPart->FindSystemAt(tick, bEndInclusive) : nullptr;
    return pSystem ? pSystem->GetTrackMeasure(this) : nullptr;
}

CMidiMeasure* CMidiTrack::InsertMeasures(CEditTransaction* pTransaction, long long tick, bool bEndInclusive)
{
    CMidiSystem* pSystem = m_pPart ? m_pPart->InsertSystemAt(pTransaction, tick, bEndInclusive) : nullptr;
    return pSystem ? pSystem->GetTrackMeasure(this) : nullptr;
}

namespace {

// The program changes that follow their instruments belong to the track's first measure: they go
// along when another measure becomes the first.
void MoveAutomaticProgramChanges(CMidiMeasure* pFrom, CMidiMeasure* pTo)
{
    if (!pFrom || !pTo || pFrom == pTo)
        return;
    // A copy of the list is walked, because RemoveEvent changes the measure's own list during the
    // loop.
    const std::vector<CMidiTrackEvent*> events = pFrom->GetEvents();
    for (CMidiTrackEvent* pEvent : events) {
        auto* pProgram = CachedCast<CMidiProgramChange>(pEvent);
        if (!pProgram || !pProgram->FollowsInstrument())
            continue;
        pFrom->RemoveEvent(pProgram, false);
        // An automatic program change has to stand at the very start of the track, whatever offset
        // it had before.
        pProgram->SetTimes(0, 0);
        pTo->AddEvent(pProgram);
    }
}

} // namespace

// Puts the measure before pBefore, or at the end when that is null, and fills the system's slot.
// Callers check the arguments. The chain, the track pointer and the count are complete before
// anything that works through them runs: the instrument uses, the automatic program changes and
// the End of Track update.
void CMidiTrack::LinkMeasure(CMidiMeasure* pMeasure, CMidiMeasure* pBefore, CMidiSystem* pSystem)
{
    // Remembered before the links change, since afterwards the measure that held the automatic
    // program changes can no longer be told by m_pFirst.
    CMidiMeasure* pFormerFirst = m_pFirst;
    if (pSystem)
        pSystem->SetSlot(m_nIndex, pMeasure);
    pMeasure->m_pSystem = pSystem;
    pMeasure->m_pTrack = this;
    pMeasure->m_pNext = pBefore;
    pMeasure->m_pPrev = pBefore ? pBefore->m_pPrev : m_pLast;
    if (pMeasure->m_pPrev)
        pMeasure->m_pPrev->m_pNext = pMeasure;
    else
        m_pFirst = pMeasure;
    if (pBefore)
        pBefore->m_pPrev = pMeasure;
    else
        m_pLast = pMeasure;
    ++m_nMeasureCount;
    pMeasure->RegisterInstrumentUses();
    if (m_pFirst == pMeasure)
        MoveAutomaticProgramChanges(pFormerFirst, pMeasure);
    UpdateEndOfTrackEvent();
    // The patterns follow bar numbers, which move on from the new bar.
    if (pSystem && IsDrumTrack())
        RegenerateDrumTrack(pSystem);
}

bool CMidiTrack::AppendMeasure(CMidiMeasure* pMeasure, CMidiSystem* pSystem)
{
    return InsertMeasure(m_nMeasureCount, pMeasure, pSystem);
}

// Accepts indexes from 0 to the measure count, the count itself meaning append. False for a null
// measure or another index, before anything has changed. Playback is stopped before the chain is
// touched.
bool CMidiTrack::InsertMeasure(int nIndex, CMidiMeasure* pMeasure, CMidiSystem* pSystem)
{
    if (!pMeasure || nIndex < 0 || nIndex > m_nMeasureCount)
        return false;
    if (CMidi* pMidi = GetMidi())
        pMidi->StopForEdit();
    // Without a given system the measure goes into the part's system at the same index. If the
    // part has none there, a new one is added at its end: a fourth measure (index 3) in a part of
    // three systems makes the fourth system.
    if (!pSystem && m_pPart) {
        pSystem = m_pPart->GetSystem(nIndex);
        if (!pSystem || nIndex == m_nMeasureCount) {
            pSystem = nIndex < m_pPart->GetSystemCount() ? m_pPart->GetSystem(nIndex) : nullptr;
            if (!pSystem) {
                CMidi* pMidi = GetMidi();
                pSystem = m_pPart->InsertSystem(
                    pMidi ? pMidi->NextObjectId() : 0, m_pPart->GetSystemCount(), false);
            }
        }
    }
    // Appending needs no walk along the measures.
    LinkMeasure(pMeasure, nIndex == m_nMeasureCount ? nullptr : GetMeasure(nIndex), pSystem);
    return true;
}

// Takes the measure out of the chain and its slot; it is deleted with bDelete, otherwise the
// caller owns it afterwards. False for a measure of another track. Steps that need the measure's
// place in the track come first, and its pointers are cleared only after that.
bool CMidiTrack::UnlinkMeasure(CMidiMeasure* pMeasure, bool bShiftSlots, bool bDelete)
{
    if (!pMeasure || pMeasure->m_pTrack != this)
        return false;
    if (CMidi* pMidi = GetMidi())
        pMidi->StopForEdit();
    // The End of Track event is the track's and must not leave with the bar. It is dropped here
    // with the member already null, and UpdateEndOfTrackEvent below makes a new one at the new
    // last bar when the part is bound to a score.
    if (m_pEndOfTrack && m_pEndOfTrack->GetMeasure() == pMeasure) {
        CMidiMetaEvent* pEnd = m_pEndOfTrack;
        m_pEndOfTrack = nullptr;
        pEnd->DetachFromMeasure(pMeasure, true);
    }
    // This has to happen while m_pNext still names the next measure. When the removed measure is
    // the only one, there is no target and the program changes stay in it.
    if (pMeasure == m_pFirst)
        MoveAutomaticProgramChanges(pMeasure, pMeasure->m_pNext);
    // A measure that lives on keeps its events and only gives back its instrument uses, which
    // LinkMeasure registers again if it is put back.
    if (bDelete)
        pMeasure->DetachAll(true);
    else
        pMeasure->ReleaseInstrumentUses();
    if (pMeasure->m_pPrev)
        pMeasure->m_pPrev->m_pNext = pMeasure->m_pNext;
    else
        m_pFirst = pMeasure->m_pNext;
    if (pMeasure->m_pNext)
        pMeasure->m_pNext->m_pPrev = pMeasure->m_pPrev;
    else
        m_pLast = pMeasure->m_pPrev;
    pMeasure->m_pNext = pMeasure->m_pPrev = nullptr;
    pMeasure->m_pTrack = nullptr;
    --m_nMeasureCount;
    // A queued measure must leave the render queue, or later processing would reach one that is
    // unlinked or deleted.
    if (m_pPart && m_nIndex >= 0)
        m_pPart->GetRenderQueue().Remove(pMeasure);
    CMidiSystem* pSystem = pMeasure->m_pSystem;
    if (pSystem && pSystem->GetSlotCount() > m_nIndex && pSystem->GetMeasure(m_nIndex) == pMeasure)
        pSystem->m_measures[size_t(m_nIndex)] = nullptr;
    // Closes the gap by moving each later measure of this track one system forward. With A, B, C
    // in three systems, removing A leaves B, C and an empty slot. Without bShiftSlots the gap
    // stays as a null slot in the measure's own system.
    if (bShiftSlots && pSystem) {
        CMidiSystem* pLastTouched = pSystem;
        for (CMidiSystem* p = pSystem; p && p->GetNext(); p = p->GetNext()) {
            CMidiMeasure* pMoved
                = p->GetNext()->GetSlotCount() > m_nIndex ? p->GetNext()->GetMeasure(m_nIndex) : nullptr;
            p->SetSlot(m_nIndex, pMoved);
            pLastTouched = p->GetNext();
        }
        pLastTouched->SetSlot(m_nIndex, nullptr);
    }
    pMeasure->m_pSystem = nullptr;
    UpdateEndOfTrackEvent();
    if (bDelete)
        delete pMeasure;
    return true;
}

// The event after pEvent across bar borders, or the track's first event for null. Measures without
// events are passed over. Null at the end of the track and for an event that is in no measure of
// this track.
CMidiTrackEvent* CMidiTrack::GetNextEvent(const CMidiTrackEvent* pEvent) const
{
    CMidiMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : m_pFirst;
    if (pEvent && (!pMeasure || pMeasure->m_pTrack != this))
        return nullptr;
    CMidiTrackEvent* pNext = pMeasure ? pMeasure->GetNextEvent(pEvent) : nullptr;
    while (!pNext && pMeasure) {
        pMeasure = pMeasure->m_pNext;
        pNext = pMeasure ? pMeasure->GetNextEvent(nullptr) : nullptr;
    }
    return pNext;
}

// The mirror of GetNextEvent: null starts at the track's last event and the walk goes back through
// the measures.
CMidiTrackEvent* CMidiTrack::GetPrevEvent(const CMidiTrackEvent* pEvent) const
{
    CMidiMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : m_pLast;
    if (pEvent && (!pMeasure || pMeasure->m_pTrack != this))
        return nullptr;
    CMidiTrackEvent* pPrev = pMeasure ? pMeasure->GetPrevEvent(pEvent) : nullptr;
    while (!pPrev && pMeasure) {
        pMeasure = pMeasure->m_pPrev;
        pPrev = pMeasure ? pMeasure->GetPrevEvent(nullptr) : nullptr;
    }
    return pPrev;
}

// The search begins behind pAfter, which is never returned itself; null searches from the start of
// the track. Status and subtype must both match.
CMidiTrackEvent* CMidiTrack::FindNextEvent(const CMidiTrackEvent* pAfter, DWORD status, DWORD subtype) const
{
    for (CMidiTrackEvent* pEvent = GetNextEvent(pAfter); pEvent; pEvent = GetNextEvent(pEvent)) {
        if (pEvent->GetStatusByte() == status && pEvent->GetSubtype() == subtype)
            return pEvent;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindPrevEvent(const CMidiTrackEvent* pBefore, DWORD status, DWORD subtype) const
{
    for (CMidiTrackEvent* pEvent = GetPrevEvent(pBefore); pEvent; pEvent = GetPrevEvent(pEvent)) {
        if (pEvent->GetStatusByte() == status && pEvent->GetSubtype() == subtype)
            return pEvent;
    }
    return nullptr;
}

// The last matching event strictly before the tick. The bar that holds the tick is searched up to
// the offset of the tick, then the bars before it from the nearest back. Null as well when no bar
// of the track holds the tick.
CMidiTrackEvent* CMidiTrack::FindEventBefore(long long tick, DWORD status, DWORD subtype) const
{
    CMidiMeasure* pMeasure = GetMeasureAt(tick, false);
    if (!pMeasure)
        return nullptr;
    const long long start = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0;
    if (CMidiTrackEvent* pFound = pMeasure->FindLastBefore(int(tick - start), status, subtype))
        return pFound;
    for (pMeasure = pMeasure->m_pPrev; pMeasure; pMeasure = pMeasure->m_pPrev) {
        if (CMidiTrackEvent* pFound = pMeasure->FindPrevEvent(nullptr, status, subtype)) {
            // An event can stand at the very end of its bar, which is the same tick as the start
            // of the next one. With bars of 1920 ticks, an event at offset 1920 of the first bar
            // is not before tick 1920.
            if (pFound->GetAbsTime() < tick)
                return pFound;
        }
    }
    return nullptr;
}

// The first match after the last one before the tick is at the tick or later, so one comparison of
// times decides. With no match before the tick the search starts at the track's first event.
CMidiTrackEvent* CMidiTrack::FindEventAt(long long tick, DWORD status, DWORD subtype) const
{
    CMidiTrackEvent* pNext = FindNextEvent(FindEventBefore(tick, status, subtype), status, subtype);
    return pNext && pNext->GetAbsTime() == tick ? pNext : nullptr;
}

// Searches back from the end of the track. Unlike FindEventBefore, a program change exactly at the
// tick counts too. Those without an instrument, or on another channel or port, are skipped.
CMidiProgramChange* CMidiTrack::FindProgramChangeBefore(long long tick, int nChannel, int nPort) const
{
    for (CMidiTrackEvent* pEvent = GetPrevEvent(nullptr); pEvent; pEvent = GetPrevEvent(pEvent)) {
        auto* pProgram = CachedCast<CMidiProgramChange>(pEvent);
        if (!pProgram || pProgram->GetAbsTime() > tick || !pProgram->GetInstrument())
            continue;
        if (pProgram->GetInstrument()->GetChannel() == nChannel
            && pProgram->GetInstrument()->GetPort() == nPort)
            return pProgram;
    }
    return nullptr;
}

void CMidiTrack::ChangeVelocity(CEditTransaction* pTransaction, int nDelta, bool bRangeSelectedOnly)
{
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->GetNext())
        pMeasure->ChangeVelocity(pTransaction, nDelta, bRangeSelectedOnly);
}

// Moves the key of each note that does not continue a tie, so a tied chain is shifted once through
// its head. Keys stop at the MIDI limits: key 120 raised by 12 semitones becomes 127, not 132, and
// lowering it again by 12 then gives 115.
void CMidiTrack::Transpose(CEditTransaction* pTransaction, int nSemitones, bool bRangeSelectedOnly)
{
    // The heads are gathered first: a changed key can re-render the measure's events.
    std::vector<CMidiNote*> heads;
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && pEvent->GetStatusByte() == MIDI_NOTE_ON && !pNote->GetTiePrevious()
                && (!bRangeSelectedOnly || pNote->IsRangeSelected()))
                heads.push_back(pNote);
        }
    }
    for (CMidiNote* pNote : heads)
        pNote->SetKeyOnly(pTransaction, std::clamp(pNote->GetKey() + nSemitones, 0, 127));
}

// Gives every event the instrument of the program change in effect for its port and channel. The
// walk is in track order, so the table holds the latest program change so far: with instrument A
// set at tick 0 and B at 1920 on one channel, an event at 960 gets A and one at 2000 gets B.
void CMidiTrack::ApplyProgramChanges(CEditTransaction* pTransaction)
{
    std::map<std::pair<int, int>, CMidiInstrument*> table;
    CEditGroup group(pTransaction, kChangeMidiChannelGroup);
    for (CMidiTrackEvent* pNext = GetNextEvent(nullptr); pNext; pNext = GetNextEvent(pNext)) {
        auto* pEvent = CachedCast<CMidiEvent>(pNext);
        CMidiInstrument* pInstrument = pEvent ? pEvent->GetInstrument() : nullptr;
        if (!pInstrument)
            continue;
        const std::pair<int, int> key { pInstrument->GetPort(), pInstrument->GetChannel() };
        if (CachedCast<CMidiProgramChange>(pEvent)) {
            table[key] = pInstrument;
            continue;
        }
        // The track's own program changes come first, then what the part finds for this port and
        // channel, last the instrument in effect on the track at that time. If none is found, the
        // event keeps its instrument.
        CMidiInstrument* pFound = nullptr;
        if (auto found = table.find(key); found != table.end())
            pFound = found->second;
        else if (m_pPart)
            pFound = m_pPart->FindProgramChangeInstrument(pEvent, key.first, key.second);
        if (!pFound)
            pFound = GetInstrumentAt(pEvent->GetAbsTime());
        if (pFound && pFound != pInstrument)
            pEvent->ChangeInstrument(pTransaction, pFound);
    }
}

CMidiInstrument* CMidiTrack::FindProgramChangeInstrumentBefore(long long tick, int nChannel, int nPort) const
{
    CMidiProgramChange* pProgram = FindProgramChangeBefore(tick, nChannel, nPort);
    return pProgram ? pProgram->GetInstrument() : nullptr;
}

// Moves an event to an absolute tick, with new bars appended if the tick lies past the end. In a
// bar that starts at 3840, tick 4800 becomes offset 960. With bEndInclusive a tick on the closing
// barline stays in the bar as an offset equal to its length; otherwise it becomes offset 0 of the
// next bar.
bool CMidiTrack::MoveEventTo(CMidiTrackEvent* pEvent, long long tick, bool bEndInclusive)
{
    if (!pEvent || !m_pPart)
        return false;
    CMidiMeasure* pOld = pEvent->GetMeasure();
    if (pOld && pOld->m_pTrack == this && pEvent->GetAbsTime() == tick) {
        // A bar that became shorter may leave the event at its end, where the next bar begins.
        const long long length = pOld->m_pSystem ? pOld->m_pSystem->GetLength() : 0;
        if (!pOld->m_pSystem || pEvent->GetTime() < length || (bEndInclusive && pEvent->GetTime() == length))
            return true;
    }
    // Inside the same bar the event keeps its measure and is only sorted in again at its new
    // offset.
    if (CMidiSystem* pSystem = pOld ? pOld->m_pSystem : nullptr) {
        const long long start = pSystem->GetStartTime();
        const long long end = start + pSystem->GetLength();
        if (tick >= start && (tick < end || (bEndInclusive && tick == end))) {
            if (pEvent->GetTime() == tick - start)
                return false;
            pEvent->SetTimes(int(tick - start), int(tick - start));
            pOld->InsertSorted(pEvent);
            return true;
        }
    }
    // Detached without being deleted. If no measure can be had for the tick below, the event is
    // left in none; SetEndOfTrack checks for this.
    if (pOld)
        pEvent->DetachFromMeasure(pOld, false);
    CMidiSystem* pSystem = m_pPart->GetOrAppendSystemAt(tick, bEndInclusive);
    CMidiMeasure* pMeasure = pSystem ? pSystem->GetTrackMeasure(this) : nullptr;
    if (!pMeasure)
        return false;
    pEvent->SetTimes(int(tick - pSystem->GetStartTime()), int(tick - pSystem->GetStartTime()));
    pMeasure->AddEvent(pEvent);
    return true;
}

// Moves a whole tied note by its head. A negative duration keeps the present one.
bool CMidiTrack::MoveNoteTo(CMidiNote* pNote, long long tick, long long duration)
{
    if (!pNote)
        return false;
    // The length is read before the move, while the tied segments still fit the old position.
    if (duration < 0)
        duration = pNote->GetTiedDuration(0);
    CMidiMeasure* pOld = pNote->GetMeasure();
    if (pOld && pOld->m_pTrack == this && pNote->GetAbsTime() == tick
        && pNote->GetTiedDuration(0) == duration)
        return true;
    // The duration is set again even when only the position changes, because the distance to the
    // barline, and with it the split into segments, may be different at the new place.
    MoveEventTo(pNote, tick, false);
    return SetNoteDuration(pNote, duration);
}

// Spreads the duration over tied segments, one per bar, reusing the continuations that exist. At
// offset 1440 in bars of 1920 ticks, a duration of 1500 gives a first segment of 480 and, in the
// next bar, one of 1020. A negative duration counts as 0 here. False for a note that is in no
// measure.
bool CMidiTrack::SetNoteDuration(CMidiNote* pNote, long long duration)
{
    if (!pNote || !m_pPart || !pNote->GetMeasure())
        return false;
    if (duration < 0)
        duration = 0;
    // Makes sure there are bars up to the end of the note. The end counts as inclusive, so a note
    // that stops exactly on the last barline adds no empty bar.
    m_pPart->GetOrAppendSystemAt(pNote->GetAbsTime() + duration, true);
    CMidiNote* pSegment = pNote;
    long long room = pSegment->GetMeasure()->GetLength() - pSegment->GetTime();
    // The comparison is strict: a note that just fills its bar needs no continuation. If there is
    // no next measure or the note starts past the end of its bar, the loop stops and the current
    // segment takes all that is left.
    while (duration > room) {
        CMidiMeasure* pNextMeasure = pSegment->GetMeasure()->m_pNext;
        if (!pNextMeasure || room < 0)
            break;
        pSegment->SetDurations(int(room), int(room));
        CMidiNote* pNext = pSegment->GetTieNext();
        if (!pNext) {
            CMidi* pMidi = GetMidi();
            pNext = new CMidiNote(pMidi ? pMidi->NextObjectId() : 0, *pSegment);
            // The instrument first, while the note is alone: setting it walks the whole chain.
            pNext->SetInstrument(pSegment->GetInstrument());
            pNext->SetTiePrev(pSegment);
        }
        pNext->SetTimes(0, 0);
        if (pNext->GetGenerator()) {
            // A rendered continuation kept from an earlier rendering sounds as the note does now.
            pNext->SetKey(pSegment->GetKey());
            pNext->SetVelocities(pSegment->GetVelocity(), pSegment->GetWrittenVelocity());
        }
        if (pNext->GetInstrument() != pSegment->GetInstrument())
            pNext->SetInstrument(pSegment->GetInstrument());
        // A continuation already in the right bar only needs sorting after its offset was set to
        // 0; a new one, or one from elsewhere, has to be added.
        if (pNext->GetMeasure() == pNextMeasure)
            pNextMeasure->InsertSorted(pNext);
        else
            pNextMeasure->AddEvent(pNext);
        duration -= room;
        room = pNextMeasure->GetLength();
        pSegment = pNext;
    }
    // The continuations past the new end go, last first, after the chain is cut behind the segment.
    std::vector<CMidiNote*> extra;
    // Collected before the cut, since the chain can no longer be followed from the segment
    // afterwards.
    for (CMidiNote* p = pSegment->GetTieNext(); p; p = p->GetTieNext())
        extra.push_back(p);
    if (!extra.empty())
        pSegment->SetTieNext(nullptr);
    for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
        CMidiNote* pGone = *it;
        if (pGone->GetMeasure())
            pGone->DetachFromMeasure(pGone->GetMeasure(), true);
        else
            delete pGone;
    }
    // Only now is the remaining duration that of the last segment, so its end event is brought up
    // to date after this.
    pSegment->SetDurations(int(duration), int(duration));
    pSegment->UpdateEndEvent();
    return true;
}

// True when the track itself is selected or at least one of its measures holds a selection.
bool CMidiTrack::HasRangeSelection() const
{
    if (IsRangeSelected())
        return true;
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext) {
        if (pMeasure->HasRangeSelection())
            return true;
    }
    return false;
}

void CMidiTrack::SortAllEvents(int nTimeBase)
{
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext)
        pMeasure->SortEvents(nTimeBase);
}

// Leaves both keys at -1 when no measure has notes.
void CMidiTrack::UpdateKeyRange()
{
    m_nLowestKey = m_nHighestKey = -1;
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext) {
        pMeasure->UpdateKeyRange();
        if (pMeasure->GetLowestKey() < 0)
            continue;
        // The first measure with notes sets the lowest key outright, as a minimum taken with the
        // -1 start value would stay at -1. The maximum needs no such case.
        m_nLowestKey
            = m_nLowestKey < 0 ? pMeasure->GetLowestKey() : std::min(m_nLowestKey, pMeasure->GetLowestKey());
        m_nHighestKey = std::max(m_nHighestKey, pMeasure->GetHighestKey());
    }
}

// Only tracks played from the score, bound to a staff or the automatic drum track, get them, and
// only once there is a first measure to hold them.
bool CMidiTrack::NeedsAutomaticProgramChanges() const
{
    return (GetStaff() || IsDrumTrack()) && m_pFirst;
}

// Only the first measure is searched, because LinkMeasure and UnlinkMeasure keep the automatic
// program changes there.
CMidiProgramChange* CMidiTrack::FindAutomaticProgramChange(const CMidiInstrument* pInstrument) const
{
    if (!m_pFirst)
        return nullptr;
    for (CMidiTrackEvent* pEvent : m_pFirst->GetEvents()) {
        auto* pProgram = CachedCast<CMidiProgramChange>(pEvent);
        if (pProgram && pProgram->FollowsInstrument() && pProgram->GetInstrument() == pInstrument)
            return pProgram;
    }
    return nullptr;
}

// Adds a program change that follows the instrument unless there already is one. It is called when
// an instrument gets its first use on this track.
void CMidiTrack::EnsureAutomaticProgramChange(CMidiInstrument* pInstrument)
{
    if (m_bCreatingProgramChange || !NeedsAutomaticProgramChanges()
        || FindAutomaticProgramChange(pInstrument))
        return;
    // While this is set, the ensure and drop methods return at once, so use counting caused by the
    // event being built cannot create a second one or remove it half finished.
    m_bCreatingProgramChange = true;
    CMidi* pMidi = GetMidi();
    auto* pProgram = new CMidiProgramChange(pMidi ? pMidi->NextObjectId() : 0);
    pProgram->SetFollowsInstrument(true);
    m_pFirst->AddEvent(pProgram);
    pProgram->SetInstrument(pInstrument);
    m_bCreatingProgramChange = false;
}

// Called after a use was released. Two or more remaining uses keep the program change: going from
// 3 to 2 changes nothing, going from 2 to 1 removes it.
void CMidiTrack::DropAutomaticProgramChange(CMidiInstrument* pInstrument)
{
    if (m_bCreatingProgramChange || !(GetStaff() || IsDrumTrack()))
        return;
    const auto it = m_eventUses.find(pInstrument);
    const int nUses = it == m_eventUses.end() ? 0 : it->second;
    if (nUses >= 2)
        return;
    if (CMidiProgramChange* pProgram = FindAutomaticProgramChange(pInstrument))
        pProgram->DetachFromMeasure(pProgram->GetMeasure(), true);
}

void CMidiTrack::SendHint(int nCode) const
{
    if (CMidi* pMidi = GetMidi())
        pMidi->UpdateMidiViews(nCode, nullptr);
}

// A note counts in both tables, as an event and as a note. The views are told only when the
// instrument's first note appears, and by then the event use, with its automatic program change,
// is in place.
void CMidiTrack::AddNoteUse(CMidiInstrument* pInstrument)
{
    if (!pInstrument)
        return;
    AddEventUse(pInstrument);
    if (++m_noteUses[pInstrument] == 1)
        SendHint(MIDI_HINT_TRACK_INSTRUMENTS);
}

void CMidiTrack::AddEventUse(CMidiInstrument* pInstrument)
{
    if (!pInstrument)
        return;
    // The count is raised before the program change is made, so a nested call for the same
    // instrument sees it as already in use.
    if (m_eventUses[pInstrument]++ == 0)
        EnsureAutomaticProgramChange(pInstrument);
}

// An instrument that is not counted, null among them, is ignored. An entry goes when its count
// reaches 0, before DropAutomaticProgramChange reads the table.
void CMidiTrack::ReleaseEventUse(CMidiInstrument* pInstrument)
{
    const auto it = m_eventUses.find(pInstrument);
    if (it == m_eventUses.end())
        return;
    if (--it->second <= 0)
        m_eventUses.erase(it);
    DropAutomaticProgramChange(pInstrument);
}

// Undoes AddNoteUse in both tables. The views hear of it only when the instrument's last note is
// gone.
void CMidiTrack::ReleaseNoteUse(CMidiInstrument* pInstrument)
{
    ReleaseEventUse(pInstrument);
    const auto it = m_noteUses.find(pInstrument);
    if (it == m_noteUses.end())
        return;
    if (--it->second <= 0) {
        m_noteUses.erase(it);
        SendHint(MIDI_HINT_TRACK_INSTRUMENTS);
    }
}

int CMidiTrack::GetEventUseCount(const CMidiInstrument* pInstrument) const
{
    const auto it = m_eventUses.find(const_cast<CMidiInstrument*>(pInstrument));
    return it == m_eventUses.end() ? 0 : it->second;
}

int CMidiTrack::GetNoteUseCount(const CMidiInstrument* pInstrument) const
{
    const auto it = m_noteUses.find(const_cast<CMidiInstrument*>(pInstrument));
    return it == m_noteUses.end() ? 0 : it->second;
}

// Tries in turn the first program change, the first note with a duration, the first voice of the
// staff and, last, an instrument from the use table. Null only when none of these gives one.
CMidiInstrument* CMidiTrack::GetMainInstrument() const
{
    if (auto* pProgram = static_cast<CMidiEvent*>(FindNextEvent(nullptr, MIDI_PROGRAM_CHANGE, 0)))
        return pProgram->GetInstrument();
    for (CMidiTrackEvent* pEvent = GetNextEvent(nullptr); pEvent; pEvent = GetNextEvent(pEvent)) {
        if (pEvent->GetStatusByte() == MIDI_NOTE_ON && pEvent->HasDuration())
            return static_cast<CMidiEvent*>(pEvent)->GetInstrument();
    }
    // A staff track before its first note plays what its staff's first voice would.
    if (const CStaff* pStaff = GetStaff()) {
        if (CMidiInstrument* pVoice = pStaff->GetMidiInstrument(0))
            return pVoice;
    }
    return m_eventUses.empty() ? nullptr : m_eventUses.begin()->first;
}

// A staff track answers with its main instrument at every tick. On other tracks the last program
// change at or before the tick decides, on whatever channel it is; null if there is none so far.
CMidiInstrument* CMidiTrack::GetInstrumentAt(long long tick) const
{
    if (GetStaff())
        return GetMainInstrument();
    CMidiInstrument* pFound = nullptr;
    for (CMidiTrackEvent* pEvent = GetNextEvent(nullptr); pEvent && pEvent->GetAbsTime() <= tick;
         pEvent = GetNextEvent(pEvent)) {
        if (pEvent->GetStatusByte() == MIDI_PROGRAM_CHANGE)
            pFound = static_cast<CMidiEvent*>(pEvent)->GetInstrument();
    }
    return pFound;
}

// Creates the event on first use and moves the same one afterwards. The inclusive end keeps it in
// the last bar when the tick is that bar's end, instead of appending a bar for it.
CMidiMetaEvent* CMidiTrack::SetEndOfTrack(long long tick)
{
    if (!m_pEndOfTrack) {
        CMidi* pMidi = GetMidi();
        auto* pEnd = new CMidiMetaEOT(pMidi ? pMidi->NextObjectId() : 0);
        pEnd->SetOwnerTrack(this);
        m_pEndOfTrack = pEnd;
    }
    // MoveEventTo also returns false when the event needed no move, so only one that ended up
    // without a measure is given up.
    if (!MoveEventTo(m_pEndOfTrack, tick, true) && !m_pEndOfTrack->GetMeasure()) {
        delete m_pEndOfTrack; // clears m_pEndOfTrack through ForgetEndOfTrack
        return nullptr;
    }
    return m_pEndOfTrack;
}

// Works only for parts bound to a score, whose tracks end with their last bar. LinkMeasure and
// UnlinkMeasure call it after each change of the chain.
void CMidiTrack::UpdateEndOfTrackEvent()
{
    // A bulk build moves it once, at its end: moved for every bar taken, each move a search from
    // the first system, the build grew with the square of the bars.
    if (!m_pPart || !m_pPart->GetScorePart() || m_pPart->IsBulkBuilding() || !m_pLast || !m_pLast->m_pSystem)
        return;
    SetEndOfTrack(m_pLast->m_pSystem->GetEndTime());
}

// In a part without a score the end follows the last other event, found from the last measure
// backwards. With bars of 1920 ticks and a last note that ends at 2400, the event goes to 2400, or
// to 3840 with bToBarEnd. A track with no other events starts from tick 0.
CMidiMetaEvent* CMidiTrack::UpdateEndOfTrack(CEditTransaction* /*pTransaction*/, bool bToBarEnd)
{
    if (m_pPart && m_pPart->GetScorePart()) {
        UpdateEndOfTrackEvent();
        return m_pEndOfTrack;
    }
    long long tick = 0;
    for (CMidiMeasure* pMeasure = m_pLast; pMeasure; pMeasure = pMeasure->m_pPrev) {
        // The End of Track event itself does not count.
        CMidiTrackEvent* pLast = nullptr;
        for (auto it = pMeasure->GetEvents().rbegin(); it != pMeasure->GetEvents().rend(); ++it) {
            if (*it != m_pEndOfTrack) {
                pLast = *it;
                break;
            }
        }
        if (pLast) {
            // The later of the event's two times is taken, so that a note counts with its end and
            // not with its start.
            tick = std::max<long long>(pLast->GetAbsTime(), pLast->GetAbsTime2());
            break;
        }
    }
    CMidiSystem* pSystem = m_pPart ? m_pPart->FindSystemAt(tick, true) : nullptr;
    if (!pSystem || !pSystem->GetTrackMeasure(this))
        return m_pEndOfTrack;
    if (bToBarEnd)
        tick = pSystem->GetEndTime();
    // The End of Track event is the track's own: it moves directly, and every later update puts
    // it at the end again.
    return SetEndOfTrack(tick);
}

// Clears the pointer only if it is this event, so the end of another End of Track event leaves the
// current one alone.
void CMidiTrack::ForgetEndOfTrack(const CMidiMetaEvent* pEvent)
{
    if (m_pEndOfTrack == pEvent)
        m_pEndOfTrack = nullptr;
}

// Rendered tracks are simply rendered again. On the others the events keep their absolute ticks
// while the bars change length, so each has to be placed anew: going from 480 to 960 ticks a
// quarter, a 4/4 bar grows from 1920 to 3840, and an event at tick 1920 moves from the start of
// the second bar to the middle of the first.
void CMidiTrack::RetimeForDivision(int nOldDivision, int /*nNewDivision*/)
{
    if (GetStaff() || ((m_bFirstTrack || IsDrumTrack()) && m_pPart && m_pPart->GetScorePart())) {
        RenderAll();
        return;
    }
    struct TPlaced
    {
        CMidiTrackEvent* pEvent;
        long long tick;
        long long duration;
    };
    // All positions are taken before the first move, because moving an event changes the measures'
    // lists that this loop reads.
    std::vector<TPlaced> placed;
    long long start = 0;
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            // End events and tied continuations are left out: MoveNoteTo rebuilds both from the
            // head and its full duration. It may also delete continuations, so the list must not
            // hold pointers to them.
            if (CachedCast<CMidiDurationEndEvent>(pEvent))
                continue;
            auto* pNote = CachedCast<CMidiNote>(pEvent);
            if (pNote && pNote->GetTiePrevious())
                continue;
            placed.push_back({ pEvent, start + pEvent->GetTime(), pNote ? pNote->GetTiedDuration(0) : 0 });
        }
        if (pMeasure->m_pSystem)
            start += pMeasure->m_pSystem->GetLengthAt(nOldDivision);
    }
    for (const TPlaced& item : placed) {
        // Ordinary events on a barline go to the bar that starts there; only the End of Track
        // event may stand at the end of a bar.
        if (auto* pNote = CachedCast<CMidiNote>(item.pEvent))
            MoveNoteTo(pNote, item.tick, item.duration);
        else
            MoveEventTo(item.pEvent, item.tick, item.pEvent == m_pEndOfTrack);
    }
}

// Marks every measure and then processes the queue of the whole part, so measures of other tracks
// waiting there are rendered too.
void CMidiTrack::RenderAll()
{
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext)
        pMeasure->Invalidate(false);
    FlushRendering(true);
}

// Does nothing for a track without a part or without an index in one.
void CMidiTrack::FlushRendering(bool bWithNoteGroups)
{
    if (m_pPart && m_nIndex >= 0)
        m_pPart->GetRenderQueue().Process(bWithNoteGroups);
}

// The track made as first track and the automatic drum track take no styles; AddStyle and
// RemoveStyle leave them unchanged.
bool CMidiTrack::TakesStyles() const
{
    return !m_bFirstTrack && !(m_pPart && m_pPart->GetAutoDrumTrack() == this);
}

void CMidiTrack::AddStyle(CMidiStyle* pStyle)
{
    if (!TakesStyles() || !pStyle)
        return;
    m_styles.AddStyle(pStyle);
    RenderAll();
}

void CMidiTrack::RemoveStyle(int nKind)
{
    if (!TakesStyles() || !m_styles.RemoveStyle(nKind))
        return;
    RenderAll();
}

// Inserts a track with a measure in every system of the part; the index is clamped to 0 up to the
// track count. In a part bound to a score a staff is inserted instead and brings the track with
// it. Null when there is no part or the insertion fails.
CMidiTrack* CMidiTrack::InsertUndoable(
    CEditTransaction* pTransaction, CMidiPart* pPart, int nIndex, const CString& strName)
{
    if (!pPart)
        return nullptr;
    nIndex = std::clamp(nIndex, 0, pPart->GetTrackCount());
    if (CPart* pScorePart = pPart->GetScorePart())
        return InsertStaffTrack(pTransaction, pPart, *pScorePart, nIndex, strName);
    CMidi* pMidi = pPart->GetMidi();
    CEditGroup group(pTransaction, kAddTrackGroup);
    // The id is drawn before the operation is made, since the operation creates the track itself
    // and the id is the way to find it afterwards.
    const int nId = pMidi ? pMidi->NextObjectId() : 0;
    CMidiTrack* pTrack = nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        if (!pTransaction->Execute(std::make_unique<COpMidiTrackIns>(
                pMidi, DWORD(pPart->GetObjectId()), DWORD(nId), nIndex, strName)))
            return nullptr;
        pTrack = pPart->FindTrack(nId);
    } else {
        pTrack = new CMidiTrack(nId, pPart, false);
        pTrack->SetName(strName);
        pPart->InsertTrack(nIndex, pTrack);
    }
    // Each bar needs a measure of the new track in its slot. Bars that already have one are passed
    // over.
    for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        if (!pSystem->GetTrackMeasure(pTrack))
            CMidiMeasure::InsertUndoable(pTransaction, pTrack, pSystem);
    }
    return pTrack;
}

CMidiTrack* CMidiTrack::InsertStaffTrack(
    CEditTransaction* pTransaction, CMidiPart* pPart, CPart& scorePart, int nIndex, const CString& strName)
{
    // A bound part gets its tracks from the score: the new staff goes below the staff of the track
    // before the index and takes its format, or to the end of the part when that track has none.
    CSystemManager* pManager = scorePart.GetSystemManager();
    if (!pManager)
        return nullptr;
    const CMidiTrack* pBefore = nIndex > 0 ? pPart->GetTrack(nIndex - 1) : nullptr;
    const CStaff* pModel = pBefore ? pBefore->GetStaff() : nullptr;
    // A staff of another system manager has no index in this one, so it can serve neither as the
    // place nor as the model.
    if (pModel && pModel->GetSystemManager() != pManager)
        pModel = nullptr;
    // Below a model staff at index 0 the new staff gets index 1; without a model it goes to the
    // end.
    const int nAt = pModel ? pManager->GetStaffIndex(pModel) + 1 : pManager->GetStaffCount();
    CEditGroup group(pTransaction, kCreateStaffGroup);
    CStaff* pStaff = scorePart.InsertStaff(pTransaction, nAt, CStaff::KIND_MAIN, pModel);
    if (!pStaff)
        return nullptr;
    pStaff->ChangeNames(pTransaction, strName, strName);
    return pStaff->GetMidiTrack();
}

// Deletes the track and, on success, this object as well: callers must not use the track
// afterwards.
void CMidiTrack::DeleteUndoable(CEditTransaction* pTransaction)
{
    if (!m_pPart)
        return;
    if (CStaff* pStaff = GetStaff()) {
        // Through the score: the track goes with its staff, and this object with it.
        CMidi* pMidi = GetMidi();
        // Nothing of this object may be touched after this call, which is why the document was
        // fetched before it.
        pStaff->Delete(pTransaction);
        if (pMidi)
            pMidi->ReformatScore();
        return;
    }
    CEditGroup group(pTransaction, kRemoveTrackGroup);
    // Goes on until the chain is empty, so each call has to unlink the last measure. The measures
    // are recorded before the track, and undo in reverse order brings the track back first to take
    // them.
    while (m_pLast)
        m_pLast->DeleteUndoable(pTransaction);
    // Either way this track is deleted.
    CMidiPart* pPart = m_pPart;
    if (!pTransaction || !pTransaction->IsRecording()
        || !pTransaction->Execute(std::make_unique<COpMidiTrackDel>(*this)))
        pPart->RemoveTrack(this, true);
}

bool CMidiTrack::IsConductorTrack() const
{
    return m_pPart && m_pPart->GetTrackIndex(this) == 0;
}

// Selects from nStart up to, but not including, nEnd, where a negative value leaves that side
// open. A start at or past the end of the part stores an empty range.
void CMidiTrack::SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask)
{
    if (m_pPart && nStart >= m_pPart->GetEndTime())
        SetRange(-1, -1);
    else
        SetRange(nStart, nEnd);
    SetRangeSelected();
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext) {
        const CMidiSystem* pSystem = pMeasure->m_pSystem;
        if (!pSystem)
            continue;
        // The bars follow in time, so none after this one can lie in the range.
        if (nEnd >= 0 && pSystem->GetStartTime() >= nEnd)
            break;
        if (pSystem->GetEndTime() <= nStart)
            continue;
        const long long start = pSystem->GetStartTime();
        // Turns the range into offsets from the bar's start. For 2400 to 5000 with bars of 1920
        // ticks, the second bar gets 480 to 3080 and the third 0 to 1160; the end is not cut to
        // the bar's length.
        pMeasure->SetRangeSelection(nStart < 0 ? -1 : int(std::max<long long>(0, nStart - start)),
            nEnd < 0 ? -1 : int(nEnd - start), nChannelMask);
    }
}

void CMidiTrack::ForEachChild(const std::function<void(CMidiObject&)>& visit) const
{
    for (CMidiMeasure* pMeasure = m_pFirst; pMeasure; pMeasure = pMeasure->m_pNext)
        visit(*pMeasure);
}

// The program change in effect at the tick decides; without one, the notes do. Null when the track
// has neither, and the caller then has to find an instrument itself.
CMidiInstrument* InstrumentForNewEvent(const CMidiTrack& track, long long tick)
{
    if (CMidiInstrument* pProgram = track.GetInstrumentAt(tick))
        return pProgram;
    // A track without a program change before the tick (a drum track usually has none) plays on
    // the channel its notes already use; a new instrument would sound on another.
    CMidiInstrument* pBefore = nullptr;
    for (CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (pEvent->GetStatusByte() != MIDI_NOTE_ON || !pEvent->HasDuration())
                continue;
            CMidiInstrument* pInstrument = static_cast<CMidiEvent*>(pEvent)->GetInstrument();
            if (!pInstrument)
                continue;
            // At the first note that ends after the tick the instrument of the note before it is
            // preferred; only when there is none does this note give its own. With notes ending at
            // 480 and 960, tick 500 takes the first note's instrument.
            if (pEvent->GetAbsTime2() > tick)
                return pBefore ? pBefore : pInstrument;
            pBefore = pInstrument;
        }
    }
    return pBefore;
}

// Returns the program change at the tick or inserts one. An existing one is returned with no group
// opened and both outputs cleared, so the caller can tell the cases apart.
CMidiProgramChange* CMidiTrack::FindOrInsertProgramChange(
    int nTick, int nVoice, CEditTransaction** ppGroup, bool* pInserted)
{
    if (ppGroup)
        *ppGroup = nullptr;
    if (pInserted)
        *pInserted = false;
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return nullptr;
    if (auto* pFound = dynamic_cast<CMidiProgramChange*>(FindEventAt(nTick, MIDI_PROGRAM_CHANGE, 0)))
        return pFound;
    CEditTransaction* pGroup = pMidi->GetEditContext();
    if (!pGroup)
        return nullptr;
    // The group begun here is still open on return, including the returns of null further down.
    // The caller has to end it whenever *ppGroup is set.
    if (ppGroup)
        *ppGroup = pGroup;
    pGroup->BeginGroup(kInsertMidiEventGroup);
    CMidiPart* pPart = m_pPart;
    // A tick past the last bar first gets its bars, otherwise there would be no measure to hold
    // the event.
    if (pPart && !GetMeasureAt(nTick, false))
        pPart->InsertSystemAt(pGroup, nTick, false);
    CMidiMeasure* pMeasure = GetMeasureAt(nTick, false);
    if (!pMeasure)
        return nullptr;
    CMidiInstrument* pInstrument = nullptr;
    if (CStaff* pStaff = GetStaff())
        pInstrument = pStaff->GetMidiInstrument(nVoice % 4);
    int nProgram = 0;
    CMidiProgramChange* pLast = nullptr;
    for (CMidiMeasure* pM = GetFirstMeasure(); pM; pM = pM->GetNext()) {
        bool bPast = false;
        for (CMidiTrackEvent* pEvent : pM->GetEvents()) {
            // Events that reach past the tick end the search, so pLast is the last program change
            // before that point. It takes precedence over the staff's voice and also gives its
            // program.
            if (pEvent->GetAbsTime2() > nTick) {
                bPast = true;
                break;
            }
            if (auto* pChange = dynamic_cast<CMidiProgramChange*>(pEvent))
                pLast = pChange;
        }
        if (bPast)
            break;
    }
    if (pLast) {
        pInstrument = pLast->GetInstrument();
        nProgram = pLast->GetProgram();
    }
    if (!pInstrument) {
        // Without a program change before it, the new one changes the instrument the track's notes
        // play there (a drum track has none); one on another channel would change no note.
        if ((pInstrument = InstrumentForNewEvent(*this, nTick)) != nullptr)
            nProgram = pInstrument->GetProgram();
    }
    // Last resort for a track with no program change, staff instrument or notes: a new instrument
    // on the first enabled port, or port -1 without MIDI services.
    if (!pInstrument) {
        IMidiServices* pServices = GetMidiServices();
        const int nPort = pServices ? pServices->GetFirstEnabledPort() : -1;
        pInstrument = CMidiInstrument::Insert(pGroup, pMidi, 0, nPort, nVoice, false, false);
    }
    // Serves only as a pattern for InsertCopy; the event that enters the measure is the copy,
    // placed at its offset from the bar's start.
    CMidiProgramChange prototype(-1, nProgram);
    auto* pEvent = dynamic_cast<CMidiProgramChange*>(
        prototype.InsertCopy(pGroup, pMeasure, int(nTick - pMeasure->GetSystem()->GetStartTime())));
    if (pEvent) {
        pEvent->ChangeInstrument(pGroup, pInstrument);
        // A staff's program change plays its instrument's program; the user's own keeps its program.
        pEvent->ChangeProgram(pGroup, nProgram, GetStaff() != nullptr);
        if (pInserted)
            *pInserted = true;
    }
    return pEvent;
}

} // namespace qm
