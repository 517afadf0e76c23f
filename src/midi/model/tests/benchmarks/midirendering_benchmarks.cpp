// Timing of building a score's MIDI data and its first rendering (staves × bars of four quarter
// chords, about a third of them with a staccato, an accent or a mordent), and of one articulation
// or structure edit until the MIDI side is current.
#include "midi/model/midiscoretranscription.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/symbols/timesignaturechunk.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using qm::test::CScoreMidiFixture;
using qm::test::kScoreMidiC4;
using qm::test::kScoreMidiE4;
using qm::test::kScoreMidiQuarter;

// The process's peak resident memory in MB (VmHWM).
double RenderingPeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

qm::TArticulations RenderingMarks(int nIndex)
{
    qm::TArticulations a;
    const int nByte = nIndex % 3 == 0 ? qm::TArticulations::STACCATO
        : nIndex % 3 == 1             ? qm::TArticulations::ACCENT
                                      : qm::TArticulations::MORDENT;
    a.bytes[std::size_t(nByte)] = 1;
    return a;
}

std::unique_ptr<CScoreMidiFixture> RenderingScore(
    int nStaves, int nBars, std::vector<qm::CStemChunk*>& marked)
{
    auto pFixture = std::make_unique<CScoreMidiFixture>(nStaves, nBars);
    int nIndex = 0;
    for (int nStaff = 0; nStaff < nStaves; ++nStaff) {
        for (int nBar = 0; nBar < nBars; ++nBar) {
            for (int nBeat = 0; nBeat < 4; ++nBeat, ++nIndex) {
                qm::CStemChunk* pStem = pFixture->AddChord(pFixture->Measure(nBar, nStaff),
                    nBeat * kScoreMidiQuarter, 4, { kScoreMidiC4, kScoreMidiE4 });
                if (pStem && nIndex % 10 < 3)
                    marked.push_back(pStem);
            }
        }
    }
    pFixture->pScore->RecalcMeasureTimes();
    return pFixture;
}

void BM_BuildAndFirstRender(benchmark::State& state)
{
    const int nStaves = int(state.range(0));
    const int nBars = int(state.range(1));
    double notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<qm::CStemChunk*> marked;
        std::unique_ptr<CScoreMidiFixture> pFixture = RenderingScore(nStaves, nBars, marked);
        state.ResumeTiming();
        pFixture->Bind();
        for (size_t i = 0; i < marked.size(); ++i)
            marked[i]->SetArticulations(RenderingMarks(int(i)));
        pFixture->midi.FlushRendering(true);
        state.PauseTiming();
        notes = 0;
        for (int nStaff = 0; nStaff < nStaves; ++nStaff) {
            for (int nBar = 0; nBar < nBars; ++nBar)
                notes += double(CScoreMidiFixture::Played(pFixture->Bar(nBar, nStaff)).size());
        }
        pFixture.reset();
        state.ResumeTiming();
    }
    state.counters["measures"] = double(nStaves) * nBars;
    // Two heads a chord; each mordent adds two notes to each.
    state.counters["played notes"] = notes;
    state.counters["per measure us"] = benchmark::Counter(double(nStaves) * nBars * state.iterations() / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak MB"] = RenderingPeakMegabytes();
}
BENCHMARK(BM_BuildAndFirstRender)
    ->Args({ 10, 200 })
    ->Args({ 30, 500 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_OneArticulationEdit(benchmark::State& state)
{
    std::vector<qm::CStemChunk*> marked;
    std::unique_ptr<CScoreMidiFixture> pFixture = RenderingScore(10, 200, marked);
    pFixture->Bind();
    pFixture->midi.FlushRendering(true);
    qm::CStemChunk* pStem = marked[marked.size() / 2];
    int nIndex = 0;
    for (auto _ : state) {
        pStem->SetArticulations(RenderingMarks(nIndex++));
        pFixture->midi.FlushRendering(true);
    }
}
BENCHMARK(BM_OneArticulationEdit)->Unit(benchmark::kMicrosecond);

// A meter change in the middle bar (3/4 and back), which re-times every later bar of that meter, or
// a note added to a chord there, until the MIDI side is current.
void BM_OneStructureEdit(benchmark::State& state)
{
    std::vector<qm::CStemChunk*> marked;
    std::unique_ptr<CScoreMidiFixture> pFixture = RenderingScore(10, 200, marked);
    pFixture->Bind();
    pFixture->midi.FlushRendering(true);
    qm::CSystem* pColumn = pFixture->Manager().GetSystem(100);
    qm::CTimeSignatureChunk* pMeter = qm::CTimeSignatureChunk::Insert(nullptr, pColumn, pFixture->NewId());
    pFixture->midi.FlushRendering(true);
    auto* pEvent = dynamic_cast<qm::CVerticalEventChunk*>(pFixture->Measure(100, 5)->GetChunks().front());
    auto* pStem = pEvent ? dynamic_cast<qm::CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
    int nIndex = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            qm::CTimeSignatureChunk::Change(pMeter, nullptr, nIndex++ % 2 ? 4 : 3, 4, true);
        } else if (pStem) {
            pStem->CreateNote(pFixture->NewId())->SetParam(qm::CNoteChunk::PARAM_CODE, kScoreMidiE4 + 2);
        }
        pFixture->midi.FlushRendering(true);
    }
}
BENCHMARK(BM_OneStructureEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(20);

// A note of a staff-linked track moved by an eighth on the MIDI side and its measure written back
// into the score as one recorded step (one staff of 500 bars), with argument 1 also the score
// broken into lines and pages again as the MIDI views do; the step is undone untimed.
void BM_RetranscribeMovedNote(benchmark::State& state)
{
    std::vector<qm::CStemChunk*> marked;
    std::unique_ptr<CScoreMidiFixture> pFixture = RenderingScore(1, 500, marked);
    pFixture->Bind();
    pFixture->midi.FlushRendering(true);
    for (auto _ : state) {
        qm::CMidiMeasure* pMeasure = pFixture->Bar(250);
        qm::CMidiNote* pNote = nullptr;
        for (qm::CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* p = dynamic_cast<qm::CMidiNote*>(pEvent);
            if (p && p->GetTime() == 240 && !pNote)
                pNote = p;
        }
        if (!pNote) {
            state.SkipWithError("no note at tick 240 of bar 251");
            break;
        }
        pFixture->recording.BeginGroup(44154);
        pNote->SetTimeAndTiedDuration(nullptr, pNote->GetAbsTime() + 60, 120);
        qm::RetranscribeMeasures({ pMeasure }, &pFixture->recording);
        if (state.range(0))
            pFixture->midi.ReformatScore();
        pFixture->recording.EndGroup();
        state.PauseTiming();
        pFixture->stack.Undo();
        pFixture->midi.FlushRendering(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RetranscribeMovedNote)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
