// Measure timing: the times of the vertical events from the voices and the grace events, the
// actual length, the timing check with its tolerance, and the conversions between times and
// positions.
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace qm {
namespace {

using test::CTestDuration;

struct TVoice
{
    int nVoice;
    bool bRest;
    int nCode;
    int nDots = 0;
    // A tuplet normal:actual around the chunk, when given.
    int nNormal = 0;
    int nActual = 0;
    // Chunks of one group other than 0 are members of one tuplet, as an engraved group is.
    int nGroup = 0;
};

struct TEvent
{
    int nPosition;
    int nGraceKind;
    std::vector<TVoice> voices;
};

struct TTimingCase
{
    const char* pszName;
    // 0/0: the bar column has no time signature.
    int nNumerator;
    int nDenominator;
    bool bFullLength;
    // The kind-2 grace events form one grace group reaching the next main event.
    bool bGraceGroup;
    std::vector<TEvent> events;
    std::vector<int> times;
    std::vector<int> graceShifts;
    DWORD actualLength;
    bool bTimingError;
    // position -> time through PositionToTime.
    std::vector<std::pair<int, int>> positionTimes;
};

// A staff row 0 of kind 0 in one bar column holding one measure.
struct TimingMeasure
{
    std::vector<std::unique_ptr<CTupletChunkData>> tuplets;
    CStaff staff { 1 };
    CSystem system { 2, 1, 0 };
    CMeasure* pMeasure = new CMeasure(3);
    std::vector<CVerticalEventChunk*> events;

    explicit TimingMeasure(const TTimingCase& c)
    {
        system.SetMeasure(0, pMeasure);
        staff.SetMeasure(0, pMeasure);
        system.SetFullLength(c.bFullLength);
        if (c.nNumerator != 0 || c.nDenominator != 0) {
            auto* pTimeSignature = new CTimeSignatureChunk(4);
            pTimeSignature->SetFraction(c.nNumerator, c.nDenominator);
            system.SetTimeSignature(pTimeSignature);
        }
        DWORD id = 10;
        std::map<int, CTupletChunkData*> groups;
        for (const TEvent& e : c.events) {
            auto* pEvent = new CVerticalEventChunk(id++);
            pEvent->SetPositionDirect(e.nPosition);
            pEvent->SetGraceKind(e.nGraceKind);
            pMeasure->AddChunk(pEvent);
            for (const TVoice& v : e.voices) {
                auto* pChunk
                    = new CTestDuration(MakeZAVTag(v.bRest ? "rest" : "stem"), id++, v.nCode, v.nDots);
                if (v.nActual != 0) {
                    CTupletChunkData*& pShared = groups[v.nGroup];
                    if (v.nGroup == 0 || !pShared) {
                        tuplets.push_back(std::make_unique<CTupletChunkData>(v.nActual, v.nNormal));
                        pShared = tuplets.back().get();
                    }
                    pChunk->AddTuplet(pShared);
                }
                pChunk->SetVoiceDirect(v.nVoice);
                EXPECT_TRUE(pChunk->AttachToVerticalEvent(pEvent));
            }
            events.push_back(pEvent);
        }
        if (c.bGraceGroup) {
            std::vector<CVerticalEventChunk*> group;
            const CVerticalEventChunk* pTarget = nullptr;
            for (CVerticalEventChunk* pEvent : events) {
                if (pEvent->GetGraceKind() == 2)
                    group.push_back(pEvent);
                else if (!group.empty() && !pTarget)
                    pTarget = pEvent;
            }
            for (CVerticalEventChunk* pEvent : group) {
                auto* pFirst = static_cast<CTestDuration*>(pEvent->GetVoice(0));
                pFirst->m_graceGroup = group;
                pFirst->m_pGraceTarget = pTarget;
            }
        }
        pMeasure->RecalcTimes();
    }
};

const int kQuarter = 43008;

// n events of one voice-0 chunk each, 1000 positions apart; with a group size, each that many
// chunks in turn are members of one tuplet, as an engraved group is.
std::vector<TEvent> RunOf(int n, TVoice voice, int nGroupSize = 0)
{
    std::vector<TEvent> events;
    for (int i = 0; i < n; ++i) {
        if (nGroupSize > 0)
            voice.nGroup = 1 + i / nGroupSize;
        events.push_back({ 1000 * i, 0, { voice } });
    }
    return events;
}

std::vector<int> Steps(int n, int nStep)
{
    std::vector<int> times;
    for (int i = 0; i < n; ++i)
        times.push_back(i * nStep);
    return times;
}

const TVoice kQuintupletSixteenth { 0, false, 6, 0, 4, 5 };

// n quintuplet sixteenths in voice 0 beside a half in voice 1, then a half in each voice; grouped
// by five into tuplets when a group size is given.
std::vector<TEvent> QuintupletsBesideAHalf(int n, int nGroupSize = 0)
{
    std::vector<TEvent> events = RunOf(n, kQuintupletSixteenth, nGroupSize);
    events.front().voices.push_back({ 1, false, 3 });
    events.push_back({ 16384, 0, { { 0, false, 3 }, { 1, false, 3 } } });
    return events;
}

// The times of groups of five quintuplet sixteenths: each member at the nearest tick to its share
// of the group's quarter.
std::vector<int> QuintupletGroupTimes(int nGroups)
{
    std::vector<int> times;
    for (int i = 0; i < 5 * nGroups; ++i)
        times.push_back(i / 5 * kQuarter + (2 * (i % 5) * kQuarter + 5) / 10);
    return times;
}

std::vector<int> StepsThen(int n, int nStep, int nLast)
{
    std::vector<int> times = Steps(n, nStep);
    times.push_back(nLast);
    return times;
}

const TTimingCase kTimingCases[] = {
    { "WholeRestIn3_4AdvancesByTheBar", 3, 4, true, false, { { 0, 0, { { 0, true, 2 } } } }, { 0 }, { 0 },
        129024, false, { { 32768, 129024 }, { 16384, 64512 } } },
    { "TwoVoicesStartTheSecondEventWhenTheShorterVoiceEnds", 0, 0, true, false,
        { { 0, 0, { { 0, false, 3 }, { 1, false, 4 } } }, { 16384, 0, { { 1, false, 4 } } } },
        { 0, kQuarter }, { 0, 0 }, 86016, false, { { 32768, 172032 } } },
    { "GraceGroupOnTheBeatShiftsTheNote", 4, 4, false, true,
        { { 0, 0, { { 0, false, 4 } } }, { 9000, 2, { { 0, false, 6 } } }, { 9500, 2, { { 0, false, 6 } } },
            { 10000, 0, { { 0, false, 4 } } }, { 20000, 0, { { 0, false, 3 } } } },
        { 0, 43008, 53760, 64512, 86016 }, { 0, 0, 0, 21504, 0 }, 172032, false, {} },
    // Outside a group each grace note plays for its own value, one after another.
    { "UngroupedGracesBeforeOneNotePlayInTurn", 4, 4, false, false,
        { { 0, 0, { { 0, false, 4 } } }, { 9000, 2, { { 0, false, 6 } } }, { 9500, 2, { { 0, false, 5 } } },
            { 10000, 0, { { 0, false, 4 } } }, { 20000, 0, { { 0, false, 3 } } } },
        { 0, 43008, 53760, 75264, 86016 }, { 0, 0, 0, 32256, 0 }, 172032, false, {} },
    { "AcciaccaturaBeforeTheFirstEventHasNoTime", 4, 4, false, false,
        { { 0, 1, { { 0, false, 5 } } }, { 100, 0, { { 0, false, 4 } } } }, { -1, 0 }, { 0, 0 }, kQuarter,
        false, {} },
    { "AcciaccaturaSitsJustBeforeItsEvent", 4, 4, false, false,
        { { 0, 0, { { 0, false, 4 } } }, { 9000, 1, { { 0, false, 5 } } },
            { 10000, 0, { { 0, false, 4 } } } },
        { 0, kQuarter - 21504 * 6 / 15, kQuarter }, { 0, 0, 0 }, 86016, false, {} },
    { "FullBarEndingFourUnitsEarlyIsRight", 4, 4, true, false,
        { { 0, 0, { { 0, false, 2, 0, 172028, 172032 } } } }, { 0 }, { 0 }, 172028, false,
        { { 32768, 172032 } } },
    { "FullBarEndingFiveUnitsEarlyIsATimingError", 4, 4, true, false,
        { { 0, 0, { { 0, false, 2, 0, 172027, 172032 } } } }, { 0 }, { 0 }, 172027, true, {} },
    { "FullBarRunningFiveUnitsLongIsATimingError", 4, 4, true, false,
        { { 0, 0, { { 0, false, 2, 0, 172037, 172032 } } } }, { 0 }, { 0 }, 172037, true, {} },
    { "AGapInAVoiceIsATimingError", 4, 4, true, false,
        { { 0, 0, { { 0, false, 4 }, { 1, false, 4 } } }, { 10000, 0, { { 0, false, 3 } } },
            { 20000, 0, { { 1, false, 4 } } } },
        { 0, kQuarter, 129024 }, { 0, 0, 0 }, 172032, true, {} },
    { "TwoVoicesOfDifferentRhythmsFillTheBar", 4, 4, true, false,
        { { 0, 0, { { 0, false, 3 }, { 1, false, 4 } } }, { 8192, 0, { { 1, false, 4 } } },
            { 16384, 0, { { 0, false, 3 }, { 1, false, 4 } } }, { 24576, 0, { { 1, false, 4 } } } },
        { 0, kQuarter, 2 * kQuarter, 3 * kQuarter }, { 0, 0, 0, 0 }, 4 * kQuarter, false, {} },
    { "DottedQuartersAndEighthsFillTheBar", 4, 4, true, false,
        { { 0, 0, { { 0, false, 4, 1 } } }, { 12288, 0, { { 0, false, 5 } } },
            { 16384, 0, { { 0, false, 4, 1 } } }, { 28672, 0, { { 0, false, 5 } } } },
        { 0, 64512, 86016, 150528 }, { 0, 0, 0, 0 }, 4 * kQuarter, false, {} },
    { "TripletEighthsFillTheBar", 4, 4, true, false, RunOf(12, { 0, false, 5, 0, 2, 3 }), Steps(12, 14336),
        std::vector<int>(12, 0), 4 * kQuarter, false, {} },
    // Each quintuplet sixteenth lasts 8601.6 ticks, cut to 8601: the bar ends 12 ticks early.
    { "FourGroupsOfQuintupletSixteenthsFillTheBar", 4, 4, true, false, RunOf(20, { 0, false, 6, 0, 4, 5 }),
        Steps(20, 8601), std::vector<int>(20, 0), 172020, false, {} },
    { "QuintupletSixteenthsOneShortAreATimingError", 4, 4, true, false, RunOf(19, { 0, false, 6, 0, 4, 5 }),
        Steps(19, 8601), std::vector<int>(19, 0), 163419, true, {} },
    // The ten quintuplets end 6 ticks before the half they share an event with begins.
    { "QuintupletsMeetTheOtherVoiceWhereTheyShareAnEvent", 4, 4, true, false, QuintupletsBesideAHalf(10),
        StepsThen(10, 8601, 86016), std::vector<int>(11, 0), 172032, false, {} },
    { "QuintupletsOneShortOfTheOtherVoiceAreATimingError", 4, 4, true, false, QuintupletsBesideAHalf(9),
        StepsThen(9, 8601, 86016), std::vector<int>(10, 0), 172032, true, {} },
    // The members of one tuplet start at the nearest ticks to their exact times (8602, 17203, ...)
    // and the group ends on the beat.
    { "QuintupletGroupsStartEachMemberAtTheNearestTick", 4, 4, true, false,
        RunOf(20, kQuintupletSixteenth, 5), QuintupletGroupTimes(4), std::vector<int>(20, 0), 4 * kQuarter,
        false, {} },
    { "QuintupletGroupsMeetTheOtherVoiceOnTheBeat", 4, 4, true, false, QuintupletsBesideAHalf(10, 5),
        [] {
            std::vector<int> times = QuintupletGroupTimes(2);
            times.push_back(2 * kQuarter);
            return times;
        }(),
        std::vector<int>(11, 0), 4 * kQuarter, false, {} },
    { "WithoutTimeSignatureTheBarIsAWholeNote", 0, 0, true, false, { { 0, 0, { { 0, false, 3, 1 } } } },
        { 0 }, { 0 }, 129024, false, { { 32768, 172032 }, { 8192, 43008 } } },
};

void PrintTo(const TTimingCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class MeasureTimingTest : public ::testing::TestWithParam<TTimingCase>
{
};

TEST_P(MeasureTimingTest, TimesLengthsAndTimingCheck)
{
    const TTimingCase& c = GetParam();
    TimingMeasure m(c);
    ASSERT_EQ(m.events.size(), c.times.size());
    for (std::size_t i = 0; i < m.events.size(); ++i) {
        EXPECT_EQ(m.events[i]->GetStartTime(), c.times[i]) << "event " << i;
        EXPECT_EQ(m.events[i]->GetGraceShift(), c.graceShifts[i]) << "event " << i;
    }
    EXPECT_EQ(m.pMeasure->GetActualLength(), c.actualLength);
    EXPECT_EQ(m.system.GetContentLength(), c.actualLength);
    EXPECT_EQ(m.pMeasure->HasTimingError(), c.bTimingError);
    for (const auto& positionTime : c.positionTimes)
        EXPECT_EQ(m.pMeasure->PositionToTime(positionTime.first), positionTime.second) << positionTime.first;
}

INSTANTIATE_TEST_SUITE_P(Table, MeasureTimingTest, ::testing::ValuesIn(kTimingCases),
    [](const ::testing::TestParamInfo<TTimingCase>& info) { return std::string(info.param.pszName); });

TEST(MeasureTimingTest, AShiftedNoteSoundsOnlyUntilTheNextEvent)
{
    TimingMeasure m(kTimingCases[2]);
    const CDurationChunk* pNote = m.events[3]->GetVoice(0);
    EXPECT_EQ(pNote->GetDuration(false), 21504);
    EXPECT_EQ(pNote->GetDuration(true), kQuarter);
}

// Without a full-length time signature the content length of the column is the measure: a voice
// shorter than the longest one flags the whole column.
TEST(MeasureTimingTest, AShortVoiceInAFreeLengthBarFlagsTheColumn)
{
    const TTimingCase c { "", 4, 4, false, false,
        { { 0, 0, { { 0, false, 3 }, { 1, false, 4 } } }, { 16384, 0, { { 0, false, 3 } } } }, { 0, 86016 },
        { 0, 0 }, 172032, false, {} };
    TimingMeasure m(c);
    bool bColumnAffected = false;
    EXPECT_FALSE(m.pMeasure->CheckTiming(bColumnAffected));
    EXPECT_TRUE(bColumnAffected);
    EXPECT_TRUE(m.pMeasure->HasTimingError());
}

// A part's first bar may be an upbeat, and its last bar the rest of it: short bars of whole beats
// that are no timing errors when their voices end together. A short bar between them is one.
TEST(MeasureTimingTest, AnUpbeatAndTheLastBarThatCompletesItAreNoTimingErrors)
{
    struct Case
    {
        const char* what;
        int nBar;
        std::vector<std::pair<int, int>> voiceCodes;
        bool bTimingError;
    };
    const Case cases[] = {
        { "a quarter upbeat", 0, { { 0, 4 } }, false },
        { "a last bar of a half in two voices", 9, { { 0, 3 }, { 1, 3 } }, false },
        { "a quarter in a bar between", 4, { { 0, 4 } }, true },
        { "an upbeat whose voices end apart", 0, { { 0, 4 }, { 1, 3 } }, true },
        { "an eighth upbeat, off the beats of 4/4", 0, { { 0, 5 } }, true },
        { "a full first bar", 0, { { 0, 2 } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(c.nBar);
        CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 0);
        for (const auto& [nVoice, nCode] : c.voiceCodes)
            f.AddStem(pEvent, nVoice, nCode, { 0x88004 });
        pMeasure->RecalcTimes();
        EXPECT_EQ(pMeasure->HasTimingError(), c.bTimingError);
    }
}

TEST(MeasureTimingTest, TimesConvertToPositionsBetweenTheEvents)
{
    const TTimingCase c { "", 4, 4, true, false,
        { { 1000, 0, { { 0, false, 4 } } }, { 9000, 0, { { 0, false, 4 } } },
            { 20000, 0, { { 0, false, 3 } } } },
        {}, {}, 0, false, {} };
    TimingMeasure m(c);
    CMeasure& measure = *m.pMeasure;
    // An event exactly at a time gives its own position, the first one at time 0 included.
    EXPECT_EQ(measure.TimeToPosition(0), 1000);
    EXPECT_EQ(measure.TimeToPosition(kQuarter), 9000);
    EXPECT_EQ(measure.TimeToPositionSmooth(0), 1000);
    EXPECT_EQ(measure.TimeToPositionSmooth(kQuarter), 9000);
    // Halfway between the second and third events.
    EXPECT_EQ(measure.TimeToPosition(kQuarter + kQuarter / 2), 14500);
    EXPECT_EQ(measure.TimeToPositionSmooth(kQuarter + kQuarter / 2), 14500);
    // After the last event: towards the bar's end.
    EXPECT_EQ(measure.TimeToPosition(86016 + 43008), 20000 + (32768 - 20000) / 2);
    EXPECT_EQ(measure.TimeToNominalPosition(86016), 16384);
    EXPECT_EQ(measure.FindVerticalEventAtTime(kQuarter, false), m.events[1]);
    EXPECT_EQ(measure.FindVerticalEventAtFraction(0.5, false), m.events[2]);
    EXPECT_EQ(measure.FindVerticalEventAtTime(5, false), nullptr);
}

// A measure takes another's spacing: each event moves to the position the other gives its time,
// between the other's events where it has none at that time, and the times stay as they were.
TEST(MeasureTimingTest, AligningTakesTheOtherMeasuresPositionsForTheTimes)
{
    const TTimingCase spaced { "", 4, 4, true, false,
        { { 1000, 0, { { 0, false, 4 } } }, { 9000, 0, { { 0, false, 4 } } },
            { 20000, 0, { { 0, false, 3 } } } },
        {}, {}, 0, false, {} };
    // Quarter, two eighths and a half, crowded at the start.
    const TTimingCase crowded { "", 4, 4, true, false,
        { { 100, 0, { { 0, false, 4 } } }, { 200, 0, { { 0, false, 5 } } }, { 300, 0, { { 0, false, 5 } } },
            { 400, 0, { { 0, false, 3 } } } },
        {}, {}, 0, false, {} };
    TimingMeasure other(spaced);
    TimingMeasure m(crowded);
    m.pMeasure->AlignPositionsTo(nullptr, other.pMeasure);
    const int expectedPositions[] = { 1000, 9000, 14500, 20000 };
    const int expectedTimes[] = { 0, kQuarter, kQuarter + kQuarter / 2, 2 * kQuarter };
    ASSERT_EQ(m.events.size(), 4u);
    for (size_t i = 0; i < m.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.events[i]->GetPosition(), expectedPositions[i]);
        EXPECT_EQ(int(m.events[i]->GetStartTime()), expectedTimes[i]);
    }
    // The other measure is left as it was; without one nothing moves.
    EXPECT_EQ(other.events[2]->GetPosition(), 20000);
    m.pMeasure->AlignPositionsTo(nullptr, nullptr);
    EXPECT_EQ(m.events[2]->GetPosition(), 14500);
}

TEST(MeasureTimingTest, WithoutEventsTimesMapLinearlyOrToZero)
{
    const TTimingCase whole { "", 4, 4, true, false, {}, {}, {}, 0, false, {} };
    TimingMeasure m(whole);
    EXPECT_EQ(m.pMeasure->GetActualLength(), 0u);
    EXPECT_EQ(m.pMeasure->TimeToPosition(86016), 16384);
    const TTimingCase empty { "", 0, 4, true, false, {}, {}, {}, 0, false, {} };
    TimingMeasure zero(empty);
    EXPECT_EQ(zero.pMeasure->GetBarLength(), 0);
    EXPECT_EQ(zero.pMeasure->TimeToPosition(86016), 0);
    EXPECT_EQ(zero.pMeasure->TimeToNominalPosition(86016), 0);
}

} // namespace
} // namespace qm
