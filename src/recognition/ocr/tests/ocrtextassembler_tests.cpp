// Line assembly, character rules and word building of the text assembly, on symbol lists made by
// hand (no glyph reading: rules that would read a glyph again leave it as it is).
#include "recognition/ocr/ocrtextassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

TOcrSymbol Sym(const char* text, int left, int top, int right, int bottom, int group = 1)
{
    TOcrSymbol s;
    s.Recognized = text;
    s.Rect = CRect(left, top, right, bottom);
    s.Group = group;
    return s;
}

std::vector<std::string> Texts(const std::vector<TOcrSymbol>& list)
{
    std::vector<std::string> texts;
    for (const TOcrSymbol& s : list)
        texts.emplace_back(s.Recognized.GetString());
    return texts;
}

// A line record with two baseline points at y = 100, average size 20 x 30, and a few capitals.
TOcrLineStats BaseLine(int capitals = 0)
{
    TOcrLineStats L;
    L.nLine = 1;
    L.nChar = 5;
    L.rcLine = CRect(0, 70, 500, 100);
    L.avgHeight = 30;
    L.avgWidth = 20;
    L.base1 = CPoint(10, 100);
    L.base2 = CPoint(400, 100);
    L.lo = 20;
    L.hi = 30;
    L.nLo = 3;
    L.nHi = 2;
    L.capCount = capitals;
    L.capSum = 30 * capitals;
    return L;
}

TEST(OcrLineStatsTest, HeightClustersLineHeightAndBaseline)
{
    TOcrLineStats L = TOcrLineStats::FromSymbol(Sym("a", 0, 0, 10, 20));
    for (int h : { 20, 30, 20 })
        L.UpdateHeights(h);
    // The first sample stays counted high when it moves to the low cluster.
    EXPECT_EQ(L.lo, 20);
    EXPECT_EQ(L.nLo, 2);
    EXPECT_EQ(L.hi, 30);
    EXPECT_EQ(L.nHi, 2);

    EXPECT_EQ(TOcrLineStats::FromSymbol(Sym("o", 0, 0, 15, 20)).LineHeight(), 21);

    TOcrLineStats slope;
    slope.base1 = CPoint(0, 100);
    slope.base2 = CPoint(100, 110);
    EXPECT_DOUBLE_EQ(slope.BaselineAt(50), 105.0);
    EXPECT_DOUBLE_EQ(slope.BaselineAt(-1), 100.0);
    // Both points on one x: no slope, the first point's y (not a division by zero).
    TOcrLineStats flat;
    flat.base1 = CPoint(0, 100);
    for (int x : { 0, 35, 400 })
        EXPECT_DOUBLE_EQ(flat.BaselineAt(x), 100.0) << x;
    // Only the first point set: level through it, not a line through the page origin.
    TOcrLineStats single;
    single.base1 = CPoint(1000, 500);
    for (int x : { 200, 1000, 1800 })
        EXPECT_DOUBLE_EQ(single.BaselineAt(x), 500.0) << x;
}

TEST(OcrAssemblyTest, LinesWordsAndDescriptions)
{
    {
        TOcrResults r;
        COcrTextAssembler(r).Assemble();
        EXPECT_TRUE(r.symbols.empty() && r.words.empty() && r.lines.empty() && r.lineInfos.empty());
    }
    {
        TOcrResults r;
        r.symbols = { Sym("a", 10, 10, 25, 30) };
        COcrTextAssembler assembler(r);
        assembler.Assemble();
        ASSERT_EQ(assembler.LineRecords().size(), 1u);
        EXPECT_EQ(assembler.LineRecords()[0].nLine, 1);
        EXPECT_EQ(assembler.LineRecords()[0].nChar, 1);
        EXPECT_EQ(r.symbols.at(0).sLine, 101);
        EXPECT_EQ(Texts(r.words), std::vector<std::string> { "a" });
        EXPECT_EQ(r.lines.size(), 1u);
        ASSERT_EQ(r.lineInfos.size(), 1u);
        EXPECT_EQ(r.lineInfos[0].nLine, 1);
    }
    {
        // An unread symbol far from the line joins none and is dropped.
        TOcrResults r;
        r.symbols = { Sym("a", 10, 10, 25, 30), Sym("*", 300, 400, 320, 430, -1) };
        COcrTextAssembler(r).Assemble();
        EXPECT_EQ(Texts(r.symbols), std::vector<std::string> { "a" });
    }
    {
        // Full stops only: the run is noise.
        TOcrResults r;
        r.symbols = { Sym(".", 10, 20, 16, 26), Sym(".", 30, 20, 36, 26) };
        COcrTextAssembler(r).Assemble();
        for (const TOcrSymbol& s : r.symbols)
            EXPECT_EQ(s.Group, -1);
        EXPECT_TRUE(r.words.empty());
    }
    {
        // The same reading twice on nearly one box (80 % of the second) leaves one symbol.
        TOcrResults r;
        r.symbols = { Sym("e", 10, 10, 30, 30), Sym("e", 14, 10, 34, 30), Sym("x", 40, 10, 60, 30) };
        COcrTextAssembler(r).Assemble();
        EXPECT_EQ(Texts(r.symbols), (std::vector<std::string> { "e", "x" }));
        EXPECT_EQ(Texts(r.words), std::vector<std::string> { "ex" });
    }
    {
        // Two lines, read top line first, each its own line list and description.
        TOcrResults r;
        r.symbols = { Sym("b", 10, 200, 30, 230), Sym("a", 10, 10, 30, 40), Sym("e", 35, 200, 55, 230),
            Sym("d", 35, 10, 55, 40) };
        COcrTextAssembler(r).Assemble();
        EXPECT_EQ(Texts(r.words), (std::vector<std::string> { "ad", "be" }));
        ASSERT_EQ(r.lines.size(), 2u);
        ASSERT_EQ(r.lineInfos.size(), 2u);
        EXPECT_LT(r.lineInfos[0].rcLine.top, r.lineInfos[1].rcLine.top);
    }
}

TEST(OcrCharRulesTest, SingleCharactersCorrectedByTheirLine)
{
    struct Case
    {
        const char* name;
        TOcrSymbol symbol;
        int capitals;
        const char* expected;
    };
    const Case cases[] = {
        // Baseline at 100; a 2-pixel hyphen becomes low below baseline - 2.
        { "hyphen on the baseline", Sym("-", 50, 97, 60, 99), 0, "_" },
        { "hyphen above", Sym("-", 50, 78, 60, 80), 0, "-" },
        { "unread, 3/4 wide, below", Sym("*", 50, 80, 65, 106, -1), 0, "$" },
        { "unread, half wide", Sym("*", 50, 80, 60, 100, -1), 0, "~" },
        { "unread, three times wide", Sym("*", 50, 80, 110, 100, -1), 0, "*" },
        { "c of capital height", Sym("c", 50, 70, 70, 100), 5, "C" },
        { "o of x-height", Sym("o", 50, 80, 70, 100), 5, "o" },
        { "p on the baseline", Sym("p", 50, 80, 70, 100), 0, "P" },
        { "low small l", Sym("l", 50, 92, 55, 112), 0, "," },
        { "too small", Sym("a", 50, 90, 60, 100), 0, "*" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOcrResults r;
        COcrTextAssembler assembler(r);
        TOcrSymbol s = c.symbol;
        assembler.ApplyCharRules(BaseLine(c.capitals), s);
        EXPECT_EQ(std::string(s.Recognized.GetString()), c.expected);
    }

    // A line whose baseline points share their x: a small "l" sitting on it stays an "l".
    TOcrLineStats flat = BaseLine();
    flat.base1 = CPoint(0, 100);
    flat.base2 = CPoint(0, 0);
    TOcrResults r;
    TOcrSymbol l = Sym("l", 50, 78, 55, 100);
    COcrTextAssembler(r).ApplyCharRules(flat, l);
    EXPECT_EQ(std::string(l.Recognized.GetString()), "l");

    // A line far right on the page with only its first baseline point: a "9" sitting on the
    // baseline left of that point is no comma, one hanging below it is.
    TOcrLineStats single = BaseLine();
    single.rcLine = CRect(1000, 470, 1500, 500);
    single.base1 = CPoint(1400, 500);
    single.base2 = CPoint(0, 0);
    for (const auto& c : { std::make_pair(Sym("9", 1050, 478, 1062, 500), "9"),
             std::make_pair(Sym("9", 1050, 495, 1060, 515), ",") }) {
        TOcrSymbol s = c.first;
        COcrTextAssembler(r).ApplyCharRules(single, s);
        EXPECT_EQ(std::string(s.Recognized.GetString()), c.second);
    }
}

TEST(OcrCharRulesTest, PercentSignsFromTheirPieces)
{
    {
        TOcrResults r;
        r.symbols = { Sym("A", 0, 0, 20, 30), Sym("*", 25, 0, 45, 30, -1), Sym("m", 50, 10, 70, 30),
            Sym("a", 72, 10, 85, 30), Sym("j", 88, 10, 95, 36) };
        for (TOcrSymbol& s : r.symbols)
            s.Line = 1;
        COcrTextAssembler(r).FindPercentSigns();
        EXPECT_EQ(std::string(r.symbols[1].Recognized.GetString()), "%");
        EXPECT_EQ(r.symbols[1].Group, 3);
    }
    {
        TOcrResults r;
        r.symbols = { Sym("'", 12, 0, 16, 8), Sym("*", 10, 0, 30, 30, -1) };
        r.symbols[0].countBlack = 10;
        r.symbols[1].countBlack = 90;
        for (TOcrSymbol& s : r.symbols)
            s.Line = 1;
        COcrTextAssembler assembler(r);
        assembler.LineRecords().push_back(TOcrLineStats::FromSymbol(r.symbols[0]));
        assembler.LineRecords().back().nLine = 1;
        assembler.FindPercentSigns();
        ASSERT_EQ(r.symbols.size(), 1u);
        EXPECT_EQ(std::string(r.symbols[0].Recognized.GetString()), "%");
        EXPECT_EQ(r.symbols[0].Rect, CRect(10, 0, 30, 30));
        EXPECT_EQ(r.symbols[0].countBlack, 100);
    }
}

TEST(OcrWordsTest, ReplacementsAndWordCuts)
{
    const std::pair<const char*, const char*> replacements[] = {
        { "l2", "12" },
        { "lll", "lll" },
        { "Il", "II" },
        { "doIce", "dolce" },
        { "heIIo", "hello" },
        { "In", "In" },
        { "AI", "AI" },
        { "O1", "O1" },
        { "O2", "02" },
        { "l", "l" },
        { "O", "O" },
    };
    for (const auto& [text, expected] : replacements) {
        SCOPED_TRACE(text);
        TOcrResults r;
        for (int i = 0; text[i]; ++i)
            r.symbols.push_back(Sym(std::string(1, text[i]).c_str(), 10 + 22 * i, 10, 30 + 22 * i, 40));
        COcrTextAssembler(r).Assemble();
        EXPECT_EQ(Texts(r.words), std::vector<std::string> { expected });
    }

    // Widths 10, gaps 2 and 12: cut before the third symbol.
    {
        TOcrResults r;
        r.symbols = { Sym("a", 0, 0, 10, 20), Sym("b", 12, 0, 22, 20), Sym("c", 34, 0, 44, 20) };
        COcrTextAssembler assembler(r);
        std::vector<std::size_t> candidate { 0, 1, 2 };
        EXPECT_EQ(assembler.SplitWordAtGap(candidate), std::vector<std::size_t> { 2 });
        EXPECT_EQ(candidate, (std::vector<std::size_t> { 0, 1 }));
    }
    // An unread symbol that reads as no comma is left out; a word of unread symbols is none.
    {
        TOcrResults r;
        r.symbols = { Sym("a", 10, 10, 30, 40), Sym("*", 32, 10, 52, 40, -1), Sym("b", 54, 10, 74, 40) };
        r.symbols[1].Alternative = "x";
        COcrTextAssembler(r).Assemble();
        EXPECT_EQ(Texts(r.words), std::vector<std::string> { "ab" });
    }

    // Symbols 10 wide after the given gaps: the gap before the last is measured against the
    // typical gap times 1.4 after or before a hyphen, 2.8 before a colon or "!", else 1.9.
    const struct
    {
        const char* name;
        std::vector<const char*> texts;
        std::vector<int> gaps;
        std::vector<std::size_t> tail;
    } cuts[] = {
        // Gaps 2 and 6: mean and median 4.
        { "letter after 6 of 4", { "a", "b", "c" }, { 2, 6 }, {} },
        { "hyphen after 6 of 4", { "a", "b", "-" }, { 2, 6 }, { 2 } },
        { "letter after a hyphen", { "a", "-", "c" }, { 2, 6 }, { 2 } },
        // Gaps 2, 2, 2 and 8: median 2, mean 3.5.
        { "letter after 8 of 3.5", { "a", "b", "c", "d", "e" }, { 2, 2, 2, 8 }, { 4 } },
        { "colon after 8 of 3.5", { "a", "b", "c", "d", ":" }, { 2, 2, 2, 8 }, {} },
        { "gap wider than 0.8 of the widths", { "a", "b", ":" }, { 2, 9 }, { 2 } },
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        TOcrResults r;
        int x = 0;
        std::vector<std::size_t> candidate;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            x += i > 0 ? c.gaps[i - 1] : 0;
            r.symbols.push_back(Sym(c.texts[i], x, 0, x + 10, 20));
            candidate.push_back(i);
            x += 10;
        }
        COcrTextAssembler assembler(r);
        EXPECT_EQ(assembler.SplitWordAtGap(candidate), c.tail);
    }

    // An unread piece low beside a word that may be a comma joins it as ","; a word that begins
    // unread and takes no read symbol is no word, whatever its text.
    {
        TOcrResults r;
        r.symbols = { Sym("a", 10, 10, 30, 40), Sym("b", 32, 10, 52, 40), Sym("*", 54, 34, 58, 46, -1),
            Sym("A", 200, 10, 220, 40, -1), Sym("c", 300, 10, 320, 40) };
        r.symbols[2].Alternative = "l";
        COcrTextAssembler(r).Assemble();
        EXPECT_EQ(Texts(r.words), (std::vector<std::string> { "ab,", "c" }));
    }

    // Symbols of a line without a record are passed over; a new line starts a new group.
    {
        TOcrResults r;
        r.symbols = { Sym("a", 20, 75, 40, 100), Sym("b", 42, 75, 62, 100), Sym("x", 64, 75, 84, 100),
            Sym("c", 86, 75, 106, 100) };
        r.symbols[2].Line = 7;
        r.symbols[3].Line = 2;
        for (TOcrSymbol& sym : r.symbols)
            sym.Line = sym.Line ? sym.Line : 1;
        COcrTextAssembler assembler(r);
        TOcrLineStats second = BaseLine();
        second.nLine = 2;
        assembler.LineRecords() = { BaseLine(), second };
        assembler.BuildWords();
        EXPECT_EQ(Texts(r.words), (std::vector<std::string> { "ab", "c" }));
    }

    const std::pair<std::vector<double>, double> medians[] = {
        { { 3, 1, 2 }, 2.0 },
        { { 4, 1, 3, 2 }, 2.5 },
        { {}, 0.0 },
    };
    for (const auto& [values, expected] : medians)
        EXPECT_DOUBLE_EQ(Median(values), expected);
}

} // namespace
} // namespace qm
