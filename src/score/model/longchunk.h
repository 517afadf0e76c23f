// CLongChunk: one segment of a spanner ("xxx~"), the piece of it that lies in one measure. It sits
// in the measure's chunk list at position 32767 and carries its extent in the measure and how much
// of the spanner lies before and after it, all filled by the spanner kind's segment layout. Segments
// are rebuilt from the data and never stored.
#pragma once

#include "score/model/measurechunk.h"

namespace qm {

class CLongChunkData;
class CScore;

class CLongChunk : public CMeasureChunk
{
public:
    static constexpr int SEGMENT_POSITION = 32767;
    // Drag bits of a segment: move the start end, the end end, the base pitch.
    enum DragBits { DRAG_START = 1, DRAG_END = 2, DRAG_BASE_PITCH = 4 };
    // Placement kind and categories of the start and end handles; the entries are flagged.
    static constexpr int PLACEMENT_KIND = 3;
    static constexpr int CATEGORY_START = 5;
    static constexpr int CATEGORY_END = 6;
    static constexpr int PLACEMENT_FLAG = 2;

    CLongChunk(DWORD tag, DWORD id);
    ~CLongChunk() override;

    // Segments are not stored.
    void Read(CZAVReader& /*reader*/) override { }
    void Write(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) override { }
    void CollectObjects(CScoreObjectList& /*objects*/) override { }
    // The data's flag.
    bool IsHidden() const override;
    void SetHidden(bool bHidden) override;
    DWORD GetId() const override = 0;
    bool Delete(CEditTransaction* pTransaction) override = 0;
    // The data's ChangeVoice.
    void SetVoice(CEditTransaction* pTransaction, int nVoice) override;
    // The start handle on the first segment, the end handle on the last.
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject) override;
    // Bit 4 the base pitch (y); bit 2 drags the end end, else bit 1 the start end, to x less the
    // drag's offset.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    bool IsSpannerSegment() const override { return true; }
    // A segment's drawn object is its own placement; the measure's extra value means nothing to it.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/) final
    {
        PlaceDrawnObject(pool, nXOffset, nUnitWidth, indices);
    }
    // Sets the segment's drawn object over its part of the measure at nXOffset (the measure's x)
    // and adds its index to the list.
    virtual void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices)
        = 0;

    virtual CLongChunkData* GetData() const = 0;
    virtual bool IsFirstSegment() const = 0;
    virtual bool IsLastSegment() const = 0;
    // The same asked of an anchor, as the symbol kinds call their segments.
    bool IsStartAnchor() const { return IsFirstSegment(); }
    bool IsEndAnchor() const { return IsLastSegment(); }
    // The vertical value the segment registers its placements under.
    virtual int GetBasePitch() const = 0;
    // The data whose extensions the base layout uses; null for kinds that lay themselves out.
    virtual CLongChunkData* GetLayoutData() const = 0;

    int GetStartExtension(int nSpacing) const;
    int GetEndExtension(int nSpacing) const;
    int GetLengthBefore(int nSpacing) const;
    int GetLengthAfter(int nSpacing) const;
    CScore* GetScore() const;

    int GetFromX() const { return m_nFromX; }
    int GetToX() const { return m_nToX; }
    void SetExtent(int nFromX, int nToX)
    {
        m_nFromX = nFromX;
        m_nToX = nToX;
    }
    int GetRawLengthBefore() const { return m_nLengthBefore; }
    int GetRawLengthAfter() const { return m_nLengthAfter; }
    void SetLengths(int nBefore, int nAfter)
    {
        m_nLengthBefore = nBefore;
        m_nLengthAfter = nAfter;
    }

protected:
    // Registers a drag handle on the left (bAtStart) or right edge of the drawn object at height y,
    // carrying that end's reach beyond the edge.
    void AddHandle(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject,
        bool bAtStart, int y, int nHandleId);
    // Registers a drag handle at (x, y) on the drawn object's staff, carrying the reach of the end it
    // moves beyond that point; the handle's anchor index.
    int AddHandleAt(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject, int x,
        int y, int nHandleId, int nExtension);

private:
    int m_nFromX = 0;
    int m_nToX = 0;
    int m_nLengthBefore = 0;
    int m_nLengthAfter = 0;
};

} // namespace qm
