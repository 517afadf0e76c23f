// Tuplet brackets met by the band scan: a thin line with a short hook at each end, either whole
// with the number above or below its middle, or one half cut by the number's gap, kept until
// its other half joins it.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"

#include <algorithm>
#include <vector>

namespace qm {

// Finds the longest hook on row y among columns [x0, x1) and returns its column, with its length
// in extent and its direction in bUp. Upward length is y - a and downward length b - y, so row y
// itself counts only as down: a run over rows 88 to 102 seen from y = 100 gives 12 up and 3 down.
// Without ink on row y the answer is x0, extent 0 and bUp false.
int MeasureHook(const CRleImage& image, int x0, int x1, int y, int& extent, bool& bUp)
{
    extent = 0;
    bUp = false;
    int best = x0;
    auto columnRun = [&](int x, int row, int& a, int& b) {
        if (x < 0 || x >= image.GetWidth() || row < 0 || row >= image.GetHeight())
            return false;
        a = row;
        return image.GetRunInColumn(x, a, b) == 0 && b > a;
    };
    for (int x = x0; x < x1; ++x) {
        int a = 0, b = 0;
        if (!columnRun(x, y, a, b))
            continue;
        // The column's run is joined with a neighbour's run at the row just past its end, so a
        // hook that leans by a column is not cut short. Which end is tried follows the direction
        // of the best hook so far, down at the start.
        const int beyond = bUp ? a - 1 : b;
        for (const int n : { x - 1, x + 1 }) {
            if ((n == x - 1 && x <= x0) || (n == x + 1 && n >= x1))
                continue;
            int na = 0, nb = 0;
            if (columnRun(n, beyond, na, nb)) {
                a = std::min(a, na);
                b = std::max(b, nb);
            }
        }
        const int up = y - a;
        const int down = b - y;
        // The strict comparisons keep the first of several equally long columns, and equal reach
        // both ways counts as down.
        if (up > down && up > extent) {
            extent = up;
            bUp = true;
            best = x;
        } else if (up <= down && down > extent) {
            extent = down;
            bUp = false;
            best = x;
        }
    }
    return best;
}

// Takes a black row run as a bracket's line, measures a hook at each end and stores a whole
// bracket with its number or a single half. Every path returns false: a find is passed on through
// AddTuplet or AppendTuplet, not through the result. SelectStave must have run, since it sets
// m_pTrace and m_params.
bool CCurveDetector::FindBracketTuplet(const CRect& run)
{
    if (!m_pImage || !m_pTrace)
        return false;
    const int w = W();
    const int s = S();
    const int sigma = m_pTrace->nLineThickness;
    const int r = run.top;
    if (1.5 * w > run.Width())
        return false;
    // TraceLinePiece starts from the rectangle's bottom row, so top and bottom are both the run's
    // row.
    CRect line(run.left, r, run.right, r);
    CPoint leftEnd, rightEnd;
    TraceLinePiece(line, false, leftEnd, rightEnd);
    const int L = leftEnd.x, E = rightEnd.x;
    // Hooks are sought only in the outer 0.3 * w columns of the line. With w = 20, L = 100 and E =
    // 200 these are columns 100 to 105 and 194 to 199, and the columns between must stay thin.
    const double e0 = 0.3 * w;
    int h1 = 0, h2 = 0;
    bool bUp1 = false, bUp2 = false;
    MeasureHook(*m_pImage, L, int(L + e0), r, h1, bUp1);
    TColumnScan columns(m_pImage);
    // One column run taller than 0.6 * s between the hooks means that something else crosses or
    // thickens the line, so it is dropped.
    for (int x = int(L + e0); x < int(E - e0); ++x) {
        int a = 0, b = 0;
        if (columns.RunAt(x, r, a, b) == 0 && b - a > 0.6 * s)
            return false;
    }
    MeasureHook(*m_pImage, int(E - e0), E, r, h2, bUp2);
    // Only the longer hook has to lie within 9 rows and 1.5 * s; a short or absent second hook is
    // what marks a half below.
    const int m = std::max(h1, h2);
    if (m > 1.5 * s || m < 9)
        return false;
    const int s1 = bUp1 ? 1 : -1;
    const int s2 = bUp2 ? 1 : -1;
    const int cy = r;
    CTuplet tuplet(m_pImage, m_pLocPage);
    tuplet.SetDetector(this);
    // One hook more than twice as long as the other means that the line's weak end is at the
    // number's gap. Lengths 12 and 2 make a left half, 2 and 12 a right half, while 12 and 7 go on
    // as a whole bracket. The half is stored without a number.
    if (h1 > 2 * h2 || h2 > 2 * h1) {
        const bool bLeft = h1 > 2 * h2;
        const int side = bLeft ? s1 : s2;
        const int h = bLeft ? h1 : h2;
        const CRect part = side > 0 ? CRect(L, r - h, E, r) : CRect(L, r, E, r + h);
        tuplet.SetSide(side);
        if (bLeft)
            tuplet.SetLeftPart(part);
        else
            tuplet.SetRightPart(part);
        tuplet.SetKind(CTuplet::KIND_BRACKET);
        tuplet.SetStave(ChooseArcStave(m_nStave, side, L, cy));
        AddTuplet(tuplet);
        return false;
    }
    // Hooks pointing opposite ways do not form one bracket.
    if (s1 != s2)
        return false;
    const int side = s1;
    const int c = (L + E) / 2;
    const CRect bracket = side < 0 ? CRect(L, r, E, r + m) : CRect(L, r - m, E, r);
    // The window is w wide around the line's middle, on the side the hooks point to, and reaches
    // twice the hook length from the line. The offset keeps the line's own ink out: with r = 100,
    // m = 12, sigma = 15 and hooks down, it spans rows 105 to 123.
    const CRect search = side < 0 ? CRect(c - w / 2, r + 2 + sigma / 5, c + w / 2, r + 2 * m)
                                  : CRect(c - w / 2, r - 2 * m, c + w / 2, r - sigma / 5 + 2);
    CRect numberRect;
    const int number = ReadDigitsAt(numberRect, *this, m_params, search, false, nullptr);
    if (number < 2 || number > 10)
        return false;
    tuplet.SetSide(side);
    tuplet.SetLeftPart(CRect(bracket.left, bracket.top, search.left, bracket.bottom));
    tuplet.SetRightPart(CRect(search.right, bracket.top, bracket.right, bracket.bottom));
    int stave = m_nStave;
    if (side > 0 && TopAt(L) > bracket.top)
        stave = m_nStave - 1;
    else if (side < 0 && TopAt(L) + H() < bracket.bottom)
        stave = m_nStave + 1;
    tuplet.SetStave(stave);
    tuplet.SetNumber(number);
    tuplet.SetNumberRect(numberRect);
    tuplet.SetKind(CTuplet::KIND_BRACKET);
    // The list deletes its tuplets in Clear, so it must be given a heap object; the local one ends
    // with this call.
    auto* pCopy = new CTuplet(m_pImage, m_pLocPage);
    pCopy->Assign(tuplet);
    AppendTuplet(pCopy);
    return false;
}

// Looks for bracket halves on both sides of numbers already known, first the page's digit
// candidates, then the words of the text reader. Without a text reader only the first source is
// used.
void CCurveDetector::FindBracketsBesideDigits()
{
    if (!m_pLocPage || !m_pImage)
        return;
    // A copy: the digit list is the page's and stays as it is.
    const std::vector<TDigitCandidate> digits = m_pLocPage->GetDigitCandidates();
    for (const TDigitCandidate& digit : digits) {
        FindBracketHalfBesideNumber(digit.rect, digit.nValue, true);
        FindBracketHalfBesideNumber(digit.rect, digit.nValue, false);
    }
    CTextOcr* pOcr = GetTextOcr();
    if (!pOcr)
        return;
    for (const TOcrTextLine& line : pOcr->GetLines()) {
        for (const TOcrSymbol& word : line) {
            const TRectXYWH box = CRectToXYWH(word.Rect);
            if (word.Recognized.IsEmpty() || word.Rect.IsRectEmpty() || !m_pLocPage->IsRectInPage(box))
                continue;
            // Only the first character counts: '3' gives 3, while 'A' gives 17, which
            // FindBracketHalfBesideNumber turns away along with any value but 3, 5 and 6.
            const int n = word.Recognized[0] - '0';
            FindBracketHalfBesideNumber(box, n, true);
            FindBracketHalfBesideNumber(box, n, false);
        }
    }
}

// Probes one and two number widths away from the number for a thin line and stores it as the left
// or right half, with the number already set. The scan goes on after a hit, so a line met on
// several rows or at both distances is handed to AddTuplet each time.
void CCurveDetector::FindBracketHalfBesideNumber(const TRectXYWH& number, int n, bool bLeft)
{
    if ((n != 3 && n != 5 && n != 6) || !m_pLocPage || !m_pImage)
        return;
    const CRect numberRect = XYWHToCRect(number);
    int nearest = -1;
    CLocStave* pNearest = m_pLocPage->FindNearestStave(numberRect, &nearest);
    if (!pNearest)
        return;
    const TLocStaveParams& nearParams = pNearest->Params();
    const int s = nearParams.LineSpacing();
    const int q = int(0.3 * nearParams.nHollowHeadWidth.nMean);
    const int c = bLeft ? -1 : 1;
    const int yc = (2 * number.y + number.height - 1) / 2;
    for (int k = 1; k <= 2; ++k) {
        const TRectXYWH v { number.x + k * number.width * c, number.y, number.width, number.height };
        if (!m_pLocPage->IsRectInPage(v))
            return;
        // The probe is the far column of the shifted box: for a number at x = 100 and width 10,
        // columns 90 and 80 on the left, 119 and 129 on the right.
        const int probe = bLeft ? v.x : v.x + v.width - 1;
        // Rows from the number's middle outward: yc, yc + 1, yc - 1, yc + 2, ...
        for (int i = 0; i < number.height; ++i) {
            const int y = yc + (i % 2 ? (i + 1) / 2 : -(i / 2));
            if (!IsBlack(probe, y))
                continue;
            CRect line(probe, y, probe + 1, y);
            CPoint left, right;
            TraceLinePiece(line, false, left, right);
            const int xl = left.x;
            const int yl = left.y;
            const int xr = right.x;
            // The right end point comes back one row below the line's ink, the left one on it.
            const int yr = right.y - 1;
            if (xr - xl < s)
                continue;
            const CRect lineRect(xl, std::min(yl, yr), xr, std::max(yl, yr) + 1);
            int extent = 0;
            bool bUp = false;
            // The hook is measured at the end away from the number. Its length is not tested here;
            // a line without one leaves bUp false and gets side -1.
            if (bLeft)
                MeasureHook(*m_pImage, xl, xl + q - 1, yl, extent, bUp);
            else
                MeasureHook(*m_pImage, xr - q, xr - 1, yr, extent, bUp);
            const int side = bUp ? 1 : -1;
            CTuplet tuplet(m_pImage, m_pLocPage);
            tuplet.SetDetector(this);
            tuplet.SetSide(side);
            tuplet.SetNumberRect(numberRect);
            tuplet.SetNumber(n);
            tuplet.SetKind(CTuplet::KIND_BRACKET);
            if (bLeft)
                tuplet.SetLeftPart(lineRect);
            else
                tuplet.SetRightPart(lineRect);
            tuplet.SetStave(ChooseArcStave(nearest, side, number.x, yc));
            AddTuplet(tuplet);
        }
    }
}

// Looks outward from the only half present, along its own rows, for a long black run to serve as
// the other half, and accepts it once a number is read between the two. The result is true whether
// or not the tuplet was completed, so callers must ask IsComplete. Nothing is changed unless a
// number from 2 to 10 was read.
bool CTuplet::CompleteHalfBracket(CCurveDetector& detector, const TLocStaveParams& params)
{
    if (!m_pImage || IsComplete() || (m_left.IsRectEmpty() && m_right.IsRectEmpty()))
        return true;
    const int w = params.nHollowHeadWidth.nMean;
    const int width = m_pImage->GetWidth();
    // Reads the number between the half and the piece [a, b) found on row y; true when read.
    const auto complete = [&](int a, int y, int b, bool bRightPiece) {
        CRect piece(a, y, b, y);
        CPoint left, right;
        detector.TraceLinePiece(piece, false, left, right);
        const CRect search
            = GetNumberSearchRect(bRightPiece ? piece.left - 1 - m_left.right : m_right.left - piece.right);
        if (search.IsRectEmpty())
            return false;
        CRect numberRect;
        const int n = detector.ReadTupletNumber(numberRect, search, &params);
        if (n < 2 || n > 10)
            return false;
        // The new half takes its rows from the existing one, so both parts share top and bottom
        // even if the piece lies on another row.
        if (bRightPiece)
            SetRightPart(CRect(piece.left - 1, m_left.top, piece.right, m_left.bottom));
        else
            SetLeftPart(CRect(piece.left, m_right.top, piece.right, m_right.bottom));
        SetNumber(n);
        SetNumberRect(numberRect);
        return true;
    };
    if (!m_left.IsRectEmpty()) {
        const CRect half = m_left;
        for (int y = half.top; y <= half.bottom; ++y) {
            for (int x = half.right + 1; x < width;) {
                int start = x;
                int end = x;
                const int kind = m_pImage->GetRunInRow(start, end, y);
                // A row is given up once a run starts more than 10 * w beyond the half; an empty
                // run would stop the walk from advancing.
                if (end <= start || start - half.right > 10 * w)
                    break;
                // The first black run longer than w decides the row: if no number can be read
                // before it, the search goes on with the next row, not further out.
                if (kind == 0 && end - start > w) {
                    if (complete(start, y, end, true))
                        return true;
                    break;
                }
                x = end;
            }
        }
        return true;
    }
    // The mirrored walk for a right half: runs are visited right to left, continuing just before
    // each run's start.
    const CRect half = m_right;
    for (int y = half.top; y <= half.bottom; ++y) {
        for (int x = half.left - 1; x >= 0;) {
            int start = x;
            int end = x;
            const int kind = m_pImage->GetRunInRow(start, end, y);
            if (end <= start || half.left - end > 10 * w)
                break;
            if (kind == 0 && end - start > w) {
                if (complete(start, y, end, false))
                    return true;
                break;
            }
            x = start - 1;
        }
    }
    return true;
}

// Deletes arcs that are mostly the ink of a finished bracket, found a second time as a curve. Each
// half is compared on its own, so an arc with a third of its box under each one stays. Indices and
// references from GetArc do not survive this call.
void CCurveDetector::RemoveArcsUnderBrackets()
{
    auto clipped = [&](const CRect& r) {
        TRectXYWH box { r.left, r.top, r.Width(), r.Height() };
        if (m_pLocPage)
            m_pLocPage->ClipRect(box);
        return box;
    };
    auto overlap = [](const TRectXYWH& a, const TRectXYWH& b) {
        const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
        const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
        return w > 0 && h > 0 ? w * h : 0LL;
    };
    for (int t = 0; t < m_tuplets.GetSize(); ++t) {
        const CTuplet* p = m_tuplets[t];
        if (!p || !p->IsComplete() || p->GetKind() != CTuplet::KIND_BRACKET)
            continue;
        const TRectXYWH left = clipped(p->GetLeftPart());
        const TRectXYWH right = clipped(p->GetRightPart());
        for (int i = 0; i < m_arcs.GetSize();) {
            const TRectXYWH arc = clipped(m_arcs[i]->rect);
            const long long c = (long long)arc.width * arc.height;
            // At least half of the arc's box must be covered: for a 40 by 10 box, 200 shared
            // pixels give 500 and remove it, 199 give 497 and keep it. The size tests come first
            // because they keep c from being zero in the division.
            if (arc.width > 0 && arc.height > 0
                && (overlap(arc, left) * 1000 / c >= 500 || overlap(arc, right) * 1000 / c >= 500)) {
                delete m_arcs[i];
                m_arcs.RemoveAt(i);
                // The following arc has moved into slot i, so i must not advance.
                continue;
            }
            ++i;
        }
    }
}

} // namespace qm
