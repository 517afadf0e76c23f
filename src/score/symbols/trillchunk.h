// The trill: CTrillChunkData "tri-" with its ends "tri[" and "tri]" and one segment CTrillChunk
// "tri~" per measure: the sign, an optional accidental for the auxiliary note and a wavy line.
// The notes of the stems under it (in its voice, all four slots for -1) are held by a CMidiTrill
// group that plays them as a rapid alternation with their upper neighbour.
#pragma once

#include "score/symbols/endedspanner.h"

namespace qm {

class CMidiTrill;

class CTrillChunk : public TEndedSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;
    CTrillChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);
    // The data's ChangeAccidental (what the trill accidental tools call SetAccidental).
    bool ChangeAccidental(CEditTransaction* pTransaction, int nAccidental);
};

class CTrillChunkData : public TEndedSpannerData<CLongChunkData>
{
public:
    static const DWORD TAG;
    static const TSpannerTags TAGS;
    // Format versions from which the record has the accidental, and the voice and base pitch.
    static constexpr int ACCIDENTAL_VERSION = 520;
    static constexpr int VOICE_VERSION = 529;
    static constexpr int DEFAULT_BASE_PITCH = 0x8801000;
    static constexpr int DEFAULT_VALUE = 8;
    static constexpr int TOOL_TRILL = 16440;
    // Accidental codes of the auxiliary note (0: the key signature decides).
    enum Accidental {
        ACCIDENTAL_NONE = 0,
        NATURAL = 8,
        FLAT = 32,
        DOUBLE_FLAT = 48,
        SHARP = 128,
        DOUBLE_SHARP = 192
    };

    // Voice 0, the value of setting 1030 (8), no accidental.
    CTrillChunkData(DWORD id, int nValue = 0);

    static CTrillChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
        int nStartPosition, CMeasure* pEndMeasure, int nEndPosition);

    // The base body, then by version: voice (529), u16 value, accidental (520), base pitch (529).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;

    // The trill comes in one kind only; its value is the trill rate, not a kind, so a re-creation
    // needs no subtype either.
    int GetKind() const { return 0; }
    int GetCreationValue() const override { return GetKind(); }
    // Trill notes per quarter note: the low six bits of the stored word.
    int GetValue() const { return m_nValue & 0x3F; }
    int GetStoredValue() const { return m_nValue; }
    // Stores the whole word; the group's measures re-render.
    void SetValue(int nValue);
    int GetAccidental() const { return m_nAccidental; }
    // Stores the code; the auxiliary notes of the trill re-render.
    void SetAccidentalDirect(int nAccidental);
    CMidiTrill* GetMidiTrill() const;

    // One step "Change trill accidental" (recorded; directly without a recording transaction).
    bool ChangeAccidental(CEditTransaction* pTransaction, int nAccidental);
    // One step "Trill properties".
    bool ChangeValue(CEditTransaction* pTransaction, int nValue);
    // "Delete trill": accidental, voice, visibility and base pitch recorded for undo; the ends and
    // the stored value; then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    // The voice and the value.
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;
    // After recognition: the start moves just before the nearest vertical event of its measure when
    // that lies within the measure's tolerance, and an end in the same measure just after it.
    void FitToNote();

    void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags) override;
    int GetSegmentToolId() const override { return TOOL_TRILL; }
    bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

protected:
    CLongChunk* CreateAnchor() override;

private:
    // The accidental, recorded or directly.
    void RecordAccidental(CEditTransaction* pTransaction, int nAccidental);
    void RecordValue(CEditTransaction* pTransaction, int nValue);

    int m_nValue;
    int m_nAccidental = ACCIDENTAL_NONE;
};

} // namespace qm
