/*
 * A child window that shows a score in a two-pane splitter and switches between stacked,
 * side-by-side and overlaid panes. Creation builds the splitter and takes the score pane as the
 * frame's view; the first update then initialises each pane's view. The splitter holds the current
 * mode and the visible panes, and both the commands and their menu updates read it, so the frame
 * keeps no copy that could drift. Commands reach the frame through a registration that
 * EnsureScoreFrameCommands adds once.
 */
#include "scoreview/emfframe.h"

#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/checkedmessagebox.h"
#include "scoreview/quavermont4view.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4doc.h"

#include <mutex>

namespace qm {

IMPLEMENT_DYNCREATE(CEMFFrame, CChildFrame)

namespace {

constexpr DWORD kEMFFrameMaximizedStyle = 0x01000000;
constexpr DWORD kEMFSplitterStyle = 0x50300001;
constexpr UINT kEMFCloseFileCommand = kCmdClose;
constexpr DWORD kEMFOverlayQuestionSetting = 1809;
constexpr DWORD kEMFAlwaysOverlaySetting = 73;

} // namespace

CEMFFrame::~CEMFFrame() = default;

BOOL CEMFFrame::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    if (!pParentWnd)
        pParentWnd = AfxGetMainWnd();
    auto* pMain = dynamic_cast<CMDIFrameWnd*>(pParentWnd);
    // Only a child opened while no other is active starts maximized. If the parent is not an MDI
    // frame, the style passes through unchanged.
    if (pMain && !pMain->MDIGetActive())
        dwStyle |= kEMFFrameMaximizedStyle;
    return CChildFrame::Create(
        lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, lpszMenuName, dwExStyle, pContext);
}

BOOL CEMFFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // Side by side is one row of two columns; any other mode starts as two rows of one column.
    const bool bSideBySide = m_splitter.GetMode() == kEMFSplitSideBySide;
    if (!m_splitter.Create(this, bSideBySide ? 1 : 2, bSideBySide ? 2 : 1, CSize(10, 10), pContext,
            kEMFSplitterStyle, AFX_IDW_PANE_FIRST))
        return FALSE;
    // Set only after the splitter exists, since the score pane is created with it.
    m_pView = m_splitter.GetScorePane();
    return TRUE;
}

void CEMFFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // Each view is initialised before it is made active, and the last existing pane ends up as the
    // active one. When the frame is not to be shown, this is skipped and only the frame counts and
    // the title are brought up to date.
    if (bMakeVisible) {
        for (int i = 0; i < m_splitter.GetPaneCount(); ++i) {
            if (CQuavermont4View* pView = m_splitter.GetPaneByIndex(i)) {
                pView->OnInitialUpdate();
                SetActiveView(pView, TRUE);
            }
        }
        ActivateFrame(-1);
    }
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CEMFFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CChildFrame::OnActivate(nState, pWndOther, bMinimized);
    // The mini console, an open MIDI console and the play-range dialog follow the active score;
    // the latter two would otherwise go on editing the score of the window left behind.
    if (auto* pDoc = dynamic_cast<CQuavermont4Doc*>(DocumentTakingOverFrom(nState, pWndOther)))
        pDoc->FollowMidiInConsoles();
}

void CEMFFrame::OnClose()
{
    CChildFrame::OnClose();
    // The message is posted, not sent, so the main window handles it after this handler has
    // returned.
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, kEMFCloseFileCommand, 0);
}

void CEMFFrame::SplitTo(int nMode)
{
    if (m_splitter.GetMode() == kEMFSplitOverlay) {
        m_splitter.ShowBothPanes();
        // Overlay shows one pane over the other; leaving it starts from the stacked layout.
        m_splitter.SetMode(kEMFSplitStacked);
    }
    // From overlay, a request for the stacked layout ends here, because the block above has
    // already set that mode. A request for side by side goes on to Rearrange and a redraw of the
    // document's views.
    if (m_splitter.GetMode() == nMode)
        return;
    m_splitter.Rearrange(nMode);
    if (CDocument* pDoc = GetActiveDocument())
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CEMFFrame::OnSplitHorizontal()
{
    SplitTo(kEMFSplitStacked);
}

void CEMFFrame::OnSplitVertical()
{
    SplitTo(kEMFSplitSideBySide);
}

// Returns the button pressed and passes the state of the check box back through the reference.
int CEMFFrame::AskCloseOverlay(bool& bDontAskAgain)
{
    CCheckedMessageBox box(this);
    const int nResult = box.DoButtonsBox(22507, 22504, 63051, 22505, 22506, 0, 0, 0, 0);
    bDontAskAgain = box.m_nCheck != 0;
    return nResult;
}

void CEMFFrame::OnCloseOverlay()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    // The question appears only while its setting is on. Yes stores true for the overlay setting
    // and any other answer stores false; ticking the box switches the question off for later
    // closes. Whatever the answer, or with no settings at all, the panes go back to the stacked
    // layout.
    if (pSettings && pSettings->GetHiddenBool(kEMFOverlayQuestionSetting)) {
        bool bDontAskAgain = false;
        const int nResult = AskCloseOverlay(bDontAskAgain);
        pSettings->SetDialogBool(kEMFAlwaysOverlaySetting, nResult == IDYES);
        if (bDontAskAgain)
            pSettings->SetHiddenBool(kEMFOverlayQuestionSetting, false);
    }
    OnSplitHorizontal();
}

void CEMFFrame::OnUpdateSplitHorizontal(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_splitter.GetMode() == kEMFSplitStacked);
}

void CEMFFrame::OnUpdateSplitVertical(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_splitter.GetMode() == kEMFSplitSideBySide);
}

void CEMFFrame::OnUpdateOverlay(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_splitter.GetMode() == kEMFSplitOverlay);
}

void CEMFFrame::OnUpdatePaneRatio(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CEMFFrame::OnUpdateViewBoth(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    // Which panes are visible is separate from the split mode, so these three commands form their
    // own radio group.
    pCmdUI->SetRadio(m_splitter.GetVisiblePanes() == kEMFPanesBoth);
}

void CEMFFrame::OnUpdateViewScoreOnly(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(m_splitter.GetVisiblePanes() == kEMFPanesScoreOnly);
}

void CEMFFrame::OnUpdateViewImageOnly(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(m_splitter.GetVisiblePanes() == kEMFPanesImageOnly);
}

void CEMFFrame::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelChildFrame;
    using F = CEMFFrame;
    RegisterCommand<F>(manager, L, ID_SPLIT_HORIZONTAL, &F::OnSplitHorizontal, &F::OnUpdateSplitHorizontal);
    RegisterCommand<F>(manager, L, ID_SPLIT_VERTICAL, &F::OnSplitVertical, &F::OnUpdateSplitVertical);
    RegisterCommand<F>(manager, L, ID_SPLIT_OVERLAY, &F::OnOverlay, &F::OnUpdateOverlay);
    // Registered without an update handler, unlike the other commands here.
    RegisterCommand<F>(manager, L, ID_CLOSE_OVERLAY, &F::OnCloseOverlay);
    RegisterCommand<F>(manager, L, ID_PANE_RATIO, &F::OnPaneRatio, &F::OnUpdatePaneRatio);
    RegisterCommand<F>(manager, L, ID_VIEW_BOTH_PANES, &F::OnViewBoth, &F::OnUpdateViewBoth);
    RegisterCommand<F>(manager, L, ID_VIEW_SCORE_PANE_ONLY, &F::OnViewScoreOnly, &F::OnUpdateViewScoreOnly);
    RegisterCommand<F>(manager, L, ID_VIEW_IMAGE_PANE_ONLY, &F::OnViewImageOnly, &F::OnUpdateViewImageOnly);
}

void EnsureScoreFrameCommands()
{
    // Repeated calls are harmless: the flag lets the registration be added a single time, even if
    // several threads arrive together.
    static std::once_flag s_once;
    std::call_once(
        s_once, [] { QMQtActionManager::AddRegistration(kRegisterEMFFrame, &CEMFFrame::RegisterCommands); });
}

} // namespace qm
