// Word building of the text assembly: every line's symbols corrected by the character rules, cut
// at the gaps that are wide for the line, joined into words, and letter/digit confusions repaired.
#include "recognition/ocr/ocrtextassembler.h"

#include <algorithm>
#include <numeric>

namespace qm {

namespace {

bool OcrWordHasAny(const CString& text, const char* pszSet)
{
    return text.FindOneOf(pszSet) >= 0;
}

double OcrWordMean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Letters and digits a reading confuses inside a word.
void OcrWordRepair(CString& text)
{
    // A single character has no neighbours to judge it by.
    if (text.GetLength() <= 1)
        return;
    // The 1 is left out, so a 1 alone does not turn its neighbours into digits. "2O1l" has the 2
    // as evidence and becomes "201l", then "2011".
    const char* kDigits = "234567890";
    if (text.Find('O') >= 0 && OcrWordHasAny(text, kDigits))
        text.Replace('O', '0');
    if (text.Find('l') >= 0 && OcrWordHasAny(text, kDigits))
        text.Replace('l', '1');
    if (text.Find('I') >= 0 && OcrWordHasAny(text, kDigits))
        text.Replace('I', '1');
    // The set holds the small letters except l itself. "BlG" has none of them and becomes "BIG",
    // while a double l blocks the change.
    if (text.Find('l') >= 0 && !OcrWordHasAny(text, "qwertyuiopkjhgfdsazxcvbnm") && text.Find("ll") < 0)
        text.Replace('l', 'I');
    // Many sans faces draw I and l alike; after a small letter inside a word it is the l.
    for (int i = 1; i < text.GetLength(); ++i) {
        if (text[i] == 'I' && text[i - 1] >= 'a' && text[i - 1] <= 'z')
            text.SetAt(i, 'l');
    }
}

} // namespace

// Takes a copy because it sorts; the caller's list keeps its order. The values 2, 4, 6, 10 give 5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Gives one entry fewer than the candidate has symbols, and none for a single symbol. Overlapping
// neighbours count as gap 0.
std::vector<double> COcrTextAssembler::GapList(const std::vector<std::size_t>& candidate) const
{
    const std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < candidate.size(); ++i)
        gaps.push_back(
            std::max(0, int(symbols[candidate[i]].Rect.left - symbols[candidate[i - 1]].Rect.right)));
    return gaps;
}

std::vector<double> COcrTextAssembler::WidthList(const std::vector<std::size_t>& candidate) const
{
    const std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    std::vector<double> widths;
    for (std::size_t i : candidate) {
        const TOcrSymbol& s = symbols[i];
        // Narrow glyphs count double, so a word full of them does not pull the mean width, and
        // with it the cut limits, too low.
        widths.push_back(double(s.Rect.Width()) * (OcrWordHasAny(s.Recognized, "ji1l") ? 2 : 1));
    }
    return widths;
}

std::vector<std::size_t> COcrTextAssembler::SplitWordAtGap(std::vector<std::size_t>& candidate)
{
    const std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    std::vector<std::size_t> tail;
    if (candidate.size() < 2)
        return tail;
    const std::vector<double> gaps = GapList(candidate);
    const double mean = OcrWordMean(gaps);
    const double median = Median(gaps);
    // The larger of the two is used, so one wide gap among many small ones raises the limit
    // through the mean.
    const double typical = median < mean ? mean : median;
    const double w = OcrWordMean(WidthList(candidate));
    std::size_t ref = candidate[0];
    for (std::size_t k = 1; k < candidate.size(); ++k) {
        const TOcrSymbol& s = symbols[candidate[k]];
        const TOcrSymbol& r = symbols[ref];
        // The gap is taken from the symbol reaching furthest right so far, not from the direct
        // predecessor, so a small mark below an overhanging letter opens no false gap.
        const int gap = std::max(0, int(s.Rect.left - r.Rect.right));
        bool bCut = false;
        // With a mean width of 20, gaps below 6 never cut and gaps above 16 always do; those
        // between are compared with the typical gap.
        if (gap >= 0.3 * w) {
            if (gap > 0.8 * w) {
                bCut = true;
            } else {
                double g = 1.9;
                if ((!s.Recognized.IsEmpty() && s.Recognized[0] == '-')
                    || (!r.Recognized.IsEmpty() && r.Recognized[0] == '-'))
                    g = 1.4;
                else if (OcrWordHasAny(s.Recognized, ":!"))
                    g = 2.8;
                // Gaps 2, 2, 10 have mean 4.67 and median 2. The 10 exceeds 1.9 * 4.67 = 8.9 and
                // cuts, but before a colon it would have to exceed 13.1.
                bCut = gap > g * typical;
            }
        }
        if (bCut) {
            tail.assign(candidate.begin() + std::ptrdiff_t(k), candidate.end());
            candidate.resize(k);
            return tail;
        }
        if (r.Rect.right < s.Rect.right)
            ref = candidate[k];
    }
    return tail;
}

// After a cut the index stays, so the shortened head is tested again with its own gaps and widths;
// the tail gets its turn later. Both parts hold at least one symbol, so the loop ends.
void COcrTextAssembler::SplitWords(TOcrLineGroup& group)
{
    for (std::size_t i = 0; i < group.words.size();) {
        if (group.words[i].size() >= 2) {
            std::vector<std::size_t> tail = SplitWordAtGap(group.words[i]);
            if (!tail.empty()) {
                group.words.insert(group.words.begin() + std::ptrdiff_t(i + 1), std::move(tail));
                continue;
            }
        }
        ++i;
    }
}

// Works in three passes: correct the symbols and gather one candidate per line, cut the
// candidates, then join each into a word. The candidates store indices, so the symbol list must
// keep its size and order until the end.
void COcrTextAssembler::BuildWords()
{
    std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    std::vector<TOcrLineGroup> groups;
    bool bHavePrev = false;
    int nPrevLine = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        TOcrSymbol& a = symbols[i];
        const TOcrLineStats* pLine = FindLine(a.Line);
        if (!pLine)
            continue;
        ApplyCharRules(*pLine, a);
        // Only neighbours are compared, so the symbols must already be sorted by line.
        if (bHavePrev && a.Line == nPrevLine) {
            groups.back().words.back().push_back(i);
        } else {
            groups.push_back(TOcrLineGroup { pLine, { { i } } });
        }
        bHavePrev = true;
        nPrevLine = a.Line;
    }
    for (TOcrLineGroup& group : groups)
        SplitWords(group);
    for (const TOcrLineGroup& group : groups) {
        const TOcrLineStats& L = *group.pLine;
        for (const std::vector<std::size_t>& candidate : group.words) {
            // The word starts as a copy of its first symbol and keeps that symbol's other fields,
            // among them Line and sLine.
            TOcrSymbol W = symbols[candidate.front()];
            for (std::size_t k = 1; k < candidate.size(); ++k) {
                const TOcrSymbol& g = symbols[candidate[k]];
                const int h = g.Rect.Height();
                // A symbol that does not reach beyond the word's right edge adds neither text nor
                // height.
                if (g.Group >= 0 && W.Rect.right < g.Rect.right) {
                    W.Rect.right = g.Rect.right;
                    W.Rect.top = std::min(W.Rect.top, g.Rect.top);
                    W.Rect.bottom = std::max(W.Rect.bottom, g.Rect.bottom);
                    W.Recognized += g.Recognized;
                    W.Alternative += g.Alternative;
                    W.Group = std::max(W.Group, g.Group);
                    // A rejected glyph that is low and hangs below the baseline is taken as a
                    // comma. With a height of 10 and the baseline at 100, its bottom must lie
                    // beyond 103.
                    W.iItalic += g.iItalic;
                } else if (g.Group < 0 && OcrWordHasAny(g.Alternative, "l19y5") && W.Rect.right < g.Rect.right
                    && h <= 0.8 * L.avgHeight
                    && g.Rect.bottom > L.BaselineAt((g.Rect.left + g.Rect.right) / 2) + 0.3 * h) {
                    W.Rect.right = g.Rect.right;
                    W.Rect.top = std::min(W.Rect.top, g.Rect.top);
                    W.Rect.bottom = std::max(W.Rect.bottom, g.Rect.bottom);
                    W.Recognized += ",";
                }
            }
            // Still negative when neither the first symbol nor an added one has a group, so the
            // candidate yields no word.
            if (W.Group < 0)
                continue;
            OcrWordRepair(W.Recognized);
            // A lone dash or colon passes as a word; a lone dot or comma does not.
            if (OcrHasTextChar(W.Recognized) || OcrWordHasAny(W.Recognized, "%&?!/=();:-_"))
                m_pResults->words.push_back(W);
        }
    }
}

} // namespace qm
