// The fingering finder: the size window, the header symbols, recognised text over a candidate and
// the digit net's classes, with a scripted net and a text result of chosen words.
#include "recognition/detect/fingeringfinder.h"

#include "loctestutil.h"
#include "pagetestutil.h"

#include "recognition/classify/prodigy.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// Candidates go through the finder with its neighbours scripted: DigitNets returns the class a
// test has chosen, WordsOcr holds the page's words, and FingeringPage ties both to a page with one
// stave. A test sets up net, words or header symbols first, then calls Test, whose accepted
// candidates collect in the finder's hits until the page is reset. The last test needs none of
// this and calls the free function that picks candidates beside notes, with a callback as the
// judge.
class DigitNets : public prodigy::Prodigy
{
public:
    // The default reads as finger 3, so a test that leaves it alone sees refusals that have
    // another cause than the net.
    int code = 20;
    prodigy::SymbolData ClassifySingleDigit(const prodigy::TRect& rect) override
    {
        prodigy::SymbolData result;
        result.x = rect.x;
        result.y = rect.y;
        result.width = rect.width;
        result.height = rect.height;
        result.code = code;
        return result;
    }
};

// A text result holding the given words.
class WordsOcr : public DummyOcr
{
public:
    void SetWords(const std::vector<std::pair<const char*, CRect>>& words)
    {
        m_results.words.clear();
        for (const auto& w : words) {
            TOcrSymbol symbol;
            symbol.Rect = w.second;
            symbol.Recognized = w.first;
            m_results.words.push_back(symbol);
        }
    }
};

// One stave (spacing 20, top line at row 200) on a blank page, with a text result.
struct FingeringPage
{
    FingeringPage()
        : page(1000, 600)
        , encoded(page)
    {
        // The table is filled and pTable set before they are handed to CLocPage and Setup. Only
        // stave 0 is created, which the test of a stave not made relies on.
        table.nStaves = 1;
        table.aStaff[0] = test::MakeStaffTrace(200, 20);
        pTable = &table;
        located = std::make_unique<CLocPage>(encoded.rle.get(), &pTable, owner.page.get());
        located->GetOrCreateStave(0)->Params().Setup(&table.aStaff[0], nullptr, 12, 13, 3);
        located->SetNets(&nets);
        owner.page->m_pOcr = &ocr;
    }
    // The owner is declared before ocr and so is destroyed after it; clearing the pointer first
    // keeps its page from referring to a destroyed text result.
    ~FingeringPage() { owner.page->m_pOcr = nullptr; }

    bool Test(const TRectXYWH& r, int n = 0)
    {
        // The parameters come from stave 0 whatever n is, so a wrong n is left to the finder to
        // refuse rather than failing in this helper.
        return located->m_fingeringFinder.TestCandidate(r, n, located->GetStave(0)->Params());
    }

    test::TestPage page;
    test::EncodedPage encoded;
    test::RecordingPage owner;
    TStaffParamTable table {};
    TStaffParamTable* pTable = nullptr;
    std::unique_ptr<CLocPage> located;
    DigitNets nets;
    WordsOcr ocr;
};

TEST(FingeringFinder, SizeWindow)
{
    // S = 20: widths 5 .. 26, heights 15 .. 32, never wider than tall.
    const struct
    {
        const char* name;
        int w;
        int h;
        bool taken;
    } cases[] = {
        { "(13 S + 5) / 10 wide", 26, 30, true },
        { "one pixel wider", 27, 30, false },
        { "square", 20, 20, true },
        { "wider than tall", 18, 17, false },
        { "narrowest", 5, 20, true },
        { "too narrow", 4, 20, false },
        { "lowest", 10, 15, true },
        { "too low", 10, 14, false },
        { "tallest", 10, 32, true },
        { "too tall", 10, 33, false },
    };
    // With S = 20 the greatest width is (13 * 20 + 5) / 10 = 26 in whole numbers. The 18 by 17
    // case lies within both ranges and is refused for its shape alone.
    for (const auto& c : cases) {
        FingeringPage f;
        EXPECT_EQ(f.Test(TRectXYWH { 400, 150, c.w, c.h }), c.taken) << c.name;
    }
}

TEST(FingeringFinder, FingerNumbersFromTheDigitNet)
{
    FingeringPage f;
    // 18 to 22 are the fingers 1 to 5; 17 and 23 lie just outside that run, and 0 and 171 must be
    // refused as well.
    for (int code : { 18, 19, 20, 21, 22, 171, 0, 17, 23 }) {
        f.nets.code = code;
        // The accepted codes land at the columns 820, 860, 100, 140 and 180, so the checks below
        // also show that the hits keep the order of the calls, not of the columns.
        f.Test(TRectXYWH { 100 + 40 * code % 800, 150, 12, 20 });
    }
    const auto& hits = f.located->m_fingeringFinder.GetHits();
    ASSERT_EQ(hits.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(hits[std::size_t(k)].nFinger, k + 1);

    // The tuplet readers take the fingering digits as digit candidates, after those handed over.
    f.located->m_digitCandidates.push_back({ TRectXYWH { 10, 10, 8, 12 }, -1 });
    const std::vector<TDigitCandidate> digits = f.located->GetDigitCandidates();
    ASSERT_EQ(digits.size(), 6u);
    EXPECT_EQ(digits[0].nValue, -1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(digits[std::size_t(k) + 1].nValue, k + 1);
        EXPECT_EQ(digits[std::size_t(k) + 1].rect.x, hits[std::size_t(k)].rect.x);
    }
    const TRectXYWH third = hits[2].rect;
    CRect over(third.x, third.y, third.x + third.width, third.y + third.height);
    EXPECT_EQ(FindDigitCandidate(*f.located, over), 3);

    f.located->Reset();
    EXPECT_TRUE(f.located->m_fingeringFinder.GetHits().empty());
    EXPECT_TRUE(f.located->GetDigitCandidates().empty());
}

TEST(FingeringFinder, RecognisedTextOverTheCandidate)
{
    // The candidate has 12 * 20 = 240 pixels. A word down to row 165 covers 12 * 15 = 180 of them,
    // which is 750 per mille and enough; down to row 164 it covers 168, or 700 per mille, and is
    // not.
    const TRectXYWH r { 400, 150, 12, 20 };
    const CRect over(398, 148, 414, 172);
    const struct
    {
        const char* name;
        // Length counts characters, not bytes: the letter with an em dash takes four bytes but is
        // treated like the short word, not like the long one.
        const char* text;
        CRect rect;
        bool covered;
    } cases[] = {
        { "two characters beginning with 3", "3x", over, true },
        { "two characters beginning with ~", "~x", over, false },
        { "a long word beginning with *", "*abcdef", over, false },
        { "a short word", "ab", over, false },
        { "a long word", "abcd", over, true },
        { "a long word beginning with ~", "~abc", over, true },
        { "an em dash counts as one character", "a\xE2\x80\x94", over, false },
        { "a long word with an em dash", "ab\xE2\x80\x94x", over, true },
        { "covering 750 per mille", "abcd", CRect(400, 150, 412, 165), true },
        { "covering less", "abcd", CRect(400, 150, 412, 164), false },
    };
    for (const auto& c : cases) {
        FingeringPage f;
        f.ocr.SetWords({ { c.text, c.rect } });
        EXPECT_EQ(f.located->m_fingeringFinder.IsCoveredByText(r), c.covered) << c.name;
        // The size and the net's answer suit a fingering, so the words alone decide and the two
        // results must be opposite.
        EXPECT_EQ(f.Test(r), !c.covered) << c.name;
    }
}

TEST(FingeringFinder, NoTextRecogniserMeansNoFingering)
{
    FingeringPage f;
    f.owner.page->m_pOcr = nullptr;
    EXPECT_FALSE(f.Test(TRectXYWH { 400, 150, 12, 20 }));
    EXPECT_TRUE(f.located->m_fingeringFinder.GetHits().empty());
}

TEST(FingeringFinder, HeaderSymbolsStavesAndThePage)
{
    FingeringPage f;
    // The clef occupies columns 390 to 401 on rows below the candidates, so the overlap is judged
    // by columns: a candidate at 400 still touches it, one at 402 starts just past it.
    f.located->m_mgrClef.Add(0, CRect(390, 200, 402, 280), 0);
    f.located->m_mgrTimeSign.AddTracedPart(true, 1, CRect(500, 420, 530, 480), 4, 4);
    EXPECT_FALSE(f.Test(TRectXYWH { 400, 150, 12, 20 })) << "above the clef's columns";
    EXPECT_TRUE(f.Test(TRectXYWH { 402, 150, 12, 20 })) << "right of it";
    EXPECT_TRUE(f.Test(TRectXYWH { 505, 150, 12, 20 })) << "another stave's item";
    EXPECT_FALSE(f.Test(TRectXYWH { 600, 150, 12, 20 }, 1)) << "a stave not made";
    EXPECT_FALSE(f.Test(TRectXYWH { 600, 150, 12, 20 }, -1));
    // 990 + 12 = 1002 goes past the page width of 1000.
    EXPECT_FALSE(f.Test(TRectXYWH { 990, 150, 12, 20 })) << "leaving the page";
}

// Without the page's words a title letter or a digit far from the notes must not reach the digit
// net; the fingerings of a chord stacked above it do, nearest first.
TEST(FingeringFinder, OnlyCandidatesBesideNotesAreOffered)
{
    // A note's box (head and stem) with spacing 20: columns 100 .. 130, rows 200 .. 300.
    const std::vector<CRect> notes { CRect(100, 200, 130, 300) };
    const struct
    {
        const char* name;
        // Gaps are taken from the note box's edges: a bottom at 150 is 50 rows above it, the limit
        // of 2.5 * 20, and 149 is one too many. Sideways the limit is tighter: a left edge at 149
        // is 19 columns away and accepted, 150 is 20 and refused.
        CRect rect;
        int spacing;
        bool offered;
    } cases[] = {
        { "just above", CRect(108, 170, 122, 190), 20, true },
        { "2.5 spacings above", CRect(108, 130, 122, 150), 20, true },
        { "one row more", CRect(108, 129, 122, 149), 20, false },
        { "below the stem", CRect(108, 310, 122, 330), 20, true },
        { "a spacing right of the box", CRect(149, 170, 160, 190), 20, true },
        { "farther right", CRect(150, 170, 160, 190), 20, false },
        { "a title letter high above", CRect(108, 20, 122, 60), 20, false },
        { "no stave", CRect(108, 170, 122, 190), 0, false },
    };
    for (const auto& c : cases) {
        bool offered = false;
        const std::vector<std::size_t> taken = TakeFingeringsBesideNotes(
            notes, { TFingeringCandidate { c.rect, c.spacing } }, [&](std::size_t) {
                offered = true;
                return true;
            });
        EXPECT_EQ(offered, c.offered) << c.name;
        EXPECT_EQ(taken.size(), c.offered ? 1u : 0u) << c.name;
    }
    // Four digits stacked over the note: offered nearest first, the top one
    // (3.75 spacings up) only while the one under it is a fingering.
    const std::vector<TFingeringCandidate> stack { { CRect(108, 130, 122, 150), 20 },
        { CRect(108, 155, 122, 175), 20 }, { CRect(108, 180, 122, 200), 20 },
        { CRect(108, 90, 122, 125), 20 } };
    std::vector<std::size_t> order;
    // The gaps above the note are 50, 25, 0 and 75 rows for the indices 0 to 3, hence the order 2,
    // 1, 0, 3. Index 3 lies beyond the 50 rows and is reached only through index 0, whose top is 5
    // rows below it.
    EXPECT_EQ(TakeFingeringsBesideNotes(notes, stack,
                  [&](std::size_t k) {
                      order.push_back(k);
                      return true;
                  }),
        (std::vector<std::size_t> { 2, 1, 0, 3 }));
    EXPECT_EQ(order, (std::vector<std::size_t> { 2, 1, 0, 3 }));
    order.clear();
    EXPECT_EQ(TakeFingeringsBesideNotes(notes, stack,
                  [&](std::size_t k) {
                      order.push_back(k);
                      // Refusing index 0 breaks the chain: it was offered and so appears in order,
                      // but index 3 then has no fingering under it and is not offered.
                      return k != 0;
                  }),
        (std::vector<std::size_t> { 2, 1 }));
    EXPECT_EQ(order, (std::vector<std::size_t> { 2, 1, 0 }));
}

} // namespace
} // namespace qm
