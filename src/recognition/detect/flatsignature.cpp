/*
 * Finds key signatures of two or more flats by reading a stave's stem candidates from left to
 * right and testing how each stands against the staff lines. A candidate that passes gets a box
 * built around it, which counts only when the symbol net reads it as a flat. For bass, tenor, alto
 * and soprano, FindNext settles the first two flats and Accept adds up to five more to the same
 * record. The treble class does the whole walk in RecognizeInStave from its own table. Both need
 * the candidates ordered by falling x, since they read from the last index down and stop past the
 * window.
 */
#include "recognition/detect/flatsignature.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/rectfunctions.h"

#include <algorithm>

namespace qm {

namespace {

constexpr TFlatTest FlatCovers(int p)
{
    return { p, FLATTEST_COVERS, 1 };
}
constexpr TFlatTest FlatNotCovers(int p)
{
    return { p, FLATTEST_COVERS, 0 };
}
constexpr TFlatTest FlatContains(int p)
{
    return { p, FLATTEST_CONTAINS, 1 };
}
constexpr TFlatTest FlatNotContains(int p)
{
    return { p, FLATTEST_CONTAINS, 0 };
}

// Rows differ in length, so the tests are written as lists here and copied into the fixed arrays
// of TFlatPattern.
struct TFlatPatternRow
{
    std::initializer_list<TFlatTest> always;
    std::initializer_list<TFlatTest> clear;
};

// Boxes are half-open, so touching is not overlapping: rows 10 to 14 (y 10, height 5) do not meet
// a box with y 15.
bool FlatRowsOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

bool FlatColumnsOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width;
}

// The column every test of a box samples the staff lines at.
int FlatMiddleColumn(const TRectXYWH& box)
{
    // Rounds down to the left one of two middle columns: x 10 and width 4 give (20 + 4 - 1) / 2 =
    // 11.
    return (2 * box.x + box.width - 1) / 2;
}

} // namespace

void TFlatPattern::AddAlways(const TFlatTest& test)
{
    // A test beyond the array's capacity is dropped silently. The longest row below has six tests,
    // well under the ten allowed.
    if (nAlways < kMaxAlways)
        always[nAlways++] = test;
}

void TFlatPattern::AddClear(const TFlatTest& test)
{
    if (nClear < kMaxClear)
        clear[nClear++] = test;
}

FlatSignatureRecognizer::FlatSignatureRecognizer(CLocPage* pPage, int nSignatureClef, CKeySignatureInk* pInk)
    : KeySignatureRecognizer(pPage, pInk)
    , m_nSignatureClef(nSignatureClef)
{
    // The counts must be zero before SetupFlatPatterns runs, because it appends to the patterns
    // and does not replace them.
    for (TFlatPattern& pattern : m_aPatterns)
        pattern.Clear();
    GetKeyPositions(KEYSIGN_FLATS, nSignatureClef, m_aPositions);
    SetupFlatPatterns(nSignatureClef);
}

void FlatSignatureRecognizer::SetupFlatPatterns(int nSignatureClef)
{
    // Each row describes one flat of the signature in order, by the heights its stem reaches. The
    // first bass row asks for a stem that fills the bands around 3, 5 and 7 but stays out of those
    // around -1 and 9.
    static const TFlatPatternRow kBass[7] = {
        { { FlatNotCovers(-1), FlatNotContains(1), FlatCovers(3), FlatCovers(5), FlatCovers(7),
              FlatNotCovers(9) },
            {} },
        { { FlatNotContains(-2), FlatContains(3) }, { FlatNotContains(5), FlatNotCovers(7) } },
        { { FlatNotContains(1), FlatNotContains(9) }, {} },
        { { FlatCovers(1), FlatNotCovers(9) }, { FlatNotCovers(7) } },
        { { FlatNotContains(1) }, { FlatNotCovers(3) } },
        { { FlatNotContains(-1) }, { FlatNotContains(7) } },
        // The seventh flat stands in the space below the staff.
        { { FlatContains(9) }, {} },
    };
    static const TFlatPatternRow kTenor[7] = {
        { { FlatNotContains(-2), FlatCovers(1), FlatCovers(3), FlatNotContains(5) }, {} },
        { { FlatCovers(-1), FlatCovers(1), FlatNotContains(5) }, { FlatNotCovers(3) } },
        { { FlatCovers(1), FlatCovers(3), FlatCovers(5), FlatNotCovers(7) }, { FlatNotCovers(-1) } },
        { { FlatCovers(-1), FlatCovers(1), FlatNotCovers(7) }, { FlatNotCovers(5) } },
        { { FlatCovers(3), FlatCovers(5), FlatNotCovers(9) }, { FlatNotContains(1) } },
        { { FlatCovers(1), FlatCovers(3) }, { FlatNotCovers(5) } },
        { { FlatCovers(5), FlatCovers(7), FlatNotCovers(9) }, {} },
    };
    static const TFlatPatternRow kAlto[7] = {
        { { FlatNotCovers(-1), FlatCovers(3), FlatCovers(5), FlatNotContains(7) }, {} },
        { { FlatCovers(-1), FlatCovers(1), FlatCovers(3), FlatNotCovers(7) }, { FlatNotCovers(5) } },
        { { FlatNotCovers(-1), FlatCovers(3), FlatCovers(5), FlatCovers(7), FlatNotCovers(9) },
            { FlatNotCovers(1) } },
        { { FlatNotCovers(-3), FlatCovers(1), FlatCovers(3), FlatNotCovers(7) }, { FlatNotContains(5) } },
        { { FlatNotContains(1), FlatCovers(5), FlatCovers(7), FlatNotContains(9) }, { FlatNotContains(3) } },
        { { FlatCovers(1), FlatCovers(3), FlatCovers(5), FlatNotCovers(9) }, { FlatNotCovers(7) } },
        // The seventh flat sits on the bottom line: its bowl reaches into the space below.
        { { FlatCovers(5), FlatCovers(7), FlatCovers(9) }, {} },
    };
    static const TFlatPatternRow kSoprano[7] = {
        { { FlatNotContains(-3), FlatCovers(-1), FlatCovers(1), FlatCovers(3), FlatNotCovers(5) }, {} },
        { { FlatNotCovers(-1), FlatCovers(3), FlatCovers(5), FlatCovers(7), FlatNotCovers(9) },
            { FlatNotContains(1) } },
        { { FlatNotContains(-2), FlatCovers(1), FlatCovers(3), FlatNotContains(8) }, { FlatNotContains(6) } },
        { { FlatNotContains(1), FlatCovers(5), FlatCovers(7), FlatNotContains(9) }, {} },
        { { FlatNotContains(-1), FlatCovers(3), FlatCovers(5) }, {} },
        { { FlatCovers(7), FlatCovers(9) }, {} },
        // The seventh flat (F) stands in the lowest space but one, as the tenor clef's fifth.
        { { FlatCovers(3), FlatCovers(5), FlatNotCovers(9) }, {} },
    };
    const TFlatPatternRow* rows = nullptr;
    switch (nSignatureClef) {
    case SIGCLEF_BASS:
        rows = kBass;
        break;
    case SIGCLEF_TENOR:
        rows = kTenor;
        break;
    case SIGCLEF_ALTO:
        rows = kAlto;
        break;
    case SIGCLEF_SOPRANO:
        rows = kSoprano;
        break;
    default:
        // Other clefs keep empty patterns, and an empty pattern rejects nothing. The treble
        // recogniser is built this way and reads kTrebleFlats instead.
        return;
    }
    for (int k = 0; k < 7; ++k) {
        for (const TFlatTest& test : rows[k].always)
            m_aPatterns[k].AddAlways(test);
        for (const TFlatTest& test : rows[k].clear)
            m_aPatterns[k].AddClear(test);
    }
}

void FlatSignatureRecognizer::InitResult(TLocKeySign& record)
{
    record.kind = KEYSIGN_FLATS;
    // Two is the smallest signature reported: FindNext needs both flats before it succeeds, and
    // Accept goes on only from a count of exactly two.
    record.count = 2;
}

bool FlatSignatureRecognizer::CoversBand(const CLocStave& stave, const TRectXYWH& box, int p)
{
    const TStaffLineSample lines = Lines(stave, FlatMiddleColumn(box));
    const int top = lines.GetPositionY(p - 1);
    const int h = lines.GetPositionY(p + 1) - top + 1;
    // Guards the division below when the sampled lines give no usable band.
    if (h <= 0)
        return false;
    // More than 35 percent of the band's height must be shared, in integer thousandths. With
    // positions p - 1 and p + 1 twenty rows apart, h is 21: 7 shared rows give 333 and fail, 8
    // give 380 and pass.
    return VerticalOverlap(box, TRectXYWH { box.x, top, box.width > 0 ? box.width : 1, h }) * 1000 / h > 350;
}

bool FlatSignatureRecognizer::ContainsPosition(const CLocStave& stave, const TRectXYWH& box, int p)
{
    if (box.width <= 0)
        return false;
    const int y = Lines(stave, FlatMiddleColumn(box)).GetPositionY(p);
    return box.y <= y && y < box.y + box.height;
}

bool FlatSignatureRecognizer::PassesTest(const CLocStave& stave, const TRectXYWH& box, const TFlatTest& test)
{
    const bool result = test.kind == FLATTEST_CONTAINS ? ContainsPosition(stave, box, test.position)
                                                       : CoversBand(stave, box, test.position);
    return result == (test.expected != 0);
}

TRectXYWH FlatSignatureRecognizer::MatchCandidate(const CLocStave& stave, int x0, int w,
    const TFlatPattern& pattern, const TRectXYWH& previous, const TRectXYWH& band)
{
    const int sp = LineSpacing(stave);
    // Walking the indices down means walking x up, which is why the first entry past the window
    // can end the search.
    for (int i = stave.m_nStemCandidates - 1; i >= 0; --i) {
        const TRectXYWH& c = stave.m_aStemCandidates[i];
        // The left bound is exclusive, so a caller that passes the x of an earlier candidate does
        // not get that one back.
        if (c.x <= x0)
            continue;
        if (c.x >= x0 + w)
            break;
        if (!IsEmptyBox(band) && !FlatRowsOverlap(c, band))
            continue;
        bool pass = true;
        // Close to the previous flat the clear tests are skipped. With a spacing of 20 and the
        // previous flat at x 100, a candidate at 121 is still close and one at 122 is clear.
        // Without a previous flat they apply.
        if (IsEmptyBox(previous) || c.x > previous.x + sp + 1)
            for (int k = 0; k < pattern.nClear && pass; ++k)
                pass = PassesTest(stave, c, pattern.clear[k]);
        for (int k = 0; k < pattern.nAlways && pass; ++k)
            pass = PassesTest(stave, c, pattern.always[k]);
        if (pass)
            return c;
    }
    return TRectXYWH {};
}

bool FlatSignatureRecognizer::HasBowlAboveLine(
    const CLocStave& stave, int p, const TRectXYWH& box, const TRectXYWH& candidate)
{
    if (p % 2 != 0)
        return true;
    const int sp = LineSpacing(stave);
    const int y = Lines(stave, FlatMiddleColumn(box)).GetPositionY(p);
    // The scan starts a third of the way into the box and past the candidate itself, so that the
    // stem's own ink is not taken for the bowl.
    const int first = std::max(box.x + (box.width + 1) / 3, candidate.x + candidate.width + 1);
    const int last = box.x + box.width - 2;
    // Ink is counted in a narrow strip that ends at the line. For a spacing of 20 the strip starts
    // 13 rows above it and must hold at least 14 black pixels.
    const int need = 2 * ((sp + 1) / 3);
    for (int i = first; i <= last; ++i)
        if (BlackCount(stave, i, y - (2 * sp + 1) / 3, i + 2, y) >= need)
            return true;
    return false;
}

// Tries a few boxes of fixed shape and returns the first one confirmed, or the empty box. The
// result is the box and not the candidate, so it may start three columns left of the stem.
TRectXYWH FlatSignatureRecognizer::MakeFlatBox(
    CLocStave& stave, int p, const TRectXYWH& candidate, bool bCheck, const TRectXYWH* pNext)
{
    const TStaffLineSample lines = Lines(stave, FlatMiddleColumn(candidate));
    const int top = lines.GetPositionY(p - 4);
    const int w = LineSpacing(stave) + 1;
    const int h1 = lines.GetPositionY(p + 2) - 4 - top;
    const int h2 = lines.GetPositionY(p + 1) + 1 - top;
    TRectXYWH trials[4] = { { candidate.x, top, w, h1 }, { candidate.x - 3, top, w, h1 },
        { candidate.x, top, w, h2 }, { candidate.x - 3, top, w, h2 } };
    // The shorter height h2 is tried only for a flat in a space; one on a line gets the taller box
    // at both x offsets.
    const int nTrials = p % 2 != 0 ? 4 : 2;
    for (int t = 0; t < nTrials; ++t) {
        const TRectXYWH& box = trials[t];
        // The bowl test stands before the net, so the classifier is not run on a box that has no
        // bowl ink.
        if (IsEmptyBox(box) || !HasBowlAboveLine(stave, p, box, candidate)
            || ClassifyBox(box) != SYMBOL_CODE_FLAT)
            continue;
        if (!bCheck)
            return box;
        bool refused = false;
        for (int i = stave.m_nStemCandidates - 1; i >= 0; --i) {
            const TRectXYWH& e = stave.m_aStemCandidates[i];
            if (e.x <= candidate.x)
                continue;
            // The first neighbour that misses the box in rows or columns ends the check, even if a
            // later one would overlap.
            if (!FlatRowsOverlap(e, box) || !FlatColumnsOverlap(e, box))
                break;
            // Flats of a signature may stand closer than a box is wide: the box then reaches over
            // the following flat's stem, which hangs lower and is no sign of a wrong box.
            if (pNext && e.x == pNext->x && e.y == pNext->y && e.width == pNext->width
                && e.height == pNext->height)
                continue;
            if (e.y + e.height > box.y + box.height) {
                refused = true;
                break;
            }
        }
        if (!refused)
            return box;
    }
    return TRectXYWH {};
}

// Puts the first two flats into the record and returns the column 4 past the second box, or -1
// when no pair is left. Boxes may have been written to the record even when it returns -1.
int FlatSignatureRecognizer::FindNext(CLocStave& stave, int nStart, TLocKeySign& record)
{
    int first = 0;
    int last = 0;
    if (!TraceColumns(stave, first, last))
        return -1;
    const int end = last - 11;
    const int sp = LineSpacing(stave);
    int a = nStart;
    while (a <= end) {
        const TRectXYWH c1 = MatchCandidate(stave, a, end - a + 1, m_aPatterns[0], {}, {});
        if (IsEmptyBox(c1))
            return -1;
        const TRectXYWH c2 = MatchCandidate(stave, c1.x + c1.width + 1, 2 * sp, m_aPatterns[1], c1, {});
        if (!IsEmptyBox(c2)) {
            // The second candidate is found before the first box is built, because the neighbour
            // check has to know which stem to pass over.
            record.boxes[0] = MakeFlatBox(stave, m_aPositions[0], c1, true, &c2);
            record.boxes[1]
                = IsEmptyBox(record.boxes[0]) ? TRectXYWH {} : MakeFlatBox(stave, m_aPositions[1], c2, false);
            if (!IsEmptyBox(record.boxes[0]) && !IsEmptyBox(record.boxes[1])) {
                record.count = 2;
                return record.boxes[1].x + record.boxes[1].width + 4;
            }
        }
        // The pair failed, so the search moves past this first candidate. The start grows on each
        // round, which ends the loop.
        a = c1.x + 1;
    }
    return -1;
}

void FlatSignatureRecognizer::Accept(CLocStave& stave, TLocKeySign& record)
{
    const int sp = LineSpacing(stave);
    // The count must equal k - 1 on entry to each round, so flats are added without gaps and the
    // first one missing ends the signature with what it has.
    for (int k = 3; k <= 7 && record.count == k - 1; ++k) {
        const TRectXYWH previous = record.boxes[k - 2];
        // The candidate must share rows with the flat two before it, as flats alternate between a
        // higher and a lower series.
        const TRectXYWH band = record.boxes[k - 3];
        int x0 = previous.x;
        const int end = previous.x + 2 * sp - 1;
        TRectXYWH box {};
        while (x0 <= end) {
            const TRectXYWH c = MatchCandidate(stave, x0, end - x0 + 1, m_aPatterns[k - 1], previous, band);
            if (IsEmptyBox(c))
                return;
            // Only the third, fifth and seventh flats are checked against lower-reaching
            // neighbours, as in the treble table.
            box = MakeFlatBox(stave, m_aPositions[k - 1], c, k % 2 != 0);
            if (!IsEmptyBox(box))
                break;
            // The candidate passed the tests but its box was not confirmed, so the rest of the
            // same window is tried.
            x0 = c.x + 1;
        }
        if (IsEmptyBox(box))
            return;
        record.boxes[k - 1] = box;
        record.count = k;
    }
}

// ---- Treble ----

TrebleFlatSignatureRecognizer::TrebleFlatSignatureRecognizer(CLocPage* pPage, CKeySignatureInk* pInk)
    : FlatSignatureRecognizer(pPage, SIGCLEF_TREBLE, pInk)
{
}

namespace {

// The chain of treble flats: the tests of each flat's candidate, those applied when it stands clear
// of the flat before, the flat whose candidate's rows it must overlap (-1 none) and whether its box
// is checked against lower-reaching neighbours.
struct TTrebleFlatStep
{
    std::initializer_list<TFlatTest> always;
    std::initializer_list<TFlatTest> clear;
    // A zero-based index. From the third flat on it must name an earlier flat, because the chain
    // is indexed with it unchecked.
    int overlapFlat;
    bool check;
};

const TTrebleFlatStep kTrebleFlats[7] = {
    { { FlatNotCovers(-1), FlatCovers(1), FlatCovers(3), FlatCovers(5), FlatNotCovers(7) }, {}, -1, true },
    { { FlatCovers(-1), FlatCovers(1), FlatNotCovers(7) }, { FlatNotContains(3), FlatNotCovers(5) }, -1,
        false },
    { { FlatNotContains(-1), FlatNotContains(7) }, {}, 0, true },
    { { FlatCovers(-1), FlatNotCovers(7) }, { FlatNotCovers(5) }, 1, false },
    { { FlatNotContains(-1), FlatNotContains(9) }, { FlatNotCovers(1) }, 2, true },
    { { FlatNotContains(9) }, { FlatNotContains(5) }, 3, false },
    { { FlatNotCovers(1), FlatNotContains(9) }, {}, 4, true },
};

} // namespace

// Tries each candidate as the first flat and grows a chain to the right from it. Records are
// appended to pBlock from nIndex, and the new end index is returned.
int TrebleFlatSignatureRecognizer::RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex)
{
    const int sp = LineSpacing(stave);
    const TRectXYWH* cands = stave.m_aStemCandidates;
    auto passes = [&](const TRectXYWH& c, int k, const TRectXYWH* pPrevious) {
        const TTrebleFlatStep& step = kTrebleFlats[k];
        for (const TFlatTest& test : step.always)
            if (!PassesTest(stave, c, test))
                return false;
        if (pPrevious && c.x > pPrevious->x + sp + 1)
            for (const TFlatTest& test : step.clear)
                if (!PassesTest(stave, c, test))
                    return false;
        return true;
    };
    auto inWindow = [&](const TRectXYWH& c, const TRectXYWH& previous) {
        // With a spacing of 20 and the previous stem at x 100, stems up to x 139 are in reach. One
        // that starts no further right must still extend beyond column 100.
        return c.x > previous.x ? c.x < previous.x + 2 * sp : previous.x < c.x + c.width;
    };

    for (int i1 = stave.m_nStemCandidates - 1; i1 >= 0; --i1) {
        const TRectXYWH& c1 = cands[i1];
        if (!passes(c1, 0, nullptr))
            continue;
        // Flat 2: the first entry to the right that passes, up to one whose rows meet flat 1's.
        int chain[7] = { i1, -1, -1, -1, -1, -1, -1 };
        TRectXYWH boxes[7] = {};
        for (int j = i1 - 1; j >= 0; --j) {
            const TRectXYWH& c = cands[j];
            if (!inWindow(c, c1))
                break;
            // Noted before the tests, because a candidate sharing rows with flat 1 ends the search
            // whether it passes or not.
            const bool lastAllowed = FlatRowsOverlap(c, c1);
            if (passes(c, 1, &c1)) {
                boxes[0] = MakeFlatBox(stave, m_aPositions[0], c1, true, &c);
                boxes[1]
                    = IsEmptyBox(boxes[0]) ? TRectXYWH {} : MakeFlatBox(stave, m_aPositions[1], c, false);
                if (!IsEmptyBox(boxes[0]) && !IsEmptyBox(boxes[1])) {
                    chain[1] = j;
                    break;
                }
            }
            if (lastAllowed)
                break;
        }
        if (chain[1] < 0)
            continue;
        int count = 2;
        // The count reaches k + 1 only when flat k is found, so a missing flat stops the loop.
        // Each flat takes the first candidate that works, and earlier choices are not revisited.
        for (int k = 2; k < 7 && count == k; ++k) {
            const TRectXYWH& previous = cands[chain[k - 1]];
            const TRectXYWH& overlapWith = cands[chain[kTrebleFlats[k].overlapFlat]];
            for (int j = chain[k - 1] - 1; j >= 0; --j) {
                const TRectXYWH& c = cands[j];
                if (!inWindow(c, previous))
                    break;
                if (!FlatRowsOverlap(c, overlapWith) || !passes(c, k, &previous))
                    continue;
                const TRectXYWH box = MakeFlatBox(stave, m_aPositions[k], c, kTrebleFlats[k].check);
                if (!IsEmptyBox(box)) {
                    chain[k] = j;
                    boxes[k] = box;
                    ++count;
                    break;
                }
            }
        }
        // With the block full, further chains are still followed but not stored, so nIndex never
        // passes the block's size.
        if (nIndex >= kKeySignBlockSize)
            continue;
        TLocKeySign& r = pBlock[nIndex++];
        r.Init(stave.GetNumber(), KEYSIGN_FLATS);
        for (int k = 0; k < count; ++k)
            r.Append(boxes[k]);
    }
    return nIndex;
}

} // namespace qm
