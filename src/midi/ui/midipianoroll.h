// CMidiPianoRoll: the main editing view of one MIDI track. Time runs to the right, the 128 keys
// upwards with a drawn keyboard in the header column; every note is a bar in its key's row, as
// high as its velocity allows, and program changes are triangles in a lane of the ruler. The
// mouse sounds keys, drags note edges (start, end, velocity), moves notes and program changes and
// draws new notes with the right button; every gesture is one undo group.
#pragma once

#include "midi/ui/midiviewbase.h"

#include <functional>

namespace qm {

class CEditTransaction;
class CMidiInstrument;
class CMidiNote;
class CMidiProgramChange;
class CMidiTrackEvent;

class CMidiPianoRoll : public CMidiViewBase, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiPianoRoll)
public:
    // Row units of one key row, and of the whole keyboard.
    static constexpr int kKeyUnits = 256;
    static constexpr int kKeyboardUnits = 128 * kKeyUnits;
    // How far in pixels a key's name may reach beyond its row.
    static constexpr int kKeyNameReach = 32;

    CMidiPianoRoll();
    ~CMidiPianoRoll() override;

    // --- Rows and layout -------------------------------------------------------------------------
    int GetFirstRow() override { return 0; }
    int GetRowEnd() override { return m_pTrack ? 128 : 0; }
    int GetRowHeight(int /*nRow*/) override { return kKeyUnits; }
    int GetLabelRowHeight() override { return kKeyUnits; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override;
    void RebuildLayout() override;
    CString GetItemText(CMidiRect* pItem) override;
    // The half height in row units of a note bar of the velocity: never under 3.
    static int NoteHalfHeight(int nVelocity);
    // The key under a client y, not clamped.
    int KeyAtY(int y) const;
    static bool IsBlackKey(int nKey);
    const TRow& GetProgramLane() const { return m_programLane; }
    // The client rectangle of a program-change marker.
    CRect GetMarkerClientRect(const CMidiRect* pItem) const;
    double GetLaneScale() const { return m_nVHeaderOffset * 0.55 / kKeyUnits; }

    // --- Painting --------------------------------------------------------------------------------
    void DrawContents(CDC* pDC) override;
    void DrawRowHeaders(CDC* pDC) override;
    void DrawRowHeader(CDC* pDC, int nTop, int nBottom, int nRow) override;
    // Where the name of a C or C sharp key is drawn in its row from nTop to nBottom: inside the row,
    // or centred on it at the text's height when the row is lower; empty when the key goes unnamed.
    CRect GetKeyNameRect(CDC* pDC, int nTop, int nBottom, int nKey) const;
    void DrawKeyName(CDC* pDC, int nTop, int nBottom, int nKey);
    void DrawRangeSelection(CDC* pDC) override;
    void DrawItems(CDC* pDC) override;
    virtual void DrawProgramLane(CDC* pDC);
    void UpdateTitle() override;

    // --- Part and track --------------------------------------------------------------------------
    void SetPart(CMidiPart* pPart) override;
    void SetTrack(CMidiTrack* pTrack) override;
    CMidiInstrument* GetCurrentInstrument();

    // --- Framework -------------------------------------------------------------------------------
    // The base's creation, then the ruler height set again so that its font is made afresh.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // --- Commands --------------------------------------------------------------------------------
    virtual void OnNextTrack();
    virtual void OnPrevTrack();
    virtual void OnUpdateNextTrack(CCmdUI* pCmdUI);
    virtual void OnUpdatePrevTrack(CCmdUI* pCmdUI);
    virtual void OnRecordTrack();
    virtual void OnUpdateRecordTrack(CCmdUI* pCmdUI);
    virtual void OnDeleteTrack();
    virtual void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    virtual void OnSelectAll();
    virtual void OnProgramChange();
    virtual void OnUpdateProgramChange(CCmdUI* pCmdUI);
    void OnSnap(UINT nId) override;
    // The clipboard commands on the track's selection; all but Copy in the notated time base
    // only, the pastes at the resume tick (0 when unset).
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

    // --- Mouse (midipianorollmouse.cpp) ------------------------------------------------------------
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void SelectInRect(const CRect& rect) override;
    // The cursor test of the base plus the keyboard's zoom handles and the program markers.
    int PianoRollCursorTest(CPoint client);
    // Sounds the key under a client point of the keyboard (the white key beside a black one in
    // the keyboard's right quarter).
    void PreviewKeyAt(CPoint point);
    int GetSoundingKey() const { return m_nSoundingKey; }

private:
    // The document's resume tick, 0 when unset.
    int ResumeTickOrZero();
    void ClearLayout();
    void FillMeasure(
        CMidiMeasureRect* pRect, CMidiMeasureRect* pLane, CMidiMeasure* pMeasure, int nOffset, int nLength);
    void SetTrackAndZoom(CMidiTrack* pTrack);
    bool CanStartEdit() const;
    void BeginNoteDrag(CPoint point);
    void BeginProgramDrag(CPoint point);
    void DragNote(CPoint point);
    void DragProgramChange(CPoint point);
    void DragNewNote(CPoint point);
    void AddDrawnNote();

    TRow m_programLane;
    int m_nMinHalfHeight = 3;

    int m_nNewNoteKey = 0;
    bool m_bKeyPreview = false;
    int m_nSoundingKey = -1;
};

// The track's program change at the tick: the one there (*pInserted false, no group opened), else
// one inserted inside the "Insert midi event" group it opens in pGroup (CMidiTrack::
// FindOrInsertProgramChange). Null for a missing document or track, with pGroup none.
CMidiProgramChange* InsertProgramChangeAt(CMidi* pMidi, CMidiTrack* pTrack, int nVoice,
    CEditTransaction*& pGroup, int nTick, bool* pInserted = nullptr);
// The program change of the track at the tick (InsertProgramChangeAt), edited in the MIDI
// event dialog: a new one stays only on OK (as one "Insert midi event" step); an existing one takes the
// dialog's answer as CMidiView::EditEvent does. shown runs once the event is in place, before the
// dialog. Whether there was an event to edit.
bool EditProgramChangeAt(CMidi* pMidi, CMidiTrack* pTrack, int nVoice, int nTick, CWnd* pParentWnd,
    const std::function<void()>& shown = {});

} // namespace qm
