// CMidiOverView: one MIDI part at a glance, one row per track and one column per measure; each
// cell shows its notes as short bars inside a pitch window fitted to the track. Clicking a track
// title selects the track, a double click opens a piano roll on it, the right button its track
// properties; notes move in time and pitch and change start and end by dragging.
#pragma once

#include "midi/ui/midiviewbase.h"

#include <vector>

namespace qm {

class CMidiTrack;

class CMidiOverView : public CMidiViewBase
{
    DECLARE_DYNCREATE(CMidiOverView)
public:
    // The pitch band a row shows: low to high semitones over the row's 256 units.
    struct TPitchWindow
    {
        double dScale = 0;
        int nLow = 0;
        int nHigh = 0;
    };
    static constexpr int kRowUnits = 256;

    CMidiOverView();

    // The window of a track whose notes span the keys (-1 without notes).
    static TPitchWindow PitchWindow(int nLowestKey, int nHighestKey);
    // A note's band in a row: two semitones about the key's line, at least 6 units, inside the row.
    static CRect NoteBand(const TPitchWindow& window, int nKey);

    // --- Rows and layout -------------------------------------------------------------------------
    int GetFirstRow() override { return m_bShowTrack0 ? 0 : 1; }
    int GetRowEnd() override;
    int GetRowHeight(int /*nRow*/) override { return kRowUnits; }
    int GetLabelRowHeight() override { return kRowUnits / 2; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override;
    CString GetItemText(CMidiRect* pItem) override;
    void FillMeasureRect(CMidiMeasureRect* pRect, CMidiMeasure* pMeasure, int nRow) override;
    void RebuildLayout() override;
    void DrawRowHeader(CDC* pDC, int nTop, int nBottom, int nRow) override;
    void SelectInRect(const CRect& rect) override;
    const TPitchWindow& GetPitchWindow(int nRow) const { return m_windows[size_t(nRow)]; }
    bool IsShowingTrack0() const { return m_bShowTrack0; }
    // The track whose title row holds the client point, null when none.
    CMidiTrack* TrackAtTitle(CPoint point);

    // --- Part and framework ------------------------------------------------------------------------
    void SetPart(CMidiPart* pPart) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

    // --- Mouse -----------------------------------------------------------------------------------
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    // The base's cursor test with the top and bottom edges turned into moves.
    int OverviewCursorTest(CPoint client);
    // Every update reaches the view base while the view shows a part.
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;

    // --- Commands --------------------------------------------------------------------------------
    virtual void OnShowTrack0();
    virtual void OnUpdateShowTrack0(CCmdUI* pCmdUI);
    virtual void OnNextPart();
    virtual void OnPrevPart();
    virtual void OnUpdateNextPart(CCmdUI* pCmdUI);
    // Both part steps stay enabled: past the last part the view shows none.
    virtual void OnUpdatePrevPart(CCmdUI* pCmdUI) { OnUpdateNextPart(pCmdUI); }
    virtual void OnDeleteTrack();
    virtual void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    virtual void OnSelectAll();
    void OnSnap(UINT nId) override;
    // The clipboard commands on the part's selection; all but Copy in the notated time base only,
    // the pastes at the resume tick (0 when unset).
    virtual void OnCopy();
    virtual void OnCut();
    virtual void OnErase();
    virtual void OnPaste();
    virtual void OnPasteSpecial();
    virtual void OnVelocityDuration();
    virtual void OnUpdateCopy(CCmdUI* pCmdUI);
    virtual void OnUpdateEditSelection(CCmdUI* pCmdUI);
    virtual void OnUpdatePaste(CCmdUI* pCmdUI);
    static void RegisterCommands(QMQtActionManager& manager);

protected:
    // The track properties dialog on the track, modal.
    virtual void RunTrackDialog(CMidiTrack* pTrack);

private:
    // The one range-selected track among the shown rows, null when none or several.
    CMidiTrack* GetSelectedTrack();
    bool CanClickTitles(CPoint point) const;
    // The key the pointer reaches in the row of the dragged note's track, or -1 when the pointer
    // is not nearer to another key's line than to the note's.
    int KeyAtPointer(CPoint point);

    std::vector<TPitchWindow> m_windows;
    int m_nMinHalfHeight = 3;
    bool m_bShowTrack0 = false;
};

} // namespace qm
