/*
 * Holds one track's events within one system as an ordered list and renders the performed result
 * over the written values. Events enter and leave through AddEvent and RemoveEvent, which work
 * hand in hand with the event's own link to its measure and keep the track's instrument use counts
 * in step. Invalidate queues a changed measure and can let styles and note groups react; Render
 * resyncs written events from the score, then applies the style, runs the groups, repairs overlaps
 * and sorts. Inserting events and inserting or deleting measures become recorded operations while
 * a transaction records, and direct changes otherwise.
 */
#include "midi/model/midimeasure.h"

#include "editing/edittransaction.h"
#include "editing/midieventplaceoperations.h"
#include "editing/midistructureoperations.h"
#include "framework/core/cachedcast.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midieventfactory.h"
#include "midi/model/midieventorder.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midipart.h"
#include "midi/model/midirenderqueue.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midiservices.h"
#include "midi/model/midistyle.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace qm {

namespace {

// A group's earliest and latest notes as absolute ticks (its own start when it has no notes).
std::pair<long long, long long> MeasureGroupSpan(const CMidiNoteGroup& group)
{
    // The limits start crossed, so first stays above last when the group has no notes, and the
    // test after the loop then falls back to the group's own start.
    long long first = LLONG_MAX;
    long long last = LLONG_MIN;
    for (const CMidiNote* pNote : group.GetNotes()) {
        // A group may reach over several measures, so each note is placed by its own system's
        // start: tick 240 in a system starting at 1920 counts as 2160.
        const CMidiMeasure* pMeasure = pNote->GetMeasure();
        const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
        const long long tick = (pSystem ? pSystem->GetStartTime() : 0) + pNote->GetTime();
        first = std::min(first, tick);
        last = std::max(last, tick);
    }
    if (first > last)
        first = last = group.GetStartTime();
    return { first, last };
}

} // namespace

// The queue must forget this measure while the track link that leads to the queue still stands, or
// it would keep a pointer to a deleted measure.
CMidiMeasure::~CMidiMeasure()
{
    if (CMidiRenderQueue* pQueue = GetRenderQueue())
        pQueue->Remove(this);
    RemoveAllNoteGroups();
    DetachAll(true);
}

// The track decides when there is one, even if it has no part; the system is asked only for a
// measure without a track.
CMidiPart* CMidiMeasure::GetPart() const
{
    return m_pTrack ? m_pTrack->GetPart() : m_pSystem ? m_pSystem->GetPart() : nullptr;
}

CMidi* CMidiMeasure::GetMidi() const
{
    CMidiPart* pPart = GetPart();
    return pPart ? pPart->GetMidi() : nullptr;
}

CMeasure* CMidiMeasure::GetScoreMeasure() const
{
    return CachedCast<CMeasure>(GetScoreObject());
}

void CMidiMeasure::ReorderScoreVoices(CEditTransaction* pTransaction)
{
    if (CMeasure* pMeasure = GetScoreMeasure())
        pMeasure->ReorderVoicesHere(pTransaction);
}

// Time belongs to the system. Without one, the lengths and conversions here are 0 and the time
// signature is a default record.
int CMidiMeasure::GetLength() const
{
    return m_pSystem ? int(m_pSystem->GetLength()) : 0;
}

int CMidiMeasure::GetBeatLength() const
{
    return m_pSystem ? m_pSystem->GetBeatLength() : 0;
}

long long CMidiMeasure::ScoreToTicks(long long units) const
{
    return m_pSystem ? m_pSystem->ScoreToTicks(units) : 0;
}

TTimeSignature CMidiMeasure::GetTimeSignatureRecord() const
{
    return m_pSystem ? m_pSystem->GetTimeSignature() : TTimeSignature();
}

void CMidiMeasure::Invalidate(bool bApplyNow)
{
    // The count rises even when there is no queue, so it also covers changes that queue nothing.
    ++m_nInvalidateCount;
    CMidiRenderQueue* pQueue = GetRenderQueue();
    // A queue is found only through the track, so m_pTrack needs no test past this point.
    if (!pQueue)
        return;
    pQueue->Add(this);
    if (!bApplyNow)
        return;
    // Reacting may queue neighbouring measures; the lists are copied because it may also change them.
    const std::vector<CMidiStyle*> styles = m_pTrack->GetStyles().GetStyles();
    for (CMidiStyle* pStyle : styles)
        pStyle->OnMeasureChanged(this);
    const std::vector<CMidiNoteGroup*> groups = m_groups;
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->OnMeasureChanged(this);
}

// A track with a negative index yields no queue even if it has a part, so Invalidate neither
// queues its measures nor lets styles and groups react.
CMidiRenderQueue* CMidiMeasure::GetRenderQueue() const
{
    CMidiPart* pPart = m_pTrack && m_pTrack->GetIndex() >= 0 ? m_pTrack->GetPart() : nullptr;
    return pPart ? &pPart->GetRenderQueue() : nullptr;
}

bool CMidiMeasure::IsQueued() const
{
    const CMidiRenderQueue* pQueue = GetRenderQueue();
    return pQueue && pQueue->Contains(this);
}

// Works on the part's whole queue, so other waiting measures may be rendered along with this one.
void CMidiMeasure::FlushRendering(bool bWithNoteGroups)
{
    if (CMidiRenderQueue* pQueue = GetRenderQueue())
        pQueue->Process(bWithNoteGroups);
}

void CMidiMeasure::ResyncWrittenEvents()
{
    // The events groups made are theirs to re-make, and note-offs follow their notes: a note's
    // resync may replace its note-off, so note-offs are never taken into the list.
    std::vector<CMidiTrackEvent*> written;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (!pEvent->GetGenerator() && !CachedCast<CMidiDurationEndEvent>(pEvent))
            written.push_back(pEvent);
    }
    for (CMidiTrackEvent* pEvent : written) {
        if (pEvent->GetScoreObject())
            ResyncEventFromScore(pEvent);
    }
}

// Without note groups only the resync and the sort take place; style, overlap repair and tempo
// clean-up are left out.
void CMidiMeasure::Render(bool bWithNoteGroups)
{
    // The written values come back from the score before anything is rendered over them.
    ResyncWrittenEvents();
    if (bWithNoteGroups)
        RenderWithNoteGroups();
    else
        SortEvents(0);
}

// The style acts before the groups, which therefore build on its result, and is called once more
// after the last of them. A measure without a track has no style but still renders its groups.
void CMidiMeasure::RenderWithNoteGroups()
{
    CMidiStylesGroup* pStyles = m_pTrack ? &m_pTrack->GetStyles() : nullptr;
    if (pStyles)
        pStyles->ApplyStyle(this);
    // By kind, then from the earliest start, then the earliest end, as they stand now, then by
    // score object: where two groups of a kind act on one note (a hairpin ending where another
    // starts), the later one holds whatever order the groups were made in.
    struct TGroupOrder
    {
        int nKind;
        std::pair<long long, long long> span;
        DWORD source;
        CMidiNoteGroup* pGroup;
    };
    // The order is worked out afresh because m_groups was sorted as each group was added, and
    // notes may have moved since. All spans are measured before the first group renders, so one
    // group's changes cannot reorder the rest.
    std::vector<TGroupOrder> order;
    order.reserve(m_groups.size());
    for (CMidiNoteGroup* pGroup : m_groups)
        order.push_back({ pGroup->GetKind(), MeasureGroupSpan(*pGroup), pGroup->GetSourceOrder(), pGroup });
    // Of two groups of one kind spanning 0 to 480 and 0 to 960, the second renders later and has
    // the last word. On a full tie the stable sort keeps the order of m_groups.
    std::stable_sort(order.begin(), order.end(), [](const TGroupOrder& a, const TGroupOrder& b) {
        if (a.nKind != b.nKind)
            return a.nKind < b.nKind;
        return a.span != b.span ? a.span < b.span : a.source < b.source;
    });
    for (const TGroupOrder& entry : order)
        entry.pGroup->Render(this);
    if (pStyles)
        pStyles->FinishStyle(this);
    // Only groups are expected to cause these clashes, so a measure without any skips both passes.
    // Sorting comes last because rendering and repair may have moved events.
    if (!m_groups.empty()) {
        RepairNoteOverlaps();
        RemoveDuplicateTempos();
    }
    SortEvents(0);
}

// Walks the notes in list order, remembering the last one for each voice and key, and settles
// overlaps between the two. A generated note gives way to a written one, and to an earlier
// generated one. Tracks without a staff are left as they are.
void CMidiMeasure::RepairNoteOverlaps()
{
    if (!m_pTrack || !m_pTrack->GetStaff())
        return;
    // One cell for each of 4 voices and 128 keys: voice 1, key 60 lies at 1 * 128 + 60 = 188. The
    // table never grows, so the reference taken into it below stays valid.
    std::vector<CMidiNote*> last(4 * 128, nullptr);
    // Holds addresses for comparison only; the notes behind them no longer exist.
    std::vector<const CMidiTrackEvent*> deleted;
    auto isGone = [&](const CMidiTrackEvent* p) {
        return std::find(deleted.begin(), deleted.end(), p) != deleted.end();
    };
    // The ornament chain and the table must lose the note before RemoveEvent destroys it, or both
    // would keep a pointer to freed memory.
    auto drop = [&](CMidiNote* pNote) {
        // The ornament chain closes over the gap.
        CMidiNote* pPrev = pNote->GetOrnamentPrevious();
        CMidiNote* pNext = pNote->GetOrnamentNext();
        pNote->SetOrnamentPrev(nullptr);
        pNote->SetOrnamentNext(nullptr);
        if (pPrev && pNext)
            pPrev->SetOrnamentNext(pNext);
        std::replace(last.begin(), last.end(), pNote, static_cast<CMidiNote*>(nullptr));
        deleted.push_back(pNote);
        RemoveEvent(pNote, true);
    };
    // Walks a copy, since dropping a note erases entries from m_events.
    const std::vector<CMidiTrackEvent*> events = m_events;
    for (CMidiTrackEvent* pEvent : events) {
        // Deleting a note took its note-off along: only events still here are looked at.
        if (isGone(pEvent) || std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
            continue;
        auto* pNote = CachedCast<CMidiNote>(pEvent);
        if (!pNote)
            continue;
        // A note tied to an earlier one of this measure is neither checked nor remembered, so its
        // cell keeps the note it held.
        if (pNote->GetTiePrevious() && pNote->GetTiePrevious()->GetMeasure() == this)
            continue;
        const int nVoice = pNote->GetVoice();
        if (nVoice < 0 || nVoice > 3)
            continue;
        CMidiNote*& pCell = last[size_t(nVoice * 128 + pNote->GetKey())];
        CMidiNote* pPrev = pCell;
        if (pPrev) {
            const long long prevEnd = static_cast<long long>(pPrev->GetTime()) + pPrev->GetDuration();
            // The excess is how far this note sounds past the earlier one's end. With the earlier
            // note at 0 lasting 480 and this one at 240 lasting 480, the ends are 480 and 720 and
            // the excess is 240.
            const long long excess
                = static_cast<long long>(pNote->GetTime()) + pNote->GetDuration() - prevEnd;
            // A note that starts exactly where the earlier one ends does not overlap it.
            if (pNote->GetTime() < prevEnd) {
                if (pNote->GetGenerator()) {
                    // In the case above a generated note moves to 480 and lasts 240. If it lasted
                    // only 120, the excess would be 360 - 480 = -120, nothing would be left of it,
                    // and it is dropped while the earlier note keeps the cell. A note tied from
                    // before is dropped too, since moving it would break the tie.
                    if (pNote->GetTiePrevious() || excess <= 0) {
                        drop(pNote);
                        continue;
                    }
                    pNote->SetTimeAndDuration(int(prevEnd), int(excess));
                } else if (pPrev->GetGenerator() || (pPrev->GetScoreObject() && !pPrev->GetTieNext())) {
                    // Here the earlier note yields and is cut to end where this one begins, from
                    // 480 to 240 ticks in the case above. A generated one that would have no ticks
                    // left, or is tied onward, is dropped instead; a score note starting at the
                    // same tick keeps its length.
                    const long long length = static_cast<long long>(pNote->GetTime()) - pPrev->GetTime();
                    if (pPrev->GetGenerator() && (length < 1 || pPrev->GetTieNext()))
                        drop(pPrev);
                    else if (length >= 1)
                        pPrev->SetDuration(int(length));
                } else if (pNote->GetScoreObject() && !pNote->GetTiePrevious() && excess >= 1) {
                    // The earlier note is tied onward or has no score object, so it is not cut.
                    // This note starts later instead and keeps its end, because prevEnd plus the
                    // excess is where it ended before.
                    pNote->SetTimeAndDuration(int(prevEnd), int(excess));
                }
            }
        }
        last[size_t(nVoice * 128 + pNote->GetKey())] = pNote;
    }
}

// Of several generated tempos at one tick, the last in list order stays. Written tempos are
// neither removed nor counted as duplicates. With generated tempos at 0, 0 and 240, only the first
// goes.
void CMidiMeasure::RemoveDuplicateTempos()
{
    std::vector<CMidiTrackEvent*> generated;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetGenerator() && CachedCast<CMidiTempo>(pEvent))
            generated.push_back(pEvent);
    }
    for (size_t i = 0; i < generated.size(); ++i) {
        // Looks only at entries behind i, none of which has been deleted yet, so no removed tempo
        // is read.
        const bool bLaterAtTick = std::any_of(generated.begin() + long(i) + 1, generated.end(),
            [&](const CMidiTrackEvent* p) { return p->GetTime() == generated[i]->GetTime(); });
        if (bLaterAtTick)
            RemoveEvent(generated[i], true);
    }
}

// The signature handed to the system is never minor; a minor key has to go through
// SetKeySignature.
void CMidiMeasure::SetKey(int nKey)
{
    m_nKey = nKey;
    SetKeySignature(nKey, false);
}

// The system holds signatures by track index. With bTrackZero set, the result may be the signature
// of track 0 rather than this track's own.
CMidiMetaKeySignature* CMidiMeasure::GetKeySignature(bool bTrackZero) const
{
    if (!m_pSystem || !m_pTrack)
        return nullptr;
    CMidiMetaKeySignature* pFound = m_pSystem->GetKeySignature(m_pTrack->GetIndex());
    if (!pFound && bTrackZero)
        pFound = m_pSystem->GetKeySignature(0);
    return pFound;
}

void CMidiMeasure::SetKeySignature(int nKey, bool bMinor)
{
    if (m_pSystem && m_pTrack)
        m_pSystem->SetKeySignature(m_pTrack->GetIndex(), nKey, bMinor);
}

void CMidiMeasure::RemoveKeySignature()
{
    if (m_pSystem && m_pTrack)
        m_pSystem->RemoveKeySignature(m_pTrack->GetIndex());
}

// The result is looked up without the fallback to track 0, so null means this track has no
// signature of its own.
CMidiMetaKeySignature* CMidiMeasure::ChangeKeySignature(CEditTransaction* pTransaction, int nKey, bool bMinor)
{
    if (m_pSystem && m_pTrack)
        m_pSystem->SetKeySignature(m_pTrack->GetIndex(), nKey, bMinor, pTransaction);
    return GetKeySignature(false);
}

// Notes are counted apart from other channel events, and events without an instrument are not
// counted. Every add needs its release while the event still has the same instrument, or the
// track's counts drift.
void CMidiMeasure::TrackUse(CMidiTrackEvent* pEvent, bool bAdd) const
{
    auto* pChannelEvent = CachedCast<CMidiEvent>(pEvent);
    CMidiInstrument* pInstrument = pChannelEvent ? pChannelEvent->GetInstrument() : nullptr;
    if (!m_pTrack || !pInstrument)
        return;
    const bool bNote = pEvent->HasDuration();
    if (bAdd)
        bNote ? m_pTrack->AddNoteUse(pInstrument) : m_pTrack->AddEventUse(pInstrument);
    else
        bNote ? m_pTrack->ReleaseNoteUse(pInstrument) : m_pTrack->ReleaseEventUse(pInstrument);
}

CMidiTrackEvent* CMidiMeasure::CreateEvent(int nId, int nTick, DWORD status, DWORD metaType)
{
    CMidiTrackEvent* pEvent = CreateMidiEvent(nId, status, metaType);
    if (!pEvent)
        return nullptr;
    // The tick is set before adding, because AddEvent puts the event straight into its ordered
    // place.
    pEvent->SetTimes(nTick, nTick);
    AddEvent(pEvent);
    return pEvent;
}

// While recording, the operation makes the event and it is found again by nId, so no other event
// of the measure may bear that id. Null means the event was not made.
CMidiTrackEvent* CMidiMeasure::InsertEvent(
    CEditTransaction* pTransaction, int nId, int nTick, DWORD status, DWORD metaType)
{
    if (!pTransaction || !pTransaction->IsRecording())
        return CreateEvent(nId, nTick, status, metaType);
    TMidiEventKind kind;
    kind.nTick = nTick;
    kind.status = status;
    kind.metaType = metaType;
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    if (!pTransaction->Execute(std::make_unique<COpMidiEventIns>(*this, DWORD(nId), kind)))
        return nullptr;
    return FindEvent(nId);
}

// An event that does not yet name this measure is sent to AttachToMeasure; only one that already
// does is listed and counted here. An event already in the list is not counted twice.
bool CMidiMeasure::AddEvent(CMidiTrackEvent* pEvent)
{
    if (!pEvent)
        return false;
    if (pEvent->m_pMeasure != this) {
        pEvent->AttachToMeasure(this);
        return true;
    }
    if (std::find(m_events.begin(), m_events.end(), pEvent) != m_events.end())
        return true;
    // The ordered place is after every event that does not order after it, which keeps equal
    // events in the order they came, as appending and stable sorting would.
    const auto it = std::upper_bound(m_events.begin(), m_events.end(), pEvent, MidiMeasureOrder);
    m_events.insert(it, pEvent);
    TrackUse(pEvent, true);
    return true;
}

// The mirror of AddEvent: while the event still names this measure, DetachFromMeasure takes over,
// and the list entry is erased here only once that link is gone. With bDestroy false the object
// lives on.
bool CMidiMeasure::RemoveEvent(CMidiTrackEvent* pEvent, bool bDestroy)
{
    if (!pEvent)
        return false;
    if (pEvent->m_pMeasure == this)
        return pEvent->DetachFromMeasure(this, bDestroy);
    const auto it = std::find(m_events.begin(), m_events.end(), pEvent);
    if (it == m_events.end())
        return false;
    // The sequencer is told while the event is still alive and listed, so that it can still read
    // the event and its neighbours.
    if (CMidi* pMidi = GetMidi()) {
        IMidiServices* pServices = GetMidiServices();
        if (CMidiSequencer* pSequencer = pMidi->FindSequencer(); pSequencer && pServices)
            pServices->OnEventRemoved(*pSequencer, *pEvent);
    }
    m_events.erase(it);
    // Reads the event's instrument, so it must come before the deletion.
    TrackUse(pEvent, false);
    if (bDestroy)
        delete pEvent;
    return true;
}

// Moves an event already in the list to its ordered place; one not listed is ignored. Without
// pAfter it goes ahead of equal events, where AddEvent would put it behind them. With pAfter it
// goes behind that event, then past those directly following that order before it.
void CMidiMeasure::InsertSorted(CMidiTrackEvent* pEvent, CMidiTrackEvent* pAfter)
{
    const auto it = std::find(m_events.begin(), m_events.end(), pEvent);
    if (it == m_events.end())
        return;
    m_events.erase(it);
    if (!pAfter) {
        const auto place = std::lower_bound(m_events.begin(), m_events.end(), pEvent, MidiMeasureOrder);
        m_events.insert(place, pEvent);
    } else {
        auto place = std::find(m_events.begin(), m_events.end(), pAfter);
        if (place == m_events.end()) {
            m_events.push_back(pEvent);
        } else {
            ++place;
            while (place != m_events.end() && MidiMeasureOrder(*place, pEvent))
                ++place;
            m_events.insert(place, pEvent);
        }
    }
    // The end event is placed again behind its start, so the two keep their order even when they
    // fall on the same tick.
    if (auto* pDuration = CachedCast<CMidiDurationEvent>(pEvent)) {
        CMidiTrackEvent* pEnd = pDuration->GetEndEvent();
        if (pEnd && pEnd->GetMeasure() == this)
            InsertSorted(pEnd, pEvent);
    }
}

void CMidiMeasure::DetachAll(bool bDelete)
{
    RemoveAllNoteGroups();
    // Deleting a note deletes its note-off too, so take one event at a time from the end.
    while (!m_events.empty()) {
        CMidiTrackEvent* pEvent = m_events.back();
        // If the event refuses to detach, its entry is dropped without deleting the object, so the
        // loop still moves on.
        if (!pEvent->DetachFromMeasure(this, bDelete))
            m_events.pop_back();
    }
}

// AddEvent and InsertSorted search by halving in MidiMeasureOrder, so a list sorted for time base
// 1 must be sorted back with 0 before either is used.
void CMidiMeasure::SortEvents(int nTimeBase)
{
    std::stable_sort(
        m_events.begin(), m_events.end(), nTimeBase == 1 ? MidiMeasureOrderWritten : MidiMeasureOrder);
}

CMidiTrackEvent* CMidiMeasure::FindEvent(int nId) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetObjectId() == nId)
            return pEvent;
    }
    return nullptr;
}

CMidiNote* CMidiMeasure::FindNoteAt(int nTick, int nKey) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        auto* pNote = CachedCast<CMidiNote>(pEvent);
        if (pNote && pNote->GetStatusByte() == MIDI_NOTE_ON && pNote->GetTime() == nTick
            && pNote->GetKey() == nKey)
            return pNote;
    }
    return nullptr;
}

// Null asks for the first event, so one call can both start and continue a walk. An event not in
// the list gives null, just as the last one does. Each step searches the list again from its
// front.
CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* pEvent) const
{
    if (!pEvent)
        return m_events.empty() ? nullptr : m_events.front();
    const auto it = std::find(m_events.begin(), m_events.end(), pEvent);
    return it == m_events.end() || it + 1 == m_events.end() ? nullptr : *(it + 1);
}

CMidiTrackEvent* CMidiMeasure::GetPrevEvent(const CMidiTrackEvent* pEvent) const
{
    if (!pEvent)
        return m_events.empty() ? nullptr : m_events.back();
    const auto it = std::find(m_events.begin(), m_events.end(), pEvent);
    return it == m_events.end() || it == m_events.begin() ? nullptr : *(it - 1);
}

namespace {

bool IsKind(const CMidiTrackEvent* pEvent, DWORD status, DWORD subtype)
{
    return pEvent->GetStatusByte() == status && pEvent->GetSubtype() == subtype;
}

} // namespace

// The search begins behind pAfter, which is itself never returned; null searches the whole
// measure.
CMidiTrackEvent* CMidiMeasure::FindNextEvent(const CMidiTrackEvent* pAfter, DWORD status, DWORD subtype) const
{
    for (CMidiTrackEvent* pEvent = GetNextEvent(pAfter); pEvent; pEvent = GetNextEvent(pEvent)) {
        if (IsKind(pEvent, status, subtype))
            return pEvent;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindPrevEvent(
    const CMidiTrackEvent* pBefore, DWORD status, DWORD subtype) const
{
    for (CMidiTrackEvent* pEvent = GetPrevEvent(pBefore); pEvent; pEvent = GetPrevEvent(pEvent)) {
        if (IsKind(pEvent, status, subtype))
            return pEvent;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindFirstFrom(int nMinTick, DWORD status, DWORD subtype) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetTime() >= nMinTick && IsKind(pEvent, status, subtype))
            return pEvent;
    }
    return nullptr;
}

// Keeps the last match in list order and leaves out nTick itself: with matches at 0, 240 and 480,
// tick 480 finds the one at 240.
CMidiTrackEvent* CMidiMeasure::FindLastBefore(int nTick, DWORD status, DWORD subtype) const
{
    CMidiTrackEvent* pFound = nullptr;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetTime() < nTick && IsKind(pEvent, status, subtype))
            pFound = pEvent;
    }
    return pFound;
}

CMidiTrackEvent* CMidiMeasure::FindLastBeforeTime(int nTick, int nTimeBase) const
{
    CMidiTrackEvent* pFound = nullptr;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetTimeOf(nTimeBase) < nTick)
            pFound = pEvent;
    }
    return pFound;
}

// With FindLastBeforeTime this splits the measure at a tick: for events at 0, 240 and 480 and tick
// 240, this finds the one at 240 and the other finds the one at 0.
CMidiTrackEvent* CMidiMeasure::FindFirstAtTime(int nTick, int nTimeBase) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetTimeOf(nTimeBase) >= nTick)
            return pEvent;
    }
    return nullptr;
}

bool CMidiMeasure::HasRangeSelection() const
{
    return IsRangeSelected() || std::any_of(m_events.begin(), m_events.end(), [](const CMidiTrackEvent* p) {
        return p->IsRangeSelected();
    });
}

bool CMidiMeasure::HasSavedEvent() const
{
    return std::any_of(
        m_events.begin(), m_events.end(), [](const CMidiTrackEvent* p) { return p->GetSaved(); });
}

// Counts the whole list at once, as AddEvent does for single events. Calling it twice without
// ReleaseInstrumentUses between counts everything double.
void CMidiMeasure::RegisterInstrumentUses()
{
    for (CMidiTrackEvent* pEvent : m_events)
        TrackUse(pEvent, true);
}

void CMidiMeasure::ReleaseInstrumentUses()
{
    for (CMidiTrackEvent* pEvent : m_events)
        TrackUse(pEvent, false);
}

// Both limits stay -1 when there is no note-on. The first one sets the range whatever its length:
// keys 60, 64 and 55, all with a length, give 55 to 64.
void CMidiMeasure::UpdateKeyRange()
{
    m_nLowestKey = -1;
    m_nHighestKey = -1;
    for (CMidiTrackEvent* pEvent : m_events) {
        auto* pNote = CachedCast<CMidiNote>(pEvent);
        if (!pNote || pNote->GetStatusByte() != MIDI_NOTE_ON)
            continue;
        if (m_nLowestKey < 0) {
            m_nLowestKey = m_nHighestKey = pNote->GetKey();
            continue;
        }
        // Notes of no length end the range.
        if (pNote->GetDuration() <= 0)
            break;
        m_nLowestKey = std::min(m_nLowestKey, pNote->GetKey());
        m_nHighestKey = std::max(m_nHighestKey, pNote->GetKey());
    }
}

void CMidiMeasure::UpdateVoiceUse()
{
    std::fill(std::begin(m_voicesUsed), std::end(m_voicesUsed), false);
    for (CMidiTrackEvent* pEvent : m_events) {
        auto* pNote = CachedCast<CMidiNote>(pEvent);
        if (!pNote || pNote->GetStatusByte() != MIDI_NOTE_ON)
            continue;
        const int nVoice = pNote->GetVoice();
        if (nVoice >= 0 && nVoice < 4)
            m_voicesUsed[nVoice] = true;
    }
}

// A linked measure takes its lyrics from the score alone, one entry per vertical event with all
// its verses; if the score has none, the list is empty and the lyric events are not consulted. An
// unlinked measure gives one syllable per lyric event.
std::vector<TMidiLyricEntry> CMidiMeasure::CollectLyrics() const
{
    std::vector<TMidiLyricEntry> entries;
    const long long length = GetLength();
    if (const CMeasure* pScoreMeasure = GetScoreMeasure()) {
        for (const CVerticalEventChunk* pEvent = pScoreMeasure->GetNextVerticalEvent(nullptr); pEvent;
             pEvent = pScoreMeasure->GetNextVerticalEvent(pEvent)) {
            if (pEvent->GetLyrics().empty() || pEvent->GetStartTime() < 0)
                continue;
            const long long start = ScoreToTicks(pEvent->GetStartTime());
            if (start >= length)
                continue;
            // A syllable is cut at the end of the measure: starting at 1440 of 1920 ticks with a
            // duration of 960, it gets min(960, 480) = 480.
            const long long duration
                = std::min(ScoreToTicks(pEvent->GetLongestDuration(true)), length - start);
            TMidiLyricEntry entry;
            for (const CLyric& lyric : pEvent->GetLyrics())
                entry.push_back(TMidiLyricSyllable { lyric, start, duration });
            entries.push_back(std::move(entry));
        }
        return entries;
    }
    for (const CMidiTrackEvent* pEvent : m_events) {
        const auto* pLyric = CachedCast<const CMidiLyricText>(pEvent);
        if (pLyric && pLyric->GetTime() >= 0 && pLyric->GetTime() < length)
            entries.push_back(TMidiLyricEntry { pLyric->GetLyricSyllable() });
    }
    // A syllable without a length lasts until the next entry, and the last one until the end of
    // the measure: starts at 0 and 480 in 1920 ticks give lengths of 480 and 1440.
    for (size_t i = 0; i < entries.size(); ++i) {
        TMidiLyricSyllable& syllable = entries[i].front();
        if (syllable.length <= 0)
            syllable.length
                = (i + 1 < entries.size() ? entries[i + 1].front().start : length) - syllable.start;
    }
    return entries;
}

void CMidiMeasure::DetachEventsFromScore()
{
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->Detach();
}

// Nothing happens when the score measure already has the wanted state, so a needless call records
// no undo step.
void CMidiMeasure::MakeRepeatLast(CEditTransaction* pTransaction, bool bRepeatLast)
{
    CMeasure* pScoreMeasure = GetScoreMeasure();
    if (!pScoreMeasure || pScoreMeasure->IsRepeatLast() == bRepeatLast)
        return;
    if (pTransaction)
        pScoreMeasure->MakeRepeatLast(pTransaction, bRepeatLast);
    else
        pScoreMeasure->SetRepeatLast(bRepeatLast);
}

// Generated notes and notes tied from an earlier one are passed over. The list is copied first,
// since setting a velocity may change the measure's events.
void CMidiMeasure::ChangeVelocity(CEditTransaction* pTransaction, int nDelta, bool bRangeSelectedOnly)
{
    const std::vector<CMidiTrackEvent*> events = m_events;
    for (CMidiTrackEvent* pEvent : events) {
        auto* pNote = CachedCast<CMidiNote>(pEvent);
        if (!pNote || pNote->GetStatusByte() != MIDI_NOTE_ON || pNote->GetGenerator()
            || pNote->GetTiePrevious())
            continue;
        if (bRangeSelectedOnly && !pNote->IsRangeSelected())
            continue;
        pNote->SetVelocityOnly(pTransaction, CMidiTrackEvent::ClampMidiValue(pNote->GetVelocity() + nDelta));
    }
}

// The group and the measure list each other, and both entries must come and go together, or
// deleting one side would leave a stale pointer in the other.
bool CMidiMeasure::AddNoteGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup || std::find(m_groups.begin(), m_groups.end(), pGroup) != m_groups.end())
        return false;
    auto& measures = pGroup->m_measures;
    measures.insert(std::upper_bound(measures.begin(), measures.end(), this, MidiMeasureRenderOrder), this);
    // Groups render by kind, then from the earliest start.
    const long long start = pGroup->GetStartTime();
    const auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const CMidiNoteGroup* p) {
        return p->GetKind() > pGroup->GetKind()
            || (p->GetKind() == pGroup->GetKind() && p->GetStartTime() > start);
    });
    m_groups.insert(it, pGroup);
    return true;
}

bool CMidiMeasure::RemoveNoteGroup(CMidiNoteGroup* pGroup)
{
    const auto it = std::find(m_groups.begin(), m_groups.end(), pGroup);
    if (it == m_groups.end())
        return false;
    m_groups.erase(it);
    auto& measures = pGroup->m_measures;
    measures.erase(std::remove(measures.begin(), measures.end(), this), measures.end());
    return true;
}

// The groups are only unlinked, not deleted.
void CMidiMeasure::RemoveAllNoteGroups()
{
    while (!m_groups.empty())
        RemoveNoteGroup(m_groups.back());
}

CMidiMeasure* CMidiMeasure::InsertUndoable(
    CEditTransaction* pTransaction, CMidiTrack* pTrack, CMidiSystem* pSystem)
{
    if (!pTrack || !pSystem || pSystem->GetPart() != pTrack->GetPart())
        return nullptr;
    CMidi* pMidi = pTrack->GetMidi();
    CEditGroup group(pTransaction, kAddMeasureGroup);
    const int nId = pMidi ? pMidi->NextObjectId() : 0;
    if (pTransaction && pTransaction->IsRecording()) {
        if (!pTransaction->Execute(std::make_unique<COpMidiMeasureIns>(*pTrack, *pSystem, DWORD(nId))))
            return nullptr;
        pTrack->UpdateEndOfTrack(nullptr, false);
        return pSystem->GetTrackMeasure(pTrack);
    }
    auto* pMeasure = new CMidiMeasure(nId);
    // The measure takes the system's place in the track's chain.
    int nIndex = 0;
    // The index is a place in the track's own chain, so only systems where the track has a measure
    // count. With measures in the first and third systems, a new one in the fourth gets index 2.
    for (CMidiSystem* p = pTrack->GetPart()->GetFirstSystem(); p && p != pSystem; p = p->GetNext()) {
        if (p->GetTrackMeasure(pTrack))
            ++nIndex;
    }
    pTrack->InsertMeasure(nIndex, pMeasure, pSystem);
    pTrack->UpdateEndOfTrack(nullptr, false);
    return pMeasure;
}

void CMidiMeasure::ClearEvents(CEditTransaction* pTransaction)
{
    const bool bStaffTrack = m_pTrack && m_pTrack->GetStaff();
    const std::vector<CMidiTrackEvent*> events = m_events;
    for (CMidiTrackEvent* pEvent : events) {
        if (std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
            continue; // went with an earlier one (a note's note-off)
        // On a track with a staff, the program change that follows the instrument and the
        // end-of-track event stay; on other tracks both are cleared.
        if (bStaffTrack) {
            auto* pProgram = CachedCast<CMidiProgramChange>(pEvent);
            if ((pProgram && pProgram->FollowsInstrument())
                || (pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == META_END_OF_TRACK))
                continue;
        }
        if (CachedCast<CMidiDurationEndEvent>(pEvent))
            continue; // goes with its note
        // Generated events leave without a record, because the groups can make them again; the
        // others go through their own Delete, so that undo can bring them back.
        if (pEvent->GetGenerator())
            pEvent->DetachFromMeasure(this, true);
        else
            pEvent->Delete(pTransaction);
    }
}

void CMidiMeasure::DeleteUndoable(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kRemoveMeasureGroup);
    RemoveAllNoteGroups();
    ClearEvents(pTransaction);
    // Kept in a local because this object is gone after the deletion below, and no member may be
    // read from then on.
    CMidiTrack* pTrack = m_pTrack;
    if (!pTrack)
        return;
    // Either way this measure is deleted (its track's deletion relies on it).
    if (!pTransaction || !pTransaction->IsRecording()
        || !pTransaction->Execute(std::make_unique<COpMidiMeasureDel>(*this)))
        pTrack->UnlinkMeasure(this, false, true);
    pTrack->UpdateEndOfTrack(pTransaction, false);
}

// Both bounds are inclusive and a negative one is open: with 0 and 480, an event at 480 is
// selected and one at 481 is not. Marks set earlier are not cleared here.
void CMidiMeasure::SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask)
{
    // A start beyond the measure stores an open range. The system is tested because without one
    // the length is 0 and every start from 0 up would count as beyond.
    if (nStart >= GetLength() && m_pSystem)
        SetRange(-1, -1);
    else
        SetRange(nStart, nEnd);
    SetRangeSelected();
    for (CMidiTrackEvent* pEvent : m_events) {
        const int nTick = pEvent->GetTime();
        if ((nStart >= 0 && nTick < nStart) || (nEnd >= 0 && nTick > nEnd))
            continue;
        if (auto* pChannelEvent = CachedCast<CMidiEvent>(pEvent)) {
            // A note of the score counts by its voice, other channel events by their channel.
            const auto* pNote = CachedCast<const CMidiNote>(pEvent);
            const int nBit = pNote && pNote->GetScoreObject() ? pNote->GetVoice()
                : pChannelEvent->GetInstrument()              ? pChannelEvent->GetInstrument()->GetChannel()
                                                              : 0;
            // Mask value 4 lets through voice 2 or channel 2. Numbers outside 0 to 31 are turned
            // away first, as shifting by them is undefined. Events that are not channel events are
            // selected by time alone.
            if (nBit < 0 || nBit > 31 || !(nChannelMask & (1u << nBit)))
                continue;
        }
        pEvent->SetRangeSelected();
    }
}

// Walks the list itself, so the visitor must not add or remove events of this measure.
void CMidiMeasure::ForEachChild(const std::function<void(CMidiObject&)>& visit) const
{
    for (CMidiTrackEvent* pEvent : m_events)
        visit(*pEvent);
}

// An event in a measure must leave through RemoveEvent, so that the list, the instrument counts
// and the sequencer stay in step. Null is accepted, since deleting null does nothing.
void DeleteTrackEvent(CMidiTrackEvent* pEvent)
{
    if (CMidiMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr)
        pMeasure->RemoveEvent(pEvent, true);
    else
        delete pEvent;
}

} // namespace qm
