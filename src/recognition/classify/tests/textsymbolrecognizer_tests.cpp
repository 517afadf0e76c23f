/*
 * Runs the text recogniser on pages painted with black boxes, while a scripted net decides what
 * each box reads as. Merging, filtering and grouping are thus tested apart from real
 * classification. Ink paints a box and scripts its reading, Recognize scans the page and hands the
 * objects and the net to the recogniser, and Text turns the result into a string whose order
 * matters too. A merged box has to be scripted separately under its union rectangle, or the net
 * rejects it. The tests without the fixture check the line geometry and the group lines directly.
 */
#include "recognition/classify/textsymbolrecognizer.h"

#include "recognition/classify/tests/nettestutil.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace qm {
namespace prodigy {
namespace {

using test::MakeGreyImage;

// A character net answering from a script by box; any other box reads as the reject code.
class TScriptedNet : public LearnedNet
{
public:
    // Boxes match exactly or not at all. A second answer for the same box replaces the first,
    // which lets a test rescore a box between two recognitions.
    void Answer(const TRect& box, char ch, float score)
    {
        m_answers[Key(box)] = { CodeFromCharacter(ch), score };
    }

    // Replaces the whole computation, so the null weights are never read here. Only the first
    // candidate is filled; the others are reset so that nothing from an earlier call remains.
    // Without extra inputs nothing is recorded for the box.
    void ClassifyAll(const Image&, ComplexSymbolData& symbol, const float* pExtraInputs) override
    {
        ++m_nCalls;
        if (pExtraInputs)
            m_lineInputs[Key(symbol.GetRect())] = { pExtraInputs[0], pExtraInputs[1], pExtraInputs[2] };
        const auto it = m_answers.find(Key(symbol.GetRect()));
        for (TSymbolCandidate& c : symbol.candidates)
            c = TSymbolCandidate();
        if (symbol.candidates.empty())
            return;
        symbol.candidates[0].code = it == m_answers.end() ? 171 : it->second.first;
        symbol.candidates[0].score = it == m_answers.end() ? 0.f : it->second.second;
    }
    int GetClassCount() const override { return 93; }
    int GetClassId(unsigned) const override { return 0; }
    std::string GetFileName() const override { return "scripted"; }
    int GetWeightCount() const override { return 0; }
    const float* GetWeights() const override { return nullptr; }

    int m_nCalls = 0;
    // The line inputs each box was classified with.
    std::map<std::tuple<int, int, int, int>, TTextLineInputs> m_lineInputs;

private:
    static std::tuple<int, int, int, int> Key(const TRect& r) { return { r.x, r.y, r.width, r.height }; }
    std::map<std::tuple<int, int, int, int>, std::pair<int, float>> m_answers;
};

// A page with ink boxes, recognised over the rectangle {0, 0, 200, 200}.
class TextSymbolTest : public ::testing::Test
{
protected:
    TextSymbolTest()
        : m_page(MakeGreyImage(200, 200, 255))
    {
    }

    // The scripted reading applies only when the recogniser asks about precisely this rectangle.
    TRect Ink(const TRect& box, char ch, float score)
    {
        FillImageRect(*m_page, box.x, box.y, box.width, box.height, 0);
        m_net.Answer(box, ch, score);
        return box;
    }

    // Scanner, recogniser and output are new on each call, so a repeated call differs only by what
    // the test has painted or scripted since. The net's call count and recorded inputs carry over.
    std::vector<SharedComplexSymbol> Recognize()
    {
        VerScanner scanner(m_page, { 0, 0, 200, 200 });
        scanner.Run();
        const std::vector<SharedVerObject> objects = scanner.TakeObjects();
        std::vector<SharedComplexSymbol> output;
        TextSymbolRecognizer recognizer(m_page, { 0, 0, 200, 200 }, m_net, objects, output, 4, nullptr);
        EXPECT_TRUE(recognizer.Run());
        return output;
    }

    static std::string Text(const std::vector<SharedComplexSymbol>& symbols)
    {
        std::string text;
        for (const SharedComplexSymbol& s : symbols)
            text += CharacterFromSymbolCode(s->Code());
        return text;
    }

    SharedImage m_page;
    TScriptedNet m_net;
};

TEST_F(TextSymbolTest, StrokeAndDotMergeIntoI)
{
    // The "a" scores above 0.95 and can open a group; the stroke and the dot score too low to do
    // so themselves.
    Ink({ 10, 26, 8, 10 }, 'a', 0.99f);
    const TRect stroke = Ink({ 22, 20, 2, 16 }, 'l', 0.3f);
    Ink({ 22, 16, 2, 2 }, '.', 0.8f);
    for (const float score : { 0.5f, 0.21f }) {
        // The union of stroke and dot runs from the dot's top at 16 to the stroke's foot at 36,
        // hence the height of 20.
        m_net.Answer({ 22, 16, 2, 20 }, 'i', score);
        const auto symbols = Recognize();
        if (score > 0.21f) {
            EXPECT_EQ(Text(symbols), "ai");
            EXPECT_EQ(symbols[1]->GetRect(), (TRect { 22, 16, 2, 20 }));
        } else {
            // Not above 0.21: the stroke stays an "l" and its dot a full stop.
            EXPECT_EQ(Text(symbols), "a.l");
            EXPECT_EQ(symbols[2]->GetRect(), stroke);
        }
    }
}

TEST_F(TextSymbolTest, TwoStopsMakeAColon)
{
    Ink({ 10, 100, 8, 12 }, 'n', 0.99f);
    Ink({ 22, 100, 4, 4 }, '.', 0.95f);
    Ink({ 22, 108, 4, 4 }, '.', 0.95f);
    const auto symbols = Recognize();
    ASSERT_EQ(Text(symbols), "n:");
    // The stops span 100 to 112. This union has no scripted answer, so the colon comes from the
    // two stops and not from the net, and it takes their score of 0.95.
    EXPECT_EQ(symbols[1]->GetRect(), (TRect { 22, 100, 4, 12 }));
    EXPECT_FLOAT_EQ(symbols[1]->Score(), 0.95f);
}

TEST_F(TextSymbolTest, UmlautDotsJoinAConfidentO)
{
    Ink({ 10, 110, 10, 10 }, 'o', 0.99f);
    Ink({ 11, 104, 2, 2 }, '.', 0.9f);
    Ink({ 16, 104, 2, 2 }, '.', 0.9f);
    const auto symbols = Recognize();
    ASSERT_EQ(Text(symbols), "o");
    // Both dots lie within the width of the "o", so the union only grows upward, from 110 to 104.
    // The code stays that of a plain "o" and the umlaut is carried as a flag.
    EXPECT_EQ(symbols[0]->GetRect(), (TRect { 10, 104, 10, 16 }));
    EXPECT_EQ(symbols[0]->candidates[0].flags & kSymbolFlagUmlaut, kSymbolFlagUmlaut);
}

// Scaled onto the net's input, a small and a capital letter are one picture: the net is told each
// character's height against its line and its foot's height above the baseline.
TEST(TextLineGeometry, TellsSmallFromCapitalAndDescenderFromMark)
{
    // "Hop'," on a baseline at 130: capital and ascender 30 high, x-height 20, descender 10 below.
    const TRect capital { 10, 100, 20, 30 }, small { 34, 110, 18, 20 }, descender { 56, 110, 18, 30 },
        apostrophe { 78, 100, 4, 8 }, comma { 86, 126, 4, 9 };
    const TextLineGeometry line({ capital, small, descender, apostrophe, comma });
    struct Case
    {
        const char* name;
        TRect box;
        TTextLineInputs inputs;
    };
    // The capital and the descender are both 30 high and share their first two inputs; only the
    // third tells them apart, with the descender's foot at 140, 10 below the baseline. The comma
    // ends at 135, hence -5, and the apostrophe at 108, hence 22.
    const Case cases[] = {
        { "capital", capital, { 1.f, 1.f, 0.f } },
        { "small", small, { 20.f / 30, 20.f / 30, 0.f } },
        { "descender", descender, { 1.f, 1.f, -10.f / 30 } },
        { "apostrophe", apostrophe, { 8.f / 30, 8.f / 30, 22.f / 30 } },
        { "comma", comma, { 9.f / 30, 9.f / 30, -5.f / 30 } },
    };
    for (const Case& c : cases)
        for (int i = 0; i < kTextLineInputCount; ++i)
            EXPECT_FLOAT_EQ(line.InputsFor(c.box)[std::size_t(i)], c.inputs[std::size_t(i)])
                << c.name << " " << i;

    // A character without a line is its own; a sliver far off the line stays within bounds.
    const TTextLineInputs alone = TextLineGeometry({}).InputsFor(small);
    EXPECT_EQ(alone, (TTextLineInputs { 1.f, 1.f, 0.f }));
    // The line is 2 high with its foot at 2. Unbounded, the sliver would give 40 / 2 = 20 and (2 -
    // 540) / 2 = -269; the inputs are held to 4 and -4.
    const TTextLineInputs far = TextLineGeometry({ { 0, 0, 4, 2 } }).InputsFor({ 0, 500, 4, 40 });
    EXPECT_EQ(far, (TTextLineInputs { 4.f, 4.f, -4.f }));
}

TEST_F(TextSymbolTest, EachCharacterIsClassifiedWithItsPlaceInTheLine)
{
    const TRect tall = Ink({ 10, 100, 10, 30 }, 'H', 0.99f);
    const TRect low = Ink({ 24, 110, 10, 20 }, 'o', 0.99f);
    Recognize();
    const auto key = [](const TRect& r) { return std::make_tuple(r.x, r.y, r.width, r.height); };
    // Checked before reading, because indexing the map would silently insert zeros for a box the
    // net never saw.
    ASSERT_EQ(m_net.m_lineInputs.count(key(tall)), 1u);
    ASSERT_EQ(m_net.m_lineInputs.count(key(low)), 1u);
    EXPECT_FLOAT_EQ(m_net.m_lineInputs[key(tall)][0], 1.f);
    EXPECT_FLOAT_EQ(m_net.m_lineInputs[key(low)][0], 20.f / 30);
}

TEST_F(TextSymbolTest, SpecksGoUnlessTheyAreMarksOnALine)
{
    Ink({ 10, 100, 8, 12 }, 'n', 0.99f);
    // Its foot at 112 is level with that of the "n", so it stays as a full stop. The next box has
    // the same size and score but no line beside it, and is dropped.
    Ink({ 20, 109, 3, 3 }, '.', 0.99f);
    Ink({ 100, 50, 3, 3 }, 'x', 0.99f);
    EXPECT_EQ(Text(Recognize()), "n.");
}

TEST_F(TextSymbolTest, GroupingNeedsAScoreAboveNinetyFive)
{
    Ink({ 10, 100, 8, 12 }, 'n', 0.95f);
    // The bound is strict: exactly 0.95 opens no group, and a character without a group is not
    // output.
    EXPECT_TRUE(Recognize().empty());
    m_net.Answer({ 10, 100, 8, 12 }, 'n', 0.951f);
    EXPECT_EQ(Text(Recognize()), "n");
}

TEST_F(TextSymbolTest, ObjectsTouchingTheRectangleAreLeftOut)
{
    // Starts on the left edge of the recognised rectangle. Reading and score equal those of the
    // second box, so position alone decides.
    Ink({ 0, 50, 8, 12 }, 'n', 0.99f);
    Ink({ 40, 50, 8, 12 }, 'n', 0.99f);
    const auto symbols = Recognize();
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0]->x, 40);
}

TEST_F(TextSymbolTest, BrokenLetterPairMergesByTheTable)
{
    Ink({ 10, 100, 8, 12 }, 'n', 0.99f);
    // An "n" broken into an "r" and an "l" 2 pixels apart; their union reads "n" at 0.7, which
    // only the table accepts ("r" is read more surely than the union's 0.67 limit allows).
    Ink({ 22, 104, 3, 8 }, 'r', 0.8f);
    Ink({ 27, 104, 3, 8 }, 'l', 0.5f);
    m_net.Answer({ 22, 104, 8, 8 }, 'n', 0.7f);
    auto symbols = Recognize();
    ASSERT_EQ(Text(symbols), "nn");
    EXPECT_EQ(symbols[1]->GetRect(), (TRect { 22, 104, 8, 8 }));
    // Not above the table's 0.68: the pieces stay.
    m_net.Answer({ 22, 104, 8, 8 }, 'n', 0.6f);
    EXPECT_EQ(Text(Recognize()), "nrl");
}

// The four lines are equally spaced, and the first character's shape sets the step. A "d" fills
// the upper two zones and a "g" the lower two, so the step is half their height, 10. An "a" fills
// only the middle zone, so the step is its full height, 20, which puts the top line at -10, above
// the page.
TEST(TextGroup, LinesOfTheFirstSymbol)
{
    struct Case
    {
        char ch;
        int top, xHeight, baseline, bottom;
    };
    // T = 10, B = 30.
    for (const Case& c :
        { Case { 'd', 10, 20, 30, 40 }, Case { 'a', -10, 10, 30, 50 }, Case { 'g', 0, 10, 20, 30 } }) {
        auto s = std::make_shared<ComplexSymbolData>(TRect { 5, 10, 8, 20 }, 1);
        // The code must be set before Start, which reads the letter's shape from it.
        s->candidates[0].code = CodeFromCharacter(c.ch);
        TTextGroup group;
        group.Start(s);
        EXPECT_EQ(group.topLine, c.top) << c.ch;
        EXPECT_EQ(group.xHeightLine, c.xHeight) << c.ch;
        EXPECT_EQ(group.baseline, c.baseline) << c.ch;
        EXPECT_EQ(group.bottomLine, c.bottom) << c.ch;
        EXPECT_EQ(group.left, 5);
        EXPECT_EQ(group.right, 13);
    }
}

} // namespace
} // namespace prodigy
} // namespace qm
