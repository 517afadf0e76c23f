#include "recognition/ocr/textocr.h"

#include "framework/core/logging.h"
#include "framework/io/paths.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/tesseractocr.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr DWORD kOcrEngineSetting = 8359;

CString RectText(const CRect& r)
{
    CString text;
    text.Format("[%d %d %d %d]", r.left, r.top, r.Width(), r.Height());
    return text;
}

void AddField(CString& text, const char* pszLabel, const CString& value, bool bNewline, bool bFirst)
{
    if (!bFirst)
        text += bNewline ? "\n" : " ";
    text += pszLabel;
    text += value;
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

bool HasAny(const CString& text, const char* pszSet)
{
    return text.FindOneOf(pszSet) >= 0;
}

bool IsAccepted(const TOcrSymbol& c)
{
    return c.Group >= 0;
}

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

void TOcrSymbol::Format(CString& text, int nIndent, bool bNewline) const
{
    text += Indent(nIndent);
    AddField(text, "Rect: ", RectText(Rect), bNewline, true);
    AddField(text, "Recognized: ", Recognized, bNewline, false);
    AddField(text, "Alternative: ", Alternative, bNewline, false);
    AddField(text, "Group: ", Number(Group), bNewline, false);
    AddField(text, "Line: ", Number(Line), bNewline, false);
    AddField(text, "sLine: ", Number(sLine), bNewline, false);
    AddField(text, "iItalic: ", Number(iItalic), bNewline, false);
    AddField(text, "countBlack: ", Number(countBlack), bNewline, false);
    AddField(text, "Umlaut: ", Number(Umlaut), bNewline, false);
    AddField(text, "bInserted: ", bInserted ? "true" : "false", bNewline, false);
}

void TOcrLineInfo::Format(CString& text, int nIndent, bool bNewline) const
{
    text += Indent(nIndent);
    AddField(text, "nLine: ", Number(nLine), bNewline, true);
    AddField(text, "rcLine: ", RectText(rcLine), bNewline, false);
    AddField(text, "nChar: ", Number(nChar), bNewline, false);
    AddField(text, "group: ", Number(group), bNewline, false);
    AddField(text, "lineHeight: ", Number(lineHeight), bNewline, false);
    CString anchor;
    anchor.Format("(%d, %d)", AnchorPoint.x, AnchorPoint.y);
    AddField(text, "AnchorPoint: ", anchor, bNewline, false);
}

CRect LineBounds(const TOcrTextLine& line)
{
    if (line.empty())
        return CRect(0, 0, 0, 0);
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
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0)
            text += "\n";
        line[i].Format(text, nIndent + 1, bNewline);
    }
}

TOcrLineStats TOcrLineStats::FromSymbol(const TOcrSymbol& c)
{
    TOcrLineStats l;
    l.rcLine = c.Rect;
    l.group = c.Group;
    l.last = c;
    l.base1 = CPoint(0, c.Rect.bottom);
    l.base2 = CPoint(0, 0);
    const CString& t = c.Recognized;
    if (!HasAny(t, "* .,-_'") && IsAccepted(c)) {
        l.avgHeight = c.Rect.Height();
        l.avgWidth = c.Rect.Width();
        l.nChar = 1;
        l.AnchorPoint = CPoint(c.Rect.left, c.Rect.top);
        if (!HasAny(t, "qypjgJQ"))
            l.base1 = CPoint((c.Rect.left + c.Rect.right) / 2, c.Rect.bottom);
    }
    if (HasAny(t, "ABEFGHKMNRTY")) {
        l.capCount = 1;
        l.capSum = c.Rect.Height();
    } else if (HasAny(t, "aemn")) {
        l.xCount = 1;
        l.xSum = c.Rect.Height();
    }
    return l;
}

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
    if ((dTop < dMid || dBot < dMid) && w > 0 && double(h) / w >= 1.5 && h <= 0.8 * avgHeight) {
        c.Recognized = dTop < dMid ? "'" : ",";
        c.Group = 1;
    }
    c.Line = nLine;
    if (c.Recognized == "*") {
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

void TOcrLineStats::UpdateHeights(int h)
{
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
    std::size_t p = 0;
    while (p + 1 < symbols.size() && nInfo < lineInfos.size()) {
        TOcrSymbol& prev = symbols[p];
        const TOcrSymbol& next = symbols[p + 1];
        if (prev.Line != next.Line) {
            ++nInfo;
            ++p;
            continue;
        }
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

void TOcrResults::BuildLineListsUnsorted()
{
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

CTextOcr::~CTextOcr() = default;

void CTextOcr::ReadRect(const CRect& /*rect*/)
{
    m_results.words.clear();
}

std::vector<TOcrSymbol> CTextOcr::ReadWordsIn(const CRect& rect)
{
    std::vector<TOcrSymbol> saved = std::move(m_results.words);
    m_results.words.clear();
    ReadRect(rect);
    std::vector<TOcrSymbol> read = std::move(m_results.words);
    m_results.words = std::move(saved);
    return read;
}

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
