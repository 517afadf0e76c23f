// CSystem: one bar column of a part ("syst"), the vertical slice that holds one measure for every
// staff row; slot r is the measure of the staff with row index r, and the column owns its measures.
// Adjacent columns share one barline (the end barline of a column is the start barline of the
// next); the time signature in force is shared by consecutive columns. A column has a width for
// line layout, five numbered layout parameters, a full-length flag for playback and a
// multi-measure-rest count.
#pragma once

#include "score/model/scoreobject.h"

#include <functional>
#include <map>
#include <vector>

namespace qm {

class CBarlineChunk;
class CDC;
class CEditTransaction;
class CMeasure;
class CMeasureChunk;
class CMidiSystem;
class CPasteAssociationsMap;
class CPart;
class CScore;
class CSelectionSet;
class CStaff;
class CSystemManager;
class CTimeSignatureChunk;
class CZAVWriter;
class IScoreDocument;
struct TPasteOptions;

class CSystem : public CScoreObject
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_WIDTH = 10668;
    static constexpr int DEFAULT_TEMPO = 120;
    // Parameter indexes: 0 to 4 the layout parameters, 5 the full-length flag.
    static constexpr int PARAM_FULL_LENGTH = 5;
    // Document property: 1 = every bar plays its actual content length.
    static constexpr UINT PROP_PLAY_AS_WRITTEN = 8321;

    // Rows of the pending link ids.
    enum LinkRow {
        ROW_MEASURES = 0,
        ROW_PART = 1,
        ROW_BARLINES = 2,
        ROW_TIME_SIGNATURE = 3,
        LINK_ROW_COUNT = 4
    };

    CSystem(DWORD id, int nMeasureCount, int nBarIndex);
    CSystem(DWORD id, int nMeasureCount, CSystemManager* pManager, int nBarIndex);
    // Leaves its time signature's columns (deleting it when unused), lets go of both barlines
    // (deleting a barline left without a column) and deletes its measures.
    ~CSystem() override;

    // Sets the value on every measure and on the time signature.
    void SetMarked(bool bMarked) override;
    // Marked when any measure or the time signature is.
    bool UpdateMarked() override;
    void Read(CZAVReader& reader) override;
    // Takes the barlines, measures, part and time signature its rows name. A measure that another
    // column holds, or a barline whose side another column holds, is refused.
    void AttachChild(CScoreObject* pObject) override;
    // Every measure, then the time signature when it begins at this column, then the column.
    void CollectObjects(CScoreObjectList& objects) override;
    // Owned while its system manager holds it.
    bool IsOwned() const override;

    // The "syst" record, then the measures' records and the time signature's when it begins here
    // (marked only: when it is marked too). A given start barline stands in for the column's own.
    void Write(CZAVWriter& writer, bool bMarkedOnly, const CBarlineChunk* pStartBarline = nullptr);
    // The "syst" record alone.
    void WriteRecord(CZAVWriter& writer, const CBarlineChunk* pStartBarline = nullptr) const;

    // --- Structure -------------------------------------------------------------------------------
    CSystemManager* GetSystemManager() const { return m_pManager; }
    void SetSystemManager(CSystemManager* pManager) { m_pManager = pManager; }
    CPart* GetPart() const;
    CScore* GetScore() const;
    // Position in the system manager; the largest int value when it holds no such column.
    int GetIndex() const;
    int GetBarIndex() const { return m_nBarIndex; }
    void SetBarIndex(int nIndex) { m_nBarIndex = nIndex; }
    // The property set of the owning document; null for a column of no score.
    IScoreDocument* GetDocumentProperties() const;
    // A document property of the owning document, nDefault when there is none.
    int GetDocumentInt(UINT nId, int nDefault) const;

    // Places a new column: manager, bar index and width; then one new measure per staff of the list
    // (ids from the manager's counter), inserted into each staff at the bar index.
    void InitForStaves(
        CSystemManager* pManager, const std::vector<CStaff*>& staves, int nBarIndex, int nWidth);
    // The same for one measure of the given id on the first staff of the list, bar index 0.
    void InitFirst(CSystemManager* pManager, const std::vector<CStaff*>& staves, DWORD measureId, int nWidth);

    int GetMeasureCount() const { return int(m_measures.size()); }
    // The measure of a staff row, null outside the slots.
    CMeasure* GetMeasure(int nRow) const;
    // Stores the measure at a row (growing the slots) and makes this its bar column.
    void SetMeasure(int nRow, CMeasure* pMeasure);
    // Returns the measure of a row and empties the slot.
    CMeasure* TakeMeasure(int nRow);
    CMeasure* FindMeasure(DWORD id) const;
    // The row of the measure, -1 when the column does not hold it.
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    // Exactly n slots: new slots empty; the measures of dropped slots are returned to the caller.
    std::vector<CMeasure*> ResizeMeasureSlots(int nCount);
    // Removes the slots of the rows marked in the mask (rows beyond it stay) and returns their
    // measures.
    std::vector<CMeasure*> RemoveMeasureRows(const std::vector<bool>& rowMask);
    // Inserts an empty slot at a row (clamped) / removes the slot of a row and returns its measure.
    void InsertMeasureSlot(int nRow);
    CMeasure* RemoveMeasureSlot(int nRow);
    // The slots rebuilt for a new staff list: slot r holds the measure whose staff is staves[r];
    // new rows are empty. The measures of staves no longer in the list are returned to the caller.
    std::vector<CMeasure*> ReorderRows(const std::vector<CStaff*>& staves);
    // The staff of the measure at a row.
    CStaff* GetMeasureStaff(int nRow) const;
    // The measure below (above) the given one in this column, skipping hidden ones when asked.
    CMeasure* GetNextMeasureInColumn(const CMeasure* pMeasure, bool bVisibleOnly) const;
    CMeasure* GetPrevMeasureInColumn(const CMeasure* pMeasure, bool bVisibleOnly) const;
    CMeasure* GetFirstVisibleMeasure() const;
    CMeasure* GetLastVisibleMeasure() const;
    // The n-th measure of a main staff (kind 0), top to bottom.
    CMeasure* GetMainStaffMeasure(int n) const;

    // --- Neighbours and barlines -------------------------------------------------------------------
    // The column after the end barline when there is one, else the next column of the manager.
    CSystem* GetNext() const;
    // The column before the start barline when there is one, else the previous column.
    CSystem* GetPreviousBar() const;
    // The MIDI bar that mirrors the column, null when it has none.
    CMidiSystem* GetMidiSystem() const;
    CBarlineChunk* GetStartBarline() const { return m_pStartBarline; }
    CBarlineChunk* GetEndBarline() const { return m_pEndBarline; }
    // Lets go of the barline on that side (a barline left without a column is appended to the list
    // when one is given, which then owns it, else deleted) and takes the new one. False, with the
    // side left empty, when the new barline's side belongs to another column.
    bool SetBarline(bool bStartSide, CBarlineChunk* pBarline, CScoreObjectList* pOrphans);
    void ClearBarline(bool bStartSide, CScoreObjectList* pOrphans)
    {
        SetBarline(bStartSide, nullptr, pOrphans);
    }
    // A barline being destroyed.
    void ForgetBarline(const CBarlineChunk* pBarline);
    // The start barline's break code is 1 (2).
    bool BeginsPage() const;
    bool MustStayOnLine() const;

    // --- Time signature --------------------------------------------------------------------------
    CTimeSignatureChunk* GetTimeSignature() const { return m_pTimeSignature; }
    // Leaves the old time signature's columns (deleting it when unused), joins the new one's, then
    // every measure checks its timing against it.
    void SetTimeSignature(CTimeSignatureChunk* pTimeSignature);
    // A time signature being destroyed.
    void ForgetTimeSignature(const CTimeSignatureChunk* pTimeSignature)
    {
        if (m_pTimeSignature == pTimeSignature)
            m_pTimeSignature = nullptr;
    }
    // Uses the time signature without re-sorting its columns or checking the timing (the caller
    // sorts once; a column that has one keeps it).
    void JoinTimeSignature(CTimeSignatureChunk* pTimeSignature);
    // The time signature is written at this column: the column before it uses another one.
    bool HasOwnTimeSignature() const;
    // The direct form of the time-signature insertion: a time signature with the id and default
    // values takes over this column and the following ones that used the same one as it (or none).
    // Null for id 0.
    CTimeSignatureChunk* InsertTimeSignatureDirect(DWORD id);
    // The time signature numerator / denominator in force at the column, undoably: the one in force
    // when it reads so already; otherwise the column's own (inserted first, taking over the columns
    // that shared the one in force, when it has none) changed to those values and shown. Null
    // without a transaction or when the insertion was refused.
    CTimeSignatureChunk* ChangeTimeSignature(
        CEditTransaction* pTransaction, int nNumerator, int nDenominator);

    // --- Width and parameters --------------------------------------------------------------------
    // Width in page units (at least 1); the current width is the width at the layout's zoom.
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int nWidth);
    int GetCurrentWidth() const { return m_nCurrentWidth; }
    void ScaleWidth(double dZoom);
    // Recorded when the transaction records, directly otherwise.
    void Resize(CEditTransaction* pTransaction, int nWidth);
    // The natural width the line editing stretches and freezes.
    void SetNaturalWidth(CEditTransaction* pTransaction, int nWidth) { Resize(pTransaction, nWidth); }
    // What the recorded resize applies, and the resize applies directly when nothing records.
    bool SetWidthDirect(int nWidth)
    {
        SetWidth(nWidth);
        return true;
    }
    // The width plus the widths of the following columns joined to it by barlines that never break
    // the line; at most every column of the manager is counted.
    int GetJoinedWidth() const;
    // Set by the laid-out line: where the content starts in the bar and the room kept at its end.
    int GetLeadingSpace() const { return m_nLeadingSpace; }
    void SetLeadingSpace(int nSpace) { m_nLeadingSpace = nSpace; }
    int GetTrailingSpace() const { return m_nTrailingSpace; }
    void SetTrailingSpace(int nSpace) { m_nTrailingSpace = nSpace; }
    // Parameters 0 to 4; index 5 the full-length flag as 0 or 1; other indexes 0.
    int GetParam(int nIndex) const;
    void SetParam(int nIndex, int nValue);
    // A recorded step when the transaction records, else directly; nothing when it holds already.
    void SetParamUndoable(CEditTransaction* pTransaction, int nIndex, int nValue);
    // The parameter as the recorded change applies it; true.
    bool SetParamDirect(int nIndex, int nValue)
    {
        SetParam(nIndex, nValue);
        return true;
    }
    // Recorded when the transaction records, directly otherwise.
    void ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue);
    void ChangeParam0(CEditTransaction* pTransaction, int nValue) { ChangeParam(pTransaction, 0, nValue); }
    void ChangeParam1(CEditTransaction* pTransaction, int nValue) { ChangeParam(pTransaction, 1, nValue); }
    void ChangeParam2(CEditTransaction* pTransaction, int nValue) { ChangeParam(pTransaction, 2, nValue); }
    void ChangeParam3(CEditTransaction* pTransaction, int nValue) { ChangeParam(pTransaction, 3, nValue); }
    void ChangeParam4(CEditTransaction* pTransaction, int nValue) { ChangeParam(pTransaction, 4, nValue); }
    // False when the document plays every bar as written (property 8321 is 1), else the flag.
    bool IsFullLength() const;
    bool GetFullLengthFlag() const { return m_bFullLength; }
    // The MIDI bar (when there is one) takes IsFullLength.
    void PushFullLengthToMidi();
    // The MIDI system takes the column's meter and its measures' notes are timed again in the new
    // bar length.
    void PushMeterToMidi();
    // Fermatas in the column render their tempo events again (after the bar moved or changed length).
    void UpdateFermataMidi();
    void SetFullLength(bool bFullLength) { m_bFullLength = bFullLength; }
    int GetMultiRestCount() const { return m_nMultiRestCount; }
    // The MIDI bar mirroring the column takes the new number of bars.
    void SetMultiRestCount(int nCount);
    // The tempo in force when the bar begins (not stored in files).
    int GetStartingTempo() const { return m_nStartingTempo; }
    void SetStartingTempo(int nTempo) { m_nStartingTempo = nTempo; }

    // The largest actual length among its measures.
    DWORD GetContentLength() const { return m_contentLength; }
    void UpdateContentLength();
    // Every measure recomputes its timing.
    void RecalcMeasureTimes();
    // Document property: non-zero keeps bar columns from widening when their events are spaced.
    static constexpr UINT PROP_KEEP_WIDTHS = 8352;
    // The measures recompute their times, then the events of all staves are spaced (the column
    // widens unless the document keeps widths); recorded when the transaction records. Auto-Spacing
    // runs it after every edit of a column (as Respace).
    void RetimeAndRespace(CEditTransaction* pTransaction);
    // Every measure measures its texts and lyrics with the context.
    void MeasureFonts(const CDC& dc);
    // Every measure finishes its recognised content.
    void FinishRecognition(CEditTransaction* pTransaction);

    // --- Column operations (systemstructure.cpp) ----------------------------------------------------
    // They record when the transaction records (an open group needed) and act directly otherwise.
    // Splits at x (page units from the left edge): a new column follows with the content from x on
    // and the width beyond x; a multi-measure rest moves along when x lies in the left half.
    CSystem* Split(int x, CEditTransaction* pTransaction);
    // Row by row the other column's measures join these (the mode non-zero keeps positions); a
    // multi-measure rest on either side stays one of the larger count unless content remains.
    void MergeFrom(CSystem* pOther, CEditTransaction* pTransaction, int nMode);
    // Parameters 0-4, the width and every measure scaled by percent / 100, truncating.
    void ScaleBy(CEditTransaction* pTransaction, int nPercent);
    // Each measure's format to the other column's measure of its row; parameters 0-3 (and 4
    // unless kept) to the other column.
    void CopyFormatTo(CSystem* pOther, CEditTransaction* pTransaction, bool bKeepParam4, bool bSkipLines);
    // One "Insert multi-measure rest symbol" step; a non-zero count empties the measures first.
    void SetMultiRest(CEditTransaction* pTransaction, int nCount);
    // A new measure for every staff row whose slot is empty.
    void CreateMissingMeasures();
    // Every measure empty and no time signature of its own.
    bool CanRemove() const;
    // The k-th visible main-staff measure goes to main row targets[k]; hidden ones make room. The
    // ossia measures travel with their main measures. Mode 8 repeats it for the following columns.
    void PermuteRows(const std::vector<int>& targets, int nCount, CEditTransaction* pTransaction, int nMode);
    // The staff map of the re-linking of parts, applied to this column.
    void ApplyStaffMap(const std::vector<int>& targets, int nCount, CEditTransaction* pTransaction, int nMode)
    {
        PermuteRows(targets, nCount, pTransaction, nMode);
    }
    // Exchanges the ossia measures of staff a in column a with those of staff b in column b, level
    // by level, creating ossia staves that one side lacks.
    static void SwapOssiaMeasures(CEditTransaction* pTransaction, CStaff* pStaffA, CSystem* pColumnA,
        CStaff* pStaffB, CSystem* pColumnB);
    // When this column writes a time signature and the other does not, the other gets one with the
    // same values and this one goes; then each measure hands its key and clef changes to the
    // other's measure of its row.
    void HandOverTo(CEditTransaction* pTransaction, CSystem* pOther);
    // The column leaves the part, its changes handed to the next column and its end barline kept
    // (it ends the previous bar). Recorded so that undo restores it whole. False for the only column
    // of a part or without a transaction.
    bool Delete(CEditTransaction* pTransaction);
    // Empties the column: its stored width and its end barline's parameter recorded as they are
    // (undo brings back what the emptying changes), every measure emptied (not hidden). The time
    // signature stays.
    void Clear(CEditTransaction* pTransaction);
    // Clear, and the start barline's parameter recorded as it is and the own time signature deleted.
    void ClearFormat(CEditTransaction* pTransaction);
    // Moves its visible measures, top to bottom, into the rows below the other column's last visible
    // measure (adding main staves up to four in all), then deletes itself. False, with nothing
    // changed, when more than four staves would be needed.
    bool StackInto(CSystem* pOther, CEditTransaction* pTransaction);
    // Every measure takes the key of the first visible one (the first one when none is visible).
    void UnifyKeySignatures(CEditTransaction* pTransaction);
    // Before an empty column goes: a start clef that changes the clef here is copied to the start of
    // the staff's next measure (new ids from the counter). Not recorded.
    void CarryClefsForward(DWORD* pIdCounter);
    // Removes the column when CanRemove; with bOnlyAtEnds only when no bar with content or its own
    // time signature follows it or no such bar precedes it. True when it was removed.
    bool RemoveIfEmpty(CScoreObjectList* pRemoved, bool bOnlyAtEnds);
    // Removes the column only when it is empty and lies in the leading or trailing run of empty
    // columns of its part: a copy's trimming.
    bool RemoveIfEmptyAtEnd(CScoreObjectList* pRemoved) { return RemoveIfEmpty(pRemoved, true); }
    // The target bar column takes this one's measure spacing (space above and below, line spacing,
    // lyric baseline) and its parameters 0 to 3, and 4 unless kept (body in zavlineediting.cpp).
    void CopyLayoutTo(CSystem* pTarget, CEditTransaction* pTransaction, bool bKeepExtraSpace);
    // The time signature written at this column goes: a target column without one of its own first
    // gets one with the same values and visibility. False when the column writes none (body in
    // structureoperations.cpp).
    bool MoveTimeSignatureTo(CEditTransaction& transaction, CSystem* pTarget);
    // Takes the column out of its part. With bKeepEndBarline the start barline goes and the end
    // barline ends the previous column, otherwise the end barline goes and the start barline starts
    // the next one. The column (with its measures, and its time signature when no other column uses
    // it) goes to the list, whose holder deletes it, or is deleted here without one. Not recorded.
    // False, and nothing changes, for the only column of a part.
    bool Remove(bool bKeepEndBarline, CScoreObjectList* pRemoved);
    // What the recorded column deletion applies: Remove, keeping the barline of that side.
    bool DeleteDirect(bool bStartSide) { return Remove(bStartSide, nullptr); }

    // Copies the column into the target part at the bar index (advanced by one): a new column with
    // insert-new-bars, else the one there (inserted when missing). Each copied measure goes to the
    // next row of the target column whose staff has the mapped template, a new staff at the end
    // when there is none; time signature, parameters, barlines and the multi-measure rest follow
    // the options (a default record without them). The target column.
    CSystem* CopyInto(CSystemManager* pTarget, int* pBarIndex, CEditTransaction* pTransaction,
        TPasteOptions* pOptions, CPasteAssociationsMap* pPasteMap = nullptr);

    // --- Column-wide queries and passes (systemwalks.cpp) -----------------------------------------
    // The number of vertical events with a selected member.
    int CountSelectedEvents() const;
    // For every measure in staff order whose staff is a grand-staff member, the chunks of the tag in
    // list order until the predicate answers true (then the next measure).
    void ForEachChunkOfTag(DWORD tag, const std::function<bool(CMeasureChunk& chunk)>& predicate) const;
    // Every measure deselects its content and clears its whole-selected flag; so does the time
    // signature.
    void DeselectAll();
    // Every measure clears the highlighting of its content and hides its selection; the end
    // barline with its jumps, the first column's start barline and the time signature clear theirs.
    void ClearHighlights();
    // Each key signature a measure of the column owns, and the column's own time signature, records
    // a change to its own values, so that every user takes them again; with bShowCourtesy the
    // courtesy signature is shown from then on, else its flag is kept.
    void ResendKeySignatures(CEditTransaction* pTransaction, bool bShowCourtesy = false);
    void ResendTimeSignature(CEditTransaction* pTransaction, bool bShowCourtesy = false);
    // The tags of every chunk of each visible measure; a time signature of its own counts under
    // "tmsg".
    void CountTags(std::map<DWORD, int>& counts) const;
    // Twice the unit when the column writes a time signature, else 0.
    int TimeSignatureWidth(int nUnit) const;
    // One of the first n measures has its timing-error flag set.
    bool AnyTimingError(int nCount) const;
    void MarkAllTimingErrors();
    bool HasRepeatLast() const;
    bool AnyWholeSelected() const;
    void ClearWholeSelected();
    // Every measure orders its voices (graces only for a mode other than 0), leaving the
    // neighbouring measures alone.
    void ReorderVoices(CEditTransaction* pTransaction, int nMode);
    // Adds the offset to every measure's page-image index that is not -1.
    void ShiftPageImageIndices(int nOffset);
    // The first column of its part.
    bool IsFirst() const;
    // No measure is visible (also for a column without measures).
    bool AllHidden() const;
    // Sets bit i (32 rows per word, the words grown as needed) for each visible measure of row i;
    // set bits stay set.
    void OrVisibleRows(std::vector<DWORD>& rowBits) const;
    // Shows every measure of a main staff.
    void ShowMainStaffMeasures(CEditTransaction* pTransaction);

    // On the wholly selected measures of main staves; true when any ran.
    bool RemoveEmptySpanners(CEditTransaction* pTransaction);
    // On every measure of a main staff.
    void RemoveAllEmptySpanners(CEditTransaction* pTransaction);
    // Every measure deletes its selected content (a wholly selected one is emptied and hidden).
    void DeleteSelection(CEditTransaction* pTransaction);
    // The measures of the row (every row for -1) hand their content and the time signature over.
    void CollectMeasures(CSelectionSet& selection, int nRow) const;
    // The measures of the row (every row for -1) themselves, appended to the list.
    void CollectMeasureList(std::vector<CMeasure*>& measures, int nRow) const;
    // Each measure hands over its selected content (all of it, and itself, when wholly selected).
    void CollectSelected(CSelectionSet& selection) const;
    void RemoveEmptyChunks(CEditTransaction* pTransaction);
    // Every text of the style in every measure falls back to style 0.
    void UpdateTexts(CEditTransaction* pTransaction, int nStyle);
    // Every selected text takes the style.
    void UpdateSelectedTexts(CEditTransaction* pTransaction, int nStyle);
    // Every text whose style the map holds takes the mapped style.
    void ReplaceTexts(CEditTransaction* pTransaction, const std::map<int, int>& styles);
    // Every text of every measure takes the size the score's styles scaled by the percent give it.
    void ScaleTexts(CEditTransaction* pTransaction, int nPercent);

    // --- Pending ids for the importer of the old file layout --------------------------------------
    void ResetPendingIds();
    void SetPendingPartId(DWORD id);
    void SetPendingStartBarlineId(DWORD id);
    void SetPendingEndBarlineId(DWORD id);
    void SetPendingTimeSignatureId(DWORD id);
    bool HasPendingTimeSignature() const;
    void AddPendingMeasureId(DWORD id);

private:
    friend class CBarlineChunk;
    // Called by the barline, which keeps its own side.
    void SetBarlinePointer(bool bStartSide, CBarlineChunk* pBarline)
    {
        (bStartSide ? m_pStartBarline : m_pEndBarline) = pBarline;
    }
    void PrepareLinkRows();
    void PermuteRowsHere(const std::vector<int>& targets, int nCount, CEditTransaction* pTransaction);

    int m_nMultiRestCount = 0;
    int m_nBarIndex;
    int m_nStartingTempo = DEFAULT_TEMPO;
    CSystemManager* m_pManager = nullptr;
    std::vector<CMeasure*> m_measures;
    int m_nWidth = DEFAULT_WIDTH;
    int m_nCurrentWidth = DEFAULT_WIDTH;
    int m_nLeadingSpace = 0;
    int m_nTrailingSpace = 0;
    int m_params[5] = { 0, 0, 0, 0, 0 };
    bool m_bFullLength = true;
    DWORD m_contentLength = 0;
    CBarlineChunk* m_pStartBarline = nullptr;
    CBarlineChunk* m_pEndBarline = nullptr;
    CTimeSignatureChunk* m_pTimeSignature = nullptr;
    CLinkPositionIndex m_measurePositions;
};

} // namespace qm
