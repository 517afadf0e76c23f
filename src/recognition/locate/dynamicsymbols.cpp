/*
 * Decides whether a boxed mark on the page is a given dynamics marking, and hands accepted marks
 * to the page score under the staff they belong to. A Recognize method first refuses boxes of the
 * wrong size in staff spaces, then compares six measured features with reference values, and
 * mostly goes on to test letter shapes by ink profiles and runs; it returns -1 or the distance,
 * smaller being closer. The profile helpers write into the one buffer m_pProfile, so counts must
 * be read before the next profile call, including calls made inside the letter tests. TransferItem
 * later weighs text, note heads and white space to choose between the staves above and below a
 * mark.
 */
#include "recognition/locate/dynamicsymbols.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/dynamicletters.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/markrecognizer.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

// ---- shared image access ----

const CRleImage* CShapeSymbol::Image() const
{
    return GetPage() ? GetPage()->GetRleImage() : nullptr;
}

// Keeps the low 16 bits of the stored spacing. Without a table or a trace for staff n the result
// is 0, which TextLineBetween takes as a reason to give up.
int CShapeSymbol::Spacing(int n) const
{
    if (!m_pStaffTable)
        return 0;
    const TStaffTrace* pTrace = m_pStaffTable->GetStaff(n);
    return pTrace ? (pTrace->nSpacing & 0xFFFF) : 0;
}

// Plain Euclidean distance over the six features, with no weighting, so a feature with large
// values counts for more. Differences of 30 and 40 in two features and none elsewhere give 50,
// which a limit of 60 accepts and one of 25 refuses.
double CShapeSymbol::Distance(const CMarkRecognizer& marks, const int* pReference)
{
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
        const double d = double(marks.GetFeature(k)) - double(pReference[k]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

namespace {

// Fills pProfile with one ink count per column or row of the box, whose right and bottom edges are
// exclusive. The caller's buffer must hold nCount entries. An empty box gives a count of 0, and a
// missing buffer leaves nothing written though nCount may still be positive, so callers test the
// buffer themselves.
TSymbolProfile SymbolShapeProfile(
    const CRleImage* pImage, std::int16_t* pProfile, const CRect& box, bool bColumns)
{
    TSymbolProfile result;
    result.nCount = bColumns ? box.right - box.left : box.bottom - box.top;
    if (result.nCount <= 0 || !pProfile) {
        result.nCount = std::max(result.nCount, 0);
        return result;
    }
    TShortRect rect;
    rect.Set(box.left, box.top, box.right, box.bottom);
    const bool inside = pImage && box.left >= 0 && box.top >= 0 && box.right <= pImage->GetWidth()
        && box.bottom <= pImage->GetHeight();
    // A box reaching past the page is not clipped: its whole profile reads as white, so callers
    // that look for ink refuse it.
    if (!inside) {
        std::fill(pProfile, pProfile + result.nCount, std::int16_t(0));
        return result;
    }
    if (bColumns)
        pImage->ColumnProfile(rect, result.nMin, result.nMax, result.nMean, pProfile, pImage->m_pColumns);
    else
        pImage->RowProfile(rect, result.nMin, result.nMax, result.nMean, pProfile, pImage->m_pRows);
    return result;
}

} // namespace

TSymbolProfile CShapeSymbol::ColumnProfile(const CRect& box) const
{
    return SymbolShapeProfile(Image(), m_pProfile, box, true);
}

TSymbolProfile CShapeSymbol::RowProfile(const CRect& box) const
{
    return SymbolShapeProfile(Image(), m_pProfile, box, false);
}

// Returns true when the pixel at x is ink, false when it is white; either way start and end become
// the bounds of the run of that colour, end exclusive. A row off the page counts as white with the
// one-pixel run x to x + 1. The letter tests step from run to run by asking again at end or at
// start - 1.
bool CShapeSymbol::RowRun(int x, int y, int& start, int& end) const
{
    const CRleImage* pImage = Image();
    start = x;
    end = x + 1;
    if (!pImage || y < 0 || y >= pImage->GetHeight())
        return false;
    return pImage->GetRunInRow(start, end, y) == 0;
}

// The vertical counterpart of RowRun: start and end are rows here, and a column off the page reads
// as a one-pixel white run.
bool CShapeSymbol::ColumnRun(int x, int y, int& start, int& end) const
{
    const CRleImage* pImage = Image();
    start = y;
    end = y + 1;
    if (!pImage || x < 0 || x >= pImage->GetWidth())
        return false;
    return pImage->GetRunInColumn(x, start, end) == 0;
}

// ---- dynamics ----

CDynamicSymbol::CDynamicSymbol(
    CLocPage* pPage, int nKind, int nCommand, std::initializer_list<int> reference, int nThreshold)
    : CShapeSymbol(pPage, nKind)
{
    // At most six reference values are copied, the number Distance compares. An empty list copies
    // none, as for the markings built without a reference.
    m_nCommand = nCommand;
    m_nThreshold = nThreshold;
    std::copy(
        reference.begin(), reference.begin() + std::min<std::size_t>(reference.size(), 6), m_aReference);
}

// Translates a marking's command number to the kind AddDynamic receives. 16510, the command
// CDynamicP is built with, has no case of its own and gets its 5 from the default.
int CDynamicSymbol::DynamicKindOf(int nCommand)
{
    switch (nCommand) {
    case 16508:
        return 3;
    case 16509:
        return 4;
    case 16511:
        return 6;
    case 16512:
        return 7;
    case 16513:
        return 8;
    case 16514:
        return 9;
    case 16515:
        return 10;
    // sf and sfz map to their own kinds, not to p: the page hands them over as dynamics, since a
    // mark recognised and then dropped would be missing from the score the user corrects.
    case 16516:
        return 11;
    case 16517:
        return 12;
    case 16554:
        return 13;
    case 16555:
        return 14;
    case 16558:
        return 15;
    default:
        return 5;
    }
}

namespace {

// The y of a staff's top or bottom line at column x.
int StaffLineYAt(const TStaffTrace& trace, int x, bool bBottom)
{
    // The lines are interpolated at the mark's own column, so a staff that leans or bends is
    // measured where the mark stands.
    TStaffLineSample lines {};
    lines.nX = x;
    InterpolateStaffLines(lines, trace);
    return bBottom ? TStaffTrace::BottomLineY(lines) : TStaffTrace::TopLineY(lines);
}

} // namespace

// Starts from staff n, whose search found the mark, and picks a target of n, n - 1 or n + 1. The
// builder's cursor is moved while probing the neighbours, so it has to be set again before the
// mark is added, and it is put back on n afterwards for the caller.
void CDynamicSymbol::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    // Dynamics are written below the staff they belong to: a mark in the gap above a staff that
    // has a staff of its own system above it belongs to that one. Between two systems a mark
    // belongs to the nearer staff, whichever staff's search found it. Some engravers write them
    // over their staff instead: a mark under the lyrics of the staff above belongs to the one
    // below, in any gap; and on a page whose marks stand over its first staff but none under its
    // last, a mark between two systems belongs to the lower one.
    const CRect& rect = GetAt(i).rect;
    const int n = GetAt(i).nStaff;
    const int staves = m_pStaffTable ? m_pStaffTable->StaffCount() : 0;
    const TStaffTrace* pTrace = m_pStaffTable ? m_pStaffTable->GetStaff(n) : nullptr;
    // Taken before any probing, since the calls to SetCursorToStaff below change what
    // GetCursorSystem returns.
    const TPageSystem* pSystem = builder.GetCursorSystem(nCursor);
    bool bMoved = false;
    if (pTrace && pSystem && n < staves) {
        const int x = (rect.left + rect.right) / 2;
        const int middle = (rect.top + rect.bottom) / 2;
        const int top = StaffLineYAt(*pTrace, x, false);
        const int bottom = StaffLineYAt(*pTrace, x, true);
        int target = n;
        if (middle < top && n > 0) {
            const int upperBottom = StaffLineYAt(*m_pStaffTable->GetStaff(n - 1), x, true);
            // Above its staff the mark goes to the upper neighbour unless one of the tests below
            // brings it back to n. Within one system only a line of text does that; the comparison
            // of distances is for the gap between systems.
            target = n - 1;
            // This test moves the cursor as a side effect. A staff the cursor cannot reach counts
            // as belonging to another system.
            const bool sameSystem
                = builder.SetCursorToStaff(nCursor, n - 1) && builder.GetCursorSystem(nCursor) == pSystem;
            if (TextLineBetween(rect, n, upperBottom, rect.top))
                target = n;
            else if (!sameSystem
                && (MarksStandOverTheirStaves()
                    || !BelongsToUpper(rect, n - 1, middle - upperBottom, top - middle)))
                target = n;
        } else if (middle > bottom && n + 1 < staves) {
            // Below its staff the mark stays with n by default and moves down only on evidence.
            // Here a failed cursor move leaves otherSystem false, so the distances are not
            // compared.
            const int lowerTop = StaffLineYAt(*m_pStaffTable->GetStaff(n + 1), x, false);
            const bool otherSystem
                = builder.SetCursorToStaff(nCursor, n + 1) && builder.GetCursorSystem(nCursor) != pSystem;
            if (TextLineBetween(rect, n, bottom, rect.top))
                target = n + 1;
            else if (otherSystem
                && (MarksStandOverTheirStaves()
                    || !BelongsToUpper(rect, n, middle - bottom, lowerTop - middle)))
                target = n + 1;
        }
        // The probe may have left the cursor on a neighbour even when the target is n, so the
        // cursor is set explicitly in both cases, and a target that cannot be reached falls back
        // to n.
        bMoved = target != n && builder.SetCursorToStaff(nCursor, target);
        if (!bMoved)
            builder.SetCursorToStaff(nCursor, n);
    }
    builder.AddDynamic(nCursor, rect, DynamicKindOf(m_nCommand));
    if (bMoved)
        builder.SetCursorToStaff(nCursor, n);
}

// Horizontal distance from the mark to the nearest note heads of staff n, taken as the smaller of
// middle to middle and left edge to left edge, since a mark may be centred under a note or aligned
// with its left. A mark from 100 to 140 and heads from 100 to 120 give 10 and 0, so 0. Stems
// without notes are skipped, and with no heads the result is a huge number that the caller caps.
int CDynamicSymbol::HeadOffset(const CRect& rect, int n) const
{
    constexpr int kNone = 1 << 20;
    CLocStave* pStave = GetPage() ? GetPage()->GetStave(n) : nullptr;
    if (!pStave)
        return kNone;
    int best = kNone;
    const int x = (rect.left + rect.right) / 2;
    for (int k = 0; k < pStave->GetStemCount(); ++k) {
        const CLocStem& stem = pStave->GetStem(k);
        if (stem.GetNoteCount() == 0)
            continue;
        const CRect heads = stem.HeadsExtent();
        best = std::min(
            { best, std::abs((heads.left + heads.right) / 2 - x), std::abs(heads.left - rect.left) });
    }
    return best;
}

// The narrowest white gap over all columns of the mark, going up or down from its box. Ink
// touching the box in any column gives 0, and nLimit bounds the result when the ink is further
// off.
int CDynamicSymbol::Clearance(const CRect& rect, bool bUp, int nLimit) const
{
    int best = nLimit;
    for (int x = rect.left; x < rect.right; ++x) {
        int start = 0;
        int end = 0;
        const int y = bUp ? rect.top - 1 : rect.bottom;
        if (ColumnRun(x, y, start, end))
            return 0;
        best = std::min(best, bUp ? rect.top - start : end - rect.bottom);
    }
    return std::max(best, 0);
}

// Looks only at the outer edges of the page, above the first staff and below the last, because a
// mark there has just one staff it can belong to. The answer rests on the marks the page's lists
// hold at the time of the call, and a single mark under the last staff turns it to false.
bool CDynamicSymbol::MarksStandOverTheirStaves() const
{
    const CLocPage* pPage = GetPage();
    const int staves = m_pStaffTable ? m_pStaffTable->StaffCount() : 0;
    if (!pPage || staves < 2)
        return false;
    const TStaffTrace& first = *m_pStaffTable->GetStaff(0);
    const TStaffTrace& last = *m_pStaffTable->GetStaff(staves - 1);
    int over = 0;
    int under = 0;
    for (int kind = LOCMGR_DYN_PPPP; kind <= LOCMGR_DYN_SFZ; ++kind) {
        const CDynamicSymbol& marks = pPage->Dynamic(kind);
        for (int i = 0; i < marks.GetCount(); ++i) {
            const CRect& rect = marks.GetAt(i).rect;
            const int x = (rect.left + rect.right) / 2;
            const int middle = (rect.top + rect.bottom) / 2;
            over += middle < StaffLineYAt(first, x, false) ? 1 : 0;
            under += middle > StaffLineYAt(last, x, true) ? 1 : 0;
        }
    }
    return over > 0 && under == 0;
}

// Searches the rows between yFrom and yTo, leaving out the row of yFrom itself, in a window
// reaching eight spaces past the mark on each side so that enough letters can fall inside. Gaps
// lower than half a space are refused at once: with a spacing of 20, fewer than 10 rows.
bool CDynamicSymbol::TextLineBetween(const CRect& rect, int n, int yFrom, int yTo) const
{
    const CRleImage* pImage = Image();
    const int sp = Spacing(n);
    if (!pImage || sp <= 0 || yTo - yFrom < sp / 2)
        return false;
    return HoldsLineOfText(
        CutInkMask(*pImage, CRect(rect.left - 8 * sp, yFrom + 1, rect.right + 8 * sp, yTo)), sp);
}

bool CDynamicSymbol::BelongsToUpper(const CRect& rect, int nUpper, int nAbove, int nBelow) const
{
    // Between two systems an engraver writes a mark under the staff above or over the staff
    // below, close to the notes it belongs to and beside one of them: the lines' distance alone
    // misleads where the one staff's notes reach far into the gap and the other's do not. So the
    // staff's side also counts the white between the mark and the nearest ink on that side, and
    // how far across the page the mark stands from a note head of the staff.
    const int sp = Spacing(nUpper);
    // The cap keeps a distant head, or the huge value HeadOffset gives for a staff without heads,
    // from outweighing the other two terms.
    const int cap = 2 * sp;
    const int upper = nAbove + std::min(HeadOffset(rect, nUpper), cap) + Clearance(rect, true, nAbove);
    const int lower = nBelow + std::min(HeadOffset(rect, nUpper + 1), cap) + Clearance(rect, false, nBelow);
    // The smaller sum wins and a tie goes to the upper staff. With a spacing of 20, distances of
    // 60 and 70, head offsets of 5 and 100 and clearances of 30 and 15, upper is 60 + 5 + 30 = 95
    // and lower is 70 + 40 + 15 = 125, so the mark goes up.
    return upper <= lower;
}

// The limit itself still passes, and the fraction is dropped: 45.8 against a limit of 60 returns
// 45. Zero is therefore a valid, perfect match, and callers must test for a negative result.
int CDynamicSymbol::Within(const CMarkRecognizer& marks) const
{
    const double d = Distance(marks, m_aReference);
    return d > m_nThreshold ? -1 : int(d);
}

// Tests for a p in four steps: a tall stem followed by one lower peak, a bowl side that ends in
// the upper part with white beneath it, a white hole of steady width inside the bowl, and a stem
// whose left edge does not drift. Sizes scale with the staff space sp. It overwrites m_pProfile.
bool CDynamicSymbol::IsLetterP(const CRect& given, int sp) const
{
    if (!m_pProfile)
        return false;
    CRect box = given;
    int thr = int(0.8 * sp);
    const TSymbolProfile prof = ColumnProfile(CRect(box.left + 2, box.top, box.right, box.bottom));
    const std::int16_t* p = m_pProfile;
    for (int i = 0; i < prof.nCount; ++i) {
        // An empty column ends the letter, so ink of a neighbour beyond it takes no part in the
        // later steps.
        if (p[i] == 0) {
            box.right = box.left + i;
            break;
        }
    }
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    const int cy = (box.top + box.bottom) / 2;
    const int n = std::min(prof.nCount, std::max(w - 2, 0));

    // The stem and at most one further peak, the bowl's right side.
    int stem = -1;
    int stemHeight = 0;
    int second = -1;
    int previous = -1;
    for (int j = 2; j < w - 2 && j < n; ++j) {
        const int c = p[j];
        if (stem < 0) {
            // The stem has to be the tallest column of the whole profile and at least 0.8 of a
            // space high. The limit is then lowered for the bowl: with a spacing of 20 it is 16
            // for the stem and 12 afterwards.
            if (c == prof.nMax && c >= thr) {
                stem = previous = j;
                stemHeight = c;
                thr = int(thr * 0.8);
            }
            continue;
        }
        // A peak is no lower than its two neighbours on either side and stands more than half a
        // space from the last one, which keeps the columns of one thick stroke from counting
        // twice.
        bool peak = c >= p[j - 1] && c >= p[j - 2] && c >= thr && j - previous > 0.5 * sp;
        if (peak && j + 2 < n)
            peak = c >= p[j + 1] && c >= p[j + 2];
        if (!peak)
            continue;
        if (c > stemHeight || second >= 0)
            return false;
        second = previous = j;
    }
    if (stem < 0 || second < 0)
        return false;

    // The bowl's right side ends in the upper part; white below it down to near the bottom.
    const int sideX = box.left + second;
    int start = 0;
    int end = 0;
    // At mid height the bowl's side may be ink or already white. If it is white, the ink just
    // above that gap is taken; a gap reaching the top of the box means there is no bowl. Either
    // way end becomes the first row below the bowl's ink.
    if (!ColumnRun(sideX, cy, start, end)) {
        if (start <= box.top)
            return false;
        if (!ColumnRun(sideX, start - 1, start, end))
            return false;
    }
    const int e = end;
    if (e > cy + h / 4)
        return false;
    int gapStart = 0;
    int gapEnd = 0;
    ColumnRun(sideX, e, gapStart, gapEnd);
    // The white under the bowl must reach to within 0.3 of a space of the box's bottom, which
    // refuses letters with a second long stroke on the right.
    if (gapEnd < box.bottom - 0.3 * sp)
        return false;

    // Inside the bowl: a white hole of steady width.
    int x = box.left + (stem + second) / 2;
    const int y = (box.top + e) / 2;
    // If the chosen point falls on ink, it moves just off that run, away from whichever side the
    // run is nearer: to the right of the stem or to the left of the bowl's side.
    if (RowRun(x, y, start, end)) {
        const int middle = (start + end) / 2;
        x = std::abs(middle - (box.left + stem)) < std::abs(middle - sideX) ? end : start - 1;
    }
    if (RowRun(x, y, start, end) || start <= box.left + stem || end > box.right)
        return false;
    const int m = (start + end) / 2;
    int gapRows = 0;
    int openings = 0;
    double mean = 0.0;
    bool previousGap = false;
    int prevStart = 0;
    int prevEnd = 0;
    // Walks up the hole's middle column from the bowl's lower edge. Ink resets the count until
    // more than two white rows have been seen, so the bowl's lower stroke is passed over and its
    // upper stroke ends the walk.
    for (int row = e; row >= box.top; --row) {
        if (RowRun(m, row, start, end)) {
            previousGap = false;
            if (gapRows > 2)
                break;
            gapRows = 0;
            mean = 0.0;
            continue;
        }
        if (start < box.left)
            return false;
        // Counts rows whose gap spans at least the gap of the row below. Too many of them mean the
        // white keeps opening upwards and is not closed in like a bowl.
        if (previousGap && start <= prevStart && end >= prevEnd && ++openings > 0.6 * sp)
            return false;
        const int width = end - start;
        // A sudden widening means the white has leaked out of the bowl. With a mean of 8 over four
        // rows, a width of 12 exceeds 11.3 and refuses the letter, while 11 passes and moves the
        // mean to 8.6.
        if (gapRows > 3 && width > mean + 3.3)
            return false;
        mean = (mean * gapRows + width) / (gapRows + 1);
        ++gapRows;
        previousGap = true;
        prevStart = start;
        prevEnd = end;
        if (gapRows > 0.8 * sp)
            break;
    }
    if (gapRows < 4 || mean == 0.0)
        return false;

    // The stem's left edge stays put below the middle.
    int moves = 0;
    int lastStart = -1;
    // Only steps to the right from one inked row to the next are counted, and rows white across
    // the whole box are skipped. With a spacing of 20 up to four such steps are allowed, which
    // tolerates ragged edges.
    for (int row = cy; row < box.bottom; ++row) {
        int s = box.left;
        if (!RowRun(box.left, row, start, end)) {
            if (end >= box.right)
                continue;
            s = end;
        }
        if (lastStart >= 0 && s > lastStart)
            ++moves;
        lastStart = s;
    }
    return moves <= 0.2 * sp;
}

bool CDynamicSymbol::IsRightHalfP(const CRect& box, int sp) const
{
    return IsLetterP(CRect((box.left + box.right) / 2, box.top, box.right, box.bottom), sp);
}

// Looks for the legs of an m in the left half of the box only, as column peaks at least 0.8 of a
// space high and more than 0.3 of a space apart. With a spacing of 20 that is 16 pixels and more
// than 6 columns. It overwrites m_pProfile.
bool CDynamicSymbol::HasThreeLegs(const CRect& box, int sp) const
{
    if (!m_pProfile)
        return false;
    const int w = box.right - box.left;
    const int cx = (box.left + box.right) / 2;
    const TSymbolProfile prof = ColumnProfile(CRect(box.left, box.top, cx + 1, box.bottom));
    if (w / 2 <= 2)
        return false;
    const std::int16_t* p = m_pProfile;
    const auto at = [&](int i) { return (i >= 0 && i < prof.nCount) ? int(p[i]) : 0; };
    const int tall = int(0.8 * sp);
    int legs = 0;
    int previous = 0;
    int t = box.top;
    for (int i = 2; i < w / 2; ++i) {
        const int c = at(i);
        // The legs of an m are joined by arches, so an empty column between the first and the
        // third leg rules it out.
        if ((legs == 1 || legs == 2) && c == 0)
            return false;
        const bool leg = c >= at(i - 1) && c >= at(i - 2) && c >= at(i + 1) && c >= at(i + 2) && c >= tall
            && (legs == 0 || i - previous > 0.3 * sp);
        if (!leg)
            continue;
        if (++legs > 3)
            return false;
        int start = 0;
        int end = 0;
        if (legs == 1) {
            // The first leg's topmost ink becomes the height against which both arches are
            // measured.
            t = ColumnRun(box.left + i, box.top, start, end) ? box.top : end;
        } else {
            const int arch = box.left + (previous + i) / 2;
            // Finds where the ink halfway between two legs begins. It must lie within 0.3 of a
            // space of the first leg's top, so strokes joined only lower down are refused.
            if (!ColumnRun(arch, t, start, end))
                start = end;
            if (std::abs(start - t) > 0.3 * sp)
                return false;
        }
        previous = i;
    }
    return legs == 3;
}

// Leaves out the left quarter of the box and asks for ink in every remaining row, since the stroke
// of an f runs the full height. Then it limits thick ink at the upper left and, if some row is
// thin, follows the stroke downwards. It overwrites m_pProfile.
bool CDynamicSymbol::IsLetterF(const CRect& box, int sp) const
{
    if (!m_pProfile)
        return false;
    const int cx = (box.left + box.right) / 2;
    const TSymbolProfile rows = RowProfile(CRect((box.left + cx) / 2, box.top, box.right, box.bottom));
    if (rows.nCount <= 0 || rows.nMin == 0)
        return false;

    // The top rows: the crossbar and the hook may not reach the left edge thickly.
    int bad = 0;
    for (int y = box.top; y < box.top + 0.5 * sp && y < box.bottom; ++y) {
        int start = 0;
        int end = 0;
        const bool startsWhite = !RowRun(box.left, y, start, end);
        // White from the left edge past the middle is what the top of an f looks like, so such a
        // row is good.
        if (startsWhite && end > cx)
            continue;
        int black = box.left;
        if (startsWhite) {
            black = end;
            RowRun(black, y, start, end);
        }
        const int runEnd = end;
        if (runEnd - std::max(black, box.left) >= 0.3 * sp) {
            ++bad;
            continue;
        }
        // A thin first run still makes the row bad if the white after it ends by the middle, or if
        // it stands alone with white up to half a space from the right edge.
        RowRun(runEnd, y, start, end);
        if (end <= cx || (startsWhite && end >= box.right - 0.5 * sp))
            ++bad;
    }
    // With a spacing of 20, ten rows are looked at and up to six may be bad, which leaves room for
    // a letter standing to the left of the f.
    if (bad > 0.3 * sp)
        return false;
    // When even the thinnest row holds 0.3 of a space of ink, the stroke needs no tracing.
    if (rows.nMin >= 0.3 * sp)
        return true;

    // Follow the stroke down from the top-right corner.
    int start = 0;
    int end = 0;
    if (!RowRun(box.right, box.top, start, end)) {
        if (start <= 0 || !RowRun(start - 1, box.top, start, end))
            return false;
    }
    int total = end - start;
    int widest = total;
    int count = 1;
    for (int y = box.top + 1; y <= box.bottom; ++y) {
        const int prevStart = start;
        const int prevMiddle = (start + end) / 2;
        // The next row's run is sought under the previous run's left end, then under its middle,
        // so the trace can follow a slanting stroke. It stops where neither is ink, and only the
        // rows reached enter the average and the widest run.
        if (!RowRun(prevStart, y, start, end) && !RowRun(prevMiddle, y, start, end))
            break;
        total += end - start;
        widest = std::max(widest, end - start);
        ++count;
    }
    return total / count >= int(std::floor(0.3 * sp)) && widest >= int(std::floor(0.4 * sp));
}

// ---- the markings ----

CDynamicPPPP::CDynamicPPPP(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_PPPP, 0, {}, 20)
{
}
CDynamicPPP::CDynamicPPP(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_PPP, 0, {}, 20)
{
}
CDynamicFFF::CDynamicFFF(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_FFF, 0, {}, 20)
{
}
CDynamicFFFF::CDynamicFFFF(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_FFFF, 0, {}, 20)
{
}

// The list holds the reference values in the order of GetFeature(0) to GetFeature(5); the last
// argument is the greatest distance Within accepts. The other markings with a reference are built
// the same way.
CDynamicPP::CDynamicPP(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_PP, 16509, { 290, 163, 21, 8, 0, 1 }, 60)
{
}

// pContext must point to the CMarkRecognizer measured for this mark; null gives -1. The right p is
// tested on the half box first, and then the left p on a box whose right edge is searched for.
int CDynamicPP::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    if (!pMarks || w < 2.4 * sp || h < 1.4 * sp)
        return -1;
    const int d = Within(*pMarks);
    if (d < 0 || !IsRightHalfP(rect, sp))
        return -1;
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    // The gap between the two letters is sought from the middle to three quarters of the width,
    // and without the lowest quarter of the rows. In a box from 0 to 80 the columns are 40 to 59,
    // and the first of the thinnest ones ends the left p.
    const CRect strip(cx, rect.top, (rect.right + cx) / 2, (rect.bottom + cy) / 2);
    const TSymbolProfile prof = ColumnProfile(strip);
    int cut = strip.left;
    for (int i = 0; i < prof.nCount; ++i) {
        if (m_pProfile[i] == prof.nMin) {
            cut = strip.left + i;
            break;
        }
    }
    return IsLetterP(CRect(rect.left, rect.top, cut, rect.bottom), sp) ? d : -1;
}

CDynamicP::CDynamicP(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_P, 16510, { 265, 136, 66, 21, 0, 7 }, 60)
{
}

int CDynamicP::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    // With a spacing of 20 a single p is 20 to 55 pixels wide and at least 28 high; wider boxes
    // are left to the markings of two letters.
    if (!pMarks || w < sp || h < 1.4 * sp || w >= 2.8 * sp || pMarks->GetFeature(5) == 0)
        return -1;
    const int d = Within(*pMarks);
    return d >= 0 && IsLetterP(rect, sp) ? d : -1;
}

CDynamicMP::CDynamicMP(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_MP, 16511, { 287, 178, 59, 12, 0, 1 }, 50)
{
}

int CDynamicMP::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    if (!pMarks || w < 2.6 * sp || h < 1.5 * sp || w > 3.8 * sp)
        return -1;
    const int d = Within(*pMarks);
    // The two tests cover opposite halves of the box: the legs of the m on the left, the p on the
    // right.
    return d >= 0 && HasThreeLegs(rect, sp) && IsRightHalfP(rect, sp) ? d : -1;
}

CDynamicFP::CDynamicFP(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_FP, 16558, { 257, 85, 64, 27, 1, 7 }, 55)
{
}

int CDynamicFP::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    if (!pMarks || rect.Width() < 2 * sp || rect.Height() < 2 * sp)
        return -1;
    const int d = Within(*pMarks);
    if (d < 0)
        return -1;
    const int cx = (rect.left + rect.right) / 2;
    CRect p = rect;
    int start = 0;
    int end = 0;
    // At the bottom row, white at the middle column is taken to end at the p's descender, so the p
    // starts there. If the middle is ink, or the white runs to the box's edge, the middle itself
    // is used.
    p.left = (!RowRun(cx, rect.bottom - 1, start, end) && end < rect.right) ? end : cx;
    // The p's top is the first row whose ink comes within a tenth of a space of the right edge,
    // where the bowl reaches out; the f's hook higher up is cut off by this.
    for (int y = rect.top; y < rect.bottom; ++y) {
        if (RowRun(rect.right, y, start, end) || rect.right - start < 0.1 * sp) {
            p.top = y;
            break;
        }
    }
    // Drops rows that are white across the whole p, because IsLetterP measures its heights from
    // the box's bottom.
    while (p.bottom > p.top && !RowRun(p.left, p.bottom, start, end) && start <= p.left && end >= p.right)
        --p.bottom;
    if (!IsLetterP(p, sp))
        return -1;
    const TSymbolProfile prof = ColumnProfile(CRect(rect.left, rect.top, p.left, rect.bottom));
    // In the part left of the p, a jump of more than one space between neighbouring columns
    // betrays an upright stem, whereas the slanted stroke of an f rises gradually.
    for (int i = 1; i < prof.nCount; ++i) {
        if (m_pProfile[i] - m_pProfile[i - 1] > sp)
            return -1;
    }
    return d;
}

CDynamicMF::CDynamicMF(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_MF, 16512, { 253, 137, 88, 28, 1, 6 }, 62)
{
}

int CDynamicMF::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    if (!pMarks || rect.Width() < 2 * sp || rect.Height() < 2 * sp)
        return -1;
    const int d = Within(*pMarks);
    return d >= 0 && HasThreeLegs(rect, sp) && IsLetterF(rect, sp) ? d : -1;
}

CDynamicF::CDynamicF(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_F, 16513, { 297, 259, 23, 24, 0, 12 }, 50)
{
}

int CDynamicF::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    if (!pMarks || !m_pProfile || w < sp || h < 2 * sp || h > 4 * sp || w >= 1.5 * h)
        return -1;
    const int d = Within(*pMarks);
    if (d < 0)
        return -1;
    // A column inked from top to bottom is an upright stroke such as a stem or barline, which the
    // slanted f does not have.
    if (ColumnProfile(rect).nMax >= h)
        return -1;
    const TSymbolProfile rows = RowProfile(rect);
    // The stroke must cross every row, and at least one row must be half a space wide, as the
    // crossbar is.
    if (rows.nMin == 0 || rows.nMax < 0.5 * sp)
        return -1;
    int thin = 0;
    for (int i = 0; i < rows.nCount; ++i) {
        // Reads the row counts left by the RowProfile call above, so no other profile may be taken
        // in between. With a spacing of 20, rows under 4 pixels are thin and the 21st of them
        // refuses the mark.
        if (m_pProfile[i] < 0.2 * sp && ++thin > sp)
            return -1;
    }
    return d;
}

CDynamicFF::CDynamicFF(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_FF, 16514, { 265, 156, 11, 12, 0, 4 }, 25)
{
}

int CDynamicFF::Recognize(const CRect& rect, int nStave, void* pContext)
{
    static const int kOther[6] = { 250, 164, 11, 10, 0, 0 };
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int w = rect.Width();
    const int h = rect.Height();
    if (!pMarks || !m_pProfile || w < 2 * sp || h < 2.1 * sp || w > 1.5 * h)
        return -1;
    const TSymbolProfile rows = RowProfile(rect);
    if (rows.nMin == 0)
        return -1;
    const TSymbolProfile columns = ColumnProfile(rect);
    // The two letters must overlap with no empty column between them, and no column may come
    // within two pixels of the full height, as an upright stroke would.
    if (columns.nMin == 0 || columns.nMax >= h - 2)
        return -1;
    if (double(pMarks->GetBlack()) / (double(w) * h) < 0.2)
        return -1;
    // Two reference sets are tried and the nearer one counts, which is why Within, tied to
    // m_aReference alone, is not used here.
    const double d = std::min(Distance(*pMarks, m_aReference), Distance(*pMarks, kOther));
    return d > m_nThreshold ? -1 : int(d);
}

CDynamicSF::CDynamicSF(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_SF, 16516, { 262, 170, 59, 17, 0, 6 }, 60)
{
}

// Isolates the s at the left by narrowing a box around it from the top, the bottom and the right,
// then follows its stroke row by row. The f is tested on the whole mark, and the size of the s
// comes last.
int CDynamicSF::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    const int h = rect.Height();
    if (!pMarks || !m_pProfile || rect.Width() < 2 * sp || h < 2 * sp)
        return -1;
    const int d = Within(*pMarks);
    if (d < 0)
        return -1;
    const int cx = (rect.left + rect.right) / 2;
    CRect s(rect.left, rect.top, cx, rect.bottom);
    int start = 0;
    int end = 0;

    // The s's top: the first row of some ink that starts at the left or reaches no further than
    // the middle.
    RowProfile(s);
    // i and s.top advance together, so when the loop ends on a row, i is that row's offset in the
    // box; the search for the bottom starts half a space below it.
    int i = 0;
    for (; i < h; ++i) {
        if (m_pProfile[i] > 0.2 * sp) {
            const bool black = RowRun(s.left, rect.top + i, start, end);
            if (black || end <= (s.left + s.right) / 2)
                break;
        }
        ++s.top;
    }
    // Its bottom: the first row open from the left past the middle.
    {
        const int middle = (s.left + s.right) / 2;
        int widest = -1;
        int widestRow = -1;
        for (int j = i + int(0.5 * sp); j < h; ++j) {
            const int y = rect.top + j;
            const int gapEnd = RowRun(rect.left, y, start, end) ? rect.left : end;
            if (gapEnd > middle) {
                s.bottom = y;
                break;
            }
            if (gapEnd > widest) {
                widest = gapEnd;
                widestRow = y;
            }
            // Close to the box's bottom with no open row found, the row whose white reached
            // furthest right is used instead.
            if (0.2 * sp > h - (j + 1) + 1) {
                s.bottom = widestRow;
                break;
            }
        }
    }
    // Its right edge: the thinnest columns near the middle.
    s.left = int(s.right - 0.3 * sp);
    {
        const TSymbolProfile prof = ColumnProfile(s);
        const int left = s.left;
        for (int k = prof.nCount - 1; k >= 0; --k) {
            // Going leftwards from the middle, this settles on the left end of the first stretch
            // of thinnest columns, where the ink grows again towards the s.
            if (m_pProfile[k] != prof.nMin)
                continue;
            s.right = left + k;
            if (k > 0 && m_pProfile[k - 1] > m_pProfile[k])
                break;
        }
    }
    s.left = (rect.left + s.right) / 2;
    {
        const TSymbolProfile prof = ColumnProfile(s);
        if (prof.nCount > 0 && prof.nMin == 0) {
            const int left = s.left;
            for (int k = 0; k < prof.nCount; ++k) {
                // In the right half of the s, an empty column becomes its new right edge, but a
                // column inked over the full height before it is an upright stroke and refuses the
                // mark.
                if (m_pProfile[k] >= s.Height())
                    return -1;
                if (m_pProfile[k] == 0) {
                    s.right = left + k;
                    break;
                }
            }
        }
    }
    s.left = rect.left;
    const CRleImage* pImage = Image();
    // The s may begin outside the given box, so its left edge moves out while the next column has
    // ink, up to just over two spaces of width.
    while (s.left > 0 && s.Width() <= 2 * sp && pImage
        && pImage->ColumnBlackCount({ s.left - 1, s.top, 1, s.Height() }, nullptr) > 0)
        --s.left;

    // Follow the s: wide at the top and bottom, thin in between.
    int top = 0;
    int bottomWidth = 0;
    int middle = 0;
    bool bottomSeen = false;
    int x = s.left;
    for (int y = s.top; y < s.bottom; ++y) {
        if (!RowRun(x, y, start, end)) {
            if (!RowRun(end, y, start, end))
                break;
            // The next ink lies beyond the s, so the trace has slipped over to the f. That is
            // accepted only once the bottom rows have been reached.
            if (end > s.right + 0.2 * sp) {
                if (!bottomSeen)
                    return -1;
                break;
            }
        }
        x = start;
        const int width = end - start;
        // The first and last 0.3 of a space give the widths of the top and bottom strokes, and
        // each row between them must be narrower than the top. For an s of 24 rows and a spacing
        // of 20, these are the first 6, the last 6 and the 12 between.
        if (y - s.top < 0.3 * sp) {
            top = std::max(top, width);
        } else if (s.bottom - y <= 0.3 * sp) {
            bottomWidth = std::max(bottomWidth, width);
            bottomSeen = true;
        } else {
            if (width >= top)
                return -1;
            middle = std::max(middle, width);
        }
    }
    // If the trace broke off before the bottom rows, bottomWidth is still 0 and this comparison
    // refuses the mark.
    if (middle >= bottomWidth || !IsLetterF(rect, sp))
        return -1;
    if (s.Width() < 0.8 * sp || s.Width() > 1.4 * sp || s.Height() < 0.8 * sp || s.Height() > 1.5 * sp)
        return -1;
    return d;
}

namespace {
// Limit for the second reference set of sfz, tighter than the 20 of the first; no letter test
// backs up the distance there.
constexpr double kEngravedThreshold = 15;
}

CDynamicSFZ::CDynamicSFZ(CLocPage* pPage)
    : CDynamicSymbol(pPage, LOCMGR_DYN_SFZ, 16517, { 285, 158, 34, 11, 0, 2 }, 20)
{
}

int CDynamicSFZ::Recognize(const CRect& rect, int nStave, void* pContext)
{
    const auto* pMarks = static_cast<const CMarkRecognizer*>(pContext);
    const int sp = Spacing(nStave);
    if (!pMarks)
        return -1;
    const int w = rect.Width();
    const int h = rect.Height();
    // A box at least 2.8 spaces both ways is judged by the first reference set alone and is not
    // tried against the second. With a spacing of 20, a box of 64 by 52 falls short in height and
    // goes on to the engraved shape.
    if (w >= 2.8 * sp && h >= 2.8 * sp)
        return Within(*pMarks);
    // Engraved sfz is wider than high, its f reaching below the s and z: about 3.2 by 2.6 spaces.
    static const int kEngraved[6] = { 251, 96, 39, 12, 0, 3 };
    if (w <= h || w < 2.4 * sp || w > 4.5 * sp || h < 2 * sp || h > 3.5 * sp)
        return -1;
    const double d = Distance(*pMarks, kEngraved);
    return d > kEngravedThreshold ? -1 : int(d);
}

} // namespace qm
