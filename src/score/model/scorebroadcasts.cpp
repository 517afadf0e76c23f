// The score's operations over every part: each hands its call to every part's system manager in
// part order, inside the one undo step the operation names.
#include "score/model/score.h"

#include "editing/edittransaction.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {

namespace {

// Fans score-wide edits out to the system managers of the parts in m_parts, which do the real
// work. ForEveryPartManager walks the parts; AnyPartManager builds on it to report whether a
// manager returned true, and ApplyTupletPattern adds up counts instead. The operations from
// RemoveTempoRubato to SetTrillProperties open a CEditGroup before the walk, so the group is alive
// while the parts are edited. Those from SetTupletData on open none and just pass the transaction
// along, or take none at all.
constexpr UINT kScoreEditTempoStep = 63503; // "Edit tempo"
// Shared by ResetVelocities and SmoothVelocities, so both edits carry the same step id.
constexpr UINT kScoreChangeVelocityStep = 44130; // "Change velocity"
constexpr UINT kScoreDynamicSymbolStep = 44109; // "Dynamic symbol properties"
constexpr UINT kScoreTempoPropertiesStep = 44111; // "Tempo properties"
constexpr UINT kScoreAccelerandoStep = 44108; // "Accelerando/descelerando properties"
// Used for crescendos and hairpins alike; a change here affects both operations.
constexpr UINT kScoreDynamicsStep = 44104; // "Dynamics properties"
constexpr UINT kScoreSlurStep = 44105; // "Slur properties"
constexpr UINT kScoreTrillStep = 44107; // "Trill properties"

// Calls apply once for each part that has a system manager, skipping null parts and parts without
// one.
template <class TApply> void ForEveryPartManager(const std::vector<CPart*>& parts, TApply apply)
{
    // The loop runs over a copy of the list, so a callback that adds or removes parts cannot
    // invalidate the iteration. The copy holds plain pointers and keeps no part alive: a callback
    // must not destroy a part that is still to be visited.
    for (CPart* pPart : std::vector<CPart*>(parts))
        if (CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr)
            apply(*pManager);
}

// The results of every part, combined with a logical or.
template <class TApply> bool AnyPartManager(const std::vector<CPart*>& parts, TApply apply)
{
    // Starting from false means a score with no parts, or with no managers, reports false.
    bool bAny = false;
    // The call stands left of the || on purpose. With the operands swapped, short-circuiting would
    // skip the remaining parts after the first true. Results of false, true, false thus still make
    // three calls and give true.
    ForEveryPartManager(parts, [&](CSystemManager& manager) { bAny = apply(manager) || bAny; });
    return bAny;
}

} // namespace

bool CScore::RemoveTempoRubato(CEditTransaction* pTransaction)
{
    // A named local, so the group lasts until the function returns and spans the edits of all
    // parts; an unnamed temporary would end on this same line.
    CEditGroup group(pTransaction, kScoreEditTempoStep);
    return AnyPartManager(
        m_parts, [&](CSystemManager& manager) { return manager.DeleteTempoRubatos(pTransaction); });
}

bool CScore::SmoothTempo(CEditTransaction* pTransaction, double dFactor)
{
    CEditGroup group(pTransaction, kScoreEditTempoStep);
    return AnyPartManager(
        m_parts, [&](CSystemManager& manager) { return manager.EvenOutTempoMarks(pTransaction, dFactor); });
}

bool CScore::ResetVelocities(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kScoreChangeVelocityStep);
    // Combines results on two levels: staves into one answer for the manager, then managers into
    // one for the score. Both put the call before the ||, so a staff that reports true does not
    // stop the later ones from being reset.
    return AnyPartManager(m_parts, [&](CSystemManager& manager) {
        bool bAny = false;
        for (CStaff* pStaff : manager.GetStaves())
            bAny = pStaff->ResetVelocities(pTransaction) || bAny;
        return bAny;
    });
}

bool CScore::SmoothVelocities(CEditTransaction* pTransaction, double dFactor)
{
    CEditGroup group(pTransaction, kScoreChangeVelocityStep);
    return AnyPartManager(
        m_parts, [&](CSystemManager& manager) { return manager.EvenOutVelocities(pTransaction, dFactor); });
}

void CScore::SetDynamicSymbolProperties(CEditTransaction* pTransaction, int nVolume, int nKind)
{
    CEditGroup group(pTransaction, kScoreDynamicSymbolStep);
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeDynamicMarks(pTransaction, nVolume, nKind); });
}

void CScore::SetTempoProperties(CEditTransaction* pTransaction, int nValue, int nKind)
{
    CEditGroup group(pTransaction, kScoreTempoPropertiesStep);
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeTempoSymbols(pTransaction, nValue, nKind); });
}

void CScore::SetAccelerandoProperties(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    CEditGroup group(pTransaction, kScoreAccelerandoStep);
    ForEveryPartManager(m_parts,
        [&](CSystemManager& manager) { manager.ChangeAccelerandos(pTransaction, nBegin, nEnd, nKind); });
}

void CScore::SetCrescendoProperties(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    // Same step id as SetHairpinProperties, though the managers are asked to change a different
    // kind of object.
    CEditGroup group(pTransaction, kScoreDynamicsStep);
    ForEveryPartManager(m_parts,
        [&](CSystemManager& manager) { manager.ChangeCrescendos(pTransaction, nBegin, nEnd, nKind); });
}

void CScore::SetHairpinProperties(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    CEditGroup group(pTransaction, kScoreDynamicsStep);
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeHairpins(pTransaction, nBegin, nEnd, nKind); });
}

void CScore::SetSlurProperties(CEditTransaction* pTransaction, int nPercent, int nOn)
{
    CEditGroup group(pTransaction, kScoreSlurStep);
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeSlurs(pTransaction, nPercent, nOn); });
}

void CScore::SetTrillProperties(CEditTransaction* pTransaction, int nValue)
{
    CEditGroup group(pTransaction, kScoreTrillStep);
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeTrills(pTransaction, nValue); });
}

void CScore::SetTupletData(
    CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText)
{
    // No CEditGroup is opened here, so nothing in this method joins the edits of several parts; a
    // caller that wants them together holds a group around the call.
    ForEveryPartManager(m_parts, [&](CSystemManager& manager) {
        manager.SetTupletTexts(pTransaction, nActualCount, nNormalCount, strText);
    });
}

void CScore::SetArpeggioProperty(CEditTransaction* pTransaction, int nValue)
{
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeArpeggios(pTransaction, nValue); });
}

void CScore::SetDurationParam(
    CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests)
{
    ForEveryPartManager(m_parts, [&](CSystemManager& manager) {
        manager.ChangeDurationParams(pTransaction, nIndex, nValue, bStems, bRests);
    });
}

bool CScore::RemoveEmptySpanners(CEditTransaction* pTransaction)
{
    // The result is true if at least one part's manager returned true, and every manager is still
    // asked.
    return AnyPartManager(m_parts,
        [&](CSystemManager& manager) { return manager.RemoveEmptySpannersInSelection(pTransaction); });
}

bool CScore::AlignChunkPositionsToSelection(CEditTransaction* pTransaction, DWORD tag)
{
    return AnyPartManager(m_parts,
        [&](CSystemManager& manager) { return manager.AlignChunkPositionsToSelection(pTransaction, tag); });
}

void CScore::DeleteSelection(CEditTransaction* pTransaction)
{
    // The managers receive no list of objects, so each must still hold its selection when
    // DeleteSelection runs; clearing comes second for that reason. Clearing happens for every
    // manager, whatever its deletion did.
    ForEveryPartManager(m_parts, [&](CSystemManager& manager) {
        manager.DeleteSelection(pTransaction);
        manager.ClearSelection();
    });
}

void CScore::DeleteEmptyOssiaStaves(CEditTransaction* pTransaction)
{
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.DeleteEmptyOssiaStaves(pTransaction); });
}

void CScore::UpdateLineSlots()
{
    // Takes no transaction, so the rebuild is not handed to an undo step here.
    ForEveryPartManager(m_parts, [](CSystemManager& manager) {
        for (CStaff* pStaff : manager.GetStaves())
            pStaff->RebuildLineSlots();
    });
}

void CScore::ChangeTexts(CEditTransaction* pTransaction, int nStyle)
{
    ForEveryPartManager(m_parts, [&](CSystemManager& manager) { manager.ChangeTexts(pTransaction, nStyle); });
}

void CScore::ChangeSelectedTexts(CEditTransaction* pTransaction, int nStyle)
{
    ForEveryPartManager(
        m_parts, [&](CSystemManager& manager) { manager.ChangeSelectedTexts(pTransaction, nStyle); });
}

int CScore::ApplyTupletPattern(CEditTransaction* pTransaction, const CString& strPattern, int nBeamCondition,
    int nActualCount, int nNormalCount, const CString& strText)
{
    // The total over all parts: managers returning 2, 0 and 3 give 5, and a score without parts
    // gives 0. Each manager gets the same complete pattern string.
    int nMade = 0;
    ForEveryPartManager(m_parts, [&](CSystemManager& manager) {
        nMade += manager.ApplyTupletPattern(
            pTransaction, strPattern, nBeamCondition, nActualCount, nNormalCount, strText);
    });
    return nMade;
}

void CScore::PushFullLengthToMidi()
{
    ForEveryPartManager(m_parts, [](CSystemManager& manager) { manager.PushFullLengthToMidi(); });
}

void CScore::ClearHighlights()
{
    ForEveryPartManager(m_parts, [](CSystemManager& manager) { manager.ClearHighlights(); });
}

} // namespace qm
