/*
 * Walks MIDI events forward or backward, in document time or along a play order that repeats or
 * skips bars. A track iterator steps through a measure's events, then from system to system,
 * keeping the start of the current bar in m_base. The flat iterator merges several of these by
 * keeping them sorted by time; its head is the first going forward and the last going backward. A
 * seek only places an iterator short of its target, so MoveNext must follow to reach the first
 * event.
 */
#include "midi/model/midiiterator.h"

#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/model/miditrackevent.h"
#include "score/model/playorder.h"

#include <algorithm>
#include <climits>

namespace qm {

// --- CMidiPosition --------------------------------------------------------------------------------

bool CMidiPosition::SetInMeasure(CMidiTrackEvent* pEvent, CMidiMeasure* pMeasure, int nStep)
{
    m_pEvent = pEvent;
    m_nStep = nStep;
    // The measure is kept only where the event cannot supply it: for a marker without event, or
    // when a repeating bar borrows an earlier bar's event.
    m_pMeasure = !pEvent || pEvent->GetMeasure() != pMeasure ? pMeasure : nullptr;
    return pEvent || pMeasure;
}

long long CMidiPosition::GetTime() const
{
    if (m_pMeasure) {
        const CMidiSystem* pSystem = m_pMeasure->GetSystem();
        const long long start = pSystem ? pSystem->GetStartTime() : 0;
        // A borrowed event counts from the bar visited, not from its own: offset 120 in a bar
        // starting at 3840 gives 3960.
        return start + (m_pEvent ? m_pEvent->GetTime() : 0);
    }
    return m_pEvent ? m_pEvent->GetAbsTime() : 0;
}

CMidiMeasure* CMidiPosition::GetMeasure() const
{
    return m_pMeasure ? m_pMeasure : m_pEvent ? m_pEvent->GetMeasure() : nullptr;
}

CMidiPart* CMidiPosition::GetPart() const
{
    const CMidiMeasure* pMeasure = GetMeasure();
    const CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    return pTrack ? pTrack->GetPart() : nullptr;
}

// --- CMidiTrackIterator ---------------------------------------------------------------------------

CMidiTrackIterator::CMidiTrackIterator(
    bool bForward, CMidiTrack* pTrack, CPlayOrder* pPlayOrder, bool bOwnsPlayOrder)
    : m_pTrack(pTrack)
    , m_pPlayOrder(pPlayOrder)
    , m_bOwnsPlayOrder(bOwnsPlayOrder)
    , m_bForward(bForward)
{
    // A play-order entry is a bar column: the part's system of that index.
    const CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    if (!pPlayOrder || !pPart)
        return;
    std::vector<CMidiSystem*> systems;
    for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        systems.push_back(pSystem);
    long long start = 0;
    // Starts are running sums of played length: bars 0, 1, 0 of 1920 ticks start at 0, 1920 and
    // 3840. An index without a system keeps its entry, as null with length 0, so the tables stay
    // in step with the play order.
    for (const CPlayOrderEntry& entry : pPlayOrder->GetEntries()) {
        const int nColumn = entry.nBarIndex;
        CMidiSystem* pSystem
            = nColumn >= 0 && nColumn < int(systems.size()) ? systems[std::size_t(nColumn)] : nullptr;
        m_entrySystems.push_back(pSystem);
        m_entryStarts.push_back(start);
        start += pSystem ? pSystem->GetLength() : 0;
    }
}

CMidiTrackIterator::~CMidiTrackIterator()
{
    if (m_bOwnsPlayOrder)
        delete m_pPlayOrder;
}

CMidiSystem* CMidiTrackIterator::EntrySystem(int nIndex) const
{
    return nIndex >= 0 && nIndex < EntryCount() ? m_entrySystems[std::size_t(nIndex)] : nullptr;
}

long long CMidiTrackIterator::EntryStart(int nIndex) const
{
    return nIndex >= 0 && nIndex < EntryCount() ? m_entryStarts[std::size_t(nIndex)] : 0;
}

// Finds the last entry starting at or before the time. With starts 0, 1920 and 3840, time 1920
// gives 1 and 1919 gives 0; a time before the first start gives -1, one past the end the last
// entry.
int CMidiTrackIterator::IndexAtTime(long long time) const
{
    const auto it = std::upper_bound(m_entryStarts.begin(), m_entryStarts.end(), time);
    return int(it - m_entryStarts.begin()) - 1;
}

CMidiMeasure* CMidiTrackIterator::OwnMeasure(CMidiSystem* pSystem) const
{
    return pSystem ? pSystem->GetTrackMeasure(m_pTrack) : nullptr;
}

// Finds the measure whose events sound in the system by following repeat bars back to the first
// bar that is not one. If there is none, the track's own measure is returned.
CMidiMeasure* CMidiTrackIterator::ResolveMeasure(CMidiSystem* pSystem) const
{
    CMidiMeasure* pOwn = OwnMeasure(pSystem);
    for (CMidiMeasure* pMeasure = pOwn; pMeasure; pMeasure = pMeasure->GetPrev()) {
        if (!pMeasure->IsRepeatLast())
            return pMeasure;
    }
    return pOwn;
}

int CMidiTrackIterator::EventCount() const
{
    return m_pMeasure ? int(m_pMeasure->GetEvents().size()) : 0;
}

CMidiTrackEvent* CMidiTrackIterator::EventAt(int nNode) const
{
    return nNode >= 0 && nNode < EventCount() ? m_pMeasure->GetEvents()[std::size_t(nNode)] : nullptr;
}

int CMidiTrackIterator::GetTime(int nTimeBase) const
{
    // The extremes serve the flat iterator's sorting: unstarted tracks come to its head and
    // finished ones move away from it, in both directions.
    if (m_bBeforeStart)
        return m_bForward ? INT_MIN : INT_MAX;
    const CMidiTrackEvent* pEvent = m_position.GetEvent();
    if (!pEvent && !m_position.GetMeasure())
        return m_bForward ? INT_MAX : INT_MIN;
    // A boundary marker takes the edge by which its bar is entered: the start going forward, the
    // end going backward.
    if (!pEvent)
        return int(m_bForward || !m_pSystem ? m_base : m_base + m_pSystem->GetLength());
    return int(m_base + pEvent->GetTimeOf(nTimeBase == 1 ? 1 : 0));
}

CMidiSystem* CMidiTrackIterator::GetPreviousVisitedSystem() const
{
    if (m_pPlayOrder)
        return EntrySystem(m_bForward ? m_nIndex - 1 : m_nIndex + 1);
    if (!m_pSystem)
        return nullptr;
    return m_bForward ? m_pSystem->GetPrev() : m_pSystem->GetNext();
}

// Start and end swap roles when the walk turns, so an iterator that ran off one side can walk back
// in. In mid-track only the flag changes and the position stays.
void CMidiTrackIterator::SetDirection(bool bForward)
{
    if (bForward == m_bForward)
        return;
    if (m_bBeforeStart) {
        m_bBeforeStart = false;
        m_position.Clear();
        m_pMeasure = nullptr;
    } else if (IsAtEnd()) {
        m_bBeforeStart = true;
        m_position.Clear();
        m_pMeasure = nullptr;
        m_pSystem = nullptr;
    }
    m_bForward = bForward;
}

// Leaves the end state: without a measure, and with m_bBeforeStart cleared by the callers,
// MoveNext returns false until a seek or a turn.
bool CMidiTrackIterator::FailStep()
{
    m_position.Clear();
    m_pMeasure = nullptr;
    m_base = 0;
    return false;
}

// Enters the next system that has events; empty bars are passed over but still add their length to
// m_base. A jump in the play order stops even at an empty bar, to yield a marker.
bool CMidiTrackIterator::StepNextSystem()
{
    if ((!m_pMeasure || !m_pSystem) && !m_bBeforeStart)
        return false;
    m_bPending = false;
    const CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    for (;;) {
        CMidiSystem* pOld = m_pSystem;
        const bool bContinuing = m_pMeasure && m_pSystem;
        if (m_pSystem)
            m_base += m_pSystem->GetLength();
        CMidiSystem* pNew = nullptr;
        if (m_pPlayOrder) {
            if (bContinuing) {
                ++m_nIndex;
            } else {
                m_nIndex = 0;
                m_base = EntryStart(0);
            }
            pNew = EntrySystem(m_nIndex);
            // A jump is a new system that does not follow the old one in the document, such as bar
            // 0 after bar 1, or bar 0 played twice. A seek's target is exempt, because the system
            // before it was only a standing place.
            if (pOld && pNew && pNew != pOld->GetNext() && !m_bEnteringSeekTarget)
                m_bPending = true;
        } else if (bContinuing) {
            pNew = m_pSystem->GetNext();
        } else {
            pNew = pPart ? pPart->GetFirstSystem() : nullptr;
            m_base = pNew ? pNew->GetStartTime() : 0;
        }
        m_bBeforeStart = false;
        m_bEnteringSeekTarget = false;
        m_pSystem = pNew;
        m_pMeasure = pNew ? ResolveMeasure(pNew) : nullptr;
        if (!m_pMeasure)
            return FailStep();
        if (!m_bPending && EventCount() == 0)
            continue;
        m_nNode = 0;
        // The track's own measure is passed, not the resolved one, so that a repeating bar reports
        // its own place.
        m_position.SetInMeasure(m_bPending ? nullptr : EventAt(0), OwnMeasure(pNew), 1);
        return true;
    }
}

// Mirrors StepNextSystem, but m_base falls by the length of the system entered, not the one left:
// from 3840 into a bar of 1920 ticks gives 1920.
bool CMidiTrackIterator::StepPrevSystem()
{
    if ((!m_pMeasure || !m_pSystem) && !m_bBeforeStart)
        return false;
    m_bPending = false;
    const CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    for (;;) {
        CMidiSystem* pOld = m_pSystem;
        const bool bContinuing = m_pMeasure && m_pSystem;
        CMidiSystem* pNew = nullptr;
        if (m_pPlayOrder) {
            if (bContinuing) {
                --m_nIndex;
                pNew = EntrySystem(m_nIndex);
                if (pNew)
                    m_base -= pNew->GetLength();
            } else {
                m_nIndex = EntryCount() - 1;
                pNew = EntrySystem(m_nIndex);
                m_base = EntryStart(m_nIndex);
            }
            if (pOld && pNew && pNew != pOld->GetPrev() && !m_bEnteringSeekTarget)
                m_bPending = true;
        } else if (bContinuing) {
            pNew = m_pSystem->GetPrev();
            if (pNew)
                m_base -= pNew->GetLength();
        } else {
            pNew = pPart ? pPart->GetLastSystem() : nullptr;
            m_base = pNew ? pNew->GetStartTime() : 0;
        }
        m_bBeforeStart = false;
        m_bEnteringSeekTarget = false;
        m_pSystem = pNew;
        m_pMeasure = pNew ? ResolveMeasure(pNew) : nullptr;
        if (!m_pMeasure)
            return FailStep();
        if (!m_bPending && EventCount() == 0)
            continue;
        // A boundary marker leaves the node past the last event, so the next step yields it.
        m_nNode = m_bPending ? kEnd : EventCount() - 1;
        m_position.SetInMeasure(m_bPending ? nullptr : EventAt(m_nNode), OwnMeasure(pNew), -1);
        return true;
    }
}

// Finds the event's index again when the measure's list has changed since the last step. If an
// insertion turns event 2 into event 3, stepping from the old index would yield the same event
// twice.
void CMidiTrackIterator::SyncNode()
{
    const CMidiTrackEvent* pEvent = m_position.GetEvent();
    if (m_nNode == kEnd || !pEvent || EventAt(m_nNode) == pEvent)
        return;
    const std::vector<CMidiTrackEvent*>& events = m_pMeasure->GetEvents();
    const auto found = std::find(events.begin(), events.end(), pEvent);
    if (found != events.end())
        m_nNode = int(found - events.begin());
}

bool CMidiTrackIterator::MoveNext()
{
    if (!m_pMeasure) {
        if (!m_bBeforeStart)
            return false;
        return m_bForward ? StepNextSystem() : StepPrevSystem();
    }
    SyncNode();
    m_bBeforeStart = false;
    if (m_bForward) {
        if (m_nNode == kEnd)
            return StepNextSystem();
        // After a marker the node already names the first event not yet yielded; advancing it
        // would lose that event.
        if (!m_bPending)
            ++m_nNode;
        m_bPending = false;
        if (m_nNode >= EventCount())
            return StepNextSystem();
        m_position.SetInMeasure(EventAt(m_nNode), OwnMeasure(m_pSystem), 1);
        return true;
    }
    m_bPending = false;
    if (m_nNode == 0 || EventCount() == 0)
        return StepPrevSystem();
    m_nNode = m_nNode == kEnd ? EventCount() - 1 : m_nNode - 1;
    m_position.SetInMeasure(EventAt(m_nNode), OwnMeasure(m_pSystem), -1);
    return true;
}

// Stands just short of the tick, so that the next MoveNext yields the first event in range. With
// events at 0, 480 and 960 and tick 480, a forward walk stands on 0 and goes on to 480; a backward
// walk stands on 480 and goes on to 0. The system, entry index and base must be set before.
void CMidiTrackIterator::PositionInSystem(int nTimeBase, long long relative)
{
    m_pMeasure = ResolveMeasure(m_pSystem);
    if (!m_pMeasure)
        return;
    const int nCount = EventCount();
    int nFound = kEnd;
    for (int n = 0; n < nCount; ++n) {
        const int nTick = EventAt(n)->GetTimeOf(nTimeBase);
        if (m_bForward && nTick < relative)
            nFound = n;
        if (!m_bForward && nTick >= relative) {
            nFound = n;
            break;
        }
    }
    if (nFound != kEnd) {
        m_nNode = nFound;
        m_position.SetInMeasure(EventAt(nFound), OwnMeasure(m_pSystem), m_bForward ? 1 : -1);
        return;
    }
    m_position.Clear();
    if (nCount > 0) {
        // Every event lies on the far side: stand at the end of the system before (in the walking
        // direction), so the next step enters this one at its first (or last) event.
        CMidiSystem* pOther = nullptr;
        if (m_pPlayOrder) {
            m_nIndex += m_bForward ? -1 : 1;
            pOther = EntrySystem(m_nIndex);
            m_base = EntryStart(m_nIndex);
        } else {
            pOther = m_bForward ? m_pSystem->GetPrev() : m_pSystem->GetNext();
            m_base = pOther ? pOther->GetStartTime() : 0;
        }
        m_pSystem = pOther;
        // Stepping from here into the target can look like a play-order jump; the flag keeps the
        // step from yielding a marker.
        m_bEnteringSeekTarget = true;
        if (!pOther) {
            m_pMeasure = nullptr;
            return;
        }
        m_pMeasure = ResolveMeasure(pOther);
    }
    // Either value means that nothing is left here in the walking direction, so the next step
    // changes system. A target without events ends here too.
    m_nNode = m_bForward ? kEnd : 0;
}

// The tick is in played time if there is a play order, else in document time. m_bBeforeStart stays
// set even when an event is found, so GetTime reports an extreme until MoveNext. A negative tick
// leaves the iterator before the outermost system.
void CMidiTrackIterator::Seek(int nTimeBase, int nTick)
{
    m_bBeforeStart = true;
    m_bPending = false;
    m_bEnteringSeekTarget = false;
    m_pSystem = nullptr;
    m_position.Clear();
    const CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    if (nTick >= 0 && pPart) {
        if (m_pPlayOrder) {
            // Going backward, a tick on a bar line belongs to the bar that ends there: with starts
            // 0 and 1920, tick 1920 looks up 1919 and finds entry 0.
            m_nIndex = IndexAtTime(m_bForward ? nTick : nTick - 1);
            m_pSystem = EntrySystem(m_nIndex);
        } else {
            m_pSystem = pPart->FindSystemAt(nTick, m_bForward);
        }
    }
    if (!m_pSystem) {
        m_pMeasure = nullptr;
        m_base = 0;
        return;
    }
    m_base = m_pPlayOrder ? EntryStart(m_nIndex) : m_pSystem->GetStartTime();
    PositionInSystem(nTimeBase, nTick - m_base);
}

void CMidiTrackIterator::SeekWithDirection(bool bForward, int nTimeBase, int nTick)
{
    SetDirection(bForward);
    Seek(nTimeBase, nTick);
}

// Takes the tick in document time even along a play order: the system found is turned into an
// entry, and m_base becomes that entry's played start.
void CMidiTrackIterator::SeekDocumentTime(int nTimeBase, int nTick)
{
    m_bBeforeStart = true;
    m_bPending = false;
    m_bEnteringSeekTarget = false;
    m_pSystem = nullptr;
    m_position.Clear();
    const CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    CMidiSystem* pSystem = nTick >= 0 && pPart ? pPart->FindSystemAt(nTick, m_bForward) : nullptr;
    if (pSystem && m_pPlayOrder) {
        // The first entry of that system, else the nearest in the walking direction.
        int nFound = -1;
        for (int i = 0; i < EntryCount() && nFound < 0; ++i) {
            if (EntrySystem(i) == pSystem)
                nFound = i;
        }
        // With bars of 1920 ticks played as 0, 2, tick 2000 falls in the unplayed bar 1; going
        // forward, the search moves on to bar 2, which is entry 1.
        for (CMidiSystem* p = pSystem; nFound < 0 && p; p = m_bForward ? p->GetNext() : p->GetPrev()) {
            for (int i = 0; i < EntryCount() && nFound < 0; ++i) {
                if (EntrySystem(i) == p)
                    nFound = i;
            }
        }
        m_nIndex = nFound;
        pSystem = EntrySystem(nFound);
    }
    m_pSystem = pSystem;
    if (!pSystem) {
        m_pMeasure = nullptr;
        m_base = 0;
        return;
    }
    m_base = m_pPlayOrder ? EntryStart(m_nIndex) : pSystem->GetStartTime();
    // The offset counts from the system finally chosen. Tick 2000 against bar 2 at 3840 gives
    // -1840, so the walk begins with that bar's first event.
    PositionInSystem(nTimeBase, nTick - pSystem->GetStartTime());
}

void CMidiTrackIterator::SeekDocumentTimeWithDirection(bool bForward, int nTimeBase, int nTick)
{
    SetDirection(bForward);
    SeekDocumentTime(nTimeBase, nTick);
}

// --- CMidiFlatIterator ----------------------------------------------------------------------------

CMidiFlatIterator::CMidiFlatIterator(bool bForward, CMidi& midi, bool bWithPlayOrder)
    : m_bOwnsPlayOrders(true)
    , m_bWithPlayOrders(bWithPlayOrder)
    , m_bForward(bForward)
{
    for (int i = 0; i < midi.GetPartCount(); ++i) {
        CMidiPart* pPart = midi.GetPart(i);
        for (int t = 0; t < pPart->GetTrackCount(); ++t)
            AddTrackIterator(pPart->GetTrack(t));
    }
}

CMidiFlatIterator::CMidiFlatIterator(
    bool bForward, CMidiPart& part, CPlayOrder* pPlayOrder, bool bOwnsPlayOrder)
    : m_bOwnsPlayOrders(bOwnsPlayOrder)
    , m_bForward(bForward)
{
    // The given play order is filed under the part's index, where GetPlayOrder looks for it; a
    // negative index counts as 0.
    m_playOrders.resize(std::size_t(std::max(part.GetIndex(), 0) + 1), nullptr);
    m_playOrders[std::size_t(std::max(part.GetIndex(), 0))] = pPlayOrder;
    for (int t = 0; t < part.GetTrackCount(); ++t)
        m_iterators.push_back(
            std::make_unique<CMidiTrackIterator>(m_bForward, part.GetTrack(t), pPlayOrder, false));
}

CMidiFlatIterator::CMidiFlatIterator(bool bForward, std::vector<CMidiTrack*>& tracks, bool bWithPlayOrder)
    : m_bOwnsPlayOrders(true)
    , m_bWithPlayOrders(bWithPlayOrder)
    , m_bForward(bForward)
{
    for (CMidiTrack* pTrack : tracks)
        AddTrackIterator(pTrack);
    // The caller's list comes back empty; the tracks themselves are not deleted.
    tracks.clear();
}

CMidiFlatIterator::~CMidiFlatIterator()
{
    m_iterators.clear();
    if (m_bOwnsPlayOrders) {
        for (CPlayOrder* pPlayOrder : m_playOrders)
            delete pPlayOrder;
    }
}

CPlayOrder* CMidiFlatIterator::PlayOrderFor(CMidiPart* pPart)
{
    const int nIndex = pPart ? pPart->GetIndex() : -1;
    if (nIndex < 0)
        return nullptr;
    if (int(m_playOrders.size()) <= nIndex)
        m_playOrders.resize(std::size_t(nIndex + 1), nullptr);
    // Tracks of one part share this slot, so their play order is built once. The reference is
    // taken after the resize, which may move the vector's storage.
    CPlayOrder*& pPlayOrder = m_playOrders[std::size_t(nIndex)];
    // Only an iterator built with play orders builds one for a part it meets later: one built
    // without walks every track in document time, and a single part along its play order would
    // mix the two time scales (and GetPlayOrder would no longer tell how it was built).
    if (!pPlayOrder && m_bWithPlayOrders && m_bOwnsPlayOrders)
        pPlayOrder = pPart->BuildPlayOrder().release();
    return pPlayOrder;
}

void CMidiFlatIterator::AddTrackIterator(CMidiTrack* pTrack)
{
    CPlayOrder* pPlayOrder = PlayOrderFor(pTrack->GetPart());
    m_iterators.push_back(std::make_unique<CMidiTrackIterator>(m_bForward, pTrack, pPlayOrder, false));
}

CPlayOrder* CMidiFlatIterator::GetPlayOrder(int nPartIndex) const
{
    return nPartIndex >= 0 && nPartIndex < int(m_playOrders.size()) ? m_playOrders[std::size_t(nPartIndex)]
                                                                    : nullptr;
}

// The list is in ascending order for both directions, so a backward walk takes its next event from
// the back.
CMidiTrackIterator* CMidiFlatIterator::GetHead() const
{
    if (m_iterators.empty())
        return nullptr;
    return m_bForward ? m_iterators.front().get() : m_iterators.back().get();
}

// Compares time in the base of the last seek, then, within a part, the place in the play order or
// document, then the track number. Place matters at bar edges: a backward marker in entry 0 of
// 1920 ticks reports 1920, as does an event at the start of entry 1, and has to sort before it.
bool CMidiFlatIterator::ComesBefore(const CMidiTrackIterator& x, const CMidiTrackIterator& y) const
{
    const int tx = x.GetTime(m_nTimeBase);
    const int ty = y.GetTime(m_nTimeBase);
    if (tx != ty)
        return tx < ty;
    const CMidiTrack* pX = x.GetTrack();
    const CMidiTrack* pY = y.GetTrack();
    if (pX->GetPart() == pY->GetPart() && x.IsValid() && y.IsValid()) {
        if (x.GetPlayOrder()) {
            const int ix = x.GetPlayOrderIndex();
            const int iy = y.GetPlayOrder() ? y.GetPlayOrderIndex() : -1;
            if (ix != iy)
                return ix < iy;
        } else if (x.GetSystem() && y.GetSystem() && x.GetSystem()->GetIndex() != y.GetSystem()->GetIndex()) {
            return x.GetSystem()->GetIndex() < y.GetSystem()->GetIndex();
        }
        if (!x.GetPosition().GetEvent())
            return true;
    }
    return pX->GetNumber() < pY->GetNumber();
}

void CMidiFlatIterator::SortAll()
{
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
        [this](const auto& a, const auto& b) { return ComesBefore(*a, *b); });
}

// The head keeps its end of the list, so m_position still describes it after the other tracks have
// moved.
void CMidiFlatIterator::SortAllButHead()
{
    if (m_iterators.size() < 2)
        return;
    const auto first = m_bForward ? m_iterators.begin() + 1 : m_iterators.begin();
    const auto last = m_bForward ? m_iterators.end() : m_iterators.end() - 1;
    std::stable_sort(first, last, [this](const auto& a, const auto& b) { return ComesBefore(*a, *b); });
}

// m_position is a copy, so it has to be renewed after the iterators move or change order.
void CMidiFlatIterator::CopyHead()
{
    if (CMidiTrackIterator* pHead = GetHead())
        m_position = pHead->GetPosition();
    else
        m_position.Clear();
}

bool CMidiFlatIterator::MoveNext()
{
    if (m_iterators.empty())
        return false;
    // Takes the head out, steps it and puts it back in order. After a seek the unstarted tracks
    // gather at the head, and the loop runs until they have started: three tracks take three
    // rounds. Stopping sooner could miss an earlier event on a track still waiting.
    do {
        if (m_bForward) {
            std::unique_ptr<CMidiTrackIterator> pHead = std::move(m_iterators.front());
            m_iterators.erase(m_iterators.begin());
            pHead->MoveNext();
            const auto it = std::find_if(m_iterators.begin(), m_iterators.end(),
                [&](const auto& pOther) { return !ComesBefore(*pOther, *pHead); });
            m_iterators.insert(it, std::move(pHead));
        } else {
            std::unique_ptr<CMidiTrackIterator> pHead = std::move(m_iterators.back());
            m_iterators.pop_back();
            pHead->MoveNext();
            auto it = m_iterators.end();
            while (it != m_iterators.begin() && ComesBefore(*pHead, **(it - 1)))
                --it;
            m_iterators.insert(it, std::move(pHead));
        }
    } while (GetHead()->IsBeforeStart());
    CopyHead();
    if (!m_position.GetEvent() && !GetHead()->IsAtEnd()) {
        // One boundary marker per part and jump: the part's other tracks pass theirs.
        const CMidiPart* pPart = GetHead()->GetTrack()->GetPart();
        // A jump stops even a track whose bar is empty, so the part's other tracks wait at the
        // same marker and one step takes them past it. The head stays, for the caller to see the
        // marker.
        for (auto& pIterator : m_iterators) {
            if (pIterator.get() != GetHead() && pIterator->GetTrack()->GetPart() == pPart)
                pIterator->MoveNext();
        }
        SortAllButHead();
    }
    return !GetHead()->IsAtEnd();
}

void CMidiFlatIterator::Seek(int nTimeBase, int nTick)
{
    // ComesBefore reads the time base, so it is set before sorting.
    m_nTimeBase = nTimeBase;
    for (auto& pIterator : m_iterators)
        pIterator->Seek(nTimeBase, nTick);
    SortAll();
    CopyHead();
}

void CMidiFlatIterator::SeekWithDirection(bool bForward, int nTimeBase, int nTick)
{
    m_bForward = bForward;
    m_nTimeBase = nTimeBase;
    for (auto& pIterator : m_iterators)
        pIterator->SeekWithDirection(bForward, nTimeBase, nTick);
    SortAll();
    CopyHead();
}

void CMidiFlatIterator::SeekDocumentTime(int nTimeBase, int nTick)
{
    m_nTimeBase = nTimeBase;
    for (auto& pIterator : m_iterators)
        pIterator->SeekDocumentTime(nTimeBase, nTick);
    SortAll();
    CopyHead();
}

CMidiSystem* CMidiFlatIterator::GetSystem() const
{
    const CMidiTrackIterator* pHead = GetHead();
    return pHead ? pHead->GetSystem() : nullptr;
}

int CMidiFlatIterator::GetTime(int nTimeBase) const
{
    const CMidiTrackIterator* pHead = GetHead();
    if (!pHead)
        return m_bForward ? INT_MAX : INT_MIN;
    return pHead->GetTime(nTimeBase);
}

bool CMidiFlatIterator::IsBeforeStart() const
{
    const CMidiTrackIterator* pHead = GetHead();
    return pHead && pHead->IsBeforeStart();
}

// The head is enough: finished tracks sort away from it while another still runs.
bool CMidiFlatIterator::IsAtEnd() const
{
    const CMidiTrackIterator* pHead = GetHead();
    return !pHead || pHead->IsAtEnd();
}

// The head only turns; the other tracks wait beyond it and take one step back. With the head at
// 480 and a track waiting at 960 after its event at 240, that track goes to 240 and the head
// remains the head.
void CMidiFlatIterator::SetDirection(bool bForward)
{
    if (bForward == m_bForward)
        return;
    const CMidiTrackIterator* pHead = GetHead();
    for (auto& pIterator : m_iterators) {
        pIterator->SetDirection(bForward);
        if (pIterator.get() != pHead)
            pIterator->MoveNext();
    }
    // Reversing moves the old head to the end where the new direction looks for it, and the stable
    // sort keeps it outermost among equal times.
    std::reverse(m_iterators.begin(), m_iterators.end());
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
        [](const auto& a, const auto& b) { return a->GetTime0() < b->GetTime0(); });
    m_bForward = bForward;
}

void CMidiFlatIterator::AddTrack(CMidiTrack* pTrack)
{
    // The new track joins at the head's time; -1 places it before its start when there is no other
    // track.
    const int nTime = GetHead() ? GetHead()->GetTime0() : -1;
    AddTrackIterator(pTrack);
    // The new iterator is known to be at the back only until SortAll, so it seeks first. Being
    // unstarted, it then sorts to the head and may need the step below.
    m_iterators.back()->Seek(m_nTimeBase, nTime);
    SortAll();
    if (!GetHead()->IsValid())
        MoveNext();
    CopyHead();
}

void CMidiFlatIterator::RemoveTrack(CMidiTrack* pTrack)
{
    const auto it = std::find_if(
        m_iterators.begin(), m_iterators.end(), [&](const auto& p) { return p->GetTrack() == pTrack; });
    if (it == m_iterators.end())
        return;
    // The rest stays sorted, so if the head goes, the next track takes its place. The part's play
    // order remains in m_playOrders.
    m_iterators.erase(it);
    if (!m_iterators.empty() && !GetHead()->IsValid())
        MoveNext();
    CopyHead();
}

// Positions hold plain pointers, so iterators standing on the event are moved off it. Their times
// change, hence the new sort, and CopyHead then renews the pointer in m_position.
void CMidiFlatIterator::OnEventRemoved(CMidiTrackEvent* pEvent)
{
    for (auto& pIterator : m_iterators) {
        if (pIterator->GetPosition().GetEvent() == pEvent)
            pIterator->MoveNext();
    }
    SortAll();
    if (!m_iterators.empty() && !GetHead()->IsValid())
        MoveNext();
    CopyHead();
}

} // namespace qm
