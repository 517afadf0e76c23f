// CSystemManager: the grid of one part. It holds the staves (rows, top to bottom, ossia staves
// included) and the bar columns (left to right) and keeps them consistent: staff row r and bar
// column c meet in exactly one measure, slot c of the staff and slot r of the column; a staff's row
// index and a column's bar index are their positions; adjacent columns share one barline and the
// first and last column have their own; every barline carries the number of the bar that begins
// at it; a column's time signature in force is its own or the nearest one before it.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "score/model/scoreobject.h"

#include <array>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class CBarlineChunk;
class CDC;
class CEditTransaction;
class CLongChunkData;
class CProgressInterface;
class CMeasure;
class CMeasureChunk;
class CPageTemplateList;
class CPart;
class CPasteAssociationsMap;
class CScore;
class IScoreDocument;
class CSelectionSet;
class CStaff;
class CSystem;
class CZAVPage;
class CZAVWriter;
struct TPasteOptions;

class CSystemManager
{
public:
    // Document property: the number of the first bar.
    static constexpr UINT PROP_FIRST_BAR_NUMBER = 8242;
    static constexpr int NEW_PART_WIDTH = 100;

    // The counter is the document's object-id counter (null: the manager keeps one of its own).
    explicit CSystemManager(DWORD* pIdCounter);
    // Deletes every staff, then every bar column (with their measures and barlines).
    virtual ~CSystemManager();
    CSystemManager(const CSystemManager&) = delete;
    CSystemManager& operator=(const CSystemManager&) = delete;

    CPart* GetPart() const { return m_pPart; }
    void SetPart(CPart* pPart) { m_pPart = pPart; }
    CScore* GetScore() const;
    // The property set of the document that owns the part's score (first bar number 8242 and the
    // like); null for a score without a document.
    IScoreDocument* GetDocumentProperties() const;
    // The next persistent id of the counter.
    DWORD NewObjectId();
    DWORD* GetIdCounter() const { return m_pIdCounter; }
    // A document property of the owning document, nDefault when there is none.
    int GetDocumentInt(UINT nId, int nDefault) const;

    // Value on every bar column, then every staff (and so on down).
    virtual void SetMarked(bool bMarked);
    // As UpdateAllMarked, walking only the bar columns that hold a flagged object (see
    // CScoreObject::VisitFlaggedObjects) and every staff's spanners: a column without one ends
    // unmarked either way.
    virtual bool UpdateMarked();
    // Every bar column, then every staff; true when any is marked.
    bool UpdateAllMarked();
    // Every bar column with its end barline, every staff, and last the first start barline.
    virtual void CollectObjects(CScoreObjectList& objects);

    // --- Creation and reading --------------------------------------------------------------------
    // The part, and both lists sized to the counts with empty slots.
    void PrepareForRead(CPart* pPart, int nStaffCount, int nSystemCount);
    // Stores an object at an index, growing the list. Refused (false) when the object is held by
    // another manager or at another index, so that nothing ever has two owners.
    bool SetStaffAt(int nIndex, CStaff* pStaff);
    bool SetSystemAt(int nIndex, CSystem* pSystem);
    // One main staff and one bar column of width 100 with barlines of type 1, all with new ids.
    void InitNewPart(CPart* pPart);
    // The same with the given ids and width 10668.
    void InitNewPartWithIds(CPart* pPart, DWORD staffId, DWORD systemId, DWORD measureId,
        DWORD startBarlineId, DWORD endBarlineId);
    // A first bar column of width 10668 with one measure of the given id on the first staff and two
    // barlines of type 1; only for a part without bar columns (null otherwise).
    CSystem* CreateFirstSystem(DWORD systemId, DWORD measureId, DWORD startBarlineId, DWORD endBarlineId);

    // After the objects of a file are linked: removes the empty slots of both lists, takes out of
    // the grid what does not fit it (measures of missing rows or of rows beyond the staff count,
    // barlines that would not be shared), gives the missing cells new measures and the missing
    // boundaries new barlines. What it takes out is left unowned for the loader to delete. A grid
    // that is consistent already is left as it is.
    void RepairGrid();
    // The number of cells of the grid as linked (held staves times held bar columns).
    long long GetGridCellCount() const;
    // Whether every invariant of the grid holds; a reason is given when one fails.
    bool CheckGrid(std::string* pReason = nullptr) const;

    // The records of the part's children: every staff, then the first start barline, then for every
    // bar column its records and its end barline's. Given a span of columns, only those are written,
    // the first of them starting at the part's first start barline.
    void WriteStaves(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn = 0, int nLastColumn = INT_MAX);
    void WriteSystems(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn = 0, int nLastColumn = INT_MAX);
    // Count, then each persistent id.
    void WriteStaffIds(CZAVWriter& writer) const;
    void WriteSystemIds(CZAVWriter& writer, int nFirstColumn = 0, int nLastColumn = INT_MAX) const;

    // --- Staves ----------------------------------------------------------------------------------
    int GetStaffCount() const { return int(m_staves.size()); }
    CStaff* GetStaff(int nIndex) const;
    const std::vector<CStaff*>& GetStaves() const { return m_staves; }
    int GetMainStaffCount() const;
    CStaff* GetMainStaff(int n) const;
    // Positions; the largest int value when absent (or not a main staff).
    int GetStaffIndex(const CStaff* pStaff) const;
    int GetMainStaffIndex(const CStaff* pStaff) const;
    bool HoldsStaff(const CStaff* pStaff) const;
    CStaff* FindStaff(DWORD id) const;
    bool HasPercussionStaff() const;
    bool HasFewerThanFourStaves() const { return m_staves.size() < 4; }
    bool HasSeveralStaves() const { return m_staves.size() > 1; }
    // The first staff in list order that holds the spanner.
    CLongChunkData* FindLongChunkData(DWORD id) const;
    // The first measure of the first staff; with bVisibleOnly the first visible one going down the
    // first bar column.
    CMeasure* GetTopMeasure(bool bVisibleOnly) const;

    // A staff of the kind at the index (clamped), id 0 taking a new id; every column gets an empty
    // slot for it. No measures are created.
    CStaff* InsertStaff(DWORD id, int nKind, int nIndex);
    // InsertStaff with a new id, then its measures (CreateStaffMeasures with the model).
    CStaff* InsertStaffUndoable(
        CEditTransaction* pTransaction, int nKind, int nIndex, const CStaff* pModel = nullptr);
    // The same under the name the recognised page's builder asks it by.
    CStaff* AddStaff(CEditTransaction* pTransaction, int nKind, int nIndex)
    {
        return InsertStaffUndoable(pTransaction, nKind, nIndex);
    }
    // A new measure in every bar column that has none for the staff with the id. With a model staff
    // of this manager each new measure takes the format of the model's measure in its column, and
    // a start clef of the model's first measure starts the staff too, of the same kind. The staff,
    // or null for an id no staff has.
    CStaff* CreateStaffMeasures(CEditTransaction* pTransaction, DWORD staffId, const CStaff* pModel);
    // A new measure for every bar column whose slot at the row is empty, its id taken from the
    // counter given (the manager's own when null).
    void CreateMissingMeasures(int nRow, CEditTransaction* pTransaction, DWORD* pIdCounter = nullptr);
    // Deletes the staff and its measures; the rows close up.
    void RemoveStaff(CStaff* pStaff);
    // Takes the staff and its row out of the grid without deleting either; its measures must have
    // left the bar columns already.
    void TakeStaff(CStaff* pStaff);
    // Only with exactly two main staves: brackets and grand-staff bits set for a grand staff.
    void SetGrandStaffGrouping(CEditTransaction* pTransaction);
    // Exchanges the measure of staff A at bar A with that of staff B at bar B, in the staves and in
    // the bar columns. The track-name chunks change measures so that each staff keeps its name
    // where it was; between main staves each moved measure gets a MIDI measure in its new track
    // and bar, rendered at once. False, with nothing changed, when a measure is missing.
    bool SwapMeasures(CStaff* pStaffA, int nBarA, CStaff* pStaffB, int nBarB);
    // Pans the right hand of a piano to the right (114) and the left hand to the left (14).
    static void SetPianoPanning(CEditTransaction* pTransaction, CStaff* pUpper, CStaff* pLower);

    // --- Bar columns -----------------------------------------------------------------------------
    int GetSystemCount() const { return int(m_systems.size()); }
    CSystem* GetSystem(int nIndex) const;
    const std::vector<CSystem*>& GetSystems() const { return m_systems; }
    CSystem* GetFirstSystem() const { return GetSystem(0); }
    CSystem* GetLastSystem() const { return GetSystem(GetSystemCount() - 1); }
    int GetSystemIndex(const CSystem* pSystem) const;
    bool HoldsSystem(const CSystem* pSystem) const;
    CSystem* FindSystem(DWORD id) const;
    CBarlineChunk* FindBarline(DWORD id) const;
    // The numbers on the first (last) bar column's start barline; 0 without a column.
    int GetFirstBarNumber() const;
    int GetLastBarNumber() const;

    // A bar column with the id at the index (clamped), with an empty measure slot per staff and a
    // new barline of type 1 with the barline id; with bAttachBefore the barline at the insertion
    // point stays at the start of the column after it, otherwise at the end of the column before.
    CSystem* InsertSystem(DWORD id, DWORD barlineId, int nIndex, bool bAttachBefore);
    // InsertSystem with new ids, then a new measure per staff.
    CSystem* InsertSystemUndoable(CEditTransaction* pTransaction, int nIndex, bool bAttachBefore);
    // A column with new ids, the width, one new measure per staff and new barlines of the type.
    CSystem* InsertSystemWithNewIds(int nIndex, int nWidth, int nBarlineType);
    // Takes the column out: the barline on the dropped side leaves with it, the other one joins the
    // neighbours. The column (with its measures) and every barline left without a column are
    // appended to the list, which owns them.
    void RemoveSystem(CSystem* pSystem, bool bDropStartBarline, CScoreObjectList& toDelete);
    // The first start barline carries the first bar number (document property 8242); every column
    // advances it by its multi-rest count (at least 1) on its end barline; bar indexes follow.
    void RenumberBars();
    // Every column without a time signature takes the one in force before it.
    void PropagateTimeSignatures();
    // Bar-column parameter 0 (the system spacing, page units) of every bar column.
    void ChangeSpacingAll(CEditTransaction* pTransaction, int nSpacing);
    void ScaleWidths(int nPercent);
    void RecalcMeasureTimes();
    // RecalcMeasureTimes for a part that no other thread sees and no MIDI data mirrors (one being
    // loaded): a column's timing touches that column alone, so ranges of columns are timed on
    // several threads at once.
    void RecalcLoadedMeasureTimes();
    // Every column (every column holding a selected measure) re-times and respaces its events;
    // RespaceSelected is true when there was such a column.
    void RespaceAll(CEditTransaction* pTransaction);
    bool RespaceSelected(CEditTransaction* pTransaction);
    // Every column lets its measures measure their texts and lyrics with the context.
    void MeasureTextExtents(const CDC& dc);

    // Bulk operations (systemmanagerbulk.cpp): each walks the staves or the bar columns in order
    // and forwards to the element's operation; the boolean ones tell whether any element acted.
    static constexpr int VOICE_USAGE_STAVES = 100;
    using VoiceUsage = std::array<int, 4 * VOICE_USAGE_STAVES>;
    bool RemoveEmptySpannersInSelection(CEditTransaction* pTransaction);
    void CopyFirstVisibleLayout(CEditTransaction* pTransaction);
    // Staff by staff; a progress given gets one step per staff.
    void MergeEqualKeySignatures(CEditTransaction* pTransaction, CProgressInterface* pProgress = nullptr);
    void RemoveRedundantClefs(CEditTransaction* pTransaction, CProgressInterface* pProgress = nullptr);
    // Staff template t becomes table[t] where that differs; templates outside the table stay.
    void ApplyInstrumentTemplates(CEditTransaction* pTransaction, const std::vector<int>& table);
    // usage[4 r + v] is 1 when staff r (of the first 100) holds a chunk in voice v, else 0.
    void GetVoiceUsage(VoiceUsage& usage) const;
    // The voices whose usage entry is 0 are cleared on the first 100 staves.
    void ClearVoices(CEditTransaction* pTransaction, const VoiceUsage& usage);
    // The largest int when no chunk of the tag (selected, when asked) exists.
    int GetMinChunkPosition(DWORD tag, bool bSelectedOnly) const;
    // Every chunk of the tag (only the selected ones, when asked) moves to the lowest position
    // among them; with ToSelection every chunk of the tag moves to the lowest selected one. False
    // when there is no such chunk.
    bool AlignChunkPositions(CEditTransaction* pTransaction, DWORD tag, bool bSelectedOnly);
    bool AlignChunkPositionsToSelection(CEditTransaction* pTransaction, DWORD tag);
    void RemoveEmptyChunksAndSpanners(CEditTransaction* pTransaction);
    void ClearSelection();
    // Every bar column's highlighting, then every staff's spanners'.
    void ClearHighlights();
    // Every bar column resends its key signatures (its time signature).
    void ResendKeySignatures(CEditTransaction* pTransaction);
    void ResendTimeSignatures(CEditTransaction* pTransaction);
    // With one vertical event holding a selection its voices are spread over events of their
    // own; with several, runs of selected events merge into their first; with none, nothing.
    void MergeVoiceEvents(CEditTransaction* pTransaction);
    void ResetClefs(CEditTransaction* pTransaction, bool bForce);
    void ResetKeySignatures(CEditTransaction* pTransaction);
    void UnifyKeySignatures(CEditTransaction* pTransaction);
    void RecreateSpanners(CEditTransaction* pTransaction);
    // Every staff's CStaff::ApplyTupletPattern; how many tuplets were made.
    int ApplyTupletPattern(CEditTransaction* pTransaction, const CString& strPattern, int nBeamCondition,
        int nActualCount, int nNormalCount, const CString& strText);
    // On every staff holding selected stems: the selected stems leave their beams; unless they
    // were all on one beam they are beamed again, voice by voice, plain then grace. Beams left
    // with fewer than two stems are taken apart and go.
    void ToggleBeamSelected(CEditTransaction* pTransaction);
    // Every staff's spanners rebuild their segments over the measures between their ends.
    void UpdateAllSpannerAnchors();
    // Every pedal mark and pedal step shares itself again with the other staves of its group.
    void UpdatePedals();
    // Every bar column hands its full-length answer to its MIDI bar.
    void PushFullLengthToMidi();
    // Every text of the style takes style 0; every selected text of another style takes the style.
    void ChangeTexts(CEditTransaction* pTransaction, int nStyle);
    void ChangeSelectedTexts(CEditTransaction* pTransaction, int nStyle);
    void CollectSelection(CSelectionSet& selection) const;
    void ChangeArpeggios(CEditTransaction* pTransaction, int nValue);
    void ChangeDynamicMarks(CEditTransaction* pTransaction, int nValue, int nKind);
    void ChangeTempoSymbols(CEditTransaction* pTransaction, int nValue, int nKind);
    void ChangeDurationParams(
        CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests);
    // Every staff's spanners of one kind (CStaff::ChangeAccelerandos and the like).
    void ChangeAccelerandos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeCrescendos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeHairpins(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeSlurs(CEditTransaction* pTransaction, int nPercent, int nOn);
    void ChangeTrills(CEditTransaction* pTransaction, int nValue);
    void SetTupletTexts(
        CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText);
    bool DeleteTempoRubatos(CEditTransaction* pTransaction);
    bool EvenOutTempoMarks(CEditTransaction* pTransaction, double dFactor);
    bool EvenOutVelocities(CEditTransaction* pTransaction, double dFactor);
    // Columns first to last (-1: the first, the last column); the row only, unless -1.
    void CollectRange(CSelectionSet& selection, int nFirst, int nLast, int nRow) const;
    // The same columns' measures themselves, without their content.
    void CollectMeasuresInRange(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nRow) const;
    // Every selected content goes; a column left without visible measures is deleted, or, when it
    // is one of fewer than two columns, the part is cleared.
    void DeleteSelection(CEditTransaction* pTransaction);
    // Leaves one empty staff and one empty column.
    void ClearPart(CEditTransaction* pTransaction);
    // Ossia staves without an ossia anchor are deleted.
    void DeleteEmptyOssiaStaves(CEditTransaction* pTransaction);
    // The same under the name the re-link step asks it by.
    void TidyOssiaStaves(CEditTransaction* pTransaction) { DeleteEmptyOssiaStaves(pTransaction); }
    // Of two neighbouring ossia staves the upper one moves its content into the lower one.
    void MergeAdjacentOssiaStaves();

    // Part-wide clean-up (partcleanup.cpp); each records when the transaction records.
    // Ending masks of 255 (numbers not read) become 1, 2, 4, ... in the order of the barlines that
    // close the ending before.
    void NumberUnreadEndings(CEditTransaction* pTransaction);
    // One time signature for the part: the later ones go; a part without any gets 4 with the
    // denominator of the numerator on its first column.
    void UnifyTimeSignatures(CEditTransaction* pTransaction);
    // Every other column takes the model's parameter 0, and the measures of the staves shown on
    // the model's line take its measures' layout values.
    void CopySystemLayout(CEditTransaction* pTransaction, const CSystem* pModel);
    // Every tablature staff directly below a standard staff that it matches takes its rhythm.
    void MatchTablatureStaves(CEditTransaction* pTransaction);
    // Hidden setting: a recognised staff of four lines that could also be tablature becomes
    // percussion when set.
    static constexpr DWORD SETTING_FOUR_LINES_PERCUSSION = 547;
    // After recognition: each staff becomes percussion or tablature by its line counts, the bars
    // finish their content, signature-only bars are joined, unread endings numbered, chains,
    // stems and voices tidied, and tablature staves take the rhythm of the staff above.
    void FinishRecognizedStaves(CEditTransaction* pTransaction, CProgressInterface* pProgress);
    // A bar holding only a clef before a start repeat joins the next bar and its start barline
    // takes the repeat; a bar holding only a key or time signature joins the bar before.
    void MergeSignatureOnlyBars(CEditTransaction* pTransaction);
    // The columns before the first time signature the page writes (every column of a later page of
    // a piece that writes none) take, hidden, the usual meter the most of their bars of notes fill,
    // so that their bars are checked and fitted against it; common time unless another is clearly
    // ahead of it. A signature the page writes is never replaced.
    void InferUnwrittenTimeSignature(CEditTransaction* pTransaction);
    // Every column's starting tempo is the latest tempo symbol of the column before (or its own
    // starting tempo when it has none); the first column keeps its own. The score view runs it
    // (as RecalcTempos) after a symbol's properties change.
    void PropagateTempo();
    // At the seams of a block of columns first to last: a start clef that repeats the clef the bar
    // before ends with goes, that clef carrying on; a bar after the block that starts with a clef
    // of its own, of another kind than the clef in force before the block, gets that clef first.
    void RepairClefsAtSeams(CEditTransaction* pTransaction, CSystem* pFirst, CSystem* pLast);
    // Hairpins, crescendos and dynamic marks facing the partner staff of a grand staff get a
    // hidden copy there, so that they act on both hands when played.
    void CopyDynamicsToPartnerStaves(CEditTransaction* pTransaction);
    void CopyHairpinToPartner(CEditTransaction* pTransaction, CMeasureChunk* pStart);
    void CopyDynamicToPartner(CEditTransaction* pTransaction, CMeasureChunk* pMark);
    // The other staff of the chunk's grand staff (CStaff::GetBracePartner); null when none.
    static CStaff* FindGrandStaffPartner(const CMeasureChunk* pChunk);
    // Every measure's page-image index that is not -1 moves by the offset.
    void ShiftPageImageIndices(int nOffset);
    // Line and page breaking: the bar columns in order over new lines and pages of the template
    // list (rewound first), which replace the pages; in single-line mode all of them on one page
    // as wide as they need. The staves' spanners are then fitted to the new lines (unless
    // bLayOutSpanners is false), the lines finished and the score's page list collected anew.
    void BreakIntoPages(std::vector<std::unique_ptr<CZAVPage>>& pages, CPageTemplateList& templates,
        bool bSingleLine, bool bLayOutSpanners = true);
    void SetSystemParamAll(CEditTransaction* pTransaction, int nValue);
    // Every staff relinks its key signatures and clefs (after barlines or signatures changed, a
    // paste, or settings and groupings; the score view's RefreshStaves and RelinkStaves).
    void RelinkAllStaves();

    // --- Finishing a recognised part (scorerecognition.cpp) ---------------------------------------
    // Every text symbol of a style in the map takes the mapped style.
    void RemapTextStyles(CEditTransaction* pTransaction, const std::map<int, int>& styles);
    // Every staff of a voice in the map takes the mapped voice, with operations.
    void RemapVoices(CEditTransaction* pTransaction, const std::map<int, int>& voices);
    // Pastes every bar column of this (copied) part at the bar index of the destination as the
    // options say (new columns before or after the barline, or into the existing ones, replacing
    // their content or merging with it), each copied staff going to the destination staff of its
    // mapped voice (the n-th of a voice to the n-th, a new staff when none is left), then every
    // copied staff's spanners. The options' voice-use counters end non-zero for each destination
    // voice some column used.
    void PasteBars(CSystemManager* pDestination, int nBar, CEditTransaction* pTransaction,
        CPasteAssociationsMap& pasteMap, TPasteOptions& options);
    // From the first visible measure of the first bar column downwards, every staff orders the
    // voices of its measures.
    void ReorderVoicesFromTop(CEditTransaction* pTransaction);
    // --- Part level ------------------------------------------------------------------------------
    // Moves the other part's staves and bar columns behind this part's (the other manager is left
    // empty). Staves pair by kind, percussion and tablature, from the top or from the bottom; a
    // staff without partner gets an empty partner on the other side.
    void AppendPart(CSystemManager& other, bool bAlignFromBottom);
    // Copies every bar column of this part into the target part from the first bar on (the first,
    // the middle ones, then the last), with the clefs at the two seams repaired when the options
    // ask for it; then each staff brings its spanners and voice settings to the staff the map
    // pairs it with (the target's staff of the same row when the map has none). The target is
    // re-timed and broken into lines again. Without options whole columns are copied.
    virtual void CopyInto(CSystemManager* pTarget, CPasteAssociationsMap* pPasteMap,
        CEditTransaction* pTransaction, TPasteOptions* pOptions, int nFirstBar);

private:
    // Asks memory for the columns after the nSystem-th, for a walk over every chunk of each.
    void PrefetchColumnsAfter(std::size_t nSystem) const;
    CBarlineChunk* NewBarline(DWORD id, int nKind);
    void RenumberRows();
    void RebuildColumnSlots(std::vector<CMeasure*>* pDropped);

    CPart* m_pPart = nullptr;
    std::vector<CSystem*> m_systems;
    std::vector<CStaff*> m_staves;
    DWORD m_ownCounter = 0;
    DWORD* m_pIdCounter;
};

} // namespace qm
