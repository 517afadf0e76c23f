// Accidentals in front of note heads: the small profile helpers, the score rules, the
// reconciliation of heads whose boxes claim the same ink and of neighbours, double sharps drawn
// with the music font, and cautionary accidentals in parentheses on cut corpus staves.
#include "recognition/analysis/accidentals.h"

#include "pagetestutil.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/run/recogpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace qm {
namespace {

TShortRect R(int l, int t, int r, int b)
{
    TShortRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

TEST(Accidentals, OverlapLevelAndScoreRules)
{
    EXPECT_EQ(RectOverlapPermille(R(1000, 0, 2000, 1), R(1499, 0, 2200, 1)), 501);
    EXPECT_EQ(RectOverlapPermille(R(1000, 0, 2000, 1), R(1500, 0, 2200, 1)), 500);
    EXPECT_EQ(RectOverlapPermille(R(0, 0, 10, 10), R(10, 0, 20, 10)), 0);
    EXPECT_EQ(UnionShortRect(R(5, 6, 10, 12), R(2, 8, 7, 20)), R(2, 6, 10, 20));

    // Walking left from index 6: the level itself, else the leftmost index of the first stretch
    // above level - tolerance.
    const std::int16_t p[] = { 9, 1, 7, 8, 2, 3, 1 };
    EXPECT_EQ(FindProfileLevel(p, 6, 8, 2), 3);
    EXPECT_EQ(FindProfileLevel(p, 6, 10, 4), 2);
    EXPECT_EQ(FindProfileLevel(p, 1, 10, 4), 0);
    EXPECT_EQ(FindProfileLevel(p, 6, 20, 2), -1);

    const struct
    {
        int points;
        int score;
    } doubleSharp[] = { { 17, 0 }, { 18, 818 }, { 22, 1000 } };
    for (const auto& c : doubleSharp)
        EXPECT_EQ(DoubleSharpScore(c.points), c.score) << c.points;

    const struct
    {
        int sharp;
        int natural;
        int code;
        int score;
    } choice[] = {
        { 149, 100, ACC_NATURAL, 100 }, // a weak sharp counts as none
        { 300, 300, ACC_SHARP, 300 }, // equal: the sharp
        { 300, 301, ACC_NATURAL, 301 },
        { 0, 0, ACC_SHARP, 0 },
    };
    for (const auto& c : choice) {
        int code = 0;
        EXPECT_EQ(ChooseSharpOrNatural(c.sharp, c.natural, code), c.score) << c.sharp << " " << c.natural;
        EXPECT_EQ(code, c.code) << c.sharp << " " << c.natural;
    }
}

// A search that answers from a script: per head (identified by its rows: head i lies on rows
// 10i .. 10i + 10), the accidental found for a left edge.
class ScriptedAccidentalSearch : public CAccidentalSearch
{
public:
    std::function<TAccidentalCandidate(int head, int left)> answer;
    std::function<int(const TShortRect&)> columnMax = [](const TShortRect&) { return 0; };
    std::vector<std::pair<int, int>> asked; // (head, left)

protected:
    TAccidentalCandidate MeasureHead(const TAccidentalHead& head, const TShortRect& rect) override
    {
        asked.emplace_back(head.y / 10, rect.left);
        return answer(head.y / 10, rect.left);
    }
    int BoxColumnMax(const TShortRect& box) override { return columnMax(box); }
};

TAccidentalCandidate Flat(const TShortRect& rect, int score)
{
    TAccidentalCandidate c;
    c.rect = rect;
    c.code = ACC_FLAT;
    c.score = score;
    return c;
}

TEST(Accidentals, OverlappingBoxesSearchAgainFurtherLeft)
{
    // Two heads far apart on the staff (no neighbours); head 0's flat box A, head 1's box B. The
    // loser's next search starts at the winner's left edge, where it finds box C.
    const TShortRect A = R(1000, 0, 2000, 10);
    const TShortRect C = R(500, 0, 990, 10);
    const struct
    {
        const char* name;
        int bLeft;
        int scoreA;
        int scoreB;
        int maxA;
        int maxB;
        int loser; // -1: none
    } cases[] = {
        { "501 per mille, B lower", 1499, 600, 500, 0, 0, 1 },
        { "501 per mille, A lower", 1499, 400, 500, 0, 0, 0 },
        { "500 per mille: both stay", 1500, 600, 500, 0, 0, -1 },
        { "equal, the later's profile smaller", 1499, 500, 500, 9, 8, 1 },
        { "equal, the later's profile not smaller", 1499, 500, 500, 8, 8, 0 },
    };
    for (const auto& c : cases) {
        const TShortRect B = R(c.bLeft, 0, 2200, 10);
        ScriptedAccidentalSearch search;
        search.answer = [&](int head, int left) {
            if (left > 2000)
                return head == 0 ? Flat(A, c.scoreA) : Flat(B, c.scoreB);
            return Flat(C, 300);
        };
        search.columnMax = [&](const TShortRect& box) { return box == A ? c.maxA : c.maxB; };
        TShortRect heads[2] = { R(2300, 0, 2320, 10), R(2300, 10, 2320, 20) };
        int codes[2] = { 0, 10 };
        EXPECT_TRUE(search.Run(heads, codes, 2)) << c.name;
        EXPECT_EQ(codes[0], ACC_FLAT) << c.name;
        EXPECT_EQ(codes[1], ACC_FLAT) << c.name;
        const TShortRect winnerBox = c.loser == 0 ? B : A;
        if (c.loser < 0) {
            EXPECT_EQ(heads[0], A) << c.name;
            EXPECT_EQ(heads[1], B) << c.name;
            EXPECT_EQ(search.asked.size(), 2u) << c.name;
        } else {
            EXPECT_EQ(heads[c.loser], C) << c.name;
            EXPECT_EQ(heads[1 - c.loser], winnerBox) << c.name;
            ASSERT_EQ(search.asked.size(), 3u) << c.name;
            EXPECT_EQ(search.asked[2].first, c.loser) << c.name;
            EXPECT_EQ(search.asked[2].second, winnerBox.left) << c.name;
        }
    }
}

TEST(Accidentals, NeighboursLookNoFurtherRight)
{
    // Heads within two places and five staff positions of a head look no further right than its
    // left edge, or than its accidental's left edge - 1 when it has one.
    const struct
    {
        const char* name;
        bool flatOnHead2;
        int lefts[4]; // after the search
    } cases[] = {
        { "no accidental", false, { 96, 96, 96, 400 } },
        { "a flat at 80 on head 2", true, { 79, 79, 80, 400 } },
    };
    for (const auto& c : cases) {
        ScriptedAccidentalSearch search;
        search.answer = [&](int head, int) {
            return head == 2 && c.flatOnHead2 ? Flat(R(80, 20, 95, 30), 500) : TAccidentalCandidate {};
        };
        TShortRect heads[4]
            = { R(100, 0, 110, 10), R(300, 10, 310, 20), R(96, 20, 106, 30), R(400, 30, 410, 40) };
        int codes[4] = { 0, 2, 4, 10 }; // head 3 is six positions from head 2
        EXPECT_EQ(search.Run(heads, codes, 4), c.flatOnHead2) << c.name;
        EXPECT_EQ(codes[2], c.flatOnHead2 ? ACC_FLAT : 0) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(heads[i].left, c.lefts[i]) << c.name << " head " << i;
        bool head1AskedAt = false;
        for (const auto& a : search.asked)
            head1AskedAt = head1AskedAt || (a.first == 1 && a.second == c.lefts[1]);
        EXPECT_TRUE(head1AskedAt) << c.name;
    }
}

// A staff at 300 or 150 dpi with a note head and a double sharp drawn left of it.
TEST(Accidentals, DrawnDoubleSharp)
{
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        const int dpi = res.first;
        const int sp = res.second;
        test::TestPage page(900, 14 * sp);
        const int top = 5 * sp;
        page.DrawStaff(40, 860, top, sp, dpi == 300 ? 3 : 2);
        const int headX = 400;
        const int baseline = top + 3 * sp; // the second space from the bottom: position 5
        test::DrawMusicGlyph(page, 0x4D, headX, baseline - sp / 2, sp); // solid head in the space
        test::DrawMusicGlyph(page, 0x73, headX - 3 * sp / 2, baseline - sp / 2, sp);
        auto run = test::RunFirstPass(page, dpi);
        ASSERT_EQ(run->Table().StaffCount(), 1) << dpi;
        const int y = baseline - sp / 2;
        TShortRect heads[1] = { R(headX, y - sp / 2, headX + 3 * sp / 2 - 2, y + sp / 2) };
        int codes[1] = { 5 };
        std::vector<std::int16_t> work(4 * (4 * sp + 16) + 64);
        EXPECT_TRUE(run->Page().FindAccidentals(heads, codes, 1, work.data(), run->Table().aStaff[0])) << dpi;
        EXPECT_EQ(codes[0], ACC_DOUBLE_SHARP) << dpi;
        EXPECT_LT(heads[0].right, headX + 1) << dpi;
    }
}

// A sharp, a natural and a flat drawn in front of a head, on a line and in a space, at 300 and 150
// dpi: each is read with its own code. At 150 dpi a natural's strokes stand too few columns in the
// search box to lift the middle band's contrast over the staff lines, so naturals are drawn at 300
// dpi only.
TEST(Accidentals, DrawnAccidentalsInFrontOfAHead)
{
    const struct
    {
        int glyph;
        int code;
    } kinds[] = { { 0x72, ACC_SHARP }, { 0x76, ACC_NATURAL }, { 0x74, ACC_FLAT } };
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        const int dpi = res.first;
        const int sp = res.second;
        for (const auto& kind : kinds) {
            if (dpi == 150 && kind.code == ACC_NATURAL)
                continue;
            for (const int halfSpaces : { 3, 4, 5 }) { // rows below the top line, in half spaces
                test::TestPage page(900, 14 * sp);
                const int top = 5 * sp;
                page.DrawStaff(40, 860, top, sp, dpi == 300 ? 3 : 2);
                const int headX = 400;
                const int y = top + halfSpaces * sp / 2;
                test::DrawMusicGlyph(page, 0x4D, headX, y, sp);
                test::DrawMusicGlyph(page, kind.glyph, headX - 3 * sp / 2, y, sp);
                auto run = test::RunFirstPass(page, dpi);
                ASSERT_EQ(run->Table().StaffCount(), 1) << dpi;
                TShortRect heads[1] = { R(headX, y - sp / 2, headX + 3 * sp / 2 - 2, y + sp / 2) };
                int codes[1] = { 136 - halfSpaces };
                std::vector<std::int16_t> work(4 * (4 * sp + 16) + 64);
                run->Page().FindAccidentals(heads, codes, 1, work.data(), run->Table().aStaff[0]);
                EXPECT_EQ(codes[0], kind.code) << dpi << " dpi, glyph " << kind.glyph << " at " << halfSpaces;
            }
        }
    }
}

// A cut of a corpus page (analysis/tests/data/corpuslike), drawn on a test page.
test::TestPage CorpusCutPage(const char* file)
{
    const test::TestBitmap bitmap = test::LoadTestBitmap(
        test::testDataPath(QString("analysis/tests/data/corpuslike/") + file).toStdString());
    const int width = int(bitmap.header.biWidth);
    const int height = std::abs(int(bitmap.header.biHeight));
    test::TestPage page(std::max(width, 1), std::max(height, 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bitmap.Ink(x, y))
                page.Set(x, y);
    return page;
}

// A cut Petaluma staff with a cautionary sharp in parentheses, the closing one close to its head:
// the head still reads its sharp.
TEST(Accidentals, SharpInParenthesesIsRead)
{
    test::TestPage page = CorpusCutPage("petaluma-sharp-in-parentheses.tif");
    auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->Table().StaffCount(), 1);
    // the head after the second sharp, a half space below the top line
    TShortRect heads[1] = { R(621, 65, 646, 89) };
    int codes[1] = { 135 };
    std::vector<std::int16_t> work(4 * (4 * 20 + 16) + 64);
    run->Page().FindAccidentals(heads, codes, 1, work.data(), run->Table().aStaff[0]);
    EXPECT_EQ(codes[0], ACC_SHARP);
}

// Cautionary accidentals in parentheses on cut corpus staves, which the shape tests alone read as
// flats or not at all: a lone head's sharp, one whose opening parenthesis stands close to the stem
// of the note before, a natural above the staff, a chord whose three heads each have a sharp in
// parentheses, in three columns, a sharp whose closing parenthesis stands more than half a space
// left of its slanted head's box, beyond the head's own ink, and a chord's sharp whose opening
// parenthesis touches the stem of the note before (the closing one and the sharp's last stroke
// read as a flat).
TEST(Accidentals, AccidentalsInParenthesesReadAsTheirOwnKind)
{
    const struct
    {
        const char* file;
        std::vector<TShortRect> heads; // top first
        std::vector<int> positions; // the top line at 136
        std::vector<int> codes;
    } cases[] = {
        { "leipzig-sharp-in-parentheses-below-a-beam.tif", { R(346, 153, 373, 172) }, { 129 },
            { ACC_SHARP } },
        { "bravura-sharp-in-parentheses-after-a-stem.tif", { R(313, 88, 331, 104) }, { 132 }, { ACC_SHARP } },
        { "gootville-natural-in-parentheses-above-the-staff.tif", { R(347, 58, 369, 73) }, { 138 },
            { ACC_NATURAL } },
        { "leland-chord-with-three-sharps-in-parentheses.tif",
            { R(504, 85, 535, 107), R(504, 110, 535, 132), R(504, 135, 535, 157) }, { 136, 134, 132 },
            { ACC_SHARP, ACC_SHARP, ACC_SHARP } },
        { "bravura-sharp-in-parentheses-beyond-a-slanted-head.tif", { R(212, 92, 228, 108) }, { 138 },
            { ACC_SHARP } },
        { "leland-sharp-in-parentheses-against-a-stem.tif", { R(40, 63, 64, 80), R(44, 180, 64, 197) },
            { 138, 126 }, { ACC_NONE, ACC_SHARP } },
    };
    for (const auto& c : cases) {
        test::TestPage page = CorpusCutPage(c.file);
        auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 1) << c.file;
        const TStaffTrace& trace = run->Table().aStaff[0];
        const int H = TStaffTrace::BottomLineY(trace.aSample[0]) - TStaffTrace::TopLineY(trace.aSample[0]);
        std::vector<TShortRect> heads = c.heads;
        std::vector<int> codes = c.positions;
        std::vector<std::int16_t> work(4 * (H + 16) + 64);
        run->Page().FindAccidentals(heads.data(), codes.data(), int(heads.size()), work.data(), trace);
        EXPECT_EQ(codes, c.codes) << c.file;
    }
}

} // namespace
} // namespace qm
