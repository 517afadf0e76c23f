// The spanners bounded by a start and an end chunk ("xxx[" and "xxx]") that collect the stems
// between them: slurs, hairpins and crescendo texts, octave lines, trills (and, without stems, the
// ossia). TEndedSpannerData holds what they share over their data base (CLongChunkData, or the
// arc's for the slur): the two ends taken by tag, one segment per measure from the start's measure
// to the end's, the segment extents, the voice and base pitch, the stems under it (each stem lists
// the spanner back) with the MIDI notes of their heads in the kind's note group, creation with both
// ends, deletion of the ends and the data, and the paste of a copy onto another staff.
// TEndedSpannerSegment is the segment: it hands drawing, placement, tools and drags to its data.
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/spannersegment.h"
#include "score/model/staff.h"
#include "score/symbols/stemchunk.h"

#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CDrawnObject;
class CDrawnObjectPool;
class CMeasure;
class CMidiNoteGroup;
class CPasteAssociationsMap;
class CScorePainter;
class CStaff;
class CVerticalEventChunk;
struct TDragInfo;

// The tags of one kind: data, start, end, segment.
struct TSpannerTags
{
    DWORD data = 0;
    DWORD start = 0;
    DWORD end = 0;
    DWORD segment = 0;
};

// What the segments of an ended spanner ask their data.
class IEndedSpanner
{
public:
    virtual ~IEndedSpanner() = default;
    virtual void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
        = 0;
    // The segment's drawn object at the measure's x.
    virtual void PlaceSegment(CDrawnObjectPool& pool, CLongChunk* pSegment, int nMeasureX, int nUnitWidth,
        std::vector<int>& indices)
        = 0;
    virtual int GetSegmentToolId() const = 0;
    virtual bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const = 0;
    // A drag of one of the segment's handles; false leaves it to the segment base.
    virtual bool DragSegment(CLongChunk* /*pSegment*/, const TDragInfo& /*drag*/, int /*x*/, int /*y*/,
        CEditTransaction* /*pTransaction*/)
    {
        return false;
    }
};

// A segment of an ended kind is held as a CLongChunk; this lets the data detach it.
class IEndedSegment
{
public:
    virtual ~IEndedSegment() = default;
    virtual void ForgetKind() = 0;
};

template <class TBase> class TEndedSpannerSegment : public TSpannerSegment<TBase>, public IEndedSegment
{
public:
    TEndedSpannerSegment(DWORD tag, CLongChunkData* pData, IEndedSpanner* pKind, DWORD id)
        : TSpannerSegment<TBase>(tag, pData, id)
        , m_pKind(pKind)
    {
    }
    void ForgetKind() override
    {
        this->ForgetData();
        m_pKind = nullptr;
    }
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/) override
    {
        if (m_pKind && pDrawnObject)
            m_pKind->DrawSegment(painter, this, pDrawnObject, nFlags);
    }
    int GetToolId(int /*nPaletteState*/) const override { return m_pKind ? m_pKind->GetSegmentToolId() : 0; }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override
    {
        return m_pKind && m_pKind->SegmentAcceptsTool(modeFlags, nToolId, nOptions);
    }
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override
    {
        if (m_pKind)
            m_pKind->PlaceSegment(pool, this, nXOffset, nUnitWidth, indices);
    }
    CLongChunkData* GetLayoutData() const override { return this->GetData(); }
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override
    {
        if (!m_pKind || !m_pKind->DragSegment(this, drag, x, y, pTransaction))
            TBase::OnDrag(drag, x, y, pTransaction);
    }

private:
    IEndedSpanner* m_pKind;
};

// A program setting of the hidden (bHidden) or dialog map; the default when it is not set.
int SpannerSetting(DWORD nId, bool bHidden, int nDefault);

// Creates the data of the tag with the value on the start measure's staff, then its start and end
// at the positions, each under a new id (recorded when the transaction records). The data, or null.
CLongChunkData* CreateEndedSpanner(CEditTransaction* pTransaction, const TSpannerTags& tags, int nValue,
    CMeasure* pStartMeasure, int nStartPosition, CMeasure* pEndMeasure, int nEndPosition);

template <class TBase> class TEndedSpannerData : public TBase, public IEndedSpanner, public IStemSpanner
{
public:
    TEndedSpannerData(const TSpannerTags& tags, DWORD id);
    // Releases its stems; the segments forget it.
    ~TEndedSpannerData() override;

    const TSpannerTags& GetTags() const { return m_tags; }

    // --- Ends and segments -------------------------------------------------------------------------
    // The ends its row 1 names; anything else to the base.
    void AttachChild(CScoreObject* pObject) override;
    bool AttachEnd(CLongChunkEnd* pEnd) override;
    bool IsComplete() const override { return this->GetStart() && this->GetEnd(); }
    // Segments from the start's measure to the end's, then the members, then the extents.
    void RebuildSegments() override;
    // Bar-wide segments, the first from the start's x, the last to the end's x; lengths before and
    // after; the total length.
    void LayoutSegments() override;
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override;
    CLongChunk* GetLastSegment() const override;
    const std::vector<CLongChunk*>& GetSegments() const { return m_segments; }
    int GetTotalLength() const { return m_nTotalLength; }

    // --- Stored values -------------------------------------------------------------------------------
    int GetVoice() const override { return m_nVoice; }
    void SetVoiceDirect(int nVoice) override { m_nVoice = nVoice; }
    // The stems of the new voice are collected.
    void OnVoiceChanged() override { RebuildStems(); }
    int GetBasePitch() const override { return m_nBasePitch; }
    void SetBasePitchDirect(int nPitch) override { m_nBasePitch = nPitch; }
    // What a kind reaches beyond its ends, the base's extensions: nothing before the start, 9/8 of
    // the line spacing behind the end.
    virtual int GetStartOverhang(int /*nSpacing*/) const { return 0; }
    virtual int GetEndOverhang(int nSpacing) const { return nSpacing * 9 / 8; }
    int GetStartExtension(int nSpacing) const final { return GetStartOverhang(nSpacing); }
    int GetEndExtension(int nSpacing) const final { return GetEndOverhang(nSpacing); }

    // --- Stems -----------------------------------------------------------------------------------------
    // Releases every stem, then collects the stems in the kind's voice (all four slots for -1) of
    // every vertical event from the start up to the end (kinds without stems: nothing).
    virtual void RebuildStems();
    void AddStem(CStemChunk* pStem);
    void RemoveStem(CStemChunk* pStem);
    void ClearStems();
    const std::vector<CStemChunk*>& GetStems() const { return m_stems; }
    // Sets or clears the second score-object flag of every stem.
    void MarkStems(bool bSet);
    CLongChunkData* GetSpannerData() override { return this; }
    void ForgetStem(CStemChunk* pStem) override;
    // Clears the note group, takes the notes of every stem again and queues their measures.
    void UpdateMidi() override;
    CMidiNoteGroup* GetMidiGroup() const { return m_pMidiGroup.get(); }
    // The group's measures re-render (a value of the kind changed).
    void InvalidateMidiGroup();

    // --- Editing -----------------------------------------------------------------------------------------
    // Pastes a copy onto the staff: the ends mapped to the pasted measures and shifted by the offset
    // (carried into the following measures), then the kind's properties. Nothing when an end's
    // measure was not pasted or the shifted end lies past the staff's last measure.
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    // The copy made by CopyTo before its properties are copied (null when none was made).
    TEndedSpannerData* PasteEnds(
        CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nOffset);

    // --- Segment protocol defaults ---------------------------------------------------------------------
    // x from the segment's extent (the end extension on the last segment), y the band below and
    // above the base pitch that GetPlacementBand gives.
    void PlaceSegment(CDrawnObjectPool& pool, CLongChunk* pSegment, int nMeasureX, int nUnitWidth,
        std::vector<int>& indices) override;
    virtual void GetPlacementBand(int& nBelow, int& nAbove) const
    {
        nBelow = 256;
        nAbove = 256;
    }
    // The colour flags of a segment: the drawing flags, 1 when the data is selected.
    int GetSegmentColourFlags(int nFlags) const;

protected:
    virtual CLongChunk* CreateAnchor() = 0;
    // Whether the kind collects stems between its ends.
    virtual bool CollectsStems() const { return true; }
    // Whether the first segment starts at the start's x (else at the bar's left edge), and the
    // last ends at the end's x (else at the bar's right edge).
    virtual bool TakesStartX() const { return true; }
    virtual bool TakesEndX() const { return true; }
    // A stem joined (left) the spanner; kinds that tell their stems more hook in here. The base's
    // destructor releases the stems without it: such kinds release them in their own.
    virtual void OnStemMembership(CStemChunk* /*pStem*/, bool /*bJoined*/) { }
    // The ends go: recorded deletions, or directly.
    void DeleteEnds(CEditTransaction* pTransaction);
    // The data goes: a recorded deletion, or directly. The result of the deletion (false directly).
    bool DeleteData(CEditTransaction* pTransaction);
    void SetMidiGroup(std::unique_ptr<CMidiNoteGroup> pGroup);
    // Walks the chunks of the staff from the start (inclusive) up to the end (exclusive).
    template <class F> void ForEachChunkBetweenEnds(F visit) const;

private:
    void AddStemNotesToGroup(CStemChunk* pStem, bool bAdd);

    TSpannerTags m_tags;
    std::vector<CLongChunk*> m_segments;
    std::vector<CStemChunk*> m_stems;
    std::unique_ptr<CMidiNoteGroup> m_pMidiGroup;
    int m_nVoice = -1;
    int m_nBasePitch = 0;
    int m_nTotalLength = 1;
};

// One piece of a spanner written as a word with a dashed continuation (crescendo text, tempo
// spanner): the first piece draws the word through drawWord (given the whole spanner's start x,
// the piece's clip range and the end x behind the overhang, and the colour flags); with the
// continuation asked for by the drawing flags (0x1000 or 0x2000) the later pieces draw the dashes
// with a hook at the end, pointing up from a base pitch at or below the middle line, else down.
void DrawWordSpannerPiece(CScorePainter& painter, TEndedSpannerData<CLongChunkData>& data,
    CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags,
    const std::function<void(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, int nColourFlags, bool bLine)>& drawWord);

template <class TBase>
template <class F>
void TEndedSpannerData<TBase>::ForEachChunkBetweenEnds(F visit) const
{
    const CMeasureChunk* pStart = this->GetStart();
    const CMeasureChunk* pEnd = this->GetEnd();
    CMeasure* pMeasure = pStart ? pStart->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEnd || pStart == pEnd)
        return;
    bool bStarted = false;
    for (; pMeasure; pMeasure = pStaff->GetNextMeasure(pMeasure)) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk == pEnd)
                return;
            bStarted = bStarted || pChunk == pStart;
            if (bStarted)
                visit(pChunk);
        }
    }
}

} // namespace qm
