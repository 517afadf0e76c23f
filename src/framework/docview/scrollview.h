// CScrollView: a view over a QMQtScrollArea with MFC-style scroll sizes in device units and the
// parent frame's scroll-bar controls. CFormView: a scroll view that hosts a form.
#pragma once

#include "framework/docview/view.h"
#include "framework/windows/widgethelpers.h"

#include <QPointer>

class QWidget;

namespace qm {

enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8, MM_SCALETOFIT = -1 };

class CScrollView : public CView, public IPaintTarget
{
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView();
    ~CScrollView() override;

    static const SIZE sizeDefault;

    // Negative components become positive; a zero page is a tenth of the total, a zero line a
    // tenth of the page.
    void SetScrollSizes(
        int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault, const SIZE& sizeLine = sizeDefault);
    CPoint GetDeviceScrollPosition() const;
    void ScrollToDevicePosition(POINT ptDev);
    void UpdateBars();
    int GetMapMode() const { return m_nMapMode; }
    CSize GetTotalSize() const { return m_totalLog; }
    CSize GetPageSize() const { return m_pageDev; }
    CSize GetLineSize() const { return m_lineDev; }
    void SetCenter(BOOL bCenter) { m_bCenter = bCenter; }
    QMQtScrollArea* GetScrollArea() const { return m_pScrollArea; }

    virtual CSize GetWheelScrollDistance(CSize sizeDistance, BOOL bHorz, BOOL bVert);
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnMButtonDown(UINT, CPoint) override { }
    // The middle button's message: nothing happens (no panning), answered 0.
    virtual LRESULT OnMButtonDownMessage(WPARAM, LPARAM) { return 0; }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    void SetCursor(CCursor* pCursor) override;
    void Update() override;
    void GetClientRect(LPRECT lpRect) const override;
    // The wheel action without the modifier and splitter tests.
    BOOL DoMouseWheel(UINT fFlags, short zDelta);

    // Paints the viewport: a device context over the painter, OnPrepareDC, OnDraw.
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;

protected:
    int m_nMapMode = 0;
    CSize m_totalLog;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;
    BOOL m_bCenter = FALSE;
    BOOL m_bInsideUpdate = FALSE;
    QPointer<QMQtScrollArea> m_pScrollArea;

    DECLARE_MESSAGE_MAP()
};

// The print preview's view, which the program never creates (it previews through Qt's print
// preview): it exists so that kind tests and run-time class records cover every framework class.
class CPreviewView : public CScrollView
{
    DECLARE_DYNAMIC(CPreviewView)
public:
    void OnDraw(CDC*) override { }
};

class CFormView : public CScrollView
{
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT nIDTemplate = 0);

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd) override;
    // The parent frames translate first, outward; nothing while the top-level frame is in help
    // mode. Moving between the form's controls is Qt's own focus chain.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDraw(CDC*) override { }

protected:
    UINT m_nIDHelp;
    QPointer<QWidget> m_pFocusWidget;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
