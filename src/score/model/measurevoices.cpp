// A measure's voice marks, the merging and splitting of its marked (selected) voices, and the
// moving of a spanner end that its chord no longer holds.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measurechunk.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/keysignaturechunk.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qm {

namespace {

// Spanner ends marked by voice with kinds bit 0x2 or 0x4, and tuplet ends with bit 0x2.
const std::array<DWORD, 8> kVoiceMarkedEndTags = { MakeZAVTag("al8["), MakeZAVTag("al8]"), MakeZAVTag("cre["),
    MakeZAVTag("cre]"), MakeZAVTag("dyn["), MakeZAVTag("dyn]"), MakeZAVTag("slu["), MakeZAVTag("slu]") };
const std::array<DWORD, 2> kTupletEndTags = { MakeZAVTag("tup["), MakeZAVTag("tup]") };

// True as soon as one filled voice slot is selected. Slots can be null, so each pointer is tested
// before use.
bool MeasureVoicesHasSelectedVoice(const CVerticalEventChunk& event)
{
    for (int k = 0; k < CVerticalEventChunk::VOICE_COUNT; ++k) {
        const CDurationChunk* pVoice = event.GetVoice(k);
        if (pVoice && pVoice->IsSelected())
            return true;
    }
    return false;
}

// A chunk that a spanner end may sit next to: not a clef, a spanner end or a spanner segment.
bool MeasureVoicesIsPlainChunk(const CMeasureChunk* pChunk)
{
    return pChunk->GetTag() != CClefChunk::TAG && !pChunk->IsLongChunkEnd() && !pChunk->IsSpannerSegment();
}

} // namespace

// The kinds bits choose what is touched: 0x1 the vertical events, 0x2 tuplet ends and the other
// listed spanner ends, 0x4 those other ends only. With kinds 0x4, for example, a slur end is
// tested against the voices while a tuplet end and the events are left alone.
void CMeasure::MarkVoices(const int* pVoices, int nCount, bool bClearOthers, DWORD kinds)
{
    for (CMeasureChunk* pChunk : m_chunks) {
        const DWORD tag = pChunk->GetTag();
        auto* pEnd = dynamic_cast<CLongChunkEnd*>(pChunk);
        if (std::find(kVoiceMarkedEndTags.begin(), kVoiceMarkedEndTags.end(), tag)
            != kVoiceMarkedEndTags.end()) {
            // The tag alone picks the branch, so an end that kinds rules out stays as it was and
            // does not fall through to the unconditional marking below.
            if (pEnd && (kinds & 0x6))
                pEnd->MarkIfVoice(pVoices, nCount);
        } else if (std::find(kTupletEndTags.begin(), kTupletEndTags.end(), tag) != kTupletEndTags.end()) {
            if (pEnd && (kinds & 0x2))
                pEnd->MarkIfVoice(pVoices, nCount);
        } else if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
            // bClearOthers reaches only the events; the ends above are given just the voices to
            // match.
            if (kinds & 0x1)
                pEvent->MarkVoices(pVoices, nCount, bClearOthers);
        } else {
            // What is left has no voice test here, so it is marked whatever pVoices and kinds say.
            pChunk->SetMarked(true);
        }
    }
    // The key signature is held apart from m_chunks, so the loop does not reach it.
    if (m_pKeySignature)
        m_pKeySignature->SetMarked(true);
}

void CMeasure::ClearHighlights()
{
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->Unhighlight();
    if (m_pKeySignature)
        m_pKeySignature->Unhighlight();
    HideSelection();
}

// Folds neighbouring events with selected voices into the earlier one. The index moves on only
// when a pair cannot merge, so a run collapses into its first event: with A, B and C selected, B
// goes into A, and if that empties B, C is then tried against A.
void CMeasure::MergeMarkedVoices(CEditTransaction* pTransaction)
{
    std::vector<CVerticalEventChunk*> events;
    CollectVerticalEvents(events);
    std::size_t i = 0;
    while (i + 1 < events.size()) {
        CVerticalEventChunk* pTarget = events[i];
        CVerticalEventChunk* pNext = events[i + 1];
        // A full target cannot take another voice, and both events need a selection. Otherwise the
        // next event becomes the target.
        if (!MeasureVoicesHasSelectedVoice(*pTarget)
            || pTarget->CountVoices(false) >= CVerticalEventChunk::VOICE_COUNT
            || !MeasureVoicesHasSelectedVoice(*pNext)) {
            ++i;
            continue;
        }
        // Each merge takes the selection off at least one voice of the next event, so this ends.
        pNext->MergeSelectedInto(pTransaction, pTarget);
        // An emptied event leaves the local list before it is deleted, so no later pass uses its
        // pointer. With i unchanged, the same target then meets the event that followed.
        if (!pNext->HasVoices()) {
            events.erase(events.begin() + std::ptrdiff_t(i + 1));
            pNext->Delete(pTransaction);
        }
    }
}

void CMeasure::SplitMarkedChords(CEditTransaction* pTransaction)
{
    // The events are gathered before anything is split, so the loop runs over a fixed list that
    // SpreadVoices cannot lengthen.
    std::vector<CVerticalEventChunk*> events;
    CollectVerticalEvents(events);
    for (CVerticalEventChunk* pEvent : events) {
        // An event with a single voice has nothing to split off.
        if (!MeasureVoicesHasSelectedVoice(*pEvent) || pEvent->CountVoices(false) <= 1)
            continue;
        pEvent->SpreadVoices(pTransaction);
        if (!pEvent->HasVoices())
            pEvent->Delete(pTransaction);
    }
}

// Puts a spanner end beside an event of this measure, or in the neighbouring measure if this one
// has no events. Where neither works, the whole spanner goes: both ends and their shared data.
void CMeasure::ReanchorSpannerEnd(
    CEditTransaction* pTransaction, CLongChunkEnd* pEnd, CScoreObjectList* pRemoved)
{
    // A null end, an end without data or an end that sits in another measure is left alone.
    CLongChunkData* pData = pEnd ? pEnd->GetPartner() : nullptr;
    if (!pData || pEnd->GetMeasure() != this)
        return;
    const bool bStart = pData->GetStartEnd() == pEnd;
    CLongChunkEnd* pPartner = bStart ? pData->GetEndEnd() : pData->GetStartEnd();
    std::vector<CVerticalEventChunk*> events;
    CollectVerticalEvents(events);

    bool bDelete = false;
    if (!events.empty()) {
        const CVerticalEventChunk* pEvent = bStart ? events.front() : events.back();
        // The ends would cross: the spanner has nothing left to span.
        if (pPartner) {
            // A start end goes to the first event, so it crosses if its partner lies before that
            // event; an end end is tested the other way round against the last. Equal order keys
            // do not count as crossing.
            const bool bCross = bStart ? pPartner->GetOrderKey() < pEvent->GetOrderKey()
                                       : pEvent->GetOrderKey() < pPartner->GetOrderKey();
            bDelete = bCross;
        }
        // One position outside the event: for an event at 100, a start end goes to 99 and an end
        // end to 101.
        if (!bDelete)
            pEnd->SetPosition(pTransaction, pEvent->GetPosition() + (bStart ? -1 : 1));
    } else {
        CMeasure* pOther = bStart ? GetNext() : GetPrev();
        // A start end moves forward and an end end moves back. If the partner is also in this
        // empty measure, moving one end past it would turn the spanner around, so it is deleted
        // instead.
        bDelete = !pOther || (pPartner && pPartner->GetMeasure() == this);
        if (!bDelete) {
            // Next to the first (last) plain chunk of the neighbour, else at its start (end).
            int nPosition = bStart ? 0 : 0x8000;
            const std::vector<CMeasureChunk*>& chunks = pOther->GetChunks();
            if (bStart) {
                const auto it = std::find_if(chunks.begin(), chunks.end(), MeasureVoicesIsPlainChunk);
                if (it != chunks.end())
                    nPosition = (*it)->GetPosition() - 1;
            } else {
                const auto it = std::find_if(chunks.rbegin(), chunks.rend(), MeasureVoicesIsPlainChunk);
                if (it != chunks.rend())
                    nPosition = (*it)->GetPosition() + 1;
            }
            pEnd->ChangeMeasure(pTransaction, pOther);
            pEnd->SetPosition(pTransaction, nPosition);
        }
    }
    if (!bDelete)
        return;

    // Filled before either removal path below runs, so the caller gets the same list from both.
    if (pRemoved) {
        pRemoved->push_back(pData);
        pRemoved->push_back(pEnd);
        if (pPartner)
            pRemoved->push_back(pPartner);
    }
    // While recording, the removal goes through the transaction as operations, first the ends and
    // then the data they share. The direct path below keeps that order.
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpLongChunkEndDel>(pEnd));
        if (pPartner)
            pTransaction->Execute(std::make_unique<COpLongChunkEndDel>(pPartner));
        pTransaction->Execute(std::make_unique<COpLongChunkDel>(pData));
        return;
    }
    RemoveChunk(pEnd, true, nullptr);
    // The partner may lie in a different measure, so it is removed through its own.
    if (pPartner && pPartner->GetMeasure())
        pPartner->GetMeasure()->RemoveChunk(pPartner, true, nullptr);
    DeleteLongChunkDirect(pData);
}

} // namespace qm
