// CMidiTrackEvent: base of every item a MIDI track holds (notes and their note-offs, controller and
// program changes, pitch bends, pressures, system-exclusive data, meta events), and CMidiEvent, the
// base of the channel events with their instrument. An event lives in the event list of one MIDI
// measure; its ticks count from the start of that measure's system. Every event keeps two time
// bases: 0, the played time (after rendering, including generated events) and 1, the written time.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "midi/model/midisyncobject.h"

#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CAtomOperation;
class CChunk;
class CEditTransaction;
class CMidi;
class CMidiFileBuffer;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiParam;
class CMidiSystem;
class CMidiTrack;

enum EMidiStatus : DWORD {
    MIDI_NOTE_OFF = 0x80,
    MIDI_NOTE_ON = 0x90,
    MIDI_KEY_PRESSURE = 0xA0,
    MIDI_CONTROL_CHANGE = 0xB0,
    MIDI_PROGRAM_CHANGE = 0xC0,
    MIDI_CHANNEL_PRESSURE = 0xD0,
    MIDI_PITCH_BEND = 0xE0,
    MIDI_SYSEX = 0xF0,
    MIDI_SYSEX_ESCAPED = 0xF7,
    MIDI_META = 0xFF
};

class CMidiTrackEvent : public CMidiObject
{
public:
    explicit CMidiTrackEvent(int nId = -1, DWORD status = 0)
        : CMidiObject(nId)
        , m_status(status)
    {
    }
    // Tells the generator, breaks the score link and leaves the measure.
    ~CMidiTrackEvent() override;
    // No assignment (as in CMidiSyncObject): the score object, the view items, the generating
    // group and the measure each know one event, so copied links would be shared by two events
    // and left dangling by the first to go. Clone gives an unplaced copy of the values instead.

    // The stored status byte without channel.
    DWORD GetStatusByte() const { return m_status; }
    int GetTime() const { return m_nTick; }
    int GetTime2() const { return m_nTick2; }
    // The tick of time base 0 (played) or 1 (written).
    int GetTimeOf(int nTimeBase) const { return nTimeBase == 1 ? m_nTick2 : m_nTick; }
    CMidiNoteGroup* GetGenerator() const { return m_pGenerator; }
    void SetGenerator(CMidiNoteGroup* pGenerator) { m_pGenerator = pGenerator; }
    CMidiMeasure* GetMeasure() const { return m_pMeasure; }
    bool IsChannelEvent() const { return m_status >= MIDI_NOTE_OFF && m_status < MIDI_SYSEX; }

    // A new, unplaced event of the same class with the same id, ticks, instrument and values;
    // null for classes that cannot be copied.
    virtual CMidiTrackEvent* Clone() const { return nullptr; }
    // The secondary kind: controller number, system-message kind or meta type.
    virtual DWORD GetSubtype() const { return 0; }
    // Stores the event's first data value (not undoable): a controller's value, a tempo's
    // microseconds per quarter, a key signature's sharps (flats negative); nothing for a class
    // without one.
    virtual void SetValue(int /*nValue*/) { }
    virtual bool HasDuration() const { return false; }
    // The event edits act on when this one was generated.
    virtual CMidiTrackEvent* GetSourceEvent() { return this; }
    virtual bool SetTime(int nTick);
    virtual bool SetTime2(int nTick);
    // Placement is one two-way step with CMidiMeasure::AddEvent / RemoveEvent; either side may
    // start it. False when the event already is (or is not) in that measure.
    virtual bool AttachToMeasure(CMidiMeasure* pMeasure);
    // bDelete destroys the event, so the caller must not use it afterwards.
    virtual bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete);
    virtual int GetMessageCount() const { return 1; }
    virtual DWORD GetStatus(int /*nIndex*/) const { return m_status; }
    // Packed short message nIndex (1-based; negative: the reverse message): status and channel in
    // bits 0-7, data bytes in bits 8-15 and 16-23, the output port in bits 24-31.
    virtual DWORD GetMessage(int nIndex) const { return GetStatus(nIndex); }
    virtual CString GetInfoText() const { return CString(); }
    // Appends the event's bytes after its delta time; false when the buffer takes no more.
    virtual bool WriteToFile(CMidiFileBuffer& /*buffer*/, int /*nTimeBase*/) const { return false; }
    // Whether the event takes part in the time base: generated events are not written.
    virtual bool IsValid(int nTimeBase) const { return nTimeBase == 0 || !m_pGenerator; }
    virtual int GetParamCount() const { return 6; }
    virtual CString GetParamName(int nIndex) const;
    virtual CString FormatParam(int nIndex, int nTimeBase) const;
    // The parameter object of a column for the event editors (the caller owns it); null for a
    // column that cannot be edited. The base offers the time (column 2) of a placed event.
    virtual CMidiParam* CreateParam(int nIndex);
    // Applies an edited parameter of this event; false for a parameter it does not take.
    virtual bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam);
    virtual void UpdateInstrument(CEditTransaction* /*pTransaction*/) { }
    // Moves the event to a new played time (absolute tick); returns the time it has afterwards.
    virtual int ChangeTime(CEditTransaction* pTransaction, int nAbsTick);
    // Deletes the event; the caller must not use it afterwards.
    virtual bool Delete(CEditTransaction* pTransaction);
    // A new event of the same kind, instrument and values at a tick of a measure; null for classes
    // that cannot be inserted.
    virtual CMidiTrackEvent* InsertCopy(
        CEditTransaction* /*pTransaction*/, CMidiMeasure* /*pMeasure*/, int /*nTick*/)
    {
        return nullptr;
    }

    // System start plus tick; only meaningful while placed.
    int GetAbsTime() const;
    // System start plus written tick; 0 while unplaced.
    int GetAbsTime2() const;
    void SetTimes(int nTick, int nWrittenTick)
    {
        SetTime(nTick);
        SetTime2(nWrittenTick);
    }
    CMidiSystem* GetSystem() const;
    CMidiTrack* GetTrack() const;
    CMidi* GetMidi() const;

    // The hit rectangle a MIDI view drew for the event, keyed by the view.
    CMidiRect* GetRect(const void* pViewKey) const { return FindViewRect(pViewKey); }
    void SetRect(const void* pViewKey, CMidiRect* pRect) { SetViewRect(pViewKey, pRect); }
    void RemoveRect(const void* pViewKey) { RemoveViewRect(pViewKey); }

    static CString GetStatusName(DWORD status);
    // Texts of the parameter columns: a string-table text, "%d", and "%02X " for every byte.
    static CString LoadText(UINT nStringId);
    static CString FormatNumber(long long nValue);
    static CString FormatHexBytes(const std::vector<BYTE>& bytes);
    static int ClampMidiValue(int nValue) { return nValue < 0 ? 0 : nValue > 127 ? 127 : nValue; }

protected:
    // Records, before a recorded deletion, the changes that bring the values of a new event of the
    // class; their inverses give the re-created event its values back. Nothing in the base.
    virtual void RecordValueReset(CEditTransaction* /*pTransaction*/) { }
    // The score chunk this event renders, deleted in its place so the score does not make the
    // event again; null when the event is deleted itself (notes, meta events, unlinked events).
    virtual CChunk* GetScoreChunkToDelete() const { return nullptr; }
    // Deletes that chunk inside "Delete midi event"; false when there is none.
    bool DeleteScoreChunk(CEditTransaction* pTransaction);
    // Whether a deletion through the transaction is recorded (with the value changes before it).
    bool RecordsDeletion(const CEditTransaction* pTransaction) const;
    // The next object id of the event's document (0 without one).
    int NextObjectId() const;
    // Runs an edit inside a named undo group of the transaction, when there is one.
    static bool InUndoGroup(CEditTransaction* pTransaction, UINT nNameId, const std::function<bool()>& edit);
    // The insertion step of InsertCopy: a new event made by the factory from a new object id, at
    // the tick of the measure (both time bases), the track's End of Track updated. The score
    // measure loses its repeat-previous-measure mark.
    static CMidiTrackEvent* InsertNewEvent(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick,
        const std::function<CMidiTrackEvent*(int nId)>& make);

    DWORD m_status;
    int m_nTick = 0;
    int m_nTick2 = 0;

private:
    friend class CMidiMeasure;
    CMidiNoteGroup* m_pGenerator = nullptr;
    CMidiMeasure* m_pMeasure = nullptr;
};

// String ids of the undo groups of event edits.
enum EMidiEventGroup : UINT {
    kChangeNotePitchGroup = 137,
    kChangeVoiceGroup = 44095,
    kChangeMidiChannelGroup = 44140,
    kChangeNoteVelocityGroup = 44143,
    kChangeMidiEventGroup = 44149,
    kChangeStartTimeGroup = 44152,
    kChangeNoteDurationGroup = 44153,
    kInsertMidiEventGroup = 44181,
    kDeleteMidiEventGroup = 44182
};

// An event edit: when the transaction records, the operation the factory makes runs inside a
// "Change midi event" group (or the caller's open group); otherwise, and when the operation
// cannot reach the event, the change is applied directly. True either way.
bool RunMidiEventEdit(CEditTransaction* pTransaction,
    const std::function<std::unique_ptr<CAtomOperation>()>& make, const std::function<void()>& apply);

class CMidiEvent : public CMidiTrackEvent
{
public:
    using CMidiTrackEvent::CMidiTrackEvent;
    // Drops the instrument reference.
    ~CMidiEvent() override;

    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    // The object id of the instrument, 0 without one.
    int GetInstrumentId() const;
    // Counts the event on the new instrument and off the old one, telling the track.
    virtual void SetInstrument(CMidiInstrument* pInstrument);
    // The score voice (0-3) of a score-linked event, else the instrument's channel, else -1.
    virtual int GetChannel() const;
    // Reads the data bytes after the status byte from the buffer's position.
    virtual bool ReadFromFile(CMidiFileBuffer& /*buffer*/) { return false; }
    // (port << 24) | channel | status with an instrument, else the bare status.
    DWORD GetStatus(int nIndex) const override;
    // The three low bytes of each message, a zero delta time before every message after the first.
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    // Column 1: the channel, or the voice (0-3) on a track that mirrors a staff.
    CMidiParam* CreateParam(int nIndex) override;
    // A channel edit takes the instrument of that channel (undoably); voices are the score's.
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    void UpdateInstrument(CEditTransaction* pTransaction) override;
    bool Delete(CEditTransaction* pTransaction) override;
    // Undoable instrument change.
    void ChangeInstrument(CEditTransaction* pTransaction, CMidiInstrument* pInstrument);
    // Undoable: the instrument of the channel, made when the document has none (-1: none).
    void ChangeChannel(CEditTransaction* pTransaction, int nChannel);
    // The voice of the score partner: a duration chunk changes its voice and permanent voice, any
    // other chunk its voice. Nothing without a partner.
    virtual void SetVoice(CEditTransaction* pTransaction, int nVoice);
    // After a voice change: the score measure the event's measure mirrors sorts its voices again.
    // Nothing while unplaced.
    void RefreshScoreVoices(CEditTransaction* pTransaction);
    // InsertCopy with the copy bound to the given instrument; this event keeps its own.
    CMidiTrackEvent* InsertCopyFor(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, CMidiInstrument* pInstrument);

protected:
    // Whether this event counts as a note on its instrument and track.
    virtual bool CountsAsNote() const { return false; }
    // Moves the counts from the old instrument to the new one without asking for a re-assignment.
    void RebindInstrument(CMidiInstrument* pInstrument);
    void RequestInstrumentAssignment() const;
    // Binds the event to the instrument, uncounted, for the life of the object: what a copy of
    // the event takes as its instrument while it is made.
    class CCopyBinding
    {
    public:
        CCopyBinding(CMidiEvent& event, CMidiInstrument* pInstrument)
            : m_event(event)
            , m_pOwn(event.m_pInstrument)
        {
            event.m_pInstrument = pInstrument;
        }
        ~CCopyBinding() { m_event.m_pInstrument = m_pOwn; }
        CCopyBinding(const CCopyBinding&) = delete;
        CCopyBinding& operator=(const CCopyBinding&) = delete;

    private:
        CMidiEvent& m_event;
        CMidiInstrument* m_pOwn;
    };

    CMidiInstrument* m_pInstrument = nullptr;
};

} // namespace qm
