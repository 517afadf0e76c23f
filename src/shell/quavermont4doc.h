// CQuavermont4Doc: the document of every score and MIDI window. It owns the score, the MIDI
// document (built from the score or read from a MIDI file), the instrument list, the undo stack
// with the edit transaction over it, and the document's stored property maps. It opens ZAV and
// Standard MIDI Files by their extension and saves as ZAV or as MIDI format 0 or 1; every writer
// goes through a temporary file that replaces the target only when complete, so a failed save
// leaves the previous file and the document's state as they were.
#pragma once

#include "editing/undostack.h"
#include "framework/docview/document.h"
#include "recognition/run/recogsummary.h"
#include "score/model/drumdata.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"

#include <functional>
#include <memory>

class QTimer;

namespace qm {

class CCmdUI;
class CAutoSaver;
class CEditTransaction;
class CNewEmfDlg;
class CNewScoreSettings;
class CPageTemplate;
class CPageTemplateList;
class CSystemTemplateList;
struct TNewScoreLayout;
class QMQtActionManager;
class CMidi;
class CMidiInstrumentList;
class CMidiPart;
class CMidiTrack;
class CMidiView;
class CPart;
class CProgressInterface;
class CRecogList;
class CScore;

// What a save writes: the score file or a Standard MIDI File of format 0 or 1.
enum : int {
    kSaveKindZav = 0,
    kSaveKindMidi0 = 1,
    kSaveKindMidi1 = 2,
};

// The task behind the search for an opened score's missing page images: one progress step per
// part. False when a part's images are still missing or the search was cancelled.
bool SearchImagesTask(CProgressInterface& progress, CScore& score);

class CQuavermont4Doc : public CDocument, public IPropertiesOwner, public IScoreDocument
{
    DECLARE_DYNCREATE(CQuavermont4Doc)
public:
    CQuavermont4Doc();
    ~CQuavermont4Doc() override;

    // --- What the document holds -----------------------------------------------------------------
    CScore* GetScore() const override { return m_pScore.get(); }
    // Takes the score; the document becomes its owner.
    void SetScore(std::unique_ptr<CScore> pScore);
    bool OwnsScore() const;
    // True when the document has a MIDI document bound to it (a score document's MIDI is bound to
    // the document through its score).
    bool OwnsMidi() const;
    CUndoStack& GetUndoStack() { return m_undoStack; }
    const TRecogSummary& GetRecogSummary() const { return m_recogSummary; }
    bool IsReady() const { return m_bReady; }
    // A long task with a progress dialog works on the document (its own busy flag) or on the
    // program: the document's views show only a wait text.
    bool IsBusy() const;
    // The automatic drum pattern of a drum MIDI document.
    const CDrumData& GetDrumPattern() const { return m_drumPattern; }

    bool m_bFromRecognition = false;
    // The score was read from a MusicXML file: it is saved as ZAV only under a name the user
    // chooses, never over the file it came from.
    bool m_bImportedMusicXml = false;
    // The score was read in part from a damaged file: it is saved only under another name, so the
    // remains never replace the original.
    CString m_strDamagedSource;
    bool m_bSummaryShown = false;
    bool m_bRetrieved = false;

    // --- IScoreDocument --------------------------------------------------------------------------
    CDocument* GetDocument() const override { return const_cast<CQuavermont4Doc*>(this); }
    DWORD& GetObjectIdCounter() override { return m_nextObjectId; }
    // A numeric (int, bool or unsigned) property of the dialog or hidden map; -1 for no such one.
    int GetPropertyInt(UINT nId) const override;
    CString GetPropertyString(UINT nId) const override;
    IPropertiesOwner* GetPropertySet() override { return this; }
    // Both property maps, in the stream form of the score record.
    bool ReadProperties(CZAVReader& reader) override { return IPropertiesOwner::ReadProperties(reader); }
    void WriteProperties(CZAVWriter& writer) const override { IPropertiesOwner::WriteProperties(writer); }
    bool HasView() const override { return GetViewCount() > 0; }
    // Shows the score file's problem in a message box.
    void ReportFileProblem(UINT nMessageId, UINT nStyle) override;
    void SetModifiedFlag(bool bModified) override { CDocument::SetModifiedFlag(bModified ? TRUE : FALSE); }
    void SetModifiedFlag(BOOL bModified = TRUE) override { CDocument::SetModifiedFlag(bModified); }
    // The MIDI data of the score; a loaded score's is built here on first use.
    CMidi* GetMidi() const override;
    // Whether the document has MIDI data, built or waiting to be built (for the commands' state,
    // which must not build it).
    bool HasMidi() const { return m_pMidi || m_bMidiPending; }
    bool IsMidiPending() const { return m_bMidiPending; }
    void OnEditGroupBegins() override;
    // The mini console, an open MIDI console and the play-range dialog follow this document's MIDI
    // data, at once when it is built, else once it is.
    void FollowMidiInConsoles();
    IMidiPathRoot* GetMidiPathRoot() const override;
    CMidiInstrumentList* GetInstrumentList() const override { return m_pInstruments.get(); }
    CEditTransaction* GetEditTransaction() const override { return m_pTransaction.get(); }
    // Refuses the edit from the event loop, after the command that made it.
    void OnEditPastFormatLimit() override;
    // Undoes the edit that took the score past a format limit, lays the score out again and tells
    // the user which limit it passed; nothing when no edit waits.
    void RefuseEditPastFormatLimit();
    // Passes the hint to the document's MIDI views only.
    void UpdateMidiViews(int nHint, CObject* pHint) override;
    // The view that receives recording; null for none. A view clears itself when it goes.
    void SetMidiRecordView(const CView* pView) { m_pRecordView = pView; }
    const CView* GetMidiRecordView() const { return m_pRecordView; }
    // The view of a track made for recording.
    void SetMidiRecordView2(const CView* pView) { m_pRecordView2 = pView; }
    const CView* GetMidiRecordView2() const { return m_pRecordView2; }
    // Either record view is armed.
    bool HasMidiRecordView() const override { return m_pRecordView || m_pRecordView2; }
    // Shows " : " and the text after the title of the view's frame (nothing for an empty text).
    void SetViewTitleSuffix(CView* pView, const CString& strText);

    // --- Services --------------------------------------------------------------------------------
    // The name Save As offers: the path, or (when empty and there is a score) the last save folder
    // (setting 266) with the score's title or "Unnamed.zav" and the extension; cut at the last "."
    // of its last path component.
    CString GetDefaultSaveName(const CString& strPath, const CString& strExtension) const;
    // Writes the score to the path for the autosaver; the document's path, title and modified
    // flag stay. False without a score or when the file could not be written.
    bool WriteAutosave(const CString& strPath) const;
    // The document's recovery copy: an edit (push, undo, redo) counts toward the next; the
    // document's own minute clock counts the minutes, however many views it has.
    void TickAutosave() override;
    // Timer 1 is the minute of the recovery copy (only while there is a score); other timers do
    // nothing here. The document's own clock calls it, not each pane, so that a document shown
    // in several panes still counts one minute a minute.
    void OnViewTimer(UINT_PTR nTimer);
    CAutoSaver* GetAutoSaver() const { return m_autosave.get(); }
    // A document opened from a recovery copy: untitled and modified, with a recovery copy of its
    // own written at once.
    void MakeRetrieved();

    // --- Life cycle ------------------------------------------------------------------------------
    // By the application's flags: nothing (0x2, 0x2000), a MIDI document without score (0x20000), a
    // score from the drum template (0x100000), a MIDI document for a drum pattern (0x200000),
    // otherwise the score the new-score dialog sets up (nothing when it is cancelled or the score
    // cannot be built). A score gets its MIDI document bound to it.
    BOOL OnNewDocument() override;
    // A document whose only view left is the MIDI console's closes like one without views.
    void OnChangedViewList() override;
    // A new score built from the new-score dialog's data becomes the document's score; false, with
    // the document's score unchanged, when it cannot be built.
    // A new score document with its window whose score is a copy of the part (with the part's
    // score's instrument table), made by the source document's template; null after message 61700
    // when the document or its window cannot be made.
    static CQuavermont4Doc* OpenNewDocumentFor(CDocument& source, CPart& part);
    // Convert MIDI to ZAV: a new score document with its window, one staff per track of the first
    // MIDI part and one bar per MIDI bar, the notes written in as one undo step. This document is
    // left as it was. Null for a document with a score or without MIDI data, or after message
    // 61700 when the new document or its window cannot be made.
    CQuavermont4Doc* ConvertMidiToScore();
    void OnConvertMidiToScore();
    void OnUpdateConvertMidiToScore(CCmdUI* pCmdUI);
    bool NewScoreFromSettings(const CPageTemplate& pageTemplate, const CNewScoreSettings& settings,
        const TNewScoreLayout& staffList, const CPageTemplateList& pageTemplates,
        const CSystemTemplateList& templates);
    // Recognises the pages the recognition dialog lists into a new score of this document, named
    // after the list's heading in the last score folder, its texts measured with the first view's
    // context. Nonzero on success; the hidden run counter 264 grows by one. A document without a
    // view answers 0. A failed run whose page analysis asked for a rescan posts the scan command.
    int RecognizeIntoDocument();
    // The list the recognition dialog fills, prepared (behind a progress dialog from six entries);
    // null when the dialog is cancelled or the preparation fails.
    std::unique_ptr<CRecogList> BuildRecognitionList();
    CRecogList* GetRecogList() const { return m_pRecogList; }
    // Makes a MIDI document without score when there is none: one part with a second track and
    // one bar. Clears the application's new-MIDI flags.
    bool NewMidiDocument(bool bOpenView);
    // Reads a ZAV file (".zav") or a Standard MIDI File (".mid", ".midi", ".rmi"), the extension
    // matched exactly in any letter case; other extensions answer false without a message. A
    // damaged file is reported and leaves no document.
    BOOL OnOpenDocument(const char* lpszPathName) override;
    // Writes the score safely; without a score nothing is written and the user is told.
    BOOL OnSaveDocument(const char* lpszPathName) override;
    BOOL DoFileSave() override;
    // Text still being typed in a score view goes into the score first, so that closing asks to
    // save it rather than dropping it.
    BOOL SaveModified() override;
    // Save: Save As when there is no path yet or the document came from a recognition run and was
    // never saved; otherwise the score as ZAV, or MIDI only in the MIDI document's own format.
    void OnFileSave() override;
    // Offers ZAV and the two MIDI formats (only the MIDI formats without a score of its own).
    void OnFileSaveAs() override;
    // Writes the document as one of the save kinds; true when the file was written. A failed
    // write leaves the document modified, its path and the settings unchanged.
    bool SaveDocumentAs(const CString& strPath, int nKind, bool bQuiet);
    void DeleteContents() override;
    // Closes as every document does; when it was the last score document, the scan view window
    // goes away with it.
    void OnCloseDocument() override;
    // Makes this new document a copy of the source's score (only the part when one is given) and
    // of its stored properties, with a MIDI document bound to the copy.
    BOOL InitAsCopy(CQuavermont4Doc* pSource, CPart* pPart);

    // --- Document commands (level 1: after the views', before the frames') -------------------
    static void RegisterCommands(QMQtActionManager& manager);
    // Playback of the document's MIDI document; each does nothing without one, and none starts or
    // moves playback while the jukebox plays.
    // Starts playing only where the MIDI ports are set up, flagging them as started by the command.
    void Play();
    // Stops this document's playback when it is the one playing (its recording when it records).
    void StopPlayback();
    void Stop();
    void Rewind();
    // The play range changed: this document's playback stops, its resume point is forgotten and
    // its MIDI views hear hint 12.
    void OnPlayRangeChanged();
    // From a MIDI view, playback starts at the document's stored resume position.
    void PlayPause();
    // Enabled when the document has a MIDI document and the jukebox does not play.
    void OnUpdatePlayback(CCmdUI* pCmdUI);
    // What the jukebox plays a document it opened with: Play, Stop and PlayPause above (so
    // nothing starts while the jukebox itself plays).
    void PlayMidi();
    void StopMidi();
    void TogglePauseMidi();
    // Recording is not offered: the commands stay disabled, checked by the arming state. With a view
    // armed they disarm it and tell the consoles; otherwise they make the playback controller ready.
    void ToggleRecord();
    void OnUpdateRecord(CCmdUI* pCmdUI);
    void ToggleRecordNewTrack();
    void OnUpdateRecordNewTrack(CCmdUI* pCmdUI);
    void ToggleStepRecording();
    void OnUpdateStepRecording(CCmdUI* pCmdUI);
    // Stops and resets the MIDI document and clears the arming.
    void StopRecording();
    // Opens, switches or closes the MIDI console for this document's MIDI data.
    void ToggleMidiConsole();
    // bShow: the console comes up for this document's MIDI data (made or switched, never closed).
    // Otherwise, with a console open, a later turn of the event loop toggles it for this document
    // unless the document has gone by then.
    void ShowMidiConsole(bool bShow);
    void OnUpdateMidiConsole(CCmdUI* pCmdUI);
    // Opens the playback range window for this document's MIDI data, or refills the open one.
    void SetPlayRange();
    void MetronomeSettings();
    // The drum-track dialog over the MIDI data, filled from the document's drum pattern record; OK
    // takes the chosen pattern name and style into the record. Enabled when drum notes are played.
    void AutomaticDrumTrack();
    void OnUpdateAutomaticDrumTrack(CCmdUI* pCmdUI);
    // The program's recording switches (settings 1430, 1440 and 1431).
    void ToggleExternalTimer();
    void OnUpdateExternalTimer(CCmdUI* pCmdUI);
    void ToggleSynchroStart();
    void OnUpdateSynchroStart(CCmdUI* pCmdUI);
    void ToggleRecordMetronome();
    void OnUpdateRecordMetronome(CCmdUI* pCmdUI);
    // The MIDI document's swing style (20) and random style (21, with the amounts 8324 and 8326)
    // follow the document's properties 8322 and 8323.
    void ApplyPerformanceStyles();
    // The tempo dialog over the score's default tempo; OK sets the new one as an undo step.
    void DefaultTempo();
    // Flip the document's swing (8322) and randomizer (8323) properties.
    void ToggleSwing();
    void OnUpdateSwing(CCmdUI* pCmdUI);
    void ToggleRandomizer();
    void OnUpdateRandomizer(CCmdUI* pCmdUI);
    // A new frame of the MIDI view template of the kind (0 piano roll, 1 event list, 2 overview,
    // 3 karaoke) whose view is given the part and the track; null without such a template or when
    // the frame's view is not a MIDI view.
    CMidiView* OpenMidiView(int nKind, CMidiPart* pPart, CMidiTrack* pTrack);
    // The new MIDI view dialog without preset, or preset to the piano roll or the event list; OK
    // opens the chosen kind on the chosen track. Nothing without a MIDI document.
    void NewMidiView();
    void OpenPianoRoll();
    void OpenEventList();
    // The overview of the only part at once; with several parts the dialog asks which.
    void OpenOverview();
    // A karaoke view of the MIDI data, nothing without it. No other command reaches the karaoke
    // view, so its command is offered like the other MIDI views rather than always disabled.
    void OpenKaraoke();
    void OnUpdateKaraoke(CCmdUI* pCmdUI);
    // Arms recording into the document (with a new track when asked). Nothing is captured yet (the
    // sequencer has no recorder), but the record commands show the arming and clear it.
    void ArmRecording(bool bNewTrack)
    {
        m_bRecordArmed = true;
        m_bRecordNewTrack = bNewTrack;
    }
    bool IsRecordArmed() const { return m_bRecordArmed; }
    bool IsStepRecording() const { return m_bStepRecording; }
    bool IsRecordingNewTrack() const { return m_bRecordNewTrack; }

protected:
    // The tempo dialog over the note value, dots and beats per minute; IDOK when changed there.
    virtual INT_PTR RunTempoDialog(int& nNoteValue, int& nDots, int& nBpm);
    // Runs the new-score dialog; IDOK when the score is to be built from its data.
    virtual INT_PTR RunNewScoreDialog(CNewEmfDlg& dialog);
    // The recognition dialog over the list; IDOK when its pages are to be recognised.
    virtual INT_PTR RunRecognitionDialog(CRecogList& list);
    // Prepares the list, behind a progress dialog when bWithProgress; false when cancelled.
    virtual bool RunListPreparation(CRecogList& list, bool bWithProgress);
    // The recognition manager's run into a new score of this document behind the multi-threaded
    // progress dialog; nonzero when the score was built.
    virtual int RunRecognition(CRecogList& list);
    // Asks what to do about an opened score's missing page images: IDOK with the choice (0 search,
    // 1 the association command, 2 nothing).
    virtual INT_PTR RunImageAssociateDialog(int& nChoice);
    // Looks for the missing page images below the home folder behind a progress dialog; false when
    // some are still missing or the search was cancelled.
    virtual bool SearchMissingImages();
    // The Save As dialog: the chosen path (empty on cancel) and the chosen filter bit.
    virtual CString PromptSaveAsName(
        const CString& strSuggested, unsigned nFilterMask, unsigned nSelectedMask, unsigned& nChosenFilter);

private:
    // The views armed for recording (null: not armed) and the value handed to the recorder with
    // the second one.
    const CView* m_pRecordView = nullptr;
    const CView* m_pRecordView2 = nullptr;
    DWORD m_recordOption = 0;
    // Drops the MIDI document after the consoles showing it have let go of it.
    void ReleaseMidi();
    // Runs the new MIDI view dialog with the kind preset (none for -1) and opens its answer.
    void RunNewMidiViewDialog(int nPresetKind);
    // Makes the instrument list and the edit transaction when missing.
    void MakeEditingState();
    // A MIDI document bound to the score (when there is a score and no MIDI document yet).
    void AttachMidiToScore();
    void BuildPendingMidi();
    BOOL OpenMidiFile(const CString& strPath);
    BOOL OpenZavFile(const CString& strPath);
    BOOL OpenMusicXmlFile(const CString& strPath);
    bool SaveMidi(const CString& strPath, int nKind, bool bQuiet);
    void ToggleStyleProperty(DWORD nId);
    void OnUpdateStyleProperty(CCmdUI* pCmdUI, DWORD nId);
    void ClearRecordState();
    // The mini console and the MIDI console learn that the arming changed.
    void TellConsolesOfRecordState();
    void OfferMissingImages();
    // The document properties and the score's text styles back to a new score's.
    void ResetNewScoreStyles();
    // A bar of the first part per bar of the drum pattern, each in the pattern's metre over 4 at
    // tempo 120, with the track at position 1 playing the pattern.
    void FillDrumPatternTrack();

    TRecogSummary m_recogSummary;
    CDrumData m_drumPattern;
    CRecogList* m_pRecogList = nullptr;
    std::unique_ptr<CScore> m_pScore;
    std::unique_ptr<CMidiInstrumentList> m_pInstruments;
    // Declared after the score and the instruments: it refers to both and goes first.
    std::unique_ptr<CMidi> m_pMidi;
    // A loaded score's MIDI data is still to be built (BuildPendingMidi).
    bool m_bMidiPending = false;
    CUndoStack m_undoStack;
    std::unique_ptr<CEditTransaction> m_pTransaction;
    DWORD m_nextObjectId = 0;
    // The recovery copy, and the minute that counts toward it (once per document, whatever its
    // views).
    std::unique_ptr<CAutoSaver> m_autosave;
    std::unique_ptr<QTimer> m_pAutosaveTimer;
    std::unique_ptr<QTimer> m_pFormatLimitTimer;
    bool m_bReady = true;
    int m_nViewsBefore = 0;
    // Recording: whether a view is armed, step-time and new-track recording chosen.
    bool m_bRecordArmed = false;
    bool m_bStepRecording = false;
    bool m_bRecordNewTrack = false;
    // Tasks posted for later hold this weakly: they do nothing once the document is gone.
    std::shared_ptr<CQuavermont4Doc*> m_pSelf;
};

// Adds the score document's command registration once.
void EnsureScoreDocumentCommands();

// A score-document command: the action of the id (made when there is none) gets a handler for
// score documents, asked after the views' handlers and before the frames' and the application's;
// a document handler registered later is asked before an earlier one. Without an update handler
// the command is enabled.
void RegisterDocumentCommand(QMQtActionManager& manager, int nCommandId,
    std::function<void(CQuavermont4Doc*)> command,
    std::function<void(CQuavermont4Doc*, CCmdUI*)> update = {});

} // namespace qm
