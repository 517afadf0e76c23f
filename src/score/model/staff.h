// CStaff: one staff row of a part across the whole score ("staf"). It refers to the measure this row
// has in every bar column, in bar order (the bar columns own them), and carries the row's identity:
// names, instrument template, kind (main staff or ossia above or below), grouping flags for
// barlines, brackets and grand staves, the MIDI settings of its four voices and its drum set.
#pragma once

#include "framework/core/afxstr.h"
#include "layout/drumset.h"
#include "score/model/scoreobject.h"
#include "score/model/threaddeferral.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm {

class CClefChunk;
class CDynaSymbolChunk;
class CDurationChunk;
class CEditTransaction;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CMetaEvChunk;
class CInstrumentTemplates;
class CMidiInstrument;
class CMidiTrack;
class IScoreDocument;
class CNoteChunk;
class CVoicesStruct;
class CPasteAssociationsMap;
class CPart;
class CProgressInterface;
class CScore;
class CSystemManager;
class CZAVWriter;
struct TPasteOptions;
class CVerticalEventChunk;

// The MIDI settings of one voice of a staff as its record stores them. The MIDI instrument that
// plays the voice takes them over when the MIDI model binds it.
struct TStaffVoice
{
    // Stored transposition that means "the staff's transposition applies".
    static constexpr int STAFF_TRANSPOSITION = 100;
    // Stored program that means "the program of the staff's instrument template applies".
    static constexpr int TEMPLATE_PROGRAM = 255;

    DWORD port = 0;
    BYTE channel = 0;
    bool bFixedChannel = false;
    int nTransposition = STAFF_TRANSPOSITION;
    BYTE program = TEMPLATE_PROGRAM;
    bool bHasVolume = false;
    BYTE volume = 0;
    bool bHasPan = false;
    BYTE pan = 0;
    bool bMute = false;
    bool bSolo = false;

    bool operator==(const TStaffVoice& other) const;
    bool operator!=(const TStaffVoice& other) const { return !(*this == other); }
};

class CStaff : public CScoreObject
{
public:
    static const DWORD TAG;
    static constexpr int VOICE_COUNT = 4;
    enum Kind { KIND_MAIN = 0, KIND_OSSIA_ABOVE = 1, KIND_OSSIA_BELOW = 2 };
    // Grouping flags: member, group start and group end of each grouping kind.
    enum GroupFlags : DWORD {
        GROUP_BARLINE = 0x1,
        GROUP_BARLINE_START = 0x2,
        GROUP_BARLINE_END = 0x4,
        GROUP_BRACKET = 0x10,
        GROUP_BRACKET_START = 0x20,
        GROUP_BRACKET_END = 0x40,
        GROUP_GRAND_STAFF = 0x100,
        GROUP_GRAND_STAFF_START = 0x200,
        GROUP_GRAND_STAFF_END = 0x400,
        // Every new staff is a barline group of its own.
        DEFAULT_GROUP_FLAGS = 0x7,
    };
    // From these format versions on the record carries the voice blocks, their mute and solo bytes
    // (with volume and pan), the presence bits of volume and pan, and the full drum set.
    static constexpr int VOICES_VERSION = 521;
    static constexpr int VOICE_MIX_VERSION = 527;
    static constexpr int VOICE_PRESENCE_VERSION = 530;
    // Rows of the pending link ids.
    enum LinkRow { ROW_PART = 0, ROW_MEASURES = 1, ROW_SPANNERS = 2, LINK_ROW_COUNT = 3 };

    explicit CStaff(DWORD id);
    // Destroys its spanners (each leaves its measures). The bar columns own the measures and the
    // system manager unlinks them from a staff it deletes, so the staff leaves its measure pointers
    // alone.
    ~CStaff() override;

    // Sets the value on the staff and on every measure and spanner.
    void SetMarked(bool bMarked) override;
    // Marked when any of its measures is or any spanner's own update marks it.
    bool UpdateMarked() override;
    // The same, the caller telling whether any of its measures is marked.
    bool UpdateMarked(bool bMeasureMarked);
    void Read(CZAVReader& reader) override;
    // Stores a measure its rows list in that slot; the bar columns remain what decides the slots
    // (see AfterLoad). A spanner its rows list joins the spanner list unless another staff has
    // taken it. The part places the staff itself.
    void AttachChild(CScoreObject* pObject) override;
    // Takes every slot from the bar columns (creating the measures that are missing), rebuilds and
    // lays out the spanners' segments, then rebuilds the key-signature, clef and dynamics chains
    // (the clef chain not while a CClefChainDeferral lives on this thread). A staff that no part
    // holds does nothing.
    void AfterLoad() override;
    // Every spanner, then the staff.
    void CollectObjects(CScoreObjectList& objects) override;
    // Owned while its system manager holds it.
    bool IsOwned() const override;

    // The "staf" record, then the records of its spanners (only the marked ones when asked). Given
    // a span of columns, the record lists only their measures.
    void Write(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn = 0, int nLastColumn = INT_MAX);
    // The "staf" record alone, as a whole save writes it.
    void WriteRecord(CZAVWriter& writer) const;

    // --- Spanners --------------------------------------------------------------------------------
    const std::vector<CLongChunkData*>& GetSpanners() const { return m_spanners; }
    // A spanner of another staff re-homes itself here (which lists it); otherwise it is listed once.
    // True.
    bool AddSpanner(CLongChunkData* pSpanner);
    // Takes every entry of the spanner out of the list without deleting it.
    void RemoveSpanner(CLongChunkData* pSpanner);
    void RemoveLongChunkData(CLongChunkData* pSpanner) { RemoveSpanner(pSpanner); }
    // Moves a listed spanner to the index (the end when beyond it); nothing for one not listed.
    void MoveSpanner(CLongChunkData* pSpanner, int nIndex);
    bool HoldsSpanner(const CLongChunkData* pSpanner) const;
    // Brings the sorted lookup HoldsSpanner keeps up to date; until the spanners change, HoldsSpanner
    // then only reads, and may be asked from several threads at once.
    void BuildSpannerLookup() const;
    // The spanner with that persistent id, or null.
    CLongChunkData* FindLongChunkData(DWORD id) const;
    // Every spanner rebuilds its segments; then the staff's MIDI track re-renders its queued
    // measures.
    void UpdateLongChunks();
    // Deletes every spanner through its own delete (recorded when the transaction records); then
    // the part re-breaks its lines.
    void DeleteSpanners(CEditTransaction* pTransaction);
    // Deletes every spanner that is no longer valid (a beam binding at most one chunk).
    void DeleteDanglingSpanners(CEditTransaction* pTransaction);
    // Every spanner rebuilds its segments and is deleted when it is no longer complete; then the
    // staff's MIDI track re-renders its queued measures.
    void RebuildSpanners(CEditTransaction* pTransaction);
    // Deletes the spanners with an end before the staff's first vertical event or after its last
    // (every spanner when it has none), walking measure by measure from each end of the staff up to
    // the measure holding such an event. The number of spanners deleted.
    int TrimEnds(CEditTransaction* pTransaction);

    // --- Placement -------------------------------------------------------------------------------
    // Places a new staff: manager, row index and that many empty measure slots.
    void Init(CSystemManager* pManager, int nRowIndex, int nMeasureCount);
    CSystemManager* GetSystemManager() const { return m_pManager; }
    void SetSystemManager(CSystemManager* pManager) { m_pManager = pManager; }
    CPart* GetPart() const;
    CScore* GetScore() const;
    // The score's instrument templates; null without a system manager (or score).
    const CInstrumentTemplates* GetInstrumentTemplates() const;
    // The score document's object-id counter; null without a score.
    DWORD* GetIdCounter() const;
    // Index in the manager's staff list (ossia staves included); the largest int value when the
    // manager does not hold the staff.
    int GetListIndex() const;
    // Index among the main staves; -1 for an ossia staff; the largest int value when not held.
    int GetIndex() const;
    int GetRowIndex() const { return m_nRowIndex; }
    void SetRowIndex(int nIndex) { m_nRowIndex = nIndex; }
    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }
    bool IsOssia() const { return m_nKind != KIND_MAIN; }

    // --- Measure slots ---------------------------------------------------------------------------
    int GetMeasureCount() const { return int(m_measures.size()); }
    // The measure of a bar column index, null outside the slots.
    CMeasure* GetMeasure(int nBar) const;
    // The layout tasks' name for GetMeasure: null for an index outside the measures.
    CMeasure* GetMeasureAt(int nIndex) const { return GetMeasure(nIndex); }
    // Stores the measure at a bar index (growing the slots) and makes this its staff.
    void SetMeasure(int nBar, CMeasure* pMeasure);
    // Inserts a slot at the bar index (clamped) holding the measure, which takes this staff.
    void InsertMeasure(int nBar, CMeasure* pMeasure);
    // Takes the measure out of a slot; unless the slot is kept, the empty slots are then removed.
    CMeasure* RemoveMeasureAt(int nBar, bool bKeepSlot);
    // Empties the slot that holds the measure.
    void ClearMeasureSlot(const CMeasure* pMeasure);
    // Removes the slot at the bar index (the later slots move up) and returns its measure.
    CMeasure* EraseMeasureSlot(int nBar);
    // Exactly n slots (new ones empty).
    void ResizeMeasureSlots(int nCount);
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    // The staff's measure of the id; null when it holds none.
    CMeasure* FindMeasure(DWORD id) const;
    // The measure after (before) the given one on this staff, null at the ends; a null measure gives
    // the first.
    CMeasure* GetNextMeasure(const CMeasure* pMeasure) const;
    CMeasure* GetPrevMeasure(const CMeasure* pMeasure) const;
    // Every slot i becomes the measure that bar column i holds at the staff's row; a column without
    // one gets a new measure (an id from the counter); slots beyond the columns are dropped.
    void FillMissingMeasures();
    // Appends the other staff's measure slots after this staff's; the moved measures take this
    // staff and the other staff's slots become empty. Its spanners move here as well.
    void AppendMeasuresFrom(CStaff& other);

    // --- Structure (staffstructure.cpp) ----------------------------------------------------------
    // Ossia staves: the run of kind-1 staves directly above and of kind-2 staves directly below a
    // main staff, counted outwards from it. An ossia staff has none (-1, null).
    int CountOssiaAbove() const;
    int CountOssiaBelow() const;
    CStaff* GetOssiaAbove(int n) const;
    CStaff* GetOssiaBelow(int n) const;
    // The n-th ossia staff; n one beyond the existing ones creates it next to the outermost, its
    // measures taking parameters 0-2 of the pattern staff's first measure. Null further out.
    CStaff* GetOrCreateOssiaAbove(CEditTransaction* pTransaction, int n, CStaff* pPattern);
    CStaff* GetOrCreateOssiaBelow(CEditTransaction* pTransaction, int n, CStaff* pPattern);
    // An ossia staff shows the measures holding an ossia anchor and hides the others, keeping only
    // their clefs. False when no measure holds an anchor; true at once for a main staff.
    bool UpdateOssiaVisibility(CEditTransaction* pTransaction);
    // One "Delete staff" step: the ossia staves first, then spanners, measures, grouping flags and
    // drum set are recorded so that undo restores them.
    void Delete(CEditTransaction* pTransaction);
    // Empties and hides every measure after deleting the spanners; a main staff clears its ossia
    // staves first.
    void ClearContent(CEditTransaction* pTransaction);
    // Deletes the voice (0-3) from every vertical event of the measures from pFirst up to pLast (to
    // the staff's end when null); events left without voices go too. Nothing when pFirst is not
    // this staff's.
    void DeleteVoiceRange(CEditTransaction* pTransaction, CMeasure* pFirst, CMeasure* pLast, int nVoice);
    // Spanners and the chunks of measure i move to the other staff's measure i.
    void MoveContentTo(CStaff& other);
    // Not undoable: every measure and spanner leaves the grid into the removal list (when given),
    // then the staff itself, which the system manager no longer lists.
    void Detach(CScoreObjectList* pRemoved);
    using CScoreObject::Detach;
    // Detach, but only when every measure is empty. True when it detached.
    bool DetachIfEmpty(CScoreObjectList* pRemoved);
    // What a copy calls dropping an empty staff: DetachIfEmpty.
    bool RemoveIfEmpty(CScoreObjectList* pRemoved) { return DetachIfEmpty(pRemoved); }
    // Pastes this (copied) staff's spanners into the destination staff, each through its own
    // CopyTo, at the destination measure index and shifted by the offset (1/32768 of a bar).
    void PasteCopy(CStaff* pDestination, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
        int nMeasureIndex, int nOffset);
    // A measure for every bar column that has none at this staff's row.
    void CreateMissingMeasuresInColumns(CEditTransaction* pTransaction);
    // The slots sized to the part's bar columns, every empty slot given a new measure.
    void CreateMissingMeasures();

    // --- Walks and queries (staffwalks.cpp) -------------------------------------------------------
    // In bar order across the measures: the next (previous) chunk of the tag (any tag for 0) after
    // (before) the given chunk, from the first (last) measure for null; null at the end or for a
    // chunk of another staff.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* pChunk, DWORD tag) const;
    CMeasureChunk* FindPrevChunk(const CMeasureChunk* pChunk, DWORD tag) const;
    CVerticalEventChunk* FindNextVerticalEvent(const CMeasureChunk* pChunk) const;
    CVerticalEventChunk* FindPrevVerticalEvent(const CMeasureChunk* pChunk) const;
    // The same, skipping grace events.
    CVerticalEventChunk* FindNextMainVerticalEvent(const CMeasureChunk* pChunk) const;
    CVerticalEventChunk* FindPrevMainVerticalEvent(const CMeasureChunk* pChunk) const;
    // The next (previous) stem or rest of the voice (0 to 3).
    CDurationChunk* FindNextVoiceChunk(const CDurationChunk* pChunk, int nVoice) const;
    CDurationChunk* FindPrevVoiceChunk(const CDurationChunk* pChunk, int nVoice) const;
    // The staff after (before) this one in the system manager's list; null at the ends.
    CStaff* GetNextStaff() const;
    CStaff* GetPrevStaff() const;
    // The other staff of a grand staff in the measure's (or chunk's) bar column: the one above for
    // a bass-family start clef, else the one below; null outside a grand staff and when both
    // staves start with clefs of one family.
    static CStaff* GetBracePartner(const CMeasure* pMeasure);
    // The hidden twin of a hairpin or crescendo line on this staff (the source's brace partner),
    // so that both hands play it: the same tags, kind, positions, voice and height over this
    // staff's measures of the source's bar columns, the data and both anchors hidden; recorded
    // when the transaction records. Null when a bar column of the span has no measure here.
    CLongChunkData* MirrorHairpin(CEditTransaction* pTransaction, const CLongChunkData& source);
    // A dynamic of this staff that lies towards the other staff of its braced pair (at or above
    // the middle line without a bass clef, below it with one) gets a hidden twin of the same kind,
    // position and height in the partner's measure of its bar column, unless both staves read the
    // same clef family there. The twin, or null.
    CDynaSymbolChunk* MirrorDynamic(CEditTransaction* pTransaction, const CDynaSymbolChunk& dynamic);
    static CStaff* GetBracePartner(const CMeasureChunk* pChunk);
    CMeasure* GetFirstVisibleMeasure() const;
    // Any measure is shown in its laid-out line.
    bool IsShownInAnyLine() const;
    bool HasVoiceInUse(int nVoice) const;
    // Any measure holds a selected chunk of the tag (any for 0), an event with a selected member of
    // it or a selected key signature.
    bool HasSelection(DWORD tag) const;
    // The smallest vertical position among the chunks of the tag; the largest int when none.
    int GetMinChunkPosition(DWORD tag, bool bSelectedOnly) const;

    // A tuplet of the counts and text over every run of voice 0 (graces left out) whose rhythm code
    // (rhythmcode.h) is the pattern and whose beams meet the condition (0 one whole beam group, 1
    // inside a longer beam, 2 unbeamed, other values any), unless a chunk of it is in a tuplet
    // already; the search goes on after each match. How many were made (scoretuplets.cpp).
    int ApplyTupletPattern(CEditTransaction* pTransaction, const CString& strPattern, int nBeamCondition,
        int nActualCount, int nNormalCount, const CString& strText);

    // --- Beaming the selected stems (staffbeams.cpp) ----------------------------------------------
    // The selected stems and tablature stems shorter than a quarter, of the voice and grace state,
    // join one new beam; no beam is made for fewer than two.
    void BeamSelectedStems(CEditTransaction* pTransaction, int nVoice, bool bGrace);
    // Every selected beamed stem leaves its beam. True when no stem is selected, or when every
    // selected stem was beamed and all on one beam.
    bool UnbeamSelectedStems(CEditTransaction* pTransaction);
    // Every stem whose beam binds fewer than two stems leaves it.
    void UnbeamShortBeams(CEditTransaction* pTransaction);
    // Every selected stem, tablature stem and rest, bar by bar and voice slot by voice slot, runs the
    // operation with the transaction. How many ran it.
    using SelectedStemOperation = std::function<void(CDurationChunk&, CEditTransaction*)>;
    int ApplyToSelectedStems(CEditTransaction* pTransaction, const SelectedStemOperation& operation);
    // In each vertical event holding two or more selected stems, the note heads of every later
    // selected stem of the first one's duration move onto the first one (a head at a place it holds
    // already goes with its stem); the first takes the most dots among them, and the stems left
    // without heads are deleted. Whether any heads were joined.
    bool ChangeSelectedNoteHeads(CEditTransaction* pTransaction);

    // --- Broadcasts (staffbroadcasts.cpp) ----------------------------------------------------------
    // Each applies one operation of every spanner or of every measure in bar order, passing the
    // transaction and values on; the boolean ones tell whether any call did something.
    void LayoutSpanners();
    // On a copy of the list: recreating may replace spanners.
    void RecreateSpanners(CEditTransaction* pTransaction);
    void UnhighlightSpanners();
    void UpdateSpannerMidi();
    // Measure parameters 0, 1 and 2 (top, bottom and line distance, page units) of every measure.
    void ChangeDistancesAll(CEditTransaction* pTransaction, int nTop, int nBottom, int nLine);
    void SetArpeggioProperty(CEditTransaction* pTransaction, int nValue);
    // One "Dynamic symbol properties" step over the dynamics symbols of the kind.
    void SetDynamicSymbolVolume(CEditTransaction* pTransaction, int nVolume, int nKind);
    void SetTempoValue(CEditTransaction* pTransaction, int nValue, int nKind);
    void SetDurationParam(CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests);
    bool RemoveTempoRubato(CEditTransaction* pTransaction);
    bool ResetVelocities(CEditTransaction* pTransaction);
    // Nothing unless 0 < factor < 1.
    bool SmoothTempo(CEditTransaction* pTransaction, double dFactor);
    bool SmoothVelocities(CEditTransaction* pTransaction, double dFactor);
    void ShareGrandStaffPedals();
    // The spanners of one kind take new values: accelerandos (of the kind) their two tempos,
    // crescendos and hairpins (of the kind, 1 or 2 only) their begin and end per mille, slurs their
    // extension percent and switch, trills their value, tuplets of the counts the counts and text.
    void ChangeAccelerandos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeCrescendos(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeHairpins(CEditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeSlurs(CEditTransaction* pTransaction, int nPercent, int nOn);
    void ChangeTrills(CEditTransaction* pTransaction, int nValue);
    void SetTupletTexts(
        CEditTransaction* pTransaction, int nActualCount, int nNormalCount, const CString& strText);
    // Shows or hides the run of tuplets of those counts that begins in the given tuplet's first
    // measure: the tuplet starts are taken in order from that measure on, up to the first measure
    // without one. (The tuplet dialog's SetLikeTuplets.)
    void ShowTuplets(CEditTransaction* pTransaction, int nActualCount, int nNormalCount,
        const CLongChunkData* pTuplet, bool bHidden);
    // Trills snap their ends to the notes of their measures and tuplets stretch over whole beams
    // (directly, never recorded: used when finishing recognised content).
    void RecalcTrillsAndTuplets();
    void ClearSelectedArticulations(CEditTransaction* pTransaction);
    void ToggleSelectedStemParam5(CEditTransaction* pTransaction);
    void ChangeSelectedArticulation(CEditTransaction* pTransaction, int nType, bool bAbove);
    void ShiftSelectedPitch(CEditTransaction* pTransaction, int nSteps, int nStaffShift);
    void SetMatchingNotesParam4(CEditTransaction* pTransaction, const CNoteChunk* pModel, int nValue);
    // The head shape of every note of a selected stem (the note dialog's SetNoteheadOnSelection).
    void SetSelectedNotesParam4(CEditTransaction* pTransaction, int nValue);
    void CheckStemNotes(CEditTransaction* pTransaction);
    void RebuildLineSlots();
    void SwapSelectedVoiceLayers(CEditTransaction* pTransaction);
    // In every measure each chord with a selected voice gives every voice an event of its own
    // (Spread), or each event with a selected voice takes in the selected voices of the events
    // after it while it has room (Merge); then the voices are re-sorted from the first measure on.
    void SpreadSelectedVoices(CEditTransaction* pTransaction);
    // Every selected stem flips (a beamed one through its beam); when any did, the first measure
    // reorders its voices and those of the measures after it. Whether any flipped.
    bool ReverseSelectedStems(CEditTransaction* pTransaction);
    void MergeSelectedEvents(CEditTransaction* pTransaction);
    // From the first measure (the staff's start for null) to the last (its end for null).
    void ClearVoiceInRange(
        CEditTransaction* pTransaction, const CMeasure* pFirst, const CMeasure* pLast, int nVoice);
    void AlignChunkPositions(CEditTransaction* pTransaction, DWORD tag, bool bSelectedOnly, int nValue);
    void RecalcTimes();
    // One entry per measure slot, each the voices summary of that measure's events.
    void FillVoiceSummaries(std::vector<std::vector<std::unique_ptr<CVoicesStruct>>>& summaries) const;
    // Spanner ends before the first vertical event of the staff and after its last one move next to
    // their chords, except those in the list.
    void RepositionEdgeSpannerEnds(CEditTransaction* pTransaction, CScoreObjectList* pExcluded);

    // --- Kinds and properties (staffkinds.cpp) -----------------------------------------------------
    // Each records when the transaction records and acts directly otherwise (also without one).
    // The kind conversions are one "Insert clef" step each. A standard staff has 5 lines; stems and
    // rests go when converting from or to tablature (the staff keeps its height). A given progress
    // takes two steps, the second divided among the measures whose content goes.
    void ConvertToStandard(CEditTransaction* pTransaction, CProgressInterface* pProgress = nullptr);
    // A staff-properties change to a 5-line melody staff: ConvertToStandard.
    void ConvertToMelody(CEditTransaction* pTransaction) { ConvertToStandard(pTransaction); }
    // Keeps the notes, drops the key signatures; nothing for a staff that is percussion already.
    void ConvertToPercussion(CEditTransaction* pTransaction, CProgressInterface* pProgress = nullptr);
    // n strings (at least 2, else nothing); tunings[j], when given, tune string n-1-j. The staff
    // takes the guitar (6 strings) or bass template, its own names go and its voices take the
    // template's program.
    void ConvertToTablature(CEditTransaction* pTransaction, int nStrings, const std::vector<int>* pTunings,
        bool bAlsoFromTablature, CProgressInterface* pProgress = nullptr);
    // The kind a staff-properties change asks for.
    struct TKindChoice
    {
        // 0 five-line, 1 percussion, 2 tablature.
        int nKind = 0;
        // Percussion lines, or tablature strings when no custom tunings are given.
        int nLines = 5;
        int nBottomLineStep = 0;
        // Percussion lines left undrawn; negative leaves them as they are.
        int nHiddenLines = -1;
        std::vector<int> tunings;
        bool bAlsoFromTablature = true;
    };
    // Converts to the kind; a percussion staff's lines are set in the bars from first to last. The
    // line distance follows a change to or from tablature in every bar.
    void ApplyKindChoice(
        CEditTransaction* pTransaction, const TKindChoice& choice, int nFirstBar, int nLastBar);
    // The layout tasks' names for SetMeasureValues456Range and SetLineDistanceRange.
    void SetLines(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, int nLines,
        int nBottomLineStep, int nHiddenLines)
    {
        SetMeasureValues456Range(pTransaction, nFirstBar, nLastBar, nLines, nBottomLineStep, nHiddenLines);
    }
    void SetLineSpacing(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, int nSpacing)
    {
        SetLineDistanceRange(pTransaction, nSpacing, nFirstBar, nLastBar);
    }
    // Every clef goes (with bForce also those a plain delete keeps); one clef of the kind the first
    // visible measure starts with (treble without one) opens the first measure.
    void ResetClefs(CEditTransaction* pTransaction, bool bForce);
    // Every key signature goes; the first measure gets the first visible measure's key (no
    // accidentals, kind 128 without one), its courtesy flag set.
    void ResetKeySignatures(CEditTransaction* pTransaction);
    // A key change to the key already in force goes.
    void MergeEqualKeySignatures(CEditTransaction* pTransaction);
    // For a staff whose first measures are hidden: the first visible measure's opening clef and the
    // key signatures up to it move into the first measure.
    void MoveOpeningSymbolsToFirstMeasure(CEditTransaction* pTransaction);
    // Clefs that repeat the clef in force go; the chain is rebuilt once at the end.
    void RemoveRedundantClefs(CEditTransaction* pTransaction);

    // A name (abbreviation) equal to the template's is stored empty.
    void ChangeNames(CEditTransaction* pTransaction, const CString& strName, const CString& strAbbreviation);
    void SetInstrumentTemplate(CEditTransaction* pTransaction, int nIndex);
    // Keeps the staff's track-name meta event (the first "meta" chunk of type 3 in bar order) equal
    // to its name: an ossia staff loses it; otherwise its text follows the name, or one is made at
    // the start of the first measure. Recorded when the transaction records.
    void SyncTrackName(CEditTransaction* pTransaction);
    // The staff's track-name meta event: the first "meta" chunk of type 3 in bar order, or null.
    CMetaEvChunk* FindTrackNameChunk() const;
    // Sets the index only inside the score's templates; returns their number (0 without a score).
    int SetInstrumentTemplateIndex(int nIndex);
    // The staff template operation's setter: an index outside the templates keeps the old one.
    void SetTemplateIndex(int nIndex) { SetInstrumentTemplateIndex(nIndex); }
    void SetGroupFlags(CEditTransaction* pTransaction, DWORD flags);
    // The bracketing word as the bracketing commands set it: SetGroupFlags under their name.
    void SetBracketing(CEditTransaction* pTransaction, DWORD flags) { SetGroupFlags(pTransaction, flags); }
    // What the recorded staff changes apply, and the edits apply directly when nothing records:
    // the grouping (the pedals follow a new one), the own name and abbreviation, the template
    // index (taken only inside the score's templates). True.
    bool SetBracketingDirect(DWORD flags);
    bool SetNamesDirect(const CString& strName, const CString& strAbbreviation);
    bool SetTemplateDirect(int nIndex);
    // Staff by staff from the top, of each grouping kind: a member whose neighbour above is no
    // member (or ends its group) gets the start bit, one whose neighbour below is no member (or
    // starts a group) gets the end bit.
    static void NormalizeGroupFlags(std::vector<DWORD>& flags);
    // Joins the staff at the index, of one grouping kind (member, start and end bits), to the group
    // of its neighbour below (above with bFromAbove). A neighbour of no such group takes the staff's
    // bits of that kind away; a main staff otherwise becomes a member and takes over the group's
    // start (end) from that neighbour; an ossia staff only becomes a member, unless the neighbour
    // starts (ends) the group, when it stays out of it, or forms one alone of the barline kind.
    static void JoinGroupFlags(std::vector<DWORD>& flags, int nIndex, bool bOssia, bool bFromAbove,
        DWORD member, DWORD start, DWORD end);
    // Whether the other staff belongs to the grand staff group of this one.
    bool IsInGrandStaffWith(const CStaff* pOther) const;
    // One "Change Drum Set" step.
    void ChangeDrumSet(CEditTransaction* pTransaction, const CDrumSet& drumSet);
    // The staff-properties name for ChangeDrumSet.
    void SetDrumSet(CEditTransaction* pTransaction, const CDrumSet& drumSet)
    {
        ChangeDrumSet(pTransaction, drumSet);
    }
    // Every measure recomputes the times of its vertical events (after a new percussion map).
    void RecalcMeasureTimes();
    // Whether an ossia spanner is left on the staff: an ossia staff without one goes.
    bool HasOssiaSpanners() const;
    // Without undo.
    void SetVoiceProgram(int nVoice, int nProgram);
    // Recorded; the template's own program is stored as 255 (follow the template).
    void ChangeVoiceInstrument(CEditTransaction* pTransaction, int nVoice, int nProgram);
    // One "Change controller value" step: a pan controller (10) of the value (0-127) as a 14-bit
    // value for each voice at the start of the first measure.
    void SetVoicesPan(CEditTransaction* pTransaction, int nValue);

    // Measure parameters: space above, space below and line distance of every measure; the line
    // distance of a bar range (clamped to the staff); line count, bottom line step and, unless
    // negative, hidden-line mask of a bar range (clamped to the staff).
    void SetMeasureLayout(
        CEditTransaction* pTransaction, int nSpaceAbove, int nSpaceBelow, int nLineDistance);
    void SetLineDistanceRange(CEditTransaction* pTransaction, int nValue, int nFirstBar, int nLastBar);
    void SetMeasureValues456Range(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, int nLineCount,
        int nBottomLineStep, int nHiddenLines);
    // Without undo, on every measure.
    void SetAllValue0(int nValue);
    void SetAllValue1(int nValue);
    void SetAllValue2(int nValue);
    // The hidden measures before the first visible one take its space and line distance (unless its
    // line distance is -1).
    void CopyFirstVisibleLayout(CEditTransaction* pTransaction);
    // Readies a staff whose measures are about to be shown: the hidden measures before its first
    // visible one take that one's layout, in a nesting level of its own.
    void PrepareShow(CEditTransaction* pTransaction);
    void ShowAllMeasures(CEditTransaction* pTransaction);
    void HideAllMeasures(CEditTransaction* pTransaction);
    // Hides every measure of the staff and of its ossia staves in the whole part.
    void HideInPart(CEditTransaction* pTransaction);
    // Shows the hidden measures of the bar range, each given a whole rest when asked.
    void ShowMeasureRange(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, bool bWithRest);
    // The staff-properties "Show Staff": the hidden measures of the range are shown, no rest added.
    void ShowMeasures(CEditTransaction* pTransaction, int nFirstBar, int nLastBar)
    {
        ShowMeasureRange(pTransaction, nFirstBar, nLastBar, false);
    }

    // Copies the staff into a staff of another part from the first bar index on: measures (target
    // columns made where missing, one progress step each), time signatures, barlines, the spanners
    // (given the first bar index and the offset), voice settings and, unless only the properties are
    // asked for, grouping, template and names. Nothing without a target.
    void CopyInto(CStaff* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
        const TPasteOptions* pOptions, CProgressInterface* pProgress, int nFirstBar, int nSpannerOffset,
        bool bPropertiesOnly);

    // --- Identity --------------------------------------------------------------------------------
    // "Ossia (top)" / "Ossia (bottom)" for an ossia staff; else the own name, else the instrument
    // template's long name (empty without a score).
    CString GetName() const;
    // Empty for an ossia staff; else the own abbreviation, else the template's.
    CString GetShortName() const;
    const CString& GetOwnName() const { return m_strName; }
    const CString& GetOwnShortName() const { return m_strShortName; }
    void SetName(const CString& strName) { m_strName = strName; }
    void SetShortName(const CString& strName) { m_strShortName = strName; }
    int GetInstrumentTemplate() const { return m_nTemplate; }
    void SetInstrumentTemplate(int nIndex) { m_nTemplate = nIndex; }
    DWORD GetGroupFlags() const { return m_groupFlags; }
    // Without undo (the recorded change is COpStaffBracketing).
    void SetGroupFlags(DWORD flags) { m_groupFlags = flags; }

    const TStaffVoice& GetVoice(int nVoice) const;
    // Whether the voice plays its instrument template's program, having none of its own.
    bool UsesTemplateProgram(int nVoice) const
    {
        return GetVoice(nVoice).program == TStaffVoice::TEMPLATE_PROGRAM;
    }
    // The voice-instrument operation asks it by this name.
    bool HasDefaultVoiceInstrument(int nVoice) const { return UsesTemplateProgram(nVoice); }
    // A voice instrument of a document's list that already plays the voice takes the changed
    // settings over.
    void SetVoice(int nVoice, const TStaffVoice& voice);
    // The voice as it is saved: the settings of its instrument in a document's list (the mixer and
    // MIDI edits change those), else the stored ones.
    TStaffVoice GetLiveVoice(int nVoice) const;
    // The program the voice's instrument plays (made on first use, as GetMidiInstrument); -1
    // for a slot outside 0-3.
    int GetProgram(int nVoice) const;
    // The MIDI instrument that plays a voice slot (0-3); null for any other slot. A staff whose
    // first measure begins with a percussion clef answers every slot with the drum instrument of
    // the document's instrument list (null without one). Otherwise a missing voice instrument is
    // made on first use - in the given document's instrument list, else in the list of the
    // score's document, else free-standing and owned by the staff - with the voice's port,
    // channel, volume, pan, mute and solo, and bound to (this staff, slot). Making one is no edit:
    // the staff's record does not change.
    CMidiInstrument* GetMidiInstrument(int nVoice, IScoreDocument* pDocument = nullptr) const;
    // The track that mirrors the staff in the document's MIDI data; null when there is none.
    CMidiTrack* GetMidiTrack() const;
    // The instrument bound to the slot as it stands, null when none: for the binding's own
    // bookkeeping (an instrument leaving, an import replacing it); everything else asks
    // GetMidiInstrument.
    CMidiInstrument* PeekVoiceInstrument(int nVoice) const;
    // Setting a different, non-null instrument binds it to (this staff, slot); a replaced
    // instrument the staff made for itself is deleted. Staff and instrument unbind each other when
    // either is destroyed.
    void SetVoiceInstrument(CMidiInstrument* pInstrument, int nVoice);
    const CDrumSet& GetDrumSet() const { return m_drumSet; }
    CDrumSet& GetDrumSet() { return m_drumSet; }
    // The MIDI key the drum set plays for a note position on a staff of nLines lines.
    void SetDrumKey(int nLines, int nPosition, BYTE key) { m_drumSet.SetDrumKey(nLines, nPosition, key); }

    // The first measure begins with a percussion (tablature) clef.
    bool IsPercussion() const;
    bool IsTablature() const;

    // --- Chains ----------------------------------------------------------------------------------
    // While false the clef chain is not rebuilt (around batch changes of many measures).
    bool IsChainEnabled() const { return m_bChain; }
    void EnableChain(bool bEnable) { m_bChain = bEnable; }
    // Every measure drops its clefs, then the chain is walked again (ReChainClefs).
    void RelinkClefs();
    // Walks the measures in bar order, each taking the previous one's end clef as its start clef
    // (its own clef at the bar's start wins), without dropping the clefs first.
    void ReChainClefs();
    // Every vertical event learns the dynamic marking ("dyns") in force at its place, carried across
    // the measures in bar order; the MIDI measures are queued for re-rendering.
    void RelinkDynamics();
    // Every measure after the one where a key signature is written uses it, up to the next one;
    // then, when asked, every measure re-applies its context (RelinkClefs does that as well).
    void RelinkKeySignatures(bool bApplyContext = true);
    // Both chains, the context applied once.
    void RelinkChains();
    // A load that relinks the chains of every staff it keeps once all its objects are complete
    // and the incomplete ones dropped (CSystemManager::RelinkAllStaves) holds one of these around
    // the completion: a staff's AfterLoad then links only its key signatures, and the clefs,
    // clef contexts and accidentals are derived once, by that later pass.
    class CClefChainDeferral : public CThreadDeferral<CClefChainDeferral>
    {
    };
    // Held while a whole score's loaded objects are completed: every staff kept is among them and
    // rebuilds its spanners in its AfterLoad, so a beam need not sort its stems before.
    class CWholeScoreCompletion : public CThreadDeferral<CWholeScoreCompletion>
    {
    };
    // Held by a load that breaks the score into pages as soon as it is read: the breaking lays out
    // every staff's spanners at the bars' final widths, so a staff's AfterLoad leaves that to it.
    class CSpannerLayoutDeferral : public CThreadDeferral<CSpannerLayoutDeferral>
    {
    };

    // --- Pending ids for the importer of the old file layout --------------------------------------
    void ResetPendingIds();
    void SetPendingPartId(DWORD id);
    void AddPendingMeasureId(DWORD id);
    void AddPendingSpannerId(DWORD id);

private:
    // DeleteSpanners without the re-break, for callers that re-break once themselves.
    void DeleteSpannerList(CEditTransaction* pTransaction);
    // The MIDI track, when the staff has one, renders the measures queued for it now.
    void FlushMidiTrack() const;
    void WriteRecord(CZAVWriter& writer, const std::vector<CLongChunkData*>& spanners, int nFirstColumn,
        int nLastColumn) const;
    const CClefChunk* GetFirstClef() const;
    // The bound voice instrument of a document's list, null when there is none or the staff plays
    // drums.
    CMidiInstrument* LiveVoiceInstrument(int nVoice) const;

    bool m_bChain = true;
    CSystemManager* m_pManager = nullptr;
    int m_nRowIndex = 0;
    std::vector<CMeasure*> m_measures;
    int m_nKind = KIND_MAIN;
    int m_nTemplate = 0;
    CString m_strName;
    CString m_strShortName;
    DWORD m_groupFlags = DEFAULT_GROUP_FLAGS;
    std::array<TStaffVoice, VOICE_COUNT> m_voices;
    // Made on first use by GetMidiInstrument; the owned bits mark the free-standing ones the
    // staff deletes.
    mutable std::array<CMidiInstrument*, VOICE_COUNT> m_voiceInstruments {};
    mutable unsigned m_ownedVoiceInstruments = 0;
    CDrumSet m_drumSet;
    CLinkPositionIndex m_measurePositions;
    std::vector<CLongChunkData*> m_spanners;
    // HoldsSpanner's lookup on a staff of many spanners, kept in step while valid: linking and
    // owner checks on a staff of thousands of spanners would otherwise be quadratic. The first
    // m_nSortedSpanners entries are sorted by address; spanners appended since follow unsorted and
    // are merged in once there are more than a short search's worth.
    mutable std::vector<const CLongChunkData*> m_spannerLookup;
    mutable std::size_t m_nSortedSpanners = 0;
    mutable bool m_bSpannerLookupValid = false;
    // FindLongChunkData's map on a staff of many spanners: each id to the first spanner listed
    // with it. Kept in step with the list while valid, it is made again once any object's id has
    // changed; with an id listed twice, a removal or a move makes it again too.
    mutable std::unordered_map<DWORD, CLongChunkData*> m_spannerIds;
    mutable std::uint64_t m_nSpannerIdsGeneration = 0;
    mutable bool m_bSpannerIdsValid = false;
    mutable bool m_bSpannerIdsRepeat = false;
    void AppendSpannerToList(CLongChunkData* pSpanner);
    void ForgetSpannerLookup();
};

} // namespace qm
