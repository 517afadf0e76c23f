// CScrView: the framework's own scrolling view under the score, image and MIDI views. It scrolls
// contents far beyond a scroll bar's 16-bit range (each bar step stands for a bar unit of device
// pixels), keeps header bands at the left and top out of the scrolled area, has scroll bars of its
// own in a splitter pane, scrolls one line per wheel event and turns Ctrl+wheel into zoom steps.
#pragma once

#include "framework/docview/view.h"
#include "framework/gdi/selectionrect.h"
#include "framework/windows/widgethelpers.h"

#include <QPointer>

#include <memory>

class QScrollBar;

namespace qm {

class CScrollBar;

// The largest bar maximum; larger ranges get a bar unit above 1.
constexpr int kScrViewBarMaximum = 32760;

class CScrView : public CView, public IPaintTarget
{
    DECLARE_DYNCREATE(CScrView)
public:
    CScrView();
    ~CScrView() override;

    // Sets the scrolled size and the line step; the page is the client area less the header
    // offsets. The device scroll position is kept as far as the new range allows.
    void SetScrollSizes(CSize sizeTotal, CSize sizeLine);
    // Bar positions times their units.
    CPoint GetScrollPosition() const;
    void ScrollToDevicePoint(CPoint point);
    // Bar 0 horizontal, 1 vertical: shown as needed, or always off.
    void ShowScrollBar(int nBar, bool bShow);

    virtual void HScrollTo(UINT nCode, int nPos);
    // The horizontal bar only, as the action would move it; a thumb track goes to the pixel offset
    // in whole line sizes (rounded down), within the range.
    void ScrollHorizontally(UINT nCode, int nPos);
    virtual void VScrollTo(UINT nCode, int nPos);
    virtual int GetDeviceScrollPos(int nBar);
    virtual int GetDeviceScrollMax(int nBar);
    virtual void GetDeviceScrollRange(int nBar, int* pMin, int* pMax);
    virtual void ZoomIn() { }
    virtual void ZoomOut() { }

    CSize GetTotalSize() const { return m_totalSize; }
    CSize GetScrollPageSize() const { return m_pageSize; }
    CSize GetLineSize() const { return m_lineSize; }
    CSize GetScrollRangeSize() const { return m_scrollRange; }
    CSize GetBarMaximum() const { return m_barMax; }
    int GetBarUnit(int nBar) const { return nBar == SB_HORZ ? m_nHBarUnit : m_nVBarUnit; }
    CPoint GetLastMousePoint() const { return m_lastMousePoint; }
    QMQtScrollArea* GetScrollArea() const { return m_pScrollArea; }

    // The viewport: the area the content is drawn in.
    void GetClientRect(LPRECT lpRect) const override;
    CScrollBar* GetScrollBarCtrl(int nBar) const override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL doScroll = TRUE) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnDraw(CDC*) override { }
    void Update() override;

    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;

    // Pixels kept at the top and at the left of the client area.
    int m_nVHeaderOffset = 0;
    int m_nHHeaderOffset = 0;

    DECLARE_MESSAGE_MAP()

protected:
    void CreateScrollBar(int nBar);
    // The slider that holds the bar's position: the control's, else the scroll area's own bar.
    QScrollBar* GetBarWidget(int nBar) const;
    int GetBarPos(int nBar) const;
    void SetBarPos(int nBar, int nPos);

    CSize m_scrollRange;
    CSize m_totalSize;
    CSize m_pageSize;
    CSize m_lineSize;
    CSize m_barMax;
    CPoint m_lastMousePoint;
    int m_nHBarUnit = 1;
    int m_nVBarUnit = 1;
    int m_nScrollSizesDepth = 0;
    std::unique_ptr<CScrollBar> m_pHScrollBar; // own controls, only in a splitter pane
    std::unique_ptr<CScrollBar> m_pVScrollBar;
    QPointer<QMQtScrollArea> m_pScrollArea;
};

} // namespace qm
