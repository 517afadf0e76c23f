// After many seeded random score edits (articulations and ornaments, note velocities, fermatas, slurs
// and hairpins made and deleted), the MIDI data kept in step edit by edit equals MIDI data built afresh
// from the score, measure by measure, in both time bases.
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

// Makes the seeded edits on a two-staff score and compares with a fresh build. With bLengthening,
// tenuto marks and slurs lengthen notes into the following bar too.
void CheckRandomEdits(unsigned nSeed, bool bLengthening);

TEST(MidiIncrementalTest, RandomScoreEditsKeepTheMidiDataAsAFreshBuildMakesIt)
{
    for (unsigned nSeed : { 70u, 1u, 2u, 3u, 4u, 5u, 6u, 7u }) {
        SCOPED_TRACE(nSeed);
        CheckRandomEdits(nSeed, false);
    }
}

TEST(MidiIncrementalTest, RandomEditsWithNotesLengthenedIntoTheNextBarKeepTheMidiDataAsAFreshBuildMakesIt)
{
    for (unsigned nSeed : { 70u, 1u, 2u, 3u, 4u, 5u, 6u, 7u }) {
        SCOPED_TRACE(nSeed);
        CheckRandomEdits(nSeed, true);
    }
}

void CheckRandomEdits(unsigned nSeed, bool bLengthening)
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
        bLengthening ? TArticulations::TENUTO : TArticulations::STACCATO, TArticulations::MORDENT,
        TArticulations::TURN, TArticulations::TREMOLO, TArticulations::SFORZATO };
    // The horizontal position of a beat's chord (see AddChord).
    auto beatPosition = [](int nBeat) { return nBeat * kScoreMidiQuarter / 16 + 100; };
    std::vector<CLongChunkData*> spanners;
    for (int nEdit = 0; nEdit < 200; ++nEdit) {
        SCOPED_TRACE(nEdit);
        CStemChunk* pStem = stems[size_t(pick(int(stems.size())))];
        switch (pick(7)) {
        case 0: {
            TArticulations a;
            a.bytes[std::size_t(marks[pick(8)])] = std::int8_t(1 + pick(2));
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
            pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 20 + pick(80));
            pStem->ChangeFermata(nullptr, pick(2));
            break;
        case 3:
        case 4: {
            const int nStaff = pick(2);
            const int nFirstBar = pick(8);
            const int nLastBar = std::min(7, nFirstBar + pick(3));
            const int nStart = beatPosition(pick(4)) - 10;
            const int nEnd = beatPosition(pick(4)) + 10;
            const bool bSlur = bLengthening && pick(2);
            CEditGroup group(&fixture.recording, 1);
            CLongChunkData* pData = nullptr;
            if (bSlur) {
                CSlurChunkData* pSlur = CSlurChunkData::Create(&fixture.recording,
                    fixture.Measure(nFirstBar, nStaff), nStart, fixture.Measure(nLastBar, nStaff), nEnd);
                if (pSlur) {
                    pSlur->RebuildSegments();
                    pSlur->SetExtendDuration(10 + pick(60), pick(3) != 0);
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
            if (pData)
                spanners.push_back(pData);
            break;
        }
        case 5:
            if (!spanners.empty()) {
                const size_t nIndex = size_t(pick(int(spanners.size())));
                CEditGroup group(&fixture.recording, 1);
                EXPECT_TRUE(spanners[nIndex]->Delete(&fixture.recording, 0));
                spanners.erase(spanners.begin() + std::ptrdiff_t(nIndex));
            }
            break;
        case 6:
            for (CNoteChunk* pHead : pStem->GetNotes())
                pHead->SetPlayingVelocity(20 + pick(100));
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
