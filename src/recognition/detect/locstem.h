// A located stem: the stem line, its note heads (up to 16), the beams and stubs at its two ends,
// the head slots and candidates of the note passes, dots, ledger lines, flags and articulation
// marks. The record is large and of fixed size; a stave holds 256 of them and moves them by
// CopyFrom, never by reallocation.
#pragma once

#include "recognition/detect/locbeam.h"
#include "recognition/detect/locnote.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"
#include "imaging/dib.h"

namespace qm {

struct TStaffLineSample;

class CLocMgrGraceNotes;
class CLocPage;
class CLocStave;
class CPageEraser;
class CPageScoreBuilder;
struct TFoundHeads;
struct TLocStaveParams;

// Beams at one end of a stem (end 0 the top, end 1 the bottom).
struct TStemEndBeams
{
    int nLeft = 0; // beams to the left
    int nRight = 0; // beams to the right
    int nAttachRow = 0;
    int nInnerRowLeft = 0;
    int nInnerRowRight = 0;
    int nThickness = 0; // signed
    double dSlope = 0.0;
};

// A head slot or head candidate beside a stem.
struct THeadSlot
{
    CRect rect;
    int nSide = 0; // 0 left of the stem, 1 right of it
    int nPosition = 0; // staff position code
};

class CLocStem
{
public:
    static constexpr int kMaxNotes = 16;
    static constexpr int kMaxSlots = 56;
    static constexpr int kArticulationSlots = 16;
    // Articulation flag bits (slot k holds the mark of bit 1 << k).
    enum : int {
        ART_ARC_ABOVE = 1, // from the second detector (setting 523)
        ART_BAR_ABOVE = 2,
        ART_FERMATA_ABOVE = 4,
        ART_FERMATA_BELOW = 8,
        ART_BLOB_SIDE = 4096, // blobs at the stem end: any kind, on the probe's side
        ART_BLOB_OTHER_SIDE = 8192,
        ART_FULL_BLOB_SIDE = 16384, // blobs with a full-height middle column
        ART_FULL_BLOB_OTHER_SIDE = 32768,
    };
    // A scratch record: no page, nothing reset but the end segments, the notes and the
    // candidate count.
    CLocStem();
    // With the owner flag the stem, its end segments and notes belong to the page and are reset.
    CLocStem(CLocPage* pPage, bool bOwner);
    CLocStem(const CLocStem&) = delete;
    CLocStem& operator=(const CLocStem&) = delete;

    void Reset();
    // Everything but the second candidate list, with the ordered note list pointing at this
    // stem's own notes.
    void CopyFrom(const CLocStem& other);
    void UpdateUnionRects();
    void UpdateRects(bool bWithUnions);
    // The heads' own bounding box: the head union also holds the stem, so it cannot say where
    // along the stem the heads sit.
    CRect HeadsExtent() const;
    // Stem up (0) or down (1) from the beams at its ends and the side of its heads.
    void UpdateDirection();

    // ---- Note list ----
    // Note record k (0 .. 15, not compared with the count): CLocExc_BadNumNote outside.
    TLocNote& GetNote(int k);
    const TLocNote& GetNote(int k) const;
    bool HasNoteAt(int nPosition) const;
    // Appends a head by position: the stem rectangle becomes the heads' extent. CLocExc_NoEmptyNote
    // when all 16 records are taken.
    void AddNote(int nPosition, const CRect& head);
    void RemoveNote(int k, bool bDropFromOrder);
    // Removes the hollow heads (filled set) or the filled ones, and rebuilds the rectangles.
    void KeepNotesOfKind(int nFilled);
    void SetOwner(CLocPage* pPage);
    // Side counts and the ordered list top to bottom.
    void SortNotes();
    // The most frequent dot count (the smaller on a tie) and the dots' right edge. With
    // bDottedHeadsOnly, undotted heads do not vote: the dots were looked for in a column the chord
    // shares, where a head on a line may leave its dot to the head in the space beside it.
    void UpdateDots(bool bDottedHeadsOnly = false);
    int GetNoteCount() const { return m_nNotes; }
    // The part of the stem its end segment marks at that end (0 top, 1 bottom): the stem's columns
    // over the rows the segment spans, clipped to the stem; all zero without a segment.
    TRectXYWH GetEndZone(int nEnd) const;
    // Ordered note k; null from the note count on.
    TLocNote* GetOrderedNote(int k) const;

    // ---- Articulations and transfer ----
    // Runs the page's articulation detectors on the stem's box and keeps their marks.
    void FindArticulations(const TLocStaveParams& params);
    // Both points inside a grown fermata box.
    bool InFermataBox(CPoint p, CPoint q) const;
    // Hands the stem and its heads to the score builder as one stem chunk (nForcedKind 0: each
    // note's own kind); pBeam carries the score beam the stem belongs to.
    void TransferToScore(
        CPageScoreBuilder& builder, int nCursor, int nForcedKind, int nEnd, const TLocBeam* pBeam);
    // The duration code of the transfer: 2 stemless, 3 hollow, 4 + beams (or flags) at the end.
    int DurationCode(int nEnd) const;

    // ---- Beams and stubs at the ends (end 0 the top, 1 the bottom) ----
    // Records the first beam met at that end: 1 when recorded.
    int AttachBeam(int y, int nLeftLimit, int nRightLimit, int t, double dSlope, int nEnd);
    // Counts the beams stacked outward from the attach row (at most 4 a side). nGapMiddle is the
    // row halfway to the stave the walk heads for (-1 above the first stave, the page height
    // below the last): a band centred past it is that stave's beam, however close it lies.
    void CountStackedBeams(int nEnd, const TLocStaveParams& params, int nGapMiddle);
    // Re-seats the attach row and counts the beams stacked toward the heads.
    void RefineBeamCount(int nEnd, const TLocStaveParams& params);
    // A stem meeting its beam from the side the beam's other stems do not: the beams stacked past
    // its end are traced further, up to 4 (an end with more than 3 or none is left), up to the
    // middle of the gap to the next stave that way (see CountStackedBeams).
    void ExtendBeamSide(int nEnd, const TLocStaveParams& params, int nGapMiddle);
    int GetBeamSpan(int nEnd, int nSide, int& x, int& nTop, int& nBottom) const;
    // Band k of a side: 0 unless the side's count exceeds k.
    int GetBeamBand(int nEnd, int nSide, int& x, int& nTop, int& nBottom, int k) const;
    // The rows the beams of that end cover over the stem (mode 0 left, 1 right, other both).
    TRectXYWH GetBeamCover(int nEnd, int nMode) const;
    void ClearBeamEnd(int nEnd);
    // CLocExc_NotRecognizedBeam when the end has no valid segment.
    TLocBeamLine& GetEndSegment(int nEnd);
    TLocBeamLine& EndSegmentAt(int nEnd) { return EndSegment(nEnd); }
    // The first white gap across the columns strictly between the rows: 1 with its rows.
    int FindWhiteGap(bool bOnePass, int nFrom, int nTo, int nLeft, int nRight, int& nFirst, int& nLast) const;
    // Traces the flag or beam stubs at both ends; with bRechoose the slanted search may replace them.
    void FindEndSegments(TLocStaveParams& params, bool bRechoose);

    // ---- Head slots, heads and recognition ----
    // One slot per line and space along the stem on each side; 0 when no staff row was found.
    int BuildHeadSlots(const TLocStaveParams& params);
    // Refines the beam counts, builds the slots and takes the position search's heads as
    // candidates.
    void CollectSearchCandidates(const TLocStaveParams& params);
    int FindHeads(TLocStaveParams& params);
    void ClassifySlots(const TLocStaveParams& params);
    void ClassifyCandidates(const TLocStaveParams& params);
    // The head search along the stem. The net's candidates from nFirstCandidate on that lie
    // across two heads the search finds on their side are dropped first.
    void SearchAlongStem(const TLocStaveParams& params, int nFirstCandidate, TFoundHeads& found);
    // Drops the heads that are pieces of a beam running across the stem.
    void DropBeamPieces(const TLocStaveParams& params);
    // Drops the notes from nFirst on that drop() picks, keeping the others' order and head counts.
    template <typename Drop> void DropNotesFrom(int nFirst, Drop drop);
    int FindAccidentals(const TLocStaveParams& params, int nMark);
    // Full analysis: heads, accidentals, dots, direction and flags; 1 for an accepted stem.
    int Recognize(TLocStaveParams& params);
    // Without the head tracer, the dots and the head-width means.
    int RecognizeLight(TLocStaveParams& params);
    int RecognizeStem(TLocStaveParams& params);
    // The dots right of the heads; where nDotColumn is given, the search begins at that column of
    // dots further right instead of just past the heads. With bDotSizeOnly only blobs at least 0.3
    // of a staff space tall count: a search made again once heads were dropped meets the staccatos
    // beside the heads that remain, which are smaller.
    void FindDots(const TLocStaveParams& params, int nDotColumn = -1, bool bDotSizeOnly = false);
    void FindLooseDots(const TLocStaveParams& params);
    bool HasDottedHead() const;

    // ---- Splitting, pairing and positions ----
    // A stem standing for two: beams at both ends, or heads on both sides with the stem reaching
    // past them at both ends.
    bool NeedsSplit(const TLocStaveParams& params) const;
    // Heads on both sides with the stem reaching past them at both ends: the line of two voices'
    // opposite stems, each voice's heads on its own side.
    bool IsLineOfTwoVoices(const TLocStaveParams& params) const;
    // This stem keeps the upper part, the empty record becomes the lower part (with the end-1
    // beams); CLocExc_NoEmptyNote when the lower part would exceed 15 notes.
    void Split(CLocStem& lower);
    // As Split, parting the filled heads from the hollow ones.
    void SplitByKind(CLocStem& lower);
    // Two voices whose stems the bar finder found apart: this stem ends in heads on both sides and
    // the headless stem below starts within a quarter staff height of its end. The heads right of this stem
    // that reach the lower stem's top are the lower voice's (a down stem stands left of its head) and move to
    // it; true when any moved.
    bool GiveHeadsToStemBelow(CLocStem& lower, const TLocStaveParams& params);
    // Heads of this stem meeting the rectangle that the other stem shares (equal positions, marked
    // 1) or overlaps at another position (marked 2); true when any was found.
    bool MatchSharedHeads(CLocStem& other, const CRect& rect, int* pMarksA, int* pMarksB, int& nShared,
        int& nPartial, int& nLowest, int& nHighest);
    // Staff position codes and kinds of the heads inside the staff band, from the other stem's
    // heads or from the staff geometry.
    void AssignPositions(const TLocStaveParams& params, const CLocStem& other, bool bFromTop);
    // 0, 1 or 2: how stem-like the stem is beside the other.
    int StemEvidence(const TLocStaveParams& params, const CLocStem& other) const;

    // ---- Conflicts between neighbouring stems (nOut 1 names this stem, 0 the other) ----
    int ResolveAccidentalCut(CLocStem& other, int& nOut, const TLocStaveParams& params);
    static int ResolveFlagConflict(CLocStem& a, CLocStem& b, int& nOut, const TLocStaveParams& params);
    int ResolveSharedHeads(CLocStem& other, int& nOut, const TLocStaveParams& params);
    // Whether this stem is a stray stroke beside the other's head: it carries one head, neither beams
    // nor flags, reaches less than two spaces beyond its head, and the other stem, reaching further,
    // has a head at the same position covering at least half of it (an accidental's stroke or a
    // frame's edge beside a note takes that note's head).
    bool IsStrayOnHeadOf(const CLocStem& other, const TLocStaveParams& params) const;
    // Accidentals of a covered by accidentals of b are cleared: true when any was.
    static bool ClearCoveredAccidentals(CLocStem& a, const CLocStem& b, const TLocStaveParams& params);
    // A clef (its rectangle, flag and two counts) over an accidental of the stem: true when
    // something changed; nOut 1 asks to drop the clef.
    static bool ResolveClefConflict(
        CLocStem& stem, const CRect& clef, bool bClefFlag, int nCountA, int nCountB, int& nOut);

    // ---- One stem or two (nOut 1 names this record as the one to drop, 0 the other) ----
    // The same heads on one line: columns shared, rows for three quarters of the shorter line and
    // every head matched both ways; the record carrying fewer beams and flags (then marks, then
    // the shorter) goes.
    bool IsDuplicate(const CLocStem& other, int& nOut, const TLocStaveParams& params) const;
    // One line of nearly the same extent with the heads of one record among the other's: the
    // record with fewer heads goes, unless it carries more beams and flags.
    bool IsSameStem(const CLocStem& other, int& nOut) const;
    // One line lying within the other's rows with all its heads among the other's: it goes.
    bool IsSubStem(const CLocStem& other, int& nOut) const;
    // This kept copy of a shared stem takes from the other copy the line beyond its own end
    // (nDirection 1: this is the lower copy and takes the top), the flags when it has none and
    // the marks it lacks; it is no longer shared.
    void MergeShared(CLocStave& stave, const CLocStem& other, CLocStave& otherStave, int nDirection);
    // After its rectangles are recomputed: no heads, or a line shorter than an eighth of the staff.
    bool IsRejected(CLocStave& stave);
    // The rectangle's centre lies on the line, a head, the flags or a mark of the stem.
    bool ClaimsCandidate(const CRect& rect) const;
    // One of the stem's articulation marks meets the rectangle.
    bool MarkMeets(const CRect& rect) const;
    // A key signature (its rectangle, its box count, whether the recognisers found it) over the
    // accidentals of this stem's heads: true when heads have their accidental's centre inside it.
    // nOut 1 when the signature is that head's own accidental instead (at most two boxes, most of
    // it on the accidental and the head within a head's width right of it; never for a recognised
    // signature of more than two boxes over a stem of fewer than two heads); otherwise those heads
    // lose their accidentals.
    bool CheckHeadsUnderSignature(const CRect& item, int nBoxes, bool bRecognised, int& nOut);

    // ---- Grace notes and masks ----
    // A grace note just left of the stem, classified by the grace-note model and registered with
    // the manager as an item carrying a one-note stem: 1 when one was registered.
    int FindGraceNote(CLocMgrGraceNotes& graces, const TLocStaveParams& params);
    // Fits the box to a short stroke with a head at its bottom: 1 with the fitted box, else 0.
    int FitGraceBox(CRect& box, const TLocStaveParams& params) const;
    // The staff position code of a grace head centred on row y, from the lines at its column.
    static int GraceHeadPosition(const TStaffLineSample& lines, int y, int nSpacing);
    // Restores from the snapshot the parts of the stem and of its heads outside the staff.
    void CopyOutsideStaff(
        CPageEraser& eraser, const BITMAPINFOHEADER* pSnapshot, const TLocStaveParams& params) const;
    // Erases the stem, its flags, its heads and their accidentals (only the marked accidentals
    // with bAccidentalsOnly).
    void EraseParts(CPageEraser& eraser, bool bAccidentalsOnly, const TLocStaveParams& params) const;

    // ---- Finishing ----
    // 1 when the stem is to be removed; cleans it on the way.
    int FinishStem(TLocStaveParams& params);
    void ConsolidateNotes(const TLocStaveParams& params);
    // Drops the heads lying for at least half their height inside a beam at an end of the stem,
    // on the beam's side (the search for heads ran before the beams were known): their count.
    int DropHeadsInBeams();
    // Neither beams nor flags, and the stem runs on less than two spaces past its heads: as an
    // accidental's stroke or a bracket beside a head does, not a note's stem.
    bool IsShortPlainStem(const TLocStaveParams& params) const;
    // pProtect: one mark per note record (0 keeps a marked note), or null.
    int RemoveMisplacedHeads(const int* pProtect);
    int TrimStem(int nTop, int nBottom);
    const TLocBeamLine& ChooseEndSegment(
        const TLocBeamLine& a, const TLocBeamLine& b, bool bDownward, const TLocStaveParams& params) const;
    int TrimDots(const CRect& rect);
    bool DropLedgerArticulations(const CRect& rect, const TLocStaveParams& params);
    // The same under the names the page's passes use: the dots of heads under a rectangle, and the
    // ledger marks that another stem's hook box explains.
    int ClearDotsUnder(const CRect& rect) { return TrimDots(rect); }
    bool DropHookMarks(const CRect& hookBox, const TLocStaveParams& params)
    {
        return DropLedgerArticulations(hookBox, params);
    }
    void RefitEndLineCount(const TLocStaveParams& params, int nEnd);

    // Slot access; asserted in range.
    THeadSlot& Slot(int k);
    THeadSlot& Candidate(int k);
    CRect& ArticulationRect(int k);
    TStemEndBeams& EndBeams(int nEnd);
    TLocBeamLine& EndSegment(int nEnd);

    int m_nValid = 0;
    int m_nSpare = 0;
    CRect m_stem;
    CRect m_overall;
    int m_nDirection = 0; // 0: heads at the bottom (stem up), 1: heads at the top
    CLocPage* m_pPage = nullptr;
    TStemEndBeams m_aEndBeams[2];
    TLocBeamLine m_aEndSegments[2];
    THeadSlot m_aSlots[kMaxSlots];
    int m_nSlots = 0;
    THeadSlot m_aCandidates[kMaxSlots];
    int m_nCandidates = 0;
    TLocNote m_aNotes[kMaxNotes];
    TLocNote* m_apOrdered[kMaxNotes] = {};
    int m_nNotes = 0;
    CRect m_headUnion;
    CRect m_extrasUnion;
    int m_nFilled = 1;
    int m_nAddedByPosition = 0;
    int m_nLeftHeads = 0;
    int m_nRightHeads = 0;
    int m_nLedgers = 0;
    CRect m_ledgerExtent;
    int m_nDots = 0;
    int m_nDotsRight = 0;
    CRect m_aArticulations[kArticulationSlots];
    int m_nArticulationFlags = 0; // -1: slot 0 is left out of the overall rectangle
    int m_nFlagKind = 1;
    int m_nFlags = 0;
    CRect m_flag;
    int m_nTransferKind = 0;
    BYTE m_nLightAnalysis = 0;
    // Set on a stem copied between two staves until the passes decide which keeps it.
    int m_nShared = 0;

private:
    // The next free note record taken for a head search; CLocExc_NoEmptyNote from 15 notes on.
    TLocNote& TakeNoteRecord();
    void GiveBackNoteRecord();
    // Drops the untaken notes (side counts, order kept).
    void DropUntakenNotes();
    int HeadWidth(const TLocStaveParams& params) const;

    // Removes record k keeping the order of the others; the side count of the removed note drops.
    void DropNoteRecord(int k);
    void RebuildOverall();
};

// The box of the filled head of the stave whose span beside its stem is nearest the mean span;
// all zero when the stave has no filled head.
TRectXYWH TypicalHeadBox(CLocPage& page, const TLocStaveParams& params);

} // namespace qm
