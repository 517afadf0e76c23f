// The meta events (status 0xFF): sequence numbers and prefixes, texts and names, lyrics, tempo,
// time and key signatures, SMPTE offsets, End of Track and any other meta type kept as raw data.
// Each reads and writes its Standard MIDI File bytes, gives its data as bytes and takes them back,
// and shows its values in the event editors' columns. Tempo and time signature events belong to
// the first track of their bar and give the driver its tempo and meter words.
#pragma once

#include "midi/model/miditrackevent.h"

#include <functional>
#include <vector>

namespace qm {

class CMeasure;
class CMidiInstrument;
class CSystem;
struct TTimeSignature;

enum EMidiMetaType : DWORD {
    META_SEQUENCE_NUMBER = 0x00,
    META_TEXT = 0x01,
    META_COPYRIGHT = 0x02,
    META_TRACK_NAME = 0x03,
    META_INSTRUMENT_NAME = 0x04,
    META_LYRIC = 0x05,
    META_MARKER = 0x06,
    META_CUE_POINT = 0x07,
    META_PROGRAM_NAME = 0x08,
    META_DEVICE_NAME = 0x09,
    META_CHANNEL_PREFIX = 0x20,
    META_PORT = 0x21,
    META_END_OF_TRACK = 0x2F,
    META_TEMPO = 0x51,
    META_SMPTE_OFFSET = 0x54,
    META_TIME_SIGNATURE = 0x58,
    META_KEY_SIGNATURE = 0x59,
    META_SEQUENCER_SPECIFIC = 0x7F
};

class CMidiMetaEvent : public CMidiTrackEvent
{
public:
    CMidiMetaEvent(int nId, DWORD type)
        : CMidiTrackEvent(nId, MIDI_META)
        , m_type(type)
    {
    }
    DWORD GetSubtype() const override { return m_type; }
    DWORD GetMetaType() const { return m_type; }

    // Reads the event's data of the given length from the buffer's position; false when the
    // length is below what the class needs or fewer bytes remain.
    virtual bool ReadData(long long nLength, CMidiFileBuffer& buffer);
    // The event's data as in a file (without status, type and length).
    virtual std::vector<BYTE> GetData() const { return {}; }
    // Replaces the values from such data; data too short for the class changes nothing.
    virtual void SetData(const std::vector<BYTE>& data);

    int GetMessageCount() const override { return 0; }
    DWORD GetMessage(int /*nIndex*/) const override { return 0; }
    // Same id, type, ticks and values.
    CMidiTrackEvent* Clone() const override;
    // 0xFF, the type, the data length as a variable-length quantity and the data.
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    // Into a measure that mirrors a score measure of a bar the score holds, the event is made in the
    // score (a meta-event chunk with the event's bytes at the tick's score time, or the score's
    // own key signature, time signature, tempo mark or syllable) and the MIDI event the score
    // renders is the answer; elsewhere a new MIDI event with this one's values.
    CMidiTrackEvent* InsertCopy(CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick) override;
    // Columns 5 and on are the class's values; the time column is the score's for an event whose
    // time the score fixes.
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(CEditTransaction* pTransaction, CMidiParam* pParam) override;

    // The status-column name of a meta type ("# Tempo", "# Undefined" ...).
    static CString GetMetaTypeName(DWORD type);
    // The meta event class for a type, as the file reader creates it.
    static CMidiMetaEvent* Create(int nId, DWORD type);

protected:
    // A copy of the prototype (its values included) at the tick of the measure, in its own "Insert
    // midi event" group; null when the measure takes none.
    template <class T>
    static T* InsertInGroup(CEditTransaction* pTransaction, T& prototype, CMidiMeasure* pMeasure, int nTick)
    {
        return dynamic_cast<T*>(InsertCopyInGroup(pTransaction, prototype, pMeasure, nTick));
    }
    static CMidiTrackEvent* InsertCopyInGroup(
        CEditTransaction* pTransaction, CMidiMetaEvent& prototype, CMidiMeasure* pMeasure, int nTick);

    // The score meta-event chunk the event mirrors, deleted in its place.
    CChunk* GetScoreChunkToDelete() const override;
    // An event that mirrors a score meta-event chunk changes through it: the event takes the value
    // (apply), the chunk the event's new bytes, undoably. False, with nothing done, for an event
    // that mirrors no such chunk.
    bool ChangeThroughScoreChunk(CEditTransaction* pTransaction, const std::function<void()>& apply);
    // Whether the score decides the event's time (no time column then).
    virtual bool IsTimeFixedByScore() const { return false; }
    // Message n of the event of the same status, meta type and absolute time in the track (what a
    // negative message index asks for); 0 when there is none.
    DWORD MessageOfEventAtSameTime(int n) const;
    // The score measure and bar the event's measure mirrors, or null.
    CMeasure* GetMirroredScoreMeasure() const;
    CSystem* GetMirroredScoreBar() const;
    // The first step of InsertCopy: the event made in the score; null when the target does not
    // mirror the score (or the class has no score form there).
    virtual CMidiTrackEvent* InsertIntoScore(
        CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick);
    // The name and the text of column 5.
    virtual CString GetValueName() const;
    virtual CString FormatValue() const;
    // The meta event of the same type and values, for clones and copies.
    virtual CMidiMetaEvent* NewOfSameKind(int nId) const;
    // The parameters of columns 5 and on, and their edits; none in the base.
    virtual CMidiParam* CreateValueParam(int /*nIndex*/) { return nullptr; }
    virtual bool ApplyValueParam(CEditTransaction* /*pTransaction*/, CMidiParam& /*param*/) { return false; }

private:
    DWORD m_type;
};

// A meta event of a type without a class of its own: its raw data.
class CMidiMetaData : public CMidiMetaEvent
{
public:
    // New events as one undoable step, as a score chunk where the measure is linked to a score.
    static CMidiMetaData* Insert(CEditTransaction* pTransaction, DWORD type, CMidiMeasure* pMeasure,
        int nTick, const std::vector<BYTE>& bytes);
    CMidiMetaData(int nId, DWORD type)
        : CMidiMetaEvent(nId, type)
    {
    }
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override { return m_data; }
    void SetData(const std::vector<BYTE>& data) override { m_data = data; }

protected:
    CString FormatValue() const override;
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiMetaData(nId, GetMetaType()); }
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

private:
    std::vector<BYTE> m_data;
};

// The End of Track event; its track forgets it when it goes.
class CMidiMetaEOT : public CMidiMetaEvent
{
public:
    explicit CMidiMetaEOT(int nId)
        : CMidiMetaEvent(nId, META_END_OF_TRACK)
    {
    }
    ~CMidiMetaEOT() override;
    void SetOwnerTrack(CMidiTrack* pTrack) { m_pOwner = pTrack; }

protected:
    CString FormatValue() const override { return CString(); }
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiMetaEOT(nId); }

private:
    CMidiTrack* m_pOwner = nullptr;
};

// Sequence number (2 bytes), channel prefix and port (1 byte each), any other type 4 bytes.
class CMidiMetaNumber : public CMidiMetaEvent
{
public:
    static CMidiMetaNumber* Insert(
        CEditTransaction* pTransaction, DWORD type, CMidiMeasure* pMeasure, int nTick, int nValue);
    CMidiMetaNumber(int nId, DWORD type, int nByteCount = -1);
    int GetByteCount() const { return m_nByteCount; }
    int GetValue() const { return m_nValue; }
    void SetValue(int nValue) override { m_nValue = nValue; }
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override;

protected:
    CString FormatValue() const override;
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override;
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

private:
    int m_nByteCount;
    int m_nValue = 0;
};

class CMidiMetaSMPTE : public CMidiMetaEvent
{
public:
    static CMidiMetaSMPTE* Insert(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, const std::vector<BYTE>& values);
    explicit CMidiMetaSMPTE(int nId)
        : CMidiMetaEvent(nId, META_SMPTE_OFFSET)
    {
    }
    // Hours, minutes, seconds, frames, fractional frames.
    BYTE GetField(int nIndex) const { return nIndex >= 0 && nIndex < 5 ? m_fields[nIndex] : 0; }
    void SetField(int nIndex, BYTE value)
    {
        if (nIndex >= 0 && nIndex < 5)
            m_fields[nIndex] = value;
    }
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override { return std::vector<BYTE>(m_fields, m_fields + 5); }
    int GetParamCount() const override { return 10; }
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiMetaSMPTE(nId); }
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

private:
    BYTE m_fields[5] = { 0, 0, 0, 0, 0 };
};

// Text, marker, cue point, program and device names: the text as raw 8-bit bytes.
class CMidiMetaText : public CMidiMetaEvent
{
public:
    static CMidiMetaText* Insert(
        CEditTransaction* pTransaction, DWORD type, CMidiMeasure* pMeasure, int nTick, const CString& text);
    CMidiMetaText(int nId, DWORD type)
        : CMidiMetaEvent(nId, type)
    {
    }
    virtual CString GetText() const { return m_text; }
    virtual void SetText(const CString& text) { m_text = text; }
    // Undoable.
    virtual void ChangeText(CEditTransaction* pTransaction, const CString& text);
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override;

protected:
    CString FormatValue() const override { return GetText(); }
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiMetaText(nId, GetMetaType()); }
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

    CString m_text;
};

class CMidiCopyrightText : public CMidiMetaText
{
public:
    explicit CMidiCopyrightText(int nId = -1)
        : CMidiMetaText(nId, META_COPYRIGHT)
    {
    }

protected:
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiCopyrightText(nId); }
};

// A track name names its track: the last track name of a track not linked to a staff wins.
class CMidiTrackNameText : public CMidiMetaText
{
public:
    explicit CMidiTrackNameText(int nId = -1)
        : CMidiMetaText(nId, META_TRACK_NAME)
    {
    }
    // The track's name when the track mirrors a staff, else the own text.
    CString GetText() const override;
    void SetText(const CString& text) override;
    // The staff of a bound track takes the new text as its name and abbreviation, undoably.
    void ChangeText(CEditTransaction* pTransaction, const CString& text) override;
    // Placing or removing a track name lets the track take its name again from its first one.
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;

protected:
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiTrackNameText(nId); }
};

// An instrument name names its instrument; in a file it follows a channel prefix of the
// instrument's channel.
class CMidiInstrumentNameText : public CMidiMetaText
{
public:
    static CMidiInstrumentNameText* Insert(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, CMidiInstrument* pInstrument);
    explicit CMidiInstrumentNameText(int nId = -1)
        : CMidiMetaText(nId, META_INSTRUMENT_NAME)
    {
    }
    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    void SetInstrument(CMidiInstrument* pInstrument) { m_pInstrument = pInstrument; }
    CString GetText() const override;
    void SetText(const CString& text) override;
    bool WriteToFile(CMidiFileBuffer& buffer, int nTimeBase) const override;
    bool Delete(CEditTransaction* pTransaction) override;

protected:
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override;

private:
    CMidiInstrument* m_pInstrument = nullptr;
};

class CMidiTempo : public CMidiMetaEvent
{
public:
    explicit CMidiTempo(int nId = -1, int nMicroseconds = 500000)
        : CMidiMetaEvent(nId, META_TEMPO)
        , m_nMicroseconds(nMicroseconds)
    {
    }
    // The document forgets its base tempo event when that goes.
    ~CMidiTempo() override;
    int GetMicroseconds() const { return m_nMicroseconds; }
    void SetMicroseconds(int nMicroseconds) { m_nMicroseconds = nMicroseconds > 0 ? nMicroseconds : 1; }
    void SetBaseOf(CMidi* pMidi) { m_pBaseOf = pMidi; }
    // 60,000,000 / microseconds (0 for none).
    int GetBpm() const { return ConvertTempo(m_nMicroseconds); }
    void SetBpm(int nBpm) { m_nMicroseconds = ConvertTempo(nBpm); }
    void SetValue(int nMicroseconds) override { SetMicroseconds(nMicroseconds); }
    // Undoable; nothing when unchanged. The tempo of a score symbol is set on the symbol, which
    // gives the event its tempo again; the base tempo of a document with a score is the score's
    // default tempo.
    void ChangeTempo(CEditTransaction* pTransaction, int nMicroseconds);
    // The tempo of a score symbol moves the symbol to the tick's measure and time, which places the
    // event again; any other moves as every event does.
    int ChangeTime(CEditTransaction* pTransaction, int nAbsTick) override;
    // A new tempo event at the tick of the measure as one undoable step; a score tempo when the
    // system is linked to a bar column.
    static CMidiTempo* Insert(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, int nMicroseconds);
    // Beats per minute to microseconds per quarter and back: 60,000,000 / value, 0 for values <= 0.
    static int ConvertTempo(int nValue) { return nValue > 0 ? 60000000 / nValue : 0; }

    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override;
    // The driver's tempo word: 0x89 in the top byte, the microseconds in the low 24 bits.
    int GetMessageCount() const override { return 1; }
    DWORD GetMessage(int nIndex) const override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;

protected:
    CString GetValueName() const override;
    CString FormatValue() const override;
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CChunk* GetScoreChunkToDelete() const override;
    CMidiTrackEvent* InsertIntoScore(
        CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiTempo(nId, m_nMicroseconds); }
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

private:
    int m_nMicroseconds;
    CMidi* m_pBaseOf = nullptr;
};

// Its four values are those of its bar; it always sits at tick 0 of its measure.
class CMidiTimeSignature : public CMidiMetaEvent
{
public:
    static CMidiTimeSignature* Insert(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, const TTimeSignature& meter);
    explicit CMidiTimeSignature(int nId = -1)
        : CMidiMetaEvent(nId, META_TIME_SIGNATURE)
    {
    }
    // The bar's meter, 4/4 with clocks 120 and 32nds 8 without a bar.
    TTimeSignature GetMeter() const;
    // Whether the last data read held a meter a bar can have (numerator above 0, denominator power
    // 6 or less); the reader drops the event otherwise and the bar keeps its meter.
    bool IsReadMeterUsable() const { return m_bReadUsable; }
    // The power of two of a denominator: the halvings that bring it to 1 or less.
    static int DenominatorPower(int nDenominator);

    bool SetTime(int nTick) override;
    bool SetTime2(int nTick) override;
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override;
    // The driver's meter word: 0x93 in the top byte, the numerator in bits 16-23, the power of the
    // denominator in bits 8-15.
    int GetMessageCount() const override { return 1; }
    DWORD GetMessage(int nIndex) const override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    int GetParamCount() const override { return 9; }
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;

    // Undoable; nothing when unchanged or outside a bar. A bar that mirrors a score bar gets the
    // numerator and denominator as the score bar's time signature.
    void ChangeMeter(CEditTransaction* pTransaction, const TTimeSignature& meter);

protected:
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiTimeSignature(nId); }
    bool IsTimeFixedByScore() const override { return GetMirroredScoreBar() != nullptr; }
    CMidiTrackEvent* InsertIntoScore(
        CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick) override;
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

private:
    bool m_bReadUsable = true;
};

class CMidiMetaKeySignature : public CMidiMetaEvent
{
public:
    static CMidiMetaKeySignature* Insert(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, int nKey, bool bMinor);
    explicit CMidiMetaKeySignature(int nId = -1)
        : CMidiMetaEvent(nId, META_KEY_SIGNATURE)
    {
    }
    // -7 to 7 (flats negative).
    int GetKey() const { return m_nKey; }
    bool IsMinor() const { return m_bMinor; }
    void SetValues(int nKey, bool bMinor)
    {
        m_nKey = nKey < -7 ? -7 : nKey > 7 ? 7 : nKey;
        m_bMinor = bMinor;
    }
    void SetValue(int nKey) override { SetValues(nKey, m_bMinor); }
    bool ReadData(long long nLength, CMidiFileBuffer& buffer) override;
    std::vector<BYTE> GetData() const override { return { BYTE(m_nKey), BYTE(m_bMinor ? 1 : 0) }; }
    int GetParamCount() const override { return 7; }
    CString GetParamName(int nIndex) const override;
    CString FormatParam(int nIndex, int nTimeBase) const override;
    // Undoable; nothing when unchanged or outside a measure. A measure that mirrors a score
    // measure gets the key as the score's key signature (flats for 0 and below), from which the
    // event takes it again.
    void ChangeKeySignature(CEditTransaction* pTransaction, int nKey, bool bMinor);

protected:
    bool IsTimeFixedByScore() const override { return GetMirroredScoreBar() != nullptr; }
    CMidiTrackEvent* InsertIntoScore(
        CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick) override;
    void RecordValueReset(CEditTransaction* pTransaction) override;
    CMidiMetaEvent* NewOfSameKind(int nId) const override;
    CMidiParam* CreateValueParam(int nIndex) override;
    bool ApplyValueParam(CEditTransaction* pTransaction, CMidiParam& param) override;

private:
    int m_nKey = 0;
    bool m_bMinor = false;
};

} // namespace qm
