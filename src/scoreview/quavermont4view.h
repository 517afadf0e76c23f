// CQuavermont4View: the view of a score document. Its layout and drawing of the score are not
// built yet: it shows an empty page area and tells the main frame which tool pages fit it.
#pragma once

#include "framework/widgets/scrollzoomview.h"

namespace qm {

class CCmdUI;
class CQuavermont4Doc;
class QMQtActionManager;

class CQuavermont4View : public CScrollZoomView
{
    DECLARE_DYNCREATE(CQuavermont4View)
public:
    CQuavermont4View() = default;

    CQuavermont4Doc* GetScoreDocument() const;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    // Undo and redo of the document's groups; the history lists open under their buttons.
    void OnUndo();
    void OnRedo();
    void OnUpdateUndo(CCmdUI* pCmdUI);
    void OnUpdateRedo(CCmdUI* pCmdUI);
    void OnUndoList();
    void OnRedoList();
    static void RegisterCommands(QMQtActionManager& manager);
};

// Adds the score view's command registration once.
void EnsureScoreViewCommands();

} // namespace qm
