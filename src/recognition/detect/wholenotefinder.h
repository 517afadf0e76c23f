// Whole-note recognition: hollow oval heads without a stem on every line and in every space of
// each stave and on and between the ledger lines above and below it, among the candidate boxes
// the other location steps left unexplained. Each head passes a shape test (solid sides, and in a
// space a hole between them) and the whole-note net for heads on a line or in a space; heads of
// one chord are then grouped and handed to the stemless-note collector.
#pragma once

#include "recognition/detect/ledgerlines.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CRleImage;
class CLocStave;
class TLocStemlessNotes;

struct TWholeNote
{
    TRectXYWH rect {};
    int nPosition = 0; // staff position code
    int nStave = 0;
};

class CWholeNoteFinder
{
public:
    explicit CWholeNoteFinder(CLocPage* pPage);

    // A candidate box, clipped to the page.
    void AddCandidate(const TRectXYWH& rect);
    const std::vector<TRectXYWH>& GetCandidates() const { return m_candidates; }

    void Run(std::vector<TWholeNote>& found);
    // The ledger-line search for the heads the note tracer cannot give: positions beyond the
    // tracer's range, with no stem at the head's edge.
    void FindBeyondTracer(std::vector<TWholeNote>& found);
    void FindInStaves(std::vector<TWholeNote>& found);
    void FindOnLedgerLines(std::vector<TWholeNote>& found);

    // Candidates merged into groups no barline divides.
    std::vector<TRectXYWH> MergeCandidates(const std::vector<TRectXYWH>& candidates) const;
    bool IsBarlineBetween(const TRectXYWH& group, const TRectXYWH& candidate) const;
    // The groups cut to the rows from the first ledger line above to the first below each stave.
    std::vector<TRectXYWH> SplitByStave(const std::vector<TRectXYWH>& groups) const;
    void ClassifyCandidate(const TRectXYWH& piece, std::vector<TWholeNote>& found) const;
    void ScanLedgerGroup(
        const TLedgerGroup& group, const CLocStave& stave, std::vector<TWholeNote>& found) const;
    void CutAtHeads(
        std::vector<TRectXYWH>& work, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const;
    void ClassifyLedgerStep(
        const TRectXYWH& step, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const;
    void FindWholeNoteOnLine(
        TRectXYWH box, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const;
    void FindWholeNoteInSpace(
        TRectXYWH box, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const;
    // The window's both sides are solid strokes.
    bool IsHollowHeadOnLine(const TRectXYWH& window) const;
    // Solid sides around a hole: the flag, with the mean of the sides' per-mille values as score.
    bool IsHollowHeadInSpace(const TRectXYWH& window, int& nScore) const;

private:
    // Ink per column of the four quarter bands of a box's rows, for the columns of the box and one
    // beyond; every window of the box shares them.
    struct TQuarterBands
    {
        int x0 = 0;
        std::vector<std::int16_t> counts[4];
        int At(int f, int x) const
        {
            const int i = x - x0;
            return i >= 0 && i < int(counts[f].size()) ? counts[f][std::size_t(i)] : 0;
        }
    };
    TQuarterBands MeasureBands(const TRectXYWH& box) const;
    // Widens the box to the head breadth b, measures its quarter bands and the running ink count
    // of its columns; false when the box leaves the page.
    bool MeasureHeadColumns(TRectXYWH& X, int b, TQuarterBands& bands, std::vector<int>& prefix) const;
    bool IsHollowHeadOnLine(const TQuarterBands& bands, const TRectXYWH& window) const;
    bool IsHollowHeadInSpace(const TQuarterBands& bands, const TRectXYWH& window, int& nScore) const;
    // The strips of a window of width w at x: the left and right sides, and the middle between them.
    struct TStrips
    {
        int left0, left1, middle0, middle1, right0, right1; // [first, end) offsets from x
        explicit TStrips(int w);
    };
    // BandStripSum of one strip for every window of a row of windows: entry j for the window at
    // x0 + j, j < count, with the strip [x0 + j + from, x0 + j + to). The strip must lie in the
    // bands' columns.
    static void StripSums(const TQuarterBands& bands, int x0, int count, int from, int to, bool bLargest,
        std::vector<int>& sums);
    // The tests of IsHollowHeadOnLine and IsHollowHeadInSpace on the strips' sums.
    static bool IsHollowOnLine(int left, int right, int h);
    static bool IsHollowInSpace(int left, int middle, int right, int h, int& nScore);
    // The sum over the four quarter bands of the largest (bLargest) or smallest two-column ink
    // count of strips starting in columns [x0, x1).
    static int BandStripSum(const TQuarterBands& bands, int x0, int x1, bool bLargest);
    // Asks the net for the square around the window; a whole note is appended.
    void Confirm(const TRectXYWH& window, const CLocStave& stave, int p, bool bOnLine,
        std::vector<TWholeNote>& found) const;

    CLocPage* m_pPage;
    std::vector<TRectXYWH> m_candidates;
    // Position codes the ledger-line steps skip (none while low > high).
    int m_nSkippedLow = 1;
    int m_nSkippedHigh = 0;
};

// A stroke leaves the head's left or right edge (within two columns of it) and runs on at least
// one and a half spacings above or below the head: a half note whose stem the stem search missed.
bool HasStemAtEdge(const CRleImage& rle, const TRectXYWH& head, int nSpacing);

// The steps a ledger-line group is searched in, nearest the staff first: each line, the space
// between it and the next, and the space beyond the last line. Empty for an empty group.
std::vector<TRectXYWH> BuildLedgerSteps(const TLedgerGroup& group, const CLocStave& stave);

// Heads within the first head's width in x on one stave at different positions form a chord,
// handed to the collector as one group.
void GroupWholeNoteChords(std::vector<TWholeNote>& notes, TLocStemlessNotes& collector);

} // namespace qm
