// CMidiViewBase: the common base of the drawing MIDI views. It shows one MIDI part on a time axis
// in ticks, left to right, with rows stacked top to bottom (the subclass decides what a row is):
// a ruler of measure numbers at the top, a header column at the left, beat and measure lines,
// a display list of measure and item rectangles, range shading, the resume marker and the play
// cursor. x is in ticks and y in row units; pixels are units times the view's scales.
#pragma once

#include "framework/core/rect.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/pen.h"
#include "midi/model/midi.h"
#include "midi/ui/midiview.h"

#include <map>
#include <memory>
#include <vector>

namespace qm {

class CDC;
class CFont;
class CMidiMeasure;
class CEditTransaction;
class CMidiInstrument;
class CMidiMeasureRect;
class CMidiNote;
class CMidiObject;
class CMidiRect;
class CMidiSystem;
class CMidiTrackEvent;

// The change hints of MIDI documents that the view base reacts to.
enum EMidiViewHint : int {
    kMidiHintAll = 0,
    kMidiHintPlayHighlight = 1,
    kMidiHintPlayTime = 2,
    kMidiHintPartRemoving = 7,
    kMidiHintPartRemoved = 8,
    kMidiHintPartInserted = 9,
    kMidiHintSelection = 10,
    kMidiHintSynchronize = 11,
    kMidiHintResumeMarker = 12,
    kMidiHintTransport = 13,
};

// Hint 11: the time every view of one part scrolls to, sent by a view scrolled along time. The
// position is an absolute tick of the part (negative: none); the part is given by its index.
class CSynchronizeHint : public CHint
{
public:
    CSynchronizeHint(int nPartIndex, int nPosition)
        : CHint(kMidiHintSynchronize)
        , m_nPosition(nPosition)
        , m_nPartIndex(nPartIndex)
    {
    }
    int m_nPosition;
    int m_nPartIndex;
};

class CMidiViewBase : public CMidiScrView, public CMidiPerPartView
{
    DECLARE_DYNCREATE(CMidiViewBase)
public:
    using TRow = std::vector<std::unique_ptr<CMidiMeasureRect>>;

    CMidiViewBase();
    ~CMidiViewBase() override;

    // --- The row model and drawing hooks of the subclasses ----------------------------------------
    virtual int GetFirstRow() { return 0; }
    virtual int GetRowEnd() { return 0; }
    virtual int GetLabelRowHeight() { return 0; }
    virtual int GetRowHeight(int /*nRow*/) { return 0; }
    // Changes the y scale so that the rows from the first to nRow share the change of nRow's height.
    virtual void SetRowHeight(int nRow, int nUnits);
    // The measure a row shows in the system; row -1 is the view's own track.
    virtual CMidiMeasure* GetRowMeasure(CMidiSystem* /*pSystem*/, int /*nRow*/) { return nullptr; }
    virtual CString GetItemText(CMidiRect* /*pItem*/);
    virtual void FillMeasureRect(CMidiMeasureRect* /*pRect*/, CMidiMeasure* /*pMeasure*/, int /*nRow*/) { }
    virtual void RebuildLayout();
    virtual void DrawMeasureNumber(CDC* pDC, CMidiSystem* pSystem, int nLeft, int nRight, int nNumber);
    virtual void DrawRowHeader(CDC* /*pDC*/, int /*nTop*/, int /*nBottom*/, int /*nRow*/) { }
    virtual void DrawRuler(CDC* pDC);
    virtual void DrawRowHeaders(CDC* pDC);
    virtual void DrawGrid(CDC* pDC);
    virtual void DrawRangeSelection(CDC* pDC);
    virtual void DrawContents(CDC* pDC);
    virtual void DrawItems(CDC* pDC);
    virtual void UpdateTitle();
    virtual void SetXScale(double dScale);
    // Returns the old scale.
    virtual double SetYScale(double dScale);
    virtual void ZoomAt(double dXScale, double dYScale, CPoint point);
    // Ctrl with the wheel: both scales doubled (forward) or halved, about the client's centre.
    void ZoomIn() override;
    void ZoomOut() override;
    virtual void SetScales(double dXScale, double dYScale);
    virtual void SetRulerHeight(int nPixels);
    virtual void SetHeaderWidth(int nPixels);
    // Moves the resume marker to the first event shown in the client rectangle, or to its left edge.
    virtual void SelectInRect(const CRect& rect);
    virtual bool IsDragging() const { return m_bBoundaryDrag || m_bBand || m_bShuttleDrag || m_bDragging; }
    virtual void RecalcScrollSizes();

    // --- Commands --------------------------------------------------------------------------------
    virtual void OnGlobalSettings();
    virtual void OnUndo();
    virtual void OnUndoList();
    virtual void OnUpdateUndo(CCmdUI* pCmdUI);
    virtual void OnRedo();
    virtual void OnRedoList();
    virtual void OnUpdateRedo(CCmdUI* pCmdUI);
    virtual void OnShuttle();
    virtual void OnUpdateShuttle(CCmdUI* pCmdUI);
    static void RegisterCommands(QMQtActionManager& manager);
    // The one shuttle switch of the program.
    static bool IsShuttleOn();
    static void SetShuttleOn(bool bOn);

    virtual void OnZoomTool();
    virtual void OnUpdateZoomTool(CCmdUI* pCmdUI);
    // The palette tool state's zoom mode, shared with the score views.
    static bool IsZoomMode();

    // --- Mouse (midiviewbasemouse.cpp) --------------------------------------------------------------
    // The cursor test at a client point: sets the hot item, hot zone and boundary indexes and
    // answers the standard cursor id to show.
    int CursorTest(CPoint client);
    static int CursorForZone(int nZone);
    // How far to scroll while a drag holds the mouse outside the data area (one axis at a time).
    CSize GetAutoScrollDelta(CPoint client) const;
    int GetHotZone() const { return m_nHotZone; }
    int GetRowBoundary() const { return m_nRowBoundary; }
    int GetColumnBoundary() const { return m_nColumnBoundary; }
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    // Runs the measure properties dialog for the system and applies its answer as one undo step,
    // the key on the view's own track when it shows one.
    void EditSystemProperties(CMidiSystem* pSystem);
    void OnTimer(UINT_PTR nIDEvent) override;

    // --- Framework overrides ---------------------------------------------------------------------
    void OnDraw(CDC* pDC) override;
    // Gives the frame, when it has none yet, the status bar whose second pane shows the mouse's
    // time.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void SetTimeBase(int nTimeBase) override;
    void SetPart(CMidiPart* pPart) override;

    // --- Coordinates -----------------------------------------------------------------------------
    CPoint UnitsToClient(CPoint units) const;
    CPoint ClientToUnits(CPoint client) const;
    CRect UnitsRectToClient(const CRect& units) const;
    CRect ClientRectToUnits(const CRect& client) const;
    // The first shown row whose band holds the client y; -1 when none.
    int RowAtY(int y) const;
    CPoint GetScroll() const { return GetScrollPosition(); }
    void SetScroll(CPoint scroll);

    // --- Play cursor, resume marker, items ---------------------------------------------------------
    void SetPlayCursor(int nTick, bool bForward, int nMode);
    void ScrollToPlayCursor(int nTick, bool bForward, int nMode, int nMargin);
    int GetPlayCursor() const { return m_nPlayCursor; }
    void SetResumeTick(int nTick);
    // Moves (44152 start, the end stays; 44154 start, the length stays) or resizes (44153, the
    // value is the new end) a note or event in the view's time base, inside the caller's open
    // group of the document's transaction; a note counts from the first piece of its tie chain.
    // Whether anything changed.
    bool ChangeEventTime(CMidiTrackEvent* pEvent, UINT nOperation, int nValue);
    // The item the event shows in this view (the event keeps one item per view); null for none.
    CMidiRect* FindViewRect(const CMidiObject* pEvent) const;
    // The item under the content pixel point in the row, null when none.
    CMidiRect* FindItemAt(CPoint content) const;
    void SetHotItem(CMidiRect* pItem);
    CMidiRect* GetHotItem() const { return m_pHotItem; }

    double GetXScale() const { return m_dXScale; }
    double GetYScale() const { return m_dYScale; }
    int GetRulerHeight() const { return m_nVHeaderOffset; }
    int GetHeaderWidth() const { return m_nHHeaderOffset; }
    const std::vector<TRow>& GetRows() const { return m_rows; }
    // The content size in pixels.
    int GetContentWidth() const;
    int GetContentHeight() const;
    // The client area's size.
    CSize GetClientSize() const;

    // --- Dragging events (midiviewbasedrag.cpp) ------------------------------------------------------
    bool IsEditDragging() const { return m_bDragging; }
    int GetDragKind() const { return m_nDragKind; }

protected:
    // Starts a drag of the note (its first tie piece) or event of the given kind (44152 start,
    // 44153 duration, 44154 move, 44143 velocity) inside an undo group named by the kind; corner
    // is the client top-left of what the pointer holds.
    void BeginEventDrag(CMidiTrackEvent* pEvent, int nKind, CPoint point, CPoint corner);
    // The time part of a note drag at the pointer (less the auto-scroll step): the new start or
    // end, snapped against the anchor, never reaching the opposite end; R, the chain's box in
    // units, becomes the outline.
    void DragNoteTime(CPoint shifted, CRect& R);
    // Sets the dragged note's key inside the open group, sounds it and rebuilds every view; false
    // (the drag ended) when the note lost its item.
    bool ChangeDraggedKey(int nKey);
    // The release: commits the time, ends the group, selects the event when nothing moved.
    void CommitEventDrag();
    // Links a new note item to the items of the nearest tie pieces before and after it that have
    // items in this view.
    void LinkTieNeighbours(CMidiNote* pNote, CMidiRect* pItem);
    // Snaps the selected events of the tracks to the snap grid as one undo step "Snap notes":
    // starts to the nearest grid point of their system (an exact half down), tied durations up to
    // the next multiple; a selected note without length is deleted. Hint 0 to all views.
    void SnapSelectedEvents(const std::vector<CMidiTrack*>& tracks);
    // The track a per-track view shows first: none without a MIDI document or tracks, else the
    // first track, or the second when the document has a conductor track.
    CMidiTrack* DefaultTrackOf(CMidiPart* pPart);
    // The track a per-track view moves to when its track goes: the next, else the previous.
    CMidiTrack* NeighbourTrackOf(CMidiTrack* pTrack);
    // The document's next (or previous) track after the track; null without one.
    CMidiTrack* StepTrackOf(CMidiTrack* pTrack, bool bNext);
    // The frame title's suffix of a view that shows one track.
    void ShowTrackTitle(CMidiTrack* pTrack);
    void EndEventDrag();
    // Pending drag feedback for the next paint: the rectangle and, when not empty, the second one, in
    // ticks and row units; drawn in client pixels clipped to the data area, after the paint has
    // scrolled by the delta.
    void SetDragFeedback(const CRect& rectUnits, const CRect& secondUnits, CSize scrollDelta);
    // The same in client pixels; a marker in the ruler is clipped to the ruler and the data area.
    void SetClientDragFeedback(
        const CRect& clientRect, const CRect& secondClient, bool bInRuler, CSize scrollDelta);
    // The note preview of the playback engine; tests listen here.
    virtual void PlayPreview(int nKey, int nDuration, CMidiInstrument* pInstrument, bool bHold);
    virtual void StopPreview();
    void UpdateAllMidiViews(int nHint);
    CEditTransaction* GetTransaction();

    // Shuttle playback through the document's sequencer: start at a tick, follow the mouse, stop
    // and stay where playback was.
    virtual void ShuttleStart(int nTick);
    virtual void ShuttleScrub(int nTick);
    virtual void ShuttleStop();
    // The current mouse position in client coordinates.
    virtual CPoint GetMouseClientPoint() const;
    virtual void ShowToolTip(const CString& strText);
    void SetCursorById(int nCursorId);
    // The position text of the frame's status bar.
    void ShowPosition(CPoint client);
    // Zooms by the factor about the point; the ruler keeps the y scale, the header column the x.
    void ZoomStep(CPoint client, double dFactor);
    // The drag feedback of a band or a boundary drag.
    void DrawDragFeedback(CDC* pDC);
    // The frame around the view, to be closed when its part goes away.
    virtual void CloseFrame();
    // The other views of the document that show MIDI, for hints only they get.
    void UpdateOtherMidiViews(int nHint, CObject* pHint);
    void ApplyHint0();
    // Calls the function with each measure rectangle of the first shown row in order, with its
    // pixel left and right; then continues past the part's end with the last one's width.
    template <class F> void ForEachColumn(F visit) const;

    double m_dXScale = 0.175;
    double m_dYScale = 0.25;
    double m_dXMin = 0.01;
    double m_dXMax = 400;
    double m_dYMin = 0.1;
    double m_dYMax = 100;
    long long m_nEndTick = 0;
    std::vector<TRow> m_rows;
    CMidiRect* m_pHotItem = nullptr;
    CMidiRect* m_pPrevHotItem = nullptr;
    const CMidiObject* m_pHotEvent = nullptr;
    int m_nHotZone = 0;
    int m_nRowBoundary = -1;
    int m_nColumnBoundary = -1;
    bool m_bBoundaryDrag = false;
    bool m_bFirstMove = false;
    bool m_bBand = false;
    CPoint m_dragStart;
    CPoint m_dragCurrent;
    COLORREF m_crBackground = RGB(224, 224, 208);
    bool m_bShuttleDrag = false;
    bool m_bHeaderChanged = true;
    bool m_bRulerChanged = true;
    bool m_bXScaleChanged = true;
    bool m_bYScaleChanged = true;
    int m_nMaxLabelPoints = 20;
    int m_nMaxRulerPoints = 20;
    std::unique_ptr<CFont> m_pLabelFont;
    std::unique_ptr<CFont> m_pRulerFont;
    int m_nLabelFontHeight = 0;
    int m_nRulerFontHeight = 0;
    CPen m_playCursorPen { PS_SOLID, 1, RGB(0, 160, 128) };
    CPen m_beatPen { PS_SOLID, 1, RGB(128, 128, 224) };
    CPen m_measurePen { PS_SOLID, 1, RGB(160, 0, 0) };
    CPen m_framePen { PS_SOLID, 2, RGB(0, 0, 0) };
    CPen m_resumePen { PS_SOLID, 1, RGB(255, 0, 0) };
    bool m_bDragFeedback = false;
    CRect m_dragFeedback;
    CRect m_dragFeedbackSecond;
    CRect m_dragClip;
    CSize m_dragScroll;
    int m_nPlayCursor = -1;
    CPoint m_lastMouse;

    bool m_bDragging = false;
    CMidiNote* m_pDragNote = nullptr;
    CMidiTrackEvent* m_pDragEvent = nullptr;
    int m_nDragKind = 0;
    int m_nDragZone = 0;
    int m_nAnchorTick = 0;
    int m_nCurrentTick = 0;
    int m_nOppositeTick = 0;
    CPoint m_grabOffset;
};

} // namespace qm
