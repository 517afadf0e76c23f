// The page score builder's spanners: a data object bound to the staff where the symbol starts,
// with a start and an end anchor in the measures under the symbol's two edges (a long pedal has
// steps, a beam neither).
#include "recognition/locate/pagescorebuilder.h"

#include "framework/io/zavformat.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <cmath>

namespace qm {

namespace {

// The end of a measure's content.
constexpr int kMeasureEnd = 32767;
// Octave lines above the staff's middle line are 8va (5), the others 8vb (6).
constexpr int kOctaveAbove = 5;
constexpr int kOctaveBelow = 6;
constexpr int kLongPedalStyle = 8;
// Tuplet brackets drawn under the staff: five line spaces below the middle line.
constexpr int kBracketBelowStaff = 0x87FFA00;

// The tag is the first three letters of the kind followed by the bracket that tells the two ends
// apart: "acc" gives "acc[" for the start and "acc]" for the end. A longer kind is cut after its
// third letter.
DWORD AnchorTag(const char* pszKind, char closing)
{
    const char text[5] = { pszKind[0], pszKind[1], pszKind[2], closing, 0 };
    return MakeZAVTag(text);
}

} // namespace

// Each edge is looked up on its own, so a symbol that crosses a barline gets two different
// measures. On false the positions are not filled in and at least one measure is null; the makers
// below then return before they create a chunk, so there is nothing to undo.
bool CPageScoreBuilder::FindSpannerPlace(int c, const CRect& rect, TAnchoredPlace& place) const
{
    int startOffset = 0;
    int endOffset = 0;
    place.pStart = MeasureAtPixel(c, rect.left, startOffset);
    place.pEnd = MeasureAtPixel(c, rect.right, endOffset);
    if (!place.pStart || !place.pEnd)
        return false;
    // An offset counts from the column found for its own edge, so it has to be converted with the
    // measure of that same edge.
    place.nStart = MeasurePosition(place.pStart, startOffset);
    place.nEnd = MeasurePosition(place.pEnd, endOffset);
    return true;
}

// Takes charge of pData. On success both ends are attached and the segments built; on failure
// pData has been deleted, so a caller must not touch it after false. The staff comes from the
// start measure, even when the end lies in another measure.
bool CPageScoreBuilder::AnchorSpanner(
    CLongChunkData* pData, const char* pszKind, const TAnchoredPlace& place, DWORD startId, DWORD endId)
{
    pData->SetStaff(place.pStart ? place.pStart->GetStaff() : nullptr);
    const struct
    {
        DWORD tag;
        DWORD id;
        CMeasure* pMeasure;
        int nPosition;
    } anchors[2] = { { AnchorTag(pszKind, '['), startId, place.pStart, place.nStart },
        { AnchorTag(pszKind, ']'), endId, place.pEnd, place.nEnd } };
    for (const auto& anchor : anchors) {
        auto* pEnd = new CLongChunkEnd(anchor.tag, anchor.id);
        // The position is set first, so the measure receives an end that already knows its place.
        // The end counts as placed only when both the measure and the data have accepted it.
        pEnd->SetPositionDirect(anchor.nPosition);
        if (!anchor.pMeasure || !pEnd->Attach(anchor.pMeasure) || !pData->AttachEnd(pEnd)) {
            // An end that already sits in a measure has to leave it through Detach; one that no
            // measure took is simply deleted.
            if (pEnd->GetMeasure())
                pEnd->Detach(pEnd->GetMeasure(), true, nullptr);
            else
                delete pEnd;
            pData->SetStaff(nullptr);
            delete pData;
            return false;
        }
    }
    pData->RebuildSegments();
    return true;
}

CAccelerandoChunkData* CPageScoreBuilder::AddAccelerando(int nCursor, const CRect& rect, int nKind)
{
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    // Within one measure the line runs on to the measure's end.
    if (place.pStart == place.pEnd && place.nEnd <= kMeasureEnd)
        place.nEnd = kMeasureEnd;
    auto* pData = new CAccelerandoChunkData(NextId(), nKind);
    // C++ leaves the order in which arguments are evaluated open, so the start's id is drawn in a
    // statement of its own. The ids are thus handed out in the order data, start, end; the other
    // makers do the same.
    const DWORD startId = NextId();
    if (!AnchorSpanner(pData, "acc", place, startId, NextId()))
        return nullptr;
    // The height is that of the rect's vertical centre: a rect from 100 to 120 is placed by y 110.
    // It is set only now because a failed AnchorSpanner has already deleted the data.
    pData->SetBasePitchDirect(StaffPosition(nCursor, (rect.top + rect.bottom) / 2) | kOwnStaff);
    return pData;
}

CAll8ChunkData* CPageScoreBuilder::AddOctaveLine(int nCursor, const CRect& rect)
{
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    const int position = StaffPosition(nCursor, (rect.top + rect.bottom) / 2);
    // The kind is fixed at construction, so the position is worked out before the data exists. A
    // position of 0x800401 gives 5, one of 0x800400 still gives 6.
    auto* pData = new CAll8ChunkData(NextId(), position < 0x800401 ? kOctaveBelow : kOctaveAbove);
    const DWORD startId = NextId();
    if (!AnchorSpanner(pData, "al8", place, startId, NextId()))
        return nullptr;
    pData->SetBasePitchDirect(position | kOwnStaff);
    return pData;
}

CCrescendoChunkData* CPageScoreBuilder::AddCrescendo(int nCursor, const CRect& rect, int nKind)
{
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    const int position = StaffPosition(nCursor, (rect.top + rect.bottom) / 2) | kOwnStaff;
    auto* pData = new CCrescendoChunkData(NextId(), nKind);
    const DWORD startId = NextId();
    if (!AnchorSpanner(pData, "cre", place, startId, NextId()))
        return nullptr;
    pData->SetBasePitchDirect(position);
    return pData;
}

CHairpinChunkData* CPageScoreBuilder::AddHairpin(int nCursor, CRect& rect, bool bOpening)
{
    // The left edge moves out by a sixteenth of the staff height, 5 for a height of 80, which can
    // bring the start into the measure before. The rect belongs to the caller and comes back
    // widened.
    rect.left -= StaffHeight(nCursor) / 16;
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    const int position = StaffPosition(nCursor, (rect.top + rect.bottom) / 2) | kOwnStaff;
    auto* pData = new CHairpinChunkData(NextId(), bOpening ? 1 : 2);
    const DWORD startId = NextId();
    if (!AnchorSpanner(pData, "dyn", place, startId, NextId()))
        return nullptr;
    pData->SetBasePitchDirect(position);
    return pData;
}

CTrillChunkData* CPageScoreBuilder::AddTrill(int nCursor, const CRect& rect)
{
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    auto* pData = new CTrillChunkData(NextId());
    const DWORD startId = NextId();
    if (!AnchorSpanner(pData, "tri", place, startId, NextId()))
        return nullptr;
    pData->SetBasePitchDirect(StaffPosition(nCursor, (rect.top + rect.bottom) / 2) | kOwnStaff);
    return pData;
}

CLongPedalChunkData* CPageScoreBuilder::AddLongPedal(
    int nCursor, const CRect& rect, const std::vector<int>& changes)
{
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    auto* pData = new CLongPedalChunkData(NextId(), kLongPedalStyle);
    // AnchorSpanner is not used here, since the pedal is held by step members instead of tagged
    // ends. The staff and the segments are therefore seen to in this method.
    pData->SetStaff(place.pStart->GetStaff());
    auto addStep = [&](CMeasure* pMeasure, int nPosition) {
        auto* pStep = new CLongPedalStepChunk(NextId());
        pStep->SetPositionDirect(nPosition);
        pStep->Attach(pMeasure);
        pData->AddMember(pStep);
    };
    // The two outer steps go in first and the changes after them, so the order of adding is not
    // the order from left to right.
    addStep(place.pStart, place.nStart);
    addStep(place.pEnd, place.nEnd);
    const int bottom = StaffPosition(nCursor, rect.bottom);
    pData->SetBasePitchDirect(bottom | kOwnStaff);
    // The extent is the difference of two plain staff positions, which is why kOwnStaff is joined
    // to the base pitch only and not to bottom itself.
    pData->SetProperty0Direct(StaffPosition(nCursor, rect.top) - bottom);
    for (int x : changes) {
        int offset = 0;
        CMeasure* pMeasure = MeasureAtPixel(nCursor, x, offset);
        // A change that falls on no measure ends the loop: it and the changes after it are left
        // out, but the pedal keeps the steps it has.
        if (!pMeasure)
            break;
        addStep(pMeasure, MeasurePosition(pMeasure, offset));
    }
    pData->RebuildSegments();
    return pData;
}

CTupletChunkData* CPageScoreBuilder::AddTuplet(int nCursor, const CRect& rect, int nNumber)
{
    // With the triplets-only setting on, a tuplet of another number is dropped before any lookup.
    if (nNumber != 3 && ReadTripletsOnlySetting())
        return nullptr;
    TAnchoredPlace place;
    if (!FindSpannerPlace(nCursor, rect, place))
        return nullptr;
    if (place.pStart != place.pEnd) {
        // A tuplet over a barline belongs to the measure holding most of it.
        if (std::trunc(double(place.nEnd)) < 32768 - std::trunc(double(place.nStart))) {
            place.pEnd = place.pStart;
            place.nEnd = kMeasureEnd;
        } else {
            place.pStart = place.pEnd;
            place.nStart = 1;
        }
    }
    // The anchors are set one step outside the events found, so that those events lie between
    // them: events at 8000 and 16000 give 7999 and 16001. Where no event is found the anchor stays
    // where it was.
    if (const CVerticalEventChunk* pEvent = place.pStart->FindNearestVerticalEvent(place.nStart, 0))
        place.nStart = pEvent->GetPosition() - 1;
    if (const CVerticalEventChunk* pEvent = place.pEnd->FindNearestVerticalEvent(place.nEnd, -1))
        place.nEnd = pEvent->GetPosition() + 1;
    // The data begins as three in the time of two; the recognised number is put in by SetCount
    // once the anchors hold.
    auto* pData = new CTupletChunkData(3, 2, NextId());
    const DWORD startId = NextId();
    if (!AnchorSpanner(pData, "tup", place, startId, NextId()))
        return nullptr;
    pData->SetCount(nNumber);
    if (rect.bottom < rect.top) {
        pData->SetParam(CTupletChunkData::PARAM_START_HEIGHT, kBracketBelowStaff);
        pData->SetParam(CTupletChunkData::PARAM_END_HEIGHT, kBracketBelowStaff);
    }
    return pData;
}

CBeamChunkData* CPageScoreBuilder::AddBeam(int nCursor, int yStart, int yEnd)
{
    // BuildSystem adds to m_strips only when there is a part, so a cursor may stand on a line that
    // has no column here.
    const int line = GetCursorSystemIndex(nCursor);
    if (line < 0 || line >= int(m_strips.size()))
        return nullptr;
    // The line's first column is enough, because the measure serves only to find the staff. The
    // beam leaves this method with its staff and two heights but without ends.
    CMeasure* pMeasure = GetCursorMeasure(nCursor, m_strips[std::size_t(line)]);
    if (!pMeasure)
        return nullptr;
    auto* pBeam = new CBeamChunkData(NextId());
    pBeam->SetStartPitch(StaffPosition(nCursor, yStart) | kOwnStaff);
    pBeam->SetEndPitch(StaffPosition(nCursor, yEnd) | kOwnStaff);
    pBeam->SetStaff(pMeasure->GetStaff());
    return pBeam;
}

} // namespace qm
