// The gradual dynamics between two points of a staff: the hairpin (CHairpinChunkData "dyn-", its
// segments CHarpinChunk "dyn~", a wedge) and the crescendo text (CCrescendoChunkData "cre-", its
// segments CCrescendoChunk "cre~", a word or a text of the user's). Both collect the stems under
// them and scale their notes' MIDI velocities through a CMidiCrescendo group from a begin to an end
// value in per mille of each note's own velocity. Kind 1 gets louder, kind 2 softer.
#pragma once

#include "framework/io/zavformat.h"
#include "score/symbols/endedspanner.h"

namespace qm {

class CMidiCrescendo;

class CDynamicCommonChunkData : public TEndedSpannerData<CLongChunkData>
{
public:
    enum Kind { KIND_CRESCENDO = 1, KIND_DECRESCENDO = 2 };
    // Format versions from which the record has the voice byte, 16-bit per mille values and (for
    // the crescendo text) its text.
    static constexpr int VOICE_VERSION = 524;
    static constexpr int TEXT_VERSION = 577;
    static constexpr int PERMILL_VERSION = 586;

    // The four tags of one family; the common code asks the data's instance for every tag it needs.
    class ChunkTypes
    {
    public:
        virtual ~ChunkTypes() = default;
        virtual DWORD GetAnchorTag() const = 0;
        virtual DWORD GetDataTag() const = 0;
        virtual DWORD GetStartTag() const = 0;
        virtual DWORD GetEndTag() const = 0;
        // The four as the table of the spanners bounded by two ends.
        TSpannerTags GetTags() const { return { GetDataTag(), GetStartTag(), GetEndTag(), GetAnchorTag() }; }
    };

    CDynamicCommonChunkData(const ChunkTypes& types, DWORD id, int nKind, int nBasePitch);

    const ChunkTypes& GetChunkTypes() const { return m_types; }
    int GetKind() const { return m_nKind; }
    int GetCreationValue() const override { return m_nKind; }

    // Each has one segment tag per kind family; the tool of the segment follows the kind.
    bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

protected:
    int m_nKind;

private:
    const ChunkTypes& m_types;
};

// One family's four tags.
template <DWORD ANCHOR, DWORD DATA, DWORD START, DWORD END>
class TDynamicChunkTypes : public CDynamicCommonChunkData::ChunkTypes
{
public:
    DWORD GetAnchorTag() const override { return ANCHOR; }
    DWORD GetDataTag() const override { return DATA; }
    DWORD GetStartTag() const override { return START; }
    DWORD GetEndTag() const override { return END; }
};

// The two families' tag tables, one instance each, made on first use.
class CCrescendoTypes : public TDynamicChunkTypes<MakeZAVTag("cre~"), MakeZAVTag("cre-"), MakeZAVTag("cre["),
                            MakeZAVTag("cre]")>
{
public:
    static const CCrescendoTypes& Instance();
};

class CHairpinTypes : public TDynamicChunkTypes<MakeZAVTag("dyn~"), MakeZAVTag("dyn-"), MakeZAVTag("dyn["),
                          MakeZAVTag("dyn]")>
{
public:
    static const CHairpinTypes& Instance();
};

class CRelativeDynamicChunkData : public CDynamicCommonChunkData
{
public:
    static constexpr int DEFAULT_VELOCITY = 85;

    // Kind 1 takes settings 1028 and 1029 (70 and 130 percent), kind 2 settings 1024 and 1023
    // (130 and 70), in per mille; any other kind leaves them for the record.
    CRelativeDynamicChunkData(const ChunkTypes& types, DWORD id, int nKind, int nBasePitch);

    // The base body, the voice (from 524), the kind, the base pitch, begin and end (16-bit per
    // mille from 586, a byte in 85ths before).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;

    int GetBeginPermill() const { return m_nBegin; }
    int GetEndPermill() const { return m_nEnd; }
    // Store the value; the group's measures re-render.
    void SetBeginPermill(int nValue);
    void SetEndPermill(int nValue);
    // One group "Dynamics properties".
    bool ChangeBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd);
    // The per mille of the first collected note's velocity (85 without notes), rounded, 0 to 127.
    int GetBeginVelocity() const;
    int GetEndVelocity() const;
    CMidiCrescendo* GetMidiCrescendo() const;

protected:
    // The begin and end recorded (or set directly).
    void RecordBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd);
    int VelocityFor(int nPermill) const;

private:
    int m_nBegin = 1000;
    int m_nEnd = 1000;
};

// The anchor both families share: one per measure the spanner crosses, drawn, placed and dragged
// by its data.
class CDynamicCommonChunk : public TEndedSpannerSegment<CLongChunk>
{
public:
    CDynamicCommonChunk(DWORD tag, CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);
};

class CHarpinChunk : public CDynamicCommonChunk
{
public:
    static const DWORD TAG;
    CHarpinChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);

    // The closed point moves the end and the base pitch (5 or 6); each corner of the open end
    // moves the end and the opening (25, 41 at the start, 26, 42 at the end).
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject) override;

private:
    // The handles of this piece with its left edge at nLeft and its right edge at nRight; x is
    // nLeft for a handle at the start.
    void CollectHandles(int nLeft, int nRight, std::vector<TDragHandle>& handles) const;
};

class CCrescendoChunk : public CDynamicCommonChunk
{
public:
    static const DWORD TAG;
    CCrescendoChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);
};

class CHairpinChunkData : public CRelativeDynamicChunkData
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_BASE_PITCH = 0x8801300;
    static constexpr int DEFAULT_OPENING = 512;
    static constexpr int MIN_OPENING = 128;
    // Handle bits besides the segment's start, end and base pitch: the opening.
    static constexpr int DRAG_OPENING = 8;
    static constexpr int DRAG_UPPER_LEG = 16;
    static constexpr int DRAG_LOWER_LEG = 32;

    CHairpinChunkData(DWORD id, int nKind);

    static CHairpinChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
        int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind);

    // The relative body, then the opening.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    // The opening is property 0.
    int GetProperty0() const override { return GetOpening(); }
    void SetProperty0Direct(int nValue) override { SetOpening(nValue); }
    int GetOpening() const { return m_nOpening; }
    void SetOpening(int nOpening) { m_nOpening = nOpening; }
    // "Delete crescendo" (kind 1) or "Delete decrescendo": voice and visibility, the ends, then
    // begin and end, base pitch and opening for undo, then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;

    void GetPlacementBand(int& nBelow, int& nAbove) const override
    {
        nBelow = m_nOpening;
        nAbove = m_nOpening;
    }
    // Each piece draws its share of one straight wedge, opening towards the end for kind 1.
    void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags) override;
    int GetSegmentToolId() const override { return m_nKind == KIND_DECRESCENDO ? 16505 : 16504; }
    // Bit 8 sets the opening to the distance from the base pitch, at least 128; the segment base
    // moves the ends and the base pitch.
    bool DragSegment(
        CLongChunk* pSegment, const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;

protected:
    CLongChunk* CreateAnchor() override;

private:
    int m_nOpening = DEFAULT_OPENING;
};

class CCrescendoChunkData : public CRelativeDynamicChunkData
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_BASE_PITCH = 0x8801000;

    CCrescendoChunkData(DWORD id, int nKind);

    static CCrescendoChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
        int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind);

    // The relative body, then the text (from 577).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    CString GetUncommonName() const override { return m_strText; }
    void SetUncommonNameDirect(const CString& strName) override { m_strText = strName; }
    // "Delete crescendo" or "Delete decrescendo": voice, visibility, base pitch, text, begin and
    // end for undo, the ends, then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;

    void GetPlacementBand(int& nBelow, int& nAbove) const override
    {
        nBelow = 256;
        nAbove = 512;
    }
    // The word (or the text) on the first piece; the dashed continuation when the drawing flags
    // ask for it.
    void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags) override;
    int GetSegmentToolId() const override { return m_nKind == KIND_CRESCENDO ? 16506 : 16507; }

protected:
    CLongChunk* CreateAnchor() override;

private:
    CString m_strText;
};

} // namespace qm
