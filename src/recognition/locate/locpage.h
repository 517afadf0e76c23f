// The location set of a page: it collects every symbol located on a page. Embedded in the page
// context, it reaches the run-length image and, through two indirections, the page's current
// staff-parameter table. It owns the page's located staves (up to 64, made on first use and all
// destroyed when it is reset for the next page), the two stem finders, one location manager per
// symbol kind and the octave-line finder, answers the short page queries the detectors ask
// hundreds of times per page and runs the page-wide location passes.
#pragma once

#include "recognition/detect/fingeringfinder.h"
#include "recognition/detect/locarpeggioset.h"
#include "recognition/detect/locatedobject.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/detect/verticalbarfinder.h"
#include "recognition/locate/digitcandidate.h"
#include "recognition/locate/dynamicsymbols.h"
#include "recognition/locate/locmgr.h"
#include "recognition/locate/locmgrbarline.h"
#include "recognition/locate/locmgrbeam.h"
#include "recognition/locate/locmgrfingering.h"
#include "recognition/locate/locmgrgracenotes.h"
#include "recognition/locate/locmgrkeysign.h"
#include "recognition/locate/locmgrkinds.h"
#include "recognition/locate/locmgrrest.h"
#include "recognition/locate/locmgrtimesign.h"
#include "recognition/locate/octavefinder.h"
#include "recognition/locate/pedalsymbols.h"

#include "framework/core/shortrect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CCurveDetector;
class CImage;
class CLocStave;
class CLocStem;
class CPageScoreBuilder;
class CProgressInterface;
class CRecogPage;
class CRleImage;
class CTextOcr;
struct TBilevelBitmapInfo;
struct TImage;
struct TLocStaveParams;
struct TOcrSymbol;
struct TStaffParamTable;
struct TStaffTrace;
namespace prodigy {
class Prodigy;
}

class TLocStemlessNotes;

// A candidate shape no earlier pass explained, with the stave it belongs to.
struct TLeftoverCandidate
{
    CRect rect;
    int nStave = -1;
};

// What the leftover-candidate pass looks for.
enum ELeftoverOptions : int {
    LEFTOVER_RESTS = 4,
    LEFTOVER_NOTES = 8,
    LEFTOVER_FINGERINGS = 0x10, // the page text is read (setting 515)
};

class CLocPage
{
public:
    static constexpr int kMaxStaves = 64;
    static constexpr int kDynamics = 13;
    // Located rests claim a candidate they cover for half its area.
    static constexpr int kRestClaimPerMille = 500;

    CLocPage(CRleImage* pRle, TStaffParamTable* const* ppStaffParams, CRecogPage* pOwner);
    ~CLocPage();
    CLocPage(const CLocPage&) = delete;
    CLocPage& operator=(const CLocPage&) = delete;

    CRecogPage* GetOwner() const { return m_pOwner; }
    CRleImage* GetRleImage() const { return m_pRle; }
    // The page's current staff-parameter table, whichever block holds it; null when none.
    TStaffParamTable* GetStaffParams() const { return m_ppStaffParams ? *m_ppStaffParams : nullptr; }
    // The page's nets while a page is recognised; null otherwise.
    prodigy::Prodigy* GetNets() const { return m_pNets; }
    void SetNets(prodigy::Prodigy* pNets) { m_pNets = pNets; }
    // The page's text engine, made on first use and released with the page context's ReleaseOcr;
    // null without an owner or when none can be made.
    CTextOcr* GetTextOcr();
    // The digits the tuplet readers may take, in order: the candidates handed over, then the
    // fingering digits the fingering finder has found.
    std::vector<TDigitCandidate> GetDigitCandidates() const;
    // Set when the page's stems are thin: a head slot that fails is tried again further out.
    // Cleared with every reset, so no page inherits it from an earlier page of the worker.
    bool IsThinStemPage() const { return m_bThinStems; }
    void SetThinStemPage(bool bThin) { m_bThinStems = bThin; }
    // The page's curve detector (slurs, ties, hairpins, endings and tuplets).
    CCurveDetector& GetCurveDetector() { return *m_pCurveDetector; }
    // The page score builder the located symbols are handed to; null when none.
    CPageScoreBuilder* GetScoreBuilder() const { return m_pBuilder; }
    void SetScoreBuilder(CPageScoreBuilder* pBuilder) { m_pBuilder = pBuilder; }

    // ---- Staves ----
    int GetPageWidth() const;
    int GetPageHeight() const;
    // The index of the first empty stave slot (0 to 64).
    int GetStaveCount() const;
    // Stave n (0 .. 63), made on first use: CLocExc_BadNumStave outside the range,
    // CLocExc_NoMemory when it cannot be made.
    CLocStave* GetOrCreateStave(int n);
    // Stave n or null when not made; CLocExc_BadNumStave outside 0 .. 63.
    CLocStave* GetStave(int n) const;
    // Stem k of stave n; both must exist (CLocExc_BadNumStave, CLocExc_BadNumStem otherwise).
    CLocStem* GetStaveStem(int n, int k) const;
    // The beam pair of stave index n: CLocExc_BadNumStave outside 0 .. 63.
    std::int32_t* GetStaveBeamPair(int n);
    // The created stave whose parameters these are; null when none.
    CLocStave* FindStaveByParams(const TLocStaveParams* pParams) const;
    // The stave whose middle at its first sample is nearest to the rectangle's vertical centre
    // (the lower one on a tie); null, leaving *pIndex alone, without staves.
    CLocStave* FindNearestStave(const CRect& rect, int* pIndex = nullptr);
    CLocStave* GetNearestStave(const CRect& rect, int* pIndex = nullptr) const;
    // The created staves whose band the rectangle crosses, in index order (at most 64).
    int FindStavesAtRect(const TRectXYWH& rect, int* pIndices) const;
    // The row halfway between stave n and stave n + 1 at column x; the last row of the page for
    // the last stave.
    int GetGapMiddleY(int n, int x) const;
    // The rectangle meets (edges included) the bounding box of a beam at least nMinWidth wide (0:
    // any); the rectangle becomes that box.
    bool IsInBeamBox(CRect& rect, int nMinWidth) const;
    // The rectangle lies on the band of a beam at least nMinLength long (0: any), measured with
    // the beam's own stave, or its main stave when it cannot be told.
    bool IsOnBeam(const CRect& rect, int nMinLength) const;
    // Deletes the staves and sets every beam pair to (1, 1).
    void ClearStaves();

    // ---- Rectangles and the page ----
    void ClipRect(TRectXYWH& rect) const;
    void ClipCRect(CRect& rect) const;
    void ClipToPage(CRect& rect) const { ClipCRect(rect); }
    bool IsRectInPage(const TRectXYWH& rect) const;

    // ---- Located symbols ----
    // Whether a located clef, key or time signature of stave n shares a column with [nLeft, nRight).
    bool HeaderSharesColumns(int n, int nLeft, int nRight) const;
    bool OverlapsText(const CRect& rect) const { return m_octaveFinder.Overlaps(rect); }
    // The first beam (at least nMinWidth wide when positive) whose end points span a rectangle
    // meeting the rectangle: true, the rectangle becoming the beam's.
    bool FindBeamAtRect(CRect& rect, int nMinWidth) const;
    bool OverlapsOcrWord(const TRectXYWH& rect);
    // The net symbol sorter's question: whether a candidate lies on recognised text.
    bool IsOnText(const TRectXYWH& rect) { return OverlapsOcrWord(rect); }
    // Snap a rectangle to a located clef, time signature or guitar item meeting it.
    bool SnapToClef(CRect& rect) const { return SnapTo(m_mgrClef, rect); }
    bool SnapToTimeSign(CRect& rect) const { return SnapTo(m_mgrTimeSign, rect); }
    bool SnapToGuitarItem(CRect& rect) const;
    bool OverlapsLongPedal(const CRect& rect) const;
    // A located time signature meeting the rectangle: true, the rectangle becoming its box.
    bool FindTimeSignatureAt(CRect& rect) const;
    bool OverlapsPedalOrDynamic(const CRect& rect) const;
    // Some beam whose end points lie at least nMinHeight rows apart, both rows counted (any
    // height when below 1), meets the rectangle, tested against the beam's own stave.
    bool OverlapsBeam(const CRect& rect, int nMinHeight) const;
    // The stave whose area holds the beam, else the stave holding most of its stems; -1 when
    // neither can be told.
    int BeamStave(const TLocBeam& beam) const;
    // A stem of a created stave claims the candidate, or located rests cover half of it.
    bool IsInStemOrRest(const CRect& candidate) const;
    // An articulation mark of a stem of any stave, or a located rest, meets the rectangle.
    bool HitsArticulationOrRest(const CRect& rect) const;
    // The box of the first pedal or dynamics mark meeting the rectangle: true when there is one.
    bool FindPedalOrDynamic(const CRect& rect, CRect& box) const;

    // ---- Page passes ----
    // A five-line staff the first pass missed inside the rectangle (16-bit edges): added to the
    // staff table after its last staff (bInsert false) or at nInsertAt. 1 when a staff was added,
    // with its right edge in nRightX.
    int FindLateStaff(TShortRect rect, int nSpacing, std::int16_t* pProfile, int nInsertAt, int& nRightX,
        TStaffParamTable& table, bool bInsert);
    // Hands every kind of located symbol to the builder in the fixed order.
    void TransferToScore(CPageScoreBuilder& builder, int nCursor);
    void TransferStems(CPageScoreBuilder& builder, int nCursor);
    // The beams at the free end of a stem the beam tracing left unbeamed: bands of a beam's
    // thickness (relative to the staff space) stacked from the stem's end and running on beside it
    // for a staff space or more, on either side. They count as the stem's flags.
    int CountLooseBeams(const CLocStem& stem, const TLocStaveParams& params) const;
    // Whether stem k of stave n is an accidental's upright stroke read with its bowl or box as a
    // half note (a flat, a natural, a sharp): a lone stem, no flag or beam, whose heads are all
    // hollow and either each lie just left of another stem's head near its row, or are all
    // narrower (by more than a pixel) or far wider than nFilledWidth, the width of the stave's
    // filled heads (a ledger line widens a head, so more room is left above). A sharp's or
    // natural's upright read with its crossing bars as one filled head counts too: a stem two and a
    // half to three and a third spaces tall whose single head is narrower than nFilledWidth and lies
    // just left of another stem's head. Such a stem is not transferred.
    bool IsAccidentalStem(int n, int k, int nFilledWidth, int nStemWidth = 0) const;
    // The median width of the filled heads on stave n's stems; the stave's running mean where it
    // has too few of them.
    int FilledHeadWidth(int n) const;
    // The median width of the stave's stems with filled heads; 0 with too few to trust.
    int FilledStemWidth(int n) const;
    // The text location pass: the octave finder looks for the octave lines and their texts above
    // and below the first nStaves staves.
    void LocateText(int nStaves, CProgressInterface* pProgress = nullptr);

    // ---- Staff detectors ----
    // The detectors of stave n over three regions (above the staff, the staff band, below it):
    // the stem finders.
    int RunStaffDetectors(int n, const TStaffTrace* pAbove, const TStaffTrace& trace,
        const TStaffTrace* pBelow, const CRect (&regions)[CVerticalBarFinder::kRegions]);
    // Both stem finders on stave n: the narrow one with its default width limit, the wide one two
    // pixels wider. Their lists grow with every call for the same stave and start anew with
    // another stave. The wide finder's answer.
    int FindVerticalBars(int n, const TStaffTrace* pAbove, const TStaffTrace& trace,
        const TStaffTrace* pBelow, const CRect (&regions)[CVerticalBarFinder::kRegions]);
    // The three regions of a window around the staff: above its top line, the staff band and
    // below its bottom line, over the window's columns and clipped to the page.
    void SplitStaffWindow(const TStaffTrace& trace, const TShortRect& window,
        CRect (&regions)[CVerticalBarFinder::kRegions]) const;
    // Segno and coda signs left of a measure window of stave n. nLimitX (in/out) is the last
    // column already searched; 0 when there is nothing to search.
    int FindJumpSigns(const TStaffTrace& trace, const TShortRect& window, int& nLimitX, int n);
    // One candidate segment (right and bottom exclusive): true when it was classified.
    bool TryJumpSign(TShortRect segment, const TStaffTrace& trace, int& nLimitX, int n);
    // The jump-sign classifier (ink a set bit) answering 'C', 'S' or '0'; the linear glyph
    // model when none is set.
    void SetJumpSignClassifier(std::function<char(const CImage&)> classify)
    {
        m_jumpClassifier = std::move(classify);
    }
    // Every stem of every created stave is finished; the stems it rejects go.
    void RunStaveFinishers();
    // The stems of the page settled: stems without heads go and the copies of shared stems are
    // chosen, a stem with heads that two neighbouring staves hold stays on one, double stems are
    // split, the flags of the minority flag kind are cleared, and then the pairs inside a stave,
    // the stems across staves and the stems left without heads are settled.
    void ResolveStems();
    // Every stem that stands for two gives its lower part to a new record right after it; the
    // beams at that lower end follow the new record.
    void SplitDoubleStems();
    // Inserts the record right after stem k of stave n (the stave made when missing) and tells
    // the beam manager: the beams of the later stems follow them, and a beam at the lower end of
    // stem k follows the new record, which holds that end when a stem is split in two.
    // CLocExc_BadNumStave, CLocExc_BadNumStem or CLocExc_NoEmptyStem leave the beams alone.
    void InsertStem(int n, int k, const CLocStem& record);

    // ---- Location passes ----
    // Removes stem k of stave n, telling the beam manager first: CLocExc_BadNumStave when the
    // stave was never made.
    void RemoveStem(int n, int k);
    // The median line-profile value of the stave's lines, sampled a line space at a time; 0
    // when no sample box lies inside the page. pProfile (optional) receives the last box's rows.
    int MeasureLineProfile(int n, const TStaffTrace& trace, std::int16_t* pProfile = nullptr) const;
    // Sets stave n (made when needed) up over its trace with the two head-width seeds and the
    // line-profile value.
    void SetupStaveTrace(int n, const TStaffTrace& trace, const TBilevelBitmapInfo* pPage, int nFilledSeed,
        int nHollowSeed, int nLineProfile);
    // Stave n takes the two stem finders' bars (each list first rid of bars inside a neighbour):
    // the narrow finder's as stems, the wide one's as stem candidates, with the stave's work
    // buffers. A located-record failure ends the pass for that stave only.
    void TakeStemCandidates(int n, std::int16_t** ppBuffers);
    // The stave-wide passes, each over the created staves.
    void MeasureStemWidths();
    void AnalyseStemNotes();
    void CheckStaffLines();
    void CleanStaveRects();
    void ReanalyseStemNotes();
    // Sets the thin-stem flag unless at least one stave holds stems and thick stems outnumber
    // the thin ones more than two to one.
    void UpdateThinStemFlag();
    // Every stem is asked (through a copy) whether a grace note stands left of it; then the grace
    // notes take the note heads they lie on away from the stems, and a stem left without heads
    // goes.
    void FindGraceNotes();
    void RemoveGraceNoteHeads();
    // The rectangles of the located symbols hidden from the page before the marks are searched,
    // manager by manager; a plain list, which BuildSymbolMask draws in one go.
    std::vector<CRect> CollectMaskRects() const;
    // Hides the stems and the located symbols from the page bitmap (staff lines kept), keeping
    // the untouched bitmap as the snapshot, and rebuilds the run-length image; stems still in
    // conflict are then settled and their accidentals hidden too. *ppOut (optional, freed with
    // std::free) is replaced by a copy of the masked bitmap before the lines are put back. False,
    // the page untouched, when the mask cannot be prepared.
    bool BuildSymbolMask(TImage* pImage, const TStaffParamTable& table, BITMAPINFOHEADER** ppOut = nullptr);
    // Every stem of every stave erased through the eraser: whole (mode 0) or its accidentals only
    // (mode 1).
    void MaskStems(int nMode);
    // Swaps the page bitmap and the snapshot: the untouched page comes back, the masked one is
    // kept for the next swap.
    void StoreMaskImage();
    bool IsMaskShown() const { return m_bMaskShown; }
    // Pairs of stems of a stave whose outer boxes meet.
    int CountStemConflicts() const;
    // The leftover-candidate pass over the candidates of valid staves: rests by shape and then,
    // for the rest, by the rest net into the rest manager; fingering digits; stemless heads
    // traced into the collector, then whole notes among what is left. The candidates taken leave
    // the list. ppWork: the tracing's work buffers; pPageImage: the page image holder.
    void RunLeftoverCandidates(std::vector<TLeftoverCandidate>& candidates, int nOptions,
        std::int16_t** ppWork = nullptr, void* pPageImage = nullptr, TLocStemlessNotes* pCollector = nullptr);
    // The digits the tracing located become fingerings (unless setting 8391 suppresses them),
    // except those an accepted tuplet's number covers; a tuplet over a beam waits for the next step.
    void CollectFingerings();
    // A tuplet over a beam whose notes carry two or more fingerings is dropped; fingerings an
    // accepted tuplet still covers go; then the fingerings are checked as a whole.
    void SeparateFingeringsFromTuplets();
    // A rest an accepted tuplet reads as its number was the number (a slanted 3 or 5 passes for a
    // quarter rest): it goes.
    void DropRestsUnderTupletNumbers();
    // The stave and stem of the note head whose centre lies nearest the rectangle's (the first on
    // equal distances); false when the page holds no head.
    bool FindNearestHeadStem(const CRect& rect, int& nStave, int& nStem);
    // Dynamics that are letters of a word read on the page are removed, longer marks first.
    void SuppressDynamicsInWords(CTextOcr* pOcr);
    void SuppressDynamicsInWords(const std::vector<TOcrSymbol>& words);

    // ---- The symbol pipeline's passes, each running the location passes of its stage ----
    // Stave set-up of one staff: the line-profile value its trace set-up takes.
    int SetupStave(int n, const TStaffTrace& trace) const;
    // Stave n (made when needed) set up over its trace with the two head-width seeds and the
    // line-profile value; a stave the set cannot take is left out of the later passes.
    void SetStaveParams(int n, const TStaffTrace& trace, const TBilevelBitmapInfo* pPage, int nFilledSeed,
        int nHollowSeed, int nLineProfile);
    // Stave n takes the stem finders' bars.
    void LocateStaveStems(int n, std::int16_t** ppBuffers);
    // Every stave traced: the stems' widths measured.
    void FinishStaves();
    // The stems checked across staves: one reaching into a neighbouring stave is shared with it.
    void CheckStems();
    // Stave s loses its stems left of pFirstMeasureX[s], where its music starts.
    void DropStartAreaStems(const int* pFirstMeasureX, int nCount);
    // The stave-wide passes: the stems' note heads, the staff lines, the slot rectangles; after
    // the stem mode is decided, the stems' note heads again.
    void RunStavePassA();
    void RunStavePassB();
    void RunStavePassC();
    void DecideStemMode();
    void RunStavePassD();
    // The marks of the page: the dynamics, then, with the located symbols and stems hidden in
    // pMask (a copy of the page, freed and set to null when it cannot be masked; null: no mask),
    // the free-symbol locator and the stem mark checks; its leftover candidates into *pLeftovers.
    // report, where given, hears each step by name.
    void RunSymbolPassA(const TBilevelBitmapInfo* pBitmap, TImage*& pMask, const TStaffParamTable& table,
        std::vector<TRectXYWH>* pLeftovers, const std::function<void(const char*)>& report = {});
    // The arpeggios pass A found leave the barline manager's groups.
    void RunSymbolPassB();
    // The curve detector over the page's staves (bTuplets: tuplets are read).
    void RunArcDetector(const TStaffParamTable& table, bool bTuplets);
    // The located digits become fingerings, kept apart from the tuplets' numbers.
    void PlaceFingerings();
    // The page text's words settle the dynamics that are letters of them.
    void PlaceText(CTextOcr* pOcr);
    // Empties the set for the next page and lets go of the page's nets and score builder.
    void Clear();

    // ---- Stem consistency ----
    // A stem reaching past the middle of the gap to the stave above, or 30 % into the gap to the
    // stave below, is copied into that stave; both copies are marked shared.
    void ShareCrossStaffStems();
    // Stem of stave i reaching into stave n above it (k below it).
    bool IsStemSharedUpwards(int i, int n, const CLocStem& stem) const;
    bool IsStemSharedDownwards(int i, int k, const CLocStem& stem) const;
    // The stave a stem reaching upwards from stave n + 1 meets: n, or the staff before a split
    // staff's left part when n ends that part (-1 for none).
    // The first stave a stem of stave i is tested against upwards (an ossia skips ossias).
    int FirstStaveAboveForStems(int i) const;
    int StaveAboveForStems(int n) const;
    // The stave below stave i for stems (-1 for none).
    int StaveBelowForStems(int i) const;
    // A copy of the stem in stave n at its place by left edge (none from 255 stems on).
    void AddSharedStem(int n, CLocStem& stem);
    // Stave s loses its stems left of pLimits[s].
    void RemoveStemsBeforeStart(const int* pLimits, int nCount);
    // Stems without heads go; one that touches no head becomes a barline candidate.
    void RemoveEmptyStems();
    // The stave (a or b) to lose the shared stem of which stem i of a and stem k of b are the
    // copies; -1 when they are not one shared stem.
    int ChooseStaveForSharedStem(int a, int i, int b, int k);
    // Each shared stem of a stave against the stems of the stave below, one copy removed.
    void ChooseSharedStems();
    // Stems of a stave whose outer boxes meet settle the heads both claim.
    void ResolveOverlappingStems();
    // Every located clef against every stem of its stave: an accidental on the clef is cleared,
    // and a clef whose ink a note's own accidental explains goes. The number of clefs removed.
    int DropOverlaps();
    // Within each stave, two stems whose outer boxes meet: a mark of one on the other's flags
    // goes; when they are one stem (duplicate, same line, or one inside the other) one record
    // goes, otherwise they settle the heads both claim.
    void ResolveStemPairs();
    // Removes the stems that are stray strokes beside another stem's head.
    void RemoveStrayStems();
    // The copies of a shared stem on neighbouring staves: the stave the stem belongs to keeps its
    // copy, merged with the other; then a stem of the lower stave that duplicates or touches the
    // heads of a stem of the upper stave is settled.
    void ResolveCrossStaffStems();
    // Stems that are rejected once their rectangles are recomputed go.
    void RemoveRejectedStems();
    // A head that two stems of one direction less than a fifth of a space apart both still hold (a
    // stem found twice) stays with the stem of more evidence, or on a tie with the one along its
    // edge; a stem left without heads goes. A head on an up and a down stem is a unison and stays.
    void DropHeadsReadTwice();
    // Heads that another stem of the stave, pointing the same way, runs through while holding a
    // head there itself leave their stem before the stems go to the score: each is that stem's
    // head read a second time from a stroke beside it. A stem left without heads is not sent.
    void DropCrossedHeads();
    // A barline standing in a stem's columns hides in the stem's line: on a stave that is a system
    // of its own, a note's line running on at least a space past its heads to the stave's far
    // line, and across the stave to its near line, is a barline as well, where none was found
    // within a space of it.
    void AddBarlinesAlongStems(CPageScoreBuilder& builder, int nCursor);
    // Each stem with heads of a stave against the stems of the stave below: one copy of a stem
    // both hold goes.
    void ChooseStavesForNoteStems();
    // When stems with flags of both flag kinds exist, the smaller group (the kind 0 group on a
    // tie) loses its flags.
    void KeepMajorityFlagKind();

    // ---- Stem marks (slot k of a stem present when bit 1 << k of its mark flags is set) ----
    // The rectangles the page mask would hide: the located symbols and the stems with their heads.
    std::vector<CRect> CollectHiddenRects() const;
    // The free-symbol locator's full run over the page (rests, stemless heads, arpeggios, one-bar
    // repeats, pairs), its leftover candidates into *pCandidates when given, the rests, key
    // signatures and clefs sorted, then the mark checks.
    void LocateStemMarks(const TBilevelBitmapInfo* pBitmap, std::vector<TRectXYWH>* pCandidates = nullptr,
        CProgressInterface* pProgress = nullptr);
    // Marks another located symbol explains better are cleared: bar marks on a guitar item or a
    // beam, arcs on an eighth rest, marks two stems share kept by the nearer, marks below on an
    // eighth rest, a pedal or a dynamics mark.
    void ValidateStemMarks();
    // Stem k of stave n and the stems after it whose outer boxes still overlap its columns: of two
    // meeting marks in slot c (bit b) the one farther from its stem goes.
    void ResolveSharedMarks(int n, int k, int b, int c);
    // Dots of notes just left of an eighth or 16th rest that lie under the rest are cleared.
    void ClearDotsUnderRests();
    // Single dots far from the size the page's own dots show (relative to their stave's staff
    // space) are cleared: a flag's tip, a staccato dot of a smaller cut, an accidental's bowl or a
    // grace head beside a note are no augmentation dots. Nothing changes on a page with too few
    // dots to measure.
    void ClearOddSizedDots();
    // Single dots in the two spaces beside the middle line just left of an end repeat's lines are
    // the repeat's dots, not the dots of the notes before it: they are cleared.
    void ClearRepeatDots();
    // Single dots with ink on the ring of pixels just around them are cleared: an augmentation dot
    // stands free, while the blob of a flag's or a rest's hook, a slur's tip or a bracket's end
    // runs on into its stroke.
    void ClearAttachedDots();
    // A dot mark (slot 10, else 11) on another note's single dot: the nearer of the two heads keeps it.
    void ResolveDotMarks();
    // Whether a stem of stave s within a hollow head's width of the rectangle holds one of the
    // bits a with its mark m meeting the rectangle and at least as near to it as the rectangle
    // is to stem t; a meeting mark farther away than the rectangle loses the bits.
    bool HasNearerStemRect(const CRect& rect, int a, int m, int s, const CLocStem& t);
    // The marks held by the stems of every created stave.
    int CountStemMarks() const;
    // A mark below a stem that lies nearer above a stem of the next stave (whose columns it
    // shares and which lacks bit nBit) goes to that stem as slot nSlot: true when it went.
    // CLocExc_BadNumStave when the next stave was never made.
    bool MoveMarkToNextStave(const CRect& mark, int nBit, int nSlot, int nNextStave, const CLocStem& stem);
    // Key signatures over the accidentals of notes: a signature that is a note's own accidental
    // leaves the list; otherwise the notes under it lose the accidentals it explains.
    void DropKeySignaturesOnNotes();
    // Marks below the stems of every stave but the last (slots 5, 7, 13 and 15) that a stem of
    // the next stave takes over (as slots 4, 0, 12 and 14) leave their stem.
    void MoveMarksToNextStaves();

    // ---- Page image edits ----
    CPageEraser& GetEraser() { return m_eraser; }
    // The unedited page image the eraser restores from (owned, freed with std::free); null when
    // none was taken.
    const BITMAPINFOHEADER* GetSnapshot() const { return m_pSnapshot; }
    void SetSnapshot(BITMAPINFOHEADER* pSnapshot);

    // Empties the set after a page: every manager, the stem finders, the located objects, the
    // staves, the eraser and the snapshot. A page still masked gets its untouched bitmap back.
    void Reset();

    // The stem finders: thin and wide vertical bars.
    CVerticalBarFinder m_stemFinder;
    CVerticalBarFinder m_slotFinder;
    // The location managers, in the order of the set.
    CLocMgrTrash m_mgrTrash { this };
    CLocMgrGuitar m_mgrGuitar { this };
    CLocMgrGuitarChord m_mgrGuitarChord { this };
    CLocMgrText m_mgrText { this };
    // Cancelling naturals found after barlines: the staff and the group's rectangle.
    struct TLocNaturalGroup
    {
        int nStaff = 0;
        CRect rect;
    };
    std::vector<TLocNaturalGroup> m_naturalGroups;
    CLocMgrBeam m_mgrBeam { this };
    CLocMgrClef m_mgrClef { this };
    CLocMgrKeySign m_mgrKeySign { this };
    CLocMgrTimeSign m_mgrTimeSign { this };
    CLocMgrRest m_mgrRest { this };
    CLocMgrBarline m_mgrBarline { this };
    CLocMgrJumps m_mgrJumps { this };
    CLocMgrMultiMeasureRests m_mgrMultiRest { this };
    CLocMgrGraceNotes m_mgrGraceNotes { this };
    CLocMgrOssia m_mgrOssia { this };
    CLocMgrMeasureRepeat m_mgrMeasureRepeat { this };
    CLocMgrTrill m_mgrTrill { this };
    CLocMgrFingering m_mgrFingering { this };
    CLocMgrLongPedal m_mgrLongPedal { this };
    CPedalPed m_mgrPedalPed { this };
    CPedalStar m_mgrPedalStar { this };
    CDynamicPPPP m_dynPPPP { this };
    CDynamicPPP m_dynPPP { this };
    CDynamicPP m_dynPP { this };
    CDynamicP m_dynP { this };
    CDynamicMP m_dynMP { this };
    CDynamicFP m_dynFP { this };
    CDynamicMF m_dynMF { this };
    CDynamicF m_dynF { this };
    CDynamicFF m_dynFF { this };
    CDynamicFFF m_dynFFF { this };
    CDynamicFFFF m_dynFFFF { this };
    CDynamicSF m_dynSF { this };
    CDynamicSFZ m_dynSFZ { this };
    // pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, ffff, sf, sfz.
    const std::array<std::reference_wrapper<CDynamicSymbol>, kDynamics> m_aDynamics { m_dynPPPP, m_dynPPP,
        m_dynPP, m_dynP, m_dynMP, m_dynFP, m_dynMF, m_dynF, m_dynFF, m_dynFFF, m_dynFFFF, m_dynSF, m_dynSFZ };
    // The manager of a dynamics kind (LOCMGR_DYN_PPPP .. LOCMGR_DYN_SFZ).
    CDynamicSymbol& Dynamic(int nKind) { return m_aDynamics[std::size_t(nKind - LOCMGR_DYN_PPPP)]; }
    const CDynamicSymbol& Dynamic(int nKind) const
    {
        return m_aDynamics[std::size_t(nKind - LOCMGR_DYN_PPPP)];
    }
    // What the tracing located for the later passes (digits for the fingerings).
    std::vector<TLocatedObject> m_locatedObjects;
    CLocOctaveFinder m_octaveFinder;
    std::vector<TDigitCandidate> m_digitCandidates;
    TLocArpeggioSet m_arpeggios { this };
    CFingeringFinder m_fingeringFinder { this };

private:
    CLocStave* NearestStave(const CRect& rect, int* pIndex, bool bCreate);
    static bool SnapTo(const CLocMgr& mgr, CRect& rect);

    CRleImage* m_pRle;
    TStaffParamTable* const* m_ppStaffParams;
    CRecogPage* m_pOwner;
    prodigy::Prodigy* m_pNets = nullptr;
    CPageScoreBuilder* m_pBuilder = nullptr;
    bool m_bThinStems = false;
    std::unique_ptr<CLocStave> m_apStaves[kMaxStaves];
    std::unique_ptr<CCurveDetector> m_pCurveDetector;
    CPageEraser m_eraser;
    BITMAPINFOHEADER* m_pSnapshot = nullptr;
    // The page bitmap is the masked one and the snapshot the untouched page.
    bool m_bMaskShown = false;
    std::int32_t m_aBeamPairs[kMaxStaves][2];
    std::function<char(const CImage&)> m_jumpClassifier;
};

} // namespace qm
