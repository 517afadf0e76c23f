/*
 * Keeps MIDI events that have a length paired with a separate end event, and builds notes on top
 * of that pair. Start and end hold pointers to each other, which LinkEndEvent, DeleteEndEvent and
 * both destructors keep in step. Notes form tie chains that sound as one note: the chain's last
 * note holds the single end event, and UpdateEndEvent must run after a change of links, measure or
 * length. Edits go through RunMidiEventEdit, which takes an undoable operation and a direct
 * action, or through the score's note head when the note mirrors one and the transaction is
 * recording.
 */
#include "midi/model/midinote.h"

#include "editing/edittransaction.h"
#include "editing/midieventoperations.h"
#include "editing/midieventplaceoperations.h"
#include "editing/noteoperations.h"
#include "framework/core/cachedcast.h"
#include "midi/model/midi.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midiparams.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace qm {

// --- CMidiDurationEvent ---------------------------------------------------------------------------

CMidiDurationEvent::~CMidiDurationEvent()
{
    // The back pointer is checked because an end event that already belongs to another start must
    // survive this one.
    if (m_pEnd && m_pEnd->m_pStart == this)
        DeleteEndEvent();
}

// The end event is created only after the base class has accepted the measure, since
// UpdateEndEvent deletes it for an event without one.
bool CMidiDurationEvent::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (!CMidiEvent::AttachToMeasure(pMeasure))
        return false;
    UpdateEndEvent();
    return true;
}

// Sets the end's ticks from the start's in both time bases, so a start at 480 with duration 240
// puts the end at 720. The end is sorted again only when both lie in the same measure; an end in
// another measure keeps its place until LinkEndEvent moves it.
void CMidiDurationEvent::PlaceEndEvent()
{
    if (!m_pEnd)
        return;
    m_pEnd->m_nTick = m_nTick + m_nDuration;
    m_pEnd->m_nTick2 = m_nTick2 + m_nDuration2;
    CMidiMeasure* pMeasure = GetMeasure();
    if (pMeasure && m_pEnd->GetMeasure() == pMeasure)
        pMeasure->InsertSorted(m_pEnd, this);
}

// UpdateEndEvent only decides whether an end event exists, so PlaceEndEvent has to follow it to
// move an existing one to the new tick. SetDuration and SetTimeAndDuration use the same order.
bool CMidiDurationEvent::SetTime(int nTick)
{
    if (nTick == m_nTick)
        return true;
    m_nTick = nTick;
    UpdateEndEvent();
    PlaceEndEvent();
    return true;
}

// The second time base has no part in the measure's order here: the end's second tick is adjusted
// and nothing is sorted again. SetDuration2 works the same way.
bool CMidiDurationEvent::SetTime2(int nTick)
{
    if (nTick == m_nTick2)
        return true;
    m_nTick2 = nTick;
    if (m_pEnd)
        m_pEnd->m_nTick2 = m_nTick2 + m_nDuration2;
    return true;
}

bool CMidiDurationEvent::SetDuration(int nDuration)
{
    if (nDuration == m_nDuration)
        return true;
    m_nDuration = nDuration;
    UpdateEndEvent();
    PlaceEndEvent();
    return true;
}

bool CMidiDurationEvent::SetDuration2(int nDuration)
{
    if (nDuration == m_nDuration2)
        return true;
    m_nDuration2 = nDuration;
    if (m_pEnd)
        m_pEnd->m_nTick2 = m_nTick2 + m_nDuration2;
    return true;
}

// Sets both values before the end event is touched, so the end moves once and is never placed from
// a new tick with an old duration.
void CMidiDurationEvent::SetTimeAndDuration(int nTick, int nDuration)
{
    m_nTick = nTick;
    m_nDuration = nDuration;
    UpdateEndEvent();
    PlaceEndEvent();
}

// An event outside a measure or with a negative duration has no end event. A duration of 0 still
// gets one, at the start's own tick. An end that exists is left where it is.
void CMidiDurationEvent::UpdateEndEvent()
{
    if (!GetMeasure() || m_nDuration < 0) {
        DeleteEndEvent();
        return;
    }
    if (!m_pEnd)
        LinkEndEvent(new CMidiDurationEndEvent(NextObjectId(), this));
}

// Makes pEnd the one end event of this start. An end held before is deleted, and a start that held
// pEnd until now loses it, so no two starts share an end. Passing the end already held is allowed
// and moves it to the start's measure and time. A null pEnd changes nothing.
void CMidiDurationEvent::LinkEndEvent(CMidiDurationEndEvent* pEnd)
{
    if (!pEnd)
        return;
    if (m_pEnd && m_pEnd != pEnd)
        DeleteEndEvent();
    if (pEnd->m_pStart && pEnd->m_pStart != this && pEnd->m_pStart->m_pEnd == pEnd)
        pEnd->m_pStart->m_pEnd = nullptr;
    m_pEnd = pEnd;
    pEnd->m_pStart = this;
    pEnd->m_status = m_endStatus;
    pEnd->m_nTick = m_nTick + m_nDuration;
    pEnd->m_nTick2 = m_nTick2 + m_nDuration2;
    CMidiMeasure* pMeasure = GetMeasure();
    // An end left in another measure is taken out without being deleted and then added to the
    // start's measure. PlaceEndEvent needs both in the same measure before it can sort the end.
    if (pEnd->GetMeasure() && pEnd->GetMeasure() != pMeasure)
        pEnd->DetachFromMeasure(pEnd->GetMeasure(), false);
    if (pMeasure && !pEnd->GetMeasure())
        pMeasure->AddEvent(pEnd);
    PlaceEndEvent();
}

// Both pointers are cleared before the end goes, so neither its destructor nor the measure can
// reach back to this start. An end in a measure leaves through the measure's detach with deletion
// asked for; one outside is deleted here.
void CMidiDurationEvent::DeleteEndEvent()
{
    CMidiDurationEndEvent* pEnd = m_pEnd;
    if (!pEnd)
        return;
    m_pEnd = nullptr;
    pEnd->m_pStart = nullptr;
    if (pEnd->GetMeasure())
        pEnd->DetachFromMeasure(pEnd->GetMeasure(), true);
    else
        delete pEnd;
}

// --- CMidiDurationEndEvent ------------------------------------------------------------------------

CMidiDurationEndEvent::~CMidiDurationEndEvent()
{
    // An end event can go before its start, which then must not keep a pointer to it.
    if (m_pStart && m_pStart->m_pEnd == this)
        m_pStart->m_pEnd = nullptr;
}

int CMidiDurationEndEvent::GetMessageCount() const
{
    return m_pStart ? m_pStart->GetMessageCount() : 1;
}

// The end shares the start's messages and asks for them with a negated index: index 1 of the end
// is index -1 of the start, which CMidiNote answers with the note-off form. An end without a start
// falls back to its own status.
DWORD CMidiDurationEndEvent::GetStatus(int nIndex) const
{
    return m_pStart ? m_pStart->GetStatus(-nIndex) : m_status;
}

DWORD CMidiDurationEndEvent::GetMessage(int nIndex) const
{
    return m_pStart ? m_pStart->GetMessage(-nIndex) : m_status;
}

bool CMidiDurationEndEvent::WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const
{
    return m_pStart && m_pStart->WriteEndToFile(buffer, nTimeBase);
}

// Takes the start's answer, so a note's on and off events are accepted or refused together.
bool CMidiDurationEndEvent::IsValid(int nTimeBase) const
{
    return m_pStart && m_pStart->IsValid(nTimeBase);
}

bool CMidiDurationEndEvent::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pNote = dynamic_cast<CMidiNote*>(m_pStart);
    if (!pNote || !pParam)
        return false;
    // The row of a note-off edits the whole tied note: its time is the note's new end.
    CMidiNote* pFirst = pNote->GetFirstTied();
    if (pParam->GetIndex() != 2)
        return pFirst->ApplyParam(pTransaction, pParam);
    // Column 2 of a note-off is a time, turned here into a length for the first note of the chain.
    // A parameter that is a duration is refused, even if it also passes as a time. With the note
    // starting at 960, a new end of 1440 gives a length of 480, and an end before 960 gives 0.
    auto* pTime = dynamic_cast<CMidiTimeParam*>(pParam);
    if (!pTime || dynamic_cast<CMidiDurationParam*>(pParam))
        return false;
    const int nTimeBase = pParam->GetTimeBase();
    const long long start = nTimeBase == 1 ? pFirst->GetAbsTime2() : pFirst->GetAbsTime();
    CMidiDurationParam length(pFirst, 3, int(std::max<long long>(0, pTime->GetValue() - start)));
    length.SetTimeBase(nTimeBase);
    return pFirst->ApplyParam(pTransaction, &length);
}

// --- CMidiNote ------------------------------------------------------------------------------------

CMidiNote::CMidiNote(int nId, DWORD status)
    : CMidiDurationEvent(nId, status, MIDI_NOTE_OFF)
{
}

// The one velocity given serves for played and written, attack and release alike, and both time
// bases start with the same tick and duration.
CMidiNote::CMidiNote(int nId, int nKey, int nVelocity, int nTick, int nDuration)
    : CMidiDurationEvent(nId, MIDI_NOTE_ON, MIDI_NOTE_OFF)
    , m_nKey(ClampMidiValue(nKey))
{
    m_nVelocity = m_nWrittenVelocity = m_nReleaseVelocity = m_nWrittenReleaseVelocity
        = ClampMidiValue(nVelocity);
    m_nTick = m_nTick2 = nTick;
    m_nDuration = m_nDuration2 = nDuration;
}

// Takes values only. Ties, ornament links, groups and the instrument are relations with other
// objects and are not copied; Clone binds the instrument itself afterwards.
CMidiNote::CMidiNote(int nId, const CMidiNote& other)
    : CMidiDurationEvent(nId, other.m_status, other.m_endStatus)
    , m_nKey(other.m_nKey)
    , m_nVelocity(other.m_nVelocity)
    , m_nWrittenVelocity(other.m_nWrittenVelocity)
    , m_nReleaseVelocity(other.m_nReleaseVelocity)
    , m_nWrittenReleaseVelocity(other.m_nWrittenReleaseVelocity)
    , m_nVoice(other.m_nVoice)
{
    m_nTick = other.m_nTick;
    m_nTick2 = other.m_nTick2;
    m_nDuration = other.m_nDuration;
}

// The flag comes first because it stops UpdateEndEvent from making a new end event for this note
// while its links are taken apart. The loop over the groups ends only because RemoveNote takes the
// group out of m_groups.
CMidiNote::~CMidiNote()
{
    m_bDestroying = true;
    while (!m_groups.empty())
        m_groups.back()->RemoveNote(this);
    // The links on both sides are cut before the neighbour's UpdateEndEvent runs, since that walks
    // the chain and would otherwise still reach this note. When the last note of a chain goes, the
    // note before it becomes the last and gets an end event of its own.
    if (CMidiNote* pPrev = m_pTiePrev) {
        m_pTiePrev = nullptr;
        pPrev->m_pTieNext = nullptr;
        pPrev->UpdateEndEvent();
    }
    if (CMidiNote* pNext = m_pTieNext) {
        m_pTieNext = nullptr;
        pNext->m_pTiePrev = nullptr;
        pNext->UpdateEndEvent();
    }
    if (m_pOrnamentPrev)
        m_pOrnamentPrev->m_pOrnamentNext = nullptr;
    if (m_pOrnamentNext)
        m_pOrnamentNext->m_pOrnamentPrev = nullptr;
    m_pOrnamentPrev = m_pOrnamentNext = nullptr;
    if (m_pInstrument) {
        RebindInstrument(nullptr);
        RequestInstrumentAssignment();
    }
    DeleteEndEvent();
}

// Calls f for the notes joined with this one, beginning at the start of the chain. At each note a
// tie link is preferred and an ornament link is followed only where there is no tie. Both walks
// stop when they come back to the note they began from, so a ring through that note ends.
template <class F> void CMidiNote::ForEachInChains(F f)
{
    // Backwards and forwards through tie links, else ornament links.
    CMidiNote* pFirst = this;
    while (CMidiNote* pPrev = pFirst->m_pTiePrev ? pFirst->m_pTiePrev : pFirst->m_pOrnamentPrev) {
        if (pPrev == this)
            break;
        pFirst = pPrev;
    }
    for (CMidiNote* p = pFirst; p;) {
        f(*p);
        CMidiNote* pNext = p->m_pTieNext ? p->m_pTieNext : p->m_pOrnamentNext;
        if (pNext == pFirst)
            break;
        p = pNext;
    }
}

// With bPropagate the value goes to the chain from its first note on, whichever note was called;
// without it only this note changes. The other velocity setters follow the same pattern.
void CMidiNote::SetVelocity(int nVelocity, bool bPropagate)
{
    nVelocity = ClampMidiValue(nVelocity);
    for (CMidiNote* p = bPropagate ? GetFirstTied() : this; p; p = bPropagate ? p->m_pTieNext : nullptr)
        p->m_nVelocity = nVelocity;
}

void CMidiNote::SetWrittenVelocity(int nVelocity, bool bPropagate)
{
    nVelocity = ClampMidiValue(nVelocity);
    for (CMidiNote* p = bPropagate ? GetFirstTied() : this; p; p = bPropagate ? p->m_pTieNext : nullptr)
        p->m_nWrittenVelocity = nVelocity;
}

void CMidiNote::SetVelocities(int nVelocity, int nWrittenVelocity, bool bPropagate)
{
    SetVelocity(nVelocity, bPropagate);
    SetWrittenVelocity(nWrittenVelocity, bPropagate);
}

void CMidiNote::SetReleaseVelocity(int nVelocity, bool bPropagate)
{
    nVelocity = ClampMidiValue(nVelocity);
    for (CMidiNote* p = bPropagate ? GetFirstTied() : this; p; p = bPropagate ? p->m_pTieNext : nullptr)
        p->m_nReleaseVelocity = nVelocity;
}

void CMidiNote::SetReleaseVelocities(int nVelocity, int nWrittenVelocity, bool bPropagate)
{
    SetReleaseVelocity(nVelocity, bPropagate);
    nWrittenVelocity = ClampMidiValue(nWrittenVelocity);
    for (CMidiNote* p = bPropagate ? GetFirstTied() : this; p; p = bPropagate ? p->m_pTieNext : nullptr)
        p->m_nWrittenReleaseVelocity = nWrittenVelocity;
}

bool CMidiNote::MirrorsScoreNote() const
{
    return CachedCast<CNoteBaseChunk>(GetScoreObject()) != nullptr;
}

// The score note's voice takes precedence over the stored one, which counts only for a note that
// mirrors none.
int CMidiNote::GetVoice() const
{
    if (const auto* pHead = CachedCast<const CNoteBaseChunk>(GetScoreObject()))
        return pHead->GetVoice();
    return m_nVoice;
}

// The voice is stored as well, so the note still has it after the link is gone. A null pHead
// clears the link and leaves the stored voice as it was.
void CMidiNote::LinkToScoreNote(CNoteBaseChunk* pHead)
{
    SetScoreObject(pHead);
    if (const CDurationChunk* pHolder = pHead ? pHead->GetHolder() : nullptr)
        SetStoredVoice(pHolder->GetVoice());
}

// Takes over the values while the tie links stay. The ornament links are cut before SetInstrument,
// which spreads through the chains and would otherwise carry the instrument along them from this
// note.
void CMidiNote::CopyNoteValues(const CMidiNote& from)
{
    m_nKey = ClampMidiValue(from.m_nKey);
    m_nVelocity = ClampMidiValue(from.m_nVelocity);
    m_nWrittenVelocity = ClampMidiValue(from.m_nWrittenVelocity);
    m_nReleaseVelocity = ClampMidiValue(from.m_nReleaseVelocity);
    m_nWrittenReleaseVelocity = ClampMidiValue(from.m_nWrittenReleaseVelocity);
    SetTimes(from.m_nTick, from.m_nTick2);
    SetDuration(from.m_nDuration);
    m_nVoice = from.m_nVoice;
    SetOrnamentPrev(nullptr);
    SetOrnamentNext(nullptr);
    SetInstrument(from.m_pInstrument);
}

void CMidiNote::QueueRendering()
{
    if (CMidiMeasure* pMeasure = GetMeasure())
        pMeasure->Invalidate(false);
}

void CMidiNote::FlushRendering()
{
    // Played values set directly (key, velocity) would otherwise play without the note's
    // articulations and styles until something else renders the part.
    if (CMidiMeasure* pMeasure = GetMeasure()) {
        pMeasure->Invalidate(false);
        pMeasure->FlushRendering(true);
    }
}

// All changes of tie links come through here, so both directions and the end events stay
// consistent. The new neighbour leaves its former predecessor, and the old successor becomes the
// start of its own chain. A null pNote ends the chain at this note. Ties to itself or to an
// earlier note of the chain are ignored.
void CMidiNote::SetTieNext(CMidiNote* pNote)
{
    if (pNote == m_pTieNext || pNote == this)
        return;
    // A note already before this one in the chain would close a loop; a note without tie links
    // cannot be in the chain, so a chain grows at its end without a walk.
    const bool bUnlinked = pNote && !pNote->m_pTiePrev && !pNote->m_pTieNext;
    for (const CMidiNote* p = m_pTiePrev; pNote && !bUnlinked && p; p = p->m_pTiePrev) {
        if (p == pNote)
            return;
    }
    CMidiNote* pOld = m_pTieNext;
    if (pOld)
        pOld->m_pTiePrev = nullptr;
    CMidiNote* pOtherPrev = pNote ? pNote->m_pTiePrev : nullptr;
    if (pOtherPrev)
        pOtherPrev->m_pTieNext = nullptr;
    m_pTieNext = pNote;
    if (pNote)
        pNote->m_pTiePrev = this;
    // End events are updated only now that every pointer is set, because UpdateEndEvent walks the
    // chain and adds up its durations. Up to four notes are affected: this one, its old successor,
    // the new one and the new one's former predecessor.
    UpdateEndEvent();
    if (pOld)
        pOld->UpdateEndEvent();
    if (pOtherPrev)
        pOtherPrev->UpdateEndEvent();
    if (pNote)
        pNote->UpdateEndEvent();
}

// Does its work through SetTieNext of the preceding note, so the loop check and the end event
// updates are not repeated here.
void CMidiNote::SetTiePrev(CMidiNote* pNote)
{
    if (pNote == m_pTiePrev)
        return;
    if (pNote) {
        pNote->SetTieNext(this);
    } else if (CMidiNote* pPrev = m_pTiePrev) {
        pPrev->SetTieNext(nullptr);
    }
}

// Keeps the two directions in step as SetTieNext does, but ornament links do not decide who holds
// the end event, so no update follows.
void CMidiNote::SetOrnamentNext(CMidiNote* pNote)
{
    if (pNote == m_pOrnamentNext || pNote == this)
        return;
    if (m_pOrnamentNext)
        m_pOrnamentNext->m_pOrnamentPrev = nullptr;
    if (pNote && pNote->m_pOrnamentPrev)
        pNote->m_pOrnamentPrev->m_pOrnamentNext = nullptr;
    m_pOrnamentNext = pNote;
    if (pNote)
        pNote->m_pOrnamentPrev = this;
}

void CMidiNote::SetOrnamentPrev(CMidiNote* pNote)
{
    if (pNote == m_pOrnamentPrev)
        return;
    if (pNote)
        pNote->SetOrnamentNext(this);
    else if (m_pOrnamentPrev)
        m_pOrnamentPrev->SetOrnamentNext(nullptr);
}

// The walk ends because SetTieNext refuses ties that would close a loop. An untied note is its own
// first and last note.
CMidiNote* CMidiNote::GetFirstTied() const
{
    const CMidiNote* p = this;
    while (p->m_pTiePrev)
        p = p->m_pTiePrev;
    return const_cast<CMidiNote*>(p);
}

CMidiNote* CMidiNote::GetLastTied() const
{
    const CMidiNote* p = this;
    while (p->m_pTieNext)
        p = p->m_pTieNext;
    return const_cast<CMidiNote*>(p);
}

// UpdateEndEvent keeps the end event at the last note of the chain, so the other notes have none
// of their own to return.
CMidiDurationEndEvent* CMidiNote::GetChainEndEvent() const
{
    return GetLastTied()->m_pEnd;
}

// Counts from the first note whichever note is asked: tied parts of 480, 480 and 240 give 1200
// from any of the three.
long long CMidiNote::GetTiedDuration(int nTimeBase) const
{
    long long total = 0;
    for (const CMidiNote* p = GetFirstTied(); p; p = p->m_pTieNext)
        total += p->GetDurationOf(nTimeBase);
    return total;
}

// Leaves the old chain first, so the note can also move behind one that followed it: in A-B-C,
// joining B to C gives A-C-B. A successor that pPrevious had is cut off. Null takes the note out
// of its chain, but a note without a predecessor is left unchanged.
void CMidiNote::JoinTieChain(CMidiNote* pPrevious)
{
    if (pPrevious == this || pPrevious == m_pTiePrev)
        return;
    LeaveTieChain();
    if (pPrevious)
        pPrevious->SetTieNext(this);
}

// Closes the gap behind the note: taking B out of A-B-C leaves A-C. The neighbours are read first
// because the two calls clear the links to them.
void CMidiNote::LeaveTieChain()
{
    CMidiNote* pPrev = m_pTiePrev;
    CMidiNote* pNext = m_pTieNext;
    SetTieNext(nullptr);
    SetTiePrev(nullptr);
    if (pPrev && pNext)
        pPrev->SetTieNext(pNext);
}

// Looks from this note onwards, so the note itself or one after it is refused with false and
// nothing changes. Null cuts the tie to the previous note and succeeds.
bool CMidiNote::SetTiePrevious(CMidiNote* pPrevious)
{
    if (pPrevious == m_pTiePrev)
        return true;
    for (const CMidiNote* p = this; pPrevious && p; p = p->m_pTieNext) {
        if (p == pPrevious)
            return false;
    }
    SetTiePrev(pPrevious);
    return true;
}

// The group does the linking, so its list and the note's change together. False means a null group
// or one already listed.
bool CMidiNote::AddGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup || std::find(m_groups.begin(), m_groups.end(), pGroup) != m_groups.end())
        return false;
    pGroup->AddNote(this);
    return true;
}

// Decides by the order of m_groups: the first group listed wins over later ones it excludes. Kinds
// outside the glissando to styles range are always accepted. For the others, an earlier group of
// class 5 refuses the asked one, and one of class 4 refuses it unless it is a glissando. Of two
// class 4 groups, neither a glissando, the first is accepted and the second refused.
bool CMidiNote::AcceptsGroup(const CMidiNoteGroup* pGroup) const
{
    const int nKind = pGroup->GetKind();
    if (nKind < CMidiNoteGroup::KIND_GLISSANDO || nKind > CMidiNoteGroup::KIND_STYLES)
        return true;
    for (const CMidiNoteGroup* pListed : m_groups) {
        if (pListed == pGroup)
            return true;
        const int nClass = CMidiNoteGroup::PrecedenceClassOf(pListed->GetKind());
        if (nClass == 5)
            return false;
        // A glissando plays past the ornaments listed before it.
        if (nClass == 4 && nKind != CMidiNoteGroup::KIND_GLISSANDO)
            return false;
    }
    return true;
}

bool CMidiNote::RemoveGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup || std::find(m_groups.begin(), m_groups.end(), pGroup) == m_groups.end())
        return false;
    pGroup->RemoveNote(this);
    return true;
}

// Walks a copy of the list, so a change to m_groups during the calls cannot upset the loop.
void CMidiNote::InvalidateGroups()
{
    const std::vector<CMidiNoteGroup*> groups = m_groups;
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->InvalidateMeasures();
}

// The clone has the same object id. Its status is set to note-on whatever the source's was, and
// since it has no links yet, SetInstrument reaches only the clone.
CMidiTrackEvent* CMidiNote::Clone() const
{
    auto* pClone = new CMidiNote(GetObjectId(), *this);
    pClone->m_status = MIDI_NOTE_ON;
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

// A note without a generator is its own source. For a generated one the walk goes back over ties,
// else ornament links, to the note that began the chain.
CMidiTrackEvent* CMidiNote::GetSourceEvent()
{
    if (!GetGenerator())
        return this;
    CMidiNote* p = this;
    while (CMidiNote* pPrev = p->m_pTiePrev ? p->m_pTiePrev : p->m_pOrnamentPrev) {
        if (pPrev == this)
            break;
        p = pPrev;
    }
    return p;
}

// One selected note makes the whole chain count as selected. The base version is named explicitly,
// because calling the override here would recurse without end.
bool CMidiNote::IsSelected() const
{
    bool bSelected = false;
    const_cast<CMidiNote*>(this)->ForEachInChains(
        [&](CMidiNote& note) { bSelected = bSelected || note.CMidiTrackEvent::IsSelected(); });
    return bSelected;
}

bool CMidiNote::IsRangeSelected() const
{
    bool bSelected = false;
    const_cast<CMidiNote*>(this)->ForEachInChains(
        [&](CMidiNote& note) { bSelected = bSelected || note.CMidiTrackEvent::IsRangeSelected(); });
    return bSelected;
}

bool CMidiNote::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (!CMidiDurationEvent::AttachToMeasure(pMeasure))
        return false;
    // A group lists a note only while it is placed, and re-renders the measures its notes lie in:
    // a note placed or moved to another bar takes its groups along.
    const std::vector<CMidiNoteGroup*> groups = m_groups;
    for (CMidiNoteGroup* pGroup : groups) {
        pGroup->AddNote(this);
        pGroup->UpdateMeasureLinks();
    }
    return true;
}

// With bDelete the groups let go of the note first, and nothing of the note is used after the base
// call. Without it the note keeps its groups and ties, and UpdateEndEvent removes the end event of
// a note that has no measure.
bool CMidiNote::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    if (!pMeasure || pMeasure != GetMeasure())
        return false;
    if (bDelete) {
        while (!m_groups.empty())
            m_groups.back()->RemoveNote(this);
        // Deleting: the note goes with everything it holds.
        return CMidiEvent::DetachFromMeasure(pMeasure, true);
    }
    CMidiEvent::DetachFromMeasure(pMeasure, false);
    UpdateEndEvent();
    return true;
}

// Only a positive index gives the status as it is. Otherwise the note-on bit 0x10 is cleared and
// 0x80 set, keeping the low four bits: 0x93 becomes 0x83.
DWORD CMidiNote::GetStatus(int nIndex) const
{
    const DWORD word = CMidiEvent::GetStatus(nIndex);
    return nIndex > 0 ? word : (word & ~DWORD(0x10)) | 0x80;
}

// Packs the status into the low byte, the key into bits 8-14 and the velocity into bits 16-22.
// With status 0x90, key 60 and velocity 100 the word is 0x643C90. A negative index takes the
// release velocity.
DWORD CMidiNote::GetMessage(int nIndex) const
{
    const int nVelocity = nIndex < 0 ? m_nReleaseVelocity : m_nVelocity;
    return GetStatus(nIndex) | (DWORD(m_nKey & 0x7F) << 8) | (DWORD(nVelocity & 0x7F) << 16);
}

// Adds the instrument's transposition, so key 60 with -12 is written as 48. Note-on and note-off
// both use this key, without which a reader could not match them.
BYTE CMidiNote::FileKey() const
{
    const int nTranspose = m_pInstrument ? m_pInstrument->GetTranspose() : 0;
    return BYTE(ClampMidiValue(m_nKey + nTranspose));
}

// Writes three bytes and stops at the first that fails. Time base 1 selects the written velocity,
// any other the played one.
bool CMidiNote::WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const
{
    return buffer.WriteByte(BYTE(GetStatus(1))) && buffer.WriteByte(FileKey())
        && buffer.WriteByte(BYTE(nTimeBase == 1 ? m_nWrittenVelocity : m_nVelocity));
}

bool CMidiNote::WriteEndToFile(CMidiFileBuffer& buffer, int nTimeBase) const
{
    // The release velocity, so that a file read and written again keeps its note-off velocities.
    return buffer.WriteByte(BYTE(GetStatus(-1))) && buffer.WriteByte(FileKey())
        && buffer.WriteByte(BYTE(nTimeBase == 1 ? m_nWrittenReleaseVelocity : m_nReleaseVelocity));
}

// Reads the two data bytes after the status. If either is missing, the note stays unchanged.
// Note-on bytes 60 and 0 give a note-off of key 60 with velocity 64.
bool CMidiNote::ReadFromFile(CMidiFileBuffer& buffer)
{
    BYTE key = 0;
    BYTE velocity = 0;
    if (!buffer.ReadByte(key) || !buffer.ReadByte(velocity))
        return false;
    m_nKey = key > 127 ? 127 : key;
    m_nVelocity = m_nWrittenVelocity = velocity > 127 ? 127 : velocity;
    // A note-on of velocity 0 is a note-off of the default release velocity; a real note-off keeps
    // its own.
    if (velocity == 0 && m_status == MIDI_NOTE_ON) {
        m_status = MIDI_NOTE_OFF;
        m_nVelocity = m_nWrittenVelocity = 64;
    }
    return true;
}

// A note of no length exactly at the end of its measure is refused, such as one at tick 1920 of a
// measure 1920 long. In time base 1, generated notes and the grace notes of the score are refused
// too.
bool CMidiNote::IsValid(int nTimeBase) const
{
    const CMidiMeasure* pMeasure = GetMeasure();
    if (m_nDuration == 0 && pMeasure && pMeasure->GetSystem() && m_nTick == pMeasure->GetLength())
        return false;
    if (nTimeBase == 1) {
        if (GetGenerator())
            return false;
        const auto* pHead = CachedCast<const CNoteChunk>(GetScoreObject());
        const CVerticalEventChunk* pEvent = pHead ? pHead->GetVerticalEvent() : nullptr;
        if (pEvent && pEvent->IsGrace())
            return false;
    }
    return true;
}

CString CMidiNote::GetParamName(int nIndex) const
{
    if (nIndex == 5)
        return "Velocity";
    return CMidiEvent::GetParamName(nIndex);
}

CString CMidiNote::FormatParam(int nIndex, int nTimeBase) const
{
    CString text;
    switch (nIndex) {
    // The duration shown is that of the whole tie chain. One bar, two beats and 40 ticks read
    // "1:2:0040"; without a system there are no bars to count in, and plain ticks are shown.
    case 3: {
        const CMidiSystem* pSystem = GetSystem();
        const long long duration = GetTiedDuration(nTimeBase);
        if (!pSystem) {
            text.Format("%lld", duration);
            return text;
        }
        int nBars = 0;
        int nBeats = 0;
        int nTicks = 0;
        pSystem->TicksToDuration(duration, nBars, nBeats, nTicks);
        text.Format("%d:%d:%04d", nBars, nBeats, nTicks);
        return text;
    }
    case 4:
        return GetNoteName(m_nKey);
    case 5:
        text.Format("%d", nTimeBase == 1 ? m_nWrittenVelocity : m_nVelocity);
        return text;
    default:
        return CMidiEvent::FormatParam(nIndex, nTimeBase);
    }
}

namespace {

// The velocity settings' display (numbers or percent) applies to the editor; the value itself is
// read from the note, never parsed back from the event's number text.
class CNoteVelocityParam : public CMidiNumericBoundParam
{
public:
    CNoteVelocityParam(CMidiNote* pNote, int nVelocity)
        : CMidiNumericBoundParam(pNote, 5, nVelocity, 0, 127, kVelocityDisplaySetting)
    {
    }

protected:
    bool ValueFromEvent(int& nValue) const override
    {
        const auto* pNote = CachedCast<const CMidiNote>(m_pEvent);
        if (!pNote)
            return false;
        nValue = m_nTimeBase == 1 ? pNote->GetWrittenVelocity() : pNote->GetVelocity();
        return true;
    }

private:
    static constexpr UINT kVelocityDisplaySetting = 1283;
};

} // namespace

// The parameters start from the values of time base 1: the written duration of the whole chain and
// the written velocity.
CMidiParam* CMidiNote::CreateParam(int nIndex)
{
    switch (nIndex) {
    case 3:
        return new CMidiDurationParam(this, 3, int(GetTiedDuration(1)));
    case 4:
        return new CMidiPitchParam(this, 4, m_nKey);
    case 5:
        return new CNoteVelocityParam(this, m_nWrittenVelocity);
    default:
        return CMidiEvent::CreateParam(nIndex);
    }
}

// Numeric parameters of columns 3 to 5 are handled here, each in its own undo group; others go to
// the base class. A negative duration counts as 0. A duration change of a note outside a measure
// does nothing and still returns true.
bool CMidiNote::ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pValue = CachedCast<CMidiNumericParam>(pParam);
    if (!pValue)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    switch (pParam->GetIndex()) {
    case 3: {
        if (!GetMeasure())
            return true;
        CEditGroup group(pTransaction, kChangeNoteDurationGroup);
        SetTiedDuration(pTransaction, std::max(0, pValue->GetValue()));
        if (!GetScoreObject())
            UpdateInstrument(pTransaction);
        return true;
    }
    case 4: {
        CEditGroup group(pTransaction, kChangeNotePitchGroup);
        SetKeyOnly(pTransaction, pValue->GetValue());
        return true;
    }
    case 5: {
        CEditGroup group(pTransaction, kChangeNoteVelocityGroup);
        SetVelocityOnly(pTransaction, pValue->GetValue());
        return true;
    }
    default:
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    }
}

void CMidiNote::SetVoice(CEditTransaction* pTransaction, int nVoice)
{
    auto* pHead = CachedCast<CNoteChunk>(GetScoreObject());
    if (!pHead) {
        // A tablature note moves itself between its event's stems.
        CMidiEvent::SetVoice(pTransaction, nVoice);
        return;
    }
    CStemChunk* pOldStem = pHead->GetStem();
    CVerticalEventChunk* pEvent = pOldStem ? pOldStem->GetVerticalEvent() : nullptr;
    if (!pEvent || nVoice < 0 || nVoice > 3 || pHead->GetVoice() == nVoice)
        return;
    // A stem with this single note moves as a whole when the new voice has no stem. Otherwise the
    // head changes stems: one note of a three-note chord gets a stem of the same duration in the
    // new voice and the other two stay. A single note entering an occupied voice joins the stem
    // there, and its old, empty stem is deleted.
    if (!CachedCast<CStemChunk>(pEvent->GetVoice(nVoice)) && pOldStem->GetNotes().size() < 2) {
        pOldStem->SetVoice(pTransaction, nVoice);
    } else {
        CStemChunk* pTarget
            = CStemChunk::GetOrInsert(pTransaction, pEvent, nVoice, pOldStem->GetDurationCode());
        if (!pTarget)
            return;
        if (pTransaction && pTransaction->IsRecording()) {
            pTransaction->Execute(std::make_unique<COpNoteHeadChgStem>(pHead, pTarget));
        } else {
            pHead->ChangeStemDirect(pTarget);
        }
        if (pOldStem->GetNotes().empty())
            pOldStem->Delete(pTransaction);
    }
    RefreshScoreVoices(pTransaction);
}

// Tied and ornament notes take the instrument together, and the assignment is requested once at
// the end, only if some note changed.
void CMidiNote::SetInstrument(CMidiInstrument* pInstrument)
{
    bool bChanged = false;
    ForEachInChains([&](CMidiNote& note) {
        if (note.m_pInstrument != pInstrument) {
            note.RebindInstrument(pInstrument);
            bChanged = true;
        }
    });
    if (bChanged)
        RequestInstrumentAssignment();
}

// Keeps one end event per tie chain, at its last note. A note that mirrors a score note needs one
// only if the chain's total duration is above 0; any other placed note always does.
void CMidiNote::UpdateEndEvent()
{
    if (m_bDestroying)
        return;
    if (!GetMeasure()) {
        DeleteEndEvent();
        return;
    }
    CMidiNote* pLast = GetLastTied();
    const bool bNeeded = !MirrorsScoreNote() || GetTiedDuration(0) > 0;
    const bool bShouldHold = bNeeded && !m_pTieNext;
    // This note holds an end it should not have. It is deleted when the last note has one already
    // or none is needed; otherwise the same object passes to the last note, as when a tie is added
    // after this note.
    if (m_pEnd && !bShouldHold) {
        if (pLast->m_pEnd || !bNeeded) {
            DeleteEndEvent();
        } else {
            CMidiDurationEndEvent* pEnd = m_pEnd;
            m_pEnd = nullptr;
            pEnd->m_pStart = nullptr;
            pLast->LinkEndEvent(pEnd);
        }
    } else if (bNeeded && !pLast->m_pEnd) {
        pLast->LinkEndEvent(new CMidiDurationEndEvent(NextObjectId(), pLast));
    } else if (bShouldHold && m_pEnd && m_pEnd->GetMeasure() != GetMeasure()) {
        // The note moved to another measure and its end stayed behind; linking it again brings it
        // along.
        LinkEndEvent(m_pEnd);
    }
}

// Moves the note with its whole tied length and returns the time it has afterwards, which is the
// old one if it is not in a track. The end of the track is updated after the move.
int CMidiNote::ChangeTime(CEditTransaction* pTransaction, int nAbsTick)
{
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack || nAbsTick == GetAbsTime())
        return GetAbsTime();
    SetTimeAndTiedDuration(pTransaction, nAbsTick, GetTiedDuration(0));
    pTrack->UpdateEndOfTrack(pTransaction, false);
    return GetAbsTime();
}

// Setting the total duration to 0 comes before the base deletion, while this note still has the
// track and ties needed to reach its continuations. When the deletion is not to be recorded, that
// step runs without a transaction.
bool CMidiNote::Delete(CEditTransaction* pTransaction)
{
    const bool bRecord = RecordsDeletion(pTransaction);
    CEditGroup group(bRecord ? pTransaction : nullptr, kDeleteMidiEventGroup);
    // The continuations of a tied note go with it.
    SetTiedDuration(bRecord ? pTransaction : nullptr, 0);
    return CMidiEvent::Delete(pTransaction);
}

// Records a change to the default values and has an empty direct action, so without recording
// nothing is altered. Nothing is recorded when key, velocity and the chain's release velocity are
// already 0.
void CMidiNote::RecordValueReset(CEditTransaction* pTransaction)
{
    if (m_nKey != 0 || m_nVelocity != 0 || GetLastTied()->GetReleaseVelocity() != 0)
        RunMidiEventEdit(
            pTransaction, [&] { return std::make_unique<COpMidiNoteChg>(*this, TMidiNoteValues()); }, [] {});
}

// Copies only this note's own part of a tied note; the overload with a total sets the length of
// the whole chain.
CMidiTrackEvent* CMidiNote::InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick)
{
    return InsertCopy(pTransaction, pMeasure, nTick, m_nDuration);
}

CMidiNote* CMidiNote::InsertCopy(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, long long total)
{
    auto* pFound = CachedCast<CMidiNote>(
        InsertNewEvent(pTransaction, pMeasure, nTick, [](int nId) { return new CMidiNote(nId); }));
    if (!pFound)
        return nullptr;
    // The length is set before key and velocity, so that the continuations it may add are in the
    // chain when SetKeyVelocity spreads the values. The stored voice is the one GetVoice gives,
    // thus the score's voice for a mirroring source.
    pFound->ChangeInstrument(pTransaction, m_pInstrument);
    pFound->SetTiedDuration(pTransaction, total);
    pFound->SetKeyVelocity(pTransaction, m_nKey, m_nVelocity);
    pFound->SetStoredVoice(GetVoice());
    return pFound;
}

CMidiNote* CMidiNote::Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
    CMidiInstrument* pInstrument, int nTick, long long duration, int nKey, int nVelocity)
{
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    // A temporary prototype carries key and velocity into InsertCopy. Its int duration is capped
    // at INT_MAX, but the new note gets its length from the full value passed separately. The
    // prototype has no instrument, so a given one is set on the new note afterwards, in the same
    // undo group.
    CMidiNote prototype(-1, nKey, nVelocity, 0, int(std::min<long long>(duration, INT_MAX)));
    CMidiNote* pNew = prototype.InsertCopy(pTransaction, pMeasure, nTick, duration);
    if (pNew && pInstrument)
        pNew->ChangeInstrument(pTransaction, pInstrument);
    return pNew;
}

CMidiNote* CMidiNote::InsertCopyFor(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick,
    long long total, CMidiInstrument* pInstrument)
{
    CCopyBinding binding(*this, pInstrument);
    return InsertCopy(pTransaction, pMeasure, nTick, total);
}

// Sets played and written values alike. A note that mirrors a score note changes alone, since its
// tied neighbours mirror heads of their own; otherwise the whole chain takes the values.
void CMidiNote::SetKeyAndVelocity(int nKey, int nVelocity, int nReleaseVelocity)
{
    const auto set = [&](CMidiNote& note) {
        note.SetKey(nKey);
        note.SetVelocities(nVelocity, nVelocity);
        note.SetReleaseVelocities(nReleaseVelocity, nReleaseVelocity);
    };
    if (MirrorsScoreNote()) {
        set(*this);
        return;
    }
    for (CMidiNote* p = GetFirstTied(); p; p = p->m_pTieNext)
        set(*p);
}

void CMidiNote::SetKeyVelocity(CEditTransaction* pTransaction, int nKey, int nVelocity)
{
    if (nKey == m_nKey && nVelocity == m_nVelocity)
        return;
    // A recorded change of a note that mirrors a score note is made on the note head, which
    // passes it on to this note: undo then restores the score, and the note with it. An operation
    // on the note itself would address an event the next rendering of the score re-makes.
    auto* pHead
        = pTransaction && pTransaction->IsRecording() ? CachedCast<CNoteChunk>(GetScoreObject()) : nullptr;
    if (pHead) {
        CEditGroup group(pTransaction, kChangeMidiEventGroup);
        if (nKey != m_nKey)
            pHead->SetMidiPitchWithTies(ClampMidiValue(nKey), pTransaction);
        if (nVelocity != m_nVelocity) {
            // Tied heads sound as one note: the whole chain takes the velocity.
            std::vector<CNoteChunk*> chain;
            // Collects the chain before changing it, so the changes cannot disturb the walk. The
            // walk ends at a head without a further tie or at one already collected, which also
            // covers ties that run in a circle.
            for (auto* pTied = const_cast<CNoteChunk*>(pHead->GetTieChainStart());
                 pTied && std::find(chain.begin(), chain.end(), pTied) == chain.end();
                 pTied = pTied->GetTieEndNote())
                chain.push_back(pTied);
            for (CNoteChunk* pTied : chain)
                pTied->ChangeVelocity(pTransaction, ClampMidiValue(nVelocity));
        }
        return;
    }
    // The release velocity stays.
    const TMidiNoteValues values { nKey, nVelocity, GetLastTied()->GetReleaseVelocity() };
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiNoteChg>(*this, values); },
        [&] { SetKeyAndVelocity(values.nKey, values.nVelocity, values.nReleaseVelocity); });
}

// Sets the length of the whole chain; nothing happens when it is unchanged or the note is not in a
// track. For a note at 1440, a total of 960 needs bars up to tick 2400.
void CMidiNote::SetTiedDuration(CEditTransaction* pTransaction, long long total)
{
    if (total == GetTiedDuration(0))
        return;
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack)
        return;
    // Bars the note now reaches are added as their own undo steps (in the score for a bound part),
    // before the change that needs them; without a transaction the track grows as it places.
    if (pTransaction)
        pTrack->InsertMeasures(pTransaction, GetAbsTime() + total, true);
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiEventDurationChg>(*this, total); },
        [&] { pTrack->SetNoteDuration(this, total); });
}

// False means no track or a negative tick; asking for the time and length the note already has
// succeeds without an edit.
bool CMidiNote::SetTimeAndTiedDuration(CEditTransaction* pTransaction, long long tick, long long total)
{
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack || tick < 0)
        return false;
    if (tick == GetAbsTime() && total == GetTiedDuration(0))
        return true;
    if (pTransaction)
        pTrack->InsertMeasures(pTransaction, GetAbsTime() + total, true);
    bool bApplied = false;
    bool bMoved = false;
    RunMidiEventEdit(
        pTransaction, [&] { return std::make_unique<COpMidiEventTimeDurationChg>(*this, tick, total); },
        [&] {
            bApplied = true;
            bMoved = pTrack->MoveNoteTo(this, tick, total);
        });
    // Only the direct action learns whether MoveNoteTo succeeded. When the edit ran as a recorded
    // operation, the action was not called and the answer is true.
    return bApplied ? bMoved : true;
}

// Gives each letter two slots, natural and sharp. E has no sharp, so semitones above 4 move up one
// slot to keep F on an even one. Key 66 has semitone 6, which becomes 7: letter 3 is F, odd means
// sharp, and 66 / 12 gives "F#-5". Key 60 is "C-5".
CString CMidiNote::GetNoteName(int nKey)
{
    int nStep = nKey % 12;
    if (nStep > 4)
        ++nStep;
    CString text;
    text.Format("%c%s-%d", "CDEFGAB"[nStep / 2], (nStep & 1) ? "#" : "", nKey / 12);
    return text;
}

// Uses the slots of GetNoteName without the octave, so keys 54 and 66 both give "F#".
CString CMidiNote::GetPitchClassName(int nKey)
{
    int nStep = nKey % 12;
    if (nStep > 4)
        ++nStep;
    CString text;
    text.Format("%c%s", "CDEFGAB"[nStep / 2], (nStep & 1) ? "#" : "");
    return text;
}

// Splits a key with the same slots for callers that need numbers: nStep runs from 0 for C to 6 for
// B. Key 70 gives octave 5, semitone 10 moved to 11, hence step 5 (A) and black. Expects a key of
// 0 or above, as the remainder of a negative one would be negative.
void CMidiNote::SplitKey(int nKey, int& nOctave, int& nStep, bool& bBlack)
{
    int nSemitone = nKey % 12;
    if (nSemitone > 4)
        ++nSemitone;
    nOctave = nKey / 12;
    nStep = nSemitone / 2;
    bBlack = (nSemitone & 1) != 0;
}

} // namespace qm
