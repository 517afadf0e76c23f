// Readying a range of a score-bound MIDI part to be written into: every bar of a multi-bar rest
// the range touches becomes a bar of its own, the others keep their rest, no bar is lost, undo
// brings the rest back, and the MIDI bars are those a fresh build of the score makes.
#include "editing/undostack.h"
#include "midi/model/midinote.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/system.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qm {
namespace {

// The start tick and bar count of every system of the part.
std::vector<std::pair<long long, int>> RangeSystems(const CMidiPart& part)
{
    std::vector<std::pair<long long, int>> systems;
    for (const CMidiSystem* pSystem = part.GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        systems.emplace_back(pSystem->GetStartTime(), pSystem->GetBarCount());
    return systems;
}

TEST(MidiPartRangeTest, EveryBarOfAMultiBarRestTheRangeTouchesStandsAloneAndUndoRestoresTheRest)
{
    struct TCase
    {
        const char* pszName;
        long long tick;
        long long length;
        std::vector<std::pair<long long, int>> systems;
        long long start; // of the system returned
    };
    // Bars of 480 ticks: one bar, a rest of four (480-2400), five more.
    const std::vector<std::pair<long long, int>> whole
        = { { 0, 1 }, { 480, 4 }, { 2400, 1 }, { 2880, 1 }, { 3360, 1 }, { 3840, 1 }, { 4320, 1 } };
    // The five bars behind the rest; splitting the rest must not shift them.
    const std::vector<std::pair<long long, int>> after
        = { { 2400, 1 }, { 2880, 1 }, { 3360, 1 }, { 3840, 1 }, { 4320, 1 } };
    // Takes the head by value, so each case gets its own list with the unchanged bars appended.
    const auto with = [&](std::vector<std::pair<long long, int>> head) {
        head.insert(head.end(), after.begin(), after.end());
        return head;
    };
    // Tick 1080 lies in the bar 960-1440, so that bar is cut out, leaving a rest of one bar before
    // it and one of two behind. The end of a range is exclusive: 480 to 960 leaves the bar at 960
    // in the rest. An empty range still frees the bar that holds its tick. The system returned is
    // the one holding the start of the range, even where that lies before the rest.
    const TCase cases[] = {
        { "inside its second bar", 1080, 120, with({ { 0, 1 }, { 480, 1 }, { 960, 1 }, { 1440, 2 } }), 960 },
        { "its first bar, whole", 480, 480, with({ { 0, 1 }, { 480, 1 }, { 960, 3 } }), 480 },
        { "from the bar before into it", 0, 720, with({ { 0, 1 }, { 480, 1 }, { 960, 3 } }), 0 },
        { "three of its bars", 960, 1440,
            with({ { 0, 1 }, { 480, 1 }, { 960, 1 }, { 1440, 1 }, { 1920, 1 } }), 960 },
        { "its last bar", 1920, 240, with({ { 0, 1 }, { 480, 3 }, { 1920, 1 } }), 1920 },
        { "an empty range in it", 1440, 0, with({ { 0, 1 }, { 480, 2 }, { 1440, 1 }, { 1920, 1 } }), 1440 },
        { "after it", 2400, 480, whole, 2400 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Seven columns hold ten bars, as the second stands for four. The rest is set before Bind
        // so that the MIDI part is built with it.
        test::CScoreMidiFixture f(1, 7);
        f.Manager().GetSystem(1)->SetMultiRest(nullptr, 4);
        f.Bind();
        CMidiPart* pPart = f.midi.GetPart(0);
        ASSERT_EQ(RangeSystems(*pPart), whole);

        // The group joins all steps of the split, so a single Undo has to bring back the whole
        // rest.
        f.recording.BeginGroup(44152);
        const CMidiSystem* pStart = pPart->PrepareRange(&f.recording, c.tick, c.length);
        f.recording.EndGroup();
        ASSERT_NE(pStart, nullptr);
        EXPECT_EQ(pStart->GetStartTime(), c.start);
        EXPECT_EQ(RangeSystems(*pPart), c.systems);
        // Each system mirrors a bar column of as many bars.
        for (const CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
            ASSERT_NE(pSystem->GetScoreSystem(), nullptr);
            // A column that is no multi-bar rest may report a count below 1, yet it stands for one
            // bar.
            EXPECT_EQ(std::max(1, pSystem->GetScoreSystem()->GetMultiRestCount()), pSystem->GetBarCount());
        }
        // A range that touches no rest must record no step, so there is nothing to undo; the
        // systems were already compared above.
        if (f.stack.GetUndoCount() == 0)
            continue; // nothing to change
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(RangeSystems(*pPart), whole);
        EXPECT_EQ(f.Manager().GetSystemCount(), 7);
        ASSERT_TRUE(f.stack.Redo());
        EXPECT_EQ(RangeSystems(*pPart), c.systems);
        // The part is fetched again after the build, because the pointer taken before it may no
        // longer be valid.
        ASSERT_TRUE(BuildMidiFromScore(*f.pScore, f.midi));
        EXPECT_EQ(RangeSystems(*f.midi.GetPart(0)), c.systems) << "as a fresh build has them";
    }
}

TEST(MidiPartRangeTest, APartOfItsOwnReachesTheRangeUndoably)
{
    test::TMidiBench bench(2);
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    recording.BeginGroup(1);
    // The two bars end at 960. The range 1000-1500 starts in the bar at 960 and ends inside the
    // bar 1440-1920, so two bars are added.
    const CMidiSystem* pStart = bench.pPart->PrepareRange(&recording, 1000, 500);
    recording.EndGroup();
    ASSERT_NE(pStart, nullptr);
    EXPECT_EQ(pStart->GetStartTime(), 960);
    EXPECT_EQ(bench.pPart->GetEndTime(), 1920) << "through the bar holding the range's end";
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(bench.pPart->GetEndTime(), 960);
    // A negative start gives null instead of a system, here also without a transaction.
    EXPECT_EQ(bench.pPart->PrepareRange(nullptr, -1, 10), nullptr);
}

TEST(MidiPartRangeTest, AScoreBoundPartGrowsByBarColumnsOfTheScoreAndUndoTakesThemAway)
{
    test::CScoreMidiFixture f(1, 3);
    f.Bind();
    CMidiPart* pPart = f.midi.GetPart(0);
    ASSERT_EQ(pPart->GetEndTime(), 1440);

    f.recording.BeginGroup(44152);
    // Three bars end at 1440 and tick 2000 lies in the bar 1920-2400, so two columns are added,
    // not just the one that holds the tick.
    const CMidiSystem* pHolding = pPart->InsertSystemAt(&f.recording, 2000, false);
    f.recording.EndGroup();
    ASSERT_NE(pHolding, nullptr);
    EXPECT_EQ(pHolding->GetStartTime(), 1920);
    EXPECT_EQ(f.Manager().GetSystemCount(), 5);
    EXPECT_EQ(pPart->GetSystemCount(), 5);
    for (const CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        EXPECT_NE(pSystem->GetScoreSystem(), nullptr) << "system " << pSystem->GetIndex();
    // The staff's track has a measure in every new bar.
    EXPECT_NE(f.Track()->GetMeasureAt(2000, false), nullptr);

    // One undo removes both columns. The rebuild afterwards shows that the score itself is back to
    // three bars, and not only its MIDI side.
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Manager().GetSystemCount(), 3);
    EXPECT_EQ(pPart->GetEndTime(), 1440);
    ASSERT_TRUE(BuildMidiFromScore(*f.pScore, f.midi));
    EXPECT_EQ(f.midi.GetPart(0)->GetSystemCount(), 3);
}

TEST(MidiPartRangeTest, ANoteLengthenedPastTheEndAddsItsBarsAsStepsThatUndoTakesBack)
{
    test::TMidiBench bench(2);
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    CMidiNote* pNote = bench.AddNote(400, 60, 40);
    ASSERT_EQ(bench.pPart->GetEndTime(), 960);

    recording.BeginGroup(1);
    // From tick 400 a length of 1000 reaches 1400, across the bar lines at 480 and 960 and into a
    // third bar, which has to be added first. The length is read over the whole chain of tied
    // notes.
    pNote->SetTiedDuration(&recording, 1000);
    recording.EndGroup();
    EXPECT_EQ(pNote->GetTiedDuration(0), 1000);
    EXPECT_EQ(bench.pPart->GetEndTime(), 1440) << "through the bar the note ends in";

    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pNote->GetTiedDuration(0), 40);
    EXPECT_EQ(bench.pPart->GetEndTime(), 960) << "no bar is left behind";
    // Redo has to bring back the added bar along with the length.
    ASSERT_TRUE(stack.Redo());
    EXPECT_EQ(bench.pPart->GetEndTime(), 1440);
}

} // namespace
} // namespace qm
