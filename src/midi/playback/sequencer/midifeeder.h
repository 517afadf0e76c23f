// CMidiFeeder: walks one sequencer's MIDI document with a flat iterator and turns each event's
// message words into timed driver events in its play buffer; when the driver reports events as
// played it shows their effect (note highlights, part positions, tempo, volume, pan, program). It
// handles the range end and looping, ties across bars, overlapping notes of one key and jumps of
// the play order; in scrub mode it queues the events between two positions in either direction.
//
// Every queued event that must be followed up carries a tag: a number handed out once, kept with
// its position in an ordered map. The driver reports the number back; a number whose event was
// removed in between (an undo during playback) is no longer in the map and is simply skipped.
#pragma once

#include "midi/model/midiiterator.h"
#include "midi/playback/driver/timer16.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qm {

class CMidi;
class CMidiNote;
class CMidiSequencer;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiFeeder
{
public:
    static constexpr DWORD kBufferEvents = 4096;
    static constexpr int kNoteKeys = 2048;

    explicit CMidiFeeder(CMidiSequencer& sequencer);
    ~CMidiFeeder();
    CMidiFeeder(const CMidiFeeder&) = delete;
    CMidiFeeder& operator=(const CMidiFeeder&) = delete;

    HCIRCBUF16 GetPlayBuffer() const { return m_hBuffer; }
    void Reset();
    // Before the clock starts: the start event and the first events.
    void Restart();
    // False means nothing more will come.
    bool Feed();
    void ScrubTo(int nTick);
    int GetScrubTarget() const { return m_nScrubTarget; }
    void OnTakenEvent(std::uint64_t tag);
    bool IsForward() const;
    void ClearHighlights();
    void OnEventRemoved(CMidiTrackEvent* pEvent);
    void OnTrackInserted(CMidiTrack* pTrack);
    void OnTrackRemoved(CMidiTrack* pTrack);
    void OnDocumentRemoved(CMidi* pMidi);

    // For tests and diagnostics.
    std::size_t GetPendingTagCount() const { return m_pending.size(); }
    std::size_t GetHighlightCount() const { return m_highlighted.size(); }
    // The event the feed stands on: fed last, or cut short by a full buffer.
    const CMidiTrackEvent* GetFeedEvent() const;

private:
    struct TTagNode
    {
        CMidiPosition position;
        int nMessage = 0; // 1-based message index
    };

    CMidi* GetMidi() const;
    void Reposition(bool bScrub, int nTick);
    bool FeedForward();
    bool FeedScrub();
    bool LoopOrEnd(int nTime);
    bool FlushSoundingNotes(int nTime, const CMidiPosition& position);
    // Queues the event words with a new tag node for the position (no tag when bTagged is false).
    void Put(int nTime, DWORD dwForward, DWORD dwBackward, const CMidiPosition* pPosition, int nMessage);
    bool IsFull() const;
    void ResetChains();
    void ZeroNoteEnds();
    static int NoteKey(const CMidiTrackEvent* pEvent);
    // A note-off's chain leaves the sounding chains; false when a later note of its key still sounds.
    bool AcceptNoteOff(CMidiTrackEvent* pNoteOff, int nPart, int nTime);
    void ApplyPlayedEvent(const TTagNode& node);
    void SendHighlight(const CMidiPosition& position, bool bSounding);
    void RemoveChainNote(const CMidiTrackEvent* pEvent);

    CMidiSequencer& m_sequencer;
    HCIRCBUF16 m_hBuffer = 0;
    std::map<std::uint64_t, TTagNode> m_pending;
    std::uint64_t m_nNextTag = 1;
    std::vector<CMidiPosition> m_highlighted;
    std::unique_ptr<CMidiFlatIterator> m_pIterator;
    bool m_bIteratorScrub = false;
    // The message of the current event to continue with (1-based), 0 to move on.
    int m_nResume = 0;
    // The event the feed stood on was removed: the walk now stands on the next one, not fed yet.
    bool m_bStandsOnUnfed = false;
    int m_nScrubTarget = 0;
    int m_nWindowLow = 0, m_nWindowHigh = 0;
    std::vector<std::vector<CMidiNote*>> m_sounding;
    std::vector<int> m_noteEnds;
};

} // namespace qm
