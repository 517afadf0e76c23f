// CScore: the root of one document's notation ("scor", id 0). It owns the parts and the settings
// that travel with the score in its file (title, composer, default tempo, instrument templates,
// text styles, MIDI programs and banks, the automatic drum track), and the change counter through
// which views learn that the score must be laid out again. It reads and writes whole ZAV files.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/drumtrack.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/pageimagelist.h"
#include "score/model/scoreobject.h"
#include "score/model/textstylemgr.h"
#include "scorefile/opaqueblocks.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qm {

struct TLayoutPools;
struct TReadObjectKey;

class CBitmap;
class CDC;
class CDocument;
class CEditTransaction;
class CMidi;
class CNewScoreSettings;
class CPageTemplate;
class CPageTemplateList;
class CPart;
class CRect;
class CProgressInterface;
class CScoreLoadSteps;
class CScorePainter;
class CSystemTemplateList;
class CTupletChunkData;
class CZAVPage;
struct TNewScoreLayout;
class CZAVWriter;
class IPageDrawContext;
class IPropertiesOwner;
class IScoreDocument;

class CScore : public CScoreObject
{
public:
    static const DWORD TAG;
    static constexpr int CHANNEL_COUNT = 32;
    // A MIDI program or bank that is not set.
    static constexpr DWORD UNSET_PROGRAM = 0xFFFF;
    static constexpr int DEFAULT_DRUM_PAN = 64;
    static constexpr int DEFAULT_DRUM_VOLUME = 100;
    // Format versions from which the score record carries the drum part id, the score flag, the
    // drum pan and volume, the MIDI programs and banks, and the extra block; before the full drum
    // set version it carries one drum-set row.
    static constexpr int DRUM_PART_VERSION = 513;
    static constexpr int SCORE_FLAG_VERSION = 516;
    static constexpr int DRUM_MIX_VERSION = 525;
    static constexpr int PROGRAMS_VERSION = 528;
    static constexpr int EXTRA_BLOCK_VERSION = 581;
    // String-table texts of loading and saving.
    static constexpr UINT IDS_SAVE_FAILED = 24680; // "Warning: File save failed\n"

    struct TDefaultTempo
    {
        int nNoteValue = 4; // 4 = quarter note; each step down doubles the length
        int nDots = 0;
        int nBpm = 100;
        bool operator==(const TDefaultTempo& other) const
        {
            return nNoteValue == other.nNoteValue && nDots == other.nDots && nBpm == other.nBpm;
        }
    };

    CScore();
    // Deletes every part.
    ~CScore() override;

    // --- Owner -----------------------------------------------------------------------------------
    IScoreDocument* GetOwner() const { return m_pOwner; }
    // The pools of layout records (drawn objects, anchors, overlay objects, staff slots).
    TLayoutPools& GetLayoutPools() { return *m_pLayoutPools; }
    void SetOwner(IScoreDocument* pOwner) { m_pOwner = pOwner; }
    CDocument* GetDocument() const;
    // The document's property set; null without document.
    IPropertiesOwner* GetDocumentProperties() const;
    // The MIDI document bound to the score, or null.
    CMidi* GetMidi() const;
    // Binds the MIDI document; nothing when it is bound already. A MIDI document links itself
    // both ways and rebuilds itself from this score (CMidi::AttachScore); null with bLink unbinds.
    void SetMidi(CMidi* pMidi, bool bLink = true);
    // The document's object-id counter; a score without document uses one of its own.
    DWORD* GetIdCounter();
    // A numeric document property; nDefault without document or when the document lacks it.
    int GetDocumentInt(UINT nId, int nDefault) const;
    // Whether dynamics stay on the staff they are entered on, rather than reaching its braced twin.
    bool DynamicsOnActiveStaffOnly() const;

    // --- Parts -----------------------------------------------------------------------------------
    int GetPartCount() const { return int(m_parts.size()); }
    CPart* GetPart(int nIndex) const;
    // Appends the part (the score owns it), renumbers the parts and becomes its owner.
    void AddPart(std::unique_ptr<CPart> pPart);
    // A new part with a new id, one staff and one bar column, appended.
    CPart* AddNewPart();
    // A bare part under the given ids (one staff, one bar column holding one measure, its two
    // barlines) inserted at the index (clamped); the parts are renumbered and the change counter
    // advances.
    CPart* InsertPartAt(int nIndex, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId,
        DWORD startBarlineId, DWORD endBarlineId);
    // What the recorded part insertion applies: InsertPartAt, refused (false) for a part id of 0 or
    // one the score holds.
    bool InsertPartDirect(int nIndex, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId,
        DWORD startBarlineId, DWORD endBarlineId);
    // Removes and destroys the part at the index (no longer the drum part, its MIDI part gone from
    // the document's MIDI); the others are renumbered. Nothing for an index outside the list.
    void RemovePartAt(int nIndex);

    // --- New scores and parts (scorecreation.cpp) ---------------------------------------------
    // Builds this empty score for the document from the new-score settings: the staff template of
    // the settings' type is loaded (type 13 builds its part from the template's staff list
    // instead), then titled, given the settings' tempo and page templates and laid out. False,
    // with nothing built, for a type the table does not hold or a template that cannot be read.
    bool NewFromTemplate(IScoreDocument* pDocument, const CPageTemplate& pageTemplate,
        CNewScoreSettings settings, TNewScoreLayout layout, const CPageTemplateList& pageTemplates,
        const CSystemTemplateList& templates);
    // A new part built from the settings inserted at the index, as the step "Insert part" when the
    // transaction records (directly without one).
    CPart* InsertPart(int nIndex, CEditTransaction* pTransaction, const CPageTemplate& pageTemplate,
        const CNewScoreSettings& settings, const TNewScoreLayout& layout,
        const CPageTemplateList& pageTemplates);
    // The same builds under the names the new-score dialog's document asks them by.
    bool BuildFromSystemTemplate(IScoreDocument* pDocument, const CPageTemplate& pageTemplate,
        const CNewScoreSettings& settings, const TNewScoreLayout& layout,
        const CPageTemplateList& pageTemplates, const CSystemTemplateList& templates);
    CPart* InsertPartFromSettings(int nIndex, CEditTransaction* pTransaction,
        const CPageTemplate& pageTemplate, const CNewScoreSettings& settings, const TNewScoreLayout& layout,
        const CPageTemplateList& pageTemplates)
    {
        return InsertPart(nIndex, pTransaction, pageTemplate, settings, layout, pageTemplates);
    }
    // The step "Delete part": the part with everything in it, undoable when the transaction records.
    bool DeletePart(CPart* pPart, CEditTransaction& transaction);
    CPart* FindPart(DWORD id) const;
    // Page images: whether any part has some, whether every part's are loaded, and one part's slot
    // set to a page counted from 1 (nothing for a part index outside the list).
    bool HasPageImages() const;
    bool AllPageImagesLoaded() const;
    void SetPartImage(int nPart, int nSlot, const CString& strPath, int nPageFromOne);
    // The caches sized to one list per part and one empty slot per image slot of the part; the
    // bitmaps they held are deleted.
    void GetPartImageLists(CPageImageCaches& caches) const;
    // Every part that has a cache draws the page images of its laid-out pages that meet the clip.
    void DrawPageImages(CScorePainter& painter, const CRect& clip, CPageImageCaches& caches) const;
    // One row per image slot of every part and one empty row per laid-out page beyond them.
    void ListPageImages(CImgList& list) const;
    // The association the image dialog writes: SetPartImage under its name (not undoable; an empty
    // path empties the slot).
    void SetPageImage(int nPart, int nPage, const CString& strPath, int nImagePage)
    {
        SetPartImage(nPart, nPage, strPath, nImagePage);
    }
    // Moves the first part of a recognised page's score into this score: appended as a new part
    // when bNewPart is set or this score has none yet, else its pages and bar columns continue
    // the last part (a system with fewer staves lines up with the bottom staves when
    // bAlignFromBottom is set) and it is deleted. Its texts keep their styles' size and italic flag.
    void AppendPageScore(CScore& pageScore, bool bNewPart, bool bAlignFromBottom);
    // After the last page is appended: every part finishes its staves, then in one unrecorded
    // group the measure times, the layout, useless clefs, the hidden measures' layout, the 2/2
    // default tempo (a half note at 60) and the guitar-chord heights.
    void FinishRecognition(int nMode, CProgressInterface* pProgress);
    // -1 when the part is not a part of this score.
    int IndexOfPart(const CPart* pPart) const;
    CPart* FirstMarkedPart() const;
    int CountMarkedParts() const;
    // Each part's objects in part order (not the score itself).
    void CollectObjects(CScoreObjectList& objects) override;

    // --- Settings --------------------------------------------------------------------------------
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(const CString& strTitle) { m_strTitle = strTitle; }
    const CString& GetComposer() const { return m_strComposer; }
    void SetComposer(const CString& strComposer) { m_strComposer = strComposer; }
    const TDefaultTempo& GetDefaultTempo() const { return m_tempo; }
    void SetDefaultTempo(int nNoteValue, int nDots, int nBpm);
    // One undo step "Set default tempo"; false when the transaction refused it.
    bool ChangeDefaultTempo(CEditTransaction* pTransaction, int nNoteValue, int nDots, int nBpm);
    // The default tempo given in quarter notes per minute, kept in its beat unit (at least 1 beat
    // per minute), undoably.
    bool ChangeDefaultQuarterTempo(CEditTransaction* pTransaction, int nQuarterBpm);
    // A score that opens in 2/2 (its first bar column's time signature) counts in half notes: the
    // default tempo becomes a half note at 60, as one undo step. Any other metre changes nothing.
    void SetCutTimeTempo(CEditTransaction* pTransaction);
    // The drum template's note on how to make a new accompaniment style: a text with the id,
    // 4000 units left of the content of the first part's top measure.
    void AddDrumStyleInstructions(DWORD id);
    // Beats per minute of a quarter note: bpm x length of (note value, dots) / length of a quarter.
    int GetDefaultQuarterTempo() const;
    // The score flag for index 0, else 0; SetParam(0, v) stores v != 0, other indexes are ignored.
    int GetParam(int nIndex) const;
    void SetParam(int nIndex, int nValue);
    // Recorded through COpScoreParam when the transaction records, directly otherwise.
    void ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue);
    DWORD GetMidiProgram(int nChannel) const;
    DWORD GetMidiBank(int nChannel) const;
    void SetMidiProgram(int nChannel, DWORD program, DWORD bank);
    // Hands the stored programs and banks of all 32 channels, unset ones included, to the MIDI
    // document bound to the score.
    void ApplyMidiPrograms(CMidi& midi) const;
    // The drum part's pan and volume: the data byte of its first pan (volume) control change in
    // the bound MIDI document, else the value the score holds (read from its file, 64 and 100
    // when new).
    int GetDrumPan() const;
    int GetDrumVolume() const;
    void SetDrumMix(int nPan, int nVolume);
    // The held pan and volume reach the percussion instrument of the document's MIDI instrument
    // list (made on first use), which the automatic drum track plays with; nothing without a list.
    void ApplyDrumMixToInstruments() const;
    CPart* GetDrumPart() const { return m_pDrumPart; }
    void SetDrumPart(CPart* pPart) { m_pDrumPart = pPart; }
    // Output volume of the MIDI ports 0 to 31 (0 to 0xFFFF); a MIDI document bound to the score
    // starts from them. Ports outside 0 to 31 read 0 and set nothing.
    int GetPortVolumeLeft(int nPort) const;
    int GetPortVolumeRight(int nPort) const;
    void SetPortVolume(int nPort, int nLeft, int nRight);
    const CInstrumentTemplates& GetInstrumentTemplates() const { return m_instrumentTemplates; }
    const CETextStyleMgr& GetTextStyles() const { return m_textStyles; }
    const CDrumTrack& GetDrumTrack() const { return m_drumTrack; }
    void SetInstrumentTemplates(const CInstrumentTemplates& templates) { m_instrumentTemplates = templates; }
    void SetTextStyles(const CETextStyleMgr& styles) { m_textStyles = styles; }
    // Multiplies the height of every added text style (index 6 on) by nPercent / 100 as one
    // recorded change, then scales every part's texts.
    void ScaleTextStyles(CEditTransaction* pTransaction, int nPercent);
    // The format task's scaling of the whole score: ScaleTextStyles at the percentage, at least 10.
    void ScaleScore(CEditTransaction* pTransaction, int nPercent)
    {
        ScaleTextStyles(pTransaction, nPercent < 10 ? 10 : nPercent);
    }
    // The drum-track settings and the part they play from (null: none).
    void SetDrumTrack(const CDrumTrack& settings, CPart* pDrumPart)
    {
        m_drumTrack = settings;
        m_pDrumPart = pDrumPart;
    }
    // The same from the settings (null: no entries), and the bound MIDI document plays the part's
    // drums from then on when any pattern of the track has hits, none otherwise.
    void SetDrumAccompaniment(const CDrumTrack* pSettings, CPart* pDrumPart);
    // An instrument template's long name (abbreviation); empty outside the table.
    CString GetInstrumentTemplateName(int nIndex, bool bAbbreviation) const;
    // The layout mode that shows each part as one line.
    static constexpr int SINGLE_LINE_LAYOUT = 3;
    // The program's view-mode choice, which a new score takes as its layout mode.
    static constexpr DWORD SETTING_LAYOUT_MODE = 8372;
    int GetLayoutMode() const { return m_nLayoutMode; }
    // Stores the mode and breaks every part again.
    void SetLayoutMode(int nMode);
    // The view commands' name for it: the score's view mode.
    void SetViewMode(int nMode) { SetLayoutMode(nMode); }

    // --- Copy ------------------------------------------------------------------------------------
    // A new score owned by the document holding a clone of the part, or of every part in order,
    // with this score's text styles, instrument templates, drum track (and drum part when cloned),
    // default tempo, title, composer and score flag; not its MIDI programs and banks.
    std::unique_ptr<CScore> CloneForDocument(IScoreDocument* pDocument, CPart* pOnlyPart);
    // The instrument templates and text styles of another score.
    void CopyStylesAndInstruments(const CScore& source);
    // A clipboard's score taking over its source's settings: CopyStylesAndInstruments.
    void CopySettingsFrom(const CScore& source) { CopyStylesAndInstruments(source); }
    // The destination's text styles followed by every clipboard style become its set, recorded as
    // one operation when they differ; the map receives each clipboard style's destination number.
    void MergeTextStyles(const CScore& source, CEditTransaction* pTransaction, std::map<int, int>& styleMap);
    static void PasteTextStyles(const CScore& clipboard, CScore& destination, CEditTransaction* pTransaction,
        std::map<int, int>& styleMap)
    {
        destination.MergeTextStyles(clipboard, pTransaction, styleMap);
    }
    // The same for the voice table: each clipboard voice maps to the same voice of the destination,
    // appended when missing; voices the clipboard lacks map to themselves.
    void MergeInstrumentTemplates(
        const CScore& source, CEditTransaction* pTransaction, std::array<int, 256>& voiceMap);
    static void PasteVoices(const CScore& clipboard, CScore& destination, CEditTransaction* pTransaction,
        std::array<int, 256>& voiceMap)
    {
        destination.MergeInstrumentTemplates(clipboard, pTransaction, voiceMap);
    }

    // --- Change counter --------------------------------------------------------------------------
    DWORD GetChangeCounter() const { return m_changeCounter; }
    void SetChangeCounter(DWORD counter) { m_changeCounter = counter; }
    // Counter + 1, skipping 0 (a view uses 0 for "never laid out").
    void BumpChangeCounter();
    // Breaks the part (every part when null) into lines and pages again and lays out their staves
    // (partbreaking.cpp); single-line breaking in layout mode 3. The counter advances. With
    // bDeferLayout each page lays out its staves when its lines are first asked for (an edit
    // waits only for the pages it shows). bLayOutSpanners as for CPart::BreakIntoLines.
    void Reformat(CPart* pPart, bool bDeferLayout = false, bool bLayOutSpanners = true);
    // The layout pass of every laid-out page of every part.
    void RelayoutAllLines();
    // Every laid-out page of every part, parts in score order and pages in part order, enters its
    // lines and staves into the painter's layout cache; then the painter takes the typical
    // spacing of them all. The cache is expected freshly reset for the score's layout mode.
    void BuildLayoutCache(CScorePainter& painter) const;
    // The same under the name the score view's context uses.
    void RegisterPagesInPainter(CScorePainter& painter) const { BuildLayoutCache(painter); }
    // Every part draws its laid-out pages that meet the clip (device pixels).
    void DrawVisiblePages(CScorePainter& painter, IPageDrawContext* pContext, const CRect& clip) const;
    // Every part measures its texts and lyrics with the context of a view before it is laid out.
    void PrepareLayout(const CDC& dc);
    // PrepareLayout, then every part is broken into lines and pages twice in a row.
    void PrepareAndReformat(const CDC& dc, bool bDeferLayout = false);
    // The part (every part when null) broken into lines and pages twice in a row, laid out after
    // the second breaking (with bDeferLayout, each page when its lines are first asked for).
    void ReformatTwice(CPart* pPart = nullptr, bool bDeferLayout = false);
    // Every part takes the list's layout, paper kind, orientation and presets, keeping its own
    // per-page templates (and with bKeepLines its lines); one progress step per part.
    void ApplyPageTemplates(CEditTransaction* pTransaction, const CPageTemplateList& list, bool bKeepLines,
        CProgressInterface* pProgress);
    // Bar columns holding a selected measure re-time and respace their events; true when any did.
    bool RespaceSelected(CEditTransaction* pTransaction);
    // The score view's Apply Auto-Spacing.
    bool ApplyAutoSpacing(CEditTransaction* pTransaction) { return RespaceSelected(pTransaction); }
    // Auto-beaming of the selected measures of every part: each drops its beams of one stem or
    // none. False when no part had a selected measure.
    bool ApplyAutoBeaming(CEditTransaction* pTransaction);

    // --- For every part (scorebroadcasts.cpp) -----------------------------------------------------
    // Each runs its system manager operation on every part in order, inside the step it names;
    // boolean results are true when any part's was.
    // "Edit tempo": tempo-rubato chunks deleted; tempo marks evened out by 0 < factor < 1.
    bool RemoveTempoRubato(CEditTransaction* pTransaction);
    // The score view's Reset Tempo.
    bool ResetTempo(CEditTransaction* pTransaction) { return RemoveTempoRubato(pTransaction); }
    bool SmoothTempo(CEditTransaction* pTransaction, double dFactor);
    // "Change velocity": every event's velocity back to 85; velocities evened out.
    bool ResetVelocities(CEditTransaction* pTransaction);
    bool SmoothVelocities(CEditTransaction* pTransaction, double dFactor);
    // The score view's Normalize Tempo and Normalize Velocity commands: true when anything changed.
    bool NormalizeTempo(CEditTransaction* pTransaction, double dFactor)
    {
        return SmoothTempo(pTransaction, dFactor);
    }
    bool NormalizeVelocity(CEditTransaction* pTransaction, double dFactor)
    {
        return SmoothVelocities(pTransaction, dFactor);
    }
    // The property dialogs' "apply to all" reaches the whole score through these (the score view
    // names them by what they set: SetAllDynamics, SetTempoOfKind, SetAllTempoLines,
    // SetAllCrescendos, SetAllHairpins, SetAllSlursLegato, SetAllTrills, SetAllTuplets,
    // SetAllArpeggios and SetStemParamAll, in this order).
    // "Dynamic symbol properties" and "Tempo properties" over the symbols of the kind.
    void SetDynamicSymbolProperties(CEditTransaction* pTransaction, int nVolume, int nKind);
    void SetTempoProperties(CEditTransaction* pTransaction, int nValue, int nKind);
    // "Accelerando/descelerando properties", "Dynamics properties" (crescendos, hairpins), "Slur
    // properties" and "Trill properties" over the spanners of the kind; tuplets of the counts take
    // the text without a step of their own.
    void SetAccelerandoProperties(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void SetCrescendoProperties(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void SetHairpinProperties(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void SetSlurProperties(CEditTransaction* pTransaction, int nPercent, int nOn);
    void SetTrillProperties(CEditTransaction* pTransaction, int nValue);
    void SetTupletData(
        CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText);
    // Every arpeggio takes the value (its playing spread, not only on or off).
    void SetArpeggioProperty(CEditTransaction* pTransaction, int nValue);
    // A numbered parameter of every stem (with bStems) and rest (with bRests).
    void SetDurationParam(CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests);
    // Every measure selected as a whole on a main staff drops its beams of one stem or less; true
    // when any such measure was found.
    bool RemoveEmptySpanners(CEditTransaction* pTransaction);
    bool AlignChunkPositionsToSelection(CEditTransaction* pTransaction, DWORD tag);
    // The selection is deleted, then no part keeps one.
    void DeleteSelection(CEditTransaction* pTransaction);
    void DeleteEmptyOssiaStaves(CEditTransaction* pTransaction);
    // No symbol of any part stays highlighted.
    void ClearHighlights();
    void ClearAllHighlights() { ClearHighlights(); }
    // The page-image cache sized as GetPartImageLists sizes it, under the selection commands' name.
    void ResizePageImageCache(CPageImageCaches& cache) const { GetPartImageLists(cache); }
    // Every vertical event of every part rebuilds its line-slot occupancy.
    void UpdateLineSlots();
    // Every text of the style takes style 0 (a deleted style); every selected text of another
    // style takes the style. Each change is a "Change text" step of its own inside the caller's.
    void ChangeTexts(CEditTransaction* pTransaction, int nStyle);
    void ChangeSelectedTexts(CEditTransaction* pTransaction, int nStyle);
    // Tuplets from a rhythm pattern on every staff of every part (CStaff::ApplyTupletPattern); how
    // many were made.
    int ApplyTupletPattern(CEditTransaction* pTransaction, const CString& strPattern, int nBeamCondition,
        int nActualCount, int nNormalCount, const CString& strText);
    // Every bar column's MIDI bar plays full length or as written, as the column answers now.
    void PushFullLengthToMidi();

    // --- Laid-out pages of all parts (not owned) ----------------------------------------------------
    // The pages of every part in part order, each numbered with its index here; the counter
    // advances. Line breaking calls it.
    void CollectPages();
    int GetPageCount() const { return int(m_pages.size()); }
    CZAVPage* GetPage(int nIndex) const;
    // -1 when the page is not in the list.
    int IndexOfPage(const CZAVPage* pPage) const;

    // --- For every part --------------------------------------------------------------------------
    void RenumberBars();
    void RecalcMeasureTimes();
    // A tuplet like the given one (counts, label, voice and side) over every run of stems and
    // rests in one voice of a measure whose rhythm code (rhythmcode.h) is the pattern and whose beam
    // pattern code is nPatternCode; members of a tuplet already are left alone. How many were made.
    int ApplyTupletToSimilar(CEditTransaction* pTransaction, const CString& strPattern,
        const CTupletChunkData& model, int nPatternCode);
    // Every staff of every part (or of one part) relinks its key-signature and clef chains and
    // lets its measures re-apply their context, after settings or groupings changed.
    void RefreshStaves();
    static void RefreshStaffList(CPart* pPart);

    // --- Files -----------------------------------------------------------------------------------
    // The file head, the score record and every part's records. The file numbers the objects 1, 2,
    // ... in record order, as a reading into a new document numbers them, so a file read back and
    // saved again keeps its bytes; the objects in memory keep their ids.
    void Save(CZAVWriter& writer);
    // The same with the ids the objects have (the staff templates number their records themselves).
    void SaveWithObjectIds(CZAVWriter& writer);
    // The "scor" record alone: the part list and the score's head.
    void WriteRecord(CZAVWriter& writer) const;
    // Writes the score to the file through a temporary file that replaces it only when complete.
    // A failed save leaves the old file as it was and reports "Warning: File save failed" to the
    // owning document.
    bool SaveToFile(const CString& strPath);
    // Loads the stream the reader holds (already read into memory) into this empty score, owned by
    // the document. Not a score file: false without a message. Version 587 or later: "Incorrect
    // file version". Damaged: "File corrupted", and nothing of the file is kept. The messages go to
    // the document's ReportFileProblem. Cancelled in its progress dialog: false without a message,
    // and nothing of the file is kept.
    bool Load(IScoreDocument* pDocument, CZAVReader& reader);
    // What the last Load found missing in a file it could read in part.
    const TScoreLoadDamage& GetLoadDamage() const { return m_loadDamage; }
    // Reads the MusicXML file into this empty score, owned by the document, under a progress
    // dialog, and lays it out. The importer's result; no message of its own on failure.
    bool ImportMusicXml(IScoreDocument* pDocument, const CString& strPath);
    // Why the last import failed, or what it changed to fit the score format; empty when neither.
    const CString& GetImportError() const { return m_strImportError; }
    // Every part broken into lines and pages twice, its texts measured first when a view shows
    // the score. The pages and lines are known at once; each page lays out its staves when it is
    // first shown, hit tested or asked for its lines, so a large score opens without laying out
    // pages nobody looks at.
    void LayOutAfterLoading();
    // Fields 3 to 18 of the score record.
    bool ReadHeader(CZAVReader& reader);
    // The loading itself (the reader after the file head): the records, linking, fresh ids, the
    // objects' completion. False when the file is damaged; the score then holds no part.
    // The progress, when given, shows its eight steps and is left at the level it had; once it is
    // cancelled the reading stops at its next step, false with no part kept.
    bool ReadBody(CZAVReader& reader, CProgressInterface* pProgress = nullptr);
    // The same for a file of the layout before records (version below 512): the importer makes
    // the objects, which are then linked and completed as a record stream's are.
    bool ReadOldBody(CZAVReader& reader, CProgressInterface* pProgress = nullptr);

private:
    // ReadBody (or ReadOldBody for an old layout) on a progress worker, the dialog saying which
    // file loads: a large score keeps the window alive while it reads.
    enum class EBodyRead { read, damaged, cancelled };
    EBodyRead ReadBodyWithProgress(CZAVReader& reader, bool bOldLayout);
    // Gives up objects read and linked so far: no part is kept, and nothing is left unowned.
    void AbandonLinkedObjects(CScoreObjectList& objects);
    // Places the parts of the list, links, renumbers and completes the objects; bImported runs the
    // steps only an old file's import needs. False (no part kept) when the grid is damaged.
    // The reader's keys of the list, when given, spare visiting every object before linking.
    bool LinkLoadedObjects(CScoreObjectList& objects, const std::vector<DWORD>& partIds, bool bImported,
        CScoreLoadSteps& steps, const std::vector<TReadObjectKey>* pKeys = nullptr);
    void DeleteParts();
    // The page score's added text styles (index 6 on) map onto this score's styles of the same size
    // and italic flag, new ones added where none exists; the part's texts take the mapped styles.
    void MapPageTextStyles(const CScore& pageScore, CPart& part);
    // Numbers the parts, then lists and numbers their pages again.
    void NumberParts();
    void GatherPages();
    // To the owning document, or to the log without one.
    void ReportFileProblem(UINT nMessageId, UINT nStyle) const;

    IScoreDocument* m_pOwner = nullptr;
    std::unique_ptr<TLayoutPools> m_pLayoutPools;
    DWORD m_ownCounter = 0;
    CInstrumentTemplates m_instrumentTemplates;
    CETextStyleMgr m_textStyles;
    std::array<DWORD, CHANNEL_COUNT> m_programs;
    std::array<DWORD, CHANNEL_COUNT> m_banks;
    CDrumTrack m_drumTrack;
    CPart* m_pDrumPart = nullptr;
    DWORD m_drumPartId = 0;
    std::array<int, 32> m_portVolumeLeft;
    std::array<int, 32> m_portVolumeRight;
    int m_nDrumPan = DEFAULT_DRUM_PAN;
    int m_nDrumVolume = DEFAULT_DRUM_VOLUME;
    std::vector<CPart*> m_parts;
    std::vector<CZAVPage*> m_pages;
    DWORD m_changeCounter = 1;
    int m_nLayoutMode = 1;
    TDefaultTempo m_tempo;
    CString m_strTitle;
    CString m_strComposer;
    BYTE m_scoreFlag = 0;
    TScoreLoadDamage m_loadDamage;
    CString m_strImportError;
    // What the last save or load found, to spare the next save a pass or a growing buffer: a
    // wrong guess costs time, never a byte of the stream.
    struct TLastSave
    {
        bool bIdsFollowedRecords = false;
        std::size_t nBytes = 0;
        std::size_t nRecords = 0;
        std::size_t nObjectIds = 0;
        std::size_t nObjects = 0;
    };
    TLastSave m_lastSave;
};

} // namespace qm
