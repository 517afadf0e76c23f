// Staff-wide broadcasts: one operation of every spanner or of every measure in bar order.
#include "score/model/staff.h"

#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/endedspanner.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"

namespace qm {

namespace {

constexpr UINT kStaffDynamicPropertiesGroup = 44109; // "Dynamic symbol properties"

// Passes over bars without a measure, so apply can take a reference. The count is read again on
// each round, as apply may be an edit.
template <class TApply> void ForEachStaffMeasure(const CStaff& staff, TApply apply)
{
    for (int nBar = 0; nBar < staff.GetMeasureCount(); ++nBar) {
        if (CMeasure* pMeasure = staff.GetMeasure(nBar))
            apply(*pMeasure);
    }
}

// Every measure runs the operation; true when any returned true.
template <class TApply> bool AnyStaffMeasure(const CStaff& staff, TApply apply)
{
    bool bAny = false;
    // The call has to stand left of the ||. With bAny first, the short circuit would leave out the
    // operation for the measures after the first one that returned true.
    ForEachStaffMeasure(staff, [&](CMeasure& measure) { bAny = apply(measure) || bAny; });
    return bAny;
}

// Every spanner of the data class runs the operation, on a copy of the list.
template <class TData, class TApply> void ForEachStaffSpannerOf(const CStaff& staff, TApply apply)
{
    // Walking a copy keeps the loop's iterators valid if apply leads to a change of the staff's
    // spanner list.
    for (CLongChunkData* pSpanner : std::vector<CLongChunkData*>(staff.GetSpanners())) {
        // Tag and cast both have to fit. The cast alone would also let through an object of a
        // class derived from TData that carries another tag.
        if (pSpanner && pSpanner->GetTag() == TData::TAG)
            if (auto* pData = dynamic_cast<TData*>(pSpanner))
                apply(*pData);
    }
}

// Crescendos and hairpins answer only to kinds 1 and 2.
template <class TData>
void ChangeRelativeDynamicsOfKind(
    const CStaff& staff, CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    if (nKind != CDynamicCommonChunkData::KIND_CRESCENDO
        && nKind != CDynamicCommonChunkData::KIND_DECRESCENDO)
        return;
    ForEachStaffSpannerOf<TData>(staff, [&](TData& data) {
        if (data.GetCreationValue() == nKind)
            data.ChangeBeginEnd(pTransaction, nBegin, nEnd);
    });
}

} // namespace

// Changes the accelerandos whose creation value is nKind. No kind is turned away beforehand, as it
// is for crescendos and hairpins; one that no spanner has simply changes nothing.
void CStaff::ChangeAccelerandos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    ForEachStaffSpannerOf<CAccelerandoChunkData>(*this, [&](CAccelerandoChunkData& data) {
        if (data.GetCreationValue() == nKind)
            data.ChangeBeginEnd(pTransaction, nBegin, nEnd);
    });
}

void CStaff::ChangeCrescendos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    ChangeRelativeDynamicsOfKind<CCrescendoChunkData>(*this, pTransaction, nBegin, nEnd, nKind);
}

void CStaff::ChangeHairpins(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    ChangeRelativeDynamicsOfKind<CHairpinChunkData>(*this, pTransaction, nBegin, nEnd, nKind);
}

// nOn is a flag passed as an int: 0 switches off, and any other value, 2 or -1 for example, counts
// as on.
void CStaff::ChangeSlurs(CEditTransaction* pTransaction, int nPercent, int nOn)
{
    ForEachStaffSpannerOf<CSlurChunkData>(
        *this, [&](CSlurChunkData& data) { data.ChangeExtendDuration(pTransaction, nPercent, nOn != 0); });
}

void CStaff::ChangeTrills(CEditTransaction* pTransaction, int nValue)
{
    ForEachStaffSpannerOf<CTrillChunkData>(
        *this, [&](CTrillChunkData& data) { data.ChangeValue(pTransaction, nValue); });
}

// Builds a counterpart of the source on this staff, in the measures that have the same system
// indices as the source's two ends. A source from system 3 to system 5 gets a twin from this
// staff's measure 3 to its measure 5, at the same positions. Returns null when an end has no
// measure or system, when this staff has no measure at one of the indices, or when the spanner
// cannot be created.
CLongChunkData* CStaff::MirrorHairpin(CEditTransaction* pTransaction, const CLongChunkData& source)
{
    const CLongChunkEnd* pStart = source.GetStartEnd();
    const CLongChunkEnd* pEnd = source.GetEndEnd();
    const CMeasure* pFrom = pStart ? pStart->GetMeasure() : nullptr;
    const CMeasure* pTo = pEnd ? pEnd->GetMeasure() : nullptr;
    // pFrom and pTo are null when their end is null, so this test also covers the later uses of
    // pStart and pEnd.
    if (!pFrom || !pTo || !pFrom->GetSystem() || !pTo->GetSystem())
        return nullptr;
    CMeasure* pTwinFrom = GetMeasure(pFrom->GetSystem()->GetIndex());
    CMeasure* pTwinTo = GetMeasure(pTo->GetSystem()->GetIndex());
    if (!pTwinFrom || !pTwinTo)
        return nullptr;
    // The tags are read from the source, so the twin's data and both its ends are of the same
    // types as the source's.
    TSpannerTags tags;
    tags.data = source.GetTag();
    tags.start = pStart->GetTag();
    tags.end = pEnd->GetTag();
    CLongChunkData* pTwin = CreateEndedSpanner(pTransaction, tags, source.GetCreationValue(), pTwinFrom,
        pStart->GetPosition(), pTwinTo, pEnd->GetPosition());
    if (!pTwin)
        return nullptr;
    // Creation takes the type, the creation value and the two anchor places. Voice, base pitch and
    // visibility have to be carried over afterwards, as edits in the same transaction.
    pTwin->ChangeVoice(pTransaction, source.GetVoice());
    pTwin->ChangeBasePitch(pTransaction, source.GetBasePitch());
    pTwin->ChangeVisibility(pTransaction, true);
    // Showing the twin leaves out an anchor that reports itself hidden, so such an end keeps its
    // state.
    for (CLongChunkEnd* pAnchor : { pTwin->GetStartEnd(), pTwin->GetEndEnd() })
        if (pAnchor && !pAnchor->IsHidden())
            pAnchor->ChangeVisibility(pTransaction, true);
    return pTwin;
}

// Copies a dynamic of this staff to the brace partner's measure with the same system index,
// keeping kind, position and pitch. Returns null when the dynamic lies in another staff, when its
// height does not suit the clef, or when there is no partner or no measure at that index.
CDynaSymbolChunk* CStaff::MirrorDynamic(CEditTransaction* pTransaction, const CDynaSymbolChunk& dynamic)
{
    // The middle line of a five-line staff, as a fine position.
    constexpr int kMiddleLineFine = 0x8800400;
    CMeasure* pMeasure = dynamic.GetMeasure();
    if (!pMeasure || pMeasure->GetStaff() != this || !pMeasure->GetSystem())
        return nullptr;
    const int nPitch = dynamic.GetPitch();
    const bool bBass = pMeasure->StartsWithBassFamilyClef();
    // The middle line itself counts as high: 0x8800400 passes, while 0x88003FF is low.
    const bool bHigh = (nPitch & ~0xFF) >= kMiddleLineFine;
    // A bar starting with a clef of the bass family needs a high dynamic, other bars a low one.
    // The two remaining pairings are not mirrored.
    if (bHigh != bBass)
        return nullptr;
    CStaff* pPartner = GetBracePartner(pMeasure);
    CMeasure* pTwin = pPartner ? pPartner->GetMeasure(pMeasure->GetSystem()->GetIndex()) : nullptr;
    if (!pTwin)
        return nullptr;
    CDynaSymbolChunk* pCopy
        = CDynaSymbolChunk::Insert(pTransaction, pTwin, dynamic.GetKind(), dynamic.GetPosition());
    if (pCopy) {
        pCopy->ChangePitch(pTransaction, nPitch);
        pCopy->ChangeVisibility(pTransaction, true);
    }
    return pCopy;
}

void CStaff::SetTupletTexts(
    CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText)
{
    // The counts select the tuplets and are passed back unchanged, so the text is the one value
    // that can differ afterwards.
    ForEachStaffSpannerOf<CTupletChunkData>(*this, [&](CTupletChunkData& data) {
        if (data.GetActualCount() == nActualCount && data.GetNormalCount() == nNormalCount)
            data.ChangeData(pTransaction, nActualCount, nNormalCount, strText);
    });
}

// Works on an unbroken run of bars. It starts at the bar holding the start of pTuplet and stops at
// the first bar with no "tup[" chunk. With such chunks in bars 4, 5 and 7 and pTuplet starting in
// bar 4, bars 4 and 5 are handled and bar 7 is not reached.
void CStaff::ShowTuplets(CEditTransaction* pTransaction, int nActualCount, int nNormalCount,
    const CLongChunkData* pTuplet, bool bHidden)
{
    const CMeasureChunk* pStart = pTuplet ? pTuplet->GetStart() : nullptr;
    // A null tuplet, one without a start, or a start whose measure is not found in this staff
    // gives a negative index, and nothing is changed.
    const int nFirst = pStart ? IndexOfMeasure(pStart->GetMeasure()) : -1;
    if (nFirst < 0)
        return;
    const DWORD tag = MakeZAVTag("tup[");
    for (int nBar = nFirst; nBar < GetMeasureCount(); ++nBar) {
        const CMeasure* pMeasure = GetMeasure(nBar);
        CMeasureChunk* pAnchor = pMeasure ? pMeasure->GetFirstChunk(tag) : nullptr;
        if (!pAnchor)
            break;
        // A bar continues the run by having a "tup[" chunk at all, even if its counts are
        // different. The counts, checked on the data object behind the anchor, decide which
        // tuplets are changed.
        for (; pAnchor; pAnchor = pMeasure->GetNextChunk(pAnchor, tag)) {
            const auto* pEnd = dynamic_cast<const CLongChunkEnd*>(pAnchor);
            auto* pData = pEnd ? dynamic_cast<CTupletChunkData*>(pEnd->GetPartner()) : nullptr;
            if (pData && pData->GetActualCount() == nActualCount && pData->GetNormalCount() == nNormalCount)
                pData->ChangeVisibility(pTransaction, bHidden);
        }
    }
}

void CStaff::RecalcTrillsAndTuplets()
{
    ForEachStaffSpannerOf<CTrillChunkData>(*this, [](CTrillChunkData& data) { data.FitToNote(); });
    ForEachStaffSpannerOf<CTupletChunkData>(*this, [](CTupletChunkData& data) { data.FitToBeams(); });
}

void CStaff::LayoutSpanners()
{
    // A copy is walked here and in RecreateSpanners, so the list itself may change while the
    // spanners are worked on.
    for (CLongChunkData* pSpanner : std::vector<CLongChunkData*>(m_spanners))
        pSpanner->LayoutSegments();
}

void CStaff::RecreateSpanners(CEditTransaction* pTransaction)
{
    for (CLongChunkData* pSpanner : std::vector<CLongChunkData*>(m_spanners))
        pSpanner->Recreate(pTransaction);
}

void CStaff::UnhighlightSpanners()
{
    // This loop and the one in UpdateSpannerMidi run over m_spanners itself. What they call must
    // not add or remove spanners of this staff, or the iterators become invalid.
    for (CLongChunkData* pSpanner : m_spanners)
        pSpanner->Unhighlight();
}

void CStaff::UpdateSpannerMidi()
{
    for (CLongChunkData* pSpanner : m_spanners)
        pSpanner->UpdateMidi();
}

void CStaff::ChangeDistancesAll(CEditTransaction* pTransaction, int nTop, int nBottom, int nLine)
{
    // The place in the array is the parameter number: 0 takes nTop, 1 nBottom and 2 nLine.
    const int values[] = { nTop, nBottom, nLine };
    ForEachStaffMeasure(*this, [&](CMeasure& measure) {
        for (int i = 0; i < 3; ++i) {
            // A parameter that already has the value is left alone, so a measure that needs no
            // change gets no edit.
            if (measure.GetParam(i) != values[i])
                measure.SetParamUndoable(pTransaction, i, values[i]);
        }
    });
}

void CStaff::SetArpeggioProperty(CEditTransaction* pTransaction, int nValue)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.SetArpeggioProperty(pTransaction, nValue); });
}

void CStaff::SetDynamicSymbolVolume(CEditTransaction* pTransaction, int nVolume, int nKind)
{
    // The group is open for the whole walk, so the changes of all the measures are gathered under
    // one name.
    CEditGroup group(pTransaction, kStaffDynamicPropertiesGroup);
    ForEachStaffMeasure(
        *this, [&](CMeasure& measure) { measure.SetDynamicsVolume(pTransaction, nVolume, nKind); });
}

void CStaff::SetTempoValue(CEditTransaction* pTransaction, int nValue, int nKind)
{
    ForEachStaffMeasure(
        *this, [&](CMeasure& measure) { measure.ChangeTempoOfKind(pTransaction, nValue, nKind); });
}

void CStaff::SetDurationParam(
    CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests)
{
    ForEachStaffMeasure(*this,
        [&](CMeasure& measure) { measure.SetStemParameter(pTransaction, nIndex, nValue, bStems, bRests); });
}

bool CStaff::RemoveTempoRubato(CEditTransaction* pTransaction)
{
    return AnyStaffMeasure(*this, [&](CMeasure& measure) { return measure.DeleteRubatoMarks(pTransaction); });
}

bool CStaff::ResetVelocities(CEditTransaction* pTransaction)
{
    return AnyStaffMeasure(*this, [&](CMeasure& measure) { return measure.ResetVelocities(pTransaction); });
}

bool CStaff::SmoothTempo(CEditTransaction* pTransaction, double dFactor)
{
    // The factor has to lie strictly between 0 and 1: 0.5 goes through, 0.0 and 1.0 return false.
    // Written as a negated test it turns away NaN too, for which both comparisons are false.
    if (!(dFactor > 0.0 && dFactor < 1.0))
        return false;
    return AnyStaffMeasure(
        *this, [&](CMeasure& measure) { return measure.SmoothTempoMarks(pTransaction, dFactor); });
}

bool CStaff::SmoothVelocities(CEditTransaction* pTransaction, double dFactor)
{
    // The factor goes to the measures as it comes; there is no range check here as in SmoothTempo.
    return AnyStaffMeasure(
        *this, [&](CMeasure& measure) { return measure.SmoothVelocities(pTransaction, dFactor); });
}

void CStaff::ShareGrandStaffPedals()
{
    ForEachStaffMeasure(*this, [](CMeasure& measure) { measure.RelinkPedals(); });
}

void CStaff::ClearSelectedArticulations(CEditTransaction* pTransaction)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.ClearSelectedArticulations(pTransaction); });
}

void CStaff::ToggleSelectedStemParam5(CEditTransaction* pTransaction)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.ToggleStemParameter5(pTransaction); });
}

void CStaff::ChangeSelectedArticulation(CEditTransaction* pTransaction, int nType, bool bAbove)
{
    ForEachStaffMeasure(
        *this, [&](CMeasure& measure) { measure.ChangeSelectedStems(pTransaction, nType, bAbove); });
}

void CStaff::ShiftSelectedPitch(CEditTransaction* pTransaction, int nSteps, int nStaffShift)
{
    ForEachStaffMeasure(
        *this, [&](CMeasure& measure) { measure.ShiftSelectedVoices(pTransaction, nSteps, nStaffShift); });
}

void CStaff::SetMatchingNotesParam4(CEditTransaction* pTransaction, const CNoteChunk* pModel, int nValue)
{
    ForEachStaffMeasure(
        *this, [&](CMeasure& measure) { measure.ApplyToNotesOfStems(pTransaction, pModel, nValue); });
}

void CStaff::SetSelectedNotesParam4(CEditTransaction* pTransaction, int nValue)
{
    ForEachStaffMeasure(
        *this, [&](CMeasure& measure) { measure.ApplyToNotesOfSelectedStems(pTransaction, nValue); });
}

void CStaff::CheckStemNotes(CEditTransaction* pTransaction)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.RefreshStems(pTransaction); });
}

void CStaff::RebuildLineSlots()
{
    ForEachStaffMeasure(*this, [](CMeasure& measure) { measure.RearrangeVoices(); });
}

void CStaff::SwapSelectedVoiceLayers(CEditTransaction* pTransaction)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.SwapVoiceLayers(pTransaction); });
}

void CStaff::SpreadSelectedVoices(CEditTransaction* pTransaction)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.SpreadSelectedEvents(pTransaction); });
    // Reordering comes once, after the last measure has been spread, and is given the first
    // measure. Done inside the walk, it would meet measures not yet spread. MergeSelectedEvents
    // keeps the same order.
    if (CMeasure* pFirst = GetMeasure(0))
        CMeasure::ReorderVoices(pFirst, pTransaction, false, false);
}

void CStaff::MergeSelectedEvents(CEditTransaction* pTransaction)
{
    ForEachStaffMeasure(*this, [&](CMeasure& measure) { measure.MergeSelectedEvents(pTransaction); });
    if (CMeasure* pFirst = GetMeasure(0))
        CMeasure::ReorderVoices(pFirst, pTransaction, false, false);
}

// Both ends are included. A null pFirst means from the first bar, a null pLast up to the last one.
// A measure whose index is negative ends the call, as does an empty staff with a null pLast, where
// nLast becomes -1. If pFirst comes after pLast the loop does not run.
void CStaff::ClearVoiceInRange(
    CEditTransaction* pTransaction, const CMeasure* pFirst, const CMeasure* pLast, int nVoice)
{
    const int nFirst = pFirst ? IndexOfMeasure(pFirst) : 0;
    const int nLast = pLast ? IndexOfMeasure(pLast) : GetMeasureCount() - 1;
    if (nFirst < 0 || nLast < 0)
        return;
    for (int nBar = nFirst; nBar <= nLast; ++nBar) {
        if (CMeasure* pMeasure = GetMeasure(nBar))
            pMeasure->DeleteVoice(pTransaction, nVoice);
    }
}

void CStaff::AlignChunkPositions(CEditTransaction* pTransaction, DWORD tag, bool bSelectedOnly, int nValue)
{
    ForEachStaffMeasure(*this,
        [&](CMeasure& measure) { measure.ChangePitchOfTag(pTransaction, tag, bSelectedOnly, nValue); });
}

void CStaff::RecalcTimes()
{
    ForEachStaffMeasure(*this, [](CMeasure& measure) { measure.RecalcTimes(); });
}

void CStaff::FillVoiceSummaries(std::vector<std::vector<std::unique_ptr<CVoicesStruct>>>& summaries) const
{
    summaries.clear();
    // One entry for each bar, made before the walk. A bar without a measure keeps an empty entry,
    // so the index in summaries remains the bar number.
    summaries.resize(std::size_t(GetMeasureCount()));
    for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
        if (const CMeasure* pMeasure = GetMeasure(nBar))
            pMeasure->CollectVoicesInfo(summaries[std::size_t(nBar)]);
    }
}

// Works inwards from both ends of the staff, up to and including the first bar with vertical
// events. With six bars of which 0, 1 and 5 are empty, the leading ends are moved in bars 0, 1 and
// 2 and the trailing ends in bars 5 and 4. In a staff without events both walks cover all its
// measures.
void CStaff::RepositionEdgeSpannerEnds(CEditTransaction* pTransaction, CScoreObjectList* pExcluded)
{
    const int nCount = GetMeasureCount();
    for (int nBar = 0; nBar < nCount; ++nBar) {
        CMeasure* pMeasure = GetMeasure(nBar);
        if (!pMeasure)
            continue;
        // Moving comes before counting, so the bar that stops the walk has had its own ends moved
        // as well.
        pMeasure->MoveLeadingSpannerEnds(pTransaction, pExcluded);
        if (pMeasure->CountVerticalEvents() > 0)
            break;
    }
    for (int nBar = nCount - 1; nBar >= 0; --nBar) {
        CMeasure* pMeasure = GetMeasure(nBar);
        if (!pMeasure)
            continue;
        pMeasure->MoveTrailingSpannerEnds(pTransaction, pExcluded);
        if (pMeasure->CountVerticalEvents() > 0)
            break;
    }
}

} // namespace qm
