// The system manager's bulk operations: part-wide walks over the staves and bar columns.
#include "score/model/systemmanager.h"

#include "framework/progress/progressinterface.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <algorithm>
#include <climits>

namespace qm {

namespace {

// The walk runs over a copy of the pointer list, so an operation may add staves to the manager's
// list or take some out without disturbing the loop. Staves added meanwhile are not visited. A
// staff taken out meanwhile is still visited if its turn has not come, so an operation must not
// destroy a staff other than its own.
template <class TApply> void ForEachManagedStaff(const std::vector<CStaff*>& staves, TApply apply)
{
    for (CStaff* pStaff : std::vector<CStaff*>(staves))
        apply(*pStaff);
}

// The progress, when there is one, divides its current step into one step per staff.
template <class TApply>
void ForEachManagedStaffStepped(
    const std::vector<CStaff*>& staves, CProgressInterface* pProgress, TApply apply)
{
    // The step count is read just before the walk copies the same list, so it agrees with the
    // number of StepBy calls. The progress may be null, and then the staves are walked without any
    // reporting.
    if (pProgress)
        pProgress->BeginSteps(int(staves.size()));
    ForEachManagedStaff(staves, [&](CStaff& staff) {
        apply(staff);
        if (pProgress)
            pProgress->StepBy(1);
    });
    if (pProgress)
        pProgress->EndSteps();
}

// True when at least one staff answered true; a part without staves gives false.
template <class TApply> bool AnyManagedStaff(const std::vector<CStaff*>& staves, TApply apply)
{
    bool bAny = false;
    // The call stands to the left of the || on purpose: with the operands swapped, the first true
    // answer would short-circuit the rest and the staves after it would no longer be processed.
    ForEachManagedStaff(staves, [&](CStaff& staff) { bAny = apply(staff) || bAny; });
    return bAny;
}

// The copy serves the same end as in the staff walk: a column may remove itself from the manager's
// list while the loop is running.
template <class TApply> void ForEachManagedColumn(const std::vector<CSystem*>& systems, TApply apply)
{
    for (CSystem* pSystem : std::vector<CSystem*>(systems))
        apply(*pSystem);
}

// Columns first to last (-1: the first, the last column), clamped to the part.
template <class TApply>
void ForEachColumnInRange(const std::vector<CSystem*>& systems, int nFirst, int nLast, TApply apply)
{
    // With 5 columns, -1 and -1 give 0 to 4, and 3 and 9 give 3 to 4, while 7 and 9 give 7 to 4,
    // which visits nothing. An empty part makes the last index -1, so the loop does not start.
    // Unlike the walks above, this one reads the live list against a count taken once, so the
    // operation must not remove columns.
    const int nCount = int(systems.size());
    const int nFrom = std::max(nFirst, 0);
    const int nTo = nLast < 0 ? nCount - 1 : std::min(nLast, nCount - 1);
    for (int nIndex = nFrom; nIndex <= nTo; ++nIndex)
        apply(*systems[std::size_t(nIndex)]);
}

} // namespace

bool CSystemManager::RemoveEmptySpannersInSelection(CEditTransaction* pTransaction)
{
    bool bAny = false;
    // As in AnyManagedStaff, the column's call comes before the ||, so columns after the first
    // success are still worked on.
    ForEachManagedColumn(
        m_systems, [&](CSystem& system) { bAny = system.RemoveEmptySpanners(pTransaction) || bAny; });
    return bAny;
}

void CSystemManager::CopyFirstVisibleLayout(CEditTransaction* pTransaction)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.CopyFirstVisibleLayout(pTransaction); });
}

// The progress may be null. When it is given, a part of 6 staves splits the caller's current step
// into 6, one finished after each staff, whatever the staff had to merge.
void CSystemManager::MergeEqualKeySignatures(CEditTransaction* pTransaction, CProgressInterface* pProgress)
{
    ForEachManagedStaffStepped(
        m_staves, pProgress, [&](CStaff& staff) { staff.MergeEqualKeySignatures(pTransaction); });
}

void CSystemManager::RemoveRedundantClefs(CEditTransaction* pTransaction, CProgressInterface* pProgress)
{
    ForEachManagedStaffStepped(
        m_staves, pProgress, [&](CStaff& staff) { staff.RemoveRedundantClefs(pTransaction); });
}

// The table is indexed by the old template and holds the new one. With the table 1, 0, 2 the
// templates 0 and 1 change places, 2 stays as it is and 7 lies outside and stays too. Each staff
// is mapped once from its own old value, so such an exchange does not undo itself, and an entry
// equal to its index records no change.
void CSystemManager::ApplyInstrumentTemplates(CEditTransaction* pTransaction, const std::vector<int>& table)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) {
        const int nTemplate = staff.GetInstrumentTemplate();
        // Template indexes come from files: only those inside the table are mapped.
        if (nTemplate >= 0 && nTemplate < int(table.size()) && table[std::size_t(nTemplate)] != nTemplate)
            staff.SetInstrumentTemplate(pTransaction, table[std::size_t(nTemplate)]);
    });
}

void CSystemManager::GetVoiceUsage(VoiceUsage& usage) const
{
    // Clearing first makes the slots of rows the part does not have read as unused, whatever the
    // caller's array held before. Staves from VOICE_USAGE_STAVES on are not reported at all.
    usage.fill(0);
    const int nStaves = std::min(GetStaffCount(), VOICE_USAGE_STAVES);
    for (int nRow = 0; nRow < nStaves; ++nRow) {
        // Four slots belong to a staff: voice 1 of row 2 is slot 4 * 2 + 1 = 9. ClearVoices reads
        // the same layout, so both must change together, and VOICE_COUNT may not exceed 4 or
        // neighbouring staves would share slots.
        for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice)
            usage[std::size_t(4 * nRow + nVoice)]
                = m_staves[std::size_t(nRow)]->HasVoiceInUse(nVoice) ? 1 : 0;
    }
}

// A zero slot means that the voice is to be emptied. A table filled by GetVoiceUsage can therefore
// be handed back with further slots set to zero, and the voices still marked 1 are left alone.
// Rows past VOICE_USAGE_STAVES have no slot and are not touched.
void CSystemManager::ClearVoices(CEditTransaction* pTransaction, const VoiceUsage& usage)
{
    const int nStaves = std::min(GetStaffCount(), VOICE_USAGE_STAVES);
    for (int nRow = 0; nRow < nStaves; ++nRow) {
        for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice) {
            if (usage[std::size_t(4 * nRow + nVoice)] == 0)
                m_staves[std::size_t(nRow)]->ClearVoiceInRange(pTransaction, nullptr, nullptr, nVoice);
        }
    }
}

int CSystemManager::GetMinChunkPosition(DWORD tag, bool bSelectedOnly) const
{
    // INT_MAX is the neutral start of the minimum and also what a part without staves returns.
    // Both align methods below read it as "nothing found", so it must stay distinct from real
    // positions.
    int nLowest = INT_MAX;
    for (const CStaff* pStaff : m_staves)
        nLowest = std::min(nLowest, pStaff->GetMinChunkPosition(tag, bSelectedOnly));
    return nLowest;
}

bool CSystemManager::AlignChunkPositions(CEditTransaction* pTransaction, DWORD tag, bool bSelectedOnly)
{
    // The lowest position is taken over all staves before any staff is changed. Lowest positions
    // of 40, 25 and 60 on three staves make 25 the common target, which aligning staff by staff in
    // a single pass could not know yet.
    const int nLowest = GetMinChunkPosition(tag, bSelectedOnly);
    if (nLowest == INT_MAX)
        return false;
    ForEachManagedStaff(m_staves,
        [&](CStaff& staff) { staff.AlignChunkPositions(pTransaction, tag, bSelectedOnly, nLowest); });
    // True says that a chunk to align to was found, not that something moved: chunks already
    // standing at the lowest position give true as well.
    return true;
}

// The selection supplies the target alone: the minimum is taken with the selected-only flag set,
// but the staves are then aligned with it off, so unselected chunks of the tag are included.
// AlignChunkPositions uses one flag for both steps.
bool CSystemManager::AlignChunkPositionsToSelection(CEditTransaction* pTransaction, DWORD tag)
{
    const int nLowest = GetMinChunkPosition(tag, true);
    if (nLowest == INT_MAX)
        return false;
    ForEachManagedStaff(
        m_staves, [&](CStaff& staff) { staff.AlignChunkPositions(pTransaction, tag, false, nLowest); });
    return true;
}

void CSystemManager::RemoveEmptyChunksAndSpanners(CEditTransaction* pTransaction)
{
    // The columns go first. Removing chunks can leave spanners dangling, and the staff pass after
    // it picks those up; in the opposite order they would stay behind.
    ForEachManagedColumn(m_systems, [&](CSystem& system) { system.RemoveEmptyChunks(pTransaction); });
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.DeleteDanglingSpanners(pTransaction); });
}

void CSystemManager::ClearSelection()
{
    ForEachManagedColumn(m_systems, [](CSystem& system) { system.DeselectAll(); });
}

void CSystemManager::ClearHighlights()
{
    // Highlights are cleared in two places, through the columns and through the spanners of the
    // staves, so both walks are needed.
    ForEachManagedColumn(m_systems, [](CSystem& system) { system.ClearHighlights(); });
    ForEachManagedStaff(m_staves, [](CStaff& staff) { staff.UnhighlightSpanners(); });
}

void CSystemManager::ResendKeySignatures(CEditTransaction* pTransaction)
{
    ForEachManagedColumn(m_systems, [&](CSystem& system) { system.ResendKeySignatures(pTransaction); });
}

void CSystemManager::ResendTimeSignatures(CEditTransaction* pTransaction)
{
    ForEachManagedColumn(m_systems, [&](CSystem& system) { system.ResendTimeSignature(pTransaction); });
}

void CSystemManager::MergeVoiceEvents(CEditTransaction* pTransaction)
{
    // The count covers the whole part, while the work is done staff by staff. One selected event
    // on each of two staves makes 2 and so takes the merging branch, although neither staff has a
    // second event of its own to offer.
    int nSelected = 0;
    for (const CSystem* pSystem : m_systems)
        nSelected += pSystem->CountSelectedEvents();
    if (nSelected == 0)
        return;
    // A single event has no partner to merge with, so its selected voices are spread instead.
    if (nSelected == 1)
        ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.SpreadSelectedVoices(pTransaction); });
    else
        ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.MergeSelectedEvents(pTransaction); });
}

void CSystemManager::ResetClefs(CEditTransaction* pTransaction, bool bForce)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.ResetClefs(pTransaction, bForce); });
}

void CSystemManager::ResetKeySignatures(CEditTransaction* pTransaction)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.ResetKeySignatures(pTransaction); });
}

void CSystemManager::UnifyKeySignatures(CEditTransaction* pTransaction)
{
    // Going by column lets one call see all staves of a bar together, whereas ResetKeySignatures
    // goes by staff and follows one staff through its bars.
    ForEachManagedColumn(m_systems, [&](CSystem& system) { system.UnifyKeySignatures(pTransaction); });
}

void CSystemManager::RecreateSpanners(CEditTransaction* pTransaction)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.RecreateSpanners(pTransaction); });
}

int CSystemManager::ApplyTupletPattern(CEditTransaction* pTransaction, const CString& strPattern,
    int nBeamCondition, int nActualCount, int nNormalCount, const CString& strText)
{
    // The result is the sum of what the staves return, so 0 means that the pattern made nothing on
    // any of them.
    int nMade = 0;
    ForEachManagedStaff(m_staves, [&](CStaff& staff) {
        nMade += staff.ApplyTupletPattern(
            pTransaction, strPattern, nBeamCondition, nActualCount, nNormalCount, strText);
    });
    return nMade;
}

void CSystemManager::ToggleBeamSelected(CEditTransaction* pTransaction)
{
    // The toggle is decided for each staff on its own: with a mixed selection one staff can lose
    // its beams while another gains some. Staves without selected stems of either kind are
    // skipped, cleanup included.
    ForEachManagedStaff(m_staves, [&](CStaff& staff) {
        if (!staff.HasSelection(CStemChunk::TAG) && !staff.HasSelection(CTabulatureStemChunk::TAG))
            return;
        // Unbeaming is tried first and its answer decides the direction: beams are made only where
        // it returned false. Beaming then runs voice by voice, main notes before grace notes, so
        // one call handles one voice and one kind.
        if (!staff.UnbeamSelectedStems(pTransaction)) {
            for (const bool bGrace : { false, true })
                for (int nVoice = 0; nVoice < CVerticalEventChunk::VOICE_COUNT; ++nVoice)
                    staff.BeamSelectedStems(pTransaction, nVoice, bGrace);
        }
        // The cleanup runs in both directions. Short beams are undone before the spanners are
        // rebuilt, and the deletion comes last so that it also catches what these two steps leave
        // behind.
        staff.UnbeamShortBeams(pTransaction);
        staff.RebuildSpanners(pTransaction);
        // Beams emptied above would otherwise stay in the file.
        staff.DeleteDanglingSpanners(pTransaction);
    });
}

void CSystemManager::UpdateAllSpannerAnchors()
{
    ForEachManagedStaff(m_staves, [](CStaff& staff) { staff.UpdateLongChunks(); });
}

void CSystemManager::UpdatePedals()
{
    ForEachManagedStaff(m_staves, [](CStaff& staff) { staff.ShareGrandStaffPedals(); });
}

void CSystemManager::PushFullLengthToMidi()
{
    ForEachManagedColumn(m_systems, [](CSystem& system) { system.PushFullLengthToMidi(); });
}

void CSystemManager::ChangeTexts(CEditTransaction* pTransaction, int nStyle)
{
    ForEachManagedColumn(m_systems, [&](CSystem& system) { system.UpdateTexts(pTransaction, nStyle); });
}

void CSystemManager::ChangeSelectedTexts(CEditTransaction* pTransaction, int nStyle)
{
    ForEachManagedColumn(
        m_systems, [&](CSystem& system) { system.UpdateSelectedTexts(pTransaction, nStyle); });
}

void CSystemManager::CollectSelection(CSelectionSet& selection) const
{
    // The set is not emptied here, so the caller decides what it holds before the first column
    // adds to it.
    for (const CSystem* pSystem : m_systems)
        pSystem->CollectSelected(selection);
}

void CSystemManager::ChangeArpeggios(CEditTransaction* pTransaction, int nValue)
{
    // Neither the value nor the selection is checked at this level; both are left to the staff.
    // The same goes for the other property setters below, which pass their arguments on unchanged.
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.SetArpeggioProperty(pTransaction, nValue); });
}

void CSystemManager::ChangeDynamicMarks(CEditTransaction* pTransaction, int nValue, int nKind)
{
    ForEachManagedStaff(
        m_staves, [&](CStaff& staff) { staff.SetDynamicSymbolVolume(pTransaction, nValue, nKind); });
}

void CSystemManager::ChangeAccelerandos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    ForEachManagedStaff(
        m_staves, [&](CStaff& staff) { staff.ChangeAccelerandos(pTransaction, nBegin, nEnd, nKind); });
}

void CSystemManager::ChangeCrescendos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    ForEachManagedStaff(
        m_staves, [&](CStaff& staff) { staff.ChangeCrescendos(pTransaction, nBegin, nEnd, nKind); });
}

void CSystemManager::ChangeHairpins(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    ForEachManagedStaff(
        m_staves, [&](CStaff& staff) { staff.ChangeHairpins(pTransaction, nBegin, nEnd, nKind); });
}

void CSystemManager::ChangeSlurs(CEditTransaction* pTransaction, int nPercent, int nOn)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.ChangeSlurs(pTransaction, nPercent, nOn); });
}

void CSystemManager::ChangeTrills(CEditTransaction* pTransaction, int nValue)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.ChangeTrills(pTransaction, nValue); });
}

void CSystemManager::SetTupletTexts(
    CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText)
{
    ForEachManagedStaff(m_staves,
        [&](CStaff& staff) { staff.SetTupletTexts(pTransaction, nActualCount, nNormalCount, strText); });
}

void CSystemManager::ChangeTempoSymbols(CEditTransaction* pTransaction, int nValue, int nKind)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.SetTempoValue(pTransaction, nValue, nKind); });
}

void CSystemManager::ChangeDurationParams(
    CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests)
{
    ForEachManagedStaff(m_staves,
        [&](CStaff& staff) { staff.SetDurationParam(pTransaction, nIndex, nValue, bStems, bRests); });
}

bool CSystemManager::DeleteTempoRubatos(CEditTransaction* pTransaction)
{
    // All staves are processed even after one has answered true, and the result tells the caller
    // whether any did. The two smoothing methods below work the same way.
    return AnyManagedStaff(m_staves, [&](CStaff& staff) { return staff.RemoveTempoRubato(pTransaction); });
}

bool CSystemManager::EvenOutTempoMarks(CEditTransaction* pTransaction, double dFactor)
{
    return AnyManagedStaff(m_staves, [&](CStaff& staff) { return staff.SmoothTempo(pTransaction, dFactor); });
}

bool CSystemManager::EvenOutVelocities(CEditTransaction* pTransaction, double dFactor)
{
    return AnyManagedStaff(
        m_staves, [&](CStaff& staff) { return staff.SmoothVelocities(pTransaction, dFactor); });
}

void CSystemManager::CollectRange(CSelectionSet& selection, int nFirst, int nLast, int nRow) const
{
    // The column indexes are clamped by the helper, but nRow is passed on to the columns as it
    // came.
    ForEachColumnInRange(
        m_systems, nFirst, nLast, [&](CSystem& system) { system.CollectMeasures(selection, nRow); });
}

void CSystemManager::CollectMeasuresInRange(
    std::vector<CMeasure*>& measures, int nFirst, int nLast, int nRow) const
{
    ForEachColumnInRange(
        m_systems, nFirst, nLast, [&](CSystem& system) { system.CollectMeasureList(measures, nRow); });
}

void CSystemManager::DeleteSelection(CEditTransaction* pTransaction)
{
    // The copy is needed because deleting a column takes it out of m_systems while the loop is
    // running.
    for (CSystem* pSystem : std::vector<CSystem*>(m_systems)) {
        pSystem->DeleteSelection(pTransaction);
        if (!pSystem->AllHidden())
            continue;
        // The count is read anew for each column. When all of 3 columns end up hidden, the first
        // two are deleted, and at the third the count is 1, so the part is cleared instead and
        // keeps one column. Without this test the part could lose its last column.
        if (GetSystemCount() < 2) {
            ClearPart(pTransaction);
            return;
        }
        pSystem->Delete(pTransaction);
    }
    // The first column may be a different one now than before the loop, so it is looked up again.
    // Rows without a measure are skipped.
    if (CSystem* pFirst = GetSystem(0)) {
        for (int nRow = 0; nRow < pFirst->GetMeasureCount(); ++nRow) {
            if (CMeasure* pMeasure = pFirst->GetMeasure(nRow))
                pMeasure->ReorderVoicesHere(pTransaction);
        }
    }
}

// Brings the part down to one staff and one column. Spanners and formats are cleared while all
// staves and columns are still there; then staves and columns are taken from the end, so the first
// of each is the one that stays.
void CSystemManager::ClearPart(CEditTransaction* pTransaction)
{
    ForEachManagedStaff(m_staves, [&](CStaff& staff) { staff.DeleteSpanners(pTransaction); });
    ForEachManagedColumn(m_systems, [&](CSystem& system) { system.ClearFormat(pTransaction); });
    // With a transaction the deletions are recorded steps that undo brings back; without one the
    // caller keeps no history, and the staves and columns go at once.
    while (GetStaffCount() > 1) {
        const int nBefore = GetStaffCount();
        if (pTransaction)
            m_staves.back()->Delete(pTransaction);
        else
            RemoveStaff(m_staves.back());
        // A deletion that did not shrink the list would be tried on the same last staff forever,
        // so the loop gives up instead.
        if (GetStaffCount() == nBefore)
            break;
    }
    while (GetSystemCount() > 1) {
        CSystem* pLast = GetLastSystem();
        // Here the returned value takes the place of the count comparison: a refused removal ends
        // the loop and the remaining columns stay.
        if (!(pTransaction ? pLast->Delete(pTransaction) : pLast->Remove(true, nullptr)))
            break;
    }
    // The column that stays may still carry the whole-bar selection marks from before the
    // clearing, so they are taken off.
    if (CSystem* pFirst = GetSystem(0))
        pFirst->ClearWholeSelected();
}

void CSystemManager::DeleteEmptyOssiaStaves(CEditTransaction* pTransaction)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        // The order of the test matters: the visibility update is a call with effects of its own
        // and must not run on staves that are not ossias. A false answer leads to deletion, and
        // the copied list allows that during the walk.
        if (pStaff->IsOssia() && !pStaff->UpdateOssiaVisibility(pTransaction))
            pStaff->Delete(pTransaction);
    }
}

void CSystemManager::MergeAdjacentOssiaStaves()
{
    // The condition adds 1 to the index instead of subtracting 1 from the unsigned size, which
    // would wrap around for an empty list.
    for (std::size_t nIndex = 0; nIndex + 1 < m_staves.size(); ++nIndex) {
        // Content moves down step by step. In a run of three ossia staves the first passes its
        // content to the second and the second then hands both on to the third, so the run's
        // content gathers in its last staff; walking backwards would not carry it that far.
        if (m_staves[nIndex]->IsOssia() && m_staves[nIndex + 1]->IsOssia())
            m_staves[nIndex]->MoveContentTo(*m_staves[nIndex + 1]);
    }
}

} // namespace qm
