// CTupletChunkData ("tup-"): a tuplet: its member duration chunks play actual-count notes in the time
// of normal-count notes. It is a spanner with a start ("tup[") and an end ("tup]"); the members are
// the stems and rests of the vertical events between them (of one voice, or of all). It carries a
// label and two bracket heights (staff position code x 256, as beam heights), and has one anchor
// (CTupletChunk, "tup~") in every measure from its start's measure to its end's.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/spannersegment.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

class CDurationChunk;
class CTupletChunkData;

class CTupletChunk : public TSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;

    CTupletChunk(CTupletChunkData* pData, DWORD id);

    CTupletChunkData* GetTuplet() const;
    // With a flat or no bracket both heights follow the drag; otherwise bit 1 the start height and
    // bit 2 the end height. Then the start or end moves as for every spanner.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // The start handle (DRAG_START) in the first anchor, the end handle (DRAG_END) in the last.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    void Layout(
        CChunkAnchorPool& /*pool*/, std::vector<int>& /*indices*/, CDrawnObject* /*pDrawnObject*/) override
    {
    }
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // The palette tool of the ratio.
    int GetToolId(int nPaletteState) const override;
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    CLongChunkData* GetLayoutData() const override { return nullptr; }
};

class CTupletChunkData : public CLongChunkData
{
public:
    static const DWORD TAG;
    static const DWORD START_TAG;
    static const DWORD END_TAG;
    static constexpr int DEFAULT_HEIGHT = 0x08801000;
    // Format versions from which the record carries the heights and the voice.
    static constexpr int HEIGHTS_VERSION = 514;
    static constexpr int VOICE_VERSION = 524;
    // Document properties: the bracket style and the "Inside Bracket" flag.
    static constexpr UINT PROPERTY_STYLE = 8208;
    static constexpr UINT PROPERTY_INSIDE = 8209;
    enum Style { STYLE_FLAT = 0, STYLE_BEAMED = 1, STYLE_ROUND = 2, STYLE_NONE = 3 };
    // The two end heights, set through ChangeParam (a new tuplet's SetEndHeight of ends 0 and 1).
    enum Param { PARAM_START_HEIGHT = 0, PARAM_END_HEIGHT = 1 };
    // Below this sum of the two heights the bracket goes under the notes.
    static constexpr std::int64_t PLACE_ABOVE_SUM = 0x11000802;
    static constexpr int LOWEST_BELOW = 0x087FF700;
    static constexpr int HIGHEST_ABOVE = 0x08800E00;

    // A tuplet of the ratio (3:2 labelled "3" is what a new one is); the label follows the ratio.
    CTupletChunkData(int nActualCount, int nNormalCount, DWORD id = 0);
    // Every member forgets the tuplet; the anchors leave their measures.
    ~CTupletChunkData() override;

    // A new tuplet from the start (measure, position) to the end: recorded when the transaction
    // records, else made directly. The tuplet made, or null.
    static CTupletChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
        int nStartPosition, CMeasure* pEndMeasure, int nEndPosition);
    // The label of a ratio: "3" for 3:2 and the other standard ratios, else "actual:normal".
    static CString TupletLabel(int nNormalCount, int nActualCount);
    // The palette tool of a ratio.
    static int TupletToolId(int nActualCount, int nNormalCount);
    // The standard ratios as (normal, actual) pairs, and a value scaled by one.
    static const std::vector<std::pair<int, int>>& StandardTupletRatios();
    static int ScaleByTupletRatio(const std::pair<int, int>& ratio, int nValue);

    int GetActualCount() const { return m_nActualCount; }
    int GetNormalCount() const { return m_nNormalCount; }
    const CString& GetText() const { return m_strText; }
    void SetData(int nActualCount, int nNormalCount, const CString& strText);
    // Recorded (COpTupletSetData) when the transaction records, else directly.
    void ChangeData(
        CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText);
    // A (normal, actual) pair with its standard label.
    void ChangeRatio(CEditTransaction* pTransaction, const std::pair<int, int>& ratio);
    // 2 to 7 the standard ratios, 8 to 10 in the time of 12, labelled with the count; any other count
    // changes nothing.
    void SetCount(int nCount);
    // 0 the start height, 1 the end height; other indexes read 0 and write nothing.
    int GetParam(int nIndex) const;
    void SetParam(int nIndex, int nValue);
    void SetParamDirect(int nIndex, int nValue) { SetParam(nIndex, nValue); }
    bool ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue);
    int GetStartHeight() const { return m_nStartHeight; }
    int GetEndHeight() const { return m_nEndHeight; }
    // The bracket style (document property 8208) and the height of the far end it gives.
    int GetStyle() const;
    int GetFarHeight() const;
    // Both heights three steps over the highest member (at least 0x08800E00), or six under the
    // lowest (at most 0x087FF700), by the side the heights now lie on.
    void AutoPlace(CEditTransaction* pTransaction);
    // A new tuplet's bracket: one end's height (0 the start, 1 the end), then its shape recomputed
    // from its notes (AutoPlace), each recorded when the transaction records.
    bool SetEndHeight(CEditTransaction* pTransaction, int nEnd, int nHeight)
    {
        return ChangeParam(pTransaction, nEnd == 0 ? PARAM_START_HEIGHT : PARAM_END_HEIGHT, nHeight);
    }
    void RecalcBracket(CEditTransaction* pTransaction) { AutoPlace(pTransaction); }
    // After recognition: takes the voice of the member nearest its side and stretches its ends
    // over whole beams (a triplet of three members labelled "3" stays as it is), then places
    // itself. Directly, never recorded; nothing without members. Without bStretch the ends stay
    // where they are (members chosen from inside a beam group on purpose).
    void FitToBeams(bool bStretch = true);
    // Two characters per member: its duration code (a rest 32 higher) over 64, its dots over 48.
    CString GetRhythmKey() const;

    const std::vector<CDurationChunk*>& GetMembers() const { return m_members; }
    // Along the member list above.
    CChunk* GetNextMember(const CChunk* pMember) const override;
    CChunk* GetPreviousMember(const CChunk* pMember) const override;
    CDurationChunk* GetNextMember(const CDurationChunk* pMember) const;
    // The members again: the stems and rests of the tuplet's voice (all voices for -1) between its
    // start and its end.
    void RebuildStems();
    const std::vector<CTupletChunk*>& GetAnchors() const { return m_anchors; }
    int GetTotalLength() const { return m_nTotalLength; }
    // The bracket's overhang past the last member for the line spacing.
    int GetEndOverhang(int nSpacing) const;

    // --- Spanner protocol --------------------------------------------------------------------------
    // The spanner fields, the voice (from version 524), the counts, the label, the heights (from
    // version 514).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    void AttachChild(CScoreObject* pObject) override;
    void OnEndRemoved(CLongChunkEnd* pEnd) override;
    void RebuildSegments() override;
    void LayoutSegments() override;
    bool IsComplete() const override { return GetStart() && GetEnd(); }
    bool AttachEnd(CLongChunkEnd* pEnd) override;
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    // One group "Delete tuplet": the values a new tuplet lacks, the ends, then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override { return m_anchors.empty() ? nullptr : m_anchors.front(); }
    CLongChunk* GetLastSegment() const override { return m_anchors.empty() ? nullptr : m_anchors.back(); }
    int GetVoice() const override { return m_nVoice; }
    void SetVoiceDirect(int nVoice) override { m_nVoice = nVoice; }
    void OnVoiceChanged() override { RebuildStems(); }
    int GetEndExtension(int nSpacing) const override { return GetEndOverhang(nSpacing); }
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;
    // A new tuplet with both ends at their pasted places (shifted by the offset), this one's
    // properties, its members found and placed.
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;

    using CLongChunkData::AddMember;

private:
    // Takes the slot most members sit in when that is not the tuplet's own.
    void FollowMembersSlot();
    friend class CDurationChunk;
    // Kept by CDurationChunk::AddTuplet and RemoveTuplet.
    void AddMember(CDurationChunk* pChunk);
    void ForgetMember(CDurationChunk* pChunk);
    void ClearMembers();

    int m_nActualCount;
    int m_nNormalCount;
    CString m_strText;
    int m_nVoice = -1;
    int m_nStartHeight = DEFAULT_HEIGHT;
    int m_nEndHeight = DEFAULT_HEIGHT;
    int m_nTotalLength = -1;
    std::vector<CDurationChunk*> m_members;
    std::vector<CTupletChunk*> m_anchors;
};

} // namespace qm
