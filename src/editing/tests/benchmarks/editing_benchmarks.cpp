// Timings of undo and redo of one large edit: a group of 10,000 chunk moves (ten chunks in each
// of the 1,000 measures of a score of ten staves and 100 bars), every atom finding its chunk again
// by its path of ids.
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/undostack.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

namespace {

// 10 staves * 100 bars * 10 chunks give the 10,000 moves in the benchmark names; a change here
// makes those names wrong.
constexpr int kEditingStaves = 10;
constexpr int kEditingBars = 100;
constexpr int kEditingChunksPerMeasure = 10;

struct CEditingBench
{
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    qm::CUndoStack stack { &document };
    qm::CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    // Counts the moves that Execute accepted, reported as a counter: anything below 10,000 shows
    // that the timed group is smaller than its name says.
    int nMoves = 0;

    CEditingBench()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        pScore = qm::test::MakeLargeScore(document, kEditingStaves, kEditingBars);
        document.SetScore(pScore.get());
        std::vector<qm::CMeasureChunk*> chunks;
        qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        for (qm::CSystem* pSystem : manager.GetSystems()) {
            for (int r = 0; r < pSystem->GetMeasureCount(); ++r) {
                for (int i = 0; i < kEditingChunksPerMeasure; ++i) {
                    // Ten chunks at 1000, 2000 and so on to 10000. They are added directly, so the
                    // undo history holds the moves alone.
                    auto* pChunk = new qm::test::CPlainMeasureChunk(
                        qm::MakeZAVTag("meta"), transaction.NewObjectId(), 1000 * (i + 1));
                    pSystem->GetMeasure(r)->AddChunk(pChunk);
                    chunks.push_back(pChunk);
                }
            }
        }
        // All moves go into one group, so a single Undo or Redo runs the whole edit. Each chunk is
        // moved once, from 1000 to 1500 for example, so no move can merge into another.
        transaction.BeginGroup(44093);
        for (qm::CMeasureChunk* pChunk : chunks)
            nMoves += transaction.Execute(
                          std::make_unique<qm::COpMeasureChunkMove>(pChunk, pChunk->GetPosition() + 500))
                ? 1
                : 0;
        transaction.EndGroup();
    }
};

// Both benchmarks share this score, and each iteration must end with the group done, as the
// constructor leaves it.
CEditingBench& EditingBench()
{
    static CEditingBench bench;
    return bench;
}

void BM_UndoGroupOf10000ChunkMoves(benchmark::State& state)
{
    CEditingBench& bench = EditingBench();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.stack.Undo());
        // The redo puts the group back for the next undo and is not timed.
        state.PauseTiming();
        bench.stack.Redo();
        state.ResumeTiming();
    }
    state.counters["moves"] = bench.nMoves;
}
BENCHMARK(BM_UndoGroupOf10000ChunkMoves)->Unit(benchmark::kMillisecond);

void BM_RedoGroupOf10000ChunkMoves(benchmark::State& state)
{
    CEditingBench& bench = EditingBench();
    for (auto _ : state) {
        // The mirror image of the undo benchmark: the untimed undo comes first, so that there is
        // something to redo, and the timed redo ends with the group done again.
        state.PauseTiming();
        bench.stack.Undo();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench.stack.Redo());
    }
    state.counters["moves"] = bench.nMoves;
}
BENCHMARK(BM_RedoGroupOf10000ChunkMoves)->Unit(benchmark::kMillisecond);

} // namespace
