// A located stem: the stem line, its note heads (up to 16), the beams and stubs at its two ends,
// the head slots and candidates of the note passes, dots, ledger lines, flags and articulation
// marks. The record is large and of fixed size; a stave holds 256 of them and moves them by
// CopyFrom, never by reallocation.
#pragma once

#include "recognition/detect/locbeam.h"
#include "recognition/detect/locnote.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

namespace qm {

class CLocPage;
class CPageScoreBuilder;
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
    // The most frequent dot count (the smaller on a tie) and the dots' right edge.
    void UpdateDots();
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

private:
    // Removes record k keeping the order of the others; the side count of the removed note drops.
    void DropNoteRecord(int k);
    void RebuildOverall();
};

} // namespace qm
