/*
 * Walks a document's events and puts their messages, with times, into a circular buffer that the
 * playback driver empties. FeedForward serves normal playing and FeedScrub serves dragging in
 * either direction within a window of ticks. Both stop when the buffer is full and remember their
 * place in m_pIterator and m_nResume, so a later call goes on with the next message. In normal
 * playing an event also gets a tag in m_pending, by which OnTakenEvent later updates positions,
 * highlights, tempo and channel settings. Restart creates the iterator and must come before
 * feeding; edits must be reported to the removal handlers, because the lists kept here refer to
 * the document's events.
 */
#include "midi/playback/sequencer/midifeeder.h"

#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/playback/sequencer/playbacksink.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace qm {

namespace {

// Gives the note for either of its two events, the note itself or its duration end, and null for
// anything else, including the end of something that is not a note.
CMidiNote* NoteOf(CMidiTrackEvent* pEvent)
{
    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
        return pNote;
    if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent))
        return dynamic_cast<CMidiNote*>(pEnd->GetStartEvent());
    return nullptr;
}

bool IsNoteOn(const CMidiTrackEvent* pEvent)
{
    return dynamic_cast<const CMidiNote*>(pEvent) && pEvent->GetStatusByte() == MIDI_NOTE_ON;
}

bool IsNoteOff(const CMidiTrackEvent* pEvent)
{
    const auto* pEnd = dynamic_cast<const CMidiDurationEndEvent*>(pEvent);
    return pEnd && dynamic_cast<const CMidiNote*>(pEnd->GetStartEvent());
}

bool IsTempo(const CMidiTrackEvent* pEvent)
{
    return pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == META_TEMPO;
}

// -1 stands for a position without a part; callers test for it before using the index.
int PartIndexOf(const CMidiPosition& position)
{
    const CMidiPart* pPart = position.GetPart();
    return pPart ? pPart->GetIndex() : -1;
}

} // namespace

CMidiFeeder::CMidiFeeder(CMidiSequencer& sequencer)
    : m_sequencer(sequencer)
    , m_hBuffer(AllocCircularBuffer16(kBufferEvents))
{
}

CMidiFeeder::~CMidiFeeder()
{
    if (m_hBuffer)
        FreeCircularBuffer16(m_hBuffer);
}

CMidi* CMidiFeeder::GetMidi() const
{
    return m_sequencer.GetMidi();
}

bool CMidiFeeder::IsFull() const
{
    return IsBufFull16(m_hBuffer) != 0;
}

void CMidiFeeder::Reset()
{
    // The buffer may be missing if the allocation in the constructor gave null, so it is tried
    // again here.
    if (!m_hBuffer)
        m_hBuffer = AllocCircularBuffer16(kBufferEvents);
    ClearCircularBuffer16(m_hBuffer);
    m_pending.clear();
    ResetChains();
    ClearHighlights();
    m_pIterator.reset();
    m_nResume = 0;
    m_bStandsOnUnfed = false;
    ZeroNoteEnds();
}

void CMidiFeeder::ResetChains()
{
    CMidi* pMidi = GetMidi();
    // One list per part, holding the first note of each tied chain that has been struck but not
    // yet ended. Without a document there are no lists, and the range checks on the part index
    // then skip this bookkeeping.
    m_sounding.assign(std::size_t(pMidi ? pMidi->GetPartCount() : 0), {});
}

void CMidiFeeder::ZeroNoteEnds()
{
    if (!m_noteEnds.empty())
        std::fill(m_noteEnds.begin(), m_noteEnds.end(), 0);
}

void CMidiFeeder::Reposition(bool bScrub, int nTick)
{
    ClearHighlights();
    CMidi* pMidi = GetMidi();
    if (!pMidi) {
        m_pIterator.reset();
        return;
    }
    // The kind of walk is fixed when the iterator is built, so a change between playing and
    // scrubbing needs a new one.
    if (m_pIterator && m_bIteratorScrub != bScrub)
        m_pIterator.reset();
    if (!m_pIterator) {
        // Normal playing walks the play order with repeats unfolded; scrubbing walks document time.
        m_pIterator = std::make_unique<CMidiFlatIterator>(true, *pMidi, !bScrub);
        m_bIteratorScrub = bScrub;
    }
    if (bScrub)
        m_pIterator->SeekDocumentTime(0, nTick);
    else
        m_pIterator->SeekWithDirection(true, 0, nTick);
    // A half-sent event belongs to the old place; its message index would be wrong for the event
    // now reached.
    m_nResume = 0;
    m_bStandsOnUnfed = false;
}

void CMidiFeeder::Restart()
{
    // The table is made at the first start. While it is empty, AcceptNoteOff lets every note-off
    // through.
    if (m_noteEnds.empty())
        m_noteEnds.assign(kNoteKeys, 0);
    ZeroNoteEnds();
    const int nPosition = m_sequencer.GetPlayPosition();
    Reposition(m_sequencer.IsScrubMode(), nPosition);
    ResetChains();
    if (m_sequencer.IsScrubMode()) {
        m_nScrubTarget = nPosition;
        // The window is open on both sides until the first ScrubTo narrows it. Nothing is queued
        // here in scrub mode.
        m_nWindowLow = INT_MIN;
        m_nWindowHigh = INT_MAX;
        SetPending_WM_TAKENEVENT16(m_hBuffer, 0);
        return;
    }
    // The driver's clock starts at the first queued event: the play position.
    Put(std::max(nPosition, 0), 0, 0, nullptr, 0);
    // False means that there is nothing to feed and no loop to go back to, so the sequencer is
    // told at once.
    if (!FeedForward())
        m_sequencer.OnBufferEmpty();
    SetPending_WM_TAKENEVENT16(m_hBuffer, 0);
}

bool CMidiFeeder::Feed()
{
    if (m_sequencer.IsScrubMode())
        return FeedScrub();
    // Feeding may be finished while queued events are still waiting to be taken; playing counts as
    // going on until m_pending is empty too.
    return FeedForward() || !m_pending.empty();
}

void CMidiFeeder::Put(
    int nTime, DWORD dwForward, DWORD dwBackward, const CMidiPosition* pPosition, int nMessage)
{
    TMidiEvent16 event;
    event.time = nTime;
    event.dwForward = dwForward;
    event.dwBackward = dwBackward;
    if (pPosition) {
        // Tags rise by one per entry in queue order. OnTakenEvent relies on that when it treats
        // all entries before the reported tag as played.
        const std::uint64_t tag = m_nNextTag++;
        m_pending.emplace(tag, TTagNode { *pPosition, nMessage });
        event.qwForwardTag = tag;
        // Without a backward message the entry reports nothing when the buffer is run backwards.
        event.qwBackwardTag = dwBackward ? tag : 0;
    }
    PutEvent16(m_hBuffer, &event);
}

int CMidiFeeder::NoteKey(const CMidiTrackEvent* pEvent)
{
    const CMidiNote* pNote = NoteOf(const_cast<CMidiTrackEvent*>(pEvent));
    const CMidiInstrument* pInstrument = pNote ? pNote->GetInstrument() : nullptr;
    if (!pInstrument)
        return -1;
    // One slot for each channel and key: channel 9 with key 60 gives 9 * 128 + 60 = 1212. A result
    // outside the table becomes -1, and such a note takes no part in the overlap check.
    const int nKey = pInstrument->GetChannel() * 128 + pNote->GetKey();
    return nKey >= 0 && nKey < kNoteKeys ? nKey : -1;
}

bool CMidiFeeder::AcceptNoteOff(CMidiTrackEvent* pNoteOff, int nPart, int nTime)
{
    if (CMidiNote* pNote = NoteOf(pNoteOff); pNote && nPart >= 0 && nPart < int(m_sounding.size())) {
        // The chain is taken off the list even if the note-off is then refused below, as this note
        // itself has ended.
        std::vector<CMidiNote*>& chains = m_sounding[std::size_t(nPart)];
        chains.erase(std::remove(chains.begin(), chains.end(), pNote->GetFirstTied()), chains.end());
    }
    const int nKey = NoteKey(pNoteOff);
    // A note-off is held back while a later note on the same key should still sound. With notes
    // from 0 to 480 and from 240 to 720, the table holds 720 after the second note-on, so the
    // note-off at 480 is dropped and the one at 720 passes.
    return nKey < 0 || m_noteEnds.empty() || nTime >= m_noteEnds[std::size_t(nKey)];
}

bool CMidiFeeder::FeedForward()
{
    if (!GetMidi() || !m_pIterator)
        return false;
    // Reaching the end is dealt with here, on the call after MoveNext has failed.
    if (m_pIterator->IsAtEnd())
        return LoopOrEnd(m_pIterator->GetTime0());
    const int nRangeEnd = m_sequencer.GetRangeEndPlayTime();
    // Goes on with an event whose messages did not all fit last time, without moving the iterator.
    bool bContinue = m_nResume > 0 && m_pIterator->GetPosition().GetEvent();
    for (;;) {
        if (IsFull())
            return true;
        if (!bContinue) {
            m_nResume = 0;
            // After a removal the iterator already stands on an event not yet sent; moving on
            // would skip it. The flag is used up by this one step.
            if (std::exchange(m_bStandsOnUnfed, false)) {
                if (m_pIterator->IsAtEnd())
                    return LoopOrEnd(m_pIterator->GetTime0());
            } else if (!m_pIterator->MoveNext()) {
                return true;
            }
        }
        bContinue = false;
        const CMidiPosition position = m_pIterator->GetPosition();
        const int t = m_pIterator->GetTime0();
        // A negative range end means that no end is set. Events exactly on the end still pass this
        // test.
        if (nRangeEnd >= 0 && t > nRangeEnd)
            return LoopOrEnd(nRangeEnd);
        CMidiTrackEvent* pEvent = position.GetEvent();
        const int nPart = PartIndexOf(position);
        if (!pEvent) {
            // A jump of the play order: what sounds in the part ends here.
            ZeroNoteEnds();
            if (!FlushSoundingNotes(t, position))
                return true;
            // An entry without a message: when it is taken, only the part position changes.
            Put(t, 0, 0, &position, 0);
            continue;
        }
        // These checks run once per event. On a resumed event they would enter the same note in
        // m_sounding a second time.
        if (m_nResume == 0) {
            // At the very end of the range, note-offs must still go out, but a new note must not
            // begin.
            if (nRangeEnd >= 0 && t == nRangeEnd && IsNoteOn(pEvent))
                continue;
            if (IsTempo(pEvent)) {
                // Tempo events count only in the first track of part 0; those found elsewhere are
                // skipped.
                const CMidiTrack* pTrack = pEvent->GetTrack();
                if (nPart != 0 || !pTrack || !pTrack->IsFirstTrack())
                    continue;
            }
            if (!pEvent->IsValid(0))
                continue;
            if (IsNoteOn(pEvent)) {
                auto* pNote = static_cast<CMidiNote*>(pEvent);
                // A continuation of a tie from this measure or the bar walked just before is
                // already sounding; after a jump it is struck again.
                const CMidiNote* pPrev = pNote->GetTiePrevious();
                const CMidiMeasure* pPrevMeasure = pPrev ? pPrev->GetMeasure() : nullptr;
                const CMidiTrackIterator* pHead = m_pIterator->GetHead();
                if (pPrevMeasure
                    && (pPrevMeasure == position.GetMeasure()
                        || (pHead && pPrevMeasure->GetSystem() == pHead->GetPreviousVisitedSystem())))
                    continue;
                // The first note of the chain is entered, so that the end of the chain finds it
                // whichever tied note was struck.
                if (nPart >= 0 && nPart < int(m_sounding.size()))
                    m_sounding[std::size_t(nPart)].push_back(pNote->GetFirstTied());
                const int nKey = NoteKey(pNote);
                if (nKey >= 0 && !m_noteEnds.empty()) {
                    int nEnd = t;
                    // The length comes from document time and is added to the play time t, because
                    // the two differ once repeats are unfolded. Struck at 2000 with document times
                    // 1000 to 1960, the chain ends at 2960. Without an end event in a measure the
                    // note counts as ending at once.
                    if (const CMidiDurationEndEvent* pEnd = pNote->GetChainEndEvent();
                        pEnd && pEnd->GetMeasure())
                        nEnd = t + (pEnd->GetAbsTime() - pNote->GetAbsTime());
                    m_noteEnds[std::size_t(nKey)] = std::max(m_noteEnds[std::size_t(nKey)], nEnd);
                }
            } else if (IsNoteOff(pEvent) && !AcceptNoteOff(pEvent, nPart, t)) {
                continue;
            }
        }
        const int nCount = pEvent->GetMessageCount();
        // Messages are counted from 1. If an event has three and one place is free, the first goes
        // out, m_nResume becomes 2, and the next call starts with the second.
        for (int i = std::max(m_nResume, 1); i <= nCount; ++i) {
            if (IsFull()) {
                m_nResume = i;
                return true;
            }
            Put(t, pEvent->GetMessage(i), 0, &position, i);
        }
        m_nResume = 0;
    }
}

// Ends the chains still sounding in the position's part at nTime. The result tells the caller
// whether there is room for another entry.
bool CMidiFeeder::FlushSoundingNotes(int nTime, const CMidiPosition& position)
{
    const int nPart = PartIndexOf(position);
    if (nPart < 0 || nPart >= int(m_sounding.size()))
        return !IsFull();
    std::vector<CMidiNote*>& chains = m_sounding[std::size_t(nPart)];
    while (!chains.empty()) {
        // Asked before the chain leaves the list, so none is forgotten without its end having been
        // queued.
        if (IsFull())
            return false;
        CMidiNote* pFirst = chains.front();
        chains.erase(chains.begin());
        CMidiDurationEndEvent* pEnd = pFirst->GetChainEndEvent();
        if (!pEnd)
            continue;
        CMidiPosition endPosition;
        endPosition.SetInMeasure(pEnd, position.GetMeasure(), 1);
        Put(nTime, pEnd->GetMessage(1), pEnd->GetMessage(-1), &endPosition, 1);
    }
    return !IsFull();
}

// Returns false when playing is over. With looping on, it moves the feed back to the start of the
// range and returns true.
bool CMidiFeeder::LoopOrEnd(int nTime)
{
    if (!m_sequencer.IsLoop())
        return false;
    const int nStart = m_sequencer.MapTime(0, std::max(m_sequencer.GetRangeStart(), 0));
    // The play position is set from the mapped range start first, as b is read back from it on the
    // next line.
    m_sequencer.SetPlayTimePosition(nStart);
    const int b = std::max(m_sequencer.GetPlayPosition(), 0);
    const DWORD dwReset = MakeValueCommand16(CMD16_CLOCK_RESET, DWORD(b));
    // The reset entry is queued at the old time and carries the new one. With a loop from 1920 to
    // 7680 it stands at 7680 and carries 1920, and the events after it count from 1920 again.
    Put(nTime, dwReset, dwReset, nullptr, 0);
    ResetChains();
    Reposition(false, b);
    // The stored ends are times of the pass just finished; kept, they would hold back note-offs of
    // the new pass, whose times are smaller.
    ZeroNoteEnds();
    return true;
}

void CMidiFeeder::ScrubTo(int nTick)
{
    // Without an iterator only the target is noted, and there is nothing to feed.
    if (!GetMidi() || !m_pIterator) {
        m_nScrubTarget = nTick;
        return;
    }
    if (nTick == m_nScrubTarget) {
        m_nWindowLow = m_nWindowHigh = nTick;
    } else {
        const bool bForward = nTick >= m_nScrubTarget;
        // On a turn, the entries queued for the old direction are thrown away and playback is set
        // to the last target before buffer and iterator are both turned round.
        if (m_pIterator->IsForward() != bForward) {
            ClearCircularBuffer16(m_hBuffer);
            if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
                pPlayback->GoTo(m_nScrubTarget);
            CBufSetDir16(m_hBuffer, bForward ? 1 : -1);
            m_pIterator->SetDirection(bForward);
            m_nResume = 0;
            m_bStandsOnUnfed = false;
        }
        // The window spans the old and the new target, both included. Dragging from 480 to 960
        // gives 480 to 960; dragging back to 720 then gives 720 to 960.
        m_nWindowLow = std::min(m_nScrubTarget, nTick);
        m_nWindowHigh = std::max(m_nScrubTarget, nTick);
    }
    m_nScrubTarget = nTick;
    FeedScrub();
}

bool CMidiFeeder::FeedScrub()
{
    if (!GetMidi() || !m_pIterator || m_pIterator->IsAtEnd())
        return false;
    if (IsFull())
        return true;
    const bool bForward = m_pIterator->IsForward();
    bool bQueued = false;
    bool bContinue = m_nResume != 0 && m_pIterator->GetPosition().GetEvent();
    for (;;) {
        if (!bContinue) {
            m_nResume = 0;
            if (std::exchange(m_bStandsOnUnfed, false)) {
                if (m_pIterator->IsAtEnd())
                    return bQueued;
            } else if (!m_pIterator->MoveNext()) {
                return bQueued;
            }
        }
        bContinue = false;
        const CMidiPosition position = m_pIterator->GetPosition();
        CMidiTrackEvent* pEvent = position.GetEvent();
        if (!pEvent)
            continue;
        const int t = m_pIterator->GetTime0();
        if (t < m_nWindowLow || t > m_nWindowHigh) {
            // Beyond means past the window in the direction of travel, where the walk stops.
            // Events on the near side are stepped over until the window is reached.
            const bool bBeyond = bForward ? t > m_nWindowHigh : t < m_nWindowLow;
            if (bBeyond)
                return bQueued;
            continue;
        }
        if (m_nResume == 0) {
            // Meta events are not sent while scrubbing, so the tempo stays as it is.
            if (pEvent->GetStatusByte() == MIDI_META || !pEvent->IsValid(0))
                continue;
            // Unlike in normal playing, a tied continuation is left out wherever its predecessor
            // stands.
            if (const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent); pNote && pNote->GetTiePrevious())
                continue;
        }
        const int nCount = pEvent->GetMessageCount();
        for (int i = std::max(m_nResume, 1); i <= nCount; ++i) {
            if (IsFull()) {
                m_nResume = i;
                return true;
            }
            // The negative index fetches the message for running backwards. Without a position no
            // tag is made, so scrubbed events cause no highlights or setting changes.
            Put(t, pEvent->GetMessage(i), pEvent->GetMessage(-i), nullptr, 0);
            bQueued = true;
        }
        m_nResume = 0;
    }
}

void CMidiFeeder::OnTakenEvent(std::uint64_t tag)
{
    const auto found = m_pending.find(tag);
    if (tag != 0 && found != m_pending.end()) {
        // Earlier tags whose notifications have not come yet are applied in queue order first.
        std::vector<TTagNode> played;
        for (auto it = m_pending.begin(); it != std::next(found); ++it)
            played.push_back(it->second);
        m_pending.erase(m_pending.begin(), std::next(found));
        for (const TTagNode& node : played)
            ApplyPlayedEvent(node);
    }
    // Also reached for an unknown tag, such as that of an event removed in the meantime.
    SetPending_WM_TAKENEVENT16(m_hBuffer, 0);
}

void CMidiFeeder::SendHighlight(const CMidiPosition& position, bool bSounding)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    CMidiTrackEvent* pEvent = position.GetEvent();
    CMidiNote* pNote = NoteOf(pEvent);
    // A highlight being switched on names the event itself; one being switched off names the note,
    // even when the position holds its end event.
    CPlayHighlight highlight(
        position, bSounding ? pEvent : static_cast<CMidiTrackEvent*>(pNote), pNote, bSounding);
    GetPlaybackSink().UpdateAllViews(*pMidi, PLAYBACK_HINT_HIGHLIGHT, &highlight);
}

void CMidiFeeder::ApplyPlayedEvent(const TTagNode& node)
{
    const CMidiPosition& position = node.position;
    const int nPart = PartIndexOf(position);
    // Done before the checks below, so jump entries and the later messages of an event move the
    // position as well.
    if (nPart >= 0) {
        const int nTime = int(position.GetTime());
        if (nPart < int(m_sequencer.m_partPositions.size()))
            m_sequencer.m_partPositions[std::size_t(nPart)] = nTime;
        // Part 0 leads the common position; another part sets it only while it is still negative.
        if (nPart == 0 || m_sequencer.m_nPartPosition < 0)
            m_sequencer.m_nPartPosition = nTime;
    }
    CMidiTrackEvent* pEvent = position.GetEvent();
    // An event with several messages is applied once, at its first.
    if (position.GetStep() != 1 || !pEvent || node.nMessage != 1)
        return;
    if (IsNoteOn(pEvent)) {
        SendHighlight(position, true);
        m_highlighted.push_back(position);
    } else if (IsNoteOff(pEvent)) {
        CMidiNote* pNote = NoteOf(pEvent);
        SendHighlight(position, false);
        const CMidiNote* pFirst = pNote->GetFirstTied();
        // Clears every lit position of the same tied chain, because the end may belong to a
        // different note of the chain than the one that was lit.
        m_highlighted.erase(std::remove_if(m_highlighted.begin(), m_highlighted.end(),
                                [&](const CMidiPosition& p) {
                                    const CMidiNote* pLit = NoteOf(p.GetEvent());
                                    return pLit && pLit->GetFirstTied() == pFirst;
                                }),
            m_highlighted.end());
    } else if (IsTempo(pEvent)) {
        // A tempo chosen by the user takes precedence over those in the document.
        if (!m_sequencer.HasUserTempo()) {
            m_sequencer.m_pTempo->SetMicroseconds(static_cast<CMidiTempo*>(pEvent)->GetMicroseconds());
            GetPlaybackSink().UpdateMidiConsole(GetMidi(), PLAYBACK_HINT_TEMPO);
        }
    } else if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent)) {
        CMidiInstrument* pInstrument = pControl->GetInstrument();
        CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
        if (!pInstrument || !pPlayback)
            return;
        // A paired controller holds a 14-bit value, of which the upper seven bits are used: 8192
        // gives 64.
        const int nValue
            = pControl->HasLsbPartner() ? (pControl->GetValue() >> 7) & 0x7F : pControl->GetValue();
        // Controllers 7 and 10 are channel volume and pan. They are passed on only while the
        // instrument has no setting of its own.
        if (pControl->GetController() == 7 && !pInstrument->IsVolumeSet())
            pPlayback->GetDeviceManager().SetChannelVolume(nValue, pInstrument);
        else if (pControl->GetController() == 10 && !pInstrument->IsPanSet())
            pPlayback->GetDeviceManager().SetChannelPan(nValue, pInstrument);
    } else if (auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent)) {
        CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
        if (pPlayback && pProgram->GetInstrument())
            pPlayback->GetDeviceManager().SetChannelProgram(
                pProgram->GetProgram(), pProgram->GetInstrument());
    }
}

const CMidiTrackEvent* CMidiFeeder::GetFeedEvent() const
{
    return m_pIterator ? m_pIterator->GetPosition().GetEvent() : nullptr;
}

bool CMidiFeeder::IsForward() const
{
    return m_pIterator ? m_pIterator->IsForward() : true;
}

void CMidiFeeder::ClearHighlights()
{
    std::vector<CMidiPosition> highlighted;
    // The member list is emptied before the views are told, so each position is switched off once.
    highlighted.swap(m_highlighted);
    for (const CMidiPosition& position : highlighted)
        SendHighlight(position, false);
}

void CMidiFeeder::RemoveChainNote(const CMidiTrackEvent* pEvent)
{
    // Chains are listed by their first note, so the removal of a later tied note changes nothing
    // here.
    for (std::vector<CMidiNote*>& chains : m_sounding)
        chains.erase(std::remove(chains.begin(), chains.end(), pEvent), chains.end());
}

void CMidiFeeder::OnEventRemoved(CMidiTrackEvent* pEvent)
{
    m_highlighted.erase(std::remove_if(m_highlighted.begin(), m_highlighted.end(),
                            [&](const CMidiPosition& p) { return p.GetEvent() == pEvent; }),
        m_highlighted.end());
    if (m_pIterator) {
        // Compared before the iterator is told, since it moves off the event in its own
        // OnEventRemoved.
        if (m_pIterator->GetPosition().GetEvent() == pEvent) {
            m_nResume = 0;
            // The walk steps past the removed event onto one the feed has not sent.
            m_bStandsOnUnfed = true;
        }
        m_pIterator->OnEventRemoved(pEvent);
    }
    // Only the notes on what to do when the event is taken are dropped; the messages already in
    // the buffer stay there.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->second.position.GetEvent() == pEvent ? m_pending.erase(it) : std::next(it);
    RemoveChainNote(pEvent);
}

void CMidiFeeder::OnTrackInserted(CMidiTrack* pTrack)
{
    if (m_pIterator)
        m_pIterator->AddTrack(pTrack);
}

void CMidiFeeder::OnTrackRemoved(CMidiTrack* pTrack)
{
    if (m_pIterator) {
        m_pIterator->RemoveTrack(pTrack);
        // The event that was half sent may have gone with the track.
        m_nResume = 0;
    }
    const auto inTrack = [&](const CMidiPosition& p) {
        // Jump entries have no event, so they can be matched to the track only through their
        // measure.
        const CMidiMeasure* pMeasure = p.GetMeasure();
        return (p.GetEvent() && p.GetEvent()->GetTrack() == pTrack)
            || (pMeasure && pMeasure->GetTrack() == pTrack);
    };
    m_highlighted.erase(
        std::remove_if(m_highlighted.begin(), m_highlighted.end(), inTrack), m_highlighted.end());
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = inTrack(it->second.position) ? m_pending.erase(it) : std::next(it);
    for (std::vector<CMidiNote*>& chains : m_sounding)
        chains.erase(std::remove_if(chains.begin(), chains.end(),
                         [&](const CMidiNote* pNote) { return pNote->GetTrack() == pTrack; }),
            chains.end());
}

void CMidiFeeder::OnDocumentRemoved(CMidi* pMidi)
{
    // Other documents are of no concern here. For the sequencer's own, the highlights are cleared
    // while GetMidi still returns it, as SendHighlight does nothing without a document.
    if (pMidi != GetMidi())
        return;
    m_pIterator.reset();
    ClearHighlights();
    m_pending.clear();
    m_sounding.clear();
}

} // namespace qm
