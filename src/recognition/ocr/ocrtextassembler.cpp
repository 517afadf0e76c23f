/*
 * Groups a region's glyph readings into text lines and drives the steps that turn them into words.
 * Assemble works on one shared symbol list in a fixed order: BuildLines numbers the symbols, runs
 * without text lose their Group, pieces and duplicates are merged, percent signs are sought, then
 * words and line lists are built. The records in m_lines are looked up by line number in the later
 * steps, so BuildLines has to come first. Words and line lists are appended to the results, while
 * the line descriptions are replaced.
 */
#include "recognition/ocr/ocrtextassembler.h"

#include "recognition/ocr/ocrrecognizer.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

bool OcrAsmHasAny(const CString& text, const char* pszSet)
{
    return text.FindOneOf(pszSet) >= 0;
}

long long OcrAsmArea(const CRect& r)
{
    return r.IsRectEmpty() ? 0 : (long long)r.Width() * r.Height();
}

} // namespace

// The text set: letters, digits, & and %, and the Mac OS Roman umlaut letters and sharp s.
bool OcrHasTextChar(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        // The umlaut codes lie above 0x7F and would compare as negative numbers where char is
        // signed, hence the cast.
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '&' || b == '%'
            || b == 0x8A || b == 0x80 || b == 0x9F || b == 0x86 || b == 0x9A || b == 0x85 || b == 0xA7)
            return true;
    }
    return false;
}

// A null recogniser leaves m_pResults null. Assemble then returns at once, but the other steps
// dereference the pointer without a test.
COcrTextAssembler::COcrTextAssembler(COcrRecognizer* pRecognizer)
    : m_pRecognizer(pRecognizer)
    , m_pResults(pRecognizer ? &pRecognizer->Results() : nullptr)
{
}

COcrTextAssembler::COcrTextAssembler(TOcrResults& results)
    : m_pResults(&results)
{
}

// Tests whether c continues L: the horizontal position, the height ratio and the vertical overlap
// must all fit, with looser limits for punctuation.
bool COcrTextAssembler::IsOnLine(const TOcrSymbol& c, const TOcrLineStats& L)
{
    const TOcrSymbol& S = L.last;
    if (!(L.rcLine.right - c.Rect.right < 3 || OcrAsmHasAny(c.Recognized, ",.") || S.Group >= 0))
        return false;
    const int hc = c.Rect.Height();
    const int h = hc < L.rcLine.Height() ? hc : L.rcLine.Height();
    // The overlap demanded is 35 % of the smaller height: for two boxes 20 high, m is 7 rows.
    int m = int(0.35 * h);
    // An empty height has to leave here, before the division by hc.
    if (hc == 0)
        return false;
    const double r = double(L.avgHeight) / hc;
    if (!((r >= 0.5 && r <= 2.0) || c.Rect.left - L.rcLine.right < 41 || OcrAsmHasAny(c.Recognized, "-_,.")
            || OcrAsmHasAny(S.Recognized, "-_,.")))
        return false;
    // Flat marks may miss the line slightly. A dot 4 high has m = 1 - 3 = -2, so a gap of up to
    // two rows still passes.
    if (OcrAsmHasAny(c.Recognized, "-_,.\"") || OcrAsmHasAny(S.Recognized, "-_,.\""))
        m -= 3;
    return c.Rect.top + m <= L.rcLine.bottom && L.rcLine.top <= c.Rect.bottom - m;
}

// Catches small symbols that IsOnLine refuses: they start above the line's top, reach down at
// least to it and extend the line to the right.
bool COcrTextAssembler::IsNearLine(const TOcrSymbol& c, const TOcrLineStats& L)
{
    const int hc = c.Rect.Height();
    return L.rcLine.right < c.Rect.right && L.rcLine.top <= c.Rect.bottom && c.Rect.top < L.rcLine.top
        && hc < 0.75 * L.rcLine.Height() && (hc <= 19 || c.Rect.left - L.rcLine.right < 2 * c.Rect.Width());
}

// Each symbol joins the line whose right edge is closest on its left, else a near line, else it
// opens a line if its Group is not negative. The distances use the right edge reached so far, so
// the symbols must arrive ordered by left edge.
void COcrTextAssembler::BuildLines()
{
    std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    int next = 1;
    for (TOcrSymbol& c : symbols) {
        int best = 1000;
        int nearest = 1000;
        int cand = -1;
        int near = -1;
        bool bFirst = true;
        for (std::size_t j = 0; j < m_lines.size(); ++j) {
            const TOcrLineStats& L = m_lines[j];
            if (IsOnLine(c, L)) {
                if (L.group == -1 && c.Group >= 0 && 3 * c.Rect.Height() < L.last.Rect.Height())
                    continue;
                const int d = c.Rect.left - L.rcLine.right;
                if (d >= best)
                    continue;
                // While the candidate ends in a symbol without a group, a further line ending the
                // same way cannot replace it.
                if (cand >= 0 && m_lines[std::size_t(cand)].last.Group < 0) {
                    if (L.last.Group < 0
                        || (L.last.Recognized == "l" && 2 * c.Rect.Height() < L.rcLine.Height()))
                        continue;
                }
                if (bFirst) {
                    bFirst = false;
                    cand = int(j);
                    best = d;
                } else {
                    const CRect& old = m_lines[std::size_t(cand)].rcLine;
                    const int ovOld = std::min(c.Rect.bottom, old.bottom) - std::max(c.Rect.top, old.top);
                    const int ovNew
                        = std::min(c.Rect.bottom, L.rcLine.bottom) - std::max(c.Rect.top, L.rcLine.top);
                    // A closer line wins only if its vertical overlap is at least half the
                    // candidate's: against an overlap of 12 rows it needs 6.
                    if (2 * ovNew >= ovOld) {
                        cand = int(j);
                        best = d;
                    }
                }
            } else if (IsNearLine(c, L) && c.Rect.left - L.rcLine.right < nearest) {
                near = int(j);
                nearest = c.Rect.left - L.rcLine.right;
            }
        }
        if (best < 1000) {
            m_lines[std::size_t(cand)].AddSymbol(c);
        } else if (nearest < 1000) {
            m_lines[std::size_t(near)].AddSymbol(c);
        } else if (c.Group >= 0) {
            TOcrLineStats line = TOcrLineStats::FromSymbol(c);
            line.nLine = next;
            c.Line = next;
            ++next;
            m_lines.push_back(line);
        }
    }
    // nLine keeps the order of creation, so the top-to-bottom order has to come from the
    // baselines. A line created third but lying highest gets sLine 101.
    std::stable_sort(m_lines.begin(), m_lines.end(),
        [](const TOcrLineStats& a, const TOcrLineStats& b) { return a.base1.y < b.base1.y; });
    std::vector<TOcrSymbol> ordered;
    ordered.reserve(symbols.size());
    int k = 100;
    for (const TOcrLineStats& L : m_lines) {
        ++k;
        for (TOcrSymbol& s : symbols) {
            if (s.Line == L.nLine) {
                s.sLine = k;
                ordered.push_back(s);
            }
        }
    }
    // Symbols whose Line matches no record were not copied, so the swap drops them from the
    // results.
    symbols.swap(ordered);
}

void COcrTextAssembler::Assemble()
{
    if (!m_pResults)
        return;
    std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    BuildLines();
    // The loops below and BuildWords rely on the symbols of one line being neighbours, and on
    // reading order within it.
    std::stable_sort(symbols.begin(), symbols.end(), [](const TOcrSymbol& a, const TOcrSymbol& b) {
        if (a.sLine != b.sLine)
            return a.sLine < b.sLine;
        if (a.Rect.left != b.Rect.left)
            return a.Rect.left < b.Rect.left;
        return a.Rect.top < b.Rect.top;
    });
    // Runs of one line without any letter, digit, & or % are noise.
    for (std::size_t i = 0; i < symbols.size();) {
        std::size_t end = i;
        bool bText = false;
        while (end < symbols.size() && symbols[end].Line == symbols[i].Line) {
            bText = bText || OcrHasTextChar(symbols[end].Recognized);
            ++end;
        }
        if (!bText)
            for (std::size_t j = i; j < end; ++j)
                symbols[j].Group = -1;
        i = end;
    }
    MergePieces();
    for (std::size_t p = 0; p + 1 < symbols.size();) {
        const TOcrSymbol& P = symbols[p];
        const TOcrSymbol& N = symbols[p + 1];
        CRect overlap;
        overlap.IntersectRect(&P.Rect, &N.Rect);
        const long long aN = OcrAsmArea(N.Rect);
        // The overlap is measured against the follower's own area: with 150 of its 200 pixels
        // covered the share is 0.75, and it is dropped. P then stays in place and is compared with
        // the next follower.
        if (N.Recognized == P.Recognized && aN > 0 && double(OcrAsmArea(overlap)) / double(aN) >= 0.7)
            symbols.erase(symbols.begin() + std::ptrdiff_t(p + 1));
        else
            ++p;
    }
    FindPercentSigns();
    // Words and lines of earlier regions of the engine are not listed again.
    const std::size_t nWordsBefore = m_pResults->words.size();
    BuildWords();
    BuildLineLists(nWordsBefore);
    m_pResults->lineInfos.clear();
    for (const TOcrLineStats& L : m_lines)
        m_pResults->lineInfos.push_back(L.ToInfo());
}

void COcrTextAssembler::BuildLineLists(std::size_t nFirstWord)
{
    std::vector<TOcrSymbol>& words = m_pResults->words;
    // The clamp keeps the iterator in range. Words before it are neither sorted nor listed again.
    nFirstWord = std::min(nFirstWord, words.size());
    const auto first = words.begin() + std::ptrdiff_t(nFirstWord);
    std::stable_sort(first, words.end(), [](const TOcrSymbol& a, const TOcrSymbol& b) {
        if (a.sLine != b.sLine)
            return a.sLine < b.sLine;
        if (a.Rect.left != b.Rect.left)
            return a.Rect.left < b.Rect.left;
        return a.Rect.top < b.Rect.top;
    });
    bool bFirst = true;
    int nPrevLine = 0;
    for (auto it = words.begin() + std::ptrdiff_t(nFirstWord); it != words.end(); ++it) {
        // The flag opens a list for the first word whatever its Line, so back() exists and is not
        // a list from an earlier call.
        if (bFirst || it->Line != nPrevLine)
            m_pResults->lines.emplace_back();
        m_pResults->lines.back().push_back(*it);
        nPrevLine = it->Line;
        bFirst = false;
    }
}

// Searches by number because sorting by baseline breaks any link between nLine and the index. The
// pointer holds only while m_lines is unchanged.
const TOcrLineStats* COcrTextAssembler::FindLine(int nLine) const
{
    for (const TOcrLineStats& L : m_lines)
        if (L.nLine == nLine)
            return &L;
    return nullptr;
}

} // namespace qm
