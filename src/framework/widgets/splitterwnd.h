// CSplitterWnd: panes of views in rows and columns inside an MDI document frame, shown by a
// QMQtSplitter in the frame's layout; Qt's splitter handles do the interactive resizing. The
// class keeps the row and column bookkeeping, the pane ids, view creation and deletion, and the
// hit testing and tracking that act on the splitter's own geometry (no Qt input reaches them;
// they run only when code calls them). Each derived splitter supplies SetScrollStyle.
#pragma once

#include "framework/core/rect.h"
#include "framework/windows/wnd.h"

#include <QSplitter>

#include <memory>

namespace qm {

class CView;
struct CCreateContext;
struct CRuntimeClass;

enum : DWORD { SPLS_DYNAMIC_SPLIT = 0x0001 };

// Hit codes of HitTest.
enum : int {
    kSplitterHitNone = 0,
    kSplitterHitVSplitterBox = 1,
    kSplitterHitHSplitterBox = 2,
    kSplitterHitBothSplitterBox = 3,
    kSplitterHitHSplitterBar1 = 101,
    kSplitterHitVSplitterBar1 = 201,
    kSplitterHitSplitterIntersection1 = 301,
};

class QMQtSplitter : public QSplitter
{
public:
    explicit QMQtSplitter(QWidget* pParent = nullptr);
};

class CSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    struct CRowColInfo
    {
        int nMinSize = 0;
        int nIdealSize = 0;
        int nCurSize = -1; // -1 until laid out
    };

    CSplitterWnd();
    ~CSplitterWnd() override;

    using CWnd::Create;
    // Two rows and one column, the first row collapsed; views of the context's view class. A
    // splitter whose upper pane stays makes only the first row, and SplitRow adds the second.
    virtual BOOL Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
        DWORD dwStyle = WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT, UINT nID = 0xE900);
    virtual BOOL CreateStatic(
        CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = 0xE900);
    virtual BOOL CreateView(
        int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    virtual void SetScrollStyle(DWORD dwStyle) = 0;
    virtual void RecalcLayout() { }
    virtual void OnDrawSplitter(CDC*, int, const CRect&) { }
    virtual void OnInvertTracker(const CRect&) { }
    virtual BOOL CreateScrollBarCtrl(DWORD, UINT) { return FALSE; }
    virtual void DeleteView(int row, int col);
    virtual BOOL SplitRow(int cyBefore);
    virtual BOOL SplitColumn(int cxBefore);
    virtual void DeleteRow(int row);
    virtual void DeleteColumn(int col);
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    virtual BOOL CanActivateNext(BOOL bPrev = FALSE);
    virtual void ActivateNext(BOOL bPrev = FALSE);
    virtual BOOL DoKeyboardSplit();
    // The other panes of the view's row or column are never found: both answer FALSE.
    virtual BOOL DoScroll(CView*, UINT, BOOL) { return FALSE; }
    virtual BOOL DoScrollBy(CView*, CSize, BOOL) { return FALSE; }
    virtual int HitTest(CPoint pt) const;
    virtual void GetInsideRect(CRect&) const { }
    virtual void GetHitRect(int ht, CRect& rect);
    virtual void TrackRowSize(int y, int row);
    virtual void TrackColumnSize(int x, int col);
    virtual void DrawAllSplitBars(CDC*, int, int) { }
    virtual void SetSplitCursor(int) { }
    virtual void StartTracking(int ht);
    virtual void StopTracking(BOOL) { }
    virtual void CollapseFirstPane();
    // The first pane's share becomes position / client height, at most 0.95.
    virtual void SetSplitPosition(int nPosition);

    CWnd* GetPane(int row, int col);
    int IdFromRowCol(int row, int col) const { return 0xE900 + 16 * row + col; }
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    const CRowColInfo* GetRowInfoRecord(int row) const;
    const CRowColInfo* GetColumnInfoRecord(int col) const;
    void DestroyPanes();
    QMQtSplitter* GetSplitter() const;
    BOOL IsTracking() const { return m_bTracking; }
    int GetTrackedHitCode() const { return m_htTrack; }
    const CRuntimeClass* GetDynamicViewClass() const { return m_pDynamicViewClass; }
    bool IsUpperPaneStaying() const { return m_bUpperPaneStays; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnCancelMode() override;
    void OnSysCommand(UINT, LPARAM) override { }
    void OnDestroy() override;
    LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

protected:
    BOOL CreateCommon(CWnd* pParentWnd, SIZE sizeMin, DWORD dwStyle, UINT nID);
    // Moves the pane (and its widget's id) to a new pane id.
    void RenumberPane(CWnd* pPane, int nNewID);

    // Set before Create by a splitter whose upper pane is always there (see Create).
    bool m_bUpperPaneStays = false;
    const CRuntimeClass* m_pDynamicViewClass = nullptr;
    int m_nMaxRows = 0;
    int m_nMaxCols = 0;
    int m_cxSplitter = 7;
    int m_cySplitter = 7;
    int m_cxBorderShare = 0;
    int m_cyBorderShare = 0;
    int m_cxSplitterGap = 7;
    int m_cySplitterGap = 7;
    int m_cxBorder = 2;
    int m_cyBorder = 2;
    int m_nRows = 0;
    int m_nCols = 0;
    BOOL m_bHasHScroll = FALSE;
    BOOL m_bHasVScroll = FALSE;
    std::unique_ptr<CRowColInfo[]> m_pColInfo;
    std::unique_ptr<CRowColInfo[]> m_pRowInfo;
    BOOL m_bTracking = FALSE;
    BOOL m_bTracking2 = FALSE;
    CPoint m_ptTrackOffset;
    CRect m_rectLimit;
    CRect m_rectTracker;
    CRect m_rectTracker2;
    int m_htTrack = 0;
    DWORD m_dwSplitterStyle = 0;
};

} // namespace qm
