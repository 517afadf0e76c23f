// The score dialogs the score view's commands run through its context: the score header, Format
// Score and the automatic drum track. Each confirmed answer is one undo step, after which the part is laid
// out again.
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"

#include "dialogs/firstpagedlg.h"
#include "dialogs/formatscoredlg.h"
#include "dialogs/selectautodrumptrn.h"
#include "editing/edittransaction.h"
#include "framework/docview/doctemplate.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"

namespace qm {

namespace {

constexpr DWORD kDialogUnitsSetting = 48;

} // namespace

INT_PTR CScoreContext::EditHeader()
{
    EnsureSynced();
    if (!m_pScore || !m_pPart || !m_pTransaction)
        return IDCANCEL;
    CFirstPageDlg dialog;
    const INT_PTR nResult = ChangeHeaderWithDialog(*m_pScore, *m_pPart, *m_pTransaction, dialog);
    RelayoutPart();
    // The pages show the new title and composer at once, also in the other pane.
    if (nResult == IDOK)
        RepaintViews();
    return nResult;
}

bool CScoreContext::FormatScoreTask(CProgressInterface& progress, const CFormatScoreDlg& dialog)
{
    if (!m_pScore || !m_pPart || !m_pTransaction)
        return false;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nFactor = pSettings && pSettings->GetDialogInt(kDialogUnitsSetting) != 0 ? 3600 : 9144;
    ApplyFormatScore(*m_pScore, *m_pPart, dialog, nFactor, *m_pTransaction, &progress);
    return true;
}

INT_PTR CScoreContext::FormatScore(bool bWithoutDialog)
{
    EnsureSynced();
    if (!m_pScore || !m_pPart || !m_pTransaction)
        return IDCANCEL;
    INT_PTR nResult = IDOK;
    if (bWithoutDialog) {
        // The quick format: the whole score scaled to fit its pages.
        CFormatScoreDlg fit;
        fit.m_nOptimalScale = OptimalScoreScale(*m_pScore);
        fit.SelectFitToPage();
        {
            // The step closes here, on this thread, not in the task's.
            CEditGroup group(m_pTransaction, CFormatScoreDlg::kFormatScoreStep);
            RunLayoutTask([&](CProgressInterface& progress) { return FormatScoreTask(progress, fit); });
        }
        m_pPart->BreakIntoLines();
    } else {
        const CSystem* pBar = m_pLine ? m_pLine->GetFirstBar() : nullptr;
        CFormatScoreDlg dialog;
        nResult = FormatScoreWithDialog(*m_pScore, *m_pPart, pBar ? pBar->GetBarIndex() : 0, m_pStaff,
            *m_pTransaction, dialog,
            [this](const std::function<bool(CProgressInterface&)>& task) { return RunLayoutTask(task); });
        if (nResult == IDCANCEL)
            return nResult;
        // Fit to Page is the view's quick page settings and quick format, as from the page setup;
        // the dialog itself changed nothing.
        if (nResult == CFormatScoreDlg::kFitToPage) {
            if (m_pView)
                m_pView->RunFormatAndPageSettings();
            return nResult;
        }
    }
    RelayoutPart();
    return nResult;
}

INT_PTR CScoreContext::EditDrumTrack(CWnd* pParent)
{
    if (!m_pScore || !m_pTransaction)
        return IDCANCEL;
    CSelectAutoDrumPtrn dialog(m_pScore, pParent);
    const INT_PTR nResult = RunAutoDrumTrackDialog(*m_pScore, *m_pTransaction, dialog);
    // "Modify" edits the pattern in a new MIDI document; "New Pattern" starts a score from the drum
    // template.
    CQuavermont4App* pApp = GetQuavermont4App();
    if (!pApp
        || (nResult != CSelectAutoDrumPtrn::kModifyPattern && nResult != CSelectAutoDrumPtrn::kNewPattern))
        return nResult;
    int nTemplate = kTemplateMaskScore;
    if (nResult == CSelectAutoDrumPtrn::kModifyPattern) {
        pApp->GetDrumTrackSettings().pattern = dialog.GetPatternToEdit();
        pApp->AddFlags(kAppFlagDrumTrackSettings);
        // The pattern opens as a MIDI document, so it takes the MIDI overview template's frame
        // and view; the score template would give it a score view it cannot show.
        nTemplate = kTemplateMaskMidiOverview;
    } else {
        pApp->AddFlags(kAppFlagNewDrumScore);
    }
    if (CDocTemplate* pTemplate = pApp->GetTemplateByMask(nTemplate))
        pTemplate->OpenDocumentFile(nullptr);
    pApp->ClearFlags(kAppFlagDrumTrackSettings | kAppFlagNewDrumScore);
    return nResult;
}

} // namespace qm
