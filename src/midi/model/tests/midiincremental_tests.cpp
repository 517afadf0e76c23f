// After many seeded random score edits (articulations and ornaments, note velocities, slurs), the MIDI
// data kept in step edit by edit equals MIDI data built afresh from the score, measure by measure,
// in both time bases.
#include "editing/edittransaction.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/slurchunk.h"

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

TEST(MidiIncrementalTest, RandomScoreEditsKeepTheMidiDataAsAFreshBuildMakesIt)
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

    std::mt19937 random(70);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const int marks[] = { TArticulations::STACCATO, TArticulations::ACCENT, TArticulations::SOFT_ACCENT,
        TArticulations::TENUTO, TArticulations::MORDENT, TArticulations::TURN, TArticulations::TREMOLO,
        TArticulations::SFORZATO };
    for (int nEdit = 0; nEdit < 200; ++nEdit) {
        SCOPED_TRACE(nEdit);
        CStemChunk* pStem = stems[size_t(pick(int(stems.size())))];
        switch (pick(5)) {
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
        case 3: {
            const int nStaff = pick(2);
            const int nFirst = pick(8);
            CEditGroup group(&fixture.recording, 1);
            if (CSlurChunkData* pSlur
                = CSlurChunkData::Create(&fixture.recording, fixture.Measure(nFirst, nStaff), pick(8000),
                    fixture.Measure(std::min(7, nFirst + pick(2)), nStaff), 8000 + pick(8000)))
                pSlur->RebuildSegments();
            break;
        }
        case 4: {
            const int nStaff = pick(2);
            const int nFirst = pick(8);
            CEditGroup group(&fixture.recording, 1);
            if (CHairpinChunkData* pHairpin
                = CHairpinChunkData::Create(&fixture.recording, fixture.Measure(nFirst, nStaff), pick(8000),
                    fixture.Measure(std::min(7, nFirst + pick(2)), nStaff), 8000 + pick(8000),
                    pick(2) ? CDynamicCommonChunkData::KIND_CRESCENDO
                            : CDynamicCommonChunkData::KIND_DECRESCENDO))
                pHairpin->RebuildSegments();
            break;
        }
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
