// Notes: CMidiDurationEvent, a channel event with a length that owns the event of its release;
// CMidiDurationEndEvent, that release (a note-off); and CMidiNote, the MIDI partner of a sounding
// note head. Notes that a tie joins form a tie chain whose last note owns the chain's one note-off;
// notes that renderers derive from a source note hang on its ornament chain.
#pragma once

#include "midi/model/miditrackevent.h"

#include <vector>

namespace qm {

class CMidiDurationEndEvent;
class CMidiNoteGroup;
class CNoteBaseChunk;

class CMidiDurationEvent : public CMidiEvent
{
public:
    CMidiDurationEvent(int nId, DWORD status, DWORD endStatus)
        : CMidiEvent(nId, status)
        , m_endStatus(endStatus)
    {
    }
    // Deletes an end event that still points back here.
    ~CMidiDurationEvent() override;

    bool HasDuration() const override { return true; }
    DWORD GetEndStatus() const { return m_endStatus; }
    CMidiDurationEndEvent* GetEndEvent() const { return m_pEnd; }
    int GetDuration() const { return m_nDuration; }
    int GetDuration2() const { return m_nDuration2; }
    int GetDurationOf(int nTimeBase) const { return nTimeBase == 1 ? m_nDuration2 : m_nDuration; }

    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    // The end event follows the start: tick + duration (written: written tick + written duration).
    bool SetTime(int nTick) override;
    bool SetTime2(int nTick) override;
    virtual bool SetDuration(int nDuration);
    virtual bool SetDuration2(int nDuration);
    void SetDurations(int nDuration, int nWrittenDuration)
    {
        SetDuration(nDuration);
        SetDuration2(nWrittenDuration);
    }
    void SetTimeAndDuration(int nTick, int nDuration);
    // Creates, keeps or deletes the end event.
    virtual void UpdateEndEvent();
    virtual bool WriteEndToFile(CMidiFileBuffer& buffer, int nTimeBase) const = 0;
    // Makes the end event this event's, at this event's end, in this event's measure.
    void LinkEndEvent(CMidiDurationEndEvent* pEnd);
    void DeleteEndEvent();

protected:
    friend class CMidiDurationEndEvent;
    bool CountsAsNote() const override { return true; }
    // Sets the end event's ticks and re-places it in the measure.
    void PlaceEndEvent();

    DWORD m_endStatus;
    CMidiDurationEndEvent* m_pEnd = nullptr;
    int m_nDuration = 0;
    int m_nDuration2 = 0;
};

class CMidiDurationEndEvent : public CMidiTrackEvent
{
public:
    CMidiDurationEndEvent(int nId, CMidiDurationEvent* pStart)
        : CMidiTrackEvent(nId, pStart ? pStart->GetEndStatus() : MIDI_NOTE_OFF)
        , m_pStart(pStart)
    {
    }
    // Clears the start event's link to it.
    ~CMidiDurationEndEvent() override;

    CMidiDurationEvent* GetStartEvent() const { return m_pStart; }
    int GetMessageCount() const override;
    DWORD GetStatus(int nIndex) const override;
    DWORD GetMessage(int nIndex) const override;
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool IsValid(int nTimeBase) const override;
    // Applied to the first note of the tie chain; a time moves the chain's end.
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;

private:
    friend class CMidiDurationEvent;
    friend class CMidiNote;
    CMidiDurationEvent* m_pStart;
};

class CMidiNote : public CMidiDurationEvent
{
public:
    // A note-on at tick 0 without length; read from a file, a note-off (status 0x80).
    explicit CMidiNote(int nId = -1, DWORD status = MIDI_NOTE_ON);
    CMidiNote(int nId, int nKey, int nVelocity, int nTick, int nDuration);
    // Key, the four velocities, both ticks, the played duration and the voice of another note;
    // no links, groups or end event, written duration 0.
    CMidiNote(int nId, const CMidiNote& other);
    // Leaves its groups and both chains and drops its instrument.
    ~CMidiNote() override;

    int GetKey() const { return m_nKey; }
    // Clamped to 0..127.
    void SetKey(int nKey) { m_nKey = ClampMidiValue(nKey); }
    int GetVelocity() const { return m_nVelocity; }
    int GetWrittenVelocity() const { return m_nWrittenVelocity; }
    int GetReleaseVelocity() const { return m_nReleaseVelocity; }
    int GetWrittenReleaseVelocity() const { return m_nWrittenReleaseVelocity; }
    // Each clamped to 0..127; bPropagate writes the value into every note of the tie chain.
    void SetVelocity(int nVelocity, bool bPropagate = false);
    void SetWrittenVelocity(int nVelocity, bool bPropagate = false);
    void SetVelocities(int nVelocity, int nWrittenVelocity, bool bPropagate = false);
    void SetReleaseVelocity(int nVelocity, bool bPropagate = false);
    void SetReleaseVelocities(int nVelocity, int nWrittenVelocity, bool bPropagate = false);
    int GetVoice() const;
    void SetStoredVoice(int nVoice) { m_nVoice = nVoice; }
    // Becomes the MIDI side of a score note head and keeps the voice of the chunk holding it.
    void LinkToScoreNote(CNoteBaseChunk* pHead);
    void CopyNoteValues(const CMidiNote& from);

    // Re-renders its measure, and whatever else its part has queued, now (nothing when it is in
    // none): the score's note heads call it after setting the note's values.
    void FlushRendering();
    // Only queues its measure for the next rendering of the part.
    void QueueRendering();

    // Tie chains. Each change moves the chain's end event to the chain's last note.
    void SetTiePrev(CMidiNote* pNote);
    void SetTieNext(CMidiNote* pNote);
    void SetOrnamentPrev(CMidiNote* pNote);
    void SetOrnamentNext(CMidiNote* pNote);
    CMidiNote* GetTiePrevious() const { return m_pTiePrev; }
    CMidiNote* GetTieNext() const { return m_pTieNext; }
    CMidiNote* GetOrnamentPrevious() const { return m_pOrnamentPrev; }
    CMidiNote* GetOrnamentNext() const { return m_pOrnamentNext; }
    CMidiNote* GetFirstTied() const;
    CMidiNote* GetLastTied() const;
    CMidiDurationEndEvent* GetChainEndEvent() const;
    long long GetTiedDuration(int nTimeBase) const;
    bool IsInTieChain() const { return m_pTiePrev || m_pTieNext; }
    // This note follows pPrevious (leaving the chain it was in first).
    void JoinTieChain(CMidiNote* pPrevious);
    // Leaves the chain; its neighbours are joined to each other.
    void LeaveTieChain();
    // Only the link to the previous note changes. Refused (false) when pPrevious already follows
    // this note, which would close a loop.
    bool SetTiePrevious(CMidiNote* pPrevious);

    // The renderers that list the note.
    const std::vector<CMidiNoteGroup*>& GetGroups() const { return m_groups; }
    bool AddGroup(CMidiNoteGroup* pGroup);
    // Whether the group acts on the note: an ornament gives way to an ornament or a style listed
    // on the note before it (a glissando only to a style); groups of other kinds always act.
    bool AcceptsGroup(const CMidiNoteGroup* pGroup) const;
    bool RemoveGroup(CMidiNoteGroup* pGroup);
    bool HasGroups() const { return !m_groups.empty(); }
    void InvalidateGroups();

    // Event interface.
    CMidiTrackEvent* Clone() const override;
    CMidiTrackEvent* GetSourceEvent() override;
    bool IsSelected() const override;
    bool IsRangeSelected() const override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    DWORD GetStatus(int nIndex) const override;
    DWORD GetMessage(int nIndex) const override;
    CString GetInfoText() const override { return GetNoteName(m_nKey); }
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool WriteEndToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool ReadFromFile(CMidiFileBuffer& buffer) override;
    bool IsValid(int nTimeBase) const override;
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    // Duration (3), pitch (4) and velocity (5) besides the channel and time of every channel event.
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    // Moves the mirrored note head into voice 0-3: a lone head whose event has no stem in that
    // slot takes its stem along; otherwise it joins the slot's stem (made when missing) and a stem it
    // leaves empty is deleted.
    void SetVoice(CEditTransaction* pTransaction, int nVoice) override;
    void SetInstrument(CMidiInstrument* pInstrument) override;
    void UpdateEndEvent() override;
    int ChangeTime(CEditTransaction* pTransaction, int nAbsTick) override;
    bool Delete(CEditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // The same with the tied duration given.
    CMidiNote* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, long long total);
    using CMidiEvent::InsertCopyFor;
    // A new note as one undoable step: in the measure, on the instrument (none leaves the measure's
    // own), at the tick in the system, with the tied duration, key and velocity.
    static CMidiNote* Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
        CMidiInstrument* pInstrument, int nTick, long long duration, int nKey, int nVelocity);
    CMidiNote* InsertCopyFor(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick,
        long long total, CMidiInstrument* pInstrument);

    // Sets the key, both velocities and the release velocities. A note that mirrors no score note
    // carries them over its whole tie chain; one that does changes alone.
    void SetKeyAndVelocity(int nKey, int nVelocity, int nReleaseVelocity);
    // Undoable edits. A recorded key or velocity change of a note that mirrors a score note is
    // made on its note head.
    void SetKeyVelocity(CEditTransaction* pTransaction, int nKey, int nVelocity);
    void SetKeyOnly(CEditTransaction* pTransaction, int nKey)
    {
        SetKeyVelocity(pTransaction, nKey, m_nVelocity);
    }
    void SetVelocityOnly(CEditTransaction* pTransaction, int nVelocity)
    {
        SetKeyVelocity(pTransaction, m_nKey, nVelocity);
    }
    void SetTiedDuration(CEditTransaction* pTransaction, long long total);
    bool SetTimeAndTiedDuration(CEditTransaction* pTransaction, long long tick, long long total);

    // "%c%s-%d": key 60 is "C-5", 66 "F#-5", 0 "C-0".
    static CString GetNoteName(int nKey);
    static CString GetPitchClassName(int nKey);
    // Octave, step 0-6 from C and whether the key is black.
    static void SplitKey(int nKey, int& nOctave, int& nStep, bool& bBlack);

    // Whether it mirrors a score note head.
    bool MirrorsScoreNote() const;

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;

private:
    friend class CMidiNoteGroup;
    // The key in a file: transposed by the instrument, limited to 0..127.
    BYTE FileKey() const;
    template <class F> void ForEachInChains(F f);

    int m_nKey = 0;
    int m_nVelocity = 0;
    int m_nWrittenVelocity = 0;
    int m_nReleaseVelocity = 0;
    int m_nWrittenReleaseVelocity = 0;
    std::vector<CMidiNoteGroup*> m_groups;
    CMidiNote* m_pTiePrev = nullptr;
    CMidiNote* m_pTieNext = nullptr;
    CMidiNote* m_pOrnamentPrev = nullptr;
    CMidiNote* m_pOrnamentNext = nullptr;
    int m_nVoice = -1;
    bool m_bDestroying = false;
};

} // namespace qm
