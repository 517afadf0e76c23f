// Copying a staff or a bar column into another part: target columns and staves are made where
// missing, every change on the target side goes through the transaction.
#include "score/model/staff.h"
#include "score/model/system.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/progress/progressinterface.h"
#include "score/model/columntimesbatch.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

// Upper end of the range that CSystem::CopyInto clears in a target measure, counted from 0.
constexpr int kCopyMeasureEnd = 32768;

// The source column's width and its parameters 0, 3, 1 and 2.
void CopyColumnFormat(const CSystem& source, CSystem& target, CEditTransaction* pTransaction)
{
    target.Resize(pTransaction, source.GetWidth());
    for (int nIndex : { 0, 3, 1, 2 })
        target.ChangeParam(pTransaction, nIndex, source.GetParam(nIndex));
}

// The column at the index of the target part, inserted (taking the source's format) when missing.
CSystem* CopyTargetColumn(CSystemManager& target, int nIndex, const CSystem& source,
    CEditTransaction* pTransaction, bool bBeforeBarline)
{
    // A column that is already there keeps its own format; only an inserted one takes over the
    // source's.
    if (CSystem* pColumn = target.GetSystem(nIndex))
        return pColumn;
    CSystem* pColumn = target.InsertSystemUndoable(pTransaction, nIndex, bBeforeBarline);
    if (pColumn)
        CopyColumnFormat(source, *pColumn, pTransaction);
    return pColumn;
}

void CopyBarline(CBarlineChunk* pSource, CBarlineChunk* pTarget, CEditTransaction* pTransaction)
{
    // Either barline may be missing. The last test keeps a column copied onto itself from pasting
    // a barline into itself.
    if (pSource && pTarget && pSource != pTarget)
        pSource->PasteCopy(pTarget, pTransaction);
}

// Without a transaction a copy changes the target directly: a transaction that records nothing,
// drawing its new ids from the target score, so that every later step needs no null checks.
template <class TCopy> void CopyDirectly(CSystemManager* pTarget, TCopy copy)
{
    CScore* pScore = pTarget ? pTarget->GetScore() : nullptr;
    // With no score there is no id counter to draw from, so the copy is not run and the caller's
    // result stays null.
    if (!pScore)
        return;
    CEditTransaction direct(nullptr, pScore->GetIdCounter());
    direct.SetScoreRootOverride(pScore);
    // The copy calls its own method again with this transaction, which is not null, so the second
    // call takes the normal path and does not come back here.
    copy(direct);
}

} // namespace

// Copies this column to the one at *pBarIndex and moves that index on by one, so a caller can
// paste column after column with one counter. Measures find their staff by instrument template,
// not by row. The result is the target column, or null with the index unchanged if there is none.
CSystem* CSystem::CopyInto(CSystemManager* pTarget, int* pBarIndex, CEditTransaction* pTransaction,
    TPasteOptions* pOptions, CPasteAssociationsMap* pPasteMap)
{
    if (!pTarget || !pBarIndex)
        return nullptr;
    if (!pTransaction) {
        CSystem* pColumn = nullptr;
        CopyDirectly(pTarget, [&](CEditTransaction& direct) {
            pColumn = CopyInto(pTarget, pBarIndex, &direct, pOptions, pPasteMap);
        });
        return pColumn;
    }
    CEditGroup group(pTransaction, 0);
    // Without options: whole columns and the identity template map.
    TPasteOptions defaults;
    TPasteOptions& options = pOptions ? *pOptions : defaults;
    CPasteAssociationsMap localMap;
    CPasteAssociationsMap& pasteMap = pPasteMap ? *pPasteMap : localMap;
    // Counts, for each template, how many staves of this column have been placed. It starts from
    // zero for every column, so that the first staff with a template again meets the first
    // matching target staff.
    options.templateUses.fill(0);

    CSystem* pColumn = nullptr;
    // Inserting makes a new column even where one exists at the index. Only the width is set here,
    // as the parameters follow at the end.
    if (options.bInsertNewBars) {
        pColumn = pTarget->InsertSystemUndoable(pTransaction, *pBarIndex, options.bBeforeBarline);
        if (pColumn)
            pColumn->Resize(pTransaction, GetWidth());
    } else {
        pColumn = CopyTargetColumn(*pTarget, *pBarIndex, *this, pTransaction, options.bBeforeBarline);
    }
    if (!pColumn)
        return nullptr;
    ++*pBarIndex;

    // Walks a copy of the list, since inserting staves below can alter the measures of this column
    // when it belongs to the target part.
    for (CMeasure* pSource : std::vector<CMeasure*>(m_measures)) {
        if (!pSource || !(pSource->IsVisible() || options.bWholeColumns || options.bIncludeHiddenMeasures))
            continue;
        const CStaff* pSourceStaff = pSource->GetStaff();
        if (!pSourceStaff)
            continue;
        const int nTemplate = options.MapTemplate(pSourceStaff->GetInstrumentTemplate());
        const bool bCounted = nTemplate >= 0 && nTemplate < TPasteOptions::TEMPLATE_COUNT;
        int& nUses = options.templateUses[std::size_t(bCounted ? nTemplate : 0)];
        CMeasure* pMeasure = nullptr;
        int nSeen = 0;
        for (int nRow = 0; nRow < pColumn->GetMeasureCount() && !pMeasure; ++nRow) {
            CStaff* pStaff = pTarget->GetStaff(nRow);
            // The n-th source staff with a template goes to the n-th target staff with it. For two
            // source staves of template 5 and target rows of 5, 7 and 5, the first goes to row 0
            // and the second to row 2. The order of the tests matters: nSeen must advance only on
            // a matching staff.
            if (pStaff && pStaff->GetInstrumentTemplate() == nTemplate && nSeen++ == nUses)
                pMeasure = pColumn->GetMeasure(nRow);
        }
        if (!pMeasure) {
            // No target staff is left for this template, so one is added at the bottom with the
            // source's template, names and group flags. Later columns then find it by its
            // template.
            CStaff* pNew
                = pTarget->InsertStaffUndoable(pTransaction, CStaff::KIND_MAIN, pTarget->GetStaffCount());
            if (!pNew)
                continue;
            pNew->SetInstrumentTemplate(pTransaction, nTemplate);
            pNew->ChangeNames(pTransaction, pSourceStaff->GetName(), pSourceStaff->GetShortName());
            pNew->SetGroupFlags(pTransaction, pSourceStaff->GetGroupFlags());
            // The row is asked for only now, because the new staff gets its place in the column
            // through the insertion.
            pMeasure = pColumn->GetMeasure(pNew->GetRowIndex());
        }
        // Counted even if no measure turned up, so that the next source staff with this template
        // moves on to the next target staff.
        if (bCounted)
            ++nUses;
        if (!pMeasure)
            continue;
        // Has to come before the copy, or it would remove what was just pasted.
        if (options.bClearTargetMeasures)
            pMeasure->DeleteChunksInRange(pTransaction, 0, 0, kCopyMeasureEnd, false, false);
        // Hands on the caller's own pointer, not the local defaults, so the measure is told when
        // no options were given.
        pSource->CopyTo(pMeasure, pTransaction, pasteMap, pOptions, 0);
    }

    if (options.bWholeColumns || (options.bInsertNewBars && options.bIncludeTimeSignatures)) {
        if (HasOwnTimeSignature()) {
            CopyTimeSignatureUndoable(*pTransaction, *m_pTimeSignature, *pColumn);
        } else if (!pColumn->GetTimeSignature()) {
            // The pasted region must not start without a time signature: the first later one moves
            // here.
            for (int i = pColumn->GetIndex() + 1; i < pTarget->GetSystemCount(); ++i) {
                CSystem* pLater = pTarget->GetSystem(i);
                if (!pLater->HasOwnTimeSignature())
                    continue;
                CTimeSignatureChunk* pLaterTime = pLater->GetTimeSignature();
                CopyTimeSignatureUndoable(*pTransaction, *pLaterTime, *pColumn);
                // Deleted only after it has been copied, as the copy reads from this chunk. The
                // search then stops, so later time signatures stay where they are.
                DeleteTimeSignatureUndoable(pTransaction, pLaterTime);
                break;
            }
        }
    }

    // Parameters 0 and 3 come from the source in every mode. Parameters 1 and 2 do so only for
    // whole columns.
    for (int nIndex : { 0, 3 })
        pColumn->ChangeParam(pTransaction, nIndex, GetParam(nIndex));
    if (options.bWholeColumns) {
        for (int nIndex : { 1, 2 })
            pColumn->ChangeParam(pTransaction, nIndex, GetParam(nIndex));
    } else {
        // A partial paste takes parameters 1 and 2 from the column that follows in the target, or
        // from the one before when it was pasted at the end. With no neighbour at all they stay as
        // they are.
        const CSystem* pNeighbour = pColumn->GetNext();
        if (!pNeighbour)
            pNeighbour = pColumn->GetPreviousBar();
        for (int nIndex : { 1, 2 }) {
            if (pNeighbour)
                pColumn->ChangeParam(pTransaction, nIndex, pNeighbour->GetParam(nIndex));
        }
        CopyBarline(m_pStartBarline, pColumn->GetStartBarline(), pTransaction);
        if (!options.bBeforeBarline)
            CopyBarline(m_pEndBarline, pColumn->GetEndBarline(), pTransaction);
    }
    // Only a count that differs is set: setting a multi-measure rest empties its measures, and
    // these were just pasted.
    if (pColumn->GetMultiRestCount() != m_nMultiRestCount)
        pColumn->SetMultiRest(pTransaction, m_nMultiRestCount);
    return pColumn;
}

// Copies bar i of this staff to column nFirst + i of the target, then the spanners and voices.
// With bPropertiesOnly the measures, group flags, template and names are left out, for a caller
// whose columns have already brought them.
void CStaff::CopyInto(CStaff* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
    const TPasteOptions* pOptions, CProgressInterface* pProgress, int nFirstBar, int nSpannerOffset,
    bool bPropertiesOnly)
{
    CSystemManager* pManager = pTarget ? pTarget->GetSystemManager() : nullptr;
    const CMeasure* pFirstSource = GetMeasure(0);
    const CSystem* pFirstColumn = pFirstSource ? pFirstSource->GetSystem() : nullptr;
    if (!pManager || !pFirstColumn)
        return;
    if (!pTransaction) {
        CopyDirectly(pManager, [&](CEditTransaction& direct) {
            CopyInto(
                pTarget, &direct, pPasteMap, pOptions, pProgress, nFirstBar, nSpannerOffset, bPropertiesOnly);
        });
        return;
    }
    CEditGroup group(pTransaction, 0);
    CPasteAssociationsMap localMap;
    CPasteAssociationsMap& pasteMap = pPasteMap ? *pPasteMap : localMap;
    // A bar index outside the target part continues it: a column inserted at a negative index, or
    // beyond the last column, would leave the copy without a place in the bar order.
    const int nFirst = std::clamp(nFirstBar, 0, pManager->GetSystemCount());
    CSystem* pStartColumn = CopyTargetColumn(*pManager, nFirst, *pFirstColumn, pTransaction, false);
    if (!pStartColumn)
        return;
    if (!bPropertiesOnly) {
        // The loop below copies end barlines only, so the start barline of the first bar is
        // handled here.
        CopyBarline(pFirstColumn->GetStartBarline(), pStartColumn->GetStartBarline(), pTransaction);
        // Existing columns change their format only when both options are set.
        const bool bOverwriteFormat = pOptions && pOptions->bWholeColumns && pOptions->bCopyBarFormat;
        if (pProgress)
            pProgress->BeginSteps(GetMeasureCount());
        for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
            if (pProgress)
                pProgress->StepBy(1);
            CMeasure* pSource = GetMeasure(nBar);
            const CSystem* pSourceColumn = pSource ? pSource->GetSystem() : nullptr;
            if (!pSourceColumn)
                continue;
            const int a = nFirst + nBar;
            CSystem* pColumn = pManager->GetSystem(a);
            // Columns past the end of the target are added one by one as the loop reaches them,
            // each with the format of its source bar.
            if (!pColumn)
                pColumn = CopyTargetColumn(*pManager, a, *pSourceColumn, pTransaction, false);
            else if (bOverwriteFormat)
                CopyColumnFormat(*pSourceColumn, *pColumn, pTransaction);
            if (!pColumn)
                continue;
            // The row of the target staff picks the measure, so the copy goes into this one staff
            // and leaves the column's other measures alone.
            if (CMeasure* pMeasure = pColumn->GetMeasure(pTarget->GetRowIndex()))
                pSource->CopyTo(pMeasure, pTransaction, pasteMap, pOptions, 0);
            if (pSourceColumn->HasOwnTimeSignature())
                CopyTimeSignatureUndoable(*pTransaction, *pSourceColumn->GetTimeSignature(), *pColumn);
            // Parameter 0 follows the source even where the rest of an existing column's format is
            // kept.
            pColumn->ChangeParam(pTransaction, 0, pSourceColumn->GetParam(0));
            CopyBarline(pSourceColumn->GetEndBarline(), pColumn->GetEndBarline(), pTransaction);
        }
        // Closes BeginSteps. The loop skips bars with continue and never returns, so this is
        // reached in every case.
        if (pProgress)
            pProgress->EndSteps();
    }
    // Comes after the measures, when the bars that the spanners are placed against have been made.
    PasteCopy(pTarget, pTransaction, &pasteMap, nFirst, nSpannerOffset);
    // All four voices: one whose instrument is not made yet has the stored settings its instrument
    // will be made from, so copying those is copying its MIDI settings.
    std::array<TStaffVoice, VOICE_COUNT> voices;
    for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice)
        voices[std::size_t(nVoice)] = GetLiveVoice(nVoice);
    // While recording, all four voices go into a single operation and are undone together.
    // Otherwise they are set one by one.
    if (pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpStaffVoices>(pTarget, voices));
    else
        for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice)
            pTarget->SetVoice(nVoice, voices[std::size_t(nVoice)]);
    if (!bPropertiesOnly) {
        pTarget->SetGroupFlags(pTransaction, m_groupFlags);
        pTarget->SetInstrumentTemplate(pTransaction, m_nTemplate);
        // An ossia staff passes on its name but an empty short name.
        pTarget->ChangeNames(pTransaction, GetName(), IsOssia() ? CString() : GetShortName());
    }
    // Lets later steps find the copy by the source staff's id, as PasteBars and
    // CSystemManager::CopyInto do.
    pasteMap.AddPastedObject(GetObjectId(), pTarget);
}

void CStaff::PasteCopy(CStaff* pDestination, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
    int nMeasureIndex, int nOffset)
{
    if (!pDestination)
        return;
    // Pasting into this very staff adds to the list walked.
    for (CLongChunkData* pSpanner : std::vector<CLongChunkData*>(m_spanners))
        pSpanner->CopyTo(pDestination, pTransaction, pPasteMap, nMeasureIndex, nOffset);
}

// Pastes all columns of this part in order, then the spanners of the staves that have a
// counterpart in the paste map. On return, templateUses holds 1 for each template that some column
// used and 0 for the others.
void CSystemManager::PasteBars(CSystemManager* pDestination, int nBar, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, TPasteOptions& options)
{
    if (!pDestination || !pTransaction)
        return;
    // Each column counts the destination staves it matched to each voice afresh: what any column
    // used is gathered here.
    std::array<bool, TPasteOptions::TEMPLATE_COUNT> used {};
    const int nFirstBar = std::clamp(nBar, 0, pDestination->GetSystemCount());
    // Moves on with every pasted column, while nFirstBar keeps the start that the spanners need
    // afterwards.
    int nAt = nFirstBar;
    // Voice ordering is put off while columns are pasted and done once after the last of them.
    pasteMap.SetDeferVoiceOrder(true);
    CColumnTimesBatch timing(pDestination);
    // A copy of the list, because pasting into this same part inserts into m_systems while the
    // loop runs.
    for (CSystem* pColumn : std::vector<CSystem*>(m_systems)) {
        pColumn->CopyInto(pDestination, &nAt, pTransaction, &options, &pasteMap);
        timing.Flush();
        // Has to be read right after each column, since the next CopyInto sets the counts back to
        // zero.
        for (std::size_t i = 0; i < used.size(); ++i)
            used[i] = used[i] || options.templateUses[i] != 0;
    }
    pasteMap.OrderDeferredVoices(pTransaction);
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        // A staff without an entry in the map is passed over, and its spanners are not copied.
        if (auto* pTarget = dynamic_cast<CStaff*>(pasteMap.FindPastedObject(pStaff->GetObjectId())))
            pStaff->PasteCopy(pTarget, pTransaction, &pasteMap, nFirstBar, 0);
    }
    for (std::size_t i = 0; i < used.size(); ++i)
        options.templateUses[i] = used[i] ? 1 : 0;
}

// Copies the whole part in two passes, first the columns and then, staff by staff, what the
// columns do not carry. Both passes share one paste map, through which the second finds the staves
// used by the first. Copying a part into itself is refused, as is a call without a transaction.
void CSystemManager::CopyInto(CSystemManager* pTarget, CPasteAssociationsMap* pPasteMap,
    CEditTransaction* pTransaction, TPasteOptions* pOptions, int nFirstBar)
{
    if (!pTarget || pTarget == this || !pTransaction || m_systems.empty())
        return;
    CEditGroup group(pTransaction, 0);
    TPasteOptions defaults;
    TPasteOptions& options = pOptions ? *pOptions : defaults;
    CPasteAssociationsMap localMap;
    CPasteAssociationsMap& pasteMap = pPasteMap ? *pPasteMap : localMap;
    const int nFirst = std::clamp(nFirstBar, 0, pTarget->GetSystemCount());
    int nAt = nFirst;
    // Walks a copy: copying into this very part's neighbour must not shift the walk.
    const std::vector<CSystem*> columns = m_systems;
    // The first copy is kept apart from the rest because the clef repair needs both ends of the
    // pasted stretch. With a single column, both ends are the same.
    CSystem* pFirstCopy = columns.front()->CopyInto(pTarget, &nAt, pTransaction, &options, &pasteMap);
    CSystem* pLastCopy = pFirstCopy;
    for (std::size_t i = 1; i < columns.size(); ++i)
        pLastCopy = columns[i]->CopyInto(pTarget, &nAt, pTransaction, &options, &pasteMap);
    if (options.bRepairClefsAtSeams && pFirstCopy && pLastCopy)
        pTarget->RepairClefsAtSeams(pTransaction, pFirstCopy, pLastCopy);

    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        auto* pMapped = dynamic_cast<CStaff*>(pasteMap.FindPastedObject(pStaff->GetObjectId()));
        if (!pMapped) {
            // A staff the columns did not register is matched by its row instead and then entered
            // in the map. If the target has no such row, the staff is left out.
            pMapped = pTarget->GetStaff(pStaff->GetRowIndex());
            if (!pMapped)
                continue;
            pasteMap.AddPastedObject(pStaff->GetObjectId(), pMapped);
        }
        // The columns brought the measures; the staff brings its spanners and voice settings.
        pStaff->CopyInto(pMapped, pTransaction, &pasteMap, &options, nullptr, nFirst, 0, true);
    }

    // Bar numbers and times depend on all columns being in place, so they are brought up to date
    // once at the end, before the part is formatted again.
    pTarget->RenumberBars();
    for (CStaff* pStaff : pTarget->GetStaves())
        pStaff->RecalcTimes();
    if (CPart* pPart = pTarget->GetPart())
        pPart->Reformat();
}

} // namespace qm
