/*
 * Runs a complete net set on small grey pages, with seeded random weights installed for every net
 * in place of trained ones. Random weights make the readings meaningless, so the tests check
 * rectangles, permitted codes, confidence bounds and equality between runs. The order is to
 * install weights, give the set an image, call LoadAll and then ask the classify entries;
 * installing alone makes no net answer. Installed weights and the classify observer live outside
 * any one net set, so the fixture removes the weights by name and each test that sets an observer
 * resets it.
 */
#include "recognition/classify/prodigy.h"

#include "recognition/classify/netfolder.h"
#include "recognition/classify/netweights.h"
#include "recognition/classify/tests/nettestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace prodigy {
namespace {

using test::MakeGreyImage;
using test::RandomNetWeights;

// Installs seeded random weights for every net and removes them afterwards.
class NetSetTest : public ::testing::Test
{
protected:
    // A throwaway net set supplies the names and shapes, because the length of the weight data
    // depends on the class and extra input counts. Seeds run upward from 1 in load order, so nets
    // of equal shape still get different weights and every run gets the same ones.
    void InstallAll()
    {
        Prodigy probe;
        unsigned seed = 1;
        for (LearnedNet* pNet : probe.GetNetsInLoadOrder()) {
            // The cast is unchecked and relies on the load order holding nothing but built-in
            // nets.
            const auto& net = static_cast<const BuiltInNet&>(*pNet);
            m_names.push_back(net.GetBaseFileName());
            InstallNetWeights(
                m_names.back(), RandomNetWeights(net.GetClassCount(), seed++, net.GetExtraInputCount()));
        }
    }
    // Runs after a failed assertion too, so the installed data cannot leak into the next test of
    // the process.
    void TearDown() override
    {
        for (const std::string& name : m_names)
            RemoveNetWeights(name);
    }

    std::vector<std::string> m_names;
};

// The rectangle is expected to be zero as well: an empty answer does not echo the rectangle that
// was asked about.
void ExpectEmpty(const SymbolData& r)
{
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.confidence, 0.f);
}

TEST_F(NetSetTest, EntriesAnswerNothingBeforeLoading)
{
    InstallAll();
    Prodigy nets;
    nets.SetImage(MakeGreyImage(100, 100, 255));
    const TRect rect { 10, 10, 12, 12 };
    ExpectEmpty(nets.ClassifyDot(rect));
    ExpectEmpty(nets.ClassifyRest(rect));
    const SharedSymbolData first = nets.ClassifyMusicalSymbol(rect);
    ExpectEmpty(*first);
    // The first result is still held, so its address cannot be reused; unequal pointers therefore
    // prove that each call hands out its own object, even for an empty answer.
    EXPECT_NE(nets.ClassifyMusicalSymbol(rect), first);
    ExpectEmpty(*nets.ClassifyCharacter(rect));
    std::vector<SharedComplexSymbol> symbols;
    nets.RecognizeText({ 0, 0, 0, 0 }, symbols, 4);
    EXPECT_TRUE(symbols.empty());
}

TEST_F(NetSetTest, EntriesClassifyWithTheirNetAfterLoading)
{
    InstallAll();
    Prodigy nets;
    const SharedImage page = MakeGreyImage(100, 100, 255);
    // The ink covers 20 to 25 both ways and the rectangle below 18 to 27, which leaves a white
    // margin of 2 pixels on each side.
    FillImageRect(*page, 20, 20, 6, 6, 0);
    nets.SetImage(page);
    nets.LoadAll();
    for (LearnedNet* pNet : nets.GetNetsInLoadOrder())
        EXPECT_TRUE(pNet->IsLoaded());
    const TRect rect { 18, 18, 10, 10 };
    const SymbolData dot = nets.ClassifyDot(rect);
    EXPECT_EQ(dot.GetRect(), rect);
    // 171 is the reject code. Random weights may favour any output, so each entry is held only to
    // the full set of codes its net can give.
    EXPECT_TRUE(dot.code == 15 || dot.code == 171) << dot.code;
    struct Case
    {
        SymbolData result;
        std::vector<int> codes;
    };
    const Case cases[] = { { nets.ClassifyFlag(rect), { 202, 203, 204, 205, 206, 171 } },
        { nets.ClassifyNotehead(rect), { 169, 170, 171 } }, { nets.ClassifyPedal(rect), { 158, 159, 171 } },
        { nets.ClassifyRest(rect), { 114, 115, 116, 117, 194, 195, 197, 198, 199, 200, 171 } },
        { nets.ClassifySemicircleTimeSign(rect), { 125, 126, 171 } },
        { nets.ClassifyTimeSignNumber(rect), { 173, 174, 175, 176, 177, 178, 179, 180, 183, 171 } },
        { nets.ClassifyShortTie(rect), { 207, 208, 171 } }, { nets.ClassifySimileMark(rect), { 193, 171 } },
        { nets.ClassifySingleDigit(rect), { 18, 19, 20, 21, 22, 171 } },
        { nets.ClassifySolidNotehead(rect), { 169, 170, 171 } },
        { nets.ClassifyStemMiddle(rect), { 191, 171 } }, { nets.ClassifyStemNoteOnLine(rect), { 169, 171 } },
        { nets.ClassifyStemNoteInSpace(rect), { 169, 171 } }, { nets.ClassifyTrill(rect), { 201, 171 } },
        { nets.ClassifyWholeNote(rect), { 97, 171 } }, { nets.ClassifyWholeNoteOnLine(rect), { 97, 171 } },
        { nets.ClassifyWholeNoteInSpace(rect), { 97, 171 } } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.GetRect(), rect);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), c.result.code), c.codes.end()) << c.result.code;
        EXPECT_GE(c.result.confidence, 0.f);
        // The limit lies a little above 1, so callers should not take 1 as a hard ceiling.
        EXPECT_LT(c.result.confidence, 1.05f);
    }
    const SharedSymbolData musical = nets.ClassifyMusicalSymbol(rect);
    // The reject code 171 lies outside this range, so unlike the entries above this one must name
    // a symbol.
    EXPECT_GE(musical->code, 96);
    EXPECT_LE(musical->code, 166);
    EXPECT_NE(musical->code, 113);
    const SharedSymbolData character = nets.ClassifyCharacter(rect);
    EXPECT_GE(character->code, 2);
    EXPECT_LE(character->code, 95);
    std::vector<SharedComplexSymbol> symbols;
    nets.RecognizeText({ 0, 0, 100, 100 }, symbols, 4);
    // How many symbols come out depends on the random weights and may be none; only the requested
    // candidate count of 4 is fixed.
    for (const SharedComplexSymbol& s : symbols)
        EXPECT_EQ(s->candidates.size(), 4u);
}

TEST_F(NetSetTest, SecondLoadAllLoadsNothing)
{
    InstallAll();
    Prodigy nets;
    nets.LoadAll();
    // Damaged data now would throw if anything were loaded again.
    InstallNetWeights("all", std::vector<float>(10, 0.f));
    EXPECT_NO_THROW(nets.LoadAll());
    EXPECT_TRUE(nets.GetAllNet().IsLoaded());
}

TEST_F(NetSetTest, AFailingNetStopsLoadingAndKeepsTheNetsBeforeIt)
{
    InstallAll();
    // Third in load order.
    std::vector<float> shortData = RandomNetWeights(3, 5u);
    // One value short and otherwise well formed, so the length alone must make the load fail.
    shortData.pop_back();
    InstallNetWeights("noteheadsNet", shortData);
    Prodigy nets;
    EXPECT_THROW(nets.LoadAll(), FileReadException);
    const std::vector<LearnedNet*> order = nets.GetNetsInLoadOrder();
    // Loading is not rolled back: nets 0 and 1 stay usable after the exception. Net 3 has good
    // data, so finding it unloaded shows that loading stopped at the failure and did not skip past
    // it.
    EXPECT_TRUE(order[0]->IsLoaded());
    EXPECT_TRUE(order[1]->IsLoaded());
    EXPECT_FALSE(order[2]->IsLoaded());
    EXPECT_FALSE(order[3]->IsLoaded());
}

TEST_F(NetSetTest, TheObserverSeesEveryAnswerWithItsNetAndRectangle)
{
    InstallAll();
    struct Seen
    {
        std::string net;
        TRect rect;
        int code;
    };
    std::vector<Seen> seen;
    Prodigy::SetClassifyObserver([&seen](const std::string& net, const TRect& rect, int code) {
        seen.push_back({ net, rect, code });
    });
    Prodigy nets;
    nets.SetImage(MakeGreyImage(60, 60, 255));
    // Four different values, so that swapped coordinates would show.
    const TRect rect { 5, 6, 20, 21 };
    const int unloaded = nets.ClassifyDot(rect).code;
    nets.LoadAll();
    const int dot = nets.ClassifyDot(rect).code;
    const int line = nets.ClassifyStemNoteOnLine(rect).code;
    // The observer holds a reference to the local list, so it is removed before the ASSERT below
    // can end the test early.
    Prodigy::SetClassifyObserver(nullptr);
    nets.ClassifyDot(rect);

    EXPECT_EQ(unloaded, 0);
    ASSERT_EQ(seen.size(), 2u) << "an unloaded net answers nothing, and a removed observer sees nothing";
    // The observer hears the net's file name, below whatever folder an earlier test left set.
    EXPECT_EQ(seen[0].net, GetNetFolder() + "dotNet");
    EXPECT_EQ(seen[0].rect, rect);
    EXPECT_EQ(seen[0].code, dot);
    EXPECT_EQ(seen[1].net, GetNetFolder() + "stemNotesLinesNet");
    EXPECT_EQ(seen[1].code, line);
}

// A net set asked the same questions again, and then again on a new page image, answers each
// time as a fresh net set on that image does, and the observer hears every answer.
TEST_F(NetSetTest, RepeatedQuestionsAnswerAsFreshNetSetsOnTheSameImage)
{
    InstallAll();
    const SharedImage first = MakeGreyImage(80, 80, 255);
    FillImageRect(*first, 20, 20, 8, 8, 0);
    const SharedImage second = MakeGreyImage(80, 80, 255);
    FillImageRect(*second, 30, 12, 4, 30, 0);
    // The first rectangle surrounds the ink of the first image, the second that of the second. The
    // third differs from the first only in height, 13 against 12, so an answer remembered without
    // the full rectangle would show up as wrong.
    const TRect rects[] = { { 18, 18, 12, 12 }, { 25, 10, 14, 34 }, { 18, 18, 12, 13 } };
    const auto ask = [&rects](Prodigy& nets) {
        std::vector<SymbolData> answers;
        for (const TRect& rect : rects) {
            answers.push_back(nets.ClassifyStemNoteOnLine(rect));
            answers.push_back(nets.ClassifyStemNoteInSpace(rect));
            answers.push_back(*nets.ClassifyMusicalSymbol(rect));
        }
        return answers;
    };
    const auto expectSame = [](const std::vector<SymbolData>& got, const std::vector<SymbolData>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].GetRect(), want[k].GetRect()) << k;
            EXPECT_EQ(got[k].code, want[k].code) << k;
            // Compared exactly, without a tolerance: equal weights and pixels must give the same
            // float.
            EXPECT_EQ(got[k].confidence, want[k].confidence) << k;
        }
    };
    std::vector<std::vector<SymbolData>> fresh;
    // These reference sets answer before the observer is installed, so they do not add to the
    // count.
    for (const SharedImage& image : { first, second }) {
        Prodigy nets;
        nets.SetImage(image);
        nets.LoadAll();
        fresh.push_back(ask(nets));
    }
    int heard = 0;
    Prodigy::SetClassifyObserver([&heard](const std::string&, const TRect&, int) { ++heard; });
    Prodigy nets;
    nets.SetImage(first);
    nets.LoadAll();
    expectSame(ask(nets), fresh[0]);
    expectSame(ask(nets), fresh[0]);
    // No second LoadAll follows: the weights stay, but nothing answered for the first page may
    // survive the change of image.
    nets.SetImage(second);
    expectSame(ask(nets), fresh[1]);
    Prodigy::SetClassifyObserver(nullptr);
    // Three passes of 3 rectangles with 3 entries each make 27; a repeated question must be
    // reported like a new one.
    EXPECT_EQ(heard, 3 * 9);
    bool differ = false;
    for (std::size_t k = 0; k < fresh[0].size(); ++k)
        differ = differ || fresh[0][k].confidence != fresh[1][k].confidence;
    EXPECT_TRUE(differ) << "the two images must give different answers for the test to tell them apart";
}

TEST_F(NetSetTest, NetsWithoutDataStayUnloaded)
{
    Prodigy probe;
    for (LearnedNet* pNet : probe.GetNetsInLoadOrder()) {
        m_names.push_back(static_cast<const BuiltInNet&>(*pNet).GetBaseFileName());
        // Empty data is a permitted state that leaves the net unloaded, whereas data that is
        // merely too short makes LoadAll throw.
        InstallNetWeights(m_names.back(), {});
    }
    Prodigy nets;
    nets.SetImage(MakeGreyImage(20, 20, 0));
    EXPECT_NO_THROW(nets.LoadAll());
    EXPECT_FALSE(nets.GetAllNet().IsLoaded());
    ExpectEmpty(nets.ClassifyDot({ 1, 1, 5, 5 }));
}

TEST(NetSet, SetImageClearsTheContextAndDarkPagesAreInverted)
{
    Prodigy nets;
    int context = 0;
    nets.SetContext(&context);
    const SharedImage page = MakeGreyImage(4, 4, 0);
    nets.SetImage(page);
    EXPECT_EQ(nets.GetContext(), nullptr);
    // Compares pointers: the set hands back the very image it was given, not a copy.
    EXPECT_EQ(nets.GetImage(), page);
    const SharedImage other = MakeGreyImage(4, 4, 255);
    nets.SetImage(other);
    EXPECT_EQ(nets.GetImage(), other);

    // Works on the pixels in place, so the caller's image changes.
    Prodigy::PrepareImage(*page);
    EXPECT_EQ(test::GetPixel(*page, 0, 0), 255);
    const SharedImage half = MakeGreyImage(4, 4, 0);
    // Two columns of 200 and two of 0 average 100, and such a page must keep its pixels, unlike
    // the wholly black one.
    FillImageRect(*half, 0, 0, 2, 4, 200);
    Prodigy::PrepareImage(*half);
    EXPECT_EQ(test::GetPixel(*half, 0, 0), 200);
    EXPECT_EQ(test::GetPixel(*half, 3, 0), 0);
}

} // namespace
} // namespace prodigy
} // namespace qm
