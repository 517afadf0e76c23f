// CMidiSysExEvent: a system-exclusive message (status 0xF0) in a track, kept as its data bytes;
// CMidiSysCommon: any other system message or a raw escaped packet, kept in the Standard MIDI File
// escape form (0xF7) with its own status byte as its kind. The player never sends them: they have
// no short messages.
#pragma once

#include "midi/model/miditrackevent.h"

#include <vector>

namespace qm {

class CMidiSysExEvent : public CMidiTrackEvent
{
public:
    explicit CMidiSysExEvent(int nId = -1)
        : CMidiSysExEvent(nId, MIDI_SYSEX, MIDI_SYSEX)
    {
    }
    DWORD GetKind() const { return m_kind; }
    const std::vector<BYTE>& GetRawData() const { return m_data; }
    // The data without the kind.
    void SetRawData(const std::vector<BYTE>& bytes) { m_data = bytes; }

    // Reads the data of the given length at the buffer's position; false for a negative length
    // or fewer bytes left.
    virtual bool ReadData(long long nLength, CMidiFileBuffer& buffer);
    // The data; a system-common event puts its kind in front.
    virtual std::vector<BYTE> GetData() const { return m_data; }
    // Replaces the data; SetData(GetData()) changes nothing.
    virtual void SetData(const std::vector<BYTE>& bytes) { m_data = bytes; }
    // Undoable change of the raw data (the kind stays); nothing when the bytes are equal.
    void ChangeData(CEditTransaction* pTransaction, const std::vector<BYTE>& bytes);

    DWORD GetSubtype() const override { return m_kind; }
    DWORD GetStatus(int /*nIndex*/) const override { return m_kind; }
    int GetMessageCount() const override { return 0; }
    DWORD GetMessage(int /*nIndex*/) const override { return 0; }
    CMidiTrackEvent* Clone() const override;
    // 0xF0, the length and the data.
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    // Column 5: the data bytes (without the kind) as hexadecimal text.
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;

    // "System Exclusive", "Tune Request" ... "Simple" for the kinds without a name.
    static CString GetKindName(DWORD kind);

protected:
    CMidiSysExEvent(int nId, DWORD status, DWORD kind)
        : CMidiTrackEvent(nId, status)
        , m_kind(kind)
    {
    }
    virtual CMidiSysExEvent* NewOfSameKind(int nId) const { return new CMidiSysExEvent(nId); }
    void RecordValueReset(CEditTransaction* pTransaction) override;
    // The score chunk that renders this event goes in its place.
    CChunk* GetScoreChunkToDelete() const override;

    DWORD m_kind;
    std::vector<BYTE> m_data;
};

class CMidiSysCommon : public CMidiSysExEvent
{
public:
    explicit CMidiSysCommon(int nId = -1, DWORD kind = 0)
        : CMidiSysExEvent(nId, MIDI_SYSEX_ESCAPED, kind)
    {
    }
    // The first byte read becomes the kind.
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override;
    void SetData(const std::vector<BYTE>& bytes) override;
    // 0xF7, the data length plus one, the kind and the data; an empty packet read from a file is
    // written back as one (0xF7, 0).
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    CMidiTrackEvent* Clone() const override;

protected:
    CMidiSysExEvent* NewOfSameKind(int nId) const override { return new CMidiSysCommon(nId, m_kind); }

private:
    // Read from a packet without bytes: there is no kind byte to write back.
    bool m_bWithoutKind = false;
};

} // namespace qm
