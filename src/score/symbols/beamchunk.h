// CBeamChunkData ("bea-"): a beam joining the stems of consecutive chords of one staff. It holds its
// member stems ("stem" and "tstm") in score order and the beam's two end heights, and rebuilds one
// anchor (CBeamChunk, "bea~") in every measure from the first stem's to the last stem's; the
// anchors are never stored and get new ids on load. The beam fits its stems to the beam line and
// works out how many beams run between neighbouring stems and where partial beams point.
//
// Heights are staff position codes times 256 (eight fraction bits): bits 8-23 the biased step,
// bits 24-29 the staff reference (0x08000000 own staff, 0x20000000 above, 0x01000000 below). Both
// ends always carry the same reference.
#pragma once

#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/spannersegment.h"

#include <vector>

namespace qm {

class CBeamChunkData;
class CDurationChunk;
class CPasteAssociationsMap;
class CStemChunk;

// One run of beams an anchor draws: nCount beams from x1 to x2 (drawing x).
struct TBeamRun
{
    int nCount = 0;
    int x1 = 0;
    int x2 = 0;
    bool operator==(const TBeamRun& other) const
    {
        return nCount == other.nCount && x1 == other.x1 && x2 == other.x2;
    }
};

class CBeamChunk : public TSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;
    // Vertical extent of the drawn object the hit testing receives.
    static constexpr int DRAWN_BOTTOM = 0x800C00;
    static constexpr int DRAWN_TOP = 0x800E00;

    // One entry of the level table: entry 0 the last stem of an earlier measure, 1..n this
    // anchor's stems, n+1 the first stem of a later measure.
    struct TLevel
    {
        int x = 0;
        int nLeft = 0;
        int nRight = 0;
        int nOwn = 0;
        bool bHalfBeam = false;
    };

    CBeamChunk(CBeamChunkData* pData, DWORD id);
    // The stems forget this anchor.
    ~CBeamChunk() override;

    CBeamChunkData* GetBeam() const;
    // Handle DRAG_START changes the start height, DRAG_END the end height, to the dragged y.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // The start handle in the first anchor, the end handle in the last; none on tablature.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // Beams register no placements.
    void Layout(
        CChunkAnchorPool& /*pool*/, std::vector<int>& /*indices*/, CDrawnObject* /*pDrawnObject*/) override
    {
    }
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    bool AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const override { return false; }
    CLongChunkData* GetLayoutData() const override { return nullptr; }

    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    // Appends the stem and becomes its beam anchor.
    void AppendStem(CDurationChunk* pStem);
    // Room for this many stems in all (the distribution's run).
    void ReserveStems(std::size_t nCount);
    void RemoveStem(CDurationChunk* pStem);
    // Every stem forgets the anchor; the list empties.
    void ClearStems();
    CDurationChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CDurationChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }

    // Gives every chord stem of the anchor the height of the beam line at its x.
    void FitStems();
    // Fills the level table from the stems, given the last beamed stem of an earlier measure and
    // the first of a later one (either may be null).
    void ComputeBeamLevels(const CDurationChunk* pPrevious, const CDurationChunk* pNext);
    const std::vector<TLevel>& GetLevels() const { return m_levels; }
    // The beam runs to draw: h the measure's drawing x, x0 and x1 the anchor's drawn extent, the
    // hook length of partial beams.
    std::vector<TBeamRun> CollectRuns(int h, int x0, int x1, int nHook) const;

private:
    std::vector<CDurationChunk*> m_stems;
    std::vector<TLevel> m_levels;
};

class CBeamChunkData : public CLongChunkData
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_HEIGHT = 0x08801000;
    static constexpr int REFERENCE_MASK = 0x2F000000;
    static constexpr int REFERENCE_OWN = 0x08000000;
    static constexpr int REFERENCE_ABOVE = 0x20000000;
    static constexpr int REFERENCE_BELOW = 0x01000000;
    // Link row of the stem ids read from a record.
    static constexpr int ROW_STEMS = ROW_BOUND;

    explicit CBeamChunkData(DWORD id);
    // Each stem in turn leaves the beam; the anchors leave their measures.
    ~CBeamChunkData() override;

    // A new beam in the staff: recorded when the transaction records, else made directly (the id
    // from the transaction, else from the score's counter). The beam made, or null.
    static CBeamChunkData* Create(CEditTransaction* pTransaction, CStaff* pStaff);
    // A new beam joining the stems, its end pitches fitted; none for fewer than two stems (a beam of
    // one stem would be taken apart again and stay behind empty).
    static CBeamChunkData* CreateOver(
        CEditTransaction* pTransaction, CStaff* pStaff, const std::vector<CDurationChunk*>& stems);

    // Membership. AddStem asks the stem to take the beam and lists it; RemoveStem releases it.
    // Both rebuild the anchors.
    bool AddStem(CDurationChunk* pStem);
    bool RemoveStem(CDurationChunk* pStem);
    // A stem being destroyed: only this side forgets it, nothing is rebuilt.
    void ForgetStem(const CDurationChunk* pStem);
    // A stem of another beam leaves it first, so that undoing gives it back to that beam.
    void Associate(CEditTransaction* pTransaction, CChunk* pMember) override;
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    CDurationChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CDurationChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }
    // A beam has no ends of its own: it goes with a copy when two or more of its stems do, joining
    // the copies of those.
    bool IsMarked() const override;
    // The stem after (before) the given one; null at the end or for a stem not in the beam.
    CDurationChunk* GetNextAnchor(const CDurationChunk* pStem) const;
    CDurationChunk* GetPreviousMember(const CDurationChunk* pStem) const;
    const std::vector<CBeamChunk*>& GetAnchors() const { return m_anchors; }

    // Moves the stems after (before) the given one into a new beam; both beams' ends are recomputed.
    // Nothing when the stem is the last (first) one.
    void SplitAfter(CEditTransaction* pTransaction, CDurationChunk* pStem);
    void SplitBefore(CEditTransaction* pTransaction, CDurationChunk* pStem);
    // Takes every stem of the other beam, then deletes it.
    void MergeFrom(CEditTransaction* pTransaction, CBeamChunkData* pOther);
    // End heights from the end stems, kept clear of every note; the last stem turns to the first's
    // direction.
    void RecalcEndPitches(CEditTransaction* pTransaction);
    // Mirrors both heights about the end stems' note spans; up stems turn down when both end stems
    // point up.
    void Flip(CEditTransaction* pTransaction);

    int GetStartPitch() const { return m_nStartHeight; }
    int GetEndPitch() const { return m_nEndHeight; }
    // Recorded (COpBeamPitchEx) when the transaction records, else directly.
    void ChangeStartPitch(CEditTransaction* pTransaction, int nHeight);
    void ChangeEndPitch(CEditTransaction* pTransaction, int nHeight);
    // Store the height; the other end takes its reference bits. Answer the other end's previous
    // reference bits.
    int SetStartPitch(int nHeight);
    int SetEndPitch(int nHeight);
    void SetPitchDirect(bool bStart, int nHeight);

    // Hands the stems out to the anchors again, each anchor the run of stems in its measure (lists
    // that hold that already stay as they are).
    void DistributeStems();
    void ChangeStemsPermanentVoice(CEditTransaction* pTransaction, int nVoice);
    void SetStemsVoice(CEditTransaction* pTransaction, int nVoice);

    bool IsOnTablature() const;
    bool IsGrace() const;
    bool IsFirstStemDown() const;
    bool HasSeveralStems() const { return m_stems.size() > 1; }
    bool IsNotEmpty() const { return !m_stems.empty() || !m_anchors.empty(); }
    CBeamChunk* GetFirstAnchor() const { return m_anchors.empty() ? nullptr : m_anchors.front(); }
    CBeamChunk* GetLastAnchor() const { return m_anchors.empty() ? nullptr : m_anchors.back(); }
    int GetTotalLength() const { return m_nTotalLength; }
    int GetEndDifference() const { return m_nEndDifference; }
    int GetFirstEnd() const { return m_nFirstEnd; }

    // A tuplet number the recognition read over the group but did not make (it was told to make
    // triplets only): the rhythm check reads the group so when its bar needs it. Not saved.
    int GetTupletHint() const { return m_nTupletHint; }
    void SetTupletHint(int nNumber) { m_nTupletHint = nNumber; }

    // --- Spanner protocol --------------------------------------------------------------------------
    void PrepareLinks() override;
    // The spanner fields, the 16-bit stem count and the ids, the two heights.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    // A stem or tablature stem the record lists joins in the order offered; anything else to the
    // base.
    void AttachChild(CScoreObject* pObject) override;
    void AfterLoad() override;
    bool IsHidden() const override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    bool IsComplete() const override { return true; }
    bool AttachEnd(CLongChunkEnd* /*pEnd*/) override { return false; }
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override { return GetFirstAnchor(); }
    CLongChunk* GetLastSegment() const override { return GetLastAnchor(); }
    // The first stem's voice; -1 without stems.
    int GetVoice() const override;
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    void Recreate(CEditTransaction* pTransaction) override;
    int GetMemberLevel() const override { return MEMBER_STEM; }
    bool AddMember(CChunk* pMember) override;
    bool RemoveMember(CChunk* pMember) override;
    void CollectMembers(std::vector<CChunk*>& members) const override;
    // More than one stem, or one grace stem.
    bool IsValid() const override;

private:
    void SortStems();
    // One anchor in every measure from the first to the last (at most nLimit), reusing the anchors
    // of those measures; the others leave their measures.
    void RebuildAnchorRun(CMeasure* pFirst, CMeasure* pLast, std::size_t nLimit);
    // The stems of this beam after (before) the stem move into a new beam.
    void SplitAt(CEditTransaction* pTransaction, CDurationChunk* pStem, bool bAfter);
    void ChangePitch(CEditTransaction* pTransaction, bool bStart, int nHeight);

    std::vector<CDurationChunk*> m_stems;
    std::vector<CBeamChunk*> m_anchors;
    int m_nTotalLength = -1;
    int m_nEndDifference = 0;
    int m_nFirstEnd = 0;
    int m_nTupletHint = 0;
    int m_nStartHeight = DEFAULT_HEIGHT;
    int m_nEndHeight = DEFAULT_HEIGHT;
};

} // namespace qm
