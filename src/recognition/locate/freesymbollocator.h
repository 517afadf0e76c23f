// CFreeSymbolLocator: finds the symbols that stand free of notes and stems (dynamics and pedal
// marks, rests, stemless heads, measure-repeat signs). The bands over, between and around the
// staves are cut into candidate boxes by projection profiles; every candidate is offered to a
// chain of recognisers, close leftovers are tried in pairs, and clean-up passes follow. What a
// recogniser takes goes into the location set's managers; what nothing took stays a candidate.
//
// The recognisers go by the names of their own classes; the older names in brackets are how some
// accounts of this pass call them. Rests: CRestTracer (CBeamTracer), RecognizeRest per candidate
// (TestRest) and FindRestInBox in the clean-up (FindRest). Heads: CNoteTracer::Trace (TestNotes),
// handed to TLocStemlessNotes::AddHeads (CStaveStemLists::AddTracedNotes). Arpeggios:
// TLocArpeggioSet::AddSegment (CArpeggioList::Add). Single digits go to the fingering finder
// (TakeFingerings) in place of a single-digit test (TestSingleDigit).
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CLocPage;
class CMarkRecognizer;
class CMeasureRepeatTest;
class CNoteTracer;
class CProgressInterface;
class CRestTracer;
class CRleImage;
class TLocStemlessNotes;
struct TBilevelBitmapInfo;
struct TStaffParamTable;

// A candidate box, right and bottom exclusive; a claimed candidate has its left edge negated.
struct TCandidateBox
{
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;

    int Left() const { return left < 0 ? -left : left; }
    bool IsClaimed() const { return left < 0; }
};

class CFreeSymbolLocator
{
public:
    enum : int {
        FREE_STAFF_BANDS = 0x1,
        FREE_GAP_BANDS = 0x2,
        FREE_RESTS = 0x4,
        FREE_NOTES = 0x8,
        FREE_ARPEGGIOS = 0x10,
        FREE_MARKS = 0x40,
        FREE_MEASURE_REPEATS = 0x80,
        FREE_PAIRS = 0x4000,
        FREE_ALL = 0xFFFF,
        // The run before the staff-wise location passes: gap bands, marks and pairs.
        FREE_DYNAMICS_RUN = 0xC042,
    };
    static constexpr int kInitialCapacity = 1000;
    static constexpr int kCapacityStep = 200;
    // The symbol-net code of a one-bar repeat sign.
    static constexpr int kSimileCode = 193;

    // The page's size comes from the image, so no page item is asked for; the stem lists are set
    // apart (SetStemLists) since the dynamics run has none.
    CFreeSymbolLocator(const CRleImage* pImage, const TBilevelBitmapInfo* pBitmap,
        const TStaffParamTable* pStaffs, CLocPage* pPage);
    ~CFreeSymbolLocator();
    CFreeSymbolLocator(const CFreeSymbolLocator&) = delete;
    CFreeSymbolLocator& operator=(const CFreeSymbolLocator&) = delete;

    void SetFlags(int nFlags) { m_nFlags = nFlags; }
    // The stave stem lists the heads the note tracer finds are given to (none: the heads only
    // claim their candidate).
    void SetStemLists(TLocStemlessNotes* pLists) { m_pStemLists = pLists; }
    int GetFlags() const { return m_nFlags; }
    // Replaces the recogniser chain of one box (box in/out, staff): for tests and tools.
    void SetRecognizer(std::function<bool(CRect&, int)> recognize) { m_recognize = std::move(recognize); }

    // Rectangles of symbols located already: a candidate they cover for more than half of its
    // area is dropped after the segmentation, as if the symbols had been erased from the page.
    void SetHiddenRects(std::vector<CRect> rects) { m_hidden = std::move(rects); }
    // Segmentation, then recognition unless the progress was cancelled in between.
    void Run(CProgressInterface* pProgress = nullptr);
    void CutBands();
    void SplitColumns(const TShortRect& band, int nReach);
    void SplitRows(const TShortRect& box);
    void SplitInkColumns(const TShortRect& box);
    void MakeCandidates(const TShortRect& box);
    // Adds the box, first merging it with every candidate a corner of which lies inside it or that
    // holds one of its corners (the union is merged again until nothing meets it).
    void AddMerged(TCandidateBox box);
    void RecognizeCandidates(CProgressInterface* pProgress = nullptr);
    bool RecognizeOne(CRect& box);
    void PairPass(int nSpacing, CProgressInterface* pProgress = nullptr);
    void RemoveClaimed();
    // The staff whose middle line lies nearest the box's centre; -1 without staves.
    int NearestStaff(const CRect& box) const;
    // The unclaimed candidates as {x, y, w, h} with w = right - left + 1 and h = bottom - top + 1.
    void ExportCandidates(std::vector<TRectXYWH>& out) const;

    const std::vector<TCandidateBox>& GetCandidates() const { return m_candidates; }
    std::vector<TCandidateBox>& Candidates() { return m_candidates; }
    // Bands of non-zero size cut by the last CutBands.
    int GetBandCount() const { return m_nBands; }
    // The integer mean line spacing of the staves (1 without staves).
    int MeanSpacing() const;

private:
    void Claim(std::size_t k) { m_candidates[k].left = std::int16_t(-m_candidates[k].Left()); }
    void RemoveAt(std::size_t k);
    // The last candidate meeting the box (as AddMerged merges them), or the count when none does.
    std::size_t LastMeeting(const TCandidateBox& box) const;
    // The candidates by strips of columns while CutBands adds them: each strip lists the index of
    // every candidate whose columns reach into it, so that a box is checked against its
    // neighbours only. Empty outside CutBands, where a box is checked against all.
    void ListInStrips(std::size_t k);
    void RenumberInStrips(std::size_t from, std::size_t to);
    void RemoveListed(std::size_t k);
    // Offers every candidate to take (a recogniser's failure on one candidate counts as not taken)
    // and removes the ones it takes.
    void RemoveTakenCandidates(const std::function<bool(const TCandidateBox&)>& take);
    bool ClipToPage(TShortRect& rect) const;
    // The row runs of a box (start above one pixel, end at the next empty row, one row short at
    // the box's last row) as pairs of offsets.
    void RowRuns(const TShortRect& box, std::vector<std::pair<int, int>>& runs);
    bool RecognizeRest(CRect& box, int nStaff);
    bool RecognizeMeasureRepeat(const CRect& box, int nStaff);
    void RemoveInsideNoteAreas();
    void RunCleanUps();
    // Offers the candidates beside a note, or stacked on a fingering, to the fingering finder.
    void TakeFingerings();
    void DropHiddenCandidates();
    // Under the page mask: candidates whose ink ran on, on the untouched page, into ink the mask
    // took away are pieces of located symbols (beam stubs, head edges), not symbols of their own.
    void DropMaskRemnants();

    const CRleImage* m_pImage;
    const TBilevelBitmapInfo* m_pBitmap;
    const TStaffParamTable* m_pStaffs;
    CLocPage* m_pPage;
    int m_nWidth;
    int m_nHeight;
    int m_nFlags = FREE_ALL;
    int m_nBands = 0;
    std::vector<std::int16_t> m_profile;
    std::vector<std::int16_t> m_segmentRows;
    std::vector<std::int16_t> m_segmentColumns;
    std::vector<TCandidateBox> m_candidates;
    std::vector<std::vector<std::uint32_t>> m_strips;
    std::unique_ptr<CRestTracer> m_pRests;
    std::unique_ptr<CNoteTracer> m_pNotes;
    std::unique_ptr<CMarkRecognizer> m_pMarks;
    std::unique_ptr<CMeasureRepeatTest> m_pRepeat;
    std::function<bool(CRect&, int)> m_recognize;
    std::vector<CRect> m_hidden;
    TLocStemlessNotes* m_pStemLists = nullptr;
};

// The dynamics run of a page over the location set's image and staff table: the bands between
// the staves are cut and their candidates offered to the mark recogniser, pairs included.
// Candidates on the hidden rectangles (when given) are left out.
void LocateDynamics(CLocPage& page, const TBilevelBitmapInfo* pBitmap,
    CProgressInterface* pProgress = nullptr, std::vector<CRect> hidden = {});

} // namespace qm
