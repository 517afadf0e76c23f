// CScoreContext: the working state of a score view: which part, page, laid-out line and laid-out
// staff the user is on, the drawn object highlighted under the pointer, the selection, the painter
// with its layout cache of every laid-out page, the rubber band, the note-entry cursor and the
// graphical-controller mode. It never owns the score: it caches pointers into the score's layout
// with a stamp of the score's change counter and reads them again whenever the stamp is stale
// (every service synchronises lazily first). Nothing cached survives a re-layout unchecked: the
// highlighted record is verified before it is redrawn, selections keep chunks and measures.
// GUI thread only, but for the layout tasks, whose worker runs the context's task members while the
// GUI thread waits in the progress dialog; synchronising refuses to run on that worker.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "layout/chunkanchor.h"
#include "layout/drumset.h"
#include "layout/pagedrawcontext.h"
#include "layout/scorepainter.h"
#include "layout/scoreselection.h"
#include "score/model/pageimagelist.h"
#include "scoreview/scoreviewcommandids.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CBitmap;
class CChunk;
class CDialogDocumentPageSetup;
class CDrawnObject;
class CDrumSet;
class CDrumSetDlg;
class CFormatScoreDlg;
class CWnd;
class CDurationChunk;
class CEditTransaction;
class CLongChunkData;
class CMeasure;
class CNoteChunk;
class CRestChunk;
class CScoreClipboard;
class CStaff;
class CStemChunk;
class CVerticalEventChunk;
class CNoteEntryCursor;
class CPart;
class CProgressInterface;
class CScore;
class CSelectionRect;
class CSelectionSet;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CTempoRubatoChunk;
class CTupletChunkData;
class CTempoMarkChunk;
class CVerticalEventChunk;
class CTextData;
class CTextEditor;
class CViewRuler;
class CZAVPage;
class CZAVStaff;
class CZAVStaffSlot;
class CZAVSystem;
class IScoreContextView;
struct TUnifyOptions;

// A pointer position: view pixels and logical (page) units.
struct TScorePointer
{
    CPoint view;
    CPoint logical;
};

// A click on the score as the mouse handlers pass it on: the point in view pixels, the same point
// in logical units and one further value.
struct TScoreClick
{
    CPoint view;
    CPoint logical;
    int nExtra = 0;
};

// What the staff properties dialog asks to apply, and where.
struct TStaffPropertiesChoice
{
    // 0 every part's staves in all lines, 1 the edited staff in all lines, 2 from its line on,
    // 3 its line only.
    int nApplyTo = 0;
    bool bApplyLineSpacing = false;
    bool bVisibility = false;
    bool bShow = true;
    bool bApplyType = false;
    // 0 five-line melody, 1 percussion, 2 tablature.
    int nType = 0;
    // Percussion: the measures' line count, bottom line step (32768 for five lines) and hidden
    // lines (negative leaves them).
    int nLines = 5;
    int nLineOffset = 0x8000;
    int nThird = -1;
    // Tablature: the tunings of the custom strings (none: the type's line count, no tuning).
    std::vector<int> tunings;
    bool bConvertFingerings = false;
    // The percussion map every staff of the range takes.
    bool bDrumSetChanged = false;
    CDrumSet drumSet;
    // Bars per line, 0 to keep the breaks.
    int nBarsPerLine = 0;
};

class CScoreContext : public IScoreSelectionView, public IPageDrawContext
{
public:
    // Graphical-controller mode byte: low four bits the controller view, high four bits the
    // controller edited.
    enum : int {
        CONTROLLERS_INVISIBLE = 0,
        CONTROLLERS_BACKGROUND = 1,
        CONTROLLERS_FILLED = 2,
        CONTROLLERS_LINE = 3,
        CONTROLLER_VELOCITY = 0x10,
        CONTROLLER_TEMPO = 0x20,
    };
    // The line index that asks the next synchronisation for the last line of a page.
    static constexpr int LAST_LINE = 0x7FFFFFFF;
    // The voice table's shape: rows of staves by the four voices.
    static constexpr int VOICE_TABLE_ROWS = 100;
    using VoiceTable = std::array<std::array<int, 4>, VOICE_TABLE_ROWS>;

    CScoreContext(CScore* pScore, CEditTransaction* pTransaction, IScoreContextView* pView);
    ~CScoreContext() override;
    CScoreContext(const CScoreContext&) = delete;
    CScoreContext& operator=(const CScoreContext&) = delete;

    // --- Core ----------------------------------------------------------------------------------
    // Re-reads the cached layout pointers (the indexes clamped), registers every page in the
    // painter and drops the highlight; false without pages or lines.
    bool SyncWithScore();
    // Synchronises when the stamp is stale; true when in step.
    bool EnsureSynced() override;
    // Stamp 0, then synchronisation (twice when the first does not take).
    bool ForceSync();
    // The current part laid out again, then lazy synchronisation.
    bool RelayoutPart();
    void ClearSelection(bool bRelease);
    void DropPendingSelection();

    CScore* GetScore() const { return m_pScore; }
    CEditTransaction* GetTransaction() const { return m_pTransaction; }
    CScorePainter& GetPainter() { return m_painter; }
    CPart* GetCurrentPart() const { return m_pPart; }
    CZAVPage* GetCurrentPage() const override { return m_pPage; }
    CZAVSystem* GetCurrentLine() const override { return m_pLine; }
    CZAVStaff* GetCurrentStaff() const override { return m_pStaff; }
    CDrawnObject* GetHighlightedObject() const { return m_pHighlighted; }
    int GetPageIndex() const { return m_nPageIndex; }
    int GetLineIndex() const { return m_nLineIndex; }
    int GetStaffIndex() const { return m_nStaffIndex; }
    void SetPageIndex(int nIndex) { m_nPageIndex = nIndex; }
    void SetLineIndex(int nIndex) { m_nLineIndex = nIndex; }
    void SetStaffIndex(int nIndex) { m_nStaffIndex = nIndex; }
    DWORD GetStamp() const { return m_stamp; }
    int GetVoice() const { return m_nVoice; }
    void SetVoice(int nVoice) { m_nVoice = nVoice; }
    CScoreSelection* GetSelection() const { return m_pSelection.get(); }
    CScoreSelection* GetPendingSelection() const { return m_pPending.get(); }
    CScoreSelection& MakePendingSelection();
    // The selection, made empty when there is none.
    CScoreSelection& MakeSelection();
    CSelectionRect* GetRubberBand() const { return m_pRubberBand.get(); }
    // A new rubber band begun at the pointer.
    CSelectionRect& BeginRubberBand(const TScorePointer& pointer);
    CNoteEntryCursor& GetNoteCursor() { return *m_pNoteCursor; }
    bool HighlightCurrentLine() const override { return m_bHighlightCurrentLine; }
    void SetHighlightCurrentLine(bool bOpen) { m_bHighlightCurrentLine = bOpen; }
    bool ShowStaffDistanceMarks() const override { return m_bShowStaffDistanceMarks; }
    void SetShowStaffDistanceMarks(bool bOpen) { m_bShowStaffDistanceMarks = bOpen; }
    bool IsOffscreen() const override { return m_bOffscreen; }
    // The view prints.
    bool IsPrinting() const override;
    // Drawing for a device other than the screen (printing, export): every staff active.
    void SetOffscreen(bool bOffscreen) { m_bOffscreen = bOffscreen; }
    int GetDragState() const { return m_nDragState; }
    void SetDragState(int nState) { m_nDragState = nState; }
    const TChunkAnchorKey& GetDragAnchorKey() const { return m_dragAnchorKey; }
    void SetDragAnchorKey(const TChunkAnchorKey& key) { m_dragAnchorKey = key; }

    // --- Navigation and queries ----------------------------------------------------------------
    void GoToNextPage();
    void GoToPrevPage();
    void GoToNextLine();
    void GoToPrevLine();
    void GoToNextPart();
    void GoToPrevPart();
    bool CanGoNextPage();
    bool CanGoNextPart();
    bool CanGoNextLine();
    bool CanGoPrevPage();
    bool CanGoPrevPart();
    bool CanGoPrevLine();
    // The Go To dialog's choices: a part (number from 1), a page of the score (number from 1) or
    // a bar number of the current part; a bar no line holds changes nothing.
    enum GoToKind { GOTO_PART, GOTO_PAGE, GOTO_BAR };
    void GoTo(GoToKind nKind, int nNumber);
    // The Go To dialog filled with the current place; on OK the move, made in the context that
    // openNewView answers when the user asks for a new view (here when it answers null). True
    // when a move was made.
    bool GoTo(const std::function<CScoreContext*()>& openNewView);
    // The current part laid out again and the view repainted, after a dialog changed the score.
    void RefreshViews();
    // A wheel turned over a dialog in front of the view goes to the view's wheel handler.
    bool PassMouseWheelToView(UINT nFlags, short zDelta, const CPoint& screenPoint);
    // Per main staff index of the current part and voice 0-3: 1 when the voice has content in the
    // current line (GetVoicesInLine) or in any bar of the part (GetVoicesInPart), else 0. One entry
    // per main staff of the part rather than a fixed 100, so larger parts keep their voices too.
    using TStaffVoices = std::array<int, 4>;
    std::vector<TStaffVoices> GetVoicesInLine() const;
    std::vector<TStaffVoices> GetVoicesInPart() const;
    // The same for a given line and part, without a context.
    static std::vector<TStaffVoices> VoicesInLine(const CPart* pPart, const CZAVSystem* pLine);
    static std::vector<TStaffVoices> VoicesInPart(const CPart* pPart);
    // The Zerav Urevu dialog; on OK the current part unified as one undo step. True on OK.
    bool UnifyScore();
    // The "Unify Signatures..." command: UnifyScore.
    bool UnifySignatures() { return UnifyScore(); }
    // The unify task's body: the current part unifies its signatures with the options, laying its
    // bar columns out as a reference when the spacing is unified: the part's first bar column
    // (spacing basis 1) or the current line's first one.
    bool UnifySignaturesTask(CProgressInterface& progress, const TUnifyOptions& options);
    // Deletes the current part (not the last one) as one undo step; the part before it becomes
    // current.
    void DeletePart();
    CPoint GetPageSize();
    bool GetPageImageInfo(CString& strPath, int& nImagePage);
    bool HasPageImage();
    int GetPageNumber();
    CPoint GetPageOrigin(bool bViewPixels);
    CPoint GetCurrentPageViewOrigin() const;
    CString GetPageName();
    int GetPartIndex();
    int GetPageCount();
    int GetPartCount() const;
    void GetViewExtent(int& nWidth, int& nHeight);
    bool HasSeveralParts() const;
    bool IsOssiaStaff();
    bool CanRemoveStaff();
    bool CanInsertStaffAbove();
    bool CanInsertStaffBelow();
    bool HasStaffGroup(UINT nCommandId);
    void GetPartVoiceTable(VoiceTable& table);
    void GetLineVoiceTable(VoiceTable& table);

    // --- Drawing -------------------------------------------------------------------------------
    // The laid-out pages (their frames and the drawn objects of their staves) and, in the
    // page-image pane, the cached page images, each of the pages that meet the clip (device pixels).
    void DrawPages(CDC* pDC, const CRect& clip);
    // The same at another zoom for this drawing only (the Scan View Window shows the score at its
    // page image's scale); the painter's metrics follow that zoom, then the view's come back.
    void DrawPagesAtZoom(CDC* pDC, const CRect& clip, double fPercent);
    void DrawPageImages(CDC* pDC, const CRect& clip);

    // --- Highlighting and hit testing -----------------------------------------------------------
    void HighlightObject(CDrawnObject* pObject, bool bHighlight, bool bOnActiveStaff);
    void RefreshHighlight();
    // After the picture was drawn anew: the note-entry cursor again at the last pointer position.
    void RefreshNoteCursor();
    // Playback's highlight of a sounding note (or other chunk) switched on or off: switched on, the
    // view scrolls to its line; a tied note is shown with its whole chain from the chain's first note.
    void ShowPlayHighlight(CChunk* pChunk, bool bOn);
    void DrawMeasureSelection(CMeasure* pMeasure, bool bSelected) override;
    void DrawObjectSelection(CDrawnObject* pObject, bool bSelected) override;
    bool IsStaffActive(const CZAVStaff* pStaff) override;
    // Chooses the current line and staff under the pointer and highlights the object under it;
    // true when the current staff changed.
    bool HitTest(const TScorePointer& pointer, bool bNearest, int nExtra);
    // Moves the rubber band's free corner to the pointer kept inside the window (1 pixel inside
    // the left and top edges, 2 inside the right and bottom ones).
    void DragRubberBand(const CPoint& viewPoint, TScorePointer& pointer, const CRect& window);
    // Whether the rubber band, when there is one, is drawn over the picture. A new band is shown.
    void SetRubberBandVisible(bool bVisible);
    bool IsRubberBandVisible() const { return m_pRubberBand && m_bRubberBandVisible; }
    // Draws the shown rubber band on the device context, whose origin is the window's top-left:
    // the band in view pixels less the scroll position, kept inside the window.
    void DrawRubberBand(CDC* pDC, const CRect& window, const CPoint& scroll);
    // Lets the view show the rubber band where it is now.
    void RedrawRubberBand();
    // The point of the page image that recognition built the measure under the view point from
    // (through the measure's rectangle on that image); nImage is that image's index in the
    // part's list. A point over no measure, or a measure without rectangle, maps to itself with
    // nImage -1.
    CPoint MapPointToImage(const CPoint& viewPoint, int& nImage);
    // Logical units from view pixels, and back.
    CPoint ViewToLogical(const CPoint& point) const;
    CPoint LogicalToView(const CPoint& point) const;

    // --- Graphical controllers -----------------------------------------------------------------
    int GetModeByte() const { return m_nModeByte; }
    int GetControllerView() const { return m_nModeByte & 0x0F; }
    bool IsLineView() const { return GetControllerView() == CONTROLLERS_LINE; }
    bool IsControllerInvisible() const { return GetControllerView() == CONTROLLERS_INVISIBLE; }
    bool IsVelocityControllers() const { return (m_nModeByte & 0xF0) == CONTROLLER_VELOCITY; }
    bool IsNotVelocityControllers() const { return !IsVelocityControllers(); }
    bool IsTempoControllers() const { return (m_nModeByte & 0xF0) == CONTROLLER_TEMPO; }
    bool IsNotTempoControllers() const { return !IsTempoControllers(); }
    void SetVelocityControllers() { m_nModeByte = (m_nModeByte & 0x0F) | CONTROLLER_VELOCITY; }
    void SetTempoControllers() { m_nModeByte = (m_nModeByte & 0x0F) | CONTROLLER_TEMPO; }
    // The controllers become editable (2, 3): the tool state goes into the history and every tool
    // and mode is cleared; hidden or in the background (0, 1): the history's front comes back.
    void SetControllerView(int nView);
    // The view's update handlers store whether each controller is edited now.
    void UpdateControllerEditing();
    bool IsVelocityEditing() const override { return m_bVelocityEditing; }
    bool IsTempoEditing() const override { return m_bTempoEditing; }
    bool IsControllerEditing() const { return m_bVelocityEditing || m_bTempoEditing; }

    // --- Paging, zoom and palette modes --------------------------------------------------------
    void NextPageIndex();
    void PrevPageIndex();
    // Home and End: the score's first or last page becomes current.
    void SetEdgePageIndex(bool bLast);
    // The page showing most of the visible rectangle (view pixels) becomes current; the current
    // page stays while no other shows more of itself. True when another page became current.
    bool FollowPageInView(const CRect& visible);
    bool IsLastPage() const;
    bool IsHiddenSymbolsMode() const;
    bool IsNudgeMode() const;
    bool IsPropertiesMode() const;
    void SetZoom(double fPercent);
    double GetZoom() const { return m_painter.GetScale(); }
    // One entry per part, one empty slot per page image, while the view shows page images.
    void ResetPageImageCache();
    void FreePageImageCache();
    const CPageImageCaches& GetPageImageCache() const { return m_pageImages; }
    // Stores a page image of a part (the cache takes it); false outside the cache.
    bool CachePageImage(int nPart, int nImage, std::unique_ptr<CBitmap> pBitmap);
    void InvalidatePageLines();

    // --- Editing at a click (scorecontexttools.cpp and its neighbours) ---------------------------
    // The score clipboard Copy and Cut fill (the application's; not owned, may be null).
    void SetScoreClipboard(CScoreClipboard* pClipboard) { m_pClipboard = pClipboard; }
    CScoreClipboard* GetScoreClipboard() const { return m_pClipboard; }
    // Forgets the highlighted object without drawing it.
    void ForgetHighlight() { SetHighlighted(nullptr); }
    // The palette's current tool applied at the click (primary: the left button), Insert mode.
    void ApplyPaletteTool(const TScoreClick& click, bool bPrimary);

    // Note, rest and notehead entry (scorecontextnoteentry.cpp). Durations are indexes 1 (breve)
    // to 9 (1/128), positions staff position codes.
    void InsertNote(
        CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, bool bFlip, bool bHidden);
    CNoteChunk* AddNotehead(CStemChunk* pStem, int nPosition);
    void InsertRest(
        CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, bool bHidden, int nTabSlot);
    void ChangeNoteDuration(
        CStemChunk* pStem, int nDuration, int nPosition, int nDots, bool bFlip, bool bHidden);
    void ChangeRestDuration(CRestChunk* pRest, int nDuration, int nDots, bool bHidden);
    void ChangeTabStemDuration(CDurationChunk* pStem, int nDuration, int nDots);
    // A tablature note at the position in the voice slot: on the slot's tablature chord, else on a
    // new one of the duration and dots (an ordinary chord there is deleted first).
    void AddTabNote(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, int nSlot);
    // A note on the string at the position; fret entry starts on it when the click ends. Null when
    // the position names no string or the string is taken.
    CTabulatureNoteChunk* AddTabNoteToStem(CTabulatureStemChunk* pStem, int nPosition);
    // Adds the count (negative removes) to the dots, kept within 0 to 6.
    void SetDots(CDurationChunk* pChunk, int nCount);
    // A new vertical event at the logical x offset into the measure (the measure shown, its
    // repeat and multi-rest marks removed); null when none could be made.
    CVerticalEventChunk* NewVerticalEvent(CMeasure* pMeasure, int nOffset);

    // Measure symbols (scorecontextsymbols.cpp).
    void InsertSimpleSymbol(int nTool, int x, int nFinePosition, bool bHidden, CDrawnObject* pHighlighted);
    void EditExpression(int x, CChunk* pExpression);
    void SetKeySignature(int x, int nTool, bool bHidden);
    void SetTimeSignature(int x, int nTool, int nNumerator, int nDenominator, bool bHidden);
    void InsertTempoMark(int x, bool bHidden);
    // The staff's MIDI program change at the tick under x, found or inserted, edited in the MIDI
    // event dialog; the part is laid out again. Nothing without the document's MIDI track of the staff.
    void InsertProgramChange(int x);

    // Symbols placed by dragging (scorecontextspanners.cpp). The release of a rubber band begun
    // by a dragged-symbol tool: the tool's spanner over the selection's notes, then the band and
    // the selection go.
    void FinishDraggedSymbol();
    // A spanner of the kind from the start to the end (positions in 1/32768 of the bar) on the
    // start measure's staff, recorded in the open group; null when it could not be made.
    CLongChunkData* CreateSpanner(DWORD dataTag, DWORD startTag, DWORD endTag, CMeasure* pStart,
        int nStartPosition, CMeasure* pEnd, int nEndPosition, int nKind);
    // A crescendo line (16506, 16507) or hairpin (16504, 16505) over the selection's chords on the
    // current staff, with its hidden twin on a braced partner unless dynamics stay on the active
    // staff; a tempo line (16526 ritenuto, 16527 accelerando, 16552 decelerando) over its vertical
    // events. Other tools: nothing.
    void InsertCrescendo(CScoreSelection& selection, int nTool, bool bHidden);
    void InsertHairpin(CScoreSelection& selection, int nTool, bool bHidden);
    void InsertTempoChange(CScoreSelection& selection, int nTool, bool bHidden);
    // A tuplet of the tool (16503: the custom counts) over the selection's notes in one bar;
    // the same tuplet twice in a row offers to repeat it over similar groups.
    void InsertTuplet(int nTool, int nCustomActual, int nCustomNormal, bool bHidden);
    // A pedal line (16534 notched, 16535 straight) from the band's left corner to its right one on
    // the current staff; its line and hook follow the corners' heights.
    void InsertPedalLine(const CSelectionRect& band, int nTool, bool bHidden);
    // An ottava line over the selected stems of the current staff (tools 16546, 16547).
    void InsertOttava(CScoreSelection& selection, int nTool, bool bHidden);
    // One arpeggio per staff over the selected notes, chained down the staves while the events
    // can be aligned.
    void InsertArpeggio(CScoreSelection& selection);
    // Asks whether a tuplet just inserted over notes of the rhythm code strPattern (rhythmcode.h)
    // and beam pattern code should go on all similar groups ("Suggest Auto-tuplets"); Yes puts
    // one like it on each as one step. The two counts are the tuplet's own (its actual and normal
    // counts), not separate arguments that could disagree with it.
    void OfferRepeatTuplet(const CString& strPattern, const CTupletChunkData& tuplet, int nPatternCode);

    // Layout commands (scorecontextlayout.cpp): empty lines of the current line's bar count
    // appended to the part, and the staff grouping commands None, Brace and Grand Staff.
    void AddEmptyPages();
    void SetStaffGrouping(UINT nCommandId);

    // Staff, line and ossia commands (scorecontextstructure.cpp), each one undo step on the
    // current line, followed by a new layout of the part.
    void InsertStaffAbove();
    void InsertStaffBelow();
    void RemoveStaff();
    // At the pointer's measure of the current staff; an ossia staff keeps its own kind.
    void InsertOssia(const TScorePointer& pointer, bool bAbove);
    // The ossia spanner under the pointer, and its staff with its last spanner.
    void DeleteOssiaAt(const TScorePointer& pointer);
    // A bar column of the printable width before the line's first bar (taking its time signature)
    // or after its last one.
    void InsertLineAbove();
    void InsertLineBelow();
    // Deletes the line's bar columns; the last bar column of a part is emptied instead.
    void RemoveLine();
    // The tempo marks or the chord velocities of every part moved the factor (0.2 to 0.8) toward
    // the middle of each bar's range, as one step; whether anything changed. A tempo change lays
    // out the current page's lines again.
    bool NormalizeTempo(double fFactor);
    bool NormalizeVelocity(double fFactor);
    // The new-part dialog, then its part at the index becomes current and the view goes to it.
    void InsertPart(int nIndex);
    void InsertPartAbove();
    void InsertPartBelow();

    // Layout tasks (scorecontextstructure.cpp): pure score edits that run behind the progress
    // dialog. A drop on the ruler's indent marker gives the value in page units from the page's
    // left edge. With "Minimize reformating" the line breaks are kept.
    static constexpr UINT PROP_MINIMIZE_REFORMATTING = 8251;
    bool SetLeftIndentTask(CProgressInterface& progress, int nValue);
    bool SetRightIndentTask(CProgressInterface& progress, int nValue);
    // Every percussion staff of the current part takes the edited percussion map and, when its
    // line count differs, the edited staff's lines; one step "Staff properties" per staff.
    bool ApplyPercussionMapTask(CProgressInterface& progress, const CDrumSet& drumSet, const CStaff* pEdited);
    // The dialog shows the current part's first percussion staff; on OK the percussion-map task
    // runs behind the progress dialog. False, showing nothing, without a percussion staff.
    bool EditPercussionMap(CDrumSetDlg& dialog);
    bool HasPercussionStaff() const;
    // The dialog's page templates go to every part (its all-parts choice) or to the current one,
    // the line breaks kept.
    bool ApplyPageSetupTask(CProgressInterface& progress, CDialogDocumentPageSetup& dialog);
    // The choices for the staff of the slot (its line the current one) as one step "Staff
    // properties"; the part is broken into lines again.
    bool ApplyStaffPropertiesTask(
        CProgressInterface& progress, const CZAVStaffSlot& slot, const TStaffPropertiesChoice& choice);
    // The same behind the progress dialog, then the views follow.
    void ApplyStaffProperties(const CZAVStaffSlot& slot, const TStaffPropertiesChoice& choice);
    // The staff properties dialog for the staff of the slot, opened with six-string tablature
    // chosen when bGuitarTab; OK applies it, "Open Line/Staff Spacing" has the view run the
    // spacing command. The dialog's result.
    INT_PTR EditStaffProperties(const CZAVStaffSlot& slot, bool bGuitarTab);
    // The same for the staff under the view point on its line; IDCANCEL without one.
    INT_PTR EditStaffPropertiesAt(const CPoint& viewPoint, bool bGuitarTab);
    // The page setup of the current part as one step "Page settings". Quick: only recognised pages
    // are centred on their paper, without showing the dialog. False after Apply (the dialog goes
    // on), true otherwise.
    bool EditPageSetup(bool bQuick);

    // Ruler markers (scorecontextruler.cpp): codes are the kind in the high byte and a staff of the
    // current line in the low byte; values are page units from the page's top or left edge.
    enum RulerMarker : int {
        RULER_LEFT_INDENT = 0x100,
        RULER_RIGHT_INDENT = 0x200,
        RULER_LABEL_OFFSET = 0x300,
        RULER_LINE_TOP = 0x400,
        RULER_STAFF_TOP = 0x500,
        RULER_STAFF_BOTTOM = 0x600,
        RULER_LAST_STAFF_BELOW = 0x700,
        RULER_FIRST_HEADING = 0xA00,
        RULER_SECOND_HEADING = 0xB00,
    };
    void FillRulerMarkers(CViewRuler& vertical, CViewRuler& horizontal);
    // One step "Change position", then the part laid out again.
    void ApplyRulerMarker(int nCode, int nValue);
    // The gap above staff i is shared with the space below the staff above it.
    void SetStaffTopMarker(int nStaff, int nValue);

    // The eraser (scorecontexteraser.cpp), Delete mode.
    void EraseObject(const TScoreClick& click);
    void DeleteStem(CStemChunk* pStem);
    void DeleteBarline(CDrawnObject* pBarline);
    // The picture of the rectangle (device pixels of the view) on the system clipboard, drawn as
    // for a printer; nothing for an empty rectangle or one over 16,384 pixels a side
    // (scorecontextviewservices.cpp).
    void CopySelectionImage(const CRect& rect);
    // The note-entry cursor follows the pointer over the current staff while a note tool (or the
    // active cluster tool) inserts, snapped to the highlighted object.
    void UpdateNoteCursor(const CPoint& viewPoint);
    // The palette tool that makes the highlighted object (or the repeat and multi-measure rest of
    // the bar under the pointer) becomes the selected tool, its modifiers sent to the view.
    void PickToolFromObject(const TScorePointer& pointer);
    // The selection's rectangle becomes the current page's.
    void SetSelectionToPage();
    // The selection anew from the part's marked chunks and measures, its rectangle kept; none
    // when nothing is marked.
    void RebuildSelectionFromPart();
    // After the view drew itself: the selection rebuilt from the part once the layout changed
    // since the last rebuild (an edit, an undo, an erased object), so it keeps no drawn object of
    // an older picture; then shown. Drawings of an unchanged layout skip the walk over the part.
    void RefreshSelectionAfterDrawing();
    // The view's ruler markers and picture refreshed (both panes), and every view of the document.
    void RepaintViews();
    void UpdateViews();

    // Selection commands (scorecontextselection.cpp).
    void Copy();
    void Cut();
    void DeleteSelection();
    // Auto-spacing and auto-beaming of the selected measures, one step each; without selected
    // measures the user is asked to select all first.
    void ApplyAutoSpacing();
    // Apply Auto-Beaming on the selected measures of every part; the selection stays.
    void ApplyAutoBeaming();
    // Flip Stem on the current part's selected stems; whether any stem flipped. No selection stays.
    bool FlipSelectedStems();
    // Beam Notes on the current part's selected chords. No selection stays.
    void BeamNotes();
    // Change Half-beam Direction on the current part's selected stems. No selection stays.
    void FlipHalfBeams();
    // Delete Selected Articulations in the current part; the selection stays.
    void DeleteSelectedArticulations();
    // Restore Default Voices on the current part's selected notes. No selection stays.
    void RestoreDefaultVoices();
    // The current part's objects of the bars first to last on the staff (part staff index), -1
    // for every bar or staff, become the selection, marked selected; the part's current staff
    // only with SelectPart. An empty result leaves no selection.
    void SelectAll(int nFirst, int nLast, int nStaff);
    void SelectPart(int nFirst, int nLast);
    // Split Voices, Swap Stems and Vertical Alignment on the current part's selected voices, each
    // one step; no selection stays.
    void SplitVoices();
    void SwapStems();
    void AlignVertically();
    void ResetTempoControllers();
    void ResetVelocityControllers();
    // A text editor open in the view takes Copy and Cut (set by the text-entry side).
    using TextEditorClipboardHook = std::function<bool(bool bCut)>;
    void SetTextEditorClipboardHook(TextEditorClipboardHook hook) { m_textClipboardHook = std::move(hook); }
    // --- Keys, text, lyric and fret entry (scorecontextkeys.cpp, scorecontexttext.cpp) ---------
    // What the open text editor edits: a new text or rehearsal mark, an existing one, or lyric
    // line (kind - TEXT_EDIT_LYRIC_FIRST) of a vertical event.
    enum TextEditKind : int {
        TEXT_EDIT_NONE = 0,
        TEXT_EDIT_NEW = 1,
        TEXT_EDIT_EXISTING = 2,
        TEXT_EDIT_LYRIC_FIRST = 3,
        TEXT_EDIT_LYRIC_LAST = 12,
        TEXT_EDIT_NEW_REHEARSAL = 14,
        TEXT_EDIT_EXISTING_REHEARSAL = 15,
    };
    // The view timer that ends fret entry after the program's timeout.
    static constexpr UINT_PTR FRET_ENTRY_TIMER = 7;
    // Fret-entry state: the next digit replaces the fret, or is appended to it.
    enum FretEntryState : int { FRET_ENTRY_OFF = 0, FRET_ENTRY_FIRST_DIGIT = 1, FRET_ENTRY_MORE_DIGITS = 2 };

    // The view's key-down (virtual key code) and character events, offered before the view
    // handles them; true when used.
    bool OnKeyDown(UINT nKey, UINT nRepeat);
    bool OnChar(UINT nChar, UINT nRepeat);
    // Moves every selected stem and rest of the current part by pitch steps and, for a non-zero
    // staff move, to the staff below (positive) or above; one undo step.
    void MoveSelectedNotes(int nSteps, int nStaffMove);
    void StartFretEntry(CTabulatureNoteChunk* pNote, bool bNew);
    // Fret entry on the note once the running click is done (the click's re-layout would end it).
    void SetPendingFretEntry(CTabulatureNoteChunk* pNote, bool bNew)
    {
        m_pPendingFretNote = pNote;
        m_bPendingFretNoteNew = bNew;
    }
    void EndFretEntry();
    CTabulatureNoteChunk* GetFretEntryNote() const { return m_pFretNote; }
    int GetFretEntryState() const { return m_nFretState; }
    // Opens the editor on the text of the drawn object, at the object, and passes it the click;
    // false when the click missed the editor.
    bool EditTextAt(const TScorePointer& pointer, CDrawnObject* pObject, int nKind);
    // Opens an empty editor at the pointer for a new text (kind 1) or rehearsal mark (kind 14).
    void StartNewText(const TScorePointer& pointer, int nKind);
    // Opens the editor on a lyric line of the vertical event drawn by the object, all selected.
    void StartLyricEntry(CDrawnObject* pObject, int nKind);
    // Commits and closes the editor (see scorecontexttext.cpp); 0 when none was open.
    int EndTextEdit(bool bRelayout);
    CTextEditor* GetTextEditor() const { return m_pTextEditor.get(); }
    // The editor set aside while the text-style dialog runs over it; null otherwise.
    CTextEditor* GetParkedTextEditor() const { return m_pParkedEditor.get(); }
    int GetTextEditKind() const { return m_nTextEditKind; }
    // The open editor with its caret, then the parked one without, over the drawn pages.
    void DrawTextEditor(CDC* pDC);
    // The object becomes the highlighted one, and its staff, line and page the current ones.
    void MakeObjectCurrent(CDrawnObject* pObject);
    // The same (nothing with bStayInPart for an object of another part), and the view scrolls to
    // the object's line top (bKeepTop) or staff when they are not in the visible rectangle (the
    // view's, or the given one in view pixels).
    void GoToObject(CDrawnObject* pObject, bool bStayInPart, bool bKeepTop);
    void GoToObjectIn(CDrawnObject* pObject, bool bStayInPart, bool bKeepTop, const CRect& visible);
    // Scrolls to the current line at the logical x (a line that does not fit the visible
    // rectangle to its top, or with ScrollToStaffLine to the current staff); nothing when the
    // target is the rectangle's top-left already.
    void ScrollToLineTop(int x, const CRect* pVisible);
    void ScrollToStaffLine(int x, const CRect* pVisible);

    // --- Mouse gestures (scorecontextmouse.cpp) -------------------------------------------------
    // Key flags: 0x1 left button, 0x2 right, 0x4 Shift, 0x8 Control, 0x4000 Meta; points are view
    // pixels with the rulers taken off. A press starts the palette mode's gesture, moves follow it
    // and the release ends it with every undo group it opened, so a drag is one undo step.
    enum : UINT_PTR { AUTOSCROLL_TIMER = 2, MEASURE_REPAINT_TIMER = 4 };
    enum DragState : int {
        DRAG_NONE = 0,
        DRAG_SELECT = 2,
        DRAG_SELECT_MEASURES = 3,
        DRAG_SPANNER = 5,
        DRAG_ZOOM_BAND = 6,
        DRAG_ZOOM_OUT = 7,
        DRAG_ANCHOR = 8,
        DRAG_ANCHOR_ALL = 9,
        DRAG_VELOCITY = 10,
        DRAG_TEMPO = 11,
    };
    // Always true: the view repaints after a press.
    bool OnLButtonDown(const CPoint& viewPoint, UINT nFlags);
    // True when the view must repaint.
    bool OnMouseMove(const CPoint& viewPoint, UINT nFlags);
    void OnLButtonUp(const CPoint& viewPoint);
    void OnRButtonDown(const CPoint& viewPoint, UINT nFlags);
    void OnRButtonUp(const CPoint& viewPoint);
    bool OnMouseLeave();
    // The view's timers 2 (autoscroll), 4 (measure selection repaint) and 7 (fret entry).
    void OnTimer(UINT_PTR nId);
    // The pending selection (built from the rubber band when there is none) becomes the selection.
    void RebuildSelection(bool bToolFilter, bool bMeasures);
    // The score clipboard dropped at the event or barline of the chunk, or at the pointer's bar.
    void PasteAtObject(CChunk* pChunk, bool bReplace);
    void PasteAtPoint(const TScorePointer& pointer, bool bReplace);
    // With an open text editor the clipboard text goes into it; false (nothing done) without one.
    bool PasteIntoTextEditor();
    void MovePressPoint(const CPoint& delta);
    const TScorePointer& GetPressPoint() const { return m_press; }
    // A stroke of the tempo controllers from x0 to x1 (x from the current staff's left edge): the
    // rubato marks of the current staff in (x0, x1] go, and every event there gets a hidden mark
    // with the rubato of the fine position. True when anything changed.
    bool DrawTempoCurve(int x0, int nFine, int x1);

    // --- Score dialogs (scorecontextdialogs.cpp) ------------------------------------------------
    // "Score Header" and "Format Score" (the quick format, which scales the score to fit its
    // pages, without the dialog); the part is laid out again unless cancelled. The dialog's result.
    INT_PTR EditHeader();
    INT_PTR FormatScore(bool bWithoutDialog);
    // The format task's body: the dialog's choices applied to the current part as one step
    // "Format score", lengths in the units setting 48 chooses (centimetres or inches).
    bool FormatScoreTask(CProgressInterface& progress, const CFormatScoreDlg& dialog);
    // "Automatic Drum Track": OK records the dialog's pattern settings as one step; its Modify
    // answer edits the pattern in a new MIDI document, its New Pattern answer starts a drum score.
    // The dialog's result.
    INT_PTR EditDrumTrack(CWnd* pParent);

    // --- Properties mode (scorecontextproperties.cpp) ------------------------------------------
    // Opens the property dialog of the highlighted symbol; true when a symbol's dialog was handled.
    bool ShowPropertiesAt(const TScorePointer& pointer);
    // Each runs the dialog of the highlighted symbol of its kind and answers whether it applied.
    bool EditTempoLineProperties();
    bool EditBarlineProperties();
    bool EditHairpinProperties(CChunk* pChunk);
    bool EditDynamicProperties();
    bool EditNoteProperties();
    bool EditSlurProperties();
    bool EditTempoProperties();
    bool EditTupletProperties();

private:
    // The painter's page and staff metrics, in device units at its present zoom.
    void PreparePainterMetrics();
    // Clears the score's parameter 0 as an undoable change when it is set.
    void ClearScoreFlag();
    // One step running the part's edit of its selected voices, then re-layout and no selection.
    void EditSelectedVoices(UINT nStep, void (CPart::*pEdit)(CEditTransaction*));
    // The objects a part collected become the selection, marked selected; none: no selection.
    void TakeFoundSelection(const CSelectionSet& found);
    void ApplyToSelectedMeasures(UINT nStep, bool (CScore::*pApply)(CEditTransaction*));
    // A layout task behind the view's progress dialog.
    bool RunLayoutTask(const std::function<bool(CProgressInterface&)>& task);
    bool SetIndentTask(CProgressInterface& progress, int nValue, bool bLeft);
    // Every measure of the part re-sorts its voices.
    void ReorderPartVoices();
    void InsertLine(bool bAbove);
    bool NormalizeControllers(double fFactor, bool bTempo);
    // The step's common ending: forced synchronisation, then the view scrolls to the current
    // line's first staff in both panes.
    void FinishStep();
    // Drops the highlighted record, redrawing it only when it still belongs to its chunk on a
    // staff of the current layout.
    void DropHighlight(bool bRedraw);
    void SetHighlighted(CDrawnObject* pObject);
    bool IsStaffInLayout(const CZAVStaff* pStaff) const;
    // Score-wide index of a part's first or last page; -1 without pages.
    int PartPageIndex(const CPart* pPart, bool bLast) const;
    int ProgramInt(DWORD nId, int nDefault = 0) const;
    void ScrollToLine(int x, const CRect* pVisible, bool bStaffLine);
    bool ProgramSetting(DWORD nId, bool bDefault) const;
    // Text entry: the drawn object of a chunk on the current part's layout (null when none),
    // a new editor on the text, and the new text or rehearsal mark the editor's text makes.
    CDrawnObject* FindDrawnObjectOf(const CChunk* pChunk) const;
    void OpenTextEditor(int x, int y, const CTextData& text);
    // Parks the open editor while the text-style dialog runs on its style, then gives it back the
    // chosen style.
    void ChooseTextEditorStyle();
    void CommitNewText(const CTextData& text, const CPoint& viewPoint);
    // Lyric entry: the vertical event of the open lyric editor.
    CVerticalEventChunk* EditedLyricEvent() const;
    // Commits the lyric and lays the current line out again, keeping its objects.
    void CommitLyric();
    // Opens lyric entry of the kind on the event's drawn object (the lines laid out again first
    // when it has none); false when it has none.
    bool ContinueLyricEntry(CVerticalEventChunk* pEvent, int nKind);
    bool OnLyricKey(UINT nKey);
    bool OnLyricSeparator(UINT nChar);
    void TypeFretDigit(int nDigit);
    void DropFretDigit();
    bool IsShiftDown() const;
    // The score's change counter and the undo stack's serial in one word; a fret-entry note is
    // stale once it moves.
    DWORD FretEntryStamp() const;
    bool IsFretEntryStale() const;
    // Mouse gestures: the page under the pointer becomes current; true when it changed.
    bool SwitchPageAt(const TScorePointer& pointer);
    TScorePointer PointerAt(const CPoint& viewPoint) const;
    // Objects under the rubber band accepting the mode and tool, added to the set.
    void SelectInRubberBandByTool(CScoreSelection& selection, bool bAdditive);
    // Every object under the rubber band, then the measures it covers, added to the set.
    void SelectInRubberBand(CScoreSelection& selection);
    bool MoveDraggedAnchor(const TScorePointer& pointer, bool bEveryStaff);
    // The press of the graphical controllers: velocities follow the drawn line, or a rubato mark
    // is set where the pointer is in the tempo band.
    void BeginVelocityDrag(const TScorePointer& pointer);
    void BeginTempoDrag(const TScorePointer& pointer);
    // The fine position of a view y on the current staff (the painter's staff), staff bits cleared.
    int TempoBandPosition(int y) const;
    CTempoRubatoChunk* InsertHiddenRubato(CMeasure* pMeasure, int nPosition, int nRubato);
    // The spanner of the tag ("slu", "cre", "dyn", "acc", "tri") over the selection's chords on
    // the current staff (a tempo line over its vertical events), as one step: the common voice,
    // the shown state, the height placed nOffset clear of the chords (a slur computes its curve),
    // a hairpin's hidden twin. Nothing with fewer than nMinimum chords.
    void SpanSelection(CScoreSelection& selection, UINT nStep, const char* pszTag, int nKind, int nOffset,
        int nMinimum, bool bHidden);
    // Hovering: the palette's stem-direction bit follows the pointer's side of the middle line.
    void FollowStemDirection(const TScorePointer& pointer);
    void FollowRubberBand(const TScorePointer& pointer);
    void EndOpenGroups();
    void ClearPartHighlights();
    // Every highlight mark of the part cleared, except those that show the selection (shown or
    // pending) and the object under the pointer.
    void ClearHighlightsKeepingSelection();
    void ClearMeasureMarks();
    // After an applied property dialog: the measures' times when asked, then the part laid out.
    void AfterPropertiesChange(bool bMeasureTimes);
    bool EditTempoMarkProperties(CTempoMarkChunk* pMark);
    // The MIDI event dialog on the program change's rendered event, inside one properties step;
    // a change without a rendered event (no MIDI document) opens nothing and leaves no step.
    bool EditProgramChangeProperties(CChunk* pChunk);
    // The measure count of a multiple-measure rest clicked between its staff lines.
    bool EditMultiRestAt(const TScorePointer& pointer);

    CScore* m_pScore;
    CEditTransaction* m_pTransaction;
    IScoreContextView* m_pView;
    CPart* m_pPart = nullptr;
    CZAVPage* m_pPage = nullptr;
    CZAVSystem* m_pLine = nullptr;
    CZAVStaff* m_pStaff = nullptr;
    CDrawnObject* m_pHighlighted = nullptr;
    // What the highlighted record showed when it was highlighted.
    CChunk* m_pHighlightedChunk = nullptr;
    CZAVStaff* m_pHighlightedStaff = nullptr;
    int m_nHighlightedIndex = -1;
    TChunkAnchorKey m_dragAnchorKey;
    TScorePointer m_press;
    CPageImageCaches m_pageImages;
    CScorePainter m_painter;
    int m_nPartIndex = 0;
    int m_nPageIndex = 0;
    int m_nLineIndex = 0;
    int m_nStaffIndex = 0;
    int m_nVoice = 2;
    DWORD m_stamp = 0;
    bool m_bHighlightCurrentLine = false;
    bool m_bShowStaffDistanceMarks = false;
    bool m_bOffscreen = false;
    int m_nModeByte = 0;
    int m_nDragState = 0;
    std::unique_ptr<CScoreSelection> m_pSelection;
    std::unique_ptr<CScoreSelection> m_pPending;
    std::unique_ptr<CSelectionRect> m_pRubberBand;
    bool m_bRubberBandVisible = true;
    // The rectangle of the page the selection was set to.
    std::unique_ptr<CSelectionRect> m_pPageBand;
    // The layout stamp the selection was last rebuilt at.
    DWORD m_selectionStamp = 0;
    bool m_bVelocityEditing = false;
    bool m_bTempoEditing = false;
    std::unique_ptr<CNoteEntryCursor> m_pNoteCursor;
    CScoreClipboard* m_pClipboard = nullptr;
    // The last tuplet inserted by dragging: its tool, counts and text.
    int m_nLastTupletTool = 0;
    int m_nLastTupletActual = 0;
    int m_nLastTupletNormal = 0;
    CString m_strLastTupletText;
    TextEditorClipboardHook m_textClipboardHook;
    std::unique_ptr<CTextEditor> m_pTextEditor;
    std::unique_ptr<CTextEditor> m_pParkedEditor;
    int m_nTextEditKind = TEXT_EDIT_NONE;
    // The text or vertical event the open editor writes to.
    CChunk* m_pEditedChunk = nullptr;
    CTabulatureNoteChunk* m_pFretNote = nullptr;
    // A tablature note the click made or hit, for fret entry once the click is done; null otherwise.
    CTabulatureNoteChunk* m_pPendingFretNote = nullptr;
    bool m_bPendingFretNoteNew = true;
    int m_nFretState = FRET_ENTRY_OFF;
    // The stamp after the last fret edit: any other change ends fret entry, so the note is never
    // touched after an undo or an edit that may have deleted it.
    DWORD m_fretStamp = 0;
};

} // namespace qm
