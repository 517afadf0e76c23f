// CMidiInstrument: a port and channel with program, transposition, pan, volume, drum setting and
// name, bound to a score staff's voice slot or free. Events refer to instruments and count on them;
// the output device manager assigns them to ports and channels. CMidiInstrumentList: all
// instruments of a document, kept in instrument order.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "midi/model/midisyncobject.h"

#include <vector>

namespace qm {

class CEditTransaction;
class CMidi;
class CMidiInstrumentList;
class CMidiTrack;
class CStaff;
class IScoreDocument;

class CMidiInstrument : public CMidiObject
{
public:
    static constexpr int kOwnProgramNone = 255;
    static constexpr int kOwnTransposeNone = 100;

    CMidiInstrument(int nId, CMidiInstrumentList* pList);
    // Without id and list: staves and drum sets make such instruments; the list numbers them.
    CMidiInstrument()
        : CMidiInstrument(-1, nullptr)
    {
    }
    ~CMidiInstrument() override;

    CMidiInstrumentList* GetList() const { return m_pList; }
    CMidi* GetMidi() const;
    int GetUseCount() const { return m_nUseCount; }
    int GetNoteCount() const { return m_nNoteCount; }
    bool IsChanged() const { return m_bChanged; }
    void SetChanged(bool bChanged) { m_bChanged = bChanged; }
    // Counts an event (and a note) on or off the instrument; crossing 0 marks it changed.
    void CountUse(int nDelta, bool bNote);

    // Resolved values: the own value, else the bound staff's, else the default.
    int GetProgram() const;
    int GetCurrentProgram() const;
    int GetTranspose() const;
    bool IsDrum() const;
    CString GetName() const;
    bool HasOwnProgram() const { return m_nProgram != kOwnProgramNone; }
    bool HasOwnTranspose() const { return m_nTranspose != kOwnTransposeNone; }
    CStaff* GetStaff(int* pVoiceSlot = nullptr) const;
    int GetVoiceSlot() const { return m_nVoiceSlot; }
    int GetVoiceOrChannel() const { return m_pStaff ? m_nVoiceSlot : m_nChannel; }
    int GetChannel() const { return m_nChannel; }
    int GetPort() const { return m_nPort; }
    bool IsFixedChannel() const { return m_bFixedChannel; }
    int GetPan() const { return m_nPan; }
    int GetVolume() const { return m_nVolume; }
    bool IsPanSet() const { return m_bPanSet; }
    bool IsVolumeSet() const { return m_bVolumeSet; }
    // True for null or an instrument of the same channel and port.
    bool SameChannel(const CMidiInstrument* pOther) const;
    // The console's name for the same test: its rows are refreshed by port and channel.
    bool SamePortAndChannel(const CMidiInstrument* pOther) const { return SameChannel(pOther); }
    // The display colour: a staff's instrument by the colour mode (its voice's colour, or the
    // colour of the staff's instrument entry, else black), any other by its channel.
    COLORREF GetColor() const;
    bool IsMuted() const;
    bool IsSolo() const;

    // Plain setters: no undo, no notification.
    void SetProgram(int nProgram) { m_nProgram = nProgram < 0 ? 0 : nProgram > 255 ? 255 : nProgram; }
    void SetChannel(int nChannel) { m_nChannel = nChannel & 15; }
    void SetPort(int nPort) { m_nPort = nPort; }
    void SetFixedChannel(bool bFixed) { m_bFixedChannel = bFixed; }
    void SetDrum(bool bDrum) { m_bDrum = bDrum; }
    void CopySettings(const CMidiInstrument& from);
    void SetStaff(CStaff* pStaff, int nVoiceSlot);
    // Also renames the staff the instrument is bound to.
    void SetName(const CString& strName);

    // Setters the device manager learns of.
    void SetPan(int nPan);
    void SetVolume(int nVolume);
    void SetTranspose(int nTranspose);
    // No transposition of its own: the bound staff's (or none) applies.
    void ResetTranspose();
    void SetCurrentProgram(int nProgram);
    void SetMute(bool bMute);
    void SetSolo(bool bSolo);
    void LoadChannelState();

    // Sent at once through the playback controller.
    void AllNotesOff() const;
    void SustainOff() const;
    void SendChannelState() const;
    void SendSetup() const;

    // State at a tick of a track (when playback starts).
    void UpdateCurrentProgram(const CMidiTrack* pTrack, long long tick);
    void UpdatePan(const CMidiTrack* pTrack, long long tick);
    void UpdateVolume(const CMidiTrack* pTrack, long long tick);

    CMidiInstrument* Clone() const;

    // Undoable.
    void ChangeProgram(CEditTransaction* pTransaction, int nProgram);
    static CMidiInstrument* Insert(CEditTransaction* pTransaction, CMidi* pMidi, int nProgram, int nPort,
        int nChannel, bool bDrum, bool bFixedChannel);
    void Delete(CEditTransaction* pTransaction);
    void SetControllerAt(CEditTransaction* pTransaction, long long tick, int nController, int nValue);

private:
    friend class CMidiInstrumentList;
    // The value of the last control change of this instrument at or before the tick, -1 when none.
    int LastControllerValue(const CMidiTrack* pTrack, long long tick, int nController) const;

    CMidiInstrumentList* m_pList;
    int m_nUseCount = 0;
    int m_nNoteCount = 0;
    bool m_bChanged = false;
    CStaff* m_pStaff = nullptr;
    int m_nVoiceSlot = -1;
    int m_nProgram = kOwnProgramNone;
    int m_nCurrentProgram = kOwnProgramNone;
    int m_nChannel = 0;
    int m_nPort = 0;
    bool m_bFixedChannel = false;
    bool m_bDrum = false;
    int m_nTranspose = kOwnTransposeNone;
    int m_nPan = 64;
    int m_nVolume = 100;
    bool m_bMuted = false;
    bool m_bPanSet = false;
    bool m_bVolumeSet = false;
    CString m_strName;
};

class CMidiInstrumentList
{
public:
    explicit CMidiInstrumentList(IScoreDocument* pDocument = nullptr)
        : m_pDocument(pDocument)
    {
    }
    ~CMidiInstrumentList();
    CMidiInstrumentList(const CMidiInstrumentList&) = delete;
    CMidiInstrumentList& operator=(const CMidiInstrumentList&) = delete;

    IScoreDocument* GetDocument() const { return m_pDocument; }
    CMidi* GetMidi() const;
    void SetMidi(CMidi* pMidi) { m_pMidi = pMidi; }
    void Clear();
    int GetCount() const { return int(m_instruments.size()); }
    CMidiInstrument* Get(int nIndex) const { return m_instruments[size_t(nIndex)]; }
    const std::vector<CMidiInstrument*>& GetInstruments() const { return m_instruments; }
    void Add(CMidiInstrument* pInstrument);
    void Remove(CMidiInstrument* pInstrument);
    CMidiInstrument* NewInstrument();
    CMidiInstrument* FindById(int nId) const;
    CMidiInstrument* FindByChannel(int nChannel);
    CMidiInstrument* GetPercussionInstrument();
    // Null until GetPercussionInstrument made it.
    CMidiInstrument* PeekPercussionInstrument() const { return m_pPercussion; }
    CMidiInstrument* GetOrCreateForTrack(
        CEditTransaction* pTransaction, CMidiTrack* pTrack, int nChannelOrVoice, int nProgram, bool bDrum);
    void PurgeIdleInstruments(CEditTransaction* pTransaction);
    // Sorts the list when an instrument's use changed and has the device manager assign it again;
    // false while an instrument of the list plays.
    bool UpdateAssignment();
    void MarkAllChanged();
    void UpdateFromEvents(long long tick);
    void SendSetupAll() const;
    void SustainOffAll() const;
    CMidiInstrument* GetSolo() const { return m_pSolo; }
    void SetSolo(CMidiInstrument* pInstrument);
    // The instrument-naming scheme of the document's score, 0 without one: program names are
    // shown through it.
    int GetNameScheme() const;

private:
    friend class CMidiInstrument;
    int NextObjectId() const;

    std::vector<CMidiInstrument*> m_instruments;
    CMidiInstrument* m_pSolo = nullptr;
    CMidiInstrument* m_pPercussion = nullptr;
    IScoreDocument* m_pDocument;
    CMidi* m_pMidi = nullptr;
};

} // namespace qm
