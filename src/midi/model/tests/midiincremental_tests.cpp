// After many seeded random score edits (articulations and ornaments, note velocities), the MIDI
// data kept in step edit by edit equals MIDI data built afresh from the score, measure by measure,
// in both time bases.
#include "midi/model/midimetaevents.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Every event of every track measure: kind, both ticks, both durations, key and velocities.
std::vector<std::string> IncrementalSnapshot(const CMidi& midi)
{
    std::vector<std::string> lines;
    for (int nPart = 0; nPart < midi.GetPartCount(); ++nPart) {
        const CMidiPart* pPart = midi.GetPart(nPart);
        for (int nTrack = 0; nTrack < pPart->GetTrackCount(); ++nTrack) {
            int nBar = 0;
            for (CMidiMeasure* pMeasure = pPart->GetTrack(nTrack)->GetFirstMeasure(); pMeasure;
                 pMeasure = pMeasure->GetNext(), ++nBar) {
                std::vector<std::string> events;
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    std::ostringstream line;
                    line << nTrack << ":" << nBar << " " << typeid(*pEvent).name() << " " << pEvent->GetTime()
                         << "/" << pEvent->GetTime2();
                    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                        line << " k" << pNote->GetKey() << " d" << pNote->GetDuration() << "/"
                             << pNote->GetDuration2() << " v" << pNote->GetVelocity() << "/"
                             << pNote->GetWrittenVelocity();
                    if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                        line << " bpm" << pTempo->GetBpm();
                    events.push_back(line.str());
                }
                lines.insert(lines.end(), events.begin(), events.end());
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Makes the seeded edits on a two-staff score and compares with a fresh build.
void CheckRandomEdits(unsigned nSeed);

TEST(MidiIncrementalTest, RandomScoreEditsKeepTheMidiDataAsAFreshBuildMakesIt)
{
    for (unsigned nSeed : { 70u, 1u, 2u, 3u, 4u, 5u, 6u, 7u }) {
        SCOPED_TRACE(nSeed);
        CheckRandomEdits(nSeed);
    }
}

void CheckRandomEdits(unsigned nSeed)
{
    CScoreMidiFixture fixture(2, 8);
    std::vector<CStemChunk*> stems;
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
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const int marks[] = { TArticulations::STACCATO, TArticulations::ACCENT, TArticulations::SOFT_ACCENT,
        TArticulations::TENUTO, TArticulations::MORDENT, TArticulations::TURN, TArticulations::TREMOLO,
        TArticulations::SFORZATO };
    for (int nEdit = 0; nEdit < 200; ++nEdit) {
        SCOPED_TRACE(nEdit);
        CStemChunk* pStem = stems[size_t(pick(int(stems.size())))];
        switch (pick(3)) {
        case 0: {
            TArticulations a;
            a.bytes[std::size_t(marks[pick(8)])] = std::int8_t(1 + pick(2));
            if (pick(2))
                a.bytes[std::size_t(marks[pick(8)])] = 1;
            pStem->SetArticulations(a);
            break;
        }
        case 1:
        case 2:
            pStem->GetNotes()[size_t(pick(int(pStem->GetNotes().size())))]->SetPlayingVelocity(
                20 + pick(100));
            break;
        }
        fixture.midi.FlushRendering(true);
    }
    const std::vector<std::string> incremental = IncrementalSnapshot(fixture.midi);
    ASSERT_TRUE(BuildMidiFromScore(*fixture.pScore, fixture.midi));
    fixture.midi.RenderAll();
    fixture.midi.FlushRendering(true);
    const std::vector<std::string> fresh = IncrementalSnapshot(fixture.midi);
    // What only one side has, so a difference reads as the events that differ.
    std::vector<std::string> onlyIncremental;
    std::vector<std::string> onlyFresh;
    std::set_difference(incremental.begin(), incremental.end(), fresh.begin(), fresh.end(),
        std::back_inserter(onlyIncremental));
    std::set_difference(
        fresh.begin(), fresh.end(), incremental.begin(), incremental.end(), std::back_inserter(onlyFresh));
    EXPECT_EQ(onlyIncremental, std::vector<std::string>());
    EXPECT_EQ(onlyFresh, std::vector<std::string>());
}

} // namespace
} // namespace qm
