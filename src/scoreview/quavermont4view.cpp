#include "scoreview/quavermont4view.h"

#include "editing/undostack.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cmdui.h"
#include "score/model/score.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include <mutex>

namespace qm {

IMPLEMENT_DYNCREATE(CQuavermont4View, CScrollZoomView)

CQuavermont4Doc* CQuavermont4View::GetScoreDocument() const
{
    return dynamic_cast<CQuavermont4Doc*>(GetDocument());
}

void CQuavermont4View::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CScrollZoomView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->SwitchMainTab(kViewKindScore, false);
}

namespace {

// Undoes (redoes) one group of the view's document and brings the score and the views up to date.
void ScoreViewStep(CQuavermont4View& view, bool bUndo)
{
    CQuavermont4Doc* pDoc = view.GetScoreDocument();
    if (!pDoc)
        return;
    CUndoStack& stack = pDoc->GetUndoStack();
    if (!(bUndo ? stack.Undo() : stack.Redo()))
        return;
    if (CScore* pScore = pDoc->GetScore())
        pScore->RecalcMeasureTimes();
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void ScoreViewShowHistory(CQuavermont4View& view, UINT nCommandId)
{
    CQuavermont4App* pApp = GetQuavermont4App();
    if (CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr)
        pFrame->ShowUndoRedoHistory(nCommandId, &view);
}

} // namespace

void CQuavermont4View::OnUndo()
{
    ScoreViewStep(*this, true);
}

void CQuavermont4View::OnRedo()
{
    ScoreViewStep(*this, false);
}

void CQuavermont4View::OnUpdateUndo(CCmdUI* pCmdUI)
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    pCmdUI->Enable(pDoc && pDoc->GetUndoStack().CanUndo());
}

void CQuavermont4View::OnUpdateRedo(CCmdUI* pCmdUI)
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    pCmdUI->Enable(pDoc && pDoc->GetUndoStack().CanRedo());
}

void CQuavermont4View::OnUndoList()
{
    ScoreViewShowHistory(*this, CUndoStack::ID_EDIT_UNDO);
}

void CQuavermont4View::OnRedoList()
{
    ScoreViewShowHistory(*this, CUndoStack::ID_EDIT_REDO);
}

void CQuavermont4View::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    RegisterCommand<CQuavermont4View>(
        manager, L, 57643, &CQuavermont4View::OnUndo, &CQuavermont4View::OnUpdateUndo);
    RegisterCommand<CQuavermont4View>(
        manager, L, 34110, &CQuavermont4View::OnUndoList, &CQuavermont4View::OnUpdateUndo);
    RegisterCommand<CQuavermont4View>(
        manager, L, 57644, &CQuavermont4View::OnRedo, &CQuavermont4View::OnUpdateRedo);
    RegisterCommand<CQuavermont4View>(
        manager, L, 34111, &CQuavermont4View::OnRedoList, &CQuavermont4View::OnUpdateRedo);
}

void EnsureScoreViewCommands()
{
    static std::once_flag s_once;
    std::call_once(s_once,
        [] { QMQtActionManager::AddRegistration(kRegisterScoreView, &CQuavermont4View::RegisterCommands); });
}

} // namespace qm
