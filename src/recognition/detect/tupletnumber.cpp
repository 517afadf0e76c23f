// Reading the printed number of a tuplet: from the page's words, from the digit candidates, and
// finally from the glyph under the search rectangle, grown and handed to the text engine.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace qm {

namespace {

// The digit a recognised text starts with ('O' and 'o' read as 0); -1 for any other start.
int NumberLeadingDigit(const CString& text)
{
    if (text.IsEmpty())
        return -1;
    // Only the first character counts, so the word "12" yields 1 and the word "3:2" yields 3.
    const char c = text[0];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == 'O' || c == 'o')
        return 0;
    return -1;
}

long long NumberOverlapArea(const CRect& a, const CRect& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides are tested, because two negative extents would multiply to a positive area for
    // rectangles that lie apart diagonally.
    return w > 0 && h > 0 ? w * h : 0;
}

CRect NumberRectOf(const TRectXYWH& r)
{
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

// The glyph-growing context of one reading: the image, the staff lines at the search column and
// the size limits.
struct TGlyphGrower
{
    const CRleImage* pImage = nullptr;
    TStaffLineSample lines {};
    int t = 0;
    int limit = 0;

    int Width() const { return pImage ? pImage->GetWidth() : 0; }
    int Height() const { return pImage ? pImage->GetHeight() : 0; }

    // The black run at (x, y), or the nearer one beside the white gap there.
    bool Probe(int x, int y, int& a, int& b) const
    {
        if (!pImage || y < 0 || y >= Height() || x < 0 || x >= Width())
            return false;
        a = x;
        // GetRunInRow takes a column in a and replaces a and b with the start and exclusive end of
        // the run there; 0 stands for black.
        if (pImage->GetRunInRow(a, b, y) == 0)
            return b > a;
        const int g0 = a, g1 = b;
        // Compares the steps to the last black column on the left with those to the first on the
        // right; a tie goes right. In a gap from 40 to 50, column 43 is 4 steps from the left run
        // and 7 from the right one, so the left run is taken.
        if (x - g0 + 1 < g1 - x && g0 - 1 >= 0) {
            a = g0 - 1;
            return pImage->GetRunInRow(a, b, y) == 0 && b > a;
        }
        if (g1 < Width()) {
            a = g1;
            return pImage->GetRunInRow(a, b, y) == 0 && b > a;
        }
        return false;
    }

    // Decides whether a run belongs to the glyph and widens the box x by it. The box may stay
    // unchanged although the run is accepted, so a true result only means that the row does not
    // end the glyph.
    bool AcceptGlyphRun(CRect& x, int a, int b, int y, int l, int r) const
    {
        // A run longer than the limit is accepted near a staff line without widening the box, so a
        // line crossing the digit does not cut it in two. With t = 2 and a line at row 100, rows
        // 99 to 101 qualify.
        if (b - a > limit) {
            // The count is clamped because it indexes the fixed array of line positions.
            const int n = std::clamp(int(lines.nLines), 0, kMaxStaffLines);
            for (int k = 0; k < n; ++k) {
                if (lines.anY[k] - t < y && y < lines.anY[k] + t)
                    return true;
            }
        }
        // A run must begin within the search columns, or end within them and be no longer than the
        // limit.
        if (!((l <= a && a < r) || (l <= b && b < r && b - a <= limit)))
            return false;
        // INT_MAX and INT_MIN mark a side not yet set; testing for them first keeps them out of
        // the subtraction, which would overflow. After that an edge moves only if the box stays
        // within the limit.
        if (a < x.left && (x.right == INT_MIN || x.right - a <= limit))
            x.left = a;
        if (x.right < b && (x.left == INT_MAX || b - x.left <= limit))
            x.right = b;
        return true;
    }

    bool ProbeGlyphRun(CRect& x, int column, int y, const CRect& s) const
    {
        int a = 0, b = 0;
        return Probe(column, y, a, b) && AcceptGlyphRun(x, a, b, y, s.left, s.right);
    }

    // Finds the glyph's rows by walking down and then up from the middle of the search rectangle,
    // probing the centre column. With s from row 100 to 140 and ink in rows 112 to 127, the lower
    // half becomes 120 to 128, the upper 112 to 120, and the joined box 112 to 128.
    CRect GrowGlyphFromCentre(const CRect& s) const
    {
        const int xc = (s.left + s.right) / 2;
        const int ym = (s.top + s.bottom) / 2;
        CRect d(INT_MAX, ym, INT_MIN, s.bottom);
        for (int y = ym; y < s.bottom; ++y) {
            if (!ProbeGlyphRun(d, xc, y, s)) {
                // Blank rows before the first ink only move the start along; the first blank row
                // after ink ends this half. The upward walk does the same with its bottom edge.
                if (y == d.top) {
                    ++d.top;
                } else {
                    d.bottom = y;
                    break;
                }
            }
        }
        CRect u(INT_MAX, s.top, INT_MIN, ym);
        for (int y = ym - 1; y >= s.top; --y) {
            if (!ProbeGlyphRun(u, xc, y, s)) {
                if (y == u.bottom - 1) {
                    --u.bottom;
                } else {
                    u.top = y + 1;
                    break;
                }
            }
        }
        CRect g;
        // The halves can meet only at the middle row, and then they are one glyph. Otherwise a
        // blank stretch separates them, and the taller is kept, the upper one on a tie.
        if (u.bottom == d.top)
            g = CRect(std::min(u.left, d.left), u.top, std::max(u.right, d.right), d.bottom);
        else
            g = u.Height() >= d.Height() ? u : d;
        // A side still unset means that no run fitted the limit; the extreme values must not leave
        // here as coordinates.
        if (g.left == INT_MAX || g.right == INT_MIN)
            g.SetRectEmpty();
        return g;
    }

    CRect ExtendGlyphPastRect(const CRect& s, CRect x) const
    {
        const int xc = (s.left + s.right) / 2;
        if (x.IsRectEmpty())
            return x;
        // Only a glyph that reaches the edge of the search rectangle can have been cut by it, so
        // growth starts from a touching edge and stops at the first row without an accepted run.
        // The probes may widen the box on the way.
        if (x.top == s.top) {
            while (x.top - 1 >= 0 && ProbeGlyphRun(x, xc, x.top - 1, s))
                --x.top;
        }
        if (x.bottom == s.bottom) {
            while (x.bottom < Height() && ProbeGlyphRun(x, xc, x.bottom, s))
                ++x.bottom;
        }
        return x;
    }

    // G widened row by row by the runs at its edge columns, within the size limit. A run ending
    // just left of G counts as one beginning just right of it does.
    CRect Widen(const CRect& g) const
    {
        CRect w = g;
        if (g.IsRectEmpty() || !pImage)
            return w;
        const int xl = g.left;
        const int xr = g.right - 1;
        for (int y = std::max(g.top, 0); y < std::min(g.bottom, Height()); ++y) {
            int a = xl, b = 0;
            if (xl >= 0 && xl < Width()) {
                int kind = pImage->GetRunInRow(a, b, y);
                // White starting exactly at the edge column means that ink may end one column
                // further left, so the neighbouring run is tried as well.
                if (kind != 0 && a == g.left && a - 1 >= 0) {
                    int a2 = a - 1;
                    kind = pImage->GetRunInRow(a2, b, y);
                    a = a2;
                }
                // The size is measured against the box as widened so far, so the growth of many
                // rows together cannot pass the limit.
                if (kind == 0 && a < w.left && w.right - a <= limit)
                    w.left = a;
            }
            if (xr >= 0 && xr < Width()) {
                a = xr;
                int kind = pImage->GetRunInRow(a, b, y);
                if (kind != 0 && b == g.right && b < Width()) {
                    a = b;
                    kind = pImage->GetRunInRow(a, b, y);
                }
                if (kind == 0 && b > w.right && b - w.left <= limit)
                    w.right = b;
            }
        }
        return w;
    }

    // The box of the ink joined to G's ink (eight ways) within G grown by a third of the size
    // limit on each side; runs longer than the limit (staff lines, beams) join nothing.
    CRect WholeGlyph(const CRect& g) const
    {
        if (!pImage || g.IsRectEmpty())
            return g;
        // The margin bounds the flood fill, so ink joined further out is not followed. A limit of
        // 34 gives 11 pixels on each side.
        const int margin = limit / 3;
        const int x0 = std::max(int(g.left) - margin, 0);
        const int y0 = std::max(int(g.top) - margin, 0);
        const int x1 = std::min(int(g.right) + margin, Width());
        const int y1 = std::min(int(g.bottom) + margin, Height());
        if (x0 >= x1 || y0 >= y1)
            return g;
        const int w = x1 - x0;
        const int h = y1 - y0;
        // 1 glyph ink not yet reached, 2 reached.
        std::vector<std::uint8_t> cells(std::size_t(w) * std::size_t(h), 0);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1;) {
                int a = x;
                int b = 0;
                const int kind = pImage->GetRunInRow(a, b, y);
                // A run that does not advance past x would repeat this loop forever, so the row is
                // abandoned.
                if (b <= x)
                    break;
                if (kind == 0 && b - a <= limit) {
                    for (int i = std::max(a, x0); i < std::min(b, x1); ++i)
                        cells[std::size_t(y - y0) * std::size_t(w) + std::size_t(i - x0)] = 1;
                }
                x = b;
            }
        }
        // The fill starts from the ink inside G. Marking a cell as reached when it is pushed, not
        // when it is popped, puts each cell on the stack at most once.
        std::vector<std::pair<int, int>> todo;
        for (int y = std::max(int(g.top), y0); y < std::min(int(g.bottom), y1); ++y) {
            for (int x = std::max(int(g.left), x0); x < std::min(int(g.right), x1); ++x) {
                std::uint8_t& c = cells[std::size_t(y - y0) * std::size_t(w) + std::size_t(x - x0)];
                if (c == 1) {
                    c = 2;
                    todo.emplace_back(x, y);
                }
            }
        }
        if (todo.empty())
            return g;
        CRect whole(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            whole.left = std::min<LONG>(whole.left, x);
            whole.top = std::min<LONG>(whole.top, y);
            whole.right = std::max<LONG>(whole.right, x + 1);
            whole.bottom = std::max<LONG>(whole.bottom, y + 1);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1)
                        continue;
                    std::uint8_t& c = cells[std::size_t(ny - y0) * std::size_t(w) + std::size_t(nx - x0)];
                    if (c == 1) {
                        c = 2;
                        todo.emplace_back(nx, ny);
                    }
                }
            }
        }
        return whole;
    }

    // Moves a search rectangle crossed by the first or the fifth staff line wholly to the outer
    // side of that line. Returns false, leaving n alone, when neither line runs strictly inside
    // it.
    bool ShiftRectOffStaffLine(const CRect& s, CRect& n) const
    {
        const int count = std::clamp(int(lines.nLines), 0, kMaxStaffLines);
        if (count < 1)
            return false;
        const int y0 = lines.anY[0];
        auto covered = [&](const CRect& r, int y) {
            int a = 0, b = 0;
            // A row counts as covered when a single run spans the whole width of the rectangle, as
            // the thickness of a staff line does.
            return Probe((r.left + r.right) / 2, y, a, b) && a <= r.left && b >= r.right;
        };
        if (s.top < y0 && y0 < s.bottom) {
            n = s;
            // The bottom is placed on the line and then climbs until the last row is clear. For s
            // from row 80 to 120 and a line at 100, the climb starts from 60 to 100.
            n.OffsetRect(0, y0 - s.bottom);
            while (n.bottom - 1 >= 0 && n.bottom - 1 < Height() && covered(n, n.bottom - 1))
                n.OffsetRect(0, -1);
            n.top = std::max(int(n.top), 0);
            return true;
        }
        // The fifth position may be read only when the sample holds five lines.
        if (count < 5)
            return false;
        const int y4 = lines.anY[4];
        if (s.top < y4 && y4 < s.bottom) {
            n = s;
            n.OffsetRect(0, y4 - s.top);
            while (n.top >= 0 && n.top < Height() && covered(n, n.top))
                n.OffsetRect(0, 1);
            n.bottom = std::min(int(n.bottom), Height() - 1);
            return true;
        }
        return false;
    }
};

// Looks for a neighbouring digit in two boxes of d's size, a quarter of its width away, left
// before right. With d from column 100 to 120 these are 75 to 95 and 125 to 145; a 2 with a 1 on
// its left becomes 12. On success d grows over both digits, otherwise it is unchanged.
int ReadSecondDigit(CRect& d, int digit, CCurveDetector& detector, const TLocStaveParams& params,
    std::vector<CRect>* pVisited)
{
    const int w = d.Width();
    const int q = w / 4;
    const int pageWidth = detector.GetImage() ? detector.GetImage()->GetWidth() : 0;
    auto inPage = [&](int x) { return x >= 0 && x <= pageWidth - 1; };
    const CRect left(d.left - q - w, d.top, d.left - q, d.bottom);
    if (inPage(left.left) && inPage(left.right)) {
        CRect read;
        // Asking for a single digit keeps the neighbour from searching for its own neighbours,
        // which would recurse back and forth.
        const int f = ReadDigitsAt(read, detector, params, left, true, pVisited);
        // A neighbour that is 0 or unreadable is not used, so no number gets a leading zero.
        if (f >= 1) {
            d.UnionRect(&d, &read);
            return 10 * f + digit;
        }
    }
    const CRect right(d.right + q, d.top, d.right + q + w, d.bottom);
    if (inPage(right.left) && inPage(right.right)) {
        CRect read;
        const int f = ReadDigitsAt(read, detector, params, right, true, pVisited);
        if (f >= 1) {
            d.UnionRect(&d, &read);
            return 10 * digit + f;
        }
    }
    return digit;
}

} // namespace

CTextOcr* CCurveDetector::GetTextOcr() const
{
    // A reader set on the detector itself takes precedence over the page's.
    if (m_pTextOcr)
        return m_pTextOcr;
    return m_pLocPage ? m_pLocPage->GetTextOcr() : nullptr;
}

int CCurveDetector::ReadTupletNumber(CRect& numberRect, const CRect& search, const TLocStaveParams* pParams)
{
    if (!pParams || !pParams->trace || !m_pImage)
        return -1;
    const int n = ReadDigitsAt(numberRect, *this, *pParams, search, false, nullptr);
    // Values outside 2 to 10 count as unread, but numberRect may have been changed by then, so
    // callers should use it only with a valid number.
    return n >= 2 && n <= 10 ? n : -1;
}

int FindDigitCandidate(CLocPage& page, CRect& rect)
{
    const long long area = (long long)rect.Width() * rect.Height();
    for (const TDigitCandidate& c : page.GetDigitCandidates()) {
        const CRect cr = NumberRectOf(c.rect);
        // The overlap is measured against the smaller of the two areas, so a small candidate
        // inside a large search rectangle still matches. The first candidate with 600 per mille or
        // more wins; an empty rectangle matches nothing.
        const long long m = std::min(area, (long long)c.rect.width * c.rect.height);
        if (m > 0 && NumberOverlapArea(rect, cr) * 1000 / m >= 600) {
            rect = cr;
            return c.nValue;
        }
    }
    return -1;
}

int ReadNumberWord(CRect& rect, CCurveDetector& detector, const TLocStaveParams& params)
{
    const int s = params.LineSpacing();
    // A usable box is one to three line spacings high: with a spacing of 20, rows 20 to 60.
    // Anything else is refused before the text engine is called or the read is counted.
    if (rect.IsRectEmpty() || rect.Height() > 3 * s || rect.Height() < s)
        return -1;
    CTextOcr* pOcr = detector.GetTextOcr();
    if (!pOcr)
        return -1;
    detector.CountNumberRead();
    for (const TOcrSymbol& word : pOcr->ReadWordsIn(rect)) {
        if (word.Recognized.IsEmpty())
            continue;
        const int digit = NumberLeadingDigit(word.Recognized);
        if (digit < 0)
            continue;
        const CLocPage* pPage = detector.GetLocPage();
        const TRectXYWH box { word.Rect.left, word.Rect.top, word.Rect.Width(), word.Rect.Height() };
        // A word box outside the page ends the reading at once; later words are not tried. The
        // caller's rectangle changes only when a digit is returned.
        if (pPage && !pPage->IsRectInPage(box))
            return -1;
        rect = word.Rect;
        return digit;
    }
    return -1;
}

// Tries the sources in order and returns at the first digit; r then holds the box it was read
// from. The list of visited rectangles is handed on to nested calls, so that the text engine is
// not asked twice about the same rectangle.
int ReadDigitsAt(CRect& r, CCurveDetector& detector, const TLocStaveParams& params, const CRect& search,
    bool bSingleDigit, std::vector<CRect>* pVisited)
{
    CLocPage* pPage = detector.GetLocPage();
    // 1. Half or more of it on a located time signature.
    const long long area = (long long)search.Width() * search.Height();
    if (pPage && area > 0) {
        long long most = 0;
        for (int i = 0; i < pPage->m_mgrTimeSign.GetCount(); ++i)
            most = std::max(most, NumberOverlapArea(search, pPage->m_mgrTimeSign.GetAt(i).rect));
        if (most > 0 && most * 1000 / area >= 500)
            return -1;
    }
    r = search;
    auto finish = [&](int digit) {
        return bSingleDigit ? digit : ReadSecondDigit(r, digit, detector, params, pVisited);
    };
    // 2. The words the page's text engine read.
    if (CTextOcr* pOcr = detector.GetTextOcr()) {
        for (const TOcrTextLine& line : pOcr->GetLines()) {
            for (const TOcrSymbol& word : line) {
                const int digit = NumberLeadingDigit(word.Recognized);
                if (digit < 0)
                    continue;
                CRect common;
                if (common.IntersectRect(&word.Rect, &r)) {
                    r = word.Rect;
                    return finish(digit);
                }
            }
        }
    }
    // 3. The digit candidates.
    if (pPage) {
        CRect candidate = search;
        const int value = FindDigitCandidate(*pPage, candidate);
        // A matching candidate without a value still moves r to its box, but the glyph search
        // below goes on from the original rectangle.
        if (!(candidate == search) || value >= 0) {
            r = candidate;
            if (value >= 0)
                return finish(value);
        }
    }
    // 4. The glyph under the rectangle.
    const TStaffTrace* pTrace = params.trace;
    if (!pTrace || !detector.GetImage())
        return -1;
    TGlyphGrower grower;
    grower.pImage = detector.GetImage();
    // The column must be set before the interpolation, which works out the line positions there.
    grower.lines.nX = (search.left + search.right) / 2;
    InterpolateStaffLines(grower.lines, *pTrace);
    const int lineCount = std::max(int(pTrace->aSample[0].nLines), 1);
    grower.t = pTrace->nLineThickness / lineCount;
    // With a line spacing of 20 the limit is 34 pixels, for both a single run and the width of the
    // glyph box.
    grower.limit = int(params.LineSpacing() * 1.7);
    std::vector<CRect> own;
    std::vector<CRect>& visited = pVisited ? *pVisited : own;
    int result = -1;
    auto attempt = [&](const CRect& rect) {
        // The candidate boxes often coincide, and a repeat would only fail again, so it is
        // skipped.
        if (std::find(visited.begin(), visited.end(), rect) != visited.end())
            return false;
        visited.push_back(rect);
        CRect word = rect;
        const int digit = ReadNumberWord(word, detector, params);
        if (digit < 0)
            return false;
        r = word;
        result = bSingleDigit ? digit : ReadSecondDigit(r, digit, detector, params, &visited);
        return true;
    };
    const CRect g = grower.GrowGlyphFromCentre(search);
    const CRect e = grower.ExtendGlyphPastRect(search, g);
    const CRect w = grower.Widen(g);
    CRect both;
    both.UnionRect(&w, &e);
    // Ink of G's going on past its box means the search rectangle cut the glyph: a cut digit reads
    // as another character about as often as not, so the whole glyph is read first.
    CRect whole = grower.WholeGlyph(g);
    // The filled box covers only the ink that was reached, so G is added back; if the result
    // equals G, nothing went on past it and the extra reading is skipped.
    whole.UnionRect(&whole, &g);
    if (!(whole == g) && attempt(whole))
        return result;
    // Evaluation stops at the first success, so the order matters: the plain box, then the taller,
    // the wider and the combined one.
    if (attempt(g) || attempt(e) || attempt(w) || attempt(both))
        return result;
    if (!bSingleDigit) {
        CRect n;
        // The last resort searches again beside the staff. The moved rectangle keeps its columns
        // and no longer straddles that line, so it is not moved off it a second time.
        if (grower.ShiftRectOffStaffLine(search, n) && !(n == search)
            && std::find(visited.begin(), visited.end(), n) == visited.end())
            return ReadDigitsAt(r, detector, params, n, false, &visited);
    }
    return -1;
}

} // namespace qm
