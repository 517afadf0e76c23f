// Editing operations of a measure: layout values and visibility, clearing and deleting content,
// splitting, merging and moving content, handing key and clef over, deleting and pasting the
// measure, ordering voices and evening out tempo and velocity values.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "midi/model/midimeasure.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/tempomark.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qm {

namespace {

// String ids of the groups these operations open.
constexpr UINT kMeasureShowHideGroup = 44000;
constexpr UINT kMeasureRepeatLastGroup = 44086;

const DWORD kMeasureEditBeamSegmentTag = MakeZAVTag("bea~");
const DWORD kMeasureEditPedalStepTag = MakeZAVTag("ped^");
const DWORD kMeasureEditRubatoTag = MakeZAVTag("temr");
const DWORD kMeasureEditTempoMarkTag = MakeZAVTag("temk");
const DWORD kMeasureEditTempoTag = MakeZAVTag("temp");
const DWORD kMeasureEditTextTag = MakeZAVTag("text");
constexpr int kMeasureWidthUnits = 32768;

CVerticalEventChunk* MeasureEditEventOf(CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == CVerticalEventChunk::TAG ? dynamic_cast<CVerticalEventChunk*>(pChunk)
                                                        : nullptr;
}

// Spanner ends keep their place when content moves; the steps of a long pedal move with it.
bool MeasureEditKeepsPlace(const CMeasureChunk* pChunk)
{
    return pChunk->IsLongChunkEnd() && pChunk->GetTag() != kMeasureEditPedalStepTag;
}

// Without a transaction nothing moves, so Split and RescalePositions change positions only when
// they are given one.
void MeasureEditMoveChunk(CEditTransaction* pTransaction, CMeasureChunk* pChunk, int nPosition)
{
    if (pTransaction)
        pTransaction->Execute(std::make_unique<COpMeasureChunkMove>(pChunk, nPosition));
}

// The chunk keeps its position number in the new measure. Split and MergeFrom rely on this: the
// first rescales after the change, the second before it.
void MeasureEditChangeMeasure(CEditTransaction* pTransaction, CMeasureChunk* pChunk, CMeasure* pTarget)
{
    if (pTransaction)
        pTransaction->Execute(std::make_unique<COpMeasureChunkChangeMeasure>(pChunk, pTarget));
}

// Runs after the positions have changed. Spanner ends that MeasureEditKeepsPlace held back have
// not moved with their events, so the events attach them again.
void MeasureEditReattachEvents(const std::vector<CMeasureChunk*>& chunks, CEditTransaction* pTransaction)
{
    for (CMeasureChunk* pChunk : chunks) {
        if (CVerticalEventChunk* pEvent = MeasureEditEventOf(pChunk))
            pEvent->ReattachSpannerEnds(pTransaction);
    }
}

// Orders the main events first, unless only graces are asked for, and then the grace events. Both
// passes walk a copy of the chunk list, because reordering can change the list itself; an event
// that has left the measure is not reordered.
void MeasureOrderEventVoices(CMeasure& measure, CEditTransaction* pTransaction, bool bGracesOnly)
{
    if (!bGracesOnly) {
        const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
        for (CMeasureChunk* pChunk : chunks) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            if (pEvent && !pEvent->IsGrace() && measure.HoldsChunk(pEvent))
                pEvent->ReorderVoices(pTransaction, false);
        }
    }
    // Copied afresh, since the pass over the main events may have changed the list.
    const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
    // Backwards, because grace events lean on the events that follow them, which are then already
    // in order.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(*it);
        if (pEvent && pEvent->IsGrace() && measure.HoldsChunk(pEvent))
            pEvent->ReorderVoices(pTransaction, false);
    }
}

void MeasureRetimeAfterReorder(CMeasure& measure)
{
    measure.RecalcColumnTimes();
    if (CMidiMeasure* pMidiMeasure = measure.GetMidiMeasure())
        pMidiMeasure->Invalidate(true);
}

} // namespace

void CMeasure::SetDistances(
    CEditTransaction* pTransaction, int nSpaceAbove, int nSpaceBelow, int nLineDistance)
{
    SetParamUndoable(pTransaction, PARAM_SPACE_ABOVE, nSpaceAbove);
    SetParamUndoable(pTransaction, PARAM_SPACE_BELOW, nSpaceBelow);
    SetParamUndoable(pTransaction, PARAM_LINE_DISTANCE, nLineDistance);
}

// The product is formed in 64 bits and then cut to a whole number: 150 percent of 33 gives 4950 /
// 100 = 49. Because the fraction is lost, enlarging and then reducing need not return to the
// starting value.
void CMeasure::Resize(CEditTransaction* pTransaction, int nPercent)
{
    for (int nIndex : { PARAM_SPACE_ABOVE, PARAM_SPACE_BELOW, PARAM_LINE_DISTANCE })
        SetParamUndoable(pTransaction, nIndex, int(std::int64_t(GetParam(nIndex)) * nPercent / 100));
}

// Copies distances and the third parameter, and optionally the lines and the visibility. Between a
// normal and an ossia staff the distances are scaled, so that the format suits the size of the
// target staff.
void CMeasure::CopyFormatTo(
    CMeasure* pTarget, CEditTransaction* pTransaction, bool bCopyVisibility, bool bSkipLines)
{
    if (!pTarget)
        return;
    int nLineDistance = m_nLineDistance;
    int nAbove = m_nSpaceAbove;
    int nBelow = m_nSpaceBelow;
    // Toward an ossia staff a line distance of 100 becomes 75 and a space of 200 becomes 50; the
    // other branch reverses this. Whole-number division loses remainders on the way: a line
    // distance of 10 becomes 7 and comes back as 9. Two staves of the same sort copy the values
    // unscaled.
    if (pTarget->IsOnOssiaStaff() && !IsOnOssiaStaff()) {
        nLineDistance = nLineDistance * 3 / 4;
        nAbove /= 4;
        nBelow /= 4;
    } else if (IsOnOssiaStaff() && !pTarget->IsOnOssiaStaff()) {
        nLineDistance = nLineDistance * 4 / 3;
        nAbove *= 4;
        nBelow *= 4;
    }
    pTarget->SetDistances(pTransaction, nAbove, nBelow, nLineDistance);
    pTarget->SetParamUndoable(pTransaction, PARAM_3, int(m_param3));
    if (!bSkipLines) {
        pTarget->SetParamUndoable(pTransaction, PARAM_LINE_COUNT, m_nLineCount);
        pTarget->SetParamUndoable(pTransaction, PARAM_BOTTOM_LINE_STEP, m_nBottomLineStep);
    }
    // Visibility and the repeat sign are copied only with a transaction. The repeat state is only
    // switched on here; a target that already repeats keeps its state when the source does not.
    if (bCopyVisibility && pTransaction) {
        pTarget->ChangeVisibility(pTransaction, m_bVisible);
        if (m_bRepeatLast)
            pTarget->MakeRepeatLast(pTransaction, true);
    }
}

// Without a transaction the flag is set directly. With one, a recording transaction gets an
// operation and any other still has the flag set directly, inside the group. The operation takes
// the opposite sense, hidden instead of visible.
void CMeasure::ChangeVisibility(CEditTransaction* pTransaction, bool bVisible)
{
    if (!pTransaction) {
        m_bVisible = bVisible;
        return;
    }
    CEditGroup group(pTransaction, kMeasureShowHideGroup);
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpHideMeasure>(this, !bVisible));
    else
        m_bVisible = bVisible;
}

void CMeasure::MakeRepeatLast(CEditTransaction* pTransaction, bool bRepeatLast)
{
    if (pTransaction)
        pTransaction->Execute(std::make_unique<COpMeasureMakeRepeatLast>(this, bRepeatLast));
}

// The order matters: clearing the content also switches an existing repeat state off, so the state
// is set last. The visibility is set in between so that a hidden measure shows its sign. The group
// holds all three steps together.
void CMeasure::InsertRepeatLastSymbol(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kMeasureRepeatLastGroup);
    ClearContent(pTransaction, false);
    ChangeVisibility(pTransaction, true);
    MakeRepeatLast(pTransaction, true);
}

void CMeasure::SetRecogRect(CEditTransaction* pTransaction, const TRecogRect& rect)
{
    if (pTransaction)
        pTransaction->Execute(std::make_unique<COpMeasureRecogRect>(this, rect));
}

// Setting the count to 0 ends the multi-measure rest for the whole bar column, not just this
// measure. Nothing is executed when the column has none.
void CMeasure::EndMultiRest(CEditTransaction* pTransaction)
{
    if (m_pSystem && m_pSystem->GetMultiRestCount() > 0 && pTransaction)
        pTransaction->Execute(std::make_unique<COpSystemSetMultiRest>(m_pSystem, 0));
}

void CMeasure::ClearContent(CEditTransaction* pTransaction, bool bHide)
{
    // Asked before clearing, because ClearChunks also empties the MIDI measure and the answer
    // would be lost.
    const bool bHeldTrackName = HoldsTrackName();
    ClearChunks(pTransaction, bHide);
    // The staff's track name is written again at the start of its first measure in the same step.
    if (bHeldTrackName && m_pStaff)
        m_pStaff->SyncTrackName(pTransaction);
}

bool CMeasure::HoldsTrackName() const
{
    return GetFirstMidiChunk(CMetaEvChunk::TAG, int(CMidiChunk::META_TRACK_NAME)) != nullptr;
}

// Deletes from the front and reads the front again each time, since one deletion can take other
// chunks with it. Even when the loop stops at a chunk that stays, the repeat state, the MIDI
// measure and the visibility are still dealt with.
void CMeasure::ClearChunks(CEditTransaction* pTransaction, bool bHide)
{
    while (!m_chunks.empty()) {
        CMeasureChunk* pFirst = m_chunks.front();
        pFirst->Delete(pTransaction);
        // A chunk that stays (no open group, a refusing kind) would be deleted again forever.
        if (!m_chunks.empty() && m_chunks.front() == pFirst)
            break;
    }
    if (m_bRepeatLast)
        MakeRepeatLast(pTransaction, false);
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure()) {
        pMidiMeasure->Clear(pTransaction);
        pMidiMeasure->Invalidate(false);
    }
    if (bHide)
        ChangeVisibility(pTransaction, false);
}

// The counterpart without a transaction: chunks are removed directly and destroyed, with pRemoved
// passed on to record them. A refused removal ends the loop, which would otherwise try the same
// front chunk forever. The MIDI measure is not cleared separately here, as ClearChunks does.
void CMeasure::ClearContentDirect(CScoreObjectList* pRemoved, bool bHide)
{
    while (!m_chunks.empty()) {
        if (!RemoveChunk(m_chunks.front(), true, pRemoved))
            break;
    }
    SetRepeatLast(false);
    if (bHide)
        m_bVisible = false;
}

// A measure selected as a whole is emptied and hidden but stays in its staff; Delete is the call
// that removes it. Otherwise the selected parts are deleted one by one.
void CMeasure::DeleteSelected(CEditTransaction* pTransaction)
{
    if (m_bWholeSelected) {
        ClearContent(pTransaction, true);
        return;
    }
    // The time signature belongs to the bar column and not to this measure's chunk list, so the
    // walk below would not meet it.
    CTimeSignatureChunk* pTime = m_pSystem ? m_pSystem->GetTimeSignature() : nullptr;
    if (pTime && pTime->IsSelected())
        DeleteTimeSignatureUndoable(pTransaction, pTime);
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        // An earlier deletion may have taken this chunk along. HoldsChunk is asked before the
        // pointer is used for anything else.
        if (!HoldsChunk(pChunk))
            continue;
        // A vertical event is not deleted as a whole: it is asked to delete its selected voices,
        // so the unselected ones can stay.
        if (CVerticalEventChunk* pEvent = MeasureEditEventOf(pChunk))
            pEvent->DeleteSelectedVoices(pTransaction);
        else if (pChunk->IsSelected())
            pChunk->Delete(pTransaction);
    }
}

// Both ends of the range count: with nFrom 8192 and nTo 16384 chunks at exactly these positions go
// too. A tag of 0 matches all kinds. Without bForce, spanner ends and chunks with a spanner's
// anchor tag are spared; bOnlyAtStart narrows the match to position 0.
void CMeasure::DeleteChunksInRange(
    CEditTransaction* pTransaction, DWORD tag, int nFrom, int nTo, bool bForce, bool bOnlyAtStart)
{
    // The range is cut to the measure, so -5 to 40000 means 0 to 32768. A range whose start lies
    // past its end matches nothing.
    const int nLow = std::max(nFrom, 0);
    const int nHigh = std::min(nTo, kMeasureWidthUnits);
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        if (!HoldsChunk(pChunk) || (tag != 0 && pChunk->GetTag() != tag))
            continue;
        if (bOnlyAtStart && pChunk->GetPosition() != 0)
            continue;
        const int p = pChunk->GetPosition();
        if (p < nLow || p > nHigh)
            continue;
        if (bForce || (!pChunk->IsLongChunkEnd() && !pChunk->HasLongChunkTag()))
            pChunk->Delete(pTransaction);
    }
}

void CMeasure::DeleteChunksOfTag(CEditTransaction* pTransaction, DWORD tag, bool bForce)
{
    DeleteChunksInRange(pTransaction, tag, 0, kMeasureWidthUnits, bForce, false);
}

// There is no exemption for spanner ends as in DeleteChunksInRange: their tags must be in keptTags
// if they are to stay. An empty list therefore asks for the deletion of the whole content. The
// repeat state is dropped in any case.
void CMeasure::DeleteChunksExcept(CEditTransaction* pTransaction, const std::vector<DWORD>& keptTags)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        if (HoldsChunk(pChunk)
            && std::find(keptTags.begin(), keptTags.end(), pChunk->GetTag()) == keptTags.end())
            pChunk->Delete(pTransaction);
    }
    if (m_bRepeatLast)
        MakeRepeatLast(pTransaction, false);
}

void CMeasure::DeleteAllVerticalEvents(CEditTransaction* pTransaction)
{
    // By id: deleting an event can destroy other chunks of the measure (the segments of its ties),
    // so pointers taken before would dangle.
    std::vector<DWORD> ids;
    for (CMeasureChunk* pChunk : m_chunks)
        if (MeasureEditEventOf(pChunk))
            ids.push_back(pChunk->GetObjectId());
    // An id whose chunk went with an earlier event is no longer found and is passed over.
    for (const DWORD id : ids)
        if (auto* pChunk = dynamic_cast<CMeasureChunk*>(FindChunk(id)); pChunk && MeasureEditEventOf(pChunk))
            pChunk->Delete(pTransaction);
}

// The result tells whether a mark was found and asked to delete itself, not whether the deletion
// succeeded.
bool CMeasure::DeleteRubatoMarks(CEditTransaction* pTransaction)
{
    bool bFound = false;
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() == kMeasureEditRubatoTag && HoldsChunk(pChunk)) {
            pChunk->Delete(pTransaction);
            bFound = true;
        }
    }
    return bFound;
}

// Deletes one voice from each vertical event and then the events left without voices. An event
// that has other voices stays, and so does one that never had this voice.
void CMeasure::DeleteVoice(CEditTransaction* pTransaction, int nVoice)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        CVerticalEventChunk* pEvent = MeasureEditEventOf(pChunk);
        if (!pEvent || !HoldsChunk(pEvent))
            continue;
        if (CDurationChunk* pVoice = pEvent->GetVoice(nVoice))
            pVoice->Delete(pTransaction);
        // Tested whether or not the voice existed, so an event that had no voices beforehand goes
        // as well.
        if (!pEvent->HasVoices())
            pEvent->Delete(pTransaction);
    }
}

// Deletes chunks without content, after vertical events have dropped their empty voices. The walk
// runs on the live list and finds its place again after each deletion by means of the last anchor
// chunk it kept.
void CMeasure::RemoveEmptyChunks(CEditTransaction* pTransaction)
{
    static const DWORD kAnchorTags[] = { MakeZAVTag("temk"), MakeZAVTag("brth"), MakeZAVTag("clef"),
        MakeZAVTag("expr"), MakeZAVTag("guch"), MakeZAVTag("temp"), MakeZAVTag("text"), MakeZAVTag("vert") };
    const auto isAnchor = [](const CMeasureChunk* pChunk) {
        return std::find(std::begin(kAnchorTags), std::end(kAnchorTags), pChunk->GetTag())
            != std::end(kAnchorTags);
    };
    // Deleting may take neighbours with it: the walk goes on after the last kept anchor chunk.
    CMeasureChunk* pLastKept = nullptr;
    std::size_t i = 0;
    // Every deletion shortens the list, every other step advances: the walk ends.
    std::size_t nGuard = 4 * m_chunks.size() + 4;
    // The second condition caps the rounds: a list of 10 chunks gets at most 44. Chunks between
    // the last kept anchor and a deleted chunk are looked at again, so there can be more rounds
    // than chunks.
    while (i < m_chunks.size() && nGuard-- > 0) {
        CMeasureChunk* pChunk = m_chunks[i];
        // Empty voices go first, so that the content test below sees the event as it will remain.
        // HoldsChunk is asked again afterwards because the chunk may have gone in this step.
        if (CVerticalEventChunk* pEvent = MeasureEditEventOf(pChunk))
            pEvent->DeleteEmptyVoices(pTransaction);
        if (HoldsChunk(pChunk) && !pChunk->HasContent()) {
            pChunk->Delete(pTransaction);
            // Only a real deletion makes the walk look for its place again. A chunk that refused
            // falls through to the step that advances, so it is not tried again at once.
            if (!HoldsChunk(pChunk)) {
                // With the last kept anchor at index 2 the walk goes on at index 3. Without an
                // anchor, or when the anchor itself has gone, it starts again at 0. The anchor
                // pointer is only compared here, so a chunk that has disappeared does no harm to
                // the search.
                const auto it
                    = pLastKept ? std::find(m_chunks.begin(), m_chunks.end(), pLastKept) : m_chunks.end();
                i = it == m_chunks.end() ? 0 : std::size_t(it - m_chunks.begin()) + 1;
                continue;
            }
        }
        if (HoldsChunk(pChunk) && isAnchor(pChunk))
            pLastKept = pChunk;
        ++i;
    }
}

// Removes beams that join fewer than two members. The beams are reached through their segments in
// this measure, so a beam without a segment here is not considered.
void CMeasure::RemoveEmptySpanners(CEditTransaction* pTransaction)
{
    std::vector<CLongChunkData*> beams;
    for (CMeasureChunk* pChunk : m_chunks) {
        auto* pSegment
            = pChunk->GetTag() == kMeasureEditBeamSegmentTag ? dynamic_cast<CLongChunk*>(pChunk) : nullptr;
        CLongChunkData* pBeam = pSegment ? pSegment->GetData() : nullptr;
        // A beam can have several segments in the measure; listing it once keeps the loop below
        // from deleting it twice.
        if (pBeam && std::find(beams.begin(), beams.end(), pBeam) == beams.end())
            beams.push_back(pBeam);
    }
    // Deleting a beam takes its segments out of the list, so the beams are gathered first.
    for (CLongChunkData* pBeam : beams) {
        std::vector<CChunk*> members;
        pBeam->CollectMembers(members);
        const auto* pFirst = members.empty() ? nullptr : dynamic_cast<const CDurationChunk*>(members.front());
        // A beam with no members goes, and so does one whose single member is an ordinary note or
        // rest. A single grace member keeps its beam, as do two or more members of any kind.
        if (members.size() <= 1 && !(pFirst && pFirst->GraceKind() != 0))
            pBeam->Delete(pTransaction, 0);
    }
}

namespace {

// Walks the copied chunks from one end of the list up to the first vertical event and re-anchors
// every spanner end still in the measure that the list does not hold.
template <class TIterator>
void MeasureEditReanchorEnds(CMeasure& measure, TIterator begin, TIterator end,
    CEditTransaction* pTransaction, CScoreObjectList* pList)
{
    for (TIterator it = begin; it != end; ++it) {
        CMeasureChunk* pChunk = *it;
        // An end moved or deleted with an earlier one's spanner is passed over (compared, never
        // used).
        if (!measure.HoldsChunk(pChunk))
            continue;
        if (MeasureEditEventOf(pChunk))
            return;
        if (pList && std::find(pList->begin(), pList->end(), pChunk) != pList->end())
            continue;
        if (auto* pEnd = pChunk->IsLongChunkEnd() ? dynamic_cast<CLongChunkEnd*>(pChunk) : nullptr)
            measure.RepositionSpannerEnd(pTransaction, pEnd, pList);
    }
}

} // namespace

// Handles the spanner ends that stand before the measure's first vertical event. Re-anchoring can
// move ends out of the list, hence the copy.
void CMeasure::MoveLeadingSpannerEnds(CEditTransaction* pTransaction, CScoreObjectList* pList)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    MeasureEditReanchorEnds(*this, chunks.begin(), chunks.end(), pTransaction, pList);
}

// The same walk from the back, for the ends after the last vertical event, beginning with the one
// nearest the measure's end. A measure without vertical events has all its spanner ends visited by
// either method.
void CMeasure::MoveTrailingSpannerEnds(CEditTransaction* pTransaction, CScoreObjectList* pList)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    MeasureEditReanchorEnds(*this, chunks.rbegin(), chunks.rend(), pTransaction, pList);
}

// Divides the bar at x, given in the measure's coordinates: content from there on goes to pRight,
// and both halves are stretched to the full 0 to 32768. Returns false, with nothing changed, when
// pRight is null, the content has no width or x does not fall inside it. pRight must already
// exist.
bool CMeasure::Split(int x, CMeasure* pRight, CEditTransaction* pTransaction)
{
    const int nWidth = GetContentWidth();
    if (!pRight || nWidth <= 0)
        return false;
    // With a content start of 100, a width of 400 and x at 200, the split lies at 100 / 400 *
    // 32768 = 8192.
    const double dSplit = std::trunc(double(x - GetContentStart()) / nWidth * kMeasureWidthUnits);
    // Only a position strictly inside the content area divides the bar (e = 0 would divide by 0).
    if (!(dSplit > 0 && dSplit < kMeasureWidthUnits))
        return false;
    const int e = int(dSplit);
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        // A chunk exactly at the split goes to the right-hand measure, where it ends up at
        // position 0.
        if (pChunk->GetPosition() >= e)
            MeasureEditChangeMeasure(pTransaction, pChunk, pRight);
    }
    // Changing the measure has left the positions as they were, so comparing with e still tells
    // the two halves apart. Rescaling first would destroy that distinction.
    for (CMeasureChunk* pChunk : chunks) {
        if (MeasureEditKeepsPlace(pChunk))
            continue;
        const std::int64_t p = pChunk->GetPosition();
        // With e = 8192, a chunk at 4096 goes to 4096 * 32768 / 8192 = 16384 on the left. One at
        // 20480 goes to 12288 * 32768 / 24576 = 16384 on the right. The divisors cannot be 0,
        // since e lies strictly between 0 and 32768.
        const std::int64_t nNew
            = p < e ? p * kMeasureWidthUnits / e : (p - e) * kMeasureWidthUnits / (kMeasureWidthUnits - e);
        MeasureEditMoveChunk(pTransaction, pChunk, int(nNew));
    }
    // The copied list covers both halves, so events that went to pRight reattach their spanner
    // ends as well.
    MeasureEditReattachEvents(chunks, pTransaction);
    if (m_recogRect.IsSet() && m_pSystem && m_pSystem->GetWidth() > 0) {
        const CRect& r = m_recogRect.m_rect;
        // The recognised rectangle is cut at the same share of its width as x has of the bar
        // column's width. With a left edge of 1000, a width of 800, a column width of 400 and x at
        // 100, the cut is at 200 + 1000 = 1200. Both parts keep the same image.
        const int m = int(std::int64_t(x) * r.Width() / m_pSystem->GetWidth()) + r.left;
        const TRecogRect left(CRect(r.left, r.top, m, r.bottom), m_recogRect.m_nImage);
        const TRecogRect right(CRect(m, r.top, r.right, r.bottom), m_recogRect.m_nImage);
        SetRecogRect(pTransaction, left);
        pRight->SetRecogRect(pTransaction, right);
    }
    return true;
}

// Takes over the content of pOther, which follows this measure's content unless bKeepPositions
// leaves the positions alone. pOther is emptied of its chunks but not deleted. Merging a measure
// with itself or with null does nothing.
void CMeasure::MergeFrom(CMeasure* pOther, CEditTransaction* pTransaction, bool bKeepPositions)
{
    if (!pOther || pOther == this)
        return;
    if (!bKeepPositions) {
        const double dThis = m_pSystem ? m_pSystem->GetWidth() : 0;
        const double dOther = pOther->m_pSystem ? pOther->m_pSystem->GetWidth() : 0;
        // Each measure gets a share of the merged bar according to its column's width. Widths of
        // 300 and 100 give a = 24576, so this content fills 0 to 24576 and the other 24576 to
        // 32768. Two widths of 0 give a = 0 instead of a division by zero.
        const int a = dThis + dOther > 0 ? int(std::trunc(dThis / (dThis + dOther) * kMeasureWidthUnits)) : 0;
        // Both rescalings come before the chunks change measure. Afterwards the two contents would
        // share one list and could no longer be scaled separately.
        RescalePositions(this, 0, a, pTransaction);
        RescalePositions(pOther, a, kMeasureWidthUnits, pTransaction);
    }
    // The merged bar keeps the repeat state only if both measures had it, since otherwise one of
    // them brings content of its own.
    if (pTransaction)
        pTransaction->Execute(
            std::make_unique<COpMeasureMakeRepeatLast>(this, m_bRepeatLast && pOther->m_bRepeatLast));
    const std::vector<CMeasureChunk*> chunks = pOther->m_chunks;
    for (CMeasureChunk* pChunk : chunks)
        MeasureEditChangeMeasure(pTransaction, pChunk, this);
    TRecogRect merged;
    // Rectangles are joined only when they lie on the same image. Otherwise the
    // default-constructed rectangle replaces the one this measure had.
    if (m_recogRect.IsSet() && m_recogRect.m_nImage == pOther->m_recogRect.m_nImage) {
        merged = m_recogRect;
        merged.Union(pOther->m_recogRect);
    }
    SetRecogRect(pTransaction, merged);
}

// Maps positions from 0 to 32768 linearly onto nFrom to nTo. Onto 24576 to 32768, a chunk at 16384
// gets an offset of 8192 / 2 = 4096 and lands at 28672. Spanner ends that keep their place are
// left out and reattached by their events afterwards.
void CMeasure::RescalePositions(CMeasure* pMeasure, int nFrom, int nTo, CEditTransaction* pTransaction)
{
    if (!pMeasure)
        return;
    const std::vector<CMeasureChunk*> chunks = pMeasure->m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        if (MeasureEditKeepsPlace(pChunk))
            continue;
        const double dOffset
            = std::trunc(double(nTo - nFrom) * pChunk->GetPosition() / double(kMeasureWidthUnits));
        MeasureEditMoveChunk(pTransaction, pChunk, nFrom + int(dOffset));
    }
    MeasureEditReattachEvents(chunks, pTransaction);
}

// Moves directly, without a transaction, so nothing is recorded. The walk needs its own copy of
// the list: Attach takes each chunk out of the measure it was in, which shrinks m_chunks
// meanwhile.
void CMeasure::MoveAllChunksTo(CMeasure* pTarget)
{
    if (!pTarget || pTarget == this)
        return;
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks)
        pChunk->Attach(pTarget);
    m_chunks.clear();
}

// Tempo marks, tempo chunks and texts keep their position numbers in the target; the rest of the
// content stays here.
void CMeasure::MoveTextsAndTempos(CEditTransaction* pTransaction, CMeasure* pTarget)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        const DWORD tag = pChunk->GetTag();
        if (tag == kMeasureEditTempoMarkTag || tag == kMeasureEditTempoTag || tag == kMeasureEditTextTag)
            MeasureEditChangeMeasure(pTransaction, pChunk, pTarget);
    }
}

// Gives the target the key this measure writes and the clef at its start, and removes them here.
// What the target already has takes precedence: with a key of its own or a leading clef, the
// corresponding part is skipped and stays in this measure.
void CMeasure::HandOverKeyAndClef(CEditTransaction* pTransaction, CMeasure* pTarget)
{
    if (!pTransaction || !pTarget)
        return;
    if (IsFirstUserOfKeySignature() && !pTarget->IsFirstUserOfKeySignature()) {
        // The values are read out first, because the key chunk must not be used once it has been
        // deleted.
        const int nCount = m_pKeySignature->GetCount();
        const int nKind = m_pKeySignature->GetAccidentalKind();
        const bool bShow = m_pKeySignature->GetShowCourtesy();
        DeleteKeySignatureUndoable(pTransaction, m_pKeySignature);
        pTransaction->Execute(std::make_unique<COpKeySignatureIns>(pTarget, pTransaction->NewObjectId()));
        // The insertion can fail to give the target its own key. Without this test the change
        // would then alter a key shared with other measures, or meet a null pointer.
        if (pTarget->IsFirstUserOfKeySignature())
            pTransaction->Execute(
                std::make_unique<COpKeySignatureChg>(pTarget->GetKeySignature(), nCount, nKind, bShow));
    }
    // An inherited clef is not listed here, and one further into the bar does not belong to the
    // start; neither is handed over.
    CClefChunk* pOwn = m_pStartClef && HoldsChunk(m_pStartClef) && m_pStartClef->GetPosition() == 0
        ? m_pStartClef
        : nullptr;
    if (pOwn && !pTarget->GetLeadingClef()) {
        const int nKind = pOwn->GetKind();
        const bool bHidden = pOwn->IsHidden();
        pOwn->Delete(pTransaction);
        const DWORD id = pTransaction->NewObjectId();
        pTransaction->Execute(std::make_unique<COpClefIns>(pTarget, 0, id));
        // The operation creates the clef itself, so it is fetched by the id chosen beforehand.
        // When the insertion did not take place, nothing is found and the changes are skipped.
        if (auto* pClef = dynamic_cast<CClefChunk*>(pTarget->FindChunk(id))) {
            pClef->ChangeVisibility(pTransaction, bHidden);
            pTransaction->Execute(std::make_unique<COpClefChg>(pClef, nKind));
        }
    }
}

// Removes the measure from its staff. The key and clef that following measures depend on are
// passed to the next one first, then the content is cleared and finally the measure itself goes.
// Returns false without a transaction or when the recorded deletion is refused.
bool CMeasure::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction)
        return false;
    const bool bRecording = pTransaction->IsRecording();
    CMeasure* pNext = GetNext();
    if (IsFirstUserOfKeySignature()) {
        const int nCount = m_pKeySignature->GetCount();
        const int nKind = m_pKeySignature->GetAccidentalKind();
        const bool bShow = m_pKeySignature->GetShowCourtesy();
        DeleteKeySignatureUndoable(pTransaction, m_pKeySignature);
        // The key moves on only in a recording transaction, and not onto a next measure that
        // already writes one. In the last measure of a staff the key simply disappears.
        if (bRecording && pNext && !pNext->IsFirstUserOfKeySignature()) {
            pTransaction->Execute(std::make_unique<COpKeySignatureIns>(pNext, pTransaction->NewObjectId()));
            if (pNext->IsFirstUserOfKeySignature())
                pTransaction->Execute(
                    std::make_unique<COpKeySignatureChg>(pNext->GetKeySignature(), nCount, nKind, bShow));
        }
    }
    // This is a clef change within the bar that the next measure inherits. If the bar starts with
    // a treble clef and changes to bass at 16384, the next measure receives a bass clef at
    // position 0; otherwise it would lose its clef when the content is cleared below.
    if (m_pEndClef && m_pEndClef != m_pStartClef && pNext && pNext->GetStartClef() == m_pEndClef) {
        const int nKind = m_pEndClef->GetKind();
        const DWORD id = pTransaction->NewObjectId();
        pTransaction->Execute(std::make_unique<COpClefIns>(pNext, 0, id));
        if (auto* pClef = dynamic_cast<CClefChunk*>(pNext->FindChunk(id)))
            pTransaction->Execute(std::make_unique<COpClefChg>(pClef, nKind));
    }
    if (bRecording)
        SetRecogRect(pTransaction, m_recogRect);
    // This answer and the staff are taken while the measure is still whole. After the deletion
    // below only these local values are used, and no member of the measure is read again.
    const bool bHeldTrackName = HoldsTrackName();
    CStaff* pStaff = m_pStaff;
    ClearChunks(pTransaction, true);
    bool bDeleted = true;
    if (bRecording) {
        // The values written here are the ones the measure already has, so its layout does not
        // change; the steps just stand in the transaction ahead of the deletion.
        SetDistances(pTransaction, m_nSpaceAbove, m_nSpaceBelow, m_nLineDistance);
        SetParamUndoable(pTransaction, PARAM_3, int(m_param3));
        SetParamUndoable(pTransaction, PARAM_BOTTOM_LINE_STEP, m_nBottomLineStep);
        SetParamUndoable(pTransaction, PARAM_LINE_COUNT, m_nLineCount);
        bDeleted = pTransaction->Execute(std::make_unique<COpMeasureDel>(this));
    } else {
        // A transaction that does not record gets no deletion operation; the measure is detached
        // directly and the result stays true.
        DetachFromGrid(nullptr);
    }
    // Given to the staff's new first measure once this one is gone.
    if (bHeldTrackName && pStaff)
        pStaff->SyncTrackName(pTransaction);
    return bDeleted;
}

// Pastes this measure's content into pTarget, shifted by nOffset. The map learns which staff,
// chunks and measures the copies stand for, so that later parts of the paste can look them up.
void CMeasure::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
    const TPasteOptions* pOptions, int nOffset)
{
    // Whole bars in the offset are used up by stepping along the staff: 40000 means the next
    // measure with an offset of 7232. If the staff ends first, nothing is pasted.
    while (pTarget && nOffset >= kMeasureWidthUnits) {
        pTarget = pTarget->GetNext();
        nOffset -= kMeasureWidthUnits;
    }
    if (!pTarget || !pTransaction)
        return;
    // The first target found for a staff stays its association; later measures of the same staff
    // do not replace it.
    if (m_pStaff && pTarget->GetStaff() && !pasteMap.FindPastedObject(m_pStaff->GetObjectId()))
        pasteMap.AddPastedObject(m_pStaff->GetObjectId(), pTarget->GetStaff());
    pTarget->ChangeVisibility(pTransaction, m_bVisible);
    // With an offset the copy spreads over two measures and neither repeats as the source did, so
    // the repeat state is copied only when the bars coincide.
    if (nOffset == 0)
        pTransaction->Execute(std::make_unique<COpMeasureMakeRepeatLast>(pTarget, m_bRepeatLast));
    // The copy of the list keeps a paste into this same measure from running over the chunks it
    // has just added.
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks)
        pChunk->CopyTo(pTarget, pTransaction, pasteMap, pOptions, nOffset);
    // Settings go along when no options are given or when they are asked for outright; option 1
    // counts only together with BAR_PASTE.
    const bool bSettings = !pOptions || pOptions->IsSet(TPasteOptions::COPY_MEASURE_SETTINGS)
        || (pOptions->IsSet(1) && pOptions->IsSet(TPasteOptions::BAR_PASTE));
    if (bSettings) {
        CopyKeyInto(pTarget, pTransaction, pasteMap);
        MoveFirstClefToStart(pTarget, pTransaction);
        pTarget->SetDistances(pTransaction, m_nSpaceAbove, m_nSpaceBelow, m_nLineDistance);
        pTarget->SetParamUndoable(pTransaction, PARAM_3, int(m_param3));
    }
    // ReorderVoices walks on to the end of the staff. When the map defers the ordering, the target
    // is only noted, which spares that walk after each pasted measure.
    if (pasteMap.DefersVoiceOrder())
        pasteMap.NoteVoiceOrderFrom(pTarget);
    else
        ReorderVoices(pTarget, pTransaction, false, false);
    // The second value is the position in the source from which the entry applies. With an offset
    // of 8192, content from 0 lands in the target and content from 32768 - 8192 = 24576 on lands
    // in the following measure, hence the second entry.
    pasteMap.AddPastedMeasure(GetObjectId(), 0, pTarget);
    if (nOffset >= 1)
        if (CMeasure* pFollowing = pTarget->GetNext())
            pasteMap.AddPastedMeasure(GetObjectId(), kMeasureWidthUnits - nOffset, pFollowing);
}

// A key written by this measure is pasted as it is. Otherwise the target is left alone as soon as
// it or a measure before it has a key. Only when none has one is the first key found after the
// target pasted into it, so that the key also covers the target.
void CMeasure::CopyKeyInto(
    CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const
{
    const CKeySignatureChunk* pSource = nullptr;
    if (IsFirstUserOfKeySignature()) {
        pSource = m_pKeySignature;
    } else {
        for (const CMeasure* pBefore = pTarget; pBefore; pBefore = pBefore->GetPrev()) {
            if (pBefore->GetKeySignature())
                return;
        }
        for (const CMeasure* pAfter = pTarget->GetNext(); pAfter && !pSource; pAfter = pAfter->GetNext())
            pSource = pAfter->GetKeySignature();
    }
    // A target that writes a key of its own takes the pasted key's values as well.
    if (pSource)
        pSource->PasteCopy(pTarget, pTransaction, pasteMap);
}

// Applies only to the first measure of a staff, and only if it holds no clef at all. The nearest
// later clef is recreated at position 0 of the target and deleted where it stood, so the staff
// begins with a clef. Without a later clef nothing happens.
void CMeasure::MoveFirstClefToStart(CMeasure* pTarget, CEditTransaction* pTransaction)
{
    if (pTarget->GetPrev() || pTarget->HasChunkWithTag(CClefChunk::TAG))
        return;
    CClefChunk* pFound = nullptr;
    for (CMeasure* pAt = pTarget->GetNext(); pAt && !pFound; pAt = pAt->GetNext())
        pFound = dynamic_cast<CClefChunk*>(pAt->GetFirstChunk(CClefChunk::TAG));
    if (!pFound)
        return;
    const DWORD id = pTransaction->NewObjectId();
    pTransaction->Execute(std::make_unique<COpClefIns>(pTarget, 0, id));
    if (auto* pClef = dynamic_cast<CClefChunk*>(pTarget->FindChunk(id)))
        pTransaction->Execute(std::make_unique<COpClefChg>(pClef, pFound->GetKind()));
    // Last, because its kind is still read for the new clef just before.
    pFound->Delete(pTransaction);
}

namespace {

// Moves every value the fraction x toward the middle of their range; each changed value goes
// through the setter. True when one changed.
template <class TItem, class TGet, class TSet>
bool MeasureSmoothValues(const std::vector<TItem*>& items, double x, int nHighStart, int nLowStart, int nMin,
    int nMax, TGet get, TSet set)
{
    // The fraction must lie strictly between 0 and 1: 0 would change nothing and 1 would make all
    // values equal.
    if (!(x > 0 && x < 1) || items.empty())
        return false;
    // The callers pass the lowest allowed value as the high start and the highest as the low
    // start, so the first item replaces both and the range comes from the items alone.
    int nHigh = nHighStart;
    int nLow = nLowStart;
    for (TItem* pItem : items) {
        nHigh = std::max(nHigh, get(pItem));
        nLow = std::min(nLow, get(pItem));
    }
    // A single item, or items with equal values, leave no range to narrow.
    if (nLow >= nHigh)
        return false;
    const int nMiddle = (nHigh + nLow) / 2;
    bool bChanged = false;
    for (TItem* pItem : items) {
        const int v = get(pItem);
        // With values of 40 and 100 and x = 0.5 the middle is 70. The 40 becomes 40 + trunc(15.5)
        // = 55, and the 100 becomes 100 + trunc(-14.5) = 86. Adding 0.5 before cutting off makes
        // the steps upward and downward differ slightly.
        const int nNew = std::clamp(v + int(std::trunc((nMiddle - v) * x + 0.5)), nMin, nMax);
        // An unchanged value does not reach the setter, so it adds no step to the transaction and
        // does not count toward the result.
        if (nNew != v) {
            set(pItem, nNew);
            bChanged = true;
        }
    }
    return bChanged;
}

} // namespace

// Narrows the spread of the tempo marks within this measure alone; marks in other measures do not
// influence the middle. With fewer than two different tempos the result is false and nothing
// changes.
bool CMeasure::SmoothTempoMarks(CEditTransaction* pTransaction, double x)
{
    if (m_chunks.empty())
        return false;
    std::vector<ITempoMark*> marks;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == kMeasureEditTempoMarkTag)
            if (auto* pMark = dynamic_cast<ITempoMark*>(pChunk))
                marks.push_back(pMark);
    }
    return MeasureSmoothValues(
        marks, x, ITempoMark::MIN_TEMPO, ITempoMark::MAX_TEMPO, ITempoMark::MIN_TEMPO, ITempoMark::MAX_TEMPO,
        [](ITempoMark* pMark) { return pMark->GetTempo(); },
        [pTransaction](ITempoMark* pMark, int nTempo) { pMark->ChangeTempo(pTransaction, nTempo); });
}

// An event is measured by the average velocity of its playing notes, and the new value is passed
// to the event as a whole. Values stay within 0 to 127, the MIDI velocity range.
bool CMeasure::SmoothVelocities(CEditTransaction* pTransaction, double x)
{
    if (m_chunks.empty())
        return false;
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (CVerticalEventChunk* pEvent = MeasureEditEventOf(pChunk))
            events.push_back(pEvent);
    }
    return MeasureSmoothValues(
        events, x, 0, 127, 0, 127,
        [](CVerticalEventChunk* pEvent) { return pEvent->GetAveragePlayingVelocity(); },
        [pTransaction](
            CVerticalEventChunk* pEvent, int nVelocity) { pEvent->SetVelocity(pTransaction, nVelocity); });
}

// By default this orders the voices from pMeasure to the end of the staff and also touches the
// measure before it. With bGracesOnly or bNoNeighbours it stays within the one measure. Measures
// on a tablature staff are left as they are.
void CMeasure::ReorderVoices(
    CMeasure* pMeasure, CEditTransaction* pTransaction, bool bGracesOnly, bool bNoNeighbours)
{
    if (!pMeasure || pMeasure->IsOnTablature())
        return;
    // bNoNeighbours alone still orders main and grace events; only bGracesOnly leaves the main
    // events out.
    if (bGracesOnly || bNoNeighbours) {
        MeasureOrderEventVoices(*pMeasure, pTransaction, bGracesOnly);
        MeasureRetimeAfterReorder(*pMeasure);
        return;
    }
    // The walk over the rest of the staff runs as a loop: forwards every measure orders its main
    // and grace events; backwards each measure's predecessor orders its grace events again (they
    // lean on the events that follow them) before both re-time, as a recursion through the
    // following measures would unwind.
    std::vector<CMeasure*> chain;
    for (CMeasure* pAt = pMeasure; pAt; pAt = pAt->GetNext()) {
        chain.push_back(pAt);
        MeasureOrderEventVoices(*pAt, pTransaction, false);
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
        // At the first entry of the chain the predecessor is the measure before pMeasure, so its
        // graces are ordered too. For M2 and M3 with M1 in front, the way back orders the graces
        // of M2 and re-times M2 and M3, then orders the graces of M1 and re-times M1 and M2.
        if (CMeasure* pPrev = i > 0 ? chain[i - 1] : chain[0]->GetPrev()) {
            MeasureOrderEventVoices(*pPrev, pTransaction, true);
            MeasureRetimeAfterReorder(*pPrev);
        }
        MeasureRetimeAfterReorder(*chain[i]);
    }
}

} // namespace qm
