// Voice assignment: the order the voices of an event take against the voices before it (or,
// for a grace event, after it).
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/beamchunk.h"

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

// Before: a high voice 0 and a low voice 1; then a chord of the notes in voice 0 over a low voice 1,
// the chord's first note tied from the note of voice 1 before.
CVerticalEventChunk* TiedChord(CMeasureEditFixture& f, CMeasure* pMeasure, std::initializer_list<int> chord)
{
    CVerticalEventChunk* pBefore = f.AddEvent(pMeasure, 1000);
    f.AddStem(pBefore, 0, 4, { kHigh });
    CStemChunk* pFrom = f.AddStem(pBefore, 1, 4, { kLow });
    CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 9000);
    CStemChunk* pChord = f.AddStem(pEvent, 0, 4, chord);
    f.AddStem(pEvent, 1, 4, { kLow });
    pFrom->GetNotes().front()->InsertTie(nullptr, pChord->GetNotes().front(), false, 0);
    return pEvent;
}

// Before: a high voice 0 and a low voice 1; then two low eighths beamed in voice 0. The event
// answered holds the beam's first or second stem.
CVerticalEventChunk* LowBeamAfterTwoVoices(CMeasureEditFixture& f, CMeasure* pMeasure, bool bSecond)
{
    CVerticalEventChunk* pBefore = f.AddEvent(pMeasure, 1000);
    f.AddStem(pBefore, 0, 4, { kHigh });
    f.AddStem(pBefore, 1, 4, { kLow });
    CVerticalEventChunk* pFirst = f.AddEvent(pMeasure, 9000);
    CVerticalEventChunk* pNext = f.AddEvent(pMeasure, 12000);
    const std::vector<CDurationChunk*> stems { f.AddStem(pFirst, 0, 5, { kLow }),
        f.AddStem(pNext, 0, 5, { kLow }) };
    CBeamChunkData::CreateOver(nullptr, pMeasure->GetStaff(), stems);
    return bSecond ? pNext : pFirst;
}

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
        { "a grace event between is passed over: the voices before it count", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                CVerticalEventChunk* pBefore = f.AddEvent(pMeasure, 1000);
                f.AddStem(pBefore, 0, 4, { kHigh });
                f.AddStem(pBefore, 1, 4, { kLow });
                CVerticalEventChunk* pGrace = f.AddEvent(pMeasure, 8000, 1);
                f.AddStem(pGrace, 0, 5, { kLow });
                f.AddStem(pGrace, 1, 5, { kHigh });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 9000);
                f.AddStem(pEvent, 0, 4, { kLow });
                f.AddStem(pEvent, 1, 4, { kHigh });
                return pEvent;
            } },
        // The lower voice before ties into the upper chord: a chord tied in every note follows its
        // tie into the lower voice's slot; tied in one note of two it stays with its pitch.
        { "a chord tied in every note keeps the voice it is tied from", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) { return TiedChord(f, pMeasure, { kHigh }); } },
        // The beam's later stems follow its first into the slot.
        { "a beam's first stem leads it into the voice before it", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                return LowBeamAfterTwoVoices(f, pMeasure, false);
            } },
        { "a beam's later stem stays in the beam's voice", { 0, 1, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                return LowBeamAfterTwoVoices(f, pMeasure, true);
            } },
        // A whole rest alone in its event rests for the bar: it takes a free slot rather than
        // count on from the notes of a voice begun in the bar, but it goes on from the bar before.
        { "a bar's whole rest after notes of its bar takes a free slot", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                f.AddStem(f.AddEvent(pMeasure, 1000), 0, 4, { kLow });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 9000);
                f.AddRest(pEvent, 0, 2);
                return pEvent;
            } },
        { "a bar's whole rest goes on from the voice of the bar before", { 0, 1, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                f.AddStem(f.AddEvent(pMeasure->GetPrev(), 1000), 0, 4, { kLow });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 9000);
                f.AddRest(pEvent, 0, 2);
                return pEvent;
            } },
        // A whole rest fixed to its slot alone in its event rests there for the whole bar: the bar's
        // other chunks keep out of that slot.
        { "a note before a bar's fixed whole rest keeps out of its slot", { 0, 1, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                f.AddStem(f.AddEvent(pMeasure->GetPrev(), 1000), 1, 4, { kLow });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 1000);
                f.AddStem(pEvent, 0, 4, { kLow });
                f.AddRest(f.AddEvent(pMeasure, 9000), 1, 2)->SetPermanentVoice(1);
                return pEvent;
            } },
        { "a whole rest not fixed to its slot keeps no slot", { 1, 0, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                f.AddStem(f.AddEvent(pMeasure->GetPrev(), 1000), 1, 4, { kLow });
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 1000);
                f.AddStem(pEvent, 0, 4, { kLow });
                f.AddRest(f.AddEvent(pMeasure, 9000), 1, 2);
                return pEvent;
            } },
        { "a chord tied in part is free", { 0, 1, 2, 3 },
            [](CMeasureEditFixture& f, CMeasure* pMeasure) {
                return TiedChord(f, pMeasure, { kHigh, kHigh - 1 });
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
        if (pSecond) {
            EXPECT_EQ(pSecond->GetVoice(), 1);
        }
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

TEST(VoiceOrdererTest, VoicesOfAnEarlierBarCountWhereTheySoundPastItsBarline)
{
    // Bar 1 holds two voices from its start; bar 2 one voice. Times count from each bar's start,
    // so a half note of bar 1 ended at its barline, however early its time; a double whole note
    // overfills the bar and still sounds at the start of bar 2.
    const struct
    {
        const char* what;
        int nCode;
        bool bSounds;
    } cases[] = {
        { "a half note ended at the barline", 2, false },
        { "a double whole note sounds on", 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasureEditFixture f;
        CVerticalEventChunk* pEarlier = f.AddEvent(f.Measure(0), 0);
        f.AddStem(pEarlier, 0, 4, { kHigh });
        const CStemChunk* pLong = f.AddStem(pEarlier, 1, c.nCode, { kLow });
        f.AddStem(f.AddEvent(f.Measure(1), 0), 0, 4, { kHigh });
        CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 9000);
        f.AddStem(pEvent, 0, 4, { kHigh });
        CVoicesStruct context;
        context.InitFromPrevious(pEvent);
        EXPECT_EQ(context.GetCount(), c.bSounds ? 2 : 1);
        const CVoiceInfo* pVoice = context.GetVoice(1);
        EXPECT_EQ(pVoice ? pVoice->pChunk : nullptr, c.bSounds ? pLong : nullptr);
    }
}

} // namespace
} // namespace qm::test
