/*
 * Models a slur as four points: two end heights and two control offsets counted from the ends.
 * GetCurvePoints turns them into the coordinates of the whole curve for any segment, and both the
 * handles (Layout) and the painting (DrawSegment) use it, while PlaceSegment makes the box it
 * starts from. A handle drag enters at DragSegment and goes through DragHandle, which keeps the
 * state of the drag until SetMoving resets it. Changes of the MIDI extension invalidate the slur's
 * MIDI group, and rebuilding the stems pulls the slur's end after its last chord.
 */
#include "score/symbols/slurchunk.h"

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "editing/spannervalueoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "midi/model/midinotegroup.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qm {

const DWORD CSlurChunkData::TAG = MakeZAVTag("slu-");
const DWORD CSlurChunk::TAG = MakeZAVTag("slu~");
const TSpannerTags CSlurChunkData::TAGS
    = { MakeZAVTag("slu-"), MakeZAVTag("slu["), MakeZAVTag("slu]"), MakeZAVTag("slu~") };

QM_REGISTER_SCORE_CLASSES(CSlurChunkData)
{
    registry.Register(
        CSlurChunkData::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CSlurChunkData>(args.id);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA);
}

namespace {

constexpr UINT kSlurIdsDelete = 44055;
constexpr UINT kSlurIdsProperties = 44105;
constexpr DWORD kSlurExtensionSetting = 1027;
constexpr int kSlurDefaultExtension = 25;
constexpr int kSlurChordMargin = 512;
constexpr int kSlurMinControlHeight = 256;

// The height of a dragged control point: its distance from the end, at least a step either way.
int SlurControlHeight(int nDistance)
{
    // A distance of 300 stays, 100 becomes 256 and -100 becomes -256. Zero counts as negative and
    // gives -256, so a control point is never level with its end.
    if (std::abs(nDistance) >= kSlurMinControlHeight)
        return nDistance;
    return nDistance <= 0 ? -kSlurMinControlHeight : kSlurMinControlHeight;
}

} // namespace

CSlurChunk::CSlurChunk(CSlurChunkData* pData, DWORD id)
    : TEndedSpannerSegment(TAG, pData, pData, id)
{
}

void CSlurChunk::Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject)
{
    const auto* pSlur = dynamic_cast<const CSlurChunkData*>(GetData());
    if (!pDrawnObject || !pSlur)
        return;
    const int nSpacing = pDrawnObject->GetStaffSpacing();
    // Drawing mode is off, so the handles show the stored control points even where drawing would
    // pull them together.
    const std::array<TArcPoint, 4> points
        = pSlur->GetCurvePoints(this, pDrawnObject->GetLeft(), pDrawnObject->GetRight(), nSpacing, false);
    // Links a curve end with the control point beside it: points 0 and 1 at the start, 2 and 3 at
    // the end. Indices are kept and the object is fetched only after both handles exist.
    const auto addPair = [&](int nFirst, int nOverhang) {
        int pair[2] = { -1, -1 };
        for (int i = 0; i < 2; ++i) {
            const TArcPoint& point = points[std::size_t(nFirst + i)];
            pair[i] = AddHandleAt(pool, indices, pDrawnObject, point.x, point.y,
                CSlurChunkData::HANDLE_BASE + nFirst + i, nOverhang);
        }
        pool.Get(pair[0])->LinkChain(pair[1]);
    };
    // Only the outer segments carry handles; a slur of one segment is both first and last and gets
    // all four.
    if (IsFirstSegment())
        addPair(0, pSlur->GetStartOverhang(nSpacing));
    if (IsLastSegment())
        addPair(2, pSlur->GetEndOverhang(nSpacing));
}

CSlurChunkData::CSlurChunkData(DWORD id)
    : TEndedSpannerData(TAGS, id)
    , m_nExtension(std::clamp(SpannerSetting(kSlurExtensionSetting, true, kSlurDefaultExtension), 0, 0x7F))
{
    // Points 0 and 3 hold heights, with x unused by the curve; points 1 and 2 are offsets from
    // those ends, with x counted inwards.
    SetPointDirect(0, { 0, NEW_HEIGHT });
    SetPointDirect(1, { 600, 375 });
    SetPointDirect(2, { 600, 375 });
    SetPointDirect(3, { 0, NEW_HEIGHT });
    auto pSlur = std::make_unique<CMidiSlur>();
    // The back pointer is set before the move, after which pSlur is empty.
    pSlur->SetData(this);
    SetMidiGroup(std::move(pSlur));
}

CLongChunk* CSlurChunkData::CreateAnchor()
{
    return new CSlurChunk(this, GetObjectId());
}

CSlurChunkData* CSlurChunkData::Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
    int nStartPosition, CMeasure* pEndMeasure, int nEndPosition)
{
    return dynamic_cast<CSlurChunkData*>(
        CreateEndedSpanner(pTransaction, TAGS, 0, pStartMeasure, nStartPosition, pEndMeasure, nEndPosition));
}

void CSlurChunkData::Read(CZAVReader& reader)
{
    CArcChunkData::Read(reader);
    // The byte is read as signed, so a voice of -1, written as 0xFF, comes back as -1 and not 255.
    SetVoiceDirect(int(std::int8_t(reader.ReadU8())));
    // The whole byte is taken, including the mark for a switched-off extension. Field order and
    // sizes must match WriteBody.
    m_nExtension = reader.ReadU8();
    m_bExtraFlag = reader.ReadU8() != 0;
}

void CSlurChunkData::WriteBody(CZAVWriter& writer)
{
    CArcChunkData::WriteBody(writer);
    writer.Write(DWORD(BYTE(GetVoice())), 1);
    writer.Write(DWORD(m_nExtension), 1);
    writer.Write(m_bExtraFlag ? 1 : 0, 1);
}

CMidiSlur* CSlurChunkData::GetMidiSlur() const
{
    return dynamic_cast<CMidiSlur*>(GetMidiGroup());
}

void CSlurChunkData::RebuildStems()
{
    // The base class goes first, as the stems read below are the ones it rebuilds.
    TEndedSpannerData::RebuildStems();
    // The end follows the last slurred chord (left alone when it lies in another measure).
    CMeasureChunk* pEnd = GetEnd();
    const CStemChunk* pLast = GetStems().empty() ? nullptr : GetStems().back();
    const CVerticalEventChunk* pEvent = pLast ? pLast->GetVerticalEvent() : nullptr;
    // The end belongs one position after the last chord: a chord at 480 puts it at 481. Comparing
    // first avoids a refresh when it is already there.
    if (pEnd && pEvent && pEvent->GetMeasure() == pEnd->GetMeasure()
        && pEnd->GetPosition() != pEvent->GetPosition() + 1)
        pEnd->SetPositionAndRefresh(pEvent->GetPosition() + 1);
}

// The result is negative: a spacing of 16 gives -9. Code that needs a distance takes its absolute
// value, while DragHandle adds it with its sign.
int CSlurChunkData::GetStartOverhang(int nSpacing) const
{
    return 9 * nSpacing / -16;
}

// Integer steps from left to right: a spacing of 16 gives 18, then 54, then 13. Reordering the
// factors would change the rounding.
int CSlurChunkData::GetEndOverhang(int nSpacing) const
{
    return 9 * nSpacing / 8 * 3 / 4;
}

bool CSlurChunkData::IsStartEvent(const CVerticalEventChunk* pEvent) const
{
    return !GetStems().empty() && GetStems().front()->GetVerticalEvent() == pEvent;
}

bool CSlurChunkData::IsEndEvent(const CVerticalEventChunk* pEvent) const
{
    return !GetStems().empty() && GetStems().back()->GetVerticalEvent() == pEvent;
}

void CSlurChunkData::SetExtendDuration(int nPercent, bool bOn)
{
    // Switching off adds the mark to the percentage and does not clear it, so the percentage is
    // still there when the extension is switched on again.
    m_nExtension = bOn ? (nPercent & 0xFF) : ((nPercent | EXTENSION_OFF) & 0xFF);
    InvalidateMidiGroup();
}

bool CSlurChunkData::ChangeExtendDuration(CEditTransaction* pTransaction, int nPercent, bool bOn)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetExtendDuration(nPercent, bOn);
        return true;
    }
    CEditGroup group(pTransaction, kSlurIdsProperties);
    return pTransaction->Execute(std::make_unique<COpSlurExtendDurationValue>(this, nPercent, bOn));
}

bool CSlurChunkData::Delete(CEditTransaction* pTransaction, int /*nOptions*/)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        DeleteEnds(pTransaction);
        return DeleteData(pTransaction);
    }
    CEditGroup group(pTransaction, kSlurIdsDelete);
    // What a re-created slur lacks comes back on undo.
    ChangeVoice(pTransaction, -1);
    ChangeVisibility(pTransaction, false);
    RecordPointsForDelete(pTransaction);
    DeleteEnds(pTransaction);
    pTransaction->Execute(std::make_unique<COpSlurExtendDurationValue>(this, m_nExtension, m_bExtraFlag));
    // The data goes last, because the recorded changes before it still work on this slur.
    return DeleteData(pTransaction);
}

void CSlurChunkData::CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pSlur = dynamic_cast<const CSlurChunkData*>(pOther);
    if (!pSlur)
        return;
    // All four points are copied, so the end heights come along; CopyTo shifts them afterwards for
    // the new pitch.
    for (int nIndex = 0; nIndex < POINT_COUNT; ++nIndex)
        ChangePoint(pTransaction, nIndex, pSlur->GetPoint(nIndex));
    const int nPercent = pSlur->GetExtendDuration();
    const bool bOn = !pSlur->IsExtendMarked();
    // The operation is executed without the properties group that ChangeExtendDuration would open.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpSlurExtendDurationValue>(this, nPercent, bOn));
    else
        SetExtendDuration(nPercent, bOn);
}

void CSlurChunkData::CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
    int /*nExtra*/, int nOffset)
{
    if (!pStaff || pStaff->IsTablature())
        return;
    auto* pCopy = dynamic_cast<CSlurChunkData*>(PasteEnds(pStaff, pTransaction, pPasteMap, nOffset));
    if (!pCopy)
        return;
    pCopy->CopyPropertiesFrom(pTransaction, this);
    // The copy needs its own stems before its first note can be compared with this slur's. If
    // either side has none, the copied heights stay as they are.
    pCopy->RebuildStems();
    if (GetStems().empty() || pCopy->GetStems().empty())
        return;
    const CNoteChunk* pOwnNote = GetStems().front()->GetFirstNote();
    const CNoteChunk* pCopyNote = pCopy->GetStems().front()->GetFirstNote();
    if (!pOwnNote || !pCopyNote)
        return;
    constexpr int kStaffBits = 0x2F0000;
    // The staff bits are masked out, so only the difference in steps within a staff counts. A copy
    // two steps higher gives 2 × 256 = 512. Adding this to both ends moves the curve as a whole,
    // since the control heights are relative to the ends.
    const int g = ((pCopyNote->GetCode() & ~kStaffBits) - (pOwnNote->GetCode() & ~kStaffBits)) * 256;
    pCopy->ChangeEndHeight(pTransaction, true, GetStartHeight() + g);
    pCopy->ChangeEndHeight(pTransaction, false, GetEndHeight() + g);
}

void CSlurChunkData::RecalcCurve(CEditTransaction* pTransaction, bool bBelow)
{
    // Only this slur is brought up to date: a recalculation per imported slur stays linear.
    RebuildSegments();
    if (GetStems().empty())
        return;
    // Looks at all voices of the event, not just the slurred one, so the curve end clears the
    // lowest bottom or the highest top by 512, two steps. A top of 0x8800700 gives 0x8800900.
    const auto extreme = [bBelow](const CVerticalEventChunk* pEvent) {
        int nValue = bBelow ? INT_MAX : INT_MIN;
        for (int nSlot = 0; pEvent && nSlot < CVerticalEventChunk::VOICE_COUNT; ++nSlot) {
            const CDurationChunk* pChunk = pEvent->GetVoice(nSlot);
            if (pChunk)
                nValue = bBelow ? std::min(nValue, pChunk->GetBottom()) : std::max(nValue, pChunk->GetTop());
        }
        return bBelow ? nValue - kSlurChordMargin : nValue + kSlurChordMargin;
    };
    SetBulge(pTransaction, !bBelow);
    ChangeEndHeight(pTransaction, true, extreme(GetStems().front()->GetVerticalEvent()));
    ChangeEndHeight(pTransaction, false, extreme(GetStems().back()->GetVerticalEvent()));
    // Adjusted last, once the bulge and both end heights are set.
    AdjustControlHeights(pTransaction);
}

std::array<TArcPoint, 4> CSlurChunkData::GetCurvePoints(
    const CLongChunk* pSegment, int nLeft, int nRight, int nSpacing, bool bDrawing) const
{
    std::array<TArcPoint, 4> points;
    // The lengths before and after the segment extend its box to the full slur. With a left edge
    // of 100 and 300 before it, the curve starts at -200.
    points[0] = { nLeft - pSegment->GetRawLengthBefore(), GetStartHeight() };
    points[3] = { nRight + pSegment->GetRawLengthAfter(), GetEndHeight() };
    // PlaceSegment has already moved the first segment's left edge and the last one's right edge
    // by their overhangs. The other segments add them here; otherwise the pieces would not meet.
    if (bDrawing) {
        // Every piece sees the same whole curve.
        if (pSegment != GetFirstSegment())
            points[0].x += std::abs(GetStartOverhang(nSpacing));
        if (pSegment != GetLastSegment())
            points[3].x += GetEndOverhang(nSpacing);
    }
    points[1] = { points[0].x + GetPoint(1).x, GetStartHeight() + GetPoint(1).y };
    // The second control's x is subtracted because it counts leftwards from the end.
    points[2] = { points[3].x - GetPoint(2).x, GetEndHeight() + GetPoint(2).y };
    if (bDrawing) {
        // On a short slur the controls can pass each other; they then meet halfway: 500 and 300
        // both become 400.
        if (points[2].x < points[1].x)
            points[1].x = points[2].x = int((std::int64_t(points[1].x) + points[2].x) / 2);
        // The end point is raised to the start first, so the upper limit in the next loop cannot
        // lie left of the start.
        for (int i : { 1, 2, 3 })
            points[std::size_t(i)].x = std::max(points[std::size_t(i)].x, points[0].x);
        for (int i : { 1, 2 })
            points[std::size_t(i)].x = std::min(points[std::size_t(i)].x, points[3].x);
    }
    return points;
}

void CSlurChunkData::PlaceSegment(
    CDrawnObjectPool& pool, CLongChunk* pSegment, int nMeasureX, int nUnitWidth, std::vector<int>& indices)
{
    int nLeft = nMeasureX + pSegment->GetFromX();
    int nRight = nMeasureX + pSegment->GetToX();
    if (pSegment == GetFirstSegment())
        nLeft += std::abs(GetStartOverhang(nUnitWidth));
    if (pSegment == GetLastSegment())
        nRight += GetEndOverhang(nUnitWidth);
    // A segment too narrow for its overhang gets zero width instead of swapped edges.
    if (nRight < nLeft)
        nRight = nLeft;
    const int a = GetStartHeight();
    const int b = GetEndHeight();
    // The box spans both ends and both control heights and is the same for each segment. Ends of
    // equal height h with offsets of 375 give h to h + 375.
    const int nLow = std::min({ a, a + GetPoint(1).y, b, b + GetPoint(2).y });
    const int nHigh = std::max({ a, a + GetPoint(1).y, b, b + GetPoint(2).y });
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(pSegment, nLeft, nLow, nRight, nHigh, nLeft);
    indices.push_back(nIndex);
}

void CSlurChunkData::DrawSegment(
    CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags)
{
    const int nLeft = pDrawnObject->GetLeft();
    const int nRight = pDrawnObject->GetRight();
    const std::array<TArcPoint, 4> points
        = GetCurvePoints(pSegment, nLeft, nRight, pDrawnObject->GetStaffSpacing(), true);
    const int coordinates[8] = { points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y,
        points[3].x, points[3].y };
    const int nColourFlags = GetSegmentColourFlags(nFlags) | (IsHidden() ? 0x10 : 0) | 0x100;
    painter.PushObjectColor(nColourFlags, GetVoice(), 0);
    // The coordinates describe the whole curve; the segment's own left and right edges go along to
    // name its part.
    painter.DrawArc(coordinates, nLeft, nRight);
    painter.PopColors(1);
}

bool CSlurChunkData::SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // The additive (Control) click takes any symbol, as it does a chord's.
    if (nOptions & TOOL_FORCE)
        return true;
    if ((modeFlags & 0x40) && (nToolId == 16436 || nToolId == 0))
        return true;
    if (modeFlags & (0x100 | 0x400 | 0x100000))
        return true;
    // Both bits of 0x10010 must be set, and only the empty tool is accepted then.
    return (modeFlags & 0x10010) == 0x10010 && nToolId == 0;
}

void CSlurChunkData::SetMoving(bool bEnded)
{
    TEndedSpannerData::SetMoving(bEnded);
    // Cleared whether the move begins or ends, so the next handle movement takes fresh start
    // values.
    m_bDragging = false;
}

void CSlurChunkData::DragHandle(
    CEditTransaction* pTransaction, int nHandle, int x, int x0, int nHeight, const TDragInfo* pDrag)
{
    // The first call of a drag keeps the start x and both control offsets. Later calls measure
    // from these, so repeated moves do not add up.
    if (!m_bDragging) {
        m_bDragging = true;
        m_nDragStartX = x0;
        m_dragControlX = { GetPoint(1).x, GetPoint(2).x };
    }
    switch (nHandle) {
    case 0:
    case 3: {
        const bool bStart = nHandle == 0;
        ChangeEndHeight(pTransaction, bStart, nHeight);
        CLongChunkEnd* pEnd = bStart ? GetStartEnd() : GetEndEnd();
        // The end handles sit on the curve's ends, the overhangs off the ends themselves (the start's
        // is negative: the curve starts right of its start).
        if (pEnd && pDrag) {
            const int nSpacing = pDrag->pStaff ? pDrag->pStaff->GetLineSpacing() : 0;
            // With no offset and a spacing of 16, the start goes to x - 9 and the end to x - 13,
            // which takes back the overhangs that PlaceSegment adds. Without a staff the spacing
            // is 0 and so are the overhangs.
            const std::int64_t nReach = std::int64_t(pDrag->nXOffset)
                + (bStart ? GetStartOverhang(nSpacing) : GetEndOverhang(nSpacing));
            pEnd->DragTo(
                int(std::clamp<std::int64_t>(bStart ? x + nReach : x - nReach, INT32_MIN, INT32_MAX)),
                pDrag->pStaff, pTransaction);
        }
        break;
    }
    case 1:
        // From an offset of 600, dragging 50 to the right gives 650 and 700 to the left gives 0,
        // since the control may not pass behind its end. The height is absolute and is made
        // relative to the start.
        ChangePoint(pTransaction, 1,
            { std::max(0, m_dragControlX[0] + x - m_nDragStartX),
                SlurControlHeight(nHeight - GetStartHeight()) });
        break;
    case 2:
        // Mirrors the first control: moving left makes the offset larger, and the height is
        // relative to the end.
        ChangePoint(pTransaction, 2,
            { std::max(0, m_dragControlX[1] + m_nDragStartX - x),
                SlurControlHeight(nHeight - GetEndHeight()) });
        break;
    default:
        break;
    }
}

bool CSlurChunkData::DragSegment(
    CLongChunk* /*pSegment*/, const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    // Handle kinds outside the four curve points are left to the caller by returning false.
    const int nHandle = drag.nKind - HANDLE_BASE;
    if (nHandle < 0 || nHandle > 3)
        return false;
    // Before a drag has begun, x serves as its own start, so the first call leaves the horizontal
    // offset of a control point unchanged.
    DragHandle(pTransaction, nHandle, x, m_bDragging ? m_nDragStartX : x, y, &drag);
    return true;
}

} // namespace qm
