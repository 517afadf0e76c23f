// CMidiMeasure: one MIDI track's slice of one MIDI system, the mirror of a score measure. It owns
// the events that start in its system's bars, sorted in the measure order (by played tick, then
// the equal-time rule), with ticks counted from the system's start; a note's note-off sits in the
// note's own measure even when it lies past the system's end. It lists the note groups that render
// over it. It may also stand alone, outside any track (the score model's tests use it so).
#pragma once

#include "framework/core/wintypes.h"
#include "midi/model/midilinkeditem.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midirangeselection.h"

#include <vector>

namespace qm {

class CDrumData;
class CDrumTrack;
class CEditTransaction;
class CMeasure;
class CMidi;
class CMidiInstrument;
class CMidiMetaKeySignature;
class CMidiNote;
class CMidiNoteGroup;
class CMidiPart;
class CMidiRenderQueue;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
struct TTimeSignature;

class CMidiMeasure : public CMidiRangeSelectionObject, public ILinkedItem<CMidiMeasure>
{
public:
    explicit CMidiMeasure(int nId = -1)
        : CMidiRangeSelectionObject(nId)
    {
    }
    // Drops the note groups, then detaches and deletes every event.
    ~CMidiMeasure() override;

    CMidiTrack* GetTrack() const { return m_pTrack; }
    CMidiSystem* GetSystem() const { return m_pSystem; }
    CMidiPart* GetPart() const;
    CMidi* GetMidi() const;
    CMeasure* GetScoreMeasure() const;
    // The mirrored score measure sorts its voices again (after a voice change).
    void ReorderScoreVoices(CEditTransaction* pTransaction);

    // The system's values; 0 (or 4/4) outside a system.
    int GetLength() const;
    int GetBeatLength() const;
    long long ScoreToTicks(long long units) const;
    TTimeSignature GetTimeSignatureRecord() const;

    // Queues the measure in its part's render queue (nothing outside a track of a part); with
    // bApplyNow its track's styles and its note groups react to the change at once, which may
    // queue further measures.
    void Invalidate(bool bApplyNow);
    bool IsQueued() const;
    int GetInvalidateCount() const { return m_nInvalidateCount; }
    // Processes the part's render queue.
    void FlushRendering(bool bWithNoteGroups);
    // Takes the notes and events written in the score back from it (not the rendered ones).
    void ResyncWrittenEvents();
    void Render(bool bWithNoteGroups);
    // The track's styles prepare the measure, the note groups render into it in their order, the
    // styles finish it; then the events are sorted by played time.
    void RenderWithNoteGroups();
    // After rendering: notes of one key in one voice of a staff track that overlap are cut or moved
    // so that they follow each other (generated notes give way to written ones).
    void RepairNoteOverlaps();
    // Of several group-made tempo events at one tick only the last stays.
    void RemoveDuplicateTempos();
    // The automatic drum track's measure is emptied (the track's first measure keeps its pan and
    // volume controllers, made when missing) and every bar of its system plays, on the percussion
    // instrument, the hits of the pattern entry that covers its bar number. pEntry is read on
    // through the sequence; nBar is the number of the system's first bar and moves past its last.
    void RenderDrumPattern(
        CDrumTrack& sequence, CDrumData*& pEntry, DWORD& nBar, CMidiInstrument* pPercussion);
    // The hits the pattern yields for the bar it stands at, as notes on the percussion instrument
    // in bar nBarInSystem of the measure's system: a hit from the bar's end on ends the bar's hits,
    // one shorter than a tick is left out, a longer one is cut at the bar's end.
    void AddDrumBarHits(CDrumData& pattern, int nBarInSystem, CMidiInstrument* pPercussion);

    void SetRepeatLast(bool bRepeatLast) { m_bRepeatLast = bRepeatLast; }
    bool IsRepeatLast() const { return m_bRepeatLast; }
    // Sets or clears the repeat-previous-measure mark of the linked score measure as an undo step
    // (directly without a transaction); nothing for a measure no score measure is linked to.
    void MakeRepeatLast(CEditTransaction* pTransaction, bool bRepeatLast);

    // The key of the score measure (+n sharps, -n flats); a measure in a system also sets the key
    // signature its track has in effect there.
    void SetKey(int nKey);
    int GetKey() const { return m_nKey; }

    // The key signature the system has in effect for this measure's track (with bTrackZero, that of
    // the first track when this one has none); null outside a system.
    CMidiMetaKeySignature* GetKeySignature(bool bTrackZero) const;
    void SetKeySignature(int nKey, bool bMinor);
    void RemoveKeySignature();
    CMidiMetaKeySignature* ChangeKeySignature(CEditTransaction* pTransaction, int nKey, bool bMinor);

    // Events. AddEvent and RemoveEvent are one two-way step with the event's AttachToMeasure and
    // DetachFromMeasure; either side may start it. AddEvent puts the event at its ordered place
    // (after every event that does not order after it); adding an event that is here does nothing.
    bool AddEvent(CMidiTrackEvent* pEvent);
    // A new empty event of the status and meta type (CreateMidiEvent) with the id, both times at the
    // tick, added here; null for a status without a class.
    CMidiTrackEvent* CreateEvent(int nId, int nTick, DWORD status, DWORD metaType);
    // The same, recorded as an insertion when the transaction records; the event found under the
    // id afterwards (null when none could be made).
    CMidiTrackEvent* InsertEvent(
        CEditTransaction* pTransaction, int nId, int nTick, DWORD status, DWORD metaType);
    // Takes the event out; deletes it with bDestroy. False when the event is not here.
    bool RemoveEvent(CMidiTrackEvent* pEvent, bool bDestroy);
    // Puts an event of this measure back into its ordered place after its tick changed: before
    // the first event that does not order before it, or, given pAfter, right after that event
    // and then forward past the events that order before it. A note's note-off follows.
    void InsertSorted(CMidiTrackEvent* pEvent, CMidiTrackEvent* pAfter = nullptr);
    void DetachAll(bool bDelete);
    // Re-sorts by time base 0 or 1 (stable).
    void SortEvents(int nTimeBase);
    const std::vector<CMidiTrackEvent*>& GetEvents() const { return m_events; }

    CMidiTrackEvent* FindEvent(int nId) const;
    CMidiNote* FindNoteAt(int nTick, int nKey) const;
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* GetPrevEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* FindNextEvent(const CMidiTrackEvent* pAfter, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindPrevEvent(const CMidiTrackEvent* pBefore, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindFirstFrom(int nMinTick, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindLastBefore(int nTick, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindLastBeforeTime(int nTick, int nTimeBase) const;
    CMidiTrackEvent* FindFirstAtTime(int nTick, int nTimeBase) const;
    bool HasRangeSelection() const;
    bool HasSavedEvent() const;

    // Tells the track that every channel event's instrument is used (or no longer used).
    void RegisterInstrumentUses();
    void ReleaseInstrumentUses();
    void UpdateKeyRange();
    int GetLowestKey() const { return m_nLowestKey; }
    int GetHighestKey() const { return m_nHighestKey; }
    void UpdateVoiceUse();
    bool IsVoiceUsed(int nVoice) const { return nVoice >= 0 && nVoice < 4 && m_voicesUsed[nVoice]; }
    void DetachEventsFromScore();
    // The karaoke view's lyrics: for a measure that mirrors a score measure, one entry per vertical
    // event starting inside it that has lyrics (one syllable per verse, its length clipped to the
    // measure's end); otherwise one entry per lyric event inside the measure, lasting to the next
    // one or to the measure's end.
    std::vector<TMidiLyricEntry> CollectLyrics() const;
    // Adds the delta to the velocity of every written note-on that starts a tie chain.
    void ChangeVelocity(CEditTransaction* pTransaction, int nDelta, bool bRangeSelectedOnly);

    // Note groups, linked both ways; kept in group order.
    bool AddNoteGroup(CMidiNoteGroup* pGroup);
    bool RemoveNoteGroup(CMidiNoteGroup* pGroup);
    void RemoveAllNoteGroups();
    const std::vector<CMidiNoteGroup*>& GetNoteGroups() const { return m_groups; }

    // Inserts a measure for the track into the system; deletes this measure and its events.
    static CMidiMeasure* InsertUndoable(
        CEditTransaction* pTransaction, CMidiTrack* pTrack, CMidiSystem* pSystem);
    void DeleteUndoable(CEditTransaction* pTransaction);
    void ClearEvents(CEditTransaction* pTransaction);
    // What a score measure's clearing asks of its MIDI measure: the same removal.
    void Clear(CEditTransaction* pTransaction) { ClearEvents(pTransaction); }

    void SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask) override;

protected:
    void ForEachChild(const std::function<void(CMidiObject&)>& visit) const override;

private:
    friend class CMidiTrack;
    friend class CMidiSystem;
    friend class CMidiPart;
    void TrackUse(CMidiTrackEvent* pEvent, bool bAdd) const;
    // The queue of the part whose track holds this measure; null outside one.
    CMidiRenderQueue* GetRenderQueue() const;

    CMidiTrack* m_pTrack = nullptr;
    CMidiSystem* m_pSystem = nullptr;
    std::vector<CMidiTrackEvent*> m_events;
    std::vector<CMidiNoteGroup*> m_groups;
    int m_nLowestKey = -1;
    int m_nHighestKey = -1;
    bool m_voicesUsed[4] = { false, false, false, false };
    int m_nInvalidateCount = 0;
    int m_nKey = 0;
    bool m_bRepeatLast = false;
};

// Deletes the event, taking it out of its measure first when it stands in one.
void DeleteTrackEvent(CMidiTrackEvent* pEvent);

} // namespace qm
