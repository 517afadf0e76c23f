// CFrameWnd: the window that holds a view. It creates the view of its creation context, keeps the
// active view, lays out the view with its status bar and scroll bars, builds its title from its
// own title and the active document's, and routes commands (active view, itself, the
// application). Subclasses supply the widget (a QMainWindow, a QMdiSubWindow) before Create runs.
#pragma once

#include "framework/core/collections.h"
#include "framework/docview/doctemplate.h"
#include "framework/windows/wnd.h"
#include "resources/menutemplates.h"

#include <vector>

namespace qm {

class CDocument;
class CStatusBarMac;
class CView;
class QMQtActionManager;

enum : DWORD {
    FWS_ADDTOTITLE = 0x00008000,
    FWS_PREFIXTITLE = 0x00004000,
    FWS_SNAPTOBARS = 0x00002000,
};
enum : UINT {
    AFX_IDW_STATUS_BAR = 0xE801, // 59393, also the toggle-status-bar command
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
    ID_INDICATOR_KANA = 59142,
    AFX_IDS_IDLEMESSAGE = 57345,
    AFX_IDS_HELPMODEMESSAGE = 57346,
};
// Window numbers that do not show: -1 before numbering, 0 for the only frame of a document.
constexpr int kFrameWindowUnnumbered = -1;
// Status bar and scroll bar sizes of the frame layout.
constexpr int kFrameStatusBarHeight = 20;
constexpr int kFrameScrollBarSize = 15;

class CControlBar;

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    // Deletes its status bar and scroll bars and leaves the frame list.
    ~CFrameWnd() override;

    CFrameWnd* AsFrameWnd() override { return this; }

    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = 0x00CF8000, CWnd* pParentWnd = nullptr,
        CCreateContext* pContext = nullptr);
    // 0 when the frame has no widget yet; otherwise places it, runs OnCreate and answers 1.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext);
    using CWnd::Create;
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    virtual void GetMessageString(UINT, CString& rMessage) const { rMessage.Empty(); }
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual CWnd* GetMessageBar();
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    virtual void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    virtual BOOL OnBarCheck(UINT nID);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    virtual void OnUpdateFrameMenu(void*) { }
    virtual void DelayUpdateFrameMenu(void* hMenuAlt);
    virtual LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    virtual void OnIdleUpdateCmdUI();
    virtual BOOL OnCommandHelp(UINT nID);
    virtual LRESULT OnHelpHitTest();
    virtual void OnUpdateKeyIndicator(CCmdUI* pCmdUI);

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    CView* GetView() const { return m_pView; }
    // The status bar, made at the first request (ten panes) and owned by the frame.
    CStatusBarMac* GetStatusBar(UINT nID = AFX_IDW_STATUS_BAR);
    CStatusBarMac* GetStatusBarIfCreated() const { return m_pStatusBar; }
    // The status bar a document view gives a frame that has none yet: panes 1-3 100 pixels wide,
    // 4-8 hidden and 9 30 pixels.
    void CreateViewStatusBar(UINT nID);

    // The frame's control bars (not owned; a bar leaves the list when it goes).
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    CControlBar* GetControlBar(UINT nID) const;
    const std::vector<CControlBar*>& GetControlBars() const { return m_controlBars; }
    // Sizes the bar to its fixed size and shows or hides it; delayed, the change waits for the next
    // idle layout of the docking frame.
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    UINT GetIdleFlags() const { return m_nIdleFlags; }
    // Makes the frame's scroll bars (a new request replaces the old ones).
    void CreateScrollBars();
    CScrollBar* GetHorzScrollBar() const { return m_pHScrollBar; }
    CScrollBar* GetVertScrollBar() const { return m_pVScrollBar; }
    void UpdateFrameTitleForDocument(const char* lpszDocName);
    // The frame-style bits (FWS_...) the frame was created with; window styles of frames are
    // derived from their widget and do not keep them.
    DWORD GetFrameStyle() const { return m_dwFrameStyle; }
    void SetFrameStyle(DWORD dwStyle) { m_dwFrameStyle = dwStyle; }
    int GetWindowNumber() const { return m_nWindow; }
    void SetWindowNumber(int nWindow) { m_nWindow = nWindow; }
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(const char* lpszTitle) { m_strTitle = lpszTitle; }
    UINT GetResourceID() const { return m_nIDHelp; }
    UINT GetTrackingID() const { return m_nIDTracking; }
    // True while a menu item is being tracked: the tracked id is neither 0 nor one of the idle or
    // help-mode prompts set when the menu closes.
    BOOL IsTracking() const;
    UINT GetLastMessageID() const { return m_nIDLastMessage; }

    // Handlers.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnClose() override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnMenuSelect(UINT nItemID, UINT nFlags, CMenu* pSysMenu) override;
    // Lets each command item of the popup update itself through this frame; with automatic
    // enabling, commands below 0xF000 that nothing handles are disabled.
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) override;
    BOOL OnNcActivate(BOOL bActive) override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    void PostNcDestroy() override;
    virtual void OnShutdown(BOOL bEnding);

    static void RegisterCommands(QMQtActionManager& manager);
    // A menu command record whose own callback zooms the frame's view (its child 0xE900) in by
    // one step; it does nothing once the frame is gone or when its view does not zoom.
    MenuTemplateItem MakeZoomInCommand(const QString& strText) const;
    // The idle step of the frames other than the main window: a frame whose show delay is 0 is
    // hidden; a visible frame or one with a pending show code refreshes its command states; a
    // positive show code is applied. The application runs it on idle.
    static void IdleUpdateFrames();
    // The frames in creation order (the process-wide frame list).
    static const std::vector<CFrameWnd*>& GetFrameList();
    // The frame whose widget is the given one, or null.
    static CFrameWnd* FromWidget(const QWidget* pWidget);

    // Called first in OnClose when set.
    void (*m_lpfnCloseProc)(CFrameWnd* pFrameWnd) = nullptr;
    BOOL m_bAutoMenuEnable = TRUE;
    BOOL m_bHelpMode = FALSE;

protected:
    friend class CDocument;
    CView* m_pView = nullptr;
    CView* m_pViewActive = nullptr;
    CScrollBar* m_pVScrollBar = nullptr;
    CScrollBar* m_pHScrollBar = nullptr;
    CStatusBarMac* m_pStatusBar = nullptr;
    int m_nWindow = kFrameWindowUnnumbered;
    DWORD m_dwFrameStyle = 0;
    CString m_strTitle;
    UINT m_nIDHelp = 0;
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;
    UINT m_nIdleFlags = 0;
    void* m_hMenuAlt = nullptr;
    BOOL m_bInRecalcLayout = FALSE;
    BOOL m_bStayActive = FALSE;
    BOOL m_bNoPopupMessage = FALSE;
    int m_nShowDelay = -1;
    CRect m_rectBorder;
    std::vector<CControlBar*> m_controlBars;
};

} // namespace qm
