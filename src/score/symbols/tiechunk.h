// CTieChunkData ("tie-"): a tie, an arc joining two note heads of the same pitch so that they sound
// as one note. It binds its start and end notes directly and they hold it back (no start or end
// chunks; CSpannerNotes), has one segment (CTieChunk, "tie~") in every measure from the start note's
// measure to the end note's, and computes its shape from the two notes whenever its segments are
// laid out; the stored points are caches. A tie lacking a note after loading removes itself.
#pragma once

#include "score/model/spannersegment.h"
#include "score/symbols/arcchunk.h"
#include "score/symbols/spannernotes.h"

#include <vector>

namespace qm {

class CNoteChunk;
class CTieChunkData;

class CTieChunk : public TSpannerSegment<CArcChunk>
{
public:
    static const DWORD TAG;

    CTieChunk(CTieChunkData* pData, DWORD id);

    // The data's curve across the pieces on this laid-out staff.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    bool AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const override { return false; }
    // The segment's extent at the measure's x, between the lowest and highest control heights;
    // the widths of the other pieces are computed when first drawn.
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override;
    // Ties have no handles.
    CLongChunkData* GetLayoutData() const override { return nullptr; }
};

class CTieChunkData : public CArcChunkData
{
public:
    static const DWORD TAG;
    enum NoteIndex { NOTE_START = 0, NOTE_END = 1 };
    // The below flag is property 1.
    static constexpr int PROPERTY_BELOW = 1;
    // Height of the ends above or below their note heads.
    static constexpr int END_OFFSET = 288;

    explicit CTieChunkData(DWORD id);
    ~CTieChunkData() override;

    // The arc fields, the start and end note ids (kept in row 2 until linking), the below byte.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    void AttachChild(CScoreObject* pObject) override;
    // Without both notes the tie destroys itself.
    bool DropIfIncomplete(CScoreObjectList* pRemoved) override;
    void PrepareLinks() override;

    // Hidden also when a note is missing or hidden.
    bool IsHidden() const override;
    void RebuildSegments() override;
    // Segment extents, insets and the curve from the two notes.
    void LayoutSegments() override;
    bool IsComplete() const override;
    // Marked when both notes are selected (and then the notes are marked too); a tie is marked
    // when both its notes are.
    bool UpdateMarked() override;
    bool IsMarked() const override;
    // Onto a staff that is no tablature: a new tie bound to the pasted counterparts of the notes
    // (a note without one is skipped).
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    // One curve for the pieces on the segment's laid-out staff, clipped to the segment; a piece at
    // a line end runs out without inset, one at a line start comes in from before the note area.
    void DrawSegment(
        CScorePainter& painter, const CTieChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags);
    bool AttachEnd(CLongChunkEnd* /*pEnd*/) override { return false; }
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    // One group "Delete tie": the values a new tie lacks, the end note and the start note leaving,
    // then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override;
    CLongChunk* GetLastSegment() const override;
    int GetProperty(int nIndex) const override;
    void SetPropertyDirect(int nIndex, int nValue) override;
    // The start note's voice.
    int GetVoice() const override;
    void Recreate(CEditTransaction* pTransaction) override;
    int GetMemberLevel() const override { return MEMBER_NOTE; }
    bool AddMember(CChunk* pMember) override;
    bool RemoveMember(CChunk* pMember) override;

    // The end note when a start note exists, else the start note; the segments are rebuilt.
    bool AddNote(CNoteChunk* pNote);
    bool RemoveNote(const CNoteChunk* pNote);
    // Sets the start (0) or end (1) note; the note records the tie; the segments are rebuilt.
    void SetNote(int nIndex, CNoteChunk* pNote);
    // A note dropping its link (destroyed, or taken by another tie): only this side forgets it.
    void ForgetNote(const CNoteChunk* pNote) { m_notes.Forget(pNote); }
    // Binds the note at the start (0) or end (1) both ways, leaving the segments alone (linking a
    // file).
    bool LinkNote(int nIndex, CNoteChunk* pNote) { return m_notes.Set(nIndex, pNote); }
    // Before linking: the start (or end) note id of an imported tie.
    void SetPendingNoteId(bool bStart, DWORD id);
    CNoteChunk* GetNote(int nIndex) const { return m_notes.Get(nIndex); }
    CNoteChunk* GetStartNote() const { return GetNote(NOTE_START); }
    CNoteChunk* GetEndNote() const { return GetNote(NOTE_END); }
    DWORD GetNoteId(int nIndex) const { return m_notes.GetId(nIndex); }
    // Whether the note is this tie's start or end, or (direction 0 or -1) lies further back along the
    // chain of ties, or (direction 0 or 1) further forward.
    bool ChainContains(const CNoteChunk* pNote, int nDirection) const;
    bool IsBelowFlag() const { return m_bBelow; }
    // 48 below one spacing, 128 below four, 768 above sixteen, 512 above eight, else 256; negated
    // below.
    int GetCurveHeight(int nSpacing, int nLength) const;
    double GetStartInset() const { return m_dStartInset; }
    double GetEndInset() const { return m_dEndInset; }
    const std::vector<CTieChunk*>& GetSegments() const { return m_segments; }

private:
    CSpannerNotes m_notes { this };
    std::vector<CTieChunk*> m_segments;
    bool m_bBelow = true;
    double m_dStartInset = 1.2;
    double m_dEndInset = 0.2;
};

} // namespace qm
