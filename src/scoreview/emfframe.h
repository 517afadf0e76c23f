// CEMFFrame: the MDI child frame of a score document. Its client area is a CEMFSplitter of two
// score views of the document, the page-image pane and the score pane, stacked or side by side;
// it serves the "Split screen" and "View Panes" commands.
#pragma once

#include "framework/docview/mdiframewnd.h"
#include "scoreview/emfsplitter.h"
#include "scoreview/scoreviewcommandids.h"

namespace qm {

class CCmdUI;
class QMQtActionManager;

// The frame's commands.
enum : int {
    ID_SPLIT_HORIZONTAL = 852,
    ID_SPLIT_VERTICAL = 853,
    ID_SPLIT_OVERLAY = 854,
    ID_CLOSE_OVERLAY = 865,
    ID_PANE_RATIO = 1216,
    ID_VIEW_BOTH_PANES = kCmdViewTiffAndZav,
    ID_VIEW_SCORE_PANE_ONLY = kCmdShowOnlyScore,
    ID_VIEW_IMAGE_PANE_ONLY = kCmdShowOnlyScannedImage,
};

class CEMFFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CEMFFrame)
public:
    CEMFFrame() = default;
    ~CEMFFrame() override;

    CEMFSplitter& GetSplitter() { return m_splitter; }

    // Maximised when the main window has no active document window.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) override;
    using CChildFrame::Create;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;
    void OnClose() override;
    // A score window coming forward from another document's window: the consoles follow its MIDI.
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;

    void OnSplitHorizontal();
    void OnSplitVertical();
    void OnOverlay() { }
    void OnCloseOverlay();
    void OnPaneRatio() { }
    void OnViewBoth() { m_splitter.ShowBothPanes(); }
    void OnViewScoreOnly() { m_splitter.ShowScorePaneOnly(); }
    void OnViewImageOnly() { m_splitter.ShowImagePaneOnly(); }
    void OnUpdateSplitHorizontal(CCmdUI* pCmdUI);
    void OnUpdateSplitVertical(CCmdUI* pCmdUI);
    void OnUpdateOverlay(CCmdUI* pCmdUI);
    void OnUpdatePaneRatio(CCmdUI* pCmdUI);
    void OnUpdateViewBoth(CCmdUI* pCmdUI);
    void OnUpdateViewScoreOnly(CCmdUI* pCmdUI);
    void OnUpdateViewImageOnly(CCmdUI* pCmdUI);

    static void RegisterCommands(QMQtActionManager& manager);

protected:
    // The overlay question's answer (6 keeps the overlay) and whether its box was ticked.
    virtual int AskCloseOverlay(bool& bDontAskAgain);

private:
    // Leaves overlay for both panes, then rearranges.
    void SplitTo(int nMode);

    CEMFSplitter m_splitter;
};

// Adds the score frame's command registration once.
void EnsureScoreFrameCommands();

} // namespace qm
