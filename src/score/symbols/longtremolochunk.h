// The two-chord tremolo: CLongTremoloChunkData "tre-" joins two stems of a staff by strokes between
// them, and has one segment CLongTremoloChunk "tre~" in every measure from the first stem's to the
// second's. It has no start or end chunks: it binds the stems, which know it back. The last note
// of each stem is held by a CMidiAltTremolo group, which plays the two as a fast alternation.
#pragma once

#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/spannersegment.h"

#include <array>
#include <memory>
#include <vector>

namespace qm {

class CLongTremoloChunkData;
class CMidiAltTremolo;
class CStemChunk;

class CLongTremoloChunk : public TSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;

    CLongTremoloChunk(CLongTremoloChunkData* pData, DWORD id);

    // The strokes across this piece.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    bool AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const override { return false; }
    // The piece's extent at the measure's x, in a band just above the staff.
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override;
    // No handles.
    CLongChunkData* GetLayoutData() const override { return nullptr; }
    void OnDrag(const TDragInfo& /*drag*/, int /*x*/, int /*y*/, CEditTransaction* /*pTransaction*/) override
    {
    }
};

class CLongTremoloChunkData : public CLongChunkData
{
public:
    static const DWORD TAG;
    // The strokes are numbered property 2.
    static constexpr int PROPERTY_STROKES = 2;
    enum StemIndex { STEM_FIRST = 0, STEM_SECOND = 1 };

    explicit CLongTremoloChunkData(DWORD id, int nValue = 0);
    // The stems forget it, the segments forget it.
    ~CLongTremoloChunkData() override;

    // A tremolo between the two stems: associated through the recorded operations when the
    // transaction records, else directly. Null when it could not be made. (The two-chord tremolo
    // tool's CreateLongTremolo.)
    static CLongTremoloChunkData* Create(
        CEditTransaction* pTransaction, CStemChunk* pFirst, CStemChunk* pSecond);

    // The base body, the two stem ids (0 for a missing stem) and the strokes as a byte.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    void PrepareLinks() override;
    // The stems the stored ids name (each learns the tremolo, unless another holds it); anything
    // else to the base.
    void AttachChild(CScoreObject* pObject) override;

    // Hidden when a stem is missing or hidden.
    bool IsHidden() const override;
    // Marked only when both stems are: a copy takes the tremolo only with both its chords.
    bool IsMarked() const override;
    bool IsComplete() const override { return m_stems[0] && m_stems[1]; }
    bool AttachEnd(CLongChunkEnd* /*pEnd*/) override { return false; }
    void RebuildSegments() override;
    void LayoutSegments() override;
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override;
    CLongChunk* GetLastSegment() const override;
    // Inside the caller's step: strokes back to 1 (so that undo restores them), both stems leave,
    // then the data goes.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    int GetProperty(int nIndex) const override;
    void SetPropertyDirect(int nIndex, int nValue) override;
    // The first stem's voice, else the second's, else -1.
    int GetVoice() const override;
    // After its stems may have moved to another staff: deleted when they now lie on different
    // staves, moved to the staff both lie on; nothing with a stem missing.
    void UpdateStaff(CEditTransaction* pTransaction);
    void Recreate(CEditTransaction* pTransaction) override { UpdateStaff(pTransaction); }
    int GetMemberLevel() const override { return MEMBER_STEM; }
    bool AddMember(CChunk* pMember) override;
    bool RemoveMember(CChunk* pMember) override;
    void CollectMembers(std::vector<CChunk*>& members) const override;
    // A new tremolo on the staff with the strokes, bound to the pasted counterparts of the stems.
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    // The group takes the last note of each stem again.
    void UpdateMidi() override;

    // The stem takes the first free place and learns the tremolo; its last note joins the group.
    bool AssociateStem(CStemChunk* pStem);
    // The stem leaves its place and forgets the tremolo; its notes leave the group.
    bool DeassociateStem(CStemChunk* pStem);
    // The stem is going: only this side forgets it.
    void ForgetStem(const CStemChunk* pStem);
    CStemChunk* GetFirstStem() const { return m_stems[0]; }
    CStemChunk* GetSecondStem() const { return m_stems[1]; }
    CStemChunk* GetOtherStem(const CStemChunk* pStem) const;

    int GetStrokes() const { return m_nStrokes; }
    // Stores the strokes; the group's measures re-render.
    void SetStrokes(int nStrokes);
    int GetTotalLength() const { return m_nTotalLength; }
    int GetFirstEndY() const { return m_nFirstEndY; }
    int GetSecondEndY() const { return m_nSecondEndY; }
    CMidiAltTremolo* GetMidiAltTremolo() const { return m_pMidi.get(); }
    const std::vector<CLongTremoloChunk*>& GetSegments() const { return m_segments; }

private:
    void AddLastNoteToGroup(CStemChunk* pStem);

    std::array<CStemChunk*, 2> m_stems {};
    std::vector<CLongTremoloChunk*> m_segments;
    std::unique_ptr<CMidiAltTremolo> m_pMidi;
    int m_nStrokes = 1;
    int m_nTotalLength = 1;
    int m_nFirstEndY = 0;
    int m_nSecondEndY = 0;
};

} // namespace qm
