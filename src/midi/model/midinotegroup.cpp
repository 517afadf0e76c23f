/*
 * Turns markings of the score into changes of MIDI playback: velocities, note lengths, start
 * times, tempo events and a controller. A group keeps a list of notes and a list of measures, and
 * the notes and measures list the group in turn, so the two sides have to change together. When a
 * group's source changes, the links are refreshed and the bars are invalidated; Render then works
 * out the effect and writes it to the track. Events and notes that rendering creates carry the
 * group as their generator, and a busy flag keeps the group's own deletions apart from removals
 * that come from elsewhere. Written lengths and times are put back after playback edits, so a
 * later rendering can start from them.
 */
#include "midi/model/midinotegroup.h"

#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midieventorder.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace qm {

namespace {

constexpr DWORD kGroupTempoStatus = 0xFF;
constexpr DWORD kGroupTempoType = 0x51;

// Tells whether a bar still has a note in the group. AddNote asks this to find the first note of a
// bar and RemoveNote to find the last, which is when the bar's link has to change.
bool GroupListsMeasure(const std::vector<CMidiNote*>& notes, const CMidiMeasure* pMeasure)
{
    return std::any_of(
        notes.begin(), notes.end(), [pMeasure](const CMidiNote* p) { return p->GetMeasure() == pMeasure; });
}

// Event times count from the start of their bar, so the system's start is added: an event at 480
// in a system starting at 1920 lies at 2400. Without a measure or system the bar-relative time is
// returned as it is.
long long GroupAbsTime(const CMidiTrackEvent* pEvent)
{
    const CMidiMeasure* pMeasure = pEvent->GetMeasure();
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return (pSystem ? pSystem->GetStartTime() : 0) + pEvent->GetTime();
}

bool IsTempoEvent(const CMidiTrackEvent* pEvent)
{
    const auto* pTempo = dynamic_cast<const CMidiTempo*>(pEvent);
    return pTempo != nullptr;
}

// Sets a note's played length through its track (which splits it at the bar line into tied
// continuations), keeping its written length.
void GroupSetPlayedLength(CMidiNote* pNote, long long length)
{
    // Read before the length is set and written back at the end, so the written length survives
    // whatever the setter does to it.
    const int nWritten = pNote->GetDuration2();
    CMidiMeasure* pMeasure = pNote->GetMeasure();
    // Only a track can split a note over the bar line; a note outside a track simply takes the
    // whole length.
    if (CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr)
        pTrack->SetNoteDuration(pNote, length);
    else
        pNote->SetDuration(int(length));
    pNote->SetDuration2(nWritten);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CMidiNoteGroup

CMidiNoteGroup::CMidiNoteGroup(int nKind, int nId)
    : CMidiObject(nId)
    , m_nKind(nKind)
{
}

// Each pass must shorten the list it tests. RemoveNote erases the note and may already unlink its
// bar, so the second loop handles the bars that were linked without a note of this group in them.
CMidiNoteGroup::~CMidiNoteGroup()
{
    while (!m_notes.empty())
        CMidiNoteGroup::RemoveNote(m_notes.back());
    while (!m_measures.empty())
        m_measures.back()->RemoveNoteGroup(this);
}

// Depends on the numeric order of the kinds: each test catches what the smaller limits left over.
// A kind above KIND_SLUR other than KIND_ARPEGGIO gets 4 up to KIND_STYLES and 5 beyond it.
int CMidiNoteGroup::PrecedenceClassOf(int nKind)
{
    if (nKind <= KIND_FERMATA)
        return 0;
    if (nKind <= KIND_ACCENT)
        return 1;
    if (nKind <= KIND_SLUR)
        return 2;
    if (nKind == KIND_ARPEGGIO)
        return 3;
    return nKind <= KIND_STYLES ? 4 : 5;
}

// Links note and group in both directions, then links the bar if this is its first note here. A
// note without a measure is listed on the note's side only and isn't held in m_notes.
void CMidiNoteGroup::AddNote(CMidiNote* pNote)
{
    if (!pNote)
        return;
    auto& groups = pNote->m_groups;
    if (std::find(groups.begin(), groups.end(), this) == groups.end())
        groups.push_back(this);
    CMidiMeasure* pMeasure = pNote->GetMeasure();
    if (HoldsNote(pNote) || !pMeasure)
        return;
    // Must be worked out before the note is inserted; afterwards the note itself would match and
    // its bar would not be linked.
    const bool bNewMeasure = !GroupListsMeasure(m_notes, pMeasure);
    m_notes.push_back(pNote);
    // GetStartTime reads the front note and CollectMeasures compares neighbours, so both lean on
    // this order. The sort is stable, so notes that compare equal stay in the order they were
    // added.
    std::stable_sort(m_notes.begin(), m_notes.end(),
        [](const CMidiNote* a, const CMidiNote* b) { return MidiGroupEventOrder(a, b); });
    if (bNewMeasure)
        LinkMeasure(pMeasure);
}

// Undoes AddNote on both sides. The note's own list is cleaned even when the group doesn't hold
// the note, which covers notes that were added while they had no measure.
void CMidiNoteGroup::RemoveNote(CMidiNote* pNote)
{
    if (!pNote)
        return;
    auto& groups = pNote->m_groups;
    groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
    const auto it = std::remove(m_notes.begin(), m_notes.end(), pNote);
    if (it == m_notes.end())
        return;
    m_notes.erase(it, m_notes.end());
    // Only the note's own bar can have lost its last note, so no other link needs checking.
    if (const CMidiMeasure* pMeasure = pNote->GetMeasure()) {
        if (!GroupListsMeasure(m_notes, pMeasure))
            UnlinkMeasure(const_cast<CMidiMeasure*>(pMeasure));
        return;
    }
    // The note has already left its bar, so there is no telling which link it supported and each
    // linked bar is checked. The loop runs over a copy because UnlinkMeasure changes m_measures.
    const std::vector<CMidiMeasure*> measures = m_measures;
    for (CMidiMeasure* pLinked : measures) {
        if (!GroupListsMeasure(m_notes, pLinked))
            UnlinkMeasure(pLinked);
    }
}

// Starts from the front afresh each time, because RemoveNote changes the list; a RemoveNote that
// kept the note would make this loop endless.
void CMidiNoteGroup::RemoveAllNotes()
{
    while (!m_notes.empty())
        RemoveNote(m_notes.front());
}

bool CMidiNoteGroup::HoldsNote(const CMidiNote* pNote) const
{
    return std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end();
}

// Compares with the last entry only, which is enough to avoid duplicates as long as the notes of
// one bar stand next to each other in m_notes.
void CMidiNoteGroup::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    for (const CMidiNote* pNote : m_notes) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        if (pMeasure && (measures.empty() || measures.back() != pMeasure))
            measures.push_back(pMeasure);
    }
}

// Brings the links in line with what CollectMeasures reports: bars no longer wanted are dropped
// first, then the wanted ones are linked. The old links are copied because unlinking changes
// m_measures during the loop.
void CMidiNoteGroup::UpdateMeasureLinks()
{
    std::vector<CMidiMeasure*> wanted;
    CollectMeasures(wanted);
    const std::vector<CMidiMeasure*> linked = m_measures;
    for (CMidiMeasure* pMeasure : linked) {
        if (std::find(wanted.begin(), wanted.end(), pMeasure) == wanted.end())
            UnlinkMeasure(pMeasure);
    }
    for (CMidiMeasure* pMeasure : wanted)
        LinkMeasure(pMeasure);
}

void CMidiNoteGroup::LinkMeasure(CMidiMeasure* pMeasure)
{
    if (pMeasure)
        pMeasure->AddNoteGroup(this);
}

void CMidiNoteGroup::UnlinkMeasure(CMidiMeasure* pMeasure)
{
    if (pMeasure)
        pMeasure->RemoveNoteGroup(this);
}

// Takes the linked bars together with the bars the notes are in now, since a note may have moved
// to a bar that isn't linked yet. Both the old and the new place then get rendered.
void CMidiNoteGroup::InvalidateMeasures()
{
    std::vector<CMidiMeasure*> measures = m_measures;
    for (CMidiNote* pNote : m_notes) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
            measures.push_back(pMeasure);
    }
    for (CMidiMeasure* pMeasure : measures)
        pMeasure->Invalidate(false);
}

void CMidiNoteGroup::OnMeasureChanged(CMidiMeasure* pMeasure)
{
    if (pMeasure)
        pMeasure->Invalidate(false);
}

// The front note counts as the earliest, which holds while the list is kept sorted as in AddNote.
// An empty group reports 0.
long long CMidiNoteGroup::GetStartTime() const
{
    return m_notes.empty() ? 0 : GroupAbsTime(m_notes.front());
}

bool CMidiNoteGroup::IsActiveOn(const CMidiNote* pNote) const
{
    return pNote->AcceptsGroup(this);
}

// Handles the note's side of the link alone; m_notes and the measures stay as they are.
// AddNoteUnlinked pairs it with AppendNote so that both sides agree.
void CMidiNoteGroup::ListOnNote(CMidiNote* pNote)
{
    auto& groups = pNote->m_groups;
    if (std::find(groups.begin(), groups.end(), this) == groups.end())
        groups.push_back(this);
}

void CMidiNoteGroup::UnlistFromNote(CMidiNote* pNote)
{
    auto& groups = pNote->m_groups;
    groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
}

// Adds at the end without sorting or linking a bar, so a group filled this way can't rely on its
// notes being in time order.
void CMidiNoteGroup::AppendNote(CMidiNote* pNote)
{
    if (!HoldsNote(pNote))
        m_notes.push_back(pNote);
}

// Handles the group's side alone. The pointer is only compared, so the note's contents are not
// touched.
void CMidiNoteGroup::ForgetNote(const CMidiNote* pNote)
{
    m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), pNote), m_notes.end());
}

// ---------------------------------------------------------------------------------------------
// CMidiAddedNotes

CMidiAddedNotes::~CMidiAddedNotes()
{
    DeleteAll();
}

void CMidiAddedNotes::Add(CMidiNote* pNote)
{
    if (!pNote || std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end())
        return;
    // The generator marks the note as this group's work. Delete follows ties only through notes
    // marked this way, and the renderers stop claiming continuations when they meet a note that
    // has a generator.
    pNote->SetGenerator(&m_owner);
    m_notes.push_back(pNote);
}

// Deletes a note along with the continuations this group tied to it. Callers must expect several
// entries of m_notes to vanish in one call.
void CMidiAddedNotes::Delete(CMidiNote* pNote)
{
    // The earlier value is kept and put back at the end, so a call made while the flag is already
    // set doesn't clear it too soon.
    const bool bWasBusy = m_bBusy;
    m_bBusy = true;
    // The continuations tied on from it go with it.
    std::vector<CMidiNote*> chain;
    // The note passed in is taken whatever its generator; after it the walk ends at the first note
    // that isn't this group's, so a continuation owned by something else stays.
    for (CMidiNote* p = pNote; p; p = p->GetTieNext()) {
        if (p != pNote && p->GetGenerator() != &m_owner)
            break;
        chain.push_back(p);
    }
    // Goes from the tail to the head: with A tied to B and B to C, C is deleted first, then B,
    // then A, so no note goes while its continuation in the chain still exists.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CMidiNote* p = *it;
        // Taken out of the list by hand, because Release ignores events while the busy flag is
        // set.
        m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), p), m_notes.end());
        DeleteTrackEvent(p);
    }
    m_bBusy = bWasBusy;
}

void CMidiAddedNotes::DeleteAll()
{
    // Tests for emptiness each time instead of iterating, since one Delete can remove a whole tied
    // chain.
    while (!m_notes.empty())
        Delete(m_notes.back());
}

std::vector<CMidiNote*> CMidiAddedNotes::NotesOf(const CMidiMeasure* pMeasure) const
{
    std::vector<CMidiNote*> notes;
    for (CMidiNote* pNote : m_notes) {
        if (pNote->GetMeasure() == pMeasure)
            notes.push_back(pNote);
    }
    return notes;
}

// Deletes the entries of range from index nUsed on: with four entries and nUsed 2, the third and
// fourth go. The lookup passes over notes that aren't in this list, including those an earlier
// Delete took along with its chain.
void CMidiAddedNotes::DeleteUnused(const std::vector<CMidiNote*>& range, size_t nUsed)
{
    for (size_t i = nUsed; i < range.size(); ++i) {
        if (std::find(m_notes.begin(), m_notes.end(), range[i]) != m_notes.end())
            Delete(range[i]);
    }
}

// Drops added notes whose bar is no longer linked to the owner, so the owner's links must be up to
// date before the call.
void CMidiAddedNotes::Prune()
{
    const std::vector<CMidiMeasure*>& linked = m_owner.GetMeasures();
    const std::vector<CMidiNote*> notes = m_notes;
    for (CMidiNote* pNote : notes) {
        // An earlier Delete may have taken this note as a continuation. The copied pointer would
        // then be dead, so it is looked up before it is used.
        if (std::find(m_notes.begin(), m_notes.end(), pNote) == m_notes.end())
            continue;
        if (std::find(linked.begin(), linked.end(), pNote->GetMeasure()) == linked.end())
            Delete(pNote);
    }
}

// An added note exists only as the follow-up of another note; with neither a tie nor an ornament
// leading to it, it has nothing to continue. The lookup stands first in the condition so that a
// note already deleted in this loop isn't read.
void CMidiAddedNotes::DeleteOrphans()
{
    const std::vector<CMidiNote*> notes = m_notes;
    for (CMidiNote* pNote : notes) {
        if (std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end() && !pNote->GetTiePrevious()
            && !pNote->GetOrnamentPrevious())
            Delete(pNote);
    }
}

// Forgets an event that is removed from outside, so the list keeps no dead pointer. While Delete
// is running, the entry has already been erased there.
void CMidiAddedNotes::Release(const CMidiTrackEvent* pEvent)
{
    if (m_bBusy)
        return;
    m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), pEvent), m_notes.end());
}

void CMidiAddedNotes::Sort()
{
    std::stable_sort(m_notes.begin(), m_notes.end(),
        [](const CMidiNote* a, const CMidiNote* b) { return MidiGroupEventOrder(a, b); });
}

// ---------------------------------------------------------------------------------------------
// CMidiNormalEventAddingGroup

CMidiNormalEventAddingGroup::~CMidiNormalEventAddingGroup()
{
    // Set for the whole destructor. DeleteAddedEvent restores the value it found, so the flag
    // stays true from one deletion to the next.
    m_bBusy = true;
    while (!m_addedEvents.empty())
        DeleteAddedEvent(m_addedEvents.back());
}

void CMidiNormalEventAddingGroup::ReleaseEvent(CMidiTrackEvent* pEvent)
{
    if (!m_bBusy)
        m_addedEvents.erase(
            std::remove(m_addedEvents.begin(), m_addedEvents.end(), pEvent), m_addedEvents.end());
}

void CMidiNormalEventAddingGroup::DeleteAddedEvent(CMidiTrackEvent* pEvent)
{
    const bool bWasBusy = m_bBusy;
    m_bBusy = true;
    // Erased before the event is deleted, since ReleaseEvent does nothing while the flag is set.
    m_addedEvents.erase(std::remove(m_addedEvents.begin(), m_addedEvents.end(), pEvent), m_addedEvents.end());
    DeleteTrackEvent(pEvent);
    m_bBusy = bWasBusy;
}

// ---------------------------------------------------------------------------------------------
// CMidiArticulationGroup

CMidiArticulationGroup::CMidiArticulationGroup(int nKind, int nId)
    : CMidiNoteGroup(nKind, nId)
{
}

CMidiArticulationGroup::~CMidiArticulationGroup()
{
    // Cleared first, because RemoveNote unlinks the measures only when the notes are gone and no
    // chunk is bound.
    m_pChunk = nullptr;
    RemoveAllNotes();
}

// The chunk has to be stored before the links are updated, because CollectMeasures takes the bar
// from it. With no notes in the group yet, no bar gets linked.
void CMidiArticulationGroup::Bind(CDurationChunk* pChunk)
{
    m_pChunk = pChunk;
    UpdateMeasureLinks();
}

// Drops the measure links but keeps the notes; taking those out is left to RemoveNote or
// RemoveAllNotes.
void CMidiArticulationGroup::Unbind()
{
    m_pChunk = nullptr;
    while (!GetMeasures().empty())
        UnlinkMeasure(GetMeasures().back());
}

// Replaces the whole set of notes. AddNote links no bar in this class, so the links are updated
// once after the loop, and only then are the bars invalidated. The argument must not be the
// group's own list, which is emptied first.
void CMidiArticulationGroup::Reapply(const std::vector<CMidiNote*>& notes)
{
    RemoveAllNotes();
    for (CMidiNote* pNote : notes)
        AddNote(pNote);
    UpdateMeasureLinks();
    InvalidateMeasures();
}

void CMidiArticulationGroup::AddNote(CMidiNote* pNote)
{
    AddNoteUnlinked(pNote);
}

// While a chunk is bound, the links follow the chunk's bar and outlast the last note. Once both
// chunk and notes are gone, nothing supports them and they are dropped.
void CMidiArticulationGroup::RemoveNote(CMidiNote* pNote)
{
    RemoveNoteUnlinked(pNote);
    if (GetNotes().empty() && !m_pChunk) {
        while (!GetMeasures().empty())
            UnlinkMeasure(GetMeasures().back());
    }
}

CMidiMeasure* CMidiArticulationGroup::GetChunkMeasure() const
{
    return ChunkMeasure(m_pChunk);
}

// ---------------------------------------------------------------------------------------------
// Groups bound to a duration chunk

void CMidiNoteGroup::AddNoteUnlinked(CMidiNote* pNote)
{
    if (!pNote)
        return;
    ListOnNote(pNote);
    AppendNote(pNote);
}

void CMidiNoteGroup::RemoveNoteUnlinked(CMidiNote* pNote)
{
    if (!pNote)
        return;
    UnlistFromNote(pNote);
    EraseNote(pNote);
}

// Fills the group afresh from the chunk; a null chunk leaves it empty. Removing the old notes
// first also takes the group off notes that no longer belong to the chunk.
void CMidiNoteGroup::TakeChunkNotes(const CDurationChunk* pChunk)
{
    while (!GetNotes().empty())
        RemoveNote(GetNotes().back());
    std::vector<CMidiNote*> notes;
    if (pChunk)
        pChunk->CollectMidiNotes(notes);
    for (CMidiNote* pNote : notes) {
        // A note outside a bar is skipped, because the base AddNote would list the group on it
        // without holding it.
        if (pNote && pNote->GetMeasure())
            AddNote(pNote);
    }
}

CMidiMeasure* CMidiNoteGroup::ChunkMeasure(const CDurationChunk* pChunk)
{
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
}

// Finds the bar in slot 0 of the chunk's system, the first track's bar at the same time as the
// chunk's own. Fermatas place their tempo events through that bar's track.
CMidiMeasure* CMidiNoteGroup::FirstTrackMeasure(const CDurationChunk* pChunk)
{
    CMidiMeasure* pMeasure = ChunkMeasure(pChunk);
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return pSystem && pSystem->GetSlotCount() > 0 ? pSystem->GetMeasure(0) : nullptr;
}

// The chunk's own bar comes first, then the first track's bar. For a chunk in the first track the
// two are the same and are listed once.
void CMidiNoteGroup::CollectChunkMeasures(const CDurationChunk* pChunk, std::vector<CMidiMeasure*>& measures)
{
    measures.clear();
    if (CMidiMeasure* pMeasure = ChunkMeasure(pChunk))
        measures.push_back(pMeasure);
    CMidiMeasure* pFirst = FirstTrackMeasure(pChunk);
    if (pFirst && std::find(measures.begin(), measures.end(), pFirst) == measures.end())
        measures.push_back(pFirst);
}

// The bar comes from the chunk and not from the notes, but a group without notes reports none, so
// UpdateMeasureLinks then unlinks it.
void CMidiArticulationGroup::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    if (GetNotes().empty())
        return;
    if (CMidiMeasure* pMeasure = GetChunkMeasure())
        measures.push_back(pMeasure);
}

// A bound group without notes has no linked bar, so the chunk's bar is invalidated separately for
// a removed marking to take effect there.
void CMidiArticulationGroup::InvalidateMeasures()
{
    CMidiNoteGroup::InvalidateMeasures();
    if (CMidiMeasure* pMeasure = GetChunkMeasure())
        pMeasure->Invalidate(false);
}

// Asks the stem's heads first and uses the first one that has a MIDI note, because this class
// appends its notes unsorted. The front of the list serves only when no head has a note.
long long CMidiArticulationGroup::GetStartTime() const
{
    if (auto* pStem = dynamic_cast<const CStemChunk*>(m_pChunk)) {
        for (const CNoteChunk* pHead : pStem->GetNotes()) {
            if (const CMidiNote* pNote = pHead->GetMidiNote())
                return GroupAbsTime(pNote);
        }
    }
    return CMidiNoteGroup::GetStartTime();
}

// Compares kinds only; two groups of one kind count as equal, so their relative order is up to the
// sort that uses this.
bool CMidiArticulationGroup::Less(const CMidiArticulationGroup* a, const CMidiArticulationGroup* b)
{
    return a->GetKind() < b->GetKind();
}

// ---------------------------------------------------------------------------------------------
// Accents, staccato and tenuto

void CMidiAccent::Render(CMidiMeasure* pMeasure)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(GetChunk());
    if (!pStem || !pMeasure)
        return;
    // The two strong kinds use a fixed 30 percent and ignore the stem's setting, including the bit
    // that switches an ordinary accent off.
    const bool bStrong = GetKind() == KIND_SFORZATO || GetKind() == KIND_SFORZANDO;
    const int nByte = pStem->GetArticulations().Get(TArticulations::ACCENT_INCREASE) & 0xFF;
    if ((nByte & 0x80) && !bStrong)
        return;
    const int nPercent = bStrong ? 30 : nByte & 0x7F;
    for (const CNoteChunk* pHead : pStem->GetNotes()) {
        CMidiNote* pNote = pHead->GetMidiNote();
        if (!pNote || pNote->GetMeasure() != pMeasure || !IsActiveOn(pNote))
            continue;
        // Starts from the head's velocity and not from the note's, so rendering twice doesn't
        // raise it twice. At 30 percent, 80 becomes 104, and 110 would give 143 and is held at
        // 127.
        const int h = pHead->GetVelocity();
        pNote->SetVelocity(std::clamp(h + h * nPercent / 100, 0, 127), true);
    }
}

void CMidiStaccatoTenuto::Render(CMidiMeasure* pMeasure)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(GetChunk());
    if (!pStem || !pMeasure)
        return;
    // Continuations that lost the note they were tied from are cleared away before new lengths
    // create others.
    m_added.DeleteOrphans();
    const bool bStaccato = IsStaccato();
    const int nByte = pStem->GetArticulations().Get(
                          bStaccato ? TArticulations::STACCATO_LENGTH : TArticulations::TENUTO_LENGTH)
        & 0xFF;
    // With the high bit set, the lengths stay as they are; otherwise the low seven bits are the
    // percentage.
    if (nByte & 0x80)
        return;
    const int nPercent = nByte & 0x7F;
    for (const CNoteChunk* pHead : pStem->GetNotes()) {
        CMidiNote* pNote = pHead->GetMidiNote();
        // A note tied onward keeps its length, since a change there would no longer meet the start
        // of its continuation.
        if (!pNote || pNote->GetMeasure() != pMeasure || pNote->GetTieNext() || !IsActiveOn(pNote))
            continue;
        const long long length = pNote->GetDuration();
        // Staccato keeps the given share of the length and tenuto adds it: at 50 percent, 480
        // ticks become 240 or 720. The next line keeps at least one tick, so 0 percent staccato
        // still leaves a note.
        long long wanted = bStaccato ? length * nPercent / 100 : length + length * nPercent / 100;
        wanted = std::max<long long>(wanted, 1);
        if (!pMeasure->GetNext()) {
            // The last measure of a track has nothing after it to tie into.
            wanted = std::min<long long>(wanted, pMeasure->GetLength() - pNote->GetTime());
            if (wanted <= 0)
                continue;
        }
        GroupSetPlayedLength(pNote, wanted);
        // Setting the length may have split the note at bar lines. The new pieces have no
        // generator yet and are claimed here, so that later calls can delete them; the walk ends
        // at the first piece that already has one.
        for (CMidiNote* pNext = pNote->GetTieNext(); pNext && !pNext->GetGenerator();
             pNext = pNext->GetTieNext())
            m_added.Add(pNext);
    }
    m_added.Sort();
}

// ---------------------------------------------------------------------------------------------
// CMidiFermata

namespace {

// The tempo in force at an absolute tick of the part's first track, leaving out fermata tempos;
// null when there is none.
CMidiTempo* FermataTempoAt(const CMidiTrack& track, long long tick, bool bEndInclusive)
{
    CMidiTempo* pFound = nullptr;
    for (CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        const CMidiSystem* pSystem = pMeasure->GetSystem();
        // Later bars can't hold a tempo at or before the tick, so the search ends here.
        if (pSystem && pSystem->GetStartTime() > tick)
            break;
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent);
            if (!pTempo)
                continue;
            const CMidiNoteGroup* pGenerator = pTempo->GetGenerator();
            // Fermata tempos are left out so that the percentage applies to the underlying tempo;
            // otherwise each rendering would slow an already slowed tempo further.
            if (pGenerator && pGenerator->GetKind() == CMidiNoteGroup::KIND_FERMATA)
                continue;
            const long long at = GroupAbsTime(pTempo);
            // A later match replaces an earlier one, so the last fitting event in track order
            // wins. An event exactly on the tick counts only when bEndInclusive is set.
            if (at < tick || (bEndInclusive && at == tick))
                pFound = pTempo;
        }
    }
    return pFound;
}

// The first track's measure holding a tempo event at the tick: the bar starting there, or the last
// bar when the tick is the end of the music.
CMidiMeasure* FermataEndMeasure(const CMidiTrack& track, long long tick)
{
    CMidiMeasure* pMeasure = track.GetMeasureAt(tick, false);
    return pMeasure ? pMeasure : track.GetMeasureAt(tick, true);
}

// Converts microseconds per quarter note to beats per minute, cutting off fractions: 500000 gives
// 120 and 700000 gives 85. A missing tempo, or one that isn't positive, counts as 120.
int FermataBpm(const CMidiTempo* pTempo)
{
    const int nMicroseconds = pTempo ? pTempo->GetMicroseconds() : 500000;
    return nMicroseconds > 0 ? 60000000 / nMicroseconds : 120;
}

// Another group's tempo event exactly at the tick of the measure.
CMidiTrackEvent* FermataSharedTempo(const CMidiTrack& track, long long tick, const CMidiNoteGroup* pOwner)
{
    CMidiMeasure* pMeasure = track.GetMeasureAt(tick, false);
    if (!pMeasure)
        return nullptr;
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        // Only events made by some group are shared; a tempo without a generator is passed over,
        // so a fermata doesn't overwrite it.
        if (IsTempoEvent(pEvent) && pEvent->GetGenerator() && pEvent->GetGenerator() != pOwner
            && GroupAbsTime(pEvent) == tick)
            return pEvent;
    }
    return nullptr;
}

} // namespace

// The base leaves the notes and the measures.
CMidiFermata::~CMidiFermata()
{
    DeleteEvents();
    m_pChunk = nullptr;
}

void CMidiFermata::SetChunk(CDurationChunk* pChunk)
{
    if (pChunk != m_pChunk) {
        // The old events belong to the old chunk's position. Render makes new ones when the new
        // chunk needs them.
        DeleteEvents();
        m_pChunk = pChunk;
    }
    // Runs even for the same chunk, since its bar or its notes may have changed.
    UpdateMeasureLinks();
}

void CMidiFermata::UpdateMeasureLinks()
{
    CMidiNoteGroup::UpdateMeasureLinks();
    TakeChunkNotes(m_pChunk);
}

void CMidiFermata::InvalidateMeasures()
{
    CMidiNoteGroup::InvalidateMeasures();
    if (CMidiMeasure* pMeasure = ChunkMeasure(m_pChunk))
        pMeasure->Invalidate(false);
}

void CMidiFermata::DeleteEvents()
{
    m_bBusy = true;
    for (CMidiTrackEvent** ppEvent : { &m_pSlow, &m_pRestore }) {
        // The member is cleared before the event is deleted, so it doesn't point to a dead event
        // at any time.
        CMidiTrackEvent* pEvent = *ppEvent;
        *ppEvent = nullptr;
        if (!pEvent)
            continue;
        DeleteTrackEvent(pEvent);
    }
    m_bBusy = false;
}

// An event removed from outside is forgotten, and the next Render creates a replacement if one is
// needed.
void CMidiFermata::ReleaseEvent(CMidiTrackEvent* pEvent)
{
    if (m_bBusy)
        return;
    if (pEvent == m_pSlow)
        m_pSlow = nullptr;
    if (pEvent == m_pRestore)
        m_pRestore = nullptr;
}

void CMidiFermata::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    CollectChunkMeasures(m_pChunk, measures);
    // The bars where the fermata slows and restores the tempo: a fermata starting there shares that
    // event, so either one's change renders the other again.
    CMidiMeasure* pFirst = FirstTrackMeasure(m_pChunk);
    CMidiTrack* pTrack = pFirst ? pFirst->GetTrack() : nullptr;
    for (const long long tick : { GetStartTime(), GetEndTime() }) {
        CMidiMeasure* pAt = pTrack ? FermataEndMeasure(*pTrack, tick) : nullptr;
        if (pAt && std::find(measures.begin(), measures.end(), pAt) == measures.end())
            measures.push_back(pAt);
    }
}

// The changed bar may not be the one that holds the tempo events, so the fermata invalidates its
// bars together.
void CMidiFermata::OnMeasureChanged(CMidiMeasure* /*pMeasure*/)
{
    InvalidateMeasures();
}

// Worked out from the chunk's place in the score and not from the notes, so changes to the played
// notes don't shift the fermata. Returns 0 without a chunk or a bar, and a negative chunk position
// counts as the bar's start.
long long CMidiFermata::GetStartTime() const
{
    const CMidiMeasure* pMeasure = ChunkMeasure(m_pChunk);
    const CDurationChunk* pChunk = GetChunk();
    if (!pMeasure || !pChunk)
        return 0;
    const CMidiSystem* pSystem = pMeasure->GetSystem();
    return (pSystem ? pSystem->GetStartTime() : 0)
        + pMeasure->ScoreToTicks(std::max(0, pChunk->GetStartTime()));
}

long long CMidiFermata::GetEndTime() const
{
    const CMidiMeasure* pMeasure = ChunkMeasure(m_pChunk);
    const CDurationChunk* pChunk = GetChunk();
    if (!pMeasure || !pChunk)
        return 0;
    return GetStartTime() + pMeasure->ScoreToTicks(pChunk->GetDuration(false));
}

// Gives the slowed tempo as a percentage of the tempo in force at the start. Returns 0 without a
// track or chunk, which callers skip by testing for a value above zero.
int CMidiFermata::GetSlowBpm() const
{
    const CMidiMeasure* pFirst = FirstTrackMeasure(m_pChunk);
    const CMidiTrack* pTrack = pFirst ? pFirst->GetTrack() : nullptr;
    const CDurationChunk* pChunk = GetChunk();
    if (!pTrack || !pChunk)
        return 0;
    CMidiTempo* pStart = FermataTempoAt(*pTrack, GetStartTime(), true);
    if (!pStart && pTrack->GetMidi())
        pStart = dynamic_cast<CMidiTempo*>(pTrack->GetMidi()->GetTempoEvent());
    const int nPercent = std::int8_t(pChunk->GetFermataLength());
    // Rounds to the nearest whole tempo and returns at least 1: 75 percent of 85 is 63.75 and
    // gives 64.
    return std::max(1, int(nPercent * FermataBpm(pStart) / 100.0 + 0.5));
}

void CMidiFermata::Render(CMidiMeasure* /*pMeasure*/)
{
    const CDurationChunk* pChunk = GetChunk();
    CMidiMeasure* pFirst = FirstTrackMeasure(m_pChunk);
    CMidiTrack* pTrack = pFirst ? pFirst->GetTrack() : nullptr;
    // The length is read as a signed byte, so values above 127 turn negative and switch the
    // fermata off, just as 0 does. Events left from an earlier rendering are then removed.
    if (!pChunk || pChunk->GetFermata() == 0 || std::int8_t(pChunk->GetFermataLength()) <= 0
        || !ChunkMeasure(m_pChunk) || !pTrack) {
        DeleteEvents();
        return;
    }
    const long long start = GetStartTime();
    const long long end = GetEndTime();
    // A note cut off at the end of the music has nothing left to slow (and adds no bar).
    const CMidiPart* pOwnPart = pTrack->GetPart();
    if (end <= start || (pOwnPart && start >= pOwnPart->GetEndTime())) {
        DeleteEvents();
        return;
    }
    CMidiTempo* pStartTempo = FermataTempoAt(*pTrack, start, true);
    if (!pStartTempo && pTrack->GetMidi())
        pStartTempo = dynamic_cast<CMidiTempo*>(pTrack->GetMidi()->GetTempoEvent());
    // A tempo change exactly at the end counts, so the music goes on in the new tempo and not in
    // the one before the fermata.
    CMidiTempo* pEndTempo = FermataTempoAt(*pTrack, end, true);
    if (!pEndTempo)
        pEndTempo = pStartTempo;
    const int nSlow = GetSlowBpm();
    int nRestore = pEndTempo ? pEndTempo->GetMicroseconds() : 500000;

    // A fermata that ends inside a longer one restores the longer one's slow tempo.
    const CMidiFermata* pLongest = nullptr;
    if (CMidiMeasure* pEndMeasure = pTrack->GetMeasureAt(end, true)) {
        for (CMidiNoteGroup* pGroup : pEndMeasure->GetNoteGroups()) {
            auto* pOther = dynamic_cast<const CMidiFermata*>(pGroup);
            // Only a fermata that starts before this end and lasts beyond it still holds there; of
            // several, the one that ends last is kept.
            if (!pOther || pOther == this || pOther->GetStartTime() >= end || pOther->GetEndTime() <= end)
                continue;
            if (!pLongest || pOther->GetEndTime() > pLongest->GetEndTime())
                pLongest = pOther;
        }
    }
    if (pLongest) {
        const int nOtherSlow = pLongest->GetSlowBpm();
        // The longer fermata's tempo is used only if it is slower than the regular one at this
        // point. A slow tempo of 40 is stored as 1500000 microseconds.
        if (nOtherSlow > 0 && nOtherSlow < FermataBpm(pEndTempo))
            nRestore = 60000000 / nOtherSlow;
    }
    // Where another fermata starts as this one ends, one event holds its slow tempo, whichever of
    // the two renders last.
    CMidiMeasure* pRestoreMeasure = FermataEndMeasure(*pTrack, end);
    if (pRestoreMeasure) {
        int nStartingSlow = 0;
        for (CMidiNoteGroup* pGroup : pRestoreMeasure->GetNoteGroups()) {
            auto* pOther = dynamic_cast<const CMidiFermata*>(pGroup);
            const CDurationChunk* pOtherChunk = pOther ? pOther->GetChunk() : nullptr;
            if (!pOther || pOther == this || !pOtherChunk || pOtherChunk->GetFermata() == 0
                || std::int8_t(pOtherChunk->GetFermataLength()) <= 0 || pOther->GetStartTime() != end
                || pOther->GetEndTime() <= end)
                continue;
            const int nOtherSlow = pOther->GetSlowBpm();
            if (nOtherSlow > 0 && (nStartingSlow == 0 || nOtherSlow < nStartingSlow))
                nStartingSlow = nOtherSlow;
        }
        // A fermata starting here takes precedence over the longer one found above, and the
        // slowest is used if several start together.
        if (nStartingSlow > 0)
            nRestore = 60000000 / nStartingSlow;
    }
    // Done before the events are placed, so that the bars where this fermata starts and ends list
    // it; other fermatas look for it in the groups of those bars.
    UpdateMeasureLinks();

    // Returns the tempo event to write to at a tick: another group's if one stands there,
    // otherwise this fermata's own, created on first use and moved into place. The member is
    // passed by reference so that it can be cleared or filled.
    auto place = [&](CMidiTrackEvent*& pOwn, long long tick, bool bEndInclusive) -> CMidiTempo* {
        if (CMidiTrackEvent* pShared = FermataSharedTempo(*pTrack, tick, this)) {
            // Another group's event stands there already: this fermata uses it.
            CMidiTrackEvent* pDrop = pOwn;
            pOwn = nullptr;
            // Keeps ReleaseEvent from acting on a removal the fermata makes itself; the member has
            // already been cleared.
            m_bBusy = true;
            if (pDrop && pDrop->GetMeasure())
                pDrop->GetMeasure()->RemoveEvent(pDrop, true);
            else
                delete pDrop;
            m_bBusy = false;
            return dynamic_cast<CMidiTempo*>(pShared);
        }
        if (!pOwn) {
            pOwn = new CMidiTempo(pTrack->GetMidi() ? pTrack->GetMidi()->NextObjectId() : 0);
            // Marks the event as a fermata's, which is how FermataTempoAt knows to leave it out.
            pOwn->SetGenerator(this);
        }
        pTrack->MoveEventTo(pOwn, tick, bEndInclusive);
        return dynamic_cast<CMidiTempo*>(pOwn);
    };
    // Fermatas that start together share one slowing event: the slowest of them holds, whichever
    // renders last.
    int nSharedSlow = nSlow;
    // A note cut at its bar's end starts its slowing in the next bar, among that bar's fermatas.
    std::vector<CMidiNoteGroup*> startingGroups = pFirst->GetNoteGroups();
    CMidiMeasure* pSlowMeasure = FermataEndMeasure(*pTrack, start);
    if (pSlowMeasure && pSlowMeasure != pFirst)
        startingGroups.insert(
            startingGroups.end(), pSlowMeasure->GetNoteGroups().begin(), pSlowMeasure->GetNoteGroups().end());
    for (CMidiNoteGroup* pGroup : startingGroups) {
        auto* pOther = dynamic_cast<const CMidiFermata*>(pGroup);
        const CDurationChunk* pOtherChunk = pOther ? pOther->GetChunk() : nullptr;
        if (!pOther || pOther == this || !pOtherChunk || pOtherChunk->GetFermata() == 0
            || std::int8_t(pOtherChunk->GetFermataLength()) <= 0 || pOther->GetStartTime() != start
            || pOther->GetEndTime() <= start)
            continue;
        const int nOtherSlow = pOther->GetSlowBpm();
        // With fermatas at 60 and 45 starting on the same tick, both arrive at 45, so the order of
        // rendering doesn't matter.
        if (nOtherSlow > 0)
            nSharedSlow = std::min(nSharedSlow, nOtherSlow);
    }
    if (CMidiTempo* pSlow = place(m_pSlow, start, false))
        pSlow->SetBpm(nSharedSlow);
    // At the end of the music the event stays in the last bar: a note running past it (its voice
    // holds more than the meter) restores the tempo there and adds no bar.
    const CMidiPart* pPart = pTrack->GetPart();
    // With the part ending at 3840 and the note at 4000, the tempo is restored at 3840.
    const long long restore = pPart ? std::min(end, pPart->GetEndTime()) : end;
    if (CMidiTempo* pRestore = place(m_pRestore, restore, pPart && restore >= pPart->GetEndTime()))
        pRestore->SetMicroseconds(nRestore);
}

// ---------------------------------------------------------------------------------------------
// CMidiSlur

void CMidiSlur::RemoveNote(CMidiNote* pNote)
{
    // The slur's added continuations in the removed note's bar go too, whichever of its notes they
    // were tied from. Notes still in the slur get theirs back when the bar is rendered.
    const CMidiMeasure* pMeasure = pNote ? pNote->GetMeasure() : nullptr;
    CMidiNoteGroup::RemoveNote(pNote);
    if (pMeasure) {
        for (CMidiNote* pAdded : m_added.NotesOf(pMeasure))
            m_added.Delete(pAdded);
    }
}

DWORD CMidiSlur::GetSourceOrder() const
{
    return m_pData ? m_pData->GetObjectId() : 0;
}

void CMidiSlur::Render(CMidiMeasure* pMeasure)
{
    if (!pMeasure || GetNotes().empty())
        return;
    m_added.DeleteOrphans();
    // Without slur data the high bit is set, which turns lengthening off; the limit at the slur's
    // end still applies.
    const int nByte
        = m_pData ? (m_pData->GetExtendDuration() | (m_pData->IsExtendMarked() ? 0x80 : 0)) : 0x80;
    // The notes' written lengths: played ones in other bars may hold this slur's own earlier
    // lengthening, which would make the result depend on the order bars are rendered in.
    long long end = LLONG_MIN;
    for (const CMidiNote* pNote : GetNotes())
        end = std::max(end, GroupAbsTime(pNote) + pNote->GetDuration2());
    // Works on a copy, so the loop doesn't depend on the group's list staying unchanged while
    // notes are split.
    const std::vector<CMidiNote*> notes = GetNotes();
    for (CMidiNote* pNote : notes) {
        if (pNote->GetMeasure() != pMeasure || pNote->GetTieNext() || !IsActiveOn(pNote))
            continue;
        long long length = pNote->GetDuration();
        // The low seven bits are a percentage to add: at 10 percent, 480 ticks become 528.
        if (!(nByte & 0x80))
            length += length * (nByte & 0x7F) / 100;
        const long long start = GroupAbsTime(pNote);
        // No note sounds past the latest written end in the slur, so the last note isn't stretched
        // into what follows.
        if (start + length > end)
            length = end - start;
        // An unchanged length is skipped, which avoids splitting the note for nothing.
        if (length <= 0 || length == pNote->GetDuration())
            continue;
        GroupSetPlayedLength(pNote, length);
        for (CMidiNote* pNext = pNote->GetTieNext(); pNext && !pNext->GetGenerator();
             pNext = pNext->GetTieNext())
            m_added.Add(pNext);
    }
    m_added.Sort();
}

// ---------------------------------------------------------------------------------------------
// CMidiCrescendo

DWORD CMidiCrescendo::GetSourceOrder() const
{
    return m_pData ? m_pData->GetObjectId() : 0;
}

void CMidiCrescendo::Render(CMidiMeasure* pMeasure)
{
    // Linked score data takes precedence over the group's own values. Equal values at both ends
    // leave the velocities alone.
    const int nBegin = m_pData ? m_pData->GetBeginVelocity() : m_nBegin;
    const int nEnd = m_pData ? m_pData->GetEndVelocity() : m_nEnd;
    if (!pMeasure || nBegin == nEnd || GetNotes().empty())
        return;
    // The first and last by time: notes that join later (a head added to a chord in the span)
    // come at the end of the list.
    const std::vector<CMidiNote*> notes = GetNotes();
    long long c = LLONG_MAX;
    long long d = LLONG_MIN;
    // The span covers the notes of the whole group, not only those of this bar, so that bars
    // rendered separately lie on one line.
    for (const CMidiNote* pNote : notes) {
        c = std::min(c, GroupAbsTime(pNote));
        d = std::max(d, GroupAbsTime(pNote));
    }
    for (CMidiNote* pNote : notes) {
        if (pNote->GetMeasure() != pMeasure || !IsActiveOn(pNote))
            continue;
        const long long t = GroupAbsTime(pNote);
        // Straight line from the first start to the last: from 40 to 100 over 1920 ticks, a note
        // 480 ticks in gets 55. If all notes start together there is no span to divide by, and
        // they get the begin value.
        const long long v = d - c <= 0 ? nBegin : nBegin + (t - c) * (nEnd - nBegin) / (d - c);
        // Played values only: the written ones are what the next rendering starts from.
        const int nVelocity = int(std::clamp<long long>(v, 0, 127));
        pNote->SetVelocity(nVelocity);
        pNote->SetReleaseVelocity(nVelocity);
    }
}

// ---------------------------------------------------------------------------------------------
// CMidiArpeggio

std::vector<CMidiNote*> CMidiArpeggio::ChainNotes() const
{
    if (!m_pChunk)
        return GetNotes();
    // Any chunk of a chain can be asked: the walk climbs to the top, then gathers the notes of
    // each arpeggio on the way down. Without a chunk the group's own notes are used.
    const CArpeggioChunk* pTop = m_pChunk;
    while (pTop->GetAbove())
        pTop = pTop->GetAbove();
    std::vector<CMidiNote*> notes;
    for (const CArpeggioChunk* p = pTop; p; p = p->GetBelow()) {
        if (const CMidiArpeggio* pGroup = p->GetMidiArpeggio())
            notes.insert(notes.end(), pGroup->GetNotes().begin(), pGroup->GetNotes().end());
        if (p->GetBelow() == pTop)
            break;
    }
    return notes;
}

void CMidiArpeggio::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    for (const CMidiNote* pNote : ChainNotes()) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        // Looks through the whole list and not just the last entry, because notes from different
        // chunks of the chain aren't in one time order.
        if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
            measures.push_back(pMeasure);
    }
}

void CMidiArpeggio::InvalidateMeasures()
{
    // The base covers this group's own notes and links; the bars of the rest of the chain follow,
    // since the roll is spread over all of it.
    CMidiNoteGroup::InvalidateMeasures();
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    for (CMidiMeasure* pMeasure : measures)
        pMeasure->Invalidate(false);
}

void CMidiArpeggio::Render(CMidiMeasure* /*pMeasure*/)
{
    // Only the top chunk renders, and it handles the whole chain; otherwise the notes would be
    // spread once for each chunk.
    if (m_pChunk && m_pChunk->GetAbove())
        return;
    std::vector<CMidiNote*> notes = ChainNotes();
    if (notes.empty())
        return;
    const long long start = GroupAbsTime(notes.front());
    long long shortestEnd = LLONG_MAX;
    bool bValid = true;
    for (const CMidiNote* pNote : notes) {
        const long long at = GroupAbsTime(pNote);
        // The roll needs a common starting tick; if a single note starts elsewhere, nothing is
        // moved.
        bValid = bValid && at == start;
        shortestEnd = std::min(shortestEnd, at + pNote->GetDuration());
    }
    bValid = bValid && start < shortestEnd;
    if (!bValid)
        return;
    const int nSpreadByte
        = m_pChunk ? m_pChunk->GetPropertyValue() & 0xFF : CArpeggioChunk::DEFAULT_ROLL_VALUE;
    // The roll takes a share of the shortest note, in 128ths: a value of 64 with a shortest note
    // of 480 ticks gives 240.
    const long long spread = nSpreadByte * (shortestEnd - start) / 128;
    // Sorting by key puts equal keys side by side, so the loops below can count them as one step
    // and start them together.
    std::stable_sort(notes.begin(), notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
        return a->GetKey() != b->GetKey() ? a->GetKey() < b->GetKey() : MidiGroupEventOrder(a, b);
    });
    if (m_pChunk && m_pChunk->GetKind() == 1)
        std::reverse(notes.begin(), notes.end());
    // After sorting, equal keys at both ends mean that there is just one pitch and nothing to
    // roll.
    if (notes.front()->GetKey() == notes.back()->GetKey() || spread <= 0)
        return;
    int nDistinct = 1;
    for (size_t i = 1; i < notes.size(); ++i)
        nDistinct += notes[i]->GetKey() != notes[i - 1]->GetKey() ? 1 : 0;
    double t = double(start);
    for (size_t i = 0; i < notes.size(); ++i) {
        CMidiNote* pNote = notes[i];
        // Advances at each new key: three distinct keys over 240 ticks start at 0, 80 and 160. The
        // sum is kept as a double, so rounding errors don't add up over many steps.
        if (i > 0 && pNote->GetKey() != notes[i - 1]->GetKey())
            t += double(spread) / nDistinct;
        // A tied continuation or a note that doesn't accept the group stays where it is, but its
        // step has already been counted, so the other keys keep their places.
        if (pNote->GetTiePrevious() || !IsActiveOn(pNote))
            continue;
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
        const long long r = static_cast<long long>(t + 0.5);
        // The note still ends where it did: one of 480 ticks moved 80 later lasts 400. If the new
        // start reaches the old end, the note isn't moved.
        const long long length = GroupAbsTime(pNote) + pNote->GetDuration() - r;
        if (!pTrack || length <= 0)
            continue;
        const int nWrittenTick = pNote->GetTime2();
        const int nWritten = pNote->GetDuration2();
        CMidiNote* pTied = pNote->GetTieNext();
        pTrack->MoveNoteTo(pNote, r, length);
        // The move may have cut the tie to the continuation; it is joined up again.
        if (pTied && pNote->GetTieNext() != pTied)
            pNote->SetTieNext(pTied);
        // Only playback is meant to shift, so the written time and length saved before the move
        // are put back.
        pNote->SetTime2(nWrittenTick);
        pNote->SetDuration2(nWritten);
    }
}

// ---------------------------------------------------------------------------------------------
// CMidiVelocityAsMod

CMidiVelocityAsMod::~CMidiVelocityAsMod()
{
    DeleteController();
    m_pChunk = nullptr;
}

void CMidiVelocityAsMod::SetChunk(CDurationChunk* pChunk)
{
    if (pChunk != m_pChunk) {
        DeleteController();
        m_pChunk = pChunk;
    }
    UpdateMeasureLinks();
}

void CMidiVelocityAsMod::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    CollectChunkMeasures(m_pChunk, measures);
}

void CMidiVelocityAsMod::UpdateMeasureLinks()
{
    CMidiNoteGroup::UpdateMeasureLinks();
    TakeChunkNotes(m_pChunk);
}

void CMidiVelocityAsMod::InvalidateMeasures()
{
    CMidiNoteGroup::InvalidateMeasures();
    if (CMidiMeasure* pMeasure = ChunkMeasure(m_pChunk))
        pMeasure->Invalidate(false);
}

void CMidiVelocityAsMod::DeleteController()
{
    CMidiControlEvent* pEvent = m_pController;
    // Cleared before the event is deleted; ReleaseEvent then has nothing left to forget.
    m_pController = nullptr;
    if (!pEvent)
        return;
    m_bBusy = true;
    DeleteTrackEvent(pEvent);
    m_bBusy = false;
}

void CMidiVelocityAsMod::ReleaseEvent(CMidiTrackEvent* pEvent)
{
    if (!m_bBusy && pEvent == m_pController)
        m_pController = nullptr;
}

void CMidiVelocityAsMod::Render(CMidiMeasure* /*pMeasure*/)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(GetChunk());
    CMidiMeasure* pChunkMeasure = ChunkMeasure(m_pChunk);
    CMidiTrack* pTrack = pChunkMeasure ? pChunkMeasure->GetTrack() : nullptr;
    std::vector<const CMidiNote*> notes;
    if (pStem) {
        for (const CNoteChunk* pHead : pStem->GetNotes()) {
            if (const CMidiNote* pNote = pHead->GetMidiNote())
                notes.push_back(pNote);
        }
    }
    // Without a stem, a note on one of its heads or a track, there is nothing to take a value
    // from, so a controller from an earlier rendering is removed.
    if (!pStem || notes.empty() || !pTrack) {
        DeleteController();
        return;
    }
    if (!m_pController) {
        CMidi* pMidi = pTrack->GetMidi();
        m_pController = new CMidiControlEvent(pMidi ? pMidi->NextObjectId() : 0, 1, 0);
        m_pController->SetGenerator(this);
    }
    const CMidiSystem* pSystem = pChunkMeasure->GetSystem();
    // The position comes from the stem's place in the score, so the controller stays on the
    // written beat even if the notes are played later.
    const long long at = (pSystem ? pSystem->GetStartTime() : 0)
        + pChunkMeasure->ScoreToTicks(std::max(0, pStem->GetStartTime()));
    pTrack->MoveEventTo(m_pController, at, false);
    m_pController->SetInstrument(notes.front()->GetInstrument());
    long long sum = 0;
    for (const CMidiNote* pNote : notes)
        sum += pNote->GetVelocity();
    // Scales the average velocity to a range up to 16383. The average is cut to a whole number
    // first: 60 and 71 give 65, which becomes 8319.
    m_pController->SetValue(int(sum / static_cast<long long>(notes.size()) * 16383 / 128));
}

} // namespace qm
