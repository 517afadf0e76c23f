// CLongChunkEnd: the start ("xxx[") or end ("xxx]") of a spanner, or a step of a long pedal
// ("ped^"): a measure chunk at a position in its measure with a link to its spanner data (its
// partner). Its record is the measure chunk's body followed by the partner id.
#pragma once

#include "score/model/measurechunk.h"

namespace qm {

class CLongChunkData;
class CZAVStaff;

class CLongChunkEnd : public CMeasureChunk
{
public:
    // Rows of the pending link ids: row 0 the measure, row 1 the partner.
    enum LinkRow { ROW_PARTNER = 1 };

    CLongChunkEnd(DWORD tag, DWORD id);
    // Tells the partner, which forgets this end.
    ~CLongChunkEnd() override;

    void Read(CZAVReader& reader) override;
    // Takes the object its partner id names whatever its tag; the measure is taken by the measure.
    void AttachChild(CScoreObject* pObject) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Own flag and, when it differs, the partner's.
    void SetMarked(bool bMarked) override;
    // Forwards to the partner's Delete; false without partner.
    bool Delete(CEditTransaction* pTransaction) override;
    // The partner's voice; -1 without partner.
    int GetVoice() const override;
    bool IsLongChunkEnd() const override { return true; }
    void Draw(
        CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/) override
    {
    }
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    void BuildDrawnObject(CDrawnObjectPool& /*pool*/, int /*nXOffset*/, int /*nUnitWidth*/,
        std::vector<int>& /*indices*/, int /*nExtra*/) override
    {
    }
    // Marked when its voice is listed.
    virtual void MarkIfVoice(const int* pVoices, int nCount);

    CLongChunkData* GetPartner() const { return m_pPartner; }
    // The link alone; the data keeps its own start and end.
    void SetPartner(CLongChunkData* pPartner);
    DWORD GetPartnerId() const { return GetLinkId(ROW_PARTNER, 0); }
    bool IsStartEnd() const;
    bool IsEndEnd() const;
    // Moves the end to where x (from the laid-out staff's left edge) lies on the laid-out staff,
    // then the partner rebuilds and lays out its segments. Nothing happens when the end's measure is
    // not on that staff (or there is none).
    void DragTo(int x, const CZAVStaff* pLine, CEditTransaction* pTransaction);
    // Moves the end to the position, into a neighbouring measure when the position lies beyond its
    // own and the measure is not the first (last) of the laid-out staff, keeping the start before the
    // end; then the partner's OnEndsMoved.
    void MoveToPosition(const CZAVStaff* pLine, int nPosition, CEditTransaction* pTransaction);
    // Where an imported page placed the end: its measure's margin and its bar column's index in the
    // line (not stored).
    void SetPagePlacement(int nMargin, int nColumn)
    {
        m_nPageMargin = nMargin;
        m_nPageColumn = nColumn;
    }
    int GetPageMargin() const { return m_nPageMargin; }
    int GetPageColumn() const { return m_nPageColumn; }

protected:
    // Row 1: the partner id.
    void DescribeLinkRows(TLinkRowShape& shape) const override;

private:
    friend class CLongChunkData;
    CLongChunkData* m_pPartner = nullptr;
    int m_nPageMargin = 0;
    int m_nPageColumn = -1;
};

} // namespace qm
