// Voice assignment: the order the voices of an event take against the voices before it (or,
// for a grace event, after it).
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/voiceorderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {
namespace {

constexpr int kHigh = 0x88008;
constexpr int kLow = 0x88001;

struct VoiceOrderCase
{
    const char* what;
    TVoiceOrder expected;
    // Builds the events in bar 2 and answers the event to order.
    CVerticalEventChunk* (*build)(CMeasureEditFixture& f, CMeasure* pMeasure);
};

TEST(VoiceOrdererTest, OrdersAgainstTheNeighbouringEvent)
{
    const VoiceOrderCase cases[] = {
        { "the first event takes the default order, a fixed voice stays", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 1000);
                f.AddStem(pEvent, 0, 4, { kLow });
                f.AddStem(pEvent, 1, 4, { kHigh });
                f.AddRest(pEvent, 3, 4)->SetPermanentVoice(3);
                return pEvent;
            } },
        { "swapped slots go back to the voices before them", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                CVerticalEventChunk* pBefore = f.AddEvent(pMeasure, 1000);
                f.AddStem(pBefore, 0, 4, { kHigh });
                f.AddStem(pBefore, 1, 4, { kLow });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 9000);
                f.AddStem(pEvent, 0, 4, { kLow });
                f.AddStem(pEvent, 1, 4, { kHigh });
                return pEvent;
            } },
        { "a fixed voice never moves", { 0, 1, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                CVerticalEventChunk* pBefore = f.AddEvent(pMeasure, 1000);
                f.AddStem(pBefore, 0, 4, { kHigh });
                f.AddStem(pBefore, 1, 4, { kLow });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 9000);
                f.AddStem(pEvent, 0, 4, { kLow })->SetPermanentVoice(0);
                f.AddStem(pEvent, 1, 4, { kHigh });
                return pEvent;
            } },
        { "a grace event is ordered against the event after it", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                CVerticalEventChunk* pBefore = f.AddEvent(pMeasure, 1000);
                f.AddStem(pBefore, 0, 4, { kLow });
                f.AddStem(pBefore, 1, 4, { kHigh });
                CVerticalEventChunk* pGrace = f.AddEvent(pMeasure, 8000, 1);
                f.AddStem(pGrace, 0, 5, { kLow });
                f.AddStem(pGrace, 1, 5, { kHigh });
                CVerticalEventChunk* pAfter = f.AddEvent(pMeasure, 9000);
                f.AddStem(pAfter, 0, 4, { kHigh });
                f.AddStem(pAfter, 1, 4, { kLow });
                return pGrace;
            } },
    };
    for (const VoiceOrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasureEditFixture f;
        CVerticalEventChunk* pEvent = c.build(f, f.Measure(1));
        CVoiceOrderer orderer;
        TVoiceOrder order {};
        ASSERT_TRUE(orderer.ComputeOrder(pEvent, order));
        EXPECT_EQ(order, c.expected);

        // Applied and recorded: undo gives back the file, a second pass changes nothing.
        const std::vector<BYTE> before = f.Save();
        const CDurationChunk* pSecond = pEvent->GetVoice(c.expected[1]);
        const bool bChanges = c.expected != TVoiceOrder { 0, 1, 2, 3 };
        EXPECT_EQ(f.Record([&](CEditTransaction& t) { pEvent->ReorderVoices(&t, true); }), bChanges);
        EXPECT_EQ(pEvent->GetVoice(1), pSecond);
        EXPECT_EQ(pSecond->GetVoice(), 1);
        if (bChanges) {
            ASSERT_TRUE(f.stack.Undo());
            EXPECT_TRUE(f.Save() == before);
        }
    }
}

TEST(VoiceOrdererTest, ThePlaceholderPitchCostsTheCapWithoutOverflow)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(0), 1000);
    const CStemChunk* pStem = f.AddStem(pEvent, 0, 4, { -0x7ffffff0 });
    CVoicesStruct context;
    context.InitFromPrevious(pEvent);
    ASSERT_NE(context.GetVoice(0), nullptr);
    EXPECT_EQ(context.GetVoice(0)->nUpper, 0x7fffffff);
    EXPECT_EQ(context.GetVoice(0)->nRank, 3);
    CVoicesStruct candidate;
    candidate.Init(pEvent, nullptr);
    const int nDirection = CVoiceInfo(pStem).nStemDirection;
    const std::int64_t m = ((std::abs(nDirection) + 30) * 1000 + 999) * 5;
    EXPECT_EQ(CVoiceOrderer::Cost(context, candidate, { 0, 1, 2, 3 }), 2 * m + 3 * 10000000);
}

TEST(VoiceOrdererTest, TheVoicesBeforeAnEventComeFromItsOwnMeasureOnly)
{
    // Bar 1 holds two voices; bar 2 one voice. The events of bar 1 ended at its barline, however
    // early their measure times are: only the voice of bar 2's first event is before the second.
    CMeasureEditFixture f;
    CVerticalEventChunk* pEarlier = f.AddEvent(f.Measure(0), 0);
    f.AddStem(pEarlier, 0, 4, { kHigh });
    f.AddStem(pEarlier, 1, 2, { kLow });
    f.AddStem(f.AddEvent(f.Measure(1), 0), 0, 4, { kHigh });
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 9000);
    f.AddStem(pEvent, 0, 4, { kHigh });
    CVoicesStruct context;
    context.InitFromPrevious(pEvent);
    EXPECT_EQ(context.GetCount(), 1);
    EXPECT_EQ(context.GetVoice(1), nullptr);
}

} // namespace
} // namespace qm::test
