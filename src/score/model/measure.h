// CMeasure: the cell where one staff row crosses one bar column. It owns the chunks placed in that
// bar, in one list ordered by position, and carries what the staff needs in every bar (lines,
// layout distances, the clef and key context), its flags, its timing figures and the page-image
// rectangle recognition built it from. Record tag "meas".
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/recogrect.h"
#include "score/model/scoreobject.h"
#include "score/model/threaddeferral.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

class CBarlineChunk;
class CChunk;
class CClefChunk;
class CDC;
class CDrawnObjectPool;
class CLongChunkEnd;
struct CZAVBarSlot;
class CDurationChunk;
class CEditTransaction;
class CScore;
class CScorePainter;
class CSelectionSet;
class CSystemManager;
class IDynamicContext;
class CKeySignatureChunk;
class CMeasureChunk;
class CMidiMeasure;
class CNoteChunk;
class CPasteAssociationsMap;
class CRestChunk;
struct TPasteOptions;
class CStaff;
class CSystem;
class CTabulatureNoteChunk;
class CTimeSignatureChunk;
class CVerticalEventChunk;
class CVoicesStruct;
class CZAVWriter;

class CMeasure : public CScoreObject
{
public:
    static const DWORD TAG;

    // The seven parameters addressed by index.
    enum Param {
        PARAM_SPACE_ABOVE = 0,
        PARAM_SPACE_BELOW = 1,
        PARAM_LINE_DISTANCE = 2,
        PARAM_3 = 3,
        PARAM_LINE_COUNT = 4,
        PARAM_BOTTOM_LINE_STEP = 5,
        PARAM_HIDDEN_LINES = 6,
        PARAM_COUNT = 7,
    };
    static constexpr int DEFAULT_SPACE = 2286;
    static constexpr int DEFAULT_LINE_DISTANCE = 609;
    static constexpr DWORD DEFAULT_PARAM_3 = 0x087FF900;
    static constexpr int DEFAULT_LINE_COUNT = 5;
    static constexpr int DEFAULT_BOTTOM_LINE_STEP = 0x8000;
    // Format versions from which the record carries parameter 3, the line count and bottom step,
    // and the hidden-line mask.
    static constexpr int PARAM_3_VERSION = 518;
    static constexpr int LINES_VERSION = 576;
    static constexpr int HIDDEN_LINES_VERSION = 580;

    // Rows of the pending link ids.
    enum LinkRow { ROW_SYSTEM = 0, ROW_STAFF = 1, ROW_CHUNKS = 2, ROW_KEY_SIGNATURE = 3, LINK_ROW_COUNT = 4 };

    explicit CMeasure(DWORD id);
    // Deletes every chunk of the list and leaves the users lists of the clefs and key signature.
    ~CMeasure() override;

    // Sets the value on every chunk ("meta" chunks get false) and on the key signature.
    void SetMarked(bool bMarked) override;
    // Marked = selected as a whole; a whole selection marks every chunk but "meta" chunks,
    // otherwise any marked chunk or the key signature marks the measure.
    bool UpdateMarked() override;
    void Read(CZAVReader& reader) override;
    // Takes the bar column, staff, chunks and key signature its rows name; objects of another kind
    // under a listed id are refused.
    void AttachChild(CScoreObject* pObject) override;
    // Sorts the chunk list and recomputes the times.
    void AfterLoad() override;
    // Every chunk, then the key signature when this measure is its first user; not the measure
    // itself (its bar column collects it).
    void CollectObjects(CScoreObjectList& objects) override;
    // Owned when its bar column holds it.
    bool IsOwned() const override;

    bool IsWholeSelected() const { return m_bWholeSelected; }
    // The whole-selection flag as playback reads it: playing starts at the first measure that has it.
    bool GetFlagD() const { return IsWholeSelected(); }
    virtual void SetWholeSelected()
    {
        m_bWholeSelected = true;
        SetMarkingFlag(true);
    }
    virtual void ClearWholeSelected()
    {
        m_bWholeSelected = false;
        SetMarkingFlag(false);
    }
    bool IsSelectionShown() const { return m_bSelectionShown; }
    virtual void ShowSelection() { m_bSelectionShown = true; }
    virtual void HideSelection() { m_bSelectionShown = false; }

    // Structure.
    CSystem* GetSystem() const { return m_pSystem; }
    CStaff* GetStaff() const { return m_pStaff; }
    void SetBarColumn(CSystem* pSystem) { m_pSystem = pSystem; }
    void SetStaff(CStaff* pStaff) { m_pStaff = pStaff; }
    // Places a new measure in a bar column at the staff's row and in the staff at the column's
    // index; it starts hidden and inherits key signature and clef from the previous measure of the
    // staff.
    void Attach(CSystem* pSystem, CStaff* pStaff);
    // Empties its slots in the bar column and the staff, then Dispose.
    void DetachFromGrid(CScoreObjectList* pRemoved);
    // What the recorded measure deletion applies; true.
    bool DeleteDirect()
    {
        DetachFromGrid(nullptr);
        return true;
    }
    // Takes the measure out of its bar column, leaves the users lists, appends it to the removal
    // list when given and destroys it; the list's entries may be compared but not used.
    void Dispose(CScoreObjectList* pRemoved);
    bool IsOnOssiaStaff() const;
    CMidiMeasure* GetMidiMeasure() const;
    // The order of the chunks taken out (for each, the chunk of its position that followed it):
    // a measure deleted and made again under undo takes it over, so its chunks return in order.
    const std::map<DWORD, DWORD>& GetRemovedSuccessors() const { return m_removedSuccessors; }
    void SetRemovedSuccessors(const std::map<DWORD, DWORD>& successors) { m_removedSuccessors = successors; }

    // Chunk list.
    const std::vector<CMeasureChunk*>& GetChunks() const { return m_chunks; }
    // Attaches the chunk (Attach calls back here to list it), sorts and re-times the bar column.
    // False when the chunk belongs to another measure.
    bool AddChunk(CMeasureChunk* pChunk);
    // Takes the chunk out (Detach calls back here); re-derives the staff's clefs when it was a
    // clef, re-times the bar column, appends it to the removed list when given and deletes it with
    // bDestroy. False when the chunk is not in the list.
    bool RemoveChunk(CMeasureChunk* pChunk, bool bDestroy, CScoreObjectList* pRemoved);
    // Stable sort by position: equal positions keep the order in which they entered the list.
    void SortChunks();
    // Ask the cache for the chunk list, and for the chunks it lists once the list is there: a walk
    // over many measures calls them some measures ahead.
    void PrefetchChunkList() const;
    void PrefetchChunks() const;
    bool HoldsChunk(const CMeasureChunk* pChunk) const;
    // The key signature when the id is its, else the chunk of the list with that id, or null.
    CChunk* FindChunk(DWORD id) const;
    // The first chunk of the tag after (the last before) the given chunk; null when the given chunk
    // is not in the list.
    // The first (last) chunk of the tag (any for 0) after (before) the given chunk, searched from
    // the start (end) of the list for null; null when none or the given chunk is not listed.
    CMeasureChunk* GetNextChunk(const CMeasureChunk* pAfter, DWORD tag) const;
    CMeasureChunk* GetPrevChunk(const CMeasureChunk* pBefore, DWORD tag) const;
    // Every chunk in order, then the measure itself.
    void CollectAll(CScoreObjectList& objects);

    // Record: the measure's record, then its chunks' records and the key signature's.
    void Write(CZAVWriter& writer, bool bMarkedOnly);
    // The measure's own record alone, as a whole save writes it.
    void WriteRecord(CZAVWriter& writer) const { WriteRecord(writer, false, GetOwnStartClef()); }
    // The clef this measure starts with when it holds it itself, else null.
    CClefChunk* GetOwnStartClef() const;

    // Parameters.
    int GetParam(int nIndex) const;
    void SetParam(int nIndex, int nValue);
    // The parameter as the recorded change does it; true.
    bool SetParamDirect(int nIndex, int nValue)
    {
        SetParam(nIndex, nValue);
        return true;
    }
    // A simple symbol of the tag (the tag registry's simple-symbol role) with the kind, id and
    // position, put into this measure; false for a tag outside the table or an id held already. A
    // dynamic mark relinks the staff's dynamics.
    bool InsertSimpleChunkDirect(DWORD tag, int nKind, DWORD id, int nPosition);
    // Hidden means not visible; true.
    bool SetHiddenDirect(bool bHidden)
    {
        m_bVisible = !bHidden;
        return true;
    }
    // Recorded as an operation when the transaction records, directly otherwise.
    bool SetParamUndoable(CEditTransaction* pTransaction, int nIndex, int nValue);
    // 2 lines become 3 with the middle one hidden; the bottom step follows the line count.
    void SetLineCount(int nLines);
    int GetLineCount() const { return m_nLineCount; }
    int GetVisibleLineCount() const;
    int GetLineDistanceInForce() const { return m_nLineDistanceInForce; }
    int GetSpaceAbove() const { return m_nSpaceAbove; }
    int GetSpaceBelow() const { return m_nSpaceBelow; }
    int GetLineDistance() const { return m_nLineDistance; }
    void SetLineDistanceInForce(int nDistance) { m_nLineDistanceInForce = nDistance < 1 ? 1 : nDistance; }

    // Pending ids for the importer of the old file layout.
    void PrepareLinkRows();
    void SetLinkIds(DWORD systemId, DWORD keySignatureId);
    void SetStaffId(DWORD id);
    void AddChunkId(DWORD id);

    // Flags.
    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool bVisible) { m_bVisible = bVisible; }
    bool IsOnLine() const { return m_bOnLine; }
    void SetOnLine(bool bOnLine) { m_bOnLine = bOnLine; }
    // The line an imported page set the measure in: whether it starts one, and the line's left
    // indent (not stored).
    bool IsNewLine() const { return m_bNewLine; }
    void SetNewLine(bool bNewLine) { m_bNewLine = bNewLine; }
    int GetLeftIndent() const { return m_nLeftIndent; }
    void SetLeftIndent(int nIndent) { m_nLeftIndent = nIndent; }
    bool IsRepeatLast() const { return m_bRepeatLast; }
    // Also sets the flag on the MIDI measure.
    void SetRepeatLast(bool bRepeatLast);
    // The measure-repeat flag under the name the recognised page's builder sets it by.
    void SetMidiFlag(bool bRepeatLast) { SetRepeatLast(bRepeatLast); }
    int GetVerseCount() const { return m_nVerseCount; }
    void SetVerseCount(int nCount) { m_nVerseCount = nCount; }
    const TRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const TRecogRect& rect) { m_recogRect = rect; }
    int GetXOnLine() const { return m_nXOnLine; }
    void SetXOnLine(int x) { m_nXOnLine = x; }

    // Context (the users lists of the shared objects are kept right).
    CClefChunk* GetStartClef() const { return m_pStartClef; }
    // The clef in force at the start is a bass clef or one of its octave forms: the staff is a
    // grand staff's lower hand here.
    bool StartsWithBassFamilyClef() const;
    CClefChunk* GetEndClef() const { return m_pEndClef; }
    void SetStartClef(CClefChunk* pClef);
    void SetEndClef(CClefChunk* pClef);
    // A clef being destroyed: the pointers to it are cleared without touching its lists.
    void ForgetClef(const CClefChunk* pClef);
    CKeySignatureChunk* GetKeySignature() const { return m_pKeySignature; }
    // Leaves the old key signature's users (without deleting it) when a different one is given;
    // joining the new one's users is the caller's part.
    void SetKeySignature(CKeySignatureChunk* pKeySignature);
    bool IsFirstUserOfKeySignature() const;
    // A key signature being destroyed: the pointer to it is cleared.
    void ForgetKeySignature(const CKeySignatureChunk* pKeySignature)
    {
        if (m_pKeySignature == pKeySignature)
            m_pKeySignature = nullptr;
    }
    // Start clef = the clef in force before; clefs at position 0 replace it; the last clef of the
    // list is the end clef. Returns the end clef.
    CClefChunk* DeriveClefs(CClefChunk* pBefore);
    // Tells every vertical event the clef in force at its place and queues the MIDI measure.
    void ApplyContext();
    // What a chunk's move runs after re-sorting the measure: the events take their clefs again.
    void RelinkClefsOfEvents() { ApplyContext(); }

    // Dynamics context (measurecontext.cpp): the dynamic mark in force at the start and the end.
    IDynamicContext* GetStartDynamic() const { return m_pStartDynamic; }
    IDynamicContext* GetEndDynamic() const { return m_pEndDynamic; }
    void SetStartDynamic(IDynamicContext* pDynamic);
    void SetEndDynamic(IDynamicContext* pDynamic);
    // A dynamic mark being destroyed: the pointers to it are cleared without touching its lists.
    void ForgetDynamic(const IDynamicContext* pDynamic);
    // Start dynamic = the one in force before; the last "dyns" chunk is the end dynamic; then
    // ApplyDynamics. Returns the end dynamic.
    IDynamicContext* DeriveDynamics(IDynamicContext* pBefore);
    // Tells every vertical event the dynamic in force at its place and queues the MIDI measure
    // (run by note entry as UpdateDynamicLinks).
    void ApplyDynamics();
    // A clef of the model's kind with the id at position 0 becomes the start clef; start and end
    // clef are derived again from the list. The new clef.
    CClefChunk* InsertStartClef(const CClefChunk* pModel, DWORD id);
    // The direct forms of the clef and key-signature insertions: a clef of the default kind with
    // the id at the position (the staff's clefs relinked), and a key signature with default values
    // written at this measure (the staff's keys relinked). Null when the id is 0 or taken, or the
    // measure writes a key signature already.
    CClefChunk* InsertClefDirect(int nPosition, DWORD id);
    CKeySignatureChunk* InsertKeySignatureDirect(DWORD id);
    // Gives the measure the key (count, kind); with keepFollowing the next measure keeps the key
    // it had. The measure's key signature; nothing is recorded when the key is already this one.
    CKeySignatureChunk* SetKey(CEditTransaction* pTransaction, int nCount, int nKind, bool bKeepFollowing);
    // Deletes the clefs at position 0 that repeat the clef already in force.
    void RemoveRedundantClefs(CEditTransaction* pTransaction);
    int GetStartClefWidth(int nUnit) const;
    int GetKeySignatureWidth(int nUnit, bool bAlways) const;
    // Offset plus the open-string MIDI pitch of a tablature string.
    int GetStringPitch(int nString, int nOffset) const;

    // Navigation and queries (measurequeries.cpp). A tag of 0 stands for any tag.
    CMeasure* GetNext() const;
    CMeasure* GetPrev() const;
    // The measure of the next (previous) row of the bar column; with bSkip the first one further
    // on that is on the line.
    CMeasure* GetMeasureBelow(bool bSkip) const;
    CMeasure* GetMeasureAbove(bool bSkip) const;
    CScore* GetScore() const;
    CSystemManager* GetSystemManager() const;
    CBarlineChunk* GetBarline(bool bStart) const;
    int GetSlotIndex() const;
    // The ossia staves right below (above) the staff; -1 on an ossia staff.
    int CountOssiaBelow() const;
    int CountOssiaAbove() const;
    bool IsOnTablature() const;
    CMeasureChunk* GetFirstChunk(DWORD tag) const;
    CMeasureChunk* GetLastChunk(DWORD tag) const;
    CMeasureChunk* GetFirstNonClef(DWORD tag) const;
    bool HasChunkWithTag(DWORD tag) const;
    // The first MIDI-event chunk of the tag after the given chunk (from the start of the list) whose
    // first event value is the key (any for -1); null when none or the given chunk is not listed.
    CMeasureChunk* GetNextMidiChunk(const CMeasureChunk* pAfter, DWORD tag, int nKey) const;
    CMeasureChunk* GetFirstMidiChunk(DWORD tag, int nKey) const;
    int CountVerticalEvents() const;
    // The smallest GetPitch among the chunks of the tag; the largest int when none.
    int GetLowestPitch(DWORD tag, bool bSelectedOnly) const;
    CClefChunk* GetClefAt(int nPosition) const;
    CClefChunk* GetLeadingClef() const;
    CVerticalEventChunk* GetNextVerticalEvent(const CMeasureChunk* pAfter) const;
    CVerticalEventChunk* GetNextMainEvent(const CMeasureChunk* pAfter) const;
    CVerticalEventChunk* GetPrevMainEvent(const CMeasureChunk* pBefore) const;
    // The event closest to the position (only those at or before it for direction < 0, at or
    // after it for > 0); ties keep the earlier one.
    CVerticalEventChunk* FindNearestVerticalEvent(int nPosition, int nDirection) const;
    // The recognised note head (one with a recognition rectangle) nearest the page point (pixels)
    // where a traced arc starts (bStart) or ends; with bNeighbours the staff's measures before and
    // after count too. competitors are the same ends of other arcs that may claim a head: a head
    // that is a competitor's nearest and lies nearer to it than to the point is left to it. The
    // distance goes to pnDistance; null when there is none.
    CNoteChunk* FindTieNote(const CPoint& point, bool bStart, bool bNeighbours, int* pnDistance,
        const std::vector<CPoint>& competitors = {}) const;
    CVerticalEventChunk* FindVerticalEventAtPosition(int nPosition, bool bSkipGrace, bool bBackwards) const;
    void GetVoiceNeighbours(
        const CDurationChunk* pChunk, int nVoice, CDurationChunk** ppBefore, CDurationChunk** ppAfter) const;
    CDurationChunk* GetNextInVoice(const CDurationChunk* pChunk, int nVoice) const;
    CDurationChunk* GetPrevInVoice(const CDurationChunk* pChunk, int nVoice) const;
    CDurationChunk* GetNextVoiceChunk(const CDurationChunk* pChunk) const;
    CDurationChunk* GetWholeMeasureRest() const;
    // Only clefs, "meta" chunks, spanner ends and spanner segments.
    bool IsEmpty() const;
    bool HasSelection(DWORD tag) const;
    bool HasNoLyrics(int nVerse) const;
    CMeasure* GetPrevTiedMeasure() const;
    CMeasure* GetNextTiedMeasure() const;
    // The first and last measure of the chain of ties through this measure; the walk is bounded
    // by the staff's measure count, so broken links cannot loop.
    void GetTieChainEnds(CMeasure** ppFirst, CMeasure** ppLast) const;

    // Measure-wide passes (measurepasses.cpp).
    // Verse count = the largest number of lyric lines among the vertical events.
    void UpdateVerseCount();
    void CollectVerticalEvents(std::vector<CVerticalEventChunk*>& events) const;
    // The note heads of every vertical and visiting event with their MIDI pitches.
    void CollectNotes(std::vector<std::pair<CNoteChunk*, int>>& notes) const;
    // Each event's voices as voice assignment sees them.
    void CollectVoicesInfo(std::vector<std::unique_ptr<CVoicesStruct>>& infos) const;
    void RefreshStems(CEditTransaction* pTransaction);
    void RefreshNotes();
    void ShiftSelectedVoices(CEditTransaction* pTransaction, int nSteps, int nStaffShift);
    // Head shapes of the notes of the stems like the model note (all stems without one).
    void ApplyToNotesOfStems(CEditTransaction* pTransaction, const CNoteChunk* pModel, int nShape);
    void ApplyToNotesOfSelectedStems(CEditTransaction* pTransaction, int nShape);
    // The events holding a selection pass these on.
    void ClearSelectedArticulations(CEditTransaction* pTransaction);
    void ChangeSelectedStems(CEditTransaction* pTransaction, int nType, bool bAbove);
    // The property of every event's arpeggio.
    void SetArpeggioProperty(CEditTransaction* pTransaction, int nValue);
    // The stems of voice slots 1 and 3 turn the other way.
    void ReverseOddVoiceStems(CEditTransaction* pTransaction);
    // Each dynamic mark of the kind takes the level, in a group of its own.
    void SetDynamicsVolume(CEditTransaction* pTransaction, int nLevel, int nKind);
    // Each tempo symbol of the kind takes the tempo.
    void ChangeTempoOfKind(CEditTransaction* pTransaction, int nTempo, int nKind);
    // Every pedal mark and long-pedal step shares itself again across the grand staff.
    void RelinkPedals();
    // Texts of the style go back to style 0; selected texts of another style take the style; texts
    // whose style the map names take the mapped one.
    void DropTextStyle(CEditTransaction* pTransaction, int nStyle);
    void ApplyTextStyle(CEditTransaction* pTransaction, int nStyle);
    void RemapTextStyles(CEditTransaction* pTransaction, const std::map<int, int>& styles);
    // Every text's measured size follows the score's styles scaled by the percent.
    void ScaleTexts(CEditTransaction* pTransaction, int nPercent);
    // Recounts the verses, then the texts and fingerings and the events' lyrics measure their
    // widths.
    void MeasureTexts(const CDC& dc);
    void RearrangeVoices();
    void InsertLyricLine(CEditTransaction* pTransaction, int nLine);
    void RemoveLyricLine(CEditTransaction* pTransaction, int nLine);
    void DeleteAllVoices(CEditTransaction* pTransaction);
    void ToggleStemParameter5(CEditTransaction* pTransaction);
    void SwapVoiceLayers(CEditTransaction* pTransaction);
    // Parameter index of the stems (with bStems) and rests (with bRests) of every voice slot.
    void SetStemParameter(CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests);
    // Events with note heads whose average stored velocity is not 85 get 85; true when one changed.
    bool ResetVelocities(CEditTransaction* pTransaction);
    // Events without voice chunks.
    void DeleteEmptyEvents(CEditTransaction* pTransaction);
    // Every vertical event and visiting event draws what belongs to the staff (ledger lines).
    void DrawEvents(CScorePainter& painter) const;
    // The page drawing's name for the same.
    void DrawVerticalEventMarks(CScorePainter& painter) const { DrawEvents(painter); }
    void ChangePitchOfTag(CEditTransaction* pTransaction, DWORD tag, bool bSelectedOnly, int nValue);
    void DeselectAll();
    int CountSelectedEvents() const;
    bool HasVoice(int nVoice) const;
    // Every chunk counts under its tag; a key signature written here counts once more.
    void CountTags(std::map<DWORD, int>& counts) const;
    // The time signature, every voice chunk, every other chunk and the measure itself.
    void CollectForSelection(CSelectionSet& selection);
    // The same for a measure selected as a whole; else only what is selected, without the measure.
    void CollectSelected(CSelectionSet& selection);
    void SetBarColumnAndVisibility(CSystem* pSystem, bool bVisible)
    {
        m_pSystem = pSystem;
        m_bVisible = bVisible;
    }
    // The voices of this measure only.
    void ReorderVoicesHere(CEditTransaction* pTransaction) { ReorderVoices(this, pTransaction, false, true); }
    // Staff lines with the selection or (document property 8252) timing-error background, none
    // when printing (flag 0x80), and the count of a multi-measure rest.
    void DrawStaffLines(CScorePainter& painter, int nFlags, int nExtra) const;

    // Editing (measureediting.cpp). Named operations run through the transaction and need an open
    // group; the rest record when the transaction records and act directly otherwise.
    void SetDistances(CEditTransaction* pTransaction, int nSpaceAbove, int nSpaceBelow, int nLineDistance);
    // The line editing sets the three distances as the measure's parameters.
    void SetParams(CEditTransaction* pTransaction, int nSpaceAbove, int nSpaceBelow, int nLineDistance)
    {
        SetDistances(pTransaction, nSpaceAbove, nSpaceBelow, nLineDistance);
    }
    // Space above, below and line distance × percent / 100.
    void Resize(CEditTransaction* pTransaction, int nPercent);
    // Distances (scaled between ossia and ordinary staves), parameter 3, lines unless bSkipLines,
    // visibility and the repeat-last symbol with bCopyVisibility.
    void CopyFormatTo(
        CMeasure* pTarget, CEditTransaction* pTransaction, bool bCopyVisibility, bool bSkipLines);
    // One group "Show / hide measure".
    void ChangeVisibility(CEditTransaction* pTransaction, bool bVisible);
    void MakeRepeatLast(CEditTransaction* pTransaction, bool bRepeatLast);
    // One group: the content goes, the measure shows the repeat-last-measure symbol (the
    // repeat-last tool's MakeRepeatLastSymbol).
    void InsertRepeatLastSymbol(CEditTransaction* pTransaction);
    void SetRecogRect(CEditTransaction* pTransaction, const TRecogRect& rect);
    void EndMultiRest(CEditTransaction* pTransaction);
    // Deletes every chunk (a chunk that refuses stops the clearing), the repeat-last symbol and,
    // with bHide, hides the measure. A track name it held is written again for its staff.
    void ClearContent(CEditTransaction* pTransaction, bool bHide);
    // What the line editing calls emptying (and hiding) a measure of a staff it takes out.
    void Clear(CEditTransaction* pTransaction, bool bHide) { ClearContent(pTransaction, bHide); }
    // The same without recording: every chunk is destroyed into the removal list.
    void ClearContentDirect(CScoreObjectList* pRemoved, bool bHide);
    void DeleteSelected(CEditTransaction* pTransaction);
    // Deletes, with operations, every chunk from position nFrom to nTo but spanner chunks and ends,
    // which their spanners own: what a replacing paste clears before pasting.
    void ClearRange(CEditTransaction* pTransaction, int nFrom, int nTo)
    {
        DeleteChunksInRange(pTransaction, 0, nFrom, nTo, false, false);
    }
    // Chunks of the tag (any for 0) between the positions; spanner starts and ends only with bForce.
    void DeleteChunksInRange(
        CEditTransaction* pTransaction, DWORD tag, int nFrom, int nTo, bool bForce, bool bOnlyAtStart);
    void DeleteChunksOfTag(CEditTransaction* pTransaction, DWORD tag, bool bForce);
    void DeleteChunksExcept(CEditTransaction* pTransaction, const std::vector<DWORD>& keptTags);
    void DeleteAllVerticalEvents(CEditTransaction* pTransaction);
    bool DeleteRubatoMarks(CEditTransaction* pTransaction);
    // The chunk of the voice slot in every event; events left without voices go too.
    void DeleteVoice(CEditTransaction* pTransaction, int nVoice);
    // Empty voices, then chunks without content.
    void RemoveEmptyChunks(CEditTransaction* pTransaction);
    // Beams left with one stem or none go, unless their first stem is a grace stem.
    void RemoveEmptySpanners(CEditTransaction* pTransaction);
    // The spanner ends before the first (after the last) vertical event that the list does not hold
    // move next to their chord (RepositionSpannerEnd); the list, when given, also collects the
    // spanners deleted on the way.
    void MoveLeadingSpannerEnds(CEditTransaction* pTransaction, CScoreObjectList* pList);
    void MoveTrailingSpannerEnds(CEditTransaction* pTransaction, CScoreObjectList* pList);
    // Splits at x: the content from there on goes to the right measure, both sides stretched to
    // the whole bar. False, and nothing changes, unless x lies strictly inside the content area.
    bool Split(int x, CMeasure* pRight, CEditTransaction* pTransaction);
    // The other measure's content joins this one's; unless bKeepPositions both are squeezed into
    // the share of their bar widths.
    void MergeFrom(CMeasure* pOther, CEditTransaction* pTransaction, bool bKeepPositions);
    // Maps every position p (but spanner ends) to from + (to - from) × p / 32768.
    static void RescalePositions(CMeasure* pMeasure, int nFrom, int nTo, CEditTransaction* pTransaction);
    // Every chunk moves to the target unrecorded.
    void MoveAllChunksTo(CMeasure* pTarget);

    // Recognition and MIDI import (measurerecognition.cpp).
    // Application hidden setting: how close recognised events merge (below 0: never).
    static constexpr DWORD SETTING_MERGE_CLOSE_EVENTS = 525;
    // Refreshes every chunk, merges events that stand closer than the scaled average note-head
    // width, compacts the lyric verses and recomputes the times.
    void FinishRecognition(CEditTransaction* pTransaction);
    // The rhythm check of a recognised bar (measurerhythm.cpp). A bar whose voices do not fill it
    // tries the readings the recognition most easily gets wrong: a beam group of one value and a
    // tuplet's count whose number was missed (each such group, then all of them at once), a stem
    // with one beam more or less than the stems beside it in its group, a flag count one more or
    // one less, a dot added or dropped; then two beam groups at once. The cheapest reading that
    // fills the bar is kept when no other reading of that cost also fits; a bar short by one rest's
    // value may have lost that rest, a reading as likely as beams miscounted at a group's end,
    // which leaves the bar as read where nothing cheaper fits. When none fits, the tail
    // of a run of events holding one voice alone (beam groups whole) may continue another voice of
    // the bar: the move of the fewest events that fills the bar is kept when no other as small
    // does. Otherwise the numbers the page shows over beam groups but the recognition did not make
    // are made where they bring the voices nearer to filling the bar, and the timing-error mark
    // stays. Nothing changes either
    // while the meter is in doubt: no other bar of the column, nor the staff's bar before or after
    // under the same signature, nor one bar in five of the part under it, nor a voice of the bar
    // itself running unbroken from its start to its end fits it; nor for a short bar at the
    // ends of the part, where pickup and final bars stand. A whole beam group's count is left as
    // read: a sum that comes out is too weak a witness for it; so is a chord's dot, which its heads
    // show together: a reading that drops it leaves the bar as read. True when it changed.
    bool FitRecognisedRhythm(CEditTransaction* pTransaction);
    // The bar's length with the tuplet numbers its page shows over beam groups, which the
    // recognition did not make, played; the length as read without any.
    std::int64_t GetLengthWithPrintedTuplets();
    // A whole rest without dots that starts after the bar's start, in line with notes read before
    // it, while another voice of the bar fills the bar without it, is that bar's rest for a voice
    // of its own: it moves, in an event of its own, to a slot no event of the bar uses and keeps
    // that slot, so that it sounds from the bar's start and no longer pushes the notes after it.
    // Needs the bar's signature. True when a rest moved.
    bool SetBarRestsApart(CEditTransaction* pTransaction);
    // Notes, not rests alone, outside grace events: a bar that says something of its meter.
    bool HoldsNotes() const;
    // Later main events whose page-image rectangles start at most the threshold after the current
    // one's end give it their voices, spanner anchors and syllables when they can share one event;
    // events left without voices go. Nothing on staves of more than five lines.
    void MergeCloseEvents(int nThreshold, CEditTransaction* pTransaction);
    // Verses empty in every event are removed; when no event keeps more than one syllable, each
    // event's only syllable moves to verse 0.
    void CompactLyrics();
    // Duration masks count 1/128 quarters (bit 7 a quarter): the highest set bit of 10 to 2 gives
    // the duration code (bit 10 code 1), the set bits right below it the dots; none of them set
    // means a quarter.
    static void DecodeDurationMask(DWORD mask, int& nCode, int& nDots);
    // A note of the MIDI pitch at the fraction of the bar: it joins a stem of the same duration in
    // the voice of the last event at that time, or a new event is made there. Null when the voice
    // holds something else. A voice above 3 lets the stem choose its slot.
    CNoteChunk* InsertNote(
        CEditTransaction* pTransaction, int nPitch, double dFraction, DWORD mask, int nVoice);
    // The same with a tablature stem and a tablature note that picks its string and fret.
    CTabulatureNoteChunk* InsertTablatureNote(
        CEditTransaction* pTransaction, int nPitch, double dFraction, DWORD mask, int nVoice);
    // A rest at the fraction of the bar in the first event of that time or a new one; null when the
    // voice is taken.
    CRestChunk* InsertRest(CEditTransaction* pTransaction, double dFraction, DWORD mask, int nVoice);
    // A whole rest in voice 0 in the middle of the bar.
    CRestChunk* InsertWholeRest(CEditTransaction* pTransaction);
    // What MIDI transcription writes a note head, tablature note or rest of a MIDI note with: the
    // insertions above, the length being in 512ths of a whole note.
    CNoteChunk* AddNoteFromMidi(
        CEditTransaction* pTransaction, int nPitch, double dFraction, DWORD length, int nVoice)
    {
        return InsertNote(pTransaction, nPitch, dFraction, length, nVoice);
    }
    CTabulatureNoteChunk* AddTabNoteFromMidi(
        CEditTransaction* pTransaction, int nPitch, double dFraction, DWORD length, int nVoice)
    {
        return InsertTablatureNote(pTransaction, nPitch, dFraction, length, nVoice);
    }
    CRestChunk* AddRestFromMidi(CEditTransaction* pTransaction, double dFraction, DWORD length, int nVoice)
    {
        return InsertRest(pTransaction, dFraction, length, nVoice);
    }
    // The note head nearest to a recognised symbol (a page-image rectangle): with bWithNeighbours
    // the next and the previous measure of the staff are searched too (this measure wins only when
    // strictly nearer). When exactly one competitor symbol also lands on that head, the two are
    // shared out over distinct heads of its stem (CNoteChunk::MatchSymbol with the mode) so that the
    // sum of both distances is smallest. The answer's squared distance goes to *pnDistance (INT32_MAX
    // when none).
    CNoteChunk* FindNearestNote(const CRect& symbol, int nMode, bool bWithNeighbours,
        std::int64_t* pnDistance, const std::vector<CRect>* pCompetitors) const;
    // Beams this measure like the source (the measure it replaces): per voice, the unbeamed stems
    // lying within the times of a source beam are beamed in runs, a quarter or longer ending a run.
    void CopyBeamsFrom(CEditTransaction* pTransaction, const CMeasure* pSource);
    void MoveTextsAndTempos(CEditTransaction* pTransaction, CMeasure* pTarget);
    // A key signature or start clef written here moves to the target unless it has its own.
    void HandOverKeyAndClef(CEditTransaction* pTransaction, CMeasure* pTarget);
    // The line editing's names for the two hand-overs to the next (or another) measure.
    void CarryClefAndKeyTo(CEditTransaction* pTransaction, CMeasure* pNext)
    {
        HandOverKeyAndClef(pTransaction, pNext);
    }
    void MoveTextChunksTo(CEditTransaction* pTransaction, CMeasure* pOther)
    {
        MoveTextsAndTempos(pTransaction, pOther);
    }
    // Deletes the measure; its key and a clef change it holds go on in the next measure. Recorded
    // so that undo restores content, values and rectangle. False without a transaction.
    bool Delete(CEditTransaction* pTransaction);
    // Pastes this measure's content into the target at the offset (1/32768 of a bar).
    void CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset);
    // The clipboard's paste of one copied measure: CopyTo.
    void PasteCopy(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset)
    {
        CopyTo(pTarget, pTransaction, pasteMap, pOptions, nOffset);
    }
    // Each moves the tempo marks (the events' average velocities) the fraction x toward the
    // middle of the measure's range; true when a value changed.
    bool SmoothTempoMarks(CEditTransaction* pTransaction, double x);
    bool SmoothVelocities(CEditTransaction* pTransaction, double x);
    // Orders the voices of every main event, then of every grace event from the end; unless
    // bGracesOnly or bNoNeighbours the following measures of the staff go the same way and the
    // previous measure orders its grace events. Each measure then re-times its bar column.
    static void ReorderVoices(
        CMeasure* pMeasure, CEditTransaction* pTransaction, bool bGracesOnly, bool bNoNeighbours);

    // Timing and positions.
    // Recomputes the times of the vertical events from the durations in the four voices and the
    // grace events, the actual length and the timing-error flag.
    void RecalcTimes();
    // The two steps of RecalcTimes: the times and the actual length, then the timing-error flag,
    // which reads the lengths of the column's other measures. A column times all its measures
    // before it checks any, so that each is checked against the lengths of the same timing.
    void RecalcEventTimes();
    void UpdateTimingError();
    // Recomputes the times of every measure of the bar column (this one alone when no column
    // holds it); nothing while a CColumnTimesDeferral lives on this thread.
    void RecalcColumnTimes();
    // Loading attaches every chunk one by one; re-timing the column at each would cost a pass per
    // chunk. While one lives on this thread nothing re-times: its holder re-times every column
    // itself when done (loading re-times them all).
    class CColumnTimesDeferral : public CThreadDeferral<CColumnTimesDeferral>
    {
    };
    // Whether the voices of the measure fail to add up; bColumnAffected reports that the bar's
    // content length follows the longest staff, so every measure of the column is concerned.
    bool CheckTiming(bool& bColumnAffected) const;
    int PositionToTime(int nPosition) const;
    int TimeToNominalPosition(int nTime) const;
    int TimeToPosition(DWORD time) const;
    int TimeToPositionSmooth(int nTime) const;
    void AlignPositionsTo(CEditTransaction* pTransaction, const CMeasure* pOther);
    CVerticalEventChunk* FindVerticalEventAtTime(int nTime, bool bBackwards) const;
    CVerticalEventChunk* FindVerticalEventAtFraction(double dFraction, bool bBackwards) const;
    // The time signature in force at the bar column, null without one.
    CTimeSignatureChunk* GetTimeSignature() const;
    // numerator × 172032 / denominator of the time signature in force; 172032 without one.
    int GetBarLength() const;
    DWORD GetActualLength() const { return m_actualLength; }
    bool HasTimingError() const { return m_bTimingError; }
    void SetTimingError(bool bError) { m_bTimingError = bError; }

    // Geometry.
    int GetContentStart() const;
    int GetContentWidth() const;
    // xOffset + content start + content width × position / 32768 (truncated), kept within int.
    int GetXOfPosition(int nPosition, int nXOffset = 0) const;
    // The position (1/32768 of the content) of an x offset into the measure: (offset - content
    // start) / content width × 32768, truncated; 0 without content width.
    int XToPosition(int nOffset) const;
    int GetWidth() const;
    int GetBarWidth() const;
    int GetHeadWidthPosition() const;
    int GetHeadWidthInBar() const;

    // Layout on a laid-out staff (measurelayout.cpp). x is measured from the laid-out staff's left
    // edge; the new records' indexes go to the lists, none of them learns a staff here.
    // The start barline (bAtStart) or the end barline as wide objects (flag 0x20, plus 0x4 as the
    // first bar and 0x8 as the last); a repeat start at the line start gets a second record at the
    // slot's key end (0x40). With bExtras an end barline also lays out its jump symbols (drawn).
    void BuildBarlineObject(CDrawnObjectPool& pool, bool bAtStart, int x, int nSpacing,
        std::vector<int>& drawn, std::vector<int>& wide, bool bExtras, bool bFirstBar, bool bLastBar,
        const CZAVBarSlot& slot);
    // Keeps x as the measure's x on its line, then lays out the start clef (at x + half gap), the key
    // signature (at x + clef end), the time signature (at x + key end) and every chunk. Records a
    // chunk flags as staff objects (0x10) go to staffObjects, the others to drawn.
    // Hidden chunks only in the show-hidden palette mode. As the last bar of a line it adds the
    // courtesy time and key signatures of the next line (flag 0x1000) after its end barline.
    void BuildDrawnObjects(CDrawnObjectPool& pool, int x, int nSpacing, std::vector<int>& drawn,
        std::vector<int>& staffObjects, bool bFirst, bool bLast, const CZAVBarSlot& slot);
    // The staff layout pass's names for the two.
    void LayoutBarline(CDrawnObjectPool& pool, bool bAtStart, int x, int nSpacing, std::vector<int>& drawn,
        std::vector<int>& wide, bool bExtras, bool bFirstBar, bool bLastBar, const CZAVBarSlot& slot)
    {
        BuildBarlineObject(pool, bAtStart, x, nSpacing, drawn, wide, bExtras, bFirstBar, bLastBar, slot);
    }
    void LayoutChunks(CDrawnObjectPool& pool, int x, int nSpacing, std::vector<int>& drawn,
        std::vector<int>& staffObjects, bool bFirst, bool bLast, const CZAVBarSlot& slot)
    {
        BuildDrawnObjects(pool, x, nSpacing, drawn, staffObjects, bFirst, bLast, slot);
    }
    // The fine position (staff position code with the current-staff selector, shifted by 8) of the
    // top and bottom staff line.
    int GetTopLineFine() const;
    int GetBottomLineFine() const;

    // Voice marks and spanner ends (measurevoices.cpp).
    // Mark C by voice: on vertical events (kinds bit 0x1) the listed voices, and the event when
    // one is listed; on spanner ends of octava lines, crescendos, hairpins and slurs (bit 0x2 or
    // 0x4) and of tuplets (bit 0x2) by their voice; on every other chunk and the key signature.
    void MarkVoices(const int* pVoices, int nCount, bool bClearOthers, DWORD kinds);
    // Every chunk and the key signature lose their highlight, the measure its selection mark.
    void ClearHighlights();
    // Each vertical event with a marked voice takes in the marked voices of the events after it
    // while it has room.
    void MergeMarkedVoices(CEditTransaction* pTransaction);
    // Every chord with a marked voice and more than one voice is spread over events of its own.
    void SplitMarkedChords(CEditTransaction* pTransaction);
    // The same two under the names the staff's broadcasts use.
    void SpreadSelectedEvents(CEditTransaction* pTransaction) { SplitMarkedChords(pTransaction); }
    void MergeSelectedEvents(CEditTransaction* pTransaction) { MergeMarkedVoices(pTransaction); }
    // A spanner end left before the first (after the last) vertical event moves next to it, into
    // the next (previous) measure when this one has none, or the spanner is deleted when its ends
    // would cross. Deleted spanners (data and both ends) are appended to pRemoved when given.
    void ReanchorSpannerEnd(CEditTransaction* pTransaction, CLongChunkEnd* pEnd, CScoreObjectList* pRemoved);
    // The page layout's name for the same placement, which the leading and trailing passes use.
    void RepositionSpannerEnd(CEditTransaction* pTransaction, CLongChunkEnd* pEnd, CScoreObjectList* pRemoved)
    {
        ReanchorSpannerEnd(pTransaction, pEnd, pRemoved);
    }

private:
    void WriteRecord(CZAVWriter& writer, bool bMarkedOnly, const CClefChunk* pOwnStartClef) const;
    static bool IsChunkWritten(
        const CMeasureChunk* pChunk, bool bMarkedOnly, const CClefChunk* pOwnStartClef);
    bool HoldsTrackName() const;
    void ClearChunks(CEditTransaction* pTransaction, bool bHide);
    // Where a chunk put back into the measure goes before sorting: before the chunk that followed it.
    std::vector<CMeasureChunk*>::iterator FindReturnPlace(const CMeasureChunk& chunk);
    // The next line's time and key signatures at the end of this line's last bar.
    void LayoutCourtesySignatures(CDrawnObjectPool& pool, int x, int nSpacing, const CZAVBarSlot& slot,
        bool bShowHidden, std::vector<int>& list);

    // Pasting: the key this measure writes, or the key in force for a target without one before it,
    // pasted into the target; the first clef of the staff moved to the start of a first measure
    // without clef.
    void CopyKeyInto(
        CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const;
    static void MoveFirstClefToStart(CMeasure* pTarget, CEditTransaction* pTransaction);
    // Kind-2 grace events take their time from the main event that follows them.
    void PlaceGracesOnBeat(CVerticalEventChunk* pGrace);

    CSystem* m_pSystem = nullptr;
    CStaff* m_pStaff = nullptr;
    CClefChunk* m_pStartClef = nullptr;
    CClefChunk* m_pEndClef = nullptr;
    CKeySignatureChunk* m_pKeySignature = nullptr;
    IDynamicContext* m_pStartDynamic = nullptr;
    IDynamicContext* m_pEndDynamic = nullptr;
    int m_nSpaceAbove = DEFAULT_SPACE;
    int m_nSpaceBelow = DEFAULT_SPACE;
    int m_nLineDistance = DEFAULT_LINE_DISTANCE;
    int m_nLineDistanceInForce = DEFAULT_LINE_DISTANCE;
    DWORD m_param3 = DEFAULT_PARAM_3;
    int m_nVerseCount = 0;
    int m_nLineCount = DEFAULT_LINE_COUNT;
    int m_nBottomLineStep = DEFAULT_BOTTOM_LINE_STEP;
    DWORD m_hiddenLines = 0;
    bool m_bVisible = true;
    bool m_bOnLine = true;
    bool m_bRepeatLast = false;
    bool m_bWholeSelected = false;
    bool m_bSelectionShown = false;
    bool m_bTimingError = false;
    bool m_bNewLine = false;
    int m_nLeftIndent = 0;
    // Where a search after pAfter starts: the first chunk for null, the end when pAfter is not listed.
    std::vector<CMeasureChunk*>::const_iterator ChunkAfter(const CMeasureChunk* pAfter) const;

    std::vector<CMeasureChunk*> m_chunks;
    // For a chunk taken out: the id of the chunk of the same position that followed it, so that
    // putting it back (undo) gives the chunks their old order.
    std::map<DWORD, DWORD> m_removedSuccessors;
    int m_nXOnLine = 0;
    DWORD m_actualLength = 0;
    TRecogRect m_recogRect;
};

// The bar column of the measure (0 outside a system).
int MeasureBarIndex(const CMeasure* pMeasure);

// Inserts the measure into a list kept in bar-column order, after those of its column.
template <class TList> void InsertMeasureInBarOrder(TList& measures, CMeasure* pMeasure)
{
    const int nBar = MeasureBarIndex(pMeasure);
    auto it = measures.begin();
    while (it != measures.end() && MeasureBarIndex(*it) <= nBar)
        ++it;
    measures.insert(it, pMeasure);
}

} // namespace qm
