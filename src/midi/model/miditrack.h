// CMidiTrack: one line of events of a MIDI part: one measure per system of its part, chained in time
// order. It mirrors a score staff when the document is bound to a score. Events are placed into it
// by absolute tick: the track finds or appends the right measure and splits long notes into tied
// notes so that no note leaves its measure. It counts which instruments its events use and, on
// staff tracks and the automatic drum track, keeps the program change that announces each one.
#pragma once

#include "framework/core/afxstr.h"
#include "midi/model/midirangeselection.h"
#include "midi/model/midistyle.h"

#include <map>

namespace qm {

class CEditTransaction;
class CMidi;
class CMidiInstrument;
class CMidiMeasure;
class CMidiMetaEvent;
class CMidiNote;
class CMidiPart;
class CMidiProgramChange;
class CMidiSystem;
class CMidiTrackEvent;
class CPart;
class CStaff;

class CMidiTrack : public CMidiRangeSelectionObject
{
public:
    CMidiTrack(int nId, CMidiPart* pPart, bool bFirstTrack);
    // Deletes every measure with its events.
    ~CMidiTrack() override;

    CMidiPart* GetPart() const { return m_pPart; }
    CMidi* GetMidi() const;
    CStaff* GetStaff() const;
    bool IsFirstTrack() const { return m_bFirstTrack; }
    bool IsDrumTrack() const;
    bool IsEditable() const { return m_bEditable; }
    void SetEditable(bool bEditable) { m_bEditable = bEditable; }
    int GetIndex() const { return m_nIndex; }
    // The part's first track number plus the index.
    int GetNumber() const;
    CString GetName() const;
    // Stores the name; a bound staff whose name differs takes it too (not undoable).
    void SetName(const CString& strName);
    // The name from the first track-name meta event, empty without one.
    void SyncNameFromEvents();
    // Renames in the transaction: a bound staff changes its name and abbreviation, otherwise the
    // first track-name meta event changes its text, or one is inserted at the track's start.
    void SetNameUndoable(CEditTransaction* pTransaction, const CString& strName);
    CString GetTitle(bool bShort) const;
    // The first track of its part, which holds the tempo and meta events of a format 1 file.
    bool IsConductorTrack() const;

    CMidiMeasure* GetFirstMeasure() const { return m_pFirst; }
    CMidiMeasure* GetLastMeasure() const { return m_pLast; }
    int GetMeasureCount() const { return m_nMeasureCount; }
    CMidiMeasure* GetMeasure(int nIndex) const;
    CMidiMeasure* FindMeasure(int nId) const;
    CMidiMeasure* GetMeasureAt(long long tick, bool bEndInclusive) const;
    // This track's measure at the tick after the part has grown, undoably, to hold it.
    CMidiMeasure* InsertMeasures(CEditTransaction* pTransaction, long long tick, bool bEndInclusive);
    // Links a measure in at the end (or before the index-th one) and into its system's slot; with
    // no system given, the part's system at that position (appended when missing).
    bool AppendMeasure(CMidiMeasure* pMeasure, CMidiSystem* pSystem);
    bool InsertMeasure(int nIndex, CMidiMeasure* pMeasure, CMidiSystem* pSystem);
    bool UnlinkMeasure(CMidiMeasure* pMeasure, bool bShiftSlots, bool bDelete);

    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* GetPrevEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* FindNextEvent(const CMidiTrackEvent* pAfter, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindPrevEvent(const CMidiTrackEvent* pBefore, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindEventBefore(long long tick, DWORD status, DWORD subtype) const;
    CMidiTrackEvent* FindEventAt(long long tick, DWORD status, DWORD subtype) const;
    CMidiProgramChange* FindProgramChangeBefore(long long tick, int nChannel, int nPort) const;
    CMidiInstrument* FindProgramChangeInstrumentBefore(long long tick, int nChannel, int nPort) const;
    // One undo step: in track order, every channel event takes the instrument of the last program
    // change on its port and channel in this track, else the part's (FindProgramChangeInstrument),
    // else the instrument in force at its tick.
    void ApplyProgramChanges(CEditTransaction* pTransaction);
    // Every measure's written note-ons that start a tie chain get the delta added to their velocity
    // (0 to 127), each as an undoable change; with bRangeSelectedOnly only range-selected notes.
    void ChangeVelocity(CEditTransaction* pTransaction, int nDelta, bool bRangeSelectedOnly);
    // Every note-on that starts a tie chain gets its key moved by the semitones (0 to 127), the
    // velocity kept, each as an undoable change; with bRangeSelectedOnly only range-selected notes.
    void Transpose(CEditTransaction* pTransaction, int nSemitones, bool bRangeSelectedOnly);

    // Places or moves an event at an absolute tick, appending systems as needed. False when the
    // event already sat at that tick of its measure's system without being in this track, or no
    // measure exists for the tick.
    bool MoveEventTo(CMidiTrackEvent* pEvent, long long tick, bool bEndInclusive);
    void PlaceEvent(CMidiTrackEvent* pEvent, long long tick) { MoveEventTo(pEvent, tick, false); }
    // Places a note and spreads the duration (negative: its whole tied duration) over tied notes.
    bool MoveNoteTo(CMidiNote* pNote, long long tick, long long duration);
    // Spreads the duration over the note's tie chain: each segment ends at its bar line and a
    // continuation starts the next measure; continuations not needed any more are deleted.
    bool SetNoteDuration(CMidiNote* pNote, long long duration);
    bool HasRangeSelection() const;
    void SortAllEvents(int nTimeBase);
    void UpdateKeyRange();
    int GetLowestKey() const { return m_nLowestKey; }
    int GetHighestKey() const { return m_nHighestKey; }

    // Use tables.
    void AddNoteUse(CMidiInstrument* pInstrument);
    void AddEventUse(CMidiInstrument* pInstrument);
    void ReleaseNoteUse(CMidiInstrument* pInstrument);
    void ReleaseEventUse(CMidiInstrument* pInstrument);
    int GetEventUseCount(const CMidiInstrument* pInstrument) const;
    int GetNoteUseCount(const CMidiInstrument* pInstrument) const;
    const std::map<CMidiInstrument*, int>& GetEventUses() const { return m_eventUses; }
    // The instrument of the first program change, else of the first note, else (on a staff track)
    // of the staff's first voice, else the first instrument any event uses; null when none.
    CMidiInstrument* GetMainInstrument() const;
    CMidiInstrument* GetInstrumentAt(long long tick) const;
    // The program change at the tick, or one inserted inside an "Insert midi event" group it opens
    // in *ppGroup (none when an existing one is returned): its instrument and program are those of
    // the last program change before, else the instrument the track's notes play there (a staff
    // track: its voice's) or a new one, and that instrument's program. Null without a document
    // or when no measure can hold the tick (the group stays open for the caller to abort).
    CMidiProgramChange* FindOrInsertProgramChange(
        int nTick, int nVoice, CEditTransaction** ppGroup, bool* pInserted = nullptr);

    CMidiMetaEvent* GetEndOfTrack() const { return m_pEndOfTrack; }
    CMidiMetaEvent* SetEndOfTrack(long long tick);
    void UpdateEndOfTrackEvent();
    CMidiMetaEvent* UpdateEndOfTrack(CEditTransaction* pTransaction, bool bToBarEnd);
    void ForgetEndOfTrack(const CMidiMetaEvent* pEvent);

    // Events keep their absolute ticks while the bar grid changes with the division.
    void RetimeForDivision(int nOldDivision, int nNewDivision);
    // Queues every measure and processes the part's render queue with note groups.
    void RenderAll();
    void FlushRendering(bool bWithNoteGroups);
    // Nothing for the first track or the automatic drum track; otherwise the styles change and
    // the track re-renders.
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    CMidiStylesGroup& GetStyles() { return m_styles; }
    const CMidiStylesGroup& GetStyles() const { return m_styles; }

    // Fills the automatic drum track's measures from the system on with the score's drum patterns
    // (mididrumtrack.cpp); nothing for another track or without a score.
    void RegenerateDrumTrack(CMidiSystem* pFrom);

    // A new track at the index named by the name, as one undo step. On a part bound to a score part
    // it is the track of a new staff of that part.
    static CMidiTrack* InsertUndoable(
        CEditTransaction* pTransaction, CMidiPart* pPart, int nIndex, const CString& strName);
    // As one undo step; a staff's track is deleted with its staff, through the score.
    void DeleteUndoable(CEditTransaction* pTransaction);

    void SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask) override;

protected:
    void ForEachChild(const std::function<void(CMidiObject&)>& visit) const override;

private:
    static CMidiTrack* InsertStaffTrack(CEditTransaction* pTransaction, CMidiPart* pPart, CPart& scorePart,
        int nIndex, const CString& strName);

    friend class CMidiPart;
    bool NeedsAutomaticProgramChanges() const;
    bool TakesStyles() const;
    CMidiProgramChange* FindAutomaticProgramChange(const CMidiInstrument* pInstrument) const;
    void EnsureAutomaticProgramChange(CMidiInstrument* pInstrument);
    void DropAutomaticProgramChange(CMidiInstrument* pInstrument);
    void SendHint(int nCode) const;
    void LinkMeasure(CMidiMeasure* pMeasure, CMidiMeasure* pBefore, CMidiSystem* pSystem);

    CMidiMeasure* m_pFirst = nullptr;
    CMidiMeasure* m_pLast = nullptr;
    int m_nMeasureCount = 0;
    CMidiPart* m_pPart;
    CMidiMetaEvent* m_pEndOfTrack = nullptr;
    std::map<CMidiInstrument*, int> m_eventUses;
    std::map<CMidiInstrument*, int> m_noteUses;
    CString m_strName;
    int m_nLowestKey = -1;
    int m_nHighestKey = -1;
    bool m_bFirstTrack;
    bool m_bEditable = true;
    int m_nIndex = -1;
    bool m_bCreatingProgramChange = false;
    CMidiStylesGroup m_styles;
};

// The instrument a note or channel event added to the track at the tick plays: that of the last
// program change at or before it, else that of the track's last note at or before it, else of its
// first note. Null for a track with neither, which needs an instrument of its own.
CMidiInstrument* InstrumentForNewEvent(const CMidiTrack& track, long long tick);

} // namespace qm
