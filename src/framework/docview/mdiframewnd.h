// The MDI frames: CMDIFrameWnd, the main frame over the main window's QMdiArea (supplied by the
// application's main frame), which routes commands to the active document window first and
// carries the window commands; CMDIChildWnd, a document frame with its own QMdiSubWindow;
// CChildFrame, the application's document frame with a title suffix.
#pragma once

#include "framework/docview/framewnd.h"
#include "framework/docview/mdiarea.h"
#include "framework/docview/statusbarmac.h"

#include <QPointer>

class QMainWindow;
class QMdiArea;
class QMenu;
class QMdiSubWindow;

namespace qm {

class QMQtMdiArea;

enum : UINT {
    ID_WINDOW_NEW = 57648, // 0xE130
    ID_WINDOW_TILE_HORZ = 57649, // tile
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_VERT = 57651, // stacked
    ID_WINDOW_ARRANGE = 57652, // side by side
    kMenuBarNoDocument = 128,
};

class CMDIChildWnd;

// The MDI client window: a plain window whose map answers the MDI destroy message (wParam: the
// child frame's widget) by destroying that child frame.
class CMDIClientWnd : public CWnd
{
public:
    LRESULT OnMDIDestroy(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

class CMDIFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();

    // The main window's MDI area, supplied by the application's main frame (SetMDIArea).
    virtual QMdiArea* GetMDIClient() const;
    CMDIClientWnd& GetMDIClientWnd() { return m_wndMDIClient; }
    virtual QMQtMdiArea* GetMDIArea() const;
    // Takes the area the main window shows and follows its sub-window activation: the previously
    // active document frame gets OnActivate (0), the new one OnActivate (1); with none active,
    // menu bar 128 is shown.
    void SetMDIArea(QMQtMdiArea* pArea);
    // Shows the menu bar of the id in the main window (a QMainWindow); frames call it when they
    // become active.
    virtual void ShowMenuBar(UINT nMenuBarId);
    UINT GetShownMenuBarId() const { return m_nShownMenuBar; }
    // Shows a frame's status bar in the main window's status area in place of the one shown.
    virtual void PlaceStatusBar(CStatusBarMac* pStatusBar);

    CFrameWnd* GetActiveFrame() override;
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    static CFrameWnd* GetFrameFromWidget(const QWidget* pWidget);
    CRect GetMDIClientRect() const;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = 0x00CF8000, CWnd* pParentWnd = nullptr,
        CCreateContext* pContext = nullptr) override;
    void DelayUpdateFrameMenu(void* hMenuAlt) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommandHelp(UINT nID) override;
    void OnIdleUpdateCmdUI() override;
    LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // Window commands: tile, cascade, stacked, side by side; tabbed mode off, mode saved.
    virtual BOOL OnMDIWindowCmd(UINT nID);
    virtual void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    // A further frame for the active document.
    virtual void OnWindowNew();

    static void RegisterCommands(QMQtActionManager& manager);

protected:
    virtual void OnSubWindowActivated(QMdiSubWindow* pSub);

    CMDIClientWnd m_wndMDIClient;
    QPointer<QMQtMdiArea> m_pMDIArea;
    QPointer<CStatusBarMac> m_pShownStatusBar;
    UINT m_nShownMenuBar = 0;
};

class CMDIChildWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = 0x00CF8000, CWnd* pParentWnd = nullptr,
        CCreateContext* pContext = nullptr) override;
    // Makes the sub-window with a QMQtMdiWidget inside and runs OnCreate.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) override;
    using CFrameWnd::Create;
    // Destroys view, frame and sub-window; the frame is deleted.
    virtual void MDIDestroy();
    BOOL DestroyWindow() override;
    void ActivateFrame(int nCmdShow = -1) override;
    CWnd* GetMessageBar() override;
    // The content widget's rectangle: the area the frame lays out.
    void GetClientRect(LPRECT lpRect) const override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override;
    void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) override;
    // The non-client create message's hook: answers 0.
    BOOL OnNcCreate(LPCREATESTRUCT) override { return 0; }
    // The tooltip-text notifications of every control: answered 0, so they route on.
    virtual BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);

    QMdiSubWindow* GetSubWindow() const;
    // The content widget that holds the view's widget.
    QWidget* GetContentWidget() const;
    CMDIFrameWnd* GetMDIFrame() const;

    void* m_hMenuShared = nullptr;
    BOOL m_bPseudoInactive = FALSE;

    DECLARE_MESSAGE_MAP()
};

class CChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame() = default;

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // On activation (nState not 0): this frame's document when the window left behind showed
    // another one (or none); null on deactivation or when the document stays the same.
    CDocument* DocumentTakingOverFrom(UINT nState, CWnd* pWndOther);

    CString m_strTitleSuffix;
};

// The main frame that is the application's main window, or null.
CMDIFrameWnd* GetMainMDIFrame();
// Replaces the main frame's menu bar by the menus of the id: 1, or 0 without a main frame.
BOOL SetMainFrameMenu(UINT nMenuId);

// When the menu is the Window menu (the one holding Cascade): each time it opens, it ends with the
// area's document windows, numbered, the active one checked; choosing one brings it forward.
void AttachMdiWindowList(QMenu* pMenu, QMdiArea* pArea);
// The rectangle moved, and shrunk where it is larger, to lie inside the area; as it is for an
// empty area.
CRect FitRectInto(const CRect& rect, const CRect& area);

} // namespace qm
