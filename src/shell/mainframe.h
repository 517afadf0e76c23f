// CMainFrame: the program's main window, a QMainWindow that is also the MDI frame of every document
// window. It carries the MDI area, the blue tab bar with its six tool pages, the menu bar (cached
// per menu id), the status bar of the active frame, the mini console and the zoom window, serves
// its own commands, takes files dropped from the desktop and shows the start-up hints.
#pragma once

#include "framework/docview/mdiframewnd.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QMenu;
class QStatusBar;

namespace qm {

class CBlueTabBar;
class CCheckedMessageBox;
class CCmdUI;
class CDialogUndoRedo;
class CView;
class CPaletteSelectorDlg;
class CMidi;
class CQMMiniConsole;
class DynamicDataExchange;
class CToolSearchModel;
class CZoomWnd;
class QMQtActionManager;
class QMQtMdiArea;

// Page states of the tab bar.
enum MainFramePageState : int {
    kPageStateNoDocument = 0,
    kPageStateScore = 1,
    kPageStateMidi = 2,
    kPageStateImage = 3,
    kPageStatePrintPreview = 4,
    kPageStateScoreFlagged = 5,
};

// Settings the main frame keeps.
enum : DWORD {
    kMainFrameGeometrySetting = 8346,
    kMainFrameConsoleGeometrySetting = 8361,
    kMainFrameConsoleVisibleSetting = 8362,
    kMainFrameUserGuideHintSetting = 82,
    kMainFrameQuickKeysHintSetting = 8367,
    kMainFrameEchoSetting = 1429,
};

class CMidi;

class CMainFrame : public QMainWindow, public CMDIFrameWnd
{
    DECLARE_DYNAMIC(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = 0x00CF8000, CWnd* pParentWnd = nullptr,
        CCreateContext* pContext = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The available geometry of the first screen; empty without a screen.
    void GetClientRect(LPRECT lpRect) const override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnClose() override;
    // Restores the geometry of setting 8346 and shows the window normally, else maximised.
    void ShowMainWindow();

    // --- Menus and status bar -----------------------------------------------------------------
    // The menus of the menu-bar id, built once and kept until the frame goes.
    const std::vector<QMenu*>& GetMenus(UINT nMenuId);
    // Clears the menu bar and adds the cached menus of the id in order.
    void SetMenuBar(UINT nMenuId);
    void ShowMenuBar(UINT nMenuBarId) override { SetMenuBar(nMenuBarId); }
    // Shows the frame's status bar in place of the one shown, carrying over the search text.
    void InstallStatusBar(CStatusBarMac* pStatusBar);
    void PlaceStatusBar(CStatusBarMac* pStatusBar) override { InstallStatusBar(pStatusBar); }
    // The status part of the command's prompt in pane 0 of the active frame's status bar.
    void ShowCommandPrompt(int nCommandId);
    void OnFocusStatusSearch();

    // --- Tab pages -----------------------------------------------------------------------------
    void SetViewKind(int nViewKind, bool bFlag);
    void SetPageState(int nState, bool bForced);
    int GetPageState() const { return m_nPageState; }
    void UpdateVoiceButtons(int nColorKind, bool bVisible);
    CRect GetVoiceColorButtonRect() const;
    QRect GetMdiAreaRect() const;
    CBlueTabBar* GetTabBar() const { return m_pTabBar; }
    CZoomWnd* GetZoomWnd() const { return m_pZoomWnd.get(); }
    CQMMiniConsole* GetMiniConsole() const { return m_pMiniConsole.get(); }
    // The mini console plays the document's MIDI data and shows its play range.
    void SetMiniConsoleMidi(CMidi* pMidi);
    CPaletteSelectorDlg* GetPaletteSelector() const { return m_pPaletteSelector.get(); }
    QMQtMdiArea* GetMdiAreaWidget() const { return m_pMdiArea; }
    void ShowSymbolSelector(bool bShow);
    // The score view that last became active or took the focus; null when none is left.
    CView* GetCurrentScoreView() const { return m_pCurrentScoreView; }
    void SetCurrentScoreView(CView* pView) { m_pCurrentScoreView = pView; }
    // The MIDI document of the active window: the mini console's measure range, an open MIDI
    // console and the play-range dialog follow it.
    void SetActiveMidi(CMidi* pMidi);
    // The palette tools the status bars' tool search completes against: built on first request
    // and kept with the main window.
    CToolSearchModel* GetToolSearchModel();
    // For 57643 (undo) or 57644 (redo) and a view with a score document: fills the history popup
    // with the document's undo (redo) history and shows it under the command's button on the
    // current page; nothing when the page has no such button.
    void ShowUndoRedoHistory(UINT nCommandId, CView* pView);
    CDialogUndoRedo* GetUndoRedoWindow() const { return m_pUndoRedo.get(); }
    UINT GetUndoRedoCommand() const { return m_nUndoRedoCommand; }

    // --- Hints ---------------------------------------------------------------------------------
    void OnUserGuideHint();
    void ShowQuickKeysHint();
    // Ends every open hint box with Cancel.
    void CloseHintBoxes();
    // Tells the user that Play cannot be heard (no device sounds, or the clock did not start), in
    // a box that does not stop the program; one box at a time.
    void ShowSilentPlaybackNotice(bool bStarted);
    QMessageBox* GetSilentPlaybackNotice() const { return m_pSilentNotice; }
    int GetOpenHintCount() const { return int(m_hintBoxes.size()); }

    // --- Commands ------------------------------------------------------------------------------
    void OnToggleTabbedDocuments();
    void OnUpdateToggleTabbedDocuments(CCmdUI* pCmdUI);
    void OnToggleMiniConsole();
    void OnUpdateToggleMiniConsole(CCmdUI* pCmdUI);
    void OnEcho();
    void OnUpdateEcho(CCmdUI* pCmdUI);
    // Stops playback and runs the device dialog; applied devices re-time the scores and renew the
    // documents' device binding. Then the Playback page is selected and the VST editor shown.
    void OnMidiDevices();
    // Runs the VST setup dialog: a confirmed setup reopens the VST device to load its plug-in list;
    // otherwise the scores' timing is recomputed.
    void OnPlaybackSetupVst();
    // Runs the task window modally.
    void OnTaskWindow();
    void OnPlayPause();
    void OnStop();
    void OnToBeginning();
    void OnUpdatePlayback(CCmdUI* pCmdUI);
    void OnMidiPanic();
    // Brings an open floating jukebox forward; otherwise runs the jukebox dialog and, when
    // confirmed, shows the floating jukebox.
    void OnJukebox();
    void OnRecoverAutosaved();
    // The recovery of the latest autosaved job, as the posted start-up task runs it.
    void RecoverLatestJob() { OnRecoverAutosaved(); }
    // Shows or hides the VST device's plug-in editor; without a VST device the command is disabled.
    void OnVstEditor();
    void OnUpdateVstEditor(CCmdUI* pCmdUI);
    void OnEmptyCommand() { }
    void OnEmptyUpdate(CCmdUI*) { }
    static void RegisterCommands(QMQtActionManager& manager);

protected:
    // Every native event of the window goes to the command server first; its answer stands.
    bool nativeEvent(const QByteArray& eventType, void* pMessage, long* pResult) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    void OnSubWindowActivated(QMdiSubWindow* pSub) override;

private:
    void FillTabPages();
    // Runs a hint box with a check box of the given text ("Don't show this window again"); a ticked
    // box clears the hidden setting. Answers the box's result.
    int RunHintBox(DWORD nSetting, const QString& caption, const QString& text, const QString& checkText);

    QWidget* m_pCentralWidget = nullptr;
    QMQtMdiArea* m_pMdiArea = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    CBlueTabBar* m_pTabBar = nullptr;
    std::unique_ptr<CQMMiniConsole> m_pMiniConsole;
    std::unique_ptr<DynamicDataExchange> m_pCommandServer;
    std::unique_ptr<CZoomWnd> m_pZoomWnd;
    std::unique_ptr<CPaletteSelectorDlg> m_pPaletteSelector;
    std::unique_ptr<CDialogUndoRedo> m_pUndoRedo;
    UINT m_nUndoRedoCommand = 0;
    std::map<UINT, std::vector<QMenu*>> m_menuCache;
    std::vector<CCheckedMessageBox*> m_hintBoxes; // the boxes open now, for closing at exit
    QPointer<QMessageBox> m_pSilentNotice;
    int m_nPageState = -1;
    CView* m_pCurrentScoreView = nullptr;
    CToolSearchModel* m_pToolSearchModel = nullptr; // a child of this window
};

} // namespace qm
