// The MIDI events a score keeps in its measures besides notes: channel and key pressure ("chpr",
// "kepr"), controller changes ("ctrl"), pitch bends ("bend"), program changes ("pchg"), meta events
// ("meta") and system messages ("sysx"). Each is a measure chunk whose time field, not its position,
// says when it sounds; only the program change is drawn. Editing exchanges a chunk's values as one
// TMidiChunkData record, undoably through COpMidiChunkChg.
#pragma once

#include "framework/io/zavformat.h"
#include "score/model/measurechunk.h"
#include "score/symbols/controlchange.h"
#include "score/symbols/midichunk.h"

#include <vector>

namespace qm {

class CMidiMeasure;
class CMidiTrackEvent;

// The values of a MIDI-event chunk as editing exchanges them.
struct TMidiChunkData
{
    DWORD tag = 0;
    DWORD time = 0;
    int nVoice = -1;
    DWORD subtype = 0;
    DWORD param1 = 0;
    DWORD param2 = 0;
    std::vector<BYTE> bytes;

    bool operator==(const TMidiChunkData& other) const
    {
        return tag == other.tag && time == other.time && nVoice == other.nVoice && subtype == other.subtype
            && param1 == other.param1 && param2 == other.param2 && bytes == other.bytes;
    }
    bool operator!=(const TMidiChunkData& other) const { return !(*this == other); }
};

class CMidiChunk : public CMeasureChunk, public IMidiChunk
{
public:
    // Meta types and system-message status bytes the score uses.
    static constexpr DWORD META_TRACK_NAME = 3;
    static constexpr DWORD SYSEX_STATUS = 240;
    // The largest payload whose record still fits the format's 16-bit record length.
    static constexpr int MAX_PAYLOAD = ZAV_MAX_COUNT - (ZAV_RECORD_FRAME_SIZE + 4 + 4 + 4 + 4 + 1 + 2);

    CMidiChunk(DWORD tag, DWORD id, DWORD subtype);

    // The measure chunk's body, then subtype, time and the voice slot as a signed byte, then the
    // member's own fields.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // One data change to the same values first, so that undoing the deletion gives the re-created
    // chunk its values back.
    bool Delete(CEditTransaction* pTransaction) override;
    // A chunk of the same member at the same place in the target (measures further on when the
    // offset carries it past the end), with the source's values; the map learns it.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;
    int GetMidiValue() const override { return int(m_subtype); }
    DWORD GetFirstEventValue() const override { return m_subtype; }
    DWORD GetSubtype() const { return m_subtype; }
    // Invisible members draw and lay out nothing.
    void Draw(
        CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/) override
    {
    }
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    bool AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const override { return false; }
    void BuildDrawnObject(CDrawnObjectPool& /*pool*/, int /*nXOffset*/, int /*nUnitWidth*/,
        std::vector<int>& /*indices*/, int /*nExtra*/) override
    {
    }

    virtual TMidiChunkData GetEventData() const;
    // The MIDI event the chunk renders into; null while the chunk has none (outside a MIDI
    // measure).
    CMidiTrackEvent* GetEvent() const;
    // Copies every field (the tag is the chunk's own), then re-renders the linked MIDI event.
    virtual void SetEventData(const TMidiChunkData& data);
    // Recorded (COpMidiChunkChg) when the transaction records, else direct. A payload too long for
    // the record is refused with a message.
    bool ChangeData(CEditTransaction* pTransaction, const TMidiChunkData& data);

    int GetEventTime() const { return int(m_time); }
    int GetVoice() const override { return m_nVoice; }
    // A data change when the voice differs.
    void SetVoice(CEditTransaction* pTransaction, int nVoice) override;
    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    // Raw payload as a data change; false when refused.
    bool SetBytes(CEditTransaction* pTransaction, const std::vector<BYTE>& bytes);
    // Stores the time, puts the position at time × 32768 / bar length (0 outside a measure) and
    // re-times the linked MIDI event.
    void SetTimeDirect(int nTime);
    // The MIDI side moved the rendered event to a time inside a MIDI measure: the chunk moves into
    // its staff's measure of that bar column when it is another, then takes the time.
    void MoveToMidiTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime);

    // Creates a MIDI-event chunk of the data's tag with the id in the measure (recorded when the
    // transaction records), then gives it the data. The program change's position follows its
    // time; "meta" and "sysx" take their subtype as the creation value and no voice. Null when the
    // chunk is not there afterwards or the payload is too long.
    static CMidiChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, DWORD id, TMidiChunkData data);
    static bool IsPayloadAllowed(const std::vector<BYTE>& bytes);

protected:
    virtual void ReadOwnFields(CZAVReader& reader) = 0;
    virtual void WriteOwnFields(CZAVWriter& writer) const = 0;
    // The linked MIDI event takes the chunk's values.
    virtual void RenderMidi();

    DWORD m_time = 0;
    int m_nVoice = -1;
    DWORD m_subtype;
    DWORD m_param1 = 0;
    DWORD m_param2 = 0;
    std::vector<BYTE> m_bytes;
};

class CChanPressureChunk : public CMidiChunk
{
public:
    static const DWORD TAG;
    explicit CChanPressureChunk(DWORD id)
        : CChanPressureChunk(TAG, id)
    {
    }
    int GetPressure() const { return int(m_param2); }
    // A data change when it differs.
    void SetPressure(CEditTransaction* pTransaction, int nPressure);

protected:
    CChanPressureChunk(DWORD tag, DWORD id)
        : CMidiChunk(tag, id, 0)
    {
    }
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

// Pressure is stored before the key.
class CKeyPressureChunk : public CChanPressureChunk
{
public:
    static const DWORD TAG;
    explicit CKeyPressureChunk(DWORD id)
        : CChanPressureChunk(TAG, id)
    {
    }
    int GetKey() const { return int(m_param1); }

protected:
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

// Controller before value. One controller event, rendered through IControlChange.
class CControlEvChunk : public CMidiChunk, public IControlChange
{
public:
    static const DWORD TAG;
    explicit CControlEvChunk(DWORD id)
        : CMidiChunk(TAG, id, 0)
    {
    }
    // The rendered events leave their MIDI measures with the chunk.
    ~CControlEvChunk() override;
    int GetControllerNumber() const { return int(m_param1); }
    int GetValue() const { return int(m_param2); }
    // A data change when it differs.
    void SetValue(CEditTransaction* pTransaction, int nValue);

    int GetEventCount() const override { return 1; }
    int GetEventVoice(int /*nIndex*/) const override { return m_nVoice; }
    int GetController(int /*nIndex*/) const override { return int(m_param1); }
    int GetEventValue(int /*nIndex*/) const override { return int(m_param2); }
    void SetEventValue(CEditTransaction* pTransaction, int nIndex, int nValue) override;
    int GetEventTime(int /*nIndex*/) const override { return int(m_time); }
    void MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime) override;

protected:
    // Re-renders the first listed event instead of the linked one.
    void RenderMidi() override;
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

class CPitchBendChunk : public CMidiChunk
{
public:
    static const DWORD TAG;
    explicit CPitchBendChunk(DWORD id)
        : CMidiChunk(TAG, id, 0)
    {
    }
    int GetBend() const { return int(m_param1); }

protected:
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

// The only drawn member: a glyph under the staff for voice slots 2 and 3, above it otherwise.
class CProgramChangeChunk : public CMidiChunk
{
public:
    static const DWORD TAG;
    static constexpr int UPPER_POSITION = 0x08800C00;
    static constexpr int LOWER_POSITION = 0x087FFC00;
    static constexpr int TOOL_ID = 16576;
    explicit CProgramChangeChunk(DWORD id)
        : CMidiChunk(TAG, id, 0)
    {
    }
    int GetProgram() const { return int(m_param1 & 0xFF); }
    // A data change when the program differs as a byte.
    void SetProgram(CEditTransaction* pTransaction, int nProgram);
    // The vertical position word of the glyph for the voice slot.
    int GetGlyphPosition() const { return m_nVoice == 2 || m_nVoice == 3 ? LOWER_POSITION : UPPER_POSITION; }

    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override { return TOOL_ID; }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // Centred on the x with the glyph's width, 512 word units ending 0x100 above the glyph word.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

protected:
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

// The payload is the meta event's data; the subtype its type.
class CMetaEvChunk : public CMidiChunk
{
public:
    static const DWORD TAG;
    explicit CMetaEvChunk(DWORD id, DWORD type = 0)
        : CMidiChunk(TAG, id, type)
    {
    }
    // The payload read as the MIDI model's meta text event of the chunk's type.
    CString GetText() const;
    // The text encoded that way, as a data change (directly without recording).
    bool SetText(CEditTransaction* pTransaction, const CString& text);
    static std::vector<BYTE> EncodeText(DWORD type, const CString& text);
    // Inserts a meta chunk of the type at the time with the text as payload.
    static CMetaEvChunk* InsertText(CEditTransaction* pTransaction, CMeasure* pMeasure, DWORD id, DWORD type,
        int nTime, const CString& text);
    // A loaded track name that its staff does not keep (on an ossia staff, or after the staff's
    // first) goes.
    bool DropIfIncomplete(CScoreObjectList* pRemoved) override;

protected:
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

// System exclusive (status 240) or common message; the subtype is the status byte.
class CSysExEvChunk : public CMidiChunk
{
public:
    static const DWORD TAG;
    explicit CSysExEvChunk(DWORD id, DWORD status = 0)
        : CMidiChunk(TAG, id, status)
    {
    }

protected:
    void ReadOwnFields(CZAVReader& reader) override;
    void WriteOwnFields(CZAVWriter& writer) const override;
};

} // namespace qm
