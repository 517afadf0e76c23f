// CMidiControllersView: the controller lanes below a split piano roll. One lane of one track is
// shown at a time, chosen in the corner above the value scale: the velocities of the notes, the
// tempo of the piece, or one of the controllers 1 to 127. Values are drawn with the mouse; a drag
// is one undo group from the press to the release.
#pragma once

#include "midi/ui/midiviewbase.h"

#include <memory>
#include <vector>

namespace qm {

class CGrCtControllerCmb;

class CMidiControllersView : public CMidiViewBase, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiControllersView)
public:
    enum : int { kVelocityLane = 0, kTempoLane = 1 };
    static constexpr int kLaneUnits = 128;

    CMidiControllersView();
    ~CMidiControllersView() override;

    // Value units: 0 at the top of the lane, 128 at its bottom.
    static int ValueToY(int nValue) { return 127 - nValue; }
    static int TempoToY(int nBpm) { return 127 + (20 - nBpm) * 127 / 280; }
    static int YToValue(int y);
    static int YToTempo(int y);
    // The step between value labels for a range shown over a height in pixels.
    static int LabelStep(int nRange, int nHeight);

    // --- Rows and layout -------------------------------------------------------------------------
    int GetFirstRow() override { return 0; }
    int GetRowEnd() override { return 1; }
    int GetRowHeight(int /*nRow*/) override { return kLaneUnits; }
    int GetLabelRowHeight() override { return kLaneUnits; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override;
    void FillMeasureRect(CMidiMeasureRect* pRect, CMidiMeasure* pMeasure, int nRow) override;
    void RebuildLayout() override;
    void RecalcScrollSizes() override;
    int GetLane() const { return m_nLane; }
    // Chooses the lane as the chooser does.
    void SetLane(int nLane);
    // The value in force at the end of the system of the index, in the lane's own unit.
    int GetCarriedValue(int nSystem) const;

    // --- Painting --------------------------------------------------------------------------------
    void DrawContents(CDC* pDC) override;
    void DrawRowHeader(CDC* pDC, int nTop, int nBottom, int nRow) override;
    void DrawRangeSelection(CDC* /*pDC*/) override { }
    void UpdateTitle() override;
    void SetRulerHeight(int nPixels) override;
    void SetHeaderWidth(int nPixels) override;

    // --- Part, track, framework ------------------------------------------------------------------
    void SetPart(CMidiPart* pPart) override;
    void SetTrack(CMidiTrack* pTrack) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    CGrCtControllerCmb* GetChooser() const { return m_pChooser.get(); }

    // --- Mouse -----------------------------------------------------------------------------------
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    // The base's cursor test without the header and row boundaries.
    int LaneCursorTest(CPoint client);
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

    // --- Commands --------------------------------------------------------------------------------
    virtual void OnControllerChanged();
    virtual void OnNextTrack();
    virtual void OnPrevTrack();
    virtual void OnUpdateNextTrack(CCmdUI* pCmdUI);
    virtual void OnUpdatePrevTrack(CCmdUI* pCmdUI);
    void OnSnap(UINT nId) override;
    static void RegisterCommands(QMQtActionManager& manager);

private:
    void RepositionChooser();
    void ResetCarriedValues();
    // The first measure rectangle that holds the model point (edges included) and lies in a
    // system of one measure; null when none.
    CMidiMeasureRect* SettableRectAt(CPoint units) const;
    int FindRectIndex(CPoint units) const;
    void SetControllerAt(CPoint units);
    void SetTempoAt(CPoint units);
    void DragVelocities(CPoint from, CPoint to);
    // Deletes the lane's events between the points: after lo (at or after lo with bIncludeLo) up
    // to and including hi. Whether anything was deleted.
    bool EraseEvents(CPoint lo, CPoint hi, bool bIncludeLo);
    int GetController() const { return m_nLane - 1; }

    std::unique_ptr<CGrCtControllerCmb> m_pChooser;
    int m_nLane = kVelocityLane;
    std::vector<int> m_carried;
    bool m_bLaneDrag = false;
    CPoint m_lastPoint;
    int m_nTempoAnchor = 0;
};

} // namespace qm
