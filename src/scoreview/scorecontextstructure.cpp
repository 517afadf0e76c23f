// Staff, ossia and line commands of the score view, and the indent tasks that run behind the
// progress dialog. The tasks only edit the score; synchronising and repainting follow on the GUI
// thread once the dialog has closed.
#include "scoreview/scorecontext.h"

#include "dialogs/dialogdocumentpagesetup.h"
#include "dialogs/drumsetdlg.h"
#include "dialogs/newemfdlg.h"
#include "dialogs/scoresetupcommands.h"
#include "dialogs/staffpropdlg.h"
#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/core/globals.h"
#include "framework/progress/progressinterface.h"
#include "layout/drumset.h"
#include "layout/linelayoutsnapshot.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/ossiachunk.h"
#include "scoreview/scorecontextview.h"

#include <algorithm>

namespace qm {

namespace {

// These numbers are handed to CEditGroup to name the step a command records. The Above/Below and
// line numbers must match their commands one by one, as the functions below pick between them by
// direction.
constexpr UINT kStructureInsertStaffAbove = 44005;
constexpr UINT kStructureInsertStaffBelow = 44006;
constexpr UINT kStructureInsertOssiaAbove = 44137;
constexpr UINT kStructureInsertOssiaBelow = 44138;
constexpr UINT kStructureDeleteOssia = 44139;
constexpr UINT kStructureInsertLineBelow = 44001;
constexpr UINT kStructureInsertLineAbove = 44002;
constexpr UINT kStructureDeleteLine = 44003;
// Passed as the last argument of InsertStaff when a main staff is inserted. InsertOssia passes a
// horizontal offset within the staff in the same place, so the largest int stands for no limit
// there.
constexpr int kStructureWholeLine = 0x7FFFFFFF;
// End position given to CreateOssia together with start 0 and the same measure at both ends, so
// that the ossia spans that one measure.
constexpr int kStructureOssiaEnd = 0x8000;
constexpr UINT kStructurePageSettings = 44135;
constexpr UINT kStructureStaffProperties = 44151;
constexpr UINT kStructureSpacingCommand = kCmdEditStaffSpacing;
constexpr UINT kStructureProcessingText = 268; // "Processing.\nPlease wait..."
// The steps are named by their commands: 33140 velocity, 33144 tempo, by 20 %.
constexpr UINT kStructureNormalizeVelocity = kCmdNormalizeVelocityBy20Percent;
constexpr UINT kStructureNormalizeTempo = kCmdNormalizeTempoBy20Percent;

// What a confirmed staff properties dialog asks to apply.
TStaffPropertiesChoice StaffPropertiesChoiceOf(const CStaffPropDlg& dialog)
{
    // Takes the values out of the dialog into a plain struct, so that the task works from a copy
    // of the answers instead of the dialog itself.
    TStaffPropertiesChoice choice;
    choice.nApplyTo = dialog.m_nScope;
    choice.bApplyLineSpacing = dialog.m_bLineSpacing != 0;
    choice.bVisibility = dialog.m_bVisibility != 0;
    // Only the value 1 asks to show staves. Together with bVisibility, any other value is taken as
    // a request to hide.
    choice.bShow = dialog.m_nShow == 1;
    choice.bApplyType = dialog.m_bApplyType != 0;
    const TStaffType& type = GetStaffType(dialog.m_nStaffType);
    choice.nType = type.kind;
    choice.nLines = type.lines;
    choice.nLineOffset = type.lineOffset;
    choice.nThird = type.third;
    // A type of kind 2 with a negative line count has no fixed number of lines: the count comes
    // from the tuning entered in the dialog, one line per string, and replaces the values copied
    // from the type just above.
    if (type.kind == 2 && type.lines < 0) {
        // The clamp keeps a negative or oversized string count out of the pointer arithmetic in
        // the next line, which copies exactly nStrings pitches.
        const int nStrings = std::clamp(dialog.m_tuning.stringCount, 0, TCustomTabTuning::MAX_STRINGS);
        choice.tunings.assign(dialog.m_tuning.pitches, dialog.m_tuning.pitches + nStrings);
        choice.nLines = nStrings;
        // The offset falls by one for each string: 6 strings give 32767 and 4 strings give 32769.
        choice.nLineOffset = 32773 - nStrings;
    }
    choice.bConvertFingerings = dialog.m_bConvertFingerings != 0;
    choice.bDrumSetChanged = dialog.m_bDrumSetChanged;
    choice.drumSet = dialog.m_drumSet;
    // Zero means that the bars per line are left alone; ApplyStaffPropertiesTask acts on values
    // above zero only.
    choice.nBarsPerLine = dialog.m_bSetMeasures ? dialog.m_nMeasuresPerLine : 0;
    return choice;
}

} // namespace

bool IScoreContextView::RunLayoutTask(const std::function<bool(CProgressInterface&)>& task)
{
    CProgressInterface progress(task);
    return progress.Run();
}

// Hands the task to the view when there is one, and otherwise runs it through a progress object of
// its own, so that commands also work in a context without a view.
bool CScoreContext::RunLayoutTask(const std::function<bool(CProgressInterface&)>& task)
{
    if (m_pView)
        return m_pView->RunLayoutTask(task);
    CProgressInterface progress(task);
    return progress.Run();
}

// Callers run this inside their open edit group, after the staves or bars have changed, so that
// the voice order is recorded in the same step as the change that called for it.
void CScoreContext::ReorderPartVoices()
{
    CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    if (!pManager)
        return;
    for (CStaff* pStaff : pManager->GetStaves()) {
        // Reordering walks on to the following measures of the staff.
        if (CMeasure* pFirst = pStaff->GetMeasure(0))
            CMeasure::ReorderVoices(pFirst, m_pTransaction, false, false);
    }
}

// Sets score parameter 0 back to zero as a recorded change. The test beforehand avoids recording a
// change that would alter nothing.
void CScoreContext::ClearScoreFlag()
{
    if (m_pScore && m_pScore->GetParam(0) != 0)
        m_pScore->ChangeParam(m_pTransaction, 0, 0);
}

// --- Staves ---------------------------------------------------------------------------------------

void CScoreContext::InsertStaffAbove()
{
    // The line and staff pointers are tested after synchronising, because they point into the
    // layout and may be replaced by it.
    EnsureSynced();
    if (!m_pLine || !m_pStaff)
        return;
    {
        // The inner block ends the edit group before RelayoutPart runs, so the staff insertion and
        // the voice reordering are recorded together and the repaginating follows the finished
        // step. The other structure commands use the same pattern.
        CEditGroup group(m_pTransaction, kStructureInsertStaffAbove);
        m_pLine->InsertStaff(m_pTransaction, m_pStaff, false, CStaff::KIND_MAIN, kStructureWholeLine);
        ReorderPartVoices();
    }
    RelayoutPart();
}

void CScoreContext::InsertStaffBelow()
{
    EnsureSynced();
    if (!m_pLine || !m_pStaff)
        return;
    {
        CEditGroup group(m_pTransaction, kStructureInsertStaffBelow);
        m_pLine->InsertStaff(m_pTransaction, m_pStaff, true, CStaff::KIND_MAIN, kStructureWholeLine);
        ReorderPartVoices();
    }
    RelayoutPart();
}

// Works on the laid-out staff rather than on the model staff, so the removal is made for the line
// that holds it and not through CStaff::Delete, which DeleteOssiaAt uses.
void CScoreContext::RemoveStaff()
{
    EnsureSynced();
    if (!m_pStaff)
        return;
    m_pStaff->DeleteFromLine(m_pTransaction);
    RelayoutPart();
}

// The page switch and hit test make the staff under the pointer current, and the measure at that x
// receives the ossia. A click that meets no measure leaves the score unchanged.
void CScoreContext::InsertOssia(const TScorePointer& pointer, bool bAbove)
{
    SwitchPageAt(pointer);
    HitTest(pointer, false, 0);
    CMeasure* pMeasure = nullptr;
    if (!m_pStaff || !m_pLine || !m_pStaff->MeasureAtX(pointer.logical.x, &pMeasure, nullptr, false)
        || !pMeasure)
        return;
    {
        CEditGroup group(m_pTransaction, bAbove ? kStructureInsertOssiaAbove : kStructureInsertOssiaBelow);
        int nKind = bAbove ? CStaff::KIND_OSSIA_ABOVE : CStaff::KIND_OSSIA_BELOW;
        // On a staff that is itself an ossia, the new one takes over its kind, and with it the
        // side it is inserted on. bAbove then affects only the name of the step.
        if (m_pStaff->IsOssia())
            nKind = m_pStaff->GetStaff()->GetKind();
        // The bar column is taken before the staff is inserted. The new staff's row is looked up
        // afterwards, and the measure where that row and this column cross is the one that gets
        // the ossia.
        CSystem* pBar = pMeasure->GetSystem();
        CStaff* pOssia = m_pLine->InsertStaff(m_pTransaction, m_pStaff, nKind == CStaff::KIND_OSSIA_BELOW,
            nKind, pointer.logical.x - m_pStaff->GetLeft());
        CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
        // A row of -1, when there is no manager or no new staff, leaves pTarget null, so neither
        // the ossia nor the visibility change is recorded.
        const int nRow = pManager && pOssia ? pManager->GetStaffIndex(pOssia) : -1;
        CMeasure* pTarget
            = pBar && nRow >= 0 && nRow < pBar->GetMeasureCount() ? pBar->GetMeasure(nRow) : nullptr;
        if (pTarget && m_pTransaction) {
            m_pTransaction->CreateOssia(pTarget, 0, pTarget, kStructureOssiaEnd);
            if (!pTarget->IsVisible())
                pTarget->ChangeVisibility(m_pTransaction, true);
        }
    }
    RelayoutPart();
}

// Removes the ossia under the pointer, not the whole ossia staff, which may carry further ones
// along the part.
void CScoreContext::DeleteOssiaAt(const TScorePointer& pointer)
{
    SwitchPageAt(pointer);
    HitTest(pointer, false, 0);
    if (!m_pStaff || !m_pStaff->IsOssia())
        return;
    CStaff* pStaff = m_pStaff->GetStaff();
    // The value is looked up by the x offset from the staff's left edge. Zero means that no ossia
    // lies there, and the command ends before a group is opened.
    const int nValue = m_pStaff->GetOssiaValueAt(pointer.logical.x - m_pStaff->GetLeft());
    CLongChunkData* pData = nValue != 0 ? pStaff->FindLongChunkData(DWORD(nValue)) : nullptr;
    if (!pData)
        return;
    {
        CEditGroup group(m_pTransaction, kStructureDeleteOssia);
        pData->Delete(m_pTransaction, 0);
        // The staff goes only when the deletion left no ossia spanner on it. This test must come
        // after the deletion, or the spanner being removed would still count.
        if (!pStaff->HasOssiaSpanners())
            pStaff->Delete(m_pTransaction);
    }
    RelayoutPart();
}

// --- Lines ------------------------------------------------------------------------------------------

void CScoreContext::InsertLine(bool bAbove)
{
    // Adds one bar column that forms a line of its own, modelled on the neighbouring bar of the
    // current line. A line without bars offers no model, so nothing happens for it.
    EnsureSynced();
    CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    if (!m_pLine || !m_pPage || !pManager || m_pLine->GetBarCount() == 0)
        return;
    {
        CEditGroup group(m_pTransaction, bAbove ? kStructureInsertLineAbove : kStructureInsertLineBelow);
        CSystem* pModel = bAbove ? m_pLine->GetFirstBar() : m_pLine->GetLastBar();
        // For a line holding bars 4 to 7, inserting above gives index 4 and pushes the old bars
        // back, while inserting below gives index 8.
        const int nIndex = pModel->GetIndex() + (bAbove ? 0 : 1);
        CSystem* pNew = pManager->InsertSystemUndoable(m_pTransaction, nIndex, bAbove);
        if (pNew) {
            pModel->CopyLayoutTo(pNew, m_pTransaction, true);
            // A bar inserted above stands before the bar that carried the time signature. Moving
            // the signature forward makes it apply from the new bar on, unless the new bar already
            // has one of its own.
            if (bAbove && pModel->HasOwnTimeSignature() && !pNew->HasOwnTimeSignature())
                pModel->MoveTimeSignatureTo(*m_pTransaction, pNew);
            // The single new bar is given the full printable width of the page so that it fills
            // its line.
            pNew->Resize(m_pTransaction, m_pPage->GetPrintableWidth());
        }
        ReorderPartVoices();
    }
    RelayoutPart();
}

void CScoreContext::InsertLineAbove()
{
    InsertLine(true);
}

void CScoreContext::InsertLineBelow()
{
    InsertLine(false);
}

// Deletes the bars of the current line from first to last. If they are the only bars of the part,
// one emptied bar remains: with three bars in all, two are deleted and the third is cleared.
void CScoreContext::RemoveLine()
{
    EnsureSynced();
    CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    if (!m_pLine || !pManager || m_pLine->GetBarCount() == 0)
        return;
    {
        CEditGroup group(m_pTransaction, kStructureDeleteLine);
        CSystem* pLast = m_pLine->GetLastBar();
        CSystem* pBar = m_pLine->GetFirstBar();
        while (pBar) {
            // The successor must be fetched before the deletion, as pBar cannot be asked for it
            // afterwards.
            CSystem* pNext = pBar->GetNext();
            // The last bar column of a part stays, emptied.
            if (pManager->GetSystemCount() == 1)
                pBar->Clear(m_pTransaction);
            if (pManager->GetSystemCount() < 2)
                break;
            // Compared before the deletion for the same reason. Without this stop the loop would
            // run on into the bars of the next line.
            const bool bWasLast = pBar == pLast;
            pBar->Delete(m_pTransaction);
            if (bWasLast)
                break;
            pBar = pNext;
        }
        ReorderPartVoices();
    }
    RelayoutPart();
}

// --- Graphical controllers
// ------------------------------------------------------------------------------

bool CScoreContext::NormalizeControllers(double fFactor, bool bTempo)
{
    // Shared body of the tempo and velocity commands. It returns whether the score reported a
    // change, and false when there is no score.
    EnsureSynced();
    if (!m_pScore)
        return false;
    // Every controller of the score is visited: a long score takes a moment.
    CWaitCursor wait;
    // Turns the factor into a step from 0 to 3: 0.2 gives 0, 0.4 gives 1 and 0.8 gives 3. Adding
    // 0.5 rounds to the nearest fifth, and the clamp keeps 1.0, which would give 4, within the
    // four commands.
    const int nStep = std::clamp(int(fFactor * 5.0 + 0.5) - 1, 0, 3);
    bool bChanged = false;
    {
        // The step is added to the first command number, so the four commands of each kind have to
        // be numbered consecutively.
        CEditGroup group(m_pTransaction,
            UINT(int(bTempo ? kStructureNormalizeTempo : kStructureNormalizeVelocity) + nStep));
        bChanged = bTempo ? m_pScore->NormalizeTempo(m_pTransaction, fFactor)
                          : m_pScore->NormalizeVelocity(m_pTransaction, fFactor);
    }
    // Only a tempo change touches the page lines here. Clearing the stamp makes the next
    // EnsureSynced bring the context up to date again; a velocity change needs neither.
    if (bChanged && bTempo) {
        InvalidatePageLines();
        m_stamp = 0;
    }
    return bChanged;
}

bool CScoreContext::NormalizeTempo(double fFactor)
{
    return NormalizeControllers(fFactor, true);
}

bool CScoreContext::NormalizeVelocity(double fFactor)
{
    return NormalizeControllers(fFactor, false);
}

// --- Parts
// ---------------------------------------------------------------------------------------------------

void CScoreContext::InsertPart(int nIndex)
{
    // Asks for the new part in a dialog, then makes its first staff the current one. The step is
    // finished whether or not a part was inserted.
    EnsureSynced();
    if (!m_pScore || !m_pTransaction)
        return;
    CNewEmfDlg dialog;
    if (CPart* pPart = InsertPartWithDialog(*m_pScore, nIndex, false, *m_pTransaction, dialog)) {
        // The page index below is taken from the part's first page, so a part that came without
        // pages is laid out first.
        if (pPart->GetPages().empty())
            m_pScore->Reformat(nullptr);
        m_nPartIndex = m_pScore->IndexOfPart(pPart);
        // The page index counts through the score, not within the part, hence GetScorePageIndex.
        // Line and staff restart at 0 on that page.
        m_nPageIndex = pPart->GetPages().empty() ? 0 : pPart->GetFirstPage()->GetScorePageIndex();
        m_nLineIndex = 0;
        m_nStaffIndex = 0;
    }
    FinishStep();
}

// InsertPart synchronises too, but the part index is read as its argument before that call, so it
// has to be current already here.
void CScoreContext::InsertPartAbove()
{
    EnsureSynced();
    InsertPart(m_nPartIndex);
}

void CScoreContext::InsertPartBelow()
{
    EnsureSynced();
    InsertPart(m_nPartIndex + 1);
}

// --- Indent tasks --------------------------------------------------------------------------------------

bool CScoreContext::SetIndentTask(CProgressInterface& progress, int nValue, bool bLeft)
{
    // nValue is a horizontal position on the page, not an indent. It is converted to a distance
    // from the left or right margin, depending on bLeft.
    if (!m_pPart || !m_pLine || !m_pPage || m_pLine->GetBarCount() == 0)
        return false;
    // Capturing the layout rebuilds the part's pages: read the margins before it.
    const CPageTemplate& page = m_pPage->GetTemplate();
    // With a page width of 2100 and a right margin of 100 the right edge is 2000, so a position of
    // 1900 gives a right indent of 100. On the left, a margin of 150 and a position of 200 give an
    // indent of 50.
    const int nLeftEdge = page.m_nLeftMargin;
    const int nRightEdge = page.m_nWidth - page.m_nRightMargin;
    const int nFirstBar = m_pLine->GetFirstBar()->GetIndex();
    // With this document option set, the line layout is captured before the edit and restored
    // after it. Without it the score flag is cleared instead.
    const bool bMinimize = m_pScore && m_pScore->GetDocumentInt(PROP_MINIMIZE_REFORMATTING, 0) != 0;
    progress.BeginSteps(2);
    CLineLayoutSnapshot snapshot(&progress, m_pPart);
    if (bMinimize)
        snapshot.Capture(true);
    // Capturing breaks the part anew: the line is found again by its first bar.
    CZAVSystem* pLine = bMinimize ? m_pPart->FindLineOfBar(nFirstBar) : m_pLine;
    // If the line is not found again, the indent is left out, but the restore and both progress
    // steps still run and the task reports success.
    if (pLine) {
        if (bLeft)
            pLine->SetLeftIndent(m_pTransaction, nValue - nLeftEdge);
        else
            pLine->SetRightIndent(m_pTransaction, nRightEdge - nValue);
    }
    progress.StepBy(1);
    if (bMinimize)
        snapshot.Restore(m_pTransaction);
    else
        ClearScoreFlag();
    progress.StepBy(1);
    progress.EndSteps();
    return true;
}

bool CScoreContext::SetLeftIndentTask(CProgressInterface& progress, int nValue)
{
    return SetIndentTask(progress, nValue, true);
}

bool CScoreContext::SetRightIndentTask(CProgressInterface& progress, int nValue)
{
    return SetIndentTask(progress, nValue, false);
}

// --- Staff properties -------------------------------------------------------------------------------------

bool CScoreContext::ApplyStaffPropertiesTask(
    CProgressInterface& progress, const CZAVStaffSlot& slot, const TStaffPropertiesChoice& choice)
{
    // Applies the confirmed choices in a fixed order: spacing, visibility, drum set, type, bars
    // per line, then a new layout. Each of the six progress steps announced below has its StepBy
    // call, so adding a stage means raising the count.
    CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    CStaff* pEdited = slot.m_pStaff;
    if (!pManager || !pEdited || pManager->GetSystemCount() == 0)
        return false;
    progress.BeginSteps(6);
    const bool bMinimize = m_pScore && m_pScore->GetDocumentInt(PROP_MINIMIZE_REFORMATTING, 0) != 0;
    CLineLayoutSnapshot snapshot(&progress, m_pPart);
    if (bMinimize)
        snapshot.Capture(false);
    CZAVSystem* pLine = slot.m_pLine;
    int nFirst = 0;
    int nLast = pManager->GetSystemCount() - 1;
    std::vector<CStaff*> staves = pManager->GetStaves();
    // nApplyTo narrows the range step by step. In a part of 40 bars, with the clicked line holding
    // bars 8 to 11, 0 means every staff over bars 0 to 39, 1 the edited staff over the same bars,
    // 2 that staff from bar 8 to 39, and 3 that staff over bars 8 to 11.
    if (choice.nApplyTo >= 1)
        staves.assign(1, pEdited);
    if (choice.nApplyTo >= 2 && pLine && pLine->GetBarCount() > 0)
        nFirst = pLine->GetFirstBar()->GetIndex();
    if (choice.nApplyTo >= 3 && pLine && pLine->GetBarCount() > 0)
        nLast = pLine->GetLastBar()->GetIndex();
    // This group stays open until the function returns, so the restored line layout and the
    // refreshed lines belong to the same step as the properties.
    CEditGroup group(m_pTransaction, kStructureStaffProperties);
    // The spacing is taken from the laid-out staff of the slot, so a slot without one has no
    // spacing to apply. Ossia staves keep their own.
    if (choice.bApplyLineSpacing && slot.m_pLaidOutStaff) {
        for (CStaff* pStaff : staves)
            if (!pStaff->IsOssia())
                pStaff->SetLineSpacing(m_pTransaction, nFirst, nLast, slot.m_pLaidOutStaff->GetLineSpacing());
    }
    progress.StepBy(1);
    // Showing runs over the chosen staves and bars. Hiding takes another path for each range:
    // scope 3 removes the staff from its one line, scopes 1 and 2 from the part's lines, starting
    // at bar 0 or at the line's first bar. Scope 0 hides nothing.
    if (choice.bVisibility && choice.bShow) {
        for (CStaff* pStaff : staves)
            if (!pStaff->IsOssia())
                pStaff->ShowMeasures(m_pTransaction, nFirst, nLast);
    } else if (choice.bVisibility && choice.nApplyTo == 3) {
        if (slot.m_pLaidOutStaff)
            slot.m_pLaidOutStaff->DeleteFromLine(m_pTransaction);
    } else if (choice.bVisibility && (choice.nApplyTo == 1 || choice.nApplyTo == 2)) {
        m_pPart->DeleteStaffFromLines(m_pTransaction, pEdited, choice.nApplyTo == 2 ? nFirst : 0);
    }
    progress.StepBy(1);
    if (choice.bDrumSetChanged) {
        for (CStaff* pStaff : staves) {
            pStaff->SetDrumSet(m_pTransaction, choice.drumSet);
            // The measure times are worked out again for each staff right after its drum set has
            // changed.
            pStaff->RecalcMeasureTimes();
        }
    }
    progress.StepBy(1);
    if (choice.bApplyType) {
        CStaff::TKindChoice kind;
        kind.nKind = choice.nType;
        kind.nLines = choice.nLines;
        kind.nBottomLineStep = choice.nLineOffset;
        kind.nHiddenLines = choice.nThird;
        kind.tunings = choice.tunings;
        kind.bAlsoFromTablature = choice.bConvertFingerings;
        for (CStaff* pStaff : staves)
            pStaff->ApplyKindChoice(m_pTransaction, kind, nFirst, nLast);
    }
    progress.StepBy(1);
    if (bMinimize)
        snapshot.Restore(m_pTransaction);
    // Comes after the restore, which would otherwise lay the old line breaks over the number of
    // bars the user has just chosen.
    if (choice.nBarsPerLine > 0)
        m_pPart->SetBarsPerLine(m_pTransaction, nFirst, nLast, choice.nBarsPerLine);
    progress.StepBy(1);
    m_pPart->Reformat();
    m_pPart->RefreshLineLayouts(m_pTransaction);
    progress.StepBy(1);
    progress.EndSteps();
    return true;
}

void CScoreContext::ApplyStaffProperties(const CZAVStaffSlot& slot, const TStaffPropertiesChoice& choice)
{
    EnsureSynced();
    // The slot lives in the layout the task replaces: the task works on a copy.
    const CZAVStaffSlot copy = slot;
    // The slot and the choice are captured by value, so the task does not depend on the caller's
    // objects.
    RunLayoutTask([this, copy, choice](CProgressInterface& progress) {
        progress.SetTextById(kStructureProcessingText);
        return ApplyStaffPropertiesTask(progress, copy, choice);
    });
    // The layout has been replaced by now. Clearing the stamp makes the following EnsureSynced
    // fetch the context's pointers anew.
    m_stamp = 0;
    EnsureSynced();
}

// Shows the dialog filled from the slot's staff at the first bar of its line, or at bar 0 without
// a line. The dialog's result is returned, so callers can tell a cancel from an applied change.
INT_PTR CScoreContext::EditStaffProperties(const CZAVStaffSlot& slot, bool bGuitarTab)
{
    if (!slot.m_pStaff || !m_pPart)
        return IDCANCEL;
    const CZAVSystem* pLine = slot.m_pLine;
    const int nFirstBar = pLine && pLine->GetBarCount() > 0 ? pLine->GetFirstBar()->GetIndex() : 0;
    CStaffPropDlg dialog;
    FillStaffPropDlg(dialog, *slot.m_pStaff, nFirstBar, slot.m_pLaidOutStaff != nullptr);
    if (bGuitarTab) {
        // The preset is a type choice for this staff, as choosing the row in the dialog is: it
        // must not turn every staff of the part into tablature.
        dialog.m_bApplyType = 1;
        dialog.m_nStaffType = 1;
        dialog.m_nScope = CStaffPropDlg::kScopeEntirePart;
    }
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK) {
        ApplyStaffProperties(slot, StaffPropertiesChoiceOf(dialog));
    } else if (nResult == CStaffPropDlg::kOpenSpacing) {
        if (m_pView)
            m_pView->PostViewCommand(kStructureSpacingCommand);
    }
    return nResult;
}

INT_PTR CScoreContext::EditStaffPropertiesAt(const CPoint& viewPoint, bool bGuitarTab)
{
    const TScorePointer pointer = PointerAt(viewPoint);
    SwitchPageAt(pointer);
    HitTest(pointer, false, 0);
    if (!m_pStaff)
        return IDCANCEL;
    // Ends a drag the click may have begun. As synchronising may replace the layout, the part and
    // line are tested again before the slot is looked up.
    m_nDragState = DRAG_NONE;
    EnsureSynced();
    if (!m_pPart || !m_pLine)
        return IDCANCEL;
    ClearPartHighlights();
    const CZAVStaffSlot* pSlot = m_pLine->FindStaffSlot(m_pStaff->GetStaff());
    if (!pSlot)
        return IDCANCEL;
    // The dialog may re-lay the part out, which releases the slot.
    const CZAVStaffSlot slot = *pSlot;
    return EditStaffProperties(slot, bGuitarTab);
}

// Gives every percussion staff of the part the same drum set and leaves the other staves alone.
// pEdited, the staff shown in the dialog, serves as the model for the staff lines.
bool CScoreContext::ApplyPercussionMapTask(
    CProgressInterface& progress, const CDrumSet& drumSet, const CStaff* pEdited)
{
    CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    if (!pManager)
        return false;
    const std::vector<CStaff*> staves = pManager->GetStaves();
    progress.BeginSteps(int(staves.size()));
    const CMeasure* pModel = pEdited ? pEdited->GetMeasureAt(0) : nullptr;
    for (CStaff* pStaff : staves) {
        if (pStaff->IsPercussion()) {
            CEditGroup group(m_pTransaction, kStructureStaffProperties);
            const CMeasure* pFirst = pStaff->GetMeasureAt(0);
            // The line settings are copied only where the first bars differ in line count. A staff
            // of 1 line beside a model of 5 takes over the count, the bottom line and the hidden
            // lines for all its measures.
            if (pFirst && pModel && pFirst->GetLineCount() != pModel->GetLineCount())
                pStaff->SetLines(m_pTransaction, 0, pStaff->GetMeasureCount() - 1,
                    pModel->GetParam(CMeasure::PARAM_LINE_COUNT),
                    pModel->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP),
                    pModel->GetParam(CMeasure::PARAM_HIDDEN_LINES));
            pStaff->SetDrumSet(m_pTransaction, drumSet);
            pStaff->RecalcMeasureTimes();
            m_pPart->Reformat();
            m_pPart->RefreshLineLayouts(m_pTransaction);
        }
        // Stands outside the percussion test, because the number of steps was set from all staves.
        progress.StepBy(1);
    }
    progress.EndSteps();
    return true;
}

bool CScoreContext::HasPercussionStaff() const
{
    const CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    return pManager
        && std::any_of(pManager->GetStaves().begin(), pManager->GetStaves().end(),
            [](const CStaff* pStaff) { return pStaff && pStaff->IsPercussion(); });
}

// Returns true once the dialog has been confirmed. It returns false without opening the dialog
// when no staff to edit was found.
bool CScoreContext::EditPercussionMap(CDrumSetDlg& dialog)
{
    EnsureSynced();
    const CStaff* pEdited = m_pPart ? PreparePercussionMapDialog(*m_pPart, dialog) : nullptr;
    if (!pEdited || dialog.DoModal() != IDOK)
        return false;
    const CDrumSet drumSet = dialog.m_staffSet;
    RunLayoutTask([this, drumSet, pEdited](CProgressInterface& progress) {
        progress.SetTextById(kStructureProcessingText);
        return ApplyPercussionMapTask(progress, drumSet, pEdited);
    });
    m_stamp = 0;
    EnsureSynced();
    return true;
}

// --- Page setup -------------------------------------------------------------------------------------------

bool CScoreContext::ApplyPageSetupTask(CProgressInterface& progress, CDialogDocumentPageSetup& dialog)
{
    // One step is announced here, and the progress object is handed on to the call that applies
    // the page templates to the whole score or to this part alone.
    progress.BeginSteps(1);
    if (dialog.m_nAllParts != 0 && m_pScore)
        m_pScore->ApplyPageTemplates(m_pTransaction, dialog.m_pageList, true, &progress);
    else if (m_pPart)
        m_pPart->ApplyPageTemplates(m_pTransaction, dialog.m_pageList, true, &progress);
    progress.EndSteps();
    return true;
}

// Returns false for the Apply result only. Cancelling, a layout that does not qualify and a
// confirmed dialog all return true.
bool CScoreContext::EditPageSetup(bool bQuick)
{
    EnsureSynced();
    if (!m_pPart || !m_pScore)
        return true;
    CDialogDocumentPageSetup dialog;
    dialog.m_pageList = m_pPart->GetPageTemplates();
    dialog.m_nPartCount = m_pScore->GetPartCount();
    INT_PTR nResult = IDCANCEL;
    if (bQuick) {
        // Only pages laid out as recognised are centred; a layout the user chose stays.
        if (dialog.HasRecognizedPages() != 2 || dialog.m_pageList.GetLayout() != PAGE_LAYOUT_FROM_RECOGNITION
            || !dialog.Create(CDialogDocumentPageSetup::IDD))
            return true;
        nResult = dialog.CenterOnPage();
    } else {
        nResult = dialog.DoModal();
    }
    // Fit to page hands over to the view's own settings, and nothing entered in this dialog is
    // applied.
    if (nResult == CDialogDocumentPageSetup::kResultFitToPage && !bQuick && m_pView) {
        m_pView->RunFormatAndPageSettings();
        return true;
    }
    if (nResult != IDOK && nResult != CDialogDocumentPageSetup::kResultApply)
        return true;
    {
        CEditGroup group(m_pTransaction, kStructurePageSettings);
        // The dialog is captured by reference, so it has to outlive the task. As a local of this
        // function it does, since RunLayoutTask returns after the run.
        RunLayoutTask(
            [this, &dialog](CProgressInterface& progress) { return ApplyPageSetupTask(progress, dialog); });
        ClearScoreFlag();
    }
    // The whole score is laid out anew after the group has closed, since the templates may have
    // been applied to all parts.
    m_pScore->Reformat(nullptr);
    m_stamp = 0;
    EnsureSynced();
    return nResult != CDialogDocumentPageSetup::kResultApply;
}

} // namespace qm
