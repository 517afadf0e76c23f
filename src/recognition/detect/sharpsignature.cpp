/*
 * Finds key signatures of sharps by locating two neighbouring sharps as pairs of upright strokes,
 * confirming each box with the classifier, then collecting up to five more to the right. Treble
 * and bass share the base search and feed it patterns, places and a band check through virtual
 * methods; the C-clef class replaces the search, and SetRow must choose a row before its FindNext
 * and Accept can work. Records go into the caller's block from the index passed in, and the index
 * after the last good one comes back; slots from there on may hold half-filled leftovers.
 */
#include "recognition/detect/sharpsignature.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kMaxRightStrokeRange = 300;

// Stroke patterns of sharps 1 to 7 in the treble clef, item by item.
struct TSharpPatternRow
{
    // Items really used; a row with five leaves the sixth zeroed, and FillSharpPattern stops at
    // count so that it never enters a pattern.
    int count;
    TStrokeItem items[6];
};
const TSharpPatternRow kTrebleSharpPatterns[7] = {
    { 5, { { -3, 600, false }, { -1, 750, true }, { 1, 750, true }, { 3, 900, false }, { 5, 300, false } } },
    { 5, { { -1, 400, false }, { 1, 400, true }, { 3, 700, true }, { 5, 400, true }, { 7, 400, false } } },
    { 6,
        { { -3, 300, true }, { -1, 600, true }, { 1, 500, true }, { 3, 500, false }, { 5, 400, false },
            { 7, 400, false } } },
    { 5, { { -1, 600, false }, { 1, 700, true }, { 3, 700, true }, { 5, 900, false }, { 7, 400, false } } },
    { 6,
        { { -1, 300, false }, { 1, 600, false }, { 3, 450, true }, { 5, 600, true }, { 7, 450, true },
            { 9, 400, false } } },
    { 5, { { -1, 400, true }, { 1, 600, true }, { 3, 400, true }, { 5, 400, false }, { 7, 400, false } } },
    { 5, { { -1, 400, false }, { 1, 900, false }, { 3, 500, true }, { 5, 500, true }, { 7, 900, false } } },
};
// Sharps 1 to 4 in the bass clef; sharps 5 to 7 are the treble ones two positions lower, as their
// places are.
const TSharpPatternRow kBassSharpPatterns[4] = {
    { 5, { { -1, 400, false }, { 1, 750, true }, { 3, 750, true }, { 5, 900, false }, { 7, 400, false } } },
    { 6,
        { { -1, 300, false }, { 1, 400, false }, { 3, 500, true }, { 5, 750, true }, { 7, 500, true },
            { 9, 300, false } } },
    { 5, { { -1, 300, true }, { 1, 700, true }, { 3, 400, true }, { 5, 400, false }, { 7, 350, false } } },
    { 5, { { -1, 400, false }, { 1, 900, false }, { 3, 700, true }, { 5, 700, true }, { 7, 900, false } } },
};
// Stave position of each sharp, in signature order. Positions grow downwards, p - 3 being the top
// of a sharp and p + 3 its bottom. Each bass place is the treble one plus 2, such as -1 and 1 for
// the third sharp, which is what lets the bass recogniser shift treble patterns.
const int kTrebleSharpPositions[7] = { 0, 3, -1, 2, 5, 1, 4 };
const int kBassSharpPositions[7] = { 2, 5, 1, 4, 7, 3, 6 };
// Signature clefs of the C-clef rows, in the order searched.
const int kCClefRows[4] = { SIGCLEF_TENOR, SIGCLEF_ALTO, SIGCLEF_NONE, SIGCLEF_SOPRANO };

void FillSharpPattern(const TSharpPatternRow& row, int nShift, TStrokePattern& pattern)
{
    pattern.Clear();
    for (int i = 0; i < row.count; ++i) {
        TStrokeItem item = row.items[i];
        item.position += nShift;
        AddPatternItem(pattern, item);
    }
}

// First column past the rectangle, not its last one: x 100 and width 2 give 102. Callers that need
// the last column subtract 1.
int SharpRectRight(const TRectXYWH& r)
{
    return r.x + r.width;
}

} // namespace

// ---- SharpSignatureRecognizer ----

void SharpSignatureRecognizer::SetupPatterns(TStrokePattern*) { }

void SharpSignatureRecognizer::SetupExpectedPositions(int*) { }

bool SharpSignatureRecognizer::CheckFirstAccidentals(CLocStave&, const TRectXYWH*, const TRectXYWH*)
{
    return true;
}

// Walks the first sharp's left stroke across the stave and looks for a second sharp at a fitting
// distance. A failed try restarts further right; a success is extended and the search goes on
// behind it, so one stave can yield several records.
int SharpSignatureRecognizer::RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex)
{
    int first = 0;
    int last = 0;
    if (!TraceColumns(stave, first, last))
        return nIndex;
    TStrokePattern patterns[7];
    int positions[7] = { 0, 0, 0, 0, 0, 0, 0 };
    SetupPatterns(patterns);
    SetupExpectedPositions(positions);
    const int x0 = first + 10;
    const int end = last - 10;
    const int sp = LineSpacing(stave);
    // The gap between the two left strokes must lie between about 0.75 and 1.5 spacings: a spacing
    // of 20 gives 15 to 30 columns, both ends allowed.
    const int maxGap = (3 * sp + 1) / 2;
    const int minGap = (3 * sp + 2) / 4;
    auto findFirst = [&](int c) { return FindStroke(stave, c, end - c + 1, patterns[0]); };

    int e = findFirst(x0);
    while (e != -1) {
        const int f = RefineStrokeX(stave, e, positions[0]);
        if (f + 2 > end) {
            e = findFirst(e + 2);
            continue;
        }
        // The refinement moves a stroke by at most seven columns: a second stroke found further
        // right would be too far from the first anyway.
        const int end2 = std::min(end, f + maxGap + 7);
        const int m = FindStroke(stave, f + 2, end2 - (f + 2) + 1, patterns[1]);
        if (m == -1) {
            e = findFirst(e + 2);
            continue;
        }
        const int o = RefineStrokeX(stave, m, positions[1]);
        if (o - f > maxGap || o - f < minGap) {
            e = findFirst(e + 2);
            continue;
        }
        // Tested before the slot is touched, so that a full block is never written past its end.
        if (nIndex >= kKeySignBlockSize)
            return kKeySignBlockSize;
        TLocKeySign& r = pBlock[nIndex];
        r.stave = stave.GetNumber();
        InitResult(r);
        TRectXYWH sharp1[2];
        TRectXYWH sharp2[2];
        if (!LocateSharpStrokes(stave, f, positions[0], sharp1[0], sharp1[1])
            || !LocateSharpStrokes(stave, o, positions[1], sharp2[0], sharp2[1])
            || !StrokesBalanced(stave, sharp1[0], sharp1[1]) || !StrokesBalanced(stave, sharp2[0], sharp2[1])
            || !CheckFirstAccidentals(stave, sharp1, sharp2)) {
            e = findFirst(o + 2);
            continue;
        }
        const TRectXYWH box0 = MakeSharpBox(stave, sharp1[0], sharp1[1], positions[0]);
        const TRectXYWH box1
            = IsEmptyBox(box0) ? TRectXYWH {} : MakeSharpBox(stave, sharp2[0], sharp2[1], positions[1]);
        if (IsEmptyBox(box0) || IsEmptyBox(box1)) {
            e = findFirst(o + 2);
            continue;
        }
        r.boxes[0] = box0;
        r.boxes[1] = box1;
        r.count = 2;
        FindRemainingSharps(stave, sharp1, sharp2, r, patterns, positions);
        ++nIndex;
        e = findFirst(SharpRectRight(r.boxes[r.count - 1]) + 4);
    }
    return nIndex;
}

// Slides a strip two columns wide over the range and keeps the first of equally dark ones. With a
// spacing of 20 the strips start at x + 7 to x + 19. A count of 0 already beats the initial -1, so
// a blank range returns its first column instead of -1.
int SharpSignatureRecognizer::FindRightStroke(const CLocStave& stave, int x, int p)
{
    const int sp = LineSpacing(stave);
    const int s = x + (sp + 1) / 3;
    const int n = x + sp - s;
    if (n <= 0 || n > kMaxRightStrokeRange)
        return -1;
    const TStaffLineSample lines = Lines(stave, s);
    const int top = lines.GetPositionY(p - 3);
    const int bottom = lines.GetPositionY(p + 3) + 1;
    int best = -1;
    int bestCount = -1;
    for (int i = s; i < s + n; ++i) {
        const int count = BlackCount(stave, i, top, i + 2, bottom);
        if (count > bestCount) {
            bestCount = count;
            best = i;
        }
    }
    return best;
}

bool SharpSignatureRecognizer::LocateSharpStrokes(
    const CLocStave& stave, int x, int p, TRectXYWH& left, TRectXYWH& right)
{
    const int c = FindRightStroke(stave, x, p);
    if (c == -1)
        return false;
    const TStaffLineSample lines = Lines(stave, (x + c) / 2);
    const int t = lines.GetPositionY(p - 3);
    const int h = lines.GetPositionY(p + 3) - t;
    left = TRectXYWH { x, t, 2, h };
    right = TRectXYWH { c, t, 2, h };
    return true;
}

// Widens the strokes by about a third of a spacing on both sides and lets the classifier decide.
// For strokes of width 2 at 100 and 112 and a spacing of 20, d is 7 and the box covers columns 93
// to 119, a width of 27.
TRectXYWH SharpSignatureRecognizer::MakeSharpBox(
    const CLocStave& stave, const TRectXYWH& left, const TRectXYWH& right, int p)
{
    const TStaffLineSample lines = Lines(stave, (left.x + right.x + right.width - 1) / 2);
    const int t = lines.GetPositionY(p - 3);
    const int b = lines.GetPositionY(p + 3);
    const int d = (LineSpacing(stave) + 1) / 3;
    TRectXYWH box;
    box.x = std::min(left.x, right.x) - d;
    box.y = t;
    box.width = std::max(SharpRectRight(left), SharpRectRight(right)) + d - 1 - box.x;
    box.height = b - t + 1;
    return ClassifyBox(box) == SYMBOL_CODE_SHARP ? box : TRectXYWH {};
}

// Adds the third to seventh sharp in their fixed order and stops at the first that is missing,
// misplaced or refused; the record keeps what was found so far. It must arrive with two boxes, as
// the mean spacing below divides by count - 1.
void SharpSignatureRecognizer::FindRemainingSharps(CLocStave& stave, const TRectXYWH* pSharp1Strokes,
    const TRectXYWH* pSharp2Strokes, TLocKeySign& record, const TStrokePattern* pPatterns,
    const int* pPositions)
{
    int x0 = SharpRectRight(pSharp2Strokes[1]) + 2;
    // The span of the first two sharps bounds where each further one may start.
    const int w = SharpRectRight(pSharp2Strokes[1]) - 1 - pSharp1Strokes[0].x;
    for (int k = 3; k <= 7; ++k) {
        const int e = FindStroke(stave, x0, w, pPatterns[k - 1]);
        if (e == -1)
            return;
        const int f = RefineStrokeX(stave, e, pPositions[k - 1]);
        if (f < x0 || f > x0 + w - 1)
            return;
        TRectXYWH left;
        TRectXYWH right;
        if (!LocateSharpStrokes(stave, f, pPositions[k - 1], left, right))
            return;
        const TRectXYWH box = MakeSharpBox(stave, left, right, pPositions[k - 1]);
        // The distance to the previous box must stay under one and a half mean spacings. Boxes at
        // 100 and 122 give a mean of 22 and a limit of 33, so a third box is refused from column
        // 155 on.
        const int meanSpacing = (record.boxes[record.count - 1].x - record.boxes[0].x) / (record.count - 1);
        if (IsEmptyBox(box) || box.x - record.boxes[k - 2].x >= (3 * meanSpacing + 1) / 2)
            return;
        record.boxes[k - 1] = box;
        record.count = k;
        x0 = SharpRectRight(right) + 2;
    }
}

// ---- Treble and bass ----

void TrebleSharpSignatureRecognizer::InitResult(TLocKeySign& record)
{
    record.kind = KEYSIGN_SHARPS;
    record.count = 2;
}

void TrebleSharpSignatureRecognizer::SetupPatterns(TStrokePattern* pPatterns)
{
    for (int k = 0; k < 7; ++k)
        FillSharpPattern(kTrebleSharpPatterns[k], 0, pPatterns[k]);
}

void TrebleSharpSignatureRecognizer::SetupExpectedPositions(int* pPositions)
{
    std::copy(kTrebleSharpPositions, kTrebleSharpPositions + 7, pPositions);
}

bool TrebleSharpSignatureRecognizer::CheckFirstAccidentals(
    CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes)
{
    return IsBandClear(stave, pSharp1Strokes[0], pSharp2Strokes[1], 7, 600, 0);
}

void BassSharpSignatureRecognizer::InitResult(TLocKeySign& record)
{
    record.kind = KEYSIGN_SHARPS;
    record.count = 2;
}

void BassSharpSignatureRecognizer::SetupPatterns(TStrokePattern* pPatterns)
{
    for (int k = 0; k < 4; ++k)
        FillSharpPattern(kBassSharpPatterns[k], 0, pPatterns[k]);
    // Shifting by 2 turns the first item of the fifth treble pattern from position -1 into 1, in
    // step with the place moving from 5 to 7.
    for (int k = 4; k < 7; ++k)
        FillSharpPattern(kTrebleSharpPatterns[k], 2, pPatterns[k]);
}

void BassSharpSignatureRecognizer::SetupExpectedPositions(int* pPositions)
{
    std::copy(kBassSharpPositions, kBassSharpPositions + 7, pPositions);
}

bool BassSharpSignatureRecognizer::CheckFirstAccidentals(
    CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes)
{
    return IsBandClear(stave, pSharp1Strokes[0], pSharp1Strokes[1], 7, 600, 0)
        && IsBandClear(stave, pSharp2Strokes[0], pSharp2Strokes[1], 1, 500, 2);
}

// ---- C clefs ----

void CClefSharpSignatureRecognizer::SetRow(int nSignatureClef)
{
    GetKeyPositions(KEYSIGN_SHARPS, nSignatureClef, m_aRow);
    m_pRow = m_aRow;
}

// Each row of places searches the whole stave again, so records from different rows can cover the
// same columns. Within a row, FindNext finds the first two sharps, Accept appends the rest, and
// the search resumes at the last column of the last box.
int CClefSharpSignatureRecognizer::RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex)
{
    int first = 0;
    int last = 0;
    if (!TraceColumns(stave, first, last))
        return nIndex;
    for (int clef : kCClefRows) {
        SetRow(clef);
        if (nIndex >= kKeySignBlockSize)
            return kKeySignBlockSize;
        pBlock[nIndex].Init(stave.GetNumber(), KEYSIGN_SHARPS);
        pBlock[nIndex].count = 2;
        if (FindNext(stave, first + 10, pBlock[nIndex]) == -1)
            continue;
        for (;;) {
            Accept(stave, pBlock[nIndex]);
            const TRectXYWH b = pBlock[nIndex].boxes[pBlock[nIndex].count - 1];
            if (++nIndex >= kKeySignBlockSize)
                return kKeySignBlockSize;
            pBlock[nIndex].Init(stave.GetNumber(), KEYSIGN_SHARPS);
            pBlock[nIndex].count = 2;
            if (FindNext(stave, SharpRectRight(b) - 1, pBlock[nIndex]) == -1)
                break;
        }
    }
    return nIndex;
}

// Returns the column after the second sharp's right stroke, or -1 when no further pair is found.
// nStart doubles as loop state: after a failed candidate with its left stroke at 150 it becomes
// 151, and c jumps there. If the stroke lies left of c, c steps on by 2 instead, so the loop makes
// progress either way.
int CClefSharpSignatureRecognizer::FindNext(CLocStave& stave, int nStart, TLocKeySign& record)
{
    int first = 0;
    int last = 0;
    if (!m_pRow || !TraceColumns(stave, first, last))
        return -1;
    const int p1 = m_pRow[0];
    const int p2 = m_pRow[1];
    TStrokePattern a;
    TStrokePattern b;
    BuildSharpStrokePattern(p1, a);
    BuildSharpStrokePattern(p2, b);
    const int end = last - 10;
    const int sp = LineSpacing(stave);
    int c = -1;
    for (;;) {
        c = c < nStart ? nStart : c + 2;
        if (c > end)
            return -1;
        TRectXYWH sharp1[2];
        TRectXYWH sharp2[2];
        FindStrokePair(stave, c, end - c + 1, a, a, sharp1[0], sharp1[1]);
        if (IsEmptyBox(sharp1[0]))
            return -1;
        nStart = sharp1[0].x + 1;
        if (IsEmptyBox(sharp1[1]))
            continue;
        FindStrokePair(stave, SharpRectRight(sharp1[1]), (3 * sp + 1) / 2, b, b, sharp2[0], sharp2[1]);
        if (IsEmptyBox(sharp2[0]) || IsEmptyBox(sharp2[1]))
            continue;
        if (!IsPairCentred(stave, sharp1, sharp2) || !StrokesBalanced(stave, sharp1[0], sharp1[1])
            || !StrokesBalanced(stave, sharp2[0], sharp2[1]) || !CheckFirstAccidentals(stave, sharp1, sharp2))
            continue;
        const TRectXYWH box0 = MakeSharpBox(stave, sharp1[0], sharp1[1], p1);
        if (IsEmptyBox(box0))
            continue;
        const TRectXYWH box1 = MakeSharpBox(stave, sharp2[0], sharp2[1], p2);
        if (IsEmptyBox(box1))
            continue;
        record.boxes[0] = box0;
        record.boxes[1] = box1;
        record.count = 2;
        return SharpRectRight(sharp2[1]);
    }
}

// Appends sharps while each one follows directly on the last; the test of count against k - 1 ends
// the loop as soon as an append has not raised it.
void CClefSharpSignatureRecognizer::Accept(CLocStave& stave, TLocKeySign& record)
{
    if (!m_pRow)
        return;
    const int sp = LineSpacing(stave);
    for (int k = 3; k <= 7 && record.count == k - 1; ++k) {
        const TRectXYWH& prev = record.boxes[k - 2];
        TStrokePattern pattern;
        BuildSharpStrokePattern(m_pRow[k - 1], pattern);
        TRectXYWH left;
        TRectXYWH right;
        // The search begins inside the previous box, whose margin reaches beyond its strokes. With
        // a spacing of 20 and a box ending on column 119 it covers 20 columns from 111.
        FindStrokePair(stave, SharpRectRight(prev) - 1 - (2 * sp + 2) / 5, sp, pattern, pattern, left, right);
        if (IsEmptyBox(left) || IsEmptyBox(right))
            return;
        const TRectXYWH box = MakeSharpBox(stave, left, right, m_pRow[k - 1]);
        if (IsEmptyBox(box))
            return;
        record.Append(box);
    }
}

// Adds up the ink of all four strokes in three windows of equal span, so the sums compare
// directly. A tie still passes, and so do strokes without any ink.
bool CClefSharpSignatureRecognizer::IsPairCentred(
    const CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes)
{
    if (!m_pRow)
        return false;
    int sums[3] = { 0, 0, 0 };
    const TRectXYWH* sharps[2] = { pSharp1Strokes, pSharp2Strokes };
    for (int s = 0; s < 2; ++s) {
        const TRectXYWH& left = sharps[s][0];
        const TRectXYWH& right = sharps[s][1];
        const int p = m_pRow[s];
        const TStaffLineSample lines = Lines(stave, (left.x + right.x) / 2);
        const int ranges[3][2] = { { p - 3, p + 3 }, { p - 4, p + 2 }, { p - 2, p + 4 } };
        for (int w = 0; w < 3; ++w) {
            const int top = lines.GetPositionY(ranges[w][0]);
            const int bottom = lines.GetPositionY(ranges[w][1]) + 1;
            for (const TRectXYWH* stroke : { &left, &right })
                sums[w] += BlackCount(stave, stroke->x, top, stroke->x + 2, bottom);
        }
    }
    return sums[0] >= sums[1] && sums[0] >= sums[2];
}

// Picks the bands by the first two places of the row, each pair having its own. A row that starts
// with any other pair is refused, so FindNext reports nothing for it.
bool CClefSharpSignatureRecognizer::CheckFirstAccidentals(
    CLocStave& stave, const TRectXYWH* pSharp1Strokes, const TRectXYWH* pSharp2Strokes)
{
    if (!m_pRow)
        return false;
    const int p1 = m_pRow[0];
    const int p2 = m_pRow[1];
    const TRectXYWH* s1 = pSharp1Strokes;
    const TRectXYWH* s2 = pSharp2Strokes;
    if (p1 == 6 && p2 == 2)
        return IsBandClear(stave, s1[0], s1[1], 1, 600, 2) && IsBandClear(stave, s2[0], s2[1], 7, 600, 2);
    if (p1 == 1 && p2 == 4)
        return IsBandClear(stave, s1[0], s1[1], 7, 600, 0) && IsBandClear(stave, s2[0], s2[1], -1, 600, 0);
    // Soprano: the second sharp stands low, its top a spacing below the first one's.
    if (p1 == 5 && p2 == 8)
        return IsBandClear(stave, s1[0], s1[1], -1, 600, 0) && IsBandClear(stave, s2[0], s2[1], 1, 600, 0);
    return false;
}

} // namespace qm
