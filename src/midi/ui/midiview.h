// The MIDI views' common parts: the CMidiView interface every MIDI view carries (its MIDI
// document, MIDI change hints, notated or actual playback times, snapping), the part and track
// interfaces, and the two view bases (a scrolling drawing view and a form view) with the commands
// every MIDI view answers: actual playback, the snap grid, synchronised views and range selection.
#pragma once

#include "framework/docview/scrollview.h"
#include "framework/widgets/scrview.h"

#include <vector>

namespace qm {

class CCmdUI;
class CMidi;
class CMidiPart;
class CMidiInstrument;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiSystem;
class CMidiTempoDialog;
class CEditTransaction;
class QMQtActionManager;

// The snap commands: "Nothing" 22401 to "32nd Triplet" 22410; 22404 (eighth) without document.
enum : UINT {
    kMidiSnapFirstId = 22401,
    kMidiSnapLastId = 22410,
    kMidiSnapDefaultId = 22404,
    kMidiShowActualPlaybackId = 33216,
    kMidiSynchronizeId = 22400,
    kMidiSelectRangeId = 22458,
    // The undo group of the file settings: "Chagne file settings".
    kChangeFileSettingsGroupId = 44201,
    // The undo group of the measure properties: "Change key signature".
    kChangeSystemGroupId = 44069,
    // The undo group of a deleted event: "Delete midi event".
    kDeleteMidiEventGroupId = 44182,
    // The undo group of scaled velocities and durations: "Change velocities/durations".
    kScaleNotesGroupId = 44200,
    // The undo groups of the clipboard: "Cut" (cut and erase) and "Paste".
    kMidiCutGroupId = 44183,
    kMidiPasteGroupId = 44093,
    // The clipboard commands of the views.
    kMidiCopyId = 57634,
    kMidiPasteId = 57637,
    kMidiPasteSpecialId = 22457,
    kMidiCutId = 57635,
    kMidiEraseId = 57632,
    kMidiVelocityDurationId = 22465,
};
// Whether the program's MIDI clipboard holds anything to paste.
bool MidiClipboardHasContent();
// The hidden setting that keeps every MIDI view of a document at the same time.
constexpr DWORD kMidiSyncViewsProperty = 1444;

class CMidiView
{
public:
    virtual ~CMidiView() = default;
    // The MIDI document of the view's document; null without one.
    virtual CMidi* GetMidi() = 0;
    // Passes the hint on to the view's OnUpdate.
    virtual void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) = 0;
    virtual void SetTimeBase(int nTimeBase) { m_nTimeBase = nTimeBase; }
    // 1 notated times, 0 actual playback times.
    int GetTimeBase() const { return m_nTimeBase; }

    // Gives a new view its part (the track's, else the document's first) and track, then a full
    // update.
    void AttachPartAndTrack(CMidiPart* pPart, CMidiTrack* pTrack);
    // The document's snap grid in ticks; 1 without document.
    int GetSnapTicks();
    // Whether the event is shown in the view's time base (notated views hide rendered events).
    bool IsEventShown(const CMidiTrackEvent* pEvent) const;
    // The tick rounded to the snap grid (an exact half rounds down), or the fallback when that is
    // nearer; unchanged without document.
    int SnapTime(int nTick, int nFallback);
    // Rounds to a grid of nGrid ticks the same way.
    static int SnapToGrid(int nTick, int nFallback, int nGrid);

    // Runs the event dialog for the event (offering "Delete" for a program change of the user's
    // when bAllowDelete) and settles the caller's open transaction by its answer: OK ends it,
    // Cancel aborts it, Delete aborts it and deletes the event as a step of its own. The answer.
    INT_PTR EditEvent(
        CMidiTrackEvent* pEvent, CView* pView, CEditTransaction* pTransaction, bool bAllowDelete);

    // Runs the file settings dialog for the part and applies its answer as one undo step: time
    // and key signature and tempo of the part's first system (the key on the track's measure when
    // a track is given and has one there, else on every track), then the division. The score's
    // instrument identification system is stored outside the step.
    void EditFileSettings(CMidiPart* pPart, CMidiTrack* pTrack);

protected:
    int m_nTimeBase = 1;
};

class CMidiPerPartView
{
public:
    virtual ~CMidiPerPartView() = default;
    virtual CMidiPart* GetPart() { return m_pPart; }
    virtual void SetPart(CMidiPart* pPart) { m_pPart = pPart; }
    // The clipboard operations on the part's saved range selection; each but Copy is one undo
    // step ("Cut" for cut and erase, "Paste" for the pastes) that a failure leaves undone, and
    // updates every view. False when nothing was done.
    virtual bool Copy();
    virtual bool Cut();
    virtual bool Erase();
    // From the track the events were copied from (the first track when none).
    virtual bool Paste(int nTick);
    // Asks with the paste special dialog, the given track preselected; true when cancelled.
    virtual bool PasteSpecial(int nTick, int nTrackIndex, CView* pParent);
    virtual bool PasteWithOptions(
        int nTick, int nRepetitions, int nTrackIndex, int nKind, bool bAllToTrack, bool bNewTracks);
    // Runs the velocity and duration dialog over the parent and scales the selected notes of every
    // editable track of the part by its percentages, as the step "Change velocities/durations",
    // then updates every view. False without a part or its document; true otherwise, also when
    // the dialog is cancelled or left at 100 % and 100 %.
    virtual bool ScaleVelocityDuration(CView* pParent);

protected:
    CMidiPart* m_pPart = nullptr;
};

class CMidiPerTrackView
{
public:
    virtual ~CMidiPerTrackView() = default;
    virtual CMidiTrack* GetTrack() { return m_pTrack; }
    virtual void SetTrack(CMidiTrack* pTrack) { m_pTrack = pTrack; }
    // The same operations on the track's saved range selection; a paste lands in the track
    // whatever tracks the events came from.
    virtual bool Copy();
    virtual bool Cut();
    virtual bool Erase();
    virtual bool Paste(int nTick);
    virtual bool PasteSpecial(int nTick, CView* pParent);
    virtual bool PasteWithOptions(int nTick, int nRepetitions, int nKind, bool bNewTracks);
    // The same scaling on the selected notes of the track; nothing for a track that cannot be
    // edited (the automatic drums).
    virtual bool ScaleVelocityDuration(CView* pParent);
    virtual int GetVoice() { return 0; }

protected:
    CMidiTrack* m_pTrack = nullptr;
};

// The MIDI document of a view's document, null without one.
CMidi* MidiOfView(const CView* pView);

class CMidiScrView : public CScrView, public CMidiView
{
    DECLARE_DYNCREATE(CMidiScrView)
public:
    CMidi* GetMidi() override { return MidiOfView(this); }
    void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        OnUpdate(pSender, lHint, pHint);
    }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    virtual void OnShowActualPlayback();
    virtual void OnUpdateShowActualPlayback(CCmdUI* pCmdUI);
    virtual void OnSnap(UINT nId);
    virtual void OnUpdateSnap(CCmdUI* pCmdUI);
    virtual void OnSynchronize();
    virtual void OnUpdateSynchronize(CCmdUI* pCmdUI);
    virtual void OnSelectRange();

    static void RegisterCommands(QMQtActionManager& manager);
};

class CMidiFormView : public CFormView, public CMidiView
{
    DECLARE_DYNAMIC(CMidiFormView)
public:
    explicit CMidiFormView(UINT nIDTemplate = 0)
        : CFormView(nIDTemplate)
    {
    }
    CMidi* GetMidi() override { return MidiOfView(this); }
    void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        OnUpdate(pSender, lHint, pHint);
    }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    virtual void OnShowActualPlayback();
    virtual void OnUpdateShowActualPlayback(CCmdUI* pCmdUI);
    virtual void OnSnap(UINT nId);
    virtual void OnUpdateSnap(CCmdUI* pCmdUI);
    virtual void OnSynchronize();
    virtual void OnUpdateSynchronize(CCmdUI* pCmdUI);
    virtual void OnSelectRange();

    static void RegisterCommands(QMQtActionManager& manager);
};

// Applies a tempo dialog's answer to the system inside the caller's group: time signature, key
// signature (on the track's measure when a track is given and has one there, else on every
// track) and tempo. A list left without selection changes nothing of its value.
void ApplyTempoAndSignatures(
    const CMidiTempoDialog& dialog, CMidiSystem& system, CMidiTrack* pTrack, CEditTransaction* pTransaction);

// CMidiView::EditEvent for a caller that has a MIDI document instead of a view.
INT_PTR EditMidiEvent(CMidi* pMidi, CMidiTrackEvent* pEvent, CWnd* pParentWnd, CEditTransaction* pTransaction,
    bool bAllowDelete);
// Aborts the open transaction when given (else takes the document's; nothing without one), then
// deletes the event, when it is still in the document, as the step "Delete midi event".
void DeleteMidiEvent(CMidi* pMidi, CMidiTrackEvent* pEvent, CEditTransaction* pTransaction);

// Snaps the selected events of the tracks to a grid of g ticks as one undo step "Snap notes":
// starts to the nearest grid point of their system (an exact half down), tied durations up to the
// next multiple; a selected note without length is deleted. Nothing for a grid of 1 or less.
void SnapSelectedMidiEvents(CEditTransaction* pTransaction, const std::vector<CMidiTrack*>& tracks, int g);

// Undoes or redoes one step of the view's document, re-breaks its score and updates every view.
void UndoOrRedoMidiView(CView& view, bool bUndo);
// Whether the view's document has a step to undo (or redo).
bool CanUndoOrRedoMidiView(CView& view, bool bUndo);
// Deletes the track shown by a per-track view as one undoable step and updates every view of the
// document; false without a track or MIDI document. The view closes its frame afterwards.
bool DeleteShownTrack(CView& view, CMidi* pMidi, CMidiTrack* pTrack);
// Whether the track's part lets it be deleted.
bool CanDeleteShownTrack(const CMidiTrack* pTrack);
// The main frame's history list of undo (57643) or redo (57644) steps for the view's document.
void ShowMidiViewHistory(CView& view, UINT nId);

// The document's play range or start changed (rewind, a new range): unless the jukebox is
// playing, stops the document's playback, forgets its resume point and sends hint 12 to its MIDI
// views and the console. Nothing without a MIDI document.
void MidiPlayRangeChanged(CMidi* pMidi);

// Tells the main frame that a MIDI view became active.
void MidiViewActivated();
// Adds the MIDI views' command registrations, in their fixed order, once.
void EnsureMidiViewCommands();

} // namespace qm
