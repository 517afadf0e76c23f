// CZoomWnd, the "Scan View Window": a tool window that shows the scanned page behind the part of
// the score being edited at 100%, 50% or 25%. It holds the page and a scaled bitmap of it; its
// owner (the score view) draws the contents and decides what is shown where.
#pragma once

#include "framework/gdi/bitmap.h"
#include "framework/windows/dialog.h"
#include "framework/windows/widgethelpers.h"
#include "imaging/gear.h"

#include <memory>

namespace qm {

class CDC;

// What the owner of a zoom window does for it: draws the contents.
class IZoomWndOwner
{
public:
    virtual ~IZoomWndOwner() = default;
    virtual void DrawZoomWnd(CDC* pDC, int nDrawArgument, QPaintEvent* pPaintEvent) = 0;
};

class CZoomWnd : public CDialog, public IPaintTarget
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 289,
        kZoomNormalCommand = 285,
        kZoom50Command = 286,
        kZoom25Command = 287,
        kShowHideCommand = 288,
        kPopupMenuId = 380,
        kFlagsProfileId = 296,
        kRectProfileId = 297,
        kSkipRefreshFlag = 0x8000,
        kInitialFlags = 0x10102,
    };

    // The owner receives the close command and, when it is an IZoomWndOwner, draws the contents.
    explicit CZoomWnd(CWnd* pOwner = nullptr, int nDrawArgument = 0);
    ~CZoomWnd() override;

    void SetOwner(CWnd* pOwner, int nDrawArgument = 0)
    {
        m_pOwner = pOwner;
        m_nDrawArgument = nDrawArgument;
    }
    CWnd* GetOwnerWnd() const { return m_pOwner; }

    // Loads the page of the file (see the .cpp for the cases that answer false).
    bool LoadImage(const char* lpszPath, int nPage);
    // The page at the percentage, rebuilt only when the percentage changed; null without a page.
    CBitmap* GetScaledBitmap(int nPercent);
    CGear* GetImage();
    int GetZoomPercent() const;
    static int GetZoomEntry(UINT nCommandId);
    DWORD IsZoomEntrySet(int nEntry) const;
    int SetZoomMode(int nEntry);
    bool SetView(const CPoint* pPoint, int nValue);

    CPoint GetViewPoint() const { return m_viewPoint; }
    int GetViewValue() const { return m_nViewValue; }
    DWORD GetZoomFlags() const { return m_dwZoomFlags; }
    DWORD GetFlagsMiddleByte() const { return m_dwZoomFlags & 0xFF00; }
    DWORD GetFlagsHighByte() const { return m_dwZoomFlags & 0xFF0000; }
    void SetFlagsMiddleByte(DWORD dwMask, DWORD dwValue);
    BYTE GetShownFlag() const { return m_bShown; }
    void SetShownFlag(BYTE bShown) { m_bShown = bShown; }
    const char* GetImagePath() const { return m_strImagePath; }
    int GetPageIndex() const { return m_nPage; }
    int GetCachedPercent() const { return m_nCachedPercent; }

    // The window's widget may outlive this object until its deferred deletion: its paint frame
    // must stop drawing through this object first.
    void PreDetachWidget() override;
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnClose() override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnInitMenu(CMenu* pMenu) override;
    virtual void OnDraw(CDC* pDC);
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;

    // The stored rectangle moved back inside the available area: first the right and bottom edges,
    // then the left and top.
    static CRect KeepRectOnScreen(CRect rect, const CRect& available);
    // 256 x 256 at the top right of the available area, 100 pixels below its top.
    static CRect DefaultRect(const CRect& available);

private:
    // Gives the keyboard focus back to the main window when this window has it.
    void ReturnFocus();
    void RepaintNow();

    CWnd* m_pOwner;
    int m_nDrawArgument;
    BYTE m_bShown = 0;
    DWORD m_dwZoomFlags = kInitialFlags;
    // Any length, compared case-sensitively: Linux paths have no 260-character limit, and two
    // names that differ only in letter case are two files.
    CString m_strImagePath;
    int m_nPage = 0;
    CGear m_page;
    CBitmap m_scaledBitmap;
    int m_nCachedPercent = 0;
    CPoint m_viewPoint { 0, 0 };
    int m_nViewValue = 0;
    QPaintEvent* m_pPaintEvent = nullptr;
};

} // namespace qm
