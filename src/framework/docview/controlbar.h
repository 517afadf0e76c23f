// Control bars of a frame window and the dock state record. Bars here are widgets docked in their
// frame's layout; nothing floats, so a bar's docking frame is its parent frame or its docking site.
#pragma once

#include "framework/core/collections.h"
#include "framework/windows/wnd.h"

namespace qm {

class CFrameWnd;

enum : UINT {
    AFX_IDW_DOCKBAR_TOP = 0xE81B,
    AFX_IDW_DOCKBAR_LEFT = 0xE81C, // 59420
    AFX_IDW_DOCKBAR_RIGHT = 0xE81D, // 59421
    AFX_IDW_DOCKBAR_BOTTOM = 0xE81E,
};

class CControlBar : public CWnd
{
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    // The bar's size without stretching: its widget's preferred size.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // Bars never float in this framework.
    BOOL IsFloating() const { return FALSE; }
    BOOL IsVisible() const;
    // The id of the dock bar the bar sits in (0: none); the left and right dock bars make it vertical.
    void SetDockBarId(UINT nId) { m_nDockBarId = nId; }
    UINT GetDockBarId() const { return m_nDockBarId; }
    BOOL IsHorizontal() const
    {
        return m_nDockBarId != AFX_IDW_DOCKBAR_LEFT && m_nDockBarId != AFX_IDW_DOCKBAR_RIGHT;
    }
    // The frame the bar docks in: its parent frame, else the docking site it was given.
    CFrameWnd* GetDockingFrame() const;
    void SetDockSite(CFrameWnd* pFrame) { m_pDockSite = pFrame; }

    // The show state a delayed ShowControlBar leaves for the next layout: -1 none, else 0 or 1.
    int m_nPendingShow = -1;

private:
    friend class CFrameWnd;
    UINT m_nDockBarId = 0;
    CFrameWnd* m_pDockSite = nullptr;
    CFrameWnd* m_pListedIn = nullptr; // the frame whose bar list holds this bar
};

// What a dock state keeps of one bar.
struct CControlBarInfo
{
    UINT m_nBarID = 0;
    BOOL m_bVisible = FALSE;
    BOOL m_bFloating = FALSE;
    CPoint m_pointPos { 0, 0 };
};

// Bars the program never creates (its status bar is CStatusBarMac, its tool bars are Qt's): they
// exist so that kind tests and run-time class records cover every framework class.
class CDialogBar : public CControlBar
{
    DECLARE_DYNAMIC(CDialogBar)
};

class CDockBar : public CControlBar
{
    DECLARE_DYNAMIC(CDockBar)
};

class CStatusBar : public CControlBar
{
    DECLARE_DYNAMIC(CStatusBar)
};

// The saved arrangement of a frame's bars: bar records (deleted with the state), device and clip
// rectangles and a version. The program creates and deletes it; nothing else reads it.
class CDockState : public CObject
{
    DECLARE_SERIAL(CDockState)
public:
    CDockState() = default;
    ~CDockState() override;
    CDockState(const CDockState&) = delete;
    CDockState& operator=(const CDockState&) = delete;

    // Deletes every bar record.
    void Clear();

    CPtrArray m_arrBarInfo;
    CRect m_rectDevice { 0, 0, 0, 0 };
    CRect m_rectClip { 0, 0, 0, 0 };
    DWORD m_dwVersion = 2;
};

} // namespace qm
