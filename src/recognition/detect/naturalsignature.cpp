/*
 * Searches a stave for key signatures made of natural signs, trying in turn the eight rows of
 * places that sharps and flats take in four clefs. For each row the search first needs two
 * neighbouring naturals at the row's first two places, so a lone natural gives no record. That
 * pair is then extended to the right, one place at a time, up to seven. The same ink can fit
 * several rows, so overlapping records are weeded out at the end and the best filled one stays.
 */
#include "recognition/detect/naturalsignature.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/rectfunctions.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// The places of sharp and flat signatures in the treble, bass, tenor and alto clefs.
const int kNaturalRows[NaturalSignatureRecognizer::kRows][7] = {
    { 0, 3, -1, 2, 5, 1, 4 }, // treble sharps
    { 4, 1, 5, 2, 6, 3, 7 }, // treble flats
    { 2, 5, 1, 4, 7, 3, 6 }, // bass sharps
    // The seventh bass flat (F flat) stands in the space just below the bottom line, 9, where
    // engravers put it and where the flat recogniser looks; 10 would be the first ledger line.
    { 6, 3, 7, 4, 8, 5, 9 }, // bass flats
    { 6, 2, 5, 1, 4, 0, 3 }, // tenor sharps
    { 3, 0, 4, 1, 5, 2, 6 }, // tenor flats
    { 1, 4, 0, 3, 6, 2, 5 }, // alto sharps
    { 5, 2, 6, 3, 7, 4, 8 }, // alto flats
};

constexpr int kNaturalLeftStroke = 1;
constexpr int kNaturalRightStroke = 0;

// Edges are half open, so boxes that only touch do not overlap: one with x 10 and width 5 does not
// meet one starting at x 15.
bool NaturalBoxesOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.y < b.y + b.height && b.y < a.y + a.height && a.x < b.x + b.width && b.x < a.x + a.width;
}

// How unevenly wide the record's boxes are: the summed distance of each width from their mean.
int NaturalWidthSpread(const TLocKeySign& r)
{
    // The count is capped at the array size so that the loops stay inside the boxes. Widths 10, 12
    // and 15 have the integer mean 12 and give a spread of 2 + 0 + 3 = 5.
    const int n = std::min(r.count, int(TLocKeySign::kMaxBoxes));
    if (n <= 0)
        return 0;
    int sum = 0;
    for (int k = 0; k < n; ++k)
        sum += r.boxes[k].width;
    const int mean = sum / n;
    int spread = 0;
    for (int k = 0; k < n; ++k)
        spread += std::abs(r.boxes[k].width - mean);
    return spread;
}

} // namespace

const int* NaturalSignatureRecognizer::RowPositions(int nRow)
{
    // A row number out of range is clamped to the nearest row, so the pointer returned is good for
    // seven entries.
    return kNaturalRows[std::clamp(nRow, 0, kRows - 1)];
}

// Appends records from nIndex on and returns the index after the last one kept. Slots from the
// returned index on may hold leftovers of failed searches or removed records and must not be read.
int NaturalSignatureRecognizer::RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex)
{
    int first = 0;
    int last = 0;
    if (!TraceColumns(stave, first, last))
        return nIndex;
    const int index0 = nIndex;
    for (int row = 0; row < kRows && nIndex < kKeySignBlockSize; ++row) {
        pBlock[nIndex].Init(stave.GetNumber(), KEYSIGN_NATURALS);
        // Accept adds a third natural only when the count is exactly 2, so the record starts out
        // as a pair.
        pBlock[nIndex].count = 2;
        int c = FindNext(stave, first + 10, pBlock[nIndex], row);
        while (c != -1) {
            Accept(stave, c, row, pBlock[nIndex]);
            // The last box is copied before nIndex moves on, because the next search of this row
            // starts 4 columns past that box's right edge.
            const TRectXYWH b = pBlock[nIndex].boxes[pBlock[nIndex].count - 1];
            if (++nIndex >= kKeySignBlockSize)
                break;
            pBlock[nIndex].Init(stave.GetNumber(), KEYSIGN_NATURALS);
            pBlock[nIndex].count = 2;
            c = FindNext(stave, b.x + b.width + 4, pBlock[nIndex], row);
        }
    }
    // Weeding starts at index0, so records that were in the block before this call are neither
    // compared nor moved.
    return RemoveOverlappingNaturals(pBlock, index0, nIndex);
}

// Looks for the first two naturals of a row from column nStart on. On success it fills two boxes
// and returns the last column of the second natural's left stroke, from which Accept goes on;
// otherwise it returns -1.
int NaturalSignatureRecognizer::FindNext(CLocStave& stave, int nStart, TLocKeySign& record, int nRow)
{
    int first = 0;
    int last = 0;
    if (!TraceColumns(stave, first, last))
        return -1;
    const int* row = RowPositions(nRow);
    const int pos1 = row[0];
    const int pos2 = row[1];
    TStrokePattern p1;
    TStrokePattern q1;
    TStrokePattern p2;
    TStrokePattern q2;
    BuildNaturalStrokePattern(pos1, kNaturalLeftStroke, false, p1);
    BuildNaturalStrokePattern(pos1, kNaturalRightStroke, true, q1);
    BuildNaturalStrokePattern(pos2, kNaturalLeftStroke, true, p2);
    BuildNaturalStrokePattern(pos2, kNaturalRightStroke, false, q2);
    const int end = last - 10;
    const int sp = LineSpacing(stave);
    int c = -1;
    for (;;) {
        // After a failed candidate the search resumes one column past its left stroke, or two
        // columns on if that would not move it forward, so the loop cannot stall. With c at 40 and
        // a left stroke found at 52, the next try starts at 53.
        c = c < nStart ? nStart : c + 2;
        if (c > end)
            return -1;
        TRectXYWH natural1[2];
        TRectXYWH natural2[2];
        FindStrokePair(stave, c, end - c + 1, p1, q1, natural1[0], natural1[1]);
        if (IsEmptyBox(natural1[0]))
            return -1;
        nStart = natural1[0].x + 1;
        if (IsEmptyBox(natural1[1]))
            continue;
        const TRectXYWH& b1 = natural1[1];
        // A lower second natural must start right of the first one's right stroke, while a higher
        // one may begin before it. With spacing 12, a left stroke at 50 and a right stroke at 56
        // of width 2, the search covers columns 58 to 63 or 52 to 63.
        const int x2 = pos2 > pos1 ? b1.x + b1.width : natural1[0].x + (sp + 2) / 5;
        const int last2 = b1.x + (2 * sp + 1) / 3 - 1;
        FindStrokePair(stave, x2, last2 - x2 + 1, p2, q2, natural2[0], natural2[1]);
        if (IsEmptyBox(natural2[0]) || IsEmptyBox(natural2[1]))
            continue;
        // A lower second natural whose left stroke sits on the first one's right stroke is that
        // stroke found again.
        if (pos2 > pos1 && NaturalBoxesOverlap(b1, natural2[0]))
            continue;
        if (!IsNaturalPairCentred(stave, natural1, natural2, pos1, pos2))
            continue;
        const TRectXYWH box0 = MakeNaturalBox(stave, natural1[0], natural1[1], pos1);
        if (IsEmptyBox(box0))
            continue;
        const TRectXYWH box1 = MakeNaturalBox(stave, natural2[0], natural2[1], pos2);
        if (IsEmptyBox(box1))
            continue;
        record.boxes[0] = box0;
        record.boxes[1] = box1;
        record.count = 2;
        return natural2[0].x + natural2[0].width - 1;
    }
}

// Extends the pair along the row and stops at the first place where no natural is found, keeping
// those found so far. The loop also ends if the count did not grow in the last round.
void NaturalSignatureRecognizer::Accept(CLocStave& stave, int nColumn, int nRow, TLocKeySign& record)
{
    const int* row = RowPositions(nRow);
    const int sp = LineSpacing(stave);
    const int d = (2 * sp + 2) / 5;
    int x0 = nColumn + d;
    for (int k = 3; k <= 7 && record.count == k - 1; ++k) {
        const int v = row[k - 1];
        const int u = row[k - 2];
        // The seventh natural has no successor; 1000 lies below every place in the table, so the
        // test n < v is false for it.
        const int n = k == 7 ? 1000 : row[k];
        TStrokePattern left;
        TStrokePattern right;
        BuildNaturalStrokePattern(v, kNaturalLeftStroke, v < u, left);
        BuildNaturalStrokePattern(v, kNaturalRightStroke, n < v, right);
        TRectXYWH a;
        TRectXYWH b;
        FindStrokePair(stave, x0, sp, left, right, a, b);
        if (IsEmptyBox(a) || IsEmptyBox(b))
            return;
        const TRectXYWH box = MakeNaturalBox(stave, a, b, v);
        if (IsEmptyBox(box))
            return;
        x0 = a.x + d;
        record.Append(box);
    }
}

// Checks that the strokes sit at the expected staff places and not one place off, by comparing the
// ink in three row ranges for each of the four strokes.
bool NaturalSignatureRecognizer::IsNaturalPairCentred(
    const CLocStave& stave, const TRectXYWH* pNatural1, const TRectXYWH* pNatural2, int p1, int p2)
{
    int votes = 0;
    const TRectXYWH* naturals[2] = { pNatural1, pNatural2 };
    const int positions[2] = { p1, p2 };
    for (int s = 0; s < 2; ++s) {
        const TRectXYWH& a = naturals[s][0];
        const TRectXYWH& b = naturals[s][1];
        const int v = positions[s];
        const TStaffLineSample lines = Lines(stave, (a.x + b.x) / 2);
        auto y = [&](int p) { return lines.GetPositionY(p); };
        // Row ranges at the expected place, one position higher and one lower; the left stroke
        // reaches higher than the right one.
        const int leftRows[3][2] = { { (y(v - 4) + y(v - 3)) / 2, y(v + 2) + 1 },
            { (y(v - 5) + y(v - 4)) / 2, y(v + 1) + 1 }, { (y(v - 3) + y(v - 2)) / 2, y(v + 3) + 1 } };
        const int rightRows[3][2] = { { y(v - 2), (y(v + 3) + y(v + 4) + 1) / 2 },
            { y(v - 3), (y(v + 2) + y(v + 3) + 1) / 2 }, { y(v - 1), (y(v + 4) + y(v + 5) + 1) / 2 } };
        for (int side = 0; side < 2; ++side) {
            const TRectXYWH& stroke = side == 0 ? a : b;
            const int(*rows)[2] = side == 0 ? leftRows : rightRows;
            int ink[3];
            for (int w = 0; w < 3; ++w)
                ink[w] = BlackCount(stave, stroke.x, rows[w][0], stroke.x + 3, rows[w][1]);
            // A tie counts for the expected place; three of the four strokes must agree, so one
            // damaged stroke does not reject the pair.
            if (ink[0] >= ink[1] && ink[0] >= ink[2])
                ++votes;
        }
    }
    return votes >= 3;
}

// The height comes from the staff positions around v and only the width from the strokes, so
// ragged stroke ends do not change the box. An empty box means that the classifier did not see a
// natural there.
TRectXYWH NaturalSignatureRecognizer::MakeNaturalBox(
    const CLocStave& stave, const TRectXYWH& left, const TRectXYWH& right, int v)
{
    const TStaffLineSample lines = Lines(stave, (left.x + right.x + right.width - 1) / 2);
    const int top = (lines.GetPositionY(v - 4) + lines.GetPositionY(v - 3)) / 2;
    const int bottom = (lines.GetPositionY(v + 4) + lines.GetPositionY(v + 3)) / 2;
    const int d = (LineSpacing(stave) + 1) / 3;
    TRectXYWH box;
    box.x = std::min(left.x, right.x) - d;
    box.y = top;
    // With spacing 12, d is 4: strokes at 50 and at 56 of width 2 give x 46 and width 58 + 4 - 1 -
    // 46 = 15.
    box.width = std::max(left.x + left.width, right.x + right.width) + d - 1 - box.x;
    box.height = bottom - top + 1;
    return ClassifyBox(box) == SYMBOL_CODE_NATURAL ? box : TRectXYWH {};
}

int NaturalSignatureRecognizer::RemoveOverlappingNaturals(TLocKeySign* pBlock, int nFirst, int nEnd)
{
    for (int p = nFirst; p < nEnd; ++p) {
        int q = p + 1;
        while (q < nEnd) {
            const TRectXYWH bp = pBlock[p].GetBounds();
            const TRectXYWH bq = pBlock[q].GetBounds();
            const int narrower = std::min(bp.width, bq.width);
            // Records clash when their shared width is at least 15 percent of the narrower one:
            // for widths 40 and 60, 6 shared columns give 150 and clash, 5 give 125 and do not.
            if (!NaturalBoxesOverlap(bp, bq) || narrower <= 0
                || HorizontalOverlap(bp, bq) * 1000 / narrower < 150) {
                ++q;
                continue;
            }
            // The record with fewer naturals goes; on equal counts the one with more uneven box
            // widths goes, and on a full tie the later one.
            int removed = q;
            if (pBlock[p].count != pBlock[q].count)
                removed = pBlock[p].count < pBlock[q].count ? p : q;
            else if (NaturalWidthSpread(pBlock[p]) > NaturalWidthSpread(pBlock[q]))
                removed = p;
            std::copy(pBlock + removed + 1, pBlock + nEnd, pBlock + removed);
            --nEnd;
            // Another record has moved into slot p and has to be compared with all that follow.
            // When q was removed, q stays, since the next record has slid into its slot.
            if (removed == p)
                q = p + 1;
        }
    }
    return nEnd;
}

} // namespace qm
