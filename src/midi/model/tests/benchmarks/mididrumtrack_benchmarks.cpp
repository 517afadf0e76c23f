// Timing of filling the automatic drum track of a 2,000-bar score with "Sweet 16 Cha-cha", as a
// score's MIDI data does whenever its drum track is handed out.
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/drumtrack.h"
#include "score/model/score.h"
#include "score/model/system.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RenderDrumTrack2000Bars(benchmark::State& state)
{
    qm::test::CScoreMidiFixture f(1, 2000);
    qm::CDrumTrack track;
    track.Insert("Sweet 16 Cha-cha", 0);
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    f.Bind();
    qm::CMidiPart* pPart = f.midi.GetPart(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(pPart->GetDrumTrack());
    state.counters["notes in bar 15"]
        = double(qm::test::CScoreMidiFixture::Played(pPart->GetAutoDrumTrack()->GetMeasure(15)).size());
}
BENCHMARK(BM_RenderDrumTrack2000Bars)->Unit(benchmark::kMillisecond);

// The first bar's meter handed to the MIDI data again, which sets every later bar anew: without a
// drum track (argument 0, the reference) and with one (1), which must not be laid out once per bar.
void BM_PushFirstMeter2000Bars(benchmark::State& state)
{
    qm::test::CScoreMidiFixture f(1, 2000);
    if (state.range(0) == 1) {
        qm::CDrumTrack track;
        track.Insert("Sweet 16 Cha-cha", 0);
        f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    }
    f.Bind();
    qm::CSystem* pFirst = f.Manager().GetSystem(0);
    for (auto _ : state)
        pFirst->PushMeterToMidi();
}
BENCHMARK(BM_PushFirstMeter2000Bars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
