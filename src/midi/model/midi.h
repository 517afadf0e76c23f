// CMidi: the root of the MIDI document that every score document carries beside its score, and that
// a document opened from a MIDI file carries alone. It owns the MIDI parts, holds the division
// (ticks per quarter note), the playback settings (play range, loop, port volumes, transposition,
// snap unit, resume tick), the base tempo event and the document's sequencer. Structural changes
// are announced to the document's MIDI views with hint codes 4 to 9 and 19.
#pragma once

#include "editing/noteoperations.h"
#include "editing/operation.h"
#include "framework/core/object.h"
#include "midi/model/midirangeselection.h"
#include "midi/model/midistyle.h"

#include <array>
#include <memory>
#include <vector>

namespace qm {

class CEditTransaction;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiMetaEvent;
class CMidiPart;
class CMidiProgramChange;
class CMidiSequencer;
class CMidiTrack;
class CScore;
class IScoreDocument;

// Update hints to the MIDI views; they live only for the call.
class CHint : public CObject
{
public:
    explicit CHint(int nCode)
        : m_nHint(nCode)
    {
    }
    int GetCode() const { return m_nHint; }

private:
    int m_nHint;
};

class CMidiTrackRemoveHint : public CHint
{
public:
    CMidiTrackRemoveHint(int nCode, CMidiTrack* pTrack, int nTrackId)
        : CHint(nCode)
        , pTrack(pTrack)
        , nTrackId(nTrackId)
    {
    }
    CMidiTrack* pTrack;
    int nTrackId;
};

class CMidiTrackInsertHint : public CHint
{
public:
    explicit CMidiTrackInsertHint(CMidiTrack* pTrack)
        : CHint(HINT_TRACK_INSERTED)
        , pTrack(pTrack)
    {
    }
    enum { HINT_TRACK_INSERTED = 6 };
    CMidiTrack* pTrack;
};

class CMidiPartRemoveHint : public CHint
{
public:
    CMidiPartRemoveHint(int nCode, CMidiPart* pPart, int nPartId)
        : CHint(nCode)
        , pPart(pPart)
        , nPartId(nPartId)
    {
    }
    CMidiPart* pPart;
    int nPartId;
};

class CMidiPartInsertHint : public CHint
{
public:
    explicit CMidiPartInsertHint(CMidiPart* pPart)
        : CHint(9)
        , pPart(pPart)
    {
    }
    CMidiPart* pPart;
};

enum EMidiHint {
    MIDI_HINT_TRACK_REMOVING = 4,
    MIDI_HINT_TRACK_REMOVED = 5,
    MIDI_HINT_TRACK_INSERTED = 6,
    MIDI_HINT_PART_REMOVING = 7,
    MIDI_HINT_PART_REMOVED = 8,
    MIDI_HINT_PART_INSERTED = 9,
    MIDI_HINT_TRACK_INSTRUMENTS = 19
};

// Ticks to milliseconds: ticks x microseconds per quarter / division / 1000, in integers from
// left to right; 0 for a division of 0 or less.
long long MidiTicksToMs(int nDivision, long long ticks, long long microsecondsPerQuarter);

class CMidi : public CMidiRangeSelectionObject, public IMidiPathRoot, public IMidiFixedChannels
{
public:
    static constexpr int kDefaultDivision = 120;
    static constexpr int kPortCount = 32;
    // The highest division the driver's ticks-per-whole word can carry (4 x division in 16 bits).
    static constexpr int kMaxDivision = 16383;

    CMidi();
    // Releases the sequencer, stops a note preview of this document, deletes the parts and the
    // base tempo event.
    ~CMidi() override;

    // Binding.
    void AttachDocument(IScoreDocument* pDocument);
    void AttachScore(CScore* pScore);
    IScoreDocument* GetDocument() const { return m_pDocument; }
    CScore* GetScore() const;
    CEditTransaction* GetEditContext() const;
    // The next value of the document's object-id counter, 0 without a document.
    int NextObjectId();
    void Clear();
    // Breaks the linked score into lines and pages again; nothing without one.
    void ReformatScore();

    // Parts and tracks.
    int GetPartCount() const { return int(m_parts.size()); }
    CMidiPart* GetPart(int nIndex) const { return m_parts[size_t(nIndex)]; }
    int GetPartIndex(const CMidiPart* pPart) const;
    CMidiPart* FindPart(int nId) const;
    CMidiPart* GetNextPart(const CMidiPart* pPart) const;
    CMidiPart* GetPrevPart(const CMidiPart* pPart) const;
    CMidiTrack* GetNextTrack(const CMidiTrack* pTrack) const;
    CMidiTrack* GetPrevTrack(const CMidiTrack* pTrack) const;
    CMidiTrack* GetFirstTrack() const;
    CMidiPart* NewPart(int nIndex);
    bool InsertPart(int nIndex, CMidiPart* pPart);
    void RemovePart(CMidiPart* pPart, bool bDelete);
    CMidiTrack* SetAutoDrumPart(CMidiPart* pPart);
    // Renumbers the parts and their first track numbers.
    void RenumberParts();

    // Time.
    int GetDivision() const { return m_nDivision; }
    long long GetEndTime() const;
    int GetMeasureCount() const;
    void TimeToMeasureBeatTick(long long tick, int& nMeasure, int& nBeat, int& nTick) const;
    long long MeasureBeatTickToTime(int nMeasure, int nBeat, int nTick) const;
    CString FormatTime(long long tick) const;
    long long ParseTime(const CString& strText) const;
    long long GetNoteValueTicks(int nNoteValue) const;
    // The ticks of a note value with its dots (each adding half the previous part, halved in
    // whole ticks), times numerator / denominator; 0 for a denominator of 0.
    long long GetScaledNoteValueTicks(int nNumerator, int nDenominator, int nNoteValue, int nDots) const;
    // Milliseconds at the base tempo (MidiTicksToMs with the document's division).
    long long TicksToMs(long long ticks);
    CMidiMetaEvent* FindTempoAt(long long tick) const;
    // Undoable; refused (false) outside 1 to kMaxDivision. The music of an unbound document keeps
    // its ticks: bars are appended so that nothing falls past the end.
    bool ChangeDivision(CEditTransaction* pTransaction, int nDivision);
    // Stores the division and re-places every event at its absolute tick in the new bar grid.
    void SetDivision(int nDivision);
    // Stores the value only (before any event exists).
    void SetDivisionValue(int nDivision) { m_nDivision = nDivision; }
    long long GetPlayStartTime() const;
    long long GetPlayEndTime() const;
    void SetPlayRange(int nFirstMeasure, int nLastMeasure)
    {
        m_nFirstPlayMeasure = nFirstMeasure;
        m_nLastPlayMeasure = nLastMeasure;
    }
    int GetFirstPlayMeasure() const { return m_nFirstPlayMeasure; }
    int GetLastPlayMeasure() const { return m_nLastPlayMeasure; }
    bool IsWholePiece() const { return m_bWholePiece; }
    void SetWholePiece(bool bWhole) { m_bWholePiece = bWhole; }
    bool IsLoop() const { return m_bLoop; }
    void SetLoop(bool bLoop) { m_bLoop = bLoop; }
    int GetFileFormat() const { return m_nFileFormat; }
    void SetFileFormat(int nFormat) { m_nFileFormat = nFormat; }
    // Whether the parts begin with a conductor track: not for a format 0 file.
    bool HasConductorTrack() const { return m_nFileFormat != 0; }

    // Settings of the views, console and playback.
    // Ports outside 0..31 read 0 and set nothing, so a stray port number never reaches memory
    // outside the tables.
    int GetPortVolumeLeft(int nPort) const;
    int GetPortVolumeRight(int nPort) const;
    void SetPortVolumeLeft(int nValue, int nPort);
    void SetPortVolumeRight(int nValue, int nPort);
    // Program and bank of MIDI channels 0 to 31, 0xFFFF when not set; a score bound to the
    // document hands over its stored ones and saves these. Channels outside read 0xFFFF (the bank
    // 0) and set nothing.
    static constexpr int kProgramChannels = 32;
    static constexpr int kUnsetProgram = 0xFFFF;
    int GetProgram(int nChannel) const;
    int GetBank(int nChannel) const;
    void SetProgram(int nChannel, int nProgram);
    void SetBank(int nChannel, int nBank);
    int GetTranspose() const { return m_nTranspose; }
    void SetTranspose(int nSemitones);
    int GetSnapUnit() const { return m_nSnapUnit; }
    int GetSnapCommand() const { return m_nSnapCommand; }
    void SetSnap(int nCommandId);
    int GetResumeTime() const { return m_nResumeTime; }
    void SetResumeTime(int nTick) { m_nResumeTime = nTick; }
    bool IsNativeSoundsMode() const { return m_bNativeSounds; }
    void SetNativeSoundsMode(bool bNative);

    // Instruments.
    CMidiInstrumentList* GetInstrumentList() const;
    CMidiInstrument* AddInstrument();
    CMidiInstrument* NewInstrument(int nChannel);
    bool UpdateInstrumentAssignment();

    // Playback.
    // Created on first use (when the playback layer is there).
    CMidiSequencer* GetSequencer(bool bRecorder = false);
    // The sequencer when one exists; never creates it.
    CMidiSequencer* FindSequencer() const { return m_pSequencer; }
    bool IsPlaying() const;
    bool IsPaused() const;
    bool IsScrubPlaying() const;
    bool IsRecording() const { return false; }
    bool HasTrackView() const;
    // The owning document holds a view chosen as the target of recording.
    bool HasRecordView() const;
    void StartPlayback();
    void StartScrubPlayback();
    void PrepareSequencer();
    void StopIfPlaying();
    void StopForEdit();
    void StopAndResetInstruments();
    void ReleaseSequencer() { m_pSequencer = nullptr; }
    void UpdateTempoEvent();
    void ReleaseTempoEvent() { m_pTempo = nullptr; }
    CMidiMetaEvent* GetTempoEvent() const { return m_pTempo; }
    void SortAllEvents(int nTimeBase);

    // Styles and rendering. A style added here is shared by the document, every part and every
    // ordinary track, which re-render; it is deleted with its last share.
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    // The document's style switches: swing and the randomizer on or off (one instance each), the
    // randomizer's time and velocity ranges; the document renders again when anything changed.
    void ApplyStyleSwitches(bool bSwing, bool bRandomizer, int nTimeRange, int nVelocityRange);
    CMidiStylesGroup& GetStyles() { return m_styles; }
    void RenderAll();
    // Every part processes its render queue.
    void FlushRendering(bool bWithNoteGroups);

    // Sends a hint to the document's MIDI views (nothing without a document).
    void UpdateMidiViews(int nCode, CObject* pHint) const;

    void SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask) override;

    // The eraser's deletion of a program change: one "Delete midi event" step (joining a group
    // the caller holds open). False when nothing was deleted.
    bool DeleteProgramChange(CMidiProgramChange* pEvent, CEditTransaction* pTransaction);

    // IMidiPathRoot.
    CMidiSyncObject* FindPart(DWORD id) const override;
    CMidiSyncObject* FindTrack(CMidiSyncObject* pPart, DWORD id) const override;
    CMidiSyncObject* FindSystem(CMidiSyncObject* pPart, DWORD id) const override;
    CMidiSyncObject* FindMeasureInSystem(CMidiSyncObject* pSystem, DWORD id) const override;
    CMidiSyncObject* FindMeasureInTrack(CMidiSyncObject* pTrack, DWORD id) const override;
    CMidiSyncObject* FindEvent(CMidiSyncObject* pMeasure, DWORD id) const override;
    // IMidiFixedChannels.
    DWORD ClaimFixedChannel(const CNoteChunk& note) override;
    void ReleaseFixedChannel(DWORD instrumentId) override;

protected:
    void ForEachChild(const std::function<void(CMidiObject&)>& visit) const override;

private:
    void DeleteParts();
    void SetFixedChannelOfUsedInstruments(bool bFixed);
    void StartSequencer(bool bStart, int nMode);

    IScoreDocument* m_pDocument = nullptr;
    std::unique_ptr<CMidiInstrumentList> m_pOwnInstruments;
    bool m_bNativeSounds = false;
    int m_nFileFormat = 1;
    int m_nDivision = kDefaultDivision;
    std::vector<CMidiPart*> m_parts;
    CMidiMetaEvent* m_pTempo = nullptr;
    CMidiSequencer* m_pSequencer = nullptr;
    std::array<int, kPortCount> m_volumeLeft;
    std::array<int, kPortCount> m_volumeRight;
    std::array<int, kProgramChannels> m_programs;
    std::array<int, kProgramChannels> m_banks;
    int m_nTranspose = 0;
    int m_nSnapUnit = 1;
    int m_nSnapCommand = 22404;
    int m_nResumeTime = -1;
    int m_nFirstPlayMeasure = 0;
    int m_nLastPlayMeasure = 0;
    bool m_bWholePiece = true;
    bool m_bLoop = false;
    CMidiStylesGroup m_styles;
};

} // namespace qm
