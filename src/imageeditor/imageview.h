// CImageView: the image editor's view of the current page of a CImageDoc at one of twelve zoom
// steps, with the floating image, the editing tools (imageviewtools.cpp), status panes, printing
// and the hand-over of the file to recognition. Only the visible part of the page (plus a margin)
// is rendered at the zoom, so a high zoom of a large page costs no more than the window shows.
#pragma once

#include "framework/core/rect.h"
#include "framework/docview/scrollview.h"
#include "framework/gdi/bitmap.h"

#include <memory>
#include <vector>

namespace qm {

class CCmdUI;
class CDC;
class CImageDoc;
class QMQtActionManager;
struct TImage;

// The selection rectangle of the image view (also the two ends of a line), in view coordinates.
class CTrackRect
{
public:
    // Hit codes.
    enum : int {
        kOutside = 0,
        kInside = 1,
        kLeft = 2,
        kRight = 3,
        kTop = 4,
        kBottom = 5,
        kTopLeft = 6,
        kBottomRight = 7,
        kTopRight = 8,
        kBottomLeft = 9,
        kRubberBand = 11,
    };

    // Starts a drag: state 0 (or above 9) starts a new rectangle at the point, dragging its
    // bottom-right corner. The view captures the mouse. Returns the state.
    int BeginTrack(CPoint point, CWnd* pView, int nState, int nValue);
    int HitTest(CPoint point) const;
    void Track(CPoint point);
    // Ends the drag; with bNormalise the rectangle is normalised and an empty one collapses to
    // its top-left corner (false).
    bool EndTrack(bool bNormalise);
    void Draw(CDC* pDC) const;
    void DrawLine(CDC* pDC, int nWidth, COLORREF crColor, int nRop) const;

    CRect m_rect;
    CPoint m_ptAnchor;
    int m_nState = 0;
    int m_nValue = 0;
};

class CImageView : public CScrollView
{
    DECLARE_DYNCREATE(CImageView)
public:
    static constexpr int kZoomSteps = 12;
    static constexpr int kDefaultZoom = 7;
    // Zoom percentages by step.
    static const int kZoomPercents[kZoomSteps];
    // The command of the toolbar button that opens the line-width popup.
    static constexpr UINT kLineWidthMenuCommand = 33194;
    // The margin rendered around the visible part, in view pixels.
    static constexpr int kRenderMargin = 256;
    // Cursors of the drawing tools (Line, Brush, Deskew) and of the Zoom tool.
    static constexpr UINT kImageToolCursorId = 292;
    static constexpr UINT kImageZoomCursorId = 20603;

    CImageView();
    ~CImageView() override;

    CImageDoc* GetImageDocument() const;

    // The image (or a rectangle of it) rendered into the bitmap at the target size: false
    // without a header or pixels.
    static bool ImageToBitmap(CBitmap& bitmap, const TImage* pImage);
    static bool ImageRectToBitmap(CBitmap& bitmap, const TImage* pImage, const CRect& source, CSize target);

    int GetZoom() const { return m_nZoom; }
    double GetZoomFactor() const { return kZoomPercents[m_nZoom] / 100.0; }
    const CTrackRect& GetTracker() const { return m_tracker; }
    CTrackRect& GetTracker() { return m_tracker; }
    const CBitmap* GetFloatingBitmap() const { return m_pbmpFloating.get(); }
    // The view rectangle the page bitmap holds (empty before the first rendering).
    const CRect& GetRenderedRect() const { return m_rcRendered; }
    const CBitmap& GetPageBitmap() const { return m_bmpPage; }
    bool IsConvertAsked() const { return m_bConvertAsked; }

    // Renders the page part the client area shows (plus the margin) unless it is held already.
    void RenderVisiblePart();
    void ResetSelection();
    void ShowPageStatus();
    void ShowPointerStatus(CPoint point);
    void ShowZoomStatus();
    // Page pixels to view pixels and back.
    int ToView(int nPage) const { return int(nPage * GetZoomFactor()); }
    int ToPage(int nView) const { return int(nView / GetZoomFactor()); }
    CRect ToPageRect(const CRect& rect) const;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    // The rectangle a page of w x h takes in the drawing rectangle: the largest of its aspect
    // ratio, centred.
    static CRect FitPrintRect(const CRect& rectDraw, int w, int h);

    // --- Tools (imageviewtools.cpp) -----------------------------------------------------------------
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    bool FloatSelection(bool bErase, TImage* pImage = nullptr);
    void EraseRect(const CRect& rect);
    void CommitDrawing();
    void CommitStroke();
    void DrawToolFeedback(CDC* pDC);
    std::vector<CPoint>& GetBrushPoints() { return m_brushPoints; }

    // --- Commands -------------------------------------------------------------------------------------
    void OnUpdateSelection(CCmdUI* pCmdUI);
    void OnUpdateZoom(CCmdUI* pCmdUI);
    void OnZoom(UINT nId);
    void OnCrop();
    void OnEditCopy();
    void OnUpdateEditPaste(CCmdUI* pCmdUI);
    void OnEditPaste();
    void OnEditCut();
    void OnEditClear();
    void OnEditSelectAll();
    void OnEscape();
    void OnRecognize();
    void OnLineWidthMenu();
    void OnFilePrint() override;

    static void RegisterImageViewCommands(QMQtActionManager& manager);

private:
    void RenderFloating();
    void CutOrClear(bool bToClipboard);
    // The pointer in view coordinates (client point plus scroll position).
    CPoint ToViewPoint(CPoint client) const;
    void SetStatusPane(int nPane, const CString& text);

    bool m_bZoomAnchorPending = false;
    CPoint m_ptZoomAnchor;
    int m_nZoom = kDefaultZoom;
    CBitmap m_bmpPage;
    CRect m_rcRendered; // view rectangle of m_bmpPage
    std::unique_ptr<CBitmap> m_pbmpFloating;
    CTrackRect m_tracker;
    std::vector<CPoint> m_brushPoints;
    CPoint m_ptFloatOrigin;
    bool m_bFloatingThresholded = false;
    bool m_bConvertAsked = false;
};

} // namespace qm
