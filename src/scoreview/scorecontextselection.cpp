// The edit commands that act on the selection: copy, cut and delete, spacing the selected bars
// again and resetting the graphical controllers.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/scoreclipboard.h"
#include "editing/selectionset.h"
#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "layout/scoreselection.h"
#include "layout/zavstaff.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/scoreeditprompts.h"

#include <algorithm>

namespace qm {

namespace {

// These ids name the undo step that a command opens through CEditGroup. Cut and DeleteSelection
// share the first one, so both go by the same text.
constexpr UINT kDeleteSelectionStep = 44043;
constexpr UINT kApplyAutoSpaceStep = 44195;
constexpr UINT kApplyAutoBeamsStep = 44194;
constexpr UINT kSelectionFlipStemsStep = 44092;
constexpr UINT kSelectionBeamNotesStep = 44016;
constexpr UINT kSelectionHalfBeamStep = 44197;
constexpr UINT kSelectionDeleteArticulationsStep = 44199;
constexpr UINT kSelectionSplitVoicesStep = 44099;
constexpr UINT kSelectionSwapStemsStep = 44155;
constexpr UINT kSelectionAlignVerticallyStep = 44136;
constexpr UINT kSelectionDefaultVoicesStep = 44100;
// "Please use EDIT > Select All. Then apply."
constexpr UINT kSelectAllFirstMessage = 44196;

// The one part of the score that holds selected content, null when none or several do.
CPart* SoleSelectedPart(CScore* pScore)
{
    // A count of zero and a count of several both end here, so callers get null and leave the
    // clipboard alone. The loop then returns the first marked part, or null if none carries the
    // mark.
    if (!pScore || CScoreClipboard::CountSelectedParts(*pScore) != 1)
        return nullptr;
    for (int p = 0; p < pScore->GetPartCount(); ++p)
        if (CPart* pPart = pScore->GetPart(p); pPart && pPart->IsMarked())
            return pPart;
    return nullptr;
}

} // namespace

CScoreSelection& CScoreContext::MakeSelection()
{
    // The selection is made on first use and owned by m_pSelection, so the returned reference must
    // not be kept across a reset or a replacement such as the one in TakeFoundSelection.
    if (!m_pSelection)
        m_pSelection = std::make_unique<CScoreSelection>();
    return *m_pSelection;
}

void CScoreContext::Copy()
{
    // The hook gets false for copy and true for cut. When it returns true the command counts as
    // done and the score is left untouched.
    if (m_textClipboardHook && m_textClipboardHook(false))
        return;
    EnsureSynced();
    if (m_pSelection) {
        const CPaletteManager& palette = CPaletteManager::GetInstance();
        // The chunks are collected under the present palette tool and mode; the mask keeps other
        // palette flags out of the mode.
        m_pSelection->CollectChunks(palette.GetMode() & PALETTE_MODE_MASK, palette.GetSelectedTool());
        if (CPart* pPart = SoleSelectedPart(m_pScore); pPart && m_pClipboard)
            m_pClipboard->Copy(pPart, true, true);
        // Only the left and right corners go through LogicalToView; top and bottom are used as
        // they come. The image does not depend on the sole part found above, and it is taken while
        // the selection still exists, before ClearSelection.
        CRect corners = m_pSelection->GetRectangleCorners();
        const CPoint topLeft = LogicalToView(CPoint(corners.left, 0));
        const CPoint bottomRight = LogicalToView(CPoint(corners.right, 0));
        CopySelectionImage(CRect(topLeft.x, corners.top, bottomRight.x, corners.bottom));
    }
    ClearSelection(true);
    // Both panes: the sibling still draws the selection and the rulers still mark its bars.
    if (m_pView)
        m_pView->RepaintViews();
}

void CScoreContext::Cut()
{
    if (m_textClipboardHook && m_textClipboardHook(true))
        return;
    EnsureSynced();
    if (!m_pSelection)
        return;
    const CPaletteManager& palette = CPaletteManager::GetInstance();
    m_pSelection->CollectChunks(palette.GetMode() & PALETTE_MODE_MASK, palette.GetSelectedTool());
    // The clipboard is filled before the deletion, while the part still holds the content.
    if (CPart* pPart = SoleSelectedPart(m_pScore); pPart && m_pClipboard)
        m_pClipboard->Copy(pPart, true, true);
    {
        // The inner scope closes the undo group as soon as the deletion is done, so rebuilding the
        // selection and reformatting run outside the step.
        CEditGroup group(m_pTransaction, kDeleteSelectionStep);
        if (m_pScore)
            m_pScore->DeleteSelection(m_pTransaction);
    }
    DropPendingSelection();
    // What the band still covers stays selected; the cut objects must not.
    RebuildSelection(true, true);
    if (m_pScore)
        m_pScore->Reformat(nullptr);
    EnsureSynced();
}

void CScoreContext::DeleteSelection()
{
    EnsureSynced();
    {
        // This is the deletion of Cut without the clipboard. Afterwards the whole selection is
        // cleared instead of being rebuilt from the band.
        CEditGroup group(m_pTransaction, kDeleteSelectionStep);
        if (m_pScore)
            m_pScore->DeleteSelection(m_pTransaction);
    }
    DropPendingSelection();
    if (m_pScore)
        m_pScore->Reformat(nullptr);
    ClearSelection(true);
}

bool CScoreContext::FlipSelectedStems()
{
    EnsureSynced();
    CPart* pPart = GetCurrentPart();
    bool bFlipped = false;
    {
        CEditGroup group(m_pTransaction, kSelectionFlipStemsStep);
        // Without a current part the group stays empty and the result is false; otherwise the part
        // reports whether it flipped something.
        bFlipped = pPart && pPart->FlipSelectedStems(m_pTransaction);
    }
    // The part is reformatted after the group has closed, then synced, and only then is the
    // selection dropped, because the edit itself needs the selected stems.
    if (pPart)
        pPart->Reformat();
    EnsureSynced();
    DropPendingSelection();
    ClearSelection(true);
    return bFlipped;
}

void CScoreContext::BeamNotes()
{
    EnsureSynced();
    CPart* pPart = GetCurrentPart();
    {
        CEditGroup group(m_pTransaction, kSelectionBeamNotesStep);
        if (pPart)
            pPart->BeamSelection(m_pTransaction);
    }
    if (pPart)
        pPart->Reformat();
    EnsureSynced();
    DropPendingSelection();
    ClearSelection(true);
}

void CScoreContext::SelectAll(int nFirst, int nLast, int nStaff)
{
    EnsureSynced();
    // The old selection lets go of its objects before the search; TakeFoundSelection then replaces
    // it or resets it.
    if (m_pSelection)
        m_pSelection->ClearObjects();
    CSelectionSet found;
    if (m_pPart)
        m_pPart->SelectAll(found, nFirst, nLast, nStaff);
    TakeFoundSelection(found);
}

void CScoreContext::TakeFoundSelection(const CSelectionSet& found)
{
    // The new selection is filled on the side and moved into place at the end, so m_pSelection
    // does not hold a half-built one.
    auto pNew = std::make_unique<CScoreSelection>();
    for (CChunk* pChunk : found.GetChunks())
        pNew->AddChunk(pChunk);
    for (CMeasure* pMeasure : found.GetMeasures())
        pNew->AddMeasure(pMeasure);
    m_pPending.reset();
    // When nothing was found the member becomes null, not an empty selection, so tests of
    // m_pSelection such as the one in Cut read it as no selection.
    if (pNew->IsEmpty()) {
        m_pSelection.reset();
        return;
    }
    pNew->MarkSelected();
    m_pSelection = std::move(pNew);
}

void CScoreContext::SelectPart(int nFirst, int nLast)
{
    EnsureSynced();
    // Old selection, measure marks and highlights go before the search, so that this clearing
    // cannot undo what MarkSelected sets in TakeFoundSelection.
    ClearSelection(true);
    if (m_pPart)
        m_pPart->ClearMeasureSelection();
    if (m_pScore)
        m_pScore->ClearAllHighlights();
    if (m_pPart)
        m_pPart->ClearHighlights();
    const CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    // The index is -1 when there is no part, system manager or current staff, and SelectRange is
    // still called with it.
    const int nStaff = pManager && m_pStaff ? pManager->GetStaffIndex(m_pStaff->GetStaff()) : -1;
    CSelectionSet found;
    if (m_pPart)
        m_pPart->SelectRange(found, nFirst, nLast, nStaff);
    TakeFoundSelection(found);
}

void CScoreContext::EditSelectedVoices(UINT nStep, void (CPart::*pEdit)(CEditTransaction*))
{
    // Shared frame of the commands that change voices, stems or half beams: pEdit is the CPart
    // method to run and nStep the undo text. A new command of this kind only needs its step id and
    // method; reformatting, syncing and clearing the selection come with it.
    EnsureSynced();
    CPart* pPart = GetCurrentPart();
    {
        CEditGroup group(m_pTransaction, nStep);
        if (pPart)
            (pPart->*pEdit)(m_pTransaction);
    }
    if (pPart)
        pPart->Reformat();
    EnsureSynced();
    DropPendingSelection();
    ClearSelection(true);
}

void CScoreContext::SplitVoices()
{
    EditSelectedVoices(kSelectionSplitVoicesStep, &CPart::SplitVoices);
}

void CScoreContext::SwapStems()
{
    EditSelectedVoices(kSelectionSwapStemsStep, &CPart::SwapStems);
}

void CScoreContext::AlignVertically()
{
    EditSelectedVoices(kSelectionAlignVerticallyStep, &CPart::AlignVertically);
}

void CScoreContext::FlipHalfBeams()
{
    EditSelectedVoices(kSelectionHalfBeamStep, &CPart::FlipHalfBeams);
}

void CScoreContext::DeleteSelectedArticulations()
{
    EnsureSynced();
    // The group spans the rest of the method and closes on return. The selection is not cleared
    // here.
    CEditGroup group(m_pTransaction, kSelectionDeleteArticulationsStep);
    if (CPart* pPart = GetCurrentPart())
        pPart->DeleteSelectedArticulations(m_pTransaction);
}

void CScoreContext::RestoreDefaultVoices()
{
    EnsureSynced();
    {
        CEditGroup group(m_pTransaction, kSelectionDefaultVoicesStep);
        if (CPart* pPart = GetCurrentPart())
            pPart->SetDefaultVoices(m_pTransaction);
    }
    ClearSelection(true);
}

void CScoreContext::ApplyAutoSpacing()
{
    ApplyToSelectedMeasures(kApplyAutoSpaceStep, &CScore::ApplyAutoSpacing);
}

void CScoreContext::ApplyAutoBeaming()
{
    ApplyToSelectedMeasures(kApplyAutoBeamsStep, &CScore::ApplyAutoBeaming);
}

void CScoreContext::ApplyToSelectedMeasures(UINT nStep, bool (CScore::*pApply)(CEditTransaction*))
{
    EnsureSynced();
    bool bAny = false;
    {
        CEditGroup group(m_pTransaction, nStep);
        // The score method returns whether it applied to something. A null score counts as false,
        // which leads to the message below.
        bAny = m_pScore && (m_pScore->*pApply)(m_pTransaction);
    }
    if (!bAny)
        GetScoreEditPrompts().ShowMessage(kSelectAllFirstMessage, MB_OK);
    // The layout is redone whether or not the method applied, and the selection stays as it is.
    if (m_pScore)
        m_pScore->Reformat(nullptr);
    EnsureSynced();
}

void CScoreContext::ResetTempoControllers()
{
    bool bChanged = false;
    {
        // Every part's tempo changes are visited: a long score takes a moment.
        CWaitCursor wait;
        bChanged = m_pScore && m_pScore->ResetTempo(m_pTransaction);
    }
    if (!bChanged)
        return;
    // A tempo change also invalidates the page lines, which ResetVelocityControllers leaves alone.
    // Both methods skip the repaint when nothing changed.
    InvalidatePageLines();
    if (m_pView)
        m_pView->UpdateAllViews();
}

void CScoreContext::ResetVelocityControllers()
{
    bool bChanged = false;
    {
        // The scope ends the wait cursor before the views are updated.
        CWaitCursor wait;
        bChanged = m_pScore && m_pScore->ResetVelocities(m_pTransaction);
    }
    if (bChanged && m_pView)
        m_pView->UpdateAllViews();
}

} // namespace qm
