// The octave line ("8va" kind 5, "8vb" kind 6): CAll8ChunkData "al8-" with its ends "al8[" and
// "al8]" and one segment CAll8Chunk "al8~" per measure. The stems under it (in its voice, all four
// slots for -1) sound an octave higher or lower; the notes stay where they are written.
#pragma once

#include "score/symbols/endedspanner.h"

namespace qm {

class CAll8Chunk : public TEndedSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;
    CAll8Chunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);
};

class CAll8ChunkData : public TEndedSpannerData<CLongChunkData>, public IOctaveLine
{
public:
    static const DWORD TAG;
    static const TSpannerTags TAGS;
    enum Kind { KIND_ALTO = 5, KIND_BASSO = 6 };
    static constexpr int ALTO_BASE_PITCH = 0x8801000;
    static constexpr int BASSO_BASE_PITCH = 0x87FFA00;
    static constexpr int TOOL_ALTO = 16546;
    static constexpr int TOOL_BASSO = 16547;

    // Kind 6 lies below the staff; every other kind above it.
    CAll8ChunkData(DWORD id, int nKind);
    ~CAll8ChunkData() override;

    // The line from one position to another, recorded when the transaction records (the caller
    // names the step); null when it could not be made.
    static CAll8ChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure, int nStartPosition,
        CMeasure* pEndMeasure, int nEndPosition, int nKind);

    // The base body, u16 kind, the voice as a signed byte, u32 base pitch.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;

    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }
    int GetCreationValue() const override { return m_nKind; }
    int GetOctaveLineKind() const override { return m_nKind; }
    // Every stem leaves the line: each drops the line from its own list, and the line's RemoveStem
    // takes it out of the stem list with its MIDI notes.
    void ReleaseStems() { ClearStems(); }
    // The stem goes: the spanner forgets it (called through both of the stem's lists).
    void ForgetStem(CStemChunk* pStem) override;

    // "Delete ottava alto" (kind 5) or "Delete ottava baso": voice, visibility and base pitch
    // recorded for undo, the ends, then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    // The voice only.
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;

    void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags) override;
    int GetSegmentToolId() const override { return m_nKind == KIND_ALTO ? TOOL_ALTO : TOOL_BASSO; }
    bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

protected:
    CLongChunk* CreateAnchor() override;
    void OnStemMembership(CStemChunk* pStem, bool bJoined) override;

private:
    int m_nKind;
};

// Whether a segment of a line kind (octave line, trill) accepts the tool: forced, the kind's tools
// in insert mode (tool 0 too), select, delete and properties modes, or tool 0 in the hidden-symbols
// view.
bool LineSpannerAcceptsTool(DWORD modeFlags, int nToolId, int nOptions, const int* pTools, int nToolCount);

} // namespace qm
