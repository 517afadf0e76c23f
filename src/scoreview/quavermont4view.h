// CQuavermont4View: a pane of a score window. Pane number 0 shows the scanned page images of the
// laid-out pages, every other pane the laid-out score, where editing happens. The view owns its
// score context (made on the first update once the document has a score), draws through it into a
// back buffer the size of the viewport, keeps two rulers along its top and left edges, writes the
// status panes of its frame and serves the score view's command table.
#pragma once

#include "framework/controls/viewruler.h"
#include "framework/widgets/scrollzoomview.h"
#include "framework/widgets/zoomwnd.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/scoreviewcommandids.h"

#include <QImage>

#include <memory>

namespace qm {

class LambdaEventFilter;

class CCmdUI;
class CScrollBar;
class CQuavermont4Doc;
class CPart;
class CScore;
class CScoreContext;
class CScorePrintScale;
class CDrumPatternBanner;
class QMQtActionManager;

// Timers of the view.
enum : UINT_PTR {
    // 1 is kept free: the document keeps its own autosave minute, which views neither tick nor
    // multiply.
    kScoreViewCaretTimer = 3,
    kScoreViewStartTimer = 5,
    kScoreViewBusyTimer = 6,
    kScoreViewFretEntryTimer = 7,
};

// Settings the view reads.
enum : DWORD {
    kScoreViewPanesSetting = 8373, // 0 both panes, 1 image pane only, 2 score pane only
    kScoreViewKeepConsoleSetting = 83,
    kScoreViewVoiceColouringSetting = 160, // low two bits: black, by voice, by part
};

// The names the exports suggest: the document's path with the export's extension, or, for a
// document without a path, the score's title (cleaned of "/" and "..") or "Unnamed".
CString SuggestMp3FileName(const CString& strDocumentPath, const CString& strTitle, const CString& strFolder);
CString SuggestMusicXmlFileName(const CString& strDocumentPath, const CString& strTitle);
// A part that is a single percussion staff: a drum pattern being edited.
bool IsDrumPatternPart(const CPart* pPart);

// Commands of the Scan View Window.
enum : UINT {
    kScanWindowZoomNormalCommand = 285,
    kScanWindowZoom50Command = 286,
    kScanWindowZoom25Command = 287,
    kScanWindowShowCommand = 288,
    kScanWindowImageCommand = kCmdImageView,
    kScanWindowZavCommand = kCmdZavView,
};

class CQuavermont4View : public CScrollZoomView,
                         public IScoreContextView,
                         public IRulerView,
                         public IZoomWndOwner
{
    DECLARE_DYNCREATE(CQuavermont4View)
public:
    CQuavermont4View();
    ~CQuavermont4View() override;

    CQuavermont4Doc* GetScoreDocument() const;
    CScore* GetScore() const;
    CScoreContext* GetContext() const { return m_pContext.get(); }

    // --- Panes ---------------------------------------------------------------------------------
    int GetPaneIndex() const { return m_nPaneIndex; }
    int GetPaneCount() const { return m_nPaneCount; }
    void SetPaneNumber(int nIndex, int nCount)
    {
        m_nPaneIndex = nIndex;
        m_nPaneCount = nCount;
    }
    bool IsScorePane() const { return m_nPaneIndex != 0; }
    // The other pane of the splitter, or this view when it is alone.
    CQuavermont4View* GetSiblingPane();
    void ShowScrollBars(bool bHorizontal, bool bVertical);

    // --- Framework -----------------------------------------------------------------------------
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    // Text being typed goes into the score before the window goes.
    void OnClose() override;
    // The bar columns drawn again on the clipped device context, after an undo, a redo or a header
    // change; a view whose context is out of step with the score leaves them to the next drawing.
    void RepaintStaffPositions();
    // What deferred calls hold: empty once the view is gone.
    std::weak_ptr<CQuavermont4View> GetWeakSelf() const { return m_pWeakSelf; }
    // The main window's voice buttons show this view's voice and whether voices are coloured.
    void ShowVoice();
    void Update() override;
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;

    // --- Keyboard (quavermont4viewkeys.cpp) ------------------------------------------------------
    // The score context sees keys and characters first (fret, text and lyric entry); Control+Up
    // and Control+Down move the selected notes a step.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Shift holds the Nudge mode while it is down (not while graphical controllers are edited);
    // the page-image pane hands its keys to the score pane.
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Fret entry ends with the focus.
    void OnKillFocus(CWnd* pNewWnd) override;

    // --- Mouse (quavermont4viewmouse.cpp) -------------------------------------------------------
    // Presses in the top and left 20 pixels go to the rulers; the rest reach the score context in
    // page pixels (client point + scroll position - the rulers), in the page-image pane only in
    // the Zoom and Hand modes. A right press in Properties mode, or in Insert or Delete mode
    // without a tool, opens the "Score Properties" menu instead.
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;
    // The arrow over the rulers, elsewhere the palette's cursor for the mode and tool.
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    // Scrolls this pane and, once, its sibling. The wheel and the scroll steps make the page that
    // fills the view current.
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    // Steps along the axis the panes share (horizontal when stacked, vertical side by side)
    // scroll the sibling pane too, once.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    bool IsEditingPermitted() const;
    CPoint ClientToPagePoint(const CPoint& client) const;
    // The client point of the last right-button press that opened the score's menu.
    const CPoint& GetLastPress() const { return m_lastPress; }
    // Score Properties from the menu: the right-button menu where the pointer is, kept inside
    // the client area.
    void OnScoreProperties();
    // A client point moved into the client rectangle.
    CPoint ClampToClient(const CPoint& client) const;

    // --- Zoom ----------------------------------------------------------------------------------
    void SetZoomFactor(double fZoom) override;
    // The factor, clamped, for every view of the document, and the window repainted.
    void SetZoom(double fZoom);
    void SetZoom(double fZoom, CPoint centre, int nMode, bool bBothPanes) override;
    // Zooms and centres the document point; with bBothPanes the sibling pane does the same.
    void ZoomTo(double fZoom, CPoint centre, int nMode, bool bBothPanes)
    {
        SetZoom(fZoom, centre, nMode, bBothPanes);
    }
    void ScrollToPoint(CPoint point, int nMode, bool bBothPanes) override;
    CSize GetPageSize() override;
    CPoint GetPageOrigin(bool bPageRelative) override;

    // --- Status and rulers ---------------------------------------------------------------------
    // Writes the pointer's page position (logical units) into status pane 2.
    void UpdateCursorPosition(CPoint pagePoint);
    // The position under a client point, in the status bar.
    void ShowPointerPosition(const CPoint& client);
    // Device pixels per ruler unit: a centimetre or an inch by setting 48, else 1.
    double GetRulerUnit() const override;
    void UpdateRulerMarkers();
    void MoveRulerMarker(int nMarker, int nValue);
    CScoreRuler& GetRuler(bool bVertical) { return bVertical ? m_verticalRuler : m_horizontalRuler; }
    bool IsEditingText() const;
    // The back buffer the score pane paints into (the viewport's size).
    const QImage& GetBackBuffer() const { return m_backBuffer; }
    // The number of times the back buffer was drawn anew.
    int GetRenderCount() const { return m_nRenderCount; }

    // --- IScoreContextView ---------------------------------------------------------------------
    CDC* GetClippedDC() override;
    void ReleaseClippedDC(CDC* pDC) override;
    void InvalidateView() override;
    void ScrollTo(const CPoint& point, int nMode, bool bBothPanes) override;
    void RefreshToolState(bool bMoved) override;
    // The Escape key's mode: Properties, with no tool selected.
    void EnterPropertiesMode();
    bool IsPrinting() const override { return m_bPrinting; }
    bool ShowsPageImages() const override { return !IsScorePane(); }
    void SetViewTimer(UINT_PTR nId, UINT nMilliseconds) override;
    void KillViewTimer(UINT_PTR nId) override;
    CRect GetViewClientRect() const override;
    CPoint GetViewScrollPosition() const override { return GetScrollPosition(); }
    CPoint ScrollViewsBy(const CPoint& wish) override;
    void RefreshOverlay() override;
    void ZoomToBand(const CSelectionRect& band) override;
    void ZoomAround(double fFactor, const CPoint& logical) override;
    // Triggered from the event loop, as the menus do.
    void PostViewCommand(UINT nId) override;
    void RepaintViews() override;
    void UpdateAllViews() override;
    // The document is busy and the commands are off while the task runs.
    bool RunLayoutTask(const std::function<bool(CProgressInterface&)>& task) override;

    // --- IRulerView ----------------------------------------------------------------------------
    CRect GetRulerClientRect() const override;
    CPoint GetRulerScrollPosition() const override;
    CPoint GetRulerPageOrigin() const override;
    CSize GetRulerPageSize() const override;
    double GetRulerZoomPercent() const override { return m_fZoom * 100.0; }
    void OnRulerMarkerDropped(int nId, int nPosition) override { MoveRulerMarker(nId, nPosition); }

    // --- Scan View Window (quavermont4viewscan.cpp) ------------------------------------------
    // The main window's Scan View Window, or null.
    static CZoomWnd* GetScanWindow();
    static bool IsScanWindowVisible();
    // 288: hides the window (the frame shows both panes again) or shows it (the score pane takes
    // the frame when both panes were shown).
    void ToggleScanWindow();
    // 285 to 287: the window's zoom; a hidden window is shown.
    void ZoomScanWindow(UINT nCommand);
    // 64776 image mode, 64777 score mode; tracking restarts at the pointer.
    void SetScanWindowMode(UINT nCommand);
    // Lets the window follow the page point: the score itself in score mode, the point of the
    // page image recognition took the measure under it from in image mode.
    void TrackScanWindow(const CPoint& pagePoint);
    // The window's content; false without a visible window or a score context.
    bool DrawScanWindow(CDC* pDC);
    // The window redraws itself when it is enabled.
    void RefreshScanWindow();
    int GetScanImageIndex() const { return m_nScanImageIndex; }
    // A press notes whether the score still has the layout recognition gave it; when the release
    // finds that layout given up, the Scan View Window is shown to compare with the image.
    // The check then refreshes the playback range dialog when it is open.
    void TakeScannedLayoutSnapshot();
    void CheckScannedLayout();
    // After the score took a view mode: Long View shows the window by itself when both panes are
    // shown and the window is not; another mode hides it again only when Long View showed it.
    void FollowViewMode(int nMode);
    bool IsScanWindowAuto() const { return m_bScanWindowAuto; }
    // The page settings and then the score formatted to fit, both without their dialogs, as the
    // page setup dialog's Fit to Page asks; the scanned-layout check after them.
    void RunFormatAndPageSettings() override;
    bool PassMouseWheel(UINT nFlags, short zDelta, const CPoint& screenPoint) override
    {
        return OnMouseWheel(nFlags, zDelta, screenPoint) != FALSE;
    }
    void DrawZoomWnd(CDC* pDC, int nDrawArgument, QPaintEvent* pPaintEvent) override;
    // The Scan View Window's close box sends its show command to the view it follows.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // --- Commands (the table is in scoreviewcommands.cpp) --------------------------------------
    void OnUndo();
    void OnRedo();
    void OnUpdateUndo(CCmdUI* pCmdUI);
    void OnUpdateRedo(CCmdUI* pCmdUI);
    void OnUndoList();
    void OnRedoList();
    // The document's text styles from style 0, unlocked; the score is laid out again after OK.
    void OnTextStyles();
    // The spacing dialog on the current line, which it highlights and marks with its staves' top
    // and bottom distances while it is open.
    void OnStaffSpacing();
    // The re-link dialog on the current line, which it highlights while it is open.
    void OnPartLinking();
    static void RegisterCommands(QMQtActionManager& manager);

    // --- Printing and export (quavermont4viewprint.cpp) ----------------------------------------
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPreparePrinterPage(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnScoreFilePrint();
    // Renders the performance and encodes it into an MP3 file the user names.
    void ExportMp3();
    // Renders the performance through the SoundFont into a WAV file the user names.
    void ExportWav();
    // Lays the drum-pattern banner over the top of the page area; null when the page area has a
    // layout already.
    CDrumPatternBanner* ShowDrumPatternBanner();
    // Asks for a MusicXML file name and tells the user that nothing can be written there.
    void ExportMusicXml();
    // What follows a recognition once: the report, the signature unification, the save question.
    void RunAfterRecognitionSteps(CQuavermont4Doc& doc);

protected:
    // The question of a retrieved file: true to save it under a new name.
    virtual bool AskSaveRetrievedFile();

private:
    bool IsDocumentBusy() const;
    void ScrollStep(bool bHorizontal, UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    // Home and End: the score's first or last page becomes current, then the view goes there.
    void ScrollToScoreEdge(bool bEnd);
    void FollowPageInView();
    // The current page's number and name in the status bar, its markers on the rulers.
    void ShowCurrentPage();
    void OnStartTimer();
    void ShowScorePropertiesMenu(const CPoint& client);
    void RenderBackBuffer(QWidget* pSurface);
    // The caret and fret-entry timers; false for the others.
    bool OnEntryTimer(UINT_PTR nIDEvent);

    int m_nPaneIndex = 0;
    int m_nPaneCount = 0;
    bool m_bForwarding = false;
    bool m_bScrollKeepsPage = false;
    CPoint m_lastPress;
    CScoreRuler m_horizontalRuler { false };
    CScoreRuler m_verticalRuler { true };
    int m_nScanImageIndex = -1;
    bool m_bScanWindowAuto = false;
    bool m_bScannedLayout = false;
    std::unique_ptr<CScoreContext> m_pContext;
    bool m_bAutoscrollRedraw = false;
    // The view as a shared pointer that deletes nothing, and the weak pointer deferred calls take.
    std::shared_ptr<CQuavermont4View> m_pSelf;
    std::weak_ptr<CQuavermont4View> m_pWeakSelf;
    bool m_bPrinting = false;
    std::unique_ptr<CScorePrintScale> m_pPrintScale;
    // Lets keys reach an open or parked text editor instead of triggering the view's shortcuts.
    std::unique_ptr<LambdaEventFilter> m_pShortcutFilter;
    CDC* m_pCurrentDC = nullptr;

    QImage m_backBuffer;
    bool m_bBackBufferStale = true;
    CPoint m_backBufferScroll;
    int m_nRenderCount = 0;
    std::unique_ptr<QPainter> m_pClippedPainter;
    std::unique_ptr<CDC> m_pClippedDC;
};

// Adds the score view's command registration once.
void EnsureScoreViewCommands();

} // namespace qm
