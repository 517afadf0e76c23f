// The character rules of the text assembly: corrections of single symbols by their line, percent
// signs from their pieces and broken glyphs joined by reading them again.
#include "recognition/ocr/ocrrecognizer.h"
#include "recognition/ocr/ocrtextassembler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

bool OcrRuleHasAny(const CString& text, const char* pszSet)
{
    return text.FindOneOf(pszSet) >= 0;
}

// The empty test is needed because strchr also finds the set's closing zero.
bool OcrRuleBeginsWith(const CString& text, const char* pszSet)
{
    return !text.IsEmpty() && std::strchr(pszSet, text[0]) != nullptr;
}

CRect OcrRuleUnion(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom));
}

} // namespace

// Replaces a symbol's text by a second reading of its box; rect, group and ink count stay as they
// were. Without a recognizer or region image, or when the reading scores 0 or less, the symbol is
// unchanged.
void COcrTextAssembler::ReadAgain(TOcrSymbol& c)
{
    if (!m_pRecognizer || !m_pRecognizer->GetRegionImage())
        return;
    const CImage& region = *m_pRecognizer->GetRegionImage();
    const int x = c.Rect.left - m_pRecognizer->GetOriginX();
    const int y = c.Rect.top - m_pRecognizer->GetOriginY();
    const int ink = COcrRecognizer::InkCount(region, c.Rect, x, y);
    // Reads again only when the box holds over one percent more ink than the symbol was counted
    // with. For a count of 100 that takes 102 pixels, since 0.99 * 101 is still below 100.
    if (0.99 * ink > c.countBlack) {
        TOcrSymbol fresh;
        int nPieces = 0;
        if (m_pRecognizer->ReadGlyph(region, c.Rect, fresh, false, false, nPieces, x, y) > 0)
            c.Recognized = fresh.Recognized;
    }
}

// The order of the rules matters: each one sees the text left by those before it, and the early
// returns keep a settled symbol from the later rules.
void COcrTextAssembler::ApplyCharRules(const TOcrLineStats& L, TOcrSymbol& c)
{
    const int cx = (c.Rect.left + c.Rect.right) / 2;
    const int cy = (c.Rect.top + c.Rect.bottom) / 2;
    const int Lcy = (L.rcLine.top + L.rcLine.bottom) / 2;
    const int h = c.Rect.Height();
    const int w = c.Rect.Width();

    if (c.Recognized == "-") {
        // The height is judged by BaselineAt if base2 is set, else by base1, else by the line's
        // box. As y grows downwards, a baseline at 100 and a height of 4 make a bottom of 97 an
        // underscore, while 96 stays a hyphen.
        bool bLow = false;
        if (L.base2.x != 0)
            bLow = L.BaselineAt(cx) - h < c.Rect.bottom;
        else if (L.base1.y == 0)
            bLow = std::abs(cy - L.rcLine.bottom) < std::abs(cy - Lcy)
                && std::abs(c.Rect.bottom - L.rcLine.bottom) < h;
        else
            bLow = L.base1.y - 3 * h < c.Rect.bottom;
        if (bLow)
            c.Recognized = "_";
    }

    if (c.Recognized == ".") {
        bool bStays = true;
        if (L.base2.x != 0)
            bStays = c.Rect.bottom > L.BaselineAt(cx) - h;
        else if (L.base1.x != 0)
            bStays = c.Rect.bottom > L.base1.y - h;
        else if (std::abs(cy - Lcy) > std::abs(cy - L.rcLine.bottom))
            bStays = std::abs(c.Rect.bottom - L.rcLine.bottom) < h;
        if (!bStays)
            c.Recognized = "*";
    }

    if (c.Group < 0) {
        c.Recognized = "*";
        if (w <= 0.55 * L.avgWidth)
            c.Recognized = "~";
        else if (w < 1.5 * L.avgWidth)
            c.Recognized = L.IsBelowBaseline(c) ? "$" : L.IsCapHeight(c) ? "^" : "@";
        return;
    }

    // A tail read as a letter or digit: with an average height of 20, a symbol 10 high becomes a
    // comma once its bottom is more than 3 below the baseline.
    if ((OcrRuleHasAny(c.Recognized, "l9y5") || OcrRuleHasAny(c.Alternative, "l9y5"))
        && h <= 0.8 * L.avgHeight && c.Rect.bottom > L.BaselineAt(cx) + 0.3 * h) {
        c.Recognized = ",";
        return;
    }
    if (h < 0.4 * L.avgHeight && !OcrRuleHasAny(c.Recognized, "._-',")) {
        c.Recognized = "*";
        return;
    }
    if (OcrRuleHasAny(c.Recognized, "QWERTYUIOPASDFGHJKLZXCVBNMqtypdfghklb")) {
        // A letter of at most two thirds of the reference height is suspect: a reference of 30
        // sends heights up to 20 to a second reading.
        const double x = L.capCount > 1 ? double(L.capSum) / L.capCount : double(L.hi);
        if (std::ceil(2 * x / 3) >= h)
            ReadAgain(c);
    }
    // Tests the text after the possible second reading above. The listed characters may hang below
    // the baseline; others there are read again.
    if (!OcrRuleHasAny(c.Recognized, "qypjgf)(") && L.IsBelowBaseline(c))
        ReadAgain(c);
    if (c.Recognized == "p" && L.nChar > 1 && !L.IsBelowBaseline(c))
        c.Recognized = "P";
    // These letters have capitals of the same shape, so only the height tells them apart.
    if (OcrRuleHasAny(c.Recognized, "cosuvxzw") && L.IsCapHeight(c))
        c.Recognized.MakeUpper();
}

void COcrTextAssembler::FindPercentSigns()
{
    std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    std::vector<int> seen;
    for (const TOcrSymbol& s : symbols) {
        if (std::find(seen.begin(), seen.end(), s.Line) == seen.end())
            seen.push_back(s.Line);
    }
    for (int n : seen) {
        std::vector<TOcrSymbol*> line = m_pResults->SymbolsOfLine(n);
        const CString joined = JoinTexts(line);
        int i = joined.Find("A*maj");
        if (i < 0)
            i = joined.Find("E*maj");
        if (i < 0 || std::size_t(i) + 1 >= line.size())
            continue;
        const TOcrSymbol& P = *line[std::size_t(i)];
        TOcrSymbol& Q = *line[std::size_t(i) + 1];
        // The second symbol has to start less than half its width after the first one's right
        // edge: with an edge at 50 and a width of 20, left of 60.
        if (Q.Group < 0 && Q.Rect.left < Q.Rect.Width() / 2 + P.Rect.right) {
            Q.Recognized = "%";
            // Group 3 lets MergePieces absorb neighbours that overlap the sign.
            Q.Group = 3;
        }
    }
    if (symbols.size() <= 1)
        return;
    for (std::size_t p = 0; p + 1 < symbols.size();) {
        TOcrSymbol& P = symbols[p];
        const TOcrSymbol& N = symbols[p + 1];
        if (P.Line == N.Line && FindLine(P.Line) && P.Recognized == "'" && N.Recognized == "*"
            && N.Rect.left <= P.Rect.left && P.Rect.right <= N.Rect.right) {
            P.Recognized = "%";
            P.Group = 3;
            // N refers into the vector, so its box and ink must be taken before the erase moves
            // the elements.
            P.Rect = OcrRuleUnion(P.Rect, N.Rect);
            P.countBlack += N.countBlack;
            symbols.erase(symbols.begin() + std::ptrdiff_t(p + 1));
        } else {
            ++p;
        }
    }
}

// Reads the union of both boxes as one glyph and, on a score above 0, turns P into the result. N
// is not removed; the caller erases it when the returned score is positive.
double COcrTextAssembler::Remerge(TOcrSymbol& P, const TOcrSymbol& N)
{
    if (P.Group == 2 && N.Group == 2)
        return 0.0;
    if (!m_pRecognizer || !m_pRecognizer->GetRegionImage())
        return 0.0;
    const CRect U = OcrRuleUnion(P.Rect, N.Rect);
    TOcrSymbol fresh;
    int nPieces = 0;
    const double score = m_pRecognizer->ReadGlyph(*m_pRecognizer->GetRegionImage(), U, fresh, false, false,
        nPieces, U.left - m_pRecognizer->GetOriginX(), U.top - m_pRecognizer->GetOriginY());
    if (score > 0) {
        P.Group = 1;
        P.Rect = U;
        P.Alternative = "";
        P.Recognized = fresh.Recognized;
    }
    return score;
}

void COcrTextAssembler::MergePieces()
{
    std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    std::size_t nCursor = 0;
    for (std::size_t p = 0; p + 1 < symbols.size();) {
        // The cursor only moves forward, so the symbols must come in the same line order as
        // m_lines. A line that is not found ends the whole pass.
        while (nCursor < m_lines.size() && m_lines[nCursor].nLine != symbols[p].Line)
            ++nCursor;
        if (nCursor >= m_lines.size())
            break;
        const TOcrLineStats& cursor = m_lines[nCursor];
        TOcrSymbol& P = symbols[p];
        TOcrSymbol& N = symbols[p + 1];
        if (P.Line != N.Line) {
            ++p;
            continue;
        }
        const int overlap = P.Rect.right - N.Rect.left;
        const int gap = N.Rect.left - P.Rect.right;
        bool bDropN = false;
        // A group 3 symbol swallows a neighbour it covers by half: with P ending at 60 and N from
        // 50 to 70, the overlap of 10 is enough.
        if (P.Group == 3 && N.Rect.left < P.Rect.right && overlap >= N.Rect.Width() / 2) {
            bDropN = true;
        } else if (N.Group == 3 && N.Rect.left < P.Rect.right && overlap >= P.Rect.Width() / 2) {
            // Here the right symbol survives with the joined box. The erase moves it to index p,
            // so it is compared with its next neighbour without advancing.
            N.Rect = OcrRuleUnion(P.Rect, N.Rect);
            symbols.erase(symbols.begin() + std::ptrdiff_t(p));
            continue;
        } else if (P.Group < 0 && gap <= 4 && (N.Group < 0 || 2 * P.Rect.Width() > N.Rect.Width())) {
            bDropN = Remerge(P, N) > 0;
        } else if (OcrRuleBeginsWith(P.Recognized, "lI") && OcrRuleBeginsWith(N.Recognized, "lI*")
            && P.Rect.Height() > 0 && double(N.Rect.Height()) / P.Rect.Height() < 0.7
            && gap <= P.Rect.Width()) {
            // An upright stroke with a shorter piece beside it: for a stroke 20 high the piece may
            // be at most 13.
            bDropN = Remerge(P, N) > 0;
        } else if (OcrRuleBeginsWith(P.Recognized, "lI") && OcrRuleBeginsWith(N.Recognized, "lI")
            && !cursor.IsCapHeight(P) && !cursor.IsCapHeight(N) && gap <= P.Rect.Width()) {
            // Two strokes that both fall short of capital height may be the sides of one glyph.
            bDropN = Remerge(P, N) > 0;
        }
        // After a merge p stays, so the grown symbol can take in further pieces.
        if (bDropN)
            symbols.erase(symbols.begin() + std::ptrdiff_t(p + 1));
        else
            ++p;
    }
}

} // namespace qm
