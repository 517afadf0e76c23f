// CSlurChunkData ("slu-"): a slur ("Legato"), an arc over the chords of one voice (or of all
// voices) between its start ("slu[") and end ("slu]"); one segment CSlurChunk ("slu~") in every
// measure it crosses. It collects the stems under it (each stem lists it back), plays their notes
// legato through its CMidiSlur group, extended by a percentage of their length, and keeps its end
// chunk one position behind the last slurred chord.
#pragma once

#include "score/symbols/arcchunk.h"
#include "score/symbols/endedspanner.h"

#include <array>

namespace qm {

class CMidiSlur;
class CSlurChunkData;
class CVerticalEventChunk;

class CSlurChunk : public TEndedSpannerSegment<CArcChunk>
{
public:
    static const DWORD TAG;
    CSlurChunk(CSlurChunkData* pData, DWORD id);
    // The curve's handles: start and first control point in the first segment, second control
    // point and end in the last, each pair linked.
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject) override;
};

class CSlurChunkData : public TEndedSpannerData<CArcChunkData>
{
public:
    static const DWORD TAG;
    static const TSpannerTags TAGS;
    // Drag kinds of the four curve handles: start, first control point, second control point, end.
    static constexpr int HANDLE_BASE = 0x100;
    static constexpr int NEW_HEIGHT = 0x08800A00;
    static constexpr int EXTENSION_OFF = 0x80;

    // Heights 0x08800A00, control points (600, 375), voice -1, extension from the settings (25).
    explicit CSlurChunkData(DWORD id);

    // Always recorded: the data, then its start and end.
    static CSlurChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure, int nStartPosition,
        CMeasure* pEndMeasure, int nEndPosition);

    // The arc fields, then the voice (0xFF all), the extension byte and the extra flag.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;

    // The stems of the voice between the ends; the end then sits one position behind the last
    // stem's vertical event (when both are in one measure).
    void RebuildStems() override;
    // Nine sixteenths of the line spacing, negative: the curve starts right of the start chunk.
    int GetStartOverhang(int nSpacing) const override;
    int GetEndOverhang(int nSpacing) const override;
    // One group "Delete legato": voice and visibility, the points, the ends, the extension, the
    // data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    // Nothing onto a tablature staff; the copy takes this slur's points and extension, collects
    // its stems and moves its heights by the pitch difference of the first slurred notes.
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;

    // The curve after its chords changed: the stems are collected again, then the ends lie 512
    // below the lowest (bBelow) or above the highest chord of the first and last vertical events,
    // the bulge on that side, and the control heights follow.
    void RecalcCurve(CEditTransaction* pTransaction, bool bBelow);
    // One group "Slur properties" (the legato extension the property dialog sets, SetLegato).
    bool ChangeExtendDuration(CEditTransaction* pTransaction, int nPercent, bool bOn);
    void SetExtendDuration(int nPercent, bool bOn);
    int GetExtendDuration() const { return m_nExtension & 0x7F; }
    bool IsExtendMarked() const { return (m_nExtension & EXTENSION_OFF) != 0; }
    bool GetExtraFlag() const { return m_bExtraFlag; }
    // The slurred stems: adding one puts its notes' MIDI notes into the legato group and tells the
    // group the stem's MIDI measure; removing it takes them out again.
    using TEndedSpannerData::AddStem;
    using TEndedSpannerData::ClearStems;
    using TEndedSpannerData::RemoveStem;
    // Whether the first (last) slurred stem lies in the vertical event.
    bool IsStartEvent(const CVerticalEventChunk* pEvent) const;
    bool IsEndEvent(const CVerticalEventChunk* pEvent) const;
    CMidiSlur* GetMidiSlur() const;

    // The curve of a segment whose drawn object runs from nLeft to nRight; bDrawing moves the ends
    // of inner pieces by the overhangs and keeps the control points inside the curve's span.
    std::array<TArcPoint, 4> GetCurvePoints(
        const CLongChunk* pSegment, int nLeft, int nRight, int nSpacing, bool bDrawing) const;
    // A handle drag (0 start, 1 first control point, 2 second, 3 end) to x and the height; x0 is
    // the handle's x when the drag began.
    void DragHandle(
        CEditTransaction* pTransaction, int nHandle, int x, int x0, int nHeight, const TDragInfo* pDrag);
    void SetMoving(bool bEnded) override;

    void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags) override;
    void PlaceSegment(CDrawnObjectPool& pool, CLongChunk* pSegment, int nMeasureX, int nUnitWidth,
        std::vector<int>& indices) override;
    int GetSegmentToolId() const override { return 16436; }
    bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    bool DragSegment(
        CLongChunk* pSegment, const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;

protected:
    CLongChunk* CreateAnchor() override;

private:
    int m_nExtension;
    bool m_bExtraFlag = false;
    // Where a drag of a curve handle began: its x and the control points' x then.
    bool m_bDragging = false;
    int m_nDragStartX = 0;
    std::array<int, 2> m_dragControlX {};
};

} // namespace qm
