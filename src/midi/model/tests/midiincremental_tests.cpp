// After many seeded random score edits (articulations and ornaments, note velocities, fermatas, slurs
// and hairpins made and deleted, new notes, meter changes and inserted bars), the MIDI data kept in
// step edit by edit equals MIDI data built afresh from the score, measure by measure, in both time
// bases.
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/staff.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiG4;
using test::kScoreMidiQuarter;

// Every system's meter and times, every event of every track measure: kind, both ticks, both
// durations, key and velocities.
std::vector<std::string> IncrementalSnapshot(const CMidi& midi)
{
    // Each fact becomes a line of text, so two states of the same document can be compared after
    // the objects of the first are gone.
    std::vector<std::string> lines;
    for (int nPart = 0; nPart < midi.GetPartCount(); ++nPart) {
        const CMidiPart* pPart = midi.GetPart(nPart);
        for (int nSystem = 0; nSystem < pPart->GetSystemCount(); ++nSystem) {
            const CMidiSystem* pSystem = pPart->GetSystem(nSystem);
            std::ostringstream line;
            // Start and length are both written, so a meter change that leaves later barlines in
            // the wrong place shows up even in bars without events.
            line << "system " << nSystem << " " << pSystem->GetNumerator() << "/" << pSystem->GetDenominator()
                 << " @" << pSystem->GetStartTime() << " +" << pSystem->GetLength();
            lines.push_back(line.str());
        }
        for (int nTrack = 0; nTrack < pPart->GetTrackCount(); ++nTrack) {
            int nBar = 0;
            for (CMidiMeasure* pMeasure = pPart->GetTrack(nTrack)->GetFirstMeasure(); pMeasure;
                 pMeasure = pMeasure->GetNext(), ++nBar) {
                std::vector<std::string> events;
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    std::ostringstream line;
                    // The track and bar lead each line because sorting takes it out of its place.
                    // The type name differs between compilers, which does no harm: both sides of a
                    // comparison come from the same program.
                    line << nTrack << ":" << nBar << " " << typeid(*pEvent).name() << " " << pEvent->GetTime()
                         << "/" << pEvent->GetTime2();
                    // Tests the kinds one after another; an event of another kind still has its
                    // type and both times in the line.
                    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                        line << " k" << pNote->GetKey() << " d" << pNote->GetDuration() << "/"
                             << pNote->GetDuration2() << " v" << pNote->GetVelocity() << "/"
                             << pNote->GetWrittenVelocity();
                    if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                        line << " bpm" << pTempo->GetBpm();
                    if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent))
                        line << " cc" << pControl->GetController() << "=" << pControl->GetValue();
                    events.push_back(line.str());
                }
                lines.insert(lines.end(), events.begin(), events.end());
            }
        }
    }
    // Sorting makes the order of events at one tick irrelevant and is what set_difference
    // requires. Equal lines are all kept, so an event present twice still differs from one present
    // once.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The MIDI data kept in step equals what a fresh build of the score makes (which replaces it).
void ExpectAsFreshBuild(CScoreMidiFixture& fixture)
{
    // Must be taken before the build below, which overwrites the same document.
    const std::vector<std::string> incremental = IncrementalSnapshot(fixture.midi);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(BuildMidiFromScore(*fixture.pScore, fixture.midi));
    fixture.midi.RenderAll();
    fixture.midi.FlushRendering(true);
    const std::vector<std::string> fresh = IncrementalSnapshot(fixture.midi);
    // What only one side has, so a difference reads as the events that differ.
    std::vector<std::string> onlyIncremental;
    std::vector<std::string> onlyFresh;
    // Counts repeated lines: if a line occurs twice here and once in the fresh build, it is
    // reported once.
    std::set_difference(incremental.begin(), incremental.end(), fresh.begin(), fresh.end(),
        std::back_inserter(onlyIncremental));
    std::set_difference(
        fresh.begin(), fresh.end(), incremental.begin(), incremental.end(), std::back_inserter(onlyFresh));
    // Compared with an empty vector rather than tested for emptiness, so a failure prints the
    // differing lines themselves.
    EXPECT_EQ(onlyIncremental, std::vector<std::string>());
    EXPECT_EQ(onlyFresh, std::vector<std::string>());
}

// Makes the seeded edits on a two-staff score and compares with a fresh build. With bLengthening,
// tenuto marks and slurs lengthen notes into the following bar too.
void CheckRandomEdits(unsigned nSeed, bool bLengthening, bool bStructure = false);

TEST(MidiIncrementalTest, RandomScoreEditsKeepTheMidiDataAsAFreshBuildMakesIt)
{
    // The seeds are fixed and std::mt19937 yields the same numbers everywhere, so a failing run
    // can be repeated from the seed and edit number in the trace.
    for (unsigned nSeed : { 70u, 1u, 2u, 3u, 4u, 5u, 6u, 7u }) {
        SCOPED_TRACE(nSeed);
        CheckRandomEdits(nSeed, false);
    }
}

TEST(MidiIncrementalTest, RandomEditsWithNotesLengthenedIntoTheNextBarKeepTheMidiDataAsAFreshBuildMakesIt)
{
    for (unsigned nSeed : { 70u, 1u, 2u, 3u, 4u, 5u, 6u, 7u }) {
        SCOPED_TRACE(nSeed);
        // The same seeds do not replay the edits of the test above: choosing between slur and
        // hairpin takes an extra draw here, which shifts the later ones.
        CheckRandomEdits(nSeed, true);
    }
}

TEST(MidiIncrementalTest, NewBarsMetersAndNotesReachTheMidiDataAsAFreshBuildMakesIt)
{
    struct TCase
    {
        const char* pName;
        std::function<void(CScoreMidiFixture&)> edit;
    };
    const auto meter = [](CScoreMidiFixture& f, int nBar, int nNumerator) {
        // A bar without a meter of its own first gets one inserted, so that the change begins at
        // nBar and leaves the bars before it alone.
        CSystem* pColumn = f.Manager().GetSystem(nBar);
        CTimeSignatureChunk* pMeter = pColumn->HasOwnTimeSignature()
            ? pColumn->GetTimeSignature()
            : CTimeSignatureChunk::Insert(&f.recording, pColumn, f.NewId());
        CTimeSignatureChunk::Change(pMeter, &f.recording, nNumerator, 4, true);
    };
    const TCase cases[] = {
        { "bar inserted in the middle",
            [](CScoreMidiFixture& f) { f.Manager().InsertSystemUndoable(&f.recording, 2, false); } },
        { "bar appended",
            [](CScoreMidiFixture& f) { f.Manager().InsertSystemUndoable(&f.recording, 4, false); } },
        { "meter changed from a bar on", [&](CScoreMidiFixture& f) { meter(f, 1, 3); } },
        { "meter changed back a bar later",
            [&](CScoreMidiFixture& f) {
                // Two changes in one edit group: bar 1 ends up in 3/4 between bars of 4/4.
                meter(f, 1, 3);
                meter(f, 2, 4);
            } },
        { "bars without a meter joining a new one before them",
            [](CScoreMidiFixture& f) {
                // Sets the meters directly instead of through the recorded edits. Bars 2 and 3
                // hold no meter until the propagation, which therefore has to come last, after bar
                // 1 has its 3/4.
                CSystemManager& manager = f.Manager();
                for (int nBar = 2; nBar < 4; ++nBar)
                    manager.GetSystem(nBar)->SetTimeSignature(nullptr);
                auto* pThreeFour = new CTimeSignatureChunk(f.NewId());
                pThreeFour->SetFraction(3, 4);
                manager.GetSystem(1)->SetTimeSignature(pThreeFour);
                manager.PropagateTimeSignatures();
            } },
        { "note in a new bar",
            [](CScoreMidiFixture& f) {
                // The measure is looked up after the insertion, so Measure(1) is the new bar. No
                // flush is asked for in between: bar and note reach the MIDI data together.
                f.Manager().InsertSystemUndoable(&f.recording, 1, false);
                f.Measure(1)->InsertNote(&f.recording, 67, 0.5, 128, 0);
            } },
        { "meter shortened under fermatas on the cut beat and the next bar's first",
            [&](CScoreMidiFixture& f) {
                // In 3/4 bar 1 keeps beats 0 to 2, so its beat 3 is the one cut off. The chunk
                // index serves as the beat because each bar was filled with four chords; the casts
                // and the ASSERT catch anything else.
                for (const auto& [nBar, nBeat] : { std::pair(1, 3), std::pair(2, 0) }) {
                    auto* pEvent
                        = dynamic_cast<CVerticalEventChunk*>(f.Measure(nBar)->GetChunks()[size_t(nBeat)]);
                    auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
                    // Leaves only this lambda: the test goes on to its comparisons after the
                    // failure has been recorded.
                    ASSERT_NE(pStem, nullptr);
                    // The length is set before the fermata is switched on: 130 for beat 3 and 40
                    // for beat 0, so the two can be told apart.
                    pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 40 + 30 * nBeat);
                    pStem->ChangeFermata(nullptr, 1);
                }
                // Brings the fermatas into the MIDI data first, so the meter change has to clear
                // up what they left there rather than meet them unrendered.
                f.midi.FlushRendering(true);
                meter(f, 1, 3);
            } },
        { "meter shortened in the last bar under a fermata on the cut beat",
            [&](CScoreMidiFixture& f) {
                // The last chord of the last bar: the cut beat here has no following bar to run
                // into.
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(f.Measure(3)->GetChunks().back());
                auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
                ASSERT_NE(pStem, nullptr);
                pStem->ChangeFermata(nullptr, 1);
                f.midi.FlushRendering(true);
                meter(f, 3, 3);
            } },
        { "note under a hairpin",
            [](CScoreMidiFixture& f) {
                // The hairpin spans bars 1 and 2 and is rendered before the note arrives, so the
                // new note has to pick up a hairpin that is already in effect.
                CHairpinChunkData::Create(&f.recording, f.Measure(1), 90, f.Measure(2), 9000,
                    CDynamicCommonChunkData::KIND_CRESCENDO)
                    ->RebuildSegments();
                f.midi.FlushRendering(true);
                f.Measure(1)->InsertNote(&f.recording, 74, 0.125, 64, 1);
            } },
    };
    // Each case gets a score of its own, so no edit carries over into the next case.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pName);
        CScoreMidiFixture fixture(1, 4);
        for (int nBar = 0; nBar < 4; ++nBar) {
            for (int nBeat = 0; nBeat < 4; ++nBeat)
                fixture.AddChord(
                    fixture.Measure(nBar), nBeat * kScoreMidiQuarter, 4, { kScoreMidiC4, kScoreMidiG4 });
        }
        fixture.pScore->RecalcMeasureTimes();
        fixture.Bind();
        // Everything is rendered before the edit; what the flush after it does is then the work of
        // keeping in step, not the first build.
        fixture.midi.FlushRendering(true);
        {
            // The inner braces end the edit group before the flush that follows.
            CEditGroup group(&fixture.recording, 1);
            c.edit(fixture);
        }
        fixture.midi.FlushRendering(true);
        // Read again after the edit, since the insertions turn 4 bars into 5. The ASSERT keeps the
        // loop below from asking for MIDI bars that do not exist.
        const int nBars = fixture.Manager().GetSystemCount();
        ASSERT_EQ(fixture.midi.GetPart(0)->GetSystemCount(), nBars);
        // Checks the links as well as the contents: a score bar tied to its neighbour's MIDI bar
        // could still give an equal snapshot. This has to precede the fresh build, which replaces
        // the data.
        for (int nBar = 0; nBar < nBars; ++nBar)
            EXPECT_EQ(fixture.Measure(nBar)->GetMidiMeasure(), fixture.Bar(nBar)) << nBar;
        ExpectAsFreshBuild(fixture);
    }
}

TEST(MidiIncrementalTest, RandomEditsWithNewNotesMetersAndBarsKeepTheMidiDataAsAFreshBuildMakesIt)
{
    // 58, 152 and 255 once showed render-order faults: a continuation left by a bar rendered after
    // its next, two hairpins over the same notes, a fermata past the end of the music.
    for (unsigned nSeed : { 70u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 58u, 152u, 255u }) {
        SCOPED_TRACE(nSeed);
        // With both flags on, new notes, meters and bars mix with notes lengthened over barlines.
        CheckRandomEdits(nSeed, true, true);
    }
}

TEST(MidiIncrementalTest, ANoteLengthenedIntoTheNextBarPlaysTheSameWhicheverBarsRenderAgain)
{
    // A tenuto lengthens the last note of bar 1 into bar 2, where the same key is struck again
    // (under an accent) and ends it. With bars 0 and 2 queued, bar 1 renders after bar 2 through
    // bar 0.
    CScoreMidiFixture fixture(1, 3);
    // Filled in playing order, so a stem's index is 4 * bar + beat: stems[7] is the last beat of
    // bar 1 and stems[8] the first of bar 2.
    std::vector<CStemChunk*> stems;
    for (int nBar = 0; nBar < 3; ++nBar) {
        for (int nBeat = 0; nBeat < 4; ++nBeat)
            stems.push_back(
                fixture.AddChord(fixture.Measure(nBar), nBeat * kScoreMidiQuarter, 4, { kScoreMidiC4 }));
    }
    fixture.pScore->RecalcMeasureTimes();
    fixture.Bind();
    TArticulations tenuto;
    tenuto.bytes[TArticulations::TENUTO] = 1;
    // The marks are set after Bind, so they reach the MIDI data as changes to it.
    stems[7]->SetArticulations(tenuto);
    TArticulations accent;
    accent.bytes[TArticulations::ACCENT] = 1;
    stems[8]->SetArticulations(accent);
    fixture.midi.FlushRendering(true);
    // The reference is the first rendering, not a fresh build: what is tested is that rendering
    // some bars again changes nothing.
    const std::vector<std::string> expected = IncrementalSnapshot(fixture.midi);
    for (const CMidiTrackEvent* pEvent : fixture.Bar(2)->GetEvents()) {
        const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent);
        // Bar 2 may well have its own struck note at time 0; a note there with a generator would
        // be the rest of bar 1's lengthened note carried over the barline.
        EXPECT_FALSE(pNote && pNote->GetGenerator() && pNote->GetTime() == 0)
            << "the key struck again at the barline ends the lengthened note";
    }
    // The sets cover the bar that lengthens, the bar that is reached into, and both with and
    // without bar 0. The document is not reset between them, so a leftover from one set also fails
    // the sets after it.
    const std::vector<std::vector<int>> queued = { { 2 }, { 0, 2 }, { 1 }, { 0, 1, 2 }, { 1, 2 } };
    for (const std::vector<int>& bars : queued) {
        SCOPED_TRACE(::testing::PrintToString(bars));
        for (int nBar : bars)
            fixture.Bar(nBar)->Invalidate(false);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(IncrementalSnapshot(fixture.midi), expected);
    }
}

TEST(MidiIncrementalTest, PedalLinesDrawnOrChangedAfterTheMidiIsBuiltSoundAsAFreshBuildMakesThem)
{
    // A grand staff: the lower staff hears the upper staff's pedalling through visitors.
    CScoreMidiFixture fixture(2, 6);
    fixture.Staff(0)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_START);
    fixture.Staff(1)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
    fixture.Bind();
    fixture.midi.FlushRendering(true);
    // Filled in by the first step and used by the later ones through the lambdas' references, so
    // the steps work only in the order listed.
    CLongPedalChunkData* pLine = nullptr;
    // Carries out each change the same way: recorded in a group of its own, then the long chunks
    // brought up to date, and the flush last so that it renders the updated line.
    const auto edit = [&](const std::function<void()>& change) {
        fixture.recording.BeginGroup(44132);
        change();
        fixture.recording.EndGroup();
        // As the score view does after an edit.
        fixture.Staff(0)->UpdateLongChunks();
        fixture.midi.FlushRendering(true);
    };
    const struct
    {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        { "a new line",
            [&] {
                pLine = CLongPedalChunkData::Create(
                    &fixture.recording, 8, fixture.Measure(1), 0, fixture.Measure(2), 16384);
                ASSERT_NE(pLine, nullptr);
            } },
        // The old last step becomes a change.
        { "a step after the last",
            [&] {
                ASSERT_NE(CLongPedalStepChunk::Insert(&fixture.recording, fixture.Measure(4), 8192, pLine),
                    nullptr);
            } },
        // The old first step becomes a change.
        { "a step before the first",
            [&] {
                ASSERT_NE(
                    CLongPedalStepChunk::Insert(&fixture.recording, fixture.Measure(0), 100, pLine), nullptr);
            } },
        // The old last step becomes a change, the moved one the last.
        { "an inner step moved past the last in the MIDI view",
            [&] {
                // The line's steps are by now in bars 0, 1, 2 and 4, so index 2 is the one in bar
                // 2. Moved to bar 5 it passes the step in bar 4, leaving 0, 1, 4 and 5.
                CLongPedalStepChunk* pInner = pLine->GetSteps()[2];
                ASSERT_EQ(pInner->GetMeasure(), fixture.Measure(2));
                // The target is given as a MIDI bar; the check after it makes sure the step's
                // score measure followed.
                pInner->MoveToTime(&fixture.recording, fixture.Bar(5), 0);
                ASSERT_EQ(pInner->GetMeasure(), fixture.Measure(5));
            } },
        // The next step becomes the first.
        { "the first step deleted",
            [&] { EXPECT_TRUE(pLine->GetSteps().front()->DeleteStep(&fixture.recording)); } },
        { "undone", [&] { fixture.stack.Undo(); } },
        { "redone", [&] { fixture.stack.Redo(); } },
    };
    // Compares after every step rather than at the end, so a failure names the change that caused
    // it.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        edit(step.change);
        // The fresh build compared with replaces the data kept in step: keep editing that one.
        ExpectAsFreshBuild(fixture);
    }
}

TEST(MidiIncrementalTest, AControllerMovedIntoAnotherBarInTheMidiViewStaysItsChunksEvent)
{
    CScoreMidiFixture fixture(1, 4);
    fixture.Bind();
    fixture.midi.FlushRendering(true);
    TMidiChunkData data;
    data.tag = CControlEvChunk::TAG;
    // One quarter into the bar; the move below goes to another bar and another beat, so both have
    // to be carried over.
    data.time = DWORD(kScoreMidiQuarter);
    data.nVoice = 0;
    data.param1 = 7;
    data.param2 = 100;
    CControlEvChunk* pChunk = nullptr;
    // Each change is a recorded group followed by a flush, so the checks between the edits see
    // rendered data.
    const auto edit = [&](const std::function<void()>& change) {
        fixture.recording.BeginGroup(44181);
        change();
        fixture.recording.EndGroup();
        fixture.midi.FlushRendering(true);
    };
    edit([&] {
        pChunk = dynamic_cast<CControlEvChunk*>(
            CMidiChunk::Insert(&fixture.recording, fixture.Measure(0), fixture.NewId(), data));
    });
    // Placed outside the lambda so that a failure ends the test; inside, it would leave just the
    // lambda and the next edit would use a null pointer.
    ASSERT_NE(pChunk, nullptr);
    edit([&] { pChunk->MoveToTime(&fixture.recording, fixture.Bar(2), 2 * kScoreMidiQuarter); });
    ASSERT_EQ(pChunk->GetMeasure(), fixture.Measure(2));
    // Exactly one event: a second would mean that the move had made a copy. It also guards the
    // index 0 used below.
    ASSERT_EQ(pChunk->GetControlEvents().size(), 1u);
    EXPECT_EQ(pChunk->GetControlEvents()[0]->GetMeasure(), fixture.Bar(2));
    // Its later changes reach the event it plays.
    edit([&] { pChunk->SetValue(&fixture.recording, 30); });
    // Fails if the move had left the chunk holding an event other than the one that now plays.
    EXPECT_EQ(pChunk->GetControlEvents()[0]->GetValue(), 30);
    // Counts through all four bars, so a controller left behind in bar 0 would be found as well as
    // the one in bar 2.
    const auto controllers = [&] {
        int nCount = 0;
        for (int nBar = 0; nBar < 4; ++nBar) {
            for (const CMidiTrackEvent* pEvent : fixture.Bar(nBar)->GetEvents())
                nCount += dynamic_cast<const CMidiControlEvent*>(pEvent) != nullptr;
        }
        return nCount;
    };
    EXPECT_EQ(controllers(), 1);
    // Deleting the chunk silences it.
    edit([&] { EXPECT_TRUE(pChunk->Delete(&fixture.recording)); });
    EXPECT_EQ(controllers(), 0);
    // Comes last, as the build replaces the events the checks above look at.
    ExpectAsFreshBuild(fixture);
}

void CheckRandomEdits(unsigned nSeed, bool bLengthening, bool bStructure)
{
    CScoreMidiFixture fixture(2, 8);
    CSystemManager& manager = fixture.Manager();
    // Holds the 64 original chords, 2 staves * 8 bars * 4 beats. Notes inserted later are not
    // added, so mark, velocity and fermata edits go to these.
    std::vector<CStemChunk*> stems;
    // Rotated by bar plus beat, so neighbouring chords differ and a chord comes back after three
    // beats; the second head is raised by 7.
    const int positions[] = { kScoreMidiC4, kScoreMidiE4, kScoreMidiG4 };
    for (int nStaff = 0; nStaff < 2; ++nStaff) {
        for (int nBar = 0; nBar < 8; ++nBar) {
            for (int nBeat = 0; nBeat < 4; ++nBeat)
                stems.push_back(fixture.AddChord(fixture.Measure(nBar, nStaff), nBeat * kScoreMidiQuarter, 4,
                    { positions[(nBar + nBeat) % 3], positions[(nBar + nBeat + 1) % 3] + 7 }));
        }
    }
    fixture.pScore->RecalcMeasureTimes();
    fixture.Bind();
    fixture.midi.FlushRendering(true);

    std::mt19937 random(nSeed);
    // One draw per statement: compilers evaluate a call's arguments in different orders, and the
    // edits must be the same in every build.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Without lengthening, staccato stands in for tenuto, so the table keeps its eight entries and
    // pick(8) stays in range.
    const int marks[] = { TArticulations::STACCATO, TArticulations::ACCENT, TArticulations::SOFT_ACCENT,
        bLengthening ? TArticulations::TENUTO : TArticulations::STACCATO, TArticulations::MORDENT,
        TArticulations::TURN, TArticulations::TREMOLO, TArticulations::SFORZATO };
    // The horizontal position of a beat's chord (see AddChord).
    auto beatPosition = [](int nBeat) { return nBeat * kScoreMidiQuarter / 16 + 100; };
    // Spanners that can still be deleted. The pointers are not owned here, so an entry must be
    // removed when its spanner is deleted.
    std::vector<CLongChunkData*> spanners;
    for (int nEdit = 0; nEdit < 200; ++nEdit) {
        SCOPED_TRACE(nEdit);
        // Drawn for each edit, even for the kinds that use no stem.
        CStemChunk* pStem = stems[size_t(pick(int(stems.size())))];
        // Read anew for each edit because inserted bars change it.
        const int nBars = manager.GetSystemCount();
        // The last three kinds, which change notes, meters and bars, are drawn only with
        // bStructure. Kinds 3 and 4 share one body, so spanners are made about twice as often as
        // one is picked for deletion.
        switch (pick(bStructure ? 10 : 7)) {
        case 0: {
            TArticulations a;
            const auto nByte = std::int8_t(1 + pick(2));
            a.bytes[std::size_t(marks[pick(8)])] = nByte;
            // The second mark may hit the same slot as the first and then overwrites its value
            // with 1. The stem's present marks are not read: the set starts anew each time.
            if (pick(2))
                a.bytes[std::size_t(marks[pick(8)])] = 1;
            pStem->SetArticulations(a);
            break;
        }
        case 1:
            pStem->GetNotes()[size_t(pick(int(pStem->GetNotes().size())))]->SetPlayingVelocity(
                20 + pick(100));
            break;
        case 2:
            // A new length goes to a stem without a fermata, as the properties dialog sets it.
            pStem->ChangeFermata(nullptr, 0);
            // Lengths run from 20 to 99. The draw after it leaves about half of the stems with no
            // fermata, so taking one away is exercised too.
            pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 20 + pick(80));
            pStem->ChangeFermata(nullptr, pick(2));
            break;
        case 3:
        case 4: {
            const int nStaff = pick(2);
            const int nFirstBar = pick(nBars);
            // Spans one to three bars, cut off at the last: in 8 bars, a start in bar 7 with a
            // draw of 2 gives 7, not 9.
            const int nLastBar = std::min(nBars - 1, nFirstBar + pick(3));
            // The start lies just left of its chord and the end just right, so both chords are
            // covered. Within one bar the end may still fall before the start, as with beats 3 and
            // 0.
            const int nStart = beatPosition(pick(4)) - 10;
            const int nEnd = beatPosition(pick(4)) + 10;
            // The draw is skipped when bLengthening is false, so hairpins are then the only
            // spanners.
            const bool bSlur = bLengthening && pick(2);
            CEditGroup group(&fixture.recording, 1);
            CLongChunkData* pData = nullptr;
            if (bSlur) {
                CSlurChunkData* pSlur = CSlurChunkData::Create(&fixture.recording,
                    fixture.Measure(nFirstBar, nStaff), nStart, fixture.Measure(nLastBar, nStaff), nEnd);
                if (pSlur) {
                    pSlur->RebuildSegments();
                    const int nExtend = 10 + pick(60);
                    pSlur->SetExtendDuration(nExtend, pick(3) != 0);
                }
                pData = pSlur;
            } else {
                CHairpinChunkData* pHairpin = CHairpinChunkData::Create(&fixture.recording,
                    fixture.Measure(nFirstBar, nStaff), nStart, fixture.Measure(nLastBar, nStaff), nEnd,
                    pick(2) ? CDynamicCommonChunkData::KIND_CRESCENDO
                            : CDynamicCommonChunkData::KIND_DECRESCENDO);
                if (pHairpin)
                    pHairpin->RebuildSegments();
                pData = pHairpin;
            }
            // Create may return null; such an edit adds nothing to the list.
            if (pData)
                spanners.push_back(pData);
            break;
        }
        case 5:
            // With no spanner left the edit does nothing, and no index is drawn, since a draw from
            // zero items would divide by zero.
            if (!spanners.empty()) {
                const size_t nIndex = size_t(pick(int(spanners.size())));
                CEditGroup group(&fixture.recording, 1);
                EXPECT_TRUE(spanners[nIndex]->Delete(&fixture.recording, 0));
                // Dropped at once, so that no later draw deletes the same spanner again.
                spanners.erase(spanners.begin() + std::ptrdiff_t(nIndex));
            }
            break;
        case 6:
            // One draw per head, so the notes of a chord get different velocities, from 20 to 119
            // and so within MIDI's limit of 127.
            for (CNoteChunk* pHead : pStem->GetNotes())
                pHead->SetPlayingVelocity(20 + pick(100));
            break;
        case 7: {
            // An eighth in the second voice, also under hairpins and in inserted bars.
            CEditGroup group(&fixture.recording, 1);
            const int nBar = pick(nBars);
            const int nStaff = pick(2);
            const int nPitch = 55 + pick(20);
            // Starts on an eighth of the bar, from 0 to 7/8; the division by 8.0 keeps the
            // fraction.
            const double dFraction = pick(8) / 8.0;
            fixture.Measure(nBar, nStaff)->InsertNote(&fixture.recording, nPitch, dFraction, 64, 1);
            break;
        }
        case 8: {
            CSystem* pColumn = manager.GetSystem(pick(nBars));
            CEditGroup group(&fixture.recording, 1);
            CTimeSignatureChunk* pMeter = pColumn->HasOwnTimeSignature()
                ? pColumn->GetTimeSignature()
                : CTimeSignatureChunk::Insert(&fixture.recording, pColumn, fixture.NewId());
            // The numerator runs from 2 to 5, so bars both shrink below the four beats they were
            // filled with and grow beyond them.
            CTimeSignatureChunk::Change(pMeter, &fixture.recording, 2 + pick(4), 4, true);
            break;
        }
        case 9:
            // Keeps the score at 12 bars or fewer, which allows four insertions on top of the
            // first 8. The draw includes nBars itself, which appends a bar at the end.
            if (nBars < 12) {
                CEditGroup group(&fixture.recording, 1);
                manager.InsertSystemUndoable(&fixture.recording, pick(nBars + 1), false);
            }
            break;
        }
        // Flushes after each edit, so the next one meets rendered data and leftovers can build up
        // as they would in long editing.
        fixture.midi.FlushRendering(true);
    }
    // Compared once, after the last edit: the comparison puts freshly built data in place of the
    // data kept in step, which would wipe out anything that had gone astray.
    ExpectAsFreshBuild(fixture);
}

} // namespace
} // namespace qm
