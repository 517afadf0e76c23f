// The channel events other than notes: control changes, program changes, pitch bends, channel
// pressure and key pressure. Each keeps one or two data values, builds its short messages, writes
// and reads its Standard MIDI File bytes and shows its values in the event editors' columns.
// Controllers 0-31 hold a 14-bit value whose low seven bits are the value of the partner
// controller 32-63; the file reader merges such pairs and the writer writes both messages again.
#pragma once

#include "midi/model/miditrackevent.h"

namespace qm {

class IControlChange;

class CMidiChannelPressure : public CMidiEvent
{
public:
    explicit CMidiChannelPressure(int nId = -1, int nPressure = 0)
        : CMidiChannelPressure(nId, MIDI_CHANNEL_PRESSURE, nPressure)
    {
    }
    int GetPressure() const { return m_nPressure; }
    void SetPressure(int nPressure) { m_nPressure = ClampMidiValue(nPressure); }
    // Undoable.
    void SetPressure(CEditTransaction* pTransaction, int nPressure);

    CMidiTrackEvent* Clone() const override;
    DWORD GetMessage(int nIndex) const override;
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool ReadFromFile(CMidiFileBuffer& buffer) override;
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // A new channel pressure on the instrument at the tick, as one undoable step.
    static CMidiChannelPressure* Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
        CMidiInstrument* pInstrument, int nTick, int nPressure);

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CChunk* GetScoreChunkToDelete() const override;
    CMidiChannelPressure(int nId, DWORD status, int nPressure)
        : CMidiEvent(nId, status)
        , m_nPressure(ClampMidiValue(nPressure))
    {
    }

    int m_nPressure;
};

class CMidiKeyPressure : public CMidiChannelPressure
{
public:
    explicit CMidiKeyPressure(int nId = -1, int nKey = 0, int nPressure = 0)
        : CMidiChannelPressure(nId, MIDI_KEY_PRESSURE, nPressure)
        , m_nKey(ClampMidiValue(nKey))
    {
    }
    int GetKey() const { return m_nKey; }
    void SetKeyValue(int nKey) { m_nKey = ClampMidiValue(nKey); }
    // Undoable.
    void SetPressureKey(CEditTransaction* pTransaction, int nKey);

    CMidiTrackEvent* Clone() const override;
    DWORD GetMessage(int nIndex) const override;
    // The key is written transposed by the instrument, limited to 0-127.
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool ReadFromFile(CMidiFileBuffer& buffer) override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetInfoText() const override { return CString(); }
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // A new key pressure on the instrument at the tick, as one undoable step.
    static CMidiKeyPressure* Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
        CMidiInstrument* pInstrument, int nTick, int nPressure, int nKey);

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;

private:
    int m_nKey;
};

class CMidiControlEvent : public CMidiEvent
{
public:
    // nFirstValue is the value of the first message: for controllers 0-31 the MSB (LSB 0).
    explicit CMidiControlEvent(int nId = -1, int nController = -1, int nFirstValue = 0);
    // Leaves the event list of the chunk that renders it.
    ~CMidiControlEvent() override;
    DWORD GetSubtype() const override { return DWORD(m_nController); }
    int GetController() const { return m_nController; }
    // Controllers 0-31: the 14-bit value (MSB in bits 7-13); others: the 7-bit value.
    int GetValue() const { return m_nValue; }
    void SetValue(int nValue) override;
    // The data byte of the first message and the LSB (the partner controller's value).
    int GetFirstValue() const { return HasLsbPartner() ? (m_nValue >> 7) & 0x7F : m_nValue & 0x7F; }
    int GetLsb() const { return m_nValue & 0x7F; }
    void SetLsb(int nLsb);
    // Controllers 0-31: MSB v, LSB 0; others: the value.
    void SetMsb(int nMsb);
    bool HasLsbPartner() const { return m_nController >= 0 && m_nController <= 31; }
    bool IsLsbController() const { return m_nController >= 32 && m_nController <= 63; }
    // The voice slot its score controller gives the value (a pedal mark sends one per voice),
    // else as every channel event.
    int GetChannel() const override;
    void SetControlValues(int nController, int nValue)
    {
        m_nController = nController;
        SetValue(nValue);
    }
    // Undoable; nothing when both are unchanged.
    void SetControl(CEditTransaction* pTransaction, int nController, int nValue);

    CMidiTrackEvent* Clone() const override;
    // Controllers 0-31 with an LSB carry a second message, controller + 32 with the LSB, played and
    // written right after the first. With the first message alone a saved file would lose the LSB: the
    // reader rebuilds the 14-bit value from the partner controller, so it must be in the file.
    int GetMessageCount() const override { return HasLsbPartner() && GetLsb() != 0 ? 2 : 1; }
    DWORD GetMessage(int nIndex) const override;
    // A volume change of a muted instrument is written with value 0.
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool ReadFromFile(CMidiFileBuffer& buffer) override;
    int GetParamCount() const override { return HasLsbPartner() ? 7 : 6; }
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // A new control change on the instrument at the tick, as one undoable step; a controller chunk of
    // the linked score measure when there is one.
    static CMidiControlEvent* Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
        CMidiInstrument* pInstrument, int nTick, int nController, int nValue);

    // The string-table name of a controller; numbers outside 0-127 are named as controller 0.
    static CString GetControllerName(int nController);

    // The score chunk this event renders and its change number there (null and -1 for none).
    IControlChange* GetScoreControl() const { return m_pScoreControl; }
    int GetScoreControlIndex() const { return m_nScoreControlIndex; }
    // Stores the change number; when the chunk differs, the old one lets the event go and the new
    // one lists it. A null chunk unlinks the event (change number -1).
    void LinkScoreControl(IControlChange* pControl, int nIndex);

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CChunk* GetScoreChunkToDelete() const override;

private:
    int m_nController;
    int m_nValue = 0;
    IControlChange* m_pScoreControl = nullptr;
    int m_nScoreControlIndex = -1;
};

class CMidiPitchBend : public CMidiEvent
{
public:
    static constexpr int kMinBend = -8192;
    static constexpr int kMaxBend = 8191;

    explicit CMidiPitchBend(int nId = -1, int nBend = 0)
        : CMidiEvent(nId, MIDI_PITCH_BEND)
    {
        SetBend(nBend);
    }
    // -8192..8191, 0 = centre.
    int GetBend() const { return m_nBend; }
    void SetBend(int nBend) { m_nBend = nBend < kMinBend ? kMinBend : nBend > kMaxBend ? kMaxBend : nBend; }
    // Undoable.
    void SetBend(CEditTransaction* pTransaction, int nBend);

    CMidiTrackEvent* Clone() const override;
    DWORD GetMessage(int nIndex) const override;
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool ReadFromFile(CMidiFileBuffer& buffer) override;
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // A new pitch bend on the instrument at the tick, as one undoable step.
    static CMidiPitchBend* Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
        CMidiInstrument* pInstrument, int nTick, int nBend);

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CChunk* GetScoreChunkToDelete() const override;

private:
    int m_nBend = 0;
};

class CMidiProgramChange : public CMidiEvent
{
public:
    explicit CMidiProgramChange(int nId = -1, int nProgram = 0)
        : CMidiEvent(nId, MIDI_PROGRAM_CHANGE)
        , m_nProgram(ClampMidiValue(nProgram))
    {
    }
    // A program change that follows its instrument plays the instrument's program.
    bool FollowsInstrument() const { return m_bFollows; }
    void SetFollowsInstrument(bool bFollows) { m_bFollows = bFollows; }
    // The effective program: the instrument's when following it (0 without instrument).
    int GetProgram() const;
    // Stores the program and, when following, sets the instrument's program without undo.
    void SetProgram(int nProgram);
    // Undoable: sets the flag, then the program.
    void ChangeProgram(CEditTransaction* pTransaction, int nProgram, bool bFollows);

    // The clone holds the effective program and does not follow its instrument.
    CMidiTrackEvent* Clone() const override;
    DWORD GetMessage(int nIndex) const override;
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    // Fails when no byte is left.
    bool ReadFromFile(CMidiFileBuffer& buffer) override;
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    // A moved or new program change re-binds the part's events to their program changes.
    void UpdateInstrument(CEditTransaction* pTransaction) override;
    // One that follows its instrument on a track that mirrors a staff stays (false).
    bool Delete(CEditTransaction* pTransaction) override;
    // The program's name, empty for a drum instrument, an instrument outside a list or none.
    CString GetInfoText() const override;
    int GetChannel() const override;
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // A new program change on the instrument at the tick, as one undoable step: following the
    // instrument's program, or with its own.
    static CMidiProgramChange* Insert(CEditTransaction* pTransaction, CMidiMeasure* pMeasure,
        CMidiInstrument* pInstrument, int nTick, bool bFollowsInstrument, int nProgram);

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CChunk* GetScoreChunkToDelete() const override;

private:
    int m_nProgram;
    bool m_bFollows = false;
};

} // namespace qm
