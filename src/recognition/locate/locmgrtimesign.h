// The time signatures of a page. The staff tracers report the signatures they read at the starts
// of the bars; the manager's own pass scans every stave for digit blocks (read by the time-signature
// digit net) and for the common and cut-time semicircles (read by the semicircle net), merges the
// pieces found on the staves of one system into one item, resolves conflicting items and, at the
// transfer, leaves out a courtesy signature standing at the end of a line.
#pragma once

#include "recognition/locate/locmgr.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocStave;
struct TStaffLineSample;

struct TTimeSignPart
{
    CRect rect;
    // 1 found and read by the manager's own pass, 0 reported by a staff tracer.
    bool bClassified = false;
};

// nValue holds the numerator (0 for the semicircle forms).
struct TLocTimeSign : TLocMgrData
{
    void AddPart(const CRect& part, bool bClassified);

    int nDenominator = 0;
    std::vector<TTimeSignPart> parts;
};

class CLocMgrTimeSign : public CLocMgr
{
public:
    static constexpr int kMaxSemicircles = 1000;

    // Items here have a layout of their own: the plain record of CLocMgr::Add would be read past.
    void Add(int nStaff, const CRect& rect, int nValue) = delete;
    explicit CLocMgrTimeSign(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_TIMESIGN)
    {
    }

    const TLocTimeSign& GetItem(int i) const { return ItemAs<TLocTimeSign>(i); }
    // A signature a staff tracer read: a new item when bStartItem is set or the list is empty;
    // otherwise the part joins the last item when it has the same value and is dropped when not.
    void AddTracedPart(bool bStartItem, int nStaff, const CRect& rect, int nNumerator, int nDenominator);
    // Scans every stave, appends the items found after the traced ones and removes duplicates.
    void Locate();
    // Appends the items the pass found, after those in the list.
    void AppendFound(std::vector<TLocTimeSign>& found);
    // Stems overlapping a part of any item leave their staves.
    void RemoveStemsInParts();
    // Of two overlapping items of one system: equal ones merge, of different ones a traced one
    // or the one with fewer parts goes.
    void RemoveDuplicates();
    // The item with the rightmost edge of its system standing over the staff's last staff-height.
    bool IsCourtesy(int i) const;
    // The staves of the item's system (nSystemStaves) and how many of them its box reaches.
    int StavesReached(int i, int& nSystemStaves) const;
    // An item the nets alone found on one staff of a system of several, where another sign of the
    // system stands on several staves: a time signature stands on every staff of its system, so the
    // lone semicircle or pair of figures is a misread note or rest.
    bool IsLoneClassifiedPart(int i) const;
    // A semicircle the nets alone found after a note of its staff, with no barline between:
    // a time signature opens a staff or follows a barline, so a C among the notes is a misread
    // quarter rest.
    bool IsSemicircleAmongNotes(int i) const;
    // The item is a misread note or rest the score does not take.
    bool IsMisread(int i) const { return IsLoneClassifiedPart(i) || IsSemicircleAmongNotes(i); }

    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
    void AddRectsTo(std::vector<CRect>& mask) const override;

    // ---- The stave scan, public for tests ----
    // Ink of the space at odd position p over 2 columns from x (3 when strict), per mille of the
    // band: strict passes above 500, otherwise above the stave's density threshold.
    bool SpaceDensity(const CLocStave& stave, int x, int p, bool bStrict) const;
    // Some space of the staff passes the 2-column test at x.
    bool IsInkColumn(const CLocStave& stave, int x) const;
    // 200, 250, 350 or 450 per mille by the stave's ink ratio.
    static int DensityThreshold(int nInkRatio);
    // The items found on stave n, merged into the list given.
    void LocateInStave(int n, std::vector<TLocTimeSign>& found);
    // A block of ink columns around m between one and three line spacings wide, grown to the
    // ink above and below the staff and checked for gaps and crossing stems.
    bool FindDigitBlock(CLocStave& stave, int m, CRect& block) const;
    // A semicircle candidate starting at column a; false when none.
    bool FindSemicircleRect(const CLocStave& stave, int a, CRect& rect) const;
    // Whether the candidate has ink a quarter space inside the second and the fourth line, as a
    // semicircle has and a note head on the middle line has not.
    bool ReachesOuterMiddleLines(const CRect& rect, const TStaffLineSample& at) const;
    // Whether the ink of the box in the staff's first and last space is balanced, as it is for a C
    // (nothing there) and a crossed C (its stroke in both); a rest reaches into one far more.
    bool BalancesOuterSpaces(const CRect& rect, const TStaffLineSample& at, int s) const;
    // Whether a column of the box holds a stroke through the middle line longer than a C's back,
    // the stroke that makes a C cut time.
    bool IsCrossedSemicircle(const CRect& rect, const TStaffLineSample& at, int s) const;
    // Merges the value into an overlapping item of the stave's system or starts an item.
    void AddOrMerge(std::vector<TLocTimeSign>& found, int nNumerator, int nDenominator, const CRect& rect,
        int nStave) const;
    // The scan reads one sign at several columns, each read a part of its item: parts of the
    // manager's own reads that overlap become one, so that an item counts the signs it holds when
    // conflicting items are weighed.
    static void FoldRereadParts(TLocTimeSign& item);

private:
    // The digit block between the ink columns start and end, as FindDigitBlock finds it.
    bool DigitBlockBetween(CLocStave& stave, int start, int end, CRect& block) const;
    void ExtendByRegions(CRect& block, int s) const;
    // The system of stave n: the page's, or without page systems the staves joined at their left ends.
    int SystemOf(int nStave) const;
    TStaffLineSample LinesOf(const CLocStave& stave, int x) const;

    // The answers of SpaceDensity on the stave being scanned, by column, space and strictness
    // (-1 not asked yet): the scan's overlapping windows, the digit blocks' edges and their gaps
    // ask for each column's densities several times over.
    struct TDensityMemo
    {
        const CLocStave* pStave = nullptr;
        int nFirstX = 0;
        int nColumns = 0;
        std::vector<std::int8_t> answers;
        // The last digit block looked for, by the columns it spans.
        int nBlockStart = -1;
        int nBlockEnd = -1;
        CRect block;
        bool bBlockFound = false;
    };
    mutable TDensityMemo m_densityMemo;
    static constexpr int kMemoSpaces = 4; // those of a five-line staff; others are measured each time
};

} // namespace qm
