/*
 * Keeps and reshapes what a text engine reads from a page, and picks the engine that does the
 * reading. An engine fills the symbol, word, line and line-description lists of its results. The
 * helpers here sort them, drop empty, orphaned or overlapped elements, and derive one line
 * description per run of symbols by feeding them through a statistics record. Neighbour-based
 * steps (overlap removal, line lists, line descriptions) compare adjacent entries, so they need
 * the list grouped by line first, and overlap removal also needs it ordered from left to right.
 * Rectangle readings borrow the same result lists and put the page's own results back afterwards.
 */
#include "recognition/ocr/textocr.h"

#include "framework/core/logging.h"
#include "framework/io/paths.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/tesseractocr.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace qm {

namespace {

constexpr DWORD kOcrEngineSetting = 8359;

// Mac OS Roman 0x80 .. 0xFF as Unicode.
constexpr std::uint16_t kOcrMacRomanHigh[128] = { 0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC,
    0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC,
    0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
    0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260,
    0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B,
    0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018,
    0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3,
    0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA,
    0x00B8, 0x02DD, 0x02DB, 0x02C7 };

CString RectText(const CRect& r)
{
    CString text;
    text.Format("[%d %d %d %d]", r.left, r.top, r.Width(), r.Height());
    return text;
}

CString Number(int n)
{
    CString text;
    text.Format("%d", n);
    return text;
}

CString Indent(int nIndent)
{
    CString text;
    for (int i = 0; i < nIndent; ++i)
        text += '\t';
    return text;
}

// One field of a record's text form: its own indent, so that every line of the newline form is
// indented, then the label, the value and the separator.
void AddField(CString& text, int nIndent, const char* pszLabel, const CString& value, bool bNewline)
{
    text += Indent(nIndent);
    text += pszLabel;
    text += value;
    text += bNewline ? "\n" : " ";
}

CString PointText(const CPoint& p)
{
    CString text;
    text.Format("[%d %d]", p.x, p.y);
    return text;
}

// One hit anywhere in the text is enough, so a text of several characters counts as punctuation as
// soon as it holds one such mark. Sets that contain "*" also catch elements that were not read.
bool HasAny(const CString& text, const char* pszSet)
{
    return text.FindOneOf(pszSet) >= 0;
}

// Both rejection codes, -1 and -2, fail this test.
bool IsAccepted(const TOcrSymbol& c)
{
    return c.Group >= 0;
}

// Brings the symbols of one line next to each other, left to right, as the neighbour-based steps
// need. Being stable, it keeps the engine's order for elements with equal line, left and right
// edges.
void StableSortByLineLeftRight(std::vector<TOcrSymbol>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const TOcrSymbol& a, const TOcrSymbol& b) {
        if (a.Line != b.Line)
            return a.Line < b.Line;
        if (a.Rect.left != b.Rect.left)
            return a.Rect.left < b.Rect.left;
        return a.Rect.right < b.Rect.right;
    });
}

} // namespace

// Appends to the text without clearing it, so a caller can write a prefix first, as Dump does.
void TOcrSymbol::Format(CString& text, int nIndent, bool bNewline) const
{
    AddField(text, nIndent, "Rect: ", RectText(Rect), bNewline);
    AddField(text, nIndent, "Recognized: ", Recognized, bNewline);
    AddField(text, nIndent, "Alternative: ", Alternative, bNewline);
    AddField(text, nIndent, "Group: ", Number(Group), bNewline);
    AddField(text, nIndent, "Line: ", Number(Line), bNewline);
    AddField(text, nIndent, "sLine: ", Number(sLine), bNewline);
    AddField(text, nIndent, "iItalic: ", Number(iItalic), bNewline);
    AddField(text, nIndent, "countBlack: ", Number(countBlack), bNewline);
    AddField(text, nIndent, "Umlaut: ", Number(Umlaut), bNewline);
    AddField(text, nIndent, "bInserted: ", bInserted ? "true" : "false", bNewline);
}

void TOcrLineInfo::Format(CString& text, int nIndent, bool bNewline) const
{
    AddField(text, nIndent, "nLine: ", Number(nLine), bNewline);
    AddField(text, nIndent, "rcLine: ", RectText(rcLine), bNewline);
    AddField(text, nIndent, "nChar: ", Number(nChar), bNewline);
    AddField(text, nIndent, "group: ", Number(group), bNewline);
    AddField(text, nIndent, "lineHeight: ", Number(lineHeight), bNewline);
    AddField(text, nIndent, "AnchorPoint: ", PointText(AnchorPoint), bNewline);
}

CRect LineBounds(const TOcrTextLine& line)
{
    if (line.empty())
        return CRect(0, 0, 0, 0);
    // Starts from the first element's box; starting from a zero rectangle would pull left and top
    // to 0 for every line.
    CRect bounds = line.front().Rect;
    for (const TOcrSymbol& s : line) {
        bounds.left = std::min(bounds.left, s.Rect.left);
        bounds.top = std::min(bounds.top, s.Rect.top);
        bounds.right = std::max(bounds.right, s.Rect.right);
        bounds.bottom = std::max(bounds.bottom, s.Rect.bottom);
    }
    return bounds;
}

void FormatLine(const TOcrTextLine& line, CString& text, int nIndent, bool bNewline)
{
    text += Indent(nIndent);
    text += "Rect: ";
    text += RectText(LineBounds(line));
    text += "\n";
    // The break goes between elements, none after the last, so the caller ends the line itself. In
    // the newline form each field already ends in a break, which leaves a blank line between
    // elements.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0)
            text += "\n";
        line[i].Format(text, nIndent + 1, bNewline);
    }
}

// Starts a line from its first symbol. The line number stays 0 until the caller sets it, and the
// height clusters stay empty, because UpdateHeights runs only for symbols added later.
TOcrLineStats TOcrLineStats::FromSymbol(const TOcrSymbol& c)
{
    TOcrLineStats l;
    l.rcLine = c.Rect;
    l.group = c.Group;
    l.last = c;
    // An x of 0 marks a baseline point as not set; IsBelowBaseline and BaselineAt test for it. The
    // y is still filled in so that there is a usable level.
    l.base1 = CPoint(0, c.Rect.bottom);
    l.base2 = CPoint(0, 0);
    const CString& t = c.Recognized;
    // Punctuation and rejected symbols would distort the average size, so such a line starts with
    // no average, no counted character and no anchor. Letters with descenders count towards the
    // size but give no baseline point, since their bottom lies below the baseline.
    if (!HasAny(t, "* .,-_'") && IsAccepted(c)) {
        l.avgHeight = c.Rect.Height();
        l.avgWidth = c.Rect.Width();
        l.nChar = 1;
        l.AnchorPoint = CPoint(c.Rect.left, c.Rect.top);
        if (!HasAny(t, "qypjgJQ"))
            l.base1 = CPoint((c.Rect.left + c.Rect.right) / 2, c.Rect.bottom);
    }
    // Capitals are tested first, so a text holding letters of both sets counts as a capital and
    // not as x-height.
    if (HasAny(t, "ABEFGHKMNRTY")) {
        l.capCount = 1;
        l.capSum = c.Rect.Height();
    } else if (HasAny(t, "aemn")) {
        l.xCount = 1;
        l.xSum = c.Rect.Height();
    }
    return l;
}

// Adds one symbol to the line and may rewrite that symbol: its line number is set, and a small
// mark can become an apostrophe or a comma. The steps below use the text after that change.
void TOcrLineStats::AddSymbol(TOcrSymbol& c)
{
    if (group < 0)
        group = c.Group;
    const int h = c.Rect.Height();
    const int w = c.Rect.Width();
    const int cy = (c.Rect.top + c.Rect.bottom) / 2;
    const int dTop = std::abs(cy - rcLine.top);
    const int dMid = std::abs(cy - (rcLine.top + rcLine.bottom) / 2);
    const int dBot = std::abs(cy - rcLine.bottom);
    // A narrow, small mark whose centre is nearer the top or bottom edge of the line than its
    // middle is taken as an apostrophe or a comma. With a line from 100 to 140, an average height
    // of 40 and a mark 4 wide and 10 high centred at 138, the distances are 38, 18 and 2, the
    // ratio is 2.5 and 10 is at most 32, so it becomes ",". While the average is still 0, no mark
    // with a height passes.
    if ((dTop < dMid || dBot < dMid) && w > 0 && double(h) / w >= 1.5 && h <= 0.8 * avgHeight) {
        c.Recognized = dTop < dMid ? "'" : ",";
        c.Group = 1;
    }
    c.Line = nLine;
    // This must follow the rule above, which can turn a rejected mark into an accepted one. A
    // symbol still rejected here leaves the statistics and the last symbol alone; it can merely
    // set the right edge when it straddles the line's top.
    if (c.Group < 0) {
        if (rcLine.top < c.Rect.bottom && c.Rect.top < rcLine.top)
            rcLine.right = c.Rect.right;
        return;
    }
    last = c;
    const CString& t = c.Recognized;
    if (!HasAny(t, "* .,-_'") && !HasAny(t, "()?!/=:;#$&")) {
        UpdateHeights(h);
        if (!HasAny(t, "qypjgJQ")) {
            const CPoint p((c.Rect.left + c.Rect.right) / 2, c.Rect.bottom);
            // Equal x values mean that one point at most is set, so this symbol supplies the
            // first. Later symbols keep replacing the second point, which stretches the baseline
            // from the first suitable symbol to the latest.
            if (base1.x == base2.x)
                base1 = p;
            else
                base2 = p;
        }
    }
    rcLine.right = std::max(rcLine.right, c.Rect.right);
    if (HasAny(t, "ABEFGHKMNRTY")) {
        ++capCount;
        capSum += h;
    } else if (HasAny(t, "aemn")) {
        ++xCount;
        xSum += h;
    }
    // Narrow letters, punctuation and heights up to 4 are left out of the running average. With 3
    // characters averaging 20, a height of 24 gives (24 + 60) / 4 = 21. The box takes top and
    // bottom from this symbol instead of growing to a union, so the mark rule above compares the
    // next symbol with its latest full neighbour.
    if (!HasAny(t, "iIl* .,-_'") && h > 4) {
        const int n = nChar;
        avgHeight = (h + avgHeight * n) / (n + 1);
        avgWidth = (w + avgWidth * n) / (n + 1);
        rcLine.top = c.Rect.top;
        rcLine.bottom = c.Rect.bottom;
        nChar = n + 1;
    }
    if (AnchorPoint.x < 0 && !HasAny(t, " .,-_"))
        AnchorPoint = CPoint(c.Rect.left, c.Rect.top);
}

// Sorts heights into two running clusters, lo and hi, each a truncated mean with its count. Zero
// in hi or lo means that the cluster is still empty.
void TOcrLineStats::UpdateHeights(int h)
{
    // The sum is 64-bit so that count times height cannot overflow an int. Multiplying by the
    // reciprocal and truncating can differ by one from an integer division, so exchanging the two
    // forms may shift the clusters.
    const auto mean = [](long long sum, int count) { return int(double(sum) * (1.0 / count)); };
    const auto joinLow = [&] {
        if (nLo == 0) {
            nLo = 1;
            lo = h;
        } else {
            lo = mean((long long)nLo * lo + h, nLo + 1);
            ++nLo;
        }
    };
    if (h <= 7)
        return;
    if (hi == 0) {
        ++nHi;
        hi = h;
        return;
    }
    // The second height settles which cluster is the lower one. There is no return, so the same
    // height also runs through the comparison below.
    if (lo == 0) {
        if (hi < h) {
            lo = hi;
            hi = h;
        } else {
            lo = h;
        }
        ++nLo;
    }
    if (h > hi) {
        // A height further above hi than hi is above lo starts a new upper cluster, and the two
        // old ones merge into lo. With lo 20 (3 heights), hi 24 (2) and a height of 40, the gap 4
        // is at most 16, so lo becomes 108 / 5 = 21 with 5 heights and hi becomes 40. The merge
        // must use the old counts, so nHi is reset last.
        if (hi - lo <= h - hi) {
            lo = nLo != 0 ? mean((long long)nLo * lo + (long long)nHi * hi, nLo + nHi) : hi;
            nLo += nHi;
            nHi = 1;
            hi = h;
        } else {
            hi = mean((long long)nHi * hi + h, nHi + 1);
            ++nHi;
        }
    } else if (h < lo) {
        // The mirror case below lo. With lo 30 and hi 34, 2 heights each, a height of 12 lies 18
        // below against a gap of 4: hi becomes 128 / 4 = 32 with 4 heights, and 12 starts the new
        // lo.
        if (lo - h < hi - lo) {
            joinLow();
        } else {
            hi = mean((long long)nLo * lo + (long long)nHi * hi, nLo + nHi);
            nHi += nLo;
            nLo = 1;
            lo = h;
        }
    } else if (h - lo < hi - h) {
        joinLow();
    } else {
        hi = mean((long long)nHi * hi + h, nHi + 1);
        ++nHi;
    }
}

// Prefers the mean height of the capitals, then the upper cluster when it stands clearly above the
// lower, then the scaled average. A line of one symbol has hi = 0 and so takes the average: a
// height of 20 gives 20 * 1.029 + 0.2 = 20.78 before rounding.
int TOcrLineStats::LineHeight() const
{
    double x = 0.0;
    const int capMean = capCount >= 1 ? capSum / capCount : 0;
    if (capCount >= 1 && 2 * hi > capMean)
        x = capMean;
    else if (nHi >= 1 && hi > 1.2 * lo)
        x = hi;
    else
        x = avgHeight * 1.029 + 0.2;
    return RoundTwoDigits(x);
}

double TOcrLineStats::BaselineAt(int x) const
{
    // Without a second point (x2 = 0) or with both points on one x there is no slope: the first
    // point's y, as the rules that test x2 first take it, rather than the line through the origin
    // or a division by zero.
    if (x == -1 || base2.x == 0 || base2.x == base1.x)
        return base1.y;
    // Interpolates between the points and extends beyond them: through (100, 200) and (300, 204),
    // x = 200 gives 202.
    return double((base2.y - base1.y) * (x - base1.x)) / (base2.x - base1.x) + base1.y;
}

bool TOcrLineStats::IsCapHeight(const TOcrSymbol& c) const
{
    const int h = c.Rect.Height();
    // From five capitals on, their mean is trusted: a sum of 200 over 5 gives 40, so heights from
    // 36 up count as capital height.
    if (capCount >= 5)
        return h >= 0.9 * capSum / capCount;
    // With fewer capitals the clusters decide when they lie more than a fifth of lo apart. Closer
    // clusters cannot tell the sizes apart, and then a capital seen in the line decides, whatever
    // this symbol's height.
    if (hi - lo > 0.2 * lo)
        return std::abs(lo - h) > std::abs(hi - h);
    return capCount > 0;
}

// Uses the best reference the line has: the sloped baseline, then the single base point, then the
// bottom of the line box. Image y grows downwards, so below means a larger y.
bool TOcrLineStats::IsBelowBaseline(const TOcrSymbol& c) const
{
    if (base2.x != 0) {
        const double b = BaselineAt((c.Rect.left + c.Rect.right) / 2);
        return c.Rect.bottom >= b + 5;
    }
    if (base1.x != 0)
        return c.Rect.bottom >= base1.y + 5;
    return std::abs(c.Rect.bottom - rcLine.bottom) >= 0.1 * c.Rect.Height();
}

TOcrLineInfo TOcrLineStats::ToInfo() const
{
    TOcrLineInfo info;
    info.nLine = nLine;
    info.nChar = nChar;
    info.rcLine = rcLine;
    info.group = group;
    info.AnchorPoint = AnchorPoint;
    info.lineHeight = LineHeight();
    return info;
}

// Line numbers are taken over as they stand. If both sides number their lines alike, shift the
// other one first, for example by MaxLine() + 1, which is 0 when there are no descriptions yet.
// The encoding flag is not merged, so both sides must use the same encoding. The other object must
// not be this one, since a vector cannot insert its own range.
void TOcrResults::Append(const TOcrResults& other)
{
    symbols.insert(symbols.end(), other.symbols.begin(), other.symbols.end());
    words.insert(words.end(), other.words.begin(), other.words.end());
    lines.insert(lines.end(), other.lines.begin(), other.lines.end());
    lineInfos.insert(lineInfos.end(), other.lineInfos.begin(), other.lineInfos.end());
}

int TOcrResults::MaxLine() const
{
    int nMax = -1;
    for (const TOcrLineInfo& info : lineInfos)
        nMax = std::max(nMax, info.nLine);
    return nMax;
}

// The line lists hold copies of the words, so they are shifted separately from the word list.
// Moving sLine by the same amount keeps its distance to Line.
void TOcrResults::ShiftLines(int n)
{
    const auto shift = [n](std::vector<TOcrSymbol>& list) {
        for (TOcrSymbol& s : list) {
            s.Line += n;
            s.sLine += n;
        }
    };
    shift(symbols);
    shift(words);
    for (TOcrTextLine& line : lines)
        shift(line);
    for (TOcrLineInfo& info : lineInfos)
        info.nLine += n;
}

void TOcrResults::DropEmptySymbols(std::vector<TOcrSymbol>& list)
{
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const TOcrSymbol& s) { return s.Rect.IsRectEmpty(); }),
        list.end());
}

// A word survives as long as one symbol carries its line number, so this belongs after the steps
// that remove symbols. With no symbols left, every word goes.
void TOcrResults::DropOrphanWords()
{
    words.erase(std::remove_if(words.begin(), words.end(),
                    [this](const TOcrSymbol& w) {
                        return std::none_of(symbols.begin(), symbols.end(),
                            [&w](const TOcrSymbol& s) { return s.Line == w.Line; });
                    }),
        words.end());
}

void TOcrResults::DropOverlapped()
{
    // One line description per change of Line; the walk ends when the descriptions run out.
    std::size_t nInfo = 0;
    // The index stays put after a removal, so the pair formed by the new neighbours is tested
    // next.
    std::size_t p = 0;
    while (p + 1 < symbols.size() && nInfo < lineInfos.size()) {
        TOcrSymbol& prev = symbols[p];
        const TOcrSymbol& next = symbols[p + 1];
        if (prev.Line != next.Line) {
            ++nInfo;
            ++p;
            continue;
        }
        // A symbol read again from the region image (group 3) displaces a neighbour it covers by
        // at least half of that neighbour's width. If the left one spans 10 to 30 and the right
        // one 22 to 34, the overlap is 8 against half of 12, so the right one goes. When both are
        // in group 3, the left one is tried first as the keeper.
        const int overlap = prev.Rect.right - next.Rect.left;
        if (prev.Group == 3 && next.Rect.left < prev.Rect.right && overlap >= next.Rect.Width() / 2) {
            symbols.erase(symbols.begin() + std::ptrdiff_t(p + 1));
        } else if (next.Group == 3 && next.Rect.left < prev.Rect.right && overlap >= prev.Rect.Width() / 2) {
            symbols.erase(symbols.begin() + std::ptrdiff_t(p));
        } else {
            ++p;
        }
    }
}

void TOcrResults::SortSymbols()
{
    StableSortByLineLeftRight(symbols);
}

void TOcrResults::SortWords()
{
    StableSortByLineLeftRight(words);
}

// Adds to the existing lines without clearing them. The words are not sorted here, so the line
// numbers 0, 0, 1, 0 give three lists.
void TOcrResults::BuildLineListsUnsorted()
{
    // Needed because 0 is a valid line number and cannot stand for "no previous word".
    bool bFirst = true;
    int nPrevLine = 0;
    for (const TOcrSymbol& w : words) {
        if (bFirst || w.Line != nPrevLine)
            lines.emplace_back();
        lines.back().push_back(w);
        nPrevLine = w.Line;
        bFirst = false;
    }
}

// Replaces the line descriptions with one per run of equal Line in the symbol list; an unsorted
// list would split a line into several. The symbols may change as well, through AddSymbol.
void TOcrResults::RebuildLineInfos()
{
    std::vector<TOcrLineStats> records;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        TOcrSymbol& s = symbols[i];
        if (i > 0 && s.Line == symbols[i - 1].Line && !records.empty()) {
            TOcrLineStats& l = records.back();
            const int nBefore = l.nChar;
            const int nLine = s.Line;
            l.AddSymbol(s);
            // The symbol keeps the line number the library gave it.
            s.Line = nLine;
            // AddSymbol counts just the symbols that enter the average; the description counts
            // every symbol of the run, including punctuation and rejected ones.
            l.nChar = nBefore + 1;
        } else {
            records.push_back(TOcrLineStats::FromSymbol(s));
            records.back().nLine = s.Line;
            records.back().nChar = 1;
        }
        s.sLine = records.back().nLine + 100;
    }
    lineInfos.clear();
    for (const TOcrLineStats& l : records)
        lineInfos.push_back(l.ToInfo());
}

// The pointers lead into the symbol list: adding or erasing symbols can invalidate them, and
// sorting puts other symbols behind them.
std::vector<TOcrSymbol*> TOcrResults::SymbolsOfLine(int n)
{
    std::vector<TOcrSymbol*> line;
    for (TOcrSymbol& s : symbols)
        if (s.Line == n)
            line.push_back(&s);
    return line;
}

// No separator is put between the texts, and an unread symbol contributes its "*".
CString JoinTexts(const std::vector<TOcrSymbol*>& symbols)
{
    CString text;
    for (const TOcrSymbol* s : symbols)
        text += s->Recognized;
    return text;
}

CString JoinTexts(const std::vector<TOcrSymbol>& symbols)
{
    CString text;
    for (const TOcrSymbol& s : symbols)
        text += s.Recognized;
    return text;
}

CString OcrTextToUtf8(const CString& text, bool bMacRoman)
{
    if (!bMacRoman)
        return text;
    CString utf8;
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            utf8 += char(b);
            continue;
        }
        const std::uint16_t u = kOcrMacRomanHigh[b - 0x80];
        // The table holds 16-bit values, so two or three bytes are enough. 0x00E4 becomes C3 A4,
        // and 0x2022 becomes E2 80 A2.
        if (u < 0x800) {
            utf8 += char(0xC0 | (u >> 6));
            utf8 += char(0x80 | (u & 0x3F));
        } else {
            utf8 += char(0xE0 | (u >> 12));
            utf8 += char(0x80 | ((u >> 6) & 0x3F));
            utf8 += char(0x80 | (u & 0x3F));
        }
    }
    return utf8;
}

CString Utf8ToMacRoman(const CString& text)
{
    CString out;
    const int n = text.GetLength();
    for (int i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t u = b;
        int len = 1;
        if (b >= 0xF0)
            len = 4, u = b & 0x07;
        else if (b >= 0xE0)
            len = 3, u = b & 0x0F;
        else if (b >= 0xC0)
            len = 2, u = b & 0x1F;
        // A sequence cut off by the end of the text is decoded from the bytes present; the step by
        // its full length then ends the loop.
        for (int k = 1; k < len && i + k < n; ++k)
            u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        // The position in the table gives the byte, so the forward table serves both directions
        // and there is no second one to keep in step.
        const std::uint16_t* p = std::find(std::begin(kOcrMacRomanHigh), std::end(kOcrMacRomanHigh), u);
        out += p != std::end(kOcrMacRomanHigh) ? char(0x80 + (p - std::begin(kOcrMacRomanHigh))) : '?';
    }
    return out;
}

CTextOcr::~CTextOcr() = default;

void CTextOcr::SetPageImages(const TOcrPageImages& page)
{
    m_page = page;
    // Called after the new page is stored, so an engine's override already sees the new images.
    PageImagesChanged();
}

void CTextOcr::ReadRect(const CRect& rect)
{
    std::vector<TOcrSymbol> read;
    if (HasPageImages() && !rect.IsRectEmpty()) {
        // The region is read on empty lists; the page's own results come back whatever happens.
        struct TRestore
        {
            CTextOcr& ocr;
            TOcrResults kept;
            // Runs when the block is left, also by an exception. The engine puts its own state
            // back first, while the region's results are still in place; then the page's lists
            // return.
            ~TRestore()
            {
                ocr.EndRectReading();
                ocr.m_results = std::move(kept);
            }
        } restore { *this, std::move(m_results) };
        // A moved-from object has no dependable content, so the lists are reset explicitly. The
        // encoding belongs to the engine and is carried over.
        m_results = TOcrResults {};
        m_results.bMacRoman = restore.kept.bMacRoman;
        BeginRectReading();
        RecognizeRegion(m_page, rect);
        for (TOcrSymbol& word : m_results.words) {
            const CRect& r = word.Rect;
            // Edges that touch the rectangle's border still count as inside.
            if (r.left >= rect.left && r.top >= rect.top && r.right <= rect.right && r.bottom <= rect.bottom)
                read.push_back(std::move(word));
        }
    }
    // Must come after the block, because the restore there would overwrite the words. With no
    // images or an empty rectangle this leaves the word list empty.
    m_results.words = std::move(read);
}

// ReadRect replaces the word list, so the page's words are set aside around it. The field reaches
// the engine through the member behind RectField(), as ReadRect has no parameter for it, and goes
// back to plain words afterwards.
std::vector<TOcrSymbol> CTextOcr::ReadWordsIn(const CRect& rect, TRectField field)
{
    std::vector<TOcrSymbol> saved = std::move(m_results.words);
    m_results.words.clear();
    m_rectField = field;
    ReadRect(rect);
    m_rectField = TRectField::Words;
    std::vector<TOcrSymbol> read = std::move(m_results.words);
    m_results.words = std::move(saved);
    return read;
}

// Writes line descriptions, lines and symbols; the word list has no section of its own.
CString CTextOcr::Dump() const
{
    CString text;
    CString head;
    head.Format("Lines info[%d]:\n", int(m_results.lineInfos.size()));
    text += head;
    for (const TOcrLineInfo& info : m_results.lineInfos) {
        text += "  linfo: ";
        info.Format(text, 0, false);
        text += "\n";
    }
    head.Format("Lines results[%d]:\n", int(m_results.lines.size()));
    text += head;
    for (std::size_t i = 0; i < m_results.lines.size(); ++i) {
        head.Format("  %d lres: ", int(i));
        text += head;
        FormatLine(m_results.lines[i], text, 0, false);
        text += "\n";
    }
    head.Format("Symbols results[%d]:\n", int(m_results.symbols.size()));
    text += head;
    for (const TOcrSymbol& s : m_results.symbols) {
        text += "  symb: ";
        s.Format(text, 0, false);
        text += "\n";
    }
    text += "\n";
    return text;
}

CString GetTesseractDataPath()
{
    return GetAppResourcesPath() + "/tesseract";
}

std::unique_ptr<CTextOcr> CreateTextOcr(prodigy::Prodigy* pNets, CPageScoreBuilder* pBuilder)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    // Without a settings object the value is 0, which selects the own engine without a warning.
    const int nEngine = pSettings ? pSettings->GetHiddenInt(kOcrEngineSetting) : 0;
    const CString strData = ResolveTesseractDataPath(GetTesseractDataPath());
    switch (nEngine) {
    case 0:
        return std::make_unique<CQMOcr>(pNets, pBuilder);
    case 1:
        return std::make_unique<CTesseractOcr>(strData, pBuilder, false);
    case 2:
        return std::make_unique<CTesseractOcr>(strData, pBuilder, true);
    case 3:
        return std::make_unique<DummyOcr>();
    default:
        QM_LOG(WARNING) << "unknown OCR engine option: " << nEngine;
        return std::make_unique<CQMOcr>(pNets, pBuilder);
    }
}

} // namespace qm
