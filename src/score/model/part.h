// CPart: one part of a score ("part"), a set of staves laid out and printed together with the bar
// columns that cut them into bars. It owns its system manager (the grid of staves and bar columns),
// its page-template list and the list of page images it was recognised from; its own data is its
// name and four numbered parameters.
#pragma once

#include "framework/core/afxstr.h"
#include "layout/pagetemplatelist.h"
#include "score/model/pageimagelist.h"
#include "score/model/scoreobject.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CZAVPage;
class CZAVSystem;

class CBarlineChunk;
class CBitmap;
class CRect;
class CScorePainter;
class CScoreSelection;
class IPageDrawContext;
class CDC;
class CDurationChunk;
class CEditTransaction;
class CNewScoreSettings;
class CPageTemplate;
struct TNewScoreLayout;
struct TUnifyOptions;
class CProgressInterface;
class CLongChunkData;
class CMidiPart;
class CPlayOrder;
class CMeasure;
class CScore;
class IScoreDocument;
class CSelectionSet;
class CStaff;
class CSystem;
class CSystemManager;
class CZAVWriter;

class CPart : public CScoreObject
{
public:
    static const DWORD TAG;
    // From this format version on the record carries parameters 2 and 3.
    static constexpr int PARAMS_2_3_VERSION = 523;
    // Rows of the pending link ids.
    enum LinkRow { ROW_STAVES = 0, ROW_SYSTEMS = 1, LINK_ROW_COUNT = 2 };

    explicit CPart(DWORD id);
    // Deletes the system manager (with every staff and bar column) and the blocks.
    ~CPart() override;

    void SetMarked(bool bMarked) override;
    bool UpdateMarked() override;
    void Read(CZAVReader& reader) override;
    // A staff (bar column) whose id stands at position i of row 0 (1) becomes staff (bar column) i.
    void AttachChild(CScoreObject* pObject) override;
    // Repairs the grid, renumbers the bars and carries every time signature forward.
    void AfterLoad() override;
    // The staves, bar columns and their contents, then the part.
    void CollectObjects(CScoreObjectList& objects) override;
    // Owned while its score holds it.
    bool IsOwned() const override;
    // The "part" record, then the records of every staff, the first start barline and every bar
    // column with its contents and end barline.
    virtual void Save(CZAVWriter& writer, bool bMarkedOnly);
    // The same with only the marked content, of bar columns nFirstColumn to nLastColumn; the first
    // of them starts at the part's first start barline.
    void SaveMarkedColumns(CZAVWriter& writer, int nFirstColumn, int nLastColumn);
    // The "part" record alone; a whole save writes every column.
    void WriteRecord(CZAVWriter& writer, int nFirstColumn = 0, int nLastColumn = INT_MAX) const;

    // --- Binding ---------------------------------------------------------------------------------
    CScore* GetScore() const { return m_pScore; }
    // The MIDI part that plays this part, or null.
    CMidiPart* GetMidiPart() const;
    // The document whose property set the owner score reads, or null.
    IScoreDocument* GetDocumentProperties() const;
    // Sets the owner; a part without system manager gets one, sized by its pending rows.
    void SetScore(CScore* pScore);
    // Owner, a new system manager, one main staff and one bar column with new ids.
    void InitNew(CScore* pScore);
    // The same with given ids (bar column of width 10668).
    void InitWithIds(CScore* pScore, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
        DWORD endBarlineId);
    // Pending ids for the importer of the old file layout.
    void AddStaffId(DWORD id);
    void AddSystemId(DWORD id);
    CSystemManager* GetSystemManager() const { return m_pManager.get(); }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }

    // --- Building from the new-score settings (scorecreation.cpp) ------------------------------
    // Fills this bare part: name and show flags, lines x bars-per-line bar columns, the staves of
    // the settings with the layout's grouping flags and instrument templates, a 4/4 time signature,
    // clefs and keys, the page templates, and the bars shared out over each line. Each change is
    // recorded when the transaction records.
    void Setup(CScore* pScore, CEditTransaction* pTransaction, const CPageTemplate& pageTemplate,
        const CNewScoreSettings& settings, const TNewScoreLayout& layout,
        const CPageTemplateList& pageTemplates);
    // Each main staff's distances from the settings and, when asked for, a clef of the settings'
    // kind and (but for type 13) a key signature in its first measure.
    void SetupClefsAndKeys(CScore* pScore, const CNewScoreSettings& settings, CEditTransaction* pTransaction);
    // Empties the part and records its deletion (see DeletePartUndoable).
    bool Delete(CEditTransaction& transaction);

    // --- Copy ------------------------------------------------------------------------------------
    // A copy made by writing the part and reading it back with the target score's ids; returned
    // without owner (the caller adds it). Null when the part cannot be written.
    std::unique_ptr<CPart> Clone(CScore* pTarget);
    // Moves the other part's content behind this part's: page images (their indexes shifted), page
    // templates, staves and bar columns. The other part is left empty.
    void Append(CPart& other, bool bAlignFromBottom);

    // --- Identity and parameters -------------------------------------------------------------------
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    // What the recorded name change applies, and the edit applies directly when nothing records.
    bool SetNameDirect(const CString& strName)
    {
        SetName(strName);
        return true;
    }
    // Recorded when the transaction records, directly otherwise.
    void ChangeName(CEditTransaction* pTransaction, const CString& strName);
    // Parameters 0 and 1 as 0 or 1, 2 and 3 as stored; 0 for any other index.
    int GetParam(int nIndex) const;
    // 0 and 1 store value != 0, 2 and 3 the value; other indexes are ignored.
    void SetParam(int nIndex, int nValue);
    // The parameter as the recorded change applies it; true.
    bool SetParamDirect(int nIndex, int nValue)
    {
        SetParam(nIndex, nValue);
        return true;
    }
    void ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue);
    // What the recorded column insertion applies: a bar column of the id (with a new barline of
    // barlineId, 0 for none) at the index, attached on the start side or the end; a new first
    // column that brings back an end barline hands it the former first barline's place. False
    // when an id is held already.
    bool InsertSystemDirect(DWORD id, DWORD barlineId, int nIndex, bool bStartSide);
    // Bumps the owner score's change counter.
    void Touch();

    const CPageTemplateList& GetPageTemplates() const { return m_pageTemplates; }
    CPageTemplateList& GetPageTemplates() { return m_pageTemplates; }
    // --- Laid-out pages (partbreaking.cpp) ------------------------------------------------------
    // Breaks the bar columns into lines and the lines into pages cut from the page templates;
    // in single-line mode the whole part is one line on a page that fits it. The staves' spanners
    // are then fitted to the new lines, unless bLayOutSpanners is false (a breaking that another
    // one replaces at once, unseen).
    void BreakIntoLines(bool bSingleLine = false, bool bLayOutSpanners = true);
    // Asks the score to break this part again and lay out its staves; the pages are new after it.
    void Reformat(bool bDeferLayout = false);
    // Flips the selected stems (a beamed one through its beam); the selection is cleared when a
    // stem flipped. Whether any did.
    bool FlipSelectedStems(CEditTransaction* pTransaction);
    // As FlipSelectedStems, staff by staff; a staff where a stem flipped then reorders the voices
    // of its measures from the first on.
    bool ReverseSelectedStems(CEditTransaction* pTransaction);
    // Beams each run of selected chords of eighths or shorter that follow one another in a voice
    // of a measure; the selection is cleared.
    void BeamSelection(CEditTransaction* pTransaction);
    // Turns the partial beams of the selected stems to their other side; the selection is cleared.
    void FlipHalfBeams(CEditTransaction* pTransaction);
    // The selected notes and rests lose the voice they were pinned to, then every staff orders
    // its voices again from the first bar on.
    void SetDefaultVoices(CEditTransaction* pTransaction);
    // Removes the articulations of the stems of every selected vertical event.
    void DeleteSelectedArticulations(CEditTransaction* pTransaction)
    {
        ClearSelectedArticulations(pTransaction);
    }
    // The selected voices: spread over events of their own when one event holds a selection,
    // merged into the first of each run otherwise (split voices); always merged (vertical
    // alignment); or the layers of each event's two selected voices exchanged (swap stems). Each
    // clears the selection.
    void MergeVoiceEvents(CEditTransaction* pTransaction);
    void AlignVertically(CEditTransaction* pTransaction);
    void SwapSelectedVoiceLayers(CEditTransaction* pTransaction);
    // The score view's Split Voices and Swap Stems commands.
    void SplitVoices(CEditTransaction* pTransaction) { MergeVoiceEvents(pTransaction); }
    void SwapStems(CEditTransaction* pTransaction) { SwapSelectedVoiceLayers(pTransaction); }
    // Appends nLines lines of nBarsPerLine empty bars (values below 1 count as 1), each line of its
    // own with bars of equal width that fill it (the barlines inside a line never break it), with
    // the settings of the last bar; the new measures are shown except on ossia staves. Re-breaks
    // the part.
    void AddEmptyPages(CEditTransaction* pTransaction, int nLines, int nBarsPerLine);
    // The bar columns in playing order, repeat sections, endings and jumps unfolded.
    void UnfoldRepeats(CPlayOrder& order);
    // The laid-out pages, rebuilt whenever the part is broken into lines.
    std::vector<std::unique_ptr<CZAVPage>>& GetPages() { return m_pages; }
    const std::vector<std::unique_ptr<CZAVPage>>& GetPages() const { return m_pages; }
    int GetPageCount() const { return int(m_pages.size()); }
    // Null outside the pages (and at the ends for the neighbours).
    CZAVPage* GetPage(int nIndex) const;
    // Every laid-out line of every laid-out page, pages and lines in order.
    void ForEachLine(const std::function<void(CZAVSystem&)>& visit) const;
    CZAVPage* GetFirstPage() const { return GetPage(0); }
    CZAVPage* GetLastPage() const { return GetPage(GetPageCount() - 1); }
    CZAVPage* GetNextPage(const CZAVPage* pPage) const;
    CZAVPage* GetPrevPage(const CZAVPage* pPage) const;
    // The first laid-out line of any page holding the bar column of the index, null when none.
    CZAVSystem* FindLineOfBar(int nBarIndex) const;
    // From the first to the last bar (clamped): the first count (at least 1) bar columns of the line
    // holding the bar share that line's bar area equally; the part is broken again, and the bar count
    // further on is next.
    void SetBarsPerLine(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, int nCount);
    // The format task's redistribution over every bar of the part (fewer than 2 count as 1).
    void SetMeasuresPerLine(CEditTransaction* pTransaction, int nMeasures);
    // The line of any page (the first page first) that begins with the bar column, null when none.
    CZAVSystem* FindLine(const CSystem* pFirstBar) const;
    // Every laid-out line gives its other bar columns the layout of its first.
    void RefreshLineLayouts(CEditTransaction* pTransaction);
    // "Hide Staff": the staff leaves every laid-out line of every page that starts at or after the
    // bar index (the score changes only, so the pages' lines stay valid meanwhile).
    void DeleteStaffFromLines(CEditTransaction* pTransaction, const CStaff* pStaff, int nFirstBar);
    // The bar columns measure their texts and lyrics with the context of a view.
    void PrepareLayout(const CDC& dc);
    // The list replaces the part's page templates (recorded: a transaction that records nothing
    // leaves them); with bKeepLines the lines stay as they were, their bars scaled to the new line
    // width. Three progress steps when a progress is given.
    void ApplyPageTemplates(CEditTransaction* pTransaction, const CPageTemplateList& list, bool bKeepLines,
        CProgressInterface* pProgress);
    // Every bar column's layout values and the page templates scaled by percent / 100.
    void ScaleTexts(CEditTransaction* pTransaction, int nPercent);
    // Appends count bar columns in the format of the last one, each as wide as a line holds it,
    // split into nSplit (at least 1) equal columns.
    void AppendBars(CEditTransaction* pTransaction, int nCount, int nSplit);
    // Every bar column re-times and respaces its events.
    void RetimeAndRespace(CEditTransaction* pTransaction);
    // The first bar column's parameter 1 becomes the indent, every other's 0; parameter 2 of all 0.
    void SetFirstSystemIndent(CEditTransaction* pTransaction, int nIndent);
    // Every bar column's parameter 0 becomes the distance between systems, and every measure in it
    // takes the distances over and below its staff (its line distance kept).
    void ResetBarParams(CEditTransaction* pTransaction, int nBetweenSystems, int nOverStaff, int nBelowStaff);
    // The structure services' names for SetFirstSystemIndent, ResetBarParams and RetimeAndRespace;
    // ApplyPunctuation is the format task's name for the last.
    void SetFirstLineIndent(CEditTransaction* pTransaction, int nIndent)
    {
        SetFirstSystemIndent(pTransaction, nIndent);
    }
    void SetLineSpacing(CEditTransaction* pTransaction, int nLineMargin, int nSpaceAbove, int nSpaceBelow)
    {
        ResetBarParams(pTransaction, nLineMargin, nSpaceAbove, nSpaceBelow);
    }
    void RespaceAll(CEditTransaction* pTransaction) { RetimeAndRespace(pTransaction); }
    void ApplyPunctuation(CEditTransaction* pTransaction) { RetimeAndRespace(pTransaction); }
    const CPageImageList& GetPageImages() const { return m_pageImages; }
    CPageImageList& GetPageImages() { return m_pageImages; }
    // The path and page (counted from 0) of an image slot; false outside the list or when empty.
    bool GetImage(int nSlot, CString& strPath, int& nPage) const;
    // The page image a laid-out page of that number shows.
    bool GetPageImage(int nIndex, CString& strPath, int& nPage) const
    {
        return GetImage(nIndex, strPath, nPage);
    }
    // Sets an image slot to a page counted from 1 (looked for where the path says).
    bool SetImage(int nSlot, const CString& strPath, int nPageFromOne);
    // Appends one item per page of the part (the pages laid out and the image slots beyond them):
    // the page's image (path, page from 1, page count) or an empty item, with part and page set.
    void CollectPageImages(CImgList& list) const;
    // Each laid-out page whose rectangle in the painter's layout cache meets the clip (device
    // pixels): its staves and objects; or the page image of its slot behind it, the slot's bitmap
    // made at the painter's zoom when the cache has the slot empty (a missing image says so).
    void DrawVisiblePages(CScorePainter& painter, IPageDrawContext* pContext, const CRect& clip) const;
    void DrawPageImages(CScorePainter& painter, const CRect& clip, std::vector<CBitmap*>& cache) const;
    bool HasImages() const { return !m_pageImages.IsEmpty(); }
    bool AllImagesLoaded() const { return m_pageImages.AllLoaded(); }

    // --- Finishing after recognition (scorerecognition.cpp) ----------------------------------------
    // Program settings: the instrument templates of the staves of a recognised part of one to four
    // main staves.
    static constexpr DWORD SETTING_ONE_STAFF_TEMPLATE = 1872;
    static constexpr DWORD SETTING_TWO_STAVES_TEMPLATE = 1873;
    static constexpr DWORD SETTING_THREE_STAVES_TEMPLATE = 1875;
    static constexpr DWORD SETTING_FOUR_STAVES_TEMPLATE = 1878;
    // Instruments (or "Part %i" names) by the number of main staves, piano staves grouped, stacked
    // ossia staves joined, tablature staves given a guitar or bass template, voices ordered; in an
    // unrecorded transaction of its own.
    void FinishRecognition(int nMode, CProgressInterface* pProgress);
    // A main staff with the right-hand piano template above one with the left-hand template; with
    // exactly two main staves the two become a grand staff.
    void SetUpPianoStaves(CEditTransaction* pTransaction);
    // Clefs that repeat the clef in force go from every staff.
    void RemoveUselessClefs(CEditTransaction* pTransaction, CProgressInterface* pProgress = nullptr);
    // Zerav Urevu, one "Zerav Urevu" undo step in six progress steps: repeated key signatures merged
    // and useless clefs removed (always); by the options, the key signatures reset from each staff's
    // first measure (key basis 1) or unified per bar column (key basis 0), one time signature, the
    // clefs reset, and every bar column laid out as the model (none: the layout stays). Then the
    // part is broken into lines again.
    void Unify(CEditTransaction* pTransaction, const TUnifyOptions& options, const CSystem* pModel,
        CProgressInterface* pProgress = nullptr);
    // The same, as the unify-score dialog's opener runs it: through the progress worker, with the
    // reference bar column (none when the spacing stays).
    void UnifyScore(CEditTransaction* pTransaction, const TUnifyOptions& options,
        CProgressInterface* pProgress, const CSystem* pReference)
    {
        Unify(pTransaction, options, pReference, pProgress);
    }
    // The unify task's name for UnifyScore.
    void UnifySignatures(CEditTransaction* pTransaction, const TUnifyOptions& options,
        CProgressInterface* pProgress, const CSystem* pReference)
    {
        Unify(pTransaction, options, pReference, pProgress);
    }
    // Structure edits of the System Manager, each recorded when the transaction records.
    // A new staff of the kind at the index of the staff list (the end beyond it; a main staff moves
    // out past ossia staves there, which stay with their own staff), as one "Create staff" step: its measures
    // take the model staff's formats and start clef (CSystemManager::CreateStaffMeasures) and are hidden, and
    // it joins the model's barline, brace and grand-staff groups on the model's side ("Change bracketing").
    // The new staff.
    CStaff* InsertStaff(CEditTransaction* pTransaction, int nIndex, int nKind, const CStaff* pModel);
    // The staves' grouping flags normalised (see CStaff::NormalizeGroupFlags), the changed ones in
    // one "Change bracketing" step; run after staves are deleted.
    void NormalizeBracketing(CEditTransaction* pTransaction);
    // Every main staff (by main staff index) loses the content of the voices whose entry is 0;
    // then the part is broken into lines again.
    void HideVoices(CEditTransaction* pTransaction, const std::vector<std::array<int, 4>>& voiceShown);
    // Every bar column takes the bar value as its parameter 0 and every measure the two distances
    // as its space above and below (its line distance kept).
    void SetDistances(CEditTransaction* pTransaction, int nBarParam, int nSpaceAbove, int nSpaceBelow);
    // Every measure takes the line distance (its spaces above and below kept).
    void SetLineDistance(CEditTransaction* pTransaction, int nValue);
    // --- Lookups by persistent id ----------------------------------------------------------------
    CStaff* FindStaff(DWORD id) const;
    CSystem* FindSystem(DWORD id) const;
    CBarlineChunk* FindBarline(DWORD id) const;
    // The spanner data with the id on any staff of the part.
    CLongChunkData* FindLongChunkData(DWORD id) const;

    // --- Forwarding ------------------------------------------------------------------------------
    // A staff without measures at a row.
    CStaff* InsertEmptyStaff(int nIndex, int nKind);
    // The selection is deleted (see CSystemManager::DeleteSelection), then deselected.
    void DeleteSelection(CEditTransaction* pTransaction);
    // Every measure and symbol of the part deselected (the score view's ClearMeasureSelection,
    // run when a rubber band starts or a selection is given up).
    void ClearSelection();
    // See CSystemManager::CollectRange, CollectMeasuresInRange and CollectSelection.
    void CollectRange(CSelectionSet& selection, int nFirst, int nLast, int nRow) const;
    // The score view's Select All (every staff with row -1) and its selection of the part's bars
    // on one staff.
    void SelectAll(CSelectionSet& selection, int nFirst, int nLast, int nRow) const
    {
        CollectRange(selection, nFirst, nLast, nRow);
    }
    void SelectRange(CSelectionSet& selection, int nFirst, int nLast, int nRow) const
    {
        CollectRange(selection, nFirst, nLast, nRow);
    }
    void CollectMeasuresInRange(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nRow) const;
    void CollectSelection(CSelectionSet& selection) const;
    // The drawn objects of the part's laid-out staves that overlap the selection's rectangle go
    // into it: all of them, or those that accept the tool with the mode and extra value.
    void SelectInRect(CScoreSelection& selection, CScorePainter& painter) const;
    void SelectObjectsInRect(
        CScoreSelection& selection, CScorePainter& painter, unsigned nMode, int nToolId, int nExtra) const;
    void ClearHighlights();
    // Every measure of every bar column loses its whole-bar selection, its shown selection and
    // its highlight: the marks a measure selection leaves, while its symbols stay selected.
    void ClearMeasureSelection();
    // The selected stems leave their beams or are beamed (see CSystemManager::ToggleBeamSelected),
    // then deselected.
    void ToggleBeamSelected(CEditTransaction* pTransaction);
    // Every spanner of every staff rebuilds its segments between its ends.
    void UpdateSpannerAnchors();
    // Every staff's selected stems; toggling deselects afterwards, the others keep the selection.
    void ToggleSelectedStemParam5(CEditTransaction* pTransaction);
    // Every selected stem, tablature stem and rest of every staff runs the operation; deselected
    // afterwards.
    void ApplyToSelectedStems(CEditTransaction* pTransaction,
        const std::function<void(CDurationChunk&, CEditTransaction*)>& operation);
    // In every staff the selected stems of one event and duration become one chord (see
    // CStaff::ChangeSelectedNoteHeads); deselected afterwards. Whether any were joined.
    bool ChangeSelectedNoteHeads(CEditTransaction* pTransaction);
    void ClearSelectedArticulations(CEditTransaction* pTransaction);
    // Every selected stem of the part takes the articulation (an articulation tool's click on a
    // selected stem: SetArticulationOnSelection).
    void ChangeSelectedArticulation(CEditTransaction* pTransaction, int nType, bool bAbove);
    void ShiftSelectedPitch(CEditTransaction* pTransaction, int nSteps, int nStaffShift);
    // The voices whose usage entry is 0 are cleared (first 100 staves); the part is broken again.
    void ClearVoices(CEditTransaction* pTransaction, const std::array<int, 400>& usage);
    // Bar-column parameter 1 becomes the value on the first column and 0 on the others; parameter 2
    // becomes 0 on all.
    void SetFirstBarParam(CEditTransaction* pTransaction, int nValue);

private:
    void SaveColumns(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn, int nLastColumn);
    void PrepareLinkRows();

    CScore* m_pScore = nullptr;
    std::unique_ptr<CSystemManager> m_pManager;
    int m_nIndex = 0;
    CString m_strName;
    BYTE m_params01[2] = { 0, 0 };
    int m_params23[2] = { 0, 0 };
    CPageTemplateList m_pageTemplates;
    CPageImageList m_pageImages;
    std::vector<std::unique_ptr<CZAVPage>> m_pages;
    CLinkPositionIndex m_stavePositions;
    CLinkPositionIndex m_systemPositions;
};

} // namespace qm
