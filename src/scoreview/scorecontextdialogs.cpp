// The score context's Go To and Zerav Urevu dialogs and the refresh the score-structure dialogs
// ask for.
#include "scoreview/scorecontext.h"

#include "dialogs/gotodlg.h"
#include "dialogs/unifyscoredlg.h"
#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "framework/progress/progressinterface.h"
#include "framework/windows/actionmanager.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "scoreview/scorecontextview.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

// Reports which voices the part and the current line use, and runs two modal dialogs: one moves a
// view to a part, page or bar, the other unifies signatures across the part. Both dialogs bring
// the context up to date first, because their starting values come from its part, line and page
// state. Navigation writes a page and line index into the target context and then calls
// FinishStep. Unifying edits the part inside an edit group and syncs again afterwards. Bar ranges,
// for the dialog limits and for the bar search, come from the two barline helpers below.
constexpr UINT kUnifySignaturesStep = 44157;

// The number of a bar column's first bar (its start barline's), 0 without one.
int FirstNumberOf(const CSystem* pBar)
{
    return pBar && pBar->GetStartBarline() ? pBar->GetStartBarline()->GetBarNumber() : 0;
}

// The number of a bar column's last bar: the end barline carries the number of the bar after it
// (a multi-bar rest spans several numbers).
int LastNumberOf(const CSystem* pBar)
{
    if (!pBar)
        return 0;
    const int nFirst = FirstNumberOf(pBar);
    // With a first number of 5 and an end barline numbered 9, the column covers 5 to 8. The max
    // keeps the range from ending before it starts when the end barline has a lower number, such
    // as 0.
    return pBar->GetEndBarline() ? std::max(nFirst, pBar->GetEndBarline()->GetBarNumber() - 1) : nFirst;
}

} // namespace

// Returns one entry per main staff, with 1 in the slot of each voice in use. A null part or one
// without a system manager gives an empty vector.
std::vector<CScoreContext::TStaffVoices> CScoreContext::VoicesInPart(const CPart* pPart)
{
    const CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    const int nStaves = pManager ? pManager->GetMainStaffCount() : 0;
    std::vector<TStaffVoices> voices(std::size_t(nStaves), TStaffVoices {});
    for (int i = 0; i < nStaves; ++i) {
        const CStaff* pStaff = pManager->GetMainStaff(i);
        for (int v = 0; v < 4 && pStaff; ++v)
            voices[std::size_t(i)][std::size_t(v)] = pStaff->HasVoiceInUse(v) ? 1 : 0;
    }
    return voices;
}

// Entries follow the part's main staff order, not the line's, so the result matches VoicesInPart
// index for index. Main staves that the line doesn't show keep zeros.
std::vector<CScoreContext::TStaffVoices> CScoreContext::VoicesInLine(
    const CPart* pPart, const CZAVSystem* pLine)
{
    const CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    const int nStaves = pManager ? pManager->GetMainStaffCount() : 0;
    std::vector<TStaffVoices> voices(std::size_t(nStaves), TStaffVoices {});
    for (int s = 0; pLine && s < pLine->GetStaffCount(); ++s) {
        const CZAVStaff* pStaff = pLine->GetStaff(s);
        const CStaff* pModel = pStaff ? pStaff->GetStaff() : nullptr;
        const int n = pModel ? pModel->GetIndex() : -1;
        // The model index addresses the vector below, so staves without a model or outside the
        // main staves must be skipped.
        if (n < 0 || n >= nStaves)
            continue;
        for (int v = 0; v < 4; ++v)
            if (pStaff->HasVoice(v))
                voices[std::size_t(n)][std::size_t(v)] = 1;
    }
    return voices;
}

std::vector<CScoreContext::TStaffVoices> CScoreContext::GetVoicesInLine() const
{
    return VoicesInLine(m_pPart, m_pLine);
}

std::vector<CScoreContext::TStaffVoices> CScoreContext::GetVoicesInPart() const
{
    return VoicesInPart(m_pPart);
}

bool CScoreContext::PassMouseWheelToView(UINT nFlags, short zDelta, const CPoint& screenPoint)
{
    return m_pView && m_pView->PassMouseWheel(nFlags, zDelta, screenPoint);
}

void CScoreContext::RefreshViews()
{
    ForceSync();
    if (m_pView)
        m_pView->InvalidateView();
}

// Returns true only once the target has moved. Cancelling, or a part or bar that can't be found,
// returns false before any index of the target is changed.
bool CScoreContext::GoTo(const std::function<CScoreContext*()>& openNewView)
{
    ForceSync();
    if (!m_pScore)
        return false;
    CGotoDlg dialog;
    // Indices are zero-based here and one-based in the dialog; the cases below subtract 1 again.
    dialog.m_nValue[CGotoDlg::kPart] = m_nPartIndex + 1;
    dialog.m_nValue[CGotoDlg::kPage] = m_nPageIndex + 1;
    dialog.m_nMaximum[CGotoDlg::kPart] = std::max(1, GetPartCount());
    dialog.m_nMaximum[CGotoDlg::kPage] = std::max(1, m_pScore->GetPageCount());
    if (m_pLine && m_pLine->GetBarCount() > 0)
        dialog.m_nValue[CGotoDlg::kMeasure] = FirstNumberOf(m_pLine->GetFirstBar());
    if (const CSystemManager* pBars = m_pPart ? m_pPart->GetSystemManager() : nullptr;
        pBars && pBars->GetSystemCount() > 0) {
        dialog.m_nMinimum[CGotoDlg::kMeasure] = FirstNumberOf(pBars->GetFirstSystem());
        dialog.m_nMaximum[CGotoDlg::kMeasure] = LastNumberOf(pBars->GetLastSystem());
    }
    if (dialog.DoModal() != IDOK)
        return false;

    CScoreContext* pTarget = this;
    // The new view is opened only after OK, and this context remains the target if none is
    // returned.
    if (dialog.m_bNewView && openNewView)
        if (CScoreContext* pNew = openNewView())
            pTarget = pNew;
    pTarget->EnsureSynced();
    switch (CGotoDlg::GetRememberedKind()) {
    case CGotoDlg::kPart: {
        const int nIndex
            = pTarget->PartPageIndex(m_pScore->GetPart(dialog.m_nValue[CGotoDlg::kPart] - 1), false);
        if (nIndex < 0)
            return false;
        pTarget->m_nPageIndex = nIndex;
        pTarget->m_nLineIndex = 0;
        break;
    }
    case CGotoDlg::kPage:
        // The inner max keeps the upper bound from dropping to -1 for a score without pages, since
        // std::clamp needs low <= high. With 10 pages, an entry of 12 becomes index 9.
        pTarget->m_nPageIndex
            = std::clamp(dialog.m_nValue[CGotoDlg::kPage] - 1, 0, std::max(0, m_pScore->GetPageCount() - 1));
        pTarget->m_nLineIndex = 0;
        break;
    default: {
        // A bar number that no laid-out line of the part holds leaves the view where it was.
        const CPart* pPart = pTarget->m_pPart ? pTarget->m_pPart : m_pPart;
        if (!pPart)
            return false;
        const int nNumber = dialog.m_nValue[CGotoDlg::kMeasure];
        const CZAVPage* pFoundPage = nullptr;
        int nFoundLine = -1;
        for (const auto& pPage : pPart->GetPages()) {
            for (int i = 0; i < pPage->GetLineCount() && nFoundLine < 0; ++i) {
                const CZAVSystem* pLine = pPage->GetLine(i);
                // A line spanning bars 5 to 8 matches 5, 7 or 8. The first match ends both loops.
                if (pLine && pLine->GetBarCount() > 0 && FirstNumberOf(pLine->GetFirstBar()) <= nNumber
                    && nNumber <= LastNumberOf(pLine->GetLastBar())) {
                    pFoundPage = pPage.get();
                    nFoundLine = i;
                }
            }
            if (pFoundPage)
                break;
        }
        if (!pFoundPage)
            return false;
        // The search walks the part's own pages, while m_nPageIndex counts pages of the whole
        // score, so the loop position can't be used here.
        pTarget->m_nPageIndex = pFoundPage->GetScorePageIndex();
        pTarget->m_nLineIndex = nFoundLine;
        break;
    }
    }
    pTarget->FinishStep();
    return true;
}

bool CScoreContext::UnifySignaturesTask(CProgressInterface& progress, const TUnifyOptions& options)
{
    if (!m_pPart || !m_pPart->GetSystemManager())
        return false;
    // The reference stays null when spacing is off, or when the current line is the basis and
    // there is no line or it has no bars.
    const CSystem* pReference = nullptr;
    if (options.bSpacing)
        pReference = options.nSpacingBasis == 1
            ? m_pPart->GetSystemManager()->GetFirstSystem()
            : (m_pLine && m_pLine->GetBarCount() > 0 ? m_pLine->GetFirstBar() : nullptr);
    m_pPart->UnifySignatures(m_pTransaction, options, &progress, pReference);
    return true;
}

bool CScoreContext::UnifyScore()
{
    EnsureSynced();
    if (!m_pScore)
        return false;
    // The largest staff count of any part picks the preselected key basis: 5 staves give 0, 6 give
    // 1.
    int nMostStaves = 0;
    for (int p = 0; p < m_pScore->GetPartCount(); ++p)
        if (const CPart* pPart = m_pScore->GetPart(p); pPart && pPart->GetSystemManager())
            nMostStaves = std::max(nMostStaves, pPart->GetSystemManager()->GetStaffCount());
    IPropertiesOwner* pSettings = GetSettingsApp();
    CUnifyScoreDlg dialog;
    // The checkbox is the inverse of the stored setting, so it is negated here and again when
    // saved. Without a settings object it starts cleared.
    dialog.m_bDoNotLaunch
        = pSettings && !pSettings->GetDialogBool(CUnifyScoreDlg::kLaunchAfterRecognitionSetting) ? 1 : 0;
    dialog.m_options.nKeyBasis = nMostStaves > 5 ? 1 : 0;
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK && m_pPart) {
        // A pure score edit behind the progress dialog; its step is opened and closed here.
        {
            // The inner braces end the group before ForceSync runs, so the sync sees the finished
            // edit.
            CEditGroup group(m_pTransaction, kUnifySignaturesStep);
            const TUnifyOptions options = dialog.m_options;
            RunLayoutTask([this, options](CProgressInterface& progress) {
                return UnifySignaturesTask(progress, options);
            });
        }
        ForceSync();
    }
    // Saved on cancel too, so the launch choice persists even when nothing is unified.
    if (pSettings)
        pSettings->SetDialogBool(CUnifyScoreDlg::kLaunchAfterRecognitionSetting, dialog.m_bDoNotLaunch == 0);
    return nResult == IDOK;
}

} // namespace qm
